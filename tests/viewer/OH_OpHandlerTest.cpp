// The operator handler's deferred update cycle on a private queue: hidden
// views queue nothing, requests made while refreshing wait for
// finishRefresh, a nearly full event ring makes a pass yield, records are
// reused, time changes reach only an active follower, and the relations of
// the followed node are replayed when the view shows and hides.
#include "viewer/OH_OpHandler.h"

#include "op/OP_Node.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A node without a network: its children are whatever the test lists.
class OhNode : public OP_Node
{
public:
    explicit OhNode(const char *name) : OP_Node(nullptr, name, nullptr) {}
    int getDataKind() const override { return 5; }
    int nChildren() const override { return int(kids.size()); }
    OP_Node *getChild(int i) const override { return kids[size_t(i)]; }
    std::vector<OP_Node *> kids;
};

// Receives events that only fill the ring.
class Filler : public UI_Object
{
public:
    void fired(UI_Event *) { count++; }
    int count = 0;
};

// A handler whose view is shown when the test says so; it logs what the
// base calls and keeps a record for every child, input and output the
// replay tells it about.
class LogHandler : public OH_OpHandler
{
public:
    int isVisible() override { return visible; }
    void refreshView() override
    {
        refreshes++;
        unreadDuringRefresh = UI_Object::getQueue()->getUnread();
        if (duringRefresh)
            duringRefresh();
        if (finishAtOnce)
            finishRefresh();
    }
    int updateHandler(OH_SubHandler *r) override
    {
        updated.push_back(r->node ? r->node->getName().buffer() : "?");
        if (duringUpdate)
            duringUpdate(r);
        return changes.count(r->node) ? 1 : 0;
    }
    void opEvent(OP_Node *, int type, intptr_t data) override
    {
        OP_Node *n = reinterpret_cast<OP_Node *>(data);
        log.push_back(std::to_string(type) + ":" +
                      (n ? n->getName().buffer() : "null"));
        if (type == OH_EVENT_CHILD_ADDED)
            addHandler(n);
    }
    void handlerOpEvent(OP_Node *node, int type, intptr_t) override
    {
        log.push_back("h" + std::to_string(type) + ":" +
                      node->getName().buffer());
        if (type == OH_EVENT_NODE_REMOVED)
            removeHandler(findHandler(node, 0));
    }
    using OH_OpHandler::setFlag;

    int visible = 1;
    int refreshes = 0;
    int unreadDuringRefresh = -1;
    bool finishAtOnce = true;
    std::function<void()> duringRefresh;
    std::function<void(OH_SubHandler *)> duringUpdate;
    std::set<const OP_Node *> changes;
    std::vector<std::string> updated;
    std::vector<std::string> log;
};

class OH_OpHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(64));
        manager.reset(new UI_Manager(queue.get(), nullptr));
    }
    void TearDown() override
    {
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
    }
    void pump() { queue->processEvents(0); }
    // The handler follows a node with three children a, b, c, whose
    // records exist once the handler is active.
    void follow(LogHandler &h)
    {
        for (const char *n : {"a", "b", "c"})
        {
            kids.emplace_back(new OhNode(n));
            root.kids.push_back(kids.back().get());
        }
        h.setOp(&root);
    }

    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    OhNode root{"root"};
    std::vector<std::unique_ptr<OhNode>> kids;
};

TEST_F(OH_OpHandlerTest, HiddenViewQueuesNothingAndShowingRunsOnceAtOnce)
{
    LogHandler h;
    h.visible = 0;
    EXPECT_TRUE(h.isFlagSet(OH_DEFERRED));
    follow(h);
    for (int i = 0; i < 5; i++)
    {
        h.requestUpdate();
        h.requestRefresh();
    }
    EXPECT_EQ(queue->getUnread(), 0);
    EXPECT_FALSE(h.isFlagSet(OH_EVENT_QUEUED));
    EXPECT_TRUE(h.isFlagSet(OH_DEFERRED));
    EXPECT_EQ(h.getActiveCount(), 0); // relations wait for the view too
    pump();
    EXPECT_EQ(h.refreshes, 0);

    // Shown: relations attach, one pass and one refresh run at once,
    // without the queue.
    h.changes.insert(kids[1].get());
    h.visible = 1;
    h.visibilityChanged(nullptr);
    EXPECT_EQ(h.getActiveCount(), 3);
    EXPECT_EQ(h.updated, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_EQ(queue->getUnread(), 0);
    EXPECT_FALSE(h.isFlagSet(OH_DEFERRED));
    EXPECT_FALSE(h.isFlagSet(OH_NEEDS_REFRESH));
    pump();
    EXPECT_EQ(h.refreshes, 1);

    // Hidden again: the records go, nothing is queued.
    h.visible = 0;
    h.visibilityChanged(nullptr);
    EXPECT_EQ(h.getActiveCount(), 0);
    h.requestUpdate();
    EXPECT_EQ(queue->getUnread(), 0);
}

TEST_F(OH_OpHandlerTest, RequestsCoalesceIntoOneEventPassAndRefresh)
{
    LogHandler h;
    h.setAlwaysUpdate(1);
    follow(h);
    pump();
    h.updated.clear();
    h.refreshes = 0;

    h.changes.insert(kids[0].get());
    for (int i = 0; i < 10; i++)
    {
        h.setAllHandlersDirty(1);
        h.requestUpdate();
    }
    EXPECT_EQ(queue->getUnread(), 1);
    pump();
    EXPECT_EQ(h.updated.size(), 3u);
    EXPECT_EQ(h.refreshes, 1);

    // A pass in which nothing changed refreshes nothing; requestRefresh
    // refreshes without a pass.
    h.changes.clear();
    h.setAllHandlersDirty(1);
    h.requestUpdate();
    pump();
    EXPECT_EQ(h.refreshes, 1);
    h.updated.clear();
    h.requestRefresh();
    pump();
    EXPECT_TRUE(h.updated.empty());
    EXPECT_EQ(h.refreshes, 2);
}

TEST_F(OH_OpHandlerTest, RequestDuringRefreshComesAfterFinishRefresh)
{
    LogHandler h;
    h.setAlwaysUpdate(1);
    follow(h);
    pump();
    h.refreshes = 0;

    // A record changes while the view refreshes, and the refresh finishes
    // later: the update event is held until finishRefresh, not queued
    // during the refresh.
    h.finishAtOnce = false;
    h.changes.insert(kids[0].get());
    h.duringRefresh = [&h]()
    {
        h.getHandler(2, 0)->dirty = 1;
        h.requestUpdate();
    };
    h.requestRefresh();
    pump();
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_TRUE(h.isFlagSet(OH_REFRESHING));
    EXPECT_TRUE(h.isFlagSet(OH_EVENT_QUEUED));
    EXPECT_EQ(queue->getUnread(), 0);

    h.duringRefresh = nullptr;
    h.finishAtOnce = true;
    uint32_t flags = h.finishRefresh();
    EXPECT_FALSE(flags & OH_REFRESHING);
    EXPECT_EQ(queue->getUnread(), 1);
    h.updated.clear();
    pump();
    EXPECT_EQ(h.updated, (std::vector<std::string>{"a"}));
    EXPECT_EQ(h.refreshes, 2);

    // Requests while a pass runs are ignored: no second pass.
    h.duringUpdate = [&h](OH_SubHandler *) { h.requestUpdate(); };
    h.setAllHandlersDirty(1);
    h.updated.clear();
    h.requestUpdate();
    pump();
    EXPECT_EQ(h.updated.size(), 3u);
    EXPECT_EQ(queue->getUnread(), 0);
    EXPECT_EQ(h.refreshes, 3);
}

TEST_F(OH_OpHandlerTest, NearlyFullRingStopsThePassAfterTheFirstChange)
{
    LogHandler h;
    h.setAlwaysUpdate(1);
    follow(h);
    pump();
    h.updated.clear();
    h.refreshes = 0;

    // Every record changes; while the first is updated a flood of input
    // fills the ring past 80 %.
    Filler filler;
    for (auto &k : kids)
        h.changes.insert(k.get());
    bool flooded = false;
    h.duringUpdate = [&](OH_SubHandler *)
    {
        if (flooded)
            return;
        flooded = true;
        for (int i = 0; i < 53; i++) // 53 of 64 slots: 0.83
        {
            UI_Event e(UI_APP_SPECIFIC, &filler,
                       static_cast<UI_EventMethod>(&Filler::fired), nullptr);
            queue->queueEvent(e, 0);
        }
    };
    h.setAllHandlersDirty(1);
    h.requestUpdate();
    ASSERT_EQ(queue->deliverOne(), 1);
    EXPECT_EQ(h.updated, (std::vector<std::string>{"c"}));
    EXPECT_EQ(h.refreshes, 0); // the refresh waits for the rest
    EXPECT_EQ(h.getHandler(0, 0)->dirty, 0);
    EXPECT_EQ(h.getHandler(1, 0)->dirty, 1);
    EXPECT_EQ(h.getHandler(2, 0)->dirty, 1);
    EXPECT_TRUE(h.isFlagSet(OH_UPDATE_REQUESTED));
    EXPECT_TRUE(h.isFlagSet(OH_EVENT_QUEUED));

    // The flood drains first, then the next pass handles the rest and
    // refreshes once.
    pump();
    EXPECT_EQ(filler.count, 53);
    EXPECT_EQ(h.updated, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_FALSE(h.hasDirtyHandlers());
}

TEST_F(OH_OpHandlerTest, FollowingNodesAndTheirDeletion)
{
    LogHandler h;
    h.visible = 0;
    OhNode n("n");
    h.setOp(&n);
    h.setFlag(OH_UPDATE_REQUESTED, 0);
    h.setOp(&n); // the same node: no effect
    EXPECT_FALSE(h.isFlagSet(OH_UPDATE_REQUESTED));

    // Deleted while inactive: followed no more, an update requested.
    n.getInterests().notify(OH_EVENT_NODE_DELETED, 0);
    EXPECT_EQ(h.getOp(), nullptr);
    EXPECT_TRUE(h.isFlagSet(OH_UPDATE_REQUESTED));
    EXPECT_EQ(n.getInterests().entries(), 0);

    // While active: the derived class hears it, and the base lets go of the
    // node even when the derived class does not. Kept beyond what the
    // derived class does on purpose: a follower left holding a deleted
    // node would touch freed memory on its next update.
    h.setAlwaysUpdate(1);
    h.setOp(&n);
    n.getInterests().notify(OH_EVENT_NODE_DELETED, 0);
    EXPECT_EQ(h.getOp(), nullptr);
    EXPECT_EQ(n.getInterests().entries(), 0);

    // Deleting a record's node drops its record and interest, also when the
    // derived class does nothing with the event: a record left naming a
    // freed node would be updated, and its interest removed, through a
    // dangling pointer.
    follow(h);
    ASSERT_EQ(h.getActiveCount(), 3);
    kids[1]->getInterests().notify(OH_EVENT_NODE_DELETED, 0);
    EXPECT_EQ(h.getActiveCount(), 2);
    EXPECT_EQ(h.findHandler(kids[1].get(), 0), nullptr);
    EXPECT_EQ(kids[1]->getInterests().entries(), 0);
}

TEST_F(OH_OpHandlerTest, RelationsReplayInReverseOrder)
{
    LogHandler h;
    h.visible = 0;
    OhNode out0("out0"), out1("out1");
    root.addOutput(&out0);
    root.addOutput(&out1);
    follow(h);
    EXPECT_TRUE(h.log.empty());
    h.visible = 1;
    h.visibilityChanged(nullptr);
    EXPECT_EQ(h.log, (std::vector<std::string>{"4:c", "4:b", "4:a",
                                               "24:out1", "24:out0"}));
    h.log.clear();
    h.visible = 0;
    h.visibilityChanged(nullptr);
    EXPECT_EQ(h.log, (std::vector<std::string>{"h5:c", "h5:b", "h5:a",
                                               "25:out1", "25:out0"}));
    EXPECT_EQ(h.getActiveCount(), 0);
    root.removeOutput(&out0);
    root.removeOutput(&out1);
}

TEST_F(OH_OpHandlerTest, RecordsAreLookedUpValidatedAndReused)
{
    LogHandler h;
    h.setAlwaysUpdate(1);
    follow(h);
    pump();
    struct Case
    {
        int index;
        bool found;
    };
    for (Case c : {Case{-1, false}, Case{0, true}, Case{2, true},
                   Case{3, false}})
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(h.getHandler(c.index, 0) != nullptr, c.found);
    }
    OhNode stranger("stranger");
    EXPECT_EQ(h.findHandler(&stranger, 1), nullptr);
    EXPECT_EQ(h.addHandler(nullptr), nullptr);

    // Validation updates a dirty record; only a change clears the mark.
    OH_SubHandler *b = h.findHandler(kids[1].get(), 0);
    b->dirty = 1;
    h.updated.clear();
    EXPECT_EQ(h.findHandler(kids[1].get(), 1), b);
    EXPECT_EQ(h.updated.size(), 1u);
    EXPECT_EQ(b->dirty, 1);
    h.changes.insert(kids[1].get());
    EXPECT_EQ(h.getHandler(1, 1), b);
    EXPECT_EQ(b->dirty, 0);
    EXPECT_TRUE(h.isFlagSet(OH_NEEDS_REFRESH));
    b->dirty = 1;
    h.updated.clear();
    h.getHandler(1, 2); // any other validate value returns it unchanged
    EXPECT_TRUE(h.updated.empty());

    // Adding a node that already has a record gives that record again,
    // marked dirty, and registers nothing more: a second record would leave
    // the node's interest registered twice, so removing one record would
    // keep the other active on a node whose deletion it no longer hears.
    b->dirty = 0;
    const int interests = kids[1]->getInterests().entries();
    EXPECT_EQ(h.addHandler(kids[1].get()), b);
    EXPECT_EQ(b->dirty, 1);
    EXPECT_EQ(h.getActiveCount(), 3);
    EXPECT_EQ(kids[1]->getInterests().entries(), interests);

    // A removed record is reused by the next addition.
    h.removeHandler(b);
    EXPECT_EQ(h.getActiveCount(), 2);
    EXPECT_EQ(kids[1]->getInterests().entries(), 0);
    EXPECT_EQ(h.addHandler(&stranger), b);
    EXPECT_EQ(b->node, &stranger);
    EXPECT_EQ(b->dirty, 1);
    EXPECT_EQ(h.findHandler(&stranger, 0), b);
    h.removeHandler(b);

    // A removed record goes to the end of the idle ones: the record idle
    // longest is the one reused first.
    OH_SubHandler *first = h.findHandler(kids[0].get(), 0);
    OH_SubHandler *third = h.findHandler(kids[2].get(), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    h.removeHandler(first);
    h.removeHandler(third);
    EXPECT_EQ(h.getActiveCount(), 0);
    EXPECT_EQ(h.addHandler(&stranger), b);
    EXPECT_EQ(h.addHandler(kids[0].get()), first);
    EXPECT_EQ(h.addHandler(kids[2].get()), third);
    for (OH_SubHandler *r : {b, first, third})
        h.removeHandler(r);
}

TEST_F(OH_OpHandlerTest, TimeReachesOnlyAnActiveFollower)
{
    LogHandler h;
    h.visible = 0;
    follow(h);
    UI_Value *time = h.getTimeValue();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time, manager->findValue("TIME", 0));
    h.setFollowTime(1);
    EXPECT_FALSE(h.isFlagSet(OH_TIME_INTEREST));
    time->changed(nullptr, 1);
    pump();
    EXPECT_FALSE(h.isFlagSet(OH_TIME_CHANGED));

    h.visible = 1;
    h.visibilityChanged(nullptr);
    EXPECT_TRUE(h.isFlagSet(OH_TIME_INTEREST));
    pump();
    h.refreshes = 0;
    kids[0]->flags().timeDependent = 1;

    struct Case
    {
        int data;
        bool jumped;
    };
    for (Case c : {Case{1, false}, Case{0, true}, Case{2, true}})
    {
        SCOPED_TRACE(c.data);
        h.updated.clear();
        time->setValue(float(c.data));
        time->changed(nullptr, c.data);
        queue->deliverOne(); // the change, which queues the update
        EXPECT_TRUE(h.isFlagSet(OH_TIME_CHANGED));
        EXPECT_EQ(h.isFlagSet(OH_TIME_JUMPED) != 0, c.jumped);
        pump();
        // Only the time-dependent record was brought up to date.
        EXPECT_EQ(h.updated, (std::vector<std::string>{"a"}));
        EXPECT_FALSE(h.isFlagSet(OH_TIME_CHANGED));
    }
    EXPECT_FLOAT_EQ(h.getTime(), 2.0f);

    h.setFollowTime(0);
    EXPECT_FALSE(h.isFlagSet(OH_TIME_INTEREST));
    h.updated.clear();
    time->changed(nullptr, 1);
    pump();
    EXPECT_TRUE(h.updated.empty());
}

TEST_F(OH_OpHandlerTest, VisibleValueDrivesVisibility)
{
    LogHandler h;
    h.visible = 0;
    follow(h);
    UI_Value shown(0);
    h.setVisibleValue(&shown);
    EXPECT_EQ(h.getActiveCount(), 0);
    h.visible = 1;
    shown.setValue(1);
    shown.changed(nullptr); // announced through the queue
    pump();
    EXPECT_TRUE(h.isFlagSet(OH_ACTIVE));
    EXPECT_EQ(h.getActiveCount(), 3);
    EXPECT_EQ(h.refreshes, 0); // nothing changed
    h.setVisibleValue(nullptr);
    EXPECT_EQ(shown.getInterestCount(), 0);
}

// What the process interrupt is told while a labelled pass runs.
std::vector<std::string> theScopes;
void logScope(UT_Interrupt *, int code, const char *label)
{
    if (code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH)
        theScopes.push_back(std::string("+") + (label ? label : "null"));
    else if (code == UT_INTERRUPT_POP || code == UT_INTERRUPT_END)
        theScopes.push_back("-");
}

// With show progress the pass runs inside an outer scope "Updating OH
// View" and one scope per dirty record, labelled "Updating: " and the
// record node's name. A user interrupt during the pass ends it: the
// records after the stopping point stay dirty and no further update is
// requested, the changes made so far are still refreshed.
TEST_F(OH_OpHandlerTest, LabelledPassAndItsInterruption)
{
    UT_Interrupt *interrupt = UTgetInterrupt();
    const int wasEnabled = interrupt->isEnabled();
    interrupt->setEnabled(1, 0);
    interrupt->setCallback(logScope);
    struct Restore {
        UT_Interrupt *i;
        int enabled;
        ~Restore()
        {
            i->setCallback(nullptr);
            i->setEnabled(short(enabled), 0);
        }
    } restore{interrupt, wasEnabled};

    LogHandler h;
    h.setAlwaysUpdate(1);
    follow(h);
    pump();
    h.setFlag(OH_SHOW_PROGRESS, 1);
    for (auto &k : kids)
        h.changes.insert(k.get());

    struct Case {
        const char *what;
        bool interruptInFirst;
        std::vector<std::string> scopes, updated;
        std::vector<int> dirty; // array order: c, b, a
    } cases[] = {
        {"whole pass",
         false,
         {"+Updating OH View", "+Updating: c", "-", "+Updating: b", "-", "+Updating: a", "-",
          "-"},
         {"c", "b", "a"},
         {0, 0, 0}},
        // The interrupt comes while c is updated: b's scope reports it, b
        // and a keep their marks.
        {"interrupted",
         true,
         {"+Updating OH View", "+Updating: c", "-", "+Updating: b", "-", "-"},
         {"c"},
         {0, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        theScopes.clear();
        h.updated.clear();
        h.refreshes = 0;
        h.duringUpdate = [&](OH_SubHandler *) {
            if (c.interruptInFirst && h.updated.size() == 1)
                interrupt->interrupt(0);
        };
        h.setFlag(OH_TIME_CHANGED, 1);
        h.setAllHandlersDirty(1);
        h.requestUpdate();
        pump();
        EXPECT_EQ(theScopes, c.scopes);
        EXPECT_EQ(h.updated, c.updated);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(h.getHandler(i, 0)->dirty, c.dirty[size_t(i)]) << i;
        EXPECT_EQ(h.refreshes, 1);
        // Only a pass cut short by a full ring asks again.
        EXPECT_FALSE(h.isFlagSet(OH_UPDATE_REQUESTED));
        EXPECT_FALSE(h.isFlagSet(OH_EVENT_QUEUED));
        EXPECT_FALSE(h.isFlagSet(OH_TIME_CHANGED));
        EXPECT_EQ(interrupt->getDepth(), 0);
    }
}

} // namespace
