#include "gu/GU_TrimTessellate.h"

#include "gu/GU_CellGrid.h"
#include "math/UT_Convexer.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

namespace {

// Largest number of cells a grid may have, and of pieces a long trim
// segment is cut into when sampled.
const size_t theMaxCells = size_t(1) << 26;
const int theMaxSegmentPieces = 4096;
// The trim lists are asked of the memory budget at least this many bytes
// at a time, and what a cut cell's list costs beyond its entries (its
// node in the map and the vector).
const size_t theChargeStep = size_t(64) << 10;
const size_t theCellListBytes = 96;
// A trim sample's node in the map of samples made (its key, its index and
// the node's links, as the allocator rounds them).
const size_t theSampleNodeBytes = 64;
// The trim samples a cell's entry of a segment makes at most, beyond the
// loop's points: the ends of the segment's part in the cell are loop
// points or crossings of the cell's sides, and a crossing is the same
// sample for the two cells it joins (both clip the segment to the same
// grid line, by the same division), so the cells make at most one a
// entry; a grid line drawn as a wire finds its crossings its own way, one
// more a crossing (a segment crossing k lines within the domain passes
// through at least k + 1 cells).
const size_t theSamplesPerEntry = 2;
// The convex splitter's arrays kept with the strips from one outline to
// the next at most (some ten thousand points).
const size_t theKeptScratchBytes = size_t(1) << 20;

struct TP {
    float u, v;
    int sample; // grid sample, or INT_MIN for a trim sample still to be made
    int loop = 0; // 1: a point of the sampled loop itself, 0: where it crosses the cell
};

double
loopArea(const std::vector<float> &uv)
{
    double a = 0;
    size_t n = uv.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        a += double(uv[2 * i]) * uv[2 * j + 1] - double(uv[2 * j]) * uv[2 * i + 1];
    }
    return 0.5 * a;
}

double
polyArea(const std::vector<TP> &p)
{
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; i++) {
        const TP &s = p[i], &t = p[(i + 1) % n];
        a += double(s.u) * t.v - double(t.u) * s.v;
    }
    return 0.5 * a;
}

int
windingNumber(const std::vector<float> &uv, float u, float v)
{
    int w = 0;
    size_t n = uv.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        float u0 = uv[2 * i], v0 = uv[2 * i + 1], u1 = uv[2 * j], v1 = uv[2 * j + 1];
        double side = double(u1 - u0) * (v - v0) - double(u - u0) * (v1 - v0);
        if (v0 <= v) {
            if (v1 > v && side > 0)
                w++;
        } else if (v1 <= v && side < 0) {
            w--;
        }
    }
    return w;
}

bool
pointInPoly(const std::vector<TP> &p, float u, float v)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].v > v) != (p[j].v > v) &&
            u < (p[j].u - p[i].u) * (v - p[i].v) / (p[j].v - p[i].v) + p[i].u)
            in = !in;
    }
    return in;
}

// Liang-Barsky clip of a -> b to the rectangle, boundary included.
bool
clipSegment(float au, float av, float bu, float bv, float u0, float u1, float v0, float v1,
            float &t0, float &t1)
{
    float du = bu - au, dv = bv - av;
    float p[4] = {-du, du, -dv, dv};
    float q[4] = {au - u0, u1 - au, av - v0, v1 - av};
    t0 = 0;
    t1 = 1;
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        float r = q[k] / p[k];
        if (p[k] < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    return t0 <= t1;
}

bool
segmentsCross(const TP &a, const TP &b, const TP &c, const TP &d)
{
    auto orient = [](const TP &p, const TP &q, const TP &r) {
        double x = double(q.u - p.u) * (r.v - p.v) - double(q.v - p.v) * (r.u - p.u);
        return (x > 0) - (x < 0);
    };
    auto same = [](const TP &p, const TP &q) { return p.u == q.u && p.v == q.v; };
    if (same(a, c) || same(a, d) || same(b, c) || same(b, d))
        return false;
    return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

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

int
GU_TrimPolyRegion::addLoop(const float *uv, int n, int closed)
{
    if (!uv || n < (closed ? 3 : 2))
        return 0;
    for (int i = 0; i < 2 * n; i++)
        if (!std::isfinite(uv[i]))
            return 0;
    myLoops.emplace_back(uv, uv + 2 * n);
    myClosed.push_back(closed ? 1 : 0);
    if (closed)
        myTotalArea += loopArea(myLoops.back());
    return 1;
}

int
GU_TrimPolyRegion::isLoopClosed(int i) const
{
    return i >= 0 && size_t(i) < myClosed.size() ? myClosed[size_t(i)] : 1;
}

void
GU_TrimPolyRegion::sampleLoop(int i, float maxStep, std::vector<float> &out) const
{
    out.clear();
    if (i < 0 || size_t(i) >= myLoops.size())
        return;
    const std::vector<float> &l = myLoops[size_t(i)];
    size_t n = l.size() / 2;
    // An open curve has no closing segment: its last point ends it.
    size_t segments = myClosed[size_t(i)] ? n : n - 1;
    for (size_t k = 0; k < segments; k++) {
        size_t j = (k + 1) % n;
        float du = l[2 * j] - l[2 * k], dv = l[2 * j + 1] - l[2 * k + 1];
        float len = std::sqrt(du * du + dv * dv);
        int pieces = 1;
        if (maxStep > 0 && len > maxStep)
            pieces = int(std::min(float(theMaxSegmentPieces), std::ceil(len / maxStep)));
        for (int s = 0; s < pieces; s++) {
            float t = float(s) / float(pieces);
            out.push_back(l[2 * k] + t * du);
            out.push_back(l[2 * k + 1] + t * dv);
        }
    }
    if (segments < n) {
        out.push_back(l[2 * (n - 1)]);
        out.push_back(l[2 * (n - 1) + 1]);
    }
}

int
GU_TrimPolyRegion::isInside(float u, float v) const
{
    int w = myTotalArea < 0 ? 1 : 0;
    for (size_t i = 0; i < myLoops.size(); i++)
        if (myClosed[i])
            w += windingNumber(myLoops[i], u, v);
    return w > 0;
}

// ---------------------------------------------------------------------------

void
GU_TrimStrips::clear()
{
    myPolygon.clear();
    myTriangles.clear();
    myRefusal.clear();
    myStrips.clear();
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

void
GU_TrimStrips::addStripPair(const GU_TessSample &a, const GU_TessSample &b)
{
    if (myStrips.empty())
        myStrips.emplace_back();
    const GU_TessSample &first = myMirrored ? b : a, &second = myMirrored ? a : b;
    myStrips.back().push_back(first.sample);
    myStrips.back().push_back(second.sample);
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

GU_TrimTessellator::GU_TrimTessellator() {}

GU_TrimTessellator::~GU_TrimTessellator() {}

int
GU_TrimTessellator::setTrimLoops(const GU_TrimRegion *region, float u0, float u1, float v0,
                                 float v1)
{
    myRegion = region;
    myDomain[0] = u0;
    myDomain[1] = u1;
    myDomain[2] = v0;
    myDomain[3] = v1;
    myLoops.clear();
    myShapes.clear();
    myShapeArea = 0;
    myHasOpen = 0;
    if (!region)
        return 0;
    for (int i = 0; i < region->getLoopCount(); i++)
        if (!region->isLoopClosed(i))
            myHasOpen = 1;
    if (myHasOpen) {
        for (int i = 0; i < region->getLoopCount(); i++) {
            std::vector<float> l;
            loopOf(i, 0, l);
            if (l.empty())
                continue;
            myShapeArea += loopArea(l);
            myShapes.push_back(std::move(l));
        }
    }
    std::vector<float> uv;
    int reach = 0;
    for (int i = 0; i < region->getLoopCount() && !reach; i++) {
        loopOf(i, 0, uv);
        size_t n = uv.size() / 2;
        for (size_t k = 0; k < n && !reach; k++) {
            size_t j = (k + 1) % n;
            float t0, t1;
            reach = clipSegment(uv[2 * k], uv[2 * k + 1], uv[2 * j], uv[2 * j + 1], u0, u1, v0,
                                v1, t0, t1);
        }
    }
    return reach;
}

int
GU_TrimTessellator::isInside(float u, float v) const
{
    if (!myRegion)
        return 1;
    if (!myHasOpen)
        return myRegion->isInside(u, v);
    int w = myShapeArea < 0 ? 1 : 0;
    for (const std::vector<float> &l : myShapes)
        w += windingNumber(l, u, v);
    return w > 0;
}

void
GU_TrimTessellator::closeOpenCurve(std::vector<float> &uv) const
{
    size_t n = uv.size() / 2;
    if (n < 2) {
        uv.clear();
        return;
    }
    const float d0 = myDomain[0], d1 = myDomain[1], d2 = myDomain[2], d3 = myDomain[3];
    auto inDomain = [&](float u, float v) { return u >= d0 && u <= d1 && v >= d2 && v <= d3; };
    // The point 1.0 beyond the domain side nearest to (u, v), keeping the
    // other coordinate.
    auto beyond = [&](float u, float v, float &eu, float &ev) {
        float d[4] = {u - d0, d1 - u, v - d2, d3 - v};
        int side = int(std::min_element(d, d + 4) - d);
        eu = side == 0 ? d0 - 1.0f : side == 1 ? d1 + 1.0f : u;
        ev = side == 2 ? d2 - 1.0f : side == 3 ? d3 + 1.0f : v;
    };
    std::vector<float> out;
    out.reserve(uv.size() + 20);
    float eu, ev;
    if (inDomain(uv[0], uv[1])) {
        beyond(uv[0], uv[1], eu, ev);
        out.push_back(eu);
        out.push_back(ev);
    }
    out.insert(out.end(), uv.begin(), uv.begin() + long(2 * n));
    if (inDomain(uv[2 * n - 2], uv[2 * n - 1])) {
        beyond(uv[2 * n - 2], uv[2 * n - 1], eu, ev);
        out.push_back(eu);
        out.push_back(ev);
    }

    // A rectangle around the domain and the curve; both ends go straight
    // out to it, away from the domain, and the loop closes along it
    // counter-clockwise from the end to the start.
    float b0 = d0, b1 = d1, b2 = d2, b3 = d3;
    for (size_t k = 0; k + 1 < out.size(); k += 2) {
        b0 = std::min(b0, out[k]);
        b1 = std::max(b1, out[k]);
        b2 = std::min(b2, out[k + 1]);
        b3 = std::max(b3, out[k + 1]);
    }
    b0 -= 1.0f;
    b1 += 1.0f;
    b2 -= 1.0f;
    b3 += 1.0f;
    auto toBorder = [&](float u, float v, float &bu, float &bv) {
        bu = u;
        bv = v;
        if (u > d1)
            bu = b1;
        else if (u < d0)
            bu = b0;
        else if (v > d3)
            bv = b3;
        else
            bv = b2;
    };
    const float w = b1 - b0, h = b3 - b2, perim = 2 * (w + h);
    auto param = [&](float u, float v) {
        if (v == b2)
            return u - b0;
        if (u == b1)
            return w + (v - b2);
        if (v == b3)
            return w + h + (b1 - u);
        return 2 * w + h + (b3 - v);
    };
    float eu2, ev2, su2, sv2;
    toBorder(out[out.size() - 2], out[out.size() - 1], eu2, ev2);
    toBorder(out[0], out[1], su2, sv2);
    float te = param(eu2, ev2), ts = param(su2, sv2);
    float span = ts - te;
    if (span < 0)
        span += perim;
    out.push_back(eu2);
    out.push_back(ev2);
    const float corners[4][3] = {{b0, b2, 0}, {b1, b2, w}, {b1, b3, w + h}, {b0, b3, 2 * w + h}};
    // The corners passed on the way, in the order they are reached.
    float dist[4];
    int order[4] = {0, 1, 2, 3};
    for (int c = 0; c < 4; c++) {
        dist[c] = corners[c][2] - te;
        if (dist[c] < 0)
            dist[c] += perim;
    }
    for (int i = 1; i < 4; i++)
        for (int j = i; j > 0 && dist[order[j]] < dist[order[j - 1]]; j--)
            std::swap(order[j], order[j - 1]);
    for (int c : order) {
        if (dist[c] > 0 && dist[c] < span) {
            out.push_back(corners[c][0]);
            out.push_back(corners[c][1]);
        }
    }
    out.push_back(su2);
    out.push_back(sv2);
    uv.swap(out);
}

void
GU_TrimTessellator::loopOf(int i, float maxStep, std::vector<float> &uv) const
{
    myRegion->sampleLoop(i, maxStep, uv);
    bool finite = std::all_of(uv.begin(), uv.end(), [](float x) { return std::isfinite(x); });
    if (!finite) {
        uv.clear();
        return;
    }
    if (!myRegion->isLoopClosed(i))
        closeOpenCurve(uv);
    // Loops of fewer than three points bound nothing.
    if (uv.size() < 6)
        uv.clear();
}

int
GU_TrimTessellator::build(const std::vector<float> &breaksA, const std::vector<float> &breaksB,
                          int stepsA, int stepsB, float lod)
{
    myValuesA.clear();
    myValuesB.clear();
    myCells.reset();
    myCellSegments.clear();
    mySamples.clear();
    myCellsA = myCellsB = 0;
    myRefusal.clear();
    myHeld.set(0);
    mySamplesCharged = 0;
    if (breaksA.size() < 2 || breaksB.size() < 2 || stepsA < 1 || stepsB < 1)
        return 0;
    size_t na = (breaksA.size() - 1) * size_t(stepsA), nb = (breaksB.size() - 1) * size_t(stepsB);
    if (na > theMaxCells || nb > theMaxCells || na * nb > theMaxCells)
        return 0;
    auto values = [](const std::vector<float> &br, int steps, std::vector<float> &out) {
        for (size_t i = 0; i + 1 < br.size(); i++) {
            if (!(br[i + 1] >= br[i]))
                return false;
            for (int s = 0; s < steps; s++)
                out.push_back(br[i] + (br[i + 1] - br[i]) * float(s) / float(steps));
        }
        out.push_back(br.back());
        return true;
    };
    if (!values(breaksA, stepsA, myValuesA) || !values(breaksB, stepsB, myValuesB))
        return 0;
    myCellsA = int(na);
    myCellsB = int(nb);
    // A row of the grid per first-direction cell, so that a row's runs
    // follow the second direction, the way the strips run.
    myCells = std::make_unique<GU_CellGrid>(int(nb), int(na));

    // Loop sampling step from the mean domain size.
    float s = ((myValuesA.back() - myValuesA.front()) + (myValuesB.back() - myValuesB.front())) / 2;
    float maxStep;
    if (lod > 0) {
        float d = (s / lod) / float((myCellsA + myCellsB) / 2);
        maxStep = 2 * d;
    } else {
        maxStep = 0.006f * s;
    }
    myLoops.clear();
    if (!myRegion)
        return 1;
    // A synth's trim loops may be of any length and cross any number of
    // cells: the sampled loops and the cut cells' segment lists are asked
    // of the memory budget as they grow, doubling what is held (64 kB at
    // least) each time they pass it. A refusal leaves no grid (nothing
    // trimmed is drawn) and says why.
    // The samples the lists can make, charged here with them: the map's
    // node and what the receiver keeps for each.
    const size_t sampleBytes = theSampleNodeBytes + trimSampleBytes();
    size_t used = 0, samples = 0;
    auto refuse = [&](double more) {
        myRefusal = "Trimmed surface: " + UT_MemoryBudget::refusal(more);
        myLoops.clear();
        myCellSegments.clear();
        myCells.reset();
        myCellsA = myCellsB = 0;
        myHeld.set(0);
        mySamplesCharged = 0;
        return 0;
    };
    auto lacking = [&]() -> double {
        const size_t held = size_t(myHeld.get());
        if (used <= held)
            return 0;
        return double(std::max(used - held, std::max(held, theChargeStep)));
    };
    for (int i = 0; i < myRegion->getLoopCount(); i++) {
        myLoops.emplace_back();
        loopOf(i, maxStep, myLoops.back());
        if (myLoops.back().empty()) {
            myLoops.pop_back();
            continue;
        }
        used += myLoops.back().capacity() * sizeof(float) +
                myLoops.back().size() / 2 * sampleBytes;
        samples += myLoops.back().size() / 2;
        if (const double more = lacking()) {
            if (!UT_MemoryBudget::allows(more))
                return refuse(more);
            myHeld.set(myHeld.get() + int64_t(more));
        }
    }

    // Every segment marks the cells it touches as cut and is listed there.
    // Each row of cells the segment spans is searched only over the
    // columns its part in that row reaches (a cell either way for
    // rounding), so that the work follows the cells touched rather than
    // the segment's bounding rectangle of cells.
    auto locate = [](const std::vector<float> &vals, float x) {
        int i = int(std::upper_bound(vals.begin(), vals.end(), x) - vals.begin()) - 1;
        return std::max(0, std::min(int(vals.size()) - 2, i));
    };
    for (size_t l = 0; l < myLoops.size(); l++) {
        const std::vector<float> &uv = myLoops[l];
        size_t n = uv.size() / 2;
        for (size_t k = 0; k < n; k++) {
            size_t j = (k + 1) % n;
            float au = uv[2 * k], av = uv[2 * k + 1], bu = uv[2 * j], bv = uv[2 * j + 1];
            const float eps = 1e-6f;
            int a0 = locate(myValuesA, std::min(au, bu) - eps);
            int a1 = locate(myValuesA, std::max(au, bu) + eps);
            int b0 = locate(myValuesB, std::min(av, bv) - eps);
            int b1 = locate(myValuesB, std::max(av, bv) + eps);
            const float du = bu - au, dv = bv - av;
            for (int a = a0; a <= a1; a++) {
                int c0 = b0, c1 = b1;
                if (du != 0 && a0 < a1) {
                    float t0 = (myValuesA[size_t(a)] - au) / du;
                    float t1 = (myValuesA[size_t(a) + 1] - au) / du;
                    if (t0 > t1)
                        std::swap(t0, t1);
                    t0 = std::max(t0, 0.0f);
                    t1 = std::min(t1, 1.0f);
                    if (t0 <= t1) {
                        const float w0 = av + t0 * dv, w1 = av + t1 * dv;
                        c0 = std::max(b0, locate(myValuesB, std::min(w0, w1) - eps) - 1);
                        c1 = std::min(b1, locate(myValuesB, std::max(w0, w1) + eps) + 1);
                    }
                }
                for (int b = c0; b <= c1; b++) {
                    float t0, t1;
                    if (!clipSegment(au, av, bu, bv, myValuesA[size_t(a)],
                                     myValuesA[size_t(a) + 1], myValuesB[size_t(b)],
                                     myValuesB[size_t(b) + 1], t0, t1))
                        continue;
                    myCells->set(a, b, CELL_CUT);
                    std::vector<std::pair<int, int>> &list = myCellSegments[b * myCellsA + a];
                    // A new cell's list and its node in the map, then the
                    // entry itself (room for two: the lists double).
                    if (list.empty())
                        used += theCellListBytes;
                    used += 2 * sizeof(std::pair<int, int>) + theSamplesPerEntry * sampleBytes;
                    samples += theSamplesPerEntry;
                    list.emplace_back(int(l), int(k));
                    if (const double more = lacking()) {
                        if (!UT_MemoryBudget::allows(more))
                            return refuse(more);
                        myHeld.set(myHeld.get() + int64_t(more));
                    }
                }
            }
        }
    }
    mySamplesCharged = samples;
    return 1;
}

void
GU_TrimTessellator::classifyUnknown(int a, int b)
{
    // Cells not cut by a loop and connected to each other lie on the same
    // side of every loop: one inside test serves them all.
    float cu = 0.5f * (myValuesA[size_t(a)] + myValuesA[size_t(a) + 1]);
    float cv = 0.5f * (myValuesB[size_t(b)] + myValuesB[size_t(b) + 1]);
    myCells->fill(a, b, char(isInside(cu, cv) ? CELL_INSIDE : CELL_OUTSIDE));
}

int
GU_TrimTessellator::sampleAt(float u, float v, int loopPoint)
{
    auto it = mySamples.find({u, v});
    if (it != mySamples.end())
        return it->second;
    int s = newTrimSample(u, v, loopPoint);
    mySamples[{u, v}] = s;
    // The build charged the samples its lists can make; should rounding
    // make more, their bytes are held as well (doubling the count held),
    // so that the memory budget's polls see them.
    if (mySamples.size() > mySamplesCharged) {
        const size_t more = std::max(mySamplesCharged, size_t(1024));
        myHeld.set(myHeld.get() +
                   int64_t(more * (theSampleNodeBytes + trimSampleBytes())));
        mySamplesCharged += more;
    }
    return s;
}

void
GU_TrimTessellator::attachStrips(GU_TessOutput *out, UT_Interrupt *interrupt)
{
    if (!out)
        return;
    out->clear();
    for (int a = 0; a < myCellsA; a++) {
        int b = 0;
        while (b < myCellsB) {
            if (getCellState(a, b) == CELL_UNKNOWN)
                classifyUnknown(a, b);
            int state = getCellState(a, b);
            if (state == CELL_CUT) {
                emitCutCell(a, b, out, interrupt);
                b++;
                continue;
            }
            // The fill gave the cell's whole region its state, so no open
            // cell lies next to the run.
            int end = b + myCells->runLength(a, b) - 1;
            if (state == CELL_INSIDE) {
                out->beginStrip();
                for (int line = b; line <= end + 1; line++) {
                    GU_TessSample lo = {myValuesA[size_t(a)], myValuesB[size_t(line)],
                                        gridSample(a, line)};
                    GU_TessSample hi = {myValuesA[size_t(a) + 1], myValuesB[size_t(line)],
                                        gridSample(a + 1, line)};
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
    const float u0 = myValuesA[size_t(a)], u1 = myValuesA[size_t(a) + 1];
    const float v0 = myValuesB[size_t(b)], v1 = myValuesB[size_t(b) + 1];
    const float w = u1 - u0, h = v1 - v0, perim = 2 * (w + h);
    const TP corners[4] = {{u0, v0, gridSample(a, b)},
                           {u1, v0, gridSample(a + 1, b)},
                           {u1, v1, gridSample(a + 1, b + 1)},
                           {u0, v1, gridSample(a, b + 1)}};
    const float cornerParam[4] = {0, w, w + h, 2 * w + h};
    // Position of a boundary point counter-clockwise from the lower-left
    // corner, taken on the nearest side.
    auto boundaryParam = [&](const TP &p) {
        float d[4] = {std::fabs(p.v - v0), std::fabs(p.u - u1), std::fabs(p.v - v1),
                      std::fabs(p.u - u0)};
        int side = int(std::min_element(d, d + 4) - d);
        switch (side) {
        case 0: return std::min(std::max(p.u - u0, 0.0f), w);
        case 1: return w + std::min(std::max(p.v - v0, 0.0f), h);
        case 2: return w + h + std::min(std::max(u1 - p.u, 0.0f), w);
        default: return 2 * w + h + std::min(std::max(v1 - p.v, 0.0f), h);
        }
    };

    struct Chain {
        std::vector<TP> pts;
    };
    std::vector<Chain> chains;
    std::vector<std::vector<TP>> islands, holes;

    std::vector<std::pair<int, int>> segs = myCellSegments[b * myCellsA + a];
    std::sort(segs.begin(), segs.end());
    size_t s = 0;
    while (s < segs.size()) {
        int loop = segs[s].first;
        const std::vector<float> &uv = myLoops[size_t(loop)];
        int n = int(uv.size() / 2);
        std::vector<Chain> lc;
        int prevIdx = -2;
        float prevT1 = 0;
        bool firstStartsAtZero = false;
        bool lastEndsAtOne = false;
        for (; s < segs.size() && segs[s].first == loop; s++) {
            int k = segs[s].second, j = (k + 1) % n;
            float au = uv[2 * size_t(k)], av = uv[2 * size_t(k) + 1];
            float bu = uv[2 * size_t(j)], bv = uv[2 * size_t(j) + 1];
            float t0, t1;
            if (!clipSegment(au, av, bu, bv, u0, u1, v0, v1, t0, t1))
                continue;
            TP p0 = {t0 == 0 ? au : au + t0 * (bu - au), t0 == 0 ? av : av + t0 * (bv - av),
                     INT_MIN, t0 == 0 ? 1 : 0};
            TP p1 = {t1 == 1 ? bu : au + t1 * (bu - au), t1 == 1 ? bv : av + t1 * (bv - av),
                     INT_MIN, t1 == 1 ? 1 : 0};
            if (!lc.empty() && k == prevIdx + 1 && prevT1 == 1 && t0 == 0) {
                lc.back().pts.push_back(p1);
            } else {
                if (lc.empty())
                    firstStartsAtZero = (k == 0 && t0 == 0);
                lc.push_back({{p0, p1}});
            }
            prevIdx = k;
            prevT1 = t1;
            lastEndsAtOne = (k == n - 1 && t1 == 1);
        }
        if (lc.empty())
            continue;
        if (firstStartsAtZero && lastEndsAtOne) {
            if (lc.size() == 1) {
                // The whole loop lies in this cell.
                std::vector<TP> pts = lc[0].pts;
                pts.pop_back();
                if (pts.size() >= 3)
                    (polyArea(pts) > 0 ? islands : holes).push_back(pts);
                continue;
            }
            // The chain through the loop's first point continues the last.
            Chain &last = lc.back();
            last.pts.insert(last.pts.end(), lc[0].pts.begin() + 1, lc[0].pts.end());
            lc.erase(lc.begin());
        }
        chains.insert(chains.end(), lc.begin(), lc.end());
    }
    // A loop that only touches the cell (at a corner, or at a point of an
    // edge) leaves a chain of no length: it cuts nothing here.
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [](const Chain &c) {
                                    double len = 0;
                                    for (size_t i = 1; i < c.pts.size(); i++)
                                        len += std::hypot(double(c.pts[i].u - c.pts[i - 1].u),
                                                          double(c.pts[i].v - c.pts[i - 1].v));
                                    return len < 1e-7;
                                }),
                 chains.end());

    std::vector<std::vector<TP>> outlines;
    if (!chains.empty()) {
        std::vector<float> entry(chains.size()), exitp(chains.size());
        for (size_t c = 0; c < chains.size(); c++) {
            entry[c] = boundaryParam(chains[c].pts.front());
            exitp[c] = boundaryParam(chains[c].pts.back());
        }
        std::vector<bool> used(chains.size(), false);
        size_t steps = 0;
        for (size_t c0 = 0; c0 < chains.size(); c0++) {
            if (used[c0])
                continue;
            std::vector<TP> poly;
            size_t c = c0;
            for (size_t guard = 0; guard <= chains.size(); guard++) {
                // Each step looks through every chain: a poll every 64
                // steps lets the drawer's budget end a cell that a loop
                // enters and leaves thousands of times. The cell is then
                // not drawn.
                if ((++steps & 63) == 0 && interrupt && interrupt->opInterrupt())
                    return;
                used[c] = true;
                poly.insert(poly.end(), chains[c].pts.begin(), chains[c].pts.end());
                float from = exitp[c];
                size_t next = chains.size();
                float best = 0;
                for (size_t d = 0; d < chains.size(); d++) {
                    if (used[d] && d != c0)
                        continue;
                    float dist = entry[d] - from;
                    if (dist < 0)
                        dist += perim;
                    if (next == chains.size() || dist < best) {
                        best = dist;
                        next = d;
                    }
                }
                if (next == chains.size())
                    break;
                // Corners passed on the way, counter-clockwise.
                for (int k = 0; k < 4; k++) {
                    int ci = 0;
                    float cd = 0;
                    {
                        // k-th corner after `from`
                        float dists[4];
                        for (int q = 0; q < 4; q++) {
                            dists[q] = cornerParam[q] - from;
                            if (dists[q] <= 0)
                                dists[q] += perim;
                        }
                        int order[4] = {0, 1, 2, 3};
                        std::sort(order, order + 4,
                                  [&](int x, int y) { return dists[x] < dists[y]; });
                        ci = order[k];
                        cd = dists[ci];
                    }
                    if (cd < best)
                        poly.push_back(corners[ci]);
                }
                if (next == c0)
                    break;
                c = next;
            }
            outlines.push_back(std::move(poly));
        }
    } else if (islands.empty() && holes.empty()) {
        // Loops only touch the cell: it is drawn whole, as an inside cell
        // is, when its centre is kept.
        if (isInside(0.5f * (u0 + u1), 0.5f * (v0 + v1))) {
            out->beginStrip();
            out->addStripPair({u0, v0, corners[0].sample}, {u1, v0, corners[1].sample});
            out->addStripPair({u0, v1, corners[3].sample}, {u1, v1, corners[2].sample});
            out->endStrip();
        }
        return;
    } else {
        // Loops lie wholly inside the cell: its outline goes round them,
        // kept or dropped with the part of the cell they leave out. That
        // part is probed a little inside a corner, away from the cell's
        // loops: a loop may run along the cell's own sides (a region that
        // keeps the outside of a hole runs round the domain), and then the
        // corner lies on it. Should the loops leave no corner free, one of
        // them is the cell's outline, and the cell's own would cover its
        // holes.
        const float du = 1e-3f * w, dv = 1e-3f * h;
        const float probes[4][2] = {
            {u0 + du, v0 + dv}, {u1 - du, v0 + dv}, {u1 - du, v1 - dv}, {u0 + du, v1 - dv}};
        for (const auto &p : probes) {
            bool inLoop = false;
            for (const std::vector<TP> &l : islands)
                inLoop = inLoop || pointInPoly(l, p[0], p[1]);
            for (const std::vector<TP> &l : holes)
                inLoop = inLoop || pointInPoly(l, p[0], p[1]);
            if (inLoop)
                continue;
            if (isInside(p[0], p[1]))
                outlines.push_back({corners[0], corners[1], corners[2], corners[3]});
            break;
        }
    }
    for (std::vector<TP> &isl : islands)
        outlines.push_back(std::move(isl));

    // Holes that lie wholly in the cell are joined to the outline around
    // them by a bridge to the nearest visible outline point.
    for (std::vector<TP> &hole : holes) {
        const TP &probe = hole[0];
        for (std::vector<TP> &o : outlines) {
            if (o.size() < 3 || !pointInPoly(o, probe.u, probe.v))
                continue;
            size_t hi = 0;
            for (size_t i = 1; i < hole.size(); i++)
                if (hole[i].u < hole[hi].u)
                    hi = i;
            size_t bestO = o.size();
            double bestD = 0;
            for (size_t oi = 0; oi < o.size(); oi++) {
                // Each candidate is tested against every edge: a poll every
                // 64 of them lets the drawer's budget end a cell of long
                // loops. The cell is then not drawn (an outline missing a
                // hole would cover it).
                if ((oi & 63) == 63 && interrupt && interrupt->opInterrupt())
                    return;
                double du = o[oi].u - hole[hi].u, dv = o[oi].v - hole[hi].v;
                double d = du * du + dv * dv;
                if (bestO != o.size() && d >= bestD)
                    continue;
                bool blocked = false;
                for (size_t e = 0; e < o.size() && !blocked; e++)
                    blocked = segmentsCross(o[oi], hole[hi], o[e], o[(e + 1) % o.size()]);
                for (size_t e = 0; e < hole.size() && !blocked; e++)
                    blocked = segmentsCross(o[oi], hole[hi], hole[e], hole[(e + 1) % hole.size()]);
                if (!blocked) {
                    bestO = oi;
                    bestD = d;
                }
            }
            if (bestO == o.size())
                break;
            std::vector<TP> joined(o.begin(), o.begin() + long(bestO) + 1);
            for (size_t i = 0; i <= hole.size(); i++)
                joined.push_back(hole[(hi + i) % hole.size()]);
            joined.insert(joined.end(), o.begin() + long(bestO), o.end());
            o.swap(joined);
            break;
        }
    }

    for (std::vector<TP> &o : outlines) {
        double len = 0;
        for (size_t i = 0; i < o.size(); i++) {
            const TP &p = o[i], &q = o[(i + 1) % o.size()];
            len += std::sqrt(double(q.u - p.u) * (q.u - p.u) + double(q.v - p.v) * (q.v - p.v));
        }
        out->beginPolygon();
        for (TP &p : o) {
            if (p.sample == INT_MIN)
                p.sample = sampleAt(p.u, p.v, p.loop);
            out->addPolygonPoint({p.u, p.v, p.sample});
        }
        if (len >= 1e-7)
            out->endPolygon();
        else
            out->cancelPolygon();
    }
}

int
GU_TrimTessellator::beginLine(int dir, int index)
{
    myLine.clear();
    myLineCursor = 0;
    const std::vector<float> &along = dir == 0 ? myValuesB : myValuesA;
    const std::vector<float> &across = dir == 0 ? myValuesA : myValuesB;
    if (index < 0 || size_t(index) >= across.size() || along.size() < 2)
        return 0;
    float c = across[size_t(index)];
    for (size_t k = 0; k < along.size(); k++)
        myLine.push_back({along[k], dir == 0 ? gridSample(index, int(k)) : gridSample(int(k), index),
                          0});
    // Where the loops cross the line, strictly between its ends.
    for (const std::vector<float> &uv : myLoops) {
        size_t n = uv.size() / 2;
        for (size_t k = 0; k < n; k++) {
            size_t j = (k + 1) % n;
            float a0 = uv[2 * k + size_t(dir)], a1 = uv[2 * j + size_t(dir)];
            float b0 = uv[2 * k + 1 - size_t(dir)], b1 = uv[2 * j + 1 - size_t(dir)];
            // Half-open test so that a loop point on the line counts once.
            if ((a0 < c) == (a1 < c))
                continue;
            float t = b0 + (b1 - b0) * (c - a0) / (a1 - a0);
            if (!(t > along.front() && t < along.back()))
                continue;
            int s = dir == 0 ? sampleAt(c, t, 0) : sampleAt(t, c, 0);
            myLine.push_back({t, s, 1});
        }
    }
    std::stable_sort(myLine.begin(), myLine.end(),
                     [](const LineSample &x, const LineSample &y) { return x.t < y.t; });
    float u = dir == 0 ? c : along.front(), v = dir == 0 ? along.front() : c;
    myLineInside = isInside(u, v);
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
    if (myLoopCursor + 1 >= int(myLoops.size()))
        return 0;
    myLoopCursor++;
    myLoopPoint = 0;
    return 1;
}

int
GU_TrimTessellator::nextLoopSample(int *sample)
{
    if (myLoopCursor < 0 || size_t(myLoopCursor) >= myLoops.size())
        return 0;
    const std::vector<float> &uv = myLoops[size_t(myLoopCursor)];
    while (myLoopPoint < uv.size() / 2) {
        float u = uv[2 * myLoopPoint], v = uv[2 * myLoopPoint + 1];
        myLoopPoint++;
        if (u < myDomain[0] || u > myDomain[1] || v < myDomain[2] || v > myDomain[3])
            continue;
        if (sample)
            *sample = sampleAt(u, v, 1);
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
