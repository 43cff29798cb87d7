// Forward-differenced sampling of a NURB surface with a point attribute
// allocates nothing once it has sampled the surface before: the buffers of
// the values' rates of change are kept and only grow.
#include "GeoTestDetail.h"

#include "geo/GEO_PrimNURBMesh.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A bicubic surface of rows x cols control points with a 4-float point
// attribute "pq".
GEO_PrimNURBMesh *sacSurface(TestDetail &d, int rows, int cols, int &off)
{
    const float def[4] = {0, 0, 0, 0};
    d.addAttribute("pq", 16, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
    off = d.pointAttribs().getOffset("pq", 16, GB_ATTRIB_FLOAT);
    auto *m = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    m->setSize(unsigned(rows), unsigned(cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), float((r * c) % 3), 1));
            for (int k = 0; k < 4; k++)
                p->getData().floatAt(off)[k] = float(r + 2 * c + k);
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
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
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    TestDetail d;
    int off = -1;
    GEO_PrimNURBMesh *m = sacSurface(d, 7, 8, off);
    ASSERT_GE(off, 0);
    GB_AttribOffsetList list(GB_DICT_POINT, 4);
    for (int k = 0; k < 4; k++)
        list.append(off + 4 * k);
    const unsigned nu = 31, nv = 27;
    const int size = d.pointAttribs().getDataSize();
    std::vector<UT_Vector4> out(nu * nv);
    std::unique_ptr<GB_AttributeData[]> values(new GB_AttributeData[nu * nv]);
    for (unsigned i = 0; i < nu * nv; i++)
        values[i].reallocate(size);
    float u0, u1, v0, v1;
    m->getUDomain(u0, u1);
    m->getVDomain(v0, v1);
    ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), values.get(), list), 0);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    const int r = m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), values.get(), list);
    kvtest::allocationCounting = false;
    ASSERT_EQ(r, 0);
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
}
