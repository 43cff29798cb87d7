/*
 * Runs a table-driven LALR parse of a dialog: tokens come from the lexer, and each completed rule
 * is handed to the actions. A stack of states and a stack of symbol values grow and shrink in
 * step, and the tables choose between shift, reduce and error from the top state and one
 * lookahead. After an error, states are popped until one accepts the error token. The result is 0
 * once the final state is reached, even if errors were reported and recovered from on the way, and
 * 1 when the parse gives up.
 */
#include "ui/UI_DialogParser.h"

#include "ui/UI_DialogTables.h"
#include "ui/UI_Lexer.h"

#include <utility>
#include <vector>

namespace DlgTab = UI_DialogTables;

namespace {

const int theErrorSymbol = 1;   // the grammar's error token
const int theUndefinedSymbol = 2;
// Must differ from 0, which stands for the end of input.
const int theNoToken = -2;      // no lookahead read yet

int symbolOf(int code)
{
    if (code <= 0)
        return 0; // end of input
    return code <= DlgTab::MAXUTOK ? DlgTab::translate[code] : theUndefinedSymbol;
}

void loadToken(const UI_Token &t, UI_DialogSymbol &s)
{
    // Starts from a blank symbol so that no text or number of an earlier token remains.
    s = UI_DialogSymbol();
    s.code = t.code;
    switch (t.code)
    {
    case UI_TOKEN_STRING:
    case UI_TOKEN_IDENT:
        s.text = t.text;
        s.hasText = true;
        break;
    case UI_TOKEN_NUMBER:
        s.number = t.number;
        break;
    case UI_TOKEN_CHAR:
        s.number = float(t.character);
        // Actions see the character itself as the code. The table lookup is not affected, since
        // parse() takes its lookahead from the token.
        s.code = t.character;
        break;
    default:
        break;
    }
}

} // namespace

int UI_DialogParser::parse(UI_Lexer &lexer, UI_DialogActions &actions)
{
    std::vector<int> states;
    std::vector<UI_DialogSymbol> values;
    states.reserve(theStackSize);
    values.reserve(theStackSize);
    states.push_back(0);
    values.emplace_back();

    int lookahead = theNoToken;
    UI_DialogSymbol lookValue;
    int errStatus = 0;
    int state = 0;

    // Pushes a state; false when the stacks would fill up (the last entry
    // is never used, as in the usual table-driven parsers).
    auto push = [&](int s, UI_DialogSymbol &&v) {
        if (int(states.size()) + 1 >= theStackSize)
            return false;
        states.push_back(s);
        values.push_back(std::move(v));
        return true;
    };

    for (;;)
    {
        state = states.back();
        if (state == DlgTab::FINAL)
            return 0;
        int n = DlgTab::pact[state];
        int rule = -1;
        bool error = false;
        // Such a state reduces by its default rule without looking ahead, so no token is read
        // before it is needed.
        if (n == DlgTab::PACT_NINF)
        {
            rule = DlgTab::defact[state];
            error = rule == 0;
        }
        else
        {
            if (lookahead == theNoToken)
            {
                UI_Token t = lexer.next();
                lookahead = t.code <= 0 ? 0 : t.code;
                loadToken(t, lookValue);
            }
            int sym = symbolOf(lookahead);
            n += sym;
            // Rows of the table overlap, so check[] tells whether the entry really belongs to this
            // symbol. If not, the state's default rule applies, and rule 0 means an error.
            if (n < 0 || n > DlgTab::LAST || DlgTab::check[n] != sym)
            {
                rule = DlgTab::defact[state];
                error = rule == 0;
            }
            else
            {
                n = DlgTab::table[n];
                if (n <= 0)
                {
                    if (n == DlgTab::TABLE_NINF)
                        error = true;
                    else
                        rule = -n;
                }
                else
                {
                    // Shift the lookahead.
                    if (errStatus)
                        errStatus--;
                    if (!push(n, std::move(lookValue)))
                    {
                        actions.syntaxError(lexer.getLine());
                        return 1;
                    }
                    lookahead = theNoToken;
                    continue;
                }
            }
        }

        if (!error)
        {
            // Reduce by the rule.
            int len = DlgTab::r2[rule];
            UI_DialogSymbol result;
            UI_DialogSymbol *rhs = values.data() + values.size() - len;
            // The result starts as a copy of the first right-hand symbol, which stands unless the
            // action changes it.
            if (len > 0)
                result = rhs[0];
            bool wasRecovering = errStatus != 0;
            actions.reduce(rule, result, rhs, len);
            // The error rules end the recovery at once.
            if (wasRecovering && (rule == DlgTab::statement_error_SEMI ||
                                  rule == DlgTab::statement_error_RBRACE))
                errStatus = 0;
            // With states 0 4 9 12 and a rule of length 3, state 0 is uncovered, and it selects
            // the next state together with the rule's left side.
            states.resize(states.size() - len);
            values.resize(values.size() - len);
            int lhs = DlgTab::r1[rule] - DlgTab::NTOKENS;
            int top = states.back();
            int g = DlgTab::pgoto[lhs] + top;
            int next = (g >= 0 && g <= DlgTab::LAST && DlgTab::check[g] == top)
                           ? DlgTab::table[g]
                           : DlgTab::defgoto[lhs];
            if (!push(next, std::move(result)))
            {
                actions.syntaxError(lexer.getLine());
                return 1;
            }
            continue;
        }

        // A syntax error: report it unless a recovery is under way.
        if (!errStatus)
            actions.syntaxError(lexer.getLine());
        else if (errStatus == 3)
        {
            // Just recovered and this token fails again: drop it (at the
            // end of input the parse stops).
            if (lookahead == 0)
                return 1;
            lookahead = theNoToken;
        }
        errStatus = 3;
        // Pop states until one shifts the error token.
        for (;;)
        {
            int s = states.back();
            int e = DlgTab::pact[s];
            if (e != DlgTab::PACT_NINF)
            {
                e += theErrorSymbol;
                if (e >= 0 && e <= DlgTab::LAST && DlgTab::check[e] == theErrorSymbol)
                {
                    e = DlgTab::table[e];
                    if (e > 0)
                    {
                        if (!push(e, UI_DialogSymbol()))
                        {
                            actions.syntaxError(lexer.getLine());
                            return 1;
                        }
                        break;
                    }
                }
            }
            // The bottom state is not popped, as the loops read states.back(); if it cannot take
            // the error token either, the parse ends.
            if (states.size() == 1)
                return 1;
            states.pop_back();
            values.pop_back();
        }
    }
}
