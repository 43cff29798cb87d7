// Resampling of polygons into even segments: a new polygon whose points lie
// a fixed distance apart along the face (or in a straight line from the
// previous point), a fixed number per face, or a number per edge.
#pragma once

#include "math/UT_Vector4.h"

class GB_PrimitiveGroup;
class GEO_Face;
class GEO_PrimPoly;

// How distances are measured: in 3D, or along one axis only.
enum GU_ResampleMethod {
    GU_RESAMPLE_DIST = 0,
    GU_RESAMPLE_X = 1,
    GU_RESAMPLE_Y = 2,
    GU_RESAMPLE_Z = 3,
};

// The most points one resampled polygon may get: lengths and counts come
// from synth parameters and geometry, so the work is bounded up front.
enum : int { GU_RESAMPLE_MAX_POINTS = 1 << 22 };

struct GU_ResampleParms {
    GU_ResampleParms() = default;
    ~GU_ResampleParms() {}

    int chord = 0;       // 1: straight-line distance from the last new point
    int method = GU_RESAMPLE_DIST;
    int segments = 4;    // most new segments per face (per edge); < 0: no limit
    int keepLast = 0;    // end an open face on a copy of its last vertex
    float length = 0.1f; // distance between new points; edges: < 0 fixed count

    // The face's length by the method: the sum over its edges (the closing
    // one when closed) of the 3D length or of the coordinate's difference.
    float measure(const GEO_Face &face) const;
    // The new polygon of even-length points, or null (fewer than 2
    // vertices, a length within 1e-5 of zero, not a number, or negative
    // along the face, or more points than GU_RESAMPLE_MAX_POINTS). A chord
    // takes a negative length by its size. A degenerate result joins deleteGroup
    // when one is given. refused, when given, is set when the face was
    // left alone because its result would pass the point bound or could
    // not be made.
    GEO_PrimPoly *resample(GEO_Face &face, GB_PrimitiveGroup *deleteGroup,
                           bool *refused = nullptr) const;
    // The new polygon with every edge split into even pieces, or null.
    GEO_PrimPoly *resampleEdges(GEO_Face &face, GB_PrimitiveGroup *deleteGroup,
                                bool *refused = nullptr) const;
};

// The point at distance r from cur on the segment a -> b: along the face
// (alongFace) r is measured from a, and a segment too short moves cur to b
// and shortens r; as a chord the first crossing of the sphere of radius r
// around cur wins. 1 with out and the fraction f of the segment, else 0.
int GUresampleStep(UT_Vector4 &cur, float &r, const UT_Vector4 &a, const UT_Vector4 &b,
                   UT_Vector4 &out, int method, int alongFace, float &f);
// The pieces a measure m makes at length, at most limit when limit >= 1,
// at least 1.
int GUresampleSegments(float m, float length, int limit);
float GUresampleDistance2(const UT_Vector4 &a, const UT_Vector4 &b);
