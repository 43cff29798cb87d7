/*
 * Turns each scoped channel into an outline of its signal, by one of two methods.
 * CHOPenvelopeDecay runs a follower that jumps to new extremes and falls back towards the signal;
 * CHOPenvelopeWindow takes one extreme per window and joins them. A whole-clip cook can use
 * either, and runs the decay forwards and backwards. A sliced cook uses the forward decay alone
 * and keeps the follower in a CHOP_EnvelopeState per channel, so that it carries on from slice to
 * slice. Both functions also return the mean of the transformed input, which normalise needs for
 * power envelopes.
 */
#include "chop/CHOP_Envelope.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "math/UT_Floor.h"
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

// Offsets from myBase, which is the index of the first template, "method".
enum EnvelopeParm { EN_METHOD = 0, EN_BOUNDS, EN_WIDTH, EN_INTERP, EN_NORM, EN_RESAMPLE, EN_RATE };
static_assert(EN_RATE == 6, "Envelope parameters keep their table order");
// Ids that link the table in CHOPgetEnvelopeVariables to the switch in evalVariableValue.
enum EnvelopeVar { ENV_C = 200, ENV_NC = 201 };

// A sample of -3 becomes 3 as magnitude and 9 as power; for the other bounds it stays -3, so the
// sign counts when extremes are compared.
float envTransform(float x, int bounds)
{
    if (bounds == CHOP_ENV_MAGNITUDE)
        return std::fabs(x);
    if (bounds == CHOP_ENV_POWER)
        return x * x;
    return x;
}

// a is beyond b: larger, or smaller when following minima.
inline bool envBeyond(float a, float b, bool minima) { return minima ? a < b : a > b; }

// One step of the follower: e is the envelope, and k the share of its distance to the signal that
// the next step keeps. A sample beyond e is taken at once and resets k to 1. Otherwise k shrinks
// first and then scales the distance, so the fall speeds up: from e = 1 with the signal at 0 and d
// = 0.5, e goes to 0.5 (k 0.5) and then 0.125 (k 0.25). When e equals y both are left alone.
inline void envFollow(float y, float &k, float &e, float d, bool minima)
{
    if (envBeyond(y, e, minima)) {
        k = 1;
        e = y;
    } else if (e != y) {
        k = k - k * d;
        e = (e - y) * k + y;
    }
}

} // namespace

const CH_LocalVariable *CHOPgetEnvelopeVariables()
{
    static const CH_LocalVariable v[] = {{"C", ENV_C, 0}, {"NC", ENV_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetEnvelopeTemplates()
{
    static PRM_Name methodName("method", "Type");
    static PRM_Name boundsName("bounds", "Envelope Bounds");
    static PRM_Name widthName("width", "Envelope Width");
    static PRM_Name interpName("interp", "Interpolate");
    static PRM_Name normName("norm", "Normalize Power Envelope");
    static PRM_Name resampleName("resample", "Resample Envelope");
    static PRM_Name rateName("samplerate", "Sample Rate");
    static PRM_Name methodItems[] = {PRM_Name("exp", "Exponential Decay"),
                                     PRM_Name("window", "Local Maximum Window"), PRM_Name()};
    static PRM_Name boundsItems[] = {PRM_Name("mag", "Magnitude"),
                                     PRM_Name("power", "Signal Power"),
                                     PRM_Name("min", "Maximum Values"),
                                     PRM_Name("max", "Minimum Values"), PRM_Name()};
    static PRM_Name interpItems[] = {PRM_Name("none", "None"), PRM_Name("linear", "Linear"),
                                     PRM_Name("cubic", "Cubic"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_ChoiceList boundsMenu(PRM_CHOICELIST_SINGLE, boundsItems);
    static PRM_ChoiceList interpMenu(PRM_CHOICELIST_SINGLE, interpItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // The order here must match EnvelopeParm, because the cooks find each parameter by its offset.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Envelope", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_MENU, 1, &boundsName, PRMzeroDefaults, &boundsMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &widthName, PRMhalfDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_MENU, 1, &interpName, PRMzeroDefaults, &interpMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &normName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &resampleName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &rateName, &sixty, nullptr, &rateRange)});
    return t;
}

int CHOP_EnvelopeState::load(std::istream &is, int binary, int version)
{
    if (!CHOP_State::load(is, binary, version))
        return 0;
    // All four values are read and checked before any field changes, so a short or bad record
    // leaves the follower as it was.
    float v[4];
    for (float &f : v)
        if (binary ? !UTread(is, &f, 1) : !(is >> f))
            return 0;
    // A NaN in e would never leave the follower: comparisons with it are false, and each decay
    // step gives NaN again.
    for (float f : v)
        if (!std::isfinite(f))
            return 0;
    k = v[0];
    e = v[1];
    p = v[2];
    b = v[3];
    return 1;
}

// Follows x into out, going forwards and, with bothSides, backwards as well. L may differ from n,
// in which case several follower values are gathered into one output bin. With a state, the
// follower starts from it and is written back after the forward pass. Returns false when
// interrupted, and out may then be only partly filled.
bool CHOPenvelopeDecay(const float *x, int n, float *out, int L, float w, int bounds,
                       CHOP_EnvelopeState *state, bool bothSides, float &mean, float &lastY,
                       float &lastB, UT_Interrupt *boss)
{
    mean = 0;
    lastY = 0;
    lastB = 0;
    if (n <= 0 || L <= 0)
        return true;
    const bool minima = bounds == CHOP_ENV_MINIMA;
    const bool resampling = L != n;
    // Output samples per input sample. w counts output samples, so w / g is the width in input
    // samples: with w = 30, n = 100 and L = 50, g is 0.5, the width is 60 and d about 0.0056.
    const double g = (double)L / n;
    // A width under one input sample follows the signal instead of
    // decaying by more than all of the distance.
    const float d = w / g > 0.3333 ? (float)(0.3333 / (w / g)) : 1.0f;
    float k = 1, e = 0, b = 0;
    double p = g;
    // Only the fraction of the saved position is kept, because each call's out begins again at bin
    // 0.
    if (state) {
        k = state->k;
        e = state->e;
        b = state->b;
        p = state->p != 0 ? std::fmod((double)state->p, 1.0) : 0.0;
    }
    long long bin = (long long)std::floor(p);
    double sum = 0;
    float y = 0;
    bool interrupted = false;
    for (int i = 0; i < n; i++) {
        // First asks at sample 65535, so shorter signals run without polling.
        if (boss && (i & 0xffff) == 0xffff && boss->opInterrupt()) {
            interrupted = true;
            break;
        }
        p = (i + 1) * g;
        y = envTransform(x[i], bounds);
        sum += y;
        envFollow(y, k, e, d, minima);
        if (!resampling) {
            out[i] = e;
            b = e;
            continue;
        }
        if (envBeyond(e, b, minima))
            b = e;
        const long long nb = (long long)std::floor(p);
        // The sample that moves p into a new bin has already been merged into the old one. With n
        // = 4 and L = 2, p runs 0.5, 1, 1.5, 2: samples 0 and 1 go to bin 0, samples 2 and 3 to
        // bin 1.
        if (nb != bin) {
            if (bin >= 0 && bin < L)
                out[bin] = b;
            b = 0;
            bin = nb;
        }
    }
    lastY = y;
    lastB = b;
    if (state) {
        state->k = k;
        state->e = e;
        state->p = (float)p;
        state->b = b;
    }
    if (resampling)
        for (long long j = std::max(0LL, bin); j < L; j++)
            out[j] = b;
    // The backward pass gives the envelope a rise ahead of each peak to match the fall behind it,
    // and keeps the more extreme of the two passes. For 0, 0, 1 with d = 0.5, forwards gives 0, 0,
    // 1 and backwards 0.125, 0.5, 1, which is the result. It starts a fresh follower, after the
    // state has been saved.
    if (bothSides && !interrupted) {
        k = 1;
        e = 0;
        b = 0;
        if (!resampling) {
            for (int j = L; j-- > 0;) {
                envFollow(envTransform(x[j], bounds), k, e, d, minima);
                if (envBeyond(e, out[j], minima))
                    out[j] = e;
            }
        } else {
            // Bins come from i * g here, not (i + 1) * g, and the bin test precedes the merge. In
            // the example of four samples and two bins, the samples therefore fall into the same
            // bins as they did forwards.
            long long cur = (long long)std::floor((n - 1) * g);
            for (int i = n; i-- > 0;) {
                envFollow(envTransform(x[i], bounds), k, e, d, minima);
                const long long nb = (long long)std::floor(i * g);
                if (nb != cur) {
                    if (cur >= 0 && cur < L && envBeyond(b, out[cur], minima))
                        out[cur] = b;
                    b = 0;
                    cur = nb;
                }
                if (envBeyond(e, b, minima))
                    b = e;
            }
            if (cur >= 0 && cur < L && envBeyond(b, out[cur], minima))
                out[cur] = b;
        }
    }
    mean = (float)(sum / n);
    return !interrupted;
}

// Reduces x to one extreme per window in vals, then spreads those values over out as steps, lines
// or a cubic. The windows are measured in input samples (v) while reading and in output samples
// (w) while writing.
void CHOPenvelopeWindow(const float *x, int n, float *out, int L, float w, int bounds,
                        int interp, float &mean)
{
    mean = 0;
    if (n <= 0 || L <= 0)
        return;
    const bool minima = bounds == CHOP_ENV_MINIMA;
    w = std::max(1.0f, w);
    const double v = L == n ? (double)w : (double)w * n / L;
    const long long c = (long long)std::ceil(n / v);
    std::vector<float> vals;
    vals.reserve((size_t)std::min<long long>(c + 2, n + 2));
    double sum = 0, end = v;
    bool open = false;
    float cur = 0;
    for (int i = 0; i < n; i++) {
        const float y = envTransform(x[i], bounds);
        sum += y;
        if (!open || envBeyond(y, cur, minima))
            cur = y;
        open = true;
        // The sample that reaches the end still belongs to the window it closes. With v = 3 and n
        // = 10, the windows are samples 0 to 3, 4 to 6 and 7 to 9. Adding v to end, instead of
        // restarting from i, keeps fractional widths from drifting.
        if (i >= end) {
            if ((long long)vals.size() < c + 2)
                vals.push_back(cur);
            open = false;
            end += v;
        }
    }
    // The last window, cut short by the end of the signal, keeps its own
    // extreme, so that no input sample is left out of the envelope.
    if (open && (long long)vals.size() < c + 2)
        vals.push_back(cur);
    mean = (float)(sum / n);
    const int count = (int)vals.size();
    // vals cannot be empty here: n is positive, so at least one window was closed or left open at
    // the end.
    const float last = vals.back();
    if (interp == 0) {
        // Each window's value up to its end; the samples after the last
        // end hold the last value.
        int from = 0;
        for (int j = 0; j < count && from < L; j++) {
            const int to = std::min(UTtruncInt(std::floor((j + 1) * (double)w + 0.5)), L - 1);
            for (int s = from; s < to; s++)
                out[s] = vals[(size_t)j];
            from = std::max(from, to);
        }
        for (int s = from; s < L; s++)
            out[s] = last;
        return;
    }
    // The output sample at the middle of window j, rounded: for w = 3 the centres are 2, 5, 8.
    auto centre = [&](int j) { return UTtruncInt(std::floor(w / 2.0 + j * (double)w + 0.5)); };
    if (interp == 1) {
        int from = 0;
        float prev = 0;
        for (int j = 0; j < count && from < L; j++) {
            const int cj = std::min(centre(j), L - 1);
            // Neighbouring segments share their centre sample. A span of 0 occurs once the centres
            // are clamped to the last sample, and takes the value directly to avoid dividing by
            // zero.
            const int span = cj - from;
            for (int s = from; s <= cj; s++)
                out[s] = span > 0 ? prev + (vals[(size_t)j] - prev) * (float)(s - from) / span
                                  : vals[(size_t)j];
            prev = vals[(size_t)j];
            from = cj;
        }
        for (int s = from; s < L; s++)
            out[s] = last;
        return;
    }
    // Cubic: Hermite segments between the centres, the slope at each the
    // difference of its neighbours over two windows (the ends repeat). Each
    // window's value sits at its own centre, as with Linear: shifting the
    // values one slot on, with the first repeated, would make the cubic
    // envelope lag the signal by a whole window. The slots after the last
    // window hold its value: the segment from the last centre to the next
    // slot's runs on to the end of the output.
    auto at = [&](int j) { return vals[(size_t)std::min(std::max(j, 0), count - 1)]; };
    const int c0 = std::min(centre(0), L - 1);
    for (int s = 0; s <= c0; s++)
        out[s] = vals[0];
    int lastCentre = c0;
    for (int j = 0; j < count; j++) {
        const int a = centre(j), bC = centre(j + 1);
        // A centre at or past the last sample has nothing after it to fill; the segment before it,
        // or the opening hold, has already reached the end.
        if (a >= L - 1)
            break;
        // The neighbours lie two windows apart, so dividing by 2 * w gives a slope per output
        // sample: values 1 and 7 at w = 3 give 1.
        const float s0 = (at(j + 1) - at(j - 1)) / (2 * w);
        const float s1 = (at(j + 2) - at(j)) / (2 * w);
        const int stop = std::min(bC, L - 1);
        // Local coordinates keep the single-precision cubic accurate.
        CLcubicFill(stop - a, out + a + 1, 0.0f, at(j), s0, (float)(bC - a), at(j + 1), s1);
        lastCentre = stop;
    }
    for (int s = lastCentre + 1; s < L; s++)
        out[s] = last;
}

CHOP_Envelope::CHOP_Envelope(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

std::unique_ptr<CHOP_State> CHOP_Envelope::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_EnvelopeState>(name);
}

float CHOP_Envelope::getSliceRate()
{
    if (evalInt(myBase + EN_RESAMPLE, 0, 0.0f))
        return evalFloat(myBase + EN_RATE, 0, 0.0f);
    return getOutputRate();
}

float CHOP_Envelope::evalVariableValue(int index)
{
    switch (index) {
    case ENV_C: return (float)myC;
    case ENV_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Evaluated for each channel and not once per cook, since the expression may use the variables C
// and NC. myC must be set first.
float CHOP_Envelope::width(float t)
{
    return (float)toSampleLength(evalFloat(myBase + EN_WIDTH, 0, t));
}

// Scales out by the input's mean power over the envelope's mean square: a mean of 1 with every
// sample at 2 gives f = 0.25 and samples of 0.5. A silent envelope gives f = 0 and is left alone,
// as is any f within 1e-5 of zero. Returns false when interrupted, with the samples scaled so far
// left scaled.
bool CHOP_Envelope::normalise(float *out, int L, float mean, UT_Interrupt *boss)
{
    if (L <= 0)
        return true;
    double s = 0;
    for (int i = 0; i < L; i++) {
        if (boss && (i & 0xffff) == 0xffff && boss->opInterrupt())
            return false;
        s += (double)out[i] * out[i];
    }
    const double f = s > 0 ? mean / (s / L) : 0.0;
    if (f >= -1e-5 && f <= 1e-5)
        return true;
    for (int i = 0; i < L; i++) {
        if (boss && (i & 0xffff) == 0xffff && boss->opInterrupt())
            return false;
        out[i] = (float)(out[i] * f);
    }
    return true;
}

int CHOP_Envelope::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    const int resample = evalInt(myBase + EN_RESAMPLE, 0, 0.0f);
    if (resample) {
        const float r = evalFloat(myBase + EN_RATE, 0, t);
        if (r >= -1e-5f && r <= 1e-5f) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
        // Keeps the duration at the new rate, rounded up: 101 samples at 60 become 51 at 30. The
        // budget is checked before the old clip is destroyed and the new one sized.
        const double length = std::ceil(in->getTrackLength() / (double)in->getRate() * r);
        if (!checkSampleBudget(length, in->getNumTracks()))
            return severity();
        destroyClip();
        myClip->copyAttributes(*in);
        myClip->setRate(r);
        myClip->setStart(in->getStart());
        myClip->setTrackLength((int)length);
        for (int i = 0; i < in->getNumTracks(); i++)
            myClip->addTrack(*in->getTrack(i), 0, in->getTrack(i)->getName());
    } else {
        destroyClip();
        copyInputClip(*myClip, 0, ctx);
    }
    const int bounds = evalInt(myBase + EN_BOUNDS, 0, 0.0f);
    const int norm = evalInt(myBase + EN_NORM, 0, 0.0f);
    const int method = evalInt(myBase + EN_METHOD, 0, 0.0f);
    const int interp = evalInt(myBase + EN_INTERP, 0, 0.0f);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    myNC = in->getNumTracks();
    mySteady = 1;
    UT_Interrupt *boss = ctx.interrupt;
    boss->opStart("Calculating Envelope");
    const int L = myClip->getTrackLength();
    for (int i = 0; i < myNC && i < myClip->getNumTracks(); i++) {
        myC = i;
        // From here on an interrupt breaks out of the loop and does not return, so that opEnd
        // still matches opStart.
        if (boss->opInterrupt(100 * i / std::max(1, myNC)))
            break;
        const CL_Track &src = *in->getTrack(i);
        CL_Track &out = *myClip->getTrack(i);
        if (!isTrackScoped(&src)) {
            out.copyFrom(src, 1, 0);
            continue;
        }
        const float w = width(t);
        float mean = 0, lastY = 0, lastB = 0;
        if (method == 0) {
            const bool done = CHOPenvelopeDecay(src.getData(), src.getLength(), out.getData(), L,
                                                std::floor(w + 0.5f), bounds, nullptr, true, mean,
                                                lastY, lastB, boss);
            // One channel is enough to clear mySteady for the whole cook. Without resampling,
            // lastB is the follower's final value, so the test asks whether it has settled on the
            // signal.
            if (std::fabs(lastY - lastB) >= 0.001f)
                mySteady = 0;
            if (!done)
                break;
        } else {
            CHOPenvelopeWindow(src.getData(), src.getLength(), out.getData(), L, w, bounds,
                               interp, mean);
        }
        if (bounds == CHOP_ENV_POWER && norm && !normalise(out.getData(), L, mean, boss))
            break;
    }
    boss->opEnd();
    return severity();
}

// Extends the envelope over output samples start to end, both included. The method is not read: a
// backward pass would need samples that follow the slice, so the decay runs forwards from the
// saved state.
int CHOP_Envelope::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    const int bounds = evalInt(myBase + EN_BOUNDS, 0, 0.0f);
    const int norm = evalInt(myBase + EN_NORM, 0, 0.0f);
    mySteady = 1;
    myNC = in->getNumTracks();
    const double r = myClip->getRate();
    // A start before the clip is cut to 0: start -2 and end 7 give first 0 and n 8.
    const int first = std::max(0, start);
    const int n = end - first + 1;
    if (n <= 0 || r == 0)
        return severity();
    std::vector<float> &x = mySliceInput;
    if (!reserveForSlice(x, n))
        return severity();
    x.assign((size_t)n, 0.0f);
    // The slice's first and last times as input sample positions. With output at 30, input at 60
    // and the clip starting at 0, output samples 10 to 19 map to 20 to 38. The input is thus
    // resampled before the decay, which runs with equal lengths.
    const double a = ((double)myClip->getStart() + first) / r * in->getRate();
    const double b = ((double)myClip->getStart() + end) / r * in->getRate();
    for (int i = 0; i < myNC; i++) {
        myC = i;
        const CL_Track &src = *in->getTrack(i);
        if (!isTrackScoped(&src))
            continue;
        CL_Track *out = myClip->getTrack(src.getName());
        // The decay writes up to index end, so a track too short for it is skipped.
        if (!out || end >= out->getLength())
            continue;
        // The state is found by channel name, so a channel keeps its envelope when its position
        // changes. It is added on the first slice that needs it.
        auto *state = dynamic_cast<CHOP_EnvelopeState *>(findState(src.getName()));
        if (!state)
            state = dynamic_cast<CHOP_EnvelopeState *>(addState(src.getName(), out, t));
        if (!state)
            continue;
        in->evaluate(src, (float)a, (float)b, x.data(), n);
        float mean = 0, lastY = 0, lastB = 0;
        CHOPenvelopeDecay(x.data(), n, out->getData() + first, n,
                          std::floor(width(t) + 0.5f), bounds, state, false, mean, lastY,
                          lastB);
        if (std::fabs(lastY - lastB) >= 0.001f)
            mySteady = 0;
        // The mean covers this slice alone, so each slice gets its own scale. The state is already
        // saved, so the scaling does not feed back into the follower.
        if (bounds == CHOP_ENV_POWER && norm)
            normalise(out->getData() + first, n, mean, nullptr);
    }
    return severity();
}
