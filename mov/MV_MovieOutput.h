// Writing rendered frames to a movie file, for the movie dialog of the
// control panels.
//
// The dialog opens a writer on a file name, sets the frame rate, quality
// and codec, adds each captured view as an RGBA raster and closes the
// writer to finish the file. The settings are process-wide, shared by every
// writer and read again for every frame: a change of rate or quality
// between frames applies to the frames that follow. The codec and the
// picture size are fixed by the first frame; later frames of other sizes
// are scaled to it, and 16-bit rasters are narrowed to 8 bits.
//
// The file is a QuickTime movie with one video track at 600 units a
// second. Codecs without an encoder here (Indeo, Motion JPEG B, Sorenson
// 3) are written as Photo JPEG; that is said once on standard error.
#pragma once

#include <cstdint>
#include <memory>

#include "io/VFS_Open.h"

class IMG_MovieEncoder;
class UT_Raster;

class MV_MovieOutput
{
public:
    MV_MovieOutput();
    ~MV_MovieOutput();
    MV_MovieOutput(const MV_MovieOutput &) = delete;
    MV_MovieOutput &operator=(const MV_MovieOutput &) = delete;

    // Starts a movie at path (finishing one still open first, so that its
    // frames are not lost in a file left without an index). access is
    // the trust of who asks: synth content writes only into its scratch
    // folder. Returns 0, or -1 (with the reason on standard error) when
    // the file cannot be made (answering 0 then would report a failure as
    // success).
    int open(const char *path,
             const VFS_Access &access = VFS_Access::trusted());
    // Adds the raster as the next frame; its first stored row becomes the
    // picture's bottom row. Nothing without an open movie.
    void addFrame(const UT_Raster *raster);
    // Finishes the file. -1 without an open movie; 0 otherwise (a movie
    // that got no frame leaves no file).
    int close();
    bool isOpen() const { return myEncoder != nullptr; }

    // The duration of each following frame: 600 / fps units, truncated.
    static void setFrameRate(float fps);
    static int getFrameDuration();

    static int numQualities() { return 4; }
    // The quality's name, null outside 0..3.
    static const char *qualityName(int i);
    // Stores the quality of index i; other indices change nothing.
    static void setQuality(int i);
    static int getQuality();

    static int numCodecs() { return 16; }
    // The codec's name, null outside 0..15.
    static const char *codecName(int i);
    // Stores the codec type of index i; other indices change nothing.
    static void setCodec(int i);
    static uint32_t getCodecType();

    // Restores the settings' first values (10 frames a second, medium
    // quality, the Animation codec).
    static void resetSettings();

private:
    std::unique_ptr<IMG_MovieEncoder> myEncoder;
    // The 8-bit copy of a 16-bit raster.
    std::unique_ptr<unsigned char[]> myNarrow;
    size_t myNarrowSize = 0;
    bool myFailureSaid = false;
};
