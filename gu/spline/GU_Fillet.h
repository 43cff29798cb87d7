// Fillets: connecting curves between consecutive faces and connecting
// surfaces between consecutive hulls of a group, optionally closed into a
// loop, all made towards one target primitive, matched to the inputs and
// cutting the inputs back where the fillets attach.
#pragma once

#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

class GB_PrimitiveGroup;
class GEO_Hull;
class GEO_Primitive;
class GU_Detail;
class UT_Interrupt;

// The options of GU_Detail::fillet (copied at the start of a call).
struct GU_FilletParms {
    int inU = 1;           // 1: along U (hulls attach at a column); 0: V
    int filletType = 0;    // 0 free-form, 1 convex, 2 circular
    int primType = 0;      // 0: the left primitive's type; 0x11, 0x22, 0x44
    int order = 4;         // order of the fillet in the fillet direction
    float leftU = 1.0f;    // unit attachment on the left primitive
    float rightU = 0.0f;   // unit attachment on the right primitive
    float leftStart = 0.0f; // covered range across the fillet direction
    float leftEnd = 1.0f;
    float rightStart = 0.0f;
    float rightEnd = 1.0f;
    float leftScale = 1.0f;  // handle length factors (sign: direction)
    float rightScale = 1.0f;
    float leftOffset = 0.0f; // added to the handle lengths
    float rightOffset = 0.0f;
    int seamless = 1;      // hulls: keep the matched copies of the inputs
    int cut = 0;           // cut the inputs back at the attachments
    int loop = 0;          // also fillet the last primitive to the first
    GEO_Primitive *target = nullptr;   // every member filleted to this one
    GB_PrimitiveGroup *group = nullptr; // members in list order; null: all
    UT_Interrupt *interrupt = nullptr;  // polled (null: not); a cook's own
};

// Message codes of the "GU" family used by the fillet.
enum GU_FilletError {
    GU_FILLET_ERR_KIND = 51,    // not all faces or all hulls
    GU_FILLET_ERR_PARTIAL = 52, // one primitive partially filleted to itself
};

enum GU_FilletType { GU_FILLET_FREEFORM = 0, GU_FILLET_CONVEX = 1, GU_FILLET_CIRCULAR = 2 };

// Type masks of the built primitives: faces in the low four bits, hulls in
// the next four.
enum : int { GU_FILLET_FACES = 0x0f, GU_FILLET_HULLS = 0xf0 };

// The two inner control vertices of a fillet from the end positions and
// rates of change; the flags tell whether each handle points against its
// primitive's direction of increasing parameter.
void GUfilletHandles(const UT_Vector4 &leftTangent, const UT_Vector4 &rightTangent,
                     const UT_Vector4 &leftPos, const UT_Vector4 &rightPos,
                     UT_Vector3 *leftHandle, UT_Vector3 *rightHandle, int *leftFlag,
                     int *rightFlag, float leftScale, float rightScale, float leftOffset,
                     float rightOffset, int filletType);
// The fillet curve between two faces; null when the type builds nothing.
GEO_Primitive *GUfilletFaces(GU_Detail *gdp, const GU_FilletParms &parms, GEO_Primitive *left,
                             GEO_Primitive *right, int *leftFlag, int *rightFlag);
// The fillet surface between two hulls; a temporary NURB surface goes into
// *deleteGroup (made when null). Null when nothing was built.
GEO_Primitive *GUfilletHulls(GU_Detail *gdp, const GU_FilletParms &parms, GEO_Primitive *left,
                             GEO_Primitive *right, int *leftFlag, int *rightFlag, int partial,
                             GB_PrimitiveGroup **deleteGroup);
// The existing column (inU) or row of a hull nearest unit position u
// (the Greville position of each line); -1 for an empty hull.
int GUhullIndexAt(const GEO_Hull *hull, float u, int inU);
