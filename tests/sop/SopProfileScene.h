// Geometry for the project and profile operators' tests: flat bicubic
// NURB surfaces (one span, domain 0 .. 1 both ways), square faces, and
// the reading of a surface's profiles.
#pragma once

#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"

namespace profilescene {

// A flat surface over [x0, x0 + w] x [y0, y0 + h] at height z: u runs
// along x, v along y.
inline GEO_PrimNURBMesh *surface(GU_Detail &d, float x0, float y0, float w, float h, float z)
{
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            (*mesh)(r, c).getPt()->setPos(
                UT_Vector4(x0 + w * float(c) / 3, y0 + h * float(r) / 3, z, 1));
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
    mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
    return mesh;
}

// A closed square face of side s with its lower corner at (x, y), height z.
inline GEO_PrimPoly *square(GU_Detail &d, float x, float y, float s, float z)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
    const float c[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    for (unsigned i = 0; i < 4; i++)
        p->getVertex(i).getPt()->setPos(UT_Vector4(c[i][0], c[i][1], z, 1));
    return p;
}

// The spline surfaces of d, in order.
inline std::vector<GEO_SplineSurface *> surfaces(const GU_Detail &d)
{
    std::vector<GEO_SplineSurface *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (auto *s = dynamic_cast<GEO_SplineSurface *>(d.primitive(i)))
            out.push_back(s);
    return out;
}

inline unsigned profileCount(const GEO_SplineSurface &s)
{
    return s.hasProfiles() ? s.getProfiles()->numProfileCurves() : 0;
}

// The points of profile k of s, as (u, v).
inline std::vector<UT_Vector3> profilePoints(const GEO_SplineSurface &s, unsigned k)
{
    std::vector<UT_Vector3> out;
    const GEO_Profiles *p = s.getProfiles();
    if (!p || k >= p->numPrimitives())
        return out;
    const GD_Primitive *prim = p->primitive(k);
    for (int i = 0; i < prim->getVertexCount(); i++)
        out.push_back(static_cast<const GD_Face *>(prim)->getPoint(unsigned(i))->pos());
    return out;
}

} // namespace profilescene
