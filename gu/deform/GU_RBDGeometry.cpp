// Rigid-body collision geometry: the triangle array, the oriented-box tree
// over it and the sphere body (see GU_RBDGeometry.h).
#include "gu/deform/GU_RBDGeometry.h"

#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

const float RBD_THIRD = 0.33333334f;
// Tolerances of the uniform-sphere test.
const float RBD_SPHERE_TOL = 1e-5f;
// Interrupt polls while the triangles are made: once every this many.
const unsigned RBD_POLL_MASK = 0xff;

bool finite3(const UT_Vector3 &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

UT_Vector3 pos3(const GEO_Vertex &v)
{
    // The fourth component is dropped, not divided by.
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Aᵀ·B.
UT_Matrix3 mulTN(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = a(0, i) * b(0, j) + a(1, i) * b(1, j) + a(2, i) * b(2, j);
    return r;
}

// Aᵀ·v.
UT_Vector3 mulTv(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    return UT_Vector3(a(0, 0) * v.x() + a(1, 0) * v.y() + a(2, 0) * v.z(),
                      a(0, 1) * v.x() + a(1, 1) * v.y() + a(2, 1) * v.z(),
                      a(0, 2) * v.x() + a(1, 2) * v.y() + a(2, 2) * v.z());
}

// A·v.
UT_Vector3 mulMv(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    return UT_Vector3(a(0, 0) * v.x() + a(0, 1) * v.y() + a(0, 2) * v.z(),
                      a(1, 0) * v.x() + a(1, 1) * v.y() + a(1, 2) * v.z(),
                      a(2, 0) * v.x() + a(2, 1) * v.y() + a(2, 2) * v.z());
}

// The state of one tree build: where its nodes go, and the interrupt.
struct TreeBuild {
    // Nodes hold pointers to one another inside this vector, so the caller must reserve room for
    // the whole tree first; a reallocation during the build would leave them dangling.
    std::vector<GU_RBDNode> &nodes;
    UT_Interrupt *intr;
    // Once set this stays set, so the rest of the recursion unwinds without asking the interrupt
    // again and buildTree can see why it stopped.
    bool interrupted = false;

    // Every node asks the interrupt before it is made: a build costs a
    // covariance pass and a sort per node, far more than one poll.
    bool poll()
    {
        if (!interrupted && intr && intr->opInterrupt())
            interrupted = true;
        return interrupted;
    }

    // The subtree over tris[0 .. n-1], its frame relative to the parent
    // box (parentAxes as columns, parentCenter, both in the body's frame);
    // null when interrupted.
    GU_RBDNode *build(GU_RBDTriangle *tris, int n, const UT_Matrix3 &parentAxes,
                      const UT_Vector3 &parentCenter)
    {
        if (!tris || n <= 0 || poll())
            return nullptr;
        // A node is appended before its children, which puts the root at index 0, where root()
        // looks for it.
        nodes.emplace_back();
        GU_RBDNode *node = &nodes.back();

        const float f = 1.0f / (3.0f * float(n));
        UT_Matrix3 axes;
        if (n == 1) {
            const GU_RBDTriangle &t = tris[0];
            const UT_Vector3 e0 = t.p0 - t.p1, e1 = t.p1 - t.p2, e2 = t.p2 - t.p0;
            const double l0 = e0.length2(), l1 = e1.length2(), l2 = e2.length2();
            // The comparisons are strict, so a tie for the longest edge falls through to e2:
            // squared lengths 4, 4, 1 pick e2. The choice only turns the box within the triangle's
            // plane; the extents are measured afterwards and still cover the corners.
            UT_Vector3 a = (l0 > l1 && l0 > l2) ? e0 : (l1 > l0 && l1 > l2) ? e1 : e2;
            a.normalize();
            // n is unit length and perpendicular to a, so b is a unit vector too, and a, b, n form
            // a right-handed frame. The box is then practically flat along its third axis.
            const UT_Vector3 b = cross(t.n, a);
            axes = UT_Matrix3(a.x(), b.x(), t.n.x(), a.y(), b.y(), t.n.y(), a.z(), b.z(),
                              t.n.z());
        } else {
            // Mean and covariance of the 3n corners, summed corner by corner
            // in single precision.
            float s[3] = {0, 0, 0};
            for (int i = 0; i < n; i++)
                for (const UT_Vector3 *c : {&tris[i].p0, &tris[i].p1, &tris[i].p2})
                    for (int k = 0; k < 3; k++)
                        s[k] += (*c)[k];
            const float m[3] = {s[0] * f, s[1] * f, s[2] * f};
            float c00 = 0, c01 = 0, c02 = 0, c11 = 0, c12 = 0, c22 = 0;
            for (int i = 0; i < n; i++)
                for (const UT_Vector3 *c : {&tris[i].p0, &tris[i].p1, &tris[i].p2}) {
                    const float x = (*c)[0] - m[0], y = (*c)[1] - m[1], z = (*c)[2] - m[2];
                    c00 += x * x;
                    c01 += x * y;
                    c02 += x * z;
                    c11 += y * y;
                    c12 += y * z;
                    c22 += z * z;
                }
            // The covariance matrix goes in and its eigenvectors come out as columns in the same
            // variable. Should the iteration give up and return the identity, the box is merely
            // looser, because its extents are fitted to whatever axes result.
            axes = UT_Matrix3(c00 * f, c01 * f, c02 * f, c01 * f, c11 * f, c12 * f, c02 * f,
                              c12 * f, c22 * f);
            GUjacobiEigenvectors(axes);
        }

        // The box starts inside out, so that the first corner sets both limits.
        UT_Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int i = 0; i < n; i++)
            GUrbdExpandBox(axes, &tris[i], lo, hi);
        const UT_Vector3 mid = (lo + hi) * 0.5f;
        // mid is measured along the box's axes; w is the same point in the body's frame, which the
        // children need as their parent centre.
        const UT_Vector3 w = mulMv(axes, mid);
        const UT_Vector3 half = (hi - lo) * 0.5f;

        // Pick the longest axis; on a tie the lower index wins, so half-extents (1, 3, 3) give k =
        // 1.
        int k = 0;
        if (half.y() > half.x())
            k = 1;
        if (half.z() > half[k])
            k = 2;

        node->halfSize = half;
        node->radius = float(std::sqrt(half.length2()));
        // Axes and centre are worked out in the body's frame and only here rewritten relative to
        // the parent box, so rounding doesn't pile up from level to level.
        node->rot = mulTN(parentAxes, axes);
        node->center = mulTv(parentAxes, w - parentCenter);

        if (n == 1) {
            node->kind = GU_RBDNodeKind::TRIANGLE;
            // The pointer stays right although the array is reordered during the build: later
            // partitions work on ranges that don't include this triangle.
            node->triangle = &tris[0];
            return node;
        }

        // Split by count along the longest axis: the first half (one larger
        // for an odd count) takes the triangles whose centroids lie lowest.
        // Only the partition matters, so a selection stands in for a sort.
        const int halfCount = (n + n % 2) / 2;
        std::nth_element(tris, tris + halfCount, tris + n,
                         [&axes, k](const GU_RBDTriangle &a, const GU_RBDTriangle &b) {
                             return GUrbdCompareCentroids(a, b, axes, k) < 0;
                         });
        GU_RBDNode *c0 = build(tris, halfCount, axes, w);
        GU_RBDNode *c1 = c0 ? build(tris + halfCount, n - halfCount, axes, w) : nullptr;
        // Nodes already appended stay in the vector after a failure; buildTree discards them.
        if (!c0 || !c1)
            return nullptr;
        node->child0 = c0;
        node->child1 = c1;
        return node;
    }
};

} // namespace

// -- Records --------------------------------------------------------------

float
GUrbdNormalize(UT_Vector3 &v)
{
    const float l = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    // A NaN length fails the first comparison and leaves v alone. An infinite one scales finite
    // components to zero, so callers have to check the returned value and not just the vector.
    if (l > GU_RBD_NORMALIZE_MIN && l != 1.0f)
        v *= 1.0f / std::sqrt(l);
    return l;
}

float
GU_RBDTriangle::computeNormal()
{
    // The raw sums are as long as twice the triangle's area. Corners (0,0,0), (1,0,0), (0,1,0)
    // give z = 1·0 + (-1)·1 + 0·1 = -1, so the normal is (0,0,-1), opposite to cross(p1 - p0, p2 -
    // p0), and the returned value is 1.
    const float x = (p1.y() - p0.y()) * (p0.z() + p1.z()) + (p2.y() - p1.y()) * (p1.z() + p2.z()) +
                    (p0.y() - p2.y()) * (p2.z() + p0.z());
    const float y = (p1.z() - p0.z()) * (p1.x() + p0.x()) + (p2.z() - p1.z()) * (p2.x() + p1.x()) +
                    (p0.z() - p2.z()) * (p2.x() + p0.x());
    const float z = (p1.x() - p0.x()) * (p0.y() + p1.y()) + (p2.x() - p1.x()) * (p1.y() + p2.y()) +
                    (p0.x() - p2.x()) * (p2.y() + p0.y());
    n.assign(x, y, z);
    return GUrbdNormalize(n);
}

void
GU_RBDTriangle::transform(const UT_Matrix3 &m, const UT_Vector3 &t)
{
    p0 = p0 * m + t;
    p1 = p1 * m + t;
    p2 = p2 * m + t;
    // Directions take no translation. The normal stays perpendicular and of unit length when m is
    // a rotation; a general scale or shear would not preserve that.
    n = n * m;
}

// -- Box fitting ----------------------------------------------------------

void
GUjacobiEigenvectors(UT_Matrix3 &m)
{
    // v gathers the product of all rotations and ends up as the eigenvectors. d is the working
    // diagonal, b the diagonal as the sweep began, and z the sum of this sweep's changes to it.
    float v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float d[3] = {m(0, 0), m(1, 1), m(2, 2)};
    float b[3] = {d[0], d[1], d[2]};
    float z[3] = {0, 0, 0};
    // The three upper off-diagonal entries, the only ones rotated.
    float a01 = m(0, 1), a02 = m(0, 2), a12 = m(1, 2);
    // Valid for p < q, which the entries of PAIRS satisfy.
    auto entry = [&](int p, int q) -> float & { return p == 0 ? (q == 1 ? a01 : a02) : a12; };
    // Equals x' = c·x - s·y and y' = s·x + c·y, written as small corrections to the old values to
    // lose less precision; it relies on s·tau = 1 - c.
    auto rotate = [](float &x, float &y, float s, float tau) {
        const float x0 = x, y0 = y;
        x = x0 - s * (y0 + x0 * tau);
        y = y0 + s * (x0 - y0 * tau);
    };
    static const int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 30; sweep++) {
        const float sm = std::fabs(a01) + std::fabs(a02) + std::fabs(a12);
        // An exact zero can be expected here because treated entries are set to 0 outright instead
        // of being computed down to it.
        if (sm == 0.0f) {
            m = UT_Matrix3(v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0],
                           v[2][1], v[2][2]);
            return;
        }
        // The first three sweeps leave small entries for later: with sm = 0.9, those up to 0.02
        // are passed over. After that, every nonzero entry qualifies.
        const float tresh = sweep < 3 ? sm * 0.022222222222222223f : 0.0f;
        for (const auto &pq : PAIRS) {
            const int p = pq[0], q = pq[1];
            float &apq = entry(p, q);
            const float g = 100.0f * std::fabs(apq);
            // From the fifth sweep on, an entry too small to alter either diagonal value, even at
            // a hundred times its size, is cleared without a rotation.
            if (sweep > 3 && double(std::fabs(d[p])) + g == double(std::fabs(d[p])) &&
                double(std::fabs(d[q])) + g == double(std::fabs(d[q]))) {
                apq = 0;
                continue;
            }
            // With a threshold of 0 this also skips entries that are already zero, which keeps the
            // division by apq below valid.
            if (!(std::fabs(apq) > tresh))
                continue;
            float h = d[q] - d[p];
            float t;
            // When the entry is tiny beside the diagonal difference, theta would be huge and its
            // square could overflow; t = apq / h is accurate enough there.
            if (double(std::fabs(h)) + g == double(std::fabs(h))) {
                t = apq / h;
            } else {
                const float theta = 0.5f * h / apq;
                // This is the smaller of the two solutions, so the angle never exceeds 45 degrees.
                // For diagonal values 2, 2 and an entry of 1, theta is 0 and t is 1, and the
                // diagonal becomes 1 and 3, the eigenvalues.
                t = 1.0f / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                if (theta < 0)
                    t = -t;
            }
            const float c = 1.0f / std::sqrt(t * t + 1.0f);
            const float s = t * c;
            const float tau = s / (1.0f + c);
            h = t * apq;
            z[p] -= h;
            z[q] += h;
            d[p] -= h;
            d[q] += h;
            apq = 0;
            // Rotate the two entries that link p and q to the remaining third index.
            if (p == 0 && q == 1)
                rotate(a02, a12, s, tau);
            else if (p == 0 && q == 2)
                rotate(a01, a12, s, tau);
            else
                rotate(a01, a02, s, tau);
            for (auto &row : v)
                rotate(row[p], row[q], s, tau);
        }
        // Rebuilding the diagonal from its value at the start of the sweep plus the summed changes
        // keeps rounding errors from building up in d.
        for (int i = 0; i < 3; i++) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0;
        }
    }
    m.identity();
}

void
GUrbdExpandBox(const UT_Matrix3 &axes, const GU_RBDTriangle *tri, UT_Vector3 &lo, UT_Vector3 &hi)
{
    for (const UT_Vector3 *c : {&tri->p0, &tri->p1, &tri->p2}) {
        const UT_Vector3 a = mulTv(axes, *c);
        for (int k = 0; k < 3; k++) {
            if (a[k] < lo[k])
                lo[k] = a[k];
            // Not an else branch: starting from an inside-out box, one corner may have to move
            // both limits.
            if (a[k] > hi[k])
                hi[k] = a[k];
        }
    }
}

int
GUrbdCompareCentroids(const GU_RBDTriangle &a, const GU_RBDTriangle &b, const UT_Matrix3 &axes,
                      int axis)
{
    const UT_Vector3 ca = (a.p0 + a.p1 + a.p2) * RBD_THIRD, cb = (b.p0 + b.p1 + b.p2) * RBD_THIRD;
    const float ka = ca.x() * axes(0, axis) + ca.y() * axes(1, axis) + ca.z() * axes(2, axis);
    const float kb = cb.x() * axes(0, axis) + cb.y() * axes(1, axis) + cb.z() * axes(2, axis);
    // Equal keys give 0, and the tree build tests for below zero, so triangles with equal
    // centroids may land on either side of a split.
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// -- Building -------------------------------------------------------------

void
GU_RBDGeometry::clear()
{
    myNodes.clear();
    myNodes.shrink_to_fit();
    myTriangles.reset();
    myCount = 0;
}

int
GU_RBDGeometry::setupCollision(GU_Detail *gdp, int argument, UT_Interrupt *interrupt)
{
    if (!gdp) {
        clear();
        return 0;
    }
    build(*gdp, float(argument), interrupt);
    return root() ? 1 : 0;
}

void
GU_RBDGeometry::build(const GU_Detail &gdp, float lod, UT_Interrupt *interrupt)
{
    // Clearing first means that whichever way the build ends early, no part of the previous
    // geometry survives.
    clear();
    if (gdp.numPrimitives() == 1) {
        const GEO_Primitive *prim = gdp.primitive(0);
        const auto *sphere = dynamic_cast<const GEO_PrimSphere *>(prim);
        if (sphere && prim->getTypeId() == GEOPRIMSPHERE && prim->getVertexCount() > 0) {
            UT_Matrix3 xform = sphere->getTransform();
            UT_Vector3 scales(0, 0, 0), shears(0, 0, 0);
            xform.extractScales(scales, &shears);
            // The tolerance is absolute, not relative to the size, and y and z are each compared
            // with x, so those two may differ from each other by almost twice as much.
            bool uniform = std::fabs(scales.x() - scales.y()) < RBD_SPHERE_TOL &&
                           std::fabs(scales.x() - scales.z()) < RBD_SPHERE_TOL;
            for (int k = 0; k < 3; k++)
                uniform = uniform && shears[k] > -RBD_SPHERE_TOL && shears[k] < RBD_SPHERE_TOL;
            const UT_Vector3 centre = pos3(prim->getVertex(0));
            // A mirrored sphere decomposes into negative scales; its size is
            // the scale's magnitude.
            const float r = std::fabs(scales.x());
            if (uniform && finite3(centre) && std::isfinite(r)) {
                myNodes.resize(1);
                GU_RBDNode &node = myNodes[0];
                node.rot.identity();
                node.center = centre;
                node.halfSize.assign(r, r, r);
                // As for any node, this is the half-diagonal of the box, not the sphere's radius:
                // r = 2 gives about 3.46. The sphere's own radius is a component of halfSize.
                node.radius = std::sqrt(r * r + r * r + r * r);
                node.kind = GU_RBDNodeKind::SPHERE;
                return;
            }
        }
    }
    // buildTree keeps the triangles when it fails, so they are dropped here to leave the body
    // wholly empty.
    if (!buildTriangles(gdp, lod, interrupt) || !buildTree(interrupt))
        clear();
}

bool
GU_RBDGeometry::buildTriangles(const GU_Detail &gdp, float lod, UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (gdp.numPrimitives() == 0 || intr.opInterrupt())
        return false;

    // Conversion and splitting work on a merged copy, since gdp is const and must stay as it is.
    GU_Detail temp;
    GU_ConvertParms parms;
    parms.fromTypes = ~0u;
    parms.toType = 1;
    parms.orderU = 4;
    parms.orderV = 4;
    parms.surfaceType = 4;
    parms.lodU.lod = lod;
    parms.lodV.lod = lod;
    parms.lodTrim.lod = 1.0f;
    parms.useDivisions = 0;
    parms.trim = 1;
    parms.interrupt = interrupt;
    temp.merge(gdp);
    temp.convert(parms);
    temp.convex(3, nullptr, interrupt);

    const size_t prims = temp.numPrimitives();
    // Checked before allocating. The limit is below 2^30 / 48, about 22 million, so the count also
    // fits an int.
    if (prims == 0 || prims > MAX_TRIANGLES)
        return false;
    // A failed allocation yields null and a false return instead of an exception.
    std::unique_ptr<GU_RBDTriangle[]> tris(new (std::nothrow) GU_RBDTriangle[prims]);
    if (!tris)
        return false;

    // Walk from the last primitive down, triangle i taking primitive i:
    // the kept triangles fill the array from its end, so that they keep the
    // primitives' order, and move to its front afterwards. Triangles without
    // an area (and so without a normal) or with a corner that is not finite
    // can touch nothing and are left out.
    size_t back = prims;
    unsigned polls = 0;
    for (size_t i = prims; i-- > 0;) {
        if ((polls++ & RBD_POLL_MASK) == 0 && intr.opInterrupt())
            return false;
        // A primitive the conversion left alone (a level of detail of 0
        // converts no spline) has control points, not corners.
        const GEO_Primitive *prim = temp.primitive(unsigned(i));
        const int vc = prim && prim->getTypeId() == GEOPRIMPOLY ? prim->getVertexCount() : 0;
        if (vc <= 0)
            continue;
        // The slot is provisional: back moves only once the triangle is accepted, so a rejected
        // one is overwritten by the next candidate.
        GU_RBDTriangle &t = tris[back - 1];
        t.p0 = pos3(prim->getVertex(0));
        // Missing vertices repeat the first: two vertices become corners v0, v1, v0, which enclose
        // no area and are rejected by the normal test below.
        t.p1 = pos3(prim->getVertex(vc > 1 ? 1 : 0));
        t.p2 = pos3(prim->getVertex(vc > 2 ? 2 : 0));
        if (!finite3(t.p0) || !finite3(t.p1) || !finite3(t.p2))
            continue;
        const float l = t.computeNormal();
        // The negated comparison also catches a NaN length, and the finiteness test catches one
        // that overflowed.
        if (!(l > GU_RBD_NORMALIZE_MIN) || !std::isfinite(l) || !finite3(t.n))
            continue;
        back--;
    }
    // If 5 primitives lose numbers 1 and 3, back ends at 2 and slots 2, 3, 4 hold primitives 0, 2,
    // 4, so kept is 3.
    const int kept = int(prims - back);
    if (kept == 0)
        return false;
    std::copy(tris.get() + back, tris.get() + prims, tris.get());
    // The members change only after everything has succeeded. The array keeps its full allocated
    // length; myCount tells how much of it is valid.
    myTriangles = std::move(tris);
    myCount = kept;
    return true;
}

bool
GU_RBDGeometry::buildTree(UT_Interrupt *interrupt)
{
    // A sphere body has no triangles, so calling this on one removes its node and returns false.
    myNodes.clear();
    if (myCount <= 0)
        return false;
    // A binary tree with n leaves and two children per inner node has 2n - 1 nodes, 9 for 5
    // triangles. Reserving exactly that many keeps the node pointers valid throughout the build.
    myNodes.reserve(size_t(2) * size_t(myCount) - 1);
    TreeBuild tb{myNodes, interrupt};
    UT_Matrix3 identity;
    identity.identity();
    // With an identity frame at the origin as parent, the root's rot and center come out in the
    // body's own frame. The build also reorders myTriangles in place, so afterwards they no longer
    // follow the primitives' order.
    const GU_RBDNode *r = tb.build(myTriangles.get(), myCount, identity, UT_Vector3(0, 0, 0));
    if (r && !tb.interrupted)
        return true;
    // A partial tree must not remain, because root() would present its first node as a finished
    // one. The triangles are kept, so the build can be tried again.
    myNodes.clear();
    return false;
}
