#include "GeoTestDetail.h"

#include <gtest/gtest.h>

#include "geo/GB_Pool.h"
#include "geo/GEO_Face.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace {

class GEO_FaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // a, b, c, d on the unit square, e and f further out.
        for (auto p : {UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 0, 0, 1), UT_Vector4(1, 1, 0, 1),
                       UT_Vector4(0, 1, 0, 1), UT_Vector4(4, 0, 0, 1), UT_Vector4(5, 0, 0, 1)})
            d.appendPoint()->setPos(p);
    }
    GEO_Point *pt(int i) { return d.point(unsigned(i)); }
    std::vector<int> order(const GEO_Face *f)
    {
        std::vector<int> out;
        for (int k = 0; k < f->getVertexCount(); k++) {
            const GEO_Point *p = f->getVertex(unsigned(k)).getPt();
            out.push_back(p ? p->getNum() : -1);
        }
        return out;
    }
    TestDetail d;
};

TEST_F(GEO_FaceTest, Degeneracy)
{
    struct Case {
        std::initializer_list<int> pts;
        bool closed;
        int want;
    } cases[] = {{{0, 1}, true, 1}, {{0}, false, 1}, {{0, 1, 2}, true, 0}, {{0, 1}, false, 0}};
    for (const Case &c : cases) {
        GEO_PrimPoly *p = d.addPoly(c.pts, c.closed);
        EXPECT_EQ(p->isDegenerate(), c.want);
    }
}

TEST_F(GEO_FaceTest, ReadsRecords)
{
    struct Case {
        std::string text;
        bool binary;
        int ok;
        std::vector<int> verts;
        int closed;
    } cases[] = {
        {"4 < 0 1 3 2\n", false, 0, {0, 1, 3, 2}, 1},
        {"2 : 0 1\n", false, 0, {0, 1}, 0},
        {"2 : 0 9\n", false, -1, {}, 0},
        {"-1 :\n", false, -1, {}, 0},
        {std::string("\0\0\0\2x\0\1\0\2", 9), true, 0, {1, 2}, 0},
        {std::string("\0\0\0\2<\0\1\0\2", 9), true, 0, {1, 2}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        std::istringstream is(c.text);
        EXPECT_EQ(p->load(is, c.binary), c.ok);
        if (c.ok == 0) {
            EXPECT_EQ(order(p), c.verts);
            EXPECT_EQ(p->isClosed(), c.closed);
        }
    }
}

TEST_F(GEO_FaceTest, InsertingPastTheEndMakesFillers)
{
    GEO_PrimPoly *p = d.addPoly({0, 1, 2}, false);
    EXPECT_EQ(p->insertVertex(pt(4), 7), 7u);
    EXPECT_EQ(order(p), (std::vector<int>{0, 1, 2, -1, -1, -1, -1, 4}));
    // Out-of-range indices never reach a stale record.
    EXPECT_EQ(p->getVertex(100).getPt(), nullptr);
    EXPECT_EQ(p->deleteVertex(100u), -1);
    GEO_PrimPoly *empty = d.addPoly({}, false);
    EXPECT_EQ(empty->getVertex(0).getPt(), nullptr);
    EXPECT_EQ(empty->insertVertices(0, 2, 1), 0u);
    EXPECT_EQ(empty->getVertexCount(), 2);
    EXPECT_EQ(d.numPoints(), 8u);
}

// A vertex is given another point in place; an index at or past the count
// changes nothing, not even the record handed out for strays.
TEST_F(GEO_FaceTest, SettingAVertexPoint)
{
    GEO_PrimPoly *p = d.addPoly({0, 1, 2}, false);
    p->setVertexPoint(1, pt(4));
    EXPECT_EQ(order(p), (std::vector<int>{0, 4, 2}));
    for (unsigned past : {3u, 100u}) {
        SCOPED_TRACE(past);
        p->setVertexPoint(past, pt(5));
        EXPECT_EQ(order(p), (std::vector<int>{0, 4, 2}));
        EXPECT_EQ(p->getVertex(past).getPt(), nullptr);
    }
    EXPECT_EQ(d.numPoints(), 6u);
}

TEST_F(GEO_FaceTest, ReverseShiftAndEdges)
{
    GEO_PrimPoly *c = d.addPoly({0, 1, 2, 3});
    GEO_PrimPoly *o = d.addPoly({0, 1, 2, 3}, false);
    c->reverse();
    o->reverse();
    EXPECT_EQ(order(c), (std::vector<int>{0, 3, 2, 1}));
    EXPECT_EQ(order(o), (std::vector<int>{3, 2, 1, 0}));
    GEO_PrimPoly *t = d.addPoly({0, 1, 2}, false);
    t->shift(1);
    EXPECT_EQ(order(t), (std::vector<int>{2, 0, 1}));
    t->shift(-2);
    EXPECT_EQ(order(t), (std::vector<int>{1, 2, 0}));
    int i0, i1;
    EXPECT_EQ(c->findEdge(pt(1), pt(0), i0, i1), 1);
    EXPECT_EQ(i0, 3);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(c->findEdge(pt(0), pt(1), i0, i1), 1);
    EXPECT_EQ(o->findEdge(pt(3), pt(0), i0, i1), 0);
    int edges = 0;
    c->forEachEdge([](GEO_Point *, GEO_Point *, void *n) { return ++*static_cast<int *>(n); },
                   &edges);
    EXPECT_EQ(edges, 4);
}

TEST_F(GEO_FaceTest, DomainsAndParameters)
{
    GEO_PrimPoly *o = d.addPoly({0, 1, 2, 3}, false);
    GEO_PrimPoly *c = d.addPoly({0, 1, 2, 3});
    float s, e;
    o->getDomain(s, e);
    EXPECT_EQ(e, 3.0f);
    c->getDomain(s, e);
    EXPECT_EQ(e, 4.0f);
    EXPECT_EQ(o->unitToReal(0.5f), 1.5f);
    EXPECT_EQ(c->unitToReal(0.5f), 2.0f);
    EXPECT_EQ(o->realToUnit(-1), 0.0f);
    EXPECT_EQ(o->realToUnit(9), 1.0f);
    EXPECT_EQ(c->parametricDistance(0.5f, 0, 3.5f, 0), 1.0f);

    GEO_PrimPoly *five = d.addPoly({0, 1, 2, 3, 4}, false);
    struct Case {
        std::vector<float> unit, want;
        GEO_PrimPoly *face;
    } cases[] = {
        {{0.3f, 0.6f}, {1.2f, 3.4f}, nullptr},
        {{0.25f, 0.5f}, {1.0f, 2.0f}, nullptr},
    };
    for (const Case &k : cases) {
        std::vector<float> real(k.unit.size());
        five->unitToRealSequence(k.unit.data(), real.data(), int(real.size()));
        for (size_t i = 0; i < real.size(); i++)
            EXPECT_NEAR(real[i], k.want[i], 1e-5);
    }
    GEO_PrimPoly *two = d.addPoly({0, 1}, false);
    float u2[2] = {0.3f, 0.35f}, r2[2];
    two->unitToRealSequence(u2, r2, 2);
    EXPECT_NEAR(r2[0], 0.3f, 1e-6);
    EXPECT_NEAR(r2[1], (0.35 - 0.3) / (1 - 0.3) + 1, 1e-5);
}

TEST_F(GEO_FaceTest, EvaluationAndRefinement)
{
    GEO_PrimPoly *o = d.addPoly({0, 1, 2, 3}, false);
    UT_Vector4 p;
    o->evaluateAt(1.5f, p);
    EXPECT_EQ(p.x(), 1.0f);
    EXPECT_EQ(p.y(), 0.5f);
    // At a vertex the direction runs from the previous vertex to the next.
    o->evaluateAt(1.0f, p, 1);
    EXPECT_FLOAT_EQ(p.x(), 0.70710677f);
    EXPECT_FLOAT_EQ(p.y(), 0.70710677f);
    EXPECT_EQ(p.w(), 0.0f);
    o->evaluateAt(0.5f, p, 1);
    EXPECT_EQ(p.x(), 1.0f);
    o->evaluate(p, 1.0f, 0, 0, 0);
    EXPECT_EQ(p.y(), 1.0f);
    EXPECT_EQ(p.x(), 0.0f);
    EXPECT_EQ(o->insertVertexAtReal(1.000005f), 1);
    EXPECT_EQ(o->getVertexCount(), 4);
    EXPECT_EQ(o->insertVertexAtReal(1.5f), 2);
    EXPECT_EQ(o->getVertexCount(), 5);
    EXPECT_EQ(o->getVertex(2).getPos().y(), 0.5f);

    UT_Vector4 samples[16];
    GEO_PrimPoly *line = d.addPoly({0, 4}, false);
    EXPECT_EQ(line->evaluateSamples(0, 1, 3, samples), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(samples[i].x(), float(i));
    EXPECT_EQ(line->evaluateSamples(0, 1, 3, samples, 1), 5);
    EXPECT_FLOAT_EQ(samples[2].x(), 4.0f);
    EXPECT_EQ(line->evaluateSamples(0, 1, 3, samples, 2), 0);
}

// A polygon's spans are its edges: the closed unit square cut once per edge
// runs round its corners and edge midpoints and stops before the start; the
// open one ends on its last vertex.
TEST_F(GEO_FaceTest, DivisionsPerSpanOfPolygons)
{
    const float ring[][2] = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1},
                             {0.5f, 1}, {0, 1}, {0, 0.5f}};
    struct Case {
        bool closed;
        int divisions;
        std::vector<int> ringAt;
    } cases[] = {{true, 1, {0, 1, 2, 3, 4, 5, 6, 7}},
                 {false, 1, {0, 1, 2, 3, 4, 5, 6}},
                 {true, 0, {0, 2, 4, 6}},
                 {false, 0, {0, 2, 4, 6}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "closed " << c.closed << " divisions " << c.divisions);
        GEO_PrimPoly *sq = d.addPoly({0, 1, 2, 3}, c.closed);
        std::vector<UT_Vector4> pts;
        ASSERT_EQ(sq->evaluateDivisions(c.divisions, pts), int(c.ringAt.size()));
        ASSERT_EQ(pts.size(), c.ringAt.size());
        for (size_t i = 0; i < pts.size(); i++) {
            EXPECT_FLOAT_EQ(pts[i].x(), ring[c.ringAt[i]][0]) << i;
            EXPECT_FLOAT_EQ(pts[i].y(), ring[c.ringAt[i]][1]) << i;
        }
    }
}

TEST_F(GEO_FaceTest, SamplesAndFramesCarryAttributes)
{
    int cd = d.addDiffuseAttribute(GEO_POINT_DICT);
    pt(0)->getData().floatAt(cd)[0] = 0.0f;
    pt(4)->getData().floatAt(cd)[0] = 1.0f;
    GEO_PrimPoly *line = d.addPoly({0, 4}, false);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    d.pointAttribs().getFloatOffsets(list);
    UT_Vector4 pos[5];
    GB_AttributeData vals[5];
    for (auto &v : vals)
        v.reallocate(d.pointAttribs().getDataSize());
    EXPECT_EQ(line->evaluateSamplesWithAttributes(0, 1, 3, pos, vals, list), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_FLOAT_EQ(pos[i].x(), float(i));
        EXPECT_FLOAT_EQ(vals[i].floatAt(cd)[0], 0.25f * float(i)) << i;
        EXPECT_FLOAT_EQ(vals[i].floatAt(cd)[1], 1.0f);
    }
    GB_AttributeData v;
    v.reallocate(d.pointAttribs().getDataSize());
    UT_Vector4 p;
    line->evaluateAtWithAttributes(0.5f, p, v, list);
    EXPECT_FLOAT_EQ(v.floatAt(cd)[0], 0.5f);
    EXPECT_FLOAT_EQ(p.x(), 2.0f);

    // A flat face gives its normal as the frame's normal.
    GEO_PrimPoly *sq = d.addPoly({0, 1, 2, 3});
    UT_Vector3 o, t, n, b;
    EXPECT_EQ(sq->evaluateFrame(o, t, n, b, 0.5f, 1), 0);
    EXPECT_FLOAT_EQ(o.x(), 0.5f);
    EXPECT_FLOAT_EQ(t.x(), 1.0f);
    EXPECT_FLOAT_EQ(n.y(), -1.0f);
    EXPECT_FLOAT_EQ(b.z(), -1.0f);
}

TEST_F(GEO_FaceTest, NormalsAndInsideTest)
{
    // Counter-clockwise seen from +z: the normal points to -z.
    GEO_PrimPoly *sq = d.addPoly({0, 1, 2, 3});
    UT_Vector3 n = sq->computeNormal();
    EXPECT_FLOAT_EQ(n.z(), -1.0f);
    EXPECT_EQ(d.addPoly({}, true)->computeNormal().z(), 0.0f);
    struct Case {
        float x, y;
        int want;
    } cases[] = {{0.5f, 0.5f, 1}, {1.5f, 0.5f, 0}, {0, 0, 0}, {0.5f, -0.1f, 0}, {0.9f, 0.99f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(sq->isInside(UT_Vector3(c.x, c.y, 0), n), c.want);
    }
    GEO_PrimPoly *open = d.addPoly({0, 1, 2, 3}, false);
    EXPECT_EQ(open->isInside(UT_Vector3(0.5f, 0.5f, 0), n), 0);
}

TEST_F(GEO_FaceTest, RepeatedPoints)
{
    GEO_PrimPoly *p = d.addPoly({0, 0, 1, 1, 1, 2}, false);
    EXPECT_EQ(p->removeRepeatedPoints(0), 3);
    EXPECT_EQ(order(p), (std::vector<int>{0, 1, 2}));
    GEO_PrimPoly *c = d.addPoly({0, 1, 2, 0});
    EXPECT_EQ(c->removeRepeatedPoints(0), 1);
    EXPECT_EQ(order(c), (std::vector<int>{0, 1, 2}));
}

// Vertices deleted in one pass by their points: the rest keep their order
// and their vertex values (each vertex's value is its place in the list
// given), and a vertex appended after the deletion starts empty, in a face
// of inline records and in one whose records lie in a pool block.
TEST_F(GEO_FaceTest, DeletingVerticesWhereLeavesTheRestInOrderWithTheirValues)
{
    struct Case {
        const char *what;
        std::vector<int> pts;
        std::vector<int> drop; // points whose vertices go
    };
    const Case cases[] = {
        {"inline, none", {0, 1, 2}, {}},
        {"inline, the middle", {0, 1, 2, 3}, {1}},
        {"inline, all", {0, 1, 2}, {0, 1, 2}},
        {"block, repeated point", {0, 4, 1, 4, 2, 3, 4, 5}, {4}},
        {"block, first and last", {0, 1, 2, 3, 4, 5, 1, 2, 3}, {0, 3}},
        {"block, all but one", {4, 5, 4, 5, 4, 2, 5}, {4, 5}},
    };
    const float zero[1] = {0};
    const int value = d.addAttribute("v", 4, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    ASSERT_GE(value, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int i : c.pts)
            p->appendVertex(pt(i));
        p->close();
        for (unsigned k = 0; k < c.pts.size(); k++)
            p->getVertex(k).getData().floatAt(value)[0] = float(k + 1);
        auto dropped = [&](int num) {
            return std::find(c.drop.begin(), c.drop.end(), num) != c.drop.end();
        };
        std::vector<int> wantOrder;
        std::vector<float> wantValues;
        for (size_t k = 0; k < c.pts.size(); k++)
            if (!dropped(c.pts[k])) {
                wantOrder.push_back(c.pts[k]);
                wantValues.push_back(float(k + 1));
            }
        const unsigned gone = p->deleteVerticesWhere(
            [&](const GEO_Vertex &v) { return v.getPt() && dropped(v.getPt()->getNum()); });
        EXPECT_EQ(gone, unsigned(c.pts.size() - wantOrder.size()));
        EXPECT_EQ(order(p), wantOrder);
        for (unsigned k = 0; k < wantValues.size(); k++)
            EXPECT_EQ(p->getVertex(k).getData().floatAt(value)[0], wantValues[k]) << k;
        p->appendVertex(pt(2));
        ASSERT_EQ(p->getVertexCount(), int(wantOrder.size() + 1));
        EXPECT_EQ(p->getVertex(unsigned(wantOrder.size())).getData().floatAt(value)[0], 0.0f);
    }
}

TEST_F(GEO_FaceTest, HomogenizingConvertsSharedPointsOnce)
{
    pt(1)->getPos().w() = 2;
    GEO_PrimPoly *p = d.addPoly({1, 1, 2, 1});
    p->homogenize();
    EXPECT_EQ(pt(1)->getPos().x(), 2.0f);
    p->dehomogenize(2, 9);
    EXPECT_EQ(pt(1)->getPos().x(), 1.0f);
}

// The points converted once are marked in a group of the detail's own; a
// group the geometry brought under that name is neither taken nor cleared.
TEST_F(GEO_FaceTest, HomogenizingLeavesAGroupOfItsWorkingNameAlone)
{
    GB_PointGroup *mine = d.pointGroups().newGroup("_gb_homogpoints_");
    mine->add(pt(4));
    pt(1)->getPos().w() = 2;
    GEO_PrimPoly *p = d.addPoly({1, 1, 2, 1});
    p->homogenize();
    EXPECT_EQ(pt(1)->getPos().x(), 2.0f);
    EXPECT_EQ(d.pointGroups().find("_gb_homogpoints_"), mine);
    EXPECT_TRUE(mine->contains(pt(4)));
    EXPECT_FALSE(mine->contains(pt(1)));
    p->dehomogenize();
    EXPECT_EQ(pt(1)->getPos().x(), 1.0f);
    EXPECT_TRUE(mine->contains(pt(4)));
}

TEST_F(GEO_FaceTest, CopiesShareOrDuplicatePoints)
{
    GEO_PrimPoly *p = d.addPoly({0, 1, 0});
    auto *a = static_cast<GEO_Face *>(p->copy(1));
    EXPECT_EQ(d.numPoints(), 8u);
    EXPECT_EQ(a->getVertex(0).getPt(), a->getVertex(2).getPt());
    EXPECT_TRUE(a->isClosed());
    EXPECT_NE(p->copy(0), nullptr);
    EXPECT_EQ(d.numPoints(), 11u);
}

// A face given its points by reference answers whether anything changed:
// the same points again are no change, with or without vertex values
// (vertices with a record of their own) and whether the records are
// inline or in a block; another point, count or closed mark is one, and
// the face then holds what it was given.
TEST_F(GEO_FaceTest, PointsGivenByReferenceAnswerWhetherTheyChanged)
{
    struct Case {
        const char *what;
        std::vector<int> pts;
        bool values;
    };
    const Case cases[] = {
        {"triangle", {0, 1, 2}, false},
        {"quad", {0, 1, 2, 3}, false},
        {"hexagon", {0, 1, 2, 3, 4, 5}, false},
        {"triangle with vertex values", {0, 1, 2}, true},
        {"quad with vertex values", {0, 1, 2, 3}, true},
        {"hexagon with vertex values", {0, 1, 2, 3, 4, 5}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDetail t;
        for (int i = 0; i < 6; i++)
            t.appendPoint()->setPos(UT_Vector4(float(i), 0, 0, 1));
        if (c.values) {
            const float zero[3] = {0, 0, 0};
            t.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
        }
        auto *f = static_cast<GEO_PrimPoly *>(t.appendPrimitive(GEOPRIMPOLY));
        for (int i : c.pts)
            f->appendVertex(t.point(unsigned(i)));
        f->close();
        ASSERT_EQ(f->getFastVertex(0).hasValues(), c.values);
        // The references, zeros past the count up to the inline records.
        auto refsOf = [&](const std::vector<int> &pts) {
            std::vector<uint32_t> r(pts.size() < 4 ? 4 : pts.size(), 0u);
            for (size_t k = 0; k < pts.size(); k++)
                r[k] = GBpoolRefOf(t.point(unsigned(pts[k])));
            return r;
        };
        const unsigned n = unsigned(c.pts.size());
        EXPECT_FALSE(f->setPointRefs(n, 1, refsOf(c.pts).data()));
        std::vector<int> moved = c.pts;
        std::swap(moved[0], moved[1]);
        EXPECT_TRUE(f->setPointRefs(n, 1, refsOf(moved).data()));
        EXPECT_EQ(order(f), moved);
        EXPECT_FALSE(f->setPointRefs(n, 1, refsOf(moved).data()));
        EXPECT_TRUE(f->setPointRefs(n, 0, refsOf(moved).data()));
        EXPECT_FALSE(f->isClosed());
        std::vector<int> fewer(moved.begin(), moved.end() - 1);
        EXPECT_TRUE(f->setPointRefs(n - 1, 0, refsOf(fewer).data()));
        EXPECT_EQ(order(f), fewer);
        // The quick test of a face of inline references holds for the list
        // it was given last with its count and closed mark, and for no
        // other: whichever of the four words differs (a word past the
        // count too), in both of its forms.
        if (c.values || fewer.size() > GEO_FaceVertexArray::theInline)
            continue;
        const std::vector<uint32_t> held = refsOf(fewer);
        auto quick = [&](unsigned want, const uint32_t (&four)[4]) {
            uint64_t half[2];
            std::memcpy(half, four, sizeof(half));
            const bool words = f->holdsInlinePointRefs(want, four);
            EXPECT_EQ(words, f->holdsInlinePointRefs(want, half[0], half[1]));
            return words;
        };
        uint32_t four[4] = {held[0], held[1], held[2], held[3]};
        const unsigned m = unsigned(fewer.size());
        EXPECT_TRUE(quick(GEO_Face::inlineState(m, 0), four));
        EXPECT_FALSE(quick(GEO_Face::inlineState(m, 1), four));
        EXPECT_FALSE(quick(GEO_Face::inlineState(m + 1, 0), four));
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            uint32_t other[4] = {four[0], four[1], four[2], four[3]};
            other[k] = other[k] ? other[k] + 1 : GBpoolRefOf(t.point(5));
            EXPECT_FALSE(quick(GEO_Face::inlineState(m, 0), other));
        }
    }
}

} // namespace

// Repeats by position: a vertex counts as a repeat of the reference when it
// or the vertex after it lies within the tolerance, so a vertex between two
// copies goes with the second; a closed face also loses a tail that doubles
// back onto its start. Values worked by hand from the walk's rules.
TEST_F(GEO_FaceTest, RepeatedPointsWithinATolerance)
{
    const int near0 = d.addPoint(0.005f, 0, 0)->getNum(); // within 0.01 of point 0
    struct Case {
        const char *what;
        std::vector<int> pts;
        bool closed;
        float tol;
        int removed;
        std::vector<int> left;
    } cases[] = {
        {"between two copies", {0, 1, 0, 2}, false, 0.01f, 2, {0, 2}},
        {"near copy", {0, near0, 1, 2}, false, 0.01f, 1, {0, 1, 2}},
        {"near copy, no tolerance", {0, near0, 1, 2}, false, 0.0f, 0, {0, near0, 1, 2}},
        {"closed tail back to vertex 1", {0, 1, 2, 3, 1}, true, 0.01f, 2, {0, 1, 2}},
        {"closed last near the first", {0, 1, 2, near0}, true, 0.01f, 1, {0, 1, 2}},
        {"closed triangle", {0, 1, 2}, true, 0.01f, 0, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GEO_PrimPoly *p = d.addPoly({}, c.closed);
        for (int i : c.pts)
            p->appendVertex(pt(i));
        EXPECT_EQ(p->removeRepeatedPointsTol(c.tol), c.removed);
        EXPECT_EQ(order(p), c.left);
    }
}

// The test plane is the one the normal's largest component points out of,
// with z taken only when strictly largest and x before y on a tie; a ray
// through a vertex counts once. Answers worked by hand from the crossing
// rules.
TEST_F(GEO_FaceTest, InsideTestPlanesAndRaysThroughVertices)
{
    const int right = d.addPoint(2, 1, 0)->getNum(), top = d.addPoint(1, 2, 0)->getNum();
    const int xz1 = d.addPoint(1, 0, 1)->getNum(), xz2 = d.addPoint(0, 0, 1)->getNum();
    GEO_PrimPoly *diamond = d.addPoly({1, right, top, 3});
    GEO_PrimPoly *square = d.addPoly({0, 1, 2, 3});
    GEO_PrimPoly *upright = d.addPoly({0, 1, xz1, xz2}); // in the xz plane
    struct Case {
        const char *what;
        GEO_PrimPoly *face;
        UT_Vector3 p, n;
        int want;
    } cases[] = {
        {"ray through the far vertex", diamond, {1.5f, 1, 0}, {0, 0, 1}, 1},
        {"ray through both side vertices", diamond, {2.5f, 1, 0}, {0, 0, 1}, 0},
        {"ray grazing a vertex from inside", diamond, {0.5f, 1, 0}, {0, 0, 1}, 1},
        {"on a vertex", diamond, {2, 1, 0}, {0, 0, 1}, 0},
        {"z strictly largest", square, {0.5f, 0.5f, 0}, {0.5f, 0, 1}, 1},
        {"z ties x: yz plane", square, {0.5f, 0.5f, 0}, {1, 0, 1}, 0},
        {"z ties y: xz plane", square, {0.5f, 0.5f, 0}, {0, 1, 1}, 0},
        {"xz plane inside", upright, {0.5f, 0, 0.5f}, {0, 1, 0}, 1},
        {"xz plane outside", upright, {0.5f, 0, 1.5f}, {0, 1, 0}, 0},
        {"xz face seen along z", upright, {0.5f, 0, 0.5f}, {0, 0, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.face->isInside(c.p, c.n), c.want);
    }
}

// The direction at a parameter skips repeated points: forwards first
// (wrapping on a closed face), then backwards, and on a vertex it spans the
// two sides that meet there. Directions worked by hand.
TEST_F(GEO_FaceTest, DirectionSearchSkipsRepeatedPoints)
{
    const float h = 0.70710677f;
    struct Case {
        const char *what;
        std::vector<int> pts;
        bool closed;
        float r;
        float x, y;
    } cases[] = {
        {"repeat ahead, open", {0, 0, 1}, false, 0.5f, 1, 0},
        {"repeat at the end, closed: wraps to the start", {0, 1, 1}, true, 1.5f, -1, 0},
        {"repeat at the end, open: searches back", {0, 1, 1}, false, 1.5f, 1, 0},
        {"every point the same: the last difference", {0, 0}, false, 0.5f, 0, 0},
        {"first vertex of a closed face", {0, 1, 2, 3}, true, 0.0f, h, -h},
        {"just before a vertex", {0, 1, 2}, false, 0.999995f, h, h},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GEO_PrimPoly *p = d.addPoly({}, c.closed);
        for (int i : c.pts)
            p->appendVertex(pt(i));
        UT_Vector4 out;
        EXPECT_EQ(p->evaluateAt(c.r, out, 1), 0);
        EXPECT_NEAR(out.x(), c.x, 1e-6);
        EXPECT_NEAR(out.y(), c.y, 1e-6);
        EXPECT_EQ(out.z(), 0.0f);
        EXPECT_EQ(out.w(), 0.0f);
    }
}
