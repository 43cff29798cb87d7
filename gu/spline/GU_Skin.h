// The options of a skin through cross-sections.
#pragma once

class GB_PrimitiveGroup;
class GEO_Primitive;
class UT_Interrupt;

// Connectivity, order across the sections, wrapping, shape preservation
// and the section group of GU_Detail::applySkin.
class GU_SkinParms {
public:
    GU_SkinParms() {}

    // Mesh connectivity of the result (0 rows, 1 columns, 2 rows and
    // columns, 3 triangles, 4 quadrilaterals, 5 alternating triangles).
    int surfType = 4;
    // Order across the sections; 0 chooses it from the section count.
    int vOrder = 4;
    // Wrapping across the sections: 0 off, 1 on, 2 when the first section
    // is closed.
    int vWrap = 0;
    // Interpolate the sections instead of using them as control rows.
    int preserveShape = 0;
    // The sections; null takes every face (or every hull) of the detail.
    GB_PrimitiveGroup *uGroup = nullptr;
    // What the skin polls (null: not polled); a cook passes its own.
    UT_Interrupt *interrupt = nullptr;
};

// The most control vertices one skin may make (rows x columns); larger
// requests from synth geometry are refused before anything is allocated.
enum : long long { GU_SKIN_MAX_VERTICES = 1LL << 22 };

// Message codes of the "GU" family used by the skins.
enum GU_SkinError {
    GU_SKIN_ERR_EMPTY = 0,      // warning: no rows or columns
    GU_SKIN_ERR_TYPES = 23,     // sections that cannot be skinned
    GU_SKIN_ERR_WRAP = 24,      // wrapping with fewer than 3 rows
    GU_SKIN_ERR_BUILD = 27,     // the builder refused the sizes or orders
    GU_SKIN_ERR_SINGULAR = 45,  // singular interpolation system
};

// An interrupted build is reported as the cook's interruption ("OP" 5),
// so that no partial surface passes for a finished one.
enum { GU_SKIN_INTERRUPTED_CODE = 5 };

// The skin driver's options: a skin through uGroup, or a Gordon surface
// with vGroup; the sections are deleted unless kept, and a mesh result
// becomes polygons on request.
class GU_SkinNetworkParms : public GU_SkinParms {
public:
    GU_SkinNetworkParms() {}

    int keepPrimitives = 0;
    int outputPolygons = 0;
    // The V family of a network; null makes a plain skin.
    GB_PrimitiveGroup *vGroup = nullptr;
};

// 0 for a curve whose knots are not finite and non-decreasing or whose
// control points are not finite (such curves cannot be skinned); 1
// otherwise.
int GUskinBasisUsable(const GEO_Primitive *prim);
