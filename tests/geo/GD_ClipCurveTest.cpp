// Ray crossings of a trim piece, decided by clipping and splitting: the
// splits work in the curves themselves and the first curves of the work
// list live on the stack, so deciding a piece costs no heap call when it
// splits a few times and a few when it splits often.
#include "geo/GD_ClipCurve.h"
#include "geo/GD_TrimPiece.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;

struct Crossing {
    const char *name;
    std::vector<float> xy;
    int answer; // the parity of the roots of y(t) in [0, 1] with x(t) > 0 (numpy)
};

// Tight tolerances make the pieces split many times.
const Crossing theCrossings[] = {
    {"degree 6 looping, none",
     {-1.04f, -0.39f, -1.61f, 1.87f, -1.14f, 0.69f, -0.8f, 1.5f, 0.65f, -1.47f, 1.38f, 1.78f,
      1.62f, 0.28f},
     0},
    {"degree 6, two crossings",
     {1.59f, 0.97f, 0.32f, -0.29f, 1.51f, -0.35f, 1.69f, -1.73f, -0.28f, 0.08f, 1.8f, -1, 1.22f,
      0.71f},
     0},
    {"degree 5, one crossing",
     {0.21f, 1.98f, 1.17f, 0.49f, 1.96f, -1.14f, -1.36f, 0.45f, -1.82f, -1.86f, 0.06f, -0.14f},
     1},
};

} // namespace

TEST(GD_ClipCurveTest, SplittingAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());

    for (const Crossing &c : theCrossings) {
        SCOPED_TRACE(c.name);
        GD_TrimBezierPiece p;
        p.setSize(unsigned(c.xy.size() / 2), 0, 1, 0);
        for (size_t i = 0; i < c.xy.size() / 2; i++)
            p.points[i] = UT_Vector3(c.xy[2 * i], c.xy[2 * i + 1], 1);
        p.computeBBox();
        const float origin[2] = {0, 0};
        for (float tol : {1e-2f, 1e-6f}) {
            theAllocations = 0;
            theCounting = true;
            const int answer = GD_ClipCurve::countCrossings(p, origin, tol);
            theCounting = false;
            EXPECT_EQ(answer, c.answer) << "tol " << tol;
            // The work list's spill, whatever the tolerance; none at all
            // for the few splits of a loose one.
            EXPECT_LE(theAllocations, tol > 1e-3f ? 0 : 4) << "tol " << tol;
        }
    }
}

// A caller that counts work passes how much it may spend: a curve that
// subdivides stops once its work would pass that (the answer then is -1,
// undecided, and the count passes the limit by at most one curve's work),
// and one that finishes within it answers as it does unlimited. The work
// of a curve examined is the square of its control points.
TEST(GD_ClipCurveTest, CountedWorkStopsAtTheCallersLimit)
{
    // A rational quadratic a fuzzer found, with weights 1e-5 and 2.4e38:
    // its subdivision never settles below the tolerance, so it runs to
    // the bound; and the sound degree 5 curve above.
    GD_TrimBezierPiece wild;
    wild.setSize(3, 0, 1, 1);
    wild.points[0] = UT_Vector3(5.7453237e-44f, 5.7453237e-44f, 9.99999975e-06f);
    wild.points[1] = UT_Vector3(1.80461969e+38f, 6.01539913e+37f, 2.40615965e+38f);
    wild.points[2] = UT_Vector3(0.75f, 0.5f, 1);
    wild.computeBBox();
    const Crossing &sound = theCrossings[2];
    GD_TrimBezierPiece five;
    five.setSize(unsigned(sound.xy.size() / 2), 0, 1, 0);
    for (size_t i = 0; i < sound.xy.size() / 2; i++)
        five.points[i] = UT_Vector3(sound.xy[2 * i], sound.xy[2 * i + 1], 1);
    five.computeBBox();

    struct Case {
        const char *name;
        const GD_TrimBezierPiece *piece;
        float point[2], tol;
        int answer;
    } cases[] = {
        {"wild weights", &wild, {0.375f, 0.249991372f}, 1e-5f, -1},
        {"degree 5", &five, {0, 0}, 1e-6f, sound.answer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const long long n = c.piece->numPoints();
        long long unlimited = 0;
        EXPECT_EQ(GD_ClipCurve::countCrossings(*c.piece, c.point, c.tol, &unlimited), c.answer);
        ASSERT_GT(unlimited, n * n);
        EXPECT_EQ(unlimited % (n * n), 0);
        // Room for all of it: the same answer and work.
        long long spent = 1000;
        EXPECT_EQ(GD_ClipCurve::countCrossings(*c.piece, c.point, c.tol, &spent, 1000 + unlimited),
                  c.answer);
        EXPECT_EQ(spent, 1000 + unlimited);
        // Room for less: undecided, stopped within a curve of the limit.
        const long long limit = 1000 + unlimited / 2;
        spent = 1000;
        EXPECT_EQ(GD_ClipCurve::countCrossings(*c.piece, c.point, c.tol, &spent, limit), -1);
        EXPECT_GT(spent, limit);
        EXPECT_LE(spent, limit + n * n);
    }
    // Unlimited, the hostile curve runs to the bound of its own
    // subdivision: at most four examinations for each curve the work list
    // may hold.
    long long spent = 0;
    GD_ClipCurve::countCrossings(wild, cases[0].point, 1e-5f, &spent);
    EXPECT_LE(spent, 9LL * (4 * GD_ClipCurve::theMaxWork + 1));
}

// Straight pieces are decided with the square of the tolerance: with tol
// 0.01 a point 0.005 beside a vertical segment lies clearly to one side,
// and a slanted segment meeting the ray 0.0005 from the point crosses it
// (or passes behind it), while one meeting it 0.00005 away, or one almost
// along the ray, holds the point. A quadratic whose control points all lie
// right of the y axis clips to nothing against x = 0, so it is clipped
// against y = 0 instead: it crosses the ray once (y = 6t^2 - 8t + 1 has
// the one root 0.14 in [0, 1]) or twice (8t^2 - 8t + 1). Worked by hand.
TEST(GD_ClipCurveTest, CountsWithTheSquaredToleranceAndClipsAcrossWhenXClipsToNothing)
{
    struct Case {
        const char *name;
        std::vector<float> xy;
        float x, y;
        int answer;
    } cases[] = {
        {"vertical segment just right", {1, -1, 1, 1}, 0.995f, 0, 1},
        {"vertical segment just left", {1, -1, 1, 1}, 1.005f, 0, 0},
        {"slanted, crossing just right", {-0.9995f, -1, 1.0005f, 1}, 0, 0, 1},
        {"slanted, crossing just left", {-1.0005f, -1, 0.9995f, 1}, 0, 0, 0},
        {"slanted, through the point", {-0.99995f, -1, 1.00005f, 1}, 0, 0, -1},
        {"almost along the ray", {-1, 1e-5f, 1, -1e-5f}, 0, 0, -1},
        {"quadratic right of the axis, once", {0.001f, 1, 5, -3, 10, -1}, 0, 0, 1},
        {"quadratic right of the axis, twice", {0.001f, 1, 5, -3, 10, 1}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimBezierPiece p;
        p.setSize(unsigned(c.xy.size() / 2), 0, 1, 0);
        for (size_t i = 0; i < c.xy.size() / 2; i++)
            p.points[i] = UT_Vector3(c.xy[2 * i], c.xy[2 * i + 1], 1);
        p.computeBBox();
        const float pt[2] = {c.x, c.y};
        EXPECT_EQ(GD_ClipCurve::countCrossings(p, pt, 0.01f), c.answer);
    }
}

namespace {

GD_ClipCurve gdCurve(const std::vector<float> &xy)
{
    GD_ClipCurve c(int(xy.size() / 2));
    for (size_t i = 0; i < xy.size() / 2; i++)
        c.setPoint(int(i), xy[2 * i], xy[2 * i + 1]);
    return c;
}

} // namespace

// The control polygon's quadrant masks: one quadrant, a half plane or the
// upper/left/lower half give no crossing; the right half plane decides by
// the end points' signs; anything else is undecided. Points within tol of
// an axis count on both sides of it.
TEST(GD_ClipCurveTest, ClassifiesByQuadrantMasks)
{
    const struct {
        const char *name;
        std::vector<float> xy;
        float tol;
        int answer;
    } cases[] = {
        {"first quadrant (mask 1)", {1, 1, 2, 3}, 0.01f, GD_ClipCurve::CLIP_NONE},
        {"upper half (mask 3)", {-1, 1, 2, 3}, 0.01f, GD_ClipCurve::CLIP_NONE},
        {"lower half (mask 12)", {-1, -1, 2, -3}, 0.01f, GD_ClipCurve::CLIP_NONE},
        {"left half (mask 10)", {-1, 1, -2, -3}, 0.01f, GD_ClipCurve::CLIP_NONE},
        {"right half, ends apart (mask 5)", {1, 1, 1, -1}, 0.01f, GD_ClipCurve::CLIP_ONE},
        {"right half, ends alike (mask 5)", {1, 1, 1, -1, 1, 1}, 0.01f, GD_ClipCurve::CLIP_EVEN},
        {"second and fourth (mask 6)", {-1, 1, 1, -1}, 0.01f, GD_ClipCurve::CLIP_UNKNOWN},
        {"on the y axis within tol (mask 3)", {0.05f, 1, 0.05f, 2}, 0.1f,
         GD_ClipCurve::CLIP_NONE},
        {"the same points beyond a smaller tol (mask 1)", {0.05f, 1, 0.05f, 2}, 0.01f,
         GD_ClipCurve::CLIP_NONE},
        {"around the origin within tol (mask 15)", {0.05f, 0.05f, 0.06f, 0.06f}, 0.1f,
         GD_ClipCurve::CLIP_UNKNOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gdCurve(c.xy).classify(c.tol), c.answer);
    }
}

// Where the control polygon's chords between points on opposite sides of
// the axis cross it, widened by 0.99 t0 and 0.99 t1 + 0.01. Worked by
// hand: for y = (1, -1, -1, 1) the chords cross at 1/6, 1/3, 2/3, 5/6.
TEST(GD_ClipCurveTest, ClipIntervalWidensTheChordCrossings)
{
    const struct {
        const char *name;
        std::vector<float> xy;
        int axis;
        float t0, t1;
    } cases[] = {
        {"cubic dipping below", {0, 1, 1, -1, 2, -1, 3, 1}, 1, 0.99f / 6, 0.99f * 5 / 6 + 0.01f},
        {"straight, crossing at the middle", {0, 2, 1, -2}, 1, 0.495f, 0.505f},
        {"a zero counts as above", {0, 0, 1, -1}, 1, 0.0f, 0.01f},
        {"no crossing: empty", {0, 1, 1, 2, 2, 3}, 1, 0.99f, 0.01f},
        {"quadratic, x axis", {3, 0, -1, 5, 1, 9}, 0, 0.99f * 0.375f,
         0.99f * (0.5f + 0.25f) + 0.01f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float t0 = -5, t1 = -5;
        gdCurve(c.xy).clipInterval(c.axis, t0, t1);
        EXPECT_NEAR(t0, c.t0, 1e-6f);
        EXPECT_NEAR(t1, c.t1, 1e-6f);
    }
}

// De Casteljau halves, worked by hand for the quadratic (0,0) (1,2) (2,0);
// t outside [0, 1] is clamped.
TEST(GD_ClipCurveTest, SplitGivesTheDeCasteljauHalves)
{
    const GD_ClipCurve q = gdCurve({0, 0, 1, 2, 2, 0});
    const struct {
        float t;
        std::vector<float> left, right;
    } cases[] = {
        {0.5f, {0, 0, 0.5f, 1, 1, 1}, {1, 1, 1.5f, 1, 2, 0}},
        {0.25f, {0, 0, 0.25f, 0.5f, 0.5f, 0.75f}, {0.5f, 0.75f, 1.25f, 1.5f, 2, 0}},
        {1.5f, {0, 0, 1, 2, 2, 0}, {2, 0, 2, 0, 2, 0}},
        {-1, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        GD_ClipCurve l, r;
        q.split(&l, &r, c.t);
        ASSERT_EQ(l.degree(), 2);
        ASSERT_EQ(r.degree(), 2);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(l.x(i), c.left[size_t(2 * i)], 1e-6f);
            EXPECT_NEAR(l.y(i), c.left[size_t(2 * i + 1)], 1e-6f);
            EXPECT_NEAR(r.x(i), c.right[size_t(2 * i)], 1e-6f);
            EXPECT_NEAR(r.y(i), c.right[size_t(2 * i + 1)], 1e-6f);
        }
        q.split(nullptr, &r, c.t); // either side may be left out
    }
    EXPECT_EQ(GD_ClipCurve().getMaxCoordinate(), 0.0f);
    EXPECT_EQ(gdCurve({1, -3, 2, 0.5f}).getMaxCoordinate(), 3.0f);
}
