// The add operator: pattern words walked as a Python transcription of the
// pattern walk says (order and repeats kept, rejected words warned), the
// placed points and their variables, the group modes, Keep and Remove, and
// the bound on the vertices patterns may walk.
#include "tests/sop/SopTestFixture.h"

#include "geo/GEO_PrimPoly.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Add.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopLayout.h"

namespace {

using soptest::SopFixture;

// Each test makes fresh operator nodes through the fixture, sets parameters, cooks, and compares
// the resulting detail with hand-written polygons or with the reference script's rows. A test may
// set more parameters on a node and cook it again, so it also relies on a cook leaving nothing
// behind from the one before. Details are checked for null before use, since a failed cook returns
// no detail.
class SOP_AddTest : public SopFixture {
protected:
    // Lists the point number under each vertex in vertex order, so both the order and the repeats
    // of a walk show. Closing a polygon adds no entry of its own. The numbers are those the points
    // hold at the time of the call, after any renumbering by the cook.
    static std::vector<int> vertices(const GEO_Primitive *p)
    {
        std::vector<int> out;
        for (int i = 0; i < p->getVertexCount(); i++)
            out.push_back(int(p->getVertex(unsigned(i)).getPt()->getNum()));
        return out;
    }
    // Makes an add node and wires input to slot 0. A null input leaves the slot unconnected, which
    // is how tests get a detail holding only placed points. The result is null if the made node is
    // not a SOP_Add.
    SOP_Add *add(SOP_Node *input)
    {
        auto *a = dynamic_cast<SOP_Add *>(make("add"));
        if (a && input)
            a->setInput(0, input);
        return a;
    }
};

// Pins the order of the parameter table as well as its contents, because the later checks reach
// templates by index. The index runs: 0 the first switcher, 1 to 18 six triples of toggle,
// position and weight, 19 keep, 20 the second switcher, 21 to 32 six pairs of pattern and closed
// flag, then 33 to 37 from group to remove.
TEST_F(SOP_AddTest, ParameterLayout)
{
    std::vector<std::string> expected = {
        "stdswitcher|0x409|2|19,2||",
    };
    for (int i = 0; i < 6; i++) {
        const std::string n = std::to_string(i);
        expected.push_back("usept" + n + "|0x101|1|0||");
        expected.push_back("pt" + n + "|0x212|3|0,0,0||");
        expected.push_back("weight" + n + "|0x202|1|1|h0.0001..s1000|");
    }
    expected.push_back("keep|0x101|1|0||");
    expected.push_back("switcher|0x20000401|2|12,4||");
    for (int i = 0; i < 6; i++) {
        const std::string n = std::to_string(i);
        expected.push_back("prim" + n + "|0x3|1|||");
        expected.push_back("closed" + n + "|0x101|1|0||");
    }
    expected.push_back("group|0x3|1|||*");
    expected.push_back("add|0x1|1|0||all,group,skip,sep");
    expected.push_back("inc|0x302|1|2|h2..s20|");
    expected.push_back("closedall|0x101|1|0||");
    expected.push_back("remove|0x101|1|0||");
    const std::vector<std::string> got = soppacktest::describeAll(SOPgetAddTemplates());
    // Must stop the test on a mismatch: the loop below indexes both lists by the size of got.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]) << "template " << i;
    const PRM_Template *t = SOPgetAddTemplates();
    // Index 33 is the group string: 1 switcher + 18 point entries + keep + switcher + 12 polygon
    // entries come before it.
    EXPECT_EQ(t[33].getChoiceListPtr(), &SOPpointGroupMenu());
    // Weights are held above 0 (hard minimum), the slider ends at 1000.
    for (int i = 0; i < 6; i++) {
        // The weight of point i is the third of its triple, so the indices run 3, 6, up to 18.
        ASSERT_NE(t[3 + 3 * i].getRangePtr(), nullptr);
        EXPECT_TRUE(t[3 + 3 * i].getRangePtr()->isMinRestricted());
        EXPECT_FALSE(t[3 + 3 * i].getRangePtr()->isMaxRestricted());
    }
    // The export levels: the point toggles 1, the polygon strings 2.
    for (int i = 0; i < 38; i++) {
        // Toggles sit at 1, 4, up to 16 and pattern strings at 21, 23, up to 31. The two ranges do
        // not overlap, so the order of the nested choice below does not matter.
        const bool pointToggle = i >= 1 && i <= 16 && (i - 1) % 3 == 0;
        const bool polygon = i >= 21 && i <= 31 && (i - 21) % 2 == 0;
        EXPECT_EQ(t[i].getExtendedType(), pointToggle ? 1 : polygon ? 2 : 0) << i;
    }
    const OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("add");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getVariableCount(), 19);
    ASSERT_NE(type->getVariable("SIZEZ"), nullptr);
    EXPECT_EQ(type->getVariable("SIZEZ")->id, SOP_ADD_SIZEZ);
}

// Gives each word to the script and to a node of its own, on an input with the same number of
// points, so a warning or polygon from one case cannot reach the next.
TEST_F(SOP_AddTest, PatternWordsWalkAsTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *id;
        int points;
        const char *word;
    } cases[] = {
        {"up", 4, "0-3"},        {"down", 4, "3-0"},        {"single", 4, "2"},
        {"step", 10, "0-9:2"},   {"take2of3", 10, "0-9:2,3"}, {"downstep", 10, "9-2:3"},
        {"not", 6, "!2-4"},      {"notstep", 6, "!2-4:2"},  {"notdown", 6, "!4-2"},
        {"clamped", 10, "12"},   {"clampedrange", 10, "7-40"}, {"all", 5, "*"},
        {"allstep", 7, "*:3"},   {"text", 5, "abc"},        {"negative", 10, "-1"},
        {"subindex", 10, "1.2"}, {"openend", 10, "4-"},     {"emptystep", 10, "2:"},
        {"halfstar", 6, "*-3"},  {"bothstars", 6, "*-*"},  {"letters", 6, "abc-2"},
        {"threeends", 6, "1-2-3"}, {"takemore", 10, "0-5:3,2"}, {"downtake", 10, "5-2:2,3"},
        {"zerostep", 10, "0-5:0"}, {"zerotake", 10, "0-5:0,2"},
    };
    std::string input;
    // One record a line: id, point count, word. The script's rows are looked up by id, so ids must
    // stay unique, and a word must not hold a space.
    for (const Case &c : cases)
        input += std::string("walk ") + c.id + " " + std::to_string(c.points) + " " + c.word + "\n";
    sopgentest::Lines ref;
    ASSERT_TRUE(sopgentest::runReference(input, ref));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.word);
        ASSERT_EQ(ref[c.id].size(), 1u);
        const std::vector<std::string> &want = ref[c.id][0];
        SOP_Add *a = add(geo(c.points));
        a->setString(UT_String(c.word), "prim0", 0, 0);
        GU_Detail *d = a->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(a);
        // The input's polygon, then the pattern's.
        ASSERT_EQ(d->numPrimitives(), 2u);
        const std::vector<int> got = vertices(d->primitive(1));
        // findError gives an index, negative when the error is absent, so index 0 already counts
        // as found.
        const bool warned = a->getErrorManager().findError("SOP", 9) >= 0;
        // An empty row is not a rejection: it means the word is valid but walks no vertex, and
        // then the polygon must be empty without a warning.
        if (!want.empty() && want[0] == "rejected") {
            EXPECT_TRUE(warned);
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_FALSE(warned) << errors(a);
            std::vector<int> expect;
            for (const std::string &w : want)
                expect.push_back(std::stoi(w));
            EXPECT_EQ(got, expect);
        }
    }
}

TEST_F(SOP_AddTest, PatternsKeepRepeatsAndStopAtARejectedWord)
{
    SOP_Add *a = add(geo(4));
    a->setString(UT_String("0 1 2 0"), "prim0", 0, 0);
    // The flag and the repeated 0 are independent: the closed polygon still has four vertices, the
    // last on the same point as the first.
    a->setInt("closed0", 1, 0, 0);
    // The bad word is in the middle on purpose: 3 is walked, 1.2 is rejected, and the 0 after it
    // must not appear.
    a->setString(UT_String("3 1.2 0"), "prim1", 0, 0);
    a->setString(UT_String("0-3"), "prim2", 0, 0);
    GU_Detail *d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    // The second pattern keeps the vertex walked before its bad word; the
    // third is not built.
    ASSERT_EQ(d->numPrimitives(), 3u);
    EXPECT_EQ(vertices(d->primitive(1)), (std::vector<int>{0, 1, 2, 0}));
    EXPECT_TRUE(static_cast<GEO_PrimPoly *>(d->primitive(1))->isClosed());
    EXPECT_EQ(vertices(d->primitive(2)), (std::vector<int>{3}));
    EXPECT_FALSE(static_cast<GEO_PrimPoly *>(d->primitive(2))->isClosed());
    EXPECT_GE(a->getErrorManager().findError("SOP", 9), 0);
    EXPECT_EQ(a->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);

    // More than the words one pattern may hold: an empty polygon, no word.
    std::string many;
    for (int i = 0; i < 512; i++)
        many += "0 ";
    a->setString(UT_String(many.c_str()), "prim0", 0, 0);
    // The other two patterns are cleared so that only the overlong one is left. Otherwise prim1
    // would warn again and the severity check below would fail.
    a->setString(UT_String(""), "prim1", 0, 0);
    a->setString(UT_String(""), "prim2", 0, 0);
    d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    ASSERT_EQ(d->numPrimitives(), 2u);
    EXPECT_EQ(d->primitive(1)->getVertexCount(), 0);
    // Also shows that the warning of the previous cook on this node is gone.
    EXPECT_LT(a->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);

    // No points: every word is rejected.
    SOP_Add *empty = add(nullptr);
    empty->setString(UT_String("0"), "prim0", 0, 0);
    ASSERT_NE(empty->getCookedGeo(ctx), nullptr);
    EXPECT_GE(empty->getErrorManager().findError("SOP", 9), 0);
}

// Complemented ranges over a large input walk as many vertices as it has
// points: unbounded, a synth's patterns could make polygons past memory, so
// a walk stops (-1) once it would pass its limit.
TEST_F(SOP_AddTest, WalkedVerticesAreBounded)
{
    std::vector<int> out;
    EXPECT_EQ(SOP_Add::walkWord("!3", 100, out, 1000), 1);
    EXPECT_EQ(out.size(), 99u);
    out.clear();
    // The word would walk 100 vertices against a limit of 10. The ten walked before the stop stay
    // in out, so a caller that sees -1 still holds a partial walk.
    EXPECT_EQ(SOP_Add::walkWord("0-99", 100, out, 10), -1);
    EXPECT_EQ(out.size(), 10u);
}

TEST_F(SOP_AddTest, PlacedPointsAndTheirVariables)
{
    SOP_Add *a = add(nullptr);
    a->setInt("usept0", 1, 0, 0);
    a->setFloat("pt0", 1, 0, 0);
    a->setFloat("pt0", 2, 1, 0);
    a->setFloat("pt0", 3, 2, 0);
    a->setFloat("weight0", 0.5f, 0, 0);
    // Slot 1 is left off to show that point numbers follow the enabled slots, not the slot index:
    // slot 2 makes point 1.
    a->setInt("usept2", 1, 0, 0);
    a->setFloat("pt2", -1, 0, 0);
    GU_Detail *d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    ASSERT_EQ(d->numPoints(), 2u);
    const UT_Vector4 p = d->point(0)->getPos();
    EXPECT_EQ(p.x(), 1);
    EXPECT_EQ(p.y(), 2);
    EXPECT_EQ(p.z(), 3);
    EXPECT_EQ(p.w(), 0.5f);
    EXPECT_EQ(d->point(1)->getPos().x(), -1);
    // The ids of the six point variables are consecutive, so PT0 + i reads slot i. Slots 0 and 2
    // give points 0 and 1, and the unused slot 1 reads -1.
    EXPECT_EQ(a->evalVariableValue(SOP_ADD_PT0), 0);
    EXPECT_EQ(a->evalVariableValue(SOP_ADD_PT0 + 1), -1);
    EXPECT_EQ(a->evalVariableValue(SOP_ADD_PT0 + 2), 1);
    // N is the last point number, not the count: 1 for two points.
    EXPECT_EQ(a->evalVariableValue(SOP_ADD_N), 1);
    // Without an input the box variables read 0.
    EXPECT_EQ(a->evalVariableValue(SOP_ADD_SIZEX), 0);

    // With an input, the box of input 0 feeds $CEX .. $SIZEZ: the test
    // geometry's points lie at x = 0 .. 4, y = 2.
    SOP_Add *b = add(geo(5, 2));
    b->setInt("usept0", 1, 0, 0);
    // The box is 4 wide in x and centred at 2 in y, so x becomes 6. The placed point follows input
    // points 0 to 4 and is number 5.
    ASSERT_TRUE(sopgentest::setExpression(b, "pt0", 0, "$SIZEX + $CEY"));
    d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    ASSERT_EQ(d->numPoints(), 6u);
    EXPECT_FLOAT_EQ(d->point(5)->getPos().x(), 4 + 2);
    EXPECT_EQ(b->evalVariableValue(SOP_ADD_PT0), 5);
}

// The expected lists also fix what happens to remainders. Groups of 3 on 7 points leave point 6 as
// a polygon of one vertex. Skip 2 on 6 points steps by 2 from 0 and from 1, while on 3 points it
// gives one polygon through all of them.
TEST_F(SOP_AddTest, GroupModesSplitTheirPoints)
{
    struct Case {
        const char *what;
        int points, mode, n;
        std::vector<std::vector<int>> polygons;
    } cases[] = {
        {"all points", 4, SOP_ADD_ALL, 2, {{0, 1, 2, 3}}},
        {"groups of 3 on 7", 7, SOP_ADD_GROUPS, 3, {{0, 1, 2}, {3, 4, 5}, {6}}},
        {"groups of 3 on 2", 2, SOP_ADD_GROUPS, 3, {{0, 1}}},
        {"skip 2 on 6", 6, SOP_ADD_SKIP, 2, {{0, 2, 4}, {1, 3, 5}}},
        {"skip 2 on 3", 3, SOP_ADD_SKIP, 2, {{0, 1, 2}}},
        {"N below 2 counts as 2", 4, SOP_ADD_GROUPS, 1, {{0, 1}, {2, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Add *a = add(geo(c.points));
        a->setInt("switcher", 1, 0, 0);
        a->setInt("add", c.mode, 0, 0);
        a->setInt("inc", c.n, 0, 0);
        a->setInt("closedall", 1, 0, 0);
        GU_Detail *d = a->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(a);
        // The input's own polygon comes first, so polygon k of the case is primitive k + 1.
        ASSERT_EQ(d->numPrimitives(), 1 + c.polygons.size());
        for (size_t k = 0; k < c.polygons.size(); k++) {
            EXPECT_EQ(vertices(d->primitive(unsigned(k + 1))), c.polygons[k]);
            EXPECT_TRUE(static_cast<GEO_PrimPoly *>(d->primitive(unsigned(k + 1)))->isClosed());
        }
    }

    // Each group separately, and a pattern naming nothing.
    auto *input = geo(6);
    // The groups are made inside the input's cook, so they are in the detail that the add node
    // receives.
    input->onCook = [](soptest::TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        GB_PointGroup *a = d->pointGroups().newGroup("ga");
        GB_PointGroup *b = d->pointGroups().newGroup("gb");
        // The second argument makes the membership ordered. Without it the polygon below could not
        // be expected to run 4, 1, 0.
        for (int i : {4, 1, 0})
            a->add(d->point(unsigned(i)), 1);
        for (int i : {5, 3})
            b->add(d->point(unsigned(i)), 1);
    };
    SOP_Add *sep = add(input);
    sep->setInt("switcher", 1, 0, 0);
    sep->setInt("add", SOP_ADD_EACH, 0, 0);
    sep->setString(UT_String("g*"), "group", 0, 0);
    GU_Detail *d = sep->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(sep);
    ASSERT_EQ(d->numPrimitives(), 3u);
    EXPECT_EQ(vertices(d->primitive(1)), (std::vector<int>{4, 1, 0}));
    EXPECT_EQ(vertices(d->primitive(2)), (std::vector<int>{5, 3}));
    sep->setString(UT_String("nosuch"), "group", 0, 0);
    // A group pattern that matches nothing fails the cook, unlike a rejected word in a polygon
    // pattern, which only warns and still gives a detail.
    EXPECT_EQ(sep->getCookedGeo(ctx), nullptr);
    EXPECT_GE(sep->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0);
}

TEST_F(SOP_AddTest, KeepAndRemoveUnusedPoints)
{
    SOP_Add *a = add(geo(5));
    a->setInt("keep", 1, 0, 0);
    a->setInt("usept0", 1, 0, 0);
    // Point 5 is the one placed by slot 0 on top of input points 0 to 4, so this works only if
    // points are placed before patterns are walked.
    a->setString(UT_String("0 2 5"), "prim0", 0, 0);
    GU_Detail *d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    // The input's polygon is gone, its points stay, the added point joins.
    EXPECT_EQ(d->numPoints(), 6u);
    ASSERT_EQ(d->numPrimitives(), 1u);
    EXPECT_EQ(vertices(d->primitive(0)), (std::vector<int>{0, 2, 5}));

    // Cooks the same node again with a second placed point that no polygon uses: 5 input points
    // and 2 placed make 7, and removing 4 leaves 3.
    a->setInt("usept1", 1, 0, 0);
    a->setInt("remove", 1, 0, 0);
    d = a->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(a);
    // Points 1, 3, 4 and the unused added point 6 go.
    EXPECT_EQ(d->numPoints(), 3u);
    ASSERT_EQ(d->numPrimitives(), 1u);
    // The same polygon as before under new numbers: the remaining points 0, 2 and 5 close up to 0,
    // 1 and 2.
    EXPECT_EQ(vertices(d->primitive(0)), (std::vector<int>{0, 1, 2}));
    // The x value proves which point stayed: input points have x equal to their old number, so
    // point 1 is the former point 2.
    EXPECT_EQ(d->point(1)->getPos().x(), 2);
}

} // namespace
