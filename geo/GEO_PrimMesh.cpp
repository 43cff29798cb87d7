/*
 * Evaluates a polygon mesh and edits its grid: moving points and iso-lines, joining meshes,
 * subdividing spans and opening a wrapped direction. The paired U and V edits share one worker
 * that takes an alongU flag, and the helpers at the top turn that flag into rows or columns. New
 * lines come from the hull, either at a parameter (refineAt) or at an index (insertLine); after an
 * insertion by index, the code here fills in the new points and vertices. An insertion makes
 * earlier counts and indices along that direction stale, while the count across stays valid.
 */
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_Detail.h"

#include <algorithm>
#include <cmath>

namespace {

// Vertex (line, idx): along U the line is a row and idx a column.
inline GEO_Vertex &at(GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

inline const GEO_Vertex &at(const GEO_Hull &h, int alongU, unsigned line, unsigned idx)
{
    return alongU ? h(line, idx) : h(idx, line);
}

// A hull of 3 rows and 5 columns counts 5 along U and 3 along V.
inline unsigned countAlong(const GEO_Hull &h, int alongU)
{
    return alongU ? h.getNumCols() : h.getNumRows();
}

// Inserting along the direction leaves this count alone, so a worker may read it before refining
// and go on using it.
inline unsigned countAcross(const GEO_Hull &h, int alongU)
{
    return alongU ? h.getNumRows() : h.getNumCols();
}

inline int wrappedAlong(const GEO_Hull &h, int alongU)
{
    return alongU ? h.isWrappedU() : h.isWrappedV();
}

// A vertex without a point is skipped, and the w of the position is left as it was.
void movePt(GEO_Vertex &v, const UT_Vector3 &d)
{
    if (GEO_Point *p = v.getPt()) {
        UT_Vector4 &pos = p->getPos();
        pos.x() += d.x();
        pos.y() += d.y();
        pos.z() += d.z();
    }
}

// Parameter insertion through the hull's forms, with or without a list.
int refineAt(GEO_Hull &h, int alongU, float u, const GB_AttribOffsetList *list, int count)
{
    if (alongU)
        return list ? h.refineU(u, *list, count) : h.refineU(u, count);
    return list ? h.refineV(u, *list, count) : h.refineV(u, count);
}

// An index equal to the present count along appends after the last line. Callers treat a negative
// result as failure.
int insertLine(GEO_Hull &h, int alongU, unsigned index, int newPoints)
{
    return alongU ? h.insertCol(index, newPoints) : h.insertRow(index, newPoints);
}

} // namespace

// Takes u and v in the unit domain and maps them to the hull's real domain first. The explicit
// GEO_Hull:: calls the base version directly, which has its arguments in another order.
int
GEO_PrimMesh::evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const
{
    float ru, rv;
    unitToRealDomain(u, v, ru, rv);
    return GEO_Hull::evaluate(ru, rv, pos, du, dv);
}

int
GEO_PrimMesh::evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                     const GB_AttribOffsetList &list, float u, float v, int du,
                                     int dv) const
{
    float ru, rv;
    unitToRealDomain(u, v, ru, rv);
    return GEO_Hull::evaluateWithAttributes(ru, rv, pos, values, list, du, dv);
}

int
GEO_PrimMesh::evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const
{
    if (uIndex < 0 || vIndex < 0)
        return -1;
    // getVertex takes the row first, so the V index leads. A vertex without a point gives -1 and
    // leaves pos untouched.
    const GEO_Vertex &v = getVertex(unsigned(vIndex), unsigned(uIndex));
    if (!v.getPt())
        return -1;
    pos = v.getPos();
    return 0;
}

// -- Moving iso-lines and points ----------------------------------------------------

int
GEO_PrimMesh::moveIsoparm(int alongU, float u, const UT_Vector3 &delta,
                          const GB_AttribOffsetList *attribs, float sharpness)
{
    int n = int(countAlong(*this, alongU));
    unsigned lines = countAcross(*this, alongU);
    if (n <= 0 || !lines)
        return -1;
    int i0, i1;
    // f tells how far u lies from line i0 towards line i1: 0 is exactly on i0, 1 exactly on i1.
    float f = splitSimple(u, n - 1, wrappedAlong(*this, alongU), i0, i1);
    // Any nonzero sharpness, negative included, inserts a new line at u and moves it alone, so the
    // neighbouring lines stay put. If u already sits on a line there is nothing to insert and the
    // plain move below does the work.
    if (sharpness != 0 && f != 0 && f != 1) {
        int idx = refineAt(*this, alongU, u, attribs, 0);
        if (idx < 0)
            return -1;
        for (unsigned r = 0; r < lines; r++)
            movePt(at(*this, alongU, r, unsigned(idx)), delta);
        return idx;
    }
    for (unsigned r = 0; r < lines; r++) {
        if (f != 1)
            movePt(at(*this, alongU, r, unsigned(i0 % n)), delta);
        if (f != 0)
            movePt(at(*this, alongU, r, unsigned(i1 % n)), delta);
    }
    return i0;
}

int
GEO_PrimMesh::moveUIsoparm(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                           float sharpness, float)
{
    return moveIsoparm(1, u, delta, attribs, sharpness);
}

int
GEO_PrimMesh::moveVIsoparm(float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                           float sharpness, float)
{
    return moveIsoparm(0, v, delta, attribs, sharpness);
}

int
GEO_PrimMesh::movePoint(float u, float v, const UT_Vector3 &delta,
                        const GB_AttribOffsetList *attribs, float uSharpness, float vSharpness,
                        float, float)
{
    // Moves the one, two or four grid points around (u, v), or fewer where an insertion gives the
    // spot a line of its own. An empty mesh counts as success.
    int cols = int(getNumCols()), rows = int(getNumRows());
    if (!cols || !rows)
        return 0;
    int c0, c1, r0, r1;
    float fu = splitSimple(u, cols - 1, isWrappedU(), c0, c1);
    float fv = splitSimple(v, rows - 1, isWrappedV(), r0, r1);
    int insU = 0, insV = 0;
    // Here only a positive sharpness inserts. If the refine fails, insU stays 0 and the move falls
    // back to both neighbouring columns.
    if (uSharpness > 0 && fu != 0 && fu != 1) {
        int k = refineAt(*this, 1, u, attribs, 0);
        if (k >= 0) {
            c0 = k;
            insU = 1;
        }
    }
    // Inserting a row does not shift columns, so the c0 found above still holds.
    if (vSharpness > 0 && fv != 0 && fv != 1) {
        int k = refineAt(*this, 0, v, attribs, 0);
        if (k >= 0) {
            r0 = k;
            insV = 1;
        }
    }
    // The modulo below needs the counts as they are after the insertions.
    cols = int(getNumCols());
    rows = int(getNumRows());
    int cs[2], nc = 0, rs[2], nr = 0;
    // Picks the columns to move: an inserted one alone, c0 alone for fu of 0, c1 alone for fu of
    // 1, otherwise both. The rows follow the same rule, so fu of 0.4 and fv of 0 with no insertion
    // move two points.
    if (fu != 1 || insU)
        cs[nc++] = c0;
    if (fu != 0 && !insU)
        cs[nc++] = c1;
    if (fv != 1 || insV)
        rs[nr++] = r0;
    if (fv != 0 && !insV)
        rs[nr++] = r1;
    for (int i = 0; i < nr; i++)
        for (int j = 0; j < nc; j++)
            movePt((*this)(unsigned(rs[i] % rows), unsigned(cs[j] % cols)), delta);
    return 0;
}

// -- Attaching ----------------------------------------------------------------------

int
GEO_PrimMesh::attach(int alongU, const GEO_Primitive *other, int blend, float weight,
                     float bias, GB_PointGroup *seamPoints)
{
    const GEO_PrimMesh *o =
        other && other->getTypeId() == GEOPRIMMESH ? dynamic_cast<const GEO_PrimMesh *>(other)
                                                   : nullptr;
    // Only two unwrapped meshes with equal counts across can be joined, since line r of one
    // continues as line r of the other. Passing this mesh itself is allowed and closes it into a
    // ring.
    if (!o || wrappedAlong(*o, alongU) || wrappedAlong(*this, alongU) ||
        countAcross(*o, alongU) != countAcross(*this, alongU) || !countAlong(*this, alongU))
        return -1;
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList pl(GB_DICT_POINT, 0);
    d->pointAttribs().getFloatOffsets(pl);
    // A null list makes refineAt take the form without attributes.
    const GB_AttribOffsetList *plist = pl.entries() ? &pl : nullptr;
    bias = bias < 0 ? 0 : (bias > 1 ? 1 : bias);
    unsigned lines = countAcross(*this, alongU);
    // Appends src's lines, beginning at from, as new lines with their own points. It is not used
    // with this mesh as src; that case wraps instead.
    auto appendCopies = [&](const GEO_PrimMesh &src, unsigned from) {
        unsigned n = countAlong(src, alongU);
        for (unsigned c = from; c < n; c++) {
            unsigned idx = countAlong(*this, alongU);
            if (insertLine(*this, alongU, idx, 1) < 0)
                return;
            for (unsigned r = 0; r < lines; r++)
                d->copyVertex(&at(*this, alongU, r, idx), &at(src, alongU, r, c), 0);
        }
    };
    auto wrap = [&]() {
        if (alongU)
            wrapU(1, 0);
        else
            wrapV(1, 0);
    };
    // Without a blend the lines are kept as they are: the other mesh is appended whole, or this
    // one is simply wrapped.
    if (!blend || bias == 0) {
        if (o == this)
            wrap();
        else
            appendCopies(*o, 0);
        return 0;
    }
    const GEO_PrimMesh *target = o;
    GEO_PrimMesh *made = nullptr;
    // A bias under 1 narrows the blend by adding a line close to the seam on each side. With 5
    // columns and a bias of 0.25 the new lines go in at 3.75 here and at 0.25 on the other mesh; a
    // bias of 1 blends the existing end lines over their full spans.
    if (bias < 1) {
        float last = float(countAlong(*this, alongU)) - 1;
        refineAt(*this, alongU, last - bias, plist, 0);
        GEO_PrimMesh *t = nullptr;
        if (o == this) {
            t = this;
        } else {
            // The other mesh is const and must keep its shape, so a temporary copy is refined in
            // its place and deleted at the end.
            made = dynamic_cast<GEO_PrimMesh *>(o->copy(0));
            if (!made)
                return -1;
            t = made;
        }
        // When the mesh joins itself, the far end has to be refined first: a line inserted near
        // the start would shift the parameter computed from last.
        refineAt(*t, alongU, bias, plist, 0);
        target = t;
    }
    weight = weight < 0 ? 0 : (weight > 1 ? 1 : weight);
    // Read again because the refine above may have added a line. This last line is blended with
    // the target's first and becomes the seam.
    unsigned lastIdx = countAlong(*this, alongU) - 1;
    for (unsigned r = 0; r < lines; r++)
        d->lerpVertex(&at(*this, alongU, r, lastIdx), &at(*target, alongU, r, 0), weight, plist,
                      nullptr);
    if (o == this) {
        if (seamPoints)
            for (unsigned r = 0; r < lines; r++)
                if (GEO_Point *p = at(*this, alongU, r, 0).getPt())
                    seamPoints->add(p);
        if (alongU)
            deleteCol(0);
        else
            deleteRow(0);
        wrap();
        return 0;
    }
    appendCopies(*target, 1);
    if (made)
        d->deletePrimitive(made, 1);
    return 0;
}

int
GEO_PrimMesh::attachU(const GEO_Primitive *other, int blend, float weight, float bias, int,
                      GB_PointGroup *seamPoints)
{
    return attach(1, other, blend, weight, bias, seamPoints);
}

int
GEO_PrimMesh::attachV(const GEO_Primitive *other, int blend, float weight, float bias, int,
                      GB_PointGroup *seamPoints)
{
    return attach(0, other, blend, weight, bias, seamPoints);
}

// -- Span subdivision ---------------------------------------------------------------

void
GEO_PrimMesh::subdivideSpans(int alongU, const GB_AttribOffsetList *list, int divisions)
{
    if (divisions < 1)
        return;
    float mn, mx;
    if (alongU)
        getUDomain(mn, mx);
    else
        getVDomain(mn, mx);
    // Number of equal steps across the domain: 4 columns with 1 division give 3 * 2 = 6. The
    // product is formed in 64 bits so that large inputs reach the range check intact; under 2
    // steps there is nothing to insert.
    int64_t n = (int64_t(countAlong(*this, alongU)) - 1) * (int64_t(divisions) + 1);
    if (n < 2 || n > 10000000)
        return;
    float step = float((double(mx) - double(mn)) / double(n));
    float p = mn + step;
    for (int64_t k = 1; k <= n - 1; k++) {
        // Multiples of divisions + 1 stand for lines that already exist. In the 6-step example k
        // of 1, 3 and 5 insert, and 2 and 4 are passed over.
        if (k % (divisions + 1)) {
            refineAt(*this, alongU, p, list, 1);
            p += 1;
        }
        p += step;
    }
}

void
GEO_PrimMesh::subdivideUSpans(int divisions)
{
    subdivideSpans(1, nullptr, divisions);
}

void
GEO_PrimMesh::subdivideUSpans(const GB_AttribOffsetList &list, int divisions)
{
    subdivideSpans(1, &list, divisions);
}

void
GEO_PrimMesh::subdivideVSpans(int divisions)
{
    subdivideSpans(0, nullptr, divisions);
}

void
GEO_PrimMesh::subdivideVSpans(const GB_AttribOffsetList &list, int divisions)
{
    subdivideSpans(0, &list, divisions);
}

// -- Unrolling ----------------------------------------------------------------------

int
GEO_PrimMesh::unroll(int alongU, int newPoints)
{
    if (!isDegenerate()) {
        int r = alongU ? GEO_Hull::unrollU(newPoints) : GEO_Hull::unrollV(newPoints);
        if (r < 0)
            return -1;
    }
    unsigned idx = countAlong(*this, alongU);
    if (insertLine(*this, alongU, idx, newPoints) < 0 || !idx)
        return 0;
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    for (unsigned r = 0; r < countAcross(*this, alongU); r++) {
        GEO_Vertex &nv = at(*this, alongU, r, idx);
        GEO_Vertex &v0 = at(*this, alongU, r, 0);
        // With newPoints 0 both ends share the same points and still move together. Otherwise the
        // new points take over position and attributes, and the ends can part.
        if (!newPoints) {
            nv.setPt(v0.getPt());
        } else if (nv.getPt() && v0.getPt()) {
            nv.getPt()->setPos(v0.getPos());
            if (psize > 0 && nv.getPt()->getData().data() && v0.getPt()->getData().data())
                nv.getPt()->copyValuesFrom(v0.getPt(), psize);
        }
        nv.copyAttributes(v0, vsize);
    }
    return 0;
}

int
GEO_PrimMesh::unrollU(int newPoints)
{
    return unroll(1, newPoints);
}

int
GEO_PrimMesh::unrollV(int newPoints)
{
    return unroll(0, newPoints);
}

// -- Refining by the longest spans --------------------------------------------------

namespace {

// Finds the span with the greatest squared length in any line across and returns the index of its
// first line. The range runs from first up to but not including last. Zero-length spans never win,
// so fully coincident points give -1.
int longestSpan(const GEO_Hull &h, int alongU, float &len, int first, int last)
{
    len = 0;
    int ans = -1;
    int n = int(countAlong(h, alongU));
    int lines = int(countAcross(h, alongU));
    if (!n || !lines)
        return -1;
    if (first < 0)
        first = 0;
    if (last > n)
        last = n;
    for (int r = lines - 1; r >= 0; r--)
        for (int c = first; c < last; c++) {
            const GEO_Vertex &a = at(h, alongU, unsigned(r), unsigned(c));
            const GEO_Vertex &b = at(h, alongU, unsigned(r), unsigned((c + 1) % n));
            if (!a.getPt() || !b.getPt())
                continue;
            const UT_Vector4 &p = a.getPos(), &q = b.getPos();
            float dx = q.x() - p.x(), dy = q.y() - p.y(), dz = q.z() - p.z();
            float d2 = dx * dx + dy * dy + dz * dz;
            // The strict test keeps the first of equal spans, with the lines across visited from
            // the highest down.
            if (d2 > len) {
                len = d2;
                ans = c;
            }
        }
    return ans;
}

} // namespace

int
GEO_PrimMesh::findLongestColumnSpan(float &maxLength2, int first, int last) const
{
    return longestSpan(*this, 1, maxLength2, first, last);
}

int
GEO_PrimMesh::findLongestRowSpan(float &maxLength2, int first, int last) const
{
    return longestSpan(*this, 0, maxLength2, first, last);
}

int
GEO_PrimMesh::refineSpans(int alongU, int count, int first, int last)
{
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList pl(GB_DICT_POINT, 0);
    d->pointAttribs().getFloatOffsets(pl);
    int n = int(countAlong(*this, alongU));
    int add;
    // A negative count is a number of lines to add, a positive one the total wanted: with 4
    // columns, 6 and -2 both add two. INT32_MIN cannot be negated in an int, so it is set to the
    // limit.
    if (count < 0)
        add = count == INT32_MIN ? 1000000 : -count;
    else if (count < n)
        return -1;
    else if (count == n)
        return 0;
    else
        add = count - n;
    if (add > 1000000)
        return -1;
    if (first < 0)
        first = 0;
    // An open mesh has n - 1 spans, a wrapped one n.
    if (last < 0)
        last = n - 1 + wrappedAlong(*this, alongU);
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    // The search is repeated for every line because a split changes the lengths. Spans of 4 and 3
    // first become 2, 2 and 3, and then the 3 is split.
    for (int k = 0; k < add; k++) {
        float len;
        int i = alongU ? findLongestColumnSpan(len, first, last)
                       : findLongestRowSpan(len, first, last);
        if (i < 0)
            return -1;
        int cur = int(countAlong(*this, alongU));
        int idx, far;
        if (i == cur - 1) {
            idx = cur;
            far = 0;
        } else {
            idx = i + 1;
            far = i + 2;
        }
        if (insertLine(*this, alongU, unsigned(idx), 1) < 0)
            return -1;
        for (unsigned r = 0; r < countAcross(*this, alongU); r++) {
            GEO_Vertex &a = at(*this, alongU, r, unsigned(i));
            GEO_Vertex &b = at(*this, alongU, r, unsigned(far));
            GEO_Vertex &nv = at(*this, alongU, r, unsigned(idx));
            GEO_Point *np = nv.getPt();
            if (!np || !a.getPt() || !b.getPt())
                continue;
            UT_Vector4 p;
            for (int q = 0; q < 4; q++)
                p[q] = 0.5f * (a.getPos()[q] + b.getPos()[q]);
            np->setPos(p);
            GB_AttributeData &nd = np->getData();
            if (psize > 0 && nd.data() && a.getPt()->getData().data() &&
                b.getPt()->getData().data()) {
                // Floats become the average of both neighbours: copy a, halve, add half of b.
                // Point data that is not float keeps a's value.
                nd.copy(a.getPt()->getData(), psize);
                nd.scaleFloats(0.5f, pl);
                nd.addScaled(b.getPt()->getData(), pl, 0.5f);
            }
            nv.copyAttributes(a, vsize);
        }
        // The split turned one span into two, so the range grows to keep covering the same
        // stretch.
        last++;
    }
    return 0;
}

int
GEO_PrimMesh::refineColumns(int cols, int first, int last)
{
    return refineSpans(1, cols, first, last);
}

int
GEO_PrimMesh::refineRows(int rows, int first, int last)
{
    return refineSpans(0, rows, first, last);
}
