// Expansion and word splitting of command texts, and the operator spacing
// of command lines.
//
// Pass one substitutes $variables and back-quoted expressions into a text
// of at most 8191 characters (a longer result is dropped whole); pass two
// cuts that text into words at white space outside quotes, removing the
// quotes, into a buffer of 8191 characters (words beyond it are dropped).

#include "cmd/CMD_Manager.h"

#include <cstring>

namespace {

const size_t theLimit = CMD_Manager::MAX_EXPANDED;

// Nested ${...} names deeper than this are kept as text: bounds the
// recursion for any input.
const int theMaxNameDepth = 32;

inline bool
isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

inline bool
isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
}

// A text that refuses characters beyond the limit and remembers it.
struct Bounded {
    std::string text;
    bool full = false;

    bool put(char c)
    {
        if (text.size() >= theLimit) {
            full = true;
            return false;
        }
        text += c;
        return true;
    }
    bool put(const std::string &s)
    {
        for (char c : s)
            if (!put(c))
                return false;
        return true;
    }
};

void appendCapped(std::string &s, const std::string &more)
{
    size_t room = s.size() < theLimit ? theLimit - s.size() : 0;
    s.append(more, 0, room < more.size() ? room : more.size());
}

void appendCapped(std::string &s, char c)
{
    if (s.size() < theLimit)
        s += c;
}

// Index of the next back quote at or after i, or the end of the text.
size_t
findBackquote(const char *src, size_t i)
{
    const char *q = std::strchr(src + i, '`');
    return q ? (size_t)(q - src) : i + std::strlen(src + i);
}

void readBraced(const char *src, size_t &i, CMD_VarFn varFn,
                CMD_ExprFn exprFn, std::string &name, int depth);

// Reads the name of a reference whose "$" is at src[i - 1]. False (i
// unchanged) when no name follows.
bool
readName(const char *src, size_t &i, CMD_VarFn varFn, CMD_ExprFn exprFn,
         std::string &name, int depth)
{
    name.clear();
    if (src[i] == '{') {
        if (depth >= theMaxNameDepth)
            return false;
        ++i;
        readBraced(src, i, varFn, exprFn, name, depth + 1);
        return true;
    }
    size_t start = i;
    while (isNameChar(src[i]))
        ++i;
    if (i == start)
        return false;
    name.assign(src + start, i - start);
    if (name.size() > theLimit)
        name.resize(theLimit);
    return true;
}

// The text of ${...} up to its matching brace, with references and
// back-quoted expressions inside expanded first.
void
readBraced(const char *src, size_t &i, CMD_VarFn varFn, CMD_ExprFn exprFn,
           std::string &name, int depth)
{
    int level = 1;
    std::string inner, value;
    while (src[i]) {
        char c = src[i];
        if (c == '{') {
            ++level;
            appendCapped(name, c);
            ++i;
        } else if (c == '}') {
            ++i;
            if (--level == 0)
                return;
            appendCapped(name, c);
        } else if (c == '\\' && src[i + 1]) {
            appendCapped(name, src[i + 1]);
            i += 2;
        } else if (c == '$' && varFn) {
            ++i;
            if (readName(src, i, varFn, exprFn, inner, depth)) {
                varFn(inner.c_str(), value);
                appendCapped(name, value);
            } else {
                appendCapped(name, '$');
            }
        } else if (c == '`' && exprFn) {
            size_t end = findBackquote(src, i + 1);
            if (!src[end]) {
                appendCapped(name, c);
                ++i;
                continue;
            }
            std::string expr(src + i + 1, end - i - 1);
            exprFn(expr.c_str(), value);
            appendCapped(name, value);
            i = end + 1;
        } else {
            appendCapped(name, c);
            ++i;
        }
    }
}

void
passOne(const char *src, Bounded &out, CMD_VarFn varFn, CMD_ExprFn exprFn)
{
    std::string name, value;
    size_t i = 0;
    while (src[i] && !out.full) {
        char c = src[i];
        if (c == '\\') {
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
                } else if (d == '`' && c == '"' && exprFn) {
                    size_t end = findBackquote(src, i + 1);
                    if (!src[end]) {
                        out.put(d);
                        ++i;
                        continue;
                    }
                    std::string expr(src + i + 1, end - i - 1);
                    exprFn(expr.c_str(), value);
                    out.put(value);
                    i = end + 1;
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
            if (readName(src, i, varFn, exprFn, name, 0)) {
                varFn(name.c_str(), value);
                if (value.empty()) {
                    out.put('"');
                    out.put('"');
                } else {
                    // Quotes and backslashes of the value stay literal;
                    // its blanks still split words.
                    for (char v : value) {
                        if (v == '\'' || v == '"' || v == '\\')
                            out.put('\\');
                        out.put(v);
                    }
                }
            } else {
                out.put('$');
            }
        } else if (c == '`' && exprFn) {
            size_t end = findBackquote(src, i + 1);
            if (!src[end]) {
                out.put(c);
                ++i;
                continue;
            }
            std::string expr(src + i + 1, end - i - 1);
            exprFn(expr.c_str(), value);
            if (value.empty()) {
                out.put('"');
                out.put('"');
            } else {
                out.put(value);
            }
            i = end + 1;
        } else {
            out.put(c);
            ++i;
        }
    }
}

char
controlChar(char c)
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

void
passTwo(const char *src, std::vector<std::string> &words, int maxWords,
        CMD_VarFn varFn, bool *tooLong)
{
    size_t used = 0;
    std::string word, name, value;
    bool inWord = false;
    size_t i = 0;
    auto put = [&](char c) -> bool {
        if (used >= theLimit) {
            *tooLong = true;
            return false;
        }
        ++used;
        word += c;
        return true;
    };
    auto finish = [&]() {
        if (inWord && (int)words.size() < maxWords - 1)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    while (src[i]) {
        if (used >= theLimit) {
            *tooLong = true;
            break;
        }
        char c = src[i];
        if (isBlank(c)) {
            if (inWord) {
                finish();
                ++used;  // the word's end takes its place in the buffer
            }
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            ++i;
            while (src[i] && src[i] != '\'') {
                if (src[i] == '\\' && src[i + 1] == '\'') {
                    put('\'');
                    i += 2;
                } else {
                    put(src[i++]);
                }
            }
            if (src[i])
                ++i;
        } else if (c == '"') {
            ++i;
            while (src[i] && src[i] != '"') {
                char d = src[i];
                if (d == '\\' && (src[i + 1] == '"' || src[i + 1] == '$' ||
                                  src[i + 1] == '`')) {
                    put(src[i + 1]);
                    i += 2;
                } else if (d == '\\' && src[i + 1]) {
                    put(d);
                    put(src[i + 1]);
                    i += 2;
                } else if (d == '$' && varFn) {
                    ++i;
                    if (readName(src, i, varFn, nullptr, name, 0)) {
                        varFn(name.c_str(), value);
                        for (char v : value)
                            put(v);
                    } else {
                        put('$');
                    }
                } else {
                    put(d);
                    ++i;
                }
            }
            if (src[i])
                ++i;
        } else if (c == '\\') {
            ++i;
            if (src[i])
                put(controlChar(src[i++]));
        } else {
            put(c);
            ++i;
        }
    }
    finish();
}

} // namespace

void
CMDexpandWords(const char *text, std::vector<std::string> &words,
               int maxWords, CMD_VarFn varFn, CMD_ExprFn exprFn,
               bool *tooLong)
{
    bool dummy = false;
    if (!tooLong)
        tooLong = &dummy;
    *tooLong = false;
    words.clear();
    if (!text)
        return;
    Bounded first;
    passOne(text, first, varFn, exprFn);
    if (first.full) {
        *tooLong = true;
        return;
    }
    passTwo(first.text.c_str(), words, maxWords, varFn, tooLong);
}

std::string
CMDspaceOperators(const std::string &text, bool stopAtComment)
{
    std::string out;
    out.reserve(text.size() + 16);
    char quote = 0;
    bool escaped = false;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (escaped) {
            out += c;
            escaped = false;
            continue;
        }
        if (c == '\\') {
            out += c;
            escaped = true;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') {
            quote = c;
            out += c;
            continue;
        }
        if (c == '#' && stopAtComment)
            break;
        char d = i + 1 < n ? text[i + 1] : 0;
        if ((c == '!' && d == '=') || (c == '<' && d == '=') ||
            (c == '>' && d == '=') || (c == '<' && d == '>')) {
            out += ' ';
            out += c;
            out += d;
            out += ' ';
            ++i;
            continue;
        }
        if (std::strchr("<>|()=", c) && c) {
            out += ' ';
            out += c;
            if (d == c) {
                out += d;
                ++i;
            }
            out += ' ';
            continue;
        }
        out += c;
    }
    return out;
}
