// Word splitting, quoting and substitution of UT_String.
//
// The word tables filled here point into the string's own text: splitting
// writes NULs into it, so the words live as long as the text is not changed.
// Splitters store at most max - 1 words followed by a null entry.

#include "util/UT_String.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/UT_Env.h"
#include "util/UT_Process.h"
#include "sys/SYS_Env.h"

namespace {

// Longest work text of parse(), changeWord() and changeWordInSections().
const int theWorkLimit = 8191;

// Size of the work buffer of splitCommandLine().
const int theCommandLineBuffer = 16374;

// Byte that separates the words in the work buffers of parse() and
// splitCommandLine() before the text is cut into words.
const char theWordEnd = static_cast<char>(0xFF);

// Deepest nesting of ${...} references that is expanded; deeper ones are
// kept as text. Keeps the recursion bounded for any input.
const int theMaxNameDepth = 32;

// Most bytes of command output that UTcommandOutput() keeps; the rest of the
// output is not read (the command then ends on its broken pipe).
const size_t theMaxCommandOutput = 1 << 20;

// Largest buffer expandVariables() grows to.
const size_t theMaxExpandBuffer = 64u << 20;

inline bool
isSpaceChar(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

inline bool
isNameChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_';
}

// Characters that end a whole word: whitespace, punctuation other than '_'
// and non-printing characters. Letters, digits and '_' join words.
inline bool
isWordBoundary(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '_')
        return false;
    return std::isspace(u) || std::ispunct(u) || !std::isprint(u);
}

// A bounded output text: characters beyond the limit are refused and the
// buffer remembers that it was full.
struct WorkText {
    explicit WorkText(int limit) : myLimit(limit), myFull(false)
    {
        myText.reserve(static_cast<size_t>(limit) + 2);
    }

    bool put(char c)
    {
        if (static_cast<int>(myText.size()) >= myLimit) {
            myFull = true;
            return false;
        }
        myText += c;
        return true;
    }

    bool put(const char *s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (!put(s[i]))
                return false;
        return true;
    }

    // Appends c even past the limit (used for the final word end).
    void force(char c) { myText += c; }

    int myLimit;
    bool myFull;
    std::string myText;
};

// Calls the variable callback; the value starts as a reference to an empty
// text and is read right after the call.
void
lookupVariable(UT_StringVarFunc varFn, const char *name, std::string &out)
{
    UT_String value("");
    varFn(name, value);
    out.clear();
    if (value.buffer())
        out = value.buffer();
}

// Calls the command callback in the same way.
void
runCommand(UT_StringCmdFunc cmdFn, const char *command, std::string &out)
{
    UT_String output("");
    cmdFn(command, output);
    out.clear();
    if (output.buffer())
        out = output.buffer();
}

// Appends at most what keeps name within the work limit.
inline void
appendName(std::string &name, const char *s, size_t n)
{
    size_t room = static_cast<size_t>(theWorkLimit) - std::min(
        name.size(), static_cast<size_t>(theWorkLimit));
    name.append(s, std::min(n, room));
}

inline void
appendName(std::string &name, char c)
{
    if (name.size() < static_cast<size_t>(theWorkLimit))
        name += c;
}

// Index of the next backquote at or after i, or the end of the text.
size_t
findBackquote(const char *src, size_t i)
{
    const char *q = std::strchr(src + i, '`');
    return q ? static_cast<size_t>(q - src) : i + std::strlen(src + i);
}

void readBracedName(const char *src, size_t &i, UT_StringVarFunc varFn,
                    UT_StringCmdFunc cmdFn, std::string &name, int depth);

// Reads a variable reference whose '$' is at src[i - 1]: a run of letters,
// digits and '_', or a braced name. Returns false (i unchanged) when there is
// no name.
bool
readVariableName(const char *src, size_t &i, UT_StringVarFunc varFn,
                 UT_StringCmdFunc cmdFn, std::string &name, int depth)
{
    name.clear();
    if (src[i] == '{') {
        ++i;
        readBracedName(src, i, varFn, cmdFn, name, depth);
        return true;
    }
    size_t start = i;
    while (isNameChar(src[i]))
        ++i;
    if (i == start)
        return false;
    appendName(name, src + start, i - start);
    return true;
}

// Reads the text of ${...} from src[i] (just after the '{') up to the
// matching '}', expanding $-references and backquoted commands inside it.
// Nested braces are counted and kept; a backslash keeps the next character
// literal (both are kept). An unterminated name takes the rest of the text.
void
readBracedName(const char *src, size_t &i, UT_StringVarFunc varFn,
               UT_StringCmdFunc cmdFn, std::string &name, int depth)
{
    int level = 1;
    std::string inner, value;
    while (src[i]) {
        char c = src[i];
        if (c == '\\') {
            appendName(name, c);
            ++i;
            if (src[i]) {
                appendName(name, src[i]);
                ++i;
            }
        } else if (c == '{') {
            ++level;
            appendName(name, c);
            ++i;
        } else if (c == '}') {
            ++i;
            if (--level == 0)
                return;
            appendName(name, c);
        } else if (c == '$' && varFn &&
                   (src[i + 1] != '{' || depth < theMaxNameDepth)) {
            ++i;
            if (readVariableName(src, i, varFn, cmdFn, inner, depth + 1)) {
                lookupVariable(varFn, inner.c_str(), value);
                appendName(name, value.data(), value.size());
            } else {
                appendName(name, '$');
            }
        } else if (c == '`' && cmdFn && src[i + 1]) {
            size_t end = findBackquote(src, i + 1);
            std::string command(src + i + 1, end - i - 1);
            runCommand(cmdFn, command.c_str(), value);
            appendName(name, value.data(), value.size());
            i = src[end] ? end + 1 : end;
        } else {
            appendName(name, c);
            ++i;
        }
    }
}

// Copies a value so that the splitting pass keeps it literal and in one
// word: quotes, backslashes and whitespace get a backslash.
bool
putEscapedValue(WorkText &out, const std::string &value)
{
    for (size_t k = 0; k < value.size(); ++k) {
        char c = value[k];
        if (c == '\'' || c == '"' || c == '\\' || isSpaceChar(c))
            if (!out.put('\\'))
                return false;
        if (!out.put(c))
            return false;
    }
    return true;
}

// Copies src[i] (a backquote) up to and including the next backquote, or to
// the end of the text, unchanged.
bool
copyBackquoted(const char *src, size_t &i, WorkText &out)
{
    size_t end = findBackquote(src, i + 1);
    size_t stop = src[end] ? end + 1 : end;
    bool ok = out.put(src + i, stop - i);
    i = stop;
    return ok;
}

// First pass of parse(): substitutes variables and commands; the result is
// still quoted text.
void
substitutePass(const char *src, WorkText &out, UT_StringVarFunc varFn,
               UT_StringCmdFunc cmdFn)
{
    std::string name, value;
    size_t i = 0;
    while (src[i] && !out.myFull) {
        char c = src[i];
        if (c == '\\') {
            // An escaped character is never special; both are copied.
            out.put(c);
            ++i;
            if (src[i]) {
                out.put(src[i]);
                ++i;
            }
        } else if (c == '\'' || c == '"') {
            out.put(c);
            ++i;
            while (src[i] && src[i] != c && !out.myFull) {
                char d = src[i];
                if (d == '\\' && src[i + 1]) {
                    out.put(d);
                    out.put(src[i + 1]);
                    i += 2;
                } else if (d == '`' && c == '"' && src[i + 1]) {
                    if (cmdFn) {
                        size_t end = findBackquote(src, i + 1);
                        std::string command(src + i + 1, end - i - 1);
                        runCommand(cmdFn, command.c_str(), value);
                        out.put(value.data(), value.size());
                        i = src[end] ? end + 1 : end;
                    } else {
                        copyBackquoted(src, i, out);
                    }
                } else {
                    out.put(d);
                    ++i;
                }
            }
            if (src[i] == c) {
                out.put(c);
                ++i;
            }
        } else if (c == '$' && varFn) {
            ++i;
            if (readVariableName(src, i, varFn, cmdFn, name, 0)) {
                lookupVariable(varFn, name.c_str(), value);
                if (value.empty())
                    out.put("\"\"", 2);
                else
                    putEscapedValue(out, value);
            } else {
                out.put('$');
            }
        } else if (c == '`') {
            if (!src[i + 1]) {
                out.put(c);
                ++i;
            } else if (cmdFn) {
                size_t end = findBackquote(src, i + 1);
                std::string command(src + i + 1, end - i - 1);
                runCommand(cmdFn, command.c_str(), value);
                if (value.empty())
                    out.put("\"\"", 2);
                else
                    out.put(value.data(), value.size());
                i = src[end] ? end + 1 : end;
            } else {
                copyBackquoted(src, i, out);
            }
        } else {
            out.put(c);
            ++i;
        }
    }
}

char
escapedChar(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
    }
}

// Second pass of parse(): splits the substituted text into words, each
// followed by theWordEnd.
void
splitPass(const char *src, WorkText &out, UT_StringVarFunc varFn)
{
    std::string name, value;
    bool inWord = false;
    size_t i = 0;
    while (src[i] && !out.myFull) {
        char c = src[i];
        if (isSpaceChar(c)) {
            if (inWord)
                out.put(theWordEnd);
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\'' || c == '"') {
            ++i;
            while (src[i] && src[i] != c && !out.myFull) {
                char d = src[i];
                if (d == '\\' && src[i + 1]) {
                    char e = src[i + 1];
                    if (e == c || (c == '"' && (e == '$' || e == '`'))) {
                        out.put(e);
                    } else {
                        out.put(d);
                        out.put(e);
                    }
                    i += 2;
                } else if (d == '$' && c == '"' && varFn) {
                    ++i;
                    if (readVariableName(src, i, varFn, 0, name, 0)) {
                        lookupVariable(varFn, name.c_str(), value);
                        out.put(value.data(), value.size());
                    } else {
                        out.put('$');
                    }
                } else if (d == '`' && c == '"') {
                    copyBackquoted(src, i, out);
                } else {
                    out.put(d);
                    ++i;
                }
            }
            if (src[i] == c)
                ++i;
        } else if (c == '`') {
            copyBackquoted(src, i, out);
        } else if (c == '\\') {
            ++i;
            if (src[i]) {
                out.put(escapedChar(src[i]));
                ++i;
            } else {
                out.put('\\');
            }
        } else {
            out.put(c);
            ++i;
        }
    }
    if (inWord)
        out.force(theWordEnd);
}

// Cuts text at every theWordEnd byte and stores the words (at most max - 1)
// and a null entry. Returns the number stored.
int
cutWords(char *text, char **argv, int max)
{
    int n = 0;
    char *p = text;
    while (p && *p) {
        char *q = std::strchr(p, theWordEnd);
        if (q)
            *q = '\0';
        if (n < max - 1)
            argv[n++] = p;
        p = q ? q + 1 : 0;
    }
    if (max >= 1)
        argv[n] = 0;
    return n;
}

// Length of the whole-word occurrence of word at text[pos], or 0 when there
// is none there.
inline bool
isWholeWordAt(const char *text, const char *at, size_t len)
{
    if (at != text && !isWordBoundary(at[-1]))
        return false;
    char after = at[len];
    return after == '\0' || isWordBoundary(after);
}

} // namespace

int
UT_String::parseArgs(char **argv, int max)
{
    makeOwned();
    if (!text) {
        if (max >= 1)
            argv[0] = 0;
        return 0;
    }
    char *r = text;
    char *w = text;
    int n = 0;
    for (;;) {
        while (*r && isSpaceChar(*r))
            ++r;
        if (!*r)
            break;
        if (n >= max - 1)
            return -1;
        argv[n++] = w;
        char quote = 0;
        char prev = 0;
        while (*r) {
            char c = *r;
            if (!quote) {
                if (isSpaceChar(c))
                    break;
                if (c == '\'' || c == '"') {
                    if (prev == '\\')
                        w[-1] = c;      // the escaped quote replaces its backslash
                    else
                        quote = c;
                } else {
                    *w++ = c;
                }
            } else if (c == quote && prev != '\\') {
                quote = 0;
            } else {
                *w++ = c;
            }
            prev = c;
            ++r;
        }
        if (*r)
            ++r;
        *w++ = '\0';
    }
    argv[n] = 0;
    return n;
}

int
UT_String::split(char **argv, int max, char sep)
{
    makeOwned();
    int n = 0;
    char *p = text;
    while (p && *p && n < max - 1) {
        argv[n++] = p;
        char *q = sep ? std::strchr(p, sep) : 0;
        if (!q)
            break;
        *q = '\0';
        p = q + 1;
    }
    if (max >= 1)
        argv[n] = 0;
    return n;
}

int
UT_String::tokenize(char **argv, int max, const char *delimiters)
{
    makeOwned();
    if (max < 2) {
        if (max == 1)
            argv[0] = 0;
        return 0;
    }
    if (!delimiters)
        delimiters = "";
    int n = 0;
    char *p = text;
    while (p && *p && n < max - 1) {
        p += std::strspn(p, delimiters);
        if (!*p)
            break;
        char *end = p + std::strcspn(p, delimiters);
        argv[n++] = p;
        if (*end) {
            *end = '\0';
            p = end + 1;
        } else {
            p = end;
        }
    }
    argv[n] = 0;
    return n;
}

int
UT_String::splitCommandLine(char **argv, int max)
{
    if (!text)
        return 0;
    WorkText out(theCommandLineBuffer);
    const char *s = text;
    size_t i = 0;
    while (s[i] == ' ' || s[i] == '\t')
        ++i;
    while (s[i]) {
        if (static_cast<int>(out.myText.size()) >= theCommandLineBuffer)
            break;      // no room for another word: the rest is dropped
        bool quoted = false;
        while (s[i]) {
            char c = s[i];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                size_t n = 0;
                while (s[i + n] == '\\')
                    ++n;
                if (s[i + n] == '"') {
                    for (size_t k = 0; k < n / 2; ++k)
                        out.put('\\');
                    if (n % 2) {
                        out.put('"');
                        i += n + 1;
                    } else {
                        i += n;     // the quote toggles quoting next
                    }
                } else {
                    for (size_t k = 0; k < n; ++k)
                        out.put('\\');
                    i += n;
                }
            } else if (c == '"') {
                quoted = !quoted;
                ++i;
            } else {
                out.put(c);
                ++i;
            }
        }
        out.force(theWordEnd);
        while (s[i] == ' ' || s[i] == '\t')
            ++i;
    }
    assign(out.myText.c_str(), static_cast<int>(out.myText.size()));
    return cutWords(text, argv, max);
}

int
UT_String::parse(char **argv, int max, UT_StringVarFunc varFn,
                 UT_StringCmdFunc cmdFn, int *overflow)
{
    if (overflow)
        *overflow = 0;
    if (!text) {
        if (max >= 1)
            argv[0] = 0;
        return 0;
    }
    WorkText first(theWorkLimit);
    substitutePass(text, first, varFn, cmdFn);
    if (first.myFull) {
        if (overflow)
            *overflow = 1;
        first.myText.clear();
    }
    WorkText second(theWorkLimit);
    splitPass(first.myText.c_str(), second, varFn);
    if (second.myFull && overflow)
        *overflow = 1;
    assign(second.myText.c_str(), static_cast<int>(second.myText.size()));
    return cutWords(text, argv, max);
}

void
UT_String::expandVariables()
{
    // Kept per thread from one call to the next.
    thread_local std::vector<char> theBuffer;

    const char *src = text ? text : "";
    size_t need = std::strlen(src) + 512;
    if (need > theMaxExpandBuffer)
        return;
    if (theBuffer.size() < need)
        theBuffer.resize(need);
    while (UTexpandString(theBuffer.data(), src,
                          static_cast<int>(theBuffer.size()), 0) < 0) {
        // The expansion did not fit: double the buffer and try again, up to
        // a limit that no sensible text reaches.
        if (theBuffer.size() * 2 > theMaxExpandBuffer)
            return;
        theBuffer.resize(theBuffer.size() * 2);
    }
    if (!text || std::strcmp(theBuffer.data(), text) != 0)
        assign(theBuffer.data());
}

int
UT_String::substitute(const char *find, const char *replace)
{
    if (!find || !*find || !replace || !text)
        return 0;
    makeOwned();
    size_t findLen = std::strlen(find);
    size_t replLen = std::strlen(replace);
    size_t count = 0;
    for (const char *p = std::strstr(text, find); p;
         p = std::strstr(p + findLen, find))
        ++count;
    if (!count)
        return 0;
    size_t oldLen = std::strlen(text);
    size_t newLen = oldLen - count * findLen;
    if (replLen && count > (static_cast<size_t>(-1) - newLen - 1) / replLen)
        return 0;
    newLen += count * replLen;
    char *result = static_cast<char *>(std::malloc(newLen + 1));
    if (!result)
        return 0;
    char *w = result;
    const char *r = text;
    for (const char *p = std::strstr(r, find); p; p = std::strstr(r, find)) {
        std::memcpy(w, r, static_cast<size_t>(p - r));
        w += p - r;
        std::memcpy(w, replace, replLen);
        w += replLen;
        r = p + findLen;
    }
    std::strcpy(w, r);
    std::free(text);
    text = result;
    notOwned = 0;
    return static_cast<int>(count);
}

const char *
UT_String::findWord(const char *word) const
{
    if (!text || !*text || !word || !*word)
        return 0;
    size_t len = std::strlen(word);
    for (const char *p = std::strstr(text, word); p;
         p = std::strstr(p + 1, word)) {
        if (isWholeWordAt(text, p, len))
            return p;
    }
    return 0;
}

int
UT_String::changeWord(const char *find, const char *replace, int all)
{
    if (!text || !*text || !find || !*find || !replace)
        return 0;
    size_t findLen = std::strlen(find);
    size_t replLen = std::strlen(replace);
    WorkText out(theWorkLimit);
    int count = 0;
    const char *p = text;
    while (*p && !out.myFull) {
        if ((all || !count) && std::strncmp(p, find, findLen) == 0 &&
            isWholeWordAt(text, p, findLen)) {
            // A replacement that does not fit whole is not made.
            if (out.myText.size() + replLen <= static_cast<size_t>(theWorkLimit)) {
                out.put(replace, replLen);
                p += findLen;
                ++count;
                continue;
            }
            out.myFull = true;
            break;
        }
        out.put(*p);
        ++p;
    }
    assign(out.myText.c_str(), static_cast<int>(out.myText.size()));
    return count;
}

int
UT_String::changeWordInSections(const char *find, const char *replace,
                                char quote, int all)
{
    if (!text || !*text || !find || !*find || !replace)
        return 0;
    const char *first = quote ? std::strchr(text, quote) : 0;
    if (!first || first - text >= theWorkLimit + 1)
        return 0;
    size_t findLen = std::strlen(find);
    size_t replLen = std::strlen(replace);
    WorkText out(theWorkLimit);
    out.put(text, static_cast<size_t>(first - text));
    int count = 0;
    bool inside = false;
    const char *p = first;
    while (*p && !out.myFull) {
        bool quoteActive = all || !count;
        if (*p == quote && quoteActive) {
            inside = !inside;
            out.put(*p);
            ++p;
            continue;
        }
        if (inside && quoteActive && std::strncmp(p, find, findLen) == 0 &&
            isWholeWordAt(text, p, findLen)) {
            if (out.myText.size() + replLen <= static_cast<size_t>(theWorkLimit)) {
                out.put(replace, replLen);
                p += findLen;
                ++count;
                continue;
            }
            out.myFull = true;
            break;
        }
        out.put(*p);
        ++p;
    }
    assign(out.myText.c_str(), static_cast<int>(out.myText.size()));
    return count;
}

void
UTgetEnvValue(const char *name, UT_String &value)
{
    const char *v = name ? SYSgetEnv(name) : 0;
    value = v ? v : "";
}

int
UTcommandOutput(const char *command, UT_String &output)
{
    output.assign("");
    if (!command)
        return -1;
    FILE *fp = UTpopen(command, "r");
    if (!fp)
        return -1;
    std::string all;
    char line[8192];
    while (all.size() < theMaxCommandOutput &&
           std::fgets(line, sizeof(line), fp))
        all += line;
    if (all.size() > theMaxCommandOutput)
        all.resize(theMaxCommandOutput);
    output.assign(all.c_str());
    return UTpclose(fp, 1);
}
