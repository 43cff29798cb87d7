// Helpers of the spline surface tests: control grids filled with random or
// given positions and the distance between two surfaces' shapes.
#pragma once

#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_SplineSurface.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

// Random control positions in [-2, 2]^3, weights in [0.5, 2] when rational.
inline void
GUrandomGrid(GEO_SplineSurface *s, std::mt19937 &rng, bool rational)
{
    std::uniform_real_distribution<float> pos(-2, 2), weight(0.5f, 2);
    for (unsigned r = 0; r < s->getNumRows(); r++)
        for (unsigned c = 0; c < s->getNumCols(); c++)
            (*s)(r, c).getPt()->setPos(
                UT_Vector4(pos(rng), pos(rng), pos(rng), rational ? weight(rng) : 1.0f));
    s->checkRational(1);
}

// Control positions (column, row, 0) of a flat grid in the plane z = 0,
// counter-clockwise seen from +z.
inline void
GUflatGrid(GEO_SplineSurface *s)
{
    for (unsigned r = 0; r < s->getNumRows(); r++)
        for (unsigned c = 0; c < s->getNumCols(); c++)
            (*s)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
}

// Control positions of a smooth height field z = sin(x) cos(y) on the grid.
inline void
GUheightGrid(GEO_SplineSurface *s)
{
    for (unsigned r = 0; r < s->getNumRows(); r++)
        for (unsigned c = 0; c < s->getNumCols(); c++)
            (*s)(r, c).getPt()->setPos(
                UT_Vector4(float(c), float(r), float(std::sin(0.9 * c) * std::cos(0.7 * r)), 1));
}

// The largest coordinate difference between a at unit parameters (u, v)
// ((n + 1) x (n + 1) samples) and b at (u0 + uScale u, v0 + vScale v);
// infinite when an evaluation fails.
inline float
GUsurfacePartGap(const GEO_SplineSurface *a, const GEO_SplineSurface *b, float u0, float uScale,
                 float v0, float vScale, int n = 12)
{
    float worst = 0;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            float u = float(i) / float(n), v = float(j) / float(n);
            UT_Vector4 pa, pb;
            if (a->evaluate(pa, u, v, 0, 0) < 0 ||
                b->evaluate(pb, u0 + uScale * u, v0 + vScale * v, 0, 0) < 0)
                return INFINITY;
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::fabs(pa[c] - pb[c]));
        }
    return worst;
}

// The largest coordinate difference between the two surfaces sampled at the
// same unit parameters (n x n samples).
inline float
GUsurfaceShapeGap(const GEO_SplineSurface *a, const GEO_SplineSurface *b, int n = 17)
{
    return GUsurfacePartGap(a, b, 0, 1, 0, 1, n);
}

// A new point group ("selected") of h's detail holding the points of h's
// listed rows and columns, less the points of the vertices (row, column)
// in drop.
inline GB_PointGroup *
GUhullLineGroup(GEO_Hull &h, const std::vector<int> &rows, const std::vector<int> &cols,
                const std::vector<std::pair<int, int>> &drop = {})
{
    GB_PointGroup *g = h.getDetail()->pointGroups().newGroup("selected");
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            bool in = std::count(rows.begin(), rows.end(), int(r)) ||
                      std::count(cols.begin(), cols.end(), int(c));
            if (std::count(drop.begin(), drop.end(), std::make_pair(int(r), int(c))))
                in = false;
            if (in)
                g->add(h(r, c).getPt());
        }
    return g;
}

// The largest distance from a sample of a (unit parameters, n x n) to the
// nearest of b's samples on a grid m x m times as fine: small when a's
// shape lies on b's whatever the parameterisation.
inline float
GUsurfaceOnSurface(const GEO_SplineSurface *a, const GEO_SplineSurface *b, int n = 12, int m = 12)
{
    int nb = n * m;
    std::vector<UT_Vector4> bs;
    for (int i = 0; i <= nb; i++)
        for (int j = 0; j <= nb; j++) {
            UT_Vector4 p;
            b->evaluate(p, float(i) / float(nb), float(j) / float(nb), 0, 0);
            bs.push_back(p);
        }
    float worst = 0;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            UT_Vector4 p;
            a->evaluate(p, float(i) / float(n), float(j) / float(n), 0, 0);
            float best = INFINITY;
            for (const UT_Vector4 &q : bs) {
                float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
            worst = std::max(worst, std::sqrt(best));
        }
    return worst;
}

// The largest coordinate difference between a at knot-domain parameters
// (u, v) on an n x n grid over [u0, u1] x [v0, v1] and b at the same
// parameters, or at those toB maps them to.
inline float
GUsplineGap(const GEO_SplineSurface *a, const GEO_SplineSurface *b, float u0, float u1, float v0,
            float v1, int n = 12, const std::function<void(float &, float &)> &toB = nullptr)
{
    float worst = 0;
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            float u = u0 + (u1 - u0) * float(i) / float(n),
                  v = v0 + (v1 - v0) * float(j) / float(n);
            UT_Vector4 pa, pb;
            if (a->evaluateSpline(u, v, pa) < 0)
                return INFINITY;
            if (toB)
                toB(u, v);
            if (b->evaluateSpline(u, v, pb) < 0)
                return INFINITY;
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::fabs(pa[c] - pb[c]));
        }
    return worst;
}
