// Expansion and word splitting of command texts, and the operator spacing
// of command lines.
//
// Pass one substitutes $variables and back-quoted expressions into a text
// of at most 8191 characters (a longer result is dropped whole); pass two
// cuts that text into words at white space outside quotes, removing the
// quotes, into a buffer of 8191 characters (words beyond it are dropped).

#include "cmd/CMD_Manager.h"
#include "util/UT_WordExpand.h"

#include <cstring>

namespace {

static_assert(int(CMD_Manager::MAX_EXPANDED) == int(UT_WORD_EXPAND_LIMIT),
              "command texts expand within the word engine's limit");

// The callbacks of a command text for the word engine.
class CommandLookup : public UT_WordLookup {
public:
    CommandLookup(CMD_VarFn varFn, CMD_ExprFn exprFn)
        : myVarFn(varFn), myExprFn(exprFn)
    {
    }
    bool hasVariables() const override { return myVarFn != nullptr; }
    bool hasCommands() const override { return myExprFn != nullptr; }
    void variable(const char *name, std::string &value) override
    {
        myVarFn(name, value);
    }
    void command(const char *text, std::string &value) override
    {
        myExprFn(text, value);
    }

private:
    CMD_VarFn myVarFn;
    CMD_ExprFn myExprFn;
};

} // namespace

void
CMDexpandWords(const char *text, std::vector<std::string> &words,
               int maxWords, CMD_VarFn varFn, CMD_ExprFn exprFn,
               bool *tooLong)
{
    CommandLookup lookup(varFn, exprFn);
    UTexpandWords(text, UT_COMMAND_WORDS, lookup, maxWords, words, tooLong);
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
