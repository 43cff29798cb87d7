// The super-quadric operator in a geometry network: its mesh against a
// numpy transcription of Barr's signed-power form, its pole points, the
// polygon form and the cusp angle read as whole degrees.
#include "tests/sop/SopTestFixture.h"

#include <cmath>

#include "geo/GEO_Hull.h"
#include "sop/SOP_Superquad.h"
#include "tests/sop/GeneratorRef.h"
#include "tests/sop/SopLayout.h"

namespace {

using soptest::SopFixture;

using SOP_SuperquadTest = SopFixture;

// The stored parameter layout, written from the operator's description,
// and which bounds are enforced: rows, columns and both exponents below,
// the cusp angle only by its slider.
TEST_F(SOP_SuperquadTest, ParameterLayout)
{
    const std::vector<std::string> expect = {
        "type|0x1|1|1||poly,mesh",
        "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
        "rad|0x212|3|1,1,1||",
        "t|0x212|3|0,0,0||",
        "orient|0x1|1|1||x,y,z",
        "rows|0x302|1|10|h3..s50|",
        "cols|0x302|1|10|h3..s50|",
        "expxy|0x202|1|1|h0..s5|",
        "expz|0x202|1|1|h0..s5|",
        "upole|0x101|1|0||",
        "cusp|0x101|1|0||",
        "angle|0x202|1|20|s0..s40|",
        "texture|0x1|1|1||off,rowcol",
    };
    EXPECT_EQ(soppacktest::describeAll(SOPgetSuperquadTemplates()), expect);
    struct Bound {
        const char *token, *enforced;
    } bounds[] = {{"rows", "min"}, {"cols", "min"}, {"expxy", "min"}, {"expz", "min"},
                  {"angle", "none"}};
    for (const Bound &b : bounds) {
        SCOPED_TRACE(b.token);
        EXPECT_EQ(soppacktest::enforcedBounds(SOPgetSuperquadTemplates(), b.token), b.enforced);
    }
}

TEST_F(SOP_SuperquadTest, MeshFollowsTheSignedPowerForm)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int rows, cols, upole;
        float exy, ez;
        unsigned points;
    } cases[] = {
        {"sphere", 10, 10, 0, 1, 1, 82},
        {"boxy", 7, 12, 0, 0.2f, 0.3f, 62},
        {"pointed", 9, 5, 1, 2.5f, 3, 45},
    };
    std::string input;
    std::vector<SOP_Node *> nodes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SOP_Node *n = make("superquad");
        ASSERT_NE(dynamic_cast<SOP_Superquad *>(n), nullptr);
        n->setInt("orient", 2, 0, 0); // the generator's own frame
        n->setInt("texture", 0, 0, 0);
        n->setInt("rows", c.rows, 0, 0);
        n->setInt("cols", c.cols, 0, 0);
        n->setInt("upole", c.upole, 0, 0);
        n->setFloat("expxy", c.exy, 0, 0);
        n->setFloat("expz", c.ez, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPrimitives(), 1u);
        EXPECT_EQ(d->numPoints(), c.points);
        std::ostringstream rec;
        rec << "squad " << c.id << " " << c.rows << " " << c.cols << " " << c.exy << " "
            << c.ez << "\n";
        input += rec.str();
        nodes.push_back(n);
    }
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runGeneratorRef(input, ref));
    for (size_t k = 0; k < nodes.size(); k++) {
        SCOPED_TRACE(cases[k].id);
        auto *mesh = static_cast<GEO_Hull *>(nodes[k]->getCookedGeo(ctx)->primitive(0));
        soptest::expectHullEquals(*mesh, ref[cases[k].id], 1e-5);
    }
}

TEST_F(SOP_SuperquadTest, OrientationRadiiAndPolygons)
{
    // The generator builds its poles on z; X axis turns them onto x, Y axis
    // (the default) onto y, Z axis leaves them. The radii scale the turned
    // shape along the world's axes, the centre moves it.
    struct Case {
        int orient;
        int poleAxis;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}};
    const float rad[3] = {2, 3, 4}, centre[3] = {1, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orient);
        SOP_Node *n = make("superquad");
        for (int a = 0; a < 3; a++) {
            n->setFloat("rad", rad[a], a, 0);
            n->setFloat("t", centre[a], a, 0);
        }
        n->setInt("orient", c.orient, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        auto *mesh = dynamic_cast<GEO_Hull *>(d->primitive(0));
        ASSERT_NE(mesh, nullptr);
        // The first row is a pole: on the pole axis at the radius of that
        // axis from the centre, on the centre in the other two.
        const UT_Vector4 pole = (*mesh)(0, 0).getPos();
        for (int a = 0; a < 3; a++) {
            const float off = std::fabs(pole[a] - centre[a]);
            EXPECT_NEAR(off, a == c.poleAxis ? rad[a] : 0.0f, 1e-5) << "axis " << a;
        }
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            const double e = std::pow((p.x() - 1) / 2.0, 2) + std::pow(p.y() / 3.0, 2) +
                             std::pow(p.z() / 4.0, 2);
            EXPECT_NEAR(e, 1.0, 1e-5) << "point " << i;
        }
        if (c.orient != 1)
            continue;
        n->setInt("type", 0, 0, 0);
        d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(d->numPrimitives(), 90u);
        EXPECT_EQ(d->primitive(0)->getTypeId(), unsigned(GEOPRIMPOLY));
        EXPECT_EQ(d->numPoints(), 82u);
    }
}

TEST_F(SOP_SuperquadTest, CuspAngleIsReadInWholeDegrees)
{
    // A double cone of 16 sides whose neighbouring faces meet at 20.7
    // degrees: with h the apex height over a ring of chords at distance
    // dd, cos(angle) = (h^2 cos(step) + dd^2) / (h^2 + dd^2).
    const double step = 2 * M_PI / 16, dd = std::cos(step / 2);
    const double want = 20.7 * M_PI / 180;
    const double h = dd * std::sqrt((1 - std::cos(want)) / (std::cos(want) - std::cos(step)));
    struct Case {
        float angle;
        bool split;
    } cases[] = {{20.4f, true}, {20.5f, false}, {25.0f, false}, {15.0f, true}};
    unsigned unsplit = 0, split = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        SOP_Node *n = make("superquad");
        n->setInt("type", 0, 0, 0);
        n->setInt("orient", 2, 0, 0);
        n->setInt("rows", 3, 0, 0);
        n->setInt("cols", 16, 0, 0);
        n->setFloat("rad", float(h), 2, 0);
        n->setInt("cusp", 1, 0, 0);
        n->setFloat("angle", c.angle, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        if (c.split)
            split = split ? split : d->numPoints();
        else
            unsplit = unsplit ? unsplit : d->numPoints();
        EXPECT_EQ(d->numPoints(), c.split ? split : unsplit);
    }
    EXPECT_GT(split, unsplit);
}

} // namespace
