#include "GdTestDetail.h"

#include "geo/GD_ClipCurve.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

GD_TrimBezierPiece *gdPiece(std::vector<float> xy, float u0 = 0, float len = 1)
{
    auto *p = new GD_TrimBezierPiece;
    p->setSize(unsigned(xy.size() / 2), u0, len, 0);
    for (size_t i = 0; i < xy.size() / 2; i++)
        p->points[i] = UT_Vector3(xy[2 * i], xy[2 * i + 1], 1);
    p->computeBBox();
    return p;
}

} // namespace

TEST(GD_TrimPieceTest, AxisHits)
{
    std::unique_ptr<GD_TrimBezierPiece> p(gdPiece({0, 0, 2, 0}, 3, 2));
    GD_TrimHitArray hits;
    EXPECT_EQ(p->intersectAxis(1, 0, hits, 1e-3f, 4), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0].t, 4.0f);
    EXPECT_FLOAT_EQ(hits[0].s, 0.0f);
    EXPECT_EQ(hits[0].err, 0.0f);
    EXPECT_EQ(p->intersectAxis(5, 0, hits, 1e-3f, 4), 0);
    // A cubic arch of height 0.75 is crossed twice by y = 0.5.
    std::unique_ptr<GD_TrimBezierPiece> arch(gdPiece({0, 0, 0, 1, 1, 1, 1, 0}));
    hits.clear();
    EXPECT_EQ(arch->intersectAxis(0.5f, 1, hits, 1e-4f, 4), 2);
}

TEST(GD_TrimPieceTest, PieceHits)
{
    struct Case {
        const char *name;
        std::vector<float> a, b;
        int hits;
        float t, s;
    } cases[] = {
        {"crossing diagonals", {0, 0, 2, 2}, {0, 2, 2, 0}, 1, 0.5f, 0.5f},
        {"parallel", {0, 0, 2, 0}, {0, 1, 2, 1}, 0, 0, 0},
        {"cubic and line", {0, 0, 0.5f, 1, 1.5f, 1, 2, 0}, {0, 0.5f, 1, 0.5f}, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimBezierPiece> a(gdPiece(c.a)), b(gdPiece(c.b));
        GD_TrimHitArray hits;
        EXPECT_EQ(a->intersect(*b, hits, 1e-3f), c.hits);
        if (c.hits == 1 && c.t > 0) {
            EXPECT_NEAR(hits[0].t, c.t, 1e-4);
            EXPECT_NEAR(hits[0].s, c.s, 1e-4);
        }
    }
}

TEST(GD_TrimPieceTest, Extraction)
{
    auto *poly = new GD_TrimPolyPiece;
    poly->setSize(0, 0, 2, 0);
    poly->appendPoint(0, 0);
    poly->appendPoint(1, 0);
    poly->appendPoint(1, 1);
    poly->computeBBox();
    std::unique_ptr<GD_TrimPiece> keep(poly);
    std::unique_ptr<GD_TrimPiece> mid(poly->extract(0.5f, 1.5f));
    ASSERT_TRUE(mid);
    ASSERT_EQ(mid->numPoints(), 3);
    EXPECT_FLOAT_EQ(mid->points[0].x(), 0.5f);
    EXPECT_FLOAT_EQ(mid->points[1].x(), 1.0f);
    EXPECT_FLOAT_EQ(mid->points[2].y(), 0.5f);
    EXPECT_EQ(poly->extract(0.5f, 0.500001f), nullptr);

    std::unique_ptr<GD_TrimBezierPiece> cubic(gdPiece({0, 0, 1, 2, 3, 2, 4, 0}, 0, 1));
    std::unique_ptr<GD_TrimPiece> all(cubic->extract(0, 1));
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(all->points[size_t(i)].x(), cubic->points[size_t(i)].x());
    // A middle part evaluates like the original at the same parameter.
    std::unique_ptr<GD_TrimPiece> part(cubic->extract(0.25f, 0.75f));
    UT_Vector2 a, b;
    part->evaluateAt(0.4f, a);
    cubic->evaluateAt(0.4f, b);
    EXPECT_NEAR(a.x(), b.x(), 1e-5);
    EXPECT_NEAR(a.y(), b.y(), 1e-5);
}

TEST(GD_TrimPieceTest, RayCrossings)
{
    struct Case {
        const char *name;
        std::vector<float> piece;
        float x, y;
        int answer;
    } cases[] = {
        {"segment right of the point", {1, -1, 1, 1}, 0, 0, 1},
        {"segment left of the point", {1, -1, 1, 1}, 2, 0, 0},
        {"point on the segment", {1, -1, 1, 1}, 1, 0, -1},
        {"cubic above the ray", {0, 1, 1, 2, 2, 2, 3, 1}, 0, 0, 0},
        {"cubic dipping through twice", {1, 1, 2, -1, 3, -1, 4, 1}, 0, 0, 0},
        {"cubic ending below", {1, 1, 2, -1, 3, 1, 4, -1}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimBezierPiece> p(gdPiece(c.piece));
        const float pt[2] = {c.x, c.y};
        EXPECT_EQ(GD_ClipCurve::countCrossings(*p, pt, 1e-4f), c.answer);
    }
}
