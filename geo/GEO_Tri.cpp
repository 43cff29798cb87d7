/*
 * Implements the vertex list shared by triangle fans and strips, along with their normals,
 * reversal, copying and loading. Vertices sit in one growable array, and slots that are opened get
 * their starting values from the owning detail before use. Copying and loading first bring the
 * list to its final length with setSize() and then fill it slot by slot. Fans and strips differ in
 * which vertices form a triangle, so each has its own computeNormal() and reverse().
 */
#include "geo/GEO_Tri.h"
#include "geo/GEO_VertexList.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimitiveLoad.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_ArrayBlock.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <istream>

GEO_Tri::~GEO_Tri()
{
    for (unsigned i = myVertices.count(); i-- > 0;)
        myVertices[i].release();
}

const GEO_Vertex &
GEO_Tri::getVertex(unsigned i) const
{
    // An empty list gives the shared none() record. Otherwise the call goes through the writable
    // overload, with its rule for an index out of range.
    if (!myVertices.count())
        return GEO_Vertex::none();
    return const_cast<GEO_Tri *>(this)->getVertex(i);
}

GEO_Vertex &
GEO_Tri::getVertex(unsigned i)
{
    // A writable record may be given another point.
    noteVertexChange();
    if (i < myVertices.count())
        return myVertices[i];
    // An index past the end falls back to vertex 0: with three vertices, index 7 gives the first
    // one. An empty list gives a spare record, so the reference is valid but is not part of this
    // primitive.
    return myVertices.count() ? myVertices[0] : GEO_Vertex::spare();
}

// -- Vertex list ----------------------------------------------------------------------

void
GEO_Tri::setSize(unsigned n)
{
    GEO_Detail *d = getDetail();
    // Vertices beyond the new size are released while they can still be reached, before the array
    // shrinks.
    for (unsigned i = n; i < myVertices.count(); i++)
        myVertices[i].release();
    // Vertices that stay are reset too, so setSize() is no way to trim a list and keep its values.
    for (unsigned i = 0; i < n && i < myVertices.count(); i++) {
        myVertices[i].clearData();
        myVertices[i].initValues(*d);
    }
    unsigned old = myVertices.count();
    myVertices.resize(n);
    if (n > old) {
        // Opening slot n - 1 opens every slot before it as well. Going from 3 to 5 vertices leaves
        // slots 3 and 4 to be initialised below.
        myVertices.insertEmpty(n - 1);
        for (unsigned i = old; i < n; i++)
            myVertices[i].initValues(*d);
    }
}

unsigned
GEO_Tri::insertVertex(GEO_Point *pt, unsigned index)
{
    unsigned old = myVertices.count();
    if (myVertices.insertEmpty(index) < 0)
        return index;
    GEO_Detail *d = getDetail();
    // Inserting past the end opens a gap: with 3 vertices and index 5, slots 3 and 4 get starting
    // values here and only slot 5 receives pt.
    if (index >= old)
        for (unsigned i = old; i < index; i++)
            myVertices[i].initValues(*d);
    myVertices[index].initValues(*d);
    myVertices[index].setPt(pt);
    return index;
}

unsigned
GEO_Tri::insertVertices(unsigned index, unsigned n, int newPoints)
{
    GEO_Detail *d = getDetail();
    // The array grows once for all n: to the capacity + n + 4 when the
    // vertices open before the end, to the new end + 4 past it.
    const unsigned count = myVertices.count();
    // Worked out in 64 bits so that a large index plus n cannot wrap and slip past the capacity
    // test. With 3 vertices, index 5 and n = 2, end is 7 and the request is for 11.
    const uint64_t end = uint64_t(index < count ? count : index) + n;
    if (n && end > myVertices.capacity() &&
        !myVertices.resize(unsigned(std::min<uint64_t>(
            index < count ? uint64_t(myVertices.capacity()) + n + 4 : end + 4,
            UT_ArrayBlock::MAX_COUNT))))
        return index;
    for (unsigned k = 0; k < n; k++) {
        unsigned at = index + k;
        unsigned old = myVertices.count();
        if (myVertices.insertEmpty(at) < 0)
            break;
        // Only the first pass can find a gap; after it, at is never beyond the old count.
        for (unsigned i = old; i < at; i++)
            myVertices[i].initValues(*d);
        myVertices[at].initValues(*d);
        if (newPoints)
            myVertices[at].setPt(d->appendPoint());
    }
    return index;
}

int
GEO_Tri::deleteVertex(unsigned index)
{
    return GEOdeleteVertex(myVertices, index);
}

int
GEO_Tri::deleteVertex(GEO_Vertex *record)
{
    // The record is matched to its index first, and one that is not in this list gives -1 with
    // nothing deleted.
    int i = GEOvertexIndex(myVertices, record);
    return i < 0 ? -1 : deleteVertex(unsigned(i));
}

int
GEO_Tri::findVertex(const GB_Element *pt) const
{
    return GEOfindVertex(myVertices, pt);
}

void
GEO_Tri::swapRecords(unsigned i, unsigned j)
{
    // A record holds all its vertex has (its point, or its own record of
    // point and values): exchanging the records exchanges both.
    GEO_Vertex *v = myVertices.data();
    // The bytes are moved as they are, with no release or setPt(), so nothing is attached or
    // detached on the way. i and j must be in range and different, since memcpy does not allow
    // overlap; both reverse() methods keep to that.
    unsigned char t[sizeof(GEO_Vertex)];
    std::memcpy(t, static_cast<const void *>(v + i), sizeof(t));
    std::memcpy(static_cast<void *>(v + i), static_cast<const void *>(v + j), sizeof(t));
    std::memcpy(static_cast<void *>(v + j), t, sizeof(t));
}

// -- Points and groups ----------------------------------------------------------------

void
GEO_Tri::addPointRefToGroup(GB_PointGroup &grp) const
{
    for (unsigned i = myVertices.count(); i-- > 0;)
        if (GEO_Point *p = myVertices[i].getPt())
            grp.add(p);
}

void
GEO_Tri::replacePointRef(GB_Element *a, GB_Element *b)
{
    GEOreplacePoint(myVertices, a, b);
}

int
GEO_Tri::testPointDeletion(const GB_Element *pt) const
{
    return GEOpointDeletionTest(myVertices, pt);
}

int
GEO_Tri::deletePointRefs(GB_Element *pt, int all)
{
    // The shared helper finds the references, while each removal comes back through
    // deleteVertex(), which turns the record into its current index.
    return GEOdeletePointRefs(myVertices, pt, all, [this](GEO_Vertex *v) {
        return deleteVertex(v);
    });
}

int
GEO_Tri::deletePointGroupRefs(const GB_PointGroup &grp)
{
    return GEOdeletePointGroupRefs(myVertices, grp, [this](GEO_Vertex *v) {
        return deleteVertex(v);
    });
}

int
GEO_Tri::forEachVertex(int (*fn)(GB_Vertex &, void *), void *data)
{
    return GEOforEachVertex(myVertices,
                            [fn, data](GB_Vertex &v) { return fn(v, data); });
}

// -- Bounds ---------------------------------------------------------------------------

void
GEO_Tri::getBBox(UT_BoundingBox *box) const
{
    unsigned n = myVertices.count();
    if (!n) {
        // An empty primitive gives a box of zero size at the origin rather than an unset one.
        box->initBounds(0.0f, 0.0f, 0.0f);
        return;
    }
    box->initBounds(myVertices[0].getPos());
    // Vertex 0 has already started the box, so the loop stops at 1.
    for (unsigned i = n; i-- > 1;)
        box->enlargeBounds(myVertices[i].getPos());
}

void
GEO_Tri::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    for (unsigned i = myVertices.count(); i-- > 0;)
        s.addPoint(myVertices[i].getPos().xyz());
}

UT_Vector3
GEO_Tri::baryCenter() const
{
    UT_Vector3 s(0, 0, 0);
    unsigned n = myVertices.count();
    // Returns before the division by n, which would otherwise be by zero. A point used by two
    // vertices counts twice in the mean.
    if (!n)
        return s;
    for (unsigned i = 0; i < n; i++)
        s += myVertices[i].getPos().xyz();
    return UT_Vector3(s.x() / float(n), s.y() / float(n), s.z() / float(n));
}

// -- Normals and reversal -------------------------------------------------------------

void
GEO_Tri::normalize(UT_Vector3 &n)
{
    float l2 = n.x() * n.x() + n.y() * n.y() + n.z() * n.z();
    // A vector too short to scale reliably, zero included, is left unchanged, so degenerate
    // triangles add nothing or almost nothing to a sum.
    if (l2 > FLT_MIN && l2 != 1.0f)
        n *= 1.0f / std::sqrt(l2);
}

UT_Vector3
GEO_Tri::triNormal(const UT_Vector4 &a, const UT_Vector4 &b, const UT_Vector4 &c)
{
    UT_Vector3 n(0, 0, 0);
    // Newell's method: each edge adds its share of the projected areas, and the total is twice the
    // triangle's area in length. For (0, 0, 0), (1, 0, 0), (0, 1, 0) only the second edge counts
    // and n is (0, 0, -1), opposite to the right-hand rule.
    auto edge = [&](const UT_Vector4 &p, const UT_Vector4 &q) {
        n.x() += (p.z() + q.z()) * (q.y() - p.y());
        n.y() += (p.x() + q.x()) * (q.z() - p.z());
        n.z() += (p.y() + q.y()) * (q.x() - p.x());
    };
    edge(a, b);
    edge(b, c);
    edge(c, a);
    normalize(n);
    return n;
}

UT_Vector3
GEO_PrimTriFan::computeNormal() const
{
    UT_Vector3 n(0, 0, 0);
    unsigned c = myVertices.count();
    if (c < 3)
        return n;
    // Triangle k joins vertices k - 1 and k to the hub, vertex 0. Unit normals are summed, so
    // large and small triangles weigh the same.
    for (unsigned k = 2; k < c; k++)
        n += triNormal(myVertices[k - 1].getPos(), myVertices[k].getPos(), myVertices[0].getPos());
    normalize(n);
    return n;
}

UT_Vector3
GEO_PrimTriStrip::computeNormal() const
{
    UT_Vector3 n(0, 0, 0);
    unsigned c = myVertices.count();
    if (c < 3)
        return n;
    for (unsigned k = 2; k < c; k++) {
        UT_Vector3 t = triNormal(myVertices[k - 2].getPos(), myVertices[k - 1].getPos(),
                                 myVertices[k].getPos());
        // The winding turns over from one strip triangle to the next. Without the alternating
        // sign, the two triangles of a flat strip of four would cancel out.
        if (!(k & 1))
            t *= -1.0f;
        n += t;
    }
    normalize(n);
    return n;
}

void
GEO_PrimTriFan::reverse()
{
    // Written as i + i < c so that an empty fan swaps nothing: c - i
    // would wrap around below zero.
    unsigned c = myVertices.count();
    // The hub stays at 0 and the rest is mirrored: five vertices swap 1 with 4 and 2 with 3.
    for (unsigned i = 1; i + i < c; i++)
        swapRecords(i, c - i);
}

void
GEO_PrimTriStrip::reverse()
{
    unsigned c = myVertices.count();
    // The middle vertex of an odd count stays in place, and an empty strip makes no pass.
    for (unsigned i = 0; i < c / 2; i++)
        swapRecords(i, c - 1 - i);
}

void
GEO_PrimTriStrip::flipFacing()
{
    unsigned c = myVertices.count();
    // A doubled first point is what an earlier flip of an even strip leaves behind. Dropping one
    // of the pair shifts every triangle by one place, which turns the facing without growing the
    // strip.
    if (c >= 2 && myVertices[0].getPt() == myVertices[1].getPt()) {
        deleteVertex(0u);
        return;
    }
    // Reversing an even strip keeps its facing, so the last vertex is doubled to make the count
    // odd. A B C D becomes D D C B A, and a second flip gives D C B A.
    if (c && !(c & 1)) {
        GEO_Point *last = myVertices[c - 1].getPt();
        appendVertex(last);
        myVertices[c].copyAttributes(myVertices[c - 1],
                                     getDetail()->vertexAttribs().getDataSize());
    }
    reverse();
}

// -- Copying --------------------------------------------------------------------------

void
GEO_Tri::copyFromTri(const GEO_Tri &s, int offset, int byOffset)
{
    // setSize() below would clear the very vertices that are to be copied.
    if (&s == this)
        return;
    GEO_Detail *d = getDetail();
    setSize(s.myVertices.count());
    // The two details may hold different amounts of vertex data; the smaller size keeps the copy
    // inside both records.
    int size = std::min(s.getDetail()->vertexAttribs().getDataSize(),
                        d->vertexAttribs().getDataSize());
    for (unsigned i = 0; i < s.myVertices.count(); i++) {
        const GEO_Point *sp = s.myVertices[i].getPt();
        GEO_Point *np = nullptr;
        // Either the point number plus offset, or the detail's own mapping from source points; a
        // vertex without a point stays without one.
        if (sp)
            np = byOffset ? d->point(unsigned(sp->getNum() + offset)) : d->mappedPoint(*sp, offset);
        myVertices[i].setPt(np);
        myVertices[i].copyAttributes(s.myVertices[i], size);
    }
}

void
GEO_Tri::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    if (const auto *s = dynamic_cast<const GEO_Tri *>(&src))
        copyFromTri(*s, mapOffset, 0);
}

void
GEO_Tri::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    if (const auto *s = dynamic_cast<const GEO_Tri *>(&src))
        copyFromTri(*s, pointOffset, 1);
}

GEO_Primitive *
GEO_Tri::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Primitive::copy(preserveShared);
    auto *t = dynamic_cast<GEO_Tri *>(p);
    if (!t || t == this)
        return p;
    GEO_Detail *d = getDetail();
    t->setSize(myVertices.count());
    // One copier serves the whole loop, since preserving shared points needs a memory of those
    // already copied.
    GEO_PointCopier points(*d, preserveShared);
    int vsize = d->vertexAttribs().getDataSize();
    for (unsigned i = 0; i < myVertices.count(); i++) {
        t->myVertices[i].setPt(points.copyOf(myVertices[i].getPt()));
        t->myVertices[i].copyAttributes(myVertices[i], vsize);
    }
    return t;
}

// -- Homogenising ---------------------------------------------------------------------

void
GEO_Tri::worker(int start, int end, int multiply, const GB_AttribOffsetList *list)
{
    GEOhomogenizeVertices(getDetail(), myVertices, start, end, multiply, list, false);
}

// -- File record ----------------------------------------------------------------------

int
GEO_Tri::load(std::istream &is, int binary)
{
    int count;
    if (binary) {
        int32_t n;
        if (!GBreadI32(is, n))
            return -1;
        count = n;
    } else if (!GBreadInt(is, count)) {
        return -1;
    }
    // Every vertex reference takes one byte at least.
    if (count < 0 || !GBcanHold(is, count, 1))
        return -1;
    GEO_Detail *d = getDetail();
    // Charged before setSize(), so a refused count allocates no vertices. The 64-bit casts keep
    // the product from overflowing an int.
    if (!d->spendLoadBudget(int64_t(sizeof(GEO_Tri)) +
                            int64_t(count) * (int64_t(sizeof(GEO_Vertex)) +
                                              d->vertexAttribs().getAllocSize())))
        return -1;
    setSize(unsigned(count));
    // The extra fields stand between the count and the vertices in the record, so this call cannot
    // move after the loop.
    if (loadExtra(is, binary) < 0)
        return -1;
    for (unsigned i = 0; i < unsigned(count); i++)
        if (d->readVertex(is, myVertices[i], binary) < 0)
            return -1;
    if (!GEOloadPrimitiveRecordEnd(is, *this, binary))
        return -1;
    // Checked last, when all vertices are in place. A primitive that returned -1 may be partly
    // filled.
    return validateLoad() ? 0 : -1;
}
