/*
 * Answers ray and inside queries by trying each closed polygon gathered in the constructor, which
 * also grows a bounding box over the same vertices. crossing meets one ray with one polygon's
 * plane and leaves the inside decision to plainInside; allHits runs it over the list and sorts by
 * distance. isInside rejects by the box first, then looks for a polygon under the point, and only
 * then votes over the hit counts of random rays. The polygon pointers are borrowed, so the detail
 * must outlive this object, and moving points leaves the stored box stale.
 */
#include "gu/ray/GU_PlainRayIntersect.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

UT_Vector3
plainPos(const GEO_Face &f, int i)
{
    const UT_Vector4 &p = f.getVertex(unsigned(i)).getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Whether q (in the polygon's plane) lies inside it: parity on the plane
// of the two axes that drop the normal's largest component.
bool
plainInside(const GEO_PrimPoly &poly, const UT_Vector3 &n, const UT_Vector3 &q)
{
    int drop = std::fabs(n.x()) >= std::fabs(n.y()) && std::fabs(n.x()) >= std::fabs(n.z())
                   ? 0
                   : (std::fabs(n.y()) >= std::fabs(n.z()) ? 1 : 2);
    int a0 = drop == 0 ? 1 : 0, a1 = drop == 2 ? 1 : 2;
    int cnt = poly.getVertexCount();
    bool in = false;
    // j trails i and starts at the last vertex, so the closing edge is tested as well.
    for (int i = 0, j = cnt - 1; i < cnt; j = i++) {
        UT_Vector3 pi = plainPos(poly, i), pj = plainPos(poly, j);
        float yi = pi(a1), yj = pj(a1);
        // An end counts as above only when strictly above, so a chain passing through the scan
        // line at a vertex is counted once. Heights 0 and 2 against 1 cross; 1 and 1 do not, which
        // also keeps yj - yi from being 0 below.
        if ((yi > q(a1)) != (yj > q(a1))) {
            float x = pi(a0) + (q(a1) - yi) * (pj(a0) - pi(a0)) / (yj - yi);
            if (q(a0) < x)
                in = !in;
        }
    }
    return in;
}

// Distance from p to the segment a-b and the fraction along it.
double
segDistance(const UT_Vector3 &p, const UT_Vector3 &a, const UT_Vector3 &b, double &frac)
{
    UT_Vector3 ab = b - a;
    double l2 = ab.length2();
    // Clamping keeps the closest point on the segment; a zero-length segment has no direction to
    // project on and answers with a.
    frac = l2 > 0 ? std::min(1.0, std::max(0.0, dot(p - a, ab) / l2)) : 0.0;
    UT_Vector3 c(a.x() + float(frac) * ab.x(), a.y() + float(frac) * ab.y(),
                 a.z() + float(frac) * ab.z());
    return std::sqrt((p - c).length2());
}

} // namespace

GU_PlainRayIntersect::GU_PlainRayIntersect(GU_Detail *gdp, const GB_PrimitiveGroup *grp)
    : myMin(0, 0, 0), myMax(0, 0, 0)
{
    bool first = true;
    for (unsigned i = 0; gdp && i < gdp->numPrimitives(); i++) {
        GEO_Primitive *prim = gdp->primitive(i);
        // The type id test comes first because the static_cast below relies on it.
        if (prim->getTypeId() != GEOPRIMPOLY || (grp && !grp->contains(prim)))
            continue;
        GEO_PrimPoly *poly = static_cast<GEO_PrimPoly *>(prim);
        if (!poly->isClosed() || poly->getVertexCount() < 3)
            continue;
        myPolys.push_back(poly);
        for (int v = 0; v < poly->getVertexCount(); v++) {
            UT_Vector3 p = plainPos(*poly, v);
            if (first) {
                myMin = myMax = p;
                first = false;
            }
            for (int k = 0; k < 3; k++) {
                myMin(k) = std::min(myMin(k), p(k));
                myMax(k) = std::max(myMax(k), p(k));
            }
        }
    }
}

double
GU_PlainRayIntersect::crossing(const GEO_PrimPoly &poly, const UT_Vector3 &org,
                               const UT_Vector3 &dir)
{
    UT_Vector3 n = poly.computeNormal();
    double den = dot(n, dir);
    // A ray along the plane has no single crossing. Callers tell the -1 from a hit by their range
    // alone, so tmin has to stay above -1.
    if (std::fabs(den) < 1e-12)
        return -1;
    double t = dot(n, plainPos(poly, 0) - org) / den;
    UT_Vector3 q(org.x() + float(t) * dir.x(), org.y() + float(t) * dir.y(),
                 org.z() + float(t) * dir.z());
    return plainInside(poly, n, q) ? t : -1;
}

void
GU_PlainRayIntersect::allHits(const UT_Vector3 &org, const UT_Vector3 &dir, float tmin, float tmax,
                              std::vector<Hit> &hits) const
{
    hits.clear();
    for (GEO_PrimPoly *p : myPolys) {
        double t = crossing(*p, org, dir);
        if (t >= tmin && t <= tmax)
            hits.push_back({float(t), p});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.t < b.t; });
}

int
GU_PlainRayIntersect::isInside(const UT_Vector3 &p, GEO_PrimPoly *&hit, int rays, int seed) const
{
    hit = nullptr;
    // With no polygons the box is just the origin, hence the separate test for an empty list.
    for (int k = 0; k < 3; k++)
        if (p(k) < myMin(k) - 1e-6f || p(k) > myMax(k) + 1e-6f || myPolys.empty())
            return -1;
    // On the surface: within 1e-6 of a polygon.
    for (GEO_PrimPoly *poly : myPolys) {
        UT_Vector3 n = poly->computeNormal();
        double d = dot(n, p - plainPos(*poly, 0));
        if (std::fabs(d) > 1e-6)
            continue;
        UT_Vector3 q(p.x() - float(d) * n.x(), p.y() - float(d) * n.y(), p.z() - float(d) * n.z());
        bool near = plainInside(*poly, n, q);
        // Parity can put a point on the outline on either side, so a point it turned down is still
        // measured against the edges, the modulo closing the loop.
        for (int v = 0, cnt = poly->getVertexCount(); !near && v < cnt; v++) {
            double f;
            near = segDistance(p, plainPos(*poly, v), plainPos(*poly, (v + 1) % cnt), f) <= 1e-6;
        }
        if (near) {
            hit = poly;
            return 0;
        }
    }
    std::mt19937 gen{static_cast<unsigned>(seed)};
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    int odd = 0;
    std::vector<Hit> hits;
    for (int r = 0; r < rays; r++) {
        UT_Vector3 dir(uni(gen), uni(gen), uni(gen));
        // A direction this short is mostly rounding, so a fixed one replaces it.
        if (dir.length2() < 1e-6)
            dir = UT_Vector3(0.3f, 0.5f, 0.81f);
        allHits(p, dir, 0.0f, 1e30f, hits);
        odd += int(hits.size() & 1);
    }
    // A strict majority is needed: 2 odd counts of 3 give 4 > 3, but 2 of 4 is a tie and answers
    // -1, as do zero rays.
    return 2 * odd > rays ? 1 : -1;
}
