/*
 * Filters the channels of the first input with a table of per-bin gains, over a whole clip or
 * slice by slice. readValues gathers the shift and band gains from the parameters, then lets
 * channels of the second input replace them, and CHOPbandResponse turns them into the table. Each
 * cook clears two flags and reads the values once. Expressions that touch the chunk or channel
 * variables raise the flags through evalVariableValue, and the flags decide how often the table is
 * rebuilt. The slice cook also keeps its table between calls, together with the values it compares
 * to detect a change.
 */
#include "chop/CHOP_BandEQ.h"

#include <algorithm>
#include <cmath>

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

// Offsets from myBase, in the order in which CHOPgetBandEQTemplates adds the parameters: the gains
// fill 2 to 15, so the chunk menu lands on 16. A parameter added or moved there must be matched
// here.
enum BandParm { BAND_BASE = 0, BAND_SHAPE = 1, BAND_GAIN0 = 2, BAND_CHUNK = 16,
                BAND_OVERLAP = 17, BAND_DISCARD = 18 };
enum BandVar {
    BAND_V_N = CHOP_CHUNK_V_N,
    BAND_V_I = CHOP_CHUNK_V_I,
    BAND_V_C = CHOP_CHUNK_V_C,
    BAND_V_NC = CHOP_CHUNK_V_NC
};

// Each token is both a parameter name and the name of the control channel that readValues looks
// up, so its position must stay the band's number k. The names are rounded: band 7 is centred on
// 10 x 2^7 = 1280 Hz and is called b1k.
const char *const theTokens[CHOP_BAND_COUNT] = {"b10",  "b20", "b40", "b80", "b160",
                                                "b320", "b640", "b1k", "b2k", "b5k",
                                                "b10k", "b20k", "b41k", "b82k"};
const char *const theLabels[CHOP_BAND_COUNT] = {"10 Hz",  "20 Hz",  "40 Hz",  "80 Hz",
                                                "160 Hz", "320 Hz", "640 Hz", "1 KHz",
                                                "2 KHz",  "5 KHz",  "10 KHz", "20 KHz",
                                                "41 KHz", "82 KHz"};

// The whole-clip cook's chunk discard.
constexpr float WHOLE_DISCARD = 0.2f;

} // namespace

void CHOPbandResponse(float base, int shape, const float *gains, int n, float w, float *table)
{
    if (n < 2 || !table)
        return;
    // Ones first, so that an unusable width or shift still leaves a filled table and a band with
    // gain 1 can be skipped.
    std::fill(table, table + n, 1.0f);
    const int half = n / 2;
    if (!(w > 0) || !std::isfinite(base))
        return;
    const bool box = shape == CHOP_BAND_BOX;
    // How far a band reaches from f, as a frequency ratio: half an octave each way for a box, a
    // whole octave for a bell, so neighbouring bells overlap.
    const double r = box ? 1.4142137 : 2.0;
    const double lr = std::log(r);
    double f = 10.0 * std::pow(2.0, double(base));
    double upper = 0;
    // Stops once a band has reached the middle bin, since later bands lie higher still. With w = 1
    // and no shift, box band 0 covers bins 0 to 15 (14.14 + 1.5, truncated) and band 1 covers 15
    // to 29, while bell band 0 covers 5 to 21.
    for (int k = 0; k < CHOP_BAND_COUNT && upper < half; k++, f *= 2) {
        const double lower = box ? upper : std::trunc(f / r / w + 0.5);
        // Set before the gain test, because the next box takes it as its lower edge even when this
        // band is skipped.
        upper = std::trunc(r * f / w + 1.5);
        const float g = gains[k];
        if (g == 1.0f)
            continue;
        // Bands past the table (a huge Base Shift, a tiny bin width: bins
        // too far for an int) or of no size set nothing.
        const double top = std::min(upper, double(half)), bottom = std::max(lower, 0.0);
        if (!(bottom <= top))
            continue;
        const int b1 = (int)top;
        const int b0 = (int)bottom;
        // A box sets every bin it covers, the mean included; a bell adds
        // nothing at bin 0, which lies infinitely far below f in log
        // frequency.
        for (int b = box ? b0 : std::max(1, b0); b <= b1; b++) {
            if (box) {
                // The bin shared by two boxes is written by both, so the higher band wins unless
                // its gain is 1.
                table[b] = g;
            } else {
                // x is 0 at the centre and 3 an octave away, where the bell has fallen to
                // exp(-4.5), about 0.011. Only the excess g - 1 is added, so overlapping bells sum
                // on top of the flat 1: a lone band with gain 3 gives 1 + 2 = 3 at its centre.
                const double x = (std::log(b * double(w)) - std::log(f)) * 3.0 / lr;
                table[b] += float((g - 1.0) * std::exp(-0.5 * x * x));
            }
        }
    }
    // The upper bins stand for negative frequencies and must mirror the lower ones for a real
    // signal to stay real. With n = 8, bins 7, 6 and 5 copy 1, 2 and 3, while 0 and 4 have no
    // partner.
    for (int j = 1; j < half; j++)
        table[n - j] = table[j];
}

int CHOPbandSliceChunk(int a, int n, float overlap, float discard, int history)
{
    // With n = 1024 and both fractions at 0.1 the step is 10.24 samples, so sample 100 falls in
    // chunk 9.
    const double step = double(n) * double(discard) * double(overlap);
    if (!(step > 0) || !std::isfinite(step))
        return CHOPsliceChunkNumber(a, n, history);
    const double i = std::floor(double(a) / step);
    // A tiny step can push the quotient past the range of int, where the conversion is undefined,
    // so it is clamped first.
    return (int)std::max(-2147483647.0, std::min(2147483647.0, i));
}

const CH_LocalVariable *CHOPgetBandEQVariables()
{
    return CHOPchunkFilterVariables();
}

PRM_Template *CHOPgetBandEQTemplates()
{
    static PRM_Name shapeItems[] = {PRM_Name("gauss", "Gaussian"), PRM_Name("box", "Box"),
                                    PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapeItems);
    static PRM_Name baseName("base", "Base Shift"), shapeName("shape", "Filter Shape"),
        chunkName("chunk", "Filter Chunk"), overlapName("overlap", "Chunk Overlap"),
        discardName("discard", "Chunk Discard");
    // The templates are given the addresses of these names, so the vector is filled completely
    // before it is used and must not grow afterwards.
    static std::vector<PRM_Name> bandNames = [] {
        std::vector<PRM_Name> v;
        for (int k = 0; k < CHOP_BAND_COUNT; k++)
            v.emplace_back(theTokens[k], theLabels[k]);
        return v;
    }();
    static PRM_Default &chunk = CHOPfiveDefault();
    static PRM_Range baseRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Range &fractionRange = CHOPfractionRange();
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_FLOAT, 1, &baseName, PRMzeroDefaults, nullptr, &baseRange),
            PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMzeroDefaults, &shapeMenu)};
        for (int k = 0; k < CHOP_BAND_COUNT; k++)
            own.emplace_back(PRM_WORD_FLOAT, 1, &bandNames[(size_t)k], PRMoneDefaults, nullptr,
                             &baseRange);
        own.emplace_back(PRM_WORD_MENU, 1, &chunkName, &chunk, &CHOPchunkMenu());
        own.emplace_back(PRM_WORD_FLOAT, 1, &overlapName, PRMpointOneDefaults, nullptr,
                         &fractionRange);
        own.emplace_back(PRM_WORD_FLOAT, 1, &discardName, PRMpointOneDefaults, nullptr,
                         &fractionRange);
        // The page sizes add up to the entries in own: 8 + 8 + 3 = 19.
        return CHOPbuildTemplates({{"Low", 8}, {"High", 8}, {"Digital", 3}}, own);
    }();
    return t;
}

CHOP_BandEQ::CHOP_BandEQ(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    // Index of the first parameter, to which the other lookups add their BAND_ offset.
    myBase = getParmList() ? getParmList()->getParmIndex("base") : -1;
    // The first slice builds the response.
    std::fill(myLastGains, myLastGains + CHOP_BAND_COUNT, -10000.0f);
}

float CHOP_BandEQ::evalVariableValue(int index)
{
    switch (index) {
    case BAND_V_N: myPerChunk = true; return (float)myN;
    case BAND_V_I: myPerChunk = true; return (float)myI;
    case BAND_V_C: myPerChannel = true; return (float)myC;
    case BAND_V_NC: return (float)myNC;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Needs myTime, myClip and the variable fields set beforehand, since expressions may read them.
// Only the control channels depend on position.
void CHOP_BandEQ::readValues(float &base, float *gains, int position)
{
    const float t = myTime;
    base = evalFloat(myBase + BAND_BASE, 0, t);
    for (int k = 0; k < CHOP_BAND_COUNT; k++)
        gains[k] = evalFloat(myBase + BAND_GAIN0 + k, 0, t);
    if (const CL_Clip *ctl = getPresentInputClip(1)) {
        // Read at the chunk's offset from the track start, in seconds.
        const double rate = myClip->getRate();
        if (const CL_Track *track = CHOPfindControlTrack(ctl, "base"))
            base = CHOPcontrolValue(*track, position, rate);
        for (int k = 0; k < CHOP_BAND_COUNT; k++)
            if (const CL_Track *track = CHOPfindControlTrack(ctl, theTokens[k]))
                gains[k] = CHOPcontrolValue(*track, position, rate);
    }
}

void CHOP_BandEQ::build(int n, float w, float *table, int position)
{
    // Evaluates the parameters afresh, so expressions see the current myI and myC.
    float base = 0, gains[CHOP_BAND_COUNT];
    readValues(base, gains, position);
    CHOPbandResponse(base, evalInt(myBase + BAND_SHAPE, 0, 0.0f), gains, n, w, table);
}

void CHOP_BandEQ::chunkCallback(void *data, int n, float w, float *a, float *, int position,
                                int chunk)
{
    auto *node = static_cast<CHOP_BandEQ *>(data);
    // Stored before build, whose expressions may read it. The channel index was already set by the
    // loop in cookMyChop.
    node->myI = chunk;
    node->build(n, w, a, position);
}

int CHOP_BandEQ::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // The control clip is requested here, where the context is at hand; readValues later uses
    // getPresentInputClip, which takes none.
    if (getInput(1))
        getInputClip(1, ctx);
    myTime = t;
    myNC = myClip->getNumTracks();
    const int n = CHOPchunkSize(evalInt(myBase + BAND_CHUNK, 0, 0.0f));
    myN = n;
    myI = myC = 0;
    const float overlap = evalFloat(myBase + BAND_OVERLAP, 0, t);
    // Width of one bin in Hz: a rate of 44100 with n = 1024 gives about 43.07.
    const float w = myClip->getRate() / float(n);
    std::vector<float> table((size_t)n, 1.0f);
    myPerChunk = myPerChannel = false;
    float base = 0, gains[CHOP_BAND_COUNT];
    // A trial read for chunk 0 of channel 0: its values are dropped and only the flags it raises
    // count.
    readValues(base, gains, 0);
    const bool perChunk = myPerChunk || getPresentInputClip(1);
    // The chunk callback rebuilds the table with myC already set, so it covers variation by
    // channel as well.
    const bool perChannel = myPerChannel && !perChunk;
    if (!perChunk && !perChannel)
        build(n, w, table.data(), 0);
    for (int c = 0; c < myNC; c++) {
        myC = c;
        if (perChannel)
            build(n, w, table.data(), 0);
        CL_Track &track = *myClip->getTrack(c);
        if (isTrackScoped(&track))
            track.filter(n, w, overlap, WHOLE_DISCARD, table.data(), nullptr,
                         perChunk ? chunkCallback : nullptr, this, 1,
                         ctx.interrupt);
    }
    return severity();
}

std::unique_ptr<CHOP_State> CHOP_BandEQ::newState(const char *name, CL_Track *, float time)
{
    // Worked out just as in cookMySlice, so the state starts with the chunk size and history the
    // slices ask for.
    const int n = CHOPchunkSize(evalInt(myBase + BAND_CHUNK, 0, 0.0f));
    const int h = CHOPchunkHistory(n, evalFloat(myBase + BAND_OVERLAP, 0, time));
    return std::make_unique<CHOP_FilterState>(name, "CHOP_BandEQ", 1, 0, n, h);
}

int CHOP_BandEQ::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const CL_Clip *in = CHOPspectralSliceInput(*this, ctx, start, end);
    if (!in)
        return severity();
    const bool control = getPresentInputClip(1) != nullptr;
    myTime = t;
    myNC = myClip->getNumTracks();
    myC = 0;
    const int n = CHOPchunkSize(evalInt(myBase + BAND_CHUNK, 0, 0.0f));
    myN = n;
    // Compared before the resize: a table of another size describes other bins and must be rebuilt
    // even if no gain has moved.
    const bool resized = (int)myTable.size() != n;
    if (resized)
        myTable.assign((size_t)n, 1.0f);
    const int h = CHOPchunkHistory(n, evalFloat(myBase + BAND_OVERLAP, 0, t));
    const float discard = evalFloat(myBase + BAND_DISCARD, 0, t);
    // The chunk index and the control input's time come from the slice's
    // absolute first sample: the slice engine hands offsets into the clip,
    // and in range mode it moves the clip to each slice, so the offset alone
    // is 0 at every slice and a changing control would never be followed.
    const int first = CHOPabsoluteSample(*myClip, start);
    myI = CHOPbandSliceChunk(first, n, evalFloat(myBase + BAND_OVERLAP, 0, t), discard, h);
    const float w = myClip->getRate() / float(n);
    myPerChunk = myPerChannel = false;
    float base = 0, gains[CHOP_BAND_COUNT];
    // myI is already set, so these values are final for the slice unless they vary by channel.
    readValues(base, gains, first);
    // A new Filter Shape or sample rate changes the table as much as a new
    // gain does: without them a shape picked while slicing would never act.
    const int shape = evalInt(myBase + BAND_SHAPE, 0, 0.0f);
    const bool changed = base != myLastBase ||
                         !std::equal(gains, gains + CHOP_BAND_COUNT, myLastGains) ||
                         shape != myLastShape || w != myLastWidth;
    if (resized || changed || myPerChunk || control) {
        myLastBase = base;
        std::copy(gains, gains + CHOP_BAND_COUNT, myLastGains);
        myLastShape = shape;
        myLastWidth = w;
        CHOPbandResponse(base, shape, gains, n, w, myTable.data());
    }
    CHOPspectralSlice(*this, *in, start, end, myBuffer,
                      [&](int c, CHOP_FilterState &state, const float *src, float *out, int m) {
                          // The channels share one table, so when the values vary by channel it is
                          // rebuilt and handed to this channel's filter just before its m samples
                          // are processed.
                          myC = c;
                          if (myPerChannel)
                              build(n, w, myTable.data(), first);
                          CL_FFTFilter &f = state.filter(0, n, h);
                          f.setGains(myTable.data(), nullptr);
                          f.setComplexGains(0);
                          f.process(m, src, out);
                      });
    return severity();
}
