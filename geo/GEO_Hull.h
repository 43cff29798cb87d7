// The base of primitives whose vertices form a rows x columns grid (meshes
// and spline surfaces): the grid of vertex records, the wrap flags and the
// connectivity type, grid editing, bilinear evaluation, edges, the edge
// cut and homogenising.
//
// U runs along a row (column index), V down a column (row index).
#pragma once

#include "geo/GB_Attribute.h"
#include "geo/GEO_Primitive.h"
#include "math/UT_Vector3.h"
#include "util/UT_ValArray.h"

#include <memory>
#include <vector>

class UT_BitArray;
class UT_LinkList;

// The grid of vertex records: one array of records per row, every row
// holding the same count.
class GEO_VertexMatrix {
public:
    using Row = UT_ValArray<GEO_Vertex>;

    GEO_VertexMatrix() : myRowCapacity(0) {}
    virtual ~GEO_VertexMatrix() {}

    unsigned getRows() const { return unsigned(myRows.size()); }
    unsigned getCols() const { return myRows.empty() ? 0 : myRows[0]->count(); }
    GEO_Vertex &operator()(unsigned r, unsigned c) { return (*myRows[r])[c]; }
    const GEO_Vertex &operator()(unsigned r, unsigned c) const { return (*myRows[r])[c]; }
    Row &row(unsigned r) { return *myRows[r]; }
    const Row &row(unsigned r) const { return *myRows[r]; }

    // A row of count fresh records and room for cap at least: a row given
    // back earlier when there is one (its block kept), else a new one.
    Row *takeRow(unsigned cap, unsigned count);
    // Takes row r out of the grid and keeps it, emptied, for takeRow: a
    // hull whose size goes down and up again from frame to frame (a copy
    // then a refinement) reuses its rows instead of making them again.
    void giveBackRow(unsigned r);

    std::vector<std::unique_ptr<Row>> myRows;
    unsigned myRowCapacity;
    // Rows given back, every one empty.
    std::vector<std::unique_ptr<Row>> mySpareRows;
};

// Connectivity types.
enum {
    GEO_HULL_ROWS = 0,
    GEO_HULL_COLS = 1,
    GEO_HULL_ROWCOL = 2,
    GEO_HULL_TRI = 3,
    GEO_HULL_QUAD = 4,
    GEO_HULL_ALTTRI = 5
};

// Side flags of the edge cut.
enum : unsigned {
    GEO_CUT_WRAPU = 1,
    GEO_CUT_WRAPV = 2,
    GEO_CUT_FIRSTROW = 4,
    GEO_CUT_FIRSTCOL = 8,
    GEO_CUT_LASTROW = 16,
    GEO_CUT_LASTCOL = 32,
    GEO_CUT_LINE = 64,
    GEO_CUT_BAND = 128,
    GEO_CUT_SPLIT = 256
};

// One record of the edge table.
struct GEO_HullEdgeRecord {
    int rowEdge = 0;
    int colEdge = 0;
    int diagEdge = 0;
    unsigned used = 0;
};

// The edges of a list found on a hull's grid, per grid position.
class GEO_HullEdgeTable {
public:
    int rows() const { return int(myRecs.size()); }
    int cols() const { return myRecs.empty() ? 0 : int(myRecs[0].size()); }
    GEO_HullEdgeRecord &operator()(int r, int c) { return myRecs[size_t(r)][size_t(c)]; }
    const GEO_HullEdgeRecord &operator()(int r, int c) const
    {
        return myRecs[size_t(r)][size_t(c)];
    }
    void setSize(int rows, int cols);
    void cycleRows(int n);
    void cycleCols(int n);

    std::vector<std::vector<GEO_HullEdgeRecord>> myRecs;
    int vMarker = 0;
    int colCount = 0;
    int rowCount = 0;
    int uMarker = 0;
};

// Vertex flags and the removal's flags word of hull-line deletion.
enum GEO_HullVertexFlag : unsigned char { GEO_HULL_VERTEX_SELECTED = 1 };
enum GEO_HullLineFlags : unsigned {
    GEO_HULL_LINES_WRAPU = 1,            // U (columns) runs closed
    GEO_HULL_LINES_WRAPV = 2,            // V (rows) runs closed
    GEO_HULL_LINES_SELECTMASK = ~0x1FFu, // the caller's selection bits
};

class GEO_Hull : public GEO_Primitive {
public:
    explicit GEO_Hull(GEO_Detail *owner);
    ~GEO_Hull() override;

    // -- GEO_Primitive -----------------------------------------------------
    int isDegenerate() const override;
    int load(std::istream &is, int binary) override;
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    UT_Vector3 baryCenter() const override;
    UT_Vector3 computeNormal() const override;
    void reverse() override
    {
        reverseU();
        reverseV();
    }
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *, GB_Element *) override {}
    int testPointDeletion(const GB_Element *pt) const override { return usesPoint(pt) ? 2 : 0; }
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    int usesPoint(const GB_Element *pt) const override;
    int getVertexCount() const override { return int(getNumRows() * getNumCols()); }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override;
    void deleteAllPointRefs(GB_Element *pt) override { deletePointRefs(pt, 1); }
    int classFlag(int) const override { return 0; }
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    void realToUnitPair(float u, float v, float &uu, float &vv) const override
    {
        realToUnitDomain(u, v, uu, vv);
    }
    using GEO_Primitive::evaluate;
    using GEO_Primitive::evaluateWithAttributes;
    int evaluateNormal(UT_Vector3 &n, float u, float v) const override;
    int hasEdge(const GEO_Edge &e) const override;
    int hasEdgeBetween(const GEO_Point *a, const GEO_Point *b) const override;
    int forEachEdge(int (*fn)(GEO_Point *, GEO_Point *, void *), void *data) override;
    const GEO_Vertex &getVertex(unsigned i) const override;
    GEO_Vertex &getVertex(unsigned i) override;
    int getParameterCell(float u, float v, float &uLow, float &uHigh, float &vLow,
                         float &vHigh) const override;
    float parametricDistance(float ua, float va, float ub, float vb) const override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;
    bool emptyForReuse() override;
    // The capacities of its rows, the spare ones included.
    unsigned heldVertexRoom() const override;

    // -- The hull's own operations ------------------------------------------
    virtual int evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const = 0;
    // Real domain.
    virtual int evaluate(float u, float v, UT_Vector4 &pos, int du, int dv) const;
    virtual int evaluateWithAttributes(float u, float v, UT_Vector4 &pos,
                                       GB_AttributeData &values,
                                       const GB_AttribOffsetList &list, int du, int dv) const;
    virtual int evaluateSmoothNormal(float u, float v, UT_Vector3 &n) const
    {
        return interpolatePointNormal(u, v, n);
    }
    virtual int interpolatePointNormal(float u, float v, UT_Vector3 &n) const;
    virtual int getUMinIndex() const { return 0; }
    virtual int getUMaxIndex() const { return getNumRows() ? int(getNumCols()) - 1 : -1; }
    virtual int getVMinIndex() const { return 0; }
    virtual int getVMaxIndex() const { return int(getNumRows()) - 1; }
    virtual void reverseU();
    virtual void reverseV();
    virtual int cycleU(int amount, int keepDomain = 1);
    virtual int cycleV(int amount, int keepDomain = 1);
    virtual int insertRow(unsigned index, int newPoints = 1);
    virtual int insertCol(unsigned index, int newPoints = 1);
    virtual int deleteRow(unsigned index);
    virtual int deleteCol(unsigned index);
    virtual int subdivideU(float u) { return refineU(u, 0); }
    // One list carries the values of its own kind (point or vertex); the
    // two-list form carries both kinds at once (either may be null) and
    // serves the one-list form, so a hull splits the same way either way.
    virtual int subdivideU(float u, const GB_AttribOffsetList &l)
    {
        return l.isVertexList() ? subdivideU(u, nullptr, &l) : subdivideU(u, &l, nullptr);
    }
    virtual int subdivideU(float u, const GB_AttribOffsetList *pointAttribs,
                           const GB_AttribOffsetList *vertexAttribs)
    {
        return refineU(u, pointAttribs, vertexAttribs, 0);
    }
    virtual int subdivideV(float v) { return refineV(v, 0); }
    virtual int subdivideV(float v, const GB_AttribOffsetList &l)
    {
        return l.isVertexList() ? subdivideV(v, nullptr, &l) : subdivideV(v, &l, nullptr);
    }
    virtual int subdivideV(float v, const GB_AttribOffsetList *pointAttribs,
                           const GB_AttribOffsetList *vertexAttribs)
    {
        return refineV(v, pointAttribs, vertexAttribs, 0);
    }
    virtual void subdivideUniform(int divisions, GB_PointGroup *newPoints);
    // Knot removal: a hull without knots removes none and answers 0.
    virtual int unrefineU(int, int, float, GB_PointGroup *) { return 0; }
    virtual int unrefineU(int, const GB_AttribOffsetList &, int, float, GB_PointGroup *)
    {
        return 0;
    }
    virtual int unrefineV(int, int, float, GB_PointGroup *) { return 0; }
    virtual int unrefineV(int, const GB_AttribOffsetList &, int, float, GB_PointGroup *)
    {
        return 0;
    }
    virtual int moveUIsoparm(float u, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                             float sharpness, float bias) = 0;
    virtual int moveVIsoparm(float v, const UT_Vector3 &delta, const GB_AttribOffsetList *attribs,
                             float sharpness, float bias) = 0;
    virtual int movePoint(float u, float v, const UT_Vector3 &delta,
                          const GB_AttribOffsetList *attribs, float uSharpness, float vSharpness,
                          float uBias, float vBias) = 0;
    virtual int attachU(const GEO_Primitive *other, int blend, float weight, float bias,
                        int spare, GB_PointGroup *seamPoints) = 0;
    virtual int attachV(const GEO_Primitive *other, int blend, float weight, float bias,
                        int spare, GB_PointGroup *seamPoints) = 0;
    virtual int refineU(float u, int count = 0);
    virtual int refineU(float u, const GB_AttribOffsetList *pointAttribs,
                        const GB_AttribOffsetList *vertexAttribs, int count = 0);
    virtual int refineU(float u, const GB_AttribOffsetList &list, int count = 0);
    virtual int refineV(float v, int count = 0);
    virtual int refineV(float v, const GB_AttribOffsetList *pointAttribs,
                        const GB_AttribOffsetList *vertexAttribs, int count = 0);
    virtual int refineV(float v, const GB_AttribOffsetList &list, int count = 0);
    virtual void subdivideUSpans(int divisions) = 0;
    virtual void subdivideUSpans(const GB_AttribOffsetList &list, int divisions) = 0;
    virtual void subdivideVSpans(int divisions) = 0;
    virtual void subdivideVSpans(const GB_AttribOffsetList &list, int divisions) = 0;
    virtual int removeUKnots(int, int) { return 0; }
    virtual int removeUKnots(const GB_AttribOffsetList &, int, int) { return 0; }
    virtual int removeVKnots(int, int) { return 0; }
    virtual int removeVKnots(const GB_AttribOffsetList &, int, int) { return 0; }
    virtual void unwrapU();
    virtual void unwrapV();
    virtual void wrapU(int = 0, int = 0) { myFlags |= 1u; }
    virtual void openU(int = 0, int = 0) { myFlags &= ~1u; }
    virtual void wrapV(int = 0, int = 0) { myFlags |= 2u; }
    virtual void openV(int = 0, int = 0) { myFlags &= ~2u; }
    virtual int isUEndInterpolated() const { return 1; }
    virtual int isVEndInterpolated() const { return 1; }
    virtual int unrollU(int newPoints = 0);
    virtual int unrollV(int newPoints = 0);
    virtual int refineColumns(int cols, int first, int last) = 0;
    virtual int refineRows(int rows, int first, int last) = 0;
    virtual void unitToRealDomain(float u, float v, float &ru, float &rv) const;
    virtual void realToUnitDomain(float u, float v, float &uu, float &uv) const;
    virtual void unitToRealSequenceU(const float *unit, float *real, int n) const;
    virtual void unitToRealSequenceV(const float *unit, float *real, int n) const;
    virtual int findEdge(const GEO_Point *a, const GEO_Point *b, int &r0, int &c0, int &r1,
                         int &c1) const;
    virtual int findEdge(const GEO_Edge &e, int &r0, int &c0, int &r1, int &c1) const
    {
        return findEdge(e.p0(), e.p1(), r0, c0, r1, c1);
    }
    virtual int getUDomain(float &min, float &max) const;
    virtual int getVDomain(float &min, float &max) const;
    virtual int getUIndexRange(int &min, int &max) const;
    virtual int getVIndexRange(int &min, int &max) const;
    virtual void transpose();
    virtual void checkRational(int) {}
    virtual void extractPiece(int r0, int c0, int r1, int c1, unsigned sides) = 0;
    virtual int loadBeforeVertices(std::istream &is, int binary) = 0;
    virtual int loadAfterVertices(std::istream &is, int binary) = 0;
    virtual int isLoadValid() const = 0;

    // -- Non-virtual -------------------------------------------------------
    unsigned getNumRows() const { return myMatrix.getRows(); }
    unsigned getNumCols() const { return myMatrix.getCols(); }
    int isWrappedU() const { return myFlags & 1u; }
    int isWrappedV() const { return (myFlags >> 1) & 1u; }
    unsigned getFlags() const { return myFlags; }
    int getConnectivity() const { return myType; }
    void setConnectivity(int t) { myType = t; }
    GEO_Vertex &getVertex(unsigned r, unsigned c);
    const GEO_Vertex &getVertex(unsigned r, unsigned c) const;
    GEO_Vertex &operator()(unsigned r, unsigned c) { return myMatrix(r, c); }
    const GEO_Vertex &operator()(unsigned r, unsigned c) const { return myMatrix(r, c); }
    int setSize(int rows, int cols);

    int subdivideColumns(int divisions, GB_PointGroup *group, const GB_AttribOffsetList *list);
    int subdivideRows(int divisions, GB_PointGroup *group, const GB_AttribOffsetList *list);
    void appendInterpolatedColumns(int n);
    void appendInterpolatedRows(int n);
    int setUniformTextureCoordinates(int offset, int onPoints);
    int displaceAlongNormal(float u, float v, float distance, const GB_AttribOffsetList *attribs,
                            float uSharpness, float vSharpness, float uBias, float vBias,
                            int mode);

    int buildEdgeTable(const UT_LinkList &edges, GEO_HullEdgeTable &table) const;
    int cutAlongEdges(GEO_HullEdgeTable &table, int r0, int c0, int r1, int c1, unsigned sides);
    int allEdgesUsed(UT_BitArray &edges, const GEO_HullEdgeTable &table) const;

    // ---- Vertex selection for hull-line deletion ----------------------------
    // The selection is a per-vertex flag grid, row by row (rows x columns
    // entries), GEO_HULL_VERTEX_SELECTED marking a selected vertex. A row
    // (column) goes when every one of its vertices is selected.
    //
    // Sets the flags from a group of points (a vertex is selected when its
    // point is a member); the number of selected vertices.
    int selectVertices(const GB_Group &points, std::vector<unsigned char> &flags) const;
    // Marks in rows (columns) the lines within rows r0..r1 (columns c0..c1,
    // clipped to the grid) whose vertices are all selected; the number of
    // lines marked. A direction whose wrap bit in how (GEO_HULL_LINES_WRAPU,
    // GEO_HULL_LINES_WRAPV) differs from the hull's own closure is left
    // alone, so that a caller working from stale flags removes nothing.
    // Flags of the wrong size mark nothing.
    int fullySelectedLines(const std::vector<unsigned char> &flags, int r0, int r1, int c0,
                           int c1, unsigned how, std::vector<char> &rows,
                           std::vector<char> &cols) const;
    // Removes those lines (deleteRow / deleteCol, last first) and the flags
    // of their vertices, so that flags keeps describing the grid; non-zero
    // when something was removed. Every row, or every column, selected
    // removes nothing: the hull would be empty. The bits of how in
    // GEO_HULL_LINES_SELECTMASK are the caller's selection value; they are
    // carried for it and do not change the removal.
    int deleteSelectedLines(std::vector<unsigned char> &flags, int r0, int r1, int c0, int c1,
                            unsigned how);
    // Takes out of group the points of selected vertices still in the grid
    // (they survived the removal and are still used), leaving the points the
    // hull no longer uses; 1, or 0 when flags does not fit the grid.
    int updateGroupFromSelection(const std::vector<unsigned char> &flags, GB_Group &group) const;
    // ---- end of vertex selection --------------------------------------------

    void homogenize(int rowStart = 0, int rowEnd = -1, int colStart = 0, int colEnd = -1);
    void homogenize(const GB_AttribOffsetList &list, int rowStart = 0, int rowEnd = -1,
                    int colStart = 0, int colEnd = -1);
    void homogenize(const GB_AttribOffsetList *pointAttribs,
                    const GB_AttribOffsetList *vertexAttribs, int rowStart = 0, int rowEnd = -1,
                    int colStart = 0, int colEnd = -1);
    void dehomogenize(int rowStart = 0, int rowEnd = -1, int colStart = 0, int colEnd = -1);
    void dehomogenize(const GB_AttribOffsetList &list, int rowStart = 0, int rowEnd = -1,
                      int colStart = 0, int colEnd = -1);
    void dehomogenize(const GB_AttribOffsetList *pointAttribs,
                      const GB_AttribOffsetList *vertexAttribs, int rowStart = 0,
                      int rowEnd = -1, int colStart = 0, int colEnd = -1);

    // Reads a big-endian word whose bits 31 and 30 set bits 0 and 1 of
    // flags; 1, or 0 when the stream failed.
    static int readWrapFlags(std::istream &is, unsigned &flags);

    // Splits a real parameter over indices lo .. hi: i0, i1 and the
    // fraction (the evaluation form).
    static float splitParameter(float x, int lo, int hi, int wrapped, int &i0, int &i1);
    // The simpler form of the mesh operations.
    static float splitSimple(float x, int hi, int wrapped, int &i0, int &i1);

protected:
    void setFlags(unsigned f) { myFlags = f & 3u; }
    // The normal at (u, v) blended from point normals made of the unit
    // cell normals around each point (a point counted once per corner it
    // occupies), computed locally: the detail's attributes are not touched.
    void cellNormalsAt(float u, float v, UT_Vector3 &n) const;
    GEO_Vertex *newRowObject(unsigned r);
    void clearVertex(GEO_Vertex &v) { v.clearData(); }
    void copyFromHull(const GEO_Hull &src, int mapOffset, int byOffset);

    GEO_VertexMatrix myMatrix;

private:
    void homogenizeWorker(int multiply, const GB_AttribOffsetList *pl,
                          const GB_AttribOffsetList *vl, int rs, int re, int cs, int ce);
    float tangentAt(float u, float v, UT_Vector4 &pos, int alongU) const;
    // The part of a range a split leaves to cut next (valid 0: none).
    struct CutRest {
        int valid = 0;
        int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        unsigned sides = 0;
    };
    // One scan of the cut: 1 split, -1 ended without splitting, 0 nothing.
    // A split cuts the part before the line and hands the part after it
    // back in rest.
    int cutScan(GEO_HullEdgeTable &table, int r0, int c0, int r1, int c1, unsigned sides,
                int byRows, CutRest &rest);

    unsigned myFlags;
    int myType;
};
