// The beat of the MIDI Device Mapper: tap tempo, MIDI clock ticks and the
// beat position it writes into the process-wide beat state every frame.
// The tap clock is a monotonic millisecond clock that tests replace.
#pragma once

#include <functional>

class UT_MidiBeatState;

// Beat inputs ("mididevice.beattiming").
enum OPUI_BeatInput {
    OPUI_BEAT_LISTEN_TAP = 0,
    OPUI_BEAT_MIDI_CLOCK = 1
};

// The frames over which MIDI clock counts are averaged.
enum { OPUI_BEAT_RING = 32 };

// Milliseconds since the process started (monotonic).
long long OPUIbeatClockNow();

class OPUI_BeatTiming {
public:
    typedef std::function<long long()> Clock;

    OPUI_BeatTiming();
    // null puts the process clock back.
    void setClock(Clock clock);

    // Forgets the taps so far (Listen pressed).
    void resetTap()
    {
        myLastTap = 0;
        myMeanInterval = 0.0f;
    }
    // One tap (pressed non-zero) in the given beat input mode. Resets the
    // beat position unless the beats are tied in Listen/Tap mode; with
    // Listen on in Listen/Tap mode it times the tap. Answers the new tempo
    // (240 / mean interval, down to a tenth) when the taps give one that
    // differs from bpm, else -1.
    float tap(int pressed, int mode, UT_MidiBeatState &beat, float bpm);
    // One MIDI clock tick, counted while the transport is not stopped in
    // MIDI Clock mode.
    void clockTick(int mode, int playState);

    // The per-frame step: the beat position at time t (seconds) of a
    // project at fps frames per second; stepTotal is the play state's
    // accumulated frame count.
    void frameStep(int mode, int tied, int resetFrame, int ticksPerBeat,
                   float t, float fps, float stepTotal,
                   UT_MidiBeatState &beat);

    float getTickCount() const { return myTickCount; }
    void setTickCount(float ticks) { myTickCount = ticks; }
    long long getLastTap() const { return myLastTap; }
    float getMeanInterval() const { return myMeanInterval; }

private:
    Clock myClock;
    float myTickCount = 0.0f;
    long long myLastTap = 0;
    float myMeanInterval = 0.0f;
};

// Writes the beat position at time t: the state keeps the frame of t.
void OPUIsetBeatPosition(UT_MidiBeatState &beat, float beats, float t,
                         float fps);

// The smoothing ring and the last frame count, shared by every mapper,
// back to empty (tests).
void OPUIresetBeatTimingState();
