#include "geo/GEO_Detail.h"
#include "geo/GB_ElementWalk.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char *const theMergePointMap = "__DETAIL_MERGE_PT__";
const char *const theMergePrimMap = "__DETAIL_MERGE_PRIM__";
const char *const theInternalN = "internalN";

int readMap(const GB_AttributeData &d, int offset)
{
    int v = 0;
    if (d.data())
        std::memcpy(&v, d.data() + offset, 4);
    return v;
}

void writeMap(GB_AttributeData &d, int offset, int v)
{
    if (d.data())
        std::memcpy(d.data() + offset, &v, 4);
}

} // namespace

GEO_Detail::GEO_Detail()
    : GB_Detail(new GEO_PointList, new GEO_PrimList), myPointAttribs(&pointList()),
      myPrimAttribs(&primitiveList()), myVertexAttribs(&primitiveList()), myMetaCount(0),
      myTransformCount(0), myPointTargetEnd(0), myPointStart(0), myPrimTargetEnd(0),
      myPrimStart(0), myLoadBudget(-1)
{
    myPointAttribs.setSibling(&myVertexAttribs);
    myVertexAttribs.setSibling(&myPointAttribs);
}

GEO_Detail::~GEO_Detail()
{
    setKeepElements(0);
    GB_Detail::clear();
    myPointAttribs.clearAttributes();
    myVertexAttribs.clearAttributes();
    myPrimAttribs.clearAttributes();
    myDetailAttribs.clearAll();
    destroyStashed();
    destroyRetired();
    myMetaCache.reset();
}

void
GEO_Detail::clear()
{
    if (!keepElements()) {
        myPointAttribs.retireAttributes();
        myVertexAttribs.retireAttributes();
        myPrimAttribs.retireAttributes();
        destroyRetired();
    }
    myDetailAttribs.clearAll();
    myMetaCache.reset();
    GB_Detail::clear();
}

// ---------------------------------------------------------------------------
// Stashes

namespace {

void reverseEntries(UT_PtrArray &a)
{
    const unsigned n = a.count();
    for (unsigned i = 0; i < n / 2; i++) {
        void *t = a[i];
        a[i] = a[n - 1 - i];
        a[n - 1 - i] = t;
    }
}

} // namespace

void
GEO_Detail::stashAll()
{
    destroyStashed();
    UT_PtrArray &pts = pointList().array();
    UT_PtrArray &prims = primitiveList().array();
    // The lists' blocks become the stash whole and the emptied stash blocks
    // become the lists': nothing is copied or allocated, and a detail
    // rebuilt at the same size every frame passes the same two blocks back
    // and forth. Points keep their list order (stash index = point index),
    // so appends take the last point back first. Primitives go in reversed
    // (the last one first), so the factory, which takes from the end,
    // gives a detail rebuilt the same way each primitive back in its old
    // place.
    myStashedPoints.swap(pts);
    const unsigned n = prims.count();
    reverseEntries(prims);
    myStashedPrims.swap(prims);
    for (unsigned &from : myStashScanFrom)
        from = n;
    if (myTransformCount == 0) {
        // Only transform primitives (counted as they are made, stashed and
        // destroyed) hear of being stashed, so with none among them the
        // primitives are not visited: a walk over millions of primitives
        // is a walk through memory. Their types are then not known, so
        // every type counts as stashed until a search for it finds none.
        if (n)
            myStashedTypes = ~0u;
    } else {
        myStashTold = true;
        for (unsigned i = 0; i < n; i++) {
            auto *p = static_cast<GEO_Primitive *>(myStashedPrims[i]);
            myStashedTypes |= p->getTypeId();
            p->stashed(1);
        }
    }
    clear();
}

void
GEO_Detail::destroyStashed()
{
    GB_PoolTeardownScope teardown;
    for (unsigned i = myStashedPoints.count(); i-- > 0;)
        delete static_cast<GEO_Point *>(myStashedPoints[i]);
    myStashedPoints.clear();
    for (unsigned i = myStashedPrims.count(); i-- > 0;) {
        auto *p = static_cast<GEO_Primitive *>(myStashedPrims[i]);
        if (!p)
            continue;
        p->aboutToDelete();
        if (myStashTold)
            p->stashed(0);
        delete p;
    }
    myStashedPrims.clear();
    myStashedTypes = 0;
    myStashTold = false;
}

void
GEO_Detail::retirePrimitive(GB_Primitive *prim)
{
    auto *p = static_cast<GEO_Primitive *>(prim);
    if (myRetiredPrims.count() < theMaxRetired && p->emptyForReuse()) {
        myRetiredPrims.append(p);
        myRetiredTypes |= p->getTypeId();
        primitiveKept(p, 1);
        return;
    }
    p->aboutToDelete();
    delete p;
}

void
GEO_Detail::destroyRetired()
{
    GB_PoolTeardownScope teardown;
    for (unsigned i = myRetiredPrims.count(); i-- > 0;) {
        auto *p = static_cast<GEO_Primitive *>(myRetiredPrims[i]);
        primitiveKept(p, 0);
        p->aboutToDelete();
        delete p;
    }
    myRetiredPrims.clear();
    myRetiredTypes = 0;
}

GEO_Primitive *
GEO_Detail::takeRetiredPrimitive(unsigned typeId, GEO_ReuseFit fit)
{
    if (!(myRetiredTypes & typeId))
        return nullptr;
    int found = -1;
    unsigned least = 0;
    for (unsigned i = myRetiredPrims.count(); i-- > 0;) {
        auto *p = static_cast<GEO_Primitive *>(myRetiredPrims[i]);
        if (p->getTypeId() != typeId)
            continue;
        const unsigned room = fit == GEO_REUSE_SMALLEST ? p->heldVertexRoom() : 0;
        if (found < 0 || room < least) {
            found = int(i);
            least = room;
        }
        if (fit == GEO_REUSE_LAST)
            break;
    }
    if (found < 0)
        return nullptr;
    auto *p = static_cast<GEO_Primitive *>(myRetiredPrims[unsigned(found)]);
    // The last kept one goes into the place of the one taken.
    myRetiredPrims[unsigned(found)] = myRetiredPrims[myRetiredPrims.count() - 1];
    myRetiredPrims.removeLast();
    if (!myRetiredPrims.count())
        myRetiredTypes = 0;
    p->sizeMask(unsigned(primitiveGroups().maskWordCount()), 0);
    primitiveKept(p, 0);
    return p;
}

GEO_Primitive *
GEO_Detail::appendReusedPrimitive(unsigned typeId, GEO_ReuseFit fit)
{
    if (GEO_Primitive *p = takeRetiredPrimitive(typeId, fit))
        return insertPrimitive(p, nullptr, nullptr, -1);
    return appendPrimitive(typeId);
}

GEO_Primitive *
GEO_Detail::popStashedPrimitive()
{
    auto *p = static_cast<GEO_Primitive *>(myStashedPrims.removeLast());
    while (myStashedPrims.count() && !myStashedPrims[myStashedPrims.count() - 1])
        myStashedPrims.removeLast();
    return p;
}

GEO_Primitive *
GEO_Detail::takeStashedPrimitiveOf(unsigned typeId)
{
    // Every identifier is one bit; anything else (a file may name any
    // number) matches no primitive and must not walk the stash.
    if (!(myStashedTypes & typeId) || (typeId & (typeId - 1)))
        return nullptr;
    unsigned &from = myStashScanFrom[__builtin_ctz(typeId)];
    const unsigned count = myStashedPrims.count();
    for (unsigned i = from < count ? from : count; i-- > 0;) {
        auto *p = static_cast<GEO_Primitive *>(myStashedPrims[i]);
        if (!p || p->getTypeId() != typeId)
            continue;
        // Most often the last one (the stash is taken in order): the
        // memory of those to come is asked for a few early, as the caller
        // writes each one it takes.
        if (i + 1 == count) {
            if (i >= theGBwalkAhead)
                GBaskAhead(myStashedPrims.data(), i, i - theGBwalkAhead);
            popStashedPrimitive();
        } else {
            myStashedPrims[i] = nullptr;
        }
        from = i;
        // Primitives that did not hear they were stashed do not hear they
        // are taken back.
        if (myStashTold)
            p->stashed(0);
        const unsigned words = unsigned(primitiveGroups().maskWordCount());
        p->sizeMask(words, 0);
        return p;
    }
    from = 0;
    myStashedTypes &= ~typeId;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Points

GEO_Point *
GEO_Detail::appendPoint(const UT_Vector4 &pos, GB_AttributeData &values, short steal,
                        GEO_Point *before)
{
    GEO_Point *pt = static_cast<GEO_Point *>(myStashedPoints.removeLast());
    int size = myPointAttribs.getAllocSize();
    if (!steal) {
        if (!pt)
            pt = new GEO_Point;
        pt->setPos(pos);
        if (size > 0) {
            pt->getData().reallocate(size);
            if (values.data())
                std::memcpy(pt->getData().data(), values.data(), size_t(size));
        } else {
            pt->freeData();
        }
    } else if (pt) {
        pt->setPos(pos);
        pt->freeData();
        if (values.data())
            pt->getData().swap(values);
    } else {
        pt = new GEO_Point(pos, values);
    }
    insertPoint(pt, before);
    return pt;
}

void
GEO_Detail::appendPoints(unsigned count, GEO_Point **points)
{
    // Points with values or group words take appendPoint's steps each.
    if (myPointAttribs.getAllocSize() > 0 || pointGroups().maskWordCount()) {
        for (unsigned i = 0; i < count; i++)
            points[i] = appendPoint();
        return;
    }
    // Else a point taken back needs only its number (its old one when it
    // comes back to its old place, and then it is not written) and no
    // words; the counts are read once, not after every write.
    UT_PtrArray &list = pointList().array();
    const unsigned have = list.count();
    // Points go by a few times faster here than in a general walk: their
    // memory is asked for that much further ahead.
    const unsigned ahead = 8 * theGBwalkAhead;
    if (uint64_t(have) + count > list.capacity())
        reserveElements(count, 0);
    // Those the stash holds are taken from its end in one run, as far as
    // the list has room, and the stash and the list change once for them.
    const unsigned stashed = myStashedPoints.count();
    void *const *stash = myStashedPoints.data();
    void **to = list.spareSlots();
    unsigned n = count < stashed ? count : stashed;
    if (n > list.capacity() - have)
        n = list.capacity() - have;
    unsigned taken = 0;
    for (; taken < n; taken++) {
        const unsigned at = stashed - 1 - taken;
        if (at >= ahead)
            GBaskAhead(stash, stashed, at - ahead);
        auto *pt = static_cast<GEO_Point *>(stash[at]);
        if (!pt)
            break;
        pt->sizeMask(0, 0);
        const int num = int(have + taken);
        if (pt->getNum() != num)
            pt->setNum(num);
        to[taken] = pt;
        points[taken] = pt;
    }
    list.countIn(taken);
    myStashedPoints.removeLastEntries(taken);
    for (unsigned i = taken; i < count; i++) {
        GEO_Point *pt = takeStashedPoint(ahead);
        pt->sizeMask(0, 0);
        const int num = int(have + i);
        if (pt->getNum() != num)
            pt->setNum(num);
        list.append(pt);
        points[i] = pt;
    }
}

void
GEO_Detail::translatePoints(const UT_Vector3 &delta, const GB_PointGroup *grp)
{
    for (GEO_Point *p = points().head(grp); p; p = points().next(p, grp)) {
        UT_Vector4 &v = p->getPos();
        v.x() += delta.x();
        v.y() += delta.y();
        v.z() += delta.z();
    }
}

void
GEO_Detail::translate(const UT_Vector3 &delta, const GB_PrimitiveGroup *prims,
                      const GB_PointGroup *pts)
{
    if (!prims) {
        translatePoints(delta, nullptr);
        return;
    }
    if (pts) {
        translatePoints(delta, pts);
        return;
    }
    GB_PointGroup *tmp = pointGroups().newWorkingGroup("__geo_translateDetail__", 1);
    for (GEO_Primitive *p = primitives().head(prims); p; p = primitives().next(p, prims))
        p->addPointRefToGroup(*tmp);
    translatePoints(delta, tmp);
    destroyPointGroup(tmp);
}

namespace {

int isOrthonormal3(const UT_Matrix3 &m)
{
    for (int r = 0; r < 3; r++) {
        float l = m(r, 0) * m(r, 0) + m(r, 1) * m(r, 1) + m(r, 2) * m(r, 2);
        if (l < 1.0f - 1e-5f || l > 1.0f + 1e-5f)
            return 0;
    }
    return 1;
}

// The matrix that carries vectors under a (of determinant det): its
// inverse transposed, negated for a mirroring a when flipOnMirror is set;
// an orthonormal one clears keepLength. false for a singular a.
bool normalMatrix(const UT_Matrix3 &a, double det, int flipOnMirror, UT_Matrix3 &n,
                  int &keepLength)
{
    UT_Matrix3 inv = a;
    if (inv.invert() != 0)
        return false;
    inv.transpose(n);
    if (det < 0 && flipOnMirror)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                n(r, c) = -n(r, c);
    if (isOrthonormal3(n))
        keepLength = 0;
    return true;
}

void transformPos(UT_Vector4 &v, const UT_Matrix4 &m)
{
    float x = v.x(), y = v.y(), z = v.z();
    v.x() = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    v.y() = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    v.z() = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
}

} // namespace

void
GEO_Detail::transformPoints(const UT_Matrix4 &m, const GB_PointGroup *grp, int,
                            int positionsOnly, int keepLength, int flipOnMirror)
{
    transformPointsOf(m, grp, 0, positionsOnly, keepLength, flipOnMirror);
}

void
GEO_Detail::transformPointsOf(const UT_Matrix4 &m, const GB_PointGroup *grp,
                              unsigned firstPoint, int positionsOnly, int keepLength,
                              int flipOnMirror)
{
    GB_AttribOffsetList ptVecs(GB_DICT_POINT, 0);
    UT_Matrix3 n;
    bool haveN = false;
    if (!positionsOnly) {
        UT_Matrix3 a(m);
        double det = a.determinant();
        if (det < 0)
            myPointAttribs.destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL);
        GB_AttribOffsetList vtxVecs(GB_DICT_VERTEX, 0);
        myPointAttribs.getVectorOffsets(ptVecs);
        myVertexAttribs.getVectorOffsets(vtxVecs);
        if (ptVecs.entries() || vtxVecs.entries())
            haveN = normalMatrix(a, det, flipOnMirror, n, keepLength);
    }
    auto place = [&](GEO_Point *p) {
        transformPos(p->getPos(), m);
        if (haveN && ptVecs.entries())
            p->getData().transformVectors(n, ptVecs, keepLength);
    };
    if (grp || firstPoint == 0) {
        for (GEO_Point *p = points().head(grp); p; p = points().next(p, grp))
            place(p);
    } else {
        for (unsigned i = firstPoint, end = numPoints(); i < end; i++)
            place(point(i));
    }
}

void
GEO_Detail::transform(const UT_Matrix4 &m, const GB_PrimitiveGroup *prims,
                      const GB_PointGroup *pts, int positionsOnly, int keepLength,
                      int flipOnMirror)
{
    GB_PointGroup *tmp = nullptr;
    const GB_PointGroup *which = nullptr;
    if (prims) {
        if (pts) {
            which = pts;
        } else {
            tmp = pointGroups().newWorkingGroup("__geo_transformDetail__", 1);
            for (GEO_Primitive *p = primitives().head(prims); p;
                 p = primitives().next(p, prims))
                p->addPointRefToGroup(*tmp);
            which = tmp;
        }
    }
    transformOf(m, prims, which, 0, 0, positionsOnly, keepLength, flipOnMirror);
    destroyPointGroup(tmp);
}

void
GEO_Detail::transformFrom(const UT_Matrix4 &m, unsigned firstPoint, unsigned firstPrim,
                          int prims, int keepLength, int flipOnMirror)
{
    if (prims)
        transformOf(m, nullptr, nullptr, firstPoint, firstPrim, 0, keepLength, flipOnMirror);
    else
        transformPointsOf(m, nullptr, firstPoint, 0, keepLength, flipOnMirror);
}

void
GEO_Detail::transformOf(const UT_Matrix4 &m, const GB_PrimitiveGroup *prims,
                        const GB_PointGroup *pts, unsigned firstPoint, unsigned firstPrim,
                        int positionsOnly, int keepLength, int flipOnMirror)
{
    GB_AttribOffsetList primVecs(GB_DICT_PRIMITIVE, 0);
    UT_Matrix3 n;
    bool haveN = false;
    int keep = keepLength;
    if (!positionsOnly) {
        UT_Matrix3 a(m);
        double det = a.determinant();
        GB_AttribOffsetList ptVecs(GB_DICT_POINT, 0), vtxVecs(GB_DICT_VERTEX, 0);
        myPointAttribs.getVectorOffsets(ptVecs);
        myVertexAttribs.getVectorOffsets(vtxVecs);
        myPrimAttribs.getVectorOffsets(primVecs);
        if (ptVecs.entries() || vtxVecs.entries() || primVecs.entries())
            haveN = normalMatrix(a, det, flipOnMirror, n, keep);
    }
    transformPointsOf(m, pts, firstPoint, positionsOnly, keepLength, flipOnMirror);
    for (unsigned i = numPrimitives(); i-- > firstPrim;) {
        GEO_Primitive *p = primitive(i);
        if (prims && !prims->contains(p))
            continue;
        p->transform(m);
        if (haveN && primVecs.entries())
            p->getData().transformVectors(n, primVecs, keep);
    }
}

// ---------------------------------------------------------------------------
// Primitives

GEO_Primitive *
GEO_Detail::appendPrimitive(unsigned typeId)
{
    GEO_Primitive *prim = newPrimitive(typeId);
    if (prim && myPrimAttribs.getAllocSize() > 0)
        myPrimAttribs.fillDefaults(prim->getData(), 1);
    GB_Detail::insertPrimitive(prim, nullptr, 1);
    return prim;
}

// Polygons taken back from the end of the stash in one run, for
// appendPolygons with their points given, in a detail where a polygon takes
// nothing beside its records (no primitive or vertex values, no primitive
// groups, no stash notices): each one is told by its table pointer, given
// its points (only read when it holds them already), numbered and handed
// out, and the stash and the list change once for the run. The run ends
// before the first entry that needs appendPolygons' own steps: an empty
// slot, another type, a polygon with a record or extension beside it or
// with another vertex count or closed mark, or a full list. The count
// taken. Kept out of appendPolygons so that what the loop reads stays in
// registers.
__attribute__((noinline)) unsigned
GEO_Detail::takeStashedPolygonRun(unsigned count, unsigned vertices, int closed,
                                  GEO_Face **faces, const uint32_t *refs)
{
    UT_PtrArray &list = primitiveList().array();
    const unsigned first = list.count();
    const unsigned stashed = myStashedPrims.count();
    unsigned n = count < stashed ? count : stashed;
    if (n > list.capacity() - first)
        n = list.capacity() - first;
    void *const *stash = myStashedPrims.data();
    void **to = list.spareSlots();
    const unsigned want = GEO_Face::inlineState(vertices, closed);
    const unsigned ahead = 4 * theGBwalkAhead;
    // The table pointer of the first one getTypeId shows to be a polygon:
    // an entry with the same one is of the same class (the pointer is the
    // first word of every such object, on the line of its state and
    // records).
    const void *table = nullptr;
    unsigned k = 0;
    for (; k < n; k++) {
        const unsigned at = stashed - 1 - k;
        if (at >= ahead)
            GBaskAhead(stash, stashed, at - ahead);
        auto *p = static_cast<GEO_Primitive *>(stash[at]);
        if (!p)
            break;
        const void *own;
        std::memcpy(&own, static_cast<const void *>(p), sizeof(own));
        if (__builtin_expect(own != table, 0)) {
            if (p->getTypeId() != GEOPRIMPOLY)
                break;
            table = own;
        }
        if (p->keepsAnythingBeside())
            break;
        auto *f = static_cast<GEO_Face *>(p);
        // A shorter list than the inline records is padded with zeros (no
        // point) to their size, as setPointRefs compares them. A full one
        // is read as it lies (a copy of a known size, no call).
        const uint32_t *own4 = refs + size_t(k) * vertices;
        uint64_t w[2];
        static_assert(sizeof(w) == GEO_FaceVertexArray::theInline * sizeof(uint32_t),
                      "the inline records are two 64-bit words");
        if (vertices == GEO_FaceVertexArray::theInline) {
            std::memcpy(w, own4, sizeof(w));
        } else {
            uint32_t give[GEO_FaceVertexArray::theInline] = {};
            for (unsigned i = 0; i < vertices; i++)
                give[i] = own4[i];
            std::memcpy(w, give, sizeof(w));
        }
        if (!f->holdsInlinePointRefs(want, w[0], w[1])) {
            // Another count or closed mark resizes, which may fail: that
            // is for appendPolygons' own step.
            if (!f->hasInlineState(want))
                break;
            f->setInlinePointRefs(want, w[0], w[1]);
        }
        // A polygon back in its old place keeps its number: it is not
        // written.
        const int num = int(first + k);
        if (f->getNum() != num)
            f->setNum(num);
        to[k] = f;
        faces[k] = f;
    }
    list.countIn(k);
    myStashedPrims.removeLastEntries(k);
    while (myStashedPrims.count() && !myStashedPrims[myStashedPrims.count() - 1])
        myStashedPrims.removeLast();
    return k;
}

unsigned
GEO_Detail::appendPolygons(unsigned count, unsigned vertices, int closed, GEO_Face **faces,
                           const uint32_t *refs)
{
    const bool vertexValues = myVertexAttribs.getAllocSize() > 0;
    // setPointRefs compares a polygon's whole inline block: a shorter list
    // is padded with zeros (no point) to its size.
    uint32_t padded[GEO_FaceVertexArray::theInline] = {};
    const bool pad = refs && vertices < GEO_FaceVertexArray::theInline;
    const bool primValues = myPrimAttribs.getAllocSize() > 0;
    const unsigned words = unsigned(primitiveGroups().maskWordCount());
    unsigned made = 0, reused = 0;
    // Whether a polygon taken back carries what a library above hangs on
    // it (only then is the library told).
    bool hooked = false;
    // What takeStashedPrimitive and appendPrimitive do for each, with the
    // type asked of the last stashed primitive only.
    bool fromStash = (myStashedTypes & GEOPRIMPOLY) != 0;
    // Polygons go by a few times faster here than the elements of a
    // general walk: their memory is asked for that much further ahead.
    const unsigned ahead = 4 * theGBwalkAhead;
    // Polygons that take nothing beside their records are taken back in
    // runs; the general step below takes each one a run stops at.
    const bool runs = refs && !vertexValues && !primValues && words == 0 && !myStashTold &&
                      vertices >= 1 && vertices <= GEO_FaceVertexArray::theInline;
    while (made < count) {
        if (runs && fromStash) {
            const unsigned got = takeStashedPolygonRun(count - made, vertices, closed,
                                                       faces + made, refs + size_t(made) * vertices);
            made += got;
            reused += got;
            if (made == count)
                break;
        }
        GEO_Primitive *p = nullptr;
        bool taken = false;
        const unsigned stashed = myStashedPrims.count();
        if (fromStash && stashed) {
            auto *last = static_cast<GEO_Primitive *>(myStashedPrims[stashed - 1]);
            if (last->getTypeId() == GEOPRIMPOLY) {
                if (stashed > ahead)
                    GBaskAhead(myStashedPrims.data(), stashed, stashed - 1 - ahead);
                popStashedPrimitive();
                if (myStashTold)
                    last->stashed(0);
                last->sizeMask(words, 0);
                hooked |= last->extension() != nullptr;
                p = last;
                taken = true;
                reused++;
            } else {
                fromStash = false;
            }
        }
        if (!p) {
            // The factory may still find a polygon deeper in the stash.
            p = newPrimitive(GEOPRIMPOLY);
            if (p && p->getTypeId() != GEOPRIMPOLY) {
                p->aboutToDelete();
                delete p;
                p = nullptr;
            }
            if (!p)
                break;
        }
        if (primValues)
            myPrimAttribs.fillDefaults(p->getData(), 1);
        GB_Detail::insertPrimitive(p, nullptr, words != 0);
        auto *f = static_cast<GEO_Face *>(p);
        const uint32_t *own = refs ? refs + size_t(made) * vertices : nullptr;
        // A polygon taken back may refer to these points already and is
        // then only compared; a new one takes the quick set-up of empty
        // records below.
        if (own && taken && !vertexValues) {
            if (pad) {
                std::memcpy(padded, own, vertices * sizeof(uint32_t));
                own = padded;
            }
            f->setPointRefs(vertices, closed, own);
            if (f->getFastVertexCount() != vertices) {
                deletePrimitive(numPrimitives() - 1, 0);
                break;
            }
        } else {
            if (!f->resetVertices(vertices, closed, vertexValues)) {
                deletePrimitive(numPrimitives() - 1, 0);
                break;
            }
            if (own) {
                GEO_Vertex *v = f->vertexRecords();
                for (unsigned k = 0; k < vertices; k++)
                    v[k].setBasePtRef(own[k]);
            }
        }
        faces[made++] = f;
    }
    if (made)
        noteVertexChange();
    // The stash was taken from its end, so the reused ones come first (one
    // that failed is gone).
    if (hooked)
        polygonsTakenBack(faces, reused < made ? reused : made);
    return made;
}

GEO_Primitive *
GEO_Detail::appendPrimitive(unsigned typeId, GEO_Primitive *before,
                            const GEO_Primitive *copyFrom, int pointMapOffset)
{
    return insertPrimitive(newPrimitive(typeId), before, copyFrom, pointMapOffset);
}

GEO_Primitive *
GEO_Detail::insertPrimitive(GEO_Primitive *prim, GEO_Primitive *before,
                            const GEO_Primitive *copyFrom, int pointMapOffset)
{
    if (!prim)
        return nullptr;
    if (myPrimAttribs.getAllocSize() > 0)
        myPrimAttribs.fillDefaults(prim->getData(), 1);
    GB_Detail::insertPrimitive(prim, before, 1);
    if (copyFrom && pointMapOffset >= 0) {
        prim->copyFrom(*copyFrom, pointMapOffset);
        prim->clearMask(unsigned(primitiveGroups().maskWordCount()));
    }
    return prim;
}

void
GEO_Detail::deletePrimitive(unsigned index, int andPoints)
{
    GEO_Primitive *p = primitive(index);
    if (p && (p->getTypeId() & GEOPRIMSPLINESURFS))
        deletePrimitiveWith(index, andPoints, "__geo_delprim_unusedPoints__",
                            "__geo_delprim_preserve__");
    else
        GB_Detail::deletePrimitive(index, andPoints);
}

void
GEO_Detail::deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints)
{
    // Sub-entries name a trim profile of a spline surface: the profile goes,
    // the surface stays (unless the surface is itself a member). They are
    // gathered first, as deleting the members frees their entries.
    std::vector<std::pair<GEO_SplineSurface *, GB_Primitive *>> trims;
    if (grp.hasSubEntries()) {
        GB_Element *e, *sub;
        for (int ok = primitiveList().headEntry(&grp, e, sub); ok;
             ok = primitiveList().nextEntry(&grp, e, sub)) {
            auto *s = sub ? dynamic_cast<GEO_SplineSurface *>(e) : nullptr;
            if (s && !grp.contains(s))
                trims.emplace_back(s, static_cast<GB_Primitive *>(sub));
        }
    }
    GB_Detail::deletePrimitives(grp, andPoints);
    for (const auto &t : trims)
        t.first->profiles(1)->deletePrimitive(t.second, andPoints);
}

void
GEO_Detail::checkSplineWeights()
{
    // The rational flag of every spline curve and surface follows its
    // points' weights again.
    for (unsigned i = numPrimitives(); i-- > 0;) {
        GEO_Primitive *p = primitive(i);
        if (!p)
            continue;
        if (p->getTypeId() & GEOPRIMCURVES) {
            if (auto *c = dynamic_cast<GEO_Curve *>(p))
                c->updateRational(1);
        } else if (p->getTypeId() & GEOPRIMSPLINESURFS) {
            if (auto *s = dynamic_cast<GEO_SplineSurface *>(p))
                s->checkRational(1);
        }
    }
}

unsigned
GEO_Detail::getPrimitiveTypeId(const char *name) const
{
    return GEOprimTypeId(name);
}

const char *
GEO_Detail::getPrimitiveTypeName(unsigned typeId) const
{
    return GEOprimTypeName(typeId);
}

void
GEO_Detail::recountPrimitiveKinds()
{
    myMetaCount = 0;
    myTransformCount = 0;
    const unsigned meta = GEOPRIMMETABALL | GEOPRIMMETASQUAD;
    const unsigned xform = GEOPRIMCIRCLE | GEOPRIMSPHERE | GEOPRIMTUBE | meta;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        unsigned t = primitive(i)->getTypeId();
        if (t & meta)
            myMetaCount++;
        if (t & xform)
            myTransformCount++;
    }
}

// ---------------------------------------------------------------------------
// Vertices

void
GEO_Detail::copyVertex(GEO_Vertex *dst, const GEO_Vertex *src, int shallow) const
{
    if (dst == src)
        return;
    if (shallow) {
        dst->setPt(src->getPt());
    } else if (dst->getPt() != src->getPt() && dst->getPt() && src->getPt()) {
        dst->getPt()->setPos(src->getPt()->getPos());
        dst->getPt()->copyValuesFrom(src->getPt(), myPointAttribs.getDataSize());
    }
    dst->copyAttributes(*src, myVertexAttribs.getDataSize());
}

void
GEO_Detail::lerpVertex(GEO_Vertex *dst, const GEO_Vertex *src, float w,
                       const GB_AttribOffsetList *pointFloats,
                       const GB_AttribOffsetList *vertexFloats) const
{
    if (dst == src)
        return;
    if (vertexFloats && dst->hasValues() && src->hasValues())
        dst->getData().lerp(src->getData(), dst->getData(), *vertexFloats, w);
    GEO_Point *dp = dst->getPt();
    const GEO_Point *sp = src->getPt();
    if (dp && sp && dp != sp) {
        UT_Vector4 &a = dp->getPos();
        const UT_Vector4 &b = sp->getPos();
        for (int i = 0; i < 4; i++)
            a[i] = w * a[i] + (1 - w) * b[i];
        if (pointFloats && dp->hasValues() && sp->hasValues())
            dp->getData().lerp(sp->getData(), dp->getData(), *pointFloats, w);
    }
}

// ---------------------------------------------------------------------------
// Bounding volumes

int
GEO_Detail::getPointBBox(UT_BoundingBox *box, const GB_PointGroup *grp) const
{
    if (!grp) {
        if (!numPoints()) {
            box->initBounds(0.0f, 0.0f, 0.0f);
            return 0;
        }
        box->initBounds(point(0)->getPos());
        for (unsigned i = numPoints(); i-- > 0;)
            box->enlargeBounds(point(i)->getPos());
        return 1;
    }
    GEO_Point *p = points().head(grp);
    if (!p) {
        box->initBounds(0.0f, 0.0f, 0.0f);
        return 0;
    }
    box->initBounds(p->getPos());
    for (p = points().next(p, grp); p; p = points().next(p, grp))
        box->enlargeBounds(p->getPos());
    return 1;
}

int
GEO_Detail::getPointBoundingSphere(UT_BoundingSphere &s, const GB_PointGroup *grp,
                                   int refine) const
{
    s.reset(refine);
    if (!grp) {
        for (unsigned i = numPoints(); i-- > 0;)
            s.addPoint(point(i)->getPos().xyz());
    } else {
        for (GEO_Point *p = points().head(grp); p; p = points().next(p, grp))
            s.addPoint(p->getPos().xyz());
    }
    if (refine)
        s.fit();
    return s.radius >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Metaball cache

GEO_MetaCache::~GEO_MetaCache()
{
    if (density)
        density->release();
}

int GEO_MetaCache::blendContribution(char *target, const char *source,
                                     const GEO_MetaBlendOffsets &offsets, float d)
{
    if (d > -BLEND_TOLERANCE && d < BLEND_TOLERANCE)
        return 0;
    if (source)
        for (const auto &f : offsets) {
            float v;
            std::memcpy(&v, source + f.first, sizeof(v));
            float *t = reinterpret_cast<float *>(target + f.second);
            *t += d * v;
        }
    return 1;
}

void GEO_MetaCache::blendAttributes(GB_AttributeData &out,
                                    const GEO_MetaBlendOffsets &offsets, int dict,
                                    const UT_Vector3 &pos) const
{
    if (!out.data())
        return;
    for (const auto &f : offsets)
        *out.floatAt(f.second) = 0;
    for (size_t i = prims.size(); i-- > 0;) {
        const GEO_Primitive *prim = prims[i];
        const GEO_MetaPrim *meta = prim->castToMetaPrim();
        if (!meta || !meta->getDensity() || prim->getVertexCount() < 1)
            continue;
        const GEO_Vertex &v = prim->getVertex(0);
        const char *source = nullptr;
        if (dict == GEO_VERTEX_DICT)
            source = v.getData().data();
        else if (const GEO_Point *pt = v.getPt())
            source = pt->getData().data();
        blendContribution(out.data(), source, offsets, meta->getDensity()->density(pos));
    }
}

GEO_MetaSumDensity *
GEO_Detail::buildMetaCache(const GB_PrimitiveGroup *grp)
{
    if (!myMetaCache)
        myMetaCache = std::make_unique<GEO_MetaCache>();
    // The former sum is let go, not refilled: whoever still holds it keeps
    // the field it was given.
    if (myMetaCache->density) {
        myMetaCache->density->release();
        myMetaCache->density = nullptr;
    }
    myMetaCache->prims.clear();
    for (GEO_Primitive *p = primitives().head(grp); p; p = primitives().next(p, grp))
        if (GEO_MetaPrim *m = p->castToMetaPrim()) {
            myMetaCache->prims.push_back(p);
            if (!myMetaCache->density) {
                myMetaCache->density = new GEO_MetaSumDensity;
                myMetaCache->density->addRef();
            }
            m->configureDensity();
            myMetaCache->density->append(m->getDensity());
        }
    return myMetaCache->density;
}

// ---------------------------------------------------------------------------
// Copy and merge

int
GEO_Detail::copy(const GEO_Detail &src, int phase)
{
    setKeepElements(1);
    if (phase == 0 || phase == 1) {
        clear();
        if (!myPointAttribs.isSameLayout(src.myPointAttribs))
            myPointAttribs.clearAttributes();
        if (!myVertexAttribs.isSameLayout(src.myVertexAttribs))
            myVertexAttribs.clearAttributes();
        if (!myPrimAttribs.isSameLayout(src.myPrimAttribs))
            myPrimAttribs.clearAttributes();
        myPointTargetEnd = myPointStart = myPrimTargetEnd = myPrimStart = 0;
    }
    myPointTargetEnd += int(src.numPoints());
    myPrimTargetEnd += int(src.numPrimitives());
    copyElements(src, 1);
    myPointStart += int(src.numPoints());
    myPrimStart += int(src.numPrimitives());
    if (phase == 0 || phase == 3) {
        UT_PtrArray &pts = pointList().array();
        while (pts.count() > unsigned(myPointTargetEnd))
            delete static_cast<GEO_Point *>(pts.removeLast());
        UT_PtrArray &prims = primitiveList().array();
        while (prims.count() > unsigned(myPrimTargetEnd))
            retirePrimitive(static_cast<GEO_Primitive *>(prims.removeLast()));
    }
    setKeepElements(0);
    return 1;
}

void
GEO_Detail::copyPoints(const GEO_Detail &src, int withGroups)
{
    int start;
    UT_PtrArray &arr = pointList().array();
    unsigned want = keepElements() ? unsigned(myPointTargetEnd) : arr.count() + src.numPoints();
    // Grown by half again at least: a detail built by merging many small
    // ones (a trail's frames) would otherwise copy its whole list at every
    // merge.
    if (arr.capacity() < want)
        arr.resize(std::max(want, arr.capacity() + arr.capacity() / 2));
    if (keepElements()) {
        start = myPointStart;
        while (int(numPoints()) < myPointTargetEnd)
            appendPoint();
    } else {
        start = int(numPoints());
        for (unsigned i = 0; i < src.numPoints(); i++)
            appendPoint();
    }
    int srcSize = src.myPointAttribs.getDataSize();
    void *const *srcPoints = src.pointList().array().data();
    for (unsigned i = src.numPoints(); i-- > 0;) {
        if (i >= theGBwalkAhead) {
            GBaskAhead(srcPoints, src.numPoints(), i - theGBwalkAhead);
            GBaskAhead(arr.data(), arr.count(), unsigned(start) + i - theGBwalkAhead);
        }
        GEO_Point *t = point(unsigned(start) + i);
        const GEO_Point *s = src.point(i);
        if (!t)
            continue;
        t->setPos(s->getPos());
        if (srcSize > 0)
            t->copyValuesFrom(s, srcSize);
        else if (myPointAttribs.getAllocSize() > 0)
            myPointAttribs.fillDefaults(t->getData(), 0);
    }
    if (!withGroups)
        return;
    for (GB_PointGroup *g = src.pointGroups().head(); g;
         g = static_cast<GB_PointGroup *>(GB_GroupList::following(g))) {
        GB_PointGroup *d = pointGroups().findOfKind(g->getName(), g->isInternal());
        if (!d) {
            d = pointGroups().newWorkingGroup(g->getName(), g->isInternal());
            if (g->isOrdered())
                d->setOrdered(1);
        }
        int ordered = d->isOrdered() || g->isOrdered();
        for (GB_Element *e = src.pointList().head(g); e; e = src.pointList().next(e, g))
            d->add(point(unsigned(e->getNum() + start)), ordered);
    }
}

int
GEO_Detail::copyValues(const GEO_Detail &src)
{
    const unsigned npts = src.numPoints(), nprims = src.numPrimitives();
    if (npts != numPoints() || nprims != numPrimitives() || myDetailAttribs.head() ||
        src.myDetailAttribs.head() || !myPointAttribs.beginsWithLayout(src.myPointAttribs) ||
        !myVertexAttribs.beginsWithLayout(src.myVertexAttribs) ||
        !myPrimAttribs.beginsWithLayout(src.myPrimAttribs))
        return 0;
    const int ps = src.myPointAttribs.getDataSize(), vs = src.myVertexAttribs.getDataSize(),
              rs = src.myPrimAttribs.getDataSize();
    // Read through the constant lists: asking for the writable array would
    // count as a change of the structure.
    const GB_Detail &self = *this;
    void *const *srcPoints = src.pointList().array().data();
    void *const *dstPoints = self.pointList().array().data();
    for (unsigned i = 0; i < npts; i++) {
        GBaskAhead(srcPoints, npts, i + theGBwalkAhead);
        GBaskAhead(dstPoints, npts, i + theGBwalkAhead);
        GEO_Point *t = point(i);
        const GEO_Point *s = src.point(i);
        t->setPos(s->getPos());
        if (ps > 0) {
            if (!t->getData().data() || !s->getData().data())
                return 0;
            GBcopyValueBytes(t->getData().data(), s->getData().data(), ps);
        }
    }
    void *const *srcPrims = src.primitiveList().array().data();
    void *const *dstPrims = self.primitiveList().array().data();
    for (unsigned j = 0; j < nprims; j++) {
        GBaskAhead(srcPrims, nprims, j + theGBwalkAhead);
        GBaskAhead(dstPrims, nprims, j + theGBwalkAhead);
        const GEO_Primitive *sp = src.primitive(j);
        GEO_Primitive *tp = primitive(j);
        if (sp->getTypeId() != GEOPRIMPOLY || tp->getTypeId() != GEOPRIMPOLY)
            return 0;
        const auto *s = static_cast<const GEO_Face *>(sp);
        auto *t = static_cast<GEO_Face *>(tp);
        const unsigned n = s->getFastVertexCount();
        if (n != t->getFastVertexCount() || (s->isClosed() != 0) != (t->isClosed() != 0))
            return 0;
        if (rs > 0) {
            if (!t->getData().data() || !s->getData().data())
                return 0;
            GBcopyValueBytes(t->getData().data(), s->getData().data(), rs);
        }
        for (unsigned v = 0; vs > 0 && v < n; v++) {
            char *to = t->fastVertexValues(v).data();
            const char *from = s->getFastVertex(v).getData().data();
            if (!to || !from)
                return 0;
            GBcopyValueBytes(to, from, vs);
        }
    }
    return 1;
}

void
GEO_Detail::copyElements(const GEO_Detail &src, int withPrimGroups)
{
    int ptStart = keepElements() ? myPointStart : int(numPoints());
    int primStart = keepElements() ? myPrimStart : int(numPrimitives());
    myPointAttribs.merge(src.myPointAttribs);
    myPrimAttribs.merge(src.myPrimAttribs);
    myVertexAttribs.merge(src.myVertexAttribs);
    copyPoints(src, 1);
    // Capture regions are renumbered in the points just copied.
    if (src.myDetailAttribs.head())
        mergeDetailAttributes(src, ptStart);
    // Both lists are walked in step; their elements are asked for a few
    // places ahead (a copy is a walk through memory).
    void *const *srcPrims = src.primitiveList().array().data();
    const unsigned srcCount = src.numPrimitives();
    for (unsigned j = 0; j < srcCount; j++) {
        GBaskAhead(srcPrims, srcCount, j + theGBwalkAhead);
        GBaskAhead(primitiveList().array().data(), numPrimitives(),
                   unsigned(primStart) + j + theGBwalkAhead);
        const GEO_Primitive *sp = src.primitive(j);
        unsigned at = unsigned(primStart) + j;
        GEO_Primitive *t = primitive(at);
        if (t && t->getTypeId() != sp->getTypeId()) {
            // A primitive of the type that a deletion kept goes in its place.
            GEO_Primitive *made = takeRetiredPrimitive(sp->getTypeId());
            GEO_Primitive *n =
                insertPrimitive(made ? made : newPrimitive(sp->getTypeId()), t, nullptr, -1);
            GB_Detail::deletePrimitive(at + (n ? 1 : 0), 0);
            t = n;
        } else if (!t) {
            t = appendReusedPrimitive(sp->getTypeId());
        }
        // A type this detail cannot make is left out.
        if (t)
            t->copyFromOffset(*sp, ptStart);
    }
    if (withPrimGroups) {
        for (GB_PrimitiveGroup *g = src.primitiveGroups().head(); g;
             g = static_cast<GB_PrimitiveGroup *>(GB_GroupList::following(g))) {
            GB_PrimitiveGroup *d = primitiveGroups().findOfKind(g->getName(), g->isInternal());
            if (!d) {
                d = primitiveGroups().newWorkingGroup(g->getName(), g->isInternal());
                if (g->isOrdered())
                    d->setOrdered(1);
            }
            int ordered = d->isOrdered() || g->isOrdered();
            GB_Element *e, *sub;
            for (int ok = src.primitiveList().headEntry(g, e, sub); ok;
                 ok = src.primitiveList().nextEntry(g, e, sub)) {
                GEO_Primitive *c = primitive(unsigned(e->getNum() + primStart));
                if (!c)
                    continue;
                if (sub)
                    d->addEntry(c, c->subElement(sub->getNum()));
                else
                    d->add(c, ordered);
            }
        }
    }
    myPointAttribs.destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL);
    myPointAttribs.fixIndexAttributes();
    myVertexAttribs.fixIndexAttributes();
    myPrimAttribs.fixIndexAttributes();
}

GEO_Point *
GEO_Detail::mappedPoint(const GEO_Point &srcPt, int mapOffset) const
{
    int v = readMap(srcPt.getData(), mapOffset);
    return v > 0 ? point(unsigned(v - 1)) : nullptr;
}

void
GEO_Detail::mapPointGroups(const GEO_Detail &src, const GB_PointGroup *skip, int mapOffset)
{
    for (GB_PointGroup *g = src.pointGroups().head(); g;
         g = static_cast<GB_PointGroup *>(GB_GroupList::following(g))) {
        if (g == skip)
            continue;
        GB_PointGroup *d = pointGroups().findOfKind(g->getName(), g->isInternal());
        if (!d) {
            d = pointGroups().newWorkingGroup(g->getName(), g->isInternal());
            if (g->isOrdered())
                d->setOrdered(1);
        }
        int ordered = d->isOrdered() || g->isOrdered();
        for (GB_Element *e = src.pointList().head(g); e; e = src.pointList().next(e, g))
            if (GEO_Point *np = mappedPoint(*static_cast<GEO_Point *>(e), mapOffset))
                d->add(np, ordered);
    }
}

void
GEO_Detail::mergePoints(const GEO_Detail &src, const GB_PointGroup *grp, int mapOffset)
{
    if (mapOffset < 0) {
        myPointAttribs.merge(src.myPointAttribs);
        for (GB_Attribute *a = src.myDetailAttribs.head(); a; a = a->nextAttrib())
            myDetailAttribs.addAttribute(a->getName(), a->getSize(), a->getType(),
                                         a->getDefault());
        if (!grp) {
            copyPoints(src, 1);
            return;
        }
        int size = src.myPointAttribs.getDataSize();
        for (GB_Element *e = src.pointList().head(grp); e; e = src.pointList().next(e, grp)) {
            const GEO_Point *s = static_cast<GEO_Point *>(e);
            GEO_Point *n = appendPoint();
            n->setPos(s->getPos());
            if (size > 0)
                n->copyValuesFrom(s, size);
        }
        return;
    }
    int srcTotal = src.myPointAttribs.getDataSize();
    auto copyOne = [&](GEO_Point *s) {
        GEO_Point *n = appendPoint();
        n->setPos(s->getPos());
        char *d = n->getData().data();
        const char *b = s->getData().data();
        if (d && b) {
            std::memcpy(d, b, size_t(mapOffset));
            if (srcTotal > mapOffset + 4)
                std::memcpy(d + mapOffset, b + mapOffset + 4, size_t(srcTotal - mapOffset - 4));
        }
        // The map holds the new point's index plus one (0: not copied).
        writeMap(s->getData(), mapOffset, n->getNum() + 1);
    };
    if (grp) {
        for (GB_Element *e = src.pointList().head(grp); e; e = src.pointList().next(e, grp))
            copyOne(static_cast<GEO_Point *>(e));
    } else {
        for (unsigned i = 0; i < src.numPoints(); i++)
            copyOne(src.point(i));
    }
    mapPointGroups(src, grp, mapOffset);
}

void
GEO_Detail::merge(const GEO_Detail &csrc, const GB_PrimitiveGroup *grp, int withGroup,
                  int prepend)
{
    if (!grp && !prepend) {
        copyElements(csrc, withGroup);
        return;
    }
    // The source carries temporary map attributes and a temporary group
    // while it is merged; they are removed before this returns.
    GEO_Detail &src = const_cast<GEO_Detail &>(csrc);
    myPointAttribs.merge(src.myPointAttribs);
    myPrimAttribs.merge(src.myPrimAttribs);
    myVertexAttribs.merge(src.myVertexAttribs);
    int primMap = -1;
    if (src.primitiveGroups().head()) {
        int zero = 0;
        primMap = src.myPrimAttribs.addAttribute(theMergePrimMap, 4, GB_ATTRIB_INTERNAL, &zero);
        for (unsigned i = 0; i < src.numPrimitives(); i++)
            writeMap(src.primitive(i)->getData(), primMap, 0);
    }
    int zero = 0;
    int ptMap = src.myPointAttribs.addAttribute(theMergePointMap, 4, GB_ATTRIB_INTERNAL, &zero);
    for (unsigned i = 0; i < src.numPoints(); i++)
        writeMap(src.point(i)->getData(), ptMap, 0);
    unsigned firstNew = numPoints();
    if (grp) {
        GB_PointGroup *used = src.pointGroups().newWorkingGroup("__geo_mergePoints__", 0);
        for (GEO_Primitive *p = src.primitives().head(grp); p; p = src.primitives().next(p, grp))
            p->addPointRefToGroup(*used);
        mergePoints(src, used, ptMap);
        src.destroyPointGroup(used);
    } else {
        mergePoints(src, nullptr, ptMap);
    }
    if (src.myDetailAttribs.head())
        mergeDetailAttributes(src, int(firstNew));
    GEO_Primitive *first = primitive(0);
    // The source's primitive blocks end with the map; the bytes of this
    // detail's own attributes past the source's layout keep their defaults
    // rather than taking the map's bytes.
    int srcPrimSize = primMap >= 0 ? primMap : src.myPrimAttribs.getDataSize();
    for (GEO_Primitive *sp = src.primitives().head(grp); sp; sp = src.primitives().next(sp, grp)) {
        GEO_Primitive *c = insertPrimitive(newPrimitive(sp->getTypeId()), prepend ? first : nullptr,
                                           sp, ptMap);
        if (!c)
            continue;
        if (c->getData().data() && myPrimAttribs.getDataSize() > srcPrimSize) {
            int off = 0;
            for (GB_Attribute *a = myPrimAttribs.head(); a; off += a->getSize(), a = a->nextAttrib())
                if (off >= srcPrimSize)
                    std::memcpy(c->getData().data() + off, a->getDefault(), size_t(a->getSize()));
        }
        if (primMap >= 0)
            writeMap(sp->getData(), primMap, c->getNum() + 1);
    }
    if (primMap >= 0) {
        for (GB_PrimitiveGroup *g = src.primitiveGroups().head(); g;
             g = static_cast<GB_PrimitiveGroup *>(GB_GroupList::following(g))) {
            if (g == grp && !withGroup)
                continue;
            // A group joins this detail's group of its name and kind only: an
            // operation's internal working group and a user's group of the
            // same name never take each other's members.
            GB_PrimitiveGroup *d = primitiveGroups().findOfKind(g->getName(), g->isInternal());
            if (!d) {
                d = primitiveGroups().newWorkingGroup(g->getName(), g->isInternal());
                if (g->isOrdered())
                    d->setOrdered(1);
            }
            int ordered = d->isOrdered() || g->isOrdered();
            GB_Element *e, *sub;
            for (int ok = src.primitiveList().headEntry(g, e, sub); ok;
                 ok = src.primitiveList().nextEntry(g, e, sub)) {
                int v = readMap(static_cast<GEO_Primitive *>(e)->getData(), primMap);
                GEO_Primitive *c = v > 0 ? primitive(unsigned(v - 1)) : nullptr;
                if (!c)
                    continue;
                if (sub)
                    d->addEntry(c, c->subElement(sub->getNum()));
                else
                    d->add(c, ordered);
            }
        }
    }
    src.myPointAttribs.destroyAttribute(theMergePointMap, 4, GB_ATTRIB_INTERNAL);
    if (primMap >= 0)
        src.myPrimAttribs.destroyAttribute(theMergePrimMap, 4, GB_ATTRIB_INTERNAL);
    myPointAttribs.destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL);
    myPointAttribs.fixIndexAttributes();
    myVertexAttribs.fixIndexAttributes();
    myPrimAttribs.fixIndexAttributes();
}

// ---------------------------------------------------------------------------
// Swapping contents (the reader builds into a scratch detail)

void
GEO_Detail::swapContents(GEO_Detail &other)
{
    swapBase(other);
    myPointAttribs.swapAttributes(other.myPointAttribs);
    myVertexAttribs.swapAttributes(other.myVertexAttribs);
    myPrimAttribs.swapAttributes(other.myPrimAttribs);
    myDetailAttribs.swapAll(other.myDetailAttribs);
    std::swap(myMetaCache, other.myMetaCache);
    // One walk over each detail's primitives tells them their detail and
    // counts their kinds (a walk over millions of primitives is a walk
    // through memory).
    const unsigned meta = GEOPRIMMETABALL | GEOPRIMMETASQUAD;
    const unsigned xform = GEOPRIMCIRCLE | GEOPRIMSPHERE | GEOPRIMTUBE | meta;
    for (GEO_Detail *d : {this, &other}) {
        int metaCount = 0, transformCount = 0;
        void *const *e = d->primitiveList().array().data();
        for (unsigned i = 0, n = d->numPrimitives(); i < n; i++) {
            GBaskAhead(e, n, i + theGBwalkAhead);
            GEO_Primitive *p = static_cast<GEO_Primitive *>(static_cast<GB_Element *>(e[i]));
            p->setParent(d);
            const unsigned t = p->getTypeId();
            metaCount += (t & meta) != 0;
            transformCount += (t & xform) != 0;
        }
        d->myMetaCount = metaCount;
        d->myTransformCount = transformCount;
    }
}
