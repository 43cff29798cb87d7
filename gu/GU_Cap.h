// The end-cap request that every tube build and every cap operation takes:
// a cap type, divisions and scale per side of a hull (its first and last
// row, its first and last column), with a shape-keeping flag for each
// direction. A face has only the two U sides (its start and its end).
// The caps themselves are made by GU_Detail::buildEndCaps and
// GU_Detail::buildFaceCaps (GU_Cap.cpp).
#pragma once

// The kinds of cap of one side.
enum GU_CapType {
    GU_CAP_NONE = 0,
    GU_CAP_FACETED = 1,    // a flat face on copies of the boundary points
    GU_CAP_SHARED = 2,     // a flat face on the boundary points themselves
    GU_CAP_ROUNDED = 3,    // rows (columns) bending the boundary into a dome
    GU_CAP_TANGENTIAL = 4  // rows (columns) running on along the boundary tangents
};

// The sides of a hull, in the order they are capped.
enum GU_CapSide {
    GU_CAP_FIRST_U = 0,    // the first row
    GU_CAP_LAST_U = 1,     // the last row
    GU_CAP_FIRST_V = 2,    // the first column
    GU_CAP_LAST_V = 3      // the last column
};

// The most rows or columns one rounded cap may add. Divisions come from
// synth parameters; the new vertices are also bounded by the builders'
// point limit before any row is inserted.
enum { GU_CAP_MAX_DIVISIONS = 1 << 16 };

struct GU_CapParms {
    GU_CapParms();

    int type[4];            // GU_CapType per GU_CapSide
    int preserveShapeU;     // rounded caps of the U sides keep the spline shape
    int divisions[4];       // rounded caps: rows (columns) added per side
    int preserveShapeV;
    float scale[4];         // rounded caps: the dome's height per side

    // 1 when some side asks for a cap.
    int any() const { return type[0] || type[1] || type[2] || type[3]; }
};
