// Region tracing over a stand-in patch pair whose intersection curves are
// known straight lines t = a + b s of B's domain (A's parameters equal
// B's): one crossing line, lines crossing in an X (strips cut at the
// boundary points), the region too small to cut, a lone boundary point
// with a short trace, an interrupt, and a stand-in for coincident patches
// whose cut lines meet the intersection all along.
#include "gu/spline/GU_IsectRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gu/ray/GU_CurveNetwork.h"
#include "tests/support/KvTestSupport.h"

namespace {

struct Line {
    float a, b; // t = a + b s
};

class LineTracer : public GU_RegionTracer {
public:
    explicit LineTracer(std::vector<Line> lines) : myLines(std::move(lines)) {}

    int traceCurve(GU_IsectCurve &curve, const float region[4], const UT_Vector4 &start,
                   const UT_Vector4 &target, float tol, float regionTol, float step, int,
                   int direction) override
    {
        calls++;
        const Line *on = nullptr;
        for (const Line &l : myLines)
            if (std::fabs(l.a + l.b * start[2] - start[3]) < 1e-4f)
                on = &l;
        if (!on)
            return -1;
        curve.append(start);
        float s = start[2];
        for (int n = 0; n < 10000; n++) {
            s += step * float(direction);
            float t = on->a + on->b * s;
            if (target[0] >= 0 && std::fabs(s - target[2]) + std::fabs(t - target[3]) <=
                                      2 * (tol + step)) {
                curve.append(target);
                return 0;
            }
            if (s < region[0] - regionTol || s > region[1] + regionTol ||
                t < region[2] - regionTol || t > region[3] + regionTol)
                return -1;
            curve.append(UT_Vector4(s, t, s, t));
        }
        return -1;
    }
    void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points, float,
                       float) override
    {
        for (const Line &l : myLines) {
            float t = l.a + l.b * s;
            if (t >= lo && t <= hi)
                points.push_back(UT_Vector4(s, t, s, t));
        }
    }
    void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points, float,
                       float) override
    {
        for (const Line &l : myLines) {
            if (l.b == 0)
                continue;
            float s = (t - l.a) / l.b;
            if (s >= lo && s <= hi)
                points.push_back(UT_Vector4(s, t, s, t));
        }
    }
    int interrupted() override { return stop; }

    int calls = 0;
    int stop = 0;

private:
    std::vector<Line> myLines;
};

UT_Vector4
P(float s, float t)
{
    return UT_Vector4(s, t, s, t);
}

float
totalLengthB(const GU_CurveNetwork &net)
{
    float len = 0;
    for (const auto &c : net.curves)
        if (c)
            len += c->getLength(1);
    return len;
}

// Every sample of every curve lies on one of the lines.
void
expectOnLines(const GU_CurveNetwork &net, const std::vector<Line> &lines)
{
    for (const auto &c : net.curves) {
        if (!c)
            continue;
        for (const UT_Vector4 &p : c->points()) {
            float best = 1e9f;
            for (const Line &l : lines)
                best = std::min(best, std::fabs(l.a + l.b * p[2] - p[3]));
            EXPECT_LT(best, 1e-3f) << p[2] << " " << p[3];
        }
    }
}

const float theUnit[4] = {0, 1, 0, 1};

} // namespace

TEST(GU_IsectRegionTest, OneLineAcrossTheSquareIsOneCurve)
{
    std::vector<Line> lines = {{0.2f, 0.5f}};
    LineTracer tracer(lines);
    GU_CurveNetwork net;
    std::vector<UT_Vector4> pts = {P(1, 0.7f), P(0, 0.2f)};
    EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, pts, 1e-4f, 1e-3f, 0.01f, 1), 0);
    ASSERT_EQ(net.curveCount(), 1);
    expectOnLines(net, lines);
    EXPECT_NEAR(totalLengthB(net), std::sqrt(1.25f), 0.01f);
}

// Curves that cross are cut round their crossing down to the step
// tolerance: the walk still ends with every line traced, also at the
// finest tolerance and where three lines meet in one point.
TEST(GU_IsectRegionTest, CrossingLinesAreCutIntoStrips)
{
    struct Case {
        const char *what;
        std::vector<Line> lines;
        std::vector<UT_Vector4> pts; // on the boundary, three or more
        float length;                // of the lines inside the square
        // Where three lines meet, the fans of straight pieces in the
        // regions too small to cut overlap and add a little.
        float slack;
        float eps; // the step tolerance
    };
    const float diagonals = 2 * std::sqrt(2.0f);
    const Case cases[] = {
        {"X", {{0, 1}, {1, -1}}, {P(0, 0), P(1, 1), P(0, 1), P(1, 0)}, diagonals, 0.05f, 1e-3f},
        {"X, finest tolerance",
         {{0, 1}, {1, -1}},
         {P(0, 0), P(1, 1), P(0, 1), P(1, 0)},
         diagonals,
         0.05f,
         1e-4f},
        {"X and a third line through its middle",
         {{0, 1}, {1, -1}, {0.375f, 0.25f}},
         {P(0, 0), P(1, 1), P(0, 1), P(1, 0), P(0, 0.375f), P(1, 0.625f)},
         diagonals + std::sqrt(1.0625f),
         0.2f,
         1e-3f},
    };
    for (const Case &c : cases)
        for (int direction : {0, 1}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(direction);
            LineTracer tracer(c.lines);
            GU_CurveNetwork net;
            std::vector<UT_Vector4> copy = c.pts;
            EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, copy, 1e-4f, c.eps, 0.01f, direction),
                      GU_TRACE_REGION_DONE);
            EXPECT_GE(net.curveCount(), int(c.lines.size()));
            expectOnLines(net, c.lines);
            const float length = totalLengthB(net);
            EXPECT_GT(length, c.length - 0.05f);
            EXPECT_LT(length, c.length + c.slack);
        }
}

// B's iso-lines lying on A (coincident patches): every cut line crosses
// the intersection all along, at the merge tolerance, and the march finds
// no direction anywhere. The walk gives up after a bounded number of cut
// lines instead of cutting the whole square down to the step tolerance.
TEST(GU_IsectRegionTest, OverlapAllAlongTheCutLinesStopsAfterBoundedCuts)
{
    class OverlapTracer : public GU_RegionTracer {
    public:
        int traceCurve(GU_IsectCurve &curve, const float *, const UT_Vector4 &start,
                       const UT_Vector4 &, float, float, float, int, int) override
        {
            curve.append(start);
            return -2;
        }
        void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points, float,
                           float merge) override
        {
            searches++;
            for (float t = lo; t <= hi; t += merge)
                points.push_back(UT_Vector4(s, t, s, t));
        }
        void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points, float,
                           float merge) override
        {
            searches++;
            for (float s = lo; s <= hi; s += merge)
                points.push_back(UT_Vector4(s, t, s, t));
        }
        int searches = 0;
    };
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        OverlapTracer tracer;
        GU_CurveNetwork net;
        std::vector<UT_Vector4> pts = {P(0, 0), P(0.5f, 0), P(1, 0.5f), P(0.5f, 1), P(0, 0.5f)};
        EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, pts, 1e-4f, 0.01f, 0.01f, direction),
                  GU_TRACE_REGION_TOO_MANY_CUTS);
        // Cutting the square down to 0.01 would take some ten thousand.
        EXPECT_LE(tracer.searches, 1100);
    }
}

TEST(GU_IsectRegionTest, TinyRegionGetsStraightPieces)
{
    LineTracer tracer({});
    GU_CurveNetwork net;
    const float tiny[4] = {0.5f, 0.5005f, 0.5f, 0.5005f};
    std::vector<UT_Vector4> pts = {P(0.5f, 0.5f), P(0.5005f, 0.5002f), P(0.5001f, 0.5005f)};
    EXPECT_EQ(GUtraceRegion(net, tracer, tiny, pts, 1e-5f, 1e-3f, 0.01f, 1), 0);
    EXPECT_EQ(net.curveCount(), 2);
    for (const auto &c : net.curves) {
        if (c) {
            EXPECT_EQ(c->entries(), 2);
        }
    }
    EXPECT_EQ(tracer.calls, 0);
}

TEST(GU_IsectRegionTest, ShortLoneTraceAddsNothingAndInterruptsStop)
{
    // The line leaves the square after 0.002 in s: no longer than 4 eps.
    std::vector<Line> lines = {{-1.996f, 2}};
    LineTracer tracer(lines);
    GU_CurveNetwork net;
    std::vector<UT_Vector4> pts = {P(0.998f, 0)};
    EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, pts, 1e-4f, 1e-2f, 0.001f, 1), 0);
    EXPECT_EQ(net.curveCount(), 0);
    EXPECT_EQ(tracer.calls, 2);

    tracer.stop = 1;
    std::vector<UT_Vector4> two = {P(0, 0), P(1, 1)};
    EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, two, 1e-4f, 1e-3f, 0.01f, 1), -1);
}

// A lone boundary point is traced both ways and the trace with more points
// is kept, the second (backwards) one on a tie. The curve lies along the
// square's lower side, and steps of 1/8 land exactly on its ends: from
// s = 0.5 each way takes the start and four steps, from 0.25 forwards seven
// points against three backwards, from 0.75 three against seven.
TEST(GU_IsectRegionTest, ALoneBoundaryPointKeepsTheLongerTraceTheSecondOnATie)
{
    struct Case {
        float start;
        float lo, hi; // the s range of the kept curve
    } cases[] = {{0.5f, 0, 0.5f}, {0.25f, 0.25f, 1}, {0.75f, 0, 0.75f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        LineTracer tracer(std::vector<Line>{Line{0, 0}});
        GU_CurveNetwork net;
        std::vector<UT_Vector4> pts = {P(c.start, 0)};
        EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, pts, 1e-4f, 1e-3f, 0.125f, 1), 0);
        EXPECT_EQ(tracer.calls, 2);
        ASSERT_EQ(net.curveCount(), 1);
        float lo = 2, hi = -1;
        for (const auto &curve : net.curves)
            if (curve)
                for (const UT_Vector4 &p : curve->points()) {
                    lo = std::min(lo, p[2]);
                    hi = std::max(hi, p[2]);
                }
        EXPECT_FLOAT_EQ(lo, c.lo);
        EXPECT_FLOAT_EQ(hi, c.hi);
    }
}

// The strips a region is cut into, against a transcription of the cutting
// (tests/gu/isect_region_ref.py): which cut lines are searched, in which
// order and over which range, and which traces and straight pieces the
// strips ask for. Traces always fail here, so only the cutting shows.
TEST(GU_IsectRegionTest, CutLinesMatchTheTranscription)
{
    class Recorder : public LineTracer {
    public:
        using LineTracer::LineTracer;
        int traceCurve(GU_IsectCurve &, const float region[4], const UT_Vector4 &start,
                       const UT_Vector4 &target, float, float regionTol, float, int branch,
                       int direction) override
        {
            log.insert(log.end(), {2, region[0], region[1], region[2], region[3], start[2],
                                   start[3], target[2], target[3], regionTol, double(branch),
                                   double(direction)});
            return -1;
        }
        void boundaryHitsU(float s, float lo, float hi, std::vector<UT_Vector4> &points,
                           float tol, float merge) override
        {
            log.insert(log.end(), {1, 0, s, lo, hi});
            LineTracer::boundaryHitsU(s, lo, hi, points, tol, merge);
        }
        void boundaryHitsV(float t, float lo, float hi, std::vector<UT_Vector4> &points,
                           float tol, float merge) override
        {
            log.insert(log.end(), {1, 1, t, lo, hi});
            LineTracer::boundaryHitsV(t, lo, hi, points, tol, merge);
        }
        std::vector<double> log;
    };
    struct Case {
        const char *name;
        float region[4];
        float eps;
        int direction;
        std::vector<Line> lines;
        std::vector<UT_Vector4> pts;
    };
    const Case cases[] = {
        // Three parallel curves: cuts at the boundary points' t.
        {"parallel",
         {0, 1, 0, 1},
         1e-3f,
         1,
         {{0.2f, 0.1f}, {0.5f, 0.1f}, {0.8f, 0.1f}},
         {P(0, 0.2f), P(1, 0.3f), P(0, 0.5f), P(1, 0.6f), P(0, 0.8f), P(1, 0.9f)}},
        // The same cut in s first.
        {"parallel_s",
         {0, 1, 0, 1},
         1e-3f,
         0,
         {{0.2f, 0.1f}, {0.5f, 0.1f}, {0.8f, 0.1f}},
         {P(0, 0.2f), P(1, 0.3f), P(0, 0.5f), P(1, 0.6f), P(0, 0.8f), P(1, 0.9f)}},
        // A point further than 0.8 of the extent beyond the last cut: the
        // cut goes halfway first.
        {"halfway",
         {0, 1, 0, 1},
         1e-3f,
         1,
         {{0.9f, 0.05f}, {0.93f, 0.02f}},
         {P(0, 0.9f), P(1, 0.95f), P(0, 0.93f), P(1, 0.95f)}},
        // Points sharing a cut coordinate within 1e-5 all lie on that cut,
        // and a point inside the region is cut round.
        {"shared_cut",
         {0.25f, 0.75f, 0.25f, 0.75f},
         1e-3f,
         1,
         {{0.5f, 0}, {0.3f, 0.5f}},
         {P(0.25f, 0.5f), P(0.75f, 0.500004f), P(0.4f, 0.5f), P(0.25f, 0.425f),
          P(0.75f, 0.675f)}},
        // Two curves meet the cut line t = 0.5 within eps of each other,
        // one of them at the boundary point (0, 0.5): that point stands for
        // its own curve's crossing only, and the other keeps its own.
        {"two_near_one_point",
         {0, 1, 0, 1},
         1e-3f,
         1,
         {{0.5f, 0.4f}, {0.49985f, 0.3f}},
         {P(0, 0.5f), P(1, 0.9f), P(0, 0.49985f), P(1, 0.79985f)}},
    };
    std::string records;
    char buf[64];
    for (const Case &c : cases) {
        records += c.name;
        auto put = [&](double v) {
            std::snprintf(buf, sizeof buf, " %.9g", v);
            records += buf;
        };
        for (float r : c.region)
            put(r);
        put(1e-4f);
        put(c.eps);
        put(c.direction);
        put(double(c.lines.size()));
        for (const Line &l : c.lines) {
            put(l.a);
            put(l.b);
        }
        put(double(c.pts.size()));
        for (const UT_Vector4 &p : c.pts) {
            put(p[2]);
            put(p[3]);
        }
        records += "\n";
    }
    const auto refs = kvtest::runReference("tests/gu/isect_region_ref.py", records);
    ASSERT_FALSE(refs.empty()) << "reference script failed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder tracer(c.lines);
        GU_CurveNetwork net;
        std::vector<UT_Vector4> pts = c.pts;
        EXPECT_EQ(GUtraceRegion(net, tracer, c.region, pts, 1e-4f, c.eps, 0.01f, c.direction),
                  0);
        std::vector<double> segs;
        for (const auto &curve : net.curves)
            if (curve)
                for (const UT_Vector4 &p : curve->points()) {
                    segs.push_back(p[2]);
                    segs.push_back(p[3]);
                }
        const std::vector<double> &log = refs.at(std::string("log ") + c.name);
        const std::vector<double> &want = refs.at(std::string("segs ") + c.name);
        ASSERT_EQ(tracer.log.size(), log.size());
        for (std::size_t i = 0; i < log.size(); i++)
            EXPECT_NEAR(tracer.log[i], log[i], 1e-6) << "event word " << i;
        ASSERT_EQ(segs.size(), want.size());
        for (std::size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(segs[i], want[i], 1e-6) << "piece word " << i;
    }
}
