// Align: primitives moved and turned so that chosen parametric positions
// of them meet, pairwise along a group or each onto a reference primitive.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Primitive;
class GU_Detail;
class UT_Interrupt;

struct GU_AlignParms {
    float bias = 0.5f;    // meeting point = (1 - bias) left + bias right
    float leftU = 0.5f;
    float leftV = 0.5f;
    float rightU = 0.5f;  // on the reference: the start of the spread
    float rightV = 0.5f;
    float rightEndU = 0.5f;
    float rightEndV = 0.5f;
    int individual = 1;   // 0: the whole group moves as one body
    int translate = 1;
    int rotate = 1;
    UT_Matrix4 transform; // applied in the local frame afterwards
    GEO_Primitive *reference = nullptr;
    GB_PrimitiveGroup *group = nullptr; // null: every primitive

    GU_AlignParms() { transform.identity(); }
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The pairwise alignment of parms->group without a reference.
void GUalignPairs(GU_Detail *gdp, GU_AlignParms *parms);
// The orthonormal frame in the tangent plane at unit (u, v); 0 without one.
int GUalignFrame(const GEO_Primitive *prim, float u, float v, UT_Vector3 *first,
                 UT_Vector3 *second);
// The turns about the two attachment points that bring the frames into
// line (either matrix may be null); 0 when a frame is missing.
int GUalignRotation(const GEO_Primitive *left, const GEO_Primitive *right, float bias,
                    float leftU, float leftV, float rightU, float rightV,
                    UT_Matrix4 *leftMatrix, UT_Matrix4 *rightMatrix);
// transform applied in the local frame at (u, v) to the points and to the
// primitive's own data.
void GUalignApplyTransform(GU_Detail *gdp, GEO_Primitive *prim, float u, float v,
                           const UT_Matrix4 *transform, const GB_PointGroup *points);
