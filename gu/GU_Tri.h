// The triangle fan and strip of the utility detail.
#pragma once

#include "geo/GEO_Tri.h"
#include "gu/GU_PrimShell.h"

class GU_PrimTriFan : public GU_PrimShell<GEO_PrimTriFan> {
public:
    explicit GU_PrimTriFan(GEO_Detail *owner) : GU_PrimShell<GEO_PrimTriFan>(owner) {}
};

class GU_PrimTriStrip : public GU_PrimShell<GEO_PrimTriStrip> {
public:
    explicit GU_PrimTriStrip(GEO_Detail *owner) : GU_PrimShell<GEO_PrimTriStrip>(owner) {}
};
