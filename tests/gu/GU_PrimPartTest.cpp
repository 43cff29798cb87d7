/*
 * Checks particle system primitives: how they are built, converted to spheres, tubes and lines,
 * clipped by a plane, given normals and hit by rays. The tests run one operation on a small
 * GU_Detail and then look at what the detail holds, since primitive and point counts show both
 * what was made and what was cleaned up. Attribute values are written straight into element data
 * at the offsets addAttribute returned, so an attribute must be added before its value is set. The
 * conversion tests start from PartFixture, built anew for each case because a conversion can take
 * the system out of its detail. Tables list the cases, and SCOPED_TRACE names the row that fails.
 */
#include "gu/GU_PrimPart.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Two particles: A at the origin moving along +x, B at (0, 2, 0) at rest.
// Radius 0.5, velocity scale 0.5, so A's trail ends at (-0.5, 0, 0).
struct PartFixture {
    GU_Detail d;
    // Points at a primitive held by d. A convert that removes the system ends its use, so read
    // results through d afterwards.
    GU_PrimPart *part = nullptr;
    // Offsets into the point data. -1 means the attribute was not added, which is what the >= 0
    // tests below rely on.
    int vel = -1, pscale = -1, width = -1, cd = -1;

    PartFixture(int renderType, bool velocity, bool withPscale, bool withWidth)
    {
        // Three floats cover the widest attribute here, 12 bytes; the 4-byte ones need just the
        // first.
        const float zero[3] = {0, 0, 0};
        if (velocity)
            vel = d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        if (withPscale)
            pscale = d.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        if (withWidth)
            width = d.addAttribute("width", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        // The detail has no points yet, so the two particles sit on points 0 (A) and 1 (B), and
        // tests can address them by number.
        part = GU_PrimPart::build(&d, 2, 1);
        part->setRadius(0.5f);
        part->setVelocityScale(0.5f);
        part->setRenderType(renderType);
        GEO_Point *a = d.point(0), *b = d.point(1);
        b->setPos(UT_Vector4(0, 2, 0, 1));
        // The trail runs against the velocity: 0 - 1 * 0.5 = -0.5 in x. B keeps the zero default
        // and so has no trail.
        if (vel >= 0)
            a->getData().floatAt(vel)[0] = 1;
        // Sizes are the attribute times the radius of 0.5: pscale gives 1 and 2, width gives 5 and
        // 3. All four differ, so a sphere's size tells which attribute was used.
        if (pscale >= 0) {
            a->getData().floatAt(pscale)[0] = 2;
            b->getData().floatAt(pscale)[0] = 4;
        }
        if (width >= 0) {
            a->getData().floatAt(width)[0] = 10;
            b->getData().floatAt(width)[0] = 6;
        }
        // Marks A alone, so a new point carrying 0.25 here must have taken its values from A.
        a->getData().floatAt(cd)[1] = 0.25f;
    }
};

unsigned
countType(const GU_Detail &d, unsigned type)
{
    unsigned n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += d.primitive(i)->getTypeId() == type;
    return n;
}

float
length(const UT_Vector3 &v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

} // namespace

TEST(GU_PrimPartTest, BuildAndSetParticlesBoundTheirCounts)
{
    GU_Detail d;
    // Negative counts, counts over the limit and a null detail all give null, and the detail must
    // be left without a stray primitive or point.
    EXPECT_EQ(GU_PrimPart::build(&d, -1, 1), nullptr);
    EXPECT_EQ(GU_PrimPart::build(&d, int(GU_PART_MAX_PARTICLES) + 1, 1), nullptr);
    EXPECT_EQ(GU_PrimPart::build(nullptr, 1, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);

    // With 0 as the last argument the count of 5 makes no particles. The primitive exists but adds
    // no points, so the next system's points still start at 0.
    GU_PrimPart *empty = GU_PrimPart::build(&d, 5, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getNumLive(), 0);
    EXPECT_EQ(d.numPoints(), 0u);

    GU_PrimPart *p = GU_PrimPart::build(&d, 3, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->getNumLive(), 3);
    // The live list must run in point order, from head to tail.
    unsigned i = 0;
    for (GEO_Particle *q = p->headLive(); q; q = q->next(), i++)
        EXPECT_EQ(q->getPt(), d.point(i));

    // A refused count returns -1 and leaves the three particles as they were.
    EXPECT_EQ(p->setParticles(int(GU_PART_MAX_PARTICLES) + 1), -1);
    EXPECT_EQ(p->setParticles(-2), -1);
    EXPECT_EQ(p->getNumLive(), 3);
    // Accepted counts replace the particles with ones on new points. The old three points stay in
    // the detail, giving 3 + 2 = 5, and the new particles sit on points 3 and 4.
    EXPECT_EQ(p->setParticles(2), 0);
    ASSERT_EQ(p->getNumLive(), 2);
    EXPECT_EQ(d.numPoints(), 5u);
    EXPECT_EQ(p->headLive()->getPt(), d.point(3));
    EXPECT_EQ(p->tailLive()->getPt(), d.point(4));
}

// What each particle becomes, by render type, target, velocity and size
// attributes. A moves (trail to (-0.5, 0, 0)), B is at rest.
TEST(GU_PrimPartTest, ConversionByRenderTypeAndTarget)
{
    // Without velocity the result is spheres whatever the render type, and so it is for a sphere
    // target or a render type outside the known ones. A polygon target turns moving line or
    // rounded particles into lines, and a tube target turns the line type into tubes. Tubes and
    // lines need a trail, so B yields nothing there.
    struct Case {
        const char *what;
        int renderType, toType;
        bool velocity, pscale, width;
        std::vector<float> sphereSizes;   // in primitive order
        // cappedTubes is counted within tubes, not on top of it, which is why the total below
        // leaves it out.
        unsigned tubes, cappedTubes, lines, points;
        bool removed;
    } cases[] = {
        // what, render type, target, v, pscale, width,
        //   sphere sizes, tubes, capped, lines, points after, system removed
        {"no velocity: spheres of the radius", GEO_PART_SHAPE_LINE, GEOPRIMPOLY,
         false, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"pscale times the radius", GEO_PART_SHAPE_SPHERE, GEOPRIMPOLY,
         true, true, false, {1.0f, 2.0f}, 0, 0, 0, 2, true},
        {"width without pscale", GEO_PART_SHAPE_SPHERE, GEOPRIMSPHERE,
         true, false, true, {5.0f, 3.0f}, 0, 0, 0, 2, true},
        {"pscale before width", GEO_PART_SHAPE_SPHERE, GEOPRIMPOLY,
         true, true, true, {1.0f, 2.0f}, 0, 0, 0, 2, true},
        {"lines: none at rest", GEO_PART_SHAPE_LINE, GEOPRIMPOLY,
         true, false, false, {}, 0, 0, 1, 2, true},
        {"line type to tubes", GEO_PART_SHAPE_LINE, GEOPRIMTUBE,
         true, false, false, {}, 1, 0, 0, 1, true},
        {"line type to spheres", GEO_PART_SHAPE_LINE, GEOPRIMSPHERE,
         true, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"tube", GEO_PART_SHAPE_TUBE, GEOPRIMTUBE,
         true, false, false, {}, 1, 0, 0, 1, true},
        {"capped tube", GEO_PART_SHAPE_CAPPED, GEOPRIMTUBE,
         true, false, false, {}, 1, 1, 0, 1, true},
        {"rounded: tube and two spheres", GEO_PART_SHAPE_ROUNDED, GEOPRIMTUBE | GEOPRIMPOLY,
         true, true, false, {1.0f, 1.0f}, 1, 0, 0, 3, true},
        {"rounded to polygons: lines", GEO_PART_SHAPE_ROUNDED, GEOPRIMPOLY,
         true, false, false, {}, 0, 0, 1, 2, true},
        {"tube to spheres", GEO_PART_SHAPE_CAPPED, GEOPRIMSPHERE,
         true, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"circle: spheres", GEO_PART_SHAPE_UNKNOWN, GEOPRIMTUBE,
         true, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"render type beyond the known", 17, GEOPRIMPOLY,
         true, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"negative render type", -3, GEOPRIMTUBE,
         true, false, false, {0.5f, 0.5f}, 0, 0, 0, 2, true},
        {"mesh target: nothing, system kept", GEO_PART_SHAPE_SPHERE, GEOPRIMMESH,
         true, false, false, {}, 0, 0, 0, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PartFixture f(c.renderType, c.velocity, c.pscale, c.width);
        GU_ConvertParms parms;
        parms.toType = c.toType;
        // With no point group given, points that nothing uses after the conversion are deleted.
        GEO_Primitive *made = f.part->convert(parms, nullptr);
        const unsigned made_count =
            unsigned(c.sphereSizes.size()) + c.tubes + c.lines;
        // The mesh row makes 0 and keeps the system, so 1 primitive is expected. In the other rows
        // just the new ones remain.
        ASSERT_EQ(f.d.numPrimitives(), made_count + (c.removed ? 0u : 1u));
        // The returned primitive is the first one made, which moves to index 0 once the system is
        // gone.
        if (made_count)
            EXPECT_EQ(made, f.d.primitive(c.removed ? 0u : 1u));
        else
            EXPECT_EQ(made, nullptr);
        // Particle points stay where a sphere or line uses them; the new
        // ones are trail ends of lines and rounded tubes and tube centres.
        EXPECT_EQ(f.d.numPoints(), c.points);
        EXPECT_EQ(countType(f.d, GEOPRIMSPHERE), c.sphereSizes.size());
        EXPECT_EQ(countType(f.d, GEOPRIMTUBE), c.tubes);
        EXPECT_EQ(countType(f.d, GEOPRIMPOLY), c.lines);
        EXPECT_EQ(countType(f.d, GEOPRIMPART), c.removed ? 0u : 1u);
        // Steps through the expected sizes as spheres turn up, so it also checks that they come in
        // particle order.
        size_t s = 0;
        for (unsigned i = 0; i < f.d.numPrimitives(); i++) {
            GEO_Primitive *p = f.d.primitive(i);
            if (p->getTypeId() == GEOPRIMSPHERE) {
                auto *sp = static_cast<GEO_TransformPrim *>(p);
                // Stops the test before an extra sphere would index past the end of the expected
                // sizes.
                ASSERT_LT(s, c.sphereSizes.size());
                const UT_Matrix3 &m = sp->getTransform();
                EXPECT_FLOAT_EQ(m(0, 0), c.sphereSizes[s]);
                EXPECT_FLOAT_EQ(m(1, 1), c.sphereSizes[s]);
                EXPECT_FLOAT_EQ(m(2, 2), c.sphereSizes[s]);
                EXPECT_FLOAT_EQ(m(0, 1), 0.0f);
                s++;
            } else if (p->getTypeId() == GEOPRIMTUBE) {
                auto *t = static_cast<GEO_PrimTube *>(p);
                // A closed tube is a capped one.
                EXPECT_EQ(t->isClosed(), c.cappedTubes ? 1 : 0);
                // From A back along its trail: axis (-0.5, 0, 0), centre
                // halfway, radius the particle's size.
                UT_Vector3 x, y, z;
                // y runs along the tube with its full length, while x and z span the
                // cross-section, so their lengths are the radius and their dot product is 0.
                t->getAxes(x, y, z);
                EXPECT_NEAR(y.x(), -0.5f, 1e-6);
                EXPECT_NEAR(length(y), 0.5f, 1e-6);
                // The moving particle A has pscale 2, so 2 * 0.5 = 1; without the attribute the
                // size is the radius, 0.5.
                float size = c.pscale ? 1.0f : 0.5f;
                EXPECT_NEAR(length(x), size, 1e-6);
                EXPECT_NEAR(length(z), size, 1e-6);
                EXPECT_NEAR(x.x() * z.x() + x.y() * z.y() + x.z() * z.z(), 0.0f, 1e-6);
                // Halfway between A at 0 and the trail end at -0.5.
                const UT_Vector4 &centre = t->getVertex(0).getPos();
                EXPECT_FLOAT_EQ(centre.x(), -0.25f);
                EXPECT_FLOAT_EQ(centre.y(), 0.0f);
                // The centre carries A's values.
                EXPECT_FLOAT_EQ(t->getVertex(0).getPt()->getData().floatAt(f.cd)[1], 0.25f);
            } else if (p->getTypeId() == GEOPRIMPOLY) {
                auto *l = static_cast<GEO_PrimPoly *>(p);
                // Must hold before vertex 1 is read below.
                ASSERT_EQ(l->getVertexCount(), 2);
                EXPECT_FALSE(l->isClosed());
                // Vertex 0 is at the particle and vertex 1 at the trail end, whose new point takes
                // A's attribute values.
                EXPECT_EQ(l->getVertex(0).getPos().x(), 0.0f);
                EXPECT_EQ(l->getVertex(0).getPos().y(), 0.0f);
                EXPECT_FLOAT_EQ(l->getVertex(1).getPos().x(), -0.5f);
                EXPECT_EQ(l->getVertex(1).getPt()->getData().floatAt(f.cd)[1], 0.25f);
            }
        }
        // The tubes test leaves out the rounded row with a polygon target, which makes a line
        // instead.
        if (c.renderType == GEO_PART_SHAPE_ROUNDED && c.tubes) {
            // Tube first, then the spheres on the new trail point and on A.
            ASSERT_EQ(f.d.primitive(0)->getTypeId(), unsigned(GEOPRIMTUBE));
            EXPECT_FLOAT_EQ(f.d.primitive(1)->getVertex(0).getPos().x(), -0.5f);
            EXPECT_EQ(f.d.primitive(1)->getVertex(0).getPt()->getData().floatAt(f.cd)[1],
                      0.25f);
            EXPECT_EQ(f.d.primitive(2)->getVertex(0).getPos().x(), 0.0f);
        }
    }
}

TEST(GU_PrimPartTest, ConvertingRemovesTheSystemEvenWhenNothingIsMade)
{
    // Every particle at rest: tubes make nothing, and the system and its
    // points are gone all the same, through the detail's conversion too.
    for (int viaDetail = 0; viaDetail < 2; viaDetail++) {
        SCOPED_TRACE(viaDetail ? "detail conversion" : "primitive conversion");
        PartFixture f(GEO_PART_SHAPE_TUBE, true, false, false);
        // Stops A as well, so neither particle has a trail to build a tube from.
        f.d.point(0)->getData().floatAt(f.vel)[0] = 0;
        GU_ConvertParms parms;
        parms.toType = GEOPRIMTUBE;
        if (viaDetail) {
            f.d.convert(parms);
        } else {
            EXPECT_EQ(f.part->convert(parms, nullptr), nullptr);
        }
        EXPECT_EQ(f.d.numPrimitives(), 0u);
        EXPECT_EQ(f.d.numPoints(), 0u);
    }
    // convertNew leaves the system; convert with a point group keeps the
    // points and lists them.
    PartFixture f(GEO_PART_SHAPE_SPHERE, false, false, false);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMSPHERE;
    // The system stays at index 0 and the two spheres follow at 1 and 2, hence 3 primitives in
    // all.
    GEO_Primitive *made = f.part->convertNew(parms);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, f.d.primitive(1));
    EXPECT_EQ(f.d.numPrimitives(), 3u);
    PartFixture g(GEO_PART_SHAPE_LINE, true, false, false);
    // B makes no line, so without a group its point would be deleted. With one it stays, giving 3
    // points: A, B and the trail end. The group lists the points the system used, so the new trail
    // end is not in it.
    GB_PointGroup *usedG = g.d.pointGroups().newGroup("used");
    parms.toType = GEOPRIMPOLY;
    ASSERT_NE(g.part->convert(parms, usedG), nullptr);
    EXPECT_EQ(countType(g.d, GEOPRIMPART), 0u);
    EXPECT_EQ(g.d.numPoints(), 3u);
    EXPECT_TRUE(usedG->contains(g.d.point(0)));
    EXPECT_TRUE(usedG->contains(g.d.point(1)));
    EXPECT_FALSE(usedG->contains(g.d.point(2)));
}

TEST(GU_PrimPartTest, LinesTakeAttributesAndGroups)
{
    for (int keep = 0; keep < 2; keep++) {
        SCOPED_TRACE(keep ? "keeping groups" : "without groups");
        PartFixture f(GEO_PART_SHAPE_LINE, true, false, false);
        const float zero = 0;
        // Added after the system was built, so elements that already exist must gain room for the
        // new attribute.
        int prim = f.d.addAttribute("id", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        int vtx = f.d.addAttribute("uv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        f.part->getData().floatAt(prim)[0] = 7;
        // Set on A's vertex only. Both ends of the line must take it, as both come from that
        // particle.
        f.part->headLive()->getData().floatAt(vtx)[0] = 3;
        GB_PrimitiveGroup *g = f.d.primitiveGroups().newGroup("sys");
        g->add(f.part);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.keepGroups = keep;
        // B is at rest, so this is the one line made. The cast gives null for any other primitive
        // type.
        auto *line = dynamic_cast<GEO_PrimPoly *>(f.part->convertNew(parms));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->getData().floatAt(prim)[0], 7.0f);
        EXPECT_EQ(line->getVertex(0).getData().floatAt(vtx)[0], 3.0f);
        EXPECT_EQ(line->getVertex(1).getData().floatAt(vtx)[0], 3.0f);
        EXPECT_EQ(g->contains(line) != 0, keep != 0);
    }
}

// Spheres, tubes and the spheres of rounded tubes take the system's
// primitive attribute values, as lines do.
TEST(GU_PrimPartTest, EveryMadePrimitiveTakesTheSystemsAttributes)
{
    // made leaves out the system itself; a rounded tube counts as 3, the tube and its two spheres.
    struct Case {
        const char *what;
        int renderType, toType;
        bool velocity;
        unsigned made;
    } cases[] = {
        {"spheres without velocity", GEO_PART_SHAPE_LINE, GEOPRIMPOLY, false, 2},
        {"spheres of the sphere type", GEO_PART_SHAPE_SPHERE, GEOPRIMSPHERE, true, 2},
        {"a tube", GEO_PART_SHAPE_TUBE, GEOPRIMTUBE, true, 1},
        {"a capped tube", GEO_PART_SHAPE_CAPPED, GEOPRIMTUBE, true, 1},
        {"a rounded tube and its spheres", GEO_PART_SHAPE_ROUNDED, GEOPRIMTUBE, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PartFixture f(c.renderType, c.velocity, false, false);
        const float zero = 0;
        int prim = f.d.addAttribute("id", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
        // Differs from the default of 0, so a primitive that missed the copy shows up.
        f.part->getData().floatAt(prim)[0] = 7;
        GU_ConvertParms parms;
        parms.toType = c.toType;
        ASSERT_NE(f.part->convertNew(parms), nullptr);
        // convertNew keeps the system at index 0, hence the + 1 here and the loop starting at 1.
        ASSERT_EQ(f.d.numPrimitives(), c.made + 1);
        for (unsigned i = 1; i < f.d.numPrimitives(); i++)
            EXPECT_EQ(f.d.primitive(i)->getData().floatAt(prim)[0], 7.0f) << i;
    }
}

// A particle stays only if it is on the kept side both now and 1/30 of a unit of time earlier. At
// y = 0.01 with speed 0.5 the earlier height is 0.01 - 0.0167, below the plane, so it goes; with
// speed 0.2 it is 0.0033 and it stays. At y = -0.01 falling at 5 it was above earlier but is below
// now, so it goes. A point exactly on the plane stays.
TEST(GU_PrimPartTest, ClipLooksOneThirtiethBack)
{
    struct Case {
        const char *what;
        UT_Vector3 normal;
        // The kept side is where normal · position + distance >= 0. For y = -0.4 and distance 0.5,
        // the normalised normal gives -0.4 + 0.5 = 0.1 and keeps it, while the raw normal of
        // length 2 gives -0.8 + 0.5 = -0.3 and drops it. Normalising leaves the distance unscaled.
        float distance;
        int normalize;
        bool velocity;
        float y, vy;
        bool kept;
    } cases[] = {
        {"above, moving up", {0, 1, 0}, 0, 0, true, 1.0f, 1.0f, true},
        {"just above, too fast", {0, 1, 0}, 0, 0, true, 0.01f, 0.5f, false},
        {"just above, slow", {0, 1, 0}, 0, 0, true, 0.01f, 0.2f, true},
        {"above, moving down", {0, 1, 0}, 0, 0, true, 0.01f, -5.0f, true},
        {"below", {0, 1, 0}, 0, 0, true, -0.01f, -5.0f, false},
        {"no velocity, on the plane", {0, 1, 0}, 0, 0, false, 0.0f, 0, true},
        {"no velocity, below", {0, 1, 0}, 0, 0, false, -0.1f, 0, false},
        {"normalised plane y = -0.5", {0, 2, 0}, 0.5f, 1, false, -0.4f, 0, true},
        {"same plane unnormalised: y = -0.25", {0, 2, 0}, 0.5f, 0, false, -0.4f, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const float zero[3] = {0, 0, 0};
        int vel = c.velocity ? d.addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT)
                             : -1;
        GU_PrimPart *part = GU_PrimPart::build(&d, 2, 1);
        // The second particle is far above and always stays.
        d.point(0)->setPos(UT_Vector4(0, c.y, 0, 1));
        d.point(1)->setPos(UT_Vector4(0, 100, 0, 1));
        if (vel >= 0)
            d.point(0)->getData().floatAt(vel)[1] = c.vy;
        UT_Vector3 n = c.normal;
        // The return value is the number of particles dropped.
        EXPECT_EQ(part->clipParticles(n, c.distance, c.normalize), c.kept ? 0 : 1);
        EXPECT_EQ(part->getNumLive(), c.kept ? 2 : 1);
        // Nothing else uses the dropped particle's point, so it goes too.
        EXPECT_EQ(d.numPoints(), c.kept ? 2u : 1u);
        // Dropping the head must leave the list ending at the far particle.
        EXPECT_EQ(part->tailLive()->getPos().y(), 100.0f);
    }
}

TEST(GU_PrimPartTest, ClipKeepsPointsOthersUse)
{
    GU_Detail d;
    GU_PrimPart *part = GU_PrimPart::build(&d, 3, 1);
    // Heights of -1, -2 and -3 put all of them below the plane y = 0.
    for (unsigned i = 0; i < 3; i++)
        d.point(i)->setPos(UT_Vector4(0, -1.0f - float(i), 0, 1));
    // A polygon uses the first point; the clip drops all three particles
    // but deletes only the two points nothing else uses.
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 1, 1, 0);
    // This must come before the clip: the polygon's hold on the point is what keeps it alive.
    poly->getVertex(0).setPt(d.point(0));
    UT_Vector3 n(0, 1, 0);
    part->clip(n, 0, 0, part, nullptr);
    EXPECT_EQ(part->getNumLive(), 0);
    // An emptied system stays in the detail beside the polygon, so there are still 2 primitives.
    EXPECT_EQ(d.numPrimitives(), 2u);
    ASSERT_EQ(d.numPoints(), 1u);
    EXPECT_EQ(poly->getVertex(0).getPt(), d.point(0));
    // Clipping a system with no particles left is allowed and drops 0.
    EXPECT_EQ(part->clipParticles(n, 0, 0), 0);
}

TEST(GU_PrimPartTest, NormalsOpposeTheVelocityAndRaysHitTheBox)
{
    PartFixture f(GEO_PART_SHAPE_SPHERE, true, false, false);
    const float zero[3] = {0, 0, 0};
    // Adding N leaves the earlier offsets valid, so f.vel is still good on the next line.
    int nOff = f.d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    f.d.point(0)->getData().floatAt(f.vel)[2] = 2;
    f.d.point(0)->getData().floatAt(nOff)[1] = 1;
    // Adds the negated velocity, without scaling it to unit length, to what N already holds: (0,
    // 1, 0) - (1, 0, 2) = (-1, 1, -2). The starting 1 in y would be lost if the value were
    // overwritten.
    f.part->accumulateNormal(nOff);
    const float *n = f.d.point(0)->getData().floatAt(nOff);
    EXPECT_EQ(n[0], -1.0f);
    EXPECT_EQ(n[1], 1.0f);
    EXPECT_EQ(n[2], -2.0f);

    GU_Detail plain;
    GU_PrimPart *p = GU_PrimPart::build(&plain, 2, 1);
    // The two points are opposite corners of the box the rays are tested against, from -1 to 1 on
    // each axis.
    plain.point(0)->setPos(UT_Vector4(-1, -1, -1, 1));
    plain.point(1)->setPos(UT_Vector4(1, 1, 1, 1));
    float t = 0;
    UT_Vector3 pos, nml;
    ASSERT_EQ(p->intersectRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 100, 0, &t, &pos, &nml),
              1);
    // From x = -5 to the near face at x = -1 is 4 along a unit direction.
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FLOAT_EQ(pos.x(), -1.0f);
    EXPECT_FLOAT_EQ(std::fabs(nml.x()), 1.0f);   // the face at x = -1
    // At y = 3 the ray passes above the box, whose top is at 1.
    EXPECT_EQ(p->intersectRay(UT_Vector3(-5, 3, 0), UT_Vector3(1, 0, 0), 100, 0, &t, &pos, &nml),
              0);
    // The same ray as the first, but the limit of 3 ends it before the face at distance 4.
    // Position and normal are passed as null here.
    EXPECT_EQ(p->intersectRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0), 3, 0, &t, nullptr,
                              nullptr),
              0);
}
