#include "app/opui/OPUI_BeatTiming.h"

#include "input/UT_MidiBeatState.h"
#include "input/UT_PlayState.h"

#include <chrono>
#include <cmath>

namespace {

// What every mapper shares: the MIDI clock counts of the last frames and
// the play state's frame count at the previous untied step.
struct OPUI_SharedBeatState {
    float ring[OPUI_BEAT_RING] = {};
    int index = 0;
    // Below 0: the ring is empty.
    float sum = -1.0f;
    float previousSteps = 0.0f;
};

OPUI_SharedBeatState &sharedBeatState()
{
    static OPUI_SharedBeatState s;
    return s;
}

const std::chrono::steady_clock::time_point theBeatClockStart =
    std::chrono::steady_clock::now();

} // namespace

long long OPUIbeatClockNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - theBeatClockStart)
        .count();
}

void OPUIresetBeatTimingState()
{
    sharedBeatState() = OPUI_SharedBeatState();
}

void OPUIsetBeatPosition(UT_MidiBeatState &beat, float beats, float t,
                         float fps)
{
    beat.setBeat(beats, t * fps + 1.0f);
}

OPUI_BeatTiming::OPUI_BeatTiming() : myClock(OPUIbeatClockNow) {}

void OPUI_BeatTiming::setClock(Clock clock)
{
    myClock = clock ? std::move(clock) : Clock(OPUIbeatClockNow);
}

float OPUI_BeatTiming::tap(int pressed, int mode, UT_MidiBeatState &beat,
                           float bpm)
{
    if (!pressed)
        return -1.0f;
    if (mode != OPUI_BEAT_LISTEN_TAP || !beat.getBeatsTied()) {
        beat.setBeat(0.0f, 1.0f); // beat 0 at time 0
        myTickCount = 0.0f;
    }
    if (mode != OPUI_BEAT_LISTEN_TAP || !beat.getListen())
        return -1.0f;
    const long long now = myClock();
    if (myLastTap <= 0)
        myLastTap = now;
    // The interval and the tempo are worked in double: in float the
    // milliseconds' 0.001 step rounds a 1.5 s bar to just above 1.5 s, and
    // its 160 beats a minute would be cut down to 159.9. Only the mean is
    // kept as a float.
    const double dt = double(now - myLastTap) * 0.001;
    if (dt > 0.0 && dt < 20.0)
        myMeanInterval = myMeanInterval == 0.0f
                             ? float(dt)
                             : float(double(myMeanInterval) * 0.7 + dt * 0.3);
    myLastTap = now;
    if (myMeanInterval <= 0.0f)
        return -1.0f;
    // One tap marks a bar of four beats; the tempo is cut to a tenth.
    const float tempo = float(
        double(int(60.0 / (double(myMeanInterval) * 0.25) * 10.0)) * 0.1);
    return tempo != bpm ? tempo : -1.0f;
}

void OPUI_BeatTiming::clockTick(int mode, int playState)
{
    if (mode == OPUI_BEAT_MIDI_CLOCK && playState != UT_PlayState::STOPPED)
        myTickCount += 1.0f;
}

void OPUI_BeatTiming::frameStep(int mode, int tied, int resetFrame,
                                int ticksPerBeat, float t, float fps,
                                float stepTotal, UT_MidiBeatState &beat)
{
    OPUI_SharedBeatState &s = sharedBeatState();
    if (ticksPerBeat <= 0 || fps <= 0.0f)
        return;
    const float tpb = float(ticksPerBeat);
    if (mode == OPUI_BEAT_LISTEN_TAP) {
        const float bpm = beat.getBeatsPerMinute();
        float ticks;
        if (tied) {
            ticks = (t - float(resetFrame - 1) / fps) * bpm / 60.0f * tpb;
        } else {
            ticks = myTickCount +
                    bpm / 60.0f * (stepTotal - s.previousSteps) / fps * tpb;
            s.previousSteps = stepTotal;
        }
        myTickCount = ticks;
        OPUIsetBeatPosition(beat, ticks / tpb, t, fps);
    } else if (mode == OPUI_BEAT_MIDI_CLOCK) {
        const float c = myTickCount;
        if (s.sum < 0.0f || c < tpb) {
            for (float &r : s.ring)
                r = c;
            s.sum = float(OPUI_BEAT_RING) * c;
        }
        s.sum = s.sum - s.ring[s.index] + c;
        s.ring[s.index] = c;
        s.index = (s.index + 1) % OPUI_BEAT_RING;
        OPUIsetBeatPosition(beat, s.sum / float(OPUI_BEAT_RING) / tpb, t,
                            fps);
    }
}
