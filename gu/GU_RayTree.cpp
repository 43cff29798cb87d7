/*
 * Gathers geometry into leaves, sorts the leaves into a hierarchy of bounding boxes and answers
 * ray, distance, tree-against-tree and inside queries. A rebuild clears the tree, turns primitives
 * into leaves under a memory budget and then builds the nodes; when the budget is exceeded the
 * tree ends up empty with a message in myError. Rays and tree intersections descend the nodes,
 * while the distance queries sort the root list of leaves by box distance instead. Inside tests
 * are built on repeated rays. Queries write serial numbers and scratch distances into the leaves
 * and may reorder the root list, so two queries must not run on one tree at the same time.
 */
#include "gu/GU_RayTree.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_MetaNode.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_RayLeaves.h"
#include "gu/GU_RaySplineLeaves.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Leaves per leaf node and the split search.
constexpr int theLeafSize = 4;
constexpr int theBins = 16;
// Below this depth splits follow the surface-area cost; deeper ones halve
// the leaf count, so the depth stays below theStackSize.
constexpr int theSahDepth = 48;
// A depth-first walk holds at most one waiting sibling per level. Leaf indices are 32-bit, so
// after 48 levels of cost splits fewer than 32 halvings remain, and about 80 entries are the most
// a walk can need.
constexpr int theStackSize = 128;
// Node visits between polls of the interrupt.
constexpr unsigned thePollMask = 255;

// Counts a node visit; every 256th polls the interrupt.
bool
rtPoll(unsigned &visits)
{
    // The count belongs to the caller and runs on from query to query, so many short queries still
    // reach a poll.
    if ((++visits & thePollMask) != 0)
        return false;
    UT_Interrupt *intr = UTgetInterrupt();
    return intr && intr->opInterrupt();
}

UT_Vector3
rtPos(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Slab test of org + t * dir against box widened by tol, t within
// [near, far]; narrows them.
inline bool
rtSlab(const float *lo, const float *hi, float tol, const UT_Vector3 &org, const float *inv,
       float &near, float &far)
{
    for (int a = 0; a < 3; a++) {
        if (inv[a] == 0) {
            // A zero component: the ray stays in the slab or never meets
            // it, whatever the length of the direction.
            if (org[a] < lo[a] - tol || org[a] > hi[a] + tol)
                return false;
            continue;
        }
        float entry, exit;
        // For a negative direction the ray enters at the high face and leaves at the low one.
        if (!(inv[a] > 0)) {
            entry = hi[a] + tol;
            exit = lo[a] - tol;
        } else {
            entry = lo[a] - tol;
            exit = hi[a] + tol;
        }
        // With a slab from 2 to 4, tolerance 0, origin 0 and direction 2, inv is 0.5 and the ray
        // is inside for t from 1 to 2. The comparisons are arranged so that a NaN, as from zero
        // times infinity, leaves the range as it was.
        float tExit = (exit - org[a]) * inv[a];
        if (tExit < far) {
            if (tExit >= near)
                far = tExit;
            else
                return false;
        }
        float tEntry = (entry - org[a]) * inv[a];
        if (tEntry > near) {
            if (tEntry <= far)
                near = tEntry;
            else
                return false;
        }
    }
    return true;
}

// The bin of a scaled centroid offset, clamped (NaN to the first bin).
inline int
rtBin(float f)
{
    if (!(f > 0))
        return 0;
    // The largest centroid scales to 16, one past the last bin, and is put into bin 15.
    return f >= float(theBins - 1) ? theBins - 1 : int(f);
}

// Half the surface area of the box. The split cost uses only ratios of areas, so the factor of two
// cancels out.
float
rtArea(const float *lo, const float *hi)
{
    float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
    return x * y + y * z + z * x;
}

} // namespace

GU_RayTree::GU_RayTree() {}

GU_RayTree::GU_RayTree(const GU_Detail *gdp, const GB_PrimitiveGroup *grp)
{
    // The result is dropped, as a constructor can't return it; after a build that went over the
    // budget the tree is empty and myError holds the message.
    rebuild(gdp, grp);
}

GU_RayTree::GU_RayTree(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges)
{
    rebuild(gdp, prim, polyEdges);
}

GU_RayTree::~GU_RayTree()
{
    clear();
}

// Gives back the reference addLeaf took on each leaf and empties the lists. The budget and the
// running serial and visit counters are kept. myError goes as well, so a caller that wants the
// message must copy it first.
void
GU_RayTree::clear()
{
    for (size_t i = myLeaves.size(); i-- > 0;)
        myLeaves[i]->addRef(-1);
    myLeaves.clear();
    myNodeLeaves.clear();
    myNodeBoxes.clear();
    myNodes.clear();
    myRootBox = GU_RayBox();
    mySpent = 0;
    myError.clear();
}

size_t
GU_RayTree::memoryBytes() const
{
    return mySpent + myNodes.capacity() * sizeof(Node) + myNodeLeaves.capacity() * sizeof(GU_RayLeaf *) +
           myNodeBoxes.capacity() * sizeof(GU_RayBox) +
           myLeaves.capacity() * sizeof(GU_RayLeaf *);
}

bool
GU_RayTree::charge(size_t bytes)
{
    // The sum of the two sizes is never formed, so it can't overflow: with a budget of 100 and 70
    // spent, a request for 40 fails because 70 > 100 - 40. A refused request charges nothing, and
    // the first message stays.
    if (bytes > myByteBudget || mySpent > myByteBudget - bytes) {
        if (myError.empty())
            myError = "The ray tree would need more than its memory budget of " +
                      std::to_string(myByteBudget) + " bytes.";
        return false;
    }
    mySpent += bytes;
    return true;
}

// Takes over the leaf whatever the outcome: it is either kept with one reference or has that
// reference given back, so the caller must not touch it afterwards. False means only that the
// budget ran out; a dropped leaf is no error and returns true.
bool
GU_RayTree::addLeaf(GU_RayLeaf *leaf, size_t bytes)
{
    leaf->addRef(1);
    // A piece with a non-finite box (coordinates past the float range) can
    // never be met: it is dropped like a degenerate one.
    if (leaf->isDegenerate() || !leaf->box().isFinite()) {
        leaf->addRef(-1);
        return true;
    }
    if (!charge(bytes)) {
        leaf->addRef(-1);
        return false;
    }
    myLeaves.push_back(leaf);
    return true;
}

void
GU_RayTree::addMetaLeaf(const GU_Detail *gdp)
{
    if (!gdp || gdp->metaCount() <= 0)
        return;
    // The cast is needed because the detail builds the density structure on request, through a
    // call that is not const. All its metaballs share this one leaf.
    GEO_MetaNode *density = const_cast<GU_Detail *>(gdp)->buildMetaCache();
    if (density)
        addLeaf(new GU_RayMetaLeaf(density), sizeof(GU_RayMetaLeaf));
}

// Turns one primitive into leaves. With polyEdges a polygon is met along its edges instead of its
// inside; with exact, curves and spline surfaces get leaves per span instead of a tessellation.
// False is returned only when the budget refuses; a primitive that has nothing to hit, or is of a
// kind not handled here, adds no leaf and returns true.
bool
GU_RayTree::addPrimitive(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges,
                         int exact)
{
    (void)gdp;
    unsigned type = prim->getTypeId();
    if (type == GEOPRIMPOLY) {
        const GEO_Face *face = static_cast<const GEO_Face *>(prim);
        int n = face->getVertexCount();
        int closed = face->isClosed();
        if (polyEdges) {
            // Five vertices make four edges when open and five when closed.
            int edges = n - 1 + (closed ? 1 : 0);
            if (n < 2 || edges <= 0)
                return true;
            if (!charge(size_t(edges) * sizeof(UT_Vector3)))
                return false;
            // Rounds up: one edge more than the maximum gives two runs, the second with a single
            // edge.
            int runs = (edges + GU_RayPolylineLeaf::theMaxEdges - 1) / GU_RayPolylineLeaf::theMaxEdges;
            std::vector<UT_Vector3> pts;
            for (int k = 0; k < runs; k++) {
                int first = k * GU_RayPolylineLeaf::theMaxEdges;
                int count = std::min(GU_RayPolylineLeaf::theMaxEdges, edges - first);
                pts.clear();
                // A run of count edges needs count + 1 points, so neighbouring runs share a vertex
                // and no gap opens between them. On a closed polygon the index n stands for vertex
                // 0.
                for (int v = first; v <= first + count; v++)
                    pts.push_back(rtPos(face->getVertex(unsigned(v == n ? 0 : v))));
                if (!addLeaf(new GU_RayPolylineLeaf(prim, first, pts), sizeof(GU_RayPolylineLeaf)))
                    return false;
            }
            return true;
        }
        // An open polygon, or one with fewer than three vertices, encloses no area.
        if (!closed || n < 3)
            return true;
        if (n == 3)
            return addLeaf(new GU_RayTriangleLeaf(prim, rtPos(face->getVertex(0)),
                                                  rtPos(face->getVertex(1)),
                                                  rtPos(face->getVertex(2))),
                           sizeof(GU_RayTriangleLeaf));
        if (n == 4)
            return addLeaf(new GU_RayQuadLeaf(prim, rtPos(face->getVertex(0)),
                                              rtPos(face->getVertex(1)),
                                              rtPos(face->getVertex(2)),
                                              rtPos(face->getVertex(3)), 0, 1, 0, 1),
                           sizeof(GU_RayQuadLeaf));
        // The outline's storage grows with n, so it is charged here, apart from the fixed leaf
        // size that addLeaf charges.
        if (!charge(size_t(n) * 2 * sizeof(float)))
            return false;
        std::vector<UT_Vector3> outline;
        outline.reserve(size_t(n));
        for (int i = 0; i < n; i++)
            outline.push_back(rtPos(face->getVertex(unsigned(i))));
        UT_Vector3 nml = face->computeNormal();
        return addLeaf(new GU_RayPolygonLeaf(prim, outline, nml), sizeof(GU_RayPolygonLeaf));
    }
    if (type & GEOPRIMCURVES) {
        const GEO_Curve *curve = dynamic_cast<const GEO_Curve *>(prim);
        const GB_Basis *basis = curve ? curve->getBasis() : nullptr;
        if (!basis)
            return true;
        int first, last;
        basis->getValidInterval(first, last);
        const std::vector<float> &k = basis->knots();
        // The interval's ends index the knot list below, so a basis whose interval does not fit
        // its knots is left out.
        if (first < 0 || last < first || size_t(last) >= k.size())
            return true;
        std::vector<int> spanStart;
        // Only spans of some length count; repeated knots enclose nothing. Knots 0 0 0 1 2 2 2
        // with the valid interval 2 to 4 give the spans starting at 2 and 3.
        for (int i = first; i < last; i++)
            if (k[size_t(i + 1)] > k[size_t(i)])
                spanStart.push_back(i);
        int order = curve->getOrder();
        int nv = curve->getVertexCount();
        if (spanStart.empty() || order < 2 || nv < 1)
            return true;
        if (!exact) {
            // Tessellated at level 1 (one sample inside every span) and
            // hit as a filled face.
            size_t want = 2 * (spanStart.size() + 1) + 1;
            if (!charge(want * 3 * sizeof(float)))
                return false;
            std::vector<UT_Vector4> samples(want);
            int got = curve->evaluateSamples(first, last, 1, samples.data());
            if (got <= 0)
                return true;
            std::vector<UT_Vector3> outline;
            for (int i = 0; i < got; i++)
                outline.emplace_back(samples[size_t(i)].x(), samples[size_t(i)].y(),
                                     samples[size_t(i)].z());
            return addLeaf(new GU_RayFaceLeaf(prim, outline, prim->computeNormal()),
                           sizeof(GU_RayFaceLeaf));
        }
        if (!charge(spanStart.size() * size_t(order) * sizeof(UT_Vector4)))
            return false;
        // One weight other than 1 makes the whole curve rational, so that all its spans are
        // treated alike.
        int rational = 0;
        for (int i = 0; i < nv && !rational; i++)
            rational = curve->getVertex(unsigned(i)).getPos().w() != 1.0f;
        for (size_t s = 0; s < spanStart.size(); s++) {
            // The span's control points: consecutive from the span's first
            // (Bezier: s (order - 1); NURB: its support), cyclic.
            int base = type == GEOPRIMBEZCURVE ? int(s) * (order - 1) : int(s);
            std::vector<UT_Vector4> cvs;
            for (int j = 0; j < order; j++) {
                // For a Bezier curve of order 4, span 1 uses vertices 3 to 6 and shares vertex 3
                // with span 0. The remainder brings the last span of a closed curve back to vertex
                // 0.
                UT_Vector4 p = curve->getVertex(unsigned((base + j) % nv)).getPos();
                // Rational points are stored multiplied by their weight: (2, 0, 0) with weight 0.5
                // becomes (1, 0, 0, 0.5).
                if (rational)
                    p = UT_Vector4(p.x() * p.w(), p.y() * p.w(), p.z() * p.w(), p.w());
                cvs.push_back(p);
            }
            float u0 = k[size_t(spanStart[s])], u1 = k[size_t(spanStart[s] + 1)];
            GU_RayLeaf *leaf;
            if (type == GEOPRIMBEZCURVE) {
                leaf = new GU_RayBezierCurveLeaf(prim, int(s), cvs, u0, u1, rational);
            } else {
                auto *nl = new GU_RayNURBCurveLeaf(prim);
                // The hull is filled, then bounded, then announced to the leaf by hullChanged. All
                // of that has to come before addLeaf, which reads the leaf's box to decide whether
                // to keep it.
                GU_CurveHull &h = nl->getHull();
                h.setSize(order, u0, u1, rational);
                h.cvs = cvs;
                h.computeBounds();
                nl->hullChanged();
                leaf = nl;
            }
            if (!addLeaf(leaf, sizeof(GU_RayNURBCurveLeaf)))
                return false;
        }
        return true;
    }
    if (type == GEOPRIMMESH) {
        const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
        int rows = int(hull->getNumRows()), cols = int(hull->getNumCols());
        if (rows < 1 || cols < 1)
            return true;
        // A wrapped direction has one more cell, joining the last line of points to the first.
        // Three rows by four columns make 6 cells unwrapped and 12 when wrapped both ways.
        int cellRows = hull->isWrappedV() ? rows : rows - 1;
        int cellCols = hull->isWrappedU() ? cols : cols - 1;
        if (cellRows <= 0 || cellCols <= 0)
            return true;
        // Asks for the whole mesh at once, so that one too large is refused before a single leaf
        // is allocated.
        if (!charge(size_t(cellRows) * size_t(cellCols) * sizeof(GU_RayQuadLeaf)))
            return false;
        // The amount is handed back because addLeaf charges each leaf itself; without this every
        // cell would count twice.
        mySpent -= size_t(cellRows) * size_t(cellCols) * sizeof(GU_RayQuadLeaf);
        for (int i = 0; i < cellRows; i++)
            for (int j = 0; j < cellCols; j++) {
                // The remainder matters only in the extra cell of a wrapped direction, where it
                // leads back to index 0.
                unsigned i1 = unsigned((i + 1) % rows), j1 = unsigned((j + 1) % cols);
                if (!addLeaf(new GU_RayQuadLeaf(prim, rtPos((*hull)(unsigned(i), unsigned(j))),
                                                rtPos((*hull)(i1, unsigned(j))),
                                                rtPos((*hull)(i1, j1)),
                                                rtPos((*hull)(unsigned(i), j1)), float(j), 1,
                                                float(i), 1),
                             sizeof(GU_RayQuadLeaf)))
                    return false;
            }
        return true;
    }
    if (type & GEOPRIMSPLINESURFS) {
        const GEO_Hull *hull = dynamic_cast<const GEO_Hull *>(prim);
        GU_Primitive *gu = hull ? const_cast<GEO_Hull *>(hull)->castToGUPrimitive() : nullptr;
        if (!hull || !gu)
            return true;
        GU_SplineCacheSurface view(hull);
        int f[2], l[2];
        view.getValidInterval(0, f[0], l[0]);
        view.getValidInterval(1, f[1], l[1]);
        // Both directions need at least one span.
        if (f[0] < 0 || f[1] < 0 || l[0] <= f[0] || l[1] <= f[1])
            return true;
        if (exact) {
            // One patch leaf per span pair, its box the surface's.
            size_t n = size_t(l[0] - f[0]) * size_t(l[1] - f[1]);
            // Checked as a whole and then handed back, as for the mesh cells.
            if (!charge(n * sizeof(GU_RayNURBSurfaceLeaf)))
                return false;
            mySpent -= n * sizeof(GU_RayNURBSurfaceLeaf);
            for (int v = 0; v < l[1] - f[1]; v++)
                for (int u = 0; u < l[0] - f[0]; u++) {
                    GU_RayLeaf *leaf;
                    if (type == GEOPRIMBEZSURF)
                        leaf = new GU_RayBezierSurfaceLeaf(prim, u, v);
                    else
                        leaf = new GU_RayNURBSurfaceLeaf(prim);
                    if (!addLeaf(leaf, sizeof(GU_RayNURBSurfaceLeaf)))
                        return false;
                }
            return true;
        }
        // Tessellated at level 1: two samples per span in each direction.
        std::vector<float> us, vs;
        for (int d = 0; d < 2; d++) {
            std::vector<float> &out = d == 0 ? us : vs;
            // Each span adds its start and its middle, and the last breakpoint follows after the
            // loop: breakpoints 0, 1, 3 give the samples 0, 0.5, 1, 2, 3.
            for (int i = f[d]; i < l[d]; i++) {
                float a = view.getBreakpoint(d, i), b = view.getBreakpoint(d, i + 1);
                out.push_back(a);
                out.push_back(0.5f * (a + b));
            }
            out.push_back(view.getBreakpoint(d, l[d]));
        }
        size_t nu = us.size(), nv = vs.size();
        if (!charge(nu * nv * sizeof(UT_Vector4) + (nu * nv) * sizeof(GU_RayGridLeaf)))
            return false;
        // Only the leaves' part is handed back, for addLeaf to charge again; the sample grid stays
        // on the account.
        mySpent -= nu * nv * sizeof(GU_RayGridLeaf);
        std::vector<UT_Vector4> grid(nu * nv);
        // The whole grid is evaluated before any leaf is made, so a surface that fails at one
        // sample adds nothing instead of a part of itself.
        for (size_t i = 0; i < nu; i++)
            for (size_t j = 0; j < nv; j++)
                if (view.evaluate(us[i], vs[j], grid[i * nv + j]) < 0)
                    return true;
        // Five samples make four cells, or five when wrapped, where the last sample is joined to
        // the first.
        size_t cu = hull->isWrappedU() ? nu : nu - 1, cv = hull->isWrappedV() ? nv : nv - 1;
        for (size_t i = 0; i < cu; i++)
            for (size_t j = 0; j < cv; j++) {
                size_t i1 = (i + 1) % nu, j1 = (j + 1) % nv;
                if (!addLeaf(new GU_RayGridLeaf(prim, grid[i * nv + j], grid[i1 * nv + j],
                                                grid[i1 * nv + j1], grid[i * nv + j1]),
                             sizeof(GU_RayGridLeaf)))
                    return false;
            }
        return true;
    }
    if (type == GEOPRIMCIRCLE || type == GEOPRIMSPHERE || type == GEOPRIMTUBE)
        return addLeaf(new GU_RayQuadricLeaf(prim), sizeof(GU_RayQuadricLeaf));
    return true;
}

// Rebuilds from the primitives of a group, with curves and spline surfaces tessellated and
// polygons filled. The metaballs come in first as a single field leaf. Returns 1, or 0 with an
// empty tree when the budget ran out.
int
GU_RayTree::rebuild(const GU_Detail *gdp, const GB_PrimitiveGroup *grp)
{
    clear();
    bool ok = true;
    if (gdp) {
        addMetaLeaf(gdp);
        const GEO_PrimList &prims = gdp->primitives();
        for (GEO_Primitive *p = prims.head(grp); p && ok; p = prims.next(p, grp))
            ok = addPrimitive(gdp, p, 0, 0);
    }
    if (!ok) {
        // clear() wipes the message, so it is carried across. The partly filled tree is thrown
        // away whole, so that queries never answer from a fraction of the geometry.
        std::string err = myError;
        clear();
        myError = err;
        buildHierarchy();
        return 0;
    }
    buildHierarchy();
    return 1;
}

// Rebuilds from one primitive, asking for exact leaves on curves and spline surfaces where the
// group form tessellates.
int
GU_RayTree::rebuild(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges)
{
    clear();
    bool ok = true;
    if (prim) {
        // The metaballs answer as one field: a metaball's own tree holds it.
        if (prim->castToMetaPrim())
            addMetaLeaf(gdp);
        else
            ok = addPrimitive(gdp, prim, polyEdges, 1);
    }
    if (!ok) {
        std::string err = myError;
        clear();
        myError = err;
        buildHierarchy();
        return 0;
    }
    buildHierarchy();
    return 1;
}

// Takes ownership of every leaf in the list, also on failure: the leaf that broke the budget is
// released by addLeaf, those after it are deleted here, and those before it go with clear(). The
// caller must not delete any of them.
int
GU_RayTree::rebuild(const std::vector<GU_RayLeaf *> &leaves)
{
    clear();
    bool ok = true;
    for (GU_RayLeaf *l : leaves) {
        if (ok)
            ok = addLeaf(l, sizeof(GU_RayLeaf));
        else
            delete l;
    }
    if (!ok) {
        std::string err = myError;
        clear();
        myError = err;
    }
    buildHierarchy();
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Building the hierarchy

void
GU_RayTree::buildHierarchy()
{
    // Splits ranges of the index list order from the top down, using a list of tasks instead of
    // recursion. Each task owns order[begin, end) and fills one node already set aside for it;
    // splitting only rearranges indices inside that range.
    myNodes.clear();
    myNodeLeaves.clear();
    myNodeBoxes.clear();
    size_t n = myLeaves.size();
    if (n == 0) {
        myRootBox = GU_RayBox(); // the point (0, 0, 0)
        return;
    }
    myRootBox = myLeaves[0]->box();
    for (size_t i = 1; i < n; i++)
        myRootBox.enlarge(myLeaves[i]->box());

    std::vector<int32_t> order(n);
    std::vector<float> cen(3 * n);
    // The boxes side by side: the splits read them many times over.
    std::vector<GU_RayBox> boxes(n);
    for (size_t i = 0; i < n; i++) {
        order[i] = int32_t(i);
        boxes[i] = myLeaves[i]->box();
        const GU_RayBox &b = boxes[i];
        // Halving before adding keeps the sum of two very large coordinates from overflowing.
        for (int a = 0; a < 3; a++)
            cen[3 * i + size_t(a)] = 0.5f * b.lo[a] + 0.5f * b.hi[a];
    }
    myNodes.reserve(2 * n / size_t(theLeafSize) + 2);

    struct Task {
        int32_t node, begin, end, depth;
    };
    std::vector<Task> tasks;
    myNodes.push_back(Node());
    tasks.push_back({0, 0, int32_t(n), 0});
    struct Bin {
        GU_RayBox box;
        int count = 0;
    };
    Bin bins[theBins];
    float rightArea[theBins];
    int rightCount[theBins];
    while (!tasks.empty()) {
        Task task = tasks.back();
        tasks.pop_back();
        int32_t begin = task.begin, end = task.end, count = end - begin;
        // The node is filled in a local copy and stored by index, because adding children can move
        // the node array and would leave a reference dangling.
        Node node;
        GU_RayBox box = boxes[size_t(order[size_t(begin)])];
        // Bounds the centroids alone. The bins divide this box, not the leaves' box, so the
        // outermost centroids fall into the first and last bins.
        GU_RayBox cbox;
        const float *c0 = &cen[3 * size_t(order[size_t(begin)])];
        cbox.initPoint(UT_Vector3(c0[0], c0[1], c0[2]));
        for (int32_t i = begin + 1; i < end; i++) {
            size_t li = size_t(order[size_t(i)]);
            box.enlarge(boxes[li]);
            cbox.enlarge(UT_Vector3(cen[3 * li], cen[3 * li + 1], cen[3 * li + 2]));
        }
        for (int a = 0; a < 3; a++) {
            node.lo[a] = box.lo[a];
            node.hi[a] = box.hi[a];
        }
        node.axis = 0;
        int bestAxis = -1, bestSplit = -1;
        // One or two leaves always form a leaf node. Three or four are split only when that is
        // estimated to be cheaper, and more than four are always split.
        if (count > theLeafSize / 2) {
            float leafCost = float(count);
            float bestCost = std::numeric_limits<float>::infinity();
            float parentArea = rtArea(box.lo, box.hi);
            for (int a = 0; a < 3 && task.depth < theSahDepth; a++) {
                float lo = cbox.lo[a], ext = cbox.hi[a] - lo;
                // When all centroids agree on this axis, no plane can separate them.
                if (!(ext > 0))
                    continue;
                float scale = float(theBins) / ext;
                for (Bin &b : bins)
                    b.count = 0;
                for (int32_t i = begin; i < end; i++) {
                    size_t li = size_t(order[size_t(i)]);
                    int bi = rtBin((cen[3 * li + size_t(a)] - lo) * scale);
                    // Only the counts are reset between axes, so the first leaf in a bin must
                    // overwrite the stale box instead of enlarging it.
                    if (bins[bi].count++ == 0)
                        bins[bi].box = boxes[li];
                    else
                        bins[bi].box.enlarge(boxes[li]);
                }
                GU_RayBox acc;
                int accN = 0;
                // Sweeping from the right, entry i describes bins i to 15 together. The sweep from
                // the left then holds bins 0 to i and reads entry i + 1 for the other side.
                for (int i = theBins - 1; i > 0; i--) {
                    if (bins[i].count) {
                        if (accN == 0)
                            acc = bins[i].box;
                        else
                            acc.enlarge(bins[i].box);
                        accN += bins[i].count;
                    }
                    rightCount[i] = accN;
                    rightArea[i] = accN ? rtArea(acc.lo, acc.hi) : 0;
                }
                accN = 0;
                for (int i = 0; i < theBins - 1; i++) {
                    if (bins[i].count) {
                        if (accN == 0)
                            acc = bins[i].box;
                        else
                            acc.enlarge(bins[i].box);
                        accN += bins[i].count;
                    }
                    // A split with nothing on one side is skipped, so both children of a chosen
                    // split hold leaves.
                    if (accN == 0 || rightCount[i + 1] == 0)
                        continue;
                    // Half a unit for visiting the node, plus each side's leaf count weighted by
                    // its share of the parent's area. Four leaves split two and two, each side
                    // with a quarter of the area, cost 0.5 + 0.5 + 0.5 = 1.5 against 4 for a leaf
                    // node. The lower bound on the area avoids dividing by zero for a box without
                    // extent.
                    float cost = 0.5f + (rtArea(acc.lo, acc.hi) * float(accN) +
                                         rightArea[i + 1] * float(rightCount[i + 1])) /
                                            std::max(parentArea, 1e-30f);
                    if (cost < bestCost) {
                        bestCost = cost;
                        bestAxis = a;
                        bestSplit = i;
                    }
                }
            }
            // The comparison with a leaf node counts only where one is allowed; a larger range
            // takes its best split even at a higher cost.
            if (bestAxis >= 0 && bestCost >= leafCost && count <= theLeafSize)
                bestAxis = -1;
            if (bestAxis < 0 && count > theLeafSize) {
                // No useful surface-area split (or too deep): halve at the
                // median centroid of the widest axis.
                int a = 0;
                for (int b = 1; b < 3; b++)
                    if (cbox.hi[b] - cbox.lo[b] > cbox.hi[a] - cbox.lo[a])
                        a = b;
                int32_t mid = begin + count / 2;
                // Splits by count and not by position, so it works even when all centroids
                // coincide: five leaves go two to the left and three to the right.
                std::nth_element(order.begin() + begin, order.begin() + mid,
                                 order.begin() + end, [&](int32_t x, int32_t y) {
                                     return cen[3 * size_t(x) + size_t(a)] <
                                            cen[3 * size_t(y) + size_t(a)];
                                 });
                node.axis = a;
                node.count = 0;
                int32_t left = int32_t(myNodes.size());
                myNodes.push_back(Node());
                // The children are added one right after the other, and the queries rely on it: a
                // node stores only its left child, and the right one is at first + 1.
                int32_t right = int32_t(myNodes.size());
                myNodes.push_back(Node());
                node.first = left;
                myNodes[size_t(task.node)] = node;
                tasks.push_back({right, mid, end, task.depth + 1});
                tasks.push_back({left, begin, mid, task.depth + 1});
                continue;
            }
        }
        if (bestAxis < 0) {
            node.first = begin;
            // A count above zero marks a leaf node, whose first is a position in the leaf list;
            // zero marks an inner node, whose first is a child node.
            node.count = count;
            myNodes[size_t(task.node)] = node;
            continue;
        }
        float lo = cbox.lo[bestAxis];
        // Must be computed exactly as for the bins above. Then each leaf falls into the bin it was
        // counted in, and the partition puts as many leaves on each side as the sweep saw.
        float scale = float(theBins) / (cbox.hi[bestAxis] - lo);
        auto mid = std::partition(order.begin() + begin, order.begin() + end, [&](int32_t x) {
            return rtBin((cen[3 * size_t(x) + size_t(bestAxis)] - lo) * scale) <= bestSplit;
        });
        int32_t m = int32_t(mid - order.begin());
        node.axis = bestAxis;
        node.count = 0;
        int32_t left = int32_t(myNodes.size());
        myNodes.push_back(Node());
        int32_t right = int32_t(myNodes.size());
        myNodes.push_back(Node());
        node.first = left;
        myNodes[size_t(task.node)] = node;
        tasks.push_back({right, m, end, task.depth + 1});
        tasks.push_back({left, begin, m, task.depth + 1});
    }
    // Nodes reach their leaves through a list of their own, so that the
    // distance queries may reorder the root list.
    myNodeLeaves.resize(n);
    myNodeBoxes.resize(n);
    for (size_t i = 0; i < n; i++) {
        // Stored in the final order, so a leaf node's leaves and their boxes are a contiguous run
        // in both lists.
        myNodeLeaves[i] = myLeaves[size_t(order[i])];
        myNodeBoxes[i] = boxes[size_t(order[i])];
    }
}

// ---------------------------------------------------------------------------
// Rays

int
GU_RayTree::leafNodeRays(const Node &n, const UT_Vector3 &org, const UT_Vector3 &dir,
                         const float *inv, GU_RayInfo &info, int serial)
{
    int sum = 0;
    for (int32_t i = n.first + n.count - 1; i >= n.first; i--) {
        // The leaves' boxes lie side by side in node order: a leaf whose
        // box the ray misses is not touched.
        const GU_RayBox &b = myNodeBoxes[size_t(i)];
        // Copies, so that narrowing them against one box does not shorten the range of the query
        // itself. They are read afresh for each leaf because an earlier leaf may have changed
        // info.
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(b.lo, b.hi, info.myTol, org, inv, near, far))
            continue;
        GU_RayLeaf *leaf = myNodeLeaves[size_t(i)];
        // A leaf carrying this query's serial has been tried already and is not counted twice.
        if (leaf->myLastQuery == serial)
            continue;
        leaf->myLastQuery = serial;
        int r = leaf->sendRay(org, dir, info);
        if (r < 0)
            return -1;
        sum += r;
    }
    return sum;
}

// Walks the nodes the ray meets and leaves the hit in info. Returns the sum of the leaves' hit
// counts, 0 for an empty tree or a ray that is not finite, and -1 when interrupted. It narrows the
// range in info as it goes, so a record used again needs its range set anew.
int
GU_RayTree::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    info.myNml = UT_Vector3(0, 0, 0);
    if (myNodes.empty() || !GUrayFinite(org) || !GUrayFinite(dir))
        return 0;
    float inv[3];
    // 0 marks a zero component (no finite direction has an inverse of 0).
    for (int a = 0; a < 3; a++)
        inv[a] = dir[a] != 0 ? 1.0f / dir[a] : 0.0f;
    int serial = ++mySerial;
    int32_t stack[theStackSize];
    int top = 0;
    stack[top++] = 0;
    int total = 0;
    bool farFirst = info.findType() == GU_FIND_FARTHEST;
    while (top > 0) {
        const Node &n = myNodes[size_t(stack[--top])];
        if (rtPoll(myVisits))
            return -1;
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(n.lo, n.hi, info.myTol, org, inv, near, far))
            continue;
        if (n.count > 0) {
            int sum = leafNodeRays(n, org, dir, inv, info, serial);
            if (sum < 0)
                return -1;
            if (sum) {
                GU_Primitive::normalizeUnlessTiny(info.myNml);
                // Once something is hit, only a closer hit matters for nearest and only a more
                // distant one for farthest. Moving that end of the range lets the box test skip
                // the nodes beyond it. Other find types keep the full range.
                if (info.findType() == GU_FIND_NEAREST)
                    info.myTmax = info.myT;
                else if (info.findType() == GU_FIND_FARTHEST)
                    info.myTmin = info.myT;
                total += sum;
            }
            continue;
        }
        // Push the child to visit second first.
        bool leftFirst = (dir[n.axis] >= 0) != farFirst;
        int32_t left = n.first, right = n.first + 1;
        stack[top++] = leftFirst ? right : left;
        stack[top++] = leftFirst ? left : right;
    }
    return total;
}

// Tries every leaf in turn without the nodes, the serials or the polling. It makes no change of
// its own to the range in info, where sendRay pulls it in after a hit.
int
GU_RayTree::sendRayBrute(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    info.myNml = UT_Vector3(0, 0, 0);
    if (!GUrayFinite(org) || !GUrayFinite(dir))
        return 0;
    float inv[3];
    for (int a = 0; a < 3; a++)
        inv[a] = dir[a] != 0 ? 1.0f / dir[a] : 0.0f;
    int total = 0;
    for (GU_RayLeaf *leaf : myLeaves) {
        // The same box test the hierarchy makes before it tries a leaf.
        const GU_RayBox &b = leaf->box();
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(b.lo, b.hi, info.myTol, org, inv, near, far))
            continue;
        int r = leaf->sendRay(org, dir, info);
        if (r < 0)
            return -1;
        if (r) {
            GU_Primitive::normalizeUnlessTiny(info.myNml);
            total += r;
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// Distance queries

int
GU_RayTree::minimumPoint(const UT_Vector3 &p, GU_RayMinInfo &info)
{
    if (myLeaves.empty() || !GUrayFinite(p))
        return 0;
    // Moves the leaves whose boxes are closer than the best distance so far to the front, so that
    // only those are sorted. With best at 4 and box distances 9, 1 and 3, the last two are kept.
    // All of these are squared distances.
    size_t front = 0;
    for (size_t i = 0; i < myLeaves.size(); i++) {
        GU_RayLeaf *l = myLeaves[i];
        l->myScratch = l->box().distance2(p);
        if (l->myScratch < info.best)
            std::swap(myLeaves[front++], myLeaves[i]);
    }
    std::sort(myLeaves.begin(), myLeaves.begin() + std::ptrdiff_t(front),
              [](const GU_RayLeaf *a, const GU_RayLeaf *b) { return a->myScratch < b->myScratch; });
    int result = 0;
    UT_Interrupt *intr = UTgetInterrupt();
    for (size_t i = 0; i < front; i++) {
        GU_RayLeaf *l = myLeaves[i];
        // The boxes come in rising order and no leaf is closer than its box, so the first box
        // beyond the best ends the search. Going below info.stop ends it too, as close enough.
        if (l->myScratch > info.best || info.best < info.stop)
            break;
        result |= l->minDistance(p, info);
        if ((i & 21) == 0 && intr && intr->opInterrupt()) {
            result = -1;
            break;
        }
    }
    return result;
}

// Compares every leaf of this tree with the leaves of the other, nearest boxes first. The other
// tree's root list is sorted again for each leaf here, and info.best carries over, so a close pair
// found early cuts the later searches short. Returns the leaves' results combined by or, or -1
// when interrupted.
int
GU_RayTree::minimumDistance(GU_RayTree &other, GU_RayMinInfo &info)
{
    int result = 0;
    UT_Interrupt *intr = UTgetInterrupt();
    for (GU_RayLeaf *a : myLeaves) {
        for (GU_RayLeaf *b : other.myLeaves)
            b->myScratch = b->box().distance2(a->box());
        std::sort(other.myLeaves.begin(), other.myLeaves.end(),
                  [](const GU_RayLeaf *x, const GU_RayLeaf *y) { return x->myScratch < y->myScratch; });
        for (GU_RayLeaf *b : other.myLeaves) {
            // Ends the search for this leaf a only; the next one has its own distances to the
            // other tree's boxes.
            if (b->myScratch > info.best)
                break;
            if (info.best <= info.stop)
                goto done;
            result |= a->minDistance(*b, info);
            if (intr && intr->opInterrupt()) {
                result = -1;
                goto done;
            }
        }
    }
done:
    return result;
}

// ---------------------------------------------------------------------------
// Tree against tree

int
GU_RayTree::leafAgainstSubtree(GU_RayLeaf &a, GU_RayInfo &info, int serialB)
{
    if (myNodes.empty())
        return 0;
    int32_t stack[theStackSize];
    int top = 0;
    stack[top++] = 0;
    int sum = 0;
    while (top > 0) {
        const Node &n = myNodes[size_t(stack[--top])];
        GU_RayBox nb;
        for (int k = 0; k < 3; k++) {
            nb.lo[k] = n.lo[k];
            nb.hi[k] = n.hi[k];
        }
        if (!a.box().overlaps(nb))
            continue;
        if (n.count == 0) {
            stack[top++] = n.first + 1;
            stack[top++] = n.first;
            continue;
        }
        for (int32_t i = n.first; i < n.first + n.count; i++) {
            GU_RayLeaf *b = myNodeLeaves[size_t(i)];
            if (b->myLastQuery == serialB)
                continue;
            b->myLastQuery = serialB;
            int r = a.intersect(*b, info);
            if (r < 0)
                return -1;
            sum += r;
            // A limit of 0 means that there is none.
            if (info.myHitLimit && sum >= info.myHitLimit)
                return sum;
        }
    }
    return sum;
}

int
GU_RayTree::intersect(GU_RayTree &other, GU_RayInfo &info)
{
    int serialA = ++mySerial;
    int sum = 0;
    // Records of earlier queries in a reused record stay as they are.
    size_t start = info.hitList() ? info.hitList()->size() : 0;
    if (!myNodes.empty() && !other.myNodes.empty()) {
        // Pairs of overlapping nodes; at a leaf node of this tree each of
        // its leaves meets the other tree.
        std::vector<std::pair<int32_t, int32_t>> pairs;
        pairs.push_back({0, 0});
        while (!pairs.empty()) {
            auto pr = pairs.back();
            pairs.pop_back();
            if (rtPoll(myVisits))
                return -1;
            const Node &A = myNodes[size_t(pr.first)];
            const Node &B = other.myNodes[size_t(pr.second)];
            bool overlap = true;
            // Boxes that merely touch count as overlapping, so contact at a shared face is not
            // lost.
            for (int k = 0; k < 3; k++)
                if (A.lo[k] > B.hi[k] || A.hi[k] < B.lo[k])
                    overlap = false;
            if (!overlap)
                continue;
            if (A.count > 0) {
                for (int32_t i = A.first; i < A.first + A.count; i++) {
                    GU_RayLeaf *a = myNodeLeaves[size_t(i)];
                    // A leaf node can come up with several nodes of the other tree, but each of
                    // its leaves is sent through that tree from the root the first time. The
                    // serial stops it from being sent again and its hits from being recorded
                    // twice.
                    if (a->myLastQuery == serialA)
                        continue;
                    a->myLastQuery = serialA;
                    // Each leaf a needs a new serial, because it has to meet leaves of the other
                    // tree that the previous one has already marked.
                    int serialB = ++other.mySerial;
                    int r = other.leafAgainstSubtree(*a, info, serialB);
                    if (r < 0)
                        return -1;
                    sum += r;
                    if (info.myHitLimit && sum >= info.myHitLimit)
                        return sum;
                }
                continue;
            }
            // Two inner nodes give four pairs of children. When only the other node is a leaf
            // node, this tree alone descends until it reaches its own leaves.
            if (B.count == 0) {
                pairs.push_back({A.first + 1, B.first + 1});
                pairs.push_back({A.first + 1, B.first});
                pairs.push_back({A.first, B.first + 1});
                pairs.push_back({A.first, B.first});
            } else {
                pairs.push_back({A.first + 1, pr.second});
                pairs.push_back({A.first, pr.second});
            }
        }
    }
    std::vector<GU_RayHit> *list = info.hitList();
    // Merging needs at least two new records. They are sorted by t, and each is compared with the
    // last survivor, so only records that follow one another along t can be merged.
    if (list && list->size() >= start + 2) {
        std::sort(list->begin() + std::ptrdiff_t(start), list->end(),
                  [](const GU_RayHit &x, const GU_RayHit &y) { return x.t < y.t; });
        const GEO_Primitive *uvPrim = other.myLeaves.empty() ? nullptr : other.myLeaves[0]->prim();
        size_t out = start;
        for (size_t i = start + 1; i < list->size(); i++) {
            const GU_RayHit cur = (*list)[i];
            GU_RayHit &prev = (*list)[out];
            // Uses the other tree's first primitive to measure in (u, v), and the plain distance
            // without one. With tolerance 0.01, records at u = 0.2, 0.205 and 0.8 on the same v
            // leave two: the first pair is 0.005 apart, the third record 0.6 away.
            float dist = uvPrim ? uvPrim->parametricDistance(prev.u, prev.v, cur.u, cur.v)
                                : std::hypot(prev.u - cur.u, prev.v - cur.v);
            if (dist < info.myTol) {
                // One intersection: the smaller d survives (on equal d the
                // later one).
                if (prev.d >= cur.d)
                    prev = cur;
            } else {
                (*list)[++out] = cur;
            }
        }
        list->resize(out + 1);
    }
    // With a hit list the answer is its count: hits a leaf accepted in
    // place of an earlier one within the hit tolerance are one crossing.
    if (list)
        return int(list->size() - start);
    return sum;
}

// ---------------------------------------------------------------------------
// Inside tests

namespace {

// A direction from three draws of the caller's 48-bit state, drawn again
// while shorter than 0.0001.
UT_Vector3
rtDirection(unsigned short state[3])
{
    UT_Vector3 d;
    do {
        float a = float(UTerand48(state)), b = float(UTerand48(state)),
              c = float(UTerand48(state));
        // The second draw goes to x and the first to y. Changing this order would change the
        // directions a seed produces, and with them the answers on doubtful points.
        d = UT_Vector3(b - 0.5f, a - 0.5f, c - 0.5f);
        GU_Primitive::normalizeUnlessTiny(d);
    } while (d.x() * d.x() + d.y() * d.y() + d.z() * d.z() < 1e-8f);
    return d;
}

// The state UTsrand48(seed) would set.
void
rtSeed(unsigned short state[3], long seed)
{
    // The low word is the constant srand48 uses, followed by the seed's low 32 bits in two halves:
    // seed 1 gives 0x330E, 1, 0. Keeping the state local leaves the global generator alone.
    state[0] = 0x330E;
    state[1] = (unsigned short)(seed & 0xffff);
    state[2] = (unsigned short)((seed >> 16) & 0xffff);
}

void
rtResetInfo(GU_RayInfo &info, int ignoreTrims)
{
    info.setFindType(GU_FIND_NEAREST);
    // Slightly below zero, so that a point lying on the surface finds its own hit at t = 0.
    info.myTmin = -1e-7f;
    info.myTmax = 1e18f;
    info.myTol = 0.1f;
    info.myD = 1e18f;
    info.myT = 0;
    info.myHasHit = 0;
    info.myHitLimit = 0;
    info.myIgnoreTrims = ignoreTrims;
}

} // namespace

// Follows one ray from hit to hit and counts the hits. GU_RAY_OUTSIDE here means only that the
// walk came to its end; the caller judges by whether hits is odd. The other two results are final.
int
GU_RayTree::castWalk(const UT_Vector3 &p, const UT_Vector3 &dir, GU_RayInfo &info,
                     const GEO_Primitive **onPrim, int &hits)
{
    hits = 0;
    int n = sendRay(p, dir, info);
    // Each cast moves past at least one more hit: the leaf count bounds the
    // walk.
    size_t casts = 1;
    while (n > 0) {
        // A nearest query leaves the hit's distance in myTmax, so this asks whether the surface
        // lies practically at the point itself.
        if (info.myTmax < 1e-6f) {
            if (onPrim)
                *onPrim = info.myPrim;
            return GU_RAY_ON_SURFACE;
        }
        hits++;
        // Ends the walk if the hits do not run out: with one leaf it stops after the second hit.
        if (casts++ > myLeaves.size())
            break;
        info.advancePast(info.myT, 1e18f);
        info.myTol = 0.1f;
        info.myIgnoreTrims = 1;
        n = sendRay(p, dir, info);
    }
    return n < 0 ? GU_RAY_INTERRUPTED : GU_RAY_OUTSIDE;
}

int
GU_RayTree::insideTest(const UT_Vector4 &p4, const GEO_Primitive **onPrim, int nrays, long seed,
                       int ignoreTrims, bool byNormal)
{
    if (onPrim)
        *onPrim = nullptr;
    UT_Vector3 p(p4.x(), p4.y(), p4.z());
    // Points beyond the box of all leaves are settled without casting a ray.
    if (myLeaves.empty() || !myRootBox.contains(p))
        return GU_RAY_OUTSIDE;
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f, 1, 0);
    unsigned short state[3];
    rtSeed(state, seed);
    int votes = 0;
    for (int r = 0; r < nrays; r++) {
        // Each ray starts from a fresh record, because the one before it has changed the range.
        rtResetInfo(info, ignoreTrims);
        UT_Vector3 dir = rtDirection(state);
        if (byNormal) {
            // One cast: the ray leaves through a surface facing along it.
            int n = sendRay(p, dir, info);
            if (n < 0)
                return GU_RAY_INTERRUPTED;
            // A positive product means that the ray met the surface from behind, which is a vote
            // for inside. A miss gives no vote.
            if (n > 0 && dir.x() * info.myNml.x() + dir.y() * info.myNml.y() +
                                 dir.z() * info.myNml.z() >
                             0)
                votes++;
            continue;
        }
        int hits = 0;
        int ans = castWalk(p, dir, info, onPrim, hits);
        if (ans == GU_RAY_ON_SURFACE || ans == GU_RAY_INTERRUPTED)
            return ans;
        // A ray from inside a closed surface crosses it an odd number of times, so three hits add
        // a vote and two add none.
        votes += hits & 1;
    }
    // Needs a strict majority: two votes of three rays, three of four. A tie counts as outside,
    // and so does a call with no rays.
    return votes > nrays / 2 ? GU_RAY_INSIDE : GU_RAY_OUTSIDE;
}

int
GU_RayTree::isInside(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays, long seed,
                     int ignoreTrims)
{
    return insideTest(p, onPrim, nrays, seed, ignoreTrims, false);
}

int
GU_RayTree::isInsideByNormal(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays,
                             long seed, int ignoreTrims)
{
    // This way of voting never answers GU_RAY_ON_SURFACE, so there is no primitive to report and
    // onPrim is set to null.
    int r = insideTest(p, onPrim, nrays, seed, ignoreTrims, true);
    if (onPrim)
        *onPrim = nullptr;
    return r;
}

bool
GU_RayTree::isInside(const UT_Vector3 &p, int ignoreTrims)
{
    // Three rays and the fixed seed 1 give the same answer each time for the same point. A point
    // on the surface and an interrupted test both come back as false.
    return isInside(UT_Vector4(p.x(), p.y(), p.z(), 1), nullptr, 3, 1, ignoreTrims) ==
           GU_RAY_INSIDE;
}

bool
GU_RayTree::isInsideByNormal(const UT_Vector4 &p, int ignoreTrims)
{
    return isInsideByNormal(p, nullptr, 3, 1, ignoreTrims) == GU_RAY_INSIDE;
}
