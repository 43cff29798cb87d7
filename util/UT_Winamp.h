// Remote control of an outside media player used as the music source of a
// synth: start, pause and stop it, ask whether it plays, read or set its
// playback position. The player is found anew on every call (the desktop's
// standard media-player remote interface); without one every call reports
// it and nothing else happens. Beside it, the memory-usage report, which
// has no figures on this platform.
#pragma once

#include <iosfwd>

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
    // Seeks to the whole milliseconds of seconds (truncated). 0, or -1 when
    // no player is running.
    int setPosition(float seconds);
};

// The single instance, made on first use.
UT_Winamp *UTgetWinamp();

// Memory report: always 0 here.
int UTupdateMemoryStatistics();
int UTgetMemoryInUse();
int UTgetMemoryAvailable();
// Writes "Memory:  0 bytes" and a new line.
void UTprintMemoryUsage(std::ostream &os);
