// The Object operator: relative positions and rotations of objects against
// scipy's Rotation (row vectors), distances, bearings of points, channel
// names, the errors of missing objects and point channels, and the budget
// of its range.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "op/OP_Director.h"
#include "op/OP_RootNetwork.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_ObjectTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opcf /obj\nopadd null tgt\nopadd null ref\nopadd geo geo1");
        // One sample, at time 0.
        run("opadd object o; opparm o units samples start 0 end 0 target tgt reference ref");
    }
    // Places an object: translation and rotation (degrees).
    void place(const char *name, const float t[3], const float r[3])
    {
        std::ostringstream cmd;
        cmd << "opcf /obj\nopparm " << name << " t " << t[0] << " " << t[1] << " " << t[2]
            << " r " << r[0] << " " << r[1] << " " << r[2];
        run(cmd.str());
    }
    std::vector<float> first(const char *compute)
    {
        run(std::string("opparm o compute ") + compute);
        std::vector<float> v;
        const CL_Clip *out = cook("o");
        EXPECT_NE(out, nullptr) << errors("o");
        for (int i = 0; out && i < out->getNumTracks(); i++)
            v.push_back((*out->getTrack(i))(0));
        return v;
    }
};

TEST_F(CHOP_ObjectTest, Layout)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("object", {9, 6},
        {{"target", PRM_WORD_STRING, 1, "", nullptr},
         {"ntarget", PRM_WORD_STRING, 1, "", ""},
         {"reference", PRM_WORD_STRING, 1, "", nullptr},
         {"nreference", PRM_WORD_STRING, 1, "", ""},
         {"compute", PRM_WORD_MENU, 1, "0", "translate;rotate;bearing;singlebear;distance;invsqr"},
         {"rOrd", PRM_WORD_MENU, 1, "0", "xyz;xzy;yxz;yzx;zxy;zyx"},
         {"bearingref", PRM_WORD_MENU, 1, "2", "x;y;z;vector"},
         {"bearing", PRM_WORD_XYZ, 3, "0,0,1", ""},
         {"tscope", PRM_WORD_STRING, 3, "tx,ty,tz", ""},
         {"nameformat", PRM_WORD_MENU, 1, "0", "channel;target;reference"},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "10", ""},
         {"left", PRM_WORD_MENU, 1, "0", extend},
         {"right", PRM_WORD_MENU, 1, "0", extend},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_ObjectTest, RelativeTransformsAgainstScipy)
{
    struct Case {
        float t[3], r[3], rt[3], rr[3];
    } cases[] = {
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 90, 0}},
        {{1, 2, 3}, {10, 20, 30}, {0.5f, 0, -1}, {0, 90, 0}},
        {{-2, 0.5f, 4}, {45, -30, 120}, {1, 1, 1}, {-20, 10, 70}},
        {{0, 0, 0}, {0, 0, 0}, {3, -4, 0}, {180, 0, 0}},
    };
    std::ostringstream json;
    json.precision(9);
    json << "[";
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        place("tgt", c.t, c.r);
        place("ref", c.rt, c.rr);
        const std::vector<float> t = first("translate"), r = first("rotate");
        ASSERT_EQ(t.size(), 3u);
        ASSERT_EQ(r.size(), 3u);
        auto list = [](const float *v) {
            return kvtest::ChopRefCases::list(std::vector<float>(v, v + 3));
        };
        json << (i ? ",\n" : "") << "{\"target\":{\"t\":" << list(c.t) << ",\"r\":" << list(c.r)
             << "},\"reference\":{\"t\":" << list(c.rt) << ",\"r\":" << list(c.rr)
             << "},\"got\":{\"t\":" << kvtest::ChopRefCases::list(t)
             << ",\"r\":" << kvtest::ChopRefCases::list(r) << "}}";
        const float d = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        EXPECT_NEAR(first("distance")[0], d, 1e-5f);
    }
    json << "]\n";
    std::string report;
    EXPECT_EQ(reference("object_ref.py", json.str(), &report), 0) << report;
    // A target 1 along world x from a reference turned 90 degrees about y
    // lies along the reference's z axis. Departure: the position is the
    // relative transform's translation row, as a scale-rotate-translate
    // split gives it; split translate first ("trs") it would stay (1, 0, 0)
    // in world axes, contradicting this very case.
    const float zero[3] = {0, 0, 0}, x[3] = {1, 0, 0}, turned[3] = {0, 90, 0};
    place("tgt", x, zero);
    place("ref", zero, turned);
    const std::vector<float> t = first("translate");
    EXPECT_NEAR(t[0], 0, 1e-5f);
    EXPECT_NEAR(t[2], 1, 1e-5f);
    // Coincident objects.
    place("tgt", x, turned);
    place("ref", x, zero);
    EXPECT_NEAR(first("distance")[0], 0, 1e-6f);
    EXPECT_EQ(first("invsqr")[0], 100000.0f);
}

TEST_F(CHOP_ObjectTest, PointsBearingsAndNames)
{
    source("p", {"tx", "ty", "tz"}, {{1}, {0}, {0}});
    source("q", {"tx", "ty", "tz"}, {{0}, {0}, {0}});
    run("opwire p -0 o; opwire q -1 o");
    EXPECT_EQ(first("translate"), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(first("rotate"), (std::vector<float>{0, 0, 0}));
    EXPECT_FLOAT_EQ(first("distance")[0], 1);
    EXPECT_FLOAT_EQ(first("invsqr")[0], 1);
    // Against the z axis, the x direction is perpendicular: 0; along the
    // x axis -90; a zero bearing vector is the z axis.
    EXPECT_NEAR(first("singlebear")[0], 0, 1e-5f);
    run("opparm o bearingref x");
    EXPECT_NEAR(first("singlebear")[0], -90, 1e-4f);
    run("opparm o bearingref vector bearing 0 0 0");
    EXPECT_NEAR(first("singlebear")[0], 0, 1e-5f);
    // The rotation turning z onto x: 90 degrees about y.
    run("opparm o bearingref z");
    const std::vector<float> b = first("bearing");
    EXPECT_NEAR(b[0], 0, 1e-4f);
    EXPECT_NEAR(b[1], 90, 1e-4f);
    EXPECT_NEAR(b[2], 0, 1e-4f);
    // Names: a side from an input has no name part.
    run("opparm o nameformat target");
    EXPECT_EQ(names(cook("o")), (std::vector<std::string>{":rx", ":ry", ":rz"}));
    run("opunwire o 0; opparm o target geo1 compute translate");
    EXPECT_EQ(names(cook("o")), (std::vector<std::string>{"geo1:tx", "geo1:ty", "geo1:tz"}));
    // Point scope entries of several patterns take the first match.
    source("q", {"a", "posx", "posy", "posz"}, {{7}, {2}, {0}, {0}});
    run("opparm o nameformat channel tscope 'nope,posx' 'posy posz' 'posz'");
    const std::vector<float> t = first("translate");
    EXPECT_FLOAT_EQ(t[1], 0);
}

// The rotation channels hold the angle triple the decomposition answers for
// the operator's rotate order, not just some triple of the same rotation:
// of the two, the one whose last rotation has a non-negative cosine (so
// 120 degrees about z reads (-180, -180, -60) in order xyz). Quarter turns
// of an object come out as set: its transform is built in double, where
// cos 90° rounds to a small positive number. Values from the decomposition
// steps worked by hand for a reference at the origin.
TEST_F(CHOP_ObjectTest, RotationChannelsTakeTheDecompositionsTriple)
{
    struct Case {
        float r[3];
        const char *order;
        float want[3];
    } cases[] = {
        {{0, 0, 90}, "xyz", {0, 0, 90}},
        {{90, 0, 0}, "xyz", {90, 0, 0}},
        {{0, 90, 0}, "xyz", {0, 90, 0}},
        {{0, 0, 120}, "xyz", {-180, -180, -60}},
        {{0, 0, 120}, "zyx", {0, 0, 120}},
        {{0, 0, 120}, "yzx", {0, 0, -240}},
    };
    const float zero[3] = {0, 0, 0};
    place("ref", zero, zero);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r[0] << " " << c.r[1] << " "
                                        << c.r[2] << " " << c.order);
        place("tgt", zero, c.r);
        run(std::string("opparm o rOrd ") + c.order);
        const std::vector<float> r = first("rotate");
        ASSERT_EQ(r.size(), 3u) << errors("o");
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(r[k], c.want[k], 1e-3f) << k;
    }
}

// One side an object, the other a point of an input: a point reference is
// taken off the target's world translation and leaves its rotation; a
// point target is carried into the reference object's axes and takes the
// rotation of its inverse. Values worked by hand (row vectors: a turn of
// 90 degrees about y sends x to -z, its inverse sends x to +z).
TEST_F(CHOP_ObjectTest, AnObjectAgainstAPoint)
{
    struct Case {
        const char *label;
        int pointInput; // 0: the target is the point, 1: the reference
        float point[3], objT[3], objR[3];
        float pos[3], rot[3];
    } cases[] = {
        {"point reference off the target", 1, {1, 0, 0}, {1, 2, 3}, {0, 0, 0},
         {0, 2, 3}, {0, 0, 0}},
        {"turned target keeps its turn", 1, {0, 1, 0}, {2, 1, 0}, {0, 45, 0},
         {2, 0, 0}, {0, 45, 0}},
        {"point target in a turned reference", 0, {1, 0, 0}, {0, 0, 0}, {0, 0, 90},
         {0, -1, 0}, {0, 0, -90}},
        {"point target off a moved reference", 0, {1, 0, 0}, {2, 0, 0}, {0, 0, 0},
         {-1, 0, 0}, {0, 0, 0}},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string p = "p" + std::to_string(index++);
        source(p, {"tx", "ty", "tz"}, {{c.point[0]}, {c.point[1]}, {c.point[2]}});
        run("opunwire o 0; opunwire o 1");
        run("opwire " + p + (c.pointInput ? " -1 o" : " -0 o"));
        place(c.pointInput ? "tgt" : "ref", c.objT, c.objR);
        const std::vector<float> t = first("translate"), r = first("rotate");
        ASSERT_EQ(t.size(), 3u) << errors("o");
        ASSERT_EQ(r.size(), 3u);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(t[k], c.pos[k], 1e-5f) << k;
            EXPECT_NEAR(r[k], c.rot[k], 1e-3f) << k;
        }
    }
}

// The bearing axis turns with the reference object's own rotation, split
// from its world transform in the order objects build it by default
// (scale, rotate, translate). The order code 0 (translate, rotate, scale)
// is not used there on purpose: split that way, this unevenly scaled
// reference's 30-degree turn is lost (the answer would be 30 degrees off,
// the axis not turned at all), a plainly wrong bearing.
TEST_F(CHOP_ObjectTest, BearingAxisTurnsWithAScaledReference)
{
    source("p", {"tx", "ty", "tz"}, {{1}, {1}, {0}});
    run("opwire p -0 o; opparm o bearingref x");
    run("opcf /obj\nopparm ref r 0 0 30 s 1 3 1");
    // numpy, row vectors: W = diag(1, 3, 1) R (R: 30 degrees about z as
    // scipy's from_euler("xyz").as_matrix().T), d = unit((1, 1, 0, 1) W^-1),
    // b = unit((1, 0, 0) R), degrees(acos(d . b)) - 90.
    EXPECT_NEAR(first("singlebear")[0], -65.10390936f, 1e-3f);
}

TEST_F(CHOP_ObjectTest, ErrorsAndRange)
{
    run("opparm o target nosuch");
    EXPECT_EQ(cook("o"), nullptr);
    EXPECT_NE(errors("o").find("Could not find the object 'nosuch'."), std::string::npos);
    source("q", {"a", "b", "c"}, {{0}, {0}, {0}});
    run("opparm o target tgt; opwire q -1 o");
    EXPECT_EQ(cook("o"), nullptr);
    EXPECT_NE(errors("o").find("Could not find three input tracks"), std::string::npos);
    // A range over time: an animated target follows it, sample by sample.
    run("opunwire o 1");
    run("chadd /obj/tgt tx\nchkey -t 0 -F '$T * 2' /obj/tgt/tx");
    run("opparm o start 0 end 60 units samples");
    const CL_Clip *out = cook("o");
    ASSERT_NE(out, nullptr) << errors("o");
    ASSERT_EQ(out->getTrackLength(), 61);
    const float fps = CHOPgetFrameRate();
    for (int i = 0; i <= 60; i += 15)
        EXPECT_NEAR((*out->getTrack(0))(i), 2.0f * i / fps, 1e-4f) << i;
    // More samples than the budget allows is refused before any cook.
    run("opparm o end 1e9");
    EXPECT_EQ(cook("o"), nullptr);
    EXPECT_NE(errors("o").find("samples"), std::string::npos) << errors("o");
}

// The objects are those of the project the operator belongs to: with
// another project current (one loading beside it, say), the cook still
// finds its own target and reference and follows their moves.
TEST_F(CHOP_ObjectTest, ReadsTheObjectsOfItsOwnProject)
{
    const float at[3] = {1, 2, 3}, moved[3] = {4, 5, 6}, none[3] = {0, 0, 0};
    place("tgt", at, none);
    const std::vector<float> before = first("translate");
    ASSERT_EQ(before.size(), 3u);
    place("tgt", moved, none);
    OP_Director other("director");
    OP_RootNetwork *previous = OPsetRootNetwork(&other);
    const CL_Clip *out = cook("o");
    std::vector<float> v;
    for (int i = 0; out && i < out->getNumTracks(); i++)
        v.push_back((*out->getTrack(i))(0));
    const std::string message = errors("o");
    OPsetRootNetwork(previous);
    EXPECT_EQ(before, std::vector<float>({1, 2, 3}));
    ASSERT_NE(out, nullptr) << message;
    EXPECT_EQ(v, std::vector<float>({4, 5, 6}));
}

// Rotations over a range come out continuous: the target turns 20 degrees
// about z per sample, up to 300, and the samples past 180 keep counting up
// instead of jumping to the equivalent negative angles. Values by hand.
TEST_F(CHOP_ObjectTest, RotationsAreUnwrappedAlongTheRange)
{
    const float fps = CHOPgetFrameRate();
    std::ostringstream key;
    key << "chadd /obj/tgt rz\nchkey -t 0 -F '$T * " << 20.0f * fps << "' /obj/tgt/rz";
    run(key.str());
    run("opparm o start 0 end 15 units samples compute rotate");
    const CL_Clip *out = cook("o");
    ASSERT_NE(out, nullptr) << errors("o");
    ASSERT_EQ(out->getNumTracks(), 3);
    ASSERT_EQ(out->getTrackLength(), 16);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((*out->getTrack(0))(i), 0, 1e-3f);
        EXPECT_NEAR((*out->getTrack(1))(i), 0, 1e-3f);
        EXPECT_NEAR((*out->getTrack(2))(i), 20.0f * i, 1e-3f);
    }
    // The samples are taken at fixed times: the animated target does not
    // make the node follow time, an animated parameter does.
    EXPECT_FALSE(node("o")->flags().timeDependent);
    run("chadd /ch/ch1/o defval\nchkey -t 0 -F '$T' /ch/ch1/o/defval");
    ASSERT_NE(cook("o"), nullptr) << errors("o");
    EXPECT_TRUE(node("o")->flags().timeDependent);
}

// The Name field, when filled, names the target in place of the object
// menu, for the lookup and for the channel names alike.
TEST_F(CHOP_ObjectTest, NameFieldOverridesTheObjectMenu)
{
    const float at[3] = {1, 2, 3}, none[3] = {0, 0, 0};
    place("tgt", at, none);
    EXPECT_EQ(first("translate"), (std::vector<float>{1, 2, 3}));
    run("opparm o ntarget geo1 nameformat target");
    EXPECT_EQ(first("translate"), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(names(cook("o")), (std::vector<std::string>{"geo1:tx", "geo1:ty", "geo1:tz"}));
}

} // namespace
