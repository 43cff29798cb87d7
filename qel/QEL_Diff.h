// Rates of change of grids of values (rows along v, columns along u),
// with the border clean-up of near-zero results.
#pragma once

// out and in: rows x cols elements, row-major. fix runs the border
// clean-up on the result. A direction with fewer than 2 samples gives
// zeros.
void QELdiffUFloat(float *out, const float *in, int rows, int cols, int fix);
void QELdiffVFloat(float *out, const float *in, int rows, int cols, int fix);
void QELdiffUVector(float *out, const float *in, int rows, int cols, int fix);
void QELdiffVVector(float *out, const float *in, int rows, int cols, int fix);
void QELdiffUVector4(float *out, const float *in, int rows, int cols, int fix);
void QELdiffVVector4(float *out, const float *in, int rows, int cols, int fix);
// The differences of comp-element values (1, 3 or 4) along u or v with the
// method chosen: central inside and one-sided at the ends, or with
// oldMethod forward differences with the last one repeated. The functions
// above use the process's method (QELoldDerivatives).
void QELdiffGrid(float *out, const float *in, int rows, int cols, int fix, int comp,
                 bool alongU, bool oldMethod);
void QELfixZeroFloat(float *grid, int rows, int cols);
void QELfixZeroVector(float *grid, int rows, int cols);
void QELfixZeroVector4(float *grid, int rows, int cols);
