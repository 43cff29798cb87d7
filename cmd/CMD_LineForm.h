// CMD_LineForm: the split form of a line that a loop runs on every pass.
//
// Cutting a line into commands at ";" and spacing its operators depends on
// the text alone, so a loop does it once per body line. Each command (a
// piece) keeps its first word, the command that word found, and how its
// words are made:
//  - FIXED: no "$" and no back quote anywhere, so its words never change;
//    they are kept.
//  - TEMPLATE: "$name" references and back-quoted expressions outside
//    quotes, in text that has no quotes or backslashes of its own. Only
//    the references and expressions are evaluated on each pass (in the
//    order expansion evaluates them), and the words are put together from
//    the text around them; a value that would be read differently (blanks,
//    quotes or backslashes in it) sends the pass through the word
//    splitter on the same values instead.
//  - GENERAL: everything else is expanded from its text on each pass.
// Aliases, conditions and the budget are still decided on every pass.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"

struct CMD_PieceForm {
    enum Kind { FIXED, TEMPLATE, GENERAL };

    // One "$name" reference or back-quoted expression of a TEMPLATE piece:
    // where it stands in the text and the name or expression text (kept
    // with a terminating zero in the piece's names).
    struct Item {
        bool expression;
        size_t start, end;
        size_t name;
    };
    // How a TEMPLATE piece's words are put together when no value needs
    // the word splitter: text (start and length in the piece's text) and
    // values (the item's index) join the current word; END ends it.
    struct Step {
        enum Kind { TEXT, VALUE, END } kind;
        size_t at, length;
    };

    std::string text;  // the piece as the line splitter makes it
    std::string first; // its first word
    size_t firstEnd = 0;
    Kind kind = GENERAL;
    // FIXED: the words and whether expanding them reached the limit.
    std::vector<std::string> words;
    bool tooLong = false;
    // TEMPLATE: the items in order, their names and the steps of its words.
    std::vector<Item> items;
    std::string names;
    std::vector<Step> steps;
    // The command the first word found while that many commands were
    // installed (-1: not looked up yet).
    int commandIndex = -1;
    int commandCount = -1;

    // Bytes held, for the budget of kept forms.
    size_t bytes() const;
};

struct CMD_LineForm {
    std::vector<CMD_PieceForm> pieces;
    // The line's splitting reached its length limit (the warning comes
    // before the last piece runs).
    bool tooLong = false;

    size_t bytes() const;
};

// Working space of one piece expansion (one per command nesting level).
struct CMD_PieceScratch {
    std::vector<std::string> values;
    std::string text;
};

// Sets kind, words, items and names of a piece from its text.
void CMDplanPiece(CMD_PieceForm &piece);

// The words of a piece as CMDexpandWords makes them from its text (at most
// CMD_Manager::MAX_WORDS - 1); *tooLong as there.
void CMDexpandPiece(const CMD_PieceForm &piece, std::vector<std::string> &words,
                    CMD_PieceScratch &scratch, CMD_VarFn varFn,
                    CMD_ExprFn exprFn, bool *tooLong);
