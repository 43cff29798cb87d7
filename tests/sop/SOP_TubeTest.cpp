// The tube operator in a geometry network: its radii become the builder's
// scale and taper, its orientation stands the tube on an axis, and its
// caps close the ends.
#include "tests/sop/SopTestFixture.h"

#include <cmath>

#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Tube.h"

namespace {

using soptest::SopFixture;

using SOP_TubeTest = SopFixture;

TEST_F(SOP_TubeTest, RadiiGiveScaleAndTaper)
{
    struct Case {
        const char *what;
        float r1, r2, taper, scale;
    } cases[] = {
        {"defaults", 1, 1, 1, 1},
        {"a cone", 0, 1, 0, 1},
        {"second radius zero", 1, 0, 100000, 0.00001f},
        {"tapered", 1, 2, 0.5f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("tube");
        ASSERT_NE(dynamic_cast<SOP_Tube *>(n), nullptr);
        n->setInt("type", 0, 0, 0);
        n->setFloat("rad", c.r1, 0, 0);
        n->setFloat("rad", c.r2, 1, 0);
        n->setFloat("height", 3, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *tube = dynamic_cast<GEO_PrimTube *>(d->primitive(0));
        ASSERT_NE(tube, nullptr);
        EXPECT_EQ(tube->getTypeId(), unsigned(GEOPRIMTUBE));
        EXPECT_FLOAT_EQ(tube->getTaper(), c.taper);
        const UT_Matrix3 &m = tube->getTransform();
        EXPECT_FLOAT_EQ(m(0, 0), c.scale);
        EXPECT_FLOAT_EQ(m(1, 1), 3.0f);
        EXPECT_FLOAT_EQ(m(2, 2), c.scale);
    }
}

TEST_F(SOP_TubeTest, OrientationAndCentrePlaceTheMesh)
{
    struct Case {
        const char *what;
        int orient;
        int axis;
    } cases[] = {{"x axis", 0, 0}, {"y axis", 1, 1}, {"z axis", 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("tube");
        n->setInt("orient", c.orient, 0, 0);
        n->setInt("texture", 0, 0, 0);
        n->setFloat("height", 4, 0, 0);
        n->setFloat("rad", 2, 0, 0);
        n->setFloat("rad", 2, 1, 0);
        n->setFloat("t", 1, 0, 0);
        n->setFloat("t", 2, 1, 0);
        n->setFloat("t", 3, 2, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNumRows(), 10u);
        EXPECT_EQ(mesh->getNumCols(), 20u);
        const float centre[3] = {1, 2, 3};
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            const float q[3] = {p.x() - centre[0], p.y() - centre[1], p.z() - centre[2]};
            float across = 0;
            for (int k = 0; k < 3; k++)
                if (k != c.axis)
                    across += q[k] * q[k];
            EXPECT_NEAR(std::sqrt(across), 2.0f, 1e-5) << "point " << i;
            EXPECT_LE(std::fabs(q[c.axis]), 2.0f + 1e-5f);
        }
        // The first row at one end of the axis, the last at the other.
        const float first = (*mesh)(0, 0).getPos()[c.axis] - centre[c.axis];
        const float last = (*mesh)(9, 0).getPos()[c.axis] - centre[c.axis];
        EXPECT_NEAR(std::fabs(first - last), 4.0f, 1e-5);
    }
}

TEST_F(SOP_TubeTest, CapsCloseThePolygonTube)
{
    SOP_Node *n = make("tube");
    n->setInt("type", 1, 0, 0);
    n->setInt("rows", 2, 0, 0);
    n->setInt("cols", 6, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 6u); // one band of quads
    n->setInt("cap", 1, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 8u); // and a hexagon at each end
}

} // namespace
