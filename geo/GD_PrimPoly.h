// The polygon of the trim domain: 2D points joined by straight edges, open
// or closed, vertex i at parameter i.
#pragma once

#include "geo/GD_Primitive.h"

class GD_PrimPoly : public GD_Face {
public:
    explicit GD_PrimPoly(GD_Detail *owner) : GD_Face(owner) {}

    // A new polygon of n vertices in the detail, with new points when
    // appendPoints is set.
    static GD_PrimPoly *build(GD_Detail *d, int n, int closed, int appendPoints);
    // Asked of a polygon that exists already, building makes nothing and
    // answers 0.
    int build(int, int, int) { return 0; }

    unsigned getTypeId() const override { return GD_PRIMPOLY; }
    // Linear along the edges; parameters past the end extrapolate along the
    // last edge. The weight plays no part: the third coordinate is 1.
    int evaluate(float u, UT_Vector3 &out, int deriv = 0, int hint = -1) const override;
    int getOrder() const override { return 2; }
    GD_TrimLoop *makeTrimLoop(float u0, float u1) override;
    int getSpanCount() const override { return getVertexCount(); }
    int loadBasis(std::istream &, int) override { return 0; }
};
