/*
 * Fills each named channel with a repeating waveform, or with an expression run per sample, then
 * shapes it with offset, amplitude, decay and ramp. A cook settles the rate, the channel names and
 * the sample range, then for each channel has generate make the raw wave and runs a shaping pass
 * over it. Both passes keep the current sample, cycle position and cycle count in members, which
 * the expression variables read back, so a parameter evaluated inside a loop sees the sample being
 * made. Trial evaluations find the parameters that depend on the sample, and those are read again
 * inside the loops.
 */
#include "chop/CHOP_Wave.h"

#include <cmath>
#include <utility>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase, the index of wavetype in the parameter list. They follow the template
// order, so a parameter inserted in the middle shifts all the offsets after it.
enum WaveParm {
    TYPE = 0, PERIOD = 1, PHASE = 2, BIAS = 3, OFFSET = 4, AMP = 5,
    DECAY = 6, RAMP = 7, EXPRS = 8, NAME = 9, START = 10, END = 11,
    RATE = 12, LEFT = 13, RIGHT = 14, DEFVAL = 15
};
static_assert(DEFVAL == 15, "Wave parameters keep their table order");

// The menu index of the type parameter, in the order of typeItems; generate switches on it
// directly.
enum WaveType { W_CONST = 0, W_SINE, W_GAUSS, W_TRI, W_RAMP, W_SQUARE, W_PULSE, W_EXPR };
static_assert(W_EXPR == 7, "wave types keep their menu positions");

// Ids that evalVariableValue answers from this node's state; other ids go on to CHOP_Node.
enum WaveVar { V_C = 200, V_I, V_L, V_N, V_P, V_PH, V_BIAS, V_NC };
static_assert(V_NC == 207, "Wave variables keep their ids");

const double thePi = 3.14159265358979323846;

} // namespace

const CH_LocalVariable *CHOPgetWaveVariables()
{
    // The entry with the null name ends the table.
    static const CH_LocalVariable v[] = {
        {"C", V_C, 0},   {"I", V_I, 0},   {"L", V_L, 0}, {"N", V_N, 0},
        {"P", V_P, 0},   {"PH", V_PH, 0}, {"NC", V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetWaveTemplates()
{
    // The names, menu and ranges are static because the templates take their addresses and outlive
    // this call.
    static PRM_Name typeName("wavetype", "Type");
    static PRM_Name periodName("period", "Period");
    static PRM_Name phaseName("phase", "Phase");
    static PRM_Name offsetName("offset", "Offset");
    static PRM_Name ampName("amp", "Amplitude");
    static PRM_Name decayName("decay", "Decay Rate");
    static PRM_Name rampName("ramp", "Ramp Slope");
    static PRM_Name exprName("exprs", "Expression");
    static PRM_Name typeItems[] = {
        PRM_Name("const", "Constant"), PRM_Name("sin", "Sine"),
        PRM_Name("normal", "Gaussian"), PRM_Name("tri", "Triangle"),
        PRM_Name("ramp", "Ramp"),       PRM_Name("square", "Square"),
        PRM_Name("pulse", "Pulse"),     PRM_Name("expr", "Expression"),
        PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Range periodRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0.0001f,
                                 PRM_RANGE_UI, 10);
    static PRM_Range phaseRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1);
    static PRM_Range &biasRange = CHOPbiasRange();
    static PRM_Range offsetRange(PRM_RANGE_UI, -2, PRM_RANGE_UI, 2);
    static PRM_Range &ampRange = CHOPtenRange();
    static PRM_Range decayRange(PRM_RANGE_UI, 0,
                                PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 1);
    static PRM_Range rampRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1);
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMoneDefaults, &typeMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &periodName, PRMoneDefaults, nullptr, &periodRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &phaseName, PRMzeroDefaults, nullptr, &phaseRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMzeroDefaults, nullptr, &biasRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &offsetName, PRMzeroDefaults, nullptr, &offsetRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &ampName, PRMoneDefaults, nullptr, &ampRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &decayName, PRMzeroDefaults, nullptr, &decayRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &rampName, PRMzeroDefaults, nullptr, &rampRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &exprName, PRMzeroDefaults)};
        CHOPappendChannelPage(own, CL_EXTEND_CYCLE);
        // The page sizes must add up to the whole list: 9 templates in own, at offsets 0 to 8,
        // then the 7 of the channel page, at 9 to 15.
        return CHOPbuildTemplates({{"Waveform", 9}, {"Channel", 7}}, own);
    }();
    return t;
}

CHOP_Wave::CHOP_Wave(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Without a parameter list the base stays -1 and nothing is evaluated here.
    myBase = getParmList() ? getParmList()->getParmIndex("wavetype") : -1;
    // Expressions evaluated before the first cook read $P, $PH and the
    // bias as the parameters give them at time 0.
    if (myBase >= 0) {
        bool unused = false;
        myPeriod = periodSamples(0.0f, unused);
        myPhase = evalFloat(myBase + PHASE, 0, 0.0f);
        myBias = evalFloat(myBase + BIAS, 0, 0.0f);
    }
}

// Answers from the state that the cook loops keep up to date. I, L and N differ from one sample to
// the next, so reading one of them also raises myPerSample, which is how evalTracked learns that a
// parameter must be evaluated per sample. A new variable that changes with the sample must raise
// it too.
float CHOP_Wave::evalVariableValue(int index)
{
    switch (index) {
    case V_C: return (float)myChannel;
    case V_I: myPerSample = true; return (float)mySample;
    case V_L: myPerSample = true; return (float)myCyclePos;
    case V_N: myPerSample = true; return (float)myCycles;
    case V_P: return (float)myPeriod;
    case V_PH: return myPhase;
    case V_BIAS: return myBias;
    case V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Evaluates a parameter and reports whether its expression read a per-sample variable. The flag is
// cleared first because it would otherwise still hold the answer for an earlier parameter. An
// amplitude of $I * 2 sets perSample, one of $C * 2 does not.
float CHOP_Wave::evalTracked(int offset, float t, bool &perSample)
{
    myPerSample = false;
    const float v = evalFloat(myBase + offset, 0, t);
    perSample = myPerSample;
    return v;
}

// The period in samples, with perSample telling whether it has to be read again at each sample.
float CHOP_Wave::periodSamples(float t, bool &perSample)
{
    const float p = evalTracked(PERIOD, t, perSample);
    return (float)toSampleLength(p);
}

namespace {

// Advances the cycle position by one sample (rule A).
inline void advance(double &pos, int &cycles, double period)
{
    // Wraps as soon as the next step would reach the period, and keeps the fraction so that uneven
    // periods do not drift. Period 4 visits 0, 1, 2, 3 and 0 again; with period 4.5, position 4 is
    // past 3.5 and goes on at 0.5.
    if (pos >= period - 1) {
        cycles++;
        pos -= period - 1;
    } else {
        pos += 1;
    }
}

} // namespace

// Writes count samples of the raw wave, before offset, amplitude, decay and ramp. f is the
// fraction of a cycle at which the wave starts. Period and bias are evaluated here again, to learn
// whether they depend on the sample. Returns 1 when the cook was interrupted; a refused budget is
// not in the result, so the caller tests myBudgetRefused as well.
int CHOP_Wave::generate(int type, float *raw, int count, float bias, float f,
                        float t)
{
    bool perP = false, perB = false;
    double p = periodSamples(t, perP);
    myPeriod = p;
    myPerSample = false;
    myBias = evalFloat(myBase + BIAS, 0, t);
    perB = myPerSample;
    bias = myBias;
    p = myPeriod;
    myCycles = 0;
    // With a period of 40 samples and f = 0.75 the wave starts at position 30.
    const double l0 = p * f;
    // Maps a bias of -1 to 1 onto 0 to 1: the share of the cycle in which the triangle rises or
    // the square is high. Bias 0 gives 0.5.
    double d = (bias + 1) * 0.5;
    // Per-sample parameters count against the frame's budget; once it is
    // used up they are no longer evaluated (the cook then fails).
    auto rereadP = [&]() {
        if (perP && chargeFrameBudget(1)) {
            bool unused = false;
            p = periodSamples(t, unused);
            myPeriod = p;
        }
    };
    auto rereadD = [&]() {
        if (perB && chargeFrameBudget(1)) {
            myBias = evalFloat(myBase + BIAS, 0, t);
            d = (myBias + 1) * 0.5;
        }
    };
    // A reference to the member, so that $L follows the loop without a copy at each sample.
    double &L = myCyclePos;
    // Every 65536th sample of the call, the first included, asks the
    // cook's interrupt whether to stop.
    auto stop = [&](int i) { return (i & 0xffff) == 0 && pollInterrupt(); };
    switch (type) {
    case W_CONST:
        L = l0;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            raw[mySample] = 1.0f;
            advance(L, myCycles, p);
        }
        break;
    case W_SINE:
        L = l0;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            rereadP();
            raw[mySample] = (float)std::sin(2 * thePi * L / p);
            advance(L, myCycles, p);
        }
        break;
    case W_GAUSS: {
        // The cycle is walked as 0 to 6 with the peak at 3, three deviations to either side,
        // whatever the period. That is why this case wraps at 6 and does not use advance.
        double step = 6 / p;
        L = 6 * f;
        // The height of the curve at the ends of the cycle, subtracted so that it starts and ends
        // at 0. At bias 0, d is 0.5 and the exponent 2, the normal bell curve: base is about 0.011
        // and the peak about 0.989. At bias 1 the exponent is 8, which flattens the top; at bias
        // -1 it is 0 and the wave is 0 throughout.
        const double base = std::exp(-0.5 * std::pow(3.0, 8 * d * d));
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            rereadP();
            step = 6 / p;
            rereadD();
            raw[mySample] =
                (float)(std::exp(-0.5 * std::pow(std::fabs(L - 3), 8 * d * d)) - base);
            L += step;
            if (L >= 6) {
                L -= 6;
                myCycles++;
            }
        }
        break;
    }
    case W_TRI: {
        // Slopes per sample from -1 up to 1 over the rise and back over the rest. Period 40 at
        // bias 0 gives a rise of 20 samples and slopes of 0.1 and -0.1.
        double rise = p * d, up = 2 / (p * d), down = -2 / ((1 - d) * p);
        // Starts a quarter cycle in, so that at bias 0 and phase 0 the first value is 0 and
        // rising, like the sine: position 10 of 40 gives 10 * 0.1 - 1 = 0.
        L = p / 4 + l0;
        if (L >= p)
            L -= p;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            rereadP();
            rereadD();
            if (perP || perB) {
                rise = p * d;
                up = 2 / (p * d);
                down = -2 / ((1 - d) * p);
            }
            raw[mySample] = (float)(L < rise ? L * up - 1 : (L - rise) * down + 1);
            advance(L, myCycles, p);
        }
        break;
    }
    case W_RAMP: {
        L = l0 >= p ? l0 - p : l0;
        auto slopeOf = [](double period) {
            // Dividing by period - 1 lets the last sample of a cycle reach 1: period 5 gives 0,
            // 0.25, 0.5, 0.75, 1. A period of one sample would divide by zero, so its slope is 0.
            return std::fabs(period - 1) < 0.00001 ? 0.0 : 1 / (period - 1);
        };
        double slope = slopeOf(p);
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            if (perP) {
                rereadP();
                slope = slopeOf(p);
            }
            raw[mySample] = (float)(slope * L);
            L += 1;
            if (L >= p) {
                L -= p;
                myCycles++;
            }
        }
        break;
    }
    case W_SQUARE:
        L = l0;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            rereadP();
            rereadD();
            // Period 40 at bias 0 gives 20 samples of 1, then 20 of -1.
            raw[mySample] = L >= p * d ? -1.0f : 1.0f;
            advance(L, myCycles, p);
        }
        break;
    case W_PULSE:
        L = l0 == p ? 0 : l0;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            rereadP();
            // The position moves by whole samples, so for periods of a sample or more one sample
            // in each cycle falls below 1.
            raw[mySample] = L < 1 ? 1.0f : 0.0f;
            advance(L, myCycles, p);
        }
        break;
    case W_EXPR: {
        bool a = false, b = false, c = false;
        periodSamples(t, a);
        evalTracked(PHASE, t, b);
        evalTracked(BIAS, t, c);
        // If period, phase or bias depends on the sample, all three are read again before each run
        // of the expression, so that $P and $PH are current in it. Such a sample is charged 4
        // evaluations instead of 1.
        const bool every = a || b || c || perP || perB;
        L = l0;
        for (mySample = 0; mySample < count && !stop(mySample); mySample++) {
            // Every sample runs the expression: the frame's budget counts
            // each run.
            if (!chargeFrameBudget(every ? 4 : 1))
                break;
            if (every) {
                bool unused = false;
                p = myPeriod = periodSamples(t, unused);
                myPhase = evalFloat(myBase + PHASE, 0, t);
                myBias = evalFloat(myBase + BIAS, 0, t);
            }
            raw[mySample] = evalFloat(myBase + EXPRS, 0, t);
            advance(L, myCycles, p);
        }
        break;
    }
    default:
        break;
    }
    return myInterrupted ? 1 : 0;
}

bool CHOP_Wave::pollInterrupt()
{
    // The flag stays set once raised, so that the loops further out stop as well; cookMyChop
    // clears it before the first channel.
    if (myInterrupt && myInterrupt->opInterrupt())
        myInterrupted = true;
    return myInterrupted;
}

int CHOP_Wave::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const float rate = evalFloat(myBase + RATE, 0, t);
    // The rate is a divisor below, in the decay and ramp scaling, so zero and non-finite rates end
    // the cook with an error.
    if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate(rate);
    const double samplesPerFrame = rate / CHOPgetFrameRate(*this);
    const int type = evalInt(myBase + TYPE, 0, 0.0f);
    UT_String names;
    evalString(names, myBase + NAME, 0, t);
    myChannelCount = myNames.expand(names.buffer() ? names.buffer() : "", nullptr);

    bool perAmp = false, perPeriod = false, perOffset = false, perRamp = false,
         perDecay = false;
    // These evaluations serve to fill the flags; the values are read again for each channel, as
    // they may depend on $C.
    evalTracked(AMP, t, perAmp);
    periodSamples(t, perPeriod);
    evalTracked(OFFSET, t, perOffset);
    evalTracked(RAMP, t, perRamp);
    evalTracked(DECAY, t, perDecay);
    bool perBias = false;
    evalTracked(BIAS, t, perBias);

    // Start above End gives the clip of the two swapped: the values are
    // swapped before they become samples, so that the end's one-sample
    // offset stays with the later of the two.
    float startValue = evalFloat(myBase + START, 0, t);
    float endValue = evalFloat(myBase + END, 0, t);
    if (startValue > endValue)
        std::swap(startValue, endValue);
    float s = toSampleIndex(startValue, -1, 0);
    float e = toSampleIndex(endValue, -1, 1);
    if (!std::isfinite(s) || !std::isfinite(e)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
        return severity();
    }
    if (s >= e)
        std::swap(s, e);
    // Rounds to the nearest sample, halves upward for negative values too: 2.5 becomes 3 and -2.5
    // becomes -2. Both ends belong to the clip, hence the + 1 in the length: 0 to 599 is 600
    // samples. The count stays a double until the budget checks have passed, and becomes an int
    // after them.
    const double first = std::floor((double)s + 0.5);
    const double last = std::floor((double)e + 0.5);
    // One more track's worth of samples is the generator's scratch.
    if (!checkSampleBudget(last - first + 1, myChannelCount > 0 ? myChannelCount : 1,
                           (last - first + 1) * sizeof(float)) ||
        !checkFrameBudget((last - first + 1) * (myChannelCount > 0 ? myChannelCount : 1)))
        return severity();
    const int length = (int)(last - first + 1);
    const int left = evalInt(myBase + LEFT, 0, 0.0f);
    const int right = evalInt(myBase + RIGHT, 0, 0.0f);
    myClip->setTrackLength(length);
    myClip->setStart((float)first);
    const int units = getUnits();
    // The decay factor and the ramp per sample in the node's units.
    auto scaleDecay = [&](float decay) {
        double factor = 1.0 - decay;
        if (factor >= -0.00001 && factor <= 0.00001)
            factor = 0.00001;
        // Takes the root that gives the full factor after one unit. A decay of 0.5 per second at
        // 60 samples a second becomes about 0.9885 per sample, which is 0.5 again after 60
        // samples.
        if (units == CHOP_UNITS_SECONDS)
            factor = std::pow(factor, 1.0 / rate);
        else if (units == CHOP_UNITS_FRAMES)
            factor = std::pow(factor, 1.0 / samplesPerFrame);
        return factor;
    };
    // A ramp of 1 per second at 60 samples a second adds 1/60 per sample.
    auto scaleRamp = [&](float ramp) {
        return units == CHOP_UNITS_SECONDS ? ramp / (double)rate
               : units == CHOP_UNITS_FRAMES ? ramp / samplesPerFrame
                                            : (double)ramp;
    };
    // The raw wave is made in the track's own samples and shaped in place;
    // a wave that evaluates expressions per sample (which may read
    // channels) is made in scratch first.
    const bool useScratch = type == W_EXPR || perAmp || perPeriod ||
                            perOffset || perRamp || perDecay || perBias;
    std::vector<float> scratch(useScratch ? (size_t)length : 0);
    // The channels are made under one operation of the cook's interrupt;
    // the shaping polls it every 65536th sample of the cook, the first
    // included.
    myInterrupt = ctx.interrupt;
    myInterrupted = false;
    const bool started = !myInterrupt || myInterrupt->opStart("Generating Waveform(s)");
    int64_t shaped = 0;
    auto stop = [&]() { return (shaped++ & 0xffff) == 0 && pollInterrupt(); };
    // This loop is left by break, not by return, so that the interrupt's operation is closed and
    // the members are reset below.
    for (myChannel = 0; started && myChannel < myChannelCount; myChannel++) {
        double amp = evalFloat(myBase + AMP, 0, t);
        bool unused = false;
        myPeriod = periodSamples(t, unused);
        myPhase = evalFloat(myBase + PHASE, 0, t);
        myBias = evalFloat(myBase + BIAS, 0, t);
        double offset = evalFloat(myBase + OFFSET, 0, t);
        double ramp = scaleRamp(evalFloat(myBase + RAMP, 0, t));
        double factor = scaleDecay(evalFloat(myBase + DECAY, 0, t));
        // An error in a parameter ends the cook before a track is added for this channel.
        if (severity() >= UT_SEVERITY_ERROR)
            break;
        // Folds the phase into 0 to 1 in a local, so that $PH still gives the value as entered.
        // 2.25 becomes 0.25, and both -0.25 and -1.25 become 0.75.
        double p = myPhase;
        if (p < -1)
            p = 1 - (-p - std::trunc(-p));
        if (p > 1)
            p = p - std::trunc(p);
        if (p < 0)
            p = p + 1;
        // A positive phase moves the wave later, so the start is the remainder of the cycle: phase
        // 0.25 starts at 0.75. Phase 0 would give 1, a whole cycle, and is taken back to 0.
        double f = 1 - p;
        if (std::fabs(f - 1) < 0.00001)
            f = 0;
        CL_Track *track = myClip->addTrack(myNames.getName(myChannel));
        track->setLeftExtend(left);
        track->setRightExtend(right);
        if (left == CL_EXTEND_DEFAULT || right == CL_EXTEND_DEFAULT)
            track->setDefault(evalFloat(myBase + DEFVAL, 0, t));
        float *out = track->getData();
        float *rawOut = useScratch ? scratch.data() : out;
        const float *raw = rawOut;
        if (generate(type, rawOut, length, myBias, (float)f, t) || myBudgetRefused)
            break;
        double period = myPeriod;
        // generate has moved the counters to its end; the shaping pass walks the samples again
        // from the first, so they start over at the channel's phase.
        mySample = 0;
        myCycles = 0;
        myCyclePos = period * f;
        double power = 1.0;
        // Every sample counts once, and once more for each parameter
        // evaluated per sample.
        const int perSample = 1 + perPeriod + perAmp + perOffset + perDecay + perRamp;
        // Bias does not count here: it acts in generate and the shaping has no use for it.
        if (perSample == 1) {
            // Nothing is evaluated per sample: the samples are counted a
            // block at a time and shaped in a loop of arithmetic alone.
            constexpr int theBlock = 4096;
            for (int b = 0; b < length; b += theBlock) {
                const int end = std::min(length, b + theBlock);
                if (!chargeFrameBudget(end - b))
                    break;
                int i = b;
                for (; i < end && !stop(); i++) {
                    // Offset comes before amplitude and decay, and the ramp is added last, so
                    // neither of them scales it. Raw 1, offset 1, amplitude 2, power 0.5 and a
                    // ramp of 0.1 at sample 1 give (1 + 1) * 2 * 0.5 + 0.1 = 2.1. raw and out may
                    // be one array, as each sample is read before its own slot is written.
                    double value = (raw[i] + offset) * amp;
                    if (factor != 0)
                        value *= power;
                    // Multiplied after use, so the first sample is not decayed.
                    power *= factor;
                    out[i] = (float)(value + ramp * i);
                    advance(myCyclePos, myCycles, myPeriod);
                }
                // The inner loop does not maintain mySample; this leaves it at the last sample
                // shaped.
                mySample = i - 1;
                if (myInterrupted)
                    break;
            }
            if (myInterrupted)
                break;
            continue;
        }
        for (int i = 0; i < length && !stop(); i++) {
            // Set before the evaluations below, which read it as $I.
            mySample = i;
            if (!chargeFrameBudget(perSample))
                break;
            if (perPeriod) {
                period = periodSamples(t, unused);
                if (period == 0)
                    period = 0.00001;
                myPeriod = period;
            }
            if (perAmp)
                amp = evalFloat(myBase + AMP, 0, t);
            if (perOffset)
                offset = evalFloat(myBase + OFFSET, 0, t);
            if (perDecay)
                factor = scaleDecay(evalFloat(myBase + DECAY, 0, t));
            if (perRamp)
                ramp = scaleRamp(evalFloat(myBase + RAMP, 0, t));
            double value = (raw[i] + offset) * amp;
            // A decay that changes per sample is applied as if its current factor had held since
            // the first sample: a factor of 0.5 at sample 3 gives 0.125, whatever came before.
            if (factor != 0)
                value *= perDecay ? std::pow(factor, i) : power;
            power *= factor;
            out[i] = (float)(value + ramp * i);
            advance(myCyclePos, myCycles, myPeriod);
        }
        if (myInterrupted)
            break;
    }
    if (myInterrupt)
        myInterrupt->opEnd();
    // The interrupt belongs to the cook's context, so the pointer is not kept beyond the cook.
    myInterrupt = nullptr;
    // Expressions evaluated between cooks read $C as 0.
    myChannel = 0;
    return severity();
}
