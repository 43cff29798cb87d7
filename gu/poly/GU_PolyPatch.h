// Smooth patches over coarse control grids: every hull (mesh, NURB or
// Bezier surface) and every grid of faces is read as the control net of a
// uniform bicubic patch with a Cardinal or a uniform B-spline basis, and a
// finer mesh is sampled from it with a number of divisions per span.
#pragma once

#include <vector>

#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

class GB_AttribOffsetList;
class GB_PrimitiveGroup;
class GEO_Hull;
class GEO_Point;
class GEO_PointRefTable;
class GEO_Primitive;
class GU_Detail;
class GU_PrimMesh;
class UT_Interrupt;

// The request of GU_Detail::polyPatch. The three-way choices are 0 off,
// 1 on, 2 as the source primitive does.
class GU_PolyPatchParms {
public:
    GU_PolyPatchParms() {}
    ~GU_PolyPatchParms() {}

    int basis = 0;          // 0 Cardinal, 1 B-spline (others Cardinal)
    int connectivity = 4;   // mesh connectivity; 6 keeps the source's own
    int closeU = 2;
    int closeV = 2;
    int firstUClamp = 2;
    int lastUClamp = 2;
    int firstVClamp = 2;
    int lastVClamp = 2;
    int divisionsU = 4;
    int divisionsV = 4;
    int outputPolygons = 0;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// Connectivity value that keeps each source's own.
enum { GU_PATCH_INHERIT_CONNECTIVITY = 6 };

// What GU_Detail::polyPatch answers.
enum GU_PolyPatchResult {
    GU_PATCH_INTERRUPTED = -1, // the user stopped the sampling
    GU_PATCH_FAILED = 0,       // a source gave no mesh (too few rows/columns)
    GU_PATCH_DONE = 1,
    GU_PATCH_TOO_LARGE = 2     // an output mesh would pass the vertex limit
};

// Bits of GU_PolyPatch's flags.
enum GU_PolyPatchFlag : unsigned {
    GU_PATCH_WRAP_U = 0x1,
    GU_PATCH_CLAMP_FIRST_U = 0x2,
    GU_PATCH_CLAMP_LAST_U = 0x4,
    GU_PATCH_WRAP_V = 0x8,
    GU_PATCH_CLAMP_FIRST_V = 0x10,
    GU_PATCH_CLAMP_LAST_V = 0x20
};
static_assert(GU_PATCH_WRAP_U == 0x1 && GU_PATCH_CLAMP_LAST_V == 0x20,
              "patch flags keep their bit values");

// The patch of one source hull. It does not own the mesh it builds, which
// belongs to the detail once made.
class GU_PolyPatch {
public:
    GU_PolyPatch(GU_Detail *gdp, GEO_Hull *source, const GU_PolyPatchParms &parms);

    // Whether the extended net has at least 4 rows and 4 columns.
    bool isValid() const { return myRows >= 4 && myCols >= 4; }
    // Column (row) of the source for index i of the extended net; -1
    // outside it.
    int columnIndex(int i) const;
    int rowIndex(int i) const;
    // The point of row cell r, column cell c at v along the rows and u
    // along the columns; with a non-empty attribute list, out's listed
    // floats become the bilinear blend of the window's inner points. 0 for
    // a cell or parameter outside the patch.
    int evaluate(UT_Vector4 &pos, GEO_Point *out, int r, int c, float v, float u,
                 const GB_AttribOffsetList &attribs) const;
    // Makes the output mesh: a GU_PolyPatchResult (DONE, FAILED when a mesh
    // exists already, the net is too small or a sample failed, TOO_LARGE,
    // INTERRUPTED with the partly sampled mesh left in the detail).
    int build();
    // The output mesh, built first when there is none; null when none.
    GU_PrimMesh *getMesh();
    // The result of the last build.
    int lastResult() const { return myResult; }

    int rows() const { return myRows; }
    int cols() const { return myCols; }
    unsigned flags() const { return myFlags; }
    // The vertex count of the output mesh (never overflows).
    long long outputRows() const;
    long long outputCols() const;
    const UT_Matrix4 &basis() const { return myBasis; }

private:
    // Weights of t for the four control points of a window.
    void weights(float t, float w[4]) const;

    GU_Detail *myDetail;
    GEO_Hull *mySource;
    int myRows = 0;
    int myCols = 0;
    unsigned myFlags = 0;
    GU_PrimMesh *myMesh = nullptr;
    GU_PolyPatchParms myParms;
    UT_Matrix4 myBasis;
    int myResult = GU_PATCH_FAILED;
};

// The next row's point of a face grid: the lowest point number above point
// among the vertices of the last face in point's reference list that is
// not face (the list walked back from its end); the detail's point count
// when there is none.
int GUnextRowPoint(const GU_Detail *gdp, int point, const GEO_Primitive *face,
                   const GEO_PointRefTable &refs);
