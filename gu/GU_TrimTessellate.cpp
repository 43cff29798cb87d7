#include "gu/GU_TrimTessellate.h"

#include "geo/GD_TrimLoop.h"
#include "gu/GU_CellGrid.h"
#include "math/UT_Convexer.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace {

// Largest number of cells a grid may have, and of nodes (loop points and
// crossings) the walked loops may make.
const size_t theMaxCells = size_t(1) << 26;
const size_t theMaxNodes = size_t(1) << 26;
// The points the loop walker may give one loop.
const size_t theMaxLoopPoints = size_t(1) << 16;
// The walk asks the memory budget for at least this many bytes at a time.
const size_t theChargeStep = size_t(64) << 10;
// What a node's sample costs in the tessellator beyond the receiver's own
// arrays (its index, and the entries the cell emission keeps for it).
const size_t theSampleBytes = 16;
// The convex splitter's arrays kept with the strips from one outline to
// the next at most (some ten thousand points).
const size_t theKeptScratchBytes = size_t(1) << 20;

class StripConvexer : public UT_ConvexerSource {
public:
    StripConvexer(const std::vector<GU_TessSample> &p, std::vector<int> &tris)
        : myP(p), myTris(tris)
    {
    }
    int getPointCount() override { return int(myP.size()); }
    void getPoint(int i, float &x, float &y) override
    {
        x = myP[size_t(i)].u;
        y = myP[size_t(i)].v;
    }
    void beginPiece(int) override {}
    void addVertex(int i) override { myTris.push_back(myP[size_t(i)].sample); }
    void finish() override {}

private:
    const std::vector<GU_TessSample> &myP;
    std::vector<int> &myTris;
};

} // namespace

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------

void
GU_TrimStrips::clear()
{
    myPolygon.clear();
    myTriangles.clear();
    myRefusal.clear();
    myStrips.clear();
    myStripsRefused = false;
    myStripsHeld.set(int64_t(myStrips.capacity() * sizeof(std::vector<int>)));
    reset();
}

void
GU_TrimStrips::addPolygonPoint(const GU_TessSample &s)
{
    if (!myPolygon.empty()) {
        const GU_TessSample &p = myPolygon.back();
        if (std::fabs(p.u - s.u) <= 1e-5f && std::fabs(p.v - s.v) <= 1e-5f)
            return;
    }
    myPolygon.push_back(s);
}

void
GU_TrimStrips::endPolygon()
{
    if (myPolygon.size() > 1) {
        const GU_TessSample &a = myPolygon.front(), &b = myPolygon.back();
        if (std::fabs(a.u - b.u) <= 1e-5f && std::fabs(a.v - b.v) <= 1e-5f)
            myPolygon.pop_back();
    }
    const size_t first = myTriangles.size();
    if (myPolygon.size() == 3) {
        for (const GU_TessSample &s : myPolygon)
            myTriangles.push_back(s.sample);
    } else if (myPolygon.size() > 3) {
        // A cut cell's outline may hold a whole trim loop of a synth: what
        // the splitter's arrays and the triangles lack for it is asked of
        // the memory budget first, and held while the split runs. Refused,
        // the outline gives no triangles and the refusal says why.
        // The triangles' array doubles at least, as it would by itself.
        const int n = int(myPolygon.size());
        const size_t tris = myTriangles.size() + 3 * size_t(n - 2), had = myTriangles.capacity();
        const size_t room = tris > had ? std::max(tris, 2 * had) : had;
        const size_t grows =
            UTpolygonScratchGrowth(myConvexScratch, n) + (room - had) * sizeof(int);
        UT_HeldBytes held;
        if (grows > 0) {
            if (!UT_MemoryBudget::allows(double(grows))) {
                if (myRefusal.empty())
                    myRefusal = "Trimmed surface: " + UT_MemoryBudget::refusal(double(grows));
                myPolygon.clear();
                return;
            }
            held.set(int64_t(grows));
        }
        myTriangles.reserve(room);
        StripConvexer src(myPolygon, myTriangles);
        UT_Convexer::convex(src, 3, &myConvexScratch, myInterrupt);
        // Arrays a long outline grew are given back rather than kept with
        // the strips, uncounted between splits.
        if (myConvexScratch.bytes() > theKeptScratchBytes)
            myConvexScratch.release();
        myTrianglesHeld.set(int64_t(myTriangles.capacity() * sizeof(int)));
    }
    if (myMirrored)
        for (size_t k = first; k + 3 <= myTriangles.size(); k += 3)
            std::swap(myTriangles[k + 1], myTriangles[k + 2]);
    myPolygon.clear();
}

bool
GU_TrimStrips::growStrips(size_t bytes)
{
    if (myStripsRefused)
        return false;
    if (UT_MemoryBudget::allows(double(bytes))) {
        myStripsHeld.set(myStripsHeld.get() + int64_t(bytes));
        return true;
    }
    myStripsRefused = true;
    if (myRefusal.empty())
        myRefusal = "Trimmed surface: " + UT_MemoryBudget::refusal(double(bytes));
    return false;
}

void
GU_TrimStrips::beginStrip()
{
    // The list of strips doubles, as it would by itself, once the budget
    // allows the bytes it grows by.
    const size_t had = myStrips.capacity();
    if (myStrips.size() == had) {
        const size_t room = std::max(size_t(16), 2 * had);
        if (!growStrips((room - had) * sizeof(std::vector<int>)))
            return;
        myStrips.reserve(room);
    }
    if (!myStripsRefused)
        myStrips.emplace_back();
}

void
GU_TrimStrips::addStripPair(const GU_TessSample &a, const GU_TessSample &b)
{
    if (myStrips.empty())
        beginStrip();
    if (myStripsRefused)
        return;
    // A strip of a long run of inside cells holds two indices for every
    // grid line across it: it doubles once the budget allows.
    std::vector<int> &strip = myStrips.back();
    const size_t had = strip.capacity();
    if (strip.size() + 2 > had) {
        const size_t room = std::max(size_t(8), 2 * had);
        if (!growStrips((room - had) * sizeof(int))) {
            // The strip being made goes with what it held.
            myStripsHeld.set(myStripsHeld.get() - int64_t(had * sizeof(int)));
            myStrips.pop_back();
            return;
        }
        strip.reserve(room);
    }
    const GU_TessSample &first = myMirrored ? b : a, &second = myMirrored ? a : b;
    strip.push_back(first.sample);
    strip.push_back(second.sample);
}

int
GU_TrimStrips::nextTriangle(int *a, int *b, int *c)
{
    if (myTriCursor + 3 > myTriangles.size())
        return 0;
    *a = myTriangles[myTriCursor];
    *b = myTriangles[myTriCursor + 1];
    *c = myTriangles[myTriCursor + 2];
    myTriCursor += 3;
    return 1;
}

int
GU_TrimStrips::nextStrip()
{
    if (myStripCursor >= myStrips.size())
        return 0;
    myStripCursor++;
    myPairCursor = 0;
    return 1;
}

int
GU_TrimStrips::nextStripPair(int *a, int *b)
{
    if (myStripCursor == 0 || myStripCursor > myStrips.size())
        return 0;
    const std::vector<int> &s = myStrips[myStripCursor - 1];
    if (myPairCursor + 2 > s.size())
        return 0;
    *a = s[myPairCursor];
    *b = s[myPairCursor + 1];
    myPairCursor += 2;
    return 1;
}

// ---------------------------------------------------------------------------

GU_TrimTessellator::GU_TrimTessellator()
    : myRegionLoops(nullptr, GDdeleteLoopTree), myClipped(nullptr, GDdeleteLoopTree)
{
}

GU_TrimTessellator::~GU_TrimTessellator() {}

int
GU_TrimTessellator::setTrimLoops(const GD_TrimLoop *loops, float u0, float u1, float v0,
                                 float v1)
{
    myRegionLoops.reset();
    myClipped.reset();
    myDomain[0] = u0;
    myDomain[1] = u1;
    myDomain[2] = v0;
    myDomain[3] = v1;
    if (!loops)
        return 0;
    myRegionLoops.reset(loops->copyTree());
    // The sides in the order left, bottom, right, top.
    const float box[4] = {u0, u1, v0, v1};
    GD_TrimLoop *clipped = loops->copyTree();
    for (int side = 0; side < 4 && clipped; side++)
        clipped = clipped->clipToSide(box, side);
    if (clipped)
        clipped = clipped->flatten();
    myClipped.reset(clipped);
    return myClipped != nullptr;
}

int
GU_TrimTessellator::isInside(float u, float v) const
{
    return myRegionLoops ? (myRegionLoops->isInsideTree(u, v, 0) != 0) : 1;
}

// The state of a loop walk: the current cell (-1 and the cell count stand
// for the outside beyond each end), the previous point, the loop's first
// node, the last node made and the crossings recorded.
struct GU_TrimTessellator::Walk {
    int a = 0, b = 0;
    float u = 0, v = 0;
    int head = -1, last = -1;
    size_t crossings = 0;
    int failed = 0;
    UT_Interrupt *interrupt = nullptr;
};

int
GU_TrimGrid::locateIn(const std::vector<float> &values, float x)
{
    // The last value not above x (the sentinels make -1 below the first
    // grid line and the cell count above the last); a point on the last
    // grid line lies in the last cell.
    const int n = int(values.size()) - 3; // cells
    int i = int(std::upper_bound(values.begin(), values.end(), x) - values.begin()) - 2;
    if (i >= n && x <= values[size_t(n + 1)])
        i = n - 1;
    return std::max(-1, std::min(n, i));
}

void
GU_TrimGrid::locate(float u, float v, int &a, int &b) const
{
    a = locateIn(myOwner.myValuesA, u);
    b = locateIn(myOwner.myValuesB, v);
}

int
GU_TrimTessellator::charge(size_t bytes)
{
    // What is held doubles (64 kB at least) each time the need passes it,
    // so that a long walk asks the budget only now and then.
    myCharged += bytes;
    const size_t held = size_t(myHeld.get());
    if (myCharged <= held)
        return 1;
    const double more = double(std::max(myCharged - held, std::max(held, theChargeStep)));
    if (!UT_MemoryBudget::allows(more)) {
        myRefusal = "Trimmed surface: " + UT_MemoryBudget::refusal(more);
        return 0;
    }
    myHeld.set(myHeld.get() + int64_t(more));
    return 1;
}

int
GU_TrimTessellator::addNode(float u, float v, unsigned char kind, Walk &w)
{
    if (w.failed)
        return -1;
    if (myNodes.size() >= theMaxNodes ||
        !charge(sizeof(Node) + (kind == NODE_OUTSIDE ? 0 : 2 * theSampleBytes + trimSampleBytes()))) {
        if (myRefusal.empty())
            myRefusal = "Trimmed surface: too many trim points.";
        w.failed = 1;
        return -1;
    }
    if ((myNodes.size() & 4095) == 4095 && w.interrupt && w.interrupt->opInterrupt()) {
        w.failed = 1;
        return -1;
    }
    Node n;
    n.u = u;
    n.v = v;
    n.sample = 0;
    n.next = -1;
    n.edge = -1;
    n.edgeNext = n.edgePrev = -1;
    n.cell = -1;
    n.side = 0;
    n.kind = kind;
    const int i = int(myNodes.size());
    myNodes.push_back(n);
    if (w.last >= 0)
        myNodes[size_t(w.last)].next = i;
    else
        w.head = i;
    w.last = i;
    return i;
}

GU_TrimGrid::GU_TrimGrid(GU_TrimTessellator &owner, int cellsA, int cellsB)
    : myOwner(owner), myCellsA(cellsA), myCellsB(cellsB),
      myCells(std::make_unique<GU_CellGrid>(cellsB, cellsA))
{
}

GU_TrimGrid::~GU_TrimGrid() {}

int
GU_TrimGrid::getCell(int a, int b) const
{
    return int(myCells->get(a, b));
}

void
GU_TrimGrid::setCell(int a, int b, int state)
{
    myCells->set(a, b, char(state));
}

void
GU_TrimGrid::walkTo(GU_TrimTessellator::Walk &w, float u, float v)
{
    // Cell by cell towards (u, v): each time the end lies beyond a side of
    // the current cell by more than 1e-5 the crossing with that grid line
    // is recorded (the nearer of two along the segment first) and the walk
    // moves into the next cell.
    const float pu = w.u, pv = w.v;
    const float eps = 1e-5f;
    auto param = [&](float from, float to, float line) {
        const float d = to - from;
        if (std::fabs(d) < eps)
            return std::fabs(line - from) < eps ? 0.0f : FLT_MAX;
        return (line - from) / d;
    };
    while (!w.failed) {
        const int upA = w.a + 1 <= myCellsA && u > myOwner.valueA(w.a + 1) + eps;
        const int downA = w.a >= 0 && u < myOwner.valueA(w.a) - eps;
        const int upB = w.b + 1 <= myCellsB && v > myOwner.valueB(w.b + 1) + eps;
        const int downB = w.b >= 0 && v < myOwner.valueB(w.b) - eps;
        if (!upA && !downA && !upB && !downB)
            break;
        float tA = FLT_MAX, tB = FLT_MAX;
        if (upA || downA)
            tA = param(pu, u, upA ? myOwner.valueA(w.a + 1) : myOwner.valueA(w.a));
        if (upB || downB)
            tB = param(pv, v, upB ? myOwner.valueB(w.b + 1) : myOwner.valueB(w.b));
        const bool alongA = (upA || downA) && (!(upB || downB) || std::fabs(tA) <= std::fabs(tB));
        if (alongA) {
            const int line = upA ? w.a + 1 : w.a;
            const float t = std::min(std::max(tA, 0.0f), 1.0f);
            float cv = pv + t * (v - pv);
            const int row = w.b;
            if (row >= 0 && row < myCellsB) {
                cv = std::min(std::max(cv, myOwner.valueB(row)), myOwner.valueB(row + 1));
                const int n = myOwner.addNode(myOwner.valueA(line), cv, GU_TrimTessellator::NODE_CROSS_A, w);
                if (n < 0)
                    return;
                myOwner.myNodes[size_t(n)].edge = myOwner.edgeB(line, row);
                myOwner.myNodes[size_t(n)].side = upA ? 1 : 0;
                setCell(line - 1, row, GU_TrimTessellator::CELL_CUT);
                setCell(line, row, GU_TrimTessellator::CELL_CUT);
                w.crossings++;
            }
            w.a += upA ? 1 : -1;
        } else {
            const int line = upB ? w.b + 1 : w.b;
            const float t = std::min(std::max(tB, 0.0f), 1.0f);
            float cu = pu + t * (u - pu);
            const int col = w.a;
            if (col >= 0 && col < myCellsA) {
                cu = std::min(std::max(cu, myOwner.valueA(col)), myOwner.valueA(col + 1));
                const int n = myOwner.addNode(cu, myOwner.valueB(line), GU_TrimTessellator::NODE_CROSS_B, w);
                if (n < 0)
                    return;
                myOwner.myNodes[size_t(n)].edge = myOwner.edgeA(line, col);
                myOwner.myNodes[size_t(n)].side = upB ? 1 : 0;
                setCell(col, line - 1, GU_TrimTessellator::CELL_CUT);
                setCell(col, line, GU_TrimTessellator::CELL_CUT);
                w.crossings++;
            }
            w.b += upB ? 1 : -1;
        }
    }
    w.u = u;
    w.v = v;
}

void
GU_TrimGrid::walkToCell(GU_TrimTessellator::Walk &w, int a, int b)
{
    // The walk ends within 1e-5 of a grid line it has not crossed, while
    // the loop started on the line's other side: it crosses over at the
    // point, line by line, into the cell where the loop started.
    while (!w.failed && (w.a != a || w.b != b)) {
        if (w.a != a) {
            const int up = a > w.a;
            const int line = up ? w.a + 1 : w.a;
            if (w.b >= 0 && w.b < myCellsB) {
                const float cv = std::min(std::max(w.v, myOwner.valueB(w.b)), myOwner.valueB(w.b + 1));
                const int n = myOwner.addNode(myOwner.valueA(line), cv, GU_TrimTessellator::NODE_CROSS_A, w);
                if (n < 0)
                    return;
                myOwner.myNodes[size_t(n)].edge = myOwner.edgeB(line, w.b);
                myOwner.myNodes[size_t(n)].side = (unsigned char)up;
                setCell(line - 1, w.b, GU_TrimTessellator::CELL_CUT);
                setCell(line, w.b, GU_TrimTessellator::CELL_CUT);
                w.crossings++;
            }
            w.a += up ? 1 : -1;
        } else {
            const int up = b > w.b;
            const int line = up ? w.b + 1 : w.b;
            if (w.a >= 0 && w.a < myCellsA) {
                const float cu = std::min(std::max(w.u, myOwner.valueA(w.a)), myOwner.valueA(w.a + 1));
                const int n = myOwner.addNode(cu, myOwner.valueB(line), GU_TrimTessellator::NODE_CROSS_B, w);
                if (n < 0)
                    return;
                myOwner.myNodes[size_t(n)].edge = myOwner.edgeA(line, w.a);
                myOwner.myNodes[size_t(n)].side = (unsigned char)up;
                setCell(w.a, line - 1, GU_TrimTessellator::CELL_CUT);
                setCell(w.a, line, GU_TrimTessellator::CELL_CUT);
                w.crossings++;
            }
            w.b += up ? 1 : -1;
        }
    }
}

void
GU_TrimGrid::closeLoop(GU_TrimTessellator::Walk &w)
{
    // An open loop that ends inside the grid is led out of the domain: to
    // a point 1.0 beyond the domain side nearest its end.
    if (w.a < 0 || w.a >= myCellsA || w.b < 0 || w.b >= myCellsB)
        return;
    const float u = w.u, v = w.v;
    const float d[4] = {u - myOwner.myDomain[0], myOwner.myDomain[1] - u, v - myOwner.myDomain[2], myOwner.myDomain[3] - v};
    const int side = int(std::min_element(d, d + 4) - d);
    const float eu = side == 0 ? myOwner.myDomain[0] - 1.0f : side == 1 ? myOwner.myDomain[1] + 1.0f : u;
    const float ev = side == 2 ? myOwner.myDomain[2] - 1.0f : side == 3 ? myOwner.myDomain[3] + 1.0f : v;
    setCell(w.a, w.b, GU_TrimTessellator::CELL_CUT);
    walkTo(w, eu, ev);
    myOwner.addNode(eu, ev, GU_TrimTessellator::NODE_OUTSIDE, w);
}

void
GU_TrimTessellator::joinCellLoop(int head, int a, int b)
{
    // A closed loop inside one cell crosses no grid line: it is joined to
    // the cell's outline through its point of smallest A. A copy of that
    // point and two nodes on the cell's lower A side at its B value, which
    // belong to this cell alone, lead from the side into the loop and back
    // out: side -> copy -> the loop round -> the point -> side.
    int p = head;
    double area = 0;
    size_t guard = 0;
    for (int i = head; i >= 0 && guard <= myNodes.size(); guard++) {
        const Node &n = myNodes[size_t(i)];
        const Node &m = myNodes[size_t(n.next)];
        area += double(n.u) * m.v - double(m.u) * n.v;
        if (n.u < myNodes[size_t(p)].u)
            p = i;
        i = n.next == head ? -1 : n.next;
    }
    const int cell = b * myCellsA + a;
    const bool clockwise = area < 0;
    const Node pn = myNodes[size_t(p)];
    auto make = [&](float u, float v, unsigned char kind, int side) {
        Node n = pn;
        n.u = u;
        n.v = v;
        n.kind = kind;
        n.side = (unsigned char)side;
        n.cell = cell;
        n.edge = kind == NODE_CROSS_A ? edgeB(a, b) : -1;
        myNodes.push_back(n);
        return int(myNodes.size()) - 1;
    };
    // On the lower A side the boundary runs towards lower B. Round a hole
    // (clockwise) the outline goes on from the way out all round the cell
    // before it comes back in, so the way in lies after the way out in the
    // edge's order of increasing B (made later: the order breaks ties by
    // node); round an island the way in follows the way out at once.
    int in, out;
    if (clockwise) {
        out = make(valueA(a), pn.v, NODE_CROSS_A, 0);
        in = make(valueA(a), pn.v, NODE_CROSS_A, 1);
    } else {
        in = make(valueA(a), pn.v, NODE_CROSS_A, 1);
        out = make(valueA(a), pn.v, NODE_CROSS_A, 0);
    }
    const int copy = make(pn.u, pn.v, NODE_LOOP, 0);
    myNodes[size_t(copy)].edge = -1;
    myNodes[size_t(copy)].next = pn.next;
    myNodes[size_t(in)].next = copy;
    myNodes[size_t(p)].next = out;
    myNodes[size_t(out)].next = in;
    myGrid->setCell(a, b, CELL_CUT);
}

int
GU_TrimTessellator::walkLoop(GD_TrimLoop &loop, float minStep, float maxStep,
                             UT_Interrupt *interrupt)
{
    if (!loop.hasPieces())
        return 1;
    // The loop sampled into a polyline by the loop walker (a step of 0.1 in
    // each piece's parameter, points minStep to maxStep apart).
    std::vector<float> &uv = myScratch;
    uv.clear();
    float x, y;
    if (!loop.beginWalk(0.1f, minStep, maxStep, x, y))
        return 1;
    auto finite = [](float a, float b) { return std::isfinite(a) && std::isfinite(b); };
    size_t count = 0;
    do {
        if (!finite(x, y)) {
            loop.endWalk();
            return 1; // a loop of no finite points bounds nothing
        }
        // The walker's step follows the domain's size: a loop reaching far
        // outside it (a profile point read as 1e30) would take hundreds of
        // millions of steps. Past theMaxLoopPoints the loop is given up and
        // bounds nothing.
        if (count >= theMaxLoopPoints) {
            loop.endWalk();
            return 1;
        }
        if ((++count & 4095) == 0) {
            if (!charge(4096 * 2 * sizeof(float))) {
                loop.endWalk();
                return 0;
            }
            if (interrupt && interrupt->opInterrupt()) {
                loop.endWalk();
                return 0;
            }
        }
        uv.push_back(x);
        uv.push_back(y);
    } while (loop.nextPoint(x, y));
    loop.endWalk();
    const bool closed = loop.isClosed();
    size_t n = uv.size() / 2;
    // A closed loop's closing segment is walked from its last point: a
    // last point on the first goes.
    if (closed && n > 1 && std::fabs(uv[0] - uv[2 * n - 2]) <= 1e-5f &&
        std::fabs(uv[1] - uv[2 * n - 1]) <= 1e-5f) {
        uv.resize(2 * (n - 1));
        n--;
    }
    if (n < (closed ? 3u : 2u))
        return 1;

    Walk w;
    w.interrupt = interrupt;
    auto inDomain = [&](float u, float v) {
        return u >= myDomain[0] && u <= myDomain[1] && v >= myDomain[2] && v <= myDomain[3];
    };
    auto kindAt = [&](const Walk &s) {
        return s.a >= 0 && s.a < myCellsA && s.b >= 0 && s.b < myCellsB ? NODE_LOOP
                                                                       : NODE_OUTSIDE;
    };
    size_t first = 0;
    if (!closed && inDomain(uv[0], uv[1])) {
        // An open loop starts on a domain side (a clipped loop ends where
        // the side cut it): it is walked in from 1.0 beyond that side, so
        // that it enters the domain through a crossing as it leaves it.
        // Without that entering crossing the boundary cell's outline has
        // nothing to close on, and the cell would be drawn wrongly.
        const float u = uv[0], v = uv[1];
        const float d[4] = {u - myDomain[0], myDomain[1] - u, v - myDomain[2], myDomain[3] - v};
        const int side = int(std::min_element(d, d + 4) - d);
        w.u = side == 0 ? myDomain[0] - 1.0f : side == 1 ? myDomain[1] + 1.0f : u;
        w.v = side == 2 ? myDomain[2] - 1.0f : side == 3 ? myDomain[3] + 1.0f : v;
        myGrid->locate(w.u, w.v, w.a, w.b);
        addNode(w.u, w.v, NODE_OUTSIDE, w);
    } else {
        w.u = uv[0];
        w.v = uv[1];
        myGrid->locate(w.u, w.v, w.a, w.b);
        addNode(w.u, w.v, kindAt(w), w);
        first = 1;
    }
    const int headA = w.a, headB = w.b;
    for (size_t k = first; k < n && !w.failed; k++) {
        myGrid->walkTo(w, uv[2 * k], uv[2 * k + 1]);
        addNode(uv[2 * k], uv[2 * k + 1], kindAt(w), w);
    }
    if (w.failed)
        return 0;
    if (closed) {
        // The closing segment leads back to the first point's cell.
        const int head = w.head;
        myGrid->walkTo(w, uv[0], uv[1]);
        myGrid->walkToCell(w, headA, headB);
        if (w.failed)
            return 0;
        myNodes[size_t(w.last)].next = head;
        if (w.crossings == 0) {
            const Node &h = myNodes[size_t(head)];
            int a, b;
            myGrid->locate(h.u, h.v, a, b);
            if (a >= 0 && a < myCellsA && b >= 0 && b < myCellsB) {
                if (!charge(4 * sizeof(Node) + 3 * (2 * theSampleBytes + trimSampleBytes())))
                    return 0;
                joinCellLoop(head, a, b);
            }
        }
    } else {
        myGrid->closeLoop(w);
        if (w.failed)
            return 0;
    }
    myLoopHeads.push_back(w.head);
    return 1;
}

int
GU_TrimTessellator::build(const std::vector<float> &breaksA, const std::vector<float> &breaksB,
                          int stepsA, int stepsB, float lod, UT_Interrupt *interrupt)
{
    myValuesA.clear();
    myValuesB.clear();
    myGrid.reset();
    myNodes.clear();
    myLoopHeads.clear();
    myCrossings.clear();
    myLine.clear();
    myLineCursor = 0;
    myLoopCursor = -1;
    myCellsA = myCellsB = 0;
    myRefusal.clear();
    myHeld.set(0);
    myCharged = 0;
    if (breaksA.size() < 2 || breaksB.size() < 2 || stepsA < 1 || stepsB < 1)
        return 0;
    size_t na = (breaksA.size() - 1) * size_t(stepsA), nb = (breaksB.size() - 1) * size_t(stepsB);
    if (na > theMaxCells || nb > theMaxCells || na * nb > theMaxCells)
        return 0;
    auto values = [](const std::vector<float> &br, int steps, std::vector<float> &out) {
        out.push_back(-FLT_MAX);
        for (size_t i = 0; i + 1 < br.size(); i++) {
            if (!(br[i + 1] >= br[i]) || !std::isfinite(br[i]) || !std::isfinite(br[i + 1]))
                return false;
            for (int s = 0; s < steps; s++)
                out.push_back(br[i] + (br[i + 1] - br[i]) * float(s) / float(steps));
        }
        out.push_back(br.back());
        out.push_back(FLT_MAX);
        return true;
    };
    // The cells' states and the value arrays are asked of the memory budget
    // before they are made.
    if (!charge(na * nb + (na + nb + 6) * sizeof(float))) {
        myHeld.set(0);
        myCharged = 0;
        return 0;
    }
    if (!values(breaksA, stepsA, myValuesA) || !values(breaksB, stepsB, myValuesB)) {
        myValuesA.clear();
        myValuesB.clear();
        myHeld.set(0);
        myCharged = 0;
        return 0;
    }
    myCellsA = int(na);
    myCellsB = int(nb);
    // A row of the grid per A column of cells, so that a row's runs follow
    // B, the way the strips run.
    myGrid = std::make_unique<GU_TrimGrid>(*this, int(na), int(nb));

    // The loops' step from the mean domain size.
    const float s = ((valueA(myCellsA) - valueA(0)) + (valueB(myCellsB) - valueB(0))) / 2;
    float maxStep, minStep;
    if (lod > 0) {
        const float d = (s / lod) / float((myCellsA + myCellsB) / 2);
        maxStep = 2 * d;
        minStep = d;
    } else {
        maxStep = 0.006f * s;
        minStep = 0.003f * s;
    }
    auto refuse = [&]() {
        myNodes.clear();
        myNodes.shrink_to_fit();
        myLoopHeads.clear();
        myCrossings.clear();
        myGrid.reset();
        myCellsA = myCellsB = 0;
        myHeld.set(0);
        myCharged = 0;
        return 0;
    };
    for (GD_TrimLoop *l = myClipped.get(); l; l = l->next)
        if (!walkLoop(*l, minStep, maxStep, interrupt))
            return refuse();
    std::vector<float>().swap(myScratch);

    // Every edge's crossings in order of increasing parameter (ties in the
    // order they were made), linked along the edge.
    for (size_t i = 0; i < myNodes.size(); i++)
        if (myNodes[i].edge >= 0)
            myCrossings.push_back(int(i));
    if (!charge(myCrossings.size() * sizeof(int)))
        return refuse();
    auto along = [&](int i) {
        const Node &n = myNodes[size_t(i)];
        return n.kind == NODE_CROSS_A ? n.v : n.u;
    };
    std::sort(myCrossings.begin(), myCrossings.end(), [&](int x, int y) {
        const int ex = myNodes[size_t(x)].edge, ey = myNodes[size_t(y)].edge;
        if (ex != ey)
            return ex < ey;
        const float px = along(x), py = along(y);
        if (px != py)
            return px < py;
        return x < y;
    });
    for (size_t k = 0; k < myCrossings.size(); k++) {
        Node &n = myNodes[size_t(myCrossings[k])];
        if (k > 0 && myNodes[size_t(myCrossings[k - 1])].edge == n.edge)
            n.edgePrev = myCrossings[k - 1];
        if (k + 1 < myCrossings.size() && myNodes[size_t(myCrossings[k + 1])].edge == n.edge)
            n.edgeNext = myCrossings[k + 1];
    }
    allocLoopSamples();
    allocCrossingSamples();
    return 1;
}

void
GU_TrimTessellator::allocLoopSamples()
{
    for (Node &n : myNodes)
        if (n.kind == NODE_LOOP)
            n.sample = newTrimSample(n.u, n.v, 1);
}

void
GU_TrimTessellator::allocCrossingSamples()
{
    for (int i : myCrossings) {
        Node &n = myNodes[size_t(i)];
        n.sample = newTrimSample(n.u, n.v, 0);
    }
}

int
GU_TrimTessellator::firstCrossing(int edge) const
{
    auto it = std::lower_bound(myCrossings.begin(), myCrossings.end(), edge,
                               [&](int i, int e) { return myNodes[size_t(i)].edge < e; });
    if (it == myCrossings.end() || myNodes[size_t(*it)].edge != edge)
        return -1;
    return *it;
}

void
GU_TrimTessellator::classify(int a, int b)
{
    // Cells not cut by a loop and connected to each other lie on the same
    // side of every loop: one inside test at a cell centre serves them all.
    const float cu = 0.5f * (valueA(a) + valueA(a + 1));
    const float cv = 0.5f * (valueB(b) + valueB(b + 1));
    const int state = isInside(cu, cv) ? CELL_INSIDE : CELL_OUTSIDE;
    // A fill the memory budget stopped leaves cells of the region open:
    // the cell itself takes its state, and each open cell is classified
    // when it is met, with the same answer the fill would have given.
    if (!myGrid->fill(a, b, state))
        myGrid->setCell(a, b, state);
}

int
GU_TrimTessellator::getCellState(int a, int b) const
{
    return myGrid ? myGrid->getCell(a, b) : int(CELL_UNKNOWN);
}

int
GU_TrimTessellator::isCellInside(int a, int b)
{
    if (!myGrid || a < 0 || a >= myCellsA || b < 0 || b >= myCellsB)
        return 0;
    if (getCellState(a, b) == CELL_UNKNOWN)
        classify(a, b);
    return getCellState(a, b) == CELL_INSIDE;
}

int
GU_TrimTessellator::isPointInside(int a, int b)
{
    const int cells[4][2] = {{a - 1, b - 1}, {a, b - 1}, {a - 1, b}, {a, b}};
    for (const auto &c : cells) {
        if (c[0] < 0 || c[0] >= myCellsA || c[1] < 0 || c[1] >= myCellsB)
            continue;
        if (getCellState(c[0], c[1]) != CELL_CUT)
            return isCellInside(c[0], c[1]);
    }
    if (a < 0 || a > myCellsA || b < 0 || b > myCellsB)
        return 0;
    return isInside(valueA(a), valueB(b));
}

void
GU_TrimTessellator::attachStrips(GU_TessOutput *out, UT_Interrupt *interrupt)
{
    if (!out)
        return;
    out->clear();
    if (myGrid)
        myGrid->emitCells(out, interrupt);
}

void
GU_TrimGrid::emitCells(GU_TessOutput *out, UT_Interrupt *interrupt)
{
    size_t cells = 0;
    for (int a = 0; a < myCellsA; a++) {
        int b = 0;
        while (b < myCellsB) {
            if ((++cells & 255) == 0 && interrupt && interrupt->opInterrupt())
                return;
            if (myOwner.getCellState(a, b) == GU_TrimTessellator::CELL_UNKNOWN)
                myOwner.classify(a, b);
            const int state = myOwner.getCellState(a, b);
            if (state == GU_TrimTessellator::CELL_CUT) {
                // A cut cell's outlines may follow thousands of crossings:
                // each one asks first.
                if (interrupt && interrupt->opInterrupt())
                    return;
                myOwner.emitCutCell(a, b, out, interrupt);
                b++;
                continue;
            }
            // A run ends before any open cell (one a fill the budget
            // stopped did not reach), which is classified in its turn.
            const int end = b + runLength(a, b) - 1;
            if (state == GU_TrimTessellator::CELL_INSIDE) {
                out->beginStrip();
                for (int line = b; line <= end + 1; line++) {
                    GU_TessSample lo = {myOwner.valueA(a), myOwner.valueB(line), myOwner.gridSample(a, line)};
                    GU_TessSample hi = {myOwner.valueA(a + 1), myOwner.valueB(line), myOwner.gridSample(a + 1, line)};
                    out->addStripPair(lo, hi);
                }
                out->endStrip();
            }
            b = end + 1;
        }
    }
}

void
GU_TrimTessellator::emitCutCell(int a, int b, GU_TessOutput *out, UT_Interrupt *interrupt)
{
    const int cell = b * myCellsA + a;
    const float u0 = valueA(a), u1 = valueA(a + 1), v0 = valueB(b), v1 = valueB(b + 1);
    // The corners at the ends of the sides, counter-clockwise: the lower
    // side ends at the lower right corner, the right side at the upper
    // right, the upper side at the upper left, the left side at the lower
    // left.
    const GU_TessSample corners[4] = {{u1, v0, gridSample(a + 1, b)},
                                      {u1, v1, gridSample(a + 1, b + 1)},
                                      {u0, v1, gridSample(a, b + 1)},
                                      {u0, v0, gridSample(a, b)}};
    // The cell's crossings in counter-clockwise order round its boundary:
    // the lower side towards larger A, the right side towards larger B,
    // the upper side towards smaller A, the left side towards smaller B.
    std::vector<Entry> &entries = myEntries;
    entries.clear();
    auto gather = [&](int edge, int side, bool forward, bool cellAbove) {
        int first = firstCrossing(edge);
        if (first < 0)
            return;
        const size_t from = entries.size();
        for (int i = first; i >= 0; i = myNodes[size_t(i)].edgeNext) {
            const Node &n = myNodes[size_t(i)];
            if (n.cell >= 0 && n.cell != cell)
                continue;
            entries.push_back({i, side, (n.side == 1) == cellAbove ? 1 : 0});
        }
        if (!forward)
            std::reverse(entries.begin() + long(from), entries.end());
    };
    gather(edgeA(b, a), 0, true, true);
    gather(edgeB(a + 1, b), 1, true, false);
    gather(edgeA(b + 1, a), 2, false, false);
    gather(edgeB(a, b), 3, false, true);

    int ended = 0;
    const size_t m = entries.size();
    if (m) {
        std::vector<char> &used = myUsed;
        used.assign(m, 0);
        // Where each node stands among the entries.
        std::vector<std::pair<int, int>> &where = myWhere;
        where.clear();
        for (size_t k = 0; k < m; k++)
            where.push_back({entries[k].node, int(k)});
        std::sort(where.begin(), where.end());
        auto entryOf = [&](int node) {
            auto it = std::lower_bound(where.begin(), where.end(), std::make_pair(node, -1));
            return it != where.end() && it->first == node ? it->second : -1;
        };
        // The first entry where a loop comes in after each entry round the
        // boundary (-1: none), so that a walk round the boundary does not
        // pass every leaving entry on its way: a synth's loop crossing a
        // cell thousands of times one way would make each walk as long as
        // the cell's list of entries.
        std::vector<int> &nextIn = myNextIn;
        nextIn.assign(m, -1);
        int after = -1;
        for (int pass = 0; pass < 2; pass++)
            for (size_t c = m; c-- > 0;) {
                nextIn[c] = after;
                if (entries[c].entering)
                    after = int(c);
            }
        std::vector<GU_TessSample> &poly = myPoly;
        size_t steps = 0;
        for (size_t start = 0; start < m; start++) {
            if (used[start] || !entries[start].entering)
                continue;
            poly.clear();
            size_t cur = start;
            bool closedOutline = false;
            for (;;) {
                used[cur] = 1;
                const Node &in = myNodes[size_t(entries[cur].node)];
                poly.push_back({in.u, in.v, in.sample});
                // Along the loop to where it leaves the cell.
                int i = in.next;
                int leave = -1;
                while (i >= 0) {
                    if ((++steps & 1023) == 0 && interrupt && interrupt->opInterrupt())
                        return;
                    if (steps > 4 * myNodes.size() + 16)
                        break;
                    const Node &n = myNodes[size_t(i)];
                    if (n.kind == NODE_CROSS_A || n.kind == NODE_CROSS_B) {
                        if (n.cell < 0 || n.cell == cell)
                            leave = entryOf(i);
                        if (leave >= 0)
                            break;
                        // A crossing that belongs to another cell alone.
                        i = n.next;
                        continue;
                    }
                    if (n.kind == NODE_OUTSIDE)
                        break;
                    poly.push_back({n.u, n.v, n.sample});
                    i = n.next;
                }
                if (leave < 0 || entries[size_t(leave)].entering)
                    break;
                used[size_t(leave)] = 1;
                const Node &o = myNodes[size_t(entries[size_t(leave)].node)];
                poly.push_back({o.u, o.v, o.sample});
                // Round the boundary counter-clockwise to the next crossing
                // where a loop comes in, adding the corners passed: the
                // entries run side by side in that order, so the corners
                // are those from the leaving entry's side to the next one's,
                // all four more when the way wraps past the first entry.
                if (nextIn[size_t(leave)] < 0)
                    break;
                const size_t next = size_t(nextIn[size_t(leave)]);
                const int from = entries[size_t(leave)].side;
                const int passed = entries[next].side - from + (next < size_t(leave) ? 4 : 0);
                for (int q = 0; q < passed; q++)
                    poly.push_back(corners[(from + q) % 4]);
                if (next == start) {
                    closedOutline = true;
                    break;
                }
                if (used[next])
                    break;
                cur = next;
            }
            if (!closedOutline)
                continue;
            double len = 0, area = 0;
            for (size_t p = 0; p < poly.size(); p++) {
                const GU_TessSample &s = poly[p], &t = poly[(p + 1) % poly.size()];
                len += std::hypot(double(t.u - s.u), double(t.v - s.v));
                area += double(s.u) * t.v - double(t.u) * s.v;
            }
            out->beginPolygon();
            for (const GU_TessSample &s : poly)
                out->addPolygonPoint(s);
            if (len >= 1e-7) {
                out->endPolygon();
                // An outline that encloses nothing (a loop through a corner
                // of the cell) leaves the cell to the whole-cell test:
                // counted as ending the cell, it would drop a whole inside
                // cell beside the corner from the drawing.
                if (std::fabs(area) > 1e-12 * double(u1 - u0) * double(v1 - v0))
                    ended = 1;
            } else {
                out->cancelPolygon();
            }
        }
    }
    if (!ended && isInside(0.5f * (u0 + u1), 0.5f * (v0 + v1))) {
        out->beginStrip();
        out->addStripPair(corners[3], corners[0]);
        out->addStripPair(corners[2], corners[1]);
        out->endStrip();
    }
}

int
GU_TrimTessellator::beginLine(int dir, int index)
{
    myLine.clear();
    myLineCursor = 0;
    const int along = dir == 0 ? myCellsB : myCellsA;
    const int across = dir == 0 ? myCellsA : myCellsB;
    if (!myGrid || index < 0 || index > across)
        return 0;
    for (int k = 0; k <= along; k++) {
        myLine.push_back({dir == 0 ? gridSample(index, k) : gridSample(k, index), 0});
        if (k == along)
            break;
        const int edge = dir == 0 ? edgeB(index, k) : edgeA(index, k);
        for (int i = firstCrossing(edge); i >= 0; i = myNodes[size_t(i)].edgeNext)
            if (myNodes[size_t(i)].cell < 0)
                myLine.push_back({myNodes[size_t(i)].sample, 1});
    }
    myLineInside = dir == 0 ? isPointInside(index, 0) : isPointInside(0, index);
    return 1;
}

int
GU_TrimTessellator::beginLineA(int index)
{
    return beginLine(0, index);
}

int
GU_TrimTessellator::beginLineB(int index)
{
    return beginLine(1, index);
}

int
GU_TrimTessellator::firstLineSample(int *inside)
{
    if (myLine.empty())
        return 0;
    myLineCursor = 1;
    if (inside)
        *inside = myLineInside;
    return myLine[0].sample;
}

int
GU_TrimTessellator::nextLineSample(int *sample)
{
    if (myLineCursor == 0 || myLineCursor >= myLine.size())
        return 0;
    const LineSample &s = myLine[myLineCursor++];
    if (sample)
        *sample = s.sample;
    return s.crossing ? 2 : 1;
}

int
GU_TrimTessellator::nextLoop()
{
    myLoopClosing = -1;
    if (myLoopCursor + 1 >= int(myLoopHeads.size()))
        return 0;
    myLoopCursor++;
    myLoopNode = myLoopHeads[size_t(myLoopCursor)];
    return 1;
}

int
GU_TrimTessellator::nextLoopSample(int *sample)
{
    if (myLoopCursor < 0 || size_t(myLoopCursor) >= myLoopHeads.size())
        return 0;
    const int head = myLoopHeads[size_t(myLoopCursor)];
    auto shown = [&](const Node &n) {
        // The joins of a loop inside one cell are not part of the loop.
        return n.kind != NODE_OUTSIDE && n.cell < 0;
    };
    while (myLoopNode >= 0) {
        const Node &n = myNodes[size_t(myLoopNode)];
        if (n.next == head) {
            // The ring is closed: the walk gave up the loop's last point
            // (on its first one), so the first node comes once more and
            // the line drawn through the samples closes.
            myLoopNode = -1;
            if (shown(myNodes[size_t(head)]))
                myLoopClosing = head;
        } else {
            myLoopNode = n.next;
        }
        if (!shown(n))
            continue;
        if (sample)
            *sample = n.sample;
        return 1;
    }
    if (myLoopClosing >= 0) {
        if (sample)
            *sample = myNodes[size_t(myLoopClosing)].sample;
        myLoopClosing = -1;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

void
GU_ScanEdge::set(const float *a, const float *b)
{
    float dy = a[1] - b[1];
    invDy = dy != 0 ? 1.0f / dy : 0.0f;
    dx = b[0] - a[0];
    constant = -(a[0] * dy + a[1] * dx);
    unused = 0;
    yMin = std::min(a[1], b[1]);
    yMax = std::max(a[1], b[1]);
    firstLine = int(std::floor(yMin + 0.5f));
    lastLine = int(std::floor(yMax + 0.5f));
}
