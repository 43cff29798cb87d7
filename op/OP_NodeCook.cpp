// Cooking on demand: the need-to-cook decision, the cook itself, input
// locking, time dependence and the node's data cache.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ch/CH_Collection.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeTrust.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_InUse.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"
#include "util/UT_FrameCounter.h"

namespace {
// The label of the cook running on this thread, kept from cook to cook.
// A plain array: a thread's variable with a destructor registers it on its
// first use, under the dynamic loader's lock, and the player's first cook
// runs while another thread loads the GL driver under that lock. Room for
// the prefix and any name a network gives (a longer one is cut).
thread_local char theCookLabel[1024];

// Cooks nested in one another (inputs, parents, nodes reached by
// expressions). Deep input chains are cooked from a work list before the
// node that needs them (see cookUpstreamFirst), so nesting grows with the
// network's depth only along roads the list does not cover; past the limit
// a cook fails with an error instead of running out of stack. Each thread
// that cooks has its own nesting.
thread_local int theCookDepth = 0;
const int theMaxCookDepth = 1000;
// Input chains at most this deep are cooked by plain nesting.
const int theShallowInputDepth = 64;

struct CookDepthGuard {
    CookDepthGuard() { theCookDepth++; }
    ~CookDepthGuard() { theCookDepth--; }
};

// The nodes a running work list has cooked, and the time it cooks at.
// While the cook that started the list runs, each of them cooks once at
// that time: a node whose data cache always asks for a cook would
// otherwise be cooked again by every node after it in the list.
struct CookList {
    uint64_t stamp;  // nodes it cooked carry it in myListStamp
    float time;
    float globalTime;  // the global time of the request that started it
};

// Whether a request is at the list's time: for a node whose family cooks at
// the global time, at the list's global time, whatever time it is asked at
// (its cook would make the same data).
bool atListTime(const CookList &list, const OP_Context &ctx, const OP_Node &node)
{
    if (node.cooksAtGlobalTime())
        return list.globalTime == ctx.globalTime();
    return list.time == ctx.time;
}
// Stamps are unique across the threads that cook; each thread runs its own
// list.
std::atomic<uint64_t> theLastListStamp{0};
std::atomic<uint64_t> theLastWalkStamp{0};
thread_local CookList *theCookList = nullptr;

// Ends the list when the cook that started it returns.
struct CookListOwner {
    CookList list;
    bool owner = false;
    ~CookListOwner()
    {
        if (owner)
            theCookList = nullptr;
    }
};

// Whether the performance monitor keeps the cook events in its history:
// it is enabled (bit 0) and times cooks (bit 4).
bool cookTimesRecorded(int mode)
{
    return (mode & (UT_PerfMonitor::FLAG_ENABLED | UT_PerfMonitor::FLAG_COOK_TIME)) ==
           (UT_PerfMonitor::FLAG_ENABLED | UT_PerfMonitor::FLAG_COOK_TIME);
}

bool timeMoved(float a, float b)
{
    float d = a - b;
    return d < -1e-5f || d > 1e-5f;
}

// Whether a time-dependent node's last cook is out of date for ctx: the
// request's time moved, or, for a family that cooks at the global time, the
// global time moved. Such a node asked at many times for one frame (a
// parameter fetched over a range of samples, an expression at another
// time) makes the same data each time and cooks once.
bool cookTimeMoved(const OP_Context &ctx, int atGlobalTime, float lastTime,
                   float lastGlobalTime)
{
    if (atGlobalTime)
        return timeMoved(ctx.globalTime(), lastGlobalTime);
    return timeMoved(ctx.time, lastTime);
}

void dropCookError(OP_Node *, bool) {}

OP_CookErrorFn &cookErrorHandler()
{
    static OP_CookErrorFn theHandler = dropCookError;
    return theHandler;
}
} // namespace

const char *OP_Node::getLastCookLabel() { return theCookLabel; }

int OP_Node::needToCook(const OP_Context &ctx)
{
    if (myLockCount != 0 || getHardLock())
        return 0;
    if (myChangeVersion > myCookedVersion || myFlags.forceCook ||
        myFlags.alwaysCook)
        return 1;
    if (myFlags.useDataCache) {
        if (ctx.data)
            return 1;
        return findCachedData(ctx) == nullptr;
    }
    if (!myFlags.timeDependent)
        return 0;
    return cookTimeMoved(ctx, cooksAtGlobalTime(), myLastCookTime,
                         myLastCookGlobalTime);
}

void OP_Node::cookUpstreamFirst(OP_Context &ctx)
{
    // Depth-first over the inputs that need a cook, in post order: every
    // node comes after its inputs.
    struct Frame {
        OP_Node *node;
        int next;
    };
    // A first walk only learns whether the inputs that need a cook nest
    // deeper than theShallowInputDepth; a shallower network (the common
    // case) is left to the recursive cook, and that walk fits an array on
    // the stack, so that a warm cook makes no list.
    {
        Frame shallow[theShallowInputDepth];
        size_t depth = 0;
        shallow[depth++] = {this, 0};
        const uint64_t walk = ++theLastWalkStamp;
        myWalkStamp = walk;
        bool deep = false;
        while (depth > 0 && !deep) {
            Frame &top = shallow[depth - 1];
            if (top.next < (int)top.node->myInputs.size() &&
                top.node->cooksEveryInput()) {
                OP_Node *in = top.node->myInputs[top.next++]->getNode();
                if (!in || in->myFlags.cooking || in->myWalkStamp == walk)
                    continue;
                in->myWalkStamp = walk;
                if (in->needToCook(ctx)) {
                    if (depth == (size_t)theShallowInputDepth)
                        deep = true;
                    else
                        shallow[depth++] = {in, 0};
                }
            } else {
                depth--;
            }
        }
        if (!deep)
            return;
    }
    std::vector<Frame> stack{{this, 0}};
    std::vector<OP_Node *> order;
    const uint64_t walk = ++theLastWalkStamp;
    myWalkStamp = walk;
    size_t deepest = 1;
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < (int)top.node->myInputs.size() &&
            top.node->cooksEveryInput()) {
            OP_Node *in = top.node->myInputs[top.next++]->getNode();
            if (!in || in->myFlags.cooking || in->myWalkStamp == walk)
                continue;
            in->myWalkStamp = walk;
            if (in->needToCook(ctx)) {
                stack.push_back({in, 0});
                deepest = std::max(deepest, stack.size());
            }
        } else {
            if (top.node != this)
                order.push_back(top.node);
            stack.pop_back();
        }
    }
    if (deepest <= (size_t)theShallowInputDepth)
        return;
    for (OP_Node *n : order)
        if (!(n->myFlags.word & OP_MARK_DESTROYED))
            n->cook(ctx);
}

namespace {

// Counts one cook, nested or not, in the budget of its request: the
// request's own, else the one its interrupt carries (the budget of the
// cook it runs inside, else the process's frames'). For the time of the
// cook the request names that budget and the interrupt carries it, so
// that the cook's polls, and the cooks it asks for, are charged to it.
struct FrameBudgetCook {
    FrameBudgetCook(OP_Context &c, UT_Interrupt *interrupt)
        : ctx(c), boss(interrupt), savedRequest(c.budget),
          savedInterrupt(interrupt ? interrupt->getBudget() : nullptr)
    {
        budget = c.budget ? c.budget : savedInterrupt;
        c.budget = budget;
        if (boss)
            boss->setBudget(budget);
        if (budget)
            budget->beginCook(c.time);
    }
    ~FrameBudgetCook()
    {
        if (budget)
            budget->endCook();
        if (boss)
            boss->setBudget(savedInterrupt);
        ctx.budget = savedRequest;
    }
    FrameBudgetCook(const FrameBudgetCook &) = delete;
    FrameBudgetCook &operator=(const FrameBudgetCook &) = delete;
    OP_Context &ctx;
    UT_Interrupt *boss;
    UT_FrameBudget *budget;
    UT_FrameBudget *savedRequest;
    UT_FrameBudget *savedInterrupt;
};

// For the time of a node's cook its request names the node, the node's
// channels and the interrupt polled, and the node's parameters evaluated at
// the request's time evaluate for it; the caller's request is as it was
// afterwards.
struct CookContextScope {
    CookContextScope(OP_Node &n, OP_Context &c, UT_Interrupt *interrupt)
        : node(n), ctx(c), savedNode(c.node), savedCollection(c.collection),
          savedInterrupt(c.interrupt), savedCook(n.getCookContext())
    {
        c.node = &n;
        c.collection = n.getChannels();
        if (!c.interrupt)
            c.interrupt = interrupt;
        n.setCookContext(&c);
    }
    ~CookContextScope()
    {
        node.setCookContext(savedCook);
        ctx.node = savedNode;
        ctx.collection = savedCollection;
        ctx.interrupt = savedInterrupt;
    }
    CookContextScope(const CookContextScope &) = delete;
    CookContextScope &operator=(const CookContextScope &) = delete;

    OP_Node &node;
    OP_Context &ctx;
    OP_Node *savedNode;
    CH_Collection *savedCollection;
    UT_Interrupt *savedInterrupt;
    const OP_Context *savedCook;
};

// The records a caller still has waiting in the process's error list when
// it asks for this node's data in the middle of its own cook: they are not
// this node's, so they are set aside while it cooks (which clears the list
// and takes what is left in it) and given back afterwards.
struct CallerErrorsScope {
    CallerErrorsScope() { held.stealErrors(*UTgetErrorManager()); }
    ~CallerErrorsScope() { UTgetErrorManager()->stealErrors(held); }
    CallerErrorsScope(const CallerErrorsScope &) = delete;
    CallerErrorsScope &operator=(const CallerErrorsScope &) = delete;

    UT_ErrorManager held;
};

} // namespace

int OP_Node::cook(OP_Context &ctx)
{
    CallerErrorsScope callerErrors;
    UT_FrameScope frameCook(UT_FRAME_COOK);
    // A command run by the cook (through an expression) may destroy this
    // node or its inputs: they are freed when the outermost cook returns.
    UT_InUseScope inUse;
    // Nodes reacting to their neighbours' deletion while a network is torn
    // down find the networks half gone: nothing cooks then.
    if (OP_Network::isTearingDown())
        return 0;
    // A synth's node cooks as the synth's content whoever asks for it.
    OP_NodeTrustScope trust(*this, &ctx);
    // The caller's interrupt, else the process's.
    UT_Interrupt *interrupt =
        ctx.interrupt ? ctx.interrupt : UTgetInterrupt();
    // The seconds of the frame's budget are those spent inside cooks.
    FrameBudgetCook budgetCook(ctx, interrupt);
    if (theCookDepth >= theMaxCookDepth) {
        UTaddError("Common", UT_ERR_TEXT,
                   ("Cooks nested more than " +
                    std::to_string(theMaxCookDepth) + " deep")
                       .c_str());
        stealGlobalErrors();
        return 0;
    }
    // A node the running work list cooked at this time is ready (unless it
    // is asked to cook again, as a copy input that reads values its
    // downstream node publishes between cooks); an image node only when the
    // asked image (size, band, depth) is what it made.
    if (theCookList && atListTime(*theCookList, ctx, *this) &&
        myListStamp == theCookList->stamp && !myFlags.forceCook &&
        (getDataKind() != OP_DATA_IMAGE || (!ctx.data && findCachedData(ctx)))) {
        stealGlobalErrors();
        return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
    }
    // A node whose cook failed in the running list for this very request,
    // and that has not changed since, fails again with the errors it kept,
    // without cooking.
    if (theCookList && myFailedListStamp == theCookList->stamp &&
        myFailedVersion == myChangeVersion && !myFlags.forceCook &&
        !ctx.data && myFailedRequest.type == ctx.type &&
        myFailedRequest.access == ctx.access &&
        myFailedRequest.time == ctx.time && myFailedRequest.matches(ctx)) {
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
            return 0;
    }
    // The work list is looked for at the outermost cook and again every
    // theShallowInputDepth levels of nesting (outside a running list).
    CookListOwner list;
    if (!theCookList && theCookDepth % theShallowInputDepth == 0 &&
        !myInputs.empty() && !myFlags.cooking && needToCook(ctx)) {
        list.list.time = ctx.time;
        list.list.globalTime = ctx.globalTime();
        list.list.stamp = ++theLastListStamp;
        list.owner = true;
        theCookList = &list.list;
        CookDepthGuard upstream;
        cookUpstreamFirst(ctx);
    }
    CookDepthGuard depth;
    bool failed = false;
    if (myFlags.cooking) {
        if (allowsRecursion()) {
            stealGlobalErrors();
            return getErrorManager().getSeverity() < UT_SEVERITY_ERROR;
        }
        UTaddWarning("OP", OP_ERR_RECURSION);
        stealGlobalErrors();
        goto tail;
    }
    {
        bool forced = myFlags.forceCook || myFlags.alwaysCook;
        if (!forced && (myLockCount != 0 || getHardLock()))
            goto tail;
        bool doCook = forced || myChangeVersion > myCookedVersion;
        if (!doCook) {
            if (myFlags.useDataCache)
                doCook = ctx.data || !findCachedData(ctx);
            else
                doCook = myFlags.timeDependent &&
                         cookTimeMoved(ctx, cooksAtGlobalTime(),
                                       myLastCookTime, myLastCookGlobalTime);
        }
        if (!doCook)
            goto tail;

        myFlags.cooking = 1;
        myCookCount++;
        // An error this node reported in its last cook is not printed
        // again while it repeats (a time-dependent node that fails cooks
        // every frame).
        UT_ErrorRepeatScope repeated(myReportedErrors);
        UTgetErrorManager()->clearErrors();
        getErrorManager().clearErrors();

        if (getOperator() && nInputs() < getOperator()->getMinInputs()) {
            UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
            destroyCookedData();
            stealGlobalErrors();
            myFlags.cooking = 0;
            failed = true;
            cookErrorHandler()(this, repeated.changed());
            goto tail;
        }

        uint8_t oldTime = myFlags.timeDependent;
        uint8_t oldTimeData = myFlags.timeDependentData;
        myFlags.timeDependent = 0;
        myFlags.timeDependentData = 0;
        if (getChannels())
            getChannels()->unregister();
        if (getParmList())
            getParmList()->clearFlags(PRM_LIST_DEPENDENCE_BITS);
        for (OP_ExtraInput *x : myExtraInputs)
            x->reset();
        myPending &= ~(OP_PENDING_OWN_CHANNEL | OP_PENDING_PARM_REFS);
        clearActiveRefs();
        if (!myPendingOverrides.empty())
            applyPendingOverrides(ctx);

        // A longer name is cut: the label is only shown.
        std::snprintf(theCookLabel, sizeof(theCookLabel), "Cooking OP: %s",
                      getName().buffer() ? getName().buffer() : "");
        int depthBefore = 0;
        int started = interrupt ? interrupt->opStart(theCookLabel, 0, 0, &depthBefore) : 1;
        int severity = 0;
        if (started) {
            CookContextScope scope(*this, ctx, interrupt);
            // The performance monitor times the cook: with recording and
            // cook times on it keeps the event, named after the type and
            // the node's path, for its log.
            const int mode = UTgetPerfMonitor()->getFlags();
            const bool monitored = (mode & 0x6) || cookTimesRecorded(mode);
            if (monitored)
                startCookEvent();
            const int64_t stopsBefore =
                budgetCook.budget ? budgetCook.budget->getStops() : 0;
            severity = myFlags.bypass ? cookBypassed(ctx) : cookMe(ctx);
            myFlags.forceCook = 0;
            // The frame's budget stopped a loop of this cook: its data is
            // not whole. The node fails with the budget's error and keeps
            // it until it changes, so that an unchanged node does not
            // spend every frame's budget again.
            const bool budgetStopped =
                budgetCook.budget && budgetCook.budget->getStops() > stopsBefore;
            if (budgetStopped && severity < UT_SEVERITY_ERROR) {
                UTaddError("Common", UT_ERR_TEXT,
                           budgetCook.budget->refusal().c_str());
                severity = UT_SEVERITY_ERROR;
            }
            if (budgetStopped)
                myCookedVersion = myChangeVersion;
            if (monitored)
                stopCookEvent();
            if (severity < UT_SEVERITY_ERROR) {
                myCookedVersion = myChangeVersion;
                myLastCookTime = ctx.time;
                myLastCookGlobalTime = ctx.globalTime();
            } else {
                failed = true;
                if (!myFlags.timeDependent)
                    myFlags.timeDependent = oldTime;
                if (!myFlags.timeDependentData)
                    myFlags.timeDependentData = oldTimeData;
            }
        }
        if (interrupt) {
            // Polled also when the start was refused: a cook that a
            // raised interrupt kept from running was interrupted too.
            if (interrupt->opInterrupt() && interrupt->isInterrupted()) {
                UTaddWarning("OP", OP_ERR_INTERRUPTED);
                if (!(myFlags.word & OP_FLAG_INTERRUPTED))
                    setInterrupted();
            }
            // A start refused because the interrupt is raised still
            // opened the operation: it is closed either way. Going back to
            // the depth before the cook also closes a scope the cook left
            // open (one whose refused start it did not close), which would
            // otherwise keep every later long operation of the request
            // stopped.
            interrupt->opEnd(depthBefore);
        }
        // Dependencies the cook did not renew go.
        dropExtraInputs(false);
        // The parameters a failed cook read count too: a node whose
        // animated parameters make it fail now may cook well at another
        // time, so it is asked again as the time moves (as are the nodes
        // that read it) instead of failing until something else changes.
        if (!myFlags.timeDependent)
            checkTimeDependencies(started, 1, 1);
        stealGlobalErrors();
        if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
            destroyCookedData();
            failed = true;
        }
        myFlags.cooking = 0;
        // A cook that ends the failures of the last one is news too, even
        // when their errors were never printed (a record added as it is).
        // So is a cook that brings warnings where the last one had none
        // (a file that cannot be opened): a window that says nothing of
        // them leaves a user with a node that does nothing and no reason.
        const int left = getErrorManager().getSeverity();
        const bool changed =
            repeated.changed() ||
            (!failed && myLastSeverity >= UT_SEVERITY_ERROR) ||
            (left == UT_SEVERITY_WARNING &&
             myLastSeverity != UT_SEVERITY_WARNING);
        if (failed || changed)
            cookErrorHandler()(this, changed);
        if (theCookList && atListTime(*theCookList, ctx, *this))
            myListStamp = theCookList->stamp;
        // An input may be asked at another time than the list's (its frame
        // range maps the request): the failed request keeps its own time.
        if (theCookList && failed) {
            myFailedListStamp = theCookList->stamp;
            myFailedVersion = myChangeVersion;
            // Kept for matching only: the copy holds no data.
            myFailedRequest = OP_Context(ctx);
        }
    }
tail:
    if (myPending & OP_PENDING_RENAME_WARNED) {
        UTaddWarning("OP", OP_ERR_RENAME_EXPORT);
        myPending &= ~OP_PENDING_RENAME_WARNED;
    }
    stealGlobalErrors();
    int sev = getErrorManager().getSeverity();
    // A node asked again while it cooks (an input loop) leaves the news to
    // its own cook, which is still under way: taken here, the warning the
    // guard just added would already be the last severity when that cook
    // ends, and the cook error handler would never hear of the loop.
    if (sev != myLastSeverity && !myFlags.cooking) {
        myLastSeverity = sev;
        opChanged(OP_UI_CHANGED, 0);
    }
    // A failed cook is reported to the caller; the recursion warning alone
    // leaves the data as it was.
    return failed || sev >= UT_SEVERITY_ERROR ? 0 : 1;
}

void OP_Node::startCookEvent()
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int mode = perf->getFlags();
    const bool recorded = cookTimesRecorded(mode);
    if (mode & 0x4)
        opChanged(OP_COOK_MONITORED, 0);
    UT_String path;
    if (recorded)
        getFullPath(path);
    perf->startEvent("cook", getOperator() ? getOperator()->getName().buffer() : "",
                     recorded ? path.buffer() : "", myCookCount);
}

void OP_Node::stopCookEvent()
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    myCookTime = perf->stopEvent(cookTimesRecorded(perf->getFlags()) ? 1 : 0);
}

void OP_Node::checkTimeDependencies(int fromParms, int fromInputs,
                                    int fromExtraInputs)
{
    if (fromParms && getParmList() &&
        (getParmList()->getFlags() & PRM_LIST_TIME_DEPENDENT)) {
        myFlags.timeDependent = 1;
        myFlags.timeDependentData = 1;
    }
    auto marked = [this] {
        return myFlags.timeDependent || myFlags.timeDependentData;
    };
    if (fromInputs)
        for (size_t i = myInputs.size(); i-- > 0 && !marked();) {
            OP_Node *n = myInputs[i]->getNode();
            if (!n)
                continue;
            if (n->myFlags.timeDependent)
                myFlags.timeDependent = 1;
            if (n->myFlags.timeDependentData)
                myFlags.timeDependentData = 1;
            if (n->allowsRecursion())
                myFlags.timeDependent = 1;
        }
    if (fromExtraInputs)
        for (size_t i = myExtraInputs.size(); i-- > 0 && !marked();) {
            OP_ExtraInput *x = myExtraInputs[i];
            OP_Node *n = x->getNode();
            if (!(x->getKinds() & OP_DEP_DATA) || !n)
                continue;
            if (n->myFlags.timeDependent)
                myFlags.timeDependent = 1;
            if (n->myFlags.timeDependentData)
                myFlags.timeDependentData = 1;
        }
}

namespace {
std::string inputArg(OP_Node *in)
{
    std::string s = in->getParent() && in->getParent()->getName().buffer()
                        ? in->getParent()->getName().buffer()
                        : "";
    return s + ":" + (in->getName().buffer() ? in->getName().buffer() : "");
}
} // namespace

int OP_Node::lockInput(int i, OP_Context &ctx)
{
    if (!getOperator() || i >= getOperator()->getMaxInputs()) {
        UTaddError("OP", OP_ERR_TOO_MANY_SOURCES);
        return 0;
    }
    if (i < 0 || i >= (int)myInputs.size()) {
        UTaddError("OP", OP_ERR_INVALID_SOURCE);
        return 0;
    }
    OP_Node *in = myInputs[i]->getNode();
    if (!in) {
        if (i < getOperator()->getMinInputs())
            UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
        return 0;
    }
    in->cook(ctx);
    in->stealGlobalErrors();
    if (in->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR) {
        UTaddError("OP", OP_ERR_INVALID_SOURCE, inputArg(in).c_str());
        return 0;
    }
    in->myLockCount++;
    return 1;
}

void OP_Node::unlockInput(int i)
{
    OP_Node *in = (i >= 0 && i < (int)myInputs.size())
                      ? myInputs[i]->getNode()
                      : nullptr;
    if (!in) {
        UTaddError("OP", OP_ERR_INVALID_SOURCE,
                   "programming error unlockInput()");
        return;
    }
    if (in->myLockCount > 0)
        in->myLockCount--;
}

int OP_Node::lockInputs(OP_Context &ctx)
{
    int min = getOperator() ? getOperator()->getMinInputs() : 0;
    int max = getOperator() ? getOperator()->getMaxInputs() : 0;
    int n = (int)myInputs.size();
    int locked = 0;
    if (n < min) {
        UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
    } else if (n > max) {
        UTaddError("OP", OP_ERR_TOO_MANY_SOURCES);
    } else {
        for (int i = 0; i < n; i++) {
            stealGlobalErrors();
            if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
                break;
            OP_Node *in = myInputs[i]->getNode();
            if (!in) {
                if (i < min)
                    UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
                continue;
            }
            in->cook(ctx);
            in->stealGlobalErrors();
            if (in->getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
                in->myLockCount++;
                locked = i + 1;
            } else {
                UTaddError("OP", OP_ERR_INVALID_SOURCE, inputArg(in).c_str());
            }
        }
    }
    stealGlobalErrors();
    if (getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        for (int i = 0; i < locked; i++)
            if (OP_Node *in = myInputs[i]->getNode())
                if (in->myLockCount > 0)
                    in->myLockCount--;
    return getErrorManager().getSeverity();
}

void OP_Node::unlockInputs()
{
    for (OP_Input *in : myInputs)
        if (OP_Node *n = in->getNode())
            if (n->myLockCount > 0)
                n->myLockCount--;
}

void *OP_Node::findCachedData(const OP_Context &ctx)
{
    if (!getHardLock()) {
        if (myChangeVersion > myCookedVersion || myFlags.forceCook)
            return nullptr;
        if (myFlags.timeDependent) {
            OP_Context c(ctx);
            c.copyDataFrom(ctx);
            return myMainCache.find(c);
        }
    }
    OP_Context c(ctx);
    c.copyDataFrom(ctx);
    c.flags &= ~OP_CONTEXT_TIMEDEP;
    return myMainCache.find(c);
}

void OP_Node::cacheData(void *data, const OP_Context &ctx)
{
    if (data)
        myMainCache.add(data, ctx);
}

void *OP_Node::findCachedDataOfKind(const OP_Context &ctx, OP_DataKind kind)
{
    if (getDataKind() != kind)
        return nullptr;
    return findCachedData(ctx);
}

void *OP_Node::stealCookedData(void *data)
{
    if (!myMainCache.contains(data))
        return nullptr;
    if (getUnload() && !getHardLock())
        return myMainCache.remove(data);
    return copyCookedData(data);
}

void OP_Node::setCacheSize(int n)
{
    myCacheSize = n < 1 ? 1 : n;
    myMainCache.setMaximum(myCacheSize);
}

std::string OP_Node::getCookInfo() const
{
    return " Node Cook Time: " + UTformatDuration(myCookTime, "", "") +
           "\n    Total Cooks: " + std::to_string(myCookCount);
}

void OPsetCookErrorHandler(OP_CookErrorFn fn)
{
    cookErrorHandler() = fn ? fn : dropCookError;
}

OP_CookErrorFn OPgetCookErrorHandler() { return cookErrorHandler(); }

bool OPcookErrorHandlerIsInert() { return cookErrorHandler() == dropCookError; }
