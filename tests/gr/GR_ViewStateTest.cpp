// View state: the projection window (clipping limits, aspect), navigation
// (zoom, box zoom, tumble, home framing checked by projecting the framed
// box), the two stored forms with their bounds, the "view.pref" default,
// and under a private X server the matrices GL holds after the set-up
// against GLM's glFrustum/glOrtho and view formulas.
#include "gr/GR_Install.h"
#include "gr/GR_ViewState.h"
#include "math/UT_BoundingBox.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

const double kViewPi = 3.14159265358979323846;

class GR_ViewStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No "view.pref" anywhere on the path unless a test writes one.
        UTsetEnv("KELVO_SEARCH_PATH", myDir.path().c_str());
        GRresetState();
    }
    void TearDown() override
    {
        UTunsetEnv("KELVO_SEARCH_PATH");
        GRresetState();
    }
    kvtest::ScratchDir myDir;
};

// A view-space point of a world point.
UT_Vector3 toView(const GR_ViewState &v, float x, float y, float z)
{
    const UT_Matrix4 &m = v.viewTransform();
    float out[3];
    for (int j = 0; j < 3; j++)
        out[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
    return UT_Vector3(out[0], out[1], out[2]);
}

TEST_F(GR_ViewStateTest, ProjectionWindowClampsClippingAndFollowsAspect)
{
    struct Case {
        float n, f;
        float wantN, wantF;
    } cases[] = {
        {0.0f, 100.0f, 0.01f, 100.01f},
        {1.0f, 1.005f, 1.0f, 1.01f},
        {-1.0f, 100.0f, 0.01f, 101.01f},
        {0.5f, 0.2f, 0.5f, 0.51f},
        {0.1f, 10000.0f, 0.1f, 10000.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.f);
        GR_ViewState v;
        v.block().nearDist = c.n;
        v.block().farDist = c.f;
        GR_ProjectionWindow w = v.computeProjection(200, 100);
        EXPECT_NEAR(w.nearDist, c.wantN, 1e-6);
        EXPECT_NEAR(w.farDist, c.wantF, 1e-3);
        EXPECT_NEAR(v.block().lastNear, c.wantN, 1e-6);
    }

    // Perspective: base width near × aperture / focal, height by the
    // viewport's aspect, offset and size in units of the full window.
    GR_ViewState v;
    v.block().winX = 0.25f;
    v.block().winSize = 0.5f;
    v.block().widthScale = 2.0f;
    GR_ProjectionWindow w = v.computeProjection(200, 100);
    const double base = 0.1 * 41.4214 / 50.0;
    const double width = base * 2.0, height = base / 2.0;
    EXPECT_FALSE(w.ortho);
    EXPECT_NEAR(w.left, width * 0.25 - width * 0.25, 1e-7);
    EXPECT_NEAR(w.right, width * 0.25 + width * 0.25, 1e-7);
    EXPECT_NEAR(w.top, height * 0.25, 1e-7);
    EXPECT_NEAR(w.bottom, -height * 0.25, 1e-7);
    EXPECT_NEAR(v.block().lastBaseWidth, base, 1e-7);
    EXPECT_NEAR(v.block().lastWidth, width * 0.5, 1e-7);

    v.setOrtho(1);
    v.block().orthoWidth = 3.0f;
    w = v.computeProjection(300, 100);
    EXPECT_TRUE(w.ortho);
    EXPECT_NEAR(w.right - w.left, 3.0 * 2.0 * 0.5, 1e-6);
    EXPECT_NEAR(w.top - w.bottom, 1.0 * 0.5, 1e-6);
}

TEST_F(GR_ViewStateTest, ClipPlanesFromCameraOrField)
{
    // The camera menu and the display options' near/far field both hand a
    // view planes that may come from a synth: a near plane under 0.001 is
    // raised, a far plane of 0 or less takes the default, and a value that
    // is not a finite number is treated as out of range rather than stored
    // (an infinite plane gave a projection of NaN: nothing was drawn).
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        float nearIn, farIn, nearOut, farOut;
    } cases[] = {
        {0.5f, 100.0f, 0.5f, 100.0f},   {0.001f, 1e-6f, 0.001f, 1e-6f},
        {0.0f, 0.0f, 0.001f, 10000.0f}, {-3.0f, -5.0f, 0.001f, 10000.0f},
        {0.0005f, 20.0f, 0.001f, 20.0f}, {nan, nan, 0.001f, 10000.0f},
        {inf, inf, 0.001f, 10000.0f},   {0.5f, inf, 0.5f, 10000.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nearIn << " " << c.farIn);
        GR_ViewBlock b;
        b.setClipPlanes(c.nearIn, c.farIn);
        EXPECT_EQ(b.nearDist, c.nearOut);
        EXPECT_EQ(b.farDist, c.farOut);
        GR_ViewState v;
        v.block() = b;
        const GR_ProjectionWindow w = v.computeProjection(100, 100);
        EXPECT_TRUE(std::isfinite(w.nearDist) && std::isfinite(w.farDist));
    }
}

TEST_F(GR_ViewStateTest, ZoomAndBoxZoomScaleTheWindow)
{
    GR_ViewState v; // box 0..100: W = 101, Wb = 100
    const float W = 101.0f;
    v.zoom(W / 2);
    EXPECT_FLOAT_EQ(v.block().winSize, 0.5f);
    v.zoom(-W / 2);
    EXPECT_FLOAT_EQ(v.block().winSize, 1.0f);
    v.zoom(-W / 2);
    EXPECT_FLOAT_EQ(v.block().winSize, 2.0f);

    struct Case {
        short xa, ya, xb, yb;
        float wantSize, wantX, wantY;
    } cases[] = {
        // A click (corners 3 px apart) halves and recentres on the click.
        {74, 24, 77, 27, 0.5f, 0.255f, -0.245f},
        // Right to left over 60 % of the width: the window grows.
        {80, 50, 20, 60, 1.0f / 0.6f, 0.0f, 0.05f},
        // Left to right over 25 %, 50 % vertically: the larger ratio wins.
        {50, 0, 75, 50, 0.5f, 0.125f, -0.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.xa << "," << c.ya << " "
                                        << c.xb << "," << c.yb);
        GR_ViewState b;
        b.boxZoom(c.xa, c.ya, c.xb, c.yb);
        EXPECT_NEAR(b.block().winSize, c.wantSize, 1e-6);
        EXPECT_NEAR(b.block().winX, c.wantX, 1e-6);
        EXPECT_NEAR(b.block().winY, c.wantY, 1e-6);
    }

    // A box of no width neither divides by zero nor leaves the numbers.
    GR_ViewState z;
    z.block().x2 = 0;
    z.block().y2 = 0;
    z.boxZoom(0, 0, 40, 40);
    z.zoom(30);
    EXPECT_TRUE(std::isfinite(z.block().winSize));
    EXPECT_TRUE(std::isfinite(z.block().winX));
}

TEST_F(GR_ViewStateTest, TumbleFromTheStartOfADrag)
{
    GR_ViewState a, b;
    a.tumbleFromStart(10, 0, 0);
    a.tumbleFromStart(5, 0, 0);
    b.tumbleFromStart(15, 0, 0);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.block().rotation.data()[i],
                    b.block().rotation.data()[i], 1e-6)
            << i;

    // A horizontal drag turns about y by (2π / W)(π / 3) per pixel
    // (Rodrigues: the x axis goes to (cos θ, 0, -sin θ) for row vectors).
    const double th = 15 * (2 * kViewPi / 101) * (kViewPi / 3);
    const UT_Matrix4 &r = b.block().rotation;
    EXPECT_NEAR(r[0][0], std::cos(th), 1e-6);
    EXPECT_NEAR(r[0][1], 0.0, 1e-6);
    EXPECT_NEAR(r[0][2], -std::sin(th), 1e-6);
    EXPECT_NEAR(r[1][1], 1.0, 1e-6);
    EXPECT_TRUE(b.block().flags & GR_VIEW_DIRTY);
    EXPECT_TRUE(b.block().flags & GR_VIEW_INVERSE_DIRTY);

    // Reset ends the drag: the next drag starts from the turned view.
    GR_ViewState c, d;
    c.tumbleFromStart(10, 4, 1);
    c.tumbleFromStart(5, -2, 1);
    d.tumbleFromStart(15, 2, 0);
    EXPECT_EQ(c.block().tumbleX, 0.0f);
    bool differs = false;
    for (int i = 0; i < 16; i++)
        differs |= std::fabs(c.block().rotation.data()[i] -
                             d.block().rotation.data()[i]) > 1e-6;
    EXPECT_TRUE(differs) << "turns compose, they are not one drag";
}

TEST_F(GR_ViewStateTest, HomeFramesTheBoxFromEveryDirection)
{
    const UT_BoundingBox box(-1, 2, 3, 1, 4, 7); // extents 2, 2, 4
    const short w = 400, h = 300;
    for (int dir : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(dir);
        GR_ViewState v;
        v.block().p.assign(9, 9, 9);
        v.rotate(1, 30.0f);
        v.home(w, h, box, dir);
        EXPECT_TRUE(v.block().flags & GR_VIEW_STORED);
        EXPECT_FLOAT_EQ(v.block().winSize, 1.0f);
        EXPECT_FLOAT_EQ(v.block().nearDist, 0.1f);
        v.updateView();
        // The box centre lies straight ahead; every corner is in front of
        // the camera and inside the perspective window of this aspect.
        UT_Vector3 c = toView(v, 0, 3, 5);
        EXPECT_NEAR(c.x(), 0, 1e-5);
        EXPECT_NEAR(c.y(), 0, 1e-5);
        EXPECT_LT(c.z(), 0);
        EXPECT_NEAR(-c.z(), v.block().homeDistance, 1e-4);
        GR_ProjectionWindow win = v.computeProjection(w, h);
        for (int k = 0; k < 8; k++) {
            UT_Vector3 q = toView(v, (k & 1) ? 1 : -1, (k & 2) ? 4 : 2,
                                  (k & 4) ? 7 : 3);
            ASSERT_LT(q.z(), -win.nearDist);
            const float sx = q.x() * win.nearDist / -q.z();
            const float sy = q.y() * win.nearDist / -q.z();
            EXPECT_LE(std::fabs(sx), win.right + 1e-6) << k;
            EXPECT_LE(std::fabs(sy), win.top + 1e-6) << k;
        }
        EXPECT_GT(v.block().farDist, v.block().homeDistance);
        EXPECT_NEAR(v.block().homeOrthoWidth, v.block().orthoWidth, 1e-6);
    }

    // Front view of a 2 × 2 × 4 box in a 4:3 viewport: across widens to
    // 4/3 × 2, distance across × focal / aperture past the near face.
    GR_ViewState v;
    v.home(w, h, box, 2);
    const double across = 2.0 * 4.0 / 3.0;
    EXPECT_NEAR(v.block().orthoWidth, across * 1.111111111, 1e-5);
    EXPECT_NEAR(v.block().t.z(),
                5 + 2 + across * 50.0 / 41.4214 * 1.111111111, 1e-4);
    EXPECT_NEAR(v.block().homeRadius,
                std::sqrt(4.0 * 4 + 2.0 * 2 + across * across), 1e-5);
    EXPECT_NEAR(v.block().homePixelWidth, across / w, 1e-7);
}

// The turn of each home direction, as the images of the world axes (rows:
// x, y, z) under the rotation: the direction's quarter turns about the
// named axes, post-multiplied in order, each the right-handed turn of row
// vectors (about y, x goes to (cos θ, 0, -sin θ)). Worked by hand; the
// framing test above cannot see a mirrored or upside-down view.
TEST_F(GR_ViewStateTest, HomeTurnsTheWorldAxesByDirection)
{
    struct Case {
        int direction;
        int axes[3][3];
    } cases[] = {
        // About y by -π/2, then z by -π/2: y across, z up, x towards the
        // viewer.
        {0, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        // About x by +π/2, then z by +π/2: z across, x up, y towards.
        {1, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
        {2, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        // About y by -π/2: x towards the viewer, z to the left.
        {4, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
        // About x by +π/2: y towards the viewer, z down the screen.
        {5, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        GR_ViewState v;
        v.rotate(4, 25.0f); // home starts again from no turn
        v.home(400, 300, UT_BoundingBox(-1, -1, -1, 1, 1, 1), c.direction);
        const UT_Matrix4 &r = v.block().rotation;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(r[i][j], c.axes[i][j], 1e-6) << i << "," << j;
    }
}

// The home framing's numbers for each direction's extents (across, up,
// depth): box (-1, 2, 3)-(2, 4, 7) has extents 3, 2 and 4, so each
// direction picks a different triple; the 4:3 viewport widens across to
// 4/3 × up where it is narrower. Reference: a Python transcription of the
// framing steps (t.z from the centre plus half the depth plus the distance
// × 1.1111, ortho width, home radius |(depth, up, across)|, home distance,
// home pixel width across / w, far home radius × 1000 + home distance).
TEST_F(GR_ViewStateTest, HomeFramingNumbersByDirection)
{
    struct Case {
        int direction;
        float tz, orthoWidth, radius, distance, pixelWidth, farDist;
    } cases[] = {
        {0, 13.65322f, 5.92593f, 7.31057f, 8.65322f, 0.01333333f, 7319.224f},
        {1, 11.36491f, 4.44444f, 5.38516f, 6.36491f, 0.01000000f, 5391.530f},
        {4, 11.86491f, 4.44444f, 5.38516f, 6.86491f, 0.01000000f, 5392.030f},
        {5, 13.15322f, 5.92593f, 6.96020f, 8.15322f, 0.01333333f, 6968.358f},
        {3, 11.02369f, 3.33333f, 5.38516f, 6.02369f, 0.00750000f, 5391.188f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        GR_ViewState v;
        v.home(400, 300, UT_BoundingBox(-1, 2, 3, 2, 4, 7), c.direction);
        const GR_ViewBlock &b = v.block();
        EXPECT_NEAR(b.t.x(), 0.5, 1e-6);
        EXPECT_NEAR(b.t.y(), 3, 1e-6);
        EXPECT_NEAR(b.t.z(), c.tz, 1e-4);
        EXPECT_NEAR(b.orthoWidth, c.orthoWidth, 1e-4);
        EXPECT_NEAR(b.homeRadius, c.radius, 1e-4);
        EXPECT_NEAR(b.homeDistance, c.distance, 1e-4);
        EXPECT_NEAR(b.homePixelWidth, c.pixelWidth, 1e-7);
        EXPECT_NEAR(b.farDist, c.farDist, 1e-2);
    }
}

TEST_F(GR_ViewStateTest, TrackAndDollyMoveTheTranslation)
{
    GR_ViewState v;
    v.home(100, 100, UT_BoundingBox(-1, -1, -1, 1, 1, 1), 2);
    const float d0 = v.block().t.z();
    const float step = v.block().homePixelWidth; // at the home distance
    v.track(10, -4);
    EXPECT_NEAR(v.block().t.x(), -10 * step, 1e-6);
    EXPECT_NEAR(v.block().t.y(), 4 * step, 1e-6);

    v.computeProjection(101, 101); // the centred window: straight ahead
    const double dist = std::sqrt(100.0 * step * step + 16.0 * step * step +
                                  double(d0) * d0);
    v.dolly(20);
    EXPECT_NEAR(v.block().t.z(), d0 - 2 * dist / 101 * 20, 1e-4);

    GR_ViewState o;
    o.setOrtho(1);
    o.block().orthoWidth = 4;
    o.block().homeOrthoWidth = 2;
    o.block().homePixelWidth = 0.5f;
    o.block().winSize = 0.5f;
    o.track(3, 0);
    EXPECT_NEAR(o.block().t.x(), -3 * (2 * 0.5 * 0.5), 1e-6);

    // A home distance that is small beside the distance to the pivot
    // (0.001 / 10 < 1 / 101) makes the dolly distance W / home distance:
    // 101 / 0.001 = 101000, a step of 2 × 101000 / 101 = 2000 per pixel
    // along the centred window's direction (0, 0, 1). Worked by hand.
    GR_ViewState far;
    far.block().t.assign(0, 0, 10);
    far.block().homeDistance = 0.001f;
    far.computeProjection(101, 101);
    far.dolly(0.5f);
    EXPECT_NEAR(far.block().t.z(), 10 - 1000, 1e-2);
    EXPECT_NEAR(far.block().t.x(), 0, 1e-6);
}

TEST_F(GR_ViewStateTest, ViewTransformAndInverse)
{
    GR_ViewState v;
    v.block().p.assign(1, 2, 3);
    v.block().t.assign(0, 0, 10);
    v.rotate(2, 90.0f);
    v.updateInverse();
    EXPECT_FALSE(v.block().flags & (GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY));
    // (x - p)·R + p - t with R turning x to -z.
    UT_Vector3 q = toView(v, 2, 2, 3);
    EXPECT_NEAR(q.x(), 1, 1e-6);
    EXPECT_NEAR(q.y(), 2, 1e-6);
    EXPECT_NEAR(q.z(), 3 - 1 - 10, 1e-6);
    UT_Matrix4 prod;
    UT_Matrix4::multiply(v.viewTransform(), v.inverseTransform(), prod);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(prod[i][j], i == j ? 1 : 0, 1e-6);
}

TEST_F(GR_ViewStateTest, KeywordForm)
{
    GR_ViewState v;
    v.block().flags &= ~uint32_t(GR_VIEW_DIRTY);
    std::istringstream in("version { 2 } flag { o } orthowidth { 3 }");
    EXPECT_EQ(v.loadKeywords(in), 0);
    EXPECT_TRUE(v.isOrtho());
    EXPECT_FLOAT_EQ(v.block().orthoWidth, 3.0f);
    EXPECT_TRUE(v.block().flags & GR_VIEW_STORED);
    EXPECT_FALSE(v.block().flags & GR_VIEW_DIRTY);
    EXPECT_TRUE(v.block().flags & GR_VIEW_INVERSE_DIRTY);

    GR_ViewState a;
    std::istringstream all(
        "flag ( ab ) focal ( 35 ) aperture ( 36 ) winxy ( 0.1 0.2 ) "
        "nearfar ( 0.5 500 ) resxy ( 640 480 ) txyz ( 1 2 3 ) "
        "pxyz ( 4 5 6 ) bogus rotation ( 0 1 0 -1 0 0 0 0 1 ) "
        "homeradius ( 7 ) winroll ( 15 )");
    EXPECT_EQ(a.loadKeywords(all), 0);
    const GR_ViewBlock &b = a.block();
    EXPECT_EQ(b.flags & (GR_VIEW_ORTHO | GR_VIEW_CARRIED_A | GR_VIEW_CARRIED_B),
              uint32_t(GR_VIEW_CARRIED_A | GR_VIEW_CARRIED_B));
    EXPECT_FLOAT_EQ(b.focal, 35);
    EXPECT_FLOAT_EQ(b.aperture, 36);
    EXPECT_FLOAT_EQ(b.winY, 0.2f);
    EXPECT_FLOAT_EQ(b.farDist, 500);
    EXPECT_FLOAT_EQ(b.resX, 640);
    EXPECT_FLOAT_EQ(b.t.z(), 3);
    EXPECT_FLOAT_EQ(b.p.x(), 4);
    EXPECT_FLOAT_EQ(b.rotation[0][1], 1);
    EXPECT_FLOAT_EQ(b.rotation[1][0], -1);
    EXPECT_FLOAT_EQ(b.rotation[3][3], 1);
    EXPECT_FLOAT_EQ(b.homeRadius, 7);
    EXPECT_FLOAT_EQ(b.winRoll, 15);

    // Bad input stops the reading where it is and keeps what was read.
    struct Case {
        const char *text;
        float wantFocal;
    } cases[] = {
        {"focal { 20 } aperture { x } focal { 30 }", 20},
        {"focal { 20 } txyz { 1 2", 20},
        {"focal", 50},
        {"", 50},
        // The version is any integer, past a short's range too.
        {"version { 70000 } focal { 20 }", 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GR_ViewState s;
        std::istringstream is(c.text);
        EXPECT_EQ(s.loadKeywords(is), 0);
        EXPECT_FLOAT_EQ(s.block().focal, c.wantFocal);
    }
    // An endless word is cut off at its bound.
    GR_ViewState s;
    std::istringstream big("focal { " + std::string(1 << 20, '7') + " }");
    EXPECT_EQ(s.loadKeywords(big), 0);
    EXPECT_FLOAT_EQ(s.block().focal, 50);
}

// A positional form of the given version with recognisable numbers.
std::string positionalText(int version)
{
    std::ostringstream s;
    s << "o 6 2 25 30 2 1.5 1.25 0.5 900\n";
    for (int i = 0; i < 16; i++)
        s << (i % 5 == 0 ? 1 : 0) << ' ';
    if (version < 2)
        for (int i = 0; i < 16; i++)
            s << "9 ";
    s << "\n1 2 3 4 5 6\n";
    for (int i = 0; i < 32; i++)
        s << "8 ";
    s << "\n10 209 20 119\n";
    s << "11 0.02 3.5 4.5\n";
    for (int i = 0; i < 6; i++)
        s << "0 ";
    return s.str();
}

TEST_F(GR_ViewStateTest, PositionalForm)
{
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        GR_ViewState v;
        std::istringstream in(positionalText(version));
        ASSERT_EQ(v.loadPositional(in, version), 0);
        const GR_ViewBlock &b = v.block();
        EXPECT_TRUE(v.isOrtho());
        EXPECT_FLOAT_EQ(b.orthoWidth, 3);
        EXPECT_FLOAT_EQ(b.focal, 50);
        EXPECT_FLOAT_EQ(b.aperture, 30);
        EXPECT_FLOAT_EQ(b.pixelAspect, 1.5f);
        EXPECT_FLOAT_EQ(b.aspectX, 1.25f);
        EXPECT_FLOAT_EQ(b.farDist, 900);
        EXPECT_FLOAT_EQ(b.t.y(), 2);
        EXPECT_FLOAT_EQ(b.p.z(), 6);
        EXPECT_EQ(b.x2, 209);
        EXPECT_EQ(b.y1, 20);
        EXPECT_FLOAT_EQ(b.homeDistance, 11);
        EXPECT_FLOAT_EQ(b.homeRadius, 4.5f);
        EXPECT_EQ(b.flags & (GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY |
                             GR_VIEW_STORED),
                  uint32_t(GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY |
                           GR_VIEW_STORED));
    }

    // Truncations, a zero divisor and a box coordinate beyond a short fail
    // and keep what came before. The zero divisor departs from a plain
    // division on purpose: it would make the ortho width infinite (or NaN
    // for 0 / 0), and every projection of the view after it with it, so
    // the form is refused there like a read that failed.
    const std::string full = positionalText(2);
    struct Case {
        std::string text;
        float wantFocal;
        short wantX2;
    } cases[] = {
        {full.substr(0, full.find("10 209")), 50, 100},
        {"o 6 0 25 30 2", 50, 100},
        {full.substr(0, full.find("10 209")) + "10 40000 1 2", 50, 100},
        {full.substr(0, full.find("11 0.02")), 50, 209},
        {"", 50, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.size());
        GR_ViewState v;
        std::istringstream in(c.text);
        EXPECT_EQ(v.loadPositional(in, 2), -1);
        EXPECT_FLOAT_EQ(v.block().focal, c.wantFocal);
        EXPECT_EQ(v.block().x2, c.wantX2);
        EXPECT_TRUE(std::isfinite(v.block().orthoWidth));
    }
}

// A stored form that ends in the middle of a group of numbers keeps every
// number read before the end: each goes into its field as it is read. The
// wanted values are the numbers of the text itself.
TEST_F(GR_ViewStateTest, StoredFormsEndingEarlyKeepEveryNumberRead)
{
    using Field = float (*)(const GR_ViewBlock &);
    struct Case {
        int positional;
        const char *text;
        Field field;
        float want;
    } cases[] = {
        {1, "o 6", [](const GR_ViewBlock &b) { return b.orthoWidth; }, 6},
        {1, "o 6 2 25 30", [](const GR_ViewBlock &b) { return b.focal; }, 25},
        {1, "o 6 2 25 30", [](const GR_ViewBlock &b) { return b.aperture; }, 30},
        {1, "o 6 2 25 30 2 1.5",
         [](const GR_ViewBlock &b) { return b.pixelAspect; }, 1.5f},
        {1, "o 6 2 25 30 2 1.5 1.25 0.5",
         [](const GR_ViewBlock &b) { return b.nearDist; }, 0.5f},
        {1, "o 6 2 25 30 2 1.5 1.25 0.5 900 0 7",
         [](const GR_ViewBlock &b) { return b.rotation[0][1]; }, 7},
        {1, "o 6 2 25 30 2 1.5 1.25 0.5 900 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 4 5",
         [](const GR_ViewBlock &b) { return b.t.y(); }, 5},
        {0, "txyz { 1 2", [](const GR_ViewBlock &b) { return b.t.y(); }, 2},
        {0, "nearfar { 0.5", [](const GR_ViewBlock &b) { return b.nearDist; }, 0.5f},
        {0, "rotation { 0 7", [](const GR_ViewBlock &b) { return b.rotation[0][1]; }, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        GR_ViewState v;
        std::istringstream in(c.text);
        if (c.positional)
            EXPECT_EQ(v.loadPositional(in, 2), -1);
        else
            EXPECT_EQ(v.loadKeywords(in), 0);
        EXPECT_FLOAT_EQ(c.field(v.block()), c.want);
    }

    // The viewport box: the shorts read before the end are kept.
    std::string box = positionalText(2);
    box = box.substr(0, box.find("119"));
    GR_ViewState v;
    std::istringstream in(box);
    EXPECT_EQ(v.loadPositional(in, 2), -1);
    EXPECT_EQ(v.block().x1, 10);
    EXPECT_EQ(v.block().x2, 209);
    EXPECT_EQ(v.block().y1, 20);
    EXPECT_EQ(v.block().y2, 100);
}

TEST_F(GR_ViewStateTest, DefaultDisplayOptionsFromViewPref)
{
    std::ostringstream s;
    s << "GR_DisplayOption 7 1 0 3 2 4294967295 5 0.5 2.5\n";
    for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
        s << "UT_Color RGB 0.5 0.25 0.75\n";
    s << "N\n";
    ASSERT_TRUE(kvtest::writeFile(myDir.file("view.pref"), s.str()));
    GR_ViewState v;
    EXPECT_EQ(v.cullStride, 3u);
    EXPECT_FLOAT_EQ(v.normalScale, 0.5f);
    // Only the display options come from the default.
    EXPECT_FLOAT_EQ(v.block().focal, 50.0f);
    // Read once: a changed file is not read again.
    ASSERT_TRUE(kvtest::writeFile(myDir.file("view.pref"), "junk"));
    GR_ViewState w;
    EXPECT_EQ(w.cullStride, 3u);

    GRresetState();
    testing::internal::CaptureStderr();
    GR_ViewState x, y;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to load default Viewport settings.\n");
    EXPECT_EQ(GR_ViewState::getDefault(), nullptr);
    EXPECT_EQ(x.cullStride, GR_DisplayOption().cullStride);
}

// "view.pref" is layered over the search path: the highest-priority plain
// copy wins, ".append" copies above it are read after it as one text, and
// a ".hide" copy leaves no file (no default, no message).  Folders u, h, k
// stand for $KELVO/kelvo/$USER, $HOME/kelvo and $KFS/kelvo in that order.
TEST_F(GR_ViewStateTest, DefaultViewPrefIsLayeredOverTheSearchPath)
{
    auto form = [](int stride, bool closed) {
        std::ostringstream s;
        s << "GR_DisplayOption 7 1 0 " << stride << " 2 4294967295 5 0.5 2.5\n";
        for (int i = 0; i < GR_SCENE_COLOR_COUNT; i++)
            s << "UT_Color RGB 0.5 0.25 0.75\n";
        if (closed)
            s << "N\n";
        return s.str();
    };
    const unsigned plain = GR_DisplayOption().cullStride;
    // The appended record sets the hidden-line values; the others keep
    // the constructor's 2.
    struct File {
        const char *name;
        std::string text;
    };
    struct Case {
        const char *label;
        std::vector<File> files;
        unsigned wantStride;
        float wantHidden0;
    } cases[] = {
        {"home over installed", {{"k/view.pref", form(3, true)},
                                 {"h/view.pref", form(5, true)}}, 5, 2.0f},
        {"user over home over installed",
         {{"k/view.pref", form(3, true)},
          {"h/view.pref", form(5, true)},
          {"u/view.pref", form(7, true)}}, 7, 2.0f},
        {"hide removes the installed copy",
         {{"k/view.pref", form(3, true)}, {"h/view.pref.hide", ""}}, plain,
         2.0f},
        {"append is read after the installed copy",
         {{"k/view.pref", form(3, false)},
          {"h/view.pref.append", "H 1 2\nN\n"}}, 3, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        kvtest::ScratchDir root;
        for (const char *d : {"u", "h", "k"})
            SYSmkdir(root.file(d).c_str());
        for (const File &f : c.files)
            ASSERT_TRUE(kvtest::writeFile(root.file(f.name), f.text));
        UTsetEnv("KELVO_SEARCH_PATH", (root.file("u") + ";" + root.file("h") +
                                       ";" + root.file("k")).c_str());
        GRresetState();
        testing::internal::CaptureStderr();
        GR_ViewState v;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(v.cullStride, c.wantStride);
        EXPECT_FLOAT_EQ(v.hiddenLine[0], c.wantHidden0);
    }
}

// --- under a private X server -------------------------------------------------

class GR_ViewStateGLTest : public kvtest::RenderContextTest {
protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        UTsetEnv("KELVO_SEARCH_PATH", myDir.path().c_str());
        GRresetState();
    }
    void TearDown() override
    {
        UTunsetEnv("KELVO_SEARCH_PATH");
        GRresetState();
        RenderContextTest::TearDown();
    }
    static void expectSame(const float *got, const glm::mat4 &want)
    {
        const float *w = glm::value_ptr(want);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(got[i], w[i], 1e-5f * (1.0f + std::fabs(w[i])))
                << "element " << i;
    }
    kvtest::ScratchDir myDir;
};

TEST_F(GR_ViewStateGLTest, MatricesAgreeWithGLM)
{
    struct Case {
        int ortho;
        short w, h;
        float winX, winY, winSize, nearDist, farDist;
    } cases[] = {
        {0, 100, 100, 0, 0, 1, 0.1f, 10000},
        {0, 200, 100, 0.2f, -0.1f, 0.5f, 0.0f, 100},
        {1, 100, 50, 0, 0.3f, 2, 0.1f, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ortho << " " << c.w << "x"
                                        << c.h);
        GR_ViewState v;
        GR_ViewBlock &b = v.block();
        v.setOrtho(c.ortho);
        b.orthoWidth = 3;
        b.winX = c.winX;
        b.winY = c.winY;
        b.winSize = c.winSize;
        b.nearDist = c.nearDist;
        b.farDist = c.farDist;
        b.p.assign(1, -2, 0.5f);
        b.t.assign(0.25f, 1, 8);
        v.rotate(1, 20);
        v.rotate(2, -35);

        v.setupProjection(*theRender, c.w, c.h);

        // The window by the formulas, written out independently.
        double n = c.nearDist, f = c.farDist;
        if (n <= 0) {
            f = f - n + 0.01;
            n = 0.01;
        }
        const double base = c.ortho ? 3.0 : n * 41.4214 / 50.0;
        const double width = base, height = base / (double(c.w) / c.h);
        const double cx = width * c.winX, cy = height * c.winY;
        const double hw = width * c.winSize / 2, hh = height * c.winSize / 2;
        glm::mat4 proj =
            c.ortho ? glm::ortho(float(cx - hw), float(cx + hw),
                                 float(cy - hh), float(cy + hh), float(n),
                                 float(f))
                    : glm::frustum(float(cx - hw), float(cx + hw),
                                   float(cy - hh), float(cy + hh), float(n),
                                   float(f));
        expectSame(b.projection.data(), proj);
        float gl[16];
        glGetFloatv(GL_PROJECTION_MATRIX, gl);
        expectSame(gl, proj);

        // Model-view: translate(-p), rotate, translate(p - t) applied to a
        // point in that order, i.e. T(p - t)·R·T(-p) for column vectors.
        // Row-vector R = Rx·Ry applies Rx first: Ry·Rx in column form.
        glm::mat4 rx = glm::rotate(glm::mat4(1.0f), glm::radians(20.0f),
                                   glm::vec3(1, 0, 0));
        glm::mat4 ry = glm::rotate(glm::mat4(1.0f), glm::radians(-35.0f),
                                   glm::vec3(0, 1, 0));
        glm::vec3 p(1, -2, 0.5f), t(0.25f, 1, 8);
        glm::mat4 mv = glm::translate(glm::mat4(1.0f), p - t) * ry * rx *
                       glm::translate(glm::mat4(1.0f), -p);
        glGetFloatv(GL_MODELVIEW_MATRIX, gl);
        expectSame(gl, mv);
        EXPECT_EQ(theRender->getMatrixMode(), 1);
    }
}

TEST_F(GR_ViewStateGLTest, PlaceViewportScissorsToTheOverlap)
{
    theRender->setScissor(10, 59, 20, 79);
    GR_ViewState v;
    v.placeViewport(*theRender, 30, 5, 50, 40);
    short x1, x2, y1, y2;
    v.viewportBox(x1, x2, y1, y2);
    EXPECT_EQ(x1, 30);
    EXPECT_EQ(x2, 79);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(y2, 44);
    GLint vp[4], sc[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, sc);
    EXPECT_EQ(vp[0], 30);
    EXPECT_EQ(vp[2], 50);
    EXPECT_EQ(vp[3], 40);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(sc[0], 30);
    EXPECT_EQ(sc[1], 20);
    EXPECT_EQ(sc[2], 30);
    EXPECT_EQ(sc[3], 25);
    theRender->disableScissor();
}

} // namespace
