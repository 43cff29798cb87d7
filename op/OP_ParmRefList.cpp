/*
 * Resolves path patterns to parameter components of nodes and keeps the result until something it
 * depends on changes. Setting, loading or renaming a reference only stores a new kind or pattern;
 * the entries stay as they were until update is called with the node to search from. Entry and
 * target queries read those stored entries and resolve nothing themselves, so a caller runs update
 * or resolveTargets first. The list owns its references, answers for indices it lacks with neutral
 * values, and looks a target's node up again before handing it out.
 */
#include "op/OP_ParmRefList.h"

#include <cstring>
#include <istream>
#include <string>

#include "ch/CH_Expression.h"
#include "op/OP_Node.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// The pattern list starts with room for this many names.
constexpr int PARMREF_NAME_CAPACITY = 10;

// Two null buffers count as equal, but null and an empty string differ, so strcmp never receives a
// null.
bool sameParmRefText(const UT_String &a, const UT_String &b)
{
    const char *x = a.buffer();
    const char *y = b.buffer();
    if (!x || !y)
        return x == y;
    return std::strcmp(x, y) == 0;
}

} // namespace

OP_ParmRef::OP_ParmRef() : myNames(PARMREF_NAME_CAPACITY) {}

OP_ParmRef::~OP_ParmRef() { clearEntries(); }

void OP_ParmRef::clearEntries() { myEntries.clear(); }

void OP_ParmRef::set(int kind, const char *path)
{
    myKind = kind;
    if (path)
        myPath.assign(path);
    else
        myPath.clear();
}

int OP_ParmRef::getKind(const char **path) const
{
    // The pointer handed out points into this reference's own pattern, so a caller must not keep
    // it across a later set, load or rename.
    if (path)
        *path = myKind == OP_PARMREF_PATH ? myPath.buffer() : nullptr;
    return myKind;
}

const OP_ParmChannel *OP_ParmRef::getEntry(int i) const
{
    return i >= 0 && i < (int)myEntries.size() ? &myEntries[i] : nullptr;
}

int OP_ParmRef::update(OP_Node *node)
{
    const int id = node ? node->getUniqueId() : -1;
    const int64_t serial = (int64_t)OP_Node::getNodeTableSerial();
    if (id == myCachedId && serial == myCachedSerial &&
        sameParmRefText(myPath, myCachedPath))
        return (int)myEntries.size();

    // The key is stored before the null test below, so a repeated call with a null node can match
    // it and return the empty list at once.
    myCachedId = id;
    if (myPath.buffer())
        myCachedPath.assign(myPath.buffer());
    else
        myCachedPath.clear();
    myCachedSerial = serial;
    clearEntries();
    if (!node)
        return 0;

    int changed = 0;
    const int names = myNames.expand(myPath.buffer(), &changed);
    for (int i = 0; i < names; i++) {
        const char *name = myNames.getName(i);
        if (!name)
            continue;
        // The limit is tested between names, so a single name can still carry the list past it.
        // With 65000 entries and a name adding 1000, the list reaches 66000 and the resize below
        // cuts it to 65536.
        if ((int)myEntries.size() >= MAX_ENTRIES)
            break;
        // The entries name components; they carry no channel.
        node->findParmChannels(name, 0, myEntries, nullptr, 0);
    }
    if ((int)myEntries.size() > MAX_ENTRIES)
        myEntries.resize(MAX_ENTRIES);
    return (int)myEntries.size();
}

int OP_ParmRef::renamePrefix(const char *newName, const char *oldPrefix,
                             CH_RenameReport &report)
{
    const char *path = myPath.buffer();
    if (!path || !oldPrefix || !*oldPrefix || !newName)
        return 0;
    const size_t n = std::strlen(oldPrefix);
    // The strncmp match means path has at least n characters, so path[n] is at worst the
    // terminator. Requiring a slash there keeps "/obj/geo1" from matching "/obj/geo10/tx", and
    // also leaves a pattern equal to the prefix alone.
    if (std::strncmp(path, oldPrefix, n) != 0 || path[n] != '/')
        return 0;
    // The parent part of the old prefix stays; a bare name is replaced
    // whole.
    const char *slash = std::strrchr(oldPrefix, '/');
    // For the prefix "/obj/geo1", the new name "geo2" and the pattern "/obj/geo1/tx", this keeps
    // "/obj/", then adds "geo2" and "/tx" to give "/obj/geo2/tx".
    std::string renamed(oldPrefix, slash ? size_t(slash - oldPrefix) + 1 : 0);
    renamed += newName;
    renamed += path + n;
    report.setOldText(path);
    report.setNewText(renamed.c_str());
    CH_RenameHook *hook = CHgetRenameHook();
    if (hook && !hook->approve(0, 0, report))
        return 0;
    myPath.assign(renamed.c_str());
    return 1;
}

int OP_ParmRef::load(std::istream &is, int binary)
{
    static const char *const label = "Parameter Reference Load";
    int words[2] = {0, 0};
    if (binary)
        UTread(is, words, 2);
    else
        is >> words[0] >> words[1];
    // Failing here leaves the reference unchanged, because nothing has been stored yet.
    if (!is) {
        UTcheckInStream(is, label, 0);
        return -1;
    }
    UT_String path;
    if (!path.load(is, binary, 1) && !is)
        return -1;
    // The kind is kept as stored: only path references (kind 1) are ever
    // resolved, so any other kind names nothing.
    set(words[1], path.buffer());
    if (words[0] != VERSION) {
        UTaddCommonError(UT_ERR_LOAD_FAILED,
                         ("parameter reference version " +
                          std::to_string(words[0])).c_str());
        return -1;
    }
    return 0;
}

OP_ParmRefList::OP_ParmRefList() {}

OP_ParmRefList::~OP_ParmRefList() {}

int OP_ParmRefList::set(int index, int kind, const char *path)
{
    if (index < 0 || index >= MAX_REFS)
        return 0;
    // Index 3 on an empty list creates references 0 to 3. They are held by pointer, so growth of
    // the vector does not move existing ones.
    while ((int)myRefs.size() <= index)
        myRefs.push_back(std::make_unique<OP_ParmRef>());
    myRefs[index]->set(kind, path);
    return 1;
}

OP_ParmRef *OP_ParmRefList::getRef(int index) const
{
    return index >= 0 && index < (int)myRefs.size() ? myRefs[index].get()
                                                     : nullptr;
}

int OP_ParmRefList::getKind(int index, const char **path) const
{
    if (path)
        *path = nullptr;
    const OP_ParmRef *ref = getRef(index);
    return ref ? ref->getKind(path) : OP_PARMREF_NONE;
}

int OP_ParmRefList::update(int index, OP_Node *node)
{
    OP_ParmRef *ref = getRef(index);
    return ref ? ref->update(node) : 0;
}

const OP_ParmChannel *OP_ParmRefList::getEntry(int index, int entry) const
{
    const OP_ParmRef *ref = getRef(index);
    return ref ? ref->getEntry(entry) : nullptr;
}

int OP_ParmRefList::getKind(int track) const
{
    return getKind(track, nullptr);
}

void OP_ParmRefList::resolveTargets(int track, OP_Node *source)
{
    update(track, source);
}

int OP_ParmRefList::getTargetCount(int track) const
{
    const OP_ParmRef *ref = getRef(track);
    return ref ? ref->getEntryCount() : 0;
}

OP_ExportTarget OP_ParmRefList::getTarget(int track, int k) const
{
    // The node is looked up again: an entry may outlive its node when the
    // list was not brought up to date since the node went.
    const OP_ParmChannel *e = getEntry(track, k);
    // The stored node pointer is only compared, not followed, until the lookup by id has returned
    // the same address.
    OP_Node *node = e ? OP_Node::lookupNode(e->nodeId) : nullptr;
    if (!node || node != e->node)
        return {nullptr, -1, -1};
    return {node, e->parm, e->component};
}
