/*
 * Couples a spring network to the particle system: preStep computes the springs once per step, and
 * force then adds a point's share, looked up by point number, to the particle forces. The base
 * preStep runs first because it may change the tension and behavior used here.
 */
#include "sop/SOP_SpringState.h"

#include <algorithm>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

SOP_SpringSystem::SOP_SpringSystem(SOP_SimOwner *owner) : SOP_ParticleSystem(owner)
{
    setFlags(getFlags() | GU_PART_POINT_MODE | GU_PART_NO_AGES);
}

SOP_SpringSystem::~SOP_SpringSystem() = default;

bool SOP_SpringSystem::preStep(float t)
{
    if (!SOP_ParticleSystem::preStep(t))
        return false;
    // The tension divides the rest lengths; the operator never hands over
    // a zero one.
    myNetwork.computeForces(getDetail(), behavior, 1.0f / tension, -1, -1, 0.0f);
    myStepCount++;
    return true;
}

void SOP_SpringSystem::force(float t, const GEO_Point &pt, UT_Vector3 &f)
{
    SOP_ParticleSystem::force(t, pt, f);
    UT_Vector3 spring;
    myNetwork.getForce(pt.getNum(), spring, springK);
    f += spring;
}

void SOP_SpringSystem::resetSource(GU_Detail *source)
{
    GU_ParticleSystem::resetSource(source);
    findSourceOffsets(source);
    myNetwork.rebuild(source, nullptr, 0, owner() ? owner()->frameBudget() : nullptr);
}

void SOP_SpringSystem::resetRebuild(GU_Detail *source)
{
    myNetwork.rebuild(source, nullptr, 1, owner() ? owner()->frameBudget() : nullptr);
}

int SOP_SpringSystem::stepCap() const
{
    const GU_Detail *d = getDetail();
    const long long work =
        (long long)(d ? d->numPoints() : 0) + myNetwork.springCount() + 1;
    // With 10000 points and 30000 springs the work is 40001 and the cap 4999 steps. Up to a work
    // of 20000 the cap is 10000; huge networks still get one step.
    return int(std::max(1LL, std::min<long long>(SOP_SPRING_MAX_STEPS,
                                                 SOP_SPRING_STEP_WORK / work)));
}
