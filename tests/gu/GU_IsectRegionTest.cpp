// Region tracing over a stand-in patch pair whose intersection curves are
// known straight lines t = a + b s of B's domain (A's parameters equal
// B's): one crossing line, two lines crossing in an X (strips cut at the
// boundary points), the region too small to cut, a lone boundary point
// with a short trace, and an interrupt.
#include "gu/spline/GU_IsectRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gu/ray/GU_CurveNetwork.h"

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

TEST(GU_IsectRegionTest, CrossingLinesAreCutIntoStrips)
{
    std::vector<Line> lines = {{0, 1}, {1, -1}};
    LineTracer tracer(lines);
    GU_CurveNetwork net;
    // The four corners: on the boundary, three or more points.
    std::vector<UT_Vector4> pts = {P(0, 0), P(1, 1), P(0, 1), P(1, 0)};
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        net.clear();
        std::vector<UT_Vector4> copy = pts;
        EXPECT_EQ(GUtraceRegion(net, tracer, theUnit, copy, 1e-4f, 1e-3f, 0.01f, direction), 0);
        EXPECT_GE(net.curveCount(), 2);
        expectOnLines(net, lines);
        EXPECT_NEAR(totalLengthB(net), 2 * std::sqrt(2.0f), 0.05f);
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
