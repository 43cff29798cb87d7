#include "panels/GAD_Commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "cmd/CMD_Args.h"
#include "cop/COP_Node.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "input/UT_MidiBeatState.h"
#include "io/VFS_Open.h"
#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "panels/GAD_Project.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PlayerView.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "util/UT_NumberString.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {

const char *const theButtonNames[] = {"start", "preroll", "intime",
                                      "stop",  "play",    "outtime"};
const char *const theModeNames[] = {"live", "segment", "record", "sequence"};

// The index of name in names, -1 when absent.
template <size_t N>
int nameIndex(const char *const (&names)[N], const char *name)
{
    for (size_t i = 0; name && i < N; i++)
        if (!std::strcmp(names[i], name))
            return int(i);
    return -1;
}

// Sets v to code and announces it, unless it holds it already.
void setTransportValue(UI_Value &v, int code)
{
    if (v.getInt() == code)
        return;
    v.setValue(code);
    v.changed(nullptr);
}

// The ids of the nodes matching the blank-separated patterns of text,
// resolved from start (the root when null), appended in order.
void globNodes(const char *text, std::vector<int> &ids, OP_Node *start = nullptr)
{
    OP_Node *root = start ? start : OPgetRootNode();
    if (!root || !text)
        return;
    UT_String words(text);
    words.makeOwned();
    std::vector<char *> argv(1024, nullptr);
    const int n = words.parseArgs(argv.data(), int(argv.size()) - 1);
    for (int i = 0; i < n; i++) {
        UT_PtrArray nodes;
        root->expandNodePattern(argv[size_t(i)], nullptr, &nodes, "");
        for (unsigned k = 0; k < nodes.count(); k++)
            ids.push_back(static_cast<OP_Node *>(nodes[k])->getUniqueId());
    }
}

CHOP_Node *chopOf(int id)
{
    return dynamic_cast<CHOP_Node *>(OP_Node::lookupNode(id));
}

std::string pathOf(OP_Node *node)
{
    UT_String p;
    node->getFullPath(p);
    return p.buffer() ? p.buffer() : "";
}

void cmdControlpanel(CMD_Args &args)
{
    const bool quiet = args.found('q');
    int x = -1, y = -1;
    if (args.found('w')) {
        x = UTleadingInt(args.argp('w', 0));
        y = UTleadingInt(args.argp('w', 1));
    }
    const int kind = args.found('d') ? GAD_PANEL_PLACED : GAD_PANEL_WINDOW;
    std::vector<int> ids;
    int touched = 0;
    if (args.found('o')) {
        const size_t first = ids.size();
        globNodes(args.argp('o'), ids);
        GAD_PanelList *list = GAD_PanelList::getInstance();
        int refused = 0;
        std::string why;
        for (size_t i = first; i < ids.size(); i++)
            if (CHOP_Node *chop = chopOf(ids[i])) {
                // Past a limit new panels are only counted: asking again
                // would be refused again.
                GAD_Panel *p = list->findPanel(chop);
                if (!p && refused) {
                    refused++;
                    continue;
                }
                if (!p)
                    p = list->openPanel(chop, kind);
                if (p) {
                    p->setOpen(1, x, y);
                    touched++;
                } else if (!list->getRefusal().empty()) {
                    why = list->getRefusal();
                    refused = 1;
                }
            }
        if (refused)
            GADreportProblem("controlpanel: " + std::to_string(refused) +
                             (refused == 1 ? " panel" : " panels") +
                             " not opened: " + why,
                             &args.err());
        if (!touched && !quiet && !refused)
            args.err() << "No CHOPs found. " << std::endl;
    }
    if (args.found('c')) {
        globNodes(args.argp('c'), ids);
        int closed = 0;
        for (int id : ids)
            if (CHOP_Node *chop = chopOf(id))
                if (GAD_Panel *p = GAD_PanelList::getInstance()->findPanel(chop)) {
                    p->setOpen(0, -1, -1);
                    closed++;
                }
        if (!touched && !closed && !quiet)
            args.err() << "No CHOPs found. " << std::endl;
        touched += closed;
    }
    if (args.found('s')) {
        globNodes(args.argp('s', 0), ids);
        const char *gadget = args.argp('s', 1);
        const char *text = args.argp('s', 2);
        if (ids.empty() && !quiet)
            args.err() << "No CHOPs match path. " << std::endl;
        // Text that does not begin with a number sets 0.
        const float value = float(UTleadingDecimal(text));
        for (int id : ids) {
            CHOP_Node *chop = chopOf(id); // a script may have deleted it
            if (!chop)
                continue;
            const int index = chop->findChannelIndex(gadget);
            if (index < 0) {
                if (!quiet)
                    args.err() << "CHOP " << chop->getName().buffer()
                               << " does not contain gadget " << gadget
                               << std::endl;
            } else {
                chop->setChannelValue(index, value, 1);
            }
        }
    }
    if (args.found('l')) {
        globNodes(args.argp('l'), ids);
        if (ids.empty() && !quiet)
            args.err() << "No CHOPs match path. " << std::endl;
        for (int id : ids) {
            CHOP_Node *chop = chopOf(id);
            if (!chop)
                continue;
            const std::string path = pathOf(chop);
            for (int i = 0;; i++) {
                const char *name = chop->getChannelName(i);
                if (!name)
                    break;
                char value[32];
                std::snprintf(value, sizeof(value), "%.9g",
                              double(chop->getChannelValue(i)));
                args.out() << "controlpanel -s " << path << " " << name << " "
                           << value << "\n";
            }
        }
    }
}

void cmdSnapshot(CMD_Args &args)
{
    std::string path;
    if (args.found('v'))
        path = args.argp('v');
    else if (OP_Node *chop = GADviewerChop())
        path = pathOf(chop);
    std::string file = args.found('f') ? args.argp('f') : "snap1.tif";
    int width = -1, height = -1;
    if (args.found('r')) {
        width = UTleadingInt(args.argp('r', 0));
        height = UTleadingInt(args.argp('r', 1));
    }
    OP_Node *root = OPgetRootNode();
    OP_Node *node = root && !path.empty() ? root->findNode(path.c_str()) : nullptr;
    if (!node) {
        args.err() << "Unable to find CHOP " << path << std::endl;
        return;
    }
    if (!dynamic_cast<CHOP_Node *>(node)) {
        args.err() << path << " does not appear to be a CHOP. " << std::endl;
        return;
    }
    GAD_PlayerView *view = GADfindPlayerView(node);
    if (!view) {
        args.err() << " No view gadgets match the path " << std::endl;
        return;
    }
    // A synth's snapshot lands only in its scratch folder: a name outside
    // it is refused before anything is drawn.
    CMD_Manager *mgr = CMDgetManager();
    if (mgr && mgr->isSynthMode() && !CMDisScratchName(file)) {
        const std::string &dir = mgr->getSynthScratchDir();
        const bool inFolder = !dir.empty() && file.compare(0, dir.size() + 1, dir + "/") == 0 &&
                              CMDisScratchName(file.substr(dir.size() + 1));
        if (!inFolder) {
            args.err() << "Snapshot " << file
                       << " refused: a synth writes only plain names in its scratch folder"
                       << std::endl;
            return;
        }
    }
    // Numbered in the synth's own scratch folder, at a synth's trust.
    const VFS_Access access = CMDdataAccess();
    if (args.found('i')) {
        std::string error;
        if (!GADnextSnapshotName(file,
                                 args.found('s') ? UTleadingInt(args.argp('s')) : 1,
                                 access, error)) {
            args.err() << error << std::endl;
            return;
        }
    }
    const int saved = view->snap(file.c_str(), width, height);
    // The numbered name was reserved by creating it empty; a snap that
    // failed takes the reservation away again, so that no empty picture
    // is left looking like output.
    if (saved <= 0 && args.found('i'))
        vfsRemoveCreated(file.c_str(), access);
    char line[4096];
    std::snprintf(line, sizeof(line),
                  saved > 0 ? "status Saved viewer %s to %s\n"
                            : "status Unable to save viewer %s to %s\n",
                  path.c_str(), file.c_str());
    if (mgr)
        mgr->execute(line);
}

void cmdTransport(CMD_Args &args)
{
    bool played = false;
    bool invalid = false;
    if (args.found('p')) {
        const int code = nameIndex(theButtonNames, args.argp('p'));
        if (code < 0) {
            args.err() << "Invalid option " << args.argp('p') << std::endl;
            invalid = true;
        } else {
            setTransportValue(GADtransportButtonValue(), code);
            played = true;
        }
    }
    if (args.found('s')) {
        const int code = nameIndex(theModeNames, args.argp('s'));
        if (code >= 0) {
            setTransportValue(GADtransportModeValue(), code);
            return;
        }
        if (played)
            return;
        args.err() << "Invalid option " << args.argp('s') << std::endl;
        invalid = true;
    }
    if (played && !invalid)
        return;
    const int button = GADtransportButtonValue().getInt();
    const int mode = GADtransportModeValue().getInt();
    if (button >= 0 && button <= GAD_TRANSPORT_OUTTIME)
        args.out() << "transport -p " << theButtonNames[button] << "\n";
    if (mode >= 0 && mode <= GAD_TRANSPORT_SEQUENCE)
        args.out() << "transport -s " << theModeNames[mode] << "\n";
}

// The current segment list gadget's trigger; null while none is current.
GAD_SegmentTrigger theSegmentTrigger = nullptr;

void cmdSegment(CMD_Args &args)
{
    if (!args.found('i') || !theSegmentTrigger)
        return;
    theSegmentTrigger(UTleadingInt(args.argp('i')), args.found('j') ? 1 : 0,
                      args.found('l') ? 1 : 0);
}

// The words of a flag command: "-on" sets flag to 1, "-off" to 0, any other
// word becomes name (the last one wins).
void flagAndName(CMD_Args &args, int &flag, std::string &name)
{
    for (int i = 1; i < args.argc(); i++) {
        const char *w = args.argv(i);
        if (!std::strcmp(w, "-on"))
            flag = 1;
        else if (!std::strcmp(w, "-off"))
            flag = 0;
        else
            name = w;
    }
}

// dualmonitor [-on|-off|name]...: the panel list's dual-monitor operation
// with the last flag and name.
void cmdDualmonitor(CMD_Args &args)
{
    int on = 1;
    std::string name;
    flagAndName(args, on, name);
    GAD_PanelList::getInstance()->setDualMonitor(on, name.c_str());
}

// enableviewer [-on|-off|path]...: the gadgets of the views of that CHOP
// follow the flag, those of every other view are enabled.
void cmdEnableviewer(CMD_Args &args)
{
    int enable = 1;
    std::string path;
    flagAndName(args, enable, path);
    if (path.empty())
        path = "/ch/panel/viewer";
    GADenableViewerGadgets(enable, path.c_str());
}

// The decimal integer of text; false (with a message naming what it was
// for) when the text does not begin with one.
bool integerOf(CMD_Args &args, const char *text, const char *what, int &value)
{
    char *end = nullptr;
    errno = 0;
    const long v = text ? std::strtol(text, &end, 10) : 0;
    if (!text || end == text || errno == ERANGE || v < -2147483647L ||
        v > 2147483647L) {
        args.err() << "Value " << (text ? text : "") << " for " << what
                   << " is not a number" << std::endl;
        return false;
    }
    value = int(v);
    return true;
}

// resetframe [-e value] [-f value]: the MIDI device mapper's beat tie and
// reset frame, each announced when set.
void cmdResetframe(CMD_Args &args)
{
    UI_Manager *m = UI_Object::getManager();
    const struct {
        int option;
        const char *name;
    } targets[] = {{'e', "mididevice.tiebeats"}, {'f', "mididevice.resetframe"}};
    for (const auto &t : targets) {
        int value = 0;
        if (!args.found(t.option) ||
            !integerOf(args, args.argp(t.option), t.name, value))
            continue;
        if (UI_Value *v = m ? m->findValue(t.name, 1) : nullptr) {
            v->setValue(value);
            v->changed(nullptr);
        }
    }
}

// The size of the textures a material cook of cop makes at time: its own
// image's, or for a material of its own (that textures with its input's
// image) the input's when that is larger.
void materialTextureSize(COP_Node *cop, float time, int &w, int &h, int &deep)
{
    OP_Context ctx(time);
    ctx.type = OP_DATA_IMAGE;
    cop->getResolution(ctx);
    w = ctx.xres;
    h = ctx.yres;
    deep = ctx.deep;
    auto *input = cop->hasOwnMaterial() ? dynamic_cast<COP_Node *>(cop->getInput(0)) : nullptr;
    if (input && input != cop) {
        OP_Context in(time);
        in.type = OP_DATA_IMAGE;
        input->getResolution(in);
        if (double(in.xres) * in.yres > double(w) * h) {
            w = in.xres;
            h = in.yres;
            deep = in.deep;
        }
    }
}

// cookmaterial [-v] [-s] [-m count] paths...: every frame of every matched
// COP cooked as a material, the global time moved to each frame and put
// back after. Each frame of each source leaves a texture of its own, so the
// run's textures (width x height x frames x sources) are weighed against
// the memory budget before the first cook, and a run that would pass it
// cooks nothing. A run whose budget is used up stops between frames.
void cmdCookmaterial(CMD_Args &args)
{
    const bool verbose = args.found('v');
    const bool status = args.found('s');
    long long count = -1;
    if (args.found('m')) {
        int m = 0;
        if (!integerOf(args, args.argp('m'), "-m", m))
            return;
        count = m;
    }
    // The patterns start from the current network, as a relative path of
    // any other command does.
    OP_RootNetwork *rootNet = OPgetRootNetwork();
    OP_Node *from = rootNet ? rootNet->getCurrentNetwork() : nullptr;
    std::vector<int> ids;
    for (int i = 1; i < args.argc(); i++)
        globNodes(args.argv(i), ids, from);
    CMD_Manager *mgr = CMDgetManager();
    CH_Manager *ch = GADprojectChannels();
    for (int id : ids) {
        OP_Node *node = OP_Node::lookupNode(id); // a cook may delete nodes
        if (!node)
            continue;
        const std::string path = pathOf(node);
        auto *cop = dynamic_cast<COP_Node *>(node);
        if (!cop) {
            args.err() << "cookmaterial: not a cop:" << path << std::endl;
            continue;
        }
        int first = 1, last = 0;
        cop->getFrameRange(first, last);
        if (count >= 0 && last > first + count - 1)
            last = int(first + count - 1);
        const float fps =
            ch && ch->getFramesPerSecond() > 0 ? ch->getFramesPerSecond() : 24.0f;
        const float saved = GADprojectTime();
        // A material offers as many sources as it answers (a movie
        // material fed by a movie panel one per movie); at least one. The
        // count is asked again at every frame, once the time is that
        // frame's, since what feeds the material may change with time.
        int sources = std::max(1, cop->isMaterial());
        int w = 0, h = 0, deep = 0;
        // The textures weighed so far, and those the run has made.
        double weighed = 0, made = 0;
        // Weighs the textures of the frames from f on at n sources each.
        auto allows = [&](long long f, int n) {
            const double count = made + (double(last) - double(f) + 1) * n;
            const double bytes = COPtextureBytes(w, h, deep == 1) * count;
            if (UT_MemoryBudget::allows(bytes)) {
                weighed = count;
                return true;
            }
            args.err() << "cookmaterial: " << path << ": " << (long long)count
                       << " textures of " << w << " x " << h << ": "
                       << UT_MemoryBudget::refusal(bytes) << std::endl;
            return false;
        };
        if (last >= first) {
            materialTextureSize(cop, float(double(first - 1) / fps), w, h, deep);
            if (!allows(first, sources))
                continue;
        }
        bool stopped = false;
        for (long long f = first; f <= last && !stopped; f++) {
            const float t = float(double(f - 1) / fps);
            if (ch)
                ch->setEvaluateTime(t);
            sources = std::max(1, cop->isMaterial());
            // More sources than were weighed: the rest of the run is
            // weighed again before it cooks.
            if (made + (double(last) - double(f) + 1) * sources > weighed &&
                !allows(f, sources))
                break;
            made += sources;
            for (int s = 0; s < sources; s++) {
                char text[4200];
                std::snprintf(text, sizeof(text),
                              "Cook material %s: (frame %lld/%d) (source %d/%d)",
                              path.c_str(), f, last, s, sources);
                if (verbose)
                    args.out() << text << "\n";
                if (status && mgr) {
                    const std::string line =
                        std::string("status \"") + text + "\"";
                    mgr->execute(line.c_str());
                }
                int frame = int(f);
                if (OP_Node::lookupNode(id) != node) {
                    stopped = true;
                    break;
                }
                cop->getRenderMaterial(t, 1, 1, &frame, s);
            }
            if (mgr && !mgr->checkBudget())
                stopped = true;
        }
        if (ch)
            ch->setEvaluateTime(saved);
        if (mgr && mgr->isBudgetExceeded())
            return;
    }
}

// l4: accepted; does nothing.
void cmdL4(CMD_Args &) {}

void fnTransportPlay(EXPR_Function *self, EXPR_Value *result, EXPR_Value **,
                     const EXPR_Context &)
{
    self->flags |= EXPR_FLAG_TIME;
    result->data.f = float(GADtransportButtonValue().getInt());
}

void fnTransportState(EXPR_Function *self, EXPR_Value *result, EXPR_Value **,
                      const EXPR_Context &)
{
    self->flags |= EXPR_FLAG_TIME;
    result->data.f = float(GADtransportModeValue().getInt());
}

EXPR_Function theFunctions[] = {
    {EXPR_FLAG_NODE, "transport_play", 0, EXPR_TYPE_FLOAT, nullptr,
     fnTransportPlay},
    {EXPR_FLAG_NODE, "transport_state", 0, EXPR_TYPE_FLOAT, nullptr,
     fnTransportState},
    {0, nullptr, 0, 0, nullptr, nullptr}};

} // namespace

bool GADnextSnapshotName(std::string &file, int first,
                         const VFS_Access &access, std::string &error)
{
    UT_String name(file.c_str());
    UT_String prefix, number, suffix;
    std::string pre, post;
    long long n = 1;
    if (name.splitNumberedName(prefix, number, suffix)) {
        pre = prefix.buffer() ? prefix.buffer() : "";
        post = suffix.buffer() ? suffix.buffer() : "";
        n = std::strtoll(number.buffer(), nullptr, 10);
    } else {
        // A dot in a folder's name is no suffix.
        size_t dot = file.rfind('.');
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos && dot != std::string::npos &&
            dot < slash)
            dot = std::string::npos;
        pre = dot == std::string::npos ? file : file.substr(0, dot);
        post = dot == std::string::npos ? "" : file.substr(dot);
    }
    if (n < first)
        n = first;
    // Bounded: a folder holds far fewer files of one name than this.
    // Each name tried counts against the budget of the commands running,
    // so that a synth's folder of many numbered files cannot hold the
    // player on one snapshot.
    CMD_Manager *mgr = CMDgetManager();
    for (int tries = 0; tries < 100000 && n < 2000000000LL; tries++, n++) {
        if (mgr && !mgr->countIteration()) {
            error = "No free numbered name for " + file + " within the budget";
            return false;
        }
        const std::string candidate = pre + std::to_string(n) + post;
        error.clear();
        if (vfsOpenWrite(candidate.c_str(), VFS_Purpose::IMAGE, access,
                         VFS_WriteMode::CREATE, &error)) {
            file = candidate;
            return true;
        }
        // Any name that exists is skipped; other failures end the search.
        if (error.find("exists") == std::string::npos)
            return false;
    }
    error = "No free numbered name for " + file;
    return false;
}

UI_Value &GADtransportButtonValue()
{
    static UI_Value *v = new UI_Value(int(GAD_TRANSPORT_STOP));
    return *v;
}

UI_Value &GADtransportModeValue()
{
    static UI_Value *v = new UI_Value(int(GAD_TRANSPORT_LIVE));
    return *v;
}

void GADsetSegmentTrigger(GAD_SegmentTrigger trigger)
{
    theSegmentTrigger = trigger;
}

void GADresetCommands()
{
    theSegmentTrigger = nullptr;
    GADtransportButtonValue().setValue(int(GAD_TRANSPORT_STOP));
    GADtransportModeValue().setValue(int(GAD_TRANSPORT_LIVE));
}

void GADinstallCommandsOn(CMD_Manager &m)
{
    m.installCommand("controlpanel", "o:c:e:l:s:::w::qd", cmdControlpanel,
                     CMD_SYNTH_ALLOWED);
    m.installCommand("snapshot", "r::iv:f:s:", cmdSnapshot,
                     CMD_SYNTH_CONFINED);
    m.installCommand("transport", "s:p:", cmdTransport, CMD_SYNTH_ALLOWED);
    m.installCommand("segment", "i:jl", cmdSegment, CMD_SYNTH_ALLOWED);
    m.installCommand("dualmonitor", "", cmdDualmonitor, CMD_SYNTH_ALLOWED);
    m.installCommand("enableviewer", "", cmdEnableviewer, CMD_SYNTH_ALLOWED);
    m.installCommand("cookmaterial", "vsm:", cmdCookmaterial,
                     CMD_SYNTH_ALLOWED);
    m.installCommand("resetframe", "e:f:", cmdResetframe, CMD_SYNTH_ALLOWED);
    m.installCommand("l4", "", cmdL4, CMD_SYNTH_ALLOWED);
    if (!EXPRfindFunction("transport_play"))
        EXPRaddFunctions(theFunctions);
}

void GADinstallCommands()
{
    if (CMD_Manager *m = CMDgetManager())
        GADinstallCommandsOn(*m);
}

float GADfindSegmentTime(float t, int backwards)
{
    CH_Manager *ch = GADprojectChannels();
    const float fps = ch && ch->getFramesPerSecond() > 0 ? ch->getFramesPerSecond()
                                                         : 1.0f;
    const float d = 1.5f / fps;
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    switch (state.getMode()) {
    case CHOP_SegmentState::MODE_OFF:
    case CHOP_SegmentState::MODE_PLAY:
    case CHOP_SegmentState::MODE_RECORD:
        if (CHOP_Segment *s = state.getSegment())
            return backwards ? s->inTime : s->getOutTime();
        if (!ch)
            return 0.0f;
        return ((backwards ? ch->getPlaybackStartFrame()
                           : ch->getPlaybackEndFrame()) -
                1.0f) /
               fps;
    case CHOP_SegmentState::MODE_SEQUENCE: {
        const CHOP_SegmentList *list = state.getList();
        bool found = false;
        float best = t;
        for (int i = 0; list && i < list->entries(); i++) {
            const CHOP_Segment *s = list->getEntry(i);
            if (!s->sequence)
                continue;
            for (const float c : {s->inTime, s->getOutTime()}) {
                if (backwards ? !(c + d < t) : !(c > t + d))
                    continue;
                if (!found || (backwards ? c > best + d : c < best - d)) {
                    best = c;
                    found = true;
                }
            }
        }
        return found ? best : t;
    }
    default:
        return 0.0f;
    }
}

void GADsetPlayRange(int withTimes, float start, float end)
{
    CH_Manager *ch = GADprojectChannels();
    if (!ch)
        return;
    if (!withTimes) {
        start = ch->getGlobalStart();
        end = ch->getGlobalEnd();
        CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
        if (state.getMode() == CHOP_SegmentState::MODE_RECORD) {
            if (CHOP_Segment *s = state.getSegment()) {
                start = s->inTime;
                end = s->getOutTime();
            }
            // Two bars of preroll; without a tempo there is none.
            const UT_MidiBeatState *beat = UTgetMidiBeatState();
            if (beat && beat->getBeatsPerMinute() > 0.0f)
                start -= float(2.0 * beat->getBarLength());
        } else if (state.getMode() == CHOP_SegmentState::MODE_SEQUENCE) {
            start = GADfindSegmentTime(start - 1.0f, 1);
            end = GADfindSegmentTime(end + 1.0f, 0);
        }
    }
    const float fps = ch->getFramesPerSecond();
    auto frame = [fps](float t) {
        return std::trunc(CHroundToDigits(t * fps + 1.0f, 5) + 0.5f);
    };
    char line[96];
    std::snprintf(line, sizeof(line), "frange %g %g", double(frame(start)),
                  double(frame(end)));
    if (CMD_Manager *m = CMDgetManager())
        m->execute(line);
}
