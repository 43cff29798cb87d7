/*
 * Checks operator types and the tables that hold them: adding and refusing types, merging template
 * and variable chains, creating nodes by name or alias, sorting, listing and counting use. A table
 * refers to types that the test owns, so many tests build a local table and take the types out
 * again. The last tests use the fixture's network to follow a type to its nodes, first by counting
 * them and then by giving the type new templates.
 */
#include "tests/op/OpTestFamily.h"

#include "op/OP_Context.h"
#include "prm/PRM_ParmList.h"

#include <memory>
#include <sstream>

using namespace optest;

// Adds nothing to OpFixture; the separate name groups these tests.
class OP_OperatorTypeTest : public OpFixture {};

TEST_F(OP_OperatorTypeTest, DuplicateNameIsRefusedAndFirstKept)
{
    OP_OperatorTable table("Sop", "sop");
    auto *first = new OP_OperatorType("merge", "Merge", makeTestNode,
                                      constTemplates(), 0, 9999);
    // Held by the test, since the table refuses this type and does not take it over.
    auto second = std::make_unique<OP_OperatorType>(
        "merge", "Other", makeTestNode, constTemplates(), 0, 9999);
    EXPECT_EQ(table.addOperator(first), 1);
    EXPECT_EQ(table.addOperator(second.get()), 0);
    // The refused type must not replace the entry: the name still leads to the first pointer and
    // the count stays at 1.
    EXPECT_EQ(table.getOperatorType("merge"), first);
    EXPECT_EQ(table.getTypeCount(), 1);
    EXPECT_STREQ(first->getSource().buffer(), "Internal");
    // Taken out before the delete, so the table holds no pointer to a dead type when it is
    // destroyed in turn.
    table.removeOperator(first);
    delete first;
}

TEST_F(OP_OperatorTypeTest, ChainsMergeTemplatesAndVariables)
{
    static PRM_Name a("a"), b("b"), c("c"), d("d"), e("e");
    static PRM_Template three[] = {PRM_Template(PRM_TYPE_FLOAT, 1, &a),
                                   PRM_Template(PRM_TYPE_FLOAT, 1, &b),
                                   PRM_Template(PRM_TYPE_STRING, 1, &c),
                                   PRM_Template()};
    static PRM_Template two[] = {PRM_Template(PRM_TYPE_ORDINAL, 1, &d),
                                 PRM_Template(PRM_TYPE_FLOAT, 1, &e),
                                 PRM_Template()};
    static const OP_LocalVariable v1[] = {{"X", 1, 0}, {nullptr, 0, 0}};
    static const OP_LocalVariable v2[] = {{"Y", 2, 0}, {"X", 3, 0},
                                          {nullptr, 0, 0}};
    // c2 and w2 stand before the links that point to them. The order of the chain is the order of
    // the merged list.
    OP_TemplateChain c2{two, nullptr}, c1{three, &c2};
    OP_VariableChain w2{v2, nullptr}, w1{v1, &w2};
    OP_OperatorType type("box", "Box", makeTestNode, &c1, 0, 1, &w1);
    PRM_Template *t = type.getTemplates();
    // Three plus two templates and one end entry make 6; the end entry of the first list is not
    // carried into the middle.
    EXPECT_EQ(OP_OperatorType::mergedCount(t), 6);
    const char *tokens[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(t[i].getToken(), tokens[i]);
    EXPECT_EQ(t[5].getType(), 0u);
    // The merged variables are X, Y, X: a repeated name is kept, so the count is 3. Lookup by name
    // stops at the first X, with id 1, while lookup by position reaches Y at 1 and gives null at
    // 3, one past the last.
    EXPECT_EQ(type.getVariableCount(), 3);
    EXPECT_EQ(type.getVariable("X")->id, 1);  // the first in order
    EXPECT_EQ(type.getVariable(1)->id, 2);
    EXPECT_EQ(type.getVariable(3), nullptr);
    EXPECT_EQ(type.getVariable("Z"), nullptr);

    // The cast picks the constructor that takes a chain, as a bare nullptr would fit the template
    // array form too.
    OP_OperatorType empty("none", "None", makeTestNode,
                          (OP_TemplateChain *)nullptr, 0, 0, nullptr);
    EXPECT_EQ(empty.getVariableCount(), 0);
    // Even without a chain there is a list holding the end entry, so callers can loop over it
    // without a null check.
    EXPECT_EQ(empty.getVariables()[0].name, nullptr);
}

TEST_F(OP_OperatorTypeTest, CreateNodeNamesUniquelyAndFollowsAliases)
{
    OP_Node *c1 = net->createNode("const");
    OP_Node *c2 = net->createNode("const");
    OP_Node *c3 = net->createNode("const");
    ASSERT_TRUE(c1 && c2 && c3);
    EXPECT_STREQ(c1->getName().buffer(), "const1");
    EXPECT_STREQ(c2->getName().buffer(), "const2");
    EXPECT_STREQ(c3->getName().buffer(), "const3");
    EXPECT_EQ(testTable()->getOperatorType("const")->getLastNetwork(), net);
    EXPECT_EQ(net->createNode("nosuch"), nullptr);

    OP_OperatorTable table("Alias", "alias");
    // A table does not own its types.
    auto box = std::make_unique<OP_OperatorType>("box", "Box", makeTestNode,
                                                 constTemplates(), 0, 0);
    table.addOperator(box.get());
    // A last argument of 1 makes the entry an alias: "cube" leads to "box", and "loop" leads back
    // to itself.
    table.setCustomisation("cube", "box", 1);
    table.setCustomisation("loop", "loop", 1);
    OP_Node *n = table.createNode(net, "cube");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->getOperator()->getName().buffer(), "box");
    // The new name is built from the type that the alias led to, not from the alias text.
    EXPECT_STREQ(n->getName().buffer(), "box1");
    // Deleted here because box is a local that dies with the test, while the fixture clears its
    // nodes later.
    delete n;
    // An alias naming itself, followed recursively as the lookup reads,
    // would never end (and overrun the stack): the chain stops at a depth.
    EXPECT_EQ(table.createNode(net, "loop"), nullptr);
}

TEST_F(OP_OperatorTypeTest, CustomisationRelabelsOrRefuses)
{
    OP_OperatorTable table("Custom", "custom");
    // Set before the types are added, because addOperator applies them: a text replaces the label
    // and an empty text refuses the type.
    table.setCustomisation("box", "Cube", 0);
    table.setCustomisation("gone", "", 0);
    auto box = std::make_unique<OP_OperatorType>("box", "Box", makeTestNode,
                                                 constTemplates(), 0, 0);
    auto gone = std::make_unique<OP_OperatorType>("gone", "Gone", makeTestNode,
                                                  constTemplates(), 0, 0);
    EXPECT_EQ(table.addOperator(box.get()), 1);
    EXPECT_STREQ(box->getLabel().buffer(), "Cube");
    EXPECT_EQ(table.addOperator(gone.get()), 0);
    // Locals die in reverse order, so box goes before the table; it is taken out while it still
    // exists.
    table.removeOperator(box.get());
}

TEST_F(OP_OperatorTypeTest, CompareSortAndList)
{
    // Names and labels sort in opposite directions here, so the result tells which one a mode
    // uses. Modes 0 and 2 put "Alpha" before "Zeta" and give -1; modes 1 and 3 put "zeta" after
    // "alpha" and give 1.
    OP_OperatorType a("zeta", "Alpha", makeTestNode, constTemplates(), 0, 0);
    OP_OperatorType b("alpha", "Zeta", makeTestNode, constTemplates(), 0, 0);
    OP_OperatorType c("mid", "Mid", makeTestNode, constTemplates(), 0, 0,
                      nullptr, OP_TYPE_SORT_FIRST);
    struct Case {
        int mode;
        int ab;
    } cases[] = {{0, -1}, {1, 1}, {2, -1}, {3, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        EXPECT_EQ(a.compare(b, k.mode), k.ab);
    }
    EXPECT_EQ(c.compare(a, 0), -1);
    // Mode 0 lets the sort flag put c first, but mode 2 ignores the flag, and "Mid" comes after
    // "Alpha".
    EXPECT_EQ(c.compare(a, 2), 1);  // labels only
    EXPECT_TRUE(c.lessThan(a));
    EXPECT_TRUE(a.lessThan(b));
    // lessThan: the sort flag first, then labels, a type without a label
    // ahead of one with.
    OP_OperatorType bare("bare", nullptr, makeTestNode, constTemplates(), 0, 0);
    OP_OperatorType bareFirst("barefirst", nullptr, makeTestNode, constTemplates(), 0, 0,
                              nullptr, OP_TYPE_SORT_FIRST);
    struct Less {
        const char *name;
        const OP_OperatorType *x, *y;
        int less;
    } lessCases[] = {
        {"no label before a label", &bare, &a, 1},
        {"a label after no label", &a, &bare, 0},
        {"neither labelled", &bare, &bare, 0},
        {"sort flag before a label", &c, &b, 1},
        {"sort flag beats the missing label", &bareFirst, &bare, 1},
        {"no sort flag after it", &a, &c, 0},
        {"equal labels", &a, &a, 0},
    };
    for (const Less &k : lessCases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.x->lessThan(*k.y), k.less);
    }

    OP_OperatorTable table("Sop", "sop");
    table.addOperator(&a);
    table.addOperator(&b);
    table.addOperator(&c);
    UT_PtrArray types;
    EXPECT_EQ(table.getTypes(types), 3);
    // Mode 0 puts the flagged c first, then the others by label: "Alpha", "Zeta".
    OP_OperatorTable::sortTypes(types, 0);
    EXPECT_EQ(types[0], &c);
    EXPECT_EQ(types[1], &a);
    EXPECT_EQ(types[2], &b);

    // With used set, types with a count of 0 are left out, so one line remains of the three types,
    // and withCounts adds the 2.
    a.setUsageCount(2);
    std::ostringstream os;
    OP_ListTypesOptions opts;
    opts.out = &os;
    opts.prefix = "sop";
    opts.all = 0;
    opts.used = 1;
    opts.withCounts = 1;
    opts.tables = {"SOP"};  // other letter case
    table.listTypes(opts);
    EXPECT_EQ(os.str(), "sop/zeta 2\n");
    // A table name that does not match suppresses the whole listing, even though zeta still has
    // its count.
    opts.tables = {"cop"};
    std::ostringstream none;
    opts.out = &none;
    table.listTypes(opts);
    EXPECT_EQ(none.str(), "");
    table.clearUsageCounts();
    EXPECT_EQ(a.getUsageCount(), 0);
    table.removeOperator(&a);
    table.removeOperator(&b);
    table.removeOperator(&c);
}

TEST_F(OP_OperatorTypeTest, UsageCountsAndTemplateRebuild)
{
    make("const");
    make("const");
    make("add");
    OP_OperatorType *k = testTable()->getOperatorType("const");
    // The type table is shared with other tests, so counts are cleared before the walk from root
    // adds to them.
    testTable()->clearUsageCounts();
    OPcountTypeUsage(root.get());
    EXPECT_EQ(k->getUsageCount(), 2);
    EXPECT_EQ(testTable()->getOperatorType("add")->getUsageCount(), 1);
    // This test makes no subnet; the one counted comes from the fixture.
    EXPECT_EQ(testTable()->getOperatorType("subnet")->getUsageCount(), 1);
}

TEST_F(OP_OperatorTypeTest, NewTemplatesRebuildTheListsOfTheTypesNodes)
{
    // Only the nodes of the type get a new list; a value whose parameter
    // is in both lists is kept, and the rebuilt list still announces its
    // changes to the node (a changed value is seen by the next cook).
    // The type outlives the network's nodes, which the fixture deletes.
    static OP_OperatorType *box = new OP_OperatorType(
        "box", "Box", makeTestNode, constTemplates(), 0, 0);
    auto *n = static_cast<TestNode *>(box->create(net, "box1"));
    ASSERT_NE(n, nullptr);
    // create builds the node but does not enter it among the network's children, where the rebuild
    // from root has to find it.
    net->addNode(n);
    TestNode *other = make("const");
    n->setFloat("value", 5.0f, 0, 0.0f);
    OP_Context ctx(0.0f);
    n->cook(ctx);
    EXPECT_EQ(n->result, 5.0);

    static PRM_Name gain("gain", "Gain");
    // Keeps "value", drops "t" and "label", and adds "gain", so kept, lost and new parameters are
    // covered at once.
    static PRM_Template fewer[] = {
        PRM_Template(PRM_TYPE_FLOAT | PRM_TYPE_BUTTON, 1, &valueName()),
        PRM_Template(PRM_TYPE_FLOAT, 1, &gain), PRM_Template()};
    OP_TemplateChain chain{fewer, nullptr};
    box->setTemplateChain(&chain, root.get());
    ASSERT_EQ(OP_OperatorType::mergedCount(box->getTemplates()), 3);
    // The parameter list is fetched again for each check, because the rebuild may have replaced
    // the list that was there before.
    EXPECT_EQ(n->getParmList()->getEntries(), 2);
    EXPECT_GE(n->getParmList()->getParmIndex("gain"), 0);
    EXPECT_LT(n->getParmList()->getParmIndex("label"), 0);
    EXPECT_EQ(n->evalFloat("value", 0, 0.0f), 5.0f);
    EXPECT_EQ(other->getParmList()->getEntries(), 3);

    n->setFloat("value", 7.0f, 0, 0.0f);
    // The context is the same as for the first cook, so a result of 7 depends on the new list
    // having told the node about the change. Without that the old 5 would remain.
    n->cook(ctx);
    EXPECT_EQ(n->result, 7.0);
}
