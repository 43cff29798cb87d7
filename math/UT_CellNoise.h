// Cellular noise: for a point in 1 to 4 dimensions, the squared distances
// to its nearest feature points (F1, F2, ...) and the identifier of each.
//
// Space is cut into unit cells and every cell holds two feature points,
// picked by hashing the cell's integer coordinates into a fixed table of
// 1024 point pairs. Positions live on a grid of 8192 steps per cell and all
// of the search is integer arithmetic. Only the home cell and its direct
// neighbours are searched; a neighbour is skipped when its lower distance
// bound cannot beat the current n-th nearest distance.
//
// Periodic forms take a period per axis: 0 (or a negative value) leaves the
// axis unwrapped; p > 0 wraps the cell coordinates used for hashing into
// 0..p-1, so the pattern repeats every p cells along that axis.
#pragma once

#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

// One result entry: the squared distance in cell units and the feature
// point's identifier (the cell hash h for its first point, h + 1 for its
// second).
struct UT_CellNoiseHit {
    float dist;
    unsigned id;
};

// Most entries a search fills; a larger n is taken as this.
static const int UT_CELLNOISE_MAXHITS = 4;

// One point of a pair: coordinates 0..8191 in 1/8192 of a cell from the
// cell's lowest corner.
struct UT_CellNoisePoint {
    int x, y, z, w;
};

// Build the point-pair table once; later calls return at once. The search
// functions also build it on first use.
void UTcellNoiseInit();

// The two feature points of table slot (0..1023), for tests and
// diagnostics; builds the table on demand.
void UTcellNoisePair(int slot, UT_CellNoisePoint &first,
                     UT_CellNoisePoint &second);

// The n nearest feature points (nearest first) of a 1D, 2D, 3D or 4D point.
// n is taken in 0..UT_CELLNOISE_MAXHITS; only out[0..n-1] are written.
void UTcellNoise(float x, UT_CellNoiseHit *out, int n);
void UTcellNoise(const float p[2], UT_CellNoiseHit *out, int n);
void UTcellNoise(const UT_Vector3 &p, UT_CellNoiseHit *out, int n);
void UTcellNoise(const UT_Vector4 &p, UT_CellNoiseHit *out, int n);

// The same with wrapped cell coordinates.
void UTcellNoisePeriodic(float x, UT_CellNoiseHit *out, int n, int period);
void UTcellNoisePeriodic(const float p[2], UT_CellNoiseHit *out, int n,
                         int px, int py);
void UTcellNoisePeriodic(const UT_Vector3 &p, UT_CellNoiseHit *out, int n,
                         int px, int py, int pz);
void UTcellNoisePeriodic(const UT_Vector4 &p, UT_CellNoiseHit *out, int n,
                         int px, int py, int pz, int pw);
