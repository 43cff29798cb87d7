// The node's inputs, extra inputs, dependency searches and parameter
// references.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <istream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "op/OP_ExportTable.h"
#include "op/OP_ExtraInput.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Input.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeBudget.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "ch/CH_Expression.h"
#include "util/UT_ErrorManager.h"

// --- inputs ----------------------------------------------------------------

OP_Node *OP_Node::getInput(int index) const
{
    // An index outside the list and an empty entry both give null, so callers may probe slots
    // freely.
    if (index < 0 || index >= (int)myInputs.size() || !myInputs[index])
        return nullptr;
    return myInputs[index]->getNode();
}

OP_Input *OP_Node::getInputObject(int index, int create)
{
    // The bound is the most inputs the operator type allows, not the number present, so a slot
    // that is allowed but not made yet passes this test.
    if (!getOperator() || index < 0 || index >= getOperator()->getMaxInputs())
        return nullptr;
    if (index < (int)myInputs.size())
        return myInputs[index];
    if (!create)
        return nullptr;
    // Slots are made without gaps: asking for index 3 when one slot exists creates 1, 2 and 3, the
    // first two of them left empty. The node owns them and deletes them when they are removed.
    while ((int)myInputs.size() <= index)
        myInputs.push_back(new OP_Input(this));
    return myInputs[index];
}

void OP_Node::removeEmptyInputs()
{
    // Going from the back keeps the indexes still to be visited valid, since erase() shifts only
    // the slots above. Inputs above a removed slot end up with a lower index.
    for (size_t i = myInputs.size(); i-- > 0;)
        if (myInputs[i]->isEmpty()) {
            delete myInputs[i];
            myInputs.erase(myInputs.begin() + i);
        }
}

// A slot the node cannot have (negative, or at or past its type's most
// inputs) is reported as "Not enough sources specified", whatever side of
// the range it lies on.
void OP_Node::refuseInputSlot(long)
{
    UTaddError("OP", OP_ERR_TOO_FEW_SOURCES);
}

int OP_Node::setInput(int index, OP_Node *node)
{
    setMarker(OP_MARK_INPUTS);
    OP_Input *in = getInputObject(index, 1);
    if (!in) {
        refuseInputSlot(index);
    } else {
        in->disconnect(node);
        bool packed = getOperator() &&
                      (getOperator()->getFlags() & OP_TYPE_PACKED_INPUTS);
        // Emptying the last slot trims the list, and a packed type closes its gaps after each
        // change; an emptied middle slot otherwise stays, so later inputs keep their index. The
        // call may delete in, so only index is used after it.
        if ((!node && index == (int)myInputs.size() - 1) || packed)
            removeEmptyInputs();
        opChanged(OP_INPUT_CHANGED, index);
    }
    // The errors above went to the global manager while the return value comes from the node's
    // own, so this has to run before the severity is read.
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Node::setInputPath(int index, const char *path)
{
    setMarker(OP_MARK_INPUTS);
    OP_Input *in = getInputObject(index, 1);
    if (!in) {
        refuseInputSlot(index);
    } else {
        // The old connection is given up before the path is set. Unlike setInput(), this does not
        // trim empty slots.
        in->disconnect(nullptr);
        in->setPath(path);
        opChanged(OP_INPUT_CHANGED, index);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Node::setInputIndirect(int index, OP_IndirectInput *connector)
{
    // A null connector means disconnecting, and setInput() does that together with its trimming.
    if (!connector)
        return setInput(index, nullptr);
    setMarker(OP_MARK_INPUTS);
    OP_Input *in = getInputObject(index, 1);
    if (!in) {
        // A connector is accepted only when the node's parent reports itself a subnet of the
        // family; elsewhere the slot's connection is left alone and an error is raised.
        refuseInputSlot(index);
    } else if (myParent && myParent->isSubnetOfFamily()) {
        in->setIndirect(connector);
        opChanged(OP_INPUT_CHANGED, index);
    } else {
        UTaddError("OP", OP_ERR_ONLY_IN_SUBNET);
    }
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int OP_Node::getInputIndex(const OP_Node *node) const
{
    // Searched from the back, so a node wired to slots 0 and 2 is found at 2. A null node finds
    // the last slot that yields no node.
    for (size_t i = myInputs.size(); i-- > 0;)
        if (myInputs[i]->getNode() == node)
            return (int)i;
    return -1;
}

int OP_Node::getIndirectInputIndex(const OP_IndirectInput *connector) const
{
    for (size_t i = myInputs.size(); i-- > 0;)
        if (myInputs[i]->isIndirect() && myInputs[i]->getIndirect() == connector)
            return (int)i;
    return -1;
}

int OP_Node::nConnectedInputs() const
{
    int n = 0;
    // Empty slots between inputs are not counted, so the result can be smaller than the number of
    // slots and must not serve as an index bound.
    for (OP_Input *in : myInputs)
        if (!in->isEmpty())
            n++;
    return n;
}

void OP_Node::removeDanglingInputs()
{
    // Set once a slot with a node or connector is met. Dead slots behind the last such input are
    // removed; a dead one in front of it is emptied but does not trigger a removal by itself, as
    // that would shift the inputs above it.
    bool metResolving = false;
    for (int i = (int)myInputs.size() - 1; i >= 0; i--) {
        // removeEmptyInputs() can drop several slots at once, so i may lie past the new end.
        if (i >= (int)myInputs.size())
            continue;
        OP_Input *in = myInputs[i];
        if (in->getNode() || in->getIndirect()) {
            metResolving = true;
            continue;
        }
        in->disconnect(nullptr);
        if (!metResolving)
            removeEmptyInputs();
    }
    if (getOperator() && (getOperator()->getFlags() & OP_TYPE_PACKED_INPUTS))
        removeEmptyInputs();
}

void OP_Node::deleteInputs()
{
    while (!myInputs.empty()) {
        delete myInputs.back();
        myInputs.pop_back();
    }
}

void OP_Node::nodeDeleted(OP_Node *deleted, int recurse)
{
    setMarker(OP_MARK_INPUTS);
    // With recurse set, the neighbours are told first, each with recurse 0, so the notice travels
    // one step and does not run through the whole network.
    if (recurse) {
        std::vector<OP_Node *> affected;
        // Each input's node, the one behind a connector too; a pending
        // path is not resolved in the middle of a deletion.
        for (OP_Input *in : myInputs)
            if (OP_Node *n = in->getHeldNode())
                affected.push_back(n);
        for (OP_ExtraInput *x : myExtraInputs)
            if (OP_Node *n = x->getSource())
                affected.push_back(n);
        affected.insert(affected.end(), myOutputs.begin(), myOutputs.end());
        affected.insert(affected.end(), myDependents.begin(),
                        myDependents.end());
        // One visit per node, in the order found.
        std::vector<int> ids;
        // All ids are taken before the first visit, because a visit may change the lists or remove
        // nodes. Each node is then looked up again by id, and one that is gone by its turn is
        // skipped.
        for (OP_Node *n : affected)
            ids.push_back(n->getUniqueId());
        std::unordered_set<int> seen;
        for (int id : ids) {
            if (!seen.insert(id).second)
                continue;
            OP_Node *n = lookupNode(id);
            if (n && n != this)
                n->nodeDeleted(deleted, 0);
        }
    }
    // Extra inputs have no slot number, so the change is announced with index -1.
    for (size_t i = myExtraInputs.size(); i-- > 0;)
        if (myExtraInputs[i]->releaseIfSource(deleted))
            opChanged(OP_INPUT_CHANGED, -1);
    bool packed = getOperator() &&
                  (getOperator()->getFlags() & OP_TYPE_PACKED_INPUTS);
    for (int i = (int)myInputs.size() - 1; i >= 0; i--) {
        // In a packed type one removal can shorten the list by more than one slot, so the index is
        // tested again.
        if (i >= (int)myInputs.size())
            continue;
        OP_Input *in = myInputs[i];
        if (!in->bypassSource(deleted))
            continue;
        // An emptied last slot is deleted outright and a packed type closes the gap. In the
        // remaining case the slot stays in the list, so the inputs after it keep their numbers.
        if (i == (int)myInputs.size() - 1 && in->isEmpty()) {
            delete in;
            myInputs.pop_back();
            opChanged(OP_INPUT_CHANGED, i);
        } else if (packed) {
            removeEmptyInputs();
            opChanged(OP_INPUT_CHANGED, i);
        } else {
            opChanged(OP_INPUT_CHANGED, i);
        }
    }
    // Every node the deletion touches gives up the named variables it owns
    // (a node that still sets one takes it again on its next cook), and no
    // export drives a parameter of the deleted node any more.
    if (CH_Manager *m = channelManager())
        m->releaseVariables(this);
    // Once per deletion: every node the deletion touches passes here.
    if (deleted == this)
        OP_ExportTable::get().unexportNode(deleted);
}

void OP_Node::resolveInputs()
{
    // Called for its effect, not its result: getNode() resolves a path that is still pending.
    for (OP_Input *in : myInputs)
        in->getNode();
}

void OP_Node::resolveInputsRecursive()
{
    // Children are resolved before the node itself, all the way down the subtree.
    for (int i = nChildren() - 1; i >= 0; i--)
        if (OP_Node *c = getChild(i))
            c->resolveInputsRecursive();
    resolveInputs();
    for (OP_ExtraInput *x : myExtraInputs)
        x->getNode();
}

const char *OP_Node::getInputLabel(int index)
{
    // A deque keeps the texts in place as it grows: a label handed out
    // stays valid.
    thread_local std::deque<std::string> labels;
    if (index < 0)
        index = 0;
    // Fills in all labels up to the index, as each text comes from its position: index 2 asked
    // first makes "Source 1" to "Source 3". The list is per thread, so no lock is needed, and a
    // returned pointer lasts no longer than its thread.
    while ((int)labels.size() <= index)
        labels.push_back("Source " + std::to_string(labels.size() + 1));
    return labels[index].c_str();
}

namespace {
std::string readWord(std::istream &is)
{
    // A failed read gives an empty word, so callers tell it from data by checking the stream.
    std::string w;
    is >> w;
    return w;
}
} // namespace

void OP_Node::loadInputs(std::istream &is, const char *label)
{
    // The old inputs go before the block is looked at, so a block without its "{" leaves the node
    // with no inputs.
    deleteInputs();
    std::string w = readWord(is);
    if (w == "inputs")
        w = readWord(is);
    if (w != "{") {
        UTaddError("Common", UT_ERR_MISSING_TOKEN, label);
        return;
    }
    // Every read is checked: a stream that ends before the "}" is a damaged
    // block, reported as such (the inputs read so far stay).
    const char *const check = "OP Input load";
    for (;;) {
        w = readWord(is);
        // The stream is checked before the word is used, since at the end of the data the word is
        // empty.
        if (!UTcheckInStream(is, check, 0) || w == "}")
            break;
        char *end = nullptr;
        long index = strtol(w.c_str(), &end, 10);
        // The whole word must be a number: "2x" leaves end on the 'x' and goes to the warning
        // branch, which lets the loop continue.
        if (!w.empty() && *end == '\0') {
            // The range is tested while the index is still a long, so the cast to int cannot
            // change its value. getInputObject() then applies the limit of the type.
            OP_Input *in = (index >= 0 && index < 100000)
                               ? getInputObject((int)index, 1)
                               : nullptr;
            if (in) {
                in->load(is, 0, check);
                if (!UTcheckInStream(is, check, 0))
                    break;
            } else {
                // Skip the record of a slot the type does not have.
                std::string rest;
                std::getline(is, rest);
                refuseInputSlot(index);
            }
        } else {
            std::string msg = w + ": (" + (label ? label : "") + ")";
            UTaddWarning("Common", UT_ERR_BAD_INTEGER, msg.c_str());
        }
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
    }
    // Only empty slots at the end are dropped. If the block held just slot 2, slots 0 and 1 were
    // made on the way and stay as gaps, which keeps the input at its stored index.
    while (!myInputs.empty() && myInputs.back()->isEmpty()) {
        delete myInputs.back();
        myInputs.pop_back();
    }
}

// --- extra inputs ---------------------------------------------------------------

OP_ExtraInput *OP_Node::findExtraInput(const OP_Node *source) const
{
    if (source) {
        // The stored place is only a hint. It is used when it lies within the list and the link
        // there still has this source; otherwise the search below finds the link and corrects the
        // place.
        const auto place = myExtraInputPlaces.find(source);
        if (place != myExtraInputPlaces.end() &&
            place->second < myExtraInputs.size() &&
            myExtraInputs[place->second]->getSource() == source)
            return myExtraInputs[place->second];
        // An extra input on source makes this node one of source's
        // dependents: when that list is the shorter walk and this node is
        // not in it, there is none.
        const std::vector<OP_Node *> &deps = source->myDependents;
        if (deps.size() < myExtraInputs.size() &&
            std::find(deps.begin(), deps.end(), this) == deps.end())
            return nullptr;
    }
    // A null source comes straight here and finds the last link without one; such a result is not
    // stored as a place.
    for (size_t i = myExtraInputs.size(); i-- > 0;)
        if (myExtraInputs[i]->getSource() == source) {
            if (source)
                myExtraInputPlaces[source] = i;
            return myExtraInputs[i];
        }
    return nullptr;
}

unsigned OP_Node::dependencyKinds(const OP_Node *source) const
{
    // No link gives 0, the same as a link with no kinds left.
    const OP_ExtraInput *x = findExtraInput(source);
    return x ? x->getKinds() : 0;
}

int OP_Node::dependencyCoversParm(const OP_Node *source, int index) const
{
    const OP_ExtraInput *x = findExtraInput(source);
    return x ? x->hasParm(index) : 0;
}

OP_ExtraInput *OP_Node::addExtraInput(OP_Node *source, int kind)
{
    if (!source || source == this)
        return nullptr;
    // Outside a cook, only name and channel links are recorded. Parameter and data links belong to
    // the cook that reads them.
    if (!myFlags.cooking && kind != OP_DEP_NAME && kind != OP_DEP_CHANNEL)
        return nullptr;
    // The root and the nodes directly below it get no links, so a caller that walks up the parents
    // may offer them without testing.
    OP_Node *root = OPgetRootNode();
    if (source == root || (root && source->getParent() == root))
        return nullptr;
    // A source already wired as an ordinary input gets no second link for these two kinds; name
    // and channel links to it are still made.
    if ((kind == OP_DEP_PARM || kind == OP_DEP_DATA) &&
        getInputIndex(source) >= 0)
        return nullptr;
    // There is one link per source: a further dependency on the same node adds its kind to the
    // link already there.
    OP_ExtraInput *x = findExtraInput(source);
    if (!x) {
        x = new OP_ExtraInput(this);
        x->setNode(source);
        myExtraInputs.push_back(x);
        myExtraInputPlaces[source] = myExtraInputs.size() - 1;
    }
    x->addKind(kind);
    // If source already depends on this node, through inputs or data links, the new dependency
    // closes a loop. The link has been recorded by now, so null tells the caller about the loop
    // but does not take the link back.
    if (kind == OP_DEP_DATA && source->dependsOn(this, 1)) {
        if (allowsRecursion())
            return x;
        UTaddWarning("OP", OP_ERR_RECURSION);
        return nullptr;
    }
    return x;
}

int OP_Node::hasExtraInput(const OP_Node *source, unsigned kinds,
                           const int *parmIndex) const
{
    // The link must have at least one of the kinds asked for. With a null parmIndex that is
    // enough; otherwise it must also carry the mark of that parameter.
    OP_ExtraInput *x = findExtraInput(source);
    if (!x || !(x->getKinds() & kinds))
        return 0;
    return parmIndex ? x->hasParm(*parmIndex) : 1;
}

OP_Node *OP_Node::getExtraInputNode(int index) const
{
    if (index < 0 || index >= (int)myExtraInputs.size())
        return nullptr;
    return myExtraInputs[index]->getNode();
}

unsigned OP_Node::getExtraInputKinds(int index) const
{
    if (index < 0 || index >= (int)myExtraInputs.size())
        return 0;
    return myExtraInputs[index]->getKinds();
}

void OP_Node::deleteExtraInputs()
{
    dropExtraInputs(true);
}

void OP_Node::dropExtraInputs(bool all)
{
    // How many of the dropped inputs each source had.
    std::unordered_map<OP_Node *, size_t> sources;
    bool dropped = false;
    for (size_t i = myExtraInputs.size(); i-- > 0;) {
        OP_ExtraInput *x = myExtraInputs[i];
        // Without all, only links whose kinds have all been cleared go, and links still in use
        // stay.
        if (!all && x->getKinds() != 0)
            continue;
        // Removals are counted per source and handed over at the end in one call, so a source's
        // dependents are not searched again for each link.
        if (OP_Node *source = x->detachSource())
            sources[source]++;
        delete x;
        // Nulled here and squeezed out in one pass below, which keeps the order of the remaining
        // links and avoids an erase for each dropped one.
        myExtraInputs[i] = nullptr;
        dropped = true;
    }
    if (!dropped)
        return;
    myExtraInputs.erase(std::remove(myExtraInputs.begin(), myExtraInputs.end(), nullptr),
                        myExtraInputs.end());
    // The places moved: found again for the inputs that stay.
    myExtraInputPlaces.clear();
    for (size_t i = 0; i < myExtraInputs.size(); i++)
        if (const OP_Node *source = myExtraInputs[i]->getSource())
            myExtraInputPlaces[source] = i;
    for (const auto &s : sources)
        s.first->removeDependents(this, s.second);
}

// Both walks go from a work list: an input chain may be far deeper than
// the stack.
namespace {

// The work stack of the dependency searches: its first entries live on the
// caller's stack, so that the usual shallow searches (one for every data
// dependency a cook records) allocate nothing.
class NodeStack {
public:
    explicit NodeStack(OP_Node *first) { push(first); }
    void push(OP_Node *n)
    {
        // The vector is used only while the inline array is full, and pop() empties it first, so
        // the two together behave as one stack. With 70 entries, 64 are inline and 6 in the
        // vector.
        if (myCount < theInline)
            myInline[myCount++] = n;
        else
            myMore.push_back(n);
    }
    bool empty() const { return myCount == 0 && myMore.empty(); }
    OP_Node *pop()
    {
        if (!myMore.empty()) {
            OP_Node *n = myMore.back();
            myMore.pop_back();
            return n;
        }
        // There is no check for an empty stack here; callers test empty() first.
        return myInline[--myCount];
    }

private:
    static const int theInline = 64;
    OP_Node *myInline[theInline];
    int myCount = 0;
    std::vector<OP_Node *> myMore;
};

} // namespace

int OP_Node::searchDepends(OP_Node *target, int data)
{
    // Returns with the visit marks still set on the nodes it went through, so the caller must run
    // clearVisitMarks() with the same data value before another search starts.
    NodeStack todo(this);
    while (!todo.empty()) {
        OP_Node *at = todo.pop();
        // Tested before the mark, so a node counts as depending on itself.
        if (at == target)
            return 1;
        // A marked node has been expanded already; skipping it ends loops and keeps shared inputs
        // from being walked twice.
        if (at->myPending & OP_PENDING_VISIT)
            continue;
        at->myPending |= OP_PENDING_VISIT;
        // Taken from the list last input first, as a nested search would.
        if (data)
            for (OP_ExtraInput *x : at->myExtraInputs) {
                OP_Node *n = x->getNode();
                if ((x->getKinds() & OP_DEP_DATA) && n && !n->getHardLock())
                    todo.push(n);
            }
        // Pushed after the data links, so ordinary inputs are popped and searched first.
        // Hard-locked nodes are not entered, so a dependency that runs only through one is not
        // found.
        for (OP_Input *in : at->myInputs) {
            OP_Node *n = in->getNode();
            if (n && !n->getHardLock())
                todo.push(n);
        }
    }
    return 0;
}

void OP_Node::clearVisitMarks(int data)
{
    NodeStack todo(this);
    while (!todo.empty()) {
        OP_Node *at = todo.pop();
        // The walk follows marks only. The search marked nodes in an unbroken chain from this one,
        // so stopping at unmarked nodes still reaches every mark, without repeating the tests for
        // locks and link kinds.
        if (!(at->myPending & OP_PENDING_VISIT))
            continue;
        at->myPending &= ~OP_PENDING_VISIT;
        for (OP_Input *in : at->myInputs)
            if (OP_Node *n = in->getNode())
                todo.push(n);
        if (data)
            for (OP_ExtraInput *x : at->myExtraInputs)
                if (OP_Node *n = x->getNode())
                    todo.push(n);
    }
}

int OP_Node::dependsOn(OP_Node *target, int includeExtraInputs)
{
    int r = searchDepends(target, includeExtraInputs);
    // Needed after a hit as well as a miss: a mark left behind would make the next search skip
    // that node and everything only reachable through it.
    clearVisitMarks(includeExtraInputs);
    return r;
}

int OP_Node::isInputAncestor(const OP_Node *node, int recurse) const
{
    if (!node)
        return 0;
    if (node == this)
        return 1;
    // Breadth-first over the inputs, each node visited once, so that a
    // loop of inputs cannot make the search endless; the visited set is
    // hashed, so a chain of n nodes costs n steps, not n squared.
    std::vector<const OP_Node *> queue{this};
    std::unordered_set<const OP_Node *> seen{this};
    for (size_t k = 0; k < queue.size(); ++k) {
        const OP_Node *n = queue[k];
        for (int i = 0; i < n->nInputs(); ++i) {
            const OP_Node *in = n->getInput(i);
            if (!in)
                continue;
            // Compared before the visited test, so the answer comes as soon as the node shows up
            // as an input. Without recurse, only the direct inputs are compared and nothing is
            // queued.
            if (in == node)
                return 1;
            if (!recurse || !seen.insert(in).second)
                continue;
            queue.push_back(in);
        }
        if (!recurse)
            break;
    }
    return 0;
}

void OP_Node::addParmDependency(OP_Node *source, int parmIndex, int localParm)
{
    (void)localParm;
    // addExtraInput() gives null when it refuses the link or finds a loop, and then no parameter
    // is marked.
    if (OP_ExtraInput *x = addExtraInput(source, OP_DEP_PARM))
        x->addParmMark(parmIndex);
}

// --- parameter references ---------------------------------------------------

size_t OP_Node::ParmRefKeyHash::operator()(const ParmRefKey &k) const
{
    // The casts go through unsigned so that -1, used for "no parameter", becomes 0xFFFFFFFF and
    // does not fill the upper half of a 64-bit size_t with ones.
    size_t h = size_t(unsigned(k.sourceId)) * 0x9E3779B97F4A7C15ull;
    h ^= (size_t(unsigned(k.sourceParm)) << 20) ^ size_t(unsigned(k.localParm));
    return h ^ (std::hash<std::string>()(k.channel) << 1);
}

OP_Node::ParmRefKey OP_Node::keyOf(const ParmRef &r)
{
    // The channel name counts only for channel references, whose sourceParm is negative. Parameter
    // references get an empty name, matching the key addActiveRef() builds from a null channel.
    return ParmRefKey{r.sourceId, r.sourceParm, r.localParm,
                      r.sourceParm < 0 && r.channel.buffer() ? r.channel.buffer() : ""};
}

bool OP_Node::addActiveRef(int sourceId, int sourceParm, int localParm,
                           const char *channel)
{
    ParmRefKey key{sourceId, sourceParm, localParm, channel ? channel : ""};
    const auto known = myActiveRefKeys.find(key);
    // Keys are not erased when records are retired, cleared or moved, so a hit counts only if the
    // record lies before myRefEnd, is active and still has this key. Otherwise the reference is
    // recorded anew.
    if (known != myActiveRefKeys.end() && known->second < size_t(myRefEnd) &&
        !myParmRefs[known->second].retired &&
        keyOf(myParmRefs[known->second]) == key)
        return false;
    // Keys of references no longer made are dropped once they outnumber
    // the records twice over.
    if (known == myActiveRefKeys.end() &&
        myActiveRefKeys.size() > 2 * myParmRefs.size() + 64) {
        myActiveRefKeys.clear();
        for (int i = 0; i < myRefEnd; i++)
            if (!myParmRefs[i].retired)
                myActiveRefKeys[keyOf(myParmRefs[i])] = size_t(i);
    }
    // Records past myRefEnd are left over from earlier use and are written over, so the list grows
    // only when none is left.
    if ((int)myParmRefs.size() <= myRefEnd)
        myParmRefs.push_back(ParmRef());
    const size_t at = size_t(myRefEnd++);
    ParmRef &r = myParmRefs[at];
    r.sourceId = sourceId;
    r.sourceParm = sourceParm;
    r.localParm = localParm;
    r.retired = false;
    if (channel)
        r.channel.assign(channel);
    else
        r.channel.clear();
    // at stays valid although the vector may have grown, because it is an index and not a pointer.
    myActiveRefKeys[std::move(key)] = at;
    myActiveRefCount++;
    // Sources no longer referred to leave entries behind. With 10 records, the map is rebuilt once
    // it has more than 84. The loop stops short of the new record, which is indexed below;
    // including it would list it twice.
    if (mySourceRefs.size() > 2 * myParmRefs.size() + 64) {
        mySourceRefs.clear();
        for (int i = 0; i < myRefEnd - 1; i++)
            indexSourceRef(i);
    }
    indexSourceRef(int(at));
    return true;
}

void OP_Node::indexSourceRef(int i)
{
    SourceRefs &refs = mySourceRefs[myParmRefs[size_t(i)].sourceId];
    // A list from an older generation holds indexes that no longer apply and is emptied on first
    // use, so raising the generation discards all lists at once.
    if (refs.generation != myRefGeneration) {
        refs.generation = myRefGeneration;
        refs.at.clear();
    }
    refs.at.push_back(i);
}

const std::vector<int> *OP_Node::sourceRefs(int sourceId) const
{
    const auto found = mySourceRefs.find(sourceId);
    // Null means no current references. The returned list changes when references are added or
    // packed, so it must not be held across either.
    if (found == mySourceRefs.end() ||
        found->second.generation != myRefGeneration)
        return nullptr;
    return &found->second.at;
}

void OP_Node::retireParmRef(int i)
{
    if (i < 0 || i >= myRefEnd || myParmRefs[i].retired)
        return;
    // The record is only marked and keeps its place, so the indexes held by a running scan stay
    // right. The test above keeps a second call from lowering the count twice.
    myParmRefs[i].retired = true;
    myActiveRefCount--;
}

void OP_Node::packParmRefs()
{
    // Packing waits until the retired records outnumber the active ones by more than 64: with 10
    // active, it starts at 75 retired. This spreads the cost of moving records over many changes.
    if (myRefEnd - myActiveRefCount <= myActiveRefCount + 64)
        return;
    // Packed, the active records keep their order; the retired ones go
    // after them, where their storage is reused.
    std::vector<ParmRef> retired;
    int keep = 0;
    for (int k = 0; k < myRefEnd; k++) {
        if (myParmRefs[k].retired) {
            // Copied aside first, because active records moving forward will overwrite this
            // position.
            retired.push_back(myParmRefs[k]);
            continue;
        }
        if (keep != k) {
            myParmRefs[keep] = myParmRefs[k];
            // The key must follow the record, or addActiveRef() would miss it and record the same
            // reference twice.
            myActiveRefKeys[keyOf(myParmRefs[keep])] = size_t(keep);
        }
        keep++;
    }
    for (size_t k = 0; k < retired.size(); k++)
        myParmRefs[size_t(keep) + k] = retired[k];
    myRefEnd = keep;
    // The records moved: each source's indexes are made again.
    myRefGeneration++;
    for (int k = 0; k < myRefEnd; k++)
        indexSourceRef(k);
}

void OP_Node::clearActiveRefs()
{
    // Nothing is freed. Stored keys now fail the test against myRefEnd, the new generation voids
    // the source lists, and the records are reused by the next references.
    myActiveRefCount = 0;
    myRefEnd = 0;
    myRefGeneration++;
}

void OP_Node::addParmReference(OP_Node *source, int sourceParm, int localParm)
{
    if (!source || !source->getParmList() ||
        !source->getParmList()->getParmPtr(sourceParm))
        return;
    addExtraInput(source, OP_DEP_PARM);
    source->getParmList()->getParmPtr(sourceParm)->getValue()->setReferenced(1);
    // A repeated reference is dropped here, after the link and the referenced mark have been
    // renewed.
    if (!addActiveRef(source->getUniqueId(), sourceParm, localParm, nullptr))
        return;
    // addExtraInput() refuses a node as its own source, so a reference to an own parameter is
    // flagged through the pending bit.
    if (source == this)
        myPending |= OP_PENDING_PARM_REFS;
}

void OP_Node::addChannelReference(OP_Node *source, CH_Channel *channel,
                                  int localParm)
{
    if (!source || !channel)
        return;
    // The parameter kind carries changes of the source's parameters; the
    // channel kind makes a change of a channel bound to no parameter reach
    // this node, whenever the reference was recorded.
    addExtraInput(source, OP_DEP_PARM);
    addExtraInput(source, OP_DEP_CHANNEL);
    const char *name = channel->getName().buffer();
    // A sourceParm of -1 marks a channel record, which is found again by name; the pointer to the
    // channel is not kept.
    if (!addActiveRef(source->getUniqueId(), -1, localParm, name ? name : ""))
        return;
    // A node does not depend on itself: a change of its own spare channel
    // finds this record through the pending bit instead.
    if (source == this)
        myPending |= OP_PENDING_PARM_REFS | OP_PENDING_OWN_CHANNEL;
}

void OP_Node::sourceParmChanged(OP_Node *source, PRM_Parm *)
{
    if (!source)
        return;
    int id = source->getUniqueId();
    int event = OP_INPUT_REFERENCE, local = -1;
    bool taken = false;
    // The list may be walked while records are retired, as that touches neither the list nor the
    // positions. Packing does both, so it waits until after the loop.
    const std::vector<int> *refs = sourceRefs(id);
    for (size_t k = refs ? refs->size() : 0; k-- > 0;) {
        const int i = (*refs)[k];
        const ParmRef &r = myParmRefs[size_t(i)];
        if (r.retired || r.sourceId != id || r.sourceParm < 0)
            continue;
        PRM_Parm *sp = source->getParmList()
                           ? source->getParmList()->getParmPtr(r.sourceParm)
                           : nullptr;
        // Only references to parameters that have changed are taken; the others stay active for a
        // later call.
        if (!sp || !sp->getValue()->isChanged())
            continue;
        taken = true;
        local = r.localParm;
        // One change is passed on once: the record stays retired until the reference is made
        // again. r.localParm has to be read before packing moves the records.
        retireParmRef(i);
        if (PRM_Parm *lp = getParmList() ? getParmList()->getParmPtr(local)
                                         : nullptr) {
            lp->markChannelsChanged();
            // A single reference held by a local parameter turns the whole announcement into a
            // parameter change. The scan runs backwards, so local ends as that of the earliest
            // record taken.
            event = OP_PARM_CHANGED;
        }
    }
    packParmRefs();
    // Announced once, after all records are handled, however many matched. Changes of the node's
    // own parameters are not announced from here.
    if (taken && source != this) {
        notifyInterests(event, local);
        startPropagation(this, event, nextChangeSerial(), nullptr);
    }
}

void OP_Node::sourceChannelChanged(OP_Node *source, uint64_t serial)
{
    if (!source)
        return;
    int id = source->getUniqueId();
    int event = OP_INPUT_REFERENCE, local = -1;
    bool taken = false, spareChanged = false;
    const std::vector<int> *refs = sourceRefs(id);
    for (size_t k = refs ? refs->size() : 0; k-- > 0;) {
        const int i = (*refs)[k];
        const ParmRef &r = myParmRefs[size_t(i)];
        if (r.retired || r.sourceId != id || r.sourceParm != -1)
            continue;
        CH_Channel *c = source->getChannel(r.channel.buffer());
        // Of the channels referred to, only those flagged for dispatch count as changed; a channel
        // no longer found is passed over and its record stays.
        if (!c || !(c->getFlags() & CH_CHANNEL_DISPATCH))
            continue;
        taken = true;
        local = r.localParm;
        retireParmRef(i);
        if (PRM_Parm *lp = getParmList() ? getParmList()->getParmPtr(local)
                                         : nullptr) {
            lp->markChannelsChanged();
            // A local index below zero means that one of the node's own channels made the
            // reference, not a parameter.
            event = OP_PARM_CHANGED;
        } else if (local < 0) {
            spareChanged = true;
        }
    }
    // The node's own spare channels change with the channel they follow and
    // tell the nodes that read them in turn. This runs after the scan: the
    // announcements may come back to this node's records.
    packParmRefs();
    if (spareChanged && getChannels()) {
        CH_Collection *col = getChannels();
        for (unsigned k = 0; k < col->getChannelCount(); k++) {
            CH_Channel *own = col->getChannelAt(k);
            // The records do not say which spare channel made the reference, so all unbound
            // channels are marked as changed.
            if (own->getFlags() & CH_CHANNEL_UNBOUND)
                own->setChanged(1, CH_EVENT_CHANGED);
        }
    }
    if (taken) {
        notifyInterests(event, local);
        // Continues with the caller's serial, where sourceParmChanged() draws a new one, so this
        // counts as part of the same change.
        startPropagation(this, event, serial, nullptr);
    }
}

// --- data references and renames ----------------------------------------------

int OP_Node::evalDataReference(int parm, int component, float t,
                               float *frameTime, int *hasFrame)
{
    if (hasFrame)
        *hasFrame = 0;
    UT_String text;
    evalString(text, parm, component, t);
    const char *s = text.buffer();
    // Anything but text starting with "op:/" is no node reference. The prefix stays part of the
    // path given to findNode().
    if (!s || strncmp(s, "op:/", 4) != 0)
        return -1;
    std::string path = s;
    bool framed = false;
    float frame = 0;
    // A closing bracket at the very end marks a fixed frame: "op:/a/b[12]" becomes path "op:/a/b"
    // and frame 12. The last opening bracket is taken, so earlier ones remain in the path.
    size_t open = path.rfind('[');
    if (!path.empty() && path.back() == ']' && open != std::string::npos) {
        framed = true;
        frame = (float)atof(path.substr(open + 1).c_str());
        path = path.substr(0, open);
    }
    OP_Node *root = OPgetRootNode();
    OP_Node *n = root ? root->findNode(path.c_str(), 0) : nullptr;
    // Frame 1 is time 0: at 24 frames per second, frame 13 gives (13 - 1) / 24 = 0.5 seconds. This
    // is filled in even if the node is not found.
    if (framed && frameTime) {
        CH_Manager *m = channelManager();
        float fps = m && m->getFramesPerSecond() > 0 ? m->getFramesPerSecond()
                                                      : 24.0f;
        *frameTime = (frame - 1.0f) / fps;
    }
    if (hasFrame)
        *hasFrame = framed;
    if (!n)
        return -1;
    // The data link follows the node's content. The name links to it and its parents, up to the
    // family root, let a rename of those path parts reach this node.
    addExtraInput(n, OP_DEP_DATA);
    addExtraInput(n, OP_DEP_NAME);
    OP_Node *familyRoot = n->getFamilyRoot();
    for (OP_Node *a = n->getParent(); a; a = a->getParent()) {
        addExtraInput(a, OP_DEP_NAME);
        if (a == familyRoot)
            break;
    }
    // Without a fixed frame the result follows the current time, so the node and its parameter
    // list are marked time dependent.
    if (!framed) {
        myFlags.timeDependent = 1;
        if (getParmList())
            getParmList()->addFlags(PRM_LIST_TIME_DEPENDENT);
    }
    return n->getUniqueId();
}

int OP_Node::evalDataReference(const char *name, int *cache, int component,
                               float t, float *frameTime, int *hasFrame)
{
    if (hasFrame)
        *hasFrame = 0;
    int index = -1;
    if (!cache)
        cache = &index;
    PRM_ParmList *list = getParmList();
    if (!list)
        return -1;
    // The name is looked up only while the cache is negative. The caller must start it below zero
    // and keep one cache per name and parameter list, since a stored index is not compared with
    // the name again.
    if (*cache < 0)
        *cache = list->getParmIndex(name);
    if (!list->getParmPtr(*cache))
        return -1;
    return evalDataReference(*cache, component, t, frameTime, hasFrame);
}

int OP_Node::renameReferences(const char *oldName, const char *newName,
                              CH_RenameReport &report, int recurse)
{
    bumpNodeTableSerial();
    if (recurse) {
        // The neighbours are gathered before the first is told, because renaming announces changes
        // that could alter the lists being walked. Their replacements go into the report, but the
        // return value counts this node's alone.
        std::vector<OP_Node *> affected;
        for (OP_Input *in : myInputs)
            if (OP_Node *n = in->getNode())
                affected.push_back(n);
        for (OP_ExtraInput *x : myExtraInputs)
            if ((x->getKinds() & OP_DEP_NAME) && x->getNode())
                affected.push_back(x->getNode());
        affected.insert(affected.end(), myOutputs.begin(), myOutputs.end());
        affected.insert(affected.end(), myDependents.begin(),
                        myDependents.end());
        for (OP_Node *n : affected)
            n->renameReferences(oldName, newName, report, 0);
    }
    return renameReferencesHere(oldName, newName, report);
}

int OP_Node::renameReferencesHere(const char *oldName, const char *newName,
                                  CH_RenameReport &report)
{
    PRM_ParmList *list = getParmList();
    // A cheap way out for the many nodes that do not mention the old name: they are not marked as
    // changed.
    if (!list || !list->refersTo(oldName))
        return 0;
    setParmsChanged();
    UT_String path;
    getFullPath(path);
    // The report must hold the texts and this node's path before the list is renamed, since the
    // same report passes from node to node.
    report.setOldText(oldName);
    report.setNewText(newName);
    report.setPath(path.buffer());
    int n = list->renameReferences(oldName, newName, report);
    // Announced only when something was replaced, so a rename without effect causes no change
    // event.
    if (n > 0)
        opChanged(OP_PARM_CHANGED, 0);
    return n;
}

void OP_Node::loadExtraInputs(std::istream &is, const char *label, int binary)
{
    // A node holds one link per node it depends on, so a block naming more
    // links than a load may make nodes is no saved state: it is refused
    // before each further entry takes memory (a synth's block costs five
    // bytes an entry). Across the load's nodes the links held count against
    // the memory budget, asked before each one.
    const size_t most = size_t(std::max(OPgetNodeBudget(), 0));
    auto loadOne = [&](int asBinary) {
        if (myExtraInputs.size() >= most) {
            UTaddError("Common", UT_ERR_TEXT,
                       ("Too many extra inputs: a node loads at most " +
                        std::to_string(most))
                           .c_str());
            return false;
        }
        if (!OPchargeLoadBytes(double(OP_ExtraInput::linkBytes()),
                               "Extra inputs"))
            return false;
        OP_ExtraInput *x = new OP_ExtraInput(this);
        // The link belongs to this function until it is added to the list, so a failed load
        // deletes it here.
        if (!x->load(is, asBinary, "OP Extra Input load")) {
            delete x;
            UTaddError("Common", UT_ERR_END_OF_STREAM, "OP Extra Input load");
            return false;
        }
        // No place is stored for a loaded link; findExtraInput() finds it by its search and stores
        // the place then.
        myExtraInputs.push_back(x);
        return true;
    };
    if (binary) {
        // Entries until the stream ends.
        while (is.peek() != EOF)
            if (!loadOne(1))
                break;
        return;
    }
    std::string w = readWord(is);
    if (w != "{") {
        UTaddError("Common", UT_ERR_MISSING_TOKEN, label);
        return;
    }
    // A stream that ends before the "}" is a damaged block, reported as
    // such (the entries read so far stay).
    for (;;) {
        w = readWord(is);
        if (!UTcheckInStream(is, "OP Extra Input load", 0) || w == "}")
            break;
        // A refused or damaged entry has already been reported by loadOne(); the severity test
        // also stops on errors raised while an entry was read.
        if (!loadOne(0) || UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
    }
}
