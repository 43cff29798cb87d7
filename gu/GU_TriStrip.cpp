// Triangle strips (see GU_TriStrip.h).
//
// Every closed polygon registers each of its vertices twice, once per
// direction, under the directed edge (point of vertex j, point of vertex
// j + d). Polygons that register under the same key are neighbours; a
// polygon's neighbour count says how many elements share its keys. Each
// strip starts at the polygon with the fewest neighbours, grows at its
// front and then at its back through the key of the edge the strip leaves
// by, and takes a neighbour only when its reversed flag differs from the
// running parity of that end, so a neighbour whose orientation disagrees
// across the shared edge is never joined.

#include "gu/GU_TriStrip.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Tri.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Tri.h"

#include "gu/GU_DeleteMarked.h"
#include "sys/SYS_LargeBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

namespace {

// The builder's tables run to tens of bytes a triangle: held in large
// blocks, a table of millions is backed by huge pages, and its first touch
// costs a page fault per huge page instead of one per small page.
template <typename T> using Big = std::vector<T, SYS_LargeBlockAllocator<T>>;

struct StripPoly {
    GEO_PrimPoly *poly;
    int n;
    int count;     // neighbour count
    int firstElem; // slot s lives at firstElem + s
    bool used;
};

struct StripPiece {
    int poly;
    int start;
    int step;
};

inline int
wrapIndex(long long i, int m)
{
    long long r = i % m;
    return int(r < 0 ? r + m : r);
}

// The most elements of one key list that a step looks at. Key lists of a
// mesh hold one or two elements; only many polygons piled on one directed
// edge make longer ones, and there the neighbour counts (which only steer
// the choice of start polygon) and the search for a neighbour stop after
// this many, so that such input cannot make the build quadratic.
const int theListScan = 256;

// The candidates still to start a strip, by neighbour count, the fewest
// first and the earliest on a tie. Counts below theBuckets are kept in one
// bit set per count (with a second level of one bit per nonzero word, so
// that the earliest member is found by a few word scans); other counts go
// to a heap whose entries are checked against the current count when
// they come up. A candidate is filed again whenever its count changes.
class StartQueue {
public:
    static const int theBuckets = 16;

    void init(size_t n)
    {
        myWords = (n + 63) / 64;
        mySummaryWords = (myWords + 63) / 64;
        // Zeroed pages from calloc are only touched where bits are set.
        myBits.reset(static_cast<uint64_t *>(
            std::calloc(size_t(theBuckets) * (myWords + mySummaryWords), sizeof(uint64_t))));
        myFiled.assign(n, -1);
        for (int b = 0; b < theBuckets; b++)
            myLowest[b] = mySummaryWords;
    }
    bool ready() const { return myBits != nullptr; }
    // Takes a candidate out (it started or joined a strip).
    void remove(int i) { unfile(i); }

    void file(int count, int i)
    {
        unfile(i);
        if (count >= 0 && count < theBuckets) {
            const size_t w = size_t(i) / 64;
            words(count)[w] |= uint64_t(1) << (i % 64);
            summary(count)[w / 64] |= uint64_t(1) << (w % 64);
            myLowest[count] = std::min(myLowest[count], w / 64);
            myFiled[size_t(i)] = count;
        } else {
            myHeap.push({count, i});
        }
    }

    // The next candidate (taken out), -1 when none is left; valid(count,
    // i) tells whether a heap entry is still current.
    template <typename Valid> int pop(Valid valid)
    {
        while (!myHeap.empty() && !valid(myHeap.top().first, myHeap.top().second))
            myHeap.pop();
        const bool heapFirst = !myHeap.empty() && myHeap.top().first < 0;
        if (!heapFirst) {
            for (int b = 0; b < theBuckets; b++) {
                const uint64_t *sum = summary(b);
                size_t &lo = myLowest[b];
                while (lo < mySummaryWords && !sum[lo])
                    lo++;
                if (lo == mySummaryWords)
                    continue;
                const size_t w = lo * 64 + size_t(__builtin_ctzll(sum[lo]));
                const int i = int(w * 64 + size_t(__builtin_ctzll(words(b)[w])));
                unfile(i);
                return i;
            }
        }
        if (myHeap.empty())
            return -1;
        const int i = myHeap.top().second;
        myHeap.pop();
        return i;
    }

private:
    struct Free {
        void operator()(uint64_t *p) const { std::free(p); }
    };
    uint64_t *words(int b) { return myBits.get() + size_t(b) * (myWords + mySummaryWords); }
    uint64_t *summary(int b) { return words(b) + myWords; }
    void unfile(int i)
    {
        const int b = myFiled[size_t(i)];
        if (b < 0)
            return;
        const size_t w = size_t(i) / 64;
        uint64_t &word = words(b)[w];
        word &= ~(uint64_t(1) << (i % 64));
        if (!word)
            summary(b)[w / 64] &= ~(uint64_t(1) << (w % 64));
        myFiled[size_t(i)] = -1;
    }

    size_t myWords = 0, mySummaryWords = 0;
    std::unique_ptr<uint64_t[], Free> myBits;
    Big<signed char> myFiled; // the bucket of a candidate, or -1
    size_t myLowest[theBuckets] = {};  // no summary word below is nonzero
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>,
                        std::greater<std::pair<int, int>>>
        myHeap;
};

// The elements (one per directed polygon edge, two per vertex) live in
// flat arrays indexed by firstElem + slot: slot j has direction +1 at
// vertex j, slot n + j direction -1. The key lists are runs of one array
// of element numbers, bucketed by the key's first point and sorted by its
// second point, each run in registration order.
class StripBuilder {
public:
    explicit StripBuilder(GU_Detail &gdp) : myGdp(gdp) {}

    int pointOf(const StripPoly &p, int j) const
    {
        return int(p.poly->getVertex(unsigned(j)).getPt()->getNum());
    }

    // The far indices f and g of the element at vertex j, direction d.
    static void farIndices(int m, int j, int d, int &f, int &g)
    {
        f = wrapIndex(j + static_cast<long long>(d) * ((m + 1) / 2), m);
        g = wrapIndex((m & 1) ? f - d : f + d, m);
    }

    void reserve(size_t polys, size_t elems)
    {
        myPolys.reserve(polys);
        myFirst.reserve(elems);
        mySecond.reserve(elems);
        myOwner.reserve(elems);
    }

    void addCandidate(GEO_PrimPoly *poly)
    {
        const int n = poly->getVertexCount();
        myPolys.push_back({poly, n, 0, int(myFirst.size()), false});
        const StripPoly &p = myPolys.back();
        const int owner = int(myPolys.size()) - 1;
        // The points once, then the two directions' keys from them.
        myPoints.resize(size_t(n));
        for (int j = 0; j < n; j++)
            myPoints[size_t(j)] = pointOf(p, j);
        for (int s = 0; s < 2 * n; s++) {
            const int j = s < n ? s : s - n, d = s < n ? 1 : -1;
            myFirst.push_back(myPoints[size_t(j)]);
            mySecond.push_back(myPoints[size_t(wrapIndex(j + d, n))]);
            myOwner.push_back(owner);
        }
    }

    // The key lists, and the neighbour counts of registration: every
    // element gives each polygon registered before it under the same key
    // one neighbour.
    void buildLists()
    {
        const size_t elems = myFirst.size();
        myAlive.assign(elems, 1);
        myStart.assign(myGdp.numPoints() + 2, 0);
        for (int a : myFirst)
            myStart[size_t(a) + 1]++;
        for (size_t k = 1; k < myStart.size(); k++)
            myStart[k] += myStart[k - 1];
        myList.resize(elems);
        Big<int> fill(myStart.begin(), myStart.end() - 1);
        // Registration order: polygon by polygon, vertex by vertex, the
        // direction +1 before -1.
        for (const StripPoly &p : myPolys)
            for (int j = 0; j < p.n; j++)
                for (int slot : {j, p.n + j}) {
                    const int e = p.firstElem + slot;
                    myList[size_t(fill[size_t(myFirst[size_t(e)])]++)] = e;
                }
        for (size_t a = 0; a + 1 < myStart.size(); a++) {
            auto b = myList.begin() + myStart[a], e = myList.begin() + myStart[a + 1];
            auto less = [&](int l, int r) { return mySecond[size_t(l)] < mySecond[size_t(r)]; };
            if (e - b > 32) {
                std::stable_sort(b, e, less);
            } else if (e - b > 1) {
                // A mesh's buckets hold a dozen elements: an insertion sort
                // (stable too) without the merge sort's buffer.
                for (auto i = b + 1; i < e; ++i) {
                    const int v = *i;
                    auto k = i;
                    for (; k > b && less(v, *(k - 1)); --k)
                        *k = *(k - 1);
                    *k = v;
                }
            }
        }
        for (size_t a = 0; a + 1 < myStart.size(); a++)
            for (int i = myStart[a]; i < myStart[a + 1];) {
                int k = i;
                while (k < myStart[a + 1] &&
                       mySecond[size_t(myList[size_t(k)])] == mySecond[size_t(myList[size_t(i)])])
                    k++;
                for (int x = i; x < k; x++)
                    myPolys[size_t(myOwner[size_t(myList[size_t(x)])])].count += k - 1 - x;
                i = k;
            }
    }

    // The run [lo, hi) of myList holding the key (a, b); empty when the key
    // is not registered.
    void run(int a, int b, int &lo, int &hi) const
    {
        lo = hi = 0;
        if (a < 0 || size_t(a) + 1 >= myStart.size())
            return;
        const int first = myStart[size_t(a)], last = myStart[size_t(a) + 1];
        if (last - first <= 16) {
            // A mesh's buckets hold a dozen elements: a scan reads fewer
            // lines than a search.
            int k = first;
            while (k < last && mySecond[size_t(myList[size_t(k)])] < b)
                k++;
            lo = hi = k;
            while (hi < last && mySecond[size_t(myList[size_t(hi)])] == b)
                hi++;
        } else {
            auto from = std::lower_bound(myList.begin() + first, myList.begin() + last, b,
                                         [&](int e, int v) { return mySecond[size_t(e)] < v; });
            auto to = std::upper_bound(from, myList.begin() + last, b,
                                       [&](int v, int e) { return v < mySecond[size_t(e)]; });
            lo = int(from - myList.begin());
            hi = int(to - myList.begin());
        }
        hi = std::min(hi, lo + theListScan);
    }

    // Takes a polygon out of the candidates: each of its elements costs
    // every polygon in its key list (its own included) one neighbour, and
    // leaves the list.
    void use(int index)
    {
        StripPoly &p = myPolys[size_t(index)];
        for (int s = 0; s < 2 * p.n; s++) {
            const int e = p.firstElem + s;
            int lo, hi;
            run(myFirst[size_t(e)], mySecond[size_t(e)], lo, hi);
            for (int k = lo; k < hi; k++) {
                const int x = myList[size_t(k)];
                if (!myAlive[size_t(x)])
                    continue;
                const int owner = myOwner[size_t(x)];
                StripPoly &q = myPolys[size_t(owner)];
                q.count--;
                if (!q.used && owner != index &&
                    std::find(myTouched.begin(), myTouched.end(), owner) == myTouched.end())
                    myTouched.push_back(owner);
            }
            myAlive[size_t(e)] = 0;
        }
        // Each neighbour is filed again once with its final count.
        for (int owner : myTouched)
            myQueue.file(myPolys[size_t(owner)].count, owner);
        myTouched.clear();
        p.used = true;
        myQueue.remove(index);
        (*myDoomed)[size_t(p.poly->getNum())] = 1;
    }

    // The exit key of element e: the edge through which a strip leaves its
    // polygon when it enters through e.
    void exitKey(int e, int &first, int &second) const
    {
        const StripPoly &p = myPolys[size_t(myOwner[size_t(e)])];
        const int s = e - p.firstElem;
        int f, g;
        farIndices(p.n, s < p.n ? s : s - p.n, s < p.n ? 1 : -1, f, g);
        first = pointOf(p, g);
        second = pointOf(p, f);
    }

    // The number of live elements in e's key list, counted up to 2.
    int liveInList(int e) const
    {
        int lo, hi, alive = 0;
        run(myFirst[size_t(e)], mySecond[size_t(e)], lo, hi);
        for (int k = lo; k < hi && alive < 2; k++)
            alive += myAlive[size_t(myList[size_t(k)])];
        return alive;
    }

    // One extension step across (first, second); the vertex count of the
    // polygon added, or 0.
    int grow(int &first, int &second, int &parity, bool atFront, std::deque<StripPiece> &strip)
    {
        int lo, hi, found = -1;
        run(first, second, lo, hi);
        for (int k = lo; k < hi; k++) {
            const int e = myList[size_t(k)];
            const StripPoly &p = myPolys[size_t(myOwner[size_t(e)])];
            if (myAlive[size_t(e)] && int(e - p.firstElem >= p.n) != parity) {
                found = e;
                break;
            }
        }
        if (found < 0)
            return 0;
        const int q = myOwner[size_t(found)];
        const StripPoly &p = myPolys[size_t(q)];
        const int m = p.n, s = found - p.firstElem;
        const int j = s < m ? s : s - m, d = s < m ? 1 : -1;
        exitKey(found, first, second);
        if (atFront) {
            int f, g;
            farIndices(m, j, d, f, g);
            strip.push_front({q, f, g - f});
        } else {
            strip.push_back({q, j, d});
        }
        use(q);
        if (m & 1)
            parity ^= 1;
        return m;
    }

    // The next start polygon: the fewest neighbours, the earliest on a
    // tie; -1 when none is left.
    int nextStart()
    {
        return myQueue.pop([&](int count, int i) {
            const StripPoly &p = myPolys[size_t(i)];
            return !p.used && p.count == count;
        });
    }

    // Writes the pieces' zigzags into one strip; null when it cannot be
    // made.
    GEO_PrimTriStrip *emit(const std::deque<StripPiece> &strip, int total)
    {
        GU_PrimTriStrip *out = GU_PrimTriStrip::build(&myGdp, total, 0);
        if (!out)
            return nullptr;
        const int vsize = myGdp.vertexAttribs().getDataSize();
        int o = 0;
        for (const StripPiece &piece : strip) {
            const StripPoly &p = myPolys[size_t(piece.poly)];
            const int m = p.n;
            long long idx = piece.start;
            for (int k = 0; k < m; k++) {
                if (k > 0)
                    idx += static_cast<long long>(k) * ((k & 1) ? piece.step : -piece.step);
                const GEO_Vertex &src = p.poly->getVertex(unsigned(wrapIndex(idx, m)));
                GEO_Vertex &dst = out->getVertex(unsigned(o + k));
                dst.setPt(src.getPt());
                if (vsize > 0)
                    dst.copyAttributes(src, vsize);
            }
            o += m - 2;
        }
        return out;
    }

    GU_Detail &myGdp;
    Big<StripPoly> myPolys;
    Big<int> myFirst, mySecond, myOwner;
    Big<char> myAlive;
    Big<int> myStart; // bucket of first point a: [myStart[a], myStart[a + 1])
    Big<int> myList;
    std::vector<int> myTouched; // neighbours whose count a use changed
    std::vector<int> myPoints;  // the points of the polygon being added
    StartQueue myQueue;
    std::vector<char> *myDoomed = nullptr; // by primitive number: deleted at the end
};

// A copy of vertices [o, o + length) of strip as a strip of its own.
GEO_PrimTriStrip *
stripPiece(GU_Detail &gdp, GEO_PrimTriStrip &strip, int o, int length)
{
    GU_PrimTriStrip *piece = GU_PrimTriStrip::build(&gdp, length, 0);
    if (!piece)
        return nullptr;
    const int vsize = gdp.vertexAttribs().getDataSize();
    for (int k = 0; k < length; k++) {
        const GEO_Vertex &src = strip.getVertex(unsigned(o + k));
        GEO_Vertex &dst = piece->getVertex(unsigned(k));
        dst.setPt(src.getPt());
        if (vsize > 0)
            dst.copyAttributes(src, vsize);
    }
    return piece;
}

} // namespace

int
GU_Detail::triStrip(GU_TriStripParms &parms)
{
    if (parms.maxLength < 3)
        parms.maxLength = 3;
    // The polygons used and the strips cut up, by primitive number
    // (nothing is deleted before the end, so the numbers hold).
    std::vector<char> doomed(numPrimitives(), 0);
    StripBuilder b(*this);
    b.myDoomed = &doomed;

    // Closed polygons of three or more vertices; others stay as they are
    // (a closed polygon without vertices has no strip arithmetic).
    {
        size_t elems = 0, polys = 0;
        for (unsigned i = 0; i < numPrimitives(); i++)
            if (primitive(i)->getTypeId() == GEOPRIMPOLY) {
                elems += 2 * size_t(primitive(i)->getVertexCount());
                polys++;
            }
        b.reserve(polys, elems);
    }
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (parms.group && !parms.group->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() && poly->getVertexCount() >= 3)
            b.addCandidate(poly);
    }
    b.buildLists();
    b.myQueue.init(b.myPolys.size());
    if (!b.myQueue.ready())
        return 0;
    for (size_t k = 0; k < b.myPolys.size(); k++)
        b.myQueue.file(b.myPolys[k].count, int(k));

    std::deque<StripPiece> strip;
    std::vector<GEO_PrimTriStrip *> cutLater;
    for (int start = b.nextStart(); start >= 0; start = b.nextStart()) {
        const StripPoly &p = b.myPolys[size_t(start)];
        const int n = p.n;
        int v = 0;
        for (int s = 2 * n - 1; s >= n + 1; s--)
            if (b.liveInList(p.firstElem + s) > 1) {
                v = s - n;
                break;
            }
        const int u = wrapIndex(v - 1, n);
        strip.clear();
        strip.push_back({start, v, -1});
        int frontFirst = b.pointOf(p, u), frontSecond = b.pointOf(p, v);
        int backFirst, backSecond;
        b.exitKey(p.firstElem + n + v, backFirst, backSecond);
        int frontParity = 0, backParity = n & 1;
        long long total = n;
        GEO_PrimPoly *startPoly = p.poly;
        b.use(start);
        for (int r; (r = b.grow(frontFirst, frontSecond, frontParity, true, strip)) != 0;)
            total += r - 2;
        for (int r; (r = b.grow(backFirst, backSecond, backParity, false, strip)) != 0;)
            total += r - 2;
        GEO_PrimTriStrip *out = b.emit(strip, int(total));
        if (!out)
            continue;
        if (frontParity == 1)
            out->flipFacing();
        out->copyAttributes(*startPoly);
        copyPrimitiveGroups(*startPoly, *out);
        if (parms.constrainLength && out->getVertexCount() > parms.maxLength)
            cutLater.push_back(out);
    }

    // Long strips are cut into pieces sharing two vertices; every piece at
    // an odd offset turns to keep the facing of its triangles.
    for (GEO_PrimTriStrip *out : cutLater) {
        const int c = out->getVertexCount(), L = parms.maxLength;
        const int pieces = (L + c - 5) / (L - 2);
        int o = 0;
        for (int k = 0; k < pieces; k++) {
            const int length = std::min(L, c - o);
            GEO_PrimTriStrip *piece = stripPiece(*this, *out, o, length);
            if (piece) {
                if (o & 1)
                    piece->flipFacing();
                piece->copyAttributes(*out);
                copyPrimitiveGroups(*out, *piece);
            }
            o += L - 2;
        }
        if (size_t(out->getNum()) >= doomed.size())
            doomed.resize(size_t(out->getNum()) + 1, 0);
        doomed[size_t(out->getNum())] = 1;
    }

    GUdeleteMarkedPrimitives(*this, doomed);
    return 0;
}
