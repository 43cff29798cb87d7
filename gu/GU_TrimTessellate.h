// Tessellation of trimmed surface domains: the sampled trim loops are
// walked over the cell grid of the surface cache's samples; whole inside
// cells are drawn as strips of grid samples and cut cells as triangles of
// grid samples and extra trim samples where the loops cross the grid.
#pragma once

#include "gu/GU_CellGrid.h"
#include "math/UT_PolygonSource.h"
#include "util/UT_Budget.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GD_TrimLoop;
class UT_Interrupt;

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
    void beginStrip() override;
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
    // Why a polygon gave no triangles, or the strips stopped, for want of
    // memory budget (the first such refusal since clear; empty: none).
    const std::string &refusal() const { return myRefusal; }

private:
    // Asks the memory budget for bytes more before the strips grow by
    // them. Refused, no further strip is made until clear (a strip being
    // filled goes); the refusal says why.
    bool growStrips(size_t bytes);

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
    // The strips' bytes (their list and every strip's indices), counted
    // against the memory budget while they are kept.
    UT_HeldBytes myStripsHeld;
    bool myStripsRefused = false;
    size_t myTriCursor = 0, myStripCursor = 0, myPairCursor = 0;
};

// Lays the trim loops of a surface domain over a grid of cells and emits
// the kept part of the domain. The loops are clipped to the domain, sampled
// into polylines and walked cell by cell: every place where a loop crosses a
// grid line becomes a crossing on that grid edge, and the cells beside it
// are cut. Whole inside cells are emitted as strips of grid samples, cut
// cells as outlines traced along the loops and the cell sides. A derived
// tessellator gives samples their indices.
//
// Direction A is the first of build's directions, B the second. Grid point
// (row r, column c) sits at A value c and B value r; cell (a, b) spans A
// values a..a+1 and B values b..b+1.
class GU_TrimGrid;

class GU_TrimTessellator {
public:
    enum CellState : unsigned char {
        CELL_UNKNOWN = 0,
        CELL_CUT = 1,
        CELL_INSIDE = 2,
        CELL_OUTSIDE = 3
    };
    static_assert(CELL_UNKNOWN == 0 && CELL_CUT == 1 && CELL_INSIDE == 2 && CELL_OUTSIDE == 3,
                  "cell states");
    // What a node of a walked loop is.
    enum NodeKind : unsigned char {
        NODE_LOOP = 0,      // a point of the sampled loop
        NODE_CROSS_A = 1,   // where the loop crosses a line of constant A
        NODE_CROSS_B = 2,   // where it crosses a line of constant B
        NODE_OUTSIDE = 3    // a point of the loop outside the domain
    };
    static_assert(NODE_LOOP == 0 && NODE_CROSS_A == 1 && NODE_CROSS_B == 2 && NODE_OUTSIDE == 3,
                  "node kinds");

    GU_TrimTessellator();
    virtual ~GU_TrimTessellator();
    GU_TrimTessellator(const GU_TrimTessellator &) = delete;
    GU_TrimTessellator &operator=(const GU_TrimTessellator &) = delete;

    // Keeps a copy of the region's loop tree (it answers the inside tests)
    // and a second copy clipped to the four sides of the domain rectangle
    // one after the other and flattened into one chain of loops, which the
    // build walks. Answers nonzero when some clipped loop remains.
    int setTrimLoops(const GD_TrimLoop *loops, float u0, float u1, float v0, float v1);
    // Evaluates again the samples of the loop points and crossings (not
    // those outside the domain) that lie in the value range [a0, a1] x
    // [b0, b1] widened by 1e-5: after a change of some points only the
    // samples in the changed window are out of date. Polls interrupt
    // (null: none).
    virtual void evaluateWindow(float a0, float a1, float b0, float b1,
                                UT_Interrupt *interrupt) = 0;
    // Builds the cell grid: every interval between consecutive breakpoints
    // is divided into steps parts; the clipped loops are sampled (lod > 0
    // sets their step from the cell count, otherwise the domain's size) and
    // walked; then the loop points, the crossings and the grid points get
    // their samples, in that order. Answers 0 on a bad grid (too few
    // breakpoints, decreasing values or an overlarge cell count), when the
    // memory budget refuses the grid or the walked loops (refusal() then
    // says so), or when interrupt (null: none) stops the walk.
    int build(const std::vector<float> &breaksA, const std::vector<float> &breaksB, int stepsA,
              int stepsB, float lod, UT_Interrupt *interrupt = nullptr);
    // Clears out, then emits strips of whole inside cells and the outlines
    // of cut cells into it. The emission polls interrupt (null: none); the
    // cells after a stop emit nothing.
    void attachStrips(GU_TessOutput *out, UT_Interrupt *interrupt = nullptr);

    // Wire drawing. A grid line (a column of constant A for beginLineA, a
    // row of constant B for beginLineB) is walked through its grid points
    // and, between them, the crossings of each grid edge in order.
    // firstLineSample answers the first sample and whether the line starts
    // inside; nextLineSample answers 0 at the end of the line, 2 at a
    // crossing (the inside state changes there) and 1 at a grid point.
    int beginLineA(int index);
    int beginLineB(int index);
    int firstLineSample(int *inside);
    int nextLineSample(int *sample);
    // The walked loops node by node (their points and crossings), without
    // the points outside the domain; a closed loop ends on its first node
    // again.
    void beginLoops()
    {
        myLoopCursor = -1;
        myLoopClosing = -1;
    }
    int nextLoop();
    int nextLoopSample(int *sample);

    int getCellsA() const { return myCellsA; }
    int getCellsB() const { return myCellsB; }
    int getCellState(int a, int b) const;
    // 1 when cell (a, b) is inside (an unknown cell is classified first).
    int isCellInside(int a, int b);
    // Whether grid point (column a, row b) is kept: decided by the first
    // neighbouring cell that is not cut (lower left, lower right, upper
    // left, upper right), else by the loops at the point itself.
    int isPointInside(int a, int b);
    // Why the last build made no grid for want of memory budget (empty
    // otherwise).
    const std::string &refusal() const { return myRefusal; }
    // 1 when (u, v) lies in the kept part of the domain: the unclipped loop
    // tree's answer (1 without loops).
    int isInside(float u, float v) const;
    // The loops kept by setTrimLoops, and the clipped chain (null: none).
    const GD_TrimLoop *getLoops() const { return myRegionLoops.get(); }
    const GD_TrimLoop *getClippedLoops() const { return myClipped.get(); }

    // A node of a walked loop: a sampled point or a crossing.
    struct Node {
        float u, v;
        int sample;
        int next;       // the next node of its loop, -1 at the end of an open one
        int edge;       // the grid edge of a crossing, -1 otherwise
        int edgeNext;   // the next and previous crossing on the same edge
        int edgePrev;
        int cell;       // a cell the node belongs to alone, -1 for all
        unsigned char side; // 1: the loop goes on towards larger values
        unsigned char kind; // NodeKind
    };
    int getNodeCount() const { return int(myNodes.size()); }
    const Node &getNode(int i) const { return myNodes[size_t(i)]; }
    // The crossings of grid edge e in order of increasing parameter: the
    // first one's node (-1: none); edgeNext leads on.
    int firstCrossing(int edge) const;
    // Grid edges: along A at row r between columns c and c + 1 is
    // r * cellsA + c; along B at column c between rows r and r + 1 is
    // (cellsB + 1) * cellsA + c * cellsB + r.
    int edgeA(int row, int col) const { return row * myCellsA + col; }
    int edgeB(int col, int row) const { return (myCellsB + 1) * myCellsA + col * myCellsB + row; }

protected:
    // The cache sample index of grid point (column a, row b).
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
    // grown), charged to the memory budget with the nodes that make them.
    virtual size_t trimSampleBytes() const { return 0; }
    // A new sample for every loop point inside the domain, then one for
    // every crossing of every grid edge.
    virtual void allocLoopSamples();
    virtual void allocCrossingSamples();

private:
    friend class GU_TrimGrid;
    struct Walk;
    int addNode(float u, float v, unsigned char kind, Walk &w);
    void joinCellLoop(int head, int a, int b);
    int walkLoop(GD_TrimLoop &loop, float minStep, float maxStep, UT_Interrupt *interrupt);
    int charge(size_t bytes);
    void classify(int a, int b);
    void emitCutCell(int a, int b, GU_TessOutput *out, UT_Interrupt *interrupt);
    int beginLine(int dir, int index);
    float valueA(int i) const { return myValuesA[size_t(i + 1)]; }
    float valueB(int i) const { return myValuesB[size_t(i + 1)]; }

    std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)> myRegionLoops;
    std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)> myClipped;
    float myDomain[4] = {0, 0, 0, 0};
    // The grid line values of each direction, with a sentinel before the
    // first (-3.4028235e38) and after the last (3.4028235e38).
    std::vector<float> myValuesA, myValuesB;
    std::unique_ptr<GU_TrimGrid> myGrid;
    std::vector<Node> myNodes;
    // The first node of each walked loop.
    std::vector<int> myLoopHeads;
    // Every crossing's node, by edge and then by parameter along it.
    std::vector<int> myCrossings;
    int myCellsA = 0, myCellsB = 0;
    // The bytes of the grid and the nodes with the samples they make,
    // counted against the memory budget while the grid is kept.
    UT_HeldBytes myHeld;
    size_t myCharged = 0;
    std::string myRefusal;

    struct LineSample {
        int sample;
        int crossing;
    };
    std::vector<LineSample> myLine;
    size_t myLineCursor = 0;
    int myLineInside = 0;
    int myLoopCursor = -1;
    int myLoopNode = -1;
    // The first node of a closed loop, to be given once more at its end.
    int myLoopClosing = -1;
    // Scratch of the walk and of the cut cells' emission, grown once.
    std::vector<float> myScratch;
    struct Entry {
        int node;
        int side;     // 0 lower, 1 right, 2 upper, 3 left
        int entering; // the loop comes into the cell here
    };
    std::vector<Entry> myEntries;
    std::vector<char> myUsed;
    std::vector<int> myNextIn;
    std::vector<std::pair<int, int>> myWhere;
    std::vector<GU_TessSample> myPoly;
};

// The cell walker of a tessellator's grid: it keeps the cells' states,
// finds the cell of a point, walks a loop from cell to cell recording
// where it crosses the grid lines (the crossings and the cut cells go to
// the tessellator's nodes and to the states), leads an open loop out of the
// domain, and emits the cells.
class GU_TrimGrid {
public:
    GU_TrimGrid(GU_TrimTessellator &owner, int cellsA, int cellsB);
    virtual ~GU_TrimGrid();
    GU_TrimGrid(const GU_TrimGrid &) = delete;
    GU_TrimGrid &operator=(const GU_TrimGrid &) = delete;

    // The cell of (u, v) in each direction: the last grid line not above
    // the point; -1 below the domain and the cell count above it, a point
    // on the last line in the last cell.
    virtual void locate(float u, float v, int &a, int &b) const;
    // Crosses the grid lines at the walk's point, line by line, into cell
    // (a, b): the end of a closed loop within 1e-5 of a line it has not
    // crossed, while the loop started beyond it.
    virtual void walkToCell(GU_TrimTessellator::Walk &w, int a, int b);
    // Walks the segment from the walk's point to (u, v) cell by cell.
    virtual void walkTo(GU_TrimTessellator::Walk &w, float u, float v);
    // Leads an open loop that ends inside the grid to 1.0 beyond the
    // nearer domain side.
    virtual void closeLoop(GU_TrimTessellator::Walk &w);
    // Emits every cell: runs of whole inside cells as strips, cut cells as
    // their outlines.
    virtual void emitCells(GU_TessOutput *out, UT_Interrupt *interrupt);
    virtual int getCell(int a, int b) const;
    virtual void setCell(int a, int b, int state);

    // Gives state to the 4-connected region of unknown cells that holds
    // (a, b), and the run of equal cells from (a, b) towards larger B.
    // 0 when the memory budget stopped the fill (GU_CellGrid::fill).
    int fill(int a, int b, int state) { return myCells->fill(a, b, char(state)); }
    int runLength(int a, int b) const { return myCells->runLength(a, b); }

private:
    static int locateIn(const std::vector<float> &values, float x);

    GU_TrimTessellator &myOwner;
    int myCellsA, myCellsB;
    // The cell states, row a and column b for cell (a, b).
    std::unique_ptr<GU_CellGrid> myCells;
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
