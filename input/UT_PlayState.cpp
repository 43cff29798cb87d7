#include "input/UT_PlayState.h"

#include <new>

UT_PlayState::UT_PlayState()
    : myState(STOPPED), myRangeStart(0.0f), myRangeEnd(0.0f), myRealTime(0),
      myLastFrame(1.0f), myStepTotal(0.0f), myRewound(0), myStopCount(0)
{
}

UT_PlayState::~UT_PlayState() = default;

void
UT_PlayState::setState(int state)
{
    int old = myState;
    myState = state;
    if (state == REWOUND)
        myRewound = 1;
    if (state == STOPPED)
        myStopCount++;
    if (state != old)
        notify();
}

void
UT_PlayState::setFrame(float frame)
{
    float step = frame - myLastFrame;
    // Going backwards means playback wrapped: count the frames to the end
    // of the range and from its start.
    if (step < 0.0f)
        step = (frame - myRangeStart) + (myRangeEnd - myLastFrame) + 1.0f;
    myLastFrame = frame;
    // Still rewound while the frame rounds to 1; compared as a range, as a
    // far or NaN frame a synth's range gives has no int to round to.
    if (myRewound && !(frame >= 0.5f && frame < 1.5f))
        myRewound = 0;
    if (step != 0.0f)
        notify();
}

int
UT_PlayState::addCallback(void *data, Callback fn)
{
    int existing = myData.find(data);
    if (existing >= 0)
        return existing;
    if (myData.append(data) < 0)
        return -1;
    int i = myFunctions.append(reinterpret_cast<void *>(fn));
    if (i < 0)
        myData.removeLast();
    return i;
}

void
UT_PlayState::removeCallback(void *data)
{
    int i = myData.find(data);
    if (i < 0)
        return;
    if (unsigned(i) < myData.count())
        myData.removeIndex(unsigned(i));
    if (unsigned(i) < myFunctions.count())
        myFunctions.removeIndex(unsigned(i));
}

void
UT_PlayState::notify()
{
    // The count is read on every pass so that a callback may remove itself.
    for (unsigned i = 0; i < myFunctions.count() && i < myData.count(); ++i) {
        Callback fn = reinterpret_cast<Callback>(myFunctions[i]);
        if (fn)
            fn(myData[i]);
    }
}

UT_PlayState *
UTgetPlayState()
{
    static UT_PlayState *theState = new (std::nothrow) UT_PlayState;
    return theState;
}
