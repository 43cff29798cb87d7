// The circle, sphere and tube of the utility detail.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_PrimCircle.h"
#include "gu/GU_PrimShell.h"
#include "gu/GU_PrimSphere.h"

class GU_PrimTube : public GU_PrimShell<GEO_PrimTube> {
public:
    explicit GU_PrimTube(GEO_Detail *owner) : GU_PrimShell<GEO_PrimTube>(owner) {}
};
