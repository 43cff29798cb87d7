// The NURB surface of the utility detail. Its conversion, normals and ray
// test come later; until then the utility slots answer "nothing done".
#pragma once

#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_PrimShell.h"

class GU_PrimNURBMesh : public GU_PrimShell<GEO_PrimNURBMesh> {
public:
    explicit GU_PrimNURBMesh(GEO_Detail *owner) : GU_PrimShell<GEO_PrimNURBMesh>(owner) {}
};
