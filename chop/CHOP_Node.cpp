#include "chop/CHOP_Node.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "ch/CH_Collection.h"
#include "clip/CL_Clip.h"
#include "clip/CL_ClipFile.h"
#include "clip/CL_Track.h"
#include "math/UT_Floor.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_Budget.h"
#include "util/UT_BudgetShare.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "util/UT_PerfMonitor.h"

const char *CHOP_Node::theFamilyName = "CHOP";

// The export table reads a node's clip through these adapters: one per
// node, refreshed each time the table asks for the clip.
class CHOP_ExportTrack : public OP_ExportTrack {
public:
    explicit CHOP_ExportTrack(const CL_Track *t) : myTrack(t) {}
    const char *getName() const override { return myTrack->getName(); }
    float evaluateSingle(float index) const override
    {
        return myTrack->evaluateSingle(index);
    }
    int isAnimated() const override { return myTrack->isAnimated(); }

private:
    const CL_Track *myTrack;
};

class CHOP_ExportClip : public OP_ExportClip {
public:
    // The clip's tracks, then (when given) a switch track of another clip
    // after them.
    void set(const CL_Clip *clip, const CL_Track *extra)
    {
        myClip = clip;
        myExtraClip = clip && extra ? extra->getClip() : nullptr;
        myTracks.clear();
        if (clip)
            for (int i = 0; i < clip->getNumTracks(); i++)
                myTracks.emplace_back(clip->getTrack(i));
        if (clip && extra)
            myTracks.emplace_back(extra);
    }
    int getNumTracks() const override { return (int)myTracks.size(); }
    const OP_ExportTrack *getTrack(int index) const override
    {
        return index >= 0 && index < (int)myTracks.size()
                   ? &myTracks[(size_t)index]
                   : nullptr;
    }
    float getSampleRate() const override { return myClip ? myClip->getRate() : 0; }
    float getStart() const override { return myClip ? myClip->getStart() : 0; }
    float getTrackSampleRate(int index) const override
    {
        return isExtra(index) ? myExtraClip->getRate() : getSampleRate();
    }
    float getTrackStart(int index) const override
    {
        return isExtra(index) ? myExtraClip->getStart() : getStart();
    }

private:
    // The switch track, which comes after the clip's own tracks.
    bool isExtra(int index) const
    {
        return myExtraClip && myClip && index == myClip->getNumTracks();
    }

    const CL_Clip *myClip = nullptr;
    const CL_Clip *myExtraClip = nullptr; // the switch track's clip
    std::vector<CHOP_ExportTrack> myTracks;
};

namespace {

const char *const theFlagNames[] = {"audio", "export", nullptr};

void dropClip(CL_Clip *clip)
{
    if (clip && clip->removeReference() <= 0)
        delete clip;
}

// Whether the performance monitor records cooks and the given kind of
// event.
bool perfRecords(const UT_PerfMonitor &perf, int kind)
{
    const int need = UT_PerfMonitor::FLAG_ENABLED |
                     UT_PerfMonitor::FLAG_COOK_TIME | kind;
    return (perf.getFlags() & need) == need;
}

const char *typeName(const OP_Node &node)
{
    return node.getOperator() && node.getOperator()->getName().buffer()
               ? node.getOperator()->getName().buffer()
               : "";
}

// Rounds a position to 1/10000 of a sample.
float roundPosition(double p)
{
    return (float)(std::floor(p * 10000.0 + 0.5) * 0.0001);
}

} // namespace

CH_Manager *CHOPgetProjectChannels() { return OPgetRootManager(); }

float CHOPgetFrameRate()
{
    CH_Manager *m = CHOPgetProjectChannels();
    return m && m->getSamplesPerSec() > 0 ? m->getSamplesPerSec() : 1.0f;
}

float CHOPgetFrameRate(const OP_Node &node)
{
    const CH_Manager *m = node.getChannels() ? node.getChannels()->getManager() : nullptr;
    return m && m->getSamplesPerSec() > 0 ? m->getSamplesPerSec() : 1.0f;
}

float CHOPgetGlobalTime()
{
    CH_Manager *m = CHOPgetProjectChannels();
    return m ? m->getEvaluateTime() : 0.0f;
}

int CHOPforceCookCallback(void *data, int, float)
{
    auto *node = dynamic_cast<CHOP_Node *>(static_cast<OP_Node *>(data));
    if (!node || node->flags().cooking)
        return 0;
    OP_Context ctx(node->evalTimeNow());
    node->cook(ctx);
    return 1;
}

void CHOPplayStateCookCallback(void *node)
{
    CHOPforceCookCallback(node, 0, 0.0f);
}

// --- Segment playback and recorded data.

namespace {

CHOP_SegmentPlayback *theSegmentPlayback = nullptr;

} // namespace

CHOP_SegmentPlayback *CHOPgetSegmentPlayback() { return theSegmentPlayback; }

void CHOPsetSegmentPlayback(CHOP_SegmentPlayback *playback)
{
    theSegmentPlayback = playback;
}

// The recorded channels, clip and settings a saved node carried.
struct CHOP_Node::Recorded {
    std::unique_ptr<CH_Collection> channels;
    CL_Clip clip{1};
    CL_ClipOptions settings;
};

const CH_Collection *CHOP_Node::getRecordedChannels() const
{
    return myRecorded ? myRecorded->channels.get() : nullptr;
}

const CL_Clip *CHOP_Node::getRecordedClip() const
{
    return myRecorded ? &myRecorded->clip : nullptr;
}

const CL_ClipOptions *CHOP_Node::getRecordSettings() const
{
    return myRecorded ? &myRecorded->settings : nullptr;
}

CHOP_Node::CHOP_Node(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : OP_Network(parent, name, type)
{
    myFlags.useDataCache = 0;
    if (getParmList())
        myCommonIndex = getParmList()->getParmIndex("scope");
    myOwnClip = new CL_Clip(1);
    myOwnClip->addReference();
    myClip = myOwnClip;
    myFlags.setOpFlagLetters("ao", theFlagNames);
}

CHOP_Node::~CHOP_Node()
{
    if (CHOP_SegmentPlayback *segments = CHOPgetSegmentPlayback())
        segments->removeNode(this);
    OP_ExportTable &table = OP_ExportTable::get();
    table.unexportSource(this, 0);
    table.notifyChangedNodes();
    if (myClip != myOwnClip)
        dropClip(myClip);
    dropClip(myOwnClip);
    myClip = myOwnClip = nullptr;
}

int CHOP_Node::severity()
{
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

// --- Clips.

void CHOP_Node::setCurrentClip(CL_Clip *clip, const char *source)
{
    if (!clip)
        clip = myOwnClip;
    // The node holds its own clip once for as long as it lives; a shared
    // clip counts one more reference while it is current.
    if (clip != myClip) {
        if (clip != myOwnClip)
            clip->addReference();
        if (myClip != myOwnClip)
            dropClip(myClip);
        myClip = clip;
    }
    // (An unchanged text is kept as it is.)
    myClipSource.assign(clip == myOwnClip ? "" : (source ? source : ""));
    mySharedFrom = nullptr;
}

void CHOP_Node::takeBackOwnClip()
{
    if (myClip == myOwnClip)
        return;
    myOwnClip->copyFrom(*myClip, 1, 1);
    setCurrentClip(nullptr, nullptr);
}

void CHOP_Node::shareInputClip(OP_Node *input, OP_Context *ctx)
{
    auto *chop = dynamic_cast<CHOP_Node *>(input);
    CL_Clip *clip = chop && chop != this ? chop->getCookedClip(ctx) : nullptr;
    if (clip) {
        // The same input's same clip again keeps its source text.
        if (clip == myClip && chop == mySharedFrom)
            return;
        UT_String path;
        chop->getFullPath(path);
        setCurrentClip(clip, path.buffer());
        mySharedFrom = chop;
    } else {
        takeBackOwnClip();
    }
}

CL_Clip *CHOP_Node::getCookedClip(OP_Context *ctx)
{
    if (ctx && !myFlags.cooking) {
        const int id = getUniqueId();
        cook(*ctx);
        // A command or script the cook ran may have deleted the node, which
        // is freed once the outermost cook returns: nothing of it is read.
        if (OP_Node::lookupNode(id) != this)
            return nullptr;
        // A request that asks for the exports (after a load or a paste).
        if (ctx->flags & OP_CONTEXT_OVERRIDE)
            updateExports();
    }
    // Records still waiting in the process's error list are this node's
    // only while it cooks; otherwise they belong to the node that asked
    // for this clip in the middle of its own cook.
    const int sev = myFlags.cooking ? severity() : getErrorManager().getSeverity();
    if (sev >= UT_SEVERITY_ERROR)
        return nullptr;
    return myClip;
}

void *CHOP_Node::getCookedData(OP_Context &ctx) { return getCookedClip(&ctx); }

CL_Clip *CHOP_Node::getInputClip(int input, OP_Context &ctx)
{
    auto *in = dynamic_cast<CHOP_Node *>(getInput(input));
    return in && in != this ? in->getCookedClip(&ctx) : nullptr;
}

const CL_Clip *CHOP_Node::getPresentInputClip(int input) const
{
    auto *in = dynamic_cast<CHOP_Node *>(getInput(input));
    if (!in || in->getErrorManager().getSeverity() >= UT_SEVERITY_ERROR)
        return nullptr;
    return in->getClip();
}

void CHOP_Node::destroyClip()
{
    if (myClip != myOwnClip)
        return;
    myOwnClip->recycleTracks();
    myOwnClip->clearRotations();
}

CL_Clip *CHOP_Node::copyInputClip(CL_Clip &dest, int input, OP_Context &ctx)
{
    CL_Clip *in = getInputClip(input, ctx);
    if (in && in != &dest)
        dest.copyFrom(*in, 1, 1);
    return in;
}

void CHOP_Node::copyInputTracks(const CL_Clip &in)
{
    const float rate = getOutputRate();
    if (&in != myClip)
        myClip->copyFrom(in, 0, 1);
    myClip->setRate(rate);
}

CL_Clip *CHOP_Node::copyInputAttributes(int reset, OP_Context &ctx)
{
    CL_Clip *in = getInputClip(0, ctx);
    if (reset) {
        if (myClip == myOwnClip) {
            // Recycled: tracks of an unchanged length keep their storage.
            myOwnClip->recycleTracks();
            myOwnClip->clearRotations();
        }
        if (in)
            myClip->copyAttributes(*in);
    }
    myClip->setRate(getOutputRate());
    return in;
}

CL_Track *CHOP_Node::findTrack(const char *name) const
{
    return myClip && name ? myClip->getTrack(name) : nullptr;
}

void CHOP_Node::unloadData()
{
    if (!isTimeSliced() && myClip == myOwnClip) {
        myOwnClip->recycleTracks();
        myOwnClip->deleteFreeTracks();
    }
}

// --- The family cook.

int CHOP_Node::cookMe(OP_Context &ctx)
{
    if (!isRecording() || isPanelChop()) {
        endSegmentPlayback(ctx.time);
        return cookChop(ctx, 0);
    }
    CHOP_SegmentPlayback *segments = CHOPgetSegmentPlayback();
    int mode = segments ? segments->getMode() : CHOP_SegmentPlayback::NONE;
    if (getHardLock())
        mode = CHOP_SegmentPlayback::NONE;
    int result;
    if (mode == CHOP_SegmentPlayback::NONE ||
        mode == CHOP_SegmentPlayback::RECORDING) {
        if (segments && segments->hasActiveSegment() && playSegment(ctx)) {
            result = severity();
        } else {
            endSegmentPlayback(ctx.time);
            result = cookChop(ctx, 0);
        }
    } else {
        if (playSegment(ctx)) {
            result = severity();
        } else {
            endSegmentPlayback(ctx.time);
            result = cookChop(ctx, 0);
        }
        myFlags.timeDependent = 1;
    }
    if (mode == CHOP_SegmentPlayback::RECORDING && segments)
        segments->recordValues(this, *myClip, ctx.time);
    return result;
}

int CHOP_Node::playSegment(OP_Context &ctx)
{
    CHOP_SegmentPlayback *segments = CHOPgetSegmentPlayback();
    // Segments play at the global time of the frame the request serves.
    const float t = ctx.globalTime();
    const CL_Clip *stored = segments ? segments->getSegmentClip(this, t) : nullptr;
    if (!stored)
        return 0;
    mySegmentOverride = 1;
    if (myClip->getNumTracks() != stored->getNumTracks()) {
        takeBackOwnClip();
        myClip->copyFrom(*stored, 1, 1);
    }
    myClip->setTrackLength(1, 0);
    myClip->setStart(t * myClip->getRate());
    const float at = (float)((double)t * stored->getRate() - stored->getStart());
    for (int i = 0; i < myClip->getNumTracks() && i < stored->getNumTracks(); i++)
        (*myClip->getTrack(i))(0) = stored->getTrack(i)->evaluateSingle(at);
    return 1;
}

void CHOP_Node::endSegmentPlayback(float time)
{
    if (!mySegmentOverride)
        return;
    resyncToTime(time);
    mySegmentOverride = 0;
}

int CHOP_Node::cookBypassed(OP_Context &ctx)
{
    // A copy at the global time of the frame the request serves: the
    // request's data and time stay with the caller.
    OP_Context request(ctx);
    request.time = ctx.globalTime();
    return cookChop(request, 1);
}

int CHOPfirstIndex(double whole, int length)
{
    return std::min(UTtruncInt(whole), INT_MAX - std::max(length, 1));
}

bool CHOPclipIsFinite(const CL_Clip &clip, int *track, int *sample)
{
    const int n = clip.getTrackLength();
    for (int t = 0; t < clip.getNumTracks(); t++) {
        const float *data = clip.getTrack(t)->getData();
        for (int i = 0; i < n; i++)
            if (!std::isfinite(data[i])) {
                if (track)
                    *track = t;
                if (sample)
                    *sample = i;
                return false;
            }
    }
    return true;
}

bool CHOP_Node::inputsAreFinite()
{
    for (int i = 0; i < nInputs(); i++) {
        auto *in = dynamic_cast<CHOP_Node *>(getInput(i));
        const CL_Clip *clip = in ? in->getClip() : nullptr;
        if (clip && !CHOPclipIsFinite(*clip, nullptr, nullptr))
            return false;
    }
    return true;
}

int CHOP_Node::cookChop(OP_Context &ctx, int bypassed)
{
    if (getHardLock())
        return severity();
    myBudgetRefused = 0;
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR)
        return severity();
    if (myCommonIndex >= 0 &&
        evalInt(myCommonIndex + CHOP_COMMON_UNLOAD, 0, 0.0f))
        for (OP_Node *out : getOutputs())
            if (auto *c = dynamic_cast<CHOP_Node *>(out))
                if (c->flags().cooking)
                    c->myUnloadRequest = 1;
    int result;
    if (!myScopeRefusal.empty()) {
        if (!bypassed && scopeText() == myScopeRefusedText &&
            inputChannelNames() == myScopeRefusedNames) {
            destroyClip();
            UTaddError(theFamilyName, CHOP_ERR_TEXT, myScopeRefusal.c_str());
            myBudgetRefused = 1;
            return severity();
        }
        myScopeRefusal.clear();
        myScopeRefusedText.clear();
        myScopeRefusedNames.clear();
    }
    // The Scope's matches charge this cook's budget (see isTrackScoped).
    myCookInterrupt = ctx.interrupt;
    myScopeStopped = false;
    const UT_FrameBudget *frame = UTcookingBudget(ctx.interrupt);
    const UT_BudgetShare share(frame);
    if (bypassed) {
        if (nInputs() > 0 && getInput(0)) {
            myBypassShared = 1;
            shareInputClip(getInput(0), &ctx);
        }
        result = severity();
    } else {
        // The operator cooks at the global time of the frame the request
        // serves, whatever time it was asked at; the request gets its own
        // time back below.
        const float asked = ctx.time;
        ctx.time = ctx.globalTime();
        if (myBypassShared) {
            myBypassShared = 0;
            takeBackOwnClip();
        }
        if (isTimeSliced()) {
            if (!myInSliceMode) {
                if (myClip == myOwnClip) {
                    myOwnClip->recycleTracks();
                    myOwnClip->deleteFreeTracks();
                }
                beginTimeSlice(ctx.time);
                myInSliceMode = 1;
            }
            result = cookSlice(ctx);
        } else {
            if (myInSliceMode) {
                myInSliceMode = 0;
                endTimeSlice();
            }
            result = cookMyChop(ctx);
        }
        ctx.time = asked;
    }
    myCookInterrupt = nullptr;
    if (myScopeStopped && !myBudgetRefused) {
        const std::string refusal = frame ? frame->refusal() : std::string("Stopped.");
        UTaddError(theFamilyName, CHOP_ERR_TEXT, refusal.c_str());
        myBudgetRefused = 1;
        // Remembered when the stop is this cook's own: one that the
        // frame's other cooks had left little of is tried again in the
        // next frame.
        if (share.stopIsOwn()) {
            myScopeRefusal = refusal;
            myScopeRefusedText = scopeText();
            myScopeRefusedNames = inputChannelNames();
        }
    }
    // Whatever road the samples came by, a node that leaves the process
    // holding more than the memory budget keeps none of them.
    if (!myBudgetRefused && myClip == myOwnClip &&
        UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit()) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   UT_MemoryBudget::refusal(0.0).c_str());
        myBudgetRefused = 1;
    }
    // Nor does an operator whose numbers can carry samples past the largest
    // float turn finite samples into NaN or infinity: what an input already
    // holds that is not finite passes as the operator makes it.
    if (!myBudgetRefused && myClip == myOwnClip && result < UT_SEVERITY_ERROR &&
        checksFiniteSamples()) {
        int track = -1, sample = -1;
        if (!CHOPclipIsFinite(*myOwnClip, &track, &sample) && inputsAreFinite()) {
            char text[320];
            std::snprintf(text, sizeof(text),
                          "Channel %.200s: sample %d is not finite: the operator's numbers "
                          "carry its samples past the largest float.",
                          myOwnClip->getTrack(track)->getName(), sample);
            UTaddError(theFamilyName, CHOP_ERR_TEXT, text);
            myBudgetRefused = 1;
        }
    }
    if (myBudgetRefused && myClip == myOwnClip) {
        // Nothing half-built is kept, nor the recycled tracks' memory.
        myOwnClip->recycleTracks();
        myOwnClip->deleteFreeTracks();
        result = std::max(result, (int)UT_SEVERITY_ERROR);
    }
    if (myRecorded)
        myRecorded->clip.copyFrom(*myClip, 1, 1);
    unlockInputs();
    if (myUnloadRequest && result < UT_SEVERITY_ERROR) {
        for (int i = 0; i < nInputs(); i++) {
            auto *in = dynamic_cast<CHOP_Node *>(getInput(i));
            if (in && in->myCommonIndex >= 0 &&
                in->evalInt(in->myCommonIndex + CHOP_COMMON_UNLOAD, 0, 0.0f) &&
                in->getClip() != myClip) {
                in->unloadData();
                // Marked to cook again when next asked: left as cooked, it
                // would hand its next reader the emptied clip.
                in->setParmsChanged();
                in->flags().forceCook = 1;
            }
        }
    }
    myUnloadRequest = 0;
    result = std::max(result, severity());
    if (result < UT_SEVERITY_ERROR)
        updateExports();
    // A clip longer than 50 samples is worth a line of the monitor's log.
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    if (perfRecords(*perf, UT_PerfMonitor::FLAG_LONG_CHOPS) &&
        myClip->getTrackLength() > 50) {
        UT_String path;
        getFullPath(path);
        perf->startEvent("long", typeName(*this), path.buffer(),
                         myClip->getTrackLength());
        perf->stopEvent(1);
    }
    return result;
}

int CHOP_Node::cookSlice(OP_Context &) { return severity(); }

int CHOP_Node::getSliceRange(int &start, int &end, int)
{
    // Far starts saturate (and one that is no number gives 0) rather than
    // reach an unchecked conversion.
    start = UTtruncInt(myClip->getStart());
    end = UTtruncInt(double(myClip->getStart()) + myClip->getTrackLength() - 1);
    return 1;
}

void CHOP_Node::forceCook()
{
    OP_Context ctx(evalTimeNow());
    setParmsChanged();
    myFlags.forceCook = 1;
    cook(ctx);
}

int CHOP_Node::getNodeColor(float rgb[3]) const
{
    if (getAudioFlag()) {
        rgb[0] = 0, rgb[1] = 0.5f, rgb[2] = 0.5f;
    } else if (getExportFlag()) {
        rgb[0] = 0.75f, rgb[1] = 0.4f, rgb[2] = 0;
    } else if (getDisplay()) {
        rgb[0] = 0.333f, rgb[1] = 0.5f, rgb[2] = 1.0f;
    } else {
        return 0;
    }
    return 1;
}

// --- Common page.

int CHOP_Node::getUnits()
{
    return myCommonIndex >= 0
               ? evalInt(myCommonIndex + CHOP_COMMON_UNITS, 0, 0.0f)
               : CHOP_UNITS_SECONDS;
}

int CHOP_Node::isRecording()
{
    int mode = myCommonIndex >= 0
                   ? evalInt(myCommonIndex + CHOP_COMMON_RECORDMODE, 0, 0.0f)
                   : CHOP_RECORD_OFF;
    if (mode == CHOP_RECORD_AUTO)
        return isAutoRecording();
    return mode == CHOP_RECORD_ON;
}

std::string CHOP_Node::scopeText()
{
    if (myCommonIndex < 0)
        return std::string();
    UT_String scope;
    evalString(scope, myCommonIndex + CHOP_COMMON_SCOPE, 0, 0.0f);
    return scope.buffer() ? scope.buffer() : "";
}

std::vector<std::string> CHOP_Node::inputChannelNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < nInputs(); i++) {
        const CL_Clip *clip = getPresentInputClip(i);
        // An input's end is marked, so that channels moving between inputs
        // do not pass for the same.
        names.emplace_back(clip ? "\n" : "");
        for (int t = 0; clip && t < clip->getNumTracks(); t++)
            names.emplace_back(clip->getTrack(t)->getName());
    }
    return names;
}

int CHOP_Node::isTrackScoped(const CL_Track *track)
{
    if (!track)
        return 0;
    if (myCommonIndex < 0)
        return 1;
    UT_String scope;
    evalString(scope, myCommonIndex + CHOP_COMMON_SCOPE, 0, 0.0f);
    const char *text = scope.buffer() ? scope.buffer() : "";
    // The bracket patterns of the Scope expand into names (chan[1-12] into
    // chan1 .. chan12) only when its text changes; a name is then matched
    // against the expanded patterns, its plain names looked up rather than
    // walked: a range of a quarter of a million names is walked by no
    // track.
    //
    // Inside a cook the expansion and the matching are work of the frame: a
    // Scope expanded anew every cook, or of many wildcard words matched by
    // many channels, stops with the budget, and the cook then fails with
    // its refusal.
    if (myScopeStopped)
        return 0;
    UT_FrameBudget *budget = UTcookingBudget(myCookInterrupt);
    int changed = !myScopeCached;
    if ((changed || !(myScopeList.getPattern() == text)) && budget && budget->isExceeded()) {
        myScopeStopped = true;
        return 0;
    }
    myScopeList.expand(text, &changed);
    if (changed) {
        myScopeCached = true;
        myScopeAll = std::strcmp(text, "*") == 0;
        myScopeMatcher.set(myScopeList.getList().buffer(), 1, ", \t\n");
        // A unit for each name and for every 16 bytes of the names.
        const char *names = myScopeList.getList().buffer();
        const size_t bytes = names ? std::strlen(names) : 0;
        if (budget && !budget->charge(int64_t(myScopeList.getCount()) + int64_t(bytes / 16))) {
            myScopeStopped = true;
            return 0;
        }
    }
    if (myScopeAll)
        return 1;
    // The match itself stops with what the frame has left: one long
    // wildcard against one long name would otherwise cost the product of
    // their lengths before the charge.
    size_t cap = SIZE_MAX;
    if (budget && budget->getEvaluationLimit() > 0)
        cap = size_t(std::max<int64_t>(
                  budget->getEvaluationLimit() - budget->getEvaluations(), 0)) +
              1;
    size_t work = 0;
    const int hit = myScopeMatcher.match(track->getName(), &work, cap);
    if (budget && !budget->charge(int64_t(work))) {
        myScopeStopped = true;
        return 0;
    }
    return hit;
}

float CHOP_Node::getOutputRate()
{
    float rate = 0;
    const CL_Clip *first = getPresentInputClip(0);
    if (!usesRateMatch() || myCommonIndex < 0) {
        rate = first ? first->getRate() : 0.0f;
    } else {
        const int mode =
            evalInt(myCommonIndex + CHOP_COMMON_SRSELECT, 0, 0.0f);
        switch (mode) {
        case CHOP_RATE_MAX:
        case CHOP_RATE_MIN: {
            if (nInputs() == 0) {
                rate = CHOPgetFrameRate(*this);
                break;
            }
            bool any = false;
            for (int i = 0; i < nInputs(); i++) {
                const CL_Clip *c = getPresentInputClip(i);
                const float r = c ? c->getRate() : 0.0f;
                if (!any)
                    rate = r;
                else if (mode == CHOP_RATE_MAX ? r > rate : r < rate)
                    rate = r;
                any = true;
            }
            break;
        }
        case CHOP_RATE_ERROR:
            rate = first ? first->getRate() : 0.0f;
            for (int i = 1; i < nInputs(); i++) {
                const CL_Clip *c = getPresentInputClip(i);
                if ((c ? c->getRate() : 0.0f) != rate) {
                    UTaddError(theFamilyName, CHOP_ERR_RATES_DIFFER);
                    break;
                }
            }
            break;
        default:
            rate = first ? first->getRate() : 0.0f;
            break;
        }
    }
    if (rate >= -1e-5f && rate <= 1e-5f)
        rate = CHOPgetFrameRate(*this);
    return rate;
}

// --- Units and positions.

float CHOP_Node::toSampleIndex(float value, int units, int offset)
{
    if (units < 0)
        units = getUnits();
    const double r = myClip->getRate();
    switch (units) {
    case CHOP_UNITS_FRAMES:
        return (float)((value - 1.0) / CHOPgetFrameRate(*this) * r);
    case CHOP_UNITS_SAMPLES:
        return value;
    case CHOP_UNITS_SECONDS:
        return (float)(value * r - offset);
    default:
        return 0.0f;
    }
}

double CHOP_Node::toSampleLength(float value, int units)
{
    return double(toSampleIndex(value, units, 0)) - double(toSampleIndex(0, units, 0));
}

float CHOP_Node::fromSampleIndex(float index, int units, int offset)
{
    if (units < 0)
        units = getUnits();
    const double r = myClip->getRate();
    if (r == 0)
        return 0.0f;
    switch (units) {
    case CHOP_UNITS_FRAMES:
        return (float)(CHOPgetFrameRate(*this) * index / r + 1.0);
    case CHOP_UNITS_SAMPLES:
        return index;
    case CHOP_UNITS_SECONDS:
        return (float)((index + offset) / r);
    default:
        return 0.0f;
    }
}

namespace {

// The anchor of a start or end position: the first input from input down
// to the first with a clip, in this node's rate; answers whether the
// requested input itself had one.
bool positionAnchor(CHOP_Node &node, OP_Context &ctx, int input, bool end,
                    double &anchor)
{
    const double r = node.getClip()->getRate();
    for (int i = input; i >= 0; i--) {
        CL_Clip *c = node.getInputClip(i, ctx);
        if (!c || c->getRate() == 0)
            continue;
        double a = c->getStart();
        if (end)
            a += c->getTrackLength() - 1;
        anchor = a / c->getRate() * r;
        return i == input;
    }
    anchor = node.getClip()->getStart();
    if (end)
        anchor += node.getClip()->getTrackLength() - 1;
    return false;
}

float positionIndex(CHOP_Node &node, float value, OP_Context &ctx,
                    int relativeTo, int input, bool end)
{
    const double r = node.getClip()->getRate();
    const double fps = CHOPgetFrameRate(node);
    double anchor = 0;
    const bool own = positionAnchor(node, ctx, input, end, anchor);
    const int units = node.getUnits();
    double converted = units == CHOP_UNITS_FRAMES ? (value - 1.0) / fps * r
                       : units == CHOP_UNITS_SAMPLES ? value
                       : units == CHOP_UNITS_SECONDS ? value * r
                                                     : 0.0;
    const double frameShift = units == CHOP_UNITS_FRAMES ? r / fps : 0.0;
    double p;
    if (relativeTo == CHOP_REL_CURRENT)
        p = ctx.time * r + converted + frameShift;
    else if (relativeTo == CHOP_REL_INPUT)
        p = anchor + converted + frameShift;
    else if (own && input >= 0)
        p = anchor;
    else
        p = node.toSampleIndex(value, units, 0);
    return roundPosition(p);
}

} // namespace

float CHOP_Node::getStartIndex(float value, OP_Context &ctx, int relativeTo,
                               int input)
{
    return positionIndex(*this, value, ctx, relativeTo, input, false);
}

float CHOP_Node::getEndIndex(float value, OP_Context &ctx, int relativeTo,
                             int input)
{
    return positionIndex(*this, value, ctx, relativeTo, input, true);
}

void CHOP_Node::getClampedRange(float time, int &start, int &end, int &last,
                                float from, float to, int useTime,
                                CL_Clip *clip)
{
    if (!clip)
        clip = myClip;
    last = clip->getTrackLength() - 1;
    auto clampIndex = [&](double v) {
        if (!std::isfinite(v))
            return 0;
        v = std::floor(v + 0.5);
        return v < 0 ? 0 : v > last ? last : (int)v;
    };
    if (!useTime) {
        start = clampIndex((double)from - clip->getStart());
        end = clampIndex((double)to - clip->getStart());
        if (start > end)
            std::swap(start, end);
    } else {
        start = myClampedLast < 0 ? 0 : myClampedLast > last ? last : myClampedLast;
        end = clampIndex((double)time * clip->getRate());
    }
    myClampedLast = end;
}

int CHOP_Node::checkSampleBudget(double length, double tracks, double scratch,
                                 double released)
{
    if (!std::isfinite(length) || !std::isfinite(tracks) || length < 0 ||
        tracks < 0 || length * tracks > (double)CHOP_SAMPLE_BUDGET) {
        std::ostringstream text;
        text << "The clip would hold more than " << CHOP_SAMPLE_BUDGET
             << " samples.";
        UTaddError(theFamilyName, CHOP_ERR_TEXT, text.str().c_str());
        myBudgetRefused = 1;
        return 0;
    }
    // The node's own clip is replaced by the new one.
    const double bytes =
        length * tracks * sizeof(float) + tracks * sizeof(CL_Track) + scratch;
    const double own =
        (myClip == myOwnClip && myOwnClip ? (double)myOwnClip->getHeldBytes() : 0.0) +
        std::max(0.0, released);
    if (!UT_MemoryBudget::allows(bytes, own)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   UT_MemoryBudget::refusal(bytes).c_str());
        myBudgetRefused = 1;
        return 0;
    }
    return 1;
}

int CHOP_Node::checkFrameBudget(double n)
{
    UT_FrameBudget *budget = cookingBudget();
    if (!budget || budget->fits(n))
        return 1;
    UTaddError(theFamilyName, CHOP_ERR_TEXT, budget->refusal().c_str());
    myBudgetRefused = 1;
    return 0;
}

int CHOP_Node::chargeFrameBudget(int64_t n)
{
    UT_FrameBudget *budget = cookingBudget();
    if (!budget || budget->charge(n))
        return 1;
    if (!myBudgetRefused)
        UTaddError(theFamilyName, CHOP_ERR_TEXT, budget->refusal().c_str());
    myBudgetRefused = 1;
    return 0;
}

int CHOP_Node::matchesNamePattern(const char *name, const char *patterns,
                                  const char *separators)
{
    UT_FrameBudget *budget = cookingBudget();
    const int hit = UTbudgetedMultiMatch(name, patterns, 1, separators, budget);
    if (hit >= 0)
        return hit;
    if (!myBudgetRefused)
        UTaddError(theFamilyName, CHOP_ERR_TEXT, UTbudgetedMatchRefusal(budget).c_str());
    myBudgetRefused = 1;
    return 0;
}

// --- Flags and events.

int CHOP_Node::getExportFlag() const { return myFlags.getOpFlag('o'); }
int CHOP_Node::getAudioFlag() const { return myFlags.getOpFlag('a'); }

int CHOP_Node::setAudioFlag(int on)
{
    if (getAudioFlag() == (on != 0))
        return 0;
    myFlags.setOpFlag('a', on);
    opChanged(OP_FLAG_CHANGED);
    return 1;
}

int CHOP_Node::setExportFlag(int on)
{
    if (getExportFlag() == (on != 0))
        return 0;
    myFlags.setOpFlag('o', on);
    opChanged(OP_FLAG_CHANGED);
    if (on) {
        OP_Context ctx(evalTimeNow());
        getCookedClip(&ctx);
    }
    updateExports();
    return 1;
}

int CHOP_Node::setFlag(char letter, int value)
{
    if (letter == 'a')
        return setAudioFlag(value);
    if (letter == 'o')
        return setExportFlag(value);
    return OP_Network::setFlag(letter, value);
}

int CHOP_Node::getFlag(char letter) const
{
    if (letter == 'a')
        return getAudioFlag();
    if (letter == 'o')
        return getExportFlag();
    return OP_Network::getFlag(letter);
}

void CHOP_Node::opChanged(int event, intptr_t data)
{
    OP_Network::opChanged(event, data);
    // A node on its way out (or among networks being torn down) reacts to
    // nothing.
    if (!getExportFlag() || myFlags.cooking || myUpdatingExports ||
        (myFlags.word & OP_MARK_DESTROYED) || OP_Network::isTearingDown())
        return;
    switch (event) {
    case OP_CHILD_CREATED: case OP_NODE_DELETED: case OP_CHILD_DELETED:
    case OP_NAME_CHANGED: case OP_INPUT_CHANGED: case OP_INPUT_REFERENCE:
    case OP_FLAG_CHANGED: case OP_PARM_CHANGED: case OP_PARM_CHANNELS:
    case OP_INDIRECT_CREATED: case OP_INDIRECT_DELETED:
    case OP_CHANNEL_UNBOUND: case OP_GROUP_CREATED: case OP_GROUP_DELETED:
        break;
    default:
        return;
    }
    if (event == OP_NODE_DELETED)
        return;
    for (OP_Node *n = this; n; n = n->getParent())
        if (n->isHoldingChanges() || n->isHoldingExports())
            return;
    OP_Context ctx(evalTimeNow());
    if (needToCook(ctx))
        getCookedClip(&ctx);
}

// --- Exports.

const OP_ExportClip *CHOP_Node::getExportClip()
{
    if (!myExportClip)
        myExportClip = std::make_unique<CHOP_ExportClip>();
    myExportClip->set(severity() >= UT_SEVERITY_ERROR ? nullptr : myClip,
                      getExportEnableTrack());
    return myExportClip.get();
}

namespace {

// The export map as the export table reads it: the explicit target of
// each track that has one.
class MapTargets : public OP_ExportTargets {
public:
    explicit MapTargets(const std::map<int, CHOP_ExportMapEntry> &m) : myMap(m)
    {
    }
    const char *getTarget(int track) const override
    {
        auto it = myMap.find(track);
        return it == myMap.end() || it->second.kind != 1 ||
                       it->second.target.empty()
                   ? nullptr
                   : it->second.target.c_str();
    }

private:
    const std::map<int, CHOP_ExportMapEntry> &myMap;
};

} // namespace

void CHOP_Node::updateExports()
{
    if (myUpdatingExports)
        return;
    // The monitor times the whole update as one event.
    struct PerfScope {
        UT_PerfMonitor *perf = nullptr;
        ~PerfScope()
        {
            if (perf)
                perf->stopEvent(1);
        }
    } timed;
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    if (perfRecords(*perf, UT_PerfMonitor::FLAG_EXPORT_TIME)) {
        UT_String path;
        getFullPath(path);
        perf->startEvent("  export", typeName(*this), path.buffer(),
                         getCookCount());
        timed.perf = perf;
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return;
    struct Guard {
        int &n;
        explicit Guard(int &v) : n(v) { n++; }
        ~Guard() { n--; }
    } guard(myUpdatingExports);
    OP_ExportTable &table = OP_ExportTable::get();
    // Nothing is exported while networks are torn down.
    if (!getExportFlag() || OP_Network::isTearingDown()) {
        table.unexportSource(this, 0);
        myExportConflictReported = 0;
        table.notifyChangedNodes();
        return;
    }
    if (!myExportPattern)
        myExportPattern = std::make_unique<OP_ExportPattern>(this);
    const OP_ExportClip *clip = getExportClip();
    if (OP_ExportList *own = hasOwnExportMap()) {
        table.exportListed(this, clip, nullptr, nullptr, *own);
    } else {
        UT_String prefix;
        if (myCommonIndex >= 0)
            evalString(prefix, myCommonIndex + CHOP_COMMON_EXPORT, 0, 0.0f);
        myExportPattern->setPattern(prefix.buffer() ? prefix.buffer() : "");
        // Tracks with an explicit target in the export map go there.
        const MapTargets mapped(myExportMap);
        table.exportByPattern(this, clip, nullptr, myExportPattern.get(), 0,
                              myExportMap.empty() ? nullptr : &mapped);
    }
    if (table.lastPassCut())
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     "Too many channels to look up in the export networks; the "
                     "later channels are not exported");
    table.notifyChangedNodes();
    if (!myExportConflictReported && table.previousExporter(this)) {
        myExportConflictReported = 1;
        resolveExportConflicts(this, 1);
    }
}

void CHOP_Node::resolveExportConflicts(CHOP_Node *node, int keepThis)
{
    if (!node)
        return;
    node->myExportConflictReported = 0;
    std::vector<OP_Node *> others;
    OP_ExportTable::get().previousExporters(node, others);
    if (!keepThis) {
        node->setExportFlag(0);
        for (OP_Node *o : others)
            if (auto *c = dynamic_cast<CHOP_Node *>(o))
                c->updateExports();
        return;
    }
    OP_Node *lastDone = nullptr;
    for (OP_Node *o : others) {
        if (o == lastDone || o == node)
            continue;
        lastDone = o;
        if (auto *c = dynamic_cast<CHOP_Node *>(o))
            c->setExportFlag(0);
    }
}

// Track indices of the export map stay within what a clip's tracks can
// reach (a load makes at most 2^20): each entry holds a node of the map, so
// a saved form of a million distinct far indices would hold twenty times
// its own bytes for tracks no clip has.
void CHOP_Node::setExportMapEntry(int track, int kind, const char *target)
{
    if (track < 0 || track > 1 << 20)
        return;
    CHOP_ExportMapEntry &e = myExportMap[track];
    e.kind = kind;
    e.target = kind == 1 && target ? target : "";
    opChanged(OP_PARM_CHANGED, -1);
    // An exporting node's bindings follow the changed map at once.
    if (getExportFlag())
        updateExports();
}

int CHOP_Node::getExportMapEntry(int track, const char *&target) const
{
    target = nullptr;
    auto it = myExportMap.find(track);
    if (it == myExportMap.end())
        return 0;
    const CHOP_ExportMapEntry &e = it->second;
    if (e.kind == 1)
        target = e.target.c_str();
    return e.kind;
}

int CHOPreadInt(std::istream &is, int binary, int &v)
{
    if (binary) {
        int32_t w = 0;
        if (!UTread(is, &w, 1))
            return 0;
        v = w;
        return 1;
    }
    long long x = 0;
    if (!(is >> x) || x < INT32_MIN || x > INT32_MAX)
        return 0;
    v = (int)x;
    return 1;
}

int CHOPreadFloat(std::istream &is, int binary, float &v)
{
    if (binary)
        return UTread(is, &v, 1) ? 1 : 0;
    return (is >> v) ? 1 : 0;
}

// --- Loading.

int CHOP_Node::loadNodeEntry(std::istream &is, int binary)
{
    takeBackOwnClip();
    myExportMap.clear();
    int version = 0;
    auto fail = [&](const char *what) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   (std::string("CHOP_Node: ") + what).c_str());
        return severity();
    };
    if (!CHOPreadInt(is, binary, version))
        return fail("Truncated node entry");
    // Later versions only add fields after the known ones: every field
    // this loader knows is read, whatever the version.
    if (version >= 1 && myNotes.load(is, binary) < 0 && !is)
        return fail("Truncated notes");
    if (version >= 2) {
        int hasRecord = 0, recordChanged = 0;
        if (!CHOPreadInt(is, binary, hasRecord) ||
            !CHOPreadInt(is, binary, recordChanged))
            return fail("Truncated record data");
        if (version >= 3) {
            int slice = 0;
            if (!CHOPreadInt(is, binary, slice))
                return fail("Truncated record data");
            myInSliceMode = slice != 0;
        }
        if (!hasRecord) {
            myRecorded.reset();
        } else {
            if (!myRecorded) {
                myRecorded = std::make_unique<Recorded>();
                // The recorded channels run under the node's own manager.
                myRecorded->channels = std::make_unique<CH_Collection>(
                    getChannels() ? getChannels()->getManager() : nullptr);
            }
            if (myRecorded->channels->load(is, binary, "recorded channels") != 0)
                return fail("Bad recorded channels");
            if (myRecorded->clip.load(is, binary, "recorded clip") != 0)
                return fail("Bad recorded clip");
            if (myRecorded->settings.load(is, binary) != 0)
                return fail("Bad record settings");
        }
    }
    if (version >= 4) {
        int hasMap = 0;
        if (!CHOPreadInt(is, binary, hasMap))
            return fail("Truncated export map");
        if (hasMap) {
            int count = 0;
            if (!CHOPreadInt(is, binary, count) || count < 0)
                return fail("Bad export map");
            for (int i = 0; i < count; i++) {
                int track = 0, kind = 0;
                UT_String target;
                if (!CHOPreadInt(is, binary, track) || !CHOPreadInt(is, binary, kind))
                    return fail("Truncated export map");
                if (kind == 1 && !target.load(is, binary, 0))
                    return fail("Truncated export map");
                if (track < 0 || track > (1 << 20))
                    return fail("Bad export map");
                CHOP_ExportMapEntry &e = myExportMap[track];
                e.kind = kind == 1;
                e.target = kind == 1 && target.buffer() ? target.buffer() : "";
            }
        }
    }
    return severity();
}

std::string CHOP_Node::readEntryBody(std::istream &is, long long size)
{
    // Read in pieces: the size is what the archive's header claims, so the
    // body grows only by what is really there (a header that claims a
    // gigabyte in a small file costs the file's bytes, not the claim).
    std::string body;
    char piece[16384];
    for (;;) {
        long long want = (long long)sizeof piece;
        if (size >= 0)
            want = std::min(want, size - (long long)body.size());
        if (want <= 0)
            break;
        is.read(piece, (std::streamsize)want);
        const std::streamsize got = is.gcount();
        if (got <= 0)
            break;
        body.append(piece, (size_t)got);
    }
    return body;
}

int CHOP_Node::loadEntry(std::istream &is, int binary, const char *entry,
                         long long size, const char *member)
{
    if (entry && (!std::strcmp(entry, "bdata") || !std::strcmp(entry, "data")))
        return loadCookedData(is, entry[0] == 'b', member), severity();
    // The entry's name says its form ("bchop" binary words, "chop" decimal
    // text), whatever the archive around it is.
    const bool binaryEntry = entry && !std::strcmp(entry, getDataEntryName(1));
    if (!binaryEntry && (!entry || std::strcmp(entry, getDataEntryName(0))))
        return OP_Network::loadEntry(is, binary, entry, size, member);
    // The entry is read from a copy no longer than itself, so that nothing
    // reads past it.
    std::istringstream in(readEntryBody(is, size));
    return loadNodeEntry(in, binaryEntry ? 1 : 0);
}

int CHOP_Node::loadCookedData(std::istream &is, int binary, const char *path)
{
    takeBackOwnClip();
    return myOwnClip->load(is, binary, path) == 0;
}
