// Tessellation of trimmed surface domains: the sampled trim loops are
// laid over the cell grid of the surface cache's samples; whole inside
// cells are drawn as strips of grid samples and cut cells as triangles of
// grid samples and extra trim samples where the loops cross the grid.
#pragma once

#include "gu/GU_CellGrid.h"
#include "math/UT_PolygonSource.h"
#include "util/UT_Budget.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UT_Interrupt;

// The trim region of a surface domain. Counter-clockwise loops bound kept
// areas and clockwise loops cut holes; when the loops turn clockwise
// overall (only holes are given) the domain outside them is kept. Closed
// loops are expected to be nested and free of crossings.
//
// An open trim curve keeps the part of the domain on its left. The
// tessellator makes it leave the domain: an end inside the domain is
// extended 1.0 beyond the nearer domain side, and the curve is then
// closed around the outside of the domain, counter-clockwise.
class GU_TrimRegion {
public:
    virtual ~GU_TrimRegion() {}
    virtual int getLoopCount() const = 0;
    // Loop i sampled into a polyline (u0, v0, u1, v1, ...), at most
    // maxStep apart; a closed loop's closing segment is implied.
    virtual void sampleLoop(int i, float maxStep, std::vector<float> &uv) const = 0;
    // 0 for an open trim curve.
    virtual int isLoopClosed(int i) const
    {
        (void)i;
        return 1;
    }
    // 1 when (u, v) lies in the region kept by the closed loops (open
    // curves are decided by the tessellator, which knows the domain).
    virtual int isInside(float u, float v) const = 0;
};

// A trim region of polylines.
class GU_TrimPolyRegion : public GU_TrimRegion {
public:
    // Adds a loop of n points (u, v pairs), or an open curve when closed is
    // 0. Closed loops of fewer than 3 points, open curves of fewer than 2
    // and anything with non-finite coordinates are refused (answers 0).
    int addLoop(const float *uv, int n, int closed = 1);
    int getLoopCount() const override { return int(myLoops.size()); }
    void sampleLoop(int i, float maxStep, std::vector<float> &uv) const override;
    int isLoopClosed(int i) const override;
    int isInside(float u, float v) const override;

private:
    std::vector<std::vector<float>> myLoops;
    std::vector<char> myClosed;
    double myTotalArea = 0;
};

// A sample of the tessellation: a domain location and its sample index
// (0 and above a grid sample of the surface cache, below 0 trim sample
// ~index).
struct GU_TessSample {
    float u, v;
    int sample;
};

// Receiver of the tessellator's cell emission.
class GU_TessOutput {
public:
    virtual ~GU_TessOutput() {}
    virtual void clear() = 0;
    virtual void beginPolygon() = 0;
    virtual void endPolygon() = 0;
    virtual void cancelPolygon() = 0;
    virtual void addPolygonPoint(const GU_TessSample &s) = 0;
    virtual void beginStrip() = 0;
    virtual void endStrip() = 0;
    virtual void addStripPair(const GU_TessSample &a, const GU_TessSample &b) = 0;
};

// Triangles and strips of sample indices, for drawing.
class GU_TrimStrips : public GU_TessOutput {
public:
    void clear() override;
    void beginPolygon() override { myPolygon.clear(); }
    void endPolygon() override;
    void cancelPolygon() override { myPolygon.clear(); }
    void addPolygonPoint(const GU_TessSample &s) override;
    void beginStrip() override { myStrips.emplace_back(); }
    void endStrip() override {}
    void addStripPair(const GU_TessSample &a, const GU_TessSample &b) override;

    // Reading: both cursors to the start.
    void reset()
    {
        myTriCursor = 0;
        myStripCursor = 0;
        myPairCursor = 0;
    }
    // 0 when no triangle is left.
    int nextTriangle(int *a, int *b, int *c);
    // 0 when no strip is left; else the next strip becomes current.
    int nextStrip();
    // 0 at the end of the current strip.
    int nextStripPair(int *a, int *b);

    int getTriangleCount() const { return int(myTriangles.size() / 3); }
    int getStripCount() const { return int(myStrips.size()); }

    // The tessellator winds every outline and strip counter-clockwise in
    // its (A, B) plane. Mirrored, each strip pair is kept second first and
    // each triangle with its last two corners exchanged: the other winding,
    // for a receiver whose surface runs A along its second parameter.
    void setMirrored(int mirrored) { myMirrored = mirrored != 0; }
    int isMirrored() const { return myMirrored ? 1 : 0; }

    // The interrupt the convex splits of the polygons poll (null: none),
    // the drawer's: a split it stops keeps the triangles made so far.
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }
    // Why a polygon gave no triangles for want of memory budget (the
    // first such refusal since clear; empty: none).
    const std::string &refusal() const { return myRefusal; }

private:
    UT_Interrupt *myInterrupt = nullptr;
    bool myMirrored = false;
    std::string myRefusal;
    // The triangles' bytes, counted against the memory budget while the
    // strips keep them.
    UT_HeldBytes myTrianglesHeld;
    std::vector<GU_TessSample> myPolygon;
    std::vector<int> myTriangles;
    // The convex splitter's arrays, grown once for the polygons that follow.
    UT_PolygonScratch myConvexScratch;
    std::vector<std::vector<int>> myStrips;
    size_t myTriCursor = 0, myStripCursor = 0, myPairCursor = 0;
};

// Lays trim loops over a grid of cells and emits the kept part of the
// domain. A derived tessellator gives samples their indices.
class GU_TrimTessellator {
public:
    enum { CELL_UNKNOWN = 0, CELL_CUT = 1, CELL_INSIDE = 2, CELL_OUTSIDE = 3 };

    GU_TrimTessellator();
    virtual ~GU_TrimTessellator();
    GU_TrimTessellator(const GU_TrimTessellator &) = delete;
    GU_TrimTessellator &operator=(const GU_TrimTessellator &) = delete;

    // Keeps the region (not owned; it must outlive the tessellator) and
    // answers nonzero when some of its loops reach the domain rectangle.
    int setTrimLoops(const GU_TrimRegion *region, float u0, float u1, float v0, float v1);
    // Builds the cell grid: every interval between consecutive breakpoints
    // is divided into steps parts. Answers 0 on a bad grid (too few
    // breakpoints, decreasing values or an overlarge cell count), or when
    // the memory budget refuses the sampled loops and the cut cells' lists
    // (refusal() then says so).
    int build(const std::vector<float> &breaksA, const std::vector<float> &breaksB, int stepsA,
              int stepsB, float lod);
    // Emits strips of whole inside cells and the outlines of cut cells.
    // Joining a cell's holes to its outline polls interrupt (null: none);
    // a cell whose joining it stops emits nothing.
    void attachStrips(GU_TessOutput *out, UT_Interrupt *interrupt = nullptr);

    // Wire drawing. A grid line (first-direction index for A, second for
    // B) is walked through its grid points and, between them, the points
    // where trim loops cross it. firstLineSample answers the first sample
    // and whether the line starts inside; nextLineSample answers 0 at the
    // end of the line, 2 where the inside state changes and 1 elsewhere.
    int beginLineA(int index);
    int beginLineB(int index);
    int firstLineSample(int *inside);
    int nextLineSample(int *sample);
    // The sampled loops point by point, without points outside the domain.
    void beginLoops() { myLoopCursor = -1; }
    int nextLoop();
    int nextLoopSample(int *sample);

    int getCellsA() const { return myCellsA; }
    int getCellsB() const { return myCellsB; }
    int getCellState(int a, int b) const { return myCells ? int(myCells->get(a, b)) : int(CELL_UNKNOWN); }
    const GU_TrimRegion *getRegion() const { return myRegion; }
    // Why the last build made no grid for want of memory budget (empty
    // otherwise).
    const std::string &refusal() const { return myRefusal; }
    // 1 when (u, v) lies in the kept part of the domain.
    int isInside(float u, float v) const;

protected:
    // The cache sample index of grid point (a, b).
    virtual int gridSample(int a, int b) = 0;
    // A new sample at (u, v); answers its index.
    virtual int newSample(float u, float v) = 0;
    // A new trim sample: loopPoint is 1 for a point of a sampled trim loop
    // and 0 where a loop crosses a grid line. Receivers that treat the two
    // alike keep this default.
    virtual int newTrimSample(float u, float v, int loopPoint)
    {
        (void)loopPoint;
        return newSample(u, v);
    }
    // The bytes the receiver keeps for each new sample (at most, its arrays
    // grown), charged to the memory budget with the lists that make them.
    virtual size_t trimSampleBytes() const { return 0; }

private:
    struct Cell;
    // Turns an open curve into a closed loop that leaves the domain: ends
    // inside the domain are extended 1.0 beyond the nearer side, then the
    // loop is closed counter-clockwise around the outside of the domain.
    void closeOpenCurve(std::vector<float> &uv) const;
    // Loop i of the region sampled at most maxStep apart, open curves
    // closed; empty when it bounds nothing.
    void loopOf(int i, float maxStep, std::vector<float> &uv) const;
    void classifyUnknown(int a, int b);
    void emitCutCell(int a, int b, GU_TessOutput *out, UT_Interrupt *interrupt);
    int sampleAt(float u, float v, int loopPoint);
    int beginLine(int dir, int index);

    struct LineSample {
        float t;
        int sample;
        int crossing;
    };
    std::vector<LineSample> myLine;
    size_t myLineCursor = 0;
    int myLineInside = 0;
    int myLoopCursor = -1;
    size_t myLoopPoint = 0;

    const GU_TrimRegion *myRegion = nullptr;
    std::vector<std::vector<float>> myLoops;   // sampled loops, kept region on the left
    // With open curves in the region, the inside test runs on the loops
    // as the tessellator closed them.
    std::vector<std::vector<float>> myShapes;
    double myShapeArea = 0;
    int myHasOpen = 0;
    std::vector<float> myValuesA, myValuesB;
    // The cell states, row a and column b for cell (a, b).
    std::unique_ptr<GU_CellGrid> myCells;
    // Segments (loop, index) that touch each cut cell.
    std::map<int, std::vector<std::pair<int, int>>> myCellSegments;
    std::map<std::pair<float, float>, int> mySamples;
    float myDomain[4] = {0, 0, 0, 0};
    int myCellsA = 0, myCellsB = 0;
    // The bytes of the sampled loops, the cut cells' lists and the trim
    // samples they can make, counted against the memory budget while the
    // grid is kept.
    UT_HeldBytes myHeld;
    // The trim samples the held bytes cover.
    size_t mySamplesCharged = 0;
    std::string myRefusal;
};

// The scan-line edge record of a 2D segment.
class GU_ScanEdge {
public:
    void set(const float *a, const float *b);

    float invDy;     // 1 / (a.y - b.y), 0 when the difference is 0
    float dx;        // b.x - a.x
    float constant;  // -(a.x (a.y - b.y) + a.y (b.x - a.x))
    float unused;
    float yMin, yMax;
    int firstLine, lastLine;
};
