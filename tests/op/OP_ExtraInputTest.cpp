#include "tests/op/OpTestFamily.h"

#include <sstream>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Expression.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_NodeBudget.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Error.h"

using namespace optest;

class OP_ExtraInputTest : public OpFixture {
public:
    static OP_ExtraInput *addCooking(OP_Node *n, OP_Node *src, int kind)
    {
        n->flags().cooking = 1;
        OP_ExtraInput *x = n->addExtraInput(src, kind);
        n->flags().cooking = 0;
        return x;
    }
};

TEST_F(OP_ExtraInputTest, RefusedSources)
{
    TestNode *a = make("const");
    TestNode *b = make("add");
    b->setInput(0, a);
    EXPECT_EQ(addCooking(a, a, OP_DEP_DATA), nullptr);   // itself
    EXPECT_EQ(addCooking(b, a, OP_DEP_DATA), nullptr);   // already an input
    EXPECT_EQ(addCooking(b, net, OP_DEP_NAME), nullptr);  // child of root
    EXPECT_EQ(b->addExtraInput(a, OP_DEP_FLAG), nullptr);  // not cooking
    EXPECT_NE(b->addExtraInput(a, OP_DEP_NAME), nullptr);  // names: always
    EXPECT_EQ(b->nExtraInputs(), 1);
    EXPECT_EQ(b->getExtraInputKinds(0), (unsigned)OP_DEP_NAME);
    EXPECT_EQ(b->getExtraInputNode(0), a);
    EXPECT_EQ(b->getExtraInputNode(1), nullptr);
    EXPECT_EQ(a->getDependents().size(), 1u);
    b->deleteExtraInputs();
    EXPECT_EQ(a->getDependents().size(), 0u);
}

TEST_F(OP_ExtraInputTest, CyclesWarnUnlessRecursionIsAllowed)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    b->setInput(0, a);
    EXPECT_TRUE(b->dependsOn(a, 0));
    EXPECT_FALSE(a->dependsOn(b, 1));
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(addCooking(a, b, OP_DEP_DATA), nullptr);
    EXPECT_GE(UTfindError("OP", 4), 0);
    EXPECT_FALSE(a->getPending() & OP_PENDING_VISIT);
    EXPECT_FALSE(b->getPending() & OP_PENDING_VISIT);

    struct Recursive : TestNode {
        using TestNode::TestNode;
        int allowsRecursion() const override { return 1; }
    };
    Recursive *r = new Recursive(net, "r", testTable()->getOperatorType("add"));
    net->addNode(r);
    TestNode *c = make("add", "c");
    c->setInput(0, r);
    EXPECT_NE(addCooking(r, c, OP_DEP_DATA), nullptr);
}

TEST_F(OP_ExtraInputTest, MarksAndKindsDecideWhatTravels)
{
    TestNode *src = make("const", "src");
    TestNode *dep = make("add", "dep");
    OP_ExtraInput *x = addCooking(dep, src, OP_DEP_DATA);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(dep->hasExtraInput(src, OP_DEP_DATA, nullptr));
    EXPECT_FALSE(dep->hasExtraInput(src, OP_DEP_FLAG, nullptr));
    int p = 2;
    EXPECT_TRUE(dep->hasExtraInput(src, OP_DEP_DATA, &p));  // marks unused
    x->addParmMark(0);
    EXPECT_FALSE(dep->hasExtraInput(src, OP_DEP_DATA, &p));
    x->addParmMark(40);
    EXPECT_TRUE(x->hasParm(40));
    x->addParmMark(-1);
    EXPECT_TRUE(x->hasParm(7));
    x->reset();
    EXPECT_EQ(x->getKinds(), 0u);

    // Deleting the source releases the link and tells the dependent.
    EventLog log;
    x->addKind(OP_DEP_DATA);
    dep->getInterests().addInterest(&log, EventLog::callback);
    net->destroyNode(src);
    EXPECT_EQ(dep->getExtraInputNode(0), nullptr);
    bool eleven = false;
    for (auto &e : log.events)
        eleven = eleven || (e.first == OP_INPUT_CHANGED && e.second == -1);
    EXPECT_TRUE(eleven);
}

TEST_F(OP_ExtraInputTest, ParameterReferencesReactOnceThenWaitForTheNextCook)
{
    TestNode *src = make("const", "src");
    TestNode *dep = make("add", "dep");
    dep->flags().cooking = 1;
    dep->addParmReference(src, 0, 0);
    dep->addParmReference(src, 0, 0);  // the same record
    dep->addParmReference(src, 99, 0);  // no such parameter: nothing
    dep->flags().cooking = 0;
    EXPECT_EQ(dep->getActiveRefCount(), 1);
    unsigned v = dep->getChangeVersion();
    src->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_GT(dep->getChangeVersion(), v);
    EXPECT_EQ(dep->getActiveRefCount(), 0);
    v = dep->getChangeVersion();
    src->setString(UT_String("x", 1), "label", 0, 0.0f);
    EXPECT_EQ(dep->getChangeVersion(), v);  // kinds hold parameter only
}

// Parameters that refer one to the next down a chain as long as the node
// budget: a change of the first parameter reaches the last node.
TEST_F(OP_ExtraInputTest, AChainOfParameterReferencesRunsInBoundedStack)
{
    const int count = OP_DEFAULT_NODE_BUDGET - 10;
    std::vector<TestNode *> chain;
    chain.reserve(count);
    for (int i = 0; i < count; i++) {
        chain.push_back(make("const"));
        if (i == 0)
            continue;
        chain[i]->flags().cooking = 1;
        chain[i]->addParmReference(chain[i - 1], 0, 0);
        chain[i]->flags().cooking = 0;
    }
    const unsigned last = chain.back()->getChangeVersion();
    chain.front()->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_GT(chain.back()->getChangeVersion(), last);
    EXPECT_EQ(chain.back()->getActiveRefCount(), 0);
}

TEST_F(OP_ExtraInputTest, AChangeReachesOnlyTheNodesReferringToThatParameter)
{
    TestNode *src = make("const", "src");
    TestNode *readsValue = make("add", "readsValue");
    TestNode *readsT = make("add", "readsT");
    auto refer = [&](TestNode *n, int parm) {
        n->flags().cooking = 1;
        n->addParmReference(src, parm, 0);
        n->flags().cooking = 0;
    };
    refer(readsValue, 0);
    refer(readsT, 1);
    unsigned v = readsValue->getChangeVersion();
    src->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_GT(readsValue->getChangeVersion(), v);
    // The next cook of readsValue records its reference again.
    refer(readsValue, 0);
    v = readsValue->getChangeVersion();
    unsigned w = readsT->getChangeVersion();
    src->setFloat("t", 2.0f, 0, 0.0f);
    EXPECT_GT(readsT->getChangeVersion(), w);
    EXPECT_EQ(readsValue->getChangeVersion(), v);
    EXPECT_EQ(readsValue->getActiveRefCount(), 1);
}

TEST_F(OP_ExtraInputTest, DataReferencesWithAndWithoutFrames)
{
    OP_Network *obj = net;
    TestNode *cam = make("const", "cam1", obj);
    TestNode *user = make("add", "user");
    manager->setFramesPerSecond(24.0f);
    struct Case {
        const char *text;
        int found, framed, timedep;
        float time;
    } cases[] = {{"op:/obj/cam1[12]", 1, 1, 0, 11.0f / 24.0f},
                 {"op:/obj/cam1", 1, 0, 1, 0},
                 {"op:/obj/none", 0, 0, 0, 0},
                 {"obj/cam1", 0, 0, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        user->flags().timeDependent = 0;
        user->setString(UT_String(k.text, 1), "label", 0, 0.0f);
        float t = -1;
        int framed = -1;
        user->flags().cooking = 1;
        int id = user->evalDataReference(2, 0, 0.0f, &t, &framed);
        user->flags().cooking = 0;
        EXPECT_EQ(id, k.found ? cam->getUniqueId() : -1);
        EXPECT_EQ(framed, k.framed);
        EXPECT_EQ(user->flags().timeDependent, k.timedep);
        if (k.framed) {
            EXPECT_FLOAT_EQ(t, k.time);
        }
        if (k.found) {
            EXPECT_TRUE(user->hasExtraInput(cam, OP_DEP_DATA | OP_DEP_NAME,
                                            nullptr));
        }
        // By name, the index found once and kept in the cache.
        int cache = -1;
        float byNameTime = -1;
        int byNameFramed = -1;
        user->flags().cooking = 1;
        EXPECT_EQ(user->evalDataReference("label", &cache, 0, 0.0f,
                                          &byNameTime, &byNameFramed),
                  id);
        user->flags().cooking = 0;
        EXPECT_EQ(cache, 2);
        EXPECT_EQ(byNameFramed, k.framed);
    }
    int cache = -1;
    EXPECT_EQ(user->evalDataReference("nosuch", &cache, 0, 0.0f, nullptr,
                                      nullptr),
              -1);
}

// The searches follow wired inputs and, in the data form, extra inputs of
// the data kind only; a hard-locked node is never entered, not even when
// it is the node searched for. No visit mark stays behind.
TEST_F(OP_ExtraInputTest, DependencySearchesFollowDataLinksAroundLockedNodes)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *c = make("add", "c");
    TestNode *d = make("add", "d");
    TestNode *e = make("add", "e");
    b->setInput(0, a);
    e->setInput(0, b);
    ASSERT_NE(addCooking(c, b, OP_DEP_DATA), nullptr);
    ASSERT_NE(d->addExtraInput(b, OP_DEP_NAME), nullptr);
    struct Case {
        const char *name;
        TestNode *from, *to;
        int data, locked, want;
    } cases[] = {
        {"through a data link and an input", c, a, 1, 0, 1},
        {"inputs only", c, a, 0, 0, 0},
        {"a name link is no data link", d, a, 1, 0, 0},
        {"the data source itself", c, b, 1, 0, 1},
        {"past a locked node", c, a, 1, 1, 0},
        {"to a locked node", c, b, 1, 1, 0},
        {"a locked node's own inputs still count from it", b, a, 0, 1, 1},
        {"through two inputs", e, a, 0, 0, 1},
        {"past a locked input", e, a, 0, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        b->flags().lock = k.locked ? OP_HARD_LOCK : 0;
        EXPECT_EQ(k.from->dependsOn(k.to, k.data), k.want);
        for (TestNode *n : {a, b, c, d, e})
            EXPECT_FALSE(n->getPending() & OP_PENDING_VISIT);
    }
    b->flags().lock = 0;
}

// A data reference also ties the node to the referenced node's ancestors
// by name, up to the referenced node's family root: inside a network of
// another family the walk ends at that network; within one family it goes
// on (the root's children are never recorded).
TEST_F(OP_ExtraInputTest, DataReferencesNameTheAncestorsUpToTheFamilyRoot)
{
    static OP_OperatorTable *other = [] {
        OP_OperatorTable *t = new OP_OperatorTable("Other", "other");
        t->addOperator(new OP_OperatorType("const", "Constant", makeTestNode,
                                           constTemplates(), 0, 0,
                                           testVariables()));
        return t;
    }();
    OP_Network *sub1 = static_cast<OP_Network *>(net->createNode("subnet", "sub1"));
    OP_Network *sub2 = static_cast<OP_Network *>(sub1->createNode("subnet", "sub2"));
    TestNode *cam2 = make("const", "cam2", sub2);
    TestNetwork *geo = new TestNetwork(sub1, "geo", testTable()->getOperatorType("subnet"), other);
    sub1->addNode(geo);
    OP_Node *cam = geo->createNode("const", "cam");
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->getFamilyRoot(), geo);
    struct Case {
        const char *text;
        OP_Node *target;
        std::vector<OP_Node *> named, unnamed;
    } cases[] = {
        {"op:/obj/sub1/geo/cam", cam, {geo}, {sub1, net}},
        {"op:/obj/sub1/sub2/cam2", cam2, {sub2, sub1}, {net}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        TestNode *user = make("add");
        user->setString(UT_String(k.text, 1), "label", 0, 0.0f);
        user->flags().cooking = 1;
        EXPECT_EQ(user->evalDataReference(2, 0, 0.0f, nullptr, nullptr),
                  k.target->getUniqueId());
        user->flags().cooking = 0;
        EXPECT_TRUE(user->hasExtraInput(k.target, OP_DEP_DATA, nullptr));
        EXPECT_TRUE(user->hasExtraInput(k.target, OP_DEP_NAME, nullptr));
        for (OP_Node *n : k.named) {
            SCOPED_TRACE(n->getName().buffer());
            EXPECT_TRUE(user->hasExtraInput(n, OP_DEP_NAME, nullptr));
            EXPECT_FALSE(user->hasExtraInput(n, OP_DEP_DATA, nullptr));
        }
        for (OP_Node *n : k.unnamed) {
            SCOPED_TRACE(n->getName().buffer());
            EXPECT_FALSE(user->hasExtraInput(n, ~0u, nullptr));
        }
    }
}

TEST_F(OP_ExtraInputTest, RenameRewritesWholeWordsOnly)
{
    TestNode *geo1 = make("const", "geo1");
    TestNode *geo10 = make("const", "geo10");
    TestNode *user = make("add", "user");
    user->setString(UT_String("`chs('/obj/geo1/label')` /obj/geo10", 1),
                    "label", 0, 0.0f);
    (void)geo1;
    (void)geo10;
    CH_RenameReport report;
    int n = user->renameReferencesHere("geo1", "geo2", report);
    EXPECT_GT(n, 0);
    UT_String s;
    user->getParmList()->getParmPtr(2)->getValue()->getExpression(0.0f, s, 0);
    EXPECT_STREQ(s.buffer(), "`chs('/obj/geo2/label')` /obj/geo10");
    EXPECT_EQ(user->renameReferencesHere("nothing", "x", report), 0);
}

// A rename with recursion rewrites the references of the renamed node and
// of the nodes tied to it: its inputs, the sources it follows by name, its
// outputs and its dependents; a node with no tie keeps its text (its
// references are the commands' to walk). A node whose references were
// rewritten hears event 14 with data 0.
TEST_F(OP_ExtraInputTest, RenameReachesTheNodesTiedToTheRenamedOne)
{
    const char *before = "`chs('/obj/geo1/label')`";
    const char *after = "`chs('/obj/geo2/label')`";
    TestNode *geo1 = make("add", "geo1");
    TestNode *in = make("const", "in");
    TestNode *out = make("add", "out");
    TestNode *named = make("const", "named");
    TestNode *dep = make("add", "dep");
    TestNode *loose = make("const", "loose");
    geo1->setInput(0, in);
    out->setInput(0, geo1);
    ASSERT_NE(geo1->addExtraInput(named, OP_DEP_NAME), nullptr);
    ASSERT_NE(dep->addExtraInput(geo1, OP_DEP_NAME), nullptr);
    struct Case {
        int recurse;
        std::vector<TestNode *> rewritten, kept;
    } cases[] = {
        {0, {geo1}, {in, out, named, dep, loose}},
        {1, {geo1, in, out, named, dep}, {loose}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.recurse);
        for (TestNode *n : {geo1, in, out, named, dep, loose})
            n->setString(UT_String(before, 1), "label", 0, 0.0f);
        EventLog log;
        dep->getInterests().addInterest(&log, EventLog::callback);
        CH_RenameReport report;
        EXPECT_GT(geo1->renameReferences("geo1", "geo2", report, k.recurse), 0);
        auto text = [](TestNode *n) {
            UT_String s;
            n->getParmList()->getParmPtr(2)->getValue()->getExpression(0.0f, s, 0);
            return std::string(s.buffer() ? s.buffer() : "");
        };
        for (TestNode *n : k.rewritten) {
            SCOPED_TRACE(n->getName().buffer());
            EXPECT_EQ(text(n), after);
        }
        for (TestNode *n : k.kept) {
            SCOPED_TRACE(n->getName().buffer());
            EXPECT_EQ(text(n), before);
        }
        bool heard = false;
        for (auto &e : log.events)
            heard = heard || (e.first == OP_PARM_CHANGED && e.second == 0);
        EXPECT_EQ(heard, k.recurse == 1);
        dep->getInterests().removeInterest(&log, EventLog::callback);
    }
}

TEST_F(OP_ExtraInputTest, SavedForm)
{
    TestNode *user = make("add", "user");
    std::istringstream in("{\n0 geo1\ndata name\n1 /obj/x\nflag bogus\n}\n");
    user->loadExtraInputs(in, "user");
    ASSERT_EQ(user->nExtraInputs(), 2);
    EXPECT_EQ(user->getExtraInputKinds(0), (unsigned)(OP_DEP_DATA | OP_DEP_NAME));
    EXPECT_EQ(user->getExtraInputKinds(1), (unsigned)OP_DEP_FLAG);
    TestNode *geo1 = make("const", "geo1");
    EXPECT_EQ(user->getExtraInputNode(0), geo1);
    UTgetErrorManager()->clearErrors();
    std::istringstream bad("[ 0 geo1 }\n");
    user->loadExtraInputs(bad, "user");
    EXPECT_GE(UTfindError("Common", 11), 0);

    // A block the stream ends in before its "}" is a damaged load: the end
    // of the stream is reported while extra inputs are read, and the entries
    // read before it stay.
    const struct {
        const char *text;
        bool cut;
        int entries;
    } cuts[] = {{"{\n0 geo1\ndata name\n}\n", false, 1},
                {"{\n0 geo1\ndata name\n", true, 1},
                {"{\n", true, 0}};
    for (const auto &k : cuts) {
        SCOPED_TRACE(k.text);
        TestNode *reader = make("add");
        UTgetErrorManager()->clearErrors();
        std::istringstream cut(k.text);
        reader->loadExtraInputs(cut, "reader");
        UT_ErrorManager *errors = UTgetErrorManager();
        bool reported = false;
        for (int i = 0; i < errors->getNumErrors(); ++i) {
            const UT_Error *e = errors->getError(i);
            reported = reported || (e->getCode() == UT_ERR_END_OF_STREAM &&
                                    e->getArgument() &&
                                    std::string(e->getArgument()) ==
                                        "OP Extra Input load");
        }
        EXPECT_EQ(reported, k.cut);
        EXPECT_EQ(UTgetErrorSeverity() >= UT_SEVERITY_ERROR, k.cut);
        EXPECT_EQ(reader->nExtraInputs(), k.entries);
    }
    UTgetErrorManager()->clearErrors();
}

// A saved block comes from the synth: a node holds one link per node it
// depends on, so a block can name at most the node budget's number of
// them. Past that the load stops with an error instead of taking memory
// for every further five bytes of the block.
TEST_F(OP_ExtraInputTest, ALoadedBlockHoldsAtMostTheNodeBudgetOfLinks)
{
    const int budget = OPgetNodeBudget();
    struct Case {
        int entries;
        int kept;
        bool refused;
    } cases[] = {{budget, budget, false}, {budget + 3, budget, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.entries);
        std::string text = "{\n";
        text.reserve(size_t(k.entries) * 5 + 8);
        for (int i = 0; i < k.entries; i++)
            text += "0 a\n\n";
        text += "}\n";
        TestNode *reader = make("add");
        UTgetErrorManager()->clearErrors();
        std::istringstream in(text);
        reader->loadExtraInputs(in, "reader");
        EXPECT_EQ(reader->nExtraInputs(), k.kept);
        EXPECT_EQ(UTfindError("Common", UT_ERR_TEXT) >= 0, k.refused);
        EXPECT_EQ(UTgetErrorSeverity() >= UT_SEVERITY_ERROR, k.refused);
        reader->deleteExtraInputs();
    }
    UTgetErrorManager()->clearErrors();
}

// Spare channels that follow one another down a chain as long as the node
// budget: each node's spare channel follows the one before it. A change of
// the first reaches the last, and the announcements, which pass from each
// node's channel to the next node, do not nest once a node.
TEST_F(OP_ExtraInputTest, AChainOfSpareChannelReferencesRunsInBoundedStack)
{
    const int count = OP_DEFAULT_NODE_BUDGET - 10;
    std::vector<TestNode *> chain;
    std::vector<CH_Channel *> spares;
    chain.reserve(count);
    spares.reserve(count);
    for (int i = 0; i < count; i++) {
        chain.push_back(make("add"));
        spares.push_back(chain.back()->getOrCreateChannel("spare"));
        ASSERT_TRUE(spares.back());
        if (i == 0)
            continue;
        chain[i]->flags().cooking = 1;
        chain[i]->addChannelReference(chain[i - 1], spares[i - 1], -1);
        chain[i]->flags().cooking = 0;
    }
    const unsigned last = chain.back()->getChangeVersion();
    spares.front()->setChanged(1, CH_EVENT_CHANGED);
    EXPECT_GT(chain.back()->getChangeVersion(), last);
    EXPECT_EQ(chain.back()->getActiveRefCount(), 0);
    EXPECT_EQ(chain[count / 2]->getActiveRefCount(), 0);
}

TEST_F(OP_ExtraInputTest, AChannelReferenceFollowsTheSourceChannelAndPassesItOn)
{
    // src's spare channel is read by dep; dep's own spare channel is read by
    // far. A change of src's channel must reach dep and, through dep's spare
    // channel, far; a reference of a node to its own spare channel reacts too.
    TestNode *src = make("const", "src");
    TestNode *dep = make("add", "dep");
    TestNode *far = make("add", "far");
    CH_Channel *srcSpare = src->getOrCreateChannel("spare");
    CH_Channel *depSpare = dep->getOrCreateChannel("spare");
    ASSERT_TRUE(srcSpare && depSpare);
    dep->flags().cooking = far->flags().cooking = 1;
    dep->addChannelReference(src, srcSpare, -1);
    far->addChannelReference(dep, depSpare, 0);
    dep->flags().cooking = far->flags().cooking = 0;
    EXPECT_TRUE(dep->hasExtraInput(src, OP_DEP_PARM, nullptr));
    EventLog depLog, farLog;
    dep->getInterests().addInterest(&depLog, EventLog::callback);
    far->getInterests().addInterest(&farLog, EventLog::callback);
    unsigned vDep = dep->getChangeVersion(), vFar = far->getChangeVersion();
    srcSpare->setChanged(1, CH_EVENT_CHANGED);
    EXPECT_GT(dep->getChangeVersion(), vDep);
    EXPECT_GT(far->getChangeVersion(), vFar);
    EXPECT_EQ(dep->getActiveRefCount(), 0);
    EXPECT_EQ(far->getActiveRefCount(), 0);
    auto saw = [](const EventLog &log, int event, intptr_t data) {
        for (auto &e : log.events)
            if (e.first == event && e.second == data)
                return true;
        return false;
    };
    EXPECT_TRUE(saw(depLog, OP_INPUT_REFERENCE, -1));
    EXPECT_TRUE(saw(depLog, OP_CHANNEL_UNBOUND, (intptr_t)depSpare));
    EXPECT_TRUE(saw(farLog, OP_PARM_CHANGED, 0));
    dep->getInterests().removeInterest(&depLog, EventLog::callback);
    far->getInterests().removeInterest(&farLog, EventLog::callback);

    TestNode *self = make("add", "self");
    CH_Channel *selfSpare = self->getOrCreateChannel("spare");
    self->addChannelReference(self, selfSpare, 0);
    EXPECT_EQ(self->getActiveRefCount(), 1);
    unsigned vSelf = self->getChangeVersion();
    selfSpare->setChanged(1, CH_EVENT_CHANGED);
    EXPECT_EQ(self->getActiveRefCount(), 0);
    EXPECT_GT(self->getChangeVersion(), vSelf);
}

// A saved node of 40,000 extra inputs on one source: each one dropped by
// the cook (or by the node's deletion) took the node out of the source's
// dependents by shifting all the others. The first occurrences go, as one
// removal per input did, and the other dependents keep their order.
TEST_F(OP_ExtraInputTest, ManyExtraInputsOnOneSourceLeaveItsDependentsInOrder)
{
    const int n = 40000;
    TestNode *geo1 = make("const", "geo1");
    TestNode *a = make("add", "a");
    TestNode *b = make("add", "b");
    addCooking(a, geo1, OP_DEP_NAME);
    std::string text = "{\n";
    for (int i = 0; i < n; i++)
        text += i % 2 ? "0 geo1\nname\n" : "0 geo1\n\n";
    text += "}\n";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        TestNode *user = make("const", "user");
        std::istringstream in(text);
        user->loadExtraInputs(in, "user");
        ASSERT_EQ(user->nExtraInputs(), n);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(user->getExtraInputNode(i), geo1);
        addCooking(b, geo1, OP_DEP_NAME);
        ASSERT_EQ(geo1->getDependents().size(), size_t(n + 2));
        if (round == 0) {
            // The cook renews none of them.
            OP_Context ctx(0.0f);
            user->cook(ctx);
            EXPECT_EQ(user->nExtraInputs(), 0);
        } else {
            net->destroyNode(user);
        }
        EXPECT_EQ(geo1->getDependents(), (std::vector<OP_Node *>{a, b}));
        b->deleteExtraInputs();
        EXPECT_EQ(geo1->getDependents(), (std::vector<OP_Node *>{a}));
    }
}

// Removing several occurrences at once leaves what as many single
// removals leave.
TEST_F(OP_ExtraInputTest, RemovingDependentsAtOnceMatchesOneAtATime)
{
    TestNode *src = make("const", "src");
    TestNode *u = make("add", "u");
    TestNode *v = make("add", "v");
    const struct {
        std::vector<OP_Node *> deps;
        size_t count;
        std::vector<OP_Node *> left;
    } cases[] = {
        {{u, v, u, u}, 2, {v, u}},
        {{v, u, v, u}, 1, {v, v, u}},
        {{u, u}, 5, {}},
        {{v}, 1, {v}},
        {{u, v}, 0, {u, v}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        for (OP_Node *d : c.deps)
            src->addDependent(d);
        src->removeDependents(u, c.count);
        EXPECT_EQ(src->getDependents(), c.left);
        while (!src->getDependents().empty())
            src->removeDependent(src->getDependents().back());
    }
}

// A node referring to two parameters of each of many sources (a pattern of
// a synth's fetch): recording them again on the next cook adds nothing;
// changes take exactly the references of what changed, also once most are
// taken and the records are packed; recorded again, every reference is
// back once.
TEST_F(OP_ExtraInputTest, ManyParameterReferencesAreRecordedOnceAndTakenByTheirSource)
{
    const int count = 40000;
    std::vector<TestNode *> src;
    src.reserve(count);
    for (int i = 0; i < count; i++)
        src.push_back(make("const"));
    TestNode *dep = make("add", "dep");
    auto recordAll = [&] {
        dep->flags().cooking = 1;
        for (TestNode *s : src) {
            dep->addParmReference(s, 0, 0);
            dep->addParmReference(s, 1, 0);
        }
        dep->flags().cooking = 0;
    };
    recordAll();
    recordAll();
    EXPECT_EQ(dep->getActiveRefCount(), 2 * count);
    EXPECT_EQ(dep->nExtraInputs(), count);

    unsigned v = dep->getChangeVersion();
    src[7]->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_GT(dep->getChangeVersion(), v);
    EXPECT_EQ(dep->getActiveRefCount(), 2 * count - 1);
    // Taken already: the same change again reaches nothing.
    v = dep->getChangeVersion();
    src[7]->setFloat("value", 6.0f, 0, 0.0f);
    EXPECT_EQ(dep->getChangeVersion(), v);

    // Three quarters of the sources change both parameters.
    const int changed = 3 * count / 4;
    for (int i = 0; i < changed; i++) {
        src[size_t(i)]->setFloat("value", 2.0f, 0, 0.0f);
        src[size_t(i)]->setFloat("t", 2.0f, 0, 0.0f);
    }
    EXPECT_EQ(dep->getActiveRefCount(), 2 * (count - changed));
    // The references that stayed still answer their own source.
    v = dep->getChangeVersion();
    src[size_t(count - 1)]->setFloat("t", 3.0f, 0, 0.0f);
    EXPECT_GT(dep->getChangeVersion(), v);
    EXPECT_EQ(dep->getActiveRefCount(), 2 * (count - changed) - 1);

    recordAll();
    recordAll();
    EXPECT_EQ(dep->getActiveRefCount(), 2 * count);
    v = dep->getChangeVersion();
    src[7]->setFloat("value", 7.0f, 0, 0.0f);
    EXPECT_GT(dep->getChangeVersion(), v);
    EXPECT_EQ(dep->getActiveRefCount(), 2 * count - 1);
}
