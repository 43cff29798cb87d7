// A node that holds child nodes of one operator family, created by type
// name from the family's operator table and kept under unique names, with
// the child it displays, renders and holds current.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "op/OP_Group.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Node.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_PtrList.h"

// What OP_Network::unpickAll unpicks.
enum {
    OP_UNPICK_CHILDREN = 0x1,
    OP_UNPICK_INDIRECTS = 0x2,
    OP_UNPICK_GROUPS = 0x4
};

// A node a load could not make as it was stored: its path below the
// loading network (the member's name without its extension) and the type
// made in its place, empty when none was.
struct OP_LoadSkip {
    std::string node;
    std::string standIn;
};

class OP_Network : public OP_Node {
public:
    OP_Network(OP_Network *parent, const char *name, OP_OperatorType *type,
               OP_OperatorTable *childTable = nullptr);
    ~OP_Network() override;

    int isNetwork() const override
    {
        return myChildTable != nullptr || !myChildren.empty();
    }
    int nChildren() const override { return (int)myChildren.size(); }
    OP_Node *getChild(int index) const override;
    OP_Node *getFirstChild() const { return getChild(0); }
    OP_Node *findChild(const char *name, int hint = -1) const override;
    OP_Node *findChildHinted(const char *name, int *hint) const;
    OP_OperatorTable *getChildOperatorTable() const override
    {
        return myChildTable;
    }
    void setOperatorTable(OP_OperatorTable *table);
    OP_OperatorType *getOperatorType(const char *name) const;
    int addOperator(OP_OperatorType *type);
    int getDataKind() const override { return OP_DATA_NONE; }
    void clearChangeFlags() override;
    void removeDanglingInputs() override;

    int getChildIndex(const OP_Node *node) const;
    void moveChild(int from, int to);
    virtual const char *getChildLabel() const { return "Node"; }
    virtual OP_Node *getDisplayChild();
    virtual OP_Node *getRenderChild();
    OP_Node *getCurrentChild();
    virtual void childRemoved(OP_Node *child);
    virtual void updateCurrentChild(OP_Node *child);
    virtual void updateDisplayRenderChild(OP_Node *child);
    // Asks for the display and render children once child was added: made
    // by the network's create path, or announced by a load (made 0). The
    // base chooses them again when needed, which hands the flags to a child
    // when none holds them.
    virtual void refreshFlagChildren(OP_Node *child, int made);
    void recomputeCurrentChild(OP_Node *excluded);
    void recomputeDisplayChild(OP_Node *excluded);
    void recomputeRenderChild(OP_Node *excluded);
    // The name a network gives its output. A plain network ignores the
    // setting and answers an empty name; networks that keep one override.
    virtual void setOutputName(const char *) {}
    virtual const char *getOutputName() const { return ""; }

    // A child of type (the table's default when null), named name or the
    // type name followed by 1, made unique. Null for an unknown type.
    OP_Node *createNode(const char *type, const char *name = nullptr,
                        int notify = 1);
    // Takes ownership of a node built for this network.
    void addNode(OP_Node *node, int notify = 1);
    virtual int destroyNode(OP_Node *node);
    void destroyAllChildren();
    // Destroys every child, then resets the network as a node.
    void clearAll() override;
    // Asks every child, last first, to free its cache.
    void clearChildCaches();
    // While a network or project is being destroyed nothing cooks or
    // exports anywhere: its nodes go one by one, and a node reacting to a
    // neighbour's deletion would otherwise cook against half-destroyed
    // networks.
    static int isTearingDown();
    // Renames a child; 0 when the name is taken or invalid. With
    // updateReferences, nodes connected to it rewrite references.
    virtual int renameNode(OP_Node *node, const char *name,
                           int updateReferences = 1, int renamerFlag = 0);
    // name when free, else its trailing number raised until free.
    void makeUniqueName(UT_String &name) const;
    virtual void childAdded() {}

    // The folder of the children's creation scripts and the family their
    // type lines may name: the operator table's second name.
    virtual const char *getChildFamilyName() const;
    int getOperatorTableId() const;
    const std::vector<OP_Node *> &getSortedChildren();
    OP_Node *findUserOf(const OP_Node *node) const;
    OP_Node *findNeighbour(const OP_Node *node) const;
    int getTemplatedChildren(UT_PtrArray &out) const;
    // Appends, last to first, every child that no node uses as an input.
    void gatherChildren(UT_PtrList &out) const;
    int collectChannelCollections(UT_PtrArray &out, int scopedOnly,
                                  int exposedOnly);

    // Connectors standing for this network's inputs.
    void createDefaultIndirectInputs();
    OP_IndirectInput *createIndirectInput(int index, float x, float y);
    int nIndirectInputs() const { return (int)myIndirects.size(); }
    OP_IndirectInput *getIndirectInput(int i) const;
    // "[n]": the last connector with identifier n; "(n)": the connector at
    // position n.
    OP_IndirectInput *findIndirectInput(const char *ref) const;
    int destroyIndirectInput(int position);
    int destroyIndirectInput(OP_IndirectInput *connector);
    void resetIndirectInputIds();
    int getIndirectInputName(const OP_IndirectInput *connector,
                             UT_String &out) const;
    void inputChanged(int index) override;
    int propagateChange(OP_Node *source, int event, uint64_t serial,
                        void *data) override;

    // Groups, picking and scale.
    static const char *makeUniqueGroupName(const OP_Network *net,
                                           const char *base);
    OP_Group *findOrCreateGroup(const char *name);
    OP_Group *findGroup(const char *name) const
    {
        return myGroups.findGroup(name);
    }
    int destroyGroup(const char *name);
    int destroyGroup(OP_Group *group);
    int getGroupCount() const { return myGroups.entries(); }
    OP_Group *getGroup(int i) const { return myGroups.getGroup(i); }
    int getVisibleGroupCount() const { return myGroups.countVisible(); }
    int loadGroupList(std::istream &is, int binary, int merge,
                      const char *memberName);
    void expandGroupReferences(const char *text, UT_String &out) const;
    void pickAllChildren(int on);
    void pickChild(OP_Node *child, int toggle);
    void pickGroupMembers(OP_Group *group);
    void unpickGroupMembers(OP_Group *group);
    // Unpicks what mask names (OP_UNPICK_ bits); groups get their group
    // flag set to mode.
    void unpickAll(int mask, int mode);
    void setScale(float s);
    float getScale() const { return myScale; }
    int loadScale(std::istream &is, int binary);

    // --- Loading a stored network (an archive of members). The load is
    // held to the node budget (OP_NodeBudget.h) and ends with an error
    // when memory runs out. A project script that deletes this network
    // stops the load with an error on the process-wide manager; the
    // network is then freed on return unless an evaluation around the
    // call still runs, so a caller that goes on using it checks its
    // identifier first.
    int loadNetwork(std::istream &is, int binary, int merge,
                    const char *patterns, int replace);
    int loadMember(std::istream &is, int binary, int merge, int replace,
                   const std::string &name, long long size, OP_Node *node);
    int listNamedNodes(std::istream &is, UT_PtrArray &nodes);
    // The first theMaxLoadSkips nodes of the last load that did not load as
    // stored, in archive order, each once; getLoadSkipCount counts them all
    // (past the first theMaxLoadSkips, a node met again after others may
    // count again).
    static constexpr int theMaxLoadSkips = 64;
    const std::vector<OP_LoadSkip> &getLoadSkips() const { return myLoadSkips; }
    int getLoadSkipCount() const { return myLoadSkipCount; }
    // 1 when the last load read the archive to its end marker (not cut
    // short by a damaged member, the node budget or memory).
    int getLoadReadAll() const { return myLoadReadAll; }
    void markOriginalNodes(std::istream &is, const char *patterns);
    void renameOriginalNodes();
    void restoreOriginalNodes();
    void relinkDescendants();
    int loadParentInputs(std::istream &is, int binary, int merge,
                         const char *member);
    void announcePendingNode();
    // Loaders of the project-wide members; the root network supplies them.
    virtual int loadTimeGroups(std::istream &, int, const char *) { return 0; }
    virtual int loadChannelGroups(std::istream &, int, const char *)
    {
        return 0;
    }

    // --- Pasting the clipboard file (op/OP_Paste.cpp). The clipboard file
    // of this network's family: the private scratch folder, "/", the child
    // label, "_copy", the suffix ZORB_COPY_SUFFIX (read once; empty when
    // unset) and ".cpio". The folder belongs to this user and this run, so
    // no one else can place a clipboard there. Empty when there is no
    // scratch folder.
    std::string getClipboardFileName() const;
    // Loads the clipboard file into this network (merging; existing names
    // stay), the pasted nodes offset from their stored places, picked and
    // outside the network's groups, and reports the counts. 1 when the
    // file was read without a failure, 0 when it is missing, unreadable or
    // damaged.
    int pasteNodes();

    OP_GroupList &getGroupList() { return myGroups; }
    const OP_GroupList &getGroupList() const { return myGroups; }

protected:
    // A child's flag changed from outside while the network empties: what
    // the searches knew of the remaining children no longer holds.
    void forgetSweep();
    // The destructors' teardown: the exports of every node below release
    // their targets, then every child goes, last first, with cooking held.
    void destroyForTeardown();

private:
    int loadArchive(std::istream &is, int binary, int merge,
                    const char *patterns, int replace);
    // Notes the node of member as not loaded as stored (standIn: the type
    // made instead, or null).
    void noteLoadSkip(const std::string &member, const char *standIn);
    void enterName(OP_Node *node);
    void forgetName(const OP_Node *node);
    void removeChild(OP_Node *node);
    // The last steps of destroying a removed child: releases, events, and
    // freeing (later while it is in use).
    void releaseRemoved(OP_Node *node);
    void recomputeFlagChild(OP_Node *&slot, OP_Node *excluded, int render);

    // What destroyAllChildren's searches for a new display, render or
    // current child already know of the remaining children, so that
    // emptying a network stays linear in its size.
    struct ChildSweep;
    enum class SweepFlag : int { Display = 0, Render = 1, Current = 2, Picked = 3 };
    static bool hasSweepFlag(const OP_Node *node, SweepFlag kind);
    OP_Node *firstFlagged(SweepFlag kind, const OP_Node *excluded);
    OP_Node *lastFlagged(SweepFlag kind, const OP_Node *excluded);
    OP_Node *firstExposedInputOf(const OP_Node *excluded) const;
    OP_Node *lastExposed(const OP_Node *excluded) const;
    void noteFlagSet(SweepFlag kind, const OP_Node *node);
    ChildSweep *mySweep = nullptr;

    OP_Node *myRenderChild = nullptr;
    OP_Node *myDisplayChild = nullptr;
    OP_Node *myCurrentChild = nullptr;
    // The children by the hash of their names (several names may share
    // one): a lookup compares the names in place, so finding a child by a
    // name of any length makes no string.
    std::unordered_multimap<size_t, OP_Node *> myByName;
    std::vector<OP_Node *> myChildren;
    std::vector<OP_Node *> mySorted;
    std::vector<std::unique_ptr<OP_IndirectInput>> myIndirects;
    OP_GroupList myGroups;
    OP_OperatorTable *myChildTable;
    uint8_t myChildrenChanged = 1;
    uint8_t myEntryLoaded = 0;
    uint8_t myDestroying = 0;  // set while the destructor removes children
    OP_Node *myNamedNode = nullptr;
    OP_Node *myPendingNode = nullptr;
    // Identifier of the pending node: a project's script may delete it
    // before it is announced, and only the node table can tell.
    int myPendingId = -1;
    std::vector<int> myVisited;  // identifiers of nodes given entries
    std::vector<OP_LoadSkip> myLoadSkips;
    std::string myLastLoadSkip;
    int myLoadSkipCount = 0;
    uint8_t myLoadReadAll = 0;
    float myScale = 1.0f;

    // Unique names without walking every taken number: for each name
    // stem, the taken numbers as disjoint runs [start, end).
    mutable std::unordered_map<std::string, std::map<long long, long long>,
                               UT_KeyedStringHasher>
        myTaken;
};

// The export walk run in the project of the network from after nodes are
// created there (no names) or renamed (old name, new name, old path and the
// rename record); the export table sets it. Creation skips it while the
// project's root holds export updates.
typedef void (*OP_ExportUpdateHook)(OP_Node *from, const char *oldName,
                                    const char *newName, const char *oldPath,
                                    CH_RenameReport *report);
void OPsetExportUpdateHook(OP_ExportUpdateHook hook);
OP_ExportUpdateHook OPgetExportUpdateHook();
void OPrunExportUpdate(OP_Node *from, const char *oldName, const char *newName,
                       const char *oldPath, CH_RenameReport *report);
// 1 when KELVO_NO_EXPORT_RENAME is set (read once).
int OPnoExportRename();

// Receives the entry name ("new" + family + "Operator") and the table of
// every new operator table; inert until operator plug-ins are wanted.
typedef void (*OP_OperatorPluginHook)(const char *entryName,
                                      OP_OperatorTable *table);
void OPsetOperatorPluginHook(OP_OperatorPluginHook hook);
OP_OperatorPluginHook OPgetOperatorPluginHook();

// The family's operator table by name, or null when none was made.
OP_OperatorTable *OPfindOperatorTable(const char *family);
// The family's operator table by name, made on first request.
OP_OperatorTable *OPgetOperatorTable(const char *family,
                                     const char *secondName = nullptr);
// The family's table as the family's getter hands it out: the table of
// OPgetOperatorTable, which the family's installer fills at start-up.
// Nothing fills it here: read before its installer ran, it is handed out
// as it is (empty) and the getter's name goes to the error stream, once
// per table.
OP_OperatorTable *OPgetInstalledTable(const char *family,
                                      const char *secondName,
                                      const char *getter);
// Every table made so far, ordered by family name.
void OPgetOperatorTables(std::vector<OP_OperatorTable *> &out);
