/*
 * Builds a surface that bridges two or more curves. The chosen range of each curve is cut into
 * equal steps, and at every step a cross-section curve is interpolated through one point per input
 * curve, with slopes taken from a frame on that curve. The cross-sections are then skinned, or
 * joined with the inputs into a Gordon surface, and deleted again. Two internal groups carry the
 * curves between these steps and are destroyed on every path once created.
 */
#include "gu/GU_Bridge.h"

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_Skin.h"
#include "math/UT_MatrixF.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this half angle the circular sizing keeps 1.
const float BRIDGE_MIN_HALF_ANGLE = 0.01f;
// Components of first x second rate within this make a straight piece.
const float BRIDGE_STRAIGHT = 1e-10f;

// Real curve parameters, not unit ones. The station starts at start and moves by step after each
// cross-section.
struct BridgeRange {
    float start, end, step, station;
};

UT_Vector3 bridgeXyz(const UT_Vector4 &v) { return UT_Vector3(v.x(), v.y(), v.z()); }

// A vector of length 0 comes back unchanged, so callers must still expect a zero vector.
UT_Vector3 bridgeUnit(UT_Vector3 v)
{
    const double l = v.length();
    if (l > 0)
        v *= float(1.0 / l);
    return v;
}

// Row k of the matrices from face f at real station u.
void bridgeFaceSample(const GEO_Face *f, float u, int i, int k, const GU_TrimFilletParms &p,
                      UT_MatrixF &pos, UT_MatrixF &rate, UT_MatrixF &second)
{
    UT_Vector4 P4, D1, D2;
    f->evaluateAt(u, P4, 0);
    f->evaluateAt(u, D1, 1);
    f->evaluateAt(u, D2, 2);
    const UT_Vector3 d1 = bridgeXyz(D1), d2 = bridgeXyz(D2);
    UT_Vector3 T = bridgeUnit(d1), N, B;
    const UT_Vector3 fxs = cross(d1, d2);
    // On a straight piece the cross product gives no usable direction, so the frame falls back on
    // the normal of the whole face.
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
    // The slope follows N, which is square to the curve, so the cross-section leaves the curve
    // sideways and not along it.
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

}  // namespace

int
GU_Detail::trimFillet(GU_TrimFilletParms &p)
{
    const int n = std::min(p.count, int(p.faces.size()));
    if (n < 2)
        return 0;
    // Checked before any division or loop uses the count.
    if (p.sections < 1 || p.sections > GU_BRIDGE_MAX_SECTIONS) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return 0;
    }
    std::vector<int> used;
    std::vector<BridgeRange> ranges;
    for (int i = 0; i < n; i++) {
        GEO_Face *f = p.faces[size_t(i)];
        if (!f)
            return 0;
        float &s0 = p.starts[size_t(i)], &e0 = p.ends[size_t(i)];
        // An empty range is widened by 0.0001. Near 0 the end moves up, as the start would fall
        // below 0; otherwise the start moves down, 0.5 becoming 0.4999. These are references, so
        // the caller's parameters change too.
        if (s0 == e0) {
            if (s0 < 0.0001f)
                e0 += 0.0001f;
            else
                s0 -= 0.0001f;
        }
        if (f->getVertexCount() < 2)
            continue;
        const float s = f->unitToReal(0.0f), e = f->unitToReal(1.0f), L = e - s;
        BridgeRange r;
        // For a real range of 0 to 10 with 0.2 and 0.8, this gives 2 to 8; three sections then
        // step by 2 through 2, 4, 6 and 8.
        r.start = s + s0 * L;
        r.end = e - (1.0f - e0) * L;
        r.step = (r.end - r.start) / float(p.sections);
        r.station = r.start;
        if (!std::isfinite(r.start) || !std::isfinite(r.end))
            continue;
        // Curves may be skipped above, so used maps each matrix row back to its index in the
        // parameter arrays.
        used.push_back(i);
        ranges.push_back(r);
    }
    const int rows = int(used.size());
    if (rows < 2)
        return 0;
    // Computed in long long, since the product can exceed an int.
    if ((long long)rows * (long long)(p.sections + 1) * 4 > GU_SKIN_MAX_VERTICES) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return 0;
    }

    auto *uIsos = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newGroup("_gu_trimFilletUIsos_", 1));
    auto *vIsos = static_cast<GB_PrimitiveGroup *>(
        primitiveGroups().newGroup("_gu_trimFilletVIsos_", 1));
    int result = 0;
    if (uIsos && vIsos) {
        int allClosed = 1;
        for (int r = 0; r < rows; r++) {
            GEO_Face *f = p.faces[size_t(used[size_t(r)])];
            uIsos->add(f, 1);
            if (!f->isClosed())
                allClosed = 0;
        }
        UT_MatrixF pos(0, rows - 1, 0, 2), rate(0, rows - 1, 0, 2), second(0, rows - 1, 0, 2);
        UT_Interrupt *intr = UTgetInterrupt();
        bool ok = !intr || intr->opStart("Bridging") != 0;
        bool opened = ok && intr;
        // Open curves need sections + 1 stations, closed ones one fewer, because over a full range
        // the last would repeat the first: 8 sections give 9 or 8.
        for (int j = 0; ok && j <= p.sections - allClosed; j++) {
            if (intr && intr->opInterrupt()) {
                ok = false;
                break;
            }
            for (int r = 0; r < rows; r++) {
                BridgeRange &br = ranges[size_t(r)];
                // Keeps rounding in the repeated additions from carrying the station past the end.
                br.station = std::min(br.station, br.end);
                bridgeFaceSample(p.faces[size_t(used[size_t(r)])], br.station, used[size_t(r)], r,
                                 p, pos, rate, second);
                br.station += br.step;
            }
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
                // Half the angle between the two unit slopes. The clamp matters because rounding
                // can push the dot product just past 1, where acos gives NaN.
                const float h = std::acos(std::clamp(float(a.dot(b)), -1.0f, 1.0f)) * 0.5f;
                if (h >= BRIDGE_MIN_HALF_ANGLE) {
                    const float sh = std::sin(h);
                    // Slopes at 90 degrees give h = 45 degrees and a factor of about 1.17; opposed
                    // ones give 2. For tiny angles this nears 0/0, hence the lower limit on h.
                    rc = 2.0f * (1.0f - std::cos(h)) / (sh * sh);
                }
            }
            for (int r = 0; r < rows; r++) {
                if (!p.normalizeTangents[size_t(used[size_t(r)])])
                    continue;
                auto at = [&](int q) { return UT_Vector3(pos(q, 0), pos(q, 1), pos(q, 2)); };
                // An end row has one neighbour, which is used twice, so the mean below is simply
                // that distance. Distances of 2 and 4 give 3.
                const int prev = r > 0 ? r - 1 : r + 1, next = r < rows - 1 ? r + 1 : r - 1;
                const float f = rc * float((at(prev) - at(r)).length() +
                                           (at(next) - at(r)).length()) * 0.5f;
                for (int c = 0; c < 3; c++) {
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
            // Added before the result is checked, so that a curve that failed is also deleted by
            // the cleanup.
            vIsos->add(curve, 1);
            if (!done || curve->getVertexCount() < 2) {
                ok = false;
                break;
            }
        }
        // Only an operation that really started is ended, also after an interrupt or a failure.
        if (opened)
            intr->opEnd();
        if (ok) {
            GEO_Primitive *made = nullptr;
            if (p.gordon)
                made = gordonSurface(4, 0, uIsos, vIsos, 0);
            else
                made = skinPrimitives(vIsos, 4, 4, allClosed, 0, -1, nullptr);
            result = made ? 1 : 0;
        }
    }
    // The curves stay; the cross-sections go.
    if (vIsos) {
        // Runs on success and failure alike. The primitives must go before the group, which is the
        // only record of them.
        if (vIsos->entries())
            deletePrimitives(*vIsos, 1);
        primitiveGroups().destroyGroup(vIsos);
    }
    if (uIsos)
        primitiveGroups().destroyGroup(uIsos);
    return result;
}
