// Generalized eigenvalues of a matrix pencil (A, B), the λ with
// det(A - λ·B) = 0, by the QZ algorithm: Householder triangularisation of
// B, Hessenberg-triangular reduction with Givens rotations, deflation,
// zero chasing for negligible diagonal entries of B and double-shift QZ
// steps. Matrices and vectors are indexed from 1 and modified in place.
#pragma once

class UT_MatrixF;
class UT_VectorF;

// v (v[1] = 1) and beta such that (I - beta·v·vᵀ)·x is a multiple of the
// first unit vector; x and v are indexed from 1 over the same range.
void UThouseholder(const UT_VectorF &x, UT_VectorF &v, float *beta);
// The same for the only column of a one-column view, or the only row of a
// one-row view; any other shape does nothing.
void UThouseholderOfColumn(const UT_MatrixF &a, UT_VectorF &v, float *beta);
// Reduces b to upper triangular form by Householder reflections, applying
// each to rows j.. of a (all its columns) and, when q is given, to rows j..
// and columns j.. of q.
void UTtriangulariseByHouseholder(UT_MatrixF &b, UT_MatrixF &a,
                                  UT_MatrixF *q);
// Hessenberg-triangular reduction: b upper triangular, a upper Hessenberg.
void UTreducePencil(UT_MatrixF &a, UT_MatrixF &b);
// Moves a negligible b[k][k] down to b[n][n] and deflates an infinite
// eigenvalue at the bottom (a[n][n-1] = b[n][n] = 0).
void UTchaseZero(UT_MatrixF &a, UT_MatrixF &b, int k);
// One implicit double-shift QZ step on an unreduced Hessenberg-triangular
// pencil; pencils of fewer than 3 rows are left unchanged.
void UTqzStep(UT_MatrixF &a, UT_MatrixF &b);
// Reduces (a, b) to quasi-triangular form; only the diagonal blocks of the
// result are meaningful. Returns 0 (also for n < 2), or -1 when a matrix is
// not square or n·iterationFactor QZ steps did not converge.
int UTqz(UT_MatrixF &a, UT_MatrixF &b, float eps, int iterationFactor);
// Reads the eigenvalues of a QZ result: eigenvalue i is
// (alphaRe[i] + i·alphaIm[i]) / beta[i] (beta 0: infinite); betaIm is 0.
// Does nothing unless a and b are square, indexed from 1 and of the same
// size n, and every vector ends at n.
void UTqzEigenvalues(const UT_MatrixF &a, const UT_MatrixF &b,
                     UT_VectorF &beta, UT_VectorF &betaIm,
                     UT_VectorF &alphaRe, UT_VectorF &alphaIm);
