#include "chop/CHOP_Speed.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

enum SpeedParm { SD_ORDER = 0, SD_CONST1 = 1, SD_CLAMP = 4, SD_MIN = 5, SD_MAX = 6, SD_RELATIVE = 7,
                 SD_START = 8, SD_END = 9 };
enum SpeedVar { SD_V_C = 200, SD_V_NC = 201 };
static_assert(SD_END == 9 && SD_CONST1 + 2 == 3, "Speed parameters keep their table order");

} // namespace

const CH_LocalVariable *CHOPgetSpeedVariables()
{
    static const CH_LocalVariable v[] = {{"C", SD_V_C, 0}, {"NC", SD_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetSpeedTemplates()
{
    static PRM_Name &orderName = CHOPorderName();
    static PRM_Name c1Name("constant1", "First Constant");
    static PRM_Name c2Name("constant2", "Second Constant");
    static PRM_Name c3Name("constant3", "Third Constant");
    static PRM_Name clampName("clamp", "Clamp");
    static PRM_Name minName("min", "Minimum");
    static PRM_Name maxName("max", "Maximum");
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_ChoiceList &relMenu = CHOPabsoluteOrRelativeMenu();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Speed", 7}, {"Interval", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &orderName, PRMzeroDefaults, &CHOPorderMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &c1Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &c2Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &c3Name, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_TOGGLE, 1, &clampName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &maxName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &relMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

// The record is the same in every state version the slice-state entry
// hands down: the base's name, then the running value.
int CHOP_SpeedState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    if (binary)
        return UTread(is, &myValue, 1) ? 1 : 0;
    return (is >> myValue) ? 1 : 0;
}

CHOP_Speed::CHOP_Speed(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("order") : -1;
}

int CHOP_Speed::isAutoRecording() const
{
    return const_cast<CHOP_Speed *>(this)->isTimeSliced() ? 1 : 0;
}

float CHOP_Speed::evalVariableValue(int index)
{
    switch (index) {
    case SD_V_C: return (float)myChannel;
    case SD_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

std::unique_ptr<CHOP_State> CHOP_Speed::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_SpeedState>(name);
}

void CHOP_Speed::integrate(OP_Context &ctx, int s, int e, bool slice)
{
    const float t = ctx.time;
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return;
    const int units = getUnits();
    const int order = std::clamp(evalInt(myBase + SD_ORDER, 0, t), 0, 2);
    const bool clamp = evalInt(myBase + SD_CLAMP, 0, t) != 0;
    const float lo = evalFloat(myBase + SD_MIN, 0, t), hi = evalFloat(myBase + SD_MAX, 0, t);
    const double rate = myClip->getRate();
    const double delta = units == CHOP_UNITS_SECONDS  ? 1.0 / rate
                         : units == CHOP_UNITS_FRAMES ? CHOPgetFrameRate(*this) / rate
                                                      : 1.0;
    const CL_Clip *resetClip = nInputs() > 1 && getInput(1) ? getInputClip(1, ctx) : nullptr;
    const CL_Track *reset =
        resetClip && resetClip->getNumTracks() > 0 ? resetClip->getTrack(0) : nullptr;
    const int length = myClip->getTrackLength();
    myChannelCount = in->getNumTracks();
    // The interval's sample indices in order (a slice that ends before it
    // starts wraps past the last sample to 0).
    const bool wraps = slice && e < s;
    const long long count = wraps ? (long long)(length - s) + e + 1 : (long long)e - s + 1;
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Computing Integral"))
        return;
    const double clipStart = myClip->getStart();
    // Sample i of the output reads the input at index float(((start + i)
    // / rate) * input rate - input start). With equal rates, equal starts
    // and equal lengths that index is i itself for every i >= 1 (the
    // double's error, at most 2^-52 (|start| + i), stays below half a
    // float step of i while |start| + length < 2^23), and the value read
    // there is the one the track's evaluation gives: d[i] + 0 x d[i + 1].
    // Sample 0 is always read as written.
    const bool sameIndex = !slice && !reset && in->getRate() == myClip->getRate() &&
                           in->getStart() == myClip->getStart() &&
                           in->getTrackLength() == length &&
                           std::fabs(clipStart) + (double)length < (double)(1 << 23);
    long long done = 0;
    const long long total = std::max<long long>(1, count * myChannelCount * (order + 1));
    bool stop = false;
    for (myChannel = 0; myChannel < myChannelCount && !stop; myChannel++) {
        const CL_Track *src = in->getTrack(myChannel);
        CL_Track *out = slice ? findTrack(src->getName())
                              : (myChannel < myClip->getNumTracks() ? myClip->getTrack(myChannel)
                                                                    : nullptr);
        if (!slice && (!out || out->name() != src->name()))
            out = findTrack(src->getName());
        if (!out && !slice)
            out = myClip->addTrack(src->getName());
        if (!out)
            continue;
        float constants[3];
        for (int k = 0; k < 3; k++)
            constants[k] = evalFloat(myBase + SD_CONST1 + k, 0, t);
        if (!isTrackScoped(out)) {
            if (!slice) {
                out->copyFrom(*src, 1, 0);
            } else {
                // Only this track's samples of the slice: the tracks
                // integrated before it keep theirs.
                float *ys = out->getData();
                for (long long n = 0; n < count; n++) {
                    const int i = (int)(wraps ? (s + n) % length : s + n);
                    if (i >= 0 && i < out->getLength())
                        ys[i] = src->evaluateSingle((float)((clipStart + i) / rate *
                                                                in->getRate() -
                                                            in->getStart()));
                }
            }
            continue;
        }
        auto *state = slice ? dynamic_cast<CHOP_SpeedState *>(findState(out->getName()))
                            : nullptr;
        if (slice && !state)
            continue;
        float *ys = out->getData();
        const float *xs = sameIndex ? src->getData() : nullptr;
        const int last = length - 1;
        // Slice by slice a channel keeps one running value: every pass
        // starts from the value the slice began with (as a whole clip's
        // passes each start from their own constant), and the last pass
        // leaves its value for the next slice.
        const double carried = slice ? (double)state->myValue : 0.0;
        for (int k = 0; k <= order && !stop; k++) {
            double a = slice ? carried : constants[k];
            if (!slice)
                for (int i = 0; i < s && i < length; i++)
                    ys[i] = (float)a;
            // One sample of the walk; false when an interrupt stopped it.
            auto step = [&](long long n) {
                const int i = (int)(wraps ? (s + n) % length : s + n);
                if (i < 0 || i >= length)
                    return true;
                if ((done++ & 0xffff) == 0 &&
                    interrupt->opInterrupt((int)(done * 100 / total))) {
                    stop = true;
                    // The first pass leaves the samples it did not reach
                    // as the input has them.
                    if (!slice && k == 0 && src->getLength() == length)
                        std::copy(src->getData() + i, src->getData() + length, ys + i);
                    return false;
                }
                // The sample's time is worked out only where it is read.
                float x;
                if (k != 0)
                    x = ys[i];
                else if (xs && i > 0)
                    x = i < last ? xs[i] + 0.0f * xs[i + 1] : xs[last];
                else
                    x = src->evaluateSingle(
                        (float)((clipStart + i) / rate * in->getRate() - in->getStart()));
                if (clamp) {
                    if (a > hi)
                        a = hi;
                    if (a < lo)
                        a = lo;
                }
                ys[i] = (float)a;
                if (reset && reset->evaluateSingle(
                                 (float)((clipStart + i) / rate * resetClip->getRate() -
                                         resetClip->getStart())) > 0)
                    a = constants[k];
                else
                    a += x * delta;
                return true;
            };
            long long n = 0;
            if (k == 0 && xs && !wraps) {
                // Samples up to index 0 take the walk; from index 1 to the
                // track's end the same sums run in blocks between polls of
                // the interrupt (at the walk's cadence), with no call
                // inside a block.
                const long long first =
                    std::min<long long>(count, std::max<long long>(0, 1 - (long long)s));
                for (; n < first && !stop; n++)
                    step(n);
                const long long inside = std::min<long long>(count, (long long)length - s);
                // (A copy of the sum the walk does not see, so that it
                // stays in a register.)
                double sum = a;
                while (!stop && n < inside) {
                    if ((done & 0xffff) == 0 &&
                        interrupt->opInterrupt((int)((done + 1) * 100 / total))) {
                        stop = true;
                        const long long i = s + n;
                        if (!slice && src->getLength() == length)
                            std::copy(src->getData() + i, src->getData() + length, ys + i);
                        break;
                    }
                    const long long block =
                        std::min<long long>(inside - n, 0x10000 - (done & 0xffff));
                    const int from = (int)(s + n), to = (int)(s + n + block);
                    const int end = std::min(to, last);
                    if (clamp) {
                        for (int i = from; i < to; i++) {
                            const float x = i < last ? xs[i] + 0.0f * xs[i + 1] : xs[last];
                            if (sum > hi)
                                sum = hi;
                            if (sum < lo)
                                sum = lo;
                            ys[i] = (float)sum;
                            sum += x * delta;
                        }
                    } else {
                        for (int i = from; i < end; i++) {
                            const float x = xs[i] + 0.0f * xs[i + 1];
                            ys[i] = (float)sum;
                            sum += x * delta;
                        }
                        for (int i = std::max(from, end); i < to; i++) {
                            ys[i] = (float)sum;
                            sum += xs[last] * delta;
                        }
                    }
                    n += block;
                    done += block;
                }
                a = sum;
            }
            for (; n < count && !stop; n++)
                step(n);
            if (slice)
                state->myValue = (float)a;
            else
                for (int i = std::max(e + 1, 0); i < length; i++)
                    ys[i] = (float)a;
        }
    }
    // Tracks an interrupt left unreached keep the input's samples.
    for (int c = myChannel; stop && !slice && c < myChannelCount; c++) {
        const CL_Track *src = in->getTrack(c);
        CL_Track *out = findTrack(src->getName());
        if (out && src->getLength() == length)
            std::copy(src->getData(), src->getData() + length, out->getData());
    }
    myChannel = 0;
    interrupt->opEnd();
}

int CHOP_Speed::cookMyChop(OP_Context &ctx)
{
    // The input's range and rate first; the tracks made by the last cook
    // are kept while the interval lies inside the input (then they take
    // the input's names below), and are let go only when the clip grows.
    CL_Clip *in = getInputClip(0, ctx);
    if (in) {
        myClip->copyAttributes(*in);
        // An input without a rate is reported; the integration still runs,
        // at the output rate, so that one sample lasts a finite time.
        if (in->getRate() == 0)
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        myClip->setRate(getOutputRate());
    }
    if (!in || myClip->getRate() == 0) {
        copyInputAttributes(1, ctx);
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int rel = evalInt(myBase + SD_RELATIVE, 0, 0.0f);
    const double clipStart = myClip->getStart();
    const double s0 = (double)getStartIndex(evalFloat(myBase + SD_START, 0, ctx.time), ctx, rel, 2) -
                      clipStart;
    const double e0 = (double)getEndIndex(evalFloat(myBase + SD_END, 0, ctx.time), ctx, rel, 2) -
                      clipStart;
    if (!std::isfinite(s0) || !std::isfinite(e0) || std::fabs(s0) > 1e15 ||
        std::fabs(e0) > 1e15) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The interval is not finite.");
        return severity();
    }
    long long s = (long long)s0, e = (long long)e0;
    const long long length = myClip->getTrackLength();
    // The clip grows to hold the interval: checked before anything grows.
    long long grown = length;
    if (s < 0) {
        grown -= s;
        e -= s;
    }
    if (e >= grown)
        grown = e + 1;
    const bool inside = s >= 0 && e < length;
    if (!inside)
        copyInputAttributes(1, ctx);
    if (!checkSampleBudget((double)grown, std::max(1, in->getNumTracks())))
        return severity();
    if (inside) {
        // The input's tracks without their samples: the integration
        // writes every sample of a track, or copies the track. The clip
        // keeps the output rate (never 0), so that one sample lasts a
        // finite time.
        copyInputTracks(*in);
    } else {
        if (s < 0) {
            myClip->setStart((float)(clipStart + s));
            myClip->setTrackLength((int)(length - s), 0);
            s = 0;
        }
        if (e >= myClip->getTrackLength())
            myClip->setTrackLength((int)(e + 1), 0);
    }
    integrate(ctx, (int)s, (int)std::max<long long>(e, -1), false);
    return severity();
}

int CHOP_Speed::cookMySlice(OP_Context &ctx, int start, int end)
{
    createMissingStates();
    integrate(ctx, start, end, true);
    return severity();
}

int CHOP_Speed::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                          const char *member)
{
    if (!entry || std::string(entry) != (binary ? "bspeed" : "speed"))
        return CHOP_TimeSlice::loadEntry(is, binary, entry, size, member);
    return loadClipEntry(is, binary, size, "speed", "CHOP_Speed", 3);
}
