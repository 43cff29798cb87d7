/*
 * Fills each output channel with a waveform of the beat position divided by the period. A slice
 * runs from the cycle position kept in myLastCycle to the current one, and each channel's state
 * holds its last count, which shows where a new period begins. The reset button, a tapped tempo
 * and the input's first channel all put these same fields back. The input is read before samples
 * are written, since it decides whether the slice is zeroed. The seed functions keep no state, so
 * the random offsets come from the parameter alone.
 */
#include "chop/CHOP_Timing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase, the index of the period parameter. They must follow the order of the
// template list in CHOPgetTimingTemplates, or each evaluation below would read another parameter.
enum TimingParm {
    TM_PERIOD = 0, TM_SETPERIOD = 1, TM_SHAPE = 2, TM_MULTIPLES = 3, TM_SHIFTOFFSET = 4,
    TM_SHIFTSTEP = 5, TM_RANDOFFSET = 6, TM_RANDSEED = 7, TM_RESET = 8, TM_ZERORESET = 9,
    TM_RATE = 10, TM_LEFT = 11, TM_RIGHT = 12, TM_DEFVAL = 13
};
static_assert(TM_DEFVAL == 13, "Timing parameters keep their table order");

enum TimingShape { TM_RAMP = 0, TM_PULSE, TM_SINE, TM_COUNT, TM_COUNTRAMP };
static_assert(TM_COUNTRAMP == 4, "Timing shapes keep their menu positions");

// The tokens are parsed as numbers by setPeriodFromMenu, so each must stay a plain beat count; the
// labels are only for show. The empty last name ends the list.
PRM_Name thePeriodItems[] = {PRM_Name("0.25", "1/4 Beat"), PRM_Name("0.5", "1/2 Beat"),
                             PRM_Name("1", "1 Beat"),      PRM_Name("2", "2 Beats"),
                             PRM_Name("4", "4 Beats"),     PRM_Name("8", "8 Beats"),
                             PRM_Name("16", "16 Beats"),   PRM_Name("32", "32 Beats"),
                             PRM_Name()};

// The data pointer is taken as an OP_Node first and only then narrowed, so a node of another type
// is passed over instead of being misread.
int timingResetCallback(void *data, int, float)
{
    auto *node = dynamic_cast<CHOP_Timing *>(static_cast<OP_Node *>(data));
    if (node)
        node->fullReset();
    return 1;
}

int setPeriodCallback(void *data, int index, float t)
{
    auto *node = dynamic_cast<CHOP_Timing *>(static_cast<OP_Node *>(data));
    return node ? node->setPeriodFromMenu(index, t) : 1;
}

// A beat count as an integer, held within what an int holds.
int countOf(double x)
{
    // Floor comes before the conversion so that counts step evenly through zero: -0.25 gives -1,
    // where plain truncation would give 0 and make that period twice as long.
    return UTtruncInt(std::floor(x));
}

} // namespace

// Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so no separate
// reduction is needed.
uint32_t CHOPtimingNextSeed(uint32_t seed) { return seed * 1664525u + 1013904223u; }

float CHOPtimingUniform(uint32_t seed)
{
    // The exponent bits of 1.0 over 23 mantissa bits make a float in [1, 2), and taking 1 away
    // gives [0, 1). Low bits of 0x400000 make 1.5, so the result is 0.5.
    const uint32_t bits = (seed & 0x7FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

uint32_t CHOPtimingSeed(double value)
{
    // A value of 1 gives 2147483648, and 2 gives 2^32, which wraps to 0: values that lie 2 apart
    // share a seed.
    const double v = value * 2147483648.0;
    if (!std::isfinite(v))
        return 0;
    // Wrapped modulo 2^32 as an integer conversion would, without leaving
    // the range a conversion is defined for.
    const double wrapped = std::fmod(std::trunc(v), 4294967296.0);
    // fmod keeps the sign of its first argument, so negative values are lifted into range before
    // the unsigned conversion: -0.5 becomes -1073741824 and then 3221225472.
    const double positive = wrapped < 0 ? wrapped + 4294967296.0 : wrapped;
    return (uint32_t)positive;
}

PRM_Template *CHOPgetTimingTemplates()
{
    // The templates are built from the addresses of these objects, so they are static and live as
    // long as the table does.
    static PRM_Name periodName("period", "Period");
    static PRM_Name setName("setperiod", "Set Period");
    static PRM_Name shapeName("shape", "Shape");
    static PRM_Name multName("multiples", "Multiples");
    static PRM_Name offsetName("shiftoffset", "Shift Offset");
    static PRM_Name stepName("shiftstep", "Shift Step");
    static PRM_Name randName("randoffset", "Random Offset");
    static PRM_Name seedName("randseed", "Random Seed");
    static PRM_Name resetName("reset", "Reset");
    static PRM_Name zeroName("zeroreset", "Zero While Reset");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name &leftName = CHOPleftName();
    static PRM_Name &rightName = CHOPrightName();
    static PRM_Name &defName = CHOPdefValName();
    static PRM_ChoiceList periodMenu(PRM_CHOICELIST_SINGLE, thePeriodItems);
    static PRM_Name shapeItems[] = {PRM_Name("ramp", "Ramp"), PRM_Name("pulse", "Pulse"),
                                    PRM_Name("sine", "Sine"), PRM_Name("count", "Count"),
                                    PRM_Name("countramp", "Count+Ramp"), PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range periodRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 8);
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Timing", 10}, {"Channel", 4}},
        {PRM_Template(PRM_WORD_FLOAT, 2, 1, &periodName, PRMfourDefaults, nullptr, &periodRange),
         PRM_Template(PRM_WORD_BUTTON, 5, 1, &setName, nullptr, &periodMenu, nullptr,
                      setPeriodCallback),
         PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMzeroDefaults, &shapeMenu),
         PRM_Template(PRM_WORD_INT, 1, &multName, PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &offsetName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &stepName, PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &randName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &seedName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_BUTTON, 1, &resetName, nullptr, nullptr, nullptr, timingResetCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &zeroName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_MENU, 1, &leftName, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &rightName, PRMzeroDefaults, &CHOPextendMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &defName, PRMzeroDefaults, nullptr, &PRMrange20)});
    return t;
}

CHOP_Timing::CHOP_Timing(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    // All parameter indices count from here; the index stays -1 when the node has no parameter
    // list.
    myBase = getParmList() ? getParmList()->getParmIndex("period") : -1;
    fullReset();
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->addListener(this, &CHOP_Timing::beatChanged);
}

// The listener was registered with this node's address, so it has to be removed before the node
// goes, or a later beat change would call into a destroyed object.
CHOP_Timing::~CHOP_Timing()
{
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->removeListener(this, &CHOP_Timing::beatChanged);
}

// Static because the beat state calls it through a plain pointer; the node arrives as the first
// argument. A hard-locked node keeps its counts, even on a tap.
void CHOP_Timing::beatChanged(void *node, const void *event)
{
    auto *self = static_cast<CHOP_Timing *>(node);
    const auto *change = static_cast<const UT_MidiBeatChange *>(event);
    if (!self || self->getHardLock())
        return;
    // A tapped tempo starts the beat over: the counts start again too.
    if (change && change->tap)
        self->fullReset();
}

void CHOP_Timing::fullReset()
{
    // Clearing the last reset value too means that an input still held above zero counts as a new
    // rise at the next slice.
    myLastReset = 0;
    myLastCycle = -1.0;
    for (auto &s : myStates)
        if (auto *st = dynamic_cast<CHOP_TimingState *>(s.get())) {
            st->myLastCount = -1;
            st->myZeroing = 0;
        }
}

int CHOP_Timing::setPeriodFromMenu(int index, float t)
{
    // The array's end marker is not a choice, so the last valid index is 7. An index of 3 reads
    // the token \"2\" and sets the period to 2 beats.
    if (index < 0 || index >= (int)(sizeof thePeriodItems / sizeof thePeriodItems[0]) - 1)
        return 1;
    setFloat(myBase + TM_PERIOD, std::strtof(thePeriodItems[index].getToken(), nullptr), 0, t);
    return 1;
}

float CHOP_Timing::getSliceRate() { return evalFloat(myBase + TM_RATE, 0, 0.0f); }

void CHOP_Timing::getLiveChannels(std::vector<std::string> &names, OP_Context &ctx)
{
    // A count below 1, or one beyond the sample budget, leaves the list without names.
    const int n = evalInt(myBase + TM_MULTIPLES, 0, ctx.time);
    // Each channel holds at least one sample a slice.
    if (n < 1 || !checkSampleBudget(1, n))
        return;
    for (int i = 1; i <= n; i++)
        names.push_back("chan" + std::to_string(i));
}

std::unique_ptr<CHOP_State> CHOP_Timing::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_TimingState>(name);
}

// Writes no samples: the output is made slice by slice in cookMySlice.
int CHOP_Timing::cookMyChop(OP_Context &) { return severity(); }

// Looks for a reset at each output sample and puts the cycle position and channel states back when
// it finds one. With Zero While Reset off only a rise counts: samples 0, 1, 1, 0, 1 reset at the
// second and the fifth. With it on, each sample above zero resets, so a held input keeps the
// output at zero.
bool CHOP_Timing::checkResetInput(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = nInputs() > 0 && getInput(0) ? getInputClip(0, ctx) : nullptr;
    if (!in || in->getNumTracks() < 1)
        return false;
    const CL_Track *first = in->getTrack(0);
    const int zero = evalInt(myBase + TM_ZERORESET, 0, 0.0f);
    const double rate = myClip->getRate();
    bool reset = false;
    for (int i = start; i <= end; i++) {
        // Goes from output sample to seconds to the input's own sample index, as the rates and
        // starts may differ. At output start 120 and rate 60, with input rate 30 and start 50,
        // sample 0 reads the input at 120 / 60 * 30 - 50 = 10.
        const double at = (myClip->getStart() + i) / rate * in->getRate() - in->getStart();
        const float r = first->evaluateSingle((float)at);
        if (r > 0 && (myLastReset <= 0 || zero)) {
            reset = true;
            myLastCycle = -1.0;
            for (auto &s : myStates)
                if (auto *st = dynamic_cast<CHOP_TimingState *>(s.get())) {
                    st->myLastCount = -1;
                    st->myZeroing = zero;
                }
        }
        // Kept across slices, so a rise that falls between two slices is still seen, and a value
        // held high over the boundary is not taken for a new one.
        myLastReset = r;
    }
    return reset;
}

int CHOP_Timing::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    if (!beat)
        return severity();
    // The beat moves on without any parameter changing, so the node has to be marked as depending
    // on time.
    myFlags.timeDependent = 1;
    if (start < 0)
        start = 0;
    end = std::min(end, myClip->getTrackLength() - 1);
    const double period = evalFloat(myBase + TM_PERIOD, 0, t);
    const double shiftOffset = evalFloat(myBase + TM_SHIFTOFFSET, 0, t);
    const int shape = evalInt(myBase + TM_SHAPE, 0, 0.0f);
    const double shiftStep = evalFloat(myBase + TM_SHIFTSTEP, 0, t);
    // Must run before the increment and the channel loop, which use the cycle position and the
    // states it may change.
    const bool reset = checkResetInput(ctx, start, end);
    const double randOffset = evalFloat(myBase + TM_RANDOFFSET, 0, t);
    uint32_t seed = CHOPtimingSeed(evalFloat(myBase + TM_RANDSEED, 0, t));
    const int n = end - start + 1;
    const double phase = beat->getPhase();
    const double b = beat->getBeatPosition();
    // Position in periods: beat 10 with a period of 4 gives 2.5, that is count 2 and ramp 0.5. A
    // period of 0 would divide by zero, so the beat itself is used.
    const double c = period != 0 ? b / period : b;
    // The slice starts at the last position and stops one step short of the current one, where the
    // next slice begins. From 2.5 to 3.5 over 4 samples the step is 0.25, giving 2.5, 2.75, 3.0
    // and 3.25.
    const double inc = n > 0 ? (c - myLastCycle) / n : 0.0;
    const int tracks = myClip->getNumTracks();
    for (int k = 0; k < tracks && n > 0; k++) {
        CL_Track &out = *myClip->getTrack(k);
        auto *st = dynamic_cast<CHOP_TimingState *>(getState(k));
        if (reset || !st) {
            // A reset, or a channel without a state, gives zeros for the whole slice, not just
            // from the sample at which the reset came.
            std::fill(out.getData() + start, out.getData() + end + 1, 0.0f);
            continue;
        }
        // The seed is taken from the parameter again at each slice and advanced channel by
        // channel, so a channel keeps its offset between slices while the parameter stands.
        seed = CHOPtimingNextSeed(seed);
        const double rnd = CHOPtimingUniform(seed);
        // The shift step is spread over the channels: a step of 1 with 4 tracks delays them by 0,
        // 0.25, 0.5 and 0.75 of a period.
        double x = myLastCycle - shiftOffset - k * shiftStep / tracks - phase + rnd * randOffset;
        for (int i = start; i <= end; i++) {
            const int m = countOf(x);
            double f = x - std::floor(x);
            if (f < 0)
                f += 1;
            // A negative last count means unknown. Taking the present count first keeps the sample
            // after a reset from being mistaken for the start of a period.
            if (st->myLastCount < 0)
                st->myLastCount = m;
            int pulse = 0;
            // A changed count gives a pulse of one sample and also ends the zeroing, so after a
            // zeroing reset the output stays 0 until the next period begins.
            if (m != st->myLastCount) {
                pulse = 1;
                st->myZeroing = 0;
            }
            st->myLastCount = m;
            float v = 0;
            if (!st->myZeroing) {
                switch (shape) {
                case TM_RAMP: v = (float)f; break;
                case TM_PULSE: v = (float)pulse; break;
                case TM_SINE: v = (float)std::sin(2 * M_PI * f); break;
                case TM_COUNT: v = (float)m; break;
                // Count plus ramp is the position itself, since the floor and the fraction add up
                // to it; any shape value not listed above ends here too.
                default: v = (float)x; break;
                }
            }
            out(i) = v;
            x += inc;
        }
    }
    // Stored once all channels are done, because each of them starts from the old position.
    myLastCycle = c;
    const int left = evalInt(myBase + TM_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + TM_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + TM_DEFVAL, 0, 0.0f);
    for (int k = 0; k < tracks; k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    return severity();
}

int CHOP_Timing::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                           const char *member)
{
    // Entries other than the node's own go to the channel node's loader:
    // the counts live only while the node cooks, a slice-state entry is not
    // taken.
    if (!entry || std::string(entry) != (binary ? "btiming" : "timing"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // The version is parsed from the entry's own body, so a malformed number cannot read on into
    // what follows the entry.
    std::istringstream in(readEntryBody(is, size));
    int32_t version = 0;
    if (binary ? !UTread(in, &version, 1) : !(in >> version))
        return severity();
    // An unknown version is only reported; loading goes on, as nothing after the number is read
    // here.
    if (version != 1)
        std::cerr << "CHOP_Timing: Unknown version " << version << "\n";
    createMissingStates();
    return severity();
}
