// Runs of pixels whose alpha lies within a range, row by row, with a
// search for the nearest such pixel around a point (glow and soft edges).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IMG_AlphaDistance;
class IMG_Raster;

class IMG_AlphaSpans {
public:
    // Alpha at the raster's own depth. The raster is read again only by
    // prepareSearch, which needs it unchanged and alive.
    IMG_AlphaSpans(const IMG_Raster *raster, int lo, int hi);
    ~IMG_AlphaSpans();
    IMG_AlphaSpans(const IMG_AlphaSpans &) = delete;
    IMG_AlphaSpans &operator=(const IMG_AlphaSpans &) = delete;

    // 1 with the run pixel of row nearest to x (x itself inside a run; of
    // two equally near, the left one); 0 when the row lies outside the
    // raster or has no run.
    int nearestInRow(int row, int x, int *outX) const;
    // 1 when a run pixel lies within maxDist of (x, y) and farther than
    // minDist: rows are searched outward from y (y, y - 1, y + 1, y - 2,
    // ...) while the row offset does not exceed the best distance so far,
    // each row giving its nearest run pixel, and a distance not above the
    // best replaces it (of two equally near rows y - d and y + d, the
    // latter wins).
    int findNearest(int x, int y, float maxDist, int *outX, int *outY,
                    float *outDist, float minDist);

    // Makes the searches that follow, of at most radius from a point of
    // the raster with no minimum distance (minDist < 0), begin from the
    // exact distance of the nearest run pixel (IMG_AlphaDistance): the
    // same answers, but a point with no run pixel within the distance is
    // answered at once and the rows are searched only as far as the
    // nearest one. Rows are best searched in order (the distances come a
    // row at a time). False when the raster has no pixels. The scratch it
    // keeps is searchBytes.
    bool prepareSearch(int radius);
    // The bytes a map of w x h pixels and its prepared search may take.
    static double searchBytes(int w, int h);

    int getHeight() const { return int(myFirst.empty() ? 0 : myFirst.size() - 1); }

private:
    float distance(int dx, int dy) const;
    // The nearest distance map's row y (NONE where nothing is near).
    const int32_t *nearRow(int y);

    // Runs (first, last column) of every row, row after row: row y's are
    // myRuns[myFirst[y] .. myFirst[y + 1] - 1], left to right.
    std::vector<std::pair<int, int>> myRuns;
    std::vector<size_t> myFirst;
    std::vector<float> myTable;
    int myTableSize = 0;
    const IMG_Raster *myRaster = nullptr;
    int myLo = 0, myHi = 0;
    int myWidth = 0;

    std::unique_ptr<IMG_AlphaDistance> myNear;
    int myNearRadius = -1;
    int myNearRow = -1;
    std::vector<int32_t> myNearD2, myNearDx, myNearDy;
};
