// The magnet deformer's request: the points of a source detail move, in
// proportion to the density of each metaball of a magnet detail, by a
// transform applied inside that metaball (GU_Detail::magnet).
#pragma once

#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GU_Detail;
class UT_Interrupt;

struct GU_MagnetParms {
    const GU_Detail *source = nullptr; // the geometry before the magnet
    const GU_Detail *magnet = nullptr; // its meta primitives are the field
    // The operators' first menu entries: scale, rotate, translate; x, y, z.
    UT_TransformOrder order{UT_TransformOrder::SRT, UT_TransformOrder::XYZ};
    UT_Vector3 translate{0.0f, 0.0f, 0.0f};
    UT_Vector3 rotate{0.0f, 0.0f, 0.0f}; // degrees
    UT_Vector3 scale{1.0f, 1.0f, 1.0f};
    UT_Vector3 pivot{0.0f, 0.0f, 0.0f};
    int affectPosition = 1;
    int affectColour = 0;
    int affectNormals = 0;
    int affectVelocity = 0;
    // The points that may move, as a group of the detail being deformed
    // (numbered as the source, whose copy it is); null: every point.
    const GB_PointGroup *pointGroup = nullptr;
    // The magnets, a group of the magnet detail; null: every primitive.
    const GB_PrimitiveGroup *magnetGroup = nullptr;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// Where the magnet writes on the detail being deformed, and where it reads
// directions on the source: attribute offsets, -1 for an attribute that is
// not changed.
struct GU_MagnetAttribs {
    int position = 0; // 1 when positions move
    int colour = -1;
    int normal = -1;
    int sourceNormal = -1;
    int velocity = -1;
    int sourceVelocity = -1;
};
