// The Attribute operator: rotation triples found by name and scope, the
// four functions, and the errors of uneven and duplicate triples.
#include <string>
#include <vector>

#include "tests/chop/CHOP_OpFixture.h"

namespace {

// Builds small networks in which an Attribute operator marks channels as rotation triples, then
// cooks them and reads the triples back from the resulting clip. Each test makes a source clip,
// wires it by script command, sets the function and scope, and checks either the triples or the
// error text. The tests share one helper that turns a clip's triples into track names, so
// expectations can be written as plain strings.
class CHOP_AttributeTest : public kvtest::ChopOpFixture {
protected:
    // The clip's triples as track names "x y z".
    static std::vector<std::string> triples(const CL_Clip *clip)
    {
        std::vector<std::string> got;
        int x = 0, y = 0, z = 0;
        // The loop has no count to go by: it stops at the first index for which getRotation
        // returns 0. A null clip gives an empty list. x, y and z receive track indices, not
        // values.
        for (int i = 0; clip && clip->getRotation(i, x, y, z); i++)
            got.push_back(std::string(clip->getTrack(x)->getName()) + " " +
                          clip->getTrack(y)->getName() + " " + clip->getTrack(z)->getName());
        return got;
    }
};

TEST_F(CHOP_AttributeTest, Layout)
{
    kvtest::expectChopLayout("attribute", {2},
        {{"slerp", PRM_WORD_MENU, 1, "0", "pass;replace;append;remove"},
         {"rOrd", PRM_WORD_MENU, 1, "0", "xyz;xzy;yxz;yzx;zxy;zyx"}});
}

TEST_F(CHOP_AttributeTest, TriplesByNameAndScope)
{
    struct Case {
        std::vector<std::string> tracks;
        const char *parms;
        std::vector<std::string> want;
        bool error16;
    } cases[] = {
        {{"tx", "ty", "tz", "rx", "ry", "rz"}, "slerp append", {"rx ry rz"}, false},
        {{"l_rx", "l_ry", "l_rz", "r_rx", "r_ry", "r_rz"},
         "slerp replace",
         {"l_rx l_ry l_rz", "r_rx r_ry r_rz"},
         false},
        {{"rx", "ry"}, "slerp append", {}, true},
        // A scope leaving out ry makes the counts differ.
        {{"rx", "ry", "rz"}, "slerp append scope 'rx rz'", {}, true},
        // Pass Through adds nothing.
        {{"rx", "ry", "rz"}, "slerp pass", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        std::vector<std::vector<float>> data(c.tracks.size(), std::vector<float>{1, 2});
        source("in", c.tracks, data);
        // Scope is put back to '*' before the row's own parameters are applied, so the 'rx rz' row
        // cannot narrow the row after it.
        run("opadd attribute a; opwire in -0 a; opparm a scope '*'");
        run(std::string("opparm a ") + c.parms);
        CL_Clip *out = cook("a");
        if (c.error16) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errors("a").find("The scopes expand to a different number of words."),
                      std::string::npos);
            // A failed cook has no clip, so the checks below would dereference null.
            continue;
        }
        ASSERT_NE(out, nullptr) << errors("a");
        EXPECT_EQ(triples(out), c.want);
        // The channels pass unchanged.
        EXPECT_EQ(names(out), c.tracks);
        EXPECT_EQ(samples(out, 0), (std::vector<float>{1, 2}));
    }
}

TEST_F(CHOP_AttributeTest, FunctionsOnAnInputWithTriples)
{
    source("in", {"rx", "ry", "rz"}, {{0}, {0}, {0}});
    // This leaves one triple on the input of b, which is what the four functions then act on.
    run("opadd attribute a; opwire in -0 a; opparm a slerp append rOrd zyx");
    run("opadd attribute b; opwire a -0 b");
    CL_Clip *a = cook("a");
    ASSERT_NE(a, nullptr);
    // The order is the menu index: zyx is the sixth entry of rOrd, counted from 0.
    EXPECT_EQ(a->getRotationOrder(), 5);
    struct Case {
        const char *fn;
        size_t triples;
        bool error17;
    } cases[] = {{"pass", 1, false}, {"remove", 0, false}, {"replace", 1, false},
                 {"append", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fn);
        run(std::string("opparm b slerp ") + c.fn);
        CL_Clip *out = cook("b");
        if (c.error17) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errors("b").find("Duplicate or invalid slerp groups."), std::string::npos);
            continue;
        }
        ASSERT_NE(out, nullptr) << errors("b");
        EXPECT_EQ(triples(out).size(), c.triples);
        EXPECT_EQ(names(out), (std::vector<std::string>{"rx", "ry", "rz"}));
    }
}

// A synth's file may hold many thousand rotation channels: every triple is
// found and added, and merged on by name, in channel order.
TEST_F(CHOP_AttributeTest, ManyTriples)
{
    // Three channels per joint make 60000 tracks, named j0rx, j0ry, j0rz, j1rx and so on.
    const int count = 20000;
    std::vector<std::string> tracks;
    for (int i = 0; i < count; i++)
        for (const char *axis : {"rx", "ry", "rz"})
            tracks.push_back("j" + std::to_string(i) + axis);
    source("in", tracks, std::vector<std::vector<float>>(tracks.size(), std::vector<float>{0}));
    ASSERT_NE(cook("in"), nullptr) << errors("in");
    run("opadd attribute a; opwire in -0 a; opparm a slerp replace");
    run("opadd merge m; opwire a -0 m");
    for (const char *name : {"a", "m"}) {
        SCOPED_TRACE(name);
        CL_Clip *out = cook(name);
        ASSERT_NE(out, nullptr) << errors(name);
        EXPECT_EQ(out->getNumRotations(), count);
        int x = 0, y = 0, z = 0;
        // This must hold before z is used: if the call failed, z could still be 0 and name the
        // first track. The last triple should end at j19999rz.
        ASSERT_EQ(out->getRotation(count - 1, x, y, z), 1);
        EXPECT_STREQ(out->getTrack(z)->getName(), ("j" + std::to_string(count - 1) + "rz").c_str());
    }
}

} // namespace
