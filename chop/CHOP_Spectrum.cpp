/*
 * Turns each scoped channel into power and phase channels over its frequency bins, or rebuilds
 * channels from such pairs. cookMyChop() works out a sample range from the parameters and
 * cookMySlice() takes it from the slice; both end in convert(), which picks the transform size,
 * checks the budget and runs toSpectrum() or fromSpectrum(). The two directions share the FFT, the
 * work arrays and the window that prepare() keeps between cooks, so prepare() has to run before
 * those arrays are used. The forward pass multiplies by the window, the inverse one by its
 * reciprocal.
 */
#include "chop/CHOP_Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "math/UT_RealFFT.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// These are offsets added to myBase, the index of the "convert" parameter, so their order has to
// be that of the rows in CHOPgetSpectrumTemplates(). A row moved without its entry here would make
// the cook read a neighbouring parameter.
enum SpecParm { SPEC_CONVERT = 0, SPEC_SEGMENT, SPEC_RELATIVE, SPEC_START, SPEC_END,
                SPEC_MAGSUFFIX, SPEC_PHASESUFFIX };
static_assert(SPEC_PHASESUFFIX == 6, "Spectrum parameters keep their table order");
enum SpecConvert { SPEC_TO_FREQ = 0, SPEC_FROM_FREQ = 1 };
enum SpecUnits { SPEC_ABSOLUTE = 0, SPEC_RELATIVE_ENDS = 1, SPEC_CURRENT = 2, SPEC_SLICE = 3 };
static_assert(SPEC_SLICE == 3 && SPEC_FROM_FREQ == 1, "Spectrum menus keep their positions");

enum { SPEC_ERR_TOO_MANY = 67, SPEC_WARN_UNPAIRED = 125, SPEC_MSG_BIN = 130 };

// A sample index as an int: truncated, the finite range kept (NaN is 0).
long long toIndex(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The bound of 4e18 lies inside the long long range, and so does the difference of two such
    // indices, at most 8e18, so convert() can compute b - a + 1 without overflow.
    return (long long)std::max(-4e18, std::min(4e18, std::trunc(v)));
}

} // namespace

PRM_Template *CHOPgetSpectrumTemplates()
{
    static PRM_Name convertItems[] = {PRM_Name("tofreq", "To Frequency Spectrum"),
                                      PRM_Name("fromfreq", "From Frequency Spectrum"),
                                      PRM_Name()};
    static PRM_ChoiceList convertMenu(PRM_CHOICELIST_SINGLE, convertItems);
    static PRM_Name unitItems[] = {PRM_Name("abs", "Absolute"),
                                   PRM_Name("rel", "Relative to Start/End"),
                                   PRM_Name("cur", "Relative to Current Frame"),
                                   PRM_Name("slice", "Current Time Slice"), PRM_Name()};
    static PRM_ChoiceList unitMenu(PRM_CHOICELIST_SINGLE, unitItems);
    static PRM_Name names[] = {PRM_Name("convert", "Convert"),
                               PRM_Name("segment", "Analyze Segment"),
                               PRM_Name("start", "Start"),
                               PRM_Name("end", "End"), PRM_Name("magsuffix", "Magnitude Suffix"),
                               PRM_Name("phasesuffix", "Phase Suffix")};
    static PRM_Default start(-0.1f), mag(0, "m"), phase(0, "");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Spectrum", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &convertMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[1], PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &CHOPrelativeName(), PRMtwoDefaults, &unitMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], &start, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_STRING, 1, &names[4], &mag),
         PRM_Template(PRM_WORD_STRING, 1, &names[5], &phase)});
    return t;
}

void CHOPspectrumWindow(std::vector<float> &w, int n)
{
    w.resize((size_t)n);
    // The weights climb to 0.54 + 0.44 = 0.98 at the last sample, where the cosine's argument is
    // 0; for n = 2 they are 0.76 and 0.98. A large n starts just above 0.10, and no weight reaches
    // 0, which prepare() needs to take reciprocals.
    for (int i = 0; i < n; i++)
        w[(size_t)i] = (float)(0.54 + 0.44 * std::cos((n - 1 - i) * M_PI / (n + 1)));
}

CHOP_Spectrum::CHOP_Spectrum(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("convert") : -1;
}

CHOP_Spectrum::~CHOP_Spectrum() = default;

UT_RealFFT &CHOP_Spectrum::prepare(int n, int inverted)
{
    if (!myFFT || myFFT->getSize() != n || (int)myWindow.size() != n) {
        // A new size: the old arrays are given back, not kept at their
        // largest.
        myFFT.reset();
        myFFT = std::make_unique<UT_RealFFT>(n);
        std::vector<float>((size_t)n).swap(myBuffer);
        std::vector<float>((size_t)n / 2 + 1).swap(myReal);
        std::vector<float>((size_t)n / 2 + 1).swap(myImag);
        std::vector<float>((size_t)n).swap(myWindow);
        myWindowInverted = -1;
    }
    if (myWindowInverted != inverted) {
        // The window is built anew before any inversion: a change of direction at the same size
        // would otherwise start from weights that are already reciprocals.
        CHOPspectrumWindow(myWindow, n);
        if (inverted)
            for (float &w : myWindow)
                w = 1.0f / w;
        myWindowInverted = inverted;
    }
    size_t floats = 0;
    for (const std::vector<float> *v : {&myBuffer, &myReal, &myImag, &myWindow})
        floats += v->capacity();
    myWorkHeld.set((int64_t)(floats * sizeof(float) + myFFT->heldBytes()));
    return *myFFT;
}

int CHOP_Spectrum::isTimeSliced()
{
    // With the slice entry chosen, the inverse direction still answers 0. The segment toggle plays
    // no part here.
    return evalInt(myBase + SPEC_CONVERT, 0, 0.0f) == SPEC_TO_FREQ &&
           evalInt(myBase + SPEC_RELATIVE, 0, 0.0f) == SPEC_SLICE;
}

int CHOP_Spectrum::transformSize(long long c)
{
    // Finds the smallest power of two that holds c samples, at least 2: c = 1 gives 2, 100 gives
    // 128 and 128 stays 128. As convert() turns away a c above MAX_POINTS, n is never below c
    // there and myBuffer has room for the whole range.
    int n = 2;
    while (n < c && n < MAX_POINTS)
        n *= 2;
    return n;
}

int CHOP_Spectrum::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const double s0 = in->getStart();
    const int L = in->getTrackLength();
    // The output runs at the input's rate: Start and End are converted at
    // that rate on every cook, the first one included.
    myClip->setRate(in->getRate());
    long long a = toIndex(s0), b = toIndex(s0 + L - 1);
    if (evalInt(myBase + SPEC_SEGMENT, 0, 0.0f)) {
        const long long S = toIndex(toSampleLength(evalFloat(myBase + SPEC_START, 0, t)));
        const long long E = toIndex(toSampleLength(evalFloat(myBase + SPEC_END, 0, t)));
        switch (evalInt(myBase + SPEC_RELATIVE, 0, 0.0f)) {
        case SPEC_RELATIVE_ENDS:
            // With s0 = 10, 100 input samples, S = 5 and E = -5, the range is 15 .. 104, or 90
            // samples. End counts from the last sample, so a negative value shortens the range.
            a = toIndex(s0 + S);
            b = toIndex(s0 + L - 1 + E);
            break;
        case SPEC_CURRENT: {
            // At time 2 and rate 60, f is 120, so S = -6 and E = 0 give 114 .. 120. The range
            // moves with time, hence the flag set below.
            const double f = (double)t * in->getRate();
            a = toIndex(S + f);
            b = toIndex(E + f);
            myFlags.timeDependent = 1;
            break;
        }
        default:
            a = S;
            b = E;
            break;
        }
    }
    if (a > b)
        std::swap(a, b);
    return convert(ctx, *in, a, b, 1);
}

int CHOP_Spectrum::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The slice's start and end are offsets into the node's clip, so the clip's start is added to
    // get sample indices; this is done before destroyClip() touches the clip.
    const long long a = toIndex(myClip->getStart() + (double)start);
    const long long b = toIndex(myClip->getStart() + (double)end);
    destroyClip();
    return convert(ctx, *in, a, b, 0);
}

int CHOP_Spectrum::convert(OP_Context &ctx, const CL_Clip &in, long long a, long long b,
                           int setClip)
{
    const long long c = b - a + 1;
    if (c > MAX_POINTS) {
        UTaddError(theFamilyName, SPEC_ERR_TOO_MANY);
        return severity();
    }
    const int n = transformSize(c);
    const int from = evalInt(myBase + SPEC_CONVERT, 0, 0.0f) == SPEC_FROM_FREQ;
    const double length = from ? in.getTrackLength() : (double)c;
    // Each output channel, and the transform with its work arrays: those
    // of this size are held already; another size takes its own and gives
    // the held ones back.
    const double channels = (from ? 1.0 : 2.0) * std::max(1, in.getNumTracks());
    const double work = myFFT && myFFT->getSize() == n
                            ? 0.0
                            : std::max(0.0, (double)WORK_BYTES_PER_POINT * n -
                                                    (double)myWorkHeld.get());
    if (!checkSampleBudget(length, channels, work))
        return severity();
    if (setClip) {
        myClip->setRate(in.getRate());
        myClip->setStart(from ? in.getStart() : (float)a);
        myClip->setTrackLength((int)length);
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    if (interrupt->opStart("Performing Spectral Transform")) {
        if (from)
            fromSpectrum(in, n, interrupt);
        else
            toSpectrum(in, a, b, n, interrupt);
    }
    interrupt->opEnd();
    return severity();
}

void CHOP_Spectrum::toSpectrum(const CL_Clip &in, long long a, long long b, int n,
                               UT_Interrupt *interrupt)
{
    const float t = 0.0f;
    UT_String magSuffix, phaseSuffix;
    evalString(magSuffix, myBase + SPEC_MAGSUFFIX, 0, t, 1);
    evalString(phaseSuffix, myBase + SPEC_PHASESUFFIX, 0, t, 1);
    const std::string ms = magSuffix.buffer() ? magSuffix.buffer() : "";
    const std::string ps = phaseSuffix.buffer() ? phaseSuffix.buffer() : "";
    const int c = (int)(b - a + 1);
    // myBuffer outlives the cook and may hold earlier samples, so once prepare() has sized it, the
    // tail is cleared: with c = 100 and n = 128, samples 100 .. 127 become 0.
    UT_RealFFT &fft = prepare(n, 0);
    // The padding past the range.
    std::fill(myBuffer.begin() + c, myBuffer.end(), 0.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%4.2f", myClip->getRate() / n);
    UTaddMessage(theFamilyName, SPEC_MSG_BIN, text);
    const int count = in.getNumTracks();
    for (int i = 0; i < count; i++) {
        if (interrupt->opInterrupt(100 * i / count))
            break;
        const CL_Track &src = *in.getTrack(i);
        if (!isTrackScoped(&src))
            continue;
        in.evaluate(src, (float)a, (float)b, myBuffer.data(), c);
        // Sample j takes weight j of the n-long window even when c is below n; fromSpectrum()
        // applies the reciprocal at the same index.
        for (int j = 0; j < c; j++)
            myBuffer[(size_t)j] *= myWindow[(size_t)j];
        fft.forward(myBuffer.data(), myReal.data(), myImag.data());
        CL_Track *mag = ms.empty() ? nullptr : myClip->addTrack((src.getName() + ms).c_str());
        CL_Track *phase = ps.empty() ? nullptr : myClip->addTrack((src.getName() + ps).c_str());
        // Bins 0 .. N/2, as far as the channel reaches (a one-sample range
        // has room for bin 0 only); zeros after them.
        for (CL_Track *out : {mag, phase}) {
            if (!out)
                continue;
            const int len = out->getLength();
            // With 100 samples in the track and n = 128, 65 bins are written and samples 65 .. 99
            // become 0.
            const int bins = std::min(n / 2 + 1, len);
            float *d = out->getData();
            for (int k = 0; k < bins; k++) {
                const float re = myReal[(size_t)k], im = myImag[(size_t)k];
                // Kept as it always was: the power is scaled by N.
                d[k] = out == mag ? (re * re + im * im) * n : std::atan2(im, re);
            }
            std::fill(d + bins, d + len, 0.0f);
        }
    }
}

void CHOP_Spectrum::fromSpectrum(const CL_Clip &in, int n, UT_Interrupt *interrupt)
{
    UT_String magSuffix, phaseSuffix;
    evalString(magSuffix, myBase + SPEC_MAGSUFFIX, 0, 0.0f, 1);
    evalString(phaseSuffix, myBase + SPEC_PHASESUFFIX, 0, 0.0f, 1);
    const std::string ms = magSuffix.buffer() ? magSuffix.buffer() : "";
    const std::string ps = phaseSuffix.buffer() ? phaseSuffix.buffer() : "";
    const std::string magPattern = "*" + ms, phasePattern = "*" + ps;
    std::vector<const CL_Track *> mags, phases;
    // A star before a long suffix compares up to the suffix's length at
    // every position of a name: the matches are charged to the budget.
    for (int i = 0; i < in.getNumTracks(); i++) {
        const CL_Track *tr = in.getTrack(i);
        // Magnitudes are tested first, so a name that fits both patterns is a magnitude and never
        // a phase.
        if (matchesNamePattern(tr->getName(), magPattern.c_str(), nullptr))
            mags.push_back(tr);
        else if (matchesNamePattern(tr->getName(), phasePattern.c_str(), nullptr))
            phases.push_back(tr);
    }
    // A name with its trailing suffix taken off (an empty suffix takes
    // nothing off).
    auto stripped = [](const char *name, const UT_String &suffix) {
        UT_String s(name);
        s.replaceSuffix(suffix, UT_String());
        return std::string(s.buffer() ? s.buffer() : "");
    };
    const int L = in.getTrackLength();
    UT_RealFFT &fft = prepare(n, 1);
    int pairs = 0;
    const int half = n / 2;
    for (size_t m = 0; m < mags.size(); m++) {
        if (interrupt->opInterrupt((int)(100 * m / mags.size())))
            break;
        const std::string base = stripped(mags[m]->getName(), magSuffix);
        const CL_Track *partner = nullptr;
        // Channels pair by what is left of the name: with suffixes m and p, chan1m and chan1p both
        // come down to chan1. The first phase channel that fits is taken.
        for (const CL_Track *p : phases)
            if (stripped(p->getName(), phaseSuffix) == base) {
                partner = p;
                break;
            }
        if (!partner)
            continue;
        pairs++;
        // Bins past the spectrum channels' samples count as 0.
        const float *mag = mags[m]->getData(), *phase = partner->getData();
        for (int k = 0; k <= half; k++) {
            // Undoes the forward scaling: re = 3, im = 4 and n = 4 are stored as 25 * 4 = 100, and
            // sqrt(100 / 4) gives back the amplitude 5. The test on k guards the read, as the
            // tracks may be shorter than n / 2 + 1 samples.
            const float mk = k < L ? std::sqrt(mag[k] / n) : 0.0f;
            const float pk = k < L ? phase[k] : 0.0f;
            myReal[(size_t)k] = mk * std::cos(pk);
            myImag[(size_t)k] = mk * std::sin(pk);
        }
        // The other half is the conjugate mirror of this one.
        fft.inverse(myReal.data(), myImag.data(), myBuffer.data());
        CL_Track *out = myClip->addTrack(base.c_str());
        float *d = out->getData();
        // Samples past the transform are 0.
        const int filled = std::min(L, n);
        // myWindow holds reciprocals here, from prepare(n, 1). With L = 100 and n = 64, 64 samples
        // are written and the other 36 cleared.
        for (int i = 0; i < filled; i++)
            d[i] = myBuffer[(size_t)i] * myWindow[(size_t)i];
        std::fill(d + filled, d + out->getLength(), 0.0f);
    }
    // Comparing with both lists catches a leftover on either side: 3 magnitudes and 2 phases that
    // make 2 pairs raise the warning.
    if (pairs != (int)mags.size() || pairs != (int)phases.size())
        UTaddWarning(theFamilyName, SPEC_WARN_UNPAIRED);
}
