// The NURB surface: a spline surface with a NURB basis in each direction.
// Row r, column c is the control vertex of V index r and U index c.
#pragma once

#include "geo/GB_Basis.h"
#include "geo/GEO_SplineSurface.h"
#include "math/UT_Matrix4.h"

class GB_PrimitiveGroup;
class UT_BoundingBox;

class GEO_PrimNURBMesh : public GEO_SplineSurface {
public:
    explicit GEO_PrimNURBMesh(GEO_Detail *owner) : GEO_SplineSurface(owner) {}
    ~GEO_PrimNURBMesh() override {}

    unsigned getTypeId() const override { return GEOPRIMNURBSURF; }

    // -- GEO_Hull ------------------------------------------------------------------
    using GEO_SplineSurface::evaluate;
    int evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const override;
    void reverseU() override;
    void reverseV() override;
    int cycleU(int amount, int keepDomain = 1) override;
    int cycleV(int amount, int keepDomain = 1) override;
    int moveUIsoparm(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float sharpness, float bias) override;
    int moveVIsoparm(float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float sharpness, float bias) override;
    int movePoint(float u, float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                  float uSharpness, float vSharpness, float uBias, float vBias) override;
    int attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    int attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    int refineU(float u, int count = 0) override;
    int refineU(float u, const GB_AttribOffsetList *pointAttribs,
                const GB_AttribOffsetList *vertexAttribs, int count = 0) override;
    int refineU(float u, const GB_AttribOffsetList &list, int count = 0) override;
    int refineV(float v, int count = 0) override;
    int refineV(float v, const GB_AttribOffsetList *pointAttribs,
                const GB_AttribOffsetList *vertexAttribs, int count = 0) override;
    int refineV(float v, const GB_AttribOffsetList &list, int count = 0) override;
    // The values inserted in turn along U (V), count copies each (fewer where
    // a knot would pass full multiplicity), as one refineU (refineV) call per
    // value would do, but the grid is rebuilt once for all of them. 0, or -1
    // without a NURB basis in that direction.
    int refineMany(int alongU, const float *values, int n,
                   const GB_AttribOffsetList *pointAttribs,
                   const GB_AttribOffsetList *vertexAttribs, int count);
    // The knot raised to full multiplicity (order - 1).
    // The one-list forms come from the hull and reach these through the
    // two-list form.
    using GEO_Hull::subdivideU;
    using GEO_Hull::subdivideV;
    int subdivideU(float u) override { return refineU(u, getUOrder() - 1); }
    int subdivideU(float u, const GB_AttribOffsetList *pointAttribs,
                   const GB_AttribOffsetList *vertexAttribs) override
    {
        return refineU(u, pointAttribs, vertexAttribs, getUOrder() - 1);
    }
    int subdivideV(float v) override { return refineV(v, getVOrder() - 1); }
    int subdivideV(float v, const GB_AttribOffsetList *pointAttribs,
                   const GB_AttribOffsetList *vertexAttribs) override
    {
        return refineV(v, pointAttribs, vertexAttribs, getVOrder() - 1);
    }
    void unwrapU() override;
    void unwrapV() override;
    void wrapU(int rounded = 0, int preserveShape = 0) override;
    void openU(int preserveShape = 0, int = 0) override;
    void wrapV(int rounded = 0, int preserveShape = 0) override;
    void openV(int preserveShape = 0, int = 0) override;
    int isUEndInterpolated() const override { return getUEndInterpolation(); }
    int isVEndInterpolated() const override { return getVEndInterpolation(); }
    int unrollU(int newPoints = 0) override;
    int unrollV(int newPoints = 0) override;
    int refineColumns(int cols, int firstKnot, int lastKnot) override;
    int refineRows(int rows, int firstKnot, int lastKnot) override;
    void extractPiece(int, int, int, int, unsigned) override {}

    // -- GEO_SplineSurface ------------------------------------------------------------
    int computeBasis(float u, float v, float *uValues, float *vValues, int &firstRow,
                     int &firstCol, int du, int dv, int uHint, int vHint) const override;
    int computeBasisTables(float u, float v, float *uTable, float *vTable, int &firstRow,
                           int &firstCol, int du, int dv, int uHint, int vHint) const override;
    int computeUBasis(float u, float *values, int &firstCol, int du, int hint) const override;
    int computeVBasis(float v, float *values, int &firstRow, int dv, int hint) const override;
    int evaluateDomain(unsigned nu, unsigned nv, UT_Vector4 *out) const override;
    // evaluateFirstRates (the same numbers) for many points in turn: uSpan
    // and vSpan carry the spans found from one call to the next (-1 at
    // first), so points in order skip most of the knot search.
    int evaluateFirstRatesHinted(float u, float v, UT_Vector4 &pos, UT_Vector4 &su,
                                 UT_Vector4 &sv, int &uSpan, int &vSpan) const;
    // Grids, lattices and iso-curves by forward differencing inside every
    // knot span; small requests and the rates of change of rational
    // surfaces are evaluated directly.
    using GEO_SplineSurface::evaluateMesh;
    int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     UT_Vector4 *out, int du = 0, int dv = 0) const override;
    int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     UT_Vector4 *out, GB_AttributeData *values, const GB_AttribOffsetList &list,
                     int du = 0, int dv = 0) const override;
    int getVertexKnotRange(int row, int col, int &uStart, int &uEnd, int &vStart,
                           int &vEnd) const override;
    int getVertexBreakpointRange(int col, int row, int &uStart, int &uEnd, int &vStart,
                                 int &vEnd) const override;
    int updateCachedPoints(int row, int col) override;
    GB_Basis *newBasis() const override;

    // -- The NURB surface's own ---------------------------------------------------------
    // The box of the control points that influence the parameter rectangle;
    // 0, or -1 when a range lies outside the valid domain (the box is then
    // still filled from the clamped range).
    int getRangeBBox(const float urange[2], const float vrange[2], UT_BoundingBox &box) const;
    int getUEndInterpolation() const;
    int getVEndInterpolation() const;
    void toggleUEndInterpolation();
    void toggleVEndInterpolation();
    GB_NURBBasis *uNURB() const;
    GB_NURBBasis *vNURB() const;

    // End interpolation without changing the shape: the grid outside the
    // valid range is removed (its points into group, or deleted when
    // unused and no group is given). -1 without the basis.
    int clampU(GB_PointGroup *group = nullptr);
    int clampV(GB_PointGroup *group = nullptr);
    // Free end knots for an end-interpolated direction.
    void unclampU();
    void unclampV();
    // Inserts every knot of target that this surface lacks; -1 for another
    // order, a valid range beyond the target's or a failed insertion.
    int matchUBasis(const GB_NURBBasis &target);
    int matchVBasis(const GB_NURBBasis &target);
    // Gives every NURB surface of the group one U (V) knot vector.
    static int unifyUBases(GEO_Detail &detail, const GB_PrimitiveGroup *group);
    static int unifyVBases(GEO_Detail &detail, const GB_PrimitiveGroup *group);
    void transpose() override;
    // Newton steps from (u, v) towards the parameters of the surface point
    // nearest to point; open directions stay in their domain, wrapped ones
    // come round. u and v keep the last values reached.
    void findClosestParameters(const UT_Vector4 &point, float &u, float &v,
                               float pointTolerance, float cosineTolerance,
                               int maxIterations) const;
    // Respaces the knots from the control grid (mode 0 uniform, 1 chord
    // length, 2 centripetal; other modes do nothing), keeping the range from
    // the second knot to the last but one. Coinciding lines leave the knots
    // as they are.
    void reparameterizeU(int mode);
    void reparameterizeV(int mode);
    // The steps of knot insertion around the insertion itself. Preparing
    // checks u (-1 when it lies outside the valid range, else the number
    // of knots already equal to it, with span the last knot index not
    // above it), opens a wrapped end-interpolated direction with a seam
    // line (unrolled 1) and rotates the lines so that the insertion stays
    // away from the seam (shift, span moved along). Finishing rotates
    // back, moving span, and closes what preparing opened.
    int prepareRefineU(float u, int &span, int &shift, int &unrolled);
    int prepareRefineV(float v, int &span, int &shift, int &unrolled);
    void finishRefineU(int &span, int shift, int unrolled);
    void finishRefineV(int &span, int shift, int unrolled);
    // Removes knot knotIndex (the last of its run; multiplicity 0: counted)
    // and one column (row) when every line moves by at most tolerance
    // (-1: no test). All lines or none: 1 when removed, else 0.
    int unrefineU(int knotIndex, int multiplicity, float tolerance,
                  GB_PointGroup *group) override;
    int unrefineU(int knotIndex, const GB_AttribOffsetList &attribs, int multiplicity,
                  float tolerance, GB_PointGroup *group) override;
    int unrefineV(int knotIndex, int multiplicity, float tolerance,
                  GB_PointGroup *group) override;
    int unrefineV(int knotIndex, const GB_AttribOffsetList &attribs, int multiplicity,
                  float tolerance, GB_PointGroup *group) override;
    // unrefineU when isU is not 0, else unrefineV, through the class's own.
    int unrefine(int isU, int knotIndex, int multiplicity, float tolerance, GB_PointGroup *group)
    {
        return isU ? unrefineU(knotIndex, multiplicity, tolerance, group)
                   : unrefineV(knotIndex, multiplicity, tolerance, group);
    }
    int unrefine(int isU, int knotIndex, const GB_AttribOffsetList &attribs, int multiplicity,
                 float tolerance, GB_PointGroup *group)
    {
        return isU ? unrefineU(knotIndex, attribs, multiplicity, tolerance, group)
                   : unrefineV(knotIndex, attribs, multiplicity, tolerance, group);
    }
    // The distance by which one removal would move a line, over x, y and z
    // of the positions as stored (not homogenized, weights left out); -1 for
    // bad indices.
    float computeRemovalError(int isU, int line, int knotIndex, int multiplicity) const;
    // The same in a caller's working storage, for a caller that measures
    // many knots and lines: it copies only the control points the removal
    // reads and allocates nothing once the scratch has grown.
    float computeRemovalError(int isU, int line, int knotIndex, int multiplicity,
                              GB_KnotRemovalScratch &scratch) const;
    // Raises the order (at most 11) keeping the shape; -1 when it would
    // not rise or for fewer than 2 distinct knots. A wrapped periodic
    // direction comes back clamped at its seam.
    int elevateUOrder(int order);
    int elevateUOrder(int order, const GB_AttribOffsetList &attribs);
    int elevateVOrder(int order);
    int elevateVOrder(int order, const GB_AttribOffsetList &attribs);

    // Moves control vertices so the surface points at the breakpoint pairs
    // (uBreaks[q], vBreaks[q]) move by delta (or to S x xform); moved points
    // go into group. 0, or -1 for unequal lists, bad indices or a singular
    // system (nothing moves then).
    virtual int translateBreakpoints(const std::vector<int> &uBreaks,
                                     const std::vector<int> &vBreaks, const UT_Vector3 &delta,
                                     int allowEvenOrderForm, GB_PointGroup *group);
    virtual int transformBreakpoints(const std::vector<int> &uBreaks,
                                     const std::vector<int> &vBreaks, const UT_Matrix4 &xform,
                                     int allowEvenOrderForm, GB_PointGroup *group);
    // The even-order forms belong to the utility layer; here they solve.
    virtual int translateBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                              const std::vector<int> &vBreaks,
                                              const UT_Vector3 &delta, GB_PointGroup *group);
    virtual int transformBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                              const std::vector<int> &vBreaks,
                                              const UT_Matrix4 &xform, GB_PointGroup *group);
    virtual int translateBreakpointsSolve(const std::vector<int> &uBreaks,
                                          const std::vector<int> &vBreaks,
                                          const UT_Vector3 &delta, GB_PointGroup *group);
    virtual int transformBreakpointsSolve(const std::vector<int> &uBreaks,
                                          const std::vector<int> &vBreaks,
                                          const UT_Matrix4 &xform, GB_PointGroup *group);
    int solveBreakpointDisplacements(const std::vector<int> &uBreaks,
                                     const std::vector<int> &vBreaks,
                                     const std::vector<UT_Vector3> &deltas, GB_PointGroup *group);
    static int findFreeVertex(const GB_NURBBasis &uBasis, const GB_NURBBasis &vBasis, int uBreak,
                              int vBreak, const std::vector<int> &cu, const std::vector<int> &cv,
                              int cols, int rows, int &col, int &row);
    // The part over a parameter rectangle as a new surface of the detail,
    // or null for an empty, reversed or out-of-range rectangle.
    GEO_PrimNURBMesh *extract(float uStart, float uEnd, float vStart, float vEnd) const;

protected:
    int evaluateSampleBlock(const GEO_SampleBlock &b) const override;
    int differenceIsoparms(int alongU, unsigned divisions, int single) const override;
    int differenceLattice(unsigned uDivisions, unsigned vDivisions) const override;

private:
    // The shared bodies of the U and V forms.
    void reverseAlong(int alongU);
    int cycleAlong(int alongU, int amount, int keepDomain);
    int insertLine(int alongU, unsigned index, int newPoints) override;
    int deleteLine(int alongU, unsigned index) override;
    void wrapAlong(int alongU, int rounded, int preserveShape);
    void openAlong(int alongU, int preserveShape);
    void reparameterize(int alongU, int mode);
    int evaluateGrid(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     const GEO_SampleTarget &t) const;
    int insertKnotWithAttributes(int alongU, float u, int count);
    int elevate(int alongU, int order, const GB_AttribOffsetList *attribs);
    int elevateWrapped(int alongU, int order, const GB_AttribOffsetList *attribs);
    int sharpenAt(int alongU, float x, const GB_AttribOffsetList *attribs, float sharpness,
                  int &i0, int &inserted);
    int moveIsoparm(int alongU, float x, const UT_Vector3 &delta,
                    const GB_AttribOffsetList *attribs, float sharpness, float bias);
    int attachNURB(int alongU, const GEO_Primitive *other, int blend, float bias, float tangent,
                   int closeKnots, GB_PointGroup *freedPoints);
    int removeKnotAlong(int alongU, int r, const GB_AttribOffsetList *attribs, int s,
                        float tolerance, GB_PointGroup *group);
    int clamp(int alongU, GB_PointGroup *group);
    void unclamp(int alongU);
    int matchBasis(int alongU, const GB_NURBBasis &target);
    static int unifyBases(int alongU, GEO_Detail &detail, const GB_PrimitiveGroup *group);
    int computeDirBasis(const GB_NURBBasis *b, float u, float *values, int &first, int du,
                        int hint) const;
    int refine(int alongU, float u, const GB_AttribOffsetList *pointAttribs,
               const GB_AttribOffsetList *vertexAttribs, int count);
    int prepareRefine(int alongU, float u, int &span, int &shift, int &unrolled);
    void finishRefine(int alongU, int &span, int shift, int unrolled);
    void toggleEndInterpolation(int alongU);
    int unroll(int alongU, int newPoints);
    void unwrap(int alongU);
    int vertexKnotRange(const GB_NURBBasis *b, int index, int count, int wrapped, int &s,
                        int &e) const;
    int vertexBreakpointRange(const GB_NURBBasis *b, int index, int count, int wrapped, int &s,
                              int &e) const;
};
