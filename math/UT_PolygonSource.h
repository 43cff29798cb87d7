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

// A loaded point's place in the outline of the range that holds it: the
// ranges of a split are cyclic lists over the point array, so that cutting
// a piece off a range relinks its two diagonal ends instead of moving its
// records.
struct UT_PolygonLink {
    int next, prev;
    int tag; // the holding range's tag; 0 once removed
};

// A range of the split: its first point (the one of the smallest index;
// the range runs in the order of the indices, cyclically), its point count,
// its tag and the counts of its turns of each sign (each taken between a
// point's two neighbours), so that whether it turns both ways is known
// without walking it, and the count of its points followed by an exact
// repeat: a range with repeats is walked, the turn at a point then taken
// between its nearest neighbours that differ from it.
struct UT_PolygonRange {
    int first, count, tag;
    int positive, negative;
    int repeats;
};

// The search index of one large range: its points by the leftmost order
// (x up, then y down, then index up) and by cells of a grid over their
// box, in the scratch's index array from base on. Points leave the range
// (their tag changes) but never join it, so the leftmost point is the first
// of the order still in the range and the cells only lose points.
struct UT_PolygonGrid {
    int tag;   // the owning range's tag
    int level; // the owning range's place in the range stack
    int base, count, cursor;
    int columns, rows;
    double x0, y0, sx, sy;
    // The index array's entries it takes.
    size_t size() const { return 2 * size_t(count) + 2 * size_t(columns) * size_t(rows); }
};

// The working arrays of one split: grown as needed and never shrunk, so
// a caller that splits many polygons keeps one and hands it to each
// source (setScratch) to grow it once.
struct UT_PolygonScratch {
    std::vector<UT_PolygonPoint> points;
    std::vector<int> stack;
    std::vector<UT_PolygonLink> links;   // one per record of points
    std::vector<UT_PolygonRange> ranges; // the ranges to split, from 1
    std::vector<int> index;              // the grids' orders and cells
    std::vector<UT_PolygonGrid> grids;   // the live grids, oldest first
    std::vector<UT_PolygonCell> cells;   // the points by cell
    int count = 0;                       // points loaded
    // Ranges of at least this many points are searched through a grid;
    // smaller ones are walked.
    int gridFrom = 48;

    // The bytes the arrays take now.
    size_t bytes() const
    {
        return points.capacity() * sizeof(UT_PolygonPoint) + stack.capacity() * sizeof(int) +
               links.capacity() * sizeof(UT_PolygonLink) +
               ranges.capacity() * sizeof(UT_PolygonRange) + index.capacity() * sizeof(int) +
               grids.capacity() * sizeof(UT_PolygonGrid) +
               cells.capacity() * sizeof(UT_PolygonCell);
    }
    // Gives the arrays' memory back.
    void release()
    {
        points = std::vector<UT_PolygonPoint>();
        stack = std::vector<int>();
        links = std::vector<UT_PolygonLink>();
        ranges = std::vector<UT_PolygonRange>();
        index = std::vector<int>();
        grids = std::vector<UT_PolygonGrid>();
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
// all collinear. The turn at a point is taken between its nearest
// neighbours that differ from it: an exact repeat of a point in a row
// neither turns nor hides the turn of the point it repeats.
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
