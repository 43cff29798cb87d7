/*
 * Feeds the preprocessor whole logical lines from one source and tracks where it is in the file.
 * open must come before readLine, which glues continued lines together and pays the swallowed line
 * ends back as blank lines on later calls. The condition stack is separate from reading: readLine
 * returns skipped lines too, and the caller is expected to ask isActive.
 */
#include "qel/QEL_Include.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

QEL_IncludeEntry::QEL_IncludeEntry() = default;

QEL_IncludeEntry::~QEL_IncludeEntry() = default;

void QEL_IncludeEntry::computeDirectory()
{
    std::size_t slash = myFileName.rfind('/');
    // "/a.qel" has a directory whose text is empty, "a.qel" has none; the flag keeps the two
    // apart.
    myHasDirectory = slash != std::string::npos;
    myDirectory = myHasDirectory ? myFileName.substr(0, slash) : std::string();
}

int QEL_IncludeEntry::open(const char *path,
                           std::unique_ptr<QEL_InputSource> source,
                           const VFS_Access &access)
{
    // A source stays in place even when its file failed to open, so another open is refused until
    // close is called.
    if (mySource || !source)
        return 0;
    mySource = std::move(source);
    myFileName = path ? path : "";
    computeDirectory();
    if (QELisStdin(path))
    {
        // The program input is the user's, never a synth's.
        if (access.trust != VFS_Trust::SYNTH)
            mySource->setStream(QELgetInputStream());
    }
    else if (!myFileName.empty())
        mySource->open(myFileName.c_str(), access);
    return mySource->isOpen();
}

// Only the source goes; name, line number and conditions stay readable.
void QEL_IncludeEntry::close() { mySource.reset(); }

void QEL_IncludeEntry::countLine()
{
    if (myLineNumber < INT_MAX)
        ++myLineNumber;
}

int QEL_IncludeEntry::readLine(std::string &line, std::size_t maxBytes)
{
    line.clear();
    if (!mySource)
        return 0;
    if (myOwedLines > 0)
    {
        line = "\n";
        --myOwedLines;
        countLine();
        return 1;
    }
    std::string piece;
    // One byte above the limit is requested so that a line that is too long shows itself by its
    // size.
    while (mySource->readLine(piece, maxBytes + 1))
    {
        if (mySource->isHidden())
            myHidden = 1;
        bool joined = false;
        if (piece.size() >= 2)
        {
            if (piece.back() == '\n')
                piece.pop_back();
            if (!piece.empty() && piece.back() == '\\')
            {
                // A backslash joins the next line; an empty line follows
                // later so that line numbers stay in step.
                piece.pop_back();
                ++myOwedLines;
                joined = true;
            }
            else
                piece += '\n';
        }
        line += piece;
        if (line.size() > maxBytes)
            return -1;
        if (!joined)
        {
            countLine();
            return 1;
        }
    }
    if (line.empty())
        return 0;
    countLine();
    return 1;
}

bool QEL_IncludeEntry::setLine(const char *text)
{
    // Up to three words, white space between them; a double-quoted word
    // loses its quotes.
    std::vector<std::string> words;
    const char *p = text ? text : "";
    while (*p && words.size() < 3)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            break;
        std::string word;
        if (*p == '"')
        {
            ++p;
            while (*p && *p != '"')
                word += *p++;
            if (*p == '"')
                ++p;
        }
        else
            while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                word += *p++;
        words.push_back(word);
    }
    if (words.empty())
        return true;
    errno = 0;
    const long long n = std::strtoll(words[0].c_str(), nullptr, 10);
    // Checked before any member changes, so a refused directive leaves both number and name alone.
    if (errno == ERANGE || n < 0 || n > INT_MAX)
        return false;
    myLineNumber = int(n);
    if (words.size() > 1)
    {
        myFileName = words[1];
        computeDirectory();
    }
    return true;
}

void QEL_IncludeEntry::pushCondition(int state)
{
    // A level opened inside skipped text starts at 2, and raising it gives 3, never 1. That is why
    // isActive needs to look at the innermost level only.
    myConditions.push_back(isActive() ? state : int(COND_SKIPPED));
}

int QEL_IncludeEntry::raiseCondition(int raise)
{
    if (myConditions.empty())
        return 0;
    // Every state from 2 up means skipped: it stays at 3 at most.
    if (raise && myConditions.back() <= COND_SKIPPED)
        ++myConditions.back();
    return 1;
}

int QEL_IncludeEntry::popCondition()
{
    if (myConditions.empty())
        return 0;
    myConditions.pop_back();
    return 1;
}
