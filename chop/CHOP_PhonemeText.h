// English text to phonemes: numbers, ordinals, decimal fractions and sums
// of money are spelled out, four abbreviations expanded, single letters
// and (optionally) punctuation named, and every other word translated with
// the NRL letter-to-sound rules into codes of a 42-phoneme alphabet.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// One letter-to-sound rule: left context, match, right context, phonemes.
struct CHOP_PhonemeRule {
    const char *left;
    const char *match;
    const char *right;
    const char *out;
};

// The 42 phoneme names, index 0 "sil" to 41 "wh".
constexpr int CHOP_PHONEME_COUNT = 42;
const char *CHOPphonemeName(int index);
// The index of a phoneme name (exact match), -1 when there is none.
int CHOPphonemeIndex(const std::string &name);
// Rule table 0 (punctuation) or 1 .. 26 (A .. Z), ended by an empty match.
const CHOP_PhonemeRule *CHOPphonemeRules(int table);
int CHOPphonemeRuleCount(int table);

// Phoneme strings to indices: codes back to back ("EHnIY"), a run ended by
// a space adds a silence, a string starting with a space is a silence.
// Codes that are no phoneme name become silences (reported on err).
void CHOPphonemeIndices(const std::vector<std::string> &strings, std::vector<int> &out,
                        std::ostream *err);

// The longest text a translation reads, in bytes. A file is otherwise read
// whole before translating: a device or pipe that never ends would hold the
// button press forever and a huge file would take memory no budget counts;
// a longer file is refused whole (a cut text would say other phonemes).
constexpr size_t CHOP_PHONEME_TEXT_MAX = 1 << 20;

// One translation pass over a text; its phoneme strings accumulate in the
// result list until cleared.
class CHOP_PhonemeTranslator {
public:
    enum Mode { IGNORE = 0, EXPAND = 1 };

    CHOP_PhonemeTranslator();

    // The source: bytes up to the first NUL (or the end of the length).
    void setSource(const char *text, size_t length);
    void setModes(int numbers, int money, int punctuation);
    void setOutput(int on) { myOutput = on; }
    // Where diagnostics go (null: nowhere).
    void setErrorStream(std::ostream *err) { myErr = err; }

    // Phoneme indices straight from each string as it is made, appended
    // to out in place of the result list (null: the list again), so that
    // no string is kept. At most limit indices are taken: the block of out
    // never grows past them, and the translation stops there with
    // overflowed() true.
    void setIndexSink(std::vector<int> *out, size_t limit)
    {
        mySink = out;
        mySinkLimit = limit;
        myOverflow = false;
    }
    bool overflowed() const { return myOverflow; }

    void phonTranslate();
    void phonClearResult() { myResult.clear(); }
    void phonXlateWord(const char *word);
    void phonSayCardinal(int n);
    void phonSayOrdinal(int n);
    void phonSayMoney();
    void phonSayChar(int c);
    void phonOutString(const char *s);

    const std::vector<std::string> &getResult() const { return myResult; }

private:
    int nextChar();
    int readRaw();
    // The number whose decimal digits follow (commas skipped when asked);
    // it wraps like a 32-bit signed integer.
    int readNumber(int skipCommas);
    void sayNumber(int n, int ordinal);
    void haveNumber();
    void haveLetter();

    const char *mySource = nullptr;
    size_t myLength = 0, myPos = 0;
    int myChar[4];
    int myNumbers = EXPAND, myMoney = EXPAND, myPunctuation = IGNORE;
    int myOutput = 0;
    std::ostream *myErr;
    std::vector<std::string> myResult;
    std::vector<int> *mySink = nullptr;
    size_t mySinkLimit = 0;
    bool myOverflow = false;
};
