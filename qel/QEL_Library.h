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

// The print group writes through one output buffer of this many bytes,
// written out to the stream an operation prints to when the next text
// would fill it, and at the end of every print op.
constexpr int QEL_PRINT_BUFFER_SIZE = 4096;
// Writes the buffer out to out if it holds anything.
void QELflushPrintBuffer(std::ostream &out);
// Appends a text to the buffer; one of QEL_PRINT_BUFFER_SIZE bytes or more
// goes straight to out once the buffer is written out.
void QELprintText(std::ostream &out, const char *text, int length);
// Append one number by "%*d", "%*f" or "%*g" with the width when it is 1 ..
// 500 (a larger one counts as 500), by "%d", "%f" or "%g" when it is 0 or
// less.
void QELprintInt(std::ostream &out, int width, int value);
void QELprintFloatF(std::ostream &out, int width, float value);
void QELprintFloatG(std::ostream &out, int width, float value);
// Appends "{", the components as QELprintFloatG prints them, and "}":
// before component k a space when k is a multiple of the row length (3 for
// nine components, else 4) and a comma otherwise.
void QELprintTuple(std::ostream &out, int width, const float *components, int count);

// The formatter of printf and sprintf: the format applied to n values
// (element pointers and type codes), through the output buffer, which is
// written out to out at the end. What one call prints is bounded at limit
// bytes: a longer text is cut there, with the warning of a cut string.
// Returns the number of bytes printed.
size_t QELformat(std::ostream &out, const char *format, int n, const void *const *values,
                 const int *types, size_t limit = 1u << 20);
// The formatter's text as a string (QELformat into a string stream).
std::string QELformatText(const char *format, int n, const void *const *values,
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
