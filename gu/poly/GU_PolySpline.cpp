// Spline polygons over faces: the span walk, the seven builders, the
// samplers, the even resampling and the driver over a group of faces.

#include "gu/poly/GU_PolySpline.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Floor.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// A primitive type whose id shares a bit with this mask is cast to GEO_Face by polySpline, so only
// bits of face types may be set here.
const unsigned SPLINE_FACE_TYPES = 0x0f;
const float SPLINE_SIXTH = 0.16666667f;
// The smallest normal float. A squared tangent length at or below it is not divided by when the
// special Bezier normalises a tangent.
const float SPLINE_TINY_SQUARED = 1.1754944e-38f;

// How many CVs lie between the starts of neighbouring spans. A cubic Bezier span uses CVs 0 to 3
// and the next one starts on CV 3, hence 3; the default of 1 slides a window along the list one CV
// at a time.
int
splineStep(int basis)
{
    switch (basis) {
    case GU_SPLINE_BEZIER:
    case GU_SPLINE_SPECIAL_BEZIER:
        return 3;
    case GU_SPLINE_SMOOTH_BEZIER:
    case GU_SPLINE_QUADRATIC:
        return 2;
    default:
        return 1;
    }
}

float
splineLength4(const UT_Vector4 &v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z() + v.w() * v.w());
}

// Writes one sampled position with w 1 into vertex index of poly (none
// past its last vertex), with the listed attributes blended by t between
// the span's two blend vertices.
void splinePut(GEO_PrimPoly *poly, int index, UT_Vector4 pos, const GU_PolySplineBlend &blend,
               float t)
{
    // Writes outside the polygon are dropped, so a sampler may be called without checking its
    // range first.
    if (!poly || index < 0 || index >= poly->getVertexCount())
        return;
    GEO_Vertex &v = poly->getVertex(unsigned(index));
    GEO_Point *pt = v.getPt();
    if (!pt)
        return;
    pos.w() = 1.0f;
    pt->setPos(pos);
    const GEO_Vertex *from = blend.from, *to = blend.to;
    // The position is already set by now, so a span without both blend vertices still gets its
    // points placed and only goes without blended attributes.
    if (!from || !to)
        return;
    if (blend.vertexAttribs && blend.vertexAttribs->entries() > 0 && v.getData().data() &&
        from->getData().data() && to->getData().data())
        v.getData().lerp(from->getData(), to->getData(), *blend.vertexAttribs, t);
    const GEO_Point *a = from->getPt(), *b = to->getPt();
    if (blend.pointAttribs && blend.pointAttribs->entries() > 0 && a && b &&
        pt->getData().data() && a->getData().data() && b->getData().data())
        pt->getData().lerp(a->getData(), b->getData(), *blend.pointAttribs, t);
}

// The last sample index of a segment: the divisions, one less when the
// segment closes the curve (its end is the polygon's first vertex).
int splineLastSample(float divisions, int closing)
{
    // With 4 divisions this gives samples 0 to 4, five in all, or 0 to 3 when closing.
    const int S = int(divisions);
    return closing ? S - 1 : S;
}

// Bytes a point of a spline polygon costs (point, vertex and their
// attributes), for the budget check before a face's points are made.
constexpr double theSplinePointBytes = 160.0;

} // namespace

// Both end counts are clamped to 0..GU_SPLINE_MAX_END_COUNT, which bounds the size of the CV list.
// A closure of 1 forces a closed curve, 2 follows the face, and any other value leaves it open.
// The face is kept by pointer and read on each lookup, so it must outlive this object.
GU_PolySplineCVs::GU_PolySplineCVs(GEO_Face *face, const GU_PolySplineParms &parms)
    : myFace(face)
{
    auto bound = [](int n) {
        return n < 0 ? 0 : (n > GU_SPLINE_MAX_END_COUNT ? GU_SPLINE_MAX_END_COUNT : n);
    };
    myFirst = bound(parms.firstCount);
    myLast = bound(parms.lastCount);
    myCount = face ? face->getVertexCount() : 0;
    myClosed = parms.closure == 1 || (parms.closure == 2 && face && face->isClosed());
}

int
GU_PolySplineCVs::size() const
{
    // The first vertex counts myFirst times, the last one myLast times and those between once. A
    // face of 4 vertices with counts 2 and 3 gives 4 + 2 + 3 - 2 = 7 CVs.
    return myCount > 0 ? myCount + myFirst + myLast - 2 : 0;
}

// Maps a CV index to a face vertex, with the end vertices repeated. For 4 vertices with counts 2
// and 3, k = 0 and 1 give vertex 0, k = 2 and 3 give vertices 1 and 2, and k = 4 to 6 give vertex
// 3.
GEO_Vertex *
GU_PolySplineCVs::vertex(int k) const
{
    const int n = size();
    if (n <= 0 || k < 0)
        return nullptr;
    // An index past the end wraps round once, for open curves as well. The span walk relies on
    // this: it notices the end of the list by meeting the head vertex again.
    if (k >= n)
        k -= n;
    if (k >= n)
        return nullptr;
    if (k < myFirst)
        return &myFace->getVertex(0);
    const int j = k + 1 - myFirst;
    if (j < myCount - 1)
        return &myFace->getVertex(unsigned(j));
    if (j - myCount + 1 >= myLast)
        return nullptr;
    return &myFace->getVertex(unsigned(myCount - 1));
}

// Loads the four CVs from i into span and returns 0 if they form a span, 1 if the walk must stop.
// It sets closing to 1 when a closed curve comes back to its head but never clears it, so the
// caller zeroes it before each pass.
int
GUpolySplineNextSegment(const GU_PolySplineParms &parms, const GU_PolySplineCVs &cvs, int i,
                        int &closing, GU_PolySplineSpan &span)
{
    for (int k = 0; k < 4; k++)
        span.p[k] = cvs.vertex(i + k);
    GEO_Vertex *const *p = span.p;
    // The walk compares vertex pointers with the head to detect the wrap. The head may also be
    // repeated at the start of the list, so a match counts only at CV indices of F or more.
    const GEO_Vertex *H = cvs.vertex(0);
    // The first count as the CV list bounds it, so that the end of an open
    // spline is found whatever count a synth gives.
    const int n = cvs.size(),
              F = std::min(std::max(parms.firstCount, 0), int(GU_SPLINE_MAX_END_COUNT));
    const bool closed = cvs.closed(), open = !closed;
    const int S = parms.sampleDivisions;
    // A curved basis needs at least two divisions. With fewer, the first span is already turned
    // down and the builder makes no polygon.
    int accept = S >= 2 ? 0 : 1;
    switch (parms.basis) {
    case GU_SPLINE_BEZIER:
    case GU_SPLINE_SPECIAL_BEZIER:
        // At least three CVs must remain, so that only p[3] can be a wrapped one. With single end
        // counts, six CVs give a span at 0 and then one at 3 whose p[3] is the head: an open curve
        // stops there, a closed one accepts it as its closing span.
        if (n - i < 3 || !p[1] || !p[2] || !p[3])
            return 1;
        if (i + 3 >= F && open && p[3] == H)
            return 1;
        if (i + 3 >= F && closed && p[3] == H)
            closing = 1;
        break;
    case GU_SPLINE_SMOOTH_BEZIER:
        if (!p[1] || !p[2] || !p[3])
            return 1;
        if (i + 1 >= F && p[1] == H)
            return 1;
        // The span ends on p[2], while p[3] only shapes the end tangent. A closed curve therefore
        // has to come back to the head exactly at p[2]: with single end counts, four CVs give
        // spans at 0 and 2, but with five the span at 2 finds the head at p[3] and the walk stops.
        if (i + 2 >= F && ((open && p[2] == H) || (i + 3 >= F && p[3] == H)))
            return 1;
        if (i + 2 >= F && closed && p[2] == H)
            closing = 1;
        break;
    case GU_SPLINE_QUADRATIC:
        if (n - i < 2 || !p[1] || !p[2])
            return 1;
        if (i + 2 >= F && open && p[2] == H)
            return 1;
        if (i + 2 >= F && closed && p[2] == H)
            closing = 1;
        break;
    case GU_SPLINE_BSPLINE:
    case GU_SPLINE_CARDINAL:
        if (!p[1] || !p[2] || !p[3])
            return 1;
        if (i + 3 >= F && open && p[3] == H)
            return 1;
        // The window goes on sliding after this first wrap. With five CVs and single end counts,
        // closing is set at i = 2, and the spans at 3 and 4 are still accepted with it set, which
        // makes five spans for the full loop.
        if (i + 3 >= F && closed && p[3] == H)
            closing = 1;
        break;
    case GU_SPLINE_LINEAR:
        if (!p[1])
            return 1;
        if (i + 1 >= F && open && p[1] == H)
            return 1;
        if (i + 1 >= F && closed && p[1] == H)
            closing = 1;
        // A straight segment needs only its two ends, so one division is enough here.
        accept = S >= 1 ? 0 : 1;
        break;
    default:
        return 1;
    }
    return accept;
}

GEO_PrimPoly *
GUpolySplineNewPoly(const GU_PolySplineParms &parms, GU_Detail *gdp, int count, int sourceClosed)
{
    if (count < 1 || !gdp)
        return nullptr;
    // The same closure rule as in GU_PolySplineCVs. The two must agree, or the walk would drop the
    // closing sample of a polygon that was built open.
    const bool closed = parms.closure == 1 || (parms.closure == 2 && sourceClosed);
    return GU_PrimPoly::build(gdp, count, closed ? 0 : 1, 1);
}

// Cubic Hermite blend: p0 at t = 0 with tangent t0, p1 at t = 1 with tangent t1. At t = 0.5 the
// weights are 0.5, 0.5, 0.125 and -0.125.
UT_Vector4
GUpolySplineHermiteAt(const UT_Vector4 &p0, const UT_Vector4 &p1, const UT_Vector4 &t0,
                      const UT_Vector4 &t1, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (3 * t2 - 2 * t3) * p1 + (t3 - 2 * t2 + t) * t0 +
           (t3 - t2) * t1;
}

// Samples one segment at t = m / divisions into the vertices from first on. The division count is
// a float so that this quotient keeps its fraction.
void
GUpolySplineHermite(const UT_Vector4 &P0, const UT_Vector4 &P1, const UT_Vector4 &T0,
                    const UT_Vector4 &T1, float divisions, GEO_PrimPoly *poly, int first,
                    int closing, const GU_PolySplineBlend &blend)
{
    const int last = splineLastSample(divisions, closing);
    for (int m = 0; m <= last; m++) {
        const float t = float(m) / divisions;
        splinePut(poly, first + m, GUpolySplineHermiteAt(P0, P1, T0, T1, t), blend, t);
    }
}

void
GUpolySplineQuadraticSamples(const UT_Vector4 &P0, const UT_Vector4 &P1, const UT_Vector4 &P2,
                             float divisions, GEO_PrimPoly *poly, int first, int closing,
                             const GU_PolySplineBlend &blend)
{
    const int last = splineLastSample(divisions, closing);
    for (int m = 0; m <= last; m++) {
        const float t = float(m) / divisions;
        // The quadratic Bernstein weights, which add up to 1; at t = 0.5 they are 0.25, 0.5 and
        // 0.25.
        const UT_Vector4 q = ((1 - t) * (1 - t)) * P0 + (2 * t * (1 - t)) * P1 + (t * t) * P2;
        splinePut(poly, first + m, q, blend, t);
    }
}

void
GUpolySplineLinearSamples(const UT_Vector4 &P0, const UT_Vector4 &P1, float divisions,
                          GEO_PrimPoly *poly, int first, int closing,
                          const GU_PolySplineBlend &blend)
{
    const int last = splineLastSample(divisions, closing);
    for (int m = 0; m <= last; m++) {
        const float t = float(m) / divisions;
        splinePut(poly, first + m, (1 - t) * P0 + t * P1, blend, t);
    }
}

namespace {

// The span walk every builder shares: a counting pass, the polygon, and a
// sampling pass that turns each accepted span into its basis's segment.
GEO_PrimPoly *
splineBuild(int basis, const GU_PolySplineCVs &cvs, GU_Detail *gdp,
            const GU_PolySplineParms &parms, const GB_AttribOffsetList &vertexAttribs,
            const GB_AttribOffsetList &pointAttribs, bool *refused)
{
    if (refused)
        *refused = false;
    if (!gdp || !cvs.face())
        return nullptr;
    // The walk reads the basis from the record: the builder's own goes in.
    GU_PolySplineParms own = parms;
    own.basis = basis;
    const int n = cvs.size(), step = splineStep(basis), S = own.sampleDivisions;
    GU_PolySplineSpan span;
    // Starts at 1 for the end sample of the last span; each span then adds S. Three spans of 4
    // divisions give 13 points. The wide type and the check inside the loop keep the sum from
    // overflowing before it is cast to int.
    long long count = 1;
    int closing = 0, spans = 0;
    for (int i = 0; i < n; i += step) {
        if (GUpolySplineNextSegment(own, cvs, i, closing, span))
            break;
        count += S;
        spans++;
        if (count > GU_SPLINE_MAX_POINTS) {
            if (refused)
                *refused = true;
            return nullptr;
        }
    }
    // No accepted span would leave a polygon whose point is never placed:
    // none is made, and the face goes like one with too few vertices.
    if (spans == 0)
        return nullptr;
    // The points are weighed against the synth's memory budget before any
    // is made (end conditions and divisions multiply a face's points).
    const double bytes = double(count) * theSplinePointBytes;
    if (!UT_MemoryBudget::allows(bytes)) {
        if (refused)
            *refused = true;
        UTaddError("Common", UT_ERR_TEXT,
                   ("Spline of " + std::to_string(count) +
                    " points: " + UT_MemoryBudget::refusal(bytes))
                       .c_str());
        return nullptr;
    }
    // A closed polygon returns to its first vertex by itself, so the end sample is not stored:
    // three spans of 4 divisions then take 12 points.
    if (closing)
        count--;
    GEO_PrimPoly *poly = GUpolySplineNewPoly(own, gdp, int(count), cvs.face()->isClosed());
    if (!poly)
        return nullptr;

    const float k = own.inverseTension;
    // Scales CV differences into Hermite tangents. A cubic Bezier leaves its end with three times
    // its first leg, and the B-spline and cardinal tangents are half the distance between the
    // neighbours; inverseTension scales both, and 1 gives the plain curves.
    const float f =
        (basis == GU_SPLINE_BSPLINE || basis == GU_SPLINE_CARDINAL) ? 0.5f * k : 3.0f * k;
    const float fS = float(S);
    UT_Vector4 prevT1(0, 0, 0, 0);
    // The counting pass may have left this at 1. It has to start from 0 again so that this pass
    // repeats the same walk and the samples match the count.
    closing = 0;
    int j = 0;
    for (int i = 0; i < n && j < spans; i += step, j++) {
        if (GUpolySplineNextSegment(own, cvs, i, closing, span))
            break;
        // Spans start S vertices apart while an unclosed one writes S + 1 samples, so its last
        // sample lands on the next span's first vertex and is written again there. That is why
        // dropping the end sample leaves no gap when closing is set before the last span.
        const int b = j * S;
        const GEO_Vertex *const *p = span.p;
        auto pos = [&](int s) { return p[s]->getPos(); };
        // The default blend runs between the outer CVs. The bases whose segment spans other CVs
        // replace from or to below, so that attributes follow the same stretch as the position.
        GU_PolySplineBlend blend{p[0], p[3], &vertexAttribs, &pointAttribs};
        switch (basis) {
        case GU_SPLINE_BEZIER:
        case GU_SPLINE_SPECIAL_BEZIER: {
            UT_Vector4 T0 = f * (pos(1) - pos(0));
            const UT_Vector4 T1 = f * (pos(3) - pos(2));
            if (basis == GU_SPLINE_SPECIAL_BEZIER && j > 0) {
                // The previous end tangent's direction, the span's own
                // first leg's length.
                UT_Vector4 unit = prevT1;
                const float squared = unit.x() * unit.x() + unit.y() * unit.y() +
                                      unit.z() * unit.z() + unit.w() * unit.w();
                // A previous tangent of almost no length has no usable direction. It is left as it
                // is, which makes T0 practically zero instead of dividing by zero.
                if (squared > SPLINE_TINY_SQUARED)
                    unit *= 1.0f / std::sqrt(squared);
                T0 = f * (unit * splineLength4(pos(1) - pos(0)));
            }
            prevT1 = T1;
            GUpolySplineHermite(pos(0), pos(3), T0, T1, fS, poly, b, closing, blend);
            break;
        }
        case GU_SPLINE_SMOOTH_BEZIER:
            // The segment runs from p[0] to p[2]. The next span starts two CVs on, so its first
            // leg is this span's p[3] - p[2], and the tangents on both sides of the join are
            // equal.
            blend.to = p[2];
            GUpolySplineHermite(pos(0), pos(2), f * (pos(1) - pos(0)), f * (pos(3) - pos(2)), fS,
                                poly, b, closing, blend);
            break;
        case GU_SPLINE_BSPLINE:
            blend.from = p[1];
            blend.to = p[2];
            // The ends are the uniform B-spline's knot points, weighted 1, 4 and 1 over 6. The end
            // formula of one span is the start formula of the next, so they meet although the
            // curve need not pass through the CVs.
            GUpolySplineHermite((pos(0) + 4.0f * pos(1) + pos(2)) * SPLINE_SIXTH,
                                (pos(1) + 4.0f * pos(2) + pos(3)) * SPLINE_SIXTH,
                                f * (pos(2) - pos(0)), f * (pos(3) - pos(1)), fS, poly, b,
                                closing, blend);
            break;
        case GU_SPLINE_CARDINAL:
            blend.from = p[1];
            blend.to = p[2];
            GUpolySplineHermite(pos(1), pos(2), f * (pos(2) - pos(0)), f * (pos(3) - pos(1)), fS,
                                poly, b, closing, blend);
            break;
        case GU_SPLINE_QUADRATIC:
            blend.to = p[2];
            GUpolySplineQuadraticSamples(pos(0), pos(1), pos(2), fS, poly, b, closing, blend);
            break;
        case GU_SPLINE_LINEAR:
            blend.to = p[1];
            GUpolySplineLinearSamples(pos(0), pos(1), fS, poly, b, closing, blend);
            break;
        default:
            break;
        }
    }
    return poly;
}

} // namespace

// Gives each basis a function of the one signature that the table in GUpolySplineBuild holds. The
// basis passed here overrides the one in parms.
#define GU_SPLINE_BUILDER(name, basis)                                                          \
    GEO_PrimPoly *name(const GU_PolySplineCVs &cvs, GU_Detail *gdp,                             \
                       const GU_PolySplineParms &parms, const GB_AttribOffsetList &vertexAttribs, \
                       const GB_AttribOffsetList &pointAttribs, bool *refused)                  \
    {                                                                                           \
        return splineBuild(basis, cvs, gdp, parms, vertexAttribs, pointAttribs, refused);       \
    }
GU_SPLINE_BUILDER(GUpolySplineBezier, GU_SPLINE_BEZIER)
GU_SPLINE_BUILDER(GUpolySplineSpecialBezier, GU_SPLINE_SPECIAL_BEZIER)
GU_SPLINE_BUILDER(GUpolySplineSmoothBezier, GU_SPLINE_SMOOTH_BEZIER)
GU_SPLINE_BUILDER(GUpolySplineQuadratic, GU_SPLINE_QUADRATIC)
GU_SPLINE_BUILDER(GUpolySplineBSpline, GU_SPLINE_BSPLINE)
GU_SPLINE_BUILDER(GUpolySplineCardinal, GU_SPLINE_CARDINAL)
GU_SPLINE_BUILDER(GUpolySplineLinear, GU_SPLINE_LINEAR)
#undef GU_SPLINE_BUILDER

GEO_PrimPoly *
GUpolySplineBuild(const GU_PolySplineCVs &cvs, GU_Detail *gdp, const GU_PolySplineParms &parms,
                  const GB_AttribOffsetList &vertexAttribs, const GB_AttribOffsetList &pointAttribs,
                  bool *refused)
{
    // One builder per basis, in the basis numbers' order.
    static GU_PolySplineBuilder *const theBuilders[] = {
        GUpolySplineBezier,   GUpolySplineSpecialBezier, GUpolySplineSmoothBezier,
        GUpolySplineQuadratic, GUpolySplineBSpline,      GUpolySplineCardinal,
        GUpolySplineLinear};
    // The table is indexed by the basis number. This checks its length only, so a new basis must
    // also be put in at the right position.
    static_assert(sizeof(theBuilders) / sizeof(theBuilders[0]) == GU_SPLINE_LINEAR + 1,
                  "a builder for every basis");
    // Cleared here too because a basis out of range returns before any builder could do it.
    if (refused)
        *refused = false;
    if (parms.basis < GU_SPLINE_BEZIER || parms.basis > GU_SPLINE_LINEAR)
        return nullptr;
    return theBuilders[parms.basis](cvs, gdp, parms, vertexAttribs, pointAttribs, refused);
}

// Lays points at an even spacing s along the polygon, measured by the chosen method, and returns
// them as a new polygon. The input stays untouched; null means that the caller keeps it.
GEO_PrimPoly *
GUpolySplineResample(const GU_PolySplineParms &parms, GU_Detail *gdp, const GEO_PrimPoly *poly)
{
    const int method = parms.divisionMethod;
    if (method == GU_SPLINE_DIVIDE_STANDARD || !gdp || !poly)
        return nullptr;
    const int m = poly->getVertexCount();
    if (m < 1)
        return nullptr;
    const bool closed = poly->isClosed();
    // The index wraps, so the last edge of a closed polygon runs from vertex m - 1 back to vertex
    // 0.
    auto position = [&](int v) { return poly->getVertex(unsigned(v % m)).getPos(); };
    auto measure = [&](const UT_Vector4 &a, const UT_Vector4 &b) -> double {
        switch (method) {
        case GU_SPLINE_DIVIDE_LENGTH: {
            const double dx = double(b.x()) - a.x(), dy = double(b.y()) - a.y(),
                         dz = double(b.z()) - a.z();
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        case GU_SPLINE_DIVIDE_X:
            return std::fabs(double(b.x()) - a.x());
        case GU_SPLINE_DIVIDE_Y:
            return std::fabs(double(b.y()) - a.y());
        case GU_SPLINE_DIVIDE_Z:
            return std::fabs(double(b.z()) - a.z());
        // Any other method counts each edge as 1, so the spacing follows the vertex numbering
        // instead of distance.
        default:
            return 1.0;
        }
    };
    const int edges = closed ? m : m - 1;
    double L = 0.0;
    for (int e = 0; e < edges; e++)
        L += measure(position(e), position(e + 1));
    // An infinite or NaN length would carry into the spacing and the point count below.
    if (!std::isfinite(L))
        return nullptr;

    // A spacing that is not finite counts as not given, and a tiny positive one is raised to
    // 0.0001 to limit the division L / s.
    double s = std::isfinite(parms.segmentLength) ? parms.segmentLength : 0.0;
    if (s != 0.0 && s < 0.0001)
        s = 0.0001;
    const long long d = parms.outputDivisions;
    const int extra = closed ? 0 : 1;
    long long c;
    // Only a division count: the whole length is shared out. L = 10 with d = 5 gives s = 2, and 6
    // points if open or 5 if closed.
    if (d != 0 && s == 0.0) {
        c = closed ? d : d + 1;
        s = L / double(d);
    } else if (d != 0) {
        // Both given: d is now a limit on the points. With L = 10 and s = 3, d = 5 would overrun
        // the curve, so the length decides: int(3.33 + 0.25) + 1 = 4 points when open. With d = 3
        // there are three points, at 0, 3 and 6, and the rest of the curve is not covered.
        if (double(d) * s > L)
            c = (long long)UTtruncInt(L / s + 0.25) + extra;
        else
            c = d;
    } else if (s != 0.0) {
        // Adding 0.25 before truncating grants one more segment once the remainder reaches three
        // quarters of s: L / s = 3.8 gives 4 segments, 3.7 gives 3.
        c = (long long)UTtruncInt(L / s + 0.25) + extra;
    } else {
        return nullptr;
    }
    if (c < 1 || c > GU_SPLINE_MAX_POINTS)
        return nullptr;
    GEO_PrimPoly *out = GU_PrimPoly::build(gdp, int(c), closed ? 0 : 1, 1);
    if (!out)
        return nullptr;
    auto place = [&](int index, const UT_Vector4 &p) {
        if (GEO_Point *pt = out->getVertex(unsigned(index)).getPt())
            pt->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
    };
    place(0, position(0));
    int placed = 1;
    if (c >= 2) {
        double running = 0.0, along = 0.0;
        for (int e = 0; e < edges && placed < c; e++) {
            const UT_Vector4 a = position(e), b = position(e + 1);
            const double len = measure(a, b);
            running += len;
            // running is the length up to the end of this edge, along the length at the last
            // placed point. The 0.999 keeps rounding from losing a point that falls on the edge's
            // end. When L is 0, s can be 0 as well, and then only the test on placed ends the
            // loop.
            while (running - along >= 0.999 * s && placed < c) {
                along += s;
                // The share of the edge that lies beyond the new point, hence the weight of a. On
                // a first edge of length 4 with s = 1.5, t = 2.5 / 4 = 0.625, which puts the point
                // 1.5 from a. An edge of no length uses b.
                const float t = len != 0.0 ? float((running - along) / len) : 0.0f;
                place(placed++, t * a + (1.0f - t) * b);
            }
        }
        // Points the walk did not reach (rounding at the end) sit on the
        // walk's last point rather than at the origin.
        const UT_Vector4 end = position(edges);
        // This also fills the extra segment granted by the rounding: with L = 3.8 and s = 1 an
        // open curve has 5 points, the walk places those at 0 to 3, and the fifth goes to the end.
        while (placed < c)
            place(placed++, end);
    }
    return out;
}

// Builds a spline polygon for each chosen face and deletes the source faces at the end. The
// working group faces holds what is to be deleted, so a face survives by being taken out of it.
void
GU_Detail::polySpline(const GU_PolySplineParms &parms, const GB_PrimitiveGroup *group)
{
    GB_PrimitiveGroup *faces = primitiveGroups().newWorkingGroup("__gu__polysplinegroup__", 0);
    if (!faces)
        return;
    // The faces are listed before any polygon is added, so the loop below does not run over its
    // own results.
    std::vector<GEO_Face *> visit;
    const GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
        if (static_cast<GEO_Primitive *>(e)->getTypeId() & SPLINE_FACE_TYPES) {
            faces->add(e);
            visit.push_back(static_cast<GEO_Face *>(e));
        }
    GB_AttribOffsetList vertexAttribs(GB_DICT_VERTEX, 0), pointAttribs(GB_DICT_POINT, 0);
    this->vertexAttribs().getFloatOffsets(vertexAttribs);
    this->pointAttribs().getFloatOffsets(pointAttribs);

    GB_PointGroup *doomed = nullptr;
    GU_Poll interrupt(parms.interrupt);
    for (size_t k = 0; k < visit.size(); k++) {
        GEO_Face *face = visit[k];
        // A poll per face: the frame's budget ends a cook of many faces,
        // and the faces not reached stay.
        if (interrupt.opInterrupt()) {
            // Starts at k, since the current face has not been processed either.
            for (size_t rest = k; rest < visit.size(); rest++)
                faces->remove(visit[rest]);
            break;
        }
        GU_PolySplineCVs cvs(face, parms);
        bool refused = false;
        GEO_PrimPoly *poly =
            GUpolySplineBuild(cvs, this, parms, vertexAttribs, pointAttribs, &refused);
        if (!poly) {
            // A face with no spline span is deleted with the others and
            // replaced by nothing; one whose spline passed a bound stays.
            if (refused)
                faces->remove(face);
            continue;
        }
        GEO_PrimPoly *result = poly;
        if (GEO_PrimPoly *even = GUpolySplineResample(parms, this, poly)) {
            // Made only once a resampled polygon replaces a first one; without resampling there
            // are no points to clear up.
            if (!doomed)
                doomed = pointGroups().newWorkingGroup("__gu__polyspline_delgroup__", 1);
            if (doomed)
                for (int v = 0, n = poly->getVertexCount(); v < n; v++)
                    if (GEO_Point *pt = poly->getVertex(unsigned(v)).getPt())
                        doomed->add(pt);
            // Comes after the points were collected, because they are reached through this
            // polygon's vertices.
            deletePrimitive(poly, 0);
            result = even;
        }
        copyPrimitiveGroups(*face, *result);
        // The result must not be in this group, whatever memberships were copied from the face, or
        // it would be deleted with the sources below.
        faces->remove(result);
    }
    if (doomed) {
        // The group names the points to look at, so it is destroyed only after this call.
        removeUnusedPoints(doomed);
        destroyPointGroup(doomed);
    }
    // The sources are deleted only now because the loop reads their vertices, attributes and
    // groups. The group itself must last until this call is done.
    deletePrimitives(*faces, 1);
    primitiveGroups().destroyGroup(faces);
}
