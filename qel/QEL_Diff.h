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
void QELfixZeroFloat(float *grid, int rows, int cols);
void QELfixZeroVector(float *grid, int rows, int cols);
void QELfixZeroVector4(float *grid, int rows, int cols);
