#include "chop/CHOP_ParametricEQ.h"

#include <algorithm>
#include <cmath>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Spectral.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Echo.h"
#include "clip/CL_FFTFilter.h"
#include "math/UT_FFT.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from the index of the first parameter, so myBase + PARA_CENTER is the centre frequency.
// The order must match the list in CHOPgetParametricEQTemplates entry for entry; the assertion
// below checks the last offset and would not notice two entries swapped.
enum ParaParm {
    PARA_FILTERON = 0, PARA_CENTER, PARA_BANDWIDTH, PARA_FILTERGAIN, PARA_PASSGAIN,
    PARA_SHAPE, PARA_DROPOFF, PARA_SIDEFILTER, PARA_SIDETYPE, PARA_SIDEGAIN, PARA_SIDEBASE,
    PARA_SIDEEFFECT, PARA_PITCHON, PARA_PITCHSHIFT, PARA_PITCHCHUNK, PARA_ECHOON,
    PARA_PRENUM, PARA_PREDELAY, PARA_PREDROP, PARA_POSTNUM, PARA_POSTDELAY, PARA_POSTDROP,
    PARA_REMAINDER, PARA_CHUNK, PARA_OVERLAP, PARA_DISCARD
};
static_assert(PARA_DISCARD == 25, "the parameters follow the template order");
// These ids go out in the variable table and come back as the index given to evalVariableValue, so
// both places must use the same numbers.
enum ParaVar { PARA_V_C = 200, PARA_V_I = 201, PARA_V_NC = 202 };

// The third input's channels that replace the six filter values.
const char *const theFilterControls[6] = {"center", "bandwidth", "filtergain",
                                          "passgain", "shape", "dropoff"};

// Raises the size of v to the power d and puts the sign back, since std::pow of a negative base
// with a fractional exponent is NaN. For example v = -0.5 with d = 2 gives -0.25. Negative values
// do occur: the last bin of a band can lie just past its upper edge.
double dropoffPower(double v, double d)
{
    if (d == 1)
        return v;
    // Handled apart because the general formula would give -1 for a negative v.
    if (d == 0)
        return 1;
    return (v < 0 ? -1 : 1) * std::pow(std::fabs(v), d);
}

// Copies the lower half of a spectrum table onto the upper half. With n = 8, entries 1, 2 and 3 go
// to 7, 6 and 5, while 0 and 4 have no partner and stay as they are.
void mirror(float *table, int n)
{
    for (int k = 1; k < n / 2; k++)
        table[n - k] = table[k];
}

} // namespace

// Fills n gains for a band that is symmetric in log frequency; w is the width of one bin in Hz.
// The six values in v come in the order filterValues writes them. A centre of 1000 with a
// bandwidth of 2 octaves gives r = 2, a band from 500 to 2000 Hz and a half width h of ln 2.
void CHOPparaFilterTable(const float *v, int n, float w, float *table)
{
    const double center = v[0], bandwidth = v[1], F = v[2], P = v[3], S = v[4], D = v[5];
    // The pass gain goes everywhere first, so each early return below still leaves a complete,
    // flat table.
    std::fill(table, table + n, float(P));
    const int half = n / 2;
    const double r = std::pow(2.0, bandwidth / 2);
    const double lo = center / r, hi = center * r;
    const double h = (std::log(hi) - std::log(lo)) / 2;
    // No band without a centre above 0 and a width above 0: the formulas
    // below would divide by a zero half width or take ln 0, and NaN gains
    // would wipe out the whole channel.
    if (!(w > 0) || !(center > 0) || !(h > 0) || !std::isfinite(h))
        return;
    // Rounds the lower edge to the nearest bin: 500 Hz with 10 Hz bins gives 50. It stays a double
    // until it has been compared with half, because a very high edge might not fit an int.
    const double b0d = std::trunc(lo / w + 0.5);
    if (b0d > half)
        return;
    const int b0 = (int)std::max(0.0, b0d);
    // Ends one bin past the rounded upper edge: 2000 Hz with 10 Hz bins gives 201. The limit to
    // half is applied before the cast for the same reason as at the lower edge.
    const int b1 = (int)std::min(std::trunc(hi / w + 1.5), double(half));
    for (int b = b0; b <= b1; b++) {
        // Frequencies are counted from the exact lower edge, not from the bin's own centre, so the
        // first bin of the band sits precisely on lo. As lo is above 0 here, the logarithm on the
        // next line is finite.
        const double f = lo + (b - b0d) * w;
        const double x = std::log(f) - std::log(center);
        // A tent over log frequency: at the centre x is 0 and T equals the filter gain F, at
        // either edge |x| equals h and, for a dropoff above 0, T is back at the pass gain P. The
        // dropoff exponent bends the slopes in between.
        const double T = P + (F - P) * dropoffPower(1 - std::fabs(x) / h, D);
        double e;
        // The shape blends three curves: 0 gives a box at gain F, 0.5 the tent T and 1 the bell G.
        // At 0.25 the result is half T and half F, at 0.75 half G and half T, so the two branches
        // meet at 0.5 without a jump.
        if (S <= 0.5) {
            e = 2 * S * T + 2 * (0.5 - S) * F;
        } else {
            // The band edge lies three standard deviations out, where the bell has fallen to
            // exp(-4.5), about 0.011, before the dropoff exponent is applied.
            const double g = dropoffPower(std::exp(-0.5 * (3 * x / h) * (3 * x / h)), D);
            const double G = P + (F - P) * g;
            e = 2 * (S - 0.5) * G + 2 * (1 - S) * T;
        }
        table[b] = float(e);
    }
    // The loop wrote bins up to half. The upper bins stand for the negative frequencies and need
    // the same gains for a real signal to stay real.
    mirror(table, n);
}

// Turns the power spectrum of a side signal into n gains: sum the power per bin, spread it, scale
// its peak to 1, then apply gain and base. With average set, the whole signal is used in blocks of
// n; otherwise the first block alone. A count of 0 leaves the power at zero and yields a flat
// table.
void CHOPsidebandTable(UT_FFT &fft, const float *side, int count, int n, bool average,
                       float gain, float base, float effect, bool stop, float *table)
{
    std::vector<double> sum((size_t)n, 0.0);
    std::vector<float> chunk((size_t)n), re((size_t)n), im((size_t)n);
    int chunks = 0;
    for (int at = 0; at < count && (average || chunks == 0); at += n, chunks++) {
        // Clearing the block pads a short last one with zeros instead of leaving samples of the
        // previous block in it.
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        std::copy(side + at, side + std::min(count, at + n), chunk.begin());
        fft.transformBlock(chunk.data(), nullptr, re.data(), im.data(), n);
        // Bin 0 is skipped, so a constant offset in the side signal adds no power and cannot
        // become the peak that the others are scaled by.
        for (int k = 1; k < n; k++)
            sum[(size_t)k] += double(re[(size_t)k]) * re[(size_t)k] +
                              double(im[(size_t)k]) * im[(size_t)k];
    }
    // The peak is divided out further down, so the averaging shows only in whether that peak
    // clears the small threshold used there.
    if (chunks > 1)
        for (double &x : sum)
            x /= chunks;
    const int half = n / 2;
    // An effect of 0 gives s = 1 and no spreading. An effect of 1 gives 1.4142, about half an
    // octave to each side; a negative effect gives s below 1, and the min and max below put the
    // limits back in order.
    const double s = std::pow(1.4142, double(effect));
    if (std::fabs(s - 1) >= 0.00001 && std::isfinite(s)) {
        // Each bin of the lower half spreads over its neighbours in log
        // frequency.
        std::vector<double> spread((size_t)n, 0.0);
        const double ls = std::log(s);
        for (int i = 1; i < half; i++) {
            const double lo = std::min(i / s, i * s), hi = std::max(i / s, i * s);
            // The limits are held to half before the casts, since i * s can be far beyond int
            // range. Starting no lower than 1 keeps log(0) out of the weight. With s = 1.4142, bin
            // 100 reaches bins 70 to 141.
            const int j0 = std::max(1, (int)std::min(lo, double(half)));
            const int j1 = (int)std::min(hi, double(half));
            for (int j = j0; j <= j1; j++) {
                // u runs from 0 at the source bin to about 1 or -1 at the limits, where the weight
                // has dropped to exp(-1.5), about 0.22.
                const double u = std::log(double(j) / i) / ls;
                spread[(size_t)j] += sum[(size_t)i] * std::exp(-1.5 * u * u);
            }
        }
        // Spreading filled the lower half alone, so the mirrored bins are written again before
        // this replaces the sums.
        for (int k = 1; k < half; k++)
            spread[(size_t)(n - k)] = spread[(size_t)k];
        sum.swap(spread);
    }
    double most = 0;
    for (double x : sum)
        most = std::max(most, x);
    // A silent side signal has no peak to divide by; the scale then stays 1 and the powers stay
    // near zero.
    const double scale = (most < -0.00001 || most > 0.00001) ? 1.0 / most : 1.0;
    const double g = std::fabs(gain - 1.0) >= 0.00001 ? gain : 1.0;
    for (int k = 0; k < n; k++) {
        const double e = sum[(size_t)k] * scale * g;
        // With gain 1 and base 0, the strongest bin gets 1 in pass mode and 0 in stop mode, and a
        // bin without power gets 0 and 1. A stop table is thus the pass table turned over, with
        // the base added to both.
        table[k] = float(stop ? (base + 1.0) - e : base + e);
    }
}

// Adds up copies of the samples, each with a tap's gain and offset; a positive offset is later, a
// negative one earlier. The sum goes to a separate buffer because later taps must still read the
// unechoed input. When interrupted it returns false and leaves the samples untouched.
bool CHOPapplyEcho(const std::vector<std::pair<float, int>> &taps, float *samples, int n,
                   UT_Interrupt *interrupt)
{
    std::vector<float> out((size_t)std::max(0, n), 0.0f);
    // A synth's echo count and delays set the work: the run is polled so
    // that the frame's budget (or the user) ends a long one.
    long long work = 0;
    for (const auto &tap : taps) {
        const long long o = tap.second;
        // Limits j so that both j and j - o lie within the clip. With n = 10, an offset of 3
        // writes 3 to 9 from 0 to 6, and -3 writes 0 to 6 from 3 to 9. An offset of n or more
        // gives an empty range. The sums are 64-bit because offsets can reach a thousand million.
        const long long j0 = std::max(0LL, o), j1 = std::min((long long)n, n + o);
        for (long long j = j0; j < j1; j++)
            out[(size_t)j] += tap.first * samples[j - o];
        // The extra 1 lets taps that fall wholly outside the clip count too, so a huge number of
        // them is still polled.
        work += std::max(0LL, j1 - j0) + 1;
        if (interrupt && work >= 65536) {
            work = 0;
            if (interrupt->opInterrupt())
                return false;
        }
    }
    std::copy(out.begin(), out.end(), samples);
    return true;
}

// The entry with a null name ends the list.
const CH_LocalVariable *CHOPgetParametricEQVariables()
{
    static const CH_LocalVariable v[] = {
        {"C", PARA_V_C, 0}, {"I", PARA_V_I, 0}, {"NC", PARA_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

// Builds the parameter list once, on the first call. The index into names is not always the
// parameter's offset: the echo remainder takes its name from CHOPremainderName, so from there on
// names runs one behind, and Filter Chunk is names[22] but PARA_CHUNK is 23.
PRM_Template *CHOPgetParametricEQTemplates()
{
    static PRM_Name sideFilterItems[] = {PRM_Name("average", "Average Power Spectrum"),
                                         PRM_Name("continuous", "Continuous Power Spectrum"),
                                         PRM_Name()};
    static PRM_Name sideTypeItems[] = {PRM_Name("pass", "Sideband Pass"),
                                       PRM_Name("stop", "Sideband Stop"), PRM_Name()};
    static PRM_ChoiceList sideFilterMenu(PRM_CHOICELIST_SINGLE, sideFilterItems),
        sideTypeMenu(PRM_CHOICELIST_SINGLE, sideTypeItems);
    static PRM_Name names[] = {
        PRM_Name("filteron", "Filter Channels"), PRM_Name("center", "Center Frequency"),
        PRM_Name("bandwidth", "Filter Bandwidth"), PRM_Name("filtergain", "Filter Gain"),
        PRM_Name("passgain", "Pass Gain"), PRM_Name("shape", "Filter Shape"),
        PRM_Name("dropoff", "Filter Dropoff"), PRM_Name("sidefilter", "Sideband Filter"),
        PRM_Name("sidetype", "Filter Type"), PRM_Name("sidegain", "Sideband Gain"),
        PRM_Name("sidebasegain", "Base Gain"), PRM_Name("sideeffect", "Sideband Effect"),
        PRM_Name("pitchon", "Pitch Adjust"), PRM_Name("pitchshift", "Octave Shift"),
        PRM_Name("pitchchunk", "Pitch Chunk"), PRM_Name("echoon", "Echo"),
        PRM_Name("prenum", "Pre Echoes"), PRM_Name("predelay", "Pre Echo Delay"),
        PRM_Name("predrop", "Pre Echo Dropoff"), PRM_Name("postnum", "Post Echoes"),
        PRM_Name("postdelay", "Post Echo Delay"), PRM_Name("postdrop", "Post Echo Dropoff"),
        PRM_Name("chunk", "Filter Chunk"),
        PRM_Name("overlap", "Chunk Overlap"), PRM_Name("discard", "Chunk Discard")};
    static PRM_Default thousand(1000), pitchChunk(0.025f);
    static PRM_Default &chunk = CHOPfiveDefault();
    static PRM_Range minZero10k(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 10000),
        soft02(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2),
        soft11(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1),
        pitchRange(PRM_RANGE_HARD, 0.01f, PRM_RANGE_UI, 0.1f);
    static PRM_Range &fraction = CHOPfractionRange();
    auto f = [](int i, PRM_Default *d, PRM_Range *r) {
        return PRM_Template(PRM_WORD_FLOAT, 1, &names[i], d, nullptr, r);
    };
    auto toggle = [](int i, PRM_Default *d) {
        return PRM_Template(PRM_WORD_TOGGLE, 1, &names[i], d);
    };
    auto menu = [](int i, PRM_Default *d, PRM_ChoiceList *m) {
        return PRM_Template(PRM_WORD_MENU, 1, &names[i], d, m);
    };
    // The page counts must add up to the number of templates: 7 + 5 + 3 + 8 + 3 = 26, the last
    // being offset 25. A new parameter needs its page count, its place here and its place in
    // ParaParm changed together.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Filter", 7}, {"Sideband", 5}, {"Pitch", 3}, {"Echo", 8}, {"Digital", 3}},
        {toggle(0, PRMoneDefaults), f(1, &thousand, &minZero10k),
         f(2, PRMoneDefaults, &PRMrange28), f(3, PRMoneDefaults, &soft02),
         f(4, PRMzeroDefaults, &soft02), f(5, PRMhalfDefaults, &PRMrange23),
         f(6, PRMoneDefaults, &soft02), menu(7, PRMzeroDefaults, &sideFilterMenu),
         menu(8, PRMzeroDefaults, &sideTypeMenu), f(9, PRMoneDefaults, &soft02),
         f(10, PRMzeroDefaults, &soft02), f(11, PRMoneDefaults, &PRMrange28),
         toggle(12, PRMzeroDefaults), f(13, PRMzeroDefaults, &soft11),
         f(14, &pitchChunk, &pitchRange), toggle(15, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 1, &names[16], PRMzeroDefaults, nullptr, &PRMrange13),
         f(17, PRMpointOneDefaults, &PRMrange28), f(18, PRMhalfDefaults, &soft02),
         PRM_Template(PRM_WORD_INT, 1, &names[19], PRMoneDefaults, nullptr, &PRMrange13),
         f(20, PRMpointOneDefaults, &PRMrange28), f(21, PRMhalfDefaults, &soft02),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPremainderName(), PRMzeroDefaults,
                      &CHOPremainderMenu()),
         menu(22, &chunk, &CHOPchunkMenu()), f(23, PRMpointOneDefaults, &fraction),
         f(24, PRMpointOneDefaults, &fraction)});
    return t;
}

CHOP_ParametricEQ::CHOP_ParametricEQ(OP_Network *parent, const char *name,
                                     OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    // Later parameter lookups add a ParaParm offset to this index.
    myBase = getParmList() ? getParmList()->getParmIndex("filteron") : -1;
}

CHOP_ParametricEQ::~CHOP_ParametricEQ() = default;

float CHOP_ParametricEQ::evalVariableValue(int index)
{
    switch (index) {
    case PARA_V_C: myPerChunk = true; return (float)myC;
    case PARA_V_I: myPerChunk = true; return (float)myI;
    case PARA_V_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Taken as the distance from the index of 0, so that a length in frames
// (counted from frame 1) is not read as a frame number one frame short.
double CHOP_ParametricEQ::samplesOf(float value)
{
    const double s = toSampleLength(value);
    // The limit of 1e9 keeps later casts to int within range, and an infinite or NaN length
    // becomes 0.
    return std::isfinite(s) ? std::max(-1e9, std::min(1e9, s)) : 0.0;
}

// Writes the six values in the order CHOPparaFilterTable reads them. The position counts from
// sample 0 and selects where the control channels are read.
void CHOP_ParametricEQ::filterValues(float *v, int position)
{
    for (int k = 0; k < 6; k++)
        v[k] = evalFloat(myBase + PARA_CENTER + k, 0, myTime);
    if (const CL_Clip *ctl = getPresentInputClip(2))
        for (int k = 0; k < 6; k++)
            if (const CL_Track *track = ctl->getTrack(theFilterControls[k]))
                v[k] = CHOPcontrolValue(*track, position, myClip->getRate());
}

// Reads filter mode (0 for average), type (0 for pass), gain, base and effect. The two menu values
// are held as floats so that the slice cook can compare all five with the last set in one call.
void CHOP_ParametricEQ::readSide(float *v)
{
    v[0] = (float)evalInt(myBase + PARA_SIDEFILTER, 0, 0.0f);
    v[1] = (float)evalInt(myBase + PARA_SIDETYPE, 0, 0.0f);
    v[2] = evalFloat(myBase + PARA_SIDEGAIN, 0, myTime);
    v[3] = evalFloat(myBase + PARA_SIDEBASE, 0, myTime);
    v[4] = evalFloat(myBase + PARA_SIDEEFFECT, 0, myTime);
}

// Lists the gain and offset pairs for CHOPapplyEcho. Two post echoes with a delay of 4410 samples
// and a dropoff of 0.5 give (1, 0), (0.5, 4410) and (0.25, 8820). The count is checked against the
// budget before the list grows; false means it was refused.
bool CHOP_ParametricEQ::echoTaps(std::vector<std::pair<float, int>> &taps, bool pre, float t)
{
    const int preCount = pre ? std::max(0, (int)evalInt(myBase + PARA_PRENUM, 0, t)) : 0;
    const int postCount = std::max(0, (int)evalInt(myBase + PARA_POSTNUM, 0, t));
    if (!checkSampleBudget(double(preCount) + postCount + 1, 2))
        return false;
    const float preDelay = float(samplesOf(evalFloat(myBase + PARA_PREDELAY, 0, t)));
    const float postDelay = float(samplesOf(evalFloat(myBase + PARA_POSTDELAY, 0, t)));
    const float preDrop = evalFloat(myBase + PARA_PREDROP, 0, t);
    const float postDrop = evalFloat(myBase + PARA_POSTDROP, 0, t);
    // The first tap is the sound itself, at full gain and no offset.
    taps.assign(1, {1.0f, 0});
    // Rounds the product, not the single delay, so errors do not pile up: with a delay of 2.5
    // samples the third echo falls at 8, where three rounded steps would reach 9.
    auto offset = [](int k, float d) {
        return (int)std::max(-1e9, std::min(1e9, std::floor(double(k) * d + 0.5)));
    };
    for (int k = 1; k <= preCount; k++)
        taps.emplace_back(std::pow(preDrop, float(k)), -offset(k, preDelay));
    for (int k = 1; k <= postCount; k++)
        taps.emplace_back(std::pow(postDrop, float(k)), offset(k, postDelay));
    return true;
}

void CHOP_ParametricEQ::filterCallback(void *data, int n, float w, float *a, float *,
                                       int position, int chunk)
{
    auto *node = static_cast<CHOP_ParametricEQ *>(data);
    // The filter hands the chunk's offset within the track; I, and the time
    // the parameter channels are read at, count from sample 0 as the slice
    // cook's do.
    const int first = CHOPabsoluteSample(*node->myClip, position);
    node->myI = first;
    node->myC = chunk;
    float v[6];
    node->filterValues(v, first);
    CHOPparaFilterTable(v, n, w, a);
}

// Builds the sideband gains of one chunk from the n side samples at the same time. It relies on
// cookMyChop having set mySide, mySideValues and a myFFT of size n.
void CHOP_ParametricEQ::sideCallback(void *data, int n, float, float *a, float *,
                                     int position, int)
{
    auto *node = static_cast<CHOP_ParametricEQ *>(data);
    // The filter hands the chunk's offset within the track: the side
    // channel is read at the chunk's sample counted from sample 0, as the
    // slice cook reads it, wherever either clip starts.
    std::vector<float> chunk((size_t)n);
    if (const CL_Track *side = node->mySide) {
        const double at = CHOPcontrolValueIndex(
            *side, CHOPabsoluteSample(*node->myClip, position), node->myClip->getRate());
        // The end is at + n - 1 because both ends are included: n values, one sample apart.
        side->evaluate(float(at), float(at + n - 1), chunk.data(), n);
    }
    const float *s = node->mySideValues;
    CHOPsidebandTable(*node->myFFT, chunk.data(), n, n, false, s[2], s[3], s[4], s[1] != 0,
                      a);
}

// Gives the octave shift for one grain by evaluating the parameter afresh with that grain's C and
// I.
float CHOP_ParametricEQ::pitchCallback(void *data, int position, int grain)
{
    auto *node = static_cast<CHOP_ParametricEQ *>(data);
    // The shifter hands the grain's offset within the track; I counts from
    // sample 0, as the filter callback's does.
    node->myI = CHOPabsoluteSample(*node->myClip, position);
    node->myC = grain;
    return node->evalFloat(node->myBase + PARA_PITCHSHIFT, 0, node->myTime);
}

// Cooks the whole clip at once, changing the copy of the first input in place. Everything that
// does not depend on the channel is prepared before the loop.
int CHOP_ParametricEQ::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The control inputs are fetched here, where the context is at hand; filterValues and the
    // callbacks have none and use getPresentInputClip.
    for (int i = 1; i < 3; i++)
        if (getInput(i))
            getInputClip(i, ctx);
    // These members must be set before the first parameter is evaluated, as an expression may read
    // them.
    myTime = t;
    myNC = myClip->getNumTracks();
    myC = myI = 0;
    const float shift = evalFloat(myBase + PARA_PITCHSHIFT, 0, t);
    const bool filterOn = evalInt(myBase + PARA_FILTERON, 0, 0.0f) != 0;
    const bool echoOn = evalInt(myBase + PARA_ECHOON, 0, 0.0f) != 0;
    const bool pitchOn = evalInt(myBase + PARA_PITCHON, 0, 0.0f) != 0;
    const float overlap = evalFloat(myBase + PARA_OVERLAP, 0, t);
    const float discard = evalFloat(myBase + PARA_DISCARD, 0, t);
    const int pitchChunk = (int)samplesOf(evalFloat(myBase + PARA_PITCHCHUNK, 0, t));
    const int remainder = evalInt(myBase + PARA_REMAINDER, 0, 0.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const int n = CHOPchunkSize(evalInt(myBase + PARA_CHUNK, 0, 0.0f));
    // Width of a bin in Hz: a rate of 44100 with chunks of 1024 gives about 43.07.
    const float w = myClip->getRate() / float(n);
    const int length = myClip->getTrackLength();
    const CL_Clip *third = getPresentInputClip(2);

    std::vector<std::pair<float, int>> taps;
    if (echoOn) {
        if (!echoTaps(taps, true, t))
            return severity();
        // Length of the tail after the last sample: 3 echoes of 1000 samples need 3000 more. It is
        // 0 or less without post echoes or with a negative delay, and the clip then keeps its
        // length.
        const double e = std::trunc(double(std::max(0, (int)evalInt(myBase + PARA_POSTNUM, 0, t))) *
                                    samplesOf(evalFloat(myBase + PARA_POSTDELAY, 0, t)));
        if (remainder != CHOP_ECHO_CROP && e > 0) {
            if (!checkSampleBudget(length + e, std::max(1, myNC)))
                return severity();
            // The clip grows before the loop because the echo writes no further than the channel's
            // end. The old length is kept for the Mix case at the end.
            myClip->setTrackLength(length + (int)e, 0);
        }
    }
    std::vector<float> gains;
    bool gainsPerChunk = false;
    if (filterOn) {
        gains.assign((size_t)n, 1.0f);
        myPerChunk = false;
        float v[6];
        filterValues(v, 0);
        // A third input makes the gains per chunk whatever its channels are, since its values may
        // change along the clip. The table then stays at 1 here and filterCallback supplies the
        // gains.
        gainsPerChunk = myPerChunk || third;
        if (!gainsPerChunk)
            CHOPparaFilterTable(v, n, w, gains.data());
    }
    // A side clip without channels counts as absent; the channel choice below would otherwise take
    // a remainder by zero.
    const CL_Clip *side = getPresentInputClip(1);
    if (side && side->getNumTracks() < 1)
        side = nullptr;
    std::vector<float> sideTable(side ? (size_t)n : 0);
    if (side) {
        myFFT = std::make_unique<UT_FFT>(n);
        readSide(mySideValues);
    }
    const CL_Track *shiftTrack = nullptr;
    bool shiftCallback = false;
    if (pitchOn) {
        myPerChunk = false;
        evalFloat(myBase + PARA_PITCHSHIFT, 0, t);
        shiftTrack = third ? third->getTrack("pitchshift") : nullptr;
        shiftCallback = myPerChunk && !shiftTrack;
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    // A scope refused because the interrupt is raised is opened all the
    // same: it is closed before returning.
    if (!interrupt->opStart("Filtering Data")) {
        interrupt->opEnd();
        return severity();
    }
    for (int c = 0; c < myNC; c++) {
        CL_Track &track = *myClip->getTrack(c);
        // A channel out of scope keeps the copied input.
        if (!isTrackScoped(&track))
            continue;
        if (filterOn)
            track.filter(n, w, overlap, discard, gains.data(), nullptr,
                         gainsPerChunk ? filterCallback : nullptr, this, 1,
                         ctx.interrupt);
        // Polled between stages. Leaving by break, not return, makes sure that the scope is closed
        // below.
        if (interrupt->opInterrupt(c * 100 / std::max(1, myNC)))
            break;
        if (side) {
            // Side channels are reused in turn: with two of them, channel 3 takes side channel 1.
            mySide = side->getTrack(c % side->getNumTracks());
            const bool average = mySideValues[0] == 0;
            if (average)
                CHOPsidebandTable(*myFFT, mySide->getData(), mySide->getLength(), n, true,
                                  mySideValues[2], mySideValues[3], mySideValues[4],
                                  mySideValues[1] != 0, sideTable.data());
            track.filter(n, w, overlap, discard, sideTable.data(), nullptr,
                         average ? nullptr : sideCallback, this, 1,
                         ctx.interrupt);
            mySide = nullptr;
        }
        if (interrupt->opInterrupt(c * 100 / std::max(1, myNC)))
            break;
        // A shift of zero skips the stage unless a channel or an expression can vary it along the
        // clip.
        if (pitchOn && (std::fabs(shift) >= 0.00001f || shiftTrack || shiftCallback)) {
            // The window is odd and at least 65 samples: 1102 becomes 1103, and 10 becomes 65.
            int window = std::max(pitchChunk, 65);
            if (window % 2 == 0)
                window++;
            CL_PitchCallback cb = shiftCallback ? pitchCallback : nullptr;
            if (std::fabs(shift) < 0.00001f) {
                track.pitchShift(0.0f, window, shiftTrack, cb, this,
                                 ctx.interrupt);
            } else {
                // The sign is split off so that the loop can count down a positive amount: -2.5
                // runs passes of -1, -1 and -0.5.
                const float sign = shift < 0 ? -1.0f : 1.0f;
                // Whole octaves first, one pass each, then the rest.
                for (float left = std::fabs(shift); left > 0; left -= 1)
                    track.pitchShift(std::min(left, 1.0f) * sign, window, shiftTrack, cb,
                                     this, ctx.interrupt);
            }
        }
        if (interrupt->opInterrupt(c * 100 / std::max(1, myNC)))
            break;
        if (echoOn && !CHOPapplyEcho(taps, track.getData(), track.getLength(), interrupt))
            break;
    }
    interrupt->opEnd();
    // The tail was needed to hold the echoes; Mix now brings the clip back to its input length.
    if (echoOn && remainder == CHOP_ECHO_MIX)
        myClip->cropLength(length, 1);
    return severity();
}

// Creates a channel's carried state with two filters, for the band and sideband stages, and one
// echo. The chunk size and history are computed just as in cookMySlice, which asks for the filters
// with the same two numbers.
std::unique_ptr<CHOP_State> CHOP_ParametricEQ::newState(const char *name, CL_Track *,
                                                        float time)
{
    const int n = CHOPchunkSize(evalInt(myBase + PARA_CHUNK, 0, 0.0f));
    const int h = CHOPchunkHistory(n, evalFloat(myBase + PARA_OVERLAP, 0, time));
    return std::make_unique<CHOP_FilterState>(name, "CHOP_ParametricEQ", 2, 1, n, h);
}

// Cooks the samples start to end. Gain tables and echo taps live in members and are reused by
// later slices, while the filter and echo history belongs to each channel's state. Pre echoes take
// no part, as they would need samples from after the slice.
int CHOP_ParametricEQ::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    for (int i = 1; i < 3; i++)
        if (getInput(i))
            getInputClip(i, ctx);
    if (severity() >= UT_SEVERITY_ERROR || start > end)
        return severity();
    myTime = t;
    myNC = myClip->getNumTracks();
    myC = 0;
    const int first = CHOPabsoluteSample(*myClip, start);
    myI = first;
    const int n = CHOPchunkSize(evalInt(myBase + PARA_CHUNK, 0, 0.0f));
    const float w = myClip->getRate() / float(n);
    const bool filterOn = evalInt(myBase + PARA_FILTERON, 0, 0.0f) != 0;
    const bool echoOn = evalInt(myBase + PARA_ECHOON, 0, 0.0f) != 0;
    const CL_Clip *side = getPresentInputClip(1);
    if (side && side->getNumTracks() < 1)
        side = nullptr;
    const CL_Clip *third = getPresentInputClip(2);
    // An emptied table fails the size or empty test below, so a stage that is switched on again
    // rebuilds its table.
    if (!filterOn)
        myGains.clear();
    if (!echoOn)
        myEchoTaps.clear();
    if (!side)
        mySideTable.clear();

    const int h = CHOPchunkHistory(n, evalFloat(myBase + PARA_OVERLAP, 0, t));
    // Reading C or I rebuilds the gains for every channel of every slice.
    bool perChannel = false;
    // This first evaluation serves two ends: it gives the values for the shared table and shows
    // through myPerChunk whether each channel needs its own.
    if (filterOn) {
        myPerChunk = false;
        float v[6];
        filterValues(v, first);
        perChannel = myPerChunk;
        if ((int)myGains.size() != n || third || perChannel ||
            !std::equal(v, v + 6, myGainValues)) {
            std::copy(v, v + 6, myGainValues);
            myGains.assign((size_t)n, 1.0f);
            CHOPparaFilterTable(v, n, w, myGains.data());
        }
    }
    if (side) {
        readSide(mySideValues);
        if ((int)mySideTable.size() != n || !std::equal(mySideValues, mySideValues + 5, myBuiltSide)) {
            std::copy(mySideValues, mySideValues + 5, myBuiltSide);
            mySideTable.assign((size_t)n, 1.0f);
            if (!myFFT || myFFT->getSize() != n)
                myFFT = std::make_unique<UT_FFT>(n);
            if (mySideValues[0] == 0) {
                const CL_Track *s = side->getTrack(0);
                CHOPsidebandTable(*myFFT, s->getData(), s->getLength(), n, true,
                                  mySideValues[2], mySideValues[3], mySideValues[4],
                                  mySideValues[1] != 0, mySideTable.data());
            }
        }
    }
    // Octave Shift and Pitch Chunk are read, but slices shift no pitch.
    evalFloat(myBase + PARA_PITCHSHIFT, 0, t);
    evalFloat(myBase + PARA_PITCHCHUNK, 0, t);
    int echoLength = 0, postCount = 0;
    if (echoOn) {
        postCount = std::max(0, (int)evalInt(myBase + PARA_POSTNUM, 0, t));
        const float delay = float(samplesOf(evalFloat(myBase + PARA_POSTDELAY, 0, t)));
        const float drop = evalFloat(myBase + PARA_POSTDROP, 0, t);
        // Twice the reach of the last echo, so 3 echoes of 1000 samples give 6000. It is computed
        // as a double and passes the budget check before the cast, which a large count and delay
        // could otherwise overflow.
        const double span = 2.0 * postCount * std::max(0.0f, delay);
        if (!checkSampleBudget(span + 2 * (postCount + 1), std::max(1, myNC)))
            return severity();
        echoLength = (int)span;
        // The streaming echo reads every tap for every sample of the slice.
        const double work = double(end - start + 1) * (postCount + 1) * std::max(1, myNC);
        // The cost is samples times taps times channels: 512 samples, 3 echoes plus one and 2
        // channels make 4096.
        if (!checkFrameBudget(work) || !chargeFrameBudget((int64_t)work))
            return severity();
        const float values[3] = {float(postCount), delay, drop};
        // Even with no post echoes the list holds two numbers, so an empty list means it has not
        // been built since echo was last off.
        if (myEchoTaps.empty() || third || !std::equal(values, values + 3, myEchoValues)) {
            std::copy(values, values + 3, myEchoValues);
            myEchoTaps.assign(2 * ((size_t)postCount + 1), 0.0f);
            for (int k = 1; k <= postCount; k++) {
                // Gain and delay alternate: with a dropoff of 0.5 and a delay of 1000 samples, the
                // second echo puts 0.25 at index 4 and 2000 at index 5.
                myEchoTaps[2 * (size_t)k] = std::pow(drop, float(k));
                myEchoTaps[2 * (size_t)k + 1] = std::floor(float(k) * delay + 0.5f);
            }
        }
    }
    CHOPspectralSlice(
        *this, *in, start, end, myBuffer,
        [&](int c, CHOP_FilterState &state, const float *src, float *out, int m) {
            // Set before filterValues runs, so that an expression using C sees this channel.
            myC = c;
            if (filterOn && perChannel) {
                float v[6];
                filterValues(v, first);
                CHOPparaFilterTable(v, n, w, myGains.data());
            }
            // The stages work in place on this buffer, one after the other, and the source stays
            // as it was.
            myStage.assign(src, src + m);
            if (filterOn) {
                // The band stage uses filter 0 and the sideband stage filter 1. They must not
                // share one, because each carries the history of its own input.
                CL_FFTFilter &f = state.filter(0, n, h);
                f.setGains(myGains.data(), nullptr);
                f.process(m, myStage.data(), myStage.data());
            }
            if (side) {
                // In continuous mode one table serves the channel for the whole slice, built from
                // n side samples starting at the slice's first sample.
                if (mySideValues[0] != 0) {
                    const CL_Track *s = side->getTrack(c % side->getNumTracks());
                    std::vector<float> chunk((size_t)n);
                    const double at = CHOPcontrolValueIndex(*s, first, myClip->getRate());
                    s->evaluate(float(at), float(at + n - 1), chunk.data(), n);
                    CHOPsidebandTable(*myFFT, chunk.data(), n, n, false, mySideValues[2],
                                      mySideValues[3], mySideValues[4], mySideValues[1] != 0,
                                      mySideTable.data());
                }
                CL_FFTFilter &f = state.filter(1, n, h);
                f.setGains(mySideTable.data(), nullptr);
                f.process(m, myStage.data(), myStage.data());
            }
            if (echoOn && state.echo()) {
                CL_Echo &e = *state.echo();
                e.setMaxDelay(echoLength);
                e.setTaps(postCount, myEchoTaps.data());
                e.process(m, myStage.data(), myStage.data());
            }
            std::copy(myStage.begin(), myStage.end(), out);
        });
    return severity();
}
