// Reading the video frames of movie files.
//
// A decoder is opened on a name through the data door (the image purpose
// and the caller's trust): the file's bytes reach the demuxer only through
// the door's stream, never through a URL or a path of the demuxer's own.
// Only the container formats and video codecs that movies are written in
// here are accepted (QuickTime and AVI files; Animation, Cinepak, JPEG,
// raw, SGI, Sorenson, Targa, TIFF, DV and MPEG-4 video).
//
// At open the decoder reads every packet of the first video stream once to
// build its index of frame times, so the caller knows every frame's start
// time before any frame is decoded. Times are in the stream's own units
// (getTimeScale units a second).
//
// Frames are handed out in one layout: blue, green, red and, with 4 bytes a
// pixel, alpha; rows run bottom-up (the first row in memory is the
// picture's bottom row) and every row is padded to a multiple of 4 bytes
// (IMGmovieRowBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/VFS_Open.h"

class UT_Interrupt;

// Bounds a movie must keep before anything is allocated for it. A movie's
// header states its picture size and its frame count, and the decoder sizes
// its frame buffers and holds its index from them: a broken or hostile
// header of 65535 x 65535 pixels or billions of frames would ask for
// gigabytes before a single frame is decoded.
struct IMG_MovieLimits
{
    int maxWidth = 8192;         // frame size, in pixels
    int maxHeight = 8192;
    int64_t maxFrames = 1 << 20; // frames in the index
    // When set, the index and the frame buffers must also pass the memory
    // budget (UT_MemoryBudget): for synth content.
    bool useMemoryBudget = false;

    // The bounds for content of this trust.
    static IMG_MovieLimits forAccess(const VFS_Access &access);
    // Whether a frame of width x height at bytesPerPixel passes; *error
    // says why not.
    bool allowsFrame(int width, int height, int bytesPerPixel,
                     std::string *error) const;
};

// Bytes of one row of a frame in the decoder's layout.
inline int IMGmovieRowBytes(int width, int bytesPerPixel)
{
    return (width * bytesPerPixel + 3) & ~3;
}

// Bytes past a frame's last row that a frame buffer keeps spare: the
// converter may write a few bytes beyond a row's end.
constexpr int IMG_MOVIE_FRAME_PADDING = 64;

// Bytes of a frame buffer for readFrame: its rows and the spare bytes.
inline size_t IMGmovieFrameBytes(int width, int height, int bytesPerPixel)
{
    return size_t(IMGmovieRowBytes(width, bytesPerPixel)) * size_t(height) +
           IMG_MOVIE_FRAME_PADDING;
}

class IMG_MovieDecoder
{
public:
    virtual ~IMG_MovieDecoder();

    // Units of the frame times a second.
    virtual double getTimeScale() const = 0;
    // The movie's length in its units.
    virtual int64_t getDuration() const = 0;
    // The stream's own frame size.
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // The start time of every frame, ascending.
    virtual const std::vector<int64_t> &getFrameTimes() const = 0;

    // Decodes frame index (of getFrameTimes) scaled to width x height into
    // pixels, in the layout above with bytesPerPixel 3 or 4 (alpha 255 when
    // the movie has none); pixels holds IMGmovieFrameBytes (height rows of
    // IMGmovieRowBytes and the spare bytes).
    // Stepping to the next frame decodes only that frame. Returns false
    // with *error set when the frame cannot be had.
    virtual bool readFrame(int64_t index, int width, int height,
                           int bytesPerPixel, unsigned char *pixels,
                           std::string *error) = 0;

    // The interrupt a frame read polls for each frame it decodes on the
    // way to the one asked (null: none, the default). A poll that says
    // stop ends the read: false, with *error set. The caller sets it for
    // the time of its read and clears it after.
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }
    UT_Interrupt *getInterrupt() const { return myInterrupt; }

    // Opens name through the door with access, within limits. Returns null
    // with *error set when the data is missing, refused, not a movie of the
    // accepted formats, or past the limits. The index is built polling
    // interrupt (may be null) every few packets: a poll that says stop
    // ends the open, null with *error set.
    static std::unique_ptr<IMG_MovieDecoder>
    open(const char *name, const VFS_Access &access,
         const IMG_MovieLimits &limits, std::string *error,
         UT_Interrupt *interrupt = nullptr);

    // Opens a stream the caller already holds (the decoder owns it).
    static std::unique_ptr<IMG_MovieDecoder>
    openStream(std::unique_ptr<std::istream> stream,
               const IMG_MovieLimits &limits, std::string *error,
               UT_Interrupt *interrupt = nullptr);

private:
    UT_Interrupt *myInterrupt = nullptr;
};

// The once-per-process start of the movie library (quiets its own log, so
// that failures are reported by the callers in their words).
void IMGinitMovieLibrary();
