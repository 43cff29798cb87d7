// Spline bases of one parametric direction: the order and the knot vector
// (NURB) or breakpoints (Bezier), and the evaluation of the basis functions
// and their rates of change. Each basis belongs to exactly one primitive.
#pragma once

#include <iosfwd>
#include <vector>

class UT_VectorF;
class UT_Vector4;

class GB_Basis {
public:
    // Orders outside 2 .. 11 become 4.
    GB_Basis(const float *knots, int length, int order);
    GB_Basis(float start, float step, int length, int order);
    GB_Basis(const GB_Basis &) = default;
    virtual ~GB_Basis() {}
    GB_Basis &operator=(const GB_Basis &) = delete;

    static const int theMaxOrder = 11;

    int getOrder() const { return myOrder; }
    // Orders outside 2 .. 11 are ignored.
    void setOrder(int order)
    {
        if (order >= 2 && order <= theMaxOrder)
            myOrder = order;
    }
    // The knots and order as the constructors make them, in this basis's
    // block when it is large enough: a basis remade every cook then makes
    // no heap call.
    void reassign(const float *knots, int length, int order);
    void reassign(float start, float step, int length, int order);
    int getLength() const { return int(myKnots.size()); }
    float getKnot(int i) const { return myKnots[size_t(i)]; }
    void setKnot(int i, float k) { myKnots[size_t(i)] = k; }
    std::vector<float> &knots() { return myKnots; }
    const std::vector<float> &knots() const { return myKnots; }
    // 1 when other has this order and as many knots, each within 1e-5 of
    // this basis's (the test of "one basis" for curves made compatible).
    int isEqual(const GB_Basis &other) const;

    // -- Virtual operations --------------------------------------------------
    virtual void evaluate(float u, float *values, int rate, int span) const = 0;
    virtual float evaluateOne(int i, float u) const = 0;
    virtual int isProportional(const GB_Basis &other) const = 0;
    virtual int getNumBasisFunctions() const = 0;
    virtual void getValidInterval(int &start, int &end) const = 0;
    virtual int getNumBreakpoints() const = 0;
    // The breakpoint index of knot index: the steps to a greater knot value
    // from knot from up to index (at most up to to); index receives where
    // the walk stopped. -1 for an index outside the knot vector.
    virtual int countKnotSteps(int &index, int from, int to) const = 0;
    virtual int getBreakpoints(std::vector<float> &out, float tol) const = 0;
    virtual int getBreakpoints(std::vector<float> &out) const = 0;
    virtual int getKnotMultiplicity(float u, int &index) const = 0;
    virtual int getEndMultiplicity() const { return 1; }
    virtual void getVertexRange(float u0, float u1, int &first, int &last) const = 0;
    virtual void getSpanVertexRange(int s0, int s1, int &first, int &last) const = 0;
    // The control vertices whose functions are non-zero at breakpoint b;
    // first = last = 0 for a breakpoint that is not there.
    virtual void getBreakpointVertexRange(int b, int &first, int &last) const = 0;
    virtual const char *getName() const = 0;
    virtual int getType() const = 0;
    // The record header: text, a word and the order; binary, a 32-bit
    // order. 0, or -1 on a stream failure or an order outside 2 .. 11.
    virtual int load(std::istream &is, int nvertices, int wrapped, int binary);
    virtual int copy(const GB_Basis &other, int sameSize = 0);
    virtual int checkValid(int nvertices, int nknots, int wrapped) const = 0;
    virtual int isValid(int nvertices, int wrapped) const
    {
        return checkValid(nvertices, getLength(), wrapped);
    }
    virtual int validateKnots(int mode) = 0;
    virtual float getGreville(int vertex, int clampToDomain = 0) const = 0;
    virtual int appendVertex(int fixEnds) = 0;
    virtual int removeLastVertex(int fixEnds) = 0;
    virtual int attach(const GB_Basis &other, int joined, int blend) = 0;
    virtual void close() = 0;
    virtual void open() = 0;
    virtual void reverse(int wrapped) = 0;
    virtual int findSpanHinted(float u, int hint) const = 0;
    virtual int setUniformKnots(float start, float step);
    virtual void respaceKnots(float step);
    virtual int isUniform() const;

    // -- Non-virtual ---------------------------------------------------------
    float getDomainLength() const;
    int findWidestSpan(int start, int end) const;
    float unitToDomain(float t, int useValidInterval = 1) const;
    float domainToUnit(float u, int useValidInterval = 1) const;
    int findSpanInRange(float u, int &index, int lo, int hi) const;
    // Maps u from this basis's span onto the same span of other (equal knot
    // counts); the span, or -1 when u is outside the valid interval.
    int mapParameter(const GB_Basis &other, float &u, int hint) const;
    int findKnot(float u, int start, float tol) const;
    int getMultiplicities(std::vector<int> &mult) const;
    // Rows of 11 floats: row i the weights of the old control vertices for
    // new vertex i of a Bezier segment whose degree is raised by t.
    int degreeElevationCoeffs(int t, float *coeff) const;
    void rescaleKnots(std::vector<float> &out, float scale, const float *start) const;
    void mapKnots(std::vector<float> &out, float length, const float *start) const;
    void fitDomainTo(const GB_Basis &ref);
    int merge(GB_Basis &other);
    // merge without changing other: its knots are rescaled into a copy.
    int mergeMapped(const GB_Basis &other);
    // This basis takes a's order and knots a0 .. a1 and merges b's knots
    // b0 .. b1 mapped onto that range; the added values are reported.
    virtual int mergeRanges(const GB_Basis &a, const GB_Basis &b, int a0, int a1, int b0,
                            int b1, std::vector<float> *addedToThis,
                            std::vector<float> *addedToB);

protected:
    std::vector<float> myKnots;
    int myOrder;
};

class GB_NURBBasis : public GB_Basis {
public:
    GB_NURBBasis(int length, int order);
    GB_NURBBasis(const float *knots, int length, int order, short endInterpolation = 1);
    GB_NURBBasis(float start, float step, int length, int order, short endInterpolation = 1);
    GB_NURBBasis(int count, int multiplicity, int order);
    GB_NURBBasis(const GB_NURBBasis &) = default;
    // The basis as the constructors of the same arguments make it, in this
    // basis's block when it is large enough.
    void reassign(const float *knots, int length, int order, short endInterpolation);
    void reassign(float start, float step, int length, int order, short endInterpolation);
    void reassignSpans(int count, int multiplicity, int order);
    // Takes other's knots, order and end interpolation, keeping this
    // basis's block for the knots when it is large enough.
    void assignFrom(const GB_NURBBasis &other)
    {
        myKnots = other.myKnots;
        myOrder = other.myOrder;
        myEndInterp = other.myEndInterp;
    }

    int getEndInterpolation() const { return myEndInterp; }
    // The merged knots get one more knot at each end, and end interpolation
    // follows whether the first and the last order knots coincide.
    int mergeRanges(const GB_Basis &a, const GB_Basis &b, int a0, int a1, int b0, int b1,
                    std::vector<float> *addedToThis, std::vector<float> *addedToB) override;
    void setEndInterpolation(int on) { myEndInterp = short(on ? 1 : 0); }

    void evaluate(float u, float *values, int rate, int span) const override;
    float evaluateOne(int i, float u) const override;
    int isProportional(const GB_Basis &other) const override;
    int getNumBasisFunctions() const override;
    void getValidInterval(int &start, int &end) const override;
    int getNumBreakpoints() const override;
    int countKnotSteps(int &index, int from, int to) const override;
    int getBreakpoints(std::vector<float> &out, float tol) const override;
    int getBreakpoints(std::vector<float> &out) const override
    {
        return getBreakpoints(out, 1e-5f);
    }
    int getKnotMultiplicity(float u, int &index) const override;
    int getEndMultiplicity() const override { return myEndInterp ? myOrder : 2; }
    void getVertexRange(float u0, float u1, int &first, int &last) const override;
    void getSpanVertexRange(int s0, int s1, int &first, int &last) const override;
    void getBreakpointVertexRange(int b, int &first, int &last) const override;
    const char *getName() const override { return "NURB"; }
    int getType() const override { return 2; }
    int load(std::istream &is, int nvertices, int wrapped, int binary) override;
    int copy(const GB_Basis &other, int sameSize = 0) override;
    int checkValid(int nvertices, int nknots, int wrapped) const override;
    int validateKnots(int mode) override;
    float getGreville(int vertex, int clampToDomain = 0) const override;
    int appendVertex(int fixEnds) override;
    int removeLastVertex(int fixEnds) override;
    int attach(const GB_Basis &other, int joined, int blend) override;
    void close() override;
    void open() override;
    void reverse(int wrapped) override;
    int findSpanHinted(float u, int hint) const override;
    int setUniformKnots(float start, float step) override;
    void respaceKnots(float step) override;
    int isUniform() const override;

    void setKnots(float start, float step);
    // The p non-zero functions (or their rate-th rates of change) at u on
    // span; values[j] belongs to function span - p + 1 + j.
    void evalBasis(float u, int span, int rate, float *values) const;
    // evalBasis of rates 0 and 1 together (the same numbers), sharing the
    // functions of one order less.
    void evalBasisAndRate(float u, int span, float *values, float *rates) const;
    // Rows of 11: row 0 the values, row d the d-th rates, d <= maxRate.
    void evalBasisRates(float u, int span, int maxRate, float *table) const;
    int findSpan(float u, int hint) const;
    int getSpan(float u, int span) const;
    int insertKnot(float u, int index, int count, int fixEnds);
    int insertVertex(int index, int fixEnds);
    int removeVertex(int index, int fixEnds);
    void respaceBetween(int a, int b);
    void rebuildPeriodicTail();
    // Knots from the distances between consecutive control points (steps[c]
    // between points c - 1 and c, c = 1 .. knot count - order - 1) by
    // averaging, keeping the range from the second knot to the last but
    // one; step 0 or below respaces uniformly instead. Nothing changes when
    // the steps add up to (nearly) nothing.
    void respaceFromSteps(const std::vector<float> &steps);
    void respaceUniformly();
    void toggleEndInterpolation();
    // Rotates the knots of a wrapped basis by amount places (the knot side
    // of cycling the vertices); keepDomain maps the result back onto the
    // old first knot and length. 0 for orders below 3 or amount 0, else 1.
    int cycle(int amount, int keepDomain);
    void computeEndInterpolation();
    int getBreakpointKnotIndex(int b) const;
    int getBreakpointIndex(float u) const;
    // The breakpoints control vertex `vertex` of `count` acts on (those the
    // vertex moves): the interior knots of its support, clipped to the
    // valid interval, as breakpoint indices. A wrapped vertex whose support
    // crosses the seam gives first > the period start and last past the
    // end by one period (breakpoint count - 1). -1 for a vertex outside
    // [0, count - 1] or a knot that is no breakpoint.
    int vertexBreakpointRange(int vertex, int count, int wrapped, int &first, int &last) const;
    // Knot placement for fitting through parameters t(0 .. m).
    void setUniformInterpolationKnots(const UT_VectorF &t, int flag);
    void setKnotsByAveraging(const UT_VectorF &t, int closed);
    void setApproximationKnots(const UT_VectorF &t);
    void setEndKnots(const UT_VectorF &breakpoints);
    // Moves the knots between u0 and u1 towards the gap below (bias < 0.5)
    // or above (bias > 0.5).
    void biasKnots(float u0, float u1, float bias);
    // Chord-length knots from control points (x, y, z; indexed modulo the
    // count), mapped back onto the old valid interval.
    void setChordKnots(const std::vector<UT_Vector4> &points);

private:
    float defaultStep() const;
    void editableRange(int &a, int &b) const;

    short myEndInterp;
};

class GB_BezierBasis : public GB_Basis {
public:
    GB_BezierBasis(const float *breaks, int length, int order) : GB_Basis(breaks, length, order) {}
    GB_BezierBasis(float start, float step, int length, int order)
        : GB_Basis(start, step, length, order) {}
    GB_BezierBasis(const GB_BezierBasis &) = default;

    void evaluate(float u, float *values, int rate, int span) const override;
    float evaluateOne(int i, float u) const override;
    int isProportional(const GB_Basis &other) const override
    {
        return other.getLength() == getLength();
    }
    int getNumBasisFunctions() const override { return getLength(); }
    void getValidInterval(int &start, int &end) const override
    {
        start = 0;
        end = getLength() - 1;
    }
    int getNumBreakpoints() const override { return getLength(); }
    // Breakpoints are distinct: the steps are index - from.
    int countKnotSteps(int &index, int from, int) const override
    {
        return index >= 0 && index < getLength() ? index - from : -1;
    }
    int getBreakpoints(std::vector<float> &out, float) const override { return getBreakpoints(out); }
    int getBreakpoints(std::vector<float> &out) const override
    {
        out = myKnots;
        return getLength();
    }
    int getKnotMultiplicity(float u, int &index) const override;
    void getVertexRange(float u0, float u1, int &first, int &last) const override;
    void getSpanVertexRange(int s0, int s1, int &first, int &last) const override;
    void getBreakpointVertexRange(int b, int &first, int &last) const override
    {
        getSpanVertexRange(b, b, first, last);
    }
    const char *getName() const override { return "Bezier"; }
    int getType() const override { return 1; }
    int load(std::istream &is, int nvertices, int wrapped, int binary) override;
    int checkValid(int nvertices, int nbreaks, int wrapped) const override;
    int validateKnots(int mode) override;
    float getGreville(int vertex, int clampToDomain = 0) const override;
    int appendVertex(int fixEnds) override;
    int removeLastVertex(int fixEnds) override;
    int attach(const GB_Basis &other, int joined, int blend) override;
    void close() override;
    void open() override { removeLastVertex(0); }
    void reverse(int wrapped) override;
    int findSpanHinted(float u, int) const override { return findSegment(u); }
    void setChordKnots(const std::vector<UT_Vector4> &points);
    void biasKnots(float u0, float u1, float bias);

    int findSegment(float u) const;
    void evaluateOnSegment(float u, int s, int rate, float *values) const;
    void evaluateRates(float u, int s, int maxRate, float *table) const;
};

// Bernstein values of degree d at t, and their k-th rates of change.
void GBbernstein(float t, int d, float *values);
void GBbernsteinRates(float t, int d, int k, float *values);
// A new basis by type (2 NURB, 1 Bezier) or name ("NURB", "Bezier"); null
// for others.
GB_Basis *GBnewBasis(int type);
GB_Basis *GBnewBasis(const char *name);
// Merges the sorted src into the sorted dst, each value kept with the
// larger of its two multiplicities; added (when given) gets the values dst
// gained. A value that is not finite stops the merge where it is met.
void GBmergeKnots(std::vector<float> &dst, const std::vector<float> &src,
                  std::vector<float> *added);
// Working storage of a caller that measures or makes many removals in a
// row: the control points it hands in (values), the removal's new ones
// (temp) and the new line being built (line). Kept for the whole run, it
// lets no removal allocate once it has grown to the largest size met.
struct GB_KnotRemovalScratch {
    std::vector<float> values;
    std::vector<float> temp;
    std::vector<float> line;
};
// Inserts the knot u (span its span, mult its multiplicity, knots the
// vector before insertion) times times into a line of control values of
// width floats each (homogeneous positions first), one new value per copy.
// Removes knot r (multiplicity s) once from a line of count control values
// of width floats each (homogeneous positions first): out gets the count - 1
// new values, err the distance by which the line would move, over x, y, z
// and w (errorComponents 4) or x, y and z (3).
// 0, or -1 for a zero-length span in the formulas.
int GBremoveKnotValues(const std::vector<float> &knots, int order, int r, int s, const float *P,
                       int count, int width, float *out, float &err, int errorComponents = 4);
// As above, the new control points and the new line made in scratch.
int GBremoveKnotValues(const std::vector<float> &knots, int order, int r, int s, const float *P,
                       int count, int width, float *out, float &err, int errorComponents,
                       GB_KnotRemovalScratch &scratch);
// The distance by which removing knot r (multiplicity s) once would move a
// line of control values, over its first errorComponents of x, y, z and w,
// without making the new line. values holds count control points from
// control point base on (read cyclically), covering r - order .. r - s + 1:
// the removal reads no other, so the cost does not grow with the line.
// 0, or -1 for a zero-length span in the formulas.
int GBknotRemovalError(const std::vector<float> &knots, int order, int r, int s,
                       const float *values, int count, int base, int width, float &err,
                       int errorComponents = 4);
// As above, the new control points made in scratch.temp.
int GBknotRemovalError(const std::vector<float> &knots, int order, int r, int s,
                       const float *values, int count, int base, int width, float &err,
                       int errorComponents, GB_KnotRemovalScratch &scratch);
// Removes knot r (multiplicity s) once from a line of values in place, when
// it moves the line by no more than tolerance (any amount when tolerance is
// negative): 0 when removed, 1 when out of tolerance (values untouched), -1
// for a zero-length span. values holds the line from control point base on
// (base 0 for the whole line, read cyclically); with base > 0 it must cover
// r - order .. r - s + 1. The knots are left to the caller.
int GBremoveKnotInPlace(const std::vector<float> &knots, int order, int r, int s,
                        std::vector<float> &values, int base, int width, float tolerance,
                        float &err);
// Removes knot r (the last of its run of multiplicity s) up to count times
// from a line of values in one sweep of widening passes over the same knot
// vector: pass t rebuilds control points r - p - t .. r - s + t from both
// ends and is accepted when the two reconstructions meet within tolerance
// (4D distance over x, y, z and w; a negative tolerance accepts every
// pass). The first failing pass ends the sweep. On success the accepted
// control points are written, the removed rows dropped from values and the
// removed copies from knots. values holds the line from control point base
// on (base 0 for the whole line, read cyclically); with base > 0 it must
// cover r - p - count - 1 to the end. Returns the passes accepted.
int GBremoveKnotPasses(std::vector<float> &knots, int order, int r, int s, int count,
                       std::vector<float> &values, int base, int width, float tolerance);
// values may hold the line from control point base on only, as long as it
// covers span - degree .. span.
void GBinsertKnotValues(std::vector<float> &values, int width, const std::vector<float> &knots,
                        float u, int span, int mult, int degree, int times, int base = 0);
// The binomial coefficient C(n, k) for 0 <= k <= n <= 10.
float GBbinomial(int n, int k);

class UT_MatrixF;
class UT_VectorF;

// Parametrisations of the data points in the rows of pts (columns 0 ..
// lastCol, -1 for all): t(0 .. m) for rows 0 .. m. 1, or 0 when a
// parametrisation fell back to uniform spacing.
typedef int (*GB_ParamFunction)(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol);
int GBparamUniform(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol);
int GBparamChordLength(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol);
int GBparamCentripetal(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol);
// index = lo when t(lo) > u; 0 when t(hi) < u; else the first index in
// [lo, hi] with t(index) >= u, and 1.
int GBfindParam(const UT_VectorF &t, float u, int &index, int lo, int hi);
