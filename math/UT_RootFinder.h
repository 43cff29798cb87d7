// Scalar root finders and angle unwrapping.
#pragma once

// Roots of a·x² + b·x + c = 0. Returns 2 with both roots, or 0 when they
// are complex. When |c| < 1e-5 the roots are 0 and -b/a. a = 0 gives
// infinite roots.
int UTsolveQuadratic(float a, float b, float c, float *r1, float *r2);

// Brent's method on [x1, x2]. Returns 1 and writes *root, or 0 (root
// unchanged) when fn(x1) and fn(x2) have the same strict sign or maxIter
// iterations pass without convergence.
int UTfindRootBrent(float (*fn)(float x, void *data), void *data, float x1,
                    float x2, float tol, float *root, int maxIter);

// Newton-Raphson safeguarded by bisection on [x1, x2]; fn writes f(x) and
// f'(x). Returns 1 and writes *root, or 0 (root unchanged) for an invalid
// bracket or after maxIter steps.
int UTfindRootNewton(void (*fn)(float x, float *f, float *df, void *data),
                     void *data, float x1, float x2, float accuracy,
                     float *root, int maxIter);

// angle moved by whole turns of 2π to the value nearest reference. A
// non-finite argument returns angle.
float UTunwrapAngle(float reference, float angle);
