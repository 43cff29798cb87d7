// The rigid-body contact query: the simultaneous descent of two box trees
// and the contact tests of triangle pairs and sphere leaves (see
// GU_RBDGeometry.h).
#include "gu/deform/GU_RBDGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How far a reported normal's squared length may stray from 1 before it is
// made unit length again.
const float RBD_UNIT_SLACK = 1e-4f;

// Queries running on this thread: a callback may not start another.
thread_local int theRunningQueries = 0;

// Counts a query in for the lifetime of the object, so the count also drops when the callback
// leaves by an exception. A copy would be counted out without ever being counted in, hence no
// copying.
class RunningQuery {
public:
    RunningQuery() { theRunningQueries++; }
    ~RunningQuery() { theRunningQueries--; }
    RunningQuery(const RunningQuery &) = delete;
    RunningQuery &operator=(const RunningQuery &) = delete;
};

// Passed as both directions of the GU_RBD_VERTEX_FACE contacts, which have no pair of edges to
// describe.
const UT_Vector3 ZERO(0, 0, 0);

inline float dot3(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

inline UT_Vector3 cross3(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

// Divides by the length unless the squared length is exactly 1 or not
// above the smallest normal float.
inline UT_Vector3 unit(UT_Vector3 v)
{
    GUrbdNormalize(v);
    return v;
}

inline float len3(const UT_Vector3 &v) { return std::sqrt(dot3(v, v)); }

// A·B and A·v, Aᵀ·B and Aᵀ·v (column vectors).
UT_Matrix3 mulMM(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    return r;
}

UT_Matrix3 mulTN(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r(i, j) = a(0, i) * b(0, j) + a(1, i) * b(1, j) + a(2, i) * b(2, j);
    return r;
}

inline UT_Vector3 mulMv(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    return UT_Vector3(a(0, 0) * v.x() + a(0, 1) * v.y() + a(0, 2) * v.z(),
                      a(1, 0) * v.x() + a(1, 1) * v.y() + a(1, 2) * v.z(),
                      a(2, 0) * v.x() + a(2, 1) * v.y() + a(2, 2) * v.z());
}

inline UT_Vector3 mulTv(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    return UT_Vector3(a(0, 0) * v.x() + a(1, 0) * v.y() + a(2, 0) * v.z(),
                      a(0, 1) * v.x() + a(1, 1) * v.y() + a(2, 1) * v.z(),
                      a(0, 2) * v.x() + a(1, 2) * v.y() + a(2, 2) * v.z());
}

// A point of a body in the world: p·rot + pos.
inline UT_Vector3 place(const UT_Vector3 &p, const UT_Matrix3 &rot, const UT_Vector3 &pos)
{
    return mulTv(rot, p) + pos;
}

// The coordinate plane a normal projects onto: the two kept indices.
void projectionAxes(const UT_Vector3 &n, int &i, int &j)
{
    // The axis of the normal's largest component is dropped, because the triangle keeps the most
    // area along that axis and cannot collapse to a line. For n = (0.2, -0.9, 0.3) y goes and (i,
    // j) = (0, 2); a tie between all three drops z.
    const float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    if (ax > ay && ax > az) {
        i = 1;
        j = 2;
    } else if (ay > az) {
        i = 0;
        j = 2;
    } else {
        i = 0;
        j = 1;
    }
}

// The three edge functions of a triangle in the plane (i, j), negative
// inside: L(X) = a·X[i] + b·X[j] + c.
struct EdgeFunctions {
    // The functions are not divided by the edge length: a value is the distance from the edge's
    // line times the length of the projected edge. A tolerance of 0.01 on an edge 2 long therefore
    // lets in points up to 0.005 outside it.
    float a[3], b[3], c[3];

    EdgeFunctions(const UT_Vector3 &p0, const UT_Vector3 &p1, const UT_Vector3 &p2, int i, int j)
    {
        const UT_Vector3 *p[3] = {&p0, &p1, &p2};
        for (int e = 0; e < 3; e++) {
            const UT_Vector3 &f = *p[e], &g = *p[(e + 1) % 3];
            a[e] = g[j] - f[j];
            b[e] = f[i] - g[i];
            // Chosen so that the function is zero at g, and with it along the whole line through f
            // and g.
            c[e] = -(a[e] * g[i] + b[e] * g[j]);
        }
        // The corner opposite edge 0 shows the winding: a positive value there means that the
        // inside is positive, so all three functions change sign. For (0,0), (1,0), (0,1) edge 0
        // gives -1 at the third corner and nothing is flipped.
        if (a[0] * p2[i] + b[0] * p2[j] + c[0] > 0)
            for (int e = 0; e < 3; e++) {
                a[e] = -a[e];
                b[e] = -b[e];
                c[e] = -c[e];
            }
        ii = i;
        jj = j;
    }

    // True when every function is strictly below tol at x.
    bool inside(const UT_Vector3 &x, float tol) const
    {
        // The negated comparison makes a NaN count as outside. With a zero tolerance a point
        // exactly on an edge is outside too.
        for (int e = 0; e < 3; e++)
            if (!(a[e] * x[ii] + b[e] * x[jj] + c[e] < tol))
                return false;
        return true;
    }

    int ii, jj;
};

inline const UT_Vector3 &corner(const GU_RBDTriangle &t, int k)
{
    return k == 0 ? t.p0 : k == 1 ? t.p1 : t.p2;
}

// How a triangle meets the other triangle's plane.
enum class Meet { NONE, CROSSING, GRAZING, EDGE_IN_PLANE };

struct Class {
    // For EDGE_IN_PLANE the vertex below is the corner off the plane, so the edge runs between the
    // other two.
    Meet meet = Meet::NONE;
    int vertex = 0; // the apex, or the grazing corner
};

// Sorts a triangle by the signed distances d of its corners from the other plane; distances within
// tol of zero count as on the plane. A corner in that band may side with either neighbour: with
// tol 0.1, d = (-3, 0.05, 4) pairs corners 1 and 2 as above and makes corner 0 the apex of a
// CROSSING.
Class classify(const float *d, float tol)
{
    static const int PAIRS[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto &p : PAIRS)
        if (d[p[0]] > -tol && d[p[1]] > -tol) {
            const int k = p[2];
            if (d[k] < -tol)
                return {Meet::CROSSING, k};
            if (d[k] <= tol)
                return {Meet::GRAZING, k};
        }
    // The same test mirrored, for two corners on or below the plane. A triangle wholly beyond the
    // band on one side passes through both loops unanswered and ends as NONE.
    for (const auto &p : PAIRS)
        if (d[p[0]] < tol && d[p[1]] < tol) {
            const int k = p[2];
            if (d[k] > tol)
                return {Meet::CROSSING, k};
            if (d[k] >= -tol)
                return {Meet::GRAZING, k};
        }
    // With tol 0 the strict comparisons above leave corners at exactly zero undecided: d = (0, 0,
    // 5) gets here and is an EDGE_IN_PLANE with corner 2 outside. With tol 0.1 the first loop has
    // already answered the same distances as GRAZING at corner 1.
    int inBand = 0, outside = 0, above = -1;
    for (int k = 0; k < 3; k++) {
        if (d[k] >= -tol && d[k] <= tol)
            inBand++;
        else
            outside = k;
        if (d[k] > tol)
            above = k;
    }
    if (inBand == 2)
        return {Meet::EDGE_IN_PLANE, outside};
    // One corner on the plane and the other two strictly on either side
    // (only with a zero tolerance): the corner above is the apex, whose two
    // edges meet the line of the planes at the on-plane corner and inside
    // the opposite edge.
    if (inBand == 1 && above >= 0)
        return {Meet::CROSSING, above};
    return {};
}

// One end of a crossing interval and the edge (apex to corner) it lies on.
struct End {
    // Distance from P along the unit direction D in GUrbdCrossingContacts, so tolerances compare
    // with it as plain lengths.
    float s;
    int corner;
};

} // namespace

// -- Query state ------------------------------------------------------------

GU_RBDQuery::GU_RBDQuery(GU_RBDContactCallback callback, void *data)
    : myCallback(callback), myData(data)
{
    rot1.identity();
    rot2.identity();
    pos1.assign(0, 0, 0);
    pos2.assign(0, 0, 0);
}

// The contact tests hand their results over here without checking them for degenerate geometry;
// this is where results of divisions by zero and zero-length normals are dropped. The callers' own
// counts rise even for a dropped contact, while myReported counts the ones that passed.
void
GU_RBDQuery::report(const UT_Vector3 &point, const UT_Vector3 &normal, const UT_Vector3 &dirA,
                    const UT_Vector3 &dirB, int kind, int opposed, int vertexOfSecond)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || !std::isfinite(point.z()))
        return;
    myNormal = normal;
    float l = dot3(myNormal, myNormal);
    // The second test is negated so that it rejects short normals such as the cross product of
    // parallel edges.
    if (!std::isfinite(l) || !(l > GU_RBD_NORMALIZE_MIN))
        return;
    // A normal that is already close to unit length is passed on unchanged; another one is scaled,
    // then checked again because the scaling itself can lose precision at extreme lengths.
    if (std::fabs(l - 1.0f) > RBD_UNIT_SLACK) {
        myNormal *= 1.0f / std::sqrt(l);
        l = dot3(myNormal, myNormal);
        if (!std::isfinite(l) || std::fabs(l - 1.0f) > RBD_UNIT_SLACK)
            return;
    }
    // The callback gets pointers to the query's own members, so what they point at is overwritten
    // by the next contact. A callback that needs the values later has to copy them.
    myPoint = point;
    myDirA = dirA;
    myDirB = dirB;
    // A bad direction does not cost the contact: it is zeroed, and point and normal still go out.
    for (UT_Vector3 *d : {&myDirA, &myDirB})
        if (!std::isfinite(d->x()) || !std::isfinite(d->y()) || !std::isfinite(d->z()))
            d->assign(0, 0, 0);
    myReported++;
    if (myCallback)
        myCallback(&myPoint, &myNormal, &myDirA, &myDirB, kind, opposed, vertexOfSecond, myData);
}

// -- Entry and descent --------------------------------------------------------

bool
GU_RBDGeometry::collide(const GU_RBDGeometry &other, const UT_Matrix3 &rot1,
                        const UT_Matrix3 &rot2, const UT_Vector3 &pos1, const UT_Vector3 &pos2,
                        GU_RBDContactCallback callback, float tol, void *data) const
{
    const GU_RBDNode *r1 = root(), *r2 = other.root();
    // False means that the query did not run, because a tree is empty or because a callback on
    // this thread tried to start another query. Whether there were contacts is not in the result:
    // a query that finds none still returns true.
    if (!r1 || !r2 || theRunningQueries > 0)
        return false;
    RunningQuery running;
    GU_RBDQuery q(callback, data);
    q.rot1 = rot1;
    q.rot2 = rot2;
    q.pos1 = pos1;
    q.pos2 = pos2;
    // The root boxes in the world, then the second in the first's frame.
    // M = rotᵀ acts on column vectors.
    const UT_Matrix3 b1 = mulTN(rot1, r1->rot);
    const UT_Vector3 c1 = mulTv(rot1, r1->center) + pos1;
    const UT_Vector3 c2 = mulTv(rot2, r2->center) + pos2;
    // R and T place box b in the frame of box a throughout the descent: the columns of R are b's
    // axes and T is b's centre, both in a's coordinates. Body rotations and positions are then no
    // longer needed until the leaves are compared.
    const UT_Vector3 t = mulTv(b1, c2 - c1);
    const UT_Matrix3 r = mulTN(b1, mulTN(rot2, r2->rot));
    collideNodes(q, r1, r2, r, t, tol);
    return true;
}

// True when one node is a sphere and the other's box lies more than tol inside it. Spheres collide
// by their surface alone, so such a box and everything it encloses can be skipped.
bool
GUrbdBoxInsideSphere(const GU_RBDNode *a, const GU_RBDNode *b, const UT_Matrix3 &R,
                     const UT_Vector3 &T, float tol)
{
    if (a->isSphere() == b->isSphere())
        return false;
    const bool sphereIsA = a->isSphere();
    const GU_RBDNode *s = sphereIsA ? a : b;
    const GU_RBDNode *x = sphereIsA ? b : a;
    const float r = s->halfSize.x() - tol;
    const float r2 = r * r;
    // The sphere's centre in the box's frame. When the sphere is a, the placement has to be
    // inverted: a's centre seen from b is Rᵀ·(-T).
    const UT_Vector3 c = sphereIsA ? mulTv(R, -T) : T;
    const UT_Vector3 &h = x->halfSize;
    // A ball is convex, so the whole box is inside once its eight corners are. The bits of k pick
    // the sign of each half size.
    for (int k = 0; k < 8; k++) {
        const UT_Vector3 p((k & 4) ? h.x() : -h.x(), (k & 2) ? h.y() : -h.y(),
                           (k & 1) ? h.z() : -h.z());
        const UT_Vector3 d = p - c;
        if (!(dot3(d, d) < r2))
            return false;
    }
    return true;
}

// Separating axis test of two oriented boxes: three face axes of each and the nine cross products
// of their edges. One axis with a gap above tol settles it as apart; otherwise the boxes count as
// overlapping, and a sphere node is then also tested for swallowing the other box.
bool
GU_RBDGeometry::boxesOverlap(const GU_RBDNode *a, const GU_RBDNode *b, const UT_Matrix3 &R,
                             const UT_Vector3 &T, float tol)
{
    float B[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            B[i][j] = std::fabs(R(i, j));
    const float a0 = a->halfSize.x(), a1 = a->halfSize.y(), a2 = a->halfSize.z();
    const float b0 = b->halfSize.x(), b1 = b->halfSize.y(), b2 = b->halfSize.z();
    const float t0 = T.x(), t1 = T.y(), t2 = T.z();
    // s is the distance of the centres and r the summed half extents along the axis. With half
    // sizes 1 and 1 and tol 0.1, centres 2.05 apart still overlap (2 < 1.95 fails), while 2.2
    // apart are separate (2 < 2.1).
    auto apart = [tol](float s, float r) { return r < std::fabs(s) - tol; };

    if (apart(t0, a0 + b0 * B[0][0] + b1 * B[0][1] + b2 * B[0][2]))
        return false;
    if (apart(t0 * R(0, 0) + t1 * R(1, 0) + t2 * R(2, 0),
              b0 + a0 * B[0][0] + a1 * B[1][0] + a2 * B[2][0]))
        return false;
    if (apart(t1, a1 + b0 * B[1][0] + b1 * B[1][1] + b2 * B[1][2]))
        return false;
    if (apart(t2, a2 + b0 * B[2][0] + b1 * B[2][1] + b2 * B[2][2]))
        return false;
    if (apart(t0 * R(0, 1) + t1 * R(1, 1) + t2 * R(2, 1),
              b1 + a0 * B[0][1] + a1 * B[1][1] + a2 * B[2][1]))
        return false;
    if (apart(t0 * R(0, 2) + t1 * R(1, 2) + t2 * R(2, 2),
              b2 + a0 * B[0][2] + a1 * B[1][2] + a2 * B[2][2]))
        return false;
    // From here on the axes are edge cross products, left at their natural length. For parallel
    // edges both sides shrink to about zero, which with a tolerance of zero or more does not
    // report a gap, and the face axes decide.
    if (apart(t2 * R(1, 0) - t1 * R(2, 0), a1 * B[2][0] + a2 * B[1][0] + b1 * B[0][2] + b2 * B[0][1]))
        return false;
    if (apart(t2 * R(1, 1) - t1 * R(2, 1), a1 * B[2][1] + a2 * B[1][1] + b0 * B[0][2] + b2 * B[0][0]))
        return false;
    if (apart(t2 * R(1, 2) - t1 * R(2, 2), a1 * B[2][2] + a2 * B[1][2] + b0 * B[0][1] + b1 * B[0][0]))
        return false;
    if (apart(t0 * R(2, 0) - t2 * R(0, 0), a0 * B[2][0] + a2 * B[0][0] + b1 * B[1][2] + b2 * B[1][1]))
        return false;
    if (apart(t0 * R(2, 1) - t2 * R(0, 1), a0 * B[2][1] + a2 * B[0][1] + b0 * B[1][2] + b2 * B[1][0]))
        return false;
    if (apart(t0 * R(2, 2) - t2 * R(0, 2), a0 * B[2][2] + a2 * B[0][2] + b0 * B[1][1] + b1 * B[1][0]))
        return false;
    if (apart(t1 * R(0, 0) - t0 * R(1, 0), a0 * B[1][0] + a1 * B[0][0] + b1 * B[2][2] + b2 * B[2][1]))
        return false;
    if (apart(t1 * R(0, 1) - t0 * R(1, 1), a0 * B[1][1] + a1 * B[0][1] + b0 * B[2][2] + b2 * B[2][0]))
        return false;
    if (apart(t1 * R(0, 2) - t0 * R(1, 2), a0 * B[1][2] + a1 * B[0][2] + b0 * B[2][1] + b1 * B[2][0]))
        return false;
    if (!a->isSphere() && !b->isSphere())
        return true;
    return !GUrbdBoxInsideSphere(a, b, R, T, tol);
}

// Descends both trees at once and prunes a pair as soon as its boxes are apart. Each call opens
// one of the two nodes, so R and T are brought up to date for one side at a time until two leaves
// meet.
void
GU_RBDGeometry::collideNodes(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                             const UT_Matrix3 &R, const UT_Vector3 &T, float tol)
{
    if (!boxesOverlap(a, b, R, T, tol))
        return;
    if (a->isLeaf() && b->isLeaf()) {
        collideLeaves(q, a, b, tol);
        return;
    }
    // A leaf cannot be opened, so the other node is; of two inner nodes the one with the larger
    // radius goes first, and b on a tie. This keeps the boxes compared similar in size, which
    // prunes sooner.
    const bool openB = a->isLeaf() || (!b->isLeaf() && !(a->radius > b->radius));
    if (openB) {
        for (const GU_RBDNode *c : {b->child0, b->child1})
            collideNodes(q, a, c, mulMM(R, c->rot), mulMv(R, c->center) + T, tol);
    } else {
        // Opening a changes the frame in which b is expressed, so the child's placement is applied
        // inverted: R becomes c.rotᵀ·R and T becomes c.rotᵀ·(T - c.center). Opening b above just
        // appends the child's placement.
        for (const GU_RBDNode *c : {a->child0, a->child1})
            collideNodes(q, c, b, mulTN(c->rot, R), mulTv(c->rot, T - c->center), tol);
    }
}

// -- Leaf pairs ---------------------------------------------------------------

void
GU_RBDGeometry::collideLeaves(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                              float tol)
{
    if (a->isSphere() || b->isSphere()) {
        sphereContacts(q, a, b, tol);
        return;
    }
    // The triangles are copied into the query and moved to the world there, so the trees keep
    // their body coordinates.
    GU_RBDTriangle *pair = q.pair;
    pair[0] = *a->triangle;
    pair[1] = *b->triangle;
    pair[0].transform(q.rot1, q.pos1);
    pair[1].transform(q.rot2, q.pos2);
    const GU_RBDTriangle &A = pair[0], &B = pair[1];
    const float planeD[2] = {-dot3(A.n, A.p0), -dot3(B.n, B.p0)};
    // Signed distances: 0 to 2 are A's corners from B's plane, 3 to 5 are B's corners from A's
    // plane. The later tests rely on this order when they pass dist or dist + 3.
    const float dist[6] = {dot3(B.n, A.p0) + planeD[1], dot3(B.n, A.p1) + planeD[1],
                           dot3(B.n, A.p2) + planeD[1], dot3(A.n, B.p0) + planeD[0],
                           dot3(A.n, B.p1) + planeD[0], dot3(A.n, B.p2) + planeD[0]};
    auto inBand = [tol](const float *d) {
        for (int k = 0; k < 3; k++)
            if (d[k] < -tol || d[k] > tol)
                return false;
        return true;
    };
    // Faces at right angles still count as facing the same way; the dot product has to fall below
    // -tol for the pair to be opposed. Edge contacts are made for opposed pairs alone.
    const int sameFacing = dot3(A.n, B.n) >= -tol ? 1 : 0;
    int count = 0;
    // One triangle lying within tol of the other's plane is enough to be handled as coplanar,
    // where the crossing line of the planes would be badly defined.
    if (inBand(dist + 3) || inBand(dist)) {
        int i0, i1;
        projectionAxes(A.n, i0, i1);
        if (!sameFacing)
            GUrbdCoplanarEdgeContacts(q, pair, i0, i1, &count, tol);
        GUrbdCoplanarVertexContacts(q, pair, i0, i1, &count, tol, sameFacing);
        return;
    }
    // The sign decides what a mere touch is worth. With tol 0.1 and distances (0.05, 3, 4), an
    // opposed pair goes on as touching because 0.05 > 0.1 fails, while a same-facing pair is
    // dropped because all three exceed -0.1.
    const float t = sameFacing ? -tol : tol;
    auto oneSide = [t](const float *d) {
        return (d[0] > t && d[1] > t && d[2] > t) || (d[0] < -t && d[1] < -t && d[2] < -t);
    };
    if (oneSide(dist) || oneSide(dist + 3))
        return;
    GUrbdCrossingContacts(q, pair, planeD, dist, &count, tol, sameFacing);
}

// Intersects each edge of A with each edge of B in the plane (i0, i1) and reports the crossings
// whose normal runs against A's face and along B's.
void
GUrbdCoplanarEdgeContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], int i0, int i1,
                          int *count, float tol)
{
    const GU_RBDTriangle &A = pair[0], &B = pair[1];
    for (int ea = 0; ea < 3; ea++) {
        const UT_Vector3 &ai = corner(A, ea), &aj = corner(A, (ea + 1) % 3);
        const float ax = aj[i0] - ai[i0], ay = aj[i1] - ai[i1];
        const float loX = ax >= 0 ? ai[i0] : aj[i0], hiX = ax >= 0 ? aj[i0] : ai[i0];
        const float loY = ay >= 0 ? ai[i1] : aj[i1], hiY = ay >= 0 ? aj[i1] : ai[i1];
        for (int eb = 0; eb < 3; eb++) {
            const UT_Vector3 &bk = corner(B, eb), &bl = corner(B, (eb + 1) % 3);
            const float bx = bk[i0] - bl[i0], by = bk[i1] - bl[i1];
            // Cheap rejection: the two edges' extents along i0, and below along i1, have to
            // overlap.
            if (bx > 0 ? !(bl[i0] <= hiX && bk[i0] >= loX) : !(bk[i0] <= hiX && bl[i0] >= loX))
                continue;
            if (by > 0 ? !(bl[i1] <= hiY && bk[i1] >= loY) : !(bk[i1] <= hiY && bl[i1] >= loY))
                continue;
            const float cx = ai[i0] - bk[i0], cy = ai[i1] - bk[i1];
            // The crossing lies at fraction d / f along A's edge and e / f along B's; comparing d
            // and e with f puts the division off until a hit is certain. For A (0,0) to (2,0) and
            // B (1,-1) to (1,1): f = 4, d = 2, e = 2, so the point is halfway, at (1,0).
            const float f = bx * ay - by * ax;
            const float d = cx * by - cy * bx;
            const float e = cy * ax - cx * ay;
            auto within = [f, tol](float v) {
                // Parallel edges give an f near zero and fail both branches, so they yield no
                // contact and no division by zero.
                return (f > tol && v >= 0 && v <= f) || (f < -tol && v >= f && v <= 0);
            };
            if (!within(d) || !within(e))
                continue;
            UT_Vector3 dirA = unit(aj - ai);
            const UT_Vector3 dirB = unit(bl - bk);
            const UT_Vector3 point = ai + (aj - ai) * (d / f);
            UT_Vector3 normal = unit(cross3(dirA, dirB));
            float s = dot3(normal, A.n);
            // Direction and normal are turned together, so the normal remains the cross product of
            // dirA and dirB.
            if (s > tol) {
                dirA = -dirA;
                normal = -normal;
                s = -s;
            }
            if (s < tol && dot3(normal, B.n) > tol) {
                q.report(point, normal, dirA, dirB, GU_RBD_EDGE_EDGE, 1, 0);
                ++*count;
            }
        }
    }
}

// Reports the corners of each triangle that lie within the other, with the normal of the face they
// lie in. Both triangles are projected along the same axis, which works because they are nearly
// coplanar.
void
GUrbdCoplanarVertexContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], int i, int j,
                            int *count, float tol, int sameFacing)
{
    // Six edge crossings form a star, in which neither triangle has a corner inside the other.
    if (*count == 6)
        return;
    const int first = *count;
    const GU_RBDTriangle &A = pair[0], &B = pair[1];
    const EdgeFunctions inA(A.p0, A.p1, A.p2, i, j);
    for (const UT_Vector3 *c : {&B.p0, &B.p1, &B.p2})
        if (inA.inside(*c, tol)) {
            q.report(*c, A.n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 1 - sameFacing, 1);
            ++*count;
        }
    // All of B's corners are within A, so B is covered and A's corners need no test; coinciding
    // triangles would otherwise report their corners twice. Edge contacts counted earlier are left
    // out through first.
    if (*count - first >= 3)
        return;
    const EdgeFunctions inB(B.p0, B.p1, B.p2, i, j);
    for (const UT_Vector3 *c : {&A.p0, &A.p1, &A.p2})
        if (inB.inside(*c, tol)) {
            q.report(*c, B.n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 1 - sameFacing, 0);
            ++*count;
        }
}

// Handles pairs whose planes cross. Grazing corners are settled first; otherwise each triangle is
// cut down to an interval on the line shared by both planes, and the position of the two intervals
// decides between edge and corner contacts.
void
GUrbdCrossingContacts(GU_RBDQuery &q, const GU_RBDTriangle pair[2], const float planeD[2],
                      const float dist[6], int *count, float tol, int sameFacing)
{
    const GU_RBDTriangle &A = pair[0], &B = pair[1];
    const Class cls[2] = {classify(dist, tol), classify(dist + 3, tol)};
    if (cls[0].meet == Meet::NONE || cls[1].meet == Meet::NONE)
        return;
    // What follows needs at least one CROSSING triangle to take an interval from.
    if (cls[0].meet == Meet::EDGE_IN_PLANE && cls[1].meet == Meet::EDGE_IN_PLANE)
        return;

    // A grazing corner makes a contact where it falls inside the other triangle. Both triangles
    // may graze, so up to two contacts come out, and no interval is needed.
    if (cls[0].meet == Meet::GRAZING || cls[1].meet == Meet::GRAZING) {
        for (int t = 0; t < 2; t++) {
            if (cls[t].meet != Meet::GRAZING)
                continue;
            const GU_RBDTriangle &tri = pair[t], &other = pair[1 - t];
            int i, j;
            projectionAxes(other.n, i, j);
            const EdgeFunctions fn(other.p0, other.p1, other.p2, i, j);
            const UT_Vector3 &g = corner(tri, cls[t].vertex);
            if (fn.inside(g, tol)) {
                q.report(g, other.n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 1 - sameFacing, t);
                ++*count;
            }
        }
        return;
    }

    int e = -1;
    if (cls[0].meet == Meet::EDGE_IN_PLANE) {
        if (sameFacing)
            return;
        e = 0;
    } else if (cls[1].meet == Meet::EDGE_IN_PLANE) {
        if (sameFacing)
            return;
        e = 1;
    }

    // The line of the two planes.
    UT_Vector3 P, D;
    End ends[2][2];
    // The edge in the plane is itself the common line: P is its start, and its interval runs from
    // 0 to its length.
    if (e >= 0) {
        const GU_RBDTriangle &te = pair[e];
        P = corner(te, (cls[e].vertex + 1) % 3);
        D = corner(te, (cls[e].vertex + 2) % 3) - P;
        const float length = len3(D);
        D = unit(D);
        ends[e][0] = {0.0f, (cls[e].vertex + 1) % 3};
        ends[e][1] = {length, (cls[e].vertex + 2) % 3};
    } else {
        // The line's largest component k is found so that P can be taken where that coordinate is
        // zero. The other two then follow from the two plane equations, and det, which is that
        // component up to sign, is as far from zero as possible.
        const UT_Vector3 L = cross3(A.n, B.n);
        const float lx = std::fabs(L.x()), ly = std::fabs(L.y()), lz = std::fabs(L.z());
        const int k = (lx > ly && lx > lz) ? 0 : (ly > lz) ? 1 : 2;
        const int i = k == 0 ? 1 : 0, j = k == 2 ? 1 : 2;
        const float det = A.n[i] * B.n[j] - A.n[j] * B.n[i];
        P.assign(0, 0, 0);
        // Cramer's rule on n·X = -planeD. For the planes z = 0 and x = 2 the line runs along y,
        // det is -1 and P comes out as (2, 0, 0).
        P[i] = (-planeD[0] * B.n[j] + A.n[j] * planeD[1]) / det;
        P[j] = (-A.n[i] * planeD[1] + planeD[0] * B.n[i]) / det;
        D = unit(L);
    }

    // The interval of each crossing triangle along the line.
    for (int t = 0; t < 2; t++) {
        if (t == e)
            continue;
        const GU_RBDTriangle &tri = pair[t];
        const int apex = cls[t].vertex;
        const UT_Vector3 &V = corner(tri, apex);
        End pr[2];
        for (int m = 0; m < 2; m++) {
            // The apex is alone on its side, so the line cuts the two edges that leave it. M is
            // perpendicular to such an edge within the triangle's plane, and solving (P + D·s -
            // V)·M = 0 gives the cut.
            const int c = (apex + 1 + m) % 3;
            const UT_Vector3 M = cross3(corner(tri, c) - V, tri.n);
            pr[m] = {dot3(V - P, M) / dot3(D, M), c};
        }
        // Later code relies on ends[t][0] being the lower end; the corner travels with its s so
        // that edgeDir still finds the right edge.
        if (pr[1].s < pr[0].s)
            std::swap(pr[0], pr[1]);
        ends[t][0] = pr[0];
        ends[t][1] = pr[1];
    }
    // Intervals further apart than tol: both triangles reach the line but not each other.
    if (ends[0][1].s + tol < ends[1][0].s || ends[1][1].s + tol < ends[0][0].s)
        return;
    auto at = [&P, &D](float s) { return P + D * s; };
    // The unit direction of a crossing triangle's edge, from the far
    // corner to the apex (or the reverse).
    auto edgeDir = [&](int t, const End &end, bool towardsApex) {
        const UT_Vector3 &apex = corner(pair[t], cls[t].vertex);
        const UT_Vector3 &far = corner(pair[t], end.corner);
        return unit(towardsApex ? apex - far : far - apex);
    };

    if (e >= 0) {
        const int o = 1 - e;
        for (int i = 0; i < 2; i++) {
            const End &oe = ends[o][i];
            // With the edge at [0, 2] and the other triangle at [1, 3], its end 1 lies on the edge
            // and gives an edge-edge contact. Its end 3 does not, so the edge's own end at 2 is
            // reported as a corner in the other face.
            if (ends[e][0].s - tol < oe.s && oe.s < ends[e][1].s + tol) {
                UT_Vector3 dirA = D;
                const UT_Vector3 dirB = edgeDir(o, oe, false);
                UT_Vector3 n = unit(cross3(dirA, dirB));
                if (dot3(n, A.n) > tol) {
                    dirA = -dirA;
                    n = -n;
                }
                if (dot3(n, A.n) < tol && dot3(n, B.n) > tol) {
                    q.report(at(oe.s), n, dirA, dirB, GU_RBD_EDGE_EDGE, 1, 0);
                    ++*count;
                }
            } else {
                const float r = ends[e][i].s;
                const float sOther = ends[o][1 - i].s;
                // Skips the corner when the other interval's opposite end is within tol of it,
                // since the overlap is then no more than a point.
                if (std::fabs(sOther - r) >= tol) {
                    q.report(at(r), pair[o].n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 1, e);
                    ++*count;
                }
            }
        }
        return;
    }

    const End *meetA = nullptr, *meetB = nullptr;
    // The intervals may meet merely end to end, which is two edges touching. That is tested before
    // the overlap case, which would report two face contacts at nearly the same spot.
    if (std::fabs(ends[0][0].s - ends[1][1].s) < tol) {
        meetA = &ends[0][0];
        meetB = &ends[1][1];
    } else if (std::fabs(ends[0][1].s - ends[1][0].s) < tol) {
        meetA = &ends[0][1];
        meetB = &ends[1][0];
    }
    if (meetA) {
        if (sameFacing)
            return;
        UT_Vector3 dirA = edgeDir(0, *meetA, true);
        const UT_Vector3 dirB = edgeDir(1, *meetB, true);
        UT_Vector3 n = unit(cross3(dirA, dirB));
        if (dot3(n, A.n) > tol) {
            dirA = -dirA;
            n = -n;
        }
        if (dot3(n, A.n) < tol && dot3(n, B.n) > tol) {
            q.report(at(meetA->s), n, dirA, dirB, GU_RBD_EDGE_EDGE, 1, 0);
            ++*count;
        }
        return;
    }
    // For A at [0, 2] and B at [1, 3] this reports the ends of the overlap: 2, where A ends, with
    // B's normal, and 1, where B starts, with A's normal. These contacts carry opposed = 0.
    const bool aFirst = ends[0][0].s < ends[1][0].s;
    const float sA = aFirst ? ends[0][1].s : ends[0][0].s;
    const float sB = aFirst ? ends[1][0].s : ends[1][1].s;
    q.report(at(sA), B.n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 0, 0);
    q.report(at(sB), A.n, ZERO, ZERO, GU_RBD_VERTEX_FACE, 0, 1);
    *count += 2;
}

// -- Sphere leaves ------------------------------------------------------------

void
GU_RBDGeometry::sphereContacts(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                               float tol)
{
    if (a->isSphere() && b->isSphere()) {
        sphereSphereContact(q, a, b, tol);
        return;
    }
    // Either node may be the sphere; which is 1 when it is a, and it selects the matching body
    // placement for each side.
    const int which = a->isSphere() ? 1 : 0;
    const GU_RBDNode *s = which ? a : b;
    const GU_RBDNode *t = which ? b : a;
    const UT_Vector3 C = which ? place(s->center, q.rot1, q.pos1) : place(s->center, q.rot2, q.pos2);
    GU_RBDTriangle tri = *t->triangle;
    if (which)
        tri.transform(q.rot2, q.pos2);
    else
        tri.transform(q.rot1, q.pos1);
    const float r = s->halfSize.x();
    const float h = tol * 0.5f;
    // Squared limits spare a square root per corner. With r = 1 and tol 0.1, a corner nearer than
    // 1 is INSIDE, one up to 1.1 away is in the SHELL and one beyond that is OUTSIDE.
    const float out2 = (r + tol) * (r + tol), in2 = r * r;

    enum { INSIDE, SHELL, OUTSIDE };
    int cls[3], inside = 0, outside = 0;
    for (int k = 0; k < 3; k++) {
        const UT_Vector3 d = corner(tri, k) - C;
        const float q2 = dot3(d, d);
        cls[k] = q2 > out2 ? OUTSIDE : q2 < in2 ? INSIDE : SHELL;
        inside += cls[k] == INSIDE;
        outside += cls[k] == OUTSIDE;
    }
    // A triangle wholly within the ball does not reach its surface.
    if (inside == 3)
        return;
    if (outside == 3) {
        float sd = dot3(tri.n, tri.p0 - C);
        // Q is the foot of the perpendicular from the centre to the triangle's plane, and N points
        // from the centre towards it whichever way the face looks.
        const UT_Vector3 Q = C + tri.n * sd;
        UT_Vector3 N = tri.n;
        if (sd < 0) {
            sd = -sd;
            N = -N;
        }
        if (!(sd < r + tol))
            return;
        int i, j;
        projectionAxes(tri.n, i, j);
        const EdgeFunctions fn(tri.p0, tri.p1, tri.p2, i, j);
        if (fn.inside(Q, h)) {
            q.report(Q, N, ZERO, ZERO, GU_RBD_VERTEX_FACE, sd > r ? 1 : 0, which);
            return;
        }
        // The foot is outside the triangle, so the surface can still cut its edges. Each edge is
        // tested at its point nearest the centre; if that falls beyond the edge's ends, a corner
        // is nearer, and the corners are known to be outside.
        for (int k = 0; k < 3; k++) {
            const UT_Vector3 &p = corner(tri, k);
            const UT_Vector3 edge = corner(tri, (k + 1) % 3) - p;
            const UT_Vector3 E = unit(edge);
            const float tt = dot3(C - p, E);
            if (tt >= 0 && tt <= len3(edge)) {
                const UT_Vector3 X = p + E * tt;
                const UT_Vector3 d = X - C;
                const float d2 = dot3(d, d);
                if (d2 <= in2)
                    q.report(X, unit(d), ZERO, ZERO, GU_RBD_VERTEX_FACE,
                             d2 >= (r - tol) * (r - tol) ? 1 : 0, which);
            }
        }
        return;
    }
    for (int k = 0; k < 3; k++)
        if (cls[k] == SHELL) {
            const UT_Vector3 &p = corner(tri, k);
            // The normal points away from the centre when some corner is outside the ball, and
            // towards the centre when the others are inside or in the shell.
            q.report(p, unit(outside ? p - C : C - p), ZERO, ZERO, GU_RBD_VERTEX_FACE, 1, which);
        }
    if (!inside || !outside)
        return;
    // Finds one corner on each side of the surface. Both loops end within the array because inside
    // and outside are known to be non-zero here.
    int u = 0;
    while (cls[u] == SHELL)
        u++;
    int w = u + 1;
    while (cls[w] == SHELL || cls[w] == cls[u])
        w++;
    // Distances are taken from the middle of the shell. With r = 1, tol 0 and corners at 0.5 and
    // 1.2, du is -0.5 and dw is 0.2, so the outer corner is nearer and is reported; the negative
    // distance of the other one turns the normal towards the centre.
    const float m = r + h;
    const float du = len3(corner(tri, u) - C) - m;
    const float dw = len3(corner(tri, w) - C) - m;
    const bool takeW = std::fabs(dw) <= std::fabs(du);
    const UT_Vector3 &P = corner(tri, takeW ? w : u);
    const float v = takeW ? du : dw;
    q.report(P, unit(v < 0 ? C - P : P - C), ZERO, ZERO, GU_RBD_VERTEX_FACE, 0, which);
}

// Contacts two spheres by their surfaces: one wholly inside the other gives none, just as two that
// are too far apart.
void
GU_RBDGeometry::sphereSphereContact(GU_RBDQuery &q, const GU_RBDNode *a, const GU_RBDNode *b,
                                    float tol)
{
    const float ra = a->halfSize.x(), rb = b->halfSize.x();
    const UT_Vector3 CA = place(a->center, q.rot1, q.pos1);
    const UT_Vector3 CB = place(b->center, q.rot2, q.pos2);
    UT_Vector3 D = CB - CA;
    const float dist = len3(D);
    D = unit(D);
    // Centres this close give no usable direction, so a fixed one stands in.
    if (dist < tol)
        D.assign(1, 0, 0);
    const float gap = std::fabs(ra - rb);
    // The surfaces meet between dist = |ra - rb|, touching from within, and dist = ra + rb,
    // touching from outside. For radii 2 and 1 and tol 0 that is strictly between 1 and 3.
    if (!(dist < ra + rb + tol) || !(dist > gap - tol))
        return;
    const UT_Vector3 P = CA + D * ra;
    // Touching at either limit counts as opposed, a deeper crossing does not.
    const int opposed = (dist > ra + rb - tol || dist < gap + tol) ? 1 : 0;
    // True when the smaller sphere's centre is outside the larger one. For radii 2 and 1 the gap
    // is 1: at distance 2.9, 1 < 1.9 turns the normal towards a, at 1.2 it stays. P was computed
    // before the turn and remains on a's surface towards b.
    if (std::min(ra, rb) < dist - gap)
        D = -D;
    q.report(P, D, ZERO, ZERO, GU_RBD_VERTEX_FACE, opposed, 0);
}
