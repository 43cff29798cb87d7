// Image tracing: the walk along the pixel edges, the crossings against
// scikit-image's find_contours, outline and hole counts against potrace
// and OpenCV on ImageMagick fixtures, border removal, resampling, corner
// keeping simplification, curve fitting and texture coordinates.

#include "gu/gen/GU_Trace.h"

#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "geo/GEO_PrimPoly.h"
#include "math/UT_Raster.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixels = std::function<int(int x, int y)>;

// An 8-bit raster of w x h pixels whose first byte is value(x, y).
void fill(UT_Raster &r, int w, int h, const Pixels &value)
{
    r.setDepth(0);
    r.size(short(w), short(h));
    unsigned char *p = reinterpret_cast<unsigned char *>(r.getRaster());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char *q = p + 4 * (size_t(y) * size_t(w) + size_t(x));
            q[0] = q[1] = q[2] = (unsigned char)value(x, y);
            q[3] = 255;
        }
}

struct Traced {
    GU_Detail gdp;
    float scale = 0;
    int w = 0, h = 0;
    // A vertex position back in pixel units.
    std::pair<double, double> pixel(const UT_Vector4 &p) const
    {
        return {double(p.x()) / scale + w * 0.5, double(p.y()) / scale + h * 0.5};
    }
};

void trace(Traced &t, int w, int h, const Pixels &value, GU_TraceParms parms)
{
    UT_Raster r;
    fill(r, w, h, value);
    parms.raster = &r;
    t.w = w;
    t.h = h;
    t.scale = t.gdp.traceImage(&parms);
}

GU_TraceParms raw(int threshold)
{
    GU_TraceParms p;
    p.threshold = threshold;
    p.resample = 0;
    p.smooth = 0;
    return p;
}

double signedArea(const GEO_Primitive *p)
{
    double a = 0;
    const int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &u = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &v = p->getVertex(unsigned((i + 1) % n)).getPos();
        a += double(u.x()) * v.y() - double(v.x()) * u.y();
    }
    return 0.5 * a;
}

// Distance from (x, y) to the closest edge of the closed polygon.
double distanceToOutline(const GEO_Primitive *p, double x, double y)
{
    double best = 1e30;
    const int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &a = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &b = p->getVertex(unsigned((i + 1) % n)).getPos();
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double len2 = dx * dx + dy * dy;
        double u = len2 > 0 ? ((x - a.x()) * dx + (y - a.y()) * dy) / len2 : 0;
        u = std::min(1.0, std::max(0.0, u));
        const double ex = a.x() + u * dx - x, ey = a.y() + u * dy - y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

std::string py() { return "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/gu/trace_ref.py'"; }

TEST(GU_TraceTest, OneBrightPixelGivesADiamondAroundItsCentre)
{
    Traced t;
    trace(t, 8, 8, [](int x, int y) { return x == 3 && y == 4 ? 255 : 0; }, raw(128));
    ASSERT_EQ(t.gdp.numPrimitives(), 1u);
    const GEO_Primitive *p = t.gdp.primitive(0);
    EXPECT_TRUE(static_cast<const GEO_Face *>(p)->isClosed());
    // Four crossings and the start repeated.
    ASSERT_EQ(p->getVertexCount(), 5);
    EXPECT_EQ(p->getVertex(0).getPos(), p->getVertex(4).getPos());
    EXPECT_FLOAT_EQ(t.scale, 1.0f / 8);
    // Each crossing lies on an axis through the centre (3.5, 4.5), where
    // the threshold is crossed between 255 and 0: 127/255 from the centre.
    const double r = 127.0 / 255.0;
    std::set<std::pair<int, int>> sides;
    for (int i = 0; i < 4; i++) {
        auto [x, y] = t.pixel(p->getVertex(unsigned(i)).getPos());
        const double dx = x - 3.5, dy = y - 4.5;
        EXPECT_NEAR(std::fabs(dx) + std::fabs(dy), r, 1e-5);
        EXPECT_NEAR(std::fabs(dx) * std::fabs(dy), 0.0, 1e-6);
        sides.insert({int(std::lround(dx / r)), int(std::lround(dy / r))});
    }
    EXPECT_EQ(sides.size(), 4u);
    // The bright side lies on the walker's left: counter-clockwise.
    EXPECT_GT(signedArea(p), 0.0);
}

TEST(GU_TraceTest, ImagesWithoutBoundariesGiveNothing)
{
    const Pixels gradient = [](int x, int y) { return (x * 7 + y * 3) % 256; };
    struct Case {
        const char *what;
        int w, h, threshold;
        Pixels value;
        size_t prims;
    } cases[] = {
        {"threshold 0: everything bright", 16, 16, 0, gradient, 0},
        {"threshold above every value", 16, 16, 256, gradient, 0},
        {"one column", 1, 16, 100, gradient, 0},
        {"one row", 16, 1, 100, gradient, 0},
        {"a bright pixel on the border", 8, 8, 128,
         [](int x, int y) { return x == 7 && y == 3 ? 255 : 0; }, 0},
        {"one interior pixel", 3, 3, 128,
         [](int x, int y) { return x == 1 && y == 1 ? 255 : 0; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Traced t;
        trace(t, c.w, c.h, c.value, raw(c.threshold));
        EXPECT_EQ(t.gdp.numPrimitives(), c.prims);
    }
}

TEST(GU_TraceTest, A256SquareImageStaysWithinHalfAUnit)
{
    Traced t;
    trace(t, 256, 256, [](int x, int y) {
        return ((x / 16 + y / 16) % 2) ? 255 : 0;
    }, raw(128));
    ASSERT_GT(t.gdp.numPoints(), 0u);
    for (unsigned i = 0; i < t.gdp.numPoints(); i++) {
        const UT_Vector4 &p = t.gdp.point(i)->getPos();
        EXPECT_LE(std::fabs(p.x()), 0.5f);
        EXPECT_LE(std::fabs(p.y()), 0.5f);
        EXPECT_EQ(p.z(), 0.0f);
    }
}

TEST(GU_TraceTest, CrossingsEqualFindContours)
{
    // Two overlapping soft blobs, values never equal to the threshold.
    const int w = 48, h = 40, threshold = 100;
    auto value = [](int x, int y) {
        const double a = std::exp(-((x - 16.3) * (x - 16.3) + (y - 18.2) * (y - 18.2)) / 60.0);
        const double b = std::exp(-((x - 31.7) * (x - 31.7) + (y - 22.6) * (y - 22.6)) / 35.0);
        int v = int(std::lround(250.0 * std::max(a, b)));
        return v == threshold ? v + 1 : v;
    };
    std::string bytes = std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            bytes.push_back(char(value(x, y)));
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("blob.raw"), bytes));
    std::string out;
    ASSERT_EQ(kvtest::runCommand(py() + " crossings '" + dir.file("blob.raw") + "' " +
                                     std::to_string(threshold), &out), 0) << out;
    std::vector<std::pair<double, double>> ref;
    std::istringstream in(out);
    double x, y;
    while (in >> x >> y)
        ref.push_back({x, y});
    ASSERT_GT(ref.size(), 20u);

    Traced t;
    trace(t, w, h, value, raw(threshold));
    std::vector<std::pair<double, double>> ours;
    for (unsigned i = 0; i < t.gdp.numPoints(); i++) {
        auto p = t.pixel(t.gdp.point(i)->getPos());
        bool seen = false;
        for (auto &q : ours)
            seen = seen || (std::fabs(q.first - p.first) < 1e-4 && std::fabs(q.second - p.second) < 1e-4);
        if (!seen)
            ours.push_back(p);
    }
    EXPECT_EQ(ours.size(), ref.size());
    for (auto &p : ours) {
        double best = 1e30;
        for (auto &q : ref)
            best = std::min(best, std::hypot(p.first - q.first, p.second - q.second));
        EXPECT_LT(best, 2e-4) << p.first << " " << p.second;
    }
}

TEST(GU_TraceTest, OutlineAndHoleCountsEqualPotraceAndOpenCv)
{
    for (const char *name : {"shapes", "nested"}) {
        SCOPED_TRACE(name);
        kvtest::ScratchDir dir;
        std::string out, bytes;
        ASSERT_EQ(kvtest::runCommand(py() + " fixture " + name + " '" + dir.file("f.raw") + "'",
                                     &out), 0) << out;
        ASSERT_TRUE(kvtest::readFile(dir.file("f.raw"), bytes));
        std::istringstream head(bytes);
        int w = 0, h = 0;
        head >> w >> h;
        const size_t start = bytes.find('\n') + 1;
        ASSERT_EQ(bytes.size(), start + size_t(w) * size_t(h));
        // ImageMagick's row 0 is the top: the raster's rows run upward, so
        // row y of the raster is file row h - 1 - y (counts do not care,
        // the flip only mirrors the picture).
        auto value = [&](int x, int y) {
            return int((unsigned char)bytes[start + size_t(h - 1 - y) * size_t(w) + size_t(x)]);
        };
        Traced t;
        trace(t, w, h, value, raw(128));
        int outlines = 0, holes = 0;
        for (unsigned i = 0; i < t.gdp.numPrimitives(); i++)
            (signedArea(t.gdp.primitive(i)) > 0 ? outlines : holes)++;
        std::istringstream refs(out);
        std::string tool;
        int o, hl, tools = 0;
        while (refs >> tool >> o >> hl) {
            SCOPED_TRACE(tool);
            EXPECT_EQ(outlines, o);
            EXPECT_EQ(holes, hl);
            tools++;
        }
        EXPECT_EQ(tools, 2);
    }
}

// A bright block reaching the right, top and bottom edges of a 20 x 10
// image.
int edgeBlock(int x, int) { return x >= 12 ? 255 : 0; }

TEST(GU_TraceTest, EdgeRegionsAreCutInsideAndOpenedByBorderRemoval)
{
    Traced closed;
    trace(closed, 20, 10, edgeBlock, raw(128));
    ASSERT_EQ(closed.gdp.numPrimitives(), 1u);
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (unsigned i = 0; i < closed.gdp.numPoints(); i++) {
        auto [x, y] = closed.pixel(closed.gdp.point(i)->getPos());
        lo[0] = std::min(lo[0], x), hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], y), hi[1] = std::max(hi[1], y);
    }
    // The border pixels took pixel (0, 0)'s dark value: the outline runs
    // one pixel inside the right, top and bottom edges.
    // Crossings between 255 and 0 lie 127/255 from the bright pixel's
    // centre and 128/255 from the dark one's.
    const double d = 128.0 / 255.0, b = 127.0 / 255.0;
    EXPECT_NEAR(lo[0], 12.5 - b, 1e-5);
    EXPECT_NEAR(hi[0], 19.5 - d, 1e-5);
    EXPECT_NEAR(lo[1], 1.5 - b, 1e-5);
    EXPECT_NEAR(hi[1], 9.5 - d, 1e-5);

    GU_TraceParms parms = raw(128);
    parms.deleteBorder = 1;
    parms.borderWidth = 2;
    Traced open;
    trace(open, 20, 10, edgeBlock, parms);
    ASSERT_EQ(open.gdp.numPrimitives(), 1u);
    const GEO_Primitive *p = open.gdp.primitive(0);
    EXPECT_FALSE(static_cast<const GEO_Face *>(p)->isClosed());
    // What is left is the left side inside the box (2, 2) .. (18, 8).
    EXPECT_EQ(p->getVertexCount(), 6);
    for (int i = 0; i < p->getVertexCount(); i++) {
        auto [x, y] = open.pixel(p->getVertex(unsigned(i)).getPos());
        EXPECT_NEAR(x, 12.5 - 127.0 / 255.0, 1e-5);
        EXPECT_GE(y, 2.0);
        EXPECT_LT(y, 8.0);
    }
}

int rectangle(int x, int y) { return x >= 10 && x < 30 && y >= 8 && y < 20 ? 255 : 0; }

TEST(GU_TraceTest, SmoothingKeepsTheCornersOfARectangle)
{
    Traced full;
    trace(full, 40, 30, rectangle, raw(128));
    ASSERT_EQ(full.gdp.numPrimitives(), 1u);
    GU_TraceParms parms = raw(128);
    parms.smooth = 1;
    parms.corner = 1;
    Traced simple;
    trace(simple, 40, 30, rectangle, parms);
    ASSERT_EQ(simple.gdp.numPrimitives(), 1u);
    const GEO_Primitive *outline = simple.gdp.primitive(0);
    const GEO_Primitive *rawOutline = full.gdp.primitive(0);
    // The straight runs are gone, the outline is the same.
    EXPECT_LE(outline->getVertexCount(), 13);
    EXPECT_GE(outline->getVertexCount(), 4);
    for (int i = 0; i < rawOutline->getVertexCount(); i++) {
        const UT_Vector4 &q = rawOutline->getVertex(unsigned(i)).getPos();
        EXPECT_LT(distanceToOutline(outline, q.x(), q.y()), 1e-5);
    }
    EXPECT_NEAR(signedArea(outline), signedArea(rawOutline), 1e-6);
}

// Corners and the simplified run of small closed runs whose last point
// repeats the first, as the raw outlines do. The expected values come from a
// Python transcription of the corner and simplification rules; the segment
// between the two copies of the start point has no direction and marks no
// corner, so the straight stretch into the start keeps no extra vertex.
TEST(GU_TraceTest, CornersAndSimplifiedRunsOfClosedRuns)
{
    struct Case {
        const char *what;
        std::vector<std::pair<float, float>> run;
        std::vector<char> corners;
        std::vector<std::pair<float, float>> simplified;
    } cases[] = {
        {"square ending on a horizontal stretch",
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {3, 0},
          {2, 0}, {1, 0}, {0, 0}},
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 1}, {3, 0},
          {2, 0}, {0, 0}}},
        {"repeated point inside the run",
         {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {2, 1}, {3, 1}},
         {0, 0, 1, 1, 1, 1},
         {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {2, 1}, {3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Raster r;
        fill(r, 40, 40, [](int, int) { return 0; });
        GU_TraceParms parms = raw(128);
        parms.raster = &r;
        parms.smooth = 1;
        parms.corner = 1;
        GU_Detail gdp;
        GU_Tracer tracer(&parms, &gdp);
        std::vector<float> x, y;
        for (const auto &q : c.run) {
            x.push_back(q.first);
            y.push_back(q.second);
        }
        const int n = int(x.size());
        std::vector<char> corners;
        tracer.findCorners(n, x.data(), y.data(), corners);
        EXPECT_EQ(corners, c.corners);
        tracer.emitRun(x.data(), y.data(), n, 1);
        ASSERT_EQ(gdp.numPrimitives(), 1u);
        const GEO_Primitive *p = gdp.primitive(0);
        ASSERT_EQ(size_t(p->getVertexCount()), c.simplified.size());
        for (size_t i = 0; i < c.simplified.size(); i++) {
            const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
            EXPECT_FLOAT_EQ(q.x() * 40.0f + 20.0f, c.simplified[i].first) << i;
            EXPECT_FLOAT_EQ(q.y() * 40.0f + 20.0f, c.simplified[i].second) << i;
        }
    }
}

TEST(GU_TraceTest, ResamplingSpacesPointsAlongTheOutline)
{
    Traced full;
    trace(full, 40, 30, rectangle, raw(128));
    const GEO_Primitive *rawOutline = full.gdp.primitive(0);
    const int n = rawOutline->getVertexCount();
    double total = 0;
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &a = rawOutline->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &b = rawOutline->getVertex(unsigned((i + 1) % n)).getPos();
        total += std::hypot(double(b.x() - a.x()), double(b.y() - a.y()));
    }
    struct Case {
        float step;
        int points;  // expected point count (0: no polygon)
    } cases[] = {
        {2.0f, int(std::ceil(total / (total / n * 2.0)))},
        {5.0f, int(std::ceil(total / (total / n * 5.0)))},
        {0.0f, 0},
        {-1.0f, 0},
        {float(n) / 4.0f, 0},  // four spacings or fewer: dropped
        {NAN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        GU_TraceParms parms = raw(128);
        parms.resample = 1;
        parms.step = c.step;
        Traced t;
        trace(t, 40, 30, rectangle, parms);
        if (c.points == 0) {
            EXPECT_EQ(t.gdp.numPrimitives(), 0u);
            continue;
        }
        ASSERT_EQ(t.gdp.numPrimitives(), 1u);
        const GEO_Primitive *p = t.gdp.primitive(0);
        EXPECT_EQ(p->getVertexCount(), c.points);
        for (int i = 0; i < p->getVertexCount(); i++) {
            const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
            EXPECT_LT(distanceToOutline(rawOutline, q.x(), q.y()), 1e-5);
        }
    }
}

TEST(GU_TraceTest, FittedCurvesFollowTheTracedOutline)
{
    Traced t;
    trace(t, 64, 64, [](int x, int y) {
        return (x - 30) * (x - 30) + (y - 33) * (y - 33) < 400 ? 255 : 0;
    }, raw(128));
    ASSERT_EQ(t.gdp.numPrimitives(), 1u);
    const float tolerance = (t.scale * 2.0f) * (t.scale * 2.0f);
    GU_Detail fitted;
    fitted.fitTracedPolygons(t.gdp, tolerance, nullptr, UTgetInterrupt());
    ASSERT_EQ(fitted.numPrimitives(), 1u);
    const GEO_Primitive *curve = fitted.primitive(0);
    EXPECT_NE(curve->getTypeId(), unsigned(GEOPRIMPOLY));
    EXPECT_TRUE(static_cast<const GEO_Face *>(curve)->isClosed());
    const int n = curve->getVertexCount();
    EXPECT_EQ(n % 3, 0);
    EXPECT_LT(n, t.gdp.primitive(0)->getVertexCount());
    // The anchors lie on the outline within the tolerance.
    for (int i = 0; i < n; i += 3) {
        const UT_Vector4 &q = curve->getVertex(unsigned(i)).getPos();
        EXPECT_LT(distanceToOutline(t.gdp.primitive(0), q.x(), q.y()), std::sqrt(tolerance));
        EXPECT_FLOAT_EQ(q.z(), 0.0f);
    }
    // The source polygons stay as they were.
    EXPECT_EQ(t.gdp.primitive(0)->getTypeId(), unsigned(GEOPRIMPOLY));
}

TEST(GU_TraceTest, TextureMapsPointsBackOntoTheImage)
{
    Traced t;
    trace(t, 64, 32, [](int x, int y) { return x > 20 && x < 50 && y > 5 && y < 25 ? 200 : 10; },
          raw(100));
    ASSERT_GT(t.gdp.numPoints(), 0u);
    t.gdp.addTraceTexture(64.0f, 32.0f, t.scale);
    const int uv = t.gdp.findTextureAttribute(GEO_POINT_DICT, 0);
    ASSERT_GE(uv, 0);
    for (unsigned i = 0; i < t.gdp.numPoints(); i++) {
        GEO_Point *p = t.gdp.point(i);
        auto [x, y] = t.pixel(p->getPos());
        const float *f = p->getData().floatAt(uv);
        EXPECT_NEAR(f[0], x / 64.0, 1e-5);
        EXPECT_NEAR(f[1], y / 32.0, 1e-5);
        EXPECT_EQ(f[2], 0.0f);
    }
}

} // namespace

namespace {

// A synth's image of many small shapes: the outlines stop at the memory
// budget with what was made so far, and say so.
TEST(GU_TraceTest, OutlinesStopAtTheMemoryBudget)
{
    // 2 x 2 squares: about 32000 outlines, megabytes of points.
    const Pixels checker = [](int x, int y) { return ((x / 2 + y / 2) % 2) ? 255 : 0; };
    GU_TraceParms parms = raw(128);
    Traced capped;
    UT_Raster r;
    fill(r, 512, 512, checker);
    parms.raster = &r;
    const int64_t limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (8 << 20));
    capped.gdp.traceImage(&parms);
    UT_MemoryBudget::setLimit(limit);
    EXPECT_EQ(parms.overBudget, 1);
    EXPECT_GT(capped.gdp.numPrimitives(), 100u);
    EXPECT_LT(capped.gdp.numPrimitives(), 30000u);
}

// A finely resampled rectangle has straight runs of thousands of points,
// and simplifying a run costs the square of its length: the work polls,
// and a stop ends the trace without a half-simplified outline.
TEST(GU_TraceTest, SimplifyingLongRunsPollsAndStops)
{
    const Pixels square = [](int x, int y) {
        return x >= 20 && x < 180 && y >= 20 && y < 180 ? 255 : 0;
    };
    GU_TraceParms parms = raw(128);
    parms.resample = 1;
    parms.step = 0.016f; // about 40000 points round the outline
    parms.smooth = 1;
    parms.corner = 1;
    auto run = [&](Traced &t, int stopAt) {
        return gutest::pollsOf(stopAt, [&](UT_Interrupt *intr) {
            parms.interrupt = intr;
            trace(t, 200, 200, square, parms);
        });
    };
    Traced whole;
    const int total = run(whole, 0);
    ASSERT_EQ(whole.gdp.numPrimitives(), 1u);
    EXPECT_LE(whole.gdp.primitive(0)->getVertexCount(), 13);
    // Four runs of some 10000 points: about 2e8 point tests.
    EXPECT_GE(total, 1000);
    Traced stopped;
    run(stopped, total / 2);
    EXPECT_EQ(stopped.gdp.numPrimitives(), 0u);
}

} // namespace

// Whole traces against a step-by-step transcription of the tracer
// (trace_walk_ref.py): the walk's order and direction, the crossings,
// border removal into open runs, resampling and corner-keeping
// simplification, polygon by polygon and vertex by vertex. The image has
// soft blobs, one running off the left edge and one off the top, a dark hole
// and a thin bright bar, so that every setting below changes the result.
TEST(GU_TraceTest, WholeTracesFollowTheStepByStepWalk)
{
    const int w = 57, h = 43;
    auto value = [](int x, int y) {
        auto blob = [&](double cx, double cy, double r2) {
            return std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2);
        };
        double v = std::max({blob(14.2, 20.4, 70.0), blob(-2.0, 30.0, 40.0),
                             blob(40.3, 44.0, 50.0)});
        v -= 0.8 * blob(15.1, 19.7, 8.0);
        if (x >= 30 && x <= 50 && y >= 12 && y <= 14)
            v = std::max(v, 0.9);
        const int b = int(std::lround(240.0 * std::max(0.0, v))) + 5;
        return b == 100 || b == 160 ? b + 1 : b;
    };
    std::string bytes = std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            bytes.push_back(char(value(x, y)));
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("img.raw"), bytes));

    struct Case {
        const char *what;
        int threshold, resample;
        float step;
        int smooth;
        float corner;
        int delborder, bordwidth;
    } cases[] = {
        {"raw outlines", 100, 0, 1.0f, 0, 1.5f, 0, 2},
        {"higher threshold", 160, 0, 1.0f, 0, 1.5f, 0, 2},
        {"border removed", 100, 0, 1.0f, 0, 1.5f, 1, 3},
        {"resampled", 100, 1, 2.5f, 0, 1.5f, 0, 2},
        {"simplified", 100, 0, 1.0f, 1, 1.5f, 0, 2},
        {"simplified, low corner", 100, 0, 1.0f, 1, 0.5f, 0, 2},
        {"resampled and simplified", 100, 1, 1.7f, 1, 1.5f, 0, 2},
        {"all, border removed", 100, 1, 1.3f, 1, 0.5f, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char args[256];
        std::snprintf(args, sizeof args, " %d %d %.9g %d %.9g %d %d", c.threshold, c.resample,
                      double(c.step), c.smooth, double(c.corner), c.delborder, c.bordwidth);
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/trace_walk_ref.py' '" + dir.file("img.raw") +
                                         "'" + args,
                                     &out),
                  0)
            << out;
        std::istringstream ref(out);
        GU_TraceParms parms = raw(c.threshold);
        parms.resample = c.resample;
        parms.step = c.step;
        parms.smooth = c.smooth;
        parms.corner = c.corner;
        parms.deleteBorder = c.delborder;
        parms.borderWidth = c.bordwidth;
        Traced t;
        trace(t, w, h, value, parms);
        std::string word;
        unsigned prim = 0;
        while (ref >> word) {
            int closed = 0, count = 0;
            ref >> closed >> count;
            ASSERT_LT(prim, t.gdp.numPrimitives());
            const auto *face = static_cast<const GEO_Face *>(t.gdp.primitive(prim));
            SCOPED_TRACE("polygon " + std::to_string(prim));
            EXPECT_EQ(face->isClosed() ? 1 : 0, closed);
            ASSERT_EQ(face->getVertexCount(), count);
            for (int i = 0; i < count; i++) {
                double x = 0, y = 0;
                ref >> x >> y;
                const UT_Vector4 &q = face->getVertex(unsigned(i)).getPos();
                EXPECT_NEAR(q.x(), x, 2e-6) << i;
                EXPECT_NEAR(q.y(), y, 2e-6) << i;
            }
            prim++;
        }
        EXPECT_GT(prim, 1u);
        EXPECT_EQ(t.gdp.numPrimitives(), prim);
    }
}

namespace {

// A polygon of the given points appended to gdp.
void addPolygon(GU_Detail &gdp, const std::vector<UT_Vector3> &pts, bool closed)
{
    GEO_PrimPoly *poly = GU_PrimPoly::build(&gdp, int(pts.size()), closed ? 0 : 1, 1);
    ASSERT_NE(poly, nullptr);
    for (size_t i = 0; i < pts.size(); i++)
        poly->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1.0f));
}

// Fitting works in the plane of each polygon: it drops the normal's largest
// axis, fits the other two and lifts every vertex back onto the plane. A
// tilted closed circle (normal mostly along z) must give a closed Bezier
// curve whose every vertex lies on z = 0.5 x + 0.25 y + 1; an open L in the
// plane y = 3 (normal along y) has two straight segments, so it comes back as
// an open polygon of the segments' first points and the last input point,
// (0, 3, 0), (5, 3, 0), (5, 3, 5), worked by hand. A polygon of no area is
// left out.
TEST(GU_TraceTest, FittingDropsTheNormalsAxisAndLiftsBackOntoThePlane)
{
    GU_Detail src;
    std::vector<UT_Vector3> circle;
    for (int i = 0; i < 48; i++) {
        const double a = 2.0 * M_PI * i / 48.0;
        const float x = float(4.0 * std::cos(a)), y = float(4.0 * std::sin(a));
        circle.emplace_back(x, y, 0.5f * x + 0.25f * y + 1.0f);
    }
    addPolygon(src, circle, true);
    std::vector<UT_Vector3> ell;
    for (int i = 0; i <= 10; i++)
        ell.emplace_back(0.5f * float(i), 3.0f, 0.0f);
    for (int i = 1; i <= 10; i++)
        ell.emplace_back(5.0f, 3.0f, 0.5f * float(i));
    addPolygon(src, ell, false);
    addPolygon(src, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, true);

    GU_Detail fitted;
    fitted.fitTracedPolygons(src, 0.01f, nullptr, UTgetInterrupt());
    ASSERT_EQ(fitted.numPrimitives(), 2u);

    const auto *curve = static_cast<const GEO_Face *>(fitted.primitive(0));
    EXPECT_EQ(curve->getTypeId(), unsigned(GEOPRIMBEZCURVE));
    EXPECT_TRUE(curve->isClosed());
    EXPECT_EQ(curve->getVertexCount() % 3, 0);
    for (int i = 0; i < curve->getVertexCount(); i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &q = curve->getVertex(unsigned(i)).getPos();
        EXPECT_NEAR(q.z(), 0.5 * q.x() + 0.25 * q.y() + 1.0, 1e-4);
        if (i % 3 == 0) {
            EXPECT_NEAR(std::hypot(q.x(), q.y()), 4.0, 0.15);
        }
    }

    const auto *poly = static_cast<const GEO_Face *>(fitted.primitive(1));
    EXPECT_EQ(poly->getTypeId(), unsigned(GEOPRIMPOLY));
    EXPECT_FALSE(poly->isClosed());
    const float want[3][3] = {{0, 3, 0}, {5, 3, 0}, {5, 3, 5}};
    ASSERT_EQ(poly->getVertexCount(), 3);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &q = poly->getVertex(unsigned(i)).getPos();
        EXPECT_NEAR(q.x(), want[i][0], 1e-5);
        EXPECT_NEAR(q.y(), want[i][1], 1e-5);
        EXPECT_NEAR(q.z(), want[i][2], 1e-5);
    }
    // The source stays as it was.
    EXPECT_EQ(src.numPrimitives(), 3u);
    EXPECT_EQ(src.primitive(1)->getVertexCount(), 21);
}

} // namespace
