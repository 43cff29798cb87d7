// The facet operator: its parameter layout, its steps in their fixed
// order, point normals against numpy, clean-up of inline and degenerate
// geometry, its group error, a project with an animated cusp angle, and a
// facet and sort recooked over an input edited in place.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Facet.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/FacetRef.h"
#include "tests/sop/SopDescribe.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;

// Turns the whole template table into one string per parameter and compares by position, so
// adding, moving or changing a default of a parameter means changing this list in the same place.
TEST(SOP_FacetLayoutTest, ParametersAsDescribed)
{
    const std::vector<std::string> expected = {
        "group|0x3|1|-||*",
        "unit|0x101|1|0||",
        "prenml|0x101|1|0||",
        "unique|0x101|1|0||",
        "cons|0x1|1|0||none,points,fpoints,normals,fnormals",
        "dist|0x202|1|0.001||",
        "inline|0x101|1|0||",
        "inlinedist|0x202|1|0.001||",
        "orientPolys|0x101|1|0||",
        "cusp|0x101|1|0||",
        "angle|0x1242|1|20|s0..s40|",
        "remove|0x101|1|0||",
        "postnml|0x101|1|0||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetFacetTemplates());
    // The sizes must agree before the loop, because it reads expected at each index of got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], expected[i]);
    }
    // Indexes 0 and 4 are the group and cons entries of the list above and move with them. The
    // menu of group is compared by address, so an equal copy of it would not pass.
    const PRM_Template *t = SOPgetFacetTemplates();
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPallGroupMenu());
    EXPECT_EQ(t[4].getChoiceListPtr()->getType(), 0x1001);
}

// Without a normal attribute the result is an empty vector, which equals no three-value normal, so
// a cook that made no normals fails a comparison with one.
std::vector<float>
normalOf(const GU_Detail &d, unsigned i)
{
    const int n = d.findNormalAttribute(GEO_POINT_DICT);
    if (n < 0)
        return {};
    const float *v = d.point(i)->getData().floatAt(n);
    return {v[0], v[1], v[2]};
}

// Every point's normal against the reference, scaled by scale.
void
expectNormals(const GU_Detail &d, const soptest::FacetRef &r, double scale = 1.0)
{
    // A failed ASSERT returns from this helper only, and the calling test goes on. The size is
    // checked first because the loop reads one reference normal per point.
    ASSERT_EQ(r.normals.size(), d.numPoints());
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        std::vector<float> n = normalOf(d, i);
        // Stops before an empty result is indexed when the detail has no normals.
        ASSERT_EQ(n.size(), 3u);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(n[size_t(k)], r.normals[i][size_t(k)] * scale, 1e-5);
    }
}

class SOP_FacetTest : public SopFixture {
protected:
    // A facet over a test input that builds with build.
    SOP_Node *facetOf(std::function<void(GU_Detail &)> build)
    {
        auto *g = geo(3);
        // The cook runs after facetOf has returned, so build is captured by copy; a reference to
        // the parameter would dangle.
        g->onCook = [build](soptest::TestGeo &n) {
            // The build functions append, so without the clear a repeated cook would add to the
            // elements of the one before.
            n.getOutputDetail()->clear();
            build(*n.getOutputDetail());
        };
        input = g;
        SOP_Node *facet = make("facet");
        facet->setInput(0, g);
        return facet;
    }
    // With 1 as the seventh argument the faces share corners: 8 points and 6 polygons. The normal
    // averages below pass 0 and get 24 points, four for each face.
    static void cube(GU_Detail &d) { d.boxPolygons(-1, 1, -1, 1, -1, 1, 1, 0); }
    SOP_Node *input = nullptr;
};

// The order shows in the point count: 8 when the faces share corners, 6 * 4 = 24 when each face
// has its own. Fusing before the split would end at 24 where the table wants 8.
TEST_F(SOP_FacetTest, StepsRunInTheirFixedOrder)
{
    // A case lists only the parameters it changes, so angle stays 20 and dist 0.001 unless named.
    // The 90 degree edges exceed 20 and split, but stay whole at 100. With dist at -1 no pair of
    // points is near enough to fuse, so 24 remain.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, float>> parms;
        unsigned points, prims;
    } cases[] = {
        {"all off", {}, 8, 6},
        {"unique", {{"unique", 1}}, 24, 6},
        // Unique points run before consolidation: the corners fuse again.
        {"unique then fuse", {{"unique", 1}, {"cons", SOP_FACET_CONS_POINTS}}, 8, 6},
        {"unique then fast fuse", {{"unique", 1}, {"cons", SOP_FACET_CONS_FAST_POINTS}}, 8, 6},
        {"unique then normals", {{"unique", 1}, {"cons", SOP_FACET_CONS_NORMALS}}, 24, 6},
        {"fuse beyond the distance", {{"unique", 1}, {"cons", 1}, {"dist", -1}}, 24, 6},
        {"cusp 90 degree edges", {{"cusp", 1}}, 24, 6},
        {"cusp angle above the edges", {{"cusp", 1}, {"angle", 100}}, 8, 6},
        {"orient, cusp, remove", {{"orientPolys", 1}, {"cusp", 1}, {"remove", 1}}, 24, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new facet for each case keeps the parameters of one case from reaching the next.
        SOP_Node *facet = facetOf(cube);
        for (const auto &p : c.parms)
            facet->setFloat(p.first, p.second, 0, 0);
        GU_Detail *out = facet->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(facet);
        EXPECT_EQ(out->numPoints(), c.points);
        EXPECT_EQ(out->numPrimitives(), c.prims);
        // A cook can return geometry and still report something, so the severity is checked apart
        // from the result.
        EXPECT_EQ(facet->getErrorManager().getSeverity(), 0);
    }
}

// The reference is worked out from the cooked detail itself, so it follows the points and polygons
// the facet really produced, split or shared.
TEST_F(SOP_FacetTest, NormalsMatchNumpy)
{
    // Computed before, unit ignored: the corners' diagonals.
    SOP_Node *pre = facetOf(cube);
    pre->setInt("prenml", 1, 0, 0);
    pre->setInt("unit", 1, 0, 0);
    GU_Detail *d = pre->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(pre);
    soptest::FacetRef r = soptest::facetReference(*d);
    expectNormals(*d, r);
    // Checks the reference by a known value: a cube corner's normal has components of 1/sqrt(3),
    // about 0.577. A reference that was wrong in the same way as the cook would otherwise pass.
    EXPECT_NEAR(std::fabs(r.normals[0][0]), 1 / std::sqrt(3.0), 1e-9);

    // Cusped, then computed after: every point has its face's normal.
    SOP_Node *post = facetOf(cube);
    post->setInt("cusp", 1, 0, 0);
    post->setInt("postnml", 1, 0, 0);
    d = post->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(post);
    r = soptest::facetReference(*d);
    expectNormals(*d, r);
    // For a unit normal the absolute components add up to 1 only along an axis. A corner diagonal
    // left uncusped would give 3 * 0.577, about 1.73.
    EXPECT_NEAR(std::fabs(r.normals[0][0]) + std::fabs(r.normals[0][1]) +
                    std::fabs(r.normals[0][2]),
                1.0, 1e-9);

    // The two normal averages over a cube of 24 corners with their faces'
    // normals: the fast one gives the unit diagonal of the fused cube, the
    // slow one the plain mean, a third of the sum of three unit normals.
    GU_Detail fused;
    cube(fused);
    // Holds the eight unit diagonals that both averages are measured against, looked up by
    // position further down.
    const soptest::FacetRef corner = soptest::facetReference(fused);
    for (int cons : {SOP_FACET_CONS_NORMALS, SOP_FACET_CONS_FAST_NORMALS}) {
        SCOPED_TRACE(cons);
        // The input already carries normals: its faces share no points, so each of the 24 corners
        // gets the normal of its own face.
        SOP_Node *avg = facetOf([](GU_Detail &g) {
            g.boxPolygons(-1, 1, -1, 1, -1, 1, 0, 0);
            g.computeNormals(0, nullptr, nullptr);
        });
        avg->setInt("cons", cons, 0, 0);
        d = avg->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(avg);
        // Averaging normals changes values only; the points at one corner stay separate, unlike
        // with the point modes.
        ASSERT_EQ(d->numPoints(), 24u);
        // At one corner the face normals are like (1,0,0), (0,1,0) and (0,0,1). Their mean
        // (1/3,1/3,1/3) has length sqrt(3)/3, about 0.577, which is the factor on the unit
        // diagonal.
        const double scale = cons == SOP_FACET_CONS_NORMALS ? std::sqrt(3.0) / 3.0 : 1.0;
        for (unsigned i = 0; i < d->numPoints(); i++) {
            // The fused corner at the same place.
            unsigned k = 0;
            // Exact comparison of floats works because both boxes are built from the same bounds.
            // The bound on k ends the search when nothing matches, and the assertion after it
            // keeps k from being used as an index then.
            while (k < fused.numPoints() &&
                   (fused.point(k)->getPos().x() != d->point(i)->getPos().x() ||
                    fused.point(k)->getPos().y() != d->point(i)->getPos().y() ||
                    fused.point(k)->getPos().z() != d->point(i)->getPos().z()))
                k++;
            ASSERT_LT(k, fused.numPoints());
            std::vector<float> n = normalOf(*d, i);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(n[size_t(a)], corner.normals[k][size_t(a)] * scale, 1e-5);
        }
    }
}

// The normals have lengths 2, 0 and 5, so (3,4,0) becomes (0.6,0.8,0). Dividing the zero normal by
// its length would give NaN, which compares unequal to everything and fails the test.
TEST_F(SOP_FacetTest, UnitLengthLeavesZeroNormals)
{
    SOP_Node *facet = facetOf([](GU_Detail &d) {
        float zero[3] = {0, 0, 0};
        // The size is in bytes: 12 for three floats. The returned offset is what floatAt takes for
        // each point.
        const int n = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        const float values[3][3] = {{0, 0, 2}, {0, 0, 0}, {3, 4, 0}};
        for (int i = 0; i < 3; i++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(i), 0, 0, 1));
            for (int k = 0; k < 3; k++)
                p->getData().floatAt(n)[k] = values[i][k];
        }
    });
    facet->setInt("unit", 1, 0, 0);
    GU_Detail *d = facet->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(facet);
    // These are compared without a tolerance, so a normalisation that rounds differently in the
    // last bit fails here.
    EXPECT_EQ(normalOf(*d, 0), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(normalOf(*d, 1), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(normalOf(*d, 2), (std::vector<float>{0.6f, 0.8f, 0}));
}

// Unit length works on the group's points only: a point group by name, or
// the points of a primitive group.
TEST_F(SOP_FacetTest, UnitLengthKeepsToTheGroup)
{
    // Four points all start with the normal (0,0,2), and the triangle uses points 1 to 3. Point 0
    // is thus in one group and outside the other, which tells the two kinds of group apart.
    auto build = [](GU_Detail &d) {
        float zero[3] = {0, 0, 0};
        const int n = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        std::vector<GEO_Point *> p;
        for (int i = 0; i < 4; i++) {
            p.push_back(d.appendPoint());
            // The points lie on a parabola, (1,1), (2,4) and (3,9) for the triangle, so it has an
            // area and is not degenerate.
            p.back()->setPos(UT_Vector4(float(i), float(i * i), 0, 1));
            p.back()->getData().floatAt(n)[2] = 2;
        }
        auto *tri = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int k : {1, 2, 3})
            tri->appendVertex(p[size_t(k)]);
        tri->close();
        d.pointGroups().newGroup("first")->add(p[0]);
        d.primitiveGroups().newGroup("tri")->add(tri);
    };
    // Each z is what one point should end with: 1 where the normal was made unit length, 2 where
    // it was left alone. For the triangle's group that is 2 for point 0 and 1 for the rest.
    struct Case {
        const char *group;
        std::vector<float> z;
    } cases[] = {
        {"", {1, 1, 1, 1}},
        {"first", {1, 2, 2, 2}},
        {"tri", {2, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        SOP_Node *facet = facetOf(build);
        facet->setString(UT_String(c.group), "group", 0, 0);
        facet->setInt("unit", 1, 0, 0);
        GU_Detail *d = facet->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(facet);
        ASSERT_EQ(d->numPoints(), 4u);
        for (unsigned i = 0; i < 4; i++)
            EXPECT_EQ(normalOf(*d, i), (std::vector<float>{0, 0, c.z[i]})) << i;
    }
}

// The input has 7 points: five on the square, one under the degenerate polygon and one unused.
// Removal takes the last two and leaves 5. Inline alone drops a vertex but keeps its point, so 7
// remain.
TEST_F(SOP_FacetTest, InlineAndDegenerateCleanUp)
{
    // A square with a vertex in the middle of an edge, a polygon on one
    // point repeated, and a point nothing uses.
    auto build = [](GU_Detail &d) {
        const float pos[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0},
                                {0, 2, 0}, {5, 5, 0}, {9, 9, 9}};
        std::vector<GEO_Point *> p;
        for (auto &q : pos) {
            p.push_back(d.appendPoint());
            p.back()->setPos(UT_Vector4(q[0], q[1], q[2], 1));
        }
        auto *sq = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        // Point 1 at (1,0,0) lies on the straight line from point 0 to point 2, so it is the
        // vertex that inline takes out, from 5 to 4.
        for (int k : {0, 1, 2, 3, 4})
            sq->appendVertex(p[size_t(k)]);
        sq->close();
        auto *deg = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int k : {5, 5, 5})
            deg->appendVertex(p[size_t(k)]);
        deg->close();
    };
    // In the last case remove is off, yet the degenerate polygon and the unused points go as well,
    // among them the one inline freed: 7 - 3 = 4 points.
    struct Case {
        const char *name;
        std::vector<const char *> on;
        int squareVertices;
        unsigned prims, points;
    } cases[] = {
        {"nothing", {}, 5, 2, 7},
        {"inline", {"inline"}, 4, 2, 7},
        {"remove", {"remove"}, 5, 1, 5},
        {"inline and orient", {"inline", "orientPolys"}, 4, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *facet = facetOf(build);
        for (const char *p : c.on)
            facet->setInt(p, 1, 0, 0);
        GU_Detail *d = facet->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(facet);
        // The count is asserted first because primitive 0 is read next. The square is appended
        // first, so it stays primitive 0 when the other polygon is removed.
        ASSERT_EQ(d->numPrimitives(), c.prims);
        EXPECT_EQ(d->primitive(0)->getVertexCount(), c.squareVertices);
        EXPECT_EQ(d->numPoints(), c.points);
    }
}

TEST_F(SOP_FacetTest, GroupMatchingNothingFailsTheCook)
{
    SOP_Node *facet = facetOf(cube);
    facet->setString(UT_String("nosuch"), "group", 0, 0);
    facet->setInt("unique", 1, 0, 0);
    EXPECT_EQ(facet->getCookedGeo(ctx), nullptr);
    // findError gives the position of the error, so 0 or more means it was found.
    EXPECT_GE(facet->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errors(facet);
    // A primitive group: only its points become unique.
    facet->setString(UT_String("0"), "group", 0, 0);
    // The same node cooks again after the failure: a corrected group must give geometry, with
    // nothing of the earlier error holding it back.
    GU_Detail *d = facet->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(facet);
    // The four corners of face 0 are each shared by three faces and split into three points, while
    // the other four stay shared: 4 * 3 + 4 = 16.
    EXPECT_EQ(d->numPoints(), 16u);
}

class SOP_FacetProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

// Checks the path from a saved project to the cook: the archive is written, read by a command, and
// the channel on angle then drives the facet over time.
TEST_F(SOP_FacetProjectTest, AnimatedCuspAngleCooksAtTwoFrames)
{
    const std::string project = dir.file("facet.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        // Each pair is a member's path and its text. The box has its points consolidated, so it
        // starts with 8 shared corners and only the cusp can make 24 of them.
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 4 2 )\n    consolidatepts\t( 1 )\n    texture\t( 0 )\n}\n"},
            {"obj/geo1/facet1.init", "type = facet\n"},
            {"obj/geo1/facet1.parm", "{\n    cusp\t( 1 )\n    postnml\t( 1 )\n}\n"},
            {"obj/geo1/facet1.chn",
             "{\n    channel angle\n    {\n      segment { length = 1 "
             "value = 20 180 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/facet1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *facet = dynamic_cast<SOP_Facet *>(director->findNode("/obj/geo1/facet1"));
    ASSERT_NE(facet, nullptr) << err.str();
    // Checked before cooking, so that a channel that was not loaded is told apart from one the
    // cook does not follow.
    ASSERT_NE(facet->getChannel("angle"), nullptr);
    // At 20 degrees the box's right angles are cusped; at 100 they are not.
    struct Frame {
        float t;
        unsigned points;
    } frames[] = {{0.0f, 24}, {0.5f, 8}};
    // The channel runs linearly from 20 to 180 over one second, so at 0.5 the angle is 20 + 0.5 *
    // 160 = 100. That is above the box's 90 degree edges, and the corners stay shared.
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        ASSERT_NE(geo1->getDisplayGeometry(ctx.time), nullptr) << err.str();
        const GU_Detail *d = facet->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->numPoints(), f.points);
        EXPECT_EQ(d->numPrimitives(), 6u);
        // Normals are computed after the cusp at both frames, so they must follow the changed
        // sharing: face normals at the first, averaged corner normals at the second.
        expectNormals(*d, soptest::facetReference(*d));
    }
}

// A geometry node that keeps its detail from cook to cook: each cook runs
// the test's edit on the detail as the last cook left it (the elements
// stay, as with an operator that only moves what it built).
class EditGeo : public SOP_Node {
public:
    EditGeo(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    // The detail is deliberately not cleared here. With no edit set, the cook leaves it as it is.
    int cookGeometry(OP_Context &) override
    {
        if (edit)
            edit(*gdp);
        return getErrorManager().getSeverity();
    }
    // Assigning edit is invisible to the node, so touch must follow it; otherwise the next request
    // could return the earlier cook.
    void touch() { opChanged(OP_PARM_CHANGED, 0); }
    // Runs once per cook and is not repeatable: a second cook within a step would, for instance,
    // scale the points twice.
    std::function<void(GU_Detail &)> edit;
};

class SOP_FacetSortKeptTest : public SopFixture {
public:
    void SetUp() override
    {
        SopFixture::SetUp();
        OP_OperatorTable *t = SOPgetOperatorTable();
        // Registers the type only when the table lacks it, so a table that already has it from an
        // earlier SetUp is left alone.
        if (!t->getOperatorType("editgeo"))
            kvtest::addTestType(t, new OP_OperatorType(
                "editgeo", "Edited geometry",
                [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                    return new EditGeo(net, name, type);
                },
                static_cast<PRM_Template *>(nullptr), 0, 0,
                static_cast<const OP_LocalVariable *>(nullptr), OP_TYPE_SORT_FIRST));
    }
    // The input, a facet with normals after and a sort of the points by x.
    struct Chain {
        EditGeo *input;
        SOP_Node *facet, *sort;
    };
    // Each call makes three new nodes, wired input to facet to sort, with no state from earlier
    // chains.
    Chain chain()
    {
        Chain c{static_cast<EditGeo *>(make("editgeo")), make("facet"), make("sort")};
        c.facet->setInput(0, c.input);
        c.sort->setInput(0, c.facet);
        c.facet->setInt("postnml", 1, 0, 0);
        c.sort->setInt("ptsort", 2, 0, 0);
        c.sort->setInt("primsort", 1, 0, 0);
        return c;
    }
};

// Looks the offset up on each call, since adding or removing attributes can move it. Gives null
// when there is no attribute of three floats by that name.
float *
pointValue(GU_Detail &d, unsigned i, const char *name)
{
    const int off = d.pointAttribs().getOffset(name, 12, GB_ATTRIB_FLOAT);
    return off < 0 ? nullptr : d.point(i)->getData().floatAt(off);
}

// An input edited in place, its elements kept, step after step: facet and
// sort kept from step to step give what new ones give. The steps that
// change only values (positions, point, vertex and primitive values) are
// the ones the kept details copy only the values of; the others change the
// structure without a new element (an attribute added, removed or renamed
// at the same size, a group made or its members changed, a vertex given
// another point, a polygon opened, a point added) and must not.
TEST_F(SOP_FacetSortKeptTest, RecookedOverAnInputEditedInPlaceMatchNewNodes)
{
    const float one[3] = {1, 1, 1};
    // The edits build on one another, so their order matters: colours need the Cd made at the
    // start and must precede its removal, and the group must exist before its members change.
    struct Step {
        const char *what;
        std::function<void(GU_Detail &)> edit;
    } steps[] = {
        {"built",
         [&](GU_Detail &d) {
             // The grid must be large enough for the fixed indexes of later steps, which go up to
             // point 5 and primitive 2.
             GU_GridParms p;
             p.rows = 4;
             p.cols = 5;
             d.buildGrid(p, 0);
             d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, one, GEO_POINT_DICT);
             d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, one, GEO_VERTEX_DICT);
             d.addAttribute("w", 4, GB_ATTRIB_FLOAT, one, GEO_PRIMITIVE_DICT);
         }},
        {"points moved",
         [](GU_Detail &d) {
             for (unsigned i = 0; i < d.numPoints(); i++) {
                 UT_Vector4 p = d.point(i)->getPos();
                 // Two points of three have x scaled by -1.5 and so change sides. The sort must
                 // find a new order here; copying values in the old order would give a wrong
                 // result.
                 d.point(i)->setPos(UT_Vector4(p.x() * (i % 3 ? -1.5f : 1.0f),
                                               p.y() + 0.25f * float(i), p.x() * p.y(), 1));
             }
         }},
        {"colours changed",
         [](GU_Detail &d) {
             for (unsigned i = 0; i < d.numPoints(); i++)
                 pointValue(d, i, "Cd")[1] = 0.1f * float(i);
         }},
        {"vertex and primitive values changed",
         [](GU_Detail &d) {
             const int uv = d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
             const int w = d.primitiveAttribs().getOffset("w", 4, GB_ATTRIB_FLOAT);
             // The values name their place: vertex 2 of primitive 3 gets 32. A value copied to the
             // wrong vertex or primitive therefore shows in the comparison.
             for (unsigned j = 0; j < d.numPrimitives(); j++) {
                 GEO_Primitive *p = d.primitive(j);
                 p->getData().floatAt(w)[0] = float(j);
                 auto *f = static_cast<GEO_Face *>(p);
                 for (unsigned v = 0; v < f->getFastVertexCount(); v++)
                     f->fastVertexValues(v).floatAt(uv)[0] = float(j * 10 + v);
             }
         }},
        {"point attribute added",
         [](GU_Detail &d) {
             const float half = 0.5f;
             d.addAttribute("pscale", 4, GB_ATTRIB_FLOAT, &half, GEO_POINT_DICT);
         }},
        {"points moved again", [](GU_Detail &d) { d.point(3)->setPos(UT_Vector4(9, 9, 9, 1)); }},
        {"point attribute removed",
         [](GU_Detail &d) { d.destroyAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT); }},
        {"point attribute of the same size under another name",
         [](GU_Detail &d) {
             const float two = 2;
             // One attribute goes and another of the same 4 bytes comes within a single edit, so a
             // check of the data size alone would see no change.
             d.destroyAttribute("pscale", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
             d.addAttribute("mass", 4, GB_ATTRIB_FLOAT, &two, GEO_POINT_DICT);
         }},
        {"vertex attribute removed",
         [](GU_Detail &d) { d.destroyAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT); }},
        {"point group made",
         [](GU_Detail &d) {
             GB_PointGroup *g = d.pointGroups().newGroup("top");
             for (unsigned i = 0; i < d.numPoints(); i += 2)
                 g->add(d.point(i));
         }},
        {"point group members changed",
         [](GU_Detail &d) {
             GB_Group *g = d.pointGroups().find("top");
             // Point 0 leaves and point 1 joins, so the number of members stays the same and only
             // the membership itself tells the change.
             g->remove(d.point(0));
             g->add(d.point(1));
         }},
        {"primitive group made, points moved",
         [](GU_Detail &d) {
             // Structure and values change in one edit; copying the positions alone would lose the
             // new group.
             d.primitiveGroups().newGroup("left")->add(d.primitive(1));
             d.point(5)->setPos(UT_Vector4(-3, 2, 1, 1));
         }},
        {"points moved with the groups as they are",
         [](GU_Detail &d) {
             // A change of values only, after several of structure: the kept details must carry
             // the groups along while taking the new positions.
             for (unsigned i = 0; i < d.numPoints(); i++) {
                 const UT_Vector4 p = d.point(i)->getPos();
                 d.point(i)->setPos(UT_Vector4(p.x() * 0.5f, p.y() * 0.5f, p.z() + 1, 1));
             }
         }},
        {"a vertex given another point",
         [](GU_Detail &d) { d.primitive(2)->getVertex(0).setPt(d.point(0)); }},
        {"a polygon opened", [](GU_Detail &d) { static_cast<GEO_Face *>(d.primitive(0))->open(); }},
        {"a point added", [](GU_Detail &d) { d.appendPoint()->setPos(UT_Vector4(0, 0, 5, 1)); }},
        {"moved once more",
         [](GU_Detail &d) {
             for (unsigned i = 0; i < d.numPoints(); i++)
                 d.point(i)->setPos(d.point(i)->getPos() + UT_Vector4(0.1f * float(i), 0, 0, 0));
         }},
    };
    // Made once and cooked through all the steps, so anything stale in its facet or sort carries
    // on into the later comparisons.
    const Chain kept = chain();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        kept.input->edit = s.edit;
        kept.input->touch();
        // Cooking the sort pulls the facet and the input, and this is where the step's edit is
        // applied.
        GU_Detail *got = kept.sort->getCookedGeo(ctx);
        ASSERT_NE(got, nullptr) << errors(kept.sort);

        // New nodes over a copy of the edited input.
        const Chain fresh = chain();
        // The input has already cooked in this step, so this returns its detail without running
        // the edit again.
        const GU_Detail *source = kept.input->getCookedGeo(ctx);
        ASSERT_NE(source, nullptr);
        // The captured pointer refers to the kept input's own detail, which stays unchanged until
        // the next step, after the fresh chain has cooked.
        fresh.input->edit = [source](GU_Detail &d) { d.copy(*source, 0); };
        GU_Detail *want = fresh.sort->getCookedGeo(ctx);
        ASSERT_NE(want, nullptr) << errors(fresh.sort);
        // Two empty details would compare equal, so the result must hold points for the comparison
        // to mean something.
        ASSERT_GT(want->numPoints(), 0u);
        EXPECT_TRUE(soptest::describe(*got) == soptest::describe(*want));
        // The facet is compared apart from the sort, so a failure shows which of the two kept
        // something old.
        EXPECT_TRUE(soptest::describe(*kept.facet->getCookedGeo(ctx)) ==
                    soptest::describe(*fresh.facet->getCookedGeo(ctx)));
    }
}

} // namespace
