// Ray intersection, clipping and the editing operations of polygons.
// (Bodies follow with the polygon geometry operations.)
#include "gu/GU_PrimPoly.h"

#include "gu/GU_Detail.h"
#include "util/UT_BitArray.h"

void
GU_PrimPoly::clip(UT_Vector3 &, float, int, GEO_Primitive *, GB_PrimitiveGroup *)
{
}

void
GU_PrimPoly::clipByPlane(UT_Vector3 &, float, int, GB_PrimitiveGroup *, GB_PrimitiveGroup *)
{
}

void
GU_PrimPoly::clipWorker(UT_Vector3 &, float, int, GEO_Primitive *, GB_PrimitiveGroup *, int,
                        GB_PrimitiveGroup *, GB_PrimitiveGroup *)
{
}

int
GU_PrimPoly::intersectRay(const UT_Vector3 &, const UT_Vector3 &, float, float, float *,
                          UT_Vector3 *, UT_Vector3 *, int, float *, float *, int)
{
    return 0;
}

int
GU_PrimPoly::intersect(GU_Primitive &, std::vector<UT_Vector4> &, std::vector<UT_Vector4> &,
                       float)
{
    return -1;
}

int GU_PrimPoly::isPlanar(float) const { return 0; }
int GU_PrimPoly::openAt(float) { return -1; }
GEO_PrimPoly *GU_PrimPoly::extractRange(float, float, int *, int *, int) { return nullptr; }
int GU_PrimPoly::deleteEdges(const UT_BitArray &, GEO_PrimPoly **) { return -1; }
void GU_PrimPoly::projectionAxes(const UT_Vector3 &, int *a, int *b) { *a = 0; *b = 1; }
float GU_PrimPoly::planeHitParameter(const UT_Vector3 &, const UT_Vector3 &, const UT_Vector3 &, float) { return 0; }
int GU_PrimPoly::intersectTriangle(const GEO_PrimPoly &, const UT_Vector3 &, const UT_Vector3 &, float, float *, UT_Vector3 *) { return 0; }
int GU_PrimPoly::intersectQuad(const GEO_PrimPoly &, const UT_Vector3 &, const UT_Vector3 &, float, float *, UT_Vector3 *) { return 0; }
