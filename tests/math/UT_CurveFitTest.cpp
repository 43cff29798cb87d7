#include "math/UT_CurveFit.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Chain {
    std::vector<UT_Vector2> b;  // 4 controls per segment
    std::vector<int> kind;
};

// Collects the chain as full cubics, checking it is linked consistently.
Chain collect(const UT_CurveFit &fit, const std::vector<float> &xy)
{
    Chain c;
    int n = int(xy.size() / 2);
    int count = 0;
    for (const UT_CurveFitSegment *s = fit.segments; s; s = s->next) {
        UT_Vector2 end = s->next ? s->next->p0
                                 : UT_Vector2(xy[2 * (n - 1)], xy[2 * n - 1]);
        c.b.push_back(s->p0);
        c.b.push_back(s->p1);
        c.b.push_back(s->p2);
        c.b.push_back(end);
        c.kind.push_back(s->kind);
        ++count;
    }
    EXPECT_EQ(count, fit.segmentCount);
    return c;
}

UT_Vector2 evalCubic(const UT_Vector2 *b, double t)
{
    double s = 1 - t;
    double w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    double x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        x += w[i] * b[i].x();
        y += w[i] * b[i].y();
    }
    return UT_Vector2(float(x), float(y));
}

// Largest over the points of the smallest squared distance to the curve,
// found by dense sampling of every segment.
double worstPointDistance2(const Chain &c, const std::vector<float> &xy)
{
    std::vector<UT_Vector2> dense;
    for (size_t s = 0; s < c.kind.size(); ++s)
        for (int k = 0; k <= 400; ++k)
            dense.push_back(evalCubic(&c.b[4 * s], k / 400.0));
    double worst = 0;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        double best = 1e300;
        for (const UT_Vector2 &q : dense) {
            double dx = q.x() - xy[i], dy = q.y() - xy[i + 1];
            best = std::min(best, dx * dx + dy * dy);
        }
        worst = std::max(worst, best);
    }
    return worst;
}

std::vector<float> circle(int n, float r, bool closed)
{
    std::vector<float> xy;
    int count = closed ? n + 1 : n;
    for (int i = 0; i < count; ++i) {
        double a = 2 * M_PI * (i % n) / n;
        xy.push_back(float(r * std::cos(a)));
        xy.push_back(float(r * std::sin(a)));
    }
    return xy;
}

bool allFinite(const Chain &c)
{
    for (const UT_Vector2 &v : c.b)
        if (!std::isfinite(v.x()) || !std::isfinite(v.y()))
            return false;
    return true;
}

} // namespace

TEST(UT_CurveFitTest, DefaultsAndTwoPoints)
{
    UT_CurveFit fit;
    EXPECT_EQ(fit.mode, 2);
    EXPECT_EQ(fit.functionMode, 0);
    EXPECT_FLOAT_EQ(fit.tolerance, 1.0f);
    EXPECT_EQ(fit.segments, nullptr);

    for (int mode = 0; mode < 3; ++mode) {
        fit.mode = mode;
        const float xy[] = {0, 0, 3, 6};
        ASSERT_EQ(fit.fitCurve(xy, 2, 0, 0.1f), 1) << mode;
        const UT_CurveFitSegment *s = fit.segments;
        EXPECT_EQ(s->kind, 1);
        EXPECT_EQ(s->next, nullptr);
        EXPECT_NEAR(s->p1.x(), 1, 1e-6);
        EXPECT_NEAR(s->p1.y(), 2, 1e-6);
        EXPECT_NEAR(s->p2.x(), 2, 1e-6);
        EXPECT_NEAR(s->p2.y(), 4, 1e-6);
    }
}

TEST(UT_CurveFitTest, CircleStaysWithinTolerance)
{
    struct Case {
        int n;
        float radius, tol;
        int mode, closed;
    } cases[] = {
        {64, 10, 0.01f, 0, 1}, {64, 10, 0.01f, 2, 1}, {200, 50, 0.5f, 2, 0},
        {33, 5, 0.001f, 0, 0}, {100, 100, 4.0f, 0, 1},  // tolerance > 1
    };
    for (const Case &cs : cases) {
        UT_CurveFit fit;
        fit.mode = cs.mode;
        std::vector<float> xy = circle(cs.n, cs.radius, cs.closed);
        int n = int(xy.size() / 2);
        int count = fit.fitCurve(xy.data(), n, cs.closed, cs.tol);
        ASSERT_GT(count, 0);
        Chain c = collect(fit, xy);
        EXPECT_TRUE(fit.fitted);
        EXPECT_LT(count, n / 2) << "the fit should compress the samples";
        EXPECT_LT(worstPointDistance2(c, xy), cs.tol) << cs.n << " " << cs.mode;
        // The curve follows the circle between the samples too.
        for (size_t s = 0; s < c.kind.size(); ++s)
            for (int k = 0; k <= 50; ++k) {
                UT_Vector2 q = evalCubic(&c.b[4 * s], k / 50.0);
                double r = std::sqrt(double(q.x()) * q.x() + double(q.y()) * q.y());
                EXPECT_NEAR(r, cs.radius, 2 * std::sqrt(cs.tol));
            }
    }
}

TEST(UT_CurveFitTest, CollinearPoints)
{
    std::vector<float> xy;
    for (int i = 0; i < 10; ++i) {
        xy.push_back(float(i));
        xy.push_back(float(2 * i));
    }
    UT_CurveFit fit;
    ASSERT_EQ(fit.fitCurve(xy.data(), 10, 0, 0.01f), 1);
    EXPECT_EQ(fit.segments->kind, 1);
    EXPECT_FALSE(fit.fitted);

    fit.mode = 0;
    ASSERT_EQ(fit.fitCurve(xy.data(), 10, 0, 0.01f), 1);
    const UT_CurveFitSegment *s = fit.segments;
    EXPECT_EQ(s->kind, 0);
    EXPECT_TRUE(fit.fitted);
    // Inner controls lie on the line y = 2x.
    EXPECT_NEAR(s->p1.y(), 2 * s->p1.x(), 1e-4);
    EXPECT_NEAR(s->p2.y(), 2 * s->p2.x(), 1e-4);
}

TEST(UT_CurveFitTest, SplitsAtSharpCorner)
{
    // Along x to (10, 0), then straight back up: a right-angle corner.
    std::vector<float> xy;
    for (int i = 0; i <= 10; ++i) {
        xy.push_back(float(i));
        xy.push_back(0);
    }
    for (int i = 1; i <= 10; ++i) {
        xy.push_back(10);
        xy.push_back(float(i));
    }
    int n = int(xy.size() / 2);
    for (int mode : {1, 2}) {
        UT_CurveFit fit;
        fit.mode = mode;
        ASSERT_EQ(fit.fitCurve(xy.data(), n, 0, 0.01f), 2) << mode;
        const UT_CurveFitSegment *s = fit.segments;
        EXPECT_EQ(s->kind, 1);
        EXPECT_FLOAT_EQ(s->next->p0.x(), 10);
        EXPECT_FLOAT_EQ(s->next->p0.y(), 0);
    }
    // Cubics only: still within tolerance, wherever they split.
    UT_CurveFit fit;
    fit.mode = 0;
    int count = fit.fitCurve(xy.data(), n, 0, 0.01f);
    ASSERT_GT(count, 0);
    EXPECT_LT(worstPointDistance2(collect(fit, xy), xy), 0.01);
}

TEST(UT_CurveFitTest, StraightModeRecursesToTolerance)
{
    std::vector<float> xy = circle(40, 10, false);
    UT_CurveFit fit;
    fit.mode = 1;
    int count = fit.fitCurve(xy.data(), 40, 0, 0.05f);
    Chain c = collect(fit, xy);
    ASSERT_GT(count, 1);
    for (int k : c.kind)
        EXPECT_EQ(k, 1);
    EXPECT_LT(worstPointDistance2(c, xy), 0.05);
}

TEST(UT_CurveFitTest, ClosedSmoothStartHasOppositeTangents)
{
    std::vector<float> xy = circle(48, 10, true);
    UT_CurveFit fit;
    fit.mode = 0;
    int n = int(xy.size() / 2);
    ASSERT_GT(fit.fitCurve(xy.data(), n, 1, 0.01f), 1);
    const UT_CurveFitSegment *first = fit.segments, *last = first;
    while (last->next)
        last = last->next;
    UT_Vector2 a = first->p1 - first->p0;
    UT_Vector2 b = last->p2 - UT_Vector2(xy[0], xy[1]);
    double cosang = a.dot(b) / std::sqrt(a.length2() * b.length2());
    EXPECT_NEAR(cosang, -1.0, 1e-5);
}

TEST(UT_CurveFitTest, FunctionModeMeasuresVertically)
{
    std::vector<float> xy;
    for (int i = 0; i <= 100; ++i) {
        float x = i * 0.1f;
        xy.push_back(x);
        xy.push_back(float(std::sin(x)));
    }
    UT_CurveFit fit;
    fit.mode = 0;
    fit.functionMode = 1;
    float tol = 1e-4f;
    int count = fit.fitCurve(xy.data(), 101, 0, tol);
    Chain c = collect(fit, xy);
    ASSERT_GT(count, 0);
    // Each point's error in y at its own x, using the Hermite of the segment
    // that spans it.
    for (size_t s = 0; s < c.kind.size(); ++s) {
        const UT_Vector2 *b = &c.b[4 * s];
        double dx = b[3].x() - b[0].x(), dl = b[3].y() - b[0].y();
        double m0 = (b[1].y() - b[0].y()) / (b[1].x() - b[0].x()) * dx;
        double m1 = (b[3].y() - b[2].y()) / (b[3].x() - b[2].x()) * dx;
        for (int i = 0; i <= 100; ++i) {
            double x = xy[2 * i];
            if (x <= b[0].x() || x >= b[3].x())
                continue;
            double t = (x - b[0].x()) / dx;
            double h = b[0].y() + m0 * t + (3 * dl - 2 * m0 - m1) * t * t +
                       (m0 + m1 - 2 * dl) * t * t * t;
            EXPECT_LT((h - xy[2 * i + 1]) * (h - xy[2 * i + 1]), tol);
        }
    }
}

TEST(UT_CurveFitTest, DegenerateInputEndsWithDefinedChain)
{
    std::vector<float> same(40, 3.0f);   // 20 coincident points
    std::vector<float> dup = circle(10, 5, false);
    dup.insert(dup.begin() + 4, {dup[2], dup[3]});  // repeated neighbour
    float nan = std::nanf("");
    std::vector<float> withNan = {0, 0, 1, nan, 2, 0, 3, 1, nan, 4, 5, 5};
    for (int mode = 0; mode < 3; ++mode)
        for (int fm = 0; fm < 2; ++fm) {
            for (const std::vector<float> *pts : {&same, &dup, &withNan}) {
                UT_CurveFit fit;
                fit.mode = mode;
                fit.functionMode = fm;
                int n = int(pts->size() / 2);
                int count = fit.fitCurve(pts->data(), n, 0, 0.01f);
                EXPECT_GT(count, 0);
                Chain c = collect(fit, *pts);
                if (pts == &same) {
                    EXPECT_TRUE(allFinite(c));
                }
            }
        }
    UT_CurveFit fit;
    EXPECT_EQ(fit.fitCurve(same.data(), 0, 0, 1), 0);
    EXPECT_EQ(fit.fitCurve(nullptr, 5, 0, 1), 0);
    EXPECT_EQ(fit.fitCurve(same.data(), 1, 0, 1), 1);
    EXPECT_EQ(fit.fitCurve(same.data(), 20, 0, 0.0f) > 0, true);
}

namespace {

struct LongRun {
    int mode, functionMode, n;
    int count = -1;
    int chained = 0;
    int inOrder = 1;
    long long measured = 0;
};

void *fitZigzag(void *data)
{
    LongRun &run = *static_cast<LongRun *>(data);
    std::vector<float> xy;
    for (int i = 0; i < run.n; ++i) {
        xy.push_back(float(i));
        xy.push_back(float(i % 2));
    }
    UT_CurveFit fit;
    fit.mode = run.mode;
    fit.functionMode = run.functionMode;
    run.count = fit.fitCurve(xy.data(), run.n, 0, 0.01f);
    run.measured = fit.measured;
    for (const UT_CurveFitSegment *s = fit.segments; s; s = s->next) {
        if (s->p0.x() != float(run.chained) || s->p0.y() != float(run.chained % 2))
            run.inOrder = 0;
        ++run.chained;
    }
    return nullptr;
}

} // namespace

// A zigzag y = i % 2 of many samples: with flat tangents at every point no
// cubic over three or more samples comes within 0.01 of the middle one, so
// in function mode each pair of neighbours gets its own segment, n - 1 in
// point order. The worst points all tie, and the last of a span wins; the
// fit runs on a thread with a small stack (256 KiB), where a split that
// nests on the call stack would overflow long before 20000.
TEST(UT_CurveFitTest, LongRunsSplitAtEverySampleOnASmallStack)
{
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        LongRun run{mode, 1, 20000};
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, fitZigzag, &run), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        pthread_attr_destroy(&attr);
        EXPECT_EQ(run.count, run.n - 1);
        EXPECT_EQ(run.chained, run.count);
        EXPECT_EQ(run.inOrder, 1);
    }
}

// A channel of a synth may hold a zigzag of a million samples. Its worst
// points tie next to the end of every span: split there, the spans shrink
// by one sample a step and the fit measures on the order of n * n
// distances (66 million for 20000 in function mode). The splits of long spans keep a part of the
// span on each side, so the work stays within a small multiple of
// n log n, whatever the mode.
TEST(UT_CurveFitTest, ZigzagsCostNLogNMeasures)
{
    for (int mode : {0, 1, 2})
        for (int functionMode : {0, 1}) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(functionMode));
            LongRun run{mode, functionMode, 20000};
            fitZigzag(&run);
            // Measured vertically, each pair of neighbours is a segment.
            if (functionMode) {
                EXPECT_EQ(run.count, run.n - 1);
                EXPECT_EQ(run.inOrder, 1);
            } else {
                EXPECT_GE(run.count, run.n / 2);
            }
            EXPECT_GT(run.measured, 0);
            EXPECT_LT(run.measured, 60LL * run.n);
        }
}

TEST(UT_CurveFitTest, RefitDiscardsEarlierChain)
{
    std::vector<float> xy = circle(64, 10, false);
    UT_CurveFit fit;
    int a = fit.fitCurve(xy.data(), 64, 0, 0.001f);
    const float two[] = {0, 0, 1, 1};
    EXPECT_GT(a, 1);
    EXPECT_EQ(fit.fitCurve(two, 2, 0, 0.001f), 1);
    EXPECT_EQ(fit.segments->next, nullptr);
    EXPECT_EQ(fit.pointCount, 2);
}

#include "util/UT_Interrupt.h"

TEST(UT_CurveFitTest, InterruptedFitGivesNoChainAndClosesItsScope)
{
    std::vector<float> xy = circle(64, 10, false);
    // The fit polls the interrupt it is given, not the process's.
    UT_Interrupt own;
    own.setEnabled(1, 0);
    UT_Interrupt *intr = &own;
    UT_CurveFit fit;
    ASSERT_TRUE(intr->opStart("outer"));
    intr->interrupt(0);
    EXPECT_GT(fit.fitCurve(xy.data(), 64, 0, 0.001f), 1);
    EXPECT_EQ(fit.fitCurve(xy.data(), 64, 0, 0.001f, intr), 0);
    EXPECT_EQ(fit.segments, nullptr);
    EXPECT_EQ(intr->getDepth(), 1);
    intr->opEnd();
    EXPECT_EQ(intr->getDepth(), 0);
    // Once the outer operation has ended, fitting works again.
    EXPECT_GT(fit.fitCurve(xy.data(), 64, 0, 0.001f, intr), 1);
    EXPECT_EQ(intr->getDepth(), 0);
    intr->setEnabled(0, 0);
}

namespace {

// Stops the running operation at the first poll of the fit.
int thePolls = 0;
void stopAtFirstPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && thePolls++ == 0)
        me->interrupt(0);
}

} // namespace

// An interrupt keeps the pieces fitted before it, counted, and drops the
// piece in hand. Straight segments are fitted without polling, so the
// piece before the corner is done when the fit polls between pieces; a
// cubic piece that misses the tolerance polls before it splits.
TEST(UT_CurveFitTest, InterruptKeepsFinishedPiecesAndDropsThePieceInHand)
{
    std::vector<float> corner;  // along x to (10, 0), then up to (10, 10)
    for (int i = 0; i <= 10; ++i)
        corner.insert(corner.end(), {float(i), 0.0f});
    for (int i = 1; i <= 10; ++i)
        corner.insert(corner.end(), {10.0f, float(i)});
    const std::vector<float> round = circle(64, 10, false);
    struct Case {
        const char *name;
        int mode;
        const std::vector<float> *xy;
        int count;  // segments kept
    } cases[] = {
        {"straight, stopped after the first side", 1, &corner, 1},
        {"mixed, stopped after the first side", 2, &corner, 1},
        {"cubics, stopped inside the only piece", 0, &round, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_Interrupt intr;
        intr.setEnabled(1, 0);
        intr.setCallback(stopAtFirstPoll);
        thePolls = 0;
        UT_CurveFit fit;
        fit.mode = c.mode;
        const int n = int(c.xy->size() / 2);
        EXPECT_EQ(fit.fitCurve(c.xy->data(), n, 0, 0.01f, &intr), c.count);
        EXPECT_EQ(fit.segmentCount, c.count);
        int linked = 0;
        for (const UT_CurveFitSegment *s = fit.segments; s; s = s->next)
            ++linked;
        EXPECT_EQ(linked, c.count);
        if (c.count) {
            EXPECT_FLOAT_EQ(fit.segments->p0.x(), 0);
            // The kept side ends at the corner: its last control is two
            // thirds of the way to (10, 0).
            EXPECT_NEAR(fit.segments->p2.x(), 20.0 / 3, 1e-5);
            EXPECT_NEAR(fit.segments->p2.y(), 0, 1e-6);
        }
        EXPECT_EQ(intr.getDepth(), 0);
        intr.setCallback(nullptr);
        intr.setEnabled(0, 0);
    }
}

namespace {

struct FitCase {
    const char *name;
    int mode, functionMode, closed;
    float tolerance;
    std::vector<float> xy;
};

// A closed, slightly uneven loop (no two halves mirror each other, so no
// error ties decide a split), its last point repeating the first.
std::vector<float> unevenLoop(double r)
{
    std::vector<float> xy;
    for (int i = 0; i < 30; ++i) {
        double a = 2 * M_PI * i / 30;
        xy.push_back(float(r * (std::cos(a) + 0.03 * std::sin(3 * a) + 0.005 * std::sin(7.3 * i))));
        xy.push_back(float(r * (std::sin(a) + 0.004 * std::cos(5.1 * i))));
    }
    xy.push_back(xy[0]);
    xy.push_back(xy[1]);
    return xy;
}

// Two sides of a square and a wavy third: corners for the straight modes.
std::vector<float> bentPath()
{
    std::vector<float> xy;
    for (int i = 0; i < 9; ++i)
        xy.insert(xy.end(), {float(i + 0.01 * std::sin(2.3 * i)), float(0.013 * std::cos(1.7 * i))});
    for (int i = 1; i < 9; ++i)
        xy.insert(xy.end(), {float(8 + 0.012 * std::sin(3.1 * i)), float(i)});
    for (int i = 1; i < 9; ++i)
        xy.insert(xy.end(), {float(8 - i), float(8 + 0.3 * std::sin(i))});
    return xy;
}

// Samples of a function, x rising unevenly.
std::vector<float> samples(double scale)
{
    std::vector<float> xy;
    for (int i = 0; i < 30; ++i) {
        xy.push_back(float(scale * (0.7 * i + 0.1 * std::sin(1.9 * i) + 0.1)));
        xy.push_back(float(scale * (3 * std::sin(0.4 * i) + 0.2 * std::sin(2.7 * i))));
    }
    return xy;
}

} // namespace

// Chains of the fitter against tests/math/cubic_fit_ref.py, a transcription
// of the fitting rules in double precision: the same segments, kinds and
// fitted flag, and control points equal up to the float rounding of the
// fit. Tolerances above 1 let the reparameterisation run (it needs an
// error below the squared tolerance); the large loop and samples are
// where it decides the chain.
TEST(UT_CurveFitTest, AgreesWithATranscriptionOfTheRules)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::vector<FitCase> cases;
    for (int mode : {0, 1, 2}) {
        for (float tol : {0.01f, 0.5f, 2.0f, 4.0f, 30.0f})
            cases.push_back({"loop", mode, 0, 1, tol, unevenLoop(10)});
        cases.push_back({"large loop", mode, 0, 1, 30.0f, unevenLoop(100)});
        for (float tol : {0.05f, 1.5f})
            cases.push_back({"bent path", mode, 0, 0, tol, bentPath()});
        for (float tol : {0.3f, 1.5f, 3.0f, 10.0f}) {
            cases.push_back({"samples", mode, 0, 0, tol, samples(1)});
            cases.push_back({"function samples", mode, 1, 0, tol, samples(1)});
        }
        for (float tol : {2.0f, 4.0f, 10.0f, 100.0f})
            cases.push_back({"large samples", mode, 0, 0, tol, samples(10)});
    }
    std::string input;
    char buf[64];
    for (const FitCase &c : cases) {
        std::snprintf(buf, sizeof buf, "%d %d %d %.9g %d", c.mode, c.functionMode, c.closed,
                      double(c.tolerance), int(c.xy.size() / 2));
        input += buf;
        for (float v : c.xy) {
            std::snprintf(buf, sizeof buf, " %.9g", double(v));
            input += buf;
        }
        input += "\n";
    }
    kvtest::ScratchDir dir;
    const std::string in = dir.file("cases.txt");
    ASSERT_TRUE(kvtest::writeFile(in, input));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/math/cubic_fit_ref.py' '" + in + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (const FitCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " function " +
                     std::to_string(c.functionMode) + " tolerance " + std::to_string(c.tolerance));
        UT_CurveFit fit;
        fit.mode = c.mode;
        fit.functionMode = c.functionMode;
        const int count = fit.fitCurve(c.xy.data(), int(c.xy.size() / 2), c.closed, c.tolerance);
        int wantCount = -1, wantFitted = -1;
        ASSERT_TRUE(ref >> wantCount >> wantFitted);
        EXPECT_EQ(count, wantCount);
        EXPECT_EQ(fit.fitted, wantFitted);
        const UT_CurveFitSegment *s = fit.segments;
        for (int k = 0; k < wantCount; ++k) {
            int kind;
            double v[6];
            ASSERT_TRUE(ref >> kind >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5]);
            if (!s)
                continue;
            SCOPED_TRACE(k);
            EXPECT_EQ(s->kind, kind);
            const float got[6] = {s->p0.x(), s->p0.y(), s->p1.x(), s->p1.y(), s->p2.x(), s->p2.y()};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], v[i], 1e-3 * (1 + std::fabs(v[i])));
            s = s->next;
        }
        EXPECT_EQ(s, nullptr);
    }
}
