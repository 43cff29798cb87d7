/*
 * Holds particles in two chains, a doubly linked live list and a singly linked dead stack, each
 * with a count. Single births, kills and deletions pass through link() and unlink(), which keep
 * head, tail, live count and utility word 0 in step. Bounds, centre, normal and evaluated
 * positions come from live particles, while vertex indexing, point replacement and usesPoint()
 * cover the dead ones too. Copying and loading fill the live list from another system or a stream.
 */
#include "geo/GEO_PrimPart.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimitiveLoad.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"

#include <cmath>
#include <istream>

// -- Particle lists -------------------------------------------------------------------

void
GEO_PrimPart::link(GEO_Particle *p)
{
    // p must be in neither list, since its old links are overwritten here.
    p->myPrev = myTail;
    p->myNext = nullptr;
    if (myTail)
        myTail->myNext = p;
    else
        myHead = p;
    myTail = p;
    myLiveCount++;
    myWords[0] = 0;
}

// For live particles only: a dead one has a null myPrev, so it would be taken for the head and
// spoil the live list and its count.
void
GEO_PrimPart::unlink(GEO_Particle *p)
{
    if (p->myPrev)
        p->myPrev->myNext = p->myNext;
    else
        myHead = p->myNext;
    if (p->myNext)
        p->myNext->myPrev = p->myPrev;
    else
        myTail = p->myPrev;
    p->myPrev = p->myNext = nullptr;
    myLiveCount--;
    myWords[0] = 0;
}

// Changes no links or counts, so callers detach the particle or read its myNext beforehand.
// release() uses the object and has to run before delete.
void
GEO_PrimPart::destroy(GEO_Particle *p)
{
    p->release();
    delete p;
}

GEO_Particle *
GEO_PrimPart::appendParticle(GEO_Point *pt)
{
    auto *p = new GEO_Particle;
    p->setPt(pt);
    link(p);
    return p;
}

// The last particle killed is the first reused, and it returns with the point and values it held
// when killed; initValues() runs on new ones alone. With three live and two dead, a birth gives
// four live and one dead, and the detail gains no point.
GEO_Particle *
GEO_PrimPart::birthParticle()
{
    GEO_Particle *p = myDead;
    if (p) {
        myDead = p->myNext;
        myDeadCount--;
    } else {
        p = new GEO_Particle;
        p->setPt(getDetail()->appendPoint());
        p->initValues(*getDetail());
    }
    link(p);
    return p;
}

void
GEO_PrimPart::killParticle(GEO_Particle *p)
{
    // Must come first, as it reads and then clears the myNext that the dead list takes over. The
    // vertex count stays the same, but the particle's index becomes the first after the live ones.
    unlink(p);
    p->myNext = myDead;
    myDead = p;
    myDeadCount++;
}

void
GEO_PrimPart::deleteParticle(GEO_Particle *p)
{
    unlink(p);
    destroy(p);
}

void
GEO_PrimPart::deleteLivePointRefs(const GB_Element *pt)
{
    for (GEO_Particle *p = myHead; p;) {
        // Read before deleteParticle() frees p.
        GEO_Particle *n = p->myNext;
        if (p->getPt() == pt)
            deleteParticle(p);
        p = n;
    }
}

void
GEO_PrimPart::clearDead()
{
    while (GEO_Particle *p = myDead) {
        myDead = p->myNext;
        destroy(p);
    }
    myDeadCount = 0;
}

void
GEO_PrimPart::clearParticles()
{
    // This walk bypasses unlink(), so the tail, the count and the words are reset by hand below.
    while (GEO_Particle *p = myHead) {
        myHead = p->myNext;
        destroy(p);
    }
    myTail = nullptr;
    myLiveCount = 0;
    clearDead();
    myWords[0] = myWords[1] = 0;
}

// -- Queries --------------------------------------------------------------------------

const GEO_Vertex &
GEO_PrimPart::getVertex(unsigned i) const
{
    if (!myHead && i >= unsigned(myLiveCount + myDeadCount))
        return GEO_Vertex::none();
    return const_cast<GEO_PrimPart *>(this)->getVertex(i);
}

GEO_Vertex &
GEO_PrimPart::getVertex(unsigned i)
{
    // A writable record may be given another point.
    noteVertexChange();
    // Indices run through the live list, then the dead one: with 3 live and 2 dead, i = 4 goes one
    // step on from myDead. Each call walks from a list's start, so following next() is cheaper
    // than looping over indices. An index past both lists yields the head, or spare() if nothing
    // is live.
    if (i < unsigned(myLiveCount)) {
        GEO_Particle *p = myHead;
        while (i--)
            p = p->myNext;
        return *p;
    }
    if (i < unsigned(myLiveCount + myDeadCount)) {
        GEO_Particle *p = myDead;
        for (i -= unsigned(myLiveCount); i--;)
            p = p->myNext;
        return *p;
    }
    return myHead ? *static_cast<GEO_Vertex *>(myHead) : GEO_Vertex::spare();
}

// Returns 0 and leaves the box untouched when nothing is live, so the result needs checking before
// the box is read.
int
GEO_PrimPart::getPositionBBox(UT_BoundingBox *box) const
{
    if (!myHead)
        return 0;
    box->initBounds(myHead->getPos());
    for (GEO_Particle *p = myHead->myNext; p; p = p->myNext)
        box->enlargeBounds(p->getPos());
    return 1;
}

void
GEO_PrimPart::getBBox(UT_BoundingBox *box) const
{
    if (!myHead) {
        box->initBounds(0.0f, 0.0f, 0.0f);
        return;
    }
    int v = getDetail()->findVelocityAttribute(GEO_POINT_DICT);
    if (v < 0) {
        getPositionBBox(box);
        return;
    }
    box->initBounds(myHead->getPos());
    // Starts at the head again because its second position is needed too: the point moved back by
    // velocity times 0.0333. A particle at x = 5 with x velocity 30 stretches the box to about x =
    // 4.
    for (GEO_Particle *p = myHead; p; p = p->myNext) {
        const UT_Vector4 &pos = p->getPos();
        const float *vel = p->getPt()->getData().floatAt(v);
        box->enlargeBounds(pos);
        box->enlargeBounds(pos.x() - vel[0] * 0.033333335f, pos.y() - vel[1] * 0.033333335f,
                           pos.z() - vel[2] * 0.033333335f);
    }
}

void
GEO_PrimPart::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        s.addPoint(p->getPos().xyz());
}

UT_Vector3
GEO_PrimPart::baryCenter() const
{
    // A system without live particles has its centre at the origin.
    UT_Vector3 s(0, 0, 0);
    if (!myLiveCount)
        return s;
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        s += p->getPos().xyz();
    s *= 1.0f / float(myLiveCount);
    return s;
}

// The direction of the summed live velocities. It is a zero vector, not a unit one, when the
// attribute is missing, nothing is live or the velocities cancel, as (1, 0, 0) and (-1, 0, 0) do.
UT_Vector3
GEO_PrimPart::computeNormal() const
{
    UT_Vector3 n(0, 0, 0);
    int v = getDetail()->findVelocityAttribute(GEO_POINT_DICT);
    if (v < 0 || !myHead)
        return n;
    for (GEO_Particle *p = myHead; p; p = p->myNext) {
        const float *f = p->getPt()->getData().floatAt(v);
        n += UT_Vector3(f[0], f[1], f[2]);
    }
    float l = std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
    if (l > 0)
        n *= 1.0f / l;
    else
        n.assign(0, 0, 0);
    return n;
}

// Blends between neighbouring live particles, but u is scaled by live and dead together. With 4
// live and none dead, u = 0.4 gives f = 1.6, so 40% of particle 1 and 60% of particle 2. With 2
// live and 2 dead, u = 0.75 gives f = 3, past the live ones.
int
GEO_PrimPart::evaluate(UT_Vector4 &out, float u, float, int du, int) const
{
    int count = getVertexCount();
    if (!count || u == 0 || du) {
        out.assign(0, 0, 0, 0);
        return 0;
    }
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    float f = float(count) * u;
    int i = 0;
    for (GEO_Particle *p = myHead; p; p = p->myNext, i++) {
        if (float(i) <= f && f < float(i + 1)) {
            if (p->myNext) {
                float t = f - float(i);
                const UT_Vector4 &a = p->getPos(), &b = p->myNext->getPos();
                for (int k = 0; k < 4; k++)
                    out[k] = a[k] * (1 - t) + b[k] * t;
            } else {
                out = p->getPos();
            }
            return 0;
        }
    }
    // Past the live particles: the last live one, or nothing at all. Left
    // as the caller passed it, the output would carry whatever a caller
    // that samples without setting it first had in its memory.
    if (myTail)
        out = myTail->getPos();
    else
        out.assign(0, 0, 0, 0);
    return 0;
}

// -- Points and groups ----------------------------------------------------------------

void
GEO_PrimPart::reverse()
{
    // Particles stay in place and trade points from both ends inward, so vertex attributes do not
    // follow the points. Five particles take two swaps, and the middle one keeps its point.
    GEO_Particle *a = myHead, *b = myTail;
    for (int k = 0; k < myLiveCount / 2; k++, a = a->myNext, b = b->myPrev) {
        GEO_Point *t = a->getPt();
        a->setPt(b->getPt());
        b->setPt(t);
    }
}

void
GEO_PrimPart::addPointRefToGroup(GB_PointGroup &grp) const
{
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        if (GEO_Point *pt = p->getPt())
            grp.add(pt);
}

void
GEO_PrimPart::replacePointRef(GB_Element *a, GB_Element *b)
{
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        if (p->getPt() == a)
            p->setPt(static_cast<GEO_Point *>(b));
    // Dead particles are switched too, since a later birth brings them back with the point they
    // hold.
    for (GEO_Particle *p = myDead; p; p = p->myNext)
        if (p->getPt() == a)
            p->setPt(static_cast<GEO_Point *>(b));
}

int
GEO_PrimPart::deletePointGroupRefs(const GB_PointGroup &grp)
{
    for (GEO_Particle *p = myHead; p;) {
        GEO_Particle *n = p->myNext;
        if (grp.contains(p->getPt()))
            deleteParticle(p);
        p = n;
    }
    return 0;
}

int
GEO_PrimPart::usesPoint(const GB_Element *pt) const
{
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        if (p->getPt() == pt)
            return 1;
    for (GEO_Particle *p = myDead; p; p = p->myNext)
        if (p->getPt() == pt)
            return 1;
    return 0;
}

// The first nonzero result from fn ends the walk and is returned. fn must not delete the particle
// it is given, because myNext is read afterwards.
int
GEO_PrimPart::forEachVertex(int (*fn)(GB_Vertex &, void *), void *data)
{
    for (GEO_Particle *p = myHead; p; p = p->myNext)
        if (int r = fn(*p, data))
            return r;
    for (GEO_Particle *p = myDead; p; p = p->myNext)
        if (int r = fn(*p, data))
            return r;
    return 0;
}

void
GEO_PrimPart::deleteAllPointRefs(GB_Element *pt)
{
    deleteLivePointRefs(pt);
    // link is the address of the pointer leading to p, either myDead or the previous particle's
    // myNext, so removal needs no back link. It advances only when p stays.
    GEO_Particle **link = &myDead;
    while (GEO_Particle *p = *link) {
        if (p->getPt() == pt) {
            *link = p->myNext;
            destroy(p);
            myDeadCount--;
        } else {
            link = &p->myNext;
        }
    }
}

// -- Copying --------------------------------------------------------------------------

void
GEO_PrimPart::copyFromPart(const GEO_PrimPart &s, int offset, int byOffset)
{
    if (&s == this)
        return;
    clearDead();
    GEO_Detail *d = getDetail();
    int size = s.getDetail()->vertexAttribs().getDataSize();
    int mine = d->vertexAttribs().getDataSize();
    // Live particles are overwritten in place before any are appended: going from 5 to 3 rewrites
    // three and deletes two, going from 2 to 3 rewrites two and appends one.
    GEO_Particle *reuse = myHead;
    for (GEO_Particle *sp = s.myHead; sp; sp = sp->myNext) {
        const GEO_Point *spt = sp->getPt();
        GEO_Point *pt = nullptr;
        // With byOffset, source point 7 and offset 100 give point 107 of this detail; otherwise
        // mappedPoint() chooses.
        if (spt)
            pt = byOffset ? d->point(unsigned(spt->getNum() + offset)) : d->mappedPoint(*spt, offset);
        GEO_Particle *p = reuse;
        if (p) {
            reuse = p->myNext;
            p->setPt(pt);
        } else {
            p = appendParticle(pt);
        }
        if (!p->getData().data())
            p->initValues(*d);
        // The two details may hold vertex data of different sizes, so the smaller one bounds the
        // copy.
        p->copyAttributes(*sp, std::min(size, mine));
    }
    myRender = s.myRender;
    // Particles left over from before are dropped from the end.
    while (reuse) {
        GEO_Particle *n = reuse->myNext;
        deleteParticle(reuse);
        reuse = n;
    }
}

void
GEO_PrimPart::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    if (const auto *s = dynamic_cast<const GEO_PrimPart *>(&src))
        copyFromPart(*s, mapOffset, 0);
}

void
GEO_PrimPart::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    if (const auto *s = dynamic_cast<const GEO_PrimPart *>(&src))
        copyFromPart(*s, pointOffset, 1);
}

GEO_Primitive *
GEO_PrimPart::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Primitive::copy(preserveShared);
    auto *c = dynamic_cast<GEO_PrimPart *>(p);
    if (!c || c == this)
        return p;
    // Whatever the base copy put there is dropped and refilled, giving each live particle a new
    // point of its own in the same detail. Dead particles are not carried over.
    c->clearParticles();
    GEO_Detail *d = getDetail();
    int psize = d->pointAttribs().getDataSize();
    int vsize = d->vertexAttribs().getDataSize();
    for (GEO_Particle *sp = myHead; sp; sp = sp->myNext) {
        GEO_Point *np = d->appendPoint();
        if (const GEO_Point *spt = sp->getPt()) {
            np->setPos(spt->getPos());
            if (psize > 0 && np->getData().data() && spt->getData().data())
                np->copyValuesFrom(spt, psize);
        }
        GEO_Particle *q = c->appendParticle(np);
        q->initValues(*d);
        q->copyAttributes(*sp, vsize);
    }
    c->myRender = myRender;
    return c;
}

// -- File record ----------------------------------------------------------------------

int
GEO_PrimPart::load(std::istream &is, int binary)
{
    clearParticles();
    int count;
    if (binary) {
        int32_t n;
        if (!GBreadI32(is, n))
            return -1;
        count = n;
    } else if (!GBreadInt(is, count)) {
        return -1;
    }
    // The count comes from the stream, so it is tested before any memory is spent on it.
    if (count < 0 || !GBcanHold(is, count, 1))
        return -1;
    GEO_Detail *d = getDetail();
    // Summed in 64 bits, as count times the particle size can exceed a 32-bit int.
    if (!d->spendLoadBudget(int64_t(sizeof(GEO_PrimPart)) +
                            int64_t(count) * (int64_t(sizeof(GEO_Particle)) +
                                              d->vertexAttribs().getAllocSize())))
        return -1;
    for (int i = 0; i < count; i++) {
        // Linked before its record is read, so after a failure the particle is still owned by the
        // list and freed with it.
        GEO_Particle *p = appendParticle(nullptr);
        p->initValues(*d);
        if (d->readVertex(is, *p, binary) < 0)
            return -1;
    }
    return GEOloadPrimitiveRecordEnd(is, *this, binary) ? 0 : -1;
}
