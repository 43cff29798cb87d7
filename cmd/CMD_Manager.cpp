#include "cmd/CMD_Manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "ch/CH_Channel.h"
#include "ch/CH_Expression.h"
#include "cmd/CMD_LineForm.h"
#include "cmd/CMD_Loop.h"
#include "expr/EXPR.h"
#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "sys/SYS_File.h"
#include "sys/SYS_ScratchDir.h"
#include "sys/SYS_Session.h"
#include "sys/SYS_Time.h"
#include "util/UT_DebugTrace.h"
#include "util/UT_Env.h"
#include "util/UT_Budget.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "util/UT_InUse.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "sys/SYS_Env.h"

struct CMD_Manager::WordBuffers {
    std::vector<std::string> words;
    std::vector<std::string> argv;
    CMD_PieceScratch scratch;
};

// The commands of every manager of one name.
struct CMD_CommandSet {
    std::vector<CMD_Command *> list;
    std::unordered_map<std::string, CMD_Command *> names;
    std::set<std::string> changesNodes;
    bool sorted = true;
};

namespace {

// Process-wide state (main thread only).
CMD_Manager *theCurrent = nullptr;
int theManagerCount = 0;
bool theFirstManagerMade = false;

std::map<std::string, CMD_CommandSet *> &
commandSets()
{
    // Never freed: command records live as long as the program.
    static auto *sets = new std::map<std::string, CMD_CommandSet *>;
    return *sets;
}

inline bool
isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
           c == '\f';
}

double
nowSeconds()
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

// Characters that splitting a command line looks at: escapes, quotes,
// piece ends, comments and the operators that get spaces around them.
inline bool
isLineSpecial(char c)
{
    switch (c) {
    case '\\': case '"': case '\'': case '`': case ';': case '#':
    case '!': case '<': case '>': case '=': case '|': case '(': case ')':
        return true;
    default:
        return false;
    }
}

// Cuts a command line into pieces from start: at ";" outside quotes each
// piece goes to run (which returns false to stop the line: the function
// then returns false); "#" outside quotes ends the line; operators get
// blanks around them. The last piece is left in piece. tooLong is set when
// a piece reached the line length limit (the rest of that piece is
// dropped).
template <class Run>
bool
scanPieces(const std::string &text, size_t start, std::string &piece,
           bool &tooLong, Run run)
{
    const size_t limit = CMD_Manager::MAX_LINE;
    piece.clear();
    auto put = [&](char c) {
        if (piece.size() >= limit) {
            tooLong = true;
            return;
        }
        piece += c;
    };
    // A run of characters that need no decision goes over at once, cut at
    // the limit as single characters would be.
    auto putRun = [&](size_t from, size_t to) {
        size_t room = limit > piece.size() ? limit - piece.size() : 0;
        if (to - from > room) {
            tooLong = true;
            to = from + room;
        }
        piece.append(text, from, to - from);
    };
    char quote = 0;
    bool escaped = false;
    const size_t n = text.size();
    for (size_t i = start; i < n; ++i) {
        if (!escaped) {
            size_t j = i;
            if (quote)
                while (j < n && text[j] != quote && text[j] != '\\')
                    ++j;
            else
                while (j < n && !isLineSpecial(text[j]))
                    ++j;
            if (j > i) {
                putRun(i, j);
                if (j == n)
                    break;
                i = j;
            }
        }
        char c = text[i];
        if (escaped) {
            put(c);
            escaped = false;
            continue;
        }
        if (c == '\\') {
            put(c);
            escaped = true;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            put(c);
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') {
            quote = c;
            put(c);
            continue;
        }
        if (c == ';') {
            if (!run(piece))
                return false;
            piece.clear();
            continue;
        }
        if (c == '#')
            break;
        char d = i + 1 < n ? text[i + 1] : 0;
        if ((c == '!' && d == '=') || (c == '<' && d == '=') ||
            (c == '>' && d == '=') || (c == '<' && d == '>')) {
            put(' ');
            put(c);
            put(d);
            put(' ');
            ++i;
            continue;
        }
        if (c && std::strchr("<>|()=", c)) {
            put(' ');
            put(c);
            if (d == c) {
                put(d);
                ++i;
            }
            put(' ');
            continue;
        }
        put(c);
    }
    return true;
}

} // namespace

std::string
CMDspaceOperators(const std::string &text)
{
    std::string out, piece;
    bool tooLong = false;
    scanPieces(text, 0, piece, tooLong, [&out](std::string &p) {
        out += p;
        out += ';';
        return true;
    });
    out += piece;
    return out;
}

namespace {

// One more nesting level of a reused buffer while it lives.
struct DepthScope {
    size_t &depth;
    explicit DepthScope(size_t &d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
    DepthScope(const DepthScope &) = delete;
    DepthScope &operator=(const DepthScope &) = delete;
};

// Whether w is the word lit (compared in line, without a call per word).
inline bool
isWord(const std::string &w, const char *lit)
{
    return std::strcmp(w.c_str(), lit) == 0;
}

// The first word of text (up to white space, after leading white space);
// *end receives the index just after it.
std::string
firstWord(const std::string &text, size_t *end = nullptr)
{
    size_t p = 0;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    size_t e = p;
    while (e < text.size() && !isBlank(text[e]))
        ++e;
    if (end)
        *end = e;
    return text.substr(p, e - p);
}

bool
isLoopName(const char *name)
{
    if (name[0] != 'f' && name[0] != 'w')
        return false;
    return !std::strcmp(name, "for") || !std::strcmp(name, "foreach") ||
           !std::strcmp(name, "while");
}

// The expansion callbacks: the channel manager's variable lookup (command
// variables through the manager's hook, then the environment) and its
// expression evaluation.
void
expandVariable(const char *name, std::string &value)
{
    CH_Manager::lookupVariableText(name, value);
}

void
expandExpression(const char *expr, std::string &value)
{
    CH_Manager::evaluateExpressionText(expr, value);
}

// Scripts open through the data door: trusted content finds disk files,
// the search path and every archive member; synth content only the members
// of the mounted synth (never a disk file, which is not even opened) and
// its scratch folder. data is the manager.
std::istream *
openScriptStream(const char *name, VFS_Entry **entry, VFS_Trust trust,
                 void *data)
{
    VFS_Access access;
    if (trust == VFS_Trust::SYNTH)
        access = static_cast<CMD_Manager *>(data)->getDataAccess();
    VFS_OpenInfo info;
    std::unique_ptr<std::istream> s =
        vfsOpenRead(name, VFS_Purpose::SCRIPT, access, nullptr, &info);
    if (s)
        *entry = const_cast<VFS_Entry *>(info.entry);
    return s.release();
}

std::istream *
vfsOpen(const char *name, VFS_Entry **entry, void *data)
{
    return openScriptStream(name, entry, VFS_Trust::TRUSTED, data);
}

std::istream *
synthOpen(const char *name, VFS_Entry **entry, void *data)
{
    return openScriptStream(name, entry, VFS_Trust::SYNTH, data);
}

void
vfsClose(std::istream *stream, VFS_Entry *, void *)
{
    delete stream;
}

// 1 for a member of the mounted synth (an archive entry that is not one of
// the program's own).
bool
isSynthMember(VFS_Entry *entry)
{
    if (!entry)
        return false;
    VFS_Archive *archive = vfsGetArchive(0);
    for (int i = 0; i < archive->getMainCount(); ++i)
        if (archive->getMainEntry(i) == entry)
            return false;
    return true;
}


const CMD_ScriptOpener theVfsOpener = {vfsOpen, vfsClose, nullptr};
const CMD_ScriptOpener theSynthOpener = {synthOpen, vfsClose, nullptr};

// The synth scratch folders the managers made and still hold. Whatever the
// synth wrote there goes with the folder at exit: through the exit
// callbacks, or through the static remover below when the program returns
// from main or calls exit.
std::vector<std::string> &
liveScratchDirs()
{
    static auto *dirs = new std::vector<std::string>;
    return *dirs;
}

void
removeLiveScratchDirs(void *)
{
    for (const std::string &dir : liveScratchDirs())
        SYSremoveOwnScratchDir(dir.c_str());
    liveScratchDirs().clear();
}

struct ScratchDirRemover {
    ~ScratchDirRemover() { removeLiveScratchDirs(nullptr); }
} theScratchDirRemover;

// Restores the streams of a command whose output was redirected.
struct RedirectGuard {
    CMD_Manager &mgr;
    std::unique_ptr<std::ostream> file;
    std::ostream *out = nullptr;
    std::ostream *err = nullptr;
    bool active = false;

    explicit RedirectGuard(CMD_Manager &m) : mgr(m) {}
    ~RedirectGuard()
    {
        if (!active)
            return;
        file->flush();
        mgr.setOutputStream(out);
        mgr.setErrorStream(err);
    }
};

// Keeps the channel manager's evaluation collection of the caller.
struct EvalScope {
    CH_Manager &mgr;
    CH_Collection *saved;
    explicit EvalScope(CH_Manager &m) : mgr(m), saved(m.getEvalCollection())
    {
        mgr.setEvalCollection(nullptr);
    }
    ~EvalScope() { mgr.setEvalCollection(saved); }
};

} // namespace

bool
CMDisScratchName(const std::string &name)
{
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (!std::isgraph((unsigned char)c) || c == '/' || c == '\\')
            return false;
    return true;
}

std::string
CMDfindScratchFile(const std::string &dir, const char *name)
{
    if (dir.empty() || !name || !CMDisScratchName(name))
        return std::string();
    std::string path = dir + "/" + name;
    return SYSisPlainFile(path.c_str()) ? path : std::string();
}

// The hook through which a build could add commands: it hands the manager
// to the empty registration hook, so nothing is added.
void
CMDextendLibrary(CMD_Manager *manager)
{
    UTdebugNote("CMDextendLibrary", manager, 0);
}

// ---------------------------------------------------------------------
// Construction

CMD_Manager::CMD_Manager(const char *name, int extend)
    : CH_Manager(0), myOut(&std::cout), myErr(&std::cerr),
      myName(name ? name : "")
{
    CMD_CommandSet *&set = commandSets()[myName];
    const bool freshSet = !set;
    if (!set)
        set = new CMD_CommandSet;
    myCommands = set;

    mySources.push_back(std::make_unique<CMD_Source>(
        "stdin", nullptr, nullptr, nullptr, SYSisInteractiveInput(), 0));

    mySynthOpener = theSynthOpener;
    myBudgets[CMD_TRUSTED] = {100000000LL, 0.0};
    myBudgets[CMD_SYNTH] = {1000000LL, 10.0};

    setDefaultVariables();

    // The first manager made is the current one. Every command set gets
    // the built-in commands when it is made: a manager of another name
    // has a set of its own.
    if (!theFirstManagerMade) {
        theFirstManagerMade = true;
        makeCurrent();
    }
    if (freshSet)
        CMDinstallBuiltins(*this);

    myPrompts.push_back(myName + " -> ");
    ++theManagerCount;
    if (extend)
        CMDextendLibrary(this);
}

CMD_Manager::~CMD_Manager()
{
    removeScratchDir();
    myAliases.clear();
    myGlobals.clear();
    mySynthGlobals.clear();
    while (!mySources.empty()) {
        if (auto loop = mySources.back()->takeLoop())
            retireLoop(std::move(loop));
        mySources.pop_back();
    }
    myRetiredLoops.clear();
    myRetired.clear();
    myPrompts.clear();
    --theManagerCount;
    if (theCurrent == this)
        theCurrent = nullptr;
}

int
CMD_Manager::getManagerCount()
{
    return theManagerCount;
}

void
CMD_Manager::makeCurrent()
{
    theCurrent = this;
    CH_Manager::makeCurrent();
}

CMD_Manager *
CMD_Manager::getContext()
{
    return theCurrent;
}

void
CMD_Manager::setDefaultVariables()
{
    auto setDefault = [this](const char *name, const char *value) {
        CMD_Variable *v = myGlobals.findOrCreate(name);
        if (v) {
            v->value = value;
            v->flags |= CMD_VAR_CHANGED;
        }
    };
    if (!getVariableValue("PI"))
        setDefault("PI", "3.1415926535897932384");
    if (!getVariableValue("E"))
        setDefault("E", "2.7182818284590452354");
    if (!getVariableValue("KVNNAME")) {
        char cwd[1025];
        if (SYSgetCwd(cwd, sizeof(cwd)) != 0)
            std::strcpy(cwd, ".");
        setDefault("KVNNAME", "untitled1.kvn");
        setDefault("PROJECT", "default");
        setDefault("KELVO", cwd);
    }
    if (const char *kfs = UTgetEnv("KFS")) {
        std::string kt = std::string(kfs) + "/kelvo";
        UTsetEnv("KT", kt.c_str());
    }
    if (!UTgetEnv("HOME") || !SYSgetEnv("HOME")) {
        char home[4096];
        if (SYSgetPasswdHome(home, sizeof(home)) != 0 &&
            SYSgetCwd(home, sizeof(home)) != 0)
            std::strcpy(home, ".");
        for (char *p = home; *p; ++p)
            if (*p == '\\')
                *p = '/';
        UTsetEnv("HOME", home);
    }
    if (!UTgetEnv("KMOVIES") || !SYSgetEnv("KMOVIES")) {
        UT_String movies("$KT/Movies", 1);
        movies.expandVariables();
        UTsetEnv("KMOVIES", movies.buffer() ? movies.buffer() : "");
    }
    UTbuildSearchPath();
}

// ---------------------------------------------------------------------
// Trust and budgets

CMD_TrustLevel
CMD_Manager::getEffectiveTrust() const
{
    if (getCallerTrust() == CMD_SYNTH)
        return CMD_SYNTH;
    for (const auto &s : mySources)
        if (s->isSynth())
            return CMD_SYNTH;
    return CMD_TRUSTED;
}

CMD_TrustLevel
CMD_Manager::getCallerTrust() const
{
    if (myTrust == CMD_SYNTH || myUntrustedContent > 0 ||
        CHgetUntrustedEvaluationDepth() > 0)
        return CMD_SYNTH;
    return CMD_TRUSTED;
}

VFS_Access
CMD_Manager::getDataAccess() const
{
    if (!isSynthMode())
        return VFS_Access::trusted();
    VFS_Access access = VFS_Access::synth(getSynthScratchDir());
    access.scratchQuota = myScratchQuota;
    return access;
}

const std::string &
CMD_Manager::getSynthScratchDir() const
{
    if (myScratchDir.empty()) {
        char dir[4096];
        if (SYSmakeOwnScratchDir("kelvosynth-", dir, sizeof(dir)) == 0) {
            myScratchDir = dir;
            myScratchOwned = true;
            liveScratchDirs().push_back(myScratchDir);
            UTaddExitCallback(removeLiveScratchDirs, nullptr);
        }
    }
    return myScratchDir;
}

void
CMD_Manager::setSynthScratchDir(const char *dir)
{
    removeScratchDir();
    myScratchDir = dir ? dir : "";
}

void
CMD_Manager::removeScratchDir()
{
    if (myScratchOwned) {
        SYSremoveOwnScratchDir(myScratchDir.c_str());
        std::vector<std::string> &live = liveScratchDirs();
        live.erase(std::remove(live.begin(), live.end(), myScratchDir),
                   live.end());
        myScratchDir.clear();
        myScratchOwned = false;
    }
}

void
CMD_Manager::endSynth()
{
    mySynthGlobals.clear();
    clearSynthEnvironment();
    removeScratchDir();
}

int
CMD_Manager::isProtectedName(const char *name)
{
    if (!name)
        return 0;
    static const char *const exact[] = {
        "PATH", "HOME", "SHELL", "TMPDIR", "IFS", "KFS", "KT", "KELVO",
        "KELVO_PATH", "KELVO_SEARCH_PATH", nullptr};
    for (const char *const *p = exact; *p; ++p)
        if (!std::strcmp(name, *p))
            return 1;
    if (!std::strncmp(name, "LD_", 3) || !std::strncmp(name, "XDG_", 4))
        return 1;
    size_t n = std::strlen(name);
    if (!std::strncmp(name, "KELVO_", 6) && n > 11 &&
        !std::strcmp(name + n - 5, "_PATH"))
        return 1;
    return 0;
}

int
CMD_Manager::isMachinePathName(const char *name)
{
    if (!name || !std::strcmp(name, "IFS"))
        return 0;
    if (isProtectedName(name))
        return 1;
    static const char *const folders[] = {"KMOVIES", "PWD",  "OLDPWD",
                                          "USERPROFILE", "TEMP", "TMP",
                                          nullptr};
    for (const char *const *p = folders; *p; ++p)
        if (!std::strcmp(name, *p))
            return 1;
    return 0;
}

const char *
CMD_Manager::hiddenFromSynth(const char *name)
{
    if (!name || !isSynthMode() || !isMachinePathName(name))
        return nullptr;
    const std::string reference = std::string("$") + name;
    return holdVariableText(reference.c_str());
}

const char *
CMD_Manager::getSynthEnv(const char *name) const
{
    if (!name)
        return nullptr;
    auto it = mySynthEnv.find(name);
    return it == mySynthEnv.end() ? nullptr : it->second.c_str();
}

void
CMD_Manager::setSynthEnv(const char *name, const char *value)
{
    if (!name)
        return;
    if (value)
        mySynthEnv[name] = value;
    else
        mySynthEnv.erase(name);
}

void
CMD_Manager::startRun()
{
    myIterations = 0;
    myRunStart = nowSeconds();
    myBudgetExceeded = false;
    myScriptEnded = false;
}

double
CMD_Manager::remainingMilliseconds() const
{
    const CMD_Budget &b = myBudgets[getEffectiveTrust()];
    const double now = nowSeconds();
    double left = -1.0;
    if (b.seconds > 0.0)
        left = std::max(0.0, (b.seconds - (now - myRunStart)) * 1000.0);
    if (myFrameRunning && myFrameBudget > 0.0) {
        double frame = std::max(
            0.0, (myFrameBudget - myFrameSpent - (now - myFrameRunStart)) *
                     1000.0);
        if (left < 0.0 || frame < left)
            left = frame;
    }
    return left;
}

bool
CMD_Manager::checkBudget()
{
    if (myBudgetExceeded)
        return false;
    const CMD_Budget &b = myBudgets[getEffectiveTrust()];
    const double now = nowSeconds();
    char text[128];
    if (b.seconds > 0.0 && now - myRunStart > b.seconds) {
        std::snprintf(text, sizeof(text),
                      "Error:  script stopped after its time budget of "
                      "%g seconds\n",
                      b.seconds);
        stopRun(text);
    } else if (myFrameRunning && myFrameBudget > 0.0 &&
               myFrameSpent + (now - myFrameRunStart) > myFrameBudget) {
        std::snprintf(text, sizeof(text),
                      "Error:  expression commands stopped after the frame "
                      "budget of %g seconds\n",
                      myFrameBudget);
        myFrameReported = true;
        stopRun(text);
    } else if (UT_FrameBudget *frame =
                   isSynthMode() ? UTcookingBudget(UTgetInterrupt()) : nullptr) {
        // A node's cook runs these commands: the cook's frame budget
        // holds them like every other work of the frame. Told once a
        // frame; later runs of the frame stop at their first command.
        if (!frame->checkClock()) {
            syncFrame();
            const std::string why =
                "Error:  commands stopped: " + frame->refusal() + "\n";
            stopRun(why.c_str(), myCookStopReported);
            myCookStopReported = true;
        }
    }
    return !myBudgetExceeded;
}

bool
CMD_Manager::allowsBytes(CMD_Args *args, const char *what, int64_t bytes)
{
    if (!isSynthMode())
        return true;
    const double apart = double(CMD_Text::liveBytes() + CHchannelDataBytes());
    if (UT_MemoryBudget::allows(apart + double(bytes)))
        return true;
    // What is held counts the texts and channels with the node data.
    refuseCommand(
        args, std::string(what) +
                  ":  Not enough memory budget: " +
                  UT_MemoryBudget::sizeText(double(bytes)) +
                  " more would pass the synth's memory budget of " +
                  UT_MemoryBudget::sizeText(double(UT_MemoryBudget::getLimit())) +
                  " (" +
                  UT_MemoryBudget::sizeText(
                      double(UT_MemoryBudget::getHeld()) + apart) +
                  " held).");
    stopRun("", true);
    return false;
}

bool
CMD_Manager::refuseCommand(CMD_Args *args, const std::string &line)
{
    syncFrame();
    ++myRefusedCount;
    if (myRefusals[line]++ > 0)
        return false;
    std::ostream &err =
        args ? args->err(1) : (*myErr << prefixOf(getTopSource(), "): "));
    err << line;
    auto last = myLastRefusals.find(line);
    if (last != myLastRefusals.end() && last->second > 1)
        err << " (refused " << last->second << " times in the frame before)";
    err << "\n";
    myErr->flush();
    return true;
}

void
CMD_Manager::beginRun()
{
    if (myRunScopes++ == 0 && myExecuteDepth == 0)
        startRun();
}

void
CMD_Manager::endRun()
{
    if (--myRunScopes > 0 || myExecuteDepth > 0)
        return;
    myRetiredLoops.clear();
    myRetired.clear();
    runDeferredCommands();
}

void
CMD_Manager::startFrame()
{
    getCookBudget().start(getEvaluateTime());
    syncFrame();
}

void
CMD_Manager::syncFrame()
{
    // One frame for the commands and the cooks alike: the player moves
    // time without a frame command, and the cook budget sees it.
    const int64_t frame = getCookBudget().getFrame();
    if (frame == myFrameSeen)
        return;
    myFrameSeen = frame;
    myFrameSpent = 0.0;
    myFrameReported = false;
    myCookStopReported = false;
    myLastRefusals.clear();
    myLastRefusals.swap(myRefusals);
}

void
CMD_Manager::addNotice(bool error, const std::string &text)
{
    if (myExpressionDepth > 0)
        myNotices.emplace_back(error, text);
}

std::string
CMD_Manager::executeFromExpression(const char *line)
{
    // Commands synth expressions run while nodes are evaluated share the
    // frame's budget; once it is spent they do not start.
    const bool frameRun = !myFrameRunning && myFrameBudget > 0.0 &&
                          CHgetEvaluationDepth() > 0 && isSynthMode();
    if (frameRun)
        syncFrame();
    std::ostringstream out, err;
    if (frameRun && myFrameSpent >= myFrameBudget) {
        if (!myFrameReported) {
            myFrameReported = true;
            char text[128];
            std::snprintf(text, sizeof(text),
                          "expression commands stopped after the frame "
                          "budget of %g seconds",
                          myFrameBudget);
            UTaddCommonWarning(UT_ERR_TEXT, text);
        }
        return std::string();
    }
    if (frameRun) {
        myFrameRunning = true;
        myFrameRunStart = nowSeconds();
    }
    ++myExpressionDepth;
    execute(line, 0, &out, &err, 1);
    --myExpressionDepth;
    if (frameRun) {
        myFrameSpent += nowSeconds() - myFrameRunStart;
        myFrameRunning = false;
    }
    // The messages reach the error list of the outermost evaluation: the
    // nested commands report theirs into streams nobody reads.
    if (myExpressionDepth == 0) {
        std::vector<std::pair<bool, std::string>> notices;
        notices.swap(myNotices);
        for (const auto &n : notices) {
            if (n.first)
                UTaddCommonError(UT_ERR_TEXT, n.second.c_str());
            else
                UTaddCommonWarning(UT_ERR_TEXT, n.second.c_str());
        }
    }
    return out.str();
}

bool
CMD_Manager::countIteration()
{
    if (myBudgetExceeded)
        return false;
    ++myIterations;
    const CMD_Budget &b = myBudgets[getEffectiveTrust()];
    if (b.iterations > 0 && myIterations > b.iterations) {
        char text[128];
        std::snprintf(text, sizeof(text),
                      "Error:  script stopped after its budget of %lld loop "
                      "iterations\n",
                      b.iterations);
        stopRun(text);
        return false;
    }
    return checkBudget();
}

void
CMD_Manager::stopRun(const char *why, bool quiet)
{
    if (myBudgetExceeded)
        return;
    myBudgetExceeded = true;
    if (!quiet) {
        *myErr << prefixOf(getTopSource(), "): ") << why;
        myErr->flush();
        std::string text = why;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.compare(0, 8, "Error:  ") == 0)
            text.erase(0, 8);
        addNotice(false, text);
    }
    while (mySources.size() > 1)
        popSource(0);
    if (auto loop = mySources[0]->takeLoop())
        retireLoop(std::move(loop));
    myPendingBreak = 0;
    myPendingContinue = 0;
}

// ---------------------------------------------------------------------
// Running lines

const char *
CMD_Manager::execute(const char *line)
{
    if (!line)
        line = "";
    // Each nested execute recurses on the thread's stack: an alias whose
    // expression executes itself would overrun it before any budget ran
    // out, so nesting stops here with an error.
    if (myExecuteDepth >= MAX_EXECUTE_DEPTH) {
        err(1) << "Error:  commands nested too deeply\n";
        addNotice(true, "commands nested too deeply");
        return myPendingRead.c_str();
    }
    const bool outer = myExecuteDepth == 0 && myRunScopes == 0;
    if (outer)
        startRun();
    else if (!countIteration())
        // A nested run (execute from an expression) counts against the
        // budget of the run it belongs to.
        return myPendingRead.c_str();
    // Nodes and expressions a command destroys while another command or
    // an evaluation up the stack still uses them are freed when the
    // outermost run ends.
    UT_InUseScope inUse;
    ++myExecuteDepth;

    // A read synth content asked is answered only by a line synth content
    // gives: a line of the user's (the console's) never goes to it, nor
    // runs inside the synth's scripts that wait for it. The read gets no
    // line, those scripts end, and the line runs as the command it is.
    if (!myPendingRead.empty() && myPendingReadTrust == CMD_SYNTH &&
        getCallerTrust() != CMD_SYNTH) {
        myPendingRead.clear();
        while (mySources.size() > 1 && getEffectiveTrust() == CMD_SYNTH)
            popSource(0);
    }
    const size_t n = mySources.size();
    const bool readPending = !myPendingRead.empty();
    CMD_Source *first = getTopSource();
    const bool loopWasReady = first->getLoop() && first->isLoopReady();

    processLine(line);

    std::string next;
    while (myPendingRead.empty() && !myBudgetExceeded) {
        bool go = (mySources.size() > 1 && (n == 1 || readPending)) ||
                  (n == 1 && first->getLoop() && first->isLoopReady() &&
                   !loopWasReady);
        if (!go || !checkBudget())
            break;
        CMD_Source *top = getTopSource();
        CMD_LineForm *form = nullptr;
        if (!readLine(top, next, &form)) {
            if (mySources.size() == 1)
                break;
            popSource(1);
            continue;
        }
        // A synth script that ended left its caller's line behind; the
        // caller's next line runs.
        myScriptEnded = false;
        if (form) {
            // A line of a ready loop: never added to the history.
            int saved = myExecFlags;
            myExecFlags &= ~CMD_EXEC_ADD_HISTORY;
            runLineForm(*form);
            myExecFlags = saved;
        } else {
            processLine(next);
        }
    }

    --myExecuteDepth;
    if (outer) {
        myRetiredLoops.clear();
        myRetired.clear();
        runDeferredCommands();
    }
    return myPendingRead.c_str();
}

const char *
CMD_Manager::execute(const char *line, int history, std::ostream *out,
                     std::ostream *err, int alias)
{
    std::ostream *savedOut = myOut;
    std::ostream *savedErr = myErr;
    int savedFlags = myExecFlags;
    if (out)
        myOut = out;
    if (err)
        myErr = err;
    myExecFlags = (history ? CMD_EXEC_HISTORY : 0) | (alias ? CMD_EXEC_ALIAS : 0);
    execute(line);
    myExecFlags = savedFlags;
    myOut = savedOut;
    myErr = savedErr;
    return myPendingRead.c_str();
}

bool
CMD_Manager::readLine(CMD_Source *source, std::string &line,
                      CMD_LineForm **form)
{
    *form = nullptr;
    if (source->getLoop() && source->isLoopReady()) {
        // A split line runs as it is unless the line goes to a pending
        // read or through history substitution.
        const bool split =
            myPendingRead.empty() && source == getTopSource() &&
            !((myExecFlags & CMD_EXEC_HISTORY) && mySources.size() == 1 &&
              source->isInteractive());
        if (const char *l = source->getLoop()->nextLine(split ? form
                                                              : nullptr)) {
            if (!*form)
                line = l;
            return true;
        }
        // The loop has finished: reading goes on from the stream.
        if (auto loop = source->takeLoop())
            retireLoop(std::move(loop));
    }
    return source->readStreamLine(line);
}

void
CMD_Manager::processLine(const std::string &line)
{
    CMD_Source *s = getTopSource();
    if (s->getLoop() && !s->isLoopReady()) {
        if (!s->getLoop()->addLine(line))
            s->setLoopReady(1);
        return;
    }
    if (!myPendingRead.empty()) {
        assignRead(line);
        myPendingRead.clear();
        return;
    }
    int saved = myExecFlags;
    if (mySources.size() > 1 || (s->getLoop() && s->isLoopReady()))
        myExecFlags &= ~CMD_EXEC_ADD_HISTORY;
    splitLine(line, 0);
    myExecFlags = saved;
}

void
CMD_Manager::splitLine(const std::string &line, int fromScan)
{
    // The text is the line from its first non-blank character, or a copy
    // when history substitution changes it.
    std::string substituted;
    const std::string *source = &line;
    size_t start = 0;
    if (!fromScan) {
        size_t p = 0;
        while (p < line.size() && isBlank(line[p]))
            ++p;
        CMD_Source *s = getTopSource();
        if (p == line.size() || line[p] == '#') {
            if (s->getRefresh() && myRefreshFn)
                myRefreshFn(myRefreshData);
            return;
        }
        start = p;
        if ((myExecFlags & CMD_EXEC_HISTORY) && mySources.size() == 1 &&
            s->isInteractive()) {
            substituted = line.substr(p);
            s->getHistory().substitute(*this, substituted, MAX_LINE, *myErr);
            if (myExecFlags & CMD_EXEC_ADD_HISTORY)
                s->getHistory().add(substituted);
            source = &substituted;
            start = 0;
        }
    }
    const std::string &text = *source;

    if (mySplitDepth == myPieceBuffers.size())
        myPieceBuffers.push_back(std::make_unique<std::string>());
    std::string &piece = *myPieceBuffers[mySplitDepth];
    DepthScope depthScope(mySplitDepth);
    bool tooLong = false;
    if (!scanPieces(text, start, piece, tooLong, [this](std::string &p) {
            runPiece(p);
            return !(myBudgetExceeded || myScriptEnded);
        }))
        return;
    if (tooLong)
        *myErr << prefixOf(getTopSource(), ") ")
               << "Warning:  command line too long\n";
    runPiece(piece);
}

std::unique_ptr<CMD_LineForm>
CMD_Manager::makeLineForm(const std::string &line)
{
    size_t p = 0;
    while (p < line.size() && isBlank(line[p]))
        ++p;
    if (p == line.size() || line[p] == '#' ||
        myLineFormBytes >= myLineFormBudget)
        return nullptr;
    auto form = std::make_unique<CMD_LineForm>();
    std::string piece;
    auto keep = [&form](std::string &text) {
        form->pieces.emplace_back();
        CMD_PieceForm &f = form->pieces.back();
        f.text = text;
        f.first = firstWord(text, &f.firstEnd);
        CMDplanPiece(f);
    };
    scanPieces(line, p, piece, form->tooLong, [&keep](std::string &text) {
        keep(text);
        return true;
    });
    keep(piece);
    form->pieces.shrink_to_fit();
    const size_t bytes = form->bytes();
    if (bytes > myLineFormBudget - myLineFormBytes)
        return nullptr;
    myLineFormBytes += bytes;
    return form;
}

void
CMD_Manager::lineFormFreed(size_t bytes)
{
    myLineFormBytes -= std::min(bytes, myLineFormBytes);
}

void
CMD_Manager::runLineForm(CMD_LineForm &form)
{
    // What splitLine does with the line's text, from the kept pieces.
    const size_t last = form.pieces.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        runPiece(form.pieces[i].text, &form.pieces[i]);
        if (myBudgetExceeded || myScriptEnded)
            return;
    }
    if (form.tooLong)
        *myErr << prefixOf(getTopSource(), ") ")
               << "Warning:  command line too long\n";
    runPiece(form.pieces[last].text, &form.pieces[last]);
}

void
CMD_Manager::runPiece(const std::string &piece, CMD_PieceForm *form)
{
    if (!myNoAlias && (myExecFlags & CMD_EXEC_ALIAS) && myAliases.size()) {
        size_t end = 0;
        std::string own;
        if (!form)
            own = firstWord(piece, &end);
        else
            end = form->firstEnd;
        const std::string &word = form ? form->first : own;
        if (!word.empty()) {
            if (CMD_Alias *a = myAliases.find(word)) {
                // Each alias use counts against the budget: aliases that
                // run themselves through execute must end.
                if (!countIteration())
                    return;
                std::string text = a->value + piece.substr(end);
                int saved = myExecFlags;
                myExecFlags &= ~(CMD_EXEC_ALIAS | CMD_EXEC_HISTORY);
                CMD_ContentScope content(*this, a->untrusted);
                splitLine(text, 1);
                myExecFlags = saved;
                return;
            }
        }
    }
    runCommand(piece, form);
}

void
CMD_Manager::runCommand(const std::string &piece, CMD_PieceForm *form)
{
    // Nothing more of a line whose synth script ended runs, not even from
    // the expressions of its words; nor once the run's budget, or the
    // frame's, is used up.
    if (myScriptEnded || !checkBudget())
        return;
    EXPRclearError();
    makeCurrent();
    EvalScope evalScope(*this);

    CMD_Source *source = getTopSource();
    std::string own;
    if (!form)
        own = firstWord(piece);
    const std::string &word = form ? form->first : own;

    // A loop header starts building a loop in the top source. The command
    // of the first word is kept: it is the command run when expansion
    // leaves that word as it is. A split line keeps it between passes
    // while no command is installed.
    int firstIdx = -1;
    const int commandCount = getCommandCount();
    if (!word.empty()) {
        if (form && form->commandCount == commandCount) {
            firstIdx = form->commandIndex;
        } else {
            firstIdx = findCommand(word.c_str(), 0);
            if (form) {
                form->commandIndex = firstIdx;
                form->commandCount = commandCount;
            }
        }
        int idx = firstIdx;
        if (idx >= 0 && isLoopName(getCommand(idx)->getName())) {
            if (source->getLoop()) {
                *myErr << prefixOf(source, ") ")
                       << "Warning: bad loop building in CMD\n";
                // The loop that is running goes on; replacing it under
                // its own feet would lose the lines it is giving out.
                return;
            }
            std::unique_ptr<CMD_Loop> loop = createLoop(piece, 0);
            if (!loop)
                return;
            if (!loop->start(source->isRunning()))
                return;
            if (myBudgetExceeded || getTopSource() != source)
                return;
            source->setLoop(std::move(loop));
            return;
        }
    }

    const bool isIf = isWord(word, "if");
    const bool isElse = isWord(word, "else");
    const bool conditional = isIf || isElse || isWord(word, "endif");
    if (!conditional && !source->isRunning())
        return;
    // Block words in code that does not run change only the block levels;
    // their words are not expanded, so nothing in them is evaluated.
    if (isIf && !source->isRunning()) {
        if (source->pushIf(CMD_IF_NONE))
            source->setIfState(CMD_IF_SKIPPED);
        return;
    }
    if (isElse && source->getIfDepth() > 0) {
        int state = source->getIfState();
        if (state == CMD_IF_RUNNING)
            source->setIfState(CMD_IF_DONE);
        if (state == CMD_IF_RUNNING || state == CMD_IF_DONE ||
            state == CMD_IF_SKIPPED)
            return;
    }

    // Expansion and word splitting.
    const size_t before = mySources.size();
    if (myCommandDepth == myWordBuffers.size())
        myWordBuffers.push_back(std::make_unique<WordBuffers>());
    WordBuffers &buffers = *myWordBuffers[myCommandDepth];
    DepthScope depthScope(myCommandDepth);
    std::vector<std::string> &words = buffers.words;
    bool tooLong = false;
    if (form)
        CMDexpandPiece(*form, words, buffers.scratch, expandVariable,
                       expandExpression, &tooLong);
    else
        CMDexpandWords(piece.c_str(), words, MAX_WORDS, expandVariable,
                       expandExpression, &tooLong);
    if (myBudgetExceeded || myScriptEnded)
        return;
    if (tooLong)
        *myErr << prefixOf(source, ") ") << "Warning:  command line too long\n";
    if (words.empty())
        return;

    // set and if of a split line go straight to their work when the words
    // still start with the line's first word.
    if (form && firstIdx >= 0 && getCommandCount() == commandCount &&
        words[0] == word) {
        CMD_Command *command = getCommand(firstIdx);
        const CMD_QuickCommand quick = CMDquickCommandOf(command, words);
        if (quick != CMD_QUICK_NONE &&
            command->getSynthAccess() != CMD_SYNTH_REFUSED) {
            if (holdNodeChange(command, words))
                return;
            if (mySources.size() != before)
                myScopeOverride = (int)before;
            CMDrunQuickCommand(*this, quick, words);
            myScopeOverride = -1;
            finishCommand();
            return;
        }
    }

    // Output redirection.
    RedirectGuard redirect(*this);
    std::vector<std::string> &argv = buffers.argv;
    argv.clear();
    const bool noRedirect = isWord(words[0], "if") ||
                            isWord(words[0], "else") ||
                            isWord(words[0], "endif");
    bool taken = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (!noRedirect && i + 1 < words.size()) {
            if (!taken && w[0] == '>' &&
                (isWord(w, ">") || isWord(w, ">>") || isWord(w, ">&"))) {
                taken = true;
                const std::string &name = words[i + 1];
                ++i;
                bool valid = true;
                for (char c : name)
                    if (!std::isgraph((unsigned char)c))
                        valid = false;
                const bool synth = isSynthMode();
                if (synth && !CMDisScratchName(name))
                    valid = false;
                if (!valid) {
                    *myErr << "Invalid filename for redirection\n";
                    return;
                }
                std::string path = name;
                if (synth) {
                    const std::string &dir = getSynthScratchDir();
                    if (dir.empty()) {
                        *myErr << "Unable to redirect output to " << name
                               << "\n";
                        return;
                    }
                    path = dir + "/" + name;
                }
                // At synth trust the door writes only into the scratch
                // folder and never through a symbolic link planted there.
                std::unique_ptr<std::ostream> file = vfsOpenWrite(
                    path.c_str(), VFS_Purpose::USER_FILE, getDataAccess(),
                    w == ">>" ? VFS_WriteMode::APPEND
                              : VFS_WriteMode::REPLACE);
                if (!file) {
                    *myErr << "Unable to redirect output to " << name << "\n";
                    return;
                }
                redirect.file = std::move(file);
                redirect.out = myOut;
                redirect.err = myErr;
                redirect.active = true;
                myOut = redirect.file.get();
                if (isWord(w, ">&"))
                    myErr = redirect.file.get();
                continue;
            }
            if (isWord(w, "<")) {
                *myErr << prefixOf(source, "): ")
                       << "Currently no input redirection: from "
                       << words[i + 1] << "\n";
                return;
            }
        }
        argv.push_back(std::move(words[i]));
    }
    if (argv.empty())
        return;

    // Lookup.
    int idx = argv[0] == word && getCommandCount() == commandCount
                  ? firstIdx
                  : findCommand(argv[0].c_str(), 0);
    if (idx == -2) {
        *myErr << "Command '" << argv[0] << "' not specific enough\n\r";
        closeScripts();
        return;
    }
    if (idx == -1) {
        // A word that names a script the content may read runs it: the
        // lookup goes through the same opener as cmdread, so a synth finds
        // only the members of its archive. The stream is closed at once.
        bool script = false;
        VFS_Entry *entry = nullptr;
        const CMD_ScriptOpener *opener = nullptr;
        if (std::istream *stream = openScript(argv[0].c_str(), &entry, &opener)) {
            script = true;
            if (opener->close)
                opener->close(stream, entry, opener->data);
            else
                delete stream;
        }
        if (script)
            idx = findCommand("cmdread", 1);
        if (idx < 0) {
            closeScripts();
            *myErr << "Unknown command: " << argv[0] << "\n\r";
            return;
        }
        argv.insert(argv.begin(), "cmdread");
    }
    CMD_Command *command = getCommand(idx);
    if (holdNodeChange(command, argv))
        return;
    dispatch(command, argv, before);
}

void
CMD_Manager::dispatch(CMD_Command *command, std::vector<std::string> &argv,
                      size_t before)
{
    // Most commands have few words: their pointers stay on the stack.
    char *few[16];
    std::vector<char *> many;
    char **ptrs = few;
    if (argv.size() + 1 > sizeof(few) / sizeof(few[0])) {
        many.resize(argv.size() + 1);
        ptrs = many.data();
    }
    for (size_t i = 0; i < argv.size(); ++i)
        ptrs[i] = &argv[i][0];
    ptrs[argv.size()] = nullptr;

    CMD_Args args;
    args.setArgs((int)argv.size(), ptrs);
    args.initialize(myOut, myErr, getTopSource());
    args.setCommand(command);
    if (command->getSynthAccess() == CMD_SYNTH_REFUSED && isSynthMode()) {
        // Told once a frame: a synth may ask again and again.
        refuseCommand(&args, std::string(command->getName()) + ":  " +
                                 command->getRefusal() +
                                 " is not allowed for a synth");
        return;
    }
    args.parse(command->getOptions());
    if (mySources.size() != before)
        myScopeOverride = (int)before;
    if (args.argc() < 0)
        *myErr << "Invalid option for command\n";
    else if (command->getHandler())
        command->getHandler()(args);
    myScopeOverride = -1;
    finishCommand();
}

void
CMD_Manager::finishCommand()
{
    reportErrors(getTopSource());
    myOut->flush();
    myErr->flush();
    CMD_Source *top = getTopSource();
    if (top->getRefresh() && myRefreshFn)
        myRefreshFn(myRefreshData);
}

bool
CMD_Manager::holdNodeChange(CMD_Command *command,
                            const std::vector<std::string> &argv)
{
    if (CHgetEvaluationDepth() == 0 || !changesNodes(command->getName()))
        return false;
    // An expression of a node is being evaluated: deleting or replacing
    // nodes, channels or parameters now would free what it runs on.
    if (isSynthMode()) {
        // Refused, and told once a frame: an operator may ask again on
        // every sample.
        std::string text = std::string(command->getName()) +
                           ": not allowed while an expression is evaluated";
        if (refuseCommand(nullptr, "Error:  " + text)) {
            addNotice(true, text);
            // The node's error, already told above.
            if (myExpressionDepth == 0)
                UTaddErrorRecord(new UT_Error("Common", UT_ERR_TEXT,
                                              text.c_str(),
                                              UT_SEVERITY_ERROR));
        }
        return true;
    }
    myDeferred.push_back(argv);
    CHrequestEvaluationDone();
    return true;
}

void
CMD_Manager::runDeferredCommands()
{
    if (CHgetEvaluationDepth() > 0 || myExecuteDepth > 0 || myRunScopes > 0)
        return;
    while (!myDeferred.empty()) {
        std::vector<std::vector<std::string>> batch;
        batch.swap(myDeferred);
        for (std::vector<std::string> &argv : batch) {
            int idx = findCommand(argv[0].c_str(), 1);
            if (idx < 0)
                continue;
            ++myExecuteDepth;
            startRun();
            dispatch(getCommand(idx), argv, mySources.size());
            --myExecuteDepth;
        }
        myRetiredLoops.clear();
        myRetired.clear();
    }
}

void
CMD_Manager::reportErrors(CMD_Source *source)
{
    UT_ErrorManager *em = UTgetErrorManager();
    if (em->getNumErrors() > 0) {
        UT_String text;
        em->getErrorMessages(text, 0, 1);
        if (text.buffer() && *text.buffer())
            *myErr << prefixOf(source, "): ") << text.buffer() << "\n";
        em->clearErrors();
    }
    if (EXPRerrorNumber != 0) {
        int n = EXPRerrorNumber;
        if (n < 0 || n > 11)
            n = EXPR_ERR_UNKNOWN;
        *myErr << "Expression error: " << EXPRerrorTexts[n] << "\n";
        EXPRclearError();
    }
}

void
CMD_Manager::assignRead(const std::string &line)
{
    const int global = myPendingReadGlobal;
    UT_String text(line.c_str(), 1);
    UT_String names(myPendingRead.c_str(), 1);
    char *words[512];
    char *vars[512];
    int nw = text.parseArgs(words, 512);
    if (nw < 0)
        nw = 511;
    int nv = names.parseArgs(vars, 512);
    if (nv < 0)
        nv = 511;
    CMD_VarTable &scope = getLocalScope();
    for (int i = 0; i < nv; ++i) {
        const char *name = vars[i];
        if (!isValidVariableName(name)) {
            err(1) << "Invalid variable name: " << name << "\n";
            continue;
        }
        std::string value;
        if (i < nw) {
            if (i == nv - 1) {
                for (int k = i; k < nw; ++k) {
                    if (k > i)
                        value += ' ';
                    value += words[k];
                }
            } else {
                value = words[i];
            }
        }
        if (isSynthMode() && refuseProtected(name))
            continue;
        CMD_Variable *v = &scope != &getGlobals() ? scope.find(name) : nullptr;
        if (v) {
            v->value = value;
            v->flags |= CMD_VAR_CHANGED;
            if (!std::strcmp(name, "noalias"))
                updateNoAlias();
        } else {
            setVariableUnchecked(name, value.c_str(), global ? 0 : 1);
        }
    }
}

void
CMD_Manager::setPendingRead(const std::string &names, int global)
{
    myPendingRead = names;
    myPendingReadGlobal = global;
    myPendingReadTrust = getEffectiveTrust();
}

// ---------------------------------------------------------------------
// Commands

void
CMD_Manager::installCommand(const char *name, const char *options,
                            CMD_Handler handler, CMD_SynthAccess access,
                            const char *refusal)
{
    if (!name)
        return;
    CMD_CommandSet &set = *myCommands;
    auto it = set.names.find(name);
    if (it != set.names.end()) {
        CMD_Command *old = it->second;
        auto *rec =
            new CMD_Command(name, options, handler, old, access, refusal);
        rec->setIndex(old->getIndex());
        for (CMD_Command *&c : set.list)
            if (c == old)
                c = rec;
        it->second = rec;
        return;
    }
    auto *rec =
        new CMD_Command(name, options, handler, nullptr, access, refusal);
    rec->setIndex((int)set.list.size());
    set.list.push_back(rec);
    set.names.emplace(name, rec);
    set.sorted = false;
}

void
CMD_Manager::setChangesNodes(const char *name)
{
    if (name)
        myCommands->changesNodes.insert(name);
}

bool
CMD_Manager::changesNodes(const char *name) const
{
    return name && myCommands->changesNodes.count(name) != 0;
}

int
CMD_Manager::findCommand(const char *name, int exactOnly)
{
    CMD_CommandSet &set = *myCommands;
    if (!name || set.list.empty())
        return -1;
    if (!set.sorted) {
        std::sort(set.list.begin(), set.list.end(),
                  [](const CMD_Command *a, const CMD_Command *b) {
                      return std::strcmp(a->getName(), b->getName()) < 0;
                  });
        for (size_t i = 0; i < set.list.size(); ++i)
            set.list[i]->setIndex((int)i);
        set.sorted = true;
    }
    auto it = set.names.find(name);
    if (it != set.names.end())
        return it->second->getIndex();
    if (exactOnly)
        return -1;
    const size_t n = std::strlen(name);
    int lo = 0, hi = (int)set.list.size() - 1, found = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strncmp(set.list[mid]->getName(), name, n);
        if (c == 0) {
            found = mid;
            break;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0)
        return -1;
    if ((found + 1 < (int)set.list.size() &&
         !std::strncmp(set.list[found + 1]->getName(), name, n)) ||
        (found > 0 && !std::strncmp(set.list[found - 1]->getName(), name, n)))
        return -2;
    return found;
}

CMD_Command *
CMD_Manager::getCommand(int index)
{
    if (index < 0 || index >= (int)myCommands->list.size())
        return nullptr;
    return myCommands->list[index];
}

int
CMD_Manager::getCommandCount() const
{
    return (int)myCommands->list.size();
}

const char *
CMD_Manager::getCommandOptions(const char *name)
{
    int idx = findCommand(name, 1);
    return idx >= 0 ? getCommand(idx)->getOptions() : nullptr;
}

void
CMD_Manager::listCommands(std::ostream &os)
{
    std::vector<std::string> names;
    size_t longest = 0;
    for (CMD_Command *c : myCommands->list) {
        if (!*c->getName())
            continue;
        names.push_back(c->getName());
        longest = std::max(longest, names.back().size());
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
        return;
    int columns = 78 / (int)(longest + 1);
    if (columns < 1)
        columns = 1;
    int width = 78 / columns;
    int count = (int)names.size();
    int rows = count / columns;
    int extra = count % columns;
    // Column c holds rows + 1 names when c < extra.
    std::vector<int> start(columns + 1, 0);
    for (int c = 0; c < columns; ++c)
        start[c + 1] = start[c] + rows + (c < extra ? 1 : 0);
    int totalRows = rows + (extra ? 1 : 0);
    char buf[256];
    for (int r = 0; r < totalRows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int i = start[c] + r;
            if (i >= start[c + 1])
                continue;
            std::snprintf(buf, sizeof(buf), "%-*s", width, names[i].c_str());
            os << buf;
        }
        os << "\n";
    }
}

// ---------------------------------------------------------------------
// Variables

namespace {

// The session's globals that synth content reads too: the ones the program
// defines (the constants and the name of the loaded project).
bool isProgramVariable(const std::string &name)
{
    return name == "PI" || name == "E" || name == "KVNNAME" ||
           name == "PROJECT";
}

} // namespace

CMD_VarTable &
CMD_Manager::getLocalScope()
{
    CMD_Source *source = getTopSource();
    if (myScopeOverride >= 1 && myScopeOverride <= (int)mySources.size() - 1)
        source = mySources[myScopeOverride - 1].get();
    return localsOf(source);
}

CMD_VarTable &
CMD_Manager::localsOf(CMD_Source *source)
{
    if (isSynthMode() && !source->isSynth())
        return mySynthGlobals;
    return source->getLocals();
}

CMD_Variable *
CMD_Manager::findVariable(const char *name)
{
    if (!name)
        return nullptr;
    std::string key = std::strcmp(name, "KVNBASE") ? name : "PROJECT";
    const bool synth = isSynthMode();
    for (size_t i = mySources.size(); i-- > 0;)
        if (!synth || mySources[i]->isSynth())
            if (CMD_Variable *v = mySources[i]->getLocals().find(key))
                return v;
    if (!synth)
        return myGlobals.find(key);
    if (CMD_Variable *v = mySynthGlobals.find(key))
        return v;
    return isProgramVariable(key) ? myGlobals.find(key) : nullptr;
}

const char *
CMD_Manager::getVariableValue(const char *name)
{
    if (isMachinePathName(name))
        if (const char *hidden = hiddenFromSynth(name))
            return hidden;
    if (CMD_Variable *v = findVariable(name))
        return v->value.c_str();
    if (const char *s = readSynthEnv(name))
        return s;
    if (!name || isSynthMode())
        return nullptr;
    const char *e = UTgetEnv(name);
    return e ? e : SYSgetEnv(name);
}

const char *
CMD_Manager::getVariableValue(const char *name, const CH_EvalContext &ctx,
                              int *timeDependent)
{
    if (const char *v = CH_Manager::getVariableValue(name, ctx, timeDependent))
        return v;
    if (isMachinePathName(name))
        if (const char *hidden = hiddenFromSynth(name))
            return hidden;
    if (CMD_Variable *v = findVariable(name))
        return v->value.c_str();
    if (const char *s = readSynthEnv(name))
        return s;
    // Unknown to the manager: the expansion reads the process environment
    // next, and for synth content not at all (a name only the user's
    // environment holds is unknown to a synth).
    return nullptr;
}

bool
CMD_Manager::refuseProtected(const char *name)
{
    if (!isProtectedName(name))
        return false;
    err(1) << "Warning:  " << name << " is protected and keeps its value\n";
    return true;
}

void
CMD_Manager::setVariable(const char *name, const char *value, int local)
{
    if (!name)
        return;
    if (isSynthMode() && refuseProtected(name))
        return;
    setVariableUnchecked(name, value, local);
}

void
CMD_Manager::setVariableUnchecked(const char *name, const char *value,
                                  int local)
{
    if (!value)
        value = "";
    // A new variable's name and value, and its copy in the environment.
    if (!allowsBytes(nullptr, "set",
                     3 * (int64_t)(std::strlen(name) + std::strlen(value))))
        return;
    CMD_VarTable &scope = getLocalScope();
    CMD_VarTable &globals = getGlobals();
    CMD_Variable *v = &scope != &globals ? scope.find(name) : nullptr;
    if (v) {
        v->value = value;
        v->flags |= CMD_VAR_CHANGED;
    } else if (local && &scope != &globals) {
        if (CMD_Variable *v2 = scope.findOrCreate(name)) {
            v2->value = value;
            v2->flags |= CMD_VAR_CHANGED;
        }
    } else {
        // A global, or a local of synth content whose locals are its
        // globals: a global it exported stays exported.
        bool created = false;
        CMD_Variable *v2 = globals.findOrCreate(name, &created);
        if (!v2)
            return;
        v2->value = value;
        v2->flags |= CMD_VAR_CHANGED;
        if (created && !local)
            v2->flags |= CMD_VAR_EXPORTED;
        if (v2->flags & CMD_VAR_EXPORTED)
            exportVariable(name, value);
    }
    if (!std::strcmp(name, "noalias"))
        updateNoAlias();
}

void
CMD_Manager::exportVariable(const char *name, const char *value)
{
    if (isSynthMode()) {
        mySynthEnv[name] = value;
        return;
    }
    mySynthEnv.erase(name);
    UTsetEnv(name, value);
}

void
CMD_Manager::unexportVariable(const char *name)
{
    if (isSynthMode()) {
        mySynthEnv.erase(name);
        return;
    }
    mySynthEnv.erase(name);
    UTunsetEnv(name);
}

void
CMD_Manager::unsetVariable(const char *name)
{
    if (!name)
        return;
    if (isSynthMode() && refuseProtected(name))
        return;
    CMD_VarTable &globals = getGlobals();
    CMD_VarTable &locals = localsOf(getTopSource());
    if (&locals == &globals || !locals.remove(name)) {
        CMD_Variable *v = globals.find(name);
        if (v) {
            bool exported = (v->flags & CMD_VAR_EXPORTED) != 0;
            globals.remove(name);
            if (exported)
                unexportVariable(name);
        }
    }
    if (!std::strcmp(name, "noalias"))
        updateNoAlias();
}

void
CMD_Manager::clearVariables()
{
    std::vector<CMD_Variable *> all;
    getGlobals().entries(all);
    std::vector<std::string> names;
    for (CMD_Variable *v : all)
        names.push_back(v->name);
    const bool synth = isSynthMode();
    for (const std::string &n : names) {
        if (synth && isProtectedName(n.c_str()))
            continue;
        unsetVariable(n.c_str());
    }
    updateNoAlias();
}

void
CMD_Manager::listVariables(std::vector<std::string> &names, int changedOnly)
{
    names.clear();
    std::vector<CMD_Variable *> vars;
    CMD_VarTable &locals = localsOf(getTopSource());
    if (&locals != &getGlobals())
        locals.entries(vars);
    std::vector<CMD_Variable *> globals;
    getGlobals().entries(globals);
    vars.insert(vars.end(), globals.begin(), globals.end());
    for (CMD_Variable *v : vars)
        if (!changedOnly || (v->flags & CMD_VAR_CHANGED))
            names.push_back(v->name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

int
CMD_Manager::countChangedVariables()
{
    int count = 0;
    std::vector<CMD_Variable *> vars;
    CMD_VarTable &locals = localsOf(getTopSource());
    if (&locals != &getGlobals())
        locals.entries(vars);
    std::vector<CMD_Variable *> globals;
    getGlobals().entries(globals);
    vars.insert(vars.end(), globals.begin(), globals.end());
    for (CMD_Variable *v : vars) {
        if (v->flags & CMD_VAR_CHANGED) {
            ++count;
            v->flags &= ~CMD_VAR_CHANGED;
        }
    }
    return count;
}

void
CMD_Manager::setProjectVariables(const char *fileName)
{
    if (!fileName)
        return;
    // The name's variables are expanded before it is made a full path: a
    // name in "$KELVO" would otherwise become a folder of that name below
    // the current one. A name given in "$KELVO" itself leaves KELVO alone.
    // Synth content expands the name without the user's environment (its
    // "$HOME/x.kvn" must not make PROJECT the user's folder name).
    const bool synth = isSynthMode();
    const std::string raw = fileName;
    UT_String expanded(fileName, 1);
    expanded.expandVariables(synth ? UTlookupNothing : nullptr);
    const std::string path = UTgetFullPath(expanded.buffer() ? expanded.buffer() : "");
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t rawSlash = raw.rfind('/');
    std::string rawDir = rawSlash == std::string::npos ? "" : raw.substr(0, rawSlash);
    auto setGlobal = [this](const char *name, const std::string &value) {
        if (CMD_Variable *v = getGlobals().findOrCreate(name)) {
            v->value = value;
            v->flags |= CMD_VAR_CHANGED;
        }
    };
    // Synth content changes the manager's own copy of the environment; the
    // process environment and the search path built from it stay as they
    // were.
    if (rawDir != "$KELVO") {
        setGlobal("KELVO", dir);
        if (synth)
            mySynthEnv["KELVO"] = dir;
        else
            UTsetEnv("KELVO", dir.c_str());
    }
    size_t last = dir.rfind('/');
    std::string project = last == std::string::npos ? dir : dir.substr(last + 1);
    setGlobal("PROJECT", project.empty() ? std::string("default") : project);
    setGlobal("KVNNAME", file);
    if (!synth)
        UTbuildSearchPath();
}

int
CMD_Manager::isValidVariableName(const char *name) const
{
    if (!name)
        return 0;
    for (const CH_LocalVariable *v = CH_Manager::getGlobalVariableTable();
         v && v->name; ++v)
        if (v->name[0] == name[0] && !std::strcmp(v->name, name))
            return 0;
    if (*name >= '0' && *name <= '9')
        return 0;
    for (const char *p = name; *p; ++p) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9') || c == '_'))
            return 0;
    }
    return 1;
}

void
CMD_Manager::updateNoAlias()
{
    myNoAlias = 0;
    for (const auto &s : mySources)
        if (s->getLocals().find("noalias"))
            myNoAlias = 1;
}

// Aliases.

const char *
CMD_Manager::getAlias(const char *name) const
{
    if (!name)
        return nullptr;
    CMD_Alias *a = myAliases.find(name);
    return a ? a->value.c_str() : nullptr;
}

void
CMD_Manager::setAlias(const char *name, const char *value)
{
    if (!name)
        return;
    if (!allowsBytes(nullptr, "alias",
                     2 * (int64_t)std::strlen(name) +
                         (int64_t)std::strlen(value ? value : "")))
        return;
    if (CMD_Alias *a = myAliases.findOrCreate(name)) {
        a->value = value ? value : "";
        a->untrusted = isSynthMode();
    }
}

void
CMD_Manager::removeAlias(const char *name)
{
    if (name)
        myAliases.remove(name);
}

void
CMD_Manager::removeAllAliases()
{
    myAliases.clear();
}

// ---------------------------------------------------------------------
// Sources

std::istream *
CMD_Manager::openScript(const char *name, VFS_Entry **entry,
                        const CMD_ScriptOpener **opener)
{
    *entry = nullptr;
    *opener = isSynthMode() ? &mySynthOpener : &theVfsOpener;
    if (!(*opener)->open)
        return nullptr;
    // The built-in openers are told which manager asks.
    void *data = (*opener)->data;
    if ((*opener)->open == vfsOpen || (*opener)->open == synthOpen)
        data = this;
    return (*opener)->open(name, entry, data);
}

CMD_Source *
CMD_Manager::openSource(const char *fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    // A script that reads itself would open sources without end (each one
    // an open file and a stream): past this depth the open fails with an
    // error and the scripts below go on.
    if (mySources.size() >= (size_t)MAX_SOURCES) {
        err(1) << "Error:  scripts nested too deeply: " << fileName << "\n";
        return nullptr;
    }
    if (!countIteration())
        return nullptr;
    VFS_Entry *entry = nullptr;
    const CMD_ScriptOpener *opener = nullptr;
    std::istream *stream = openScript(fileName, &entry, &opener);
    if (!stream)
        return nullptr;
    CMD_Source *top = getTopSource();
    if (entry && top->getEntry() == entry) {
        if (opener->close)
            opener->close(stream, entry, opener->data);
        else
            delete stream;
        return top;
    }
    // A member of the synth is synth content whoever opens it.
    const bool synth = isSynthMode() || isSynthMember(entry);
    mySources.push_back(std::make_unique<CMD_Source>(
        fileName, stream, entry, opener, 0, synth ? 1 : 0));
    return getTopSource();
}

void
CMD_Manager::retireLoop(std::unique_ptr<CMD_Loop> loop)
{
    if (!loop)
        return;
    // The loop stops counting as live now; its memory is kept until the
    // outermost run ends, since its lines may still be in use up the stack.
    loop->retire();
    if (myExecuteDepth > 0)
        myRetiredLoops.push_back(std::move(loop));
}

void
CMD_Manager::retireSource(std::unique_ptr<CMD_Source> source)
{
    if (auto loop = source->takeLoop())
        retireLoop(std::move(loop));
    source->shutdown();
    if (myExecuteDepth > 0)
        myRetired.push_back(std::move(source));
}

void
CMD_Manager::popSource(int warn)
{
    if (mySources.size() <= 1)
        return;
    std::unique_ptr<CMD_Source> source = std::move(mySources.back());
    mySources.pop_back();
    if (warn && source->getLoop() && !source->isLoopReady())
        err(1) << "Invalid loop nesting in " << source->getName() << "\n";
    retireSource(std::move(source));
    updateNoAlias();
}

void
CMD_Manager::closeScripts()
{
    while (mySources.size() > 1)
        popSource(0);
    myPendingBreak *= 2;
}

std::unique_ptr<CMD_Loop>
CMD_Manager::createLoop(const std::string &line, int depth)
{
    std::string word = firstWord(line);
    std::unique_ptr<CMD_LoopType> type;
    if (word.compare(0, 4, "fore") == 0)
        type = std::make_unique<CMD_ForeachLoop>();
    else if (!word.empty() && word[0] == 'f')
        type = std::make_unique<CMD_ForLoop>();
    else if (!word.empty() && word[0] == 'w')
        type = std::make_unique<CMD_WhileLoop>();
    else {
        *myErr << word << " not implemented currently\n";
        return nullptr;
    }
    size_t p = 0;
    while (p < line.size() && isBlank(line[p]))
        ++p;
    return std::make_unique<CMD_Loop>(*this, getTopSource(), std::move(type),
                                      CMDspaceOperators(line.substr(p)),
                                      depth);
}

int
CMD_Manager::startsLoop(const std::string &line)
{
    std::string word = firstWord(line);
    if (word.empty())
        return 0;
    int idx = findCommand(word.c_str(), 0);
    return idx >= 0 && isLoopName(getCommand(idx)->getName());
}

void
CMD_Manager::expandWords(const char *text, std::vector<std::string> &words,
                         int maxWords, bool *tooLong)
{
    CMDexpandWords(text, words, maxWords, expandVariable, expandExpression,
                   tooLong);
}

int
CMD_Manager::evalConditionText(const char *text)
{
    std::vector<std::string> words;
    expandWords(text, words, MAX_WORDS);
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return CMDevalCondition((int)words.size(), argv.data());
}

void
CMD_Manager::loopDeleted()
{
    if (myLiveLoops > 0)
        --myLiveLoops;
    if (myLiveLoops == 0)
        myPendingBreak = 0;
}

// ---------------------------------------------------------------------
// Prompts, streams, flags

void
CMD_Manager::setPrompt(const char *text)
{
    if (myPrompts.empty())
        myPrompts.push_back(text ? text : "");
    else
        myPrompts.back() = text ? text : "";
}

void
CMD_Manager::pushPrompt(const char *text)
{
    myPrompts.push_back(text ? text : "");
}

void
CMD_Manager::popPrompt()
{
    if (myPrompts.size() > 1)
        myPrompts.pop_back();
}

const char *
CMD_Manager::getTopPrompt() const
{
    return myPrompts.empty() ? "" : myPrompts.back().c_str();
}

void
CMD_Manager::getPrompt(std::string &out)
{
    out.clear();
    CMD_Source *s = getTopSource();
    if (!s->isInteractive())
        return;
    if (!myPendingRead.empty())
        return;
    if (s->getLoop() && !s->isLoopReady()) {
        out = "> ";
        return;
    }
    if (!s->isRunning()) {
        out = "? ";
        return;
    }
    UT_String expanded;
    expandString(getTopPrompt(), expanded, getEvaluateTime(), nullptr);
    out = expanded.buffer() ? expanded.buffer() : "";
}

void
CMD_Manager::printPrompt()
{
    std::string p;
    getPrompt(p);
    if (!p.empty()) {
        *myOut << p;
        myOut->flush();
    }
}

std::ostream *
CMD_Manager::setOutputStream(std::ostream *os)
{
    std::ostream *old = myOut;
    myOut = os ? os : &std::cout;
    return old;
}

std::ostream *
CMD_Manager::setErrorStream(std::ostream *os)
{
    std::ostream *old = myErr;
    myErr = os ? os : &std::cerr;
    return old;
}

std::ostream &
CMD_Manager::err(int prefix)
{
    if (prefix)
        *myErr << prefixOf(getTopSource(), "): ");
    return *myErr;
}

std::string
CMD_Manager::prefixOf(const CMD_Source *source, const char *close)
{
    if (!source || source->getName() == "stdin")
        return std::string();
    return source->getName() + " (" + std::to_string(source->getLineNumber()) +
           close;
}

void
CMD_Manager::clearHistory()
{
    getTopSource()->getHistory().clear();
}

const char *
CMD_Manager::getHistoryLine(int back)
{
    return getTopSource()->getHistory().getLine(back);
}

void
CMD_Manager::getFrameRange(CMD_Args &args, int rangeOption, int stepOption,
                           float &start, float &end, float &step)
{
    if (args.found(rangeOption)) {
        const char *a = args.argp(rangeOption, 0);
        const char *b = args.argp(rangeOption, 1);
        start = a ? (float)std::atof(a) : 0.0f;
        end = b ? (float)std::atof(b) : 0.0f;
    } else {
        // The current frame as a whole number; the time and rate commands
        // set can put it beyond what one holds (or make it not a number).
        // Truncating such a value to int as it stands is undefined and
        // gives a garbage frame, so it is held to the largest floats an
        // int holds first (a NaN to the lowest).
        double frame = CHroundToDigits(
            getEvaluateTime() * getFramesPerSecond() + 1.0f, 5);
        if (!(frame > -2147483520.0))
            frame = -2147483520.0;
        if (frame > 2147483520.0)
            frame = 2147483520.0;
        start = end = (float)(int)frame;
    }
    step = 1.0f;
    if (args.found(stepOption) && args.argp(stepOption, 0))
        step = (float)std::atof(args.argp(stepOption, 0));
    if (step == 0.0f)
        step = 1.0f;
    if (end < start && step > 0.0f)
        step = -step;
    if (end > start && step < 0.0f)
        step = -step;
}

void
CMD_Manager::setSpareFlag(int on)
{
    if (on)
        myFlags |= 2;
    else
        myFlags &= ~2;
}

void
CMD_Manager::callClear()
{
    if (myClearFn)
        myClearFn(myClearData);
}

void
CMD_Manager::endSynthScript(bool whole)
{
    // quit ends every script the synth's content reads: those from the
    // first source synth content opened or, when the manager itself runs
    // at synth trust, all of them and the terminal's loop. exit ends the
    // script being read. Either way the rest of the line is not run: with
    // the synth's source gone it would run at its caller's trust.
    size_t keep = 1;
    if (!whole && mySources.size() > 1)
        keep = mySources.size() - 1;
    else if (myTrust != CMD_SYNTH)
        for (size_t i = 1; i < mySources.size(); ++i)
            if (mySources[i]->isSynth()) {
                keep = i;
                break;
            }
    // The terminal's loop is the synth's only when the manager runs at its
    // trust.
    const bool terminal =
        myTrust == CMD_SYNTH && (whole || mySources.size() == 1);
    while (mySources.size() > keep)
        popSource(0);
    if (terminal) {
        if (auto loop = mySources[0]->takeLoop())
            retireLoop(std::move(loop));
        myPendingBreak = 0;
        myPendingContinue = 0;
    }
    myScriptEnded = true;
}

void
CMD_Manager::exitScript()
{
    if (isSynthMode())
        endSynthScript(false);
    else
        popSource(0);
}

void
CMD_Manager::callQuit()
{
    if (isSynthMode()) {
        endSynthScript(true);
        return;
    }
    if (myQuitFn) {
        myQuitFn(myQuitData);
        return;
    }
    std::cout.flush();
    std::cerr.flush();
    std::exit(0);
}

void
CMDrunDeferredAfterEvaluation()
{
    if (CMD_Manager *mgr = CMD_Manager::getContext())
        mgr->runDeferredCommands();
}
