/*
 * Builds particle systems, converts them to spheres, lines or tubes, and clips them by a plane.
 * Conversion picks one form for the whole system from the render type, the target bits and the
 * presence of a velocity, then walks the live particles and appends geometry that shares their
 * points. Clipping moves particles off the live list first and deletes their points afterwards,
 * once it is known which ones are still in use. Velocity is looked up again on every call, so no
 * attribute offset is kept between calls.
 */
#include "gu/GU_PrimPart.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimTube.h"
#include "util/UT_Interrupt.h"

#include <string>

namespace {

// The particle trail drawn behind a moving particle, and so the span the
// clip tests: 1/30 of a unit of time, whatever the frame rate.
const float thePartTrail = 0.033333335f;

// Target type bits a particle system converts for.
const int thePartTargets = GEOPRIMPOLY | GEOPRIMTUBE | GEOPRIMSPHERE;

// An internal point group under a name the detail does not hold yet.
GB_PointGroup *
newPartScratchGroup(GEO_Detail &gdp)
{
    GB_PointGroupList &list = gdp.pointGroups();
    std::string name = "__gu_part_removed__";
    // Numbers are tried until a name is free, so a group the user already has is never picked up
    // and later destroyed. With the plain name and number 1 both taken, the group ends up as
    // "__gu_part_removed2__".
    for (int i = 1; list.find(name.c_str()); i++)
        name = "__gu_part_removed" + std::to_string(i) + "__";
    return list.newGroup(name.c_str(), 1);
}

// Appends npoints new points, each the point of a new particle at the end
// of the list. False when a point could not be made.
bool
appendParticlesOnNewPoints(GEO_PrimPart &part, GEO_Detail &gdp, int npoints)
{
    for (int i = 0; i < npoints; i++) {
        GEO_Point *pt = gdp.appendPoint();
        if (!pt)
            return false;
        GEO_Particle *p = part.appendParticle(pt);
        if (!p)
            return false;
        // Values are set up just for a particle that arrives without a data block; one that
        // already has a block keeps what it holds.
        if (!p->getData().data())
            p->initValues(gdp);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

GU_PrimPart *
GU_PrimPart::build(GU_Detail *gdp, int npoints, int appendPoints)
{
    // The count is checked before anything is appended, so a refused call leaves the detail as it
    // was. The cast below gives null both for a failed append and for a primitive of another
    // class.
    if (!gdp || npoints < 0 || npoints > GU_PART_MAX_PARTICLES)
        return nullptr;
    auto *part = dynamic_cast<GU_PrimPart *>(gdp->appendPrimitive(GEOPRIMPART));
    if (!part)
        return nullptr;
    if (appendPoints)
        appendParticlesOnNewPoints(*part, *gdp, npoints);
    return part;
}

int
GU_PrimPart::setParticles(int npoints)
{
    if (npoints < 0 || npoints > GU_PART_MAX_PARTICLES)
        return -1;
    // The old list goes only after the range check. A -1 from the append below is different from
    // one above: by then the old particles are gone and some new ones may be in place.
    clearParticles();
    return appendParticlesOnNewPoints(*this, *getDetail(), npoints) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Conversion

GU_PartForm
GU_PrimPart::formFor(int toType, bool hasVelocity) const
{
    // Without a velocity there is no direction to stretch along, so the render type and target
    // bits don't matter. Sphere is also the last resort further down, so it can be answered for a
    // toType that has no sphere bit.
    if (!hasVelocity)
        return GU_PartForm::Sphere;
    const bool polys = (toType & GEOPRIMPOLY) != 0, tubes = (toType & GEOPRIMTUBE) != 0;
    switch (getRenderType()) {
    case GEO_PART_SHAPE_LINE:
        // A line system prefers polygons and falls back to tubes: with both bits set it gives
        // Line, with the tube bit alone Tube, with the sphere bit alone Sphere. The tube shapes
        // below prefer in the opposite order.
        return polys ? GU_PartForm::Line : tubes ? GU_PartForm::Tube : GU_PartForm::Sphere;
    case GEO_PART_SHAPE_TUBE:
    case GEO_PART_SHAPE_CAPPED:
    case GEO_PART_SHAPE_ROUNDED:
        if (tubes)
            return getRenderType() == GEO_PART_SHAPE_TUBE     ? GU_PartForm::Tube
                   : getRenderType() == GEO_PART_SHAPE_CAPPED ? GU_PartForm::CappedTube
                                                               : GU_PartForm::RoundedTube;
        return polys ? GU_PartForm::Line : GU_PartForm::Sphere;
    default:
        // Spheres and circles, and any render type a record may hold
        // beyond the known ones.
        return GU_PartForm::Sphere;
    }
}

GEO_Primitive *
GU_PrimPart::convertNew(GU_ConvertParms &parms)
{
    if (!(parms.toType & thePartTargets))
        return nullptr;
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Converting Particles")) {
        intr.opEnd();
        return nullptr;
    }
    // New primitives go to the end of the detail, so the count taken now is the index of the first
    // one made; the return value relies on this.
    const unsigned firstPrim = gdp->numPrimitives();
    const int velocity = gdp->findVelocityAttribute(GEO_POINT_DICT);
    // An offset below 0 means the attribute is absent. "width" is looked up only when "pscale" is
    // missing, so the two are never combined.
    int scaleOff = gdp->findAttribute("pscale", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    if (scaleOff < 0)
        scaleOff = gdp->findAttribute("width", 4, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    const int vsize = gdp->vertexAttribs().getDataSize();
    const GU_PartForm form = formFor(parms.toType, velocity >= 0);
    const float radius = getRadius(), vscale = getVelocityScale();

    // Builds a sphere around an existing point, with the size on the diagonal of its transform,
    // and gives it the attributes of this system. It serves the sphere form and both ends of a
    // rounded tube.
    auto sphere = [&](GEO_Point *centre, float size) {
        GU_SphereParms sp;
        sp.detail = gdp;
        sp.interrupt = parms.interrupt;
        sp.centrePoint = centre;
        sp.transform.identity();
        sp.transform(0, 0) = sp.transform(1, 1) = sp.transform(2, 2) = size;
        GEO_Primitive *s = GU_PrimSphere::build(sp, GEOPRIMSPHERE);
        if (s)
            s->copyAttributes(*this);
        return s;
    };

    unsigned polls = 0;
    for (GEO_Particle *p = headLive(); p; p = p->next()) {
        // The interrupt is polled on the first particle and then on every 256th: 600 particles
        // make three polls, at 0, 256 and 512. Stopping here keeps what has been made so far, and
        // the first of it is still returned.
        if ((polls++ & 255u) == 0 && intr.opInterrupt())
            break;
        GEO_Point *pt = p->getPt();
        if (!pt)
            continue;
        const bool values = pt->getData().data() != nullptr;
        float size = radius;
        // The attribute scales the radius and does not replace it: a "pscale" of 0.5 with a radius
        // of 0.2 gives 0.1. A point without a data block uses the plain radius.
        if (scaleOff >= 0 && values)
            size = pt->getData().floatAt(scaleOff)[0] * radius;
        if (form == GU_PartForm::Sphere) {
            sphere(pt, size);
            continue;
        }
        // The velocity offset is valid here because formFor answers Sphere when there is none, and
        // that form has already been dealt with. A point without values counts as being at rest.
        const float *vel = values ? pt->getData().floatAt(velocity) : nullptr;
        const float vx = vel ? vel[0] * vscale : 0.0f, vy = vel ? vel[1] * vscale : 0.0f,
                    vz = vel ? vel[2] * vscale : 0.0f;
        const UT_Vector4 &pos = pt->getPos();
        // The far end lies behind the particle: at x = 5 with a velocity of 2 and a velocity scale
        // of 0.5, it is at x = 4.
        const UT_Vector4 back(pos.x() - vx, pos.y() - vy, pos.z() - vz, pos.w());
        if (form == GU_PartForm::Line) {
            if (vx == 0.0f && vy == 0.0f && vz == 0.0f)
                continue;
            GEO_Point *tail = gdp->appendPoint(back, pt->getData(), 0);
            GEO_PrimPoly *line = GU_PrimPoly::build(gdp, 2, 1, 0);
            if (!tail || !line)
                break;
            // The polygon was built without points, so both vertices are set here. The first one
            // shares the particle's own point and only the tail is new; both take the particle's
            // vertex attributes.
            line->getVertex(0).setPt(pt);
            line->getVertex(1).setPt(tail);
            line->getVertex(0).copyAttributes(*p, vsize);
            line->getVertex(1).copyAttributes(*p, vsize);
            line->copyAttributes(*this);
            if (parms.keepGroups)
                joinSourceGroups(*this, line);
            continue;
        }
        // The test is on the squared length, so an offset shorter than about 0.00003 makes no
        // tube. The line form above skips only an offset of exactly zero.
        if (vx * vx + vy * vy + vz * vz <= 1e-9f)
            continue;
        GEO_Point *tail = nullptr;
        if (form == GU_PartForm::RoundedTube) {
            // The tail point is made before the tube so that a failure stops the loop without
            // leaving a tube that lacks its end spheres.
            tail = gdp->appendPoint(back, pt->getData(), 0);
            if (!tail)
                break;
        }
        // Its centre point takes the particle point's values.
        GEO_Primitive *tube = GU_Detail::addEdgeTube(
            gdp, size, form == GU_PartForm::CappedTube, pt, back, 1);
        if (!tube)
            break;
        tube->copyAttributes(*this);
        if (tail) {
            sphere(tail, size);
            sphere(pt, size);
        }
    }
    intr.opEnd();
    return gdp->numPrimitives() > firstPrim ? gdp->primitive(firstPrim) : nullptr;
}

GEO_Primitive *
GU_PrimPart::convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup)
{
    if (!(parms.toType & thePartTargets))
        return nullptr;
    // Conversion has to come first because it reads the particles that the steps below give up.
    // The points are likewise put into pointGroup while the system still exists, and after
    // deletePrimitive no member may be touched.
    GEO_Primitive *made = convertNew(parms);
    if (pointGroup)
        addPointRefToGroup(*pointGroup);
    if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
        del->add(this);
    else
        getDetail()->deletePrimitive(this, pointGroup ? 0 : 1);
    return made;
}

// ---------------------------------------------------------------------------
// Normals, clipping and rays

void
GU_PrimPart::accumulateNormal(int offset)
{
    const int velocity = getDetail()->findVelocityAttribute(GEO_POINT_DICT);
    if (velocity < 0 || offset < 0)
        return;
    for (GEO_Particle *p = headLive(); p; p = p->next()) {
        GEO_Point *pt = p->getPt();
        if (!pt || !pt->getData().data())
            continue;
        const float *v = pt->getData().floatAt(velocity);
        float *n = pt->getData().floatAt(offset);
        // The raw velocity is subtracted, not a unit vector: a zero normal with velocity (0, 2, 0)
        // becomes (0, -2, 0), so faster particles weigh more.
        n[0] -= v[0];
        n[1] -= v[1];
        n[2] -= v[2];
    }
}

int
GU_PrimPart::clipParticles(UT_Vector3 normal, float distance, int normalize)
{
    // Only the normal is scaled, not the distance, so the flag can move the plane: normal (0, 2,
    // 0) with distance -2 cuts at y = 1 as given, but at y = 2 once normalized.
    if (normalize)
        normalizeUnlessTiny(normal);
    GEO_Detail &gdp = *getDetail();
    const int velocity = gdp.findVelocityAttribute(GEO_POINT_DICT);
    auto side = [&](float x, float y, float z) {
        return normal.x() * x + normal.y() * y + normal.z() * z + distance;
    };
    GB_PointGroup *removed = nullptr;
    for (GEO_Particle *p = headLive(); p;) {
        // The successor is read first because deleteParticle takes p off the live list that this
        // loop follows.
        GEO_Particle *next = p->next();
        GEO_Point *pt = p->getPt();
        const UT_Vector4 &pos = p->getPos();
        bool remove;
        if (velocity >= 0 && pt && pt->getData().data()) {
            const float *v = pt->getData().floatAt(velocity);
            // For the plane y = 0 with normal (0, 1, 0), a particle at y = 0.1 moving up at 6 has
            // its trail end at 0.1 - 0.2 = -0.1, so it is removed although its position is on the
            // positive side.
            remove = !(side(pos.x(), pos.y(), pos.z()) >= 0.0f &&
                       side(pos.x() - v[0] * thePartTrail, pos.y() - v[1] * thePartTrail,
                            pos.z() - v[2] * thePartTrail) >= 0.0f);
        } else {
            remove = side(pos.x(), pos.y(), pos.z()) < 0.0f;
        }
        if (remove) {
            if (pt) {
                // The group is made at the first removed particle that has a point, so a clip that
                // removes nothing leaves the group list alone.
                if (!removed)
                    removed = newPartScratchGroup(gdp);
                if (removed)
                    removed->add(pt);
            }
            deleteParticle(p);
        }
        p = next;
    }
    if (!removed)
        return 0;
    // Points that a kept particle of this system (live or awaiting reuse)
    // still refers to stay; the rest go when no other primitive uses them.
    for (GEO_Particle *p = headLive(); p; p = p->next())
        if (p->getPt())
            removed->remove(p->getPt());
    for (GEO_Particle *p = headDead(); p; p = p->next())
        if (p->getPt())
            removed->remove(p->getPt());
    // The points must be deleted while the group still names them; the group is destroyed right
    // after, so it doesn't outlive the call.
    int n = gdp.removeUnusedPoints(removed);
    gdp.destroyPointGroup(removed);
    return n;
}

// The normal is passed on by value, so the caller's vector is not scaled even with normalize set.
// The primitive and delete group arguments are ignored.
void
GU_PrimPart::clip(UT_Vector3 &normal, float distance, int normalize, GEO_Primitive *,
                  GB_PrimitiveGroup *)
{
    clipParticles(normal, distance, normalize);
}

// The tolerance, accuracy and u, v arguments are ignored, so u and v are left unwritten even on a
// hit.
int
GU_PrimPart::intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                          float, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal, int,
                          float *, float *, int)
{
    return boxPick(*this, origin, direction, tmax, t, hitPosition, hitNormal);
}

GU_RayIntersect *
GU_PrimPart::getRayIntersector(int *created)
{
    return cachedRayIntersector(dynamic_cast<GU_Detail *>(getDetail()), created);
}
