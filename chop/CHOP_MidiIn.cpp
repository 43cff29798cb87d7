/*
 * Turns MIDI messages from a file or a device into the sample channels of the node's clip. A cook
 * opens the source and takes the file or the live path; both lay out the channels by name, collect
 * messages in myEvents and hand over to runPasses, which sorts them by kind and runs a pass per
 * kind of channel. The passes write between myWriteStart and myWriteEnd, and mostly mark a used
 * message by moving its index off -1. For live input a timer callback asks for cooks, and channel
 * values, unpaired controller halves and held back notes carry over to the next cook.
 */
#include "chop/CHOP_MidiIn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_InputEvents.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MidiFile.h"
#include "input/UT_MidiManager.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_IntArray.h"
#include "util/UT_Interrupt.h"
#include "util/UT_NumberString.h"
#include "util/UT_String.h"

// Warning of the "CHOP" family: Could not open the MIDI interface.
constexpr int CHOP_ERR_MIDI_OPEN = 87;

// The system channel slots, in layout order.
enum MidiSystemSlot { SYS_PULSE = 0, SYS_BAR_RAMP, SYS_BAR_START, SYS_BAR_PERIOD,
                      SYS_TIMER_START, SYS_TIMER_PERIOD, SYS_SONG_POS, SYS_TIMER_RAMP,
                      SYS_SLOT_COUNT };
static_assert(SYS_SLOT_COUNT == 8, "eight system channel slots");

// The channel lists of one cook, kept on the node so that a warm cook
// reuses their storage.
struct CHOP_MidiIn::Lists {
    std::vector<int> midiChannels;  // 0 to 15, for per-channel naming
    std::vector<int> noteList;      // notes of "notescope"
    uint8_t inNoteList[128] = {};
    // The three lists run in parallel: entry k of each stands for the same note and MIDI channel,
    // which is why entries without a track stay in.
    std::vector<Chan> notes, vels, afters; // one per note code, track may be null
    std::vector<Chan> mux;
    std::vector<Chan> ctrls;
    std::vector<Chan> prog, press, pitch;
    // Indexed by MidiSystemSlot; a slot whose name parameter is empty keeps a null track.
    Chan sys[SYS_SLOT_COUNT];
    Chan ex[EXCLUSIVE_COUNT];
    int ctrlType = 0;
    int ctrl14 = 0;
    // Messages by kind: note messages by note, control changes, others.
    std::vector<int> byNote[128];
    // Like byNote and others, these are indices into myEvents. They hold for one runPasses call,
    // so myEvents must not be reordered or refilled while the passes run.
    std::vector<int> controls;
    std::vector<int> others;
};

namespace {

// The live cooks of every MIDI In node share one clock: the cook time of
// the last live cook, and the manager time taken then.
struct MidiInClock {
    // Starts at a time that no real cook has, so the first live cook differs from it and reads the
    // device clock.
    float lastCookTime = 1.0e32f;
    // In nanoseconds, the unit of the message times it is compared with in timeToSample.
    int64_t now = 0;
};
MidiInClock &midiInClock()
{
    static MidiInClock clock;
    return clock;
}

// Controller types: first controller and count.
struct midiInControllerType {
    const char *token;
    const char *label;
    int first;
    int count;
};
// The position in this table is the value of the Controller Type menu. getControllers relies on
// it: 0 takes controller numbers as they are, and 13 to 22 (controllers 64 to 95) are kept at 7
// bits. Inserting a row would shift both that test and saved menu values.
const midiInControllerType midiInTheControllerTypes[] = {
    {"index", "By Index Only", 0, 128},
    {"n0", "Bank Select", 0, 1},
    {"n1", "Modulation Wheel", 1, 1},
    {"n2", "Breath Control", 2, 1},
    {"n3", "Foot Controller", 4, 1},
    {"n4", "Portamento Time", 5, 1},
    {"n5", "Data Entry", 6, 1},
    {"n6", "Channel Volume", 7, 1},
    {"n7", "Balance", 8, 1},
    {"n8", "Pan", 10, 1},
    {"n9", "Expression Control", 11, 1},
    {"n10", "Effect Control 1-2", 12, 2},
    {"n11", "14 bit General Purpose 1-4", 16, 4},
    {"n12", "Sustain on/off", 64, 1},
    {"n13", "Portamento on/off", 65, 1},
    {"n14", "Sustenuto on/off", 66, 1},
    {"n15", "Soft Pedal on/off", 67, 1},
    {"n16", "Legato Footswitch on/off", 68, 1},
    {"n17", "Hold 2 on/off", 69, 1},
    {"n18", "Sound Controller 1-10", 70, 10},
    {"n19", "7 bit General Purpose 5-8", 80, 4},
    {"n20", "Portamento Control", 84, 1},
    {"n21", "Effect Depth 1-5", 91, 5},
    {"n22", "Non-Registered Parameter", 98, 1},
    {"n23", "Registered Parameter", 100, 1},
};
constexpr int midiInTheControllerTypeCount = 25;
static_assert(sizeof(midiInTheControllerTypes) / sizeof(midiInTheControllerTypes[0]) == midiInTheControllerTypeCount,
              "25 controller types");

// The Normalize menu of controllers.
enum midiInMidiNorm { NORM_NONE = 0, NORM_0TO1 = 1, NORM_M1TO1 = 2, NORM_ONOFF = 3 };

// A sample position or count from a float: NaN gives 0, and values stay
// within the sample budget, so no conversion leaves the int range.
int midiInIndex(double v)
{
    // NaN is the one value that differs from itself; converting it to int would be undefined.
    if (!(v == v))
        return 0;
    const double limit = (double)CHOP_SAMPLE_BUDGET;
    return (int)(v < -limit ? -limit : v > limit ? limit : v);
}

// Written as a negated range test so that NaN counts as near zero too: both comparisons are false
// for it. Infinity passes, which is why callers test isfinite as well.
bool midiInIsNearZero(float v) { return !(v < -0.00001f || v > 0.00001f); }

// The first MAX_WORDS words of text, split at blanks.
void midiInSplitWords(const char *text, int maxWords, std::vector<std::string> &out)
{
    out.clear();
    if (!text)
        return;
    const char *p = text;
    // Words past maxWords are dropped silently, which lets parsePattern rely on its array being
    // large enough.
    while (*p && (int)out.size() < maxWords) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        // Trailing blanks end here; without the test they would yield an empty last word.
        if (!*p)
            break;
        const char *s = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        out.emplace_back(s, size_t(p - s));
    }
}

// What midiInVisitNumber carries through a walk: the result list, and a flag per number so that
// repeats are dropped. The flags must be cleared before the first word and then shared by all
// words of one text.
struct midiInNumberVisit {
    std::vector<int> *out;
    uint8_t seen[128];
};

// Keeps numbers in the order they are first met, so a text \"60 62 60\" gives 60, 62. Numbers
// outside 0 to 127 are passed over, which also guards the index into seen.
int midiInVisitNumber(int n, int, void *data)
{
    auto *v = static_cast<midiInNumberVisit *>(data);
    if (n >= 0 && n < 128 && !v->seen[n]) {
        v->seen[n] = 1;
        v->out->push_back(n);
    }
    return 1;
}

// Evaluates a string parameter into a std::string; a null buffer becomes the empty text, so
// callers need to test for emptiness alone.
std::string midiInEvalText(OP_Node &node, int index, int component, float t)
{
    UT_String s;
    node.evalString(s, index, component, t);
    return s.buffer() ? s.buffer() : "";
}

void midiInAppendNumber(std::string &s, int n)
{
    // An int of 32 bits takes at most 11 characters and the end character, so 16 are enough.
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", n);
    s += buf;
}

// The button hands over the node as an untyped pointer. It is taken as OP_Node first and then
// checked by dynamic_cast, so a node of another type is left alone.
int midiInResetCallback(void *data, int, float time)
{
    if (auto *node = dynamic_cast<CHOP_MidiIn *>(static_cast<OP_Node *>(data)))
        node->reset(time);
    return 1;
}

} // namespace

// Builds the parameter list once and returns the same list on later calls. The cook reads
// parameters as myBase plus an offset, so the order of the templates below is part of the
// contract: moving one means moving its offset too. The names, defaults and menus are static
// because the templates refer to them by address.
PRM_Template *CHOPgetMidiInTemplates()
{
    static PRM_Name sourceName("source", "MIDI Source");
    static PRM_Name fileName("file", "MIDI File");
    static PRM_Name entireName("entire", "Read Entire MIDI File");
    static PRM_Name channelName("channel", "MIDI Channels");
    static PRM_Name prefixName("prefix", "Channel Prefix");
    static PRM_Name goliveName("golive", "Go Live On Change");
    static PRM_Name recordtypeName("recordtype", "Record Method");
    static PRM_Name &recordName = CHOPrecordName();
    static PRM_Name resetName("reset", "Reset");
    static PRM_Name notenameName("notename", "Note Name");
    static PRM_Name notescopeName("notescope", "Note Scope");
    static PRM_Name notemethName("notemeth", "Note Output");
    static PRM_Name velocityName("velocity", "Velocity");
    static PRM_Name velnameName("velname", "Velocity Name");
    static PRM_Name afternameName("aftername", "Aftertouch Name");
    static PRM_Name pressnameName("pressname", "Pressure Name");
    static PRM_Name notenormName("notenorm", "Normalize");
    static PRM_Name pitchnameName("pitchname", "Pitch Wheel Name");
    static PRM_Name controlnameName("controlname", "Controller Name");
    static PRM_Name controltypeName("controltype", "Controller Type");
    static PRM_Name controlindName("controlind", "Controller Index");
    static PRM_Name formatName("format", "Controller Format");
    static PRM_Name normName("norm", "Normalize");
    static PRM_Name unwrapName("unwrap", "Unwrap");
    static PRM_Name prognameName("progname", "Program Change");
    static PRM_Name systemName("system", "System");
    static PRM_Name pulsenameName("pulsename", "Timer Pulse Name");
    static PRM_Name rampnameName("rampname", "Timer Ramp Name");
    static PRM_Name rampstatsName("rampstats", "Timer Period/Start");
    static PRM_Name ticksName("ticks", "Ticks per Beat");
    static PRM_Name barnameName("barname", "Bar Ramp Name");
    static PRM_Name barstatsName("barstats", "Bar Period/Start");
    static PRM_Name barmsgName("barmsg", "Bar Message");
    static PRM_Name songposName("songpos", "Song Pos Name");
    static std::vector<std::string> exTexts;
    // A deque, since adding to its end leaves the addresses of earlier names unchanged, and the
    // templates are given those addresses.
    static std::deque<PRM_Name> exNames;

    static PRM_Name recordItems[] = {PRM_Name("single", "Single Frame"),
                                     PRM_Name("current", "Current Frame"),
                                     PRM_Name("ind", "Current Time Slice"),
                                     PRM_Name("timeline", "Full Length"), PRM_Name()};
    static PRM_Name notemethItems[] = {PRM_Name("mult", "One Multiplexed Channel"),
                                       PRM_Name("sep", "Separate Channels"), PRM_Name()};
    static PRM_Name velocityItems[] = {PRM_Name("veloff", "Off"),
                                       PRM_Name("velencode", "Note Amplitude"),
                                       PRM_Name("velsep", "Separate Channels"), PRM_Name()};
    static PRM_Name notenormItems[] = {PRM_Name("off", "None"), PRM_Name("0to1", "0 to 1"),
                                       PRM_Name()};
    static PRM_Name formatItems[] = {PRM_Name("7bit", "7 bit Controllers"),
                                     PRM_Name("14bit", "14 bit Controllers"), PRM_Name()};
    static PRM_Name normItems[] = {PRM_Name("off", "None"), PRM_Name("0to1", "0 to 1"),
                                   PRM_Name("-1to1", "-1 to 1"), PRM_Name("onoff", "On/Off"),
                                   PRM_Name()};
    // One item more than there are types; the last stays default built and ends the menu, as in
    // the other item lists.
    static PRM_Name typeItems[midiInTheControllerTypeCount + 1];
    static PRM_ChoiceList sourceMenu(PRM_CHOICELIST_REPLACE, CHOP_MidiIn::buildSourceMenu);
    static PRM_ChoiceList recordMenu(PRM_CHOICELIST_SINGLE, recordItems);
    static PRM_ChoiceList notemethMenu(PRM_CHOICELIST_SINGLE, notemethItems);
    static PRM_ChoiceList velocityMenu(PRM_CHOICELIST_SINGLE, velocityItems);
    static PRM_ChoiceList notenormMenu(PRM_CHOICELIST_SINGLE, notenormItems);
    static PRM_ChoiceList formatMenu(PRM_CHOICELIST_SINGLE, formatItems);
    static PRM_ChoiceList normMenu(PRM_CHOICELIST_SINGLE, normItems);
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);

    // 24 ticks per beat is the rate of the standard MIDI clock.
    static PRM_Default ticks(24), mapper(0, "mapper"),
        untitled(0, "untitled.midi"), channels(0, "1-16"), ch(0, "ch"), n(0, "n"),
        sixty(0, "60"), c(0, "c"), seven(0, "7"), empty(0, ""),
        barmsg(0, "f0 7f * 03 01 * V f7");
    static PRM_Default emptyPair[] = {PRM_Default(0, ""), PRM_Default(0, "")};
    // Each folder takes the next 8 templates: first the clock group, then four name and message
    // pairs per exclusive folder. The three exclusive folders so hold 12 pairs, and
    // EXCLUSIVE_COUNT has to agree with that.
    static PRM_Default systemFolders[] = {PRM_Default(8, "Clock"), PRM_Default(8, "Exclusive1"),
                                          PRM_Default(8, "Exclusive2"),
                                          PRM_Default(8, "Exclusive3")};
    static PRM_Range ticksRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI, 60);

    static PRM_Template *t = [] {
        for (int i = 0; i < midiInTheControllerTypeCount; i++)
            typeItems[i] = PRM_Name(midiInTheControllerTypes[i].token, midiInTheControllerTypes[i].label);
        for (int k = 1; k <= CHOP_MidiIn::EXCLUSIVE_COUNT; k++) {
            exTexts.push_back("exname" + std::to_string(k));
            exTexts.push_back("Channel Name " + std::to_string(k));
            exTexts.push_back("exmsg" + std::to_string(k));
            exTexts.push_back("Message " + std::to_string(k));
        }
        // Runs after every text has been added, because a growing vector moves its strings and
        // would leave earlier c_str pointers dangling. Texts come in pairs of token and label,
        // hence the step of 2.
        for (size_t i = 0; i < exTexts.size(); i += 2)
            exNames.emplace_back(exTexts[i].c_str(), exTexts[i + 1].c_str());
        std::vector<PRM_Template> own = {
            PRM_Template(PRM_WORD_STRING, 1, &sourceName, &mapper, &sourceMenu),
            PRM_Template(PRM_WORD_FILE, 1, &fileName, &untitled),
            PRM_Template(PRM_WORD_TOGGLE, 1, &entireName, PRMoneDefaults),
            PRM_Template(PRM_WORD_STRING, 1, &channelName, &channels),
            PRM_Template(PRM_WORD_STRING, 1, &prefixName, &ch),
            PRM_Template(PRM_WORD_TOGGLE, 1, &goliveName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_MENU, 1, &recordtypeName, PRMzeroDefaults, &recordMenu),
            PRM_Template(PRM_WORD_TOGGLE, 1, &recordName, PRMoneDefaults),
            PRM_Template(PRM_WORD_BUTTON, 1, &resetName, PRMzeroDefaults, nullptr, nullptr,
                         midiInResetCallback),
            PRM_Template(PRM_WORD_STRING, 1, &notenameName, &n),
            PRM_Template(PRM_WORD_STRING, 1, &notescopeName, &sixty),
            PRM_Template(PRM_WORD_MENU, 1, &notemethName, PRMoneDefaults, &notemethMenu),
            PRM_Template(PRM_WORD_MENU, 1, &velocityName, PRMzeroDefaults, &velocityMenu),
            PRM_Template(PRM_WORD_STRING, 1, &velnameName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &afternameName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &pressnameName, &empty),
            PRM_Template(PRM_WORD_MENU, 1, &notenormName, PRMoneDefaults, &notenormMenu),
            PRM_Template(PRM_WORD_STRING, 1, &pitchnameName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &controlnameName, &c),
            PRM_Template(PRM_WORD_MENU, 1, &controltypeName, PRMzeroDefaults, &typeMenu),
            PRM_Template(PRM_WORD_STRING, 1, &controlindName, &seven),
            PRM_Template(PRM_WORD_MENU, 1, &formatName, PRMzeroDefaults, &formatMenu),
            PRM_Template(PRM_WORD_MENU, 1, &normName, PRMoneDefaults, &normMenu),
            PRM_Template(PRM_WORD_TOGGLE, 1, &unwrapName, PRMzeroDefaults),
            PRM_Template(PRM_WORD_STRING, 1, &prognameName, &empty),
            PRM_Template(PRM_WORD_SWITCHER, 4, &systemName, systemFolders),
            PRM_Template(PRM_WORD_STRING, 1, &pulsenameName, &empty),
            PRM_Template(PRM_WORD_STRING, 1, &rampnameName, &empty),
            PRM_Template(PRM_WORD_STRING, 2, &rampstatsName, emptyPair),
            PRM_Template(PRM_WORD_INT, 1, &ticksName, &ticks, nullptr, &ticksRange),
            PRM_Template(PRM_WORD_STRING, 1, &barnameName, &empty),
            PRM_Template(PRM_WORD_STRING, 2, &barstatsName, emptyPair),
            PRM_Template(PRM_WORD_STRING, 1, &barmsgName, &barmsg),
            PRM_Template(PRM_WORD_STRING, 1, &songposName, &empty),
        };
        // Name and message templates alternate here, which is why their parameters are reached
        // with an offset of 2 * k.
        for (PRM_Name &name : exNames)
            own.push_back(PRM_Template(PRM_WORD_STRING, 1, &name, &empty));
        for (const PRM_Template &p : CHOPchannelPageTemplates(true, true))
            own.push_back(p);
        // The counts are templates per folder and must add up with the list above: 6 + 3 + 9 + 7,
        // then 1 for the system switcher, whose own folders take the clock and exclusive
        // templates, and 6 for the shared channel page.
        return CHOPbuildTemplates(
            {{"Source", 6}, {"Record", 3}, {"Note", 9}, {"Control", 7}, {"Sys", 1}, {"Chan", 6}},
            own);
    }();
    return t;
}

// Offers the two special words that resolveSource knows, then the devices. The max - 1 in each
// test keeps one place free for the end item.
void CHOP_MidiIn::buildSourceMenu(void *, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    int n = 0;
    if (n < max - 1)
        items[n++] = PRM_Name("file", "MIDI File");
    if (n < max - 1)
        items[n++] = PRM_Name("mapper", "MIDI Mapper");
    CHOPendMidiDeviceMenu(items, n, max, 1);
}

// Appends the device names from position n on and closes the menu. The caller must pass n below
// max, since the end item is written without a test. Without a manager the list is just closed.
void CHOPendMidiDeviceMenu(PRM_Name *items, int n, int max, int input)
{
    UT_MidiManager *m = UTgetMidiManager();
    const int count = m ? m->getDeviceCount(input) : 0;
    for (int i = 0; i < count && n < max - 1; i++) {
        const char *name = m->getDeviceName(i, input);
        // The name serves as token and as label: openSource finds a device by comparing this text,
        // so a project keeps its device when the device order changes.
        items[n++] = PRM_Name(name ? name : "", name ? name : "");
    }
    items[n] = PRM_Name();
}

// The patterns must start with the end word: parsePattern returns early when a text equals its
// cached one, so an empty message parameter on a new node never writes the array.
CHOP_MidiIn::CHOP_MidiIn(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type), myLists(new Lists)
{
    myBase = getParmList() ? getParmList()->getParmIndex("source") : -1;
    myBarPattern[0] = MIDIIN_PATTERN_END;
    for (auto &p : myExclusivePatterns)
        p[0] = MIDIIN_PATTERN_END;
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->addListener(this, beatStateChanged);
}

// Undoes each registration that hands out the address of this node: the beat listener, the timer
// and the bar pattern. One left behind would be used after the node is gone.
CHOP_MidiIn::~CHOP_MidiIn()
{
    if (UT_MidiBeatState *beat = UTgetMidiBeatState())
        beat->removeListener(this, beatStateChanged);
    closeSource();
    if (UT_MidiManager *m = UTgetMidiManager()) {
        // Reception may run without an open source (its device could not
        // be opened): the manager must not call back into a node gone.
        m->removeTimer(this, receive);
        // The manager holds one pattern for all nodes, and another node may have set its own
        // since; only this node's array is taken back.
        if (m->getSysexPattern() == myBarPattern)
            m->setSysexPattern(nullptr);
    }
}

// channel() casts what addState returns to CHOP_MidiInState without a check, so this must go on
// creating that type.
std::unique_ptr<CHOP_State> CHOP_MidiIn::newState(const char *name, CL_Track *, float)
{
    return std::unique_ptr<CHOP_State>(new CHOP_MidiInState(name));
}

float CHOP_MidiIn::getSliceRate()
{
    return evalFloat(myBase + MIDIIN_RATE, 0, 0.0f);
}

// Returns 1 when messages come from a file; otherwise out holds a device name. \"mapper\" is
// replaced by the device chosen in the mapper, and becomes empty when there is none, which opens
// nothing.
int CHOP_MidiIn::resolveSource(float t, std::string &out)
{
    out = midiInEvalText(*this, myBase + MIDIIN_SOURCE, 0, t);
    if (out == "mapper") {
        const UT_MidiBeatState *beat = UTgetMidiBeatState();
        const UT_String *dev = beat ? beat->getMapperDeviceName() : nullptr;
        out = dev && dev->buffer() ? dev->buffer() : "";
    }
    return out == "file";
}

// A file is never sliced, as each cook writes its whole range. Live input is sliced for Current
// Frame and Current Time Slice; Single Frame and Full Length set their own clip range in
// layoutChannels.
int CHOP_MidiIn::isTimeSliced()
{
    const float t = evalTimeNow();
    std::string source;
    if (resolveSource(t, source))
        return 0;
    const int type = evalInt(myBase + MIDIIN_RECORDTYPE, 0, t);
    return type == MIDIIN_CURRENT_FRAME || type == MIDIIN_TIME_SLICE;
}

void CHOP_MidiIn::beatStateChanged(void *listener, const void *event)
{
    auto *node = static_cast<CHOP_MidiIn *>(listener);
    const auto *change = static_cast<const UT_MidiBeatChange *>(event);
    // Of the beat state's changes, a new mapper device alone matters here, because resolveSource
    // may now give another name.
    if (node && change && change->deviceChanged)
        node->opChanged(OP_PARM_CHANGED);
}

// ---------------------------------------------------------------------
// Patterns and lists.

void CHOP_MidiIn::parsePattern(int *pattern, const char *text, std::string &cached)
{
    // Turns text such as \"f0 7F * V\" into the words 240, 127, any byte, value byte, end. The
    // text of the last call is cached, so a cook with an unchanged parameter costs one string
    // comparison.
    const std::string now = text ? text : "";
    if (now == cached)
        return;
    cached = now;
    // At most PATTERN_SIZE - 1 words, then the end word.
    int n = 0;
    std::vector<std::string> words;
    midiInSplitWords(now.c_str(), PATTERN_SIZE - 1, words);
    for (const std::string &word : words) {
        const char *s = word.c_str();
        const size_t len = word.size();
        if (len == 1 && (*s == 'V' || *s == 'v')) {
            pattern[n++] = MIDIIN_PATTERN_VALUE;
        } else if (len == 1 && *s == '*') {
            pattern[n++] = MIDIIN_PATTERN_ANY;
        } else {
            // Hexadecimal; other characters count as 0. Past 255 the word
            // can match no byte: it stays at 256.
            int v = 0;
            for (size_t i = 0; i < len; i++) {
                v = v * 16 + std::max(0, UThexDigitValue(s[i]));
                // \"100\" goes 1, 16, 256 and stops. Leaving the loop here also keeps a long word
                // from overflowing the int.
                if (v > 255) {
                    v = 256;
                    break;
                }
            }
            pattern[n++] = v;
        }
    }
    // Always fits, since the split above stops one word short of the array size.
    pattern[n] = MIDIIN_PATTERN_END;
}

// Compares message and pattern byte by byte up to the end of the shorter one, so a pattern may
// name just the first bytes. An empty pattern matches with value 0. Value bytes are joined with
// the first as the most significant and divided by 127: one byte 127 gives 1, and the two bytes 1
// and 0 give 256 / 127, about 2.02.
int CHOP_MidiIn::matchPattern(const int *pattern, const UT_MidiEvent &e, float *value)
{
    double v = 0.0;
    int length = e.length;
    if (length > UT_MidiEvent::MAX_DATA)
        length = UT_MidiEvent::MAX_DATA;
    int ok = 1;
    for (int i = 0; i < length && i < PATTERN_SIZE; i++) {
        const int word = pattern[i];
        if (word == MIDIIN_PATTERN_END)
            break;
        const int byte = e.data[i];
        if (word == MIDIIN_PATTERN_ANY)
            continue;
        if (word == MIDIIN_PATTERN_VALUE) {
            v = v * 256.0 + byte;
            continue;
        }
        if (word != byte) {
            ok = 0;
            break;
        }
    }
    // Written on a mismatch too, with what was gathered until then; callers must look at the
    // result before they use it.
    if (value)
        *value = (float)(v / 127.0);
    return ok;
}

int CHOP_MidiIn::matchExclusive(int k, const UT_MidiEvent &e, float *value, float t,
                                int readPattern)
{
    // Cleared before the range test, so that an index out of range still leaves a defined value.
    if (value)
        *value = 0.0f;
    if (k < 0 || k >= EXCLUSIVE_COUNT)
        return 0;
    // With readPattern 0 the pattern of an earlier call is used, so the first call for k in a cook
    // has to pass 1.
    if (readPattern)
        readExclusivePattern(k, t);
    return matchPattern(myExclusivePatterns[k], e, value);
}

void CHOP_MidiIn::readExclusivePattern(int k, float t)
{
    parsePattern(myExclusivePatterns[k],
                 midiInEvalText(*this, myBase + MIDIIN_EXMSG1 + 2 * k, 0, t).c_str(),
                 myExclusiveTexts[k]);
}

// Gives the numbers 0 to 127 named by the words of text, each once, in the order they are first
// met. The order counts: it becomes the order of the channels in the clip.
void CHOP_MidiIn::numberList(const char *text, std::vector<int> &out)
{
    out.clear();
    std::vector<std::string> words;
    midiInSplitWords(text, MAX_WORDS, words);
    midiInNumberVisit visit;
    visit.out = &out;
    std::memset(visit.seen, 0, sizeof(visit.seen));
    for (const std::string &w : words) {
        UT_String word(w.c_str(), 1);
        // A number above 127 names no note or controller: "200" selects
        // nothing rather than 127.
        word.traversePatternBelow(128, &visit, midiInVisitNumber);
    }
}

// Users count MIDI channels from 1, messages from 0: the text \"1-16\" gives 0 to 15, ready to
// compare with the low four bits of a status byte. A 0 in the text is dropped. The result is
// appended, so out should come in empty.
void CHOP_MidiIn::midiChannels(const char *text, UT_IntArray &out)
{
    std::vector<std::string> words;
    midiInSplitWords(text, MAX_WORDS, words);
    std::vector<int> numbers;
    midiInNumberVisit visit;
    visit.out = &numbers;
    std::memset(visit.seen, 0, sizeof(visit.seen));
    // Walked over 0 to 16; a number above 16 names no MIDI channel
    // rather than channel 16.
    for (const std::string &w : words) {
        UT_String word(w.c_str(), 1);
        word.traversePatternBelow(17, &visit, midiInVisitNumber);
    }
    for (int n : numbers)
        if (n >= 1 && n <= 16)
            out.append(n - 1);
}

// Lists the controllers to make channels for and says whether they are read as 14 bit pairs.
void CHOP_MidiIn::getControllers(float t, std::vector<int> &out, int &type, int &is14)
{
    out.clear();
    type = evalInt(myBase + MIDIIN_CONTROLTYPE, 0, t);
    // The type indexes the table below, so an odd menu value falls back to By Index Only.
    if (type < 0 || type >= midiInTheControllerTypeCount)
        type = 0;
    is14 = evalInt(myBase + MIDIIN_FORMAT, 0, t) == 1;
    // These types cover controllers 64 to 95, which have no second half to pair with in
    // combine14Bit.
    if (type >= 13 && type <= 22)
        is14 = 0;
    const midiInControllerType &ct = midiInTheControllerTypes[type];
    // A type of a single controller does not read the index parameter at all.
    if (ct.count < 2) {
        out.push_back(ct.first);
    } else {
        std::vector<int> numbers;
        numberList(midiInEvalText(*this, myBase + MIDIIN_CONTROLIND, 0, t).c_str(), numbers);
        for (int i : numbers) {
            // Index i of a type stands for controller first + i - 1; only
            // indices past the type's count are dropped.
            if (type == 0)
                out.push_back(i);
            else if (i <= ct.count)
                out.push_back(ct.first + i - 1);
        }
    }
    if (!is14)
        return;
    // The less significant halves of listed pairs give no channel.
    auto listed = [&](int c) { return std::find(out.begin(), out.end(), c) != out.end(); };
    // With 7 and 39 both listed, 39 is dropped because it is the low half of 7; 39 listed alone
    // stays and still yields the joined value. 98 and 100 follow the same rule against 99 and 101.
    std::vector<int> kept;
    for (int c : out) {
        if (c >= 32 && c <= 63 && listed(c - 32))
            continue;
        if ((c == 98 && listed(99)) || (c == 100 && listed(101)))
            continue;
        kept.push_back(c);
    }
    out.swap(kept);
}

// ---------------------------------------------------------------------
// Sources.

void CHOP_MidiIn::closeSource()
{
    // May be called at any time: with nothing open it does nothing, so the destructor and each
    // reopening can call it freely. It also ends the timer, as there is no handle left to ask for
    // messages.
    if (!myOpen)
        return;
    if (UT_MidiManager *m = UTgetMidiManager()) {
        m->close(myHandle);
        m->removeTimer(this, receive);
    }
    myHandle = 0;
    myOpen = 0;
}

// Reads the whole file into memory, parses the part between from and to (in seconds) and gives it
// to the manager. Returns the manager's handle, or 0 with a warning that names the reason.
int CHOP_MidiIn::loadFileSource(OP_Context &ctx, const char *name, float from, float to)
{
    UT_MidiManager *manager = UTgetMidiManager();
    if (!manager)
        return 0;
    std::string error;
    std::unique_ptr<std::istream> in =
        vfsOpenRead(name, VFS_Purpose::CLIP, ctx.dataAccess(), &error, nullptr);
    // A file that cannot be read opens nothing: the cook warns that the
    // interface could not be opened, says why, and lays out the channels
    // without messages.
    if (!in) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                   (error.empty() ? std::string(name) + ": the file cannot be opened"
                                  : error)
                       .c_str());
        return 0;
    }
    // The bytes are read where the node may read, at most the largest MIDI
    // file; the manager then keeps the file for this cook.
    std::string bytes;
    char buffer[65536];
    // The last, partly filled block makes read fail although it delivered bytes; gcount lets the
    // loop take that block before it ends.
    while (in->read(buffer, sizeof(buffer)) || in->gcount() > 0) {
        bytes.append(buffer, size_t(in->gcount()));
        // Tested after each block, so a file far too large is given up after at most one block
        // beyond the limit.
        if (bytes.size() > size_t(UT_MidiFile::MAX_FILE_SIZE)) {
            UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                       (std::string(name) + ": the file is too large for a MIDI file").c_str());
            return 0;
        }
    }
    std::unique_ptr<UT_MidiFile> file(new UT_MidiFile(manager));
    if (!file->loadFromMemory(reinterpret_cast<const unsigned char *>(bytes.data()),
                              bytes.size(), from, to)) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                   (std::string(name) + ": " + file->getError()).c_str());
        return 0;
    }
    // A damaged file is still opened with the events that were read; the user gets a warning and
    // not an empty clip.
    if (file->isDamaged())
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     (std::string(name) + ": " + file->getError() +
                      "; the events before it are kept").c_str());
    // The manager owns the file from here on; closeSource lets go of it through the handle.
    return manager->openLoadedFile(std::move(file));
}

// Sets myHandle and myOpen for the resolved source. Failure is no error here: the handle stays 0
// and the caller warns and cooks on without messages.
void CHOP_MidiIn::openSource(OP_Context &ctx, const std::string &source)
{
    const float t = ctx.time;
    mySourceIsFile = 0;
    myHandle = 0;
    if (source == "file") {
        myFileName = midiInEvalText(*this, myBase + MIDIIN_FILE, 0, t);
        if (!myFileName.empty()) {
            // "entire" reads the file to its end.
            float from = 0.0f, to = 9998999552.0f;
            if (!evalInt(myBase + MIDIIN_ENTIRE, 0, t)) {
                const float rate = evalFloat(myBase + MIDIIN_RATE, 0, t);
                from = to = 0.0f;
                // With an unusable rate the range stays 0 to 0, which avoids a division by zero;
                // the cook reports the rate itself.
                if (!midiInIsNearZero(rate) && std::isfinite(rate)) {
                    myClip->setRate(rate);
                    // Sample positions become seconds for the parser: sample 30 at rate 60 is 0.5.
                    from = toSampleIndex(evalFloat(myBase + MIDIIN_START, 0, t), -1, 0) / rate;
                    to = toSampleIndex(evalFloat(myBase + MIDIIN_END, 0, t), -1, 0) / rate;
                }
            }
            myHandle = loadFileSource(ctx, myFileName.c_str(), from, to);
            // Set only when the file really opened. Otherwise cookMyChop takes the live path,
            // which still lays out the channels.
            mySourceIsFile = myHandle != 0;
        }
    } else {
        // Remembered even when no device of that name is found; the cook compares it to see
        // whether the source changed.
        myDeviceName = source;
        UT_MidiManager *m = UTgetMidiManager();
        if (m && !source.empty()) {
            const int count = m->getDeviceCount(1);
            for (int i = 0; i < count; i++) {
                const char *dev = m->getDeviceName(i, 1);
                if (dev && source == dev) {
                    myHandle = m->openDevice(i, 1);
                    break;
                }
            }
        }
    }
    myOpen = myHandle != 0;
}

// ---------------------------------------------------------------------
// The cook.

bool CHOP_MidiIn::checkInterrupt()
{
    // Once true it stays true until the next cook starts, so that loops at all levels stop even if
    // the interrupt itself answers only once.
    if (!myInterrupted && myInterrupt && myInterrupt->opInterrupt())
        myInterrupted = 1;
    return myInterrupted != 0;
}

// Keeps the slice bounds for cookLive, which takes myLastSample as the end of its range.
int CHOP_MidiIn::cookMySlice(OP_Context &ctx, int start, int end)
{
    myFirstSample = start;
    myLastSample = end;
    return cookMyChop(ctx);
}

// Runs a cook from source to extend rules. The order matters: the bar pattern is set before
// messages are fetched, the source is open before a path is chosen, and the extend values are put
// on the tracks that the layout left in the clip.
int CHOP_MidiIn::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    myInterrupt = ctx.interrupt;
    myInterrupted = 0;
    parsePattern(myBarPattern, midiInEvalText(*this, myBase + MIDIIN_BARMSG, 0, t).c_str(),
                 myBarText);
    UT_MidiManager *manager = UTgetMidiManager();
    // The manager is given the address of the node's array and holds a single pattern, so each
    // cook puts its own in place again.
    if (manager)
        manager->setSysexPattern(myBarPattern);

    std::string source;
    const int isFile = resolveSource(t, source);
    // A device stays open as long as its name is the same, so that messages waiting in it survive
    // between cooks. A file is opened anew for each cook, and a source that failed to open is
    // tried again.
    if (!myOpen || isFile || source.empty() || source != myDeviceName) {
        closeSource();
        openSource(ctx, source);
        if (!myOpen)
            UTaddWarning(theFamilyName, CHOP_ERR_MIDI_OPEN);
    }
    const int result = mySourceIsFile && myOpen ? cookFile(ctx) : cookLive(ctx);

    const int left = evalInt(myBase + MIDIIN_LEFT, 0, t);
    const int right = evalInt(myBase + MIDIIN_RIGHT, 0, t);
    const float defval = evalFloat(myBase + MIDIIN_DEFVAL, 0, t);
    // Covers the tracks made in this cook as well, which is why it comes after both paths.
    for (int i = 0; i < myClip->getNumTracks(); i++)
        CHOPsetTrackExtend(*myClip->getTrack(i), left, right, defval);
    // Cleared last: while it is set, receive asks for no further cook, so a message arriving
    // during this cook leads to at most one new request afterwards.
    myCookRequested = 0;
    (void)result;
    return severity();
}

// Rebuilds the clip from the file's messages. Samples count from the clip's start: mySampleOffset
// moves a message time to its place, and myWriteEnd is the last sample the passes may fill.
int CHOP_MidiIn::cookFile(OP_Context &ctx)
{
    const float t = ctx.time;
    Lists &lists = *myLists;
    UT_MidiManager *manager = UTgetMidiManager();
    destroyClip();
    UT_IntArray channels;
    midiChannels(midiInEvalText(*this, myBase + MIDIIN_CHANNEL, 0, t).c_str(), channels);
    const float rate = evalFloat(myBase + MIDIIN_RATE, 0, t);
    // What the last cook held back is of no use to this one: the file is
    // read from its start again. Nor is what it measured: the clock's beat
    // and bar state start over, so that a file cooks to the same channels
    // however often the node cooked before.
    myPendingMsb.truncate(0);
    myPendingLsb.truncate(0);
    myDeferred.truncate(0);
    myClockTicks = 0;
    myLastBeat = 0;
    myBeatPeriod = FIRST_BEAT_PERIOD;
    myBarPeriod = FIRST_BAR_PERIOD;
    int depth = -1;
    bool started = false;
    if (UTgetErrorManager()->getSeverity() >= UT_SEVERITY_ERROR) {
        // Errors already: nothing is read.
    } else if (midiInIsNearZero(rate) || !std::isfinite(rate)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
    } else if ((started = myInterrupt->opStart("Reading MIDI File", 0, 0, &depth) != 0)) {
        myRate = rate;
        myClip->setRate(rate);
        const double first = std::trunc(toSampleIndex(evalFloat(myBase + MIDIIN_START, 0, t), -1, 0));
        myWriteStart = 0;
        myTimeMode = MIDIIN_FILE_TIME;
        double lengthNs;
        if (!evalInt(myBase + MIDIIN_ENTIRE, 0, t)) {
            const float endSample = toSampleIndex(evalFloat(myBase + MIDIIN_END, 0, t), -1, 0);
            lengthNs = (double)fromSampleIndex(endSample, CHOP_UNITS_SECONDS, 0) * 1e9;
            // With start 30, an end at 1.5 seconds and rate 60, the offset is -30 and the last
            // index is 1.5 * 60 - 30 = 60: the clip runs from 30 to 90 with 61 samples.
            mySampleOffset = midiInIndex(-first);
        } else {
            lengthNs = manager ? (double)manager->getFileEndTime(myHandle) : 0.0;
            // Reading the entire file, its time 0 falls on the first sample of the clip, whatever
            // the start is.
            mySampleOffset = 0;
        }
        // Written as a negation so that NaN becomes 0 along with negative lengths.
        if (!(lengthNs > 0.0))
            lengthNs = 0.0;
        const double writeEnd = std::trunc(lengthNs / 1e9 * rate + mySampleOffset);
        // Checked on the double, before the narrowing to int, so that a huge file length is
        // refused and not merely clamped.
        if (checkSampleBudget(std::max(writeEnd, 0.0) + 1.0, 1.0)) {
            myWriteEnd = std::max(0, midiInIndex(writeEnd));
            myFirstSample = midiInIndex(first);
            myLastSample = myFirstSample + myWriteEnd;
            if (layoutChannels(t, myFirstSample, myLastSample, lists)) {
                const int start = midiInIndex(std::trunc(myClip->getStart()));
                const int len = myClip->getTrackLength();
                // The layout leaves the clip's start alone for Full Length, so the range is read
                // back from the clip and the writing begins at the current time if that lies
                // inside it.
                if (start != myFirstSample || start + len - 1 != myLastSample) {
                    myFirstSample = start;
                    myLastSample = start + len - 1;
                    const int now = midiInIndex((double)t * rate);
                    myWriteStart = now >= start && now <= myLastSample ? now - start : 0;
                }
                // The exclusive channels start over with the clip.
                for (int k = 0; k < EXCLUSIVE_COUNT; k++) {
                    myExclusiveValues[k] = 0.0f;
                    myExclusivePositions[k] = myWriteStart;
                }
                if (!checkInterrupt()) {
                    manager->reset(myHandle);
                    myEvents.truncate(0);
                    const UT_MidiFile *file = manager->getFile(myHandle);
                    const unsigned want = file ? (unsigned)file->getEventCount() : 0u;
                    if (myEvents.capacity() < want)
                        myEvents.resize(want);
                    // Converting a double at or above 2^64 (about 1.845e19) to an unsigned 64 bit
                    // number is undefined, so lengths near it mean no limit.
                    const uint64_t upTo = lengthNs >= 1.8e19 ? ~uint64_t(0) : (uint64_t)lengthNs;
                    manager->getEvents(myHandle, upTo, myEvents, &channels);
                    // Interruptible: once interrupted, the remaining passes are skipped.
                    runPasses(ctx, lists, 1);
                }
            }
        }
    }
    if (started || depth >= 0)
        myInterrupt->opEnd(depth);
    // The file is let go after each cook, and the next one loads it again with its own range.
    closeSource();
    return severity();
}

// Takes what the device received up to the shared clock and writes it into the range of the record
// method. Reception is started or stopped on the way, before the messages are fetched.
int CHOP_MidiIn::cookLive(OP_Context &ctx)
{
    const float t = ctx.time;
    Lists &lists = *myLists;
    UT_MidiManager *manager = UTgetMidiManager();
    const int recordType = evalInt(myBase + MIDIIN_RECORDTYPE, 0, t);
    // These methods depend on the current time even when no message comes.
    if (recordType != MIDIIN_SINGLE_FRAME)
        myFlags.timeDependent = 1;
    MidiInClock &clock = midiInClock();
    // Nodes that cook at the same time share one reading of the clock, so that a message lands on
    // the same sample in each of them.
    if (t != clock.lastCookTime) {
        clock.now = manager ? (int64_t)manager->getDeviceTime(myHandle) : 0;
        clock.lastCookTime = t;
    }
    const float rate = evalFloat(myBase + MIDIIN_RATE, 0, t);
    const bool rateOk = !midiInIsNearZero(rate) && std::isfinite(rate);
    // A new record method makes the recorded range meaningless, so everything starts over. The
    // reset must not ask for a cook, since this is one.
    if (recordType != myTimeMode) {
        // This cook is the recook a reset asks for.
        reset(t, false);
        myTimeMode = recordType;
        if (recordType >= 1 && recordType <= 3 && rateOk)
            mySampleOffset = midiInIndex((double)t * rate);
        if (myReceiving) {
            // toggleReception chooses start or stop by this flag; 0 makes it start again under the
            // new method.
            myReceiving = 0;
            toggleReception(t);
        }
    } else if (recordType != 0 && rateOk) {
        mySampleOffset = midiInIndex((double)t * rate);
    }
    UT_IntArray channels;
    midiChannels(midiInEvalText(*this, myBase + MIDIIN_CHANNEL, 0, t).c_str(), channels);
    // Switching Record off leaves myReceiving set until the end of this cook, so the messages that
    // came before the stop are still fetched below.
    if (myReceiving != (evalInt(myBase + MIDIIN_RECORD, 0, t) != 0 ? 1 : 0))
        toggleReception(t);

    if (UTgetErrorManager()->getSeverity() >= UT_SEVERITY_ERROR)
        return severity();
    if (!rateOk) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    int depth = -1;
    if (myInterrupt->opStart("Receiving MIDI Input", 0, 0, &depth)) {
        myRate = rate;
        myClip->setRate(rate);
        // Rounds to the nearest sample: a start of 2.5 gives 3.
        int first = midiInIndex(std::floor(toSampleIndex(evalFloat(myBase + MIDIIN_START, 0, t), -1, 0) + 0.5f));
        int last = myLastSample;
        switch (myTimeMode) {
        case MIDIIN_SINGLE_FRAME:
            myWriteStart = myWriteEnd = 0;
            last = first;
            break;
        // One sample at the current time. Every message of the cook falls on index 0.
        case MIDIIN_CURRENT_FRAME:
            myWriteStart = myWriteEnd = 0;
            first = last = mySampleOffset;
            break;
        case MIDIIN_TIME_SLICE:
            myWriteStart = 0;
            first = std::min(0, mySampleOffset);
            // One past the last index of the slice; the writers clamp to the track, so the slice
            // is filled to its end.
            myWriteEnd = myClip->getTrackLength();
            break;
        default:
            // Full Length runs from 0 (or an earlier, negative time) to the current sample.
            // myWriteStart still holds the end of the last cook, so just the new part is written.
            first = std::min(0, mySampleOffset);
            myWriteEnd = mySampleOffset;
            break;
        }
        // The range grows when the write end passes it but is not cut back: going back in time
        // keeps what was recorded further on.
        if (myWriteEnd > last - first)
            last = first + myWriteEnd;
        if (checkSampleBudget((double)last - first + 1.0, 1.0)) {
            myFirstSample = first;
            myLastSample = last;
            if (layoutChannels(t, first, last, lists)) {
                myEvents.truncate(0);
                if (myReceiving && manager)
                    manager->getEvents(myHandle, (uint64_t)clock.now, myEvents, &channels);
                // Notes that found no free sample last time are given the current time and marked
                // unused, as if they had just arrived. They are appended after the new messages,
                // so they also follow those of equal time.
                for (unsigned i = 0; i < myDeferred.count(); i++) {
                    UT_MidiEvent e = myDeferred[i];
                    e.time = (uint64_t)clock.now;
                    e.index = -1;
                    myEvents.append(e);
                }
                myDeferred.truncate(0);
                if (myEvents.count()) {
                    // Earliest first; of equal times the first listed. A
                    // selection by swaps would reorder messages of one time
                    // (a note off and the note on that follows it in the
                    // same sample would swap, and the note would stop), so
                    // the order is a stable one.
                    std::stable_sort(&myEvents[0], &myEvents[0] + myEvents.count(),
                                     [](const UT_MidiEvent &a, const UT_MidiEvent &b) {
                                         return a.time < b.time;
                                     });
                    // Needs the sorted list, as the first message gives the earliest time of this
                    // cook.
                    dropExpiredHalves(myEvents[0].time, t);
                }
                // Not interruptible: each pass still begins after an interrupt, though the loops
                // inside break off.
                runPasses(ctx, lists, 0);
            }
        }
    }
    myInterrupt->opEnd(depth);
    // The next cook goes on where this one ended.
    myWriteStart = myWriteEnd;
    // A stop asked for by toggleReception takes effect here, after the last messages were written.
    if (myStopRequested) {
        myStopRequested = 0;
        myReceiving = 0;
    }
    return severity();
}

// Starts reception when the node is not receiving and asks for a stop when it is. Starting sets
// the write position, clock and exclusive channels back; stopping only ends the timer and leaves
// myReceiving for the end of cookLive to clear.
void CHOP_MidiIn::toggleReception(float time)
{
    UT_MidiManager *manager = UTgetMidiManager();
    if (!myReceiving) {
        const float rate = evalFloat(myBase + MIDIIN_RATE, 0, time);
        mySampleOffset = std::max(0, midiInIndex(toSampleIndex(evalFloat(myBase + MIDIIN_START, 0, time), -1, 0)));
        myWriteStart = mySampleOffset;
        myStartTime = manager ? (int64_t)manager->getDeviceTime(myHandle) : 0;
        midiInClock().now = myStartTime;
        myClockTicks = 0;
        myLastBeat = 0;
        if (manager)
            manager->reset(myHandle);
        for (int k = 0; k < EXCLUSIVE_COUNT; k++) {
            myExclusiveValues[k] = 0.0f;
            myExclusivePositions[k] = 0;
        }
        myReceiving = 1;
        // A start right after a stop (reset, a new record method) restarts
        // reception: the stop it follows no longer ends it at the next
        // cook, whose next start would reset the device and drop what
        // waits there.
        myStopRequested = 0;
        // Half a sample in milliseconds, but not under 5: rate 60 gives 8, rate 1000 gives 5. An
        // unusable rate takes 5 instead of being divided by.
        const int period = midiInIsNearZero(rate) || !std::isfinite(rate)
                               ? 5 : std::max(5, midiInIndex(500.0 / rate));
        if (manager)
            manager->addTimer(this, period, receive);
    } else {
        // The clock is read at the stop, so that the cook in progress takes messages up to this
        // moment.
        midiInClock().now = manager ? (int64_t)manager->getDeviceTime(myHandle) : 0;
        myStopRequested = 1;
        if (manager)
            manager->removeTimer(this, receive);
    }
}

// The manager calls this from the main loop's timers: it only looks
// whether messages, or notes the last cook held back, wait and asks for a
// cook.
void CHOP_MidiIn::receive(void *data)
{
    auto *node = static_cast<CHOP_MidiIn *>(data);
    if (!node)
        return;
    // While the player runs, the other record methods cook with each change of time anyway; Single
    // Frame depends on no time and needs the request.
    if (UTgetInputEvents()->getPlaying() && node->myTimeMode != MIDIIN_SINGLE_FRAME)
        return;
    // One request at a time; cookMyChop clears the flag when it ends.
    if (node->myCookRequested)
        return;
    // Notes the last live cook held back (past its samples) are played by
    // the next one: with the player stopped nothing else brings it, and a
    // change the cook sends itself is taken as cooked when it ends.
    if (node->myDeferred.count() && !UTgetInputEvents()->getPlaying()) {
        node->myCookRequested = 1;
        node->opChanged(OP_PARM_CHANGED);
        return;
    }
    UT_MidiManager *manager = UTgetMidiManager();
    if (!manager)
        return;
    const float t = node->evalTimeNow();
    UT_IntArray channels;
    midiChannels(midiInEvalText(*node, node->myBase + MIDIIN_CHANNEL, 0, t).c_str(), channels);
    // Asks with the same channel filter as the cook, since messages on other channels would cause
    // cooks that change nothing.
    if (!manager->hasEvents(node->myHandle, manager->getDeviceTime(node->myHandle), &channels))
        return;
    if (node->evalInt(node->myBase + MIDIIN_GOLIVE, 0, t))
        if (UT_MidiBeatState *beat = UTgetMidiBeatState()) {
            const UT_MidiBeatChange live = UT_MidiBeatChange::goLive();
            beat->notifyListeners(&live, node);
        }
    // A time that no cook is expected to have makes the next live cook read the device clock
    // again. With the player stopped the cook time does not change, and the new messages would
    // otherwise lie after the old clock reading.
    midiInClock().lastCookTime = 1.0e7f;
    node->myCookRequested = 1;
    node->opChanged(OP_PARM_CHANGED);
}

// Shrinks the recording to one sample of value 0 and restarts reception if it was on. cookLive
// calls it with recook off from inside a cook.
void CHOP_MidiIn::reset(float time, bool recook)
{
    const int wasReceiving = myReceiving;
    if (wasReceiving)
        toggleReception(time);
    myLastSample = myFirstSample;
    myClip->setTrackLength(1);
    myClockTicks = 0;
    myLastBeat = 0;
    for (int i = 0; i < myClip->getNumTracks(); i++)
        (*myClip->getTrack(i))(0) = 0.0f;
    if (wasReceiving) {
        // The stop above leaves this flag set; it has to be 0 for the next call to start
        // reception.
        myReceiving = 0;
        toggleReception(time);
    }
    if (recook)
        opChanged(OP_PARM_CHANGED);
}

// Sorts the messages by kind and runs the passes one after the other. The passes share myEvents
// and mark or even move its messages, so their order is not free.
int CHOP_MidiIn::runPasses(OP_Context &ctx, Lists &lists, int interruptible)
{
    const float t = ctx.time;
    // Messages by kind, so that each channel walks only its own.
    for (auto &v : lists.byNote)
        v.clear();
    lists.controls.clear();
    lists.others.clear();
    for (unsigned i = 0; i < myEvents.count(); i++) {
        const UT_MidiEvent &e = myEvents[i];
        const int kind = e.status & 0xF0;
        // Note off, note on and key aftertouch carry the note in the first data byte. The mask
        // keeps the index within the 128 lists.
        if (kind == 0x80 || kind == 0x90 || kind == 0xA0)
            lists.byNote[e.data1 & 0x7F].push_back((int)i);
        else if (kind == 0xB0)
            lists.controls.push_back((int)i);
        else
            lists.others.push_back((int)i);
    }
    auto go = [&]() { return !interruptible || !myInterrupted; };
    const int noteMethod = evalInt(myBase + MIDIIN_NOTEMETH, 0, t);
    // Must come before doNotes: it leaves the messages unmarked for that pass, and doNotes may
    // shift the times of some of them.
    if (go() && !lists.mux.empty() && noteMethod == 0)
        doMultiplexedNotes(lists, t);
    if (go() && (!lists.notes.empty()))
        doNotes(lists, t);
    // At least 1 tick per beat, so that doClock completes a beat at each tick at the latest.
    if (go())
        doClock(lists, std::max(1, evalInt(myBase + MIDIIN_TICKS, 0, t)), t);
    if (go())
        doExclusive(lists, t);
    if (go())
        doControllers(lists, t);
    if (go() && !lists.pitch.empty())
        doChannelValues(lists.pitch, 0xE0, t);
    if (go() && !lists.press.empty())
        doChannelValues(lists.press, 0xD0, t);
    if (go() && !lists.prog.empty())
        doChannelValues(lists.prog, 0xC0, t);
    return severity();
}

// ---------------------------------------------------------------------
// Layout.

CL_Track *CHOP_MidiIn::channel(const std::string &name, bool, CHOP_MidiInState **state)
{
    // Finds or adds the track called name, marks it as wanted by this layout and fetches its
    // state. It relies on the three indexes that layoutChannels rebuilds before the first call.
    int index = -1;
    CL_Track *track = nullptr;
    auto known = myTrackIndex.find(name);
    if (known != myTrackIndex.end()) {
        index = known->second;
        track = myClip->getTrack(index);
    }
    if (!track) {
        // The index knows every name of the clip: the clip need not look
        // for the name again.
        const bool unique = myClip->getUniqueNames();
        // Turned off just for this call and then restored; searching for the name at each added
        // track would make the layout's cost grow with the square of the channel count.
        myClip->setUniqueNames(false);
        track = myClip->addTrack(name.c_str());
        myClip->setUniqueNames(unique);
        if (!track)
            return nullptr;
        // A track the clip hands out holds zeros already.
        index = myClip->getNumTracks() - 1;
        myTrackIndex[name] = index;
        // The clip may have changed the name. Both names lead to the track, so that asking again
        // for the original one does not add a second track.
        if (track->name() != name)
            myTrackIndex[track->name()] = index;
        // A new channel starts from 0, whatever a channel of its name held
        // before.
        auto found = myStateIndex.find(track->name());
        if (found != myStateIndex.end())
            found->second->value = 0.0f;
    }
    if ((int)myNamed.size() < myClip->getNumTracks())
        myNamed.resize((size_t)myClip->getNumTracks(), 0);
    // Tracks without this mark are removed at the end of the layout.
    myNamed[(size_t)index] = 1;
    auto found = myStateIndex.find(track->name());
    CHOP_MidiInState *s;
    if (found != myStateIndex.end()) {
        s = found->second;
    } else {
        s = static_cast<CHOP_MidiInState *>(addState(track->getName(), track, 0.0f));
        myStateIndex[track->name()] = s;
    }
    if (state)
        *state = s;
    return track;
}

// Brings the clip to the wanted range and to exactly the channels the parameters name, reusing
// tracks and states that are already there. Returns 0 when the channels would exceed the sample
// budget; the caller then skips the passes.
int CHOP_MidiIn::layoutChannels(float t, int first, int last, Lists &lists)
{
    const int length = std::max(1, last - first + 1);
    // The range of a sliced clip is not set here. cookLive works with the length that clip already
    // has.
    if (!isTimeSliced()) {
        if (evalInt(myBase + MIDIIN_RECORDTYPE, 0, t) != MIDIIN_FULL_LENGTH)
            myClip->setStart((float)first);
        const int old = myClip->getTrackLength();
        if (old != length) {
            myClip->setTrackLength(length, 0);
            for (int i = 0; i < myClip->getNumTracks(); i++) {
                CL_Track *tr = myClip->getTrack(i);
                // The samples gained by a longer range are set to 0, as no pass is bound to write
                // every one of them.
                for (int k = old; k < tr->getLength(); k++)
                    (*tr)(k) = 0.0f;
            }
        }
    }
    const std::string prefix = midiInEvalText(*this, myBase + MIDIIN_PREFIX, 0, t);
    // With a prefix there is a set of channels for each MIDI channel; without one, the messages of
    // all chosen MIDI channels meet in one set.
    myPerChannel = !prefix.empty();
    UT_IntArray channels;
    midiChannels(midiInEvalText(*this, myBase + MIDIIN_CHANNEL, 0, t).c_str(), channels);
    lists.midiChannels.clear();
    for (unsigned i = 0; i < channels.count(); i++)
        lists.midiChannels.push_back(channels[i]);

    // The state index follows the states the node holds.
    myStateIndex.clear();
    for (int i = 0; i < getNumStates(); i++)
        if (auto *s = dynamic_cast<CHOP_MidiInState *>(getState(i)))
            myStateIndex.emplace(s->getName(), s);
    myNamed.assign((size_t)myClip->getNumTracks(), 0);
    myTrackIndex.clear();
    for (int i = 0; i < myClip->getNumTracks(); i++)
        myTrackIndex.emplace(myClip->getTrack(i)->name(), i);

    // Per-channel names: prefix, MIDI channel 1 to 16, the plain name.
    auto perChannel = [&](std::vector<Chan> &out, const std::string &plain, int code,
                          bool withState) {
        if (myPerChannel) {
            for (int mc : lists.midiChannels) {
                std::string name = prefix;
                midiInAppendNumber(name, mc + 1);
                name += plain;
                Chan c;
                c.track = channel(name, withState, &c.state);
                c.midiChannel = mc;
                // Both numbers travel in one code: MIDI channel 3 (index 2) and controller 7 give
                // 2 * 128 + 7 = 263, which the passes take apart by division and remainder. With
                // prefix \"ch\" and name \"c\" that channel is called \"ch3c7\".
                c.code = mc * 128 + code;
                if (c.track)
                    out.push_back(c);
            }
        } else {
            Chan c;
            c.track = channel(plain, withState, &c.state);
            c.code = code;
            if (c.track)
                out.push_back(c);
        }
    };
    // Checks the sample budget for count more channels.
    auto fits = [&](size_t count) {
        // Counts the new channels on top of those in the clip. Channels that exist already are
        // counted twice, so the check is on the strict side.
        return checkSampleBudget((double)myClip->getTrackLength(),
                                 (double)myClip->getNumTracks() + (double)count);
    };
    const size_t perName = myPerChannel ? lists.midiChannels.size() : 1;

    // Controllers.
    lists.ctrls.clear();
    const std::string controlName = midiInEvalText(*this, myBase + MIDIIN_CONTROLNAME, 0, t);
    std::vector<int> controllers;
    // Called even when no controller name is set, because ctrlType and ctrl14 are filled here as
    // well.
    getControllers(t, controllers, lists.ctrlType, lists.ctrl14);
    if (!controlName.empty()) {
        // The budget is checked before the tracks are added, so a refused layout does not first
        // allocate them.
        if (!fits(controllers.size() * perName))
            return 0;
        for (int c : controllers) {
            std::string plain = controlName;
            midiInAppendNumber(plain, c);
            perChannel(lists.ctrls, plain, c, true);
        }
    }
    // Program change, pressure, pitch wheel.
    const std::string progName = midiInEvalText(*this, myBase + MIDIIN_PROGNAME, 0, t);
    const std::string pressName = midiInEvalText(*this, myBase + MIDIIN_PRESSNAME, 0, t);
    const std::string pitchName = midiInEvalText(*this, myBase + MIDIIN_PITCHNAME, 0, t);
    lists.prog.clear();
    lists.press.clear();
    lists.pitch.clear();
    if (!fits(3 * perName))
        return 0;
    if (!progName.empty())
        perChannel(lists.prog, progName, 0, false);
    if (!pressName.empty())
        perChannel(lists.press, pressName, 0, true);
    if (!pitchName.empty())
        perChannel(lists.pitch, pitchName, 0, true);

    // System and exclusive channels, never per MIDI channel.
    const std::string sysNames[SYS_SLOT_COUNT] = {
        midiInEvalText(*this, myBase + MIDIIN_PULSENAME, 0, t),
        midiInEvalText(*this, myBase + MIDIIN_BARNAME, 0, t),
        midiInEvalText(*this, myBase + MIDIIN_BARSTATS, 1, t),
        midiInEvalText(*this, myBase + MIDIIN_BARSTATS, 0, t),
        midiInEvalText(*this, myBase + MIDIIN_RAMPSTATS, 1, t),
        midiInEvalText(*this, myBase + MIDIIN_RAMPSTATS, 0, t),
        midiInEvalText(*this, myBase + MIDIIN_SONGPOS, 0, t),
        midiInEvalText(*this, myBase + MIDIIN_RAMPNAME, 0, t)};
    if (!fits(SYS_SLOT_COUNT + EXCLUSIVE_COUNT))
        return 0;
    // Slot s reads sysNames[s], so the list above must keep the order of MidiSystemSlot. In the
    // two part parameters, component 0 is the period and component 1 the start.
    for (int s = 0; s < SYS_SLOT_COUNT; s++) {
        lists.sys[s] = Chan();
        if (!sysNames[s].empty())
            lists.sys[s].track = channel(sysNames[s], s != SYS_SONG_POS, &lists.sys[s].state);
    }
    for (int k = 0; k < EXCLUSIVE_COUNT; k++) {
        lists.ex[k] = Chan();
        const std::string name = midiInEvalText(*this, myBase + MIDIIN_EXNAME1 + 2 * k, 0, t);
        if (!name.empty())
            lists.ex[k].track = channel(name, true, &lists.ex[k].state);
    }

    // Notes: note, velocity and aftertouch channels note by note, then the
    // multiplexed channels.
    lists.notes.clear();
    lists.vels.clear();
    lists.afters.clear();
    lists.mux.clear();
    std::memset(lists.inNoteList, 0, sizeof(lists.inNoteList));
    lists.noteList.clear();
    const std::string noteName = midiInEvalText(*this, myBase + MIDIIN_NOTENAME, 0, t);
    const std::string velName = midiInEvalText(*this, myBase + MIDIIN_VELNAME, 0, t);
    const std::string afterName = midiInEvalText(*this, myBase + MIDIIN_AFTERNAME, 0, t);
    if (!noteName.empty() || !velName.empty() || !afterName.empty()) {
        numberList(midiInEvalText(*this, myBase + MIDIIN_NOTESCOPE, 0, t).c_str(), lists.noteList);
        for (int n : lists.noteList)
            lists.inNoteList[n] = 1;
        const bool separate = evalInt(myBase + MIDIIN_NOTEMETH, 0, t) == 1;
        const bool withNote = !noteName.empty() && separate;
        const bool withVel = !velName.empty() && evalInt(myBase + MIDIIN_VELOCITY, 0, t) == 2;
        const bool withAfter = !afterName.empty();
        // Room for the largest case: 128 notes on 16 MIDI channels need 128 * 16 * 3 + 16 = 6160
        // channels.
        if (!fits(lists.noteList.size() * perName * 3 + perName))
            return 0;
        for (int n : lists.noteList) {
            // Within a note, MIDI channel by MIDI channel; the note,
            // velocity and aftertouch channels of one code together.
            if (myPerChannel) {
                for (int mc : lists.midiChannels) {
                    std::string tail;
                    midiInAppendNumber(tail, n);
                    std::string head = prefix;
                    midiInAppendNumber(head, mc + 1);
                    Chan nc, vc, ac;
                    nc.midiChannel = vc.midiChannel = ac.midiChannel = mc;
                    nc.code = vc.code = ac.code = mc * 128 + n;
                    if (withNote)
                        nc.track = channel(head + noteName + tail, true, &nc.state);
                    if (withVel)
                        vc.track = channel(head + velName + tail, true, &vc.state);
                    if (withAfter)
                        ac.track = channel(head + afterName + tail, true, &ac.state);
                    // Entered even when a track is null, so that the three lists stay in step.
                    lists.notes.push_back(nc);
                    lists.vels.push_back(vc);
                    lists.afters.push_back(ac);
                }
            } else {
                Chan nc, vc, ac;
                nc.code = vc.code = ac.code = n;
                std::string tail;
                midiInAppendNumber(tail, n);
                if (withNote)
                    nc.track = channel(noteName + tail, true, &nc.state);
                if (withVel)
                    vc.track = channel(velName + tail, true, &vc.state);
                if (withAfter)
                    ac.track = channel(afterName + tail, true, &ac.state);
                lists.notes.push_back(nc);
                lists.vels.push_back(vc);
                lists.afters.push_back(ac);
            }
        }
        if (!noteName.empty() && !separate)
            perChannel(lists.mux, noteName, 0, true);
        // No channel of any note kind: the note pass has nothing to do.
        if (!withNote && !withVel && !withAfter) {
            lists.notes.clear();
            lists.vels.clear();
            lists.afters.clear();
        }
    }

    // Channels in scope that this layout did not name go, with their
    // states.
    for (int i = myClip->getNumTracks() - 1; i >= 0; i--) {
        if (i < (int)myNamed.size() && myNamed[(size_t)i])
            continue;
        CL_Track *tr = myClip->getTrack(i);
        if (!isTrackScoped(tr))
            continue;
        if (checkInterrupt())
            break;
        myStateIndex.erase(tr->name());
        // The positions stored for later tracks are out of date after a removal; from here on the
        // index is only asked whether a name exists.
        myTrackIndex.erase(tr->name());
        removeState(tr->getName());
        myClip->removeTrack(i);
    }
    // States of channels no longer in the clip (a file cook rebuilds the
    // clip, so its removed names never reach the loop above).
    for (int i = getNumStates() - 1; i >= 0; i--) {
        const std::string &name = getState(i)->getName();
        if (!myTrackIndex.count(name)) {
            myStateIndex.erase(name);
            myStates.erase(myStates.begin() + i);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------
// Writing samples.

int CHOP_MidiIn::timeToSample(uint64_t t) const
{
    // Gives the index in the clip at which a message time falls, always inside the range the
    // passes may write. The frame methods have a single sample, so everything falls on 0.
    switch (myTimeMode) {
    case MIDIIN_FILE_TIME: {
        const double micros = (double)(t / 1000);
        // At rate 60 and offset -30, a message at 1.5 seconds falls on 90 - 30 = 60. Adding 0.5
        // before floor rounds to the nearest sample.
        double p = std::floor(micros * 0.000001 * myRate + mySampleOffset + 0.5);
        if (!(p > 0.0))
            return 0;
        return p > (double)myWriteEnd ? myWriteEnd : (int)p;
    }
    case MIDIIN_TIME_SLICE:
    case MIDIIN_FULL_LENGTH: {
        // Live messages are placed by their age. With the current sample at 100 and rate 60, one
        // received half a second ago falls on 70. The age is signed, as doNotes can move a message
        // past the clock.
        const int64_t age = midiInClock().now - (int64_t)t;
        double p = std::floor(mySampleOffset + 0.5 - (double)(age / 1000) * 0.000001 * myRate);
        // mySampleOffset counts from time 0, whereas the index counts from the first sample of the
        // slice.
        if (myTimeMode == MIDIIN_TIME_SLICE)
            p -= std::trunc(myClip->getStart());
        const int len = myClip->getTrackLength();
        if (!(p > 0.0))
            return 0;
        return p >= (double)len ? len - 1 : (int)p;
    }
    default:
        return 0;
    }
}

// Fills from to to, both included, with toValue or with a straight line. If from lies after to,
// the range runs over the end of the track: from 8 to 2 in 10 samples writes 8, 9, 0, 1, 2. Null
// or empty tracks are skipped, and positions are clamped to the track.
void CHOP_MidiIn::writeSamples(CL_Track *track, float fromValue, int from, float toValue,
                               int to, int interpolate)
{
    if (!track)
        return;
    const int len = track->getLength();
    if (len < 1)
        return;
    from = std::min(std::max(from, 0), len - 1);
    to = std::min(std::max(to, 0), len - 1);
    const int span = from <= to ? to - from : len - from + to;
    float *d = track->getData();
    // The plain case in one go. It is limited to 65536 samples because the fill cannot be
    // interrupted; longer ranges use the loop, which polls as it goes.
    if (!interpolate && from <= to && span < 0x10000) {
        std::fill(d + from, d + to + 1, toValue);
        // Outside a time slice the value also goes into the sample after the range, so a caller
        // that needs something else there must write it afterwards.
        if (myTimeMode != MIDIIN_TIME_SLICE && to + 1 < len)
            d[to + 1] = d[to];
        return;
    }
    for (int k = 0; k <= span; k++) {
        const int i = (from + k) % len;
        // From 0 at sample 10 to 1 at sample 14 this gives 0, 0.25, 0.5, 0.75, 1. A span of 0
        // would divide by zero and takes toValue.
        d[i] = interpolate && span > 0
                   ? fromValue + (toValue - fromValue) * (float)k / (float)span
                   : toValue;
        if ((k & 0xFFFF) == 0xFFFF && checkInterrupt())
            break;
    }
    if (myTimeMode != MIDIIN_TIME_SLICE && to + 1 < len)
        d[to + 1] = d[to];
}

// Like writeSamples, but positions past the end come round to the beginning: in a track of 100
// samples, 120 means 20. Plain clamping would squeeze the rest of a beat onto the last sample.
void CHOP_MidiIn::writeRamp(CL_Track *track, float fromValue, int from, float toValue, int to,
                            int interpolate)
{
    if (!track)
        return;
    const int len = track->getLength();
    if (len < 1)
        return;
    // The positions come from the message positions, which already count
    // from the clip's first sample: taking the clip's start off them again
    // would set a beat's ramp apart from its pulse by that start (and a bar
    // ramp likewise) whenever the clip does not start at 0.
    auto place = [&](int p) {
        if (p < 0)
            return 0;
        return p % len;
    };
    writeSamples(track, fromValue, place(from), toValue, place(to), interpolate);
}

// Opens the writing of a channel for this cook. The state's value is put into the first sample,
// which is where holdValue and holdEnd read the value that is being held, so it must be called
// before them.
void CHOP_MidiIn::holdBegin(Chan &c, bool withState)
{
    c.changePos = myWriteStart;
    if (withState && c.state && c.track && myWriteStart >= 0 &&
        myWriteStart < c.track->getLength())
        (*c.track)(myWriteStart) = c.state->value;
}

// Carries the held value from the last change up to p and sets v there, or draws a line to v when
// ramp is set. The held value is read from the track itself at changePos, so no copy of it can
// fall out of step.
void CHOP_MidiIn::holdValue(Chan &c, int p, float v, bool ramp)
{
    CL_Track *track = c.track;
    if (!track)
        return;
    const int len = track->getLength();
    // A message that lies before the last change, in a range that does not wrap, fills the stretch
    // up to that change; changePos stays where it is.
    if (p < c.changePos && myWriteStart <= myWriteEnd) {
        writeSamples(track, v, p, v, c.changePos, 0);
        return;
    }
    const int at = std::min(std::max(c.changePos, 0), len - 1);
    const float old = (*track)(at);
    if (ramp) {
        writeSamples(track, old, c.changePos, v, p, 1);
    } else {
        writeSamples(track, old, c.changePos, old, p, 0);
        (*track)(std::min(std::max(p, 0), len - 1)) = v;
    }
    c.changePos = p;
}

// Closes the channel: the last value is saved for the next cook's holdBegin and held to the end of
// the written range. The second half of the condition covers a range that runs over the end of the
// track.
void CHOP_MidiIn::holdEnd(Chan &c, bool withState)
{
    CL_Track *track = c.track;
    if (!track)
        return;
    const int len = track->getLength();
    const float value = (*track)(std::min(std::max(c.changePos, 0), len - 1));
    if (withState && c.state)
        c.state->value = value;
    if ((c.changePos < myWriteEnd && myWriteStart < myWriteEnd) ||
        (myWriteStart > myWriteEnd && c.changePos > myWriteEnd))
        writeSamples(track, value, c.changePos, value, myWriteEnd, 0);
}

// ---------------------------------------------------------------------
// Channel passes.

void CHOP_MidiIn::doMultiplexedNotes(Lists &lists, float)
{
    // One channel shows the most recent note that is still down. After on 60, on 64, off 60 it
    // stays at 64, since 60 is no longer the one shown; off 64 then sets it to -1. Earlier notes
    // still held do not come back.
    for (Chan &c : lists.mux) {
        holdBegin(c, true);
        const int ws = std::min(std::max(myWriteStart, 0), c.track->getLength() - 1);
        // Read after holdBegin has put in the value of the last cook, so a note that began then
        // can be ended by a message of this cook.
        int held = midiInIndex((*c.track)(ws));
        for (unsigned i = 0; i < myEvents.count() && !myInterrupted; i++) {
            const UT_MidiEvent &e = myEvents[i];
            const int kind = e.status & 0xF0;
            if (kind != 0x80 && kind != 0x90)
                continue;
            if (myPerChannel && (e.status & 15) != c.midiChannel)
                continue;
            const int note = e.data1 & 0x7F;
            if (!lists.inNoteList[note])
                continue;
            const int p = timeToSample(e.time);
            // By MIDI convention a note on with velocity 0 is a note off.
            if (kind == 0x90 && e.data2 != 0) {
                holdValue(c, p, (float)note, false);
                held = note;
            } else if (note == held) {
                holdValue(c, p, -1.0f, false);
                held = -1;
            }
            checkInterrupt();
        }
        holdEnd(c, true);
    }
}

// Writes the note, velocity and aftertouch channels, walking for each entry only the messages of
// its own note.
void CHOP_MidiIn::doNotes(Lists &lists, float t)
{
    const bool norm = evalInt(myBase + MIDIIN_NOTENORM, 0, t) == 1;
    const bool amplitude = evalInt(myBase + MIDIIN_VELOCITY, 0, t) == 1;
    // One sample later, in nanoseconds.
    const double step = 1e9 / std::max(1.0, std::trunc((double)myRate));
    for (size_t k = 0; k < lists.notes.size() && !myInterrupted; k++) {
        Chan &nc = lists.notes[k];
        Chan &vc = lists.vels[k];
        Chan &ac = lists.afters[k];
        const int note = nc.code % 128;
        const int mc = myPerChannel ? nc.code / 128 : -1;
        const bool afterOn = ac.track && isTrackScoped(ac.track);
        holdBegin(nc, true);
        holdBegin(vc, true);
        holdBegin(ac, true);
        // Far below any position, so that the first message is never taken for a second one on the
        // same sample.
        int lastPos = -100000;
        for (int i : lists.byNote[note]) {
            UT_MidiEvent &e = myEvents[(unsigned)i];
            if (e.index != -1)
                continue;
            if (mc >= 0 && (e.status & 15) != mc)
                continue;
            const int kind = e.status & 0xF0;
            if (kind == 0x80 || kind == 0x90) {
                int p = timeToSample(e.time);
                // Two messages on one sample would hide the first, for example a short note's on
                // behind its off. The later one moves on by a sample, in its stored time as well.
                if (p == lastPos) {
                    e.time += (uint64_t)step;
                    p += 1;
                }
                // No room is left in this cook. With a one sample range, an on and an off arriving
                // together leave the off for the next cook, so the note is seen for one cook.
                if (p > myWriteEnd) {
                    myDeferred.append(e);
                    continue;
                }
                e.index = 1;
                if (kind == 0x80) {
                    holdValue(nc, p, 0.0f, false);
                    holdValue(vc, p, 0.0f, false);
                } else {
                    const float v = norm ? e.data2 / 127.0f : (float)e.data2;
                    // Without Note Amplitude a sounding note is 1 whatever its velocity; a
                    // velocity of 0 passes through as 0 and ends the note.
                    holdValue(nc, p, amplitude || v == 0.0f ? v : 1.0f, false);
                    holdValue(vc, p, v, false);
                }
                lastPos = p;
            } else if (kind == 0xA0 && afterOn) {
                e.index = 1;
                const int p = timeToSample(e.time);
                if (p == lastPos) {
                    e.time += (uint64_t)step;
                    continue;
                }
                holdValue(ac, p, norm ? e.data2 / 127.0f : (float)e.data2, false);
                lastPos = p;
            }
            if (checkInterrupt())
                break;
        }
        holdEnd(nc, true);
        holdEnd(vc, true);
        holdEnd(ac, true);
    }
}

// Joins the two 7 bit halves of a controller, whichever comes first. Returns 1 and the value when
// e completes a pair; otherwise e is kept for later if it is one of the two halves, and 0 is
// returned. Controller 7 with 100 and controller 39 with 5 give 100 * 128 + 5 = 12805.
int CHOP_MidiIn::combine14Bit(const UT_MidiEvent &e, int controller, int *value)
{
    // Controllers 0 to 31 pair with 32 to 63. In the pairs 98, 99 and 100, 101 it is the odd
    // number that holds the high half.
    auto partnerOf = [](int c) {
        if (c < 32)
            return c + 32;
        if (c < 64)
            return c - 32;
        switch (c) {
        case 98: return 99;
        case 99: return 98;
        case 100: return 101;
        case 101: return 100;
        default: return -1;
        }
    };
    const int ctl = e.data1;
    if (ctl != controller && ctl != partnerOf(controller))
        return 0;
    const bool msb = ctl < 32 || ctl == 99 || ctl == 101;
    UT_MidiEventList &partners = msb ? myPendingLsb : myPendingMsb;
    const int partner = partnerOf(ctl);
    // Halves pair only within one MIDI channel.
    for (int i = (int)partners.count() - 1; i >= 0; i--) {
        const UT_MidiEvent &h = partners[(unsigned)i];
        if (h.data1 != partner || h.status != e.status)
            continue;
        *value = msb ? e.data2 * 128 + h.data2 : h.data2 * 128 + e.data2;
        partners.removeIndex((unsigned)i);
        return 1;
    }
    (msb ? myPendingMsb : myPendingLsb).append(e);
    return 0;
}

// Forgets halves whose partner has not come for 5 seconds, and all of them when the 14 bit format
// is off, so that a stale half does not join a much later message.
void CHOP_MidiIn::dropExpiredHalves(uint64_t t, float time)
{
    if (evalInt(myBase + MIDIIN_FORMAT, 0, time) != 1) {
        myPendingMsb.truncate(0);
        myPendingLsb.truncate(0);
        return;
    }
    for (UT_MidiEventList *list : {&myPendingMsb, &myPendingLsb})
        for (int i = (int)list->count() - 1; i >= 0; i--)
            if (t > (*list)[(unsigned)i].time &&
                t - (*list)[(unsigned)i].time > 5000000000ULL)
                list->removeIndex((unsigned)i);
}

namespace {

// Scales a raw controller value and, with unwrap, continues it from previous. For 7 bits, 0 to 1
// divides by 127, and -1 to 1 maps 63 to 0 and 127 to 1; for 14 bits the same holds with 16383 and
// 8191.
float midiInNormalize(int mode, bool unwrap, float v, float previous, bool usePrevious, bool is14)
{
    const float h = is14 ? 8192.0f : 64.0f;
    float value, range;
    switch (mode) {
    case NORM_0TO1:
        value = v / (2.0f * h - 1.0f);
        range = 1.0f;
        break;
    case NORM_M1TO1:
        value = (v - (h - 1.0f)) / h;
        range = 2.0f;
        break;
    case NORM_ONOFF:
        // Returns before the unwrapping, as an on and off value has no range to wrap.
        return v >= h ? 1.0f : 0.0f;
    default:
        value = v;
        range = 2.0f * h;
        break;
    }
    if (!unwrap)
        return value;
    if (!usePrevious)
        previous = value;
    // Takes the shorter way round the range. Unscaled with range 128, going from 126 to 2 is a
    // difference of -124, below -64, so it counts as +4 and gives 130. Without a usable previous
    // value the difference is 0 and the value stays as it is.
    const float d = std::fmod(value - previous, range);
    if (d > range / 2)
        return d - range + previous;
    if (d < -range / 2)
        return d + range + previous;
    return d + previous;
}

} // namespace

// Writes the controller channels. Values are joined by straight lines, unlike notes, which jump.
void CHOP_MidiIn::doControllers(Lists &lists, float t)
{
    const int norm = evalInt(myBase + MIDIIN_NORM, 0, t);
    const bool unwrap = evalInt(myBase + MIDIIN_UNWRAP, 0, t) != 0;
    // A live pass unwraps against the slice before it only when that slice
    // was unwrapped too. A file cook reads the file from its start: its
    // values unwrap from the file's first message on, the same at every
    // cook (whether the node had cooked before with unwrap on would
    // otherwise move every value after a wrap by a whole range).
    const bool usePrevious = myTimeMode == MIDIIN_FILE_TIME || myUnwrapWasOn != 0;
    const bool is14 = lists.ctrl14 != 0;
    for (Chan &c : lists.ctrls) {
        if (myInterrupted)
            break;
        const int controller = c.code % 128;
        const int mc = myPerChannel ? c.code / 128 : -1;
        holdBegin(c, true);
        for (int i : lists.controls) {
            UT_MidiEvent &e = myEvents[(unsigned)i];
            if (e.index != -1)
                continue;
            if (mc >= 0 && (e.status & 15) != mc)
                continue;
            int p;
            float raw;
            bool wide = false;
            // Controllers without a second half are read as 7 bit even when the 14 bit format is
            // chosen; wide tells the scaling which of the two was used.
            if (is14 && (controller < 64 || (controller >= 98 && controller <= 101))) {
                int w = 0;
                // The first half of a pair writes nothing; the value appears at the time of the
                // half that completes it.
                if (!combine14Bit(e, controller, &w))
                    continue;
                p = timeToSample(e.time);
                raw = (float)w;
                wide = true;
            } else if (e.data1 == controller) {
                e.index = 1;
                p = timeToSample(e.time);
                raw = (float)e.data2;
            } else {
                continue;
            }
            const int len = c.track->getLength();
            // Read before holdValue moves changePos: this is the last written value, already
            // unwrapped, from which the next one continues.
            const float previous = (*c.track)(std::min(std::max(c.changePos, 0), len - 1));
            holdValue(c, p, midiInNormalize(norm, unwrap, raw, previous, usePrevious, wide), true);
            if (checkInterrupt())
                break;
        }
        holdEnd(c, true);
    }
    // Kept for the next live pass, which must not unwrap against values that were written without
    // it.
    myUnwrapWasOn = unwrap;
}

// One pass for pitch wheel (0xE0), channel pressure (0xD0) and program change (0xC0), which are
// sent per MIDI channel with no note or controller number.
void CHOP_MidiIn::doChannelValues(std::vector<Chan> &chans, unsigned char status, float t)
{
    const bool norm = evalInt(myBase + MIDIIN_NOTENORM, 0, t) == 1;
    // Program change channels neither take up nor save a value between cooks.
    const bool withState = status != 0xC0;
    for (Chan &c : chans) {
        if (myInterrupted)
            break;
        holdBegin(c, withState);
        for (int i : myLists->others) {
            UT_MidiEvent &e = myEvents[(unsigned)i];
            if (e.index != -1 || (e.status & 0xF0) != status)
                continue;
            if (myPerChannel && (e.status & 15) != c.midiChannel)
                continue;
            e.index = 1;
            float v;
            // The wheel sends its low 7 bits first. The bytes 0 and 64 give 0, two zeros give -1,
            // and two 127s give 8191 / 8192, just under 1.
            if (status == 0xE0)
                v = ((e.data2 - 64) * 128 + e.data1) / 8192.0f;
            else if (status == 0xD0)
                v = norm ? e.data1 / 127.0f : (float)e.data1;
            else
                v = (float)(e.data1 + 1);
            holdValue(c, timeToSample(e.time), v, false);
            if (checkInterrupt())
                break;
        }
        holdEnd(c, withState);
    }
}

// ---------------------------------------------------------------------
// Clock, bars, song position and system exclusive.

void CHOP_MidiIn::doClock(Lists &lists, int ticksPerBeat, float t)
{
    // Counts clock ticks into beats and writes the pulse, ramp, start and period channels from
    // them, then the song position. Tick count, last beat and beat period live on the node, so
    // beats go on across live cooks.
    const int len = myClip->getTrackLength();
    Chan &pulse = lists.sys[SYS_PULSE];
    const bool pulseOn = pulse.track && isTrackScoped(pulse.track);
    if (pulseOn) {
        float *d = pulse.track->getData();
        if (myWriteStart >= 0 && myWriteStart < len && pulse.state)
            d[myWriteStart] = pulse.state->value;
        // The rest of the range is cleared so that a pulse is a single sample of 1. When the write
        // range runs over the end, the clearing starts at 0.
        if (myWriteStart != len - 1 && myWriteStart != myWriteEnd) {
            const int from = myWriteStart > myWriteEnd ? 0 : myWriteStart + 1;
            for (int i = std::max(from, 0); i <= myWriteEnd && i < len; i++)
                d[i] = 0.0f;
        }
    }
    int largest = -1;
    int walked = 0;
    for (int i : lists.others) {
        UT_MidiEvent &e = myEvents[(unsigned)i];
        if ((++walked & 0xFF) == 0 && checkInterrupt())
            break;
        if (e.index != -1 || e.status != 0xF8)
            continue;
        // A sync message starts a beat: with the count set this high, the increment below reaches
        // the limit at once.
        if (e.sync)
            myClockTicks = std::max(1, evalInt(myBase + MIDIIN_TICKS, 0, 0.0f));
        int p = timeToSample(e.time);
        largest = std::max(largest, p);
        p = std::min(std::max(p, 0), len - 1);
        e.index = 1;
        if (++myClockTicks >= ticksPerBeat) {
            // Samples since the last beat. A negative distance means the recording came round the
            // end of the track, so its length is added.
            int beat = p - myLastBeat;
            if (beat < 0)
                beat += len;
            myClockTicks = 0;
            if (pulse.track)
                (*pulse.track)(p) = 1.0f;
            // A beat within 10 samples of the expected place is put exactly there, so that jitter
            // in the arrival of ticks does not shake the ramp. The pulse keeps its real place.
            if (std::abs(beat - myBeatPeriod) < 10) {
                p = myLastBeat + myBeatPeriod;
                beat = myBeatPeriod;
            }
            // The period follows new beats slowly: 30 samples and a beat of 50 give 24 + 10 = 34.
            // It stays at least 1, which the ramp lengths below rely on.
            myBeatPeriod = std::max(1, (int)(0.8f * myBeatPeriod + 0.2f * beat + 0.5f));
            myLastBeat = p;
            if (CL_Track *ramp = lists.sys[SYS_TIMER_RAMP].track) {
                // The ramp is written ahead for the coming beat and then held at 1 for another
                // period, in case the next beat is late. That beat overwrites the hold when it
                // comes.
                writeRamp(ramp, 0.0f, p, 1.0f, p + myBeatPeriod - 1, 1);
                writeRamp(ramp, 1.0f, p + myBeatPeriod, 1.0f, p + 2 * myBeatPeriod - 1, 0);
            }
            if (CL_Track *start = lists.sys[SYS_TIMER_START].track)
                start->constant(fromSampleIndex((float)myLastBeat, -1, 0));
            if (CL_Track *period = lists.sys[SYS_TIMER_PERIOD].track)
                period->constant(fromSampleIndex((float)myBeatPeriod, -1, 0) -
                                 fromSampleIndex(0.0f, -1, 0));
        }
        if (e.sync) {
            const int tempo = std::max(1, (int)(e.value + 64.0f));
            // 240 / tempo is the length in seconds of four beats: at tempo 120 and rate 60 a bar
            // takes 120 samples.
            myBarPeriod = myRate * 240.0f / (float)tempo;
            writeBars(lists, (float)largest);
        }
    }
    Chan &song = lists.sys[SYS_SONG_POS];
    if (song.track && isTrackScoped(song.track) && !myInterrupted) {
        holdBegin(song, false);
        for (int i : lists.others) {
            UT_MidiEvent &e = myEvents[(unsigned)i];
            if (e.index != -1 || e.status != 0xF2)
                continue;
            e.index = 1;
            // The low 7 bits come first: the bytes 8 and 1 give 1 * 128 + 8 = 136.
            holdValue(song, timeToSample(e.time), (float)(e.data2 * 128 + e.data1), false);
        }
        holdEnd(song, false);
    }
    (void)t;
}

void CHOP_MidiIn::writeBars(Lists &lists, float b)
{
    const int len = myClip->getTrackLength();
    if (CL_Track *ramp = lists.sys[SYS_BAR_RAMP].track)
        if (myBarPeriod >= 1.0f) {
            // Reached only for a bar of at least one sample; the loop advances by the period, so a
            // period near 0 would hardly advance at all.
            ramp->constant(0.0f);
            float written = 0.0f;
            while (written < (float)len - myBarPeriod) {
                // The ramp ends one sample before the next bar, whose own ramp then begins at 0.
                // Positions past the end of the track come round in writeRamp.
                writeRamp(ramp, 0.0f, midiInIndex(b), 1.0f, midiInIndex(b + myBarPeriod - 1.0f), 1);
                b += myBarPeriod;
                written += myBarPeriod;
                if (checkInterrupt())
                    break;
            }
        }
    if (CL_Track *start = lists.sys[SYS_BAR_START].track)
        start->constant(fromSampleIndex(b, -1, 0));
    if (CL_Track *period = lists.sys[SYS_BAR_PERIOD].track)
        period->constant(fromSampleIndex(myBarPeriod, -1, 0) - fromSampleIndex(0.0f, -1, 0));
}

// Writes a channel for each named exclusive message. Value and position are kept on the node per
// channel instead of in a Chan, so a line can start at a message of an earlier cook.
void CHOP_MidiIn::doExclusive(Lists &lists, float t)
{
    for (int k = 0; k < EXCLUSIVE_COUNT && !myInterrupted; k++) {
        Chan &c = lists.ex[k];
        if (!c.track || !isTrackScoped(c.track))
            continue;
        int walked = 0;
        // The pattern is read once a cook, at the first exclusive message,
        // not once a message: a flood of messages, or a pattern dear to
        // evaluate, would otherwise multiply the two.
        bool parsed = false;
        for (int i : lists.others) {
            UT_MidiEvent &e = myEvents[(unsigned)i];
            if ((++walked & 0xFF) == 0 && checkInterrupt())
                break;
            if (e.index != -1 || e.status != 0xF0)
                continue;
            float v = 0.0f;
            const int matched = matchExclusive(k, e, &v, t, !parsed);
            parsed = true;
            if (!matched)
                continue;
            const int p = timeToSample(e.time);
            // A matched message is used up: when two patterns fit it, the channel with the lower
            // number gets it.
            e.index = 1;
            // Draws a line from the last value to the new one. A message that lies before the last
            // position writes nothing by itself and becomes the new starting point.
            if (myExclusivePositions[k] <= p)
                writeSamples(c.track, myExclusiveValues[k], myExclusivePositions[k], v, p, 1);
            myExclusivePositions[k] = p;
            myExclusiveValues[k] = v;
        }
        // Holds the last value to the end of the range and moves the position there, so the next
        // cook's line starts at that end.
        if (myExclusivePositions[k] <= myWriteEnd) {
            writeSamples(c.track, myExclusiveValues[k], myExclusivePositions[k],
                         myExclusiveValues[k], myWriteEnd, 0);
            myExclusivePositions[k] = myWriteEnd;
        }
    }
}

// ---------------------------------------------------------------------
// Saved data.

int CHOP_MidiIn::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                           const char *member)
{
    // Loads the node's own entry, in text or binary form, and passes others on to the base class.
    // Version 1 holds a clip; version 2 first says whether there is one; version 3 adds the six
    // positions that let a recording go on.
    const char *want = binary ? "bmidiin" : "midiin";
    if (!entry || std::strcmp(entry, want) != 0) {
        const int r = CHOP_TimeSlice::loadEntry(is, binary, entry, size, member);
        return std::max(r, severity());
    }
    // The entry's body is parsed from its own stream, so a damaged entry cannot read on into the
    // one that follows.
    std::istringstream in(readEntryBody(is, size));
    int version = 0;
    if (!CHOPreadInt(in, binary, version))
        return severity();
    if (version < 1 || version > 3) {
        std::cerr << "CHOP_MidiIn: Unknown version " << version << "\n";
        return severity();
    }
    int hasClip = 1;
    if (version >= 2 && !CHOPreadInt(in, binary, hasClip))
        return severity();
    if (hasClip) {
        // The saved clip is loaded into the clip the node owns, so that one has to be the current
        // clip first.
        takeBackOwnClip();
        if (myOwnClip->load(in, binary, "midiin") != 0) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_MidiIn: Bad clip");
            return severity();
        }
    }
    if (version == 3) {
        int v[6];
        for (int &x : v)
            if (!CHOPreadInt(in, binary, x))
                return severity();
        // The positions must describe the clip they came with.
        const int len = myClip->getTrackLength();
        // The subtraction is done in 64 bits, since two int values from a file can differ by more
        // than an int holds. The write positions may equal the length, as a time slice ends one
        // past its last index.
        const bool ok = v[0] <= v[1] && (long long)v[1] - v[0] < (long long)len + 1 &&
                        v[2] >= 0 && v[2] < len + 1 && v[3] >= 0 && v[3] < len + 1 &&
                        v[4] > -CHOP_SAMPLE_BUDGET && v[4] < CHOP_SAMPLE_BUDGET &&
                        v[5] >= -1 && v[5] <= MIDIIN_FILE_TIME;
        if (!ok) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT,
                       "CHOP_MidiIn: saved positions do not fit the saved channels");
            return severity();
        }
        // Assigned only after all six were read and checked, so a bad entry changes none of them.
        // A saved time mode of -1 equals no record method, and the next live cook then starts with
        // a reset.
        myFirstSample = v[0];
        myLastSample = v[1];
        myWriteStart = v[2];
        myWriteEnd = v[3];
        mySampleOffset = v[4];
        myTimeMode = v[5];
    }
    return severity();
}
