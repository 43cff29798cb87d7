/*
 * Evaluates the expression functions that read channel data and runs the timeslice, checkexport
 * and exportmap commands. A path handler goes through findChop or findTrack, which cook the named
 * node at the evaluation's time, while an input handler goes through inputClip, which asks for the
 * input's clip at that same time. The handler then reads one sample or one figure of the clip into
 * the result it was given. Float handlers store 0 before any lookup can fail, so a failure still
 * leaves a defined value. The commands work outside an evaluation: they look nodes up from the
 * command language's current network or the root, and cook at the global time. theSlice is shared
 * by the timeslice command, CHOPsliceSettings and CHOPresetState.
 */
#include "chop/CHOP_Expr.h"

#include "chop/CHOP_Handle.h"
#include "chop/CHOP_Tablet.h"
#include "input/UT_Joystick.h"
#include "input/UT_Tablet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ostream>
#include <string>
#include <vector>

#include "ch/CH_EvalContext.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "chop/CHOP_QELContext.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_ExportTable.h"
#include "op/OP_ExprFunctions.h"
#include "op/OP_RootNetwork.h"
#include "util/UT_ErrorManager.h"

namespace {

// Written by the timeslice command and handed out by reference, so a holder of that reference sees
// each change at once.
CHOP_SliceSettings theSlice;

// What the evaluation runs for, read from its context: a channel
// evaluation's own, else the current manager's, else the project's.
CH_Manager *exprManager(const EXPR_Context &ctx)
{
    CH_Manager *m = CHevalContext(ctx).manager;
    return m ? m : CHOPgetProjectChannels();
}

float exprTime(const EXPR_Context &ctx)
{
    return CHevalContext(ctx).time;
}

float exprFps(const EXPR_Context &ctx)
{
    CH_Manager *m = exprManager(ctx);
    // The fallback of 1 keeps the divisions in chopf and chopcf away from zero when there is no
    // manager or its rate is not positive.
    return m && m->getFramesPerSecond() > 0 ? m->getFramesPerSecond() : 1.0f;
}

// The evaluating node: the owner of the collection being evaluated, else
// the command language's current network.
OP_Node *evaluatingNode(const EXPR_Context &ctx) { return OPgetExpressionNode(ctx); }

// A cook request at the evaluation's time carrying its caller's data
// access and interrupt, and the global time of the frame the evaluating
// node's cook serves.
OP_Context cookRequest(const EXPR_Context &ctx)
{
    return OPexpressionCookRequest(ctx, exprTime(ctx));
}

// A float argument naming a channel or input, truncated toward zero; NaN
// and values outside int give -1 (never a valid number).
int toIndex(float v)
{
    // The test comes before the cast because converting a float outside int's range is undefined.
    // 2147483647.0f is stored as 2147483648, hence >= and not >. Truncation makes 2.9 into 2, and
    // -0.5 into 0, which is a valid index.
    if (!std::isfinite(v) || v <= -2147483648.0f || v >= 2147483647.0f)
        return -1;
    return (int)v;
}

// Looks a node up from the evaluating node and brings it up to date before returning it. A path
// that leads nowhere, or to a node of another kind, gives null without an error here; only a
// failed cook adds one. Callers such as findTrack rely on that to try several paths.
CHOP_Node *findChop(const char *path, const EXPR_Context &ctx)
{
    OP_Node *n = evaluatingNode(ctx);
    if (!n || !path)
        return nullptr;
    // The lookup makes the evaluating node depend on the name of every
    // node the path passes through by name.
    OP_Node *found = n->findNode(path, n);
    auto *chop = dynamic_cast<CHOP_Node *>(found);
    if (!chop)
        return nullptr;
    OP_Context request = cookRequest(ctx);
    // A node that is in the middle of its own cook is returned as it stands. Without the test, an
    // expression on a node's parameter that names that same node would start the cook again from
    // inside itself.
    if (!chop->flags().cooking && !chop->cook(request)) {
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_BAD_CHOP, path);
        return nullptr;
    }
    return chop;
}

// The result of a track lookup. node and track are set together, so a null track is the one test
// for failure; both are borrowed pointers, not owned here.
struct FoundTrack {
    CHOP_Node *node = nullptr;
    CL_Track *track = nullptr;
    bool timeDep = false;
};

FoundTrack findTrack(const char *text, const EXPR_Context &ctx)
{
    FoundTrack f;
    if (!text)
        return f;
    std::string s = text;
    OP_Node *evaluating = evaluatingNode(ctx);
    // Splits at the last slash first and then moves left, so a channel name may itself contain
    // slashes: "a/b/c" is tried as channel "c" of node "a/b", then as channel "b/c" of node "a". A
    // slash at position 0 is no split point, which also keeps slash - 1 from wrapping around.
    for (size_t slash = s.rfind('/'); slash != std::string::npos && slash > 0;
         slash = s.rfind('/', slash - 1)) {
        std::string path = s.substr(0, slash);
        std::string chan = s.substr(slash + 1);
        CHOP_Node *node = findChop(path.c_str(), ctx);
        CL_Track *track = node ? node->findTrack(chan.c_str()) : nullptr;
        if (track) {
            f.node = node;
            f.track = track;
            // The dependency is added only once the channel is found, and not on the node itself,
            // which would make it its own input.
            if (evaluating && evaluating != node)
                evaluating->addExtraInput(node, OP_DEP_DATA);
            f.timeDep = track->isAnimated() || node->flags().timeDependent;
            return f;
        }
    }
    // No split matched, or the text has no slash: the whole text is now taken as a channel name of
    // the evaluating node.
    if (CHOP_Node *self = findChop(".", ctx)) {
        if (CL_Track *track = self->findTrack(s.c_str())) {
            f.node = self;
            f.track = track;
            f.timeDep = track->isAnimated() || self->flags().timeDependent;
            return f;
        }
    }
    UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_BAD_PATH, text);
    return f;
}

// Turns seconds into a position counted from the clip's first sample. With rate 30 and start 10, t
// = 1 is sample 30 on the clip's scale and position 20 in the track. The caller must have checked
// that f.track is not null.
float valueAtTime(const FoundTrack &f, float t)
{
    const CL_Clip *c = f.track->getClip();
    return f.track->evaluateSingle(t * c->getRate() - c->getStart());
}

// The index is on the same scale as the clip's start, not an offset into the data: with start 10,
// index 12 reads position 2.
float valueAtIndex(const CL_Track &track, float index)
{
    return track.evaluateSingle(index - track.getClip()->getStart());
}

// Gives the cooked clip of a numbered input of the evaluating node, or null with an error added.
// One error stands for a negative number, an unconnected input, an input of another kind and an
// input without a clip.
CL_Clip *inputClip(int input, const char *fn,
                   const EXPR_Context &ctx)
{
    auto *n = dynamic_cast<CHOP_Node *>(evaluatingNode(ctx));
    if (!n) {
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_NOT_IN_CHOP, fn);
        return nullptr;
    }
    OP_Node *in = input >= 0 ? n->getInput(input) : nullptr;
    auto *chop = dynamic_cast<CHOP_Node *>(in);
    OP_Context request = cookRequest(ctx);
    // A node wired to itself is refused here, since asking for its clip would cook it from within
    // its own evaluation.
    CL_Clip *clip = chop && chop != n ? chop->getCookedClip(&request) : nullptr;
    if (!clip) {
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_BAD_INPUT,
                   std::to_string(input).c_str());
        return nullptr;
    }
    n->addExtraInput(chop, OP_DEP_DATA);
    return clip;
}

// --- Handlers.

void fnChop(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
            const EXPR_Context &ctx)
{
    // Cleared first and set again only for a time-dependent source, so the flag left by an earlier
    // evaluation does not linger and a failed lookup ends with it clear.
    self->flags &= ~EXPR_FLAG_TIME;
    result->data.f = 0;
    FoundTrack f = findTrack(args[0]->data.s, ctx);
    if (!f.track)
        return;
    result->data.f = valueAtTime(f, exprTime(ctx));
    if (f.timeDep)
        self->flags |= EXPR_FLAG_TIME;
}

void fnChopstr(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
               const EXPR_Context &ctx)
{
    FoundTrack f = findTrack(args[0]->data.s, ctx);
    // Stays empty when no track is found. "%g" keeps six significant digits, so 0.1234567 becomes
    // "0.123457".
    char text[64] = "";
    if (f.track)
        std::snprintf(text, sizeof(text), "%g",
                      (double)valueAtTime(f, exprTime(ctx)));
    EXPRsetString(result, text);
}

void fnChopf(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
             const EXPR_Context &ctx)
{
    result->data.f = 0;
    FoundTrack f = findTrack(args[0]->data.s, ctx);
    // Frames count from 1, so frame 1 is time 0; at 24 frames per second, frame 25 is (25 - 1) /
    // 24 = 1 second.
    if (f.track)
        result->data.f = valueAtTime(f, (args[1]->data.f - 1.0f) / exprFps(ctx));
}

void fnChopt(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
             const EXPR_Context &ctx)
{
    result->data.f = 0;
    FoundTrack f = findTrack(args[0]->data.s, ctx);
    if (f.track)
        result->data.f = valueAtTime(f, args[1]->data.f);
}

void fnChopi(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
             const EXPR_Context &ctx)
{
    self->flags &= ~EXPR_FLAG_TIME;
    result->data.f = 0;
    FoundTrack f = findTrack(args[0]->data.s, ctx);
    if (f.track) {
        result->data.f = valueAtIndex(*f.track, args[1]->data.f);
        self->flags |= EXPR_FLAG_TIME;
    }
}

// Track count, start, end, length or rate of a clip by which.
float clipField(const CL_Clip &c, int which)
{
    switch (which) {
    case 0: return (float)c.getNumTracks();
    case 1: return c.getStart();
    // The end is the last sample itself, not one past it: start 10 and length 5 give 14. A clip of
    // length 0 gives start - 1.
    case 2: return c.getStart() + c.getTrackLength() - 1;
    case 3: return (float)c.getTrackLength();
    default: return c.getRate();
    }
}

// chopn, chops, chope, chopl, chopr by which.
void clipInfo(EXPR_Function *self, EXPR_Value *result, EXPR_Value **args,
              int which, const EXPR_Context &ctx)
{
    self->flags &= ~EXPR_FLAG_TIME;
    result->data.f = 0;
    CHOP_Node *n = findChop(args[0]->data.s, ctx);
    // findChop has just cooked the node, so the present clip is read without a further cook
    // request.
    CL_Clip *c = n ? n->getCookedClip(nullptr) : nullptr;
    if (!c)
        return;
    result->data.f = clipField(*c, which);
    if (n->flags().timeDependent)
        self->flags |= EXPR_FLAG_TIME;
}
void fnChopn(EXPR_Function *s, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { clipInfo(s, r, a, 0, ctx); }
void fnChops(EXPR_Function *s, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { clipInfo(s, r, a, 1, ctx); }
void fnChope(EXPR_Function *s, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { clipInfo(s, r, a, 2, ctx); }
void fnChopl(EXPR_Function *s, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { clipInfo(s, r, a, 3, ctx); }
void fnChopr(EXPR_Function *s, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { clipInfo(s, r, a, 4, ctx); }

// chopcf, chopct, chopci by which.
void channelOf(EXPR_Value *result, EXPR_Value **args, int which,
               const EXPR_Context &ctx)
{
    // Here a channel number without a track leaves 0 and adds no error, unlike inputTrack, which
    // reports it.
    result->data.f = 0;
    CHOP_Node *n = findChop(args[0]->data.s, ctx);
    CL_Clip *c = n ? n->getCookedClip(nullptr) : nullptr;
    const int k = toIndex(args[1]->data.f);
    const CL_Track *track = c ? c->getTrack(k) : nullptr;
    if (!track)
        return;
    const float x = args[2]->data.f;
    if (which == 2) {
        result->data.f = valueAtIndex(*track, x);
        return;
    }
    // Both time forms end up in seconds before the conversion that valueAtTime also does: at 30
    // frames per second, frame 31 becomes 1 second, while chopct passes its seconds through.
    const float t = which == 0 ? (x - 1.0f) / exprFps(ctx) : x;
    result->data.f = track->evaluateSingle(t * c->getRate() - c->getStart());
}
void fnChopcf(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
              const EXPR_Context &ctx) { channelOf(r, a, 0, ctx); }
void fnChopct(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
              const EXPR_Context &ctx) { channelOf(r, a, 1, ctx); }
void fnChopci(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
              const EXPR_Context &ctx) { channelOf(r, a, 2, ctx); }

void fnOc(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
          const EXPR_Context &ctx)
{
    result->data.f = 0;
    // Only a channel operator's own output is read; any other node gives 0.
    // Its present clip, without cooking it again: none while it holds an
    // error.
    auto *n = dynamic_cast<CHOP_Node *>(evaluatingNode(ctx));
    CL_Clip *c = n ? n->getCookedClip(nullptr) : nullptr;
    const CL_Track *track = c ? c->getTrack(toIndex(args[0]->data.f)) : nullptr;
    if (track)
        result->data.f = valueAtIndex(*track, args[1]->data.f);
}

void inputInfo(EXPR_Value *result, EXPR_Value **args, int which,
               const char *name, const EXPR_Context &ctx)
{
    result->data.f = 0;
    // The name is used only in the error for an evaluating node that is not a channel operator.
    CL_Clip *c = inputClip(toIndex(args[0]->data.f), name, ctx);
    if (!c)
        return;
    result->data.f = clipField(*c, which);
}
void fnIcn(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
           const EXPR_Context &ctx) { inputInfo(r, a, 0, "icn", ctx); }
void fnIcs(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
           const EXPR_Context &ctx) { inputInfo(r, a, 1, "ics", ctx); }
void fnIce(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
           const EXPR_Context &ctx) { inputInfo(r, a, 2, "ice", ctx); }
void fnIcl(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
           const EXPR_Context &ctx) { inputInfo(r, a, 3, "icl", ctx); }
void fnIcr(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
           const EXPR_Context &ctx) { inputInfo(r, a, 4, "icr", ctx); }

// Resolves input and channel number for ic, icmin and icmax. inputClip reports its own failures,
// so just the missing channel is reported here, with the number after conversion: 99.7 shows as
// 99, NaN as -1.
const CL_Track *inputTrack(EXPR_Value **args, const char *name,
                           const EXPR_Context &ctx)
{
    CL_Clip *c = inputClip(toIndex(args[0]->data.f), name, ctx);
    if (!c)
        return nullptr;
    const int k = toIndex(args[1]->data.f);
    const CL_Track *track = c->getTrack(k);
    if (!track)
        UTaddError(CHOP_Node::theFamilyName, CHOP_ERR_BAD_CHANNEL,
                   std::to_string(k).c_str());
    return track;
}

void minMax(EXPR_Value *result, EXPR_Value **args, bool max, const char *name,
            const EXPR_Context &ctx)
{
    result->data.f = 0;
    const CL_Track *track = inputTrack(args, name, ctx);
    const CL_Clip *clip = track ? track->getClip() : nullptr;
    const int n = clip ? clip->getTrackLength() : 0;
    // An empty clip has no extremes, and n - 1 below would fall before its start; the result stays
    // 0.
    if (n < 1)
        return;
    // The scan reads every sample: it is n evaluations of the frame's
    // budget, or an expression run at each of n samples would do n x n
    // work counted as n.
    if (auto *node = dynamic_cast<CHOP_Node *>(evaluatingNode(ctx)))
        if (!node->chargeFrameBudget(n))
            return;
    // The clip's scan of the channel's samples, start to start + length - 1.
    float lo = 0, hi = 0;
    // The range is inclusive and on the clip's own scale: start 10 with n = 5 scans 10 to 14 in 5
    // steps, one per sample.
    const float start = clip->getStart();
    clip->getRange(track, start, start + float(n - 1), n, lo, hi);
    result->data.f = max ? hi : lo;
}
void fnIcmax(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { minMax(r, a, true, "icmax", ctx); }
void fnIcmin(EXPR_Function *, EXPR_Value *r, EXPR_Value **a,
             const EXPR_Context &ctx) { minMax(r, a, false, "icmin", ctx); }

void fnIc(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
          const EXPR_Context &ctx)
{
    result->data.f = 0;
    if (const CL_Track *track = inputTrack(args, "ic", ctx))
        result->data.f = valueAtIndex(*track, args[2]->data.f);
}

const int S1[] = {EXPR_TYPE_STRING};
const int SF[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT};
const int SFF[] = {EXPR_TYPE_STRING, EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT};
// Shared by the functions with one, two or three float arguments; the count in the table tells how
// many entries apply.
const int FFF[] = {EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT, EXPR_TYPE_FLOAT};
const uint32_t N = EXPR_FLAG_NODE;
const int FL = EXPR_TYPE_FLOAT, ST = EXPR_TYPE_STRING;
static_assert(EXPR_FLAG_NODE == 0x2000000u,
              "channel functions carry the node category flag");

// Each row holds flags, name, argument count, result type, argument types and handler. The count
// must cover the highest args index the handler reads, and the types array must have at least that
// many entries. The row with a null name ends the table and has to stay last.
EXPR_Function theFunctions[] = {
    {N, "chop", 1, FL, S1, fnChop},       {N, "chopn", 1, FL, S1, fnChopn},
    {N, "chops", 1, FL, S1, fnChops},     {N, "chope", 1, FL, S1, fnChope},
    {N, "chopl", 1, FL, S1, fnChopl},     {N, "chopr", 1, FL, S1, fnChopr},
    {N, "chopstr", 1, ST, S1, fnChopstr}, {N, "chopf", 2, FL, SF, fnChopf},
    {N, "chopt", 2, FL, SF, fnChopt},     {N, "chopi", 2, FL, SF, fnChopi},
    {N, "chopcf", 3, FL, SFF, fnChopcf},  {N, "chopct", 3, FL, SFF, fnChopct},
    {N, "chopci", 3, FL, SFF, fnChopci},  {N, "oc", 2, FL, FFF, fnOc},
    {N, "icn", 1, FL, FFF, fnIcn},        {N, "ics", 1, FL, FFF, fnIcs},
    {N, "ice", 1, FL, FFF, fnIce},        {N, "icl", 1, FL, FFF, fnIcl},
    {N, "icr", 1, FL, FFF, fnIcr},        {N, "icmax", 2, FL, FFF, fnIcmax},
    {N, "icmin", 2, FL, FFF, fnIcmin},    {N, "ic", 3, FL, FFF, fnIc},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// --- Commands.

const char *const theTimesliceUsage =
    "Usage: timeslice [-m <slice_size>] [-d on|off] [-c smart|always]";

void cmdTimeslice(CMD_Args &args)
{
    // Set by a valid -m or -d, so that the usage text appears only when nothing on the line took
    // effect.
    bool recognised = false;
    if (args.found('m') && args.argp('m')) {
        // Leading digits only: "2.5" is 2, a text without digits 0. The
        // size is kept as given; the slice engine slices at least a frame.
        theSlice.sliceFrames = (float)std::strtol(args.argp('m'), nullptr, 10);
        recognised = true;
    }
    if (args.found('d') && args.argp('d')) {
        const char *d = args.argp('d');
        // Any other word leaves the display setting as it was and does not count as recognised.
        if (!strcasecmp(d, "on") || !strcasecmp(d, "off")) {
            theSlice.displayOn = !strcasecmp(d, "on");
            recognised = true;
        }
    }
    // Comes last because a valid word returns at once: "-m 30 -c smart" has already stored the 30
    // by then. With "-m 30 -c other" the size is stored, the word is ignored and no usage is
    // printed.
    if (args.found('c') && args.argp('c')) {
        const char *c = args.argp('c');
        if (!strcasecmp(c, "smart")) {
            theSlice.smartChanges = 1;
            return;
        }
        if (!strcasecmp(c, "always")) {
            theSlice.smartChanges = 0;
            return;
        }
    }
    if (!recognised)
        args.out() << theTimesliceUsage << std::endl;
}

// Visits a node and then its children, depth first. total and resolved add up over the whole
// recursion, so the outermost caller must start them at 0. A node without the export flag adds
// nothing, but its children are still visited.
void walkExports(OP_Node *node, OP_Context &ctx, CMD_Args &args, int &total,
                 int &resolved)
{
    if (!node)
        return;
    auto *chop = dynamic_cast<CHOP_Node *>(node);
    if (chop && chop->getExportFlag()) {
        CL_Clip *clip = chop->getCookedClip(&ctx);
        std::string path;
        // The tracks that drive a parameter, from one walk of the table
        // (a track by track search would walk it for every track).
        std::vector<char> driven(clip ? size_t(clip->getNumTracks()) : 0);
        OP_ExportTable::get().drivenTracks(chop, driven);
        // Without a clip the loop does not run, which matches the empty driven vector; with one,
        // driven has an entry for each track index.
        for (int i = 0; clip && i < clip->getNumTracks(); i++) {
            total++;
            if (driven[size_t(i)]) {
                resolved++;
                continue;
            }
            // The full path is built at the node's first unresolved track and reused for its later
            // ones.
            if (path.empty()) {
                UT_String p;
                chop->getFullPath(p);
                path = p.buffer() ? p.buffer() : "";
            }
            args.out() << "Exported channel " << path << "/"
                       << clip->getTrack(i)->getName()
                       << " does not resolve to any parameter." << std::endl;
        }
    }
    for (int i = 0; i < node->nChildren(); i++)
        walkExports(node->getChild(i), ctx, args, total, resolved);
}

void cmdCheckexport(CMD_Args &args)
{
    int total = 0, resolved = 0;
    OP_Node *root = OPgetRootNode();
    // The walk starts at the root's child "ch". Without that child both counts stay 0 and the
    // summary reads 0/0.
    if (OP_Node *ch = root ? root->findChild("ch") : nullptr) {
        OP_Context ctx(CHOPgetGlobalTime());
        walkExports(ch, ctx, args, total, resolved);
    }
    // The first figure is the unresolved tracks: 5 exported with 3 driving a parameter prints 2/5.
    args.out() << (total - resolved) << "/" << total
               << " exported CHOP channel(s) do not resolve." << std::endl;
}

// Finds the node a command names, relative to the current network or, without one, to the root. A
// null name gives null, so callers may pass a missing option value straight in. The node is not
// cooked here.
CHOP_Node *findCommandChop(const char *name)
{
    OP_RootNetwork *root = OPgetRootNetwork();
    OP_Node *cur = root ? root->getCurrentNetwork() : nullptr;
    if (!cur)
        cur = OPgetRootNode();
    // Only a channel operator has a clip to read: any other node counts
    // as not found.
    return cur && name ? dynamic_cast<CHOP_Node *>(cur->findNode(name, nullptr))
                       : nullptr;
}

// Handles -l, then -s, then -c, in this order whatever the order on the command line. A node or
// channel that cannot be found ends the command, but what was done before it stays done.
void cmdExportmap(CMD_Args &args)
{
    // Tells whether an option has already had an effect; if so, a later failure prints its error
    // without the usage text.
    bool done = false;
    OP_Context ctx(CHOPgetGlobalTime());
    const char *self = "exportmap";
    if (args.found('l')) {
        const char *name = args.argp('l');
        CHOP_Node *n = findCommandChop(name);
        if (!n) {
            args.err() << "Cannot find node " << (name ? name : "") << std::endl;
            args.showUsage();
            return;
        }
        CL_Clip *clip = n->getCookedClip(&ctx);
        for (int i = 0; clip && i < clip->getNumTracks(); i++) {
            const char *target = nullptr;
            // Each track is listed as an exportmap command that would restore its entry: -s with
            // the target when there is one, -c when there is none.
            n->getExportMapEntry(i, target);
            if (target)
                args.out() << self << " -s " << name << " "
                           << clip->getTrack(i)->getName() << " " << target
                           << std::endl;
            else
                args.out() << self << " -c " << name << " "
                           << clip->getTrack(i)->getName() << std::endl;
            // Set per track, so listing a node that has no tracks falls through to the usage text
            // unless another option succeeds.
            done = true;
        }
    }
    for (char opt : {'s', 'c'}) {
        if (!args.found(opt))
            continue;
        const char *name = args.argp(opt, 0);
        const char *chan = args.argp(opt, 1);
        CHOP_Node *n = findCommandChop(name);
        if (!n) {
            args.err() << "Cannot find node " << (name ? name : "") << std::endl;
            if (!done)
                args.showUsage();
            return;
        }
        CL_Clip *clip = n->getCookedClip(&ctx);
        int index = -1;
        // The lookup by name also fills index, which is what the map entry is set by; the map is
        // not touched unless the channel exists.
        if (!clip || !chan || !clip->getTrack(chan, &index)) {
            args.err() << "Cannot find channel " << (chan ? chan : "")
                       << std::endl;
            if (!done)
                args.showUsage();
            return;
        }
        if (opt == 's') {
            n->setExportMapEntry(index, 1, args.argp('s', 2));
            done = true;
        } else {
            n->setExportMapEntry(index, 0, nullptr);
            // -c is the last option tried, so returning here only skips the usage text.
            return;
        }
    }
    if (!done)
        args.showUsage();
}

} // namespace

// Gives the live settings and not a copy: a write through the reference changes them for the whole
// process.
CHOP_SliceSettings &CHOPsliceSettings() { return theSlice; }

// Assigns new values into theSlice instead of replacing the object, so references obtained from
// CHOPsliceSettings remain valid.
void CHOPresetState()
{
    // The segment playback belongs to whoever installed it at start-up; it
    // keeps its place.
    theSlice = CHOP_SliceSettings();
    CHOPresetQELState();
    // The device operators go back to the platform's joysticks and tablet.
    UTsetJoystickBackend(nullptr);
    UTsetTabletBackend(nullptr);
    CHOPresetTabletState();
    // The next Single Frame cook of a Handle node starts from the Rest Angles.
    CHOPresetHandleState();
}

// Passes the static table itself, which lives as long as the process.
void CHOPinstallExprFunctions() { EXPRaddFunctions(theFunctions); }

void CHOPinstallCommandsOn(CMD_Manager &manager)
{
    manager.installCommand("timeslice", "m:d:c:", cmdTimeslice,
                           CMD_SYNTH_ALLOWED);
    manager.installCommand("checkexport", "", cmdCheckexport,
                           CMD_SYNTH_ALLOWED);
    // The colons after a letter count its values, and the handler's argp indexes depend on them:
    // one for -l, three for -s (node, channel, target) and two for -c (node, channel).
    manager.installCommand("exportmap", "l:s:::c::", cmdExportmap,
                           CMD_SYNTH_ALLOWED);
}

void CHOPinstallCommands() { OPaddRootCommandInstaller(CHOPinstallCommandsOn); }
