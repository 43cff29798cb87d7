/*
 * Reduces the triangle count of a detail by collapsing edges in order of cost. Reducer::run copies
 * the selected triangles into its own points, triangles and edges, sums the triangles' planes into
 * a quadric per point, and puts the edges in a heap. It then pops the cheapest edge, merges its
 * point b into a and reprices the edges around a, until the target is reached or the remaining
 * edges are too dear. Removed polygons gather in a group and leave the detail in one step at the
 * end, after any swaps of locked triangles.
 */
#include "gu/poly/GU_PolyReduce.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quadric.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

namespace GU_PolyReduceWork {

// Locked edges cost more than the stop limit, so once one reaches the top of the heap the main
// loop ends.
const float LOCKED_COST = 1e21f;
const float STOP_COST = 1e20f;
const char *const DELETE_GROUP = "__gu_polyreducegroup";

// The point minimising the error of q: the last column of the inverse of
// the matrix of the quadric's first three rows completed by (0, 0, 0, 1);
// 0 when that matrix is singular at tolerance 1e-4.
int quadricMinimum(const UT_Quadric &q, float out[3])
{
    UT_Matrix4 m;
    // The quadric is symmetric and its coefficients are numbered along the upper triangle, so
    // entry (1, 0) reuses coefficient 1 of entry (0, 1).
    const int row[3][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            m(r, c) = q.coefficient(row[r][c]);
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    m(3, 3) = 1;
    // invert answers nonzero on failure, the opposite of this function's own result.
    if (m.invert(1e-4f))
        return 0;
    for (int i = 0; i < 3; i++)
        out[i] = m(i, 3);
    return 1;
}

// One record is shared by the edge lists of both end points and by the heap, so a change to a or b
// is seen in all of them. Records are never freed one by one; an edge that is no longer needed is
// made degenerate instead.
struct Edge {
    float target[3] = {0, 0, 0};
    int a = 0, b = 0;       // point numbers, a < b (a == b: degenerate)
    int targetPoint = -1;   // input point number of the target
    int heapIndex = 0;      // 0: not in the heap
    int count = 0;          // triangles using the edge
    float cost = 0;
};

// Indexed by point number. After a collapse the entry of a stands for the merged point, and the
// lists of b are empty.
struct Vertex {
    std::vector<int> tris;
    std::vector<Edge *> edges;
    GEO_Point *point = nullptr;
    UT_Quadric quadric;
    // 0 locks the point: an edge with one locked end collapses onto that end, and a merged point
    // is free only if both its points were.
    int free = 1;
    float pos[3] = {0, 0, 0};
    // Starts as the point number and is replaced at every collapse. With 100 points the first
    // merged point gets id 100.
    int id = 0;
    int inputPoint = 0;
};

// p holds point numbers in the vertex order of poly, which lets corner k be written straight to
// vertex k of the polygon.
struct Triangle {
    int p[3] = {-1, -1, -1}; // p[0] == -1: deleted
    float n[3] = {0, 0, 0};
    float d = 0;
    GEO_PrimPoly *poly = nullptr;

    int live() const { return p[0] >= 0; }
    int contains(int pt) const { return p[0] == pt || p[1] == pt || p[2] == pt; }
};

// Edge records in blocks of 1024, so that pointers to them stay valid.
class EdgePool {
public:
    Edge *allocate()
    {
        // Growing myBlocks moves the block pointers, not the edges, so addresses already handed
        // out hold.
        if (myBlocks.empty() || myLastCount >= BLOCK) {
            myBlocks.push_back(std::make_unique<Edge[]>(BLOCK));
            myLastCount = 0;
        }
        myCount++;
        return &myBlocks.back()[myLastCount++];
    }
    int count() const { return myCount; }
    template <typename F> void forEach(F f)
    {
        for (size_t i = 0; i < myBlocks.size(); i++) {
            // Only the last block can be part full: 1500 edges fill 1024 in the first and 476 in
            // the second.
            const int n = i + 1 == myBlocks.size() ? myLastCount : BLOCK;
            for (int k = 0; k < n; k++)
                f(&myBlocks[i][k]);
        }
    }

private:
    enum { BLOCK = 1024 };
    std::vector<std::unique_ptr<Edge[]>> myBlocks;
    int myLastCount = 0;
    int myCount = 0;
};

// A 1-based binary min-heap of edges on their cost; each edge keeps its
// own index.
class EdgeHeap {
public:
    explicit EdgeHeap(int capacity) { myNodes.reserve(size_t(capacity) + 1); myNodes.push_back(nullptr); }
    int count() const { return int(myNodes.size()) - 1; }
    // Appends without restoring the order. The caller must either heapify afterwards or push a
    // cost that no parent exceeds, as run does with locked edges.
    void push(Edge *e)
    {
        myNodes.push_back(e);
        e->heapIndex = count();
    }
    // Needs a heap that is not empty. With costs 1, 2, 3 in places 1 to 3, the 2 moves to the top,
    // the hole ends at place 2, and the 3 fills it.
    Edge *pop()
    {
        Edge *top = myNodes[1];
        top->heapIndex = 0;
        const int n = count();
        Edge *last = myNodes[size_t(n)];
        // The hole moves down along the cheaper child to a leaf, the last
        // edge still among the children it chooses from; the last edge
        // then fills it and moves up. A hole that ends on the last edge's
        // own place (that edge moved up into it) just goes.
        int hole = 1;
        for (;;) {
            const int l = hole * 2, r = l + 1;
            if (l > n)
                break;
            int c = l;
            if (r <= n && !(myNodes[l]->cost < myNodes[r]->cost))
                c = r;
            place(hole, myNodes[c]);
            hole = c;
        }
        myNodes.pop_back();
        if (hole != n) {
            place(hole, last);
            siftUp(hole);
        }
        return top;
    }
    // The edge is held aside while dearer parents move down, and is written once at the end.
    void siftUp(int i)
    {
        Edge *e = myNodes[i];
        while (i > 1) {
            Edge *parent = myNodes[i / 2];
            if (parent->cost <= e->cost)
                break;
            place(i, parent);
            i /= 2;
        }
        place(i, e);
    }
    void siftDown(int i)
    {
        const int n = count();
        Edge *e = myNodes[i];
        for (;;) {
            const int l = i * 2, r = l + 1;
            if (l > n)
                break;
            int c = l;
            if (r <= n && !(myNodes[l]->cost < myNodes[r]->cost))
                c = r;
            if (e->cost <= myNodes[c]->cost)
                break;
            place(i, myNodes[c]);
            i = c;
        }
        place(i, e);
    }
    void update(Edge *e)
    {
        // Index 0 means already popped. A degenerate edge keeps its old cost and place until it
        // comes to the top.
        const int i = e->heapIndex;
        if (i == 0 || e->a == e->b)
            return;
        if (i > 1 && myNodes[i / 2]->cost > e->cost)
            siftUp(i);
        // After a move up, place i holds the former parent, which is no dearer than what lies
        // below, so this step matters only when the cost rose.
        if (i <= count())
            siftDown(i);
    }
    void heapify()
    {
        // Starts at the last place that has a child and works back to the root, so both subtrees
        // are in order before their parent is sifted. With 7 edges it starts at place 3.
        for (int i = count() / 2; i >= 1; i--)
            siftDown(i);
    }
    int isHeap() const
    {
        for (int i = 2; i <= count(); i++)
            if (myNodes[i / 2]->cost > myNodes[i]->cost)
                return 0;
        return 1;
    }

private:
    void place(int i, Edge *e)
    {
        myNodes[size_t(i)] = e;
        e->heapIndex = i;
    }
    std::vector<Edge *> myNodes;
};

void sub(const float a[3], const float b[3], float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = a[i] - b[i];
}
void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

class Reducer {
public:
    // The heap begins empty and is replaced in run, once the number of edges is known.
    Reducer(GU_Detail &gdp, GU_PolyReduceParms &parms) : gdp(gdp), parms(parms), heap(0) {}

    void run(const GB_PrimitiveGroup *group);

private:
    void triangleNormal(Triangle &t, float n[3]) const;
    Edge *findEdge(int a, int b) const;
    void registerEdge(int a, int b);
    void addConstraint(Edge *e, float weight);
    void cost(Edge *e);
    int inversionFails(const Edge *e);
    int collapse(Edge *e);
    void blendAttributes(Vertex &va, Vertex &vb, const float t[3]);
    void swapLockedSlivers();
    int sharesEdge(const Triangle &f, const Triangle &g) const;

    GU_Detail &gdp;
    GU_PolyReduceParms &parms;
    std::vector<Vertex> verts;
    std::vector<Triangle> tris;
    EdgePool pool;
    EdgeHeap heap;
    GB_PrimitiveGroup *deleted = nullptr;
    int nextId = 0;
};

void Reducer::triangleNormal(Triangle &t, float n[3]) const
{
    const float *p0 = verts[size_t(t.p[0])].pos, *p1 = verts[size_t(t.p[1])].pos,
                *p2 = verts[size_t(t.p[2])].pos;
    float e1[3], e2[3];
    // The order of the sides sets the sign: corners (0,0,0), (1,0,0), (0,1,0) give (0, 0, -1). A
    // triangle without area keeps a zero normal, as there is no length to divide by.
    sub(p2, p0, e1);
    sub(p1, p0, e2);
    cross(e1, e2, n);
    const float len = std::sqrt(dot(n, n));
    if (len > 0)
        for (int i = 0; i < 3; i++)
            n[i] /= len;
}

Edge *Reducer::findEdge(int a, int b) const
{
    // Needs a < b, as the records are stored. Searching one end is enough because an edge is in
    // the lists of both.
    for (Edge *e : verts[size_t(a)].edges)
        if (e->a == a && e->b == b)
            return e;
    return nullptr;
}

void Reducer::registerEdge(int a, int b)
{
    if (a == b)
        return;
    if (a > b)
        std::swap(a, b);
    if (Edge *e = findEdge(a, b)) {
        // A count that stays 1 marks a border edge. Only selected triangles are counted, so the
        // rim of a selection is a border too.
        e->count++;
        return;
    }
    Edge *e = pool.allocate();
    e->a = a;
    e->b = b;
    e->count = 1;
    verts[size_t(a)].edges.push_back(e);
    verts[size_t(b)].edges.push_back(e);
}

// Adds, for each triangle around a, a plane that contains the edge direction and stands upright on
// that triangle. Moving off the edge then costs error at both ends, in proportion to weight.
void Reducer::addConstraint(Edge *e, float weight)
{
    Vertex &va = verts[size_t(e->a)], &vb = verts[size_t(e->b)];
    float dir[3];
    sub(va.pos, vb.pos, dir);
    const float len2 = dot(dir, dir);
    if (len2 > FLT_MIN && len2 != 1.0f) {
        const float len = std::sqrt(len2);
        for (float &c : dir)
            c /= len;
    }
    UT_Quadric q;
    for (int t : va.tris) {
        float n[3];
        cross(tris[size_t(t)].n, dir, n);
        q.addPlane(n[0], n[1], n[2], -dot(n, vb.pos));
    }
    q *= weight;
    va.quadric += q;
    vb.quadric += q;
}

void Reducer::cost(Edge *e)
{
    // Drawn before any return, so each call uses up one random number. The factor, from 1 to
    // 1.001, separates equal costs, and the fixed seed set in run keeps the outcome repeatable.
    const float j = float(1.0 + 0.001 * UTdrand48());
    if (e->a == e->b)
        return;
    const Vertex &va = verts[size_t(e->a)], &vb = verts[size_t(e->b)];
    double c = 0;
    if (parms.lengthWeight != 0) {
        float d[3];
        sub(va.pos, vb.pos, d);
        const float len = dot(d, d);
        // len is the squared length, so this catches edges shorter than about 1e-4. Their cost of
        // about -1 puts them ahead of edges with a cost of zero or more.
        if (len < 1e-8f) {
            for (int i = 0; i < 3; i++)
                e->target[i] = vb.pos[i];
            e->targetPoint = vb.inputPoint;
            e->cost = -j;
            return;
        }
        c = double(len) * parms.lengthWeight;
    }
    // The merged point must answer for the planes of both points, hence the sum.
    UT_Quadric q = va.quadric;
    q += vb.quadric;
    auto take = [&](const Vertex &v, double err) {
        for (int i = 0; i < 3; i++)
            e->target[i] = v.pos[i];
        e->targetPoint = v.inputPoint;
        e->cost = float((err + c) * j);
    };
    if (!va.free && !vb.free) {
        // The target is left as it was; this cost keeps the edge from being collapsed.
        e->cost = LOCKED_COST;
        return;
    }
    // With one end locked the target is that end, so the locked point does not move.
    if (!vb.free) {
        take(vb, q.evaluatePoint(vb.pos));
        return;
    }
    if (!va.free) {
        take(va, q.evaluatePoint(va.pos));
        return;
    }
    const double ea = q.evaluatePoint(va.pos), eb = q.evaluatePoint(vb.pos);
    if (parms.useOriginalPoints) {
        if (ea < eb)
            take(va, ea);
        else
            take(vb, eb);
        return;
    }
    float t[3];
    if (quadricMinimum(q, t)) {
        for (int i = 0; i < 3; i++)
            e->target[i] = t[i];
        // The optimal point is neither input point: it carries the
        // removed point's number.
        e->targetPoint = vb.inputPoint;
        e->cost = float((q.evaluatePoint(t) + c) * j);
        return;
    }
    // The quadric has no single minimum, as on a flat area, so the choice is between both ends and
    // the middle.
    float mid[3];
    for (int i = 0; i < 3; i++)
        mid[i] = (va.pos[i] + vb.pos[i]) * 0.5f;
    const double em = q.evaluatePoint(mid);
    auto takeMid = [&]() {
        for (int i = 0; i < 3; i++)
            e->target[i] = mid[i];
        e->targetPoint = vb.inputPoint;
        e->cost = float((em + c) * j);
    };
    // When all three errors are almost nothing the middle is taken. Otherwise the smallest wins:
    // with 0.3 at a, 0.1 in the middle and 0.2 at b, the first end fails its test and 0.1 < 0.2
    // picks the middle.
    if (ea + eb + em < 1e-4)
        takeMid();
    else if (ea < em && ea < eb)
        take(va, ea);
    else if (em < eb)
        takeMid();
    else
        take(vb, eb);
}

// Moves both points to the target and compares the turned normals of their
// triangles: around a a turn of 60 degrees or more fails, around b one of
// 120 degrees or more.
int Reducer::inversionFails(const Edge *e)
{
    Vertex &va = verts[size_t(e->a)], &vb = verts[size_t(e->b)];
    float sa[3], sb[3];
    // triangleNormal reads positions from verts, so the points are moved for the test and put back
    // below.
    for (int i = 0; i < 3; i++) {
        sa[i] = va.pos[i];
        sb[i] = vb.pos[i];
        va.pos[i] = vb.pos[i] = e->target[i];
    }
    int failed = 0;
    auto test = [&](const Vertex &v, int other, float limit) {
        for (int ti : v.tris) {
            Triangle &t = tris[size_t(ti)];
            // Triangles on both points vanish in the collapse, so their normals do not matter.
            if (!t.live() || t.contains(other))
                continue;
            float n[3];
            triangleNormal(t, n);
            if (dot(n, t.n) <= limit)
                return 1;
            // A passing test leaves the new normals in place for later comparisons, so success
            // must be followed by the collapse.
            for (int i = 0; i < 3; i++)
                t.n[i] = n[i];
        }
        return 0;
    };
    failed = test(va, e->b, 0.5f);
    if (!failed)
        failed = test(vb, e->a, -0.5f);
    for (int i = 0; i < 3; i++) {
        va.pos[i] = sa[i];
        vb.pos[i] = sb[i];
    }
    // Some normals may already be overwritten when a test fails. They are worked out again here,
    // after the positions are back.
    if (failed) {
        for (const Vertex *v : {&va, &vb})
            for (int ti : v->tris) {
                Triangle &t = tris[size_t(ti)];
                if (t.live())
                    triangleNormal(t, t.n);
            }
    }
    return failed;
}

void Reducer::blendAttributes(Vertex &va, Vertex &vb, const float t[3])
{
    const GB_Attribute *first = gdp.pointAttribs().head();
    if (!first || !va.point || !vb.point)
        return;
    float d[3], at[3];
    sub(vb.pos, va.pos, d);
    sub(t, va.pos, at);
    const float len2 = dot(d, d);
    // s is the target's place along the line from a to b, 0 at a and 1 at b. At s = 0.25 a keeps
    // 0.75 of its floats and takes 0.25 of b's. Points that coincide give 0, which keeps a's data.
    const float s = len2 != 0 ? dot(d, at) / len2 : 0.0f;
    if (s <= 0)
        return;
    if (s >= 1) {
        va.point->getData().copy(vb.point->getData(), gdp.pointAttribs().getDataSize());
        return;
    }
    va.point->getData().scaleAllFloats(first, 1 - s);
    va.point->getData().addScaledFloats(vb.point->getData(), first, s);
}

// Merges b into a and returns how many triangles went, which run subtracts from its live count:
// usually 2 inside a surface and 1 at a border.
int Reducer::collapse(Edge *e)
{
    const int a = e->a, b = e->b;
    if (a == b)
        return 0;
    Vertex &va = verts[size_t(a)], &vb = verts[size_t(b)];
    // 1. a's edges to b, and degenerate ones, go.
    for (size_t i = va.edges.size(); i-- > 0;) {
        const Edge *x = va.edges[i];
        if (x->a == x->b || x->a == b || x->b == b)
            va.edges.erase(va.edges.begin() + long(i));
    }
    // 2. b's other edges move to a; duplicates become degenerate.
    for (Edge *x : vb.edges) {
        if (x == e)
            continue;
        if (x->a == b)
            x->a = a;
        if (x->b == b)
            x->b = a;
        if (x->a == x->b)
            continue;
        // The smaller number must come first again, or findEdge and the duplicate test would miss
        // the edge. With a = 3 and b = 7, edge 2-7 becomes 2-3 and 5-7 becomes 3-5.
        if (x->a > x->b)
            std::swap(x->a, x->b);
        bool duplicate = false;
        for (const Edge *y : va.edges)
            if (y != x && y->a == x->a && y->b == x->b) {
                duplicate = true;
                break;
            }
        if (duplicate) {
            // The duplicate is still in the heap and in the list of its other end, so it is only
            // marked. When popped, it collapses to nothing.
            x->b = x->a;
            continue;
        }
        va.edges.push_back(x);
    }
    vb.edges.clear();
    // 3. a's triangles on b are deleted.
    for (size_t i = va.tris.size(); i-- > 0;) {
        Triangle &t = tris[size_t(va.tris[i])];
        if (!t.live()) {
            va.tris.erase(va.tris.begin() + long(i));
        } else if (t.contains(b)) {
            // Only marked here. The triangle also stands in b's list, where the next step finds it
            // dead and counts it.
            t.p[0] = -1;
            va.tris.erase(va.tris.begin() + long(i));
        }
    }
    // 4. b's triangles move to a.
    int removed = 0;
    for (int ti : vb.tris) {
        Triangle &t = tris[size_t(ti)];
        if (!t.live()) {
            // b's list can still hold triangles that died in earlier collapses; the group test
            // keeps them from being counted twice.
            if (!deleted->contains(t.poly)) {
                deleted->add(t.poly);
                removed++;
            }
            continue;
        }
        va.tris.push_back(ti);
        for (int k = 0; k < 3; k++)
            if (t.p[k] == b) {
                t.p[k] = a;
                if (parms.modifyDetail)
                    t.poly->getVertex(unsigned(k)).setPt(va.point);
            }
    }
    vb.tris.clear();
    // 5. The record.
    if (parms.history) {
        GU_PRCollapse r;
        r.idA = va.id;
        r.idB = vb.id;
        r.idNew = nextId;
        r.removed = removed;
        for (int i = 0; i < 3; i++)
            r.pos[i] = e->target[i];
        r.targetPoint = e->targetPoint;
        parms.history->push_back(r);
    }
    // 6. The detail.
    if (parms.modifyDetail) {
        // Must run before step 7, since it measures the target against a's old position.
        blendAttributes(va, vb, e->target);
        va.point->setPos(UT_Vector4(e->target[0], e->target[1], e->target[2], 1.0f));
    }
    // 7. a's record.
    for (int i = 0; i < 3; i++)
        va.pos[i] = e->target[i];
    va.id = nextId++;
    va.inputPoint = e->targetPoint;
    va.quadric += vb.quadric;
    va.free = va.free && vb.free;
    // 8. Costs around a. Each edge is repositioned as soon as its cost
    // changes: repositioned only after every cost had changed, an edge could
    // stop under a parent whose own new cost is still out of place, and the
    // heap would pop out of order.
    for (Edge *x : va.edges) {
        cost(x);
        heap.update(x);
    }
    return removed;
}

int Reducer::sharesEdge(const Triangle &f, const Triangle &g) const
{
    if (!f.live() || !g.live())
        return 0;
    int n = 0;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            if (f.p[i] == g.p[k])
                n++;
    // Two matching corners make a shared edge. A triangle compared with itself gives 3 and is
    // refused.
    return n == 2;
}

// Triangles whose three points are locked take the other diagonal of the
// quadrilateral they make with a neighbour that has a free point. The
// neighbours are looked up in the points' triangle lists as the collapses
// left them: the swaps change the triangles' corners, not the lists.
void Reducer::swapLockedSlivers()
{
    // Both triangles have a free corner after a swap, so each swap leaves one fully locked
    // triangle fewer and the passes come to an end.
    for (int swapped = 1; swapped;) {
        swapped = 0;
        for (size_t fi = 0; fi < tris.size(); fi++) {
            Triangle &f = tris[fi];
            if (!f.live() || verts[size_t(f.p[0])].free || verts[size_t(f.p[1])].free ||
                verts[size_t(f.p[2])].free)
                continue;
            int gi = -1;
            // Two corners are enough: every edge of a triangle touches its first or second corner.
            for (int c = 0; c < 2 && gi < 0; c++)
                for (int ti : verts[size_t(f.p[c])].tris)
                    if (size_t(ti) != fi && sharesEdge(f, tris[size_t(ti)])) {
                        gi = ti;
                        break;
                    }
            if (gi < 0)
                continue;
            Triangle &g = tris[size_t(gi)];
            if (!verts[size_t(g.p[0])].free && !verts[size_t(g.p[1])].free &&
                !verts[size_t(g.p[2])].free)
                continue;
            // The shared edge begins at g's corner k and ends at k + 1.
            int k = 0;
            while (k < 3 && !(f.contains(g.p[k]) && f.contains(g.p[(k + 1) % 3])))
                k++;
            if (k == 3)
                continue;
            const int gk1 = (k + 1) % 3, gx = (k + 2) % 3;
            int fx = 0;
            while (f.p[fx] == g.p[0] || f.p[fx] == g.p[1] || f.p[fx] == g.p[2])
                fx++;
            int fk = 0;
            while (f.p[fk] != g.p[gk1])
                fk++;
            // With f = 1, 2, 3 and g = 2, 1, 4 the shared edge is 2-1. Corner 0 of g takes 3 and
            // corner 0 of f takes 4, giving g = 3, 1, 4 and f = 4, 2, 3, which meet along 3-4 and
            // keep their winding.
            const int fThird = f.p[fx], gThird = g.p[gx];
            g.p[k] = fThird;
            f.p[fk] = gThird;
            g.poly->getVertex(unsigned(k)).setPt(verts[size_t(fThird)].point);
            f.poly->getVertex(unsigned(fk)).setPt(verts[size_t(gThird)].point);
            swapped = 1;
        }
    }
}

void Reducer::run(const GB_PrimitiveGroup *group)
{
    UTsrand48(1);
    const int npoints = int(gdp.numPoints());
    std::vector<GEO_PrimPoly *> selected;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        GEO_Primitive *prim = gdp.primitive(i);
        if (!prim || prim->getTypeId() != GEOPRIMPOLY || (group && !group->contains(prim)))
            continue;
        // Only closed polygons of three vertices take part; a null group selects from the whole
        // detail.
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() && poly->getVertexCount() == 3)
            selected.push_back(poly);
    }
    const int n = int(selected.size());
    // Set ahead of the early return, so the caller gets them even when nothing is reduced.
    parms.outNextId = npoints;
    parms.outTriangleCount = n;
    int target = parms.numPolys;
    if (parms.usePercentage) {
        // 25 percent of 200 triangles gives 50. The value is kept between 0 and n before the
        // conversion to int, and a percentage that is not finite gives n, which reduces nothing.
        const double t = double(n) * double(parms.percentage) * 0.01;
        target = std::isfinite(t) ? int(std::max(0.0, std::min(t, double(n)))) : n;
        target = std::max(target, 1);
    }
    if (n <= target)
        return;
    nextId = npoints;
    deleted = gdp.primitiveGroups().newGroup(DELETE_GROUP, 1);

    // Sized once for all points and never resized, so references into it stay valid throughout the
    // run.
    verts.resize(size_t(npoints));
    for (int i = 0; i < npoints; i++) {
        Vertex &v = verts[size_t(i)];
        v.point = gdp.point(unsigned(i));
        const UT_Vector4 &p = v.point->getPos();
        v.pos[0] = p.x();
        v.pos[1] = p.y();
        v.pos[2] = p.z();
        v.id = v.inputPoint = i;
    }
    tris.resize(size_t(n));
    for (int ti = 0; ti < n; ti++) {
        Triangle &t = tris[size_t(ti)];
        t.poly = selected[size_t(ti)];
        for (int k = 0; k < 3; k++)
            t.p[k] = t.poly->getVertex(unsigned(k)).getPt()->getNum();
        triangleNormal(t, t.n);
        // Completes the plane as n . x + d = 0 through the first corner, so the normal has to be
        // ready first.
        t.d = -dot(t.n, verts[size_t(t.p[0])].pos);
        for (int k = 0; k < 3; k++)
            verts[size_t(t.p[k])].tris.push_back(ti);
        for (int k = 0; k < 3; k++)
            registerEdge(t.p[k], t.p[(k + 1) % 3]);
    }
    for (Triangle &t : tris)
        for (int k = 0; k < 3; k++)
            verts[size_t(t.p[k])].quadric.addPlane(t.n[0], t.n[1], t.n[2], t.d);
    // Needs the final use counts, so it waits until all triangles are registered. Locks and
    // constraints must be in place before the first costs are worked out.
    if (parms.borderWeight != 0 || parms.keepEdges)
        pool.forEach([&](Edge *e) {
            if (e->count != 1)
                return;
            if (parms.keepEdges)
                verts[size_t(e->a)].free = verts[size_t(e->b)].free = 0;
            if (parms.borderWeight != 0)
                addConstraint(e, parms.borderWeight);
        });
    if (parms.featureDetail && parms.featureGroup && parms.featureWeight != 0) {
        const GEO_Detail &fd = *parms.featureDetail;
        for (unsigned i = 0; i < fd.numPrimitives(); i++) {
            const GEO_Primitive *prim = fd.primitive(i);
            if (!prim || prim->getTypeId() != GEOPRIMPOLY || !parms.featureGroup->contains(prim))
                continue;
            const auto *poly = static_cast<const GEO_PrimPoly *>(prim);
            const int nv = poly->getVertexCount();
            // A closed polygon has a side from its last vertex back to the first; an open one with
            // 4 vertices has 3 sides.
            const int pairs = poly->isClosed() ? nv : nv - 1;
            for (int k = 0; k < pairs; k++) {
                // Feature point numbers name points of the reduced detail;
                // those beyond its count are ignored.
                int p = poly->getVertex(unsigned(k)).getPt()->getNum();
                int q = poly->getVertex(unsigned((k + 1) % nv)).getPt()->getNum();
                if (p > q)
                    std::swap(p, q);
                // Pairs that are not an edge of the selected triangles have no effect.
                if (p < q && q < npoints)
                    if (Edge *e = findEdge(p, q))
                        addConstraint(e, parms.featureWeight);
            }
        }
    }
    heap = EdgeHeap(pool.count());
    // Edges go in unordered and heapify sorts them out in one pass.
    pool.forEach([&](Edge *e) {
        cost(e);
        heap.push(e);
    });
    heap.heapify();

    UT_Interrupt *boss = parms.interrupt;
    int live = n;
    while (live > target && heap.count() > 0) {
        Edge *e = heap.pop();
        if (e->cost > STOP_COST)
            break;
        if (parms.preventInversion && e->a != e->b && inversionFails(e)) {
            // Put back rather than dropped, because a collapse next to the edge reprices it and
            // gives it another chance.
            e->cost = LOCKED_COST;
            heap.push(e);
            continue;
        }
        live -= collapse(e);
        // Also after a degenerate edge, which collapses to nothing.
        if ((live % 256 == 0 || live % 256 == 1) && boss && boss->opInterrupt())
            break;
    }
    // The swaps write to polygons through the triangle records, so they come before the deletion.
    if (parms.keepEdges && parms.modifyDetail)
        swapLockedSlivers();
    if (parms.modifyDetail)
        gdp.deletePrimitives(*deleted, 1);
    // One past the last id given out; the collapses used the ids from the point count up to it.
    parms.outNextId = nextId;
    gdp.primitiveGroups().destroyGroup(deleted);
    deleted = nullptr;
}

} // namespace GU_PolyReduceWork

int GU_Detail::polyReduce(GU_PolyReduceParms &parms, const GB_PrimitiveGroup *group)
{
    GU_PolyReduceWork::Reducer r(*this, parms);
    r.run(group);
    // The answer is 0 in every case; results come back through parms and the detail.
    return 0;
}
