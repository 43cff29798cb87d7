/*
 * Turns English text into phonemes by letter-to-sound rules, as phoneme strings or as indices into
 * the name table. phonTranslate walks the text through a four-character look-ahead and hands
 * numbers, words, money and single characters to their own readers. Those readers spell characters
 * from a table or pass space-padded capital words to phonXlateWord, including the words made for
 * numbers, so spoken numbers follow the same rules as written text. All speech ends in
 * phonOutString, which writes nothing while myOutput is zero. The source has to be set before
 * translating, because translation reads on from the current position.
 */
#include "chop/CHOP_PhonemeText.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <ostream>

namespace {

#include "chop/CHOP_PhonemeRules.inc"

// The position in this list is the phoneme's index. Index 0, sil, is also what indicesOf gives for
// a space and for a code it can't find, so it has to stay first.
const char *const thePhonemeNames[CHOP_PHONEME_COUNT] = {
    "sil", "iy", "ih", "ey", "eh", "ae", "aa", "ao", "ow", "uh", "uw", "er", "ax", "ah",
    "ay",  "aw", "oy", "p",  "b",  "t",  "d",  "k",  "g",  "f",  "v",  "th", "dh", "s",
    "z",   "sh", "zh", "h",  "m",  "n",  "ng", "l",  "w",  "y",  "r",  "ch", "j",  "wh"};

// How each 7-bit character is spelled.
const char *const theCharNames[128] = {
    "nUWl ", "stAArt AXv hEHdER ", "stAArt AXv tEHkst ", "EHnd AXv tEHkst ",
    "EHnd AXv trAEnsmIHSHAXn ", "EHnkwAYr ", "AEk ", "bEHl ", "bAEkspEYs ", "tAEb ",
    "lIHnIYfIYd ", "vERtIHkAXl tAEb ", "fAOrmfIYd ", "kAErAYj rIYtERn ", "SHIHft AWt ",
    "SHIHft IHn ", "dAEtAX lIHNGk EHskEYp ", "dIHvAYs kAAntrOWl wAHn ",
    "dIHvAYs kAAntrOWl tUW ", "dIHvAYs kAAntrOWl THrIY ", "dIHvAYs kAAntrOWl fOWr ",
    "nEHgAXtIHv AEk ", "sIHNGkrAXnASIY ", "EHnd AXv trAEnsmIHSHAXn blAAk ", "kAEnsEHl ",
    "EHnd AXv mEHsIHj ", "sAHbstIHtUWt ", "EHskEYp ", "fAYl sEHpERAEtER ",
    "grUWp sEHpERAEtER ", "rEHkERd sEHpERAEtER ", "yUWnIHt sIYpERAEtER ",
    "spEYs ", "EHksklAEmEYSHAXn mAArk ", "dAHbl kwOWt ", "nUWmbER sAYn ", "dAAlER sAYn ",
    "pERsEHnt ", "AEmpERsAEnd ", "kwOWt ", "OWpEHn pEHrEHn ", "klOWz pEHrEHn ",
    "AEstEHrIHsk ", "plAHs ", "kAAmmAX ", "mIHnAHs ", "pIYrIYAAd ", "slAESH ",
    "zIHrOW ", "wAHn ", "tUW ", "THrIY ", "fOWr ", "fAYv ", "sIHks ", "sEHvAXn ", "EYt ",
    "nAYn ", "kAAlAXn ", "sEHmIHkAAlAXn ", "lEHs DHAEn ", "EHkwAXl sAYn ",
    "grEYtER DHAEn ", "kwEHsCHAXn mAArk ", "AEt sAYn ",
    "EY ", "bIY ", "sIY ", "dIY ", "IY ", "EHf ", "jIY  ", "EYtCH ", "AY ", "jEY ", "kEY ",
    "EHl ", "EHm ", "EHn ", "AA ", "pIY ", "kw ", "AAr ", "EHz ", "tIY ", "AHw ", "vIY ",
    "dAHblyUWw ", "EHks ", "wAYIY ", "zIY ",
    "lEHft brAEkEHt ", "bAEkslAESH ", "rAYt brAEkEHt ", "kAErEHt ", "AHndERskAOr ",
    "AEpAAstrAAfIH ",
    "EY ", "bIY ", "sIY ", "dIY ", "IY ", "EHf ", "jIY  ", "EYtCH ", "AY ", "jEY ", "kEY ",
    "EHl ", "EHm ", "EHn ", "AA ", "pIY ", "kw ", "AAr ", "EHz ", "tIY ", "AHw ", "vIY ",
    "dAHblyUWw ", "EHks ", "wAYIY ", "zIY ",
    "lEHft brEYs ", "vERtIHkAXl bAAr ", "rAYt brEYs ", "tAYld ", "dEHl "};

// The words carry a space on both sides because phonXlateWord starts at the second character, and
// a rule may use a space in its context to test for the edge of a word.
const char *const theCardinals[20] = {
    " ZERO ", " ONE ", " TWO ", " THREE ", " FOUR ", " FIVE ", " SIX ", " SEVEN ", " EIGHT ",
    " NINE ", " TEN ", " ELEVEN ", " TWELVE ", " THIRTEEN ", " FOURTEEN ", " FIFTEEN ",
    " SIXTEEN ", " SEVENTEEN ", " EIGHTEEN ", " NINETEEN "};
// Indexed by (n - 20) / 10, so 20 to 29 take entry 0 and 90 to 99 take entry 7.
const char *const theTens[8] = {" TWENTY ", " THIRTY ", " FORTY ", " FIFTY ",
                                 " SIXTY ", " SEVENTY ", " EIGHTY ", " NINETY "};
// Entry 13 is the cardinal word: 13th is said thirteen.
const char *const theOrdinals[20] = {
    " ZEROETH ", " FIRST ", " SECOND ", " THIRD ", " FOURTH ", " FIFTH ", " SIXTH ",
    " SEVENTH ", " EIGHTH ", " NINTH ", " TENTH ", " ELEVENTH ", " TWELFTH ", " THIRTEEN ",
    " FOURTEENTH ", " FIFTEENTH ", " SIXTEENTH ", " SEVENTEENTH ", " EIGHTEENTH ",
    " NINETEENTH "};
// Used just for exact multiples of ten. 20th takes TWENTIETH from here, but 21st is TWENTY from
// theTens and then FIRST from theOrdinals.
const char *const theOrdinalTens[8] = {" TWENTIETH ", " THIRTIETH ", " FOURTIETH ",
                                       " FIFTIETH ", " SIXTIETH ", " SEVENTIETH ",
                                       " EIGHTIETH ", " NINETIETH "};

// Source bytes are read as 0 to 255, so -1 can't be mistaken for a character.
constexpr int theEnd = -1;

// These tests compare plain ASCII ranges, so they don't depend on the locale and accept any int,
// theEnd included, which the ctype functions wouldn't all do.
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isLetter(int c) { return isUpper(c) || isLower(c); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int toUpper(int c) { return isLower(c) ? c - 'a' + 'A' : c; }
bool isVowel(int c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
// Every capital that isn't A, E, I, O or U counts, so Y is a consonant here and also a front
// letter in isFront.
bool isConsonant(int c) { return isUpper(c) && !isVowel(c); }
// The test for zero is needed because strchr finds the terminator when asked for 0, and at()
// returns 0 outside the word.
bool isVoiced(int c) { return c && std::strchr("BDVGJLMNRWZ", c) != nullptr; }
bool isFront(int c) { return c == 'E' || c == 'I' || c == 'Y'; }

// The word's character at i; 0 outside it.
int at(const char *word, int len, int i) { return i >= 0 && i < len ? (unsigned char)word[i] : 0; }

// Tests the context before a match, reading both pattern and word from right to left, with pos at
// the character just before the match. Letters, apostrophes and spaces stand for themselves; an
// empty pattern fits anywhere. For the E of " TABLE " the pattern "#:" fits: the colon passes over
// L and B, then # takes the A.
bool leftMatch(const char *pattern, const char *word, int len, int pos, std::ostream *err)
{
    int text = pos;
    for (int k = (int)std::strlen(pattern) - 1; k >= 0; k--) {
        const int p = (unsigned char)pattern[k];
        if (isLetter(p) || p == '\'' || p == ' ') {
            if (p != at(word, len, text))
                return false;
            text--;
            continue;
        }
        switch (p) {
        case '#':
            if (!isVowel(at(word, len, text)))
                return false;
            // One vowel is required and the whole run is taken. Runs are never given back, so a
            // pattern that asks for another vowel straight after # can't match.
            text--;
            while (isVowel(at(word, len, text)))
                text--;
            break;
        case ':':
            // Takes zero or more consonants, so this symbol can't fail by itself. It ends at the
            // word's edge because at() gives 0 there.
            while (isConsonant(at(word, len, text)))
                text--;
            break;
        case '^':
            if (!isConsonant(at(word, len, text)))
                return false;
            text--;
            break;
        case '.':
            if (!isVoiced(at(word, len, text)))
                return false;
            text--;
            break;
        case '+':
            if (!isFront(at(word, len, text)))
                return false;
            text--;
            break;
        default:
            // A symbol outside the pattern alphabet is reported and the rule counts as not
            // matching, so translation goes on with the next rule.
            if (err)
                *err << "Bad char in left rule: '" << (char)p << "'\n";
            return false;
        }
    }
    return true;
}

// The mirror of leftMatch: pattern and word are read left to right from pos, the first character
// after the match. It knows one symbol more, the percent sign for common endings.
bool rightMatch(const char *pattern, const char *word, int len, int pos, std::ostream *err)
{
    int text = pos;
    for (const char *q = pattern; *q; q++) {
        const int p = (unsigned char)*q;
        if (isLetter(p) || p == '\'' || p == ' ') {
            if (p != at(word, len, text))
                return false;
            text++;
            continue;
        }
        switch (p) {
        case '#':
            if (!isVowel(at(word, len, text)))
                return false;
            text++;
            while (isVowel(at(word, len, text)))
                text++;
            break;
        case ':':
            while (isConsonant(at(word, len, text)))
                text++;
            break;
        case '^':
            if (!isConsonant(at(word, len, text)))
                return false;
            text++;
            break;
        case '.':
            if (!isVoiced(at(word, len, text)))
                return false;
            text++;
            break;
        case '+':
            if (!isFront(at(word, len, text)))
                return false;
            text++;
            break;
        case '%': {
            const int c = at(word, len, text);
            // The endings accepted are E, ER, ES, ED, ELY and ING. A bare E is enough, whatever
            // follows it; the longer forms only move text further, which matters when the pattern
            // has more symbols after the percent sign.
            if (c == 'E') {
                text++;
                const int c1 = at(word, len, text);
                if (c1 == 'D' || c1 == 'R' || c1 == 'S')
                    text++;
                else if (c1 == 'L' && at(word, len, text + 1) == 'Y')
                    text += 2;
            } else if (c == 'I' && at(word, len, text + 1) == 'N' &&
                       at(word, len, text + 2) == 'G') {
                text += 3;
            } else {
                return false;
            }
            break;
        }
        default:
            if (err)
                *err << "Bad char in right rule:'" << (char)p << "'\n";
            return false;
        }
    }
    return true;
}

} // namespace

const char *CHOPphonemeName(int index)
{
    return index >= 0 && index < CHOP_PHONEME_COUNT ? thePhonemeNames[index] : nullptr;
}

int CHOPphonemeIndex(const std::string &name)
{
    // The comparison is exact, so the name has to be in lower case as in the table; indicesOf
    // lowers its codes before asking.
    for (int i = 0; i < CHOP_PHONEME_COUNT; i++)
        if (name == thePhonemeNames[i])
            return i;
    return -1;
}

const CHOP_PhonemeRule *CHOPphonemeRules(int table)
{
    // Table 0 serves characters that aren't capitals, and tables 1 to 26 serve A to Z.
    return table >= 0 && table < 27 ? theRuleTables[table] : nullptr;
}

int CHOPphonemeRuleCount(int table)
{
    const CHOP_PhonemeRule *r = CHOPphonemeRules(table);
    int n = 0;
    // A rule list ends at the entry whose match is null. A table number out of range gives a null
    // list and so a count of 0.
    while (r && r[n].match)
        n++;
    return n;
}

namespace {

// The indices of one phoneme string, handed to add one by one; add answers
// false to stop.
template <typename Add>
void indicesOf(const std::string &s, std::ostream *err, Add add)
{
    if (s.empty())
        return;
    const int c0 = (unsigned char)s[0];
    if (!isLetter(c0)) {
        // A string that starts with a space gives one silence and the rest of it is ignored; any
        // other non-letter at the start gives nothing.
        if (c0 == ' ')
            add(0);
        return;
    }
    size_t i = 0;
    while (i < s.size() && isLetter((unsigned char)s[i])) {
        std::string code;
        // A capital followed by a letter opens a two-letter code, and anything else is a code of
        // one letter. "AEk " therefore splits into ae, k and the closing space, which gives the
        // indices 5, 21 and 0.
        if (!isLower((unsigned char)s[i]) && i + 1 < s.size() &&
            isLetter((unsigned char)s[i + 1])) {
            code += (char)(s[i] - 'A' + 'a');
            code += (char)(isUpper((unsigned char)s[i + 1]) ? s[i + 1] - 'A' + 'a' : s[i + 1]);
            i += 2;
        } else {
            code += (char)(isUpper((unsigned char)s[i]) ? s[i] - 'A' + 'a' : s[i]);
            i++;
        }
        const int index = CHOPphonemeIndex(code);
        if (index < 0 && err)
            *err << "Could not find phonemes (" << code << ")\n\r";
        // An unknown code still adds an index, silence, so the sound keeps a place in the
        // sequence.
        if (!add(index < 0 ? 0 : index))
            return;
    }
    // Only the character that ended the letters is looked at, so two closing spaces still add a
    // single silence.
    if (i < s.size() && s[i] == ' ')
        add(0);
}

} // namespace

void CHOPphonemeIndices(const std::vector<std::string> &strings, std::vector<int> &out,
                        std::ostream *err)
{
    // Indices are appended; what out already holds is kept.
    for (const std::string &s : strings)
        indicesOf(s, err, [&](int index) {
            out.push_back(index);
            return true;
        });
}

CHOP_PhonemeTranslator::CHOP_PhonemeTranslator() : myErr(&std::cerr)
{
    // Four newlines mean that the look-ahead is empty, and make the next nextChar read afresh from
    // the source.
    for (int &c : myChar)
        c = '\n';
}

void CHOP_PhonemeTranslator::setSource(const char *text, size_t length)
{
    mySource = text;
    // A null text counts as empty whatever length is given, so readRaw never touches the pointer.
    myLength = text ? length : 0;
    myPos = 0;
    for (int &c : myChar)
        c = '\n';
}

void CHOP_PhonemeTranslator::setModes(int numbers, int money, int punctuation)
{
    myNumbers = numbers ? EXPAND : IGNORE;
    myMoney = money ? EXPAND : IGNORE;
    myPunctuation = punctuation ? EXPAND : IGNORE;
}

int CHOP_PhonemeTranslator::readRaw()
{
    if (myPos >= myLength)
        return theEnd;
    const int c = (unsigned char)mySource[myPos];
    if (c == 0) {
        // A zero byte ends the text early. Moving to the full length makes the end permanent:
        // later reads return theEnd too.
        myPos = myLength;
        return theEnd;
    }
    myPos++;
    return c;
}

// Advances the look-ahead by one and returns the new current character. Reading stops at a
// newline, which is then copied down from the last place until all four hold it; only then is the
// next line read. A number or word therefore never looks across a line end. For "AB" and a newline
// the window is A, B, newline, newline, and two more calls bring the newline to the front once.
int CHOP_PhonemeTranslator::nextChar()
{
    int *c = myChar;
    if (c[0] == '\n' && c[1] == '\n' && c[2] == '\n' && c[3] == '\n') {
        // Prime the look-ahead again, up to the end of the line.
        c[0] = readRaw();
        if (c[0] == theEnd) {
            c[1] = c[2] = c[3] = theEnd;
            return c[0];
        }
        // The other three places still hold newlines here, so an empty line is returned as one
        // newline and the next call primes again.
        if (c[0] == '\n')
            return c[0];
        c[1] = readRaw();
        if (c[1] == theEnd) {
            c[2] = c[3] = theEnd;
            return c[0];
        }
        if (c[1] == '\n')
            return c[0];
        c[2] = readRaw();
        if (c[2] == theEnd) {
            c[3] = theEnd;
            return c[0];
        }
        if (c[2] == '\n')
            return c[0];
        c[3] = readRaw();
    } else {
        c[0] = c[1];
        c[1] = c[2];
        c[2] = c[3];
        // Once the last place holds a newline or the end, nothing more is read and that value is
        // repeated as the window shifts.
        if (c[3] != '\n' && c[3] != theEnd)
            c[3] = readRaw();
    }
    return c[0];
}

void CHOP_PhonemeTranslator::phonOutString(const char *s)
{
    if (!s || !myOutput)
        return;
    // Without a sink the phoneme strings themselves are collected; with one, each string is turned
    // into indices at once.
    if (!mySink) {
        myResult.emplace_back(s);
        return;
    }
    indicesOf(s, myErr, [&](int index) {
        std::vector<int> &out = *mySink;
        // The limit may fall inside a string: the indices that fit are kept and the rest dropped.
        // The flag then refuses further indices and ends the loop in phonTranslate.
        if (myOverflow || out.size() >= mySinkLimit) {
            myOverflow = true;
            return false;
        }
        // The block doubles, but never past the limit.
        if (out.size() == out.capacity())
            out.reserve(std::min(mySinkLimit, std::max<size_t>(256, 2 * out.capacity())));
        out.push_back(index);
        return true;
    });
}

void CHOP_PhonemeTranslator::phonSayChar(int c)
{
    // Keeps the index within the 128 entries of theCharNames.
    c &= 127;
    if (isLetter(c) || (isDigit(c) && myNumbers == EXPAND) ||
        (!isLetter(c) && !isDigit(c) && myPunctuation == EXPAND))
        phonOutString(theCharNames[c]);
}

// Translates one word by rules. The word has to begin with a space, since the scan starts at 1 and
// the first character serves only as left context. The closing space is looked up too, in table 0.
void CHOP_PhonemeTranslator::phonXlateWord(const char *word)
{
    if (!word)
        return;
    const int len = (int)std::strlen(word);
    int p = 1;
    while (p < len) {
        const int c = (unsigned char)word[p];
        const CHOP_PhonemeRule *rule = theRuleTables[isUpper(c) ? c - '@' : 0];
        bool found = false;
        // The first rule that fits wins, so the order within a table decides between a special
        // spelling and a general one.
        for (; rule->match; rule++) {
            const int m = (int)std::strlen(rule->match);
            if (p + m > len || std::strncmp(rule->match, word + p, (size_t)m) != 0)
                continue;
            // The contexts are only looked at, not consumed: the left one ends at p - 1, the right
            // one starts at p + m, and both may cover letters that other rules translate.
            if (!leftMatch(rule->left, word, len, p - 1, myErr) ||
                !rightMatch(rule->right, word, len, p + m, myErr))
                continue;
            phonOutString(rule->out);
            // The scan moves by the length of the match, so a rule's match text must not be empty
            // or this loop would never end.
            p += m;
            found = true;
            break;
        }
        if (!found) {
            if (myErr)
                *myErr << "Error: Can't find rule for: '" << (char)c << "' in \"" << word
                       << "\"\n";
            // A character that no rule fits is skipped without a sound, so the rest of the word is
            // still spoken.
            p++;
        }
    }
}

// Says a number by splitting off billions, millions, thousands and hundreds, calling itself for
// the larger counts. Only the last word spoken takes the ordinal form, so the inner calls pass 0.
// Zero falls through to the last line and is said as ZERO.
void CHOP_PhonemeTranslator::sayNumber(int value, int ordinal)
{
    // Unsigned arithmetic: the most negative number stays itself when
    // negated, with defined behaviour.
    unsigned n = (unsigned)value;
    if (value < 0) {
        phonXlateWord(" MINUS ");
        n = 0u - n;
        // Only the most negative int is still negative after the negation; it has no positive
        // counterpart and is said as MINUS INFINITY.
        if ((int)n < 0) {
            phonXlateWord(" INFINITY ");
            return;
        }
    }
    const struct {
        unsigned scale;
        const char *word, *ordinalWord;
    } big[] = {{1000000000u, " BILLION ", " BILLIONTH "}, {1000000u, " MILLION ", " MILLIONTH "}};
    for (const auto &b : big) {
        if (n < b.scale)
            continue;
        sayNumber((int)(n / b.scale), 0);
        n %= b.scale;
        // Nothing follows the scale word, so it is the last one and carries the ordinal: 1000000
        // becomes ONE MILLIONTH.
        if (n == 0) {
            phonXlateWord(ordinal ? b.ordinalWord : b.word);
            return;
        }
        phonXlateWord(b.word);
        // A small remainder is joined with AND: 1000005 is ONE MILLION AND FIVE.
        if (n < 100)
            phonXlateWord(" AND ");
    }
    bool tensOnly = false;
    // 1100 to 1999 are left out and said in hundreds: 1984 is NINETEEN HUNDRED EIGHTY FOUR, while
    // 1050 is ONE THOUSAND AND FIFTY and 2300 is TWO THOUSAND THREE HUNDRED.
    if ((n >= 1000 && n <= 1099) || n >= 2000) {
        sayNumber((int)(n / 1000), 0);
        n %= 1000;
        if (n == 0) {
            phonXlateWord(ordinal ? " THOUSANDTH " : " THOUSAND ");
            return;
        }
        phonXlateWord(" THOUSAND ");
        if (n < 100) {
            phonXlateWord(" AND ");
            tensOnly = true;
        }
    }
    if (!tensOnly && n >= 100) {
        // At most 1999 gets this far, so the quotient reaches 19, the last entry of theCardinals.
        phonXlateWord(theCardinals[n / 100 < 20 ? n / 100 : 0]);
        n %= 100;
        if (n == 0) {
            phonXlateWord(ordinal ? " HUNDREDTH " : " HUNDRED ");
            return;
        }
        phonXlateWord(" HUNDRED ");
    }
    // Below 20 each number has a word of its own. From 20 up the tens come first, and a remaining
    // 1 to 9 is said by the last line.
    if (n >= 20) {
        if (n % 10 == 0) {
            phonXlateWord((ordinal ? theOrdinalTens : theTens)[(n - 20) / 10]);
            return;
        }
        phonXlateWord(theTens[(n - 20) / 10]);
        n %= 10;
    }
    phonXlateWord((ordinal ? theOrdinals : theCardinals)[n]);
}

void CHOP_PhonemeTranslator::phonSayCardinal(int n) { sayNumber(n, 0); }
void CHOP_PhonemeTranslator::phonSayOrdinal(int n) { sayNumber(n, 1); }

int CHOP_PhonemeTranslator::readNumber(int skipCommas)
{
    // The sum is unsigned so that a long run of digits wraps round with defined behaviour, where a
    // signed overflow would have none.
    unsigned value = 0;
    while (isDigit(myChar[0]) || (skipCommas && myChar[0] == ',')) {
        if (myChar[0] != ',')
            value = value * 10u + (unsigned)(myChar[0] - '0');
        nextChar();
    }
    return (int)value;
}

// Expects the dollar sign as the current character with a digit behind it, which phonTranslate
// checks. "$5.25" becomes FIVE DOLLARS AND TWENTY FIVE CENTS, and "$1,000" is read as 1000.
void CHOP_PhonemeTranslator::phonSayMoney()
{
    nextChar(); // the "$"
    const int d = readNumber(1);
    phonSayCardinal(d);
    // A point without a digit behind it isn't part of the amount; it stays current for the main
    // loop.
    if (myChar[0] == '.' && isDigit(myChar[1])) {
        nextChar();
        // Exactly two digits are cents. Any other count is a decimal fraction, so "$5.125" is FIVE
        // POINT, the digits one by one, then DOLLARS.
        if (isDigit(myChar[0]) && isDigit(myChar[1]) && !isDigit(myChar[2])) {
            phonXlateWord(d == 1 ? " DOLLAR " : " DOLLARS ");
            const int c = (myChar[0] - '0') * 10 + (myChar[1] - '0');
            nextChar();
            nextChar();
            // "$3.00" ends after DOLLARS, with the zeros already consumed.
            if (c == 0)
                return;
            phonXlateWord(" AND ");
            phonSayCardinal(c);
            phonXlateWord(c == 1 ? " CENT " : " CENTS ");
            return;
        }
        phonXlateWord(" POINT ");
        while (isDigit(myChar[0])) {
            phonSayChar(myChar[0]);
            nextChar();
        }
        phonXlateWord(" DOLLARS ");
        return;
    }
    phonXlateWord(d == 1 ? " DOLLAR " : " DOLLARS ");
}

// Reads a run of digits and says it as an ordinal, a cardinal or a decimal. myOutput takes the
// number mode for the whole of it, so the characters are consumed even when nothing is to be
// spoken, and each way out sets it back to 1.
void CHOP_PhonemeTranslator::haveNumber()
{
    myOutput = myNumbers;
    int last = myChar[0];
    unsigned value = 0;
    while (isDigit(myChar[0])) {
        last = myChar[0];
        value = value * 10u + (unsigned)(myChar[0] - '0');
        nextChar();
    }
    const int n = (int)value;
    const int s0 = toUpper(myChar[0]), s1 = toUpper(myChar[1]), after = myChar[2];
    // The last digit picks the suffix to look for, in either case. "21st" ends in 1, finds ST and
    // is said as TWENTY FIRST. The character after the suffix must not be a letter or digit, so
    // "1stop" isn't taken for an ordinal.
    const char *suffix = last == '1' ? "ST" : last == '2' ? "ND" : last == '3' ? "RD" : "TH";
    if (s0 == suffix[0] && s1 == suffix[1] && !isLetter(after) && !isDigit(after)) {
        phonSayOrdinal(n);
        nextChar();
        nextChar();
        myOutput = 1;
        return;
    }
    phonSayCardinal(n);
    // Digits after the point are said singly: 3.14 is THREE POINT, then one and four.
    if (myChar[0] == '.' && isDigit(myChar[1])) {
        phonXlateWord(" POINT ");
        nextChar();
        while (isDigit(myChar[0])) {
            phonSayChar(myChar[0]);
            nextChar();
        }
    }
    // Letters joined to the number are spelled out here, so the K and M of "5km" don't reach
    // haveLetter as a word.
    while (isLetter(myChar[0])) {
        phonSayChar(myChar[0]);
        nextChar();
    }
    myOutput = 1;
}

// Collects a word in capitals and chooses how to say it: spelled when a digit follows or when it
// is a single letter, expanded when it is a known title before a point, by rule otherwise.
void CHOP_PhonemeTranslator::haveLetter()
{
    // A leading space, up to 126 capitals and apostrophes, a closing space.
    char buff[130];
    int n = 0;
    buff[n++] = ' ';
    while (isLetter(myChar[0]) || myChar[0] == '\'') {
        buff[n++] = (char)toUpper(myChar[0]);
        // A longer run is translated in pieces. Restarting at 1 keeps the leading space, so each
        // piece is again a word for phonXlateWord.
        if (n >= 127) {
            buff[n++] = ' ';
            buff[n] = 0;
            phonXlateWord(buff);
            n = 1;
        }
        nextChar();
    }
    buff[n++] = ' ';
    buff[n] = 0;
    if (isDigit(myChar[0])) {
        // In "MP3" the letters are said by name, M then P, and the digit is left for haveNumber.
        // The bounds pass over the two padding spaces.
        for (int i = 1; i < n - 1; i++)
            phonOutString(theCharNames[(unsigned char)buff[i] & 127]);
    } else if (n == 3 && isLetter((unsigned char)buff[1])) {
        phonSayChar(buff[1]);
    } else if (myChar[0] == '.') {
        if (!std::strcmp(buff, " DR ")) {
            phonXlateWord(" DOCTOR ");
            // Consumes the point that belongs to the abbreviation. For other words it stays in
            // place and the main loop treats it as punctuation.
            nextChar();
        } else if (!std::strcmp(buff, " MR ")) {
            phonXlateWord(" MISTER ");
            nextChar();
        } else if (!std::strcmp(buff, " MRS ")) {
            phonXlateWord(" MISSUS ");
            nextChar();
        } else if (!std::strcmp(buff, " PHD ")) {
            phonSayChar('P');
            phonSayChar('H');
            phonSayChar('D');
            nextChar();
        } else {
            phonXlateWord(buff);
        }
    } else {
        phonXlateWord(buff);
    }
    // A hyphen between two parts of a word is dropped here, or the main loop would treat it as
    // punctuation and could say it as minus.
    if (myChar[0] == '-' && isLetter(myChar[1]))
        nextChar();
}

// Every branch consumes at least one character, which is what brings the loop to its end. A dollar
// sign without a digit behind it falls to the last branch and is said as punctuation. Spaces and
// newlines are passed over in silence.
void CHOP_PhonemeTranslator::phonTranslate()
{
    for (int &c : myChar)
        c = '\n';
    nextChar();
    while (myChar[0] != theEnd && !myOverflow) {
        const int c = myChar[0];
        if (isDigit(c)) {
            haveNumber();
        } else if (isLetter(c) || c == '\'') {
            haveLetter();
        } else if (c == '$' && isDigit(myChar[1])) {
            // The money mode takes effect through myOutput for the amount alone; it is set back to
            // 1 afterwards, so the following text is spoken again.
            myOutput = myMoney;
            phonSayMoney();
            myOutput = 1;
        } else {
            if (c != '\n' && !isSpace(c))
                phonSayChar(c);
            nextChar();
        }
    }
}
