#include "util/UT_Error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "util/UT_Resource.h"

namespace {

// Room for a formatted message, terminator included.
const int theMessageBufSize = 8192;
// Characters kept of one message-file line; the rest of the line is skipped.
const int theMaxLineLength = 8215;
// A format is never grown beyond this, however many lines a code has: the
// formatted text is cut far below it anyway.
const size_t theMaxFormatLength = 65536;

const char *const theIndent = "         ";

const char *severityPrefix(int severity)
{
    switch (severity) {
    case UT_SEVERITY_MESSAGE: return "Message: ";
    case UT_SEVERITY_WARNING: return "Warning: ";
    case UT_SEVERITY_ERROR: return "  Error: ";
    case UT_SEVERITY_FATAL: return "Fatal error: ";
    default: return theIndent;
    }
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one line (without its line feed) into line, keeping at most
// theMaxLineLength characters. Returns false at the end of the input when
// nothing was read.
bool readLine(std::streambuf *sb, std::string &line)
{
    line.clear();
    bool any = false;
    for (;;) {
        int c = sb->sbumpc();
        if (c == std::char_traits<char>::eof())
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (line.size() < (size_t)theMaxLineLength)
            line.push_back((char)c);
    }
}

// Splits a message-file line into its code and text. Returns false for
// comments, lines that do not start with a digit and codes beyond int.
bool parseLine(std::string &line, int &code, size_t &textStart)
{
    if (line.empty() || !isDigit(line[0]))
        return false;
    size_t end = line.size();
    while (end > 0 && isSpace(line[end - 1]))
        --end;
    line.resize(end);

    long long value = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < line.size() && isDigit(line[i])) {
        if (!overflow) {
            value = value * 10 + (line[i] - '0');
            if (value > INT_MAX)
                overflow = true;
        }
        ++i;
    }
    if (overflow)
        return false;
    code = (int)value;
    // Exactly one separator character; anything further belongs to the text.
    textStart = i < line.size() ? i + 1 : i;
    return true;
}

// Opens the message file of a family through the resource source: a file of
// that relative name on disk, then on the search path, then a resource
// member of the program's archive.
std::istream *openMessageFile(const char *family, void *&token)
{
    std::string name("error/");
    name += family;
    return UTopenResource(name.c_str(), token);
}

void appendCut(std::string &out, const char *text, size_t len)
{
    const size_t room = (size_t)theMessageBufSize - 1;
    if (out.size() >= room)
        return;
    if (len > room - out.size())
        len = room - out.size();
    out.append(text, len);
}

} // namespace

UT_Error::UT_Error(const char *family, int code, const char *argument,
                   int severity)
    : myFamily(family), myArgument(argument, 1), mySeverity(severity),
      myCode(code)
{
}

UT_Error::~UT_Error() {}

void UT_Error::setArgument(const char *argument)
{
    myArgument = argument;
    myArgumentReferred = true;
}

void UT_Error::reset(const char *family, int code, const char *argument, int severity)
{
    myFamily = family;
    // A referred text is let go first (assign would keep referring to the
    // very pointer held); an owned text equal to the new argument is kept
    // as it is.
    if (myArgumentReferred) {
        myArgument = static_cast<const char *>(nullptr);
        myArgumentReferred = false;
    }
    if (argument)
        myArgument.assign(argument);
    else
        myArgument.clear();
    mySeverity = severity;
    myCode = code;
}

void UT_Error::getMessage(UT_String &out, int previousSeverity,
                          int style) const
{
    const char *family = myFamily.buffer();
    const char *argument = myArgument.buffer();
    std::string text;

    if (family && std::strcmp(family, "System") == 0) {
        const char *desc = std::strerror(myCode);
        // The C library names codes it does not know "Unknown error <n>".
        if (!desc || !*desc || std::strncmp(desc, "Unknown error", 13) == 0)
            desc = "Unknown Error";
        appendCut(text, desc, std::strlen(desc));
        if (argument && *argument) {
            appendCut(text, " (", 2);
            appendCut(text, argument, std::strlen(argument));
            appendCut(text, ")", 1);
        }
        out.assign(text.c_str());
        return;
    }

    UT_String format;
    if (UTfindErrorMessage(format, family, myCode, mySeverity,
                           previousSeverity, style)) {
        UTformatErrorMessage(out, format.buffer(), argument);
        return;
    }

    // The format is our own constant, never a text from a file.
    char buf[theMessageBufSize];
    std::snprintf(buf, sizeof(buf), "%s: unknown error: %d",
                  family ? family : "(null)", myCode);
    out.assign(buf);
}

int UTreadErrorMessage(std::istream &is, UT_String &out, int code,
                       int severity, int previousSeverity, int style)
{
    std::string format;
    int found = (previousSeverity == severity) ? 1 : 0;
    std::streambuf *sb = is.rdbuf();
    std::string line;
    while (sb && readLine(sb, line)) {
        int lineCode;
        size_t textStart;
        if (!parseLine(line, lineCode, textStart) || lineCode != code)
            continue;
        if (format.size() < theMaxFormatLength) {
            if (found) {
                format += '\n';
                if (style == 1)
                    format += theIndent;
            } else if (style == 1) {
                format += severityPrefix(severity);
            }
            format.append(line, textStart, std::string::npos);
        }
        found = 1;
    }
    // The text stops at a NUL byte of the file.
    out.assign(format.c_str());
    return found;
}

int UTfindErrorMessage(UT_String &out, const char *family, int code,
                       int severity, int previousSeverity, int style)
{
    // A family is a plain name; one that would lead the lookup into
    // another folder has no message file.
    if (!family || !*family || family[0] == '.' ||
        std::strpbrk(family, "/\\"))
        return 0;
    // Opening a message file may itself report an error, whose text needs
    // a message file in turn: a lookup made while another one is under way
    // finds nothing rather than recursing without end.
    static thread_local int theDepth = 0;
    if (theDepth > 0)
        return 0;
    ++theDepth;
    int found = 0;
    void *token = nullptr;
    std::istream *is = openMessageFile(family, token);
    if (is) {
        found = UTreadErrorMessage(*is, out, code, severity, previousSeverity,
                                   style);
        UTcloseResource(is, token);
    }
    --theDepth;
    return found;
}

void UTformatErrorMessage(UT_String &out, const char *format,
                          const char *argument)
{
    std::string text;
    if (!argument)
        argument = "";
    bool argumentUsed = false;
    const char *p = format ? format : "";
    const size_t room = (size_t)theMessageBufSize - 1;

    while (*p && text.size() < room) {
        if (*p != '%') {
            const char *q = std::strchr(p, '%');
            size_t n = q ? (size_t)(q - p) : std::strlen(p);
            appendCut(text, p, n);
            p += n;
            continue;
        }
        if (p[1] == '%') {
            appendCut(text, "%", 1);
            p += 2;
            continue;
        }
        // A conversion specification: flags, width, precision, length.
        const char *spec = p++;
        bool left = false;
        while (*p && std::strchr("-+ #0", *p)) {
            if (*p == '-')
                left = true;
            ++p;
        }
        size_t width = 0;
        while (isDigit(*p)) {
            if (width < room)
                width = width * 10 + (size_t)(*p - '0');
            ++p;
        }
        bool hasPrecision = false;
        size_t precision = 0;
        if (*p == '.') {
            hasPrecision = true;
            ++p;
            while (isDigit(*p)) {
                if (precision < room)
                    precision = precision * 10 + (size_t)(*p - '0');
                ++p;
            }
        }
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;
        if (*p == 's' && !argumentUsed) {
            argumentUsed = true;
            ++p;
            size_t len = std::strlen(argument);
            if (hasPrecision && precision < len)
                len = precision;
            size_t pad = width > len ? width - len : 0;
            if (!left)
                text.append(pad < room ? pad : room, ' ');
            appendCut(text, argument, len);
            if (left)
                text.append(pad < room ? pad : room, ' ');
            if (text.size() > room)
                text.resize(room);
            continue;
        }
        // Any other conversion, or a second one, has nothing to consume:
        // it is copied as written.
        if (*p)
            ++p;
        appendCut(text, spec, (size_t)(p - spec));
    }
    out.assign(text.c_str());
}
