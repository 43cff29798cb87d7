// The process-wide cache of open movies and the playback time of each.
//
// Every movie loaded through MV_MovieHandle lives in one entry of the
// cache, found by a key made of the movie's name, the alpha and publish
// flags, the requested size, the caller's key text and, for synth content,
// its trust and scratch folder. Users that pass their own node path as key
// text get their own entry and their own time; users with equal keys share
// one entry. Entries stay for the life of the process (MVgetMovieCache()
// .reset() empties the cache for tests).
//
// Decoders are a scarce resource: at most getMaxOpen() entries keep their
// decoder open. Opening one more closes the least recently used; an entry
// whose decoder was closed keeps its time, range and last frame and opens
// its file again on its next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "img/IMG_MovieDecoder.h"
#include "io/VFS_Open.h"
#include "util/UT_Budget.h"
#include "util/UT_SymbolTable.h"

class UT_Interrupt;

// Extend modes of an entry: how times outside the play range map in.
enum class MV_Extend : int
{
    HOLD = 0,   // any other value
    LOOP = 1,
    BOUNCE = 2  // back and forth
};
static_assert(int(MV_Extend::LOOP) == 1 && int(MV_Extend::BOUNCE) == 2,
              "extend modes are stored as these numbers");

class MV_MovieEntry
{
public:
    MV_MovieEntry() = default;
    MV_MovieEntry(const MV_MovieEntry &) = delete;
    MV_MovieEntry &operator=(const MV_MovieEntry &) = delete;

    const std::string &getName() const { return myName; }

    // Time operations (movie units; see MV_MovieHandle for their use).
    void seek(float seconds);
    void rewind();
    void step(int count);
    float currentTime(int raw) const;
    void getRange(float &start, float &end) const;
    void setRange(int on, float start, float end);
    void setExtendMode(int mode) { myExtend = mode; }
    int getExtendMode() const { return myExtend; }
    int32_t getTimeValue() const { return myTime; }

    // The time that seconds select, wrapped by the extend mode (no state
    // changes).
    int32_t wrapTime(float seconds) const;
    // The start of the first frame after t (-1: none), and with the
    // movie's fallback from time 1 when none follows t.
    int64_t nextFrameTimeAfter(int64_t t) const;
    int64_t nextVideoTime(int64_t t) const;
    // The first frame's time, -1 without frames.
    int64_t firstVideoTime() const;
    // Index of the frame shown at time t.
    int64_t frameIndexAt(int64_t t) const;

    // The frame at the current time in the decoder's layout (bottom-up
    // rows padded to 4 bytes, BGR, or BGRA with alpha); null when no frame
    // can be had (the reason goes to standard error once per entry). The
    // decoder polls interrupt (may be null) for each frame it decodes on
    // the way; a poll that says stop gives no frame. A frame whose read
    // with an interrupt failed is not read again without one (a draw
    // after the cook that was stopped): it waits for the next read that
    // polls.
    const unsigned char *getFrame(int &width, int &height,
                                  UT_Interrupt *interrupt = nullptr);
    int getFrameWidth() const { return myFrameWidth; }
    // The size frames come at without decoding one: fixed by the first
    // frame, else the size asked at load, else the movie's own.
    void getComingFrameSize(int &width, int &height) const;
    int getFrameHeight() const { return myFrameHeight; }
    int getBytesPerPixel() const { return myAlpha ? 4 : 3; }
    int getAlpha() const { return myAlpha; }
    int getPublish() const { return myPublish; }
    bool isDecoderOpen() const { return myDecoder != nullptr; }
    // How many frames were decoded (cached frames are not decoded again).
    int64_t getDecodeCount() const { return myDecodes; }

private:
    friend class MV_MovieCache;

    // Counts the frame buffer and the frame index against the memory
    // budget: entries stay for the life of the process, so what they hold
    // bounds the next synth entry's frames and index.
    void countHeld();

    UT_HeldBytes myHeld;
    std::string myName;        // the loaded name less leading "./" pairs
    std::string myPath;        // what the decoder was opened on
    VFS_Access myAccess;
    std::unique_ptr<IMG_MovieDecoder> myDecoder;
    uint64_t myLastUse = 0;

    // The movie's timing, kept while the decoder is closed.
    double myScale = 1.0;
    int64_t myDuration = 0;
    std::vector<int64_t> myTimes;
    int myMovieWidth = 0;
    int myMovieHeight = 0;

    int32_t myTime = 0;
    int myPublish = 0;
    int myRangeOn = 0;
    float myRangeStart = 0;
    float myRangeEnd = 0;
    int myRequestWidth = 0;
    int myRequestHeight = 0;
    int myAlpha = 0;
    int myExtend = 0;

    std::vector<unsigned char> myPixels;
    int myFrameWidth = 0;
    int myFrameHeight = 0;
    int64_t myShownIndex = -1;
    // The frame whose last read with an interrupt failed, -1: none.
    int64_t myStoppedIndex = -1;
    int64_t myDecodes = 0;
    bool myWarned = false;
};

// The settings every movie writer reads for each frame (MV_MovieOutput).
struct MV_WriterSettings
{
    int frameDuration = 60;       // in 1/600 s: 10 frames a second
    int quality = 0x200;          // medium
    uint32_t codecType = 0x726C6520; // "rle ", the Animation codec
    // Whether the Photo JPEG stand-in for a codec without an encoder was
    // announced (once a process).
    bool fallbackSaid = false;
};

// The module's process-wide state: the movie cache, the remembered movie
// lengths and the writer settings.
class MV_MovieCache
{
public:
    using Opener = std::function<std::unique_ptr<IMG_MovieDecoder>(
        const char *path, const VFS_Access &access, std::string *error)>;

    MV_MovieCache();
    ~MV_MovieCache();

    // The entry of the key, opening the movie when the key is new. The
    // movie is opened on path, then on name when path fails (an archive
    // member of that name). Null when neither opens: nothing is kept.
    // The open polls interrupt (may be null) as it reads the movie.
    MV_MovieEntry *findOrOpen(const char *path, const char *name, int width,
                              int height, const char *keyText, int alpha,
                              int publish, const VFS_Access &access,
                              UT_Interrupt *interrupt = nullptr);

    // The first entry, in the table's order, that publishes name.
    const MV_MovieEntry *findPublished(const char *name) const;

    // Makes sure the entry's decoder is open (closing the least recently
    // used beyond the bound) and marks it used. False when it cannot be
    // opened again.
    bool touch(MV_MovieEntry *entry, std::string *error,
               UT_Interrupt *interrupt = nullptr);
    // Marks the entry used now, opening nothing.
    void markUsed(MV_MovieEntry *entry);

    void setMaxOpen(int count) { myMaxOpen = count < 1 ? 1 : count; }
    int getMaxOpen() const { return myMaxOpen; }
    int getOpenCount() const;
    // Closes every entry's decoder; the entries, their times and their last
    // frames stay (a later frame opens the file again).
    void closeDecoders();
    int getEntryCount() const { return int(myEntries.size()); }

    // Replaces how decoders are opened (tests use a fake); null restores
    // IMG_MovieDecoder::open.
    void setOpener(Opener opener);

    // Starts the movie libraries, once a process: the first movie opened
    // or written starts them. A failure goes to standard error ("Movie
    // Error: " and the reason) and is not tried again; the work goes on,
    // and later opens fail by themselves.
    void startLibrary();
    // How the libraries are loaded (tests fail it); null restores the
    // platform's loader. The loader answers false with the reason in why.
    using LibraryLoader = std::function<bool(std::string *why)>;
    void setLibraryLoader(LibraryLoader loader);

    // The length of the movie at path, in seconds (raw 0) or in its own
    // units (raw 1); 0 when it cannot be opened. Lengths are remembered,
    // and so are failures, until the file's size or time changes.
    float movieLength(const char *path, int raw, const VFS_Access &access);
    int getLengthOpens() const { return myLengthOpens; }

    MV_WriterSettings &writerSettings() { return myWriter; }

    // Closes and forgets every entry and length; restores the opener, the
    // bound and the writer settings.
    void reset();

    // The key text of an entry.
    static std::string makeKey(const char *name, int alpha, int publish,
                               int width, int height, const char *keyText,
                               const VFS_Access &access);

    // Entries stay cached, but at most this many keep a decoder open: each
    // holds a file descriptor and its frame buffers, and a project (or a
    // synth) naming hundreds of movies would otherwise run the process out
    // of descriptors and memory. A closed entry opens again when next used.
    enum { DEFAULT_MAX_OPEN = 16 };

private:
    // The test opener, when set, is not given the interrupt.
    std::unique_ptr<IMG_MovieDecoder> openDecoder(const std::string &path,
                                                  const VFS_Access &access,
                                                  std::string *error,
                                                  UT_Interrupt *interrupt = nullptr);
    void closeLeastRecent(const MV_MovieEntry *keep);

    struct Length
    {
        int64_t size = -1, mtime = 0, mtimeNsec = 0;
        bool ok = false;
        double duration = 0; // units
        double scale = 1;
    };

    UT_SymbolTable myTable;
    std::map<std::string, Length> myLengths;
    int myLengthOpens = 0;
    MV_WriterSettings myWriter;
    std::vector<std::unique_ptr<MV_MovieEntry>> myEntries;
    Opener myOpener;
    LibraryLoader myLibraryLoader;
    bool myLibraryTried = false;
    int myMaxOpen = DEFAULT_MAX_OPEN;
    uint64_t myClock = 0;
};

// The module's process-wide state.
MV_MovieCache &MVgetMovieCache();

// Resets the module's state (the shared test fixture's reset).
void MVresetModule();

// The exit callback the first load registers: closes every cached movie.
// After a crash it does nothing (freeing there could deadlock).
void MVcloseMoviesAtExit(void *);

// Skips leading "./" pairs, then leading ".\" pairs.
const char *MVstripDotPrefix(const char *name);
