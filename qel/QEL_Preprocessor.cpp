/*
 * Turns source text into the line stream the compiler reads, carrying out directives and expanding
 * macros one line at a time. getLine pulls a raw line through readRaw, which works on a stack of
 * open files, and only lines tagged SOURCE go on to processSource, which sends them to directive
 * or to expand. openFile or include must push a file first. Shared state ties the calls together:
 * a pending line, a count of owed empty lines, the macro table and the STOPPED flag. Limits on
 * depth, bytes and expansion work end the run with one error line.
 */
#include "qel/QEL_Preprocessor.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "io/UT_SearchPath.h"
#include "qel/QEL_IfExpr.h"
#include "qel/QEL_InputSource.h"
#include "util/UT_DateFormat.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Getopt.h"

// One of these lives for one source line and is shared by every nested expand call, so the work
// total covers the whole line and not a single macro. The level that fails fills in error, and
// processSource reports it.
struct QEL_Preprocessor::ExpandState
{
    std::string line;     // the line being expanded (read on for arguments)
    std::size_t work = 0; // bytes of bodies put in so far
    std::string error;
};

namespace {

// Longest message line before it is cut and ends in "...".
constexpr std::size_t QEL_MESSAGE_CUT = 8182;
// Longest macro argument.
constexpr std::size_t QEL_MAX_ARG_BYTES = 8191;
// Longest directive word, names of ifdef/ifndef, names of undef.
constexpr std::size_t QEL_DIRECTIVE_WORD = 31;
constexpr std::size_t QEL_IFDEF_NAME = 4096;
constexpr std::size_t QEL_UNDEF_NAME = 1024;

const char QEL_RECURSION_MESSAGE[] =
    "Macro recursion limit reached (try -r option)";

// Includes the line breaks, unlike ppBlank below. Scans that must stop at the end of the line use
// ppBlank; with ppSpace they would run over the closing newline.
bool ppSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
           c == '\v';
}
bool ppBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string ppTrimRight(std::string s)
{
    while (!s.empty() && ppSpace(s.back()))
        s.pop_back();
    return s;
}

// The first word of text (leading white space skipped, up to white space),
// at most limit characters.
std::string ppFirstWord(const char *text, std::size_t limit)
{
    const char *p = text ? text : "";
    while (ppSpace(*p))
        ++p;
    std::string word;
    while (*p && !ppSpace(*p) && word.size() < limit)
        word += *p++;
    return word;
}

// What one macro holds in the table.
std::size_t ppMacroBytes(const QEL_Macro &m)
{
    // The flat 64 is added for each macro, so a great many tiny definitions also count towards
    // QEL_MAX_MACRO_BYTES. define and undefine must both measure with this function or the running
    // total drifts.
    return sizeof(QEL_Macro) + 64 + m.getName().size() + m.getBody().size();
}

std::string ppMarker(int line, const std::string &name)
{
    return "# " + std::to_string(line) + " \"" + name + "\"\n";
}

// Whether synth content may name this file: relative, no "..", no drive
// or backslash, not the program input.
bool ppSynthNameAllowed(const std::string &name)
{
    if (name.empty() || QELisStdin(name.c_str()) || name[0] == '/' ||
        name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos)
        return false;
    // Checks the name piece by piece between slashes: "a/../b" is refused at its second piece,
    // while "..a/b" passes because its first piece is "..a". After the last piece start becomes
    // size + 1, which ends the loop.
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

// The cast matters: std::isalpha is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool QELppNameStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool QELppNameChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// The search path grows in a fixed order: for context "x" and include word "include" it is
// ".;@/qel/include;@/qel/x". The context word, when given, also replaces the include word as the
// word handed to the path search. The path as it stands here is kept apart before any -I adds to
// it.
QEL_Preprocessor::QEL_Preprocessor(const char *contextWord,
                                   const char *includeWord)
{
    myIncludePath = ".";
    if (includeWord && *includeWord)
    {
        myIncludePath += ";@/qel/";
        myIncludePath += includeWord;
        myContextWord = includeWord;
    }
    if (contextWord && *contextWord)
    {
        myIncludePath += ";@/qel/";
        myIncludePath += contextWord;
        myContextWord = contextWord;
    }
    myInitialIncludePath = myIncludePath;
    defineBuiltins();
}

QEL_Preprocessor::~QEL_Preprocessor() { closeAll(); }

void QEL_Preprocessor::defineBuiltins()
{
    static const struct
    {
        const char *name;
        QEL_Macro::Kind kind;
    } builtins[] = {{"__FILE__", QEL_Macro::FILE_NAME},
                    {"__LINE__", QEL_Macro::LINE},
                    {"__DATE__", QEL_Macro::DATE},
                    {"__TIME__", QEL_Macro::TIME}};
    // These go into the table directly and not through define, so their bytes have to be added to
    // the total here; undefine subtracts them again if one is removed.
    for (const auto &b : builtins)
    {
        myMacros[b.name].reset(new QEL_Macro(b.name, b.kind));
        myMacroBytes += ppMacroBytes(*myMacros[b.name]);
    }
    define("__qel", 0);
    // The major version is the part before the first "." and the minor one
    // the part after it ("0" without a ".").
    std::string version = QEL_VERSION_TEXT;
    // For a version "3.1.2" the major part is "3" and the minor part "1.2". Without a dot
    // substr(0, npos) takes the whole text as the major part.
    std::size_t dot = version.find('.');
    std::string major = version.substr(0, dot);
    std::string minor = dot == std::string::npos ? "0" : version.substr(dot + 1);
    define(("__qel_major=" + major).c_str(), 1);
    define(("__qel_minor=" + minor).c_str(), 1);
}

// Returns 0 for an option it does not know, otherwise the index at which option parsing stopped.
// Options before a bad one have already taken effect.
int QEL_Preprocessor::setOptions(int count, const char *const *words)
{
    std::vector<char *> argv;
    // The parser wants writable char pointers, so the words are copied. argv points into these
    // copies, and store must not grow or shrink once the pointers are taken.
    std::vector<std::string> store(words, words + (count > 0 ? count : 0));
    for (std::string &s : store)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    // The parser keeps its position in globals. It is reset before and after, and opterr is put
    // back, so that other users of the parser in the same process are not disturbed.
    UTgetoptReset();
    const int savedErr = opterr;
    opterr = 0;
    int result = -1;
    for (;;)
    {
        int c = UTgetopt(int(store.size()), argv.data(), "PCU:D:I:r:nh");
        if (c == -1)
            break;
        switch (c)
        {
        case 'P': myFlags &= ~unsigned(LINE_MARKERS); break;
        case 'C':
        case 'n': break;
        case 'U': undefine(ppFirstWord(optarg, QEL_UNDEF_NAME).c_str()); break;
        case 'D': define(optarg, 1); break;
        case 'I': addIncludeDirectory(optarg); break;
        case 'r':
        {
            long r = std::strtol(optarg ? optarg : "", nullptr, 10);
            // 0 would never meet the depth test: it acts as 1, as negative
            // values do. Each level of expansion is a nested call, so a
            // larger limit is held at the largest: -r 2000000000 and a macro
            // naming itself would recurse until the stack overflowed.
            if (r < 1)
                r = 1;
            if (r > QEL_MAX_RECURSION_LIMIT)
                r = QEL_MAX_RECURSION_LIMIT;
            myRecursionLimit = int(r);
            break;
        }
        case 'h': myFlags |= FIRST_COLUMN_ONLY; break;
        default: result = 0; break;
        }
        // The break inside the switch leaves only the switch; this second test is what ends the
        // loop after an unknown option.
        if (result == 0)
            break;
    }
    if (result != 0)
        result = optind;
    opterr = savedErr;
    UTgetoptReset();
    return result;
}

void QEL_Preprocessor::addIncludeDirectory(const char *dir)
{
    myIncludePath += ';';
    myIncludePath += dir ? dir : "";
}

std::unique_ptr<QEL_InputSource> QEL_Preprocessor::makeSource()
{
    return std::unique_ptr<QEL_InputSource>(new QEL_FileSource());
}

// Standard input is handled apart from named files: it needs no path lookup, is refused to a
// synth, and does not count towards myIncludeCount. Returns 1 when a file was pushed, 0 otherwise.
int QEL_Preprocessor::openFile(const char *name, int search)
{
    if (QELisStdin(name))
    {
        if (myAccess.trust == VFS_Trust::SYNTH ||
            int(myIncludes.size()) >= QEL_MAX_INCLUDE_DEPTH)
            return 0;
        std::unique_ptr<QEL_IncludeEntry> entry(new QEL_IncludeEntry());
        if (!entry->open(name, makeSource(), myAccess))
            return 0;
        myIncludes.push_back(std::move(entry));
        if (myFlags & LINE_MARKERS)
        {
            myPending = ppMarker(1, name);
            myPendingKind = GENERATED;
        }
        return 1;
    }
    return include(name, search) != nullptr;
}

// Fills candidates with the paths to try, in order, without opening any. False means that the name
// itself is refused, with the reason in why.
bool QEL_Preprocessor::resolveInclude(const char *name, int search,
                                      std::vector<std::string> &candidates,
                                      std::string &why) const
{
    const char *p = name ? name : "";
    while (ppSpace(*p))
        ++p;
    bool hasBase = false;
    std::string base;
    // Names are first looked up beside the file that includes them. With nothing open yet there is
    // no such directory, and the lookup starts with the search path.
    if (const QEL_IncludeEntry *e = current())
    {
        hasBase = true;
        base = e->hasDirectory() ? e->getDirectory() : std::string(".");
    }
    std::string file;
    if (*p == '"' || *p == '<')
    {
        const char close = *p == '"' ? '"' : '>';
        // A name in angle brackets skips the includer's directory. A bare name, without quotes or
        // brackets, is treated like a quoted one and keeps any spaces inside it.
        if (*p == '<')
            hasBase = false;
        ++p;
        while (*p && *p != close)
            file += *p++;
    }
    else
        file = ppTrimRight(p);

    const bool synth = myAccess.trust == VFS_Trust::SYNTH;
    if (!search)
        candidates.push_back(file);
    else if (file.empty())
    {
        why = "no file name";
        return false;
    }
    else if (UTisExplicitPath(file.c_str(), myAccess.expansionLookup()))
        candidates.push_back(file);
    else
    {
        // With base "lib" the name "b.h" gives "lib/b.h"; with base "." it stays "b.h", which also
        // lets the duplicate test below recognise it.
        if (hasBase)
            candidates.push_back(base == "." ? file : base + "/" + file);
        if (synth)
        {
            // The synth's own files, named from its archive's root.
            if (candidates.empty() || candidates.back() != file)
                candidates.push_back(file);
        }
        else
        {
            char buffer[UT_PATH_BUFSIZE];
            const char *found = UTfindFileInSearchPath(
                "KELVO_QEL_PATH", myIncludePath.c_str(),
                myContextWord.c_str(), file.c_str(), buffer);
            // When the search finds nothing the plain name is still tried, so there is at least
            // one candidate and the failure shows up at open.
            candidates.push_back(found ? found : file);
        }
    }
    if (synth)
    {
        // One bad candidate refuses the whole request, rather than just being dropped. The check
        // comes after the paths are joined, so a ".." from the includer's directory is caught as
        // well.
        for (const std::string &c : candidates)
            if (!ppSynthNameAllowed(c))
            {
                why = "a synth names only relative files without \"..\"";
                candidates.clear();
                return false;
            }
    }
    return true;
}

QEL_IncludeEntry *QEL_Preprocessor::include(const char *name, int search)
{
    std::vector<std::string> candidates;
    std::string why;
    if (!resolveInclude(name, search, candidates, why))
        return nullptr;
    // Depth alone would not bound the work: files that each include the next one twice double the
    // number of opens at every level. The second limit counts requests over the whole run.
    if (int(myIncludes.size()) >= QEL_MAX_INCLUDE_DEPTH ||
        myIncludeCount >= QEL_MAX_INCLUDES)
        return nullptr;
    // Counted once per request, not per candidate, and before opening, so includes that fail use
    // up the allowance too.
    ++myIncludeCount;
    for (const std::string &path : candidates)
    {
        std::unique_ptr<QEL_IncludeEntry> entry(new QEL_IncludeEntry());
        if (!entry->open(path.c_str(), makeSource(), myAccess))
            continue;
        myIncludes.push_back(std::move(entry));
        // The marker waits in myPending and is the next thing readRaw hands out. An #include line
        // therefore comes out as an empty line, then the marker, then the first line of the new
        // file.
        if (myFlags & LINE_MARKERS)
        {
            myPending = ppMarker(1, path);
            myPendingKind = GENERATED;
        }
        return myIncludes.back().get();
    }
    return nullptr;
}

// Gives -1 when no file is open; the file name below is null in that case.
int QEL_Preprocessor::getLineNumber() const
{
    const QEL_IncludeEntry *e = current();
    return e ? e->getLineNumber() : -1;
}

const char *QEL_Preprocessor::getFileName() const
{
    const QEL_IncludeEntry *e = current();
    return e ? e->getFileName().c_str() : nullptr;
}

int QEL_Preprocessor::isHidden() const
{
    const QEL_IncludeEntry *e = current();
    return e ? e->isHidden() : 0;
}

const QEL_Macro *QEL_Preprocessor::findMacro(const std::string &name) const
{
    auto it = myMacros.find(name);
    return it == myMacros.end() ? nullptr : it->second.get();
}

// With parse set, only the first word of text is looked up; otherwise the text must be the exact
// name. An empty name counts as not defined.
int QEL_Preprocessor::isDefined(const char *text, int parse) const
{
    std::string name = parse ? ppFirstWord(text, 4096) : std::string(text ? text : "");
    if (name.empty())
        return 0;
    return findMacro(name) != nullptr;
}

// Adds or replaces a macro. Returns null, with the table unchanged, when the definitions would
// exceed QEL_MAX_MACRO_BYTES; the result otherwise points into the table and lasts until the macro
// is redefined or removed.
const QEL_Macro *QEL_Preprocessor::define(const char *definition,
                                          int allowEquals, bool *changed)
{
    std::unique_ptr<QEL_Macro> macro(new QEL_Macro(definition, allowEquals));
    auto old = myMacros.find(macro->getName());
    // A redefinition gives back the old macro's bytes before the limit is tested, so replacing a
    // large macro by a smaller one is not charged for both.
    const std::size_t before = old == myMacros.end() ? 0 : ppMacroBytes(*old->second);
    if (myMacroBytes - before + ppMacroBytes(*macro) > QEL_MAX_MACRO_BYTES)
        return nullptr;
    myMacroBytes += ppMacroBytes(*macro) - before;
    std::unique_ptr<QEL_Macro> &slot = myMacros[macro->getName()];
    // Has to run before the slot is overwritten. A new name has an empty slot and gives false, and
    // so does repeating the same definition; a different body, parameter count or kind gives true
    // and leads to the warning in directive.
    if (changed)
        *changed = slot && (slot->getBody() != macro->getBody() ||
                            slot->getParmCount() != macro->getParmCount() ||
                            slot->getKind() != macro->getKind());
    slot = std::move(macro);
    return slot.get();
}

void QEL_Preprocessor::undefine(const char *name)
{
    if (!name)
        return;
    auto it = myMacros.find(name);
    if (it == myMacros.end())
        return;
    // The size must be taken before erase, which destroys the macro.
    myMacroBytes -= ppMacroBytes(*it->second);
    myMacros.erase(it);
}

// Names in the expression are answered with the macro's body text, or null when undefined.
// directive treats a negative result as a syntax error.
int QEL_Preprocessor::evaluate(const char *text) const
{
    return QELevaluateIf(text, [this](const std::string &name) -> const std::string * {
        const QEL_Macro *m = findMacro(name);
        return m ? &m->getBody() : nullptr;
    });
}

// Drops the open files and the waiting line. The macro table and the running totals are kept.
void QEL_Preprocessor::closeAll()
{
    myIncludes.clear();
    myPending.clear();
}

std::string QEL_Preprocessor::message(const char *kind,
                                      const std::string &text) const
{
    std::string s = "# ";
    s += kind;
    s += " cpp ";
    s += kind;
    s += ": ";
    if (const QEL_IncludeEntry *e = current())
        s += "\"" + e->getFileName() + "\":" + std::to_string(e->getLineNumber()) + " ";
    s += text;
    if (s.size() > QEL_MESSAGE_CUT)
    {
        s.resize(QEL_MESSAGE_CUT);
        s += "...";
    }
    // The text may bring its own line break; it is not doubled. A message that was cut has lost
    // its break and gets one here.
    if (s.back() != '\n')
        s += '\n';
    return s;
}

void QEL_Preprocessor::directiveMessage(std::string &line, const char *kind,
                                        const std::string &text)
{
    line = message(kind, text);
    // One empty line follows, so that the output keeps the line count.
    if (current())
        ++myOwedLines;
}

// Replaces the current line by the error and stops further reading. The caller still receives this
// line; the next readRaw returns -1, so getLine ends once the owed lines are out.
void QEL_Preprocessor::fatal(std::string &line, const std::string &text)
{
    line = message("error", text);
    myFlags |= STOPPED;
}

// Returns 1 with a line that ends in a line break, or 0 at the end. The empty lines owed for
// directive messages and for macro arguments read ahead come first, before any new input.
int QEL_Preprocessor::getLine(std::string &out)
{
    out.clear();
    if (myOwedLines > 0)
    {
        --myOwedLines;
        out = "\n";
        return 1;
    }
    int kind = readRaw(out);
    if (kind == -1)
        return 0;
    if (kind == -2)
        fatal(out, "Line longer than " + std::to_string(QEL_MAX_LINE_BYTES) +
                       " bytes");
    else if (kind == -3)
        fatal(out, "Input longer than " + std::to_string(QEL_MAX_INPUT_BYTES) +
                       " bytes");
    else if (kind == SOURCE)
        processSource(out);
    if (out.empty() || out.back() != '\n')
        out += '\n';
    return 1;
}

// Returns SOURCE or GENERATED with a line, -1 at the end, -2 for a line that is too long and -3
// for too much input. Both getLine and the reading on of macro arguments draw from here, so each
// line is handed out once.
int QEL_Preprocessor::readRaw(std::string &line)
{
    line.clear();
    if (myFlags & STOPPED)
        return -1;
    if (!myPending.empty())
    {
        line.swap(myPending);
        myPending.clear();
        return myPendingKind;
    }
    while (QEL_IncludeEntry *e = current())
    {
        int r = e->readLine(line);
        if (r < 0)
        {
            myFlags |= STOPPED;
            return -2;
        }
        if (r > 0)
        {
            // The total runs over all files together, so including one file many times counts each
            // time.
            myBytesRead += line.size();
            if (myBytesRead > QEL_MAX_INPUT_BYTES)
            {
                myFlags |= STOPPED;
                return -3;
            }
            // The line has to be read before its marker can be built, since the marker carries the
            // line number the entry reports after the read. The line then waits in myPending,
            // tagged SOURCE so that it is still processed on the next call.
            if (myPopped && (myFlags & LINE_MARKERS))
            {
                // The includer goes on: its marker first, the line after.
                myPending = line;
                myPendingKind = SOURCE;
                line = ppMarker(e->getLineNumber(), e->getFileName());
                myPopped = false;
                return GENERATED;
            }
            myPopped = false;
            return SOURCE;
        }
        std::string msg;
        // Built before the pop, while the file with the open condition is still the current one;
        // afterwards the message would name the includer.
        if (e->hasConditions())
            msg = message("error", "Missing #endif");
        myIncludes.pop_back();
        // Stays set while the message is returned, so the includer's marker still comes before its
        // next line.
        myPopped = true;
        if (!msg.empty())
        {
            line = msg;
            return GENERATED;
        }
    }
    return -1;
}

void QEL_Preprocessor::stripComments(std::string &line)
{
    std::size_t i = 0;
    while (i < line.size())
    {
        if (myFlags & IN_COMMENT)
        {
            std::size_t end = line.find("*/", i);
            if (end == std::string::npos)
            {
                // The comment goes on past this line. What stood before it is kept and the line
                // break is restored, so the line count holds.
                line.resize(i);
                line += '\n';
                return;
            }
            for (std::size_t k = i; k < end + 2; ++k)
                line[k] = ' ';
            i = end + 2;
            myFlags &= ~unsigned(IN_COMMENT);
            continue;
        }
        const char c = line[i];
        if (c == '"')
        {
            // A string protects comment markers; a quote after a backslash
            // does not close it. An unclosed quote protects nothing.
            std::size_t k = i + 1;
            // A backslash steps over the character after it. At the very end the step is 1, which
            // keeps k from passing the size of the line.
            while (k < line.size() && line[k] != '"')
                k += line[k] == '\\' && k + 1 < line.size() ? 2 : 1;
            i = k < line.size() ? k + 1 : i + 1;
            continue;
        }
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/')
        {
            line.resize(i);
            line += '\n';
            return;
        }
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '*')
        {
            line[i] = line[i + 1] = ' ';
            i += 2;
            myFlags |= IN_COMMENT;
            continue;
        }
        ++i;
    }
}

void QEL_Preprocessor::processSource(std::string &line)
{
    // In a file with CR LF line ends the CR becomes a trailing space, which the later scans treat
    // as blank.
    for (char &c : line)
        if (c == '\r')
            c = ' ';
    if (myFlags & STRIP_COMMENTS)
        stripComments(line);
    std::size_t i = 0;
    while (i < line.size() && ppBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] == '\n')
    {
        line.erase(0, i);
        return;
    }
    QEL_IncludeEntry *e = current();
    const bool active = !e || e->isActive();
    if (line[i] == '#')
    {
        if ((myFlags & FIRST_COLUMN_ONLY) && i != 0)
        {
            // Not a directive: the line goes on as it is (skipped lines
            // still come as empty ones).
            if (!active)
                line = "\n";
            return;
        }
        directive(line, i);
        return;
    }
    if (!active)
    {
        line = "\n";
        return;
    }
    ExpandState st;
    // Leading blanks are dropped here. The text must live in st.line, since reading on for
    // arguments replaces that string while expand is working on it.
    st.line = line.substr(i);
    std::string out;
    if (!expand(st, st.line, out, myRecursionLimit, true))
    {
        fatal(line, st.error);
        return;
    }
    // Each line has its own limit inside expand; this sum also stops an input made of many lines
    // that each stay just below it.
    myExpansionWork += st.work;
    if (myExpansionWork > QEL_MAX_INPUT_EXPANSION_WORK)
    {
        fatal(line, "Macro expansion of the input does too much work");
        return;
    }
    line.swap(out);
}

void QEL_Preprocessor::directive(std::string &line, std::size_t hashAt)
{
    QEL_IncludeEntry *e = current();
    std::size_t p = hashAt + 1;
    if ((myFlags & FIRST_COLUMN_ONLY) && p < line.size() && ppSpace(line[p]))
    {
        // "# " lines are comments of the assembly text.
        line = "\n";
        return;
    }
    while (p < line.size() && ppBlank(line[p]))
        ++p;
    std::size_t w = p;
    while (p < line.size() && !ppSpace(line[p]))
        ++p;
    std::string word = line.substr(w, std::min(p - w, QEL_DIRECTIVE_WORD));
    while (p < line.size() && ppBlank(line[p]))
        ++p;
    const std::string arg = line.substr(p);
    const std::string original = line;
    // From here on an empty line is the answer unless a branch puts something else in, so each
    // directive still gives a line of output and the numbering holds.
    line = "\n";
    if (!e)
        return;

    // A level is pushed even in a skipped section, because the matching #endif will pop one. With
    // no name, #ifdef is not taken and #ifndef is.
    if (word == "ifdef" || word == "ifndef")
    {
        std::string name = ppFirstWord(arg.c_str(), QEL_IFDEF_NAME);
        int defined = name.empty() ? 0 : isDefined(name.c_str(), 0);
        if (word == "ifdef")
            e->pushCondition(defined ? QEL_IncludeEntry::COND_ACTIVE
                                     : QEL_IncludeEntry::COND_NOT_TAKEN);
        else
            e->pushCondition(name.empty() || !defined
                                 ? QEL_IncludeEntry::COND_ACTIVE
                                 : QEL_IncludeEntry::COND_NOT_TAKEN);
        return;
    }
    if (word == "if")
    {
        // In a skipped section the expression is not evaluated, so one that cannot be read raises
        // no error there, but the level is still needed for its #endif.
        if (!e->isActive())
        {
            e->pushCondition(QEL_IncludeEntry::COND_SKIPPED);
            return;
        }
        int r = evaluate(arg.c_str());
        if (r < 0)
        {
            // An expression that cannot be read opens no level.
            directiveMessage(line, "error", "#if syntax error");
            return;
        }
        e->pushCondition(r ? QEL_IncludeEntry::COND_ACTIVE
                           : QEL_IncludeEntry::COND_NOT_TAKEN);
        return;
    }
    if (word == "elif")
    {
        if (!e->hasConditions())
            return;
        // The expression is evaluated only while no branch of this level has been taken. After a
        // taken branch the level is just raised, so a faulty #elif expression there gives no
        // message.
        if (e->getCondition() != QEL_IncludeEntry::COND_NOT_TAKEN)
        {
            e->raiseCondition(1);
            return;
        }
        int r = evaluate(arg.c_str());
        if (r < 0)
            directiveMessage(line, "error", "#elif syntax error");
        else if (r)
            e->raiseCondition(1);
        return;
    }
    if (word == "else")
    {
        e->raiseCondition(1);
        return;
    }
    if (word == "endif")
    {
        e->popCondition();
        return;
    }
    // The conditionals above must be followed in skipped sections too, to keep the nesting right.
    // Everything below has an effect only where the text is active.
    if (!e->isActive())
        return;

    if (word == "define")
    {
        std::string def = arg;
        if (!def.empty() && def.back() == '\n')
            def.pop_back();
        bool changed = false;
        const QEL_Macro *m = define(def.c_str(), 0, &changed);
        if (!m)
        {
            fatal(line, "Macro definitions larger than " +
                            std::to_string(QEL_MAX_MACRO_BYTES) + " bytes");
            return;
        }
        if (changed)
            directiveMessage(line, "warning",
                             "Macro \"" + m->getName() +
                                 "\" redefined.  Using later definition");
        return;
    }
    if (word == "undef")
    {
        undefine(ppFirstWord(arg.c_str(), QEL_UNDEF_NAME).c_str());
        return;
    }
    if (word == "include")
    {
        std::string name = ppTrimRight(arg);
        // The quotes or brackets are passed on, since resolveInclude chooses the lookup by them.
        if (!include(name.c_str(), 1))
            directiveMessage(line, "error", "Unable to include " + name);
        return;
    }
    if (word == "line")
    {
        if (!e->setLine(arg.c_str()))
        {
            // A number the int counter cannot hold would wrap and make
            // every later line number wrong: refused, and said so.
            directiveMessage(line, "error", "#line number out of range");
            return;
        }
        if (myFlags & LINE_MARKERS)
            line = ppMarker(e->getLineNumber(), e->getFileName());
        return;
    }
    if (myFlags & FIRST_COLUMN_ONLY)
        return;
    if (word == "pragma" || word == "ident")
    {
        line = original;
        return;
    }
    directiveMessage(line, "error", "Undefined directive \"" + word + "\"\n");
}

bool QEL_Preprocessor::nextArgLine(ExpandState &st, const std::string *&text,
                                   std::size_t &pos, bool top)
{
    // Only the source line itself can go on in the next line; a macro body is complete, and
    // running out of it is the end.
    if (!top)
        return false;
    std::string raw;
    int kind = readRaw(raw);
    if (kind < 0)
        return false;
    // Called once the old line is used up, so nothing is lost by the swap. The caller's text and
    // pos are reset with it, as the old position means nothing in the new string.
    st.line.swap(raw);
    text = &st.line;
    pos = 0;
    // The line read on is owed as an empty one.
    ++myOwedLines;
    return true;
}

// Reads the parenthesised arguments as raw text, one for each parameter, and leaves pos after the
// closing parenthesis. False covers a missing "(", a wrong count, an empty or overlong argument
// and the end of input; expand reports them all as invalid arguments.
bool QEL_Preprocessor::readArgs(ExpandState &st, const QEL_Macro &macro,
                                const std::string *&text, std::size_t &pos,
                                bool top, std::vector<std::string> &args)
{
    // Only blanks are skipped, not line breaks, so the "(" must stand on the same line as the
    // macro name.
    while (pos < text->size() && ppBlank((*text)[pos]))
        ++pos;
    if (pos >= text->size() || (*text)[pos] != '(')
        return false;
    ++pos;
    // Skips white space, line breaks included, reading on at the end of a
    // line; false at the end of the input.
    auto skipSpace = [&]() -> bool {
        for (;;)
        {
            while (pos < text->size() && ppSpace((*text)[pos]))
                ++pos;
            if (pos < text->size())
                return true;
            if (!nextArgLine(st, text, pos, top))
                return false;
        }
    };
    const int n = macro.getParmCount();
    for (int i = 0; i < n; ++i)
    {
        if (!skipSpace())
            return false;
        std::string arg;
        int nest = 0;
        for (;;)
        {
            if (pos >= text->size())
            {
                // Inside parentheses an argument goes on in the next line.
                if (nest > 0 && nextArgLine(st, text, pos, top))
                    continue;
                if (nest > 0)
                    return false;
                break;
            }
            const char c = (*text)[pos];
            if (c == '"' || c == '\'')
            {
                // A quoted part is copied whole, so commas and parentheses inside it do not split
                // the arguments.
                std::size_t k = pos + 1;
                while (k < text->size() && (*text)[k] != c)
                    k += (*text)[k] == '\\' && k + 1 < text->size() ? 2 : 1;
                if (k < text->size())
                    ++k;
                arg.append(*text, pos, k - pos);
                pos = k;
            }
            else
            {
                // Nested parentheses hide commas: F(a, (b,c)) gives "a" and "(b,c)". The decrement
                // runs for each ")", but only the one met at nest 0 ends the argument.
                if (c == '(')
                    ++nest;
                else if (c == ')' && nest-- == 0)
                    break;
                else if (c == ',' && nest == 0)
                    break;
                arg += c;
                ++pos;
            }
            if (arg.size() > QEL_MAX_ARG_BYTES)
                return false;
        }
        // An argument ended by the end of its line keeps that line break
        // as its last character.
        if (arg.empty())
            return false;
        args.push_back(arg);
        if (!skipSpace())
            return false;
        const char expect = i + 1 < n ? ',' : ')';
        if ((*text)[pos] != expect)
            return false;
        ++pos;
    }
    // A macro with an empty parameter list still needs its parentheses, with nothing but white
    // space between them.
    if (n == 0)
    {
        if (!skipSpace() || (*text)[pos] != ')')
            return false;
        ++pos;
    }
    return true;
}

// Appends the expansion of source to out. A macro's body is expanded by a nested call that writes
// to the same out, so the length limit holds for the whole line. False leaves the reason in
// st.error.
bool QEL_Preprocessor::expand(ExpandState &st, const std::string &source,
                              std::string &out, int depth, bool top)
{
    // With a limit of 3 the line runs at 2, the body of a macro at 1 and the body of a macro
    // inside it at 0, where one more user macro is refused.
    --depth;
    const std::string *text = &source;
    std::size_t pos = 0;
    auto tooLong = [&]() {
        if (out.size() <= QEL_MAX_LINE_BYTES)
            return false;
        st.error = "Line expansion longer than " +
                   std::to_string(QEL_MAX_LINE_BYTES) + " bytes";
        return true;
    };
    while (pos < text->size())
    {
        const char c = (*text)[pos];
        if (!QELppNameStart(c) && c != '"' && c != '\'')
        {
            std::size_t k = pos;
            while (k < text->size() && !QELppNameStart((*text)[k]) &&
                   (*text)[k] != '"' && (*text)[k] != '\'')
                ++k;
            out.append(*text, pos, k - pos);
            pos = k;
            if (tooLong())
                return false;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            // Quoted text is copied as it is, so macro names inside it are not replaced.
            out += c;
            ++pos;
            for (;;)
            {
                if (pos >= text->size())
                {
                    // A string goes on in the next line.
                    if (!top)
                        break;
                    if (!nextArgLine(st, text, pos, top))
                    {
                        st.error = "Unterminated string";
                        return false;
                    }
                    continue;
                }
                const char d = (*text)[pos++];
                out += d;
                if (d == '\\' && pos < text->size())
                    out += (*text)[pos++];
                else if (d == c)
                    break;
                if (tooLong())
                    return false;
            }
            continue;
        }
        std::size_t k = pos;
        while (k < text->size() && QELppNameChar((*text)[k]))
            ++k;
        // A copy, because reading arguments may replace the text, and the name is still needed for
        // the error message and the work count.
        const std::string name = text->substr(pos, k - pos);
        pos = k;
        const QEL_Macro *macro = findMacro(name);
        if (!macro)
        {
            out += name;
            if (tooLong())
                return false;
            continue;
        }
        switch (macro->getKind())
        {
        case QEL_Macro::FILE_NAME:
            out += '"';
            out += getFileName() ? getFileName() : "";
            out += '"';
            break;
        case QEL_Macro::LINE: out += std::to_string(getLineNumber()); break;
        case QEL_Macro::DATE:
        case QEL_Macro::TIME:
        {
            char buffer[UT_DATE_BUFFER_SIZE];
            UTformatTime(buffer,
                         macro->getKind() == QEL_Macro::DATE ? "\"%b %e %Y\""
                                                             : "\"%T\"",
                         std::time(nullptr));
            out += buffer;
            break;
        }
        case QEL_Macro::USER:
        {
            std::vector<std::string> args;
            // A negative count marks a macro without a parameter list, for which a following "("
            // is ordinary text.
            if (macro->getParmCount() >= 0 &&
                !readArgs(st, *macro, text, pos, top, args))
            {
                st.error = "Invalid arguments for macro \"" + name + "\"";
                return false;
            }
            std::string body;
            if (!macro->instantiate(args, body, QEL_MAX_LINE_BYTES))
            {
                st.error = "Line expansion longer than " +
                           std::to_string(QEL_MAX_LINE_BYTES) + " bytes";
                return false;
            }
            // The name's length is added so that macros with empty bodies cost something too. The
            // limit is needed beside the depth limit: bodies that each name the next macro twice
            // double the work at every level.
            st.work += body.size() + name.size();
            if (st.work > QEL_MAX_EXPANSION_WORK)
            {
                st.error = "Macro expansion of one line does too much work";
                return false;
            }
            if (depth <= 0)
            {
                st.error = QEL_RECURSION_MESSAGE;
                return false;
            }
            // The arguments were put in unexpanded, so this pass over the finished body also
            // expands the macros they contain. It runs with top false and cannot read further
            // lines.
            if (!expand(st, body, out, depth, false))
                return false;
            break;
        }
        }
        if (tooLong())
            return false;
    }
    return true;
}
