// Trim profiles turned into 3D geometry: the curves on the surface along a
// profile, clipped to the surface's domain, and the profile itself as a
// flat face.
#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Basis.h"
#include "geo/GD_Curve.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_BoundingRect.h"
#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ValArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float PE_SAME = 1e-5f;

struct PeDomain {
    float u0, v0, u1, v1;
    int inside(float u, float v) const { return u >= u0 && u <= u1 && v >= v0 && v <= v1; }
};

// The profile face of this surface's container, or null when the surface
// has no profiles or the primitive is not a face of its own container.
GD_Face *peProfile(const GEO_Hull *hull, const GD_Primitive *profile, GEO_Profiles *&profiles)
{
    auto *s = dynamic_cast<const GEO_SplineSurface *>(hull);
    profiles = s && s->hasProfiles() ? const_cast<GEO_Profiles *>(s->getProfiles()) : nullptr;
    if (!profiles || !profile || !(profile->getTypeId() & GD_PRIMALL))
        return nullptr;
    int i = profile->getNum();
    if (i < 0 || unsigned(i) >= profiles->numPrimitives() || profiles->primitive(unsigned(i)) != profile)
        return nullptr;
    return dynamic_cast<GD_Face *>(const_cast<GD_Primitive *>(profile));
}

// Where the step from the previous sample a to the sample b crosses the
// domain's boundary: the entry when a is outside, the exit when a is
// inside. The crossing is the rectangle's nearest edge hit of a ray cast
// from the outside sample toward the inside one. For an exit the ray is
// cast backward, from b toward a: cast forward from an inside sample that
// lies on an edge, the nearest hit is that sample itself (t = 0), and the
// piece of the profile that runs across the domain to the far edge would
// be lost. A ray that meets no edge (a sample that is not a number) gives
// the inside sample, so that no position is made off the domain.
void peCrossing(const PeDomain &d, float au, float av, float bu, float bv, float &u, float &v)
{
    const UT_BoundingRect rect(UT_Vector2(d.u0, d.v0), UT_Vector2(d.u1, d.v1));
    const int exiting = d.inside(au, av);
    const UT_Vector2 from = exiting ? UT_Vector2(bu, bv) : UT_Vector2(au, av);
    const UT_Vector2 to = exiting ? UT_Vector2(au, av) : UT_Vector2(bu, bv);
    UT_Vector2 dir(to.x() - from.x(), to.y() - from.y());
    const float l2 = dir.x() * dir.x() + dir.y() * dir.y();
    if (l2 > UT_VECTOR_NORMALIZE_MIN && l2 != 1.0f) {
        const float l = std::sqrt(l2);
        dir.assign(dir.x() / l, dir.y() / l);
    }
    UT_Vector2 hit = to;
    rect.intersectRay(from, dir, 1e17f, nullptr, &hit);
    // Rounding of the hit must not carry it off the domain.
    u = std::min(std::max(hit.x(), d.u0), d.u1);
    v = std::min(std::max(hit.y(), d.v0), d.v1);
}

struct PeRun {
    std::vector<UT_Vector4> positions;
    void add(const UT_Vector4 &p)
    {
        if (!positions.empty()) {
            const UT_Vector4 &l = positions.back();
            if (std::fabs(l.x() - p.x()) < PE_SAME && std::fabs(l.y() - p.y()) < PE_SAME &&
                std::fabs(l.z() - p.z()) < PE_SAME && std::fabs(l.w() - p.w()) < PE_SAME)
                return;
        }
        positions.push_back(p);
    }
};

} // namespace

GEO_Primitive *
GU_SplineSurface::extractProfile(GD_Primitive *profile, int fit, int divisions, float tol,
                                 int fitOption, int order, int firstOnly,
                                 UT_Interrupt *interrupt)
{
    GEO_Profiles *profiles = nullptr;
    GD_Face *face = peProfile(mySurface, profile, profiles);
    auto *s = dynamic_cast<GEO_SplineSurface *>(mySurface);
    auto *gdp = mySurface ? dynamic_cast<GU_Detail *>(mySurface->getDetail()) : nullptr;
    if (!face || !gdp || s->isDegenerate())
        return nullptr;
    PeDomain dom;
    profiles->getDomain(dom.u0, dom.v0, dom.u1, dom.v1);

    // A straight profile of constant u or v is a piece of that isoparm.
    if (face->getVertexCount() == 2 && !face->isClosed()) {
        UT_Vector3 a = face->getVertex(0)->getPt()->pos(), b = face->getVertex(1)->getPt()->pos();
        int vConst = std::fabs(a.y() - b.y()) < PE_SAME;
        int uConst = std::fabs(a.x() - b.x()) < PE_SAME;
        if (vConst || uConst) {
            int alongU = std::fabs(a.x() - b.x()) > PE_SAME;
            GEO_Primitive *full = alongU ? buildVIsoparm(a.y(), -1, nullptr)
                                         : buildUIsoparm(a.x(), -1, nullptr);
            if (!full)
                return nullptr;
            float lo0 = alongU ? dom.u0 : dom.v0, hi0 = alongU ? dom.u1 : dom.v1;
            float ea = alongU ? a.x() : a.y(), eb = alongU ? b.x() : b.y();
            float lo = std::min(std::max(std::min(ea, eb), lo0), hi0);
            float hi = std::min(std::max(std::max(ea, eb), lo0), hi0);
            GEO_Primitive *curve = full;
            if (lo > lo0 || hi < hi0) {
                auto *gc = dynamic_cast<GU_Curve *>(GUprimitive(full));
                int first = -1, last = -1;
                GU_Curve *piece = gc ? gc->extract(lo, hi, &first, &last, 1) : nullptr;
                // A piece that cannot be cut leaves the full isoparm where
                // it was made; a piece replaces it.
                if (!piece)
                    return nullptr;
                gdp->deletePrimitive(full, 1);
                curve = piece->getPrimitive();
            }
            if (eb < ea)
                curve->reverse();
            return curve;
        }
    }

    GU_Poll intr(interrupt);
    if (!intr.opStart("Extracting A Profile")) {
        intr.opEnd();
        return nullptr;
    }
    int perSpan = fit && divisions >= 0 ? divisions : 0;
    int k0 = 0, k1 = 0;
    face->getParameterRange(k0, k1);
    double room = double(k1 - k0) * (double(perSpan) + 1) + 1;
    GEO_Primitive *result = nullptr;
    if (k1 < k0 || room > double(theMaxSamples)) {
        intr.opEnd();
        return nullptr;
    }
    std::vector<UT_Vector3> samples(static_cast<size_t>(room));
    int count = face->evaluatePoints(k0, k1, perSpan, samples.data(), 0);
    if (count < 0 || count > int(samples.size())) {
        intr.opEnd();
        return nullptr;
    }
    intr.opInterrupt();
    unsigned fitType = profile->getTypeId() == GD_PRIMBEZCURVE ? GEOPRIMBEZCURVE : GEOPRIMNURBCURVE;
    auto at = [&](float u, float v) {
        UT_Vector4 p(0, 0, 0, 1);
        s->evaluateSpline(u, v, p);
        p.w() = 1;
        return p;
    };
    auto make = [&](const std::vector<UT_Vector4> &pts, int closed) -> GEO_Primitive * {
        int n = int(pts.size());
        if (fit) {
            UT_ValArray<UT_Vector4> fitted(static_cast<unsigned>(n), static_cast<unsigned>(n));
            for (int i = 0; i < n; i++)
                fitted[unsigned(i)] = pts[size_t(i)];
            GU_Primitive *c = gdp->approximatePositions(fitted, fitType, order, closed, tol, 0,
                                                        fitOption ? 0 : 1, interrupt);
            return c ? c->getPrimitive() : nullptr;
        }
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(gdp, n, 2, closed, 1);
        if (!c)
            return nullptr;
        for (int i = 0; i < n; i++)
            c->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
        return c;
    };

    PeRun run;
    int open = 0, wrapping = 0, remembered = 0, interrupted = 0, stop = 0;
    UT_Vector4 firstPos;
    for (int i = 0; i < count && !stop; i++) {
        float u = samples[size_t(i)].x(), v = samples[size_t(i)].y();
        int in = dom.inside(u, v);
        if (in && !open) {
            if (intr.opInterrupt()) {
                interrupted = 1;
                break;
            }
            open = 1;
            run.positions.clear();
            if (i > 0) {
                float eu, ev;
                peCrossing(dom, samples[size_t(i - 1)].x(), samples[size_t(i - 1)].y(), u, v, eu,
                           ev);
                run.add(at(eu, ev));
            }
        }
        if (in) {
            UT_Vector4 p = at(u, v);
            run.add(p);
            if (i == 0 && face->isClosed()) {
                firstPos = p;
                remembered = 1;
                wrapping = 1;
            }
        } else if (open) {
            float xu, xv;
            peCrossing(dom, samples[size_t(i - 1)].x(), samples[size_t(i - 1)].y(), u, v, xu, xv);
            run.add(at(xu, xv));
            if (run.positions.size() > 1) {
                if (intr.opInterrupt()) {
                    interrupted = 1;
                    break;
                }
                GEO_Primitive *c = make(run.positions, 0);
                if (c && !result)
                    result = c;
                if (result && firstOnly)
                    stop = 1;
            }
            open = 0;
            wrapping = 0;
        }
    }
    if (!interrupted && !intr.opInterrupt() && !stop && open && run.positions.size() >= 2) {
        // A closed profile that started inside comes back to its first
        // point: the run ends on it, whether it wraps or left and came
        // back (a fitted closed curve is given its first point again at
        // the end).
        if (remembered)
            run.add(firstPos);
        GEO_Primitive *c = make(run.positions, wrapping);
        if (c && !result) {
            result = c;
        } else if (c && remembered && !wrapping) {
            // The profile started inside, left and came back: the last
            // piece leads into the first, and both become one curve.
            auto *first = dynamic_cast<GEO_Face *>(result);
            auto *last = dynamic_cast<GEO_Face *>(c);
            if (first && last) {
                first->reverse();
                last->reverse();
                first->attach(last, 1, 0.5f, 1.0f, nullptr);
                gdp->deletePrimitive(last, 1);
            }
        }
    }
    intr.opEnd();
    return result;
}

GEO_Primitive *
GU_SplineSurface::profileToFace(const GD_Primitive *profile, float z)
{
    GEO_Profiles *profiles = nullptr;
    GD_Face *face = peProfile(mySurface, profile, profiles);
    auto *gdp = mySurface ? dynamic_cast<GU_Detail *>(mySurface->getDetail()) : nullptr;
    if (!face || !gdp)
        return nullptr;
    int n = face->getVertexCount();
    GEO_Face *out = nullptr;
    const auto *curve = dynamic_cast<const GD_Curve *>(face);
    switch (profile->getTypeId()) {
    case GD_PRIMPOLY: out = GU_PrimPoly::build(gdp, n, face->isClosed() ? 0 : 1, 1); break;
    case GD_PRIMNURBCURVE:
        if (curve && curve->getBasis())
            out = GU_PrimNURBCurve::build(
                gdp, n, curve->getOrder(), face->isClosed(),
                static_cast<const GD_PrimNURBCurve *>(curve)->getEndInterpolation(), 1);
        break;
    case GD_PRIMBEZCURVE:
        if (curve && curve->getBasis())
            out = GU_PrimBezierCurve::build(gdp, n, curve->getOrder(), face->isClosed(), 1);
        break;
    default: break;
    }
    if (!out)
        return nullptr;
    auto *outCurve = dynamic_cast<GEO_Curve *>(out);
    if (outCurve && (!outCurve->getBasis() || outCurve->getBasis()->copy(*curve->getBasis()) < 0)) {
        gdp->deletePrimitive(out, 1);
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        UT_Vector3 p = face->getVertex(unsigned(i))->getPt()->pos();
        out->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(p.x(), p.y(), z, p.z()));
    }
    if (outCurve)
        outCurve->updateRational(1);
    return out;
}
