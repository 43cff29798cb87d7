// The circle and cap operators in a geometry network: the circle's forms,
// planes and arcs against the unit circle they place, and caps added to an
// input or refused for a group that names nothing.
#include "tests/sop/SopTestFixture.h"

#include <cmath>

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Circle.h"

namespace {

using soptest::SopFixture;

using SOP_CircleTest = SopFixture;

TEST_F(SOP_CircleTest, FormsPlanesAndArcs)
{
    struct Case {
        const char *what;
        int type, orient, arc, divs;
        float r1, r2, begin, end;
        unsigned prims, points, primType;
        int closed;                // -1: not a face
        float xext, yext, zext;    // half extents of the bounding box
    } cases[] = {
        {"defaults", 1, 0, 0, 20, 1, 1, 0, 360, 1, 20, GEOPRIMPOLY, 1, 1, 1, 0},
        {"primitive", 0, 0, 3, 7, 1, 1, 0, 90, 1, 1, GEOPRIMCIRCLE, -1, 0, 0, 0},
        {"yz radii 2 and 1", 1, 1, 0, 20, 2, 1, 0, 360, 1, 20, GEOPRIMPOLY, 1, 0, 1, 2},
        {"zx radii 2 and 3", 1, 2, 0, 20, 2, 3, 0, 360, 1, 20, GEOPRIMPOLY, 1, 2, 0, 3},
        {"open arc", 1, 0, 1, 20, 1, 1, 0, 360, 1, 21, GEOPRIMPOLY, 0, 1, 1, 0},
        {"closed arc", 1, 0, 2, 4, 1, 1, 0, 90, 1, 6, GEOPRIMPOLY, 1, 1, 1, 0},
        {"sliced arc", 1, 0, 3, 4, 1, 1, 0, 180, 4, 0, GEOPRIMPOLY, 1, 1, 1, 0},
        {"exact NURBS", 2, 0, 0, 20, 1, 1, 0, 360, 1, 12, GEOPRIMNURBCURVE, 1, 1, 1, 0},
        {"exact Bezier", 3, 0, 0, 20, 1, 1, 0, 360, 1, 12, GEOPRIMBEZCURVE, 1, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("circle");
        ASSERT_NE(dynamic_cast<SOP_Circle *>(n), nullptr);
        n->setInt("type", c.type, 0, 0);
        n->setInt("orient", c.orient, 0, 0);
        n->setInt("arc", c.arc, 0, 0);
        n->setInt("divs", c.divs, 0, 0);
        n->setFloat("rad", c.r1, 0, 0);
        n->setFloat("rad", c.r2, 1, 0);
        n->setFloat("angle", c.begin, 0, 0);
        n->setFloat("angle", c.end, 1, 0);
        if (c.type >= 2)
            n->setInt("imperfect", 0, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(d->numPrimitives(), c.prims);
        ASSERT_GE(d->numPrimitives(), 1u);
        EXPECT_EQ(d->primitive(0)->getTypeId(), c.primType);
        if (c.points) {
            EXPECT_EQ(d->numPoints(), c.points);
        }
        if (c.closed >= 0 && c.prims == 1) {
            auto *face = dynamic_cast<GEO_Face *>(d->primitive(0));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->isClosed(), c.closed);
        }
        UT_BoundingBox b;
        d->getBBox(&b);
        if (c.primType == GEOPRIMPOLY) {
            EXPECT_NEAR(b.xmax, c.xext, 1e-5);
            EXPECT_NEAR(b.ymax, c.yext, 1e-5);
            EXPECT_NEAR(b.zmax, c.zext, 1e-5);
        }
        // Every point of a plain circle lies on the ellipse of its radii in
        // its plane (the centre of a wedge or closed arc at the origin).
        for (unsigned i = 0; i < d->numPoints() && c.primType == GEOPRIMPOLY; i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            float a = 0, bb = 0, off = 0;
            if (c.orient == 0) {
                a = p.x() / c.r1, bb = p.y() / c.r2, off = p.z();
            } else if (c.orient == 1) {
                a = p.z() / c.r1, bb = p.y() / c.r2, off = p.x();
            } else {
                a = p.x() / c.r1, bb = p.z() / c.r2, off = p.y();
            }
            const float rr = std::sqrt(a * a + bb * bb);
            EXPECT_TRUE(std::fabs(rr - 1) < 1e-5 || rr < 1e-6) << "point " << i;
            EXPECT_NEAR(off, 0.0f, 1e-6);
        }
        EXPECT_EQ(d->findTextureAttribute(GEO_VERTEX_DICT) >= 0,
                  c.type == 1 || c.type == 2 || c.type == 3)
            << "texture";
        EXPECT_LT(n->getErrorManager().getSeverity(), 2) << errors(n);
    }
}

TEST_F(SOP_CircleTest, ArcAnglesAreDegreesAndTheCentreMovesWithTime)
{
    SOP_Node *n = make("circle");
    n->setInt("arc", 1, 0, 0);
    n->setInt("divs", 3, 0, 0);
    n->setFloat("angle", 30, 0, 0);
    n->setFloat("angle", 120, 1, 0);
    std::istringstream chn("{\n    channel tx\n    {\n      segment { length = 1 "
                           "value = 0 4 expr = linear() }\n    }\n}\n");
    ASSERT_GE(n->loadChannels(chn, 0, "circle1.chn"), 0);
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        OP_Context c(t);
        GU_Detail *d = n->getCookedGeo(c);
        ASSERT_NE(d, nullptr) << errors(n);
        ASSERT_EQ(d->numPoints(), 4u);
        for (unsigned i = 0; i < 4; i++) {
            const double a = (30.0 + 30.0 * i) * M_PI / 180.0;
            const UT_Vector4 &p = d->point(i)->getPos();
            EXPECT_NEAR(p.x(), std::cos(a) + 4.0 * t, 1e-5);
            EXPECT_NEAR(p.y(), std::sin(a), 1e-5);
        }
    }
}

// Degrees reach the builder as degrees times the single-precision 1/180,
// rounded, then times pi: an arc cooked from those angles equals, bit for
// bit, the builder's arc from radians worked out that way in numpy
// (float32(d) * float32(0.0055555557) * float32(pi)). Multiplying once by a
// premultiplied pi/180 lands one unit in the last place off for each of
// these angles.
TEST_F(SOP_CircleTest, ArcAnglesReachTheBuilderByOneEightiethThenPi)
{
    struct Case {
        float begin, end, beginRad, endRad;
    } cases[] = {
        {30, 135, 0x1.0c1524p-1f, 0x1.2d97c8p+1f},
        {90, 359, 0x1.921fb6p+0f, 0x1.9101c2p+2f},
        {0, 360, 0.0f, 0x1.921fb6p+2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << " to " << c.end);
        SOP_Node *n = make("circle");
        n->setInt("arc", 1, 0, 0);
        n->setInt("divs", 5, 0, 0);
        n->setInt("texture", 0, 0, 0);
        n->setFloat("angle", c.begin, 0, 0);
        n->setFloat("angle", c.end, 1, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        GU_Detail ref;
        GU_CircleParms parms;
        parms.detail = &ref;
        parms.transform.identity();
        parms.divisions = 5;
        parms.beginAngle = c.beginRad;
        parms.endAngle = c.endRad;
        parms.arcType = GU_CIRCLE_OPEN_ARC;
        ASSERT_NE(GU_PrimCircle::build(parms, GEOPRIMPOLY), nullptr);
        ASSERT_EQ(d->numPoints(), ref.numPoints());
        for (unsigned i = 0; i < ref.numPoints(); i++) {
            const UT_Vector4 a = d->point(i)->getPos(), b = ref.point(i)->getPos();
            EXPECT_EQ(a.x(), b.x()) << "point " << i;
            EXPECT_EQ(a.y(), b.y()) << "point " << i;
            EXPECT_EQ(a.z(), b.z()) << "point " << i;
        }
    }
}

using SOP_CapTest = SopFixture;

TEST_F(SOP_CapTest, CapsTheEndsOfAnOpenTubeAndPassesOtherPrimitives)
{
    SOP_Node *tube = make("tube");
    tube->setInt("type", 2, 0, 0); // an open mesh tube
    tube->setInt("texture", 0, 0, 0);
    SOP_Node *cap = make("cap");
    cap->setInput(0, tube);
    GU_Detail *d = cap->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(cap);
    // Every cap type "none": an exact copy.
    EXPECT_EQ(d->numPrimitives(), 1u);
    EXPECT_EQ(d->numPoints(), 200u);

    cap->setInt("firstu", 1, 0, 0);
    cap->setInt("lastu", 1, 0, 0);
    d = cap->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(cap);
    ASSERT_EQ(d->numPrimitives(), 3u);
    // The two faceted caps close the tube at y = -0.5 and y = +0.5.
    for (unsigned i = 1; i < 3; i++) {
        SCOPED_TRACE(i);
        const GEO_Primitive *p = d->primitive(i);
        ASSERT_EQ(p->getVertexCount(), 20);
        const float y = p->getVertex(0).getPos().y();
        EXPECT_NEAR(std::fabs(y), 0.5f, 1e-6);
        for (int v = 0; v < p->getVertexCount(); v++)
            EXPECT_FLOAT_EQ(p->getVertex(unsigned(v)).getPos().y(), y);
    }

    // A sphere primitive is passed over.
    SOP_Node *sphere = make("sphere");
    sphere->setInt("type", 0, 0, 0);
    cap->setInput(0, sphere);
    d = cap->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(cap);
    EXPECT_EQ(d->numPrimitives(), 1u);
    EXPECT_EQ(d->primitive(0)->getTypeId(), unsigned(GEOPRIMSPHERE));
}

// A face has only U ends: the V settings are read for every capped
// primitive but only a hull's V sides use them.
TEST_F(SOP_CapTest, FacesTakeOnlyTheUCaps)
{
    SOP_Node *circle = make("circle");
    circle->setInt("texture", 0, 0, 0);
    SOP_Node *cap = make("cap");
    cap->setInput(0, circle);
    struct Case {
        const char *what;
        int firstu, lastu, firstv, lastv;
        bool capped;
    } cases[] = {
        {"V caps only", 0, 0, 1, 4, false},
        {"first U cap", 1, 0, 0, 0, true},
        {"both U caps, V caps too", 1, 1, 1, 1, true},
    };
    GU_Detail *in = circle->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr) << errors(circle);
    const unsigned prims = in->numPrimitives(), points = in->numPoints();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cap->setInt("firstu", c.firstu, 0, 0);
        cap->setInt("lastu", c.lastu, 0, 0);
        cap->setInt("firstv", c.firstv, 0, 0);
        cap->setInt("lastv", c.lastv, 0, 0);
        GU_Detail *d = cap->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cap);
        if (c.capped) {
            EXPECT_GT(d->numPrimitives() + d->numPoints(), prims + points);
        } else {
            EXPECT_EQ(d->numPrimitives(), prims);
            EXPECT_EQ(d->numPoints(), points);
        }
    }
}

TEST_F(SOP_CapTest, AGroupNamingNothingCapsNothingWithErrorTwo)
{
    SOP_Node *tube = make("tube");
    tube->setInt("type", 2, 0, 0);
    SOP_Node *cap = make("cap");
    cap->setInput(0, tube);
    cap->setInt("firstu", 1, 0, 0);
    cap->setString(UT_String("nosuch"), "group", 0, 0);
    EXPECT_EQ(cap->getCookedGeo(ctx), nullptr);
    EXPECT_GE(cap->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errors(cap);
}

} // namespace
