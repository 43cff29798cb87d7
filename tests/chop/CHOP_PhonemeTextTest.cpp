// The text-to-phoneme translator: the per-letter counts of its NRL rule
// tables, the phoneme indices of plain words, and numbers, ordinals, money,
// abbreviations and spelled letters compared with the same words written
// out; long words, 32-bit wrap and the kept "13th" quirk.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_PhonemeText.h"
#include "tests/support/KvTestSupport.h"

namespace {

struct Modes {
    int numbers = 1, money = 1, punc = 0;
};

std::vector<int> indices(const std::string &text, Modes m = Modes(),
                         std::vector<std::string> *strings = nullptr)
{
    CHOP_PhonemeTranslator tr;
    std::ostringstream err;
    tr.setErrorStream(&err);
    tr.setModes(m.numbers, m.money, m.punc);
    tr.setSource(text.data(), text.size());
    tr.setOutput(1);
    tr.phonTranslate();
    EXPECT_EQ(err.str(), "") << text;
    if (strings)
        *strings = tr.getResult();
    std::vector<int> out;
    CHOPphonemeIndices(tr.getResult(), out, &err);
    return out;
}

TEST(CHOP_PhonemeTextTest, RuleTablesHoldTheReportsRules)
{
    const int want[27] = {10, 33, 6, 11, 10, 52, 2, 10, 6, 28, 1, 2, 5, 2,
                          8,  48, 5, 3,  2,  23, 26, 35, 2, 12, 1, 11, 1};
    int total = 0;
    for (int t = 0; t < 27; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(CHOPphonemeRuleCount(t), want[t]);
        total += CHOPphonemeRuleCount(t);
        // Every letter table ends with the letter alone, so a letter
        // always finds a rule.
        if (t > 0) {
            const CHOP_PhonemeRule &last = CHOPphonemeRules(t)[want[t] - 1];
            EXPECT_EQ(std::string(last.match), std::string(1, (char)('@' + t)));
            EXPECT_STREQ(last.left, "");
            EXPECT_STREQ(last.right, "");
        }
    }
    EXPECT_EQ(total, 355);
    EXPECT_EQ(CHOPphonemeRules(27), nullptr);

    // Rows whose left contexts are a vowel, consonants and then one
    // consonant: read right to left, "#^:" could never match.
    const struct {
        int table;
        const char *left, *match, *right, *out;
    } rows[] = {
        {4, "#:^E", "D", " ", "t"},   {9, "#:^", "I", "^+", "IH"},
        {12, "#:^", "L", "%", "AXl"}, {15, "#:^", "OM", "", "AHm"},
        {19, "#:^##", "S", " ", "z"}, {19, "#:^#", "S", " ", "s"},
        {25, "#:^", "Y", " ", "IY"},  {25, "#:^", "Y", "I", "IY"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.left);
        bool found = false;
        for (const CHOP_PhonemeRule *p = CHOPphonemeRules(r.table); p->match; p++)
            found = found || (std::string(p->left) == r.left && std::string(p->match) == r.match &&
                              std::string(p->right) == r.right && std::string(p->out) == r.out);
        EXPECT_TRUE(found);
    }
}

// Every letter rule, in order, is the report's rule converted on its own
// by tests/chop/phoneme_rules_ref.py from the report's printed rules
// (tests/chop/data/nrl-7948-rules.txt), and every rule the translation's
// description spells out is in its table.
TEST(CHOP_PhonemeTextTest, RuleTablesAreTheReportsRulesConverted)
{
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/phoneme_rules_ref.py' '" +
                                     kvtest::sourceDir() + "'",
                                 &out),
              0);
    EXPECT_EQ(out, "ok\n");
}

TEST(CHOP_PhonemeTextTest, ClosingYAfterAVowelAndConsonantsIsIy)
{
    // HAPPY: P, then P, then A before the Y: iy, then the closing silence.
    for (const char *word : {"happy", "lady"}) {
        SCOPED_TRACE(word);
        const std::vector<int> got = indices(word);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[got.size() - 2], 1);
        EXPECT_EQ(got.back(), 0);
    }
}

TEST(CHOP_PhonemeTextTest, RulesAfterAVowelAndConsonantsApply)
{
    // Each word reaches its letter's rule with the left context "#:^": a
    // vowel, any consonants, then one consonant just before the match.
    // (The closing S after such a context, as in BONUS, sounds s by that
    // rule and by the plain S after it alike.)
    const struct {
        const char *word;
        std::vector<int> want;
    } cases[] = {
        // A, S, K; E silent before the closing D; D after E, K, S, A is t.
        {"asked", {5, 27, 21, 19, 0}},
        // I before V and E, after T, C and A: ih, not ay.
        {"active", {5, 21, 19, 2, 24, 0}},
        // L before a closing E, after D, N and A: ax l.
        {"candle", {21, 5, 33, 20, 12, 35, 0}},
        // OM after S, N and A: ah m, not aa m.
        {"ransom", {38, 5, 33, 27, 13, 32, 0}},
        // Y before I, after P and O: iy, then I and NG: ih ng.
        {"copying", {21, 6, 17, 1, 2, 34, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(indices(c.word), c.want);
    }
}

TEST(CHOP_PhonemeTextTest, WordsGivePhonemeIndices)
{
    const struct {
        const char *text;
        std::vector<int> want;
    } cases[] = {
        {"hello", {31, 4, 35, 8, 0}},
        {"the", {26, 12, 0}},
        {"A", {3, 0}},
        {"cats", {21, 5, 19, 27, 0}},
        {"ship", {29, 2, 17, 0}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(indices(c.text), c.want);
    }
}

TEST(CHOP_PhonemeTextTest, NumbersMoneyAndAbbreviationsAreSaidAsWords)
{
    Modes ignoreNumbers;
    ignoreNumbers.numbers = 0;
    Modes ignoreMoney;
    ignoreMoney.money = 0;
    Modes punctuation;
    punctuation.punc = 1;
    const struct {
        const char *text;
        const char *said;
        Modes modes;
    } cases[] = {
        {"3rd", "third", Modes()},
        {"21st", "twenty first", Modes()},
        {"100th", "one hundredth", Modes()},
        {"11th", "eleven t h", Modes()}, // 1 wants st
        {"1984", "nineteen hundred eighty four", Modes()},
        {"2001", "two thousand and one", Modes()},
        {"1000000", "one million", Modes()},
        {"3000000005", "minus one billion two hundred ninety four million nine hundred "
                       "sixty seven thousand two hundred ninety one",
         Modes()}, // wraps past 2^31
        {"4294967297", "one", Modes()},
        {"2147483648", "minus infinity", Modes()},
        {"2.5", "two point five", Modes()},
        {"$1.05", "one dollar and five cents", Modes()},
        {"$2.00", "two dollars", Modes()},
        {"$3.5", "three point five dollars", Modes()},
        {"$1,000", "one thousand dollars", Modes()},
        {"Dr. Smith", "doctor smith", Modes()},
        {"Mr. and Mrs. Jones", "mister and missus jones", Modes()},
        {"PhD.", "p h d", Modes()},
        {"7 cats", "cats", ignoreNumbers},
        {"$5", "", ignoreMoney},
        {"ABC123", "a b c one hundred twenty three", Modes()},
        {"-5", "five", Modes()},
        {"-5", "minus five", punctuation},
        {"well-known", "well known", Modes()},
        {"Hi!", "hi", Modes()},
        // 1,100 to 1,999 go by hundreds; a small remainder of a scale
        // takes "and"; ordinals end in the last part's ordinal word.
        {"1100", "eleven hundred", Modes()},
        {"1000050", "one million and fifty", Modes()},
        {"20th", "twentieth", Modes()},
        {"101st", "one hundred first", Modes()},
        {"1000th", "one thousandth", Modes()},
        {"2000005th", "two million and fifth", Modes()},
        {"$1", "one dollar", Modes()},
        {"$1.00", "one dollar", Modes()},
        {"$1.01", "one dollar and one cent", Modes()},
        {"$12.355", "twelve point three five five dollars", Modes()},
        {"2.35", "two point three five", Modes()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(indices(c.text, c.modes), indices(c.said, c.modes)) << c.said;
    }
}

TEST(CHOP_PhonemeTextTest, KeptQuirks)
{
    // 13th is said thirteen (the ordinal table holds the cardinal word);
    // the suffix rule never makes it an ordinal either.
    CHOP_PhonemeTranslator tr;
    tr.setOutput(1);
    tr.phonSayOrdinal(13);
    std::vector<int> ordinal;
    CHOPphonemeIndices(tr.getResult(), ordinal, nullptr);
    EXPECT_EQ(ordinal, indices("thirteen"));
    EXPECT_EQ(indices("13th"), indices("thirteen t h"));
    // A lone apostrophe is a word, not a letter: the rules give it no
    // sound and its closing space a silence, whether punctuation is named
    // or not.
    std::vector<std::string> apostrophe;
    Modes punctuation;
    punctuation.punc = 1;
    for (Modes m : {Modes(), punctuation}) {
        EXPECT_EQ(indices("'", m, &apostrophe), std::vector<int>{0});
        EXPECT_EQ(apostrophe, (std::vector<std::string>{"", " "}));
    }
    // G is named with two blanks: one silence all the same.
    std::vector<std::string> strings;
    indices("g", Modes(), &strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"jIY  "}));
}

TEST(CHOP_PhonemeTextTest, LongWordsAndOddBytes)
{
    // 200 letters: a piece of 126 and one of 74, each closed by a silence.
    const std::vector<int> got = indices(std::string(200, 'b'));
    ASSERT_EQ(got.size(), 202u);
    EXPECT_EQ(got[126], 0);
    EXPECT_EQ(got[201], 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), 18), 200);
    // Bytes past 7 bits, control codes and a NUL end nothing early and
    // break nothing: punctuation names only when asked.
    const std::string odd("a\x01\xff\tb\x7f", 6);
    Modes punctuation;
    punctuation.punc = 1;
    EXPECT_EQ(indices(odd), indices("a b"));
    EXPECT_GT(indices(odd, punctuation).size(), indices("a b").size());
    const std::string nul("ab\0cd", 5);
    EXPECT_EQ(indices(nul), indices("ab"));
    // Lines end the look-ahead: a suffix on the next line is no suffix.
    EXPECT_EQ(indices("3\nrd"), indices("three rd"));
}

TEST(CHOP_PhonemeTextTest, StringsMatchThePythonTranscription)
{
    // Mixed texts through the whole loop: the look-ahead at line ends,
    // suffixes, points and commas next to numbers, money, abbreviations,
    // hyphens, words cut at 126 letters and bytes past 7 bits, under each
    // mode. The reference is tests/chop/phoneme_text_ref.py.
    const struct
    {
        const char *text;
        Modes modes;
    } cases[] = {
        {"Dr. Smith paid $1,234.56 on the 3rd; Mr. Jones owed $2.5 and 7.25", Modes()},
        {"Dr.\nSmith 21\nst 22nd\n\n\n4TH 5tHx 11th, 12.x", Modes()},
        {"ABC123 x9y PhD. Mrs. DR. rules-based 'tis don't --x a-", Modes()},
        {"1984 2001 1100 1000050 1000000000 2000000001 3000000005", Modes()},
        {"$0.00 $1 $1.01 $12.355 $99.99 $1,000,000 $4294967297 $. $", Modes()},
        {"-5 (x) 100% #1 a+b=c? yes! \x7f\x01 \xe9t\xc1", {1, 1, 1}},
        {"7 cats $5 3rd 2.5 ABC123 -9", {0, 0, 1}},
        {"$5.10 and 6 dogs", {0, 1, 0}},
        {"knowledge through enough union gesture nation chews shoes hurry", Modes()},
    };
    std::string in;
    for (const auto &c : cases)
    {
        char head[32];
        std::snprintf(head, sizeof(head), "%d %d %d ", c.modes.numbers, c.modes.money,
                      c.modes.punc);
        in += head;
        for (const char *q = c.text; *q; q++)
        {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", (unsigned char)*q);
            in += hex;
        }
        in += "\n";
    }
    // A 300-letter word and one of 127 letters (cut into 126 and 1).
    in += "1 1 0 ";
    for (int i = 0; i < 300; i++)
        in += "62";
    in += "\n1 1 0 ";
    for (int i = 0; i < 127; i++)
        in += i % 2 ? "61" : "6d";
    in += "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("cases.txt"), in));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/phoneme_text_ref.py' '" +
                                     kvtest::sourceDir() + "' < '" + dir.file("cases.txt") +
                                     "'",
                                 &out),
              0);
    std::istringstream lines(out);
    std::istringstream cases2(in);
    std::string want, line;
    int k = 0;
    while (std::getline(cases2, line))
    {
        SCOPED_TRACE(k++);
        ASSERT_TRUE(bool(std::getline(lines, want)));
        std::istringstream is(line);
        Modes m;
        std::string hex, text;
        is >> m.numbers >> m.money >> m.punc >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            text.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
        std::vector<std::string> strings;
        indices(text, m, &strings);
        std::string got;
        for (const std::string &s : strings)
            got += s + "|";
        EXPECT_EQ(got, want) << text;
    }
}

// A character that no rule of its table matches is reported with the word
// and skipped; the translation goes on, so the closing space still ends the
// word with a silence.
TEST(CHOP_PhonemeTextTest, CharacterWithoutARuleIsReportedAndSkipped)
{
    CHOP_PhonemeTranslator tr;
    std::ostringstream err;
    tr.setErrorStream(&err);
    tr.setOutput(1);
    tr.phonXlateWord(" 1 ");
    EXPECT_EQ(err.str(), "Error: Can't find rule for: '1' in \" 1 \"\n");
    EXPECT_EQ(tr.getResult(), (std::vector<std::string>{" "}));
    // With the output flag down nothing is recorded, but the report stays.
    err.str("");
    tr.phonClearResult();
    tr.setOutput(0);
    tr.phonXlateWord(" %B ");
    EXPECT_EQ(err.str(), "Error: Can't find rule for: '%' in \" %B \"\n");
    EXPECT_TRUE(tr.getResult().empty());
}

TEST(CHOP_PhonemeTextTest, UnknownCodesBecomeSilences)
{
    std::vector<int> out;
    std::ostringstream err;
    CHOPphonemeIndices({"EHnIY", "Xq ", " ", ""}, out, &err);
    EXPECT_EQ(out, (std::vector<int>{4, 33, 1, 0, 0, 0}));
    EXPECT_NE(err.str().find("Could not find phonemes (xq)"), std::string::npos);
}

} // namespace
