// Root of the UI toolkit: a list of dependents, one parent link, and event
// handling through virtual operations.
#pragma once

#include "ui/UI_Event.h"

#include <atomic>
#include <memory>
#include <stdint.h>
#include <vector>

class UI_Manager;
class UI_Queue;
class RE_OGLRender;

// Told about every default virtual operation that a class does not
// implement. Does nothing; tests may install a hook to watch the calls.
void UIunimplemented(const char *className, const char *method);
typedef void (*UI_UnimplementedHook)(const char *className,
                                     const char *method);
void UIsetUnimplementedHook(UI_UnimplementedHook hook);
UI_UnimplementedHook UIgetUnimplementedHook();

class UI_Object
{
public:
    UI_Object();
    virtual ~UI_Object();

    UI_Object(const UI_Object &) = delete;
    UI_Object &operator=(const UI_Object &) = delete;

    virtual void handleEvent(UI_Event *event);
    virtual int interestingEvent(int type, const UI_DeviceState *state);
    virtual void objectDeleted(UI_Object *gone);
    virtual const char *className() const { return "UI_Object"; }

    void addDependent(UI_Object *o);
    int removeDependent(UI_Object *o);
    void reserveDependents(int n);
    int replaceDependent(UI_Object *old, UI_Object *replacement);
    int hasDependent(UI_Object *o) const;
    // This object leaves the two objects it watched (oldA, oldB) and
    // becomes a dependent of a and b instead, so that it hears of their
    // deletion; an object given twice is joined or left once. Any of the
    // four may be null.
    void watchPair(UI_Object *oldA, UI_Object *oldB, UI_Object *a,
                   UI_Object *b);
    int isDescendantOf(UI_Object *o) const;
    void notifyDependents(UI_Event *event, int includeParent);

    int getDependentCount() const
    {
        return myDependents ? int(myDependents->size()) : 0;
    }
    UI_Object *getDependent(int i) const { return (*myDependents)[i]; }
    int hasDependentList() const { return myDependents != nullptr; }

    UI_Object *getParent() const { return myParent; }
    void setParent(UI_Object *p) { myParent = p; }

    // Pending REDRAW / REDRAW_INPLACE count; never below 0.
    int16_t getPendingRedraws() const { return myPendingRedraws; }
    void incPendingRedraws();
    void decPendingRedraws();

    static void sendEvent(UI_Event *event, int replace);
    void sendEvent(int type, UI_Object *target, int replace);
    static void forwardEvent(UI_Event *event, UI_Object *target);
    static void cancelEvents(int type, UI_Object *target,
                             UI_EventMethod handler = nullptr);

    static void setGlobals(UI_Manager *manager, UI_Queue *queue,
                           RE_OGLRender *renderer);
    static UI_Manager *getManager() { return theManager; }
    static UI_Queue *getQueue() { return theQueue; }
    static RE_OGLRender *getRenderer() { return theRenderer; }

    // Counts changes of the object trees: any dependent list changed or
    // any feel's rectangle moved or resized. A cache over a tree (the
    // index of a container's children under the pointer) holds while the
    // count is the one it was built at.
    static uint64_t getTreeStamp()
    {
        return theTreeStamp.load(std::memory_order_relaxed);
    }
    static void treeChanged()
    {
        theTreeStamp.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::unique_ptr<std::vector<UI_Object *>> myDependents;
    UI_Object *myParent;
    int16_t myPendingRedraws;

    static UI_Manager *theManager;
    static UI_Queue *theQueue;
    static RE_OGLRender *theRenderer;
    static std::atomic<uint64_t> theTreeStamp;
};
