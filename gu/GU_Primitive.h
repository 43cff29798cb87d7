// The interface every primitive of a utility detail answers besides its
// geometry class: conversion to other types, its share of point normals,
// clipping, ray and distance queries, and the display and ray caches with
// the change notices that keep them current.
#pragma once

#include "geo/GEO_PrimitiveInterface.h"
#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cfloat>
#include <cmath>
#include <vector>

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Face;
class GEO_Point;
class GEO_Primitive;
class GU_CacheRequest;
class GU_ConvertParms;
class GU_DisplayCache;
class GU_CurveNetwork;
class GU_Detail;
class GU_RayIntersect;
class UT_Interrupt;

// Change-notice masks.
enum { GU_CACHE_DISPLAY = 1, GU_CACHE_RAY = 2, GU_CACHE_ALL = 3 };

class GU_Primitive : public GEO_PrimitiveInterface {
public:
    GU_Primitive() {}
    virtual ~GU_Primitive() {}

    // Converts to parms.toType and removes this primitive (into the
    // parameters' delete group when there is one, else at once); the new
    // primitive or null (this one then stays). Source points go to
    // pointGroup when given.
    virtual GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *pointGroup) = 0;
    // The converted primitive; this one is kept.
    virtual GEO_Primitive *convertNew(GU_ConvertParms &parms) = 0;
    virtual GEO_Primitive *getPrimitive() = 0;
    // Adds this primitive's normal into the three floats at byte offset
    // `offset` of the point values of every point it uses.
    virtual void accumulateNormal(int offset) = 0;
    // Keeps the part on the side normal . P + distance >= 0. The default
    // keeps or removes prim whole by the corners of its bounding box.
    virtual void clip(UT_Vector3 &normal, float distance, int normalize, GEO_Primitive *prim,
                      GB_PrimitiveGroup *deleteGroup);
    // Non-zero when origin + t * direction hits for 0 <= t < tmax; writes
    // the distance, position, normal and parameters where pointers are
    // given.
    virtual int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &direction, float tmax,
                             float tolerance, float *t, UT_Vector3 *position, UT_Vector3 *normal,
                             int accurate = 0, float *u = nullptr, float *v = nullptr,
                             int ignored = 0) = 0;
    // Intersections with another primitive, as hit points on each side;
    // the hit count, -1 when this type does not intersect or the query
    // failed. The query polls interrupt (null: it does not poll) and gives
    // -1 when it asks to stop.
    virtual int intersect(GU_Primitive &other, std::vector<UT_Vector4> &hitsThis,
                          std::vector<UT_Vector4> &hitsOther, float tolerance,
                          UT_Interrupt *interrupt = nullptr);
    // Intersection curves with another primitive, added to curves; the
    // query's result. Only spline surfaces intersect; others give 0. The
    // query polls interrupt (null: it does not poll) and gives -1 when it
    // asks to stop.
    virtual int intersectSurface(GU_Primitive *other, GU_CurveNetwork &curves, float tol,
                                 float step, int maxIter, int refine,
                                 UT_Interrupt *interrupt = nullptr);
    // The nearest pair of locations within maxDist; non-zero when found.
    // refine 1 minimises every pair of curve or surface pieces the search
    // reaches; 0 only polishes the pair found.
    virtual int minimumDistance(GU_Primitive *other, float maxDist, float *dist,
                                float *uThis = nullptr, float *vThis = nullptr,
                                float *uOther = nullptr, float *vOther = nullptr,
                                int refine = 0);
    // The nearest location to p within maxDist; non-zero when found, and
    // only then are dist, u and v written. tree, when given, is a tree over
    // this primitive that the caller holds (of the kind this query would
    // take: a polygon's edge runs, another primitive's ray intersector), so
    // that a run of queries shares one tree; null takes this primitive's.
    virtual int minimumDistanceToPoint(const UT_Vector3 &p, float maxDist, float *dist,
                                       float *u = nullptr, float *v = nullptr, int refine = 0,
                                       GU_RayIntersect *tree = nullptr);
    // -- Casting 3D faces onto a spline surface ---------------------------
    // A hit query of projectFace: the (u, v) of this surface that p falls
    // on, looking along dir where the query uses one; nonzero when found.
    using HitQuery = int (GU_Primitive::*)(const UT_Vector3 &p, float &u, float &v,
                                           const UT_Vector3 *dir);
    // Samples restFace and finds every sample's (u, v) with hit. A sample
    // counts only when hit finds it and the surface evaluates there; the
    // kept ones go to uvOut (cleared first) as (u, v, 0), in order. With
    // deformFace and dispOut, a kept sample's displacement is the deform
    // face's point minus the rest face's point of that sample (all four
    // components), at the kept sample's index. Faces of equal vertex
    // counts pair span by span, divs / vertices divisions a span; where
    // they do not (or their spans give different numbers of points) both
    // are sampled at divs + 1 even parameters over their ranges. The
    // number of samples written; 0 when this is not a spline surface or
    // divs is not positive.
    int projectFace(HitQuery hit, GEO_Face *restFace, int divs, const UT_Vector3 *dir,
                    std::vector<UT_Vector3> &uvOut, GEO_Face *deformFace,
                    std::vector<UT_Vector4> *dispOut);
    // projectFace with hitClosest.
    int projectFaceClosest(GEO_Face *restFace, int divs, std::vector<UT_Vector3> &uvOut,
                           GEO_Face *deformFace, std::vector<UT_Vector4> *dispOut);
    // projectFace with hitAlong along dir.
    int projectFaceAlong(GEO_Face *restFace, int divs, const UT_Vector3 &dir,
                         std::vector<UT_Vector3> &uvOut, GEO_Face *deformFace,
                         std::vector<UT_Vector4> *dispOut);
    // The (u, v) of the point of this primitive closest to p (no distance
    // limit); dir is not used. Nonzero when found.
    int hitClosest(const UT_Vector3 &p, float &u, float &v, const UT_Vector3 *dir);
    // The (u, v) where the ray from p along dir meets this primitive, else
    // where the ray along -dir does. Nonzero on a hit; 0 without dir.
    int hitAlong(const UT_Vector3 &p, float &u, float &v, const UT_Vector3 *dir);
    // -- End of casting 3D faces onto a spline surface --------------------

    virtual GU_DisplayCache *getDisplayCache() { return nullptr; }
    virtual int buildDisplayCache(GU_CacheRequest &) { return 0; }
    virtual GU_RayIntersect *getRayCache() { return nullptr; }
    virtual int buildRayCache() { return 0; }
    // The cached intersector (built first when the detail keeps caches),
    // or a new one that the caller deletes (*created = 1), or null.
    virtual GU_RayIntersect *getRayIntersector(int *created) = 0;
    virtual void freeCaches() {}
    virtual void notifyTranslate(int, const UT_Vector3 &) {}
    virtual void notifyTransform(int, const UT_Matrix4 &, int) {}
    virtual void notifyPointGroup(int, const GB_PointGroup *) {}
    virtual void notifyPoint(int, const GEO_Point *) {}
    virtual void notify(int) {}

    // Scales v to unit length unless its squared length is at most the
    // smallest normal float or exactly 1 (a zero vector stays zero). In
    // the header: the normal loops call it once a face.
    static void normalizeUnlessTiny(UT_Vector3 &v)
    {
        const float s = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
        if (s > FLT_MIN && s != 1.0f) {
            const float k = 1.0f / std::sqrt(s);
            v.x() *= k;
            v.y() *= k;
            v.z() *= k;
        }
    }
    // Adds a face's normal n to the float triple at offset of each of its
    // count points' values (a point without values is passed over): the
    // face's share of its points' normal sums. A template so that the
    // header needs no point class; in the header, as the normal loops call
    // it once a face.
    template <typename Point>
    static void addToPointSums(Point *const *pts, int count, int offset, const UT_Vector3 &n)
    {
        for (int i = 0; i < count; i++) {
            if (!pts[i]->getData().data())
                continue;
            float *f = pts[i]->getData().floatAt(offset);
            f[0] += n.x();
            f[1] += n.y();
            f[2] += n.z();
        }
    }
    // Adds made to every primitive group that holds src (both in one
    // utility detail).
    static void joinSourceGroups(const GEO_Primitive &src, GEO_Primitive *made);
    // The ray against prim's bounding box: on a hit (1) the distance, the
    // position and the box face normal where pointers are given; 0 leaves
    // them alone.
    static int boxPick(const GEO_Primitive &prim, const UT_Vector3 &org, const UT_Vector3 &dir,
                       float tmax, float *dist, UT_Vector3 *pos, UT_Vector3 *nml);

protected:
    // The body of getRayIntersector: the ray cache (built first when gdp
    // keeps primitive caches), else a new tree over this primitive alone
    // (*created = 1, the caller deletes it).
    GU_RayIntersect *cachedRayIntersector(GU_Detail *gdp, int *created);
    // A new tree over this primitive alone; polyEdges 1 takes a polygon as
    // runs of edges.
    GU_RayIntersect *newRayIntersector(int polyEdges = 0);

private:
    GU_Primitive(const GU_Primitive &) = delete;
    GU_Primitive &operator=(const GU_Primitive &) = delete;
};

// The utility interface of prim; null for a null primitive or one that has
// none.
GU_Primitive *GUprimitive(GEO_Primitive *prim);
