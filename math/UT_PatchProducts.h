// Matrices of triple products of control points for tensor-product patches
// and for curves, and a minimiser for a smooth function of many variables
// inside a box.
//
// A patch product matrix entry is an integer-weighted sum of determinants
// of three control points (x, y, z coordinates from three coefficient
// matrices); the weights come from products of Bernstein polynomials. The
// term lists depend only on the patch size and are cached per size.
#pragma once

#include "util/UT_ValArray.h"

class UT_MatrixF;
class UT_VectorF;

struct UT_TripleTerm {
    // Control-point pairs (row, column), counted from 0.
    int a0, b0;
    int a1, b1;
    int a2, b2;
    int weight;
    // Entries of the 2x2 product table for the pairs (1, 2), (0, 2) and
    // (0, 1); set when a term list is built.
    const float *p0;
    const float *p1;
    const float *p2;
};

typedef UT_ValArray<UT_TripleTerm> UT_TripleTermArray;

class UT_TripleTermList {
public:
    UT_TripleTermList() : myTerms(nullptr), myCount(0) {}
    ~UT_TripleTermList() { delete[] myTerms; }
    UT_TripleTermList(const UT_TripleTermList &) = delete;
    UT_TripleTermList &operator=(const UT_TripleTermList &) = delete;

    // Normalises the terms (pairs in ascending order of their first index,
    // each swap negating the weight), drops vanishing ones (two equal
    // adjacent pairs), merges identical ones and keeps those of non-zero
    // weight, pointing each at its entries of table (n columns, m rows of
    // control points).
    void build(const UT_TripleTermArray &terms, const float *table, int n,
               int m);
    // Sum over the terms of weight·(x[pair 0]·p0 - x[pair 1]·p1 +
    // x[pair 2]·p2), x read at row a + 1 and column b + 1; 0 when empty.
    double evaluate(const UT_MatrixF &x) const;

    int count() const { return myCount; }
    const UT_TripleTerm &term(int i) const { return myTerms[i]; }

private:
    UT_TripleTerm *myTerms;
    int myCount;
};

class UT_PatchProducts {
public:
    // n control points per row, m rows.
    UT_PatchProducts(int n, int m);
    ~UT_PatchProducts();
    UT_PatchProducts(const UT_PatchProducts &) = delete;
    UT_PatchProducts &operator=(const UT_PatchProducts &) = delete;

    // Stores y[p]·z[q] - z[p]·y[q] for every pair of control points.
    void fillProducts(const UT_MatrixF &y, const UT_MatrixF &z);
    // fillProducts, then result(i + 1, j + 1) = term list (i, j) at x.
    void buildMatrix(UT_MatrixF &result, const UT_MatrixF &x,
                     const UT_MatrixF &y, const UT_MatrixF &z);

    int getN() const { return myN; }
    int getM() const { return myM; }
    // Side of the (square) matrix: 2(n - 1)(m - 1).
    int getSize() const { return mySize; }
    const UT_TripleTermList &getList(int i, int j) const
    {
        return myLists[size_t(i) * size_t(mySize) + size_t(j)];
    }

private:
    int myN;
    int myM;
    int mySize;
    float *myTable;
    UT_TripleTermList *myLists;
};

// result becomes the 2RC × 2RC patch product matrix of the coefficient
// matrices x, y, z of R + 1 rows and C + 1 columns (each indexed from 1).
// Patches with both spans up to 5 use a process-wide cache of term lists,
// one per pair of spans.
void UTpatchProductMatrix(UT_MatrixF &result, const UT_MatrixF &x,
                          const UT_MatrixF &y, const UT_MatrixF &z);
// result becomes the k × k product matrix of the coefficients a[0..k] and
// b[0..k].
void UTcurveProductMatrix(UT_MatrixF &result, const UT_VectorF &a,
                          const UT_VectorF &b);

// The line function of UTbrentSlope: f(t) and its slope f'(t).
typedef void (*UT_LineFunction)(float t, float *f, float *df, void *data);

// Brent's method with slopes on [a, b] starting at x. Returns 1 with the
// minimum's place and value, 0 when maxIterations passed (xmin and fmin
// then hold the best point found).
int UTbrentSlope(UT_LineFunction lineFn, void *data, float a, float x,
                 float b, float tol, float *xmin, float *fmin,
                 int maxIterations);

class UT_BoxMinimiser {
public:
    // value and, when gradient is given, the gradient at x.
    typedef void (*Function)(const UT_VectorF &x, float *value,
                             UT_VectorF *gradient, void *data);

    UT_BoxMinimiser(Function fn, void *data) : myFn(fn), myData(data) {}

    // Polak-Ribiere conjugate gradients from p inside [lower, upper], each
    // line search restricted to the part of the line inside the box; a
    // search that meets a bound slides along it (the components leaving
    // the box dropped) before the tolerance test may end it. p
    // receives the best point (a start outside the box is first clamped
    // into it). 1 when the tolerance test ended the iterations (or the
    // gradient vanished), 0 when maxIterations were used up or the function
    // stopped giving finite values.
    int minimise(UT_VectorF &p, const UT_VectorF &lower,
                 const UT_VectorF &upper, float ftol, int maxIterations);

private:
    Function myFn;
    void *myData;
};
