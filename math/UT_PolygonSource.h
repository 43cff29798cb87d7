// Splitting planar polygons into convex pieces of a bounded number of sides.
// The polygon is read from, and the pieces are written to, a polygon source.
#pragma once

// One record of the shared point array (used from position 1).
struct UT_PolygonPoint {
    float x;
    float y;
    int link;   // 0, or the index of a coincident copy of this point
    int index;  // the source's point number + 1
};

class UT_PolygonSource {
public:
    UT_PolygonSource() : points(nullptr) {}
    virtual ~UT_PolygonSource() {}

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

    // The shared point array once loaded, null before. The owner clears it
    // for each new polygon.
    UT_PolygonPoint *points;
};

// Loads the source's points into the shared array (records 1..n) and
// returns it. Returns null when the array cannot be grown.
UT_PolygonPoint *UTloadPolygonPoints(UT_PolygonSource &s);

// 1 when the loaded points first..last turn both ways, 0 when convex or
// all collinear.
int UTisPolygonRangeConcave(int first, int last);

// 0 for fewer than 4 points; otherwise whether the polygon is concave.
int UTpolygonNeedsConvexing(UT_PolygonSource &s);

// Splits the polygon into convex pieces of at most maxSides sides (at least
// 3) and emits them through the source. A polygon that needs no split emits
// nothing.
void UTconvexPolygon(UT_PolygonSource &s, int maxSides);

// Sign of (p[b] - p[a]) x (p[c] - p[b]) over the loaded points: 1, -1 or 0.
int UTorientation(int a, int b, int c);
