// UT_String: a thin text holder with an explicit ownership flag.
//
// A string either owns a heap copy of its text (malloc/realloc, freed by the
// string) or merely refers to text that somebody else keeps alive (a literal,
// a member of another object, an environment value). Copying happens only
// where an operation says so: the copy constructor and the referring
// assignment never copy; assign(), makeOwned() and += do.
//
// Having no text (a null pointer) and having an empty text are different
// states. Operations that need a text and find none treat it as empty unless
// said otherwise. No length is cached: every length is a scan to the NUL.
#pragma once

#include <iosfwd>
#include <string>

#include "util/UT_Env.h"

class UT_String;

// Callbacks of UT_String::parse: the variable lookup (name to value) and the
// command runner (command to its output). Before each call the value is set
// to refer to an empty text; the callback sets it by reference or by copy.
typedef void (*UT_StringVarFunc)(const char *name, UT_String &value);
typedef int (*UT_StringCmdFunc)(const char *command, UT_String &output);

class UT_String {
public:
    // len >= 0: owns a new buffer holding the first len characters of s
    //           (stopping early at a NUL of s); empty, never null, when s is
    //           null or len is 0.
    // len < 0, deepCopy 0: refers to s (also when s is null).
    // len < 0, deepCopy != 0: owns a copy of s; no text when s is null.
    UT_String(const char *s = 0, int deepCopy = 0, int len = -1);

    // Refers to the source's text; nothing is copied. A source without text
    // gives a string without text that owns nothing.
    UT_String(const UT_String &src);

    // Refers to the source's text, as the referring assignment of a pointer.
    UT_String &operator=(const UT_String &src);

    ~UT_String();

    // The text pointer (may be null).
    const char *buffer() const { return text; }

    // Frees an owned text and sets the text to null; the ownership flag is
    // left as it was.
    void clear();

    // Replaces a referred text by an owned copy (a null text becomes an
    // owned empty text). An owning string is left alone, also without text.
    void makeOwned();

    // Copying assignment of s (len < 0) or of its first len characters. A
    // null s counts as empty. Nothing happens when s is the very pointer held
    // (len < 0) or when the owned text already equals the new text.
    void assign(const char *s, int len = -1);

    // Referring assignment: clears the string and refers to s, unless s is
    // already the pointer held. The text is not copied.
    UT_String &operator=(const char *s);

    // Makes the text owned, then appends s (nothing more for a null s).
    UT_String &operator+=(const char *s);

    // Two null texts are equal; null and non-null are not; otherwise a byte
    // comparison.
    int operator==(const char *s) const;

    // Conversions and tests. Each returns 0 (or null) for a string without
    // text unless said otherwise.
    int toInt() const;
    double toFloat() const;
    // Leading '+'/'-' skipped; the rest empty or digits only. The empty text
    // counts as an integer, a string without text does not.
    int isInteger() const;
    // Leading '+'/'-' skipped; digits, one '.', one exponent letter and a
    // sign run right after the exponent letter. 0 for the empty text.
    int isFloat() const;
    // The first character of the text that occurs in set, or null.
    const char *findChar(const char *set) const;
    // The first non-whitespace character, or null when there is none.
    const char *firstNonSpace() const;
    // Sum of the characters taken as signed values.
    unsigned hash() const;
    // Sum of each character (signed) times its 1-based position.
    unsigned hashWeighted() const;
    // Deletes every whitespace character (making the text owned first when
    // there is any); returns 1 when there was whitespace.
    int removeWhitespace();
    // When the text ends with oldSuffix it is replaced by newSuffix (the
    // result holds at most 8191 characters) and 1 is returned; otherwise 0.
    // A suffix string without text counts as empty.
    int replaceSuffix(const UT_String &oldSuffix, const UT_String &newSuffix);

    // Numbered names.
    // The start of the digit run that ends the text, or the terminating NUL
    // when the text does not end in a digit; null for no text or empty text.
    const char *trailingDigits() const;
    // A new heap string owning a copy of the text without its final digit
    // run. The caller deletes it.
    UT_String *withoutTrailingDigits() const;
    // Splits "dir/name.0012.ext" at the last digit run after the last '/'
    // into prefix "dir/name", number "0012" and suffix ".ext". Returns 0
    // (outputs untouched) when there is no such digit.
    int splitNumberedName(UT_String &prefix, UT_String &number,
                          UT_String &suffix) const;

    // Stored forms. save() returns the error manager's severity (3 or more)
    // without writing when it already holds an error; otherwise 1 when the
    // stream is good afterwards, else 0. load() returns 1 on success, 0 on
    // failure (the failure is recorded with the error manager).
    int save(std::ostream &os, int binary) const;
    int load(std::istream &is, int binary, int eofIsOk);
    // The text form's read of load() into a caller's string, without a heap
    // copy of its own: out holds the text load() would hold (empty when
    // load() would hold none), with the same stream state, errors and result.
    static int loadText(std::istream &is, std::string &out, int eofIsOk);

    // Applies the text, read as one printf conversion specification, to the
    // stream's formatting state.
    std::ostream &setStreamFormat(std::ostream &os) const;

    // ------------------------------------------------------------------
    // Word splitting, quoting and substitution. The word tables point into
    // the string's own text (splitting writes NULs into it).
    int parseArgs(char **argv, int max);
    int split(char **argv, int max, char sep);
    int tokenize(char **argv, int max, const char *delimiters);
    int splitCommandLine(char **argv, int max);
    int parse(char **argv, int max, UT_StringVarFunc varFn,
              UT_StringCmdFunc cmdFn, int *overflow);
    // lookup null: the environment (UTgetEnv); synth content passes
    // UTlookupNothing.
    void expandVariables(UT_EnvLookup lookup = nullptr);
    int substitute(const char *find, const char *replace);
    const char *findWord(const char *word) const;
    int changeWord(const char *find, const char *replace, int all);
    int changeWordInSections(const char *find, const char *replace,
                             char quote, int all);

    // Patterns and expansion.
    int match(const char *pattern, int caseSensitive) const;
    int contains(const char *pattern, int caseSensitive) const;
    int multiMatch(const char *patterns, int caseSensitive,
                   const char *separators) const;
    int multiMatch(const char *patterns, int caseSensitive,
                   char separator) const;
    int multiMatchCapture(const char *patterns, int capacity, char *chars,
                          int *charCount, char **words, int *wordCount,
                          int caseSensitive, const char *separators) const;
    int traversePattern(int count, void *data,
                        int (*visit)(int primary, int secondary, void *data),
                        int (*secondaries)(int primary, void *data)) const;
    // As traversePattern for one-level patterns, except that a number past
    // count - 1 names nothing: the pattern's numbers are walked as if there
    // were no last number (steps count from the range's own first number)
    // and only those below count are visited, where traversePattern brings
    // them back to count - 1.
    int traversePatternBelow(int count, void *data,
                             int (*visit)(int primary, int secondary,
                                          void *data)) const;
    int expandArrays(char **out, int max);

private:
    // 1: the string only refers to its text and never frees it;
    // 0: the text was allocated by the string and is freed by it.
    int notOwned;
    char *text;
};

// Writes the decimal form of value into buf (room for 12 bytes is enough)
// and returns its length.
// 1 when both are not null and equal, else 0.
int UTsameString(const char *a, const char *b);

// The order of folder and file names, as strcmp answers it (below 0, 0,
// above 0): the first characters compare as characters; after them, where
// both texts have a digit at the same place, the two digit runs compare by
// their values and are passed over when equal ("img9" before "img10",
// "img010" the same as "img10"); at the first difference a text whose
// differing character is "." comes first ("img.tif" before "img1.tif",
// ".." before ".config"). Null counts as the empty text.
int UTcompareNatural(const char *a, const char *b);

int UTintToString(char *buf, int value);
int UTuintToString(char *buf, unsigned value);

// Applies one printf conversion specification (%8.3f, %-5d, %#x) to the
// stream's flags, width, precision and fill. Extra text before or after the
// specification is reported on standard error and ignored; an unknown
// conversion leaves the stream unchanged.
std::ostream &UTsetStreamFormat(std::ostream &os, const char *format);

// Appends the ASCII stored form of text (what UT_String::save writes in
// text, whatever errors are pending) to out.
void UTappendAsciiForm(std::string &out, const char *text);

// The ASCII stored form.
std::ostream &operator<<(std::ostream &os, const UT_String &s);
// The ASCII load with eofIsOk 0.
std::istream &operator>>(std::istream &is, UT_String &s);

// The standard callbacks of UT_String::parse: the environment lookup and the
// output of a command.
void UTgetEnvValue(const char *name, UT_String &value);
int UTcommandOutput(const char *command, UT_String &output);
