// The Shuffle operator against numpy reshapes: every method, names, the
// zeros it leaves, long names and the budget.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

using Names = std::vector<std::string>;
using Values = std::vector<float>;

class CHOP_ShuffleTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd shuffle sf; opwire in -0 sf");
    }
    // Channels of length samples, each distinct.
    std::vector<Values> channels(const Names &names, int length)
    {
        std::vector<Values> data;
        for (size_t c = 0; c < names.size(); c++) {
            data.emplace_back();
            for (int i = 0; i < length; i++)
                data.back().push_back((float)(c * 100 + i * 3 % 11));
        }
        source("in", names, data);
        return data;
    }
    std::string json(const std::vector<Values> &data)
    {
        std::string s = "[";
        for (size_t i = 0; i < data.size(); i++)
            s += (i ? "," : "") + kvtest::ChopRefCases::list(data[i]);
        return s + "]";
    }
};

TEST_F(CHOP_ShuffleTest, Layout)
{
    kvtest::expectChopLayout("shuffle", {2},
        {{"method", PRM_WORD_MENU, 1, "0",
          "off;swap;seqname;seqall;seqn;seqeveryn;splitall;splitn;spliteveryn"},
         {"nval", PRM_WORD_INT, 1, "3", ""}});
}

TEST_F(CHOP_ShuffleTest, MethodsMatchNumpy)
{
    const Names three = {"tx1", "ty", "tz"};
    const Names five = {"c0", "c1", "c2", "c3", "c4"};
    const Names four = {"a0", "a1", "a2", "a3"};
    const Names byName = {"a1", "a2", "b1", "a3"};
    struct Case {
        Names names;
        int length;
        const char *method;
        int n;
    } cases[] = {
        {three, 1, "off", 3},
        // 3 channels of 100 samples become 100 channels of 3.
        {three, 100, "swap", 3},
        {byName, 6, "seqname", 3},
        {{"b10", "b2", "x", "b1"}, 4, "seqname", 3},
        // "a" (no number) before "a0"; "b01" and "b1" share a number, so
        // the second step takes b01 again.
        {{"a0", "a", "a1", "b01", "b1"}, 3, "seqname", 3},
        {five, 6, "seqall", 3},
        // N 2 on five channels: three, the last padded with zeros.
        {five, 6, "seqn", 2},
        {five, 6, "seqn", 9},
        {four, 5, "seqeveryn", 2},
        {five, 5, "seqeveryn", 2},
        {three, 4, "splitall", 3},
        // N 4 on 10 samples: three pieces, the last extended by its hold.
        {{"tx"}, 10, "splitn", 4},
        {three, 9, "splitn", 3},
        {{"tx"}, 10, "spliteveryn", 3},
        {three, 7, "spliteveryn", 2},
    };
    kvtest::ChopRefCases refs;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.n));
        const std::vector<Values> x = channels(c.names, c.length);
        run(std::string("opparm sf method ") + c.method + " nval " + std::to_string(c.n));
        const CL_Clip *out = cook("sf");
        ASSERT_NE(out, nullptr);
        std::vector<Values> got;
        for (int i = 0; i < out->getNumTracks(); i++)
            got.push_back(samples(out, i));
        refs.add("shuffle", std::string(c.method) + " " + std::to_string(c.n),
                 "\"names\":" + kvtest::ChopRefCases::list(c.names) + ",\"x\":" + json(x) + ",\"method\":\"" +
                     c.method + "\",\"n\":" + std::to_string(c.n),
                 "{\"names\":" + kvtest::ChopRefCases::list(names(out)) + ",\"data\":" + json(got) + "}");
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "channel_order_ref.py", &report)) << report;
}

TEST_F(CHOP_ShuffleTest, LongNamesScopeAndBudget)
{
    // Split piece names keep the whole channel name, past 511 characters:
    // cut to a fixed buffer, the pieces of two long channels that differ
    // only past the cut would lose their own names to made-up unique ones.
    const std::string name(600, 'n');
    channels({name}, 3);
    run("opparm sf method splitall");
    EXPECT_EQ(names(cook("sf")), (Names{name + "0", name + "1", name + "2"}));

    // Pieces whose names collide with others are made unique.
    channels({"t", "t1"}, 11);
    run("opparm sf method splitn nval 1");
    const Names got = names(cook("sf"));
    ASSERT_EQ(got.size(), 22u);
    for (size_t i = 0; i < got.size(); i++)
        for (size_t j = 0; j < i; j++)
            EXPECT_NE(got[i], got[j]);

    // Sequence by Name joins only scoped channels.
    channels({"a1", "a2", "b1"}, 2);
    run("opparm sf method seqname scope 'a*'");
    EXPECT_EQ(names(cook("sf")), (Names{"a"}));

    // Far more channels than a clip may hold, by splitting: a million
    // one-sample channels pass the sample budget while their headers and
    // names would hold far more than their samples.
    source("in", {"a", "b"}, {Values(600000, 1.0f), Values(600000, 2.0f)});
    for (const char *method : {"splitall", "splitn nval 1", "spliteveryn nval 600000"}) {
        SCOPED_TRACE(method);
        run(std::string("opparm sf scope '*' method ") + method);
        EXPECT_EQ(cook("sf"), nullptr);
        EXPECT_NE(errors("sf").find("more than 1048576 channels"), std::string::npos)
            << errors("sf");
    }
}

} // namespace
