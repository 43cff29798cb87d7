#include "geo/GEO_Face.h"
#include "geo/GEO_VertexList.h"
#include "geo/GB_BasisMatrix.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimitiveLoad.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_Endian.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <vector>

namespace {

const float theTol = 1e-5f;
const float theMinNormal = 1.1754944e-38f;

void normalizeIfUseful(UT_Vector3 &v)
{
    float l2 = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (l2 > theMinNormal && l2 != 1.0f) {
        float l = std::sqrt(l2);
        v *= 1.0f / l;
    }
}

UT_Vector3 crossf(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

} // namespace

float
GEOsplitRealParameter(float r, int &i, int &j, int last, int closed)
{
    // Compared as floats first: a huge or non-finite parameter never
    // reaches the integer conversion.
    const float f = std::floor(r);
    i = f > float(last) ? last : (f >= 0.0f ? int(f) : 0);
    if (i > last)
        i = last;
    if (i < 0)
        i = 0;
    j = i + 1;
    if (j > last)
        j = closed ? 0 : last;
    return r - float(i);
}

int
GEOpointsDiffer(const GEO_Point *a, const GEO_Point *b, float tol)
{
    const UT_Vector4 &p = a->getPos(), &q = b->getPos();
    return std::fabs(p.x() - q.x()) > tol || std::fabs(p.y() - q.y()) > tol ||
           std::fabs(p.z() - q.z()) > tol;
}

GEO_Face::GEO_Face(GEO_Detail *owner) : GEO_Primitive(owner) {}

void
GEO_Face::initVertex(GEO_Vertex &v)
{
    v.initValues(*getDetail());
}

// -- Vertex list -------------------------------------------------------------

const GEO_Vertex &
GEO_Face::getVertex(unsigned i) const
{
    if (i < vertexCount())
        return rec(i);
    // Past the end: a record of no point and no values, so that a caller
    // that strays never reaches freed memory.
    return GEO_Vertex::none();
}

GEO_Vertex &
GEO_Face::getVertex(unsigned i)
{
    // A writable record may be given another point.
    noteVertexChange();
    if (i < vertexCount())
        return rec(i);
    return GEO_Vertex::spare();
}

void
GEO_Face::setVertexPoint(unsigned index, GEO_Point *pt)
{
    if (index >= vertexCount())
        return;
    noteVertexChange();
    rec(index).setPt(pt);
}

void
GEO_Face::setSize(unsigned n)
{
    unsigned old = vertexCount();
    if (n != old)
        noteVertexChange();
    for (unsigned i = n; i < old; i++)
        rec(i).release();
    // Without vertex values a record has nothing to set up (a reused face
    // of the same size, as in a rebuild, then costs nothing here).
    const bool values = getDetail()->vertexAttribs().getAllocSize() > 0;
    if (values)
        for (unsigned i = 0; i < old && i < n; i++)
            initVertex(rec(i));
    // Inline records of the same count already have their capacity.
    if (n != old || vertexCapacity() != GEO_FaceVertexArray::theInline)
        setVertexCapacity(n);
    if (n > old) {
        insertEmptyVertex(n - 1);
        if (values)
            for (unsigned i = old; i < n; i++)
                initVertex(rec(i));
    }
}

void
GEO_Face::emptyRecords()
{
    // The records stay, referring to no point: a taker that sets the same
    // count keeps the block.
    for (unsigned i = vertexCount(); i-- > 0;) {
        rec(i).release();
        rec(i).setPt(nullptr);
    }
}

int
GEO_Face::resetVerticesResized(unsigned n, int closed, bool vertexValues)
{
    // setSize sets the records up for the vertex values (a new record has
    // them already when the detail has none).
    if (!vertexValues && !vertexCount() && n <= GEO_FaceVertexArray::theInline &&
        verticesInline()) {
        setInlineVertexCount(n);
    } else {
        setSize(n);
        if (vertexCount() != n)
            return 0;
    }
    for (unsigned i = 0; i < n; i++)
        rec(i).setPt(nullptr);
    setElementBits(closed ? (elementBits() | theClosedBit) : (elementBits() & ~theClosedBit));
    return 1;
}

bool
GEO_Face::setPointRefsResized(unsigned n, int closed, const uint32_t *refs)
{
    // Only the vertex count or the closed mark differ, or the records are
    // in a block: the list operations of any face. Records in a block
    // that keep their count and points are no change.
    bool any = n != vertexCount() || (isClosed() != 0) != (closed != 0);
    setSize(n);
    GEO_Vertex *v = vertexData();
    for (unsigned i = 0; i < vertexCount(); i++)
        any |= v[i].setBasePtRef(refs[i]);
    setElementBits(closed ? (elementBits() | theClosedBit) : (elementBits() & ~theClosedBit));
    return any;
}

unsigned
GEO_Face::insertVertex(GEO_Point *pt, unsigned where)
{
    unsigned old = vertexCount();
    noteVertexChange();
    if (insertEmptyVertex(where) < 0)
        return where;
    if (where >= old)
        for (unsigned i = old; i < where; i++)
            initVertex(rec(i));
    GEO_Vertex &v = rec(where);
    v.setPt(pt);
    initVertex(v);
    return where;
}

unsigned
GEO_Face::insertVertices(unsigned where, unsigned n, int newPoints)
{
    if (!n)
        return where;
    noteVertexChange();
    unsigned old = vertexCount();
    unsigned end = where < old ? old + n : where + n;
    if (end > vertexCapacity())
        setVertexCapacity(where < old ? vertexCapacity() + n + 4 : end + 4);
    if (where < old) {
        for (unsigned k = 0; k < n; k++)
            insertEmptyVertex(where);
    } else {
        insertEmptyVertex(end - 1);
    }
    unsigned from = where < old ? where : old;
    for (unsigned i = from; i < where + n; i++) {
        if (i >= where) {
            rec(i).setPt(newPoints ? getDetail()->appendPoint() : nullptr);
        }
        if (i >= where || i >= old)
            initVertex(rec(i));
    }
    return where;
}

unsigned
GEO_Face::appendVertex(GEO_Point *pt)
{
    unsigned i = vertexCount();
    insertVertex(pt, i);
    return i;
}

int
GEO_Face::deleteVertex(unsigned i)
{
    noteVertexChange();
    return GEOdeleteVertex(vertexList(), i);
}

int
GEO_Face::deleteVertex(GEO_Vertex *record)
{
    int i = GEOvertexIndex(vertexList(), record);
    return i < 0 ? -1 : deleteVertex(unsigned(i));
}

int
GEO_Face::findVertex(const GEO_Point *pt) const
{
    return GEOfindVertex(vertexList(), pt);
}

// -- Point references ------------------------------------------------------------

void
GEO_Face::addPointRefToGroup(GB_PointGroup &grp) const
{
    for (unsigned i = 0; i < vertexCount(); i++)
        grp.add(rec(i).getPt(), 0);
}

void
GEO_Face::replacePointRef(GB_Element *a, GB_Element *b)
{
    noteVertexChange();
    GEOreplacePoint(vertexList(), a, b);
}

int
GEO_Face::testPointDeletion(const GB_Element *pt) const
{
    return GEOpointDeletionTest(vertexList(), pt);
}

int
GEO_Face::deletePointRefs(GB_Element *pt, int all)
{
    return GEOdeletePointRefs(vertexList(), pt, all, [this](GEO_Vertex *v) {
        return deleteVertex(v);
    });
}

int
GEO_Face::deletePointGroupRefs(const GB_PointGroup &grp)
{
    return GEOdeletePointGroupRefs(vertexList(), grp, [this](GEO_Vertex *v) {
        return deleteVertex(v);
    });
}

int
GEO_Face::usesPoint(const GB_Element *pt) const
{
    return GEOfindVertex(vertexList(), pt) >= 0;
}

int
GEO_Face::forEachVertex(int (*fn)(GB_Vertex &, void *), void *data)
{
    noteVertexChange();
    return GEOforEachVertex(vertexList(),
                            [fn, data](GB_Vertex &v) { return fn(v, data); });
}

// -- Shape queries -------------------------------------------------------------

int
GEO_Face::isDegenerate() const
{
    return isClosed() ? vertexCount() < 3 : vertexCount() < 2;
}

void
GEO_Face::getBBox(UT_BoundingBox *box) const
{
    unsigned n = vertexCount();
    if (!n || !rec(0).getPt()) {
        box->initBounds(0.0f, 0.0f, 0.0f);
        return;
    }
    box->initBounds(rec(0).getPos());
    for (unsigned i = 1; i < n; i++)
        if (rec(i).getPt())
            box->enlargeBounds(rec(i).getPos());
}

void
GEO_Face::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    for (unsigned i = vertexCount(); i-- > 0;)
        if (rec(i).getPt())
            s.addPoint(rec(i).getPos().xyz());
}

UT_Vector3
GEO_Face::baryCenter() const
{
    unsigned n = vertexCount();
    float x = 0, y = 0, z = 0;
    for (unsigned i = 0; i < n; i++) {
        if (!rec(i).getPt())
            continue;
        const UT_Vector4 &p = rec(i).getPos();
        x += p.x();
        y += p.y();
        z += p.z();
    }
    // An empty face has its centre at the origin.
    if (!n)
        return UT_Vector3(0, 0, 0);
    return UT_Vector3(x / float(n), y / float(n), z / float(n));
}

UT_Vector3
GEO_Face::computeNormal() const
{
    unsigned n = vertexCount();
    float nx = 0, ny = 0, nz = 0;
    const GEO_Vertex *v = vertexData();
    // Edges k -> k + 1 in order, then the closing edge from the last vertex
    // to the first, which is always included.
    for (unsigned k = 0; k < n; k++) {
        const GEO_Point *pa = v[k].getPt();
        const GEO_Point *pb = v[k + 1 < n ? k + 1 : 0].getPt();
        if (pa && pb) {
            const UT_Vector4 &a = pa->getPos(), &b = pb->getPos();
            nx += (a.z() + b.z()) * (b.y() - a.y());
            ny += (a.x() + b.x()) * (b.z() - a.z());
            nz += (a.y() + b.y()) * (b.x() - a.x());
        }
    }
    // The length is taken in double: the sums of a face some 1e10 across
    // square past the largest float, which would make its normal zero.
    const double l = std::sqrt(double(nx) * nx + double(ny) * ny + double(nz) * nz);
    if (l > 0 && std::isfinite(l))
        return UT_Vector3(float(nx / l), float(ny / l), float(nz / l));
    return UT_Vector3(0, 0, 0);
}

void
GEO_Face::reverse()
{
    unsigned n = vertexCount();
    if (n < 2)
        return;
    noteVertexChange();
    unsigned lo = isClosed() ? 1 : 0, hi = n - 1;
    GEO_Vertex *v = vertexData();
    while (lo < hi) {
        // Records move bitwise, values and all.
        char tmp[sizeof(GEO_Vertex)];
        std::memcpy(tmp, static_cast<void *>(v + lo), sizeof(GEO_Vertex));
        std::memcpy(static_cast<void *>(v + lo), static_cast<void *>(v + hi), sizeof(GEO_Vertex));
        std::memcpy(static_cast<void *>(v + hi), tmp, sizeof(GEO_Vertex));
        lo++;
        hi--;
    }
}

int
GEO_Face::shift(int offset)
{
    int n = int(vertexCount());
    if (!n)
        return 1;
    int k = offset % n;
    if (k < 0)
        k += n;
    if (k) {
        noteVertexChange();
        cycleVertices(k);
    }
    return 1;
}

// -- Edges -------------------------------------------------------------------------

int
GEO_Face::findEdge(const GEO_Point *a, const GEO_Point *b, int &i0, int &i1) const
{
    unsigned n = vertexCount();
    for (unsigned k = 1; k < n; k++) {
        const GEO_Point *p = rec(k - 1).getPt(), *q = rec(k).getPt();
        if ((p == a && q == b) || (p == b && q == a)) {
            i0 = int(k) - 1;
            i1 = int(k);
            return 1;
        }
    }
    if (isClosed() && n > 1) {
        const GEO_Point *p = rec(n - 1).getPt(), *q = rec(0).getPt();
        if ((p == a && q == b) || (p == b && q == a)) {
            i0 = int(n) - 1;
            i1 = 0;
            return 1;
        }
    }
    return 0;
}

int
GEO_Face::findEdge(const GEO_Edge &e, int &i0, int &i1) const
{
    return findEdge(e.p0(), e.p1(), i0, i1);
}

int
GEO_Face::hasEdge(const GEO_Edge &e) const
{
    int a, b;
    return findEdge(e.p0(), e.p1(), a, b);
}

int
GEO_Face::hasEdgeBetween(const GEO_Point *p, const GEO_Point *q) const
{
    int a, b;
    return findEdge(p, q, a, b);
}

int
GEO_Face::forEachEdge(int (*fn)(GEO_Point *, GEO_Point *, void *), void *data)
{
    unsigned n = vertexCount();
    int r = 0;
    for (unsigned k = 1; k < n; k++)
        r = fn(rec(k - 1).getPt(), rec(k).getPt(), data);
    if (isClosed() && n)
        r = fn(rec(n - 1).getPt(), rec(0).getPt(), data);
    return r;
}

// -- Parametrisation -----------------------------------------------------------

int
GEO_Face::getDomain(int &start, int &end) const
{
    start = 0;
    end = realLength();
    return end;
}

int
GEO_Face::getDomain(float &start, float &end) const
{
    start = 0;
    end = float(realLength());
    return realLength();
}

float
GEO_Face::unitToReal(float u) const
{
    if (!vertexCount())
        return 0;
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    return u * float(realLength());
}

float
GEO_Face::realToUnit(float r) const
{
    int l = realLength();
    if (!vertexCount() || l <= 0)
        return 0;
    if (r < 0)
        return 0;
    if (r > float(l))
        return 1;
    return r / float(l);
}

void
GEO_Face::realToUnitPair(float u, float, float &uo, float &vo) const
{
    uo = realToUnit(u);
    vo = 0;
}

void
GEO_Face::unitToRealSequence(const float *unit, float *real, int n) const
{
    GEOunitToRealSequence(float(realLength()), unit, real, n);
}

float
GEO_Face::parametricDistance(float ua, float, float ub, float) const
{
    float d = std::fabs(ua - ub);
    if (isClosed()) {
        float alt = float(realLength()) - d;
        if (alt <= d)
            return alt;
    }
    return d;
}

float
GEO_Face::sampleParameter(int segment, int, int divisions, int k) const
{
    return float(segment) + float(k) / float(divisions + 1);
}

// -- Evaluation -------------------------------------------------------------------

int
GEO_Face::evaluateAt(float r, UT_Vector4 &out, int du, int) const
{
    int n = int(vertexCount());
    if (!n) {
        out.assign(0, 0, 0, du ? 0.0f : 1.0f);
        return 0;
    }
    int i, j;
    float t = GEOsplitRealParameter(r, i, j, n - 1, isClosed());
    auto pos = [&](int k) -> UT_Vector4 {
        const GEO_Point *p = rec(unsigned(k)).getPt();
        return p ? p->getPos() : UT_Vector4(0, 0, 0, 1);
    };
    if (!du) {
        UT_Vector4 a = pos(i), b = pos(j);
        for (int c = 0; c < 4; c++)
            out[c] = (1 - t) * a[c] + t * b[c];
        return 0;
    }
    if (t > -theTol && t < theTol) {
        if (i > 0)
            i--;
        else if (isClosed())
            i = n - 1;
    } else if (t - 1 > -theTol && t - 1 < theTol) {
        if (j < n - 1)
            j++;
        else if (isClosed())
            j = 0;
    }
    UT_Vector3 d(0, 0, 0);
    auto diff = [&](int a, int b) {
        UT_Vector4 p = pos(a), q = pos(b);
        d.assign(q.x() - p.x(), q.y() - p.y(), q.z() - p.z());
        return !d.isZero(theTol);
    };
    bool found = false;
    int jj = j;
    for (int step = 0; step < n && !found; step++) {
        if (diff(i, jj)) {
            found = true;
            break;
        }
        if (step == n - 1)
            break;
        if (jj < n - 1)
            jj++;
        else if (isClosed())
            jj = 0;
        else
            break;
    }
    int ii = i;
    for (int step = 0; step < n && !found; step++) {
        if (diff(ii, j)) {
            found = true;
            break;
        }
        if (step == n - 1)
            break;
        if (ii > 0)
            ii--;
        else if (isClosed())
            ii = n - 1;
        else
            break;
    }
    if (found)
        normalizeIfUseful(d);
    out.assign(d.x(), d.y(), d.z(), 0);
    return 0;
}

const GB_AttributeData &
GEO_Face::valuesOf(unsigned i, const GB_AttribOffsetList &list) const
{
    const GEO_Vertex &v = rec(i);
    if (list.isVertexList() || !v.getPt())
        return v.getData();
    return v.getPt()->getData();
}

GB_AttributeData &
GEO_Face::valuesOf(unsigned i, const GB_AttribOffsetList &list)
{
    GEO_Vertex &v = rec(i);
    if (list.isVertexList() || !v.getPt())
        return v.getData();
    return v.getPt()->getData();
}

int
GEO_Face::valueSize(const GB_AttribOffsetList &list) const
{
    const GEO_Detail *d = getDetail();
    return list.isVertexList() ? d->vertexAttribs().getDataSize()
                               : d->pointAttribs().getDataSize();
}

int
GEO_Face::evaluateAtWithAttributes(float r, UT_Vector4 &out, GB_AttributeData &values,
                                   const GB_AttribOffsetList &list, int du) const
{
    if (du || !vertexCount())
        return evaluateAt(r, out, du);
    evaluateAt(r, out, 0);
    int i, j;
    float t = GEOsplitRealParameter(r, i, j, int(vertexCount()) - 1, isClosed());
    values.copy(valuesOf(unsigned(i), list), valueSize(list));
    values.scaleFloats(1 - t, list);
    values.addScaled(valuesOf(unsigned(j), list), list, t);
    return 0;
}

int
GEO_Face::evaluate(UT_Vector4 &out, float u, float, int du, int dv) const
{
    if (dv) {
        UT_Vector3 n = computeNormal();
        out.assign(n.x(), n.y(), n.z(), 1);
        return 0;
    }
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    return evaluateAt(u * float(realLength()), out, du);
}

int
GEO_Face::evaluateWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                                 const GB_AttribOffsetList &list, float u, float v, int du,
                                 int dv) const
{
    if (dv || du)
        return evaluate(out, u, v, du, dv);
    return evaluateAtWithAttributes(unitToReal(u), out, values, list, 0);
}

int
GEO_Face::evaluateNormal(UT_Vector3 &n, float, float) const
{
    n = computeNormal();
    return 0;
}

int
GEO_Face::evaluateFrame(UT_Vector3 &pos, UT_Vector3 &tangent, UT_Vector3 &normal,
                        UT_Vector3 &binormal, float r, int useCurvature) const
{
    float u = realToUnit(r);
    UT_Vector4 p, d1, d2;
    if (evaluate(p, u, 0, 0, 0) < 0 || evaluate(d1, u, 0, 1, 0) < 0 ||
        evaluate(d2, u, 0, 2, 0) < 0)
        return -1;
    pos.assign(p.x(), p.y(), p.z());
    tangent.assign(d1.x(), d1.y(), d1.z());
    normalizeIfUseful(tangent);
    UT_Vector3 b = crossf(UT_Vector3(d1.x(), d1.y(), d1.z()), UT_Vector3(d2.x(), d2.y(), d2.z()));
    if (useCurvature && !b.isZero(1e-10f)) {
        binormal = b;
        normalizeIfUseful(binormal);
        normal = crossf(binormal, tangent);
    } else {
        normal = crossf(computeNormal(), tangent);
        normalizeIfUseful(normal);
        binormal = crossf(tangent, normal);
    }
    return 0;
}

int
GEO_Face::evaluateSamples(int start, int end, int divisions, UT_Vector4 *out, int du) const
{
    int n = int(vertexCount());
    if (du >= 2 || !n || divisions < 0)
        return 0;
    GB_BasisMatrix m(2 - du, 1.0f / float(divisions + 1));
    int written = 0;
    for (int s = start; s < end; s++) {
        const GEO_Point *pp = rec(unsigned(((s % n) + n) % n)).getPt();
        const GEO_Point *qp = rec(unsigned((((s + 1) % n) + n) % n)).getPt();
        UT_Vector4 p = pp ? pp->getPos() : UT_Vector4(0, 0, 0, 1);
        UT_Vector4 q = qp ? qp->getPos() : UT_Vector4(0, 0, 0, 1);
        UT_Vector4 rates[2];
        UT_Vector4 d(q.x() - p.x(), q.y() - p.y(), q.z() - p.z(), q.w() - p.w());
        if (du == 0) {
            rates[0].assign(p.x(), p.y(), p.z(), 1);
            rates[1] = d;
        } else {
            rates[0] = d;
        }
        m.evalCurve(divisions + 1, written, rates, out);
        written += divisions + 1;
    }
    if (!(isClosed() && end >= n)) {
        if (du == 0) {
            const GEO_Point *ep = rec(unsigned(((end % n) + n) % n)).getPt();
            UT_Vector4 e = ep ? ep->getPos() : UT_Vector4(0, 0, 0, 1);
            out[written].assign(e.x(), e.y(), e.z(), 1);
        } else {
            out[written] = written ? out[written - 1] : UT_Vector4(0, 0, 0, 0);
        }
        written++;
    }
    return written;
}

int
GEO_Face::evaluateDivisions(int divisions, std::vector<UT_Vector4> &out) const
{
    out.clear();
    int start = 0, end = 0;
    getDomain(start, end);
    if (divisions < 0 || start < 0 || end < start)
        return -1;
    // Every knot interval of the range is a span at most: room for its
    // points and the end.
    out.resize(size_t(end - start) * (size_t(divisions) + 1) + 1);
    int n = evaluateSamples(start, end, divisions, out.data());
    out.resize(n > 0 ? size_t(n) : 0);
    return n;
}

int
GEO_Face::evaluateSamplesWithAttributes(int start, int end, int divisions, UT_Vector4 *out,
                                        GB_AttributeData *values,
                                        const GB_AttribOffsetList &list, int du) const
{
    int n = int(vertexCount());
    if (du >= 2 || !n || divisions < 0)
        return 0;
    GB_BasisMatrix m(2 - du, 1.0f / float(divisions + 1));
    int size = valueSize(list);
    int written = 0;
    for (int s = start; s < end; s++) {
        unsigned a = unsigned(((s % n) + n) % n), b = unsigned((((s + 1) % n) + n) % n);
        const GEO_Point *pp = rec(a).getPt();
        const GEO_Point *qp = rec(b).getPt();
        UT_Vector4 p = pp ? pp->getPos() : UT_Vector4(0, 0, 0, 1);
        UT_Vector4 q = qp ? qp->getPos() : UT_Vector4(0, 0, 0, 1);
        UT_Vector4 rates[2];
        UT_Vector4 d(q.x() - p.x(), q.y() - p.y(), q.z() - p.z(), q.w() - p.w());
        if (du == 0) {
            rates[0].assign(p.x(), p.y(), p.z(), 1);
            rates[1] = d;
        } else {
            rates[0] = d;
        }
        // The values step like the positions: from the first end's value
        // by the difference of the listed floats (end minus start), or by
        // the difference alone for du = 1. The bytes outside the list are
        // the first end's (du = 1: the second end's).
        const GB_AttributeData &va = valuesOf(a, list), &vb = valuesOf(b, list);
        if (size > 0 && va.data() && vb.data())
            m.evalCurveValues(
                divisions + 1, rates, out + written, list,
                [&va, &vb, du](int i, int o) {
                    float x = *va.floatAt(o), y = *vb.floatAt(o) + -1.0f * x;
                    return i == 0 && du == 0 ? x : y;
                },
                values + written, du == 0 ? va : vb, size);
        else
            m.evalCurve(divisions + 1, written, rates, out);
        written += divisions + 1;
    }
    if (!(isClosed() && end >= n)) {
        unsigned e = unsigned(((end % n) + n) % n);
        if (du == 0) {
            const GEO_Point *ep = rec(e).getPt();
            UT_Vector4 p = ep ? ep->getPos() : UT_Vector4(0, 0, 0, 1);
            out[written].assign(p.x(), p.y(), p.z(), 1);
            values[written].copy(valuesOf(e, list), size);
        } else {
            out[written] = written ? out[written - 1] : UT_Vector4(0, 0, 0, 0);
            if (written)
                values[written].copy(values[written - 1], size);
        }
        written++;
    }
    return written;
}

// -- Refinement ---------------------------------------------------------------------

int
GEO_Face::locateRefinement(float r, int &i, int &j, float &t) const
{
    int n = int(vertexCount());
    if (!n)
        return -1;
    t = GEOsplitRealParameter(r, i, j, n - 1, isClosed());
    if (t > -theTol && t < theTol)
        return i;
    if (std::fabs(t - 1) < theTol)
        return j;
    return -2;
}

void
GEO_Face::insertBlendedVertex(int i, int j, float t)
{
    UT_Vector4 a = rec(unsigned(i)).getPt()->getPos();
    UT_Vector4 b = rec(unsigned(j)).getPt()->getPos();
    GEO_Point *np = getDetail()->appendPoint();
    for (int c = 0; c < 4; c++)
        np->getPos()[c] = (1 - t) * a[c] + t * b[c];
    insertVertex(np, unsigned(i + 1));
}

int
GEO_Face::insertVertexAtReal(float r)
{
    int i, j;
    float t;
    int at = locateRefinement(r, i, j, t);
    if (at != -2)
        return at;
    insertBlendedVertex(i, j, t);
    return i + 1;
}

int
GEO_Face::insertVertexAtRealWithAttributes(float r, const GB_AttribOffsetList &list)
{
    int i, j;
    float t;
    int at = locateRefinement(r, i, j, t);
    if (at != -2)
        return at;
    int size = valueSize(list);
    GB_AttributeData vi, vj;
    vi.reallocate(size);
    vj.reallocate(size);
    vi.copy(valuesOf(unsigned(i), list), size);
    vj.copy(valuesOf(unsigned(j), list), size);
    insertBlendedVertex(i, j, t);
    if (size > 0) {
        GB_AttributeData &dst = valuesOf(unsigned(i + 1), list);
        dst.copy(vi, size);
        dst.scaleFloats(1 - t, list);
        dst.addScaled(vj, list, t);
    }
    return i + 1;
}

int
GEO_Face::translateAlongNormal(float r, float distance, const GB_AttribOffsetList *list,
                               float insert, float bias)
{
    UT_Vector3 n = computeNormal();
    normalizeIfUseful(n);
    n *= distance;
    return translateAt(r, n, list, insert, bias);
}

int
GEO_Face::unwrap(int)
{
    if (!isClosed())
        return -1;
    open();
    return 0;
}

// -- Repeated points ---------------------------------------------------------------

int
GEO_Face::deleteRun(int k, int run, int allowed)
{
    int deleted = 0;
    for (int m = 0; m < run - allowed; m++)
        if (deleteVertex(unsigned(k - 1 - m)) == 0)
            deleted++;
    return deleted;
}

int
GEO_Face::removeRepeatedPoints(int keepMultiplicity)
{
    int allowed = keepMultiplicity ? getOrder() - 2 : 0;
    if (allowed < 0)
        allowed = 0;
    int count = 0;
    if (!vertexCount())
        return 0;
    const GEO_Point *ref = rec(0).getPt();
    int run = 0;
    for (int k = 1; k < int(vertexCount()); k++) {
        if (rec(unsigned(k)).getPt() == ref) {
            run++;
            continue;
        }
        if (run > allowed) {
            int d = deleteRun(k, run, allowed);
            count += d;
            k -= run - allowed;
        }
        ref = rec(unsigned(k)).getPt();
        run = 0;
    }
    if (run > allowed)
        count += deleteRun(int(vertexCount()), run, allowed);
    if (isClosed() && getOrder() <= 2 && vertexCount() > 1 &&
        rec(vertexCount() - 1).getPt() == rec(0).getPt())
        count += deleteVertex(vertexCount() - 1) == 0;
    return count;
}

int
GEO_Face::removeRepeatedPointsTol(float tol, int keepMultiplicity)
{
    int allowed = keepMultiplicity ? getOrder() - 2 : 0;
    if (allowed < 0)
        allowed = 0;
    int count = 0;
    if (!vertexCount())
        return 0;
    auto same = [&](const GEO_Point *a, const GEO_Point *b) {
        return a == b || (a && b && !GEOpointsDiffer(a, b, tol));
    };
    const GEO_Point *ref = rec(0).getPt();
    int run = 0;
    for (int k = 1; k + 1 < int(vertexCount()); k++) {
        if (same(rec(unsigned(k + 1)).getPt(), ref) ||
            same(rec(unsigned(k)).getPt(), ref)) {
            run++;
            continue;
        }
        if (run > allowed) {
            count += deleteRun(k, run, allowed);
            k -= run - allowed;
        }
        ref = rec(unsigned(k)).getPt();
        run = 0;
    }
    if (run > allowed)
        count += deleteRun(int(vertexCount()) - 1, run, allowed);
    if (isClosed() && getOrder() <= 2 && vertexCount() > 1) {
        unsigned n = vertexCount();
        if (n > 3 && (same(rec(1).getPt(), rec(n - 1).getPt()) ||
                      same(rec(0).getPt(), rec(n - 2).getPt()))) {
            count += deleteVertex(n - 1) == 0;
            count += deleteVertex(n - 2) == 0;
        }
        n = vertexCount();
        if (n > 1 && same(rec(n - 1).getPt(), rec(0).getPt()))
            count += deleteVertex(n - 1) == 0;
    }
    return count;
}

// -- Point-in-face test ---------------------------------------------------------

int
GEO_Face::isInside(const UT_Vector3 &p, const UT_Vector3 &normal) const
{
    int n = int(vertexCount());
    if (!isClosed() || n < 3)
        return 0;
    float ax = std::fabs(normal.x()), ay = std::fabs(normal.y()), az = std::fabs(normal.z());
    bool xTaken = ax >= ay;
    float big = xTaken ? ax : ay;
    int ia, ib;
    if (az > big) {
        ia = 0;
        ib = 1;
    } else if (xTaken) {
        ia = 1;
        ib = 2;
    } else {
        ia = 0;
        ib = 2;
    }
    auto A = [&](int k) { return rec(unsigned(k)).getPos()[ia]; };
    auto B = [&](int k) { return rec(unsigned(k)).getPos()[ib]; };
    float pa = p[ia], pb = p[ib];
    float prev = 0;
    bool any = false;
    for (int k = n - 1; k >= 0; k--)
        if (B(k) != pb) {
            prev = B(k) - pb;
            any = true;
            break;
        }
    if (!any)
        return 0;
    int crossings = 0;
    for (int k = 0; k < n; k++) {
        int nx = (k + 1) % n;
        float da = B(k) - pb, db = B(nx) - pb;
        if (da == 0) {
            if (A(k) == pa)
                return 0;
            if (db == 0)
                continue;
            if (db * prev <= 0) {
                if (A(k) < pa)
                    crossings++;
                else
                    prev = 0;
            }
        } else {
            prev = da;
            if (da * db < 0) {
                float ka = A(k), na = A(nx);
                if (ka < pa && na < pa) {
                    crossings++;
                } else if (!(ka > pa && na > pa)) {
                    float x = ka - (na - ka) * da / (db - da);
                    if (x < pa)
                        crossings++;
                }
            }
        }
    }
    return crossings % 2;
}

// -- Homogenising ---------------------------------------------------------------

namespace {

template <typename Array>
void homogenizeVertices(GEO_Detail *d, Array &vertices, int start, int end, int multiply,
                        const GB_AttribOffsetList *list, bool divideAttributes)
{
    int count = int(vertices.count());
    if (!count)
        return;
    GB_PointGroup *g = d->cachedGroup();
    if (!g) {
        g = d->pointGroups().newWorkingGroup("_gb_homogpoints_", 1);
        d->setCachedGroup(g);
    }
    if (end < 0)
        end = count - 1;
    if (end > count - 1) {
        end %= count;
        if (end >= start - 1) {
            start = 0;
            end = count - 1;
        }
    }
    if (start < 0 || start >= count)
        start = 0;
    int w = g->maskWord();
    unsigned bit = g->maskBit();
    g->noteChange();
    for (int k = start;; k = (k + 1) % count) {
        if (GEO_Point *p = vertices[unsigned(k)].getPt())
            p->clearBit(w, bit);
        if (k == end)
            break;
    }
    for (int k = start;; k = (k + 1) % count) {
        GEO_Vertex &v = vertices[unsigned(k)];
        GEO_Point *p = v.getPt();
        if (p && !p->hasBit(w, bit)) {
            p->setBit(w, bit);
            UT_Vector4 &pos = p->getPos();
            float wt = pos.w();
            bool pointList = list && !list->isVertexList();
            if (!(pointList && wt == 1.0f)) {
                float f = multiply ? wt : 1.0f / wt;
                pos.x() *= f;
                pos.y() *= f;
                pos.z() *= f;
                if (list) {
                    GB_AttributeData &vals = list->isVertexList() ? v.getData() : p->getData();
                    if (vals.data()) {
                        if (multiply)
                            vals.scaleFloats(wt, *list);
                        else if (divideAttributes)
                            vals.divideFloats(wt, *list);
                        else
                            vals.scaleFloats(f, *list);
                    }
                }
            }
        }
        if (k == end)
            break;
    }
}

} // namespace

void
GEOhomogenizeVertices(GEO_Detail *d, UT_ValArray<GEO_Vertex> &vertices, int start, int end,
                      int multiply, const GB_AttribOffsetList *list, bool divideAttributes)
{
    homogenizeVertices(d, vertices, start, end, multiply, list, divideAttributes);
}

void
GEOhomogenizeVertices(GEO_Detail *d, GEO_VertexArray &vertices, int start, int end,
                      int multiply, const GB_AttribOffsetList *list, bool divideAttributes)
{
    homogenizeVertices(d, vertices, start, end, multiply, list, divideAttributes);
}

namespace {

// Records side by side, as the walk above takes them.
struct VertexSpan {
    GEO_Vertex *v;
    unsigned n;
    unsigned count() const { return n; }
    GEO_Vertex &operator[](unsigned i) { return v[i]; }
};

} // namespace

void
GEOhomogenizeVertices(GEO_Detail *d, GEO_Vertex *vertices, unsigned count, int start, int end,
                      int multiply, const GB_AttribOffsetList *list, bool divideAttributes)
{
    VertexSpan span{vertices, count};
    homogenizeVertices(d, span, start, end, multiply, list, divideAttributes);
}

void
GEO_Face::homogenizeWorker(int start, int end, int multiply, const GB_AttribOffsetList *list)
{
    GEOhomogenizeVertices(getDetail(), vertexData(), vertexCount(), start, end, multiply, list,
                          true);
}

void
GEO_Face::homogenize(int start, int end)
{
    homogenizeWorker(start, end, 1, nullptr);
}

void
GEO_Face::dehomogenize(int start, int end)
{
    homogenizeWorker(start, end, 0, nullptr);
}

void
GEO_Face::homogenize(const GB_AttribOffsetList &list, int start, int end)
{
    homogenizeWorker(start, end, 1, &list);
}

void
GEO_Face::dehomogenize(const GB_AttribOffsetList &list, int start, int end)
{
    homogenizeWorker(start, end, 0, &list);
}

// -- Copying -------------------------------------------------------------------------

GEO_Primitive *
GEO_Face::copy(int preserveShared) const
{
    GEO_Primitive *base = GEO_Primitive::copy(preserveShared);
    if (!base)
        return nullptr;
    GEO_Face *f = static_cast<GEO_Face *>(base);
    GEO_Detail *d = getDetail();
    unsigned n = vertexCount();
    f->setSize(n);
    GEO_PointCopier points(*d, preserveShared);
    int vtxSize = d->vertexAttribs().getDataSize();
    f->noteVertexChange();
    for (unsigned i = 0; i < n; i++) {
        GEO_Point *np = points.copyOf(rec(i).getPt());
        // The source records may have moved if the source is f itself.
        f->rec(i).setPt(np);
        f->rec(i).copyAttributes(rec(i), vtxSize);
    }
    f->setClosedFlag(isClosed());
    return f;
}

void
GEO_Face::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    if (&src == this)
        return;
    const GEO_Face &s = static_cast<const GEO_Face &>(src);
    unsigned n = s.vertexCount();
    setSize(n);
    noteVertexChange();
    int size = s.getDetail()->vertexAttribs().getDataSize();
    const GEO_Detail *d = getDetail();
    for (unsigned i = 0; i < n; i++) {
        const GEO_Point *sp = s.rec(i).getPt();
        rec(i).setPt(sp ? d->mappedPoint(*sp, mapOffset) : nullptr);
        rec(i).copyAttributes(s.rec(i), size);
    }
    setClosedFlag(s.isClosed());
}

void
GEO_Face::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    if (&src == this)
        return;
    const GEO_Face &s = static_cast<const GEO_Face &>(src);
    unsigned n = s.vertexCount();
    int size = s.getDetail()->vertexAttribs().getDataSize();
    const GEO_Detail *d = getDetail();
    // Records of the same count that hold values of the layout copied
    // whole are overwritten below, every byte: they are not set up first
    // (a copy made again into the same elements then touches each value
    // block once).
    bool keep = n == vertexCount() && size > 0 &&
                size == d->vertexAttribs().getAllocSize();
    for (unsigned i = 0; keep && i < n; i++)
        keep = rec(i).hasValues();
    if (!keep)
        setSize(n);
    // A face rewritten with what it already holds (a copy made again into
    // the same elements) is only read: its memory is not written back.
    for (unsigned i = 0; i < n; i++) {
        const GEO_Point *sp = s.rec(i).getPt();
        GEO_Point *pt = sp ? d->point(unsigned(sp->getNum() + pointOffset)) : nullptr;
        if (rec(i).getPt() != pt) {
            noteVertexChange();
            rec(i).setPt(pt);
        }
        if (size > 0) {
            // The values of one vertex are a few bytes: the common size of
            // one vector is copied in place, without a call.
            char *to = rec(i).getData().data();
            const char *from = s.rec(i).getData().data();
            if (to && from && to != from) {
                if (size == 12)
                    std::memcpy(to, from, 12);
                else
                    std::memmove(to, from, size_t(size));
            }
        }
    }
    if ((isClosed() != 0) != (s.isClosed() != 0))
        setClosedFlag(s.isClosed());
}

// -- Loading --------------------------------------------------------------------------

int
GEO_Face::beginPlainBinary(std::istream &is, GB_MemBuf &mb, GEO_Detail &d)
{
    const unsigned char *h = GBtake(is, mb, 5);
    if (!h)
        return -1;
    const int count = int32_t(UTgetBigEndian32(h));
    // Every vertex reference takes two bytes at least.
    if (count < 0 || int64_t(count) > mb.left() / 2)
        return -1;
    if (!d.spendLoadBudget(int64_t(sizeof(GEO_Face)) +
                           int64_t(count) * int64_t(sizeof(GEO_Vertex))))
        return -1;
    setClosedFlag(h[4] == '<');
    noteVertexChange();
    if (!vertexCount()) {
        // Cleared records at the exact count: without vertex values a
        // vertex holds only its point, which the reader sets.
        if (count && (!setVertexCapacity(unsigned(count)) ||
                      insertEmptyVertex(unsigned(count - 1)) < 0))
            return -1;
    } else {
        setSize(unsigned(count));
    }
    // The records are read in place: a vertex array the pool could not
    // grow to the count would be overrun.
    return vertexCount() == unsigned(count) ? 0 : -1;
}

int
GEO_Face::loadPlainBinary(std::istream &is, GB_MemBuf &mb)
{
    GEO_Detail &d = *getDetail();
    // A new face of at most theInline vertices (most faces a file holds)
    // whose whole record is in memory is read here in one go: its records
    // are inline and zero past the count, so they are only given their
    // points. Anything else, and every failure, takes the general way,
    // which reads the same bytes the same way.
    const int64_t left = mb.left();
    const unsigned n = d.numPoints();
    const unsigned width = n < 65536 ? 2 : 4;
    const unsigned char *h = mb.next();
    const uint32_t count = left >= 5 ? UTgetBigEndian32(h) : ~0u;
    if (count > GEO_FaceVertexArray::theInline || vertexCount() ||
        !verticesInline() || int64_t(5 + count * width) > left) {
        if (beginPlainBinary(is, mb, d) < 0)
            return -1;
        return d.readVertices(mb, vertexData(), vertexCount());
    }
    if (!d.spendLoadBudget(int64_t(sizeof(GEO_Face)) +
                           int64_t(count) * int64_t(sizeof(GEO_Vertex)))) {
        mb.skip(5);
        return -1;
    }
    // setClosedFlag and noteVertexChange, told to the detail at hand.
    const bool closed = h[4] == '<';
    if (closed != (isClosed() != 0)) {
        d.noteVertexChange();
        setElementBits(elementBits() ^ theClosedBit);
    }
    d.noteVertexChange();
    setInlineVertexCount(count);
    GEO_Vertex *v = vertexData();
    void *const *pts = d.pointList().array().data();
    const unsigned char *b = h + 5;
    // A bad reference fails the record where it stands.
    unsigned i = 0;
    if (width == 4) {
        for (; i < count; i++, b += 4) {
            const unsigned index = UTgetBigEndian32(b);
            if (index >= n)
                break;
            v[i].setBasePt(static_cast<GB_Element *>(pts[index]));
        }
    } else {
        for (; i < count; i++, b += 2) {
            const unsigned index = (unsigned(b[0]) << 8) | b[1];
            if (index >= n)
                break;
            v[i].setBasePt(static_cast<GB_Element *>(pts[index]));
        }
    }
    if (i < count) {
        mb.skip(5 + size_t(i + 1) * width);
        return -1;
    }
    mb.skip(5 + size_t(count) * width);
    return 0;
}

int
GEO_Face::load(std::istream &is, int binary)
{
    int count;
    int mark;
    GEO_Detail *d = getDetail();
    // A binary record in memory with no vertex or primitive values is
    // decoded where it lies, its vertex array made at its final size.
    GB_MemBuf *mb = binary && !d->vertexAttribs().head() && !d->primitiveAttribs().head()
                        ? GBmemBufOf(is)
                        : nullptr;
    if (mb) {
        if (beginPlainBinary(is, *mb, *d) < 0)
            return -1;
        if (loadExtra(is, binary) < 0)
            return -1;
        if (d->readVertices(*mb, vertexData(), vertexCount()) < 0)
            return -1;
        if (is.fail() || is.bad())
            return -1;
        return validateLoad() ? 0 : -1;
    }
    if (binary) {
        int32_t n;
        uint8_t m;
        if (!GBreadI32(is, n) || !GBreadU8(is, m))
            return -1;
        count = n;
        mark = m;
    } else {
        if (!GBreadInt(is, count))
            return -1;
        mark = GBskipSpace(is);
        if (mark == EOF || GBget(is) == EOF)
            return -1;
    }
    // Every vertex reference takes two bytes at least.
    if (count < 0 || !GBcanHold(is, count, 2))
        return -1;
    if (!d->spendLoadBudget(int64_t(sizeof(GEO_Face)) +
                            int64_t(count) * (int64_t(sizeof(GEO_Vertex)) +
                                              d->vertexAttribs().getAllocSize())))
        return -1;
    setClosedFlag(mark == '<');
    setSize(unsigned(count));
    // The records are read in place: a vertex array the pool could not
    // grow to the count would be overrun.
    if (vertexCount() != unsigned(count))
        return -1;
    if (loadExtra(is, binary) < 0)
        return -1;
    if (d->readVertices(is, vertexData(), unsigned(count), binary) < 0)
        return -1;
    if (!GEOloadPrimitiveRecordEnd(is, *this, binary))
        return -1;
    return validateLoad() ? 0 : -1;
}
