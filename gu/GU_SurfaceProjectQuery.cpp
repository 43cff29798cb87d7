/*
 * Turns a spline surface into a grid of samples once, on construction, and answers ray and
 * nearest-point queries from it. Both queries walk the grid's cells as two triangles each, take
 * the best triangle answer as a start value for (u, v), and improve it with steps that evaluate
 * the surface itself. The grid, the cell boxes and the tolerance scale stay as the constructor
 * left them, so a surface edited afterwards needs a new query object. The surface is held by
 * reference and must outlive the query. Until sampling has fully succeeded myValid stays false and
 * both queries return 0.
 */
#include "gu/GU_SurfaceProjectQuery.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands in for the class's own D3, which is private and so cannot be named by the free functions
// here; the methods copy between the two by component.
struct spqD3 {
    double x, y, z;
};

inline spqD3 spqSub(const spqD3 &a, const spqD3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double spqDot(const spqD3 &a, const spqD3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline spqD3 spqCross(const spqD3 &a, const spqD3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The scalar triple product a . (b x c), which is the determinant of the matrix with columns a, b
// and c; refineRay solves its 3 by 3 system with it.
double spqDet(const spqD3 &a, const spqD3 &b, const spqD3 &c) { return spqDot(a, spqCross(b, c)); }

// The parameters of one direction: the breakpoints of the basis with
// perSpan samples to a span, thinned evenly when there would be more
// than most.
void spqParameters(const GB_Basis &b, int perSpan, int most, std::vector<double> &out)
{
    std::vector<float> breaks;
    b.getBreakpoints(breaks);
    // A basis with fewer than two breakpoints is treated as one span over its whole domain, so
    // there is at least one span below.
    if (breaks.size() < 2)
        breaks = {b.unitToDomain(0), b.unitToDomain(1)};
    size_t spans = breaks.size() - 1;
    // Neighbouring spans share an end sample, hence the single + 1: 3 spans at 4 each give 13
    // parameters. With a limit of 129, 32 spans at 4 just fit, while 33 would need 133 and are
    // thinned.
    size_t n = spans * size_t(perSpan) + 1;
    out.clear();
    if (n > size_t(most)) {
        // Thinned samples are spread over the full range without regard to the breakpoints, so a
        // crease at a breakpoint may fall between two of them.
        for (int i = 0; i < most; i++)
            out.push_back(breaks.front() +
                          (double(breaks.back()) - breaks.front()) * i / (most - 1));
        return;
    }
    // Each span leaves out its own end, which the next span adds as its start; the last end is
    // added after the loop. No parameter is doubled by this, which would give cells of no width.
    for (size_t s = 0; s < spans; s++)
        for (int k = 0; k < perSpan; k++)
            out.push_back(breaks[s] + (double(breaks[s + 1]) - breaks[s]) * k / perSpan);
    out.push_back(breaks.back());
}

// Closest point of triangle abc to p as barycentric weights of b and c.
void spqTriangleClosest(const spqD3 &p, const spqD3 &a, const spqD3 &b, const spqD3 &c,
                        double &wb, double &wc)
{
    // The tests run in a fixed order: corner a, corner b, edge ab, corner c, edge ac, edge bc,
    // then the inside. Each later test relies on the earlier ones having failed. For a = (0,0,0),
    // b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4, d2 = -8, d3 = -12 and d4 = -8, so vc =
    // -128 picks edge ab with wb = 4 / 16 = 0.25, the point (1,0,0).
    spqD3 ab = spqSub(b, a), ac = spqSub(c, a), ap = spqSub(p, a);
    double d1 = spqDot(ab, ap), d2 = spqDot(ac, ap);
    wb = wc = 0;
    if (d1 <= 0 && d2 <= 0)
        return;
    spqD3 bp = spqSub(p, b);
    double d3 = spqDot(ab, bp), d4 = spqDot(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
        wb = 1;
        return;
    }
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        // d1 - d3 equals the squared length of ab, so this is the fraction of the way from a to b.
        wb = d1 / (d1 - d3);
        return;
    }
    spqD3 cp = spqSub(p, c);
    double d5 = spqDot(ab, cp), d6 = spqDot(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        wc = 1;
        return;
    }
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        wc = d2 / (d2 - d6);
        return;
    }
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        // w runs along bc, 0 at b and 1 at c, so the weight of a is zero here.
        double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        wb = 1 - w;
        wc = w;
        return;
    }
    // The three terms are proportional to the corner weights. When their sum is not positive the
    // zero weights set at the top remain, which means corner a.
    double denom = va + vb + vc;
    if (denom > 0) {
        wb = vb / denom;
        wc = vc / denom;
    }
}

} // namespace

GU_SurfaceProjectQuery::GU_SurfaceProjectQuery(const GEO_SplineSurface &surface,
                                               int samplesPerSpan)
    : mySurface(surface)
{
    const GB_Basis *ub = surface.getUBasis(), *vb = surface.getVBasis();
    if (!ub || !vb)
        return;
    // Keeps the count within 1 to 128: zero or a negative request becomes 1, and a single span at
    // 128 gives exactly the 129 samples allowed.
    int per = std::max(1, std::min(samplesPerSpan, theMaxSamples - 1));
    spqParameters(*ub, per, theMaxSamples, myUs);
    spqParameters(*vb, per, theMaxSamples, myVs);
    myU0 = myUs.front();
    myU1 = myUs.back();
    myV0 = myVs.front();
    myV1 = myVs.back();
    // Written as a negated comparison so that a parameter range that is not a number is refused
    // along with an empty or reversed one.
    if (!(myU1 > myU0) || !(myV1 > myV0))
        return;
    myGrid.resize(myUs.size() * myVs.size());
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (size_t j = 0; j < myVs.size(); j++)
        for (size_t i = 0; i < myUs.size(); i++) {
            UT_Vector4 p;
            if (surface.evaluateSpline(float(myUs[i]), float(myVs[j]), p) < 0)
                return;
            D3 d{p.x(), p.y(), p.z()};
            // One sample that is not finite gives up the whole grid, since it would spoil the
            // boxes, the scale and the distances computed from it.
            if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z))
                return;
            myGrid[j * myUs.size() + i] = d;
            const double q[3] = {d.x, d.y, d.z};
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], q[a]);
                hi[a] = std::max(hi[a], q[a]);
            }
        }
    // The largest side of the box, with a floor that keeps the tolerances above zero when the
    // surface collapses to a point.
    myScale = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-6});
    const size_t nu = myUs.size(), nv = myVs.size();
    myCellLo.resize((nu - 1) * (nv - 1));
    myCellHi.resize((nu - 1) * (nv - 1));
    for (size_t j = 0; j + 1 < nv; j++)
        for (size_t i = 0; i + 1 < nu; i++) {
            // Both triangles of a cell lie within the hull of its four corners, so a box around
            // the corners bounds them too. It bounds the triangles, not the spline, which may
            // bulge out of it.
            const D3 *q[4] = {&myGrid[j * nu + i], &myGrid[j * nu + i + 1],
                              &myGrid[(j + 1) * nu + i + 1], &myGrid[(j + 1) * nu + i]};
            D3 &l = myCellLo[j * (nu - 1) + i], &h = myCellHi[j * (nu - 1) + i];
            l = h = *q[0];
            for (const D3 *c : q) {
                l = {std::min(l.x, c->x), std::min(l.y, c->y), std::min(l.z, c->z)};
                h = {std::max(h.x, c->x), std::max(h.y, c->y), std::max(h.z, c->z)};
            }
        }
    myValid = true;
}

bool
GU_SurfaceProjectQuery::evaluate(double u, double v, D3 &pos, D3 &su, D3 &sv) const
{
    // The parameters are narrowed to float for the evaluation, although the steps are kept in
    // double. On failure the outputs are left as they were.
    UT_Vector4 p, a, b;
    if (mySurface.evaluateFirstRates(float(u), float(v), p, a, b) < 0)
        return false;
    pos = {p.x(), p.y(), p.z()};
    su = {a.x(), a.y(), a.z()};
    sv = {b.x(), b.y(), b.z()};
    return true;
}

void
GU_SurfaceProjectQuery::clampToDomain(double &u, double &v) const
{
    // A step beyond an end stops at that end; there is no wrapping round for a closed direction.
    u = std::min(std::max(u, myU0), myU1);
    v = std::min(std::max(v, myV0), myV1);
}

bool
GU_SurfaceProjectQuery::refineRay(const D3 &from, const D3 &dir, double &u, double &v,
                                  double &t) const
{
    // Relative to the surface's size: at size 10 a step loop ends within 1e-5, and the last check
    // after it still accepts 1e-3. u, v and t are changed even when the result is false, so the
    // caller passes copies.
    const double tol = 1e-6 * myScale;
    for (int it = 0; it < 12; it++) {
        D3 s, su, sv;
        if (!evaluate(u, v, s, su, sv))
            return false;
        spqD3 f{s.x - from.x - t * dir.x, s.y - from.y - t * dir.y, s.z - from.z - t * dir.z};
        if (std::sqrt(spqDot(f, f)) <= tol)
            return true;
        // Solve Su du + Sv dv - dir dt = -f.
        spqD3 a{su.x, su.y, su.z}, b{sv.x, sv.y, sv.z}, c{-dir.x, -dir.y, -dir.z};
        spqD3 r{-f.x, -f.y, -f.z};
        double det = spqDet(a, b, c);
        // The determinant vanishes where the ray runs tangent to the surface or the two rates are
        // parallel or zero. The negated test also stops on a value that is not a number.
        if (!(std::fabs(det) > 1e-30))
            return false;
        // Cramer's rule: each unknown's column is replaced by the right-hand side in turn.
        u += spqDet(r, b, c) / det;
        v += spqDet(a, r, c) / det;
        t += spqDet(a, b, r) / det;
        if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(t))
            return false;
        clampToDomain(u, v);
    }
    D3 s, su, sv;
    if (!evaluate(u, v, s, su, sv))
        return false;
    spqD3 f{s.x - from.x - t * dir.x, s.y - from.y - t * dir.y, s.z - from.z - t * dir.z};
    return std::sqrt(spqDot(f, f)) <= 1e-4 * myScale;
}

int
GU_SurfaceProjectQuery::sendRay(const UT_Vector3 &fromF, const UT_Vector3 &dirF,
                                const GU_ProjectRay &ray, float &u, float &v, float &orientation)
{
    if (!myValid)
        return 0;
    const spqD3 from{fromF.x(), fromF.y(), fromF.z()}, dir{dirF.x(), dirF.y(), dirF.z()};
    // A single infinite or undefined component makes the sum non-finite, so one test covers all
    // six.
    if (!std::isfinite(from.x + from.y + from.z + dir.x + dir.y + dir.z))
        return 0;
    const size_t nu = myUs.size(), nv = myVs.size();
    bool found = false;
    double bestT = 0, bestU = 0, bestV = 0;
    // A cell's box widened by a little of the surface's size, so that the
    // triangles' edge slack stays inside it.
    const double pad = 1e-6 * myScale;
    // Cuts the line with the box's three pairs of planes and reports a miss when the intervals do
    // not overlap: 2 to 3 in x against 5 to 6 in y gives t0 = 5 > t1 = 3. The interval starts
    // unbounded on both sides, so cells behind the start are kept and the near limit decides
    // later.
    auto missesBox = [&](const D3 &lo, const D3 &hi) {
        double t0 = -HUGE_VAL, t1 = HUGE_VAL;
        const double o[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
        const double l[3] = {lo.x - pad, lo.y - pad, lo.z - pad},
                     h[3] = {hi.x + pad, hi.y + pad, hi.z + pad};
        for (int a = 0; a < 3; a++) {
            // A direction parallel to these planes would divide by zero, so only the start's
            // position between them counts.
            if (d[a] == 0) {
                if (o[a] < l[a] || o[a] > h[a])
                    return true;
                continue;
            }
            double ta = (l[a] - o[a]) / d[a], tb = (h[a] - o[a]) / d[a];
            if (ta > tb)
                std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        return t0 > t1;
    };
    for (size_t j = 0; j + 1 < nv; j++)
        for (size_t i = 0; i + 1 < nu; i++) {
            if (missesBox(myCellLo[j * (nu - 1) + i], myCellHi[j * (nu - 1) + i]))
                continue;
            const D3 &p00 = myGrid[j * nu + i], &p10 = myGrid[j * nu + i + 1],
                     &p11 = myGrid[(j + 1) * nu + i + 1], &p01 = myGrid[(j + 1) * nu + i];
            // The cell as two triangles, each with its corners' parameters.
            const D3 *tri[2][3] = {{&p00, &p10, &p11}, {&p00, &p11, &p01}};
            const double tu[2][3] = {{myUs[i], myUs[i + 1], myUs[i + 1]},
                                     {myUs[i], myUs[i + 1], myUs[i]}};
            const double tv[2][3] = {{myVs[j], myVs[j], myVs[j + 1]},
                                     {myVs[j], myVs[j + 1], myVs[j + 1]}};
            for (int k = 0; k < 2; k++) {
                spqD3 a{tri[k][0]->x, tri[k][0]->y, tri[k][0]->z};
                spqD3 e1 = spqSub({tri[k][1]->x, tri[k][1]->y, tri[k][1]->z}, a);
                spqD3 e2 = spqSub({tri[k][2]->x, tri[k][2]->y, tri[k][2]->z}, a);
                spqD3 pv = spqCross(dir, e2);
                double det = spqDot(e1, pv);
                // Nearly zero means the ray lies parallel to the triangle or the triangle has no
                // area. The sign is not tested, so hits from either side count.
                if (std::fabs(det) < 1e-30)
                    continue;
                spqD3 tv0 = spqSub(from, a);
                double b1 = spqDot(tv0, pv) / det;
                // A little slack on the edges, so that a ray along a shared
                // edge is not lost between two triangles.
                const double slack = 1e-7;
                if (b1 < -slack || b1 > 1 + slack)
                    continue;
                spqD3 qv = spqCross(tv0, e1);
                double b2 = spqDot(dir, qv) / det;
                if (b2 < -slack || b1 + b2 > 1 + slack)
                    continue;
                double t = spqDot(e2, qv) / det;
                // b1 and b2 are the weights of the second and third corners. In the first triangle
                // of a cell from 0 to 1 both ways, b1 = 0.25 and b2 = 0.5 give u = 0.75 and v =
                // 0.5.
                double hu = tu[k][0] * (1 - b1 - b2) + tu[k][1] * b1 + tu[k][2] * b2;
                double hv = tv[k][0] * (1 - b1 - b2) + tv[k][1] * b1 + tv[k][2] * b2;
                // Refined as copies, so that steps that fail leave the triangle's own hit in
                // place.
                double ru = hu, rv = hv, rt = t;
                D3 fromD{from.x, from.y, from.z}, dirD{dir.x, dir.y, dir.z};
                if (refineRay(fromD, dirD, ru, rv, rt)) {
                    hu = ru;
                    hv = rv;
                    t = rt;
                }
                // A start on the surface meets it at t = 0 exactly, not at
                // the rounding of the steps: a forward ray (near limit 0)
                // takes it, one sent back (the smallest normal float) not.
                if (std::fabs(t) <= 1e-7 * myScale)
                    t = 0;
                if (!(t >= ray.nearLimit))
                    continue;
                // On equal t the first hit stays, so an edge found by both its triangles is no
                // trouble.
                if (!found || (ray.farthest ? t > bestT : t < bestT)) {
                    found = true;
                    bestT = t;
                    bestU = hu;
                    bestV = hv;
                }
            }
        }
    if (!found)
        return 0;
    D3 s, su, sv;
    if (!evaluate(bestU, bestV, s, su, sv))
        return 0;
    // The normal is not brought to unit length, so orientation is meaningful by its sign: positive
    // when the ray travels along Su x Sv, negative when it runs against it.
    spqD3 n = spqCross({su.x, su.y, su.z}, {sv.x, sv.y, sv.z});
    u = float(bestU);
    v = float(bestV);
    orientation = float(spqDot(dir, n));
    return 1;
}

void
GU_SurfaceProjectQuery::refineClosest(const D3 &p, double &u, double &v) const
{
    // Least-squares steps that use first rates only. Each return leaves the last accepted (u, v),
    // which is no farther from p than the start.
    for (int it = 0; it < 12; it++) {
        D3 s, su, sv;
        if (!evaluate(u, v, s, su, sv))
            return;
        spqD3 r{s.x - p.x, s.y - p.y, s.z - p.z}, a{su.x, su.y, su.z}, b{sv.x, sv.y, sv.z};
        double aa = spqDot(a, a), ab = spqDot(a, b), bb = spqDot(b, b);
        double ga = spqDot(a, r), gb = spqDot(b, r);
        // The squared length of Su x Sv; it vanishes where the rates are parallel or one of them
        // is zero, as at a pole, and the steps stop there.
        double det = aa * bb - ab * ab;
        if (!(det > 1e-30))
            return;
        double du = -(bb * ga - ab * gb) / det, dv = -(aa * gb - ab * ga) / det;
        double nu = u + du, nv = v + dv;
        if (!std::isfinite(nu) || !std::isfinite(nv))
            return;
        // Clamped before the comparison, so that the distance tested belongs to the point that
        // would be kept.
        clampToDomain(nu, nv);
        // Keep a step only when it comes closer.
        D3 s2, su2, sv2;
        if (!evaluate(nu, nv, s2, su2, sv2))
            return;
        spqD3 r2{s2.x - p.x, s2.y - p.y, s2.z - p.z};
        if (spqDot(r2, r2) > spqDot(r, r))
            return;
        // Uses the clamped step, so a point held against the border of the domain counts as
        // settled.
        bool small = std::fabs(nu - u) < 1e-9 * (myU1 - myU0) &&
                     std::fabs(nv - v) < 1e-9 * (myV1 - myV0);
        u = nu;
        v = nv;
        if (small)
            return;
    }
}

int
GU_SurfaceProjectQuery::closestPoint(const UT_Vector3 &pf, float maxDist, float &u, float &v)
{
    if (!myValid)
        return 0;
    const spqD3 p{pf.x(), pf.y(), pf.z()};
    if (!std::isfinite(p.x + p.y + p.z))
        return 0;
    const size_t nu = myUs.size(), nv = myVs.size();
    double best = HUGE_VAL, bu = 0, bv = 0;
    // Every triangle is measured, without a box test: at most 128 x 128 x 2 = 32768 of them.
    for (size_t j = 0; j + 1 < nv; j++)
        for (size_t i = 0; i + 1 < nu; i++) {
            const D3 *q[4] = {&myGrid[j * nu + i], &myGrid[j * nu + i + 1],
                              &myGrid[(j + 1) * nu + i + 1], &myGrid[(j + 1) * nu + i]};
            const double qu[4] = {myUs[i], myUs[i + 1], myUs[i + 1], myUs[i]};
            const double qv[4] = {myVs[j], myVs[j], myVs[j + 1], myVs[j + 1]};
            const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &t : tri) {
                spqD3 a{q[t[0]]->x, q[t[0]]->y, q[t[0]]->z}, b{q[t[1]]->x, q[t[1]]->y, q[t[1]]->z},
                    c{q[t[2]]->x, q[t[2]]->y, q[t[2]]->z};
                double wb, wc;
                spqTriangleClosest(p, a, b, c, wb, wc);
                double wa = 1 - wb - wc;
                spqD3 x{a.x * wa + b.x * wb + c.x * wc, a.y * wa + b.y * wb + c.y * wc,
                        a.z * wa + b.z * wb + c.z * wc};
                spqD3 d = spqSub(x, p);
                double d2 = spqDot(d, d);
                if (d2 < best) {
                    best = d2;
                    bu = qu[t[0]] * wa + qu[t[1]] * wb + qu[t[2]] * wc;
                    bv = qv[t[0]] * wa + qv[t[1]] * wb + qv[t[2]] * wc;
                }
            }
        }
    if (!(best < HUGE_VAL))
        return 0;
    refineClosest(D3{p.x, p.y, p.z}, bu, bv);
    D3 s, su, sv;
    if (!evaluate(bu, bv, s, su, sv))
        return 0;
    spqD3 d{s.x - p.x, s.y - p.y, s.z - p.z};
    // The limit applies to the refined point on the spline, not to the triangle's point, and a
    // distance equal to it is accepted. u and v are written only on success.
    if (std::sqrt(spqDot(d, d)) > double(maxDist))
        return 0;
    u = float(bu);
    v = float(bv);
    return 1;
}
