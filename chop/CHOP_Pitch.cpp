/*
 * Turns input audio into low-rate control channels through a pitch detector: a pitch and a level
 * for each input channel, or one level per frequency division. Both cooks get the hop and window
 * from computeWindow, gather the parameters in a Settings, push it into a detector, feed that
 * detector hop by hop and let store write the results. The whole-clip cook uses one detector for
 * all channels and resets it for each, while the slice cook keeps one in each channel's state so
 * that analysis runs on from slice to slice. Output tracks are found by name, so getChannelNames
 * and the lookups must agree on names and order.
 */
#include "chop/CHOP_Pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_PitchDetector.h"
#include "math/UT_FFT.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase, so each entry must sit where CHOPgetPitchTemplates puts its template; the
// rate, last of the 26 templates, is 25.
enum PitchParm {
    PIT_MODE = 0, PIT_FREQRES, PIT_MINLEVEL, PIT_PRANGE, PIT_DIVMODE, PIT_DIVISION,
    PIT_SMOOTHPITCH, PIT_HARMONIC, PIT_HARMERROR, PIT_HARMCORRECT, PIT_LIMITBAND,
    PIT_BANDWIDTH, PIT_NEIGHBOR, PIT_FLOATBAND, PIT_USEHINT, PIT_PITCHHINT, PIT_HINTBIAS,
    PIT_SMOOTHJUMPS, PIT_MAXJUMP, PIT_PITCHNAME, PIT_LEVELNAME, PIT_OUTPUT, PIT_REFFREQ,
    PIT_PADJUST, PIT_VADJUST, PIT_RATE
};
// Stops the build when an entry is added or dropped before PIT_RATE. Two entries that trade places
// still pass, so a reordering has to be matched against the template list by hand.
static_assert(PIT_RATE == 25, "Pitch parameters keep their table order");

// The values are menu positions as evalInt returns them, so modeItems and outItems below must list
// their entries in this same order.
enum PitchMode { PITCH_SINGLE = 0, PITCH_MULTI = 1 };
enum PitchOutput { PITCH_FREQ = 0, PITCH_MULT = 1, PITCH_OCTAVE = 2, PITCH_MIDI = 3 };
static_assert(PITCH_MULTI == 1 && PITCH_MIDI == 3, "Pitch menus keep their positions");

// trunc of a double into int range (0 for what is not finite).
int truncInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined: 1e12 gives 2147483647.
    return (int)std::max(-2147483647.0, std::min(2147483647.0, std::trunc(v)));
}

// Whether the frame's budget is spent. Each block transforms a whole
// window, up to millions of samples: the clock is read at every block
// rather than every few interrupt polls, so that a large window stops close
// to the frame's seconds (the refusal counts as a stop of the cook).
bool frameSpent(UT_FrameBudget *budget)
{
    // Without a budget the cook is never stopped here.
    if (!budget || budget->checkClock())
        return false;
    budget->poll();
    return true;
}

} // namespace

// Builds the list on the first call and returns the same one afterwards. The templates take the
// addresses of the names, menus, defaults and ranges, which is why these are static.
PRM_Template *CHOPgetPitchTemplates()
{
    static PRM_Name modeItems[] = {PRM_Name("single", "Single Dominant Frequency"),
                                   PRM_Name("multi", "Multiple Frequencies"), PRM_Name()};
    static PRM_ChoiceList modeMenu(PRM_CHOICELIST_SINGLE, modeItems);
    static PRM_Name stepItems[] = {PRM_Name("linear", "Linear Divisions"),
                                   PRM_Name("log", "Logarithmic Divisions"), PRM_Name()};
    static PRM_ChoiceList stepMenu(PRM_CHOICELIST_SINGLE, stepItems);
    static PRM_Name outItems[] = {PRM_Name("freq", "Raw Frequency"),
                                  PRM_Name("mult", "Relative To Frequency"),
                                  PRM_Name("octave", "Octave Shift From Frequency"),
                                  PRM_Name("midi", "MIDI Notes"), PRM_Name()};
    static PRM_ChoiceList outMenu(PRM_CHOICELIST_SINGLE, outItems);
    static PRM_Name names[] = {
        PRM_Name("mode", "Pitch Mode"), PRM_Name("freqres", "Freq. Resolution"),
        PRM_Name("minlevel", "Minimum Level"), PRM_Name("prange", "Pitch Range"),
        PRM_Name("divmode", "Pitch Step"), PRM_Name("division", "Pitch Divisions"),
        PRM_Name("smoothpitch", "Smooth Pitch Changes"),
        PRM_Name("harmonic", "Harmonic Detection"), PRM_Name("harmerror", "Harmonic Error"),
        PRM_Name("harmcorrect", "Harmonic Frequency Correction"),
        PRM_Name("limitband", "Limit Bandwidth"), PRM_Name("bandwidth", "Bandwidth"),
        PRM_Name("neighbor", "Select Neighboring Frequencies"),
        PRM_Name("floatband", "Neighbor Bandwidth"), PRM_Name("usehint", "Use Pitch Hint"),
        PRM_Name("pitchhint", "Pitch Hint"), PRM_Name("hintbias", "Hint Bias"),
        PRM_Name("smoothjumps", "Smooth Octave Jumps"),
        PRM_Name("maxjump", "Max Octave Jump"), PRM_Name("pitchname", "Pitch Suffix"),
        PRM_Name("levelname", "Level Suffix"), PRM_Name("output", "Pitch Output"),
        PRM_Name("reffreq", "Reference Frequency"), PRM_Name("padjust", "Pitch Adjust"),
        PRM_Name("vadjust", "Volume Adjust")};
    static PRM_Default &five = CHOPfiveDefault();
    static PRM_Default minLevel(0.2f), twelve(12), hint(220), maxJump(0.7f), ref(440);
    static PRM_Default &rate = CHOPsixtyDefault();
    static PRM_Default prange[] = {PRM_Default(220), PRM_Default(440)};
    static PRM_Default band[] = {PRM_Default(50), PRM_Default(400)};
    static PRM_Default pitchName(0, "pitch"), levelName(0, "vol");
    // Used for the lower end of a range: restricted as well as shown. The upper ends carry the UI
    // flag alone, and adjust has no restricted end at all.
    const int hard = PRM_RANGE_RESTRICTED | PRM_RANGE_UI;
    static PRM_Range res(hard, 1, PRM_RANGE_UI, 40),
        range40(hard, 1, PRM_RANGE_UI, 40), div(hard, 1, PRM_RANGE_UI, 24),
        band1000(hard, 0, PRM_RANGE_UI, 1000),
        floatband(hard, 0.001f, PRM_RANGE_UI, 4), four(hard, 0, PRM_RANGE_UI, 4),
        adjust(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1);
    static PRM_Range &rates = CHOPsampleRateRange();
    // The page sizes 7 + 12 + 7 cover the 26 templates in order, so moving or adding a template
    // means changing its page's count as well as the PitchParm entry.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Pitch", 7}, {"Detect", 12}, {"Channel", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &modeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], &five, nullptr, &res),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], &minLevel, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_FLOAT, 2, &names[3], prange, nullptr, &range40),
         PRM_Template(PRM_WORD_INT, 1, &names[4], PRMoneDefaults, &stepMenu),
         PRM_Template(PRM_WORD_INT, 1, &names[5], &twelve, nullptr, &div),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[6], PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[8], PRMpointOneDefaults, nullptr, &PRMrange23),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[9], PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[10], PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 2, &names[11], band, nullptr, &band1000),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[12], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[13], PRMoneDefaults, nullptr, &floatband),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[14], PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[15], &hint, nullptr, &band1000),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[16], PRMoneDefaults, nullptr, &four),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[17], PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[18], &maxJump, nullptr, &four),
         PRM_Template(PRM_WORD_STRING, 1, &names[19], &pitchName),
         PRM_Template(PRM_WORD_STRING, 1, &names[20], &levelName),
         PRM_Template(PRM_WORD_MENU, 1, &names[21], PRMzeroDefaults, &outMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[22], &ref, nullptr, &band1000),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[23], PRMzeroDefaults, nullptr, &adjust),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[24], PRMoneDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_FLOAT, 1, &CHOPrateName(), &rate, nullptr, &rates)});
    return t;
}

// Everything a cook reads once and hands to each channel's detector.
struct CHOP_Pitch::Settings {
    int mode = PITCH_SINGLE;
    int smooth = 1;
    int output = PITCH_FREQ;
    float minLevel = 0;
    float lo = 0, hi = 0;
    int count = 1, logarithmic = 0;
    int neighbor = 0, harmonic = 0, correct = 0, jumps = 0, useHint = 0;
    float floatBand = 1, harmError = 0.1f, maxJump = 0.7f, hint = 0, hintBias = 1;
    float reference = 1;
    float pitchAdjust = 0, volumeAdjust = 1;
    std::string pitchName, levelName;
};

CHOP_PitchState::CHOP_PitchState(const char *name) : CHOP_State(name, -1) {}
CHOP_PitchState::~CHOP_PitchState() = default;

CHOP_Pitch::CHOP_Pitch(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TrackRebuild(parent, name, type)
{
    // All PIT_ offsets are added to the index of "mode", the first template of the list. Without a
    // parameter list the base is -1.
    myBase = getParmList() ? getParmList()->getParmIndex("mode") : -1;
}

CHOP_Pitch::~CHOP_Pitch() = default;

// Read at time 0, as computeWindow does for slices, so an animated rate does not alter the slice
// rate.
float CHOP_Pitch::getSliceRate() { return (float)evalInt(myBase + PIT_RATE, 0, 0.0f); }

// The hop is input samples per output sample; the window is a power of two, at least 64 and the
// hop, doubled until a bin is no wider than the resolution. For r = 44100, R = 60 and a resolution
// of 5, the hop is 735 and n first reaches 1024. Its bins of 43.07 Hz need a factor of 9, rounded
// up to 16, so the window is 16384 with bins of 2.69 Hz.
int CHOP_Pitch::computeWindow(double r, float t, int rounded, int &hop, int &window)
{
    // The whole-clip cook reads the rate at its time; slices run at the
    // slice rate, the rate at time 0.
    const double R = evalInt(myBase + PIT_RATE, 0, rounded ? t : 0.0f);
    // Written as !(r > 0) so that a NaN rate fails the test as well.
    if (!(r > 0) || !std::isfinite(r) || !(R > 0)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return 0;
    }
    // The two cooks can differ by one: r = 100 and R = 60 give 1.67, a hop of 2 when rounded and 1
    // when truncated.
    const double h = rounded ? std::trunc(r / R + 0.5) : std::trunc(r / R);
    const double res = std::max(1.0f, evalFloat(myBase + PIT_FREQRES, 0, t));
    double n = 64;
    // Doubling goes on until n passes the transform's limit, so an impossible request leaves n too
    // large and is refused below.
    while (n < h && n <= UT_FFT::MAX_SIZE)
        n *= 2;
    // The quotient is above 1 here, so its ceiling is at least 2 and m can start there.
    if (r / n > res) {
        const double f = std::ceil((r / n) / res);
        double m = 2;
        while (m < f && n * m <= UT_FFT::MAX_SIZE)
            m *= 2;
        n *= m;
    }
    // The detector holds six arrays of the window for each channel.
    if (n > UT_FFT::MAX_SIZE) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Pitch: a window of more than %d samples is needed; lower the "
                      "input rate or raise the resolution.",
                      (int)UT_FFT::MAX_SIZE);
        UTaddError(theFamilyName, CHOP_ERR_TEXT, text);
        return 0;
    }
    if (!checkSampleBudget(n, 6.0))
        return 0;
    // A rate above the input's can make h zero, and the hop is then one sample. After the size
    // test n is at least h, so both casts fit an int and a hop never exceeds the window.
    hop = (int)std::max(1.0, h);
    window = (int)n;
    return 1;
}

// Menus and toggles are read at time 0 and most values at t, so switching a mode cannot be
// animated while levels, ranges and adjustments can.
void CHOP_Pitch::readSettings(Settings &s, double r, float t)
{
    s.mode = evalInt(myBase + PIT_MODE, 0, 0.0f);
    s.smooth = evalInt(myBase + PIT_SMOOTHPITCH, 0, 0.0f);
    s.output = evalInt(myBase + PIT_OUTPUT, 0, 0.0f);
    s.minLevel = evalFloat(myBase + PIT_MINLEVEL, 0, t);
    UT_String text;
    evalString(text, myBase + PIT_PITCHNAME, 0, t, 1);
    // The buffer may be null, which must not reach std::string; it counts as an empty suffix and
    // switches that output off.
    s.pitchName = text.buffer() ? text.buffer() : "";
    evalString(text, myBase + PIT_LEVELNAME, 0, t, 1);
    s.levelName = text.buffer() ? text.buffer() : "";
    const float nyquist = (float)(r / 2);
    char limit[64];
    std::snprintf(limit, sizeof limit, "%4.2f", nyquist);
    if (s.mode == PITCH_MULTI) {
        const float a = evalFloat(myBase + PIT_PRANGE, 0, t);
        const float b = evalFloat(myBase + PIT_PRANGE, 1, t);
        s.lo = std::min(a, b);
        s.hi = std::max(a, b);
        // Past the Nyquist frequency the divisions keep the range their
        // channels are named by; the detector reads no bin beyond it.
        if (s.lo > nyquist || s.hi > nyquist)
            UTaddWarning(theFamilyName, 127, limit);
        // At least one division is kept, since the count sizes the tracks and the names.
        s.count = std::max(1, truncInt(evalFloat(myBase + PIT_DIVISION, 0, t)));
        s.logarithmic = evalInt(myBase + PIT_DIVMODE, 0, 0.0f) == 1;
    } else {
        s.lo = 0;
        // Without a band limit the upper edge is the full input rate, which lies beyond the
        // Nyquist frequency by design. Only the lower edge is therefore worth a warning in this
        // mode.
        s.hi = (float)r;
        if (evalInt(myBase + PIT_LIMITBAND, 0, 0.0f)) {
            const int a = evalInt(myBase + PIT_BANDWIDTH, 0, t);
            const int b = evalInt(myBase + PIT_BANDWIDTH, 1, t);
            s.lo = (float)std::min(a, b);
            s.hi = (float)std::max(a, b);
        }
        if (s.lo > nyquist)
            UTaddWarning(theFamilyName, 127, limit);
        s.neighbor = evalInt(myBase + PIT_NEIGHBOR, 0, 0.0f);
        s.jumps = evalInt(myBase + PIT_SMOOTHJUMPS, 0, 0.0f);
        s.harmonic = evalInt(myBase + PIT_HARMONIC, 0, 0.0f);
        s.floatBand = evalFloat(myBase + PIT_FLOATBAND, 0, t);
        s.useHint = evalInt(myBase + PIT_USEHINT, 0, 0.0f);
        s.hint = (float)evalInt(myBase + PIT_PITCHHINT, 0, t);
        s.hintBias = evalFloat(myBase + PIT_HINTBIAS, 0, t);
        s.maxJump = evalFloat(myBase + PIT_MAXJUMP, 0, t);
        s.harmError = evalFloat(myBase + PIT_HARMERROR, 0, t);
        s.correct = evalInt(myBase + PIT_HARMCORRECT, 0, 0.0f);
    }
    // Kept as it always was: the reference is read as a whole number.
    const int ref = evalInt(myBase + PIT_REFFREQ, 0, 0.0f);
    // A zero reference becomes 1 so that the ratio and octave outputs do not divide by zero.
    s.reference = ref == 0 ? 1.0f : (float)ref;
    s.pitchAdjust = evalFloat(myBase + PIT_PADJUST, 0, t);
    s.volumeAdjust = evalFloat(myBase + PIT_VADJUST, 0, t);
    // The warnings go to the node before an input's cook clears them.
    severity();
}

// With divisions the single-pitch settings are left as the detector has them; they are all set
// again once the mode goes back to single.
void CHOP_Pitch::applySettings(CL_PitchDetector &d, const Settings &s) const
{
    d.setBandMode(s.mode == PITCH_MULTI);
    d.setMinLevel(s.minLevel);
    if (s.mode == PITCH_MULTI) {
        d.setBands(s.lo, s.hi, s.count, s.logarithmic);
        return;
    }
    d.setRange(s.lo, s.hi);
    d.setNeighbor(s.neighbor, s.floatBand);
    d.setOctaveJumps(s.jumps, s.maxJump);
    d.setHarmonic(s.harmonic, s.correct, s.harmError);
    d.setHint(s.useHint, s.hint, s.hintBias);
}

// Works in place on an already scaled level. Raw frequency passes through unchanged.
void CHOP_Pitch::convert(const Settings &s, float &pitch, float &level) const
{
    switch (s.output) {
    case PITCH_MULT:
        pitch = pitch / s.reference;
        break;
    case PITCH_OCTAVE:
        // With a reference of 440, a pitch of 880 gives 1 and 220 gives -1. No pitch gives 0, the
        // same value as the reference itself, because the logarithm of zero is not finite.
        pitch = pitch > 0 ? std::log2(pitch / s.reference) : 0.0f;
        break;
    case PITCH_MIDI: {
        // Kept as it always was: 440 Hz is note 60, not 69.
        if (pitch > 0) {
            // Adding 0.5 before floor rounds to the nearest note: with no adjustment 880 Hz is 12
            // + 60 = 72 and 220 Hz is 48.
            const double note =
                std::floor(12 * std::log2(pitch / 440.0) + s.pitchAdjust + 60 + 0.5);
            pitch = (float)std::min(127.0, std::max(0.0, note));
        } else {
            // Note 0 is a valid result of the clamp above, so -1 marks the absence of a pitch.
            pitch = -1;
        }
        // A level of 0.5 with a volume adjust of 1 is 63.5 + 0.5, stored as 64. A value that is
        // not finite becomes 0.
        const double v = std::floor(s.volumeAdjust * (double)level * 127 + 0.5);
        level = (float)(std::isfinite(v) ? std::min(127.0, std::max(0.0, v)) : 0.0);
        break;
    }
    default:
        break;
    }
}

// Lists the outputs input channel by input channel: pitch then level in single mode, all divisions
// of a channel in a row otherwise. The cooks index the division names as channel * count +
// division, so this order must not change. The list stays empty without an input or when both
// suffixes are empty.
void CHOP_Pitch::getChannelNames(std::vector<std::string> &names, OP_Context &ctx)
{
    names.clear();
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return;
    const float t = ctx.time;
    UT_String pitchName, levelName;
    evalString(pitchName, myBase + PIT_PITCHNAME, 0, t, 1);
    evalString(levelName, myBase + PIT_LEVELNAME, 0, t, 1);
    const std::string ps = pitchName.buffer() ? pitchName.buffer() : "";
    const std::string ls = levelName.buffer() ? levelName.buffer() : "";
    // The division names do not contain the suffixes, yet two empty suffixes switch the divisions
    // off too.
    if (ps.empty() && ls.empty())
        return;
    if (evalInt(myBase + PIT_MODE, 0, 0.0f) != PITCH_MULTI) {
        for (int k = 0; k < in->getNumTracks(); k++) {
            const std::string c = in->getTrack(k)->getName();
            if (!ps.empty())
                names.push_back(c + ps);
            if (!ls.empty())
                names.push_back(c + ls);
        }
        return;
    }
    const float a = evalFloat(myBase + PIT_PRANGE, 0, t);
    const float b = evalFloat(myBase + PIT_PRANGE, 1, t);
    const double lo = std::min(a, b), hi = std::max(a, b);
    const int count = std::max(1, truncInt(evalFloat(myBase + PIT_DIVISION, 0, t)));
    // The product is taken in double, so a huge division count cannot overflow before the budget
    // sees it.
    if (!checkSampleBudget(1, (double)count * in->getNumTracks()))
        return;
    const bool log = evalInt(myBase + PIT_DIVMODE, 0, 0.0f) == 1;
    // Both ends of the range are divisions, hence count - 1 steps: 220 to 440 in 12 linear
    // divisions steps by 20. The logarithmic step is a factor, here the 11th root of 2, about
    // 1.065. A single division sits at lo.
    const double step = count > 1 ? (log ? std::pow(hi / lo, 1.0 / (count - 1))
                                         : (hi - lo) / (count - 1))
                                  : (log ? 1.0 : 0.0);
    for (int k = 0; k < in->getNumTracks(); k++) {
        const std::string c = in->getTrack(k)->getName();
        double f = lo;
        for (int d = 0; d < count; d++) {
            // The frequency is cut to a whole number, so close divisions can share a name: 220 to
            // 225 in 12 linear divisions yields 220 three times.
            names.push_back(c + std::to_string(truncInt(f)));
            f = log ? f * step : f + step;
        }
    }
}

// Builds names just as getChannelNames does in single mode; a change to one has to be made in
// both.
void CHOP_Pitch::findTracks(const char *channel, const Settings &s, CL_Track *&pitch,
                            CL_Track *&level) const
{
    const std::string c = channel;
    pitch = s.pitchName.empty() ? nullptr : myClip->getTrack((c + s.pitchName).c_str());
    level = s.levelName.empty() ? nullptr : myClip->getTrack((c + s.levelName).c_str());
}

// The caller passes j of zero or more; the upper end is checked here against each track's length.
// Null tracks are skipped.
void CHOP_Pitch::store(CL_PitchDetector &d, const Settings &s, int j, int fed, int window,
                       CL_Track *pitch, CL_Track *level,
                       const std::vector<CL_Track *> &bands)
{
    // Without smoothing the window holds only the fed samples, so the level is raised by window /
    // fed: 16384 / 735 is about 22.3. A shorter last hop gets a larger factor. The max keeps fed =
    // 0 from dividing by zero.
    const float scale = s.smooth ? 1.0f : (float)window / (float)std::max(1, fed);
    if (s.mode == PITCH_MULTI) {
        const float *v = d.getBandLevels();
        for (size_t b = 0; b < bands.size() && (int)b < d.getBandCount(); b++)
            if (bands[b] && j < bands[b]->getLength())
                (*bands[b])(j) = v[b] * scale;
        return;
    }
    float p = 0, l = 0;
    d.getResult(&p, &l);
    // Scaling has to come before convert, which rounds and clamps the level to 0..127 for MIDI.
    if (!s.smooth)
        l *= scale;
    convert(s, p, l);
    if (pitch && j < pitch->getLength())
        (*pitch)(j) = p;
    if (level && j < level->getLength())
        (*level)(j) = l;
}

// Analyses the whole input in one go: checks and sizes first, then creates zeroed tracks, then
// runs the channels one after another through the shared detector. An interrupt or a spent frame
// leaves the samples not yet reached at zero.
int CHOP_Pitch::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Without either suffix there is no channel to fill: the cook stops
    // before it reads (or warns of) anything the analysis would use.
    UT_String pitchName, levelName;
    evalString(pitchName, myBase + PIT_PITCHNAME, 0, t, 1);
    evalString(levelName, myBase + PIT_LEVELNAME, 0, t, 1);
    auto empty = [](const UT_String &text) { return !text.buffer() || !*text.buffer(); };
    if (empty(pitchName) && empty(levelName))
        return severity();
    Settings s;
    const double r = in->getRate();
    int hop = 1, window = 64;
    if (!computeWindow(r, t, 1, hop, window))
        return severity();
    readSettings(s, r, t);
    std::vector<std::string> &names = myNames;
    getChannelNames(names, ctx);
    const double R = evalInt(myBase + PIT_RATE, 0, t);
    const int L = in->getTrackLength();
    // A partial last hop still gets an output sample: 1000 input samples with a hop of 735 make 2.
    // An empty input makes 1.
    const double outLength = std::max(1.0, std::ceil((double)L / hop));
    // An error raised while naming must stop the cook here, since the division loop below indexes
    // names without a bounds check.
    if (severity() >= UT_SEVERITY_ERROR || !checkSampleBudget(outLength, (double)names.size()))
        return severity();
    myClip->setRate((float)R);
    myClip->setTrackLength((int)outLength);
    // The start goes from input samples to seconds and then to output samples.
    myClip->setStart((float)(in->getStart() / r * R));
    // A repeated name makes one track. Divisions that share it all write there, and the highest
    // one is what remains.
    for (const std::string &n : names)
        if (!myClip->getTrack(n.c_str()))
            myClip->addTrack(n.c_str())->constant(0);
    // Kept between cooks of the same window, put back as built.
    const float binWidth = (float)(r / window);
    // The bin width is compared as well, because the same window at another input rate covers
    // different frequencies.
    if (!myDetector || myDetectorWindow != window || myDetectorBinWidth != binWidth) {
        myDetector = std::make_unique<CL_PitchDetector>(window, binWidth);
        myDetectorWindow = window;
        myDetectorBinWidth = binWidth;
    } else {
        myDetector->restart();
    }
    CL_PitchDetector &d = *myDetector;
    d.clearFrom(0);
    applySettings(d, s);
    const int n = myClip->getTrackLength();
    // With smoothing the steps begin about half a window early, which centres the window on its
    // output sample. For R = 60, r = 44100 and a window of 16384, 0.5 - 11.15 truncates to -10; by
    // the end of step 0, 11 hops or 8085 samples are in, close to the half of 8192.
    const int j0 = s.smooth ? truncInt(0.5 - 0.5 * R * window / r) : 0;
    UT_Interrupt *interrupt = ctx.interrupt;
    // A scope the raised interrupt refuses is opened all the same and closed
    // below, so the interrupt's depth comes back to where it was.
    bool stop = !interrupt->opStart("Detecting Pitch");
    const int perChannel = s.mode == PITCH_MULTI ? s.count : 0;
    std::vector<CL_Track *> &bands = myBands;
    UT_FrameBudget *budget = ctx.cookingBudget();
    for (int c = 0; c < in->getNumTracks() && !stop; c++) {
        const CL_Track &src = *in->getTrack(c);
        CL_Track *pitch = nullptr, *level = nullptr;
        bands.clear();
        if (s.mode == PITCH_MULTI) {
            for (int b = 0; b < perChannel; b++)
                bands.push_back(myClip->getTrack(names[(size_t)(c * perChannel + b)].c_str()));
        } else {
            findTracks(src.getName(), s, pitch, level);
        }
        // Each channel's analysis starts afresh: with smoothing the detector
        // is never cleared between hops, so without this the first windows
        // of a channel would still hold the previous channel's tail.
        d.reset(0);
        applySettings(d, s);
        long long pos = 0;
        float lastPitch = 0, lastLevel = 0;
        for (int j = j0; j < n; j++) {
            // The progress is the share of channels finished, 25 for the second of four.
            if (interrupt->opInterrupt((int)(100LL * c / std::max(1, in->getNumTracks()))) ||
                frameSpent(budget)) {
                stop = true;
                break;
            }
            // Ends at the input's last sample: a length of 1000 with a hop of 735 feeds 735, then
            // 265, then 0.
            const int fed = (int)std::max(0LL, std::min<long long>(hop, L - pos));
            if (fed == 0) {
                // The input ran out (only with smoothing, whose window
                // starts hops early): the last pitch and level carry on,
                // and the divisions read the detector as the last samples
                // left it, unscaled, since nothing more is fed.
                if (j < 0)
                    continue;
                if (s.mode != PITCH_MULTI) {
                    if (pitch)
                        (*pitch)(j) = lastPitch;
                    if (level)
                        (*level)(j) = lastLevel;
                } else if (s.smooth) {
                    store(d, s, j, 0, window, pitch, level, bands);
                }
                continue;
            }
            // Without smoothing each output sample depends on its own hop alone.
            if (!s.smooth)
                d.clearFrom(0);
            d.process(fed, src.getData() + pos, nullptr);
            pos += fed;
            // The early steps only fill the window; they have no output sample to write.
            if (j < 0)
                continue;
            store(d, s, j, fed, window, pitch, level, bands);
            // Read back after store, so the value carried past the input's end is already
            // converted and is not converted twice.
            if (pitch)
                lastPitch = (*pitch)(j);
            if (level)
                lastLevel = (*level)(j);
        }
    }
    interrupt->opEnd();
    return severity();
}

// Tries to have the detector ready before the first slice. When no window can be had it stays
// null, and cookMySlice makes it later.
std::unique_ptr<CHOP_State> CHOP_Pitch::newState(const char *name, CL_Track *track,
                                                 float time)
{
    auto state = std::make_unique<CHOP_PitchState>(name);
    const CL_Clip *in = track ? track->getClip() : nullptr;
    int hop = 0, window = 0;
    if (in && computeWindow(in->getRate(), time, 1, hop, window)) {
        state->myDetector = std::make_unique<CL_PitchDetector>(
            window, (float)(in->getRate() / window));
        state->myWindow = window;
    }
    return state;
}

// Each hop ends at its output sample, with no look-ahead as in the whole-clip cook. The detectors
// are not reset here, so with smoothing a window reaches back into earlier slices.
int CHOP_Pitch::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const double r = in->getRate();
    int hop = 0, window = 0;
    // A truncated hop below 2 or an empty slice leaves the tracks untouched.
    if (!computeWindow(r, t, 0, hop, window) || hop < 2 || start > end)
        return severity();
    Settings s;
    readSettings(s, r, t);
    // Each channel's detector holds a level per division, whatever names
    // the division channels get.
    if (s.mode == PITCH_MULTI &&
        !checkSampleBudget(1, (double)s.count * std::max(1, in->getNumTracks())))
        return severity();
    const double R = myClip->getRate();
    const int count = end - start + 1;
    // Checked before the resize, and it also precedes the int product count * hop passed to
    // evaluate.
    if (!checkSampleBudget((double)count * hop, 1.0))
        return severity();
    myScratch.resize((size_t)count * hop);
    if (s.mode == PITCH_MULTI) {
        getChannelNames(myNames, ctx);
        if (severity() >= UT_SEVERITY_ERROR)
            return severity();
    }
    std::vector<CL_Track *> bands;
    UT_FrameBudget *budget = ctx.cookingBudget();
    for (int c = 0; c < in->getNumTracks(); c++) {
        const CL_Track &src = *in->getTrack(c);
        auto *state = dynamic_cast<CHOP_PitchState *>(findState(src.getName()));
        if (!state)
            continue;
        // newState rounds the hop and this cook truncates it, so the windows can differ: a hop of
        // 65 needs 128 samples where 64 needs 64. A new detector starts without the earlier
        // samples.
        if (!state->myDetector || state->myWindow != window) {
            state->myDetector = std::make_unique<CL_PitchDetector>(window, (float)(r / window));
            state->myWindow = window;
        }
        CL_PitchDetector &d = *state->myDetector;
        // Set again for every slice, because the detector outlives it and the parameters may have
        // changed since.
        applySettings(d, s);
        CL_Track *pitch = nullptr, *level = nullptr;
        bands.clear();
        if (s.mode == PITCH_MULTI) {
            for (int b = 0; b < s.count; b++) {
                const size_t at = (size_t)c * s.count + b;
                // A missing name gives a null track, which keeps bands lined up with the
                // detector's divisions.
                bands.push_back(at < myNames.size() ? myClip->getTrack(myNames[at].c_str())
                                                    : nullptr);
            }
        } else {
            findTracks(src.getName(), s, pitch, level);
        }
        // The input samples that end at each output sample of the slice.
        const double a1 = myClip->getStart() + start, a2 = myClip->getStart() + end;
        // With R = 60, r = 44100, a hop of 735 and output samples 0 to 1, this reads input
        // positions -734 to 735: 1470 samples, two whole hops.
        in->evaluate(src, (float)(a1 / R * r - (hop - 1)), (float)(a2 / R * r),
                     myScratch.data(), count * hop);
        for (int j = start; j <= end; j++) {
            // The rest of this channel's slice and the channels after it keep what their tracks
            // held.
            if (frameSpent(budget))
                return severity();
            if (!s.smooth)
                d.clearFrom(0);
            d.process(hop, myScratch.data() + (size_t)(j - start) * hop, nullptr);
            store(d, s, j, hop, window, pitch, level, bands);
        }
    }
    return severity();
}
