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
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

namespace gutristrip {

// The builder's tables run to tens of bytes a triangle: held in large
// blocks, a table of millions is backed by huge pages, and its first touch
// costs a page fault per huge page instead of one per small page.
template <typename T> using Big = std::vector<T, SYS_LargeBlockAllocator<T>>;

// A table of records in a large block whose records are left unset (a
// vector would write every one of them first): for tables whose every
// record is written before it is read.
template <typename T> class BigUnset {
public:
    static_assert(std::is_trivially_copyable<T>::value, "records are left unset");

    explicit BigUnset(size_t n = 0) { resize(n); }
    // Drops the records and makes room for n, in the block it has when
    // that is large enough.
    void resize(size_t n)
    {
        if (myData && n <= myCapacity)
            return;
        myData.reset();
        myCapacity = 0;
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        myData.reset(static_cast<T *>(SYSallocLargeBlock(n * sizeof(T))));
        if (!myData)
            throw std::bad_alloc();
        myCapacity = n;
    }
    T *data() { return myData.get(); }
    T &operator[](size_t i) { return myData.get()[i]; }
    const T &operator[](size_t i) const { return myData.get()[i]; }

private:
    struct Free {
        void operator()(T *p) const { SYSfreeLargeBlock(p); }
    };
    std::unique_ptr<T[], Free> myData;
    size_t myCapacity = 0;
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

// i + t modulo m, for i in 0 .. m - 1 and t in -m .. m.
inline int
addWrap(int i, int t, int m)
{
    const int r = i + t;
    return r >= m ? r - m : r < 0 ? r + m : r;
}

// The most elements of one key list that a step looks at. Key lists of a
// mesh hold one or two elements; only many polygons piled on one directed
// edge make longer ones, and there the neighbour counts (which only steer
// the choice of start polygon) and the search for a neighbour stop after
// this many, so that such input cannot make the build quadratic.
const int theListScan = 256;

// The candidates still to start a strip, by neighbour count, the fewest
// first and the earliest on a tie. Counts from theLowest up to
// theLowest + theBuckets - 1 are kept in one bit set per count (with a
// second level of one bit per nonzero word, so that the earliest member is
// found by a few word scans); other counts go to a heap whose entries are
// checked against the current count when they come up. A candidate is
// filed again whenever its count changes. Counts go below zero as soon as
// a neighbour registered earlier is used (on a mesh about every other
// candidate), so the bit sets reach that far down.
class StartQueue {
public:
    static const int theLowest = -16;
    static const int theBuckets = 32;

    void init(size_t n)
    {
        myWords = (n + 63) / 64;
        mySummaryWords = (myWords + 63) / 64;
        const size_t words = size_t(theBuckets) * (myWords + mySummaryWords);
        if (myBits && words <= myBitsCapacity) {
            // The bits of a queue used before: cleared (a whole run leaves
            // them clear, a stopped one may not).
            std::memset(myBits.get(), 0, words * sizeof(uint64_t));
        } else {
            // Zeroed pages from calloc are only touched where bits are set.
            myBits.reset(static_cast<uint64_t *>(std::calloc(words, sizeof(uint64_t))));
            myBitsCapacity = myBits ? words : 0;
        }
        myFiled.assign(n, -1);
        myHeap = decltype(myHeap)();
        for (int b = 0; b < theBuckets; b++)
            myLowest[b] = mySummaryWords;
    }
    bool ready() const { return myBits != nullptr; }
    void file(int count, int i)
    {
        unfile(i);
        const int b = count - theLowest;
        if (b >= 0 && b < theBuckets) {
            const size_t w = size_t(i) / 64;
            words(b)[w] |= uint64_t(1) << (i % 64);
            summary(b)[w / 64] |= uint64_t(1) << (w % 64);
            myLowest[b] = std::min(myLowest[b], w / 64);
            myFiled[size_t(i)] = static_cast<signed char>(b);
        } else {
            myHeap.push({count, i});
        }
    }

    // The next candidate (taken out), -1 when none is left; valid(count,
    // i) tells whether an entry is still current (the entries of
    // candidates that are gone are taken out here rather than when they
    // go).
    template <typename Valid> int pop(Valid valid)
    {
        while (!myHeap.empty() && !valid(myHeap.top().first, myHeap.top().second))
            myHeap.pop();
        const bool heapFirst = !myHeap.empty() && myHeap.top().first < theLowest;
        for (int b = 0; b < theBuckets && !heapFirst; b++) {
            const uint64_t *sum = summary(b);
            size_t &lo = myLowest[b];
            for (;;) {
                while (lo < mySummaryWords && !sum[lo])
                    lo++;
                if (lo == mySummaryWords)
                    break;
                const size_t w = lo * 64 + size_t(__builtin_ctzll(sum[lo]));
                const int i = int(w * 64 + size_t(__builtin_ctzll(words(b)[w])));
                unfile(i);
                if (valid(b + theLowest, i))
                    return i;
            }
        }
        if (myHeap.empty())
            return -1;
        const int i = myHeap.top().second;
        myHeap.pop();
        return i;
    }

    // Takes a candidate out of the bit sets (an entry of the heap stays,
    // to be dropped by pop).
    void remove(int i) { unfile(i); }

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
    size_t myBitsCapacity = 0;
    Big<signed char> myFiled; // the bit set of a candidate, or -1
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
// is then the other element itself. A candidate's vertex count and first
// element follow from its number when every candidate has the same count;
// the walk then reads 5 bytes a polygon (its count and whether it changed)
// and 4 an element.
class StripBuilder {
public:
    static const int theAlone = -1;
    static const int theLongRun = -2;
    // The count of a used polygon, which no count reaches otherwise.
    static const int theUsed = INT_MIN;

    // A candidate's vertex count and first element (slot s is element
    // firstElem + s).
    struct Poly {
        int n;
        int firstElem;
    };

    // Starts a build on gdp: the tables are emptied, and keep the memory
    // of the builds before.
    void begin(GU_Detail &gdp)
    {
        myGdp = &gdp;
        myCandidates = 0;
        myMostCandidates = 0;
        myFirst.clear();
        myCount.clear();
        myPrims.clear();
        myPoints.clear();
        myUniform = 0;
        myOwnerMul = 0;
        myOwnerShift = 0;
        myOwner.clear();
        myLongRuns.clear();
        myRefile.clear();
        myChanged.clear();
        myDoomed.clear();
        myStrip.clear();
    }

    // The far indices f and g of the element at vertex j, direction d.
    static void farIndices(int m, int j, int d, int &f, int &g)
    {
        f = addWrap(j, d * ((m + 1) / 2), m);
        g = addWrap(f, (m & 1) ? -d : d, m);
    }

    void reserve(size_t polys, size_t vertices)
    {
        myMostCandidates = polys;
        myPoints.reserve(vertices);
    }

    // Adds the polygon of primitive number prim. The tables of first
    // elements and of primitive numbers are only written once a candidate
    // breaks the pattern (another vertex count; a primitive number other
    // than the candidate's own), which most details never do.
    void addCandidate(GEO_PrimPoly *poly, int prim)
    {
        const int q = myCandidates++;
        const int n = int(poly->getFastVertexCount());
        if (q == 0) {
            setUniform(2 * n);
        } else if (myUniform && myUniform != 2 * n) {
            myFirst.reserve(myMostCandidates + 1);
            for (int k = 0; k < q; k++)
                myFirst.push_back(k * myUniform);
            myUniform = 0;
        }
        if (!myUniform)
            myFirst.push_back(int(2 * myPoints.size()));
        if (prim != q && myPrims.empty()) {
            myPrims.reserve(myMostCandidates);
            for (int k = 0; k < q; k++)
                myPrims.push_back(k);
        }
        if (!myPrims.empty() || prim != q)
            myPrims.push_back(prim);
        for (int j = 0; j < n; j++)
            myPoints.push_back(int(poly->getFastVertex(unsigned(j)).getPt()->getNum()));
    }

    // Elements are numbered in an int: a polygon that would take them past
    // it stays out of the candidates.
    bool hasRoomFor(unsigned n) const { return myPoints.size() + n <= size_t(INT_MAX / 2); }

    // The polygon of a candidate (nothing is deleted while the strips are
    // built, so the primitive numbers hold).
    GEO_PrimPoly *source(int q) const
    {
        return static_cast<GEO_PrimPoly *>(
            myGdp->primitive(unsigned(myPrims.empty() ? q : myPrims[size_t(q)])));
    }

    // With a uniform count the owner is e / myUniform, taken as a product
    // with a rounded-up reciprocal: m = ceil(2^k / U) for k = 31 +
    // ceil(log2 U) gives floor(e m / 2^k) = floor(e / U) for every e below
    // 2^31 (m U - 2^k < U, so the error stays below 2^31 / 2^k <= 1 / U).
    void setUniform(int u)
    {
        myUniform = u;
        int bits = 0;
        while ((1LL << bits) < u)
            bits++;
        myOwnerShift = 31 + bits;
        myOwnerMul = ((uint64_t(1) << myOwnerShift) + uint64_t(u) - 1) / uint64_t(u);
    }
    int ownerOf(int e) const
    {
        return myUniform ? int((uint64_t(e) * myOwnerMul) >> myOwnerShift) : myOwner[size_t(e)];
    }
    int candidates() const { return myCandidates; }
    Poly poly(int q) const
    {
        if (myUniform)
            return {myUniform / 2, q * myUniform};
        const int first = myFirst[size_t(q)];
        return {(myFirst[size_t(q) + 1] - first) / 2, first};
    }
    // The key lists, and the neighbour counts of registration: every
    // element gives each polygon registered before it under the same key
    // one neighbour. A polygon edge from point a to point b carries two
    // elements: the one at a in direction +1, keyed (a, b), and the one at
    // b in direction -1, keyed (b, a). So the edges on one pair of points
    // {x, y}, in either orientation, make up the two key lists (x, y) and
    // (y, x) between them, one element of each edge in each (both in the
    // one list (x, x) when x = y). The edges are bucketed by their lower
    // point with the higher one beside them, each bucket sorted by it, and
    // every run of edges on one pair gives out its lists.
    void buildLists()
    {
        const size_t edges = myPoints.size(), elems = 2 * edges;
        if (!myUniform)
            myFirst.push_back(int(elems));
        myCount.assign(size_t(candidates()), 0);
        myChanged.assign(size_t(candidates()), 0);
        if (!myUniform) {
            myOwner.resize(elems);
            for (int q = 0; q < candidates(); q++)
                std::fill_n(myOwner.begin() + myFirst[size_t(q)], 2 * poly(q).n, q);
        }
        // The edges of point a are counted at a + 2, so that after the sums
        // start[a + 1] is where bucket a begins, and filling by start[a +
        // 1]++ leaves start[a] and start[a + 1] at its bounds (no copy of
        // the table to fill by).
        const size_t points = myGdp->numPoints();
        Big<int> &start = myStart;
        start.assign(points + 2, 0);
        for (int q = 0; q < candidates(); q++) {
            const Poly p = poly(q);
            const int *pts = &myPoints[size_t(p.firstElem / 2)];
            for (int j = 0; j < p.n; j++)
                start[size_t(std::min(pts[j], pts[j + 1 < p.n ? j + 1 : 0])) + 2]++;
        }
        for (size_t k = 1; k < start.size(); k++)
            start[k] += start[k - 1];
        BigUnset<Edge> &bucket = myBucket;
        bucket.resize(edges);
        for (int q = 0; q < candidates(); q++) {
            const Poly p = poly(q);
            const int *pts = &myPoints[size_t(p.firstElem / 2)];
            for (int j = 0; j < p.n; j++) {
                const int a = pts[j], b = pts[j + 1 < p.n ? j + 1 : 0];
                const int lower = std::min(a, b), upper = std::max(a, b);
                bucket[size_t(start[size_t(lower) + 1]++)] = {2 * upper + int(a > b),
                                                              p.firstElem + j};
            }
        }
        myPoints.clear();
        auto less = [](const Edge &l, const Edge &r) { return l.upper < r.upper; };
        for (size_t a = 0; a < points; a++) {
            Edge *b = bucket.data() + start[a], *e = bucket.data() + start[a + 1];
            if (e - b > 32) {
                std::sort(b, e, less);
            } else if (e - b > 1) {
                // A mesh's buckets hold a handful of edges: an insertion
                // sort.
                for (Edge *i = b + 1; i < e; ++i) {
                    const Edge v = *i;
                    Edge *k = i;
                    for (; k > b && less(v, *(k - 1)); --k)
                        *k = *(k - 1);
                    *k = v;
                }
            }
        }
        myLink.resize(elems);
        std::vector<int> (&lists)[2] = myLists;
        for (size_t a = 0; a < points; a++)
            for (int i = start[a], last = start[a + 1]; i < last;) {
                const int pair = bucket[size_t(i)].upper / 2;
                int k = i + 1;
                while (k < last && bucket[size_t(k)].upper / 2 == pair)
                    k++;
                const bool loop = pair == int(a);
                if (k - i == 1 && !loop) {
                    const int plus = bucket[size_t(i)].elem;
                    myLink[size_t(plus)] = theAlone;
                    myLink[size_t(minusOf(plus))] = theAlone;
                } else if (k - i == 2 && !loop) {
                    // One edge either way (a shared edge of a mesh), or two
                    // alike. Every element of a polygon is registered
                    // before those of later polygons.
                    const Edge &l = bucket[size_t(i)], &r = bucket[size_t(i) + 1];
                    const int ol = ownerOf(l.elem), orr = ownerOf(r.elem);
                    const Poly pl = poly(ol), pr = poly(orr);
                    const int lp = l.elem, lm = minusOf(pl, lp), rp = r.elem, rm = minusOf(pr, rp);
                    const bool alike = (l.upper & 1) == (r.upper & 1);
                    if (ol == orr) {
                        linkPair(lp, alike ? rp : rm);
                        linkPair(lm, alike ? rm : rp);
                    } else {
                        const int lo = alike ? rp : rm, hi = alike ? rm : rp;
                        myLink[size_t(lp)] = lo;
                        myLink[size_t(lo)] = lp;
                        myLink[size_t(lm)] = hi;
                        myLink[size_t(hi)] = lm;
                        myCount[size_t(std::min(ol, orr))] += 2;
                    }
                } else {
                    // Element lists of their own, in registration order.
                    lists[0].clear();
                    lists[1].clear();
                    for (int x = i; x < k; x++) {
                        const int plus = bucket[size_t(x)].elem, minus = minusOf(plus);
                        const int down = loop ? 0 : bucket[size_t(x)].upper & 1;
                        lists[down].push_back(plus);
                        lists[loop ? 0 : 1 - down].push_back(minus);
                    }
                    for (std::vector<int> &list : lists)
                        if (!list.empty())
                            linkList(list);
                }
                i = k;
            }
    }

    // The element at the far end of element plus's edge, direction -1.
    int minusOf(int plus) const { return minusOf(poly(ownerOf(plus)), plus); }
    static int minusOf(const Poly &p, int plus)
    {
        const int j = plus - p.firstElem;
        return p.firstElem + p.n + (j + 1 < p.n ? j + 1 : 0);
    }

    // A key list of two elements, and its neighbour count.
    void linkPair(int x, int y)
    {
        myLink[size_t(x)] = y;
        myLink[size_t(y)] = x;
        myCount[size_t(ownerOf(registered(x) < registered(y) ? x : y))]++;
    }

    // A key list of any length (reordered), and its neighbour counts.
    void linkList(std::vector<int> &list)
    {
        const int k = int(list.size());
        if (k == 1) {
            myLink[size_t(list[0])] = theAlone;
            return;
        }
        if (k == 2) {
            linkPair(list[0], list[1]);
            return;
        }
        std::sort(list.begin(), list.end(),
                  [&](int l, int r) { return registered(l) < registered(r); });
        // The elements past theListScan are never read.
        const int lo = int(myLongRuns.size());
        const int length = std::min(k, theListScan);
        myLongRuns.push_back(length);
        myLongRuns.insert(myLongRuns.end(), list.begin(), list.begin() + length);
        for (int x = 0; x < k; x++) {
            myLink[size_t(list[size_t(x)])] = theLongRun - lo;
            myCount[size_t(ownerOf(list[size_t(x)]))] += k - 1 - x;
        }
    }

    // Where element e comes in registration order.
    int registered(int e) const
    {
        const Poly p = poly(ownerOf(e));
        const int s = e - p.firstElem;
        return p.firstElem + (s < p.n ? 2 * s : 2 * (s - p.n) + 1);
    }

    // Calls fn with each element of e's key list (at most theListScan) in
    // registration order until fn answers true; without ordered, a list of
    // two may come in either order.
    template <bool ordered = true, typename Fn> void forRun(int e, Fn fn) const
    {
        const int link = myLink[size_t(e)];
        if (link == theAlone) {
            fn(e);
        } else if (link >= 0) {
            const bool first = !ordered || registered(e) < registered(link);
            if (!fn(first ? e : link))
                fn(first ? link : e);
        } else {
            const size_t lo = size_t(theLongRun - link);
            for (size_t k = lo + 1, end = k + size_t(myLongRuns[lo]); k < end; k++)
                if (fn(myLongRuns[k]))
                    return;
        }
    }

    // Calls fn with each element of e's key list but e, in registration
    // order, until fn answers true; a longer list is passed whole (e among
    // it). For the callers whose fn answers false for e (an element of a
    // used polygon, or of the polygon being used) this is forRun without
    // the ordering of a list of two, which then holds one other element.
    template <typename Fn> void forOthers(int e, Fn fn) const
    {
        const int link = myLink[size_t(e)];
        if (link >= 0) {
            fn(link);
        } else if (link != theAlone) {
            const size_t lo = size_t(theLongRun - link);
            for (size_t k = lo + 1, end = k + size_t(myLongRuns[lo]); k < end; k++)
                if (fn(myLongRuns[k]))
                    return;
        }
    }

    // Takes a polygon out of the candidates: each of its elements costs
    // every polygon in its key list (its own included) one neighbour, and
    // leaves the list. The elements of used polygons are out of every
    // list. The count of a used polygon is never read again, so its own
    // elements are passed over. The start queue is only read when a strip
    // starts: the neighbours whose count changed are filed again then,
    // once each. The used polygon leaves its bit set at once, so that the
    // search for the next start does not step over the polygons of the
    // strips made (the bit is near, the polygon's count by then is not).
    void use(int index)
    {
        const Poly p = poly(index);
        for (int s = 0; s < 2 * p.n; s++) {
            forOthers(p.firstElem + s, [&](int x) {
                const int owner = ownerOf(x);
                if (owner == index)
                    return false;
                int &count = myCount[size_t(owner)];
                if (count == theUsed)
                    return false;
                count--;
                if (!myChanged[size_t(owner)]) {
                    myChanged[size_t(owner)] = 1;
                    myRefile.push_back(owner);
                }
                return false;
            });
        }
        myCount[size_t(index)] = theUsed;
        myQueue.remove(index);
    }

    // The element whose key is the exit edge of element e: the edge
    // (point g, point f) through which a strip leaves e's polygon when it
    // enters through e. With an odd count it is the element at g in e's
    // direction, with an even count the one at g in the other.
    int exitElem(int e) const
    {
        const Poly p = poly(ownerOf(e));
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
        forRun<false>(e, [&](int x) {
            alive += myCount[size_t(ownerOf(x))] != theUsed;
            return alive >= 2;
        });
        return alive;
    }

    // One extension step across the key of element key (which becomes the
    // key of the new end); the vertex count of the polygon added, or 0.
    int grow(int &key, int &parity, bool atFront, std::deque<StripPiece> &strip)
    {
        // The key is an element of the polygon the strip ended with, which
        // is used.
        int found = -1;
        forOthers(key, [&](int e) {
            const int owner = ownerOf(e);
            if (myCount[size_t(owner)] == theUsed)
                return false;
            const Poly p = poly(owner);
            if (int(e - p.firstElem >= p.n) == parity)
                return false;
            found = e;
            return true;
        });
        if (found < 0)
            return 0;
        const int q = ownerOf(found);
        const Poly p = poly(q);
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
        for (int q : myRefile) {
            myChanged[size_t(q)] = 0;
            if (myCount[size_t(q)] != theUsed)
                myQueue.file(myCount[size_t(q)], q);
        }
        myRefile.clear();
        return myQueue.pop([&](int count, int i) {
            return myCount[size_t(i)] == count && count != theUsed;
        });
    }

    // Writes the pieces' zigzags into one strip, turned as flipFacing()
    // turns it when flip is set; null when it cannot be made. Turning the
    // records as they are written spares a second pass over the strip and,
    // for an even count, the growth of its array by one record.
    GEO_PrimTriStrip *emit(const std::deque<StripPiece> &strip, int total, bool flip)
    {
        // Vertex k of the zigzag is record k unturned. A turned strip whose
        // first two vertices share a point loses its first record; else
        // record k goes to last - k, last being the final index of an odd
        // count, and an even count gains a copy of its final vertex in
        // front (the copy the turn appends before reversing).
        int count = total, last = 0;
        bool dropFirst = false;
        if (flip) {
            const StripPiece &front = strip.front();
            const GEO_PrimPoly *from = source(front.poly);
            const int second = addWrap(front.start, front.step, poly(front.poly).n);
            dropFirst = from->getFastVertex(unsigned(front.start)).getPt() ==
                        from->getFastVertex(unsigned(second)).getPt();
            if (dropFirst)
                count = total - 1;
            else if (!(total & 1))
                count = total + 1;
            last = count - 1;
        }
        GU_PrimTriStrip *out = GU_PrimTriStrip::build(myGdp, count, 0);
        if (!out)
            return nullptr;
        const int vsize = myGdp->vertexAttribs().getDataSize();
        // The strip's records lie in one array: its writable first record
        // is asked for once.
        GEO_Vertex *records = &out->GEO_Tri::getVertex(0);
        const bool turned = flip && !dropFirst;
        // Record k unturned lies at slot base + dir * k.
        const int dir = turned ? -1 : 1, base = turned ? last : dropFirst ? -1 : 0;
        int o = 0;
        size_t left = strip.size();
        for (const StripPiece &piece : strip) {
            const Poly p = poly(piece.poly);
            const int m = p.n;
            const GEO_PrimPoly *from = source(piece.poly);
            // The last two vertices of a piece are the first two of the
            // next, which writes them with its own vertex values: only the
            // last piece writes all of its own.
            const int writes = --left ? m - 2 : m;
            // Vertex k of the zigzag is start + (k + 1) / 2 steps for odd
            // k and start - k / 2 steps for even k, modulo m (the step
            // lies within -m .. m).
            int up = piece.start, down = piece.start;
            for (int k = 0; k < writes; k++) {
                int at = piece.start;
                if (k > 0)
                    at = (k & 1) ? (up = addWrap(up, piece.step, m))
                                 : (down = addWrap(down, -piece.step, m));
                const int slot = base + dir * (o + k);
                if (slot < 0)
                    continue;
                const GEO_Vertex &src = from->getFastVertex(unsigned(at));
                records[slot].setPt(src.getPt());
                if (vsize > 0)
                    records[slot].copyAttributes(src, vsize);
            }
            o += m - 2;
        }
        if (turned && count != total) {
            records[0].setPt(records[1].getPt());
            if (vsize > 0)
                records[0].copyAttributes(records[1], vsize);
        }
        return out;
    }

    GU_Detail *myGdp = nullptr;
    int myCandidates = 0;
    size_t myMostCandidates = 0;     // the most candidates there can be
    // By candidate, and one past the last, when the vertex counts differ:
    // the first element.
    Big<int> myFirst;
    Big<int> myCount;              // by candidate: the neighbour count, or theUsed
    Big<int> myPrims;              // by candidate, unless each is its own number: the primitive
    Big<int> myPoints;             // the candidates' point numbers, until the lists are built
    int myUniform = 0;             // 2n when every candidate has n vertices, else 0
    uint64_t myOwnerMul = 0;       // the reciprocal of myUniform, scaled by
    int myOwnerShift = 0;          // 2 to this power
    Big<int> myOwner;              // by element, when the counts differ
    // By element: the other element of a key list of two; theAlone for a
    // list of one; for a longer list theLongRun - lo, where myLongRuns[lo]
    // holds the number of elements listed after it.
    BigUnset<int> myLink;
    std::vector<int> myLongRuns;
    // The candidates whose count changed since the last strip started, and
    // by candidate whether it is among them.
    std::vector<int> myRefile;
    Big<unsigned char> myChanged;
    StartQueue myQueue;
    // A polygon edge as buildLists buckets it.
    struct Edge {
        int upper; // the higher point, twice, plus 1 when the edge runs down
        int elem;  // the element at its first point, direction +1
    };
    // The tables of buildLists (the buckets' bounds and edges, and the
    // element lists of the longer key lists), and of the build itself: the
    // primitives to delete, and the strip growing.
    Big<int> myStart;
    BigUnset<Edge> myBucket;
    std::vector<int> myLists[2];
    std::vector<char> myDoomed;
    std::deque<StripPiece> myStrip;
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

} // namespace gutristrip

struct GU_TriStripScratch::Tables {
    gutristrip::StripBuilder builder;
};

GU_TriStripScratch::GU_TriStripScratch() : myTables(std::make_unique<Tables>()) {}

GU_TriStripScratch::~GU_TriStripScratch() = default;

int
GU_Detail::triStrip(GU_TriStripParms &parms)
{
    using gutristrip::StripBuilder;
    using gutristrip::StripPiece;
    using gutristrip::stripPiece;
    using gutristrip::wrapIndex;
    if (parms.maxLength < 3)
        parms.maxLength = 3;
    // Without a scratch of the caller's, one of this call's own.
    std::unique_ptr<GU_TriStripScratch> own;
    if (!parms.scratch)
        own = std::make_unique<GU_TriStripScratch>();
    GU_TriStripScratch &scratch = parms.scratch ? *parms.scratch : *own;
    StripBuilder &b = scratch.myTables->builder;
    b.begin(*this);
    // The polygons used and the strips cut up, by primitive number
    // (nothing is deleted before the end, so the numbers hold).
    std::vector<char> &doomed = b.myDoomed;
    doomed.assign(numPrimitives(), 0);

    // Room for a mesh of quadrilaterals without a counting pass over the
    // primitives: pages of the reserve that are never written cost
    // nothing, and longer polygons grow the table.
    b.reserve(numPrimitives(), 4 * size_t(numPrimitives()));
    // Closed polygons of three or more vertices; others stay as they are
    // (a closed polygon without vertices has no strip arithmetic, one of a
    // single vertex would take the strip's count down by one, and one of
    // two adds no vertex of its own to a strip and would be lost with the
    // polygons used).
    // The candidates come in the group's order: the member order of an
    // ordered group, else the order of the primitive list.
    auto consider = [&](GEO_Primitive *prim) {
        const unsigned i = unsigned(prim->getNum());
        // Each primitive once, and only those of this detail.
        if (prim->getTypeId() != GEOPRIMPOLY || i >= numPrimitives() || primitive(i) != prim ||
            doomed[i])
            return;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() && poly->getFastVertexCount() >= 3 &&
            b.hasRoomFor(poly->getFastVertexCount())) {
            b.addCandidate(poly, int(i));
            // Every candidate ends in a strip: the start queue hands out
            // each one that no strip has taken.
            doomed[i] = 1;
        }
    };
    if (parms.group) {
        const GB_ElementList &list = primitiveList();
        for (GB_Element *e = list.head(parms.group); e; e = list.next(e, parms.group))
            consider(static_cast<GEO_Primitive *>(e));
    } else {
        for (unsigned i = 0; i < numPrimitives(); i++)
            consider(primitive(i));
    }
    b.buildLists();
    b.myQueue.init(size_t(b.candidates()));
    if (!b.myQueue.ready())
        return 0;
    for (int k = 0; k < b.candidates(); k++)
        b.myQueue.file(b.myCount[size_t(k)], k);

    std::deque<StripPiece> &strip = b.myStrip;
    // A long strip is cut as soon as it is made, so its pieces follow it
    // in the primitive list, ahead of the strips made after it. The pieces
    // share two vertices; every piece at an odd offset turns to keep the
    // facing of its triangles.
    auto cut = [&](GEO_PrimTriStrip *out) {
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
    };

    for (int start = b.nextStart(); start >= 0; start = b.nextStart()) {
        const StripBuilder::Poly p = b.poly(start);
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
        GEO_PrimPoly *startPoly = b.source(start);
        b.use(start);
        for (int r; (r = b.grow(frontKey, frontParity, true, strip)) != 0;)
            total += r - 2;
        for (int r; (r = b.grow(backKey, backParity, false, strip)) != 0;)
            total += r - 2;
        GEO_PrimTriStrip *out = b.emit(strip, int(total), frontParity == 1);
        if (!out)
            continue;
        out->copyAttributes(*startPoly);
        copyPrimitiveGroups(*startPoly, *out);
        if (parms.constrainLength && out->getVertexCount() > parms.maxLength)
            cut(out);
    }

    GUdeleteMarkedPrimitives(*this, doomed);
    return 0;
}
