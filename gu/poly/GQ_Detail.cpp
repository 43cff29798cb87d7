/*
 * Builds a quarter-edge mesh over the closed polygons of a detail and supplies the operations that
 * walk, test and edit it. The constructor runs build(), which makes face and point records, lets
 * fusePoints() choose a representative for points within the tolerance, and has linkFace() turn
 * polygons into loops of edges. Neighbouring polygons find each other through pending lists kept
 * on the representatives, which releasePointLink() drops once the loops are closed. splice()
 * alters rings only, so its callers keep origins, faces and firstEdge in step. Deleting a record
 * empties its slot without moving the others, so walks over the arrays must skip null slots.
 */
#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cmath>

namespace {

// The tolerance is absolute, not relative to the size of the model. A NaN fails both comparisons
// and so does not count as zero.
bool
gqNearZero(float v)
{
    return v >= -1e-5f && v <= 1e-5f;
}

bool
gqNearZero(const UT_Vector3 &v)
{
    return gqNearZero(v.x()) && gqNearZero(v.y()) && gqNearZero(v.z());
}

// A vector whose length is within 1e-5 of zero (a vector can have every
// component within 1e-5 and still be longer than that).
bool
gqZeroLength(const UT_Vector3 &v)
{
    return v.length2() <= 1e-10;
}

} // namespace

// -- Quarter-edges ------------------------------------------------------------

UT_Vector3
GQ_PointRecord::pos() const
{
    const UT_Vector4 &p = point->getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// The other end's own origin is preferred. When it is not set, the next side of the left face is
// asked, since it starts where this edge ends, and last the dual ring.
GQ_PointRecord *
GQ_QuarterEdge::dest()
{
    if (GQ_PointRecord *d = sym()->org())
        return d;
    if (GQ_PointRecord *d = lnext()->org())
        return d;
    return static_cast<GQ_PointRecord *>(rnext()->data());
}

// Compares records, not positions: the ring neighbour at each end must carry the same origin
// record. A lone edge passes, as it is its own neighbour at both ends.
int
GQ_QuarterEdge::isLinked()
{
    return org() == oprev()->org() && sym()->org() == lnext()->org();
}

// The link test comes before the bridge test, so an unlinked bridge counts as open. GQisBoundary()
// asks in the other order and never reports a bridge.
int
GQ_QuarterEdge::isOpen()
{
    if (!isLinked())
        return 1;
    if (isBridge())
        return 0;
    return !leftFace() || !rightFace();
}

int
GQisBoundary(GQ_QuarterEdge *e)
{
    if (e->isBridge())
        return 0;
    return !e->isLinked() || !e->leftFace() || !e->rightFace();
}

void
GQ_QuarterEdge::init(unsigned id)
{
    myId = id;
    myData = nullptr;
    myFlags = 0;
    myOnext = this;
}

// Index must be the slot the block takes in myEdges, because deletion and crease weights look an
// edge up by its index. Slot 5 gives its four quarter-edges the ids 20 to 23.
void
GQ_EdgeBlock::init(unsigned index)
{
    for (unsigned k = 0; k < 4; k++)
        q[k].init(index * 4 + k);
    // The rings of a lone edge: each end alone, the two dual halves each
    // other's next.
    q[1].setOnext(&q[3]);
    q[3].setOnext(&q[1]);
}

// Null arguments leave the present value alone, so this can fill in ends and faces but not clear
// them.
unsigned
GQ_QuarterEdge::setData(GQ_PointRecord *o, GQ_PointRecord *d, GQ_FaceRecord *l,
                        GQ_FaceRecord *r)
{
    if (o)
        setOrg(o);
    if (d)
        sym()->setOrg(d);
    if (l)
        setLeftFace(l);
    if (r)
        setRightFace(r);
    return rotation();
}

// Exchanges the onext of a and b, and of the two dual quarter-edges behind them. Two separate
// origin rings become one, while a single ring holding both is cut in two; the same call repeated
// undoes itself. The four old values are read before the first write, since alpha and beta are
// found through the old onext links.
void
GQ_QuarterEdge::splice(GQ_QuarterEdge *a, GQ_QuarterEdge *b)
{
    GQ_QuarterEdge *alpha = a->onext()->rot();
    GQ_QuarterEdge *beta = b->onext()->rot();
    GQ_QuarterEdge *t1 = b->onext();
    GQ_QuarterEdge *t2 = a->onext();
    GQ_QuarterEdge *t3 = beta->onext();
    GQ_QuarterEdge *t4 = alpha->onext();
    a->myOnext = t1;
    b->myOnext = t2;
    alpha->myOnext = t3;
    beta->myOnext = t4;
}

// Makes this edge the one that follows prev in prev's left loop. The edge's origin end must be
// alone in its ring, or the splice would join or cut other rings too. The right face can be read
// from the dual neighbour only after the splice has given it one.
void
GQ_QuarterEdge::attach(GQ_PointRecord *origin, GQ_QuarterEdge *prev)
{
    setOrg(origin);
    splice(this, prev->lnext());
    setLeftFace(prev->leftFace());
    setRightFace(rot()->onext()->face());
}

// Lays this edge from the end of a to the origin of b, so that a is followed by this edge and this
// edge by b. Origins are not set here. When a and b share a left loop, the edge divides it, and
// both sides start out with the same face.
void
GQ_QuarterEdge::connect(GQ_QuarterEdge *a, GQ_QuarterEdge *b)
{
    splice(this, a->lnext());
    splice(sym(), b);
    setLeftFace(a->leftFace());
    setRightFace(rot()->onext()->face());
}

// Turns the edge inside the two loops beside it: each end leaves its point and is seated one side
// further along. The neighbours a and b must be read first, because the first two splices take the
// edge out of their rings. Only the origins are updated; faces and the points' firstEdge stay as
// they were.
GQ_QuarterEdge *
GQ_QuarterEdge::swap()
{
    GQ_QuarterEdge *a = oprev();
    GQ_QuarterEdge *b = sym()->oprev();
    splice(this, a);
    splice(sym(), b);
    splice(this, a->lnext());
    splice(sym(), b->lnext());
    setOrg(a->dest());
    sym()->setOrg(b->dest());
    return sym();
}

// Finds where the edge meets the plane dot(p, n) + offset = 0, as a fraction t from origin to end.
// With offset 0 and ends at heights 3 and -1, dd is 4 and t is 0.75. Offset is not rescaled with
// n, so it must be measured along the unit normal. On a result of 0, t may be untouched or may
// hold a value outside 0 to 1.
int
GQ_QuarterEdge::planeParam(UT_Vector3 n, float offset, float &t, int normalise)
{
    if (normalise) {
        double l2 = n.length2();
        if (l2 >= 1.17549435e-38 && l2 != 1.0)
            n *= float(1.0 / std::sqrt(l2));
    }
    GQ_PointRecord *d = lnext()->org();
    if (!org() || !d || !org()->point || !d->point)
        return 0;
    float d0 = float(dot(org()->pos(), n));
    float dd = d0 - float(dot(d->pos(), n));
    // Ends at nearly the same height give no crossing, even if the edge lies in the plane;
    // dividing by dd would have no meaning.
    if (gqNearZero(dd))
        return 0;
    t = (d0 + offset) / dd;
    return t >= 0 && t <= 1;
}

// The plane is taken through the polygon's first vertex with the face's cached normal as it is. A
// t within the edge is not enough: the point it gives must also fall inside the polygon.
int
GQ_QuarterEdge::intersectsFace(GQ_FaceRecord *f, float &t)
{
    if (!f || !f->poly || f->poly->getVertexCount() < 1)
        return 0;
    const UT_Vector3 &n = f->getNormal();
    const UT_Vector4 &v0 = f->poly->getVertex(0).getPos();
    float offset = -float(dot(UT_Vector3(v0.x(), v0.y(), v0.z()), n));
    if (planeParam(n, offset, t, 0) != 1)
        return 0;
    // planeParam() has refused edges lacking a point at either end, so both can be read here.
    const UT_Vector4 &a = org()->point->getPos();
    const UT_Vector4 &b = lnext()->org()->point->getPos();
    UT_Vector3 p((1 - t) * a.x() + t * b.x(), (1 - t) * a.y() + t * b.y(),
                 (1 - t) * a.z() + t * b.z());
    return f->poly->isInside(p, n);
}

// Touching counts as crossing: an end of either segment lying on the other gives 1 at once. What
// remains must be coplanar and cross properly. For the edge (0,0,0)-(2,0,0) and the segment
// (1,-1,0)-(1,1,0), ca and cb have z of -2 and 2, co and cd 2 and -2, so both dot products are
// negative and the result is 1.
int
GQ_QuarterEdge::crossesSegment(GQ_PointRecord *a, GQ_PointRecord *b)
{
    GQ_PointRecord *o = org();
    GQ_PointRecord *d = dest();
    if (!o || !d || !a || !b || !o->point || !d->point || !a->point || !b->point)
        return 0;
    if (GQ_Detail::isBetween(o, d, a) || GQ_Detail::isBetween(o, d, b) ||
        GQ_Detail::isBetween(a, b, o) || GQ_Detail::isBetween(a, b, d))
        return 1;
    UT_Vector3 O = o->pos(), D = d->pos(), A = a->pos(), B = b->pos();
    UT_Vector3 u = D - O, v = B - A;
    UT_Vector3 uv = cross(u, v);
    // Parallel segments that overlap were caught by the isBetween() tests, so parallel ones
    // reaching this point do not meet.
    if (gqNearZero(uv))
        return 0;
    if (gqNearZero(cross(u, A - O)))
        return 0;
    // The triple product grows with the gap between the two lines; when it is not near zero the
    // segments pass each other in space.
    if (!gqNearZero(float(dot(uv, A - O))))
        return 0;
    // a and b on opposite sides of the edge's line, O and D on opposite
    // sides of the segment's line; a side product of zero length is no
    // crossing.
    UT_Vector3 ca = cross(u, A - O), cb = cross(u, B - O);
    UT_Vector3 co = cross(v, O - A), cd = cross(v, D - A);
    if (gqZeroLength(ca) || gqZeroLength(cb) || gqZeroLength(co) || gqZeroLength(cd))
        return 0;
    return dot(ca, cb) < 0 && dot(co, cd) < 0;
}

// -- Faces ----------------------------------------------------------------------

int
GQ_FaceRecord::edgeCount() const
{
    // Counts sides as the loop passes them, so a bridge adds both of its edges. The cap ends the
    // walk on a loop that never returns to its start.
    if (!firstEdge)
        return 0;
    int n = 0;
    GQ_QuarterEdge *e = firstEdge;
    do {
        n++;
        e = e->lnext();
    } while (e != firstEdge && n < (1 << 30));
    return n;
}

// The normal is computed once and kept, so later changes to the polygon do not show until
// hasNormal is cleared. A face without a polygon gets the zero vector.
const UT_Vector3 &
GQ_FaceRecord::getNormal()
{
    if (!hasNormal) {
        normal = poly ? poly->computeNormal() : UT_Vector3(0, 0, 0);
        hasNormal = true;
    }
    return normal;
}

// Moves firstEdge to a side that has this face on its left only and is no bridge, so walks start
// on the outline proper. The search goes around the origin of the present firstEdge, not along the
// loop, and leaves firstEdge as it is when nothing there fits.
void
GQ_FaceRecord::update()
{
    getNormal();
    if (!firstEdge)
        return;
    GQ_QuarterEdge *e = firstEdge;
    do {
        if (e->leftFace() == this && !e->isBridge() && e->rightFace() != this) {
            firstEdge = e;
            return;
        }
        e = e->onext();
    } while (e != firstEdge);
}

// Decides by the sum of the signed heights, not by testing that all points lie on one side.
// Heights 2, 2 and -1 sum to 3 and give 1, although one point is below. A point the loop passes
// twice, as at a bridge, weighs twice.
int
GQ_FaceRecord::planeSide(const UT_Vector3 &n, float offset) const
{
    double s = 0;
    if (firstEdge) {
        GQ_QuarterEdge *e = firstEdge;
        int guard = 0;
        do {
            if (e->org() && e->org()->point)
                s += dot(e->org()->pos(), n) + offset;
            e = e->lnext();
        } while (e != firstEdge && ++guard < (1 << 30));
    }
    if (s > 1e-5)
        return 1;
    if (s < -1e-5)
        return -1;
    return 0;
}

GEO_Point *
GQ_FaceRecord::getFacePoint() const
{
    return facePoint ? facePoint->point : nullptr;
}

// -- Construction ----------------------------------------------------------------

GQ_Detail::GQ_Detail(GU_Detail *gdp, GB_PrimitiveGroup *grp, float fuseScale,
                     UT_Interrupt *interrupt)
    : myGroup(grp), myGdp(gdp), myInterrupt(interrupt), myFuseScale(fuseScale)
{
    if (!grp && !gdp) {
        UTaddError("GQ", GQ_ERR_DEGENERATE);
        return;
    }
    // Without a group from the caller, a working group of the detail's polygons stands in for the
    // length of the build.
    GB_PrimitiveGroup *tmp = nullptr;
    if (!grp) {
        tmp = gdp->primitiveGroups().newWorkingGroup("_gq_polygrp", 1);
        for (unsigned i = 0; i < gdp->numPrimitives(); i++)
            if (gdp->primitive(i)->getTypeId() == GEOPRIMPOLY)
                tmp->add(gdp->primitive(i));
        grp = tmp;
        myGroup = tmp;
    }
    if (gdp) {
        // Repeated vertices go before the build, which alters the caller's polygons but spares the
        // records sides of no length.
        gdp->removeRepeatedVertices(grp, 0, 0.0f);
        // The group build() returns belongs to this caller and is needed no further; it comes back
        // on a stopped build as well, so it is destroyed in both cases.
        if (GB_PrimitiveGroup *bridges = build(grp, fuseScale))
            gdp->destroyPrimitiveGroup(bridges);
        // The structure counts against the memory budget from its build
        // on; its operations count what they add.
        chargeHeld();
    }
    // myGroup must not outlive the working group: appendFace() would add new polygons to a
    // destroyed group.
    if (tmp) {
        gdp->destroyPrimitiveGroup(tmp);
        myGroup = nullptr;
    }
}

GQ_Detail::~GQ_Detail() = default;

// Swapping with an empty vector gives the capacity back, which clear() would keep, so that the
// closing chargeHeld() reports the memory as released.
void
GQ_Detail::clearRecords()
{
    // The arrays go first, then the storage their records live in.
    std::vector<GQ_EdgeBlock *>().swap(myEdges);
    myEdgeChunks.clear();
    myChunkUsed = myChunkSize = myEdgeChunkBytes = 0;
    std::vector<GQ_FaceSlot>().swap(myFaces);
    std::vector<GQ_PointSlot>().swap(myPoints);
    myPointPool.clear();
    myFacePool.clear();
    std::vector<float>().swap(myCreaseWeights);
    std::vector<GQ_PointRecord *>().swap(myEdgePoints);
    chargeHeld();
}

// Counts capacity rather than size. Blocks of deleted edges still count, because their chunks are
// freed only by clearRecords() or with the object.
size_t
GQ_Detail::memoryBytes() const
{
    return myEdgeChunkBytes + myEdgeChunks.capacity() * sizeof(myEdgeChunks[0]) +
           myEdges.capacity() * sizeof(GQ_EdgeBlock *) + myPointPool.bytes() +
           myFacePool.bytes() + myPoints.capacity() * sizeof(GQ_PointSlot) +
           myFaces.capacity() * sizeof(GQ_FaceSlot) + myCreaseWeights.capacity() * sizeof(float) +
           myEdgePoints.capacity() * sizeof(GQ_PointRecord *) +
           myCurveCopies.capacity() * sizeof(myCurveCopies[0]) +
           (myRayTree ? myRayTree->memoryBytes() : 0);
}

void
GQ_Detail::chargeHeld()
{
    myHeld.set(int64_t(memoryBytes()));
}

// Deleted edges leave null slots behind, so the size of myEdges would give too many.
int
GQ_Detail::edgeCount() const
{
    int n = 0;
    for (const auto &e : myEdges)
        n += e != nullptr;
    return n;
}

int
GQ_Detail::faceCount() const
{
    int n = 0;
    for (const auto &f : myFaces)
        n += f != nullptr;
    return n;
}

int
GQ_Detail::pointCount() const
{
    int n = 0;
    for (const auto &p : myPoints)
        n += p != nullptr;
    return n;
}

// The new record's slot is the end of myPoints. recordOf() looks records up by point number, which
// works for appended points as long as the detail's points and this array grow in step.
GQ_PointRecord *
GQ_Detail::appendPoint(const GQ_PointRecord *copyFrom)
{
    if (!myGdp)
        return nullptr;
    GEO_Point *pt;
    if (copyFrom && copyFrom->point)
        pt = myGdp->appendPoint(copyFrom->point->getPos(), copyFrom->point->getData(), 0);
    else
        pt = myGdp->appendPoint();
    // The old chunk count and capacity are kept to see whether the append took new storage;
    // recounting the memory for each point would be wasted work.
    const size_t chunks = myPointPool.chunks(), room = myPoints.capacity();
    GQ_PointSlot rec = newPointRecord();
    rec->point = pt;
    rec->index = int(myPoints.size());
    myPoints.push_back(std::move(rec));
    if (myPointPool.chunks() != chunks || myPoints.capacity() != room)
        chargeHeld();
    return myPoints.back().get();
}

// Makes sure the next n calls of appendEdge() hand out neighbouring blocks, and returns the first
// of them. The blocks are not yet taken or initialised. With 200 of 256 blocks used and n of 100,
// the 56 left are given up and a new chunk of 256 is started.
GQ_EdgeBlock *
GQ_Detail::reserveEdgeBlocks(size_t n)
{
    if (myEdgeChunks.empty() || myChunkSize - myChunkUsed < n) {
        myChunkSize = std::max<size_t>(n, 256);
        myEdgeChunks.emplace_back(new GQ_EdgeBlock[myChunkSize]);
        myEdgeChunkBytes += myChunkSize * sizeof(GQ_EdgeBlock);
        myChunkUsed = 0;
    }
    myEdges.reserve(myEdges.size() + n);
    chargeHeld();
    return &myEdgeChunks.back()[myChunkUsed];
}

// Blocks live in chunks that never move, so quarter-edge pointers stay valid while myEdges
// reallocates. Chunks grow with the mesh between 256 and 65536 blocks: at 1000 edges the next one
// holds 1256. The index is the slot about to be filled, and slots of deleted edges are not reused.
GQ_QuarterEdge *
GQ_Detail::appendEdge()
{
    const size_t chunks = myEdgeChunks.size(), room = myEdges.capacity();
    if (myEdgeChunks.empty() || myChunkUsed >= myChunkSize) {
        myChunkSize = std::max<size_t>(256, std::min<size_t>(myEdges.size() + 256, 1 << 16));
        myEdgeChunks.emplace_back(new GQ_EdgeBlock[myChunkSize]);
        myEdgeChunkBytes += myChunkSize * sizeof(GQ_EdgeBlock);
        myChunkUsed = 0;
    }
    GQ_EdgeBlock *block = &myEdgeChunks.back()[myChunkUsed++];
    unsigned idx = unsigned(myEdges.size());
    block->init(idx);
    myEdges.push_back(block);
    if (myEdgeChunks.size() != chunks || myEdges.capacity() != room)
        chargeHeld();
    return &block->q[0];
}

GQ_FaceRecord *
GQ_Detail::appendFace(GEO_PrimPoly *poly)
{
    const size_t chunks = myFacePool.chunks(), room = myFaces.capacity();
    GQ_FaceSlot f = newFaceRecord();
    f->poly = poly;
    f->slot = int(myFaces.size());
    if (myGroup && poly)
        myGroup->add(poly);
    myFaces.push_back(std::move(f));
    if (myFacePool.chunks() != chunks || myFaces.capacity() != room)
        chargeHeld();
    return myFaces.back().get();
}

// Acts only if the slot still holds this very record. The point itself stays in the detail.
void
GQ_Detail::deletePoint(GQ_PointRecord *p)
{
    if (p && p->index >= 0 && size_t(p->index) < myPoints.size() &&
        myPoints[size_t(p->index)].get() == p)
        myPoints[size_t(p->index)].reset();
}

// Takes any of the four quarter-edges of a block. Only the slot is cleared: the edge must be
// detached first, and firstEdge pointers to it moved, or the rings still lead through it.
void
GQ_Detail::deleteEdge(GQ_QuarterEdge *e)
{
    if (e)
        deleteEdgeAt(int(e->edgeIndex()));
}

void
GQ_Detail::deleteFace(GQ_FaceRecord *f)
{
    if (f && f->slot >= 0 && size_t(f->slot) < myFaces.size() &&
        myFaces[size_t(f->slot)].get() == f)
        myFaces[size_t(f->slot)].reset();
}

void
GQ_Detail::deletePointAt(int i)
{
    if (i >= 0 && size_t(i) < myPoints.size())
        myPoints[size_t(i)].reset();
}

void
GQ_Detail::deleteEdgeAt(int i)
{
    if (i >= 0 && size_t(i) < myEdges.size())
        myEdges[size_t(i)] = nullptr;
}

void
GQ_Detail::deleteFaceAt(int i)
{
    if (i >= 0 && size_t(i) < myFaces.size())
        myFaces[size_t(i)].reset();
}

// Returns the working group of polygons that contain bridges, or null if there are none; the
// caller destroys it. The order of the passes matters: points are fused before faces are linked,
// and the link data is released last.
GB_PrimitiveGroup *
GQ_Detail::build(GB_PrimitiveGroup *grp, float fuseScale)
{
    if (!myGdp) {
        UTaddError("GQ", GQ_ERR_DEGENERATE);
        return nullptr;
    }
    // The build polls every few hundred polygons and points: stopped, it
    // leaves no records at all.
    GU_Poll intr(myInterrupt);
    // Hands back the bridge group made so far, so that the caller can still destroy it after a
    // stop.
    auto stop = [&](GB_PrimitiveGroup *bridges) {
        clearRecords();
        myStopped = true;
        return bridges;
    };
    unsigned npts = myGdp->numPoints();
    // Marks the points the taken polygons use; counts the distinct ones.
    std::vector<char> used(npts, 0);
    unsigned distinct = 0;
    for (unsigned i = 0; i < myGdp->numPrimitives(); i++) {
        // The face records count as they are made, so that a poll sees them.
        if ((i & 255) == 0) {
            chargeHeld();
            if (intr.opInterrupt())
                return stop(nullptr);
        }
        GEO_Primitive *prim = myGdp->primitive(i);
        if (grp ? !grp->contains(prim) || !(prim->getTypeId() & GEOPRIMPOLY)
                : prim->getTypeId() != GEOPRIMPOLY)
            continue;
        GEO_PrimPoly *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->getVertexCount() < 3 || !poly->isClosed())
            continue;
        // One vertex without a point rules out the whole polygon, since linkFace() reads every
        // vertex's point number unchecked.
        bool whole = true;
        for (int v = 0; v < poly->getVertexCount(); v++)
            if (!poly->getVertex(unsigned(v)).getPt())
                whole = false;
        if (!whole)
            continue;
        for (int v = 0; v < poly->getVertexCount(); v++) {
            int n = poly->getVertex(unsigned(v)).getPt()->getNum();
            if (n >= 0 && unsigned(n) < npts && !used[size_t(n)]) {
                used[size_t(n)] = 1;
                distinct++;
            }
        }
        GQ_FaceSlot f = newFaceRecord();
        f->poly = poly;
        f->slot = int(myFaces.size());
        myFaces.push_back(std::move(f));
    }

    // One slot per point of the detail, used or not, so that slot and point number agree; unused
    // points keep a null slot.
    myPoints.clear();
    myPoints.resize(npts);
    // An estimate to avoid regrowth, not a limit. A closed cube of 8 points and 6 faces reserves
    // 20 slots for its 12 edges.
    myEdges.reserve(myEdges.size() + (grp ? distinct : npts) + 2 * myFaces.size());
    for (unsigned i = 0; i < npts; i++) {
        if ((i & 1023) == 0 && intr.opInterrupt())
            return stop(nullptr);
        if (used[i]) {
            GQ_PointSlot rec = newPointRecord();
            rec->point = myGdp->point(i);
            rec->index = int(i);
            myPoints[i] = std::move(rec);
        }
    }
    chargeHeld();

    UT_BoundingBox box;
    // The fuse tolerance scales with the longest side of the whole detail's box, not just the
    // taken polygons: an extent of 10 and a scale of 0.00001 give 0.0001. With no primitives it is
    // 0.
    float extent = 0;
    if (myGdp->numPrimitives() && myGdp->getBBox(&box)) {
        extent = std::max(box.xmax - box.xmin, std::max(box.ymax - box.ymin, box.zmax - box.zmin));
    }
    if (!fusePoints(extent * fuseScale))
        return stop(nullptr);

    GB_PrimitiveGroup *bridges = nullptr;
    const size_t firstNewEdge = myEdges.size();
    for (size_t i = 0; i < myFaces.size(); i++) {
        if ((i & 255) == 0 && intr.opInterrupt())
            return stop(bridges);
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f || f->firstEdge)
            continue;
        // Taken before linkFace(), which may delete the face record.
        GEO_PrimPoly *poly = f->poly;
        if (linkFace(f)) {
            if (!bridges)
                bridges = myGdp->primitiveGroups().newWorkingGroup("_bridgegrp", 1);
            if (bridges)
                bridges->add(poly);
        }
    }
    // A record that ends a side but starts none (a polygon's last distinct
    // vertex fused with its first) still has edges: it keeps one of them.
    for (size_t i = firstNewEdge; i < myEdges.size(); i++) {
        if (((i - firstNewEdge) & 4095) == 0 && intr.opInterrupt())
            return stop(bridges);
        if (GQ_EdgeBlock *b = myEdges[i])
            for (int k : {0, 2})
                if (GQ_PointRecord *p = b->q[k].org())
                    if (!p->firstEdge)
                        p->firstEdge = &b->q[k];
    }
    // Must follow the pass above: releasePointLink() deletes records that have no firstEdge, and
    // an edge may still name such a record as its origin.
    for (size_t i = 0; i < myPoints.size(); i++) {
        if ((i & 4095) == 0 && intr.opInterrupt())
            return stop(bridges);
        if (myPoints[i])
            releasePointLink(myPoints[i].get());
    }
    return bridges;
}

// Groups points without moving them: each keeps its record and position, and only the matching of
// sides goes by representative. Returns 0 only when interrupted.
int
GQ_Detail::fusePoints(float tol)
{
    GU_Poll intr(myInterrupt);
    std::vector<GQ_PointRecord *> recs;
    for (auto &p : myPoints)
        if (p)
            recs.push_back(p.get());
    if (recs.empty())
        return 1;
    UT_BoundingBox box;
    box.initBounds(recs[0]->pos());
    for (GQ_PointRecord *r : recs)
        box.enlargeBounds(r->pos());
    float ex = box.xmax - box.xmin, ey = box.ymax - box.ymin, ez = box.zmax - box.zmin;
    // Sorting along the longest side of the box tends to spread the points most, which keeps the
    // scan for each one short.
    int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    int a1 = axis == 0 ? 1 : 0;
    int a2 = axis == 2 ? 1 : 2;

    UT_PtrArray pts;
    for (GQ_PointRecord *r : recs)
        pts.append(r->point);
    GUsortPointsAlongAxis(pts, axis);
    std::vector<GQ_PointRecord *> sorted(pts.count());
    // Leads from the sorted points back to their records, relying on slot and point number being
    // the same.
    for (unsigned i = 0; i < pts.count(); i++)
        sorted[i] = myPoints[size_t(static_cast<GEO_Point *>(pts[i])->getNum())].get();

    // Each point, in sorted order, takes the later points within the
    // tolerance on every axis that no earlier point took; the scan for a
    // point stops at the first one farther along the sort axis.
    std::vector<char> gone(sorted.size(), 0);
    size_t scanned = 0;
    for (size_t i = 0; i < sorted.size(); i++) {
        if (gone[i])
            continue;
        // A point's scan reaches as far as its points within the
        // tolerance: the polls count the points looked at.
        if (scanned >= 1024) {
            scanned = 0;
            if (intr.opInterrupt())
                return 0;
        }
        // A representative alone owns a pending list. Fusing does not chain: with a tolerance of 1
        // and points at 0, 0.8 and 1.6, the first takes the second, while the third is too far
        // from 0 and becomes a representative itself.
        GQ_PointRecord *ri = sorted[i];
        ri->flags |= GQ_POINT_REP | GQ_POINT_OWNS_LIST;
        ri->pending.reset(new std::vector<GQ_QuarterEdge *>());
        const UT_Vector4 &pi = ri->point->getPos();
        for (size_t j = i + 1; j < sorted.size(); j++) {
            if (gone[j])
                continue;
            const UT_Vector4 &pj = sorted[j]->point->getPos();
            scanned++;
            // A difference that is not a number (a NaN tolerance, or
            // positions that are not numbers, which sort last) lies within
            // no tolerance: the scan stops there rather than comparing
            // every later point.
            if (!(pj(axis) - pi(axis) <= tol))
                break;
            float d1 = pj(a1) - pi(a1), d2 = pj(a2) - pi(a2);
            if (d1 >= -tol && d1 <= tol && d2 >= -tol && d2 <= tol) {
                sorted[j]->rep = ri;
                gone[j] = 1;
            }
        }
    }
    return 1;
}

// Looks among the quarter-edges waiting at from's representative for one that ends at to's. If one
// polygon walks 3 to 7, the sym running 7 to 3 waits at 7 until a neighbour walks 7 to 3 and takes
// it. A taken entry is set to null, so an edge is given out once and a further polygon on the same
// side gets an edge of its own.
GQ_QuarterEdge *
GQ_Detail::takePendingEdge(GQ_PointRecord *from, GQ_PointRecord *to)
{
    GQ_PointRecord *rf = repOf(from);
    if (!rf->pending)
        return nullptr;
    GQ_PointRecord *rt = repOf(to);
    std::vector<GQ_QuarterEdge *> &list = *rf->pending;
    for (GQ_QuarterEdge *&q : list) {
        if (!q)
            continue;
        GQ_PointRecord *d = q->sym()->org();
        if (d && repOf(d) == rt) {
            GQ_QuarterEdge *found = q;
            q = nullptr;
            return found;
        }
    }
    return nullptr;
}

// May delete p, so the caller must not use it afterwards.
void
GQ_Detail::releasePointLink(GQ_PointRecord *p)
{
    p->pending.reset();
    p->rep = nullptr;
    p->flags &= ~(GQ_POINT_REP | GQ_POINT_OWNS_LIST);
    if (!p->firstEdge)
        deletePoint(p);
}

// Turns the polygon into a closed loop of edges and returns 1 if it found a bridge. Sides between
// points of one representative are skipped. A face with fewer than three sides left is deleted, so
// the caller must not touch the record after the call.
int
GQ_Detail::linkFace(GQ_FaceRecord *face)
{
    GEO_PrimPoly *poly = face->poly;
    int n = poly->getVertexCount();
    auto P = [&](int i) -> GQ_PointRecord * {
        int num = poly->getVertex(unsigned(i)).getPt()->getNum();
        return myPoints[size_t(num)].get();
    };
    // Counts steps between different representatives, starting from the last vertex so that the
    // closing side is included. For A, B, B2, C with B2 fused to B, the steps into A, B and C give
    // 3 and the face stays.
    int count = 0;
    GQ_PointRecord *prev = P(n - 1);
    for (int i = 0; i < n; i++) {
        GQ_PointRecord *cur = P(i);
        if (repOf(cur) != repOf(prev)) {
            count++;
            prev = cur;
        }
    }
    if (count < 3) {
        deleteFace(face);
        return 0;
    }

    GQ_QuarterEdge *first = nullptr, *last = nullptr;
    int result = 0;
    prev = P(n - 1);
    for (int i = 0; i < n; i++) {
        GQ_PointRecord *cur = P(i);
        if (repOf(cur) == repOf(prev))
            continue;
        GQ_QuarterEdge *side;
        GQ_QuarterEdge *q = takePendingEdge(prev, cur);
        // A waiting edge whose right face is this face was laid by an earlier side of the same
        // polygon, so it is no neighbour's edge and goes to the other branch.
        if (q && q->rightFace() != face) {
            q->setLeftFace(face);
            // Needed when q's ring at this point does not yet lead from last to q; the splice
            // makes q the side that follows last.
            if (last && q->lprev() != last)
                GQ_QuarterEdge::splice(q, last->lnext());
            q->setOrg(prev);
            side = q;
        } else {
            GQ_QuarterEdge *e = appendEdge();
            if (last) {
                // attach() copies the right face from the neighbour in the ring. If that turns out
                // to be this face, no other polygon lies there yet, and the side is left open.
                e->attach(prev, last);
                if (e->rightFace() == e->leftFace())
                    e->setRightFace(nullptr);
            } else {
                e->setOrg(prev);
                e->setLeftFace(face);
            }
            if (!q) {
                // The reverse half waits at the side's end point, where a neighbour walking the
                // other way will look for it. This needs the representative's list, which is why
                // the lists live until all faces are linked.
                repOf(cur)->pending->push_back(e->sym());
            } else if (!last || q != last->sym()) {
                // The face already has this side the other way: a bridge.
                q->addFlags(GQ_BRIDGE);
                q->sym()->addFlags(GQ_BRIDGE);
                e->addFlags(GQ_BRIDGE);
                e->sym()->addFlags(GQ_BRIDGE);
                // Here q runs the same way as e, and its sym is the side laid earlier. The splices
                // seat e beside q at both ends, and the slit between them, left of q and right of
                // e, is given to this face. A side that turns straight back on the last one does
                // not come here and is not marked as a bridge.
                GQ_QuarterEdge::splice(q->sym()->oprev(), e->lnext());
                GQ_QuarterEdge::splice(q, e->oprev());
                q->setLeftFace(face);
                e->setRightFace(face);
                result = 1;
            }
            e->sym()->setOrg(cur);
            side = e;
        }
        if (!prev->firstEdge)
            prev->firstEdge = side;
        if (!first)
            first = side;
        last = side;
        prev = cur;
    }
    if (!first) {
        deleteFace(face);
        return result;
    }
    // Closes the loop: the last side must lead into the first, or walks by lnext() would leave the
    // face.
    if (first->lprev() != last)
        GQ_QuarterEdge::splice(first, last->lnext());
    face->firstEdge = first;
    face->update();
    if (result)
        face->flags |= GQ_BRIDGE;
    return result;
}

// -- Queries and polygon edits ---------------------------------------------------

GQ_QuarterEdge *
GQ_Detail::findEdge(GQ_PointRecord *from, GQ_PointRecord *to) const
{
    if (!from || !to || !from->firstEdge)
        return nullptr;
    // Goes once around from's ring, so only edges seated there are found, and records are
    // compared, not positions.
    GQ_QuarterEdge *e = from->firstEdge;
    do {
        if (e->dest() == to)
            return e;
        e = e->onext();
    } while (e != from->firstEdge);
    return nullptr;
}

// Null for a point number beyond the slots, an unused point or a deleted record.
GQ_PointRecord *
GQ_Detail::recordOf(const GEO_Point *p) const
{
    if (!p)
        return nullptr;
    int n = p->getNum();
    if (n < 0 || size_t(n) >= myPoints.size())
        return nullptr;
    return myPoints[size_t(n)].get();
}

GQ_QuarterEdge *
GQ_Detail::findEdgeBetween(const GEO_Point *a, const GEO_Point *b) const
{
    return findEdge(recordOf(a), recordOf(b));
}

// Returns the index of the vertex the side ends at. In a polygon A, B, C, D the side B to C gives
// 2 and the closing side D to A gives 0. Direction matters: C to B gives -1.
int
GQ_Detail::findSideIndex(GQ_FaceRecord *face, const GEO_Point *a, const GEO_Point *b) const
{
    GEO_PrimPoly *p = face->poly;
    int n = p->getVertexCount();
    if (n < 1)
        return -1;
    for (int i = n - 1; i >= 1; i--)
        if (p->getVertex(unsigned(i - 1)).getPt() == a && p->getVertex(unsigned(i)).getPt() == b)
            return i;
    if (p->getVertex(unsigned(n - 1)).getPt() == a && p->getVertex(0).getPt() == b)
        return 0;
    return -1;
}

// Searches from the last vertex, so without all the occurrence with the highest index is replaced.
// Only the polygon changes; edges and point records do not.
void
GQ_Detail::replaceVertexPoint(GQ_FaceRecord *face, GEO_Point *oldPt, GEO_Point *newPt, int all)
{
    GEO_PrimPoly *p = face->poly;
    for (int i = p->getVertexCount() - 1; i >= 0; i--) {
        if (p->getVertex(unsigned(i)).getPt() == oldPt) {
            p->getVertex(unsigned(i)).setPt(newPt);
            if (!all)
                return;
        }
    }
}

// Appends a new polygon for each face by walking its loop and makes it the face's polygon; the
// previous one is not destroyed here. A face with bridges lists the points at their ends more than
// once.
void
GQ_Detail::rebuildPolygons()
{
    if (!myGdp)
        return;
    for (auto &f : myFaces) {
        if (!f || !f->firstEdge)
            continue;
        GEO_PrimPoly *np = static_cast<GEO_PrimPoly *>(myGdp->appendPrimitive(GEOPRIMPOLY));
        GQ_QuarterEdge *e = f->firstEdge;
        do {
            if (e->org() && e->org()->point)
                np->appendVertex(e->org()->point);
            e = e->lnext();
        } while (e != f->firstEdge);
        np->close();
        f->poly = np;
    }
}

// Splitting A to B at M leaves e running from M to B and returns a new edge from A to M, so a
// caller holding e now holds the second half. Mid's firstEdge is overwritten.
GQ_QuarterEdge *
GQ_Detail::splitEdge(GQ_QuarterEdge *e, GQ_PointRecord *mid)
{
    GQ_PointRecord *origin = e->org();
    GQ_QuarterEdge *oldNext = e->onext();
    // Both ring neighbours are read before detach() takes e out of the ring.
    GQ_QuarterEdge *prevInRing = e->oprev();
    GQ_QuarterEdge *e2 = appendEdge();
    e->detach();
    e->setOrg(mid);
    mid->firstEdge = e;
    // e2 takes e's place in the old origin's ring and ends at mid.
    e2->setOrg(origin);
    e2->sym()->setOrg(mid);
    // If e was alone at its origin, its neighbours were e itself, which now sits at mid; e2 then
    // stays a ring of its own.
    if (oldNext != e)
        GQ_QuarterEdge::splice(e2, prevInRing);
    GQ_QuarterEdge::splice(e2->sym(), e);
    e2->setLeftFace(e->leftFace());
    e2->setRightFace(e->rightFace());
    if (origin)
        origin->firstEdge = e2;
    // Both halves keep the flags, so a split bridge remains one along its whole length.
    e2->setFlags(e->flags());
    e2->sym()->setFlags(e->sym()->flags());
    return e2;
}

void
GQ_Detail::initEdgeData()
{
    if (myCreaseWeights.empty())
        myCreaseWeights.assign(myEdges.size(), 0.0f);
    if (myEdgePoints.empty())
        myEdgePoints.assign(myEdges.size(), nullptr);
}

// appendEdge() does not extend the weights, so edges made since the last call get 0 here.
void
GQ_Detail::ensureWeights()
{
    if (myCreaseWeights.size() < myEdges.size())
        myCreaseWeights.resize(myEdges.size(), 0.0f);
}

// The reference holds only until the array grows: after appendEdge(), another call may move the
// weights.
float &
GQ_Detail::weightOf(const GQ_QuarterEdge *e)
{
    ensureWeights();
    return myCreaseWeights[e->edgeIndex()];
}

// Ends count as between, with a slack of 1e-5. The squared cross product over l2 is the squared
// distance from the line, and multiplying the bound by l2 avoids the division. When a and b nearly
// coincide, c must lie at a.
int
GQ_Detail::isBetween(const GQ_PointRecord *a, const GQ_PointRecord *b, const GQ_PointRecord *c)
{
    UT_Vector3 A = a->pos(), B = b->pos(), C = c->pos();
    UT_Vector3 ab = B - A, ac = C - A;
    double l2 = ab.length2();
    if (l2 <= 1e-10)
        return ac.length2() <= 1e-10;
    // Distance of c from the line within 1e-5, projection within the ends.
    if (cross(ab, ac).length2() > 1e-10 * l2)
        return 0;
    // t is the distance along ab times the length of ab, so the slack is multiplied by that length
    // as well.
    double t = dot(ac, ab);
    return t >= -1e-5 * std::sqrt(l2) && t <= l2 + 1e-5 * std::sqrt(l2);
}
