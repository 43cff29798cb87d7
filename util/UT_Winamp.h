// Remote control of an outside media player used as the music source of a
// synth: start, pause and stop it, ask whether it plays, read or set its
// playback position. The player is found anew on every call (the desktop's
// standard media-player remote interface); without one every call reports
// it and nothing else happens. Beside it, the memory-usage report: the
// bytes the process holds resident.
#pragma once

#include <iosfwd>
#include <stdint.h>

class UT_Winamp {
public:
    // 0 when the player took the request, -1 when no player is running.
    int play();
    int pause();
    int stop();
    // 1 playing, 3 paused, 0 stopped (also when no player is running).
    int getStatus();
    // Playing (on) or paused; a stopped player is started and, for off,
    // paused at once so that it waits at its start.
    void setPlaying(int on);
    // *seconds = the position; 0, or -1 with *seconds = -1 when no player
    // is running.
    int getPosition(float *seconds);
    // Seeks to the whole milliseconds of seconds (truncated; beyond the
    // range of a count of milliseconds, the nearest end of it). 0, or -1
    // when no player is running.
    int setPosition(float seconds);
};

// The single instance, made on first use.
UT_Winamp *UTgetWinamp();

// Memory report. Nothing to update; the memory in use is what the process
// holds resident, since this system gives the figure (0 when it does not
// say); nothing is reported as available.
int UTupdateMemoryStatistics();
int64_t UTgetMemoryInUse();
int UTgetMemoryAvailable();
// Writes "Memory:  <in use> bytes" and a new line.
void UTprintMemoryUsage(std::ostream &os);
