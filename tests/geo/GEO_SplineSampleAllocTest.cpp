// Forward-differenced sampling of a NURB surface, and of NURB and Bezier
// curves, with a point attribute allocates nothing once it has sampled
// before: the buffers of the values' rates of change are kept and only
// grow.
#include "GeoTestDetail.h"

#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A bicubic surface of rows x cols control points with a 4-float point
// attribute "pq".
// Unused where a sanitizer owns the allocator and the counting tests are left out.
[[maybe_unused]] GEO_PrimNURBMesh *sacSurface(TestDetail &d, int rows, int cols, int &off)
{
    // The attribute holds four floats, 16 bytes, and off comes back as its byte offset in a
    // point's data.
    const float def[4] = {0, 0, 0, 0};
    d.addAttribute("pq", 16, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
    off = d.pointAttribs().getOffset("pq", 16, GB_ATTRIB_FLOAT);
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(unsigned(rows), unsigned(cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *p = d.appendPoint();
            // With w at 1 for each point the surface starts out non-rational; a test that needs a
            // rational one has to change a weight itself.
            p->setPos(UT_Vector4(float(c), float(r), float((r * c) % 3), 1));
            // floatAt takes the byte offset and the index then counts floats, so row 1, column 2,
            // k = 3 stores 1 + 4 + 3 = 8.
            for (int k = 0; k < 4; k++)
                p->getData().floatAt(off)[k] = float(r + 2 * c + k);
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    // U runs along the columns and V along the rows. A basis of order 4 needs four more knots than
    // control points, so 8 columns take 12 knots.
    std::vector<float> uk = clampedKnots(cols, 4), vk = clampedKnots(rows, 4);
    m->setUBasis(new GB_NURBBasis(uk.data(), int(uk.size()), 4, 1));
    m->setVBasis(new GB_NURBBasis(vk.data(), int(vk.size()), 4, 1));
    return m;
}

} // namespace

TEST(GEO_SplineSampleAllocTest, WarmAttributeGridsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#else
    // A counter that does not work would also report 0, so the check at the end means something
    // only if this holds.
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    TestDetail d;
    int off = -1;
    GEO_PrimNURBMesh *m = sacSurface(d, 7, 8, off);
    // The offset is used below to address point data, so a negative one has to stop the test here.
    ASSERT_GE(off, 0);
    // One entry per float, given as byte offsets: off, off + 4, off + 8 and off + 12.
    GB_AttribOffsetList list(GB_DICT_POINT, 4);
    for (int k = 0; k < 4; k++)
        list.append(off + 4 * k);
    const unsigned nu = 31, nv = 27;
    const int size = d.pointAttribs().getDataSize();
    std::vector<UT_Vector4> out(nu * nv);
    // The 31 * 27 = 837 value blocks get their full size here, so that their own allocation falls
    // outside the counted call.
    std::unique_ptr<GB_AttributeData[]> values(new GB_AttributeData[nu * nv]);
    for (unsigned i = 0; i < nu * nv; i++)
        values[i].reallocate(size);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    // The uncounted first call takes the same arguments as the counted one, so buffers it leaves
    // behind are already large enough.
    ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), values.get(), list), 0);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    // The result is kept and checked only after counting stops, because a failing assertion builds
    // a message and may allocate.
    const int r = m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), values.get(), list);
    kvtest::allocationCounting = false;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
}

TEST(GEO_SplineSampleAllocTest, WarmAttributeCurveSamplesAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    // Supplies the Bezier curve for its type id and leaves other types to TestDetail.
    class CurveDetail : public TestDetail {
    public:
        GEO_Primitive *newPrimitive(unsigned type) override
        {
            return type == GEOPRIMBEZCURVE ? new GEO_PrimBezierCurve(this)
                                           : TestDetail::newPrimitive(type);
        }
    } d;
    const float def[4] = {0, 0, 0, 0};
    d.addAttribute("pq", 16, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
    const int off = d.pointAttribs().getOffset("pq", 16, GB_ATTRIB_FLOAT);
    GB_AttribOffsetList list(GB_DICT_POINT, 4);
    for (int k = 0; k < 4; k++)
        list.append(off + 4 * k);
    std::vector<GEO_Curve *> curves;
    for (unsigned type : {unsigned(GEOPRIMNURBCURVE), unsigned(GEOPRIMBEZCURVE)}) {
        auto *c = static_cast<GEO_Curve *>(d.appendPrimitive(type));
        // Ten points suit both bases: the cubic NURB curve takes 10 + 4 = 14 knots, and three
        // cubic Bezier segments sharing their end points use 3 * 3 + 1 = 10.
        for (int i = 0; i < 10; i++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(i), float(i % 3), 0, 1));
            p->getData().floatAt(off)[0] = float(i);
            // Naming GEO_Face calls that class's version directly, without virtual dispatch. The
            // curve holds i vertices at this point, so each insertion goes at the end.
            c->GEO_Face::insertVertex(p, unsigned(i));
        }
        if (type == GEOPRIMNURBCURVE) {
            std::vector<float> k = clampedKnots(10, 4);
            c->setBasis(new GB_NURBBasis(k.data(), int(k.size()), 4, 1));
        } else {
            c->setBasis(new GB_BezierBasis(0.0f, 1.0f, 4, 4));
        }
        curves.push_back(c);
    }
    const int count = 200, size = d.pointAttribs().getDataSize();
    std::vector<UT_Vector4> out(count);
    std::unique_ptr<GB_AttributeData[]> values(new GB_AttributeData[count]);
    for (int i = 0; i < count; i++)
        values[i].reallocate(size);
    for (GEO_Curve *c : curves) {
        SCOPED_TRACE(c->getTypeId());
        float a, b;
        ASSERT_TRUE(c->getDomain(a, b));
        int s, e;
        c->getBasis()->getValidInterval(s, e);
        // The two samplers report success differently, 0 for the first and a positive number for
        // the second. If the first fails, the second is not run.
        auto run = [&] {
            return c->evaluateUniformWithAttributes(a, b, count, out.data(), values.get(), list,
                                                    0) == 0 &&
                   c->evaluateSamplesWithAttributes(s, e, 9, out.data(), values.get(), list,
                                                    0) > 0;
        };
        // Each curve has its own warm-up pass just before its counted one.
        ASSERT_TRUE(run());
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        const bool ok = run();
        kvtest::allocationCounting = false;
        // Checked before the count, since a pass cut short by a failure could show 0 without
        // having sampled everything. Counting is already off, so leaving the test here does not
        // leave it running.
        ASSERT_TRUE(ok);
        EXPECT_EQ(kvtest::allocationCount, 0);
    }
#endif
}

// Rates of change of a rational surface with listed values: the quotient
// rule's tables stay on the stack, so a cook that asks for them (a bridge
// between surfaces) allocates nothing.
TEST(GEO_SplineSampleAllocTest, RationalRatesWithValuesAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    TestDetail d;
    int off = -1;
    GEO_PrimNURBMesh *m = sacSurface(d, 5, 5, off);
    ASSERT_GE(off, 0);
    (*m)(2, 2).getPt()->getPos().w() = 3;
    // The weight was changed through the point, so the surface is made to check its weights again
    // before the test relies on it being rational. Any four neighbouring indices out of five
    // include 2, so the weight of 3 lies among the 4 x 4 control points behind whichever sample is
    // taken.
    m->checkRational(1);
    ASSERT_TRUE(m->isRational());
    GB_AttribOffsetList list(GB_DICT_POINT, 4);
    for (int k = 0; k < 4; k++)
        list.append(off + 4 * k);
    GB_AttributeData values;
    values.reallocate(d.pointAttribs().getDataSize());
    UT_Vector4 p;
    // Orders of the rate in u and in v. By the quotient rule a rate also needs the lower ones, so
    // {2, 2} draws on all 3 * 3 = 9 pairs from {0, 0} up.
    const int rates[][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 0}};
    for (const auto &r : rates)
        ASSERT_EQ(m->evaluateSplineWithAttributes(0.7f, 1.1f, p, values, list, r[0], r[1]), 0);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    // Failures are tallied in a plain int so that no test macro runs while allocations are
    // counted.
    int bad = 0;
    for (const auto &r : rates)
        bad += m->evaluateSplineWithAttributes(0.7f, 1.1f, p, values, list, r[0], r[1]) != 0;
    kvtest::allocationCounting = false;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
}
