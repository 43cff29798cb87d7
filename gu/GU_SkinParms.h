// The skin request: the options of a skin through cross-sections, and the
// skin driver's options on top of them. The selections read it too (their
// surfaces across selected elements take its connectivity and its wrap).
#pragma once

class GB_PrimitiveGroup;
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
