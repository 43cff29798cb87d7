// One hull through faces that match one another: its rows are the faces,
// on the faces' own points.
#pragma once

class GB_PrimitiveGroup;
class UT_Interrupt;

// The options of GU_Detail::ruledSkin.
class GU_RuledSkinParms {
public:
    GU_RuledSkinParms() {}

    // Connectivity handed to the mesh builders (or written into hulls).
    int surfaceType = 4;
    // Wrapping along and across the faces: 0 open, 1 wrapped, 2 when the
    // first face is closed.
    int wrapAlong = 1;
    int wrapAcross = 0;
    // End interpolation along and across: 0 off, 1 on, 2 as the first
    // curve's basis has it.
    int endInterpAlong = 1;
    int endInterpAcross = 1;
    // Order across the faces; 0 chooses 4 for curves (the row count when
    // there are fewer than 4). Polygons ignore it.
    int orderAcross = 4;
    // Keep the source faces instead of deleting them.
    int keepSources = 0;
    // Turn a polygon-mesh result into polygons.
    int convertToPolygons = 0;
    // The faces; null for every primitive.
    const GB_PrimitiveGroup *group = nullptr;
    // What the skin and its caps poll (null: not polled): a cook passes
    // its context's.
    UT_Interrupt *interrupt = nullptr;
};

// "GU" message codes of the ruled skin.
enum GU_RuledSkinError {
    GU_RULED_WARN_EMPTY = 0,      // no rows or columns
    GU_RULED_ERR_TYPES = 23,      // a type that cannot be skinned
    GU_RULED_ERR_WRAP = 24,       // wrapping with fewer than 3 rows
    GU_RULED_ERR_ORDER = 25,      // order above the row count, or mixed orders
    GU_RULED_ERR_BUILD = 27,      // the hull cannot be built
    GU_RULED_ERR_MIXED = 28,      // faces of different types
    GU_RULED_ERR_COUNTS = 29      // faces of different vertex counts
};
