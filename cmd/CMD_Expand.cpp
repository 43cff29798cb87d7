// Expansion and word splitting of command texts, and the operator spacing
// of command lines.
//
// Pass one substitutes $variables and back-quoted expressions into a text
// of at most 8191 characters (a result that reaches that length is dropped
// whole, so a cut line never runs as a shorter command); pass two
// cuts that text into words at white space outside quotes, removing the
// quotes, into a buffer of 8191 characters (words beyond it are dropped).

#include "cmd/CMD_LineForm.h"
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

// The characters of a value that the first pass escapes (a reference's
// value) or that the second pass reads as quoting (an expression's value).
inline bool
isQuoting(char c)
{
    return c == '\'' || c == '"' || c == '\\';
}

const size_t theExpandLimit = CMD_Manager::MAX_EXPANDED;

} // namespace

size_t
CMD_PieceForm::bytes() const
{
    size_t n = sizeof(*this) + text.capacity() + first.capacity() +
               names.capacity() + items.capacity() * sizeof(Item) +
               steps.capacity() * sizeof(Step) +
               words.capacity() * sizeof(std::string);
    for (const std::string &w : words)
        n += w.capacity();
    return n;
}

size_t
CMD_LineForm::bytes() const
{
    size_t n = sizeof(*this) +
               (pieces.capacity() - pieces.size()) * sizeof(CMD_PieceForm);
    for (const CMD_PieceForm &p : pieces)
        n += p.bytes();
    return n;
}

void
CMDplanPiece(CMD_PieceForm &piece)
{
    const std::string &t = piece.text;
    piece.kind = CMD_PieceForm::GENERAL;
    piece.words.clear();
    piece.items.clear();
    piece.names.clear();
    piece.steps.clear();
    piece.tooLong = false;
    // Expansion reads the text up to its first zero byte.
    if (t.find('\0') != std::string::npos)
        return;
    if (t.find_first_of("$`") == std::string::npos) {
        // Nothing in it is looked up or evaluated: its words never change.
        CMDexpandWords(t.c_str(), piece.words, CMD_Manager::MAX_WORDS,
                       nullptr, nullptr, &piece.tooLong);
        piece.kind = CMD_PieceForm::FIXED;
        return;
    }
    // Anything else is expanded from its text on every pass.
    auto general = [&piece]() {
        piece.items.clear();
        piece.names.clear();
    };
    const size_t n = t.size();
    for (size_t i = 0; i < n;) {
        const char c = t[i];
        if (isQuoting(c))
            return general();
        if (c == '$' && i + 1 < n && t[i + 1] == '{')
            return general();
        if (c == '$' && i + 1 < n && UTisWordNameChar(t[i + 1])) {
            size_t j = i + 1;
            while (j < n && UTisWordNameChar(t[j]))
                ++j;
            piece.items.push_back({false, i, j, piece.names.size()});
            piece.names.append(t, i + 1, j - i - 1);
            piece.names += '\0';
            i = j;
            continue;
        }
        if (c == '`') {
            size_t close = t.find('`', i + 1);
            if (close == std::string::npos)
                return general();
            piece.items.push_back({true, i, close + 1, piece.names.size()});
            piece.names.append(t, i + 1, close - i - 1);
            piece.names += '\0';
            i = close + 1;
            continue;
        }
        ++i;
    }
    // The words: blanks of the text end them, every other character and
    // every value (an empty one too) belongs to the word it stands in.
    bool inWord = false;
    auto addText = [&](size_t from, size_t to) {
        while (from < to) {
            if (UTisWordBlank(t[from])) {
                if (inWord)
                    piece.steps.push_back({CMD_PieceForm::Step::END, 0, 0});
                inWord = false;
                ++from;
                continue;
            }
            size_t e = from + 1;
            while (e < to && !UTisWordBlank(t[e]))
                ++e;
            piece.steps.push_back({CMD_PieceForm::Step::TEXT, from, e - from});
            inWord = true;
            from = e;
        }
    };
    size_t pos = 0;
    for (size_t k = 0; k < piece.items.size(); ++k) {
        addText(pos, piece.items[k].start);
        piece.steps.push_back({CMD_PieceForm::Step::VALUE, k, 0});
        inWord = true;
        pos = piece.items[k].end;
    }
    addText(pos, n);
    if (inWord)
        piece.steps.push_back({CMD_PieceForm::Step::END, 0, 0});
    piece.items.shrink_to_fit();
    piece.steps.shrink_to_fit();
    piece.kind = CMD_PieceForm::TEMPLATE;
}

void
CMDexpandPiece(const CMD_PieceForm &piece, std::vector<std::string> &words,
               CMD_PieceScratch &scratch, CMD_VarFn varFn, CMD_ExprFn exprFn,
               bool *tooLong)
{
    bool dummy = false;
    if (!tooLong)
        tooLong = &dummy;
    if (piece.kind == CMD_PieceForm::GENERAL) {
        CMDexpandWords(piece.text.c_str(), words, CMD_Manager::MAX_WORDS,
                       varFn, exprFn, tooLong);
        return;
    }
    *tooLong = false;
    if (piece.kind == CMD_PieceForm::FIXED) {
        words = piece.words;
        *tooLong = piece.tooLong;
        return;
    }

    // The values in the order the first pass takes them; it stops at the
    // first one that takes the expanded text to its limit (the line then
    // has no words), so later ones are not evaluated.
    const std::string &t = piece.text;
    const size_t count = piece.items.size();
    if (scratch.values.size() < count)
        scratch.values.resize(count);
    size_t length = 0, pos = 0;
    bool plain = true;
    for (size_t k = 0; k < count; ++k) {
        const CMD_PieceForm::Item &item = piece.items[k];
        length += item.start - pos;
        if (length >= theExpandLimit) {
            *tooLong = true;
            words.clear();
            return;
        }
        std::string &v = scratch.values[k];
        v.clear();
        const char *name = piece.names.c_str() + item.name;
        if (item.expression)
            exprFn(name, v);
        else
            varFn(name, v);
        if (v.empty()) {
            length += 2;
        } else {
            length += v.size();
            for (char ch : v) {
                if (isQuoting(ch)) {
                    if (item.expression)
                        plain = false;
                    else
                        ++length;
                } else if (UTisWordBlank(ch) || ch == '\0') {
                    plain = false;
                }
            }
        }
        if (length >= theExpandLimit) {
            *tooLong = true;
            words.clear();
            return;
        }
        pos = item.end;
    }
    length += t.size() - pos;
    if (length >= theExpandLimit) {
        *tooLong = true;
        words.clear();
        return;
    }

    if (!plain) {
        // The first pass's text from the same values, then its words.
        std::string &text = scratch.text;
        text.clear();
        pos = 0;
        for (size_t k = 0; k < count; ++k) {
            const CMD_PieceForm::Item &item = piece.items[k];
            text.append(t, pos, item.start - pos);
            const std::string &v = scratch.values[k];
            if (v.empty()) {
                text += "\"\"";
            } else if (item.expression) {
                text += v;
            } else {
                for (char ch : v) {
                    if (isQuoting(ch))
                        text += '\\';
                    text += ch;
                }
            }
            pos = item.end;
        }
        text.append(t, pos, std::string::npos);
        CommandLookup lookup(varFn, exprFn);
        UTsplitExpandedWords(text.c_str(), UT_COMMAND_WORDS, lookup,
                             CMD_Manager::MAX_WORDS, words, tooLong);
        return;
    }

    // No value holds a blank or anything the second pass would read as
    // quoting, and the text around them holds no quotes or backslashes:
    // the words are the planned steps. The expanded text is within the
    // limit, so the second pass would not cut anything either. Words are
    // written over the strings the list already holds.
    const size_t most = CMD_Manager::MAX_WORDS - 1;
    size_t used = 0;
    std::string *word = nullptr;
    for (const CMD_PieceForm::Step &step : piece.steps) {
        if (step.kind == CMD_PieceForm::Step::END) {
            if (used < most)
                ++used;
            word = nullptr;
            continue;
        }
        if (!word) {
            if (used == words.size())
                words.emplace_back();
            word = &words[used];
            word->clear();
        }
        if (step.kind == CMD_PieceForm::Step::TEXT)
            word->append(t.data() + step.at, step.length);
        else
            *word += scratch.values[step.at];
    }
    words.resize(used);
}

void
CMDexpandWords(const char *text, std::vector<std::string> &words,
               int maxWords, CMD_VarFn varFn, CMD_ExprFn exprFn,
               bool *tooLong)
{
    CommandLookup lookup(varFn, exprFn);
    UTexpandWords(text, UT_COMMAND_WORDS, lookup, maxWords, words, tooLong);
}
