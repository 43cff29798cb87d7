// Distances, within a radius, from every pixel of a raster to the nearest
// pixel whose alpha lies within a range: the squared Euclidean distance and
// the row offset of one nearest pixel, a row at a time. It answers the
// same distance as IMG_AlphaSpans::findNearest for every pixel, in time
// proportional to the pixels times the rows of the radius, with no search
// per pixel, so filters only ask the span search where they need the
// nearest pixel itself.
#pragma once

#include <cstdint>
#include <vector>

#include "util/UT_Budget.h"

class IMG_Raster;

class IMG_AlphaDistance {
public:
    enum : int32_t { NONE = -1 };

    // The scratch bytes that init takes for a raster of w x h pixels.
    static double scratchBytes(int w, int h);
    // Reads the alpha of raster at its own depth; the pixels within
    // [lo, hi] qualify. Answers false (nothing kept) for a raster without
    // pixels.
    bool init(const IMG_Raster *raster, int lo, int hi, int radius);

    // For row y: d2[x] the squared distance to the nearest qualifying
    // pixel when its distance is within the radius, else NONE; dy[x] the
    // row offset of such a pixel (its column offset is then
    // sqrt(d2 - dy^2)). Both arrays hold the raster's width.
    void row(int y, int32_t *d2, int32_t *dy) const;

    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    int getRadius() const { return myRadius; }

private:
    enum : uint16_t { FAR = 0xFFFF };

    // Per row, the column distance to the nearest qualifying pixel of that
    // row (FAR beyond the radius), and whether the row has any.
    std::vector<uint16_t> myColumn;
    std::vector<unsigned char> myRowHas;
    UT_HeldBytes myBytes;
    int myWidth = 0, myHeight = 0, myRadius = 0;
    int32_t myLimit = 0;
};
