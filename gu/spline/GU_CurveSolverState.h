// What the sparse solver callbacks of the NURB curve fitting read: the
// matrix being solved and the vector its preconditioner divides by. The
// iterative solvers call plain functions without a context argument, so a
// solve installs its own local objects here for the time of the solve only
// (GU_CurveSolveScope) and the callbacks find them through this one
// accessor. Main thread only; the solves are not re-entrant.
#pragma once

#include <vector>

class GB_NURBBasis;
class UT_SparseMatrix;
class UT_VectorF;

struct GU_CurveSolverState {
    const UT_SparseMatrix *matrix = nullptr;   // A of the current sparse solve
    const UT_VectorF *diagonal = nullptr;      // A's diagonal (interpolation)
    const UT_VectorF *columnNorms = nullptr;   // A's squared column norms (fit)
};

GU_CurveSolverState &GUcurveSolverState();
// Clears every pointer (the shared test fixture calls it between tests).
void GUresetCurveSolverState();

// Installs a matrix and its preconditioner vector for one solve and clears
// them again when it goes out of scope, whichever way the solve ends.
class GU_CurveSolveScope {
public:
    GU_CurveSolveScope(const UT_SparseMatrix *matrix, const UT_VectorF *diagonal,
                       const UT_VectorF *columnNorms)
    {
        GU_CurveSolverState &s = GUcurveSolverState();
        s.matrix = matrix;
        s.diagonal = diagonal;
        s.columnNorms = columnNorms;
    }
    ~GU_CurveSolveScope() { GUresetCurveSolverState(); }
    GU_CurveSolveScope(const GU_CurveSolveScope &) = delete;
    GU_CurveSolveScope &operator=(const GU_CurveSolveScope &) = delete;
};

// The callbacks of the iterative solvers: y = A·x (or Aᵀ·x with transpose)
// with the current matrix, and the diagonal preconditioners: x = b / d
// entry by entry, where d is the current diagonal (interpolation) or the
// current squared column norms (fit); an entry of d that is exactly 0
// passes b through. With nothing installed y and x are left as they are.
void GUinterpMultiply(const UT_VectorF &x, UT_VectorF &y, int transpose);
void GUinterpPrecondition(const UT_VectorF &b, UT_VectorF &x);
void multiplyDesign(const UT_VectorF &x, UT_VectorF &y, int transpose);
void scaleByColumnNorms(const UT_VectorF &b, UT_VectorF &x);
// The same two callbacks under the names the curve fit hands the solver.
void GUfitMultiply(const UT_VectorF &x, UT_VectorF &y, int transpose);
void GUfitPrecondition(const UT_VectorF &b, UT_VectorF &x);

// The rows of the sparse interpolation of N control points at params (from
// its low index): row r holds the basis values at the parameter of point
// point[r], rotated so that each row's largest coefficient lands on the
// diagonal. The entries go to A (made by the caller with its capacity);
// those on the diagonal are also summed into diag (made 0..N-1). An entry A
// refuses is reported on standard error and the assembly goes on. 0 when a
// parameter lies outside the basis.
int GUinterpSparseRows(const UT_VectorF &params, const GB_NURBBasis &basis, int N,
                       UT_SparseMatrix &A, UT_VectorF &diag, std::vector<int> &point);

// The rows of the least-squares fit of m + 1 control points to D data
// points at params (indices 0..D-1): row i holds the basis values at
// params[i] in the columns of its span (no wrap); with smooth nonzero, row
// D + j holds smooth and -smooth in columns j and j + 1 (j = 0..m-1). An
// entry A refuses is reported on standard error and the assembly goes on.
// 0 when a parameter lies outside the basis.
int GUfitSparseRows(const UT_VectorF &params, const GB_NURBBasis &basis, int D, int m,
                    float smooth, UT_SparseMatrix &A);

// Stores value at (row, column) of A; when A does not report 1, writes
// "<who>: problem in setting up sparse matrix" and an end of line to
// standard error. Returns what A reported.
int GUsparseStoreOrReport(UT_SparseMatrix &A, int row, int column, float value, const char *who);
