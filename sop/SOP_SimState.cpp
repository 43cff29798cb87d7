/*
 * Supplies the per-particle behaviour that the particle engine asks for through its virtual hooks:
 * births, lives, splits, masses and forces. When a source is set, resetSource works out which
 * point attributes to carry over and at which byte offsets; initParticle then uses those offsets
 * for newborn particles, and mass and force read the particle's own. An offset of -1 means the
 * attribute is absent and a default applies. Lives, split counts and split velocities draw from
 * one shared random state, so the order of the calls decides the numbers each one gets.
 */
#include "sop/SOP_SimState.h"

#include <cmath>
#include <cstring>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "math/UT_Floor.h"
#include "math/UT_Noise.h"

SOP_ParticleSystem::SOP_ParticleSystem(SOP_SimOwner *owner)
    : myNoise(new UT_Noise(0)), myOwner(owner)
{
    // Seed 0 agrees with the initial mySeed; otherwise setSeed(0) would return early and leave the
    // noise on another seed.
    myNoise->setSeed(0);
    myNoise->setType(0);
}

SOP_ParticleSystem::~SOP_ParticleSystem() = default;

float SOP_ParticleSystem::drawRandom()
{
    // A linear congruential step, wrapping modulo 2^32. The low 23 bits become the mantissa of a
    // float between 1 and 2, and subtracting 1 gives a value from 0 up to but not including 1.
    // From state 0 the first state is 1013904223 and the draw about 0.8668.
    myRandom = myRandom * 1664525u + 1013904223u;
    unsigned bits = 0x3F800000u | (myRandom & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

bool SOP_ParticleSystem::preStep(float t)
{
    return myOwner ? myOwner->updateParms(*this, t) : true;
}

float SOP_ParticleSystem::lifeExpectancy(float, bool)
{
    // The draw is spread evenly to both sides: an expectancy of 10 with variance 2 and a draw of
    // 0.75 gives 10 + 0.5 * 2 = 11.
    return lifeExpect + (2.0f * drawRandom() - 1.0f) * lifeVariance;
}

int SOP_ParticleSystem::childCount(float)
{
    // A draw is used up even when both limits are equal. With limits 2 and 5, a draw of 0.5 gives
    // 3.5, cut to 3 children.
    const float u = drawRandom();
    // Split counts come from parameters: not-a-number and huge values
    // never reach the integer conversion unchecked.
    return UTtruncInt((maxSplits - minSplits) * u + minSplits);
}

void SOP_ParticleSystem::evalParameters(float t)
{
    if (myOwner)
        myOwner->refreshSource(t);
}

void SOP_ParticleSystem::refreshInputs(float t)
{
    if (myOwner)
        myOwner->refreshAttractors(t);
}

void SOP_ParticleSystem::setTurbulence(const UT_Vector3 &a)
{
    myTurbulence = a;
    const float l2 = a.x() * a.x() + a.y() * a.y() + a.z() * a.z();
    // An amplitude of 0.003 along one axis squares to 0.000009 and stays off; 0.004 gives 0.000016
    // and turns the noise on.
    myTurbulenceOn = l2 > 0.00001f;
}

void SOP_ParticleSystem::setSeed(int seed)
{
    if (seed == mySeed)
        return;
    mySeed = seed;
    myNoise->setSeed(seed);
}

void SOP_ParticleSystem::setupAttributes(GU_Detail &d)
{
    GU_ParticleSystem::setupAttributes(d);
    myRandom = 0;
    const float one = 1.0f;
    myMass = addMass ? d.addAttribute("mass", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT) : -1;
    myDrag = addDrag ? d.addAttribute("drag", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT) : -1;
    if (addMass)
        myMass = d.findAttribute("mass", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
}

void SOP_ParticleSystem::findSourceOffsets(GU_Detail *source)
{
    if (!source) {
        // Without a source, initParticle falls back to the default mass and drag.
        mySourceMass = mySourceDrag = mySourceVelocity = -1;
        return;
    }
    mySourceMass = source->findAttribute("mass", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    mySourceDrag = source->findAttribute("drag", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    mySourceVelocity = source->findVelocityAttribute(GEO_POINT_DICT);
    if (mySourceVelocity < 0)
        mySourceVelocity = source->findNormalAttribute(GEO_POINT_DICT);
}

void SOP_ParticleSystem::resetSource(GU_Detail *source)
{
    GU_ParticleSystem::resetSource(source);
    findSourceOffsets(source);
    myCopies.clear();
    GU_Detail *d = getDetail();
    if (!source || !d)
        return;
    // Adding attributes moves no existing offsets: the records are made
    // first and the particle offsets looked up once all are added.
    std::vector<const GB_Attribute *> carried;
    for (const GB_Attribute *a = source->pointAttribs().head(); a; a = a->nextAttrib()) {
        const char *name = a->getName();
        // These names stay off the copy list, so the source's values do not overwrite the
        // particle's own; velocity is handled separately in initParticle.
        if (!std::strcmp(name, "v") || !std::strcmp(name, "life") || !std::strcmp(name, "id"))
            continue;
        if (d->addAttribute(name, a->getSize(), a->getType(), a->getDefault(),
                            GEO_POINT_DICT) >= 0)
            carried.push_back(a);
    }
    for (const GB_Attribute *a : carried) {
        const int from = source->pointAttribs().offsetOf(a);
        const int to = d->findAttribute(a->getName(), a->getSize(), a->getType(), GEO_POINT_DICT);
        if (from >= 0 && to >= 0)
            myCopies.push_back({from, to, a->getSize()});
    }
    // The engine's own offsets may have moved with the new attributes.
    refreshOffsets(*d);
    // With addMass or addDrag off the offset is -1 even if the source carried such an attribute
    // over, and the default is used in the forces.
    myMass = addMass ? d->findAttribute("mass", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT) : -1;
    myDrag = addDrag ? d->findAttribute("drag", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT) : -1;
}

void SOP_ParticleSystem::initParticle(GEO_Point &pt, const GEO_Point &from, bool isChild)
{
    GU_Detail *d = getDetail();
    if (isChild) {
        // Parent and child share one attribute layout, so the whole block can be copied. A newborn
        // comes from the source's different layout and needs the copy records.
        const int size = d ? d->pointAttribs().getDataSize() : 0;
        if (size > 0 && pt.getData().data() && from.getData().data() && &pt != &from)
            std::memcpy(pt.getData().data(), from.getData().data(), size_t(size));
    } else if (pt.getData().data() && from.getData().data()) {
        for (const CopyRecord &r : myCopies)
            std::memcpy(pt.getData().data() + r.to, from.getData().data() + r.from,
                        size_t(r.size));
    }
    // This follows the copies, so a source without mass still gives its particles the default.
    // Children keep the mass copied from their parent.
    if (myMass >= 0 && !isChild)
        *pt.getData().floatAt(myMass) =
            mySourceMass >= 0 ? *from.getData().floatAt(mySourceMass) : defaultMass;
    if (myDrag >= 0 && !isChild)
        *pt.getData().floatAt(myDrag) =
            mySourceDrag >= 0 ? *from.getData().floatAt(mySourceDrag) : defaultDrag;
    const int vel = velocityOffset();
    if (vel < 0)
        return;
    float *v = pt.getData().floatAt(vel);
    if (!isChild) {
        if (mySourceVelocity >= 0) {
            const float *s = from.getData().floatAt(mySourceVelocity);
            v[0] = s[0];
            v[1] = s[1];
            v[2] = s[2];
        }
        return;
    }
    // The split velocity replaces the one copied from the parent. A velocity of 2 with variance
    // 0.5 and a draw of 0.25 gives 2.25; each axis takes its own draw.
    for (int i = 0; i < 3; i++)
        v[i] = splitVelocity(i) + (1.0f - 2.0f * drawRandom()) * splitVariance(i);
}

float SOP_ParticleSystem::mass(float, const GEO_Point &pt)
{
    return myMass >= 0 ? *pt.getData().floatAt(myMass) : defaultMass;
}

void SOP_ParticleSystem::force(float t, const GEO_Point &pt, UT_Vector3 &f)
{
    const float m = mass(t, pt);
    const float drag = myDrag >= 0 ? *pt.getData().floatAt(myDrag) : defaultDrag;
    const int vel = velocityOffset();
    const UT_Vector3 v = vel >= 0 ? UT_Vector3(pt.getData().floatAt(vel)[0],
                                               pt.getData().floatAt(vel)[1],
                                               pt.getData().floatAt(vel)[2])
                                  : UT_Vector3(0, 0, 0);
    forces().getForce(pt, f, getFlags() & GU_PART_SINGLE_FORCE, pt.getNum());
    // Drag pulls towards the wind and vanishes when the particle moves with it: wind 5, velocity 2
    // and drag 0.5 give 1.5.
    f += (wind - v) * drag;
    f += external * m;
    if (myTurbulenceOn) {
        const UT_Vector4 &p = pt.getPos();
        // Time shifts the sampling point by the wind, unscaled by the frequency, so even a resting
        // particle meets changing noise while a wind blows.
        const UT_Vector3 q(p.x() * frequency + t * wind.x(), p.y() * frequency + t * wind.y(),
                           p.z() * frequency + t * wind.z());
        UT_Vector3 n(0, 0, 0);
        myNoise->turbulence(q, 0, n, 0.5f, 1.0f);
        f += UT_Vector3(n.x() * myTurbulence.x(), n.y() * myTurbulence.y(),
                        n.z() * myTurbulence.z());
    }
}
