// The detail's surface fitting front ends: types, the Bezier delivery, the
// interpolation fallback and its report, and hull grids with wraps.
#include "GU_SurfaceFitSupport.h"

#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace gusfit;

class GU_SurfaceFrontEndsTest : public testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    static int singularReports()
    {
        UT_ErrorManager *m = UTgetErrorManager();
        int n = 0;
        for (int i = 0; i < m->getNumErrors(); i++)
            n += std::string(m->getError(i)->getFamily()) == "GU" &&
                 m->getError(i)->getCode() == 45;
        return n;
    }

    // A mesh on a band around the z axis (wrapped in U when asked).
    static GU_PrimMesh *band(GU_Detail &d, int rows, int cols, int wrapU)
    {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, 0, wrapU, 0, 1);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                float a = 6.2831853f * float(c) / float(wrapU ? cols : cols + 2);
                float radius = 1 + 0.3f * float(r * r);
                (*m)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(radius * std::cos(a), radius * std::sin(a),
                                        0.4f * float(r), 1));
            }
        return m;
    }
};

} // namespace

TEST_F(GU_SurfaceFrontEndsTest, TypesAndTheBezierDelivery)
{
    GU_Detail d;
    GEO_PointGrid g = wavyGrid(d, 5, 6, 2);
    const unsigned points = d.numPoints();

    // Curve or polygon types make nothing.
    for (unsigned type : {0x1u, 0x2u, 0x10u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(d.interpolateGrid(g, type, 4, 4, 0, 0, 0, 1, 1, 1, 1, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(d.approximateGrid(g, type, 4, 4, 0, 0, 0, 1e-3f, 0, 0, 0, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 0u);
        EXPECT_EQ(d.numPoints(), points);
    }

    // A NURB surface through the points.
    GU_Primitive *nurb = d.interpolateGrid(g, GEOPRIMNURBSURF, 4, 3, 0, 0, 2, 1, 1, 1, 1,
                                           nullptr, nullptr, nullptr);
    ASSERT_NE(nurb, nullptr);
    auto *ns = dynamic_cast<GU_PrimNURBMesh *>(nurb->getPrimitive());
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->getConnectivity(), 2);
    EXPECT_EQ(ns->getNumCols(), 6u);
    d.deletePrimitive(ns, 1);
    EXPECT_EQ(d.numPoints(), points);

    // A Bezier surface of the given surface type: the NURB surface made
    // for the fit is gone with its points, and the shape is the same.
    GU_Detail ref;
    GEO_PointGrid rg = wavyGrid(ref, 5, 6, 2);
    GU_PrimNURBMesh *want = newSurface(ref);
    ASSERT_EQ(want->interpolate(rg, 4, 4, 0, 0, 0, 1, 1, 1, 1, nullptr, nullptr, nullptr), 0);
    GU_Primitive *bez =
        d.interpolateGrid(g, GEOPRIMBEZSURF, 4, 4, 0, 0, 3, 1, 1, 1, 1, nullptr, nullptr, nullptr);
    ASSERT_NE(bez, nullptr);
    ASSERT_EQ(d.numPrimitives(), 1u);
    auto *bs = dynamic_cast<GU_PrimBezierMesh *>(bez->getPrimitive());
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->getTypeId(), unsigned(GEOPRIMBEZSURF));
    EXPECT_EQ(bs->getConnectivity(), 3);
    EXPECT_EQ(d.numPoints(), points + bs->getNumRows() * bs->getNumCols());
    for (float u : {0.0f, 0.3f, 0.77f, 1.0f})
        for (float v : {0.0f, 0.5f, 1.0f}) {
            UT_Vector4 a, b;
            bs->evaluate(a, u, v, 0, 0);
            want->evaluate(b, u, v, 0, 0);
            EXPECT_LT(gufit::dist3(a, b), 1e-4) << u << ' ' << v;
        }
}

TEST_F(GU_SurfaceFrontEndsTest, InterpolationFallbackAndReport)
{
    GU_Detail d;
    GEO_PointGrid g = wavyGrid(d, 4, 5, 3);
    const unsigned points = d.numPoints();
    // Explicit parameters the interpolation refuses (descending).
    UT_VectorF badU = vec({0, 0.5f, 0.25f, 0.75f, 1}), badV = vec(uniformParams(4));

    // Methods and parameters both given: the retry with uniform parameters
    // succeeds, nothing is reported.
    GU_Primitive *p = d.interpolateGrid(g, GEOPRIMNURBSURF, 4, 4, 0, 0, 0, 1, 1, 1, 1, &badU,
                                        &badV, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(singularReports(), 0);
    d.deletePrimitive(p->getPrimitive(), 1);

    // Uniform methods: no retry; GU 45, null and nothing left.
    EXPECT_EQ(
        d.interpolateGrid(g, GEOPRIMNURBSURF, 4, 4, 0, 0, 0, 0, 0, 1, 1, &badU, &badV, nullptr),
        nullptr);
    EXPECT_EQ(singularReports(), 1);
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), points);

    // A refused approximation deletes its surface without a report.
    EXPECT_EQ(d.approximateGrid(g, GEOPRIMNURBSURF, 4, 4, 0, 0, 0,
                                std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, nullptr),
              nullptr);
    EXPECT_EQ(singularReports(), 1);
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), points);
}

TEST_F(GU_SurfaceFrontEndsTest, HullsWithWrapsAndCubicEnds)
{
    // Approximating a mesh wrapped in U fits its 5 columns and the first
    // again: with orders 2 and a tight tolerance, 6 columns through the
    // data, the last on the first column's positions, closed afterwards.
    {
        GU_Detail d;
        GU_PrimMesh *m = band(d, 3, 5, 1);
        GU_Primitive *p = d.approximateHull(m, GEOPRIMNURBSURF, 2, 2, 0, 1e-6f, 0, 0, 0, nullptr);
        ASSERT_NE(p, nullptr);
        auto *s = dynamic_cast<GU_PrimNURBMesh *>(p->getPrimitive());
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isWrappedU());
        ASSERT_EQ(s->getNumCols(), 6u);
        for (unsigned r = 0; r < 3; r++) {
            EXPECT_LT(gufit::dist3(s->getVertex(r, 5).getPos(), (*m)(r, 0).getPos()), 1e-6f);
            EXPECT_LT(gufit::dist3(s->getVertex(r, 4).getPos(), (*m)(r, 4).getPos()), 1e-6f);
        }
    }
    // Interpolating a hull: its wrap carries over, and the cubic ends give
    // two more lines per open direction only.
    struct Case {
        int wrapU, orderU;
        unsigned wantCols, wantRows;
    };
    const Case cases[] = {{0, 4, 7, 7}, {1, 4, 6, 5}, {0, 3, 5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "wrap " << c.wrapU << " order " << c.orderU);
        GU_Detail d;
        GU_PrimMesh *m = band(d, 5, c.wrapU ? 6 : 5, c.wrapU);
        GU_Primitive *p = d.interpolateCubicHull(m, GEOPRIMNURBSURF, c.orderU, 4, 0, 1, 1, 1, 1,
                                                 nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        auto *s = dynamic_cast<GU_PrimNURBMesh *>(p->getPrimitive());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isWrappedU(), c.wrapU);
        EXPECT_EQ(s->getNumCols(), c.wantCols);
        EXPECT_EQ(s->getNumRows(), c.wantRows);
    }
}
