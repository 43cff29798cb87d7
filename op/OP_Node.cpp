#include "op/OP_Node.h"

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Commands.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_NodeChannelCollection.h"
#include "op/OP_NodeTrust.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_InUse.h"

namespace {

struct NodeTable {
    std::vector<OP_Node *> nodes;
    // 1 for a node that came with a synth, by identifier.
    std::vector<unsigned char> synth;
    int highest = -1;
    unsigned serial = 0;
    int live = 0;  // nodes in the table
    int held = 0;  // nodes in memory: those in the table and retired ones
};

NodeTable &nodeTable()
{
    static NodeTable table;
    return table;
}

OP_Node *theRoot = nullptr;
CH_Manager *theRootManager = nullptr;
// Numbers the change waves. 64 bits wide: a 32-bit count wraps, and a node
// whose last wave carried the number a new wave gets would let that wave
// pass without recooking.
uint64_t theChangeSerial = 0;

} // namespace

OP_Node *OPgetRootNode() { return theRoot; }
void OPsetRootNode(OP_Node *root) { theRoot = root; }
CH_Manager *OPgetRootManager() { return theRootManager; }
void OPsetRootManager(CH_Manager *manager) { theRootManager = manager; }

int OP_Node::freeCached(void *owner, void *data)
{
    OP_Node *node = static_cast<OP_Node *>(owner);
    if (!node->freeCachedData(data))
        return 0;
    ++theChangeSerial;
    std::vector<OP_Node *> deps = node->myDependents;
    for (OP_Node *d : deps)
        d->opChanged(OP_INPUT_REFERENCE, -1);
    return 1;
}

uint64_t OP_Node::getChangeSerial() { return theChangeSerial; }
uint64_t OP_Node::nextChangeSerial() { return ++theChangeSerial; }

namespace {
bool theSharedWaves = false;
uint64_t theSharedSerials[27];
std::unordered_map<uint64_t, std::vector<bool>> theSharedVisited;

uint64_t waveSerial(int event)
{
    if (!theSharedWaves || event < 0 || event > 26)
        return ++theChangeSerial;
    if (!theSharedSerials[event]) {
        theSharedSerials[event] = ++theChangeSerial;
        theSharedVisited[theSharedSerials[event]];
    }
    return theSharedSerials[event];
}

// The nodes each shared wave has reached, by wave serial and node
// identifier. A node's own mark holds only the last wave that reached it;
// when shared waves of several events interleave (node A: 11, 15, ...;
// node B: 11, 15, ...), this is what keeps B's wave 11 from walking again
// everything A's wave 11 reached.

// 1 when the shared wave serial has reached node id already; marks it.
bool sharedWaveSeen(uint64_t serial, int id)
{
    if (!theSharedWaves || id < 0)
        return false;
    auto it = theSharedVisited.find(serial);
    if (it == theSharedVisited.end())
        return false;  // not a shared wave
    std::vector<bool> &seen = it->second;
    if ((size_t)id >= seen.size())
        seen.resize((size_t)id + 1 + seen.size() / 2, false);
    if (seen[(size_t)id])
        return true;
    seen[(size_t)id] = true;
    return false;
}
} // namespace

void OP_Node::beginSharedWaves()
{
    theSharedWaves = true;
    for (uint64_t &s : theSharedSerials)
        s = 0;
    theSharedVisited.clear();
}

void OP_Node::endSharedWaves()
{
    theSharedWaves = false;
    theSharedVisited.clear();
}

OP_Node::OP_Node(OP_Network *parent, const char *name, OP_OperatorType *type)
    : OP_ParmOwner(name, type), myParent(parent),
      myColor(UT_Color::RGB, 0.7f, 0.7f, 0.7f), myInterests(this),
      myLastCookTime(3.4028235e38f),
      myLastCookGlobalTime(3.4028235e38f), myX(0), myY(0), myCookCount(0),
      myLockCount(0), myCacheSize(1), myHoldCount(0), myUniqueId(-1),
      myChangeVersion(1), myCookedVersion(0), myLastPropagation(0),
      myLastReason(8), myCookTime(0), myPending(0), myActiveRefCount(0),
      myLastSeverity(0)
{
    myMainCache.setOwner(this, name, "main_cache", freeCached);
    myMainCache.setMaximum(1);
    createParmList(new OP_NodeChannelCollection(
        this, type ? type->getVariables() : nullptr));

    NodeTable &t = nodeTable();
    int id = ++t.highest;
    if ((int)t.nodes.size() <= id)
        t.nodes.resize(t.nodes.size() + 64, nullptr);
    t.nodes[id] = this;
    myUniqueId = id;
    t.serial++;
    t.live++;
    t.held++;
    // A node made while synth content runs (a load, a synth's script or
    // expression) is the synth's for as long as it lives.
    if (t.synth.size() < t.nodes.size())
        t.synth.resize(t.nodes.size(), 0);
    CMD_Manager *m = CMDgetManager();
    t.synth[size_t(id)] = m && m->isSynthMode() ? 1 : 0;
    // The first node of the run brings the node expression functions, so
    // that no program making nodes is left without them.
    if (id == 0)
        OPinitExpressionFunctions();
}

bool OPisSynthContent(const OP_Node &node)
{
    const NodeTable &t = nodeTable();
    const int id = node.getUniqueId();
    return id >= 0 && size_t(id) < t.synth.size() && t.synth[size_t(id)] != 0;
}

void OPmarkSynthContent(const OP_Node &node)
{
    NodeTable &t = nodeTable();
    const int id = node.getUniqueId();
    if (id >= 0 && size_t(id) < t.synth.size())
        t.synth[size_t(id)] = 1;
}

OP_Node::~OP_Node()
{
    nodeTable().held--;
    letGo();
    deleteExtraInputs();
    deleteInputs();
    myMainCache.setOwner(this, nullptr, "main_cache", nullptr);
    myMainCache.clear();
    UTgetErrorManager()->clearErrors();
    getErrorManager().clearErrors();
    OP_NodeChannelCollection *c =
        static_cast<OP_NodeChannelCollection *>(getChannels());
    if (c)
        c->setOwner(nullptr);
    destroyParms();
}

void OP_Node::retire()
{
    // The whole subtree: its nodes stay children of the retired network
    // until it is deleted, but none of them is reachable any more.
    std::vector<OP_Node *> todo{this};
    while (!todo.empty()) {
        OP_Node *n = todo.back();
        todo.pop_back();
        n->letGo();
        for (int i = n->nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = n->getChild(i))
                todo.push_back(c);
    }
}

void OP_Node::letGo()
{
    NodeTable &t = nodeTable();
    t.serial++;
    if (myUniqueId >= 0 && myUniqueId < (int)t.nodes.size() &&
        t.nodes[myUniqueId] == this) {
        t.nodes[myUniqueId] = nullptr;
        t.live--;
    }
    if (theRoot == this) {
        theRoot = nullptr;
        theRootManager = nullptr;
    }
    // Nothing keeps pointers to this node: outputs and dependents let go
    // of it (its own extra inputs and inputs go with its memory).
    {
        std::vector<OP_Node *> outs = myOutputs;
        for (OP_Node *o : outs)
            for (OP_Input *in : o->myInputs)
                if (in->getSource() == this)
                    in->disconnect(nullptr);
        std::vector<OP_Node *> deps = myDependents;
        for (OP_Node *d : deps)
            for (OP_ExtraInput *x : d->myExtraInputs)
                x->releaseIfSource(this);
    }
    // A manager must not keep evaluating in the collection of a node that
    // is gone (the current network's collection is the commands' context).
    CH_Collection *c = getChannels();
    for (CH_Manager *m : {theRootManager, CH_Manager::getCurrent()})
        if (c && m && m->getEvalCollection() == c)
            m->setEvalCollection(nullptr);
}

void OP_Node::destroyLater(OP_Node *node)
{
    if (!node)
        return;
    if (!UTisInUse()) {
        delete node;
        return;
    }
    node->retire();
    UTdeleteLater(node);
}

OP_Node *OP_Node::lookupNode(int id)
{
    NodeTable &t = nodeTable();
    if (id < 0 || id > t.highest || id >= (int)t.nodes.size())
        return nullptr;
    return t.nodes[id];
}

int OP_Node::getHighestId() { return nodeTable().highest; }
int OP_Node::getLiveNodeCount() { return nodeTable().live; }
int OP_Node::getHeldNodeCount() { return nodeTable().held; }

unsigned OP_Node::getNodeTableSerial() { return nodeTable().serial; }
void OP_Node::bumpNodeTableSerial() { nodeTable().serial++; }

void OP_Node::getFullPath(UT_String &out) const
{
    if (!myParent) {
        out.assign("/");
        return;
    }
    // The path's length first, then each name written in its place from
    // the end: linear in the depth (prepending each name copies the whole
    // path once a level), and no heap for a short path.
    auto nameOf = [](const OP_Node *n) {
        return n->getName().buffer() ? n->getName().buffer() : "";
    };
    size_t length = 0;
    for (const OP_Node *n = this; n && n->myParent; n = n->myParent)
        length += 1 + std::strlen(nameOf(n));
    std::string path(length, '/');
    size_t end = length;
    for (const OP_Node *n = this; n && n->myParent; n = n->myParent) {
        const char *name = nameOf(n);
        const size_t len = std::strlen(name);
        end -= len;
        path.replace(end, len, name, len);
        end -= 1;
    }
    out.assign(path.c_str());
}

int OP_Node::setParmsChanged() { return OP_ParmOwner::setParmsChanged(); }

void OP_Node::clearChangeFlags()
{
    myFlags.word &= ~OP_MARKS_ALL;
    clearParmsChanged();
}

int OP_Node::getMinInputs() const
{
    return getOperator() ? getOperator()->getMinInputs() : 0;
}

int OP_Node::getMaxInputs() const
{
    return getOperator() ? getOperator()->getMaxInputs() : 0;
}

void OP_Node::removeOutput(OP_Node *n)
{
    for (size_t i = 0; i < myOutputs.size(); i++)
        if (myOutputs[i] == n) {
            myOutputs.erase(myOutputs.begin() + i);
            return;
        }
}

void OP_Node::removeDependent(OP_Node *n)
{
    for (size_t i = 0; i < myDependents.size(); i++)
        if (myDependents[i] == n) {
            myDependents.erase(myDependents.begin() + i);
            return;
        }
}

void OP_Node::removeDependents(OP_Node *n, size_t count)
{
    size_t out = 0;
    for (size_t i = 0; i < myDependents.size(); i++) {
        if (count && myDependents[i] == n) {
            count--;
            continue;
        }
        myDependents[out++] = myDependents[i];
    }
    myDependents.resize(out);
}


// --- tree ----------------------------------------------------------------

OP_Node *OP_Node::findChildMatching(const char *pattern, OP_Node *after,
                                    const char *typeName,
                                    int caseSensitive) const
{
    OP_Node *first = nullptr;
    bool passed = after == nullptr;
    for (int i = 0; i < nChildren(); i++) {
        OP_Node *c = getChild(i);
        if (!c)
            continue;
        if (typeName && (!c->getOperator() ||
                         strcmp(c->getOperator()->getName().buffer(),
                                typeName) != 0)) {
            if (c == after)
                passed = true;
            continue;
        }
        if (c->getName().multiMatch(pattern, caseSensitive, ", ")) {
            if (passed)
                return c;
            if (!first)
                first = c;
        }
        if (c == after)
            passed = true;
    }
    return first;
}

OP_Node *OP_Node::getTreeRoot() const
{
    const OP_Node *n = this;
    while (n->myParent)
        n = n->myParent;
    return const_cast<OP_Node *>(n);
}

OP_Node *OP_Node::getFamilyRoot() const
{
    if (!myParent)
        return nullptr;
    OP_Node *n = myParent;
    while (n->getParent() &&
           n->getParent()->getChildOperatorTable() ==
               myParent->getChildOperatorTable())
        n = n->getParent();
    return n;
}

int OP_Node::isInsideSubnet() const
{
    return myParent && getFamilyRoot() != myParent;
}

int OP_Node::isSubnetOfFamily() const
{
    return isNetwork() && myParent &&
           myParent->getChildOperatorTable() == getChildOperatorTable();
}

OP_Node *OP_Node::findNode(const char *path, OP_Node *dependent)
{
    // One component a turn, in a loop rather than a call per component: a
    // path made of many "./" or ".." components reaches no deeper into the
    // tree, but is as long as its text.
    OP_Node *at = this;
    for (;;) {
        if (!path)
            return nullptr;
        if (!strcmp(path, "."))
            return at;
        if (!strcmp(path, ".."))
            return at->myParent;
        if (!strncmp(path, "op:/", 4))
            path += 4;
        if (*path == '/') {
            OP_Node *root = at->getTreeRoot();
            while (*path == '/')
                path++;
            if (!*path)
                return root;
            at = root;
            continue;
        }
        const char *slash = strchr(path, '/');
        if (!slash) {
            OP_Node *c = at->findChild(path);
            if (c && dependent)
                dependent->addExtraInput(c, OP_DEP_NAME);
            return c;
        }
        const std::string_view first(path, size_t(slash - path));
        while (*slash == '/')
            slash++;
        OP_Node *next;
        if (first == "..")
            next = at->myParent;
        else if (first == ".")
            next = at;
        else {
            next = at->findChild(std::string(first).c_str());
            if (next && dependent)
                dependent->addExtraInput(next, OP_DEP_NAME);
        }
        if (!next)
            return nullptr;
        if (!*slash)
            return nullptr;  // "geo1/" names a child with an empty name
        at = next;
        path = slash;
    }
}

int OP_Node::getParentTableId() const
{
    return myParent ? myParent->getOperatorTableId() : -1;
}

const char *OP_Node::getParentChildLabel() const
{
    return myParent ? myParent->getChildLabel() : "DIR";
}

const char *OP_Node::getParentName() const
{
    return myParent ? myParent->getName().buffer() : "";
}

// --- events ----------------------------------------------------------------

int OP_Node::setModified(int on)
{
    int old = myFlags.modified;
    myFlags.modified = on != 0;
    if (on && theRoot && theRoot != this)
        theRoot->myFlags.modified = 1;
    return old;
}

void OP_Node::markModifiedForEvent() { setModified(1); }

void OP_Node::opChanged(int event, intptr_t data)
{
    if (event < 0 || event > 26)
        return;
    switch (event) {
    case 0: case 3: case 9: case 10: case 19: case 20: case 21: case 24:
    case 25: case 26:
        markModifiedForEvent();
        // fall through
    case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 16:
    case 17: case 22:
        if (myParent && event == OP_UI_CHANGED)
            myParent->updateCurrentChild(this);
        notifyInterests(event, data);
        return;
    case 13: {
        markModifiedForEvent();
        for (size_t i = myDependents.size(); i-- > 0;) {
            OP_Node *d = myDependents[i];
            if (d && (d->dependencyKinds(this) & OP_DEP_FLAG))
                d->opChanged(OP_INPUT_REFERENCE, -1);
        }
        if (myParent)
            myParent->updateDisplayRenderChild(this);
        notifyInterests(event, data);
        if (theRoot)
            static_cast<OP_Node *>(theRoot)->clearInterruptMarks();
        return;
    }
    case 23: {
        markModifiedForEvent();
        uint64_t serial = ++theChangeSerial;
        if (myPending & OP_PENDING_OWN_CHANNEL) {
            sourceChannelChanged(this, serial);
            myPending &= ~OP_PENDING_OWN_CHANNEL;
        }
        tellChannelDependents((CH_Channel *)data, serial);
        notifyInterests(event, data);
        if (theRoot)
            theRoot->clearInterruptMarks();
        return;
    }
    default:
        break;
    }
    // Groups C, D and E.
    bool cleared = false;
    if (event == OP_INPUT_CHANGED)
        inputChanged((int)data);
    if (event == 11 || event == 12 || event == 14 || event == 15) {
        if (!getHardLock()) {
            clearCache();
            cleared = true;
        }
    }
    markModifiedForEvent();
    if (myHoldCount > 0) {
        myPending |= OP_PENDING_CHANGE;
    } else {
        void *pdata = nullptr;
        if (event == OP_LOCK_CHANGED && data != 0 &&
            getDataKind() == OP_DATA_CLIP)
            pdata = (void *)data;
        myPending &= ~OP_PENDING_CHANGE;
        uint64_t serial = waveSerial(event);
        startPropagation(this, event, serial, pdata);
    }
    notifyInterests(event, data);
    if (cleared && theRoot)
        theRoot->clearInterruptMarks();
}

namespace {
// A change wave follows outputs and dependents. Past this many nested
// steps a step is queued instead of taken, and the outermost step takes
// the queued ones, so a chain of any length runs in bounded stack. A wave
// that starts inside another (a node whose parameter refers to one the
// outer wave changed starts its own) is queued the same way.
const int theMaxPropagationDepth = 128;

struct PropagationStep {
    OP_Node *target;
    OP_Node *source;
    int event;
    uint64_t serial;
    void *data;
    bool start;  // a wave of its own, starting at target
    // The parameter index the data points to, kept with the step: the
    // sender's index is gone by the time a queued step is taken.
    int index;
};

struct PropagationState {
    int depth = 0;
    std::deque<PropagationStep> queued;
};

// Read for every node a wave reaches: a plain object, so that no guard of a
// function-local static is checked on each visit.
PropagationState thePropagation;

inline PropagationState &propagationState() { return thePropagation; }
} // namespace

int OP_Node::startPropagation(OP_Node *source, int event, uint64_t serial,
                              void *data)
{
    PropagationState &s = propagationState();
    if (s.depth >= theMaxPropagationDepth) {
        s.queued.push_back({this, source, event, serial, data, true,
                            data ? *static_cast<const int *>(data) : 0});
        return 1;
    }
    // Nodes the wave reaches stay allocated until it is over (their
    // parameters' expressions may run commands).
    UT_InUseScope inUse;
    s.depth++;
    int r = propagateChange(source, event, serial, data);
    s.depth--;
    if (s.depth == 0) {
        s.depth++;
        while (!s.queued.empty()) {
            PropagationStep step = s.queued.front();
            s.queued.pop_front();
            step.target->propagateChange(step.source, step.event,
                                         step.serial,
                                         step.data ? &step.index : nullptr);
            if (!step.start)
                step.target->notifyInterests(OP_INPUT_REFERENCE, -1);
        }
        s.depth--;
    }
    return r;
}

namespace {
// A change of a channel bound to no parameter reaches the nodes that follow
// it, and through their own spare channels the nodes that follow those: a
// chain of such references nests once a node. Past this many nested
// announcements one is queued, with the channel's name, and the outermost
// announcement takes the queued ones.
const int theMaxChannelWaveDepth = 64;

struct ChannelStep {
    OP_Node *dependent;
    OP_Node *source;
    std::string channel;
    uint64_t serial;
};

struct ChannelWaveState {
    int depth = 0;
    std::deque<ChannelStep> queued;
};

ChannelWaveState theChannelWave;
} // namespace

void OP_Node::tellChannelDependents(CH_Channel *channel, uint64_t serial)
{
    ChannelWaveState &w = theChannelWave;
    // The nodes a queued announcement names stay allocated until it is
    // taken.
    UT_InUseScope inUse;
    w.depth++;
    for (size_t i = myDependents.size(); i-- > 0;) {
        if (i >= myDependents.size())
            continue;
        OP_Node *d = myDependents[i];
        if (!d || !(d->dependencyKinds(this) & OP_DEP_CHANNEL))
            continue;
        if (w.depth > theMaxChannelWaveDepth && channel)
            w.queued.push_back({d, this, channel->getName().buffer(), serial});
        else
            d->sourceChannelChanged(this, serial);
    }
    w.depth--;
    if (w.depth > 0)
        return;
    w.depth++;
    while (!w.queued.empty()) {
        ChannelStep step = std::move(w.queued.front());
        w.queued.pop_front();
        // The follower knows the channel by its mark of being announced,
        // which its own announcement has cleared by now: it is set again
        // around the queued call.
        CH_Channel *c = step.source->getChannel(step.channel.c_str());
        if (!c)
            continue;
        const bool marked = (c->getFlags() & CH_CHANNEL_DISPATCH) != 0;
        c->setFlag(CH_CHANNEL_DISPATCH, 1);
        step.dependent->sourceChannelChanged(step.source, step.serial);
        if (!marked)
            c->setFlag(CH_CHANNEL_DISPATCH, 0);
    }
    w.depth--;
}

void OP_Node::propagateTo(OP_Node *target, uint64_t serial, void *data)
{
    propagateStep(target, serial, data);
}

inline void OP_Node::propagateStep(OP_Node *target, uint64_t serial,
                                   void *data)
{
    PropagationState &s = propagationState();
    if (s.depth >= theMaxPropagationDepth) {
        s.queued.push_back({target, this, OP_INPUT_REFERENCE, serial, data,
                            false,
                            data ? *static_cast<const int *>(data) : 0});
        return;
    }
    s.depth++;
    // Listeners hear of the wave on every link it comes by, also when it
    // has passed the node already.
    target->propagateChange(this, OP_INPUT_REFERENCE, serial, data);
    target->notifyInterests(OP_INPUT_REFERENCE, -1);
    s.depth--;
}

int OP_Node::propagateChange(OP_Node *, int event, uint64_t serial,
                             void *data)
{
    if (myLastPropagation == serial || sharedWaveSeen(serial, myUniqueId))
        return 0;
    myLastPropagation = serial;
    myLastReason = event;
    if (event != OP_LOCK_CHANGED && event != OP_CHANNEL_UNBOUND)
        myChangeVersion++;

    PRM_ParmList *list = getParmList();
    if (list) {
        bool parmChange = false;
        if ((list->getFlags() & PRM_LIST_NODE_DEPENDENT) &&
            event != OP_NAME_CHANGED && event != OP_FLAG_CHANGED &&
            event != OP_PARM_CHANGED && event != OP_PARM_CHANNELS) {
            const float t = evalTimeNow();
            for (int i = 0; i < list->getEntries(); i++) {
                PRM_Parm *p = list->getParmPtr(i);
                if (p->getValue()->dependsOnNodesAt(t)) {
                    p->valueChanged(0);
                    parmChange = true;
                }
            }
        }
        if ((event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS ||
             parmChange) &&
            (list->getFlags() & PRM_LIST_CHANGED)) {
            for (size_t i = myDependents.size(); i-- > 0;) {
                OP_Node *d = myDependents[i];
                if (d && (d->dependencyKinds(this) & OP_DEP_PARM))
                    d->sourceParmChanged(this, nullptr);
            }
            if (myPending & OP_PENDING_PARM_REFS) {
                sourceParmChanged(this, nullptr);
                myPending &= ~OP_PENDING_PARM_REFS;
            }
            // The wave has told the referring nodes: a later change of
            // another parameter must not take these again.
            for (int i = 0; i < list->getEntries(); i++)
                if (PRM_Parm *p = list->getParmPtr(i))
                    if (p->getValue())
                        p->getValue()->setChanged(0);
            list->clearFlags(PRM_LIST_CHANGED);
        }
    }

    for (size_t i = myOutputs.size(); i-- > 0;) {
        if (i >= myOutputs.size())
            continue;
        OP_Node *o = myOutputs[i];
        if (o && !o->getHardLock() && o->acceptsPropagation(this))
            propagateStep(o, serial, data);
    }

    unsigned kind;
    switch (event) {
    case 2: case 11: case 12: case 14: case 15: case 18:
        kind = OP_DEP_DATA;
        break;
    case 10:
        kind = OP_DEP_NAME;
        break;
    case 13:
        kind = OP_DEP_FLAG;
        break;
    default:
        return 1;
    }
    for (size_t i = myDependents.size(); i-- > 0;) {
        if (i >= myDependents.size())
            continue;
        OP_Node *d = myDependents[i];
        if (!d || !(d->dependencyKinds(this) & kind))
            continue;
        // The wave's data points to the index of the parameter that
        // changed; a dependent whose marks leave it out is not reached.
        if (data &&
            !d->dependencyCoversParm(this, *static_cast<const int *>(data)))
            continue;
        propagateStep(d, serial, data);
    }
    return 1;
}

void OP_Node::holdChangeEvents(int hold, int sendPending)
{
    if (hold)
        myHoldCount++;
    else if (myHoldCount > 0)
        myHoldCount--;
    if (myHoldCount == 0 && (myPending & OP_PENDING_CHANGE)) {
        if (sendPending)
            opChanged(OP_PARM_CHANGED, -1);
        else
            myPending &= ~OP_PENDING_CHANGE;
    }
}

void OP_Node::setInterrupted()
{
    for (OP_Node *n = this; n; n = n->myParent) {
        if (n->myFlags.word & OP_FLAG_INTERRUPTED)
            break;
        n->myFlags.word |= OP_FLAG_INTERRUPTED;
    }
}

void OP_Node::clearInterruptMarks()
{
    if (!(myFlags.word & OP_FLAG_INTERRUPTED) ||
        (myFlags.word & OP_FLAG_INTERRUPT_GUARD))
        return;
    myFlags.word &= ~OP_FLAG_INTERRUPTED;
    myFlags.word |= OP_FLAG_INTERRUPT_GUARD;
    for (int i = nChildren() - 1; i >= 0; i--)
        if (OP_Node *c = getChild(i))
            c->clearInterruptMarks();
    opChanged(OP_PARM_CHANGED, -1);
    myFlags.word &= ~OP_FLAG_INTERRUPT_GUARD;
}

// --- flags ------------------------------------------------------------------

int OP_Node::setFlag(char letter, int value)
{
    switch (letter) {
    case 'C': return setCurrent(value);
    case 'b': return setBypass(value);
    case 'd': return setDisplay(value);
    case 'e': return setExposed(value);
    case 'p': return setPicked(value);
    case 'r': return setRender(value);
    case 's': return setSaveData(value);
    case 't': return setTemplate(value);
    default: return 0;
    }
}

int OP_Node::getFlag(char letter) const
{
    switch (letter) {
    case 'C': return getCurrent();
    case 'b': return getBypass();
    case 'd': return getDisplay();
    case 'e': return getExposed();
    case 'p': return getPicked();
    case 'r': return getRender();
    case 's': return (myFlags.word & OP_FLAG_SAVEDATA) != 0;
    case 't': return getTemplate();
    default: return 0;
    }
}

namespace {
int setBit(uint32_t &word, uint32_t bit, int on)
{
    int old = (word & bit) != 0;
    if (on)
        word |= bit;
    else
        word &= ~bit;
    return old;
}
} // namespace

int OP_Node::setCurrent(int on)
{
    on = on != 0;
    if (getCurrent() == on)
        return on;
    int old = setBit(myFlags.word, OP_FLAG_CURRENT, on);
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
    return old;
}

int OP_Node::setPicked(int on)
{
    on = on != 0;
    if (getPicked() == on)
        return on;
    markFlagsChanged();
    int old = setBit(myFlags.word, OP_FLAG_PICKED, on);
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
    return old;
}

int OP_Node::setBypass(int on)
{
    on = on != 0;
    int old = myFlags.bypass;
    if (old == on)
        return old;
    markFlagsChanged();
    myFlags.bypass = on;
    opChanged(OP_FLAG_CHANGED, 0);
    opChanged(OP_PARM_CHANGED, 0);
    setModified(1);
    return old;
}

int OP_Node::setDisplay(int on)
{
    on = on != 0;
    int old = myFlags.display;
    if (old == on)
        return old;
    myFlags.display = on;
    opChanged(OP_FLAG_CHANGED, 0);
    return old;
}

int OP_Node::setRender(int on)
{
    on = on != 0;
    int old = myFlags.render;
    if (old == on)
        return old;
    myFlags.render = on;
    opChanged(OP_FLAG_CHANGED, 0);
    return old;
}

int OP_Node::setTemplate(int on)
{
    on = on != 0;
    int old = myFlags.templ;
    if (old == on)
        return old;
    markFlagsChanged();
    myFlags.templ = on;
    opChanged(OP_FLAG_CHANGED, 0);
    return old;
}

int OP_Node::setSaveData(int on)
{
    on = on != 0;
    int old = (myFlags.word & OP_FLAG_SAVEDATA) != 0;
    if (old == on)
        return old;
    markFlagsChanged();
    setBit(myFlags.word, OP_FLAG_SAVEDATA, on);
    opChanged(OP_FLAG_CHANGED, 0);
    return old;
}

int OP_Node::setUnload(int on)
{
    on = on != 0;
    int old = getUnload();
    if (old == on)
        return old;
    markFlagsChanged();
    setBit(myFlags.word, OP_FLAG_UNLOAD, on);
    opChanged(OP_FLAG_CHANGED, 0);
    return old;
}

int OP_Node::setCompress(int on)
{
    on = on != 0;
    int old = getCompress();
    if (old == on)
        return old;
    markFlagsChanged();
    setBit(myFlags.word, OP_FLAG_COMPRESS, on);
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
    return old;
}

int OP_Node::setExposed(int on)
{
    on = on != 0;
    int old = getExposed();
    if (old == on)
        return old;
    setBit(myFlags.word, OP_FLAG_EXPOSED, on);
    if (on) {
        if (myParent)
            myParent->opChanged(OP_CHILD_EXPOSED, (intptr_t)this);
        setModified(1);
        return old;
    }
    if (getPicked()) {
        markFlagsChanged();
        setBit(myFlags.word, OP_FLAG_PICKED, 0);
        opChanged(OP_UI_CHANGED, 0);
        setModified(1);
    }
    if (getCurrent()) {
        setBit(myFlags.word, OP_FLAG_CURRENT, 0);
        opChanged(OP_UI_CHANGED, 0);
        setModified(1);
    }
    opChanged(OP_EXPOSE_CHANGED, 0);
    if (myParent)
        myParent->opChanged(OP_CHILD_HIDDEN, (intptr_t)this);
    setModified(1);
    return old;
}

int OP_Node::setLock(int value, int data, int, int)
{
    int old = myFlags.lock;
    setBit(myFlags.word, OP_FLAG_MODEL, value != 0);
    if (value)
        myCookCount++;
    if (value != myFlags.lock) {
        markFlagsChanged();
        setLockState(value, 1);
    }
    opChanged(OP_LOCK_CHANGED, data);
    return old;
}

int OP_Node::setLockState(int value, int notify)
{
    int old = myFlags.lock;
    if (value == old)
        return old;
    if (notify)
        markFlagsChanged();
    myFlags.lock = (uint8_t)value;
    if (value == OP_UNLOCKED) {
        destroyCookedData();
        afterUnlock();
        opChanged(OP_PARM_CHANGED, 0);
        opChanged(OP_UI_CHANGED, 0);
    } else if (value == OP_HARD_LOCK) {
        setLockSource(nullptr, nullptr);
        myFlags.timeDependent = 0;
        myFlags.timeDependentData = 0;
        setModified(1);
        UTgetErrorManager()->clearErrors();
        getErrorManager().clearErrors();
        // A hard-locked node depends on nothing, named variables included.
        if (getChannels())
            getChannels()->unregister();
        if (getParmList())
            getParmList()->clearFlags(PRM_LIST_DEPENDENCE_BITS);
        clearExtraInputs();
        myPending &= ~(OP_PENDING_OWN_CHANNEL | OP_PENDING_PARM_REFS);
        clearActiveRefs();
        opChanged(OP_UI_CHANGED, 0);
    } else {
        opChanged(OP_UI_CHANGED, 0);
    }
    return old;
}

void OP_Node::setColor(const UT_Color &c)
{
    if (c.getSpace() == myColor.getSpace() &&
        c.getValue(0) == myColor.getValue(0) &&
        c.getValue(1) == myColor.getValue(1) &&
        c.getValue(2) == myColor.getValue(2))
        return;
    setMarker(OP_MARK_COLOR);
    myColor = c;
    opChanged(OP_UI_CHANGED, 0);
    setModified(1);
}

void OP_Node::setComment(const char *text)
{
    myComment.assign(text);
    setModified(1);
    opChanged(OP_UI_CHANGED, 0);
}

void OP_Node::setPosition(float x, float y)
{
    if (x == myX && y == myY)
        return;
    setMarker(OP_MARK_POSITION);
    myX = x;
    myY = y;
    opChanged(OP_UI_MOVED, 0);
    setModified(1);
}

// --- cached references ----------------------------------------------------------

int OPpathHash(const char *path)
{
    unsigned h = 0;
    if (path)
        for (int i = 0; path[i]; i++)
            h += (unsigned)(i + 1) * (unsigned)(int)(signed char)path[i];
    return (int)h;
}

OP_Node *OP_NodeRef::resolve(const char *path, OP_Node *relativeTo)
{
    // The stored text is compared, not only a hash: two paths with the
    // same weighted sum must not resolve to each other's node.
    if (path && myPath.buffer() && strcmp(path, myPath.buffer()) == 0 &&
        myId >= 0)
        if (OP_Node *n = OP_Node::lookupNode(myId))
            return n;
    OP_Node *found = relativeTo && path ? relativeTo->findNode(path, 0)
                                        : nullptr;
    if (found) {
        myId = found->getUniqueId();
        myPath.assign(path);
    }
    return found;
}

OP_Node *OP_NodeParmRef::resolve(const char *path, OP_Node *relativeTo)
{
    int before = myId;
    OP_Node *n = OP_NodeRef::resolve(path, relativeTo);
    if (myId != before) {
        parmIndex = -2;
        secondIndex = -2;
    }
    return n;
}

int OP_ParmIndexCache::lookup(OP_Node *node, const char *name)
{
    if (!node || !name)
        return -1;
    PRM_ParmList *list = node->getParmList();
    if (myIndex >= -1 && list == myList && myName.buffer() &&
        strcmp(myName.buffer(), name) == 0)
        return myIndex;
    myIndex = list ? list->getParmIndex(name) : -1;
    myName.assign(name);
    myList = list;
    return myIndex;
}
