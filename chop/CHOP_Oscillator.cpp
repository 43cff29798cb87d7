/*
 * Turns pitch tracks into waveforms by walking a phase through one cycle, which is either a table
 * filled here or the third input. A full cook sizes the clip from the pitch input and generates it
 * in one go; a time slice calls the same generator, but takes phase, last pitch, pulse and sync
 * from a state found by track name and writes them back. Slices must therefore run in time order
 * to join without a break. The second input restarts the cycle.
 */
#include "chop/CHOP_Oscillator.h"

#include <algorithm>
#include <cmath>
#include <istream>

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

// Offsets from the index of "wavetype", in the order of the template list. The first eight form
// the Waveform page, and the rate stands alone on the Channel page.
enum OscParm { OSC_TYPE = 0, OSC_FREQ, OSC_OCTAVE, OSC_OFFSET, OSC_AMP, OSC_BIAS, OSC_PHASE,
               OSC_SMOOTH, OSC_RATE };
static_assert(OSC_RATE == 8, "Oscillator parameters keep their table order");
enum OscType { OSC_SINE = 0, OSC_GAUSS, OSC_TRI, OSC_RAMP, OSC_SQUARE, OSC_PULSE };
static_assert(OSC_PULSE == 5, "Oscillator types keep their menu positions");

} // namespace

PRM_Template *CHOPgetOscillatorTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("sin", "Sine"),      PRM_Name("normal", "Gaussian"),
                                   PRM_Name("tri", "Triangle"),  PRM_Name("ramp", "Ramp"),
                                   PRM_Name("square", "Square"), PRM_Name("pulse", "Pulse"),
                                   PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name names[] = {
        PRM_Name("wavetype", "Type"),        PRM_Name("frequency", "Base Frequency"),
        PRM_Name("octave", "Units per Octave"), PRM_Name("offset", "Offset"),
        PRM_Name("amp", "Amplitude"),
        PRM_Name("phase", "Phase"),          PRM_Name("smooth", "Smooth Pitch Changes")};
    static PRM_Default freq(440), rate(44100);
    const int hard = PRM_RANGE_RESTRICTED | PRM_RANGE_UI;
    static PRM_Range &ampRange = CHOPtenRange();
    static PRM_Range &phaseRange = CHOPunitRange();
    static PRM_Range freqRange(hard, 0, PRM_RANGE_UI, 1000),
        offRange(PRM_RANGE_UI, -2, PRM_RANGE_UI, 2),
        biasRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1), rateRange(hard, 0, PRM_RANGE_UI, 44100);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Waveform", 8}, {"Channel", 1}},
        {PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], &freq, nullptr, &freqRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMoneDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults, nullptr, &offRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[4], PRMoneDefaults, nullptr, &ampRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &PRMbiasBiasName, PRMzeroDefaults, nullptr, &biasRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMzeroDefaults, nullptr, &phaseRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[6], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &CHOPrateName(), &rate, nullptr, &rateRange)});
    return t;
}

// Writes TABLE_SIZE entries, so the caller's buffer must hold that many.
void CHOPfillOscillatorTable(float *table, int type, float bias)
{
    const int N = CHOP_Oscillator::TABLE_SIZE;
    // Bias -1 to 1 becomes a share of the cycle from 0 to 1, clamped at both ends. Bias 0.5 gives
    // 0.75: the triangle peaks, and the square drops, three quarters of the way through.
    const double d = bias < -1 ? 0.0 : bias > 1 ? 1.0 : (bias + 1) / 2.0;
    switch (type) {
    case OSC_GAUSS: {
        // Bias 0 gives the exponent 2, the usual bell over -3 to 3. Subtracting the value at the
        // edge, about 0.011, brings the start of the cycle to 0. At bias -1 the exponent is 0 and
        // the whole table is 0.
        const double e = 8 * d * d;
        const double base = std::exp(-0.5 * std::pow(3.0, e));
        for (int i = 0; i < N; i++) {
            const double x = i == 0 ? 6.0 : std::fmod(i * 6.0 / N, 6.0);
            table[i] = (float)(std::exp(-0.5 * std::pow(std::fabs(x - 3), e)) - base);
        }
        break;
    }
    case OSC_TRI: {
        // Rises from -1 to 1 over this many entries, then falls back. At bias -1 no entry lies
        // below rise, and at bias 1 all of them do, so the branch that would divide by zero is not
        // reached in either case.
        const double rise = N * d;
        for (int i = 0; i < N; i++)
            table[i] = (float)(i < rise ? i * (2 / rise) - 1
                                        : (i - rise) * (-2 / ((1 - d) * N)) + 1);
        break;
    }
    // Divides by N - 1 so that the last entry is exactly 1.
    case OSC_RAMP:
        for (int i = 0; i < N; i++)
            table[i] = (float)(i / (double)(N - 1));
        break;
    case OSC_SQUARE:
        for (int i = 0; i < N; i++)
            table[i] = i < N * d ? 1.0f : -1.0f;
        // The last entry is high whatever the bias, so even at bias -1 the cycle holds one high
        // entry.
        table[N - 1] = 1.0f;
        break;
    default:
        for (int i = 0; i < N; i++)
            table[i] = (float)std::sin(i * 2 * M_PI / N);
        break;
    }
}

// The fields come in a fixed order of phase, pitch and pulse. They go into locals first, so a
// short stream leaves these members unchanged.
int CHOP_OscillatorState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    double phase = 0;
    float pitch = 0;
    int32_t pulse = 1;
    if (binary) {
        if (!UTread(is, &phase, 1) || !UTread(is, &pitch, 1) || !UTread(is, &pulse, 1))
            return 0;
    } else if (!(is >> phase >> pitch >> pulse)) {
        return 0;
    }
    // A value that is not finite would spread through each later sample of the walk, so it becomes
    // 0.
    myPhase = std::isfinite(phase) ? phase : 0.0;
    myLastPitch = std::isfinite(pitch) ? pitch : 0.0f;
    myPulse = pulse;
    // The sync level is not part of the stream, so a sync signal that is already high restarts the
    // cycle at the first sample after loading.
    myLastSync = 0;
    return 1;
}

CHOP_Oscillator::CHOP_Oscillator(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("wavetype") : -1;
}

CHOP_Oscillator::~CHOP_Oscillator() = default;

float CHOP_Oscillator::getSliceRate() { return evalFloat(myBase + OSC_RATE, 0, 0.0f); }

std::unique_ptr<CHOP_State> CHOP_Oscillator::newState(const char *name, CL_Track *track,
                                                      float time)
{
    // The starting pitch is the track's value at that time, so smoothing does not glide up from 0.
    return std::make_unique<CHOP_OscillatorState>(name, CHOPtrackValueAt(track, time));
}

bool CHOP_Oscillator::restartState(CHOP_State &state, CL_Track *track, float time)
{
    // A state of another type is refused and left as it was.
    auto *s = dynamic_cast<CHOP_OscillatorState *>(&state);
    if (!s)
        return false;
    s->setIndex(-1);
    s->myPhase = 0;
    s->myLastPitch = CHOPtrackValueAt(track, time);
    s->myLastSync = 0;
    s->myPulse = 1;
    return true;
}

int CHOP_Oscillator::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const CL_Clip *in = getInputClip(0, ctx);
    const float rate = evalFloat(myBase + OSC_RATE, 0, t);
    if (!in || (rate >= -0.00001f && rate <= 0.00001f) || !(in->getRate() > 0)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Keeps the input's duration at the new rate: 60 samples at 60 a second become 44100 samples
    // at 44100. An input too short for one output sample gives 0, and generate then returns at
    // once because last lies below first.
    const double length = std::floor((double)in->getTrackLength() * rate / in->getRate());
    if (!checkSampleBudget(std::max(1.0, length), std::max(1, in->getNumTracks())))
        return severity();
    // The start is rescaled to mark the same moment: sample 30 at rate 60 becomes sample 22050 at
    // 44100.
    myClip->setStart((float)(in->getStart() / in->getRate() * rate));
    myClip->setRate(rate);
    myClip->setTrackLength((int)length, 0);
    // The output tracks take the input's names and order. The full cook pairs them by position,
    // while a slice pairs them by name.
    for (int i = 0; i < in->getNumTracks(); i++)
        myClip->addTrack(in->getTrack(i)->getName());
    myClip->copyRotations(*in, 0);
    if (in->getNumTracks() > 0)
        generate(ctx, 0, myClip->getTrackLength() - 1, 0);
    return severity();
}

int CHOP_Oscillator::cookMySlice(OP_Context &ctx, int start, int end)
{
    generate(ctx, start, end, 1);
    return severity();
}

// Fills output samples first to last of each track. With sliced set, each track goes on from its
// saved state; otherwise it starts afresh at the Phase setting. The clip is resized to the range,
// so sample first lands at index 0.
void CHOP_Oscillator::generate(OP_Context &ctx, int first, int last, int sliced)
{
    const float t = ctx.time;
    const CL_Clip *in1 = getInputClip(0, ctx);
    const CL_Clip *in2 = nInputs() > 1 && getInput(1) ? getInputClip(1, ctx) : nullptr;
    const CL_Clip *in3 = nInputs() > 2 && getInput(2) ? getInputClip(2, ctx) : nullptr;
    if (!in1 || !(in1->getRate() > 0) || last < first) {
        if (!in1)
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return;
    }
    const float offset = evalFloat(myBase + OSC_OFFSET, 0, t);
    float amp = evalFloat(myBase + OSC_AMP, 0, t);
    float U = evalFloat(myBase + OSC_OCTAVE, 0, t);
    const float phase = evalFloat(myBase + OSC_PHASE, 0, t);
    double f = evalFloat(myBase + OSC_FREQ, 0, t);
    if (in3) {
        // A custom cycle of no duration (or none at all) plays silence.
        const double span = (in3->getTrackLength() + (double)in3->getStart() - 1) / in3->getRate();
        f = std::isfinite(span) && std::fabs(span) > 0.00001 ? 1 / span : 0.0;
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return;
    // Without a usable frequency the output is silent. Amplitude multiplies the offset too, so the
    // result is exactly 0.
    if (f >= -0.00001 && f <= 0.00001)
        amp = 0;
    // The pitch is divided by U below, so U is kept at least 0.001 away from 0 with its sign
    // preserved.
    if (U >= 0 && U < 0.001f)
        U = 0.001f;
    else if (U < 0 && U > -0.001f)
        U = -0.001f;
    const int type = evalInt(myBase + OSC_TYPE, 0, 0.0f);
    if (!in3) {
        const float bias = evalFloat(myBase + OSC_BIAS, 0, t);
        if (severity() >= UT_SEVERITY_ERROR)
            return;
        if (!myTable) {
            myTable = std::make_unique<CL_Clip>(TABLE_SIZE);
            myTable->setRate(60);
            myTable->setStart(0);
            CL_Track *tr = myTable->addTrack("chan1");
            tr->setLeftExtend(CL_EXTEND_CYCLE);
            tr->setRightExtend(CL_EXTEND_CYCLE);
        }
        // The table is refilled only when the type or the bias has changed. Pulses and silence do
        // not read it, so they leave it alone.
        if (amp != 0 && type != OSC_PULSE && (bias != myTableBias || type != myTableType)) {
            float *d = myTable->getTrack(0)->getData();
            CHOPfillOscillatorTable(d, type, bias);
            // The table with its first entry again at the end: the cycle
            // read between the last entry and the first without a wrap.
            myWrapped.assign(d, d + TABLE_SIZE);
            myWrapped.push_back(d[0]);
            myTableBias = bias;
            myTableType = type;
        }
    }
    const CL_Clip &W = in3 ? *in3 : *myTable;
    const int N = W.getTrackLength();
    const double waveStart = W.getStart();
    const double outRate = myClip->getRate();
    // Entries of the cycle to advance per output sample at pitch 0. At 440 and a rate of 44100 the
    // table passes in about 100 samples; a custom cycle keeps its own speed.
    const double step = in3 ? W.getRate() / outRate
                            : evalFloat(myBase + OSC_FREQ, 0, 0.0f) * (double)N / outRate;
    const double r = in1->getRate() / outRate;
    const double outStart = myClip->getStart();
    // Positions of the pitch input beyond any index (a far start or rate
    // of it) read nothing.
    const double ad = (outStart + first) / outRate * in1->getRate();
    const double bd = (outStart + last) / outRate * in1->getRate();
    if (!(std::fabs(ad) < 0x1p53 && std::fabs(bd) < 0x1p53))
        return;
    // First and last pitch samples needed. With rates 60 and 44100 and output samples 0 to 1000
    // from start 0, bd is about 1.36, so b is 1, or 2 for a slice, which reads one more sample to
    // blend towards.
    const long long a = (long long)ad;
    const long long b = (long long)bd + (sliced ? 1 : 0);
    const long long m = b - a + 1;
    if (!(m >= 1) || !checkSampleBudget((double)m + 1, 1.0))
        return;
    const bool custom = in3 != nullptr;
    const bool pulse = !custom && type == OSC_PULSE;
    // Ramp and square are read at whole entries, so their jumps are not smeared by blending
    // neighbours.
    const bool stepped = !custom && (type == OSC_RAMP || type == OSC_SQUARE);
    const float *wrapped =
        !custom && (int)myWrapped.size() == N + 1 ? myWrapped.data() : nullptr;
    const int smooth = evalInt(myBase + OSC_SMOOTH, 0, 0.0f);
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Processing Pitch")) {
        interrupt->opEnd();
        return;
    }
    const CL_Track *sync = in2 && in2->getNumTracks() > 0 ? in2->getTrack(0) : nullptr;
    // Phase 0.25 starts the cycle at 0.75, phase 0 at 0, and phase 1.5 at -0.5. The sign of Phase
    // makes no difference.
    const double cycleStart = std::isfinite(phase) ? std::fmod(1 - std::fabs(phase), 1.0) : 0.0;
    // Within (-N, N): a start below 0 reads the cycle from its end.
    const int p0 = N > 0 ? (int)(cycleStart * N) : 0;
    const int count = last - first + 1;
    myClip->setTrackLength(count, 0);
    // Slot 0 holds the pitch from before the range, and slots 1 to m hold input samples a to b.
    myPitch.resize((size_t)m + 1);
    bool stop = false;
    for (int k = 0; k < myClip->getNumTracks() && !stop; k++) {
        CL_Track &out = *myClip->getTrack(k);
        float *d = out.getData();
        // Silence skips the walk and leaves the state alone, so the phase goes on from where it
        // stopped once amplitude returns.
        if (amp == 0) {
            std::fill(d, d + count, 0.0f);
            continue;
        }
        // A custom cycle with fewer tracks than the output is used in turn: with two, outputs 0 to
        // 3 read tracks 0, 1, 0 and 1.
        const CL_Track *wave = W.getNumTracks() > 0 ? W.getTrack(k % W.getNumTracks()) : nullptr;
        const CL_Track *src = sliced ? in1->getTrack(out.getName()) : in1->getTrack(k);
        if (src)
            in1->evaluate(*src, (float)a, (float)b, myPitch.data() + 1, (int)m);
        else
            std::fill(myPitch.begin() + 1, myPitch.end(), 0.0f);
        auto *state = sliced ? dynamic_cast<CHOP_OscillatorState *>(findState(out.getName()))
                             : nullptr;
        // The walk starts at the Phase start plus the carried phase, as it
        // stands: a start below 0 (Phase beyond one cycle) reads the cycle
        // from its end and meets its first pulse when it passes N - 1.
        double acc = p0;
        int flag = p0 == 0 ? 1 : 0;
        float lastSync = 0;
        if (state) {
            myPitch[0] = state->myLastPitch;
            // A carried phase lies within two cycles; one loaded from a
            // saved file beyond that is brought into range first, so that
            // the walk never reads the cycle at a huge index.
            double carried = state->myPhase;
            if (N > 0 && !(std::fabs(carried) < 2.0 * N))
                carried = std::isfinite(carried) ? std::fmod(carried, (double)N) : 0.0;
            acc += carried;
            flag = state->myPulse;
            lastSync = state->myLastSync;
        } else {
            myPitch[0] = myPitch[1];
        }
        // No pitch equals NAN, so the first sample is sure to compute its step.
        double inc = 0, incPitch = NAN;
        const long long top = m;
        // Blocks of samples: first each sample's phase step (a power of 2
        // whenever the pitch changes), then the phase walk that reads the
        // cycle with those steps, free of calls.
        constexpr int BLOCK = 256;
        double incs[BLOCK];
        for (int j0 = 0; j0 < count; j0 += BLOCK) {
            const int jn = std::min(count, j0 + BLOCK);
            // An interrupt ends the work after the current track and not inside it, so that track
            // is filled whole and its state is saved.
            if (interrupt->opInterrupt(100 * k / myClip->getNumTracks()))
                stop = true;
            for (int j = j0; j < jn; j++) {
                const double pos = j * r;
                double p;
                if (smooth) {
                    // At pos 1.25 the pitch is three quarters of slot 1 and one quarter of slot 2.
                    // Past the last slot both indices are held at top; the weights still add up to
                    // 1, so the last pitch holds.
                    const long long k0 = std::min<long long>((long long)pos, top);
                    const long long k1 = std::min<long long>((long long)(pos + 1), top);
                    p = (1 - (pos - k0)) * myPitch[(size_t)k0] +
                        (pos - k0) * myPitch[(size_t)k1];
                } else {
                    // Without smoothing each pitch is held as a step, and the + 1 passes over the
                    // earlier pitch in slot 0.
                    p = myPitch[(size_t)std::min<long long>((long long)std::floor(pos) + 1, top)];
                }
                if (!(p == incPitch)) {
                    // Pitch over U is a number of octaves: with U = 1, pitch 1 doubles the
                    // frequency and -1 halves it. The cap at 40 octaves bounds the power, and a
                    // pitch that is no number counts as 0.
                    double o = p / U;
                    if (!(o == o))
                        o = 0;
                    inc = std::pow(2.0, std::min(o, 40.0)) * step;
                    incPitch = p;
                }
                incs[j - j0] = inc;
            }
            for (int j = j0; j < jn; j++) {
                if (sync) {
                    const CL_Clip &sc = *sync->getClip();
                    const float v = sync->evaluateSingle(
                        (float)((outStart + j) / outRate * sc.getRate() - sc.getStart()));
                    // Restarts on a rise from 0 or below to above 0. A level that stays high does
                    // not restart again, even across slices, because the state carries it. The
                    // cycle goes back to 0 and not to the Phase start.
                    if (v > 0 && lastSync <= 0)
                        acc = 0;
                    lastSync = v;
                }
                double x = acc;
                if (acc > N && N > 0)
                    x = std::fmod(x, (double)N);
                float value;
                if (pulse) {
                    value = flag > 0 ? 1.0f : 0.0f;
                } else {
                    if (stepped)
                        x = std::floor(x);
                    const float at = (float)(x - waveStart);
                    // Tested after rounding to float, as a position just below N can round up to
                    // N. Such positions, and those below 0, are left to the track and its extend
                    // settings.
                    if (wrapped && at >= 0 && at < (float)N) {
                        // The built-in cycle (its first sample repeated at
                        // the end), read as the track reads it.
                        value = CL_Track::insideValue(wrapped, N + 1, at);
                    } else {
                        value = wave ? wave->evaluateSingle(at) : 0.0f;
                    }
                }
                const double advance = incs[j - j0];
                acc += advance;
                // Sets the pulse for the next sample. When a step covers a whole cycle, pulses
                // alternate; otherwise one lasts a single sample. With N = 100, a step of 30 and a
                // start at 0, samples 0 and 4 are high: the walk reaches 120 after sample 3, which
                // raises the flag.
                if (advance >= N)
                    flag = !flag;
                else if (flag)
                    flag = 0;
                else if (acc + 1 >= N)
                    flag = 1;
                // The walk stays within one cycle of 0 (fmod): one cycle past
                // the end comes back by a subtraction (exact, as fmod would
                // be); larger steps, and a carried phase more than a cycle
                // below 0, take fmod.
                if (N > 0 && !(acc < N && acc > -N))
                    acc = acc >= N && acc < 2.0 * N ? acc - N : std::fmod(acc, (double)N);
                d[j] = (offset + value) * amp;
            }
        }
        if (state) {
            // The Phase start is taken out of the saved phase and added again by the next slice,
            // so a change of Phase shifts the wave at once. With p0 = 75 and acc = 20 it saves
            // -55, which comes back as 20.
            state->myPhase = acc - p0;
            // The last pitch read becomes slot 0 of the next slice, so smoothing runs on across
            // the join.
            state->myLastPitch = myPitch[(size_t)m];
            state->myPulse = flag;
            state->myLastSync = lastSync;
        }
    }
    interrupt->opEnd();
}
