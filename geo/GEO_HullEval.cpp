// Hull evaluation, normals, bounding volumes, edges, the edge cut and
// homogenising.
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Hull.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_BitArray.h"
#include "util/UT_LinkList.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace {

// tangentAt uses this for two tests: how close a fraction must be to 0 or 1 to count as lying on a
// grid line, and how small a difference must be on all three axes to count as none.
const float theTol = 0.00001f;

// Floors x twice over: as a float through fl, from which the caller takes the fraction, and as an
// int for indexing. Converting a NaN or an out-of-range float to int is undefined in C++, so NaN
// gives 0 in both and large magnitudes are pinned to plus or minus 1000000000, while fl keeps the
// true floor.
int floorInt(float x, float &fl)
{
    if (!(x == x)) {
        fl = 0;
        return 0;
    }
    fl = std::floor(x);
    if (fl > 1e9f)
        return 1000000000;
    if (fl < -1e9f)
        return -1000000000;
    return int(fl);
}

// Adds one directed edge p to q to a running polygon normal, so a caller must go round the whole
// loop before n means anything. The length comes out as twice the area, and the direction opposes
// the right-hand rule: the unit square (0,0), (1,0), (1,1), (0,1) in the xy plane sums to z = -2.
// Swapping p and q negates the term, which lets edges shared by neighbouring cells cancel.
void addLoop(UT_Vector3 &n, const UT_Vector4 &p, const UT_Vector4 &q)
{
    n.x() += (q.y() - p.y()) * (q.z() + p.z());
    n.y() += (q.x() + p.x()) * (q.z() - p.z());
    n.z() += (q.x() - p.x()) * (p.y() + q.y());
}

float length2(const UT_Vector3 &v)
{
    return v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
}

// Vectors whose squared length is at or below FLT_MIN are left as they are, so a degenerate normal
// stays near zero and no division by zero takes place.
void normalizeIf(UT_Vector3 &v)
{
    float l2 = length2(v);
    if (l2 > FLT_MIN && l2 != 1.0f)
        v *= 1.0f / std::sqrt(l2);
}

} // namespace

// -- Parameter splitting ------------------------------------------------------------

float
GEO_Hull::splitParameter(float x, int lo, int hi, int wrapped, int &i0, int &i1)
{
    // With lo 0 and hi 3, x = 5.25 gives i0 1, i1 2 and fraction 0.25 when wrapped, but i0 3, i1 3
    // and fraction 0 when not. Both indices always end up within lo..hi as long as that range
    // holds at least one index.
    float fl;
    i0 = floorInt(x, fl);
    // The fraction is taken before i0 is wrapped or clamped; wrapping moves the index by whole
    // turns and so leaves the fraction valid.
    float f = (x == x) ? x - fl : 0.0f;
    int n = hi - lo + 1;
    // An empty range would make the remainders below divide by zero.
    if (n < 1) {
        i0 = i1 = lo;
        return 0;
    }
    if (i0 > hi) {
        if (wrapped)
            i0 = lo + (i0 - lo) % n;
        else {
            i0 = hi;
            f = 0;
        }
    } else if (i0 < lo) {
        if (wrapped) {
            // The remainder of a negative number is zero or negative in C++, hence the correction.
            // For 0..3 wrapped, x = -0.25 floors to -1 with fraction 0.75; -1 % 4 is -1, which
            // becomes 3, so the blend runs from index 3 to index 0.
            int m = (i0 - lo) % n;
            if (m < 0)
                m += n;
            i0 = lo + m;
        } else {
            i0 = lo;
            f = 0;
        }
    }
    // The upper neighbour of the last index is the first one on a wrapped range. On an open range
    // it is the last index itself, so the blend there has the same value at both ends.
    i1 = i0 + 1;
    if (i1 > hi)
        i1 = wrapped ? lo : hi;
    return f;
}

// Unlike splitParameter this clamps the index even when wrapped; wrapping affects only the
// neighbour i1. The fraction is measured from the clamped index, so it leaves 0..1 when x is
// outside the range: x = -0.5 gives i0 0 and -0.5.
float
GEO_Hull::splitSimple(float x, int hi, int wrapped, int &i0, int &i1)
{
    float fl;
    i0 = floorInt(x, fl);
    if (i0 > hi)
        i0 = hi;
    if (i0 < 0)
        i0 = 0;
    i1 = i0 + 1;
    if (i1 > hi)
        i1 = wrapped ? 0 : hi;
    return x - float(i0);
}

// -- Domains --------------------------------------------------------------------------

void
GEO_Hull::unitToRealDomain(float u, float v, float &ru, float &rv) const
{
    // Unit values are clamped first, so the result never leaves the hull's domain.
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    // The real domain counts cells, so a wrapped direction is one longer for its closing cell: 4
    // columns span 0..3 open and 0..4 wrapped. The sum relies on isWrappedU() being exactly 0 or
    // 1, and the cast to int keeps the subtraction signed for a hull without columns.
    ru = u * float(int(getNumCols()) - 1 + isWrappedU());
    rv = v * float(int(getNumRows()) - 1 + isWrappedV());
}

// Inverse of unitToRealDomain for values inside the domain; values outside are clamped to its ends
// first.
void
GEO_Hull::realToUnitDomain(float u, float v, float &uu, float &uv) const
{
    float lu = float(int(getNumCols()) - 1 + isWrappedU());
    float lv = float(int(getNumRows()) - 1 + isWrappedV());
    u = u < 0 ? 0 : (u > lu ? lu : u);
    v = v < 0 ? 0 : (v > lv ? lv : v);
    // A direction with no cells, such as a single open column, has length 0 and maps to 0 instead
    // of dividing by it.
    uu = lu > 0 ? u / lu : 0;
    uv = lv > 0 ? v / lv : 0;
}

// Passes on the same extent that unitToRealDomain scales by, so the sequence and the single-value
// conversion share one domain.
void
GEO_Hull::unitToRealSequenceU(const float *unit, float *real, int n) const
{
    GEOunitToRealSequence(float(int(getNumCols()) - 1 + isWrappedU()), unit, real, n);
}

void
GEO_Hull::unitToRealSequenceV(const float *unit, float *real, int n) const
{
    GEOunitToRealSequence(float(int(getNumRows()) - 1 + isWrappedV()), unit, real, n);
}

// Gives the domain as floats and returns its length, which is also the number of cells along u.
int
GEO_Hull::getUDomain(float &min, float &max) const
{
    int l = int(getNumCols()) - 1 + isWrappedU();
    min = 0;
    max = float(l);
    return l;
}

int
GEO_Hull::getVDomain(float &min, float &max) const
{
    int l = int(getNumRows()) - 1 + isWrappedV();
    min = 0;
    max = float(l);
    return l;
}

// The upper limit counts the closing step of a wrapped hull: 4 wrapped columns give 0..4, and
// index 4 stands for column 0 again. Reduce an index by the column count before using it on the
// grid.
int
GEO_Hull::getUIndexRange(int &min, int &max) const
{
    min = 0;
    max = int(getNumCols()) - 1 + isWrappedU();
    return max;
}

int
GEO_Hull::getVIndexRange(int &min, int &max) const
{
    min = 0;
    max = int(getNumRows()) - 1 + isWrappedV();
    return max;
}

// Gives the unit-sized cell around (u, v) in real parameters. A value on a grid line belongs to
// the cell above it, so u = 2 gives 2..3, and nothing is clamped to the domain.
int
GEO_Hull::getParameterCell(float u, float v, float &uLow, float &uHigh, float &vLow,
                           float &vHigh) const
{
    uLow = std::floor(u);
    uHigh = uLow + 1;
    vLow = std::floor(v);
    vHigh = vLow + 1;
    return 1;
}

// Distance between two real-domain parameters, going the short way round in each wrapped
// direction. Both points are expected to lie within the domain.
float
GEO_Hull::parametricDistance(float ua, float va, float ub, float vb) const
{
    float r0u, r0v, r1u, r1v;
    unitToRealDomain(0, 0, r0u, r0v);
    unitToRealDomain(1, 1, r1u, r1v);
    float du = ua - ub, dv = va - vb;
    if (isWrappedU()) {
        du = std::fabs(du);
        // The unit corners mapped to the real domain give the length of one full turn. With 4
        // wrapped columns, u values 0.5 and 3.75 are 3.25 apart directly but 0.75 across the seam,
        // so 0.75 is used.
        float lu = r1u - r0u;
        if (lu - du <= du)
            du = lu - du;
    }
    if (isWrappedV()) {
        dv = std::fabs(dv);
        float lv = r1v - r0v;
        if (lv - dv <= dv)
            dv = lv - dv;
    }
    return std::sqrt(du * du + dv * dv);
}

// -- Evaluation ---------------------------------------------------------------------

float
GEO_Hull::tangentAt(float u, float v, UT_Vector4 &pos, int alongU) const
{
    int rows = int(getNumRows()), cols = int(getNumCols());
    int c0, c1, r0, r1;
    float fu = splitParameter(u, 0, cols - 1, isWrappedU(), c0, c1);
    float fv = splitParameter(v, 0, rows - 1, isWrappedV(), r0, r1);
    // Work in (line, index) terms: the index runs along the tangent's
    // direction, the line across it.
    int n = alongU ? cols : rows;
    int wrapped = alongU ? isWrappedU() : isWrappedV();
    int i0 = alongU ? c0 : r0, i1 = alongU ? c1 : r1;
    int l0 = alongU ? r0 : c0, l1 = alongU ? r1 : c1;
    float fi = alongU ? fu : fv, fl = alongU ? fv : fu;
    // Off a grid line of the differentiated direction only: moving the
    // other direction's index would blend the wrong line.
    if (std::fabs(fi) < theTol) {
        if (i0 > 0)
            i0--;
        else if (wrapped)
            i0 = n - 1;
    } else if (std::fabs(fi - 1) < theTol) {
        if (i0 < n - 1)
            i0++;
        else if (wrapped)
            i0 = 0;
    }
    // Swaps the arguments so that the code below need not care whether the line is a row or a
    // column.
    auto at = [&](int line, int idx) -> const UT_Vector4 & {
        const GEO_Vertex &vx = alongU ? myMatrix(unsigned(line), unsigned(idx))
                                      : myMatrix(unsigned(idx), unsigned(line));
        return vx.getPos();
    };
    // Sets d to the step from index a to index b and answers whether it is large enough to give a
    // direction.
    auto diff = [&](int a, int b, UT_Vector3 &d) {
        const UT_Vector4 &pa0 = at(l0, a), &pa1 = at(l1, a);
        const UT_Vector4 &pb0 = at(l0, b), &pb1 = at(l1, b);
        for (int q = 0; q < 3; q++)
            d[q] = ((1 - fl) * pb0[q] + fl * pb1[q]) - ((1 - fl) * pa0[q] + fl * pa1[q]);
        return !(d.x() > -theTol && d.x() < theTol && d.y() > -theTol && d.y() < theTol &&
                 d.z() > -theTol && d.z() < theTol);
    };
    UT_Vector3 d(0, 0, 0);
    int found = diff(i0, i1, d);
    int first1 = i1;
    // Coinciding points give no direction, so the upper index moves on until the positions differ.
    // The count of tries stops a wrapped hull whose points all coincide from circling forever; an
    // open one stops at its end.
    for (int tries = 0; !found && tries < n; tries++) {
        if (i1 + 1 < n)
            i1++;
        else if (wrapped)
            i1 = 0;
        else
            break;
        found = diff(i0, i1, d);
    }
    if (!found) {
        // Nothing was found ahead, so the upper index goes back to where it started and the lower
        // one searches backwards instead.
        i1 = first1;
        for (int tries = 0; !found && tries < n; tries++) {
            if (i0 > 0)
                i0--;
            else if (wrapped)
                i0 = n - 1;
            else
                break;
            found = diff(i0, i1, d);
        }
    }
    float l2 = length2(d);
    // If every try failed, d may be practically zero and is then stored without normalising.
    if (l2 > FLT_MIN)
        d *= 1.0f / std::sqrt(l2);
    pos.assign(d.x(), d.y(), d.z(), 0);
    return l2;
}

// Takes real-domain parameters. Any non-zero du or dv asks for the unit tangent, not a derivative
// of that order, and du wins when both are set. The return value is 0 in each case, including an
// empty hull, which gives a zero position.
int
GEO_Hull::evaluate(float u, float v, UT_Vector4 &pos, int du, int dv) const
{
    int rows = int(getNumRows()), cols = int(getNumCols());
    if (!rows || !cols) {
        pos.assign(0, 0, 0, 0);
        return 0;
    }
    if (du || dv) {
        tangentAt(u, v, pos, du ? 1 : 0);
        return 0;
    }
    int c0, c1, r0, r1;
    float fu = splitParameter(u, 0, cols - 1, isWrappedU(), c0, c1);
    float fv = splitParameter(v, 0, rows - 1, isWrappedV(), r0, r1);
    const UT_Vector4 &a = myMatrix(unsigned(r0), unsigned(c0)).getPos();
    const UT_Vector4 &b = myMatrix(unsigned(r1), unsigned(c0)).getPos();
    const UT_Vector4 &c = myMatrix(unsigned(r0), unsigned(c1)).getPos();
    const UT_Vector4 &e = myMatrix(unsigned(r1), unsigned(c1)).getPos();
    // All four components are blended, so w is interpolated along with x, y and z and no division
    // by it takes place here.
    for (int q = 0; q < 4; q++)
        pos[q] = (1 - fu) * ((1 - fv) * a[q] + fv * b[q]) + fu * ((1 - fv) * c[q] + fv * e[q]);
    return 0;
}

// Adds attribute blending to evaluate, with the same corners and weights. A tangent request, an
// empty hull or a corner without data leaves values untouched while pos is still set.
int
GEO_Hull::evaluateWithAttributes(float u, float v, UT_Vector4 &pos, GB_AttributeData &values,
                                 const GB_AttribOffsetList &list, int du, int dv) const
{
    if (du || dv)
        return evaluate(u, v, pos, du, dv);
    evaluate(u, v, pos, 0, 0);
    int rows = int(getNumRows()), cols = int(getNumCols());
    if (!rows || !cols)
        return 0;
    int c0, c1, r0, r1;
    float fu = splitParameter(u, 0, cols - 1, isWrappedU(), c0, c1);
    float fv = splitParameter(v, 0, rows - 1, isWrappedV(), r0, r1);
    const GEO_Detail *d = getDetail();
    // The kind of list decides whether whole blocks come from the vertices or from their points,
    // and the block size must come from the same class.
    int vert = list.isVertexList();
    int size = vert ? d->vertexAttribs().getDataSize() : d->pointAttribs().getDataSize();
    auto block = [&](int r, int c) -> const GB_AttributeData & {
        const GEO_Vertex &vx = myMatrix(unsigned(r), unsigned(c));
        return vert ? vx.getData() : vx.getPt()->getData();
    };
    if (size <= 0 || !values.data() || !block(r0, c0).data() || !block(r1, c0).data() ||
        !block(r0, c1).data() || !block(r1, c1).data())
        return 0;
    // The whole block of corner (r0, c0) is copied first, so anything the list does not name keeps
    // that corner's value. The list's floats are then blended between the two rows of column c0,
    // with values itself as the accumulator.
    values.copy(block(r0, c0), size);
    values.scaleFloats(1 - fv, list);
    values.addScaled(block(r1, c0), list, fv);
    // Column c1 is blended one float at a time, on the stack.
    const GB_AttributeData &c = block(r0, c1), &e = block(r1, c1);
    for (int i = 0; i < list.entries(); i++) {
        int o = list(i);
        // s is the same row blend for column c1; mixing it into values with weight fu completes
        // the bilinear result. At fu = 0.25 and fv = 0.5 the corners r0c0 and r1c0 weigh 0.375
        // each, and the two of column c1 0.125 each.
        float s = *c.floatAt(o);
        s *= 1 - fv;
        s += fv * *e.floatAt(o);
        float &x = *values.floatAt(o);
        x *= 1 - fu;
        x += fu * s;
    }
    return 0;
}

// -- Normals ------------------------------------------------------------------------

UT_Vector3
GEO_Hull::computeNormal() const
{
    int rows = int(getNumRows()), cols = int(getNumCols());
    UT_Vector3 n(0, 0, 0);
    if (!rows || !cols)
        return n;
    // These are cell counts, one more in a wrapped direction; the remainders below bring the
    // closing cell back to row or column 0.
    int lu = cols - 1 + isWrappedU(), lv = rows - 1 + isWrappedV();
    for (int r = 0; r < lv; r++)
        for (int c = 0; c < lu; c++) {
            const UT_Vector4 &a = myMatrix(unsigned(r), unsigned(c)).getPos();
            const UT_Vector4 &b = myMatrix(unsigned(r), unsigned((c + 1) % cols)).getPos();
            const UT_Vector4 &dd = myMatrix(unsigned((r + 1) % rows), unsigned((c + 1) % cols)).getPos();
            const UT_Vector4 &e = myMatrix(unsigned((r + 1) % rows), unsigned(c)).getPos();
            addLoop(n, a, b);
            addLoop(n, b, dd);
            addLoop(n, dd, e);
            addLoop(n, e, a);
        }
    float l = std::sqrt(length2(n));
    if (l > 0)
        n *= 1.0f / l;
    return n;
}

// Blends the stored point normals at real-domain parameters. It returns -1 and leaves n alone when
// the detail has no point normal attribute. The blend is not renormalised, so it can be shorter
// than the normals it came from.
int
GEO_Hull::interpolatePointNormal(float u, float v, UT_Vector3 &n) const
{
    const GEO_Detail *d = getDetail();
    int off = d->findNormalAttribute(GEO_POINT_DICT);
    if (off < 0)
        return -1;
    int rows = int(getNumRows()), cols = int(getNumCols());
    if (!rows || !cols) {
        n.assign(0, 0, 0);
        return 0;
    }
    int c0, c1, r0, r1;
    float fu = splitParameter(u, getUMinIndex(), getUMaxIndex(), isWrappedU(), c0, c1);
    float fv = splitParameter(v, getVMinIndex(), getVMaxIndex(), isWrappedV(), r0, r1);
    auto N = [&](int r, int c) {
        const float *f = myMatrix(unsigned(r), unsigned(c)).getPt()->getData().floatAt(off);
        return UT_Vector3(f[0], f[1], f[2]);
    };
    UT_Vector3 a = N(r0, c0), b = N(r1, c0), c = N(r0, c1), e = N(r1, c1);
    for (int q = 0; q < 3; q++)
        n[q] = (1 - fu) * ((1 - fv) * a[q] + fv * b[q]) + fu * ((1 - fv) * c[q] + fv * e[q]);
    return 0;
}

// Expects a hull with at least one row and one column; both callers turn away anything below 2 by
// 2 first.
void
GEO_Hull::cellNormalsAt(float u, float v, UT_Vector3 &n) const
{
    // Point normals from the unit cell normals around each point, kept in
    // a local table so that the detail's attributes stay untouched.
    int rows = int(getNumRows()), cols = int(getNumCols());
    // Keyed by point rather than by grid place, so places that share a point, such as a pole or a
    // seam, pool the normals of all cells around it.
    std::unordered_map<const GEO_Point *, UT_Vector3> acc;
    acc.reserve(size_t(rows) * size_t(cols));
    // Each point is entered with an explicit zero, so the sums below never start from a
    // default-constructed vector.
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            acc[myMatrix(unsigned(r), unsigned(c)).getPt()] = UT_Vector3(0, 0, 0);
    int lu = cols - 1 + isWrappedU(), lv = rows - 1 + isWrappedV();
    for (int r = 0; r < lv; r++)
        for (int c = 0; c < lu; c++) {
            const GEO_Point *p[4] = {
                myMatrix(unsigned(r), unsigned(c)).getPt(),
                myMatrix(unsigned(r), unsigned((c + 1) % cols)).getPt(),
                myMatrix(unsigned((r + 1) % rows), unsigned((c + 1) % cols)).getPt(),
                myMatrix(unsigned((r + 1) % rows), unsigned(c)).getPt()};
            UT_Vector3 cn(0, 0, 0);
            for (int k = 0; k < 4; k++)
                addLoop(cn, p[k]->getPos(), p[(k + 1) % 4]->getPos());
            // Scaled to unit length so that each cell counts equally at its points, whatever its
            // size, unlike in computeNormal.
            normalizeIf(cn);
            for (int k = 0; k < 4; k++)
                acc[p[k]] += cn;
        }
    int c0, c1, r0, r1;
    float fu = splitParameter(u, getUMinIndex(), getUMaxIndex(), isWrappedU(), c0, c1);
    float fv = splitParameter(v, getVMinIndex(), getVMaxIndex(), isWrappedV(), r0, r1);
    // The sums are used as they are, so the result is a direction of arbitrary length;
    // displaceAlongNormal normalises it before use.
    auto N = [&](int r, int c) { return acc[myMatrix(unsigned(r), unsigned(c)).getPt()]; };
    UT_Vector3 a = N(r0, c0), b = N(r1, c0), c = N(r0, c1), e = N(r1, c1);
    for (int q = 0; q < 3; q++)
        n[q] = (1 - fu) * ((1 - fv) * a[q] + fv * b[q]) + fu * ((1 - fv) * c[q] + fv * e[q]);
}

// Takes unit parameters and converts them, since the helpers work in the real domain. The smooth
// normal comes first, and the geometric fallback is used only if the detail has no point normals;
// if it has them and the smooth evaluation still failed, the answer is -1.
int
GEO_Hull::evaluateNormal(UT_Vector3 &n, float u, float v) const
{
    float ru, rv;
    unitToRealDomain(u, v, ru, rv);
    if (evaluateSmoothNormal(ru, rv, n) >= 0)
        return 0;
    if (getDetail()->findNormalAttribute(GEO_POINT_DICT) >= 0)
        return -1;
    // Fewer than two rows or columns gives a zero normal and still counts as success.
    if (getNumRows() < 2 || getNumCols() < 2) {
        n.assign(0, 0, 0);
        return 0;
    }
    cellNormalsAt(ru, rv, n);
    return 0;
}

// Moves part of the hull along the normal at (u, v), which are real-domain parameters here, not
// unit ones as in evaluateNormal. The fallback follows the same order as there, but a hull below 2
// by 2 is left unmoved and answers 0.
int
GEO_Hull::displaceAlongNormal(float u, float v, float distance,
                              const GB_AttribOffsetList *attribs, float uSharpness,
                              float vSharpness, float uBias, float vBias, int mode)
{
    UT_Vector3 n;
    if (evaluateSmoothNormal(u, v, n) < 0) {
        if (getDetail()->findNormalAttribute(GEO_POINT_DICT) >= 0)
            return -1;
        if (getNumRows() < 2 || getNumCols() < 2)
            return 0;
        cellNormalsAt(u, v, n);
    }
    // Normalising first makes distance a true length; a degenerate normal stays near zero.
    normalizeIf(n);
    n *= distance;
    // Mode 0 moves a U isoparm and 1 a V isoparm, each by the single offset found at (u, v); any
    // other value moves around the point, using both sharpness and bias pairs.
    if (mode == 0)
        return moveUIsoparm(u, n, attribs, uSharpness, uBias);
    if (mode == 1)
        return moveVIsoparm(v, n, attribs, vSharpness, vBias);
    return movePoint(u, v, n, attribs, uSharpness, vSharpness, uBias, vBias);
}

// -- Bounding volumes ---------------------------------------------------------------

void
GEO_Hull::getBBox(UT_BoundingBox *box) const
{
    if (!getNumRows() || !getNumCols()) {
        box->initBounds(0.0f, 0.0f, 0.0f);
        return;
    }
    box->initBounds(myMatrix(0, 0).getPos());
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            box->enlargeBounds(myMatrix(r, c).getPos());
}

// The sphere is not reset, so the caller must have set it up beforehand; an empty hull leaves it
// unchanged.
void
GEO_Hull::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            s.addPoint(myMatrix(r, c).getPos().xyz());
}

// Plain average over grid places: a point used at several places counts once for each, and neither
// w nor cell area plays a part. An empty hull gives the origin.
UT_Vector3
GEO_Hull::baryCenter() const
{
    UT_Vector3 s(0, 0, 0);
    unsigned n = getNumRows() * getNumCols();
    if (!n)
        return s;
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            s += myMatrix(r, c).getPos().xyz();
    s *= 1.0f / float(n);
    return s;
}

// Spreads u over the columns and v over the rows from 0 to 1; 5 columns get 0, 0.25, 0.5, 0.75 and
// 1. The return is -1 when either count is below 2, where the spacing would divide by zero, or
// when no attribute can be had.
int
GEO_Hull::setUniformTextureCoordinates(int offset, int onPoints)
{
    unsigned rows = getNumRows(), cols = getNumCols();
    if (rows < 2 || cols < 2)
        return -1;
    GEO_Detail *d = getDetail();
    int cls = onPoints ? GEO_POINT_DICT : GEO_VERTEX_DICT;
    // A negative offset means the texture attribute should be looked up, and added if there is
    // none. This has to come before the data blocks are touched below.
    if (offset < 0) {
        offset = d->findTextureAttribute(cls);
        if (offset < 0)
            offset = d->addTextureAttribute(cls);
        if (offset < 0)
            return -1;
    }
    float du = 1.0f / float(cols - 1), dv = 1.0f / float(rows - 1);
    float v = 0;
    for (unsigned r = 0; r < rows; r++, v += dv) {
        float u = 0;
        for (unsigned c = 0; c < cols; c++, u += du) {
            GEO_Vertex &vx = myMatrix(r, c);
            // When writing to points, a point shared by several places keeps the coordinates of
            // the last one visited.
            GB_AttributeData &b = onPoints ? vx.getPt()->getData() : vx.getData();
            if (!b.data())
                continue;
            float *f = b.floatAt(offset);
            f[0] = u;
            f[1] = v;
            f[2] = 0;
        }
    }
    return 0;
}

// -- Edges --------------------------------------------------------------------------

namespace {

// Offers each edge of the hull to test(ra, ca, rb, cb), in the order a
// search for one meets them: the diagonals of triangle hulls, the rows,
// then the columns. Stops at the first one test answers 1 to (1), else 0.
template <class Test>
int
walkHullEdges(const GEO_Hull &h, Test test)
{
    // The order matters to callers: findEdge and buildEdgeTable both keep the first place where an
    // edge turns up, so they agree only because they share this walk. The same two points may be
    // offered more than once, for instance on a wrapped direction of two columns.
    int rows = int(h.getNumRows()), cols = int(h.getNumCols());
    int type = h.getConnectivity();
    if (type < 0 || type > 5 || !rows || !cols)
        return 0;
    if (type == GEO_HULL_TRI || type == GEO_HULL_ALTTRI) {
        int lu = cols - 1 + h.isWrappedU(), lv = rows - 1 + h.isWrappedV();
        for (int r = 0; r < lv; r++) {
            int rn = (r + 1) % rows;
            for (int c = 0; c < lu; c++) {
                int cn = (c + 1) % cols;
                // Alternating triangles flip the diagonal in a checkerboard: cell (0, 0) uses (0,
                // 0)-(1, 1), while its neighbour (0, 1) uses (1, 1)-(0, 2).
                if (type == GEO_HULL_ALTTRI && (c & 1) != (r & 1)) {
                    if (test(rn, c, r, cn))
                        return 1;
                } else if (test(r, c, rn, cn))
                    return 1;
            }
        }
    }
    // Hulls made of columns only have no row edges, and those made of rows only stop before the
    // column edges.
    if (type != GEO_HULL_COLS)
        for (int r = 0; r < rows; r++) {
            for (int c = 1; c < cols; c++)
                if (test(r, c - 1, r, c))
                    return 1;
            if (h.isWrappedU() && test(r, cols - 1, r, 0))
                return 1;
        }
    if (type == GEO_HULL_ROWS)
        return 0;
    for (int c = 0; c < cols; c++) {
        for (int r = 1; r < rows; r++)
            if (test(r - 1, c, r, c))
                return 1;
        if (h.isWrappedV() && test(rows - 1, c, 0, c))
            return 1;
    }
    return 0;
}

// An edge as its two points, the lower address first.
using HullEdgeKey = std::pair<const GEO_Point *, const GEO_Point *>;

// Ordering the pair makes an edge and its reverse the same key.
HullEdgeKey
hullEdgeKey(const GEO_Point *a, const GEO_Point *b)
{
    return a < b ? HullEdgeKey(a, b) : HullEdgeKey(b, a);
}

// The hash treats first and second differently, so it works only on keys whose order hullEdgeKey
// has fixed.
struct HullEdgeKeyHash {
    size_t operator()(const HullEdgeKey &k) const
    {
        return std::hash<const void *>()(k.first) * 31u ^ std::hash<const void *>()(k.second);
    }
};

// The grid places of an edge's two ends, in the order the walk met them. A negative r0 marks an
// edge that has not been met yet.
struct HullEdgePlace {
    int r0, c0, r1, c1;
};

} // namespace

// Finds an edge in either direction and answers 1 with its place. The outputs follow the walk's
// order, so (r0, c0) may be the place of b rather than a. They are not written when the answer is
// 0.
int
GEO_Hull::findEdge(const GEO_Point *a, const GEO_Point *b, int &r0, int &c0, int &r1,
                   int &c1) const
{
    auto P = [&](int r, int c) { return myMatrix(unsigned(r), unsigned(c)).getPt(); };
    return walkHullEdges(*this, [&](int ra, int ca, int rb, int cb) {
        const GEO_Point *p = P(ra, ca), *q = P(rb, cb);
        if ((p == a && q == b) || (p == b && q == a)) {
            r0 = ra;
            c0 = ca;
            r1 = rb;
            c1 = cb;
            return 1;
        }
        return 0;
    });
}

int
GEO_Hull::hasEdge(const GEO_Edge &e) const
{
    int a, b, c, d;
    return findEdge(e.p0(), e.p1(), a, b, c, d);
}

int
GEO_Hull::hasEdgeBetween(const GEO_Point *p, const GEO_Point *q) const
{
    int a, b, c, d;
    return findEdge(p, q, a, b, c, d);
}

// Calls fn for the row edges and then the column edges whatever the connectivity, without
// diagonals. The results of fn are ignored, so it cannot stop the walk early.
int
GEO_Hull::forEachEdge(int (*fn)(GEO_Point *, GEO_Point *, void *), void *data)
{
    unsigned rows = getNumRows(), cols = getNumCols();
    if (!rows || !cols)
        return 0;
    for (unsigned r = 0; r < rows; r++) {
        for (unsigned c = 1; c < cols; c++)
            fn(myMatrix(r, c - 1).getPt(), myMatrix(r, c).getPt(), data);
        if (isWrappedU())
            fn(myMatrix(r, cols - 1).getPt(), myMatrix(r, 0).getPt(), data);
    }
    for (unsigned c = 0; c < cols; c++) {
        for (unsigned r = 1; r < rows; r++)
            fn(myMatrix(r - 1, c).getPt(), myMatrix(r, c).getPt(), data);
        if (isWrappedV())
            fn(myMatrix(rows - 1, c).getPt(), myMatrix(0, c).getPt(), data);
    }
    return 0;
}

// Records which listed edge lies on each grid edge, for the cut to read. A field holds the edge's
// position in the list plus one, or 0 for an edge not listed; the return value counts the listed
// edges that lie on the hull.
int
GEO_Hull::buildEdgeTable(const UT_LinkList &edges, GEO_HullEdgeTable &table) const
{
    int rows = int(getNumRows()), cols = int(getNumCols());
    int wu = isWrappedU(), wv = isWrappedV();
    table.setSize(rows, cols);
    table.vMarker = (rows + wv) ? 0 : -1;
    table.colCount = cols;
    table.rowCount = rows;
    table.uMarker = (cols + wu) ? 0 : -1;
    int diag = getConnectivity() == GEO_HULL_TRI || getConnectivity() == GEO_HULL_ALTTRI;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_HullEdgeRecord &rec = table(r, c);
            rec.rowEdge = rec.colEdge = 0;
            rec.used = 0;
            // Here -1 says that no diagonal starts in this record, as opposed to 0 for one that
            // exists but is not listed. cutScan lets -1 pass but refuses a band where the value is
            // 0.
            rec.diagEdge = (diag && r + (1 - wv) < rows && c + (1 - wu) < cols) ? 0 : -1;
        }
    // An edge is stored at its lower row, except the closing edge between the last row and row 0,
    // which belongs to the last: with 5 rows, (2, 3) goes to 2 and (4, 0) to 4. With two rows the
    // closing edge joins the same pair as the ordinary one, so the test starts at three.
    auto rowOf = [&](int a, int b) {
        if (rows >= 3 && ((a == 0 && b == rows - 1) || (b == 0 && a == rows - 1)))
            return rows - 1;
        return std::min(a, b);
    };
    auto colOf = [&](int a, int b) {
        if (rows && cols >= 3 && ((a == 0 && b == cols - 1) || (b == 0 && a == cols - 1)))
            return cols - 1;
        return std::min(a, b);
    };
    // Each listed edge by its points, placed where a search for it would
    // find it first: one walk over the hull, however many edges are looked
    // for (a search each would walk it once an edge). The map holds the
    // listed edges only, not every edge of the hull, and the walk stops
    // once each has its place.
    std::unordered_map<HullEdgeKey, HullEdgePlace, HullEdgeKeyHash> places;
    for (UT_LinkNode *n = edges.head(); n; n = n->next()) {
        const GEO_Edge *e = static_cast<const GEO_Edge *>(n);
        // An edge listed twice gets one entry, since emplace keeps the first; unplaced therefore
        // counts distinct edges.
        places.emplace(hullEdgeKey(e->p0(), e->p1()), HullEdgePlace{-1, -1, -1, -1});
    }
    size_t unplaced = places.size();
    auto P = [&](int r, int c) { return myMatrix(unsigned(r), unsigned(c)).getPt(); };
    if (unplaced)
        walkHullEdges(*this, [&](int ra, int ca, int rb, int cb) {
            auto at = places.find(hullEdgeKey(P(ra, ca), P(rb, cb)));
            // Only the first meeting counts. A later one must not lower unplaced again, or the
            // walk would stop before the other edges have their places.
            if (at == places.end() || at->second.r0 >= 0)
                return 0;
            at->second = HullEdgePlace{ra, ca, rb, cb};
            return --unplaced ? 0 : 1;
        });
    int found = 0, k = 0;
    // k advances for edges not on the hull too, so k + 1 always refers to the position in the
    // list. Of two equal edges the later number stays in the table, though both are counted.
    for (UT_LinkNode *n = edges.head(); n; n = n->next(), k++) {
        const GEO_Edge *e = static_cast<const GEO_Edge *>(n);
        auto at = places.find(hullEdgeKey(e->p0(), e->p1()));
        if (at == places.end() || at->second.r0 < 0)
            continue;
        const int r0 = at->second.r0, c0 = at->second.c0, r1 = at->second.r1,
                  c1 = at->second.c1;
        found++;
        if (r0 == r1)
            table(r0, colOf(c0, c1)).rowEdge = k + 1;
        else if (c0 == c1)
            table(rowOf(r0, r1), c0).colEdge = k + 1;
        else
            table(rowOf(r0, r1), colOf(c0, c1)).diagEdge = k + 1;
    }
    return found;
}

// Run after a cut: for each recorded edge the cut did not mark as used, its bit is cleared and the
// answer becomes 0. Bits are never set here, so the caller has to set them beforehand.
int
GEO_Hull::allEdgesUsed(UT_BitArray &edges, const GEO_HullEdgeTable &table) const
{
    int all = 1;
    for (int r = 0; r < table.rows(); r++)
        for (int c = 0; c < table.cols(); c++) {
            const GEO_HullEdgeRecord &rec = table(r, c);
            int f[3] = {rec.rowEdge, rec.colEdge, rec.diagEdge};
            // Index i matches the bit in used: 1 for the row edge, 2 for the column edge and 4 for
            // the diagonal.
            for (int i = 0; i < 3; i++)
                if (f[i] > 0 && !(rec.used & (1u << i))) {
                    edges.setBit(f[i] - 1, 0);
                    all = 0;
                }
        }
    return all;
}

int
GEO_Hull::cutScan(GEO_HullEdgeTable &table, int r0, int c0, int r1, int c1, unsigned sides,
                  int byRows, CutRest &rest)
{
    // The row scan looks for a row cut along its whole length (a line) or
    // for every edge between a row and the next cut (a band); the column
    // scan is its twin.
    int lo = byRows ? r0 : c0, hi = byRows ? r1 : c1;
    int a0 = byRows ? c0 : r0, a1 = byRows ? c1 : r1;
    unsigned wrapAcross = byRows ? GEO_CUT_WRAPV : GEO_CUT_WRAPU;
    unsigned wrapAlong = byRows ? GEO_CUT_WRAPU : GEO_CUT_WRAPV;
    unsigned lastBit = byRows ? GEO_CUT_LASTROW : GEO_CUT_LASTCOL;
    unsigned firstBit = byRows ? GEO_CUT_FIRSTROW : GEO_CUT_FIRSTCOL;
    auto rec = [&](int line, int i) -> GEO_HullEdgeRecord & {
        return byRows ? table(line, i) : table(i, line);
    };
    for (int x = lo; x <= hi; x++) {
        sides |= GEO_CUT_BAND;
        // An outer line of an open range cannot divide it, as nothing lies beyond. This also keeps
        // a line that ended one part from being found again at the edge of the next.
        if (!(sides & wrapAcross) && (x == lo || x == hi))
            sides &= ~GEO_CUT_LINE;
        else
            sides |= GEO_CUT_LINE;
        for (int i = a0; i <= a1; i++) {
            GEO_HullEdgeRecord &e = rec(x, i);
            int along = byRows ? e.rowEdge : e.colEdge;
            int across = byRows ? e.colEdge : e.rowEdge;
            // The edge after the last place exists only if the range closes along the line, so
            // elsewhere its absence does not matter.
            if (along == 0 && (i < a1 || (sides & wrapAlong)))
                sides &= ~GEO_CUT_LINE;
            // A band needs each edge to the next line to be listed, and so each diagonal that
            // exists there; the last line of an open range has no next line.
            if ((x == hi && !(sides & wrapAcross)) || across == 0 || e.diagEdge == 0)
                sides &= ~GEO_CUT_BAND;
        }
        unsigned line = sides & GEO_CUT_LINE, band = sides & GEO_CUT_BAND;
        // Without splitting, only a range wrapped across the lines can be cut, by opening it; an
        // open one would fall into two parts.
        if (!(line || band) || !((sides & wrapAcross) || (sides & GEO_CUT_SPLIT)))
            continue;
        for (int i = a0; i <= a1; i++) {
            GEO_HullEdgeRecord &e = rec(x, i);
            if (line && (i < a1 || (sides & wrapAlong)))
                e.used |= byRows ? 1u : 2u;
            if (band)
                e.used |= byRows ? 7u : 5u;
        }
        // A line belongs to both parts, while a band drops the cells between x and x + 1. In rows
        // 0..5, a line at 2 gives 0..2 and 2..5, and a band at 2 gives 0..2 and 3..5. If both
        // hold, the band decides.
        int s = band ? x + 1 : x;
        if (sides & wrapAcross) {
            if (byRows) {
                // Hull and table are cycled by the same amount so that each record stays with its
                // vertex.
                cycleV(-s);
                table.cycleRows(-s);
            } else {
                cycleU(-s);
                table.cycleCols(-s);
            }
            // The ring is now open at the cut, so the range is treated as unwrapped; this also
            // keeps the recursive call from opening it again.
            unsigned ns = sides & ~wrapAcross;
            ns = line ? (ns | lastBit) : (ns & ~lastBit);
            if (sides & GEO_CUT_SPLIT) {
                if (!cutAlongEdges(table, r0, c0, r1, c1, ns))
                    extractPiece(r0, c0, r1, c1, ns);
                // Cycled back so that the hull and table are in their former order for whoever
                // called.
                if (byRows) {
                    cycleV(s);
                    table.cycleRows(s);
                } else {
                    cycleU(s);
                    table.cycleCols(s);
                }
            } else {
                extractPiece(r0, c0, r1, c1, ns);
            }
            // Without splitting the first line found ends the cut.
            return (sides & GEO_CUT_SPLIT) ? 1 : -1;
        }
        // The flags tell each part whether the border it gained is a cut line: the last line of
        // the first part and the first line of the second.
        unsigned s1 = line ? (sides | lastBit) : (sides & ~lastBit);
        unsigned s2 = line ? (sides | firstBit) : (sides & ~firstBit);
        // The part after the line is the caller's to cut next: a range of
        // many lines is cut in a loop, not in a recursion as deep as its
        // lines are many.
        if (byRows) {
            if (!cutAlongEdges(table, r0, c0, x, c1, s1))
                extractPiece(r0, c0, x, c1, s1);
            rest = {1, s, c0, r1, c1, s2};
        } else {
            if (!cutAlongEdges(table, r0, c0, r1, x, s1))
                extractPiece(r0, c0, r1, x, s1);
            rest = {1, r0, s, r1, c1, s2};
        }
        return 1;
    }
    return 0;
}

// Cuts a range into pieces and answers 1 if it was split. On 0 the caller still holds the range
// whole and must extract it itself, as cutScan does. With rows 0..6 and lines at 2 and 4, the
// pieces 0..2, 2..4 and 4..6 come out in that order.
int
GEO_Hull::cutAlongEdges(GEO_HullEdgeTable &table, int r0, int c0, int r1, int c1,
                        unsigned sides)
{
    int answer = 0;
    for (int first = 1;; first = 0) {
        // Ranges outside the grid or the table find nothing.
        int done = 0;
        // Declared inside the loop so each round starts with a fresh one; a wrapped split does not
        // fill it, and the loop ends on its valid flag.
        CutRest rest;
        if (r0 >= 0 && c0 >= 0 && r1 < table.rows() && c1 < table.cols() &&
            r1 < int(getNumRows()) && c1 < int(getNumCols())) {
            // A scan answers 1 (split), -1 (a wrapped range handed over
            // whole without splitting: the cut ends, answering 0) or 0
            // (nothing found).
            done = r0 <= r1 ? cutScan(table, r0, c0, r1, c1, sides, 1, rest) : 0;
            // Columns are tried only when no row cut was found. Parts of a row cut are scanned for
            // columns in their own turn.
            if (!done && c0 <= c1)
                done = cutScan(table, r0, c0, r1, c1, sides, 0, rest);
        }
        // Only the first round decides the answer, since it alone concerns the range the caller
        // passed.
        if (first)
            answer = done > 0 ? 1 : 0;
        else if (done <= 0)
            // The part after a line that nothing cuts is a piece.
            extractPiece(r0, c0, r1, c1, sides);
        if (done <= 0 || !rest.valid)
            return answer;
        // The remaining range starts beyond the old first line and is therefore smaller each time,
        // so the loop ends.
        r0 = rest.r0;
        c0 = rest.c0;
        r1 = rest.r1;
        c1 = rest.c1;
        sides = rest.sides;
    }
}

// -- Homogenising -------------------------------------------------------------------

void
GEO_Hull::homogenizeWorker(int multiply, const GB_AttribOffsetList *pl,
                           const GB_AttribOffsetList *vl, int rs, int re, int cs, int ce)
{
    int rows = int(getNumRows()), cols = int(getNumCols());
    if (!rows || !cols)
        return;
    auto range = [](int &s, int &e, int n) {
        // Brings both ends into 0..n-1, which the walk below needs because it stops only on
        // equality. A negative end means the last index. With n = 5, 3..6 becomes 3..1 and crosses
        // the seam, while 3..7 covers everything and becomes 0..4.
        s = ((s % n) + n) % n;
        if (e < 0)
            e = n - 1;
        if (e > n - 1) {
            e %= n;
            if (e >= s - 1) {
                s = 0;
                e = n - 1;
            }
        }
    };
    range(rs, re, rows);
    range(cs, ce, cols);
    GEO_Detail *d = getDetail();
    // The group marks points already scaled. It is created once and kept with the detail for later
    // calls.
    GB_PointGroup *g = d->cachedGroup();
    if (!g) {
        g = d->pointGroups().newWorkingGroup("_gb_homogpoints_", 1);
        d->setCachedGroup(g);
    }
    if (!g)
        return;
    // Both ends are included, and the step wraps, so a start above the end runs across the seam:
    // columns 3 to 1 of 5 visit 3, 4, 0 and 1.
    auto walk = [&](auto fn) {
        for (int c = cs;; c = (c + 1) % cols) {
            for (int r = rs;; r = (r + 1) % rows) {
                fn(myMatrix(unsigned(r), unsigned(c)));
                if (r == re)
                    break;
            }
            if (c == ce)
                break;
        }
    };
    // The group may still hold points from an earlier call, and those would be skipped below, so
    // the whole range is cleared in a pass of its own first.
    walk([&](GEO_Vertex &v) {
        if (v.getPt())
            g->remove(v.getPt());
    });
    walk([&](GEO_Vertex &v) {
        GEO_Point *p = v.getPt();
        // A point used at several places must be scaled once only; a second visit would apply w
        // twice.
        if (!p || g->contains(p))
            return;
        g->add(p);
        UT_Vector4 &pos = p->getPos();
        float w = pos.w();
        float s = multiply ? w : 1.0f / w;
        auto scalePos = [&]() {
            pos.x() *= s;
            pos.y() *= s;
            pos.z() *= s;
        };
        auto scalePt = [&]() {
            if (pl && p->getData().data())
                p->getData().scaleFloats(s, *pl);
        };
        auto scaleVtx = [&]() {
            if (vl && v.getData().data())
                v.getData().scaleFloats(s, *vl);
        };
        // The lists present decide what is scaled besides the position. The tests for w equal to 1
        // only save work, as the factor is then 1 as well.
        if (!pl && !vl) {
            scalePos();
        } else if (pl && !vl) {
            if (w != 1.0f) {
                scalePos();
                scalePt();
            }
        } else if (!pl && vl) {
            scalePos();
            scaleVtx();
        } else if (!multiply) {
            if (w == 1.0f)
                scaleVtx();
            else {
                scalePos();
                scalePt();
                scaleVtx();
            }
        } else {
            if (w != 1.0f) {
                scalePos();
                scalePt();
            }
            scaleVtx();
        }
    });
}

// Without lists only the positions are scaled.
void
GEO_Hull::homogenize(int rs, int re, int cs, int ce)
{
    homogenizeWorker(1, nullptr, nullptr, rs, re, cs, ce);
}

// A single list goes into the point or vertex slot according to its own kind, and the other slot
// stays empty.
void
GEO_Hull::homogenize(const GB_AttribOffsetList &list, int rs, int re, int cs, int ce)
{
    if (list.isVertexList())
        homogenizeWorker(1, nullptr, &list, rs, re, cs, ce);
    else
        homogenizeWorker(1, &list, nullptr, rs, re, cs, ce);
}

// Either list may be null, in which case that class of attributes is left alone.
void
GEO_Hull::homogenize(const GB_AttribOffsetList *pl, const GB_AttribOffsetList *vl, int rs,
                     int re, int cs, int ce)
{
    homogenizeWorker(1, pl, vl, rs, re, cs, ce);
}

// Divides by w where homogenize multiplies, with the same meaning for the range arguments.
void
GEO_Hull::dehomogenize(int rs, int re, int cs, int ce)
{
    homogenizeWorker(0, nullptr, nullptr, rs, re, cs, ce);
}

// Sorts the list into its slot just as the matching homogenize does.
void
GEO_Hull::dehomogenize(const GB_AttribOffsetList &list, int rs, int re, int cs, int ce)
{
    if (list.isVertexList())
        homogenizeWorker(0, nullptr, &list, rs, re, cs, ce);
    else
        homogenizeWorker(0, &list, nullptr, rs, re, cs, ce);
}

void
GEO_Hull::dehomogenize(const GB_AttribOffsetList *pl, const GB_AttribOffsetList *vl, int rs,
                       int re, int cs, int ce)
{
    homogenizeWorker(0, pl, vl, rs, re, cs, ce);
}
