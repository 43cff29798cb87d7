// The base of the spline curves: a face whose vertices are the control
// vertices of a spline, with one basis that gives the parameter domain and
// the evaluation, and a rational flag (weights are the points' w).
#pragma once

#include "geo/GB_Basis.h"
#include "geo/GEO_Face.h"

#include <memory>
#include <vector>

// An evaluated node: the knot average of a control vertex and the curve
// position there (v is not used by curves).
struct GEO_CurveNode {
    float u = 0;
    float v = 0;
    UT_Vector4 pos = UT_Vector4(0, 0, 0, 1);
};

class GEO_Curve : public GEO_Face {
public:
    explicit GEO_Curve(GEO_Detail *owner, unsigned nodeCapacity = 0)
        : GEO_Face(owner), myNodes(nodeCapacity, zeroNode()), myNodeCount(0), myRational(0)
    {
    }
    ~GEO_Curve() override {}

    // -- GEO_Face / GEO_Primitive --------------------------------------------
    int isDegenerate() const override;
    void reverse() override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;
    // Kept with its basis, its weights taken for plain and its nodes gone.
    bool emptyForReuse() override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    int evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const override;
    int evaluateWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, float u, float v, int du,
                               int dv) const override;
    int getParameterCell(float u, float v, float &uLo, float &uHi, float &vLo,
                         float &vHi) const override;
    int getOrder() const override { return myBasis ? myBasis->getOrder() : 0; }
    int evaluateAt(float r, UT_Vector4 &out, int du = 0, int hint = -1) const override;
    int evaluateAtWithAttributes(float r, UT_Vector4 &out, GB_AttributeData &values,
                                 const GB_AttribOffsetList &list, int du = 0) const override;
    float unitToReal(float u) const override;
    float realToUnit(float r) const override;
    void unitToRealSequence(const float *unit, float *real, int n) const override;
    int getDomain(int &start, int &end) const override;
    int getDomain(float &start, float &end) const override;
    void updateHook() override { updateRational(1); }
    int getBreakCount() const override { return myBasis ? myBasis->getNumBreakpoints() : 0; }
    int loadExtra(std::istream &is, int binary) override;
    int validateLoad() const override;

    // -- The curve's own ------------------------------------------------------
    // Rows of 11: the rates 0 .. du of the order basis functions at u, and
    // the index of the first control vertex they weight. 0 on success.
    virtual int computeBasisRates(float u, float *table, int &first, int du, int hint) const = 0;
    virtual int computeBasis(float u, float *values, int &first, int du, int hint) const = 0;
    virtual int evaluateUniform(float u0, float u1, int count, UT_Vector4 *out, int du) const;
    virtual int evaluateList(const float *params, int count, UT_Vector4 *out, int du) const;
    // values: count value blocks, one per sample.
    virtual int evaluateUniformWithAttributes(float u0, float u1, int count, UT_Vector4 *out,
                                              GB_AttributeData *values,
                                              const GB_AttribOffsetList &list, int du) const;
    // count evenly spaced samples over the whole domain.
    virtual int evaluateWhole(int count, UT_Vector4 *out, int du) const;
    virtual int pointChanged(int) { return 0; }
    // The range of breakpoint indices that control vertex vertex shapes;
    // 0, or -1 when it shapes none (a Bezier curve answers only for the
    // vertices on a breakpoint) or the index is bad.
    virtual int getVertexBreakpointRange(int, int &, int &) const { return -1; }
    virtual GB_Basis *newBasis() const = 0;
    virtual void copySplineData(const GEO_Curve &src);
    // The basis's own parameter units per unit of u in a span: 1 where
    // rates of change are taken with respect to u itself.
    virtual float rateScale(int) const { return 1; }

    GB_Basis *getBasis() const { return myBasis.get(); }
    // Takes ownership.
    void setBasis(GB_Basis *b) { myBasis.reset(b); }
    int isRational() const { return myRational; }
    void updateRational(int check);

    int evaluateSamples(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                        int du = 0) const override;
    float sampleParameter(int segment, int ignored, int divisions, int k) const override;

    // Nodes.
    virtual int refreshNodes(int resize, int keep);
    int updateNode(unsigned i);
    int rebuildNodes(int resize);
    int updateNodePosition(unsigned i);
    int refreshNodePositions();
    // The node array holds getNodeCapacity() records, of which the first
    // getNodeCount() are in use; a curve without a node array has no nodes.
    int getNodeCapacity() const { return int(myNodes.size()); }
    int getNodeCount() const { return myNodeCount; }
    const GEO_CurveNode &node(int i) const { return myNodes[size_t(i)]; }

    // Texture parameters (u, 0, 0) at a byte offset of every vertex's
    // (onPoints 0) or point's values; the offset, or -1.
    int setUniformTexture(int offset, int onPoints);
    int setGrevilleTexture(int offset, int onPoints);
    // u follows the chord lengths of the control polygon: uniform
    // parameters mapped from uniform knots onto chord-length knots.
    int setChordTexture(int offset, int onPoints);
    void normalizeWeights();
    // The float components an edit of the curve carries: the detail's
    // vertex float and vector attributes when it has any, otherwise its
    // point ones (into the list of that kind); null when neither has any.
    const GB_AttribOffsetList *floatAttributes(GB_AttribOffsetList &vertexList,
                                               GB_AttribOffsetList &pointList) const;
    // Joins other after this curve's last vertex (A): blended at a shared
    // seam or bridged by a gap segment; 0, or -1 when they cannot join.
    int attachCurve(GEO_Face *other, int blend, float bias, float tangent, int adjustBasis,
                    GB_PointGroup *removedPoints);

    int evaluateBinormal(float u, UT_Vector3 &b) const;
    int evaluateCurvature(float u, UT_Vector3 &k) const;
    float arcLength(float u0, float u1, int divisions) const;
    float getWeight(unsigned i) const;
    int setWeight(unsigned i, float w);
    int setVertexPosition(unsigned i, const UT_Vector4 &p);
    float rationalBasisValue(float u, int i) const;
    static void dehomogenizeSamples(UT_Vector4 *s, int n);
    static void dehomogenizeSamples(UT_Vector4 *s, GB_AttributeData *values,
                                    const GB_AttribOffsetList &list, int n);

protected:
    // The bulk evaluations of the spline curves, forward differenced inside
    // the knot spans (on each the curve is one polynomial) once enough
    // samples fall on a span, else one sample at a time. values and list
    // carry float attributes (null: positions only). Rational curves are
    // differenced on their homogeneous values (x w, y w, z w, w) and every
    // sample's x, y, z and values are divided by its w, which is left as
    // computed; their rates of change are taken one by one, by the
    // quotient rule.
    //
    // count samples from u0 (raised to the domain's start) to u1, the last
    // one exactly at u1. 0, or -1 when a sample cannot be evaluated.
    int sampleUniform(float u0, float u1, int count, UT_Vector4 *out, GB_AttributeData *values,
                      const GB_AttribOffsetList *list, int du) const;
    // divisions + 1 samples per non-empty knot span from knot index
    // startKnot to endKnot, plus the end point unless a closed curve is
    // sampled to its end; the number written, or -1.
    int sampleSpans(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                    GB_AttributeData *values, const GB_AttribOffsetList *list, int du) const;
    // The span hint of sampleSpans' end point at knot index lastKnot (the
    // knot reached, valued as endKnot): the span ending there, so that its
    // rates of change are the left-hand ones.
    virtual int spansEndHint(int endKnot, int lastKnot) const
    {
        (void)endKnot;
        return lastKnot - 1;
    }
    // One sample at u as the bulk evaluations make it; -1 (and zeros) for a
    // u outside the basis.
    int evaluateOne(float u, UT_Vector4 &out, GB_AttributeData *values,
                    const GB_AttribOffsetList *list, int du, int hint) const;

private:
    // n samples from u with step h, inside the span of u (hint span):
    // forward differenced from the rates at u into out[at ..] (values
    // alike).
    int differenceRun(float u, float h, int n, int span, UT_Vector4 *out,
                      GB_AttributeData *values, const GB_AttribOffsetList *list, int at,
                      int du) const;
    int sampleOneByOne(float u0, float u1, int count, UT_Vector4 *out,
                       GB_AttributeData *values, const GB_AttribOffsetList *list, int du) const;
    int evaluateRationalRates(float r, UT_Vector4 &out, int du, int hint) const;
    int evaluateRationalValueRates(float r, GB_AttributeData &values,
                                   const GB_AttribOffsetList &list, int du) const;
    const UT_Vector4 &ctl(int first, int j) const;

    int writeTexture(int offset, int onPoints, int greville, const GB_Basis *from = nullptr,
                     const GB_Basis *to = nullptr);

    std::unique_ptr<GB_Basis> myBasis;
    static GEO_CurveNode zeroNode()
    {
        GEO_CurveNode n;
        n.pos = UT_Vector4(0, 0, 0, 0);
        return n;
    }

    std::vector<GEO_CurveNode> myNodes;
    int myNodeCount;
    mutable short myRational;
};
