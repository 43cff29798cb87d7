/*
 * Scores a voice against a library of phoneme samples and writes one output channel per phoneme.
 * Names are built first, together with a map from library track to output channel; the detector is
 * then configured, loaded with models through that map, and run. cookMyChop does this for a whole
 * clip and keeps the models between cooks while a key of their sources stays the same. Live use
 * goes through setup, which fixes the channel list and the models, and then cookMySlice, which
 * feeds the detector the stretch of voice behind each slice. Both paths share one detector, so
 * prepareDetector also decides whether its models and their key survive.
 */
#include "chop/CHOP_VoiceSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>

#include "chop/CHOP_Parms.h"
#include "chop/CHOP_PhonemeDetector.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "math/UT_Floor.h"
#include "op/OP_Context.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Offsets from myBase in template order, not in the order of the names array: the rate takes its
// name from CHOPrateName, so super-sampling is offset 11 but names[10]. The vocal range is one
// parameter with two values and takes one offset.
enum VoiceSyncParm {
    VS_QUALITY = 0, VS_SILENCELEVEL, VS_SILENCENAME, VS_VOCALRANGE, VS_MAXSHIFT,
    VS_NOISEFILTER, VS_SETUP, VS_CONVERT, VS_MINSCORE, VS_BIAS, VS_RATE, VS_SUPERSAMP,
    VS_TESTPEAKS, VS_SPOT
};
static_assert(VS_SPOT == 13, "Voice Sync parameters keep their table order");

// The library inputs.
enum { VS_VOICE = 0, VS_VOICED = 1, VS_UNVOICED = 2 };

// The pointer is cast back to OP_Node before the dynamic_cast, which needs a real base class to
// start from; a node of another type is left alone. The result is 1 whether or not the set-up
// succeeds.
int voiceSyncSetupCallback(void *data, int, float time)
{
    if (auto *node = dynamic_cast<CHOP_VoiceSync *>(static_cast<OP_Node *>(data)))
        node->setup(time);
    return 1;
}



} // namespace

PRM_Template *CHOPgetVoiceSyncTemplates()
{
    static PRM_Name qualityItems[] = {PRM_Name("fastest", "Fastest"), PRM_Name("fast", "Fast"),
                                      PRM_Name("norm", "Normal"), PRM_Name()};
    static PRM_ChoiceList qualityMenu(PRM_CHOICELIST_SINGLE, qualityItems);
    static PRM_Name names[] = {
        PRM_Name("quality", "Quality"),
        PRM_Name("silencelevel", "Silence Level"),
        PRM_Name("silencename", "Silence Chan Name"),
        PRM_Name("vocalrange", "Vocal Range (Hz)"),
        PRM_Name("maxshift", "Max Pitch Shift"),
        PRM_Name("noisefilter", "Noise Filter (Hz)"),
        PRM_Name("setup", "Setup Phoneme Library"),
        PRM_Name("convert", "Convert Scores into On/Off States"),
        PRM_Name("minscore", "Minimum Score"),
        PRM_Name("bias", "Voiced Bias"),
        PRM_Name("supersamp", "Super Sample"),
        PRM_Name("testpeaks", "Debug Peaks"),
        PRM_Name("spot", "Debug Audio Spot")};
    static PRM_Default silName(0, "SIL"),
        forty(40), minScore(0.2f);
    static PRM_Default &rate = CHOPsixtyDefault();
    static PRM_Default vocal[] = {PRM_Default(50), PRM_Default(200)};
    const int hard = PRM_RANGE_RESTRICTED | PRM_RANGE_UI;
    static PRM_Range &rates = CHOPsampleRateRange();
    static PRM_Range &bias = CHOPbiasRange();
    static PRM_Range &spot = CHOPtenRange();
    // The lower bound of 1 is the restricted side; the upper 400 limits just the slider. The noise
    // filter uses this range as well.
    static PRM_Range vocalRange(hard, 1, PRM_RANGE_UI, 400),
        super(hard, 1, PRM_RANGE_UI, 4);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Voice Sync", 7}, {"Output", 5}, {"Debug", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &names[0], PRMzeroDefaults, &qualityMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMhundredthDefaults, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_STRING, 1, &names[2], &silName),
         PRM_Template(PRM_WORD_INT, 2, &names[3], vocal, nullptr, &vocalRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[4], PRMhalfDefaults, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_INT, 1, &names[5], &forty, nullptr, &vocalRange),
         PRM_Template(PRM_WORD_BUTTON, 1, &names[6], PRMzeroDefaults, nullptr, nullptr,
                      voiceSyncSetupCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[8], &minScore, nullptr, &PRMrange23),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[9], PRMzeroDefaults, nullptr, &bias),
         PRM_Template(PRM_WORD_FLOAT, 1, &CHOPrateName(), &rate, nullptr, &rates),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[10], PRMoneDefaults, nullptr, &super),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[11], PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[12], PRMzeroDefaults, nullptr, &spot)});
    return t;
}

CHOP_VoiceSync::CHOP_VoiceSync(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("quality") : -1;
}

CHOP_VoiceSync::~CHOP_VoiceSync() = default;

// Read at time 0, so an animated rate does not change the slice rate.
float CHOP_VoiceSync::getSliceRate() { return evalFloat(myBase + VS_RATE, 0, 0.0f); }

// An empty result means no silence channel and no silence model; buildNames and addLibraryModels
// both test for it and have to agree.
std::string CHOP_VoiceSync::silenceName()
{
    UT_String s;
    evalString(s, myBase + VS_SILENCENAME, 0, 0.0f);
    return s.buffer() ? std::string(s.buffer()) : std::string();
}

std::vector<std::string> CHOP_VoiceSync::buildNames(const CL_Clip *voiced,
                                                    const CL_Clip *unvoiced,
                                                    const std::string &silence,
                                                    std::vector<int> &map)
{
    std::vector<std::string> names, numbers;
    buildNames(voiced, unvoiced, silence, map, names, numbers);
    return names;
}

// Gives each library track an output channel, voiced tracks first, then unvoiced, then silence.
// Tracks with the same trailing number share a channel. Voiced AH1 and OH2, unvoiced S01 and
// silence SIL give the names AH_S, OH and SIL and the map 0, 1, 0, 2.
void CHOP_VoiceSync::buildNames(const CL_Clip *voiced, const CL_Clip *unvoiced,
                                const std::string &silence, std::vector<int> &map,
                                std::vector<std::string> &names,
                                std::vector<std::string> &numbers)
{
    // numbers: the trailing number of each numbered channel, by channel.
    names.clear();
    numbers.clear();
    map.clear();
    for (const CL_Clip *lib : {voiced, unvoiced}) {
        for (int i = 0; lib && i < lib->getNumTracks(); i++) {
            const std::string name = lib->getTrack(i)->getName();
            size_t cut = name.size();
            while (cut > 0 && name[cut - 1] >= '0' && name[cut - 1] <= '9')
                cut--;
            // A name without a trailing number gets a channel of its own. The empty entry keeps
            // numbers in step with names, and it matches no later track, since a real number has
            // at least one digit.
            if (cut == name.size()) {
                map.push_back((int)names.size());
                names.push_back(name);
                numbers.emplace_back();
                continue;
            }
            // Numbers compare by value: leading zeros do not count.
            size_t lead = cut;
            // The last digit is kept even when it is zero, so A00 has the number 0 rather than an
            // empty one.
            while (lead + 1 < name.size() && name[lead] == '0')
                lead++;
            const std::string number = name.substr(lead);
            const std::string prefix = name.substr(0, cut);
            auto it = std::find(numbers.begin(), numbers.end(), number);
            if (it == numbers.end()) {
                map.push_back((int)names.size());
                names.push_back(prefix);
                numbers.push_back(number);
            } else {
                // The index found in numbers is also the index in names, as both grow together
                // throughout this loop.
                const size_t c = (size_t)(it - numbers.begin());
                map.push_back((int)c);
                names[c] += "_" + prefix;
            }
        }
    }
    // Silence comes last, so its map entry follows those of all library tracks, where
    // addLibraryModels looks for it.
    if (!silence.empty()) {
        map.push_back((int)names.size());
        names.push_back(silence);
    }
}

// The bias lowers one side and leaves the other at its default: 0.25 sets the unvoiced weight to
// 0.75, and -0.25 sets the voiced weight to 0.75.
CHOP_VoiceSync::Weights CHOP_VoiceSync::readWeights(float t)
{
    const float bias = evalFloat(myBase + VS_BIAS, 0, t);
    Weights w;
    if (bias >= 0)
        w.unvoiced = 1 - bias;
    else
        w.voiced = 1 + bias;
    return w;
}

// Flattens what the models depend on into one row of floats that cookMyChop can compare with the
// last one. A setting newly passed to configure or addModel has to be added here too, or old
// models would be kept after it changes. Super-sampling is absent because prepareDetector passes
// it on at every call.
void CHOP_VoiceSync::buildModelKey(const CL_Clip *voice, const CL_Clip *voiced,
                                   const CL_Clip *unvoiced, float t, const Weights &w,
                                   const std::vector<int> &map, std::vector<float> &key)
{
    key.clear();
    // The silence level appears twice: configure takes its value at time t, while the silence
    // model is built from its value at time 0.
    const float settings[] = {evalFloat(myBase + VS_MAXSHIFT, 0, t),
                              evalFloat(myBase + VS_SILENCELEVEL, 0, t),
                              (float)evalInt(myBase + VS_NOISEFILTER, 0, t),
                              (float)evalInt(myBase + VS_VOCALRANGE, 0, t),
                              (float)evalInt(myBase + VS_VOCALRANGE, 1, t),
                              (float)evalInt(myBase + VS_QUALITY, 0, 0.0f),
                              voice->getRate(),
                              w.voiced,
                              w.unvoiced,
                              evalFloat(myBase + VS_SILENCELEVEL, 0, 0.0f),
                              (float)map.size()};
    key.insert(key.end(), std::begin(settings), std::end(settings));
    for (int c : map)
        key.push_back((float)c);
    for (const CL_Clip *lib : {voiced, unvoiced}) {
        // A library that is not wired gives -1, which differs from a wired one with 0 tracks.
        key.push_back(lib ? (float)lib->getNumTracks() : -1.0f);
        for (int i = 0; lib && i < lib->getNumTracks(); i++) {
            const CL_Track *tr = lib->getTrack(i);
            key.push_back(lib->getRate());
            // The length goes ahead of the samples, so moving a sample from one track to the next
            // changes the key.
            key.push_back((float)tr->getLength());
            key.insert(key.end(), tr->getData(), tr->getData() + tr->getLength());
        }
    }
}

// Points the detector at the voice and the output and passes on the settings. Without keepModels
// the old models are dropped, and the caller must add new ones before detecting.
void CHOP_VoiceSync::prepareDetector(const CL_Clip *voice, float t, const Weights &w,
                                     bool keepModels)
{
    if (!myDetector)
        myDetector = std::make_unique<CHOP_PhonemeDetector>();
    else if (!keepModels)
        myDetector->clearModels();
    // The key goes with the models. Otherwise a whole-clip cook after setup or cookDebug could
    // match an old key and use models mapped to other channels.
    if (!keepModels)
        myModelKey.clear();
    myDetector->setInputClip(voice);
    myDetector->setOutput(myClip, evalFloat(myBase + VS_SUPERSAMP, 0, t));
    const float shift = evalFloat(myBase + VS_MAXSHIFT, 0, t);
    // The shift is an exponent of two: 0 gives a ratio of 1, 0.5 about 1.414 and 1 gives 2.
    myDetector->configure((float)std::pow(2.0, (double)shift),
                          evalFloat(myBase + VS_SILENCELEVEL, 0, t),
                          evalInt(myBase + VS_NOISEFILTER, 0, t),
                          evalInt(myBase + VS_VOCALRANGE, 0, t),
                          evalInt(myBase + VS_VOCALRANGE, 1, t),
                          evalInt(myBase + VS_QUALITY, 0, 0.0f), voice->getRate(), w.voiced,
                          w.unvoiced);
}

// Adds the models in the order buildNames filled the map: entries 0..nv-1 are voiced, the next nu
// unvoiced, and entry nv + nu is silence. cookDebug also relies on this order to pair model i with
// library track i.
void CHOP_VoiceSync::addLibraryModels(const CL_Clip *voiced, const CL_Clip *unvoiced,
                                      const std::vector<int> &map)
{
    const int nv = voiced ? voiced->getNumTracks() : 0;
    const int nu = unvoiced ? unvoiced->getNumTracks() : 0;
    // A map that is too short gives channel 0 instead of a read past its end.
    auto channel = [&](int i) { return i < (int)map.size() ? map[(size_t)i] : 0; };
    for (int i = 0; i < nv; i++) {
        const CL_Track *tr = voiced->getTrack(i);
        myDetector->addModel(tr->getData(), tr->getLength(), UTtruncInt(voiced->getRate()),
                             channel(i), CHOP_PHONEME_CYCLE);
    }
    for (int j = 0; j < nu; j++) {
        const CL_Track *tr = unvoiced->getTrack(j);
        if (CHOP_PhonemeModel *m =
                myDetector->addModel(tr->getData(), tr->getLength(),
                                     UTtruncInt(unvoiced->getRate()), channel(nv + j),
                                     CHOP_PHONEME_SPECTRUM))
            m->freeWork();
    }
    // The silence model takes the unvoiced library's rate first, then the voiced one's; 8000
    // applies when neither is wired.
    int rate = 8000;
    if (unvoiced)
        rate = UTtruncInt(unvoiced->getRate());
    else if (voiced)
        rate = UTtruncInt(voiced->getRate());
    if (!silenceName().empty()) {
        const float level = evalFloat(myBase + VS_SILENCELEVEL, 0, 0.0f);
        // The silence model is built from a single sample holding the silence level.
        myDetector->addModel(&level, 1, rate, channel(nv + nu), CHOP_PHONEME_SILENCE);
    }
}

// Cooks the whole voice. The checks and the budget come before any channel is made, and the
// channels before the detector runs, since it writes into myClip.
int CHOP_VoiceSync::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    const CL_Clip *voice = getInputClip(VS_VOICE, ctx);
    const CL_Clip *voiced = getInputClip(VS_VOICED, ctx);
    const CL_Clip *unvoiced = getInputClip(VS_UNVOICED, ctx);
    if (!voice) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        stealGlobalErrors();
        return severity();
    }
    // The rates must be exactly equal, because library and voice samples are compared without
    // resampling here. An unwired library passes.
    if ((voiced && voiced->getRate() != voice->getRate()) ||
        (unvoiced && unvoiced->getRate() != voice->getRate())) {
        UTaddError(theFamilyName, CHOP_ERR_RATES_DIFFER);
        stealGlobalErrors();
        return severity();
    }
    if (evalInt(myBase + VS_TESTPEAKS, 0, 0.0f))
        return cookDebug(ctx, voice, voiced, unvoiced);
    destroyClip();
    const Weights w = readWeights(t);
    const float rate = evalFloat(myBase + VS_RATE, 0, t);
    // Writing the test as a negated comparison also catches a voice rate that is not a number.
    if (!(voice->getRate() > 0) || rate == 0 || !std::isfinite(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        stealGlobalErrors();
        return severity();
    }
    const double vr = voice->getRate();
    // The first and last voice samples are converted to the output rate and rounded. A voice of
    // 16000 samples at 8000 from 0, with an output rate of 60, ends at 119.99, so s = 0, e = 120
    // and the length is 121.
    const int s = UTtruncInt(std::floor(voice->getStart() / vr * rate + 0.5));
    const int e = UTtruncInt(std::floor((voice->getStart() + voice->getTrackLength() - 1) / vr *
                                          rate + 0.5));
    std::vector<int> &map = myCookMap;
    std::vector<std::string> &names = myCookNames;
    buildNames(voiced, unvoiced, silenceName(), map, names, myCookNumbers);
    const int V = std::max(1, voice->getNumTracks());
    // Worked out in double, so that widely separated ends cannot overflow an int before the budget
    // check.
    const double length = (double)e - s + 1;
    // The scores of one voice track and one frame of voice come on top.
    const double scratch =
        ((double)names.size() * length * evalFloat(myBase + VS_SUPERSAMP, 0, t) + vr / rate) *
        sizeof(float);
    if (length < 1 || !checkSampleBudget(length, (double)names.size() * V, scratch)) {
        stealGlobalErrors();
        return severity();
    }
    myClip->setRate(rate);
    myClip->setStart((float)s);
    myClip->setTrackLength((int)length);
    // With several voice tracks each gets a full set of phoneme channels, prefixed with its own
    // name: tracks a and b with phonemes AH and OH give aAH, aOH, bAH, bOH.
    if (voice->getNumTracks() <= 1) {
        for (const std::string &n : names)
            myClip->addTrack(n.c_str());
    } else {
        for (int i = 0; i < voice->getNumTracks(); i++)
            for (const std::string &n : names)
                myClip->addTrack((std::string(voice->getTrack(i)->getName()) + n).c_str());
    }
    // The library models are built again only when what they are built
    // from changed (compared bit for bit).
    buildModelKey(voice, voiced, unvoiced, t, w, map, myNextModelKey);
    // A byte comparison treats equal NaN patterns as the same, where a float comparison would
    // rebuild the models at every cook.
    const bool same = myDetector && !myModelKey.empty() &&
                      myModelKey.size() == myNextModelKey.size() &&
                      std::memcmp(myModelKey.data(), myNextModelKey.data(),
                                  myModelKey.size() * sizeof(float)) == 0;
    prepareDetector(voice, t, w, same);
    if (!same) {
        addLibraryModels(voiced, unvoiced, map);
        // The key is stored after the models are in place. The swap hands the old buffer to
        // myNextModelKey for the next cook to refill.
        myModelKey.swap(myNextModelKey);
    }
    myDetector->detect((int)names.size(), evalFloat(myBase + VS_MINSCORE, 0, t),
                       evalInt(myBase + VS_CONVERT, 0, 0.0f), ctx.interrupt);
    stealGlobalErrors();
    return severity();
}

// Writes the features of each library model as a channel under the track's full name, in place of
// scores. The clip starts at 0 and takes the voiced library's rate, then the unvoiced one's, then
// the voice's.
int CHOP_VoiceSync::cookDebug(OP_Context &ctx, const CL_Clip *voice, const CL_Clip *voiced,
                              const CL_Clip *unvoiced)
{
    const float t = ctx.time;
    destroyClip();
    const float rate = voiced ? voiced->getRate() : unvoiced ? unvoiced->getRate()
                                                             : voice->getRate();
    if (rate == 0 || !std::isfinite(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        stealGlobalErrors();
        return severity();
    }
    // Default weights are used, so the bias has no effect here. The models are not kept, which
    // makes the next normal cook build its own.
    prepareDetector(voice, t, Weights());
    std::vector<int> map;
    buildNames(voiced, unvoiced, silenceName(), map);
    addLibraryModels(voiced, unvoiced, map);
    // The longest feature list sets the clip length, at least 1. The silence model counts towards
    // it although it gets no channel below.
    int length = 1;
    for (int i = 0; i < myDetector->getNumModels(); i++)
        length = std::max(length, myDetector->getModel(i)->getFeatureSize());
    const int nv = voiced ? voiced->getNumTracks() : 0;
    const int nu = unvoiced ? unvoiced->getNumTracks() : 0;
    if (!checkSampleBudget(length, nv + nu)) {
        stealGlobalErrors();
        return severity();
    }
    myClip->setRate(rate);
    myClip->setStart(0);
    myClip->setTrackLength(length);
    for (int i = 0; i < nv + nu && i < myDetector->getNumModels(); i++) {
        const CL_Track *src = i < nv ? voiced->getTrack(i) : unvoiced->getTrack(i - nv);
        CL_Track *out = myClip->addTrack(src->getName());
        if (out)
            myDetector->getModel(i)->getFeatures(out->getData(), out->getLength());
    }
    stealGlobalErrors();
    return severity();
}

// Fixes the channel names and builds the models for live slices. It returns 0 with an error and
// leaves myIsSetUp as it was when the voice cannot be used, so a node not yet set up tries again
// at the next slice start or channel request.
int CHOP_VoiceSync::setup(float t)
{
    OP_Context ctx = cookRequestAt(t);
    const CL_Clip *voice = getInputClip(VS_VOICE, ctx);
    const CL_Clip *voiced = getInputClip(VS_VOICED, ctx);
    const CL_Clip *unvoiced = getInputClip(VS_UNVOICED, ctx);
    // Without a voice track there is nothing to analyse, and no channel
    // count to give the slices.
    if (!voice || voice->getNumTracks() < 1 || !(voice->getRate() > 0)) {
        // A voice with a valid rate but no tracks reports missing channels; a missing voice or a
        // bad rate reports the rate error.
        UTaddError(theFamilyName, voice && voice->getRate() > 0 ? CHOP_ERR_NO_CHANNELS
                                                                : CHOP_ERR_ZERO_RATE);
        return 0;
    }
    const Weights w = readWeights(t);
    myChannelNames = buildNames(voiced, unvoiced, silenceName(), myLibraryChannels);
    myChannelCount = (int)myChannelNames.size();
    prepareDetector(voice, t, w);
    // Slices get only the channels of non-empty names (a library track
    // named by digits alone names its channel with nothing): the models
    // score into the channel's place among those, and a model of an
    // unnamed channel into none, so that no phoneme's score lands in the
    // channel of the one after it.
    std::vector<int> place(myChannelNames.size(), -1);
    for (size_t c = 0, k = 0; c < myChannelNames.size(); c++)
        if (!myChannelNames[c].empty())
            place[c] = int(k++);
    std::vector<int> sliceChannels;
    sliceChannels.reserve(myLibraryChannels.size());
    for (int c : myLibraryChannels)
        sliceChannels.push_back(c >= 0 && size_t(c) < place.size() ? place[size_t(c)] : -1);
    addLibraryModels(voiced, unvoiced, sliceChannels);
    // Slice state from an earlier set-up belongs to the old models and channels; cookMySlice lays
    // out new state.
    myDetector->freeSlices();
    // Set before opChanged, so that a cook it leads to finds the set-up done and does not enter
    // setup again.
    myIsSetUp = 1;
    // The node, and the nodes it feeds, cook again with the new channels.
    opChanged(OP_PARM_CHANGED, -1);
    return 1;
}

// The first slice sets the node up if the button has not. The result is not tested: the base class
// starts its slice either way.
void CHOP_VoiceSync::beginTimeSlice(float time)
{
    if (!myIsSetUp)
        setup(time);
    CHOP_Interactive::beginTimeSlice(time);
}

void CHOP_VoiceSync::getLiveChannels(std::vector<std::string> &names, OP_Context &ctx)
{
    if (!myIsSetUp)
        setup(ctx.time);
    // The same names are skipped as in setup, in the same order, so the places given to the models
    // match the channels listed here.
    for (const std::string &n : myChannelNames)
        if (!n.empty())
            names.push_back(n);
}

// Analyses the stretch of voice that ends at the slice's last sample and scores it into the
// output. Each early return leaves the slice without new scores.
int CHOP_VoiceSync::cookMySlice(OP_Context &ctx, int start, int end)
{
    if (!myDetector) {
        stealGlobalErrors();
        return severity();
    }
    const CL_Clip *voice = getInputClip(VS_VOICE, ctx);
    const int n = end - start + 1;
    if (!voice || voice->getNumTracks() < 1 || n < 1 || !(myClip->getRate() > 0)) {
        stealGlobalErrors();
        return severity();
    }
    // The slice state is laid out once the channels exist (they are made
    // after the set-up); slices follow the first voice track, with the
    // super-sampling the last set-up (or whole-clip cook) gave the detector.
    myDetector->setInputClip(voice);
    myDetector->setOutput(myClip, myDetector->getSuperSample());
    // Laid out for one voice track, again whenever the clip's channel count no longer matches or
    // no ring exists yet.
    if (myDetector->getChannelsPerTrack() != myClip->getNumTracks() ||
        myDetector->getRingLength() == 0)
        myDetector->setupSlices(1);
    // Every output sample of the slice smooths each channel over the whole
    // ring (a tenth of a second at the output rate): work that grows with
    // the square of the rate, asked of the frame's budget before it is done.
    const double smoothing = double(n) * std::max(1, myDetector->getChannelsPerTrack()) *
                             std::max(1, myDetector->getRingLength());
    if (!checkFrameBudget(smoothing) || !chargeFrameBudget(int64_t(smoothing))) {
        stealGlobalErrors();
        return severity();
    }
    const double vr = voice->getRate(), cr = myClip->getRate();
    const int inStart = UTtruncInt(voice->getStart());
    const int inEnd = UTtruncInt(voice->getStart() + voice->getTrackLength() - 1);
    // The slice's last sample is start + n - 1 past the clip start (start
    // is 0 unless the slice resumes inside the clip): its voice sample
    // ends the range analysed.
    const int aEnd = CHOProundHalfUp((myClip->getStart() + start + n - 1) / cr * vr);
    // With the voice at 8000, the output at 60, a clip start of 120, start 0 and n = 2, aEnd is
    // 16133 and count 267, so the range is 15867..16133.
    const int count = CHOProundHalfUp(vr * n / cr);
    const int aStart = aEnd - count + 1;
    const int convert = evalInt(myBase + VS_CONVERT, 0, 0.0f);
    const float minScore = evalFloat(myBase + VS_MINSCORE, 0, ctx);
    const CL_Track *track = voice->getTrack(0);
    // The detector takes at most CHOP_PHONEME_MAX_FRAME samples at once; a longer stretch is
    // skipped, not shortened.
    if (count < 1 || count > CHOP_PHONEME_MAX_FRAME) {
        stealGlobalErrors();
        return severity();
    }
    // A range wholly inside the voice is read in place, without a copy; the pointer offset is
    // counted from the voice's first sample.
    if (inStart <= aStart && aEnd <= inEnd) {
        myDetector->analyseSlice(0, minScore, track->getData() + (aStart - inStart), count,
                                 convert);
    } else if (aStart < inStart && aEnd <= inEnd && aEnd >= inStart) {
        // The range begins before the voice, so just the part that exists is analysed: with
        // inStart = 0, aStart = -100 and aEnd = 166, m is 167 samples. A range that ends before
        // the voice starts matches no branch and is not analysed.
        const int m = aEnd - inStart + 1;
        myScratch.resize((size_t)m);
        voice->evaluate(*track, (float)inStart, (float)aEnd, myScratch.data(), m);
        myDetector->analyseSlice(0, minScore, myScratch.data(), m, convert);
    } else if (aEnd > inEnd) {
        // Past the end of the voice: its extend rules give the samples.
        myScratch.resize((size_t)count);
        voice->evaluate(*track, (float)aStart, (float)aEnd, myScratch.data(), count);
        myDetector->analyseSlice(0, minScore, myScratch.data(), count, convert);
    }
    stealGlobalErrors();
    return severity();
}
