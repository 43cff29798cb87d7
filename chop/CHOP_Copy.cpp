#include "chop/CHOP_Copy.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Spectral.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Convolver.h"
#include "math/UT_Floor.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

enum CopyParm { COPY_METHOD = 0, COPY_OUTPUT, COPY_THRESHOLD, COPY_REMAINDER, COPY_KEEP,
                COPY_COOK, COPY_PARAM1 };
enum CopyVar { COPY_V_C = 200, COPY_V_NC, COPY_V_I, COPY_V_V, COPY_V_CN };
enum CopyError { COPY_ERR_LENGTH_CHANGED = 88, COPY_ERR_STAMP_CONFLICT = 89 };
enum CopyRemainder { COPY_CROP = 0, COPY_EXTEND = 1, COPY_MIX = 2 };
constexpr int PAIRS = 10;

// The manager the copy's variables are stamped into: that of the node's own
// channels, whose evaluations (and those of the nodes beside it) read them.
CH_Manager *manager(const OP_Node &node)
{
    return node.getChannels() ? node.getChannels()->getManager() : nullptr;
}

// The samples at rate r that n samples at rate `from` span, counted up
// (ceil), or, for a start, the sample at rate r that sample n at `from`
// falls on (integer part). The count is worked from the sample numbers in
// double, n x r / from, and a quotient within rounding of a whole number is
// that number: at equal rates the answer is n itself, where going through a
// float time (n / from) and back would count one sample over or fall one
// short whenever the time rounds the wrong way.
double resampledCount(double n, double from, double r, bool up)
{
    if (from == r || !(from > 0))
        return n;
    const double q = n * r / from;
    const double whole = std::round(q);
    if (std::fabs(q - whole) <= 1e-9 * std::max(1.0, std::fabs(q)))
        return whole;
    return up ? std::ceil(q) : std::floor(q);
}

} // namespace

CHOP_CopyState::CHOP_CopyState(const char *name, int size, int flags)
    : CHOP_State(name, -1), myFilter(new CL_Convolver(std::max(1, size))),
      myArmed((size_t)std::max(1, flags), 0)
{
}

CHOP_CopyState::~CHOP_CopyState() = default;

int CHOP_CopyState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Copy: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    int count = 0;
    // Every flag takes a word (or a digit and a separator) of what is left.
    if (!CHOPreadInt(is, binary, count) || count < 0 ||
        count > CHOPbytesLeft(is) / (binary ? 4 : 2))
        return 0;
    std::vector<int> armed((size_t)count, 0);
    for (int i = count; i-- > 0;) {
        int v = 0;
        if (!CHOPreadInt(is, binary, v))
            return 0;
        armed[(size_t)i] = v != 0;
    }
    long long size = 0;
    if (!CHOPpeekFilterSize(is, binary, size) || size < 0 || size > CHOP_SAMPLE_BUDGET ||
        !UT_MemoryBudget::allows(double(size) * sizeof(float)))
        return 0;
    auto filter = std::make_unique<CL_Convolver>(is, binary);
    if (!filter->isLoaded())
        return 0;
    myFilter = std::move(filter);
    myArmed = std::move(armed);
    if (myArmed.empty())
        myArmed.push_back(0);
    return 1;
}

const CH_LocalVariable *CHOPgetCopyVariables()
{
    static const CH_LocalVariable v[] = {{"C", COPY_V_C, 0},   {"NC", COPY_V_NC, 0},
                                         {"I", COPY_V_I, 0},   {"V", COPY_V_V, 0},
                                         {"CN", COPY_V_CN, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetCopyTemplates()
{
    static PRM_Name methodItems[] = {PRM_Name("trigger", "Triggered Copy"),
                                     PRM_Name("convolve", "Convolve"), PRM_Name()};
    static PRM_Name outputItems[] = {PRM_Name("match", "One Channel Per Template Channel"),
                                     PRM_Name("accum", "One Channel Per Copy Channel"),
                                     PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems),
        outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_Name &remainderName = CHOPremainderName();
    static PRM_Name methodName("method", "Copy Method"), outputName("output", "Output Method"),
        thresholdName("threshold", "Trigger Threshold"),
        keepName("keep", "Keep Non-Scoped Channels"), cookName("cook", "Cook Each Copy");
    // The texts live as long as the names that refer to them.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        for (int k = 1; k <= PAIRS; k++) {
            const std::string n = std::to_string(k);
            v.push_back("param" + n);
            v.push_back("Param" + std::string(k < 10 ? " " : "") + n);
            v.push_back("val" + n);
        }
        return v;
    }();
    static std::vector<PRM_Name> pairNames = [] {
        std::vector<PRM_Name> v;
        for (size_t k = 0; k < texts.size(); k += 3) {
            v.emplace_back(texts[k].c_str(), texts[k + 1].c_str());
            v.emplace_back(texts[k + 2].c_str(), "");
        }
        return v;
    }();
    static PRM_Default empty(0.0f, "");
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
            PRM_Template(PRM_WORD_MENU, 1, &outputName, PRMzeroDefaults, &outputMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &thresholdName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &remainderName, PRMzeroDefaults, &CHOPremainderMenu()),
            PRM_Template(PRM_WORD_TOGGLE, 1, &keepName, PRMoneDefaults),
            PRM_Template(PRM_WORD_TOGGLE, 1, &cookName, PRMzeroDefaults)};
        for (int k = 0; k < PAIRS; k++) {
            own.emplace_back(PRM_WORD_STRING, 1, &pairNames[2 * (size_t)k], &empty);
            own.emplace_back(PRM_WORD_FLOAT, 1, &pairNames[2 * (size_t)k + 1], PRMzeroDefaults);
        }
        return CHOPbuildTemplates({{"Copy", 5}, {"Variables", 21}}, own);
    }();
    return t;
}

CHOP_Copy::CHOP_Copy(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

CHOP_Copy::~CHOP_Copy()
{
    if (CH_Manager *m = manager(*this))
        m->releaseVariables(this);
}

float CHOP_Copy::evalVariableValue(int index)
{
    switch (index) {
    case COPY_V_C: return (float)myC;
    case COPY_V_NC: return (float)myNC;
    case COPY_V_I: return (float)myI;
    case COPY_V_V: return myV;
    case COPY_V_CN: return (float)myCN;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

int CHOP_Copy::getSliceReferenceInput()
{
    return evalInt(myBase + COPY_OUTPUT, 0, 0.0f) == CHOP_COPY_ACCUM ? 1 : 0;
}

int CHOP_Copy::publish()
{
    int changes = 0;
    CH_Manager *m = manager(*this);
    for (int k = 0; k < PAIRS && m; k++) {
        UT_String name;
        evalString(name, myBase + COPY_PARAM1 + 2 * k, 0, myTime);
        if (!name.buffer() || !*name.buffer())
            continue;
        const float v = evalFloat(myBase + COPY_PARAM1 + 2 * k + 1, 0, myTime);
        myV = v;
        void *owner = this;
        const int r = m->setVariable(name.buffer(), v, &owner);
        if (r != 0)
            changes++;
        if (r < 0) {
            auto *other = static_cast<OP_Node *>(owner);
            UT_String path;
            if (other) {
                addExtraInput(other, 2);
                other->getFullPath(path);
            }
            UTaddWarning(theFamilyName, COPY_ERR_STAMP_CONFLICT,
                         (std::string(path.buffer() ? path.buffer() : "") + " " + name.buffer())
                             .c_str());
        }
    }
    return changes;
}

const CL_Clip *CHOP_Copy::recook(OP_Context &ctx)
{
    if (severity() >= UT_SEVERITY_ERROR)
        return nullptr;
    if (++myRecooks > MAX_RECOOKS) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "Cook Each Copy cooked the copy input too many times in one cook.");
        return nullptr;
    }
    if (!chargeFrameBudget(1 + (int64_t)myCopyLength))
        return nullptr;
    const int changes = publish();
    if (severity() >= UT_SEVERITY_ERROR)
        return nullptr;
    if (changes) {
        // The copy input cooks again with the new values, even when this
        // frame's cooks already made it.
        if (OP_Node *in = getInput(1))
            in->flags().forceCook = 1;
        unlockInput(1);
        if (!lockInput(1, ctx))
            return nullptr;
    }
    const CL_Clip *copy = getInputClip(1, ctx);
    if (!copy || copy->getTrackLength() != myCopyLength) {
        UTaddError(theFamilyName, COPY_ERR_LENGTH_CHANGED);
        return nullptr;
    }
    return copy;
}

int CHOP_Copy::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    myTime = t;
    myRecooks = 0;
    if (CH_Manager *m = manager(*this))
        m->releaseVariables(this);
    const CL_Clip *in0 = copyInputAttributes(1, ctx);
    myNC = in0 ? in0->getNumTracks() : 0;
    myI = myCN = 0;
    myV = 0;
    const bool cookEach = evalInt(myBase + COPY_COOK, 0, 0.0f) != 0;
    const CL_Clip *in1 = getInputClip(1, ctx);
    if (!in0 || !in1) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int method = evalInt(myBase + COPY_METHOD, 0, 0.0f);
    const bool keep = evalInt(myBase + COPY_KEEP, 0, 0.0f) != 0;
    const int output = evalInt(myBase + COPY_OUTPUT, 0, 0.0f);
    const int remainder = evalInt(myBase + COPY_REMAINDER, 0, 0.0f);
    myV = 0;
    const int copies = in1->getNumTracks();
    if (copies < 1) {
        UTaddError(theFamilyName, CHOP_ERR_NO_CHANNELS);
        return severity();
    }
    myCopyLength = in1->getTrackLength();
    const double r = myClip->getRate();
    double L0, L1;
    if (method == CHOP_COPY_TRIGGER) {
        L0 = resampledCount(in0->getTrackLength(), in0->getRate(), r, true);
        L1 = resampledCount(in1->getTrackLength(), in1->getRate(), r, true);
    } else {
        L0 = in0->getTrackLength();
        L1 = in1->getTrackLength();
    }
    const double outLength = L0 + L1 - 1;
    if (!checkSampleBudget(outLength, double(myNC) + copies))
        return severity();
    myClip->setTrackLength((int)std::max(1.0, outLength), 0);
    // The template's start at the output rate, worked in double from the
    // sample number: through a float time, a start of 482 at 25 per second
    // would come back as 482.00003, off the sample grid.
    myClip->setStart(in0->getRate() == r
                         ? in0->getStart()
                         : float(double(in0->getStart()) * r / in0->getRate()));
    const int length = myClip->getTrackLength();
    UT_Interrupt *interrupt = ctx.interrupt;
    if (interrupt->opStart("Stamping Data")) {
        // The channels gathering each copy channel's copies, made at its
        // first use. They are kept by copy channel, not found by position
        // in the output: a kept unscoped template channel may already hold
        // that place, and the copies would be stamped into it.
        std::vector<CL_Track *> accum((size_t)copies, nullptr);
        auto accumTrack = [&](int k, const CL_Clip &copy) -> CL_Track * {
            if (!accum[(size_t)k]) {
                accum[(size_t)k] = myClip->addTrack(*copy.getTrack(k), 0, nullptr);
                accum[(size_t)k]->constant(0.0f);
            }
            return accum[(size_t)k];
        };
        std::vector<float> times, values;
        long long stamped = 0;
        bool stop = false;
        for (int i = 0; i < myNC && !stop; i++) {
            if (interrupt->opInterrupt(i * 100 / std::max(1, myNC)))
                break;
            myC = i;
            const CL_Track &src = *in0->getTrack(i);
            if (!isTrackScoped(&src)) {
                if (keep) {
                    // Kept at its own sample times, from the template's
                    // start at the output rate: the copies are placed at
                    // trigger time x rate, and a range from index 0 to one
                    // sample past the end would stretch the kept channel
                    // against them (and shift it when the template does not
                    // start at 0).
                    CL_Track *out = myClip->addTrack(src, 0, nullptr);
                    const float a = in0->getStart();
                    in0->evaluate(src, a, float(a + (length - 1) / r * in0->getRate()),
                                  out->getData(), length);
                }
                continue;
            }
            const CL_Clip *copy = in1;
            if (method == CHOP_COPY_CONVOLVE) {
                if (cookEach && !(copy = recook(ctx)))
                    break;
                // The template as it is after the copy input's cook.
                const CL_Track &a = *in0->getTrack(i);
                // Cooked again, the copy input may have no channel left:
                // the convolving ends there, as a stamp's missing channel
                // ends the stamping.
                if (copy->getNumTracks() < 1)
                    break;
                if (output == CHOP_COPY_MATCH) {
                    CL_Track *out = myClip->addTrack(a, 0, nullptr);
                    out->convolveTracks(a, *copy->getTrack(i % copy->getNumTracks()), 0,
                                        ctx.interrupt);
                } else {
                    for (int k = 0; k < copies && k < copy->getNumTracks(); k++)
                        accumTrack(k, *copy)->convolveTracks(a, *copy->getTrack(k), 1,
                                                             ctx.interrupt);
                }
                continue;
            }
            const float thr = evalFloat(myBase + COPY_THRESHOLD, 0, t);
            times.clear();
            values.clear();
            src.findRises(thr, times, values);
            auto stamp = [&](CL_Track *out, int k, int j, bool &ok) {
                myI = UTtruncInt(std::floor(times[(size_t)j] * in0->getRate() + 0.5));
                myV = values[(size_t)j];
                myCN = j;
                if (cookEach && !(copy = recook(ctx))) {
                    ok = false;
                    return;
                }
                if (k >= copy->getNumTracks()) {
                    ok = false;
                    return;
                }
                // A template that triggers at every other sample with a long
                // copy is work of its length times the copy's: the stamps
                // poll every 65536 copied samples, so that the frame's budget
                // (or the user) ends a long run.
                stamped += 1 + (long long)copy->getTrackLength();
                if (stamped >= 65536) {
                    stamped = 0;
                    if (interrupt->opInterrupt()) {
                        ok = false;
                        return;
                    }
                }
                // The copy starts on the output sample the trigger's index
                // falls on; the stamper is handed the middle of that sample
                // so that its integer part of time x rate is that sample.
                const double at = resampledCount(myI, in0->getRate(), r, false);
                out->mixIn(*copy->getTrack(k), float((at + 0.5) / r), 0);
            };
            bool ok = true;
            if (output == CHOP_COPY_MATCH) {
                CL_Track *out = myClip->addTrack(src, 0, nullptr);
                out->constant(0.0f);
                for (size_t j = 0; j < times.size() && ok; j++)
                    stamp(out, i % copies, (int)j, ok);
            } else {
                for (int k = 0; k < copies && ok; k++) {
                    // A copy input cooked again for each copy may have lost
                    // channel k: it ends the stamping as a stamp would,
                    // before a channel is made from the missing one.
                    if (k >= copy->getNumTracks()) {
                        ok = false;
                        break;
                    }
                    CL_Track *out = accumTrack(k, *copy);
                    for (size_t j = 0; j < times.size() && ok; j++)
                        stamp(out, k, (int)j, ok);
                }
            }
            stop = !ok;
        }
    }
    // Closed also when refused: a refused scope is opened all the same.
    interrupt->opEnd();
    if (severity() < UT_SEVERITY_ERROR) {
        myClip->copyRotations(*in0, 1);
        if (remainder == COPY_CROP)
            myClip->cropLength((int)std::max(1.0, L0), 0);
        else if (remainder == COPY_MIX)
            myClip->cropLength((int)std::max(1.0, L0), 1);
    }
    myC = 0;
    if (CH_Manager *m = manager(*this))
        m->releaseVariables(this);
    return severity();
}

std::unique_ptr<CHOP_State> CHOP_Copy::newState(const char *name, CL_Track *, float)
{
    const CL_Clip *copy = getPresentInputClip(1);
    const CL_Clip *tmpl = getPresentInputClip(0);
    const int flags = evalInt(myBase + COPY_OUTPUT, 0, 0.0f) == CHOP_COPY_ACCUM && tmpl
                          ? tmpl->getNumTracks()
                          : 1;
    return std::make_unique<CHOP_CopyState>(name, copy ? copy->getTrackLength() : 1, flags);
}

void CHOP_Copy::onTrigger(void *data, int offset, CL_Convolver *filter)
{
    auto *node = static_cast<CHOP_Copy *>(data);
    OP_Context ctx = node->cookRequestAt(node->myTime);
    // The integer part: a trigger at the first sample of the first slice
    // (-0.5) is index 0.
    node->myI = UTtruncInt(double(node->myClip->getRate()) * node->myTime - 1 + offset + 0.5);
    const CL_Clip *copy = node->recook(ctx);
    CHOP_CopyState *state = node->myTriggerState;
    if (!state)
        return;
    const CL_Track *track =
        copy && node->myCopyChannel < copy->getNumTracks() ? copy->getTrack(node->myCopyChannel)
                                                           : nullptr;
    if (track)
        state->myKernel.assign(track->getData(), track->getData() + track->getLength());
    else
        state->myKernel.clear();
    filter->setKernel((int)state->myKernel.size(), state->myKernel.data(), node->myThreshold);
}

// A slice's shift multiplies the kernel into the buffer for every sample
// (convolution) or every trigger: a long copy input times a long slice is
// work the frame's budget is asked for before it is done.
int CHOP_Copy::chargeShift(const CL_Convolver &f, int m)
{
    const double work = f.shiftWork(m, myBuffer.data());
    return checkFrameBudget(work) && chargeFrameBudget(int64_t(work));
}

int CHOP_Copy::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    myTime = t;
    myRecooks = 0;
    const CL_Clip *in0 = getInputClip(0, ctx);
    const CL_Clip *in1 = getInputClip(1, ctx);
    if (!in0 || !in1) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (in1->getNumTracks() < 1) {
        UTaddError(theFamilyName, CHOP_ERR_NO_CHANNELS);
        return severity();
    }
    if (start > end)
        return severity();
    const int method = evalInt(myBase + COPY_METHOD, 0, 0.0f);
    const bool keep = evalInt(myBase + COPY_KEEP, 0, 0.0f) != 0;
    const int output = evalInt(myBase + COPY_OUTPUT, 0, 0.0f);
    const bool cookEach = evalInt(myBase + COPY_COOK, 0, 0.0f) != 0;
    myNC = in0->getNumTracks();
    myI = UTtruncInt(double(myClip->getStart()) + start);
    myV = 0;
    myCN = 0;
    mySteady = 1;
    myCopyLength = in1->getTrackLength();
    const int m = end - start + 1;
    myBuffer.resize((size_t)m);
    const double outStart = myClip->getStart();
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        myC = i;
        CL_Track &out = *myClip->getTrack(i);
        auto *state = dynamic_cast<CHOP_CopyState *>(findState(out.getName()));
        if (!state) {
            createMissingStates();
            state = dynamic_cast<CHOP_CopyState *>(findState(out.getName()));
            if (!state)
                continue;
        }
        const int k = output == CHOP_COPY_MATCH ? i % in1->getNumTracks() : i;
        const int first = output == CHOP_COPY_MATCH ? i : 0;
        const int last = output == CHOP_COPY_MATCH ? std::min(i, myNC - 1) : myNC - 1;
        myThreshold = evalFloat(myBase + COPY_THRESHOLD, 0, t);
        myCopyChannel = k;
        myTriggerState = state;
        CL_Convolver &f = *state->myFilter;
        const CL_Track *copyTrack = k < in1->getNumTracks() ? in1->getTrack(k) : nullptr;
        if (copyTrack)
            state->myKernel.assign(copyTrack->getData(),
                                   copyTrack->getData() + copyTrack->getLength());
        else
            state->myKernel.clear();
        f.setScatter(method == CHOP_COPY_CONVOLVE);
        f.setKernel((int)state->myKernel.size(), state->myKernel.data(), myThreshold);
        f.setTrigger(cookEach ? onTrigger : nullptr, this);
        if ((int)state->myArmed.size() < last + 1)
            state->myArmed.resize((size_t)std::max(1, last + 1), 0);
        // The last scoped template channel of the range hands the slice
        // over: an unscoped channel feeds the filter nothing, so were it the
        // one to hand over, the gathered copies would never come out.
        int taker = -1;
        for (int c = first; c <= last; c++)
            if (isTrackScoped(in0->getTrack(c)))
                taker = c;
        for (int c = first; c <= last; c++) {
            const CL_Track &src = *in0->getTrack(c);
            if (c != taker && !isTrackScoped(&src)) {
                if (output == CHOP_COPY_MATCH && keep)
                    in0->evaluate(src, float(outStart + start), float(outStart + end), &out(start),
                                  m);
                continue;
            }
            in0->evaluate(src, float(outStart + start), float(outStart + end), myBuffer.data(), m);
            f.setTriggered(state->myArmed[(size_t)c]);
            if (!chargeShift(f, m))
                break;
            const bool take = c == taker;
            f.shift(m, myBuffer.data(), take ? m : 0, &out(start), take ? 1 : 0);
            state->myArmed[(size_t)c] = f.isTriggered();
        }
        if (severity() >= UT_SEVERITY_ERROR)
            break;
        if (taker < 0 && !(output == CHOP_COPY_MATCH && keep)) {
            // Nothing fed the channel in this slice: the tails still come out.
            std::fill(myBuffer.begin(), myBuffer.end(), 0.0f);
            f.setKernel(method == CHOP_COPY_CONVOLVE ? (int)state->myKernel.size() : 0,
                        state->myKernel.data(), myThreshold);
            if (!chargeShift(f, m))
                break;
            f.shift(m, myBuffer.data(), m, &out(start), 1);
        }
        if (f.getPending() > 0)
            mySteady = 0;
        myTriggerState = nullptr;
        if (severity() >= UT_SEVERITY_ERROR)
            break;
    }
    myC = 0;
    return severity();
}
