#include "tests/op/OpTestFamily.h"

#include "op/OP_Context.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"

#include <memory>

using namespace optest;

class OP_InterestListTest : public OpFixture {};

TEST_F(OP_InterestListTest, AddRemoveAndReuseSlots)
{
    TestNode *n = make("const");
    OP_InterestList &list = n->getInterests();
    EventLog a, b;
    list.addInterest(&a, EventLog::callback);
    list.addInterest(&a, EventLog::callback);  // twice: fires twice
    list.addInterest(&b, EventLog::callback);
    EXPECT_TRUE(list.hasInterest(&b, EventLog::callback));
    n->opChanged(OP_UI_CHANGED, 5);
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_EQ(b.events.size(), 1u);
    EXPECT_EQ(b.events[0].second, 5);
    list.removeInterest(&a, EventLog::callback);
    list.removeInterest(&a, EventLog::callback);  // harmless
    EXPECT_FALSE(list.hasInterest(&a, EventLog::callback));
    EXPECT_EQ(list.entries(), 1);
    list.addInterest(&a, EventLog::callback);  // reuses a slot
    EXPECT_EQ(list.entries(), 2);
    n->opChanged(27, 0);  // unknown events are ignored
    n->opChanged(-1, 0);
    EXPECT_EQ(b.events.size(), 1u);
}

TEST_F(OP_InterestListTest, CallbackMayRemoveItselfDuringNotify)
{
    TestNode *n = make("const");
    struct Self {
        int calls = 0;
        static void cb(OP_Node *owner, void *d, int, intptr_t)
        {
            Self *s = static_cast<Self *>(d);
            s->calls++;
            owner->getInterests().removeInterest(d, cb);
        }
    } self;
    n->getInterests().addInterest(&self, Self::cb);
    n->opChanged(OP_UI_CHANGED, 0);
    n->opChanged(OP_UI_CHANGED, 0);
    EXPECT_EQ(self.calls, 1);
}

TEST_F(OP_InterestListTest, DiamondRaisesTheSinkVersionOncePerChange)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *c = make("add", "c");
    TestNode *d = make("add", "d");
    b->setInput(0, a);
    c->setInput(0, a);
    d->setInput(0, b);
    d->setInput(1, c);
    EventLog log;
    d->getInterests().addInterest(&log, EventLog::callback);
    unsigned before = d->getChangeVersion();
    a->setFloat("value", 3.0f, 0, 0.0f);
    EXPECT_EQ(d->getChangeVersion(), before + 1);
    // The wave reaches d by b and by c: its listeners hear of it on each
    // link, while d counts one change.
    EXPECT_EQ(log.numbers(),
              (std::vector<int>{OP_INPUT_REFERENCE, OP_INPUT_REFERENCE}));
    EXPECT_TRUE(d->wasPropagated(OP_Node::getChangeSerial(),
                                 OP_INPUT_REFERENCE));
    a->setFloat("value", 4.0f, 0, 0.0f);
    EXPECT_EQ(d->getChangeVersion(), before + 2);
    // A hard-locked output stops the wave.
    b->setLock(1);
    c->setLock(1);
    unsigned locked = d->getChangeVersion();
    a->setFloat("value", 5.0f, 0, 0.0f);
    EXPECT_EQ(d->getChangeVersion(), locked);
}

TEST_F(OP_InterestListTest, HeldChangesReleaseAsOneEvent)
{
    TestNode *a = make("const");
    TestNode *b = make("add");
    b->setInput(0, a);
    unsigned va = a->getChangeVersion(), vb = b->getChangeVersion();
    a->holdChangeEvents(1, 0);
    for (int i = 0; i < 3; i++)
        a->setFloat("value", (float)i + 10.0f, 0, 0.0f);
    EXPECT_TRUE(a->isHoldingChanges());
    EXPECT_TRUE(a->getPending() & OP_PENDING_CHANGE);
    EXPECT_EQ(b->getChangeVersion(), vb);
    EXPECT_TRUE(a->isModified());
    a->holdChangeEvents(0, 1);
    EXPECT_FALSE(a->getPending() & OP_PENDING_CHANGE);
    EXPECT_EQ(a->getChangeVersion(), va + 1);
    EXPECT_EQ(b->getChangeVersion(), vb + 1);
    // Released without sending: the mark goes, nothing travels.
    a->holdChangeEvents(1, 0);
    a->setFloat("value", 1.0f, 0, 0.0f);
    a->holdChangeEvents(0, 0);
    a->holdChangeEvents(0, 0);  // never below zero
    EXPECT_EQ(b->getChangeVersion(), vb + 1);
    EXPECT_FALSE(a->isHoldingChanges());
}

TEST_F(OP_InterestListTest, FlagEventsReachFlagDependentsOnly)
{
    TestNode *a = make("const");
    TestNode *flagDep = make("add");
    TestNode *dataDep = make("add");
    flagDep->flags().cooking = 1;
    dataDep->flags().cooking = 1;
    ASSERT_NE(flagDep->addExtraInput(a, OP_DEP_FLAG), nullptr);
    ASSERT_NE(dataDep->addExtraInput(a, OP_DEP_DATA), nullptr);
    flagDep->flags().cooking = 0;
    dataDep->flags().cooking = 0;
    unsigned va = a->getChangeVersion();
    unsigned vf = flagDep->getChangeVersion();
    unsigned vd = dataDep->getChangeVersion();
    a->opChanged(OP_FLAG_CHANGED, 0);
    EXPECT_EQ(a->getChangeVersion(), va);
    EXPECT_EQ(flagDep->getChangeVersion(), vf + 1);
    EXPECT_EQ(dataDep->getChangeVersion(), vd);
    a->opChanged(OP_PARM_CHANGED, 0);
    EXPECT_EQ(dataDep->getChangeVersion(), vd + 1);
    EXPECT_EQ(flagDep->getChangeVersion(), vf + 1);
}

TEST_F(OP_InterestListTest, ModifiedMarksTheRootAndCacheClears)
{
    TestNode *a = make("const");
    root->setModified(0);
    a->setModified(0);
    int clears = a->cacheClears;
    a->opChanged(OP_PARM_CHANGED, 0);
    EXPECT_TRUE(a->isModified());
    EXPECT_TRUE(root->isModified());
    EXPECT_EQ(a->cacheClears, clears + 1);
    a->setLock(1);
    clears = a->cacheClears;
    a->opChanged(OP_PARM_CHANGED, 0);
    EXPECT_EQ(a->cacheClears, clears);  // a hard lock keeps the data
    a->opChanged(OP_INPUT_CHANGED, 2);
    ASSERT_FALSE(a->inputChanges.empty());
    EXPECT_EQ(a->inputChanges.back(), 2);
}

TEST_F(OP_InterestListTest, InterruptMarksAreSetUpAndClearedDown)
{
    TestNode *a = make("const");
    a->setInterrupted();
    EXPECT_TRUE(a->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_TRUE(net->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_TRUE(root->flags().word & OP_FLAG_INTERRUPTED);
    EventLog log;
    a->getInterests().addInterest(&log, EventLog::callback);
    root->clearInterruptMarks();
    EXPECT_FALSE(a->flags().word & OP_FLAG_INTERRUPTED);
    EXPECT_FALSE(root->flags().word & (OP_FLAG_INTERRUPTED |
                                       OP_FLAG_INTERRUPT_GUARD));
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_PARM_CHANGED});
}

TEST_F(OP_InterestListTest, SerialIsWideEnoughNotToWrap)
{
    static_assert(sizeof(OP_Node::getChangeSerial()) == 8, "64-bit serial");
    TestNode *a = make("const");
    uint64_t s = OP_Node::getChangeSerial();
    a->opChanged(OP_PARM_CHANGED, 0);
    EXPECT_EQ(OP_Node::getChangeSerial(), s + 1);
    EXPECT_TRUE(a->wasPropagated(s + 1));
}

namespace {
// A node whose data is a clip: its lock events carry a pointer to the
// index of the channel that changed.
class LockClipNode : public TestNode {
public:
    using TestNode::TestNode;
    int getDataKind() const override { return OP_DATA_CLIP; }
};

OP_Node *makeLockClipNode(OP_Network *net, const char *name,
                          OP_OperatorType *type)
{
    return new LockClipNode(net, name, type);
}
} // namespace

// A table of its own with a lock-sending clip type and a plain type; the
// table does not own its types, so they live beside it and outlast it.
struct LockTable {
    std::unique_ptr<OP_OperatorType> lockclip{new OP_OperatorType(
        "lockclip", "Lock Clip", makeLockClipNode, constTemplates(), 0, 0, testVariables())};
    std::unique_ptr<OP_OperatorType> add{new OP_OperatorType(
        "add", "Add", makeTestNode, constTemplates(), 1, 9999, testVariables())};
    OP_OperatorTable table{"LockTest", "locktest"};
    LockTable()
    {
        table.addOperator(lockclip.get());
        table.addOperator(add.get());
    }
};

TEST_F(OP_InterestListTest, LockEventReachesDependentsMarkingItsIndex)
{
    // A table of its own, so the family's shared table stays as it is.
    LockTable types;
    OP_OperatorTable &table = types.table;
    TestNetwork local(nullptr, "locknet", nullptr, &table);
    auto *src = static_cast<TestNode *>(local.createNode("lockclip"));
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->getDataKind(), OP_DATA_CLIP);
    struct Case {
        int mark;
        bool reached;
    };
    const Case cases[] = {{2, true}, {3, false}, {-1, true}};
    std::vector<TestNode *> deps;
    for (const Case &c : cases) {
        auto *d = static_cast<TestNode *>(local.createNode("add"));
        ASSERT_NE(d, nullptr);
        d->flags().cooking = 1;
        OP_ExtraInput *x = d->addExtraInput(src, OP_DEP_DATA);
        ASSERT_NE(x, nullptr);
        x->addParmMark(c.mark);
        d->flags().cooking = 0;
        deps.push_back(d);
    }
    std::vector<unsigned> before;
    for (TestNode *d : deps)
        before.push_back(d->getChangeVersion());
    unsigned own = src->getChangeVersion();
    int index = 2;
    src->opChanged(OP_LOCK_CHANGED, (intptr_t)&index);
    EXPECT_EQ(src->getChangeVersion(), own);  // a lock change needs no cook
    for (size_t i = 0; i < deps.size(); i++) {
        SCOPED_TRACE(cases[i].mark);
        EXPECT_EQ(deps[i]->getChangeVersion(),
                  before[i] + (cases[i].reached ? 1u : 0u));
    }
}

TEST_F(OP_InterestListTest, DeepLockWaveKeepsItsIndex)
{
    LockTable types;
    OP_OperatorTable &table = types.table;
    TestNetwork local(nullptr, "locknet", nullptr, &table);
    auto *src = static_cast<TestNode *>(local.createNode("lockclip"));
    ASSERT_NE(src, nullptr);
    // A chain longer than the wave takes in nested steps, so the steps
    // at its end are queued and taken later.
    TestNode *last = src;
    for (int i = 0; i < 300; i++) {
        auto *n = static_cast<TestNode *>(local.createNode("add"));
        ASSERT_NE(n, nullptr);
        n->setInput(0, last);
        last = n;
    }
    TestNode *deps[2];
    const int marks[2] = {2, 3};
    for (int i = 0; i < 2; i++) {
        deps[i] = static_cast<TestNode *>(local.createNode("add"));
        deps[i]->flags().cooking = 1;
        OP_ExtraInput *x = deps[i]->addExtraInput(last, OP_DEP_DATA);
        ASSERT_NE(x, nullptr);
        x->addParmMark(marks[i]);
        deps[i]->flags().cooking = 0;
    }
    const unsigned v0 = deps[0]->getChangeVersion();
    const unsigned v1 = deps[1]->getChangeVersion();
    const unsigned vl = last->getChangeVersion();
    int index = 2;
    src->opChanged(OP_LOCK_CHANGED, (intptr_t)&index);
    EXPECT_EQ(last->getChangeVersion(), vl + 1);
    EXPECT_EQ(deps[0]->getChangeVersion(), v0 + 1);
    EXPECT_EQ(deps[1]->getChangeVersion(), v1);
}

// Every event number against what its dispatch group does to the node that
// receives it and to a node reading its output. Groups: A marks modified and
// notifies; B only notifies; C and D clear the cache and start a wave; E
// (the lock) starts a wave that does not raise the sender's version; F (a
// flag) and G (an unbound channel) mark modified and start no data wave.
TEST_F(OP_InterestListTest, EachEventFollowsItsDispatchGroup)
{
    TestNode *a = make("const");
    TestNode *b = make("add");
    b->setInput(0, a);
    EventLog log;
    a->getInterests().addInterest(&log, EventLog::callback);
    struct Case {
        int event;
        char group;
    };
    const Case cases[] = {
        {0, 'A'},  {1, 'B'},  {2, 'B'},  {3, 'A'},  {4, 'B'},  {5, 'B'},
        {6, 'B'},  {7, 'B'},  {8, 'B'},  {9, 'A'},  {10, 'A'}, {11, 'C'},
        {12, 'D'}, {13, 'F'}, {14, 'D'}, {15, 'D'}, {16, 'B'}, {17, 'B'},
        {18, 'E'}, {19, 'A'}, {20, 'A'}, {21, 'A'}, {22, 'B'}, {23, 'G'},
        {24, 'A'}, {25, 'A'}, {26, 'A'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        a->setModified(0);
        log.events.clear();
        const int clears = a->cacheClears;
        const unsigned va = a->getChangeVersion();
        const unsigned vb = b->getChangeVersion();
        const uint64_t serial = OP_Node::getChangeSerial();
        a->opChanged(c.event, 0);
        const bool wave = c.group == 'C' || c.group == 'D' || c.group == 'E';
        EXPECT_EQ(a->isModified() != 0, c.group != 'B');
        EXPECT_EQ(a->cacheClears - clears,
                  (c.group == 'C' || c.group == 'D') ? 1 : 0);
        EXPECT_EQ(a->getChangeVersion() - va,
                  (c.group == 'C' || c.group == 'D') ? 1u : 0u);
        EXPECT_EQ(b->getChangeVersion() - vb, wave ? 1u : 0u);
        // Waves and unbound channel changes take a new serial.
        EXPECT_EQ(OP_Node::getChangeSerial() - serial,
                  (wave || c.group == 'G') ? 1u : 0u);
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_EQ(log.events[0].first, c.event);
        EXPECT_EQ(log.events[0].second, 0);
    }
}

// Listeners hear an event from the last added to the first.
TEST_F(OP_InterestListTest, NotifyRunsFromTheLastEntry)
{
    TestNode *a = make("const");
    static std::vector<int> order;
    order.clear();
    struct Tag {
        int id;
        static void cb(OP_Node *, void *d, int, intptr_t)
        {
            order.push_back(static_cast<Tag *>(d)->id);
        }
    };
    Tag t1{1}, t2{2}, t3{3};
    OP_InterestList &list = a->getInterests();
    list.addInterest(&t1, Tag::cb);
    list.addInterest(&t2, Tag::cb);
    list.addInterest(&t3, Tag::cb);
    list.removeInterest(&t2, Tag::cb);
    Tag t4{4};
    list.addInterest(&t4, Tag::cb);  // takes the emptied second slot
    a->opChanged(OP_UI_CHANGED, 0);
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1}));
    list.removeInterest(&t1, Tag::cb);
    list.removeInterest(&t3, Tag::cb);
    list.removeInterest(&t4, Tag::cb);
}
