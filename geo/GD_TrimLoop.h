// Trim loops: chains of trim pieces with one running parameter, a bounding
// rectangle, an open or closed state and an orientation. Loops link into
// sibling lists (next) and nesting trees (child); a loop owns its pieces,
// its children and its following siblings. Every walk over a chain, a
// sibling list or a tree is iterative, so that blocks with a million
// pieces or loops cannot overflow the stack.
#pragma once

#include "geo/GD_TrimPiece.h"

#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"

#include <climits>
#include <vector>

class GD_Detail;
class UT_Interrupt;

// The work a tree build has spent and may spend. Containment tests given
// one add the pieces and curves they walk to it; once spent passes budget
// they answer -1 (undecided) without walking further. With an interrupt
// (the cook's; null: none) it is polled each time thePollWork more units
// are spent, and every thePollWork steps of work that charges nothing (loops
// whose boxes are apart); a poll that says stop spends the whole budget,
// so that a stopped build ends as an over-budget one does.
struct GD_TrimWork {
    static constexpr long long thePollWork = 1LL << 12;

    long long spent = 0;
    long long budget = 0;
    UT_Interrupt *interrupt = nullptr;
    bool stopped = false;
    // The trim pieces a crossing resolution may still make: one that would
    // make more leaves its loops as they are and spends the budget.
    long long pieces = LLONG_MAX;

    bool over()
    {
        return spent > budget || (interrupt && spent - myPolledAt >= thePollWork && poll());
    }
    // One step of uncharged work; answers over().
    bool step()
    {
        if (interrupt && ++mySteps >= thePollWork) {
            mySteps = 0;
            if (poll())
                return true;
        }
        return over();
    }
    // Starts a new phase at spent 0, unless the build was stopped.
    void restart()
    {
        spent = stopped ? budget + 1 : 0;
        myPolledAt = 0;
    }

private:
    bool poll();

    long long myPolledAt = 0;
    long long mySteps = 0;
};

// What a caller knows of a loop's chain up to a piece: the box of those
// pieces (taken in chain order, as the loop's box is) and whether each
// one's u0 is the one before's u0 plus its length, the first's the loop's
// start.
struct GD_TrimPrefix {
    float bounds[4] = {0, 0, 0, 0};
    bool numbered = false;
};

class GD_TrimLoop;

// Finds, for a join at a crossing, the first pair that joinAtIntersection
// looks for (a piece of loop in chain order, then one of other's in its
// order) faster than walking every pair: pa, the piece before it (null
// for the first), pb, and what is known of loop's chain before pa (null:
// nothing). Answers the pair's hits (storage of the finder's), or null when
// the loops do not cross.
class GD_TrimCrossingFinder {
public:
    virtual ~GD_TrimCrossingFinder() = default;
    virtual GD_TrimHitArray *find(const GD_TrimLoop &loop, const GD_TrimLoop &other, float tol,
                                  GD_TrimPiece *&pa, GD_TrimPiece *&prevA, GD_TrimPiece *&pb,
                                  const GD_TrimPrefix *&prefix) = 0;
};

class GD_TrimLoop {
public:
    // LOOP_UNRESOLVED marks the first loop of a tree whose build ran out
    // of its work budget or was stopped by its interrupt: some crossings
    // or nestings were left undone.
    enum Flag : unsigned { LOOP_CLOSED = 1, LOOP_CLOCKWISE = 2, LOOP_UNRESOLVED = 4 };
    static_assert(LOOP_CLOSED == 1u && LOOP_CLOCKWISE == 2u && LOOP_UNRESOLVED == 4u,
                  "loop flag bits");
    // The work a tree build may do: pairs of control points compared while
    // resolving crossings, and the pieces and curves its containment tests
    // walk while resolving and nesting.
    static constexpr long long theBuildWork = 1LL << 23;
    // What one pair of pieces whose boxes meet costs the build when one of
    // them is curved: the crossing search splits both down to a thousand
    // pairs of parts and solves each that still meets (two nearly
    // coincident cubic spans: some 250 microseconds).
    static constexpr long long theCurvedPairWork = 1LL << 14;

    GD_TrimLoop() {}
    // Takes a chain of pieces.
    explicit GD_TrimLoop(GD_TrimPiece *chain);
    ~GD_TrimLoop();
    GD_TrimLoop(const GD_TrimLoop &) = delete;
    GD_TrimLoop &operator=(const GD_TrimLoop &) = delete;

    // -- Structure.
    // This loop alone (no siblings, no child).
    GD_TrimLoop *copy() const;
    // With its child tree and its following siblings.
    GD_TrimLoop *copyTree() const;
    void appendSibling(GD_TrimLoop *loop);
    // Unlinks next and child without deleting them.
    void detachLinks()
    {
        next = nullptr;
        child = nullptr;
    }

    // -- Building.
    void appendPiece(GD_TrimPiece *piece);
    void lineTo(float x, float y);
    void append(GD_TrimLoop *other, int snapEnd, int deleteOther, int bridge);
    // Joins other at the first crossing of this loop's pieces (in chain
    // order) with other's (in its order); 0 when none, other untouched.
    // finder (null: every pair is tried in that order) finds that pair.
    int joinAtIntersection(GD_TrimLoop *other, int deleteOther, float tol,
                           GD_TrimCrossingFinder *finder = nullptr);
    // The join once that crossing is known: pa of this chain (prevA before
    // it, null for the first piece) meets pb of other's at hits[0] of hits
    // (the pair's hits, sorted here). Pieces from pa on go, other's pieces
    // after pb follow. prefix (null: none) saves walking the pieces up to
    // prevA again.
    void spliceAtCrossing(GD_TrimPiece *pa, GD_TrimPiece *prevA, GD_TrimPiece *pb,
                          GD_TrimHitArray &hits, GD_TrimLoop *other, int deleteOther,
                          const GD_TrimPrefix *prefix = nullptr);
    void close(int addSegment);
    void setOrientation();
    void reverse();
    void reverseTree();
    void makeContinuous();
    static GD_TrimLoop *removeShortPieces(GD_TrimLoop *list, float minLength);

    // -- Queries.
    int startPoint(UT_Vector2 &p) const;
    int endPoint(UT_Vector2 &p) const;
    void getParameterRange(float &s, float &e) const
    {
        s = start;
        e = start + span;
    }
    float getLength() const;
    float parameterDistance(float a, float b) const;
    int evaluateAt(float u, UT_Vector2 &p) const;
    int evaluateTangentAt(float u, UT_Vector2 &p, UT_Vector2 &d) const;
    int isClosedWithin(float tol) const;
    // The part from ta to tb (across the start of a closed loop when tb <
    // ta). With from, the search for the pieces of an interval ta < tb
    // starts at that piece: one no later than the first piece that ends
    // past ta (a walk over a loop's intervals in order looks at each piece
    // once).
    GD_TrimLoop *extract(float ta, float tb, const GD_TrimPiece *from = nullptr) const;
    int sample(int n, std::vector<UT_Vector3> &out, int perPiece) const;
    int pieceCount() const;
    // The control points of the pieces (what a comparison of two loops'
    // pieces is charged by).
    long long pointCount() const;
    // The control points of every loop of the tree from this one (its
    // next loops and children included).
    long long treePointCount() const;

    // Walker: points along the loop at most maxDist and at least minDist
    // apart, stepping step in each piece's local parameter.
    int beginWalk(float step, float minDist, float maxDist, float &x, float &y);
    int nextPoint(float &x, float &y);
    void endWalk() { myWalkPiece = nullptr; }

    int numberTree(int first);
    int exportCurves(std::vector<int> &curvesPerLoop, std::vector<int> &orders,
                     std::vector<int> &pointCounts, std::vector<float> &knots,
                     std::vector<float> &starts, std::vector<float> &ends,
                     std::vector<float> &xs, std::vector<float> &ys,
                     std::vector<float> &ws) const;

    // -- Intersection, containment and nesting.
    // The crossings of the two loops. With work given, every pair of
    // pieces whose boxes meet, one of them curved, is charged
    // theCurvedPairWork first (its split-and-solve costs as much as that
    // many comparisons of control points); a polygon piece (its segments
    // are straight) against a curved one is searched segment by segment,
    // each segment charged the parts its search looks at. Once the work is
    // spent the loops count as not crossing (0, no hits).
    int intersectLoops(const GD_TrimLoop &other, GD_TrimHitArray &hits, float tol,
                       GD_TrimWork *work = nullptr) const;
    // What comparing the pieces of a (of aPoints control points) with b's
    // is charged before it is made: one for looking at b, and when their
    // boxes meet within tol also the product of the two loops' control
    // points (as a tree build charges a pair of loops).
    static long long pairWork(const GD_TrimLoop &a, long long aPoints, const GD_TrimLoop &b,
                              float tol);
    // The crossings of this loop with every loop of tree. With work given,
    // each loop of the tree costs one, and one whose box meets this loop's
    // also the product of the two loops' control points (as in a tree
    // build), before intersectLoops charges its curved pairs; once the
    // work is spent this loop counts as crossing none (0, no hits).
    int intersectWithTree(const GD_TrimLoop *tree, GD_TrimHitArray &hits, float tol,
                          GD_TrimWork *work = nullptr) const;
    int intersectPiece(const GD_TrimPiece &piece, GD_TrimHitArray &hits, float tol) const;
    int axisHits(float value, int axis, GD_TrimHitArray &hits, float tol) const;
    static int sortMergeHits(GD_TrimHitArray &hits, int count, float tol);
    // 1 inside, 0 outside, -1 on the loop within tol.
    int isInside(const UT_Vector2 &p, float tol, GD_TrimWork *work = nullptr) const;
    int isInsideRobust(const UT_Vector2 &p, float tol, float eps, GD_TrimWork *work = nullptr) const;
    int contains(const GD_TrimLoop &other, float tol, GD_TrimWork *work = nullptr) const;
    // Mode 1: parity over this loop and its siblings; otherwise descend
    // the tree: the innermost loop that holds the point decides by its
    // orientation.
    int isInsideTree(float x, float y, int mode) const;
    int isInsideTree(const UT_Vector2 &p, int mode) const { return isInsideTree(p.x(), p.y(), mode); }
    int isInsideTreeRobust(float x, float y, int mode) const;
    int isInsideTreeRobust(const UT_Vector2 &p, int mode) const
    {
        return isInsideTreeRobust(p.x(), p.y(), mode);
    }
    int containsInTree(const GD_TrimLoop &loop, int mode) const;
    int isInsideTreeFiltered(float x, float y, const std::vector<int> &ids, int mode) const;
    int isInsideTreeFiltered(const UT_Vector2 &p, const std::vector<int> &ids, int mode) const
    {
        return isInsideTreeFiltered(p.x(), p.y(), ids, mode);
    }
    // With work given, comparisons stop once it is spent: the loop then
    // stays at the level reached, and the loops of that level beside it.
    static GD_TrimLoop *insertIntoTree(GD_TrimLoop *tree, GD_TrimLoop *loop,
                                       GD_TrimWork *work = nullptr);
    // The build polls interrupt (null: none): once it says stop, the tree is
    // left as the work budget running out leaves it, marked unresolved.
    GD_TrimLoop *buildTree(int noMerge, int levelOffset, int *maxLevel, int *outerClockwise,
                           UT_Interrupt *interrupt = nullptr);
    GD_TrimLoop *buildTreeIf(int skip, int levelOffset, UT_Interrupt *interrupt = nullptr);
    int getMaxLevel() const;
    // The build on the copy polls interrupt (null: none) as buildTree does.
    int getOuterOrientation(UT_Interrupt *interrupt = nullptr) const;
    GD_TrimLoop *flatten();
    // Null, the loops left as they are, also when work runs out.
    static GD_TrimLoop *resolveCrossings(GD_TrimLoop *a, GD_TrimLoop *b,
                                         GD_TrimWork *work = nullptr);
    void splitByLine(GD_TrimLoop **low, GD_TrimLoop **high, int axis, float value);
    // Clips this loop tree (with its following siblings) against one side
    // of the rectangle box (xmin, xmax, ymin, ymax): side 0 keeps x >= xmin,
    // 1 y >= ymin, 2 x <= xmax, 3 y <= ymax. A loop the side's line cuts
    // leaves the open pieces on the kept side. Consumes the tree and
    // answers what remains (null when nothing does).
    GD_TrimLoop *clipToSide(const float box[4], int side);

    // -- The domain boundary.
    // Crossings with the four edges of the rectangle (xmin, xmax, ymin,
    // ymax); info holds the edge (0 left, 1 bottom, 2 right, 3 top).
    int boundaryHits(const float box[4], GD_TrimHitArray &hits, float tol) const;
    // Adds the crossings with the line where coordinate axis (0 x, 1 y)
    // equals value, each with info edge, when the loop's bounds along the
    // axis strictly contain value; count grows by the hits added and tagged
    // follows it (every hit's info is set).
    void edgeHits(int axis, float value, float tol, int edge, GD_TrimHitArray &hits, int &count,
                  int &tagged) const;
    // An open loop of straight pieces from end around the outside of
    // pathBox (offset beyond its sides) to start; firstS, lastS are the
    // coordinates along the edges firstEdge and lastEdge of box.
    static GD_TrimLoop *boundaryPath(const float box[4], const UT_Vector2 &start, float firstS,
                                     int firstEdge, const UT_Vector2 &end, float lastS,
                                     int lastEdge, float offset, const float pathBox[4],
                                     int natural);
    int startHit(const float box[4], GD_TrimHit &hit, float tol) const;
    int endHit(const float box[4], GD_TrimHit &hit, float tol) const;
    GD_TrimLoop *closeAlongBoundary(const float box[4], float tol, int natural);
    static GD_TrimLoop *closeLoopsAlongBoundary(GD_TrimLoop *loops, const float box[4], float tol,
                                                int natural);

    int isClosed() const { return (flags & LOOP_CLOSED) != 0; }
    int isClockwise() const { return (flags & LOOP_CLOCKWISE) != 0; }
    int isUnresolved() const { return (flags & LOOP_UNRESOLVED) != 0; }
    int hasPieces() const { return first != nullptr; }

    float bounds[4] = {0, 0, 0, 0};
    GD_TrimPiece *first = nullptr; // owns the chain
    GD_TrimPiece *last = nullptr;
    GD_TrimLoop *next = nullptr;  // owned
    GD_TrimLoop *child = nullptr; // owned
    GD_Detail *owner = nullptr;
    unsigned flags = 0;
    float start = 0;
    float span = 0;
    // Used while two loops are resolved against each other.
    int crossing = -1;
    const GD_TrimLoop *source = nullptr;
    int side = 0;
    int klass = -1;
    int id = 0;
    int depth = 0;

private:
    void recomputeBounds();
    void growBounds(const float box[4]);
    void renumberFrom(GD_TrimPiece *p, float u);
    void takePieces(GD_TrimPiece *chain);
    // The signed area sum of the control polygon (closing term included).
    double areaSum() const;
    void setClockwiseFromArea();
    // The piece that holds parameter u, searched from from (null: the
    // first piece).
    const GD_TrimPiece *pieceAt(float u, const GD_TrimPiece *from = nullptr) const;

    GD_TrimPiece *myWalkPiece = nullptr;
    float myWalkT = 0, myWalkStep = 0, myWalkMin2 = 0, myWalkMax2 = 0;
    float myLastX = 0, myLastY = 0;
    float myPendingX = 0, myPendingY = 0;
    int myHasPending = 0;
};

// Deletes a loop with its siblings and children, without recursion.
void GDdeleteLoopTree(GD_TrimLoop *tree);
