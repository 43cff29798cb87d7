// Single eigenvalues of a matrix polynomial
//   P(λ) = M0 + λ·M1 + ... + λ^(k-1)·M(k-1) - λ^k·L
// near a shift, by inverse iteration on its companion pencil with a
// Rayleigh-quotient estimate, falling back to a real or complex pair read
// from a two-term recurrence of the iterates. The blocks M0..M(k-1) stand
// side by side in one n × k·n matrix; iterates have k·n entries. Matrices
// and vectors are indexed from 1; the work matrices belong to the caller
// and are reused between calls.
#pragma once

class UT_MatrixF;
class UT_VectorF;
class UT_IntVector;

// Horner-combines the blocks for the shift ratio s = b/a into work and
// LU-factorises its last block. 0 factorised, -1 singular, -2 nearly
// singular (a pivot replaced), -3 shift out of range (s above 1/tiny or
// not a number; work is left alone), -4 other.
int UTfactorShiftedPolynomial(const UT_MatrixF &blocks, float a, float b,
                              UT_MatrixF &work, UT_IntVector &perm,
                              float tiny);
// One inverse-iteration solve on the companion form, in place.
void UTsolveShiftedPolynomial(const UT_MatrixF &work, float a, float b,
                              const UT_IntVector &perm, UT_VectorF &x);
// Inverse iteration from *shift. 0 converged with the eigenvalue in
// *shift; 1 the factorisation failed (the shift is an eigenvalue); -4 not
// converged (also when the estimate stops being a finite number).
int UTpolynomialInverseIteration(const UT_MatrixF &L, const UT_MatrixF &blocks,
                                 UT_MatrixF &factors, UT_MatrixF &work,
                                 UT_IntVector &perm, float *shift,
                                 float previousShift, UT_VectorF &x,
                                 UT_VectorF &y, int refactor, float tol,
                                 int maxIter);
// The same iteration fitting the recurrence z = p·u + q·w of successive
// iterates. 0 converged with p and q; 1 the factorisation failed; -4 not
// converged.
int UTpolynomialPairIteration(const UT_MatrixF &L, const UT_MatrixF &blocks,
                              UT_MatrixF &factors, UT_MatrixF &work,
                              UT_IntVector &perm, float shift, float *p,
                              float *q, UT_VectorF &x, UT_VectorF &y,
                              int refactor, float tol, int maxIter);
// 0 one real eigenvalue in lambda1 (its eigenvector in x); 1 two real
// eigenvalues; 2 a complex pair (real part in lambda1, imaginary part in
// lambda2); -2 no convergence. The random start vector comes from the
// caller's 48-bit state when given, else from the process-wide one.
int UTpolynomialEigenvalue(const UT_MatrixF &L, const UT_MatrixF &blocks,
                           UT_MatrixF &factors, UT_MatrixF &work,
                           UT_IntVector &perm, float shift, float *lambda1,
                           float *lambda2, UT_VectorF &x, UT_VectorF &y,
                           float tol, int maxIter, float refineTol,
                           float pairTol, int maxIter2,
                           unsigned short *randState = nullptr);
// Two interpolation ratios from a coefficient array of stride 2·nu·nv and
// width nv. 0 when nu < 2 or nv < 2 (or c is too short for count blocks),
// else 1 with u and v set.
int UTpickParameterPair(const UT_VectorF &c, int nu, int nv, int count,
                        float *u, float *v);
