// Writing movie files: one video track in a QuickTime file, compressed by
// one of the codecs that QuickTime players know, named by its four-
// character type.
//
// The file is written through the data door (vfsOpenWrite): synth content
// writes only into its scratch folder, within its quota. The track's time
// scale is 600 units a second; every frame carries its own duration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/VFS_Open.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

// Four-character codec types as stored in the file.
constexpr uint32_t IMGfourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

class IMG_MovieEncoder
{
public:
    // Units of frame durations a second.
    static constexpr int TIME_SCALE = 600;

    ~IMG_MovieEncoder();
    IMG_MovieEncoder(const IMG_MovieEncoder &) = delete;
    IMG_MovieEncoder &operator=(const IMG_MovieEncoder &) = delete;

    // Makes the file at path (replacing one there). Null with *error set
    // when it cannot be made.
    static std::unique_ptr<IMG_MovieEncoder>
    create(const char *path, const VFS_Access &access, std::string *error);

    // Whether a codec type has an encoder here; types without one are
    // written as Photo JPEG ("jpeg").
    static bool hasEncoder(uint32_t codecType);

    // Adds a frame of width x height 8-bit RGBA pixels, rows as a raster
    // stores them: the first row in memory becomes the picture's bottom
    // row. The first frame fixes the codec and the picture size (the
    // codec's own size for DV); later frames of other sizes are scaled to
    // it. quality is a 0..1024 quality value (1024 best), read per frame
    // by the codecs that have one; duration is in TIME_SCALE units.
    bool addFrame(const unsigned char *rgba, int width, int height,
                  int duration, uint32_t codecType, int quality,
                  std::string *error);

    // Finishes the file. A movie without frames is no movie: its file is
    // removed and false returned. False with *error when writing failed
    // (a file left without its index is removed too).
    bool finish(std::string *error);

    int getFrameCount() const { return myFrames; }
    // The codec type the track is written with (after the first frame).
    uint32_t getCodecType() const { return myCodecType; }

private:
    IMG_MovieEncoder() = default;
    bool start(int width, int height, uint32_t codecType, std::string *error);
    bool writePackets(std::string *error);
    void discard();

    std::string myDiskPath;
    AVIOContext *myIO = nullptr;
    AVFormatContext *myFormat = nullptr;
    AVCodecContext *myCodec = nullptr;
    AVStream *myStream = nullptr;
    AVFrame *myFrame = nullptr;
    AVPacket *myPacket = nullptr;
    SwsContext *mySws = nullptr;
    uint32_t myCodecType = 0;
    bool myQScale = false;
    bool myFailed = false;
    bool myFinished = false;
    int myFrames = 0;
    int64_t myTime = 0;
    // Start and duration of frames sent and not yet written, in order.
    std::vector<std::pair<int64_t, int64_t>> myPending;
    size_t myPendingHead = 0;
};
