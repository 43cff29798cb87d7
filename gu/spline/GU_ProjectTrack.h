// Tracing a face's samples onto a surface along a vector: rays are sent
// from every sample along the direction (the forward track) and against it
// (the backward track), and the hits are gathered into open (u, v)
// polygons in a scratch detail. Where a track misses, changes orientation
// or jumps further than the gap, its polygon ends; the ends are refined
// toward the crossing, the two tracks' pieces are joined where they meet,
// and ends on the domain's edge are carried onto it.
//
// By minimum distance every sample goes to its closest point of the
// surface instead; the pieces break where that point jumps further than the
// gap.
//
// The surface is reached only through GU_ProjectIntersector and
// GU_ProjectNearest, so that the tracing runs against any surface query
// (analytic ones in the tests).
#pragma once

#include "math/UT_BoundingRect.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <vector>

class GEO_Face;
class GEO_PrimPoly;
class GU_Detail;
class UT_Interrupt;

// How the rays of one tracing query the surface: the same for every ray
// but the near limit (0 along the direction, the smallest normal float
// against it, so that a face lying on the surface is hit only forward).
struct GU_ProjectRay {
    float nearLimit = 0;
    int farthest = 0;        // the farthest hit counts instead of the nearest
    float tolerance = 0.01f;
    int option = 1;          // the ray query's option words, passed through
    int accurate = 0;
};

// One ray query against the surface.
class GU_ProjectIntersector {
public:
    virtual ~GU_ProjectIntersector() = default;
    // Sends a ray from `from` along `dir` (unit length), accepting hits at
    // a distance of at least ray.nearLimit. Returns 1 with the hit's (u, v)
    // and orientation dir · (Su × Sv) (Su, Sv: the surface's rates of
    // change along u and v at the hit), or 0 when nothing is hit.
    virtual int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray,
                        float &u, float &v, float &orientation) = 0;
};

// One closest-point query against the surface.
class GU_ProjectNearest {
public:
    virtual ~GU_ProjectNearest() = default;
    // The (u, v) of the surface's point closest to p within maxDist: 1, or
    // 0 when there is none.
    virtual int closestPoint(const UT_Vector3 &p, float maxDist, float &u, float &v) = 0;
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
    // The rays' mode, tolerance and options (the near limits are the
    // tracker's own).
    void setRay(const GU_ProjectRay &ray) { myRay = ray; }
    // The interrupt projectSamples polls every 64 samples (null: not
    // polled); a stop ends the tracing with the polygons made so far.
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }

    // Sends every one of count samples to its closest point of the surface
    // and gathers the (u, v) points into open polygons in dest, starting a
    // new one where a step reaches gap; ends left by a break are carried
    // onto the domain's edge, and on a closed face the last piece is joined
    // to the first (or closed when it is the only one). A sample without a
    // closest point, or landing within 1e-5 of the last point kept, adds
    // nothing. Returns the number of points added to dest, or -1 without
    // samples or when the operation could not start on interrupt (null: not
    // polled).
    static int projectMinimumDistance(GU_ProjectNearest &nearest, const UT_Vector4 *samples,
                                      int count, int closed, float gap,
                                      const UT_BoundingRect &domain, GU_Detail &dest,
                                      UT_Interrupt *interrupt = nullptr);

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
        GU_ProjectRay ray;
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
    // a new polygon while the step still compares polygons. Its points go
    // with the unused ones when the tracing ends.
    void dropPolygon(GEO_PrimPoly *p);
    void flushDropped();
    // Removes the points from index from on that no polygon uses.
    void removeUnusedPoints(unsigned from);
    int isDropped(const GEO_PrimPoly *p) const;
    float sampleParameter(int i) const;

    GU_ProjectIntersector &myRays;
    const GEO_Face &myFace;
    int myDivisions;
    float myGap;
    UT_BoundingRect myDomain;
    GU_Detail &myDest;
    int myFaceStart = 0;  // first span of the face's valid interval
    UT_Interrupt *myInterrupt = nullptr;
    Track myForward, myBackward;
    int myCompleted = 0;
    GU_ProjectRay myRay;
    std::vector<GEO_PrimPoly *> myDropped;
};
