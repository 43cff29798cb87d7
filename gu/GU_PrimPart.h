// The particle system of the utility detail.
#pragma once

#include "geo/GEO_PrimPart.h"
#include "gu/GU_PrimShell.h"

class GU_PrimPart : public GU_PrimShell<GEO_PrimPart> {
public:
    explicit GU_PrimPart(GEO_Detail *owner) : GU_PrimShell<GEO_PrimPart>(owner) {}
};
