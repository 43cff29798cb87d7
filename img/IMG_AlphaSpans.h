// Runs of pixels whose alpha lies within a range, row by row, with a
// search for the nearest such pixel around a point (glow and soft edges).
#pragma once

#include <utility>
#include <vector>

class IMG_Raster;

class IMG_AlphaSpans {
public:
    // Alpha at the raster's own depth.
    IMG_AlphaSpans(const IMG_Raster *raster, int lo, int hi);

    // 1 with the run pixel of row nearest to x (x itself inside a run);
    // 0 when the row lies outside the raster or has no run.
    int nearestInRow(int row, int x, int *outX) const;
    // 1 when a run pixel lies within maxDist of (x, y) and farther than
    // minDist; the nearest such by rows searched outward from y.
    int findNearest(int x, int y, float maxDist, int *outX, int *outY,
                    float *outDist, float minDist);

    int getHeight() const { return int(myRows.size()); }
    const std::vector<std::pair<int, int>> &getRuns(int row) const
    {
        return myRows[size_t(row)];
    }

private:
    float distance(int dx, int dy) const;

    std::vector<std::vector<std::pair<int, int>>> myRows;
    std::vector<float> myTable;
    int myTableSize = 0;
};
