// The Reorder operator against fnmatch and natural-key sorting: numeric
// and character patterns, base name and suffix sorts, a second input's
// order, where and how the remaining channels go, long names.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Names = std::vector<std::string>;

class CHOP_ReorderTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd reorder ro; opwire in -0 ro");
    }
    void channels(const Names &names)
    {
        std::vector<std::vector<float>> data;
        for (size_t i = 0; i < names.size(); i++)
            data.push_back({(float)i, (float)i + 0.5f});
        source("in", names, data);
    }
};

TEST_F(CHOP_ReorderTest, Layout)
{
    kvtest::expectChopLayout("reorder", {5},
        {{"method", PRM_WORD_MENU, 1, "0", "numeric;character;basename;numsuffix"},
         {"numpattern", PRM_WORD_STRING, 1, "*", ""},
         {"charpattern", PRM_WORD_STRING, 1, "", nullptr},
         {"rempos", PRM_WORD_MENU, 1, "1", "begin;end"},
         {"remorder", PRM_WORD_MENU, 1, "0", "input;alpha"}});
}

TEST_F(CHOP_ReorderTest, OrdersMatchPython)
{
    const Names five = {"c0", "c1", "c2", "c3", "c4"};
    const Names mixed = {"ay", "zb", "tx2", "ty1", "tx10", "ax", "za", "tx1"};
    const Names suffixed = {"b2", "a2", "c1", "chan10", "chan9"};
    struct Case {
        Names names;
        const char *method;
        const char *pattern;
        const char *rempos;
        const char *remorder;
    } cases[] = {
        {five, "numeric", "*", "end", "input"},
        {five, "numeric", "3 0-1", "end", "input"},
        {five, "numeric", "1 1", "end", "input"},
        {five, "numeric", "4 0-3:2", "begin", "input"},
        // Numbers past the last channel stand for it (the walk's own rule):
        // 7 picks c4, 0-20:3 walks 0-4:3 and 20-0:3 walks 4-0:3.
        {five, "numeric", "7 0-20:3", "end", "input"},
        {five, "numeric", "20-0:3", "end", "input"},
        {mixed, "character", "z* a*", "end", "input"},
        {mixed, "character", "t?1* z*", "begin", "alpha"},
        {mixed, "basename", "", "end", "input"},
        {mixed, "numsuffix", "", "end", "input"},
        {suffixed, "numsuffix", "", "end", "input"},
        {suffixed, "numeric", "0", "end", "alpha"},
        {suffixed, "character", "nothing", "end", "alpha"},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.pattern);
        channels(c.names);
        run(std::string("opparm ro method ") + c.method + " rempos " + c.rempos + " remorder " +
            c.remorder + " numpattern '" + (c.method[0] == 'n' ? c.pattern : "*") +
            "' charpattern '" + c.pattern + "'");
        const CL_Clip *out = cook("ro");
        ASSERT_NE(out, nullptr);
        // The data travel with their channels.
        for (int i = 0; i < out->getNumTracks(); i++) {
            const std::string name = out->getTrack(i)->getName();
            int at = -1;
            for (size_t k = 0; k < c.names.size(); k++)
                if (c.names[k] == name)
                    at = (int)k;
            EXPECT_EQ(samples(out, i), (std::vector<float>{(float)at, at + 0.5f}));
        }
        refs.add("reorder", std::string(c.method) + " " + c.pattern,
                 "\"names\":" + kvtest::ChopRefCases::list(c.names) + ",\"method\":\"" + c.method +
                     "\",\"pattern\":\"" + c.pattern + "\",\"rempos\":\"" + c.rempos +
                     "\",\"remorder\":\"" + c.remorder + "\"",
                 "{\"names\":" + kvtest::ChopRefCases::list(names(out)) + "}");
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "channel_order_ref.py", &report)) << report;
}

TEST_F(CHOP_ReorderTest, SecondInputNoEffectAndLongNames)
{
    channels({"a", "b", "c", "d"});
    source("order", {"c", "a", "missing"}, {{0}, {0}, {0}});
    run("opwire order -1 ro");
    EXPECT_EQ(names(cook("ro")), (Names{"c", "a", "b", "d"}));
    run("opadd reorder nothing; opwire in -0 nothing; opparm nothing charpattern zz method "
        "character");
    EXPECT_EQ(names(cook("nothing")), (Names{"a", "b", "c", "d"}));
    EXPECT_NE(errors("nothing").find("This CHOP has no effect."), std::string::npos);

    // Names far past 512 characters sort by their whole base name.
    const std::string longBase(700, 'q');
    channels({longBase + "b7", longBase + "a9", longBase + "a10"});
    run("opparm nothing method basename");
    EXPECT_EQ(names(cook("nothing")),
              (Names{longBase + "a9", longBase + "a10", longBase + "b7"}));

    // Suffixes compare by their value: 65537 after 2, whichever sort.
    channels({"tx65537", "tx2", "ty1"});
    run("opparm nothing method basename");
    EXPECT_EQ(names(cook("nothing")), (Names{"tx2", "tx65537", "ty1"}));
    run("opparm nothing method numsuffix");
    EXPECT_EQ(names(cook("nothing")), (Names{"ty1", "tx2", "tx65537"}));
    // Past the largest suffix a track keeps (CL_SUFFIX_MAX, just under
    // 2^31) the kept values of tx99999999999 and tx3000000000 are equal,
    // and equal keys leave their order to the sort. The sorts compare the
    // names' whole digit runs instead, which settles such a tie by value:
    // one of the orders a tie allows, and the one the numbers give.
    channels({"tx99999999999", "tx3000000000"});
    run("opparm nothing method basename");
    EXPECT_EQ(names(cook("nothing")), (Names{"tx3000000000", "tx99999999999"}));

    // A name the second input repeats picks its channel each time, and the
    // channels it never names still follow, each once: picking as many
    // channels as the input holds does not mean every one was picked.
    channels({"a", "b", "c"});
    source("order", {"a", "a", "a"}, {{0}, {0}, {0}});
    const CL_Clip *repeated = cook("ro");
    ASSERT_NE(repeated, nullptr);
    const Names got = names(repeated);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(Names(got.end() - 2, got.end()), (Names{"b", "c"}));
    EXPECT_EQ(samples(repeated, 3), (std::vector<float>{1, 1.5f}));
    EXPECT_EQ(samples(repeated, 4), (std::vector<float>{2, 2.5f}));
}

// The Scope of the common page limits what the pattern methods and the
// second input pick (the others follow as remaining channels); the sorts
// take every channel whatever the scope. Orders worked by hand from the
// picking rules.
TEST_F(CHOP_ReorderTest, ScopeLimitsThePickedChannels)
{
    struct Case {
        const char *parms;
        bool byInput;
        Names want;
    } cases[] = {
        {"method numeric numpattern '*' scope 'a c'", false, {"c", "a", "b", "d"}},
        {"method numeric numpattern '2 0' scope 'b c'", false, {"b", "a", "c", "d"}},
        {"method character charpattern 'd *' scope 'b d' rempos begin", false,
         {"a", "c", "d", "b"}},
        {"method basename scope 'c'", false, {"a", "b", "c", "d"}},
        {"method numeric numpattern '*' scope 'a'", true, {"a", "b", "c", "d"}},
        {"method numeric numpattern '*' scope 'c'", true, {"c", "a", "b", "d"}},
    };
    source("order", {"c", "a"}, {{0}, {0}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        channels({"d", "c", "b", "a"});
        run("opunwire ro -1");
        if (c.byInput)
            run("opwire order -1 ro");
        run(std::string("opparm ro rempos end remorder alpha ") + c.parms);
        EXPECT_EQ(names(cook("ro")), c.want);
    }
}

// A numeric pattern over many channels lists each channel once and picks
// them in pattern order, with no pass over the numbers already listed per
// number (a synth may hold a great many channels and "*" is the default).
TEST_F(CHOP_ReorderTest, NumericPatternOverManyChannels)
{
    const int count = 200000;
    Names many;
    for (int i = 0; i < count; i++)
        many.push_back("c" + std::to_string(i));
    std::vector<std::vector<float>> data((size_t)count, std::vector<float>{0});
    source("in", many, data);
    run("opparm ro method numeric numpattern '199999 * 5'");
    const CL_Clip *out = cook("ro");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->getNumTracks(), count);
    EXPECT_STREQ(out->getTrack(0)->getName(), "c199999");
    EXPECT_STREQ(out->getTrack(1)->getName(), "c0");
    EXPECT_STREQ(out->getTrack(6)->getName(), "c5");
    EXPECT_STREQ(out->getTrack(count - 1)->getName(), "c199998");
}

} // namespace
