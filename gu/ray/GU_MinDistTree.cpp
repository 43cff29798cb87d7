#include "gu/ray/GU_MinDistTree.h"

#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Primitive.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>

namespace {

struct mdD3 {
    double x, y, z;
};

inline mdD3 mdSub(const mdD3 &a, const mdD3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline mdD3 mdAdd(const mdD3 &a, const mdD3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline mdD3 mdMul(const mdD3 &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double mdDot(const mdD3 &a, const mdD3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline mdD3 mdCross(const mdD3 &a, const mdD3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The closest point of triangle abc to p (regions of the corners, edges and
// face in turn).
mdD3 mdClosestOnTriangle(const mdD3 &p, const mdD3 &a, const mdD3 &b, const mdD3 &c)
{
    mdD3 ab = mdSub(b, a), ac = mdSub(c, a), ap = mdSub(p, a);
    double d1 = mdDot(ab, ap), d2 = mdDot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    mdD3 bp = mdSub(p, b);
    double d3 = mdDot(ab, bp), d4 = mdDot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        double v = d1 / (d1 - d3);
        return mdAdd(a, mdMul(ab, v));
    }
    mdD3 cp = mdSub(p, c);
    double d5 = mdDot(ab, cp), d6 = mdDot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        double w = d2 / (d2 - d6);
        return mdAdd(a, mdMul(ac, w));
    }
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return mdAdd(b, mdMul(mdSub(c, b), w));
    }
    double denom = va + vb + vc;
    if (!(denom > 0)) {
        // A triangle without area: its longest edge answers.
        return a;
    }
    double v = vb / denom, w = vc / denom;
    return mdAdd(a, mdAdd(mdMul(ab, v), mdMul(ac, w)));
}

mdD3 mdClosestOnSegment(const mdD3 &p, const mdD3 &a, const mdD3 &b)
{
    mdD3 ab = mdSub(b, a);
    double l2 = mdDot(ab, ab);
    if (!(l2 > 0))
        return a;
    double t = mdDot(mdSub(p, a), ab) / l2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return mdAdd(a, mdMul(ab, t));
}

double mdDist2(const mdD3 &a, const mdD3 &b)
{
    mdD3 d = mdSub(a, b);
    return mdDot(d, d);
}

// The normal of a loop of corners as the faces compute theirs (the Newell
// sum with the faces' sign), unit length or zero.
mdD3 mdLoopNormal(const std::vector<mdD3> &c)
{
    double nx = 0, ny = 0, nz = 0;
    size_t n = c.size();
    for (size_t k = 0; k < n; k++) {
        const mdD3 &a = c[k], &b = c[(k + 1) % n];
        nx += (a.z + b.z) * (b.y - a.y);
        ny += (a.x + b.x) * (b.z - a.z);
        nz += (a.y + b.y) * (b.x - a.x);
    }
    double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    return l > 0 ? mdD3{nx / l, ny / l, nz / l} : mdD3{0, 0, 0};
}

bool mdFinite(const mdD3 &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double mdBoxDist2(const float *lo, const float *hi, const mdD3 &p)
{
    double d = 0, q[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; a++) {
        double e = q[a] < lo[a] ? lo[a] - q[a] : (q[a] > hi[a] ? q[a] - hi[a] : 0);
        d += e * e;
    }
    return d;
}

} // namespace

void
GU_MinDistTree::clear()
{
    myCorners.clear();
    myPieces.clear();
    myNodes.clear();
    myOthers.clear();
    mySpent = 0;
}

bool
GU_MinDistTree::addPiece(Kind kind, const std::vector<V3> &corners, int prim, const V3 &nml)
{
    size_t bytes = sizeof(Piece) + corners.size() * sizeof(V3) + 2 * sizeof(Node);
    if (mySpent + bytes > myBudget)
        return false;
    mySpent += bytes;
    Piece pc;
    pc.first = int32_t(myCorners.size());
    pc.count = int32_t(corners.size());
    pc.prim = prim;
    pc.kind = kind;
    pc.nml[0] = float(nml.x);
    pc.nml[1] = float(nml.y);
    pc.nml[2] = float(nml.z);
    for (int a = 0; a < 3; a++) {
        pc.lo[a] = 1e30f;
        pc.hi[a] = -1e30f;
    }
    for (const V3 &c : corners) {
        const double q[3] = {c.x, c.y, c.z};
        for (int a = 0; a < 3; a++) {
            // Rounded outwards, so that the float box holds the double piece.
            float lo = float(q[a]), hi = float(q[a]);
            if (double(lo) > q[a])
                lo = std::nextafter(lo, -1e30f);
            if (double(hi) < q[a])
                hi = std::nextafter(hi, 1e30f);
            pc.lo[a] = std::min(pc.lo[a], lo);
            pc.hi[a] = std::max(pc.hi[a], hi);
        }
        myCorners.push_back(c);
    }
    myPieces.push_back(pc);
    return true;
}

bool
GU_MinDistTree::build(const GEO_Detail &gdp, size_t byteBudget, std::string *error,
                      UT_Interrupt *interrupt)
{
    clear();
    myBudget = byteBudget;
    UT_Interrupt *intr = interrupt;
    auto fail = [&](const char *why) {
        clear();
        if (error)
            *error = why;
        return false;
    };
    std::vector<mdD3> loop;
    std::vector<V3> corners;
    auto pos = [](const GEO_Vertex &v) {
        const UT_Vector4 &q = v.getPos();
        return mdD3{q.x(), q.y(), q.z()};
    };
    auto toV3 = [](const mdD3 &d) { return V3{d.x, d.y, d.z}; };
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        if ((i & 255) == 0 && intr && intr->opInterrupt())
            return fail("interrupted");
        const GEO_Primitive *prim = gdp.primitive(i);
        const int num = int(i);
        if (prim->getTypeId() == GEOPRIMPOLY) {
            const auto *face = static_cast<const GEO_Face *>(prim);
            unsigned n = face->getFastVertexCount();
            loop.clear();
            for (unsigned k = 0; k < n; k++)
                loop.push_back(pos(face->getVertex(k)));
            for (const mdD3 &c : loop)
                if (!mdFinite(c))
                    return fail("a polygon has a position that is not finite");
            if (n == 0)
                continue;
            if (n == 1) {
                if (!addPiece(Kind::Point, {toV3(loop[0])}, num, V3{0, 0, 0}))
                    return fail("the closest-point tree is over its memory budget");
            } else if (!face->isClosed() || n == 2) {
                for (unsigned k = 0; k + 1 < n; k++)
                    if (!addPiece(Kind::Segment, {toV3(loop[k]), toV3(loop[k + 1])}, num,
                                  V3{0, 0, 0}))
                        return fail("the closest-point tree is over its memory budget");
            } else {
                mdD3 nml = mdLoopNormal(loop);
                corners.clear();
                for (const mdD3 &c : loop)
                    corners.push_back(toV3(c));
                if (!addPiece(n == 3 ? Kind::Triangle : Kind::Polygon, corners, num, toV3(nml)))
                    return fail("the closest-point tree is over its memory budget");
            }
        } else if (prim->getTypeId() == GEOPRIMMESH) {
            const auto *hull = static_cast<const GEO_Hull *>(prim);
            unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
            if (!rows || !cols)
                continue;
            unsigned cellRows = rows - 1 + (hull->isWrappedV() && rows > 1 ? 1 : 0);
            unsigned cellCols = cols - 1 + (hull->isWrappedU() && cols > 1 ? 1 : 0);
            for (unsigned r = 0; r < rows; r++)
                for (unsigned c = 0; c < cols; c++)
                    if (!mdFinite(pos((*hull)(r, c))))
                        return fail("a mesh has a position that is not finite");
            if (rows == 1 || cols == 1) {
                // A single row or column of vertices: a polyline.
                unsigned n = rows * cols;
                for (unsigned k = 0; k + 1 < n; k++) {
                    mdD3 a = pos(rows == 1 ? (*hull)(0, k) : (*hull)(k, 0));
                    mdD3 b = pos(rows == 1 ? (*hull)(0, k + 1) : (*hull)(k + 1, 0));
                    if (!addPiece(Kind::Segment, {toV3(a), toV3(b)}, num, V3{0, 0, 0}))
                        return fail("the closest-point tree is over its memory budget");
                }
                if (n == 1 && !addPiece(Kind::Point, {toV3(pos((*hull)(0, 0)))}, num,
                                        V3{0, 0, 0}))
                    return fail("the closest-point tree is over its memory budget");
                continue;
            }
            for (unsigned r = 0; r < cellRows; r++)
                for (unsigned c = 0; c < cellCols; c++) {
                    unsigned r1 = (r + 1) % rows, c1 = (c + 1) % cols;
                    mdD3 q[4] = {pos((*hull)(r, c)), pos((*hull)(r, c1)), pos((*hull)(r1, c1)),
                                 pos((*hull)(r1, c))};
                    // Two triangles along the diagonal from the cell's
                    // first corner, each with its own normal.
                    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
                    for (const auto &t : tri) {
                        loop = {q[t[0]], q[t[1]], q[t[2]]};
                        if (!addPiece(Kind::Triangle,
                                      {toV3(loop[0]), toV3(loop[1]), toV3(loop[2])}, num,
                                      toV3(mdLoopNormal(loop))))
                            return fail("the closest-point tree is over its memory budget");
                    }
                }
        } else {
            myOthers.push_back(num);
        }
    }
    buildNodes();
    return true;
}

void
GU_MinDistTree::buildNodes()
{
    myNodes.clear();
    if (myPieces.empty())
        return;
    myNodes.reserve(2 * myPieces.size());
    struct Task {
        int node, first, count;
    };
    std::vector<Task> stack;
    myNodes.push_back(Node());
    stack.push_back({0, 0, int(myPieces.size())});
    const int leafSize = 4;
    while (!stack.empty()) {
        Task t = stack.back();
        stack.pop_back();
        Node nd;
        float clo[3] = {1e30f, 1e30f, 1e30f}, chi[3] = {-1e30f, -1e30f, -1e30f};
        for (int a = 0; a < 3; a++) {
            nd.lo[a] = 1e30f;
            nd.hi[a] = -1e30f;
        }
        for (int i = t.first; i < t.first + t.count; i++) {
            const Piece &pc = myPieces[size_t(i)];
            for (int a = 0; a < 3; a++) {
                nd.lo[a] = std::min(nd.lo[a], pc.lo[a]);
                nd.hi[a] = std::max(nd.hi[a], pc.hi[a]);
                float m = 0.5f * (pc.lo[a] + pc.hi[a]);
                clo[a] = std::min(clo[a], m);
                chi[a] = std::max(chi[a], m);
            }
        }
        if (t.count <= leafSize) {
            nd.first = t.first;
            nd.count = t.count;
            myNodes[size_t(t.node)] = nd;
            continue;
        }
        int axis = 0;
        for (int a = 1; a < 3; a++)
            if (chi[a] - clo[a] > chi[axis] - clo[axis])
                axis = a;
        int mid = t.first + t.count / 2;
        std::nth_element(myPieces.begin() + t.first, myPieces.begin() + mid,
                         myPieces.begin() + t.first + t.count,
                         [axis](const Piece &x, const Piece &y) {
                             return x.lo[axis] + x.hi[axis] < y.lo[axis] + y.hi[axis];
                         });
        int left = int(myNodes.size());
        myNodes.push_back(Node());
        myNodes.push_back(Node());
        nd.first = left;
        nd.count = 0;
        myNodes[size_t(t.node)] = nd;
        stack.push_back({left, t.first, mid - t.first});
        stack.push_back({left + 1, mid, t.first + t.count - mid});
    }
}

double
GU_MinDistTree::pieceDistance(const Piece &pc, const V3 &pv, V3 &out) const
{
    const mdD3 p{pv.x, pv.y, pv.z};
    auto corner = [this, &pc](int k) {
        const V3 &c = myCorners[size_t(pc.first + k)];
        return mdD3{c.x, c.y, c.z};
    };
    mdD3 c{0, 0, 0};
    switch (pc.kind) {
    case Kind::Point:
        c = corner(0);
        break;
    case Kind::Segment:
        c = mdClosestOnSegment(p, corner(0), corner(1));
        break;
    case Kind::Triangle: {
        mdD3 a = corner(0), b = corner(1), d = corner(2);
        mdD3 n = mdCross(mdSub(b, a), mdSub(d, a));
        if (mdDot(n, n) > 0) {
            c = mdClosestOnTriangle(p, a, b, d);
        } else {
            // Collinear corners: the nearest of the three sides.
            c = mdClosestOnSegment(p, a, b);
            for (const mdD3 &e : {mdClosestOnSegment(p, b, d), mdClosestOnSegment(p, d, a)})
                if (mdDist2(e, p) < mdDist2(c, p))
                    c = e;
        }
        break;
    }
    case Kind::Polygon: {
        // Inside the outline (seen along the normal) the foot on the
        // plane through the corners' centre; else the nearest side.
        mdD3 n{pc.nml[0], pc.nml[1], pc.nml[2]};
        bool inside = false;
        if (mdDot(n, n) > 0) {
            mdD3 centre{0, 0, 0};
            for (int k = 0; k < pc.count; k++)
                centre = mdAdd(centre, corner(k));
            centre = mdMul(centre, 1.0 / pc.count);
            double s = mdDot(mdSub(p, centre), n) / mdDot(n, n);
            mdD3 foot = mdSub(p, mdMul(n, s));
            int drop = 0;
            double an[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
            if (an[1] > an[drop])
                drop = 1;
            if (an[2] > an[drop])
                drop = 2;
            int ax = drop == 0 ? 1 : 0, ay = drop == 2 ? 1 : 2;
            auto coord = [](const mdD3 &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); };
            double fx = coord(foot, ax), fy = coord(foot, ay);
            for (int k = 0, j = pc.count - 1; k < pc.count; j = k++) {
                mdD3 ck = corner(k), cj = corner(j);
                double yk = coord(ck, ay), yj = coord(cj, ay);
                if ((yk > fy) != (yj > fy)) {
                    double xk = coord(ck, ax), xj = coord(cj, ax);
                    if (fx < (xj - xk) * (fy - yk) / (yj - yk) + xk)
                        inside = !inside;
                }
            }
            if (inside)
                c = foot;
        }
        if (!inside) {
            double best = -1;
            for (int k = 0; k < pc.count; k++) {
                mdD3 e = mdClosestOnSegment(p, corner(k), corner((k + 1) % pc.count));
                double d = mdDist2(e, p);
                if (best < 0 || d < best) {
                    best = d;
                    c = e;
                }
            }
        }
        break;
    }
    }
    out = V3{c.x, c.y, c.z};
    return mdDist2(c, p);
}

bool
GU_MinDistTree::closest(const UT_Vector3 &pf, Hit &hit) const
{
    const V3 p{pf.x(), pf.y(), pf.z()};
    if (myNodes.empty() || !mdFinite(mdD3{p.x, p.y, p.z}))
        return false;
    double best = HUGE_VAL;
    int bestPrim = -1;
    const Piece *bestPiece = nullptr;
    V3 bestPos{0, 0, 0};
    // A small explicit stack: the depth of a median-split tree is about
    // log2 of the pieces.
    int32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    const mdD3 pd{p.x, p.y, p.z};
    while (top) {
        const Node &nd = myNodes[size_t(stack[--top])];
        // Boxes at the kept distance stay: a higher primitive there ties.
        if (mdBoxDist2(nd.lo, nd.hi, pd) > best)
            continue;
        if (nd.count) {
            for (int i = nd.first; i < nd.first + nd.count; i++) {
                const Piece &pc = myPieces[size_t(i)];
                if (mdBoxDist2(pc.lo, pc.hi, pd) > best)
                    continue;
                V3 c;
                double d = pieceDistance(pc, p, c);
                // Within one primitive the earlier piece keeps an equal
                // distance, whatever order the walk takes.
                if (better(d, pc.prim, best, bestPrim) ||
                    (d == best && pc.prim == bestPrim && bestPiece && &pc < bestPiece)) {
                    best = d;
                    bestPrim = pc.prim;
                    bestPiece = &pc;
                    bestPos = c;
                }
            }
            continue;
        }
        const Node &l = myNodes[size_t(nd.first)], &r = myNodes[size_t(nd.first + 1)];
        double dl = mdBoxDist2(l.lo, l.hi, pd), dr = mdBoxDist2(r.lo, r.hi, pd);
        if (top + 2 > 128)
            return false;
        // The nearer child is visited first.
        if (dl <= dr) {
            stack[top++] = nd.first + 1;
            stack[top++] = nd.first;
        } else {
            stack[top++] = nd.first;
            stack[top++] = nd.first + 1;
        }
    }
    if (!bestPiece)
        return false;
    hit.dist2 = best;
    hit.pos = UT_Vector3(float(bestPos.x), float(bestPos.y), float(bestPos.z));
    hit.nml = UT_Vector3(bestPiece->nml[0], bestPiece->nml[1], bestPiece->nml[2]);
    hit.prim = bestPrim;
    return true;
}
