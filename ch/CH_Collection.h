// A channel collection: the channels of one owner (in practice one operator
// node), found by name, by path through the tree of collections and by
// wildcard patterns. The collection supplies the channel-local variables
// that segment expressions read, is the entry through which channels are
// evaluated with the evaluation context set, receives the channels' change
// notifications and reads channel files in their text and binary forms.
//
// The tree questions (name, path, parent, children) have stand-alone
// answers here: no parent, no children, the name and path as set with
// setName / setFullPath. Owners derive from the class and answer them
// through their own tree.
#pragma once

#include <vector>

#include <cstdint>
#include <iosfwd>

#include "ch/CH_Manager.h"
#include "expr/EXPR.h"
#include "io/VFS_Open.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

class CH_Channel;
class CH_Collection;
class CH_RenameReport;
struct CH_EvalContext;

// Variable-table records (CH_LocalVariable) and their flag bits come with
// the manager.

// Ids of the channel-local variables (variable table 1).
enum {
    CH_LOCAL_OS = 0,
    CH_LOCAL_CH = 1,
    CH_LOCAL_LT = 2,
    CH_LOCAL_IT = 3,
    CH_LOCAL_OT = 4,
    CH_LOCAL_LIT = 5,
    CH_LOCAL_LOT = 6,
    CH_LOCAL_PREV_IT = 7,
    CH_LOCAL_NEXT_OT = 8,
    CH_LOCAL_SEGP = 9,
    CH_LOCAL_PSEGP = 10,
    CH_LOCAL_NSEGP = 11,
    CH_LOCAL_IV = 12,
    CH_LOCAL_OV = 13,
    CH_LOCAL_IM = 14,
    CH_LOCAL_OM = 15,
    CH_LOCAL_IA = 16,
    CH_LOCAL_OA = 17
};

enum { CH_NUM_VARIABLE_TABLES = 4 };

// The channel-local variable table (IV ... _SEGP, ended by a null name).
const CH_LocalVariable *CHgetLocalVariableTable();

// Called for each channel found by a traversal or a reference walk. The
// first argument is always null; the result is ignored.
typedef int (*CH_ChannelCallback)(CH_Collection *reserved,
                                  CH_Channel *channel, void *data);

class CH_Collection : public UT_SymbolTable {
public:
    explicit CH_Collection(CH_Manager *manager);
    CH_Collection(CH_Manager *manager, const CH_Collection &src);
    virtual ~CH_Collection();

    CH_Collection(const CH_Collection &) = delete;
    CH_Collection &operator=(const CH_Collection &) = delete;

    // --- Tree questions (owners answer them through their own tree).
    virtual CH_Manager *getManager() const;
    // The collection reached by a relative path (one component here: "."
    // is this collection, ".." the parent, other names a child).
    virtual CH_Collection *findCollection(const char *path) const;
    virtual void getFullPath(UT_String &path) const;
    virtual const UT_String &getName() const;
    virtual CH_Collection *getParentNetworkCollection() const;
    virtual CH_Collection *getParent() const;
    virtual CH_Collection *findChildCollection(const char *name) const;
    virtual CH_Collection *getChildCollection(const char *name) const;
    // Append the child collections (or their names as const char*); with
    // onlyScoped only those in scope. Return how many were appended.
    virtual int getChildCollections(UT_PtrArray &out, int onlyScoped) const;
    virtual int getChildNames(UT_PtrArray &out, int onlyScoped) const;

    // --- Variables.
    virtual float getVariableValue(int table, int id);
    virtual void getVariableString(int table, int id, UT_String &out);
    virtual void *getVariablePointer(int table, int id);
    // The same for an evaluation: the global variables at its time and of
    // its manager, the channel variables of its channel (this collection's
    // current channel when it names none); the other tables as above.
    float variableValueFor(int table, int id, const CH_EvalContext &ctx);
    void variableStringFor(int table, int id, UT_String &out,
                           const CH_EvalContext &ctx);
    // The variables of the tables the collection's owner adds (2 and up)
    // for an evaluation's context; getVariableValue and getVariableString
    // unless the owner reads the context.
    virtual float ownerVariableFor(int table, int id, const CH_EvalContext &ctx);
    virtual void ownerVariableStringFor(int table, int id, UT_String &out,
                                        const CH_EvalContext &ctx);

    // --- Change notification of every channel.
    virtual void channelChanged(int event, CH_Channel *channel);

    // Stand-alone name and path (what the base tree answers return).
    void setName(const char *name);
    void setFullPath(const char *path);

    void setManager(CH_Manager *manager);

    // --- Channels.
    CH_Channel *getChannel(const char *name) const;
    CH_Channel *addChannel(const char *name);
    CH_Channel *addChannel(CH_Channel *channel);
    CH_Channel *addChannelCopy(const CH_Channel &src);
    CH_Channel *duplicateChannel(const char *name);
    int renameChannel(const char *oldName, const char *newName);
    int renameChannel(CH_Channel *channel, const char *newName);
    void deleteChannel(const char *name);
    void deleteChannel(CH_Channel *channel);
    void deleteChannel(unsigned index);
    int deleteChannels(int onlyScoped, int recurse);
    int deleteAllChannels() { return deleteChannels(0, 0); }

    int getChannels(UT_PtrArray &out, int onlyScoped) const;
    int getChannelNames(UT_PtrArray &out, int onlyScoped) const;
    int getNumChannels(int onlyScoped) const;
    // The list in the order of creation.
    unsigned getChannelCount() const { return myChannels.count(); }
    CH_Channel *getChannelAt(unsigned i) const
    {
        return i < myChannels.count() ? (CH_Channel *)myChannels[i] : nullptr;
    }
    void getChannelPath(const CH_Channel *channel, UT_String &out) const;
    int evaluateChannels(float *values, float time, int onlyScoped);

    CH_Channel *findChannel(const char *path) const;
    // With work not null, the characters the matches compare are added to
    // it, and the search stops once the count passes workLimit (a caller
    // charging a synth's patterns to a bound of steps).
    int findChannels(UT_PtrArray &out, const char *pattern,
                     size_t *work = nullptr, size_t workLimit = SIZE_MAX) const;
    void traverseChannels(const char *pattern, CH_ChannelCallback callback,
                          void *data) const;
    CH_Collection *getRoot() const;

    // True for a name made only of letters, digits, '-', '_' and ':'.
    static int isValidChannelName(const char *name);

    // --- Evaluation.
    float evalChannel(CH_Channel *channel, float time);
    // As evalChannel(channel, time); the expressions of the channel's
    // segments get the caller's data access and interrupt from caller.
    float evalChannel(CH_Channel *channel, float time,
                      const EXPR_Context &caller);
    void evalChannelArray(CH_Channel *channel, float start, float end,
                          float *values, int count);
    // As evalChannelArray; the samples get the caller's data access and
    // interrupt.
    void evalChannelArray(CH_Channel *channel, float start, float end,
                          float *values, int count, const EXPR_Context &caller);
    void reportExpressionError(CH_Channel *channel);

    const CH_LocalVariable *findVariable(const char *name, int *table) const;
    void setVariableTable(int index, const CH_LocalVariable *table);
    const CH_LocalVariable *getVariableTable(int index) const;

    CH_Channel *getCurrentChannel() const { return myCurrentChannel; }
    void setCurrentChannel(CH_Channel *channel) { myCurrentChannel = channel; }

    // Context of the curve functions (current channel and segment).
    float getCurrentInValue() const;
    void getCurveContext(float *localTime, float *start, float *end,
                         float *inValue, float *outValue) const;
    void getCurrentSlopes(float *inSlope, float *outSlope,
                          float *inAcceleration,
                          float *outAcceleration) const;

    // Every collection of the program that holds at least one channel (in
    // no particular order), so that walks over all channels skip the empty
    // ones.
    static void getCollectionsWithChannels(std::vector<CH_Collection *> &out);
    // The collections whose channels hold an expression text with the
    // character c (absolute paths: '/'); cached until a text or a channel
    // list changes. The list is valid until the next change.
    static const std::vector<CH_Collection *> &getCollectionsWithText(char c);

    // --- References.
    int refersTo(const char *name) const;
    void forEachReferringChannel(const char *name,
                                 CH_ChannelCallback callback, void *data);
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);

    // --- Scope.
    uint32_t getScopeFlags() const { return myScopeFlags; }
    uint32_t getScopeMask() const { return myScopeMask; }
    int isScoped() const { return (myScopeFlags & myScopeMask) != 0; }
    void setScope(int on, int recurse);
    void setChannelsScope(int on, int recurse);
    void pushScope(int on, int recurse);
    void pushChannelsScope(int on, int recurse);
    void popScope(int recurse);
    void popChannelsScope(int recurse);
    // The three scope operations, as changeScope takes them.
    enum { SCOPE_SET, SCOPE_PUSH, SCOPE_POP };
    void scopePattern(const char *patterns, int channels, int mode);

    // --- Registration with the manager's named variables.
    int isRegistered() const { return myRegistered; }
    void setRegistered() { myRegistered = 1; }
    void unregister();

    int getChanged() const { return myChanged; }
    void setChanged(int changed) { myChanged = changed; }

    // Absolute time of the nearest key of any channel before (direction
    // < 0) or after time; time itself when there is none.
    float findNearestKey(float time, int direction) const;

    // --- Channel files.
    // Reads a channel file ("stdin", "stdin.chn" and "stdin.bchn": the
    // standard input) through the data door with the caller's access.
    int loadFile(const char *path,
                 const VFS_Access &access = VFS_Access::trusted());
    int load(std::istream &is, int binary, const char *path);

private:
    // The channel variables ($LT, $IV, $CH, ...) of channel (none: 0 or an
    // empty text).
    float channelVariable(CH_Channel *channel, int id);
    void channelVariableString(CH_Channel *channel, int id, UT_String &out);

    void changeScope(int op, int channels, int on, int recurse);
    // Takes a channel out of table and list without deleting it; 1 when it
    // was here.
    int removeChannel(CH_Channel *channel);
    void installVariableTables();
    void traverseFrom(const char *pattern, CH_ChannelCallback callback,
                      void *data, int depth) const;
    int loadBinary(std::istream &is, const char *path);
    int loadText(std::istream &is, const char *path);
    static int channelScoped(const CH_Channel *channel);

    CH_Manager *myManager;
    const CH_LocalVariable *myVariableTables[CH_NUM_VARIABLE_TABLES];
    uint32_t myScopeFlags;
    uint32_t myScopeMask;
    UT_PtrArray myChannels;
    CH_Channel *myCurrentChannel;
    int myChanged;
    uint8_t myRegistered;

    UT_String myName;
    UT_String myFullPath;
};
