// The particle system of the utility detail: particles turned into the
// geometry they are drawn as (spheres, lines or tubes sized by "pscale" or
// "width" and stretched along the velocity "v"), clipped against a plane,
// and picked by their bounding box.
#pragma once

#include "geo/GEO_PrimPart.h"
#include "gu/GU_Primitive.h"

class GEO_Point;
class GU_Detail;
class UT_Interrupt;

// The most particles a build or setParticles makes at once; counts come
// from synth parameters and files.
enum : long long { GU_PART_MAX_PARTICLES = 1LL << 22 };

// What one particle becomes in a conversion.
enum class GU_PartForm : int {
    Sphere,
    Line,
    Tube,          // an open tube
    CappedTube,    // a tube with its end-caps flag set
    RoundedTube,   // an open tube with a sphere on each end
};

class GU_PrimPart : public GEO_PrimPart, public GU_Primitive {
public:
    explicit GU_PrimPart(GEO_Detail *owner) : GEO_PrimPart(owner) {}
    ~GU_PrimPart() override {}

    using GEO_PrimPart::notify;

    // Appends a particle system with an empty list; with appendPoints set,
    // npoints new points are appended and each becomes a particle, in
    // order. A count below 0 or above GU_PART_MAX_PARTICLES makes nothing
    // and answers null.
    static GU_PrimPart *build(GU_Detail *gdp, int npoints, int appendPoints = 1);
    // Empties the particle list (removed particles too) and adds npoints
    // particles on new points: 0, or -1 with nothing changed when npoints is
    // below 0 or above GU_PART_MAX_PARTICLES.
    int setParticles(int npoints);

    // The system's settings as the conversion reads them: the radius, the
    // velocity scale (how far back along "v" a line or tube reaches) and
    // the render type (any integer; values outside the known shapes are
    // drawn and converted as spheres).
    float getRadius() const { return getRenderAttribs().size; }
    void setRadius(float r) { getRenderAttribs().size = r; }
    float getVelocityScale() const { return getRenderAttribs().blur; }
    void setVelocityScale(float s) { getRenderAttribs().blur = s; }
    int getRenderType() const { return getRenderAttribs().type; }
    void setRenderType(int t) { getRenderAttribs().type = t; }

    // The form a particle of this system takes for the target type bits
    // toType, given whether the points carry a velocity.
    GU_PartForm formFor(int toType, bool hasVelocity) const;

    // Removes the particles on the negative side of normal . P + distance
    // (normal first scaled to unit length when normalize is set). With a
    // velocity a particle stays only when both its position and where it
    // was 1/30 earlier (position - v / 30) are on the positive side; the
    // 1/30 is fixed, whatever the frame rate, as particles are drawn with
    // that trail. The removed particles' points that no primitive uses any
    // more are deleted; answers how many.
    int clipParticles(UT_Vector3 normal, float distance, int normalize);

    // -- GU_Primitive --------------------------------------------------------
    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    // Converts like convertNew and then removes the system (into the
    // conversion's delete group when there is one, else at once, with its
    // points when pointGroup is null; its particle points go to pointGroup
    // when given) for every target that includes polygons, tubes or
    // spheres, also when nothing was made: a system whose particles are all
    // at rest converts to tubes as nothing, and is gone all the same. Other
    // targets leave it in place and answer null.
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup) override;
    // Turns every particle, in list order, into its form (formFor) when
    // parms.toType includes polygons (0x1), tubes (0x4000) or spheres
    // (0x2000); answers the first primitive made, or null. The size of a
    // particle is its "pscale" (else "width") times the radius, or the
    // radius without either. Lines and tubes run from the particle back to
    // its position - v * velocity scale; a line of a particle at rest, and
    // a tube whose offset is 1e-9 or less squared, are not made.
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }
    // Subtracts each particle's velocity from the vector at offset of its
    // point (nothing without a velocity).
    void accumulateNormal(int offset) override;
    // clipParticles; the system stays even when it is left empty.
    void clip(UT_Vector3 &normal, float distance, int normalize, GEO_Primitive *prim,
              GB_PrimitiveGroup *deleteGroup) override;
    // The ray against the system's bounding box (the velocity trails
    // included): distance, position and the box face's normal on a hit.
    int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                     float tolerance, float *t, UT_Vector3 *hitPosition, UT_Vector3 *hitNormal,
                     int accurate = 0, float *u = nullptr, float *v = nullptr,
                     int = 0) override;
    GU_RayIntersect *getRayIntersector(int *created) override;
};
