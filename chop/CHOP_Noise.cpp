/*
 * Cooks channels of pseudo-random signal, either as one whole clip (cookMyChop) or slice by slice
 * (cookMySlice). Both paths call generate, which splits into a white-noise branch (Random,
 * Brownian) and a lattice branch, and then scaleAmplitude; constrain runs for whole clips only.
 * Parameters are read as offsets from myBase, so the offset enum and the template table must
 * agree. During a cook, myC, myI, myS, myE and myNC back the local variables that parameter
 * expressions can read, so they must be current before such a parameter is evaluated.
 * CHOP_NoiseState carries seed, running sums and position from one slice to the next.
 */
#include "chop/CHOP_Noise.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <istream>
#include <vector>

#include "ch/CH_Collection.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_PlayState.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Noise.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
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

// Parameter offsets from "function", in template order.
enum NoiseParm {
    // Each value is added to myBase to reach a parameter. N_FUNCTION to N_NORMAL (0 to 19) follow
    // the vector in CHOPgetNoiseTemplates, and N_NAME to N_DEFVAL (20 to 26) follow the appended
    // channel page. A parameter inserted in one place has to be inserted at the same position in
    // the other.
    N_FUNCTION = 0, N_SEED, N_PERIOD, N_HARMON, N_SPREAD, N_ROUGH, N_EXP,
    N_NUMINT, N_AMP, N_XORD, N_RORD, N_TRANS, N_ROTATE, N_SCALE, N_PIVOT,
    N_CONSTRAINT, N_CSTART, N_CEND, N_CMEAN, N_NORMAL, N_NAME, N_START, N_END,
    N_RATE, N_LEFT, N_RIGHT, N_DEFVAL
};
static_assert(N_DEFVAL == 26, "Noise parameters keep their table order");

// generate compares the Type menu's integer value with these. Random and Brownian use the
// white-noise branch; the other four share the lattice branch, where Harmonic also runs on the
// sparse generator.
enum NoiseType { NT_SPARSE = 0, NT_HERMITE, NT_HARMONIC, NT_BROWNIAN, NT_RANDOM, NT_ALLIGATOR };
static_assert(NT_ALLIGATOR == 5, "noise types keep their menu positions");

enum NoiseConstraint { NC_NONE = 0, NC_START, NC_END, NC_MEAN, NC_ENDPOINTS };
static_assert(NC_ENDPOINTS == 4, "constraints keep their menu positions");

// Ids that CHOPgetNoiseVariables pairs with names and evalVariableValue turns into values. An id
// outside this group is passed on to CHOP_Node.
enum NoiseVar { NV_C = 200, NV_I, NV_S, NV_E, NV_NC };
static_assert(NV_NC == 204, "Noise variables keep their ids");

// Warning of the "CHOP" family: input points mean nothing to white noise.
constexpr int CHOP_WARN_NOISE_INPUT = 122;

const double theNoisePi = 3.14159265358979323846;

// Both bounds are inclusive. NaN fails both comparisons and so counts as not near zero, which is
// why the cook tests the rate with isfinite as well.
bool noiseNearZero(double v) { return v >= -0.00001 && v <= 0.00001; }

// The peak above which a normalised Brownian track is rescaled before its
// next integration: a length of up to 2^31 samples times this stays
// within the float range.
const float theBrownianRescalePeak = 1e20f;

// A running sum held within the float range (NaN never enters: the
// samples are finite).
float noiseSaturate(float v)
{
    return std::min(std::max(v, -FLT_MAX), FLT_MAX);
}

uint32_t noiseFloatBits(float f)
{
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// An integer parameter value held to a sane loop count.
int noiseClampCount(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

} // namespace

// The seed is squared, so s and -s give the same hash for the same phase. The argument is rounded
// to single precision before the sine and the sine is rounded again; other precision would change
// low bits and with them the noise a given seed produces.
uint32_t CHOPnoiseSeedHash(float seed, float phase)
{
    const float a = seed * seed + phase;
    return noiseFloatBits((float)std::sin((double)a)) ^ 0x6955c5a6u;
}

// The multiplication and addition wrap modulo 2^32. The low 23 bits become the mantissa of a float
// in [1, 2), which 2m - 3 maps to [-1, 1). From state 0 the next state is 1013904223, its low 23
// bits are 7271263, m is about 1.8668 and the result about 0.7336.
float CHOPnoiseWhite(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    const uint32_t bits = 0x3f800000u | (state & 0x7fffffu);
    float m;
    std::memcpy(&m, &bits, sizeof m);
    return 2 * m - 3;
}

const CH_LocalVariable *CHOPgetNoiseVariables()
{
    // The entry with the null name ends the table. It is static because callers receive a pointer
    // to it.
    static const CH_LocalVariable v[] = {{"C", NV_C, 0}, {"I", NV_I, 0},
                                         {"S", NV_S, 0}, {"E", NV_E, 0},
                                         {"NC", NV_NC, 0}, {nullptr, 0, 0}};
    return v;
}

// Builds the parameter table once, on the first call, and returns the same pointer afterwards. The
// names, menus and ranges are static because the templates are given their addresses.
PRM_Template *CHOPgetNoiseTemplates()
{
    static PRM_Name functionName("function", "Type");
    static PRM_Name seedName("seed", "Seed");
    static PRM_Name periodName("period", "Period");
    static PRM_Name harmonName("harmon", "Harmonics");
    static PRM_Name spreadName("spread", "Harmonic Spread");
    static PRM_Name roughName("rough", "Roughness");
    static PRM_Name expName("exp", "Exponent");
    static PRM_Name numintName("numint", "Num of Integrals");
    static PRM_Name ampName("amp", "Amplitude");
    static PRM_Name transName("trans", "Translate");
    static PRM_Name rotateName("rotate", "Rotate");
    static PRM_Name pivotName("pivot", "Pivot");
    static PRM_Name constraintName("constraint", "Constraint");
    static PRM_Name cstartName("constrstart", "Starting Value");
    static PRM_Name cendName("constrend", "Ending Value");
    static PRM_Name cmeanName("constrmean", "Mean Value");
    static PRM_Name normalName("normal", "Normalize");
    // The position of an item is the value generate sees, so the order has to match NoiseType. The
    // same holds for the constraint menu and NoiseConstraint.
    static PRM_Name typeItems[] = {
        PRM_Name("sparse", "Sparse"),   PRM_Name("perlin", "Hermite"),
        PRM_Name("harmonic", "Harmomic Summation"),
        PRM_Name("brownian", "Brownian"), PRM_Name("int", "Random"),
        PRM_Name("alligator", "Alligator"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name constraintItems[] = {
        PRM_Name("none", "None"), PRM_Name("start", "Start Value"),
        PRM_Name("end", "End Value"), PRM_Name("offset", "Mean Value"),
        PRM_Name("endpoints", "Start/End Values"), PRM_Name()};
    static PRM_ChoiceList constraintMenu(PRM_CHOICELIST_SINGLE, constraintItems);
    static PRM_Range &seedRange = CHOPtenRange();
    static PRM_Range spreadRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 20);
    static PRM_Range expRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 4);
    static PRM_Range &ampRange = CHOPtenRange();
    static PRM_Template *t = [] {
        // Entry k of this vector is the parameter at offset k in NoiseParm. Translate, Rotate,
        // Scale and Pivot are one entry with three components each, so they take one offset and
        // are read by component index.
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_MENU, 1, &functionName, PRMzeroDefaults, &typeMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &seedName, PRMoneDefaults, nullptr, &seedRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &periodName, PRMoneDefaults, nullptr, &PRMrange13),
            PRM_Template(PRM_WORD_INT, 1, &harmonName, PRMoneDefaults, nullptr, &PRMrange13),
            PRM_Template(PRM_WORD_FLOAT, 1, &spreadName, PRMtwoDefaults, nullptr, &spreadRange),
            PRM_Template(PRM_WORD_FLOAT, 1, &roughName, PRMhalfDefaults, nullptr, &PRMrange28),
            PRM_Template(PRM_WORD_FLOAT, 1, &expName, PRMoneDefaults, nullptr, &expRange),
            PRM_Template(PRM_WORD_INT, 1, &numintName, PRMtwoDefaults, nullptr, &PRMrange11),
            PRM_Template(PRM_WORD_FLOAT, 1, &ampName, PRMoneDefaults, nullptr, &ampRange),
            PRM_Template(PRM_WORD_MENU, 1, &PRMxOrdName, PRMzeroDefaults, &PRMtransformOrderMenu),
            PRM_Template(PRM_WORD_MENU, 1, &PRMrOrdName, PRMzeroDefaults, &PRMrotateOrderMenu),
            PRM_Template(PRM_WORD_XYZ, 3, &transName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &rotateName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &PRMscaleName, PRMoneDefaults),
            PRM_Template(PRM_WORD_XYZ, 3, &pivotName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &constraintName, PRMzeroDefaults, &constraintMenu),
            PRM_Template(PRM_WORD_FLOAT, 1, &cstartName, PRMzeroDefaults, nullptr, &PRMrange20),
            PRM_Template(PRM_WORD_FLOAT, 1, &cendName, PRMzeroDefaults, nullptr, &PRMrange20),
            PRM_Template(PRM_WORD_FLOAT, 1, &cmeanName, PRMzeroDefaults, nullptr, &PRMrange20),
            PRM_Template(PRM_WORD_TOGGLE, 1, &normalName, PRMoneDefaults)};
        // The generators' shared channel page: Channel Name, Start, End,
        // Sample Rate, both extend menus at Hold and Default Value.
        CHOPappendChannelPage(own, CL_EXTEND_HOLD);
        // The numbers split the table into pages in order: 9 + 6 + 5 + 7 = 27 entries, which is
        // N_DEFVAL + 1. Normalize is the fifth entry of the Constraints page. Moving a parameter
        // between pages means changing both counts.
        return CHOPbuildTemplates(
            {{"Noise", 9}, {"Transform", 6}, {"Constraints", 5}, {"Channel", 7}}, own);
    }();
    return t;
}

// --- The channel state.

CHOP_NoiseState::CHOP_NoiseState(const char *name, const float pos[4],
                                 uint32_t s, int count)
    : CHOP_State(name, -1), seed(s),
      accumulators((size_t)(count > 0 ? count : 0), 0.0f)
{
    for (int k = 0; k < 4; k++)
        position[k] = pos[k];
}

// Reads the base part first, then the fields in the order the header gives, and returns 0 at the
// first failure. Fields read before that point keep their new values, so a state that failed to
// load is only partly filled.
int CHOP_NoiseState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    int32_t count = 0;
    if (binary) {
        if (!UTread(is, &seed, 1) || !UTread(is, &count, 1) ||
            !UTread(is, position, 4))
            return 0;
    } else {
        // The text seed goes through a wider signed type so that a negative number or one above 32
        // bits is refused; reading straight into an unsigned type could wrap a negative value.
        long long s = 0;
        if (!(is >> s >> count) || s < 0 || s > 0xffffffffLL)
            return 0;
        seed = (uint32_t)s;
        for (float &p : position)
            if (!(is >> p))
                return 0;
    }
    // Every accumulator takes at least one byte of what is left.
    if (count < 0 || (std::streamoff)count > CHOPbytesLeft(is) / (binary ? 4 : 1))
        return 0;
    // Allocation waits until the count has passed the check against the remaining bytes. A binary
    // count of 1000, for instance, needs at least 4000 bytes left, so a damaged count cannot ask
    // for a huge vector.
    accumulators.assign((size_t)count, 0.0f);
    // With a count of zero the record is complete, and nothing is read into the empty vector.
    if (binary)
        return count == 0 || (bool)UTread(is, accumulators.data(), count);
    for (float &a : accumulators)
        if (!(is >> a))
            return 0;
    return 1;
}

// --- The operator.

CHOP_Noise::CHOP_Noise(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    // Every parameter offset is relative to this index; it stays -1 when the node has no parameter
    // list.
    myBase = getParmList() ? getParmList()->getParmIndex("function") : -1;
}

CHOP_Noise::~CHOP_Noise() = default;

// Reads component 0 only. The components of Translate, Rotate, Scale and Pivot go through
// evalFloat with their own index.
float CHOP_Noise::parm(int offset, float t)
{
    return evalFloat(myBase + offset, 0, t);
}

// Tells the sample loops whether a parameter has a channel and must be evaluated again per sample.
// Those loops pass the same t each time; what changes between the evaluations is myI, which
// expressions read as I.
bool CHOP_Noise::animated(const char *token) const
{
    return getChannel(token) != nullptr;
}

float CHOP_Noise::evalVariableValue(int index)
{
    switch (index) {
    case NV_C: return (float)myC;
    case NV_I: return (float)myI;
    case NV_S: return myS;
    case NV_E: return myE;
    case NV_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// The flag is sticky: once set it stays set until the next cook clears it, so callers may test
// myInterrupted later instead of the return value. Without an interrupt object the flag is
// reported as it stands.
bool CHOP_Noise::poll()
{
    if (myInterrupt && myInterrupt->opInterrupt())
        myInterrupted = true;
    return myInterrupted;
}

// Evaluated at time 0, as in cookMySlice, so both use the same rate and it does not vary along the
// timeline.
float CHOP_Noise::getSliceRate() { return parm(N_RATE, 0.0f); }

// Expands the Channel Name pattern through the same myNames list that cookMyChop uses, so the
// announced channels have the names and order of a cooked clip.
void CHOP_Noise::getLiveChannels(std::vector<std::string> &names,
                                 OP_Context &)
{
    UT_String text;
    evalString(text, myBase + N_NAME, 0, 0.0f);
    const int n = myNames.expand(text.buffer() ? text.buffer() : "", nullptr);
    names.resize((size_t)n);
    for (int i = 0; i < n; i++)
        names[(size_t)i] = myNames.getName(i);
}

void CHOP_Noise::stateStart(float t, float pos[4], uint32_t &hash, int &count)
{
    const float seed = parm(N_SEED, t);
    // The state's seed: the integer part of Seed, squared as an integer,
    // without the channel's phase.
    double whole = std::isfinite(seed) ? std::trunc((double)seed) : 0.0;
    // 46340 squared is 2147395600 and still fits a 32-bit int, while 46341 squared is 2147488281
    // and does not. Seeds beyond the limit, like non-finite ones, use 0. A seed of 2.7 is cut to 2
    // and hashes the sine of 4.
    if (whole > 46340 || whole < -46340)
        whole = 0; // its square would not fit an integer
    const int w = (int)whole;
    hash = noiseFloatBits((float)std::sin((double)(w * w))) ^ 0x6955c5a6u;
    for (int k = 0; k < 3; k++)
        pos[k] = toSampleIndex(evalFloat(myBase + N_TRANS, k, t), -1, 0);
    pos[3] = 1.0f;
    // The same limit of 65536 as the integration loop in generate, so a new state has one
    // accumulator per integration for the count at time t.
    count = noiseClampCount(evalInt(myBase + N_NUMINT, 0, t), 1 << 16);
}

std::unique_ptr<CHOP_State> CHOP_Noise::newState(const char *name, CL_Track *,
                                                 float t)
{
    float pos[4];
    uint32_t hash = 0;
    int count = 0;
    stateStart(t, pos, hash, count);
    return std::make_unique<CHOP_NoiseState>(name, pos, hash, count);
}

// Puts an existing state back to what newState would create at time t, without replacing the
// object. Index -1 matches the constructor, and assigning the accumulators drops the old sums. A
// state of another class is left untouched and reported with false.
bool CHOP_Noise::restartState(CHOP_State &state, CL_Track *, float t)
{
    auto *s = dynamic_cast<CHOP_NoiseState *>(&state);
    if (!s)
        return false;
    int count = 0;
    stateStart(t, s->position, s->seed, count);
    s->setIndex(-1);
    s->accumulators.assign((size_t)(count > 0 ? count : 0), 0.0f);
    return true;
}

// Fills the whole track for channel myC. The white-noise branch draws values and, for Brownian,
// sums them repeatedly. The lattice branch moves a point through noise space, transforms it and
// evaluates the generator there. With a state it continues from the previous slice; without one it
// starts from the seed hash and the origin. The clip's rate, start and length must be set
// beforehand, and the caller must test myInterrupted afterwards.
void CHOP_Noise::generate(CL_Track &track, float phase, float t,
                          OP_Context &ctx)
{
    const int n = track.getLength();
    float *x = track.getData();
    const int sliced = getCommonIndex() >= 0 &&
                       evalInt(getCommonIndex() + CHOP_COMMON_TIMESLICE, 0, 0.0f);
    // Null for a whole clip, and also when the slice has no state of this class; the code below
    // then falls back to the hash and the zero position.
    auto *state = sliced ? dynamic_cast<CHOP_NoiseState *>(getState(myC)) : nullptr;
    const bool animPeriod = animated("period"), animHarmon = animated("harmon"),
               animRough = animated("rough"), animExp = animated("exp"),
               animSpread = animated("spread");
    double p = toSampleIndex(parm(N_PERIOD, t), -1, 0);
    int H = evalInt(myBase + N_HARMON, 0, t);
    const int normalize = evalInt(myBase + N_NORMAL, 0, t);
    const int type = evalInt(myBase + N_FUNCTION, 0, 0.0f);
    float r = parm(N_ROUGH, t);
    float ex = parm(N_EXP, t);
    float spread = parm(N_SPREAD, t);
    // The harmonic sum divides by a power of the spread. A spread of zero would make that divisor
    // zero for every harmonic above the first whenever the roughness is below 1.
    if (noiseNearZero(spread))
        spread = 0.00001f;
    const uint32_t hash = CHOPnoiseSeedHash(parm(N_SEED, t), phase);
    const float startIndex = toSampleIndex(parm(N_START, t), -1, 0);
    // Adding the start index ties the lookup to the timeline. For a whole clip without input and
    // with a neutral transform, sample i of a clip starting at 10 is looked up at (10 + i) * f, so
    // moving the range slides along the same noise.
    double tx = toSampleIndex(evalFloat(myBase + N_TRANS, 0, t), -1, 0) + startIndex;
    double ty = toSampleIndex(evalFloat(myBase + N_TRANS, 1, t), -1, 0);
    double tz = toSampleIndex(evalFloat(myBase + N_TRANS, 2, t), -1, 0);

    if (type == NT_RANDOM || type == NT_BROWNIAN) {
        uint32_t g = state ? state->seed : hash;
        // Values are drawn from the last sample to the first, so x[n - 1] gets the first draw. The
        // direction is part of the result: reversing it gives another signal for the same seed.
        for (int i = n - 1; i >= 0; i--)
            x[i] = CHOPnoiseWhite(g);
        if (state)
            state->seed = g;
        if (type == NT_RANDOM || myInterrupted)
            return;
        const int K = noiseClampCount(evalInt(myBase + N_NUMINT, 0, t), 1 << 16);
        // The list only grows. Integrations added while playing start from a sum of 0, and when
        // the count drops, the unused sums are kept.
        if (state && (int)state->accumulators.size() < K)
            state->accumulators.resize((size_t)K, 0.0f);
        int integrations = 0;
        for (int k = 0; k < K; k++) {
            // A constant offset turns into a ramp when summed: a mean of 0.5 over 100 samples
            // would add 50 by the end. The mean is therefore taken out before each pass, but only
            // for a whole clip, since a slice does not hold the complete signal.
            if (normalize && !sliced && n > 0) {
                double sum = 0;
                for (int i = 0; i < n; i++)
                    sum += x[i];
                const float mean = (float)(sum / n);
                if (std::fabs(mean) > 0.00001f)
                    for (int i = 0; i < n; i++)
                        x[i] -= mean;
            }
            if (myInterrupted)
                return;
            // Each integration can multiply the peak by the length: the
            // sums saturate at the largest float instead of overflowing
            // (inf, then inf - inf = NaN in the next pass).
            float acc = state ? state->accumulators[(size_t)k] : 0.0f;
            float peak = 0.0f;
            // The running sum also goes from the last sample to the first: {1, 2, 3} becomes {6,
            // 5, 3}. The value left in acc is the sum at x[0], and that is what the state carries
            // into the next slice.
            for (int i = n - 1; i >= 0; i--) {
                acc = noiseSaturate(acc + x[i]);
                x[i] = acc;
                peak = std::max(peak, std::fabs(acc));
            }
            // Polled once per integration. The result is tested at the top of the next pass, after
            // this pass has stored its accumulator.
            poll();
            if (state)
                state->accumulators[(size_t)k] = acc;
            // A normalised track is scaled back into [-1, 1] every tenth
            // integration, and sooner whenever the peak gets near the
            // float range: the next integration may grow it by a factor
            // of the length. The mean removed before every integration
            // makes the result independent of where it is rescaled.
            if (normalize && !sliced &&
                (++integrations % 10 == 0 || peak > theBrownianRescalePeak))
                track.normalize();
        }
        if (!myInterrupted && normalize && !sliced)
            track.normalize();
        return;
    }
    // Any other menu value leaves the track as it is.
    if (type != NT_SPARSE && type != NT_HERMITE && type != NT_HARMONIC &&
        type != NT_ALLIGATOR)
        return;

    // Distance in noise space per sample: a period of 20 samples gives 0.1, so one period covers
    // two units. A period near zero uses a huge step instead of dividing by it. The translation is
    // scaled by the same factor because it is given in samples.
    double f = std::fabs(p) <= 0.00001 ? 1e10 : 2 / p;
    tx *= f;
    ty *= f;
    tz *= f;
    float pos[4] = {0, 0, 0, 1};
    if (state)
        std::memcpy(pos, state->position, sizeof pos);
    const double x0 = pos[0];
    CL_Clip *in = nInputs() > 0 && getInput(0) ? getInputClip(0, ctx) : nullptr;
    const CL_Track *X = nullptr, *Y = nullptr, *Z = nullptr;
    double inStart = 0;
    if (in) {
        // A coordinate without a matching input track keeps its starting value, which is 0 or the
        // one held in the state.
        X = in->getNumTracks() > 0 ? in->getTrack(0) : nullptr;
        Y = in->getNumTracks() > 1 ? in->getTrack(1) : nullptr;
        Z = in->getNumTracks() > 2 ? in->getTrack(2) : nullptr;
        // For a slice the lookup is aligned with the output: if the slice starts at 100 and the
        // input at 90, sample 0 reads the input at position 10. For a whole clip it begins at the
        // input's own start.
        inStart = (int)(sliced ? myClip->getStart() : in->getStart());
    }
    const int outStart = (int)myClip->getStart();
    float s[3];
    for (int k = 0; k < 3; k++) {
        s[k] = evalFloat(myBase + N_SCALE, k, t);
        // A scale of exactly zero would make the matrix singular and flatten the noise space along
        // that axis.
        if (noiseNearZero(s[k]))
            s[k] = 0.00001f;
    }
    // The menu positions are the order numbers themselves, as in the other
    // channel operators that build a transform (the Transform operator too):
    // saved synths were made against that reading.
    UT_TransformOrder order;
    order.setOrder(evalInt(myBase + N_XORD, 0, 0.0f), evalInt(myBase + N_RORD, 0, 0.0f));
    UT_Matrix4 M;
    M.identity();
    M.xform(order, (float)tx, (float)ty, (float)tz,
            evalFloat(myBase + N_ROTATE, 0, t), evalFloat(myBase + N_ROTATE, 1, t),
            evalFloat(myBase + N_ROTATE, 2, t), s[0], s[1], s[2],
            evalFloat(myBase + N_PIVOT, 0, t), evalFloat(myBase + N_PIVOT, 1, t),
            evalFloat(myBase + N_PIVOT, 2, t), 0);
    // The kept generator of this kind with its tables drawn from this
    // channel's seed: the state a new generator of the seed has. (A new
    // one keeps its gradient generator when asked for the value kind, so a
    // kept one that switched kinds is made anew for it.)
    const int kind = type == NT_HARMONIC || type == NT_SPARSE ? UT_NOISE_SPARSE
                     : type == NT_HERMITE                     ? UT_NOISE_VALUE
                                                              : UT_NOISE_ALLIGATOR;
    if (!myNoise || (kind == UT_NOISE_VALUE && myNoise->getType() != UT_NOISE_VALUE))
        myNoise = std::make_unique<UT_Noise>((int)hash);
    UT_Noise &noise = *myNoise;
    noise.setType(kind);
    noise.setSeed((int)hash);
    const double inClipStart = in ? in->getStart() : 0;
    for (int i = 0; i < n; i++) {
        // Must be set before the evaluations below, because animated parameters may read it as I.
        myI = outStart + i;
        if (in) {
            const float at = (float)(inStart + i - inClipStart);
            if (X)
                pos[0] = X->evaluateSingle(at);
            if (Y)
                pos[1] = Y->evaluateSingle(at);
            if (Z)
                pos[2] = Z->evaluateSingle(at);
        } else {
            // Along x at the frequency in effect for this sample (an
            // animated period gives each sample its own).
            pos[0] = (float)(x0 + i * f);
        }
        if (type == NT_HARMONIC && animSpread) {
            spread = parm(N_SPREAD, t);
            if (noiseNearZero(spread))
                spread = 0.00001f;
        }
        if (animHarmon)
            H = evalInt(myBase + N_HARMON, 0, t);
        // These types hand roughness and exponent to turbulence for each sample. The harmonic type
        // keeps the roughness read at the start and applies its exponent in a separate pass after
        // normalizing.
        if (type != NT_HARMONIC) {
            if (animRough)
                r = parm(N_ROUGH, t);
            if (animExp)
                ex = parm(N_EXP, t);
        }
        // Each harmonic (octave) of each sample counts against the frame's
        // budget; a cook past it stops with the budget's error.
        if (!chargeFrameBudget(noiseClampCount(H, 64) + 1)) {
            // Treated like a user interrupt, so the remaining samples and channels are skipped as
            // well. A sample with 3 harmonics is charged 4 units, and one sample costs at most 65.
            myInterrupted = true;
            break;
        }
        const UT_Vector3 P = UT_Vector3(pos[0], pos[1], pos[2]) * M;
        if (type == NT_HARMONIC) {
            double sum = 0;
            // The bounds are inclusive, so H = 0 still gives one term, and a negative H gives none
            // and leaves the sample at 0.
            for (int h = 0; h <= H && h <= 64; h++) {
                // Harmonic h is read at the position times spread^h and divided by spread^(h * (1
                // - r)). With spread 2 and roughness 0.5, harmonic 2 runs at 4 times the frequency
                // and is divided by 2; a roughness of 1 gives all harmonics the same weight.
                const double sh = std::pow((double)spread, h);
                sum += noise.turbulence(P * (float)sh, 0, 0.0f, 1.0f) /
                       std::pow((double)spread, h * (1.0 - r));
            }
            x[i] = (float)sum;
        } else {
            x[i] = noise.turbulence(P, (unsigned)noiseClampCount(H, 64), r, ex);
        }
        // Evaluated after the sample is done, so the new step applies from the next sample on. The
        // matrix is not rebuilt and keeps the translation scaled by the first step.
        if (!in && animPeriod) {
            p = toSampleIndex(parm(N_PERIOD, t), -1, 0);
            f = p == 0 ? 1e10 : 2 / p;
        }
    }
    poll();
    if (state) {
        // With an input, the last point read is stored. Without one, the stored x is where the
        // next slice begins: 10 samples at a step of 0.1 from 0 leave 1.0. This also happens after
        // an interrupt, with the full n counted.
        if (in) {
            std::memcpy(state->position, pos, sizeof pos);
        } else {
            state->position[0] = (float)(x0 + n * f);
            state->position[1] = pos[1];
            state->position[2] = pos[2];
            state->position[3] = pos[3];
        }
    }
    if (type != NT_HARMONIC || myInterrupted)
        return;
    if (normalize && !sliced)
        track.normalize();
    // Applied after normalizing, so it shapes values already brought to the normalized range. The
    // power works on the magnitude and the sign is put back: -0.5 with exponent 2 becomes -0.25,
    // while a fractional power of a negative number would be NaN.
    if (ex != 1.0f || animExp) {
        for (int i = 0; i < n; i++) {
            myI = outStart + i;
            if (animExp)
                ex = parm(N_EXP, t);
            const double v = x[i];
            x[i] = (float)(v > 0 ? std::pow(v, (double)ex) : -std::pow(-v, (double)ex));
        }
        poll();
    }
}

void CHOP_Noise::scaleAmplitude(CL_Track &track, int first, int count,
                                int iBase, float t)
{
    const bool anim = animated("amp");
    float amp = parm(N_AMP, t);
    if (!anim && std::fabs(amp - 1) < 0.00001f)
        return;
    float *x = track.getData();
    for (int j = count - 1; j >= 0; j--) {
        myI = iBase + j;
        if (anim)
            amp = parm(N_AMP, t);
        x[first + j] *= amp;
        // The 8-bit counter wraps from 0 to 255, so the first sample after a reset polls and then
        // every 256th one does, counted across channels. The loop still runs to its end; the
        // caller reacts to the flag.
        if (--myPoll == 0xff)
            poll();
    }
}

// Shifts the finished samples so that the chosen condition is met; in the endpoints case the shift
// changes along the track. An empty track returns first because the cases read x[0] and x[n - 1]
// and divide by n.
void CHOP_Noise::constrain(CL_Track &track, float t)
{
    const int n = track.getLength();
    float *x = track.getData();
    if (n == 0)
        return;
    auto addAll = [&](double a) {
        if (std::fabs(a) > 0.00001)
            for (int i = 0; i < n; i++)
                x[i] = (float)(x[i] + a);
    };
    switch (evalInt(myBase + N_CONSTRAINT, 0, t)) {
    case NC_START: addAll(parm(N_CSTART, t) - (double)x[0]); break;
    case NC_END: addAll(parm(N_CEND, t) - (double)x[n - 1]); break;
    // The parameter is added as a plain offset, without measuring the mean of the track. The start
    // and end cases instead subtract the current sample from the wanted value.
    case NC_MEAN: addAll(parm(N_CMEAN, t)); break;
    case NC_ENDPOINTS: {
        const double a = parm(N_CSTART, t) - (double)x[0];
        const double b = (parm(N_CEND, t) - (double)x[n - 1] - a) / n;
        // A ramp this flat is dropped, and only the shift for the start is applied.
        if (std::fabs(b) <= 0.00001) {
            addAll(a);
            break;
        }
        for (int i = 0; i < n; i++)
            x[i] = (float)(x[i] + a + i * b);
        break;
    }
    default: break;
    }
}

// Works in two phases. First rate, range, names and budgets are checked while the tracks stay
// untouched, and a refusal puts the old rate back. Then the clip is rebuilt or reused and each
// channel goes through generate, scaleAmplitude and constrain.
int CHOP_Noise::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = nInputs() > 0 && getInput(0) ? getInputClip(0, ctx) : nullptr;
    const float rate = in ? in->getRate() : parm(N_RATE, t);
    if (!std::isfinite(rate) || noiseNearZero(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The positions convert at the output rate.
    const float oldRate = myClip->getRate();
    // Needed before Start and End are read, because toSampleIndex converts with the clip's rate.
    // From here to the start of generation, each early return has to restore oldRate.
    myClip->setRate(rate);
    double s, e;
    if (in) {
        s = in->getStart();
        // The end index is inclusive, hence the -1.
        e = s + in->getTrackLength() - 1;
    } else {
        s = toSampleIndex(parm(N_START, t), -1, 0);
        e = toSampleIndex(parm(N_END, t), -1, 1);
    }
    if (!std::isfinite(s) || !std::isfinite(e)) {
        myClip->setRate(oldRate);
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
        return severity();
    }
    if (e < s)
        std::swap(s, e);
    myS = (float)s;
    myE = (float)e;
    // The inclusive sample count, rounded to the nearest whole number: 0 to 599 gives 600, 0 to
    // 9.4 gives 10 and 0 to 9.6 gives 11. It stays a double so that large ranges can be checked
    // before the conversion to int.
    const double span = std::floor(e - s + 1.5);
    const int type = evalInt(myBase + N_FUNCTION, 0, 0.0f);
    if (in && (type == NT_BROWNIAN || type == NT_RANDOM))
        UTaddWarning(theFamilyName, CHOP_WARN_NOISE_INPUT);

    UT_String text;
    evalString(text, myBase + N_NAME, 0, 0.0f);
    int changed = 0;
    const int N = myNames.expand(text.buffer() ? text.buffer() : "", &changed);
    // An empty name list is budgeted as one channel. The severity test also catches errors raised
    // earlier in the cook, for example by the input.
    if (!checkSampleBudget(span, N > 0 ? N : 1) || severity() >= UT_SEVERITY_ERROR) {
        myClip->setRate(oldRate);
        return severity();
    }
    // Sample indices beyond an int, and integrations or harmonics that
    // would take far longer than the clip is large, are refused.
    if (s < -2147483647.0 || e > 2147483647.0) {
        myClip->setRate(oldRate);
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is out of bounds.");
        return severity();
    }
    // Cost per sample: the number of integrations for Brownian, harmonics + 1 for the harmonic
    // type, 1 for the rest. 1000 samples in 4 channels with 9 harmonics count as 40000.
    double work = 1;
    if (type == NT_BROWNIAN)
        work = noiseClampCount(evalInt(myBase + N_NUMINT, 0, t), 1 << 16);
    else if (type == NT_HARMONIC)
        work = noiseClampCount(evalInt(myBase + N_HARMON, 0, t), 64) + 1;
    if (span * (N > 0 ? N : 1) * work > 16.0 * (double)CHOP_SAMPLE_BUDGET) {
        myClip->setRate(oldRate);
        UTaddError(theFamilyName, CHOP_ERR_TEXT,
                   "The noise needs too much work: lower the Harmonics, the "
                   "Num of Integrals or the range.");
        return severity();
    }
    const int length = (int)span;
    // Every harmonic of every sample counts against the frame's budget.
    if (!checkFrameBudget(span * (N > 0 ? N : 1) *
                          (type == NT_BROWNIAN ? 1 : noiseClampCount(evalInt(myBase + N_HARMON, 0, t), 64) + 1))) {
        myClip->setRate(oldRate);
        return severity();
    }

    myInterrupt = ctx.interrupt;
    myInterrupted = false;
    myPoll = 0;
    if (myInterrupt->opStart("Generating Noise")) {
        // Existing tracks are reused only if the number, order and names all match; otherwise the
        // clip is emptied and the tracks are added again in the loop below.
        bool keep = !changed && N == myClip->getNumTracks();
        for (int i = 0; keep && i < N; i++)
            keep = !std::strcmp(myNames.getName(i), myClip->getTrack(i)->getName());
        if (!keep)
            destroyClip();
        myClip->setRate(rate);
        myClip->setStart((float)s);
        // Start and length come before the loop because generate reads both from the clip and the
        // track.
        myClip->setTrackLength(length, 0);
        myNC = N;
        myI = 0;
        // The member itself is the loop variable: generate uses it to find the channel's state,
        // and expressions read it as C.
        for (myC = 0; myC < N; myC++) {
            CL_Track *track = keep ? myClip->getTrack(myC)
                                   : myClip->addTrack(myNames.getName(myC));
            generate(*track, (float)(myC * theNoisePi), t, ctx);
            if (myInterrupted)
                break;
            // A whole clip numbers its samples from 0 for the amplitude.
            scaleAmplitude(*track, 0, length, 0, t);
            if (myInterrupted)
                break;
            // Runs after the amplitude so that the constraint values hold for the final samples.
            // In the other order, a Starting Value of 1 with an amplitude of 2 would come out as
            // 2.
            constrain(*track, t);
            if (myInterrupted)
                break;
        }
        // The extend settings are shared by all channels, so they are evaluated with C back at 0.
        // The loop goes by the clip's own track count because an interrupt may have left fewer
        // than N tracks.
        myC = 0;
        const int left = evalInt(myBase + N_LEFT, 0, 0.0f);
        const int right = evalInt(myBase + N_RIGHT, 0, 0.0f);
        const float defval = parm(N_DEFVAL, t);
        for (int i = 0; i < myClip->getNumTracks(); i++) {
            CL_Track *track = myClip->getTrack(i);
            CHOPsetTrackExtend(*track, left, right, defval);
        }
    }
    myInterrupt->opEnd();
    myInterrupt = nullptr;
    return severity();
}

// Fills the tracks the slice clip already has and does not add or rename any. start and end are
// inclusive positions within the track, and constrain is not called because it needs the first and
// last sample of a complete signal.
int CHOP_Noise::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const float rate = parm(N_RATE, 0.0f);
    const double fps = CHOPgetFrameRate(*this);
    // The transport's play range, in samples of the slice rate.
    const UT_PlayState *play = UTgetPlayState();
    // Frame 1 is sample 0. A play range of 1 to 240 at 24 frames per second and a rate of 60 gives
    // S = 0 and E = 239 * 60 / 24 = 597.5.
    myS = (float)((play->getRangeStart() - 1) * rate / fps);
    myE = (float)((play->getRangeEnd() - 1) * rate / fps);
    myInterrupt = ctx.interrupt;
    myInterrupted = false;
    myPoll = 0;
    myNC = myClip->getNumTracks();
    const int count = end - start + 1;
    for (myC = 0; myC < myNC && !myInterrupted; myC++) {
        CL_Track *track = myClip->getTrack(myC);
        generate(*track, (float)(myC * theNoisePi), t, ctx);
        // generate fills the entire track, while the amplitude covers only the requested part. A
        // range that is empty or reaches outside the track is skipped, which keeps the indexing in
        // scaleAmplitude within bounds.
        if (start >= 0 && count > 0 && start + count <= track->getLength())
            scaleAmplitude(*track, start, count,
                           (int)(myClip->getStart() + start), t);
    }
    myC = 0;
    // The interrupt object is held only during the cook; with it cleared, a later poll does not
    // touch it.
    myInterrupt = nullptr;
    return severity();
}
