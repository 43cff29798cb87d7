// Steps the circle and tube builders share: the bound on what a build may
// make, dropping an abandoned build, placing the unit shape by the build
// record's transform, texture on the new primitives only, the exact
// rational quarter arc, the ray taken into a transform primitive's local
// space, and the attribute hand-over of a conversion.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <vector>

class GB_PointGroup;
class GEO_Detail;
class GEO_Hull;
class GEO_Point;
class GEO_Primitive;
class GEO_TransformPrim;
class GU_ConvertParms;
class GU_Detail;
class UT_Interrupt;

// The most points (or vertices) one circle, tube or cap build may make.
// Divisions, rows and columns come from synth parameters, so the count is
// checked against this before anything is reserved.
enum : long long { GU_QUADRIC_MAX_POINTS = 1LL << 22 };

// Removes the primitives from firstPrim and the points from firstPoint to
// the ends of their lists.
void GUquadricDropFrom(GEO_Detail &gdp, unsigned firstPoint, unsigned firstPrim);

// Points from firstPoint on: position times the 3x3 part plus the
// translation row (w kept). With label and interrupt set the pass runs as
// an operation of that name on interrupt, polled every 256 points; false
// when it was interrupted (the points after the interruption are not
// moved).
bool GUquadricTransformFrom(GEO_Detail &gdp, unsigned firstPoint, const UT_Matrix4 &m,
                            const char *label = nullptr, UT_Interrupt *interrupt = nullptr);

// Texture coordinates by projection for the primitives from firstPrim on;
// what the detail held before keeps its coordinates. Polls interrupt (null:
// does not poll).
void GUquadricTextureFrom(GU_Detail &gdp, unsigned firstPrim, int projection, int attribClass,
                          int fixFaces, UT_Interrupt *interrupt);

// How the hull interpolation places the mesh's points in parameter space,
// as its method arguments take it.
enum GU_QuadricFitParameters : int {
    GU_QUADRIC_FIT_UNIFORM = 0, // tori
    GU_QUADRIC_FIT_CHORD = 1    // tubes and spheres
};
static_assert(GU_QUADRIC_FIT_UNIFORM == 0 && GU_QUADRIC_FIT_CHORD == 1,
              "the hull interpolation's parameterisation methods");

// The imperfect spline forms of tubes, spheres and tori: a non-rational
// surface of type (NURB or Bezier) and the given orders through the points
// of the mesh, with averaged knots and the parameters in both directions,
// on new points; null when it cannot be made (the mesh stays, and nothing
// else is left). Polls interrupt (null: does not poll).
GEO_Primitive *GUquadricInterpolateHull(GU_Detail &gdp, GEO_Hull &mesh, int type, int orderU,
                                        int orderV, int surfaceType,
                                        GU_QuadricFitParameters parameters,
                                        UT_Interrupt *interrupt);

// The first `degree` control points of the quarter circle from (1, 0) to
// (0, 1) as a rational Bezier of that degree (at least 1): the quadratic
// arc with middle weight cos(pi/4) raised by degree elevation. Each entry
// is (x, y, 0, w) with x and y already divided by the weight w. Quarter
// turns of these give the full circle of 4 * degree control points.
void GUquarterArc(int degree, std::vector<UT_Vector4> &out);

// The ray in prim's canonical space: the origin as a point and the
// direction as a vector through the inverse of the full transform, the
// local direction made unit length with its length in L, and the inverse
// kept for normals. False when the transform cannot be inverted or the
// local direction is zero.
struct GU_QuadricRay {
    double o[3], d[3], L;
    UT_Matrix4 inv;
    bool set(const GEO_TransformPrim &prim, const UT_Vector3 &origin, const UT_Vector3 &dir);
    // A canonical normal through the inverse transpose of the 3x3 part.
    UT_Vector3 normal(double x, double y, double z) const;
    // The outputs of a hit at parameter tw along the caller's direction
    // with the canonical normal (nx, ny, nz); null outputs are skipped.
    void report(const UT_Vector3 &origin, const UT_Vector3 &dir, double tw, double nx, double ny,
                double nz, float *t, UT_Vector3 *position, UT_Vector3 *nml) const;
};

// Appends a transform primitive of the type on centre (its matrix the 3x3
// part of m, the point left where it is) or, without one, on a new point
// placed by the full transform; null when it cannot be made.
GEO_TransformPrim *GUquadricAppend(GU_Detail &gdp, unsigned type, GEO_Point *centre,
                                   const UT_Matrix4 &m);

// Removes src after a conversion made something: into the conversion's
// delete group when it has one, else at once (with its centre point when
// usedPoints is null); the centre point joins usedPoints when given.
void GUquadricRetire(GEO_Primitive &src, GU_ConvertParms &parms, GB_PointGroup *usedPoints);
