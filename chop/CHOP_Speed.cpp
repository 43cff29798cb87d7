#include "chop/CHOP_Speed.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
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
    static PRM_Name orderName("order", "Order");
    static PRM_Name c1Name("constant1", "First Constant");
    static PRM_Name c2Name("constant2", "Second Constant");
    static PRM_Name c3Name("constant3", "Third Constant");
    static PRM_Name clampName("clamp", "Clamp");
    static PRM_Name minName("min", "Minimum");
    static PRM_Name maxName("max", "Maximum");
    static PRM_Name relName("relative", "Unit Values");
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name orderItems[] = {PRM_Name("first", "First"), PRM_Name("second", "Second"),
                                    PRM_Name("third", "Third"), PRM_Name()};
    static PRM_ChoiceList orderMenu(PRM_CHOICELIST_SINGLE, orderItems);
    static PRM_Name relItems[] = {PRM_Name("abs", "Absolute"),
                                  PRM_Name("rel", "Relative to Start/End"), PRM_Name()};
    static PRM_ChoiceList relMenu(PRM_CHOICELIST_SINGLE, relItems);
    static PRM_Default zero(0), one(1);
    static PRM_Range tenRange(PRM_RANGE_UI, -10, PRM_RANGE_UI, 10);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Speed", 7}, {"Interval", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &orderName, &zero, &orderMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &c1Name, &zero, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &c2Name, &zero, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &c3Name, &zero, nullptr, &tenRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &clampName, &zero),
         PRM_Template(PRM_WORD_FLOAT, 1, &minName, &zero),
         PRM_Template(PRM_WORD_FLOAT, 1, &maxName, &one),
         PRM_Template(PRM_WORD_MENU, 1, &relName, &one, &relMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, &zero, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, &zero, nullptr, &tenRange)});
    return t;
}

int CHOP_SpeedState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Speed: Unknown version " << version << "\n";
        return 0;
    }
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
                         : units == CHOP_UNITS_FRAMES ? CHOPgetFrameRate() / rate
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
    UT_Interrupt *interrupt = UTgetInterrupt();
    if (!interrupt->opStart("Computing Integral"))
        return;
    const double clipStart = myClip->getStart();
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
                fillClipFromInput(in, wraps ? 0 : s, wraps ? length - 1 : e);
            }
            continue;
        }
        auto *state = slice ? dynamic_cast<CHOP_SpeedState *>(findState(out->getName()))
                            : nullptr;
        if (slice && !state)
            continue;
        float *ys = out->getData();
        for (int k = 0; k <= order && !stop; k++) {
            double a = slice ? state->myValue : constants[k];
            if (!slice)
                for (int i = 0; i < s && i < length; i++)
                    ys[i] = (float)a;
            for (long long n = 0; n < count; n++) {
                const int i = (int)(wraps ? (s + n) % length : s + n);
                if (i < 0 || i >= length)
                    continue;
                if ((done++ & 0xffff) == 0 &&
                    interrupt->opInterrupt((int)(done * 100 / total))) {
                    stop = true;
                    break;
                }
                const double at = (clipStart + i) / rate;
                const float x = k == 0 ? src->evaluateSingle(
                                             (float)(at * in->getRate() - in->getStart()))
                                       : ys[i];
                if (clamp) {
                    if (a > hi)
                        a = hi;
                    if (a < lo)
                        a = lo;
                }
                ys[i] = (float)a;
                if (reset && reset->evaluateSingle((float)(at * resetClip->getRate() -
                                                           resetClip->getStart())) > 0)
                    a = constants[k];
                else
                    a += x * delta;
            }
            if (slice)
                state->myValue = (float)a;
            else
                for (int i = std::max(e + 1, 0); i < length; i++)
                    ys[i] = (float)a;
        }
    }
    myChannel = 0;
    interrupt->opEnd();
}

int CHOP_Speed::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in || myClip->getRate() == 0) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        if (!in || myClip->getRate() == 0)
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
    if (!checkSampleBudget((double)grown, std::max(1, in->getNumTracks())))
        return severity();
    if (s >= 0 && e < length) {
        copyInputClip(*myClip, 0, ctx);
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
