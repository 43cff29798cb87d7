#include "util/UT_WordExpand.h"

#include <cstring>

const UT_WordExpandStyle UT_COMMAND_WORDS = {
    false, // braceKeepsBackslash
    false, // runUnclosedBackquote
    false, // keepBackquotedText
    false, // valueStaysOneWord
    false, // pairEscapesInSingleQuotes
    false, // keepTrailingBackslash
    32,    // maxNameDepth
};

const UT_WordExpandStyle UT_STRING_WORDS = {
    true, true, true, true, true, true,
    33,
};

namespace {

const size_t theWordLimit = UT_WORD_EXPAND_LIMIT;

// Characters that pass one of the expansion looks at.
inline bool
isSubstituteSpecial(char c)
{
    return c == '\\' || c == '\'' || c == '"' || c == '$' || c == '`';
}

// A text that refuses characters beyond the limit and remembers it.
struct LimitedText {
    std::string text;
    bool full = false;

    bool put(char c)
    {
        if (text.size() >= theWordLimit) {
            full = true;
            return false;
        }
        text += c;
        return true;
    }
    // As many of the n characters as fit, at once.
    bool put(const char *s, size_t n)
    {
        size_t room =
            text.size() < theWordLimit ? theWordLimit - text.size() : 0;
        if (n > room) {
            text.append(s, room);
            full = true;
            return false;
        }
        text.append(s, n);
        return true;
    }
    bool put(const std::string &s) { return put(s.data(), s.size()); }
};

void
appendToName(std::string &name, const std::string &more)
{
    size_t room = name.size() < theWordLimit ? theWordLimit - name.size() : 0;
    name.append(more, 0, room < more.size() ? room : more.size());
}

void
appendToName(std::string &name, char c)
{
    if (name.size() < theWordLimit)
        name += c;
}

// Index of the next back quote at or after i, or the end of the text.
size_t
nextBackquote(const char *src, size_t i)
{
    const char *q = std::strchr(src + i, '`');
    return q ? size_t(q - src) : i + std::strlen(src + i);
}

// What the back quote at src[i] starts: a command to run (end is the
// closing quote or the end of the text), or nothing (an ordinary
// character).
bool
runsCommand(const char *src, size_t i, const UT_WordExpandStyle &style,
            UT_WordLookup &lookup, size_t &end)
{
    if (!lookup.hasCommands())
        return false;
    end = nextBackquote(src, i + 1);
    return src[end] || (style.runUnclosedBackquote && src[i + 1]);
}

// Runs the command of the back quote at src[i] (end from runsCommand) and
// moves i past it.
void
runBackquoted(const char *src, size_t &i, size_t end, UT_WordLookup &lookup,
              std::string &value)
{
    std::string text(src + i + 1, end - i - 1);
    value.clear();
    lookup.command(text.c_str(), value);
    i = src[end] ? end + 1 : end;
}

// The back quote at src[i] up to and including the closing one (or to the
// end of the text), unchanged.
template <class Out>
void
copyBackquoted(const char *src, size_t &i, Out &out)
{
    size_t end = nextBackquote(src, i + 1);
    size_t stop = src[end] ? end + 1 : end;
    for (; i < stop; ++i)
        out.put(src[i]);
}

struct WordExpansion {
    const UT_WordExpandStyle &style;
    UT_WordLookup &lookup;

    void lookUp(const char *name, std::string &value)
    {
        value.clear();
        lookup.variable(name, value);
    }

    bool readName(const char *src, size_t &i, std::string &name, int depth,
                  bool commands);
    void readBraced(const char *src, size_t &i, std::string &name, int depth,
                    bool commands);
    void substitute(const char *src, LimitedText &out);
    bool substituteWhole(const char *src, LimitedText &out);
    template <class Sink> void split(const char *src, Sink &out);
};

// Reads the name of a reference whose "$" is at src[i - 1]: a run of
// letters, digits and "_", or a braced name. False (i unchanged) when no
// name follows or the braces are nested too deep.
bool
WordExpansion::readName(const char *src, size_t &i, std::string &name,
                        int depth, bool commands)
{
    name.clear();
    if (src[i] == '{') {
        if (depth >= style.maxNameDepth)
            return false;
        ++i;
        readBraced(src, i, name, depth + 1, commands);
        return true;
    }
    size_t start = i;
    while (UTisWordNameChar(src[i]))
        ++i;
    if (i == start)
        return false;
    name.assign(src + start, i - start);
    if (name.size() > theWordLimit)
        name.resize(theWordLimit);
    return true;
}

// The text of ${...} up to its matching brace (or the end of the text),
// with references and back-quoted commands inside expanded first. Nested
// braces are counted and kept.
void
WordExpansion::readBraced(const char *src, size_t &i, std::string &name,
                          int depth, bool commands)
{
    int level = 1;
    std::string inner, value;
    size_t end = 0;
    while (src[i]) {
        char c = src[i];
        if (c == '{') {
            ++level;
            appendToName(name, c);
            ++i;
        } else if (c == '}') {
            ++i;
            if (--level == 0)
                return;
            appendToName(name, c);
        } else if (c == '\\' && src[i + 1]) {
            if (style.braceKeepsBackslash)
                appendToName(name, c);
            appendToName(name, src[i + 1]);
            i += 2;
        } else if (c == '$' && lookup.hasVariables()) {
            ++i;
            if (readName(src, i, inner, depth, commands)) {
                lookUp(inner.c_str(), value);
                appendToName(name, value);
            } else {
                appendToName(name, '$');
            }
        } else if (c == '`' && commands &&
                   runsCommand(src, i, style, lookup, end)) {
            runBackquoted(src, i, end, lookup, value);
            appendToName(name, value);
        } else {
            appendToName(name, c);
            ++i;
        }
    }
}

// Pass one: the text with references and commands substituted, still
// quoted.
void
WordExpansion::substitute(const char *src, LimitedText &out)
{
    std::string name, value;
    size_t i = 0, end = 0;
    while (src[i] && !out.full) {
        char c = src[i];
        if (c == '\\') {
            // An escaped character is never special; both are copied.
            out.put(c);
            ++i;
            if (src[i])
                out.put(src[i++]);
        } else if (c == '\'' || c == '"') {
            out.put(c);
            ++i;
            while (src[i] && src[i] != c && !out.full) {
                char d = src[i];
                if (d == '\\' && src[i + 1]) {
                    out.put(d);
                    out.put(src[i + 1]);
                    i += 2;
                } else if (d == '`' && c == '"' &&
                           runsCommand(src, i, style, lookup, end)) {
                    runBackquoted(src, i, end, lookup, value);
                    out.put(value);
                } else if (d == '`' && c == '"' && src[i + 1] &&
                           !lookup.hasCommands() && style.keepBackquotedText) {
                    copyBackquoted(src, i, out);
                } else {
                    out.put(d);
                    ++i;
                }
            }
            if (src[i] == c) {
                out.put(c);
                ++i;
            }
        } else if (c == '$' && lookup.hasVariables()) {
            ++i;
            if (readName(src, i, name, 0, true)) {
                lookUp(name.c_str(), value);
                if (value.empty()) {
                    out.put("\"\"", 2);
                } else {
                    // Quotes and backslashes of the value stay literal;
                    // its blanks too when the value stays one word, and its
                    // back quotes where pass two keeps back-quoted text
                    // whole (else the escapes put before the value's
                    // blanks and quotes would stay in that text).
                    for (char v : value) {
                        if (v == '\'' || v == '"' || v == '\\' ||
                            (style.valueStaysOneWord && UTisWordBlank(v)) ||
                            (style.keepBackquotedText && v == '`'))
                            if (!out.put('\\'))
                                break;
                        if (!out.put(v))
                            break;
                    }
                }
            } else {
                out.put('$');
            }
        } else if (c == '`' && runsCommand(src, i, style, lookup, end)) {
            runBackquoted(src, i, end, lookup, value);
            if (value.empty())
                out.put("\"\"", 2);
            else
                out.put(value);
        } else if (c == '`' && src[i + 1] && !lookup.hasCommands() &&
                   style.keepBackquotedText) {
            copyBackquoted(src, i, out);
        } else {
            // A run of characters that are never special goes over at once.
            size_t j = i + 1;
            while (src[j] && !isSubstituteSpecial(src[j]))
                ++j;
            out.put(src + i, j - i);
            i = j;
        }
    }
}

// Pass one for both users: false when the substituted text reaches the
// limit, which drops it whole (out is left empty). A text cut there would
// be split and run as a shorter one; exactly 8191 characters count as
// reaching it.
bool
WordExpansion::substituteWhole(const char *src, LimitedText &out)
{
    if (src)
        substitute(src, out);
    if (!out.full && out.text.size() < theWordLimit)
        return true;
    out.text.clear();
    return false;
}

char
controlCharOf(char c)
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

// Pass two: the words of the substituted text, handed to out.
template <class Sink>
void
WordExpansion::split(const char *src, Sink &out)
{
    std::string name, value;
    bool inWord = false;
    size_t i = 0;
    while (src[i]) {
        if (out.stopOuter())
            break;
        char c = src[i];
        if (UTisWordBlank(c)) {
            if (inWord)
                out.endWord();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\'' || c == '"') {
            ++i;
            while (src[i] && src[i] != c && !out.stopInner()) {
                char d = src[i];
                if (d == '\\' && src[i + 1] &&
                    (c == '"' || style.pairEscapesInSingleQuotes ||
                     src[i + 1] == '\'')) {
                    char e = src[i + 1];
                    if (e == c || (c == '"' && (e == '$' || e == '`'))) {
                        out.put(e);
                    } else {
                        out.put(d);
                        out.put(e);
                    }
                    i += 2;
                } else if (d == '$' && c == '"' && lookup.hasVariables()) {
                    ++i;
                    if (readName(src, i, name, 0, false)) {
                        lookUp(name.c_str(), value);
                        for (char v : value)
                            out.put(v);
                    } else {
                        out.put('$');
                    }
                } else if (d == '`' && c == '"' && style.keepBackquotedText) {
                    copyBackquoted(src, i, out);
                } else {
                    out.put(d);
                    ++i;
                }
            }
            if (src[i] == c)
                ++i;
        } else if (c == '`' && style.keepBackquotedText && !lookup.hasCommands()) {
            // With commands, pass one has run every back quote of the text:
            // one left over (in a command's output) is an ordinary character.
            copyBackquoted(src, i, out);
        } else if (c == '\\') {
            ++i;
            if (src[i])
                out.put(controlCharOf(src[i++]));
            else if (style.keepTrailingBackslash)
                out.put('\\');
        } else {
            out.put(c);
            ++i;
        }
    }
    out.finish(inWord);
}

// Words into a table. Every character and every word end followed by a
// blank takes a place of the limit; the count is checked before each
// character of the text, and a character past it is dropped.
struct WordTable {
    WordTable(std::vector<std::string> &w, int max, bool &flag)
        : words(w), maxWords(max), tooLong(flag)
    {
    }

    std::vector<std::string> &words;
    int maxWords;
    bool &tooLong;
    size_t used = 0;
    std::string word;

    bool stopOuter()
    {
        if (used < theWordLimit)
            return false;
        tooLong = true;
        return true;
    }
    bool stopInner() const { return false; }
    void put(char c)
    {
        if (used >= theWordLimit) {
            tooLong = true;
            return;
        }
        ++used;
        word += c;
    }
    void store()
    {
        if (int(words.size()) < maxWords - 1)
            words.push_back(std::move(word));
        word.clear();
    }
    void endWord()
    {
        store();
        ++used;
    }
    void finish(bool inWord)
    {
        if (inWord)
            store();
    }
};

// Words into one text, each followed by the word end byte; the text stops
// when it reaches the limit (only the last word's end may go past it), and
// reaching it counts as an overflow, as in the first pass.
struct WordText {
    LimitedText text;
    char wordEnd;

    bool reached() const { return text.full || text.text.size() >= theWordLimit; }
    bool stopOuter() const { return reached(); }
    bool stopInner() const { return reached(); }
    void put(char c)
    {
        if (!text.put(c) || text.text.size() >= theWordLimit)
            text.full = true;
    }
    void endWord() { put(wordEnd); }
    void finish(bool inWord)
    {
        if (inWord)
            text.text += wordEnd;
    }
};

} // namespace

void
UTexpandWords(const char *text, const UT_WordExpandStyle &style,
              UT_WordLookup &lookup, int maxWords,
              std::vector<std::string> &words, bool *tooLong)
{
    WordExpansion ex{style, lookup};
    LimitedText first;
    if (!ex.substituteWhole(text, first)) {
        words.clear();
        if (tooLong)
            *tooLong = true;
        return;
    }
    UTsplitExpandedWords(text ? first.text.c_str() : nullptr, style, lookup,
                         maxWords, words, tooLong);
}

void
UTsplitExpandedWords(const char *expanded, const UT_WordExpandStyle &style,
                     UT_WordLookup &lookup, int maxWords,
                     std::vector<std::string> &words, bool *tooLong)
{
    bool dummy = false;
    if (!tooLong)
        tooLong = &dummy;
    *tooLong = false;
    words.clear();
    if (!expanded)
        return;
    WordExpansion ex{style, lookup};
    WordTable table(words, maxWords, *tooLong);
    ex.split(expanded, table);
}

std::string
UTexpandWordText(const char *text, const UT_WordExpandStyle &style,
                 UT_WordLookup &lookup, char wordEnd, bool *overflow)
{
    bool dummy = false;
    if (!overflow)
        overflow = &dummy;
    *overflow = false;
    WordExpansion ex{style, lookup};
    LimitedText first;
    if (!ex.substituteWhole(text, first))
        *overflow = true;
    WordText second{LimitedText(), wordEnd};
    ex.split(first.text.c_str(), second);
    if (second.text.full)
        *overflow = true;
    return std::move(second.text.text);
}
