// The SOP node base: message texts of the family, the family cook (cached
// output, cook counter, temporary groups), cooked geometry of inputs,
// duplicating an input, group patterns on the output, group and material
// menus, and reading another object's display SOP.

#include "sop/SOP_Node.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "geo/GB_Group.h"
#include "gr/GR_DetailRender.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "tests/sop/SopTestFixture.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Error.h"
#include "util/UT_String.h"
#include "math/UT_Matrix4.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"

using soptest::SopFixture;
using soptest::TestGeo;

namespace {

struct MessageCase {
    int code;
    const char *argument;
    const char *text;
};

} // namespace

// Texts that begin with blanks or a tab keep them whole, and a message's
// later lines do not take the indentation of its first.
TEST(SOP_NodeMessagesTest, TextsKeepTheirLeadingWhiteSpace)
{
    kvtest::wireModules();
    const MessageCase cases[] = {
        {0, "", "Invalid source "},
        {2, "grp*", "Invalid group (grp*)."},
        {10, "12", "      Invalid point (12).\nNot that many points in the "
                   "current detail."},
        {14, nullptr, "Bad sop flag format. usage:\n"
                      "sopflags = [display on|off] [render on|off]"},
        {15, nullptr, "\tCannot compute normals for the input."},
        {16, nullptr, "\tOne of segment length/output divisions must be "
                      "non-zero for even length division."},
        {17, "a", "     Invalid object specified: \"a\""},
        {18, "b", "     Invalid sop specified: \"b\""},
        {57, nullptr, "\tnumber of points or primitives has changed since "
                      "softlock.  This may\ncause undefined deformations "
                      "when the SOP cooks."},
        {58, nullptr, "\tCould not softlock SOP (point numbers changed); "
                      "changing to hard lock.\nUnlock the SOP if you want "
                      "to lose modelling changes and re-cook."},
        {62, "bad op", "Qel error: bad op"},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.code);
        UT_String format, text;
        ASSERT_EQ(UTfindErrorMessage(format, "SOP", c.code, 3, 0, 0), 1);
        UTformatErrorMessage(text, format.buffer(), c.argument);
        EXPECT_STREQ(text.buffer(), c.text);
    }
}

using SOP_NodeTest = SopFixture;

TEST_F(SOP_NodeTest, CookCachesTheOutputAndGetCookedGeoCooksOnce)
{
    TestGeo *g = geo(4);
    GU_Detail *d = g->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, g->getOutputDetail());
    EXPECT_EQ(d->numPoints(), 4u);
    EXPECT_EQ(g->getCookedGeo(ctx), d);
    EXPECT_EQ(g->cooks, 1);
    // A family above the geometry layer reads the cache as a GEO_Detail.
    EXPECT_EQ(g->findCachedData(ctx), static_cast<GEO_Detail *>(d));
}

TEST_F(SOP_NodeTest, FailedCookGivesNullOrAnEmptyDetailWhenForced)
{
    TestGeo *g = geo(4);
    g->fail = true;
    EXPECT_EQ(g->getCookedGeo(ctx, 0), nullptr);
    EXPECT_GE(g->getErrorManager().getSeverity(), 3);
    GU_Detail *d = g->getCookedGeo(ctx, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 0u);
    EXPECT_EQ(g->getErrorManager().getNumErrors(), 0);
    EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
}

TEST_F(SOP_NodeTest, DuplicateInputCopiesAppendsOrReportsAMissingSource)
{
    TestGeo *src = geo(5, 1);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);

    GU_Detail into;
    into.appendPoint();
    EXPECT_LT(dst->duplicateInput(0, ctx, &into, 1), 3);
    EXPECT_EQ(into.numPoints(), 5u);
    EXPECT_EQ(into.numPrimitives(), 1u);
    // copy 0 keeps what the detail held.
    EXPECT_LT(dst->duplicateInput(0, ctx, &into, 0), 3);
    EXPECT_EQ(into.numPoints(), 10u);
    EXPECT_EQ(into.numPrimitives(), 2u);
    // The source's detail is untouched.
    EXPECT_EQ(src->getOutputDetail()->numPoints(), 5u);

    // No input: the destination is emptied and OP error 1 is reported.
    TestGeo *lone = geo(0);
    EXPECT_EQ(lone->duplicateInput(0, ctx, &into, 1), 3);
    EXPECT_EQ(into.numPoints(), 0u);
    EXPECT_EQ(lone->getErrorManager().findError("OP", 1), 0);
}

// A copy that the cook's budget stops reports the budget's message, not
// OP error 1: the source is not at fault.
TEST_F(SOP_NodeTest, DuplicateInputStoppedByTheBudgetNamesTheBudget)
{
    TestGeo *src = geo(5, 1);
    ASSERT_NE(src->getCookedGeo(ctx), nullptr);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);
    UT_FrameBudget budget;
    budget.setLimits(1, 0);
    budget.start(0);
    budget.beginCook(0);
    budget.charge(2);
    UT_Interrupt irq;
    irq.setBudget(&budget);
    OP_Context stopped(0.0f);
    stopped.interrupt = &irq;
    GU_Detail into;
    into.appendPoint();
    EXPECT_EQ(dst->duplicateInput(0, stopped, &into, 1), 3);
    EXPECT_EQ(into.numPoints(), 0u);
    EXPECT_LT(dst->getErrorManager().findError("OP", 1), 0) << errors(dst);
    EXPECT_NE(errors(dst).find("used up their budget"), std::string::npos) << errors(dst);
    budget.endCook();
}

TEST_F(SOP_NodeTest, DuplicateSourceCopiesOnlyWhenTheInputCookedAgain)
{
    TestGeo *src = geo(3, 1);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);
    int changed = -1;
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 3u);

    // A change of the output is not undone while the input stands still.
    dst->getOutputDetail()->appendPoint();
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 4u);

    // The input cooks again: copied again.
    src->points = 6;
    src->touch();
    ASSERT_TRUE(src->cook(ctx));
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 6u);

    // A discard of the cooked data forces the next copy.
    dst->destroyCookedData();
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 0u);
    dst->duplicateSource(0, ctx, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 6u);

    // No input: SOP error 0.
    TestGeo *lone = geo(0);
    EXPECT_EQ(lone->duplicateSource(0, ctx, &changed), 3);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(lone->getErrorManager().findError("SOP", 0), 0);
}

TEST_F(SOP_NodeTest, PatternGroupsLiveUntilTheEndOfTheCook)
{
    TestGeo *g = geo(6);
    GB_PrimitiveGroup *numbered = nullptr;
    GB_PrimitiveGroup *stored = nullptr;
    std::string tempName;
    g->onCook = [&](TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        GB_PrimitiveGroup *named = static_cast<GB_PrimitiveGroup *>(
            d->primitiveGroups().newGroup("sides", 0));
        named->add(d->primitive(0));
        stored = n.parsePrimitiveGroups("sides");
        numbered = n.parsePrimitiveGroupsCopy("0");
        ASSERT_NE(numbered, nullptr);
        tempName = numbered->getName();
    };
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    GU_Detail *d = g->getOutputDetail();
    // A single name gives the stored group itself; the copy is gone.
    EXPECT_EQ(stored, d->primitiveGroups().find("sides"));
    EXPECT_NE(stored, numbered);
    EXPECT_EQ(d->primitiveGroups().find(tempName.c_str()), nullptr);
    EXPECT_EQ(g->getGroupParser().numRecords(), 0);
}

TEST_F(SOP_NodeTest, ParseGroupsGivesPointsOfPrimitivesOrThePointGroup)
{
    TestGeo *g = geo(4);
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    GU_Detail *d = g->getOutputDetail();
    auto *prims = static_cast<GB_PrimitiveGroup *>(
        d->primitiveGroups().newGroup("faces", 0));
    prims->add(d->primitive(0));
    auto *pts = static_cast<GB_PointGroup *>(
        d->pointGroups().newGroup("corner", 0));
    pts->add(d->point(2));

    GB_PrimitiveGroup *pg = nullptr;
    GB_PointGroup *ptg = nullptr;
    EXPECT_EQ(g->parseGroups("faces", nullptr, &pg, &ptg), 1);
    EXPECT_EQ(pg, prims);
    ASSERT_NE(ptg, nullptr);
    EXPECT_EQ(ptg->entries(), 4);

    EXPECT_EQ(g->parseGroups("corner", nullptr, &pg, &ptg), 0);
    EXPECT_EQ(pg, nullptr);
    EXPECT_EQ(ptg, pts);

    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(g->parseGroups("nothing", nullptr, &pg, &ptg), 0);
    EXPECT_EQ(pg, nullptr);
    EXPECT_EQ(ptg, nullptr);
    EXPECT_EQ(UTgetErrorManager()->findError("SOP", 2), 0);
    g->getGroupParser().destroyAllTempGroups();
}

TEST_F(SOP_NodeTest, BypassedNodeShowsACopyOfItsFirstInput)
{
    TestGeo *src = geo(7);
    TestGeo *b = geo(2);
    b->setInput(0, src);
    b->setFlag('b', 1);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->numPoints(), 7u);
    EXPECT_NE(d, src->getOutputDetail());
    EXPECT_EQ(b->cooks, 0);
}

TEST_F(SOP_NodeTest, GroupMenuListsTheInputsGroupsSortedByNumberAware)
{
    TestGeo *src = geo(4);
    TestGeo *dst = geo(0);
    dst->setInput(0, src);
    PRM_Name items[8];
    // Not cooked yet: an empty list.
    dst->buildGroupMenu(0, items, 8, 3, 0);
    EXPECT_EQ(items[0].getToken(), nullptr);

    src->onCook = [](TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        for (const char *name : {"g10", "g9"})
            static_cast<GB_PrimitiveGroup *>(
                d->primitiveGroups().newGroup(name, 0))
                ->add(d->primitive(0));
        d->pointGroups().newGroup("pts", 0);
        d->pointGroups().newGroup("__hidden__", 1);
    };
    ASSERT_NE(src->getCookedGeo(ctx), nullptr);
    dst->buildGroupMenu(0, items, 8, 3, 0);
    std::vector<std::string> got;
    for (int i = 0; i < 8 && items[i].getToken(); i++)
        got.push_back(items[i].getToken());
    EXPECT_EQ(got, (std::vector<std::string>{"_separator_", "g9", "g10",
                                             "pts"}));
    // The list never fills the last slot: filling stops after the first
    // group in list order.
    dst->buildGroupMenu(0, items, 2, 2, 0);
    EXPECT_STREQ(items[0].getToken(), "g10");
    EXPECT_EQ(items[1].getToken(), nullptr);
}

TEST_F(SOP_NodeTest, ForEachGroupVisitsNumberedAndMatchingGroups)
{
    TestGeo *g = geo(6);
    std::vector<int> sizes;
    int wild = -1, numbered = -1, none = -1;
    g->onCook = [&](TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        static_cast<GB_PointGroup *>(d->pointGroups().newGroup("a1", 0))
            ->add(d->point(0));
        auto *a2 = static_cast<GB_PointGroup *>(
            d->pointGroups().newGroup("a2", 0));
        a2->add(d->point(1));
        a2->add(d->point(2));
        auto cb = static_cast<SOP_Node::GroupCallback>(&TestGeo::record);
        wild = n.forEachGroup("a*", cb, &sizes, 0);
        numbered = n.forEachGroup("0-3", cb, &sizes, 0);
        none = n.forEachGroup("zz", cb, &sizes, 0);
    };
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(wild, 1);
    EXPECT_EQ(numbered, 1);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(sizes, (std::vector<int>{1, 2, 4}));
}

// Splitting into parts: mode 0 whole, mode 1 runs of count members (one
// call when there are fewer than count), mode 2 and every other mode count
// parts dealt round robin (one call when there are fewer than twice count);
// a count below 2 counts as 2. The parts' sizes, worked by hand for five
// primitives, and the same for five points.
TEST_F(SOP_NodeTest, SubgroupSplitsByModeAndCount)
{
    struct Case {
        int mode, count;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {0, 2, {5}},       {1, 2, {2, 2, 1}}, {1, 6, {5}},    {1, 1, {2, 2, 1}},
        {2, 2, {3, 2}},    {2, 3, {5}},       {3, 3, {5}},    {3, 2, {3, 2}},
        {-1, 2, {3, 2}},   {7, 1, {3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count);
        TestGeo *g = geo(5);
        std::vector<int> prims, points;
        g->onCook = [&](TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            for (int i = 0; i < 4; i++) {
                auto *poly = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
                poly->appendVertex(d->point(unsigned(i)));
            }
            auto cb = static_cast<SOP_Node::GroupCallback>(&TestGeo::record);
            n.forEachPrimitiveSubgroup(cb, nullptr, &prims, c.mode, c.count, "t");
            n.forEachPointSubgroup(cb, nullptr, &points, c.mode, c.count, "t");
        };
        ASSERT_NE(g->getCookedGeo(ctx), nullptr);
        EXPECT_EQ(prims, c.sizes);
        EXPECT_EQ(points, c.sizes);
        net->destroyNode(g);
    }
}

TEST_F(SOP_NodeTest, EveryCookRaisesTheOutputsCookCounter)
{
    TestGeo *g = geo(3);
    EXPECT_EQ(g->getOutputDetail()->cookCount(), -1);
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(g->getOutputDetail()->cookCount(), 0);
    // Served from the cache: no cook, no change.
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(g->getOutputDetail()->cookCount(), 0);
    g->touch();
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(g->getOutputDetail()->cookCount(), 1);
    // A failed cook counts too.
    g->fail = true;
    g->touch();
    EXPECT_EQ(g->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(g->getOutputDetail()->cookCount(), 2);
}

// Groups parsed outside a cook stay recorded until the node dies; the node
// must not reach into its freed output for them (ASan watches this).
TEST_F(SOP_NodeTest, DestroyingANodeWithRecordedGroupsLeavesItsDetailAlone)
{
    TestGeo *g = geo(4);
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    ASSERT_NE(g->parsePointGroupsCopy("0-2"), nullptr);
    ASSERT_EQ(g->getGroupParser().numRecords(), 1);
    EXPECT_EQ(net->destroyNode(g), 1);
}

// The selection entries lead each kind: numbers in group order as runs
// "a-b " and single numbers "a ".
TEST_F(SOP_NodeTest, GroupMenuListsTheSelectionAsRunsOfNumbers)
{
    struct Case {
        const char *name;
        int primitives;
        std::vector<int> numbers;
        int ordered;
        const char *token;
    } cases[] = {
        {"runs and a single", 1, {0, 1, 2, 5}, 0, "0-2 5 "},
        {"single numbers", 1, {1, 3, 5}, 0, "1 3 5 "},
        {"group order", 1, {5, 0, 1, 2}, 1, "5 0-2 "},
        {"descending is no run", 1, {2, 1}, 1, "2 1 "},
        {"points", 0, {0, 1, 3}, 0, "0-1 3 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestGeo *src = geo(6);
        TestGeo *dst = geo(0);
        dst->setInput(0, src);
        src->onCook = [&](TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            for (int i = 1; i < 6; i++) {
                auto *poly = static_cast<GEO_PrimPoly *>(
                    d->appendPrimitive(GEOPRIMPOLY));
                poly->appendVertex(d->point(i));
                poly->appendVertex(d->point((i + 1) % 6));
                poly->close();
            }
            soptest::selectElements(*d, c.primitives, c.numbers, c.ordered);
        };
        ASSERT_NE(src->getCookedGeo(ctx), nullptr);
        PRM_Name items[8];
        // The input's selection carries the input's name.
        dst->buildGroupMenu(0, items, 8, c.primitives ? 2 : 1, 0);
        std::string label = std::string(src->getName().buffer()) + "'s " +
                            (c.primitives ? "Primitive" : "Point") +
                            " Selection";
        EXPECT_EQ(listed(items, 8),
                  (std::vector<std::string>{std::string(c.token) + "|" +
                                            label}));
        // The node's own output has the plain label; the other kind has no
        // selection entry.
        src->buildGroupMenu(-1, items, 8, 3, 0);
        EXPECT_EQ(listed(items, 8),
                  (std::vector<std::string>{
                      std::string(c.token) + "|" +
                          (c.primitives ? "Primitive Selection"
                                        : "Point Selection"),
                      "_separator_|_separator_"}));
    }
}

TEST_F(SOP_NodeTest, GroupMenusListTheInputTheirExtraArgumentNames)
{
    TestGeo *a = geo(3);
    TestGeo *b = geo(3);
    SOP_Node *dst = make("merge");
    dst->setInput(0, a);
    dst->setInput(1, b);
    a->onCook = [](TestGeo &n) {
        n.getOutputDetail()->primitiveGroups().newGroup("fromA", 0);
    };
    b->onCook = [](TestGeo &n) {
        n.getOutputDetail()->primitiveGroups().newGroup("fromB", 0);
        n.getOutputDetail()->pointGroups().newGroup("ptsB", 0);
    };
    ASSERT_NE(a->getCookedGeo(ctx), nullptr);
    ASSERT_NE(b->getCookedGeo(ctx), nullptr);
    struct Case {
        PRM_ChoiceList *menu;
        OP_Node *node;
        int input;
        std::vector<std::string> want;
    } cases[] = {
        {&SOPprimGroupMenu(), dst, 0, {"fromA|fromA"}},
        {&SOPprimGroupMenu(), dst, 1, {"fromB|fromB"}},
        {&SOPpointGroupMenu(), dst, 1, {"ptsB|ptsB"}},
        {&SOPallGroupMenu(), dst, 1,
         {"_separator_|_separator_", "fromB|fromB", "ptsB|ptsB"}},
        // No such input, or no node: an empty list.
        {&SOPprimGroupMenu(), dst, 2, {}},
        {&SOPprimGroupMenu(), dst, -1, {}},
        {&SOPprimGroupMenu(), nullptr, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.menu->getType(), 2);
        PRM_Name *items = nullptr;
        c.menu->getChoiceNames(items, c.node, c.input, 0);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(listed(items, PRM_CHOICELIST_BUFFER_SIZE), c.want);
    }
}

TEST_F(SOP_NodeTest, MaterialMenuListsMaterialCompositesDepthFirst)
{
    PRM_Name items[16];
    // No composite family yet: just "None".
    SOPbuildCopMaterialMenu(nullptr, items, 16, 0, 0);
    EXPECT_EQ(listed(items, 16), (std::vector<std::string>{"|None"}));

    OP_Network *comp = network(root.get(), "comp");
    OP_Network *net1 = network(comp, "net1");
    net1->addNode(new soptest::TestCop(net1, "paint", true));
    OP_Network *sub = network(net1, "sub");
    sub->addNode(new soptest::TestCop(sub, "deep", true));
    net1->addNode(new soptest::TestCop(net1, "plain", false));
    OP_Network *net2 = network(comp, "net2");
    net2->addNode(new soptest::TestCop(net2, "wood", true));
    // Without the family's test nothing is a material.
    SOPbuildCopMaterialMenu(nullptr, items, 16, 0, 0);
    EXPECT_EQ(listed(items, 16), (std::vector<std::string>{"|None"}));

    SOPsetCopMaterialTest([](OP_Node *n) -> int {
        return static_cast<soptest::TestCop *>(n)->material ? 1 : 0;
    });
    SOPbuildCopMaterialMenu(nullptr, items, 16, 0, 0);
    EXPECT_EQ(listed(items, 16),
              (std::vector<std::string>{"|None", "net1/paint|net1/paint",
                                        "net1/sub/deep|net1/sub/deep",
                                        "net2/wood|net2/wood"}));
    // The last slot is kept for the end item.
    SOPbuildCopMaterialMenu(nullptr, items, 3, 0, 0);
    EXPECT_EQ(listed(items, 3),
              (std::vector<std::string>{"|None", "net1/paint|net1/paint"}));
    EXPECT_EQ(items[2].getToken(), nullptr);
}

TEST_F(SOP_NodeTest, ObjectSopIsTheObjectsDisplaySopAndRecordsTheDependency)
{
    OP_Network *objects = network(root.get(), "obj");
    OP_Network *other = network(objects, "other", SOPgetOperatorTable());
    OP_Network *bare = network(objects, "bare", SOPgetOperatorTable());
    (void)bare;
    auto *shown = static_cast<TestGeo *>(other->createNode("testgeo", "a"));
    auto *hidden = static_cast<TestGeo *>(other->createNode("testgeo", "b"));
    shown->points = 5;
    shown->setDisplay(1);
    hidden->setDisplay(0);

    TestGeo *reader = geo(3);
    std::vector<SOP_Node *> found;
    UT_Matrix4 xform;
    SOP_Node *withXform = reinterpret_cast<SOP_Node *>(1);
    float angles[3] = {7, 7, 7};
    reader->onCook = [&](TestGeo &n) {
        for (const char *name :
             std::vector<const char *>{"other", "bare", "missing", "", nullptr})
            found.push_back(n.getObjectSop(name, ctx));
        // Nodes of this family have no transforms: the relative transform
        // fails, and so does the call.
        withXform = n.getObjectSop("other", ctx, &xform);
        n.getObjectSop("other", ctx, nullptr, &angles[0], &angles[1],
                       &angles[2]);
    };
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(found, (std::vector<SOP_Node *>{shown, nullptr, nullptr,
                                              nullptr, nullptr}));
    EXPECT_EQ(withXform, nullptr);
    EXPECT_EQ(angles[0], 0);
    EXPECT_EQ(angles[2], 0);
    // The SOP was cooked, and both it and its object are dependencies.
    EXPECT_EQ(shown->cooks, 1);
    EXPECT_EQ(hidden->cooks, 0);
    EXPECT_EQ(reader->dependencyKinds(shown), unsigned(OP_DEP_DATA | OP_DEP_NAME));
    EXPECT_EQ(reader->dependencyKinds(other), unsigned(OP_DEP_DATA | OP_DEP_NAME));
    // A change of the object's SOP reaches the reader.
    shown->points = 8;
    shown->touch();
    found.clear();
    ASSERT_NE(reader->getCookedGeo(ctx), nullptr);
    EXPECT_EQ(reader->cooks, 2);
}

// A warning still caches the output; an error leaves the node to cook
// again. Either way the groups the cook parsed are gone afterwards.
TEST_F(SOP_NodeTest, TemporaryGroupsGoWhateverTheCooksSeverity)
{
    struct Case {
        int severity; // 2 warning, 3 error
        bool cached;
    } cases[] = {{2, true}, {3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.severity);
        TestGeo *g = geo(4);
        std::string name;
        g->onCook = [&](TestGeo &n) {
            GB_PointGroup *temp = n.parsePointGroupsCopy("0-1");
            ASSERT_NE(temp, nullptr);
            name = temp->getName();
            if (c.severity == 2)
                UTaddWarning("SOP", 4, "careful");
            else
                UTaddError("SOP", 4, "broken");
        };
        GU_Detail *d = g->getCookedGeo(ctx);
        EXPECT_EQ(d != nullptr, c.cached);
        EXPECT_EQ(g->getGroupParser().numRecords(), 0);
        EXPECT_EQ(g->getOutputDetail()->pointGroups().find(name.c_str()),
                  nullptr);
        // An error keeps the node dirty: asking again cooks again.
        g->getCookedGeo(ctx);
        EXPECT_EQ(g->cooks, c.cached ? 1 : 2);
    }
}

// A second duplicate source is a programming error: it is reported and
// the copy happens all the same.
TEST_F(SOP_NodeTest, SecondDuplicateSourceIsReportedAndStillCopied)
{
    TestGeo *a = geo(3);
    TestGeo *b = geo(7);
    SOP_Node *dst = make("merge");
    dst->setInput(0, a);
    dst->setInput(1, b);
    std::ostringstream captured;
    std::streambuf *old = std::cerr.rdbuf(captured.rdbuf());
    int changed = 0;
    dst->duplicateSource(0, ctx, &changed);
    const std::string afterFirst = captured.str();
    dst->duplicateSource(1, ctx, &changed);
    std::cerr.rdbuf(old);
    EXPECT_EQ(afterFirst, "");
    EXPECT_EQ(captured.str(), "PROGRAMMING ERROR:  Each SOP may only have"
                              " one duplicate source\n");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst->getOutputDetail()->numPoints(), 7u);
}

// The viewers' selection hook: what a sequence of selections handed to the
// operator leaves kept (replace, add, add of another kind, a kind without
// points or primitives, none), and the output detail showing the kept
// elements as its highlighted selection after every cook, as the drawing
// layer reads it.
TEST_F(SOP_NodeTest, TheSelectionHookKeepsElementsAcrossCooks)
{
    TestGeo *g = geo(5);
    ASSERT_NE(g->getCookedGeo(ctx), nullptr);
    // The viewer's selections live on a detail of its own of the same shape.
    GU_Detail shown;
    shown.copy(*g->getOutputDetail(), 0);
    enum Kind { POINTS, PRIMS, EDGES, NONE };
    struct Step {
        int mode;
        Kind kind;
        std::vector<int> given;
        int changed;
        int keptKind;
        std::vector<int> kept;
    };
    const Step steps[] = {
        {SOP_SELECT_REPLACE, POINTS, {1, 3}, 1, GU_SELECT_POINT, {1, 3}},
        {SOP_SELECT_ADD, POINTS, {3, 0}, 1, GU_SELECT_POINT, {0, 1, 3}},
        {SOP_SELECT_ADD, POINTS, {1}, 0, GU_SELECT_POINT, {0, 1, 3}},
        {SOP_SELECT_REPLACE, POINTS, {4}, 1, GU_SELECT_POINT, {4}},
        {SOP_SELECT_ADD, PRIMS, {0}, 1, GU_SELECT_PRIM, {0}},
        {SOP_SELECT_REPLACE, EDGES, {}, 1, -1, {}},
        {SOP_SELECT_REPLACE, PRIMS, {0}, 1, GU_SELECT_PRIM, {0}},
        {SOP_SELECT_ADD, NONE, {}, 1, -1, {}},
    };
    int at = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(at++);
        std::unique_ptr<GU_Selection> sel;
        if (s.kind == POINTS) {
            auto p = std::make_unique<GU_PointSelection>(&shown, "_v_", 1, "vpoints");
            for (int n : s.given)
                p->select(shown.point(unsigned(n)), 0);
            sel = std::move(p);
        } else if (s.kind == PRIMS) {
            auto p = std::make_unique<GU_PrimSelection>(&shown, "_v_", 1, "vprims");
            for (int n : s.given)
                p->select(shown.primitive(unsigned(n)), 0);
            sel = std::move(p);
        } else if (s.kind == EDGES) {
            sel = std::make_unique<GU_EdgeSelection>(&shown, "vedges");
        }
        if (sel)
            sel->updateClosures();
        EXPECT_EQ(g->selectPrimitives(s.mode, nullptr, 0, sel.get()), s.changed);
        EXPECT_EQ(g->getKeptSelectionKind(), s.keptKind);
        EXPECT_EQ(g->getKeptSelection(), s.kept);

        // A cook rebuilds the output; the kept elements are its selection
        // again, highlighted as the drawing layer reads it.
        const int cooks = g->cooks;
        g->touch();
        GU_Detail *out = g->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(g->cooks, cooks + 1);
        const GR_Highlight hl = GRreadHighlight(out);
        if (s.keptKind < 0) {
            EXPECT_FALSE(hl.present());
            continue;
        }
        ASSERT_TRUE(hl.present());
        EXPECT_EQ(hl.kind, s.keptKind);
        std::vector<int> drawn;
        if (hl.isPointKind() && hl.points) {
            for (unsigned i = 0; i < out->numPoints(); i++)
                if (hl.points->contains(out->point(i)))
                    drawn.push_back(int(i));
        } else if (hl.isPrimKind() && hl.prims) {
            for (unsigned i = 0; i < out->numPrimitives(); i++)
                if (hl.prims->contains(out->primitive(i)))
                    drawn.push_back(int(i));
        }
        EXPECT_EQ(drawn, s.kept);
    }
}
