// Closing the cracks between subdivided and unsubdivided polygons.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "tests/gu/GuPollWatch.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace gqtest;

namespace {

// The signed area in the xy plane: positive counter-clockwise.
double
signedArea2d(const GEO_Primitive *p)
{
    double s = 0;
    int n = p->getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &a = p->getVertex(unsigned(i)).getPos();
        const UT_Vector4 &b = p->getVertex(unsigned((i + 1) % n)).getPos();
        s += double(a.x()) * b.y() - double(b.x()) * a.y();
    }
    return 0.5 * s;
}

double
area2d(const GEO_Primitive *p)
{
    return std::fabs(signedArea2d(p));
}

struct CrackCase {
    const char *name;
    bool bent;
    int pull, stitch, surround;
    float bias;
    int rVertices;       // vertices of the unsubdivided polygon after (-1: replaced)
    int newPrims;        // primitives made beside the subdivided ones
    int groupMembers;    // members of the unsubdivided group after
    bool onStraightEdge; // the border points lie on the straight edges
};

// Subdivides the left part once and closes the cracks towards the right
// polygon. Straight: a left quad beside a right quad. Bent: two left quads
// whose shared corner on the border moves by the crease rule, beside a
// pentagon.
void
runCrackCase(const CrackCase &c)
{
    SCOPED_TRACE(c.name);
    GU_Detail d;
    GB_PrimitiveGroup *left = d.primitiveGroups().newGroup("left");
    GB_PrimitiveGroup *right = d.primitiveGroups().newGroup("right");
    GEO_PrimPoly *r;
    std::vector<GEO_Point *> p;
    if (!c.bent) {
        p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
        left->add(poly(d, p, {0, 1, 2, 3}));
        r = poly(d, p, {1, 4, 5, 2});
    } else {
        p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1.5f, 1, 0}, {0, 1, 0}, {1, 2, 0}, {0, 2, 0},
                          {2, 0, 0}, {2, 2, 0}});
        left->add(poly(d, p, {0, 1, 2, 3}));
        left->add(poly(d, p, {3, 2, 4, 5}));
        r = poly(d, p, {1, 6, 7, 4, 2});
    }
    right->add(r);
    double rightArea = area2d(r);
    unsigned before = d.numPrimitives();
    GQ_Detail gq(&d, left, 1e-6f);
    GQ_SubdivideParms parms;
    parms.pullCracks = c.pull;
    parms.stitchCracks = c.stitch;
    parms.surroundPolys = c.surround;
    parms.bias = c.bias;
    EXPECT_EQ(gq.subdivide(parms, right), 1);
    // The working group of the unsubdivided side's points is gone again.
    EXPECT_EQ(d.pointGroups().find("__gqnonsubdivpts__"), nullptr);
    int subdivided = c.bent ? 8 : 4;
    EXPECT_EQ(int(d.numPrimitives()) - subdivided - int(before - (c.bent ? 2 : 1)), c.newPrims);
    if (c.rVertices >= 0) {
        EXPECT_EQ(r->getVertexCount(), c.rVertices);
    }
    int members = 0;
    double area = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (right->contains(d.primitive(i))) {
            members++;
            area += area2d(d.primitive(i));
        }
    EXPECT_EQ(members, c.groupMembers);
    if (c.surround == 2) {
        EXPECT_NEAR(area, rightArea, 1e-5);
    }
    if (c.onStraightEdge) {
        // Every point of the subdivided side's border lies on the segment
        // between its ends: the right polygon's sides are straight.
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            if (!right->contains(d.primitive(i)))
                continue;
            const GEO_Primitive *q = d.primitive(i);
            int n = q->getVertexCount();
            for (int v = 0; v < n; v++) {
                const UT_Vector4 &a = q->getVertex(unsigned((v + n - 1) % n)).getPos();
                const UT_Vector4 &m = q->getVertex(unsigned(v)).getPos();
                const UT_Vector4 &b = q->getVertex(unsigned((v + 1) % n)).getPos();
                double cr = (m.x() - a.x()) * (b.y() - a.y()) - (m.y() - a.y()) * (b.x() - a.x());
                // The inserted points, not the corners A and B.
                bool corner = std::fabs(m.y() - std::round(m.y())) < 1e-4f;
                if (!corner && m.x() < 1.9f && a.x() < 1.9f && b.x() < 1.9f) {
                    EXPECT_NEAR(cr, 0.0, 1e-5);
                }
            }
        }
    }
}

// Two quadrilaterals in group "left" beside a pentagon in group "right"
// that shares their bent border (points 1, 2, 4).
std::vector<GEO_Point *>
besidePentagon(GU_Detail &d, GB_PrimitiveGroup *&left, GB_PrimitiveGroup *&right)
{
    left = d.primitiveGroups().newGroup("left");
    right = d.primitiveGroups().newGroup("right");
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1.5f, 1, 0}, {0, 1, 0}, {1, 2, 0}, {0, 2, 0},
                           {2, 0, 0}, {2, 2, 0}});
    left->add(poly(d, p, {0, 1, 2, 3}));
    left->add(poly(d, p, {3, 2, 4, 5}));
    right->add(poly(d, p, {1, 6, 7, 4, 2}));
    return p;
}

} // namespace

TEST(GQ_CrackTest, PullMode)
{
    const CrackCase cases[] = {
        {"straight, edges", false, 1, 0, 1, 0.5f, 5, 0, 1, true},
        {"straight, no division", false, 1, 0, 0, 0.5f, 4, 0, 1, false},
        {"bent, bias 0", true, 1, 0, 1, 0.0f, 7, 0, 1, true},
        {"bent, bias 1", true, 1, 0, 1, 1.0f, 7, 0, 1, false},
        {"bent, bias near 1", true, 1, 0, 1, 0.999995f, 7, 0, 1, false},
        {"bent, no division", true, 1, 0, 0, 0.5f, 5, 0, 1, false},
        {"straight, triangulate", false, 1, 0, 2, 0.5f, -1, 2, 3, false},
    };
    for (const CrackCase &c : cases)
        runCrackCase(c);
}

TEST(GQ_CrackTest, StitchMode)
{
    const CrackCase cases[] = {
        // One chain point per border edge: one triangle (A, M1, B) each.
        {"bent, no division", true, 0, 1, 0, 0.5f, 5, 2, 1, false},
        {"bent, edges", true, 0, 1, 1, 0.5f, 7, 4, 1, true},
        {"straight, edges", false, 0, 1, 1, 0.5f, 5, 0, 1, true},
    };
    for (const CrackCase &c : cases)
        runCrackCase(c);
}

TEST(GQ_CrackTest, PullWithoutDivisionFusesTheBorder)
{
    // After closing, the subdivided border has only the points A and B
    // again: the chain points were fused into them.
    GU_Detail d;
    GB_PrimitiveGroup *left = nullptr, *right = nullptr;
    const std::vector<GEO_Point *> p = besidePentagon(d, left, right);
    GQ_Detail gq(&d, left, 1e-6f);
    GQ_SubdivideParms parms;
    parms.pullCracks = 1;
    unsigned pointsAfterSubdivision = 8 + 2 + 7; // face points, edge points
    gq.subdivide(parms, right);
    EXPECT_EQ(d.numPoints(), pointsAfterSubdivision - 2);
    for (unsigned i = 0; i < d.numPoints(); i++)
        EXPECT_TRUE(d.point(i));
    // The structure still serves after closing (the crease curves are made
    // from it): the ends A and B of the border edges stay in the detail, so
    // their records keep them; the fused points are gone, so no record
    // holds one.
    std::set<const GEO_Point *> live, held;
    for (unsigned i = 0; i < d.numPoints(); i++)
        live.insert(d.point(i));
    for (int i = 0; i < gq.pointSlots(); i++)
        if (const GQ_PointRecord *r = gq.pointRec(i))
            if (r->point) {
                EXPECT_TRUE(live.count(r->point)) << "record " << i;
                held.insert(r->point);
            }
    for (int corner : {1, 2, 4}) {
        SCOPED_TRACE(corner);
        EXPECT_TRUE(held.count(p[size_t(corner)]));
    }
}

// The border search marks the points of the unsubdivided primitives in a
// group of its own: a group of the geometry that bears the same name keeps
// its points, and stays.
TEST(GQ_CrackTest, TheGeometrysGroupsOfAnyNameStay)
{
    GU_Detail d;
    GB_PrimitiveGroup *left = nullptr, *right = nullptr;
    auto p = besidePentagon(d, left, right);
    GB_PointGroup *mine = d.pointGroups().newGroup("__gqnonsubdivpts__");
    mine->add(p[0]);
    mine->add(p[5]);
    GQ_Detail gq(&d, left, 1e-6f);
    GQ_SubdivideParms parms;
    parms.pullCracks = 1;
    gq.subdivide(parms, right);
    ASSERT_EQ(d.pointGroups().find("__gqnonsubdivpts__"), mine);
    EXPECT_TRUE(mine->contains(p[0]));
    EXPECT_TRUE(mine->contains(p[5]));
    EXPECT_EQ(d.pointGroups().entries(*mine), 2);
}

// Triangulating a neighbour with a corner on its far side: the pentagon
// A(1,0), (2,0), (2.5,0.5), (2,1), B(1,1) beside a subdivided unit square
// gets the border midpoint c = (1, 0.5). The pieces are (A, c, outA) and
// (c, B, outB) with outA = (2,0), outB = (2,1), and the quadrilateral
// (c, outA, (2.5,0.5), outB) that keeps the far corner; together they
// cover the pentagon exactly once, each running the way the pentagon ran.
// A neighbour that runs with the square (its side runs B to A) gets this
// from the walk's orientation flag and from taking the corners after outA
// in its own order. One that runs against it (A to B) would get pieces
// facing the other way, and its corners after outA would be A, the border
// points and B instead of the far corner, so the pieces are turned to the
// neighbour's facing and the far corners are taken from outA back to outB.
TEST(GQ_CrackTest, TriangulateKeepsTheFarCorners)
{
    struct Case {
        const char *name;
        std::vector<int> pentagon;
        int orientation;  // sign of the pentagon's signed area
    };
    const Case cases[] = {
        {"neighbour runs with the square", {1, 4, 5, 6, 2}, 1},
        {"neighbour runs against it", {2, 6, 5, 4, 1}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GB_PrimitiveGroup *left = d.primitiveGroups().newGroup("left");
        GB_PrimitiveGroup *right = d.primitiveGroups().newGroup("right");
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0},
                               {2.5f, 0.5f, 0}, {2, 1, 0}});
        left->add(poly(d, p, {0, 1, 2, 3}));
        right->add(poly(d, p, c.pentagon));
        GQ_Detail gq(&d, left, 1e-6f);
        GQ_SubdivideParms parms;
        parms.pullCracks = 1;
        parms.surroundPolys = 2;
        EXPECT_EQ(gq.subdivide(parms, right), 1);
        std::vector<const GEO_Primitive *> pieces;
        double area = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (right->contains(d.primitive(i))) {
                pieces.push_back(d.primitive(i));
                area += area2d(d.primitive(i));
            }
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_NEAR(area, 1.25, 1e-5);
        int quads = 0;
        for (const GEO_Primitive *q : pieces) {
            int n = q->getVertexCount();
            EXPECT_GT(signedArea2d(q) * c.orientation, 0) << "piece of " << n << " vertices";
            if (n != 4)
                continue;
            quads++;
            bool farCorner = false;
            for (int v = 0; v < 4; v++)
                farCorner |= q->getVertex(unsigned(v)).getPt() == p[5];
            EXPECT_TRUE(farCorner);
        }
        EXPECT_EQ(quads, 1);
    }
}

// Closing a long border: every border pair searches the edges for its start,
// so the pass polls the interrupt at every pair, straight ones included,
// so that the user or the cook's budget can end it.
TEST(GQ_CrackTest, ClosingPollsAtEveryBorderPair)
{
    const int rows = 40, far = 1024;
    auto polls = [&](int pull, int surround = 1) {
        GU_Detail d;
        GB_PrimitiveGroup *left = d.primitiveGroups().newGroup("left");
        GB_PrimitiveGroup *right = d.primitiveGroups().newGroup("right");
        std::vector<UT_Vector3> pos;
        for (int r = 0; r <= rows; r++)
            for (int c = 0; c <= 2; c++)
                pos.push_back(UT_Vector3(float(c), float(r), 0));
        auto p = addPoints(d, pos);
        for (int r = 0; r < rows; r++) {
            int a = 3 * r;
            left->add(poly(d, p, {a, a + 1, a + 4, a + 3}));
            right->add(poly(d, p, {a + 1, a + 2, a + 5, a + 4}));
        }
        // Unsubdivided squares away from the border.
        for (int k = 0; k < far; k++) {
            auto q = addPoints(d, {{10.0f + 2 * k, 0, 0}, {11.0f + 2 * k, 0, 0},
                                   {11.0f + 2 * k, 1, 0}, {10.0f + 2 * k, 1, 0}});
            right->add(poly(d, q, {0, 1, 2, 3}));
        }
        UT_Interrupt *intr = UTgetInterrupt();
        gutest::watchPolls(0);
        intr->opStart("Cooking");
        {
            GQ_Detail gq(&d, left, 1e-6f, intr);
            GQ_SubdivideParms parms;
            parms.pullCracks = pull;
            parms.surroundPolys = surround;
            EXPECT_EQ(gq.subdivide(parms, right), 1);
        }
        intr->opEnd();
        const int n = gutest::polls();
        gutest::stopWatchingPolls();
        // The straight border's midpoints went into the right polygons.
        if (surround == 1)
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                if (right->contains(d.primitive(i)) && d.primitive(i)->getVertex(0).getPos().x() < 5) {
                    EXPECT_EQ(d.primitive(i)->getVertexCount(), pull ? 5 : 4);
                }
        return n;
    };
    // The border between the columns: one pair per row.
    const int plain = polls(0);
    EXPECT_GE(polls(1) - plain, rows);
    // Triangulating first tests every unsubdivided polygon against every
    // pair, polled as it goes.
    EXPECT_GE(polls(1, 2) - plain, rows + far / 256);
}

// A neighbour bordering two cracks: the square R = [1,2] x [0,1] beside the
// subdivided squares [0,1] x [0,1] (across x = 1) and [1,2] x [1,2] (across
// y = 1). Triangulating first splits R around its centroid (1.5, 0.5), whose
// value is the average of its corners' values, into the triangles
// (centroid, v[i - 1], v[i]); each piece then borders one crack at most,
// and the pieces on the cracks are cut into triangles with the border
// points. Together the pieces still cover R once, all facing as R did.
TEST(GQ_CrackTest, NeighbourOnTwoCracksIsSplitAroundItsCentroid)
{
    GU_Detail d;
    float zero = 0;
    const int val = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
    GB_PrimitiveGroup *sub = d.primitiveGroups().newGroup("sub");
    GB_PrimitiveGroup *rest = d.primitiveGroups().newGroup("rest");
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0},
                           {2, 2, 0}, {1, 2, 0}});
    const float vals[] = {0, 1, 2, 0, 4, 5, 0, 0};
    for (size_t i = 0; i < p.size(); i++)
        *p[i]->getData().floatAt(val) = vals[i];
    sub->add(poly(d, p, {0, 1, 2, 3}));
    sub->add(poly(d, p, {2, 5, 6, 7}));
    rest->add(poly(d, p, {1, 4, 5, 2}));
    const unsigned pointsBefore = d.numPoints();
    GQ_Detail gq(&d, sub, 1e-6f);
    GQ_SubdivideParms parms;
    parms.pullCracks = 1;
    parms.surroundPolys = 2;
    EXPECT_EQ(gq.subdivide(parms, rest), 1);

    const GEO_Point *centroid = nullptr;
    for (unsigned i = pointsBefore; i < d.numPoints(); i++) {
        const UT_Vector4 &q = d.point(i)->getPos();
        if (std::fabs(q.x() - 1.5f) < 1e-6f && std::fabs(q.y() - 0.5f) < 1e-6f)
            centroid = d.point(i);
    }
    ASSERT_NE(centroid, nullptr);
    EXPECT_FLOAT_EQ(*centroid->getData().floatAt(val), (1 + 4 + 5 + 2) / 4.0f);

    double area = 0;
    int pieces = 0, aroundCentroid = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *q = d.primitive(i);
        if (!rest->contains(q))
            continue;
        pieces++;
        area += area2d(q);
        EXPECT_GT(signedArea2d(q), 0) << "piece " << pieces;
        for (int v = 0; v < q->getVertexCount(); v++)
            aroundCentroid += q->getVertex(unsigned(v)).getPt() == centroid;
    }
    // Two fan triangles off the cracks; each of the two on a crack has the
    // centroid as the corner beyond both A and B, so it becomes just the
    // two triangles (A, m, centroid) and (m, B, centroid) of its border
    // point m.
    EXPECT_EQ(pieces, 2 + 2 * 2);
    EXPECT_NEAR(area, 1.0, 1e-5);
    EXPECT_GE(aroundCentroid, 4);
}

// Pulling with divided edges moves each border point P to
// proj + (P - proj) * b, proj being P's projection onto the straight line
// through the border edge's ends A and B. The reference positions come from
// the same subdivision without closing, the formula is worked here from
// those.
TEST(GQ_CrackTest, PullMovesBorderPointsByTheBias)
{
    auto run = [](int pull, float bias, GU_Detail &d, GB_PrimitiveGroup *&right) {
        GB_PrimitiveGroup *left = nullptr;
        besidePentagon(d, left, right);
        GQ_Detail gq(&d, left, 1e-6f);
        GQ_SubdivideParms parms;
        parms.pullCracks = pull;
        parms.surroundPolys = 1;
        parms.bias = bias;
        EXPECT_EQ(gq.subdivide(parms, right), 1);
    };
    GU_Detail base;
    GB_PrimitiveGroup *baseRight = nullptr;
    run(0, 0, base, baseRight);
    auto basePos = [&](const GEO_Point *p) {
        const UT_Vector4 &q = base.point(unsigned(p->getNum()))->getPos();
        return std::vector<double>{q.x(), q.y(), q.z()};
    };
    const struct {
        float bias, effective;
    } cases[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bias);
        GU_Detail d;
        GB_PrimitiveGroup *right = nullptr;
        run(1, c.bias, d, right);
        const unsigned corners = 8; // points the geometry had before
        const GEO_Primitive *r = nullptr;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (right->contains(d.primitive(i)))
                r = d.primitive(i);
        ASSERT_NE(r, nullptr);
        const int n = r->getVertexCount();
        ASSERT_EQ(n, 7);
        int moved = 0;
        for (int v = 0; v < n; v++) {
            const GEO_Point *m = r->getVertex(unsigned(v)).getPt();
            if (unsigned(m->getNum()) < corners)
                continue;
            // A and B: the original corners on either side in the polygon.
            const GEO_Point *a = r->getVertex(unsigned((v + n - 1) % n)).getPt();
            const GEO_Point *b = r->getVertex(unsigned((v + 1) % n)).getPt();
            ASSERT_LT(unsigned(a->getNum()), corners);
            ASSERT_LT(unsigned(b->getNum()), corners);
            const std::vector<double> A = basePos(a), B = basePos(b), P = basePos(m);
            double dir[3], t = 0, dd = 0;
            for (int k = 0; k < 3; k++) {
                dir[k] = B[k] - A[k];
                t += (P[k] - A[k]) * dir[k];
                dd += dir[k] * dir[k];
            }
            t /= dd;
            for (int k = 0; k < 3; k++) {
                const double proj = A[k] + t * dir[k];
                const double want = proj + (P[k] - proj) * c.effective;
                EXPECT_NEAR(m->getPos()(k), want, 1e-5) << "point " << m->getNum() << " axis " << k;
            }
            moved++;
        }
        EXPECT_EQ(moved, 2);
    }
}

// Two passes leave three chain points M1, M2, M3 on each border edge A-B.
// Stitching without edge division fans the crack from A, which shows each
// edge's A and its chain order: (A, M1, M2), (A, M2, M3), (A, M3, B), one
// triangle (A, c[i], c[i + 1]) per step along the k + 1 points M1 .. Mk, B,
// so k triangles for k chain points.
// Pulling without edge division on the same geometry sends M1 (the first
// m / 2 = 1) onto A and M2 and M3 onto B, so every corner of the subdivided
// polygons that was M1 is A afterwards, and every M2 or M3 corner is B.
TEST(GQ_CrackTest, PullWithoutDivisionSplitsEachChainBetweenItsEnds)
{
    auto run = [](GU_Detail &d, int stitch) {
        GB_PrimitiveGroup *left = nullptr, *right = nullptr;
        std::vector<GEO_Point *> p = besidePentagon(d, left, right);
        GQ_Detail gq(&d, left, 1e-6f);
        GQ_SubdivideParms parms;
        parms.iterations = 2;
        parms.stitchCracks = stitch;
        parms.pullCracks = !stitch;
        EXPECT_EQ(gq.subdivide(parms, right), 2);
        return p;
    };
    GU_Detail stitched, pulled;
    const std::vector<GEO_Point *> sp = run(stitched, 1);
    const std::vector<GEO_Point *> pp = run(pulled, 0);
    const std::set<const GEO_Point *> corners{sp[1], sp[2], sp[4]};

    // The fan triangles by border edge: below y 1 the edge between corners
    // 1 and 2, above it the edge between 2 and 4.
    std::vector<const GEO_Primitive *> fans[2];
    std::vector<unsigned> quads;
    for (unsigned i = 0; i < stitched.numPrimitives(); i++) {
        const GEO_Primitive *q = stitched.primitive(i);
        if (q->getVertexCount() == 4)
            quads.push_back(i);
        if (q->getVertexCount() != 3)
            continue;
        double y = 0;
        for (int v = 0; v < 3; v++)
            y += q->getVertex(unsigned(v)).getPos().y();
        fans[y / 3 < 1 ? 0 : 1].push_back(q);
    }
    // Each chain point's end (A or B) by the rule, and the same end's index
    // among the original points.
    std::map<const GEO_Point *, int> endOf;
    for (int e = 0; e < 2; e++) {
        SCOPED_TRACE(e);
        ASSERT_EQ(fans[e].size(), 3u);
        std::map<const GEO_Point *, int> uses;
        for (const GEO_Primitive *t : fans[e])
            for (int v = 0; v < 3; v++)
                uses[t->getVertex(unsigned(v)).getPt()]++;
        const GEO_Point *a = nullptr, *b = nullptr;
        for (const auto &u : uses)
            if (corners.count(u.first))
                (u.second == 3 ? a : b) = u.first;
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // M1 is in one fan triangle, M2 and M3 in two; M3 shares one with B.
        for (const auto &u : uses) {
            if (corners.count(u.first))
                continue;
            bool besideB = false;
            for (const GEO_Primitive *t : fans[e]) {
                bool m = false, hasB = false;
                for (int v = 0; v < 3; v++) {
                    m |= t->getVertex(unsigned(v)).getPt() == u.first;
                    hasB |= t->getVertex(unsigned(v)).getPt() == b;
                }
                besideB |= m && hasB;
            }
            const bool first = u.second == 1 && !besideB;
            endOf[u.first] = (first ? a : b)->getNum();
        }
        ASSERT_EQ(endOf.size(), size_t(3 * (e + 1)));
    }
    // The subdivided polygons come in the same order in both runs.
    std::vector<unsigned> pulledQuads;
    for (unsigned i = 0; i < pulled.numPrimitives(); i++)
        if (pulled.primitive(i)->getVertexCount() == 4)
            pulledQuads.push_back(i);
    ASSERT_EQ(pulledQuads.size(), quads.size());
    int checked = 0;
    for (size_t k = 0; k < quads.size(); k++) {
        const GEO_Primitive *before = stitched.primitive(quads[k]);
        const GEO_Primitive *after = pulled.primitive(pulledQuads[k]);
        for (int v = 0; v < 4; v++) {
            auto it = endOf.find(before->getVertex(unsigned(v)).getPt());
            if (it == endOf.end())
                continue;
            EXPECT_EQ(after->getVertex(unsigned(v)).getPt(), pp[size_t(it->second)])
                << "polygon " << k << " corner " << v;
            checked++;
        }
    }
    // Each chain point is a corner of two subdivided polygons.
    EXPECT_EQ(checked, 12);
}

// Stitching fills each crack between the subdivided border A, M1, B and the
// straight edge A-B: a fan (A, M1, B) without edge division, the strip
// (A, M1, P1), (M1, P1, B) around the new point P1 on A-B with it. Here the
// two left quadrilaterals' shared border corner (0.5, 1) bends the border
// away from the pentagon, so after one pass each M1 lies on the left of
// its straight edge and the cracks open. The triangles lie in the mesh's
// surface: they face the way the polygons on both sides do
// (counter-clockwise), also the triangles of a triangulated pentagon.
TEST(GQ_CrackTest, StitchTrianglesFaceAsTheMesh)
{
    for (int surround : {0, 1, 2}) {
        SCOPED_TRACE(surround);
        GU_Detail d;
        GB_PrimitiveGroup *left = d.primitiveGroups().newGroup("left");
        GB_PrimitiveGroup *right = d.primitiveGroups().newGroup("right");
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0, 1, 0}, {1, 2, 0},
                               {0, 2, 0}, {2, 0, 0}, {2, 2, 0}});
        left->add(poly(d, p, {0, 1, 2, 3}));
        left->add(poly(d, p, {3, 2, 4, 5}));
        right->add(poly(d, p, {1, 6, 7, 4, 2}));
        GQ_Detail gq(&d, left, 1e-6f);
        GQ_SubdivideParms parms;
        parms.stitchCracks = 1;
        parms.surroundPolys = surround;
        EXPECT_EQ(gq.subdivide(parms, right), 1);
        int triangles = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *q = d.primitive(i);
            EXPECT_GT(signedArea2d(q), 0) << "primitive " << i << " of "
                                          << q->getVertexCount() << " vertices";
            triangles += q->getVertexCount() == 3 && !right->contains(q);
        }
        double rightArea = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            if (right->contains(d.primitive(i)))
                rightArea += signedArea2d(d.primitive(i));
        // The pentagon's corner (0.5, 1) moves with the border to
        // 3/4 (0.5, 1) + 1/8 (1, 0) + 1/8 (1, 2) = (0.625, 1): its area is
        // 2 + 0.375. The points put on its straight edges keep that area,
        // and the triangles it is cut into cover it once.
        EXPECT_NEAR(rightArea, 2.375, 1e-5);
        EXPECT_EQ(triangles, surround ? 4 : 2);
    }
}

// Projection onto the straight edge A-B and the pull toward it, worked by
// hand: A = (0, 0, 0), B = (2, 0, 0); P1 = (0.5, 1, 0, w 1) projects to
// (0.5, 0, 0), P2 = (3, -1, 2, w 3) to (3, 0, 0) (past B: the line, not the
// segment). The projection has w = 1 and the pull moves all four
// components: P' = proj + (P - proj) * b, so P2's w becomes 1 + 2b. A and B
// on one spot leave no line to project onto; the points then project onto
// A instead of dividing by zero.
TEST(GQ_CrackTest, ProjectAndPullBorderPoints)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {0.5f, 1, 0}, {3, -1, 2}});
    p[3]->setPos(UT_Vector4(3, -1, 2, 3));
    const std::vector<GEO_Point *> chain{p[2], p[3]};
    std::vector<UT_Vector4> proj;
    GQ_Detail::projectOntoBorder(chain, p[0], p[1], proj);
    ASSERT_EQ(proj.size(), 2u);
    const float want[2][4] = {{0.5f, 0, 0, 1}, {3, 0, 0, 1}};
    for (int k = 0; k < 2; k++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(proj[size_t(k)](c), want[k][c]) << k << "," << c;

    GQ_Detail::pullBorderPoints(chain, proj, 0.25f);
    const float pulled[2][4] = {{0.5f, 0.25f, 0, 1}, {3, -0.25f, 0.5f, 1.5f}};
    for (int k = 0; k < 2; k++)
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(chain[size_t(k)]->getPos()(c), pulled[k][c]) << k << "," << c;

    GQ_Detail::projectOntoBorder(chain, p[0], p[0], proj);
    ASSERT_EQ(proj.size(), 2u);
    for (const UT_Vector4 &q : proj) {
        EXPECT_FLOAT_EQ(q.x(), 0);
        EXPECT_FLOAT_EQ(q.y(), 0);
        EXPECT_FLOAT_EQ(q.z(), 0);
        EXPECT_FLOAT_EQ(q.w(), 1);
    }
}

// Cutting a neighbour into triangles around m border points c1 .. cm on its
// side A-B: the quadrilateral A(0,0), B(m+1,0), X(m+1,2), Y(0,2) has
// outA = Y and outB = X. With h = m / 2 + 1 the chain triangles (previous,
// ci, apex) take Y up to i = h and X beyond, then (cm, B, X) closes the
// side and (c_h, Y, X) the middle. Worked from that rule:
//   m = 1: (A,c1,Y) (c1,B,X) (c1,Y,X)
//   m = 2: (A,c1,Y) (c1,c2,Y) (c2,B,X) (c2,Y,X)
//   m = 3: (A,c1,Y) (c1,c2,Y) (c2,c3,X) (c3,B,X) (c2,Y,X)
//   m = 4: (A,c1,Y) (c1,c2,Y) (c2,c3,Y) (c3,c4,X) (c4,B,X) (c3,Y,X)
// The pieces cover the quadrilateral (area 2 (m + 1)) once, all facing as
// it did, whichever way it runs.
TEST(GQ_CrackTest, TriangulationSplitsTheChainAtItsMiddle)
{
    // Point indices: 0 A, 1 B, 2 X, 3 Y, 3 + i the chain point ci.
    struct Case {
        int m;
        std::vector<std::set<int>> pieces;
    };
    const Case cases[] = {
        {1, {{0, 4, 3}, {4, 1, 2}, {4, 3, 2}}},
        {2, {{0, 4, 3}, {4, 5, 3}, {5, 1, 2}, {5, 3, 2}}},
        {3, {{0, 4, 3}, {4, 5, 3}, {5, 6, 2}, {6, 1, 2}, {5, 3, 2}}},
        {4, {{0, 4, 3}, {4, 5, 3}, {5, 6, 3}, {6, 7, 2}, {7, 1, 2}, {6, 3, 2}}},
    };
    for (const Case &c : cases) {
        for (int runsAB : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "m " << c.m << (runsAB ? ", A to B" : ", B to A"));
            GU_Detail d;
            const float w = float(c.m + 1);
            std::vector<UT_Vector3> pos{{0, 0, 0}, {w, 0, 0}, {w, 2, 0}, {0, 2, 0}};
            for (int i = 1; i <= c.m; i++)
                pos.push_back(UT_Vector3(float(i), 0, 0));
            auto p = addPoints(d, pos);
            GB_PrimitiveGroup *none = d.primitiveGroups().newGroup("none");
            GB_PrimitiveGroup *grp = d.primitiveGroups().newGroup("grp");
            GEO_PrimPoly *quad = poly(d, p, runsAB ? std::vector<int>{0, 1, 2, 3}
                                                   : std::vector<int>{1, 0, 3, 2});
            grp->add(quad);
            const double facing = signedArea2d(quad);
            GQ_Detail gq(&d, none, 1e-6f);
            const std::vector<GEO_Point *> chain(p.begin() + 4, p.end());
            GEO_Point *outA = nullptr, *outB = nullptr;
            ASSERT_EQ(gq.insertBorderPoints(chain, p[0], p[1], grp, &outA, &outB), quad);
            EXPECT_EQ(outA, p[3]);
            EXPECT_EQ(outB, p[2]);
            gq.triangulateCrackPolygon(quad, chain, grp, p[0], p[1], outA, outB, 1);

            std::vector<std::set<int>> got;
            double area = 0;
            ASSERT_EQ(size_t(d.numPrimitives()), c.pieces.size());
            for (unsigned i = 0; i < d.numPrimitives(); i++) {
                const GEO_Primitive *t = d.primitive(i);
                EXPECT_TRUE(grp->contains(t));
                EXPECT_GT(signedArea2d(t) * facing, 0) << "piece " << i;
                area += area2d(t);
                std::set<int> ids;
                for (unsigned v = 0; v < unsigned(t->getVertexCount()); v++)
                    for (size_t k = 0; k < p.size(); k++)
                        if (t->getVertex(v).getPt() == p[k])
                            ids.insert(int(k));
                EXPECT_EQ(ids.size(), size_t(t->getVertexCount()));
                got.push_back(ids);
            }
            EXPECT_NEAR(area, 2.0 * w, 1e-5);
            std::sort(got.begin(), got.end());
            std::vector<std::set<int>> want = c.pieces;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
    }
}
