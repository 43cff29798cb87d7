// Process-wide blackboard of the MIDI mapper, the panels, the MIDI and beat
// channel operators and the transport: three tables of 96 values (12 banks
// of 8), the bank, listen and tap states with their controllers, the tempo,
// the beat position and phase, and listeners that writers notify.
#pragma once

#include "util/UT_String.h"

#include <cstdint>
#include <map>
#include <utility>

struct UT_MidiBeatChange;

class UT_MidiBeatState {
public:
    typedef void (*ListenerFn)(void *listener, const void *event);
    enum { TABLE_SIZE = 96 };

    // What a listener hears. HEARS_ALL: every record. HEARS_REPUBLISH: of
    // the change records only those whose bank word is set, and only while
    // the map mode is 1 or 2 (the records on which a slider panel
    // republishes its values; a panel of n sliders would otherwise hear
    // the n first-cook records of its sliders n times each); records of
    // another form reach it too.
    enum ListenerInterest : uint8_t { HEARS_ALL = 0, HEARS_REPUBLISH = 1 };

    UT_MidiBeatState();
    ~UT_MidiBeatState();
    UT_MidiBeatState(const UT_MidiBeatState &) = delete;
    UT_MidiBeatState &operator=(const UT_MidiBeatState &) = delete;

    // Table access, index 0-95. Setters ignore other indices; getters then
    // return 0 and leave *v unchanged. The changed flags are set by the
    // setters and never cleared here.
    void setMappedValue(int i, float v);
    int getMappedValue(int i, float *v) const;
    void setOutputValue(int i, float v);
    int getOutputValue(int i, float *v) const;
    void setButtonValue(int i, float v);
    int getButtonValue(int i, float *v) const;
    // The button at i as a reader of both button tables sees it: the
    // mapped table holds what the button panels and their exclusive groups
    // store, the button table what the mapper's button rows and the segment
    // list's LEDs store. *v = the value of the table stored last at i, or
    // the button table's value (0 at start) when neither was stored at i;
    // answers 1, as button values keep no changed flags. An index outside
    // 0-95 answers 0 and leaves *v unchanged.
    int getLatestButtonValue(int i, float *v) const;

    void setBank(int v) { myBank = v; }
    int getBank() const { return myBank; }
    void setListen(int v) { myListen = v; }
    int getListen() const { return myListen; }
    void setTap(int v) { myTap = v; }
    int getTap() const { return myTap; }
    void setBeatsTied(int v) { myBeatsTied = v; }
    int getBeatsTied() const { return myBeatsTied; }
    void setMapMode(int v) { myMapMode = v; }
    int getMapMode() const { return myMapMode; }
    void setBeatsPerMinute(float v) { myTempo = v; }
    float getBeatsPerMinute() const { return myTempo; }
    void setPhase(float v) { myPhase = v; }
    float getPhase() const { return myPhase; }
    void setTapController(int v) { myTapController = v; }
    int getTapController() const { return myTapController; }
    void setListenController(int v) { myListenController = v; }
    int getListenController() const { return myListenController; }
    // The keyboard shortcuts of listen and tap (internal key codes, 0 for
    // none), chosen in the MIDI mapper.
    void setListenKey(int key) { myListenKey = key; }
    int getListenKey() const { return myListenKey; }
    void setTapKey(int key) { myTapKey = key; }
    int getTapKey() const { return myTapKey; }

    void setBeat(float position, float frame)
    {
        myBeatPosition = position;
        myBeatFrame = frame;
    }
    float getBeatPosition() const { return myBeatPosition; }
    float getBeatFrame() const { return myBeatFrame; }

    // Seconds in a bar of four beats: 240 / tempo.
    double getBarLength() const;

    void setMapperDeviceName(const UT_String &name);
    const UT_String *getMapperDeviceName() const { return &myMapperDevice; }

    // Appends the pair (no duplicate check).
    void addListener(void *listener, ListenerFn fn,
                     ListenerInterest interest = HEARS_ALL);
    // Removes the first pair matching both.
    void removeListener(void *listener, ListenerFn fn);
    int getListenerCount() const
    {
        return int(myListeners.size() + myRepublishers.size());
    }
    // Calls every pair in registration order, skipping the pairs whose
    // listener is except (when except is not null). A listener may add or
    // remove listeners from its call: those added are called in the same
    // round, those removed no more.
    void notifyListeners(const void *event, const void *except);
    // The same for a change record: the pairs that hear only republish
    // records are called when it is one (see ListenerInterest).
    void notifyListeners(const UT_MidiBeatChange *record, const void *except);

private:
    int myMappedChanged[TABLE_SIZE];
    int myOutputChanged[TABLE_SIZE];
    float myMapped[TABLE_SIZE];
    float myOutput[TABLE_SIZE];
    float myButton[TABLE_SIZE];
    // The button table stored last at each index (see getLatestButtonValue).
    enum ButtonStore : uint8_t { BUTTON_UNSTORED = 0, BUTTON_IN_MAPPED = 1, BUTTON_IN_BUTTON = 2 };
    ButtonStore myLastButtonStore[TABLE_SIZE];
    int myBank;
    int myListen;
    int myTap;
    int myBeatsTied;
    int myMapMode;
    float myTempo;
    float myBeatPosition;
    float myBeatFrame;
    float myPhase;
    int myTapController;
    int myListenController;
    int myListenKey = 0;
    int myTapKey = 0;
    UT_String myMapperDevice;

    struct Listener {
        void *listener;
        ListenerFn fn;
    };
    typedef std::map<uint64_t, Listener> ListenerList;
    // The pairs by registration number, those that hear everything and
    // those that hear only republish records; the pairs' numbers by pair
    // (the first of equal pairs first).
    ListenerList myListeners;
    ListenerList myRepublishers;
    std::multimap<std::pair<void *, ListenerFn>, std::pair<uint64_t, ListenerInterest>>
        myListenerIndex;
    uint64_t myNextListener = 0;
    void notify(const void *event, const void *except, bool republish);
};

// The process-wide instance, made on first use (null when allocation
// fails) and never destroyed.
UT_MidiBeatState *UTgetMidiBeatState();
