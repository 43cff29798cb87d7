// The mesh of the utility detail.
#pragma once

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_PrimShell.h"

class GU_PrimMesh : public GU_PrimShell<GEO_PrimMesh> {
public:
    explicit GU_PrimMesh(GEO_Detail *owner) : GU_PrimShell<GEO_PrimMesh>(owner) {}
};
