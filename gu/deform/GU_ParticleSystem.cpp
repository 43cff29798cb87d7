/*
 * Runs a particle simulation forward in time and sums the force fields that can act on its
 * particles. cookToTime drives it: each step ages the living particles, changes their velocity by
 * force over mass, moves them against the box limits and the collision tree, and then makes the
 * births that are due. Particles are either the live list of one particle primitive or, in point
 * mode, output points that pair with the source points by number and keep dead and stuck bits.
 * Attribute offsets are cached, with a negative offset meaning absent, so they must be looked up
 * again when the detail changes. The force source needs setGeometry first, and a beginCook and
 * endCook pair around the getForce calls that rely on computed normals.
 */
#include "gu/deform/GU_ParticleSystem.h"

#include <cmath>
#include <cstring>

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// Compared with squared lengths, so vectors shorter than about 1e-19 count as zero.
const float thePartTiny2 = 1.1754944e-38f;

inline float partDot(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

// Unit length, skipped for (nearly) zero vectors and unit ones.
inline UT_Vector3 partUnit(const UT_Vector3 &v)
{
    const float l2 = partDot(v, v);
    // Written as a negated comparison so that a NaN length also returns the vector unchanged
    // instead of reaching the division.
    if (!(l2 > thePartTiny2) || l2 == 1.0f)
        return v;
    const float k = 1.0f / std::sqrt(l2);
    return UT_Vector3(v.x() * k, v.y() * k, v.z() * k);
}

inline UT_Vector3 partCross(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

inline UT_Vector3 partVec3(const float *f) { return UT_Vector3(f[0], f[1], f[2]); }

// A negative offset means the attribute was not found, and the default then stands in for it.
inline float partFloatOr(const GB_AttributeData &d, int offset, float dflt)
{
    return offset >= 0 ? *d.floatAt(offset) : dflt;
}

// A uniform value in [0, 1) from the next state of the 32-bit linear
// congruential generator: the low 23 bits as the mantissa of a float in
// [1, 2), minus one.
inline float partDrawUniform(unsigned &state)
{
    // Unsigned arithmetic wraps, which gives the modulus of 2^32 for free. From state 0 the next
    // state is 1013904223, whose low 23 bits are 7271263, so the draw is 7271263 / 8388608, about
    // 0.8668.
    state = state * 1664525u + 1013904223u;
    unsigned bits = 0x3F800000u | (state & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

// The particle work one cook may do (particle updates summed over steps);
// past it the time skips ahead as with the step bound.
const double thePartWorkPerCook = double(1 << 27);

} // namespace

// -- Force fields -----------------------------------------------------------------------------

GU_ParticleForceSource::GU_ParticleForceSource() = default;

GU_ParticleForceSource::~GU_ParticleForceSource() = default;

// Caches the detail and the attribute offsets that getForce reads for each particle. The offsets
// describe the detail as it is now, so a change to its attributes or primitives needs another
// call. A null detail leaves both kinds of field off.
void GU_ParticleForceSource::setGeometry(GU_Detail *detail)
{
    myDetail = detail;
    myPrim = PrimOffsets();
    myPoint = PointOffsets();
    myNormal = -1;
    if (!detail)
        return;
    const int F = GB_ATTRIB_FLOAT;
    myPrim.radial = detail->findAttribute("fradial", 4, F, GEO_PRIMITIVE_DICT);
    myPrim.edge = detail->findAttribute("fedge", 4, F, GEO_PRIMITIVE_DICT);
    myPrim.vortex = detail->findAttribute("fvortex", 4, F, GEO_PRIMITIVE_DICT);
    myPrim.spiral = detail->findAttribute("fspiral", 4, F, GEO_PRIMITIVE_DICT);
    myPrim.dir = detail->findAttribute("dir", 12, F, GEO_PRIMITIVE_DICT);
    myPrim.allpart = detail->findAttribute("allpart", 4, GB_ATTRIB_INT, GEO_PRIMITIVE_DICT);
    bool metas = false;
    for (unsigned i = 0; i < detail->numPrimitives(); i++) {
        if (GEO_MetaPrim *m = detail->primitive(i)->castToMetaPrim()) {
            // The densities are prepared here because getForce only reads them, and skips a
            // primitive that has none.
            m->configureDensity();
            metas = true;
        }
    }
    // Needs both a metaball and at least one strength attribute. A lone dir attribute gives no
    // force, since it only turns the axis of the edge, vortex and spiral terms.
    myPrim.any = metas && (myPrim.radial >= 0 || myPrim.edge >= 0 || myPrim.vortex >= 0 ||
                           myPrim.spiral >= 0);
    // Sizes are in bytes, so 12 means three floats. Such an attribute may be stored as plain
    // floats or as a vector, and both are accepted.
    auto pointFloat = [&](const char *name, int size) {
        int off = detail->findAttribute(name, size, F, GEO_POINT_DICT);
        if (off < 0 && size == 12)
            off = detail->findAttribute(name, size, GB_ATTRIB_VECTOR, GEO_POINT_DICT);
        return off;
    };
    myPoint.radius = pointFloat("radiusf", 4);
    myPoint.scale = pointFloat("scalef", 4);
    myPoint.radial = pointFloat("radialf", 4);
    myPoint.normal = pointFloat("normalf", 4);
    myPoint.edge = pointFloat("edgef", 4);
    myPoint.edgeDir = pointFloat("edge_dir", 12);
    myPoint.dir = pointFloat("dirf", 12);
    // Radius, scale and edge_dir are left out because they only shape the other terms and make no
    // force alone.
    myPoint.any = myPoint.radial >= 0 || myPoint.normal >= 0 || myPoint.edge >= 0 ||
                  myPoint.dir >= 0;
    myNormal = detail->findNormalAttribute(GEO_POINT_DICT);
}

// Makes point normals when normalf asks for them and the force detail has none. Once myNormal is
// set, further calls do nothing until endCook clears it.
void GU_ParticleForceSource::beginCook(UT_Interrupt *interrupt)
{
    if (!myDetail || myPoint.normal < 0 || myNormal >= 0)
        return;
    // The force detail belongs to another node: its normals for the cook
    // are made on the source's own copy, never on the input.
    myNormals.reset(new GU_Detail);
    myNormals->merge(*myDetail);
    const int off = myNormals->computeNormals(0, nullptr, interrupt);
    // getForce looks up normals by the point number of the force detail, so a copy with a
    // different point count cannot be used. The normal term then drops out for this cook while the
    // other terms go on.
    if (off < 0 || myNormals->numPoints() != myDetail->numPoints()) {
        myNormals.reset();
        return;
    }
    myNormal = off;
    myTempNormals = true;
}

// Undoes only what beginCook made; normals that belong to the force detail keep their offset.
// Setting myNormal back to -1 lets the next beginCook compute normals from the geometry as it is
// then.
void GU_ParticleForceSource::endCook()
{
    if (myTempNormals) {
        myNormals.reset();
        myNormal = -1;
        myTempNormals = false;
    }
}

// Overwrites force with the sum of the metaball fields and the point fields at the particle's
// position. With single set, just one force point acts, picked by id; the metaballs still all
// count.
void GU_ParticleForceSource::getForce(const GEO_Point &particle, UT_Vector3 &force, int single,
                                      int id) const
{
    force = UT_Vector3(0, 0, 0);
    if (!myDetail || (!myPrim.any && !myPoint.any))
        return;
    const UT_Vector4 &p4 = particle.getPos();
    const UT_Vector3 P(p4.x(), p4.y(), p4.z());
    if (myPrim.any) {
        for (unsigned i = 0; i < myDetail->numPrimitives(); i++) {
            const GEO_Primitive *prim = myDetail->primitive(i);
            const GEO_MetaPrim *meta = prim->castToMetaPrim();
            const auto *xp = dynamic_cast<const GEO_TransformPrim *>(prim);
            if (!meta || !xp || !meta->getDensity())
                continue;
            const float d = meta->getDensity()->density(P);
            // Outside a metaball's reach there is nothing to add, and a non-finite density would
            // spoil the whole sum.
            if (d == 0.0f || !std::isfinite(d))
                continue;
            const UT_Vector4 &c = xp->getVertex(0).getPos();
            // Points from the metaball centre to the particle, so subtracting it below makes a
            // positive fradial attract. At the centre itself it is the zero vector and the radial
            // term vanishes.
            const UT_Vector3 r =
                partUnit(UT_Vector3(P.x() - c.x(), P.y() - c.y(), P.z() - c.z()));
            const GB_AttributeData &data = prim->getData();
            const float radial = partFloatOr(data, myPrim.radial, 0.0f);
            force -= r * (radial * d);
            if (myPrim.edge < 0 && myPrim.vortex < 0 && myPrim.spiral < 0)
                continue;
            UT_Vector3 a = myPrim.dir >= 0 ? partVec3(data.floatAt(myPrim.dir))
                                           : UT_Vector3(0, 0, 1);
            const UT_Matrix3 &m = xp->getTransform();
            a *= m;
            // Made unit again after the transform, so that scale in the matrix turns into neither
            // a stronger nor a weaker force.
            a = partUnit(a);
            force += a * (partFloatOr(data, myPrim.edge, 0.0f) * d);
            if (myPrim.vortex < 0 && myPrim.spiral < 0)
                continue;
            const float ar = partDot(a, r);
            // Direction from the axis straight out to the particle: the part of r along the axis
            // is removed first.
            const UT_Vector3 pn = partUnit(r - a * ar);
            const UT_Vector3 t = partCross(a, pn);
            const float fv = partFloatOr(data, myPrim.vortex, 0.0f) * d;
            const float fs = partFloatOr(data, myPrim.spiral, 0.0f) * d;
            // Vortex pushes around the axis and equally toward it; spiral adds only to the inward
            // pull. With axis (0,0,1) and the particle out along x, pn is (1,0,0) and t is
            // (0,1,0), so fv = 2 and fs = 1 give (-3, 2, 0).
            force += t * fv - pn * (fv + fs);
        }
    }
    if (!myPoint.any)
        return;
    const unsigned n = myDetail->numPoints();
    if (n == 0)
        return;
    unsigned first = 0, last = n;
    if (single) {
        // The second modulus brings negative ids into range: id -1 with 5 points gives (-1 + 5) %
        // 5 = 4. The wide type keeps the sum from overflowing.
        first = unsigned(((long long)id % (long long)n + (long long)n) % (long long)n);
        last = first + 1;
    }
    for (unsigned i = first; i < last; i++) {
        const GEO_Point *q = myDetail->point(i);
        const GB_AttributeData &data = q->getData();
        float s = partFloatOr(data, myPoint.scale, 1.0f);
        const UT_Vector4 &Q = q->getPos();
        // Runs from the particle to the force point, the opposite way to the metaball case, so
        // here the radial term is added and a positive radialf attracts.
        const UT_Vector3 r(Q.x() - P.x(), Q.y() - P.y(), Q.z() - P.z());
        if (myPoint.radius >= 0) {
            // A zero radius at the particle's own position would divide
            // zero by zero: such a point pulls with no strength.
            const float R = *data.floatAt(myPoint.radius);
            // The radius sets the falloff R / (distance squared + R): full strength at the point,
            // half where the squared distance equals R. With R = 4 and a distance of 2 that is 4 /
            // 8 = 0.5.
            const float denom = partDot(r, r) + R;
            s = denom != 0.0f ? R / denom * s : 0.0f;
        }
        UT_Vector3 f = partUnit(r) * partFloatOr(data, myPoint.radial, 0.0f);
        if (myPoint.normal >= 0 && myNormal >= 0) {
            // myNormal is an offset into whichever detail holds the normals: the temporary copy
            // while there is one, otherwise the force point itself.
            const GEO_Point *np = myNormals ? myNormals->point(i) : q;
            const UT_Vector3 nrm = partUnit(partVec3(np->getData().floatAt(myNormal)));
            f += nrm * *data.floatAt(myPoint.normal);
        }
        if (myPoint.edgeDir >= 0 && myPoint.edge >= 0)
            f += partVec3(data.floatAt(myPoint.edgeDir)) * *data.floatAt(myPoint.edge);
        if (myPoint.dir >= 0)
            f += partVec3(data.floatAt(myPoint.dir));
        // The falloff and scale apply to the radial, normal, edge and dir terms together.
        force += f * s;
    }
}

// -- The system -------------------------------------------------------------------------------

GU_ParticleSystem::GU_ParticleSystem() : myFlags(GU_PART_FOLLOW_PINNED) {}

GU_ParticleSystem::~GU_ParticleSystem() = default;

// The early return matters when the system is handed its own detail back, because the reset below
// would free it. Setting myVelocity to -1 makes getParticlePrimitive set the attributes up on the
// new detail.
void GU_ParticleSystem::setDetail(GU_Detail *detail)
{
    if (detail == myDetail)
        return;
    myOwnDetail.reset();
    myDetail = detail;
    myPartPrim = nullptr;
    myVelocity = -1;
}

// Builds the tree even when the same pointer is passed again, so this call is also the way to pick
// up changed collision geometry.
void GU_ParticleSystem::setCollision(GU_Detail *collision)
{
    myCollisionDetail = collision;
    rebuildCollision();
}

// Makes sure the output has the attributes the current flags call for. Life holds two floats, the
// age and then the age at which the particle dies; point mode without ages removes it and marks it
// absent. Flags that change later need another call.
void GU_ParticleSystem::setupAttributes(GU_Detail &d)
{
    const float zero[3] = {0, 0, 0};
    const int izero = 0;
    myVelocity = d.addVelocityAttribute(GEO_POINT_DICT);
    myState = d.addAttribute("pstate", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    const bool noAges = (myFlags & GU_PART_POINT_MODE) && (myFlags & GU_PART_NO_AGES);
    if (noAges) {
        d.destroyAttribute("life", 8, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        myLife = -1;
    } else {
        myLife = d.addAttribute("life", 8, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    }
    if ((myFlags & GU_PART_MAKE_ID) && !(myFlags & GU_PART_POINT_MODE))
        d.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    // Offsets are read again after the last attribute is added or destroyed, so none taken midway
    // is relied on.
    refreshOffsets(d);
    myPartPrim = nullptr;
}

// Only looks attributes up and creates none, so a missing one ends as a negative offset and the
// accessors skip it. Ids are kept outside point mode only.
void GU_ParticleSystem::refreshOffsets(GU_Detail &d)
{
    myVelocity = d.findVelocityAttribute(GEO_POINT_DICT);
    myState = d.findAttribute("pstate", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
    const bool noAges = (myFlags & GU_PART_POINT_MODE) && (myFlags & GU_PART_NO_AGES);
    myLife = noAges ? -1 : d.findAttribute("life", 8, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    myId = (myFlags & GU_PART_MAKE_ID) && !(myFlags & GU_PART_POINT_MODE)
               ? d.findAttribute("id", 4, GB_ATTRIB_INT, GEO_POINT_DICT)
               : -1;
}

// Puts the simulation back to its start: geometry, births, ids and random state. In point mode the
// output begins as a copy of the source, which is what makes the points pair by number.
void GU_ParticleSystem::reset()
{
    if (!myDetail) {
        myOwnDetail.reset(new GU_Detail);
        myDetail = myOwnDetail.get();
    } else {
        myDetail->clear();
    }
    if ((myFlags & GU_PART_POINT_MODE) && mySource)
        myDetail->merge(*mySource);
    myVelocity = -1;
    myCurrentTime = 0.0f;
    // All points start dead, so in point mode they rest at their source positions until a birth
    // wakes them.
    myDead.setAll(1);
    myStuck.setAll(0);
    myBirthAccumulator = 0.0f;
    myPartPrim = nullptr;
    myBirthIndex = 0;
    myNextId = 0;
    myBirthGroup = nullptr;
    myHadBirthGroup = false;
    // A fixed seed makes the jitter the same on each run after a reset.
    mySeed = 0;
    setupAttributes(*myDetail);
    resetSource(mySource);
    resetRebuild(mySource);
    // The start time depends on the time asked for, which is not known here; cookToTime sets it
    // when it sees this mark.
    myResetPending = 1;
}

// Takes two corners in any order and sorts them per axis, because moveAndCollide relies on min not
// exceeding max.
void GU_ParticleSystem::setLimits(const UT_Vector3 &a, const UT_Vector3 &b)
{
    for (int i = 0; i < 3; i++) {
        myLimitMin(i) = std::min(a(i), b(i));
        myLimitMax(i) = std::max(a(i), b(i));
    }
}

void GU_ParticleSystem::rebuildCollision()
{
    myCollisionTree.reset();
    if (myCollisionDetail)
        myCollisionTree.reset(new GU_RayTree(myCollisionDetail));
    // A tree the memory budget refused reports its error: the particles
    // meet no collision geometry rather than an empty stand-in for it.
    if (myCollisionTree && myCollisionTree->reportFailure())
        myCollisionTree.reset();
}

// Dropped when there is no source, since pinned points follow source positions. The second
// argument tells stepPoints whether to test membership with the output point or its source point.
void GU_ParticleSystem::setPinnedGroup(const GB_PointGroup *group, bool ofOutput)
{
    myPinnedGroup = mySource ? group : nullptr;
    myPinnedOnOutput = ofOutput;
}

int GU_ParticleSystem::firstInGroup() const
{
    return nextInGroup(-1);
}

// Searches upward from the point after n, so -1 starts at point 0, and returns -1 when no later
// member exists. The cost grows with the gap to the next member.
int GU_ParticleSystem::nextInGroup(int n) const
{
    if (!mySource || !myBirthGroup)
        return -1;
    const unsigned count = mySource->numPoints();
    for (unsigned i = unsigned(n + 1); i < count; i++)
        if (myBirthGroup->contains(mySource->point(i)))
            return int(i);
    return -1;
}

void GU_ParticleSystem::setBirthGroup(const GB_PointGroup *group)
{
    if (!mySource || !group) {
        myBirthGroup = nullptr;
        myHadBirthGroup = false;
        return;
    }
    // True when a group was in force already, either now or at the end of the last cook, as noted
    // by keepBirthGroupAcrossCooks. A first group instead starts at its first member.
    const bool before = myBirthGroup || myHadBirthGroup;
    myHadBirthGroup = false;
    myBirthGroup = group;
    if (group->isEmpty()) {
        myBirthIndex = 0;
        return;
    }
    // The same group handed again (the operators do it before every step)
    // keeps the birth order going: the position stays while the group
    // still holds its point, or when it has run past the end (births there
    // wrap or stop by the order). Asking for the next point number to be a
    // member as well would send any group with gaps back to its first
    // member at every step.
    const unsigned count = mySource->numPoints();
    if (before && myBirthIndex >= 0 &&
        (unsigned(myBirthIndex) >= count ||
         group->contains(mySource->point(unsigned(myBirthIndex)))))
        return;
    const int first = firstInGroup();
    myBirthIndex = first < 0 ? 0 : first;
}

// Drops the group pointers, so none is held between cooks, but remembers that there was a birth
// group. setBirthGroup reads that to carry on from myBirthIndex instead of starting over.
void GU_ParticleSystem::keepBirthGroupAcrossCooks()
{
    myHadBirthGroup = myBirthGroup != nullptr;
    myBirthGroup = nullptr;
    myPinnedGroup = nullptr;
}

// Finds or makes the primitive that owns the particles and caches it. A negative myVelocity is
// taken as the sign that the attributes are not set up yet, so this can run before any reset.
GEO_PrimPart *GU_ParticleSystem::getParticlePrimitive()
{
    if (myPartPrim)
        return myPartPrim;
    if (!myDetail || myVelocity < 0) {
        if (!myDetail) {
            myOwnDetail.reset(new GU_Detail);
            myDetail = myOwnDetail.get();
        }
        setupAttributes(*myDetail);
    }
    for (unsigned i = 0; i < myDetail->numPrimitives(); i++) {
        if (myDetail->primitive(i)->getTypeId() == GEOPRIMPART) {
            myPartPrim = static_cast<GEO_PrimPart *>(myDetail->primitive(i));
            return myPartPrim;
        }
    }
    myPartPrim = static_cast<GEO_PrimPart *>(myDetail->appendPrimitive(GEOPRIMPART));
    return myPartPrim;
}

// The dead and stuck bits are indexed by source point number and have size zero outside point
// mode. When the point count changes, the old bits no longer fit the numbering, so every point
// becomes dead and free.
void GU_ParticleSystem::resizePointStates()
{
    const int want = (myFlags & GU_PART_POINT_MODE) && mySource ? int(mySource->numPoints()) : 0;
    if (myDead.size() == want && myStuck.size() == want)
        return;
    myDead.resize(want);
    myStuck.resize(want);
    myDead.setAll(1);
    myStuck.setAll(0);
}

UT_Vector3 GU_ParticleSystem::velocityOf(const GEO_Point &pt) const
{
    return myVelocity >= 0 ? partVec3(pt.getData().floatAt(myVelocity)) : UT_Vector3(0, 0, 0);
}

void GU_ParticleSystem::setVelocity(GEO_Point &pt, const UT_Vector3 &v) const
{
    if (myVelocity < 0)
        return;
    float *f = pt.getData().floatAt(myVelocity);
    f[0] = v.x();
    f[1] = v.y();
    f[2] = v.z();
}

int GU_ParticleSystem::stateOf(const GEO_Point &pt) const
{
    return myState >= 0 ? *pt.getData().intAt(myState) : 0;
}

void GU_ParticleSystem::setState(GEO_Point &pt, int s) const
{
    if (myState >= 0)
        *pt.getData().intAt(myState) = s;
}

float GU_ParticleSystem::drawJitter()
{
    return partDrawUniform(mySeed);
}

// Steps from the time reached so far up to t, in steps of dt, within a step limit and a work
// limit. On return myCurrentTime is normally the time of the next step to make, so a later cook
// continues from there. The outcome is left in myReport.
void GU_ParticleSystem::cookToTime(float t, float dt, int maxSteps, UT_Interrupt *interrupt)
{
    myReport = GU_PartCookReport();
    if (!mySource || !myDetail)
        return;
    // A step that is not a positive number would never reach the time.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        dt = 0.001f;
    if (myResetPending) {
        // The preroll starts the run earlier than t, so the first cook after a reset already shows
        // particles that have been moving for a while.
        myCurrentTime = t - myPreroll;
        myResetPending = 0;
    }
    // Going back in time does not undo earlier steps: the particles stay as they are and one more
    // step is made at t.
    if (t < myCurrentTime)
        myCurrentTime = t;
    // When inputs do not change during the cook, one set of temporary normals serves all steps.
    // Otherwise they are made again after each refresh in the loop.
    if (!(myFlags & GU_PART_PER_STEP))
        myForces.beginCook(interrupt);
    const bool scoped = interrupt && interrupt->opStart("Cooking Particle System");
    // A step moves every particle (a spring every point of a long trail):
    // the frame's clock is read at every step, not every few polls, so that
    // a step of millions of points stops close to the frame's seconds.
    UT_FrameBudget *frame = UTcookingBudget(interrupt);
    auto stopped = [&]() {
        if ((interrupt && interrupt->opInterrupt()) ||
            (frame && !frame->checkClock() && !frame->poll())) {
            myReport.interrupted = true;
            return true;
        }
        return false;
    };
    myCookInterrupt = interrupt;
    myStepStopped = false;
    int steps = 0;
    double work = 0;
    const int bound = maxSteps > 0 ? std::min(maxSteps, int(GU_PART_MAX_STEPS_PER_COOK))
                                   : int(GU_PART_MAX_STEPS_PER_COOK);
    // Half a step of slack absorbs rounding in the summed time. From 0.5 to t = 1 with dt = 0.25,
    // steps run at 0.5, 0.75 and 1, and the loop ends at 1.25, past the bound of 1.125.
    while (myCurrentTime <= t + dt * 0.5f) {
        if (stopped())
            break;
        if (myFlags & GU_PART_PER_STEP) {
            evalParameters(myCurrentTime);
            stepStart(myCurrentTime);
            // Temporary normals go before the inputs are refreshed, because they were made from
            // the old force geometry; beginCook then makes new ones if still needed.
            myForces.endCook();
            refreshInputs(myCurrentTime);
            myForces.beginCook(interrupt);
            if (stopped())
                break;
        }
        // A refusal from preStep ends the cook at once, without marking it interrupted and without
        // the closing pass over normals or unused points. The operation scope and the force
        // normals must still be closed here.
        if (!preStep(myCurrentTime)) {
            myCookInterrupt = nullptr;
            if (scoped)
                interrupt->opEnd();
            myForces.endCook();
            return;
        }
        if (stopped())
            break;
        step(myCurrentTime, dt);
        if (myStepStopped) {
            // The step counts as made: the next cook goes on with the next
            // step rather than moving the particles of this one again.
            myCurrentTime += dt;
            break;
        }
        steps++;
        const GEO_PrimPart *prim = myPartPrim;
        // The extra 1 makes steps with no particles count toward the work limit too.
        work += 1.0 + (prim ? prim->getNumLive() : double(myDetail->numPoints()));
        if (steps >= bound || work >= thePartWorkPerCook) {
            myReport.skippedAhead = myCurrentTime + dt <= t + dt * 0.5f;
            // The caller's own maxSteps is an expected stop and is not flagged. The flag is for
            // the built-in bound or the work limit cutting the cook short.
            if (maxSteps <= 0 || steps < maxSteps)
                myReport.stepsCapped = myReport.skippedAhead;
            // The next cook starts from t, so the steps jumped over are not made later.
            myCurrentTime = t;
            break;
        }
        myCurrentTime += dt;
    }
    myCookInterrupt = nullptr;
    if (scoped)
        interrupt->opEnd();
    myForces.endCook();
    if (myFlags & GU_PART_POINT_MODE) {
        // Normals are refreshed only if the output already has them; none are added.
        if (myDetail->findNormalAttribute(GEO_POINT_DICT) >= 0)
            myDetail->computeNormals(0, nullptr, interrupt);
    } else if ((myFlags & GU_PART_REMOVE_UNUSED) && myPartPrim) {
        // Dead particles are cleared first, so that points only they hold can be removed as
        // unused.
        myPartPrim->clearDead();
        myDetail->removeUnusedPoints();
    }
}

void GU_ParticleSystem::step(float t, float dt)
{
    resizePointStates();
    myBirthsThisStep = 0;
    if (myFlags & GU_PART_POINT_MODE)
        stepPoints(t, dt);
    else
        stepPrimitives(t, dt);
}

// Called once per particle, so it asks the interrupt only on every 16th call. The answer latches:
// once stopped, the rest of the step unwinds and cookToTime ends the loop.
bool GU_ParticleSystem::stepInterrupted()
{
    if (!myStepStopped && myCookInterrupt && (++myStepPolls & 15) == 0 &&
        myCookInterrupt->opInterrupt()) {
        myReport.interrupted = true;
        myStepStopped = true;
    }
    return myStepStopped;
}

// Refuses a birth once the step has made its share or the primitive holds the largest allowed
// number of live particles, and records that in the report.
bool GU_ParticleSystem::birthsAllowed()
{
    const GEO_PrimPart *prim = myPartPrim;
    if (myBirthsThisStep >= GU_PART_MAX_BIRTHS_PER_STEP ||
        (prim && prim->getNumLive() >= GU_PART_MAX_LIVE)) {
        myReport.birthsCapped = true;
        return false;
    }
    return true;
}

// Children are spawned before the particle is killed, because they take their position from its
// point. Only primary particles split, and children are never marked primary, so splitting cannot
// run away.
void GU_ParticleSystem::kill(float t, GEO_PrimPart &prim, void *particle)
{
    auto *p = static_cast<GEO_Particle *>(particle);
    if ((myFlags & GU_PART_SPLIT_ON_DEATH) && (stateOf(*p->getPt()) & GU_PART_STATE_PRIMARY))
        spawn(t, *p->getPt());
    prim.killParticle(p);
}

// The zero dt gives children no time offset. With a parent, birth returns false only when a birth
// limit is reached, so the loop stops there.
void GU_ParticleSystem::spawn(float t, GEO_Point &parent)
{
    const int n = childCount(t);
    for (int i = 0; i < n; i++)
        if (!birth(t, 0.0f, &parent))
            break;
}

void GU_ParticleSystem::stepPrimitives(float t, float dt)
{
    GEO_PrimPart *prim = getParticlePrimitive();
    const int response = hitResponse();
    for (GEO_Particle *p = prim->headLive(); p;) {
        if (stepInterrupted())
            return;
        // Fetched before anything else, because kill may take p out of the live list.
        GEO_Particle *next = p->next();
        GEO_Point &pt = *p->getPt();
        if (myLife >= 0) {
            float *life = pt.getData().floatAt(myLife);
            life[0] += dt;
            if (life[0] >= life[1]) {
                kill(t, *prim, p);
                p = next;
                continue;
            }
        }
        // The collided bit describes one step only, so it is cleared before the move that may set
        // it again. Stuck particles still age above but are not moved.
        int state = stateOf(pt) & ~GU_PART_STATE_COLLIDED;
        setState(pt, state);
        if (state & GU_PART_STATE_STUCK) {
            p = next;
            continue;
        }
        if (advance(t, dt, pt)) {
            if ((myFlags & GU_PART_SPLIT_ON_HIT) && (state & GU_PART_STATE_PRIMARY))
                spawn(t, pt);
            if (response == GU_PART_HIT_DIE)
                kill(t, *prim, p);
            else if (response == GU_PART_HIT_STICK)
                setState(pt, stateOf(pt) | GU_PART_STATE_STUCK);
        }
        p = next;
    }
    float rate = birthRate(t);
    // An infinite or NaN rate would stay in the accumulator and spoil all later births.
    if (!std::isfinite(rate))
        rate = 0.0f;
    myBirthAccumulator += rate * dt;
    // Births are rounded and the remainder carried. A rate of 24 with dt = 0.1 adds 2.4: two
    // births leave 0.4, and the next step's 2.8 gives three births and leaves -0.2.
    while (myBirthAccumulator > 0.5f) {
        if (!birthsAllowed()) {
            // The births that did not fit are dropped and only the fraction is kept, folded to at
            // most half. For example 1000.7 becomes 0.7 and then -0.3.
            myBirthAccumulator = std::fmod(myBirthAccumulator, 1.0f);
            if (myBirthAccumulator > 0.5f)
                myBirthAccumulator -= 1.0f;
            break;
        }
        birth(t, dt, nullptr);
        myBirthAccumulator -= 1.0f;
    }
}

// Makes one particle, from the parent's position or from the next source point in the birth order.
// False means a child was refused by the birth limits; true can also mean that nothing was born,
// as with a zero lifetime or an exhausted order.
bool GU_ParticleSystem::birth(float t, float dt, GEO_Point *parent)
{
    if (parent && !birthsAllowed())
        return false;
    // Counted before the early returns, so births that produce nothing also use up the step's
    // allowance.
    myBirthsThisStep++;
    const float life = lifeExpectancy(t, parent != nullptr);
    if (!(life > 0.0f))
        return true;
    float o = 0.0f;
    if (!parent && (myFlags & GU_PART_JITTER)) {
        // Spreads births over the step: o is in the range from 0 to dt, and serves below as the
        // starting age and as the time the particle has already travelled.
        o = drawJitter() * dt;
        if (myFlags & GU_PART_PER_STEP)
            evalParameters(t + o);
    }
    const GEO_Point *from = parent;
    if (!parent) {
        const int order = birthOrder();
        const unsigned count = mySource->numPoints();
        if (myBirthGroup) {
            if (myBirthGroup->isEmpty())
                return true;
            if (myBirthIndex < 0 || unsigned(myBirthIndex) >= count)
                return true;
            from = mySource->point(unsigned(myBirthIndex));
            int n = nextInGroup(myBirthIndex);
            if (n < 0) {
                // An index equal to the point count marks the end of the order. Later births see
                // it and return early, and setBirthGroup leaves it in place.
                if (order == GU_PART_ORDER_STOP)
                    n = int(count); // past the end: no more births
                else
                    n = firstInGroup();
            }
            myBirthIndex = n;
        } else {
            if (unsigned(myBirthIndex) >= count) {
                if (order == GU_PART_ORDER_STOP || count == 0)
                    return true;
                myBirthIndex = 0;
            }
            from = mySource->point(unsigned(myBirthIndex));
            myBirthIndex++;
        }
    }
    GEO_PrimPart *prim = getParticlePrimitive();
    GEO_Particle *p = prim->birthParticle();
    GEO_Point &pt = *p->getPt();
    // A point without attribute storage needs its defaults before any offset is written to.
    if (!pt.getData().data())
        myDetail->pointAttribs().fillDefaults(pt.getData(), 1);
    // The point starts at rest and at its origin, so initParticle can build on known values.
    setVelocity(pt, UT_Vector3(0, 0, 0));
    pt.setPos(from->getPos());
    initParticle(pt, *from, parent != nullptr);
    if (myId >= 0)
        *pt.getData().intAt(myId) = myNextId;
    myNextId++;
    if (myLife >= 0) {
        float *l = pt.getData().floatAt(myLife);
        l[0] = o;
        l[1] = life;
    }
    if (parent) {
        // State 0 leaves out the primary bit, which is what keeps a child from splitting again.
        setState(pt, 0);
        return true;
    }
    setState(pt, GU_PART_STATE_PRIMARY);
    if (o != 0.0f) {
        UT_Vector3 v = velocityOf(pt);
        UT_Vector4 pos = pt.getPos();
        // Carries the newborn along its starting velocity for o, with no force applied. At
        // velocity (2,0,0) and o = 0.25 it appears 0.5 along x from its origin, which keeps a fast
        // emitter from showing clumps.
        const bool hit = moveAndCollide(pos, v, o);
        pt.setPos(pos);
        setVelocity(pt, v);
        if (hit) {
            setState(pt, stateOf(pt) | GU_PART_STATE_COLLIDED);
            if (myFlags & GU_PART_SPLIT_ON_HIT)
                spawn(t, pt);
            if (hitResponse() == GU_PART_HIT_DIE)
                kill(t, *prim, p);
            else if (hitResponse() == GU_PART_HIT_STICK)
                setState(pt, stateOf(pt) | GU_PART_STATE_STUCK);
        }
    }
    return true;
}

// The death of a point in point mode. The point cannot be removed, as that would break the pairing
// with the source by number, so it is marked dead and put back at its source position.
void GU_ParticleSystem::parkPoint(int i)
{
    myDead.setBit(i, 1);
    GEO_Point *pt = myDetail->point(unsigned(i));
    pt->setPos(mySource->point(unsigned(i))->getPos());
    setState(*pt, 0);
}

void GU_ParticleSystem::stepPoints(float t, float dt)
{
    const unsigned count = myDetail->numPoints();
    // The pairing by number needs equal counts; otherwise the step does nothing but report the
    // mismatch.
    if (count != mySource->numPoints()) {
        myReport.countMismatch = true;
        return;
    }
    const int response = hitResponse();
    for (unsigned i = 0; i < count; i++) {
        if (stepInterrupted())
            return;
        if (myDead.getBit(int(i)))
            continue;
        GEO_Point &pt = *myDetail->point(i);
        setState(pt, stateOf(pt) & ~GU_PART_STATE_COLLIDED);
        if (myLife >= 0) {
            float *life = pt.getData().floatAt(myLife);
            life[0] += dt;
            if (life[0] >= life[1]) {
                parkPoint(int(i));
                continue;
            }
        }
        if (myStuck.getBit(int(i)))
            continue;
        const GEO_Point *src = mySource->point(i);
        // Pinned points still age above, but no force moves them. They follow the source point or,
        // without the follow flag, stay where they are.
        if (myPinnedGroup && myPinnedGroup->contains(myPinnedOnOutput ? &pt : src)) {
            if (myFlags & GU_PART_FOLLOW_PINNED)
                pt.setPos(src->getPos());
            continue;
        }
        if (advance(t, dt, pt)) {
            if (response == GU_PART_HIT_DIE)
                parkPoint(int(i));
            else if (response == GU_PART_HIT_STICK)
                myStuck.setBit(int(i), 1);
        }
    }
    if (myFlags & GU_PART_NO_AGES) {
        // Without ages there is no birth rate. Point 0 stands for the whole set: while it is dead,
        // one birth is tried per point, and while it lives none are.
        if (count > 0 && myDead.getBit(0))
            for (unsigned i = 0; i < count; i++)
                rebirthPoint(t, dt);
        return;
    }
    float rate = birthRate(t);
    if (!std::isfinite(rate))
        rate = 0.0f;
    myBirthAccumulator += rate * dt;
    while (myBirthAccumulator > 0.5f) {
        myBirthAccumulator -= 1.0f;
        if (!rebirthPoint(t, dt)) {
            // Every point lives: the births left over are dropped, so that
            // they do not pile up into a burst later.
            if (myBirthAccumulator > 0.5f)
                myBirthAccumulator = 0.5f;
            break;
        }
    }
}

// Wakes one dead point at its source position. True means the birth was used up, even if a
// non-positive lifetime left nothing to wake; false means no point could take it, and stepPoints
// then stops trying for this step.
bool GU_ParticleSystem::rebirthPoint(float t, float dt)
{
    float life = 0.0f;
    if (myLife >= 0) {
        life = lifeExpectancy(t, false);
        if (!(life > 0.0f))
            return true;
    }
    const unsigned count = mySource->numPoints();
    int i = -1;
    // Takes the lowest-numbered dead point, limited to the birth group if there is one. The other
    // orders follow myBirthIndex instead.
    if (birthOrder() == GU_PART_ORDER_FIRST_DEAD) {
        for (unsigned k = 0; k < count && i < 0; k++)
            if (myDead.getBit(int(k)) &&
                (!myBirthGroup || myBirthGroup->contains(mySource->point(k))))
                i = int(k);
        if (i < 0)
            return false;
    } else {
        if (myBirthIndex < 0 || unsigned(myBirthIndex) >= count) {
            if (birthOrder() != GU_PART_ORDER_WRAP || count == 0)
                return false;
            myBirthIndex = myBirthGroup ? firstInGroup() : 0;
            if (myBirthIndex < 0) {
                myBirthIndex = 0;
                return false;
            }
        }
        // The order does not jump over a point that still lives: births wait until that point
        // dies.
        if (!myDead.getBit(myBirthIndex))
            return false;
        i = myBirthIndex;
        int n = myBirthGroup ? nextInGroup(i) : i + 1;
        // At the end, the wrapping order returns to the first candidate, while the others park the
        // index at the point count, where the check above turns later births away.
        if (n < 0 || unsigned(n) >= count)
            n = birthOrder() == GU_PART_ORDER_WRAP ? (myBirthGroup ? firstInGroup() : 0)
                                                   : int(count);
        myBirthIndex = n < 0 ? 0 : n;
    }
    // Cleared before the move below, because a deadly hit there parks the point and sets the bit
    // again.
    myDead.setBit(i, 0);
    float o = 0.0f;
    if (myFlags & GU_PART_JITTER) {
        o = drawJitter() * dt;
        if (myFlags & GU_PART_PER_STEP)
            evalParameters(t + o);
    }
    GEO_Point &pt = *myDetail->point(unsigned(i));
    const GEO_Point &src = *mySource->point(unsigned(i));
    pt.setPos(src.getPos());
    initParticle(pt, src, false);
    if (myLife >= 0) {
        float *l = pt.getData().floatAt(myLife);
        l[0] = o;
        l[1] = life;
    }
    setState(pt, stateOf(pt) & ~GU_PART_STATE_COLLIDED);
    if (o != 0.0f) {
        UT_Vector3 v = velocityOf(pt);
        UT_Vector4 pos = pt.getPos();
        const bool hit = moveAndCollide(pos, v, o);
        pt.setPos(pos);
        setVelocity(pt, v);
        if (hit) {
            setState(pt, stateOf(pt) | GU_PART_STATE_COLLIDED);
            if (hitResponse() == GU_PART_HIT_DIE)
                parkPoint(i);
            else if (hitResponse() == GU_PART_HIT_STICK)
                myStuck.setBit(i, 1);
        }
    }
    return true;
}

// Updates the velocity first and then moves with the new velocity, which moveAndCollide may change
// again on a hit. The result tells the caller whether to apply its hit response.
bool GU_ParticleSystem::advance(float t, float dt, GEO_Point &pt)
{
    UT_Vector3 v = velocityOf(pt);
    integrate(t, dt, pt, v);
    UT_Vector4 pos = pt.getPos();
    const bool hit = moveAndCollide(pos, v, dt);
    pt.setPos(pos);
    setVelocity(pt, v);
    if (hit)
        setState(pt, stateOf(pt) | GU_PART_STATE_COLLIDED);
    return hit;
}

// Changes only the velocity. The force is sampled at different times but at the same point
// position, since pt is not moved between samples. A method other than 0, 1 or 2 leaves v alone.
void GU_ParticleSystem::integrate(float t, float dt, GEO_Point &pt, UT_Vector3 &v)
{
    // A zero or non-finite mass gives no change rather than an infinite
    // velocity.
    auto accel = [&](float s) {
        UT_Vector3 f(0, 0, 0);
        force(s, pt, f);
        const float m = mass(s, pt);
        if (!(m != 0.0f) || !std::isfinite(m))
            return UT_Vector3(0, 0, 0);
        return f * (dt / m);
    };
    switch (myMethod) {
    case 0:
        v += accel(t);
        break;
    case 1:
        v += accel(t + dt * 0.5f);
        break;
    case 2: {
        const UT_Vector3 a0 = accel(t);
        const UT_Vector3 a1 = accel(t + dt * 0.5f);
        const UT_Vector3 a2 = accel(t + dt);
        // Simpson's weights 1, 4, 1 over 6. Velocity changes of 1, 2 and 3 average to (1 + 8 + 3)
        // / 6 = 2.
        v += (a0 + a1 * 4.0f + a2) * 0.16666667f;
        break;
    }
    default:
        break;
    }
}

// Moves pos by v over dt and returns whether something was hit. The box limits come first and end
// the move when crossed; only a move that stays inside them is tested against the collision
// geometry. The dt must not be zero, since speeds are recovered by dividing by it.
bool GU_ParticleSystem::moveAndCollide(UT_Vector4 &pos, UT_Vector3 &v, float dt)
{
    const int response = hitResponse();
    const UT_Vector3 d = v * dt;
    UT_Vector4 q = pos;
    q(0) += d.x();
    q(1) += d.y();
    q(2) += d.z();
    UT_Vector3 n(0, 0, 0);
    bool clamped = false;
    for (int a = 0; a < 3; a++) {
        if (q(a) > myLimitMax(a)) {
            q(a) = myLimitMax(a);
            // Restarted for each axis, so when several limits are crossed the normal belongs to
            // the last one. The normal points back into the box.
            n = UT_Vector3(0, 0, 0);
            n(a) = -1.0f;
            clamped = true;
        } else if (q(a) < myLimitMin(a)) {
            q(a) = myLimitMin(a);
            n = UT_Vector3(0, 0, 0);
            n(a) = 1.0f;
            clamped = true;
        }
    }
    const float len = std::sqrt(partDot(d, d));
    if (clamped) {
        if (response == GU_PART_HIT_BOUNCE) {
            const UT_Vector3 dh = partUnit(d);
            const float k = -partDot(n, dh);
            // Splits the direction into a part along the wall, kept by friction, and a part into
            // it, returned by bounce. Direction (0.6,-0.8,0) on a floor with normal (0,1,0) gives
            // k = 0.8; friction 0.5 and bounce 1 yield (0.3, 0.8, 0) times the speed.
            v = ((dh + n * k) * myFriction + n * (k * myBounce)) * (len / dt);
            pos = q;
        } else if (response == GU_PART_HIT_STICK) {
            pos = q;
        }
        // With a response other than bounce or stick, pos and v stay as they were before the move.
        return true;
    }
    // A ray needs a direction and a finite length, so without them the plain move stands.
    if (!myCollisionTree || !(len > 0.0f) || !std::isfinite(len)) {
        pos = q;
        return false;
    }
    UT_Vector3 o(pos.x(), pos.y(), pos.z());
    UT_Vector3 D = partUnit(d);
    float R = len;
    bool bounced = false;
    GU_RayInfo info;
    for (int query = 0; query < 10; query++) {
        info.init(1e18f, 0.0f, GU_FIND_NEAREST, 0.1f);
        // The first ray looks 2.5 percent past the move, so a surface just beyond the end counts
        // as hit now. A move of 2 looks 2.05 ahead.
        info.myTmax = query == 0 ? R * 1.025f : R;
        if (myCollisionTree->sendRay(o, D, info) <= 0 || !info.myHasHit)
            break;
        const float hitT = info.myT;
        // The position stays at the start of the move, as the caller is about to remove the
        // particle.
        if (response == GU_PART_HIT_DIE)
            return true;
        if (response == GU_PART_HIT_STICK) {
            pos(0) = o.x() + D.x() * hitT;
            pos(1) = o.y() + D.y() * hitT;
            pos(2) = o.z() + D.z() * hitT;
            return true;
        }
        const UT_Vector3 hn = partUnit(info.myNml);
        const float k = -partDot(hn, D);
        // The product hn * k is the same if the normal is flipped, so it does not matter which
        // side of the surface the normal faces.
        const UT_Vector3 T = D + hn * k;
        v = (T * myFriction + hn * (k * myBounce)) * (R / dt);
        // The ray goes on from just before the hit (along the ray: moving
        // along the tangent alone would leave a head-on hit where it
        // started, never reaching the surface).
        o += D * (0.95f * hitT);
        // The path left shrinks by the distance covered. With 1 to go and a hit at 0.4, the next
        // ray starts at 0.38 with 0.62 left, in the direction of the reflected velocity.
        R -= 0.95f * hitT;
        D = partUnit(v);
        bounced = true;
        if (!(R > 0.0f))
            break;
    }
    if (R < 0.0f)
        R = 0.0f;
    // Without a hit this is the plain move; after a bounce it covers the remaining path along the
    // last direction.
    pos(0) = o.x() + D.x() * R;
    pos(1) = o.y() + D.y() * R;
    pos(2) = o.z() + D.z() * R;
    return bounced;
}
