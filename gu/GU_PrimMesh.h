// The mesh of the utility detail: the builder that generators and surface
// tools append meshes through, and the conversion of a mesh into polygons
// or into another mesh. Conversion into spline surfaces answers null until
// the spline surface classes exist.
#pragma once

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_PrimShell.h"

class GU_Detail;

// The largest vertex grid a mesh builder accepts (rows x columns). Grids
// come from synth parameters, so the count is bounded before anything is
// allocated.
enum : long long { GU_MESH_MAX_VERTICES = 1LL << 22 };

class GU_PrimMesh : public GU_PrimShell<GEO_PrimMesh> {
public:
    explicit GU_PrimMesh(GEO_Detail *owner) : GU_PrimShell<GEO_PrimMesh>(owner) {}

    // Appends a mesh of rows x cols vertices to the detail; with
    // appendPoints every vertex gets a new point, row by row. Null when the
    // grid cannot be made (the detail then holds no new primitive).
    static GU_PrimMesh *build(GU_Detail *detail, int rows, int cols, int surfaceType, int wrapU,
                              int wrapV, int appendPoints);
    // Sizes and fills the grid; 1, or 0 when the sizing failed (the mesh
    // is then deleted from its detail).
    int buildGrid(int rows, int cols, int surfaceType, int wrapInU, int wrapInV, int appendPoints);

    // -- GU_Primitive -----------------------------------------------------
    GEO_Primitive *convert(GU_ConvertParms &parms, GB_PointGroup *deletePoints) override;
    GEO_Primitive *convertNew(GU_ConvertParms &parms) override;
    GEO_Primitive *getPrimitive() override { return this; }

    // The shared body of convert (replace 1: the result uses this mesh's
    // points) and convertNew (replace 0: it works on a copy).
    GEO_Primitive *convertMesh(GU_ConvertParms &parms, int replace);

private:
    GEO_Primitive *convertToPolygons(GU_ConvertParms &parms, int replace);
    void joinGroups(GEO_Primitive *to, const GU_ConvertParms &parms);
};
