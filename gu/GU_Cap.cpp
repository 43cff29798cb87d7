// End caps of hulls and faces: flat caps (a face along a boundary, on
// copies of its points or on the points themselves) and rounded or
// tangential caps (rows or columns added to a hull that bend its boundary
// into a dome, or a new hull over a face).
#include "gu/GU_Cap.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_QuadricBuild.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <vector>

namespace {

// "GU" messages of the caps.
enum {
    GU_ERR_NO_FACE_CAP = 40,        // no flat cap primitive could be made
    GU_WARN_SHARED_CAP_OPEN = 41,   // shared NURB cap on an open, unclamped boundary
    GU_ERR_NO_ROUNDED_CAP = 42      // degenerate or in-plane tangents
};

// The spline kind of a hull or face: what the row profile and the knot
// handling follow.
enum CapKind { CAP_LINEAR, CAP_NURB, CAP_BEZIER };

// The lines of a hull across which a cap is added: rows for the U sides,
// columns for the V sides. Line i, position k is the vertex at (i, k) of
// rows or (k, i) of columns.
struct CapLines {
    GEO_Hull &hull;
    bool rows;

    unsigned count() const { return rows ? hull.getNumRows() : hull.getNumCols(); }
    unsigned length() const { return rows ? hull.getNumCols() : hull.getNumRows(); }
    GEO_Vertex &at(unsigned line, unsigned k) const
    {
        return rows ? hull(line, k) : hull(k, line);
    }
    int insert(unsigned index) const
    {
        return rows ? hull.insertRow(index, 1) : hull.insertCol(index, 1);
    }
    // The basis along the boundary and the one across the added lines.
    GB_Basis *along() const
    {
        auto *s = dynamic_cast<GEO_SplineSurface *>(&hull);
        return s ? (rows ? s->getUBasis() : s->getVBasis()) : nullptr;
    }
    GB_Basis *across() const
    {
        auto *s = dynamic_cast<GEO_SplineSurface *>(&hull);
        return s ? (rows ? s->getVBasis() : s->getUBasis()) : nullptr;
    }
    int alongWrapped() const { return rows ? hull.isWrappedU() : hull.isWrappedV(); }
    int acrossWrapped() const { return rows ? hull.isWrappedV() : hull.isWrappedU(); }
    int acrossEndInterpolated() const
    {
        return rows ? hull.isVEndInterpolated() : hull.isUEndInterpolated();
    }
};

CapKind
capKindOf(unsigned typeId)
{
    if (typeId == GEOPRIMNURBSURF || typeId == GEOPRIMNURBCURVE)
        return CAP_NURB;
    if (typeId == GEOPRIMBEZSURF || typeId == GEOPRIMBEZCURVE)
        return CAP_BEZIER;
    return CAP_LINEAR;
}

UT_Vector3
capXYZ(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

// The dome's frame of a boundary loop: its centre, the normal from the
// loop's Newell sums (pointing the way the loop turns clockwise) and the
// mean distance of the points from the centre.
void
capRoundFrame(const std::vector<UT_Vector4> &P, UT_Vector3 &C, UT_Vector3 &N, float &R)
{
    const size_t n = P.size();
    C = UT_Vector3(0, 0, 0);
    for (const UT_Vector4 &p : P)
        C += capXYZ(p);
    C *= 1.0f / float(n);
    N = UT_Vector3(0, 0, 0);
    for (size_t i = 0; i < n; i++) {
        const UT_Vector4 &a = P[i], &b = P[(i + 1) % n];
        N += UT_Vector3((b.y() - a.y()) * (a.z() + b.z()), (b.z() - a.z()) * (a.x() + b.x()),
                        (a.y() + b.y()) * (b.x() - a.x()));
    }
    GU_Primitive::normalizeUnlessTiny(N);
    double r = 0;
    for (const UT_Vector4 &p : P) {
        UT_Vector3 d = capXYZ(p) - C;
        r += std::sqrt(double(d.dot(d)));
    }
    R = float(r / double(n));
}

// The angle step of a dome of d added lines.
double
capAngleStep(CapKind kind, int o, int d)
{
    int m = d;
    if (o > 2 && kind == CAP_NURB)
        m = d - 1;
    else if (o > 2 && kind == CAP_BEZIER)
        m = (d / (o - 1)) * (o - 2);
    // Too few lines for the profile's spans: one span's step keeps the
    // angles finite.
    if (m < 1)
        m = 1;
    return M_PI / (2.0 * m);
}

// Line i of d of a rounded dome from the boundary point P: the angle on the
// quarter arc and the factor that makes spline control points reach it.
UT_Vector4
capRoundPoint(CapKind kind, int o, int i, int d, double delta, const UT_Vector4 &P,
              const UT_Vector3 &C, const UT_Vector3 &N, float R)
{
    double a = i * delta, k = 1;
    if (o > 2 && kind == CAP_NURB) {
        a = i == d ? (i - 1) * delta : (i - 1) * delta + delta / 2;
        if (i != d)
            k = 1 / std::cos(delta / 2);
    } else if (o > 2 && kind == CAP_BEZIER) {
        int q = i / (o - 1), r = i % (o - 1);
        if (r != 0) {
            a = (delta / 2) * (2.0 * (q * (o - 2) + r) - 1);
            k = 1 / std::cos(delta / 2);
        } else {
            a = (delta / 2) * 2.0 * q * (o - 2);
        }
    }
    const double c = std::cos(a) * k, s = std::sin(a) * k * R;
    return UT_Vector4(float(C.x() + (P.x() - C.x()) * c + N.x() * s),
                      float(C.y() + (P.y() - C.y()) * c + N.y() * s),
                      float(C.z() + (P.z() - C.z()) * c + N.z() * s), P.w());
}

// Gives line `line` (new points) the position made from each boundary
// vertex, with the boundary point's values and the boundary vertex's.
void
capFillLine(GEO_Detail &gdp, const CapLines &L, unsigned line, unsigned boundary,
            const std::vector<UT_Vector4> &pos)
{
    const int psize = gdp.pointAttribs().getDataSize(), vsize = gdp.vertexAttribs().getDataSize();
    for (unsigned k = 0; k < L.length(); k++) {
        GEO_Vertex &src = L.at(boundary, k);
        GEO_Vertex &dst = L.at(line, k);
        GEO_Point *pt = dst.getPt();
        if (psize > 0 && src.getPt())
            pt->getData().copy(src.getPt()->getData(), psize);
        pt->setPos(pos[k]);
        dst.copyAttributes(src, vsize);
    }
}

// The knots of the added spans of a NURB direction: the former end knot v
// keeps multiplicity o - 1, the d added control lines get spans of length
// 1 and the new end is clamped (multiplicity o).
void
capAdjustKnots(GB_Basis &b, int o, int d, bool first)
{
    std::vector<float> &K = b.knots();
    const int n = int(K.size());
    if (n < o + d || d < 1)
        return;
    // Index i counted from the side being capped.
    auto k = [&](int i) -> float & { return K[size_t(first ? i : n - 1 - i)]; };
    const float sign = first ? -1.0f : 1.0f;
    const float v = k(o - 1 + d);
    for (int i = d + 1; i <= o - 2 + d; i++)
        k(i) = v;
    float last = v;
    for (int j = d; j >= o; j--)
        k(j) = last = v + sign * float(d + 1 - j);
    for (int i = 0; i <= o - 1; i++)
        k(i) = last + sign;
}

// A rounded (type 3) or tangential (type 4) cap on the first or last line.
bool
capRounded(GU_Detail &gdp, GEO_Hull &hull, bool rows, int type, bool first, int divisions,
           float scale, int preserveShape, UT_Interrupt *interrupt)
{
    CapLines L{hull, rows};
    const CapKind kind = capKindOf(hull.getTypeId());
    GB_Basis *across = L.across();
    int d = divisions;
    if (d < 1 || d > GU_CAP_MAX_DIVISIONS ||
        (long long)(L.count() + unsigned(d) + 64) * L.length() > GU_QUADRIC_MAX_POINTS)
        return false;
    const int o = (kind != CAP_LINEAR && across) ? across->getOrder() : 2;
    if (kind == CAP_BEZIER && o > 2)
        while (int(L.count() + unsigned(d)) % (o - 1) != (L.acrossWrapped() ? 0 : 1))
            d++;
    const bool adjust = kind == CAP_NURB && preserveShape && L.acrossEndInterpolated() && across;
    if (adjust && d < o - 1)
        d = o - 1;

    const unsigned n = L.length(), lines0 = L.count();
    const unsigned bIndex = first ? 0 : lines0 - 1, inner = first ? 1 : lines0 - 2;
    std::vector<UT_Vector4> P(n), Q(n);
    for (unsigned k = 0; k < n; k++) {
        P[k] = L.at(bIndex, k).getPos();
        Q[k] = L.at(inner, k).getPos();
    }
    UT_Vector3 C, N;
    float R = 0;
    capRoundFrame(P, C, N, R);
    if (type == GU_CAP_TANGENTIAL) {
        N = UT_Vector3(0, 0, 0);
        for (unsigned k = 0; k < n; k++) {
            UT_Vector3 t = capXYZ(P[k]) - capXYZ(Q[k]);
            GU_Primitive::normalizeUnlessTiny(t);
            N += t;
        }
        N *= 1.0f / float(n);
        R = 0;
        if (N.dot(N) <= 1e-5f)
            return false;
    }
    const double delta = capAngleStep(kind, o, d);
    UT_Vector3 D = capXYZ(Q[n > 1 ? 1 : 0]) - capXYZ(P[n > 1 ? 1 : 0]);
    GU_Primitive::normalizeUnlessTiny(D);
    if (D.dot(N) > 0)
        N *= -1.0f;
    N *= scale;

    GU_Poll intr(interrupt);
    bool failed = false, filledAll = true;
    if (intr.opStart(rows ? "Generating Rounded U Cap" : "Generating Rounded V Cap")) {
        const int h = d / 2 + 1;
        std::vector<UT_Vector4> pos(n);
        for (int i = 1; i <= d; i++) {
            if (intr.opInterrupt()) {
                filledAll = false;
                break;
            }
            for (unsigned k = 0; k < n && !failed; k++) {
                if (type == GU_CAP_ROUNDED) {
                    pos[k] = capRoundPoint(kind, o, i, d, delta, P[k], C, N, R);
                    continue;
                }
                // Tangential: on along the boundary's tangent to the plane
                // at offset N, then in to the apex C + N.
                UT_Vector3 p = capXYZ(P[k]), T = p - capXYZ(Q[k]);
                float tn = T.dot(N);
                if (std::fabs(tn) <= 1e-5f) {
                    failed = true;
                    break;
                }
                UT_Vector3 X = p + T * (N.dot(N) / tn), A = C + N, out;
                if (d == 1) {
                    out = X;
                } else if (i <= h) {
                    float s = float(i - 1) / float(h - 1);
                    out = p * (1 - s) + X * s;
                } else {
                    float s = float(i - h) / float(d - h);
                    out = X * (1 - s) + A * s;
                }
                pos[k] = UT_Vector4(out.x(), out.y(), out.z(), P[k].w());
            }
            if (failed)
                break;
            const unsigned at = first ? 0 : L.count();
            if (L.insert(at) < 0) {
                failed = true;
                break;
            }
            // The boundary moves one line on with every line put before it.
            capFillLine(gdp, L, at, first ? unsigned(i) : bIndex, pos);
        }
    } else {
        filledAll = false;
    }
    intr.opEnd();
    if (failed)
        return false;
    if (adjust && filledAll)
        capAdjustKnots(*across, o, d, first);
    return true;
}

// A flat cap: one face along the boundary line.
bool
capFlat(GU_Detail &gdp, GEO_Hull &hull, bool rows, int type, bool first,
        UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (!intr.opStart("Generating Flat End Cap")) {
        intr.opEnd();
        return true;
    }
    CapLines L{hull, rows};
    const unsigned n = L.length(), line = first ? 0 : L.count() - 1;
    const int wrap = L.alongWrapped(), faceted = type == GU_CAP_FACETED;
    GB_Basis *along = L.along();
    GEO_Face *cap = nullptr;
    switch (hull.getTypeId()) {
    case GEOPRIMMESH:
        cap = GU_PrimPoly::build(&gdp, int(n), 0, faceted);
        break;
    case GEOPRIMNURBSURF:
        if (auto *nb = dynamic_cast<GB_NURBBasis *>(along))
            cap = GU_PrimNURBCurve::build(&gdp, int(n), nb->getOrder(), wrap,
                                          nb->getEndInterpolation(), faceted);
        break;
    case GEOPRIMBEZSURF:
        if (along)
            cap = GU_PrimBezierCurve::build(&gdp, int(n), along->getOrder(), wrap, faceted);
        break;
    default:
        break;
    }
    if (!cap) {
        UTaddError("GU", GU_ERR_NO_FACE_CAP);
        bool stopped = intr.opInterrupt() != 0;
        intr.opEnd();
        return stopped;
    }
    cap->copyAttributes(hull);
    // The polygon runs against the boundary at the first row and the last
    // column, so that the cap faces away from the hull; curves are
    // reversed as a whole below.
    auto *curve = dynamic_cast<GEO_Curve *>(cap);
    const bool reversed = first == rows;
    const int psize = gdp.pointAttribs().getDataSize(), vsize = gdp.vertexAttribs().getDataSize();
    for (unsigned i = 0; i < n; i++) {
        const unsigned k = (!curve && reversed) ? n - 1 - i : i;
        GEO_Vertex &src = L.at(line, k);
        GEO_Vertex &dst = cap->getVertex(i);
        if (faceted) {
            GEO_Point *pt = dst.getPt();
            if (psize > 0 && src.getPt())
                pt->getData().copy(src.getPt()->getData(), psize);
            pt->setPos(src.getPos());
        } else {
            dst.setPt(src.getPt());
        }
        dst.copyAttributes(src, vsize);
    }
    if (curve) {
        if (along)
            curve->getBasis()->copy(*along);
        if (reversed)
            curve->reverse();
        if (!wrap) {
            if (auto *nc = dynamic_cast<GEO_PrimNURBCurve *>(curve)) {
                // Closing clamps a free-ended curve, so the warning asks the
                // boundary's basis, not the closed cap's.
                const auto *nb = dynamic_cast<const GB_NURBBasis *>(along);
                const bool freeEnds = nb && !nb->getEndInterpolation();
                nc->close(0, 1);
                if (!faceted && freeEnds)
                    UTaddWarning("GU", GU_WARN_SHARED_CAP_OPEN);
            } else if (auto *bc = dynamic_cast<GEO_PrimBezierCurve *>(curve)) {
                bc->close(0, 1);
            }
        }
        curve->updateRational(1);
    }
    intr.opEnd();
    return true;
}

} // namespace

int
GU_Detail::buildEndCaps(GEO_Primitive *prim, const GU_CapParms &parms, UT_Interrupt *interrupt)
{
    auto *hull = dynamic_cast<GEO_Hull *>(prim);
    for (int side = GU_CAP_FIRST_U; side <= GU_CAP_LAST_V; side++) {
        const int type = parms.type[side];
        if (type == GU_CAP_NONE)
            continue;
        if (!hull) {
            UTaddError("GU", GU_ERR_NO_FACE_CAP);
            return 0;
        }
        if (hull->getNumRows() < 2 || hull->getNumCols() < 2)
            continue;
        const bool rows = side <= GU_CAP_LAST_U, first = side == 0 || side == 2;
        bool ok = true;
        if (type == GU_CAP_FACETED || type == GU_CAP_SHARED) {
            ok = capFlat(*this, *hull, rows, type, first, interrupt);
        } else if (type == GU_CAP_ROUNDED || type == GU_CAP_TANGENTIAL) {
            ok = capRounded(*this, *hull, rows, type, first, parms.divisions[side],
                            parms.scale[side], rows ? parms.preserveShapeU : parms.preserveShapeV,
                            interrupt);
            if (!ok)
                UTaddError("GU", GU_ERR_NO_ROUNDED_CAP);
        }
        if (!ok)
            return 0;
    }
    return 1;
}

namespace {

// The start (side 0) or end (side 1) of a face, flat or rounded. False when
// nothing could be made (and the user did not interrupt).
bool
capFace(GU_Detail &gdp, GEO_Face &face, int side, int type, int divisions, float scale,
        UT_Interrupt *interrupt)
{
    if (type == GU_CAP_FACETED || type == GU_CAP_SHARED) {
        auto *copy = dynamic_cast<GEO_Face *>(face.copy(0));
        if (!copy)
            return false;
        if (side == 1)
            copy->reverse();
        return true;
    }
    const int n = face.getVertexCount();
    const CapKind kind = capKindOf(face.getTypeId());
    int d = divisions;
    if (n < 1 || d < 1 || d > GU_CAP_MAX_DIVISIONS ||
        (long long)(d + 1) * n > GU_QUADRIC_MAX_POINTS)
        return false;
    const int o = kind == CAP_LINEAR ? 2 : face.getOrder();
    if (kind == CAP_BEZIER && o > 2)
        while (d % (o - 1) != (face.isClosed() ? 0 : 1))
            d++;
    std::vector<UT_Vector4> P(size_t(n), UT_Vector4(0, 0, 0, 1));
    for (int k = 0; k < n; k++)
        P[size_t(k)] = face.getVertex(unsigned(k)).getPos();
    UT_Vector3 C, N;
    float R = 0;
    capRoundFrame(P, C, N, R);
    N *= side == 1 ? -scale : scale;
    const double delta = capAngleStep(kind, o, d);

    GU_Poll intr(interrupt);
    if (!intr.opStart("Generating Rounded Cap")) {
        intr.opEnd();
        return true;
    }
    const int closed = face.isClosed();
    GEO_Hull *hull = nullptr;
    if (kind == CAP_LINEAR)
        hull = GU_PrimMesh::build(&gdp, d + 1, n, 4, closed, 0, 1, interrupt);
    else if (kind == CAP_BEZIER)
        hull = GU_PrimBezierMesh::build(&gdp, d + 1, n, o, 3, closed, 0, 4, 1, interrupt);
    else if (auto *nc = dynamic_cast<GEO_PrimNURBCurve *>(&face))
        hull = GU_PrimNURBMesh::build(&gdp, d + 1, n, o, 3, closed, 0, nc->getEndInterpolation(),
                                      1, 4, 1, interrupt);
    if (!hull) {
        bool stopped = intr.opInterrupt() != 0;
        intr.opEnd();
        return stopped;
    }
    hull->copyAttributes(face);
    CapLines L{*hull, true};
    const int psize = gdp.pointAttribs().getDataSize(), vsize = gdp.vertexAttribs().getDataSize();
    for (int r = 0; r <= d; r++) {
        if (intr.opInterrupt())
            break;
        for (int k = 0; k < n; k++) {
            GEO_Vertex &src = face.getVertex(unsigned(k));
            GEO_Vertex &dst = L.at(unsigned(r), unsigned(k));
            if (psize > 0 && src.getPt())
                dst.getPt()->getData().copy(src.getPt()->getData(), psize);
            dst.getPt()->setPos(capRoundPoint(kind, o, r, d, delta, P[size_t(k)], C, N, R));
            dst.copyAttributes(src, vsize);
        }
    }
    intr.opEnd();
    if (auto *surf = dynamic_cast<GEO_SplineSurface *>(hull)) {
        auto *curve = dynamic_cast<GEO_Curve *>(&face);
        if (kind == CAP_NURB && curve && curve->getBasis() && surf->getUBasis())
            surf->getUBasis()->copy(*curve->getBasis());
        surf->checkRational(1);
    }
    return true;
}

} // namespace

int
GU_Detail::buildFaceCaps(GEO_Primitive *prim, const GU_CapParms &parms, UT_Interrupt *interrupt)
{
    auto *face = dynamic_cast<GEO_Face *>(prim);
    for (int side = 0; side <= 1; side++) {
        const int type = parms.type[side];
        if (type == GU_CAP_NONE)
            continue;
        if (!face || !capFace(*this, *face, side, type, parms.divisions[side], parms.scale[side],
                             interrupt))
            return 0;
    }
    return 1;
}
