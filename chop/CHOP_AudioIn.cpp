/*
 * Fills a time-sliced clip with samples taken from an audio capture. The device is opened with a
 * set of parameters that are remembered as applied; each slice compares them with the current ones
 * and reopens the device, or just updates its source or gains, when they differ. The slice is then
 * filled by reading interleaved frames, mapping captured channels to the named tracks and scaling
 * them to floats. When too few frames have arrived the slice is shortened rather than padded. A
 * restart flag, set when slicing begins and cleared after a filled slice, tells the opening step
 * to reposition the clip.
 */
#include "chop/CHOP_AudioIn.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_AudioDevice.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

// Offsets from the index of "source". The order must equal that of the templates, and the four
// volumes and four names must stay consecutive because they are reached by adding a channel
// number.
enum AudioInParm {
    AI_SOURCE = 0, AI_FORMAT, AI_GLOBALRATE, AI_INRATE, AI_QUEUE,
    AI_CHAN1VOL, AI_CHAN2VOL, AI_CHAN3VOL, AI_CHAN4VOL, AI_INPUTATTEN,
    AI_CHANNEL1, AI_CHANNEL2, AI_CHANNEL3, AI_CHANNEL4,
    AI_RATE, AI_LEFT, AI_RIGHT, AI_DEFVAL
};
static_assert(AI_DEFVAL == 17, "Audio In parameters keep their positions");

enum AudioInSource { AI_MICROPHONE = 0, AI_LINE = 1 };
// Each value is the power of two of its channel count: 1 << 0 is 1, 1 << 1 is 2 and 1 << 2 is 4.
// The code relies on this instead of a table.
enum AudioInFormat { AI_MONO = 0, AI_STEREO = 1, AI_FOUR = 2 };
constexpr int AI_ERR_NO_DRIVER = 84; // Audio driver not detected.

} // namespace

PRM_Template *CHOPgetAudioInTemplates()
{
    static PRM_Name sourceName("source", "Audio Source");
    static PRM_Name formatName("format", "Audio Format");
    static PRM_Name globalName("globalrate", "Use Global Sample Rate");
    static PRM_Name inrateName("inrate", "Input Sample Rate");
    static PRM_Name queueName("queue", "Record Queue");
    static PRM_Name volNames[] = {PRM_Name("chan1vol", "Channel 1"),
                                  PRM_Name("chan2vol", "Channel 2"),
                                  PRM_Name("chan3vol", "Channel 3"),
                                  PRM_Name("chan4vol", "Channel 4")};
    static PRM_Name attenName("inputatten", "Input Attenuation");
    static PRM_Name chanNames[] = {PRM_Name("channel1", "Channel 1 Name"),
                                   PRM_Name("channel2", "Channel 2 Name"),
                                   PRM_Name("channel3", "Channel 3 Name"),
                                   PRM_Name("channel4", "Channel 4 Name")};
    static PRM_Name &rateName = CHOPrateName();
    static PRM_Name sourceItems[] = {PRM_Name("mic", "Microphone"), PRM_Name("line", "Line"),
                                     PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("mono", "Mono"), PRM_Name("stereo", "Stereo"),
                                     PRM_Name("4channel", "4 Channel"), PRM_Name()};
    static PRM_ChoiceList sourceMenu(PRM_CHOICELIST_SINGLE, sourceItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_Default rate44(44100);
    static PRM_Default chanDefaults[] = {PRM_Default(0, "chan1"), PRM_Default(0, "chan2"),
                                         PRM_Default(0, "chan3"), PRM_Default(0, "chan4")};
    static PRM_Range inrateRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 4000,
                                 PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 48000);
    static PRM_Range queueRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0.1f, PRM_RANGE_UI, 2);
    static PRM_Range volRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // Built once, on the first call. The page counts 5 + 5 + 8 make 18 entries, matching offsets 0
    // to 17; the last page is four names, the rate and the three shared channel entries for left,
    // right and default value.
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own;
        own.emplace_back(PRM_WORD_MENU, 1, &sourceName, PRMoneDefaults, &sourceMenu);
        own.emplace_back(PRM_WORD_MENU, 1, &formatName, PRMoneDefaults, &formatMenu);
        own.emplace_back(PRM_WORD_TOGGLE, 1, &globalName, PRMoneDefaults);
        own.emplace_back(PRM_WORD_INT, 1, &inrateName, &rate44, nullptr, &inrateRange);
        own.emplace_back(PRM_WORD_FLOAT, 1, &queueName, PRMoneDefaults, nullptr, &queueRange);
        for (PRM_Name &n : volNames)
            own.emplace_back(PRM_WORD_FLOAT, 1, &n, PRMoneDefaults, nullptr, &volRange);
        own.emplace_back(PRM_WORD_FLOAT, 1, &attenName, PRMzeroDefaults, nullptr, &PRMrange23);
        for (int i = 0; i < 4; i++)
            own.emplace_back(PRM_WORD_STRING, 1, &chanNames[i], &chanDefaults[i]);
        own.emplace_back(PRM_WORD_FLOAT, 1, &rateName, &rate44, nullptr, &rateRange);
        for (const PRM_Template &p : CHOPchannelPageTemplates(false, false))
            own.push_back(p);
        return CHOPbuildTemplates({{"Audio", 5}, {"Levels", 5}, {"Channel", 8}}, own);
    }();
    return t;
}

CHOP_AudioIn::CHOP_AudioIn(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("source") : -1;
}

// Defined here, where UT_AudioDevice is a complete type, because the header only declares it and
// the unique_ptr needs the full type to delete it.
CHOP_AudioIn::~CHOP_AudioIn() = default;

// The format actually recorded, always 0 to 2, so that shifting 1 by it gives 1, 2 or 4 channels.
// Code that needs a channel count should use this and not the raw parameter, which may ask a
// microphone for four.
int CHOP_AudioIn::effectiveFormat(float)
{
    const int source = evalInt(myBase + AI_SOURCE, 0, 0.0f);
    int format = evalInt(myBase + AI_FORMAT, 0, 0.0f);
    format = format < AI_MONO ? AI_MONO : (format > AI_FOUR ? AI_FOUR : format);
    // A microphone records two channels at most.
    if (source == AI_MICROPHONE && format == AI_FOUR)
        format = AI_STEREO;
    return format;
}

float CHOP_AudioIn::getSliceRate() { return evalFloat(myBase + AI_RATE, 0, 0.0f); }

void CHOP_AudioIn::getLiveChannels(std::vector<std::string> &names, OP_Context &ctx)
{
    const int count = 1 << effectiveFormat(ctx.time);
    for (int i = 0; i < count; i++) {
        UT_String name;
        evalString(name, myBase + AI_CHANNEL1 + i, 0, 0.0f);
        // A channel with an empty name gets no track. fillClip repeats this test to find which
        // captured channel belongs to which track, so the two must agree.
        if (name.buffer() && *name.buffer())
            names.push_back(name.buffer());
    }
}

void CHOP_AudioIn::beginTimeSlice(float time)
{
    // Set before the base class runs, so that the next openDevice places the clip at its current
    // time. cookMySlice clears it at the end of a slice.
    myRestartClip = 1;
    CHOP_Interactive::beginTimeSlice(time);
}

// Nothing to do here: the operator reports itself as always time sliced, and cookMySlice does the
// work.
int CHOP_AudioIn::cookMyChop(OP_Context &) { return severity(); }

void CHOP_AudioIn::closeDevice() { myCapture.reset(); }

// Applies the track extends, records the settings in use, then creates, configures and starts the
// capture. Without a device or a capture it returns early with myCapture null, which fillClip
// accepts by writing nothing.
void CHOP_AudioIn::openDevice(float time)
{
    const int left = evalInt(myBase + AI_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + AI_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + AI_DEFVAL, 0, time);
    for (int k = 0; k < myClip->getNumTracks(); k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    // Only a restart moves the clip, to one sample at the given time. Reopening because a setting
    // changed in mid-run leaves its start and length alone.
    if (myRestartClip) {
        myClip->setStart(time * myClip->getRate());
        myClip->setTrackLength(1, 1);
    }
    // Recorded before the device is requested, so after a failed open the settings check in
    // cookMySlice does not reopen on every slice, only after a further change.
    myAppliedQueue = evalFloat(myBase + AI_QUEUE, 0, time);
    myAppliedFormat = effectiveFormat(time);
    myAppliedGlobalRate = evalInt(myBase + AI_GLOBALRATE, 0, 0.0f);
    myAppliedInputRate = float(evalInt(myBase + AI_INRATE, 0, time));
    const int channels = 1 << myAppliedFormat;
    UT_AudioDevice *input = UTgetAudioDevice();
    // Any old capture is released before a new one is created.
    myCapture.reset();
    if (!input)
        return;
    const int rate = myAppliedGlobalRate ? input->getSampleRate() : int(myAppliedInputRate);
    myCapture.reset(input->create(channels, rate));
    if (!myCapture)
        return;
    // A new capture has not been given gains yet, so they must be sent even if the attenuation
    // equals the last one applied.
    myAttenuationDirty = 1;
    myAppliedSource = evalInt(myBase + AI_SOURCE, 0, 0.0f);
    if (!myCapture->setSource(myAppliedSource))
        std::cerr << "Could not change the source !" << std::endl;
    if (myAppliedSource == AI_MICROPHONE)
        myCapture->setStereo(channels >= 2 ? 1 : 0);
    myCapture->open(myAppliedQueue);
    const float atten = evalFloat(myBase + AI_INPUTATTEN, 0, time);
    if (atten != myAppliedAttenuation || myAttenuationDirty) {
        for (int c = 0; c < 4; c++)
            myCapture->setGain(c, atten);
        myAppliedAttenuation = atten;
        myAttenuationDirty = 0;
    }
}

// Order matters: the rate is checked and set first, then the device is brought in line with the
// parameters, and only then are samples read.
int CHOP_AudioIn::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const float rate = evalFloat(myBase + AI_RATE, 0, t);
    // A rate that is no finite number is refused as a zero one: the slice
    // it gives has no sample count, and the device's frames scaled by it
    // have none either.
    if (!std::isfinite(rate) || (rate >= -1e-5f && rate <= 1e-5f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    if (myClip->getRate() != rate)
        myClip->setRate(rate);
    // These settings are fixed when the capture is created or opened, so a change means reopening.
    // The applied values start at -1, which no effective format equals, so the first slice opens
    // the device if nothing has done so before. Source and attenuation are handled separately
    // below, as they can change on a running capture.
    if (effectiveFormat(t) != myAppliedFormat ||
        evalInt(myBase + AI_GLOBALRATE, 0, 0.0f) != myAppliedGlobalRate ||
        float(evalInt(myBase + AI_INRATE, 0, t)) != myAppliedInputRate ||
        evalFloat(myBase + AI_QUEUE, 0, t) != myAppliedQueue) {
        closeDevice();
        openDevice(t);
    }
    const int source = evalInt(myBase + AI_SOURCE, 0, 0.0f);
    if (source != myAppliedSource) {
        myAppliedSource = source;
        if (!myCapture) {
            UT_AudioDevice *input = UTgetAudioDevice();
            const int channels = 1 << effectiveFormat(t);
            if (input) {
                const int r = evalInt(myBase + AI_GLOBALRATE, 0, 0.0f)
                                  ? input->getSampleRate()
                                  : evalInt(myBase + AI_INRATE, 0, t);
                myCapture.reset(input->create(channels, r));
            }
            if (!myCapture) {
                UTaddError(theFamilyName, AI_ERR_NO_DRIVER);
                return severity();
            }
        }
        myCapture->setSource(source);
    }
    const float atten = evalFloat(myBase + AI_INPUTATTEN, 0, t);
    // Gains are sent only on a change or for a capture that has not had them, not on every slice.
    if ((atten != myAppliedAttenuation || myAttenuationDirty) && myCapture) {
        for (int c = 0; c < 4; c++)
            myCapture->setGain(c, atten);
        myAppliedAttenuation = atten;
        myAttenuationDirty = 0;
    }
    fillClip(start, end);
    myRestartClip = 0;
    // New sound arrives as time passes, so the result depends on time even if no parameter
    // changes.
    myFlags.timeDependent = 1;
    return severity();
}

// Reads what the slice needs from the capture and writes it to the tracks from index start on. It
// returns without touching the clip if there is no capture, no track, no sample to fill or nothing
// recorded.
void CHOP_AudioIn::fillClip(int start, int end)
{
    if (!myCapture)
        return;
    // Both ends are included: 0 to 799 is 800 samples.
    int requested = end - start + 1;
    const int deviceRate = myCapture->getSampleRate();
    const int tracks = myClip->getNumTracks();
    const float clipRate = myClip->getRate();
    // The rate test is written so that NaN fails it too, before the rate is used as a divisor.
    if (tracks < 1 || requested < 1 || !(clipRate > 0))
        return;
    // The capture interleaves every channel of its format, also those whose
    // name is empty and that therefore have no track: its frames are read
    // whole, and each track takes the captured channel it is named for.
    const int captured = myAppliedFormat >= AI_MONO && myAppliedFormat <= AI_FOUR
                             ? 1 << myAppliedFormat
                             : (tracks >= 4 ? 4 : (tracks >= 2 ? 2 : 1));
    // source[k] is the captured channel for track k. With four channels of which only the first
    // and third are named, captured is 4, there are two tracks and source begins 0, 2.
    int source[4] = {0, 1, 2, 3};
    int named = 0;
    for (int c = 0; c < captured && named < tracks && named < 4; c++) {
        UT_String name;
        evalString(name, myBase + AI_CHANNEL1 + c, 0, 0.0f);
        if (name.buffer() && *name.buffer())
            source[named++] = c;
    }
    const int outChannels = tracks < named ? tracks : named;
    if (outChannels < 1)
        return;
    // Frames to read at the device's rate, rounded to the nearest: 800 samples at 44100 from a
    // device at 48000 is 870.7, so 871 frames.
    const double neededD = float(deviceRate) == clipRate
                               ? double(requested)
                               : std::floor(double(requested) * deviceRate / clipRate + 0.5);
    // A slice never asks for more than the capture's ring can hold.
    const long long needed = (long long)std::min(neededD, 48000.0 * 600);
    // From here amounts count single 16-bit values, not frames: 871 stereo frames are 1742 values.
    // What is available may be less than what is needed.
    const long long values =
        std::min<long long>(myCapture->available(), needed * captured);
    const int frames = int(values / captured);
    const short *buffer = myCapture->read(int(values));
    if (!buffer || frames == 0)
        return;
    // If 600 frames arrive for indices 0 to 799, start becomes 200, the clip's start moves on by
    // 200 and its length becomes 600. Writing then begins at index 0, and the counts are equal, so
    // the conversion copies one to one.
    if (frames < requested) {
        // Fewer samples than the slice: the slice is shortened at its front.
        // The clip then begins at the slice's new start, and the slice the
        // base records is what was delivered.
        start += requested - frames;
        myClip->setStart(myClip->getStart() + float(start));
        myClip->setTrackLength(frames, 1);
        start = 0;
        requested = frames;
        sliceDelivered(frames);
    }
    float gains[4];
    float *out[4] = {};
    for (int k = 0; k < outChannels; k++) {
        // Volume follows the captured channel, not the track number: if the first name is empty,
        // track 0 uses the second channel's volume.
        gains[k] = evalFloat(myBase + AI_CHAN1VOL + source[k], 0, 0.0f);
        out[k] = myClip->getTrack(k)->getData() + start;
    }
    convertSamples(buffer, frames, requested, captured, outChannels, source, out,
                   gains);
}

void CHOP_AudioIn::convertSamples(const short *buffer, int available, int wanted,
                                  int channels, float *const out[4],
                                  const float gains[4])
{
    // Identity map: track k takes captured channel k.
    const int all[4] = {0, 1, 2, 3};
    convertSamples(buffer, available, wanted, channels, channels, all, out, gains);
}

void CHOP_AudioIn::convertSamples(const short *buffer, int available, int wanted,
                                  int captured, int tracks, const int source[4],
                                  float *const out[4], const float gains[4])
{
    // Turns a frame number into the index of its first value: frame 5 of a four-channel buffer
    // starts at 5 << 2 = 20.
    const int shift = captured >= 4 ? 2 : (captured >= 2 ? 1 : 0);
    // Full scale 32767 maps to about 1.0 before the gain.
    const float scale = 3.0518509e-5f; // 1 / 32767
    if (available == wanted) {
        for (int i = 0; i < wanted; i++)
            for (int k = 0; k < tracks; k++)
                out[k][i] = float(buffer[(i << shift) + source[k]]) * gains[k] * scale;
        return;
    }
    // Keeps the division below from meeting a zero count.
    if (wanted < 1 || available < 1)
        return;
    // The step is frames per output sample in 4096ths. For 871 frames and 800 samples it is 870 /
    // 800 * 4096, cut to 4454.
    const unsigned step =
        unsigned(double(available - 1) / double(wanted) * 4096.0);
    unsigned pos = 0;
    for (int i = 0; i < wanted; i++) {
        // The position advances before the read, so in that example sample 0 takes frame 1 and
        // sample 799 takes frame 869. Dividing available - 1, not available, keeps the last
        // position inside the buffer.
        pos += step;
        const int at = std::min(int(pos >> 12), available - 1);
        for (int k = 0; k < tracks; k++)
            out[k][i] = float(buffer[(at << shift) + source[k]]) * gains[k] * scale;
    }
}

int CHOP_AudioIn::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                            const char *member)
{
    if (!entry || std::string(entry) != (binary ? "baudio" : "audio"))
        return CHOP_Interactive::loadEntry(is, binary, entry, size, member);
    // Parsing works on a separate stream over the entry's body, so a short or damaged body does
    // not put the caller's stream into a failed state.
    std::istringstream in(readEntryBody(is, size));
    int32_t version = 0;
    if (binary ? !UTread(in, &version, 1) : !(in >> version))
        return severity();
    // Only version 1 is loaded. Another number is reported and leaves the clip as it was, but the
    // states are still created.
    if (version == 1)
        myClip->load(in, binary, nullptr);
    else
        std::cerr << "CHOP_AudioIn: Unknown version " << version << "\n";
    createMissingStates();
    return severity();
}
