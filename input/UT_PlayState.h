// Process-wide play state: what the transport is doing (playing forward or
// backward, stopped, rewound), its frame range, the last frame shown and a
// running total of frame steps. Objects that react to playback register a
// callback with themselves as data; the callbacks run when the state changes
// or the frame moves.
#pragma once

#include "util/UT_PtrArray.h"

class UT_PlayState {
public:
    typedef void (*Callback)(void *data);

    // States written by the transport.
    enum {
        PLAY_BACKWARD = 0,
        STOPPED = 1,
        PLAY_FORWARD = 2,
        REWOUND = 3
    };

    UT_PlayState();
    ~UT_PlayState();
    UT_PlayState(const UT_PlayState &) = delete;
    UT_PlayState &operator=(const UT_PlayState &) = delete;

    // Stores the state. REWOUND also sets the rewound flag, STOPPED also
    // counts a stop (even when already stopped). The callbacks run only
    // when the state differs from the previous one.
    void setState(int state);
    int getState() const { return myState; }

    // Moves to a frame; the callbacks run when the step from the last frame
    // (with wrap-around over the range) is not 0.
    void setFrame(float frame);
    float getLastFrame() const { return myLastFrame; }

    void setRange(float start, float end)
    {
        myRangeStart = start;
        myRangeEnd = end;
    }
    float getRangeStart() const { return myRangeStart; }
    float getRangeEnd() const { return myRangeEnd; }

    void setRealTime(int on) { myRealTime = on; }
    int getRealTime() const { return myRealTime; }

    void addToStepTotal(float step) { myStepTotal += step; }
    void clearStepTotal() { myStepTotal = 0.0f; }
    float getStepTotal() const { return myStepTotal; }

    int getRewound() const { return myRewound; }
    int getStopCount() const { return myStopCount; }

    // Registers fn with data unless data is already registered, in which
    // case the existing index is returned and nothing changes. Returns the
    // index of the registration (-1 when the arrays cannot grow).
    int addCallback(void *data, Callback fn);
    // Removes the registration made with data, if any.
    void removeCallback(void *data);
    int getCallbackCount() const { return int(myData.count()); }

    // Calls every callback with its data, in registration order.
    void notify();

private:
    UT_PtrArray myData;
    UT_PtrArray myFunctions;
    int myState;
    float myRangeStart;
    float myRangeEnd;
    int myRealTime;
    float myLastFrame;
    float myStepTotal;
    int myRewound;
    int myStopCount;
};

// The process-wide play state, made on first use and never destroyed.
UT_PlayState *UTgetPlayState();
