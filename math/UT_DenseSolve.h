// Dense solvers over UT_MatrixF: LU decomposition with implicitly scaled
// partial pivoting, back-substitution and inversion; Newton iteration for
// non-linear systems, plain and bounded; elimination with complete pivoting
// for the rank; and an elimination that carries two first-order
// perturbation matrices, giving det(A) and its rates of change along B and C.
//
// Unless stated otherwise the matrices are square and indexed from 1; n is
// the row count. The routines keep no state and write no messages.
#pragma once

class UT_MatrixF;
class UT_VectorF;
class UT_IntVector;

// Crout LU decomposition in place: a receives L (unit lower part) and U, in
// the pivoted row order; perm[j] is the row swapped with row j at step j;
// parity is +1 or -1. Returns 1 on success, 2 when a pivot smaller than tiny
// was replaced by +tiny, 0 for a zero row (a unchanged, parity 1).
int UTluDecompose(UT_MatrixF &a, UT_IntVector &perm, float *parity,
                  float tiny);
// Solves A·x = b in place with the decomposition of A.
void UTluBackSubstitute(const UT_MatrixF &lu, const UT_IntVector &perm,
                        UT_VectorF &b);
// Column j of inverse is the solution for the unit vector e_j.
void UTluInvert(const UT_MatrixF &lu, const UT_IntVector &perm,
                UT_MatrixF &inverse);

// Fills f(x) and the n×n Jacobian (indexed from 1) at x; the return value is
// not used.
typedef int (*UT_NewtonFunction)(UT_VectorF &x, UT_VectorF &f,
                                 UT_MatrixF &jacobian, void *data);

// Newton iteration from x. Returns 1 converged (sum |f| <= tolf or sum of
// |step| <= tolx), 0 when maxTrials trials ran out, -1 for a singular or
// nearly singular Jacobian; x holds the last iterate.
int UTsolveNewtonSystem(UT_NewtonFunction fn, void *data, float tolx,
                        float tolf, UT_VectorF &x, int maxTrials);
// The same, keeping every x[i] within [low[i], high[i]]; the convergence
// test on the step uses the clamped step.
int UTsolveNewtonSystemBounded(UT_NewtonFunction fn, void *data,
                               const UT_VectorF &low, const UT_VectorF &high,
                               float tolx, float tolf, UT_VectorF &x,
                               int maxTrials);

// Gaussian elimination with complete pivoting through index tables, in
// place without moving rows or columns; a may be rectangular over any
// ranges. rowOrder (over a's row range) receives the pivot row order.
// Returns the rank: the number of pivots larger than tol.
int UTeliminateFull(UT_MatrixF &a, UT_IntVector &rowOrder, float tol);

// Complete-pivoting elimination of a that updates b and c to the first-order
// perturbations of the eliminated a. rowOrder and colOrder (over 1..n)
// receive the pivot order; sign is +1 or -1, negated at every interchange.
void UTeliminateWithPerturbation(UT_MatrixF &a, UT_MatrixF &b, UT_MatrixF &c,
                                 UT_IntVector &rowOrder,
                                 UT_IntVector &colOrder, float *sign);
// From the result of UTeliminateWithPerturbation: det = det(a), dB and dC
// the first-order coefficients in λ of det(a + λ·b) and det(a + λ·c).
void UTdeterminantWithPerturbation(const UT_MatrixF &a, const UT_MatrixF &b,
                                   const UT_MatrixF &c,
                                   const UT_IntVector &rowOrder,
                                   const UT_IntVector &colOrder, float sign,
                                   float *det, float *dB, float *dC);
