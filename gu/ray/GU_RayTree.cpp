#include "gu/ray/GU_RayTree.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_MetaNode.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_Primitive.h"
#include "gu/ray/GU_RayLeaves.h"
#include "gu/ray/GU_RaySplineLeaves.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Leaves per leaf node and the split search.
constexpr int theLeafSize = 4;
constexpr int theBins = 32;
// The cost of a node visit, in leaf-node tests, that a split must save.
constexpr float theTraversalCost = 1.0f;
// Below this depth splits follow the surface-area cost; deeper ones halve
// the leaf count, so the depth stays below theStackSize.
constexpr int theSahDepth = 48;
constexpr int theStackSize = 128;
// Node visits between polls of the interrupt.
constexpr unsigned thePollMask = 255;
// Work units of a build (a primitive added, a leaf swept) between polls.
constexpr size_t theBuildPollWork = 16384;

// Counts a node visit; every 256th polls the query's interrupt.
bool
rtPoll(unsigned &visits, UT_Interrupt *interrupt)
{
    if ((++visits & thePollMask) != 0)
        return false;
    return interrupt && interrupt->opInterrupt();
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
        if (!(inv[a] > 0)) {
            entry = hi[a] + tol;
            exit = lo[a] - tol;
        } else {
            entry = lo[a] - tol;
            exit = hi[a] + tol;
        }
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
    return f >= float(theBins - 1) ? theBins - 1 : int(f);
}

float
rtArea(const float *lo, const float *hi)
{
    float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
    return x * y + y * z + z * x;
}

// A triangle's box as its leaf makes it (GU_RayBox's initPoint, enlarge
// and expand, step for step): the corners' box widened by a thousandth of
// its extent and a thousandth.
inline GU_RayBox
rtTriangleBox(const UT_Vector3 &p0, const UT_Vector3 &p1, const UT_Vector3 &p2)
{
    GU_RayBox box;
    for (int a = 0; a < 3; a++) {
        float lo = std::min(std::min(p0[a], p1[a]), p2[a]);
        float hi = std::max(std::max(p0[a], p1[a]), p2[a]);
        float d = (hi - lo) * 0.001f + 0.001f;
        box.lo[a] = lo - d;
        box.hi[a] = hi + d;
    }
    return box;
}

// A new identity for a tree's contents, never handed out before in this
// process (0 is no tree's: a fresh record belongs to none).
uint64_t
rtNewIdentity()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

} // namespace

GU_RayTree::GU_RayTree() : myIdentity(rtNewIdentity()) {}

GU_RayTree::GU_RayTree(const GU_Detail *gdp, const GB_PrimitiveGroup *grp)
{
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

// A leaf rebuilt from a packed record, for the queries that ask leaf
// objects (distances, tree against tree).
struct GU_RayTree::StandIn {
    std::optional<GU_RayTriangleLeaf> tri;
    std::optional<GU_RayQuadLeaf> quad;
};

void
GU_RayTree::clear()
{
    for (size_t i = myRecords.size(); i-- > 0;)
        if (myRecords[i].kind == PackedKind::Object)
            myRecords[i].object->addRef(-1);
    myLeaves.clear();
    myRecords.clear();
    myWideNodes.clear();
    myBlocks.clear();
    myRootBox = GU_RayBox();
    myPackedOnly = false;
    mySpent = 0;
    myPackedSpent = 0;
    myObjects = 0;
    myMetaBalls = 0;
    myError.clear();
    // Records that remember a node of the old contents start cold.
    myIdentity = rtNewIdentity();
}

void
GU_RayTree::adoptRecord(GU_RayInfo &info) const
{
    if (info.myLastTree == myIdentity)
        return;
    info.myLastTree = myIdentity;
    info.myLastValid = 0;
    info.myLastLeaf = nullptr;
    info.myLastPatch = nullptr;
}

size_t
GU_RayTree::memoryBytes() const
{
    return mySpent - myPackedSpent + myWideNodes.capacity() * sizeof(WideNode) +
           myBlocks.capacity() * sizeof(TriangleBlock) +
           myRecords.capacity() * sizeof(PackedLeaf) + myLeaves.capacity() * sizeof(int32_t) +
           myLeafDistances.capacity() * sizeof(float);
}

GU_RayLeaf *
GU_RayTree::leaf(int i) const
{
    int32_t ref = myLeaves[size_t(i)];
    if (ref < 0)
        return nullptr;
    const PackedLeaf &pk = myRecords[size_t(ref)];
    return pk.kind == PackedKind::Object ? pk.object : nullptr;
}

GU_RayBox
GU_RayTree::refBox(int32_t ref) const
{
    if (ref >= 0)
        return myRecords[size_t(ref)].box;
    const TriangleBlock &b = myBlocks[size_t(~ref) / 4];
    const int k = ~ref % 4;
    UT_Vector3 p[3];
    for (int c = 0; c < 3; c++)
        p[c] = UT_Vector3(b.p[c][0][k], b.p[c][1][k], b.p[c][2][k]);
    return rtTriangleBox(p[0], p[1], p[2]);
}

GU_RayLeaf &
GU_RayTree::refLeaf(int32_t ref, StandIn &standIn) const
{
    if (ref >= 0)
        return leafOf(myRecords[size_t(ref)], standIn);
    const TriangleBlock &b = myBlocks[size_t(~ref) / 4];
    const int k = ~ref % 4;
    UT_Vector3 p[3];
    for (int c = 0; c < 3; c++)
        p[c] = UT_Vector3(b.p[c][0][k], b.p[c][1][k], b.p[c][2][k]);
    standIn.tri.emplace(b.prim[k], p, UT_Vector3(b.nml[0][k], b.nml[1][k], b.nml[2][k]),
                        b.planeD[k], b.axisA[k], b.axisB[k], rtTriangleBox(p[0], p[1], p[2]));
    return *standIn.tri;
}

const GEO_Primitive *
GU_RayTree::refPrim(int32_t ref) const
{
    return ref >= 0 ? primOf(myRecords[size_t(ref)]) : myBlocks[size_t(~ref) / 4].prim[~ref % 4];
}

// The hit test of a leaf, without its box test; a leaf object is asked
// whatever its stamp.
int
GU_RayTree::refHit(int32_t ref, const UT_Vector3 &org, const UT_Vector3 &dir,
                   GU_RayInfo &info) const
{
    if (ref < 0) {
        const TriangleBlock &b = myBlocks[size_t(~ref) / 4];
        const int k = ~ref % 4;
        UT_Vector3 p[3];
        for (int c = 0; c < 3; c++)
            p[c] = UT_Vector3(b.p[c][0][k], b.p[c][1][k], b.p[c][2][k]);
        return GU_RayTriangleLeaf::hit(p, UT_Vector3(b.nml[0][k], b.nml[1][k], b.nml[2][k]),
                                       b.planeD[k], b.axisA[k], b.axisB[k], b.prim[k], org, dir,
                                       info);
    }
    const PackedLeaf &pk = myRecords[size_t(ref)];
    if (pk.kind == PackedKind::Triangle)
        return GU_RayTriangleLeaf::hit(pk.p, pk.nml, pk.extra[0], pk.axisA, pk.axisB, pk.prim,
                                       org, dir, info);
    if (pk.kind == PackedKind::Quad)
        return GU_RayQuadLeaf::hit(pk.p, pk.nml, pk.box, pk.extra, pk.prim, org, dir, info);
    return pk.object->sendRay(org, dir, info);
}

bool
GU_RayTree::pack(PackedLeaf &pk, const GU_RayLeaf &leaf)
{
    // Exact classes only: a subclass may answer rays its own way.
    const std::type_info &type = typeid(leaf);
    PackedLeaf out;
    out.box = leaf.box();
    out.quadTriangle = 0;
    out.axisA = out.axisB = 0;
    out.prim = leaf.prim();
    if (type == typeid(GU_RayTriangleLeaf)) {
        auto &tri = static_cast<const GU_RayTriangleLeaf &>(leaf);
        out.kind = PackedKind::Triangle;
        for (int k = 0; k < 3; k++)
            out.p[k] = tri.myP[k];
        out.p[3] = tri.myP[0];
        out.nml = tri.myNml;
        out.extra[0] = tri.myPlaneD;
        out.extra[1] = out.extra[2] = out.extra[3] = 0;
        out.axisA = uint8_t(tri.myAxisA);
        out.axisB = uint8_t(tri.myAxisB);
    } else if (type == typeid(GU_RayQuadLeaf)) {
        auto &quad = static_cast<const GU_RayQuadLeaf &>(leaf);
        out.kind = PackedKind::Quad;
        for (int k = 0; k < 4; k++)
            out.p[k] = quad.myC[k];
        out.nml = quad.myNml;
        out.extra[0] = quad.myUStart;
        out.extra[1] = quad.myUScale;
        out.extra[2] = quad.myVStart;
        out.extra[3] = quad.myVScale;
        out.quadTriangle = quad.isTriangle() ? 1 : 0;
    } else {
        return false;
    }
    pk = out;
    return true;
}

GU_RayLeaf &
GU_RayTree::leafOf(const PackedLeaf &pk, StandIn &standIn)
{
    switch (pk.kind) {
    case PackedKind::Triangle:
        standIn.tri.emplace(pk.prim, pk.p, pk.nml, pk.extra[0], pk.axisA, pk.axisB, pk.box);
        return *standIn.tri;
    case PackedKind::Quad:
        standIn.quad.emplace(pk.prim, pk.p, pk.nml, pk.box, pk.extra, pk.quadTriangle != 0);
        return *standIn.quad;
    case PackedKind::Object:
        break;
    }
    return *pk.object;
}

namespace {

// Bezier patch leaves of a spline surface, one per span pair: a Bezier
// surface's patches are read from its control points, a NURB surface is cut
// into patches along u and then v by knot insertion. Surfaces whose bases
// the extractor refuses get no leaves.
template <class Charge, class Add>
bool
rtSplinePatches(const GEO_Primitive *prim, const GEO_SplineSurface &surf,
                const GU_SplineCacheSurface &view, Charge charge, Add add)
{
    const GB_Basis *ub = surf.getUBasis(), *vb = surf.getVBasis();
    int rows = int(surf.getNumRows()), cols = int(surf.getNumCols());
    if (!ub || !vb || rows < 1 || cols < 1)
        return true;
    int ku = ub->getOrder(), kv = vb->getOrder();
    if (ku < 2 || kv < 2 || ku > GU_HULL_MAX_DEGREE + 1 || kv > GU_HULL_MAX_DEGREE + 1)
        return true;
    int f[2], l[2];
    view.getValidInterval(0, f[0], l[0]);
    view.getValidInterval(1, f[1], l[1]);
    if (f[0] < 0 || f[1] < 0 || l[0] <= f[0] || l[1] <= f[1])
        return true;
    size_t patchBytes = sizeof(GU_RayNURBSurfaceLeaf) + size_t(ku) * size_t(kv) * sizeof(UT_Vector4);
    // The weights count only on a surface that is rational, as in its own
    // evaluation.
    int rational = surf.isRational() ? 1 : 0;
    if (!charge(size_t(rows) * size_t(cols) * sizeof(UT_Vector4)))
        return false;
    GU_PointMatrix grid;
    if (!grid.reshape(rows, cols))
        return true;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            UT_Vector4 p = surf(unsigned(r), unsigned(c)).getPos();
            grid(r, c) = rational ? p : UT_Vector4(p.x(), p.y(), p.z(), 1);
        }
    auto makeLeaf = [&](GU_RayNURBSurfaceLeaf *leaf, const GU_PointMatrix &pts, float u0,
                        float u1, float v0, float v1) {
        GU_PatchHull &h = leaf->getPatch();
        h.setPatch(ku, kv, u0, u1 - u0, v0, v1 - v0, rational);
        for (int r = 0; r < kv; r++)
            for (int c = 0; c < ku; c++)
                h.point(r, c) = pts(r, c);
        h.computeBounds();
        leaf->patchChanged();
    };
    if (surf.getTypeId() == GEOPRIMBEZSURF) {
        size_t n = size_t(l[0] - f[0]) * size_t(l[1] - f[1]);
        if (n > std::numeric_limits<size_t>::max() / patchBytes / 2)
            return false;
        GU_PointMatrix pts;
        pts.reshape(kv, ku);
        for (int v = 0; v < l[1] - f[1]; v++)
            for (int u = 0; u < l[0] - f[0]; u++) {
                for (int r = 0; r < kv; r++)
                    for (int c = 0; c < ku; c++) {
                        UT_Vector4 p = grid((v * (kv - 1) + r) % rows, (u * (ku - 1) + c) % cols);
                        pts(r, c) = UT_Vector4(p.x() * p.w(), p.y() * p.w(), p.z() * p.w(), p.w());
                    }
                auto *leaf = new GU_RayBezierSurfaceLeaf(prim, u, v);
                GU_PatchHull &h = leaf->getPatch();
                h.setPatch(ku, kv, view.getBreakpoint(0, f[0] + u),
                           view.getBreakpoint(0, f[0] + u + 1) - view.getBreakpoint(0, f[0] + u),
                           view.getBreakpoint(1, f[1] + v),
                           view.getBreakpoint(1, f[1] + v + 1) - view.getBreakpoint(1, f[1] + v),
                           rational);
                for (int r = 0; r < kv; r++)
                    for (int c = 0; c < ku; c++)
                        h.point(r, c) = pts(r, c);
                h.computeBounds();
                leaf->patchChanged();
                if (!add(leaf, patchBytes))
                    return false;
            }
        return true;
    }
    GU_SpanExtractor alongU;
    alongU.source = GU_PointGrid{&grid, 0};
    if (!alongU.init(*ub, 0))
        return true;
    GU_PointMatrix strip, patch;
    for (int doneU = 0; !doneU;) {
        float u0, u1;
        doneU = alongU.next(strip, &u0, &u1);
        GU_SpanExtractor alongV;
        alongV.source = GU_PointGrid{&strip, 1};
        if (!alongV.init(*vb, 1))
            return true;
        for (int doneV = 0; !doneV;) {
            float v0, v1;
            doneV = alongV.next(patch, &v0, &v1);
            auto *leaf = new GU_RayNURBSurfaceLeaf(prim);
            makeLeaf(leaf, patch, u0, u1, v0, v1);
            if (!add(leaf, patchBytes))
                return false;
        }
    }
    return true;
}

// The parameters of count samples of one direction of a spline surface's
// regular sampling: the same number of samples in every span between
// distinct knots from knot index first to last, starting at the span's
// first knot, and the last knot as well unless the direction is closed.
// False when count does not fit that layout.
bool
rtSampleParameters(const GB_Basis &basis, int first, int last, int count, bool closed,
                   std::vector<float> &out)
{
    out.clear();
    if (first < 0 || last <= first || last >= basis.getLength() || count < 1)
        return false;
    std::vector<float> breaks;
    for (int i = first; i <= last; i++)
        if (breaks.empty() || basis.getKnot(i) > breaks.back())
            breaks.push_back(basis.getKnot(i));
    const size_t spans = breaks.size() - 1, inner = size_t(count) - (closed ? 0 : 1);
    if (spans < 1 || inner < spans || inner % spans)
        return false;
    const size_t per = inner / spans;
    out.reserve(size_t(count));
    for (size_t s = 0; s < spans; s++) {
        const float h = (breaks[s + 1] - breaks[s]) / float(per);
        for (size_t k = 0; k < per; k++)
            out.push_back(breaks[s] + float(k) * h);
    }
    if (!closed)
        out.push_back(breaks.back());
    return true;
}

} // namespace

const GEO_Primitive *
GU_RayTree::primOf(const PackedLeaf &pk)
{
    return pk.kind == PackedKind::Object ? pk.object->prim() : pk.prim;
}

bool
GU_RayTree::charge(size_t bytes)
{
    if (bytes > myByteBudget || mySpent > myByteBudget - bytes) {
        if (myError.empty())
            myError = "The ray tree would need more than its memory budget of " +
                      std::to_string(myByteBudget) + " bytes.";
        return false;
    }
    // The tree's leaves are memory the running synth takes as well: they
    // are weighed against its budget with everything it holds.
    if (!UT_MemoryBudget::allows(double(mySpent) + double(bytes))) {
        if (myError.empty())
            myError = "Ray tree: " + UT_MemoryBudget::refusal(double(mySpent) + double(bytes));
        return false;
    }
    mySpent += bytes;
    return true;
}

bool
GU_RayTree::reportFailure() const
{
    if (myError.empty())
        return false;
    UTaddError("Common", UT_ERR_TEXT, myError.c_str());
    return true;
}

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
    myRecords.emplace_back();
    PackedLeaf &pk = myRecords.back();
    pk.box = leaf->box();
    pk.kind = PackedKind::Object;
    pk.object = leaf;
    myObjects++;
    return true;
}

// A triangle or quad made by the build: only its record is kept.
bool
GU_RayTree::addPacked(const GU_RayLeaf &leaf)
{
    if (leaf.isDegenerate() || !leaf.box().isFinite())
        return true;
    if (!charge(sizeof(PackedLeaf)))
        return false;
    myPackedSpent += sizeof(PackedLeaf);
    myRecords.emplace_back();
    pack(myRecords.back(), leaf);
    return true;
}

void
GU_RayTree::addMetaLeaf(const GU_Detail *gdp)
{
    if (!gdp || gdp->metaCount() <= 0)
        return;
    GEO_MetaNode *density = const_cast<GU_Detail *>(gdp)->buildMetaCache();
    if (density && addLeaf(new GU_RayMetaLeaf(density), sizeof(GU_RayMetaLeaf)))
        myMetaBalls += size_t(gdp->metaCount());
}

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
            int edges = n - 1 + (closed ? 1 : 0);
            if (n < 2 || edges <= 0)
                return true;
            if (!charge(size_t(edges) * sizeof(UT_Vector3)))
                return false;
            int runs = (edges + GU_RayPolylineLeaf::theMaxEdges - 1) / GU_RayPolylineLeaf::theMaxEdges;
            std::vector<UT_Vector3> pts;
            for (int k = 0; k < runs; k++) {
                int first = k * GU_RayPolylineLeaf::theMaxEdges;
                int count = std::min(GU_RayPolylineLeaf::theMaxEdges, edges - first);
                pts.clear();
                for (int v = first; v <= first + count; v++)
                    pts.push_back(rtPos(face->getVertex(unsigned(v == n ? 0 : v))));
                if (!addLeaf(new GU_RayPolylineLeaf(prim, first, pts), sizeof(GU_RayPolylineLeaf)))
                    return false;
            }
            return true;
        }
        if (!closed || n < 3)
            return true;
        if (n == 3)
            return addPacked(GU_RayTriangleLeaf(prim, rtPos(face->getVertex(0)),
                                                rtPos(face->getVertex(1)),
                                                rtPos(face->getVertex(2))));
        if (n == 4)
            return addPacked(GU_RayQuadLeaf(prim, rtPos(face->getVertex(0)),
                                            rtPos(face->getVertex(1)),
                                            rtPos(face->getVertex(2)),
                                            rtPos(face->getVertex(3)), 0, 1, 0, 1));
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
        if (first < 0 || last < first || size_t(last) >= k.size())
            return true;
        std::vector<int> spanStart;
        for (int i = first; i < last; i++)
            if (k[size_t(i + 1)] > k[size_t(i)])
                spanStart.push_back(i);
        int order = curve->getOrder();
        int nv = curve->getVertexCount();
        if (spanStart.empty() || order < 2 || nv < 1)
            return true;
        if (!exact) {
            // Tessellated at level of detail 1 by the curve's own sampling
            // for ray trees, and hit as a filled face.
            const auto *gc =
                dynamic_cast<const GU_Curve *>(GUprimitive(const_cast<GEO_Primitive *>(prim)));
            if (!gc)
                return true;
            // At most divisions + 1 samples for every knot up to the last
            // valid one, and one more.
            const GU_CurveLod lod;
            const size_t room =
                size_t(lod.divisionsPerSpan() + 1) * (size_t(last) + 1) + 1;
            if (!charge(room * 3 * sizeof(float)))
                return false;
            std::vector<UT_Vector4> samples;
            if (gc->sampleForRayTree(lod, samples) < 0 || samples.empty())
                return true;
            const int got = int(samples.size());
            std::vector<UT_Vector3> outline;
            for (int i = 0; i < got; i++)
                outline.emplace_back(samples[size_t(i)].x(), samples[size_t(i)].y(),
                                     samples[size_t(i)].z());
            // The face's plane passes through its first vertex's point.
            const UT_Vector3 planePoint = rtPos(curve->getVertex(0));
            return addLeaf(new GU_RayFaceLeaf(prim, outline, prim->computeNormal(), &planePoint),
                           sizeof(GU_RayFaceLeaf));
        }
        if (!charge(spanStart.size() * size_t(order) * sizeof(UT_Vector4)))
            return false;
        // The weights count only on a curve that is rational, as in its own
        // evaluation.
        const int rational = curve->isRational() ? 1 : 0;
        auto homogeneous = [&](int i) {
            UT_Vector4 p = curve->getVertex(unsigned(i % nv)).getPos();
            return rational ? UT_Vector4(p.x() * p.w(), p.y() * p.w(), p.z() * p.w(), p.w())
                            : UT_Vector4(p.x(), p.y(), p.z(), 1);
        };
        if (type == GEOPRIMBEZCURVE) {
            // Breakpoint span i holds vertices i (order - 1) .. i (order - 1)
            // + order - 1; the last of a closed curve is vertex 0 again.
            for (size_t s = 0; s < spanStart.size(); s++) {
                const int base = (spanStart[s] - first) * (order - 1);
                std::vector<UT_Vector4> cvs;
                for (int j = 0; j < order; j++)
                    cvs.push_back(homogeneous(base + j));
                const float u0 = k[size_t(spanStart[s])], u1 = k[size_t(spanStart[s] + 1)];
                if (!addLeaf(new GU_RayBezierCurveLeaf(prim, int(s), cvs, u0, u1, rational),
                             sizeof(GU_RayBezierCurveLeaf)))
                    return false;
            }
            return true;
        }
        // A NURB curve is cut into its Bezier spans by knot insertion; the
        // vertices of a closed curve are read cyclically, so a periodic or
        // end-interpolated closed curve's spans run on across its seam. A
        // basis the extractor refuses (a knot above the degree inside the
        // range) gets no leaves.
        GU_PointMatrix row;
        if (!row.reshape(1, nv))
            return true;
        for (int i = 0; i < nv; i++) {
            const UT_Vector4 p = curve->getVertex(unsigned(i)).getPos();
            row(0, i) = rational ? p : UT_Vector4(p.x(), p.y(), p.z(), 1);
        }
        GU_SpanExtractor spans;
        spans.source = GU_PointGrid{&row, 0};
        if (!spans.init(*basis, 0))
            return true;
        GU_PointMatrix piece;
        for (int done = 0; !done;) {
            float u0, u1;
            done = spans.next(piece, &u0, &u1);
            if (!(u1 > u0))
                continue;
            auto *nl = new GU_RayNURBCurveLeaf(prim);
            GU_CurveHull &h = nl->getHull();
            h.setSize(order, u0, u1 - u0, rational);
            for (int j = 0; j < order; j++)
                h.cvs[size_t(j)] = piece(0, j);
            h.computeBounds();
            nl->hullChanged();
            if (!addLeaf(nl, sizeof(GU_RayNURBCurveLeaf)))
                return false;
        }
        return true;
    }
    if (type == GEOPRIMMESH) {
        const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
        int rows = int(hull->getNumRows()), cols = int(hull->getNumCols());
        if (rows < 1 || cols < 1)
            return true;
        int cellRows = hull->isWrappedV() ? rows : rows - 1;
        int cellCols = hull->isWrappedU() ? cols : cols - 1;
        if (cellRows <= 0 || cellCols <= 0)
            return true;
        if (!charge(size_t(cellRows) * size_t(cellCols) * sizeof(PackedLeaf)))
            return false;
        mySpent -= size_t(cellRows) * size_t(cellCols) * sizeof(PackedLeaf);
        for (int i = 0; i < cellRows; i++)
            for (int j = 0; j < cellCols; j++) {
                unsigned i1 = unsigned((i + 1) % rows), j1 = unsigned((j + 1) % cols);
                if (!addPacked(GU_RayQuadLeaf(prim, rtPos((*hull)(unsigned(i), unsigned(j))),
                                              rtPos((*hull)(i1, unsigned(j))),
                                              rtPos((*hull)(i1, j1)),
                                              rtPos((*hull)(unsigned(i), j1)), float(j), 1,
                                              float(i), 1)))
                    return false;
            }
        return true;
    }
    if (type & GEOPRIMSPLINESURFS) {
        const GEO_Hull *hull = dynamic_cast<const GEO_Hull *>(prim);
        GU_Primitive *gu = hull ? GUprimitive(const_cast<GEO_Hull *>(hull)) : nullptr;
        if (!hull || !gu)
            return true;
        GU_SplineCacheSurface view(hull);
        int f[2], l[2];
        view.getValidInterval(0, f[0], l[0]);
        view.getValidInterval(1, f[1], l[1]);
        if (f[0] < 0 || f[1] < 0 || l[0] <= f[0] || l[1] <= f[1])
            return true;
        if (exact) {
            const GEO_SplineSurface *surf = dynamic_cast<const GEO_SplineSurface *>(hull);
            if (!surf)
                return true;
            return rtSplinePatches(
                prim, *surf, view, [this](size_t b) { return charge(b); },
                [this](GU_RayLeaf *leaf, size_t b) { return addLeaf(leaf, b); });
        }
        // Tessellated at level of detail 1 by the surface's own sampling
        // (the grid its conversion to a mesh makes): one bilinear cell per
        // grid cell, each corner with the (u, v) it was sampled at.
        auto *spline = dynamic_cast<GU_SplineSurface *>(gu);
        const GEO_SplineSurface *surf = dynamic_cast<const GEO_SplineSurface *>(hull);
        if (!spline || !surf)
            return true;
        GU_ConvertParms lod;
        std::vector<UT_Vector4> grid;
        int columns = 0, rows = 0;
        if (spline->samplePositions(lod, grid, columns, rows) < 0 || columns < 1 || rows < 1)
            return true;
        size_t nu = size_t(columns), nv = size_t(rows);
        if (!charge(nu * nv * sizeof(UT_Vector4) + (nu * nv) * sizeof(GU_RayGridLeaf)))
            return false;
        mySpent -= nu * nv * sizeof(GU_RayGridLeaf);
        std::vector<float> us, vs;
        if (!rtSampleParameters(*surf->getUBasis(), f[0], l[0], columns, hull->isWrappedU(), us) ||
            !rtSampleParameters(*surf->getVBasis(), f[1], l[1], rows, hull->isWrappedV(), vs))
            return true;
        size_t cu = hull->isWrappedU() ? nu : nu - 1, cv = hull->isWrappedV() ? nv : nv - 1;
        for (size_t i = 0; i < cu; i++)
            for (size_t j = 0; j < cv; j++) {
                size_t i1 = (i + 1) % nu, j1 = (j + 1) % nv;
                const float uv[8] = {us[i], vs[j], us[i1], vs[j], us[i1], vs[j1], us[i], vs[j1]};
                if (!addLeaf(new GU_RayGridLeaf(prim, grid[i * nv + j], grid[i1 * nv + j],
                                                grid[i1 * nv + j1], grid[i * nv + j1], uv),
                             sizeof(GU_RayGridLeaf)))
                    return false;
            }
        return true;
    }
    if (type == GEOPRIMCIRCLE || type == GEOPRIMSPHERE || type == GEOPRIMTUBE)
        return addLeaf(new GU_RayQuadricLeaf(prim), sizeof(GU_RayQuadricLeaf));
    return true;
}

bool
GU_RayTree::buildPoll(size_t work)
{
    if (!myBuildInterrupt || myInterrupted)
        return myInterrupted;
    myBuildWork += work;
    if (myBuildWork < theBuildPollWork)
        return false;
    myBuildWork = 0;
    myInterrupted = myBuildInterrupt->opInterrupt() != 0;
    return myInterrupted;
}

int
GU_RayTree::rebuild(const GU_Detail *gdp, const GB_PrimitiveGroup *grp, UT_Interrupt *interrupt)
{
    clear();
    myInterrupted = false;
    myBuildInterrupt = interrupt;
    myBuildWork = 0;
    bool ok = true;
    if (gdp) {
        // Room for a record per primitive (more are added for meshes and
        // surfaces): the primitives themselves take far more.
        myRecords.reserve(size_t(gdp->numPrimitives()) + 1);
        addMetaLeaf(gdp);
        const GEO_PrimList &prims = gdp->primitives();
        for (GEO_Primitive *p = prims.head(grp); p && ok; p = prims.next(p, grp))
            ok = !buildPoll(1) && addPrimitive(gdp, p, 0, 0);
    }
    ok = ok && buildHierarchy();
    myBuildInterrupt = nullptr;
    if (!ok) {
        std::string err = myInterrupted ? std::string("The ray tree's build was interrupted.")
                                        : myError;
        clear();
        myError = err;
        buildHierarchy();
        return 0;
    }
    return 1;
}

int
GU_RayTree::rebuild(const GU_Detail *gdp, const GEO_Primitive *prim, int polyEdges)
{
    clear();
    bool ok = true;
    if (prim) {
        // The metaballs answer as one field: a metaball's own tree holds it.
        // Another primitive's tree answers for that primitive alone: with
        // the field in it a pick meeting only a ball would hit the
        // primitive, and its crossings (which the field cannot pair with)
        // would fail.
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

namespace {

// Four floats side by side, for the boxes the build sweeps over and the
// child boxes a ray meets four at once: SSE2 where the compiler has it,
// plain loops elsewhere (the same results either way).
#if defined(__SSE2__)
struct rtQuad {
    __m128 v;
    static rtQuad load(const float *p) { return {_mm_load_ps(p)}; }
    static rtQuad splat(float f) { return {_mm_set1_ps(f)}; }
    void store(float *p) const { _mm_store_ps(p, v); }
    friend rtQuad operator+(rtQuad a, rtQuad b) { return {_mm_add_ps(a.v, b.v)}; }
    friend rtQuad operator-(rtQuad a, rtQuad b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend rtQuad operator*(rtQuad a, rtQuad b) { return {_mm_mul_ps(a.v, b.v)}; }
    // A NaN in a gives b: the second operand wins, as in the SSE
    // instructions, so a NaN distance never narrows an interval.
    friend rtQuad rtMin(rtQuad a, rtQuad b) { return {_mm_min_ps(a.v, b.v)}; }
    friend rtQuad rtMax(rtQuad a, rtQuad b) { return {_mm_max_ps(a.v, b.v)}; }
    // Bit k set where a[k] <= b[k].
    friend int rtLessEqual(rtQuad a, rtQuad b) { return _mm_movemask_ps(_mm_cmple_ps(a.v, b.v)); }
    // Bit k set where p[k] is not negative.
    static int nonNegative(const int32_t *p)
    {
        return ~_mm_movemask_ps(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(p)))) & 0xf;
    }
};
#else
struct rtQuad {
    float f[4];
    static rtQuad load(const float *p) { return {{p[0], p[1], p[2], p[3]}}; }
    static rtQuad splat(float x) { return {{x, x, x, x}}; }
    void store(float *p) const
    {
        for (int k = 0; k < 4; k++)
            p[k] = f[k];
    }
    template <typename F>
    static rtQuad zip(rtQuad a, rtQuad b, F op)
    {
        rtQuad r;
        for (int k = 0; k < 4; k++)
            r.f[k] = op(a.f[k], b.f[k]);
        return r;
    }
    friend rtQuad operator+(rtQuad a, rtQuad b) { return zip(a, b, [](float x, float y) { return x + y; }); }
    friend rtQuad operator-(rtQuad a, rtQuad b) { return zip(a, b, [](float x, float y) { return x - y; }); }
    friend rtQuad operator*(rtQuad a, rtQuad b) { return zip(a, b, [](float x, float y) { return x * y; }); }
    friend rtQuad rtMin(rtQuad a, rtQuad b) { return zip(a, b, [](float x, float y) { return x < y ? x : y; }); }
    friend rtQuad rtMax(rtQuad a, rtQuad b) { return zip(a, b, [](float x, float y) { return x > y ? x : y; }); }
    friend int rtLessEqual(rtQuad a, rtQuad b)
    {
        int m = 0;
        for (int k = 0; k < 4; k++)
            m |= (a.f[k] <= b.f[k]) << k;
        return m;
    }
    static int nonNegative(const int32_t *p)
    {
        int m = 0;
        for (int k = 0; k < 4; k++)
            m |= (p[k] >= 0) << k;
        return m;
    }
};
#endif

// A leaf's box during the build, x, y and z, with its index in the root
// list in the fourth lanes: the low 24 bits in lo and the rest in hi, each
// an exact float, so that the sweeps move two quads per leaf and the lanes'
// arithmetic meets no unusual values.
struct alignas(16) rtItem {
    float lo[4];
    float hi[4];
    void setLeaf(int32_t leaf)
    {
        lo[3] = float(leaf & 0xffffff);
        hi[3] = float(leaf >> 24);
    }
    int32_t leaf() const { return int32_t(lo[3]) | int32_t(hi[3]) << 24; }
};
static_assert(sizeof(rtItem) == 32, "a build item is two quads");

// A box of the build as two quads; empty until the first enlarge.
struct rtQuadBox {
    rtQuad lo = rtQuad::splat(std::numeric_limits<float>::infinity());
    rtQuad hi = rtQuad::splat(-std::numeric_limits<float>::infinity());
    void enlarge(rtQuad l, rtQuad h)
    {
        lo = rtMin(l, lo);
        hi = rtMax(h, hi);
    }
    void enlarge(const rtQuadBox &b) { enlarge(b.lo, b.hi); }
    float area() const
    {
        alignas(16) float l[4], h[4];
        lo.store(l);
        hi.store(h);
        return rtArea(l, h);
    }
};

// The cost of trying n leaves: a leaf node's first test takes up to
// theLeafSize of them at once, so a range is charged by the leaf nodes it
// needs at the least. Splits then fill the leaf nodes instead of halving
// small ranges.
inline float
rtLeafTests(int n)
{
    return float((n + theLeafSize - 1) / theLeafSize);
}

// The index of the lowest set bit of a nonzero mask.
inline int
rtLowestBit(int mask)
{
    return __builtin_ctz(unsigned(mask));
}

inline rtQuad
rtCentre(const rtItem &it)
{
    rtQuad half = rtQuad::splat(0.5f);
    return half * rtQuad::load(it.lo) + half * rtQuad::load(it.hi);
}

// The bins of a centroid along the three axes (clamped; NaN to the first).
inline void
rtBins(rtQuad c, rtQuad base, rtQuad scale, int bin[3])
{
    rtQuad f = rtMin(rtMax((c - base) * scale, rtQuad::splat(0)), rtQuad::splat(float(theBins - 1)));
    alignas(16) float b[4];
    f.store(b);
    for (int a = 0; a < 3; a++)
        bin[a] = int(b[a]);
}

} // namespace

bool
GU_RayTree::buildHierarchy()
{
    myWideNodes.clear();
    myLeaves.clear();
    packObjects();
    size_t n = myRecords.size();
    if (n == 0) {
        myRootBox = GU_RayBox(); // the point (0, 0, 0)
        return true;
    }
    // The boxes side by side, moved rather than indexed: every split
    // sweeps its range in order. The same pass gathers the root box.
    std::unique_ptr<rtItem[]> items(new rtItem[n]);
    myRootBox = myRecords[0].box;
    for (size_t i = 0; i < n; i++) {
        const GU_RayBox &b = myRecords[i].box;
        myRootBox.enlarge(b);
        rtItem &it = items[i];
        for (int a = 0; a < 3; a++) {
            it.lo[a] = b.lo[a];
            it.hi[a] = b.hi[a];
        }
        it.setLeaf(int32_t(i));
    }
    myPackedOnly = myObjects == 0;
    float extent = 0;
    for (int a = 0; a < 3; a++)
        extent = std::max(extent, myRootBox.hi[a] - myRootBox.lo[a]);
    myBoxSlack = 1e-5f * (1.0f + extent);
    if (!std::isfinite(myBoxSlack))
        myPackedOnly = false;
    // The binary hierarchy, kept only until its wide copy is made: a
    // split leaves at least one leaf per side, so it has fewer than 2n
    // nodes.
    std::vector<Node> nodes;
    nodes.reserve(2 * n);

    // A range still to split, with its box and the box of its centroids
    // (found by the pass that made the range).
    struct Task {
        int32_t node, begin, end, depth;
        rtQuadBox box, cbox;
    };
    auto bounds = [&](int32_t begin, int32_t end, rtQuadBox &box, rtQuadBox &cbox) {
        box = cbox = rtQuadBox();
        for (int32_t i = begin; i < end; i++) {
            const rtItem &it = items[size_t(i)];
            box.enlarge(rtQuad::load(it.lo), rtQuad::load(it.hi));
            rtQuad c = rtCentre(it);
            cbox.enlarge(c, c);
        }
    };
    std::vector<Task> tasks;
    nodes.push_back(Node());
    {
        Task root{0, 0, int32_t(n), 0, {}, {}};
        bounds(0, int32_t(n), root.box, root.cbox);
        tasks.push_back(root);
    }
    struct Bin {
        rtQuadBox box;
        int count = 0;
    };
    // The bins stay empty between ranges: a range empties only the bins it
    // filled, so a small range costs what it holds, not what the bins do.
    Bin bins[3][theBins];
    float rightArea[theBins];
    int rightCount[theBins];
    static_assert(theBins <= 32, "a range's filled bins are the bits of a 32-bit mask");
    while (!tasks.empty()) {
        Task task = tasks.back();
        tasks.pop_back();
        int32_t begin = task.begin, end = task.end, count = end - begin;
        // A range costs a sweep of its leaves or two.
        if (buildPoll(size_t(count)))
            return false;
        Node node;
        const rtQuadBox &box = task.box, &cbox = task.cbox;
        alignas(16) float blo[4], bhi[4], clo[4], chi[4];
        box.lo.store(blo);
        box.hi.store(bhi);
        cbox.lo.store(clo);
        cbox.hi.store(chi);
        for (int a = 0; a < 3; a++) {
            node.lo[a] = blo[a];
            node.hi[a] = bhi[a];
        }
        node.axis = 0;
        int bestAxis = -1, bestSplit = -1;
        alignas(16) float scale[4] = {0, 0, 0, 0};
        if (count > theLeafSize / 2 && task.depth < theSahDepth) {
            float leafCost = rtLeafTests(count);
            float bestCost = std::numeric_limits<float>::infinity();
            float parentArea = std::max(rtArea(blo, bhi), 1e-30f);
            // One sweep bins the centroids along all three axes.
            for (int a = 0; a < 3; a++) {
                float ext = chi[a] - clo[a];
                scale[a] = ext > 0 ? float(theBins) / ext : 0.0f;
            }
            rtQuad base = cbox.lo, sc = rtQuad::load(scale);
            uint32_t filled[3] = {0, 0, 0};
            for (int32_t i = begin; i < end; i++) {
                const rtItem &it = items[size_t(i)];
                rtQuad l = rtQuad::load(it.lo), h = rtQuad::load(it.hi);
                int bin[3];
                rtBins(rtCentre(it), base, sc, bin);
                for (int a = 0; a < 3; a++) {
                    Bin &b = bins[a][bin[a]];
                    b.box.enlarge(l, h);
                    b.count++;
                    filled[a] |= 1u << bin[a];
                }
            }
            // A split after an empty bin costs what the split after the
            // filled bin before it costs, and loses to it: only splits after
            // filled bins are weighed.
            for (int a = 0; a < 3; a++) {
                Bin *row = bins[a];
                const uint32_t mask = filled[a];
                if (scale[a] > 0) {
                    // The boxes right of each filled bin but the first,
                    // gathered from the top.
                    rtQuadBox acc;
                    int accN = 0;
                    for (uint32_t m = mask & ~1u; m;) {
                        const int i = 31 - __builtin_clz(m);
                        m &= ~(1u << i);
                        acc.enlarge(row[i].box);
                        accN += row[i].count;
                        rightCount[i] = accN;
                        rightArea[i] = acc.area();
                    }
                    acc = rtQuadBox();
                    accN = 0;
                    for (uint32_t m = mask; m;) {
                        const int i = rtLowestBit(int(m));
                        m &= m - 1;
                        if (!m)
                            break; // nothing right of the last filled bin
                        const int next = rtLowestBit(int(m));
                        acc.enlarge(row[i].box);
                        accN += row[i].count;
                        float cost = theTraversalCost +
                                     (acc.area() * rtLeafTests(accN) +
                                      rightArea[next] * rtLeafTests(rightCount[next])) /
                                         parentArea;
                        if (cost < bestCost) {
                            bestCost = cost;
                            bestAxis = a;
                            bestSplit = i;
                        }
                    }
                }
                for (uint32_t m = mask; m; m &= m - 1)
                    row[rtLowestBit(int(m))] = Bin();
            }
            if (bestAxis >= 0 && bestCost >= leafCost && count <= theLeafSize)
                bestAxis = -1;
        }
        int32_t mid = begin;
        Task left{0, begin, 0, task.depth + 1, {}, {}}, right{0, 0, end, task.depth + 1, {}, {}};
        if (bestAxis >= 0) {
            // Partition by the chosen bin, gathering the two sides' boxes
            // on the way.
            rtQuad base = cbox.lo, sc = rtQuad::load(scale);
            int axis = bestAxis, split = bestSplit;
            auto side = [&](const rtItem &it, rtQuad &c) {
                c = rtCentre(it);
                int bin[3];
                rtBins(c, base, sc, bin);
                return bin[axis] <= split;
            };
            auto add = [](Task &t, const rtItem &it, rtQuad c) {
                t.box.enlarge(rtQuad::load(it.lo), rtQuad::load(it.hi));
                t.cbox.enlarge(c, c);
            };
            int32_t i = begin, j = end;
            rtQuad c;
            for (;;) {
                while (i < j && side(items[size_t(i)], c))
                    add(left, items[size_t(i++)], c);
                while (i < j && !side(items[size_t(j - 1)], c))
                    add(right, items[size_t(--j)], c);
                if (i >= j)
                    break;
                std::swap(items[size_t(i)], items[size_t(j - 1)]);
                add(left, items[size_t(i)], rtCentre(items[size_t(i)]));
                i++;
                add(right, items[size_t(j - 1)], rtCentre(items[size_t(j - 1)]));
                j--;
            }
            mid = i;
        } else if (count > theLeafSize) {
            // No useful surface-area split (or too deep): halve at the
            // median centroid of the widest axis.
            int a = 0;
            for (int b = 1; b < 3; b++)
                if (chi[b] - clo[b] > chi[a] - clo[a])
                    a = b;
            bestAxis = a;
            mid = begin + count / 2;
            std::nth_element(items.get() + begin, items.get() + mid, items.get() + end,
                             [a](const rtItem &x, const rtItem &y) {
                                 return 0.5f * x.lo[a] + 0.5f * x.hi[a] <
                                        0.5f * y.lo[a] + 0.5f * y.hi[a];
                             });
            bounds(begin, mid, left.box, left.cbox);
            bounds(mid, end, right.box, right.cbox);
        }
        if (bestAxis < 0) {
            node.first = begin;
            node.count = count;
            nodes[size_t(task.node)] = node;
            continue;
        }
        node.axis = bestAxis;
        node.count = 0;
        left.node = int32_t(nodes.size());
        nodes.push_back(Node());
        right.node = int32_t(nodes.size());
        nodes.push_back(Node());
        node.first = left.node;
        nodes[size_t(task.node)] = node;
        left.end = right.begin = mid;
        tasks.push_back(right);
        tasks.push_back(left);
    }
    // The leaves in node order (position i holds the record order[i]);
    // the root list keeps the build order, so that the distance queries
    // may reorder it.
    std::vector<int32_t> order(n);
    myLeaves.resize(n);
    for (size_t i = 0; i < n; i++) {
        order[i] = items[i].leaf();
        myLeaves[size_t(order[i])] = int32_t(i);
    }
    items.reset();
    buildWideNodes(nodes);
    // The room reserved for the worst case is given back.
    myWideNodes.shrink_to_fit();
    buildTriangleBlocks(order);
    return true;
}

// The records move into node order (position i takes the record order[i]),
// in place, one cycle of the permutation at a time (a placed position is
// marked by order[i] = i): no second array of records is made.
void
GU_RayTree::sortRecords(std::vector<int32_t> &order)
{
    const size_t n = myRecords.size();
    for (size_t i = 0; i < n; i++) {
        if (size_t(order[i]) == i)
            continue;
        PackedLeaf first = myRecords[i];
        size_t at = i;
        for (;;) {
            size_t from = size_t(order[at]);
            order[at] = int32_t(at);
            if (from == i) {
                myRecords[at] = first;
                break;
            }
            myRecords[at] = myRecords[from];
            at = from;
        }
    }
    // Room reserved well past the records (meshes and surfaces add more
    // than one per primitive) is given back.
    if (myRecords.capacity() - n > n / 8)
        myRecords.shrink_to_fit();
}

// The leaf nodes that hold only triangles get their blocks, within the byte
// budget (without them the rays read the records). The records come in
// build order, order giving the record at each position of the node order:
// the blocks gather their triangles through it, and the records left
// outside the blocks are gathered in node order.
void
GU_RayTree::buildTriangleBlocks(std::vector<int32_t> &order)
{
    myBlocks.clear();
#if defined(__SSE2__)
    static_assert(theLeafSize <= 4 && theLeafSize < theBlockLeaves,
                  "a leaf node fits a block and its count the marked lane");
    const size_t n = myRecords.size();
    // The rays rebuild a triangle's box from its corners as its leaf made
    // it: a record whose box is another stays with the records. Found in
    // one pass in build order.
    std::vector<uint8_t> blockable(n);
    for (size_t i = 0; i < n; i++) {
        const PackedLeaf &pk = myRecords[i];
        bool ok = pk.kind == PackedKind::Triangle;
        if (ok) {
            const GU_RayBox box = rtTriangleBox(pk.p[0], pk.p[1], pk.p[2]);
            for (int a = 0; a < 3; a++)
                if (!(box.lo[a] == pk.box.lo[a] && box.hi[a] == pk.box.hi[a]))
                    ok = false;
        }
        blockable[i] = ok ? 1 : 0;
    }
    auto fits = [&](int32_t first, int32_t count) {
        if (count <= 0 || count > 4)
            return false;
        for (int32_t i = first; i < first + count; i++)
            if (!blockable[size_t(order[size_t(i)])])
                return false;
        return true;
    };
    // The lanes that fit are marked at once, and unmarked when the blocks
    // would pass the budget.
    size_t blocks = 0;
    for (WideNode &w : myWideNodes)
        for (int k = 0; k < theWidth; k++)
            if (fits(w.first[k], w.count[k])) {
                w.count[k] += theBlockLeaves;
                blocks++;
            }
    blockable = std::vector<uint8_t>();
    const size_t bytes = blocks * sizeof(TriangleBlock);
    if (blocks == 0) {
        sortRecords(order);
        return;
    }
    if (blocks > size_t(std::numeric_limits<int32_t>::max() / 4) || bytes > myByteBudget ||
        mySpent > myByteBudget - bytes) {
        for (WideNode &w : myWideNodes)
            for (int k = 0; k < theWidth; k++)
                if (w.count[k] > theBlockLeaves)
                    w.count[k] -= theBlockLeaves;
        sortRecords(order);
        return;
    }
    myBlocks.reserve(blocks);
    // By position: the leaf it becomes (a block's lane, or a record kept).
    const int32_t unset = std::numeric_limits<int32_t>::max();
    std::vector<int32_t> ref(n, unset);
    // The blocks are numbered first (the first position of each), then
    // filled in order, asking for the records of a block a few blocks
    // ahead: the records are read at random.
    std::vector<int32_t> blockFirst;
    blockFirst.reserve(blocks);
    for (WideNode &w : myWideNodes)
        for (int k = 0; k < theWidth; k++) {
            if (w.count[k] <= theBlockLeaves)
                continue;
            const int32_t first = w.first[k], count = w.count[k] - theBlockLeaves;
            const size_t next = blockFirst.size();
            for (int lane = 0; lane < count; lane++)
                ref[size_t(first + lane)] = ~int32_t(4 * next + size_t(lane));
            blockFirst.push_back(first);
            w.first[k] = int32_t(next);
        }
    // The lanes of block b: the positions from blockFirst[b] that the
    // block took (those whose leaf is one of its lanes).
    auto laneCount = [&](size_t b) {
        const int32_t first = blockFirst[b];
        int count = 1;
        while (count < 4 && size_t(first + count) < n &&
               ref[size_t(first + count)] == ~int32_t(4 * b + size_t(count)))
            count++;
        return count;
    };
    constexpr size_t ahead = 8;
    auto request = [&](size_t b) {
        const int32_t first = blockFirst[b];
        for (int lane = 0; lane < 4 && size_t(first + lane) < n; lane++) {
            const char *rec = reinterpret_cast<const char *>(
                &myRecords[size_t(order[size_t(first + lane)])]);
            __builtin_prefetch(rec);
            __builtin_prefetch(rec + sizeof(PackedLeaf) - 1);
        }
    };
    for (size_t b = 0; b < std::min(ahead, blocks); b++)
        request(b);
    for (size_t bi = 0; bi < blocks; bi++) {
        if (bi + ahead < blocks)
            request(bi + ahead);
        const int32_t first = blockFirst[bi];
        const int count = laneCount(bi);
        TriangleBlock b;
        for (int lane = 0; lane < 4; lane++) {
            const PackedLeaf &pk =
                myRecords[size_t(order[size_t(first + (lane < count ? lane : 0))])];
            for (int c = 0; c < 3; c++)
                for (int a = 0; a < 3; a++)
                    b.p[c][a][lane] = pk.p[c][a];
            for (int a = 0; a < 3; a++)
                b.nml[a][lane] = pk.nml[a];
            b.planeD[lane] = pk.extra[0];
            b.axisA[lane] = pk.axisA;
            b.axisB[lane] = pk.axisB;
            b.prim[lane] = pk.prim;
        }
        myBlocks.push_back(b);
    }
    blockFirst = std::vector<int32_t>();
    // The records of the blocks' triangles are let go: the others are
    // gathered in node order, and the root list and the record lanes
    // follow them.
    size_t kept = 0;
    for (size_t i = 0; i < n; i++)
        if (ref[i] == unset)
            kept++;
    LargeArray<PackedLeaf> records;
    records.reserve(kept);
    for (size_t i = 0; i < n; i++) {
        if (ref[i] != unset)
            continue;
        ref[i] = int32_t(records.size());
        records.push_back(myRecords[size_t(order[i])]);
    }
    myRecords.swap(records);
    records = LargeArray<PackedLeaf>();
    for (int32_t &l : myLeaves)
        l = ref[size_t(l)];
    for (WideNode &w : myWideNodes)
        for (int k = 0; k < theWidth; k++)
            if (w.count[k] > 0 && w.count[k] < theBlockLeaves)
                w.first[k] = ref[size_t(w.first[k])];
#else
    sortRecords(order);
#endif
}

// Packs the caller's triangle and quad leaves. A leaf the caller handed in
// twice stays an object, so that its stamp still keeps it to one test per
// ray.
void
GU_RayTree::packObjects()
{
    if (myObjects == 0)
        return;
    for (PackedLeaf &pk : myRecords)
        if (pk.kind == PackedKind::Object)
            pk.object->myLastQuery = 0;
    for (PackedLeaf &pk : myRecords)
        if (pk.kind == PackedKind::Object)
            pk.object->myLastQuery++;
    for (PackedLeaf &pk : myRecords) {
        if (pk.kind != PackedKind::Object)
            continue;
        GU_RayLeaf *leaf = pk.object;
        if (leaf->myLastQuery != 1 || !pack(pk, *leaf))
            continue;
        leaf->addRef(-1);
        myObjects--;
    }
    // No query has stamped a leaf of the new tree yet (serials are
    // positive).
    for (PackedLeaf &pk : myRecords)
        if (pk.kind == PackedKind::Object)
            pk.object->myLastQuery = -1;
}

// The rays walk a wide copy of the binary hierarchy: each wide node holds
// up to theWidth binary nodes, found by opening the largest interior one
// until theWidth are held, so one visit replaces several levels of the
// binary walk.
void
GU_RayTree::buildWideNodes(const std::vector<Node> &nodes)
{
    myWideNodes.clear();
    // Each wide node but the root takes the place of at least two binary
    // ones: an interior node and one of its children.
    myWideNodes.reserve(nodes.size() / 2 + 1);
    struct Pending {
        int32_t wide, slot, node;
    };
    std::vector<Pending> pending;
    auto area = [&](int32_t i) { return rtArea(nodes[size_t(i)].lo, nodes[size_t(i)].hi); };
    auto makeWide = [&](int32_t binary) {
        int32_t slots[theWidth];
        int used = 0;
        const Node &b = nodes[size_t(binary)];
        if (b.count > 0) {
            slots[used++] = binary;
        } else {
            used = 2;
            // The areas of the interior nodes held; -1 for leaf nodes.
            float areas[theWidth];
            auto held = [&](int k, int32_t node) {
                slots[k] = node;
                areas[k] = nodes[size_t(node)].count == 0 ? area(node) : -1.0f;
            };
            held(0, b.first);
            held(1, b.first + 1);
            while (used < theWidth) {
                int open = 0;
                for (int k = 1; k < used; k++)
                    if (areas[k] > areas[open])
                        open = k;
                if (areas[open] < 0)
                    break;
                int32_t first = nodes[size_t(slots[open])].first;
                held(open, first);
                held(used++, first + 1);
            }
        }
        WideNode w;
        int32_t index = int32_t(myWideNodes.size());
        for (int k = 0; k < theWidth; k++) {
            if (k >= used) {
                // An empty lane: a box no ray enters.
                for (int a = 0; a < 3; a++) {
                    w.lo[a][k] = std::numeric_limits<float>::infinity();
                    w.hi[a][k] = -std::numeric_limits<float>::infinity();
                }
                w.first[k] = 0;
                w.count[k] = -1;
                continue;
            }
            const Node &c = nodes[size_t(slots[k])];
            for (int a = 0; a < 3; a++) {
                w.lo[a][k] = c.lo[a];
                w.hi[a][k] = c.hi[a];
            }
            w.first[k] = c.count > 0 ? c.first : 0;
            w.count[k] = c.count;
            if (c.count == 0)
                pending.push_back({index, k, slots[k]});
        }
        myWideNodes.push_back(w);
    };
    makeWide(0);
    while (!pending.empty()) {
        Pending p = pending.back();
        pending.pop_back();
        int32_t child = int32_t(myWideNodes.size());
        myWideNodes[size_t(p.wide)].first[p.slot] = child;
        makeWide(p.node);
    }
}

// ---------------------------------------------------------------------------
// Rays

// A ray as the four-lane tests read it: origin, direction and inverse
// direction (infinite for a zero component) splatted, and the signs.
namespace {
struct rtRayLanes {
    rtQuad o[3], d[3], iv[3];
    bool negative[3];
    float tol; // what the boxes are widened by
};
} // namespace

struct GU_RayTree::RayLanes : rtRayLanes {};

#if defined(__SSE2__)
namespace {

// Four leaves side by side as their first test reads them: boxes, the
// corners and plane of the triangles among them, and all ones in selA
// where a triangle's first projection axis is y (else x), in selB where
// its second is z (else y).
struct rtLeafLanes {
    __m128 lo[3], hi[3];
    __m128 p[3][3]; // corner, axis
    __m128 nml[3], planeD;
    __m128i selA, selB;
};

// The leaves (bits of all) that may hit: their boxes widened by the ray's
// tolerance, and for the triangles (bits of triangles) the plane and
// barycentric steps of the hit test with margins. A lane passes wherever
// the exact tests could pass (the query's range only narrows while a
// node's leaves are tried, and an undecided comparison passes); the exact
// tests follow for the lanes that pass, so the answers stay those of the
// leaves.
int
rtFirstTest(const rtLeafLanes &f, const rtRayLanes &r, const GU_RayInfo &info, int all,
            int triangles)
{
    if (!(info.myTmin <= info.myTmax))
        return all;
    // The box test of the hierarchy's lanes, unclamped: an infinite range
    // end lets more through, never fewer.
    const __m128 tol = _mm_set1_ps(r.tol);
    const __m128 tmin = _mm_set1_ps(info.myTmin), tmax = _mm_set1_ps(info.myTmax);
    __m128 tEntry = tmin, tExit = tmax;
    for (int a = 0; a < 3; a++) {
        __m128 lo = _mm_sub_ps(f.lo[a], tol), hi = _mm_add_ps(f.hi[a], tol);
        __m128 in = _mm_mul_ps(_mm_sub_ps(r.negative[a] ? hi : lo, r.o[a].v), r.iv[a].v);
        __m128 out = _mm_mul_ps(_mm_sub_ps(r.negative[a] ? lo : hi, r.o[a].v), r.iv[a].v);
        tEntry = _mm_max_ps(in, tEntry);
        tExit = _mm_min_ps(out, tExit);
    }
    int boxes = _mm_movemask_ps(_mm_cmple_ps(tEntry, tExit)) & all;
    if (!(boxes & triangles))
        return boxes;
    // The triangle's plane and barycentric steps, in the order of its hit
    // test.
    auto dot = [](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
    };
    auto pick = [](__m128i sel, __m128 yes, __m128 no) {
        __m128 m = _mm_castsi128_ps(sel);
        return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no));
    };
    const __m128 *n = f.nml;
    __m128 no = dot(n[0], n[1], n[2], r.o[0].v, r.o[1].v, r.o[2].v);
    __m128 nd = dot(n[0], n[1], n[2], r.d[0].v, r.d[1].v, r.d[2].v);
    __m128 t = _mm_div_ps(_mm_xor_ps(_mm_add_ps(no, f.planeD), _mm_set1_ps(-0.0f)), nd);
    __m128 ok = _mm_and_ps(_mm_cmpge_ps(t, tmin), _mm_cmple_ps(t, tmax));
    __m128 hit[3];
    for (int a = 0; a < 3; a++)
        hit[a] = _mm_add_ps(r.o[a].v, _mm_mul_ps(t, r.d[a].v));
    // Axis A is y where selA is set, else x; axis B is z where selB is
    // set, else y.
    const __m128i selA = f.selA, selB = f.selB;
    __m128 pa = pick(selA, hit[1], hit[0]), pb = pick(selB, hit[2], hit[1]);
    __m128 p0a = pick(selA, f.p[0][1], f.p[0][0]), p0b = pick(selB, f.p[0][2], f.p[0][1]);
    __m128 p1a = pick(selA, f.p[1][1], f.p[1][0]), p1b = pick(selB, f.p[1][2], f.p[1][1]);
    __m128 p2a = pick(selA, f.p[2][1], f.p[2][0]), p2b = pick(selB, f.p[2][2], f.p[2][1]);
    __m128 e1a = _mm_sub_ps(p1a, p0a), e1b = _mm_sub_ps(p1b, p0b);
    __m128 e2a = _mm_sub_ps(p2a, p0a), e2b = _mm_sub_ps(p2b, p0b);
    __m128 qa = _mm_sub_ps(pa, p0a), qb = _mm_sub_ps(pb, p0b);
    __m128 det = _mm_sub_ps(_mm_mul_ps(e1a, e2b), _mm_mul_ps(e2a, e1b));
    __m128 u = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(e2b, qa), _mm_mul_ps(e2a, qb)), det);
    __m128 v = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(e1a, qb), _mm_mul_ps(e1b, qa)), det);
    // Margins well past the exact test's 1e-6 and the rounding of u + v.
    const __m128 low = _mm_set1_ps(-1e-5f), high = _mm_set1_ps(1.00001f);
    ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(u, low), _mm_cmpge_ps(v, low)));
    ok = _mm_and_ps(ok, _mm_cmple_ps(_mm_add_ps(u, v), high));
    int inside = _mm_movemask_ps(ok);
    return boxes & (inside | ~triangles);
}

} // namespace

// The leaves of a leaf node that may hit (bit k for the record first + k).
int
GU_RayTree::leafLanes(int32_t first, int32_t count, const RayLanes &r,
                      const GU_RayInfo &info) const
{
    const int all = (1 << count) - 1;
    if (!(info.myTmin <= info.myTmax))
        return all;
    // The first 24 floats of each record, lane by lane: box, corners,
    // normal and plane offset.
    static_assert(offsetof(PackedLeaf, box) == 0 && offsetof(PackedLeaf, p) == 24 &&
                      offsetof(PackedLeaf, nml) == 72 && offsetof(PackedLeaf, extra) == 84 &&
                      sizeof(PackedLeaf) >= 24 * sizeof(float),
                  "the floats of a record lie side by side");
    const float *rows[4];
    int triangles = 0;
    alignas(16) int32_t a1[4], b2[4];
    for (int k = 0; k < 4; k++) {
        const PackedLeaf &pk = myRecords[size_t(first + (k < count ? k : 0))];
        rows[k] = reinterpret_cast<const float *>(&pk);
        if (k < count && pk.kind == PackedKind::Triangle)
            triangles |= 1 << k;
        a1[k] = pk.axisA == 1 ? -1 : 0;
        b2[k] = pk.axisB == 2 ? -1 : 0;
    }
    rtLeafLanes f;
    f.selA = _mm_load_si128(reinterpret_cast<const __m128i *>(a1));
    f.selB = _mm_load_si128(reinterpret_cast<const __m128i *>(b2));
    __m128 *to[24] = {&f.lo[0],    &f.lo[1],    &f.lo[2],    &f.hi[0],    &f.hi[1],
                      &f.hi[2],    &f.p[0][0], &f.p[0][1], &f.p[0][2], &f.p[1][0],
                      &f.p[1][1], &f.p[1][2], &f.p[2][0], &f.p[2][1], &f.p[2][2],
                      nullptr,     nullptr,     nullptr,     &f.nml[0],   &f.nml[1],
                      &f.nml[2],   &f.planeD,   nullptr,     nullptr};
    for (int q = 0; q < 6; q++) {
        __m128 x[4];
        for (int k = 0; k < 4; k++)
            x[k] = _mm_loadu_ps(rows[k] + 4 * q);
        _MM_TRANSPOSE4_PS(x[0], x[1], x[2], x[3]);
        for (int k = 0; k < 4; k++)
            if (to[4 * q + k])
                *to[4 * q + k] = x[k];
    }
    return rtFirstTest(f, r, info, all, triangles);
}

// The hits of a leaf node held as a triangle block: the first test of its
// four lanes, then for each lane that passes the box test and the hit test
// of its record (the same values, the same order), so that the answers
// are those of the records.
int
GU_RayTree::blockRays(int32_t block, int count, const UT_Vector3 &org,
                      const UT_Vector3 &dir, const float *inv, const RayLanes &r,
                      GU_RayInfo &info) const
{
    const TriangleBlock &b = myBlocks[size_t(block)];
    rtLeafLanes f;
    for (int c = 0; c < 3; c++)
        for (int a = 0; a < 3; a++)
            f.p[c][a] = _mm_load_ps(b.p[c][a]);
    // The box as a triangle's leaf makes it: its corners' box widened by a
    // thousandth of its extent and a thousandth.
    const __m128 thousandth = _mm_set1_ps(0.001f);
    for (int a = 0; a < 3; a++) {
        __m128 lo = _mm_min_ps(_mm_min_ps(f.p[0][a], f.p[1][a]), f.p[2][a]);
        __m128 hi = _mm_max_ps(_mm_max_ps(f.p[0][a], f.p[1][a]), f.p[2][a]);
        __m128 d = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hi, lo), thousandth), thousandth);
        f.lo[a] = _mm_sub_ps(lo, d);
        f.hi[a] = _mm_add_ps(hi, d);
    }
    for (int a = 0; a < 3; a++)
        f.nml[a] = _mm_load_ps(b.nml[a]);
    f.planeD = _mm_load_ps(b.planeD);
    // The projection axes, a byte a lane, widened to masks.
    int32_t axesA, axesB;
    std::memcpy(&axesA, b.axisA, 4);
    std::memcpy(&axesB, b.axisB, 4);
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&zero](int32_t bytes) {
        __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
        return _mm_unpacklo_epi16(x, zero);
    };
    f.selA = _mm_cmpeq_epi32(widen(axesA), _mm_set1_epi32(1));
    f.selB = _mm_cmpeq_epi32(widen(axesB), _mm_set1_epi32(2));
    const int all = (1 << count) - 1;
    int maybe = rtFirstTest(f, r, info, all, all);
    if (!maybe)
        return 0;
    alignas(16) float lo[3][4], hi[3][4];
    for (int a = 0; a < 3; a++) {
        _mm_store_ps(lo[a], f.lo[a]);
        _mm_store_ps(hi[a], f.hi[a]);
    }
    int sum = 0;
    for (int k = count - 1; k >= 0; k--) {
        if (!(maybe >> k & 1))
            continue;
        const float boxLo[3] = {lo[0][k], lo[1][k], lo[2][k]};
        const float boxHi[3] = {hi[0][k], hi[1][k], hi[2][k]};
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(boxLo, boxHi, r.tol, org, inv, near, far))
            continue;
        sum += refHit(~(4 * block + k), org, dir, info);
    }
    return sum;
}
#else
int
GU_RayTree::leafLanes(int32_t, int32_t count, const RayLanes &, const GU_RayInfo &) const
{
    return (1 << count) - 1;
}

// Without the four-lane tests no blocks are made.
int
GU_RayTree::blockRays(int32_t, int, const UT_Vector3 &, const UT_Vector3 &,
                      const float *, const RayLanes &, GU_RayInfo &) const
{
    return 0;
}
#endif

int
GU_RayTree::leafNodeRays(int32_t first, int32_t count, const UT_Vector3 &org,
                         const UT_Vector3 &dir, const float *inv, const RayLanes &lanes,
                         GU_RayInfo &info, int serial)
{
    int sum = 0;
    int maybe = leafLanes(first, count, lanes, info);
    for (int32_t i = first + count - 1; i >= first; i--) {
        if (!(maybe >> (i - first) & 1))
            continue;
        // The leaves' boxes lie side by side in node order: a leaf whose
        // box the ray misses is not touched.
        const PackedLeaf &pk = myRecords[size_t(i)];
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(pk.box.lo, pk.box.hi, lanes.tol, org, inv, near, far))
            continue;
        // Packed pieces are in the tree once: no stamp to check.
        if (pk.kind == PackedKind::Triangle) {
            sum += GU_RayTriangleLeaf::hit(pk.p, pk.nml, pk.extra[0], pk.axisA, pk.axisB,
                                           pk.prim, org, dir, info);
            continue;
        }
        if (pk.kind == PackedKind::Quad) {
            sum += GU_RayQuadLeaf::hit(pk.p, pk.nml, pk.box, pk.extra, pk.prim, org, dir, info);
            continue;
        }
        GU_RayLeaf *leaf = pk.object;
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

int
GU_RayTree::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    adoptRecord(info);
    info.myNml = UT_Vector3(0, 0, 0);
    if (myWideNodes.empty() || !GUrayFinite(org) || !GUrayFinite(dir))
        return 0;
    float inv[3];
    // 0 marks a zero component (no finite direction has an inverse of 0).
    for (int a = 0; a < 3; a++)
        inv[a] = dir[a] != 0 ? 1.0f / dir[a] : 0.0f;
    // The four-lane box test takes a zero component as an infinite inverse
    // measured from the low side: a ray outside the slab enters at +inf or
    // leaves at -inf, one on its boundary gives NaN, which the min and max
    // pass over. The interval is kept finite so that +inf never passes.
    const float inf = std::numeric_limits<float>::infinity();
    RayLanes lanes;
    rtQuad *o = lanes.o, *iv = lanes.iv;
    bool *negative = lanes.negative;
    for (int a = 0; a < 3; a++) {
        o[a] = rtQuad::splat(org[a]);
        lanes.d[a] = rtQuad::splat(dir[a]);
        iv[a] = rtQuad::splat(dir[a] != 0 ? 1.0f / dir[a] : inf);
        negative[a] = dir[a] < 0;
    }
    lanes.tol = myPackedOnly ? std::min(info.myTol, myBoxSlack) : info.myTol;
    rtQuad tol = rtQuad::splat(lanes.tol);
    int serial = ++mySerial;
    struct Entry {
        int32_t first, count; // count 0: a wide node; > 0: a leaf range
        float key;            // entry distance, or minus the exit one when farthest
    };
    Entry stack[theWidth * theStackSize];
    int top = 0;
    stack[top++] = {0, 0, -inf};
    int total = 0;
    bool farthest = info.findType() == GU_FIND_FARTHEST;
    while (top > 0) {
        Entry e = stack[--top];
        if (rtPoll(myVisits, info.myInterrupt))
            return -1;
        // Drop what the hits so far put out of reach: the same test the
        // box passed, against the narrowed interval.
        if (farthest ? -e.key < info.myTmin : e.key > info.myTmax)
            continue;
        if (e.count > 0) {
            int sum = e.count > theBlockLeaves
                          ? blockRays(e.first, e.count - theBlockLeaves, org, dir, inv, lanes,
                                      info)
                          : leafNodeRays(e.first, e.count, org, dir, inv, lanes, info, serial);
            if (sum < 0)
                return -1;
            if (sum) {
                GU_Primitive::normalizeUnlessTiny(info.myNml);
                if (info.findType() == GU_FIND_NEAREST)
                    info.myTmax = info.myT;
                else if (farthest)
                    info.myTmin = info.myT;
                total += sum;
            }
            continue;
        }
        const WideNode &w = myWideNodes[size_t(e.first)];
        const rtQuad from = rtQuad::splat(std::max(info.myTmin, -FLT_MAX));
        const rtQuad to = rtQuad::splat(std::min(info.myTmax, FLT_MAX));
        alignas(16) float ent[theWidth], ext[theWidth];
        int mask = 0;
        for (int h = 0; h < theWidth; h += 4) {
            rtQuad tEntry = from, tExit = to;
            for (int a = 0; a < 3; a++) {
                rtQuad lo = rtQuad::load(w.lo[a] + h) - tol, hi = rtQuad::load(w.hi[a] + h) + tol;
                rtQuad in = ((negative[a] ? hi : lo) - o[a]) * iv[a];
                rtQuad out = ((negative[a] ? lo : hi) - o[a]) * iv[a];
                tEntry = rtMax(in, tEntry);
                tExit = rtMin(out, tExit);
            }
            // An empty lane's box is met by no finite ray, but a tolerance
            // of infinity gives it NaN bounds: lanes in use only.
            mask |= (rtLessEqual(tEntry, tExit) & rtQuad::nonNegative(w.count + h)) << h;
            tEntry.store(ent + h);
            tExit.store(ext + h);
        }
        if (!mask)
            continue;
        // The lanes met go on the stack best last, so that the best is
        // visited first.
        int base = top;
        for (; mask; mask &= mask - 1) {
            int k = rtLowestBit(mask);
            Entry c = {w.first[k], w.count[k], farthest ? -ext[k] : ent[k]};
            // Ask for what the lane leads to while the others are sorted in:
            // a wide node, or every line of its triangle block or of its
            // leaves' records (the first test of a leaf node reads all of
            // them at once).
            if (c.count > theBlockLeaves) {
                const char *block = reinterpret_cast<const char *>(&myBlocks[size_t(c.first)]);
                for (size_t line = 0; line < sizeof(TriangleBlock); line += 64)
                    __builtin_prefetch(block + line);
            } else if (c.count > 0) {
                const uintptr_t from = reinterpret_cast<uintptr_t>(&myRecords[size_t(c.first)]);
                const uintptr_t to = from + size_t(c.count) * sizeof(PackedLeaf);
                for (uintptr_t line = from & ~uintptr_t(63); line < to; line += 64)
                    __builtin_prefetch(reinterpret_cast<const void *>(line));
            } else {
                const char *next = reinterpret_cast<const char *>(&myWideNodes[size_t(c.first)]);
                for (size_t line = 0; line < sizeof(WideNode); line += 64)
                    __builtin_prefetch(next + line);
            }
            int j = top++;
            for (; j > base && stack[j - 1].key < c.key; j--)
                stack[j] = stack[j - 1];
            stack[j] = c;
        }
    }
    return total;
}

int
GU_RayTree::sendRayBrute(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    adoptRecord(info);
    info.myNml = UT_Vector3(0, 0, 0);
    if (!GUrayFinite(org) || !GUrayFinite(dir))
        return 0;
    float inv[3];
    for (int a = 0; a < 3; a++)
        inv[a] = dir[a] != 0 ? 1.0f / dir[a] : 0.0f;
    int total = 0;
    for (int32_t ref : myLeaves) {
        // The same box test the hierarchy makes before it tries a leaf.
        const GU_RayBox box = refBox(ref);
        float near = info.myTmin, far = info.myTmax;
        if (!rtSlab(box.lo, box.hi, info.myTol, org, inv, near, far))
            continue;
        int r = refHit(ref, org, dir, info);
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
    // Box distances by leaf.
    std::vector<float> &dist = myLeafDistances;
    dist.resize(refSlots());
    auto of = [&](int32_t ref) -> float & { return dist[refSlot(ref)]; };
    size_t front = 0;
    for (size_t i = 0; i < myLeaves.size(); i++) {
        int32_t l = myLeaves[i];
        of(l) = refBox(l).distance2(p);
        if (of(l) < info.best)
            std::swap(myLeaves[front++], myLeaves[i]);
    }
    std::sort(myLeaves.begin(), myLeaves.begin() + std::ptrdiff_t(front),
              [&of](int32_t a, int32_t b) { return of(a) < of(b); });
    int result = 0;
    UT_Interrupt *intr = info.interrupt;
    StandIn standIn;
    for (size_t i = 0; i < front; i++) {
        int32_t l = myLeaves[i];
        if (of(l) > info.best || info.best < info.stop)
            break;
        result |= refLeaf(l, standIn).minDistance(p, info);
        if ((i & 21) == 0 && intr && intr->opInterrupt()) {
            result = -1;
            break;
        }
    }
    return result;
}

int
GU_RayTree::minimumDistance(GU_RayTree &other, GU_RayMinInfo &info)
{
    int result = 0;
    UT_Interrupt *intr = info.interrupt;
    // Box distances by leaf of the other tree.
    std::vector<float> &dist = other.myLeafDistances;
    dist.resize(other.refSlots());
    auto of = [&](int32_t ref) -> float & { return dist[other.refSlot(ref)]; };
    StandIn standA, standB;
    // By index: with other the same tree, the sort below reorders the list
    // being walked.
    for (size_t i = 0; i < myLeaves.size(); i++) {
        const GU_RayBox boxA = refBox(myLeaves[i]);
        GU_RayLeaf &a = refLeaf(myLeaves[i], standA);
        for (int32_t b : other.myLeaves)
            of(b) = other.refBox(b).distance2(boxA);
        std::sort(other.myLeaves.begin(), other.myLeaves.end(),
                  [&of](int32_t x, int32_t y) { return of(x) < of(y); });
        for (int32_t b : other.myLeaves) {
            if (of(b) > info.best)
                break;
            if (info.best <= info.stop)
                goto done;
            result |= a.minDistance(other.refLeaf(b, standB), info);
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

// A node of the hierarchy as a walk holds it: a lane's box, and the wide
// node (count 0) or the leaves (count > 0) behind it.
struct GU_RayTree::NodeRef {
    GU_RayBox box;
    int32_t first, count;
};

GU_RayTree::NodeRef
GU_RayTree::rootRef() const
{
    return {myRootBox, 0, 0};
}

int
GU_RayTree::childRefs(const NodeRef &n, NodeRef out[theWidth]) const
{
    const WideNode &w = myWideNodes[size_t(n.first)];
    int used = 0;
    for (int k = 0; k < theWidth; k++) {
        if (w.count[k] < 0)
            continue;
        NodeRef &c = out[used++];
        for (int a = 0; a < 3; a++) {
            c.box.lo[a] = w.lo[a][k];
            c.box.hi[a] = w.hi[a][k];
        }
        c.first = w.first[k];
        c.count = w.count[k];
    }
    return used;
}

int
GU_RayTree::refCount(const NodeRef &n)
{
    return n.count > theBlockLeaves ? n.count - theBlockLeaves : n.count;
}

int32_t
GU_RayTree::refOf(const NodeRef &n, int k)
{
    return n.count > theBlockLeaves ? ~(4 * n.first + k) : n.first + k;
}

int
GU_RayTree::leafAgainstSubtree(GU_RayLeaf &a, GU_RayInfo &info, int serialB)
{
    if (myWideNodes.empty())
        return 0;
    std::vector<NodeRef> stack;
    stack.push_back(rootRef());
    StandIn standIn;
    int sum = 0;
    while (!stack.empty()) {
        NodeRef n = stack.back();
        stack.pop_back();
        if (!a.box().overlaps(n.box))
            continue;
        if (n.count == 0) {
            NodeRef kids[theWidth];
            int k = childRefs(n, kids);
            while (k-- > 0)
                stack.push_back(kids[k]);
            continue;
        }
        for (int k = 0; k < refCount(n); k++) {
            // Packed pieces are in the tree once: no stamp to check.
            const int32_t ref = refOf(n, k);
            if (ref >= 0 && myRecords[size_t(ref)].kind == PackedKind::Object) {
                GU_RayLeaf *object = myRecords[size_t(ref)].object;
                if (object->myLastQuery == serialB)
                    continue;
                object->myLastQuery = serialB;
            }
            int r = a.intersect(refLeaf(ref, standIn), info);
            if (r < 0 || info.myHitsRefused)
                return -1;
            sum += r;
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
    if (!myWideNodes.empty() && !other.myWideNodes.empty()) {
        // Pairs of overlapping nodes; at a leaf node of this tree each of
        // its leaves meets the other tree.
        std::vector<std::pair<NodeRef, NodeRef>> pairs;
        pairs.push_back({rootRef(), other.rootRef()});
        StandIn standIn;
        while (!pairs.empty()) {
            auto pr = pairs.back();
            pairs.pop_back();
            if (rtPoll(myVisits, info.myInterrupt))
                return -1;
            const NodeRef &A = pr.first;
            const NodeRef &B = pr.second;
            if (!A.box.overlaps(B.box))
                continue;
            if (A.count > 0) {
                for (int k = 0; k < refCount(A); k++) {
                    const int32_t ref = refOf(A, k);
                    if (ref >= 0 && myRecords[size_t(ref)].kind == PackedKind::Object) {
                        GU_RayLeaf *object = myRecords[size_t(ref)].object;
                        if (object->myLastQuery == serialA)
                            continue;
                        object->myLastQuery = serialA;
                    }
                    int serialB = ++other.mySerial;
                    int r = other.leafAgainstSubtree(refLeaf(ref, standIn), info, serialB);
                    if (r < 0 || info.myHitsRefused)
                        return -1;
                    sum += r;
                    if (info.myHitLimit && sum >= info.myHitLimit)
                        return sum;
                }
                continue;
            }
            NodeRef kidsA[theWidth], kidsB[theWidth];
            int na = childRefs(A, kidsA);
            if (B.count == 0) {
                int nb = other.childRefs(B, kidsB);
                for (int i = na; i-- > 0;)
                    for (int j = nb; j-- > 0;)
                        pairs.push_back({kidsA[i], kidsB[j]});
            } else {
                for (int i = na; i-- > 0;)
                    pairs.push_back({kidsA[i], B});
            }
        }
    }
    std::vector<GU_RayHit> *list = info.hitList();
    if (list && list->size() >= start + 2) {
        std::sort(list->begin() + std::ptrdiff_t(start), list->end(),
                  [](const GU_RayHit &x, const GU_RayHit &y) { return x.t < y.t; });
        const GEO_Primitive *uvPrim =
            other.myLeaves.empty() ? nullptr : other.refPrim(other.myLeaves[0]);
        size_t out = start;
        for (size_t i = start + 1; i < list->size(); i++) {
            const GU_RayHit cur = (*list)[i];
            GU_RayHit &prev = (*list)[out];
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
// while shorter than 0.0001. The inside tests draw from a state of their
// own seeded as the shared generator would be: reseeding the shared one
// would restart the sequence another caller is drawing from (its next
// number would no longer follow its own seed), and cooks on other
// threads would race on it.
UT_Vector3
rtDirection(unsigned short state[3])
{
    UT_Vector3 d;
    do {
        // The differences are taken of the drawn doubles and rounded once
        // into the vector, which is normalised in double precision.
        const double a = UTerand48(state), b = UTerand48(state), c = UTerand48(state);
        d = UT_Vector3(float(b - 0.5), float(a - 0.5), float(c - 0.5));
        d.normalize();
    } while (d.length2() < 1e-8);
    return d;
}

// The state UTsrand48(seed) would set.
void
rtSeed(unsigned short state[3], long seed)
{
    state[0] = 0x330E;
    state[1] = (unsigned short)(seed & 0xffff);
    state[2] = (unsigned short)((seed >> 16) & 0xffff);
}

void
rtResetInfo(GU_RayInfo &info, int ignoreTrims)
{
    info.setFindType(GU_FIND_NEAREST);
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

int
GU_RayTree::castWalk(const UT_Vector3 &p, const UT_Vector3 &dir, GU_RayInfo &info,
                     const GEO_Primitive **onPrim, int &hits)
{
    hits = 0;
    int n = sendRay(p, dir, info);
    // Each cast moves past at least one more hit, and a ray crosses a leaf
    // only a few times: a bicubic patch at most 18, the metaball field about
    // twice per ball. That bounds the walk without cutting a real crossing
    // (a ray grazing a curve within the tolerance would else step along it).
    const size_t castBudget = 32 * myLeaves.size() + 4 * myMetaBalls;
    size_t casts = 1;
    while (n > 0) {
        if (info.myTmax < 1e-6f) {
            if (onPrim)
                *onPrim = info.myPrim;
            return GU_RAY_ON_SURFACE;
        }
        hits++;
        if (casts++ > castBudget)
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
                       int ignoreTrims, bool byNormal, UT_Interrupt *interrupt)
{
    if (onPrim)
        *onPrim = nullptr;
    UT_Vector3 p(p4.x(), p4.y(), p4.z());
    if (myLeaves.empty() || !myRootBox.contains(p))
        return GU_RAY_OUTSIDE;
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f, 1, 0);
    info.myInterrupt = interrupt;
    unsigned short state[3];
    rtSeed(state, seed);
    int votes = 0;
    for (int r = 0; r < nrays; r++) {
        rtResetInfo(info, ignoreTrims);
        UT_Vector3 dir = rtDirection(state);
        if (byNormal) {
            // One cast: the ray leaves through a surface facing along it.
            int n = sendRay(p, dir, info);
            if (n < 0)
                return GU_RAY_INTERRUPTED;
            if (n > 0 && dir.x() * info.myNml.x() + dir.y() * info.myNml.y() +
                                 dir.z() * info.myNml.z() >
                             0)
                votes++;
            continue;
        }
        int hits = 0;
        int ans = castWalk(p, dir, info, onPrim, hits);
        // An interrupted cast ends the test: an answer voted from the rays
        // cast so far would pass an unfinished test for a finished one.
        if (ans == GU_RAY_ON_SURFACE || ans == GU_RAY_INTERRUPTED)
            return ans;
        votes += hits & 1;
    }
    return votes > nrays / 2 ? GU_RAY_INSIDE : GU_RAY_OUTSIDE;
}

UT_Vector3
GU_RayTree::insideRayDirection(long seed, int ray)
{
    unsigned short state[3];
    rtSeed(state, seed);
    UT_Vector3 dir = rtDirection(state);
    for (int r = 0; r < ray; r++)
        dir = rtDirection(state);
    return dir;
}

int
GU_RayTree::isInside(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays, long seed,
                     int ignoreTrims, UT_Interrupt *interrupt)
{
    return insideTest(p, onPrim, nrays, seed, ignoreTrims, false, interrupt);
}

int
GU_RayTree::isInsideByNormal(const UT_Vector4 &p, const GEO_Primitive **onPrim, int nrays,
                             long seed, int ignoreTrims, UT_Interrupt *interrupt)
{
    int r = insideTest(p, onPrim, nrays, seed, ignoreTrims, true, interrupt);
    if (onPrim)
        *onPrim = nullptr;
    return r;
}

bool
GU_RayTree::isInside(const UT_Vector3 &p, int ignoreTrims)
{
    return isInside(UT_Vector4(p.x(), p.y(), p.z(), 1), nullptr, 3, 1, ignoreTrims) ==
           GU_RAY_INSIDE;
}

bool
GU_RayTree::isInsideByNormal(const UT_Vector4 &p, int ignoreTrims)
{
    return isInsideByNormal(p, nullptr, 3, 1, ignoreTrims) == GU_RAY_INSIDE;
}
