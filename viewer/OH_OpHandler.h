// The base of objects that follow one operator node and keep themselves up
// to date with it (control panels, views, operator menus). Node events and
// time changes only mark sub-handler records dirty; one queued
// APP_SPECIFIC event per handler runs an update pass over the dirty records
// and then one refresh of the view. Nothing is updated while the view is
// hidden: the request is remembered and carried out when it is shown.
#pragma once

#include "ui/UI_Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class OP_Node;
class UI_Value;
class OH_OpHandler;

// Node events the handler treats by number.
enum OH_NodeEvent
{
    OH_EVENT_NODE_DELETED = 2,   // the node itself is being deleted
    OH_EVENT_CHILD_DELETED = 3,  // data: the child being deleted
    OH_EVENT_CHILD_ADDED = 4,    // data: the new child
    OH_EVENT_NODE_REMOVED = 5,   // the node has left its network
    OH_EVENT_INPUT_ADDED = 20,   // data: the input node
    OH_EVENT_INPUT_REMOVED = 21, // data: the input node
    OH_EVENT_OUTPUT_ADDED = 24,  // data: the output node
    OH_EVENT_OUTPUT_REMOVED = 25 // data: the output node
};

// The state bits of a handler.
enum OH_StateFlag : uint32_t
{
    OH_ALWAYS_UPDATE = 0x0001,    // treat the view as visible at all times
    OH_UPDATE_REQUESTED = 0x0002, // an update pass is wanted
    OH_UPDATING = 0x0004,         // a pass runs; requests are ignored
    OH_NEEDS_REFRESH = 0x0008,    // a record changed: refresh the view
    OH_DEFERRED = 0x0010,         // a request came while hidden
    OH_EVENT_QUEUED = 0x0020,     // the update event is queued or held
    OH_REFRESHING = 0x0040,       // refreshView runs; new events are held
    OH_FOLLOW_TIME = 0x0080,      // the handler wants to follow the time
    OH_TIME_CHANGED = 0x0100,     // time moved since the last whole pass
    OH_TIME_INTEREST = 0x0200,    // registered with the time value
    OH_ACTIVE = 0x0400,           // listening to the node in active mode
    OH_TIME_JUMPED = 0x0800,      // the last time change was not a step
    OH_SHOW_PROGRESS = 0x1000     // label the pass with interrupt scopes
};

// The record kept for one related node. Derived handlers extend it with
// their own data and make it through newHandler.
class OH_SubHandler
{
public:
    virtual ~OH_SubHandler() {}

    OP_Node *node = nullptr; // null while the record is idle
    int dirty = 1;           // 1: the record must be brought up to date
};

// The UI object through which a handler hears value changes and receives
// its own queued update event.
class OH_UIeventHandler : public UI_Object
{
public:
    explicit OH_UIeventHandler(OH_OpHandler *owner) : myOwner(owner) {}
    const char *className() const override { return "OH_UIeventHandler"; }

    void timeEvent(UI_Event *event);
    void visibleEvent(UI_Event *event);
    void updateEvent(UI_Event *event);

private:
    OH_OpHandler *myOwner;
};

class OH_OpHandler
{
public:
    OH_OpHandler();
    virtual ~OH_OpHandler();
    OH_OpHandler(const OH_OpHandler &) = delete;
    OH_OpHandler &operator=(const OH_OpHandler &) = delete;

    virtual const char *className() const { return "OH_OpHandler"; }
    virtual void setOp(OP_Node *op);
    virtual void setTimeJumped(int jumped);
    virtual void visibilityChanged(UI_Event *event);
    // Whether the view is shown.
    virtual int isVisible() = 0;
    // Refreshes the view after a pass that changed something; ends by
    // calling finishRefresh.
    virtual void refreshView() = 0;
    // Brings one record up to date; non-zero when it changed.
    virtual int updateHandler(OH_SubHandler *) { return 0; }
    virtual void updateHandlers();
    virtual OH_SubHandler *addHandler(OP_Node *node);
    virtual OH_SubHandler *newHandler();
    virtual void removeHandler(OH_SubHandler *record);
    virtual void timeChanged(UI_Event *event);
    virtual void handlerTimeChanged(UI_Event *event, OH_SubHandler *record);
    virtual void releaseRelations();
    virtual void attachRelations(OP_Node *node);
    virtual int hasDirtyHandlers();
    virtual void opEventInactive(OP_Node *node, int type, intptr_t data);
    virtual void opEvent(OP_Node *, int, intptr_t) {}
    virtual void handlerOpEvent(OP_Node *, int, intptr_t) {}

    void requestUpdate();
    void requestRefresh();
    void updateView();
    // Clears refreshing and sends an update event held meanwhile; answers
    // the flags.
    uint32_t finishRefresh();
    void setFollowTime(int on);
    void setAlwaysUpdate(int on);
    void setVisibleValue(UI_Value *value);
    float getTime() const;

    // The record of a node, or of an active position; with validate 1 a
    // dirty record is brought up to date first.
    OH_SubHandler *findHandler(const OP_Node *node, int validate);
    OH_SubHandler *getHandler(int index, int validate);
    void setAllHandlersDirty(int dirty);

    int getActiveCount() const { return myActiveCount; }
    // The node followed; null once it is gone, also when it went without
    // telling (the root of a project that is deleted).
    OP_Node *getOp() const;
    uint32_t getFlags() const { return myFlags; }
    int isFlagSet(uint32_t flag) const { return (myFlags & flag) != 0; }
    UI_Value *getTimeValue() const { return myTimeValue; }
    UI_Value *getVisibleValue() const { return myVisibleValue; }
    // The active predicate: always update, or the view is visible.
    int isActive() { return isFlagSet(OH_ALWAYS_UPDATE) || isVisible(); }

protected:
    // The time step of the records: handlerTimeChanged for every active
    // record, from the last to the first. A view that knows which of its
    // records have work at a time step may step those alone.
    virtual void recordsTimeChanged(UI_Event *event);
    void setFlag(uint32_t flag, int on)
    {
        myFlags = on ? (myFlags | flag) : (myFlags & ~flag);
    }
    // Puts the active records in the order of less (stable); the idle
    // records stay behind them.
    void sortHandlers(
        const std::function<bool(const OH_SubHandler *, const OH_SubHandler *)>
            &less);
    // The time value to follow; null stops following any (tests and views
    // without a global time).
    void setTimeValue(UI_Value *value);

private:
    static void inactiveCallback(OP_Node *node, void *data, int type,
                                 intptr_t eventData);
    static void activeCallback(OP_Node *node, void *data, int type,
                               intptr_t eventData);
    static void subHandlerCallback(OP_Node *node, void *data, int type,
                                   intptr_t eventData);
    void queueUpdateEvent();
    void postRequest();
    OH_SubHandler *validate(OH_SubHandler *record, int how);
    void runUpdate();
    void addTimeInterest();
    void removeTimeInterest();
    // Forgets a followed node that is gone.
    void forgetGoneOp();

    OH_UIeventHandler myReceiver;
    int myActiveCount;
    std::vector<std::unique_ptr<OH_SubHandler>> myHandlers;
    std::unordered_map<const OP_Node *, OH_SubHandler *> myTable;
    OP_Node *myOp;
    int myOpId = -1; // the followed node's unique id
    UI_Value *myTimeValue;
    UI_Value *myVisibleValue;
    uint32_t myFlags;
};
