// CH_Manager: the time base and evaluation context of every channel and
// parameter expression of a project. It holds the frame rate and global
// range, the playback settings, the time tolerance used to compare keys,
// the current evaluation time and collection, the global expression
// variables ($F, $T ...), string expansion of parameter texts, named float
// variables with owners, and the lists of channel groups and time groups.
//
// One manager is the process-wide current manager (main thread only); the
// curve functions and the expression string expander work on it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_LinkList.h"
#include "util/UT_PtrArray.h"

class UT_String;
class UT_SymbolTable;
class CH_Collection;
class CH_Channel;
class CH_Group;
class CH_TimeGroup;
struct CH_EvalContext;

// One record of a variable table: the manager's global variables and the
// channel collection's local tables share this layout. A table ends with a
// record whose name is null.
// Flag bits: 1 time dependent, 2 reads key values, 4 reads slopes,
// 8 reads accelerations, 0x1000 string-valued, 0x2000 pointer-valued.
struct CH_LocalVariable {
    const char *name;
    int id;
    uint32_t flags;
};

// The result bit of CH_Manager::expandString: the expansion depends on
// time.
enum { CH_EXPAND_TIME_DEPENDENT = 0x8000 };
static_assert(CH_EXPAND_TIME_DEPENDENT == 0x8000,
              "the expansion result keeps its time bit");

// Codes of the "CH" message family.
enum CH_ErrorCode {
    CH_ERR_EXPRESSION = 0,           // Unable to evaluate expression (%s)
    CH_ERR_UNKNOWN_CHANNEL_TYPE = 1, // Ignoring unrecognised channel type %s.
    CH_ERR_UNKNOWN_SEGMENT_FLAG = 2, // Ignoring unrecognised segment flag %s.
};

enum {
    CH_VAR_TIME = 0x0001,
    CH_VAR_VALUES = 0x0002,
    CH_VAR_SLOPES = 0x0004,
    CH_VAR_ACCELS = 0x0008,
    CH_VAR_STRING = 0x1000,
    CH_VAR_POINTER = 0x2000
};

// Indices of the global variables.
enum {
    CH_GLOBAL_F = 0,
    CH_GLOBAL_FF = 1,
    CH_GLOBAL_T = 2,
    CH_GLOBAL_NFRAMES = 3,
    CH_GLOBAL_TLENGTH = 4,
    CH_GLOBAL_TSTART = 5,
    CH_GLOBAL_TEND = 6,
    CH_GLOBAL_FSTART = 7,
    CH_GLOBAL_FEND = 8,
    CH_GLOBAL_FPS = 9,
    CH_GLOBAL_COUNT = 10
};

// Manager flag bits.
enum {
    CH_MGR_GROUPS_SORTED = 0x1,
    CH_MGR_INTEGER_FRAMES = 0x2,
    CH_MGR_REALTIME = 0x4
};

// Group change events sent to the listener.
enum {
    CH_GROUP_EVENT_TIMEGROUP_REMOVED = 1,
    CH_GROUP_EVENT_TIMEGROUP_CHANGED = 2,
    CH_GROUP_EVENT_GROUPS_CHANGED = 5
};

// Told about changes of the channel groups and time groups (event, 0).
class CH_GroupListener {
public:
    virtual ~CH_GroupListener() {}
    virtual void groupsChanged(int event, void *data) = 0;
};

// A node of a named variable's dependents: one collection that read it.
class CH_VariableDependent : public UT_LinkNode {
public:
    explicit CH_VariableDependent(CH_Collection *c) : collection(c) {}
    CH_Collection *collection;
};

// One named float variable (the curve function "param" reads them).
class CH_NamedVariable {
public:
    CH_NamedVariable(void *o, float v) : owner(o), value(v) {}
    void *owner;  // null when nobody owns the variable
    float value;
    UT_LinkList dependents;  // CH_VariableDependent nodes
};

// Rounds value to digits significant digits (negative values to a whole
// number, halves towards +infinity).
float CHroundToDigits(float value, int digits);

class CH_Manager {
public:
    // The defaults: 600 frames at 60 fps from time 0. The channel
    // expression functions are the channel library's start-up's to install
    // (CHinstall), not a manager's: installFunctions only says the caller
    // wants them, and start-up has put them in before any manager is made.
    // Such a manager becomes the current one.
    explicit CH_Manager(int installFunctions);
    // Deletes every channel group and time group (last first). When this
    // manager is the current or lookup manager, those pointers are cleared.
    virtual ~CH_Manager();

    CH_Manager(const CH_Manager &) = delete;
    CH_Manager &operator=(const CH_Manager &) = delete;

    // Stores this manager as the current and the variable-lookup manager,
    // and hands its cook budget to the process's interrupt.
    virtual void makeCurrent();
    // The text of a local or global variable in the current output buffer
    // (outside an expansion, in this manager's own, until the next call),
    // or null when the name is unknown. Sets *timeDependent to 1 for a
    // time-dependent variable (the pointer may be null).
    const char *getVariableValue(const char *name, int *timeDependent);
    // The same for an evaluation's context: the local variables of its
    // collection, the global variables at its time.
    virtual const char *getVariableValue(const char *name,
                                         const CH_EvalContext &ctx,
                                         int *timeDependent);
    // 1 while what is being made or run comes from untrusted content
    // (expressions made then remember it). The command manager knows.
    virtual int isUntrustedContent() const { return 0; }

    // The process-wide current manager (null when none).
    static CH_Manager *getCurrent();
    // Clears the current (and lookup) manager pointer; used when the
    // current manager goes away.
    static void clearCurrent();
    static CH_Manager *getLookupManager();
    // Makes manager the one whose variables the expansion hooks read,
    // without making it current (null: only the environment is read).
    static void setLookupManager(CH_Manager *manager);

    // ------------------------------------------------------------------
    // Field access.
    UT_PtrArray &getGroups() { return myGroups; }
    int getNumGroups() const { return (int)myGroups.count(); }
    CH_Group *getGroup(int i) const;
    UT_PtrArray &getTimeGroups() { return myTimeGroups; }
    int getNumTimeGroups() const { return (int)myTimeGroups.count(); }
    CH_TimeGroup *getTimeGroup(int i) const;

    CH_GroupListener *getGroupListener() const { return myGroupListener; }
    void setGroupListener(CH_GroupListener *l) { myGroupListener = l; }

    CH_Collection *getEvalCollection() const { return myEvalCollection; }
    void setEvalCollection(CH_Collection *c) { myEvalCollection = c; }
    float getEvaluateTime() const { return myEvaluateTime; }
    void setEvaluateTime(float t);

    float getNumFrames() const { return myFrameCount; }
    float getSamplesPerSec() const { return myFPS; }
    float getFramesPerSecond() const { return myFPS; }
    float getGlobalStart() const { return myStartTime; }
    float getGlobalEnd() const { return myEndTime; }
    float getPlaybackStartFrame() const { return myPlayStart; }
    float getPlaybackEndFrame() const { return myPlayEnd; }
    void setPlaybackRange(float startFrame, float endFrame)
    {
        myPlayStart = startFrame;
        myPlayEnd = endFrame;
    }
    float getRealTimeFactor() const { return myRealTimeFactor; }
    void setRealTimeFactor(float f) { myRealTimeFactor = f; }
    float getPlaybackStep() const { return myPlaybackStep; }
    void setPlaybackStep(float s) { myPlaybackStep = s; }
    float getTimeTolerance() const { return myTolerance; }
    float getTimecodeOffset() const { return myTimecodeOffset; }
    void setTimecodeOffset(float t) { myTimecodeOffset = t; }
    UT_SymbolTable *getNamedVariables() const { return myVariables; }
    uint32_t getFlags() const { return myFlags; }
    void setFlags(uint32_t f);
    int getGroupsSorted() const { return (myFlags & CH_MGR_GROUPS_SORTED) != 0; }
    int getIntegerFrames() const { return (myFlags & CH_MGR_INTEGER_FRAMES) != 0; }
    void setIntegerFrames(int on);
    int getRealTimePlayback() const { return (myFlags & CH_MGR_REALTIME) != 0; }
    void setRealTimePlayback(int on);
    unsigned short getResampleRaw() const { return myResampleRaw; }
    void setResampleRaw(unsigned short r) { myResampleRaw = r; }

    // The static table of global variables (name, index, flags 1 when time
    // dependent), ended by a null name.
    static const CH_LocalVariable *getGlobalVariableTable();

    // ------------------------------------------------------------------
    // Time base.
    void setFramesPerSecond(float fps);
    void setFrameCount(int n);
    void setFramesPerSecondKeepFrames(float fps);
    void setRange(float t1, float t2);

    // Frame of a time (fractional, five significant digits) and the time of
    // a frame.
    float getFrame(float t) const;
    float getTime(float frame) const;

    // The global variable of that index at the evaluation time.
    float getGlobalValue(int index) const;
    // The global variable of that index at time t (what getGlobalValue
    // gives with the evaluation time at t), leaving the evaluation state
    // and the process-wide cells alone.
    float getGlobalValueAt(int index, float t) const;
    // The same for an evaluation that keeps no cells of its own: at this
    // current manager's evaluation time, getGlobalValue (which fills the
    // process-wide cells); at any other time, getGlobalValueAt.
    float getGlobalValueFor(int index, float t) const;
    // Where compiled float expressions read the global variable of that
    // index (null for an index outside the table). The address belongs to
    // the process, so it never dangles: it holds the current manager's
    // value, or a NaN when no value is at hand (no manager is current, or
    // what the value derives from changed since it was last computed).
    // getGlobalValue on the current manager fills it.
    static const float *getGlobalValueCell(int index);
    void getGlobalValueText(int index, UT_String &out) const;
    void getGlobalValueTextAt(int index, float t, UT_String &out) const;
    void *getGlobalValuePointer(int index) const;

    // Writes "hh:mm:ss:ff" into out (at least 64 bytes); returns its length.
    int formatTimecode(char *out, float t) const;
    // 1 and the time when text holds four numbers; 0 and time 0 otherwise.
    int parseTimecode(const char *text, float *t) const;

    // Stretches every channel of root and of the collections below it from
    // the old range to the current one.
    void rescaleChannels(CH_Collection *root, float oldStart, float oldEnd);

    // ------------------------------------------------------------------
    // Variables and expansion.

    // Expands $NAME, ${NAME} and back-quoted expressions of in at time
    // (owner, when not null, is the evaluation context). out refers to in
    // itself when nothing was substituted. Returns CH_EXPAND_TIME_DEPENDENT
    // when the result depends on time, else 0.
    int expandString(const char *in, UT_String &out, float time,
                     CH_Collection *owner);
    // The same for an evaluation's context: variables and back-quoted
    // expressions read its time, collection and channel; the manager's
    // own evaluation state is left alone.
    int expandString(const char *in, UT_String &out, const CH_EvalContext &ctx);
    float evaluateFloat(const char *expression, float time,
                        CH_Collection *owner, int *timeDependent);
    int evaluateString(UT_String &out, const char *expression, float time,
                       CH_Collection *owner);
    // The variable hook and expression hook with their own buffers; out
    // receives an owned copy (no text when the variable is unknown).
    static void lookupVariableText(const char *name, UT_String &out);
    static void evaluateExpressionText(const char *expression,
                                       UT_String &out);
    // The same into a reused text (no allocation once it is large enough).
    static void lookupVariableText(const char *name, std::string &out);
    static void evaluateExpressionText(const char *expression,
                                       std::string &out);

    // Context objects of the manager level (kind 0): none.
    void *getContextObject(int kind) const;

    // ------------------------------------------------------------------
    // Named variables.

    // 1 changed, 0 unchanged, -1 owner conflict (*owner then receives the
    // variable's owner).
    int setVariable(const char *name, float value, void **owner);
    float getVariable(const char *name, float defaultValue);
    // The same for an expression evaluated for dependent: a change of the
    // variable then tells dependent (as one read in a string expansion).
    float getVariable(const char *name, float defaultValue, CH_Collection *dependent);
    int releaseVariables(void *owner);
    void removeDependent(CH_Collection *collection);
    void printVariables(std::ostream &os) const;
    CH_NamedVariable *findNamedVariable(const char *name) const;

    // ------------------------------------------------------------------
    // Channel groups.
    CH_Group *findGroup(const char *name) const;
    void addGroup(CH_Group *group, int sort);
    const char *uniqueGroupName(const char *base, char *buffer,
                                int size) const;
    void sortGroups();
    void removeGroup(CH_Group *group);
    void removeGroupAt(int index);
    void renameGroup(CH_Group *group, const char *newName);
    // Adds the groups a project member held, in order, each as
    // addGroup(group, 0) does; the time follows the number of groups, so
    // that thousands of groups of one name cannot stall a load.
    void addLoadedGroups(std::vector<std::unique_ptr<CH_Group>> &groups);

    // Time groups.
    CH_TimeGroup *findTimeGroup(const char *name) const;
    void addTimeGroup(CH_TimeGroup *group, int makeUnique, int force);
    const char *uniqueTimeGroupName(const char *base, char *buffer, int size,
                                    int force) const;
    void removeTimeGroup(CH_TimeGroup *group);
    void removeTimeGroupAt(int index);
    void renameTimeGroup(CH_TimeGroup *group, const char *newName,
                         int force);
    // Adds loaded time groups in order, each as addTimeGroup(group, 1, 0)
    // does, asking keepGoing after each; when it answers false the groups
    // not yet added are deleted. The groups are sorted once at the end.
    void addLoadedTimeGroups(std::vector<std::unique_ptr<CH_TimeGroup>> &groups,
                             const std::function<bool()> &keepGoing);

    // The budget of evaluations and cook time one frame's cooks share:
    // while this manager is current, the process's interrupt carries it to
    // the cook requests that name no budget of their own.
    UT_FrameBudget &getCookBudget() { return myCookBudget; }

protected:
    // A variable's text handed back: into the output of the expansion
    // under way, else kept until the next variable.
    const char *holdVariableText(const char *text);

private:
    void appendGroup(CH_Group *group, const char *uniqueName);
    void recomputeTolerance();
    // After a change of the time base or flags: the current manager's
    // global values are computed again when next asked for.
    void globalsChanged();
    void notifyListener(int event);
    void stretchCollection(CH_Collection *c, float shift, float scale);

    UT_PtrArray myGroups;
    UT_PtrArray myTimeGroups;
    CH_GroupListener *myGroupListener;
    CH_Collection *myEvalCollection;
    // A variable's text handed back outside an expansion.
    std::string myVariableText;
    float myEvaluateTime;
    float myFrameCount;
    float myFPS;
    float myStartTime;
    float myEndTime;
    float myPlayStart;
    float myPlayEnd;
    float myRealTimeFactor;
    float myPlaybackStep;
    float myTolerance;
    float myTimecodeOffset;
    UT_SymbolTable *myVariables;
    uint32_t myFlags;
    UT_FrameBudget myCookBudget;
    unsigned short myResampleRaw;
};

// The environment as the content being evaluated may see it: its value of
// name, or null. The process environment for the user's content; for synth
// content only what the lookup manager answers (its own and the synth's
// variables, a machine path's name as written), never the user's values.
const char *CHlookupEnvironment(const char *name);

// The current manager (null when none).
inline CH_Manager *CHgetManager() { return CH_Manager::getCurrent(); }
