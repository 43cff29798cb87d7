/*
 * Shapes channels by multiplying their chunk spectra with gain tables that CHOPpassResponse
 * computes. A whole-clip cook copies the first input, works out how often the tables can change,
 * and builds them once, per channel, or per chunk through chunkCallback. A slice cook keeps its
 * tables in mySliceA and mySliceB between slices and feeds them to each channel's streaming
 * filter. Both cooks set myTime and the counters behind the local variables before build runs,
 * because build evaluates the parameters again and their expressions may read those variables.
 */
#include "chop/CHOP_PassFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <strings.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Spectral.h"
#include "clip/CL_Clip.h"
#include "clip/CL_FFTFilter.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myBase, in the order of the template list; moving a template without its entry here
// makes the cooks read the wrong parameter.
enum PassParm {
    PASS_FILTER = 0, PASS_LOW, PASS_HIGH, PASS_GAIN, PASS_ROLLOFF, PASS_PHASE,
    PASS_CHUNK, PASS_OVERLAP, PASS_DISCARD
};
// These take the shared chunk variables' numbers because CHOPgetPassFilterVariables hands out the
// shared table, so evalVariableValue receives those indices.
enum PassVar {
    PASS_V_N = CHOP_CHUNK_V_N,
    PASS_V_I = CHOP_CHUNK_V_I,
    PASS_V_C = CHOP_CHUNK_V_C,
    PASS_V_NC = CHOP_CHUNK_V_NC
};

// The names of the second input's control channels, in the order of the
// parameters they replace (Low Cutoff, High Cutoff, Pass Gain, Rolloff).
const char *const theControls[4] = {"cutofflow", "cutoffhigh", "gain", "rolloff"};

using Complex = std::complex<double>;

// The prototype's complex response at angular frequency wb.
Complex prototype(int type, double wb, double wl, double wh)
{
    // Low and high pass square a one-pole section, so the response at the corner is 1/2 in
    // magnitude, not 0.707. Band stop shares the band-pass case here; CHOPpassResponse subtracts
    // it from the gain later.
    const Complex jw(0.0, wb);
    switch (type) {
    case CHOP_PASS_LOW: return (wh * wh) / ((wh + jw) * (wh + jw));
    case CHOP_PASS_HIGH: return (jw * jw) / ((wl + jw) * (wl + jw));
    default: return (wl * wh) * jw / ((wl + jw) * (wh + jw));
    }
}

// The magnitude of the prototype as the response table states it.
double magnitude(int type, double wb, double wl, double wh)
{
    // Each case equals the absolute value of prototype for the same type, so switching phase
    // filtering on or off leaves the shape of the low, high and band pass gains alone.
    switch (type) {
    case CHOP_PASS_LOW: return 1.0 / (1.0 + (wb / wh) * (wb / wh));
    case CHOP_PASS_HIGH: {
        const double x = (wb / wl) * (wb / wl);
        return x / (1.0 + x);
    }
    default:
        return wb / (std::sqrt(1.0 + (wb / wl) * (wb / wl)) *
                     std::sqrt(1.0 + (wb / wh) * (wb / wh)));
    }
}

} // namespace

void CHOPpassResponse(int type, float lowCutoff, float highCutoff, float gainDb,
                      float rolloff, int n, float w, float *a, float *b)
{
    // Too small a bin count or a null table leaves both outputs untouched.
    if (n < 1 || !a)
        return;
    type = std::min(3, std::max(0, type));
    // The Rolloff Factor's hard minimum is 0. A second input's "rolloff"
    // channel is not held to it, and a negative power of a zero of the
    // prototype (bin 0 of high pass and the bands) is infinite, which
    // would leave nothing but NaN after the scaling to the pass gain.
    if (rolloff < 0)
        rolloff = 0;
    // The corners are divisors, so a zero cutoff is lifted to this floor. The negated comparisons
    // also catch a NaN cutoff, which a plain less-than test would let through.
    const double minCorner = 0.00001;
    double wl = 2 * M_PI * double(lowCutoff), wh = 2 * M_PI * double(highCutoff);
    if (!(wl > minCorner))
        wl = minCorner;
    if (!(wh > minCorner))
        wh = minCorner;
    if (type >= CHOP_PASS_BAND && wl > wh)
        std::swap(wl, wh);
    const int half = n / 2;
    // An exponent this close to 1 skips the power functions, since the result would be the same to
    // within rounding.
    const bool raise = std::fabs(double(rolloff) - 1.0) >= 0.00001;
    // Decibels become an amplitude factor: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
    const double g = std::pow(10.0, double(gainDb) / 20.0);
    std::vector<Complex> h((size_t)half + 1);
    double most = 0;
    // Only bins 0 to n/2 are evaluated, bin k standing for k * w cycles per second. A complex
    // value is raised through its polar form: magnitude 0.5 at -90 degrees with a rolloff of 2
    // becomes 0.25 at -180 degrees. A rolloff of 0 makes the response flat at 1.
    for (int k = 0; k <= half; k++) {
        const double wb = 2 * M_PI * k * double(w);
        Complex v;
        if (b) {
            v = prototype(type, wb, wl, wh);
            if (raise)
                v = rolloff == 0 ? Complex(1.0)
                                 : std::polar(std::pow(std::abs(v), double(rolloff)),
                                              double(rolloff) * std::arg(v));
        } else {
            double m = magnitude(type, wb, wl, wh);
            if (raise)
                m = std::pow(m, double(rolloff));
            v = m;
        }
        h[(size_t)k] = v;
        most = std::max(most, std::abs(v));
    }
    // Scaling by the largest sampled bin puts the peak exactly at g even when the true peak falls
    // between bins. With n = 1 a high pass has only bin 0, which is zero, and the test avoids
    // dividing by it.
    const double scale = most != 0 ? g / most : g;
    for (Complex &v : h) {
        v *= scale;
        // Band stop is what the scaled band pass leaves of the gain, so without phase the
        // strongest band-pass bin drops to 0 and distant bins approach g. This has to follow the
        // scaling.
        if (type == CHOP_PASS_STOP)
            v = g - v;
    }
    // The transform runs with e^(+i...): bin k holds frequency -k, so it
    // takes the conjugate of the response and bin n - k the response.
    for (int k = 0; k <= half; k++) {
        // The upper bins mirror the lower ones so that real samples stay real: with n = 8, bins 1,
        // 2, 3 are copied to 7, 6, 5 with the imaginary part negated. Bins 0 and 4 are their own
        // mirrors, so their imaginary part must be 0.
        const Complex v = h[(size_t)k];
        a[k] = float(v.real());
        if (b)
            b[k] = k == half || k == 0 ? 0.0f : float(-v.imag());
        if (k > 0 && k < half && n - k < n) {
            a[n - k] = a[k];
            if (b)
                b[n - k] = -b[k];
        }
    }
}

const CH_LocalVariable *CHOPgetPassFilterVariables()
{
    return CHOPchunkFilterVariables();
}

PRM_Template *CHOPgetPassFilterTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("lowfreq", "Low Pass"),
                                   PRM_Name("highfreq", "High Pass"),
                                   PRM_Name("bandpass", "Band Pass"),
                                   PRM_Name("bandstop", "Band Stop"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name filterName("filter", "Filter"), lowName("cutofflow", "Low Cutoff"),
        highName("cutoffhigh", "High Cutoff"), gainName("gain", "Pass Gain (dB)"),
        rolloffName("rolloff", "Rolloff Factor"), phaseName("filterphase", "Also Filter Phase"),
        chunkName("chunk", "Filter Chunk"), overlapName("overlap", "Chunk Overlap"),
        discardName("discard", "Chunk Discard");
    static PRM_Default low(1000), high(2000);
    static PRM_Default &chunk = CHOPfiveDefault();
    static PRM_Range cutoffRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 2000);
    static PRM_Range rolloffRange(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 2);
    static PRM_Range &fractionRange = CHOPfractionRange();
    // The page counts 6 and 3 must add up to the nine templates listed, which follow PassParm. The
    // names, menus and ranges are static because the templates refer to them by address for the
    // rest of the run.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Pass", 6}, {"Digital", 3}},
        {PRM_Template(PRM_WORD_MENU, 1, &filterName, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &lowName, &low, nullptr, &cutoffRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &highName, &high, nullptr, &cutoffRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &gainName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &rolloffName, PRMtwoDefaults, nullptr, &rolloffRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &phaseName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &chunkName, &chunk, &CHOPchunkMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &overlapName, PRMpointOneDefaults, nullptr,
                      &fractionRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &discardName, PRMpointOneDefaults, nullptr,
                      &fractionRange)});
    return t;
}

CHOP_PassFilter::CHOP_PassFilter(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    // The remaining parameters are reached by adding a PassParm offset to this index.
    myBase = getParmList() ? getParmList()->getParmIndex("filter") : -1;
}

float CHOP_PassFilter::evalVariableValue(int index)
{
    switch (index) {
    case PASS_V_N: myPerChunk = true; return (float)myN;
    case PASS_V_I: myPerChunk = true; return (float)myI;
    case PASS_V_C: myPerChannel = true; return (float)myC;
    case PASS_V_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// The track filter calls this with the node as data, and the tables it passes are refilled in
// place for the coming chunk.
void CHOP_PassFilter::chunkCallback(void *data, int n, float w, float *a, float *b,
                                    int position, int chunk)
{
    // The filter hands the pair's offset within the track; I, and the time
    // the second input's channels are read at, count from sample 0 as the
    // slice cook's do.
    auto *node = static_cast<CHOP_PassFilter *>(data);
    node->build(n, w, a, b, CHOPabsoluteSample(*node->myClip, position), chunk);
}

void CHOP_PassFilter::build(int n, float w, float *a, float *b, int position, int chunk)
{
    myI = position;
    myN = chunk;
    const float t = myTime;
    const int type = evalInt(myBase + PASS_FILTER, 0, 0.0f);
    // The order low, high, gain, rolloff matches theControls, so index k means the same control in
    // both.
    float v[4] = {evalFloat(myBase + PASS_LOW, 0, t), evalFloat(myBase + PASS_HIGH, 0, t),
                  evalFloat(myBase + PASS_GAIN, 0, t), evalFloat(myBase + PASS_ROLLOFF, 0, t)};
    // Every channel of the second input with a control's name replaces
    // that parameter in channel order, so of two spellings of one name the
    // later channel holds.
    if (const CL_Clip *ctl = getPresentInputClip(1)) {
        for (int i = 0; i < ctl->getNumTracks(); i++) {
            const CL_Track *track = ctl->getTrack(i);
            for (int k = 0; k < 4; k++)
                if (!strcasecmp(track->getName(), theControls[k]))
                    v[k] = CHOPcontrolValue(*track, position, myClip->getRate());
        }
    }
    CHOPpassResponse(type, v[0], v[1], v[2], v[3], n, w, a, b);
}

int CHOP_PassFilter::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // A failed copy is reported as a zero sample rate, and nothing further is computed.
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const int n = CHOPchunkSize(evalInt(myBase + PASS_CHUNK, 0, 0.0f));
    myTime = t;
    // Width of one bin in cycles per second: a rate of 60 with n = 8 gives 7.5.
    const float w = myClip->getRate() / float(n);
    const bool phase = evalInt(myBase + PASS_PHASE, 0, 0.0f) != 0;
    std::vector<float> a((size_t)n, 1.0f), b(phase ? (size_t)n : 0, 0.0f);
    const float overlap = evalFloat(myBase + PASS_OVERLAP, 0, t);
    const float discard = evalFloat(myBase + PASS_DISCARD, 0, t);
    // The flags are cleared first because the evaluations that follow can only set them.
    myPerChunk = myPerChannel = false;
    myI = myN = myC = 0;
    myNC = myClip->getNumTracks();
    evalFloat(myBase + PASS_LOW, 0, t);
    evalFloat(myBase + PASS_HIGH, 0, t);
    evalFloat(myBase + PASS_ROLLOFF, 0, t);
    evalFloat(myBase + PASS_GAIN, 0, t);
    // The second input is requested with this cook's context before getPresentInputClip, which
    // takes none, is asked about it.
    if (getInput(1))
        getInputClip(1, ctx);
    // A second input forces per-chunk tables since its channels vary over time. Per-chunk building
    // covers per-channel expressions too, as myC is set before each channel is filtered.
    const bool perChunk = myPerChunk || getPresentInputClip(1);
    const bool perChannel = myPerChannel && !perChunk;
    float *pb = phase ? b.data() : nullptr;
    if (!perChunk && !perChannel)
        build(n, w, a.data(), pb, 0, 0);
    for (int c = 0; c < myNC; c++) {
        myC = c;
        if (perChannel)
            build(n, w, a.data(), pb, 0, 0);
        CL_Track &track = *myClip->getTrack(c);
        // Channels out of scope keep the samples copied from the input.
        if (!isTrackScoped(&track))
            continue;
        if (phase)
            track.filterComplex(n, w, overlap, discard, a.data(), pb,
                                perChunk ? chunkCallback : nullptr, this, 1,
                                ctx.interrupt);
        else
            track.filter(n, w, overlap, discard, a.data(), nullptr,
                         perChunk ? chunkCallback : nullptr, this, 1,
                         ctx.interrupt);
    }
    return severity();
}

std::unique_ptr<CHOP_State> CHOP_PassFilter::newState(const char *name, CL_Track *,
                                                      float time)
{
    // The chunk size and history are derived as in cookMySlice, which asks the state for its
    // filter with the same two numbers.
    const int n = CHOPchunkSize(evalInt(myBase + PASS_CHUNK, 0, 0.0f));
    const int h = CHOPchunkHistory(n, evalFloat(myBase + PASS_OVERLAP, 0, time));
    return std::make_unique<CHOP_FilterState>(name, "CHOP_PassFilter", 1, 0, n, h);
}

// Dropping the tables makes the first slice of the next run rebuild them, since cookMySlice reuses
// only tables that are not empty.
void CHOP_PassFilter::endTimeSlice()
{
    mySliceA.clear();
    mySliceB.clear();
    myBuiltN = 0;
    CHOP_TimeSlice::endTimeSlice();
}

int CHOP_PassFilter::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const CL_Clip *in = CHOPspectralSliceInput(*this, ctx, start, end);
    if (!in)
        return severity();
    const bool control = getPresentInputClip(1) != nullptr;
    const int n = CHOPchunkSize(evalInt(myBase + PASS_CHUNK, 0, 0.0f));
    myNC = myClip->getNumTracks();
    myC = 0;
    myTime = t;
    const float w = myClip->getRate() / float(n);
    const int h = CHOPchunkHistory(n, evalFloat(myBase + PASS_OVERLAP, 0, t));
    // I is the slice's absolute first sample, not its offset into the
    // clip: a slice's clip starts at the slice, so the offset is 0 in
    // every one-frame slice and the second input's channels would be read
    // at time 0 for ever. The slice's chunk number: the streaming filter's
    // chunk that takes its first sample.
    myI = CHOPabsoluteSample(*myClip, start);
    myN = CHOPsliceChunkNumber(myI, n, h);
    myPerChunk = myPerChannel = false;
    // Evaluated after myI and myN are set and the flags cleared. The order here differs from
    // build's and serves only the comparison with myBuilt, which is stored in the same order.
    const float v[4] = {evalFloat(myBase + PASS_LOW, 0, t), evalFloat(myBase + PASS_HIGH, 0, t),
                        evalFloat(myBase + PASS_ROLLOFF, 0, t),
                        evalFloat(myBase + PASS_GAIN, 0, t)};
    const int type = evalInt(myBase + PASS_FILTER, 0, 0.0f);
    const int phase = evalInt(myBase + PASS_PHASE, 0, 0.0f) != 0;
    const bool same = n == myBuiltN && type == myBuiltType && phase == myBuiltPhase &&
                      std::equal(v, v + 4, myBuilt) && !mySliceA.empty() && !control &&
                      !myPerChunk;
    if (!same) {
        mySliceA.assign((size_t)n, 1.0f);
        mySliceB.assign(phase ? (size_t)n : 0, 0.0f);
        myBuiltN = n;
        myBuiltType = type;
        myBuiltPhase = phase;
        std::copy(v, v + 4, myBuilt);
        // Per-channel tables wait for the callback below, where myC is known.
        if (!myPerChannel)
            build(n, w, mySliceA.data(), phase ? mySliceB.data() : nullptr, myI, myN);
    }
    CHOPspectralSlice(*this, *in, start, end, myBuffer,
                      [&](int c, CHOP_FilterState &state, const float *src, float *out, int m) {
                          myC = c;
                          if (myPerChannel)
                              build(n, w, mySliceA.data(), phase ? mySliceB.data() : nullptr,
                                    myI, myN);
                          // The gains are handed over before process on every slice, because with
                          // per-channel expressions the shared tables were just rewritten for this
                          // channel.
                          CL_FFTFilter &f = state.filter(0, n, h);
                          f.setGains(mySliceA.data(), phase ? mySliceB.data() : nullptr);
                          f.setComplexGains(phase);
                          f.process(m, src, out);
                      });
    return severity();
}
