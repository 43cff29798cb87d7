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

#include "gu/poly/GU_TriStrip.h"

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

// The elements (one per directed polygon edge, two per vertex) are numbered
// firstElem + slot: slot j has direction +1 at vertex j, slot n + j
// direction -1. Every look-up of a key list starts from an element carrying
// the key (the edge a strip leaves its polygon by is the key of another
// element of that polygon), so each element keeps a link to its list
// instead of the lists being searched by key: on a mesh nearly every list
// holds one element or two (the two polygons across an edge), and the link
// is then the other element itself. The walk reads about 16 bytes a
// polygon and 5 an element.
class StripBuilder {
public:
    static const int theAlone = -1;
    static const int theLongRun = -2;

    struct Poly {
        int n;
        int count;     // neighbour count
        int firstElem; // slot s is element firstElem + s
        bool used;
    };

    explicit StripBuilder(GU_Detail &gdp) : myGdp(gdp) {}

    // The far indices f and g of the element at vertex j, direction d.
    static void farIndices(int m, int j, int d, int &f, int &g)
    {
        f = wrapIndex(j + static_cast<long long>(d) * ((m + 1) / 2), m);
        g = wrapIndex((m & 1) ? f - d : f + d, m);
    }

    void reserve(size_t polys, size_t vertices)
    {
        myPolys.reserve(polys);
        mySources.reserve(polys);
        myPoints.reserve(vertices);
    }

    void addCandidate(GEO_PrimPoly *poly)
    {
        const int n = poly->getVertexCount();
        myPolys.push_back({n, 0, int(2 * myPoints.size()), false});
        mySources.push_back(poly);
        for (int j = 0; j < n; j++)
            myPoints.push_back(int(poly->getVertex(unsigned(j)).getPt()->getNum()));
        if (myPolys.size() == 1)
            myUniform = 2 * n;
        else if (myUniform != 2 * n)
            myUniform = 0;
    }

    int ownerOf(int e) const { return myUniform ? e / myUniform : myOwner[size_t(e)]; }

    // The key lists, and the neighbour counts of registration: every
    // element gives each polygon registered before it under the same key
    // one neighbour. The elements are bucketed by their key's first point
    // with the second point beside them, and each bucket sorted (stably)
    // by the second.
    void buildLists()
    {
        struct Entry {
            int second;
            int elem;
        };
        const size_t elems = 2 * myPoints.size();
        if (!myUniform) {
            myOwner.resize(elems);
            for (size_t q = 0; q < myPolys.size(); q++)
                std::fill_n(myOwner.begin() + myPolys[q].firstElem, 2 * myPolys[q].n, int(q));
        }
        Big<int> start(myGdp.numPoints() + 1, 0);
        for (int a : myPoints)
            start[size_t(a) + 1] += 2;
        for (size_t k = 1; k < start.size(); k++)
            start[k] += start[k - 1];
        Big<Entry> bucket(elems);
        {
            Big<int> fill(start.begin(), start.end() - 1);
            // Registration order: polygon by polygon, vertex by vertex, the
            // direction +1 before -1.
            for (const Poly &p : myPolys) {
                const int *pts = &myPoints[size_t(p.firstElem / 2)];
                for (int j = 0; j < p.n; j++) {
                    int &at = fill[size_t(pts[j])];
                    bucket[size_t(at++)] = {pts[j + 1 < p.n ? j + 1 : 0], p.firstElem + j};
                    bucket[size_t(at++)] = {pts[j > 0 ? j - 1 : p.n - 1], p.firstElem + p.n + j};
                }
            }
        }
        myPoints = Big<int>();
        auto less = [](const Entry &l, const Entry &r) { return l.second < r.second; };
        for (size_t a = 0; a + 1 < start.size(); a++) {
            auto b = bucket.begin() + start[a], e = bucket.begin() + start[a + 1];
            if (e - b > 32) {
                std::stable_sort(b, e, less);
            } else if (e - b > 1) {
                // A mesh's buckets hold a dozen elements: an insertion sort
                // (stable too) without the merge sort's buffer.
                for (auto i = b + 1; i < e; ++i) {
                    const Entry v = *i;
                    auto k = i;
                    for (; k > b && less(v, *(k - 1)); --k)
                        *k = *(k - 1);
                    *k = v;
                }
            }
        }
        myLink.resize(elems);
        myAlive.assign(elems, 1);
        for (size_t a = 0; a + 1 < start.size(); a++)
            for (int i = start[a], last = start[a + 1]; i < last;) {
                int k = i + 1;
                while (k < last && bucket[size_t(k)].second == bucket[size_t(i)].second)
                    k++;
                if (k - i == 1) {
                    myLink[size_t(bucket[size_t(i)].elem)] = theAlone;
                } else if (k - i == 2) {
                    myLink[size_t(bucket[size_t(i)].elem)] = bucket[size_t(i) + 1].elem;
                    myLink[size_t(bucket[size_t(i) + 1].elem)] = bucket[size_t(i)].elem;
                } else {
                    // The elements past theListScan are never read.
                    const int lo = int(myLongRuns.size());
                    const int length = std::min(k - i, theListScan);
                    myLongRuns.push_back(length);
                    for (int x = i; x < i + length; x++)
                        myLongRuns.push_back(bucket[size_t(x)].elem);
                    for (int x = i; x < k; x++)
                        myLink[size_t(bucket[size_t(x)].elem)] = theLongRun - lo;
                }
                for (int x = i; x < k; x++)
                    myPolys[size_t(ownerOf(bucket[size_t(x)].elem))].count += k - 1 - x;
                i = k;
            }
    }

    // Where element e comes in registration order.
    int registered(int e) const
    {
        const Poly &p = myPolys[size_t(ownerOf(e))];
        const int s = e - p.firstElem;
        return p.firstElem + (s < p.n ? 2 * s : 2 * (s - p.n) + 1);
    }

    // Calls fn with each element of e's key list (at most theListScan) in
    // registration order until fn answers true.
    template <typename Fn> void forRun(int e, Fn fn) const
    {
        const int link = myLink[size_t(e)];
        if (link == theAlone) {
            fn(e);
        } else if (link >= 0) {
            const bool first = registered(e) < registered(link);
            if (!fn(first ? e : link))
                fn(first ? link : e);
        } else {
            const size_t lo = size_t(theLongRun - link);
            for (size_t k = lo + 1, end = k + size_t(myLongRuns[lo]); k < end; k++)
                if (fn(myLongRuns[k]))
                    return;
        }
    }

    // Takes a polygon out of the candidates: each of its elements costs
    // every polygon in its key list (its own included) one neighbour, and
    // leaves the list.
    void use(int index)
    {
        Poly &p = myPolys[size_t(index)];
        for (int s = 0; s < 2 * p.n; s++) {
            const int e = p.firstElem + s;
            forRun(e, [&](int x) {
                if (!myAlive[size_t(x)])
                    return false;
                const int owner = ownerOf(x);
                Poly &q = myPolys[size_t(owner)];
                q.count--;
                if (!q.used && owner != index &&
                    std::find(myTouched.begin(), myTouched.end(), owner) == myTouched.end())
                    myTouched.push_back(owner);
                return false;
            });
            myAlive[size_t(e)] = 0;
        }
        // Each neighbour is filed again once with its final count.
        for (int owner : myTouched)
            myQueue.file(myPolys[size_t(owner)].count, owner);
        myTouched.clear();
        p.used = true;
        myQueue.remove(index);
    }

    // The element whose key is the exit edge of element e: the edge
    // (point g, point f) through which a strip leaves e's polygon when it
    // enters through e. With an odd count it is the element at g in e's
    // direction, with an even count the one at g in the other.
    int exitElem(int e) const
    {
        const Poly &p = myPolys[size_t(ownerOf(e))];
        const int s = e - p.firstElem, m = p.n;
        const int j = s < m ? s : s - m, d = s < m ? 1 : -1;
        int f, g;
        farIndices(m, j, d, f, g);
        const bool forward = (m & 1) ? d > 0 : d < 0;
        return p.firstElem + (forward ? g : m + g);
    }

    // The number of live elements in e's key list, counted up to 2.
    int liveInList(int e) const
    {
        int alive = 0;
        forRun(e, [&](int x) {
            alive += myAlive[size_t(x)];
            return alive >= 2;
        });
        return alive;
    }

    // One extension step across the key of element key (which becomes the
    // key of the new end); the vertex count of the polygon added, or 0.
    int grow(int &key, int &parity, bool atFront, std::deque<StripPiece> &strip)
    {
        int found = -1;
        forRun(key, [&](int e) {
            if (!myAlive[size_t(e)])
                return false;
            const Poly &p = myPolys[size_t(ownerOf(e))];
            if (int(e - p.firstElem >= p.n) == parity)
                return false;
            found = e;
            return true;
        });
        if (found < 0)
            return 0;
        const int q = ownerOf(found);
        const Poly &p = myPolys[size_t(q)];
        const int m = p.n, s = found - p.firstElem;
        const int j = s < m ? s : s - m, d = s < m ? 1 : -1;
        key = exitElem(found);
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
            const Poly &p = myPolys[size_t(i)];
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
            const GEO_PrimPoly *poly = mySources[size_t(piece.poly)];
            const int m = myPolys[size_t(piece.poly)].n;
            long long idx = piece.start;
            for (int k = 0; k < m; k++) {
                if (k > 0)
                    idx += static_cast<long long>(k) * ((k & 1) ? piece.step : -piece.step);
                const GEO_Vertex &src = poly->getVertex(unsigned(wrapIndex(idx, m)));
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
    Big<Poly> myPolys;
    Big<GEO_PrimPoly *> mySources; // by candidate
    Big<int> myPoints;             // the candidates' point numbers, until the lists are built
    int myUniform = 0;             // 2n when every candidate has n vertices, else 0
    Big<int> myOwner;              // by element, when the counts differ
    // By element: the other element of a key list of two; theAlone for a
    // list of one; for a longer list theLongRun - lo, where myLongRuns[lo]
    // holds the number of elements listed after it.
    Big<int> myLink;
    std::vector<int> myLongRuns;
    Big<unsigned char> myAlive;    // by element
    std::vector<int> myTouched;    // neighbours whose count a use changed
    StartQueue myQueue;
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

    // Room for a mesh of quadrilaterals without a counting pass over the
    // primitives: pages of the reserve that are never written cost
    // nothing, and longer polygons grow the table.
    b.reserve(numPrimitives(), 4 * size_t(numPrimitives()));
    // Closed polygons of three or more vertices; others stay as they are
    // (a closed polygon without vertices has no strip arithmetic).
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (parms.group && !parms.group->contains(prim)))
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() && poly->getVertexCount() >= 3) {
            b.addCandidate(poly);
            // Every candidate ends in a strip: the start queue hands out
            // each one that no strip has taken.
            doomed[i] = 1;
        }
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
        const StripBuilder::Poly &p = b.myPolys[size_t(start)];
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
        // The front grows across (point u, point v), the key of the
        // element at u with direction +1.
        int frontKey = p.firstElem + u, backKey = b.exitElem(p.firstElem + n + v);
        int frontParity = 0, backParity = n & 1;
        long long total = n;
        GEO_PrimPoly *startPoly = b.mySources[size_t(start)];
        b.use(start);
        for (int r; (r = b.grow(frontKey, frontParity, true, strip)) != 0;)
            total += r - 2;
        for (int r; (r = b.grow(backKey, backParity, false, strip)) != 0;)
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
