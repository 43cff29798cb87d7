// The refine operator: its parameter layout, the position lists it builds,
// its operations on a NURB grid and curve, its errors, and a project
// loaded through the director with an animated position.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Refine.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;

// These tests cook small networks and judge the refine operator by counting, since each inserted
// knot adds one control column, row or curve vertex. Some call the parameter templates and the
// position builder directly, with no cook. The grid tests get new nodes from a helper for each
// case, so settings never carry over. The project tests write an archive, load it with a command,
// find the nodes by path and cook them at several times, comparing the result with the geometry
// upstream of the operator.
class SOP_RefineTest : public SopFixture {
protected:
    // A 4 x 4 bicubic NURB grid wired into a refine.
    SOP_Node *refineOfGrid()
    {
        // Four control points are the fewest a cubic direction can have, so the grid is a single
        // span with no interior knots. Any column or row above 4 in a cooked result was therefore
        // put there by the refine.
        SOP_Node *grid = make("grid");
        grid->setInt("type", 2, 0, 0);
        grid->setInt("rows", 4, 0, 0);
        grid->setInt("cols", 4, 0, 0);
        SOP_Node *refine = make("refine");
        refine->setInput(0, grid);
        return refine;
    }
};

TEST_F(SOP_RefineTest, ParameterLayout)
{
    // Each row holds what one template must report. The defaults are text: the components as a
    // stream prints them, joined by single spaces. When rangeMin is 0 no range is expected and lo
    // and hi are not read. The switcher's defaults 3, 4 and 1 match the rows after it: three for
    // refining, four for unrefining, one for subdividing.
    struct Row {
        const char *token;
        unsigned type;
        int size, extended;
        const char *defaults;
        int rangeMin, rangeMax; // range flags, 0: no range
        float lo, hi;
    } rows[] = {
        {"group", 0x3, 1, 0, "", 0, 0, 0, 0},
        {"firstu", 0x101, 1, 1, "1", 0, 0, 0, 0},
        {"domainu1", 0x202, 1, 0, "0.25", 3, 3, 0, 1},
        {"secondu", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainu2", 0x202, 1, 0, "0.75", 3, 3, 0, 1},
        {"divsu", 0x302, 1, 0, "2", 3, 1, 2, 20},
        {"firstv", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainv1", 0x202, 1, 0, "0.25", 3, 3, 0, 1},
        {"secondv", 0x101, 1, 1, "0", 0, 0, 0, 0},
        {"domainv2", 0x202, 1, 0, "0.75", 3, 3, 0, 1},
        {"divsv", 0x302, 1, 0, "2", 3, 1, 2, 20},
        {"stdswitcher", 0x20000401, 3, 0, "3 4 1", 0, 0, 0, 0},
        {"refineu", 0x302, 1, 0, "1", 3, 1, 1, 10},
        {"refinev", 0x302, 1, 0, "1", 3, 1, 1, 10},
        {"refinespace", 0x1, 1, 0, "0", 0, 0, 0, 0},
        {"unrefineu", 0x302, 1, 0, "1", 3, 1, 1, 10},
        {"unrefinev", 0x302, 1, 0, "1", 3, 1, 1, 10},
        {"tolu", 0x202, 1, 0, "0.01", 3, 1, 0, 10},
        {"tolv", 0x202, 1, 0, "0.01", 3, 1, 0, 10},
        {"subdivspace", 0x1, 1, 0, "0", 0, 0, 0, 0},
    };
    const PRM_Template *t = SOPgetRefineTemplates();
    // The index outlives the loop because the entry after the last row is checked too: its type
    // must be 0, which ends the list.
    size_t i = 0;
    for (; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        // A type of 0 here means the list ended early. The assertion stops the test before later
        // rows read past the end.
        ASSERT_NE(t[i].getType(), 0u);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        EXPECT_EQ(t[i].getVectorSize(), r.size);
        EXPECT_EQ(t[i].getExtendedType(), r.extended);
        std::ostringstream got;
        for (int k = 0; k < r.size; k++) {
            const PRM_Default *d = t[i].getDefault(k);
            ASSERT_NE(d, nullptr);
            if (k)
                got << " ";
            // Type 0x3 is the row whose default is a string, and a null string counts as empty.
            // The other rows are read as numbers, so the switcher is compared by its counts here
            // and by its labels further down.
            if (r.type == 0x3)
                got << (d->getString() ? d->getString() : "");
            else
                got << d->getFloat();
        }
        EXPECT_EQ(got.str(), r.defaults);
        const PRM_Range *range = t[i].getRangePtr();
        if (!r.rangeMin) {
            EXPECT_EQ(range, nullptr);
            continue;
        }
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->getMinFlags(), r.rangeMin);
        EXPECT_EQ(range->getMaxFlags(), r.rangeMax);
        EXPECT_FLOAT_EQ(float(range->getMin()), r.lo);
        EXPECT_FLOAT_EQ(float(range->getMax()), r.hi);
    }
    EXPECT_EQ(t[i].getType(), 0u);
    // Compared by address: the group parameter must use the shared primitive group menu itself,
    // not a copy with the same entries.
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    const std::vector<std::string> spacing = {"domain", "arc"};
    // Positions in the table above: 14 is refinespace and 19 is subdivspace. Adding or moving a
    // row shifts these and the 11 used below.
    for (int k : {14, 19}) {
        ASSERT_NE(t[k].getChoiceListPtr(), nullptr);
        EXPECT_EQ(listedTokens(t[k].getChoiceListPtr()->getItems(), 10), spacing);
    }
    // Entry 11 is the switcher. Each of its defaults carries two things, the number of parameters
    // on a page and the page's label.
    const PRM_Default *pages = t[11].getDefaults();
    EXPECT_STREQ(pages[0].getString(), "Refine");
    EXPECT_STREQ(pages[1].getString(), "Unrefine");
    EXPECT_STREQ(pages[2].getString(), "Subdivide");
}

TEST_F(SOP_RefineTest, PositionListsFromTheBounds)
{
    // A bound of -1 stands for a value that is switched off. With both bounds on, divisions counts
    // positions including the two ends, so 5 over 0 to 1 gives steps of 1/4. With one bound on,
    // divisions is ignored, and only unrefine lists the single position twice.
    struct Case {
        const char *what;
        float a, b;
        int divisions, operation;
        std::vector<float> want;
    } cases[] = {
        {"the default first value", 0.25f, -1, 2, SOP_REFINE_REFINE, {0.25f}},
        {"bounds reversed, three divisions", 0.75f, 0.25f, 3, SOP_REFINE_REFINE,
         {0.25f, 0.5f, 0.75f}},
        {"second only, unrefine", -1, 0.75f, 2, SOP_REFINE_UNREFINE, {0.75f, 0.75f}},
        {"second only, subdivide", -1, 0.75f, 2, SOP_REFINE_SUBDIVIDE, {0.75f}},
        {"no values", -1, -1, 5, SOP_REFINE_REFINE, {}},
        {"five divisions", 0, 1, 5, SOP_REFINE_REFINE, {0, 0.25f, 0.5f, 0.75f, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> got;
        // The return value must equal the length of the list that is filled in.
        EXPECT_EQ(SOP_Refine::positions(c.a, c.b, c.divisions, c.operation, got),
                  int(c.want.size()));
        // Exact comparison works because every expected position is a multiple of 0.25, which a
        // float holds without rounding.
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(SOP_RefineTest, OperationsChangeTheGridAlongEachDirection)
{
    // Values along U add columns and values along V add rows. One position at the default count of
    // 1 gives 4 + 1 = 5, and a range with the default 2 divisions gives 4 + 2 = 6. Subdividing
    // puts its knot in three times, the degree of the cubic, hence 4 + 3 = 7. Unrefining finds no
    // interior knot to take out, so the grid stays at 4.
    struct Case {
        const char *what;
        int operation;
        int firstu, secondu, firstv, secondv;
        int cols, rows;
    } cases[] = {
        {"defaults: one U knot", SOP_REFINE_REFINE, 1, 0, 0, 0, 5, 4},
        {"U and V ranges", SOP_REFINE_REFINE, 1, 1, 1, 1, 6, 6},
        {"nothing on", SOP_REFINE_REFINE, 0, 0, 0, 0, 4, 4},
        {"subdivide at one U value", SOP_REFINE_SUBDIVIDE, 1, 0, 0, 0, 7, 4},
        {"unrefine a flat grid", SOP_REFINE_UNREFINE, 1, 1, 0, 0, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *refine = refineOfGrid();
        refine->setInt("stdswitcher", c.operation, 0, 0);
        // All four switches are set in each case because First U is on by default; leaving it
        // alone would insert a knot in the case with nothing on.
        refine->setInt("firstu", c.firstu, 0, 0);
        refine->setInt("secondu", c.secondu, 0, 0);
        refine->setInt("firstv", c.firstv, 0, 0);
        refine->setInt("secondv", c.secondv, 0, 0);
        GU_Detail *d = refine->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(refine);
        ASSERT_EQ(d->numPrimitives(), 1u);
        // The cast is unchecked. It relies on the grid's single primitive being a hull, which is
        // why the primitive count is asserted first.
        auto *h = static_cast<GEO_Hull *>(d->primitive(0));
        EXPECT_EQ(int(h->getNumCols()), c.cols);
        EXPECT_EQ(int(h->getNumRows()), c.rows);
    }
}

TEST_F(SOP_RefineTest, ErrorsEndTheCookAfterTheCopy)
{
    struct Case {
        const char *what;
        const char *group;
        float first;
        int divisions;
        const char *message;
    } cases[] = {
        {"a group naming nothing", "nosuch", 0.25f, 2, "Invalid group (nosuch)."},
        // Divisions have no hard upper bound, and every position is a knot
        // inserted into every primitive: a synth's expression asking for
        // 100000 would grow each primitive without limit, so the count is
        // capped and the cook ends with an error rather than running.
        {"too many divisions", "", 0.25f, 100000, "Too many divisions"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *refine = refineOfGrid();
        refine->setString(UT_String(c.group), "group", 0, 0);
        // The division count matters only when both values of a direction are on. Without this the
        // 100000 would collapse to one position and raise no error.
        refine->setInt("secondu", 1, 0, 0);
        refine->setFloat("domainu1", c.first, 0, 0);
        refine->setInt("divsu", c.divisions, 0, 0);
        GU_Detail *d = refine->getCookedGeo(ctx);
        EXPECT_NE(errors(refine).find(c.message), std::string::npos) << errors(refine);
        // The cook may hand back no geometry or the copied input. If there is a copy it must still
        // have 4 columns, which shows that nothing was inserted before the error.
        if (d) {
            ASSERT_EQ(d->numPrimitives(), 1u);
            EXPECT_EQ(static_cast<GEO_Hull *>(d->primitive(0))->getNumCols(), 4u);
        }
    }
}

TEST_F(SOP_RefineTest, ArcSpacingNeedsADirectionWithBothValues)
{
    // Uniform Arc Lengths only counts when a direction has both of its
    // values on. With First U alone it is ignored: NURB Count U 3 puts the
    // knot at 0.25 in three times on the cubic grid (4 + 3 columns), as
    // Uniform Domain Lengths does. With a range, domain spacing puts each
    // end in three times (4 + 6); arc spacing lays the count out along the
    // range instead, which must give another grid.
    auto columns = [&](int secondu, int arc) {
        SOP_Node *refine = refineOfGrid();
        refine->setInt("secondu", secondu, 0, 0);
        refine->setInt("refineu", 3, 0, 0);
        refine->setInt("refinespace", arc, 0, 0);
        GU_Detail *d = refine->getCookedGeo(ctx);
        EXPECT_NE(d, nullptr) << errors(refine);
        // The ASSERT macros return without a value, so they cannot be used in a lambda that
        // returns int; a plain test with an early return takes their place.
        if (!d || d->numPrimitives() != 1)
            return -1;
        auto *h = static_cast<GEO_Hull *>(d->primitive(0));
        EXPECT_EQ(int(h->getNumRows()), 4);
        return int(h->getNumCols());
    };
    EXPECT_EQ(columns(0, 0), 7);
    EXPECT_EQ(columns(0, 1), 7);
    EXPECT_EQ(columns(1, 0), 10);
    EXPECT_NE(columns(1, 1), 10);
}

TEST_F(SOP_RefineTest, ValueThatIsNotANumberCountsAsOff)
{
    // First U holds NaN and Second U 0.75: only the second value is 0 or
    // more, so a range of divisions becomes the one position 0.75 and the
    // cook inserts a single U knot without an error.
    SOP_Node *refine = refineOfGrid();
    refine->setInt("secondu", 1, 0, 0);
    // Every ordered comparison with NaN is false, so a check for 0 or more rejects it, while a
    // check for less than 0 would let it through as a valid position.
    refine->setFloat("domainu1", NAN, 0, 0);
    refine->setInt("divsu", 5, 0, 0);
    GU_Detail *d = refine->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(refine);
    EXPECT_EQ(errors(refine), "");
    ASSERT_EQ(d->numPrimitives(), 1u);
    // One knot gives 4 + 1 = 5 columns. Had the NaN counted as a bound, the five divisions would
    // have asked for five positions instead of one.
    EXPECT_EQ(static_cast<GEO_Hull *>(d->primitive(0))->getNumCols(), 5u);
}

// A project written with our archive writer: a NURB circle refined at an
// animated position, loaded through the director and cooked at two frames.
class SOP_RefineProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_RefineProjectTest, AnimatedPositionCooksAtTwoFrames)
{
    const std::string project = dir.file("refine.kvn");
    {
        // The inner block closes the stream, which flushes the archive to disk before the load
        // command opens it. Binary mode keeps line ends as written.
        std::ofstream f(project, std::ios::binary);
        // For each node, init gives the type, parm the constant values, chn the animated ones and
        // def the input wires and flags. The display flag on refine1 makes its output the geometry
        // the object shows.
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/circle1.init", "type = circle\n"},
            {"obj/geo1/circle1.parm", "{\n    type\t( 2 )\n    divs\t( 8 )\n}\n"},
            {"obj/geo1/refine1.init", "type = refine\n"},
            {"obj/geo1/refine1.parm", "{\n    refineu\t( 2 )\n}\n"},
            {"obj/geo1/refine1.chn",
             "{\n    channel domainu1\n    {\n      segment { length = 1 "
             "value = 0.1 0.6 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/refine1.def", "inputs\n{\n0\tcircle1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    // A dynamic_cast of null gives null, so the one assertion covers both a missing node and a
    // node of the wrong type, and prints what the load reported.
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *refine = dynamic_cast<SOP_Refine *>(director->findNode("/obj/geo1/refine1"));
    ASSERT_NE(refine, nullptr) << err.str();
    // Checked on its own because without a channel the position would stay constant, and the
    // failures further down would not point to the load.
    ASSERT_NE(refine->getChannel("domainu1"), nullptr);
    auto *circle = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/circle1"));
    ASSERT_NE(circle, nullptr);
    // The circle has no channels, so its cook at time 0 serves as the reference for both frames.
    // The curve taken from it is evaluated again inside the loop, so that geometry has to stay in
    // place while the refine cooks.
    OP_Context c0(0.0f);
    GU_Detail *in = circle->getCookedGeo(c0);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPrimitives(), 1u);
    auto *src = dynamic_cast<GEO_PrimNURBCurve *>(in->primitive(0));
    ASSERT_NE(src, nullptr);
    const std::vector<float> srcKnots = src->getBasis()->knots();
    int first, last;
    // Unit positions run over the valid interval of the basis, which can be narrower than the
    // whole knot vector, so the end knots are looked up by index instead of taking the first and
    // last.
    src->getBasis()->getValidInterval(first, last);
    const float k0 = src->getBasis()->getKnot(first), k1 = src->getBasis()->getKnot(last);
    const int srcVertices = src->getVertexCount();
    // The channel runs linearly from 0.1 to 0.6 over one second, so at 0.5 the position is 0.1 +
    // 0.5 * 0.5 = 0.35.
    struct Frame {
        float t, u;
    } frames[] = {{0.0f, 0.1f}, {0.5f, 0.35f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        auto *c = dynamic_cast<const GEO_PrimNURBCurve *>(shown->primitive(0));
        ASSERT_NE(c, nullptr);
        // NURB Count U 2: the knot twice, at the unit position's knot value.
        const float at = k0 + f.u * (k1 - k0);
        // Putting in a knot adds one knot and one control vertex, so a count of 2 raises both
        // totals by 2.
        EXPECT_EQ(c->getBasis()->getLength(), int(srcKnots.size()) + 2);
        EXPECT_EQ(c->getVertexCount(), srcVertices + 2);
        int found = 0;
        // The match has a tolerance because the knot value is computed separately here and may
        // differ by rounding. At least two matches are asked for, not exactly two, since the
        // circle could already have a knot at that value.
        for (float k : c->getBasis()->knots())
            found += std::fabs(k - at) < 1e-4f;
        EXPECT_GE(found, 2);
        // The shape is the circle's.
        for (int s = 0; s <= 16; s++) {
            // Seventeen samples, both ends included. Knot insertion must not change the curve, so
            // equal parameters have to give equal points even though the control vertices differ.
            const float r = k0 + (k1 - k0) * float(s) / 16.0f;
            UT_Vector4 a, b;
            c->evaluateAt(r, a, 0);
            src->evaluateAt(r, b, 0);
            EXPECT_NEAR(a.x(), b.x(), 1e-5f) << r;
            EXPECT_NEAR(a.y(), b.y(), 1e-5f) << r;
            EXPECT_NEAR(a.z(), b.z(), 1e-5f) << r;
        }
    }
}

TEST_F(SOP_RefineProjectTest, RaisedAndRefinedGridKeepsPointColoursBesideVertexUVs)
{
    // A 4 x 5 NURB grid coloured per point (a colour quadratic in x and y)
    // with a vertex uv on top, its orders raised by a basis operator (U to
    // 5, V to 3) and a knot inserted by a refine at an animated position:
    // the colours over the surface are those of the grid at every frame.
    const std::string project = dir.file("refinevalues.kvn");
    // Builds the text of one channel whose only segment is an expression. The expression goes
    // between double quotes, so it must not contain any itself.
    auto channel = [](const char *name, const char *e) {
        return std::string("    channel ") + name +
               "\n    {\n      segment { length = 0 expr = \"" + e + "\" }\n    }\n";
    };
    {
        std::ofstream f(project, std::ios::binary);
        // The chain is grid, point, vertex, basis, refine. The point operator comes first so that
        // the colours exist when the orders are raised, and the vertex operator adds uvs that the
        // two later operators must carry along with them.
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm",
             "{\n    type\t( 2 )\n    size\t( 4 3 )\n    rows\t( 4 )\n    cols\t( 5 )\n}\n"},
            {"obj/geo1/point1.init", "type = point\n"},
            {"obj/geo1/point1.parm", "{\n    doclr\t( 1 )\n}\n"},
            {"obj/geo1/point1.chn", "{\n" + channel("diffr", "$TX * $TX / 4") +
                                        channel("diffg", "0.5 + $TY * $TX / 3") +
                                        channel("diffb", "1 - $TY * $TY / 2") + "}\n"},
            {"obj/geo1/point1.def", "inputs\n{\n0\tgrid1\n}\nend\n"},
            {"obj/geo1/vertex1.init", "type = vertex\n"},
            {"obj/geo1/vertex1.parm", "{\n    douvw\t( 1 )\n    map\t( 0.25 0.5 0 )\n}\n"},
            {"obj/geo1/vertex1.def", "inputs\n{\n0\tpoint1\n}\nend\n"},
            {"obj/geo1/basis1.init", "type = basis\n"},
            {"obj/geo1/basis1.parm",
             "{\n    ubasis\t( 1 )\n    uraise\t( 1 )\n    orderu\t( 5 )\n"
             "    vbasis\t( 1 )\n    vraise\t( 1 )\n    orderv\t( 3 )\n}\n"},
            {"obj/geo1/basis1.def", "inputs\n{\n0\tvertex1\n}\nend\n"},
            {"obj/geo1/refine1.init", "type = refine\n"},
            {"obj/geo1/refine1.parm", "{\n    refineu\t( 1 )\n}\n"},
            {"obj/geo1/refine1.chn",
             "{\n    channel domainu1\n    {\n      segment { length = 1 "
             "value = 0.3 0.7 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/refine1.def", "inputs\n{\n0\tbasis1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *vertex = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/vertex1"));
    auto *basis = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/basis1"));
    auto *refine = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/refine1"));
    ASSERT_NE(vertex, nullptr) << err.str();
    ASSERT_NE(basis, nullptr) << err.str();
    ASSERT_NE(refine, nullptr) << err.str();
    // Returns nothing so that ASSERT can be used, but a failed one leaves only this lambda. The
    // list is cleared first, so after a failure it is empty and the size check in the loop below
    // catches it.
    auto colours = [](const GU_Detail *d, std::vector<float> &got) {
        got.clear();
        ASSERT_EQ(d->numPrimitives(), 1u);
        auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(0));
        ASSERT_NE(h, nullptr);
        soptest::sampleColoursAndPositions(*d, *h, 8, got);
    };
    // The two ends of the animated position: the knot goes in at 0.3 at time 0 and at 0.7 at time
    // 1.
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        std::vector<float> want;
        // The reference is sampled from vertex1, ahead of both operators under test.
        colours(vertex->getCookedGeo(ctx), want);
        GU_Detail *raised = basis->getCookedGeo(ctx);
        ASSERT_NE(raised, nullptr);
        auto *h = dynamic_cast<const GEO_Hull *>(raised->primitive(0));
        ASSERT_NE(h, nullptr);
        // Shows that the orders really were raised. If the basis operator did nothing, the colour
        // comparison would pass without testing it.
        EXPECT_EQ(static_cast<const GEO_SplineSurface *>(h)->getUBasis()->getOrder(), 5);
        GU_Detail *refined = refine->getCookedGeo(ctx);
        ASSERT_NE(refined, nullptr);
        // One knot along U adds one column, and a column holds one vertex per row.
        EXPECT_EQ(refined->primitive(0)->getVertexCount(),
                  raised->primitive(0)->getVertexCount() + int(h->getNumRows()));
        // The raised surface is compared as well as the refined one, so a failure tells which of
        // the two operators disturbed the colours.
        for (GU_Detail *d : {raised, refined}) {
            std::vector<float> got;
            colours(d, got);
            ASSERT_EQ(got.size(), want.size());
            // Each sample fills six floats, colour and position together, so the message gives the
            // sample and then the component: k = 13 prints as 2 1.
            for (size_t k = 0; k < got.size(); k++)
                EXPECT_NEAR(got[k], want[k], 2e-5) << (d == raised ? "raised " : "refined ")
                                                   << k / 6 << " " << k % 6;
        }
    }
}

} // namespace
