// The NURB curve's topology: vertices kept in step with the knots,
// reversing, rotating, closing and opening, end interpolation, the ranges
// a control vertex acts on and reparameterisation.
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

GEO_PrimNURBCurve::GEO_PrimNURBCurve(GEO_Detail *owner) : GEO_Curve(owner)
{
    // A virtual call in a constructor resolves to this class's own newBasis, so a class derived
    // from this one cannot supply its basis through an override at this point.
    setBasis(newBasis());
}

GB_Basis *
GEO_PrimNURBCurve::newBasis() const
{
    return new GB_NURBBasis(8, 4);
}

GB_NURBBasis *
GEO_PrimNURBCurve::nurb() const
{
    // Null both when there is no basis and when the basis is of another type, which is why the
    // callers here test the result before using it.
    return dynamic_cast<GB_NURBBasis *>(getBasis());
}

int
GEO_PrimNURBCurve::getEndInterpolation() const
{
    GB_NURBBasis *b = nurb();
    return b ? b->getEndInterpolation() : 0;
}

int
GEO_PrimNURBCurve::getVertexPosition(int i, UT_Vector4 &out) const
{
    if (i < 0 || i >= getVertexCount() || !getVertex(unsigned(i)).getPt())
        return -1;
    out = getVertex(unsigned(i)).getPos();
    return 0;
}

int
GEO_PrimNURBCurve::testPointDeletion(const GB_Element *pt) const
{
    if (!usesPoint(pt))
        return 0;
    int n = getVertexCount();
    if (n < 2)
        return 3;
    // With order 4, five vertices answer 1 and four answer 2, because deleting one of four would
    // leave fewer vertices than the order.
    return n > getOrder() ? 1 : 2;
}

// -- Vertices ---------------------------------------------------------------------------------

unsigned
GEO_PrimNURBCurve::insertVertex(GEO_Point *pt, unsigned where)
{
    GB_NURBBasis *b = nurb();
    // An index equal to the count is accepted and adds the vertex at the end.
    if (where > unsigned(getVertexCount()))
        return unsigned(-1);
    if (!pt && !(pt = getDetail()->appendPoint()))
        return unsigned(-1);
    // The knots follow only a vertex that was made: a record refused (out
    // of memory, or at the element limit) leaves the basis as it was.
    const int before = getVertexCount();
    GEO_Face::insertVertex(pt, where);
    if (getVertexCount() == before)
        return unsigned(-1);
    if (b && (getVertexCount() >= b->getOrder() || b->getLength() < b->getOrder()))
        b->insertVertex(int(where), isClosed());
    return where;
}

unsigned
GEO_PrimNURBCurve::appendVertex(GEO_Point *pt)
{
    GB_NURBBasis *b = nurb();
    if (!pt && !(pt = getDetail()->appendPoint()))
        return unsigned(-1);
    const int before = getVertexCount();
    // Goes to the face's insertion directly: this class's own insertVertex would change the knots
    // too, and the basis would then grow twice for one vertex.
    GEO_Face::insertVertex(pt, unsigned(before));
    if (getVertexCount() == before)
        return unsigned(-1);
    // Below the order, a new vertex reaches the basis only while the knots number less than twice
    // the order, 8 for order 4; once the count reaches the order, each appended vertex is passed
    // on.
    if (b && (getVertexCount() >= b->getOrder() || b->getLength() < 2 * b->getOrder()))
        b->appendVertex(isClosed());
    return unsigned(getVertexCount() - 1);
}

int
GEO_PrimNURBCurve::deleteVertex(unsigned i)
{
    // The range test comes first, and the knots are touched only after the face has really given
    // up the vertex, so a refused deletion leaves both sides in step.
    if (i >= unsigned(getVertexCount()) || GEO_Face::deleteVertex(i) != 0)
        return -1;
    if (GB_NURBBasis *b = nurb())
        b->removeVertex(int(i), isClosed());
    return 0;
}

// -- Direction, rotation, closing and opening ---------------------------------------------------

void
GEO_PrimNURBCurve::reverse()
{
    GB_NURBBasis *b = nurb();
    // A periodic curve of order 4 runs through P0 .. Pn-1, P0, P1, P2, so its reversal has to
    // begin at P2 and not at the seam. The face alone is rotated by 2 - 4 = -2 to allow for this;
    // the knots are handled by b->reverse below.
    if (b && isClosed() && getVertexCount() > 2 && !b->getEndInterpolation())
        GEO_Face::shift(2 - b->getOrder());
    GEO_Face::reverse();
    if (b)
        b->reverse(isClosed());
}

int
GEO_PrimNURBCurve::shift(int offset, int keepDomain)
{
    if (offset && getVertexCount())
        GEO_Face::shift(offset);
    // A closed curve answers for its knots: a rotation by 0 leaves them
    // alone and says so with 0.
    GB_NURBBasis *b = nurb();
    if (isClosed() && b)
        return b->cycle(offset, keepDomain);
    // An open curve's knots are not rotated, and the answer is 1 even for an offset of 0.
    return 1;
}

int
GEO_PrimNURBCurve::shift(int offset)
{
    return shift(offset, 1);
}

int
GEO_PrimNURBCurve::unwrap(int newPoint)
{
    GB_NURBBasis *b = nurb();
    if (!b || !isClosed())
        return -1;
    setClosedFlag(0);
    // The knots already cover the repeated vertices.
    int c = b->getEndInterpolation() ? 1 : b->getOrder() - 1;
    GEO_Detail *d = getDetail();
    int vsize = d->vertexAttribs().getDataSize();
    int psize = d->pointAttribs().getDataSize();
    // The vertex count grows with each pass, so a short curve goes on repeating from its own
    // copies: with two vertices and c = 3 the result is P0, P1, P0, P1, P0. An empty curve never
    // enters the loop.
    for (int i = 0; i < c && i < getVertexCount(); i++) {
        GEO_Point *src = getVertex(unsigned(i)).getPt();
        GEO_Point *pt = src;
        if (newPoint && src) {
            pt = d->appendPoint();
            if (!pt)
                return -1;
            pt->setPos(src->getPos());
            if (psize > 0 && src->getData().data() && pt->getData().data())
                std::memcpy(pt->getData().data(), src->getData().data(), size_t(psize));
        }
        // The face's insertion itself, which leaves the knots alone.
        unsigned at = GEO_Face::insertVertex(pt, unsigned(getVertexCount()));
        rec(at).copyAttributes(rec(unsigned(i)), vsize);
    }
    return 0;
}

void
GEO_PrimNURBCurve::close(int rounded, int unclampFirst)
{
    GB_NURBBasis *b = nurb();
    if (isClosed() || !b)
        return;
    if (rounded) {
        // Freeing the ends must come before b->close(), which works on the knots as it finds them.
        if (unclampFirst && b->getEndInterpolation())
            unclamp();
        b->close();
        setClosedFlag(1);
        return;
    }
    if (!b->getEndInterpolation() && clamp(nullptr) < 0)
        return;
    int n = getVertexCount(), k = b->getOrder();
    if (n < 1)
        return;
    // A closing span of full multiplicity and order - 2 vertices on the
    // straight segment back to the first vertex.
    std::vector<float> &K = b->knots();
    int c = int(K.size());
    if (c < 2)
        return;
    // Together with the overwritten last knot this makes order copies of t. For order 4 and knots
    // 0 0 0 0 1 1 1 1, t is 2 and the result is 0 0 0 0 1 1 1 2 2 2 2: 11 knots for 4 + 2
    // vertices, the n + k + 1 of a closed end-interpolated curve.
    float t = K[size_t(c - 2)] + 1.0f;
    K.insert(K.begin() + (c - 1), size_t(k - 1), t);
    K.back() = t;
    GEO_Detail *d = getDetail();
    UT_Vector4 a = getVertex(unsigned(n - 1)).getPos(), z = getVertex(0).getPos();
    for (int j = 1; j <= k - 2; j++) {
        GEO_Point *pt = d->appendPoint();
        if (!pt)
            break;
        // For order 4 the new vertices sit at 1/3 and 2/3 of the way from the last vertex to the
        // first; the weight is interpolated like the coordinates.
        float s = float(j) / float(k - 1);
        pt->setPos(UT_Vector4(a.x() + s * (z.x() - a.x()), a.y() + s * (z.y() - a.y()),
                              a.z() + s * (z.z() - a.z()), a.w() + s * (z.w() - a.w())));
        GEO_Face::insertVertex(pt, unsigned(getVertexCount()));
    }
    setClosedFlag(1);
}

void
GEO_PrimNURBCurve::open(int unroll)
{
    GB_NURBBasis *b = nurb();
    if (!isClosed() || !b)
        return;
    if (b->getEndInterpolation()) {
        if (unroll) {
            // Has to run while the closed flag is still set, since unwrap refuses an open curve.
            unwrap(1);
            return;
        }
        setClosedFlag(0);
        b->open();
        return;
    }
    setClosedFlag(0);
    b->open();
    if (!unroll)
        b->toggleEndInterpolation();
}

void
GEO_PrimNURBCurve::toggleEndInterpolation()
{
    GB_NURBBasis *b = nurb();
    if (!b)
        return;
    b->toggleEndInterpolation();
    if (!isClosed())
        return;
    // The two closed forms differ by order - 2 knots, which are added or erased here. With order 4
    // and 5 vertices the periodic form has 12 knots and the end-interpolated one 10.
    int k = b->getOrder();
    std::vector<float> &K = b->knots();
    if (!b->getEndInterpolation()) {
        K.resize(K.size() + size_t(std::max(k - 2, 0)), K.empty() ? 0.0f : K.back());
        b->rebuildPeriodicTail();
    } else {
        for (int j = 0; j < k - 2; j++) {
            // Worked out anew on each pass because every erase shortens the vector: index 7 of 12
            // knots goes first, then index 6 of 11.
            int at = int(K.size()) - k - 1;
            if (at < 0 || at >= int(K.size()))
                break;
            K.erase(K.begin() + at);
        }
    }
}

// -- Ranges of a control vertex -------------------------------------------------------------------

int
GEO_PrimNURBCurve::getVertexKnotRange(int vertex, int &first, int &last) const
{
    GB_NURBBasis *b = nurb();
    int n = getVertexCount();
    if (!b || vertex < 0 || vertex >= n)
        return -1;
    int k = b->getOrder(), c = b->getLength();
    first = vertex;
    last = vertex + k;
    // One of the first order - 1 vertices acts again beyond the seam, so its range is stretched
    // and then cut back to the end of the valid range below.
    if (isClosed() && vertex < k - 1)
        last = n + k + vertex;
    first = std::max(first, k - 1);
    last = std::min(last, c - k);
    // Steps back to the first knot of a repeated run. For order 4 and knots 0 0 0 0 1 2 2 3 3 3 3,
    // vertex 2 starts with last = 6 and ends with 5, as knots 5 and 6 are both 2.
    while (last > 0 && last < c && b->getKnot(last) == b->getKnot(last - 1))
        last--;
    return 0;
}

int
GEO_PrimNURBCurve::getVertexBreakpointRange(int vertex, int &first, int &last) const
{
    GB_NURBBasis *b = nurb();
    return b ? b->vertexBreakpointRange(vertex, getVertexCount(), isClosed(), first, last) : -1;
}

// -- Reparameterisation and nodes -------------------------------------------------------------------

void
GEO_PrimNURBCurve::reparameterize(int kind)
{
    GB_NURBBasis *b = nurb();
    if (!b || kind < 0 || kind > 2)
        return;
    if (kind == 0) {
        b->respaceUniformly();
        return;
    }
    int m = b->getLength() - b->getOrder(), n = getVertexCount();
    if (m < 2 || n < 1)
        return;
    std::vector<float> steps(size_t(m), 0.0f);
    for (int i = 1; i < m; i++) {
        // On a closed curve m exceeds the vertex count, so the indices wrap and the steps across
        // the seam repeat those at the start. steps[0] stays 0.
        UT_Vector4 p = getVertex(unsigned(i % n)).getPos();
        UT_Vector4 q = getVertex(unsigned((i - 1) % n)).getPos();
        float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
        float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A chord of length 9 counts as 9 for kind 1 and as 3 for kind 2, which evens out long and
        // short chords.
        steps[size_t(i)] = kind == 2 ? std::sqrt(len) : len;
    }
    b->respaceFromSteps(steps);
}

int
GEO_PrimNURBCurve::pointChanged(int vertex)
{
    if (!getNodeCapacity())
        return 0;
    int k = getOrder(), n = getVertexCount();
    for (int j = std::max(0, vertex - (k - 2)); j < std::min(vertex + k - 2, n - 1); j++)
        updateNode(unsigned(j));
    return 0;
}
