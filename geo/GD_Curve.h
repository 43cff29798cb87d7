// Spline curves of the trim domain: a face with a spline basis (NURB knots
// or Bezier breakpoints) and a rational flag. The NURB and Bezier curves
// differ in their basis, in how the basis follows vertex editing and in how
// they become trim pieces.
#pragma once

#include "geo/GB_Basis.h"
#include "geo/GD_Primitive.h"

#include <memory>

class GD_Detail;

class GD_Curve : public GD_Face {
public:
    explicit GD_Curve(GD_Detail *owner) : GD_Face(owner) {}
    ~GD_Curve() override;

    GB_Basis *getBasis() const { return myBasis.get(); }
    void setBasis(GB_Basis *b) { myBasis.reset(b); }
    int isRational() const { return myRational; }

    int isDegenerate() const override;
    void reverse() override;
    int copyFrom(const GD_Primitive &src, int pointOffset) override;
    GD_Primitive *copy(int sharePoints) const override;
    int evaluate(float u, UT_Vector3 &out, int deriv = 0, int hint = -1) const override;
    int getOrder() const override { return myBasis ? myBasis->getOrder() : 0; }
    int getParameterRange(int &k0, int &k1) const override;
    void getParameterRange(float &u0, float &u1) const override;
    int evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out,
                       int deriv) override;
    int getSpanCount() const override;
    void setRational(int check) override;
    int loadBasis(std::istream &is, int binary) override;
    int validate() const override;

    // Rows 0 .. maxDeriv of the order basis values at u (rows of 11) and
    // the first vertex they weigh; 0, or -1 when u is outside the basis.
    virtual int evaluateBasisRates(float u, float rows[][11], int &first, int maxDeriv,
                                   int hint) const = 0;
    // The same for the one rate of change deriv (0: the values): order
    // floats into values.
    virtual int evaluateBasis(float u, float *values, int &first, int deriv,
                              int hint) const = 0;
    virtual int getVertexKnotRange(int vertex, int &k0, int &k1) const = 0;
    virtual GB_Basis *newBasis() const = 0;

    // n vertices, closed or open, with new points when appendPoints is
    // set; 0, or -1.
    int create(int n, int closed, int appendPoints);
    // Maps the knots onto [start, start + length].
    void mapKnots(float length, float start);
    // Control vertex i as (x, y, w), homogeneous (x w, y w, w) when the
    // curve is rational; indices wrap on closed curves.
    UT_Vector3 controlPoint(int i) const;

protected:
    // Rows fromRow .. toRow of the sums of the basis rows times the order
    // control points from first: sums[d] = (sum N x', sum N y', sum N w,
    // sum N w w), (x', y') being (x w, y w) on a rational curve and (x, y)
    // otherwise; indices wrap on closed curves.
    void sumSpan(const float rows[][11], int first, int fromRow, int toRow,
                 double sums[][4]) const;
    // The deriv-th rate of change of a rational curve (quotient rule on the
    // sums of w (x, y, w) over the sums of w); weightRate, when given, gets
    // the deriv-th rate of the sum of w itself. 0, or -1 when the sum of w
    // is 0.
    int evaluateRationalRates(float u, UT_Vector3 &out, int deriv, int hint,
                              float *weightRate = nullptr) const;
    // divisions + 1 samples per knot interval of non-zero length from
    // startKnot to endKnot, and the point at endKnot unless the curve is
    // closed and endKnot ends its valid range; each sample is the
    // evaluation's, except that a rational curve's rates of change carry
    // the rate of the sum of w as third coordinate. With differenced set
    // each interval is forward differenced from the rates of change at its
    // start (of the homogeneous (x w, y w, w) and of w w for a rational
    // curve, each sample then divided by its w; rational rates of change
    // are evaluated one by one); localRates says the basis gives its rates
    // per unit of the interval's own parameter. The number written, or -1.
    int samplePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out, int deriv,
                     int differenced, int localRates);
    // The loop of pieces of the whole curve, forward.
    virtual GD_TrimLoop *makeWholeLoop() = 0;
    // The whole loop, reversed when u1 < u0, then cut to [u0, u1].
    GD_TrimLoop *loopBetween(float u0, float u1);

    // The end of the build functions: a new curve of type in d with n
    // vertices (on new points with appendPoints) taking basis, or null
    // (nothing is left in d then).
    static GD_Curve *appendBuilt(GD_Detail *d, unsigned type, int n, int closed,
                                 int appendPoints, std::unique_ptr<GB_Basis> basis);

    std::unique_ptr<GB_Basis> myBasis;
    int myRational = 0;
};

class GD_PrimNURBCurve : public GD_Curve {
public:
    explicit GD_PrimNURBCurve(GD_Detail *owner) : GD_Curve(owner) {}

    // n vertices of the given order; null (and nothing left behind) when
    // the knots cannot fit the vertex count.
    static GD_PrimNURBCurve *build(GD_Detail *d, int n, int order, int closed, int interpEnds,
                                   int appendPoints);

    unsigned getTypeId() const override { return GD_PRIMNURBCURVE; }
    // A closed periodic curve is first rotated by 2 - order vertices, so
    // that the reversed knots still match their control points.
    void reverse() override;
    // Rotates a closed curve's knot intervals with its vertices.
    int cycle(int shift) override;
    int getPointUsage(const GB_Element *pt) const override;
    int insertVertex(GD_Point *pt, unsigned index) override;
    int appendVertex(GD_Point *pt) override;
    int deleteVertex(unsigned index) override;
    void close(int addPoints = 0, int smooth = 0) override;
    void open(int keepKnots = 0, int unused = 0) override;
    GD_TrimLoop *makeTrimLoop(float u0, float u1) override;
    // Forward differenced per knot interval once divisions exceed the
    // order.
    int evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out,
                       int deriv) override;
    int evaluateBasisRates(float u, float rows[][11], int &first, int maxDeriv,
                           int hint) const override;
    int evaluateBasis(float u, float *values, int &first, int deriv, int hint) const override;
    int getVertexKnotRange(int vertex, int &k0, int &k1) const override;
    GB_Basis *newBasis() const override;
    int getEndInterpolation() const;

protected:
    GD_TrimLoop *makeWholeLoop() override;

private:
    // The knot span that evaluates u (searched from hint), or -1 when u
    // lies outside the basis.
    int evaluationSpan(float u, int hint) const;
};

class GD_PrimBezierCurve : public GD_Curve {
public:
    explicit GD_PrimBezierCurve(GD_Detail *owner) : GD_Curve(owner) {}

    // n vertices of the given order (n = m (order - 1) + 1 open, m (order
    // - 1) closed); null (and nothing left behind) otherwise.
    static GD_PrimBezierCurve *build(GD_Detail *d, int n, int order, int closed,
                                     int appendPoints);

    unsigned getTypeId() const override { return GD_PRIMBEZCURVE; }
    void reverse() override;
    int getPointUsage(const GB_Element *pt) const override;
    int removeRepeatedPoints(int keepMultiplicity) override;
    int insertVertex(GD_Point *pt, unsigned index) override;
    int appendVertex(GD_Point *pt) override;
    int deleteVertex(unsigned index) override;
    void close(int addPoints = 0, int smooth = 0) override;
    void open(int removePoints = 0, int unused = 0) override;
    GD_TrimLoop *makeTrimLoop(float u0, float u1) override;
    // Forward differenced per span once divisions exceed the order.
    int evaluatePoints(int startKnot, int endKnot, int divisions, UT_Vector3 *out,
                       int deriv) override;
    int evaluateBasisRates(float u, float rows[][11], int &first, int maxDeriv,
                           int hint) const override;
    int evaluateBasis(float u, float *values, int &first, int deriv, int hint) const override;
    int getVertexKnotRange(int vertex, int &k0, int &k1) const override;
    GB_Basis *newBasis() const override;
    // 1 when the span's control points lie on its chord within 1e-5
    // (cross products of the unnormalised edges).
    int isSpanStraight(int firstVertex) const;

protected:
    GD_TrimLoop *makeWholeLoop() override;

private:
    // The segment that evaluates u (hint when not negative), or -1.
    int evaluationSegment(float u, int hint) const;
};

// The factory's makers of empty curves.
GD_Primitive *GDnewNURBCurve(GD_Detail *d);
GD_Primitive *GDnewBezierCurve(GD_Detail *d);
