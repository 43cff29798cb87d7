#include "sop/SOP_SpringState.h"

#include <algorithm>
#include <cmath>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_RayInfo.h"
#include "gu/GU_RayTree.h"
#include "math/UT_Noise.h"
#include "util/UT_Interrupt.h"

namespace {

// The offset of a float or vector attribute of at least bytes, or -1.
int floatOffset(const GB_AttributeDict &dict, const char *name, int bytes)
{
    for (int type : {GB_ATTRIB_FLOAT, GB_ATTRIB_VECTOR}) {
        int size = 0;
        const int off = dict.getOffset(name, type, &size);
        if (off >= 0 && size >= bytes)
            return off;
    }
    return -1;
}

UT_Vector3 vec3(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

UT_Vector3 vectorAt(const GEO_Point *p, int offset)
{
    const float *f = p->getData().floatAt(offset);
    return UT_Vector3(f[0], f[1], f[2]);
}

void setVectorAt(GEO_Point *p, int offset, const UT_Vector3 &v)
{
    float *f = p->getData().floatAt(offset);
    f[0] = v.x();
    f[1] = v.y();
    f[2] = v.z();
}

float floatAt(const GEO_Point *p, int offset, float absent)
{
    return offset >= 0 ? *p->getData().floatAt(offset) : absent;
}

// The point forces of an attractor detail on a particle at pos: every
// point (or, for one attractor per particle, the particle's own one)
// pulls along its radial, normal, edge and directional strengths.
UT_Vector3 attractorForce(const GU_Detail &attract, const UT_Vector3 &pos, int single, int id)
{
    UT_Vector3 force(0, 0, 0);
    const GB_AttributeDict &a = attract.pointAttribs();
    const int scalef = floatOffset(a, "scalef", 4), radiusf = floatOffset(a, "radiusf", 4);
    const int radialf = floatOffset(a, "radialf", 4), normalf = floatOffset(a, "normalf", 4);
    const int nml = floatOffset(a, "N", 12), edgef = floatOffset(a, "edgef", 4);
    const int edgeDir = floatOffset(a, "edge_dir", 12), dirf = floatOffset(a, "dirf", 12);
    const int n = int(attract.numPoints());
    if (n <= 0)
        return force;
    const int first = single ? (id % n + n) % n : 0;
    const int last = single ? first + 1 : n;
    for (int i = first; i < last; i++) {
        const GEO_Point *q = attract.point(unsigned(i));
        float s = floatAt(q, scalef, 1.0f);
        UT_Vector3 r = vec3(q->getPos()) - pos;
        if (radiusf >= 0) {
            const float radius = floatAt(q, radiusf, 0.0f);
            const float denom = float(r.length2()) + radius;
            s = denom != 0.0f ? radius / denom * s : 0.0f;
        }
        r.normalize();
        UT_Vector3 f = r * floatAt(q, radialf, 0.0f);
        if (normalf >= 0 && nml >= 0) {
            UT_Vector3 nq = vectorAt(q, nml);
            nq.normalize();
            f += nq * floatAt(q, normalf, 0.0f);
        }
        if (edgef >= 0 && edgeDir >= 0)
            f += vectorAt(q, edgeDir) * floatAt(q, edgef, 0.0f);
        if (dirf >= 0)
            f += vectorAt(q, dirf);
        force += f * s;
    }
    return force;
}

} // namespace

SOP_SpringSystem::SOP_SpringSystem(SOP_SpringOwner *owner)
    : myOwner(owner), myNoise(new UT_Noise(0))
{
    myNoise->setSeed(0);
    myNoise->setType(0);
}

SOP_SpringSystem::~SOP_SpringSystem() {}

void SOP_SpringSystem::setSource(const GU_Detail *source)
{
    mySource = source;
    mySourceMass = mySourceDrag = mySourceVelocity = -1;
    if (!source)
        return;
    const GB_AttributeDict &a = source->pointAttribs();
    mySourceMass = floatOffset(a, "mass", 4);
    mySourceDrag = floatOffset(a, "drag", 4);
    mySourceVelocity = floatOffset(a, "v", 12);
    if (mySourceVelocity < 0)
        mySourceVelocity = floatOffset(a, "N", 12);
    myNetwork.rebuild(source, nullptr, 0);
}

void SOP_SpringSystem::setCollision(const GU_Detail *collision)
{
    if (!collision) {
        myCollision.reset();
        return;
    }
    if (!myCollision)
        myCollision.reset(new GU_RayTree());
    myCollision->rebuild(collision);
}

void SOP_SpringSystem::setTurbulence(const UT_Vector3 &amplitude)
{
    settings.turbulence = amplitude;
    settings.turbulenceOn = amplitude.length2() > 0.00001 ? 1 : 0;
}

void SOP_SpringSystem::setSeed(int seed)
{
    if (seed != mySeed) {
        mySeed = seed;
        myNoise->setSeed(seed);
    }
}

void SOP_SpringSystem::setLimits(const UT_Vector3 &a, const UT_Vector3 &b)
{
    for (int i = 0; i < 3; i++) {
        settings.limitMin(i) = std::min(a(i), b(i));
        settings.limitMax(i) = std::max(a(i), b(i));
    }
}

void SOP_SpringSystem::setupAttributes()
{
    if (!myDetail)
        return;
    const float zero[3] = {0, 0, 0}, one = 1.0f;
    myVelocity = myDetail->addAttribute("v", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    myMass = (settings.flags & SOP_SPRING_ADD_MASS)
                 ? myDetail->addAttribute("mass", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT)
                 : floatOffset(myDetail->pointAttribs(), "mass", 4);
    myDrag = (settings.flags & SOP_SPRING_ADD_DRAG)
                 ? myDetail->addAttribute("drag", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT)
                 : floatOffset(myDetail->pointAttribs(), "drag", 4);
}

void SOP_SpringSystem::reset()
{
    if (!myDetail)
        return;
    myDetail->clear();
    if (mySource)
        myDetail->merge(*mySource);
    setupAttributes();
    // Every point starts dead: the first step brings them all to life at
    // their source positions with their source velocities.
    myDead.assign(myDetail->numPoints(), 1);
    myStuck.assign(myDetail->numPoints(), 0);
    myTime = 0.0f;
    myResetPending = true;
}

int SOP_SpringSystem::stepCap() const
{
    const long long work = (long long)(myDetail ? myDetail->numPoints() : 0) +
                           myNetwork.springCount() + 1;
    return int(std::max(1LL, std::min<long long>(SOP_SPRING_MAX_STEPS,
                                                 SOP_SPRING_STEP_WORK / work)));
}

int SOP_SpringSystem::cookToTime(float t, float dt, int maxSteps, UT_Interrupt *interrupt,
                                 bool &capped)
{
    capped = false;
    if (!mySource || !myDetail || !(dt > 0.0f) || !std::isfinite(t))
        return 0;
    if (myResetPending) {
        myTime = t - myPreroll;
        myResetPending = false;
    }
    if (t < myTime)
        myTime = t;
    const int cap = maxSteps > 0 ? std::min(maxSteps, stepCap()) : stepCap();
    int steps = 0;
    if (interrupt && !interrupt->opStart("Cooking Particle System"))
        return 0;
    while (myTime <= t + dt * 0.5f) {
        if (interrupt && interrupt->opInterrupt())
            break;
        if (settings.flags & SOP_SPRING_ACCURATE) {
            myOwner->refreshSource(myTime);
            myOwner->refreshAttractors(myTime);
        }
        if (!myOwner->updateParameters(*this, myTime))
            break;
        step(myTime, dt);
        myTime += dt;
        myStepCount++;
        if (++steps >= cap) {
            // A far jump skips ahead: the clock moves to t, the points stay.
            if (myTime <= t + dt * 0.5f) {
                capped = true;
                myTime = t + dt;
            }
            break;
        }
    }
    if (interrupt)
        interrupt->opEnd();
    return steps;
}

float SOP_SpringSystem::massOf(const GEO_Point *p) const
{
    return myMass >= 0 ? *p->getData().floatAt(myMass) : settings.mass;
}

UT_Vector3 SOP_SpringSystem::force(float t, const GEO_Point *p, int index) const
{
    const float m = massOf(p);
    const float d = myDrag >= 0 ? *p->getData().floatAt(myDrag) : settings.drag;
    const UT_Vector3 v = vectorAt(p, myVelocity);
    const UT_Vector3 pos = vec3(p->getPos());
    UT_Vector3 f(0, 0, 0);
    if (myAttractors)
        f += attractorForce(*myAttractors, pos, settings.flags & SOP_SPRING_SINGLE_ATTRACT,
                            index);
    f += (settings.wind - v) * d;
    f += settings.external * m;
    if (settings.turbulenceOn) {
        UT_Vector3 q = pos * settings.frequency + settings.wind * t;
        UT_Vector3 n;
        myNoise->turbulence(q, 0, n, 0.5f, 1.0f);
        f += UT_Vector3(n.x() * settings.turbulence.x(), n.y() * settings.turbulence.y(),
                        n.z() * settings.turbulence.z());
    }
    UT_Vector3 spring;
    myNetwork.getForce(index, spring, settings.springK);
    f += spring;
    return f;
}

bool SOP_SpringSystem::moveAndCollide(UT_Vector4 &pos, UT_Vector3 &v, float dt) const
{
    const bool stick = (settings.flags & SOP_SPRING_STICK) != 0;
    const float friction = settings.gainTangent, bounce = settings.gainNormal;
    const UT_Vector3 p = vec3(pos);
    UT_Vector3 d = v * dt;
    UT_Vector3 q = p + d;
    UT_Vector3 n(0, 0, 0);
    bool clamped = false;
    for (int i = 0; i < 3; i++) {
        if (q(i) > settings.limitMax(i)) {
            q(i) = settings.limitMax(i);
            n = UT_Vector3(0, 0, 0);
            n(i) = -1;
            clamped = true;
        } else if (q(i) < settings.limitMin(i)) {
            q(i) = settings.limitMin(i);
            n = UT_Vector3(0, 0, 0);
            n(i) = 1;
            clamped = true;
        }
    }
    if (clamped) {
        if (!stick) {
            UT_Vector3 dh = d;
            const float len = float(std::sqrt(d.length2()));
            dh.normalize();
            const float k = -float(n.dot(dh));
            v = ((dh + n * k) * friction + n * k * bounce) * (len / dt);
        }
        pos = UT_Vector4(q.x(), q.y(), q.z(), pos.w());
        return true;
    }
    if (!myCollision) {
        pos = UT_Vector4(q.x(), q.y(), q.z(), pos.w());
        return false;
    }
    UT_Vector3 o = p, dir = d;
    float remain = float(std::sqrt(d.length2()));
    dir.normalize();
    bool bounced = false;
    for (int query = 0; query < 10 && remain > 0.0f; query++) {
        GU_RayInfo info;
        info.init(query == 0 ? remain * 1.025f : remain, 0.0f, GU_FIND_NEAREST, 0.1f);
        if (myCollision->sendRay(o, dir, info) <= 0 || !info.myHasHit)
            break;
        if (stick) {
            const UT_Vector3 at = p + dir * info.myT;
            pos = UT_Vector4(at.x(), at.y(), at.z(), pos.w());
            return true;
        }
        UT_Vector3 hn = info.myNml;
        hn.normalize();
        const float k = -float(hn.dot(dir));
        const UT_Vector3 tangent = dir + hn * k;
        v = (tangent * friction + hn * k * bounce) * (remain / dt);
        o += tangent * (0.95f * info.myT);
        remain -= 0.95f * info.myT;
        dir = v;
        dir.normalize();
        bounced = true;
    }
    const UT_Vector3 at = o + dir * remain;
    pos = UT_Vector4(at.x(), at.y(), at.z(), pos.w());
    return bounced;
}

void SOP_SpringSystem::rebirthAll()
{
    const unsigned n = myDetail->numPoints();
    for (unsigned i = 0; i < n; i++) {
        GEO_Point *p = myDetail->point(i);
        const GEO_Point *s = mySource->point(i);
        p->setPos(s->getPos());
        UT_Vector3 v(0, 0, 0);
        if (mySourceVelocity >= 0)
            v = vectorAt(s, mySourceVelocity);
        setVectorAt(p, myVelocity, v);
        if (myMass >= 0)
            *p->getData().floatAt(myMass) = floatAt(s, mySourceMass, settings.mass);
        if (myDrag >= 0)
            *p->getData().floatAt(myDrag) = floatAt(s, mySourceDrag, settings.drag);
        myDead[i] = 0;
    }
}

void SOP_SpringSystem::step(float t, float dt)
{
    // Point mode: the simulated points pair with the source's one to one.
    if (!mySource || myDetail->numPoints() != mySource->numPoints())
        return;
    const unsigned n = myDetail->numPoints();
    if (myDead.size() != n) {
        myDead.assign(n, 1);
        myStuck.assign(n, 0);
    }
    myNetwork.computeForces(myDetail, settings.behavior, 1.0f / settings.tension, -1, -1, 0.0f);
    for (unsigned i = 0; i < n; i++) {
        if (myDead[i] || myStuck[i])
            continue;
        GEO_Point *p = myDetail->point(i);
        if (myFixed && myFixed->contains(p)) {
            if (settings.flags & SOP_SPRING_REVERT_FIXED)
                p->setPos(mySource->point(i)->getPos());
            continue;
        }
        // Euler: the force at the step's start over the step.
        UT_Vector3 v = vectorAt(p, myVelocity);
        // A mass of zero (or not a number) from a source attribute would
        // make the velocity infinite: such a point keeps its velocity.
        const float m = massOf(p);
        if (m != 0.0f && std::isfinite(m))
            v += force(t, p, int(i)) * (dt / m);
        UT_Vector4 pos = p->getPos();
        if (moveAndCollide(pos, v, dt) && (settings.flags & SOP_SPRING_STICK))
            myStuck[i] = 1;
        p->setPos(pos);
        setVectorAt(p, myVelocity, v);
    }
    if (n > 0 && myDead[0])
        rebirthAll();
}
