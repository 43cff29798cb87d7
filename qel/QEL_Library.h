// The registration functions of the built-in op groups. QELinstall enters
// them in the group table that QEL_Context::addOpGroups walks.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

class QEL_Context;
class QEL_Instance;

void QELaddArithmeticOps(QEL_Context &ctx);
void QELaddLogicOps(QEL_Context &ctx);
void QELaddMathOps(QEL_Context &ctx);
void QELaddStringOps(QEL_Context &ctx);
void QELaddNoiseOps(QEL_Context &ctx);
void QELaddPrintOps(QEL_Context &ctx);
void QELaddSplineOps(QEL_Context &ctx);
void QELaddSpaceOps(QEL_Context &ctx);
void QELaddTextureOps(QEL_Context &ctx);
// The 4-wide routines of six arithmetic ops (processor level 2).
void QELaddSSEOps(QEL_Context &ctx);
void QELaddCellNoiseOps(QEL_Context &ctx);
// The parts of the math group, registered by QELaddMathOps after its
// scalar functions: vector geometry, then matrices and colours.
void QELaddVectorOps(QEL_Context &ctx);
void QELaddMatrixOps(QEL_Context &ctx);

// Three floats: a colour or a direction.
struct QEL_Triple {
    float v[3];
};

// Shared routines of the vector functions.
float QELdistanceToSegment(const float *a, const float *b, const float *q);
void QELfresnelFactors(const float *I, const float *N, float eta, float &kr, float &kt);
void QELfresnelFull(const float *I, const float *N, float eta, float &kr, float &kt, float *R,
                    float *T);
void QELclipToPlane(float *moved, const float *other, const double *plane);

// The colour conversions. Both update the process-wide last hue, which
// colours without saturation receive as their hue.
QEL_Triple QELrgbToHsv(float r, float g, float b);
QEL_Triple QELhsvToRgb(float h, float s, float v);

// The formatter of printf and sprintf: the format applied to n values
// (element pointers and type codes). A text longer than limit bytes is cut
// there, with the warning of a cut string.
std::string QELformatText(const char *format, int n, const void *const *values,
                          const int *types, size_t limit = 1u << 20);
// The formatter writing to a stream: the text QELformatText makes, written
// to out. Returns the number of bytes written.
size_t QELformat(std::ostream &out, const char *format, int n, const void *const *values,
                 const int *types, size_t limit = 1u << 20);
// The value arguments of a printing instruction after firstArgument (0 for
// cout, 1 for printf, 2 for sprintf), at most 511: each one's value
// pointer (null for a cell that names no value), type code and stride (its
// element size when it is varying, else 0; a string has none). anyVarying
// is set when any of them is varying. Returns their number.
int QELcollectPrintArgs(QEL_Instance &inst, const char **values, int *types, int *strides,
                        int firstArgument, int &anyVarying);

// Enters every built-in group in the group table.
void QELinstallLibrary();
