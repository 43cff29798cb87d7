#include "op/OP_Network.h"

#include "op/OP_ExportTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "ch/CH_Manager.h"
#include "op/OP_Input.h"
#include "op/OP_OperatorType.h"
#include "util/UT_DebugTrace.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_Pattern.h"

namespace {

// The key of a child's name in the name table; keyed, since a synth names
// the nodes it builds.
size_t nameHash(const char *name)
{
    return size_t(UTkeyedStringHash(name));
}

bool hasName(const OP_Node *node, const char *name)
{
    const char *own = node->getName().buffer();
    return std::strcmp(own ? own : "", name) == 0;
}

// The stem and trailing number of a name; number -1 when the name has no
// trailing digits or they are not the plain decimal form of a number
// (leading zeros, too many digits).
void splitName(const std::string &name, std::string &stem, long long &number)
{
    size_t end = name.size();
    while (end > 0 && isdigit((unsigned char)name[end - 1]))
        end--;
    stem = name.substr(0, end);
    number = -1;
    std::string digits = name.substr(end);
    if (digits.empty() || digits.size() > 17)
        return;
    long long v = strtoll(digits.c_str(), nullptr, 10);
    if (std::to_string(v) == digits)
        number = v;
}

// Tables and the types registered in them live for the whole run: the
// registry is never torn down, so nothing refers to a destroyed type while
// the program exits.
std::unordered_map<std::string, std::unique_ptr<OP_OperatorTable>> &
operatorTables()
{
    static auto *tables =
        new std::unordered_map<std::string, std::unique_ptr<OP_OperatorTable>>;
    return *tables;
}

OP_ExportUpdateHook theExportHook = nullptr;
OP_OperatorPluginHook thePluginHook = nullptr;

} // namespace

void OPsetExportUpdateHook(OP_ExportUpdateHook hook) { theExportHook = hook; }
OP_ExportUpdateHook OPgetExportUpdateHook() { return theExportHook; }

void OPsetOperatorPluginHook(OP_OperatorPluginHook hook)
{
    thePluginHook = hook;
}

OP_OperatorPluginHook OPgetOperatorPluginHook() { return thePluginHook; }

int OPnoExportRename()
{
    static const int set = UTgetEnv("KELVO_NO_EXPORT_RENAME") != nullptr;
    return set;
}

void OPrunExportUpdate(OP_Node *from, const char *oldName, const char *newName,
                       const char *oldPath, CH_RenameReport *report)
{
    if (theExportHook)
        theExportHook(from, oldName, newName, oldPath, report);
}

OP_OperatorTable *OPfindOperatorTable(const char *family)
{
    if (!family)
        return nullptr;
    auto &tables = operatorTables();
    auto it = tables.find(family);
    return it != tables.end() ? it->second.get() : nullptr;
}

OP_OperatorTable *OPgetOperatorTable(const char *family,
                                     const char *secondName)
{
    if (!family)
        return nullptr;
    auto &tables = operatorTables();
    auto it = tables.find(family);
    if (it != tables.end())
        return it->second.get();
    auto table = std::make_unique<OP_OperatorTable>(
        family, secondName ? secondName : family);
    OP_OperatorTable *t = table.get();
    tables[family] = std::move(table);
    // Operator plug-ins would be found under this entry name; the
    // registration hook installs nothing, nor does the settable hook unless
    // one is set.
    std::string entry = std::string("new") + family + "Operator";
    if (entry.size() > 1024)
        entry.resize(1024);
    UTdebugNote(entry.c_str(), t, 0);
    if (thePluginHook)
        thePluginHook(entry.c_str(), t);
    return t;
}

OP_OperatorTable *OPgetInstalledTable(const char *family,
                                      const char *secondName,
                                      const char *getter)
{
    OP_OperatorTable *t = OPgetOperatorTable(family, secondName);
    if (t && !t->isFamilyInstalled() && t->noteReadBeforeInstall())
        UTprintError("%s: the %s operator table is read before start-up "
                     "installed its family\n",
                     getter ? getter : "?", family);
    return t;
}

void OPgetOperatorTables(std::vector<OP_OperatorTable *> &out)
{
    std::map<std::string, OP_OperatorTable *> sorted;
    for (auto &t : operatorTables())
        sorted[t.first] = t.second.get();
    for (auto &t : sorted)
        out.push_back(t.second);
}

OP_Network::OP_Network(OP_Network *parent, const char *name,
                       OP_OperatorType *type, OP_OperatorTable *childTable)
    : OP_Node(parent, name, type), myGroups(this), myChildTable(childTable)
{
}

namespace {
// Networks whose destructors are removing their children (main thread).
int theTeardowns = 0;
} // namespace

int OP_Network::isTearingDown() { return theTeardowns > 0; }

void OP_Network::destroyForTeardown()
{
    // Every child goes: choosing a new display, render or current child
    // after each one would only walk the dying children again.
    myDestroying = 1;
    if (myChildren.empty())
        return;
    struct Held {
        Held() { theTeardowns++; }
        ~Held() { theTeardowns--; }
    } held;
    // The exporters below let their targets go before any node does: a
    // target's value no longer comes from a node about to be freed.
    OP_ExportTable &exports = OP_ExportTable::get();
    exports.unexportBelow(this);
    exports.notifyChangedNodes();
    // This network's own removal, whatever a derived network refuses.
    while (!myChildren.empty())
        OP_Network::destroyNode(myChildren.back());
}

OP_Network::~OP_Network()
{
    destroyForTeardown();
    myChildTable = nullptr;
    myGroups.clear();
}

void OP_Network::setOperatorTable(OP_OperatorTable *table)
{
    myChildTable = table;
    if (isSubnetOfFamily() && myIndirects.empty())
        createDefaultIndirectInputs();
}

OP_OperatorType *OP_Network::getOperatorType(const char *name) const
{
    return myChildTable ? myChildTable->getOperatorType(name) : nullptr;
}

int OP_Network::addOperator(OP_OperatorType *type)
{
    return myChildTable ? myChildTable->addOperator(type) : 0;
}

OP_Node *OP_Network::getChild(int index) const
{
    return (index >= 0 && index < (int)myChildren.size()) ? myChildren[index]
                                                          : nullptr;
}

OP_Node *OP_Network::findChild(const char *name, int) const
{
    if (!name)
        return nullptr;
    const auto range = myByName.equal_range(nameHash(name));
    for (auto it = range.first; it != range.second; ++it)
        if (hasName(it->second, name))
            return it->second;
    return nullptr;
}

OP_Node *OP_Network::findChildHinted(const char *name, int *hint) const
{
    if (!name)
        return nullptr;
    OP_Node *found = nullptr;
    if (hint && *hint >= 0) {
        OP_Node *n = lookupNode(*hint);
        if (n && n->getParent() == this && n->getName() == name)
            found = n;
    }
    if (!found)
        found = findChild(name);
    if (hint)
        *hint = found ? found->getUniqueId() : -1;
    return found;
}

void OP_Network::clearChangeFlags()
{
    myGroups.clearMarks();
    OP_Node::clearChangeFlags();
    for (OP_Node *c : myChildren)
        c->clearChangeFlags();
}

void OP_Network::removeDanglingInputs()
{
    for (size_t i = myChildren.size(); i-- > 0;)
        myChildren[i]->removeDanglingInputs();
    OP_Node::removeDanglingInputs();
}

int OP_Network::getChildIndex(const OP_Node *node) const
{
    for (size_t i = 0; i < myChildren.size(); i++)
        if (myChildren[i] == node)
            return (int)i;
    return -1;
}

void OP_Network::moveChild(int from, int to)
{
    int count = (int)myChildren.size();
    if (from < 0 || from >= count || to < 0 || to > count)
        return;
    OP_Node *n = myChildren[from];
    myChildren.erase(myChildren.begin() + from);
    int p = to <= from ? to : to - 1;
    myChildren.insert(myChildren.begin() + p, n);
    for (int i = std::min(from, p); i <= std::max(from, p); i++)
        opChanged(OP_CHILD_REORDERED, (intptr_t)myChildren[i]);
}

// --- names ------------------------------------------------------------------

namespace {
void takeNumber(std::map<long long, long long> &runs, long long k)
{
    auto next = runs.upper_bound(k);
    if (next != runs.begin()) {
        auto prev = std::prev(next);
        if (prev->second > k)
            return;  // already taken
        if (prev->second == k) {
            prev->second = k + 1;
            if (next != runs.end() && next->first == k + 1) {
                prev->second = next->second;
                runs.erase(next);
            }
            return;
        }
    }
    if (next != runs.end() && next->first == k + 1) {
        long long end = next->second;
        runs.erase(next);
        runs[k] = end;
        return;
    }
    runs[k] = k + 1;
}

void freeNumber(std::map<long long, long long> &runs, long long k)
{
    auto next = runs.upper_bound(k);
    if (next == runs.begin())
        return;
    auto run = std::prev(next);
    if (run->second <= k)
        return;
    long long start = run->first, end = run->second;
    runs.erase(run);
    if (start < k)
        runs[start] = k;
    if (k + 1 < end)
        runs[k + 1] = end;
}

long long firstFree(const std::map<long long, long long> &runs, long long n)
{
    auto next = runs.upper_bound(n);
    if (next == runs.begin())
        return n;
    auto run = std::prev(next);
    return run->second > n ? run->second : n;
}
} // namespace

void OP_Network::enterName(OP_Node *node)
{
    std::string name = node->getName().buffer() ? node->getName().buffer() : "";
    // The node takes the name from any child that held it.
    const auto range = myByName.equal_range(nameHash(name.c_str()));
    for (auto it = range.first; it != range.second; ++it)
        if (hasName(it->second, name.c_str())) {
            myByName.erase(it);
            break;
        }
    myByName.emplace(nameHash(name.c_str()), node);
    std::string stem;
    long long n;
    splitName(name, stem, n);
    if (n >= 0)
        takeNumber(myTaken[stem], n);
}

void OP_Network::forgetName(const OP_Node *node)
{
    std::string name = node->getName().buffer() ? node->getName().buffer() : "";
    const auto range = myByName.equal_range(nameHash(name.c_str()));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == node) {
            myByName.erase(it);
            break;
        }
    std::string stem;
    long long n;
    splitName(name, stem, n);
    if (n >= 0) {
        auto t = myTaken.find(stem);
        if (t != myTaken.end())
            freeNumber(t->second, n);
    }
}

void OP_Network::makeUniqueName(UT_String &name) const
{
    std::string text = name.buffer() ? name.buffer() : "";
    // A name no child holds stays whole, however long; only a name to be
    // numbered is cut to 512 characters first.
    if (!findChild(text.c_str())) {
        name.assign(text.c_str());
        return;
    }
    // A cut that leaves only digits would number the node into an
    // all-digit name, which is no name ("12" reads as a number, and
    // setName refuses it): such a name is numbered whole.
    if (text.size() > 512 &&
        text.find_first_not_of("0123456789") < 512)
        text.resize(512);
    size_t end = text.size();
    while (end > 0 && isdigit((unsigned char)text[end - 1]))
        end--;
    std::string stem = text.substr(0, end);
    std::string digits = text.substr(end);
    long long n = 1;
    if (!digits.empty())
        n = (digits.size() > 17 ? 0 : strtoll(digits.c_str(), nullptr, 10)) + 1;
    n = firstFree(myTaken[stem], n);
    std::string candidate = stem + std::to_string(n);
    // The runs mirror the children's names; check anyway.
    while (findChild(candidate.c_str()))
        candidate = stem + std::to_string(++n);
    name.assign(candidate.c_str());
}

// --- children -----------------------------------------------------------------

OP_Node *OP_Network::createNode(const char *type, const char *name, int notify)
{
    if (!myChildTable)
        return nullptr;
    if (!type || !*type)
        type = myChildTable->getDefaultOperator();
    OP_Node *node = myChildTable->createNode(this, type, name);
    if (node)
        addNode(node, notify);
    if (!getTreeRoot()->isHoldingExports())
        OPrunExportUpdate(this, nullptr, nullptr, nullptr, nullptr);
    return node;
}

void OP_Network::addNode(OP_Node *node, int notify)
{
    if (!node)
        return;
    UT_String name(node->getName().buffer(), 1);
    makeUniqueName(name);
    if (!(node->getName() == name.buffer()))
        node->setName(name.buffer());
    node->setParent(this);
    myChildrenChanged = 1;
    myChildren.push_back(node);
    enterName(node);
    if (notify) {
        opChanged(OP_CHILD_CREATED, (intptr_t)node);
        refreshFlagChildren(node, 1);
        if (!myCurrentChild || !myCurrentChild->getCurrent())
            recomputeCurrentChild(nullptr);
    }
    childAdded();
}

namespace {
void markDestroyed(OP_Node *n)
{
    bool had = n->flags().word & OP_MARK_DESTROYED;
    n->setMarker(OP_MARK_DESTROYED);
    if (!had)
        for (int i = n->nChildren() - 1; i >= 0; i--)
            if (OP_Node *c = n->getChild(i))
                markDestroyed(c);
}
} // namespace

void OP_Network::removeChild(OP_Node *node)
{
    // Children usually go last first: look from the end.
    size_t i = myChildren.size();
    while (i-- > 0 && myChildren[i] != node) {
    }
    // A child already taken out (a listener that hears it go destroys it
    // again) goes once: it is released, and freed, by the first removal.
    if (i == size_t(-1))
        return;
    myChildrenChanged = 1;
    forgetName(node);
    // Positions above a child taken from the middle move down.
    if (i + 1 != myChildren.size())
        forgetSweep();
    myChildren.erase(myChildren.begin() + (long)i);
    if (myDestroying) {
        if (node == myDisplayChild)
            myDisplayChild = nullptr;
        if (node == myRenderChild)
            myRenderChild = nullptr;
        if (node == myCurrentChild)
            myCurrentChild = nullptr;
    } else {
        childRemoved(node);
    }
    releaseRemoved(node);
}

void OP_Network::releaseRemoved(OP_Node *node)
{
    // The nodes it is connected to let go of it; then it lets go of its own
    // inputs and, as a network, destroys its children, before anyone hears
    // that it is deleted. A node freed only later (a command or an
    // evaluation still uses it) so leaves no node outside it holding data
    // from its subtree. A node whose cook is running keeps its inputs until
    // that cook has released them, and its children go with it.
    node->nodeDeleted(node, 1);
    if (!node->flags().cooking)
        node->clearAll();
    node->opChanged(OP_NODE_DELETED, 0);
    opChanged(OP_CHILD_DELETED, (intptr_t)node);
    destroyLater(node);
}

int OP_Network::destroyNode(OP_Node *node)
{
    if (!node || node->getParent() != this)
        return 0;
    markDestroyed(node);
    removeChild(node);
    return 1;
}

void OP_Network::clearChildCaches()
{
    for (int i = nChildren() - 1; i >= 0; i--)
        if (OP_Node *c = getChild(i))
            c->clearCache();
}

struct OP_Network::ChildSweep {
    // Positions of the children when the sweep began: children leave only
    // from the end while it runs, so these stay true for those remaining.
    std::unordered_map<const OP_Node *, size_t> index;
    // Children below clean[k] were seen without flag k.
    size_t clean[4] = {0, 0, 0, 0};
};

void OP_Network::destroyAllChildren()
{
    // Every child, last to first, leaves as destroyNode removes one
    // (without the deletion marks and the root's refresh): a display,
    // render or current child that goes hands its flag on to a remaining
    // child, with event 9, as childRemoved chooses.
    myGroups.clear();
    ChildSweep sweep;
    for (size_t i = 0; i < myChildren.size(); i++)
        sweep.index.emplace(myChildren[i], i);
    // A nested emptying of this network leaves the outer one without the
    // sweep: what it knew no longer holds.
    const bool nested = mySweep != nullptr;
    mySweep = nested ? nullptr : &sweep;
    while (!myChildren.empty())
        removeChild(myChildren.back());
    mySweep = nullptr;
    myDisplayChild = myRenderChild = myCurrentChild = nullptr;
    mySorted.clear();
    myChildrenChanged = 0;
}

void OP_Network::forgetSweep() { mySweep = nullptr; }

bool OP_Network::hasSweepFlag(const OP_Node *node, SweepFlag kind)
{
    switch (kind) {
    case SweepFlag::Display: return node->getDisplay() != 0;
    case SweepFlag::Render: return node->getRender() != 0;
    case SweepFlag::Current: return node->getExposed() && node->getCurrent();
    case SweepFlag::Picked: return node->getExposed() && node->getPicked();
    }
    return false;
}

OP_Node *OP_Network::firstFlagged(SweepFlag kind, const OP_Node *excluded)
{
    size_t *clean = mySweep ? &mySweep->clean[(int)kind] : nullptr;
    for (size_t i = clean ? std::min(*clean, myChildren.size()) : 0; i < myChildren.size(); i++) {
        OP_Node *c = myChildren[i];
        if (c != excluded && hasSweepFlag(c, kind)) {
            if (clean)
                *clean = i;
            return c;
        }
    }
    if (clean)
        *clean = myChildren.size();
    return nullptr;
}

OP_Node *OP_Network::lastFlagged(SweepFlag kind, const OP_Node *excluded)
{
    size_t *clean = mySweep ? &mySweep->clean[(int)kind] : nullptr;
    const size_t low = clean ? std::min(*clean, myChildren.size()) : 0;
    for (size_t i = myChildren.size(); i-- > low;)
        if (myChildren[i] != excluded && hasSweepFlag(myChildren[i], kind))
            return myChildren[i];
    if (clean)
        *clean = myChildren.size();
    return nullptr;
}

OP_Node *OP_Network::firstExposedInputOf(const OP_Node *excluded) const
{
    if (!excluded)
        return nullptr;
    auto candidate = [this, excluded](const OP_Node *c) {
        return c != excluded && c->getParent() == this && c->getExposed() &&
               excluded->getInputIndex(c) >= 0;
    };
    if (mySweep) {
        // The inputs' own positions, instead of a walk over the children.
        OP_Node *best = nullptr;
        size_t bestAt = 0;
        bool known = true;
        for (int k = 0; k < excluded->nInputs() && known; k++) {
            OP_Node *in = excluded->getInput(k);
            if (!in || !candidate(in))
                continue;
            auto at = mySweep->index.find(in);
            if (at == mySweep->index.end() || at->second >= myChildren.size() ||
                myChildren[at->second] != in)
                known = false; // made while the network empties
            else if (!best || at->second < bestAt)
                best = in, bestAt = at->second;
        }
        if (known)
            return best;
    }
    for (OP_Node *c : myChildren)
        if (candidate(c))
            return c;
    return nullptr;
}

OP_Node *OP_Network::lastExposed(const OP_Node *excluded) const
{
    for (size_t i = myChildren.size(); i-- > 0;)
        if (myChildren[i] != excluded && myChildren[i]->getExposed())
            return myChildren[i];
    return nullptr;
}

void OP_Network::noteFlagSet(SweepFlag kind, const OP_Node *node)
{
    if (!mySweep || !node)
        return;
    auto at = mySweep->index.find(node);
    size_t &clean = mySweep->clean[(int)kind];
    clean = at == mySweep->index.end() ? 0 : std::min(clean, at->second);
}

void OP_Network::clearAll()
{
    destroyAllChildren();
    OP_Node::clearAll();
}

namespace {
// Rewrites the path in every channel of the project below top. Only the
// collections whose expressions hold a "/" can name a node by its path, so
// only those are visited; a rename costs nothing for the many nodes whose
// channels hold no paths.
void renameChannelPaths(OP_Node *top, const char *oldPath,
                        const char *newPath, int renamerFlag)
{
    CH_Collection *rootCollection = top->getChannels();
    if (!rootCollection)
        return;
    // A copy: rewriting texts makes the cached list stale.
    std::vector<CH_Collection *> holders =
        CH_Collection::getCollectionsWithText('/');
    for (CH_Collection *c : holders) {
        if (c->getRoot() != rootCollection || !c->refersTo(oldPath))
            continue;
        CH_RenameReport report;
        report.setRenamerFlag(renamerFlag);
        c->renameReferences(oldPath, newPath, report);
    }
}
} // namespace

int OP_Network::renameNode(OP_Node *node, const char *name,
                           int updateReferences, int renamerFlag)
{
    if (!node || !name || node->getParent() != this)
        return 0;
    // Any child holding the name refuses it, the node itself included:
    // nothing would change, and the caller hears that nothing was renamed.
    if (findChild(name))
        return 0;
    UT_String oldPath;
    node->getFullPath(oldPath);
    std::string oldName = node->getName().buffer();
    // References by name are bound before the name changes.
    OP_Input::resolveAllPending();
    forgetName(node);
    if (!node->setName(name)) {
        enterName(node);
        return 0;
    }
    myChildrenChanged = 1;
    enterName(node);
    // Caches of what paths name go stale with the name.
    OP_Node::bumpNodeTableSerial();
    UT_String newPath;
    node->getFullPath(newPath);
    CH_RenameReport report;
    report.setRenamerFlag(renamerFlag);
    if (updateReferences) {
        node->renameReferences(oldName.c_str(), name, report, 1);
        if (!OPnoExportRename())
            OPrunExportUpdate(this, oldName.c_str(), name, oldPath.buffer(),
                              &report);
    }
    node->getInterests().notify(OP_NAME_CHANGED, 0);
    // Channels anywhere in the project that name the node by its full
    // path follow it; the path is matched as a whole word, so /obj/geo1
    // does not touch /obj/geo10.
    if (oldPath.buffer() && newPath.buffer()) {
        if (OP_Node *top = OPgetRootNode())
            renameChannelPaths(top, oldPath.buffer(), newPath.buffer(),
                               renamerFlag);
        // The project's channel groups hold full channel paths: they follow
        // the node too, so that a renamed node stays in its groups.
        if (CH_Manager *groups = channelManager())
            for (int i = groups->getNumGroups() - 1; i >= 0; i--)
                if (CH_Group *group = groups->getGroup(i))
                    group->changeReferences(oldPath.buffer(), newPath.buffer());
    }
    return 1;
}

// --- display, render and current children ----------------------------------------

OP_Node *OP_Network::getDisplayChild()
{
    if (!myDisplayChild || !myDisplayChild->getDisplay())
        recomputeDisplayChild(nullptr);
    return myDisplayChild;
}

OP_Node *OP_Network::getRenderChild()
{
    if (!myRenderChild || !myRenderChild->getRender())
        recomputeRenderChild(nullptr);
    return myRenderChild;
}

OP_Node *OP_Network::getCurrentChild()
{
    if (!myCurrentChild || !myCurrentChild->getCurrent())
        recomputeCurrentChild(nullptr);
    return myCurrentChild;
}

void OP_Network::childRemoved(OP_Node *child)
{
    if (child == myDisplayChild)
        recomputeDisplayChild(child);
    if (child == myRenderChild)
        recomputeRenderChild(child);
    if (child == myCurrentChild)
        recomputeCurrentChild(child);
}

void OP_Network::recomputeFlagChild(OP_Node *&slot, OP_Node *excluded,
                                    int render)
{
    const SweepFlag kind = render ? SweepFlag::Render : SweepFlag::Display;
    OP_Node *found = firstFlagged(kind, excluded);
    if (!found) {
        found = firstExposedInputOf(excluded);
        if (!found)
            found = lastExposed(excluded);
        if (found) {
            if (render)
                found->flags().render = 1;
            else
                found->flags().display = 1;
            noteFlagSet(kind, found);
        }
    }
    slot = found;
    opChanged(OP_CHILD_SWITCHED, (intptr_t)found);
}

void OP_Network::recomputeDisplayChild(OP_Node *excluded)
{
    recomputeFlagChild(myDisplayChild, excluded, 0);
}

void OP_Network::recomputeRenderChild(OP_Node *excluded)
{
    recomputeFlagChild(myRenderChild, excluded, 1);
}

void OP_Network::recomputeCurrentChild(OP_Node *excluded)
{
    if (OP_Node *flagged = lastFlagged(SweepFlag::Current, excluded)) {
        myCurrentChild = flagged;
        return;
    }
    if (myCurrentChild && myCurrentChild != excluded &&
        myCurrentChild->getCurrent())
        return;
    OP_Node *chosen = lastFlagged(SweepFlag::Picked, excluded);
    if (!chosen)
        chosen = firstExposedInputOf(excluded);
    if (!chosen)
        chosen = lastExposed(excluded);
    myCurrentChild = chosen;
    if (chosen) {
        chosen->flags().word |= OP_FLAG_CURRENT;
        noteFlagSet(SweepFlag::Current, chosen);
        opChanged(OP_CHILD_SWITCHED, (intptr_t)chosen);
    }
}

void OP_Network::updateDisplayRenderChild(OP_Node *child)
{
    if (!child || child->getParent() != this)
        return;
    // A flag set from outside: the sweep's clean children may hold it now.
    forgetSweep();
    if (child != myDisplayChild && child->getDisplay()) {
        OP_Node *old = myDisplayChild;
        myDisplayChild = child;
        if (old)
            old->flags().display = 0;
        opChanged(OP_CHILD_SWITCHED, (intptr_t)child);
    } else if (child == myDisplayChild && !child->getDisplay()) {
        recomputeDisplayChild(nullptr);
    }
    if (child != myRenderChild && child->getRender()) {
        OP_Node *old = myRenderChild;
        myRenderChild = child;
        if (old)
            old->flags().render = 0;
        opChanged(OP_CHILD_SWITCHED, (intptr_t)child);
    } else if (child == myRenderChild && !child->getRender()) {
        recomputeRenderChild(nullptr);
    }
}

void OP_Network::refreshFlagChildren(OP_Node *, int)
{
    getDisplayChild();
    getRenderChild();
}

void OP_Network::updateCurrentChild(OP_Node *child)
{
    if (!child || child->getParent() != this)
        return;
    forgetSweep();
    if (child == myCurrentChild && !child->getCurrent()) {
        recomputeCurrentChild(nullptr);
    } else if (child != myCurrentChild && child->getCurrent()) {
        OP_Node *old = myCurrentChild;
        myCurrentChild = child;
        if (old)
            old->flags().word &= ~OP_FLAG_CURRENT;
        opChanged(OP_CHILD_SWITCHED, (intptr_t)child);
    }
}

// --- other queries ------------------------------------------------------------

const char *OP_Network::getChildFamilyName() const
{
    if (myChildTable)
        return myChildTable->getFamilyName().buffer();
    return nullptr;
}

int OP_Network::getOperatorTableId() const
{
    return myChildTable ? myChildTable->getSerial() : -1;
}

const std::vector<OP_Node *> &OP_Network::getSortedChildren()
{
    if (myChildrenChanged) {
        myChildrenChanged = 0;
        mySorted = myChildren;
        std::stable_sort(mySorted.begin(), mySorted.end(),
                         [](OP_Node *a, OP_Node *b) {
                             return UTnumericCompare(a->getName().buffer(),
                                                     b->getName().buffer()) < 0;
                         });
    }
    return mySorted;
}

OP_Node *OP_Network::findUserOf(const OP_Node *node) const
{
    for (size_t i = myChildren.size(); i-- > 0;)
        if (myChildren[i] != node && myChildren[i]->getInputIndex(node) >= 0)
            return myChildren[i];
    return nullptr;
}

OP_Node *OP_Network::findNeighbour(const OP_Node *node) const
{
    for (int i = 0; i < node->nInputs(); i++)
        if (OP_Node *in = node->getInput(i))
            return in;
    if (OP_Node *user = findUserOf(node))
        return user;
    if (!myChildren.empty() && myChildren[0] != node)
        return myChildren[0];
    return nullptr;
}

int OP_Network::getTemplatedChildren(UT_PtrArray &out) const
{
    out.clear();
    for (OP_Node *c : myChildren)
        if (c->getTemplate())
            out.append(c);
    return (int)out.count();
}

void OP_Network::gatherChildren(UT_PtrList &out) const
{
    for (size_t i = myChildren.size(); i-- > 0;)
        if (myChildren[i]->getOutputs().empty())
            out.append(myChildren[i]);
}

namespace {
int collectCollections(OP_Node *n, UT_PtrArray &out, int scopedOnly,
                       int exposedOnly)
{
    int count = 0;
    CH_Collection *c = n->getChannels();
    if (c && c->getChannelCount() > 0 && (!exposedOnly || n->getExposed()) &&
        (!scopedOnly || c->isScoped())) {
        out.append(c);
        count++;
    }
    for (int i = 0; i < n->nChildren(); i++)
        count += collectCollections(n->getChild(i), out, scopedOnly,
                                    exposedOnly);
    return count;
}
} // namespace

int OP_Network::collectChannelCollections(UT_PtrArray &out, int scopedOnly,
                                          int exposedOnly)
{
    return collectCollections(this, out, scopedOnly, exposedOnly);
}

