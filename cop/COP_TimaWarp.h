// The time warp engine: every pixel of the output shows a frame of an image
// sequence chosen by the level of the same pixel of a warp map. Level 0
// shows the black frame, level 255 the white frame, and the levels between
// blend the two nearest whole frames between them. A small object built
// for one cook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class IMG_Raster;
class OP_Context;

// What the fetch function is asked for.
enum COP_TimaWarpSelector {
    COP_TIMAWARP_FRAME = 0, // the frame of the sequence the request's time names
    COP_TIMAWARP_MAP = 1    // the warp map for the request
};
static_assert(COP_TIMAWARP_FRAME == 0 && COP_TIMAWARP_MAP == 1,
              "fetch selectors keep their values");

// Returns the image asked for (null on failure); the engine does not own
// it and reads it before it asks for another.
typedef IMG_Raster *(*COP_TimaWarpFetch)(void *user, int selector,
                                    OP_Context &ctx);

// One level of the warp map: the two whole frames it blends, relative to
// the lower of the black and white frames, the frames fetched for them
// after the loop check, and their weights in 255ths.
struct COP_TimaWarpLevel {
    int64_t earlier = 0, later = 0;
    int64_t fetchEarlier = 0, fetchLater = 0;
    uint8_t earlierWeight = 255, laterWeight = 0;
};

// The request flag asking for every frame to be fetched before any pixel
// is made: a frame that fails then fails the warp.
constexpr uint32_t COP_TIMAWARP_PREFETCH = 0x2;

class COP_TimaWarp {
public:
    // The modes are those of the temporal filter (COP_TemporalFilterMode); a
    // frame that the pass mode leaves outside the range shows as
    // transparent black.
    COP_TimaWarp(COP_TimaWarpFetch fetch, void *user, int startFrame, int endFrame,
            int startMode, int endMode);

    // The warped image of the request with black and white frames: into
    // the request's destination (which is returned) or a new raster of
    // the request's size, band and depth that the caller owns. Null when
    // the map cannot be fetched or has another size, when a frame fails
    // under COP_TIMAWARP_PREFETCH, when the image would pass the memory
    // budget, or when the warp is interrupted (a destination then gets
    // none of its pixels).
    IMG_Raster *warp(OP_Context &ctx, int black, int white);

    // The level table for black frame a and white frame b.
    void buildTable(int a, int b);
    const COP_TimaWarpLevel &getLevel(int v) const { return myLevels[size_t(v)]; }
    // The frame to fetch for frame f.
    int64_t loopCheck(int64_t f) const;
    // The number of distinct frames of the range the levels name (the
    // images the input's cache should hold).
    int countFrames() const;
    // The number of frames the last warp fetched (tests and benches).
    int getFetchCount() const { return myFetchCount; }

private:
    // The image of a frame of the range for the request, or null.
    IMG_Raster *getFrameImage(int64_t frame, const OP_Context &ctx);

    COP_TimaWarpFetch myFetch;
    void *myUser;
    int myStartFrame, myEndFrame;
    int myStartMode, myEndMode;
    std::array<COP_TimaWarpLevel, 256> myLevels;
    int myFetchCount = 0;
};
