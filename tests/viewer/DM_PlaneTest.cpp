// Snapper priority walk, reference planes (placement, orientation, plane
// words, the stored forms with their bounds) and the construction plane
// (rays, constraint, raised points against numpy references, grid picks,
// drawing under a private X server).
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_RefPlane.h"
#include "viewer/DM_Snapper.h"

#include "gr/GR_Install.h"
#include "math/UT_BoundingBox.h"
#include "tests/render/RE_TestContext.h"
#include "util/UT_Args.h"
#include "util/UT_Env.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void expectNear(const UT_Vector3 &v, float x, float y, float z,
                double tol = 1e-5)
{
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

TEST(DM_SnapperTest, PriorityWalk)
{
    UI_Queue queue(64);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    DM_Snapper s;
    s.addSceneTargets();
    EXPECT_EQ(s.getTargetCount(), 7);
    EXPECT_EQ(s.anyEnabled(), 0);
    EXPECT_EQ(s.firstLevel(), 0u);
    s.getPriority("snap.geopoint.val")->setValue(8);
    s.getPriority("snap.geoedge.val")->setValue(7);
    s.getPriority("snap.template.val")->setValue(5);
    // Eight exceeds the seven targets: the walk starts below it.
    EXPECT_EQ(s.firstLevel(), unsigned(DM_SNAP_GEO_EDGE));
    s.addGridTargets();
    std::vector<unsigned> walk{s.firstLevel()};
    while (walk.back())
        walk.push_back(s.nextLevel());
    EXPECT_EQ(walk, (std::vector<unsigned>{0x1, 0x4, 0x10000, 0}));

    s.getPriority("snap.guideedge.val")->setValue(5);
    s.firstLevel();
    s.nextLevel();
    EXPECT_EQ(s.nextLevel(), 0x10000u | 0x2008u);

    s.clearValue().setValue(1);
    s.clearValue().changed(nullptr);
    queue.deliverPass();
    EXPECT_EQ(s.anyEnabled(), 0);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

TEST(DM_RefPlaneTest, PlacementAndOrientation)
{
    DM_RefPlane xy(DM_PLANE_XY, 0.1f, 0.1f, 10, 10, 1);
    UT_BoundingBox b;
    ASSERT_EQ(xy.getBounds(b), 1);
    EXPECT_NEAR(b.xmin, -0.5, 1e-6);
    EXPECT_NEAR(b.xmax, 0.5, 1e-6);
    EXPECT_NEAR(b.ymin, -0.5, 1e-6);
    EXPECT_NEAR(b.ymax, 0.5, 1e-6);
    EXPECT_EQ(b.zmin, 0);

    DM_RefPlane zx(DM_PLANE_ZX, 0.1f, 0.2f, 10, 10, 1);
    expectNear(zx.origin, -0.5f, 0, -1.0f);
    DM_RefPlane yz(DM_PLANE_YZ, 1, 1, 2, 4, 1);
    expectNear(yz.origin, 0, -1, -2);
    expectNear(yz.xAxis, 0, 1, 0);

    DM_RefPlane none(DM_PLANE_XY, 0, 0, 5, 5, 0);
    EXPECT_EQ(none.getBounds(b), 0);

    const UT_Vector3 z(0, 0, 1);
    DM_RefPlane up(UT_Vector3(1, 2, 3), z, nullptr, 1, 1, 1, 1, 1);
    const float s = float(std::sqrt(0.5));
    expectNear(up.xAxis, s, s, 0);
    expectNear(up.yAxis, -s, s, 0); // n × x
    const UT_Vector3 slanted(1, 0, 1), along(0, 1, 0);
    up.setOrientation(z, &slanted, 1); // not perpendicular: ignored
    expectNear(up.xAxis, s, s, 0);
    up.setOrientation(z, &along, 1);
    expectNear(up.xAxis, 0, 1, 0);

    // Through three points: the points' coordinate space (x from p0 to p1,
    // the normal (p2 - p0) × (p1 - p0), y = n × x); an x direction then
    // sets the orientation about that normal. The saved normal is the
    // normal.
    const UT_Vector3 p0(1, 1, 2), p1(3, 1, 2), p2(1, 4, 2);
    DM_RefPlane three(p0, p1, p2, nullptr, 1, 0.5f, 0.5f, 4, 6);
    expectNear(three.origin, 1, 1, 2);
    expectNear(three.xAxis, 1, 0, 0);
    expectNear(three.normal, 0, 0, -1);
    expectNear(three.yAxis, 0, -1, 0);
    expectNear(three.savedNormal, 0, 0, -1);
    EXPECT_EQ(three.useSavedNormal, 0);
    EXPECT_EQ(three.divisionsX, 4u);
    EXPECT_FLOAT_EQ(three.spacingY, 0.5f);
    const UT_Vector3 diagonal(1, 1, 0);
    DM_RefPlane turned(p0, p1, p2, &diagonal, 1, 1, 1, 1, 1);
    expectNear(turned.xAxis, s, s, 0);
    expectNear(turned.yAxis, s, -s, 0);
    expectNear(turned.normal, 0, 0, -1);

    // From an origin, axes and a normal as given.
    DM_RefPlane given(UT_Vector3(0, 0, 5), UT_Vector3(0, 2, 0),
                      UT_Vector3(0, 0, 3), UT_Vector3(4, 0, 0), 1, 2, 3, 7, 8);
    expectNear(given.origin, 0, 0, 5);
    expectNear(given.xAxis, 0, 1, 0);
    expectNear(given.yAxis, 0, 0, 1);
    expectNear(given.normal, 1, 0, 0);
    expectNear(given.savedNormal, 1, 0, 0);
    EXPECT_EQ(given.divisionsY, 8u);
    EXPECT_FLOAT_EQ(given.spacingX, 2.0f);

    struct Case {
        const char *word;
        int code;
    } cases[] = {{"YX", 0}, {"xy", 0}, {"zY", 1}, {"xz", 2}, {"cplane", 4},
                 {"c", 4},  {"abc", 5}, {"", 5},  {nullptr, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word ? c.word : "(absent)");
        EXPECT_EQ(DM_RefPlane::planeCode(c.word), c.code);
    }
}

// A command's plane option read through the option parser: the word of
// option -p, 3 when the option is not given, and the second value of a
// two-value option through the same table.
TEST(DM_RefPlaneTest, PlaneCodeOfCommandOption)
{
    struct Case {
        std::vector<std::string> words;
        const char *options;
        int value, code;
    } cases[] = {
        {{"cmd", "-p", "ZY"}, "p:", 0, 1},
        {{"cmd", "-pxz"}, "p:", 0, 2},
        {{"cmd", "-p", "cplane"}, "p:", 0, 4},
        {{"cmd", "-p", "side"}, "p:", 0, 5},
        {{"cmd", "obj"}, "p:", 0, 3},
        {{"cmd", "-p", "xy", "YX"}, "p::", 1, 0},
        {{"cmd", "-p", "xy", "abc"}, "p::", 1, 5},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.words.back());
        std::vector<char *> argv;
        for (std::string &w : c.words)
            argv.push_back(&w[0]);
        UT_Args args(int(argv.size()), argv.data());
        args.parse(c.options);
        EXPECT_EQ(DM_RefPlane::planeCode(args, 'p', c.value), c.code);
    }
}

// The x axis derived from a normal alone, through each branch of the
// derivation (n.x zero or not, n.y zero or not, n.z zero or not), against
// a numpy transcription of the steps: p, normalised, then y = n x p.
TEST(DM_RefPlaneTest, DerivedXAxisInEveryBranch)
{
    const struct {
        float n[3];
        float x[3], y[3];
    } cases[] = {
        {{1, 2, 3}, {-0.957704f, 0.239426f, 0.159617f}, {-0.106649f, -0.810531f, 0.575904f}},
        {{0, 2, 3}, {0.419058f, -0.755468f, 0.503645f}, {0.907959f, 0.348677f, -0.232452f}},
        {{2, 0, 0}, {0, 0.707107f, 0.707107f}, {0, -0.707107f, 0.707107f}},
        {{0, -1, 0}, {0.707107f, 0, 0.707107f}, {-0.707107f, 0, 0.707107f}},
        {{-1, 0, 2}, {0.830455f, 0.371391f, 0.415227f}, {-0.332182f, 0.928477f, -0.166091f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n[0] << " " << c.n[1] << " " << c.n[2]);
        DM_RefPlane p(UT_Vector3(0, 0, 0), UT_Vector3(c.n[0], c.n[1], c.n[2]), nullptr, 1, 1,
                      1, 1, 1);
        expectNear(p.xAxis, c.x[0], c.x[1], c.x[2], 1e-5);
        expectNear(p.yAxis, c.y[0], c.y[1], c.y[2], 1e-5);
    }
}

// The binary stored form: name, big-endian saved normal, little-endian
// flag, spacings and divisions, then the coordinate space.
std::string binaryPlane(uint32_t dx, uint32_t dy, float sx = 0.5f)
{
    std::string s = "DM_RefPlane";
    auto be = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int k = 3; k >= 0; k--)
            s.push_back(char((u >> (8 * k)) & 0xFF));
    };
    auto le = [&](uint32_t u) {
        for (int k = 0; k < 4; k++)
            s.push_back(char((u >> (8 * k)) & 0xFF));
    };
    be(0);
    be(0);
    be(1);
    le(1);
    uint32_t u;
    std::memcpy(&u, &sx, 4);
    le(u);
    float sy = 0.25f;
    std::memcpy(&u, &sy, 4);
    le(u);
    le(dx);
    le(dy);
    s += "UT_CoordSpace";
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
        be(f);
    s += "UT_Plane";
    for (float f : {2.0f, 3.0f, 4.0f, 0.0f, 0.0f, 1.0f})
        be(f);
    return s;
}

TEST(DM_RefPlaneTest, StoredForms)
{
    {
        DM_RefPlane p(DM_PLANE_ZX, 1, 1, 1, 1, 0);
        std::istringstream in(binaryPlane(12, 7));
        ASSERT_EQ(p.load(in, 1), 0);
        EXPECT_EQ(p.useSavedNormal, 1);
        EXPECT_FLOAT_EQ(p.spacingX, 0.5f);
        EXPECT_FLOAT_EQ(p.spacingY, 0.25f);
        EXPECT_EQ(p.divisionsX, 12u);
        EXPECT_EQ(p.divisionsY, 7u);
        expectNear(p.origin, 2, 3, 4);
        expectNear(p.savedNormal, 0, 0, 1);
    }
    {
        DM_RefPlane p(DM_PLANE_XY, 1, 1, 1, 1, 0);
        std::istringstream in("DM_RefPlane 0 1 0 0 0.5 0.5 4 6 "
                              "UT_CoordSpace 1 0 0 0 0 1 UT_Plane 0 0 0 0 -1 0");
        ASSERT_EQ(p.load(in, 0), 0);
        EXPECT_EQ(p.divisionsY, 6u);
        expectNear(p.normal, 0, -1, 0);
    }
    struct Bad {
        const char *what;
        std::string bytes;
        int binary;
    } bad[] = {
        // The grid is drawn line by line: a stored count past the bound
        // would stall every redraw of the view.
        {"divisions beyond the bound", binaryPlane(10001, 2), 1},
        {"huge divisions", binaryPlane(0xFFFFFFFFu, 0xFFFFFFFFu), 1},
        // A NaN or infinite grid step makes every grid line and snap
        // point NaN: refused like an over-large count.
        {"not a number", binaryPlane(2, 2, std::nanf("")), 1},
        {"truncated", binaryPlane(2, 2).substr(0, 30), 1},
        {"wrong name", "DM_RefPlanX" + binaryPlane(2, 2).substr(11), 1},
        {"text divisions negative", "DM_RefPlane 0 0 1 0 1 1 -3 2", 0},
        {"text divisions huge", "DM_RefPlane 0 0 1 0 1 1 99999999999 2", 0},
        {"text without space", "DM_RefPlane 0 0 1 0 1 1 2 2 UT_Plane", 0},
    };
    for (const Bad &c : bad) {
        SCOPED_TRACE(c.what);
        DM_RefPlane p(DM_PLANE_XY, 1, 1, 3, 3, 0);
        std::istringstream in(c.bytes);
        EXPECT_EQ(p.load(in, c.binary), -1);
        EXPECT_LE(p.divisionsX, DM_REFPLANE_MAX_DIVISIONS);
    }

    // A load that fails part-way leaves the fields read before the failure
    // changed and the later ones as they were.
    struct Partial {
        const char *what;
        std::string bytes;
        int binary;
        int flag;
        float spacingX;
        unsigned divisionsX;
    } partial[] = {
        // name 11 + normal 12 + flag 4 + spacing x 4 bytes, then cut.
        {"binary cut after spacing x", binaryPlane(12, 7).substr(0, 31), 1, 1, 0.5f, 3},
        {"binary cut in the coordinate space", binaryPlane(12, 7).substr(0, 60), 1, 1,
         0.5f, 12},
        {"text cut after the flag", "DM_RefPlane 0 0 1 1", 0, 1, 1.0f, 3},
        {"text divisions x refused", "DM_RefPlane 0 0 1 1 0.5 0.5 -3 2", 0, 1, 0.5f, 3},
    };
    for (const Partial &c : partial) {
        SCOPED_TRACE(c.what);
        DM_RefPlane p(DM_PLANE_XY, 1, 1, 3, 3, 0);
        std::istringstream in(c.bytes);
        EXPECT_EQ(p.load(in, c.binary), -1);
        EXPECT_EQ(p.useSavedNormal, c.flag);
        EXPECT_FLOAT_EQ(p.spacingX, c.spacingX);
        EXPECT_EQ(p.divisionsX, c.divisionsX);
        EXPECT_EQ(p.divisionsY, c.binary && c.divisionsX == 12 ? 7u : 3u);
    }
}

class DM_ConstructionPlaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GRresetState();
        DMresetPlaneColors();
    }
    void TearDown() override
    {
        DMresetPlaneColors();
        GRresetState();
    }
};

// Every way of making a reference plane makes a construction plane of the
// same placement, active with its grid shown, not selected, raised,
// constrained or elevated, its anchor and elevation point at its origin and
// no major lines.
TEST_F(DM_ConstructionPlaneTest, EveryConstructorStartsTheSame)
{
    const UT_Vector3 o(1, 2, 3), n(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
    const UT_Vector3 p0(1, 0, 2), p1(3, 0, 2), p2(1, 4, 2);
    struct Case {
        const char *name;
        std::unique_ptr<DM_ConstructionPlane> plane;
        DM_RefPlane ref;
    };
    Case cases[] = {
        {"axis", std::make_unique<DM_ConstructionPlane>(DM_PLANE_YZ, 0.5f, 2, 4, 6, 1),
         DM_RefPlane(DM_PLANE_YZ, 0.5f, 2, 4, 6, 1)},
        {"origin and normal",
         std::make_unique<DM_ConstructionPlane>(o, n, &x, 1, 0.5f, 2, 4, 6),
         DM_RefPlane(o, n, &x, 1, 0.5f, 2, 4, 6)},
        {"three points",
         std::make_unique<DM_ConstructionPlane>(p0, p1, p2, nullptr, 1, 0.5f, 2, 4, 6),
         DM_RefPlane(p0, p1, p2, nullptr, 1, 0.5f, 2, 4, 6)},
        {"axes", std::make_unique<DM_ConstructionPlane>(o, x, y, n, 1, 0.5f, 2, 4, 6),
         DM_RefPlane(o, x, y, n, 1, 0.5f, 2, 4, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DM_ConstructionPlane &p = *c.plane;
        EXPECT_STREQ(p.className(), "DM_RefPlane");
        expectNear(p.origin, c.ref.origin.x(), c.ref.origin.y(), c.ref.origin.z());
        expectNear(p.normal, c.ref.normal.x(), c.ref.normal.y(), c.ref.normal.z());
        expectNear(p.xAxis, c.ref.xAxis.x(), c.ref.xAxis.y(), c.ref.xAxis.z());
        expectNear(p.yAxis, c.ref.yAxis.x(), c.ref.yAxis.y(), c.ref.yAxis.z());
        EXPECT_EQ(p.spacingX, 0.5f);
        EXPECT_EQ(p.divisionsY, 6u);
        EXPECT_EQ(p.active, 1);
        EXPECT_EQ(p.gridVisible, 1);
        EXPECT_EQ(p.selected + p.raisedMode + p.constrainedMode + p.outlineFollows +
                      p.isElevated(),
                  0);
        EXPECT_EQ(p.rulerX + p.rulerY, 0u);
        expectNear(p.getAnchor(), p.origin.x(), p.origin.y(), p.origin.z());
        expectNear(p.getElevation(), p.origin.x(), p.origin.y(), p.origin.z());
    }
}

TEST_F(DM_ConstructionPlaneTest, RaysOnTheWorkingPlane)
{
    DM_ConstructionPlane p(DM_PLANE_XY, 1, 1, 10, 10, 0);
    UT_Vector3 r;
    ASSERT_EQ(p.intersectRay(UT_Vector3(2, 3, 5), UT_Vector3(0, 0, -1), r, 1),
              0);
    expectNear(r, 2, 3, 0);
    expectNear(p.getAnchor(), 2, 3, 0);
    // Pointing away: tried reversed, the hit lies behind the origin.
    ASSERT_EQ(p.intersectRay(UT_Vector3(1, 1, 5), UT_Vector3(0, 0, 1), r, 0),
              0);
    expectNear(r, 1, 1, 0);
    expectNear(p.getAnchor(), 2, 3, 0);
    // Parallel: the origin's foot.
    ASSERT_EQ(p.intersectRay(UT_Vector3(4, 4, 7), UT_Vector3(1, 0, 0), r, 0),
              0);
    expectNear(r, 4, 4, 0);
    // Raised through an elevation point.
    p.setElevation(UT_Vector3(0, 0, 2), 1);
    EXPECT_TRUE(p.isElevated());
    ASSERT_EQ(p.intersectRay(UT_Vector3(2, 3, 5), UT_Vector3(0, 0, -1), r, 0),
              0);
    expectNear(r, 2, 3, 2);
    EXPECT_TRUE(p.onWorkingPlane(r));
    // A parallel ray lying in the raised plane keeps its origin there: the
    // point stays on the working plane instead of dropping to the grid.
    ASSERT_EQ(p.intersectRay(UT_Vector3(4, 4, 2), UT_Vector3(1, 0, 0), r, 0),
              0);
    expectNear(r, 4, 4, 2);
    p.mirrorElevation();
    expectNear(p.getElevation(), 0, 0, -2);
    p.resetElevation();
    EXPECT_FALSE(p.isElevated());
    p.setElevation(UT_Vector3(5, 5, 0), 1); // on the plane: not elevated
    EXPECT_FALSE(p.isElevated());
}

TEST_F(DM_ConstructionPlaneTest, ConstrainedDrags)
{
    DM_ConstructionPlane p(DM_PLANE_XY, 1, 1, 20, 20, 0);
    struct Case {
        float x, y, wantX, wantY;
    } cases[] = {
        {10, 3, 10, 0},   {10, 6, 10, 10},  {3, 10, 0, 10},
        {-10, 3, -10, 0}, {-10, -6, -10, -10}, {3, -10, 0, -10},
        {-6, 10, -10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        p.setAnchor(UT_Vector3(1, 1, 0));
        UT_Vector3 r;
        ASSERT_EQ(p.constrainedPoint(UT_Vector3(1 + c.x, 1 + c.y, 4),
                                     UT_Vector3(0, 0, -1), r),
                  0);
        expectNear(r, 1 + c.wantX, 1 + c.wantY, 0);
    }
}

// The raised point lies on the height line through the anchor: the line's
// point nearest the pointer ray, or, for a ray along that line (no nearest
// point), the anchor lifted by the distance from the anchor to the ray's
// hit on the plane. With the saved normal in use the height line follows
// it. Values worked by hand.
TEST_F(DM_ConstructionPlaneTest, RaisedPointsFollowTheHeightLine)
{
    struct Case {
        const char *label;
        int savedNormal;
        UT_Vector3 o, d, want;
    } cases[] = {
        {"ray across the line", 0, UT_Vector3(5, 1, 3), UT_Vector3(-1, 0, 0),
         UT_Vector3(1, 1, 3)},
        {"ray along the line", 0, UT_Vector3(4, 5, 5), UT_Vector3(0, 0, -1),
         UT_Vector3(1, 1, 5)},
        {"saved normal", 1, UT_Vector3(5, 3, 2), UT_Vector3(-1, 0, 0),
         UT_Vector3(1, 3, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DM_ConstructionPlane p(DM_PLANE_XY, 1, 1, 10, 10, 0);
        p.useSavedNormal = c.savedNormal;
        p.savedNormal = UT_Vector3(0, 1, 0);
        p.setAnchor(UT_Vector3(1, 1, 0));
        UT_Vector3 r;
        ASSERT_EQ(p.raisedPoint(c.o, c.d, r), 0);
        expectNear(r, c.want.x(), c.want.y(), c.want.z());
        expectNear(p.getAnchor(), 1, 1, 0);
    }
}

TEST_F(DM_ConstructionPlaneTest, AgreesWithNumpy)
{
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/viewer/cplane_ref.py'",
                                 &out),
              0);
    std::istringstream lines(out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        float v[27];
        for (float &f : v)
            in >> f;
        ASSERT_FALSE(in.fail()) << line;
        SCOPED_TRACE(n);
        auto vec = [&](int k) { return UT_Vector3(v[k], v[k + 1], v[k + 2]); };
        const UT_Vector3 x = vec(6);
        DM_ConstructionPlane p(vec(0), vec(3), &x, 1, 1, 1, 4, 4);
        UT_Vector3 r;
        ASSERT_EQ(p.intersectRay(vec(9), vec(12), r, 0), 0);
        expectNear(r, v[18], v[19], v[20], 2e-3);
        p.setAnchor(vec(15));
        ASSERT_EQ(p.constrainedPoint(vec(9), vec(12), r), 0);
        expectNear(r, v[21], v[22], v[23], 2e-3);
        ASSERT_EQ(p.raisedPoint(vec(9), vec(12), r), 0);
        expectNear(r, v[24], v[25], v[26], 2e-3);
        n++;
    }
    EXPECT_EQ(n, 40);
}

TEST_F(DM_ConstructionPlaneTest, GridPicksAndMajorLines)
{
    DM_ConstructionPlane p(DM_PLANE_XY, 0.5f, 2, 10, 4, 0);
    UT_Vector3 a, b;
    EXPECT_EQ(p.pickedPoint(10, 4, a), 1);
    expectNear(a, 5, 8, 0);
    EXPECT_EQ(p.pickedPoint(11, 0, a), 0);
    EXPECT_EQ(p.pickedPoint(-1, 0, a), 0);
    const unsigned col[3] = {DM_GRID_PICK_LINE, 3, ~0u};
    EXPECT_EQ(p.pickedLine(col, a, b), 2);
    expectNear(a, 1.5f, 0, 0);
    expectNear(b, 1.5f, 8, 0);
    const unsigned row[3] = {DM_GRID_PICK_LINE, ~0u, 4};
    EXPECT_EQ(p.pickedLine(row, a, b), 2);
    expectNear(b, 5, 8, 0);
    const unsigned outside[3] = {DM_GRID_PICK_LINE, ~0u, 5};
    EXPECT_EQ(p.pickedLine(outside, a, b), 0);
    const unsigned point[3] = {DM_GRID_PICK_POINT, 1, 1};
    EXPECT_EQ(p.pickedLine(point, a, b), 0);

    std::vector<unsigned> major;
    for (unsigned i = 0; i <= 10; i++)
        if (p.isMajorLine(i, 10, 5))
            major.push_back(i);
    EXPECT_EQ(major, std::vector<unsigned>{5});
    EXPECT_FALSE(p.isMajorLine(3, 10, 0));
}

class DM_ConstructionPlaneGLTest : public kvtest::RenderContextTest {};

TEST_F(DM_ConstructionPlaneGLTest, DrawsItsGridAndPicksItsPoints)
{
    GRresetState();
    DMresetPlaneColors();
    DM_ConstructionPlane p(DM_PLANE_XY, 10, 10, 8, 8, 0);
    p.origin.assign(10, 10, 0);
    theRender->ortho(0, 100, 0, 100, -1, 1);
    theRender->setMatrixMode(1);
    theRender->loadIdentity();
    p.draw(*theRender, UT_Vector3(0, 0, 0));
    // The grid line at x = 50 lights a pixel next to it; the middle of a
    // cell and the outside of the plane stay dark.
    auto lit = [](int x, int y) {
        std::vector<unsigned char> px = pixel(x, y);
        return int(px[0]) + px[1] + px[2];
    };
    EXPECT_GT(lit(49, 35) + lit(50, 35), 0);
    EXPECT_EQ(lit(55, 35), 0);
    EXPECT_EQ(lit(95, 95), 0);

    unsigned buffer[256];
    theRender->beginPick(nullptr, 256, 48, 28, 4, 4);
    theRender->ortho(0, 100, 0, 100, -1, 1);
    p.drawForPick(*theRender, DM_GRID_PICK_POINT);
    const int hits = theRender->endPick(buffer);
    ASSERT_EQ(hits, 1);
    // The render's hit record: the name count, then the names.
    EXPECT_EQ(buffer[0], 3u);
    EXPECT_EQ(buffer[1], unsigned(DM_GRID_PICK_POINT));
    EXPECT_EQ(buffer[2], 4u);
    EXPECT_EQ(buffer[3], 2u);
    DMresetPlaneColors();
    GRresetState();
}

// An active plane whose outline follows the current point stretches its
// outline along both axes to enclose that point; an inactive one, or one
// without the flag, keeps the rectangle of its grid.
TEST_F(DM_ConstructionPlaneGLTest, OutlineEnclosesTheCurrentPoint)
{
    struct Case {
        const char *what;
        int active, follows;
        bool stretched;
    };
    const Case cases[] = {
        {"active, following", 1, 1, true},
        {"active, not following", 1, 0, false},
        {"inactive, following", 0, 1, false},
    };
    auto lit = [](int x, int y) {
        std::vector<unsigned char> px = pixel(x, y);
        return int(px[0]) + px[1] + px[2];
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GRresetState();
        DMresetPlaneColors();
        // The grid covers 10 .. 50 on both axes; the current point lies
        // at (80, 30), right of it.
        DM_ConstructionPlane p(DM_PLANE_XY, 5, 5, 8, 8, 0);
        p.origin.assign(10, 10, 0);
        p.gridVisible = 0;
        p.active = c.active;
        p.outlineFollows = c.follows;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->ortho(0, 100, 0, 100, -1, 1);
        theRender->setMatrixMode(1);
        theRender->loadIdentity();
        p.draw(*theRender, UT_Vector3(80, 30, 0));
        // The bottom and top edges run on to x = 80, the right edge stands
        // at x = 80.
        const int far = lit(70, 10) + lit(70, 9) + lit(70, 50) + lit(70, 49) +
                        lit(80, 30) + lit(79, 30);
        EXPECT_EQ(far > 0, c.stretched);
        // The grid's own left edge is drawn either way.
        EXPECT_GT(lit(10, 30) + lit(9, 30), 0);
    }
    DMresetPlaneColors();
    GRresetState();
}


// The raised-mode length label is written with the render's default font,
// whatever font an earlier drawing left set, and that font is set again
// afterwards.
TEST_F(DM_ConstructionPlaneGLTest, RaisedLengthLabelUsesTheDefaultFont)
{
    // The glyphs come from the source tree's font files.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    auto labelInk = [](RE_OGLFont *preset) {
        GRresetState();
        DMresetPlaneColors();
        DM_ConstructionPlane p(DM_PLANE_XY, 5, 5, 8, 8, 0);
        p.origin.assign(10, 10, 0);
        p.gridVisible = 0;
        p.raisedMode = 1;
        p.setAnchor(UT_Vector3(20, 20, 0));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->ortho(0, 100, 0, 100, -1, 1);
        theRender->setMatrixMode(1);
        theRender->loadIdentity();
        theRender->setFont(preset);
        // The label "40" stands at the current point, above the outline
        // and right of the height line.
        p.draw(*theRender, UT_Vector3(20, 60, 0));
        EXPECT_EQ(theRender->getFont(), preset);
        int ink = 0;
        for (int y = 56; y < 100; y++)
            for (int x = 22; x < 100; x++) {
                std::vector<unsigned char> px = pixel(x, y);
                ink += px[0] + px[1] + px[2] > 0;
            }
        return ink;
    };
    RE_OGLFont *other = theRender->findFont("Helvetica", 30.0f);
    ASSERT_NE(other, theRender->getDefaultFont());
    const int withDefault = labelInk(theRender->getDefaultFont());
    EXPECT_GT(withDefault, 0);
    EXPECT_EQ(labelInk(other), withDefault);
    theRender->setFont(nullptr);
    UTunsetEnv("KELVO_PATH");
    DMresetPlaneColors();
    GRresetState();
}

} // namespace
