// Splitting planar polygons into convex pieces of a bounded number of sides.
// The polygon is read from, and the pieces are written to, a polygon source.
#pragma once

#include <cstddef>
#include <vector>

class UT_Interrupt;

// One record of the loaded point array (used from position 1).
struct UT_PolygonPoint {
    float x;
    float y;
    int link;   // 0, or the index of a coincident copy of this point
    int index;  // the source's point number + 1
};

// A loaded point's cell in the search for coincident copies.
struct UT_PolygonCell {
    long long x, y;
    int index; // the point's position in the loaded array
};

// The working arrays of one split: grown as needed and never shrunk, so
// a caller that splits many polygons keeps one and hands it to each
// source (setScratch) to grow it once.
struct UT_PolygonScratch {
    std::vector<UT_PolygonPoint> points;
    std::vector<int> stack;
    std::vector<UT_PolygonPoint> rewrite; // a range being rewritten
    std::vector<UT_PolygonCell> cells;    // the points by cell
    int count = 0;                        // points loaded

    // The bytes the arrays take now.
    size_t bytes() const
    {
        return (points.capacity() + rewrite.capacity()) * sizeof(UT_PolygonPoint) +
               stack.capacity() * sizeof(int) + cells.capacity() * sizeof(UT_PolygonCell);
    }
    // Gives the arrays' memory back.
    void release()
    {
        points = std::vector<UT_PolygonPoint>();
        stack = std::vector<int>();
        rewrite = std::vector<UT_PolygonPoint>();
        cells = std::vector<UT_PolygonCell>();
        count = 0;
    }
};

// The bytes the working arrays grow to, at most, to load and split a
// polygon of n points.
size_t UTpolygonScratchBytes(int n);
// The bytes the arrays w holds must grow by, at most, to load and split a
// polygon of n points (array by array: room one array has spare does not
// cover another's).
size_t UTpolygonScratchGrowth(const UT_PolygonScratch &w, int n);

class UT_PolygonSource {
public:
    UT_PolygonSource() : points(nullptr) {}
    virtual ~UT_PolygonSource() {}
    UT_PolygonSource(const UT_PolygonSource &) = delete;
    UT_PolygonSource &operator=(const UT_PolygonSource &) = delete;

    // Called before the points are read.
    virtual void prepare() {}
    virtual int pointCount() = 0;
    // Point i, 0-based.
    virtual void getPoint(int i, float *x, float *y) = 0;
    // Starts a piece; isLast is 1 for the last piece of the split.
    virtual void beginPolygon(int vertexCount, int isLast) = 0;
    // Adds the source's point i to the current piece.
    virtual void addVertex(int i) = 0;
    virtual void endPolygon() = 0;

    // The loaded point array (in the scratch), null before. The owner
    // clears it for each new polygon.
    UT_PolygonPoint *points;

    // The working arrays: the source's own, or those the caller keeps
    // (null: the source's own again). Set before the points are loaded.
    void setScratch(UT_PolygonScratch *scratch)
    {
        myScratch = scratch ? scratch : &myOwnScratch;
    }
    UT_PolygonScratch &scratch() { return *myScratch; }
    const UT_PolygonScratch &scratch() const { return *myScratch; }

private:
    UT_PolygonScratch myOwnScratch;
    UT_PolygonScratch *myScratch = &myOwnScratch;
};

// Loads the source's points into its scratch (records 1..n) and returns
// them.
UT_PolygonPoint *UTloadPolygonPoints(UT_PolygonSource &s);

// Links the loaded points 1..n that have coincident copies: each point
// not linked yet, in order, is linked both ways to the first later point
// within 1e-8 of it in x and in y (that point's link is overwritten when
// it had one). Works in the scratch's cells, in about n log n steps.
void UTlinkCoincidentPoints(UT_PolygonScratch &w, int n);

// 1 when the loaded points first..last turn both ways, 0 when convex or
// all collinear.
int UTisPolygonRangeConcave(const UT_PolygonSource &s, int first, int last);

// 0 for fewer than 4 points; otherwise whether the polygon is concave.
int UTpolygonNeedsConvexing(UT_PolygonSource &s);

// 1 when the loaded points first..last, though their turns may go both
// ways, are a convex outline but for the rounding of their coordinates to
// floats: every turn against the outline's is a point within a few float
// steps of the line through its neighbours, and every point lies within
// such steps of the edge of the outline's hull that it lies between, the
// hull turning once around. 0 otherwise, and for an outline with a turn
// straight back, a coordinate that is not finite or no area. A polygon
// sampled in floats from a convex shape, as a circle of many divisions,
// turns both ways here and there by rounding alone: drawn whole it looks
// the same as any split of it would. Works in the scratch's stack; about
// n steps.
int UTisPolygonRangeConvexWithinRounding(UT_PolygonSource &s, int first, int last);

// Splits the polygon into convex pieces of at most maxSides sides (at least
// 3) and emits them through the source. A polygon that needs no split emits
// nothing. Polls interrupt (the caller's cook's; null: unpolled), and counts
// the points it visits against the budget of the cook it is polled for, 64
// points to one evaluation.
void UTconvexPolygon(UT_PolygonSource &s, int maxSides,
                     UT_Interrupt *interrupt);

// Sign of (p[b] - p[a]) x (p[c] - p[b]) over the loaded points: 1, -1 or 0.
int UTorientation(const UT_PolygonSource &s, int a, int b, int c);
