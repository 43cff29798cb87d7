// Tracing a face's samples onto a surface along a vector: rays are sent
// from every sample along the direction (the forward track) and against it
// (the backward track), and the hits are gathered into open (u, v)
// polygons in a scratch detail. Where a track misses, changes orientation
// or jumps further than the gap, its polygon ends; the ends are refined
// toward the crossing, the two tracks' pieces are joined where they meet,
// and ends on the domain's edge are carried onto it.
//
// The surface is reached only through GU_ProjectIntersector, so that the
// tracing runs against any intersector (an analytic one in the tests).
#pragma once

#include "math/UT_BoundingRect.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <vector>

class GEO_Face;
class GEO_PrimPoly;
class GU_Detail;

// One ray query against the surface.
class GU_ProjectIntersector {
public:
    virtual ~GU_ProjectIntersector() = default;
    // Sends a ray from `from` along `dir` (unit length), accepting hits at
    // a distance of at least nearLimit. Returns 1 with the hit's (u, v) and
    // orientation dir · (Su × Sv) (Su, Sv: the surface's rates of change
    // along u and v at the hit), or 0 when nothing is hit.
    virtual int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, float nearLimit,
                        float &u, float &v, float &orientation) = 0;
};

class GU_ProjectTracker {
public:
    // The largest (u, v) step that still continues a polygon is gap; the
    // domain is the surface's valid (u, v) rectangle. face gives positions
    // between samples (divisions per span, as the samples were taken);
    // polygons are made in dest.
    GU_ProjectTracker(GU_ProjectIntersector &rays, const GEO_Face &face, int divisions,
                      float gap, const UT_BoundingRect &domain, GU_Detail &dest);

    // Traces count samples (the face sampled from the start of its valid
    // interval) along dir and -dir. Returns the number of polygons the
    // tracks completed on the way; every polygon left is in dest.
    int projectSamples(const UT_Vector4 *samples, int count, const UT_Vector3 &dir, int closed);

    // Samples the face over its valid interval with divisions per span into
    // samples. Returns the number of samples, or -1 when the face gives
    // none or would give more than a spline surface's conversion may make
    // (divisions come from synth parameters).
    static int sampleFace(const GEO_Face &face, int divisions, std::vector<UT_Vector4> &samples);

    // Adds a point on the domain's edge at one end of the polygon when the
    // edge lies within tol (at most 0.05) along its end segment. Returns 1
    // when a point was added.
    static int extendToDomainBoundary(GEO_PrimPoly &poly, float tol, int atStart,
                                      const UT_BoundingRect &domain);

private:
    struct Track {
        GEO_PrimPoly *current = nullptr;
        GEO_PrimPoly *first = nullptr;  // kept on a closed face only
        int continuous = 0;             // the track has not broken around a closed face
        int start = -2;                 // sample at which the current polygon began
        float orientation = 0;
        UT_Vector3 dir;
        float nearLimit = 0;
    };

    GEO_PrimPoly *projectSample(int i, const UT_Vector3 &pos, Track &t, int firstSample);
    int refineProjectionEnd(GEO_PrimPoly &poly, int atStart, int i, float orientation,
                            const Track &t);
    void joinProjectionTracks(int i, GEO_PrimPoly *a, GEO_PrimPoly *b);
    void finishProjectionTrack(Track &t);
    void mergeProjectionPolygons(GEO_PrimPoly *a, GEO_PrimPoly *b);

    GEO_PrimPoly *startPolygon(float u, float v);
    // Forgets the polygon (first-polygon references, tracks) and deletes it
    // once the current step is over, so that its address is not handed to
    // a new polygon while the step still compares polygons.
    void dropPolygon(GEO_PrimPoly *p, int andPoints);
    void flushDropped();
    int isDropped(const GEO_PrimPoly *p) const;
    float sampleParameter(int i) const;

    GU_ProjectIntersector &myRays;
    const GEO_Face &myFace;
    int myDivisions;
    float myGap;
    UT_BoundingRect myDomain;
    GU_Detail &myDest;
    float myFaceStart = 0;
    Track myForward, myBackward;
    int myCompleted = 0;
    std::vector<std::pair<GEO_PrimPoly *, int>> myDropped;
};
