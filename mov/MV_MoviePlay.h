// Where a movie user (a movie image node, a movie material, a camera's
// background) puts its movie on each cook: in step with the player's play
// frames (sequential access) or at a time its parameters give (random
// access). The same rules serve every user, so they live here once.
#pragma once

class MV_MovieHandle;

// Access modes of the users' "access" menus.
enum class MV_Access : int
{
    SEQUENTIAL = 0,
    RANDOM = 1
};
// Units of random access times.
enum class MV_Units : int
{
    FRAMES = 0,
    SECONDS = 1, // any other value
    PERCENT = 2
};
static_assert(int(MV_Access::RANDOM) == 1 && int(MV_Units::PERCENT) == 2,
              "menu indexes are stored in projects");

// What a user remembers between cooks for sequential playing.
struct MV_PlayAnchor
{
    // The play frame at which the movie last advanced in step mode.
    int lastStepFrame = -1;
    // The play frame at which timed playing started.
    int playStart = -1;
};

// Sequential access at play frame frame (truncated by the caller). In step
// mode (stepMode set) the movie rewinds on reset, else steps once when the
// frame differs from the last one stepped at, and 0 is answered. In timed
// mode the start frame is taken again on reset, on a reopen of a timed
// source (retakeOnOpen) or on first use, and 1 is answered with *seconds
// the play time elapsed since the start frame (nothing is sought: the
// caller may add an offset first).
int MVsequentialPosition(MV_MovieHandle &movie, MV_PlayAnchor &anchor,
                         int frame, int stepMode, int reset,
                         int retakeOnOpen, float fps, float *seconds);

// The seconds random access at time value t means in units: frames count
// from 1 at fps, percent is a fraction of the movie's range (0 its start,
// 1 its end), seconds (and any other unit) are taken as they are.
float MVrandomAccessSeconds(const MV_MovieHandle &movie, int units, float t,
                            float fps);
