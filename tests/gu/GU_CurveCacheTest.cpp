#include "gu/cache/GU_CurveCache.h"

#include "geo/GEO_PrimBezierCurve.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_PolygonSource.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace {

GEO_Primitive *
polyOf(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool closed)
{
    GEO_Primitive *p = GU_PrimPoly::build(&d, int(pts.size()), !closed, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

// Reads a piece list back into pieces of sample indices in outline order.
std::vector<std::vector<int>>
piecesOf(const GU_PieceList &l)
{
    std::vector<std::vector<int>> out;
    const std::vector<uint16_t> &w = l.words();
    size_t i = 0;
    while (i < size_t(l.length())) {
        uint16_t m = w[i++];
        size_t n = m == GU_PIECE_TRI ? 3 : m == GU_PIECE_QUAD ? 4 : 0;
        if (m == GU_PIECE_POLY) {
            // Any other count: up to the next marker.
            size_t j = i;
            while (j < size_t(l.length()) && w[j] < GU_PIECE_LAST)
                j++;
            n = j - i;
        }
        std::vector<int> piece(w.begin() + long(i), w.begin() + long(i + n));
        std::reverse(piece.begin(), piece.end());
        out.push_back(piece);
        i += n;
    }
    EXPECT_EQ(w[size_t(l.length())], GU_PIECE_END);
    EXPECT_EQ(w[size_t(l.length()) + 1], GU_PIECE_LAST);
    return out;
}

double
pieceArea(const std::vector<UT_Vector3> &pts, const std::vector<int> &piece)
{
    double a = 0;
    for (size_t i = 0; i < piece.size(); i++) {
        const UT_Vector3 &p = pts[size_t(piece[i])], &q = pts[size_t(piece[(i + 1) % piece.size()])];
        a += double(p.x()) * q.y() - double(q.x()) * p.y();
    }
    return 0.5 * a;
}

// Reads a wide piece list (an outline too long for 16-bit indices) back
// into pieces of sample indices in outline order.
std::vector<std::vector<int>>
widePiecesOf(const GU_PieceList &l)
{
    std::vector<std::vector<int>> out;
    const std::vector<uint32_t> &w = l.wideWords();
    size_t i = 0;
    while (i < w.size() && w[i] != GUwidePieceWord(GU_PIECE_END)) {
        const uint32_t m = w[i++];
        size_t j = i;
        while (j < w.size() && w[j] < 0xFFFF0000u)
            j++;
        std::vector<int> piece(w.begin() + long(i), w.begin() + long(j));
        std::reverse(piece.begin(), piece.end());
        if (m == GUwidePieceWord(GU_PIECE_TRI))
            EXPECT_EQ(piece.size(), 3u);
        else if (m == GUwidePieceWord(GU_PIECE_QUAD))
            EXPECT_EQ(piece.size(), 4u);
        else
            EXPECT_EQ(m, GUwidePieceWord(GU_PIECE_POLY));
        out.push_back(piece);
        i = j;
    }
    EXPECT_EQ(w.size(), i + 2);
    EXPECT_EQ(w.back(), GUwidePieceWord(GU_PIECE_LAST));
    return out;
}

// A closed polygonal Bezier curve of n points round the unit circle, every
// odd point pulled in to radius inner (1 keeps a circle; less makes a star,
// concave, which the filled draw must split).
GEO_PrimBezierCurve *buildRingCurve(GU_Detail &d, int n, double inner)
{
    GEO_PrimBezierCurve *curve = GU_PrimBezierCurve::build(&d, n, 2, 1, 1);
    if (!curve)
        return nullptr;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = i % 2 ? inner : 1.0;
        curve->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(float(r * std::cos(a)), float(r * std::sin(a)), 0, 1));
    }
    return curve;
}

// Lifts any memory limit a test set, whichever way the test ends.
struct MemoryLimitGuard {
    ~MemoryLimitGuard() { UT_MemoryBudget::setLimit(0); }
};

} // namespace

TEST(GU_CurveCacheTest, PolygonPiecesByShapeAndSize)
{
    GU_Detail d;
    // A convex quadrilateral and a triangle are drawn whole; an open
    // polygon has no list.
    for (auto pts : {std::vector<UT_Vector3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                     std::vector<UT_Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}) {
        GU_PolyCache c;
        GU_DisplayCacheParms p;
        p.primitive = polyOf(d, pts, true);
        p.maxSides = 4;
        EXPECT_EQ(c.update(p), 0);
        EXPECT_EQ(c.getPieces(), nullptr);
        EXPECT_FALSE(c.isDirty());
    }
    {
        GU_PolyCache c;
        GU_DisplayCacheParms p;
        p.primitive = polyOf(d, {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, 0}}, false);
        c.update(p);
        EXPECT_EQ(c.getPieces(), nullptr);
    }
    // A concave outline: convex pieces within the side limit that tile it.
    std::vector<UT_Vector3> ell = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0},
                                   {1, 2, 0}, {0, 2, 0}};
    for (int maxSides : {3, 4, 6}) {
        SCOPED_TRACE(maxSides);
        GU_PolyCache c;
        GU_DisplayCacheParms p;
        p.primitive = polyOf(d, ell, true);
        p.maxSides = maxSides;
        c.update(p);
        ASSERT_NE(c.getPieces(), nullptr);
        double area = 0;
        for (const std::vector<int> &piece : piecesOf(*c.getPieces())) {
            EXPECT_LE(int(piece.size()), maxSides);
            double a = pieceArea(ell, piece);
            EXPECT_GT(a, 0);
            area += a;
        }
        EXPECT_NEAR(area, 3.0, 1e-6);
    }
}

// A synth's star polygon of 12,800 points split into triangles while it is
// drawn: some 1.7 million steps, 26,000 evaluations at 64 to one, stopped
// by a frame's budget of 10,000 that reaches the split through the
// drawer's interrupt. The cache keeps the triangles made, says why,
// and is not split again while the polygon is unchanged (every draw would
// spend the frame anew); a frame whose budget is spent splits nothing and
// leaves the cache to a later one; a changed polygon is split again, and
// with room the triangles tile the star (the shoelace area of its outline).
TEST(GU_CurveCacheTest, AHostileStarPolygonStopsAtTheFramesBudget)
{
    GU_Detail d;
    const int n = 12800;
    std::vector<UT_Vector3> star;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = i % 2 ? 0.6 : 1.0;
        star.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0);
    }
    double outline = 0;
    for (int i = 0; i < n; i++) {
        const UT_Vector3 &p = star[size_t(i)], &q = star[size_t((i + 1) % n)];
        outline += 0.5 * (double(p.x()) * q.y() - double(q.x()) * p.y());
    }
    GEO_Primitive *poly = polyOf(d, star, true);
    GU_DisplayCacheParms p;
    p.primitive = poly;
    p.maxSides = 3;
    UT_FrameBudget frame;
    UT_Interrupt boss;
    boss.setBudget(&frame);
    p.interrupt = &boss;
    auto area = [&](const GU_PieceList &l) {
        double sum = 0;
        for (const std::vector<int> &piece : piecesOf(l))
            sum += pieceArea(star, piece);
        return sum;
    };
    struct Case {
        const char *what;
        int64_t evaluations;
        double seconds;
        const char *said;
    } cases[] = {
        // The seconds stop the same split too, but how many pass before it
        // starts depends on the machine (a checking build spends them on the
        // outline's loading): the evaluations stop it at the same place.
        {"evaluations", 10000, 0.0,
         "Polygon: Stopped: the frame's cooks used up their budget of 10000 evaluations."},
        {"evaluations and seconds", 10000, 60.0,
         "Polygon: Stopped: the frame's cooks used up their budget of 10000 evaluations "
         "or 60 seconds."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        frame.setLimits(c.evaluations, c.seconds);
        GU_PolyCache cache;
        frame.start(1.0);
        frame.beginCook(1.0);
        cache.update(p);
        frame.endCook();
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(cache.getStoppedPieces()->refusal(), c.said);
        EXPECT_FALSE(cache.isDirty());
        const double made = area(*cache.getStoppedPieces());
        EXPECT_LT(made, 0.9 * outline);
        // The next frame draws what was kept and spends nothing.
        const int64_t stops = frame.getStops();
        frame.start(2.0);
        frame.beginCook(2.0);
        cache.update(p);
        EXPECT_EQ(frame.getEvaluations(), 0);
        frame.endCook();
        EXPECT_EQ(frame.getStops(), stops);
        EXPECT_EQ(area(*cache.getStoppedPieces()), made);
        // Changed, in a frame with room: split whole.
        frame.setLimits(0, 0.0);
        cache.markDirty();
        frame.start(3.0);
        frame.beginCook(3.0);
        cache.update(p);
        frame.endCook();
        EXPECT_EQ(cache.getStoppedPieces(), nullptr);
        ASSERT_NE(cache.getPieces(), nullptr);
        EXPECT_EQ(piecesOf(*cache.getPieces()).size(), size_t(n - 2));
        EXPECT_NEAR(area(*cache.getPieces()), outline, 1e-6 * outline);
    }

    // A frame whose budget is spent before the draw: nothing is split and
    // the cache waits for a later frame.
    GU_PolyCache late;
    frame.setLimits(1, 0.0);
    frame.start(4.0);
    frame.beginCook(4.0);
    frame.charge(2);
    late.update(p);
    frame.endCook();
    EXPECT_TRUE(late.isDirty());
    EXPECT_EQ(late.getStoppedPieces(), nullptr);
}

// The filled outline of a closed curve through the same kind of star, its
// 12,800 samples split into triangles while it is drawn: stopped by
// 10,000 evaluations under the curve's name and kept while the curve is
// unchanged; in a frame whose budget is spent the split waits (nothing is
// filled) and the next update with room makes it whole.
TEST(GU_CurveCacheTest, AHostileStarCurveStopsAtTheFramesBudget)
{
    GU_Detail d;
    const int n = 12800;
    GEO_PrimBezierCurve *curve = buildRingCurve(d, n, 0.6);
    ASSERT_NE(curve, nullptr);
    UT_FrameBudget frame;
    UT_Interrupt boss;
    boss.setBudget(&frame);
    GU_DisplayCacheParms p;
    p.primitive = curve;
    p.lod = 0;
    p.mode = 1;
    p.maxSides = 3;
    p.interrupt = &boss;

    GU_CurveCache stopped;
    frame.setLimits(10000, 0.0);
    frame.start(1.0);
    frame.beginCook(1.0);
    stopped.update(p);
    frame.endCook();
    ASSERT_EQ(stopped.getSampleCount(), n);
    ASSERT_NE(stopped.getStoppedPieces(), nullptr);
    EXPECT_EQ(stopped.getStoppedPieces()->refusal(),
              "Curve: Stopped: the frame's cooks used up their budget of 10000 evaluations.");
    EXPECT_FALSE(stopped.piecesPending());
    const size_t made = piecesOf(*stopped.getStoppedPieces()).size();
    EXPECT_LT(made, size_t(n / 2));
    frame.start(2.0);
    frame.beginCook(2.0);
    stopped.update(p);
    EXPECT_EQ(frame.getEvaluations(), 0);
    frame.endCook();
    EXPECT_EQ(piecesOf(*stopped.getStoppedPieces()).size(), made);

    GU_CurveCache late;
    frame.setLimits(1, 0.0);
    frame.start(3.0);
    frame.beginCook(3.0);
    frame.charge(2);
    late.update(p);
    frame.endCook();
    EXPECT_TRUE(late.piecesPending());
    EXPECT_EQ(late.getStoppedPieces(), nullptr);
    frame.setLimits(0, 0.0);
    frame.start(4.0);
    frame.beginCook(4.0);
    late.update(p);
    frame.endCook();
    EXPECT_FALSE(late.piecesPending());
    EXPECT_EQ(late.getStoppedPieces(), nullptr);
    ASSERT_NE(late.getPieces(), nullptr);
    EXPECT_EQ(piecesOf(*late.getPieces()).size(), size_t(n - 2));
}

// A synth's polygon of 70,000 points, too many for 16-bit piece indices:
// its list is the too-big one, and it is split all the same into the wide
// list by the budgeted splitter rather than handed whole to the
// tessellator at every draw. A star of that many points is stopped by
// 40,000 evaluations; the cache keeps the pieces made and the refusal and
// spends nothing at the next update while the polygon is unchanged, and
// is split (and stopped) again once changed. A convex outline needs no
// pieces and spends nothing: it is drawn whole.
TEST(GU_CurveCacheTest, ALongPolygonIsSplitWideUnderTheFramesBudget)
{
    const int n = 70000;
    struct Case {
        const char *what;
        double inner; // radius of the odd points
        int maxSides;
        int64_t evaluations;
        const char *said; // empty: split whole
    } cases[] = {
        {"star", 0.6, 3, 40000,
         "Polygon: Stopped: the frame's cooks used up their budget of 40000 evaluations."},
        {"triangle", 0.0, 65535, 1000000, ""},
    };
    UT_FrameBudget frame;
    UT_Interrupt boss;
    boss.setBudget(&frame);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UT_Vector3> pts;
        for (int i = 0; i < n; i++) {
            const double a = 2 * M_PI * i / n, r = i % 2 ? c.inner : 1.0;
            if (c.inner > 0)
                pts.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 0);
            else // on its base, then the apex: convex in floats exactly
                pts.emplace_back(float(i + 1 < n ? i : n / 2), float(i + 1 < n ? 0 : n / 2), 0);
        }
        double outline = 0;
        for (int i = 0; i < n; i++) {
            const UT_Vector3 &p = pts[size_t(i)], &q = pts[size_t((i + 1) % n)];
            outline += 0.5 * (double(p.x()) * q.y() - double(q.x()) * p.y());
        }
        auto area = [&](const GU_PieceList &l) {
            double sum = 0;
            for (const std::vector<int> &piece : widePiecesOf(l))
                sum += pieceArea(pts, piece);
            return sum;
        };
        GU_Detail d;
        GU_DisplayCacheParms p;
        p.primitive = polyOf(d, pts, true);
        p.maxSides = c.maxSides;
        p.interrupt = &boss;
        GU_PolyCache cache;
        frame.setLimits(c.evaluations, 0.0);
        frame.start(1.0);
        frame.beginCook(1.0);
        cache.update(p);
        const int64_t spent = frame.getEvaluations();
        frame.endCook();
        EXPECT_FALSE(cache.isDirty());
        ASSERT_NE(cache.getPieces(), nullptr);
        EXPECT_EQ(cache.getPieces()->words(), (std::vector<uint16_t>{0xFFFF, 0xFFFA}));
        EXPECT_EQ(cache.getPieces()->length(), 1);
        ASSERT_TRUE(cache.getPieces()->wide());
        if (!*c.said) {
            // Convex: drawn whole, nothing to split.
            EXPECT_EQ(cache.getStoppedPieces(), nullptr);
            EXPECT_TRUE(cache.getPieces()->wideWords().empty());
            EXPECT_EQ(spent, 0);
            continue;
        }
        EXPECT_GE(spent, c.evaluations);
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(cache.getStoppedPieces()->refusal(), c.said);
        const double made = area(*cache.getStoppedPieces());
        EXPECT_LT(made, 0.9 * outline);
        // The next frame draws what was kept and spends nothing.
        const int64_t stops = frame.getStops();
        frame.start(2.0);
        frame.beginCook(2.0);
        cache.update(p);
        EXPECT_EQ(frame.getEvaluations(), 0);
        frame.endCook();
        EXPECT_EQ(frame.getStops(), stops);
        EXPECT_EQ(area(*cache.getStoppedPieces()), made);
        // Changed: split again, and stopped again under the same budget.
        cache.markDirty();
        frame.start(3.0);
        frame.beginCook(3.0);
        cache.update(p);
        EXPECT_GT(frame.getEvaluations(), 0);
        frame.endCook();
        EXPECT_GT(frame.getStops(), stops);
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(area(*cache.getStoppedPieces()), made);
    }
}

// Circles of 70,000 and 60,000 points and a circle of 70,000 with a fine
// dent, all in floats. The circles turn both ways here and there by the
// rounding of their points alone: each is drawn whole as a convex outline
// (the 70,000 one with the too-big list and no wide pieces, the 60,000 one
// with no list), spending nothing of the frame's budget. The dent, whose
// points each lie within rounding of their neighbours' line, is concave
// all the same: its split is charged and stopped by a million evaluations.
TEST(GU_CurveCacheTest, HugePolygonGetsTheTooBigList)
{
    struct Case {
        const char *what;
        int n;
        double dent; // the angle of the arc turned inwards, 0: none
        bool wide;
        const char *said; // empty: drawn whole
    } cases[] = {
        {"circle of 70,000", 70000, 0, true, ""},
        {"circle of 60,000", 60000, 0, false, ""},
        {"dented circle of 70,000", 70000, 0.6, true,
         "Polygon: Stopped: the frame's cooks used up their budget of 1000000 evaluations."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        std::vector<UT_Vector3> pts;
        const double mx = std::cos(c.dent / 2), my = std::sin(c.dent / 2);
        for (int i = 0; i < c.n; i++) {
            const float a = float(2 * M_PI * i / c.n);
            double x = std::cos(a), y = std::sin(a);
            if (a < c.dent) { // mirrored across the arc's chord
                const double out = x * mx + y * my - std::cos(c.dent / 2);
                x -= 2 * out * mx;
                y -= 2 * out * my;
            }
            pts.emplace_back(float(x), float(y), 0);
        }
        UT_FrameBudget frame;
        frame.setLimits(1000000, 0.0);
        UT_Interrupt boss;
        boss.setBudget(&frame);
        GU_PolyCache cache;
        GU_DisplayCacheParms p;
        p.primitive = polyOf(d, pts, true);
        p.maxSides = 65535;
        p.interrupt = &boss;
        frame.start(1.0);
        frame.beginCook(1.0);
        cache.update(p);
        const int64_t spent = frame.getEvaluations();
        frame.endCook();
        EXPECT_FALSE(cache.isDirty());
        if (c.wide) {
            ASSERT_NE(cache.getPieces(), nullptr);
            EXPECT_EQ(cache.getPieces()->words(), (std::vector<uint16_t>{0xFFFF, 0xFFFA}));
            EXPECT_EQ(cache.getPieces()->length(), 1);
            EXPECT_TRUE(cache.getPieces()->wide());
        }
        if (!*c.said) {
            EXPECT_EQ(spent, 0);
            EXPECT_EQ(cache.getStoppedPieces(), nullptr);
            if (c.wide)
                EXPECT_TRUE(cache.getPieces()->wideWords().empty());
            else
                EXPECT_EQ(cache.getPieces(), nullptr);
            continue;
        }
        EXPECT_GE(spent, 1000000);
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(cache.getStoppedPieces()->refusal(), c.said);
    }
}

TEST(GU_CurveCacheTest, ClosedCurveSamplesPiecesAndPlane)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pts;
        int axisA, axisB;
    } cases[] = {
        {"xy square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5f, 0.3f, 0}, {0, 1, 0}}, 0, 1},
        {"yz square", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0.5f, 0.3f}, {0, 0, 1}}, 2, 1},
        {"xz square", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0.5f, 0, 0.3f}, {0, 0, 1}}, 0, 2},
        // Outlines whose normal has two components of equal size (exact in
        // floats): z is dropped only when it exceeds both others, x wins a
        // tie with y. Plane x = y, normal (1, -1, 0): x is dropped.
        {"x = y plane", {{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.25f}, {0, 0, 1}}, 2, 1},
        // Plane x = z, normal (1, 0, -1): z does not exceed x, x is dropped.
        {"x = z plane", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0.5f, 0.25f, 0.5f}, {0, 1, 0}}, 2, 1},
        // Plane y = z, normal (0, 1, -1): z does not exceed y, and |x| < |y|:
        // y is dropped.
        {"y = z plane", {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {0.25f, 0.5f, 0.5f}, {1, 0, 0}}, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimBezierCurve *curve =
            GU_PrimBezierCurve::build(&d, int(c.pts.size()), 2, 1, 1);
        ASSERT_NE(curve, nullptr);
        for (size_t i = 0; i < c.pts.size(); i++)
            curve->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(c.pts[i].x(), c.pts[i].y(), c.pts[i].z(), 1));
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = curve;
        p.lod = 0;
        p.mode = 0;
        p.maxSides = 4;
        cache.update(p);
        ASSERT_EQ(cache.getSampleCount(), 5);
        EXPECT_EQ(cache.getPieces(), nullptr);
        EXPECT_EQ(cache.getNormal(), nullptr);
        // Shading the closed curve splits the dented outline without
        // evaluating again.
        p.mode = 1;
        cache.update(p);
        EXPECT_EQ(cache.getEvaluationCount(), 1);
        ASSERT_NE(cache.getPieces(), nullptr);
        int a, b;
        cache.getSplitAxes(a, b);
        EXPECT_EQ(a, c.axisA);
        EXPECT_EQ(b, c.axisB);
        ASSERT_NE(cache.getNormal(), nullptr);

        // A translation is folded into the samples.
        float x0 = cache.positions()[1].x();
        cache.recordTranslate(UT_Vector3(3, 0, 0));
        cache.update(p);
        EXPECT_EQ(cache.getEvaluationCount(), 1);
        EXPECT_FLOAT_EQ(cache.positions()[1].x(), x0 + 3);
    }
}

TEST(GU_CurveCacheTest, SmallOrOpenCurvesAndTextureOffsets)
{
    GU_Detail d;
    d.addTextureAttribute(GEO_VERTEX_DICT, 0);
    GU_DisplayAttribOffsets o;
    o.update(&d, 1);
    ASSERT_GE(o.vertexUv, 0);
    {
        // A closed triangle is drawn whole.
        GEO_PrimBezierCurve *tri = GU_PrimBezierCurve::build(&d, 3, 2, 1, 1);
        ASSERT_NE(tri, nullptr);
        tri->getVertex(1).getPt()->setPos(UT_Vector4(1, 0, 0, 1));
        tri->getVertex(2).getPt()->setPos(UT_Vector4(0, 1, 0, 1));
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = tri;
        p.lod = 0;
        p.offsets = &o;
        cache.update(p);
        EXPECT_EQ(cache.getSampleCount(), 3);
        EXPECT_EQ(cache.getPieces(), nullptr);
        EXPECT_EQ(cache.getUvOffset(), o.vertexUv);
        EXPECT_EQ(cache.getAttribClass(), 1);
    }
    {
        GEO_PrimBezierCurve *open = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
        ASSERT_NE(open, nullptr);
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = open;
        p.lod = 3;
        p.offsets = &o;
        cache.update(p);
        EXPECT_EQ(cache.getUvOffset(), -1);
        EXPECT_EQ(cache.getSampleCount(), 5);
        EXPECT_EQ(cache.getPieces(), nullptr);
    }
}

TEST(GU_CurveCacheTest, HugeClosedCurveKeepsIndicesIn16Bits)
{
    // Curves of 70,000 samples: a circle in floats, convex but for
    // rounding, is drawn whole (the too-big list, no wide pieces) and
    // spends nothing; a star's split goes to the wide list, charged to the
    // frame's budget as a shorter curve's is, and is stopped by it.
    struct Case {
        const char *what;
        double inner; // radius of the odd samples
        const char *said; // empty: drawn whole
    } cases[] = {
        {"circle", 1.0, ""},
        {"star", 0.6, "Curve: Stopped: the frame's cooks used up their budget of 100000 evaluations."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GU_Detail d;
        const int n = 70000;
        GEO_PrimBezierCurve *c = buildRingCurve(d, n, k.inner);
        ASSERT_NE(c, nullptr);
        UT_FrameBudget frame;
        frame.setLimits(100000, 0.0);
        UT_Interrupt boss;
        boss.setBudget(&frame);
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = c;
        p.lod = 0;
        p.mode = 1;
        p.maxSides = 65535;
        p.interrupt = &boss;
        frame.start(1.0);
        frame.beginCook(1.0);
        cache.update(p);
        const int64_t spent = frame.getEvaluations();
        frame.endCook();
        ASSERT_EQ(cache.getSampleCount(), n);
        ASSERT_NE(cache.getPieces(), nullptr);
        EXPECT_EQ(cache.getPieces()->words(), (std::vector<uint16_t>{0xFFFF, 0xFFFA}));
        EXPECT_TRUE(cache.getPieces()->wide());
        EXPECT_FALSE(cache.piecesPending());
        if (!*k.said) {
            EXPECT_EQ(spent, 0);
            EXPECT_EQ(cache.getStoppedPieces(), nullptr);
            EXPECT_TRUE(cache.getPieces()->wideWords().empty());
            continue;
        }
        EXPECT_GE(spent, 100000);
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(cache.getStoppedPieces()->refusal(), k.said);
    }
}

TEST(GU_CurveCacheTest, PolygonBuildsItsPieceCache)
{
    GU_Detail d;
    auto *p = static_cast<GU_PrimPoly *>(
        polyOf(d, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, true));
    GU_CacheRequest req;
    req.maxSides = 4;
    EXPECT_EQ(p->buildDisplayCache(req), 1);
    auto *c = dynamic_cast<GU_PolyCache *>(p->getDisplayCache());
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->getPieces(), nullptr);
    EXPECT_EQ(piecesOf(*c->getPieces()).size(), 2u);
}

namespace {

// A piecewise cubic Bezier curve of spans spans with positions
// (i, sin i, 0.1 i^2) and a colour and texture coordinates per control
// point, or per control vertex.
struct ColouredCurve {
    ColouredCurve(int spans, int closed, int onVertices = 0)
    {
        int n = closed ? 3 * spans : 3 * spans + 1;
        curve = GU_PrimBezierCurve::build(&detail, n, 4, closed, 1);
        int cls = onVertices ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        cd = detail.addDiffuseAttribute(cls);
        uv = detail.addTextureAttribute(cls, 0);
        for (int i = 0; i < n; i++) {
            GEO_Point *p = curve->getVertex(unsigned(i)).getPt();
            p->setPos(UT_Vector4(float(i), float(std::sin(i)), 0.1f * float(i * i), 1));
            GB_AttributeData &data = onVertices ? curve->getVertex(unsigned(i)).getData()
                                                : p->getData();
            float *f = data.floatAt(cd);
            f[0] = float(std::cos(0.9 * i));
            f[1] = 0.25f * float(i);
            f[2] = float(i % 3);
            float *t = data.floatAt(uv);
            t[0] = 0.5f * float(i);
            t[1] = 1.0f - 0.1f * float(i);
            t[2] = 0;
        }
        offsets.update(&detail, 1);
    }
    GU_Detail detail;
    GEO_PrimBezierCurve *curve = nullptr;
    GU_DisplayAttribOffsets offsets;
    int cd = -1, uv = -1;
};

} // namespace

TEST(GU_CurveCacheTest, SamplesCarryColourAndTextureLikeTheCurve)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Open curves cache colour only; closed ones drawn filled also cache
    // texture coordinates.
    struct Case {
        int spans, closed, mode;
        float lod;
        int onVertices;
    } cases[] = {{1, 0, 1, 5, 0}, {3, 0, 0, 2, 0}, {2, 1, 1, 3, 0}, {2, 1, 1, 2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.spans << " spans closed " << c.closed
                                        << " vertices " << c.onVertices);
        ColouredCurve cc(c.spans, c.closed, c.onVertices);
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = cc.curve;
        p.lod = c.lod;
        p.mode = c.mode;
        p.offsets = &cc.offsets;
        cache.update(p);
        EXPECT_EQ(cache.getAttribClass(), c.onVertices);
        EXPECT_EQ(cache.getCdOffset(), cc.cd);
        bool withUv = c.closed && c.mode == 1;
        EXPECT_EQ(cache.getUvOffset(), withUv ? cc.uv : -1);
        int steps = int(c.lod) + 1;
        int n = cache.getSampleCount();
        EXPECT_EQ(n, steps * c.spans + !c.closed);

        // The reference evaluates the Bernstein form of each span; a closed
        // curve's last span runs back to the first control point.
        std::ostringstream os;
        os.precision(9);
        int nctl = 3 * c.spans + 1;
        os << "bezier 4 " << nctl << " 9\n";
        for (int i = 0; i < nctl; i++) {
            const GEO_Vertex &v = cc.curve->getVertex(unsigned(i % cc.curve->getVertexCount()));
            const GEO_Point *pt = v.getPt();
            const GB_AttributeData &data = c.onVertices ? v.getData() : pt->getData();
            const float *f = data.floatAt(cc.cd), *t = data.floatAt(cc.uv);
            os << pt->getPos().x() << " " << pt->getPos().y() << " " << pt->getPos().z() << " "
               << f[0] << " " << f[1] << " " << f[2] << " " << t[0] << " " << t[1] << " " << t[2]
               << "\n";
        }
        for (int k = 0; k < n; k++)
            os << float(k) / float(steps) << "\n";
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("curve.txt"), os.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/cache_attrib_ref.py' '" +
                                         dir.file("curve.txt") + "'",
                                     &out),
                  0);
        std::istringstream is(out);
        for (int k = 0; k < n; k++) {
            double want[9];
            for (double &w : want)
                is >> w;
            ASSERT_TRUE(is) << "sample " << k;
            const UT_Vector4 &pos = cache.positions()[size_t(k)];
            const GB_AttributeData *a = cache.getSampleAttributes(k);
            ASSERT_NE(a, nullptr);
            for (int q = 0; q < 3; q++) {
                EXPECT_NEAR(pos[q], want[q], 1e-4) << "sample " << k;
                EXPECT_NEAR(a->floatAt(cc.cd)[q], want[3 + q], 1e-5) << "sample " << k;
                EXPECT_NEAR(a->floatAt(cc.uv)[q], withUv ? want[6 + q] : 0.0, 1e-5)
                    << "sample " << k;
            }
        }
    }
}

// The cached samples and their values are the curve's own sampling of its
// valid range (forward differenced once the level of detail passes the
// order), not a second evaluation that could part from it in the last bits.
TEST(GU_CurveCacheTest, SamplesAreTheCurvesOwnSampling)
{
    for (int onVertices : {0, 1}) {
        SCOPED_TRACE(onVertices ? "vertex values" : "point values");
        ColouredCurve cc(3, 0, onVertices);
        GU_CurveCache cache;
        GU_DisplayCacheParms p;
        p.primitive = cc.curve;
        p.lod = 6;
        p.mode = 0;
        p.offsets = &cc.offsets;
        cache.update(p);
        ASSERT_EQ(cache.getCdOffset(), cc.cd);

        int s, e;
        cc.curve->getBasis()->getValidInterval(s, e);
        GB_AttribOffsetList list(onVertices ? GB_DICT_VERTEX : GB_DICT_POINT, 6);
        for (int k = 0; k < 3; k++)
            list.append(cc.cd + 4 * k);
        const int size = onVertices ? cc.detail.vertexAttribs().getDataSize()
                                    : cc.detail.pointAttribs().getDataSize();
        const int room = 7 * (e + 1) + 1;
        std::vector<UT_Vector4> out(static_cast<size_t>(room));
        std::unique_ptr<GB_AttributeData[]> values(new GB_AttributeData[size_t(room)]);
        for (int i = 0; i < room; i++)
            values[size_t(i)].reallocate(size);
        const int n = cc.curve->evaluateSamplesWithAttributes(s, e, 6, out.data(),
                                                               values.get(), list);
        ASSERT_EQ(cache.getSampleCount(), n);
        for (int k = 0; k < n; k++) {
            const GB_AttributeData *a = cache.getSampleAttributes(k);
            ASSERT_NE(a, nullptr);
            for (int q = 0; q < 3; q++) {
                EXPECT_EQ(cache.positions()[size_t(k)][q], out[size_t(k)][q]) << "sample " << k;
                EXPECT_EQ(a->floatAt(cc.cd)[q], values[size_t(k)].floatAt(cc.cd)[q])
                    << "sample " << k;
            }
        }
    }
}

// A closed curve drawn filled caches its texture coordinates; drawn as wire
// for a while (nothing changing) it keeps them, so filling it again only
// splits the outline and evaluates nothing.
TEST(GU_CurveCacheTest, WireThenFilledAgainKeepsTheTextureSamples)
{
    ColouredCurve cc(2, 1);
    GU_CurveCache cache;
    GU_DisplayCacheParms p;
    p.primitive = cc.curve;
    p.lod = 3;
    p.mode = 1;
    p.maxSides = 4;
    p.offsets = &cc.offsets;
    cache.update(p);
    ASSERT_EQ(cache.getEvaluationCount(), 1);
    ASSERT_EQ(cache.getUvOffset(), cc.uv);
    const float u5 = cache.getSampleAttributes(5)->floatAt(cc.uv)[0];
    p.mode = 0;
    cache.update(p);
    p.mode = 1;
    cache.update(p);
    EXPECT_EQ(cache.getEvaluationCount(), 1);
    EXPECT_EQ(cache.getUvOffset(), cc.uv);
    EXPECT_EQ(cache.getSampleAttributes(5)->floatAt(cc.uv)[0], u5);
    EXPECT_NE(cache.getNormal(), nullptr);
    // Changed while drawn as wire, it is evaluated without them, and
    // filling it again takes them anew.
    p.mode = 0;
    cache.markDirty();
    cache.update(p);
    EXPECT_EQ(cache.getEvaluationCount(), 2);
    EXPECT_EQ(cache.getUvOffset(), -1);
    p.mode = 1;
    cache.update(p);
    EXPECT_EQ(cache.getEvaluationCount(), 3);
    EXPECT_EQ(cache.getUvOffset(), cc.uv);
}

TEST(GU_CurveCacheTest, ChangedSpansAreEvaluatedAlone)
{
    // Four spans over knots 0..4. Each step moves the middle control point
    // of the spans named, marks them changed and updates: only those spans
    // are evaluated, and the samples match a cache built from scratch.
    struct Step {
        const char *name;
        std::vector<std::pair<int, int>> marks;
        int spans;
    } steps[] = {
        {"one inner span", {{1, 2}}, 1},
        {"two ranges joined", {{0, 1}, {2, 3}}, 3},
        {"the last span", {{3, 4}}, 1},
        {"beyond the curve", {{3, 9}}, 1},
        {"an empty range", {{2, 2}}, 0},
    };
    ColouredCurve cc(4, 0);
    GU_CurveCache cache;
    GU_DisplayCacheParms p;
    p.primitive = cc.curve;
    p.lod = 3;
    p.mode = 0;
    p.offsets = &cc.offsets;
    cache.update(p);
    ASSERT_EQ(cache.getLastEvaluatedSpans(), 4);
    ASSERT_EQ(cache.getSampleCount(), 17);
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        for (const auto &m : s.marks) {
            for (int span = m.first; span < std::min(m.second, 4); span++) {
                GEO_Point *pt = cc.curve->getVertex(unsigned(3 * span + 1)).getPt();
                pt->getPos().y() += 0.5f;
                pt->getData().floatAt(cc.cd)[0] += 1;
            }
            cache.markSpansChanged(m.first, m.second);
        }
        cache.update(p);
        EXPECT_EQ(cache.getLastEvaluatedSpans(), s.spans);
        EXPECT_FALSE(cache.isDirty());
        GU_CurveCache fresh;
        fresh.update(p);
        ASSERT_EQ(cache.getSampleCount(), fresh.getSampleCount());
        for (int k = 0; k < fresh.getSampleCount(); k++) {
            for (int q = 0; q < 3; q++) {
                EXPECT_FLOAT_EQ(cache.positions()[size_t(k)][q], fresh.positions()[size_t(k)][q])
                    << "sample " << k;
                EXPECT_FLOAT_EQ(cache.getSampleAttributes(k)->floatAt(cc.cd)[q],
                                fresh.getSampleAttributes(k)->floatAt(cc.cd)[q])
                    << "sample " << k;
            }
        }
    }
    // A change that cannot be folded still evaluates everything.
    cache.recordTranslate(UT_Vector3(1, 0, 0));
    cache.markSpansChanged(1, 2);
    cache.update(p);
    EXPECT_EQ(cache.getLastEvaluatedSpans(), 4);
}

// The samples count against the memory budget, as the content sets the
// level of detail and the vertex count: a curve whose samples would pass the
// budget has none (is drawn as nothing), one that fits holds its bytes until
// the cache goes.
// A closed curve of 70,400 samples drawn filled: the splitter's arrays for
// so long an outline (about 160 bytes a sample) are asked of the
// memory budget before they grow. Refused, the list is stopped with the
// budget's text, nothing grows and nothing is split until the curve
// changes; allowed, the split is made (here until the frame's evaluations
// stop it) and the arrays are given back after, the pieces alone held
// while kept.
TEST(GU_CurveCacheTest, ALongOutlineAsksTheMemoryBudgetForItsSplit)
{
    MemoryLimitGuard guard;
    GU_Detail d;
    const int n = 1100;
    // A star: concave, split into pieces.
    GEO_PrimBezierCurve *curve = buildRingCurve(d, n, 0.6);
    ASSERT_NE(curve, nullptr);
    UT_PolygonScratch scratch;
    GU_DisplayCacheParms p;
    p.primitive = curve;
    p.lod = 63;
    p.mode = 1;
    p.maxSides = 65535;
    p.convexScratch = &scratch;
    const int64_t before = UT_MemoryBudget::getHeld();
    const int64_t samples = 64 * n; // 1.1 MB of samples
    {
        UT_MemoryBudget::setLimit(before + (int64_t(4) << 20));
        GU_CurveCache refused;
        refused.update(p);
        ASSERT_EQ(refused.getSampleCount(), samples);
        ASSERT_NE(refused.getStoppedPieces(), nullptr);
        EXPECT_TRUE(refused.getStoppedPieces()->wide());
        EXPECT_TRUE(refused.getStoppedPieces()->wideWords().empty());
        EXPECT_EQ(refused.getStoppedPieces()->refusal().rfind("Curve: Not enough memory budget: ", 0),
                  0u)
            << refused.getStoppedPieces()->refusal();
        EXPECT_EQ(scratch.bytes(), 0u);
        EXPECT_FALSE(refused.piecesPending());
    }
    UT_MemoryBudget::setLimit(before + (int64_t(64) << 20));
    {
        // Split under a million evaluations, which stop it with pieces made.
        UT_FrameBudget frame;
        frame.setLimits(1000000, 0.0);
        UT_Interrupt boss;
        boss.setBudget(&frame);
        p.interrupt = &boss;
        GU_CurveCache cache;
        frame.start(1.0);
        frame.beginCook(1.0);
        cache.update(p);
        frame.endCook();
        ASSERT_NE(cache.getStoppedPieces(), nullptr);
        EXPECT_EQ(cache.getStoppedPieces()->refusal().rfind("Curve: Stopped: ", 0), 0u);
        const std::vector<uint32_t> &words = cache.getPieces()->wideWords();
        EXPECT_FALSE(words.empty());
        EXPECT_EQ(scratch.bytes(), 0u);
        const int64_t held = UT_MemoryBudget::getHeld() - before;
        EXPECT_GE(held, samples * 16 + int64_t(words.size() * 4));
        EXPECT_LE(held, samples * 16 + 128 * 16 + int64_t(words.capacity() * 4));
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
}

// The samples' count comes from the content (points, level of detail): a
// cache that would pass the memory budget stays empty rather than take the
// memory, and one that fits holds its bytes until it goes.
TEST(GU_CurveCacheTest, SamplesAnswerToTheMemoryBudget)
{
    MemoryLimitGuard guard;
    GU_Detail d;
    const int n = 1000;
    GEO_PrimBezierCurve *curve = buildRingCurve(d, n, 1.0);
    ASSERT_NE(curve, nullptr);
    GU_DisplayCacheParms p;
    p.primitive = curve;
    p.lod = 63;
    p.mode = 0;
    const int64_t before = UT_MemoryBudget::getHeld();
    // 64 samples on each of 1000 spans of 16 bytes: about 1 MB.
    const int64_t samples = 64 * n;
    {
        UT_MemoryBudget::setLimit(before + (int64_t(1) << 19));
        GU_CurveCache refused;
        refused.update(p);
        EXPECT_EQ(refused.getSampleCount(), 0);
        EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
    }
    UT_MemoryBudget::setLimit(before + (int64_t(1) << 22));
    {
        GU_CurveCache cache;
        cache.update(p);
        EXPECT_GE(cache.getSampleCount(), samples);
        EXPECT_GE(UT_MemoryBudget::getHeld() - before, samples * 16);
        EXPECT_LT(UT_MemoryBudget::getHeld() - before, (samples + 128) * 16);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
}
