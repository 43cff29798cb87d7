// The circle, sphere and tube of the utility detail.
#pragma once

#include "geo/GEO_TransformPrim.h"
#include "gu/GU_PrimShell.h"

class GU_PrimCircle : public GU_PrimShell<GEO_PrimCircle> {
public:
    explicit GU_PrimCircle(GEO_Detail *owner) : GU_PrimShell<GEO_PrimCircle>(owner) {}
};

class GU_PrimSphere : public GU_PrimShell<GEO_PrimSphere> {
public:
    explicit GU_PrimSphere(GEO_Detail *owner) : GU_PrimShell<GEO_PrimSphere>(owner) {}
};

class GU_PrimTube : public GU_PrimShell<GEO_PrimTube> {
public:
    explicit GU_PrimTube(GEO_Detail *owner) : GU_PrimShell<GEO_PrimTube>(owner) {}
};
