// The Bezier surface: a spline surface with a Bezier basis in each
// direction. Breakpoint i of U lies on column (uOrder - 1) i and breakpoint
// j of V on row (vOrder - 1) j; patch (i, j) uses the order x order control
// vertices from there, sharing its boundary rows and columns with its
// neighbours. A wrapped direction has one closing span back to column
// (row) 0. Rates of change are taken with respect to each span's own
// parameter (0 to 1), not u or v.
//
// Counting rule of a direction with n control vertices, order k and B
// breakpoints: order 2 open n = B, wrapped n = B - 1; above, open
// n = (k - 1)(B - 1) + 1, wrapped n = (k - 1)(B - 1).
//
// Shape edits work on homogeneous copies of the control values (x w, y w,
// z w, w, and the listed attribute floats times w), so the points and the
// rational flag never pass through a homogeneous state that a failure
// could leave behind.
#pragma once

#include "geo/GEO_SplineSurface.h"
#include "math/UT_Matrix4.h"

class UT_BoundingBox;

class GEO_PrimBezierMesh : public GEO_SplineSurface {
public:
    explicit GEO_PrimBezierMesh(GEO_Detail *owner) : GEO_SplineSurface(owner) {}
    ~GEO_PrimBezierMesh() override {}

    unsigned getTypeId() const override { return GEOPRIMBEZSURF; }

    // -- GEO_Hull ------------------------------------------------------------------
    using GEO_SplineSurface::evaluate;
    // The control point at breakpoint (uIndex, vIndex); the last breakpoint
    // of a wrapped direction is column (row) 0. -1 for an index outside the
    // breakpoints.
    int evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const override;
    // Reverses a direction; trim profiles are mirrored with it.
    void reverseU() override;
    void reverseV() override;
    // Breakpoint insertion by de Casteljau subdivision of the span that
    // holds u: order - 1 new columns (rows) on new points, the shape kept.
    // The new breakpoint's index, or -1 for a u outside the breakpoints or
    // on one (within 1e-5). count is not read.
    int refineU(float u, int count = 0) override;
    int refineU(float u, const GB_AttribOffsetList *pointAttribs,
                const GB_AttribOffsetList *vertexAttribs, int count = 0) override;
    int refineU(float u, const GB_AttribOffsetList &list, int count = 0) override;
    int refineV(float v, int count = 0) override;
    int refineV(float v, const GB_AttribOffsetList *pointAttribs,
                const GB_AttribOffsetList *vertexAttribs, int count = 0) override;
    int refineV(float v, const GB_AttribOffsetList &list, int count = 0) override;
    // Grows to cols columns (-cols: that many more) by splitting the widest
    // spans between breakpoint indices first and last (-1: all) at their
    // middles; the growth must be whole spans. 0, or -1.
    int refineColumns(int cols, int first, int last) override;
    int refineRows(int rows, int first, int last) override;
    // Closing: the closing breakpoint spans as long as the first span; with
    // addControls the closing span gets its order - 2 interior columns, on
    // the straight segment to column 0 or (rounded) leaving and arriving
    // along the end directions. Nothing happens when degenerate or wrapped.
    void wrapU(int rounded = 0, int addControls = 0) override;
    void wrapV(int rounded = 0, int addControls = 0) override;
    // Opening: unwrapInstead keeps the shape (unwrapU (1)); otherwise the
    // closing breakpoint goes and, with removeControls, the closing span's
    // interior columns with it.
    void openU(int unwrapInstead = 0, int removeControls = 0) override;
    void openV(int unwrapInstead = 0, int removeControls = 0) override;
    // Opens keeping the shape: the closing span becomes an ordinary span
    // ending on a copy of column (row) 0, on the same points or (newPoints)
    // on copies. 0, or -1 when a valid surface was not wrapped.
    int unwrapU(int newPoints);
    int unwrapV(int newPoints);
    void unwrapU() override { unwrapU(0); }
    void unwrapV() override { unwrapV(0); }
    // Unrolling a Bezier surface keeps its shape: it unwraps (clearing the
    // wrap flag alone would leave a basis one span short of the columns).
    int unrollU(int newPoints = 0) override { return unwrapU(newPoints); }
    int unrollV(int newPoints = 0) override { return unwrapV(newPoints); }
    void transpose() override;
    // Moves the isoparm at u (v) by delta: the column (row) on a breakpoint,
    // one inserted there first when insert > 0, else the two around u
    // shared by share (below 0: by their parameters). The first column
    // (row) moved, or -1 for a u outside the breakpoints or a basis weight
    // too small to divide by.
    int moveUIsoparm(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float insert, float share) override;
    int moveVIsoparm(float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                     float insert, float share) override;
    // Moves the surface point at (u, v) by delta through up to four
    // control vertices chosen as the isoparm moves choose them. 0, or -1.
    int moveSurfacePoint(float u, float v, const UT_Vector3 &delta,
                         const GB_AttribOffsetList *attribs, float uInsert, float vInsert,
                         float uShare, float vShare);
    int movePoint(float u, float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                  float uInsert, float vInsert, float uShare, float vShare) override
    {
        return moveSurfacePoint(u, v, delta, attribs, uInsert, vInsert, uShare, vShare);
    }
    // Joins the Bezier surface other (same orders and row count, neither
    // wrapped in U) after the last column: bias is the seam's blend weight
    // and tangent the share of the two end spans given to the blend. 0, or
    // -1 when they do not fit (nothing changes then).
    int attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    int attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    void extractPiece(int, int, int, int, unsigned) override {}

    // -- GEO_SplineSurface ------------------------------------------------------------
    int computeUBasis(float u, float *values, int &firstCol, int du, int hint) const override;
    int computeVBasis(float v, float *values, int &firstRow, int dv, int hint) const override;
    int evaluateDomain(unsigned nu, unsigned nv, UT_Vector4 *out) const override;
    // Grids, lattices and iso-curves by forward differencing inside every
    // span once a request holds more samples than the patches have control
    // vertices; smaller requests are evaluated directly.
    using GEO_SplineSurface::evaluateMesh;
    int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     UT_Vector4 *out, int du = 0, int dv = 0) const override;
    int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     UT_Vector4 *out, GB_AttributeData *values, const GB_AttribOffsetList &list,
                     int du = 0, int dv = 0) const override;
    // The breakpoint ranges a control vertex acts on (a vertex on a
    // breakpoint acts on the spans at both sides); -1 outside the grid.
    int getVertexKnotRange(int row, int col, int &uStart, int &uEnd, int &vStart,
                           int &vEnd) const override;
    // Re-evaluates the cache records of the spans the control vertex at
    // (row, col) shapes. 0 (also without a cache), or -1 outside the grid.
    int updateCachedPoints(int row, int col) override;
    // The breakpoint indices of a control vertex on a breakpoint in both
    // directions; -1 for other vertices.
    int getVertexBreakpointRange(int col, int row, int &uStart, int &uEnd, int &vStart,
                                 int &vEnd) const override;
    // Order 4, two breakpoints at 0.
    GB_Basis *newBasis() const override;

    // -- The Bezier surface's own -------------------------------------------------------
    int getLastUBreakpoint() const { return myUBasis ? myUBasis->getLength() - 1 : -1; }
    int getLastVBreakpoint() const { return myVBasis ? myVBasis->getLength() - 1 : -1; }
    // The box of the control points that shape the parameter rectangle; a
    // bound outside the breakpoints is reported on the error stream and
    // taken at the nearest end breakpoint.
    void getDomainBBox(const float uRange[2], const float vRange[2], UT_BoundingBox &box) const;
    // Raises the order (at most 11) one step per span keeping the shape;
    // -1 when order is below the current one.
    int elevateUOrder(int order);
    int elevateUOrder(int order, const GB_AttribOffsetList &attribs);
    int elevateVOrder(int order);
    int elevateVOrder(int order, const GB_AttribOffsetList &attribs);
    // Breakpoints from the control grid: 0 uniform, 1 chord length, 2
    // centripetal (other kinds do nothing), mapped back onto the old domain.
    void reparameterizeU(int kind);
    void reparameterizeV(int kind);
    // Moves the control points on the breakpoint pairs (uBreaks[q],
    // vBreaks[q]) by delta (the whole surface when every breakpoint is
    // named) or by xform; moved points go into group. Indices are taken
    // modulo the grid. flag is not read. 0, or -1 for lists of different
    // lengths or a negative index (nothing moves).
    int moveBreakpoints(const std::vector<int> &uBreaks, const std::vector<int> &vBreaks,
                        const UT_Vector3 &delta, int flag, GB_PointGroup *group);
    int transformBreakpoints(const std::vector<int> &uBreaks, const std::vector<int> &vBreaks,
                             const UT_Matrix4 &xform, int flag, GB_PointGroup *group);
    // The part over a parameter rectangle as a new surface of the detail on
    // points of its own, or null for an empty, reversed or out-of-domain
    // rectangle.
    GEO_PrimBezierMesh *extract(float uMin, float uMax, float vMin, float vMax) const;

protected:
    int evaluateSampleBlock(const GEO_SampleBlock &b) const override;
    int differenceIsoparms(int alongU, unsigned divisions, int single) const override;
    int differenceLattice(unsigned uDivisions, unsigned vDivisions) const override;
    int placesSpansByIndex(int lattice, int differenced) const override;
    float rateScale(int alongU, int span) const override;

private:
    // Along U a line is a row and its indices are columns; along V a line
    // is a column and its indices are rows.
    GEO_Vertex &lineVertex(int alongU, unsigned line, unsigned idx)
    {
        return alongU ? (*this)(line, idx) : (*this)(idx, line);
    }
    const GEO_Vertex &lineVertex(int alongU, unsigned line, unsigned idx) const
    {
        return alongU ? (*this)(line, idx) : (*this)(idx, line);
    }
    unsigned lineLength(int alongU) const { return alongU ? getNumCols() : getNumRows(); }
    unsigned lineCount(int alongU) const { return alongU ? getNumRows() : getNumCols(); }
    int isWrapped(int alongU) const { return alongU ? isWrappedU() : isWrappedV(); }
    GB_BezierBasis *basis(int alongU) const;
    int computeDirBasis(int alongU, float u, float *values, int &first, int du, int hint) const;
    // Grid edits that keep the breakpoints in step with the counting rule:
    // a breakpoint is appended (removed) when the new count calls for one.
    int insertLine(int alongU, unsigned index, int newPoints) override;
    int deleteLine(int alongU, unsigned index) override;
    int subdivide(int alongU, float u, const GB_AttribOffsetList *pointAttribs,
                  const GB_AttribOffsetList *vertexAttribs);
    int refineLines(int alongU, int count, int first, int last);
    int elevate(int alongU, int order, const GB_AttribOffsetList *attribs);
    void reparameterize(int alongU, int kind);
    void wrap(int alongU, int rounded, int addControls);
    void open(int alongU, int unwrapInstead, int removeControls);
    int unwrapLine(int alongU, int newPoints);
    int attach(int alongU, const GEO_Primitive *other, int blend, float bias, float tangent,
               int closeKnots, GB_PointGroup *freedPoints);
    int cut(int alongU, float lo, float hi, const GB_AttribOffsetList *list,
            GB_PointGroup *group);
    int moveIsoparm(int alongU, float x, const UT_Vector3 &delta,
                    const GB_AttribOffsetList *attribs, float insert, float share);
    // The line c (and share t of line c + 1) that moves the isoparm at x:
    // 0 on a breakpoint line (inserted or found), 1 when the move is shared
    // between two lines off a breakpoint, -1 outside the domain.
    int chooseLines(int alongU, float x, const GB_AttribOffsetList *attribs, float insert,
                    float share, int &c, float &t);
    int breakpointVertex(int uIndex, int vIndex, int &row, int &col) const;
    int evaluateGrid(float uFrom, float uTo, unsigned nu, float vFrom, float vTo, unsigned nv,
                     const GEO_SampleTarget &t) const;
    void shapeChanged();
};
