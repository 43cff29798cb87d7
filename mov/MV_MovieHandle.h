// A user's handle on a cached movie: the camera's background movie, the
// movie image operators, the movie material and the 3D scene's look all
// read movies through one of these.
//
// load() finds or opens the movie's entry in the process-wide cache
// (MV_MovieCache.h): users passing the same name, size, flags and key text
// share one entry and one playback time; a user passing its own node path
// as key text gets its own. close() lets go of the entry, which stays
// cached.
//
// Times: an entry keeps a current time in the movie's units (its time
// scale a second). seek() maps seconds onto it through the play range and
// the extend mode:
//   - loop (1): the time wraps into lo < t <= hi; a time exactly at lo (or
//     a whole number of lengths from it) shows hi;
//   - back and forth (2): the time runs lo .. hi and back; a time exactly
//     at lo (or a whole number of double lengths from it) gives lo - 1;
//   - hold (any other value): clamped to lo .. hi.
// lo and hi are the range's start and end times when a range is set
// (setRange), else 0 and the movie's duration.
//
// Frames: getFrame() gives the frame at the current time as blue, green,
// red (and alpha when loaded with alpha) bytes, rows bottom-up, each row
// padded to a multiple of 4 bytes; the pointer stays valid until the
// entry's next frame is fetched.
//
// Every operation does nothing (or answers 0, 0.0 or null) without an
// entry.
#pragma once

#include <vector>

#include "io/VFS_Open.h"

class MV_MovieEntry;
class UT_Interrupt;

class MV_MovieHandle
{
public:
    MV_MovieHandle() = default;

    // Placement of the frame when drawn into a viewport; written directly
    // by the user.
    float myTranslateX = 0.0f;
    float myTranslateY = 0.0f;
    float myScaleX = 1.0f;
    float myScaleY = 1.0f;

    // Opens name (width and height 0: the movie's own size) as the entry
    // of the key made from these arguments. Leading "./" and ".\" pairs of
    // name are skipped; the rest, with "\" turned to "/" and variables
    // expanded, is opened as an absolute path, else as a member of the
    // archives. access is the trust of who asks: synth content reads only
    // its archive and scratch folder and never shares a user's entry.
    // Returns 0 when the handle has an entry afterwards, -1 when no movie
    // could be opened (nothing is kept then). A cook passes its interrupt:
    // the open polls it as it reads the movie's index.
    int load(const char *name, int width, int height, const char *keyText,
             int alpha, int publish,
             const VFS_Access &access = VFS_Access::trusted(),
             UT_Interrupt *interrupt = nullptr);
    // Lets go of the entry (it stays open in the cache).
    void close() { myEntry = nullptr; }

    // Moves the current time to seconds (from the range's start when a
    // range is set), wrapped by the extend mode.
    void seek(float seconds);
    // To the range's start (wrapped), or without a range to the first
    // frame's time.
    void rewind();
    // count times on to the next frame (nothing for a count below 1).
    void step(int count);
    void setRange(int on, float start, float end);
    void setExtendMode(int mode);

    // The start of the frame shown, in seconds from the range's start
    // (raw 0) or in movie units (raw 1); 0 without an entry.
    float currentTime(int raw) const;
    // The range set, or the movie's first frame time and end, in seconds.
    void getRange(float &start, float &end) const;

    // Draws the frame at the current time into the current viewport at x,
    // y, w, h, placed by the translate and scale fields.
    void displayFrame(int x, int y, int w, int h);
    // The frame at the current time (layout above), its size in width and
    // height; null without an entry or frame. A cook passes its interrupt:
    // the decoder polls it for each frame it decodes on the way, and a
    // poll that says stop gives no frame (nor does a later read without an
    // interrupt, such as a draw's, until a cook reads that frame).
    const unsigned char *getFrame(int &width, int &height,
                                  UT_Interrupt *interrupt = nullptr);

    // 1 when translate is 0, 0 and scale is 1, 1 exactly.
    int isIdentity() const;
    // The frame size (0 before the first frame is fetched).
    int getWidth() const;
    int getHeight() const;
    int getAlpha() const;
    // The size frames come at, known without decoding one (0, 0 without an
    // entry).
    void getComingFrameSize(int &width, int &height) const;
    // The entry's name, null without an entry.
    const char *getName() const;

    MV_MovieEntry *getEntry() const { return myEntry; }

private:
    MV_MovieEntry *myEntry = nullptr;
    // Tight rows for drawing when the frame's rows are padded.
    std::vector<unsigned char> myPacked;
};

// The current time of the first cached movie published under name (as
// currentTime(raw) gives it); 0 when none. For the movie panel.
float MVmovieTimeByName(const char *name, int raw);

// The module's install step. It loads nothing: the movie libraries start
// with the first movie opened or written (MV_MovieCache::startLibrary).
void MVinitMovieLibrary();
