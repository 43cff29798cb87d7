// Creep: the points of a detail laid onto a path surface. The placed x and
// y of a point are the path's unit (u, v), its z the height along the
// path's normal; vector point attributes follow the bent surface.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

class GEO_Primitive;
class GU_Detail;
class UT_Interrupt;

struct GU_CreepParms {
    GEO_Primitive *path = nullptr;   // the path surface
    GU_Detail *source = nullptr;     // the detail whose points are placed
    int fill = 0;                    // fill the path with the source's box
    int keepProportions = 0;         // fill it keeping the proportions
    // The placement (rotate in degrees); written back when fill or
    // keepProportions is set.
    float translate[3] = {0, 0, 0};
    float rotate[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The placement matrix: scale, then rotate (x, y, z), then translate.
UT_Matrix4 GUcreepPlacement(const float translate[3], const float rotate[3],
                            const float scale[3]);

// The fill placement: the source's x-y box onto the unit square, centred.
void GUcreepFitFill(const GU_Detail *source, float translate[3], float rotate[3],
                    float scale[3]);

// Maps one position through xform onto the path (unit evaluator).
void GUcreepPoint(const UT_Vector4 &in, UT_Vector4 &out, const UT_Matrix4 &xform,
                  const GEO_Primitive *path, int wrapU, int wrapV);

// The keep-proportions placement; 1, or 0 when the source or the path has
// no area (the outputs are then partly written).
int GUcreepFitProportional(const GU_Detail *source, const GEO_Primitive *path,
                           float translate[3], float rotate[3], float scale[3]);

// The points themselves are placed by GU_Detail::creepPoints (gu/GU_Detail.h).
