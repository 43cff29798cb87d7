// Converting the primitives of a detail to another type: the driver with
// its working groups and batched deletions, grids of quadrilaterals turned
// into one hull, and the per-primitive pass.

#include "gu/GU_Detail.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_DeleteMarked.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_Primitive.h"
#include "gu/meta/GU_MetaPolygonizer.h"
#include "sys/SYS_LargeBlock.h"
#include "util/UT_Interrupt.h"

namespace {

// Converted primitives between two flushes of the delete groups.
const int theBatchSize = 8192;

// A name of the form prefix%x suffix with the lowest counter not yet taken
// in the list.
std::string
freeName(const GB_GroupList &list, const char *prefix)
{
    char buf[64];
    for (unsigned i = 0;; i++) {
        std::snprintf(buf, sizeof(buf), "%s%x__", prefix, i);
        if (!list.find(buf))
            return buf;
    }
}

} // namespace

namespace {

// The tables run to tens of bytes a polygon: held in large blocks, a table
// of millions is backed by huge pages, and its first touch costs a page
// fault per huge page instead of one per small page.
template <typename T> using Big = std::vector<T, SYS_LargeBlockAllocator<T>>;

// One grid of four-sided polygons into one hull, on flat tables: the
// candidate polygons (the members of a group in group order, or the first
// primitives of the detail) are numbered 0..M-1 in that order and the
// polygons at each point are listed in one array, so that finding the
// polygon across an edge looks at a handful of candidates. The first
// candidate in member order wins, as a search over the group in its order
// would find it. The first four points of each polygon are read once into
// a table, so that the walks and the deletion do not go through the
// polygons' vertices again.
class HullBuilder {
public:
    HullBuilder(GU_Detail &gdp, GU_ConvertParms &parms, int keepSources)
        : myGdp(gdp), myParms(parms), myKeep(keepSources != 0), myIntr(parms.interrupt)
    {
    }

    // group null: the primitives [0, limit) of the detail.
    int build(const GB_PrimitiveGroup *group, unsigned limit);

private:
    enum Flag : unsigned char {
        ROW_MET = 1,  // reached by a walk along the first polygon's rows
        COL_MET = 2,  // reached by a walk along its columns
        OUT_OF_WORK = 4,
        USED = 8,     // a source of the hull
        SHORT = 16,   // fewer than four vertices
        LONG = 32,    // more than four vertices
        SHAPE = SHORT | LONG,
    };
    GEO_PrimPoly *poly(int i) const
    {
        return myGroup ? myPolys[size_t(i)] : static_cast<GEO_PrimPoly *>(myGdp.primitive(unsigned(i)));
    }
    // A null point is -1: it matches another null point and nothing else.
    static int pointNum(const GEO_PrimPoly *p, int k)
    {
        const GEO_Point *pt = p->getFastVertex(unsigned(k)).getPt();
        return pt ? pt->getNum() : -1;
    }
    // The first four vertices' points of a polygon of four or more.
    int vertexPoint(int i, int k) const { return myQuads[4 * size_t(i) + size_t(k)]; }
    bool isShort(int i) const { return (myFlags[size_t(i)] & SHORT) != 0; }
    bool uses(int i, int pt) const
    {
        if (myFlags[size_t(i)] & SHAPE) {
            const GEO_PrimPoly *p = poly(i);
            for (int k = 0, n = int(p->getFastVertexCount()); k < n; k++)
                if (pointNum(p, k) == pt)
                    return true;
            return false;
        }
        const int *q = &myQuads[4 * size_t(i)];
        return q[0] == pt || q[1] == pt || q[2] == pt || q[3] == pt;
    }
    // Calls fn with each vertex's point number (not the null ones).
    template <typename Fn> void forPoints(int i, Fn fn) const
    {
        if (myFlags[size_t(i)] & SHAPE) {
            const GEO_PrimPoly *p = poly(i);
            for (int k = 0, n = int(p->getFastVertexCount()); k < n; k++)
                if (const int pt = pointNum(p, k); pt >= 0)
                    fn(pt);
            return;
        }
        for (int k = 0; k < 4; k++)
            if (const int pt = myQuads[4 * size_t(i) + size_t(k)]; pt >= 0)
                fn(pt);
    }
    // The candidate's first four points and its shape read into the
    // tables; false when it is not a polygon.
    bool read(const GEO_Primitive *prim)
    {
        if (prim->getTypeId() != GEOPRIMPOLY)
            return false;
        const auto *p = static_cast<const GEO_PrimPoly *>(prim);
        const int n = int(p->getFastVertexCount());
        int q[4];
        for (int k = 0; k < 4; k++)
            q[k] = k < n ? pointNum(p, k) : -1;
        myQuads.insert(myQuads.end(), q, q + 4);
        myFlags.push_back(n == 4 ? 0 : n < 4 ? SHORT : LONG);
        return true;
    }
    int primNum(int i) const { return myGroup ? myNums[size_t(i)] : i; }
    void resetFlags()
    {
        for (unsigned char &f : myFlags)
            f &= SHAPE;
    }
    bool inWork(int i) const { return !(myFlags[size_t(i)] & OUT_OF_WORK); }
    bool startsLater(int i, int row) const
    {
        if (row < 0)
            return false;
        const auto at = myStartRow.find(i);
        return at != myStartRow.end() && at->second > row;
    }
    bool poll()
    {
        if (!myStopped && (++myPolls & 255u) == 0 && myIntr.opInterrupt())
            myStopped = true;
        return myStopped;
    }
    int across(int p, int a, int b, int c, int d, int row = -1);
    int walk(int start, int a, int b, int c, int d, Flag bit, int &count);
    void walkClosingRow(int start);
    bool walkRows(std::vector<int> &starts);
    GEO_Hull *newHull();
    void placePoints(GEO_Hull &mesh);
    void commitInPlace(GEO_Hull &mesh);

    GU_Detail &myGdp;
    GU_ConvertParms &myParms;
    bool myKeep;
    GU_Poll myIntr;
    unsigned myPolls = 0;
    bool myStopped = false;
    bool myFailed = false;

    const GB_PrimitiveGroup *myGroup = nullptr;
    std::vector<GEO_PrimPoly *> myPolys; // the members of a group
    Big<int> myNums;                     // their primitive numbers
    int myCount = 0;
    // Written in order and read near where they were written: held in
    // plain memory, whose pages a new block does not have to be given
    // fresh (a huge page first touched costs more than the reads gain).
    std::vector<int> myQuads; // four point numbers a polygon
    Big<int> myUserFirst; // users of point k: [first[k], first[k + 1])
    std::vector<int> myUsers;
    Big<unsigned char> myFlags;
    // The point numbers of the grid, a grid column at a time: position
    // (r, c) at c * (C + 1) + r. The rows are walked side by side, so that
    // each step of the walk writes the next entry.
    Big<int> myGrid;
    // While the rows are walked side by side: the row each row start
    // begins (the only polygons out of the work set then).
    std::unordered_map<int, int> myStartRow;
    int myR = 0, myC = 0;
    bool myWrapU = false, myWrapV = false;
};

// The polygon across the edge (a, b) of p: the first member in the work
// set that uses p's points a and b but neither c nor d. A row given: the
// walk of that row asks, and the starts of later rows count as in the
// work set, as they were before their rows were walked.
int
HullBuilder::across(int p, int a, int b, int c, int d, int row)
{
    if (isShort(p))
        return -1;
    const int qa = vertexPoint(p, a), qb = vertexPoint(p, b);
    const int qc = vertexPoint(p, c), qd = vertexPoint(p, d);
    if (qa < 0 || poll())
        return -1;
    // Whether member i is among the users of point q (a list in member
    // order, so that no polygon's vertices are read).
    auto listed = [&](int q, int i) {
        for (int j = myUserFirst[size_t(q)]; j < myUserFirst[size_t(q) + 1]; j++)
            if (myUsers[size_t(j)] >= i)
                return myUsers[size_t(j)] == i;
        return false;
    };
    for (int j = myUserFirst[size_t(qa)]; j < myUserFirst[size_t(qa) + 1]; j++) {
        const int cand = myUsers[size_t(j)];
        if ((qb >= 0 ? listed(qb, cand) : uses(cand, qb)) && !(qc >= 0 && listed(qc, cand)) &&
            !(qd >= 0 && listed(qd, cand)) && (inWork(cand) || startsLater(cand, row)))
            return cand;
    }
    return -1;
}

// Walks from start across the edge (a, b) of each polygon, taking the
// polygons out of the work set and marking them with bit (count counts the
// newly marked ones), and answers the last one reached.
int
HullBuilder::walk(int start, int a, int b, int c, int d, Flag bit, int &count)
{
    int cur = start;
    for (;;) {
        if (isShort(cur) || poll()) {
            myFailed = true;
            return cur;
        }
        unsigned char &f = myFlags[size_t(cur)];
        f |= OUT_OF_WORK;
        if (!(f & bit)) {
            f |= bit;
            count++;
        }
        if (vertexPoint(cur, a) == vertexPoint(cur, b))
            return cur;
        const int next = across(cur, a, b, c, d);
        if (next < 0)
            return cur;
        cur = next;
    }
}

// The row that closes a grid wrapped across its rows: its polygons are
// sources of the hull, its points are the first row's.
void
HullBuilder::walkClosingRow(int start)
{
    myFlags[size_t(start)] |= OUT_OF_WORK;
    int cur = start;
    for (int c = 0; c <= myR && cur >= 0; c++) {
        if (poll() || isShort(cur)) {
            myFailed = true;
            return;
        }
        myFlags[size_t(cur)] |= USED;
        if (c < myR - 1)
            cur = across(cur, 2, 3, 0, 1);
    }
    if (myWrapU && cur >= 0) {
        const int shut = across(cur, 2, 3, 0, 1);
        if (shut >= 0)
            myFlags[size_t(shut)] |= USED;
    }
}

// The rows walked side by side from their starts, a grid column at a time.
// A row of the grid runs across the order the polygons were made in (a
// grid built row by row makes each hull row a column of polygons), so
// that one row after another would step to a polygon, users and flags on
// a new cache line at every step; side by side, the steps of neighbouring
// rows read neighbouring polygons. False when a row meets a polygon of
// fewer than four vertices or the walk is interrupted.
bool
HullBuilder::walkRows(std::vector<int> &cur)
{
    const size_t stride = size_t(myC) + 1;
    for (int c = 0; c <= myR; c++)
        for (int r = 0; r < int(cur.size()); r++) {
            int &p = cur[size_t(r)];
            // A row that ended early leaves its grid positions empty.
            if (p < 0)
                continue;
            if (poll() || isShort(p))
                return false;
            myFlags[size_t(p)] |= USED;
            myGrid[size_t(c) * stride + size_t(r)] =
                r < myC ? vertexPoint(p, c < myR ? 1 : 2) : vertexPoint(p, c < myR ? 0 : 3);
            if (c < myR - 1)
                p = across(p, 2, 3, 0, 1, r);
        }
    if (myWrapU)
        for (int r = 0; r < int(cur.size()); r++)
            if (cur[size_t(r)] >= 0) {
                const int shut = across(cur[size_t(r)], 2, 3, 0, 1, r);
                if (shut >= 0)
                    myFlags[size_t(shut)] |= USED;
            }
    return true;
}

// The hull, without points. A spline surface's counts must suit its orders
// (a wrapped direction without end interpolation); when they do not, null
// and the polygons go to the per-primitive pass.
GEO_Hull *
HullBuilder::newHull()
{
    const unsigned hullType = unsigned(myParms.toType);
    const int orderU = myParms.linear ? 2 : myParms.orderU;
    const int orderV = myParms.linear ? 2 : myParms.orderV;
    if (hullType == GEOPRIMNURBSURF)
        return GU_PrimNURBMesh::build(&myGdp, myC + 1, myR + 1, orderU, orderV, myWrapU, myWrapV,
                                      !myWrapU, !myWrapV, myParms.surfaceType, 0);
    if (hullType == GEOPRIMBEZSURF)
        return GU_PrimBezierMesh::build(&myGdp, myC + 1, myR + 1, orderU, orderV, myWrapU,
                                        myWrapV, myParms.surfaceType, 0);
    return GU_PrimMesh::build(&myGdp, myC + 1, myR + 1, myParms.surfaceType, myWrapU, myWrapV, 0,
                              myParms.interrupt);
}

// The hull's vertices on copies of the grid's points, appended in grid
// order (the sources and their points stay for the caller to delete).
void
HullBuilder::placePoints(GEO_Hull &mesh)
{
    const int pointBytes = myGdp.pointAttribs().getDataSize();
    const size_t stride = size_t(myC) + 1;
    for (int r = 0; r <= myC; r++)
        for (int c = 0; c <= myR; c++) {
            const GEO_Point *src = myGdp.point(unsigned(myGrid[size_t(c) * stride + size_t(r)]));
            GEO_Point *p = myGdp.appendPoint();
            p->setPos(src->getPos());
            if (pointBytes > 0)
                p->getData().copy(src->getData(), pointBytes);
            mesh(unsigned(r), unsigned(c)).setPt(p);
        }
}

// The sources deleted and the hull placed in one pass over each list,
// without working groups: the points that deleting the sources would free
// (used by a source and by no other primitive) move to the end of the
// point list, in grid order, as the hull's own points, and every other
// grid position gets a copy. The lists come out as a copy per grid
// position and a deletion of the sources with their freed points would
// leave them: the other points in their order, then the hull's points.
void
HullBuilder::commitInPlace(GEO_Hull &mesh)
{
    const unsigned nPts = myGdp.numPoints();
    const unsigned nPrims = myGdp.numPrimitives();
    // 1: used by a source; 2: used by a primitive that stays; 4: taken by
    // the hull.
    Big<unsigned char> use(nPts, 0);
    std::vector<char> source(nPrims, 0);
    for (int i = 0; i < myCount; i++)
        if (myFlags[size_t(i)] & USED) {
            source[size_t(primNum(i))] = 1;
            forPoints(i, [&](int pt) { use[size_t(pt)] |= 1; });
        }
    const GB_Primitive *hull = &mesh;
    for (unsigned i = 0; i < nPrims; i++) {
        if (source[i])
            continue;
        const GEO_Primitive *prim = myGdp.primitive(i);
        if (prim == hull)
            continue;
        for (int k = 0, n = prim->getVertexCount(); k < n; k++)
            if (const GEO_Point *pt = prim->getVertex(unsigned(k)).getPt())
                use[size_t(pt->getNum())] |= 2;
    }

    // The points that stay keep the front of the list and the hull's
    // follow in grid order, so that each hull point is numbered as it is
    // placed.
    unsigned freed = 0;
    for (unsigned i = 0; i < nPts; i++)
        freed += use[i] == 1;
    const size_t base = nPts - freed;

    // The hull's points: a freed point the first time the grid names it,
    // a copy otherwise (the two are alike but for the list they came
    // from). The grid is placed in bands of a few hull rows, a grid column
    // at a time: a grid built row by row has each band's points of one
    // column side by side in memory, where a whole hull row would step
    // through the points a source row apart.
    const int pointBytes = myGdp.pointAttribs().getDataSize();
    const unsigned words = unsigned(myGdp.pointGroups().maskWordCount());
    const size_t stride = size_t(myC) + 1, cols = size_t(myR) + 1;
    const int band = 16;
    for (int r0 = 0; r0 <= myC; r0 += band) {
        const int r1 = std::min(myC + 1, r0 + band);
        for (int c = 0; c <= myR; c++) {
            // The band's points two grid columns on.
            if (c + 2 <= myR)
                for (int r = r0; r < r1; r++)
                    __builtin_prefetch(myGdp.point(unsigned(myGrid[size_t(c + 2) * stride + size_t(r)])));
            for (int r = r0; r < r1; r++) {
                const unsigned n = unsigned(myGrid[size_t(c) * stride + size_t(r)]);
                GEO_Point *src = myGdp.point(n);
                GEO_Point *p;
                if (use[n] == 1) {
                    use[n] = 5;
                    p = src;
                    // As a new point: in no point group.
                    if (words)
                        p->clearMask(words);
                } else {
                    p = myGdp.appendPoint();
                    p->setPos(src->getPos());
                    if (pointBytes > 0)
                        p->getData().copy(src->getData(), pointBytes);
                }
                p->setNum(int(base + size_t(r) * cols + size_t(c)));
                mesh(unsigned(r), unsigned(c)).setPt(p);
            }
        }
    }
    if (words)
        for (GB_Group *g = myGdp.pointGroups().head(); g; g = GB_GroupList::following(g))
            g->noteChange();

    GUdeleteMarkedPrimitives(myGdp, source);

    // The points: those that stay in their order, then the hull's in grid
    // order. The freed points not taken go.
    UT_PtrArray &a = myGdp.pointList().array();
    unsigned out = 0;
    for (unsigned i = 0; i < nPts; i++) {
        if (use[i] == 1 || use[i] == 5) {
            if (use[i] == 1)
                delete static_cast<GEO_Point *>(a[i]);
            continue;
        }
        if (out != i) {
            a[out] = a[i];
            static_cast<GB_Element *>(a[out])->setNum(int(out));
        }
        out++;
    }
    for (int r = 0; r <= myC; r++)
        for (int c = 0; c <= myR; c++)
            a[out++] = mesh(unsigned(r), unsigned(c)).getPt();
    for (unsigned i = out; i < a.count(); i++)
        a[i] = nullptr;
    a.removeNulls();
}

int
HullBuilder::build(const GB_PrimitiveGroup *group, unsigned limit)
{
    const unsigned hullType = unsigned(myParms.toType);
    if (!(myParms.fromTypes & GEOPRIMPOLY) ||
        (hullType != GEOPRIMMESH && hullType != GEOPRIMNURBSURF && hullType != GEOPRIMBEZSURF))
        return 0;
    myGroup = group;
    // The candidates' types, points and shapes in one pass over them:
    // after it only the group bits of the sources (for a hull that joins
    // groups) and their deletion go back to the primitives.
    GB_ElementList &prims = myGdp.primitiveList();
    const unsigned most = group ? myGdp.numPrimitives() : std::min(limit, myGdp.numPrimitives());
    myQuads.reserve(4 * size_t(most));
    myFlags.reserve(most);
    if (group) {
        myNums.reserve(most);
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
            auto *prim = static_cast<GEO_Primitive *>(e);
            if (!read(prim))
                return 0;
            myPolys.push_back(static_cast<GEO_PrimPoly *>(prim));
            myNums.push_back(prim->getNum());
        }
        myCount = int(myPolys.size());
    } else {
        // The primitives, their vertex arrays and their points lie where
        // the geometry pool put them, not in list order: each is asked for
        // a few polygons ahead, the primitive first, then its vertices once
        // it has come in, then their points once those have.
        for (unsigned i = 0; i < most; i++) {
            if (!read(myGdp.primitive(i)))
                return 0;
        }
        myCount = int(most);
    }
    const int M = myCount;
    if (M < 2)
        return 0;

    myGdp.pointAttribs().destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL);

    // The users of each point in member order: counted, summed into the
    // ends of the runs, then filled from the last member back so that each
    // end moves down to its run's start.
    const size_t nPts = myGdp.numPoints();
    myUserFirst.assign(nPts + 1, 0);
    size_t total = 0;
    for (int i = 0; i < M; i++)
        forPoints(i, [&](int pt) {
            myUserFirst[size_t(pt)]++;
            total++;
        });
    for (size_t k = 1; k < nPts; k++)
        myUserFirst[k] += myUserFirst[k - 1];
    myUserFirst[nPts] = int(total);
    myUsers.resize(total);
    for (int i = M; i-- > 0;)
        forPoints(i, [&](int pt) { myUsers[size_t(--myUserFirst[size_t(pt)])] = i; });

    // The two walks through the first polygon give the counts and the
    // wraps.
    int rows = 0, cols = 0;
    const int s = 0;
    const int e1 = walk(s, 0, 1, 2, 3, ROW_MET, rows);
    const int e2 = myFailed ? s : walk(s, 2, 3, 0, 1, ROW_MET, rows);
    const int f1 = myFailed ? s : walk(e1, 1, 2, 0, 3, COL_MET, cols);
    const int f2 = myFailed ? s : walk(e1, 3, 0, 1, 2, COL_MET, cols);
    if (myFailed)
        return 0;
    myWrapU = vertexPoint(e1, 1) == vertexPoint(e2, 2) && vertexPoint(e1, 0) == vertexPoint(e2, 3);
    myWrapV = vertexPoint(f1, 1) == vertexPoint(f2, 0) && vertexPoint(f1, 2) == vertexPoint(f2, 3);
    myR = myWrapU ? rows - 1 : rows;
    myC = myWrapV ? cols - 1 : cols;
    if (myR < 1 || myC < 1)
        return 0;

    // The grid, row by row from the far end of the first walk.
    myGrid.assign(size_t(myC + 1) * size_t(myR + 1), -1);
    // The starts of the rows first (the last two rows start at the same
    // polygon), each out of the work set from its row on, then the rows.
    resetFlags();
    std::vector<int> starts;
    int rowStart = f1;
    for (int r = 0; r <= myC && !myFailed; r++) {
        myFlags[size_t(rowStart)] |= OUT_OF_WORK;
        myStartRow.emplace(rowStart, r);
        starts.push_back(rowStart);
        if (r < myC - 1)
            rowStart = across(rowStart, 0, 3, 1, 2);
        if (rowStart < 0)
            myFailed = true;
    }
    if (!myFailed && !walkRows(starts))
        myFailed = true;
    myStartRow.clear();
    if (!myFailed && myWrapV) {
        const int shut = across(rowStart, 0, 3, 1, 2);
        if (shut >= 0)
            walkClosingRow(shut);
    }
    for (int p : myGrid)
        myFailed = myFailed || p < 0;
    if (myFailed)
        return 0;
    myUsers = std::vector<int>();
    myUserFirst = Big<int>();

    GEO_Hull *mesh = newHull();
    if (!mesh)
        return 0;
    auto isUsed = [&](int i) { return (myFlags[size_t(i)] & USED) != 0; };
    // The groups the hull joins, read while the sources are there.
    GB_PrimitiveGroupList &groups = myGdp.primitiveGroups();
    if (myParms.keepGroups && groups.head()) {
        // The union of the sources' group bits, in one pass over the
        // sources whatever the number of groups.
        unsigned words = 0;
        for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
            words = std::max(words, unsigned(g->maskWord()) + 1);
        std::vector<unsigned> in(words, 0u);
        for (int i = 0; i < M; i++)
            if (isUsed(i)) {
                const GB_GroupMask &m = poly(i)->mask();
                for (unsigned w = 0; w < words; w++)
                    in[w] |= m.word(w);
            }
        for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g))
            if (g != group && (in[size_t(g->maskWord())] & g->maskBit()))
                g->add(mesh);
    }
    // Without ordered groups the sources and their points go in one pass
    // each; otherwise the copies and the group deletion keep the ordered
    // groups' entry lists. The placement is not interrupted: it is one
    // linear pass, and stopping it half way would leave a hull with part
    // of its vertices at the origin beside the polygons it was made from.
    // An interrupt is seen by the walks before and by the pass after.
    const bool inPlace = !myKeep && !myGdp.pointGroups().orderedCount() &&
                         !groups.orderedCount();
    if (inPlace)
        commitInPlace(*mesh);
    else
        placePoints(*mesh);

    if (auto *spline = dynamic_cast<GEO_SplineSurface *>(mesh)) {
        spline->checkRational(1);
        if (auto *g = dynamic_cast<GU_SplineSurface *>(GUprimitive(mesh))) {
            if (myParms.orderU > spline->getUOrder())
                g->raiseOrderU(myParms.orderU);
            if (myParms.orderV > spline->getVOrder())
                g->raiseOrderV(myParms.orderV);
        }
    }
    if (inPlace)
        return 1;
    if (myKeep) {
        if (group)
            for (int i = 0; i < M; i++)
                if (isUsed(i))
                    const_cast<GB_PrimitiveGroup *>(group)->remove(poly(i));
        return 1;
    }
    GB_PrimitiveGroup *used = groups.newWorkingGroup("_gu_convert_usedpolys_", 1);
    for (int i = 0; i < M; i++)
        if (isUsed(i))
            used->add(poly(i));
    myGdp.deletePrimitives(*used, 1);
    groups.destroyGroup(used);
    return 1;
}

} // namespace

GB_PointGroup *
GU_ConvertParms::getDeletePointGroup(GU_Detail *detail)
{
    if (!detail || deletePointGroup)
        return deletePointGroup;
    GB_PointGroupList &list = detail->pointGroups();
    deletePointGroup = list.newGroup(freeName(list, "__gu_convert_delpts").c_str(), 0);
    return deletePointGroup;
}

GB_PrimitiveGroup *
GU_ConvertParms::getDeletePrimGroup(GU_Detail *detail)
{
    if (!detail || deletePrimGroup)
        return deletePrimGroup;
    GB_PrimitiveGroupList &list = detail->primitiveGroups();
    deletePrimGroup = list.newGroup(freeName(list, "__gu_convert_delprims").c_str(), 0);
    return deletePrimGroup;
}

void
GU_Detail::convert(GU_ConvertParms &parms)
{
    convertPrimitives(parms, 0);
}

void
GU_Detail::convertNew(GU_ConvertParms &parms)
{
    convertPrimitives(parms, 1);
}

void
GU_Detail::convertPrimitives(GU_ConvertParms &parms, int keepSources)
{
    if (parms.toType == -1)
        return;
    GU_Poll intr(parms.interrupt);
    GB_PrimitiveGroup *all = nullptr;
    GB_PointGroup *delPoints = nullptr;
    GB_PrimitiveGroup *delPrims = nullptr;
    if (intr.opStart("Converting gdp")) {
        parms.deletePointGroup = nullptr;
        parms.deletePrimGroup = nullptr;
        // Without a group the hulls take from every primitive but the
        // hulls already made (the last ones, as each hull is appended and
        // its sources deleted), so that no working group has to be made
        // for a detail that becomes hulls whole. Kept sources stay in the
        // list and are told apart by a group.
        if (!parms.group && keepSources) {
            all = primitiveGroups().newWorkingGroup("__gu_convert_all__", 1);
            primitiveGroups().fillGroup(*all);
            parms.group = all;
        }
        unsigned hulls = 0;
        for (;;) {
            HullBuilder b(*this, parms, keepSources);
            if (!b.build(parms.group, numPrimitives() - hulls))
                break;
            hulls++;
        }
        // The group is made before the metaballs are converted: their
        // surfaces are appended and must not meet the per-primitive pass.
        if (!parms.group && numPrimitives() > hulls) {
            all = primitiveGroups().newWorkingGroup("__gu_convert_all__", 1);
            for (unsigned i = 0, n = numPrimitives() - hulls; i < n; i++)
                all->add(primitive(i));
            parms.group = all;
        }
        convertMetaballs(parms, keepSources);
        // A group left empty by the hulls needs no pass.
        if (parms.group && primitiveList().head(parms.group)) {
            delPoints = parms.getDeletePointGroup(this);
            delPrims = parms.getDeletePrimGroup(this);
        }

        // Sources are deleted in batches so the primitive list is compacted
        // once per batch. An interrupt still flushes what was converted, so
        // no source is left beside its conversion.
        auto flush = [&]() {
            deletePrimitives(*delPrims, 0);
            primitiveGroups().clearGroup(*delPrims);
            removeUnusedPoints(delPoints);
            pointGroups().clearGroup(*delPoints);
        };
        GB_PrimitiveGroup *group = parms.group;
        GB_ElementList &prims = primitiveList();
        GB_Element *last = delPrims ? prims.tail(group) : nullptr;
        int converted = 0;
        int visited = 0;
        for (GB_Element *e = delPrims ? prims.head(group) : nullptr; e;) {
            GB_Element *next = e == last ? nullptr : prims.next(e, group);
            if (++visited % 33 == 0 && intr.opInterrupt()) {
                flush();
                break;
            }
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            GU_Primitive *gu = GUprimitive(prim);
            if (gu && (prim->getTypeId() & parms.fromTypes) && !prim->isDegenerate()) {
                if (keepSources) {
                    gu->convertNew(parms);
                } else {
                    gu->convert(parms, delPoints);
                    converted++;
                }
            }
            if (converted > theBatchSize || !next) {
                flush();
                converted = 0;
            }
            e = next;
        }
        parms.deletePointGroup = nullptr;
        parms.deletePrimGroup = nullptr;
    }
    intr.opEnd();
    if (all) {
        primitiveGroups().destroyGroup(all);
        parms.group = nullptr;
    }
    if (delPrims)
        destroyPrimitiveGroup(delPrims);
    if (delPoints)
        destroyPointGroup(delPoints);
}

GEO_PrimPoly *
GU_Detail::findPolygonWithEdge(GU_Detail *detail, const GB_PrimitiveGroup *group,
                               const GEO_Point *a, const GEO_Point *b, const GEO_Point *notC,
                               const GEO_Point *notD, UT_Interrupt *interrupt)
{
    if (!detail)
        return nullptr;
    GU_Poll intr(interrupt);
    GEO_PrimPoly *found = nullptr;
    unsigned steps = 0;
    if (intr.opStart("Searching polygons")) {
        const GB_ElementList &prims = detail->primitiveList();
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
            if ((++steps & 255u) == 0 && intr.opInterrupt())
                break;
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            if (prim->getTypeId() != GEOPRIMPOLY)
                continue;
            bool hasA = false, hasB = false, bad = false;
            int n = prim->getVertexCount();
            for (int i = 0; i < n && !bad; i++) {
                const GEO_Point *p = prim->getVertex(unsigned(i)).getPt();
                if ((++steps & 255u) == 0 && intr.opInterrupt()) {
                    bad = true;
                    steps = ~0u;
                    break;
                }
                hasA = hasA || p == a;
                hasB = hasB || p == b;
                bad = (notC && p == notC) || (notD && p == notD);
            }
            if (steps == ~0u)
                break;
            if (!bad && hasA && hasB) {
                found = static_cast<GEO_PrimPoly *>(prim);
                break;
            }
        }
    }
    intr.opEnd();
    return found;
}

int
GU_Detail::setupHull(GU_ConvertParms &parms, int keepSources)
{
    if (!parms.group)
        return 0;
    HullBuilder b(*this, parms, keepSources);
    return b.build(parms.group, 0);
}

int
GU_Detail::convertMetaballs(GU_ConvertParms &parms, int keepSources)
{
    const unsigned metaTypes = 0xff00000u;
    if (!(parms.fromTypes & metaTypes) || !(parms.toType & GEOPRIMPOLY))
        return -1;
    GB_PrimitiveGroupList &groups = primitiveGroups();
    GB_PrimitiveGroup *meta = groups.newWorkingGroup("__gu_convert_meta__", 1);
    if (!meta)
        return -1;
    // The metaballs to convert leave the group, so that the per-primitive
    // pass does not see them again.
    GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.head(parms.group); e;) {
        GB_Element *next = prims.next(e, parms.group);
        if (static_cast<GEO_Primitive *>(e)->castToMetaPrim()) {
            meta->add(e);
            if (parms.group)
                parms.group->remove(e);
        }
        e = next;
    }
    const unsigned before = numPrimitives();
    const float lod = parms.useDivisions ? float(parms.lodU.divisions) : parms.lodU.lod;
    GU_MetaClusterList clusters("mcluster", 1);
    clusters.build(this, meta);
    for (int i = clusters.entries() - 1; i >= 0; i--)
        polygonizeMetaballs(this, lod, clusters.getGroup(i), parms.interrupt);
    // The cluster groups only serve this conversion: left in the detail,
    // every conversion would add a new set of hidden groups that nothing
    // reads, piling up on a detail converted again and again.
    for (int i = clusters.entries() - 1; i >= 0; i--)
        if (GB_PrimitiveGroup *g = clusters.getGroup(i))
            destroyPrimitiveGroup(g);
    clusters.clear();
    const unsigned made = numPrimitives() - before;
    // The surfaces join every group that any converted metaball was in.
    if (parms.keepGroups && made) {
        for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
            if (g == meta)
                continue;
            bool shared = false;
            for (GB_Element *e = prims.head(meta); e && !shared; e = prims.next(e, meta))
                shared = g->contains(e);
            if (shared)
                for (unsigned i = before; i < numPrimitives(); i++)
                    g->add(primitive(i));
        }
    }
    if (!keepSources)
        deletePrimitives(*meta, 1);
    destroyPrimitiveGroup(meta);
    return int(made);
}
