// CMD_Manager: the interpreter of the text command language that drives the
// node tree, and the channel manager of the project (time base, groups and
// expression variables live in the CH_Manager part).
//
// Lines reach it one at a time (console, scripts, callbacks, the expression
// function execute). A line is split into commands at ";", each command is
// expanded into words ($variables, back-quoted expressions), may redirect
// its output, is looked up by name or unique prefix, has its options parsed
// and runs its handler. Conditions, loops and the history keep their state
// in the input source that reads them.
//
// Trust: content that comes with a synth (its scripts, command strings and
// expressions) runs at the synth level. At that level output redirection
// only writes plain files inside the synth's scratch folder (never through
// a link), variables never reach the process environment and protected
// names cannot be changed, scripts are found only in the synth's own
// archive, unknown words are never run as scripts, and quit and exit end
// the synth's script, never the program. Every command declares when it
// is installed whether a synth may run it (CMD_SynthAccess); dispatch
// refuses the refused ones (changing the current folder, for one).
// Content remembers where it came from: aliases defined, expressions and
// parameter texts made and script members opened while synth content runs
// run at the synth level later too, whoever runs them.
//
// Every run of lines (one outermost execute, or one CMD_RunScope such as a
// load) has a budget of loop iterations and wall time at both levels,
// counted by loops, aliases, nested scripts and execute calls from
// expressions alike; when it is used up the scripts stop with an error and
// the program goes on. The language itself has endless forms (while 1, a
// for loop of step 0, an alias that runs itself, a long sleep), and the
// interpreter runs on the one thread that draws and takes input: without
// the budget one such line would hang the player. Commands that synth expressions run while nodes are
// evaluated share one more budget per frame.
//
// Commands that delete or replace nodes, channels or parameters are not run
// while an expression of a node is being evaluated: from synth content they
// are refused, from trusted content they run once the outermost evaluation
// has returned.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Source.h"
#include "cmd/CMD_Variable.h"
#include "io/VFS_Open.h"

class CMD_Loop;
struct CMD_CommandSet;
struct CMD_LineForm;
struct CMD_PieceForm;

enum CMD_TrustLevel {
    CMD_TRUSTED = 0,  // the console, the user's own and the program's scripts
    CMD_SYNTH = 1     // everything a loaded synth or project runs
};

// Execution flag bits.
enum {
    CMD_EXEC_ALIAS = 0x1,
    CMD_EXEC_HISTORY = 0x2,
    CMD_EXEC_ADD_HISTORY = 0x4
};

// The budget of one run of lines. A limit of 0 is no limit.
struct CMD_Budget {
    long long iterations;
    double seconds;
};

typedef void (*CMD_Callback)(void *data);

class CMD_Manager : public CH_Manager {
public:
    enum {
        MAX_WORDS = 1024,
        MAX_EXPANDED = 8191,
        MAX_LINE = 8191,
        MAX_SOURCES = 100,      // nested scripts
        MAX_EXECUTE_DEPTH = 64, // nested execute calls
        // Bytes of split loop lines kept at once by default; lines beyond
        // run from their text.
        MAX_LINE_FORM_BYTES = 16 << 20
    };

    // With extend not 0 the extension hook is called (it does nothing).
    CMD_Manager(const char *name, int extend = 0);
    ~CMD_Manager() override;

    CMD_Manager(const CMD_Manager &) = delete;
    CMD_Manager &operator=(const CMD_Manager &) = delete;

    // Makes this the current command manager and the current channel
    // manager.
    void makeCurrent() override;
    // The lookup hook of expressions: the channel manager's variables,
    // then the command variables (locals from the top source, globals),
    // then, for synth content, the environment it set. Null when unknown.
    const char *getVariableValue(const char *name, const CH_EvalContext &ctx,
                                 int *timeDependent) override;
    using CH_Manager::getVariableValue;

    // The current command manager (null when none).
    static CMD_Manager *getContext();

    // ------------------------------------------------------------------
    // Running lines.

    // Runs one line and, at the outermost level, every line that follows
    // from it (scripts it opened, a loop it completed). Returns the pending
    // read names ("" when no read waits).
    const char *execute(const char *line);
    // The same with temporary streams (null keeps the current one), the
    // history and alias bits given and adding to the history off.
    const char *execute(const char *line, int history, std::ostream *out,
                        std::ostream *err, int alias);

    // ------------------------------------------------------------------
    // Trust and budgets.

    // A change of level also forgets that quit or exit ended the script of
    // the level left (its caller goes on).
    void setTrustLevel(CMD_TrustLevel level)
    {
        if (level != myTrust)
            myScriptEnded = false;
        myTrust = level;
    }
    CMD_TrustLevel getTrustLevel() const { return myTrust; }
    // The level the current command runs at: synth when the manager's
    // level is synth, a source was opened by synth content or is a synth
    // member, or synth content runs (an alias, expression or parameter text
    // it made).
    CMD_TrustLevel getEffectiveTrust() const;
    bool isSynthMode() const { return getEffectiveTrust() == CMD_SYNTH; }
    int isUntrustedContent() const override { return isSynthMode(); }
    // Synth content starts and stops running (CMD_ContentScope).
    void beginUntrustedContent() { ++myUntrustedContent; }
    void endUntrustedContent() { --myUntrustedContent; }

    // The folder where synth content may redirect output. By default each
    // manager makes a private folder of its own on first use, removes it
    // with everything in it when the synth ends (endSynth), when the
    // manager goes and at exit; a folder given here belongs to the caller
    // and is never removed. Empty when no folder can be made.
    void setSynthScratchDir(const char *dir);
    const std::string &getSynthScratchDir() const;
    // The bytes synth content may keep in that folder, all files together.
    void setSynthScratchQuota(long long bytes) { myScratchQuota = bytes; }
    // Who the current command is, for opening data: the effective trust
    // and, at synth trust, the scratch folder.
    VFS_Access getDataAccess() const;

    // The synth whose content ran here is unloaded: its variables and
    // environment copy are cleared and its scratch folder removed with
    // everything in it (the next synth gets a fresh one).
    void endSynth();

    // How synth content opens scripts (default: members of the mounted
    // synth archive only; never disk files or the program's own members).
    void setSynthScriptOpener(const CMD_ScriptOpener &opener)
    {
        mySynthOpener = opener;
    }

    void setBudget(CMD_TrustLevel level, const CMD_Budget &budget)
    {
        myBudgets[level] = budget;
    }
    const CMD_Budget &getBudget(CMD_TrustLevel level) const
    {
        return myBudgets[level];
    }
    // Counts one loop iteration against the budget; false when the budget
    // is used up (the run is then stopped).
    bool countIteration();
    // False when the run's budget is used up (checks the time too).
    bool checkBudget();
    // Whether the content running may store bytes more: the texts of the
    // command language and the channels count against the one memory
    // budget with the data the nodes hold. Synth content that would pass
    // it is refused (told once a frame, on the error stream of args when
    // given) and its run ends; trusted content always may.
    bool allowsBytes(CMD_Args *args, const char *what, int64_t bytes);
    // Stops the run; why is told unless quiet.
    void stopRun(const char *why, bool quiet = false);
    // Tells a refusal to synth content (line: the message, without its
    // line end) on the error stream of args, else on the manager's after
    // the top source's prefix, when it is the first of its kind this
    // frame; counts it always. Answers whether it was told.
    bool refuseCommand(CMD_Args *args, const std::string &line);
    bool isBudgetExceeded() const { return myBudgetExceeded; }
    // True after quit or exit at synth trust ended the synth's script, until
    // the next outermost run starts, the next line of a script is read or
    // the trust level changes (a loader stops reading that script).
    bool isScriptEnded() const { return myScriptEnded; }
    // Milliseconds left of the time budget of the run (-1: no limit).
    double remainingMilliseconds() const;
    // A stretch of runs under one budget (CMD_RunScope).
    void beginRun();
    void endRun();

    // The budget in seconds of the commands that synth expressions run
    // while nodes are evaluated, shared by one frame (0: none), and the
    // start of a new frame. Commands that synth content runs while a node
    // cooks (an operator's scripts, run() in its expressions) count
    // against the cook's frame budget as well: once it is used up they do
    // not start.
    void setFrameBudget(double seconds) { myFrameBudget = seconds; }
    double getFrameBudget() const { return myFrameBudget; }
    void startFrame();

    // Commands refused to synth content this frame (not allowed for a
    // synth, or not while an expression is evaluated). Each kind of
    // refusal is told once a frame; the rest are only counted.
    long long getRefusedCount() const { return myRefusedCount; }

    // Runs line for the expression functions execute and run: its output
    // is returned, its messages go to the error list of the evaluation
    // (a budget that stops it, a refused command).
    std::string executeFromExpression(const char *line);

    // 1 for names that synth content can never set: PATH, HOME, SHELL,
    // TMPDIR, IFS, LD_*, XDG_* and the program's install and search-path
    // variables.
    static int isProtectedName(const char *name);
    // 1 for names whose values are this machine's paths: the protected
    // ones but IFS, the project's folder KELVO, the movie folder and the
    // system's folder variables. Synth content reads each of them as its
    // own reference ("$HOME"): a synth sees no path it did not give, and
    // its file names stay as it wrote them ("$KT/Map/default.tif" is still
    // the program's resource).
    static int isMachinePathName(const char *name);

    // What synth content reads for a machine path's name (above): "$name";
    // null for other names and at user trust. Any other name only the
    // process environment holds is unknown to synth content ($USER, $LANG,
    // a kept token: the user's environment is the user's data); the
    // channel manager's expansion reads no environment for it.
    const char *hiddenFromSynth(const char *name);

    // The environment as synth content set it: its own copy, read by
    // expansion, never the process environment. Cleared for a new synth.
    const char *getSynthEnv(const char *name) const;
    // What the current command reads of that copy: nothing unless synth
    // content runs (what a synth set never reaches the user's commands).
    const char *readSynthEnv(const char *name) const
    {
        return isSynthMode() ? getSynthEnv(name) : nullptr;
    }
    // Sets the variable in that copy, or removes it for a null value.
    void setSynthEnv(const char *name, const char *value);
    void clearSynthEnvironment() { mySynthEnv.clear(); }

    // ------------------------------------------------------------------
    // Commands.

    // Installs a command with what it may do for a synth (see
    // CMD_SynthAccess); refusal names what a refused command does in its
    // message ("changing the current folder").
    void installCommand(const char *name, const char *options,
                        CMD_Handler handler, CMD_SynthAccess access,
                        const char *refusal = nullptr);
    // Marks the command of that name as one that deletes or replaces
    // nodes, channels or parameters (refused or put off while an
    // expression of a node is being evaluated).
    void setChangesNodes(const char *name);
    bool changesNodes(const char *name) const;
    // Runs the commands put off until the outermost evaluation returned
    // (when no evaluation and no run of lines is in progress).
    void runDeferredCommands();
    // Index in the sorted list; -1 none, -2 ambiguous prefix.
    int findCommand(const char *name, int exactOnly);
    CMD_Command *getCommand(int index);
    int getCommandCount() const;
    const char *getCommandOptions(const char *name);
    void listCommands(std::ostream &os);

    // ------------------------------------------------------------------
    // Variables.

    void setVariable(const char *name, const char *value, int local);
    CMD_Variable *findVariable(const char *name);
    // The value of a command variable, else of the environment, or null.
    // Synth content reads no value of the environment (hiddenFromSynth):
    // a name only the environment defines is unknown (null) to it. Nor
    // does it read the user's variables: it sees the locals of the sources
    // it opened, the globals it set itself (cleared by endSynth) and, of
    // the session's globals, only the ones the program defines (PI, E,
    // KVNNAME and PROJECT).
    const char *getVariableValue(const char *name);
    void unsetVariable(const char *name);
    void clearVariables();
    void listVariables(std::vector<std::string> &names, int changedOnly);
    int countChangedVariables();
    void setProjectVariables(const char *fileName);
    int isValidVariableName(const char *name) const;
    void updateNoAlias();
    int getNoAlias() const { return myNoAlias; }
    // The global variables of the level the current command runs at: the
    // user's session has its own, synth content its own (see
    // getVariableValue).
    CMD_VarTable &getGlobals() { return getGlobals(getEffectiveTrust()); }
    CMD_VarTable &getGlobals(CMD_TrustLevel level)
    {
        return level == CMD_SYNTH ? mySynthGlobals : myGlobals;
    }
    // A global variable as the loaded synth's content set it (null when it
    // set none), for the program's windows that show what a synth chose.
    const char *getSynthVariable(const char *name)
    {
        CMD_Variable *v = name ? mySynthGlobals.find(name) : nullptr;
        return v ? v->value.c_str() : nullptr;
    }
    // The local table that set commands write to. Synth content never
    // writes to a source it did not open (the console's locals): its
    // locals there go to its own globals.
    CMD_VarTable &getLocalScope();

    // Aliases.
    const char *getAlias(const char *name) const;
    void setAlias(const char *name, const char *value);
    void removeAlias(const char *name);
    void removeAllAliases();
    CMD_AliasTable &getAliases() { return myAliases; }

    // ------------------------------------------------------------------
    // Sources.

    // Opens a script and pushes it (or returns the top source when that is
    // already reading the same archive member). Null on failure.
    CMD_Source *openSource(const char *fileName);
    void popSource(int warn);
    void closeScripts();
    CMD_Source *getTopSource() const { return mySources.back().get(); }
    int getSourceCount() const { return (int)mySources.size(); }
    CMD_Source *getSource(int i) const { return mySources[i].get(); }
    // Sets whether the terminal source counts as interactive.
    void setInteractive(int on) { mySources[0]->setInteractive(on); }

    // Loops and reads.
    std::unique_ptr<CMD_Loop> createLoop(const std::string &line, int depth);
    // 1 when the first word of line resolves to for, foreach or while.
    int startsLoop(const std::string &line);
    int evalConditionText(const char *text);
    // Expands and splits text with the manager's variables and
    // expressions (at most maxWords - 1 words).
    void expandWords(const char *text, std::vector<std::string> &words,
                     int maxWords, bool *tooLong = nullptr);
    void setPendingRead(const std::string &names, int global);
    const std::string &getPendingRead() const { return myPendingRead; }

    // The bytes a manager's loops may keep of the split forms of their
    // lines (0: every loop line runs from its text). A line runs the same
    // either way; split, its text is cut into commands and words once.
    void setLineFormBudget(size_t bytes) { myLineFormBudget = bytes; }

    int &pendingBreak() { return myPendingBreak; }
    int &pendingContinue() { return myPendingContinue; }
    int getLiveLoops() const { return myLiveLoops; }
    void loopCreated() { ++myLiveLoops; }
    void loopDeleted();

    // ------------------------------------------------------------------
    // Prompts, streams, flags.

    void setPrompt(const char *text);
    void pushPrompt(const char *text);
    void popPrompt();
    void getPrompt(std::string &out);
    void printPrompt();
    const char *getTopPrompt() const;

    std::ostream *setOutputStream(std::ostream *os);
    std::ostream *setErrorStream(std::ostream *os);
    std::ostream &getOutputStream() const { return *myOut; }
    // Writes the program's pending error records to the error stream now,
    // as the end of the next command would, and clears them: a caller that
    // reads one command's reports from the stream first sends the records
    // left by what ran before it where they belong.
    void reportPendingErrors() { reportErrors(getTopSource()); }
    // The error stream, after the error prefix of the top source when
    // prefix is 1.
    std::ostream &err(int prefix = 1);
    // The prefix text of a source ("" for the terminal): name, " (", line,
    // and ends with ") " or "): ".
    static std::string prefixOf(const CMD_Source *source, const char *close);

    void clearHistory();
    const char *getHistoryLine(int back);

    void getFrameRange(CMD_Args &args, int rangeOption, int stepOption,
                       float &start, float &end, float &step);

    void setSpareFlag(int on);
    int getSpareFlag() const { return (myFlags & 2) != 0; }
    int getExecFlags() const { return myExecFlags; }
    void setExecFlags(int flags) { myExecFlags = flags; }
    const std::string &getName() const { return myName; }

    void setClearCallback(CMD_Callback fn, void *data)
    {
        myClearFn = fn;
        myClearData = data;
    }
    void setRefreshCallback(CMD_Callback fn, void *data)
    {
        myRefreshFn = fn;
        myRefreshData = data;
    }
    void setQuitCallback(CMD_Callback fn, void *data)
    {
        myQuitFn = fn;
        myQuitData = data;
    }
    void callClear();
    // Ends the program through the quit callback (without one, the process
    // ends). At synth trust the synth's script ends instead.
    void callQuit();
    // exit: ends the script being read. At synth trust the rest of the line
    // does not run either.
    void exitScript();

    static int getManagerCount();

private:
    friend class CMD_Loop;

    // The locals of a source as the current command sees them: synth
    // content's own globals for a source it did not open.
    CMD_VarTable &localsOf(CMD_Source *source);
    // The level of whoever hands the manager its current line: the
    // effective level without the sources the line runs in.
    CMD_TrustLevel getCallerTrust() const;
    void processLine(const std::string &line);
    void splitLine(const std::string &line, int fromScan);
    void runLineForm(CMD_LineForm &form);
    void runPiece(const std::string &piece, CMD_PieceForm *form = nullptr);
    void runCommand(const std::string &piece, CMD_PieceForm *form);
    // The split form of a loop's body line, or null when the line has no
    // commands or the kept forms would pass their byte budget.
    std::unique_ptr<CMD_LineForm> makeLineForm(const std::string &line);
    void lineFormFreed(size_t bytes);
    void dispatch(CMD_Command *command, std::vector<std::string> &argv,
                  size_t sourcesBefore);
    // What follows every command: the error reports, flushed streams and
    // the refresh callback.
    void finishCommand();
    bool holdNodeChange(CMD_Command *command,
                        const std::vector<std::string> &argv);
    void addNotice(bool error, const std::string &text);
    // The next line of source: in line, or as *form (a loop's split line
    // that may run as it is).
    bool readLine(CMD_Source *source, std::string &line, CMD_LineForm **form);
    void assignRead(const std::string &line);
    void reportErrors(CMD_Source *source);
    void setVariableUnchecked(const char *name, const char *value, int local);
    bool refuseProtected(const char *name);
    void exportVariable(const char *name, const char *value);
    void unexportVariable(const char *name);
    void setDefaultVariables();
    void startRun();
    // The frame of the cooks went on (the cook budget started another):
    // what counts once a frame starts again.
    void syncFrame();
    void endSynthScript(bool whole);
    void removeScratchDir();
    void retireSource(std::unique_ptr<CMD_Source> source);
    void retireLoop(std::unique_ptr<CMD_Loop> loop);
    std::istream *openScript(const char *name, VFS_Entry **entry,
                             const CMD_ScriptOpener **opener);

    CMD_CommandSet *myCommands;
    std::vector<std::string> myPrompts;
    std::string myPendingRead;
    int myPendingReadGlobal = 0;
    // The level of the content that asked for the pending read.
    CMD_TrustLevel myPendingReadTrust = CMD_TRUSTED;
    std::vector<std::unique_ptr<CMD_Source>> mySources;
    std::vector<std::unique_ptr<CMD_Source>> myRetired;
    std::vector<std::unique_ptr<CMD_Loop>> myRetiredLoops;
    CMD_VarTable myGlobals;
    // The global variables synth content set.
    CMD_VarTable mySynthGlobals;
    CMD_AliasTable myAliases;
    std::ostream *myOut;
    std::ostream *myErr;
    int myNoAlias = 0;
    int myFlags = 0;
    int myPendingBreak = 0;
    int myPendingContinue = 0;
    int myLiveLoops = 0;
    int myScopeOverride = -1;
    int myExecFlags = CMD_EXEC_ALIAS | CMD_EXEC_HISTORY | CMD_EXEC_ADD_HISTORY;
    std::string myName;
    CMD_Callback myClearFn = nullptr;
    void *myClearData = nullptr;
    CMD_Callback myRefreshFn = nullptr;
    void *myRefreshData = nullptr;
    CMD_Callback myQuitFn = nullptr;
    void *myQuitData = nullptr;

    // Trust, budgets and the synth's own environment.
    CMD_TrustLevel myTrust = CMD_TRUSTED;
    mutable std::string myScratchDir;
    mutable bool myScratchOwned = false; // made here: removed here
    long long myScratchQuota = VFS_Access::DEFAULT_SCRATCH_QUOTA;
    CMD_ScriptOpener mySynthOpener;
    CMD_Budget myBudgets[2];
    std::map<std::string, CMD_Text> mySynthEnv;
    int myExecuteDepth = 0;
    // The piece texts of line splitting, one per nesting level (a piece
    // may run an alias or an expression that splits another line), kept
    // between lines so that splitting allocates nothing.
    std::vector<std::unique_ptr<std::string>> myPieceBuffers;
    size_t mySplitDepth = 0;
    // The word and argument lists of running commands, likewise one per
    // nesting level.
    struct WordBuffers;
    std::vector<std::unique_ptr<WordBuffers>> myWordBuffers;
    size_t myLineFormBytes = 0;
    size_t myLineFormBudget = MAX_LINE_FORM_BYTES;
    size_t myCommandDepth = 0;
    int myRunScopes = 0;
    int myUntrustedContent = 0;
    long long myIterations = 0;
    double myRunStart = 0.0;
    bool myBudgetExceeded = false;
    bool myScriptEnded = false;

    // The frame budget of commands run from synth expressions.
    double myFrameBudget = 0.5;
    double myFrameSpent = 0.0;
    double myFrameRunStart = 0.0;
    bool myFrameRunning = false;
    bool myFrameReported = false;
    // The cook's frame budget stopped synth commands this frame (told
    // once).
    bool myCookStopReported = false;
    // Refusals this frame and the frame before, by their text.
    std::map<std::string, long long> myRefusals;
    std::map<std::string, long long> myLastRefusals;
    long long myRefusedCount = 0;
    // The cook budget's frame the counts above belong to.
    int64_t myFrameSeen = -1;

    // Expression-driven runs in progress and the messages they leave for
    // the evaluation's error list (an error or a warning, and its text).
    int myExpressionDepth = 0;
    std::vector<std::pair<bool, std::string>> myNotices;
    // Commands put off until the outermost evaluation returned.
    std::vector<std::vector<std::string>> myDeferred;
};

// The current command manager (null when none).
inline CMD_Manager *CMDgetManager() { return CMD_Manager::getContext(); }

// The data access of the commands running: the current manager's, trusted
// when there is none. For callers that start work outside a cook or an
// evaluation that names its own.
inline VFS_Access CMDdataAccess()
{
    CMD_Manager *m = CMD_Manager::getContext();
    return m ? m->getDataAccess() : VFS_Access::trusted();
}

// Runs a stretch of code at a trust level and restores the manager's level
// afterwards (the console runs its lines trusted while a synth is loaded).
class CMD_TrustScope {
public:
    CMD_TrustScope(CMD_Manager &mgr, CMD_TrustLevel level)
        : myManager(mgr), mySaved(mgr.getTrustLevel())
    {
        mgr.setTrustLevel(level);
    }
    ~CMD_TrustScope() { myManager.setTrustLevel(mySaved); }
    CMD_TrustScope(const CMD_TrustScope &) = delete;
    CMD_TrustScope &operator=(const CMD_TrustScope &) = delete;

private:
    CMD_Manager &myManager;
    CMD_TrustLevel mySaved;
};

// True for a name synth content may give a file of its scratch folder: a
// plain file name of printable characters, without "/", "\\" or "..".
bool CMDisScratchName(const std::string &name);
// dir + "/" + name when name is such a name and that is a regular file (not
// a link), else "".
std::string CMDfindScratchFile(const std::string &dir, const char *name);

// Runs a stretch of code as synth content: the manager's effective level is
// synth inside whatever the caller's level (a trusted scope inside does not
// widen it).
class CMD_ContentScope {
public:
    CMD_ContentScope(CMD_Manager &mgr, bool untrusted)
        : myManager(mgr), myUntrusted(untrusted)
    {
        if (myUntrusted)
            mgr.beginUntrustedContent();
    }
    ~CMD_ContentScope()
    {
        if (myUntrusted)
            myManager.endUntrustedContent();
    }
    CMD_ContentScope(const CMD_ContentScope &) = delete;
    CMD_ContentScope &operator=(const CMD_ContentScope &) = delete;

private:
    CMD_Manager &myManager;
    bool myUntrusted;
};

// Runs a stretch of lines (a load) under one budget: the executes inside
// share it instead of starting their own.
class CMD_RunScope {
public:
    explicit CMD_RunScope(CMD_Manager &mgr) : myManager(mgr)
    {
        mgr.beginRun();
    }
    ~CMD_RunScope() { myManager.endRun(); }
    CMD_RunScope(const CMD_RunScope &) = delete;
    CMD_RunScope &operator=(const CMD_RunScope &) = delete;

private:
    CMD_Manager &myManager;
};

// Installs the built-in commands on the manager (done by the first manager
// ever constructed).
void CMDinstallBuiltins(CMD_Manager &mgr);

// The text the time command prints for a processor time of ms
// milliseconds: seconds, minutes:seconds or hours:minutes:seconds, then
// "." and the milliseconds and "u ".
std::string CMDformatProcessorTime(long long ms);

// The built-in set, if, else and endif run on already-split words, without
// an argument object, when nothing that object does would change them.
enum CMD_QuickCommand {
    CMD_QUICK_NONE,
    CMD_QUICK_SET,
    CMD_QUICK_IF,
    CMD_QUICK_ELSE,
    CMD_QUICK_ENDIF
};
// Which of them the command's handler is, when its words (its name first)
// hold no option words, no output redirection and, for set, an
// assignment; else CMD_QUICK_NONE.
CMD_QuickCommand CMDquickCommandOf(const CMD_Command *command,
                                   const std::vector<std::string> &words);
// Runs it on the words as its handler would.
void CMDrunQuickCommand(CMD_Manager &mgr, CMD_QuickCommand kind,
                        const std::vector<std::string> &words);

// Registers the expression functions execute, run and findfile and the
// command-variable resolver (the command language's start-up table);
// installing again changes nothing.
void CMDinstallExpressionFunctions();

// Runs the commands the current manager put off during an evaluation, once
// the outermost evaluation has returned (the channel layer's hook for the
// end of an evaluation, set by CMDinstall).
void CMDrunDeferredAfterEvaluation();

// Applies the operator spacing of command lines to text, as the cutting of
// a line into commands does: "<>|()=" and the pairs "!=", "<=", ">=", "<>"
// get blanks around them outside quotes, and an unquoted "#" ends the
// text. Semicolons stay in the text.
std::string CMDspaceOperators(const std::string &text);

// Expansion and word splitting of a command text. Variable lookups go to
// varFn (null: no expansion), back-quoted expressions to exprFn. Returns
// the words (at most maxWords - 1); *tooLong is set when a pass reached its
// 8191-character limit.
typedef void (*CMD_VarFn)(const char *name, std::string &value);
typedef void (*CMD_ExprFn)(const char *text, std::string &value);
void CMDexpandWords(const char *text, std::vector<std::string> &words,
                    int maxWords, CMD_VarFn varFn, CMD_ExprFn exprFn,
                    bool *tooLong);
