#include "chop/CHOP_Trigger.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <iostream>
#include <utility>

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
#include "util/UT_String.h"

namespace {

enum TriggerParm {
    TR_SAME = 0, TR_UP = 1, TR_DOWN = 2, TR_RETRIGGER = 3, TR_MINLENGTH = 4, TR_ON = 5,
    TR_DELAY = 6, TR_ATTACK = 7, TR_ASHAPE = 8, TR_PEAK = 9, TR_PEAKLEN = 10,
    TR_DECAY = 11, TR_DSHAPE = 12, TR_SUSTAIN = 13, TR_RELEASE = 14, TR_RSHAPE = 15,
    TR_NAME = 16, TR_RATE = 17, TR_COMPLETE = 18, TR_REMAINDER = 19
};
static_assert(TR_REMAINDER == 19, "Trigger parameters keep their table order");

enum TriggerRemainder { TR_CROP = 0, TR_EXTEND = 1, TR_MIX = 2 };
enum TriggerVar { TR_V_C = 200, TR_V_NC = 201 };

// Lengths beyond this many samples cannot be held by any clip.
constexpr double theLongestLength = 1 << 30;

} // namespace

const CH_LocalVariable *CHOPgetTriggerVariables()
{
    static const CH_LocalVariable v[] = {{"C", TR_V_C, 0}, {"NC", TR_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetTriggerTemplates()
{
    static PRM_Name sameName("threshold", "Release = Trigger Threshold");
    static PRM_Name upName("threshup", "Trigger Threshold");
    static PRM_Name downName("threshdown", "Release Threshold");
    static PRM_Name retriggerName("retrigger", "Re-trigger Delay");
    static PRM_Name minName("mintrigger", "Min Trigger Length");
    static PRM_Name onName("triggeron", "Trigger On");
    static PRM_Name delayName("delay", "Delay Length");
    static PRM_Name attackName("attack", "Attack Length");
    static PRM_Name ashapeName("ashape", "Attack Shape");
    static PRM_Name peakName("peak", "Peak Level");
    static PRM_Name peaklenName("peaklen", "Peak Length");
    static PRM_Name decayName("decay", "Decay Length");
    static PRM_Name dshapeName("dshape", "Decay Shape");
    static PRM_Name sustainName("sustain", "Sustain Level");
    static PRM_Name releaseName("release", "Release Length");
    static PRM_Name rshapeName("rshape", "Release Shape");
    static PRM_Name chanName("channame", "Channel Name");
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name completeName("complete", "Complete Envelope");
    static PRM_Name &remainderName = CHOPremainderName();
    static PRM_Name onItems[] = {PRM_Name("increase", "Increasing Values"),
                                 PRM_Name("decrease", "Decreasing Values"), PRM_Name()};
    static PRM_ChoiceList onMenu(PRM_CHOICELIST_SINGLE, onItems);
    static PRM_Name shapeItems[] = {PRM_Name("linear", "Linear"), PRM_Name("easein", "Ease In"),
                                    PRM_Name("easeout", "Ease Out"),
                                    PRM_Name("halfcos", "Ease in Ease out"), PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default attack(0.2f), release(0.3f);
    static PRM_Default chan1(0, "chan1");
    static PRM_Range levelRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Range lengthRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Range minRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 4);
    static PRM_Range &rateRange = CHOPsampleRateRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Trigger", 6}, {"Attack", 5}, {"Sustain", 5}, {"Chan", 4}},
        {PRM_Template(PRM_WORD_TOGGLE, 1, &sameName, PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &upName, PRMzeroDefaults, nullptr, &levelRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &downName, PRMzeroDefaults, nullptr, &levelRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &retriggerName, PRMzeroDefaults, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMzeroDefaults, nullptr, &minRange),
         PRM_Template(PRM_WORD_MENU, 1, &onName, PRMzeroDefaults, &onMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &delayName, PRMzeroDefaults, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &attackName, &attack, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_MENU, 1, &ashapeName, PRMthreeDefaults, &shapeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &peakName, PRMoneDefaults, nullptr, &levelRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &peaklenName, PRMpointOneDefaults, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &decayName, &attack, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_MENU, 1, &dshapeName, PRMthreeDefaults, &shapeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &sustainName, PRMhalfDefaults, nullptr, &levelRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &releaseName, &release, nullptr, &lengthRange),
         PRM_Template(PRM_WORD_MENU, 1, &rshapeName, PRMthreeDefaults, &shapeMenu),
         PRM_Template(PRM_WORD_STRING, 1, &chanName, &chan1),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &completeName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &remainderName, PRMoneDefaults, &CHOPremainderMenu())});
    return t;
}

// --- Envelopes.

int CHOP_TriggerEnvelope::shape(const CHOP_TriggerSettings &s) const
{
    return stage == CHOP_TRIG_ATTACK  ? s.attackShape
           : stage == CHOP_TRIG_DECAY ? s.decayShape
                                      : s.releaseShape;
}

void CHOP_TriggerEnvelope::segment(const CHOP_TriggerSettings &s, int n, float from, float to)
{
    const int shape = this->shape(s);
    myCurveStep = NO_CURVE_STEP;
    // A zero length keeps the slope and rate it had: nothing divides.
    switch (shape) {
    case CHOP_TRIG_LINEAR:
        if (n)
            slope = (to - from) / n;
        base = from;
        break;
    case CHOP_TRIG_EASEIN:
        if (n)
            rate = 5.0f / n;
        phase = 5;
        base = from;
        scale = to - from;
        break;
    case CHOP_TRIG_EASEOUT:
        if (n)
            rate = -5.0f / n;
        phase = 0;
        base = to;
        scale = from - to;
        break;
    default:
        if (n)
            rate = (float)(M_PI / n);
        phase = 0;
        scale = (to - from) * -0.5f;
        base = (from + to) * 0.5f;
        break;
    }
}

float CHOP_TriggerEnvelope::at(const CHOP_TriggerSettings &s, int i)
{
    const int shape = this->shape(s);
    if (shape == CHOP_TRIG_LINEAR)
        return i * slope + base;
    // The eased shapes: exp(-(phase - i rate)) or cos(i rate + phase). The
    // steps of a segment come one after the other, so the curve moves on
    // from the last step by a constant factor, or by a constant rotation of
    // (cos, sin); any other step is computed directly. In double precision
    // the recurrence stays within float rounding of the direct formula over
    // the longest segments.
    const bool exponential = shape == CHOP_TRIG_EASEIN || shape == CHOP_TRIG_EASEOUT;
    if (i == myCurveStep + 1 && stage == myCurveStage) {
        // The next step: the common case. The step itself is worked out
        // for the first one only (most envelopes take a single step on
        // their own, as their stage changes, and then join a sum).
        if (std::isnan(myStepC)) {
            if (exponential) {
                myStepC = std::exp((double)rate);
                myStepS = 0;
            } else {
                myStepC = std::cos((double)rate);
                myStepS = std::sin((double)rate);
            }
        }
        const double c = myCurveC * myStepC - myCurveS * myStepS;
        myCurveS = myCurveS * myStepC + myCurveC * myStepS;
        myCurveC = c;
    } else if (i != myCurveStep || stage != myCurveStage) {
        const double x = curveArg(i, rate, phase, exponential);
        if (exponential) {
            // exp as a rotation whose sine part stays 0.
            myCurveC = std::exp(x);
            myCurveS = 0;
        } else {
            myCurveC = std::cos(x);
            myCurveS = std::sin(x);
        }
        myStepC = NAN;
    }
    myCurveStep = i;
    myCurveStage = stage;
    return (float)(myCurveC * scale + base);
}

CHOP_TriggerEnvelope CHOP_TriggerEnvelope::start(const CHOP_TriggerSettings &s)
{
    CHOP_TriggerEnvelope e;
    if (s.delay > 0) {
        e.stage = CHOP_TRIG_DELAY;
    } else if (s.attack > 0) {
        e.stage = CHOP_TRIG_ATTACK;
        e.segment(s, s.attack, 0, s.peak);
        e.counter = 1;
    } else {
        e.stage = CHOP_TRIG_PEAK;
    }
    return e;
}

void CHOP_TriggerEnvelope::release(const CHOP_TriggerSettings &s)
{
    if (s.complete) {
        released = 1;
    } else if (s.release > 0) {
        stage = CHOP_TRIG_RELEASE;
        segment(s, s.release, value, 0);
        counter = 1;
    } else {
        stage = CHOP_TRIG_DONE;
    }
}

float CHOP_TriggerEnvelope::step(const CHOP_TriggerSettings &s)
{
    // The way on from a finished stage to decay, sustain, release or the
    // end, from the value from.
    auto onward = [&](float from, bool viaDecay) {
        if (viaDecay && s.decay > 0) {
            stage = CHOP_TRIG_DECAY;
            counter = 1;
            segment(s, s.decay, s.peak, s.sustain);
        } else if (!released) {
            stage = CHOP_TRIG_SUSTAIN;
        } else if (s.release > 0) {
            stage = CHOP_TRIG_RELEASE;
            segment(s, s.release, from, 0);
            counter = 1;
        } else {
            stage = CHOP_TRIG_DONE;
        }
    };
    switch (stage) {
    case CHOP_TRIG_DELAY:
        if (counter >= s.delay - 1) {
            stage = CHOP_TRIG_ATTACK;
            counter = 1;
            segment(s, s.attack, 0, s.peak);
        } else {
            counter++;
        }
        return 0;
    case CHOP_TRIG_ATTACK: {
        const float v = at(s, counter);
        value = v;
        if (counter < s.attack) {
            counter++;
        } else if (s.peakLength > 0) {
            stage = CHOP_TRIG_PEAK;
            counter = 1;
            value = s.peak;
        } else {
            onward(v, true);
            if (stage == CHOP_TRIG_SUSTAIN) {
                counter = 0;
                value = s.sustain;
            }
        }
        return v;
    }
    case CHOP_TRIG_PEAK:
        if (counter < s.peakLength) {
            counter++;
        } else {
            value = s.peak;
            counter = 0;
            onward(s.peak, true);
        }
        return s.peak;
    case CHOP_TRIG_DECAY: {
        const float v = at(s, counter);
        value = v;
        if (counter < s.decay) {
            counter++;
            return v;
        }
        value = s.sustain;
        counter = 0;
        onward(s.sustain, false);
        return stage == CHOP_TRIG_DONE ? 0.0f : v;
    }
    case CHOP_TRIG_SUSTAIN:
        if (released) {
            stage = CHOP_TRIG_RELEASE;
            segment(s, s.release, value, 0);
            counter = 1;
            value = at(s, 0);
            return value;
        }
        value = s.sustain;
        return s.sustain;
    case CHOP_TRIG_RELEASE: {
        const float v = at(s, counter);
        value = v;
        if (counter < s.release) {
            counter++;
            return v;
        }
        stage = CHOP_TRIG_DONE;
        return 0;
    }
    default:
        return 0;
    }
}

int CHOP_TriggerState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Trigger: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    auto readInt = [&](int &v) {
        int32_t w = 0;
        if (binary ? !UTread(is, &w, 1) : !(is >> w))
            return false;
        v = w;
        return true;
    };
    auto readFloat = [&](float &v) { return binary ? (bool)UTread(is, &v, 1) : (bool)(is >> v); };
    int count = 0;
    if (!readInt(myTriggered) || !readInt(myRetrigger) || !readInt(myMinLength) ||
        !readInt(count))
        return 0;
    // Each envelope is ten values: 40 bytes, or at least 20 characters of
    // text. A count the entry cannot hold is refused before allocating.
    const std::streamoff left = CHOPbytesLeft(is);
    if (count < 0 || (std::streamoff)count > left / (binary ? 40 : 19) ||
        count > CHOP_SAMPLE_BUDGET)
        return 0;
    myRetrigger = std::max(myRetrigger, 0);
    myMinLength = std::max(myMinLength, 0);
    myEnvelopes.clear();
    myEnvelopes.reserve((size_t)count);
    for (int i = 0; i < count; i++) {
        CHOP_TriggerEnvelope e;
        if (!readInt(e.released) || !readInt(e.counter) || !readFloat(e.slope) ||
            !readFloat(e.rate) || !readFloat(e.phase) || !readFloat(e.scale) ||
            !readFloat(e.base) || !readFloat(e.reserved) || !readFloat(e.value) ||
            !readInt(e.stage))
            return 0;
        if (e.stage < CHOP_TRIG_DELAY || e.stage > CHOP_TRIG_DONE)
            e.stage = CHOP_TRIG_DONE;
        myEnvelopes.push_back(e);
    }
    return 1;
}

// --- Runs of envelope steps.
//
// Between two changes of its stage an envelope's steps follow one curve of
// its counter: a constant (delay, peak, sustain), a line, a half cosine
// scale·cos(counter·rate + phase) + base, or an exponential
// scale·exp(counter·rate − phase) + base. The envelopes in such runs are
// summed by curve: lines by their summed value and slope, cosines of one
// rate as one phasor turned by that rate each sample, exponentials of one
// rate as one sum scaled by its factor. A sample then costs a few
// multiplications per curve, whatever the number of envelopes, and an
// envelope is stepped on its own only where its stage changes. The sums are
// rebuilt from their members every so many samples, and cleared when a sum
// loses its last member, which bounds the drift of the recurrences and what
// taking members out loses to rounding.

namespace {

enum TriggerCurve { TR_CURVE_NONE = 0, TR_CURVE_CONSTANT, TR_CURVE_LINE, TR_CURVE_COS,
                    TR_CURVE_EXP };

// Shorter runs are stepped one by one: joining and leaving a sum cost
// about as much as a few steps.
constexpr int theShortestRun = 4;
// The sums are rebuilt from their members every this many samples. Each
// step of a sum's recurrence, in double precision, moves it by about one
// rounding of its members' summed size; over this many steps that is still
// near 1e-12 of it, four decades under a float sample's rounding. A
// rebuild works out every member's curve afresh, as many exp or cos as
// there are members, so rarer rebuilds keep long clips of many envelopes
// cheap.
constexpr int theReanchorPeriod = 16384;
// A run with a term beyond this size is stepped one by one, so that the
// other members lose nothing to the sum's rounding.
constexpr double theLargestTerm = 1e9;

// The steps from e's counter on that keep its stage; 0 when its next step
// changes it.
long long runSteps(const CHOP_TriggerEnvelope &e, const CHOP_TriggerSettings &s)
{
    long long end;
    switch (e.stage) {
    case CHOP_TRIG_DELAY: end = (long long)s.delay - 1; break;
    case CHOP_TRIG_ATTACK: end = s.attack; break;
    case CHOP_TRIG_PEAK: end = s.peakLength; break;
    case CHOP_TRIG_DECAY: end = s.decay; break;
    case CHOP_TRIG_SUSTAIN: return e.released ? 0 : LLONG_MAX;
    case CHOP_TRIG_RELEASE: end = s.release; break;
    default: return 0;
    }
    return std::max(0LL, end - e.counter);
}

class TriggerRuns {
public:
    explicit TriggerRuns(const CHOP_TriggerSettings &s) : mySettings(s) {}

    // e steps from sample i on without changing its stage for steps
    // samples: true when the run joins a sum, false when e stays stepped
    // one by one.
    bool join(CHOP_TriggerEnvelope &e, int i, long long steps);
    // Takes e out of its sum before its step at sample i, its counter and
    // value moved on as if it had stepped one by one.
    void leave(CHOP_TriggerEnvelope &e, int i);
    // The sum of the runs' steps at the current sample, and on to the next
    // sample. Each sum moves on by its 2×2 matrix: an empty one is 0 and
    // stays 0.
    double next()
    {
        double v = myBase;
        for (int g = 0; g < myUsed; g++) {
            Group &grp = myGroups[g];
            if (grp.curve == TR_CURVE_CONSTANT)
                continue;
            v += grp.a;
            const double a = grp.a * grp.m[0] + grp.b * grp.m[1];
            grp.b = grp.a * grp.m[2] + grp.b * grp.m[3];
            grp.a = a;
        }
        return v;
    }
    // next() for count samples, each sum written to its sample of out (at
    // most ceiling), with the moving sums held in registers instead of
    // memory between samples (the same sums within rounding: four
    // samples' step at once).
    void nextInto(float *out, int count, float ceiling);
    // Works out the curve e's next step computes afresh, from the memo.
    void prime(CHOP_TriggerEnvelope &e);
    // Rebuilds the sums from their members, at sample i.
    void reanchor(const std::vector<CHOP_TriggerEnvelope> &envs, int i);
    bool empty() const { return myMembers == 0; }

private:
    // One sum: base + a at the current sample. Lines keep their slope in
    // b, cosines their phasor in (a, b).
    struct Group {
        TriggerCurve curve = TR_CURVE_NONE;
        float rate = 0;
        int members = 0;
        double base = 0, a = 0, b = 0;
        // One sample's step of (a, b): a rotation (cosines), a shear
        // (lines), a factor (exponentials) or none (constants); and four
        // samples' step, its fourth power.
        double m[4] = {1, 0, 0, 1};
        double m4[4] = {1, 0, 0, 1};
    };
    struct Term {
        double base = 0, a = 0, b = 0;
    };
    TriggerCurve curveOf(const CHOP_TriggerEnvelope &e) const;
    Term term(const CHOP_TriggerEnvelope &e, TriggerCurve curve, long long counter);
    // cos and sin of x (exp of x and 0 when exponential), from the memo
    // when it holds them: the envelopes of one setting start and end their
    // segments at the same steps, so most changes of stage ask for the
    // same few arguments.
    void curve(double x, bool exponential, double &c, double &s);
    void add(Group &g, const Term &t, double sign)
    {
        g.base += sign * t.base;
        g.a += sign * t.a;
        g.b += sign * t.b;
        sumBases();
    }
    // The offsets of every sum, and the constants, added once a sample.
    void sumBases()
    {
        myBase = 0;
        for (int g = 0; g < myUsed; g++)
            myBase += myGroups[g].base;
    }
    // The counter at sample i of e's run.
    static long long counterAt(const CHOP_TriggerEnvelope &e, int i)
    {
        return e.stage == CHOP_TRIG_SUSTAIN ? e.counter
                                            : (long long)e.runCounter + (i - e.runStart);
    }

    const CHOP_TriggerSettings &mySettings;
    // Constants, lines, and a few rates of cosines and exponentials: the
    // attack, decay and release of the settings, and any an envelope
    // loaded from a saved state brings.
    Group myGroups[6];
    struct Memo {
        double x = NAN; // no argument (NaN equals none)
        bool exponential = false;
        double c = 0, s = 0;
    };
    Memo myMemo[8];
    int myMemoNext = 0; // the entry a new argument takes
    int myUsed = 0; // the groups up to the last one used
    int myMembers = 0;
    double myBase = 0;
};

TriggerCurve TriggerRuns::curveOf(const CHOP_TriggerEnvelope &e) const
{
    switch (e.stage) {
    case CHOP_TRIG_DELAY:
    case CHOP_TRIG_PEAK:
    case CHOP_TRIG_SUSTAIN: return TR_CURVE_CONSTANT;
    case CHOP_TRIG_ATTACK:
    case CHOP_TRIG_DECAY:
    case CHOP_TRIG_RELEASE: {
        const int shape = e.shape(mySettings);
        return shape == CHOP_TRIG_LINEAR                               ? TR_CURVE_LINE
               : shape == CHOP_TRIG_EASEIN || shape == CHOP_TRIG_EASEOUT ? TR_CURVE_EXP
                                                                        : TR_CURVE_COS;
    }
    default: return TR_CURVE_NONE;
    }
}

void TriggerRuns::curve(double x, bool exponential, double &c, double &s)
{
    // A few arguments come back again and again: each is looked for among
    // all the memo's entries, and a new one takes the place of the oldest.
    constexpr int size = (int)(sizeof(myMemo) / sizeof(myMemo[0]));
    for (const Memo &m : myMemo)
        if (m.x == x && m.exponential == exponential) {
            c = m.c;
            s = m.s;
            return;
        }
    Memo &m = myMemo[myMemoNext];
    myMemoNext = (myMemoNext + 1) % size;
    m.x = x;
    m.exponential = exponential;
    if (exponential) {
        m.c = std::exp(x);
        m.s = 0;
    } else {
        m.c = std::cos(x);
        m.s = std::sin(x);
    }
    c = m.c;
    s = m.s;
}

void TriggerRuns::prime(CHOP_TriggerEnvelope &e)
{
    if (e.stage != CHOP_TRIG_ATTACK && e.stage != CHOP_TRIG_DECAY &&
        e.stage != CHOP_TRIG_RELEASE)
        return;
    const int shape = e.shape(mySettings);
    if (shape == CHOP_TRIG_LINEAR || !e.curveStartsAt(e.counter))
        return;
    const bool exponential = shape == CHOP_TRIG_EASEIN || shape == CHOP_TRIG_EASEOUT;
    double c, s;
    curve(CHOP_TriggerEnvelope::curveArg(e.counter, e.rate, e.phase, exponential), exponential,
          c, s);
    e.seedCurve(e.counter, c, s);
}

// e's step at counter, as CHOP_TriggerEnvelope::step gives it.
TriggerRuns::Term TriggerRuns::term(const CHOP_TriggerEnvelope &e, TriggerCurve curve,
                                    long long counter)
{
    Term t;
    switch (curve) {
    case TR_CURVE_CONSTANT:
        t.base = e.stage == CHOP_TRIG_PEAK      ? mySettings.peak
                 : e.stage == CHOP_TRIG_SUSTAIN ? mySettings.sustain
                                                : 0.0;
        break;
    case TR_CURVE_LINE:
        t.a = (double)counter * e.slope + e.base;
        t.b = e.slope;
        break;
    case TR_CURVE_COS:
    case TR_CURVE_EXP: {
        const bool exponential = curve == TR_CURVE_EXP;
        double c, s;
        this->curve(CHOP_TriggerEnvelope::curveArg(counter, e.rate, e.phase, exponential),
                    exponential, c, s);
        t.base = e.base;
        t.a = c * e.scale;
        t.b = exponential ? 0.0 : s * e.scale;
        break;
    }
    default: break;
    }
    return t;
}

bool TriggerRuns::join(CHOP_TriggerEnvelope &e, int i, long long steps)
{
    if (steps < theShortestRun)
        return false;
    const TriggerCurve curve = curveOf(e);
    if (curve == TR_CURVE_NONE)
        return false;
    // Every curve is monotonic or bounded by its scale over a run: its
    // terms at the run's two ends bound all of them.
    const Term first = term(e, curve, e.counter);
    const Term last = curve == TR_CURVE_LINE || curve == TR_CURVE_EXP
                          ? term(e, curve, e.counter + steps)
                          : first;
    for (double v : {first.base, first.a, first.b, last.a, last.b, (double)e.scale})
        if (!(std::fabs(v) <= theLargestTerm))
            return false;
    const bool byRate = curve == TR_CURVE_COS || curve == TR_CURVE_EXP;
    int free = -1, found = -1;
    for (int g = 0; g < (int)(sizeof(myGroups) / sizeof(myGroups[0])); g++) {
        const Group &grp = myGroups[g];
        if (!grp.members) {
            if (free < 0)
                free = g;
        } else if (grp.curve == curve && (!byRate || grp.rate == e.rate)) {
            found = g;
            break;
        }
    }
    if (found < 0) {
        if (free < 0)
            return false;
        found = free;
        Group &grp = myGroups[found];
        grp = Group();
        grp.curve = curve;
        grp.rate = e.rate;
        if (curve == TR_CURVE_COS) {
            const double c = std::cos((double)e.rate), s = std::sin((double)e.rate);
            grp.m[0] = c;
            grp.m[1] = -s;
            grp.m[2] = s;
            grp.m[3] = c;
        } else if (curve == TR_CURVE_EXP) {
            grp.m[0] = std::exp((double)e.rate);
        } else if (curve == TR_CURVE_LINE) {
            grp.m[1] = 1;
        }
        // p = q r for 2x2 matrices in rows.
        auto times = [](double *p, const double *q, const double *r) {
            p[0] = q[0] * r[0] + q[1] * r[2];
            p[1] = q[0] * r[1] + q[1] * r[3];
            p[2] = q[2] * r[0] + q[3] * r[2];
            p[3] = q[2] * r[1] + q[3] * r[3];
        };
        double m2[4];
        times(m2, grp.m, grp.m);
        times(grp.m4, m2, m2);
        myUsed = std::max(myUsed, found + 1);
    }
    Group &grp = myGroups[found];
    add(grp, first, 1);
    grp.members++;
    myMembers++;
    e.runGroup = found;
    e.runStart = i;
    e.runCounter = e.counter;
    e.runEnd = (int)std::min<long long>(INT_MAX, (long long)i + steps);
    return true;
}

void TriggerRuns::leave(CHOP_TriggerEnvelope &e, int i)
{
    Group &grp = myGroups[e.runGroup];
    const long long counter = counterAt(e, i);
    const Term t = term(e, grp.curve, counter);
    if (--grp.members == 0) {
        grp.base = grp.a = grp.b = 0;
        sumBases();
    } else {
        add(grp, t, -1);
    }
    myMembers--;
    e.runGroup = -1;
    if (i == e.runStart)
        return;
    // The run's steps as step() takes them: the counter moves on, the
    // segments keep their last value, a sustain its level.
    if (e.stage == CHOP_TRIG_SUSTAIN) {
        e.value = mySettings.sustain;
        return;
    }
    e.counter = (int)counter;
    // The last step's value: the term one step back, by the inverse of
    // the group's step.
    if (grp.curve == TR_CURVE_COS)
        e.value = (float)(t.base + t.a * grp.m[0] + t.b * grp.m[2]);
    else if (grp.curve == TR_CURVE_EXP)
        e.value = (float)(t.base + t.a / grp.m[0]);
    else if (grp.curve == TR_CURVE_LINE)
        e.value = (float)(t.a - t.b);
    e.restartCurve();
}

namespace {

// G moving sums stepped over count samples (see TriggerRuns::nextInto),
// each sample's sum written at most ceiling. Four chains take every fourth
// sample, from samples 0 to 3 on, each moved on by m4, the fourth power of
// the sums' step m, so that a sample does not wait on the ones before it.
template <size_t... G>
void moveSums(double base, double *a, double *b, const double (*m)[4], const double (*m4)[4],
              float ceiling, float *out, int count, std::index_sequence<G...>)
{
    constexpr size_t n = sizeof...(G);
    auto turn = [](double &x, double &y, const double *t) {
        const double v = x * t[0] + y * t[1];
        y = x * t[2] + y * t[3];
        x = v;
    };
    auto put = [&](const double *x) {
        double v = base;
        ((v += x[G]), ...);
        return std::min((float)v + 0.0f, ceiling);
    };
    // Chain k holds the sums at its next sample, k samples on from a and b.
    double x0[n] = {a[G]...}, y0[n] = {b[G]...};
    double x1[n] = {x0[G]...}, y1[n] = {y0[G]...};
    ((turn(x1[G], y1[G], m[G])), ...);
    double x2[n] = {x1[G]...}, y2[n] = {y1[G]...};
    ((turn(x2[G], y2[G], m[G])), ...);
    double x3[n] = {x2[G]...}, y3[n] = {y2[G]...};
    ((turn(x3[G], y3[G], m[G])), ...);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        out[i] = put(x0);
        out[i + 1] = put(x1);
        out[i + 2] = put(x2);
        out[i + 3] = put(x3);
        ((turn(x0[G], y0[G], m4[G])), ...);
        ((turn(x1[G], y1[G], m4[G])), ...);
        ((turn(x2[G], y2[G], m4[G])), ...);
        ((turn(x3[G], y3[G], m4[G])), ...);
    }
    // The last samples, fewer than four; the chain after them holds the
    // sums at the sample after the span.
    switch (count - i) {
    case 3:
        out[i + 2] = put(x2);
        out[i + 1] = put(x1);
        out[i] = put(x0);
        ((a[G] = x3[G], b[G] = y3[G]), ...);
        break;
    case 2:
        out[i + 1] = put(x1);
        out[i] = put(x0);
        ((a[G] = x2[G], b[G] = y2[G]), ...);
        break;
    case 1:
        out[i] = put(x0);
        ((a[G] = x1[G], b[G] = y1[G]), ...);
        break;
    default: ((a[G] = x0[G], b[G] = y0[G]), ...); break;
    }
}

} // namespace

void TriggerRuns::nextInto(float *out, int count, float ceiling)
{
    // The moving sums in the order next() adds them.
    constexpr int most = (int)(sizeof(myGroups) / sizeof(myGroups[0]));
    int index[most];
    double a[most], b[most], m[most][4], m4[most][4];
    int moving = 0;
    for (int g = 0; g < myUsed; g++) {
        const Group &grp = myGroups[g];
        if (grp.curve == TR_CURVE_CONSTANT)
            continue;
        index[moving] = g;
        a[moving] = grp.a;
        b[moving] = grp.b;
        for (int k = 0; k < 4; k++) {
            m[moving][k] = grp.m[k];
            m4[moving][k] = grp.m4[k];
        }
        moving++;
    }
    switch (moving) {
    case 0:
        for (int i = 0; i < count; i++)
            out[i] = std::min((float)myBase + 0.0f, ceiling);
        break;
    case 1: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<1>()); break;
    case 2: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<2>()); break;
    case 3: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<3>()); break;
    case 4: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<4>()); break;
    case 5: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<5>()); break;
    default: moveSums(myBase, a, b, m, m4, ceiling, out, count, std::make_index_sequence<6>()); break;
    }
    static_assert(most == 6, "every count of moving sums has its loop");
    for (int k = 0; k < moving; k++) {
        myGroups[index[k]].a = a[k];
        myGroups[index[k]].b = b[k];
    }
}

void TriggerRuns::reanchor(const std::vector<CHOP_TriggerEnvelope> &envs, int i)
{
    for (Group &g : myGroups)
        g.base = g.a = g.b = 0;
    for (const CHOP_TriggerEnvelope &e : envs)
        if (e.runGroup >= 0) {
            Group &g = myGroups[e.runGroup];
            const Term t = term(e, g.curve, counterAt(e, i));
            g.base += t.base;
            g.a += t.a;
            g.b += t.b;
        }
    sumBases();
}

} // namespace

namespace {

// The first sample from from on, before to, that crosses (to when none
// does, from when from is past to). Eight samples are tested at a time without a branch for each, then
// the one that crossed is found among them.
template <class Crosses>
int firstCrossing(const float *in, int from, int to, Crosses crosses)
{
    int k = from;
    for (; k + 8 <= to; k += 8) {
        bool any = false;
        for (int j = 0; j < 8; j++)
            any |= crosses(in[k + j]);
        if (any)
            break;
    }
    for (; k < to; k++)
        if (crosses(in[k]))
            break;
    return k;
}

// Takes the least key out of the min-heap h (as std::pop_heap with
// std::greater would, leaving the same heap order): the hole left at the
// top moves down the smaller child of each level, picked without a branch,
// until the heap's last key fits in it.
void popLeast(std::vector<long long> &h)
{
    const long long last = h.back();
    h.pop_back();
    const size_t n = h.size();
    if (n == 0)
        return;
    size_t i = 0;
    for (;;) {
        size_t c = 2 * i + 1;
        if (c >= n)
            break;
        if (c + 1 < n)
            c += h[c + 1] < h[c] ? 1 : 0;
        if (!(h[c] < last))
            break;
        h[i] = h[c];
        i = c;
    }
    h[i] = last;
}

} // namespace

// --- The node.

CHOP_Trigger::CHOP_Trigger(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("threshold") : -1;
}

int CHOP_Trigger::isAutoRecording() const
{
    return const_cast<CHOP_Trigger *>(this)->isTimeSliced() ? 1 : 0;
}

float CHOP_Trigger::evalVariableValue(int index)
{
    switch (index) {
    case TR_V_C: myPerChannel = true; return (float)myChannel;
    case TR_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

std::unique_ptr<CHOP_State> CHOP_Trigger::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_TriggerState>(name);
}

int CHOP_Trigger::readLengths(float t)
{
    // A length is the span from 0 to the value in the node's units: in
    // frames, f frames are f / fps x rate samples (the frame numbering's
    // offset of one frame cancels), not the index of frame f.
    bool fits = true;
    auto length = [&](int parm) {
        double v = toSampleLength(evalFloat(myBase + parm, 0, t));
        if (std::isfinite(v) && v > theLongestLength)
            fits = false;
        v = std::isfinite(v) ? std::clamp(v, 0.0, theLongestLength) : 0.0;
        return (int)std::floor(v + 0.5);
    };
    mySettings.decay = length(TR_DECAY);
    mySettings.delay = length(TR_DELAY);
    mySettings.attack = length(TR_ATTACK);
    mySettings.release = length(TR_RELEASE);
    mySettings.sustain = evalFloat(myBase + TR_SUSTAIN, 0, t);
    mySettings.peakLength = length(TR_PEAKLEN);
    mySettings.peak = evalFloat(myBase + TR_PEAK, 0, t);
    if (mySettings.sustain > mySettings.peak)
        mySettings.sustain = mySettings.peak;
    if (!fits)
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "An envelope length is longer than any channel can hold.");
    return fits ? 1 : 0;
}

CHOP_Trigger::Thresholds CHOP_Trigger::readThresholds(float t)
{
    Thresholds th;
    th.up = evalFloat(myBase + TR_UP, 0, t);
    th.down = evalInt(myBase + TR_SAME, 0, t) ? th.up : evalFloat(myBase + TR_DOWN, 0, t);
    // Kept: the re-trigger delay is truncated, the other lengths rounded.
    double r = toSampleLength(evalFloat(myBase + TR_RETRIGGER, 0, t));
    double m = toSampleLength(evalFloat(myBase + TR_MINLENGTH, 0, t));
    r = std::isfinite(r) ? std::clamp(r, 0.0, theLongestLength) : 0.0;
    m = std::isfinite(m) ? std::clamp(m, 0.0, theLongestLength) : 0.0;
    th.retrigger = (int)r;
    th.minLength = (int)std::floor(m + 0.5);
    return th;
}

int CHOP_Trigger::process(const float *in, int count, float *out, float ceiling,
                          CHOP_TriggerState &st, const Thresholds &th, int decreasing, int tail,
                          bool keep)
{
    const CHOP_TriggerSettings &s = mySettings;
    std::vector<CHOP_TriggerEnvelope> &envs = st.myEnvelopes;
    TriggerRuns runs(s);
    // The envelopes stepped one by one (by index), and the ends of the runs
    // (sample, index) with the earliest first; an entry whose envelope has
    // left its run since is passed over.
    std::vector<int> &singles = mySingles;
    std::vector<long long> &ends = myRunEnds;
    const auto later = std::greater<long long>();
    auto endKey = [](int sample, int index) {
        return (long long)sample << 32 | (long long)(unsigned)index;
    };
    auto endSample = [](long long key) { return (int)(key >> 32); };
    // A finished envelope stays in the vector, marked with the sample whose
    // step finished it (or theNever when a release did), until the finished
    // ones outnumber the others. The envelopes done at the sample before a
    // release count as present, as the release restarts them (which only
    // envelopes that are not complete notice).
    constexpr int theNever = INT_MIN;
    int live = 0, dead = 0;
    // How many of the first envelopes a release has already reached: a
    // complete envelope only notes a release, and the others are releasing
    // or done after one, so the next release needs only the envelopes
    // started since.
    size_t released = 0;
    // Drops the finished envelopes but those finished at sample keep,
    // keeping the others' order, and indexes the rest anew.
    auto compact = [&](int keep) {
        size_t kept = 0, keptReleased = 0;
        singles.clear();
        ends.clear();
        dead = 0;
        for (size_t k = 0; k < envs.size(); k++) {
            const bool done = envs[k].stage == CHOP_TRIG_DONE;
            if (done && envs[k].runStart != keep)
                continue;
            if (k < released)
                keptReleased++;
            if (kept != k)
                envs[kept] = envs[k];
            const CHOP_TriggerEnvelope &e = envs[kept];
            if (done)
                dead++;
            else if (e.runGroup < 0)
                singles.push_back((int)kept);
            else
                ends.push_back(endKey(e.runEnd, (int)kept));
            kept++;
        }
        envs.resize(kept, CHOP_TriggerEnvelope());
        std::make_heap(ends.begin(), ends.end(), later);
        released = keptReleased;
        live = (int)kept - dead;
    };
    // The envelopes done when the last call ended count as done at the
    // sample before this call's first.
    for (CHOP_TriggerEnvelope &e : envs) {
        e.runGroup = -1;
        e.runStart = -1;
    }
    // Releases the envelopes from index first on, at sample i.
    auto releaseAll = [&](int i, size_t first) {
        for (size_t k = first; k < envs.size(); k++) {
            CHOP_TriggerEnvelope &e = envs[k];
            if (e.stage == CHOP_TRIG_RELEASE)
                continue;
            const bool done = e.stage == CHOP_TRIG_DONE;
            if (done && e.runStart != i - 1)
                continue;
            if (e.runGroup >= 0) {
                // A complete envelope only notes the release until its
                // stage ends, or its sustain's next step.
                if (s.complete && e.stage != CHOP_TRIG_SUSTAIN) {
                    e.released = 1;
                    continue;
                }
                runs.leave(e, i);
                singles.push_back((int)k);
            }
            e.release(s);
            if (done && e.stage != CHOP_TRIG_DONE) {
                singles.push_back((int)k);
                live++;
                dead--;
            } else if (!done && e.stage == CHOP_TRIG_DONE) {
                e.runStart = theNever;
                live--;
                dead++;
            }
        }
        released = envs.size();
    };
    compact(-1);
    const int total = (int)std::min<long long>(INT_MAX, (long long)count + std::max(0, tail));
    int i = 0;
    for (; i < total; i++) {
        if (i == count) {
            // The input ends: every envelope is released, and the rest
            // runs out without input.
            if (in) {
                for (const CHOP_TriggerEnvelope &e : envs)
                    if (e.stage != CHOP_TRIG_DONE || e.runStart == i - 1) {
                        mySteady = 0;
                        break;
                    }
            }
            in = nullptr;
            releaseAll(i, 0);
        }
        if (in) {
            const float x = in[i];
            if (!st.myTriggered && st.myRetrigger == 0 &&
                (decreasing ? x < th.up : x > th.up)) {
                st.myTriggered = 1;
                st.myMinLength = th.minLength;
                envs.push_back(CHOP_TriggerEnvelope::start(s));
                singles.push_back((int)envs.size() - 1);
                live++;
            }
            // A sample that triggers may release at once, when the release
            // threshold lets it and no minimum length holds it.
            if (st.myTriggered && st.myMinLength == 0 &&
                       (decreasing ? x >= th.down : x <= th.down)) {
                st.myTriggered = 0;
                st.myRetrigger = th.retrigger;
                releaseAll(i, s.complete ? released : 0);
            }
        }
        if (!in && live == 0)
            break;
        // A span of samples where nothing changes but the sums: no crossing
        // of a threshold, no run ending, no envelope stepped on its own, no
        // rebuilding of the sums and nothing to drop. The sums move on in
        // one tight loop and the countdowns by the span's length.
        if (singles.empty() && i % theReanchorPeriod != 0 && dead <= live + 16 &&
            (ends.empty() || endSample(ends.front()) > i)) {
            int end = std::min(i < count ? count : total,
                               (i / theReanchorPeriod + 1) * theReanchorPeriod);
            if (!ends.empty())
                end = std::min(end, endSample(ends.front()));
            if (in) {
                // The next crossing (this sample's was looked at above).
                const int wait = st.myTriggered ? st.myMinLength : st.myRetrigger;
                const int k = (int)std::max<long long>(i + 1, (long long)i + wait);
                const float up = th.up, down = th.down;
                const int next =
                    !st.myTriggered
                        ? (decreasing ? firstCrossing(in, k, end, [up](float x) { return x < up; })
                                      : firstCrossing(in, k, end, [up](float x) { return x > up; }))
                        : (decreasing
                               ? firstCrossing(in, k, end, [down](float x) { return x >= down; })
                               : firstCrossing(in, k, end, [down](float x) { return x <= down; }));
                end = std::min(end, next);
            }
            const int span = end - i;
            runs.nextInto(out + i, span, ceiling);
            if (in) {
                st.myRetrigger = std::max(0, st.myRetrigger - span);
                st.myMinLength = std::max(0, st.myMinLength - span);
            }
            i = end - 1;
            continue;
        }
        while (!ends.empty() && endSample(ends.front()) <= i) {
            const int end = endSample(ends.front());
            const int k = (int)(ends.front() & 0xffffffff);
            popLeast(ends);
            CHOP_TriggerEnvelope &e = envs[(size_t)k];
            if (e.runGroup >= 0 && e.runEnd == end) {
                runs.leave(e, i);
                singles.push_back(k);
            }
        }
        if (i % theReanchorPeriod == 0 && !runs.empty())
            runs.reanchor(envs, i);
        double sum = runs.next();
        // The envelopes stepped one by one; those whose next steps make a
        // run join the sums.
        size_t stay = 0;
        for (int k : singles) {
            CHOP_TriggerEnvelope &e = envs[(size_t)k];
            if (e.runGroup >= 0 || e.stage == CHOP_TRIG_DONE)
                continue;
            runs.prime(e);
            sum += e.step(s);
            if (e.stage == CHOP_TRIG_DONE) {
                e.runStart = i;
                live--;
                dead++;
            } else if (runs.join(e, i + 1,
                                 std::min<long long>(runSteps(e, s), (long long)total - i - 1))) {
                ends.push_back(endKey(e.runEnd, k));
                std::push_heap(ends.begin(), ends.end(), later);
            } else {
                singles[stay++] = k;
            }
        }
        singles.resize(stay);
        out[i] = std::min((float)sum + 0.0f, ceiling);
        if (in) {
            if (st.myRetrigger > 0)
                st.myRetrigger--;
            if (st.myMinLength > 0)
                st.myMinLength--;
        }
        if (dead > live + 16)
            compact(i);
    }
    // The runs end here: each envelope as if it had stepped one by one,
    // for a later call that goes on from this state.
    if (keep && !runs.empty())
        for (CHOP_TriggerEnvelope &e : envs)
            if (e.runGroup >= 0)
                runs.leave(e, i);
    // Kept: the envelopes done at the last sample (as each sample drops
    // those done before it).
    compact(i - 1);
    if (in && !envs.empty())
        mySteady = 0;
    return i;
}

int CHOP_Trigger::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = nullptr;
    if (nInputs() > 0 && getInput(0)) {
        // The clip was grown by the last cook's release: back at the
        // input's length, the copy reuses its tracks and their storage
        // (kept, since this cook grows them by the release again).
        if (const CL_Clip *src = getInputClip(0, ctx); src && myClip == myOwnClip)
            myClip->setTrackLength(src->getTrackLength(), 0, true);
        in = copyInputClip(*myClip, 0, ctx);
        if (!in) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
        myChannelCount = in->getNumTracks();
    } else {
        destroyClip();
        const float rate = evalFloat(myBase + TR_RATE, 0, t);
        if (!std::isfinite(rate) || (rate >= -0.00001f && rate <= 0.00001f)) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
        myClip->setRate(rate);
        myChannelCount = 1;
    }
    myChannel = 0;
    mySettings.attackShape = evalInt(myBase + TR_ASHAPE, 0, 0.0f);
    mySettings.decayShape = evalInt(myBase + TR_DSHAPE, 0, 0.0f);
    mySettings.releaseShape = evalInt(myBase + TR_RSHAPE, 0, 0.0f);
    myPerChannel = false;
    const Thresholds th = readThresholds(t);
    if (!readLengths(t))
        return severity();
    const bool perChannel = myPerChannel;
    mySettings.complete = evalInt(myBase + TR_COMPLETE, 0, 0.0f);
    const int remainder = evalInt(myBase + TR_REMAINDER, 0, 0.0f);
    int decreasing = evalInt(myBase + TR_ON, 0, 0.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();

    long long n = 0;
    std::vector<float> &gate = myGate;
    gate.clear();
    if (in) {
        n = in->getTrackLength();
        if (!checkSampleBudget((double)n + mySettings.release + 1, std::max(1, myChannelCount),
                               ((double)n + mySettings.release + 1) * sizeof(float)))
            return severity();
        // A mixed remainder folds the samples past the input's length back
        // in: every track is grown by the release at once, with zeros.
        // Otherwise each channel's track is grown by its own release as it
        // is reached (its envelopes written in place, up to their end), and
        // the tracks are cut to the final length at the end. The tracks
        // keep their storage when cut, so that warm cooks make no heap call.
        if (remainder == TR_MIX)
            myClip->setTrackLength((int)(n + mySettings.release + 1), 0, true);
    } else {
        long long g = (long long)mySettings.peakLength + mySettings.attack + mySettings.delay +
                      mySettings.decay;
        if (g < th.minLength)
            g = th.minLength;
        n = g + mySettings.release + 1;
        if (n - mySettings.release == 1)
            n++;
        if (!checkSampleBudget((double)n + mySettings.release + 1, 1,
                               ((double)n * 2 + mySettings.release + 1) * sizeof(float)))
            return severity();
        myClip->setTrackLength((int)n, 0);
        myClip->setStart(0);
        gate.assign((size_t)n, th.down - 1);
        gate[0] = th.up + 1;
        mySettings.complete = 1;
        decreasing = 0;
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    int longestTail = 0;
    if (interrupt->opStart("Adding Trigger Envelopes")) {
        const int tracks = myChannelCount;
        for (myChannel = 0; myChannel < tracks; myChannel++) {
            if (interrupt->opInterrupt(myChannel * 100 / std::max(1, tracks)))
                break;
            const CL_Track *src = in ? in->getTrack(myChannel) : nullptr;
            // A channel outside the scope keeps the input's samples in its
            // own track.
            if (in && (!src || !isTrackScoped(src)))
                continue;
            if (perChannel && !readLengths(t))
                break;
            // Each channel reads its thresholds and its re-trigger and
            // minimum lengths afresh, so that they may depend on C.
            const Thresholds channelTh = in ? readThresholds(t) : th;
            CL_Track *out;
            if (in) {
                out = myClip->getTrack(myChannel);
            } else {
                UT_String name;
                evalString(name, myBase + TR_NAME, 0, 0.0f);
                // A track needs a name: an empty Channel Name gives the
                // default's.
                out = myClip->addTrack(name.buffer() && *name.buffer() ? name.buffer() : "chan1");
            }
            // The samples process may reach: the input's, then the release
            // of what is left.
            const long long reach = n + mySettings.release + 1;
            if (in && remainder != TR_MIX && out->getLength() < reach)
                out->setLength((int)reach, 0, true);
            // Every sample process reaches is written (not added to): the
            // buffer, when the track cannot hold them all, is only sized.
            float *dst = out->getData();
            if (out->getLength() < reach) {
                myBuffer.resize((size_t)reach);
                dst = myBuffer.data();
            }
            // Each channel starts from a state as new.
            CHOP_TriggerState &state = myCookState;
            state.myEnvelopes.clear();
            state.myTriggered = 0;
            state.myRetrigger = 0;
            state.myMinLength = 0;
            const int tail = process(src ? src->getData() : gate.data(), (int)n, dst,
                                     mySettings.peak, state, channelTh, decreasing,
                                     mySettings.release, false) -
                             (int)n;
            longestTail = std::max(longestTail, tail);
            if (dst != out->getData()) {
                const long long copy = std::min<long long>(n + tail, out->getLength());
                std::copy(dst, dst + copy, out->getData());
            }
        }
        myChannel = 0;
        if (in) {
            // Past each channel's envelopes its track holds the zeros it
            // was grown by.
            if (remainder == TR_CROP)
                myClip->setTrackLength((int)std::max<long long>(n, 1), 0, true);
            else if (remainder == TR_MIX)
                myClip->cropLength((int)n, 1, true);
            else
                myClip->setTrackLength((int)(n + longestTail), 0, true);
        }
    }
    interrupt->opEnd();
    return severity();
}

int CHOP_Trigger::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    myChannel = 0;
    mySettings.attackShape = evalInt(myBase + TR_ASHAPE, 0, 0.0f);
    mySettings.decayShape = evalInt(myBase + TR_DSHAPE, 0, 0.0f);
    mySettings.releaseShape = evalInt(myBase + TR_RSHAPE, 0, 0.0f);
    myPerChannel = false;
    const Thresholds th = readThresholds(t);
    if (!readLengths(t))
        return severity();
    const bool perChannel = myPerChannel;
    mySettings.complete = evalInt(myBase + TR_COMPLETE, 0, 0.0f);
    const int decreasing = evalInt(myBase + TR_ON, 0, 0.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    mySteady = 1;
    fillClipFromInput(in, start, end);
    createMissingStates();
    if (start < 0)
        start = 0;
    myChannelCount = myClip->getNumTracks();
    for (int c = 0; c < myClip->getNumTracks(); c++) {
        CL_Track &out = *myClip->getTrack(c);
        auto *state = dynamic_cast<CHOP_TriggerState *>(findState(out.getName()));
        const int last = std::min(end, out.getLength() - 1);
        if (!state || start > last)
            continue;
        if (perChannel && !readLengths(t))
            break;
        const int count = last - start + 1;
        myBuffer.assign(out.getData() + start, out.getData() + last + 1);
        process(myBuffer.data(), count, out.getData() + start, mySettings.peak, *state, th,
                decreasing);
    }
    return severity();
}
