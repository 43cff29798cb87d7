// The sphere operator in a geometry network: every form against the unit
// sphere it places, the exact spline nets evaluated by scipy's B-splines,
// the bounding sphere of an input, and sizes past the point bound refused.
#include "tests/sop/SopTestFixture.h"

#include <cmath>
#include <cstring>

#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_TransformPrim.h"
#include "op/OP_Context.h"
#include "op/OP_Error.h"
#include "sop/SOP_Sphere.h"
#include "tests/sop/GeneratorRef.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

using soptest::SopFixture;

class SOP_SphereTest : public SopFixture {
protected:
    // The largest distance of a point of d from being at radius 1 about c.
    static double offSphere(const GU_Detail &d, float cx = 0, float cy = 0, float cz = 0)
    {
        double worst = 0;
        for (unsigned i = 0; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            const double r = std::sqrt(double(p.x() - cx) * (p.x() - cx) +
                                       double(p.y() - cy) * (p.y() - cy) +
                                       double(p.z() - cz) * (p.z() - cz));
            worst = std::max(worst, std::fabs(r - 1));
        }
        return worst;
    }
};

TEST_F(SOP_SphereTest, DefaultIsAMeshOfEightyTwoPointsWithPolesOnY)
{
    SOP_Node *n = make("sphere");
    ASSERT_NE(dynamic_cast<SOP_Sphere *>(n), nullptr);
    // The default texture coordinates give the seam vertices of their own
    // (one more column on the same 82 points); the grid is read without.
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPoints(), 82u);
    EXPECT_GE(d->findTextureAttribute(GEO_VERTEX_DICT), 0);
    n->setInt("texture", 0, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    ASSERT_EQ(d->numPrimitives(), 1u);
    auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getTypeId(), unsigned(GEOPRIMMESH));
    EXPECT_EQ(mesh->getNumRows(), 10u);
    EXPECT_EQ(mesh->getNumCols(), 10u);
    EXPECT_TRUE(mesh->isWrappedU());
    EXPECT_FALSE(mesh->isWrappedV());
    EXPECT_EQ(d->numPoints(), 82u);
    EXPECT_LT(offSphere(*d), 1e-6);
    // The builder's first row (z = +1) ends at y = -1 after the quarter
    // turn about x; the last at y = +1.
    EXPECT_NEAR((*mesh)(0, 0).getPos().y(), -1.0f, 1e-6);
    EXPECT_NEAR((*mesh)(9, 3).getPos().y(), 1.0f, 1e-6);
}

TEST_F(SOP_SphereTest, FormsAndTheirCounts)
{
    struct Case {
        const char *what;
        int type, freq, rows, cols, upole, orient;
        unsigned prims, points;
    } cases[] = {
        // Geodesic: 20 n^2 triangles on 10 n^2 + 2 fused points.
        {"frequency 1", 1, 1, 10, 10, 0, 1, 20, 12},
        {"frequency 2", 1, 2, 10, 10, 0, 1, 80, 42},
        {"frequency 3", 1, 3, 10, 10, 0, 1, 180, 92},
        {"frequency above 20 builds 20", 1, 25, 10, 10, 0, 1, 8000, 4002},
        {"rows 3 shared poles", 2, 2, 3, 7, 0, 1, 1, 9},
        {"rows 3 unique poles", 2, 2, 3, 7, 1, 1, 1, 21},
        {"orientation X", 2, 2, 10, 10, 0, 0, 1, 82},
        {"orientation Z", 2, 2, 10, 10, 0, 2, 1, 82},
        {"primitive", 0, 2, 10, 10, 0, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("sphere");
        n->setInt("type", c.type, 0, 0);
        n->setInt("freq", c.freq, 0, 0);
        n->setInt("rows", c.rows, 0, 0);
        n->setInt("cols", c.cols, 0, 0);
        n->setInt("upole", c.upole, 0, 0);
        n->setInt("orient", c.orient, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(d->numPrimitives(), c.prims);
        EXPECT_EQ(d->numPoints(), c.points);
        if (c.type != 0) {
            EXPECT_LT(offSphere(*d), 1e-5);
        }
        if (c.type == 2) {
            // The poles lie on the orientation's axis.
            const UT_Vector4 &pole = (*static_cast<GEO_Hull *>(d->primitive(0)))(0, 0).getPos();
            const float axis[3] = {pole.x(), pole.y(), pole.z()};
            EXPECT_NEAR(std::fabs(axis[c.orient]), 1.0f, 1e-6);
        }
    }
}

// The builder's mesh vertex of row 1, column 0 lies at
// (sin(pi/9), 0, cos(pi/9)); the orientation turns it with row vectors:
// X axis (x, y, z) -> (z, y, -x), Y axis -> (x, -z, y), Z axis unchanged.
TEST_F(SOP_SphereTest, OrientationTurnsTheBuilderFrame)
{
    const float s = float(std::sin(M_PI / 9)), c = float(std::cos(M_PI / 9));
    struct Case {
        int orient;
        float x, y, z;
    } cases[] = {{0, c, 0, -s}, {1, s, -c, 0}, {2, s, 0, c}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.orient);
        SOP_Node *n = make("sphere");
        n->setInt("orient", k.orient, 0, 0);
        n->setInt("texture", 0, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        const UT_Vector4 &p = (*mesh)(1, 0).getPos();
        EXPECT_NEAR(p.x(), k.x, 1e-6);
        EXPECT_NEAR(p.y(), k.y, 1e-6);
        EXPECT_NEAR(p.z(), k.z, 1e-6);
    }
}

TEST_F(SOP_SphereTest, RadiiCentreAndAnInputsBoundingSphere)
{
    SOP_Node *n = make("sphere");
    n->setInt("type", 1, 0, 0);
    n->setFloat("rad", 2, 0, 0);
    n->setFloat("rad", 3, 1, 0);
    n->setFloat("rad", 4, 2, 0);
    n->setFloat("t", 5, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    // The radii scale the world axes after the turn.
    for (unsigned i = 0; i < d->numPoints(); i++) {
        const UT_Vector4 &p = d->point(i)->getPos();
        const double e = std::pow((p.x() - 5) / 2.0, 2) + std::pow(p.y() / 3.0, 2) +
                         std::pow(p.z() / 4.0, 2);
        EXPECT_NEAR(e, 1.0, 1e-5) << "point " << i;
    }

    // Points (0..3, 7, 0): the bounding sphere replaces centre and radius.
    soptest::TestGeo *in = geo(4, 7);
    n->setInput(0, in);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    double rmin = 1e9, rmax = 0;
    for (unsigned i = 0; i < d->numPoints(); i++) {
        const UT_Vector4 &p = d->point(i)->getPos();
        const double r = std::sqrt(std::pow(p.x() - 1.5, 2) + std::pow(p.y() - 7, 2) +
                                   std::pow(p.z(), 2));
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    EXPECT_NEAR(rmin, 1.5, 1e-4);
    EXPECT_NEAR(rmax, 1.5, 1e-4);

    // An empty input's bounding sphere has radius -1 about the origin:
    // all three radii are -1, a mirrored unit sphere, so the builder's
    // first row (z = +1, turned to y = -1 about x) lands at y = +1.
    n->setInput(0, geo(0));
    n->setInt("type", 2, 0, 0);
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPoints(), 82u);
    EXPECT_LT(offSphere(*d), 1e-5);
    const UT_Vector4 &pole = (*static_cast<GEO_Hull *>(d->primitive(0)))(0, 0).getPos();
    EXPECT_NEAR(pole.y(), 1.0f, 1e-6);
}

TEST_F(SOP_SphereTest, ExactSplineNetsLieOnTheUnitSphere)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int type, order;
        unsigned rows, cols;
    } cases[] = {
        {"nurbs3", 3, 3, 5, 8},
        {"nurbs4", 3, 4, 7, 12},
        {"bezier3", 4, 3, 5, 8},
    };
    std::string input;
    std::vector<SOP_Node *> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SOP_Node *n = make("sphere");
        n->setInt("type", c.type, 0, 0);
        n->setInt("imperfect", 0, 0, 0);
        n->setInt("texture", 0, 0, 0);
        n->setInt("orient", 2, 0, 0); // the builder's own frame
        n->setInt("orderu", c.order, 0, 0);
        n->setInt("orderv", c.order, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNumRows(), c.rows);
        EXPECT_EQ(s->getNumCols(), c.cols);
        EXPECT_TRUE(s->isRational());
        input += soptest::splineRecord(c.id, *s, c.order, c.order, 9, 7);
        nodes.push_back(n);
    }
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runGeneratorRef(input, ref));
    for (size_t k = 0; k < nodes.size(); k++) {
        SCOPED_TRACE(cases[k].id);
        const auto &rows = ref[cases[k].id];
        ASSERT_EQ(rows.size(), 63u);
        auto *s = static_cast<GEO_SplineSurface *>(nodes[k]->getCookedGeo(ctx)->primitive(0));
        // scipy's surface points are on the sphere, and ours are the same.
        for (const auto &r : rows)
            EXPECT_NEAR(std::sqrt(r[2] * r[2] + r[3] * r[3] + r[4] * r[4]), 1.0, 1e-5);
        soptest::expectSurfaceEquals(*s, rows, 1e-5);
    }
}

TEST_F(SOP_SphereTest, ImperfectOrdersAboveTheColumnsWarn)
{
    SOP_Node *n = make("sphere");
    n->setInt("type", 3, 0, 0);
    n->setInt("orderu", 11, 0, 0);
    n->setInt("cols", 10, 0, 0);
    n->setInt("texture", 0, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_GE(n->getErrorManager().findError("GU", 48), 0) << errors(n);
    auto *s = dynamic_cast<GEO_SplineSurface *>(d->primitive(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getUOrder(), 10);
    EXPECT_EQ(s->getNumCols(), 10u);
}

TEST_F(SOP_SphereTest, RowsAndColumnsPastThePointBoundAreAnError)
{
    SOP_Node *n = make("sphere");
    // 10^10 points from a synth's rows and columns would be a huge
    // allocation: past the point bound the cook is an error.
    n->setInt("rows", 100000, 0, 0);
    n->setInt("cols", 100000, 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_GE(n->getErrorManager().findError("SOP", SOP_ERR_TEXT), 0) << errors(n);
    EXPECT_EQ(n->getOutputDetail()->numPoints(), 0u);
}

// Raises the interrupt it is set on when the named operation opens.
const char *&sphereRaiseAt()
{
    static const char *label = nullptr;
    return label;
}

void sphereRaise(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && sphereRaiseAt() &&
        std::strcmp(label, sphereRaiseAt()) == 0)
        me->interrupt(0);
}

// A stopped build is reported as an interruption, never as parameters
// that ask for too many points.
TEST_F(SOP_SphereTest, AnInterruptedBuildAddsNoError)
{
    const struct {
        int type;
        const char *label;
    } cases[] = {{1, "Building Polygon"}, {2, "Building Mesh"}, {3, "Building Sphere"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        SOP_Node *n = make("sphere");
        n->setInt("type", c.type, 0, 0);
        n->setInt("imperfect", 0, 0, 0);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(sphereRaise);
        sphereRaiseAt() = c.label;
        OP_Context request(0.0f);
        request.interrupt = &own;
        n->getCookedGeo(request);
        sphereRaiseAt() = nullptr;
        EXPECT_GE(n->getErrorManager().findError("OP", OP_ERR_INTERRUPTED), 0) << errors(n);
        EXPECT_LT(n->getErrorManager().findError("SOP", SOP_ERR_TEXT), 0) << errors(n);
        EXPECT_LT(n->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errors(n);
    }
}

} // namespace
