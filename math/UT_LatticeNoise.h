// Lattice gradient noise of the shading language's noise and pnoise
// functions: scalar and vector noise of a 1D to 4D point, plain or periodic
// per axis, centred on 0.5.
//
// The gradient of a lattice point is a run of D consecutive entries of one
// shared table of 8200 random values, starting at the point's 13-bit hash.
// Scalar noise and the x component of vector noise read table A, the y
// component table B, the z component table C. The tables come from the
// fixed random sequence of UTnoiseDraw, so the pattern is the same in every
// run and on every machine.
//
// Periodic forms take a period per axis: 0 (or a negative value) leaves the
// axis unwrapped; a period p > 0 wraps the lattice coordinates used for
// hashing into 0..p-1, so the noise repeats every p units along that axis.
#pragma once

#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

// Number of entries in each lattice table: 8192 hash slots plus the runs
// that start near the end.
static const int UT_LATTICE_TABLE_SIZE = 8200;

// Build the three lattice tables once; later calls return at once. The
// evaluation functions also build them on first use, so calling this first
// only moves the cost.
void UTlatticeNoiseInit();

// The shared tables (0 = A, 1 = B, 2 = C), built on demand. For tests and
// diagnostics.
const float *UTlatticeNoiseTable(int which);

// Scalar noise.
float UTlatticeNoise(float x);
float UTlatticeNoise(float x, float y);
float UTlatticeNoise(const float p[2]);
float UTlatticeNoise(const UT_Vector3 &p);
float UTlatticeNoise(const UT_Vector4 &p);

// Vector noise: the scalar rule evaluated with tables A, B and C.
void UTlatticeNoiseVector(UT_Vector3 &result, float x);
void UTlatticeNoiseVector(UT_Vector3 &result, float x, float y);
void UTlatticeNoiseVector(UT_Vector3 &result, const float p[2]);
void UTlatticeNoiseVector(UT_Vector3 &result, const UT_Vector3 &p);
void UTlatticeNoiseVector(UT_Vector3 &result, const UT_Vector4 &p);

// Periodic scalar noise.
float UTlatticeNoisePeriodic(float x, int period);
float UTlatticeNoisePeriodic(float x, float y, int px, int py);
float UTlatticeNoisePeriodic(const float p[2], const int periods[2]);
float UTlatticeNoisePeriodic(const UT_Vector3 &p, const int periods[3]);
float UTlatticeNoisePeriodic(const UT_Vector4 &p, const int periods[4]);

// Periodic vector noise.
void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, float x, int period);
void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, float x, float y,
                                  int px, int py);
void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const float p[2],
                                  const int periods[2]);
void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const UT_Vector3 &p,
                                  const int periods[3]);
void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const UT_Vector4 &p,
                                  const int periods[4]);
