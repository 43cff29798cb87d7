// Consolidation: clustering the points that lie within a distance of one
// another on every axis (a cube, not a sphere), and fusing the clusters,
// averaging their normals, or giving them one normal; removing polygon
// vertices that lie on the line between their neighbours; and unsharing
// the points of one primitive.
//
// Candidates are sorted along the axis of largest extent of their bounding
// box; a candidate's cluster holds the candidates after it in that order
// that are close to it and not taken yet. The close candidates are found
// through a hash of cells at least the distance wide, so that points in
// one plane perpendicular to the sort axis do not make the search
// quadratic.

#include "gu/GU_Detail.h"
#include "gu/poly/GU_Consolidate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PointRef.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Poll.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

namespace {

const float theTinySquare = 1.1754944e-38f;

// The bits of a float as an unsigned integer of the same order (-0 taken
// as 0, every value that is not a number past every number).
uint32_t
orderedBits(float v)
{
    if (std::isnan(v))
        return ~uint32_t(0);
    v += 0.0f;
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Sorts the keys with stable counting passes of 11 bits over the bits
// from..to, from into spare and back.
void
radixPasses(std::vector<uint64_t> &keys, std::vector<uint64_t> &spare, int from, int to)
{
    std::vector<uint64_t> *a = &keys, *b = &spare;
    for (int shift = from; shift < to; shift += 11) {
        size_t buckets[2049] = {0};
        for (uint64_t k : *a)
            buckets[((k >> shift) & 2047u) + 1]++;
        for (size_t d = 0; d < 2048; d++)
            buckets[d + 1] += buckets[d];
        for (uint64_t k : *a)
            (*b)[buckets[(k >> shift) & 2047u]++] = k;
        std::swap(a, b);
    }
    if (a != &keys)
        keys.swap(spare);
}

// The candidates of a clustering: the group's points in group order, or
// every point in list order, sorted along the primary axis, equal
// positions by point number and positions that are not numbers last (the
// order of GUsortPointsByAxis). axes[] holds the primary axis and the
// other two in x, y, z order. The sort runs over one 8-byte key a point
// (the position's bits above the point number), so that millions of
// candidates take little fresh memory.
struct Candidates {
    std::vector<GEO_Point *> points;
    int axes[3] = {0, 1, 2};

    Candidates(const GU_Detail &gdp, const GB_PointGroup *group)
    {
        if (group) {
            for (GEO_Point *p = gdp.points().head(group); p; p = gdp.points().next(p, group))
                points.push_back(p);
        } else {
            points.resize(gdp.numPoints());
            for (unsigned i = 0; i < gdp.numPoints(); i++)
                points[i] = gdp.point(i);
        }
        if (points.empty())
            return;
        UT_BoundingBox box;
        box.initBounds(points[0]->getPos());
        for (size_t i = 1; i < points.size(); i++)
            box.enlargeBounds(points[i]->getPos());
        const float ex = box.xmax - box.xmin, ey = box.ymax - box.ymin,
                    ez = box.zmax - box.zmin;
        // Ties go to x before y and z, and to y before z.
        const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
        axes[0] = axis;
        axes[1] = axis == 0 ? 1 : 0;
        axes[2] = axis == 2 ? 1 : 2;
        std::vector<uint64_t> keys(points.size()), spare(points.size());
        bool ascending = true;
        uint32_t top = 0;
        for (size_t i = 0; i < points.size(); i++) {
            const uint32_t num = uint32_t(points[i]->getNum());
            ascending = ascending && (!i || num > uint32_t(keys[i - 1]));
            top = std::max(top, num);
            keys[i] = (uint64_t(orderedBits(points[i]->getPos()(axis))) << 32) | num;
        }
        // The numbers first when they are not in order already, then the
        // positions.
        int low = 0;
        while (!ascending && (low == 0 || (uint64_t(top) >> low) > 0))
            low += 11;
        if (low)
            radixPasses(keys, spare, 0, low);
        radixPasses(keys, spare, 32, 64);
        for (size_t i = 0; i < points.size(); i++)
            points[i] = gdp.point(unsigned(keys[i]));
    }
    size_t size() const { return points.size(); }
    GEO_Point *operator[](size_t i) const { return points[i]; }
    GEO_Point *const *data() const { return points.data(); }
};

// Finds, for a candidate, the later candidates (in sorted order) within
// the distance on every axis. Cells are cubes of at least the distance, so
// that close points lie in neighbouring cells; the cell coordinates are
// kept below 2^21 per axis by widening the cells for far-spread points.
// Points with a coordinate that is not finite are close to nothing, and so
// is everything when the distance is negative or not a number.
//
// The candidates are kept ordered by cell with their positions beside
// them, and each cell's run is found directly (cells few enough for one
// array) or through a table of the occupied cells; a bit per hashed cell
// answers most questions about empty cells without touching the table,
// and neighbour cells outside the occupied range are not asked about at
// all (flat geometry asks about 9 cells, not 27). A candidate keeps only
// the place of its entry: its position is read there and its cell
// computed again from it, so that a clustering of millions of points
// touches as little fresh memory as it can.
class CloseFinder {
public:
    CloseFinder(GEO_Point *const *pts, size_t n, float distance) : myDist(distance)
    {
        myOn = distance >= 0.0f && n;
        if (!myOn)
            return;
        bool any = false;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (size_t i = 0; i < n; i++) {
            askAhead(pts, n, i);
            const GEO_Point *p = pts[i];
            if (!finite(p->getPos()))
                continue;
            for (int a = 0; a < 3; a++) {
                const float v = p->getPos()(a);
                lo[a] = any ? std::min(lo[a], v) : v;
                hi[a] = any ? std::max(hi[a], v) : v;
            }
            any = true;
        }
        if (!any) {
            myOn = false;
            return;
        }
        double ext = 0;
        for (int a = 0; a < 3; a++) {
            myLo[a] = lo[a];
            ext = std::max(ext, double(hi[a]) - double(lo[a]));
        }
        // The cells are a little wider than the distance: closeness is the
        // test of the float differences, which round, so two close points
        // can lie a hair more than the distance apart; a cell exactly the
        // distance wide would then put them two cells apart.
        myCell = std::max(double(distance), ext / double(1 << 20)) * (1.0 + 1.0 / (1 << 20));
        if (!(myCell > 0.0) || !std::isfinite(myCell))
            myCell = std::isfinite(myCell) ? 1.0 : 0.0;
        // The occupied range of cells: a cell coordinate never falls as
        // the position grows, so the corners of the box have the lowest
        // and the highest.
        const uint64_t low = cellKeyOf(lo[0], lo[1], lo[2]);
        const uint64_t high = cellKeyOf(hi[0], hi[1], hi[2]);
        for (int a = 0; a < 3; a++) {
            myMin[a] = coord(low, a);
            myMax[a] = coord(high, a);
        }
        double total = 1;
        for (int a = 0; a < 3; a++) {
            myDim[a] = myMax[a] >= myMin[a] ? myMax[a] - myMin[a] + 1 : 1;
            total *= double(myDim[a]);
        }
        mySlot.assign(n, theNoSlot);
        // Cells few enough for one array: counted into place, and looked
        // up directly, so that neighbouring cells lie near in memory (a
        // cell's number waits in its candidate's 32-bit slot meanwhile).
        if (total <= std::max(8.0 * double(n), 4096.0) && total < double(theNoSlot))
            buildDense(pts, n, size_t(total));
        else
            buildHashed(pts, n);
    }

    // Calls f(j) for every candidate j past after close to candidate i,
    // in ascending j, using found as scratch.
    template <typename F>
    void forEachAfter(size_t i, size_t after, std::vector<uint32_t> &found, F f) const
    {
        if (!myOn || mySlot[i] == theNoSlot)
            return;
        found.clear();
        const Entry &me = myByCell[mySlot[i]];
        const float px = me.pos[0], py = me.pos[1], pz = me.pos[2];
        const uint64_t key = cellKeyOf(px, py, pz);
        const int64_t c[3] = {coord(key, 0), coord(key, 1), coord(key, 2)};
        int64_t from[3], to[3];
        for (int a = 0; a < 3; a++) {
            from[a] = std::max(c[a] - 1, myMin[a]);
            to[a] = std::min(c[a] + 1, myMax[a]);
        }
        for (int64_t x = from[0]; x <= to[0]; x++)
            for (int64_t y = from[1]; y <= to[1]; y++)
                for (int64_t z = from[2]; z <= to[2]; z++) {
                    uint32_t begin = 0, end = 0;
                    if (myDense) {
                        const size_t cell = denseCell(x, y, z);
                        begin = myStart[cell];
                        end = myStart[cell + 1];
                    } else if (const Slot *s = find((uint64_t(x) << 42) |
                                                    (uint64_t(y) << 21) | uint64_t(z))) {
                        begin = s->begin;
                        end = s->end;
                    }
                    for (uint32_t k = begin; k < end; k++) {
                        const Entry &e = myByCell[k];
                        if (e.index > after && std::fabs(e.pos[0] - px) <= myDist &&
                            std::fabs(e.pos[1] - py) <= myDist &&
                            std::fabs(e.pos[2] - pz) <= myDist)
                            found.push_back(e.index);
                    }
                }
        std::sort(found.begin(), found.end());
        for (uint32_t j : found)
            f(size_t(j));
    }

private:
    struct Slot {
        uint64_t key;
        uint32_t begin, end;
    };
    struct Entry {
        uint32_t index;
        float pos[3];
    };
    static constexpr uint64_t theNone = ~uint64_t(0);
    static constexpr uint64_t theMask = (uint64_t(1) << 21) - 1;
    static constexpr uint32_t theNoSlot = ~uint32_t(0);

    // The candidates lie in sorted order, scattered in memory: the
    // position of a candidate a few steps on is asked for early.
    static void askAhead(GEO_Point *const *pts, size_t n, size_t i)
    {
        if (i + theAhead < n)
            __builtin_prefetch(&pts[i + theAhead]->getPos());
    }
    static constexpr size_t theAhead = 16;

    size_t denseCell(int64_t x, int64_t y, int64_t z) const
    {
        return size_t(((x - myMin[0]) * myDim[1] + (y - myMin[1])) * myDim[2] + (z - myMin[2]));
    }
    size_t denseCell(uint64_t key) const
    {
        return denseCell(coord(key, 0), coord(key, 1), coord(key, 2));
    }
    static Entry entryOf(const GEO_Point *p, size_t i)
    {
        const UT_Vector4 &q = p->getPos();
        return Entry{uint32_t(i), {q.x(), q.y(), q.z()}};
    }
    // Counting sort of the candidates by cell, in candidate order within a
    // cell; candidates that are not finite are left out. The slots hold
    // each candidate's cell until they are given its entry's place, and the
    // starts count on as cursors and are moved back a cell after.
    void buildDense(GEO_Point *const *pts, size_t n, size_t cells)
    {
        myDense = true;
        myStart.assign(cells + 1, 0);
        size_t placed = 0;
        for (size_t i = 0; i < n; i++) {
            askAhead(pts, n, i);
            const uint64_t key = cellKey(pts[i]->getPos());
            if (key == theNone)
                continue;
            const size_t cell = denseCell(key);
            mySlot[i] = uint32_t(cell);
            myStart[cell + 1]++;
            placed++;
        }
        for (size_t c = 0; c < cells; c++)
            myStart[c + 1] += myStart[c];
        myByCell.reset(new Entry[placed]);
        for (size_t i = 0; i < n; i++) {
            askAhead(pts, n, i);
            if (mySlot[i] == theNoSlot)
                continue;
            const uint32_t at = myStart[mySlot[i]]++;
            myByCell[at] = entryOf(pts[i], i);
            mySlot[i] = at;
        }
        for (size_t c = cells; c > 0; c--)
            myStart[c] = myStart[c - 1];
        myStart[0] = 0;
    }
    // The candidates sorted by cell key (equal keys in candidate order),
    // and a table from each occupied cell to its run.
    void buildHashed(GEO_Point *const *pts, size_t n)
    {
        std::vector<std::pair<uint64_t, uint32_t>> order(n);
        for (size_t i = 0; i < n; i++)
            order[i] = {cellKey(pts[i]->getPos()), uint32_t(i)};
        std::sort(order.begin(), order.end());
        size_t placed = 0, cells = 0;
        for (size_t i = 0; i < n; i++) {
            if (order[i].first == theNone)
                break;
            placed++;
            if (!i || order[i].first != order[i - 1].first)
                cells++;
        }
        myByCell.reset(new Entry[placed]);
        for (size_t k = 0; k < placed; k++) {
            myByCell[k] = entryOf(pts[order[k].second], order[k].second);
            mySlot[order[k].second] = uint32_t(k);
        }
        size_t cap = 16;
        while (cap < 2 * cells)
            cap <<= 1;
        myTable.assign(cap, Slot{theNone, 0, 0});
        // Eight filter bits per table slot.
        myFilter.assign(cap / 8 + 1, 0);
        for (size_t i = 0; i < placed;) {
            size_t j = i;
            while (j < placed && order[j].first == order[i].first)
                j++;
            const uint64_t key = order[i].first;
            const size_t h = hash(key);
            const size_t bit = h & (cap * 8 - 1);
            myFilter[bit >> 6] |= uint64_t(1) << (bit & 63);
            size_t slot = h & (cap - 1);
            while (myTable[slot].key != theNone)
                slot = (slot + 1) & (cap - 1);
            myTable[slot] = Slot{key, uint32_t(i), uint32_t(j)};
            i = j;
        }
    }
    static bool finite(const UT_Vector4 &v)
    {
        return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
    }
    static int64_t coord(uint64_t key, int axis)
    {
        return int64_t((key >> (21 * (2 - axis))) & theMask);
    }
    static size_t hash(uint64_t k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k);
    }
    uint64_t cellKeyOf(float x, float y, float z) const
    {
        const float v[3] = {x, y, z};
        uint64_t key = 0;
        for (int a = 0; a < 3; a++) {
            double c = myCell > 0.0 ? std::floor((double(v[a]) - myLo[a]) / myCell) : 0.0;
            c = std::min(std::max(c, 0.0), double(theMask));
            key = (key << 21) | uint64_t(c);
        }
        return key;
    }
    uint64_t cellKey(const UT_Vector4 &p) const
    {
        return finite(p) ? cellKeyOf(p.x(), p.y(), p.z()) : theNone;
    }
    const Slot *find(uint64_t key) const
    {
        const size_t cap = myTable.size();
        const size_t h = hash(key);
        const size_t bit = h & (cap * 8 - 1);
        if (!(myFilter[bit >> 6] & (uint64_t(1) << (bit & 63))))
            return nullptr;
        for (size_t slot = h & (cap - 1);; slot = (slot + 1) & (cap - 1)) {
            if (myTable[slot].key == key)
                return &myTable[slot];
            if (myTable[slot].key == theNone)
                return nullptr;
        }
    }

    float myDist;
    bool myOn = false;
    double myLo[3] = {0, 0, 0};
    double myCell = 1.0;
    int64_t myMin[3] = {0, 0, 0}, myMax[3] = {0, 0, 0}, myDim[3] = {1, 1, 1};
    bool myDense = false;
    std::vector<uint32_t> myStart;
    // Each candidate's place in myByCell (theNoSlot when not finite).
    std::vector<uint32_t> mySlot;
    std::unique_ptr<Entry[]> myByCell;
    std::vector<Slot> myTable;
    std::vector<uint64_t> myFilter;
};

// Moves every vertex of the points whose entry in survivor is set to that
// point.
void
moveVertices(GU_Detail &gdp, const std::vector<GEO_Point *> &survivor)
{
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        GEO_Primitive *prim = gdp.primitive(i);
        for (int v = 0; v < prim->getVertexCount(); v++) {
            GEO_Vertex &vx = prim->getVertex(unsigned(v));
            const GEO_Point *pt = vx.getPt();
            if (pt && pt->getNum() >= 0 && size_t(pt->getNum()) < survivor.size() &&
                survivor[size_t(pt->getNum())])
                vx.setPt(survivor[size_t(pt->getNum())]);
        }
    }
}

// After fusing: the degenerate primitives go, then every point of the
// detail that no primitive uses, the fused ones and those no primitive used
// before alike (a detail without primitives keeps no point).
void
dropUnused(GU_Detail &gdp)
{
    gdp.removeDegeneratePrimitives(nullptr, 0);
    if (!gdp.numPoints())
        return;
    if (gdp.numPrimitives() || gdp.pointGroups().orderedCount()) {
        gdp.removeUnusedPoints(nullptr);
        return;
    }
    // No primitive uses any point and no ordered group lists one: they all
    // go in one pass.
    UT_PtrArray &list = gdp.pointList().array();
    for (unsigned i = list.count(); i-- > 0;) {
        delete static_cast<GEO_Point *>(list[i]);
        list[i] = nullptr;
    }
    list.removeNulls();
    gdp.renumberPoints(0);
}

void
normalizeUnlessTiny(float *n)
{
    const float s = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (s > theTinySquare && s != 1.0f) {
        const float k = 1.0f / std::sqrt(s);
        n[0] *= k;
        n[1] *= k;
        n[2] *= k;
    }
}

// The fusing of a cluster.
int
GUfuseCluster(GU_Detail *gdp, GEO_Point *const *members, int size, GEO_PointRefTable *refs,
              int markOffset, void *)
{
    if (size < 2)
        return 0;
    GEO_Point *keep = members[0];
    for (int k = size - 1; k >= 1; k--) {
        GEO_Point *q = members[k];
        for (GB_PointRef *r = (*refs)(q->getNum()); r; r = r->next)
            static_cast<GEO_Vertex *>(r->vtx)->setPt(keep);
        if (keep->getData().data() && q->getData().data())
            keep->getData().addFloats(q->getData(), gdp->pointAttribs().head());
    }
    if (keep->getData().data())
        keep->getData().scaleAllFloats(gdp->pointAttribs().head(), 1.0f / float(size));
    if (markOffset >= 0 && keep->getData().data())
        *keep->getData().intAt(markOffset) = 1;
    return size;
}

// Every member of a cluster gets the mean of their normals.
int
GUaverageClusterNormals(GU_Detail *gdp, GEO_Point *const *members, int size,
                        GEO_PointRefTable *, int, void *)
{
    const int n = gdp->findNormalAttribute(GEO_POINT_DICT);
    if (n < 0 || size < 2)
        return 0;
    float sum[3] = {0, 0, 0};
    for (int k = 0; k < size; k++) {
        const float *v = members[k]->getData().floatAt(n);
        sum[0] += v[0];
        sum[1] += v[1];
        sum[2] += v[2];
    }
    const float w = 1.0f / float(size);
    for (int k = 0; k < size; k++) {
        float *v = members[k]->getData().floatAt(n);
        v[0] = sum[0] * w;
        v[1] = sum[1] * w;
        v[2] = sum[2] * w;
    }
    return size;
}

// Whether b lies on the segment from a to c within tolerance.
bool
GUisInline(const UT_Vector4 &a, const UT_Vector4 &b, const UT_Vector4 &c, float tolerance)
{
    float d[3] = {c.x() - a.x(), c.y() - a.y(), c.z() - a.z()};
    normalizeUnlessTiny(d);
    const float ab[3] = {b.x() - a.x(), b.y() - a.y(), b.z() - a.z()};
    const float bc[3] = {c.x() - b.x(), c.y() - b.y(), c.z() - b.z()};
    const float along = ab[0] * d[0] + ab[1] * d[1] + ab[2] * d[2];
    if (!(along > 0.0f) || !(bc[0] * d[0] + bc[1] * d[1] + bc[2] * d[2] > 0.0f))
        return false;
    const float off[3] = {ab[0] - along * d[0], ab[1] - along * d[1], ab[2] - along * d[2]};
    return std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]) <= tolerance;
}

} // namespace

int
GU_Detail::clusterPoints(GU_ClusterCallback callback, float distance,
                         const GB_PointGroup *group, int transitive, int markOffset,
                         void *data, UT_Interrupt *interrupt)
{
    Candidates cands(*this, group);
    if (!cands.size() || !callback)
        return 0;
    GU_Poll intr(interrupt);
    int total = 0;
    if (intr.opStart("Consolidating")) {
        GEO_PointRefTable refs(*this, group);
        CloseFinder finder(cands.data(), cands.size(), distance);
        std::vector<char> taken(cands.size(), 0);
        std::vector<GEO_Point *> cluster;
        std::vector<size_t> work;
        std::vector<uint32_t> found;
        for (size_t i = 0; i < cands.size(); i++) {
            if ((i & 255u) == 0 && i && intr.opInterrupt())
                break;
            if (taken[i])
                continue;
            taken[i] = 1;
            cluster.assign(1, cands[i]);
            // Without transitive search only the first point's neighbours
            // join. With it every point that joins scans on from its own
            // place in the order, around its own position, for close
            // points not taken yet; the points before it are not searched
            // from it again. A work list, not a recursion, so that long
            // chains cannot exhaust the stack.
            work.assign(1, i);
            while (!work.empty()) {
                const size_t k = work.back();
                work.pop_back();
                finder.forEachAfter(k, k, found, [&](size_t j) {
                    if (taken[j])
                        return;
                    taken[j] = 1;
                    cluster.push_back(cands[j]);
                    if (transitive)
                        work.push_back(j);
                });
            }
            std::sort(cluster.begin(), cluster.end(),
                      [](const GEO_Point *a, const GEO_Point *b) {
                          return a->getNum() < b->getNum();
                      });
            total += callback(this, cluster.data(), int(cluster.size()), &refs, markOffset, data);
        }
    }
    intr.opEnd();
    return total;
}

int
GU_Detail::consolidatePoints(float distance, const GB_PointGroup *grp, int transitive,
                             int markUnique, UT_Interrupt *interrupt)
{
    if (!numPoints() || (grp && pointGroups().isEmpty(*grp)))
        return 0;
    int markOff = -1;
    if (markUnique) {
        int zero = 0;
        markOff = addAttribute("_unique_", 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
    }
    const int total = clusterPoints(GUfuseCluster, distance, grp, transitive, markOff, nullptr,
                                    interrupt);
    dropUnused(*this);
    return total;
}

int
GU_Detail::consolidatePointNormals(float distance, const GB_PointGroup *grp, int transitive,
                                   UT_Interrupt *interrupt)
{
    if (findNormalAttribute(GEO_POINT_DICT) < 0)
        return 0;
    return clusterPoints(GUaverageClusterNormals, distance, grp, transitive, -1, nullptr,
                         interrupt);
}

namespace {

// The fusing of fastConsolidatePoints: fills survivor (by point number,
// null for the points that stay) and averages each survivor's values;
// moved says whether any point was fused. The points visited.
int
fastFuse(GU_Detail &gdp, float distance, const GB_PointGroup *grp, int markOff,
         UT_Interrupt *interrupt, std::vector<GEO_Point *> &survivor, bool &moved)
{
    moved = false;
    Candidates cands(gdp, grp);
    if (!cands.size())
        return 0;
    // The survivor of every fused point by number (null for the others):
    // a group of the fused points would give every point of the detail
    // membership words first.
    survivor.assign(gdp.numPoints(), nullptr);
    GU_Poll intr(interrupt);
    int total = 0;
    if (intr.opStart("Consolidating normals")) {
        CloseFinder finder(cands.data(), cands.size(), distance);
        std::vector<char> taken(cands.size(), 0);
        std::vector<uint32_t> found;
        const GB_Attribute *head = gdp.pointAttribs().head();
        for (size_t i = 0; i < cands.size(); i++) {
            if (intr.opInterrupt())
                break;
            if (taken[i])
                continue;
            taken[i] = 1;
            // The first point of the cluster in sorted order survives.
            GEO_Point *p = cands[i];
            int count = 0;
            finder.forEachAfter(i, i, found, [&](size_t j) {
                if (taken[j])
                    return;
                taken[j] = 1;
                GEO_Point *q = cands[j];
                survivor[size_t(q->getNum())] = p;
                if (p->getData().data() && q->getData().data())
                    p->getData().addFloats(q->getData(), head);
                count++;
            });
            if (count) {
                moved = true;
                if (p->getData().data())
                    p->getData().scaleAllFloats(head, 1.0f / float(1 + count));
                if (markOff >= 0 && p->getData().data())
                    *p->getData().intAt(markOff) = 1;
            }
            total += 1 + count;
        }
    }
    intr.opEnd();
    return total;
}

} // namespace

int
GU_Detail::fastConsolidatePoints(float distance, const GB_PointGroup *grp, int markUnique,
                                 UT_Interrupt *interrupt)
{
    int markOff = -1;
    if (markUnique) {
        int zero = 0;
        markOff = addAttribute("_unique_", 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
    }
    std::vector<GEO_Point *> survivor;
    bool moved = false;
    const int total = fastFuse(*this, distance, grp, markOff, interrupt, survivor, moved);
    if (survivor.empty())
        return 0;
    if (moved)
        moveVertices(*this, survivor);
    dropUnused(*this);
    return total;
}

int
GUfusePointsKeepingLoose(GU_Detail &gdp, float distance, const GB_PointGroup *grp,
                         UT_Interrupt *interrupt)
{
    std::vector<GEO_Point *> survivor;
    bool moved = false;
    const int total = fastFuse(gdp, distance, grp, -1, interrupt, survivor, moved);
    if (survivor.empty())
        return 0;
    if (moved)
        moveVertices(gdp, survivor);
    // The degenerate primitives go as after the fast fusing.
    gdp.removeDegeneratePrimitives(nullptr, 0);
    if (!moved)
        return total;
    // Only the fused points go, once nothing uses them.
    GB_PointGroup *fused = gdp.pointGroups().newWorkingGroup("__gu_fused_points__", 1);
    if (!fused)
        return total;
    for (size_t i = 0; i < survivor.size(); i++)
        if (survivor[i])
            fused->add(gdp.point(unsigned(i)));
    gdp.removeUnusedPoints(fused);
    gdp.pointGroups().destroyGroup(fused);
    return total;
}

int
GU_Detail::consolidateNormals(float distance, const GB_PointGroup *grp,
                              UT_Interrupt *interrupt)
{
    const int n = findNormalAttribute(GEO_POINT_DICT);
    if (n < 0)
        return 0;
    Candidates cands(*this, grp);
    if (!cands.size())
        return 0;
    GU_Poll intr(interrupt);
    int total = 0;
    if (intr.opStart("Consolidating normals")) {
        CloseFinder finder(cands.data(), cands.size(), distance);
        std::vector<char> taken(cands.size(), 0);
        std::vector<uint32_t> found;
        std::vector<GEO_Point *> folded;
        for (size_t i = 0; i < cands.size(); i++) {
            if (intr.opInterrupt())
                break;
            if (taken[i])
                continue;
            taken[i] = 1;
            float *pn = cands[i]->getData().floatAt(n);
            folded.clear();
            finder.forEachAfter(i, i, found, [&](size_t j) {
                if (taken[j])
                    return;
                taken[j] = 1;
                const float *qn = cands[j]->getData().floatAt(n);
                pn[0] += qn[0];
                pn[1] += qn[1];
                pn[2] += qn[2];
                folded.push_back(cands[j]);
            });
            normalizeUnlessTiny(pn);
            for (GEO_Point *q : folded) {
                float *qn = q->getData().floatAt(n);
                qn[0] = pn[0];
                qn[1] = pn[1];
                qn[2] = pn[2];
            }
            total += int(folded.size());
        }
    }
    intr.opEnd();
    return total;
}

void
GU_Detail::uniquePrimitivePoints(GEO_Primitive *prim)
{
    if (!prim)
        return;
    GB_PointGroup *g = pointGroups().newWorkingGroup("__gu_unique_prim__", 1);
    prim->addPointRefToGroup(*g);
    uniquePoints(g, 0, nullptr);
    destroyPointGroup(g);
}

int
GU_Detail::removeInlinePoints(float tolerance, const GB_PrimitiveGroup *group)
{
    int removed = 0;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (group && !group->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        int n = poly->getVertexCount();
        if (n <= 2)
            continue;
        // The polygon is walked as a loop, open or closed; a vertex found
        // inline is deleted and its successor tested in its place.
        for (int k = 1; k - 1 < n;) {
            const UT_Vector4 &a = poly->getVertex(unsigned((k - 1) % n)).getPos();
            const UT_Vector4 &b = poly->getVertex(unsigned(k % n)).getPos();
            const UT_Vector4 &c = poly->getVertex(unsigned((k + 1) % n)).getPos();
            if (GUisInline(a, b, c, tolerance)) {
                poly->deleteVertex(unsigned(k % n));
                removed++;
                if (--n < 3)
                    break;
            } else {
                k++;
            }
        }
    }
    return removed;
}
