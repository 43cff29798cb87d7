// The polygon: a face whose vertices are joined by straight edges, closed
// for a filled polygon and open for a polyline.
#pragma once

#include "geo/GEO_Face.h"

class GEO_PrimPoly : public GEO_Face {
public:
    explicit GEO_PrimPoly(GEO_Detail *owner) : GEO_Face(owner) {}

    unsigned getTypeId() const override { return GEOPRIMPOLY; }
    int isDegenerate() const override { return GEO_Face::isDegenerate() ? 1 : 0; }
    int evaluateInteriorPoint(UT_Vector4 &out, float u, float v) const override;
    int evaluateInteriorPointWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                                            const GB_AttribOffsetList &list, float u,
                                            float v) const override;
    int getOrder() const override { return 2; }
    int getVertexPosition(int i, UT_Vector4 &out) const override;
    int unwrap(int newPoint = 0) override;
    int refineToCount(int target, int start, int end) override;
    int translateAt(float r, const UT_Vector3 &delta, const GB_AttribOffsetList *list,
                    float insert) override;
    int attach(GEO_Face *other, int blend, float bias, float cut,
               GB_PointGroup *leftovers) override;
    GD_Primitive *buildTrimCurve(GD_Detail *trim, int copyPositions) const override;
    int getBreakCount() const override { return getVertexCount(); }
    int loadExtra(std::istream &, int) override { return 0; }
    // A class below that reads more in loadExtra or checks more in
    // validateLoad answers null.
    GEO_Face *castToPlainRecordFace() override { return this; }
    // A polygon has no basis to follow its vertices: many go in one pass.
    using GEO_Face::deleteVerticesWhere;

    // The index k in [start, end) of the longest edge (vertex k to vertex
    // k + 1, wrapping); -1 (and a length of -1) for an empty range.
    int findLongestEdge(float &lengthSquared, int start, int end) const;
};
