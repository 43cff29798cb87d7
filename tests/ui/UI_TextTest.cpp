#include "render/RE_OGLFont.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "tests/support/KvFixedFont.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_TestManager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

using FixedFont = KvFixedFont;

class UI_TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = UItestManager(nullptr, nullptr);
        manager->setOffscreenPixelsPerUnit(20);
    }
    void TearDown() override
    {
        manager.reset();
        UIresetFeelState();
    }

    // A text look on the fixed font with colours that need no tables.
    struct Look : UI_Label
    {
        Look(const char *text, int justify, FixedFont &font)
            : UI_Label(text, justify)
        {
            setForeground(UT_Color());
            setBackground(UT_Color());
            setFont(&font);
        }
    };

    std::vector<UI_TextPiece> place(UI_Text &t, int w, int h,
                                    const char *text = nullptr)
    {
        std::vector<UI_TextPiece> out;
        t.layoutText(nullptr, 0, 0, w, h, text ? text : t.getText(), out);
        return out;
    }

    FixedFont font;
    std::unique_ptr<UI_Manager> manager;
};

struct Expected
{
    int x, y;
    const char *text;
    int highlighted;
};

void expectPieces(const std::vector<UI_TextPiece> &got,
                  const std::vector<Expected> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].highlighted, want[i].highlighted);
    }
}

} // namespace

TEST_F(UI_TextTest, Placement)
{
    struct Case
    {
        const char *name;
        const char *text;
        int justify;
        int w, h;
        std::vector<Expected> want;
    };
    const Case cases[] = {
        // (100 - 12) / 2 across, (30 - 10) / 2 + baseline 2 up.
        {"one line centres both ways", "OK", 0, 100, 30, {{44, 12, "OK", 0}}},
        {"left and top", "OK", UI_JUSTIFY_LEFT | UI_JUSTIFY_TOP, 100, 30,
         {{1, 22, "OK", 0}}},
        {"right and bottom", "OK", UI_JUSTIFY_RIGHT | UI_JUSTIFY_BOTTOM, 100,
         30, {{87, 2, "OK", 0}}},
        // The tab column: the right part ends one pixel inside the edge.
        {"tab puts the rest flush right", "Open\tCtrl+O", UI_JUSTIFY_LEFT,
         100, 20, {{1, 7, "Open", 0}, {64, 7, "Ctrl+O", 0}}},
        {"highlight codes pair up", "a\2bc\2d", UI_JUSTIFY_LEFT, 100, 20,
         {{1, 7, "a", 0}, {7, 7, "bc", 1}, {19, 7, "d", 0}}},
        {"an unpaired code highlights to the end", "a\2bc", UI_JUSTIFY_LEFT,
         100, 20, {{1, 7, "a", 0}, {7, 7, "bc", 1}}},
        // A word of 60 pixels in 40: split before the seventh character.
        {"an over-long word breaks", "abcdefghij", UI_JUSTIFY_LEFT, 40, 30,
         {{1, 17, "abcdef", 0}, {1, 7, "ghij", 0}}},
        {"wraps at the space", "abc defg", UI_JUSTIFY_LEFT, 40, 30,
         {{1, 17, "abc", 0}, {1, 7, "defg", 0}}},
        // A block with only a vertical bit is right-aligned.
        {"block with a vertical bit", "ab\ncd", UI_JUSTIFY_TOP, 40, 30,
         {{27, 21, "ab", 0}, {27, 11, "cd", 0}}},
        // Four lines in 25 pixels: the two that fit.
        {"taller than the box keeps whole lines", "a\nb\nc\nd", 0, 40, 25,
         {{17, 14, "a", 0}, {17, 4, "b", 0}}},
        {"the first line shows even when it cannot fit", "a\nb", 0, 40, 4,
         {{17, 2, "a", 0}}},
        // Two lines filling the box exactly from its top (19): the second
        // line's baseline lands at 1, inside the box, so it is drawn.
        {"a top block that fills the box keeps its last line", "ab\ncd",
         UI_JUSTIFY_TOP, 40, 20, {{27, 11, "ab", 0}, {27, 1, "cd", 0}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Look t(c.text, c.justify, font);
        expectPieces(place(t, c.w, c.h), c.want);
    }
}

TEST_F(UI_TextTest, NoWrapCutsAtTheWidth)
{
    Look t("abcdefghij", UI_JUSTIFY_LEFT, font);
    t.setNoWrap(1);
    std::string s = "abcdefghij";
    int lines = 0;
    EXPECT_EQ(t.wrapText(s, 40, &lines), 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(s, "abcdef"); // the seventh character reaches 42 >= 40
}

TEST_F(UI_TextTest, EqualTextsShareOneCountedCopy)
{
    const int before = UI_TextTable::size();
    {
        Look a("shared words", 0, font), b("shared words", 0, font);
        EXPECT_EQ(a.getFixedText(), b.getFixedText());
        EXPECT_EQ(UI_TextTable::size(), before + 1);
        // A label that changes every frame keeps one entry at a time.
        char buf[32];
        for (int i = 0; i < 10000; i++)
        {
            snprintf(buf, sizeof(buf), "frame %d", i);
            a.setText(buf);
        }
        EXPECT_EQ(UI_TextTable::size(), before + 2);
        a.setText(a.getFixedText()); // setting its own text keeps it
        EXPECT_STREQ(a.getFixedText(), "frame 9999");
    }
    EXPECT_EQ(UI_TextTable::size(), before);
}

TEST_F(UI_TextTest, ValueThroughTheFormat)
{
    struct Case
    {
        const char *format;
        const char *shown;
    };
    const Case cases[] = {
        {"%.2f mm", "3.50 mm"},
        {nullptr, "3.5"},
        {"%n", "3.5"},       // a writing conversion is refused
        {"%f %f", "3.5"},    // two conversions
        {"%s", "3.5"},       // the wrong kind
        {"%*d", "3.5"},      // widths from arguments
        {"100%% %.0f", "100% 4"},
    };
    UI_Value v(3.5f);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.format ? c.format : "(none)");
        Look t(c.format, 0, font);
        t.setValue(&v);
        EXPECT_STREQ(t.getText(), c.shown);
    }
    UI_Value s("words");
    Look t(nullptr, 0, font);
    t.setValue(&s);
    EXPECT_STREQ(t.getText(), "words");
}

TEST_F(UI_TextTest, PreferredSize)
{
    Look t("hello world", 0, font);
    t.setBorderStyle(0);
    float w, h;
    t.getPreferredSize(nullptr, &w, &h);
    EXPECT_FLOAT_EQ(w, (66 + 1 + 2) / 20.0f);
    EXPECT_FLOAT_EQ(h, 10 / 20.0f);
    // One 240-pixel word: the width starts at 9 units (180 pixels) and
    // grows a unit at a time until the word no longer splits.
    t.setText(std::string(40, 'w').c_str());
    t.getPreferredSize(nullptr, &w, &h);
    EXPECT_FLOAT_EQ(w, (260 + 2) / 20.0f);
    EXPECT_FLOAT_EQ(h, 10 / 20.0f);
    // A label adds its border on both sides.
    t.setText("hello world");
    t.setBorderStyle(UI_BORDER_LINE2);
    t.getPreferredSize(nullptr, &w, &h);
    EXPECT_FLOAT_EQ(w, (66 + 1 + 2 + 4) / 20.0f);
    // No text: the margins and one line.
    Look empty(nullptr, 0, font);
    empty.setBorderStyle(0);
    empty.setPixelMargins(4, 2);
    empty.getPreferredSize(nullptr, &w, &h);
    EXPECT_FLOAT_EQ(w, 8 / 20.0f);
    EXPECT_FLOAT_EQ(h, 14 / 20.0f);
}

namespace {

// The escapes of the reference's case and run lines.
std::string escapeText(const std::string &s)
{
    std::string o;
    for (char c : s)
    {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\n')
            o += "\\n";
        else if (c == '\t')
            o += "\\t";
        else if (c == UI_TEXT_HIGHLIGHT)
            o += "\\2";
        else if (c == '\f')
            o += "\\f";
        else
            o += c;
    }
    return o;
}

std::string unescapeText(const std::string &s)
{
    std::string o;
    for (size_t i = 0; i < s.size(); i++)
    {
        if (s[i] != '\\' || i + 1 == s.size())
        {
            o += s[i];
            continue;
        }
        const char c = s[++i];
        o += c == 'n' ? '\n' : c == 't' ? '\t' : c == '2' ? UI_TEXT_HIGHLIGHT : c == 'f' ? '\f' : c;
    }
    return o;
}

} // namespace

// Random texts of words, spaces, newlines, form feeds, tabs and highlight
// codes in random boxes, margins and modes, placed as the reference model
// (tests/ui/text_layout_ref.py) places them from the rules alone.
TEST_F(UI_TextTest, PlacementMatchesAnIndependentModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string casesPath = dir.file("cases.txt"), wantPath = dir.file("want.txt");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/ui/text_layout_ref.py' '" + casesPath + "' '" +
                                 wantPath + "'"),
              0);
    std::string casesText, wantText;
    ASSERT_TRUE(kvtest::readFile(casesPath, casesText));
    ASSERT_TRUE(kvtest::readFile(wantPath, wantText));
    std::istringstream cases(casesText), want(wantText);
    std::string line;
    int count = 0, differ = 0;
    while (std::getline(cases, line))
    {
        int justify, noWrap, truncate, w, h, mx, my, n = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d %d %d %d %d %d%n", &justify, &noWrap, &truncate,
                         &w, &h, &mx, &my, &n),
                  7);
        ASSERT_GE(line.size(), size_t(n) + 2);
        const std::string text = unescapeText(line.substr(size_t(n) + 1, line.size() - size_t(n) - 2));
        Look t("x", justify, font);
        t.setNoWrap(noWrap);
        t.setTruncate(truncate);
        t.setPixelMargins(mx, my);
        std::vector<std::string> got, expected;
        for (const UI_TextPiece &p : place(t, w, h, text.c_str()))
            got.push_back(std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                          escapeText(p.text) + " " + std::to_string(p.highlighted));
        std::string run;
        while (std::getline(want, run) && run != "END")
            expected.push_back(run);
        count++;
        if (got != expected && ++differ <= 5)
        {
            SCOPED_TRACE(line);
            EXPECT_EQ(got, expected);
        }
    }
    EXPECT_EQ(count, 1500);
    EXPECT_EQ(differ, 0);
}

namespace {

// Widths that tell characters apart, as the wrapping reference
// (tests/ui/text_wrap_ref.py) measures them.
class VariedFont : public FixedFont
{
public:
    int getCharWidth(char ch) override
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case 1: return -6;
        case 2: return 0;
        case ' ': return 4;
        case '\t': return 8;
        case 'i': return 2;
        case 'm': return 10;
        case '\n': return 5;
        case '\f': return 3;
        case '\v':
        case '\r': return 4;
        default: return c >= 0x80 ? 7 : 6;
        }
    }
};

std::string fromHex(const std::string &h)
{
    std::string o;
    if (h == "-")
        return o;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        o += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return o;
}

} // namespace

// Worked cases (empty, words at and over the width, blanks, tabs, line
// ends, zero-width codes, bytes of multi-byte letters, widths of 0 and
// less) and random texts, short and long, wrapped as the reference wraps
// them from the rules alone: the same text, line count and answer; and the
// preferred sizes of texts whose words split at some widths only.
TEST_F(UI_TextTest, WrapMatchesAnIndependentModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string casesPath = dir.file("wrap.txt");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/ui/text_wrap_ref.py' '" + casesPath + "'"),
              0);
    std::string casesText;
    ASSERT_TRUE(kvtest::readFile(casesPath, casesText));
    std::istringstream cases(casesText);
    VariedFont varied;
    std::string line;
    int count = 0, differ = 0;
    while (std::getline(cases, line))
    {
        std::istringstream in(line);
        int mode, width, lines, answer;
        std::string text, wrapped;
        ASSERT_TRUE(in >> mode >> width >> text >> lines >> answer >> wrapped) << line;
        Look t("x", 0, font);
        t.setFont(&varied);
        t.setBorderStyle(0);
        std::string s = fromHex(text);
        int gotLines = -1, gotAnswer = -1;
        if (mode == 2)
        {
            // The preferred size: width in pixels with its allowance, and
            // the line count.
            t.setText(s.c_str());
            float w = 0, h = 0;
            t.getPreferredSize(nullptr, &w, &h);
            gotAnswer = int(std::lround(w * 20));
            gotLines = int(std::lround(h * 20 / 10));
            s = "";
        }
        else
        {
            t.setNoWrap(mode);
            gotAnswer = t.wrapText(s, width, &gotLines);
        }
        count++;
        if ((s != fromHex(wrapped) || gotLines != lines || gotAnswer != answer) &&
            ++differ <= 5)
        {
            SCOPED_TRACE(line.substr(0, 200));
            EXPECT_EQ(s, fromHex(wrapped));
            EXPECT_EQ(gotLines, lines);
            EXPECT_EQ(gotAnswer, answer);
        }
    }
    EXPECT_GT(count, 1000);
    EXPECT_EQ(differ, 0);
}
