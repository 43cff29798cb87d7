/*
 * Turns the samples of its input channels into MIDI messages and sends them to a device or
 * collects them for a MIDI file. Each cooked slice opens the destination if it changed, reads the
 * channel names to match, copies the input and hands every sample to the state of its channel,
 * which decides from the channel's name what kind of message to make and drops repeats. In file
 * mode myMessages grows from slice to slice until writeFile formats it; otherwise it holds one
 * slice and is sent at once. Play state changes add start, continue, stop and note-off messages
 * outside the slices.
 */
#include "chop/CHOP_MidiOut.h"

#include <cmath>
#include <cstring>
#include <ostream>

#include "chop/CHOP_MidiIn.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiFile.h"
#include "input/UT_MidiManager.h"
#include "input/UT_PlayState.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

// Warning of the "CHOP" family: Could not open the MIDI interface.
constexpr int CHOP_ERR_MIDI_OUT_OPEN = 87;

// The Automatic Note Off menu.
enum outMidiNoteOff { NOTEOFF_NONE = 0, NOTEOFF_START = 1, NOTEOFF_END = 2, NOTEOFF_BOTH = 3 };
// The Normalize menus.
enum outMidiOutNorm { OUTNORM_NONE = 0, OUTNORM_0TO1 = 1, OUTNORM_M1TO1 = 2, OUTNORM_ONOFF = 3 };

// Ticks per quarter note and tempo of the files "Write MIDI File" writes:
// 120 beats a minute, 960 ticks a second.
constexpr int MIDI_OUT_DIVISION = 480;
// Microseconds per quarter note: 60,000,000 / 500,000 gives 120 beats a minute.
constexpr uint32_t MIDI_OUT_TEMPO = 500000;

namespace {

std::string outEvalText(OP_Node &node, int index, float t)
{
    UT_String s;
    node.evalString(s, index, 0, t);
    return s.buffer() ? s.buffer() : "";
}

// The pointer must have been stored as an OP_Node, since a void pointer carries no type to convert
// from. A node of another class gives null, and the button callbacks then do nothing.
CHOP_MidiOut *outNodeOf(void *data)
{
    return dynamic_cast<CHOP_MidiOut *>(static_cast<OP_Node *>(data));
}

// The button callbacks return 1 whatever the action did; a failed write shows only as the warning
// writeFile adds.
int outWriteFileCallback(void *data, int, float)
{
    if (CHOP_MidiOut *n = outNodeOf(data))
        n->writeFile();
    return 1;
}
int outResetCallback(void *data, int, float)
{
    if (CHOP_MidiOut *n = outNodeOf(data))
        n->allNotesOff();
    return 1;
}
int outVolumeOffCallback(void *data, int, float)
{
    if (CHOP_MidiOut *n = outNodeOf(data))
        n->setVolume(0);
    return 1;
}
int outVolumeOnCallback(void *data, int, float)
{
    if (CHOP_MidiOut *n = outNodeOf(data))
        n->setVolume(1);
    return 1;
}

// Appends one message; time is in nanoseconds where the slices call it. The data bytes are cut to
// 7 bits, as a set top bit would mark a status byte, so callers clamp first: 128 would turn into 0
// here, not 127.
void outAddMessage(UT_MidiEventList &out, int status, int data1, int data2, uint64_t time)
{
    UT_MidiEvent e;
    e.status = (unsigned char)status;
    e.data1 = (unsigned char)(data1 & 0x7F);
    e.data2 = (unsigned char)(data2 & 0x7F);
    e.time = time;
    // The list doubles when full: grown a few entries at a time it would be
    // copied over and over while a long cook fills it.
    if (out.count() == out.capacity() && out.capacity() < 0x40000000u)
        out.resize(out.capacity() < 32 ? 64 : out.capacity() * 2);
    out.append(e);
}

// Expects lo <= hi.
int outClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// floor(v + 0.5) as an int, saturating.
int outRoundToInt(double v)
{
    // Halves go up: 63.5 gives 64 and -0.5 gives 0.
    v = std::floor(v + 0.5);
    // Written as a negation so that NaN lands here too. Both limits are needed because converting
    // a double outside the range of int is undefined.
    if (!(v > -1e9))
        return -1000000000;
    return v > 1e9 ? 1000000000 : (int)v;
}

// The scaled value of a normalization mode; full is 127, or 16383 for a
// 14-bit controller: "0 to 1" and "-1 to 1" reach the full range,
// "On/Off" gives full or 0.
double outScale(int mode, float value, int full)
{
    switch (mode) {
    case OUTNORM_0TO1:
        return (double)value * full;
    case OUTNORM_M1TO1:
        return ((double)value + 1.0) * 0.5 * full;
    case OUTNORM_ONOFF:
        return value != 0.0f ? full : 0;
    default:
        return value;
    }
}

// The partner of a 14-bit controller (its less significant half), or -1.
int outPartnerOf(int controller)
{
    // Controllers 0 to 31 have their fine halves at 32 to 63, so 7 pairs with 39. The parameter
    // number selectors 99 and 101 have theirs one below. The fine halves themselves give -1 and
    // are sent as plain 7-bit controllers.
    if (controller >= 0 && controller < 32)
        return controller + 32;
    if (controller == 99)
        return 98;
    if (controller == 101)
        return 100;
    return -1;
}

// Splits a name into runs of digits and non-digits; at most four: a fifth
// run ends the split and the first four stand ("ch1n60x" is ch, 1, n, 60).
int outSplitRuns(const char *name, std::string runs[4])
{
    // Returns the number of runs found, 0 for an empty name. Entries of runs past that number are
    // left as they were. As a run is either all digits or has none, a prefix that mixes the two,
    // such as "a1b", can match no channel.
    int n = 0;
    for (const char *p = name; *p && n < 4;) {
        const bool digit = *p >= '0' && *p <= '9';
        const char *s = p;
        while (*p && ((*p >= '0' && *p <= '9') == digit))
            ++p;
        runs[n++].assign(s, size_t(p - s));
    }
    return n;
}

// Expects digits only. It stops at 100000, far above any channel or note number the caller
// accepts, so a long run of digits cannot overflow.
int outReadDecimal(const std::string &s)
{
    long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > 100000)
            return 100000;
    }
    return (int)v;
}

} // namespace

// Covers every name classify matches against; a name added to the struct has to be added here too,
// or changing it would not sort the channels anew.
bool CHOP_MidiOutNames::operator==(const CHOP_MidiOutNames &o) const
{
    return prefix == o.prefix && note == o.note && controller == o.controller &&
           aftertouch == o.aftertouch && pressure == o.pressure && pitch == o.pitch &&
           program == o.program && bar == o.bar;
}

// Works out from a channel's name what its samples mean. With the names "ch" and "n", "ch1n60" is
// note 60 on the first MIDI channel, while "ch1n" carries the note number in its value. An empty
// name in the parameters turns its kind off, since a run is never empty. On a return with
// MOUT_NOTHING the channel and number may be old, and makeMessages does not read them.
void CHOP_MidiOutState::classify(const char *channel, const CHOP_MidiOutNames &names)
{
    classified = channel ? channel : "";
    kind = MOUT_NOTHING;
    // Below any tick of a rising ramp, so the first sample counts as a new tick.
    lastBar = -1.0f;
    // The bar ramp is matched by its whole name, before the split, so it may have any form and
    // wins over the other kinds.
    if (!names.bar.empty() && classified == names.bar) {
        kind = MOUT_BAR;
        midiChannel = number = -1;
        return;
    }
    std::string runs[4];
    const int n = outSplitRuns(classified.c_str(), runs);
    if ((n != 3 && n != 4) || runs[0] != names.prefix || names.prefix.empty())
        return;
    // A name that begins with digits has letters in its second run and cannot give a MIDI channel.
    if (runs[1].empty() || runs[1][0] < '0' || runs[1][0] > '9')
        return;
    // Names count MIDI channels from 1 to 16, messages from 0 to 15.
    const int mc = outReadDecimal(runs[1]) - 1;
    if (mc < 0 || mc > 15)
        return;
    if (n == 4) {
        if (runs[2] == names.note)
            kind = MOUT_NOTE;
        else if (runs[2] == names.controller)
            kind = MOUT_CONTROLLER;
        else if (runs[2] == names.aftertouch)
            kind = MOUT_AFTERTOUCH;
        // A number above 127 does not fit a data byte, so the channel is ignored.
        number = outReadDecimal(runs[3]);
        if (number > 127)
            kind = MOUT_NOTHING;
    } else {
        if (runs[2] == names.note)
            kind = MOUT_MULTIPLEXED;
        else if (runs[2] == names.program)
            kind = MOUT_PROGRAM;
        else if (runs[2] == names.pressure)
            kind = MOUT_PRESSURE;
        else if (runs[2] == names.pitch)
            kind = MOUT_PITCH;
        number = -1;
    }
    midiChannel = mc;
}

// Adds the messages one sample calls for, often none. The state remembers the last value sent, so
// a steady channel stays silent; a forced call or a changed channel name sorts the channel anew
// and sends its value even if unchanged.
void CHOP_MidiOutState::makeMessages(const char *channel, const CHOP_MidiOutNames &names,
                                     const CHOP_MidiOutSettings &s, int forced, float value,
                                     uint64_t time, UT_MidiEventList &out)
{
    if (forced || classified != (channel ? channel : "")) {
        classify(channel, names);
        forced = 1;
    }
    // An infinite or NaN sample leaves the last value as it is, so the next finite one is compared
    // with what was really sent.
    if (kind == MOUT_NOTHING || !std::isfinite(value))
        return;
    if (kind == MOUT_BAR) {
        // Sends a timing clock when the ramp enters another tick. With 96 ticks, 0.51 gives 48.96,
        // which truncates to tick 48, and 1.0 gives 96, which wraps to tick 0. A jump over several
        // ticks sends one clock.
        if (s.barTicks > 1) {
            // The remainder of the truncated tick count keeps its sign: a
            // ramp below 0 counts ticks 0, -1, -2 ... back from its bar.
            const double t = std::trunc((double)s.barTicks * value);
            const int tick = (int)std::fmod(t, (double)s.barTicks);
            if ((float)tick != lastBar)
                outAddMessage(out, 0xF8, 0, 0, time);
            lastBar = (float)tick;
        } else {
            // With one tick per bar or fewer, a clock marks the ramp falling back, as from 0.98 to
            // 0.02.
            if (value < lastBar)
                outAddMessage(out, 0xF8, 0, 0, time);
            lastBar = value;
        }
        return;
    }
    int v;
    // Two messages are used only for controllers that have a fine half; the others stay at 7 bits
    // even in the 14-bit format.
    const bool wide = kind == MOUT_CONTROLLER && s.controlFormat == 1 && outPartnerOf(number) >= 0;
    switch (kind) {
    case MOUT_MULTIPLEXED:
        // The lower limit is -1, not 0: it stands for no note and releases the one held.
        v = outClampInt(outRoundToInt(outScale(s.noteNorm, value, 127)), -1, 127);
        break;
    case MOUT_NOTE:
        // The value acts as a switch: anything above 0 is full velocity, the rest is 0, which
        // releases the note.
        v = value > 0.0f ? 127 : 0;
        break;
    case MOUT_CONTROLLER:
        v = wide ? outClampInt(outRoundToInt(outScale(s.controlNorm, value, 16383)), 0, 16383)
                 : outClampInt(outRoundToInt(outScale(s.controlNorm, value, 127)), 0, 127);
        break;
    case MOUT_PITCH:
        // The pitch wheel takes raw 14-bit values, 8192 being its centre, and ignores the
        // Normalize menus. The limits at 1e9 come before the conversion to int, which could not
        // hold a huge value.
        v = outClampInt((int)std::max(-1e9, std::min(1e9, std::trunc((double)value))), 0, 16383);
        break;
    case MOUT_PROGRAM:
        v = outClampInt(outRoundToInt(outScale(s.controlNorm, value, 127)), 0, 127);
        break;
    default: // aftertouch, pressure
        v = outClampInt(outRoundToInt(outScale(s.noteNorm, value, 127)), 0, 127);
        break;
    }
    // Compared after scaling and rounding, so small movements that end on the same number send
    // nothing.
    if (v == lastValue && !forced)
        return;
    lastValue = v;
    const int ch = midiChannel & 15;
    switch (kind) {
    case MOUT_MULTIPLEXED:
        // The old note is released before the new one starts, with velocity 0, which MIDI reads as
        // a note off. It goes to the channel the note was started on, which a rename may have
        // changed since. The values 60, 60, 64, -1 give: 60 on; nothing; 60 off and 64 on; 64 off.
        if (lastNote >= 0 && lastNote != v) {
            outAddMessage(out, 0x90 | lastNoteChannel, lastNote, 0, time);
            lastNote = -1;
        }
        // A forced send repeats the note still held.
        if (v >= 0) {
            outAddMessage(out, 0x90 | ch, v, 127, time);
            lastNote = v;
            lastNoteChannel = ch;
        }
        break;
    case MOUT_NOTE:
        outAddMessage(out, 0x90 | ch, number, v, time);
        break;
    case MOUT_CONTROLLER:
        if (wide) {
            // The coarse half goes first, because a receiver may clear the fine half when a coarse
            // one arrives. A value of 10000 is sent as 78 and 16, as 78 * 128 + 16 = 10000.
            outAddMessage(out, 0xB0 | ch, number, v >> 7, time);
            outAddMessage(out, 0xB0 | ch, outPartnerOf(number), v & 0x7F, time);
        } else {
            outAddMessage(out, 0xB0 | ch, number, v, time);
        }
        break;
    case MOUT_AFTERTOUCH:
        outAddMessage(out, 0xA0 | ch, number, v, time);
        break;
    case MOUT_PRESSURE:
        outAddMessage(out, 0xD0 | ch, v, 0, time);
        break;
    case MOUT_PITCH:
        // Here the low 7 bits come first, as the pitch message demands: the centre, 8192, is sent
        // as 0 and 64.
        outAddMessage(out, 0xE0 | ch, v & 0x7F, (v >> 7) & 0x7F, time);
        break;
    case MOUT_PROGRAM:
        outAddMessage(out, 0xC0 | ch, v, 0, time);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------

PRM_Template *CHOPgetMidiOutTemplates()
{
    // Names, menus and defaults are static because the templates refer to them by address.
    static PRM_Name destinationName("destination", "MIDI Destination");
    static PRM_Name fileName("file", "MIDI File");
    static PRM_Name writefileName("writefile", "Write MIDI File");
    static PRM_Name prefixName("prefix", "Channel Prefix");
    static PRM_Name &cookalwaysName = CHOPcookAlwaysName();
    static PRM_Name autonoteoffName("autonoteoff", "Automatic Note Off");
    static PRM_Name resetName("reset", "All Notes Off");
    static PRM_Name volumeoffName("volumeoff", "All Volume Off");
    static PRM_Name volumeonName("volumeon", "All Volume On");
    static PRM_Name startstopName("startstop", "Send Start/Stop/Continue Events");
    static PRM_Name notenameName("notename", "Note Name");
    static PRM_Name afternameName("aftername", "Aftertouch Name");
    static PRM_Name pressnameName("pressname", "Pressure Name");
    static PRM_Name notenormName("notenorm", "Normalize");
    static PRM_Name pitchnameName("pitchname", "Pitch Wheel Name");
    static PRM_Name controlnameName("controlname", "Controller Name");
    static PRM_Name controlformatName("__ controlformat format", "Controller Format");
    static PRM_Name controlnormName("__ controlnorm norm", "Normalize");
    static PRM_Name prognameName("progname", "Program Change");
    static PRM_Name barnameName("barname", "Bar Ramp Name");
    static PRM_Name barticksName("barticks", "Ticks Per Bar");
    static PRM_Name noteoffItems[] = {PRM_Name("none", "None"),
                                      PRM_Name("start", "At Playback Start"),
                                      PRM_Name("end", "At Playback End"),
                                      PRM_Name("both", "At Playback Start and End"), PRM_Name()};
    // The position of an item is the value evalInt returns, so both Normalize menus must keep the
    // order of outMidiOutNorm. The note menu has only its first two modes.
    static PRM_Name notenormItems[] = {PRM_Name("off", "None"), PRM_Name("0to1", "0 to 1"),
                                       PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("7bit", "7 bit Controllers"),
                                     PRM_Name("14bit", "14 bit Controllers"), PRM_Name()};
    static PRM_Name normItems[] = {PRM_Name("off", "None"), PRM_Name("0to1", "0 to 1"),
                                   PRM_Name("-1to1", "-1 to 1"), PRM_Name("onoff", "On/Off"),
                                   PRM_Name()};
    static PRM_ChoiceList destinationMenu(PRM_CHOICELIST_REPLACE,
                                          CHOP_MidiOut::buildDestinationMenu);
    static PRM_ChoiceList noteoffMenu(PRM_CHOICELIST_SINGLE, noteoffItems);
    static PRM_ChoiceList notenormMenu(PRM_CHOICELIST_SINGLE, notenormItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_ChoiceList normMenu(PRM_CHOICELIST_SINGLE, normItems);
    static PRM_ChoiceList barMenu(PRM_CHOICELIST_REPLACE, CHOP_MidiOut::buildBarMenu);
    static PRM_Default ticks(96), file(0, "_file_"),
        untitled(0, "untitled.midi"), ch(0, "ch"), n(0, "n"), a(0, "a"), pr(0, "pr"),
        pw(0, "pw"), c(0, "c"), pc(0, "pc"), empty(0, "");
    // The page counts 5, 5, 5 and 6 must add up to the 21 templates. The order matters as well,
    // since parameters are read by their MOUT_ offset from "destination".
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Dest", 5}, {"Output", 5}, {"Note", 5}, {"Control", 6}},
        {PRM_Template(PRM_WORD_STRING, 1, &destinationName, &file, &destinationMenu),
         PRM_Template(PRM_WORD_FILE, 1, &fileName, &untitled),
         PRM_Template(PRM_WORD_BUTTON, 1, &writefileName, PRMzeroDefaults, nullptr, nullptr,
                      outWriteFileCallback),
         PRM_Template(PRM_WORD_STRING, 1, &prefixName, &ch),
         PRM_Template(PRM_WORD_TOGGLE, 1, &cookalwaysName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &autonoteoffName, PRMtwoDefaults, &noteoffMenu),
         PRM_Template(PRM_WORD_BUTTON, 1, &resetName, PRMzeroDefaults, nullptr, nullptr,
                      outResetCallback),
         PRM_Template(PRM_WORD_BUTTON, 1, &volumeoffName, PRMzeroDefaults, nullptr, nullptr,
                      outVolumeOffCallback),
         PRM_Template(PRM_WORD_BUTTON, 1, &volumeonName, PRMzeroDefaults, nullptr, nullptr,
                      outVolumeOnCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &startstopName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_STRING, 1, &notenameName, &n),
         PRM_Template(PRM_WORD_STRING, 1, &afternameName, &a),
         PRM_Template(PRM_WORD_STRING, 1, &pressnameName, &pr),
         PRM_Template(PRM_WORD_MENU, 1, &notenormName, PRMoneDefaults, &notenormMenu),
         PRM_Template(PRM_WORD_STRING, 1, &pitchnameName, &pw),
         PRM_Template(PRM_WORD_STRING, 1, &controlnameName, &c),
         PRM_Template(PRM_WORD_MENU, 1, &controlformatName, PRMzeroDefaults, &formatMenu),
         PRM_Template(PRM_WORD_MENU, 1, &controlnormName, PRMoneDefaults, &normMenu),
         PRM_Template(PRM_WORD_STRING, 1, &prognameName, &pc),
         PRM_Template(PRM_WORD_STRING, 1, &barnameName, &empty, &barMenu),
         PRM_Template(PRM_WORD_INT, 1, &barticksName, &ticks)});
    return t;
}

void CHOP_MidiOut::buildDestinationMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    // One place is kept free for the end of the menu. The token "_file_" is the text
    // openDestination compares with.
    if (n < max - 1)
        items[n++] = PRM_Name("_file_", "MIDI File");
    CHOPendMidiDeviceMenu(items, n, max, 0);
}

void CHOP_MidiOut::buildBarMenu(void *data, PRM_Name *items, int max, int, int)
{
    std::vector<std::string> names;
    // Without a node or an input the list of names stays empty.
    if (CHOP_MidiOut *node = outNodeOf(data))
        if (const CL_Clip *in = node->getPresentInputClip(0))
            in->getTrackNames(names);
    CHOPfillChannelMenu(items, max, names);
}

CHOP_MidiOut::CHOP_MidiOut(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("destination") : -1;
    UTgetPlayState()->addCallback(this, playStateChanged);
}

CHOP_MidiOut::~CHOP_MidiOut()
{
    // A handle of 0 means that no device is open.
    if (myHandle)
        if (UT_MidiManager *m = UTgetMidiManager())
            m->close(myHandle);
    UTgetPlayState()->removeCallback(this);
}

// One state per channel lives on between slices, as it holds the last value sent and the note
// still sounding.
std::unique_ptr<CHOP_State> CHOP_MidiOut::newState(const char *name, CL_Track *, float)
{
    return std::unique_ptr<CHOP_State>(new CHOP_MidiOutState(name));
}

int CHOP_MidiOut::cookMyChop(OP_Context &)
{
    // Only the slices make and send messages.
    return severity();
}

// Makes the open device match the destination parameter; returns 0 when there is no name to open.
// It is called for every slice, so an unchanged text returns at once.
int CHOP_MidiOut::openDestination(float t)
{
    std::string text = outEvalText(*this, myBase + MOUT_DESTINATION, t);
    if (myDestinationSet && text == myDestination)
        return 1;
    myDestinationSet = true;
    // A new destination starts the file time at 0 again.
    myFilePosition = 0;
    myFileMode = 0;
    UT_MidiManager *m = UTgetMidiManager();
    if (myHandle && m)
        m->close(myHandle);
    myHandle = 0;
    int device = -1;
    if (text == "_file_") {
        myFileMode = 1;
    } else {
        const int count = m ? m->getDeviceCount(0) : 0;
        // Searched from the end, so of several devices with one name the last is taken.
        for (int i = count - 1; i >= 0; i--) {
            const char *name = m->getDeviceName(i, 0);
            if (name && text == name) {
                device = i;
                break;
            }
        }
        // An unknown name falls back to the last device and is written back to the parameter, so
        // that the next call finds the two texts equal. Without devices the parameter keeps its
        // text, which differs from the stored "_file_", and the next call looks for devices again.
        if (device < 0) {
            if (count > 0) {
                device = count - 1;
                const char *name = m->getDeviceName(device, 0);
                text = name ? name : "";
                setString(text.c_str(), myBase + MOUT_DESTINATION, 0, t);
            } else {
                text = "_file_";
            }
        }
    }
    myDestination = text;
    if (!myFileMode) {
        if (text.empty()) {
            UTaddWarning(theFamilyName, CHOP_ERR_MIDI_OUT_OPEN);
            return 0;
        }
        // A name no device has (without devices, "_file_" outside file
        // mode) opens nothing: the channels still pass, sends go nowhere.
        myHandle = m && device >= 0 ? m->openDevice(device, 0) : 0;
    }
    return 1;
}

// Handles the samples first to last, both included. The input must have as many tracks as the
// output and a positive rate, or the slice makes no messages.
int CHOP_MidiOut::cookMySlice(OP_Context &ctx, int first, int last)
{
    const float t = ctx.time;
    if (!openDestination(t))
        return severity();
    CHOP_MidiOutNames names;
    names.prefix = outEvalText(*this, myBase + MOUT_PREFIX, t);
    names.note = outEvalText(*this, myBase + MOUT_NOTENAME, t);
    names.controller = outEvalText(*this, myBase + MOUT_CONTROLNAME, t);
    names.aftertouch = outEvalText(*this, myBase + MOUT_AFTERNAME, t);
    names.pressure = outEvalText(*this, myBase + MOUT_PRESSNAME, t);
    names.pitch = outEvalText(*this, myBase + MOUT_PITCHNAME, t);
    names.program = outEvalText(*this, myBase + MOUT_PROGNAME, t);
    names.bar = outEvalText(*this, myBase + MOUT_BARNAME, t);
    // New names sort the channels anew and resend their values, as the same channel may now mean
    // another message.
    int forced = 0;
    if (!myNamesSet || names != myNames) {
        myNames = names;
        myNamesSet = true;
        forced = 1;
    }
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in || in->getNumTracks() != myClip->getNumTracks() || in->getRate() <= 0.0f)
        return severity();
    mySettings.noteNorm = evalInt(myBase + MOUT_NOTENORM, 0, t);
    mySettings.barTicks = evalInt(myBase + MOUT_BARTICKS, 0, t);
    mySettings.controlNorm = evalInt(myBase + MOUT_CONTROLNORM, 0, t);
    mySettings.controlFormat = evalInt(myBase + MOUT_CONTROLFORMAT, 0, t);
    // For a device the list holds one slice only; for a file it goes on collecting.
    if (!myFileMode)
        myMessages.truncate(0);
    double fileTime = 0.0;
    if (myFileMode && myClip->getRate() > 0.0f) {
        // The time in seconds at which this slice begins in the file, read before the position
        // moves on: 120 samples already passed at a rate of 60 give 2 seconds.
        fileTime = (double)myFilePosition / myClip->getRate();
        myFilePosition += last - first + 1;
    }
    createMissingStates();
    const double inRate = in->getRate();
    const double rate = myClip->getRate() > 0.0f ? myClip->getRate() : inRate;
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        CL_Track *out = myClip->getTrack(i);
        const CL_Track *src = in->getTrack(i);
        // The state at the same index is tried first; when channels have moved, it is looked up by
        // name, so that each channel keeps its own last value.
        CHOP_MidiOutState *state = dynamic_cast<CHOP_MidiOutState *>(getState(i));
        if (!state || state->getName() != out->name())
            state = dynamic_cast<CHOP_MidiOutState *>(findState(out->getName()));
        int force = forced;
        for (int s = first; s <= last; s++) {
            const double time = s / inRate + myClip->getStart() / rate;
            // Goes through seconds, as the two clips may start at different samples. With both
            // rates at 60, an output start of 120 and an input start of 100, s = 0 is at 2 seconds
            // and reads input sample 20.
            const float value = src->evaluateSingle((float)(time * inRate - in->getStart()));
            if (s >= 0 && s < out->getLength())
                (*out)(s) = value;
            const double ns = (s / inRate + fileTime) * 1e9;
            if (!state)
                continue;
            // The limit keeps a long recording from growing without end. The sample has already
            // been copied to the output, so only its messages are lost.
            if (myFileMode && myMessages.count() >= (unsigned)MAX_FILE_MESSAGES) {
                myDropped = 1;
                continue;
            }
            state->makeMessages(out->getName(), myNames, mySettings, force, value,
                                ns > 0 ? (uint64_t)ns : 0, myMessages);
            // Only the first sample of the slice is forced; otherwise each one would repeat its
            // message.
            force = 0;
        }
    }
    if (myDropped) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     "MIDI Out holds the most messages a MIDI file may collect; later "
                     "messages are dropped");
        myDropped = 0;
    }
    // Sent once, after all channels. The list runs channel by channel, so its times start over
    // with each channel.
    if (!myFileMode)
        if (UT_MidiManager *m = UTgetMidiManager())
            m->send(myHandle, myMessages, 0);
    return severity();
}

void CHOP_MidiOut::sendAll(UT_MidiEventList &list)
{
    UT_MidiManager *m = UTgetMidiManager();
    if (!m)
        return;
    // The reset comes before the send, so the new messages follow it.
    m->reset(myHandle);
    m->send(myHandle, list, -1);
}

void CHOP_MidiOut::allNotesOff()
{
    UT_MidiEventList list;
    for (int ch = 0; ch < 16; ch++)
        outAddMessage(list, 0xB0 | ch, 123, 0, 0);
    sendAll(list);
}

void CHOP_MidiOut::setVolume(int on)
{
    UT_MidiEventList list;
    for (int ch = 0; ch < 16; ch++)
        outAddMessage(list, 0xB0 | ch, 7, on ? 127 : 0, 0);
    sendAll(list);
}

// Writes the messages held in myMessages and returns 1 on success. They are kept afterwards, so a
// second write contains them again, with those collected since.
int CHOP_MidiOut::writeFile()
{
    const std::string name = outEvalText(*this, myBase + MOUT_FILE, evalTimeNow());
    if (name.empty())
        return 0;
    CMD_Manager *cmd = CMD_Manager::getContext();
    const VFS_Access access = cmd ? cmd->getDataAccess() : VFS_Access::trusted();
    std::string error;
    std::unique_ptr<std::ostream> out =
        vfsOpenWrite(name.c_str(), VFS_Purpose::USER_FILE, access, VFS_WriteMode::REPLACE, &error);
    if (!out) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, error.c_str());
        return 0;
    }
    const std::string bytes = UTformatMidiFile(myMessages, MIDI_OUT_DIVISION, MIDI_OUT_TEMPO);
    out->write(bytes.data(), (std::streamsize)bytes.size());
    // Flushed before the check, so that an error in writing out buffered bytes is seen as well.
    out->flush();
    if (!out->good()) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, (name + ": cannot be written").c_str());
        return 0;
    }
    return 1;
}

// Called by the play state with the pointer the constructor registered, which is a CHOP_MidiOut
// and needs no OP_Node step in between.
void CHOP_MidiOut::playStateChanged(void *data)
{
    auto *node = static_cast<CHOP_MidiOut *>(data);
    const float t = node->evalTimeNow();
    const int cookAlways = node->evalInt(node->myBase + MOUT_COOKALWAYS, 0, t);
    const int startStop = node->evalInt(node->myBase + MOUT_STARTSTOP, 0, t);
    const int noteOff = node->evalInt(node->myBase + MOUT_AUTONOTEOFF, 0, t);
    // A node that is cooking already must not be cooked from inside that cook, and a locked one is
    // left alone.
    if ((cookAlways || startStop || noteOff) && !node->flags().cooking && !node->getLock()) {
        OP_Context ctx(t);
        node->getCookedClip(&ctx);
    }
    if (node->myFileMode || (!startStop && !noteOff))
        return;
    const int state = UTgetPlayState()->getState();
    int message = 0;
    bool notesOff = false;
    // Time running backwards counts as a change even in the same state, so a loop back to the
    // beginning is announced too.
    if (state != node->myPlayState || t < node->myPlayTime) {
        if (state == UT_PlayState::PLAY_FORWARD) {
            // Playing from an earlier time than the last one stored sends Start (0xFA), otherwise
            // Continue (0xFB): after 5 seconds, playing from 0 starts and playing from 5
            // continues. States other than forward play send Stop (0xFC).
            message = node->myPlayTime > t ? 0xFA : 0xFB;
            notesOff = noteOff == NOTEOFF_START || noteOff == NOTEOFF_BOTH;
        } else {
            message = 0xFC;
            notesOff = noteOff == NOTEOFF_END || noteOff == NOTEOFF_BOTH;
        }
    }
    if (notesOff && noteOff != NOTEOFF_NONE)
        node->allNotesOff();
    UT_MidiManager *m = UTgetMidiManager();
    if (message && startStop && m) {
        // A destination that cannot be opened ends the change here: the
        // state is not stored, so the next call tries the message again.
        if (!node->myHandle && !node->openDestination(t))
            return;
        UT_MidiEventList list;
        outAddMessage(list, message, 0, 0, 0);
        m->send(node->myHandle, list, -1);
    }
    // Stored last, as the comparisons above need the values of the previous call.
    node->myPlayState = state;
    node->myPlayTime = t;
}
