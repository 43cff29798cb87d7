#include "gu/spline/GU_Bridge.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_Skin.h"
#include "math/UT_MatrixF.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this half angle the circular sizing keeps 1.
const float BRIDGE_MIN_HALF_ANGLE = 0.01f;
// Components of first x second rate within this make a straight piece.
const float BRIDGE_STRAIGHT = 1e-10f;

// Parameter ranges shorter than this (profiles and loops) cannot be
// bridged.
const float BRIDGE_RANGE_TOL = 0.0001f;

struct BridgeRange {
    float start, end, step, station;
};

// One usable element: a 3D face, or a profile or loop in the domain of the
// surface it lies on.
struct BridgeElement {
    int index = 0;                      // into the record's arrays
    GEO_Face *face = nullptr;
    GD_Face *profile = nullptr;
    GD_TrimLoop *loop = nullptr;
    GEO_SplineSurface *surface = nullptr;
    BridgeRange range{};
};

// The detail's float point attributes, which the cross-sections carry in
// the columns after x, y and z, with value blocks for the evaluations.
struct BridgeValues {
    GB_AttribOffsetList list{GB_DICT_POINT, 0};
    // Position, the two first and the three second rates of a surface.
    GB_AttributeData blocks[6];

    explicit BridgeValues(const GEO_Detail &gdp)
    {
        if (gdp.pointAttribs().getFloatOffsets(list) > 0)
            for (GB_AttributeData &b : blocks)
                b.reallocate(gdp.pointAttribs().getAllocSize());
    }
    int count() const { return list.entries(); }
    // Columns 3 .. of row k of m from block b.
    void toRow(UT_MatrixF &m, int k, const GB_AttributeData &b) const
    {
        for (int a = 0; a < count(); a++)
            m(k, 3 + a) = *b.floatAt(list(a));
    }
};

// The surface whose trim profiles hold a trim detail; null for any other.
GEO_SplineSurface *bridgeSurfaceOf(GD_Detail *d)
{
    auto *profiles = dynamic_cast<GEO_Profiles *>(d);
    return profiles ? profiles->getSurface() : nullptr;
}

UT_Vector3 bridgeXyz(const UT_Vector4 &v) { return UT_Vector3(v.x(), v.y(), v.z()); }

UT_Vector3 bridgeUnit(UT_Vector3 v)
{
    const double l = v.length();
    if (l > 0)
        v *= float(1.0 / l);
    return v;
}

// Row k of the matrices from face f at real station u.
void GUtrimFilletFaceSample(const GEO_Face *f, float u, int i, int k, const GU_TrimFilletParms &p,
                      BridgeValues &values, UT_MatrixF &pos, UT_MatrixF &rate,
                      UT_MatrixF &second)
{
    UT_Vector4 P4, D1, D2;
    f->evaluateAt(u, P4, 0);
    f->evaluateAt(u, D1, 1);
    f->evaluateAt(u, D2, 2);
    const UT_Vector3 d1 = bridgeXyz(D1), d2 = bridgeXyz(D2);
    UT_Vector3 T = bridgeUnit(d1), N, B;
    const UT_Vector3 fxs = cross(d1, d2);
    const bool straight = std::fabs(fxs.x()) <= BRIDGE_STRAIGHT &&
                          std::fabs(fxs.y()) <= BRIDGE_STRAIGHT &&
                          std::fabs(fxs.z()) <= BRIDGE_STRAIGHT;
    if (p.frenet[size_t(i)] && !straight) {
        B = bridgeUnit(fxs);
        N = cross(B, T);
    } else {
        N = bridgeUnit(cross(f->computeNormal(), T));
        B = cross(T, N);
    }
    if (p.flips[size_t(i)]) {
        T = -T;
        N = -N;
        B = -B;
    }
    pos(k, 0) = P4.x();
    pos(k, 1) = P4.y();
    pos(k, 2) = P4.z();
    if (values.count()) {
        // The face's values at u; their rates are left at 0.
        UT_Vector4 ignored;
        f->evaluateAtWithAttributes(u, ignored, values.blocks[0], values.list, 0);
        values.toRow(pos, k, values.blocks[0]);
        for (int c = 3; c < 3 + values.count(); c++)
            rate(k, c) = second(k, c) = 0.0f;
    }
    const float a = p.rotations[size_t(i)];
    if (a != 0.0f) {
        // N and B turn about T (B = T x N).
        const float c = std::cos(a), s = std::sin(a);
        const UT_Vector3 n = N * c + B * s, b = B * c - N * s;
        N = n;
        B = b;
    }
    float sc = p.tangentScales[size_t(i)];
    if (p.normalizeTangents[size_t(i)] && N.length() != 0)
        sc /= float(N.length());
    for (int c = 0; c < 3; c++)
        rate(k, c) = N[c] * sc;
    if (p.useCurvature) {
        float cs = p.curvatureScales[size_t(i)];
        if (p.normalizeCurvatures[size_t(i)] && B.length() != 0)
            cs /= float(B.length());
        for (int c = 0; c < 3; c++)
            second(k, c) = B[c] * cs;
    }
}

// Row k of the matrices from surface s at the domain point uv, leaving it
// across the unit domain direction dir (a profile's or loop's direction).
void GUtrimFilletSurfaceSample(const GEO_SplineSurface *s, UT_Vector2 uv, UT_Vector2 dir, int i,
                               int k, const GU_TrimFilletParms &p, BridgeValues &values,
                               UT_MatrixF &pos, UT_MatrixF &rate, UT_MatrixF &second)
{
    float u = uv.x(), v = uv.y();
    // Profiles may run past the domain's edge; the surface is evaluated
    // on it.
    float u0, u1, v0, v1;
    s->unitToRealDomain(0.0f, 0.0f, u0, v0);
    s->unitToRealDomain(1.0f, 1.0f, u1, v1);
    u = std::clamp(u, std::min(u0, u1), std::max(u0, u1));
    v = std::clamp(v, std::min(v0, v1), std::max(v0, v1));
    UT_Vector4 P4, Su4, Sv4;
    s->evaluateFirstRates(u, v, P4, Su4, Sv4);
    const UT_Vector3 su = bridgeXyz(Su4), sv = bridgeXyz(Sv4);
    const UT_Vector3 N = bridgeUnit(cross(sv, su));
    const UT_Vector3 T = su * dir.x() + sv * dir.y();
    UT_Vector3 D = cross(N, T);
    // The leaving direction in the domain, for the second rates.
    const float lu = float(su.length()), lv = float(sv.length());
    float a = lu > 0 ? float(D.dot(su)) / lu : 0.0f;
    float b = lv > 0 ? float(D.dot(sv)) / lv : 0.0f;
    const float ab = std::sqrt(a * a + b * b);
    if (ab > 0) {
        a /= ab;
        b /= ab;
    }
    D = bridgeUnit(D);
    pos(k, 0) = P4.x();
    pos(k, 1) = P4.y();
    pos(k, 2) = P4.z();
    const float angle = p.rotations[size_t(i)];
    if (angle != 0.0f) {
        // D turns about T, towards T x D.
        const UT_Vector3 t = bridgeUnit(T);
        D = D * std::cos(angle) + cross(t, D) * std::sin(angle);
    }
    float sc = p.tangentScales[size_t(i)];
    if (p.normalizeTangents[size_t(i)] && D.length() != 0)
        sc /= float(D.length());
    for (int c = 0; c < 3; c++)
        rate(k, c) = D[c] * sc;
    const int m = values.count();
    GB_AttributeData *blk = values.blocks;
    if (m) {
        // The values where the surface is met, and their rates along the
        // leaving direction (a, b) of the domain.
        UT_Vector4 ignored;
        s->evaluateSplineWithAttributes(u, v, ignored, blk[0], values.list, 0, 0);
        s->evaluateSplineWithAttributes(u, v, ignored, blk[1], values.list, 1, 0);
        s->evaluateSplineWithAttributes(u, v, ignored, blk[2], values.list, 0, 1);
        values.toRow(pos, k, blk[0]);
        for (int e = 0; e < m; e++) {
            const int o = values.list(e);
            rate(k, 3 + e) = (*blk[1].floatAt(o) * a + *blk[2].floatAt(o) * b) * sc;
        }
    }
    if (p.useCurvature) {
        UT_Vector4 Suu, Svv, Suv;
        s->evaluateSpline(u, v, Suu, 2, 0);
        s->evaluateSpline(u, v, Svv, 0, 2);
        s->evaluateSpline(u, v, Suv, 1, 1);
        UT_Vector3 c2 = bridgeXyz(Suu) * (a * a) + bridgeXyz(Suv) * (2 * a * b) +
                        bridgeXyz(Svv) * (b * b);
        float cs = p.curvatureScales[size_t(i)];
        // Normalised, the values' second rates shrink by the same factor.
        const float l = float(c2.length());
        if (p.normalizeCurvatures[size_t(i)] && l > 0)
            cs /= l;
        for (int c = 0; c < 3; c++)
            second(k, c) = c2[c] * cs;
        if (m) {
            UT_Vector4 ignored;
            s->evaluateSplineWithAttributes(u, v, ignored, blk[3], values.list, 2, 0);
            s->evaluateSplineWithAttributes(u, v, ignored, blk[4], values.list, 0, 2);
            s->evaluateSplineWithAttributes(u, v, ignored, blk[5], values.list, 1, 1);
            for (int e = 0; e < m; e++) {
                const int o = values.list(e);
                second(k, 3 + e) = (*blk[3].floatAt(o) * (a * a) +
                                    *blk[5].floatAt(o) * (2 * a * b) +
                                    *blk[4].floatAt(o) * (b * b)) *
                                   cs;
            }
        }
    }
}

// Row k from the domain point uv of an element on surface s and its
// direction there, made unit and reversed when the element is flipped.
// False when the point cannot be evaluated.
bool bridgeDomainSample(const GEO_SplineSurface *s, UT_Vector2 uv, UT_Vector2 dir, int i, int k,
                        const GU_TrimFilletParms &p, BridgeValues &values, UT_MatrixF &pos,
                        UT_MatrixF &rate, UT_MatrixF &second)
{
    const float l = std::sqrt(dir.x() * dir.x() + dir.y() * dir.y());
    if (!std::isfinite(l) || !std::isfinite(uv.x()) || !std::isfinite(uv.y()))
        return false;
    if (l > 0)
        dir = UT_Vector2(dir.x() / l, dir.y() / l);
    if (p.flips[size_t(i)])
        dir = UT_Vector2(-dir.x(), -dir.y());
    GUtrimFilletSurfaceSample(s, uv, dir, i, k, p, values, pos, rate, second);
    return true;
}

// Row k from trim profile profile of surface s at its parameter u.
bool GUtrimFilletProfileSample(GD_Face *profile, const GEO_SplineSurface *s, float u, int i,
                               int k, const GU_TrimFilletParms &p, BridgeValues &values,
                               UT_MatrixF &pos, UT_MatrixF &rate, UT_MatrixF &second)
{
    UT_Vector3 at, d;
    profile->evaluate(u, at, 0);
    profile->evaluate(u, d, 1);
    return bridgeDomainSample(s, UT_Vector2(at.x(), at.y()), UT_Vector2(d.x(), d.y()), i, k, p,
                              values, pos, rate, second);
}

// Row k from trim loop loop of surface s at its parameter u.
bool GUtrimFilletLoopSample(GD_TrimLoop *loop, const GEO_SplineSurface *s, float u, int i,
                            int k, const GU_TrimFilletParms &p, BridgeValues &values,
                            UT_MatrixF &pos, UT_MatrixF &rate, UT_MatrixF &second)
{
    UT_Vector2 uv, dir;
    return loop->evaluateTangentAt(u, uv, dir) &&
           bridgeDomainSample(s, uv, dir, i, k, p, values, pos, rate, second);
}

}  // namespace

int
GU_Detail::trimFillet(GU_TrimFilletParms &p)
{
    const int n = std::min({p.count, int(p.faces.size()), int(p.profiles.size()),
                            int(p.loops.size())});
    if (n < 2)
        return 0;
    if (p.sections > GU_BRIDGE_MAX_SECTIONS) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return 0;
    }
    // The stations run from each curve's start to its end: a minimum below
    // one span is met by the one span between the two ends.
    const int sections = std::max(1, p.sections);
    std::vector<BridgeElement> used;
    bool anyLoop = false;
    for (int i = 0; i < n; i++) {
        BridgeElement el;
        el.index = i;
        el.loop = p.loops[size_t(i)];
        el.profile = el.loop ? nullptr : p.profiles[size_t(i)];
        el.face = el.loop || el.profile ? nullptr : p.faces[size_t(i)];
        if (!el.loop && !el.profile && !el.face)
            return 0;
        float &s0 = p.starts[size_t(i)], &e0 = p.ends[size_t(i)];
        if (s0 == e0) {
            if (s0 < 0.0001f)
                e0 += 0.0001f;
            else
                s0 -= 0.0001f;
        }
        float s, e;
        if (el.loop) {
            // A loop or profile needs its surface and a range of its own.
            el.surface = bridgeSurfaceOf(el.loop->owner);
            if (!el.surface || !el.loop->hasPieces())
                continue;
            el.loop->getParameterRange(s, e);
            if (!(e - s > BRIDGE_RANGE_TOL))
                continue;
        } else if (el.profile) {
            el.surface = bridgeSurfaceOf(el.profile->getDetail());
            if (!el.surface || el.profile->getVertexCount() < 2)
                continue;
            el.profile->getParameterRange(s, e);
            if (!(e - s > BRIDGE_RANGE_TOL))
                continue;
        } else {
            if (el.face->getVertexCount() < 2)
                continue;
            s = el.face->unitToReal(0.0f);
            e = el.face->unitToReal(1.0f);
        }
        const float L = e - s;
        BridgeRange &r = el.range;
        r.start = s + s0 * L;
        r.end = e - (1.0f - e0) * L;
        r.step = (r.end - r.start) / float(sections);
        r.station = r.start;
        if (!std::isfinite(r.start) || !std::isfinite(r.end) || !std::isfinite(r.step))
            continue;
        anyLoop = anyLoop || el.loop;
        used.push_back(el);
    }
    const int rows = int(used.size());
    if (rows < 2)
        return 0;
    if ((long long)rows * (long long)(sections + 1) * 4 > GU_SKIN_MAX_VERTICES) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return 0;
    }

    // The first family of the Gordon surface: the faces themselves and the
    // 3D curves of the profiles; loops are bridged by the cross-sections
    // alone.
    GB_PrimitiveGroup *uIsos = nullptr;
    if (!anyLoop)
        uIsos = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("_gu_trimFilletUIsos_", 1));
    auto *vIsos = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newWorkingGroup("_gu_trimFilletVIsos_", 1));
    int result = 0;
    if ((uIsos || anyLoop) && vIsos) {
        int allClosed = anyLoop ? 0 : 1;
        bool curvesOk = !anyLoop;
        for (BridgeElement &el : used) {
            if (anyLoop)
                break;
            GEO_Primitive *curve = el.face;
            if (el.profile) {
                auto *utility = dynamic_cast<GU_SplineSurface *>(GUprimitive(el.surface));
                curve = utility ? utility->extractProfile(el.profile, 1, p.divisions, p.tolerance,
                                                          p.preserveSharp, p.order, 1,
                                                          p.interrupt)
                                : nullptr;
            }
            if (!curve) {
                // Without every curve the cross-sections are skinned alone.
                curvesOk = false;
                continue;
            }
            uIsos->add(curve, 1);
            if (!static_cast<GEO_Face *>(curve)->isClosed())
                allClosed = 0;
        }
        if (!curvesOk)
            allClosed = 0;
        BridgeValues values(*this);
        const int last = 2 + values.count();
        UT_MatrixF pos(0, rows - 1, 0, last), rate(0, rows - 1, 0, last),
            second(0, rows - 1, 0, last);
        UT_Interrupt *intr = p.interrupt;
        bool ok = !intr || intr->opStart("Bridging") != 0;
        bool opened = ok && intr;
        for (int j = 0; ok && j <= sections - allClosed; j++) {
            if (intr && intr->opInterrupt()) {
                ok = false;
                break;
            }
            for (int r = 0; r < rows && ok; r++) {
                BridgeElement &el = used[size_t(r)];
                BridgeRange &br = el.range;
                br.station = std::min(br.station, br.end);
                if (el.face)
                    GUtrimFilletFaceSample(el.face, br.station, el.index, r, p, values, pos,
                                           rate, second);
                else if (el.profile)
                    ok = GUtrimFilletProfileSample(el.profile, el.surface, br.station,
                                                   el.index, r, p, values, pos, rate, second);
                else
                    ok = GUtrimFilletLoopSample(el.loop, el.surface, br.station, el.index, r,
                                                p, values, pos, rate, second);
                br.station += br.step;
            }
            if (!ok)
                break;
            float rc = 1.0f;
            if (p.circular && p.count == 2) {
                UT_Vector3 a(rate(0, 0), rate(0, 1), rate(0, 2)),
                    b(rate(1, 0), rate(1, 1), rate(1, 2));
                a = bridgeUnit(a);
                b = bridgeUnit(b);
                for (int c = 0; c < 3; c++) {
                    rate(0, c) = a[c];
                    rate(1, c) = b[c];
                }
                const float h = std::acos(std::clamp(float(a.dot(b)), -1.0f, 1.0f)) * 0.5f;
                if (h >= BRIDGE_MIN_HALF_ANGLE) {
                    const float sh = std::sin(h);
                    rc = 2.0f * (1.0f - std::cos(h)) / (sh * sh);
                }
            }
            for (int r = 0; r < rows; r++) {
                if (!p.normalizeTangents[size_t(used[size_t(r)].index)])
                    continue;
                auto at = [&](int q) { return UT_Vector3(pos(q, 0), pos(q, 1), pos(q, 2)); };
                const int prev = r > 0 ? r - 1 : r + 1, next = r < rows - 1 ? r + 1 : r - 1;
                const float f = rc * float((at(prev) - at(r)).length() +
                                           (at(next) - at(r)).length()) * 0.5f;
                for (int c = 0; c <= last; c++) {
                    rate(r, c) *= f;
                    if (p.useCurvature)
                        second(r, c) *= f;
                }
            }
            auto *curve =
                dynamic_cast<GU_PrimNURBCurve *>(appendPrimitive(GEOPRIMNURBCURVE));
            if (!curve) {
                ok = false;
                break;
            }
            const int done = p.useCurvature
                                 ? curve->interpolateSecondRates(pos, rate, second, p.order, 0, 1, 1)
                                 : curve->interpolateSlopes(pos, rate, p.order, 0, 1, 1);
            vIsos->add(curve, 1);
            if (!done || curve->getVertexCount() < 2) {
                ok = false;
                break;
            }
        }
        if (opened)
            intr->opEnd();
        if (ok) {
            GEO_Primitive *made = nullptr;
            // Quadrilaterals, the refining closest-point search where two
            // curves do not meet, no knot alignment.
            if (p.gordon && curvesOk)
                made = gordonSurface(4, 1, uIsos, vIsos, 0, p.interrupt);
            else
                made = skinPrimitives(vIsos, 4, 4, allClosed, 0, -1, nullptr, p.interrupt);
            result = made ? 1 : 0;
        }
    }
    // The faces stay; the profiles' curves and the cross-sections go.
    if (uIsos) {
        for (const BridgeElement &el : used)
            if (el.face)
                uIsos->remove(el.face);
        if (uIsos->entries())
            deletePrimitives(*uIsos, 1);
        primitiveGroups().destroyGroup(uIsos);
    }
    if (vIsos) {
        if (vIsos->entries())
            deletePrimitives(*vIsos, 1);
        primitiveGroups().destroyGroup(vIsos);
    }
    return result;
}
