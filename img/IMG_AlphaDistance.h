// Distances, within a radius, from every pixel of a raster to the nearest
// pixel whose alpha lies within a range: the squared Euclidean distance and
// the column and row offsets of one nearest pixel, a row at a time. It
// answers the same distance as IMG_AlphaSpans::findNearest for every
// pixel, in time proportional to the pixels whatever the radius (the
// exact transform of vertical distances followed by the lower envelope of
// parabolas along each row), without a search per pixel. The span search
// (IMG_AlphaSpans::prepareSearch) starts from these distances.
#pragma once

#include <cstdint>
#include <vector>

#include "util/UT_Budget.h"

class IMG_Raster;

class IMG_AlphaDistance {
public:
    enum : int32_t { NONE = -1 };

    // The scratch bytes that init and row take for a raster of w x h
    // pixels.
    static double scratchBytes(int w, int h);
    // Reads the alpha of raster at its own depth; the pixels within
    // [lo, hi] qualify. Answers false (nothing kept) for a raster without
    // pixels.
    bool init(const IMG_Raster *raster, int lo, int hi, int radius);

    // For row y: d2[x] the squared distance to the nearest qualifying
    // pixel when its distance is within the radius, else NONE; dx[x] and
    // dy[x] the offsets of such a pixel from (x, y) (d2 = dx^2 + dy^2). Of
    // two equally near pixels in one column the one above (row y + d) is
    // given. The arrays hold the raster's width.
    void row(int y, int32_t *d2, int32_t *dx, int32_t *dy);

    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    int getRadius() const { return myRadius; }

private:
    enum : int16_t { FAR = -32768 };

    // Per pixel, the row offset of the nearest qualifying pixel of its
    // column (FAR beyond the radius).
    std::vector<int16_t> myColumn;
    // The lower envelope of one row: its columns and the boundaries
    // between them.
    std::vector<int32_t> myEnvelope;
    std::vector<double> myBounds;
    UT_HeldBytes myBytes;
    int myWidth = 0, myHeight = 0, myRadius = 0;
    int32_t myLimit = 0;
};
