// The frame counter: with KELVO_FRAME_COUNTER set to a non-zero number the
// program writes to standard error, once a second while frames run, how
// many frames it drew and stepped per second and how the time of a frame
// splits between cooking the network and drawing the windows:
//
//   frame counter: 29.9 drawn/s, 30.0 stepped/s; per frame cook 0.42 ms,
//   draw 3.10 ms (cook 12.6 ms, draw 93.0 ms in 1.00 s)
//
// and once, when a whole window is first drawn, "frame counter: first frame
// drawn". A frame is stepped when the transport moves time; it is
// drawn when something was drawn after the step. Cook and draw times are
// exclusive: a cook run while drawing counts as cooking only.
//
// The counter belongs to the thread that first uses it (the main thread);
// other threads are not counted. Switched off, each scope costs
// one test of a flag.
#pragma once

enum UT_FramePhase
{
    UT_FRAME_COOK = 0,
    UT_FRAME_DRAW = 1
};

// 1 when KELVO_FRAME_COUNTER asked for the counter (read once).
int UTframeCounterEnabled();

// Times one stretch of cooking or drawing; scopes nest. wholeWindow marks
// the drawing of a whole window.
class UT_FrameScope
{
public:
    explicit UT_FrameScope(UT_FramePhase phase, int wholeWindow = 0);
    ~UT_FrameScope();

    UT_FrameScope(const UT_FrameScope &) = delete;
    UT_FrameScope &operator=(const UT_FrameScope &) = delete;

private:
    bool myActive;
    bool myWholeWindow;
};

// The transport moved to a new frame.
void UTframeStepped();
