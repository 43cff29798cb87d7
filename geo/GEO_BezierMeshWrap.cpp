// Topology edits of Bezier surfaces: closing and opening a direction,
// unwrapping it into an ordinary span, joining another Bezier surface and
// cutting out the part over a parameter rectangle.
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Each edit here changes two things that must stay in step: the hull, a grid of vertices, and the
// basis of the direction picked by alongU, a row of breakpoints. A span of order k takes k - 1
// steps from line to line, so breakpoint i lies on line (k - 1) * i, and closing, opening and
// cutting count their lines from that. The shared methods take alongU, and the U and V methods
// pass 1 or 0 to them. Extraction works on a copy, unwraps it where needed, then cuts U before V
// while one point group gathers the points of the dropped lines.
const float BW_TOL = 1e-5f;

// v made unit length, unless it is tiny or already unit.
UT_Vector3 bwUnit(const UT_Vector3 &v)
{
    float l2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    // A zero vector has to come back as it is, since scaling it by 1/0 would give NaN. wrap relies
    // on this when neighbouring controls coincide or a line has a single vertex.
    if (l2 <= 1.1754944e-38f || l2 == 1)
        return v;
    float s = 1.0f / std::sqrt(l2);
    return UT_Vector3(v.x() * s, v.y() * s, v.z() * s);
}

UT_Vector3 bwXYZ(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

} // namespace

// -- Closing and opening ----------------------------------------------------------------------

void
GEO_PrimBezierMesh::wrap(int alongU, int rounded, int addControls)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b || isDegenerate() || isWrapped(alongU))
        return;
    if (alongU)
        GEO_Hull::wrapU();
    else
        GEO_Hull::wrapV();
    b->close();
    // The closing span runs from the last line back to the first, so both its ends exist already
    // and k - 2 lines between them are wanted: two for order 4, none for order 2.
    int k = b->getOrder(), n = k - 2;
    if (!addControls || n < 1)
        return;
    if (!rounded) {
        if (alongU)
            appendInterpolatedColumns(n);
        else
            appendInterpolatedRows(n);
        shapeChanged();
        return;
    }
    // Taken before the insertions, so that L is the index of the first new line and L - 1 still
    // names the old last one.
    unsigned L = lineLength(alongU);
    for (int i = 0; i < n; i++)
        if ((alongU ? GEO_Hull::insertCol(lineLength(1), 1)
                    : GEO_Hull::insertRow(lineLength(0), 1)) < 0)
            return;
    for (unsigned r = 0; r < lineCount(alongU); r++) {
        UT_Vector3 P0 = bwXYZ(lineVertex(alongU, r, 0).getPos());
        UT_Vector3 P1 = L > 1 ? bwXYZ(lineVertex(alongU, r, 1).getPos()) : P0;
        UT_Vector3 PL = bwXYZ(lineVertex(alongU, r, L - 1).getPos());
        UT_Vector3 PM = L > 1 ? bwXYZ(lineVertex(alongU, r, L - 2).getPos()) : PL;
        // The new controls continue the tangents at both ends. Each handle is 1/(k - 1) of the gap
        // long: with order 4 and a gap of 6, A lies 2 beyond the last control and B lies 2 before
        // the first.
        UT_Vector3 gap = P0 - PL;
        float d = std::sqrt(gap.x() * gap.x() + gap.y() * gap.y() + gap.z() * gap.z()) /
                  float(k - 1);
        UT_Vector3 A = PL + bwUnit(PL - PM) * d, B = P0 + bwUnit(P0 - P1) * d;
        for (int m = 0; m < n; m++) {
            GEO_Point *pt = lineVertex(alongU, r, L + unsigned(m)).getPt();
            if (!pt)
                continue;
            // Spreads the new controls evenly from A to B. Order 4 gives f = 0 and 1, so exactly A
            // and B; order 5 adds their midpoint; order 3 has one control, which lands on A.
            float f = n > 1 ? float(m) / float(n - 1) : 0;
            UT_Vector3 q = A + (B - A) * f;
            // Just x, y and z are written, so the fourth component stays as the insertion left it.
            UT_Vector4 &P = pt->getPos();
            P.x() = q.x();
            P.y() = q.y();
            P.z() = q.z();
        }
    }
    shapeChanged();
}

// Undoes wrap in one of two ways. With unwrapInstead the closing span is kept as an ordinary one,
// by repeating the first line at the end; otherwise the span is dropped, and removeControls also
// takes away the k - 2 lines that lay inside it.
void
GEO_PrimBezierMesh::open(int alongU, int unwrapInstead, int removeControls)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b || isDegenerate() || !isWrapped(alongU))
        return;
    if (unwrapInstead) {
        unwrapLine(alongU, 1);
        return;
    }
    if (alongU)
        GEO_Hull::openU();
    else
        GEO_Hull::openV();
    b->removeLastVertex(0);
    int n = b->getOrder() - 2;
    if (removeControls && n >= 1) {
        GEO_Detail *d = getDetail();
        GB_PointGroup *group = d->pointGroups().newWorkingGroup("_open_", 1);
        for (int i = 0; i < n && lineLength(alongU) > 0; i++) {
            // Read again on each pass because every deletion shortens the line. The points are put
            // in the group first, as the vertices leading to them go with the deleted line.
            unsigned last = lineLength(alongU) - 1;
            for (unsigned r = 0; r < lineCount(alongU); r++)
                if (GEO_Point *pt = lineVertex(alongU, r, last).getPt())
                    group->add(pt);
            if (alongU)
                GEO_Hull::deleteCol(last);
            else
                GEO_Hull::deleteRow(last);
        }
        d->removeUnusedPoints(group);
        d->destroyPointGroup(group);
    }
    shapeChanged();
}

int
GEO_PrimBezierMesh::unwrapLine(int alongU, int newPoints)
{
    if (!isDegenerate() && (alongU ? GEO_Hull::unrollU(0) : GEO_Hull::unrollV(0)) < 0)
        return -1;
    unsigned L = lineLength(alongU);
    if (!L || insertLine(alongU, L, newPoints) < 0)
        return -1;
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize(), psize = d->pointAttribs().getDataSize();
    for (unsigned r = 0; r < lineCount(alongU); r++) {
        // Both references are taken after the insertion, which may move the vertices. L still
        // holds the old length and so names the added line.
        GEO_Vertex &first = lineVertex(alongU, r, 0), &added = lineVertex(alongU, r, L);
        GEO_Point *src = first.getPt();
        if (!newPoints) {
            added.setPt(src);
        } else if (GEO_Point *pt = added.getPt()) {
            if (src) {
                pt->setPos(src->getPos());
                if (psize > 0 && pt->getData().data() && src->getData().data())
                    pt->copyValuesFrom(src, psize);
            }
        }
        if (vsize > 0)
            added.copyAttributes(first, vsize);
    }
    shapeChanged();
    return 0;
}

void
GEO_PrimBezierMesh::wrapU(int rounded, int addControls)
{
    wrap(1, rounded, addControls);
}

void
GEO_PrimBezierMesh::wrapV(int rounded, int addControls)
{
    wrap(0, rounded, addControls);
}

void
GEO_PrimBezierMesh::openU(int unwrapInstead, int removeControls)
{
    open(1, unwrapInstead, removeControls);
}

void
GEO_PrimBezierMesh::openV(int unwrapInstead, int removeControls)
{
    open(0, unwrapInstead, removeControls);
}

int
GEO_PrimBezierMesh::unwrapU(int newPoints)
{
    return unwrapLine(1, newPoints);
}

int
GEO_PrimBezierMesh::unwrapV(int newPoints)
{
    return unwrapLine(0, newPoints);
}

// -- Joining --------------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::attach(int alongU, const GEO_Primitive *other, int blend, float bias,
                           float tangent, int, GB_PointGroup *freedPoints)
{
    // Joining needs matching surfaces: equal orders in both directions, both open along the join,
    // and the same number of lines across it, so that each line has a partner. Anything else
    // returns -1 before either surface is touched.
    const auto *o = dynamic_cast<const GEO_PrimBezierMesh *>(other);
    if (!o || other->getTypeId() != GEOPRIMBEZSURF || !basis(1) || !basis(0) || !o->basis(1) ||
        !o->basis(0) || getUOrder() != o->getUOrder() || getVOrder() != o->getVOrder() ||
        isWrapped(alongU) || o->isWrapped(alongU) || lineCount(alongU) != o->lineCount(alongU))
        return -1;
    tangent = std::min(std::max(tangent, 0.0f), 1.0f);
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    GEO_Detail *d = getDetail();
    // Vertex attributes take precedence: point offsets are gathered just when there are no float
    // vertex attributes, so at most one of the two lists reaches subdivide.
    d->vertexAttribs().getFloatOffsets(vl);
    if (!vl.entries())
        d->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *vlp = vl.entries() ? &vl : nullptr;
    const GB_AttribOffsetList *plp = pl.entries() ? &pl : nullptr;
    auto join = [&](const GEO_Primitive *with, int bl, float ta) {
        return attachSurface(alongU, with, bl, bias, ta, 0, freedPoints);
    };
    int r;
    if (!blend || tangent == 0) {
        r = join(other, 0, tangent);
    } else if (tangent < 1) {
        // For a tangent between 0 and 1 the blend is confined to part of the end spans, by
        // splitting them first. With a last span of 2 to 3 and tangent 0.25, this surface is split
        // at 2.75; a first span of 0 to 1 on the other side is split at 0.25.
        GB_BezierBasis *b = basis(alongU);
        int B = b->getLength();
        float a0 = b->getKnot(B - 2), a1 = b->getKnot(B - 1);
        if (a1 > a0)
            subdivide(alongU, a0 + (1 - tangent) * (a1 - a0), plp, vlp);
        // The other surface is const, so a copy is split in its place and deleted after the join.
        // A surface joined to itself is split directly and must not be deleted.
        GEO_PrimBezierMesh *target =
            o == this ? this : dynamic_cast<GEO_PrimBezierMesh *>(o->copy(0));
        if (!target)
            return -1;
        // Read after the split above: when the target is this surface, that split may already have
        // changed its first span.
        const GB_BezierBasis *tb = target->basis(alongU);
        float b0 = tb->getKnot(0), b1 = tb->getKnot(1);
        if (b1 > b0)
            target->subdivide(alongU, b0 + tangent * (b1 - b0), plp, vlp);
        r = join(target, blend, tangent);
        if (target != this)
            d->deletePrimitive(target, 1);
    } else {
        // At tangent 1 the blend takes the end spans whole, so nothing is split.
        r = join(other, blend, 1);
    }
    // Profiles are carried over after a successful join, and not when the surface is joined to
    // itself, as it would then append its own profiles again.
    if (r == 0 && o != this) {
        if (alongU)
            appendProfilesU(*o);
        else
            appendProfilesV(*o);
    }
    shapeChanged();
    return r;
}

int
GEO_PrimBezierMesh::attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                            int closeKnots, GB_PointGroup *freedPoints)
{
    return attach(1, other, blend, bias, tangent, closeKnots, freedPoints);
}

int
GEO_PrimBezierMesh::attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                            int closeKnots, GB_PointGroup *freedPoints)
{
    return attach(0, other, blend, bias, tangent, closeKnots, freedPoints);
}

// -- Extraction -----------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::cut(int alongU, float lo, float hi, const GB_AttribOffsetList *list,
                        GB_PointGroup *group)
{
    // Trims one direction to lo..hi, with lo below hi. Returns 0, or -1 with the surface possibly
    // half trimmed, so extract runs it on a copy. Points of dropped lines are left in group for
    // the caller to delete, and the caller also calls shapeChanged.
    const GB_AttribOffsetList *pl = list && !list->isVertexList() ? list : nullptr;
    const GB_AttribOffsetList *vl = list && list->isVertexList() ? list : nullptr;
    // lo is split first: the break for hi goes in above it, so i0 stays a correct index.
    int i0 = subdivide(alongU, lo, pl, vl);
    int i1 = subdivide(alongU, hi, pl, vl);
    const GB_BezierBasis *b = basis(alongU);
    int B = b->getLength();
    // Without an index from subdivide, the first breakpoint not below the bound, within BW_TOL, is
    // used. The search for hi starts at i0 + 1, so at least one span is kept.
    if (i0 < 0) {
        i0 = 0;
        while (i0 < B - 1 && b->getKnot(i0) < lo - BW_TOL)
            i0++;
    }
    if (i1 < 0) {
        i1 = i0 + 1;
        while (i1 < B - 1 && b->getKnot(i1) < hi - BW_TOL)
            i1++;
    }
    if (i1 <= i0 || i1 >= B)
        return -1;
    int k = std::max(b->getOrder(), 2);
    // Holds breakpoints i0 to i1, both included. The unique_ptr frees it if the trimmed hull turns
    // out not to fit.
    std::unique_ptr<GB_BezierBasis> nb(
        new GB_BezierBasis(b->knots().data() + i0, i1 - i0 + 1, k));
    if (alongU)
        GEO_Hull::openU();
    else
        GEO_Hull::openV();
    auto dropLine = [&](unsigned at) {
        for (unsigned r = 0; r < lineCount(alongU); r++)
            if (GEO_Point *pt = lineVertex(alongU, r, at).getPt())
                group->add(pt);
        if (alongU)
            GEO_Hull::deleteCol(at);
        else
            GEO_Hull::deleteRow(at);
    };
    // The end is trimmed before the front, because dropping front lines would shift the index d *
    // i1. With order 4, 10 lines, i0 = 1 and i1 = 2, the end is cut back to 7 lines, then 3 go
    // from the front, leaving the 4 lines of one span.
    int d = k - 1;
    while (int(lineLength(alongU)) > d * i1 + 1)
        dropLine(lineLength(alongU) - 1);
    for (int i = 0; i < d * i0 && lineLength(alongU) > 0; i++)
        dropLine(0);
    // The line count must suit the new basis before it replaces the old one; release then hands
    // its ownership to the surface.
    if (!nb->isValid(int(lineLength(alongU)), 0))
        return -1;
    if (alongU)
        setUBasis(nb.release());
    else
        setVBasis(nb.release());
    return 0;
}

// Returns a new surface over the rectangle and leaves this one as it is, or null if the rectangle
// is empty or reaches outside the domain, or a step fails.
GEO_PrimBezierMesh *
GEO_PrimBezierMesh::extract(float uMin, float uMax, float vMin, float vMax) const
{
    float u0, u1, v0, v1;
    if (!basis(1) || !basis(0) || !getUDomain(u0, u1) || !getVDomain(v0, v1))
        return nullptr;
    // Written as a negated condition so that a NaN bound, which fails every comparison, is
    // rejected too.
    if (!(uMin < uMax && uMin >= u0 && uMax <= u1 && vMin < vMax && vMin >= v0 && vMax <= v1))
        return nullptr;
    GEO_Detail *d = getDetail();
    auto *c = dynamic_cast<GEO_PrimBezierMesh *>(copy(0));
    if (!c)
        return nullptr;
    if (c->isWrappedU() && std::fabs(uMax - u1) <= BW_TOL)
        c->unwrapLine(1, 1);
    if (c->isWrappedV() && std::fabs(vMax - v1) <= BW_TOL)
        c->unwrapLine(0, 1);
    // The range covers the whole domain, so there is nothing to cut. A direction that was closed
    // has been unwrapped by now, so the result is open.
    if (!c->isWrappedU() && !c->isWrappedV() && std::fabs(uMin - u0) <= BW_TOL &&
        std::fabs(uMax - u1) <= BW_TOL && std::fabs(vMin - v0) <= BW_TOL &&
        std::fabs(vMax - v1) <= BW_TOL)
        return c;
    GB_PointGroup *group = d->pointGroups().newWorkingGroup("_geo_surface_extract_", 1);
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    d->vertexAttribs().getFloatOffsets(vl);
    if (!vl.entries())
        d->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *list = vl.entries() ? &vl : (pl.entries() ? &pl : nullptr);
    // If the U cut fails, the V cut is not tried. Both fill the same group, so one deletion clears
    // up after either outcome.
    if (c->cut(1, uMin, uMax, list, group) < 0 || c->cut(0, vMin, vMax, list, group) < 0) {
        // The lines cut away were the copy's own points: no primitive uses
        // them any more, so left behind they would stay in the detail as
        // stray points after the failed extraction.
        d->deletePoints(*group, 1);
        d->destroyPointGroup(group);
        d->deletePrimitive(c, 1);
        return nullptr;
    }
    d->deletePoints(*group, 1);
    d->destroyPointGroup(group);
    c->shapeChanged();
    return c;
}
