// The sort operator: its parameter layout, every point and primitive
// method against numpy's stable argsort and drand48 replayed in Python,
// ordered groups after a sort, and a project whose sort follows an
// object's -Z axis and shifts its primitives by an animated offset.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Sort.h"

#include <fstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SortRef.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

using soptest::SopFixture;
using soptest::SortRefCase;

// Each parameter is flattened to one string, name first and menu entries last, and compared by
// position. The order is therefore part of what is checked: moving a parameter fails here even if
// its own description is unchanged.
TEST(SOP_SortLayoutTest, ParametersAsDescribed)
{
    const std::vector<std::string> expected = {
        "stdswitcher|0x409|2|6,6||",
        "ptsort|0x1|1|0||none,vtxord,byx,byy,byz,rev,seed,shif,prox,vector,object",
        "pointseed|0x302|1|0|s0..s200|",
        "pointoffset|0x302|1|0|s0..s200|",
        "pointprox|0x212|3|0,0,0||",
        "pointobj|0x3|1|none||*",
        "pointdir|0x612|3|0,1,0||",
        "primsort|0x1|1|0||none,byx,byy,byz,rev,seed,shif,prox,vector,object",
        "primseed|0x302|1|0|s0..s200|",
        "primoffset|0x302|1|0|s0..s200|",
        "primprox|0x212|3|0,0,0||",
        "primobj|0x3|1|none||*",
        "primdir|0x612|3|0,1,0||",
    };
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetSortTemplates());
    // The count is settled before the loop, since the loop runs over got and indexes expected with
    // the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i], expected[i]);
    }
    // Entries 1 and 7 are ptsort and primsort in the list above. The choice list type is not part
    // of the described strings, so it is read from the templates directly.
    const PRM_Template *t = SOPgetSortTemplates();
    EXPECT_EQ(t[1].getChoiceListPtr()->getType(), 0x1001);
    EXPECT_EQ(t[7].getChoiceListPtr()->getType(), 0x1001);
    // The primitive menu lacks "By vertex order": its indices are one lower.
    EXPECT_EQ(SOP_Sort::primitiveMethod(0), SOP_SORT_NONE);
    // Index 0 means none in both menus, and the shift by one starts here: By X is 1 for primitives
    // but 2 for points, and the object method is 9 rather than 10.
    EXPECT_EQ(SOP_Sort::primitiveMethod(1), SOP_SORT_BY_X);
    EXPECT_EQ(SOP_Sort::primitiveMethod(9), SOP_SORT_OBJECT);
}

// Forty points of a coarse lattice (exact ties), twelve triangles over
// the first 36 and four points no primitive uses.
void
buildLattice(GU_Detail &d)
{
    // Starting from an empty detail keeps the counts at 40 points and 12 triangles whatever the
    // detail held before.
    d.clear();
    // The seed is local and fixed, so each call builds the same geometry, and the reference and
    // the sorted output can be compared across separate cooks.
    unsigned s = 4242;
    auto next = [&s]() {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform
        // with a 32-bit unsigned. The first step gives s >> 16 = 59391, and 59391 % 7 - 3 = 0; all
        // values lie in -3 to 3.
        s = s * 1103515245u + 12345u;
        return int((s >> 16) % 7) - 3;
    };
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < 40; i++) {
        pts.push_back(d.appendPoint());
        // Separate declarators are evaluated left to right, which fixes which draw becomes x, y
        // and z; as arguments of one call their order would be unspecified. Halves and whole
        // numbers are exact in a float, and with only seven values per axis for forty points, each
        // axis sort has true ties to keep stable.
        const float x = float(next()), y = float(next()) * 0.5f, z = float(next());
        pts.back()->setPos(UT_Vector4(x, y, z, 1));
    }
    for (int i = 0; i < 12; i++) {
        // The modulo keeps corners among points 0 to 35, so 36 to 39 stay loose. Triangle 0 gets
        // points 0, 13 and 29, triangle 1 gets 7, 20 and 0: corners are shared, so a point can be
        // met more than once when walking the vertices.
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        // Each triangle's corners in a scattered order, so that the vertex
        // order differs from the numbering.
        for (int k : {(i * 7) % 36, (i * 7 + 13) % 36, (i * 7 + 29) % 36})
            p->appendVertex(pts[size_t(k)]);
        p->close();
    }
}

class SOP_SortTest : public SopFixture {
protected:
    // Builds the lattice source and a sort wired to it. The source is also left in input, so that
    // a test can cook the unsorted geometry itself or hang further sort nodes on it.
    SOP_Node *sortOfLattice()
    {
        auto *g = geo(3);
        g->onCook = [](soptest::TestGeo &n) { buildLattice(*n.getOutputDetail()); };
        input = g;
        SOP_Node *sort = make("sort");
        sort->setInput(0, g);
        return sort;
    }
    SOP_Node *input = nullptr;
};

// All reference orders are computed in one call from the cooked input, then each case cooks a sort
// node of its own and is compared by name. Both element kinds are checked each time: the sorted
// one against its reference, the other against the unchanged numbering.
TEST_F(SOP_SortTest, EveryMethodMatchesTheReference)
{
    struct Case {
        // ref tells the reference how to compute the order, while menu, index and parms set up the
        // same sort on the node. The two halves of a row must be changed together.
        SortRefCase ref;
        const char *menu; // "ptsort" or "primsort"
        int index;
        std::vector<std::pair<const char *, std::vector<float>>> parms;
    };
    // Vector references take six numbers, an origin and then a direction, of which the node is
    // given only the direction. Primitive rows use the shorter menu, so By X is 1 in t_x and 2 in
    // p_x. The row p_obj sets a usable pointdir yet expects the order of shift 0, so a fallback to
    // that direction would show as a mismatch.
    const std::vector<Case> cases = {
        {{"p_none", "points", "shift", {0}}, "ptsort", 0, {}},
        {{"p_vtx", "points", "vtxord", {}}, "ptsort", 1, {}},
        {{"p_x", "points", "axis", {0}}, "ptsort", 2, {}},
        {{"p_y", "points", "axis", {1}}, "ptsort", 3, {}},
        {{"p_z", "points", "axis", {2}}, "ptsort", 4, {}},
        {{"p_rev", "points", "reverse", {}}, "ptsort", 5, {}},
        {{"p_rand0", "points", "random", {0}}, "ptsort", 6, {{"pointseed", {0}}}},
        {{"p_rand3", "points", "random", {3}}, "ptsort", 6, {{"pointseed", {3}}}},
        {{"p_shift", "points", "shift", {5}}, "ptsort", 7, {{"pointoffset", {5}}}},
        {{"p_shift_m1", "points", "shift", {-1}}, "ptsort", 7, {{"pointoffset", {-1}}}},
        {{"p_prox", "points", "prox", {1, 0, -1}}, "ptsort", 8, {{"pointprox", {1, 0, -1}}}},
        {{"p_vec", "points", "vector", {0, 0, 0, 1, 1, 0}}, "ptsort", 9,
         {{"pointdir", {1, 1, 0}}}},
        {{"p_vec_zero", "points", "vector", {0, 0, 0, 0, 0, 0}}, "ptsort", 9,
         {{"pointdir", {0, 0, 0}}}},
        // No such object: Distance to object sorts nothing.
        {{"p_obj", "points", "shift", {0}}, "ptsort", 10, {{"pointdir", {1, 0, 0}}}},
        {{"t_x", "prims", "axis", {0}}, "primsort", 1, {}},
        {{"t_z", "prims", "axis", {2}}, "primsort", 3, {}},
        {{"t_rev", "prims", "reverse", {}}, "primsort", 4, {}},
        {{"t_rand9", "prims", "random", {9}}, "primsort", 5, {{"primseed", {9}}}},
        {{"t_shift_n", "prims", "shift", {12}}, "primsort", 6, {{"primoffset", {12}}}},
        {{"t_shift_m1", "prims", "shift", {-1}}, "primsort", 6, {{"primoffset", {-1}}}},
        {{"t_prox", "prims", "prox", {0.5, 0, 0.25}}, "primsort", 7,
         {{"primprox", {0.5f, 0, 0.25f}}}},
        {{"t_vec", "prims", "vector", {0, 0, 0, 0, -1, 2}}, "primsort", 8,
         {{"primdir", {0, -1, 2}}}},
    };
    // Called for its effect on input; the loop below makes a fresh sort for each case.
    SOP_Node *sort = sortOfLattice();
    GU_Detail *in = input->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    std::vector<SortRefCase> refCases;
    for (const Case &c : cases)
        refCases.push_back(c.ref);
    auto refs = soptest::sortReference(*in, refCases);
    // The results are keyed by case name, so equal sizes also mean that no two cases share a name.
    // It matters before the lookups below, where a missing name would only yield an empty order.
    ASSERT_EQ(refs.size(), cases.size());
    const std::vector<int> identity = refs["p_none"];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref.name);
        // A new node per case keeps the parameters of one case from leaking into the next.
        SOP_Node *s = make("sort");
        s->setInput(0, input);
        s->setInt(c.menu, c.index, 0, 0);
        // One entry per component: pointprox with {1, 0, -1} sets components 0, 1 and 2.
        // Whole-number parameters such as pointseed go through setFloat as well.
        for (const auto &p : c.parms)
            for (size_t k = 0; k < p.second.size(); k++)
                s->setFloat(p.first, p.second[k], int(k), 0);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        const bool pts = c.ref.what == "points";
        // A point sort must leave the primitives in their old order and a primitive sort the
        // points, so the kind that was not sorted is held against the identity.
        EXPECT_TRUE(soptest::pointsInOrder(*in, *out, pts ? refs[c.ref.name] : identity));
        std::vector<int> primIdentity;
        for (unsigned i = 0; i < in->numPrimitives(); i++)
            primIdentity.push_back(int(i));
        EXPECT_TRUE(
            soptest::primsInOrder(*in, *out, pts ? primIdentity : refs[c.ref.name]));
        // This covers the odd inputs too: a zero direction and a missing object cook without even
        // a warning.
        EXPECT_EQ(s->getErrorManager().getSeverity(), 0);
    }
    (void)sort;
}

// The keyed sorts hold their keys apart from the geometry, where a
// temporary "_len_" attribute added and destroyed around the sort would
// take an input's own "_len_" with it (lost data): an input's "_len_"
// values reach the output, each with its point or primitive.
TEST_F(SOP_SortTest, AnInputsOwnLenAttributeSurvivesTheKeyedSorts)
{
    // The values written here encode each element's input number, so the output can be traced back
    // after any reordering. Both keyed methods are run on points and on primitives.
    auto *g = geo(3);
    g->onCook = [](soptest::TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        buildLattice(*d);
        const float zero = 0;
        d->pointAttribs().addAttribute("_len_", 4, GB_ATTRIB_FLOAT, &zero);
        d->primitiveAttribs().addAttribute("_len_", 4, GB_ATTRIB_FLOAT, &zero);
        const int pt = d->pointAttribs().offsetOf(d->pointAttribs().find("_len_", GB_ATTRIB_FLOAT));
        const int pr =
            d->primitiveAttribs().offsetOf(d->primitiveAttribs().find("_len_", GB_ATTRIB_FLOAT));
        // Points hold 100 to 139 and primitives 200 to 211. The ranges do not meet, so a value
        // that strayed from one kind to the other cannot pass, and whole numbers this small
        // compare exactly as floats.
        for (unsigned i = 0; i < d->numPoints(); i++)
            *d->point(i)->getData().floatAt(pt) = 100.0f + float(i);
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            *d->primitive(i)->getData().floatAt(pr) = 200.0f + float(i);
    };
    GU_Detail *in = g->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    // The SOP_SORT constants serve as point menu indices as they are; the primitive rows subtract
    // one for the entry their menu lacks.
    struct Case {
        const char *menu;
        int index;
        const char *parm;
    } cases[] = {
        {"ptsort", SOP_SORT_PROXIMITY, "pointprox"},
        {"ptsort", SOP_SORT_VECTOR, "pointdir"},
        {"primsort", SOP_SORT_PROXIMITY - 1, "primprox"},
        {"primsort", SOP_SORT_VECTOR - 1, "primdir"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.menu) + " " + std::to_string(k.index));
        SOP_Node *s = make("sort");
        s->setInput(0, g);
        s->setInt(k.menu, k.index, 0, 0);
        for (int c = 0; c < 3; c++)
            s->setFloat(k.parm, c == 0 ? 1.0f : 0.5f, c, 0);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        // The offsets are looked up again in the output's own attribute lists, so nothing here
        // relies on the output having the input's data layout.
        const int pt = out->pointAttribs().offsetOf(out->pointAttribs().find("_len_", GB_ATTRIB_FLOAT));
        const int pr =
            out->primitiveAttribs().offsetOf(out->primitiveAttribs().find("_len_", GB_ATTRIB_FLOAT));
        // Must hold before the loops, which use the offsets to reach into each element's data.
        ASSERT_GE(pt, 0);
        ASSERT_GE(pr, 0);
        // Each element still carries the value its input element had, found
        // by position (points, any twin at the same position passing) or by
        // the positions of its vertices (primitives).
        auto samePos = [](const UT_Vector4 &a, const UT_Vector4 &b) {
            // Exact comparison is right here because a sort only moves elements and has no cause
            // to recompute a position.
            return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
        };
        for (unsigned i = 0; i < out->numPoints(); i++) {
            const float got = *out->point(i)->getData().floatAt(pt);
            bool found = false;
            // The value picks out a single input point: an output point holding 117 must lie
            // exactly where input point 17 lies. Values swapped between points at different
            // positions therefore fail.
            for (unsigned j = 0; j < in->numPoints(); j++)
                found = found || (got == 100.0f + float(j) &&
                                  samePos(in->point(j)->getPos(), out->point(i)->getPos()));
            EXPECT_TRUE(found) << "point " << i << " holds " << got;
        }
        for (unsigned i = 0; i < out->numPrimitives(); i++) {
            const GEO_Primitive *a = out->primitive(i);
            const float got = *a->getData().floatAt(pr);
            bool found = false;
            // The stop at the first match is needed because found is overwritten on each pass;
            // going on, a later primitive that differs would reset it to false.
            for (unsigned j = 0; j < in->numPrimitives() && !found; j++) {
                const GEO_Primitive *b = in->primitive(j);
                // Equal vertex counts are required first, so the loop below never asks b for a
                // vertex it lacks. Vertices are compared pairwise in order, so a primitive whose
                // corners were reordered does not match either.
                bool same = got == 200.0f + float(j) && a->getVertexCount() == b->getVertexCount();
                for (int v = 0; same && v < a->getVertexCount(); v++)
                    same = samePos(a->getVertex(unsigned(v)).getPos(),
                                   b->getVertex(unsigned(v)).getPos());
                found = same;
            }
            EXPECT_TRUE(found) << "primitive " << i << " holds " << got;
        }
    }
}

TEST_F(SOP_SortTest, OrderedGroupsFollowTheirMembers)
{
    auto *g = geo(3);
    g->onCook = [](soptest::TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        buildLattice(*d);
        GB_PointGroup *grp = d->pointGroups().newGroup("picked");
        grp->setOrdered(1);
        // The members are added in neither rising nor falling order. A group rebuilt in numbering
        // order after the sort would read 9, 22, 30, 37 and fail the comparison below.
        for (int k : {30, 2, 17, 9})
            grp->add(d->point(unsigned(k)), 1);
    };
    SOP_Node *sort = make("sort");
    sort->setInput(0, g);
    sort->setInt("ptsort", SOP_SORT_REVERSE, 0, 0);
    GU_Detail *out = sort->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(sort);
    GB_PointGroup *grp = out->pointGroups().find("picked");
    ASSERT_NE(grp, nullptr);
    // Reversed: old k is now 39 - k; the group keeps its own order and
    // finds every member.
    std::vector<int> members;
    // Walking with the group gives its members in the group's own order, while contains asks for
    // membership by point. Both are checked, since either could be left stale when the points are
    // renumbered.
    for (GEO_Point *p = out->points().head(grp); p; p = out->points().next(p, grp)) {
        members.push_back(p->getNum());
        EXPECT_TRUE(grp->entryList()->contains(p, nullptr));
    }
    // In the order of adding: 39 - 30 = 9, 39 - 2 = 37, 39 - 17 = 22 and 39 - 9 = 30.
    EXPECT_EQ(members, (std::vector<int>{9, 37, 22, 30}));
}

// A project written with our archive writer: a box whose points sort
// along the -Z axis of an object and whose primitives shift by a keyed
// offset, loaded through the director and cooked at two frames.
class SOP_SortProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

// The archive is written to disk, read by the kvnread command and then cooked through the nodes it
// created, so parameters, channel, input wiring and the reference to the other object all come
// from stored text.
TEST_F(SOP_SortProjectTest, ObjectAxisAndAnimatedShift)
{
    const std::string project = dir.file("sort.kvn");
    {
        // The enclosing block closes the stream, and so flushes the file, before kvnread opens it.
        // Binary mode keeps the archive's bytes as written.
        std::ofstream f(project, std::ios::binary);
        // Index 10 of ptsort is the object method and index 6 of primsort the shift. The channel
        // runs primoffset linearly from 0 to 4 over one second, and the def entry wires box1 to
        // input 0 of the sort.
        f << optest::writeArchive({
            {"obj/axis1.init", "type = geo\n"},
            {"obj/axis1.parm", "{\n    t\t( 0 0 5 )\n}\n"},
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/box1.init", "type = box\n"},
            {"obj/geo1/box1.parm",
             "{\n    size\t( 2 4 6 )\n    t\t( 0.5 0 0 )\n    consolidatepts\t( 1 )\n    texture\t( 0 )\n}\n"},
            {"obj/geo1/sort1.init", "type = sort\n"},
            {"obj/geo1/sort1.parm",
             "{\n    ptsort\t( 10 )\n    pointobj\t( axis1 )\n    primsort\t( 6 )\n}\n"},
            {"obj/geo1/sort1.chn",
             "{\n    channel primoffset\n    {\n      segment { length = 1 "
             "value = 0 4 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/sort1.def", "inputs\n{\n0\tbox1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    // The cast gives null both for a missing node and for one of another type, so the check below
    // covers a sort that was loaded as something else.
    auto *sort = dynamic_cast<SOP_Sort *>(director->findNode("/obj/geo1/sort1"));
    ASSERT_NE(sort, nullptr) << err.str();
    // Checked on its own so that a channel lost in loading is reported as such, not as a wrong
    // primitive order at the second frame.
    ASSERT_NE(sort->getChannel("primoffset"), nullptr);
    auto *box = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/box1"));
    ASSERT_NE(box, nullptr);
    // Nothing on the box is keyed, so its geometry at time 0 serves as the unsorted input for both
    // frames.
    OP_Context c0(0.0f);
    GU_Detail *in = box->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPoints(), 8u);

    // The object at (0, 0, 5) looks down -Z; scaled by -1 in z it looks
    // down +Z.
    auto refs = soptest::sortReference(
        *in, {{"minus_z", "points", "vector", {0, 0, 5, 0, 0, -1}},
              {"plus_z", "points", "vector", {0, 0, 5, 0, 0, 1}},
              {"shift0", "prims", "shift", {0}},
              {"shift2", "prims", "shift", {2}}});
    ASSERT_EQ(refs.size(), 4u);
    struct Frame {
        float t;
        const char *shift;
    } frames[] = {{0.0f, "shift0"}, {0.5f, "shift2"}};
    // At 0.5 seconds the keyed offset is 4 * 0.5 = 2, hence shift2. The point order is expected to
    // be the same at both times, as the axis object does not move.
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        // The object's display geometry is asked for first, as a viewer would, and only has to
        // exist; the order is checked on the sort's own output.
        const GEO_Detail *shown = geo1->getDisplayGeometry(ctx.time);
        ASSERT_NE(shown, nullptr) << err.str();
        const GU_Detail *d = sort->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(soptest::pointsInOrder(*in, *d, refs["minus_z"]));
        EXPECT_TRUE(soptest::primsInOrder(*in, *d, refs[f.shift]));
    }
    // Turning the object around recooks the sort.
    director->getCommandManager()->execute("opparm /obj/axis1 s ( 1 1 -1 )", 0, &out, &err, 1);
    const GU_Detail *d = sort->getCookedGeo(c0);
    ASSERT_NE(d, nullptr) << err.str();
    // The object stays at (0, 0, 5), so both references share that origin and differ in direction
    // alone. This is not simply the earlier list reversed: corners at equal distance keep their
    // input order in both.
    EXPECT_TRUE(soptest::pointsInOrder(*in, *d, refs["plus_z"]));
}

} // namespace
