/*
 * Implements the leaves that answer ray, intersection and distance queries for triangles,
 * outlines, quads, grid cells, quadrics, metaballs and runs of edges. Constructors check their
 * input and prepare a padded box and, for flat pieces, a plane and two projection axes; input they
 * cannot use marks the leaf degenerate. A ray query finds a distance, tests the point against the
 * shape and offers it to GU_RayInfo::insertHit, which decides whether it is kept and may narrow
 * the range for later candidates. The normal is therefore written only after acceptance. Edge runs
 * reuse the other leaf's sendRay by sending each edge as a ray.
 */
#include "gu/ray/GU_RayLeaves.h"

#include "geo/GEO_MetaNode.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/ray/GU_RayInfo.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Vector helpers in float, in the order the formulas are written.
inline float
rlDot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline UT_Vector3
rlCross(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

inline UT_Vector3
rlSub(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

inline UT_Vector3
rlAdd(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

inline UT_Vector3
rlMul(const UT_Vector3 &a, float s)
{
    return UT_Vector3(a.x() * s, a.y() * s, a.z() * s);
}

inline float
rlLen2(const UT_Vector3 &a)
{
    return rlDot(a, a);
}

inline void
rlNormalize(UT_Vector3 &v)
{
    // A zero, tiny or NaN vector fails the comparison and is left as it is, so callers cannot
    // assume unit length for collapsed input.
    float s = rlLen2(v);
    if (s > FLT_MIN && s != 1.0f)
        v = rlMul(v, 1.0f / std::sqrt(s));
}

inline float
rlCross2(float ax, float ay, float bx, float by)
{
    return ax * by - ay * bx;
}

GU_RayBox
rlBoxOf(const UT_Vector3 *p, int n)
{
    GU_RayBox b;
    // Needs at least one point. The padding below gives a flat piece some thickness, so rounding
    // does not push its hits out of its own box.
    b.initPoint(p[0]);
    for (int i = 1; i < n; i++)
        b.enlarge(p[i]);
    b.expand(0.001f, 0.001f);
    return b;
}

// Plane step of the flat leaves: t of the plane hit within the query's
// range, else false.
inline bool
rlPlaneHit(const UT_Vector3 &n, float planeD, const UT_Vector3 &o, const UT_Vector3 &d,
           const GU_RayInfo &info, float &t)
{
    // A ray parallel to the plane divides by 0; the infinity or NaN that results fails the range
    // test while the limits are finite, so no separate check is made. t is written even when the
    // answer is false.
    t = -(rlDot(n, o) + planeD) / rlDot(n, d);
    return t >= info.myTmin && t <= info.myTmax;
}

// Barycentric weights (u of p1, v of p2) of (pa, pb) in the triangle
// projected onto axes a and b.
inline void
rlBarycentric(const UT_Vector3 &p0, const UT_Vector3 &p1, const UT_Vector3 &p2, int a, int b,
              float pa, float pb, float &u, float &v)
{
    float e1a = p1[a] - p0[a], e1b = p1[b] - p0[b];
    float e2a = p2[a] - p0[a], e2b = p2[b] - p0[b];
    float qa = pa - p0[a], qb = pb - p0[b];
    // This is twice the signed area of the projected triangle. Its sign cancels in both quotients,
    // so either winding gives the same weights; an area of 0 gives values that the callers' range
    // tests turn down.
    float det = e1a * e2b - e2a * e1b;
    u = (e2b * qa - e2a * qb) / det;
    v = (e1a * qb - e1b * qa) / det;
}

// Box outcode bits of p against box (bit per side).
inline unsigned
rlOutcode(const UT_Vector3 &p, const GU_RayBox &box)
{
    // Each axis owns two bits, below and above: 1 and 2 for x, 4 and 8 for y, 16 and 32 for z. Two
    // points that share a bit lie beyond the same side, so the segment between them misses the
    // box. Sharing none proves nothing.
    unsigned c = 0;
    for (int a = 0; a < 3; a++) {
        if (p[a] < box.lo[a])
            c |= 1u << (2 * a);
        else if (p[a] > box.hi[a])
            c |= 2u << (2 * a);
    }
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// Bilinear patch

int
GUrayIntersectQuad(const UT_Vector3 &O, const UT_Vector3 &D, const UT_Vector3 &q0,
                   const UT_Vector3 &q1, const UT_Vector3 &q2, const UT_Vector3 &q3,
                   const UT_Vector3 &N, float &t, float &s, float &r, float &miss2)
{
    // This large value stays in place when the equation below has no real solution and the
    // function leaves early.
    miss2 = 1e17f;
    // A warped patch has no single plane, so the ray is first met with the plane through the
    // average corner. The resulting point is used only to find s and r; t is worked out again from
    // the patch afterwards.
    UT_Vector3 cq = rlMul(rlAdd(rlAdd(q0, q1), rlAdd(q2, q3)), 0.25f);
    float dn = rlDot(D, N);
    t = rlDot(rlSub(cq, O), N) / dn;
    UT_Vector3 P = rlAdd(O, rlMul(D, t));

    float ax = std::fabs(N.x()), ay = std::fabs(N.y()), az = std::fabs(N.z());
    int drop;
    // Ties go to the later axis here, unlike dominantAxes, which prefers the earlier one.
    if (ax > ay)
        drop = ax > az ? 0 : 2;
    else
        drop = az >= ay ? 2 : 1;
    int i0 = drop == 0 ? 1 : 0;
    int i1 = drop == 2 ? 1 : 2;
    float A0x = q0[i0], A0y = q0[i1], A1x = q1[i0], A1y = q1[i1];
    float A2x = q2[i0], A2y = q2[i1], A3x = q3[i0], A3y = q3[i1];
    // Relative to q0 the projected patch reads p = s*e + r*f + s*r*g, where e runs to q1, f runs
    // to q3 and g is what keeps the outline from being a parallelogram. The three branches solve
    // this for s and r.
    float px = P[i0] - A0x, py = P[i1] - A0y;
    float ex = A1x - A0x, ey = A1y - A0y;
    float fx = A3x - A0x, fy = A3y - A0y;
    float gx = A0x - A1x + A2x - A3x, gy = A0y - A1y + A2y - A3y;
    float h1x = A3x - A2x, h1y = A3y - A2y;
    float h2x = A2x - A1x, h2y = A2y - A1y;

    if (std::fabs(rlCross2(ex, ey, h1x, h1y)) <= 1e-5f) {
        // Edges q0q1 and q3q2 parallel.
        float mx = ex - h1x, my = ey - h1y;
        // With these edges parallel, g runs along them too, so a cross product with their sum m
        // removes s and leaves r linear. In the unit square, p = (0.25, 0.75) gives m = (2, 0), r
        // = -1.5 / -2 = 0.75 and then s = 0.25 / 1.
        r = rlCross2(px, py, mx, my) / rlCross2(fx, fy, mx, my);
        float d1 = rlCross2(ex, ey, fx, fy) - rlCross2(px, py, gx, gy);
        // When the row at this r has shrunk to nearly a point, s has no meaning and the middle is
        // taken.
        s = std::fabs(d1) > 1e-5f ? rlCross2(px, py, fx, fy) / d1 : 0.5f;
    } else if (std::fabs(rlCross2(h2x, h2y, fx, fy)) <= 1e-5f) {
        // Edges q0q3 and q1q2 parallel.
        float mx = fx + h2x, my = fy + h2y;
        // The mirror of the branch above: here s is linear and is found first, and r follows from
        // it.
        s = rlCross2(px, py, mx, my) / rlCross2(ex, ey, mx, my);
        float d2 = -rlCross2(ex, ey, fx, fy) - rlCross2(px, py, gx, gy);
        r = std::fabs(d2) > 1e-5f ? rlCross2(px, py, ex, ey) / d2 : 0.5f;
    } else {
        float k = rlCross2(ex, ey, gx, gy);
        // Removing r leaves s*s - 2*h*s - (p x f)/k = 0, so the roots are h plus or minus the root
        // of disc. k is e x g; since g = -e - h1, it is minus the cross product the first branch
        // found to be above its limit, so the division is by a usable value.
        float h = (rlCross2(ex, ey, fx, fy) - rlCross2(px, py, gx, gy)) * (-0.5f / k);
        float disc = h * h + rlCross2(px, py, fx, fy) / k;
        // A slightly negative value is taken as rounding of a double root; only a clearly negative
        // one means that no s fits.
        if (disc < -1e-5f)
            return 0;
        if (disc <= 1e-5f) {
            s = h;
        } else {
            float sq = std::sqrt(disc);
            s = h - sq;
            // The smaller root is preferred, and the larger is taken only when the smaller lies
            // off the patch. A projected patch that folds over itself can have both in range.
            if (s < 0 || s > 1)
                s = h + sq;
        }
        // Both coordinates give the same r, so the second is used when the divisor of the first is
        // close to 0.
        float den = gx * s + fx;
        if (std::fabs(den) > 1e-5f)
            r = (px - ex * s) / den;
        else
            r = (py - ey * s) / (gy * s + fy);
    }
    bool inside = s >= 0 && s <= 1 && r >= 0 && r <= 1;
    if (!inside) {
        // NaN parameters clamp to 0.
        s = s > 0 ? std::min(s, 1.0f) : 0.0f;
        r = r > 0 ? std::min(r, 1.0f) : 0.0f;
    }
    // The weights sum to 1, and s and r are clamped by now, so X lies on the patch even for a
    // miss.
    float w0 = (1 - s) * (1 - r), w1 = s * (1 - r), w2 = s * r, w3 = (1 - s) * r;
    UT_Vector3 X = rlAdd(rlAdd(rlMul(q0, w0), rlMul(q1, w1)), rlAdd(rlMul(q2, w2), rlMul(q3, w3)));
    // X of a warped patch is usually off the plane used at first. This moves t to the plane
    // through X with the same normal, so the distance follows the patch and not its average.
    t = rlDot(rlSub(X, O), N) / dn;
    if (inside) {
        miss2 = 0;
        return 1;
    }
    // For a miss this is the squared distance from the nearest clamped patch point to the ray at
    // t. An inside answer reports 0 without measuring that gap.
    miss2 = rlLen2(rlSub(X, rlAdd(O, rlMul(D, t))));
    return 0;
}

// ---------------------------------------------------------------------------
// Triangle

GU_RayTriangleLeaf::GU_RayTriangleLeaf(const GEO_Primitive *prim, const UT_Vector3 &p0,
                                       const UT_Vector3 &p1, const UT_Vector3 &p2)
    : GU_RayLeaf(nullptr)
{
    myPrim = prim;
    myP[0] = p0;
    myP[1] = p1;
    myP[2] = p2;
    // The limit is on squared length, so an edge below about 0.0003 collapses the triangle. The
    // constructor then returns before the box, normal and axes are worked out.
    if (!GUrayFinite(p0) || !GUrayFinite(p1) || !GUrayFinite(p2) ||
        rlLen2(rlSub(p0, p2)) < 1e-7f || rlLen2(rlSub(p1, p0)) < 1e-7f ||
        rlLen2(rlSub(p2, p1)) < 1e-7f) {
        setDegenerate();
        return;
    }
    myBox = rlBoxOf(myP, 3);
    myNml = rlCross(rlSub(p1, p0), rlSub(p2, p1));
    rlNormalize(myNml);
    // The plane is written as n.x + planeD = 0, the form rlPlaneHit expects.
    myPlaneD = -rlDot(myNml, p0);
    dominantAxes(myNml, myAxisA, myAxisB);
}

GU_RayTriangleLeaf::GU_RayTriangleLeaf(const GEO_Primitive *prim, const UT_Vector3 p[3],
                                       const UT_Vector3 &nml, float planeD, int axisA,
                                       int axisB, const GU_RayBox &box)
    : GU_RayLeaf(nullptr), myNml(nml), myPlaneD(planeD), myAxisA(axisA), myAxisB(axisB)
{
    // Everything arrives already worked out and nothing is checked, so the normal, plane, axes and
    // box must belong to these corners.
    myPrim = prim;
    myBox = box;
    for (int k = 0; k < 3; k++)
        myP[k] = p[k];
}

int
GU_RayTriangleLeaf::sendRay(const UT_Vector3 &o, const UT_Vector3 &d, GU_RayInfo &info)
{
    return hit(myP, myNml, myPlaneD, myAxisA, myAxisB, myPrim, o, d, info);
}

int
GU_RayTriangleLeaf::hit(const UT_Vector3 p[3], const UT_Vector3 &nml, float planeD, int axisA,
                        int axisB, const GEO_Primitive *prim, const UT_Vector3 &o,
                        const UT_Vector3 &d, GU_RayInfo &info)
{
    float t;
    if (!rlPlaneHit(nml, planeD, o, d, info, t))
        return 0;
    // Only the two projected coordinates of the hit are needed for the barycentric test.
    float pa = o[axisA] + t * d[axisA], pb = o[axisB] + t * d[axisB];
    float u, v;
    rlBarycentric(p[0], p[1], p[2], axisA, axisB, pa, pb, u, v);
    double du = u, dv = v;
    // The small margin lets a ray through a shared edge count for at least one neighbour despite
    // rounding, and the double sum keeps that margin from being rounded away. The negated form
    // turns down NaN weights.
    if (!(du >= -1e-6 && du <= 1.000001 && dv >= -1e-6 && du + dv <= 1.000001))
        return 0;
    if (!info.insertHit(t, u, v, 0, prim))
        return 0;
    info.myNml = nml;
    return 1;
}

// ---------------------------------------------------------------------------
// Polygon and filled-curve outlines

GU_RayOutlineLeaf::GU_RayOutlineLeaf(const GEO_Primitive *prim,
                                     const std::vector<UT_Vector3> &outline, const UT_Vector3 &nml,
                                     const UT_Vector3 *planePoint)
    : GU_RayLeaf(nullptr), myNml(nml)
{
    myPrim = prim;
    // Emptiness is tested first because the plane below may be taken from outline[0].
    bool finite = !outline.empty() && GUrayFinite(nml) && (!planePoint || GUrayFinite(*planePoint));
    for (const UT_Vector3 &p : outline)
        finite = finite && GUrayFinite(p);
    if (!finite) {
        setDegenerate();
        return;
    }
    myPlaneD = -rlDot(myNml, planePoint ? *planePoint : outline[0]);
    dominantAxes(myNml, myAxisA, myAxisB);
    // A hit is the plane's point over the outline, and the outline of a
    // polygon that is not flat leaves its plane: the box holds the
    // vertices and their plane points too, so that every hit lies in the
    // box and a walk that skips boxes past its nearest hit misses none.
    std::vector<UT_Vector3> bounds(outline);
    // The axes 0, 1 and 2 sum to 3, so projection axes 0 and 2 give 1 as the dropped one.
    int drop = 3 - myAxisA - myAxisB;
    if (myNml[drop] != 0) {
        for (const UT_Vector3 &p : outline) {
            UT_Vector3 q = p;
            // Solves the plane equation for the dropped coordinate and keeps the other two, which
            // gives the point where a ray through this vertex's projection would hit the plane. A
            // result that overflowed is left out, as it would spoil the box.
            q[drop] = -(myNml[myAxisA] * p[myAxisA] + myNml[myAxisB] * p[myAxisB] + myPlaneD) /
                      myNml[drop];
            if (std::isfinite(q[drop]))
                bounds.push_back(q);
        }
    }
    myBox = rlBoxOf(bounds.data(), int(bounds.size()));
    // The projected outline is stored once, so the inside test does not have to pick axes for
    // every ray.
    myA.reserve(outline.size());
    myB.reserve(outline.size());
    for (const UT_Vector3 &p : outline) {
        myA.push_back(p[myAxisA]);
        myB.push_back(p[myAxisB]);
    }
}

// Counts how often the outline crosses the line b = pb at a smaller a than pa; an odd count means
// inside. Vertices lying exactly on that line need care, so prev remembers on which side the
// outline last was before reaching it.
int
GU_RayOutlineLeaf::isInside2D(float pa, float pb) const
{
    int n = int(myA.size());
    float prev = 0;
    int i;
    // Finds the side the outline is on just before vertex 0 by walking backwards past vertices on
    // the line. If all of them are on it, the outline has no area there and the point is outside.
    for (i = n - 1; i >= 0; i--)
        if (myB[size_t(i)] - pb != 0) {
            prev = myB[size_t(i)] - pb;
            break;
        }
    if (i < 0)
        return 0;
    int crossings = 0;
    for (i = 0; i < n; i++) {
        size_t p = size_t(i), q = size_t(i + 1 == n ? 0 : i + 1);
        float dyP = myB[p] - pb, dyQ = myB[q] - pb;
        float xP = myA[p], xQ = myA[q];
        if (dyP == 0) {
            if (xP == pa)
                return 0; // on a vertex
            if (dyQ == 0)
                continue; // along the scan line
            // The outline really crosses only if it leaves on the side opposite to the one it came
            // from. Heights 1, 0, 0, -2 skip the first 0, because its next vertex is also on the
            // line, and count once at the second, where -2 * 1 is negative.
            if (dyQ * prev > 0)
                continue; // touches the line and turns back
            if (xP < pa)
                crossings++;
        } else {
            prev = dyP;
            if (dyQ * dyP >= 0)
                continue; // an edge ending on the line counts at its next vertex
            // With both ends on the same side of pa the answer is known without a division; only
            // an edge that straddles pa needs its exact crossing.
            if (xP < pa && xQ < pa) {
                crossings++;
            } else if (xP > pa && xQ > pa) {
            } else {
                // For an edge from a = 0 at height -1 to a = 4 at height 1 this gives 0 + 1 * 4 /
                // 2 = 2.
                float x = xP - dyP * (xQ - xP) / (dyQ - dyP);
                if (x < pa)
                    crossings++;
            }
        }
    }
    return crossings & 1;
}

int
GU_RayOutlineLeaf::sendRay(const UT_Vector3 &o, const UT_Vector3 &d, GU_RayInfo &info)
{
    float t;
    if (!rlPlaneHit(myNml, myPlaneD, o, d, info, t))
        return 0;
    float pa = o[myAxisA] + t * d[myAxisA], pb = o[myAxisB] + t * d[myAxisB];
    if (!isInside2D(pa, pb))
        return 0;
    // An outline has no surface parameters, so u and v are recorded as 0.
    if (!info.insertHit(t, 0, 0, 0, myPrim))
        return 0;
    info.myNml = myNml;
    return 1;
}

// ---------------------------------------------------------------------------
// Quad

namespace {

// Checks and orders the corners of a four-cornered leaf: false (the leaf
// degenerate) for a non-finite corner, a collapsed diagonal A-C or two
// collapsed opposite edges. One collapsed edge (A-B or B-C: corners become
// A, D, C; C-D or D-A: A, B, C) makes a triangle, its fourth corner the
// first. Corner parameters, when given, are ordered the same way.
bool
rlOrderCorners(GU_RayLeaf &leaf, UT_Vector3 *c, float (*uv)[2] = nullptr)
{
    for (int i = 0; i < 4; i++)
        if (!GUrayFinite(c[i])) {
            leaf.setDegenerate();
            return false;
        }
    if (rlLen2(rlSub(c[0], c[2])) < 1e-7f) {
        leaf.setDegenerate();
        return false;
    }
    // Bit 1 says that triangle A, B, C has lost an edge, bit 2 that A, C, D has. With both set
    // neither half has an area left; with one set the other half becomes the leaf.
    int v = 0;
    if (rlLen2(rlSub(c[1], c[0])) < 1e-7f || rlLen2(rlSub(c[2], c[1])) < 1e-7f)
        v |= 1;
    if (rlLen2(rlSub(c[3], c[2])) < 1e-7f || rlLen2(rlSub(c[0], c[3])) < 1e-7f)
        v |= 2;
    leaf.setSubclassFlag(false);
    if (v == 3) {
        leaf.setDegenerate();
        return false;
    }
    if (v == 1) {
        UT_Vector3 d = c[3];
        // D has to move into slot 1 before slot 3 is overwritten with A below, or the corner would
        // be lost.
        c[1] = d;
        if (uv) {
            uv[1][0] = uv[3][0];
            uv[1][1] = uv[3][1];
        }
    }
    if (v) {
        // The subclass flag marks a triangle. Slot 3 repeats slot 0, so code that loops over four
        // corners only meets one extra edge of zero length.
        leaf.setSubclassFlag(true);
        c[3] = c[0];
        if (uv) {
            uv[3][0] = uv[0][0];
            uv[3][1] = uv[0][1];
        }
    }
    return true;
}

} // namespace

GU_RayQuadLeaf::GU_RayQuadLeaf(const GEO_Primitive *prim, const UT_Vector3 &a,
                               const UT_Vector3 &b, const UT_Vector3 &c, const UT_Vector3 &d,
                               float uStart, float uScale, float vStart, float vScale)
    : GU_RayLeaf(nullptr), myUStart(uStart), myUScale(uScale), myVStart(vStart),
      myVScale(vScale)
{
    myPrim = prim;
    myC[0] = a;
    myC[1] = b;
    myC[2] = c;
    myC[3] = d;
    // The box is taken from the corners as given, before they are reordered, so a leaf that turns
    // out degenerate still has a box if its corners are finite.
    if (GUrayFinite(a) && GUrayFinite(b) && GUrayFinite(c) && GUrayFinite(d))
        myBox = rlBoxOf(myC, 4);
    if (!rlOrderCorners(*this, myC))
        return;
    // Newell's rule over the corners.
    UT_Vector3 n(0, 0, 0);
    // Summing over all edges gives an average normal even when the corners do not share a plane,
    // and a repeated corner adds nothing. The unit square in x and y, counterclockwise, sums to
    // (0, 0, 2) and normalizes to (0, 0, 1).
    for (int i = 0; i < 4; i++) {
        const UT_Vector3 &p = myC[i], &q = myC[(i + 1) & 3];
        n.x() += (p.y() - q.y()) * (p.z() + q.z());
        n.y() += (p.z() - q.z()) * (p.x() + q.x());
        n.z() += (p.x() - q.x()) * (p.y() + q.y());
    }
    rlNormalize(n);
    myNml = n;
    myPlaneD = -rlDot(myNml, myC[0]);
    dominantAxes(myNml, myAxisA, myAxisB);
}

GU_RayQuadLeaf::GU_RayQuadLeaf(const GEO_Primitive *prim, const UT_Vector3 c[4],
                               const UT_Vector3 &nml, const GU_RayBox &box, const float uv[4],
                               bool triangle)
    : GU_RayLeaf(nullptr), myNml(nml), myUStart(uv[0]), myUScale(uv[1]), myVStart(uv[2]),
      myVScale(uv[3])
{
    myPrim = prim;
    myBox = box;
    for (int k = 0; k < 4; k++)
        myC[k] = c[k];
    // The corners must already be in the order rlOrderCorners leaves, with the fourth equal to the
    // first for a triangle. Of the derived values only the plane and axes are computed here.
    setSubclassFlag(triangle);
    myPlaneD = -rlDot(myNml, myC[0]);
    dominantAxes(myNml, myAxisA, myAxisB);
}

int
GU_RayQuadLeaf::sendRay(const UT_Vector3 &o, const UT_Vector3 &d, GU_RayInfo &info)
{
    if (isDegenerate())
        return 0;
    const float uv[4] = {myUStart, myUScale, myVStart, myVScale};
    return hit(myC, myNml, myBox, uv, myPrim, o, d, info);
}

int
GU_RayQuadLeaf::hit(const UT_Vector3 c[4], const UT_Vector3 &nml, const GU_RayBox &box,
                    const float uv[4], const GEO_Primitive *prim, const UT_Vector3 &o,
                    const UT_Vector3 &d, GU_RayInfo &info)
{
    float t, s, r, miss2;
    // D and B are passed in swapped places, so s runs from A towards D and r from A towards B.
    // That makes u follow the edge A-D and v the edge A-B. A ray whose s or r had to be clamped
    // returns 0 and ends here.
    if (!GUrayIntersectQuad(o, d, c[0], c[3], c[2], c[1], nml, t, s, r, miss2))
        return 0;
    // The tolerance says how close a ray must pass the patch to count: an
    // inside answer (miss 0) counts only below a tolerance above 0.
    if (!(miss2 < info.myTol))
        return 0;
    // The negated form also drops a NaN t, which a ray along the patch plane can produce.
    if (!(t >= info.myTmin && t <= info.myTmax))
        return 0;
    // A ray nearly along a warped quad can be carried far from the patch
    // point found: such an answer is no hit on this piece.
    if (!box.contains(rlAdd(o, rlMul(d, t))))
        return 0;
    // The piece's own parameters are mapped into the surface's: with a start of 0.25 and a scale
    // of 0.25, s = 0.5 is recorded as u = 0.375.
    if (!info.insertHit(t, uv[0] + s * uv[1], uv[2] + r * uv[3], miss2, prim))
        return 0;
    info.myNml = nml;
    return 1;
}

// ---------------------------------------------------------------------------
// Grid cell

GU_RayGridLeaf::GU_RayGridLeaf(const GEO_Primitive *prim, const UT_Vector4 &a,
                               const UT_Vector4 &b, const UT_Vector4 &c, const UT_Vector4 &d,
                               const float uv[8])
    : GU_RayLeaf(nullptr)
{
    myPrim = prim;
    const UT_Vector4 *in[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; i++) {
        myC[i] = UT_Vector3(in[i]->x(), in[i]->y(), in[i]->z());
        myUV[i][0] = uv[2 * i];
        myUV[i][1] = uv[2 * i + 1];
    }
    // Corner parameters are reordered together with the corners, so each pair still belongs to its
    // position.
    if (!rlOrderCorners(*this, myC, myUV))
        return;
    if (isTriangle()) {
        myNml = rlCross(rlSub(myC[1], myC[0]), rlSub(myC[2], myC[1]));
    } else {
        // Uses the triangle C, D, A. The whole cell is then treated as flat: both halves are
        // tested in the one plane through A with this normal.
        myNml = rlCross(rlSub(myC[3], myC[2]), rlSub(myC[0], myC[3]));
    }
    rlNormalize(myNml);
    myPlaneD = -rlDot(myNml, myC[0]);
    dominantAxes(myNml, myAxisA, myAxisB);
    myBox = rlBoxOf(myC, 4);
}

int
GU_RayGridLeaf::sendRay(const UT_Vector3 &o, const UT_Vector3 &d, GU_RayInfo &info)
{
    // A degenerate cell has no normal or plane to test against.
    if (isDegenerate())
        return 0;
    float t;
    if (!rlPlaneHit(myNml, myPlaneD, o, d, info, t))
        return 0;
    float pa = o[myAxisA] + t * d[myAxisA], pb = o[myAxisB] + t * d[myAxisB];
    // The cell is split along A-C into A, B, C and A, C, D. The halves share a plane and so a t;
    // the first one that has its hit accepted ends the search.
    for (int k = 0; k < (isTriangle() ? 1 : 2); k++) {
        float s, r;
        rlBarycentric(myC[0], myC[k + 1], myC[k + 2], myAxisA, myAxisB, pa, pb, s, r);
        if (!(s >= 0 && s <= 1 && r >= 0 && s + r <= 1))
            continue;
        // The corners' parameters at the same weights: the hit's place on
        // the surface, where its trims are asked.
        const float *p0 = myUV[0], *p1 = myUV[k + 1], *p2 = myUV[k + 2];
        // Corner values of 0, 1 and 1 with s = 0.25 and r = 0.5 give 0.75.
        const float u = p0[0] + s * (p1[0] - p0[0]) + r * (p2[0] - p0[0]);
        const float v = p0[1] + s * (p1[1] - p0[1]) + r * (p2[1] - p0[1]);
        if (info.insertHit(t, u, v, 0, myPrim)) {
            info.myNml = myNml;
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Quadrics

namespace {
// The largest product of the biggest entries of a quadric's transform and
// of its inverse that still leaves float local coordinates meaningful.
const float theMaxQuadricCondition = 1e6f;
} // namespace

GU_RayQuadricLeaf::GU_RayQuadricLeaf(const GEO_Primitive *prim) : GU_RayLeaf(prim)
{
    const GEO_TransformPrim *tp = dynamic_cast<const GEO_TransformPrim *>(prim);
    if (!tp || !myBox.isFinite()) {
        setDegenerate();
        return;
    }
    myType = prim->getTypeId();
    if (const GEO_PrimTube *tube = dynamic_cast<const GEO_PrimTube *>(prim)) {
        myTaper = tube->getTaper();
        myCaps = tube->isClosed();
        if (!std::isfinite(myTaper)) {
            setDegenerate();
            return;
        }
    }
    // This first holds the local-to-world transform and is inverted in place below, so its 3x3
    // part has to be copied out before that. A nonzero return from invert is taken as failure.
    tp->getTransform4(myWorldToLocal);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            myNormalXform(i, j) = myWorldToLocal(i, j);
    if (myWorldToLocal.invert(0.0f)) {
        setDegenerate();
        return;
    }
    // A nearly singular transform makes local coordinates rounding noise
    // (hits far outside the primitive's box): past a condition of about
    // 1e6, float positions keep no digit worth a hit.
    float fwd = 0, inv = 0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            fwd = std::max(fwd, std::fabs(myNormalXform(i, j)));
            inv = std::max(inv, std::fabs(myWorldToLocal(i, j)));
        }
    // A uniform scale gives a product of 1 whatever its size; a scale of 100 on one axis and 0.01
    // on another gives 100 * 100 = 10000 and still passes. The negated form also refuses NaN.
    if (!(fwd * inv <= theMaxQuadricCondition)) {
        setDegenerate();
        return;
    }
    // Normals need the inverse transpose: under an uneven scale the plain transform would tilt
    // them away from the surface.
    UT_Matrix3 tr;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            tr(i, j) = myNormalXform(j, i);
    myNormalXform = tr;
    myNormalXform.invert();
}

// A hit whose world point lies outside the leaf's box (widened by the hit
// tolerance and a little rounding slack) is local rounding noise of an
// extreme transform, never a surface point: the tree would not have
// reached the leaf there either.
bool
GU_RayQuadricLeaf::inBox(const GU_LocalRay &r, float t, const GU_RayInfo &info) const
{
    for (int a = 0; a < 3; a++) {
        float p = r.worldOrg[a] + t * r.worldDir[a];
        // The slack grows with the box: for a side of 2 and a tolerance of 0.1 it is 0.1003.
        float slack = info.myTol + 1e-4f * (1.0f + myBox.hi[a] - myBox.lo[a]);
        if (!(p >= myBox.lo[a] - slack && p <= myBox.hi[a] + slack))
            return false;
    }
    return true;
}

int
GU_RayQuadricLeaf::circle(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const
{
    const UT_Vector3 &o = r.org, &d = r.dir;
    // A ray this close to parallel with the disc's plane z = 0 would divide by almost nothing.
    if (d.z() >= -1e-5f && d.z() <= 1e-5f)
        return 0;
    float tl = -o.z() / d.z();
    // Local distances become distances along the caller's ray before they are compared or
    // recorded, because the limits in info are in the caller's units. The upper limit is left to
    // insertHit.
    float t = tl / r.scale;
    if (t < info.myTmin)
        return 0;
    UT_Vector3 p = rlAdd(o, rlMul(d, tl));
    float r2 = p.x() * p.x() + p.y() * p.y() + p.z() * p.z();
    if (r2 > 1.0f)
        return 0;
    float angle = std::atan2(p.y(), p.x());
    // Moves the angle from -pi..pi to 0..2 pi so that u lies in 0 to 1. The point (0, -0.5) has
    // angle -pi/2, giving u = 0.75; its radius of 0.5 gives v = 0.5, as v falls to 0 at the rim.
    if (angle < 0)
        angle += float(2 * M_PI);
    float u = angle / float(2 * M_PI);
    float v = 1 - std::sqrt(r2);
    // The box test must come first, since insertHit changes the record. Passing a null primitive
    // skips the trim test and leaves myPrim null until sendRay fills it in.
    if (!(inBox(r, t, info) && info.insertHit(t, u, v, 0, nullptr)))
        return 0;
    n = UT_Vector3(0, 0, 1);
    return 1;
}

int
GU_RayQuadricLeaf::sphere(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const
{
    const UT_Vector3 &o = r.org, &d = r.dir;
    float b = -rlDot(o, d);
    // The minimum is a distance along the caller's direction: compared in
    // local units.
    if (b < info.myTmin * r.scale - 1.0f)
        return 0;
    // b^2 - |o|^2 + 1 written as 1 - |o + b d|^2 (d is unit): the square of
    // the line's distance from the centre, without the cancellation that
    // makes up hits for far origins.
    float disc = 1.0f - rlLen2(rlAdd(o, rlMul(d, b)));
    if (disc < 0)
        return 0;
    float sq = std::sqrt(disc);
    float roots[2] = {(b - sq) / r.scale, (b + sq) / r.scale};
    int kept = 0;
    // The limits are read again for each root on purpose: in a nearest query, accepting the near
    // root lowers myTmax and usually rules out the far one.
    for (float t : roots) {
        if (!(t >= info.myTmin && t <= info.myTmax))
            continue;
        UT_Vector3 p = rlAdd(o, rlMul(d, t * r.scale));
        float angle = std::atan2(p.y(), p.x());
        if (angle < 0)
            angle += float(2 * M_PI);
        float u = angle / float(2 * M_PI);
        // v is 0 at z = 1 and 1 at z = -1. The clamp stops a z just past 1 from rounding from
        // turning asin into NaN.
        float v = std::asin(std::max(-1.0f, std::min(1.0f, -p.z()))) / float(M_PI) + 0.5f;
        if (inBox(r, t, info) && info.insertHit(t, u, v, 0, nullptr)) {
            kept = 1;
            // On a unit sphere about the origin the point is its own normal; the last accepted
            // root decides it, matching the hit in the record.
            n = p;
        }
    }
    return kept;
}

int
GU_RayQuadricLeaf::tube(const GU_LocalRay &r, GU_RayInfo &info, UT_Vector3 &n) const
{
    const UT_Vector3 &o = r.org, &d = r.dir;
    float taper = myTaper;
    int caps = 0;
    // The tube runs along y from -0.5 to 0.5, with radius 1 at the bottom and taper at the top.
    // Caps exist only on a closed tube, and a ray nearly square to the axis cannot be met with
    // them reliably.
    if (myCaps && std::fabs(d.y()) > 1e-5f) {
        float tl = -(o.y() - 0.5f) / d.y();
        UT_Vector3 p = rlAdd(o, rlMul(d, tl));
        float dx = p.x(), dy = p.y() - 0.5f, dz = p.z();
        if (tl / r.scale >= info.myTmin && dx * dx + dy * dy + dz * dz <= taper * taper &&
            inBox(r, tl / r.scale, info) &&
            info.insertHit(tl / r.scale, 0, 0, 0, nullptr)) {
            caps = 1;
            n = UT_Vector3(0, 1, 0);
        }
        // The bottom cap is tried even if the top one was hit; insertHit sorts out which survives
        // under the current mode. Two cap hits still count as 1 in the result.
        tl = -(o.y() + 0.5f) / d.y();
        p = rlAdd(o, rlMul(d, tl));
        dx = p.x();
        dy = p.y() + 0.5f;
        dz = p.z();
        if (tl / r.scale >= info.myTmin && dx * dx + dy * dy + dz * dz <= 1.0f &&
            inBox(r, tl / r.scale, info) &&
            info.insertHit(tl / r.scale, 0, 0, 0, nullptr)) {
            caps = 1;
            n = UT_Vector3(0, -1, 0);
        }
    }
    if (taper > 50.0f)
        taper = 50.0f;
    float k = 1 - taper;
    // The radius at height y is 1 - (y + 0.5) * k, so a taper of 0.5 gives 0.5 at the top. r0 is
    // that radius at the ray origin's height, and along the ray it changes by -kd per unit, which
    // leads to the quadratic a, b, c below.
    float r0 = 1 - (o.y() + 0.5f) * k;
    float kd = k * d.y();
    float a = d.x() * d.x() + d.z() * d.z() - kd * kd;
    float b = 2 * (o.x() * d.x() + o.z() * d.z() + kd * r0);
    float c = o.x() * o.x() + o.z() * o.z() - r0 * r0;
    float disc = b * b - 4 * a * c;
    // A ray that misses or only grazes the side can still have hit a cap, so the cap result is
    // what goes back.
    if (!(disc > 0))
        return caps;
    float sq = std::sqrt(disc);
    // Choosing the sign that adds two values of like sign avoids the loss of digits when b and sq
    // are nearly equal. If a is 0 the second root is infinite, and the height test below drops it.
    float q = b >= 0 ? -0.5f * (b + sq) : -0.5f * (b - sq);
    float roots[2] = {c / q, q / a};
    int side = 0;
    float tn = 0;
    // The roots come in no fixed order. The height test confines them to the real tube, cutting
    // off the rest of the endless cone, and insertHit checks the range.
    for (float root : roots) {
        float y = o.y() + root * d.y();
        if (y >= -0.5f && y <= 0.5f && inBox(r, root / r.scale, info) &&
            info.insertHit(root / r.scale, 0, 0, 0, nullptr)) {
            side = 1;
            // The last accepted root is kept so that the normal is worked out where the recorded
            // hit is.
            tn = root;
        }
    }
    if (side) {
        UT_Vector3 m(o.x() + tn * d.x(), 0, o.z() + tn * d.z());
        float r2 = m.x() * m.x() + m.z() * m.z();
        if (r2 < 1.0f) {
            float l = std::sqrt(r2);
            m.x() /= l;
            m.z() /= l;
            m.y() = taper > 1.0f ? 1 / taper - 1 : 1 - taper;
        }
        n = m;
    }
    return caps + side;
}

int
GU_RayQuadricLeaf::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    if (isDegenerate())
        return 0;
    GU_LocalRay r(org, dir, &myWorldToLocal);
    UT_Vector3 n(0, 0, 0);
    int hits = 0;
    switch (myType) {
    case GEOPRIMCIRCLE:
        hits = circle(r, info, n);
        break;
    case GEOPRIMSPHERE:
        hits = sphere(r, info, n);
        break;
    case GEOPRIMTUBE:
        hits = tube(r, info, n);
        break;
    default:
        return 0;
    }
    if (hits) {
        // The shape methods offered their hits with a null primitive, so the record gets its owner
        // here.
        info.myPrim = myPrim;
        UT_Vector3 w;
        // The transformed normal is not brought back to unit length; a reader that needs a unit
        // normal must do that itself.
        for (int c = 0; c < 3; c++)
            w[c] = n.x() * myNormalXform(0, c) + n.y() * myNormalXform(1, c) +
                   n.z() * myNormalXform(2, c);
        info.myNml = w;
    }
    return hits;
}

// ---------------------------------------------------------------------------
// Metaballs

GU_RayMetaLeaf::GU_RayMetaLeaf(GEO_MetaNode *density) : GU_RayLeaf(nullptr), myDensity(nullptr)
{
    if (!density) {
        setDegenerate();
        return;
    }
    // A copy of its own: the detail may rebuild its density while the tree
    // still answers for the shapes it was built over.
    myDensity = density->clone();
    // The reference taken here is the one the destructor gives back. It is taken even if the box
    // below proves empty, since the leaf then still holds its copy.
    myDensity->addRef();
    myDensity->buildIndex();
    UT_BoundingBox b;
    myDensity->getBounds(b);
    myBox.lo[0] = b.xmin;
    myBox.lo[1] = b.ymin;
    myBox.lo[2] = b.zmin;
    myBox.hi[0] = b.xmax;
    myBox.hi[1] = b.ymax;
    myBox.hi[2] = b.zmax;
    // Reversed limits mean that the density encloses nothing.
    if (!myBox.isFinite() || b.xmin > b.xmax || b.ymin > b.ymax || b.zmin > b.zmax)
        setDegenerate();
}

GU_RayMetaLeaf::~GU_RayMetaLeaf()
{
    if (myDensity)
        myDensity->release();
}

int
GU_RayMetaLeaf::sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info)
{
    if (!myDensity)
        return 0;
    GEO_MetaRay ray(org, dir); // a new id from the density tree's counter
    float t = info.myTmax;
    // Only the first crossing in the range is asked for, so even an every-hit query gets at most
    // one hit from this leaf per ray.
    if (!myDensity->intersectRayFirst(ray, UT_Vector2(info.myTmin, info.myTmax), t))
        return 0;
    if (!info.insertHit(t, 0, 0, 0, nullptr))
        return 0;
    UT_Vector3 p = rlAdd(org, rlMul(dir, t)), grad(0, 0, 0);
    // The gradient at the hit stands in for the normal and is stored with whatever length it has.
    myDensity->densityGradient(p, grad);
    info.myNml = grad;
    info.myPrim = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Runs of polygon edges

GU_RayPolylineLeaf::GU_RayPolylineLeaf(const GEO_Primitive *prim, int startVertex,
                                       const std::vector<UT_Vector3> &points)
    : GU_RayLeaf(nullptr), myStart(startVertex), myPts(points)
{
    myPrim = prim;
    bool finite = myPts.size() >= 2;
    for (const UT_Vector3 &p : myPts)
        finite = finite && GUrayFinite(p);
    if (!finite) {
        setDegenerate();
        return;
    }
    myBox = rlBoxOf(myPts.data(), int(myPts.size()));
}

int
GU_RayPolylineLeaf::sendRay(const UT_Vector3 &O, const UT_Vector3 &D, GU_RayInfo &info)
{
    // Distances are compared squared, so the tolerance is squared once here.
    float tau2 = info.myTol * info.myTol;
    int kept = 0;
    for (int k = 0; k + 1 < int(myPts.size()); k++) {
        const UT_Vector3 &P = myPts[size_t(k)], &Q = myPts[size_t(k + 1)];
        UT_Vector3 e = rlSub(Q, P);
        float len = std::sqrt(rlLen2(e));
        rlNormalize(e);
        // c is perpendicular to both the ray and the edge, and its squared length is the divisor
        // of both parameters, which is why nearly parallel pairs are skipped.
        UT_Vector3 c = rlCross(D, e);
        float c2 = rlLen2(c);
        if (c2 <= 1e-5f)
            continue; // parallel to the edge
        UT_Vector3 w = rlSub(P, O);
        // For a ray from the origin along z and an edge from (-1, 0.05, 5) to (1, 0.05, 5), t is 5
        // and s is 1. The gap of 0.05 squares to 0.0025, which passes a tolerance of 0.1, squared
        // 0.01.
        float t = rlDot(rlCross(w, e), c) / c2;
        // Clamping t first lets an edge just beyond an end of the range still count if it is
        // within tolerance of the ray's end point.
        t = std::max(info.myTmin, std::min(t, info.myTmax));
        float s = rlDot(rlCross(w, D), c) / c2;
        UT_Vector3 R = rlAdd(O, rlMul(D, t));
        UT_Vector3 E = s < 0 ? P : s > len ? Q : rlAdd(P, rlMul(e, s));
        float d2 = rlLen2(rlSub(R, E));
        if (!(d2 < tau2) || !(t >= info.myTmin && t <= info.myTmax))
            continue;
        float frac = s < 0 ? 0.0f : s > len ? 1.0f : s / len;
        // The recorded u is the vertex number plus the fraction along the edge: halfway along the
        // third edge of a run starting at vertex 4 is 6.5.
        kept += info.insertHit(t, float(myStart + k) + frac, 0, d2, myPrim);
    }
    return kept;
}

int
GU_RayPolylineLeaf::intersect(GU_RayLeaf &other, GU_RayInfo &info)
{
    if (!other.box().overlaps(myBox))
        return 0;
    // In this query the range and the recorded t are positions along the polygon, counted in
    // edges, not distances along a ray. A run wholly outside the range is skipped.
    if (float(myStart + edgeCount()) < info.myTmin || float(myStart) > info.myTmax)
        return 0;
    // Hits along one edge are distances, so they are gathered in a record of their own and turned
    // into polygon positions before they reach info. init does not set the hit tolerance, which is
    // copied separately.
    GU_RayInfo tmp;
    tmp.init(1e18f, 0, GU_FIND_ALL, info.myTol);
    tmp.myHitTol = info.myHitTol;
    int kept = 0;
    for (int k = 0; k + 1 < int(myPts.size()); k++) {
        const UT_Vector3 &P = myPts[size_t(k)], &Q = myPts[size_t(k + 1)];
        if (rlOutcode(P, other.box()) & rlOutcode(Q, other.box()))
            continue;
        UT_Vector3 e = rlSub(Q, P);
        float len = std::sqrt(rlLen2(e));
        if (!(len > 0))
            continue;
        e = rlMul(e, 1.0f / len);
        // Each edge starts afresh. A hit left over from the previous edge at a similar distance
        // would make insertHit take a new one for a duplicate.
        tmp.hitList()->clear();
        tmp.myTmin = 0;
        // e has unit length, so the edge ends exactly at distance len.
        tmp.myTmax = len;
        tmp.myHasHit = 0;
        tmp.myT = 0;
        tmp.myD = 1e18f;
        if (other.sendRay(P, e, tmp) < 0)
            return -1;
        // An edge's hits the budget cut short fail the whole query.
        if (info.takeRefusal(tmp))
            return -1;
        float i = float(myStart + k);
        for (const GU_RayHit &h : *tmp.hitList()) {
            // With i = 6 and an edge of length 8, a hit at distance 2 becomes 6.25. The clamp
            // keeps rounding from moving it onto a neighbouring edge.
            float param = std::max(i, std::min(i + h.t / len, i + 1));
            if (param >= info.myTmin && param <= info.myTmax)
                kept += info.insertHit(param, h.u, h.v, h.d, myPrim);
        }
    }
    return kept;
}

namespace {

// Closest points of segments p0-p1 and q0-q1: parameters s and t in [0, 1]
// and the squared distance.
float
rlSegmentPair(const UT_Vector3 &p0, const UT_Vector3 &p1, const UT_Vector3 &q0,
              const UT_Vector3 &q1, float &s, float &t)
{
    UT_Vector3 d1 = rlSub(p1, p0), d2 = rlSub(q1, q0), r = rlSub(p0, q0);
    double a = rlDot(d1, d1), e = rlDot(d2, d2), f = rlDot(d2, r);
    double ss = 0, tt = 0;
    if (a <= 1e-20 && e <= 1e-20) {
        ss = tt = 0;
    } else if (a <= 1e-20) {
        tt = std::max(0.0, std::min(f / e, 1.0));
    } else {
        double c = rlDot(d1, r);
        if (e <= 1e-20) {
            ss = std::max(0.0, std::min(-c / a, 1.0));
        } else {
            double b = rlDot(d1, d2);
            double den = a * e - b * b;
            // Parallel segments have no single closest pair, so s starts at 0 and t is found to
            // match. The limit scales with a * e, which makes it a test of angle and not of size.
            ss = den > 1e-12 * a * e ? std::max(0.0, std::min((b * f - c * e) / den, 1.0)) : 0.0;
            tt = (b * ss + f) / e;
            // When t has to be clamped, the s found for the free t is no longer the best, so it is
            // solved again for that end. For (0,0,0)-(4,0,0) and (6,1,0)-(6,3,0), t is -0.5 and
            // becomes 0, s becomes 1, and the squared distance is 5.
            if (tt < 0) {
                tt = 0;
                ss = std::max(0.0, std::min(-c / a, 1.0));
            } else if (tt > 1) {
                tt = 1;
                ss = std::max(0.0, std::min((b - c) / a, 1.0));
            }
        }
    }
    s = float(ss);
    t = float(tt);
    UT_Vector3 x = rlAdd(p0, rlMul(d1, s)), y = rlAdd(q0, rlMul(d2, t));
    return rlLen2(rlSub(x, y));
}

} // namespace

int
GU_RayPolylineLeaf::minDistance(GU_RayLeaf &other, GU_RayMinInfo &m)
{
    const GU_RayLeafKind k = other.kind();
    if (k == GU_RayLeafKind::BezierCurve || k == GU_RayLeafKind::NURBCurve) {
        // Curve spans answer through their hulls, edge by edge.
        m.swapSides();
        int r = other.minDistance(*this, m);
        // The curve leaf fills the record with itself as the asking side, so the sides are
        // exchanged back whatever it returned; leaving this out would also swap what earlier
        // leaves had found.
        m.swapSides();
        return r;
    }
    if (k != GU_RayLeafKind::Polyline)
        return 0;
    const GU_RayPolylineLeaf &o = static_cast<const GU_RayPolylineLeaf &>(other);
    // Every edge pair by its exact closest points: parallel edges included.
    int found = 0;
    for (int i = 0; i + 1 < int(myPts.size()); i++)
        for (int j = 0; j + 1 < int(o.myPts.size()); j++) {
            float s, t;
            float d2 = rlSegmentPair(myPts[size_t(i)], myPts[size_t(i + 1)], o.myPts[size_t(j)],
                                     o.myPts[size_t(j + 1)], s, t);
            // Only a strictly smaller distance is taken, so the first of several equal pairs
            // stays. The distance, parameters and both primitives are then written together to
            // describe the same pair.
            if (m.improve(d2)) {
                m.setFound(d2, float(myStart + i) + s, 0, float(o.myStart + j) + t, 0);
                m.prim1 = myPrim;
                m.prim2 = o.myPrim;
                found = 1;
            }
        }
    return found;
}

int
GU_RayPolylineLeaf::minDistance(const UT_Vector3 &p, GU_RayMinInfo &m)
{
    // The padded box is never farther away than the edges in it, so nothing that could improve on
    // best is skipped.
    if (myBox.distance2(p) > m.best)
        return 0;
    GU_RayBox search;
    // best is a squared distance; its root is half the side of a cube around p that holds every
    // point still worth finding.
    float half = std::sqrt(m.best);
    auto setSearch = [&]() {
        search.initPoint(p);
        for (int a = 0; a < 3; a++) {
            search.lo[a] -= half;
            search.hi[a] += half;
        }
    };
    setSearch();
    int found = 0;
    for (int k = 0; k + 1 < int(myPts.size()); k++) {
        const UT_Vector3 &P = myPts[size_t(k)], &Q = myPts[size_t(k + 1)];
        // An edge with both ends beyond the same side of the cube cannot come closer than best.
        if (rlOutcode(P, search) & rlOutcode(Q, search))
            continue;
        UT_Vector3 e = rlSub(Q, P);
        float s;
        // An edge this short would divide by almost 0, so its middle stands for all of it.
        if (std::fabs(e.x()) < 1e-5f && std::fabs(e.y()) < 1e-5f && std::fabs(e.z()) < 1e-5f)
            s = 0.5f;
        else
            s = std::max(0.0f, std::min(rlDot(rlSub(p, P), e) / rlLen2(e), 1.0f));
        float d2 = rlLen2(rlSub(rlAdd(P, rlMul(e, s)), p));
        if (m.improve(d2)) {
            m.setFound(d2, float(myStart + k) + s, 0, 0, 0);
            m.prim1 = myPrim;
            found = 1;
            // A closer point shrinks the cube, so later edges are discarded sooner.
            half = std::sqrt(d2);
            setSearch();
            // The caller asked for no better than stop, so the remaining edges are not tried.
            if (m.best < m.stop)
                break;
        }
    }
    return found;
}
