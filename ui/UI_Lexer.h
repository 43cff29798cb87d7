// The tokens of the dialog-description language, read from its text form
// or from the pre-tokenised binary form that starts with '~'. Dialog files
// can come from a synth: every length is bounded and a bad input ends the
// token stream with an error text instead of overrunning anything.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

// Token codes; single characters are their own codes (1..255) and keywords
// have the codes of the keyword table (261..496).
enum UI_TokenCode
{
    UI_TOKEN_END = -1,
    UI_TOKEN_ERROR = 256,
    UI_TOKEN_STRING = 257,
    UI_TOKEN_IDENT = 258,
    UI_TOKEN_NUMBER = 259,
    UI_TOKEN_CHAR = 260,
    UI_TOKEN_ASSIGN = 379,
    UI_TOKEN_FIRST_KEYWORD = 261,
    UI_TOKEN_LAST_KEYWORD = 496
};
static_assert(UI_TOKEN_STRING == 257 && UI_TOKEN_ASSIGN == 379 &&
                  UI_TOKEN_LAST_KEYWORD == 496,
              "token codes are part of the binary dialog form");

struct UI_Token
{
    int code = UI_TOKEN_END;
    std::string text; // STRING and IDENT
    float number = 0; // NUMBER
    int character = 0; // CHAR
    int line = 1;
};

class UI_Lexer
{
public:
    // The longest text or identifier of the text form.
    static const size_t theTextMax = 2047;
    static const int thePushBackMax = 32;

    // Reads from bytes that outlive the lexer; a leading '~' selects the
    // binary form.
    UI_Lexer(const char *data, size_t size);

    // The next token; UI_TOKEN_END at the end of input or after an error.
    UI_Token next();

    int isBinary() const { return myBinary; }
    int getLine() const { return myLine; }
    // Empty unless the input was malformed beyond what the grammar sees.
    const std::string &getError() const { return myError; }

    // The keyword code of a word, or 0 when it is no keyword.
    static int keywordCode(const char *word);
    // The keyword table in its search order: name i, and the count.
    static const char *keywordName(int i);
    static int keywordCodeAt(int i);
    static int keywordCount();

private:
    int getc();
    void ungetc(int c);
    UI_Token textToken();
    UI_Token binaryToken();
    UI_Token fail(const char *what);

    const unsigned char *myData;
    size_t mySize;
    size_t myPos;
    int myPushBack[thePushBackMax];
    int myPushed;
    int myLine;
    bool myBinary;
    bool myFailed;
    std::string myError;
};
