// The MIDI In operator: turns the messages of a standard MIDI file (or of
// a live input device of the MIDI manager) into channels. Each cook
// gathers the messages that fall into the samples it cooks, lays out the
// channels its parameters name (notes, velocity, aftertouch, controllers,
// pressure, pitch wheel, program change, clock, bar, song position and
// system-exclusive values) and writes them, holding each value until the
// next message changes it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "chop/CHOP_Interactive.h"
#include "input/UT_MidiEvent.h"
#include "prm/PRM_Template.h"

class UT_Interrupt;
class UT_MidiFile;
class UT_MidiManager;
class UT_IntArray;
class PRM_Name;

PRM_Template *CHOPgetMidiInTemplates();

// Parameter positions counted from "source".
enum CHOP_MidiInParm {
    MIDIIN_SOURCE = 0, MIDIIN_FILE, MIDIIN_ENTIRE, MIDIIN_CHANNEL, MIDIIN_PREFIX,
    MIDIIN_GOLIVE, MIDIIN_RECORDTYPE, MIDIIN_RECORD, MIDIIN_RESET, MIDIIN_NOTENAME,
    MIDIIN_NOTESCOPE, MIDIIN_NOTEMETH, MIDIIN_VELOCITY, MIDIIN_VELNAME,
    MIDIIN_AFTERNAME, MIDIIN_PRESSNAME, MIDIIN_NOTENORM, MIDIIN_PITCHNAME,
    MIDIIN_CONTROLNAME, MIDIIN_CONTROLTYPE, MIDIIN_CONTROLIND, MIDIIN_FORMAT,
    MIDIIN_NORM, MIDIIN_UNWRAP, MIDIIN_PROGNAME, MIDIIN_SYSTEM, MIDIIN_PULSENAME,
    MIDIIN_RAMPNAME, MIDIIN_RAMPSTATS, MIDIIN_TICKS, MIDIIN_BARNAME,
    MIDIIN_BARSTATS, MIDIIN_BARMSG, MIDIIN_SONGPOS, MIDIIN_EXNAME1 = 34,
    MIDIIN_EXMSG1 = 35, MIDIIN_START = 58, MIDIIN_END, MIDIIN_RATE, MIDIIN_LEFT,
    MIDIIN_RIGHT, MIDIIN_DEFVAL
};
static_assert(MIDIIN_SONGPOS == 33 && MIDIIN_DEFVAL == 63,
              "MIDI In parameters keep their table order");

// The Record Method menu, and the time mode of a file cook.
enum CHOP_MidiInTimeMode {
    MIDIIN_SINGLE_FRAME = 0, MIDIIN_CURRENT_FRAME = 1, MIDIIN_TIME_SLICE = 2,
    MIDIIN_FULL_LENGTH = 3, MIDIIN_FILE_TIME = 4
};
static_assert(MIDIIN_FULL_LENGTH == 3 && MIDIIN_FILE_TIME == 4,
              "time modes keep the Record Method menu's positions");

// Words of a system-exclusive pattern other than byte values.
enum CHOP_MidiPatternWord { MIDIIN_PATTERN_END = -4, MIDIIN_PATTERN_ANY = -3,
                            MIDIIN_PATTERN_VALUE = -1 };
static_assert(MIDIIN_PATTERN_END == -4 && MIDIIN_PATTERN_ANY == -3 &&
                  MIDIIN_PATTERN_VALUE == -1,
              "pattern words are the MIDI manager's");

// The value a channel had at the end of the previous cook.
class CHOP_MidiInState : public CHOP_State {
public:
    explicit CHOP_MidiInState(const char *name) : CHOP_State(name, -1) {}
    float value = 0.0f;
};

class CHOP_MidiIn : public CHOP_Interactive {
public:
    enum { PATTERN_SIZE = 128, EXCLUSIVE_COUNT = 12, MAX_WORDS = 10 };
    // The clock's beat period (samples) and bar period before a clock
    // message has measured them.
    static constexpr int FIRST_BEAT_PERIOD = 15;
    static constexpr float FIRST_BAR_PERIOD = 120.0f;

    CHOP_MidiIn(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_MidiIn() override;

    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;
    int cookMyChop(OP_Context &ctx) override;
    int isTimeSliced() override;
    int isAutoRecording() const override { return 0; }
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "midiin"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float getSliceRate() override;
    // A cook the receive callback asked for runs even at the time already
    // cooked: with the player stopped time does not move, and the messages
    // received (or notes held back) would otherwise wait until it does.
    int forceSlice() override { return myCookRequested; }
    // The operator lays out its channels itself.
    void getLiveChannels(std::vector<std::string> &, OP_Context &) override {}
    void rebuildStates(float) override {}

    // Restarts the clip at one sample with every channel at 0 (the Reset
    // button) and, with recook, asks for a cook.
    void reset(float time, bool recook = true);

    // Parses a pattern text ("f0 7f * V f7": hexadecimal bytes, "*" any
    // byte, "V" a value byte) into at most PATTERN_SIZE - 1 words and the
    // end word; cached is the text parsed last (nothing is done when it
    // is the same).
    static void parsePattern(int *pattern, const char *text, std::string &cached);
    // Matches a system-exclusive message against a parsed pattern: 1 and
    // the value (the value bytes as one big-endian number, divided by
    // 127) when every byte word matched its byte.
    static int matchPattern(const int *pattern, const UT_MidiEvent &event,
                            float *value);
    // Matches a system-exclusive message against exclusive pattern k (0 to
    // EXCLUSIVE_COUNT - 1): the k-th message parameter is evaluated at t
    // and parsed into pattern k when its text changed, then matched as
    // matchPattern does. 0 for a k out of range. With readPattern 0 the
    // pattern as last read is used: a pass over many messages reads it
    // once, at its first message.
    int matchExclusive(int k, const UT_MidiEvent &event, float *value, float t,
                       int readPattern = 1);
    // Evaluates the k-th message parameter at t and parses it into
    // pattern k when its text changed (k in range).
    void readExclusivePattern(int k, float t);
    // Appends the MIDI channels (0 to 15) a "channel" text lists.
    static void midiChannels(const char *text, UT_IntArray &out);
    // The numbers 0 to 127 a numeric pattern text selects (at most
    // MAX_WORDS words), each once, in the order first selected.
    static void numberList(const char *text, std::vector<int> &out);

    // The source menu's generator.
    static void buildSourceMenu(void *node, PRM_Name *items, int max, int, int);

    const int *getBarPattern() const { return myBarPattern; }
    int getBeatPeriod() const { return myBeatPeriod; }
    float getBarPeriod() const { return myBarPeriod; }
    size_t getPendingHalves() const { return myPendingMsb.count() + myPendingLsb.count(); }
    // The saved range of a loaded version 3 section.
    int getFirstSample() const { return myFirstSample; }
    int getLastSample() const { return myLastSample; }
    int getWriteStart() const { return myWriteStart; }
    int getWriteEnd() const { return myWriteEnd; }
    int getSampleOffset() const { return mySampleOffset; }
    int getTimeMode() const { return myTimeMode; }

    // The beat state's listener (listener: the node).
    static void beatStateChanged(void *listener, const void *event);
    // The MIDI manager's receive timer (data: the node).
    static void receive(void *data);

    // One output channel of a cook with its hold bookkeeping.
    struct Chan {
        CL_Track *track = nullptr;
        CHOP_MidiInState *state = nullptr;
        int midiChannel = -1; // -1: every listed MIDI channel
        int code = 0;
        int changePos = 0;
    };

private:
    struct Lists;

    int resolveSource(float t, std::string &out);
    void openSource(OP_Context &ctx, const std::string &source);
    void closeSource();
    // Reads the file and opens it in the MIDI manager: its handle, or 0.
    int loadFileSource(OP_Context &ctx, const char *name, float from, float to);
    int cookFile(OP_Context &ctx);
    int cookLive(OP_Context &ctx);
    void toggleReception(float time);
    int runPasses(OP_Context &ctx, Lists &lists, int interruptible);
    int layoutChannels(float t, int first, int last, Lists &lists);
    CL_Track *channel(const std::string &name, bool withState,
                      CHOP_MidiInState **state);
    int timeToSample(uint64_t t) const;
    void writeSamples(CL_Track *track, float fromValue, int from, float toValue,
                      int to, int interpolate);
    void writeRamp(CL_Track *track, float fromValue, int from, float toValue,
                   int to, int interpolate);
    void holdBegin(Chan &c, bool withState);
    void holdValue(Chan &c, int p, float v, bool ramp);
    void holdEnd(Chan &c, bool withState);
    bool checkInterrupt();

    void doMultiplexedNotes(Lists &lists, float t);
    void doNotes(Lists &lists, float t);
    void doControllers(Lists &lists, float t);
    void doChannelValues(std::vector<Chan> &chans, unsigned char status, float t);
    void doClock(Lists &lists, int ticksPerBeat, float t);
    void writeBars(Lists &lists, float b);
    void doExclusive(Lists &lists, float t);
    int combine14Bit(const UT_MidiEvent &e, int controller, int *value);
    void dropExpiredHalves(uint64_t t, float time);
    void getControllers(float t, std::vector<int> &out, int &type, int &is14);

    int myBase = -1;
    std::string myDeviceName;
    std::string myFileName;
    int myHandle = 0;
    int myOpen = 0;
    int mySourceIsFile = 0;
    int myFirstSample = 0;
    int myLastSample = 0;
    int64_t myStartTime = 0;
    int mySampleOffset = 0;
    int myWriteStart = 0;
    int myWriteEnd = 0;
    int myLastBeat = 0;
    int myBeatPeriod = FIRST_BEAT_PERIOD;
    float myBarPeriod = FIRST_BAR_PERIOD;
    int myTimeMode = -1;
    int myReceiving = 0;
    int myStopRequested = 0;
    int myClockTicks = 0;
    int myPerChannel = 0;
    int myUnwrapWasOn = 0;
    UT_MidiEventList myPendingMsb;
    UT_MidiEventList myPendingLsb;
    UT_MidiEventList myDeferred;
    std::string myExclusiveTexts[EXCLUSIVE_COUNT];
    std::string myBarText;
    int myExclusivePatterns[EXCLUSIVE_COUNT][PATTERN_SIZE];
    int myBarPattern[PATTERN_SIZE];
    float myExclusiveValues[EXCLUSIVE_COUNT] = {};
    int myExclusivePositions[EXCLUSIVE_COUNT] = {};
    UT_Interrupt *myInterrupt = nullptr;
    int myInterrupted = 0;
    uint8_t myCookRequested = 0;

    std::unique_ptr<Lists> myLists;
    // The cook's messages, kept between cooks so that a warm cook makes no
    // list.
    UT_MidiEventList myEvents;
    float myRate = 60.0f;
    // Channels named by this cook's layout, and the state of each name.
    std::unordered_map<std::string, CHOP_MidiInState *> myStateIndex;
    std::vector<uint8_t> myNamed;
    // The clip's tracks by name while a layout runs.
    std::unordered_map<std::string, int> myTrackIndex;
};

// Ends a device menu whose first N items are filled: the MIDI manager's
// input (INPUT 1) or output (0) devices, as many as fit, then the end item.
void CHOPendMidiDeviceMenu(PRM_Name *items, int n, int max, int input);
