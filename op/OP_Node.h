// The base of every operator node: parameters (through the parameter
// owner), flags, parent network, outputs and dependents, change events and
// their listeners, and the process-wide table of unique node identifiers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "op/OP_Cache.h"
#include "op/OP_Context.h"
#include "op/OP_Error.h"
#include "op/OP_InterestList.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_ParmOwner.h"
#include "math/UT_MatrixFwd.h"
#include "util/UT_Color.h"
#include "util/UT_PtrArray.h"

class CH_Channel;
class CH_Manager;
class CH_RenameReport;
class OP_ExtraInput;
class OP_IndirectInput;
class OP_Input;
class OP_Network;
class OP_OperatorTable;
class UT_Ramp;
class OP_MovieSource;
struct OP_ViewerSettings;
class OP_Node;
struct OP_ParmChannel;

// What a drag carries: its data for a type name ("op_path": a node path),
// or null when it carries nothing of that type.
class OP_DragSource {
public:
    virtual ~OP_DragSource() {}
    virtual const char *getDragData(const char *type) const = 0;
};

// Change events (see OP_Node::opChanged).
enum OP_EventType {
    OP_CHILD_CREATED = 0,
    OP_CHILD_REORDERED = 1,
    OP_NODE_DELETED = 2,
    OP_CHILD_DELETED = 3,
    OP_EXPOSE_CHANGED = 6,
    OP_CHILD_EXPOSED = 7,
    OP_CHILD_HIDDEN = 8,
    OP_CHILD_SWITCHED = 9,
    OP_NAME_CHANGED = 10,
    OP_INPUT_CHANGED = 11,
    OP_INPUT_REFERENCE = 12,
    OP_FLAG_CHANGED = 13,
    OP_PARM_CHANGED = 14,
    OP_PARM_CHANNELS = 15,
    OP_UI_CHANGED = 16,
    OP_UI_MOVED = 17,
    OP_LOCK_CHANGED = 18,
    OP_GROUPLIST_CHANGED = 19,
    OP_INDIRECT_CREATED = 20,
    OP_INDIRECT_DELETED = 21,
    OP_COOK_MONITORED = 22,
    OP_CHANNEL_UNBOUND = 23,
    OP_GROUP_CREATED = 24,
    OP_GROUP_DELETED = 25,
    OP_EVENT_RESERVED = 26
};

// Kinds of dependency on another node.
enum {
    OP_DEP_PARM = 0x1,
    OP_DEP_DATA = 0x2,
    OP_DEP_FLAG = 0x4,
    OP_DEP_NAME = 0x8,
    OP_DEP_CHANNEL = 0x10
};

// Group slots a node keeps as bits; memberships of later slots are kept
// one by one.
enum { OP_DENSE_GROUP_SLOTS = 4096 };

// Bits of the pending word.
enum {
    OP_PENDING_VISIT = 0x1,
    OP_PENDING_RENAME_WARNED = 0x2,
    OP_PENDING_CHANGE = 0x4,
    OP_PENDING_OWN_CHANNEL = 0x8,
    OP_PENDING_PARM_REFS = 0x10
};

// The process-wide root and the channel manager it holds. The root network
// registers itself; the pointers are cleared when it dies.
OP_Node *OPgetRootNode();
void OPsetRootNode(OP_Node *root);
CH_Manager *OPgetRootManager();
void OPsetRootManager(CH_Manager *manager);

class OP_Node : public OP_ParmOwner {
public:
    OP_Node(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OP_Node() override;

    // Lets the node and its subtree go of everything that reaches them as
    // live nodes (identifiers, the nodes they feed and that depend on
    // them, the commands' context); memory, parameters and inputs stay
    // until they are deleted.
    void retire();
    // Deletes a node its network has let go of: now, or retired and
    // deleted when the outermost evaluation returns.
    static void destroyLater(OP_Node *node);

    void getFullPath(UT_String &out) const override;
    int setParmsChanged() override;
    virtual void clearChangeFlags();

    // --- Events.
    virtual void opChanged(int event, intptr_t data = 0);
    virtual int propagateChange(OP_Node *source, int event, uint64_t serial,
                                void *data);
    // Starts a change wave at this node (propagateChange, then the steps
    // the wave queued past its depth limit).
    int startPropagation(OP_Node *source, int event, uint64_t serial,
                         void *data);
    // One step of a wave from this node to an output or dependent: the
    // target propagates and, when the wave first reaches it, tells its
    // listeners; deep in a wave the step is queued for the outermost one.
    void propagateTo(OP_Node *target, uint64_t serial, void *data);
    void holdChangeEvents(int hold, int sendPending);
    int isHoldingChanges() const { return myHoldCount > 0; }
    int wasPropagated(uint64_t serial) const
    {
        return myLastPropagation == serial;
    }
    int wasPropagated(uint64_t serial, int event) const
    {
        return myLastPropagation == serial && myLastReason == event;
    }
    int setModified(int on);
    int isModified() const { return myFlags.modified; }
    void setInterrupted();
    void clearInterruptMarks();
    OP_InterestList &getInterests() { return myInterests; }
    static uint64_t getChangeSerial();
    static uint64_t nextChangeSerial();
    // While a shared wave is open, every change event of one number uses
    // one wave serial, so that announcing many nodes of one tree (after a
    // load) visits each node once per event instead of once per announced
    // node.
    static void beginSharedWaves();
    static void endSharedWaves();
    void ownerChanged(int event, intptr_t data) override
    {
        opChanged(event, data);
    }

    // --- Tree.
    virtual int nChildren() const { return 0; }
    virtual OP_Node *getChild(int) const { return nullptr; }
    virtual OP_Node *findChild(const char *, int = -1) const
    {
        return nullptr;
    }
    OP_Node *findChildMatching(const char *pattern, OP_Node *after,
                               const char *typeName, int caseSensitive) const;
    virtual int isNetwork() const { return 0; }
    virtual OP_OperatorTable *getChildOperatorTable() const
    {
        return nullptr;
    }
    int isSubnetOfFamily() const;
    int isInsideSubnet() const;
    OP_Node *getFamilyRoot() const;
    // The top of the tree this node is in (itself without a parent): the
    // root of its project, which its absolute paths start from.
    OP_Node *getTreeRoot() const;
    // The node at path (absolute, relative, "." and ".."); with a
    // dependent, every node reached through a child name becomes a name
    // dependency of it.
    virtual OP_Node *findNode(const char *path, OP_Node *dependent = nullptr);
    // Pattern expansion: nodes matching a path pattern (wildcards, "@group",
    // "..", "."); each is appended to nodes and, to text, as prefix and its
    // path relative to this node.
    // With stepsLeft the walk stays within those steps and takes the ones
    // it used, as findParmChannels below.
    void expandNodePattern(const char *pattern, UT_String *text,
                           UT_PtrArray *nodes, const char *prefix,
                           size_t *stepsLeft = nullptr);
    // The text of expandNodePattern appended to out while out stays
    // within room bytes: a match that does not fit raises cut and ends the
    // text there. Returns the number of matches, those past the room
    // included, so that a refusal can say how many there were.
    int expandNodePatternText(const char *pattern, std::string &out,
                              size_t room, const char *prefix, bool &cut);
    // The paths of the nodes pattern matches from this node, as words (how
    // a command expands a node-pattern argument): the paths, each after a
    // blank (expandNodePatternText with the prefix " "), become text, and
    // text is split into args (UT_String::parseArgs; the words point into
    // text and args ends with a null). Returns the number of words, 0 when
    // nothing matches, or a refusal that leaves args empty:
    // OP_PATTERN_ARGS_TOO_MANY when more than maxWords nodes match, else
    // OP_PATTERN_ARGS_TOO_LONG when the text would pass room bytes.
    enum PatternArgsRefusal : int {
        OP_PATTERN_ARGS_TOO_LONG = -1,
        OP_PATTERN_ARGS_TOO_MANY = -2
    };
    int expandNodePatternArgs(std::vector<char *> &args, UT_String &text,
                              const char *pattern, size_t room,
                              size_t maxWords);
    // With stepsLeft the walk stays within those steps and takes the ones
    // it used, as findParmChannels below.
    int findChannels(const char *pattern, UT_PtrArray &channels,
                     OP_Node *dependent = nullptr,
                     size_t *stepsLeft = nullptr);
    void expandChannelPattern(const char *pattern, UT_String &text,
                              const char *prefix);
    // The components of the animated parameters of the node the path
    // reaches whose channel names match the leaf pattern, appended to
    // records (see op/OP_ParmChannel.h), each with the component's channel
    // (null when it has none) when withChannels is set, else with none;
    // with a dependent, each parameter with a match becomes a parameter
    // reference of it. The channel argument is what callers hand the
    // parameters when channels are asked for; the parameters' channel
    // lookup needs nothing from it. Returns the number appended. With
    // stepsLeft the walk also stays within *stepsLeft steps (nodes reached
    // and parameters looked at) and takes the steps it used from it, so
    // that a caller walking many patterns bounds them all together.
    int findParmChannels(const char *pattern, int channelArg,
                         std::vector<OP_ParmChannel> &records,
                         OP_Node *dependent, int withChannels,
                         size_t *stepsLeft = nullptr);
    int getAllChannels(UT_PtrArray &channels, int scopedOnly);
    CH_Channel *findChannel(const char *path);
    virtual void clearAll();
    OP_Network *getParent() const { return myParent; }
    void setParent(OP_Network *parent) { myParent = parent; }
    int getParentTableId() const;
    const char *getParentChildLabel() const;
    const char *getParentName() const;

    // Transforms of the node in the world; nodes that are not objects
    // answer a shared identity. getRelativeTransform answers 0 (no
    // transform) unless the family has one.
    virtual const UT_DMatrix4 &getWorldTransform(OP_Context &ctx);
    virtual const UT_DMatrix4 &getInverseWorldTransform(OP_Context &ctx);
    virtual int getRelativeTransform(OP_Node *other, UT_Matrix4 &out,
                                     OP_Context &ctx);
    // The world transform held from the last cook, without cooking (null
    // for nodes without a transform).
    virtual const UT_DMatrix4 *getHeldWorldTransform() const { return nullptr; }
    // The rotation angles, in degrees, that the node's transform is built
    // with at time; zeros for nodes without a transform.
    virtual void getRotationAngles(float, float &rx, float &ry, float &rz)
    {
        rx = ry = rz = 0;
    }
    // How many movie sources the node offers (null record), or fills the
    // record for source index (-1: the current one) and answers 1; 0 when
    // the index is out of range. Nodes offer none by default.
    virtual int getMovieInfo(OP_MovieSource *source, int index);
    // The settings of the 3D view a node shows in a control panel: fills
    // out when given and answers 2 when the view draws off screen, 1 when
    // on screen; 0 for nodes that show no view (all of them until the
    // viewer panel operator exists).
    virtual int fillViewerSettings(OP_ViewerSettings *out)
    {
        (void)out;
        return 0;
    }

    virtual int getDataKind() const = 0;
    virtual void destroyCookedData() {}
    // Whether a change of the given input node (one this node reads) is
    // passed on to this node; nodes that follow an input only at times
    // answer 0 to ignore it.
    virtual int acceptsPropagation(const OP_Node *changedInput) const
    {
        (void)changedInput;
        return 1;
    }
    virtual void inputChanged(int) {}
    virtual int passesThroughFirstInput() const { return 1; }
    virtual void sourceParmChanged(OP_Node *source, PRM_Parm *parm);
    virtual void sourceChannelChanged(OP_Node *source, uint64_t serial);
    // Hands a change of this node's channel (one bound to no parameter) to
    // every dependent following this node's channels.
    void tellChannelDependents(CH_Channel *channel, uint64_t serial);
    virtual void afterUnlock() {}
    virtual void setLockSource(OP_Node *, OP_Context *) {}
    virtual int allowsRecursion() const { return 0; }
    // 1 while this node (the root, loading a project) holds export
    // updates.
    virtual int isHoldingExports() const { return 0; }
    // The kinds of dependency this node holds on source (its first extra
    // input on source); 0 without one.
    virtual unsigned dependencyKinds(const OP_Node *source) const;
    // The parameter marks of that extra input cover index.
    virtual int dependencyCoversParm(const OP_Node *source, int index) const;
    // Empties the node's data cache.
    virtual void clearCache() { myMainCache.clear(); }

    // --- Loading (entries of a stored node).
    // Dispatches one entry by its name; returns the node's severity.
    virtual int loadEntry(std::istream &is, int binary, const char *entry,
                          long long size, const char *member);
    int loadIntrinsicData(std::istream &is, int binary, const char *member);
    virtual int loadIntrinsicAscii(std::istream &is, const char *keyword,
                                   const char *member);
    virtual int loadIntrinsicBinary(std::istream &is, short classId,
                                    short packetId, const char *member);
    int loadGroupMemberships(std::istream &is, int binary,
                             const char *member);
    int applyPendingOverrides(OP_Context &ctx);
    // The node's colour ramp; none by default (a ramp entry is then passed
    // over unread).
    virtual UT_Ramp *getRamp() { return nullptr; }
    // Reads a ramp's text form (count, then position and four colour
    // components per key) into ramp; returns the node's severity.
    int loadRamp(std::istream &is, UT_Ramp &ramp, const char *member);
    virtual const char *getIntrinsicEntryName(int binary) const
    {
        return binary ? "bop" : "op";
    }
    virtual const char *getDataEntryName(int binary) const
    {
        return binary ? "bdata" : "data";
    }
    virtual int loadCookedData(std::istream &, int, const char *)
    {
        return 0;
    }
    virtual void *getCookedData(OP_Context &) { return nullptr; }
    // The data the node holds now, without cooking it (null when none).
    virtual void *getPresentData() { return nullptr; }
    const char *getPendingOverrides() const { return myPendingOverrides.c_str(); }

    // --- Cooking.
    // Cooks when something the data depends on changed. 1 when the node's
    // data is good for ctx (cooked or still valid), 0 when the cook failed
    // (its errors are in the node's error manager).
    virtual int cook(OP_Context &ctx);
    virtual int needToCook(const OP_Context &ctx);
    // Cooks the inputs that need it, deepest first from a work list, when
    // the chain of them is deep (a shallow one is cooked by the node's own
    // cook as it locks its inputs).
    void cookUpstreamFirst(OP_Context &ctx);
    virtual int cookMe(OP_Context &) { return 0; }
    virtual int cookBypassed(OP_Context &) { return 0; }
    // 1 for a family whose cook runs at the request's global time rather
    // than at its own (channel operators): a time-dependent node of it
    // cooks again when the global time moved since its last cook, and only
    // then, whatever time it is asked at.
    virtual int cooksAtGlobalTime() const { return 0; }
    virtual void checkTimeDependencies(int fromParms, int fromInputs,
                                       int fromExtraInputs);
    int lockInput(int input, OP_Context &ctx);
    void unlockInput(int input);
    virtual int lockInputs(OP_Context &ctx);
    virtual void unlockInputs();
    // 0 for a node whose cook reads (and so cooks) only some of its inputs:
    // the work list of deep chains then leaves its inputs to its own cook.
    virtual int cooksEveryInput() const { return 1; }
    virtual void *findCachedData(const OP_Context &ctx);
    void cacheData(void *data, const OP_Context &ctx);
    // Cooked data crosses families through this: the data cached for ctx
    // when the node's family cooks data of that kind (getDataKind), null
    // for a node of another kind or when nothing is cached. A surface
    // operator (OP_DATA_GEOMETRY) caches its output detail, so the pointer
    // of that kind is a GEO_Detail.
    void *findCachedDataOfKind(const OP_Context &ctx, OP_DataKind kind);
    virtual void *stealCookedData(void *data);
    virtual void *copyCookedData(void *) { return nullptr; }
    // Destroys data the cache lets go; 1 when it did.
    virtual int freeCachedData(void *) { return 0; }
    virtual void setCacheSize(int n);
    virtual int getCacheSize() const { return myCacheSize; }
    OP_Cache &getMainCache() { return myMainCache; }
    float getCookTime() const { return myCookTime; }
    std::string getCookInfo() const;
    // Time a piece of a family's work the way the cook is timed: the start
    // announces it (event 22) when the monitor asks for that, and opens a
    // "cook" event named after the type, with the node's path as detail
    // when the monitor records cook times, and the cook count as value;
    // the stop closes the innermost event (kept in the monitor's history
    // when it records cook times) and stores its time as the cook time.
    // Calls come in pairs.
    void startCookEvent();
    void stopCookEvent();
    void setCookedVersion(unsigned v) { myCookedVersion = v; }
    int getLockCount() const { return myLockCount; }
    // Sets the count of cooks holding this node locked; a node that samples
    // another at other times clears it for the sampling and restores it.
    void setLockCount(int n) { myLockCount = n; }
    int getLastSeverity() const { return myLastSeverity; }
    // The interrupt label of the last cook ("Cooking OP: " and the name).
    static const char *getLastCookLabel();
    // Disconnects and deletes every extra input.
    virtual void clearExtraInputs() { deleteExtraInputs(); }

    // --- Dropping dragged data on the node. The base takes nothing.
    // 1 when the node would take what the source drags.
    virtual int testDrop(const OP_DragSource &) { return 0; }
    // Appends one (type, label, data) triple per way the node can take
    // what the source drags.
    virtual void getDropChoices(const OP_DragSource &,
                                std::vector<std::string> &,
                                std::vector<std::string> &,
                                std::vector<std::string> &)
    {
    }
    // Takes the source's data of type; 1 when it did.
    virtual int acceptDrop(const char *, const OP_DragSource &) { return 0; }

    // --- Inputs.
    int nInputs() const { return (int)myInputs.size(); }
    OP_Node *getInput(int index) const;
    OP_Input *getInputObject(int index, int create);
    // The error of an input slot getInputObject has none for, on either
    // side of the range: "Not enough sources specified".
    void refuseInputSlot(long index);
    virtual int setInput(int index, OP_Node *node);
    virtual int setInputPath(int index, const char *path);
    int setInputIndirect(int index, OP_IndirectInput *connector);
    int getInputIndex(const OP_Node *node) const;
    int getIndirectInputIndex(const OP_IndirectInput *connector) const;
    int nConnectedInputs() const;
    virtual void removeDanglingInputs();
    void removeEmptyInputs();
    void deleteInputs();
    virtual void nodeDeleted(OP_Node *deleted, int recurse);
    void loadInputs(std::istream &is, const char *label);
    void resolveInputs();
    void resolveInputsRecursive();
    static const char *getInputLabel(int index);

    // --- Extra inputs and parameter references.
    OP_ExtraInput *addExtraInput(OP_Node *source, int kind);
    int hasExtraInput(const OP_Node *source, unsigned kinds,
                      const int *parmIndex) const;
    int nExtraInputs() const { return (int)myExtraInputs.size(); }
    OP_Node *getExtraInputNode(int index) const;
    unsigned getExtraInputKinds(int index) const;
    OP_ExtraInput *findExtraInput(const OP_Node *source) const;
    void deleteExtraInputs();
    // Deletes every extra input, or those of no kind, from the last to the
    // first; the others keep their order. The node leaves each source's
    // dependents in one pass per source, so a node of many extra inputs on
    // one source takes time that follows their number.
    void dropExtraInputs(bool all);
    int dependsOn(OP_Node *target, int includeExtraInputs);
    // 1 when node is this node or feeds it through its inputs (with
    // recurse, through inputs of inputs too; extra inputs do not count).
    int isInputAncestor(const OP_Node *node, int recurse) const;
    // This node depends on one parameter of source (every parameter for a
    // negative parmIndex): an extra input of kind OP_DEP_PARM marking it.
    // localParm names the parameter of this node it feeds, -1 for the node
    // as a whole.
    void addParmDependency(OP_Node *source, int parmIndex, int localParm);
    void addParmReference(OP_Node *source, int sourceParm, int localParm);
    void addChannelReference(OP_Node *source, CH_Channel *channel,
                             int localParm);
    int getActiveRefCount() const { return myActiveRefCount; }
    // "op:/" references of string parameters: the referenced node's
    // identifier (-1 none); frameTime receives the time of a bracketed
    // frame and hasFrame whether there was one.
    int evalDataReference(int parm, int component, float t, float *frameTime,
                          int *hasFrame);
    // The same for the parameter of that name; cache holds its index once
    // found (start it at -1).
    int evalDataReference(const char *name, int *cache, int component,
                          float t, float *frameTime, int *hasFrame);
    virtual int renameReferences(const char *oldName, const char *newName,
                                 CH_RenameReport &report, int recurse);
    int renameReferencesHere(const char *oldName, const char *newName,
                             CH_RenameReport &report);
    void loadExtraInputs(std::istream &is, const char *label, int binary = 0);

    // --- Outputs and dependents (kept by inputs and extra inputs).
    void addOutput(OP_Node *n) { myOutputs.push_back(n); }
    void removeOutput(OP_Node *n);
    void addDependent(OP_Node *n) { myDependents.push_back(n); }
    void removeDependent(OP_Node *n);
    // What count calls of removeDependent(n) do, in one pass: the first
    // count occurrences of n go.
    void removeDependents(OP_Node *n, size_t count);
    const std::vector<OP_Node *> &getOutputs() const { return myOutputs; }
    const std::vector<OP_Node *> &getDependents() const
    {
        return myDependents;
    }

    // --- Flags.
    OP_NodeFlags &flags() { return myFlags; }
    const OP_NodeFlags &flags() const { return myFlags; }
    virtual int setFlag(char letter, int value);
    virtual int getFlag(char letter) const;
    // Three switches of the node's family, each set and read on its own
    // (object operators: the first is their picking; channel operators:
    // the second and third are their audio and export flags). The base
    // node has none: the setters do nothing and answer 0, the getters 0.
    virtual int setFirstFamilyFlag(int) { return 0; }
    virtual int setSecondFamilyFlag(int) { return 0; }
    virtual int setThirdFamilyFlag(int) { return 0; }
    virtual int getFirstFamilyFlag() { return 0; }
    virtual int getSecondFamilyFlag() { return 0; }
    virtual int getThirdFamilyFlag() { return 0; }
    virtual int setLock(int value, int data = 0, int = 0, int = 0);
    int setLockState(int value, int notify);
    int getLock() const { return myFlags.lock; }
    int getHardLock() const { return myFlags.lock == OP_HARD_LOCK; }
    int setCurrent(int on);
    int setPicked(int on);
    int setBypass(int on);
    int setDisplay(int on);
    int setRender(int on);
    int setTemplate(int on);
    int setSaveData(int on);
    int setUnload(int on);
    int getUnload() const { return (myFlags.word & OP_FLAG_UNLOAD) != 0; }
    int setCompress(int on);
    int getCompress() const { return (myFlags.word & OP_FLAG_COMPRESS) != 0; }
    int getModel() const { return (myFlags.word & OP_FLAG_MODEL) != 0; }
    int setExposed(int on);
    int getExposed() const { return (myFlags.word & OP_FLAG_EXPOSED) != 0; }
    int getCurrent() const { return (myFlags.word & OP_FLAG_CURRENT) != 0; }
    int getPicked() const { return (myFlags.word & OP_FLAG_PICKED) != 0; }
    int getBypass() const { return myFlags.bypass; }
    int getDisplay() const { return myFlags.display; }
    int getRender() const { return myFlags.render; }
    int getTemplate() const { return myFlags.templ; }
    void setColor(const UT_Color &c);
    const UT_Color &getColor() const { return myColor; }
    void setComment(const char *text);
    const UT_String &getComment() const { return myComment; }
    virtual void markFlagsChanged() { setMarker(OP_MARK_FLAGS); }
    void setMarker(uint32_t bit) { myFlags.word |= bit; }
    void setPosition(float x, float y);
    // Runs the type's creation script "<family>/<type>.cmd" with the
    // node's name as its argument, in the node's parent network.
    void runCreationScript();
    // Asks the parent to pick this node.
    void pick(int toggle);
    float getX() const { return myX; }
    float getY() const { return myY; }

    // --- Group membership (bit i: group i of the parent's list).
    int getGroupBit(int i) const
    {
        if (i < 0)
            return 0;
        if (i < (int)myGroupBits.size())
            return myGroupBits[i];
        return i >= OP_DENSE_GROUP_SLOTS && myFarGroups && myFarGroups->count(i);
    }
    void setGroupBit(int i, int on)
    {
        if (i < 0)
            return;
        // Slots far into a list of many groups are kept one by one, so
        // that a membership there costs what it says, not a bit for every
        // group before it.
        if (i >= OP_DENSE_GROUP_SLOTS) {
            if (on) {
                if (!myFarGroups)
                    myFarGroups = std::make_unique<std::set<int>>();
                myFarGroups->insert(i);
            } else if (myFarGroups) {
                myFarGroups->erase(i);
            }
            return;
        }
        // A bit past the end reads as clear already: clearing it takes no
        // memory.
        if ((int)myGroupBits.size() <= i) {
            if (!on)
                return;
            myGroupBits.resize((i / 32 + 1) * 32, false);
        }
        myGroupBits[i] = on != 0;
    }
    void clearGroupBits()
    {
        myGroupBits.clear();
        myFarGroups.reset();
    }

    // --- Bookkeeping.
    int getUniqueId() const { return myUniqueId; }
    static OP_Node *lookupNode(int id);
    static unsigned getNodeTableSerial();
    // The highest identifier given so far (-1 before the first node).
    static int getHighestId();
    // The nodes that exist and are reachable (retired ones not counted).
    static int getLiveNodeCount();
    // The nodes in memory: the live ones and those retired and waiting
    // for the outermost evaluation to return.
    static int getHeldNodeCount();
    static void bumpNodeTableSerial();
    unsigned getChangeVersion() const { return myChangeVersion; }
    unsigned getCookedVersion() const { return myCookedVersion; }
    uint32_t getPending() const { return myPending; }
    void setPending(uint32_t bits) { myPending |= bits; }
    void clearPending(uint32_t bits) { myPending &= ~bits; }
    int getCookCount() const { return myCookCount; }
    int getMinInputs() const;
    int getMaxInputs() const;

protected:
    // The node's own part of retire(); the destructor starts with it.
    void letGo();
    // Runs the dispatch's change step; also used by networks.
    void markModifiedForEvent();
    void notifyInterests(int event, intptr_t data)
    {
        myInterests.notify(event, data);
    }

    struct ParmRef {
        int sourceId;
        int sourceParm;
        int localParm;
        UT_String channel;
        // Set once a change took the reference: it waits for the next cook.
        bool retired;
    };
    // What tells one active reference from another (source, parameter or
    // channel, and the local parameter it feeds).
    struct ParmRefKey {
        int sourceId;
        int sourceParm;
        int localParm;
        std::string channel;
        bool operator==(const ParmRefKey &o) const
        {
            return sourceId == o.sourceId && sourceParm == o.sourceParm &&
                   localParm == o.localParm && channel == o.channel;
        }
    };
    struct ParmRefKeyHash {
        size_t operator()(const ParmRefKey &k) const;
    };
    static ParmRefKey keyOf(const ParmRef &r);
    // Records the reference unless an active one is the same; with channel
    // set it is a channel reference (sourceParm -1).
    bool addActiveRef(int sourceId, int sourceParm, int localParm,
                      const char *channel);
    // Retires the reference at index i, which stays in place.
    void retireParmRef(int i);
    // Packs the records once the retired ones outnumber the active ones.
    void packParmRefs();
    // Adds record i to its source's indexes.
    void indexSourceRef(int i);
    void clearActiveRefs();
    int searchDepends(OP_Node *target, int data);
    static int freeCached(void *owner, void *data);
    void clearVisitMarks(int data);

    OP_NodeFlags myFlags;
    OP_Cache myMainCache;
    OP_Network *myParent;
    std::vector<OP_Input *> myInputs;
    std::vector<OP_ExtraInput *> myExtraInputs;
    // Where each source's extra input last was in myExtraInputs, checked
    // on use (a place gone stale is looked up again): the references of a
    // synth's pattern may give one node many thousands of extra inputs,
    // each looked up on every reference of every cook.
    mutable std::unordered_map<const OP_Node *, size_t> myExtraInputPlaces;
    std::vector<ParmRef> myParmRefs;
    // The places of the references by key: a synth's pattern may give one
    // node many thousands of references, each recorded again on every
    // cook, and a walk of the active ones per record would make every
    // cook quadratic in their number.
    // A key's place is that of its active record when the record there,
    // below myRefEnd and not retired, carries the key; keys stay between
    // cooks, so that recording the same references again allocates nothing.
    // Retiring a record leaves it in place, so no other record moves.
    std::unordered_map<ParmRefKey, size_t, ParmRefKeyHash> myActiveRefKeys;
    std::vector<bool> myGroupBits;                // slots below OP_DENSE_GROUP_SLOTS
    std::unique_ptr<std::set<int>> myFarGroups;  // the slots above
    std::string myPendingOverrides;
    // The error texts the last cook printed (see UT_ErrorRepeatScope).
    std::vector<std::string> myReportedErrors;
    std::vector<OP_Node *> myOutputs;
    std::vector<OP_Node *> myDependents;
    UT_String myComment;
    UT_Color myColor;
    OP_InterestList myInterests;
    float myLastCookTime;
    // The request's global time at the last successful cook.
    float myLastCookGlobalTime;
    float myX, myY;
    int myCookCount;
    int myLockCount;
    int myCacheSize;
    int myHoldCount;
    int myUniqueId;
    unsigned myChangeVersion;
    unsigned myCookedVersion;
    uint64_t myLastPropagation;
    int myLastReason;
    float myCookTime;
    uint32_t myPending;
    int myActiveRefCount;
    // The records of the references made since the last cook began, the
    // retired ones among them, are those below this index.
    int myRefEnd = 0;
    // The indexes of each source's records below myRefEnd, in order, for
    // the cook generation they were made in: a change of a source walks
    // its own records, not every node's it refers to.
    struct SourceRefs {
        unsigned generation = 0;
        std::vector<int> at;
    };
    std::unordered_map<int, SourceRefs> mySourceRefs;
    unsigned myRefGeneration = 1;
    // The indexes of source's current records (null when it has none).
    const std::vector<int> *sourceRefs(int sourceId) const;
    int myLastSeverity;
    // Marks of the cook's work list: the walk that last reached the node
    // and the list that last cooked it (see OP_NodeCook.cpp).
    uint64_t myWalkStamp = 0;
    uint64_t myListStamp = 0;
    // The list in which the node's cook last failed, the node's version
    // then and the request that failed: the list asks it again for the
    // same request only to fail the same way, and each node of a long
    // failing chain would otherwise cook every failing node below it again.
    uint64_t myFailedListStamp = 0;
    unsigned myFailedVersion = 0;
    OP_Context myFailedRequest;

private:
    // propagateTo's body, inlined into the wave's own loops.
    inline void propagateStep(OP_Node *target, uint64_t serial, void *data);
};

// A cached reference to a node by path: keeps the node's identifier and
// the path text, and looks the path up again when the text differs or the
// node is gone.
class OP_NodeRef {
public:
    OP_Node *resolve(const char *path, OP_Node *relativeTo);
    int getId() const { return myId; }

protected:
    int myId = -1;
    UT_String myPath;
};

// A reference with a parameter index and a second index, both -2 whenever
// the referenced node changes.
class OP_NodeParmRef : public OP_NodeRef {
public:
    OP_Node *resolve(const char *path, OP_Node *relativeTo);
    int parmIndex = -2;
    int secondIndex = -2;
};

// A cached parameter index by name (and parameter list).
class OP_ParmIndexCache {
public:
    int lookup(OP_Node *node, const char *name);

private:
    UT_String myName;
    const void *myList = nullptr;
    int myIndex = -2;
};

// The weighted hash of a path: sum of (position + 1) * signed character.
int OPpathHash(const char *path);

// Told of the cooks that leave errors on a node: called after every cook
// that fails, and after a cook whose errors differ from those its previous
// cook reported (the first cook that ends without them included), and after
// a cook that ends with warnings where the previous cook had none, with the
// node whose errors they are; changed says whether they differ (a node that
// fails every frame with the same error calls it with changed false). The
// player shows them in its window. Null puts back the stand-in, which drops
// them.
typedef void (*OP_CookErrorFn)(OP_Node *node, bool changed);
void OPsetCookErrorHandler(OP_CookErrorFn fn);
OP_CookErrorFn OPgetCookErrorHandler();
// Whether the handler is the stand-in.
bool OPcookErrorHandlerIsInert();
