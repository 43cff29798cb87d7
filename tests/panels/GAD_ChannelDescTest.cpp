// Gadget channel descriptions: both saved forms (keyword and positional,
// text and binary), the list's version and count checks, label breaks, and
// the value range's clamp and detent mappings.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/KvTestSupport.h"
#include "panels/GAD_ChannelDesc.h"
#include "util/UT_Endian.h"

namespace {

// Binary saved data built item by item.
class BinaryWriter {
public:
    BinaryWriter &i(int32_t v)
    {
        UTwrite(os, &v, 1);
        return *this;
    }
    BinaryWriter &f(float v)
    {
        UTwrite(os, &v, 1);
        return *this;
    }
    BinaryWriter &s(const std::string &v)
    {
        const uint16_t n = (uint16_t)v.size();
        UTwrite(os, &n, 1);
        os.write(v.data(), (std::streamsize)v.size());
        return *this;
    }
    std::string str() const { return os.str(); }

private:
    std::ostringstream os;
};

GAD_ChannelDesc loadText(const std::string &text, int *answer = nullptr)
{
    std::istringstream is(text);
    GAD_ChannelDesc d;
    const int a = d.load(is, 0);
    if (answer)
        *answer = a;
    return d;
}

TEST(GAD_ChannelDescTest, KeywordFormSetsNamedFieldsAndLeavesTheRestAtDefaults)
{
    int answer = 0;
    const GAD_ChannelDesc d =
        loadText("6 name b1 label On width 3 end", &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(d.name, "b1");
    EXPECT_EQ(d.label, "On");
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.decimal, 2);
    EXPECT_EQ(d.movieLimit, 1);
    EXPECT_EQ(d.help, "");
    EXPECT_EQ(d.range.max, 1.0f);

    // Quoted texts, a constraint in its own form, repeated keywords (the
    // last wins) and the end of the data in place of "end".
    const GAD_ChannelDesc q = loadText(
        "7 label \"Two words\" constraint 2 -1 4 0 3 1 0 1 decimal 0 "
        "decimal 5 movie_start_time 1.5");
    EXPECT_EQ(q.label, "Two words");
    EXPECT_EQ(q.range.min, -1.0f);
    EXPECT_EQ(q.range.max, 4.0f);
    EXPECT_EQ(q.range.clampHigh, 3.0f);
    EXPECT_EQ(q.range.clampLowOn, 1);
    EXPECT_EQ(q.range.clampHighOn, 0);
    EXPECT_EQ(q.range.mode, GAD_SliderRange::DETENT);
    EXPECT_EQ(q.decimal, 5);
    EXPECT_EQ(q.movieStartTime, 1.5f);

    // In a quoted text a backslash before a quote or a backslash is
    // dropped; one before any other character stays, so a stored
    // backslash-n comes back as a line break from getLabel.
    GAD_ChannelDesc e = loadText(
        "6 label \"say \\\"hi\\\" a\\\\b\" help \"one\\ntwo\" end");
    EXPECT_EQ(e.label, "say \"hi\" a\\b");
    EXPECT_EQ(e.help, "one\\ntwo");
    e.label = e.help;
    EXPECT_EQ(e.getLabel(1), "one\ntwo");
}

TEST(GAD_ChannelDescTest, PositionalFormReadsTheGroupsItsVersionPromises)
{
    // Version 4: name, label, help, range, group, button type, width,
    // decimal, disable free.
    const GAD_ChannelDesc d =
        loadText("4 s1 Level \"the level\" 1 0 10 0 10 1 1 grp 2 5 3 1");
    EXPECT_EQ(d.name, "s1");
    EXPECT_EQ(d.label, "Level");
    EXPECT_EQ(d.help, "the level");
    EXPECT_EQ(d.range.max, 10.0f);
    EXPECT_EQ(d.range.clampLowOn, 1);
    EXPECT_EQ(d.range.mode, 0); // range version 1 has no mode
    EXPECT_EQ(d.group, "grp");
    EXPECT_EQ(d.buttonType, 2);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.decimal, 3);
    EXPECT_EQ(d.disableFree, 1);
    EXPECT_EQ(d.moviePath, ""); // version 5 item

    // Version 1 stops after the three texts; version 0 after the version;
    // data cut short keep what was read.
    const GAD_ChannelDesc v1 = loadText("1 a b c 7 7");
    EXPECT_EQ(v1.help, "c");
    EXPECT_EQ(v1.range.max, 1.0f);
    EXPECT_EQ(loadText("0 a b c").name, "");
    int answer = 0;
    const GAD_ChannelDesc cut = loadText("5 a b", &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(cut.label, "b");
    EXPECT_EQ(cut.width, 2);
}

TEST(GAD_ChannelDescTest, BinaryFormsReadTheSameFields)
{
    const std::string kw = BinaryWriter()
                               .i(6)
                               .s("name").s("k1")
                               .s("constraint").i(2).f(0).f(10).f(0).f(10).i(0).i(0).i(1)
                               .s("movie_icon_time").f(2.5f)
                               .s("")
                               .str();
    std::istringstream is(kw);
    GAD_ChannelDesc d;
    EXPECT_EQ(d.load(is, 1), 1);
    EXPECT_EQ(d.name, "k1");
    EXPECT_EQ(d.range.max, 10.0f);
    EXPECT_EQ(d.range.mode, 1);
    EXPECT_EQ(d.movieIconTime, 2.5f);

    const std::string pos = BinaryWriter()
                                .i(5)
                                .s("n").s("l").s("h")
                                .i(0)
                                .s("g").i(1)
                                .i(4).i(1).i(0)
                                .s("clip.mov").f(3.0f)
                                .str();
    std::istringstream ps(pos);
    GAD_ChannelDesc p;
    EXPECT_EQ(p.load(ps, 1), 1);
    EXPECT_EQ(p.group, "g");
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.moviePath, "clip.mov");
    EXPECT_EQ(p.movieIconTime, 3.0f);

    // The stored bytes: big-endian 32-bit integers and IEEE floats, texts
    // as a big-endian 16-bit length and the bytes (2.5f is 0x40200000).
    static const char bytes[] = "\x00\x00\x00\x06"
                                "\x00\x04name\x00\x02k2"
                                "\x00\x05width\x00\x00\x01\x02"
                                "\x00\x0fmovie_icon_time\x40\x20\x00\x00"
                                "\x00\x03end";
    std::istringstream bs(std::string(bytes, sizeof bytes - 1));
    GAD_ChannelDesc b;
    EXPECT_EQ(b.load(bs, 1), 1);
    EXPECT_EQ(b.name, "k2");
    EXPECT_EQ(b.width, 258);
    EXPECT_EQ(b.movieIconTime, 2.5f);
    EXPECT_EQ(b.decimal, 2);
}

TEST(GAD_ChannelDescTest, UnknownKeywordIsReportedAndItsValueSkipped)
{
    std::ostringstream err;
    GAD_ChannelDesc d;
    {
        kvtest::StreamRedirect toErr(std::cerr, err);
        d = loadText("6 colour red name b2 width 4 end");
    }
    EXPECT_EQ(err.str(), "Unknown token: (colour) \n");
    EXPECT_EQ(d.name, "b2");
    EXPECT_EQ(d.width, 4);
}

TEST(GAD_ChannelDescTest, LabelBreaksExpandOnlyWhenAsked)
{
    GAD_ChannelDesc d;
    d.label = "left\\nright";
    EXPECT_EQ(d.getLabel(1), "left\nright");
    EXPECT_EQ(d.getLabel(0), "left\\nright");
    d.label = "a\\nb\\nc";
    EXPECT_EQ(d.getLabel(1), "a\nb\nc");

    // The label text is derived: assign leaves the target's own alone but
    // the next request follows the new label.
    GAD_ChannelDesc e;
    e.assign(d);
    EXPECT_EQ(e.getLabel(1), "a\nb\nc");
}

TEST(GAD_ChannelDescTest, ListChecksVersionAndCountsAgainstTheData)
{
    struct Case {
        const char *text;
        int answer;
        int entries;
    } cases[] = {
        {"1 2 6 name a end 6 name b end", 0, 2},
        {"1 0", 0, 0},
        {"2 1 6 name a end", -1, 0},         // other list version
        // More descriptions than the bytes left can hold: refused before
        // anything is allocated for them.
        {"1 1000000000 6 end", -1, 0},
        // A negative count is no list the save path writes: read as "no
        // descriptions" it would pass corrupt data for an empty list.
        {"1 -3", -1, 0},
        // The count promises a third description that the data lack: a
        // load that answered success here would pass a cut-off section for
        // whole, so the missing record (no version to read) is a failure;
        // the two read before it stay.
        {"1 3 6 name a end 6 name b end", -1, 2},
        {"", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        GAD_ChannelDescList list;
        const int before = list.getSerial();
        EXPECT_EQ(list.load(is, 0), c.answer);
        EXPECT_EQ(list.entries(), c.entries);
        EXPECT_GT(list.getSerial(), before);
    }

    const std::string bin = BinaryWriter().i(1).i(0x7fffffff).i(6).s("").str();
    std::istringstream bs(bin);
    GAD_ChannelDescList list;
    EXPECT_EQ(list.load(bs, 1), -1);
    EXPECT_EQ(list.entries(), 0);
}

TEST(GAD_ChannelDescTest, ListEditsAdvanceTheSerialAndExpandPatterns)
{
    GAD_ChannelDescList list;
    int serial = list.getSerial();
    GAD_ChannelDesc *d = list.lastOrNew();
    EXPECT_GT(list.getSerial(), serial);
    d->name = "b[1-3]";
    d->label = "Button";
    list.expand(0, 0);
    ASSERT_EQ(list.entries(), 3);
    EXPECT_EQ(list.getDesc(0)->name, "b1");
    EXPECT_EQ(list.getDesc(2)->name, "b3");
    EXPECT_EQ(list.getDesc(2)->label, "Button");

    serial = list.getSerial();
    list.remove(0);
    EXPECT_EQ(list.getDesc(0)->name, "b2");
    EXPECT_GT(list.getSerial(), serial);
    ASSERT_NE(list.duplicate(0), nullptr);
    EXPECT_EQ(list.getDesc(1)->name, "b2");

    GAD_ChannelDescList copy;
    list.usesRange = 1;
    copy.assign(list);
    EXPECT_EQ(copy.entries(), 3);
    EXPECT_EQ(copy.usesRange, 1);
    copy.getDesc(0)->name = "x";
    EXPECT_EQ(list.getDesc(0)->name, "b2");
}

TEST(GAD_SliderRangeTest, DetentFlattensTheMiddleFifth)
{
    GAD_SliderRange r;
    r.min = 0;
    r.max = 10;
    r.mode = GAD_SliderRange::DETENT;
    struct Case {
        float in, applied;
    } apply[] = {{4, 5}, {5.9f, 5}, {0, 0}, {2, 2.5f}, {8, 7.5f}, {10, 10}};
    for (const Case &c : apply) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(r.applyDetent(c.in), c.applied, 1e-5);
    }
    struct Case remove[] = {{5, 5}, {2.5f, 2}, {7.5f, 8}, {0, 0}, {10, 10}};
    for (const Case &c : remove) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(r.removeDetent(c.in), c.applied, 1e-5);
    }
    r.mode = GAD_SliderRange::LINEAR;
    EXPECT_EQ(r.applyDetent(4.0f), 4.0f);
    EXPECT_EQ(r.removeDetent(2.5f), 2.5f);
}

TEST(GAD_SliderRangeTest, UnitMappingAndClampInBothLimitOrders)
{
    GAD_SliderRange r;
    r.min = 3;
    r.max = 3;
    EXPECT_EQ(r.toUnit(7.0f), 3.0f);
    r.min = -2;
    r.max = 6;
    EXPECT_EQ(r.toUnit(2.0f), 0.5f);
    EXPECT_EQ(r.fromUnit(0.25f), 0.0f);

    struct Case {
        float lo, hi;
        int loOn, hiOn;
        float in, out;
    } cases[] = {
        {0, 1, 1, 1, -2, 0}, {0, 1, 1, 1, 3, 1}, {0, 1, 1, 1, 0.5f, 0.5f},
        {1, 0, 1, 1, 3, 1},  {1, 0, 1, 1, -2, 0}, {0, 1, 0, 1, -2, -2},
        {0, 1, 1, 0, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " " << c.in);
        GAD_SliderRange k;
        k.clampLow = c.lo;
        k.clampHigh = c.hi;
        k.clampLowOn = c.loOn;
        k.clampHighOn = c.hiOn;
        EXPECT_EQ(k.clamp(c.in), c.out);
    }
}

} // namespace
