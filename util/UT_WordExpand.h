// Expansion and word splitting of command texts: the engine behind the
// command language's lines and UT_String::parse.
//
// Pass one substitutes $NAME, ${...} (nested references and back-quoted
// commands inside the braces are expanded first) and back-quoted commands
// into a text of fewer than 8191 characters; a result that reaches 8191 is
// dropped whole.
// Values are escaped so that their quotes and backslashes stay literal.
// Pass two cuts that text into words at white space outside quotes,
// removes the quotes, applies the backslash escapes and expands $NAME
// inside double quotes once more.
//
// The two users differ in details that saved scripts rely on; a style names
// each difference.
#pragma once

#include <string>
#include <vector>

struct UT_WordExpandStyle {
    // Inside ${...} a backslash stays before the character it escapes
    // (else only the character stays).
    bool braceKeepsBackslash;
    // A back quote with no closing one runs the rest of the text as a
    // command (else it is an ordinary character).
    bool runUnclosedBackquote;
    // Back-quoted text that is not run (no command callback) is copied
    // whole by pass one, and pass two keeps back-quoted text as it is, in
    // one word (else a back quote is an ordinary character there; outside
    // quotes it is one also when there is a command callback). The back
    // quotes of a value are escaped then, so that they stay literal.
    bool keepBackquotedText;
    // The blanks of a value are escaped too, so that a value stays one
    // word (else they split words).
    bool valueStaysOneWord;
    // In single quotes a backslash pairs with any character (else only
    // with a single quote).
    bool pairEscapesInSingleQuotes;
    // A backslash that ends the text stays (else it is dropped).
    bool keepTrailingBackslash;
    // Deepest nesting of ${...} that is expanded; deeper ones stay text.
    int maxNameDepth;
};

// The style of command lines and the style of UT_String::parse.
extern const UT_WordExpandStyle UT_COMMAND_WORDS;
extern const UT_WordExpandStyle UT_STRING_WORDS;

// The blanks that end words, and the characters of a $name.
inline bool
UTisWordBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

inline bool
UTisWordNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
}

// Where the engine looks up variables and runs back-quoted commands.
class UT_WordLookup {
public:
    virtual ~UT_WordLookup() = default;
    // Without variables "$" is an ordinary character; without commands
    // back quotes are not run.
    virtual bool hasVariables() const = 0;
    virtual bool hasCommands() const = 0;
    virtual void variable(const char *name, std::string &value) = 0;
    virtual void command(const char *text, std::string &value) = 0;
};

// Longest text of either pass.
enum { UT_WORD_EXPAND_LIMIT = 8191 };

// The words of text (at most maxWords - 1). A word's end takes a place of
// the limit when a blank follows it; *tooLong is set when either pass
// reached the limit (pass one's result is then dropped: no words).
void UTexpandWords(const char *text, const UT_WordExpandStyle &style,
                   UT_WordLookup &lookup, int maxWords,
                   std::vector<std::string> &words, bool *tooLong);

// Pass two alone: the words of a text that pass one has already expanded
// (at most maxWords - 1), as UTexpandWords cuts them.
void UTsplitExpandedWords(const char *expanded,
                          const UT_WordExpandStyle &style,
                          UT_WordLookup &lookup, int maxWords,
                          std::vector<std::string> &words, bool *tooLong);

// The words of text, each followed by the byte wordEnd, in one text of at
// most the limit (the last word's end may go past it). *overflow is set
// when either pass reached the limit.
std::string UTexpandWordText(const char *text, const UT_WordExpandStyle &style,
                             UT_WordLookup &lookup, char wordEnd,
                             bool *overflow);
