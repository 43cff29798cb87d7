// The tube operator in a geometry network: its radii become the builder's
// scale and taper, its orientation stands the tube on an axis, and its
// caps close the ends.
#include "tests/sop/SopDescribe.h"
#include "tests/sop/SopTestFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Tube.h"
#include "tests/sop/SopLayout.h"

namespace {

using soptest::SopFixture;
using soptest::describe;

using SOP_TubeTest = SopFixture;

// The stored parameter layout, written from the operator's description:
// tokens, type words, sizes, defaults, slider ends and menus in template
// order; then which bounds are enforced (the radii and rows and columns
// below, the orders at both ends).
TEST_F(SOP_TubeTest, ParameterLayout)
{
    // Each string reads token, type word, component count, defaults, slider range, menu. In the
    // range, h marks an end that is enforced and s one that only limits the slider, so "h0..s1" on
    // rad stops values below 0 but lets them go above 1.
    const std::vector<std::string> expect = {
        "stdswitcher|0x409|2|7,6||",
        "type|0x1|1|2||prim,poly,mesh,nurbs,bezier",
        "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
        "orient|0x1|1|1||x,y,z",
        "t|0x212|3|0,0,0||",
        "rad|0x212|2|1,1|h0..s1|",
        "height|0x202|1|1|s0..s10|",
        "imperfect|0x101|1|1||",
        "rows|0x302|1|10|h2..s50|",
        "cols|0x302|1|20|h3..s50|",
        "orderu|0x302|1|4|h2..h11|",
        "orderv|0x302|1|2|h2..h11|",
        "cap|0x101|1|0||",
        "texture|0x1|1|1||off,rowcol",
    };
    // The whole vector is compared, so a template added, dropped, renamed or moved fails here, not
    // only one whose values changed.
    EXPECT_EQ(soppacktest::describeAll(SOPgetTubeTemplates()), expect);
    struct Bound {
        // These words must agree with the h and s letters above: one leading h gives "min", s at
        // both ends gives "none", h at both gives "both".
        const char *token, *enforced;
    } bounds[] = {{"rad", "min"},    {"height", "none"}, {"rows", "min"},
                  {"cols", "min"},   {"orderu", "both"}, {"orderv", "both"}};
    for (const Bound &b : bounds) {
        SCOPED_TRACE(b.token);
        EXPECT_EQ(soppacktest::enforcedBounds(SOPgetTubeTemplates(), b.token), b.enforced);
    }
}

// The expected scale is the second radius and the expected taper is the first divided by the
// second: radii 1 and 2 give scale 2 and taper 0.5. A zero second radius has no such quotient, so
// the expected pair is 0.00001 and 100000, whose product is still the first radius, 1.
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
        // Type 0 is the "prim" entry of the menu. It gives one GEO_PrimTube whose taper and
        // transform can be read directly; the default type, 2, gives a mesh instead.
        n->setInt("type", 0, 0, 0);
        // The third argument picks the component of the two-value rad parameter: 0 for the first
        // radius, 1 for the second.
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
        // The orientation is left at its default of 1, the y axis, so the height of 3 sits in the
        // middle diagonal entry and the radius scale in the x and z entries.
        const UT_Matrix3 &m = tube->getTransform();
        EXPECT_FLOAT_EQ(m(0, 0), c.scale);
        EXPECT_FLOAT_EQ(m(1, 1), 3.0f);
        EXPECT_FLOAT_EQ(m(2, 2), c.scale);
    }
}

// The type, rows and cols stay at their defaults, which is why a single hull of 10 by 20 is
// expected.
TEST_F(SOP_TubeTest, OrientationAndCentrePlaceTheMesh)
{
    struct Case {
        const char *what;
        int orient;
        // Index of the coordinate that runs along the tube. It is the component left out of the
        // radius sum and the one measured against the height.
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
            // Sums the squares of the two coordinates off the axis, which gives the squared
            // distance from the axis. Both radii are 2, so the distance is 2 on every row; unequal
            // radii would make it vary with the row.
            float across = 0;
            for (int k = 0; k < 3; k++)
                if (k != c.axis)
                    across += q[k] * q[k];
            EXPECT_NEAR(std::sqrt(across), 2.0f, 1e-5) << "point " << i;
            // The tube is centred on t, so a height of 4 reaches 2 to either side, plus a small
            // rounding allowance.
            EXPECT_LE(std::fabs(q[c.axis]), 2.0f + 1e-5f);
        }
        // The first row at one end of the axis, the last at the other.
        const float first = (*mesh)(0, 0).getPos()[c.axis] - centre[c.axis];
        const float last = (*mesh)(9, 0).getPos()[c.axis] - centre[c.axis];
        // The absolute value leaves open which end the first row is at; only the full height of 4
        // between the two end rows is required.
        EXPECT_NEAR(std::fabs(first - last), 4.0f, 1e-5);
    }
}

TEST_F(SOP_TubeTest, CapsCloseThePolygonTube)
{
    SOP_Node *n = make("tube");
    n->setInt("type", 1, 0, 0);
    // Two rows make one band and the six columns close around it, so there are six faces without
    // caps. The caps then add one face each, 6 + 2 = 8.
    n->setInt("rows", 2, 0, 0);
    n->setInt("cols", 6, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 6u); // one band of quads
    n->setInt("cap", 1, 0, 0);
    // The same node is cooked a second time, so this also checks that a changed cap setting takes
    // effect on a node that already holds a result.
    d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    EXPECT_EQ(d->numPrimitives(), 8u); // and a hexagon at each end
}

// A tube, facet and sort cooked step after step into the same details
// gives at every step what new nodes give for the step's parameters. Steps
// that change only the tube's placement keep the tube's elements, and
// facet and sort then take only the values: such steps also switch the
// facet's normals steps and the sort's methods, which the kept details
// must follow.
TEST_F(SOP_TubeTest, RecookedChainMatchesNewNodes)
{
    struct Step {
        const char *what;
        int type, rows, cols, texture, cap;
        float height, rad0, rad1;
        // When true, the tube's topologyId must equal that of the step just before. False demands
        // nothing: "capped again" changes only the height, from 1.5 to 1.75, and is not held to
        // keeping its elements.
        bool placedOnly;
        // A step that leaves these out gets the defaults, not the values of the step before, so
        // "more rows and columns" goes back to postnml 1 and ptsort 2.
        int prenml = 0, unit = 0, postnml = 1, ptsort = 2, primsort = 0;
    } steps[] = {
        {"polygons", 1, 11, 12, 1, 0, 2, 1, 1, false},
        {"taller", 1, 11, 12, 1, 0, 2.5f, 1, 1, true},
        {"tapered", 1, 11, 12, 1, 0, 3, 0.5f, 1.5f, true},
        {"tapered again, points by y, primitives by z", 1, 11, 12, 1, 0, 3.5f, 0.5f, 1.5f, true,
         0, 0, 1, 3, 3},
        {"normals off, points reversed", 1, 11, 12, 1, 0, 3.25f, 0.5f, 1.5f, true, 0, 0, 0, 5},
        {"normals before, made unit", 1, 11, 12, 1, 0, 3.0f, 0.75f, 1.5f, true, 1, 1, 0, 6, 5},
        {"normals before and after", 1, 11, 12, 1, 0, 3.0f, 0.8f, 1.5f, true, 1, 0, 1},
        {"more rows and columns", 1, 15, 9, 1, 0, 3, 0.5f, 1.5f, false},
        {"shorter", 1, 15, 9, 1, 0, 1.25f, 0.5f, 1.5f, true},
        {"without texture", 1, 15, 9, 0, 0, 1.25f, 0.5f, 1.5f, false},
        {"without texture, wider", 1, 15, 9, 0, 0, 1.25f, 2, 1.5f, true},
        {"capped", 1, 15, 9, 0, 1, 1.5f, 2, 1.5f, false},
        {"capped again", 1, 15, 9, 0, 1, 1.75f, 2, 1.5f, false},
        {"open again", 1, 15, 9, 0, 0, 1.75f, 2, 1.5f, false},
        {"mesh", 2, 6, 7, 1, 0, 1.75f, 2, 1.5f, false},
        {"mesh, taller", 2, 6, 7, 1, 0, 4, 2, 1.5f, true},
        {"polygons of the first counts", 1, 11, 12, 1, 0, 2, 1, 1, false},
        {"cone", 1, 11, 12, 1, 0, 2, 0, 1, true},
        {"cone, taller", 1, 11, 12, 1, 0, 2.5f, 0, 1, true},
    };
    struct Chain {
        SOP_Node *tube, *facet, *sort;
    };
    // Every call makes three new nodes and wires tube to facet to sort, so two chains share no
    // node and no cooked detail.
    auto chain = [this]() {
        Chain c{make("tube"), make("facet"), make("sort")};
        c.facet->setInput(0, c.tube);
        c.sort->setInput(0, c.facet);
        return c;
    };
    // Writes every field a step holds, changed or not. Nothing lingers on the kept chain from an
    // earlier step, and both chains cook from the same parameters.
    auto set = [](const Chain &c, const Step &s) {
        c.tube->setInt("type", s.type, 0, 0);
        c.tube->setInt("rows", s.rows, 0, 0);
        c.tube->setInt("cols", s.cols, 0, 0);
        c.tube->setInt("texture", s.texture, 0, 0);
        c.tube->setInt("cap", s.cap, 0, 0);
        c.tube->setFloat("height", s.height, 0, 0);
        c.tube->setFloat("rad", s.rad0, 0, 0);
        c.tube->setFloat("rad", s.rad1, 1, 0);
        c.facet->setInt("prenml", s.prenml, 0, 0);
        c.facet->setInt("unit", s.unit, 0, 0);
        c.facet->setInt("postnml", s.postnml, 0, 0);
        c.sort->setInt("ptsort", s.ptsort, 0, 0);
        c.sort->setInt("primsort", s.primsort, 0, 0);
    };
    // Made once, outside the loop, so that its nodes carry their details from step to step. Making
    // it inside would leave no recook to test.
    const Chain kept = chain();
    // The starting 0 is never compared, because the first step is not placedOnly. Keep a step with
    // placedOnly false at the head of the table.
    uint64_t topology = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        set(kept, s);
        // Cooking the last node pulls the facet and the tube through their inputs, so the tube
        // read below is at this step's parameters.
        GU_Detail *got = kept.sort->getCookedGeo(ctx);
        ASSERT_NE(got, nullptr) << errors(kept.sort);
        const GU_Detail *tube = kept.tube->getCookedGeo(ctx);
        ASSERT_NE(tube, nullptr);
        if (s.placedOnly) {
            EXPECT_EQ(tube->topologyId(), topology);
        }
        // Recorded on every step, including those that rebuild, so that a placedOnly step is
        // measured against its direct predecessor.
        topology = tube->topologyId();

        const Chain fresh = chain();
        set(fresh, s);
        GU_Detail *want = fresh.sort->getCookedGeo(ctx);
        ASSERT_NE(want, nullptr) << errors(fresh.sort);
        // Without this, two empty details would compare equal and the step would pass without
        // testing anything.
        ASSERT_GT(want->numPoints(), 0u);
        EXPECT_EQ(got->numPoints(), want->numPoints());
        EXPECT_EQ(got->numPrimitives(), want->numPrimitives());
        EXPECT_TRUE(describe(*got) == describe(*want));
        // The facet and the tube are compared as well as the sort, so a failure shows at which
        // node the kept chain first departs from the new one.
        EXPECT_TRUE(describe(*kept.facet->getCookedGeo(ctx)) ==
                    describe(*fresh.facet->getCookedGeo(ctx)));
        EXPECT_TRUE(describe(*kept.tube->getCookedGeo(ctx)) ==
                    describe(*fresh.tube->getCookedGeo(ctx)));
    }
}

// Frames of an animated tube through facet, sort and a second facet: the
// tube, each facet and a sort that kept its order state that they wrote
// only point values, so that the next node copies only those; a sort that
// reordered, and a rebuilt tube, state everything. Every frame gives what
// new nodes give.
TEST_F(SOP_TubeTest, AnimatedChainStatesWhatItWrote)
{
    struct Frame {
        const char *what;
        float height, rad1;
        int texture;
        // rebuilt marks a first cook or a texture change. reordered marks a new point order in the
        // sort: with both radii 1, height moves points along y only and the order by x holds, but
        // a second radius of 1.5 gives each row its own x values.
        bool rebuilt, reordered;
    } frames[] = {
        {"first", 2, 1, 1, true, true},
        {"taller", 2.5f, 1, 1, false, false},
        {"taller again", 3, 1, 1, false, false},
        {"tapered: the order by x changes", 3, 1.5f, 1, false, true},
        {"shorter", 2, 1.5f, 1, false, false},
        {"without texture", 2, 1.5f, 0, true, true},
        {"without texture, taller", 2.5f, 1.5f, 0, false, false},
    };
    struct Chain {
        SOP_Node *tube, *facet, *sort, *after;
    };
    // Parameters that stay fixed over all frames are set here; the lambda below writes only the
    // three that a frame animates.
    auto chain = [this]() {
        Chain c{make("tube"), make("facet"), make("sort"), make("facet")};
        c.tube->setInt("type", 1, 0, 0);
        c.tube->setInt("rows", 7, 0, 0);
        c.tube->setInt("cols", 9, 0, 0);
        c.facet->setInput(0, c.tube);
        c.facet->setInt("postnml", 1, 0, 0);
        c.sort->setInput(0, c.facet);
        c.sort->setInt("ptsort", 2, 0, 0);
        c.after->setInput(0, c.sort);
        c.after->setInt("unit", 1, 0, 0);
        return c;
    };
    auto set = [](const Chain &c, const Frame &f) {
        c.tube->setFloat("height", f.height, 0, 0);
        c.tube->setFloat("rad", f.rad1, 1, 0);
        c.tube->setInt("texture", f.texture, 0, 0);
    };
    // Every write flag except the one for points. Asking whether these were kept is asking whether
    // a cook wrote nothing but point values.
    const unsigned others = GU_Detail::GU_WROTE_ALL & ~GU_Detail::GU_WROTE_POINTS;
    const Chain kept = chain();
    int cooks[4] = {0, 0, 0, 0};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.what);
        set(kept, f);
        ASSERT_NE(kept.after->getCookedGeo(ctx), nullptr) << errors(kept.after);
        const GU_Detail *out[4] = {kept.tube->getCookedGeo(ctx), kept.facet->getCookedGeo(ctx),
                                   kept.sort->getCookedGeo(ctx), kept.after->getCookedGeo(ctx)};
        // Same order as out: tube, facet, sort, second facet. A reorder affects only the sort and
        // what follows it, so the frame "tapered" expects true, true, false, false.
        const bool stated[4] = {!f.rebuilt, !f.rebuilt, !f.rebuilt && !f.reordered,
                                !f.rebuilt && !f.reordered};
        for (int k = 0; k < 4; k++) {
            ASSERT_NE(out[k], nullptr);
            EXPECT_EQ(out[k]->keptSince(cooks[k], others), stated[k]) << "node " << k;
            // Taken after the check, and on every frame, so the next question covers just one
            // cook. A stale count would still include an earlier rebuild or reorder and turn a
            // later true into false.
            cooks[k] = out[k]->cookCount();
        }

        const Chain fresh = chain();
        set(fresh, f);
        ASSERT_NE(fresh.after->getCookedGeo(ctx), nullptr) << errors(fresh.after);
        // Stating too little would leave old values in the next node's copy, which shows here as a
        // difference from a chain that has nothing to reuse.
        EXPECT_TRUE(describe(*out[3]) == describe(*fresh.after->getCookedGeo(ctx)));
        EXPECT_TRUE(describe(*out[2]) == describe(*fresh.sort->getCookedGeo(ctx)));
    }
}

} // namespace
