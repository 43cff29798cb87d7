// The MIDI Out operator: turns its input's channels into MIDI messages.
// Each channel is classified by its name (the naming MIDI In gives with a
// channel prefix) as a note, multiplexed note, controller, aftertouch,
// pressure, pitch wheel, program change or bar ramp channel; whenever its
// value, as a MIDI value, changes from one sample to the next the message
// is made, stamped with the sample's time, and sent to the output device,
// or collected for a MIDI file ("_file_") that "Write MIDI File" writes.
// It also follows the player's play state (start, stop and continue,
// automatic note off). Its channels are the input's, unchanged.
#pragma once

#include <string>

#include "chop/CHOP_TimeSlice.h"
#include "input/UT_MidiEvent.h"
#include "prm/PRM_Template.h"

class PRM_Name;

PRM_Template *CHOPgetMidiOutTemplates();

// Parameter positions counted from "destination".
enum CHOP_MidiOutParm {
    MOUT_DESTINATION = 0, MOUT_FILE, MOUT_WRITEFILE, MOUT_PREFIX, MOUT_COOKALWAYS,
    MOUT_AUTONOTEOFF, MOUT_RESET, MOUT_VOLUMEOFF, MOUT_VOLUMEON, MOUT_STARTSTOP,
    MOUT_NOTENAME, MOUT_AFTERNAME, MOUT_PRESSNAME, MOUT_NOTENORM, MOUT_PITCHNAME,
    MOUT_CONTROLNAME, MOUT_CONTROLFORMAT, MOUT_CONTROLNORM, MOUT_PROGNAME, MOUT_BARNAME,
    MOUT_BARTICKS
};
static_assert(MOUT_BARTICKS == 20, "MIDI Out parameters keep their table order");

// What a channel sends.
enum CHOP_MidiOutKind { MOUT_NOTHING = 0, MOUT_MULTIPLEXED = 1, MOUT_NOTE = 2,
                        MOUT_CONTROLLER = 3, MOUT_AFTERTOUCH = 4, MOUT_PRESSURE = 5,
                        MOUT_PITCH = 6, MOUT_BAR = 7, MOUT_PROGRAM = 8 };
static_assert(MOUT_PROGRAM == 8, "channel kinds keep their numbers");

// The names and settings a slice classifies and scales with.
struct CHOP_MidiOutNames {
    std::string prefix, note, controller, aftertouch, pressure, pitch, program, bar;
    bool operator==(const CHOP_MidiOutNames &o) const;
    bool operator!=(const CHOP_MidiOutNames &o) const { return !(*this == o); }
};
struct CHOP_MidiOutSettings {
    int barTicks = 96;
    int noteNorm = 1;
    int controlNorm = 1;
    int controlFormat = 0;
};

class CHOP_MidiOutState : public CHOP_State {
public:
    explicit CHOP_MidiOutState(const char *name) : CHOP_State(name, -1) {}
    // Classifies the channel name.
    void classify(const char *channel, const CHOP_MidiOutNames &names);
    // Appends the messages value makes (stamped with time) to out.
    void makeMessages(const char *channel, const CHOP_MidiOutNames &names,
                      const CHOP_MidiOutSettings &settings, int forced, float value,
                      uint64_t time, UT_MidiEventList &out);

    std::string classified;
    int kind = MOUT_NOTHING;
    int midiChannel = 0;
    int number = -1;
    int lastValue = -2;
    int lastNoteChannel = 0;
    int lastNote = -1;
    float lastBar = -1.0f;
};

class CHOP_MidiOut : public CHOP_TimeSlice {
public:
    // The most messages file mode collects; later ones are dropped with a
    // warning. The list grows for the whole run until it is written: notes
    // toggling on every sample of many channels would grow it without end.
    enum { MAX_FILE_MESSAGES = 100000 };

    CHOP_MidiOut(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_MidiOut() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "midiout"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;

    // The buttons.
    void allNotesOff();
    void setVolume(int on);
    // Writes the collected messages as a format 0 MIDI file named by
    // "file"; 1 on success.
    int writeFile();

    static void playStateChanged(void *data);
    static void buildDestinationMenu(void *node, PRM_Name *items, int max, int, int);
    static void buildBarMenu(void *node, PRM_Name *items, int max, int, int);

    const UT_MidiEventList &getMessages() const { return myMessages; }
    int isFileMode() const { return myFileMode; }
    int getHandle() const { return myHandle; }

private:
    int openDestination(float t);
    void sendAll(UT_MidiEventList &list);

    std::string myDestination;
    bool myDestinationSet = false;
    int myHandle = 0;
    int myFileMode = 0;
    int myFilePosition = 0;
    int myPlayState = -1;
    float myPlayTime = 0.0f;
    int myDropped = 0;
    UT_MidiEventList myMessages;
    CHOP_MidiOutNames myNames;
    bool myNamesSet = false;
    CHOP_MidiOutSettings mySettings;
    int myBase = -1;
};
