#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An object that records the events delivered to it.
class Recorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    void other(UI_Event *e) { others.push_back(*e); }
    const char *className() const override { return "Recorder"; }
    std::vector<UI_Event> seen, others;
};

class UI_ObjectTest : public ::testing::Test
{
protected:
    // The objects here use a queue of their own; the globals other tests
    // of the program set up are given back afterwards.
    void SetUp() override
    {
        myManager = UI_Object::getManager();
        myQueue = UI_Object::getQueue();
        myRenderer = UI_Object::getRenderer();
        UI_Object::setGlobals(nullptr, &queue, nullptr);
    }
    void TearDown() override { UI_Object::setGlobals(myManager, myQueue, myRenderer); }
    UI_Queue queue{64};
    UI_Manager *myManager = nullptr;
    UI_Queue *myQueue = nullptr;
    RE_OGLRender *myRenderer = nullptr;
};

TEST_F(UI_ObjectTest, DependentsKeepDuplicatesAndRemoveOneAtATime)
{
    UI_Object a, b;
    a.addDependent(&b);
    a.addDependent(&b);
    a.addDependent(nullptr);
    EXPECT_EQ(a.getDependentCount(), 2);
    EXPECT_EQ(a.removeDependent(&b), 1);
    EXPECT_EQ(a.hasDependent(&b), 1);
    EXPECT_EQ(a.removeDependent(&b), 1);
    EXPECT_EQ(a.removeDependent(&b), 0);
    UI_Object fresh;
    EXPECT_EQ(fresh.removeDependent(&b), 0);
    EXPECT_FALSE(fresh.hasDependentList());

    // A removal clears the parent link only when it points to the list's
    // owner.
    UI_Object other, child;
    a.addDependent(&child);
    other.addDependent(&child);
    child.setParent(&other);
    EXPECT_EQ(a.removeDependent(&child), 1);
    EXPECT_EQ(child.getParent(), &other);
    EXPECT_EQ(other.removeDependent(&child), 1);
    EXPECT_EQ(child.getParent(), nullptr);
}

TEST_F(UI_ObjectTest, ReplaceMovesParentLinkAndKeepsPosition)
{
    UI_Object a, b, c;
    UI_Object p; // destroyed first: its dependents still exist
    p.addDependent(&a);
    p.addDependent(&b);
    a.setParent(&p);
    EXPECT_EQ(p.replaceDependent(&a, &c), 1);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(c.getParent(), &p);
    EXPECT_EQ(p.getDependent(0), &c);
    EXPECT_EQ(p.replaceDependent(&a, &c), 0);
}

TEST_F(UI_ObjectTest, DescendantFollowsParentsOnly)
{
    UI_Object root, mid, leaf;
    mid.setParent(&root);
    leaf.setParent(&mid);
    EXPECT_EQ(leaf.isDescendantOf(&root), 1);
    EXPECT_EQ(leaf.isDescendantOf(&leaf), 0);
    EXPECT_EQ(leaf.isDescendantOf(nullptr), 0);
    EXPECT_EQ(root.isDescendantOf(&leaf), 0);
}

TEST_F(UI_ObjectTest, DestructionUnhooksBothSides)
{
    UI_Object parent;
    {
        UI_Object child;
        parent.addDependent(&child);
        child.setParent(&parent);
    }
    EXPECT_EQ(parent.getDependentCount(), 0);

    UI_Object child2;
    {
        UI_Object parent2;
        parent2.addDependent(&child2);
        child2.setParent(&parent2);
    }
    EXPECT_EQ(child2.getParent(), nullptr);

    // A child standing twice in its parent's list leaves no entry when it
    // is destroyed, so the parent's own destruction touches nothing freed.
    auto owner = std::make_unique<UI_Object>();
    UI_Object *twice = new UI_Object;
    owner->addDependent(twice);
    owner->addDependent(twice);
    twice->setParent(owner.get());
    delete twice;
    EXPECT_EQ(owner->hasDependent(twice), 0);
    EXPECT_EQ(owner->getDependentCount(), 0);
    owner.reset();
}

TEST_F(UI_ObjectTest, NotifySkipsSourceAndParentSource)
{
    Recorder parent, d1, d2;
    UI_Object self;
    self.setParent(&parent);
    self.addDependent(&d1);
    self.addDependent(&d2);

    UI_Event e(UI_APP_SPECIFIC, nullptr, &d1);
    self.notifyDependents(&e, 1);
    queue.processEvents(0);
    EXPECT_EQ(d1.seen.size(), 0u);
    ASSERT_EQ(d2.seen.size(), 1u);
    ASSERT_EQ(parent.seen.size(), 1u);
    EXPECT_EQ(parent.seen[0].source, &self);

    UI_Event e2(UI_APP_SPECIFIC, nullptr, &parent);
    self.notifyDependents(&e2, 1);
    queue.processEvents(0);
    EXPECT_EQ(parent.seen.size(), 1u);
    EXPECT_EQ(d2.seen.size(), 2u);
}

// A record an object sends carries it as source, the target's own
// handler, no value and data 0. Replace voids only the older records of
// the same type for the same target; notify and forward never replace.
// Cancelling with a handler voids only the records bound to it.
TEST_F(UI_ObjectTest, SendReplaceForwardAndCancel)
{
    Recorder sender, t, u;
    sender.sendEvent(UI_APP_SPECIFIC, &t, 0);
    sender.sendEvent(UI_APP_SPECIFIC, &t, 0);
    sender.sendEvent(UI_ENABLE, &t, 0);
    sender.sendEvent(UI_APP_SPECIFIC, &u, 0);
    sender.sendEvent(UI_APP_SPECIFIC, &t, 1);
    queue.processEvents(0);
    ASSERT_EQ(t.seen.size(), 2u);
    EXPECT_EQ(t.seen[0].type, UI_ENABLE);
    EXPECT_EQ(t.seen[1].type, UI_APP_SPECIFIC);
    for (const UI_Event &e : t.seen) {
        EXPECT_EQ(e.source, &sender);
        EXPECT_EQ(e.target, &t);
        EXPECT_EQ(e.value, nullptr);
        EXPECT_EQ(e.data, 0);
    }
    EXPECT_EQ(u.seen.size(), 1u);

    t.seen.clear();
    UI_Object self;
    self.addDependent(&t);
    UI_Event n(UI_APP_SPECIFIC, nullptr, &sender);
    self.notifyDependents(&n, 0);
    self.notifyDependents(&n, 0);
    UI_Event f(UI_APP_SPECIFIC, &u, &sender);
    UI_Object::forwardEvent(&f, &t);
    queue.processEvents(0);
    ASSERT_EQ(t.seen.size(), 3u);
    EXPECT_EQ(t.seen[2].source, &sender);
    EXPECT_EQ(u.seen.size(), 1u);

    t.seen.clear();
    const UI_EventMethod other = static_cast<UI_EventMethod>(&Recorder::other);
    struct Case {
        const char *name;
        UI_EventMethod cancel;
        size_t seen, others;
    } cases[] = {{"by handler", other, 1, 0}, {"any handler", nullptr, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.seen.clear();
        t.others.clear();
        UI_Event bound(UI_APP_SPECIFIC, &t, other, &sender);
        UI_Object::sendEvent(&bound, 0);
        sender.sendEvent(UI_APP_SPECIFIC, &t, 0);
        sender.sendEvent(UI_APP_SPECIFIC, &u, 0);
        u.seen.clear();
        UI_Object::cancelEvents(UI_APP_SPECIFIC, &t, c.cancel);
        queue.processEvents(0);
        EXPECT_EQ(t.seen.size(), c.seen);
        EXPECT_EQ(t.others.size(), c.others);
        EXPECT_EQ(u.seen.size(), 1u);
    }
}

// No UI manager is set here, only a queue. The queue drops a destroyed
// object's records whenever it exists: records wait on the queue with or
// without a manager, and tying the drop to the manager would deliver them
// to freed memory.
TEST_F(UI_ObjectTest, DestroyedObjectReceivesNoQueuedEvent)
{
    Recorder keep;
    Recorder *gone = new Recorder();
    UI_Event e1(UI_APP_SPECIFIC, gone, &keep);
    UI_Event e2(UI_APP_SPECIFIC, &keep, &keep);
    UI_Object::sendEvent(&e1, 0);
    UI_Object::sendEvent(&e2, 0);
    delete gone; // a delivery to it would be a use after free
    queue.processEvents(0);
    EXPECT_EQ(keep.seen.size(), 1u);
}

TEST_F(UI_ObjectTest, DefaultOperationsReportUnimplemented)
{
    static std::vector<std::string> calls;
    calls.clear();
    const UI_UnimplementedHook before = UIgetUnimplementedHook();
    UIsetUnimplementedHook([](const char *c, const char *m)
                           { calls.push_back(std::string(c) + "::" + m); });
    UI_Object o;
    UI_Event e;
    o.handleEvent(&e);
    EXPECT_EQ(o.interestingEvent(UI_BUTTON, nullptr), 0);
    UIsetUnimplementedHook(before); // the inert hook again
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "UI_Object::handleEvent");
    EXPECT_EQ(calls[1], "UI_Object::interestingEvent");
}

// The count of pending redraws never goes below 0: a decrement at 0 stays
// at 0, and an increment past the 16-bit maximum (32767 + 1 wraps to
// -32768) starts again at 0.
TEST_F(UI_ObjectTest, PendingRedrawsStayAtOrAboveZero)
{
    UI_Object o;
    EXPECT_EQ(o.getPendingRedraws(), 0);
    o.decPendingRedraws();
    EXPECT_EQ(o.getPendingRedraws(), 0);
    o.incPendingRedraws();
    o.incPendingRedraws();
    o.decPendingRedraws();
    EXPECT_EQ(o.getPendingRedraws(), 1);
    for (int i = 1; i < 32767; i++)
        o.incPendingRedraws();
    EXPECT_EQ(o.getPendingRedraws(), 32767);
    o.incPendingRedraws();
    EXPECT_EQ(o.getPendingRedraws(), 0);
}

} // namespace
