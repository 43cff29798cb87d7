// The polygon mesh: a hull whose surface between the grid points is the
// bilinear blend of its corners.
#pragma once

#include "geo/GEO_Hull.h"

// Most members come as a U and V pair whose bodies only pass alongU, 1 or 0, to one private
// worker. A change to a worker therefore affects both directions.
class GEO_PrimMesh : public GEO_Hull {
public:
    explicit GEO_PrimMesh(GEO_Detail *owner) : GEO_Hull(owner) {}
    ~GEO_PrimMesh() override {}

    unsigned getTypeId() const override { return GEOPRIMMESH; }

    // Unit domain.
    int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const override;
    int evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, float u, float v, int du,
                               int dv) const override;
    using GEO_Hull::evaluate;
    using GEO_Hull::evaluateWithAttributes;

    int evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const override;
    // Returns the index of the inserted line, or of the line at the lower side of u when none was
    // inserted; -1 on failure.
    int moveUIsoparm(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float sharpness, float bias) override;
    int moveVIsoparm(float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float sharpness, float bias) override;
    int movePoint(float u, float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                  float uSharpness, float vSharpness, float uBias, float vBias) override;
    // Returns -1 if the meshes do not match. Given this mesh as other, it closes the mesh on
    // itself.
    int attachU(const GEO_Primitive *other, int blend, float weight, float bias, int spare,
                GB_PointGroup *seamPoints) override;
    int attachV(const GEO_Primitive *other, int blend, float weight, float bias, int spare,
                GB_PointGroup *seamPoints) override;
    void subdivideUSpans(int divisions) override;
    void subdivideUSpans(const GB_AttribOffsetList &list, int divisions) override;
    void subdivideVSpans(int divisions) override;
    void subdivideVSpans(const GB_AttribOffsetList &list, int divisions) override;
    // Nonzero newPoints gives the repeated end line points of its own instead of sharing those of
    // the first.
    int unrollU(int newPoints = 0) override;
    int unrollV(int newPoints = 0) override;
    // A positive cols is the total to reach and fails if it is below the present count; a negative
    // one is how many to add. A negative last means up to the final span.
    int refineColumns(int cols, int first, int last) override;
    int refineRows(int rows, int first, int last) override;
    // The piece extraction belongs to the utility layer's mesh; the base
    // mesh extracts nothing.
    void extractPiece(int, int, int, int, unsigned) override {}
    // The mesh has no data of its own around the vertices, so both hooks read nothing and report
    // success.
    int loadBeforeVertices(std::istream &, int) override { return 0; }
    int loadAfterVertices(std::istream &, int) override { return 0; }
    int isLoadValid() const override { return 1; }

    // maxLength2 is a squared length, and last is exclusive.
    int findLongestColumnSpan(float &maxLength2, int first, int last) const;
    int findLongestRowSpan(float &maxLength2, int first, int last) const;

private:
    // In these workers alongU nonzero means that columns are counted, inserted and moved.
    int moveIsoparm(int alongU, float u, const UT_Vector3 &delta,
                    const GB_AttribOffsetList *attribs, float sharpness);
    int attach(int alongU, const GEO_Primitive *other, int blend, float weight, float bias,
               GB_PointGroup *seamPoints);
    void subdivideSpans(int alongU, const GB_AttribOffsetList *list, int divisions);
    int unroll(int alongU, int newPoints);
    int refineSpans(int alongU, int count, int first, int last);
};
