#include "viewer/OH_OpHandler.h"

#include "op/OP_Node.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cstdio>

static_assert(int(OH_EVENT_NODE_DELETED) == int(OP_NODE_DELETED) &&
                  int(OH_EVENT_CHILD_DELETED) == int(OP_CHILD_DELETED),
              "the handler's deletion events are the node's");

namespace {

// A pass stops after a changed record once the event ring is this full, so
// that input and redraw events are not starved by large panels.
const double theRingYieldFill = 0.8;
// Room made in the record array when it is full.
const int theHandlerGrowth = 64;

} // namespace

void OH_UIeventHandler::timeEvent(UI_Event *event)
{
    myOwner->timeChanged(event);
}

void OH_UIeventHandler::visibleEvent(UI_Event *event)
{
    myOwner->visibilityChanged(event);
}

void OH_UIeventHandler::updateEvent(UI_Event *)
{
    myOwner->updateView();
}

OH_OpHandler::OH_OpHandler()
    : myReceiver(this), myActiveCount(0), myOp(nullptr),
      myTimeValue(nullptr), myVisibleValue(nullptr), myFlags(OH_DEFERRED)
{
    if (UI_Manager *m = UI_Object::getManager())
        myTimeValue = m->findValue("TIME", 1);
}

OP_Node *OH_OpHandler::getOp() const
{
    return myOp && OP_Node::lookupNode(myOpId) == myOp ? myOp : nullptr;
}

void OH_OpHandler::forgetGoneOp()
{
    // Its interests went with it.
    if (myOp && !getOp())
        myOp = nullptr;
}

OH_OpHandler::~OH_OpHandler()
{
    forgetGoneOp();
    // Only an interest the handler registered is taken back: a handler that
    // does not follow the time may outlive the manager's time value.
    if (myTimeValue && isFlagSet(OH_TIME_INTEREST))
        myTimeValue->removeInterest(&myReceiver);
    if (myVisibleValue)
        myVisibleValue->removeInterest(&myReceiver);
    if (myOp)
    {
        myOp->getInterests().removeInterest(this, inactiveCallback);
        myOp->getInterests().removeInterest(this, activeCallback);
    }
    for (int i = int(myHandlers.size()) - 1; i >= 0; i--)
    {
        if (OP_Node *n = myHandlers[i]->node)
            n->getInterests().removeInterest(this, subHandlerCallback);
        myHandlers[i].reset();
    }
}

void OH_OpHandler::setTimeValue(UI_Value *value)
{
    if (myTimeValue && isFlagSet(OH_TIME_INTEREST))
        removeTimeInterest();
    myTimeValue = value;
    if (myTimeValue && isFlagSet(OH_FOLLOW_TIME) && isActive())
        addTimeInterest();
}

void OH_OpHandler::addTimeInterest()
{
    myTimeValue->addInterest(
        &myReceiver,
        static_cast<UI_EventMethod>(&OH_UIeventHandler::timeEvent));
    setFlag(OH_TIME_INTEREST, 1);
}

void OH_OpHandler::removeTimeInterest()
{
    myTimeValue->removeInterest(&myReceiver);
    setFlag(OH_TIME_INTEREST, 0);
}

void OH_OpHandler::inactiveCallback(OP_Node *node, void *data, int type,
                                    intptr_t eventData)
{
    static_cast<OH_OpHandler *>(data)->opEventInactive(node, type, eventData);
}

void OH_OpHandler::activeCallback(OP_Node *node, void *data, int type,
                                  intptr_t eventData)
{
    OH_OpHandler *h = static_cast<OH_OpHandler *>(data);
    h->opEvent(node, type, eventData);
    // A derived class that does not drop its node on deletion would keep a
    // dangling pointer: drop it here.
    if (type == OH_EVENT_NODE_DELETED && h->myOp == node)
        h->setOp(nullptr);
}

void OH_OpHandler::subHandlerCallback(OP_Node *node, void *data, int type,
                                      intptr_t eventData)
{
    OH_OpHandler *h = static_cast<OH_OpHandler *>(data);
    h->handlerOpEvent(node, type, eventData);
    if (type == OH_EVENT_NODE_DELETED)
        if (OH_SubHandler *r = h->findHandler(node, 0))
            h->removeHandler(r);
}

void OH_OpHandler::queueUpdateEvent()
{
    UI_Queue *q = UI_Object::getQueue();
    UI_Event e(UI_APP_SPECIFIC, &myReceiver,
               static_cast<UI_EventMethod>(&OH_UIeventHandler::updateEvent),
               nullptr);
    // A refused event must not leave the handler waiting for it forever:
    // the next request tries again.
    if (!q || !q->queueEvent(e, 0))
        setFlag(OH_EVENT_QUEUED, 0);
}

void OH_OpHandler::requestUpdate()
{
    if (isFlagSet(OH_UPDATING))
        return;
    setFlag(OH_UPDATE_REQUESTED, 1);
    postRequest();
}

void OH_OpHandler::requestRefresh()
{
    setFlag(OH_NEEDS_REFRESH, 1);
    postRequest();
}

void OH_OpHandler::postRequest()
{
    if (isFlagSet(OH_EVENT_QUEUED))
        return;
    if (!isActive())
    {
        setFlag(OH_DEFERRED, 1);
        return;
    }
    setFlag(OH_EVENT_QUEUED, 1);
    // While the view refreshes the event is held; finishRefresh sends it.
    if (!isFlagSet(OH_REFRESHING))
        queueUpdateEvent();
}

void OH_OpHandler::updateView()
{
    setFlag(OH_EVENT_QUEUED, 0);
    runUpdate();
}

void OH_OpHandler::runUpdate()
{
    if (!isActive())
    {
        setFlag(OH_DEFERRED, 1);
        return;
    }
    setFlag(OH_DEFERRED, 0);
    if (isFlagSet(OH_UPDATE_REQUESTED))
        updateHandlers();
    // A pass cut short asked for another: the refresh waits for it.
    if (isFlagSet(OH_UPDATE_REQUESTED) || !isFlagSet(OH_NEEDS_REFRESH))
        return;
    setFlag(OH_REFRESHING, 1);
    refreshView();
    setFlag(OH_NEEDS_REFRESH, 0);
}

uint32_t OH_OpHandler::finishRefresh()
{
    setFlag(OH_REFRESHING, 0);
    if (isFlagSet(OH_EVENT_QUEUED))
        queueUpdateEvent();
    return myFlags;
}

void OH_OpHandler::updateHandlers()
{
    setFlag(OH_UPDATE_REQUESTED, 0);
    setFlag(OH_UPDATING, 1);
    UT_Interrupt *interrupt = UTgetInterrupt();
    const bool progress = isFlagSet(OH_SHOW_PROGRESS);
    bool interrupted = false;
    bool cutShort = false;
    int outerDepth = 0;
    if (progress)
    {
        if (!interrupt->opStart("Updating OH View", 0, 0, &outerDepth) ||
            interrupt->opInterrupt())
            interrupted = true;
    }
    for (int i = 0; i < myActiveCount && !interrupted && !cutShort; i++)
    {
        OH_SubHandler *r = myHandlers[i].get();
        if (!r || !r->dirty)
            continue;
        int depth = 0;
        char label[1024];
        if (progress)
        {
            const char *name =
                r->node ? r->node->getName().buffer() : "Unknown Op";
            std::snprintf(label, sizeof(label), "Updating: %s",
                          name ? name : "");
            if (!interrupt->opStart(label, 0, 0, &depth) ||
                interrupt->opInterrupt())
            {
                interrupted = true;
                interrupt->opEnd(depth);
                break;
            }
        }
        r->dirty = 0;
        if (updateHandler(r))
        {
            setFlag(OH_NEEDS_REFRESH, 1);
            UI_Queue *q = UI_Object::getQueue();
            if (q && q->fillRatio() > theRingYieldFill)
                cutShort = true;
        }
        if (progress)
            interrupt->opEnd(depth);
    }
    if (progress)
        interrupt->opEnd(outerDepth);
    setFlag(OH_UPDATING, 0);
    if (cutShort)
        requestUpdate();
    else
        setFlag(OH_TIME_CHANGED, 0);
}

OH_SubHandler *OH_OpHandler::validate(OH_SubHandler *record, int how)
{
    // Unlike the pass, the mark is cleared only when the record changed.
    if (how == 1 && record->dirty && updateHandler(record))
    {
        setFlag(OH_NEEDS_REFRESH, 1);
        record->dirty = 0;
    }
    return record;
}

OH_SubHandler *OH_OpHandler::findHandler(const OP_Node *node, int how)
{
    auto it = myTable.find(node);
    return it == myTable.end() ? nullptr : validate(it->second, how);
}

OH_SubHandler *OH_OpHandler::getHandler(int index, int how)
{
    if (index < 0 || index >= myActiveCount)
        return nullptr;
    return validate(myHandlers[size_t(index)].get(), how);
}

void OH_OpHandler::sortHandlers(
    const std::function<bool(const OH_SubHandler *, const OH_SubHandler *)>
        &less)
{
    std::stable_sort(myHandlers.begin(), myHandlers.begin() + myActiveCount,
                     [&less](const std::unique_ptr<OH_SubHandler> &a,
                             const std::unique_ptr<OH_SubHandler> &b)
                     { return less(a.get(), b.get()); });
}

void OH_OpHandler::setAllHandlersDirty(int dirty)
{
    for (int i = 0; i < myActiveCount; i++)
        myHandlers[i]->dirty = dirty;
}

OH_SubHandler *OH_OpHandler::newHandler()
{
    return new OH_SubHandler;
}

OH_SubHandler *OH_OpHandler::addHandler(OP_Node *node)
{
    if (!node)
        return nullptr;
    // One record per node: a second add would register the node twice.
    auto it = myTable.find(node);
    if (it != myTable.end())
    {
        it->second->dirty = 1;
        return it->second;
    }
    OH_SubHandler *r;
    if (int(myHandlers.size()) > myActiveCount)
        r = myHandlers[myActiveCount].get();
    else
    {
        r = newHandler();
        if (myHandlers.size() == myHandlers.capacity())
            myHandlers.reserve(size_t(myActiveCount + theHandlerGrowth));
        myHandlers.emplace_back(r);
    }
    myActiveCount++;
    r->node = node;
    node->getInterests().addInterest(this, subHandlerCallback);
    r->dirty = 1;
    myTable[node] = r;
    return r;
}

void OH_OpHandler::removeHandler(OH_SubHandler *record)
{
    if (!record)
        return;
    // Searched from the last active record: a view emptied from the last
    // record to the first finds each at once.
    const auto activeEnd = myHandlers.begin() + myActiveCount;
    auto pos = activeEnd;
    for (auto it = activeEnd; it != myHandlers.begin();)
        if ((--it)->get() == record)
        {
            pos = it;
            break;
        }
    if (pos == activeEnd)
        return;
    if (OP_Node *n = record->node)
    {
        auto it = myTable.find(n);
        if (it != myTable.end() && it->second == record)
            myTable.erase(it);
        n->getInterests().removeInterest(this, subHandlerCallback);
    }
    record->node = nullptr;
    // The record goes to the end of the array as the last idle one, kept
    // for reuse; the records after it move up, keeping their order.
    std::rotate(pos, pos + 1, myHandlers.end());
    myActiveCount--;
}

void OH_OpHandler::setOp(OP_Node *op)
{
    forgetGoneOp();
    if (op == myOp)
        return;
    if (myOp)
    {
        if (isFlagSet(OH_ACTIVE))
        {
            releaseRelations();
            if (myOp)
                myOp->getInterests().removeInterest(this, activeCallback);
        }
        else
            myOp->getInterests().removeInterest(this, inactiveCallback);
    }
    myOp = op;
    myOpId = op ? op->getUniqueId() : -1;
    if (op)
    {
        if (isFlagSet(OH_ACTIVE))
        {
            attachRelations(op);
            op->getInterests().addInterest(this, activeCallback);
        }
        else
            op->getInterests().addInterest(this, inactiveCallback);
    }
    requestUpdate();
}

void OH_OpHandler::setTimeJumped(int jumped)
{
    setFlag(OH_TIME_JUMPED, jumped & 1);
}

void OH_OpHandler::opEventInactive(OP_Node *node, int type, intptr_t data)
{
    if (type == OH_EVENT_NODE_DELETED)
        setOp(nullptr);
    else if (type == OH_EVENT_CHILD_DELETED)
        opEvent(node, type, data);
}

void OH_OpHandler::attachRelations(OP_Node *node)
{
    if (!node)
        return;
    for (int i = node->nChildren() - 1; i >= 0; i--)
        opEvent(node, OH_EVENT_CHILD_ADDED,
                reinterpret_cast<intptr_t>(node->getChild(i)));
    for (int i = node->nInputs() - 1; i >= 0; i--)
        opEvent(node, OH_EVENT_INPUT_ADDED,
                reinterpret_cast<intptr_t>(node->getInput(i)));
    std::vector<OP_Node *> outputs(node->getOutputs());
    for (int i = int(outputs.size()) - 1; i >= 0; i--)
        if (outputs[i])
            opEvent(node, OH_EVENT_OUTPUT_ADDED,
                    reinterpret_cast<intptr_t>(outputs[i]));
}

void OH_OpHandler::releaseRelations()
{
    if (!myOp)
        return;
    for (int i = myOp->nChildren() - 1; i >= 0; i--)
    {
        if (!myOp)
            return;
        if (i >= myOp->nChildren())
            continue;
        OP_Node *child = myOp->getChild(i);
        if (child && findHandler(child, 0))
            handlerOpEvent(child, OH_EVENT_NODE_REMOVED, 0);
    }
    if (!myOp)
        return;
    for (int i = myOp->nInputs() - 1; i >= 0; i--)
    {
        if (!myOp)
            return;
        if (i >= myOp->nInputs())
            continue;
        opEvent(myOp, OH_EVENT_INPUT_REMOVED,
                reinterpret_cast<intptr_t>(myOp->getInput(i)));
    }
    if (!myOp)
        return;
    std::vector<OP_Node *> outputs(myOp->getOutputs());
    for (int i = int(outputs.size()) - 1; i >= 0; i--)
    {
        if (!myOp)
            return;
        if (outputs[i])
            opEvent(myOp, OH_EVENT_OUTPUT_REMOVED,
                    reinterpret_cast<intptr_t>(outputs[i]));
    }
}

void OH_OpHandler::visibilityChanged(UI_Event *)
{
    if (myTimeValue)
    {
        const int active = isActive() ? 1 : 0;
        const int interest = isFlagSet(OH_TIME_INTEREST);
        if (active != interest)
        {
            if (!interest && isFlagSet(OH_FOLLOW_TIME))
            {
                addTimeInterest();
                setAllHandlersDirty(1);
            }
            else if (interest)
                removeTimeInterest();
        }
    }
    const int active = isActive() ? 1 : 0;
    if (active != isFlagSet(OH_ACTIVE))
    {
        forgetGoneOp();
        if (active)
        {
            if (myOp)
            {
                myOp->getInterests().removeInterest(this, inactiveCallback);
                myOp->getInterests().addInterest(this, activeCallback);
                attachRelations(myOp);
            }
        }
        else if (myOp)
        {
            myOp->getInterests().removeInterest(this, activeCallback);
            myOp->getInterests().addInterest(this, inactiveCallback);
            releaseRelations();
        }
        setFlag(OH_ACTIVE, active);
    }
    if (active && isFlagSet(OH_DEFERRED))
        runUpdate();
    else
        requestUpdate();
}

void OH_OpHandler::setVisibleValue(UI_Value *value)
{
    if (myVisibleValue)
        myVisibleValue->removeInterest(&myReceiver);
    if (value)
    {
        value->addInterest(
            &myReceiver,
            static_cast<UI_EventMethod>(&OH_UIeventHandler::visibleEvent));
        if (value->getInt() != 0)
            visibilityChanged(nullptr);
    }
    myVisibleValue = value;
}

void OH_OpHandler::setAlwaysUpdate(int on)
{
    if (!isFlagSet(OH_ALWAYS_UPDATE) && on)
    {
        setFlag(OH_ALWAYS_UPDATE, 1);
        visibilityChanged(nullptr);
    }
    else
        setFlag(OH_ALWAYS_UPDATE, on & 1);
}

void OH_OpHandler::setFollowTime(int on)
{
    setFlag(OH_FOLLOW_TIME, on);
    if (!myTimeValue)
        return;
    if (!on)
    {
        if (isFlagSet(OH_TIME_INTEREST))
            removeTimeInterest();
    }
    else if (!isFlagSet(OH_TIME_INTEREST) && isActive())
        addTimeInterest();
}

float OH_OpHandler::getTime() const
{
    return myTimeValue ? myTimeValue->getFloat() : 0.0f;
}

void OH_OpHandler::recordsTimeChanged(UI_Event *event)
{
    for (int i = myActiveCount - 1; i >= 0; i--)
        if (i < myActiveCount)
            handlerTimeChanged(event, myHandlers[i].get());
}

void OH_OpHandler::timeChanged(UI_Event *event)
{
    if (!isFlagSet(OH_FOLLOW_TIME))
        return;
    recordsTimeChanged(event);
    setFlag(OH_TIME_CHANGED, 1);
    // An ordinary playback step announces the time with data 1.
    setTimeJumped(event ? event->data != 1 : 1);
    requestUpdate();
}

void OH_OpHandler::handlerTimeChanged(UI_Event *, OH_SubHandler *record)
{
    if (record && record->node && record->node->flags().timeDependent)
        record->dirty = 1;
}

int OH_OpHandler::hasDirtyHandlers()
{
    for (int i = myActiveCount - 1; i >= 0; i--)
        if (myHandlers[i]->dirty)
            return 1;
    return 0;
}
