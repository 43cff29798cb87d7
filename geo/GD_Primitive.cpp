/*
 * Implements the points, the list walks and the vertex-based faces that make up a trim detail's 2D
 * primitives. A face is an array of vertices referring to points the detail owns, plus a closed
 * flag, so edits here change references while new points go through the detail's appendPoint.
 * Loading fills a face from the stream and ends in validate; the bounds, domain and sampling
 * methods then follow the vertices' point pointers, many without a null test, so each vertex must
 * have its point by then. Domain tests compare against the rectangle the detail supplies, in the
 * order xmin, xmax, ymin, ymax.
 */
#include "geo/GD_Primitive.h"
#include "geo/GB_BasisMatrix.h"
#include "geo/GB_Read.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Names

unsigned
GDtypeFromName(const char *name)
{
    // Names match whole and by case; 0 stands for no type, and it matches no mask in the list
    // walks below.
    if (!name)
        return 0;
    if (!std::strcmp(name, "Poly"))
        return GD_PRIMPOLY;
    if (!std::strcmp(name, "NURBCurve"))
        return GD_PRIMNURBCURVE;
    if (!std::strcmp(name, "BezierCurve"))
        return GD_PRIMBEZCURVE;
    return 0;
}

// Takes a single type bit, not a mask: two types or'ed together fall to the default and give null.
const char *
GDnameFromType(unsigned type)
{
    switch (type) {
    case GD_PRIMPOLY:
        return "Poly";
    case GD_PRIMNURBCURVE:
        return "NURBCurve";
    case GD_PRIMBEZCURVE:
        return "BezierCurve";
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// GD_Point

int
GD_Point::load(std::istream &is, int binary)
{
    // The numbers are read into a local array first, so a short or malformed record leaves the
    // point as it was.
    float v[3];
    if (binary) {
        if (!GBreadF32s(is, v, 3))
            return -1;
    } else if (!GBreadFloat(is, v[0]) || !GBreadFloat(is, v[1]) || !GBreadFloat(is, v[2])) {
        return -1;
    }
    // Infinities and NaN are refused here because the box comparisons and sums made from these
    // coordinates later would give meaningless answers.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return -1;
    x = v[0];
    y = v[1];
    // Weights below the minimum, negative ones included, are raised to it and do not fail the
    // load.
    w = v[2] < GD_MIN_WEIGHT ? GD_MIN_WEIGHT : v[2];
    return 0;
}

// ---------------------------------------------------------------------------
// GD_PrimList

GD_Primitive *
GD_PrimList::head(unsigned mask) const
{
    // Scans in list order; a primitive matches when its type bit is in the mask, so one mask can
    // select several types.
    for (unsigned i = 0; i < entries(); i++) {
        auto *p = static_cast<GD_Primitive *>(entry(i));
        if (p->getTypeId() & mask)
            return p;
    }
    return nullptr;
}

GD_Primitive *
GD_PrimList::tail(unsigned mask) const
{
    for (unsigned i = entries(); i-- > 0;) {
        auto *p = static_cast<GD_Primitive *>(entry(i));
        if (p->getTypeId() & mask)
            return p;
    }
    return nullptr;
}

// Continues from the primitive's own number, which must therefore be its current position in this
// list. A walk that deletes or inserts primitives as it goes has to allow for the renumbering.
GD_Primitive *
GD_PrimList::next(const GB_Element *prim, unsigned mask) const
{
    for (unsigned i = unsigned(prim->getNum()) + 1; i < entries(); i++) {
        auto *p = static_cast<GD_Primitive *>(entry(i));
        if (p->getTypeId() & mask)
            return p;
    }
    return nullptr;
}

GD_Primitive *
GD_PrimList::prev(const GB_Element *prim, unsigned mask) const
{
    // The test comes before the decrement, so the scan starts one below the given primitive and
    // ends after entry 0 without the unsigned index wrapping.
    for (unsigned i = unsigned(prim->getNum()); i-- > 0;) {
        auto *p = static_cast<GD_Primitive *>(entry(i));
        if (p->getTypeId() & mask)
            return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// GD_Primitive

GD_Primitive::GD_Primitive(GD_Detail *owner) : GB_Primitive(owner) {}

GD_Detail *
GD_Primitive::getDetail() const
{
    return static_cast<GD_Detail *>(getParent());
}

void
GD_Primitive::getBBox(UT_BoundingBox *box) const
{
    if (box)
        box->initBounds(0, 0, 0);
}

// Appends an empty primitive of the same type to the same detail; the flag is ignored at this
// level. GD_Face::copy builds on this and fills in the vertices.
GD_Primitive *
GD_Primitive::copy(int) const
{
    GD_Detail *d = getDetail();
    if (!d)
        return nullptr;
    return d->appendPrimitive(getTypeId(), nullptr);
}

// ---------------------------------------------------------------------------
// GD_Face: vertices

int
GD_Face::isDegenerate() const
{
    // A closed face needs three vertices to enclose anything, an open one needs two to have an
    // edge.
    size_t n = myVertices.size();
    return isClosed() ? n < 3 : n < 2;
}

void
GD_Face::setSize(unsigned n)
{
    // Vertices added by growing have no point yet; the caller must set them before any method that
    // reads positions. Shrinking drops the references only, and the points stay in the detail.
    myVertices.resize(n);
    myVertices.shrink_to_fit();
}

int
GD_Face::insertVertices(unsigned index, unsigned count, int makePoints)
{
    // The sum is formed in 64 bits, since two large unsigned values could wrap round and pass the
    // limit.
    if (uint64_t(index) + count > uint64_t(GB_Detail::theMaxElements))
        return -1;
    // An index past the end also creates the vertices in between. With 3 vertices, index 5 and
    // count 2 the size becomes 7: vertices 3 and 4 are filler without points, and makePoints gives
    // points to 5 and 6 only.
    if (index < myVertices.size())
        myVertices.insert(myVertices.begin() + index, count, GD_Vertex());
    else
        myVertices.resize(size_t(index) + count);
    if (makePoints)
        for (unsigned i = 0; i < count; i++)
            myVertices[index + i].setPt(getDetail()->appendPoint());
    return int(index);
}

// An index out of range answers vertex 0 rather than null, so null means just that the face is
// empty. The pointer goes into the vector's storage and is invalid once vertices are inserted or
// the array is resized.
GD_Vertex *
GD_Face::getVertex(unsigned index)
{
    if (myVertices.empty())
        return nullptr;
    return &myVertices[index < myVertices.size() ? index : 0];
}

const GD_Vertex *
GD_Face::getVertex(unsigned index) const
{
    if (myVertices.empty())
        return nullptr;
    return &myVertices[index < myVertices.size() ? index : 0];
}

// Searches from the back, so a point used several times is reported at its highest index.
int
GD_Face::findVertex(const GB_Element *pt) const
{
    for (size_t i = myVertices.size(); i-- > 0;)
        if (myVertices[i].getBasePt() == pt)
            return int(i);
    return -1;
}

int
GD_Face::insertVertex(GD_Point *pt, unsigned index)
{
    if (!pt || uint64_t(index) + 1 > uint64_t(GB_Detail::theMaxElements))
        return -1;
    if (index < myVertices.size()) {
        myVertices.insert(myVertices.begin() + index, GD_Vertex(pt));
    } else {
        // Past the end the vertices in between are empty and the point
        // becomes the last.
        myVertices.resize(size_t(index) + 1);
        myVertices[index].setPt(pt);
    }
    return int(index);
}

int
GD_Face::appendVertex(GD_Point *pt)
{
    if (!pt)
        return -1;
    myVertices.push_back(GD_Vertex(pt));
    return int(myVertices.size()) - 1;
}

int
GD_Face::deleteVertex(unsigned index)
{
    if (index >= myVertices.size())
        return -1;
    myVertices.erase(myVertices.begin() + index);
    return 0;
}

// Turns the address into an index, so the pointer must come from this face's own array; a copy of
// a vertex lies outside that range and is refused.
int
GD_Face::deleteVertex(const GD_Vertex *v)
{
    if (myVertices.empty() || v < myVertices.data() || v >= myVertices.data() + myVertices.size())
        return -1;
    return deleteVertex(unsigned(v - myVertices.data()));
}

// Sets the flag and nothing else: no vertex is added, since the closing edge from the last vertex
// to the first is implied. Both arguments are ignored here.
void
GD_Face::close(int, int)
{
    setClosedFlag(1);
}

void
GD_Face::open(int, int)
{
    setClosedFlag(0);
}

int
GD_Face::cycle(int shift)
{
    int n = int(myVertices.size());
    if (n > 0 && shift) {
        // Brings any shift, negative too, into 0 to n-1, because % keeps the sign of its left
        // operand. Vertex i moves to i + s: with n = 5 and shift -1, s is 4 and old vertex 1
        // becomes vertex 0.
        int s = ((shift % n) + n) % n;
        std::vector<GD_Vertex> old = myVertices;
        for (int i = 0; i < n; i++)
            myVertices[size_t(i)] = old[size_t(((i - s) % n + n) % n)];
    }
    return 1;
}

void
GD_Face::reverse()
{
    size_t n = myVertices.size();
    if (n < 2)
        return;
    // A closed face keeps vertex 0 first: 0, n-1, ..., 1.
    if (isClosed())
        std::reverse(myVertices.begin() + 1, myVertices.end());
    else
        std::reverse(myVertices.begin(), myVertices.end());
}

// Adds n new points evenly spaced on the segment from the last vertex to the first, with neither
// end repeated; for n = 3 they lie at 1/4, 1/2 and 3/4. The closed flag is left alone.
void
GD_Face::appendClosingPoints(int n)
{
    if (n <= 0 || myVertices.empty())
        return;
    GD_Point *first = myVertices.front().getPt();
    GD_Point *last = myVertices.back().getPt();
    if (!first || !last)
        return;
    // Both ends are fixed before the loop, since every append makes a different vertex the last
    // one. The third coordinate, the weight, is interpolated as well.
    UT_Vector3 a = last->pos(), b = first->pos();
    for (int k = 1; k <= n; k++) {
        float t = float(k) / float(n + 1);
        UT_Vector3 p(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                     a.z() + (b.z() - a.z()) * t);
        appendVertex(getDetail()->appendPoint(p));
    }
}

int
GD_Face::allVerticesHavePoints() const
{
    // An empty face answers 1, as no vertex lacks a point.
    for (const GD_Vertex &v : myVertices)
        if (!v.getPt())
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------
// GD_Face: loading

int
GD_Face::load(std::istream &is, int binary)
{
    // A record is the vertex count, a one-character mark, the basis if the type has one, then the
    // vertices. Text and binary differ in how the count and mark are read.
    int count;
    int mark;
    if (binary) {
        int32_t n;
        uint8_t c;
        if (!GBreadI32(is, n) || !GBreadU8(is, c))
            return -1;
        count = n;
        mark = c;
    } else {
        if (!GBreadInt(is, count))
            return -1;
        mark = GBskipSpace(is);
        if (mark == EOF)
            return -1;
        GBget(is);
    }
    // Every vertex takes at least two bytes of the stream: the count cannot
    // reserve more than the block holds.
    if (count < 0 || count > GB_Detail::theMaxElements || !GBcanHold(is, count, 2))
        return -1;
    // Up to here a failure leaves the old face untouched; from here on it leaves whatever was
    // read, and the caller has to discard it.
    myVertices.clear();
    // Only '<' means closed; any other mark reads as open.
    setClosedFlag(mark == '<');
    // The basis comes before the vertices, so while loadBasis runs myVertices is still empty and
    // the expected number is available only from this field.
    myLoadCount = count;
    if (loadBasis(is, binary) < 0)
        return -1;
    GD_Detail *d = getDetail();
    for (int i = 0; i < count; i++) {
        GD_Vertex v;
        if (d->readVertex(is, v, binary) < 0)
            return -1;
        myVertices.push_back(v);
    }
    // The rest of a text line goes, up to 8192 characters of it.
    if (!binary)
        GBskipLine(is, 8192);
    // Only bad() is tested: the last record may run to the end of the stream, which sets the end
    // state but is no read error.
    if (is.bad())
        return -1;
    return validate() ? 0 : -1;
}

// ---------------------------------------------------------------------------
// GD_Face: bounds and geometry

void
GD_Face::getBBox(UT_BoundingBox *box) const
{
    if (!box)
        return;
    if (myVertices.empty()) {
        box->initBounds(0, 0, 0);
        return;
    }
    // Every vertex must have its point here. The box bounds the vertices' points, with the weight
    // as third coordinate, and not points evaluated along a curve.
    box->initBounds(myVertices[0].getPt()->pos());
    for (size_t i = 1; i < myVertices.size(); i++)
        box->enlargeBounds(myVertices[i].getPt()->pos());
}

void
GD_Face::getBBox2D(float box[4]) const
{
    if (myVertices.empty()) {
        box[0] = box[1] = box[2] = box[3] = 0;
        return;
    }
    const GD_Point *p = myVertices[0].getPt();
    box[0] = box[1] = p->x;
    box[2] = box[3] = p->y;
    for (size_t i = 1; i < myVertices.size(); i++) {
        p = myVertices[i].getPt();
        box[0] = std::min(box[0], p->x);
        box[1] = std::max(box[1], p->x);
        box[2] = std::min(box[2], p->y);
        box[3] = std::max(box[3], p->y);
    }
}

void
GD_Face::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    // Adds to the sphere as it stands without resetting it, so several faces can be gathered into
    // one.
    for (size_t i = myVertices.size(); i-- > 0;)
        s.addPoint(myVertices[i].getPt()->pos());
}

UT_Vector3
GD_Face::baryCenter() const
{
    if (myVertices.empty())
        return UT_Vector3(0, 0, 0);
    // This is the mean of the vertices, not the centroid of the area: a point used by two vertices
    // counts twice. The sums are kept in double to limit rounding over long faces.
    double sx = 0, sy = 0;
    for (const GD_Vertex &v : myVertices) {
        sx += v.getPt()->x;
        sy += v.getPt()->y;
    }
    double n = double(myVertices.size());
    return UT_Vector3(float(sx / n), float(sy / n), 0);
}

int
GD_Face::isClockwise() const
{
    size_t n = myVertices.size();
    if (!n)
        return 1;
    // Sums (x2 - x1)(y2 + y1) over the edges, the last vertex joined to the first even on an open
    // face; the result is twice the signed area, positive for clockwise with y up. The square
    // (0,0), (0,1), (1,1), (1,0) gives 0 + 2 + 0 + 0 = 2, so clockwise. No area, or no vertices,
    // also answers 1.
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        const GD_Point *a = myVertices[i].getPt();
        const GD_Point *b = myVertices[(i + 1) % n].getPt();
        sum += (double(b->x) - a->x) * (double(b->y) + a->y);
    }
    return sum >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// GD_Face: points and groups

void
GD_Face::addPointRefToGroup(GB_PointGroup &grp) const
{
    for (size_t i = myVertices.size(); i-- > 0;)
        if (GD_Point *p = myVertices[i].getPt())
            grp.add(p, 0);
}

void
GD_Face::replacePointRef(GB_Element *a, GB_Element *b)
{
    for (GD_Vertex &v : myVertices)
        if (v.getBasePt() == a)
            v.setBasePt(b);
}

int
GD_Face::usesPoint(const GB_Element *pt) const
{
    return findVertex(pt) >= 0 ? 1 : 0;
}

int
GD_Face::getPointUsage(const GB_Element *pt) const
{
    if (findVertex(pt) < 0)
        return 0;
    size_t n = myVertices.size();
    // The grade depends on the size of the face, not on how often the point occurs: 1 with more
    // than two vertices, 2 with exactly two, 3 with a single one.
    return n > 2 ? 1 : n == 2 ? 2 : 3;
}

// Answers 0 when at least one reference went and -1 when none did or a deletion was refused.
// Without all, just the last reference in vertex order is removed.
int
GD_Face::deletePointRefs(GB_Element *pt, int all)
{
    int removed = 0;
    for (size_t i = myVertices.size(); i-- > 0;) {
        if (myVertices[i].getBasePt() != pt)
            continue;
        if (deleteVertex(unsigned(i)) < 0)
            return -1;
        removed++;
        if (!all)
            return 0;
        // Matters only if one deletion shortened the array by more than one vertex; the next step
        // down then still lands on an existing vertex.
        if (i > myVertices.size())
            i = myVertices.size();
    }
    return removed ? 0 : -1;
}

int
GD_Face::deletePointGroupRefs(const GB_PointGroup &grp)
{
    for (size_t i = myVertices.size(); i-- > 0;) {
        if (i >= myVertices.size())
            continue;
        if (grp.contains(myVertices[i].getBasePt()) && deleteVertex(unsigned(i)) < 0)
            return -1;
    }
    // -2 tells the caller that no vertices are left, which is also the answer for a face that was
    // empty to begin with.
    return myVertices.empty() ? -2 : 0;
}

// Stops at the first nonzero result and passes it back. The callback may change a vertex but must
// not add or remove any, as the loop holds iterators into the array.
int
GD_Face::forEachVertex(int (*fn)(GB_Vertex &, void *), void *data)
{
    for (GD_Vertex &v : myVertices)
        if (int r = fn(v, data))
            return r;
    return 0;
}

int
GD_Face::removeRepeatedPoints(int keepMultiplicity)
{
    if (myVertices.size() < 2)
        return 0;
    // r is the number of extra copies of a point allowed in a row: order 4 keeps up to three equal
    // vertices, order 2 keeps one.
    int r = keepMultiplicity ? getOrder() - 2 : 0;
    if (r < 0)
        r = 0;
    int removed = 0;
    size_t i = 0;
    while (i < myVertices.size()) {
        size_t j = i + 1;
        while (j < myVertices.size() && myVertices[j].getBasePt() == myVertices[i].getBasePt())
            j++;
        size_t run = j - i;
        // Through deleteVertex, so that a curve's basis follows each removal.
        for (size_t k = j; k-- > i + size_t(r) + 1;)
            if (deleteVertex(unsigned(k)) == 0)
                removed++;
        // Steps past the vertices that were kept. If a deletion was refused, the leftover copies
        // are met again as a run of their own, and the index still advances.
        i += std::min(run, size_t(r) + 1);
    }
    // On a closed face of straight edges, a last vertex on the first one's point only adds an edge
    // of no length. A, B, B, C, A loses one B in the runs above and the last A here, leaving A, B,
    // C with 2 removed.
    if (isClosed() && getOrder() < 3 && myVertices.size() >= 2 &&
        myVertices.back().getBasePt() == myVertices.front().getBasePt() &&
        deleteVertex(unsigned(myVertices.size() - 1)) == 0)
        removed++;
    return removed;
}

// ---------------------------------------------------------------------------
// GD_Face: copying

int
GD_Face::copyFrom(const GD_Primitive &src, int pointOffset)
{
    if (&src == this)
        return 0;
    // The type is checked before the cast below, which is valid only for the face types in this
    // mask.
    if (!(src.getTypeId() & GD_PRIMALL))
        return -1;
    const GD_Face &f = static_cast<const GD_Face &>(src);
    GD_Detail *d = getDetail();
    // The new vertices are built aside and swapped in at the end, so any failure leaves this face
    // unchanged.
    std::vector<GD_Vertex> verts(f.myVertices.size());
    for (size_t i = 0; i < verts.size(); i++) {
        const GD_Point *sp = f.myVertices[i].getPt();
        if (!sp)
            return -1;
        // Points are matched by number: the offset is how many points the destination held before
        // the source's were appended. With offset 10, source point 3 becomes point 13 here.
        long num = long(sp->getNum()) + pointOffset;
        if (num < 0 || num >= long(d->numPoints()))
            return -1;
        verts[i].setPt(d->point(unsigned(num)));
    }
    myVertices.swap(verts);
    setClosedFlag(f.isClosed());
    return 0;
}

GD_Primitive *
GD_Face::copy(int sharePoints) const
{
    auto *f = static_cast<GD_Face *>(GD_Primitive::copy(sharePoints));
    if (!f)
        return nullptr;
    GD_Detail *d = getDetail();
    // Maps source point numbers to their copies. With sharePoints, vertices on points 7, 8, 7 get
    // two new points, the first and third sharing one; without it they get three. Either way the
    // copy uses none of the source's points.
    std::unordered_map<int, GD_Point *> shared;
    f->myVertices.resize(myVertices.size());
    for (size_t i = 0; i < myVertices.size(); i++) {
        const GD_Point *sp = myVertices[i].getPt();
        GD_Point *np = nullptr;
        if (sharePoints) {
            auto it = shared.find(sp->getNum());
            if (it != shared.end())
                np = it->second;
        }
        if (!np) {
            np = d->appendPoint(sp->pos());
            if (sharePoints)
                shared[sp->getNum()] = np;
        }
        f->myVertices[i].setPt(np);
    }
    f->setClosedFlag(isClosed());
    return f;
}

// ---------------------------------------------------------------------------
// GD_Face: the domain

namespace {

// Boxes are xmin, xmax, ymin, ymax, and the comparisons include equality, so a box lying on the
// rectangle's edge counts as inside.
int gdBoxInside(const float b[4], const float r[4])
{
    return b[0] >= r[0] && b[1] <= r[1] && b[2] >= r[2] && b[3] <= r[3];
}

int gdBoxesMeet(const float b[4], const float r[4])
{
    return b[0] <= r[1] && b[1] >= r[0] && b[2] <= r[3] && b[3] >= r[2];
}

int gdPointInBox(float x, float y, const float r[4])
{
    return x >= r[0] && x <= r[1] && y >= r[2] && y <= r[3];
}

} // namespace

// Answers 2 when the face's box is inside the domain, 1 when the boxes merely meet, 0 when they
// are apart. A 1 does not prove that the face enters the domain, since a diagonal edge can pass a
// corner while its box overlaps.
int
GD_Face::classifyInDomain() const
{
    float b[4], r[4];
    getBBox2D(b);
    getDetail()->getDomainBox(r);
    if (gdBoxInside(b, r))
        return 2;
    return gdBoxesMeet(b, r) ? 1 : 0;
}

int
GD_Face::findPointInDomain(float &x, float &y) const
{
    float r[4];
    getDetail()->getDomainBox(r);
    double ax = 0, ay = 0, ix = 0, iy = 0;
    int inside = 0;
    for (const GD_Vertex &v : myVertices) {
        const GD_Point *p = v.getPt();
        ax += p->x;
        ay += p->y;
        if (gdPointInBox(p->x, p->y, r)) {
            ix += p->x;
            iy += p->y;
            inside++;
        }
    }
    // Without a vertex in the domain the answer is 0 and x and y are not written.
    if (!inside)
        return 0;
    double n = double(myVertices.size());
    // The mean of all vertices is preferred; if it falls outside, the mean of the inside ones is
    // used, which stays in because the rectangle is convex. For a domain of 0 to 1 with x at 0.5
    // and 9, the full mean 4.75 is out and 0.5 is taken.
    if (gdPointInBox(float(ax / n), float(ay / n), r)) {
        x = float(ax / n);
        y = float(ay / n);
    } else {
        x = float(ix / inside);
        y = float(iy / inside);
    }
    return 1;
}

int
GD_Face::clipToDomain(float &u0, float &u1, float tol)
{
    // The full range is stored first, so the caller gets it back unchanged whenever no clipping
    // takes place.
    getParameterRange(u0, u1);
    float b[4], r[4];
    getBBox2D(b);
    getDetail()->getDomainBox(r);
    if (gdBoxInside(b, r))
        return 2;
    if (!gdBoxesMeet(b, r))
        return 0;
    std::unique_ptr<GD_TrimLoop> loop(makeTrimLoop(u0, u1));
    if (!loop)
        return 0;
    GD_TrimHitArray hits;
    loop->boundaryHits(r, hits, tol);
    UT_Vector3 start;
    evaluate(u0, start, 0, -1);
    int startIn = gdPointInBox(start.x(), start.y(), r);
    // With no crossing the face stays on one side of the boundary, so its start point decides for
    // the whole of it.
    if (hits.empty())
        return startIn;
    if (!startIn) {
        // Starting outside, the range begins at the first hit and, if the end is outside too,
        // stops at the second: hits at 1.5 and 3.2 give 1.5 to 3.2. Later hits are not used, so
        // one interval is returned.
        u0 = hits[0].t;
        UT_Vector3 end;
        evaluate(u1, end, 0, -1);
        if (hits.size() >= 2 && !gdPointInBox(end.x(), end.y(), r))
            u1 = hits[1].t;
    } else {
        u1 = hits[0].t;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// GD_Face: parameters and sampling

int
GD_Face::getParameterRange(int &u0, int &u1) const
{
    u0 = 0;
    int n = int(myVertices.size());
    // The closing edge adds one unit: four vertices span 0 to 3 when open and 0 to 4 when closed.
    u1 = isClosed() ? n : n - 1;
    return u1;
}

void
GD_Face::getParameterRange(float &u0, float &u1) const
{
    int a, b;
    getParameterRange(a, b);
    u0 = float(a);
    u1 = float(b);
}

float
GD_Face::getParameterStart() const
{
    float a, b;
    getParameterRange(a, b);
    return a;
}

float
GD_Face::getParameterEnd() const
{
    float a, b;
    getParameterRange(a, b);
    return b;
}

// Writes divisions + 1 points per edge from start to end, plus a final end point unless a closed
// face is run to its end. The caller must provide room for (end - start) * (divisions + 1) + 1
// points. An open face of 3 vertices over 0 to 2 with 1 division gives 5.
int
GD_Face::evaluatePoints(int start, int end, int divisions, UT_Vector3 *out, int)
{
    int n = int(myVertices.size());
    if (n <= 0 || divisions < 0 || start < 0 || end < start)
        return 0;
    int k = 0;
    // Each edge is a span of order 2 stepped by the forward-difference
    // table: its start point (x, y, 1) and its difference (dx, dy, 0).
    GB_BasisMatrix table;
    table.compute(2, 1.0f / float(divisions + 1), 1, 1.0f);
    for (int i = start; i < end; i++) {
        const GD_Point *a = myVertices[size_t(i % n)].getPt();
        const GD_Point *b = myVertices[size_t((i + 1) % n)].getPt();
        const float rates[6] = {a->x, a->y, 1, b->x - a->x, b->y - a->y, 0};
        table.forwardDifference(divisions + 1, k, rates, out);
        k += divisions + 1;
    }
    if (!(isClosed() && end >= n)) {
        const GD_Point *e = myVertices[size_t(end % n)].getPt();
        out[k++] = UT_Vector3(e->x, e->y, 1);
    }
    return k;
}

int
GD_Face::sample(int n, std::vector<UT_Vector3> &out, int perSpan)
{
    out.clear();
    if (n <= 0)
        return 0;
    if (!perSpan) {
        float u0, u1;
        getParameterRange(u0, u1);
        out.resize(size_t(n) + 1);
        for (int i = 0; i <= n; i++) {
            // The last sample uses u1 itself, so rounding in the step cannot leave it short of the
            // end.
            float u = i == n ? u1 : u0 + float(i) * (u1 - u0) / float(n);
            UT_Vector3 p(0, 0, 0);
            evaluate(u, p, 0, -1);
            out[size_t(i)] = UT_Vector3(p.x(), p.y(), 0);
        }
        return n + 1;
    }
    int s = getSpanCount();
    if (s <= 0)
        return 0;
    // n is shared out among the spans by whole division. For a closed polygon of 4 vertices and n
    // = 10, m is 2, so each edge gives 3 points, 12 in all, and the repeated first point makes 13.
    int m = n / s;
    int k0, k1;
    getParameterRange(k0, k1);
    // Reserves more than evaluatePoints writes for these spans; the vector is cut to the real
    // count afterwards.
    out.resize(size_t(m + 1) * size_t(k1 - k0 + 1) + 2);
    int count = evaluatePoints(k0, k1, m, out.data(), 0);
    if (count < 0)
        count = 0;
    out.resize(size_t(count));
    if (isClosed() && count > 0) {
        out.push_back(out[0]);
        return count + 1;
    }
    return count;
}

// ---------------------------------------------------------------------------
// GD_Face: homogenising

void
GD_Face::scaleRun(int start, int end, int divide)
{
    int n = int(myVertices.size());
    if (n <= 0 || start < 0 || start >= n)
        return;
    // A negative end means the last vertex.
    if (end < 0)
        end = n - 1;
    // An end past the last vertex wraps round. With n = 6 and start 4, end 7 becomes 1 and the run
    // is 4, 5, 0, 1; end 9 becomes 3, which meets the start again, so the whole face is taken
    // once.
    if (end > n - 1) {
        end %= n;
        if (end >= start - 1) {
            start = 0;
            end = n - 1;
        }
    }
    // A point shared by several vertices of the run changes once: the owner
    // detail's working group marks the points already changed (made on
    // first use and kept for later runs). A first pass clears the mark of
    // every point of the run, a second changes each unmarked point and
    // marks it.
    GD_Detail *d = getDetail();
    if (!d)
        return;
    GB_PointGroup *g = d->cachedGroup();
    if (!g) {
        g = d->pointGroups().newWorkingGroup("_gb_homogpoints_", 1);
        d->setCachedGroup(g);
    }
    const int word = g->maskWord();
    const unsigned bit = g->maskBit();
    // The marks are written straight into the points below rather than through the group's add, so
    // the group is notified here.
    g->noteChange();
    // The end test follows the body, so the end vertex is included and a run whose end lies before
    // its start can wrap through vertex 0.
    for (int i = start;; i = (i + 1) % n) {
        if (GD_Point *p = myVertices[size_t(i)].getPt())
            p->clearBit(word, bit);
        if (i == end)
            break;
    }
    for (int i = start;; i = (i + 1) % n) {
        GD_Point *p = myVertices[size_t(i)].getPt();
        if (p && !p->hasBit(word, bit)) {
            p->setBit(word, bit);
            // w itself is kept, which lets the one operation undo the other: (2, 4) with w = 2
            // becomes (4, 8) and divides back to (2, 4).
            float f = divide ? 1.0f / p->w : p->w;
            p->x *= f;
            p->y *= f;
        }
        if (i == end)
            break;
    }
}

void
GD_Face::homogenize(int start, int end)
{
    scaleRun(start, end, 0);
}

void
GD_Face::dehomogenize(int start, int end)
{
    scaleRun(start, end, 1);
}
