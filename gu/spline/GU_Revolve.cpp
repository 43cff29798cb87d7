// Surfaces of revolution. Spline profiles are turned exactly into rational
// circles of four quarter arcs; polygons, and spline profiles on request,
// are sampled at even angles, over the full turn or an arc.

#include "gu/spline/GU_Revolve.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "gu/GU_Cap.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// A primitive whose type id has none of these bits is no profile: revolvePrimitive passes over it
// and still reports success.
const unsigned REVOLVE_FACES = 0x0f;
// Rows 0, 256, 512 and so on poll the interrupt, since the test is a zero result of row & 255.
const unsigned REVOLVE_POLL_MASK = 255;
// An interrupted revolve is reported as the cook's interruption.
enum { REVOLVE_INTERRUPTED_CODE = 5 };

// The revolve after the degrees became radians and the axis a unit vector.
struct RevolveWork {
    // A working copy: GU_Detail::revolve may lower the order and raise the divisions here, and the
    // builders must read these values, not the caller's.
    GU_RevolveParms parms;
    UT_Vector3 origin;
    UT_Vector3 dir;
    // Radians. The sampled revolve adds the profile point's own angle to both; a closed turn uses
    // a0 alone and ignores a1.
    float a0 = 0, a1 = 0;
};

// The result is false in every case, so that "return buildFailed() ? 1 : 0" records the error and
// returns 0 in one statement.
bool buildFailed()
{
    UTaddError("GU", GU_REVOLVE_ERR_BUILD);
    return false;
}

void deleteHull(GU_Detail &gdp, GEO_Primitive *hull)
{
    if (hull)
        gdp.deletePrimitive(hull, 1);
}

// Foot of the perpendicular from p to the axis. It needs dir to have unit length: with the origin
// at zero and dir (0, 1, 0), p = (3, 5, 4) has a dot product of 5 and gives (0, 5, 0).
UT_Vector3 axisPoint(const UT_Vector3 &p, const UT_Vector3 &origin, const UT_Vector3 &dir)
{
    const UT_Vector3 d = p - origin;
    return origin + dir * d.dot(dir);
}

// v scaled to length len (zero stays zero).
UT_Vector3 withLength(UT_Vector3 v, float len)
{
    // A profile point on the axis has no radius vector; the test on l keeps it from dividing by
    // zero, and its whole row then falls on the axis point.
    const float l = v.length();
    return l > 0 ? v * (len / l) : UT_Vector3(0, 0, 0);
}

// Columns of one profile point turned exactly: four quarter arcs of degree
// order - 1, each column an ordinary position with its weight.
void exactRow(const UT_Vector4 &P, const UT_Vector3 &origin, const UT_Vector3 &dir, int order,
              std::vector<UT_Vector4> &cols)
{
    // The middle control point of a rational quadratic quarter circle carries the cosine of half
    // the arc's angle, here 45 degrees, as its weight.
    static const float C2 = float(std::cos(M_PI / 4));
    const float w = P.w();
    const UT_Vector3 p(P.x(), P.y(), P.z());
    const UT_Vector3 C = axisPoint(p, origin, dir);
    const UT_Vector3 R = p - C;
    // T is R turned back by a quarter about the axis, so the first arc runs from C + T to C + R
    // and the profile point itself ends it. With R = (1, 0, 0) and dir = (0, 0, 1), T is (0, -1,
    // 0). The rescaling takes out rounding, so that both have the same length.
    const UT_Vector3 T = withLength(cross(R, dir), R.length());
    const int n = order - 1;
    // One slot more than the row needs: the first quarter is worked out with its end point
    // included, and the trailing slot is cut off at the end.
    cols.assign(size_t(4 * n + 1), UT_Vector4(0, 0, 0, 0));
    // Degree elevation blends linearly, which keeps the curve only when positions are multiplied
    // by their weights, so the three starting points are put in that form.
    auto homog = [](const UT_Vector3 &q, float wt) {
        return UT_Vector4(q.x() * wt, q.y() * wt, q.z() * wt, wt);
    };
    cols[0] = homog(C + T, w);
    cols[1] = homog(C + R + T, w * C2);
    cols[2] = homog(C + R, w);
    // Degree elevation of the quarter, in homogeneous form.
    for (int k = 3; k <= n; k++) {
        cols[size_t(k)] = cols[size_t(k - 1)];
        // Runs downwards because slot m is blended from the old slot m - 1; going upwards would
        // read values this pass has already replaced.
        for (int m = k - 1; m >= 1; m--) {
            const float a = float(m) / float(k);
            cols[size_t(m)] = cols[size_t(m - 1)] * a + cols[size_t(m)] * (1 - a);
        }
    }
    // Divides the weight back out, then places the same column in the other three quarters. The
    // quarter's end point, k = n, is left out because it is the first column of the next quarter.
    // For order 4, n is 3 and the row gets 12 columns.
    for (int k = 0; k < n; k++) {
        UT_Vector4 &h = cols[size_t(k)];
        // A zero weight makes the division give values that are not finite; revolveExact tests the
        // finished columns and gives the hull up.
        const float wk = h.w();
        const UT_Vector3 Q(h.x() / wk, h.y() / wk, h.z() / wk);
        h = UT_Vector4(Q.x(), Q.y(), Q.z(), wk);
        const UT_Vector3 Cq = axisPoint(Q, origin, dir);
        // The cross product with the axis is a quarter turn, in the same sense as the turn from T
        // to R. The half and three-quarter turns are mirror images of Q and Q1 through the axis
        // point.
        const UT_Vector3 Q1 = Cq + withLength(cross(dir, Q - Cq), (Q - Cq).length());
        const UT_Vector3 Q2 = Cq * 2.0f - Q;
        const UT_Vector3 Q3 = Cq * 2.0f - Q1;
        cols[size_t(k + n)] = UT_Vector4(Q1.x(), Q1.y(), Q1.z(), wk);
        cols[size_t(k + 2 * n)] = UT_Vector4(Q2.x(), Q2.y(), Q2.z(), wk);
        cols[size_t(k + 3 * n)] = UT_Vector4(Q3.x(), Q3.y(), Q3.z(), wk);
    }
    cols.resize(size_t(4 * n));
}

bool finitePoint(const UT_Vector4 &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) &&
           std::isfinite(p.w());
}

// Builds a hull with one row per profile vertex, the profile's basis along V and the four arcs
// along U. Null means failure; a hull already begun has been deleted by then, and revolvePrimitive
// records the error.
GEO_Hull *revolveExact(GU_Detail &gdp, const RevolveWork &work, GEO_Face *face)
{
    const int rows = face->getVertexCount();
    const int order = work.parms.order;
    // Four arcs that share their end points: order 4 gives 12 columns, order 3 gives 8.
    const int cols = 4 * (order - 1);
    auto *curve = dynamic_cast<GEO_Curve *>(face);
    if (!curve || !curve->getBasis() || rows < 1 || order < 2 ||
        (long long)rows * cols > GU_REVOLVE_MAX_VERTICES)
        return nullptr;
    const int closed = face->isClosed();
    GEO_Hull *hull = nullptr;
    GB_Basis *vTarget = nullptr;
    if (face->getTypeId() == GEOPRIMBEZCURVE) {
        // The surface is wrapped around the axis without condition, while across it follows the
        // profile's closed flag.
        auto *s = GU_PrimBezierMesh::build(&gdp, rows, cols, order, curve->getOrder(), 1, closed,
                                           work.parms.connectivity, 1);
        if (s) {
            hull = s;
            vTarget = s->getVBasis();
        }
    } else {
        const auto *nb = dynamic_cast<const GB_NURBBasis *>(curve->getBasis());
        auto *s = GU_PrimNURBMesh::build(&gdp, rows, cols, order, curve->getOrder(), 1, closed,
                                         1, nb ? nb->getEndInterpolation() : 1,
                                         work.parms.connectivity, 1);
        if (s) {
            // Four segments, one per quarter turn, each ending in a knot of
            // multiplicity order - 1.
            auto around = std::make_unique<GB_NURBBasis>(5, order - 1, order);
            // The quarter-arc basis may replace the built one only if both have the same number of
            // knots, otherwise it would not fit the columns. On this return the unique_ptr still
            // owns it and frees it.
            if (!s->getUBasis() || around->getLength() != s->getUBasis()->getLength()) {
                deleteHull(gdp, s);
                return nullptr;
            }
            // From here on the surface owns the basis.
            s->setUBasis(around.release());
            hull = s;
            vTarget = s->getVBasis();
        }
    }
    if (!hull)
        return nullptr;
    // The rows are the profile's control vertices, so they describe the profile's shape only
    // together with the profile's own knots; a negative result from the copy gives the hull up.
    if (vTarget && vTarget->copy(*curve->getBasis(), 1) < 0) {
        deleteHull(gdp, hull);
        return nullptr;
    }
    std::vector<UT_Vector4> row;
    for (int i = 0; i < rows; i++) {
        const UT_Vector4 &P = face->getVertex(unsigned(i)).getPos();
        exactRow(P, work.origin, work.dir, order, row);
        for (int j = 0; j < cols; j++) {
            // One value that is not finite discards the whole hull, so no partly placed surface is
            // handed back.
            if (!finitePoint(row[size_t(j)])) {
                deleteHull(gdp, hull);
                return nullptr;
            }
            (*hull)(unsigned(i), unsigned(j)).getPt()->setPos(row[size_t(j)]);
        }
    }
    // Has to follow the loop above, because the weights that decide whether the surface is
    // rational are stored there.
    hull->checkRational(1);
    return hull;
}

// The rotation carrying the axis onto +Z (row vectors: p * rot). Along -Z
// the half turn about X is used, which keeps the handedness of the frame.
UT_Matrix3 axisFrame(const UT_Vector3 &dir)
{
    UT_Vector3 from = dir, to(0, 0, 1);
    UT_Matrix3 rot;
    rot.identity();
    // A nonzero result means no rotation was delivered, and the matrix is set by hand to the
    // diagonal 1, -1, -1, whose determinant is +1.
    if (UT_Matrix3::rotationBetween(from, to, rot, 1)) {
        rot.identity();
        rot(1, 1) = -1;
        rot(2, 2) = -1;
    }
    return rot;
}

// Null with interrupted set means the user stopped the work; null without it means the hull could
// not be built. revolvePrimitive chooses the message by this difference.
GEO_Hull *revolveSampled(GU_Detail &gdp, const RevolveWork &work, GEO_Face *face,
                         bool &interrupted)
{
    const GU_RevolveParms &parms = work.parms;
    const int type = parms.type;
    // The closed arc wraps as well: its first column lies on the axis, and wrapping joins the
    // arc's last column back to it.
    const int wrapped = type == GU_REVOLVE_CLOSED || type == GU_REVOLVE_CLOSED_ARC;
    if (parms.divisions < 1 || parms.divisions > GU_REVOLVE_MAX_DIVISIONS)
        return nullptr;
    int cols = 0;
    switch (type) {
    // With 8 divisions the full turn has 8 columns, the open arc 9 for its two ends, and the
    // closed arc 10 with the axis column.
    case GU_REVOLVE_CLOSED: cols = parms.divisions; break;
    case GU_REVOLVE_OPEN_ARC: cols = parms.divisions + 1; break;
    case GU_REVOLVE_CLOSED_ARC: cols = parms.divisions + 2; break;
    case GU_REVOLVE_SLICED_ARC:
        // Not made: the revolve says so on the error stream and fails.
        UTerrorStream() << "Sliced arc are not handled yet." << std::flush;
        return nullptr;
    default: return nullptr;  // an unknown type
    }
    const int rows = face->getVertexCount();
    const int closed = face->isClosed();
    const unsigned typeId = face->getTypeId();
    auto *curve = dynamic_cast<GEO_Curve *>(face);
    // A Bezier hull needs whole segments around the axis: a multiple of order - 1 columns when
    // wrapped, one more when open. For order 4, an open arc of 9 columns grows to 10 and a closed
    // turn of 8 to 9. Order 2 is kept out since it fits any count, and a remainder of 1 modulo 1
    // would never come.
    if (typeId == GEOPRIMBEZCURVE && curve && curve->getOrder() > 2) {
        const int step = curve->getOrder() - 1;
        while (cols % step != (wrapped ? 0 : 1))
            cols++;
    }
    // Tested after the padding, on the final column count, and in long long so that the product
    // cannot overflow an int.
    if (rows < 1 || (long long)rows * cols > GU_REVOLVE_MAX_VERTICES)
        return nullptr;

    GEO_Hull *hull = nullptr;
    if (typeId == GEOPRIMPOLY) {
        hull = GU_PrimMesh::build(&gdp, rows, cols, parms.connectivity, wrapped, closed, 1);
    } else if (typeId == GEOPRIMNURBCURVE && curve && curve->getBasis() && parms.order >= 2) {
        const auto *nb = dynamic_cast<const GB_NURBBasis *>(curve->getBasis());
        auto *s = GU_PrimNURBMesh::build(&gdp, rows, cols, parms.order, curve->getOrder(),
                                         wrapped, closed, 0, nb ? nb->getEndInterpolation() : 1,
                                         parms.connectivity, 1);
        if (s && (!s->getVBasis() || s->getVBasis()->copy(*curve->getBasis(), 1) < 0)) {
            deleteHull(gdp, s);
            return nullptr;
        }
        hull = s;
    } else if (typeId == GEOPRIMBEZCURVE && curve && curve->getBasis()) {
        // The curve's order serves both directions, which is why the padding above counts in steps
        // of that order and not of parms.order.
        auto *s = GU_PrimBezierMesh::build(&gdp, rows, cols, curve->getOrder(), curve->getOrder(),
                                           wrapped, closed, parms.connectivity, 1);
        if (s && (!s->getVBasis() || s->getVBasis()->copy(*curve->getBasis(), 1) < 0)) {
            deleteHull(gdp, s);
            return nullptr;
        }
        hull = s;
    }
    if (!hull)
        return nullptr;

    const UT_Matrix3 rot = axisFrame(work.dir);
    UT_Matrix3 back;
    // The transpose of a rotation is its inverse, so this matrix brings the sampled points back
    // from the Z-axis frame.
    rot.transpose(back);
    UT_Interrupt *boss = parms.interrupt;
    const bool open = !boss || boss->opStart("Revolving Polys");
    for (int i = 0; i < rows && open; i++) {
        if ((unsigned(i) & REVOLVE_POLL_MASK) == 0 && boss && boss->opInterrupt()) {
            interrupted = true;
            break;
        }
        const UT_Vector4 &P = face->getVertex(unsigned(i)).getPos();
        const UT_Vector3 p = (UT_Vector3(P.x(), P.y(), P.z()) - work.origin) * rot;
        const float r = std::sqrt(p.x() * p.x() + p.y() * p.y());
        // Sampling starts at the profile point's own direction, so a start angle of 0 puts the
        // first arc column on the profile. On the axis r is 0 and the angle has no effect.
        const float phi = std::atan2(p.y(), p.x());
        const float a0 = work.a0 + phi, a1 = work.a1 + phi;
        for (int j = 0; j < cols; j++) {
            UT_Vector3 q;
            if (type == GU_REVOLVE_CLOSED_ARC && j == 0) {
                q = UT_Vector3(0, 0, p.z());
            } else {
                // The divisor fits the columns on the arc. From 0 to 90 degrees with 3 divisions,
                // the open arc gives 0, 30, 60, 90 and the closed arc the same after its axis
                // column. The closed turn divides by the full count, so the start is not repeated:
                // 4 columns give 0, 90, 180, 270.
                float angle;
                if (type == GU_REVOLVE_CLOSED)
                    angle = a0 + float(j) * (6.2831855f / float(cols));
                else if (type == GU_REVOLVE_OPEN_ARC)
                    angle = a0 + float(j) * (a1 - a0) / float(cols - 1);
                else
                    angle = a0 + float(j - 1) * (a1 - a0) / float(cols - 2);
                q = UT_Vector3(r * std::cos(angle), r * std::sin(angle), p.z());
            }
            const UT_Vector3 w = q * back + work.origin;
            const UT_Vector4 out(w.x(), w.y(), w.z(), P.w());
            if (!finitePoint(out)) {
                interrupted = false;
                // This early return has to end the operation itself, as the closing call below the
                // loop is not reached.
                if (open && boss)
                    boss->opEnd();
                deleteHull(gdp, hull);
                return nullptr;
            }
            (*hull)(unsigned(i), unsigned(j)).getPt()->setPos(out);
        }
    }
    if (open && boss)
        boss->opEnd();
    // A refused start skipped the loop and left the points unplaced, so it is treated like an
    // interruption and the hull goes.
    if (interrupted || !open) {
        interrupted = true;
        deleteHull(gdp, hull);
        return nullptr;
    }
    hull->checkRational(1);
    return hull;
}

// Row i of hull takes profile vertex i's point and vertex values; the hull
// takes the profile's primitive values.
void copyProfileValues(GU_Detail &gdp, GEO_Face *face, GEO_Hull *hull)
{
    const int pointSize = int(gdp.pointAttribs().getDataSize());
    const int vertexSize = int(gdp.vertexAttribs().getDataSize());
    if (pointSize > 0 || vertexSize > 0) {
        for (unsigned i = 0; i < hull->getNumRows(); i++) {
            const GEO_Vertex &src = face->getVertex(i);
            for (unsigned j = 0; j < hull->getNumCols(); j++) {
                GEO_Vertex &v = (*hull)(i, j);
                // A point shared by the hull and the profile already has the values and is not
                // copied onto itself.
                if (pointSize > 0 && v.getPt() && src.getPt() && v.getPt() != src.getPt())
                    v.getPt()->getData().copy(src.getPt()->getData(), pointSize);
                v.copyAttributes(src, vertexSize);
            }
        }
    }
    hull->copyAttributes(*face);
}

// 1, or 0 when the profile could not be turned (with a record).
int revolvePrimitive(GU_Detail &gdp, const RevolveWork &work, GEO_Primitive *prim,
                     const GU_CapParms &caps)
{
    if (!(prim->getTypeId() & REVOLVE_FACES))
        return 1;
    auto *face = dynamic_cast<GEO_Face *>(prim);
    if (!face)
        return 1;
    bool interrupted = false;
    GEO_Hull *hull = nullptr;
    const UT_StopTracker stops(work.parms.interrupt);
    {
        // One scope around the build, so that an interruption seen by the
        // hull builders is still known when they return nothing.
        UT_Interrupt *boss = work.parms.interrupt;
        const bool open = !boss || boss->opStart("Revolving");
        if (!open)
            interrupted = true;
        else if (prim->getTypeId() == GEOPRIMPOLY || work.parms.imperfect)
            hull = revolveSampled(gdp, work, face, interrupted);
        else
            hull = revolveExact(gdp, work, face);
        // The builders may return null without setting the flag when the stop was seen deeper
        // down; the tracker then tells a stop from a real failure.
        if (!hull && stops.stopped())
            interrupted = true;
        if (open && boss)
            boss->opEnd();
    }
    if (!hull) {
        // A build the cook's budget stopped is reported by the cook, with
        // the budget's message.
        if (interrupted && stops.cause() != UT_STOP_BUDGET)
            UTaddError("OP", REVOLVE_INTERRUPTED_CODE);
        else if (!interrupted)
            buildFailed();
        return 0;
    }
    copyProfileValues(gdp, face, hull);
    // Taken after the hull exists and before its caps, so the primitives from this index on are
    // the caps.
    const unsigned before = gdp.numPrimitives();
    // A failed cap leaves the hull standing: the profile counts as turned.
    gdp.buildEndCaps(hull, caps, work.parms.interrupt);
    if (work.parms.convertToPolygons) {
        // The group limits the conversion to this hull and its caps. If it cannot be made, the
        // hull stays unconverted and the profile still counts as turned.
        GB_PrimitiveGroup *made = gdp.primitiveGroups().newWorkingGroup("__revolve_revolve_prim__", 1);
        if (made) {
            made->add(hull);
            for (unsigned i = before; i < gdp.numPrimitives(); i++)
                made->add(gdp.primitive(i));
            GU_ConvertParms cp;
            cp.toType = GEOPRIMPOLY;
            cp.group = made;
            gdp.convert(cp);
            gdp.primitiveGroups().destroyGroup(made);
        }
    }
    return 1;
}

} // namespace

// Returns 1 when each profile was turned or passed over, else 0. The parameters are checked before
// anything is built, but the profiles are turned one by one, and a failure leaves the hulls of the
// earlier ones in the detail.
int GU_Detail::revolve(const GU_RevolveParms &parms, const GU_CapParms &caps)
{
    RevolveWork work;
    work.parms = parms;
    const float toRad = (1.0f / 180.0f) * float(M_PI);
    work.a0 = parms.startAngle * toRad;
    work.a1 = parms.endAngle * toRad;
    work.origin = UT_Vector3(parms.origin[0], parms.origin[1], parms.origin[2]);
    work.dir = UT_Vector3(parms.direction[0], parms.direction[1], parms.direction[2]);
    // A component that is not finite makes the length not finite too, so this one test covers the
    // whole direction, and the zero vector with it.
    const float len = work.dir.length();
    if (!std::isfinite(len) || len <= 0 || !std::isfinite(work.a0) || !std::isfinite(work.a1) ||
        !std::isfinite(work.origin.x()) || !std::isfinite(work.origin.y()) ||
        !std::isfinite(work.origin.z()))
        return buildFailed() ? 1 : 0;
    work.dir *= 1.0f / len;

    GU_RevolveParms &w = work.parms;
    // Too few divisions for the order lower the order; none at all give the
    // smallest revolve, order 2 over three divisions.
    if (w.divisions > GU_REVOLVE_MAX_DIVISIONS)
        return buildFailed() ? 1 : 0;
    // With 2 divisions, order 4 becomes 3. With 0 divisions it would become 1, so order 2 and 3
    // divisions are used instead. The warning names the order finally taken.
    if (w.order > w.divisions + 1) {
        w.order = w.divisions + 1;
        if (w.order < 2) {
            w.order = 2;
            w.divisions = 3;
        }
        UTaddWarning("GU", GU_REVOLVE_WARN_ORDER, std::to_string(w.order).c_str());
    }
    // Polygons do not use the order; spline hulls need one from 2 to 11.
    if (w.order > 11)
        return buildFailed() ? 1 : 0;

    // Collected before turning, because the hulls are appended to the same primitive list; with no
    // group given, a direct walk would go on into the new hulls.
    std::vector<GEO_Primitive *> profiles;
    const GEO_PrimList &list = primitives();
    for (GB_Element *e = list.head(parms.group); e; e = list.next(e, parms.group))
        profiles.push_back(static_cast<GEO_Primitive *>(e));
    for (GEO_Primitive *p : profiles)
        if (!revolvePrimitive(*this, work, p, caps))
            return 0;
    return 1;
}
