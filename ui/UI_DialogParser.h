// The table-driven LALR(1) parser of the dialog descriptions: it pulls
// tokens from a UI_Lexer and hands every reduction, in order, to its
// actions. Syntax errors recover at statement level (";" or "}") as the
// grammar's two error rules say; the state and value stacks hold at most
// 300 entries each.
#pragma once

#include <string>

class UI_Lexer;

// The semantic value of a grammar symbol: keywords and option words carry
// their code, expressions a number, texts and names their text, value
// references a value.
struct UI_DialogSymbol
{
    int code = 0;
    float number = 0;
    std::string text;
    bool hasText = false;
    void *pointer = nullptr;
};

class UI_DialogActions
{
public:
    virtual ~UI_DialogActions() = default;
    // One reduction by a rule of UI_DialogTables::Rule: rhs[0 .. length-1]
    // are the rule's symbols, result starts as a copy of the first (empty
    // for an empty rule).
    virtual void reduce(int rule, UI_DialogSymbol &result,
                        UI_DialogSymbol *rhs, int length) = 0;
    // A syntax error (or a stack overflow) at a line.
    virtual void syntaxError(int line) = 0;
};

class UI_DialogParser
{
public:
    static const int theStackSize = 300;

    // 0 when the parse ended normally (errors that recovered included), 1
    // when it stopped: the input ended inside a recovery, or a stack
    // overflowed.
    static int parse(UI_Lexer &lexer, UI_DialogActions &actions);
};
