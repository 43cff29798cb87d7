// The NURB curve of the utility detail. Its conversion, display and ray
// test come later; until then the utility slots answer "nothing done".
#pragma once

#include "geo/GEO_PrimNURBCurve.h"
#include "gu/GU_PrimShell.h"

class GU_PrimNURBCurve : public GU_PrimShell<GEO_PrimNURBCurve> {
public:
    explicit GU_PrimNURBCurve(GEO_Detail *owner) : GU_PrimShell<GEO_PrimNURBCurve>(owner) {}
};
