// The Bezier surface of the utility detail. Its conversion, normals and
// ray test come later; until then the utility slots answer "nothing done".
#pragma once

#include "geo/GEO_PrimBezierMesh.h"
#include "gu/GU_PrimShell.h"

class GU_PrimBezierMesh : public GU_PrimShell<GEO_PrimBezierMesh> {
public:
    explicit GU_PrimBezierMesh(GEO_Detail *owner) : GU_PrimShell<GEO_PrimBezierMesh>(owner) {}
};
