/*
 * Links objects into a tree through a list of dependents and one parent link, and passes events
 * between them by way of a shared queue. The links are plain pointers that own nothing, so
 * destruction has to keep them valid: a dying object tells its dependents, then its parent, and
 * then has the queue drop its records. Edits of a list raise the tree stamp, so that caches over
 * the tree know to rebuild. The manager, queue and renderer are static, shared by all objects, and
 * null until setGlobals provides them.
 */
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"

#include <algorithm>

UI_Manager *UI_Object::theManager = nullptr;
UI_Queue *UI_Object::theQueue = nullptr;
RE_OGLRender *UI_Object::theRenderer = nullptr;
std::atomic<uint64_t> UI_Object::theTreeStamp{0};

static UI_UnimplementedHook theUnimplementedHook = nullptr;

void UIunimplemented(const char *className, const char *method)
{
    if (theUnimplementedHook)
        theUnimplementedHook(className, method);
}

void UIsetUnimplementedHook(UI_UnimplementedHook hook)
{
    theUnimplementedHook = hook;
}

UI_UnimplementedHook UIgetUnimplementedHook()
{
    return theUnimplementedHook;
}

// The list of dependents stays unallocated until something is added or reserved, so a leaf object
// costs no heap block for it.
UI_Object::UI_Object() : myParent(nullptr), myPendingRedraws(0) {}

// The derived parts of this object are already destroyed here, so those who are told can use the
// pointer for its identity and its UI_Object part, not for overridden behaviour.
UI_Object::~UI_Object()
{
    if (myDependents)
    {
        // A dependent may change our list while it hears about us; walk a
        // copy so that the walk stays valid.
        std::vector<UI_Object *> deps(*myDependents);
        for (UI_Object *d : deps)
            if (d)
                d->objectDeleted(this);
        myDependents.reset();
    }
    if (myParent)
    {
        UI_Object *p = myParent;
        p->objectDeleted(this);
        myParent = nullptr;
    }
    // Drop every queued record addressed to this object so that no later
    // delivery reaches it. Done whenever a queue exists, manager or not.
    if (theQueue)
        theQueue->objectGone(this);
}

void UI_Object::handleEvent(UI_Event *)
{
    UIunimplemented(className(), "handleEvent");
}

int UI_Object::interestingEvent(int, const UI_DeviceState *)
{
    UIunimplemented(className(), "interestingEvent");
    return 0;
}

void UI_Object::objectDeleted(UI_Object *gone)
{
    if (myDependents)
    {
        // An object may stand in the list more than once; a destroyed one
        // must leave no entry behind.
        auto end = std::remove(myDependents->begin(), myDependents->end(), gone);
        if (end != myDependents->end())
        {
            myDependents->erase(end, myDependents->end());
            if (gone && gone->myParent == this)
                gone->myParent = nullptr;
            treeChanged();
        }
    }
    // Checked even without a list of dependents, since a leaf too must forget a parent that goes
    // away.
    if (myParent == gone)
        myParent = nullptr;
}

// Leaves the parent link of o alone, unlike replaceDependent, and does not look for an earlier
// entry: adding o twice gives two entries.
void UI_Object::addDependent(UI_Object *o)
{
    if (!o)
        return;
    if (!myDependents)
        myDependents.reset(new std::vector<UI_Object *>());
    myDependents->push_back(o);
    treeChanged();
}

// Takes out the first entry only, so an object added twice is still listed once afterwards.
// Returns 0 when nothing was found.
int UI_Object::removeDependent(UI_Object *o)
{
    if (!myDependents)
        return 0;
    auto it = std::find(myDependents->begin(), myDependents->end(), o);
    if (it == myDependents->end())
        return 0;
    myDependents->erase(it);
    if (o && o->myParent == this)
        o->myParent = nullptr;
    treeChanged();
    return 1;
}

// Leaving comes before joining, so an object that is both old and new loses one entry and gains
// one at the end of its list.
void UI_Object::watchPair(UI_Object *oldA, UI_Object *oldB, UI_Object *a,
                          UI_Object *b)
{
    if (oldA)
        oldA->removeDependent(this);
    if (oldB && oldB != oldA)
        oldB->removeDependent(this);
    if (a)
        a->addDependent(this);
    if (b && b != a)
        b->addDependent(this);
}

void UI_Object::reserveDependents(int n)
{
    if (n <= 0)
        return;
    if (!myDependents)
        myDependents.reset(new std::vector<UI_Object *>());
    myDependents->reserve(size_t(n));
}

// The replacement takes over the slot of the old object, so the order of the dependents is kept,
// and its parent link is set here.
int UI_Object::replaceDependent(UI_Object *old, UI_Object *replacement)
{
    if (!myDependents)
        return 0;
    auto it = std::find(myDependents->begin(), myDependents->end(), old);
    if (it == myDependents->end())
        return 0;
    if (old && old->myParent == this)
        old->myParent = nullptr;
    if (replacement)
        replacement->myParent = this;
    *it = replacement;
    treeChanged();
    return 1;
}

int UI_Object::hasDependent(UI_Object *o) const
{
    if (!myDependents)
        return 0;
    return std::find(myDependents->begin(), myDependents->end(), o) !=
           myDependents->end();
}

// Follows the parent links, not the lists of dependents; an object does not count as its own
// descendant.
int UI_Object::isDescendantOf(UI_Object *o) const
{
    if (!o)
        return 0;
    for (UI_Object *p = myParent; p; p = p->myParent)
        if (p == o)
            return 1;
    return 0;
}

void UI_Object::notifyDependents(UI_Event *event, int includeParent)
{
    if (myDependents)
    {
        // Handlers do not run here (the records are only queued); the
        // walk goes by index, checked against the list's size at every
        // step, so that it stays safe should queueing ever call back, and
        // a value change costs no heap call.
        for (size_t i = 0; myDependents && i < myDependents->size(); i++)
        {
            UI_Object *d = (*myDependents)[i];
            if (d == event->source)
                continue;
            event->target = d;
            sendEvent(event, 0);
        }
    }
    if (includeParent && myParent && myParent != event->source)
    {
        // The parent sees this object as the source, and the caller's event keeps that change. It
        // must come after the loop, which compares the dependents with the original source.
        event->target = myParent;
        event->source = this;
        sendEvent(event, 0);
    }
}

// At 32767 one more step wraps to a negative number, which is turned into 0 to keep the count from
// going below it.
void UI_Object::incPendingRedraws()
{
    myPendingRedraws = int16_t(myPendingRedraws + 1);
    if (myPendingRedraws < 0)
        myPendingRedraws = 0;
}

void UI_Object::decPendingRedraws()
{
    if (myPendingRedraws > 0)
        myPendingRedraws--;
}

// Without a queue the event is dropped silently.
void UI_Object::sendEvent(UI_Event *event, int replace)
{
    if (theQueue)
        theQueue->queueEvent(*event, replace);
}

void UI_Object::sendEvent(int type, UI_Object *target, int replace)
{
    UI_Event e(type, target, this);
    e.source = this;
    sendEvent(&e, replace);
}

void UI_Object::forwardEvent(UI_Event *event, UI_Object *target)
{
    event->target = target;
    sendEvent(event, 0);
}

void UI_Object::cancelEvents(int type, UI_Object *target,
                             UI_EventMethod handler)
{
    if (theQueue)
        theQueue->cancelEvents(type, target, handler);
}

void UI_Object::setGlobals(UI_Manager *manager, UI_Queue *queue,
                           RE_OGLRender *renderer)
{
    theManager = manager;
    theQueue = queue;
    theRenderer = renderer;
}
