// The temporal resampling filter: one output image as the weighted sum of
// several frames of an image sequence around a (possibly fractional) frame.
// The caller gives the kernel (one weight a frame, centred on the wanted
// frame), the source's frame range with what a frame before or after it
// becomes, and a function that fetches the image of any frame. A small
// value object built for one cook.
#pragma once

#include <cstdint>

class IMG_Raster;
class OP_Context;

// Returns the image of the frame the request's time names (null on
// failure); the filter does not own it. flag is always 0.
typedef IMG_Raster *(*COP_TemporalFilterFetch)(void *user, int flag,
                                          OP_Context &ctx);

// What a frame outside the source's range becomes.
enum COP_TemporalFilterMode {
    COP_TEMPORAL_CLAMP = 0,  // the nearest end of the range
    COP_TEMPORAL_LOOP = 1,   // wrapped around the range
    COP_TEMPORAL_BOUNCE = 2, // mirrored about the end it passed
    COP_TEMPORAL_PASS = 3    // the frame as it is
};
static_assert(COP_TEMPORAL_CLAMP == 0 && COP_TEMPORAL_BOUNCE == 2 &&
                  COP_TEMPORAL_PASS == 3,
              "loop modes keep the values of their menus");

// The frame to fetch for frame f of the range startFrame..endFrame under
// the start and end modes. An unknown mode gives the nearer end of the
// range and a line "<who> error in loopcheck: ..." on standard error.
int64_t COPtimeLoopCheck(int64_t f, int startFrame, int endFrame,
                        int startMode, int endMode, const char *who);

class COP_TemporalFilter {
public:
    COP_TemporalFilter() = default;
    ~COP_TemporalFilter() = default;

    void setup(COP_TemporalFilterFetch fetch, void *user, int startFrame,
               int endFrame, int startMode, int endMode,
               const float *weights, int count);

    // The frame to fetch for frame f.
    int loopCheck(int f) const;

    // The filtered image of the request: written into its destination
    // (which is returned) or into a new raster of the request's size, band
    // and depth that the caller owns. Null when a frame cannot be fetched
    // (a destination is then cleared to transparent black), when the
    // frames do not have the request's size, or when the tables would
    // pass the memory budget. Frames of another size or depth than the
    // first fetched are a failure.
    IMG_Raster *filter(OP_Context &ctx);

    // The number of frames the last filter fetched (tests and benches).
    int getFetchCount() const { return myFetchCount; }
    // Whether the last filter failed (a cleared destination is returned
    // then, which the caller cannot tell from a result).
    int hasFailed() const { return myFailed; }

private:
    COP_TemporalFilterFetch myFetch = nullptr;
    void *myUser = nullptr;
    int myStartFrame = 1, myEndFrame = 1;
    int myStartMode = 0, myEndMode = 0;
    const float *myWeights = nullptr;
    int myCount = 0;
    int myFetchCount = 0;
    int myFailed = 0;
};
