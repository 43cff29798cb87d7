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
#include "util/UT_WordExpand.h"

namespace {

// Longest work text of parse(), changeWord() and changeWordInSections().
const int theWorkLimit = 8191;

// Size of the work buffer of splitCommandLine().
const int theCommandLineBuffer = 16374;

// Byte that separates the words in the work buffers of parse() and
// splitCommandLine() before the text is cut into words.
const char theWordEnd = static_cast<char>(0xFF);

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

// The callbacks of parse() for the word engine.
class StringLookup : public UT_WordLookup {
public:
    StringLookup(UT_StringVarFunc varFn, UT_StringCmdFunc cmdFn)
        : myVarFn(varFn), myCmdFn(cmdFn)
    {
    }
    bool hasVariables() const override { return myVarFn != nullptr; }
    bool hasCommands() const override { return myCmdFn != nullptr; }
    // The value starts as an empty text and is read right after the call.
    void variable(const char *name, std::string &out) override
    {
        UT_String value("");
        myVarFn(name, value);
        out = value.buffer() ? value.buffer() : "";
    }
    void command(const char *text, std::string &out) override
    {
        UT_String output("");
        myCmdFn(text, output);
        out = output.buffer() ? output.buffer() : "";
    }

private:
    UT_StringVarFunc myVarFn;
    UT_StringCmdFunc myCmdFn;
};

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
    StringLookup lookup(varFn, cmdFn);
    bool overflowed = false;
    std::string words = UTexpandWordText(text, UT_STRING_WORDS, lookup,
                                         theWordEnd, &overflowed);
    if (overflowed && overflow)
        *overflow = 1;
    assign(words.c_str(), static_cast<int>(words.size()));
    return cutWords(text, argv, max);
}

void
UT_String::expandVariables(UT_EnvLookup lookup)
{
    // Texts of usual length expand on the stack; a longer one (or one whose
    // expansion does not fit) in a buffer of its own, doubled until it fits
    // or reaches a limit that no sensible text reaches.
    char local[2048];
    std::vector<char> heap;
    const char *src = text ? text : "";
    size_t need = std::strlen(src) + 512;
    if (need > theMaxExpandBuffer)
        return;
    char *buffer = local;
    size_t size = sizeof(local);
    if (need > size) {
        heap.resize(need);
        buffer = heap.data();
        size = need;
    }
    while (UTexpandString(buffer, src, static_cast<int>(size), lookup) < 0) {
        if (size * 2 > theMaxExpandBuffer)
            return;
        size *= 2;
        heap.resize(size);
        buffer = heap.data();
    }
    if (!text || std::strcmp(buffer, text) != 0)
        assign(buffer);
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
    const char *v = name ? UTgetEnv(name) : 0;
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
