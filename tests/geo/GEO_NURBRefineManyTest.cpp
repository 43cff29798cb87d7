// Inserting a list of knots into a NURB surface in one pass gives what
// inserting them one at a time gives: the same knots, grid and points (to
// float rounding), the same carried point and vertex values.
#include "GeoTestDetail.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_PrimNURBMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// One surface and the list of knots to insert into it. The values go in along U if alongU is set,
// else along V, and count is passed on with each of them.
struct ManyCase {
    const char *name;
    int alongU;
    int uOrder, vOrder;
    int rows, cols;
    int rational;
    int wrap;     // wrapped along the refined direction
    int attribs;  // a float point and a float vertex attribute
    int count;
    std::vector<float> values;
};

// Uniform knots of a periodic wrapped direction: domain order - 1 ..
// count + order - 1.
std::vector<float> periodicKnots(int count, int order)
{
    std::vector<float> k;
    // For 7 columns of order 4 this gives 14 knots, 0 to 13, with the domain from 3 to 10.
    for (int i = 0; i < count + 2 * order - 1; i++)
        k.push_back(float(i));
    return k;
}

// The mesh together with the offsets at which its test attributes are stored. The offsets stay -1
// when the case has no attributes, and must not be used then.
struct Built {
    GEO_PrimNURBMesh *mesh;
    int pointOffset = -1, vertexOffset = -1;
};

// Builds the surface of a case in the given detail. It depends on nothing but the case, so two
// calls on fresh details give equal surfaces to refine in two ways.
Built build(TestDetail &d, const ManyCase &c)
{
    Built b;
    // The attributes come before the grid because the loop below writes through their offsets.
    // Sizes are in bytes: two floats for each point, one for each vertex.
    if (c.attribs) {
        const float zero[2] = {0, 0};
        b.pointOffset = d.addAttribute("pv", 2 * int(sizeof(float)), GB_ATTRIB_FLOAT, zero,
                                       GEO_POINT_DICT);
        b.vertexOffset = d.addAttribute("vv", int(sizeof(float)), GB_ATTRIB_FLOAT, zero,
                                        GEO_VERTEX_DICT);
    }
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(c.rows, c.cols);
    for (int r = 0; r < c.rows; r++)
        for (int col = 0; col < c.cols; col++) {
            GEO_Point *p = d.appendPoint();
            // Weights run from 0.6 to 1.2 in steps of 0.15, so they are positive and vary along
            // both directions.
            const float w = c.rational ? 0.6f + 0.15f * float((r * 3 + col) % 5) : 1.0f;
            p->setPos(UT_Vector4(float(col) + 0.1f * float(r), float(r) * 1.3f,
                                 std::sin(0.7f * float(col)) * std::cos(0.4f * float(r)), w));
            GEO_Vertex &v = (*m)(unsigned(r), unsigned(col));
            v.setPt(p);
            if (c.attribs) {
                float *pv = p->getData().floatAt(b.pointOffset);
                // A number unique to each grid place: row 2, column 3 of a 9-column grid gets 21.
                // A value carried to the wrong row or column therefore shows up.
                pv[0] = float(r * c.cols + col);
                pv[1] = std::cos(float(col));
                *v.getData().floatAt(b.vertexOffset) = float(r) - 0.5f * float(col);
            }
        }
    // At most one direction is wrapped, the refined one; the other keeps clamped knots.
    const bool wrapU = c.wrap && c.alongU, wrapV = c.wrap && !c.alongU;
    if (wrapU)
        m->GEO_Hull::wrapU();
    if (wrapV)
        m->GEO_Hull::wrapV();
    const std::vector<float> uk =
        wrapU ? periodicKnots(c.cols, c.uOrder) : clampedKnots(c.cols, c.uOrder);
    const std::vector<float> vk =
        wrapV ? periodicKnots(c.rows, c.vOrder) : clampedKnots(c.rows, c.vOrder);
    // The last argument is 0 for the periodic knots of a wrapped direction and 1 for clamped ones.
    m->setUBasis(new GB_NURBBasis(uk.data(), int(uk.size()), c.uOrder, short(!wrapU)));
    m->setVBasis(new GB_NURBBasis(vk.data(), int(vk.size()), c.vOrder, short(!wrapV)));
    m->checkRational(1);
    b.mesh = m;
    return b;
}

TEST(GEO_NURBRefineMany, MatchesOneKnotAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lists are unsorted and some repeat a value, so the single pass has to cope with order
    // and duplicates itself. In the wrapped case the domain is 3 to 10, so 9.5 falls in its last
    // span, next to the seam.
    const std::vector<ManyCase> cases = {
        {"cubic along U, unsorted, a value twice", 1, 4, 4, 6, 9, 0, 0, 0, 1,
         {3.37f, 0.5f, 5.9f, 0.5f, 2.0001f}},
        {"cubic along V, rational", 0, 4, 4, 8, 5, 1, 0, 0, 1, {0.25f, 4.75f, 2.5f, 2.5f}},
        {"full multiplicity caps at existing knots", 1, 4, 3, 5, 8, 1, 0, 0, 3,
         {1.0f, 2.0f, 2.0f, 4.5f, 4.5f}},
        {"order 3 along V with attributes", 0, 4, 3, 7, 6, 0, 0, 1, 2,
         {0.3f, 1.0f, 4.9f, 3.3f}},
        {"rational with attributes, many values", 1, 4, 4, 5, 10, 1, 0, 1, 1,
         {0.1f, 0.2f, 0.3f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.9f}},
        {"out of the domain and not a number skipped", 1, 4, 4, 5, 6, 0, 0, 0, 1,
         {-1.0f, nan, 1.5f, 3.5f, 40.0f}},
        {"ends of the domain", 0, 4, 4, 6, 5, 0, 0, 0, 2, {0.0f, 3.0f, 1.25f}},
        {"wrapped direction", 1, 4, 4, 5, 7, 1, 1, 1, 1, {3.5f, 5.25f, 9.5f}},
        {"count 0 inserts nothing", 1, 4, 4, 5, 6, 0, 0, 0, 0, {1.5f, 2.5f}},
        // Grids this large are refined a block of lines at a time.
        {"large grid along U", 1, 4, 4, 40, 60, 1, 0, 1, 1,
         {0.5f, 7.25f, 7.75f, 30.5f, 56.9f, 12.0f}},
        {"large grid along V", 0, 4, 4, 70, 45, 0, 0, 1, 2, {66.5f, 3.5f, 33.3f, 10.0f}},
    };
    for (const ManyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of refining gets its own detail, so neither can change the points of the other.
        TestDetail one, many;
        Built a = build(one, c), b = build(many, c);
        // The offsets are read from the first detail but used for both meshes. That holds because
        // build adds the same attributes in the same order to each.
        GB_AttribOffsetList pl(GB_DICT_POINT, 0), vl(GB_DICT_VERTEX, 0);
        one.pointAttribs().getFloatOffsets(pl);
        one.vertexAttribs().getFloatOffsets(vl);
        // A case without attributes passes null instead of an empty list.
        const GB_AttribOffsetList *plist = pl.entries() ? &pl : nullptr;
        const GB_AttribOffsetList *vlist = vl.entries() ? &vl : nullptr;
        // The expected result: one call for each value, in the order listed. Return values are not
        // looked at, so a value that is not inserted does not end the loop.
        for (float x : c.values) {
            if (c.alongU)
                a.mesh->refineU(x, plist, vlist, c.count);
            else
                a.mesh->refineV(x, plist, vlist, c.count);
        }
        // Must return 0 in every case, also when some values are skipped or when count is 0 and
        // nothing is inserted.
        ASSERT_EQ(b.mesh->refineMany(c.alongU, c.values.data(), int(c.values.size()), plist,
                                     vlist, c.count),
                  0);
        // Asserted rather than expected, since the loops below index both meshes by the size of
        // the first.
        ASSERT_EQ(a.mesh->getNumRows(), b.mesh->getNumRows());
        ASSERT_EQ(a.mesh->getNumCols(), b.mesh->getNumCols());
        // Knots must match exactly; the tolerance below is for points and attributes only.
        EXPECT_EQ(a.mesh->getUBasis()->knots(), b.mesh->getUBasis()->knots());
        EXPECT_EQ(a.mesh->getVBasis()->knots(), b.mesh->getVBasis()->knots());
        EXPECT_EQ(a.mesh->isWrappedU(), b.mesh->isWrappedU());
        EXPECT_EQ(a.mesh->isWrappedV(), b.mesh->isWrappedV());
        // The tolerance is 1e-6 up to magnitude 1 and relative above it, so 2000 may be off by
        // 0.002. A NaN on either side fails, as the comparison is then false.
        auto near = [](float x, float y) {
            return std::fabs(x - y) <= 1e-6f * std::max(1.0f, std::fabs(x));
        };
        // Points are matched by their place in the grid, not by their number in the detail, so the
        // two ways may create them in different orders.
        for (unsigned r = 0; r < a.mesh->getNumRows(); r++)
            for (unsigned col = 0; col < a.mesh->getNumCols(); col++) {
                SCOPED_TRACE(::testing::Message() << "row " << r << " col " << col);
                const GEO_Vertex &va = (*a.mesh)(r, col), &vb = (*b.mesh)(r, col);
                const UT_Vector4 &pa = va.getPt()->getPos(), &pb = vb.getPt()->getPos();
                // The fourth component is the weight, so rational cases check it as well.
                for (int q = 0; q < 4; q++)
                    EXPECT_PRED2(near, pa[q], pb[q]) << "component " << q;
                if (!c.attribs)
                    continue;
                const float *aa = va.getPt()->getData().floatAt(a.pointOffset);
                const float *ab = vb.getPt()->getData().floatAt(b.pointOffset);
                EXPECT_PRED2(near, aa[0], ab[0]);
                EXPECT_PRED2(near, aa[1], ab[1]);
                EXPECT_PRED2(near, *va.getData().floatAt(a.vertexOffset),
                             *vb.getData().floatAt(b.vertexOffset));
            }
    }
}

} // namespace
