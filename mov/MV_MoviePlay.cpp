/*
 * Turns a cook's play frame or time parameter into a movie position; only step mode moves the
 * movie itself.
 */
#include "mov/MV_MoviePlay.h"

#include "mov/MV_MovieHandle.h"

int MVsequentialPosition(MV_MovieHandle &movie, MV_PlayAnchor &anchor,
                         int frame, int stepMode, int reset,
                         int retakeOnOpen, float fps, float *seconds)
{
    if (stepMode) {
        if (reset) {
            movie.rewind();
        } else if (frame != anchor.lastStepFrame) {
            anchor.lastStepFrame = frame;
            movie.step(1);
        }
        return 0;
    }
    // With playStart 11 at 24 fps, frame 35 gives 34/24 - 10/24 = 1 second.
    if (retakeOnOpen || reset || anchor.playStart < 0)
        anchor.playStart = frame;
    if (seconds)
        *seconds = float(frame - 1) / fps - float(anchor.playStart - 1) / fps;
    return 1;
}

float MVrandomAccessSeconds(const MV_MovieHandle &movie, int units, float t,
                            float fps)
{
    switch (units) {
    case int(MV_Units::FRAMES):
        return (t - 1.0f) / fps;
    case int(MV_Units::PERCENT): {
        float a = 0, b = 0;
        movie.getRange(a, b);
        // A range of 2 to 10 with t 0.25 gives 1.5 + 2.5 = 4 seconds.
        return (1.0f - t) * a + t * b;
    }
    default:
        return t;
    }
}
