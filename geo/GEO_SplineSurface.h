// The base of the tensor-product spline surfaces: a hull of control
// vertices plus one spline basis per parametric direction (the U basis
// belongs to the columns, the V basis to the rows), a rational flag, a
// cache of surface points at the control vertices' node parameters and an
// optional container of trim profiles.
//
// Parameters of the "knot domain" operations are knot values; the hull's
// real-domain forms take positions on the valid knot index range; the
// primitive's evaluate takes the unit square. Evaluation keeps its scratch
// on the stack, so evaluating one surface from inside another's callback
// is safe.
#pragma once

#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Profiles.h"
#include "util/UT_LinkList.h"

#include <memory>
#include <vector>

class UT_FloatArray;

// One record of the point cache: the node parameters of a control vertex
// and the surface point there.
struct GEO_CachedPoint {
    float u = 0;
    float v = 0;
    UT_Vector4 pos = UT_Vector4(0, 0, 0, 1);
};

// The cache, one row of records per hull row.
class GEO_CachedPointMatrix {
public:
    unsigned getRows() const { return unsigned(myRows.size()); }
    unsigned getCols() const { return myRows.empty() ? 0 : unsigned(myRows[0].size()); }
    GEO_CachedPoint &operator()(unsigned r, unsigned c) { return myRows[r][c]; }
    const GEO_CachedPoint &operator()(unsigned r, unsigned c) const { return myRows[r][c]; }
    void clear() { myRows.clear(); }
    // Reshapes to rows x cols; existing records keep their contents.
    void resize(unsigned rows, unsigned cols);

    std::vector<std::vector<GEO_CachedPoint>> myRows;
};

// Where sampling writes: the samples, and with a list one value block per
// sample (allocated by the caller) laid out like them; du, dv the rates of
// change asked for.
struct GEO_SampleTarget {
    UT_Vector4 *out;
    GB_AttributeData *values;
    const GB_AttribOffsetList *list;
    int du;
    int dv;
};

// A block of samples inside one knot span of each direction: sample (r, c)
// at (u0 + r hu, v0 + c hv) goes to out[first + r stride + c] (values
// alike when list is set); uSpan and vSpan are the spans' hints.
struct GEO_SampleBlock {
    float u0 = 0, hu = 0;
    unsigned nu = 1;
    int uSpan = -1;
    float v0 = 0, hv = 0;
    unsigned nv = 1;
    int vSpan = -1;
    UT_Vector4 *out = nullptr;
    GB_AttributeData *values = nullptr;
    const GB_AttribOffsetList *list = nullptr;
    size_t first = 0;
    size_t stride = 0;
    int du = 0, dv = 0;
};

class GEO_SplineSurface : public GEO_Hull {
public:
    explicit GEO_SplineSurface(GEO_Detail *owner);
    ~GEO_SplineSurface() override;

    // The tolerance under which knot values and parameters are the same.
    static constexpr float theTol = 1e-5f;

    // -- GB_Element / GEO_Primitive ------------------------------------------
    GB_Element *subElement(int i) const override;
    int numSubElements() const override;
    int isDegenerate() const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;
    // Surfaces with trim profiles are not kept: their takers would not
    // know to drop the profiles.
    bool emptyForReuse() override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    // Unit square.
    int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const override;
    int evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, float u, float v, int du,
                               int dv) const override;
    int getParameterCell(float u, float v, float &u0, float &u1, float &v0,
                         float &v1) const override;

    // -- GEO_Hull --------------------------------------------------------------
    // Positions on the valid knot index ranges.
    int evaluate(float u, float v, UT_Vector4 &pos, int du, int dv) const override;
    int evaluateWithAttributes(float u, float v, UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, int du, int dv) const override;
    // Knot domain.
    int evaluateSmoothNormal(float u, float v, UT_Vector3 &n) const override;
    int interpolatePointNormal(float u, float v, UT_Vector3 &n) const override;
    int getUMinIndex() const override;
    int getUMaxIndex() const override;
    int getVMinIndex() const override;
    int getVMaxIndex() const override;
    void reverseU() override;
    void reverseV() override;
    // Row and column edits: one line edit per direction (insertLine,
    // deleteLine) that keeps the basis in step with the grid.
    int insertRow(unsigned index, int newPoints = 1) override
    {
        return insertLine(0, index, newPoints);
    }
    int insertCol(unsigned index, int newPoints = 1) override
    {
        return insertLine(1, index, newPoints);
    }
    int deleteRow(unsigned index) override { return deleteLine(0, index); }
    int deleteCol(unsigned index) override { return deleteLine(1, index); }
    void subdivideUniform(int divisions, GB_PointGroup *newPoints) override;
    // Joins other after the last column (row). blend, bias, tangent,
    // closeKnots, freedPoints.
    int attachU(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    int attachV(const GEO_Primitive *other, int blend, float bias, float tangent,
                int closeKnots, GB_PointGroup *freedPoints) override;
    void subdivideUSpans(int divisions) override;
    void subdivideUSpans(const GB_AttribOffsetList &list, int divisions) override;
    void subdivideVSpans(int divisions) override;
    void subdivideVSpans(const GB_AttribOffsetList &list, int divisions) override;
    void unitToRealDomain(float u, float v, float &ru, float &rv) const override;
    void realToUnitDomain(float u, float v, float &tu, float &tv) const override;
    void unitToRealSequenceU(const float *in, float *out, int n) const override;
    void unitToRealSequenceV(const float *in, float *out, int n) const override;
    int getUDomain(float &u0, float &u1) const override;
    int getVDomain(float &v0, float &v1) const override;
    int getUIndexRange(int &s, int &e) const override;
    int getVIndexRange(int &s, int &e) const override;
    void checkRational(int check) override;
    int loadBeforeVertices(std::istream &is, int binary) override;
    int loadAfterVertices(std::istream &is, int binary) override;
    int isLoadValid() const override;

    // -- The spline surface's own ----------------------------------------------
    // Per direction, rows of 11 floats: the order non-zero basis functions
    // and their rates of change up to du (dv); the first row and column
    // they weight. 0, or -1 when a parameter lies outside its domain. By
    // default one computeUBasis (computeVBasis) call per rate of change.
    virtual int computeBasisTables(float u, float v, float *uTable, float *vTable, int &firstRow,
                                   int &firstCol, int du, int dv, int uHint, int vHint) const;
    // The non-zero basis functions of each direction, or their du-th
    // (dv-th) rates of change.
    virtual int computeBasis(float u, float v, float *uValues, float *vValues, int &firstRow,
                             int &firstCol, int du, int dv, int uHint, int vHint) const;
    virtual int computeUBasis(float u, float *values, int &firstCol, int du, int hint) const = 0;
    virtual int computeVBasis(float v, float *values, int &firstRow, int dv, int hint) const = 0;

    // Sampling.
    virtual int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                             unsigned nv, UT_Vector4 *out, int du = 0, int dv = 0) const;
    virtual int evaluateMesh(const float *us, unsigned nu, const float *vs, unsigned nv,
                             UT_Vector4 *out, int du = 0, int dv = 0) const;
    virtual int evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                             unsigned nv, UT_Vector4 *out, GB_AttributeData *values,
                             const GB_AttribOffsetList &list, int du = 0, int dv = 0) const;
    virtual int evaluateBreakpointMesh(int uStart, int uEnd, int vStart, int vEnd,
                                       unsigned uDivisions, unsigned vDivisions,
                                       UT_Vector4 *out, int &vSpans, int pos = -1, int du = 0,
                                       int dv = 0) const;
    virtual int evaluateBreakpointMesh(int uStart, int uEnd, int vStart, int vEnd,
                                       unsigned uDivisions, unsigned vDivisions,
                                       UT_Vector4 *out, GB_AttributeData *values,
                                       const GB_AttribOffsetList &list, int &vSpans,
                                       int pos = -1, int du = 0, int dv = 0) const;
    virtual int evaluateUIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                  unsigned divisions, UT_Vector4 *out, int &spansPerCurve,
                                  int pos = -1, int du = 0, int dv = 0) const;
    virtual int evaluateVIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                  unsigned divisions, UT_Vector4 *out, int &spansPerCurve,
                                  int pos = -1, int du = 0, int dv = 0) const;
    virtual int evaluateUIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                  unsigned divisions, UT_Vector4 *out, GB_AttributeData *values,
                                  const GB_AttribOffsetList &list, int &spansPerCurve,
                                  int pos = -1, int du = 0, int dv = 0) const;
    virtual int evaluateVIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                  unsigned divisions, UT_Vector4 *out, GB_AttributeData *values,
                                  const GB_AttribOffsetList &list, int &spansPerCurve,
                                  int pos = -1, int du = 0, int dv = 0) const;

    virtual int evaluateDomain(unsigned nu, unsigned nv, UT_Vector4 *out) const = 0;
    virtual int getVertexKnotRange(int row, int col, int &uStart, int &uEnd, int &vStart,
                                   int &vEnd) const = 0;
    virtual int getVertexBreakpointRange(int col, int row, int &uStart, int &uEnd, int &vStart,
                                         int &vEnd) const = 0;
    virtual int updateCachedPoints(int row, int col);
    virtual int refreshCachedPoints(short parameters, short resize);
    virtual GB_Basis *newBasis() const = 0;
    // A new empty trim-profile container for this surface.
    virtual GEO_Profiles *newProfiles();

    // -- Non-virtual evaluation (knot domain) ------------------------------------
    // The point or its rates of change at (u, v). 0, or -1 with (0, 0, 0,
    // 0) when a parameter lies outside its domain (beyond the tolerance).
    // Rational surfaces with rates of change use the quotient rule.
    int evaluateSpline(float u, float v, UT_Vector4 &pos, int du = 0, int dv = 0, int uHint = -1,
                       int vHint = -1) const;
    int evaluateSplineWithAttributes(float u, float v, UT_Vector4 &pos, GB_AttributeData &values,
                                     const GB_AttribOffsetList &list, int du = 0, int dv = 0,
                                     int uHint = -1, int vHint = -1) const;
    int evaluateRational(float u, float v, UT_Vector4 &pos, int du, int dv, int uHint,
                         int vHint) const;
    // The point and both first rates of change in one pass; 0 or -1 as
    // evaluateSpline.
    int evaluateFirstRates(float u, float v, UT_Vector4 &pos, UT_Vector4 &su, UT_Vector4 &sv,
                           int uHint = -1, int vHint = -1) const;
    float rationalBasisU(float u, int col, int row) const;
    float rationalBasisV(float v, int row, int col) const;
    float rationalBasis(float u, float v, int col, int row) const;
    // Gaussian curvature from the Cartesian rates of change; FLT_MAX at a
    // degenerate point. 0, or -1 when an evaluation fails.
    int gaussianCurvature(float u, float v, float &k) const;
    float arcLength(float uFrom, float vFrom, float uTo, float vTo, int divisions) const;

    // -- Sampling (knot indices; see the layouts in the source) --------------------
    int evaluateUIsoparm(float v, int vSpan, int uStart, int uEnd, unsigned perSpan,
                         UT_Vector4 *out, unsigned pos, int withLast, int du = 0,
                         int dv = 0) const;
    int evaluateVIsoparm(float u, int uSpan, int vStart, int vEnd, unsigned perSpan,
                         UT_Vector4 *out, unsigned pos, int withLast, int du = 0,
                         int dv = 0) const;
    int evaluateUIsoparm(float v, int vSpan, int uStart, int uEnd, unsigned perSpan,
                         UT_Vector4 *out, GB_AttributeData *values,
                         const GB_AttribOffsetList &list, unsigned pos, int withLast,
                         int du = 0, int dv = 0) const;
    int evaluateVIsoparm(float u, int uSpan, int vStart, int vEnd, unsigned perSpan,
                         UT_Vector4 *out, GB_AttributeData *values,
                         const GB_AttribOffsetList &list, unsigned pos, int withLast,
                         int du = 0, int dv = 0) const;
    int forEachBreakpointSample(int uStart, int uEnd, int vStart, int vEnd,
                                unsigned uDivisions, unsigned vDivisions, int &vSpans,
                                int (*fn)(float u, float v, int index, void *data), void *data,
                                int pos = -1) const;
    // Control points of the iso-curve at u along V (one per row), and at v
    // along U (one per column). 0 or -1.
    int isoCurvePointsV(float u, UT_Vector4 *out, int uHint = -1) const;
    int isoCurvePointsU(float v, UT_Vector4 *out, int vHint = -1) const;
    // The same, blending the listed values of the vertices (or their
    // points) with the same weights into values (allocated by the caller).
    int isoCurvePointsVWithAttributes(float u, UT_Vector4 *out, GB_AttributeData *values,
                                      const GB_AttribOffsetList &list, int uHint = -1) const;
    int isoCurvePointsUWithAttributes(float v, UT_Vector4 *out, GB_AttributeData *values,
                                      const GB_AttribOffsetList &list, int vHint = -1) const;
    int chordKnotsU(float v, GB_Basis &out, int vHint = -1) const;
    int chordKnotsV(float u, GB_Basis &out, int uHint = -1) const;
    static void divideByWeight(UT_Vector4 *samples, int n);
    // The same, also dividing each sample's listed values by its w.
    static void divideByWeightWithAttributes(UT_Vector4 *samples, GB_AttributeData *values,
                                             const GB_AttribOffsetList &list, int n);
    void getUGrevilles(std::vector<float> &out) const;
    void getVGrevilles(std::vector<float> &out) const;
    // Parameter lists for tessellating the rectangle (u0, u1, v0, v1) with
    // samples no farther apart than step. 0, or -1 for a step of 0 or
    // below, a missing basis or a list longer than the sane limit.
    int buildTessellationParameters(const float rect[4], float step,
                                    std::vector<float> &uParams, std::vector<float> &vParams,
                                    std::vector<float> &uBreaks,
                                    std::vector<float> &vBreaks) const;

    // -- Profiles -----------------------------------------------------------------------
    int hasProfiles() const;
    GEO_Profiles *profiles(int create);
    const GEO_Profiles *getProfiles() const { return myProfiles.get(); }
    // A trim profile along constant real u (v) across the whole domain of
    // the other direction (addTrimLineU, addTrimLineV); 0, or -1 with
    // nothing added when the value lies outside the domain (or is not
    // finite).
    int addUIsoProfile(float realU, float margin = 0.0f);
    int addVIsoProfile(float realV, float margin = 0.0f);
    void copyProfiles(const GEO_SplineSurface &src, int flag);
    void appendProfilesU(const GEO_SplineSurface &src);
    void appendProfilesV(const GEO_SplineSurface &src);
    int mapUDomain(float start, float length);
    int mapVDomain(float start, float length);
    int addTrimLineU(float u, float margin);
    int addTrimLineV(float v, float margin);

    // -- Editing ------------------------------------------------------------------------
    void copySplineData(const GEO_SplineSurface &src);
    int rebuildCachedPoints(int resize);
    int updateCachedPoint(int row, int col);
    int reevaluateCachedPoint(int row, int col);
    int cachedPointDirectionU(int row, int col, UT_Vector3 &out, int normalize, float step);
    int cachedPointDirectionV(int row, int col, UT_Vector3 &out, int normalize, float step);
    const GEO_CachedPointMatrix &cachedPoints() const { return myCache; }
    int setWeight(int row, int col, float w);
    float getWeight(int row, int col) const;
    int setPosition(int row, int col, const UT_Vector4 &p);
    void normalizeRowWeights();
    void setDomainLength(float length, const float *uStart, const float *vStart);
    void insertEndKnots(float uFraction, float vFraction, int uMultiplicity, int vMultiplicity);
    int setUniformTextureCoordinates(int offset, int onPoints);
    int setGrevilleTextureCoordinates(int offset, int onPoints);
    int setChordTextureCoordinates(int offset, int onPoints);

    GB_Basis *getUBasis() const { return myUBasis.get(); }
    GB_Basis *getVBasis() const { return myVBasis.get(); }
    // Takes ownership.
    void setUBasis(GB_Basis *b) { myUBasis.reset(b); }
    void setVBasis(GB_Basis *b) { myVBasis.reset(b); }
    int isRational() const { return myRational; }
    void setRational(int on) { myRational = short(on ? 1 : 0); }
    int getUOrder() const { return myUBasis ? myUBasis->getOrder() : 0; }
    int getVOrder() const { return myVBasis ? myVBasis->getOrder() : 0; }

    // The position of control vertex (row, col), indices wrapped in a
    // wrapped direction; (0, 0, 0, 1) for a vertex without a point.
    const UT_Vector4 &ctl(int row, int col) const;

protected:
    // Inserts newPoints columns (alongU) or rows at index, or deletes one,
    // with the basis of that direction. The index (insertion) or 0, -1 on
    // failure.
    virtual int insertLine(int alongU, unsigned index, int newPoints) = 0;
    virtual int deleteLine(int alongU, unsigned index) = 0;
    // The point and first rates from the weighted sums of a first-rate
    // evaluation: A holds the sums of the point and its u and v rates, W
    // those of the weights; a rational surface divides them out (quotient
    // rule), a polynomial one takes them as they are.
    void finishFirstRates(const float A[3][4], const float W[3], UT_Vector4 &pos,
                          UT_Vector4 &su, UT_Vector4 &sv) const;
    // The shared join body.
    int attachSurface(int alongU, const GEO_Primitive *other, int blend, float bias,
                      float tangent, int closeKnots, GB_PointGroup *freedPoints);
    void subdivideSpans(int alongU, const GB_AttribOffsetList *list, int divisions);
    int computeBasisDefault(float u, float v, float *uValues, float *vValues, int &firstRow,
                            int &firstCol, int du, int dv, int uHint, int vHint) const;
    void appendProfiles(int alongU, const GEO_SplineSurface &src);
    int mapDomain(int alongU, float start, float length);
    int addTrimLine(int alongU, float x, float margin);
    // The sampling bodies; differenced hands the blocks inside spans to
    // evaluateSampleBlock, else every sample is evaluated directly.
    int evaluateIsoparms(int alongU, int uStart, int uEnd, int vStart, int vEnd,
                         unsigned divisions, const GEO_SampleTarget &t, int &spansPerCurve,
                         int pos, int differenced) const;
    int evaluateIsoparm(int alongU, float fixed, int fixedSpan, int start, int end,
                        unsigned perSpan, const GEO_SampleTarget &t, unsigned pos, int withLast,
                        int differenced) const;
    int lattice(int uStart, int uEnd, int vStart, int vEnd, unsigned uDivisions,
                unsigned vDivisions, const GEO_SampleTarget &t, int &vSpans, int pos,
                int differenced, int (*fn)(float, float, int, void *), void *data) const;
    // Every sample of the block evaluated on its own; 0, or -1 when one
    // fails.
    int evaluateBlockDirectly(const GEO_SampleBlock &b) const;
    // The block in the surface's fastest sound way; by default directly.
    virtual int evaluateSampleBlock(const GEO_SampleBlock &b) const;
    int sampleBlock(const GEO_SampleBlock &b, int differenced) const;
    // The block by forward differencing from the rates of change at its
    // first sample (homogeneous values gathered from the control points,
    // which stay as they are); rational rates of change, single samples
    // and rates the order cannot give are evaluated directly.
    int differenceSampleBlock(const GEO_SampleBlock &b) const;
    // An evenly spaced grid walked in blocks that stay inside one span of
    // each direction; requests of at most work samples, rational rates of
    // change, reversed ranges and ends outside the domain are evaluated
    // directly. Above work samples a start before the domain is raised
    // to its first parameter. The last sample is evaluated exactly.
    int evaluateGridBySpans(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                            unsigned nv, const GEO_SampleTarget &t, long long work) const;
    // The basis's own parameter units per unit of u (alongU) or v in a
    // span: 1 where rates of change are taken with respect to the global
    // parameter.
    virtual float rateScale(int, int) const { return 1; }
    // Whether the iso-curves along U (V) with divisions per span (single:
    // one curve asked for on its own) and the lattices go to
    // evaluateSampleBlock; by default never.
    virtual int differenceIsoparms(int, unsigned, int) const { return 0; }
    virtual int differenceLattice(unsigned, unsigned) const { return 0; }
    // Whether the lattices (lattice set) or the iso-curves (on the
    // differenced path when differenced) place every span at the columns
    // of its own index, whatever start position the caller names; the
    // differenced iso-curves then also make room in each row for every
    // span of the basis when the caller leaves the span count to them.
    virtual int placesSpansByIndex(int, int) const { return 0; }
    int isoCurvePoints(int alongU, float x, UT_Vector4 *out, GB_AttributeData *values,
                       const GB_AttribOffsetList *list, int hint) const;
    // The shared body of chordKnotsU (alongU) and chordKnotsV.
    int chordKnots(int alongU, float x, GB_Basis &out, int hint) const;
    int cachedPointDirection(int alongU, int row, int col, UT_Vector3 &out, int normalize,
                             float step);
    int writeTextureCoordinates(int mode, int offset, int onPoints);

    std::unique_ptr<GB_Basis> myUBasis;
    std::unique_ptr<GB_Basis> myVBasis;
    GEO_CachedPointMatrix myCache;
    short myRational;
    std::unique_ptr<GEO_Profiles> myProfiles;
    // The listed values' rates of change at the first sample of a
    // differenced block (one block per rate pair), kept from one block and
    // call to the next: the blocks only grow, to the largest value size
    // asked for.
    mutable std::unique_ptr<GB_AttributeData[]> myRateValues;
    mutable int myRateValuesSize = 0;
};

// A reference to one breakpoint of a spline curve or surface.
class GEO_Breakpoint : public UT_LinkNode {
public:
    GEO_Breakpoint(GEO_Primitive *prim = nullptr, int uIndex = -1, int vIndex = -1)
        : prim(prim), uIndex(uIndex), vIndex(vIndex)
    {
    }
    ~GEO_Breakpoint() override {}

    // The position of the breakpoint on its primitive; 0, or -1.
    int evaluate(UT_Vector4 &pos) const;
    // The sum of fn over the control points the breakpoint depends on.
    int forEachPoint(void *data, int (*fn)(void *data, GEO_Point *pt)) const;
    // Primitive index, uIndex, vIndex. 0, or -1 on a stream failure or a
    // primitive index at or past the detail's primitive count.
    int read(std::istream &is, int binary, GEO_Detail &detail);

    GEO_Primitive *prim;
    int uIndex;
    int vIndex;
};
