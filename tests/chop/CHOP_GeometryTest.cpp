// The Geometry operator: static points of a surface operator as channels
// (positions, attribute components, groups, a transform object), the scope
// errors, animated points per channel (by point number or by an
// attribute), the budget of its range, and warm cooks that make no heap
// call yet rebuild what a changed scope or geometry asks for.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "op/OP_Context.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvAllocCounter.h"
#include "util/UT_Interrupt.h"

namespace {

using GeoSamples = std::vector<float>;

// Two points with a colour and an id.
const char *const theGeometryPoints =
    "PGEO V5\nNPoints 3 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
    "NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
    "Cd 3 float 1 1 1\nid 1 int 0\n"
    "0 0 0 1 (0.1 0.2 0.3 9)\n1 2 3 1 (0.4 0.5 0.6 7)\n-1 -2 -3 0.5 (0.7 0.8 0.9 8)\n"
    "beginExtra\nendExtra\n";

class CHOP_GeometryTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        const std::string path = dir.file("points.kvg");
        ASSERT_TRUE(kvtest::writeFile(path, theGeometryPoints));
        run("opcf /obj\nopadd geo geo1\nopadd null xf\nopcf geo1\nopadd box box1\n"
            "opadd file pts\nopadd circle c4\nopparm pts file '" + path + "'");
        run("opadd geometry g");
    }
    CL_Clip *cookGeo(const std::string &parms)
    {
        run("opparm g " + parms);
        return cook("g");
    }
    // Every track's name and samples, in track order.
    static std::vector<std::pair<std::string, GeoSamples>> tracks(const CL_Clip *clip)
    {
        std::vector<std::pair<std::string, GeoSamples>> out;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            out.emplace_back(clip->getTrack(i)->getName(), samples(clip, i));
        return out;
    }
    // The heap calls of the cooking thread during one forced cook of g.
    long warmGeoCookCalls()
    {
        CHOP_Node *g = node("g");
        return kvtest::threadHeapCalls([g] { g->forceCook(); });
    }
};

TEST_F(CHOP_GeometryTest, Layout)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("geometry", {8, 6},
        {{"object", PRM_WORD_STRING, 1, "", nullptr},
         {"sop", PRM_WORD_STRING, 1, "", nullptr},
         {"group", PRM_WORD_STRING, 1, "", nullptr},
         {"method", PRM_WORD_MENU, 1, "0", "static;animated"},
         {"attribscope", PRM_WORD_STRING, 1, "P", ""},
         {"renamescope", PRM_WORD_STRING, 1, "tx ty tz", ""},
         {"transobj", PRM_WORD_STRING, 1, "none", nullptr},
         {"organize", PRM_WORD_STRING, 1, "", ""},
         {"start", PRM_WORD_FLOAT, 1, "0", ""},
         {"end", PRM_WORD_FLOAT, 1, "10", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", extend},
         {"right", PRM_WORD_MENU, 1, "0", extend},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
    // Its rate is its own Sample Rate, never matched to inputs.
    ASSERT_NE(node("g"), nullptr);
    EXPECT_EQ(node("g")->usesRateMatch(), 0);
}

TEST_F(CHOP_GeometryTest, StaticPoints)
{
    // Without an object there is no surface operator.
    EXPECT_EQ(cook("g"), nullptr);
    EXPECT_NE(errors("g").find("Invalid Input SOP."), std::string::npos);
    // A box: 8 samples of tx, ty and tz at its corners.
    run("opcf /obj/geo1\nopparm box1 consolidatepts 1");
    CL_Clip *out = cookGeo("object geo1 sop box1");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(names(out), (std::vector<std::string>{"tx", "ty", "tz"}));
    ASSERT_EQ(out->getTrackLength(), 8);
    std::set<std::vector<float>> corners;
    for (int i = 0; i < 8; i++)
        corners.insert({(*out->getTrack(0))(i), (*out->getTrack(1))(i), (*out->getTrack(2))(i)});
    EXPECT_EQ(corners.size(), 8u);
    for (const auto &c : corners)
        for (float v : c)
            EXPECT_EQ(std::fabs(v), 0.5f);
    // The file's points, taken into an object moved 1 along x.
    out = cookGeo("sop pts");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(samples(out, "tx"), (GeoSamples{0, 1, -1}));
    run("opcf /obj\nopparm xf t 1 0 0 r 0 0 90");
    out = cookGeo("transobj xf attribscope 'P Pw' renamescope 'x y z w'");
    ASSERT_NE(out, nullptr) << errors("g");
    // Row vectors through the object's matrix: (x, y, z, w) R + w t.
    EXPECT_NEAR(samples(out, "x")[1], -2 + 1, 1e-5f);
    EXPECT_NEAR(samples(out, "y")[1], 1, 1e-5f);
    EXPECT_NEAR(samples(out, "x")[2], 2 + 0.5f, 1e-5f);
    EXPECT_EQ(samples(out, "w"), (GeoSamples{1, 1, 0.5f}));
    // One component of an attribute; integers become floats.
    out = cookGeo("transobj none attribscope 'Cd(1) id' renamescope 'g id'");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(samples(out, "g"), (GeoSamples{0.2f, 0.5f, 0.8f}));
    EXPECT_EQ(samples(out, "id"), (GeoSamples{9, 7, 8}));
    // A point group by numbers, in group order.
    out = cookGeo("group '2 0' attribscope P renamescope 'tx ty tz'");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(samples(out, "ty").size(), 2u);
    // The display child serves as well.
    run("opparm g group ''");
    run("opcf /obj/geo1\nopset -d on pts");
    out = cookGeo("sop __display_sop__");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(out->getTrackLength(), 3);
}

// The default value is read at the cook's time and given to every channel
// when either side extends by it; the extend types come from the menus.
TEST_F(CHOP_GeometryTest, DefaultValueFollowsTheCookTime)
{
    expression("g", "defval", "$T * 10 + 1");
    run("opparm g object geo1 sop pts");
    struct Case {
        const char *left, *right;
        float t;
        int wantLeft, wantRight;
        float defval; // 0: not set (neither side is Default Value)
    } cases[] = {{"default", "slope", 0, 4, 1, 1},
                 {"cycle", "default", 1, 2, 4, 11},
                 {"mirror", "hold", 1, 3, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.t);
        run(std::string("opparm g left ") + c.left + " right " + c.right);
        CL_Clip *out = cook("g", c.t);
        ASSERT_NE(out, nullptr) << errors("g");
        ASSERT_EQ(out->getNumTracks(), 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(out->getTrack(i)->getLeftExtend(), c.wantLeft);
            EXPECT_EQ(out->getTrack(i)->getRightExtend(), c.wantRight);
            EXPECT_EQ(out->getTrack(i)->getDefault(), c.defval);
        }
    }
}

TEST_F(CHOP_GeometryTest, ScopeErrors)
{
    EXPECT_EQ(cookGeo("object geo1 sop pts attribscope P renamescope 'x y'"), nullptr);
    const std::string e = errors("g");
    EXPECT_NE(e.find("The scopes expand to a different number of words."), std::string::npos);
    EXPECT_NE(e.find("3 Attribute Token(s):  P"), std::string::npos) << e;
    EXPECT_NE(e.find("2 Rename Token(s)   :  x y"), std::string::npos) << e;
    EXPECT_EQ(cookGeo("attribscope 'Cd(3)' renamescope 'x'"), nullptr);
    EXPECT_NE(errors("g").find("Invalid index specified for attribute Cd."), std::string::npos);
    // An unknown attribute gives no component, so the counts differ.
    EXPECT_EQ(cookGeo("attribscope 'nosuch' renamescope 'x'"), nullptr);
    EXPECT_EQ(cookGeo("attribscope 'P' renamescope 'x y z' rate 0"), nullptr);
    EXPECT_NE(errors("g").find("Sample rate is zero."), std::string::npos);
}

// Rename Scope is expanded as a pattern list, brackets included: the
// default position scope under "t[xyz]" names tx, ty and tz, and one
// component of P picked by its index is that coordinate alone.
TEST_F(CHOP_GeometryTest, RenameScopeExpandsBracketPatterns)
{
    CL_Clip *out = cookGeo("object geo1 sop pts attribscope P renamescope 't[xyz]'");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(names(out), (std::vector<std::string>{"tx", "ty", "tz"}));
    EXPECT_EQ(samples(out, "tz"), (GeoSamples{0, 3, -3}));
    out = cookGeo("attribscope 'P(1) Cd(2)' renamescope 'y b'");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(samples(out, "y"), (GeoSamples{0, 2, -2}));
    EXPECT_EQ(samples(out, "b"), (GeoSamples{0.3f, 0.6f, 0.9f}));
}

TEST_F(CHOP_GeometryTest, AnimatedPoints)
{
    // Four points on a circle whose radius grows with time.
    run("opcf /obj/geo1\nopparm c4 type poly divs 4\nchadd c4 radx rady\n"
        "chkey -t 0 -F '1 + $T' /obj/geo1/c4/radx\nchkey -t 0 -F '1 + $T' /obj/geo1/c4/rady");
    CL_Clip *out = cookGeo("object geo1 sop c4 method animated units samples start 30 end 0 "
                           "rate 30");
    ASSERT_NE(out, nullptr) << errors("g");
    ASSERT_EQ(out->getNumTracks(), 12);
    EXPECT_EQ(names(out)[0], "tx0");
    EXPECT_EQ(names(out)[11], "tz3");
    // Start and End swapped: samples 0 .. 30.
    EXPECT_EQ(out->getStart(), 0);
    ASSERT_EQ(out->getTrackLength(), 31);
    for (int s = 0; s <= 30; s += 10)
        for (int p = 0; p < 4; p++) {
            const float x = (*out->getTrack(3 * p))(s), y = (*out->getTrack(3 * p + 1))(s);
            EXPECT_NEAR(std::sqrt(x * x + y * y), 1 + s / 30.0f, 1e-4f) << s << " " << p;
        }
    // Organized by an attribute: channels by the points' ids.
    out = cookGeo("sop pts organize id start 0 end 2");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(names(out), (std::vector<std::string>{"tx9", "ty9", "tz9", "tx7", "ty7", "tz7",
                                                    "tx8", "ty8", "tz8"}));
    EXPECT_EQ(samples(out, "ty7"), (GeoSamples{2, 2, 2}));
    // A range past the budget is refused before the surface operator cooks.
    EXPECT_EQ(cookGeo("end 1e8"), nullptr);
    EXPECT_NE(errors("g").find("samples"), std::string::npos) << errors("g");
    EXPECT_EQ(cookGeo("end 1e30"), nullptr);
    EXPECT_NE(errors("g").find("The range is not finite."), std::string::npos) << errors("g");
}

// Geometry of another time may hold its point attributes in another
// order, or lack one: each sample reads the attribute by name in the
// geometry of its own time (never at the first sample's byte offset, which
// there names another attribute or lies past the point's data), and a
// missing one leaves the sample as the channel holds it.
TEST_F(CHOP_GeometryTest, AnimatedAttributesFollowEachSamplesGeometry)
{
    const int fps = (int)std::lround(CHOPgetFrameRate(*node("g")));
    const char *const frames[] = {
        ("NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
         "Cd 3 float 1 1 1\nid 1 int 0\n"
         "0 0 0 1 (1 0.2 0.3 9)\n1 2 3 1 (2 0.5 0.6 7)\n"),
        ("NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
         "id 1 int 0\nCd 3 float 1 1 1\n"
         "0 0 0 1 (5 1 0.22 0.33)\n1 2 3 1 (6 2 0.55 0.66)\n"),
        ("NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
         "id 1 int 0\n0 0 0 1 (3)\n1 2 3 1 (4)\n")};
    // Samples at 0, 1 and 2 seconds: frames 1, fps + 1 and 2 fps + 1.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(kvtest::writeFile(dir.file("t" + std::to_string(i * fps + 1) + ".kvg"),
            std::string("PGEO V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n") +
                frames[i] + "beginExtra\nendExtra\n"));
    run("opcf /obj/geo1\nopparm pts file '" + dir.file("t") + "$F.kvg'");
    CL_Clip *out = cookGeo("object geo1 sop pts method animated units seconds start 0 end 3 "
                           "rate 1 attribscope 'Cd(1) id' renamescope 'g id'");
    ASSERT_NE(out, nullptr) << errors("g");
    ASSERT_EQ(out->getTrackLength(), 3);
    EXPECT_EQ(names(out), (std::vector<std::string>{"g0", "id0", "g1", "id1"}));
    EXPECT_EQ(samples(out, "g0"), (GeoSamples{0.2f, 0.22f, 0}));
    EXPECT_EQ(samples(out, "g1"), (GeoSamples{0.5f, 0.55f, 0}));
    EXPECT_EQ(samples(out, "id0"), (GeoSamples{9, 5, 3}));
    EXPECT_EQ(samples(out, "id1"), (GeoSamples{7, 6, 4}));
    // Organized by the first colour component (1 and 2 where it exists):
    // the time without it keys no point, so its points fill no channel.
    out = cookGeo("attribscope P renamescope 'x y z' organize Cd");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(names(out), (std::vector<std::string>{"x1", "y1", "z1", "x2", "y2", "z2"}));
    EXPECT_EQ(samples(out, "y2"), (GeoSamples{2, 2, 0}));
}

// Each sample finds every scoped attribute again by name, type and size
// in its own geometry: all components of an attribute follow it to its
// new offset, an attribute added in front moves the others, one whose type
// or size changed is missing at that time (the sample stays 0), and one
// that appears only after the first sample is not in the scope.
TEST_F(CHOP_GeometryTest, AnimatedAttributesOfEachSampleByNameTypeAndSize)
{
    const int fps = (int)std::lround(CHOPgetFrameRate(*node("g")));
    const std::string header = "NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n";
    struct Case {
        const char *what;
        const char *frames[3]; // attribute count, dictionary and points
        const char *scope, *rename;
        std::vector<std::pair<const char *, GeoSamples>> expect; // empty: refused
    };
    const Case cases[] = {
        {"all components of one attribute move with it",
         {"2\nCd 3 float 0 0 0\nid 1 int 0\n0 0 0 1 (1 2 3 9)\n1 1 1 1 (4 5 6 8)\n",
          "2\nid 1 int 0\nCd 3 float 0 0 0\n0 0 0 1 (9 11 12 13)\n1 1 1 1 (8 14 15 16)\n",
          "2\nw 2 float 0 0\nCd 3 float 0 0 0\n0 0 0 1 (0 0 21 22 23)\n1 1 1 1 (0 0 24 25 26)\n"},
         "Cd", "r g b",
         {{"r0", {1, 11, 21}}, {"g0", {2, 12, 22}}, {"b0", {3, 13, 23}},
          {"r1", {4, 14, 24}}, {"g1", {5, 15, 25}}, {"b1", {6, 16, 26}}}},
        {"a changed type or size is missing at that time",
         {"2\nCd 3 float 0 0 0\nid 1 int 0\n0 0 0 1 (1 2 3 9)\n1 1 1 1 (4 5 6 8)\n",
          "2\nCd 3 int 0 0 0\nid 1 float 0\n0 0 0 1 (7 7 7 7)\n1 1 1 1 (7 7 7 7)\n",
          "2\nid 1 int 0\nCd 4 float 0 0 0 0\n0 0 0 1 (5 7 7 7 7)\n1 1 1 1 (6 7 7 7 7)\n"},
         "Cd(2) id", "b id",
         {{"b0", {3, 0, 0}}, {"id0", {9, 0, 5}}, {"b1", {6, 0, 0}}, {"id1", {8, 0, 6}}}},
        {"an attribute added in front moves the scoped one",
         {"1\nid 1 int 0\n0 0 0 1 (9)\n1 1 1 1 (8)\n",
          "2\nCd 3 float 0 0 0\nid 1 int 0\n0 0 0 1 (1 2 3 5)\n1 1 1 1 (4 5 6 4)\n",
          "1\nid 1 int 0\n0 0 0 1 (3)\n1 1 1 1 (2)\n"},
         "id", "i", {{"i0", {9, 5, 3}}, {"i1", {8, 4, 2}}}},
        {"an attribute that appears after the first sample is not in the scope",
         {"1\nid 1 int 0\n0 0 0 1 (9)\n1 1 1 1 (8)\n",
          "2\nid 1 int 0\nCd 3 float 0 0 0\n0 0 0 1 (5 1 2 3)\n1 1 1 1 (4 4 5 6)\n",
          "1\nid 1 int 0\n0 0 0 1 (3)\n1 1 1 1 (2)\n"},
         "id Cd", "i r g b", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Samples at 0, 1 and 2 seconds: frames 1, fps + 1 and 2 fps + 1.
        for (int i = 0; i < 3; i++)
            ASSERT_TRUE(kvtest::writeFile(
                dir.file("a" + std::to_string(i * fps + 1) + ".kvg"),
                std::string("PGEO V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                            "NPointAttrib ") +
                    c.frames[i][0] + " " + header + (c.frames[i] + 2) +
                    "beginExtra\nendExtra\n"));
        run("opcf /obj/geo1\nopparm pts file '" + dir.file("a") + "$F.kvg'");
        CL_Clip *out = cookGeo(std::string("object geo1 sop pts method animated units seconds "
                                           "start 0 end 3 rate 1 attribscope '") +
                               c.scope + "' renamescope '" + c.rename + "'");
        if (c.expect.empty()) {
            EXPECT_EQ(out, nullptr);
            EXPECT_NE(errors("g").find("The scopes expand to a different number of words."),
                      std::string::npos) << errors("g");
            continue;
        }
        ASSERT_NE(out, nullptr) << errors("g");
        std::vector<std::string> want;
        for (const auto &e : c.expect)
            want.push_back(e.first);
        EXPECT_EQ(names(out), want);
        for (const auto &e : c.expect)
            EXPECT_EQ(samples(out, e.first), e.second) << e.first;
    }
}

// A cook whose parameters and geometry are those of the cook before it
// makes no heap call on the cooking thread (the clip keeps its tracks, the
// parsed scopes and the channel table are kept), and gives the same tracks.
TEST_F(CHOP_GeometryTest, WarmCookMakesNoHeapCall)
{
    struct Case {
        const char *label;
        const char *parms;
    };
    // Scope texts longer than a short string holds, and channel names too.
    const Case cases[] = {
        {"static default scopes", "method static"},
        {"static components and a transform object",
         "method static attribscope 'Cd(1) id P Pw' "
         "renamescope 'green identity posx posy posz posw' transobj xf"},
        {"animated by point number",
         "method animated units samples start 0 end 40 rate 30 "
         "attribscope 'P Cd id' renamescope 'tx ty tz red_channel green_channel blue_channel id'"},
        {"animated organized by id", "method animated units samples start 0 end 40 rate 30 "
                                     "attribscope P renamescope 'x y z' organize id"},
        // A group pattern is parsed on every cook (and every sample).
        {"static over a point group", "method static group '2 0'"},
        {"animated over a stepped range", "method animated units samples start 0 end 40 rate 30 "
                                          "attribscope P renamescope 'x y z' group '0-10:2 ^1'"},
    };
    run("opcf /obj\nopparm xf t 1 0 0");
    run("opparm g object geo1 sop pts");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        run("opparm g transobj none organize '' group ''");
        CL_Clip *out = cookGeo(c.parms);
        ASSERT_NE(out, nullptr) << errors("g");
        const auto first = tracks(out);
        node("g")->forceCook();
        EXPECT_EQ(warmGeoCookCalls(), 0);
        EXPECT_EQ(tracks(node("g")->getClip()), first);
    }
}

// Animated channels of many points, by point number and by an id, keep
// one channel per point and component, in the order first met, through
// cold and warm cooks. Point i is at (i, 2i, -i) with id 1000 - 7i.
TEST_F(CHOP_GeometryTest, AnimatedChannelsOfManyPoints)
{
    const int n = 150;
    std::string text = "PGEO V5\nNPoints " + std::to_string(n) +
                       " NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                       "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
                       "id 1 int 0\n";
    for (int i = 0; i < n; i++)
        text += std::to_string(i) + " " + std::to_string(2 * i) + " " + std::to_string(-i) +
                " 1 (" + std::to_string(1000 - 7 * i) + ")\n";
    ASSERT_TRUE(kvtest::writeFile(dir.file("many.kvg"), text + "beginExtra\nendExtra\n"));
    run("opcf /obj/geo1\nopadd file many\nopparm many file '" + dir.file("many.kvg") + "'");
    run("opparm g object geo1 sop many method animated units samples start 0 end 2 rate 30");
    for (const bool byId : {false, true}) {
        SCOPED_TRACE(byId ? "by id" : "by point number");
        run(std::string("opparm g organize '") + (byId ? "id" : "") + "'");
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass ? "warm" : "cold");
            if (pass) {
                EXPECT_EQ(warmGeoCookCalls(), 0);
            }
            CL_Clip *out = pass ? node("g")->getClip() : cook("g");
            ASSERT_NE(out, nullptr) << errors("g");
            ASSERT_EQ(out->getNumTracks(), 3 * n);
            for (int i = 0; i < n; i++) {
                const std::string key = std::to_string(byId ? 1000 - 7 * i : i);
                const std::vector<std::pair<std::string, float>> want = {
                    {"tx" + key, (float)i}, {"ty" + key, 2.0f * i}, {"tz" + key, (float)-i}};
                for (int c = 0; c < 3; c++) {
                    EXPECT_EQ(out->getTrack(3 * i + c)->getName(), want[(size_t)c].first);
                    EXPECT_EQ(samples(out, 3 * i + c), GeoSamples(3, want[(size_t)c].second))
                        << want[(size_t)c].first;
                }
            }
        }
    }
}

// After warm cooks, a changed scope, rename, range, organizing attribute or
// geometry rebuilds the tracks: names and samples as a first cook of the
// new parameters gives them (worked from the fixture's three points).
TEST_F(CHOP_GeometryTest, ChangesAfterAWarmCookRebuildTheTracks)
{
    using Tracks = std::vector<std::pair<std::string, GeoSamples>>;
    // Two of the fixture's points, one with a new id, another order; two
    // points whose id comes first; two whose id is a float.
    const std::string moved = dir.file("moved.kvg"), swapped = dir.file("swapped.kvg"),
                      retyped = dir.file("retyped.kvg");
    const std::string head = "PGEO V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                             "NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
                             "PointAttrib\n";
    ASSERT_TRUE(kvtest::writeFile(moved,
        "PGEO V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
        "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
        "id 1 int 0\n5 6 7 1 (4)\n1 2 3 1 (7)\nbeginExtra\nendExtra\n"));
    ASSERT_TRUE(kvtest::writeFile(swapped, head +
        "id 1 int 0\nCd 3 float 0 0 0\n0 1 0 1 (3 0.1 0.2 0.3)\n0 2 0 1 (5 0.4 0.5 0.6)\n"
        "beginExtra\nendExtra\n"));
    ASSERT_TRUE(kvtest::writeFile(retyped, head +
        "Cd 3 float 0 0 0\nid 1 float 0\n0 1 0 1 (0.7 0.8 0.9 6.4)\n0 2 0 1 (0.1 0.2 0.3 2.6)\n"
        "beginExtra\nendExtra\n"));
    struct Step {
        const char *label;
        std::string file; // the File operator's new file, or empty
        const char *parms; // opparm of g
        Tracks want;
    };
    const Step steps[] = {
        {"static positions", "", "method static",
         {{"tx", {0, 1, -1}}, {"ty", {0, 2, -2}}, {"tz", {0, 3, -3}}}},
        {"another scope of as many words", "", "attribscope 'Cd(2) Cd(0) id'",
         {{"tx", {0.3f, 0.6f, 0.9f}}, {"ty", {0.1f, 0.4f, 0.7f}}, {"tz", {9, 7, 8}}}},
        {"other names", "", "renamescope 'b r i'",
         {{"b", {0.3f, 0.6f, 0.9f}}, {"r", {0.1f, 0.4f, 0.7f}}, {"i", {9, 7, 8}}}},
        {"fewer components", "", "attribscope 'Cd(1)' renamescope g",
         {{"g", {0.2f, 0.5f, 0.8f}}}},
        {"a group of two points", "", "group '2 0'", {{"g", {0.8f, 0.2f}}}},
        {"animated, three samples", "",
         "group '' method animated units samples start 0 end 2 rate 30 attribscope 'P(1)' "
         "renamescope y",
         {{"y0", {0, 0, 0}}, {"y1", {2, 2, 2}}, {"y2", {-2, -2, -2}}}},
        {"animated, two samples", "", "end 1",
         {{"y0", {0, 0}}, {"y1", {2, 2}}, {"y2", {-2, -2}}}},
        {"organized by id", "", "organize id",
         {{"y9", {0, 0}}, {"y7", {2, 2}}, {"y8", {-2, -2}}}},
        {"geometry of other points and ids", moved, "organize id",
         {{"y4", {6, 6}}, {"y7", {2, 2}}}},
        {"by point number again", "", "organize ''", {{"y0", {6, 6}}, {"y1", {2, 2}}}},
        {"static again", "", "method static attribscope P renamescope 'tx ty tz'",
         {{"tx", {5, 1}}, {"ty", {6, 2}}, {"tz", {7, 3}}}},
        {"scoped attributes", swapped, "attribscope 'Cd(1) id' renamescope 'g i'",
         {{"g", {0.2f, 0.5f}}, {"i", {3, 5}}}},
        // The same scope text over geometry whose attributes lie at other
        // offsets, then whose id is a float.
        {"scoped attributes at other offsets", dir.file("points.kvg"), "attribscope 'Cd(1) id'",
         {{"g", {0.2f, 0.5f, 0.8f}}, {"i", {9, 7, 8}}}},
        {"a scoped attribute of another type", retyped, "attribscope 'Cd(1) id'",
         {{"g", {0.8f, 0.2f}}, {"i", {6.4f, 2.6f}}}},
        // Keys floor(id + 0.5) of the float ids, then of the integer ones.
        {"organized by a float id", "",
         "method animated attribscope 'P(1)' renamescope y organize id",
         {{"y6", {1, 1}}, {"y3", {2, 2}}}},
        {"organized by an integer id again", swapped, "organize id",
         {{"y3", {1, 1}}, {"y5", {2, 2}}}},
    };
    run("opparm g object geo1 sop pts");
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        if (!step.file.empty())
            run("opcf /obj/geo1\nopparm pts file '" + step.file + "'");
        run(std::string("opparm g ") + step.parms);
        CL_Clip *out = cook("g");
        ASSERT_NE(out, nullptr) << errors("g");
        // Warm: a second cook of the same parameters keeps the answer.
        node("g")->forceCook();
        for (const Tracks &got : {tracks(out), tracks(node("g")->getClip())}) {
            ASSERT_EQ(got.size(), step.want.size());
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_EQ(got[i].first, step.want[i].first);
                ASSERT_EQ(got[i].second.size(), step.want[i].second.size()) << got[i].first;
                for (size_t j = 0; j < got[i].second.size(); j++)
                    EXPECT_FLOAT_EQ(got[i].second[j], step.want[i].second[j]) << got[i].first;
            }
        }
    }
}

// The cooks opened on an interrupt, by label.
std::vector<std::string> &geoCookLabels()
{
    static std::vector<std::string> labels;
    return labels;
}

void geoRecordOpens(UT_Interrupt *, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START)
        geoCookLabels().push_back(label ? label : "");
}

int &geoProcessOpens()
{
    static int count = 0;
    return count;
}

void geoCountProcess(UT_Interrupt *, int code, const char *)
{
    if (code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START)
        geoProcessOpens()++;
}

// The surface operator cooked at every sample's time cooks under the
// request's interrupt: nothing of the cook opens on the process's.
TEST_F(CHOP_GeometryTest, AnimatedSamplesCookUnderTheRequestsInterrupt)
{
    run("opcf /obj/geo1\nopparm c4 type poly divs 4\nchadd c4 radx\n"
        "chkey -t 0 -F '1 + $T' /obj/geo1/c4/radx");
    run("opparm g object geo1 sop c4 method animated units samples start 0 end 5 rate 30");
    CHOP_Node *g = node("g");
    ASSERT_NE(g, nullptr);

    UTgetInterrupt()->setEnabled(1, 0);
    UTgetInterrupt()->setCallback(geoCountProcess);
    geoProcessOpens() = 0;
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(geoRecordOpens);
    geoCookLabels().clear();
    OP_Context request(0.0f);
    request.interrupt = &own;
    CL_Clip *out = g->getCookedClip(&request);
    UTgetInterrupt()->setCallback(nullptr);
    UTgetInterrupt()->setEnabled(0, 0);

    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(out->getTrackLength(), 6);
    // The circle cooks again for samples after the first: its radius moves.
    EXPECT_GE(std::count(geoCookLabels().begin(), geoCookLabels().end(), "Cooking OP: c4"), 2);
    EXPECT_EQ(geoProcessOpens(), 0);
    EXPECT_EQ(own.getDepth(), 0);
}

} // namespace

namespace {

// A circle of four points whose radius is 1 + $T, in /obj/geo1.
const char *const theGrowingCircle =
    "opcf /obj/geo1\nopparm c4 type poly divs 4\nchadd c4 radx rady\n"
    "chkey -t 0 -F '1 + $T' /obj/geo1/c4/radx\nchkey -t 0 -F '1 + $T' /obj/geo1/c4/rady";

} // namespace

// The range converted from Start and End is kept as it converts: a start
// between two samples gives the clip that start, samples at (s + s0) /
// rate and a length of trunc(s1 - s0 + 1) samples. Seconds at rate 60:
// start 0.01 is s0 = 0.6 and end 0.05 is s1 = 0.05 x 60 - 1 = 2, so two
// samples at 0.6 / 60 and 1.6 / 60 s; Start 0.1 and End 0.01 convert to 6
// and -0.4 and are swapped: seven samples from -0.4. The circle's radius
// at each sample time is 1 + time.
TEST_F(CHOP_GeometryTest, AnimatedRangeKeepsAStartBetweenSamples)
{
    run(theGrowingCircle);
    struct Case {
        const char *parms;
        double s0;
        int length;
    } cases[] = {
        {"start 0.01 end 0.05", 0.6, 2},
        {"start 0 end 0.05", 0, 3},
        {"start 0.1 end 0.01", -0.4, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        CL_Clip *out = cookGeo(std::string("object geo1 sop c4 method animated units seconds "
                                           "rate 60 ") + c.parms);
        ASSERT_NE(out, nullptr) << errors("g");
        EXPECT_NEAR(out->getStart(), c.s0, 1e-6);
        ASSERT_EQ(out->getTrackLength(), c.length);
        for (int s = 0; s < c.length; s++) {
            const float x = (*out->getTrack(0))(s), y = (*out->getTrack(1))(s);
            EXPECT_NEAR(std::sqrt(x * x + y * y), 1 + (s + c.s0) / 60, 1e-5) << s;
        }
    }
}

// Static mode follows the time dependence of the surface operator it
// reads; Animated mode samples it over its own range, so only its own
// parameters make it time-dependent.
TEST_F(CHOP_GeometryTest, TimeDependenceByMethod)
{
    run(theGrowingCircle);
    struct Case {
        const char *parms;
        bool timeDependent;
    } cases[] = {
        {"method static", true},
        {"method animated units samples start 0 end 3 rate 30", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        CL_Clip *out = cookGeo(std::string("object geo1 sop c4 ") + c.parms);
        ASSERT_NE(out, nullptr) << errors("g");
        EXPECT_EQ((bool)node("g")->flags().timeDependent, c.timeDependent);
    }
}

// A scope of many words over a wide attribute selects more components
// than there are rename words: the counts differ and are reported, and the
// components past the rename words are only counted, never held (a
// synth's geometry may carry an attribute of millions of components, and
// 256 words of it would ask for gigabytes). 256 words of an attribute of
// 8192 components are 2097152 components, 16 MB if each were held.
TEST_F(CHOP_GeometryTest, WideScopeIsCountedNotHeld)
{
    const int width = 8192, words = 256;
    std::string text = "PGEO V5\nNPoints 1 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                       "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
                       "wide " + std::to_string(width) + " float";
    std::string values;
    for (int i = 0; i < width; i++) {
        text += " 0";
        values += (i ? " " : "") + std::to_string(i % 10);
    }
    text += "\n0 0 0 1 (" + values + ")\nbeginExtra\nendExtra\n";
    ASSERT_TRUE(kvtest::writeFile(dir.file("wide.kvg"), text));
    run("opcf /obj/geo1\nopadd file wide\nopparm wide file '" + dir.file("wide.kvg") + "'");
    std::string scope;
    for (int i = 0; i < words; i++)
        scope += i ? " wide" : "wide";
    // The surface operator cooked first: the cook measured is the one that
    // parses the scope.
    run("opparm g object geo1 sop wide renamescope 'x y'");
    node("g")->forceCook();
    run("opparm g attribscope '" + scope + "'");
#ifndef KV_NO_MALLOC_COUNT
    kvtest::allocationLargest = 0;
#endif
    kvtest::threadHeapCalls([this] { node("g")->forceCook(); });
    const std::string e = errors("g");
    EXPECT_NE(e.find("The scopes expand to a different number of words."), std::string::npos);
    EXPECT_NE(e.find(std::to_string(width * words) + " Attribute Token(s):  wide wide"),
              std::string::npos);
    EXPECT_NE(e.find("2 Rename Token(s)   :  x y"), std::string::npos);
#ifndef KV_NO_MALLOC_COUNT
    EXPECT_LT(kvtest::allocationLargest, 1ul << 20);
#endif
    // As many rename words as components: the channels are made.
    CL_Clip *out = cookGeo("attribscope 'wide(3) wide(12)' renamescope 'x y'");
    ASSERT_NE(out, nullptr) << errors("g");
    EXPECT_EQ(samples(out, "x"), (GeoSamples{3}));
    EXPECT_EQ(samples(out, "y"), (GeoSamples{2}));
}
