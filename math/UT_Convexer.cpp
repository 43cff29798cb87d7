#include "math/UT_Convexer.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

struct Pt {
    double x, y;
};

double
cross(const Pt &a, const Pt &b, const Pt &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

std::vector<Pt>
readPoints(UT_ConvexerSource &src)
{
    int n = src.getPointCount();
    std::vector<Pt> pts;
    if (n <= 0)
        return pts;
    pts.resize(size_t(n));
    for (int i = 0; i < n; i++) {
        float x = 0, y = 0;
        src.getPoint(i, x, y);
        pts[size_t(i)] = {x, y};
    }
    return pts;
}

double
signedArea(const std::vector<Pt> &p)
{
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; i++) {
        const Pt &u = p[i], &v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5;
}

// Inside the counter-clockwise triangle abc or on its sides: a point on
// the cutting diagonal also blocks the ear.
bool
insideTriangle(const Pt &p, const Pt &a, const Pt &b, const Pt &c)
{
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

bool
samePoint(const Pt &a, const Pt &b)
{
    return a.x == b.x && a.y == b.y;
}

// Ear clipping of a counter-clockwise outline into triangles of indices.
void
triangulate(const std::vector<Pt> &p, std::vector<std::vector<int>> &tris)
{
    std::vector<int> ring(p.size());
    for (size_t i = 0; i < p.size(); i++)
        ring[i] = int(i);
    while (ring.size() > 3) {
        size_t n = ring.size();
        size_t ear = n;
        for (size_t k = 0; k < n && ear == n; k++) {
            int ia = ring[(k + n - 1) % n], ib = ring[k], ic = ring[(k + 1) % n];
            const Pt &a = p[size_t(ia)], &b = p[size_t(ib)], &c = p[size_t(ic)];
            if (cross(a, b, c) <= 0)
                continue;
            bool blocked = false;
            for (size_t j = 0; j < n && !blocked; j++) {
                int ij = ring[j];
                if (ij == ia || ij == ib || ij == ic)
                    continue;
                const Pt &q = p[size_t(ij)];
                if (samePoint(q, a) || samePoint(q, b) || samePoint(q, c))
                    continue;
                blocked = insideTriangle(q, a, b, c);
            }
            if (!blocked)
                ear = k;
        }
        if (ear == n) {
            // No proper ear (a degenerate or self-touching outline): cut
            // the flattest corner so that the split always ends.
            double best = -1e300;
            for (size_t k = 0; k < n; k++) {
                double c = cross(p[size_t(ring[(k + n - 1) % n])], p[size_t(ring[k])],
                                 p[size_t(ring[(k + 1) % n])]);
                if (c > best) {
                    best = c;
                    ear = k;
                }
            }
        }
        tris.push_back({ring[(ear + n - 1) % n], ring[ear], ring[(ear + 1) % n]});
        ring.erase(ring.begin() + long(ear));
    }
    if (ring.size() == 3)
        tris.push_back(ring);
}

bool
isConvex(const std::vector<Pt> &p, const std::vector<int> &poly)
{
    size_t n = poly.size();
    for (size_t k = 0; k < n; k++) {
        if (cross(p[size_t(poly[(k + n - 1) % n])], p[size_t(poly[k])],
                  p[size_t(poly[(k + 1) % n])]) < 0)
            return false;
    }
    return true;
}

// Joins neighbouring pieces across shared edges while the result stays
// convex and within maxSides points.
void
mergePieces(const std::vector<Pt> &p, std::vector<std::vector<int>> &pieces, int maxSides)
{
    bool merged = true;
    while (merged) {
        merged = false;
        std::map<std::pair<int, int>, size_t> edges;
        for (size_t i = 0; i < pieces.size(); i++) {
            const std::vector<int> &q = pieces[i];
            for (size_t k = 0; k < q.size(); k++)
                edges[{q[k], q[(k + 1) % q.size()]}] = i;
        }
        std::vector<bool> dead(pieces.size(), false);
        for (size_t i = 0; i < pieces.size(); i++) {
            if (dead[i])
                continue;
            for (size_t k = 0; k < pieces[i].size(); k++) {
                std::vector<int> &a = pieces[i];
                int e0 = a[k], e1 = a[(k + 1) % a.size()];
                auto it = edges.find({e1, e0});
                if (it == edges.end() || it->second == i || dead[it->second])
                    continue;
                std::vector<int> &b = pieces[it->second];
                if (int(a.size() + b.size()) - 2 > maxSides)
                    continue;
                // a: ... e0 e1 ...; b: ... e1 e0 ...
                std::vector<int> m;
                size_t na = a.size(), nb = b.size();
                for (size_t s = 0; s < na; s++)
                    m.push_back(a[(k + 1 + s) % na]); // e1 ... e0
                size_t kb = size_t(std::find(b.begin(), b.end(), e0) - b.begin());
                for (size_t s = 1; s + 1 < nb; s++)
                    m.push_back(b[(kb + s) % nb]); // after e0 up to before e1
                if (!isConvex(p, m))
                    continue;
                dead[it->second] = true;
                a.swap(m);
                merged = true;
                break;
            }
            if (merged)
                break;
        }
        if (merged) {
            std::vector<std::vector<int>> keep;
            for (size_t i = 0; i < pieces.size(); i++)
                if (!dead[i])
                    keep.push_back(std::move(pieces[i]));
            pieces.swap(keep);
        }
    }
}

} // namespace

int
UT_Convexer::needsConvexing(UT_ConvexerSource &src)
{
    std::vector<Pt> p = readPoints(src);
    size_t n = p.size();
    if (n < 4)
        return 0;
    double dir = signedArea(p) < 0 ? -1 : 1;
    for (size_t k = 0; k < n; k++) {
        if (dir * cross(p[(k + n - 1) % n], p[k], p[(k + 1) % n]) < 0)
            return 1;
    }
    return 0;
}

int
UT_Convexer::convex(UT_ConvexerSource &src, int maxSides)
{
    std::vector<Pt> p = readPoints(src);
    if (maxSides < 3)
        maxSides = 3;
    std::vector<std::vector<int>> pieces;
    if (p.size() >= 3) {
        bool flip = signedArea(p) < 0;
        std::vector<Pt> ccw = p;
        if (flip)
            std::reverse(ccw.begin(), ccw.end());
        triangulate(ccw, pieces);
        if (maxSides > 3)
            mergePieces(ccw, pieces, maxSides);
        int last = int(p.size()) - 1;
        for (std::vector<int> &q : pieces) {
            if (flip) {
                for (int &i : q)
                    i = last - i;
                std::reverse(q.begin(), q.end());
            }
        }
    }
    for (const std::vector<int> &q : pieces) {
        src.beginPiece(int(q.size()));
        for (int i : q)
            src.addVertex(i);
    }
    src.finish();
    return int(pieces.size());
}
