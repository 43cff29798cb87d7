// The float value type of the expression language, its operators and the
// math function set, with the number helpers that the other standard sets
// share (formatting and reading numbers in the "C" locale, safe
// truncation of floats to integers).
//
// Float handlers work on the cells' data words only; nothing here
// allocates while a float expression is evaluated.
#include "expr/EXPR.h"

#include "util/UT_Color.h"
#include "util/UT_FormatG.h"
#include "util/UT_Rand.h"

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

// ---------------------------------------------------------------------
// Number helpers shared by the standard sets (declared where used).

int EXPRstdFormat(char *buf, int size, const char *format, double value);
float EXPRstdTextToFloat(const char *text);
int EXPRstdToInt(float value);

namespace {

// The "C" locale, so that numbers read and print with a '.' whatever
// locale the program runs in.
locale_t
cLocale()
{
    // Made once and kept for the whole run. newlocale can fail and return 0, so both users test
    // the result and fall back to the current locale.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc;
}

} // namespace

// printf of one number in the "C" locale; returns snprintf's result.
int
EXPRstdFormat(char *buf, int size, const char *format, double value)
{
    // uselocale switches the calling thread only, so other threads keep their locale. The old one
    // must be put back before returning, or later output of this thread would change its number
    // format.
    locale_t loc = cLocale();
    locale_t old = loc ? uselocale(loc) : (locale_t)0;
    // Exactly "%g" takes the UTformatG route; a format with anything more, such as "%g " or
    // "%.3f", goes to snprintf.
    const bool plainG = format[0] == '%' && format[1] == 'g' && !format[2];
    int n = plainG ? UTformatG(buf, size > 0 ? (size_t)size : 0, value)
                   : snprintf(buf, (size_t)size, format, value);
    if (loc)
        uselocale(old);
    return n;
}

// Text to float: 0 for no text or a text that does not start with a digit,
// '.', '+' or '-'; otherwise the decimal conversion of its numeric prefix.
float
EXPRstdTextToFloat(const char *text)
{
    if (!text)
        return 0.0f;
    // The test is on the very first character, before strtod can skip blanks or read words:
    // "12abc" gives 12 and ".5" gives 0.5, but " 5" and "inf" give 0.
    char c = text[0];
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'))
        return 0.0f;
    locale_t loc = cLocale();
    double d = loc ? strtod_l(text, nullptr, loc) : strtod(text, nullptr);
    return (float)d;
}

// Truncation toward zero that stays defined for every float: NaN gives 0,
// values beyond the int range give its ends.
int
EXPRstdToInt(float value)
{
    // NaN is the one value that differs from itself. It has to be caught here because both range
    // tests below are false for it and the cast would be undefined.
    if (value != value)
        return 0;
    // INT_MAX has no exact float, so the bound is 2 to the power 31, the first float that does not
    // fit. The next float below it is 2147483520, which converts normally.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return (int)value;
}

namespace {

// These are doubles, so a float argument multiplied by one is widened and the result is rounded to
// float only once, at the end.
const double DEG_PER_RAD = 57.29577951308232;
const double RAD_PER_DEG = 0.017453292519943295;

// ---------------------------------------------------------------------
// The float type.

int
floatConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    // The type already set on dest decides the conversion. Returns 0 on success, and -1 for a type
    // not handled here or for a vector or matrix cell that has no storage yet.
    float f = src->data.f;
    switch (EXPRtypeId(dest))
    {
    case EXPR_TYPE_FLOAT:
        dest->data.f = f;
        return 0;
    case EXPR_TYPE_STRING:
    {
        char buf[64];
        EXPRstdFormat(buf, sizeof(buf), "%g", f);
        EXPRsetString(dest, buf);
        return 0;
    }
    case EXPR_TYPE_VECTOR:
    {
        EXPR_Vector *v = dest->data.v;
        if (!v)
            return -1;
        // Vector elements are numbered from 1 to size, so the loop includes n. A float spreads to
        // every component: 2 becomes (2, 2, 2) in a vector of three.
        int n = v->size();
        for (int i = 1; i <= n; ++i)
            v->data[i] = f;
        return 0;
    }
    case EXPR_TYPE_MATRIX:
        if (!dest->data.m)
            return -1;
        // The matrix is reset before the number goes into its top left element; the other elements
        // stay as reset leaves them.
        dest->data.m->reset();
        dest->data.m->row[0][0] = f;
        return 0;
    default:
        return -1;
    }
}

void
floatCopy(EXPR_Value *dest, EXPR_Value *src)
{
    dest->data.f = src->data.f;
}

// Only conversion and copying have handlers. The float sits in the cell's own data word, so there
// is no storage behind it to manage.
EXPR_Type theFloatType = {EXPR_TYPE_FLOAT, "float", nullptr, nullptr,
                          nullptr, floatConvertTo, nullptr, floatCopy,
                          nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------
// Float operators.

inline bool
truncNonZero(float x)
{
    // int(x) != 0 without the undefined conversion of large values.
    return std::trunc(x) != 0.0f;
}

void opNeg(EXPR_Value *r, EXPR_Value *, EXPR_Value *b) { r->data.f = -b->data.f; }
void opPos(EXPR_Value *r, EXPR_Value *, EXPR_Value *b) { r->data.f = b->data.f; }

// The operator goes through EXPRfloatPower while the function pow calls the C library in double,
// so a change to one does not carry over to the other.
void
opPow(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    r->data.f = EXPRfloatPower(a->data.f, b->data.f);
}

// fmod gives the result the sign of the left operand: -7 mod 3 is -1, where wrap(-7, 0, 3) gives
// 2.
void
opMod(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    r->data.f = std::fmod(a->data.f, b->data.f);
}

void opMul(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = a->data.f * b->data.f; }

void
opDiv(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    // Division by zero gives 0 rather than an error.
    r->data.f = (b->data.f == 0.0f) ? 0.0f : a->data.f / b->data.f;
}

void opAdd(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = a->data.f + b->data.f; }
void opSub(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = a->data.f - b->data.f; }
// Compares with exact zero, without the truncation that opAnd and opOr apply, so not 0.5 is 0.
void opNot(EXPR_Value *r, EXPR_Value *, EXPR_Value *b) { r->data.f = (b->data.f == 0.0f) ? 1.0f : 0.0f; }
// Truth is expressed as the floats 1 and 0. With a NaN on either side these comparisons all give
// 0, except opNe, which gives 1.
void opEq(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f == b->data.f) ? 1.0f : 0.0f; }
void opNe(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f != b->data.f) ? 1.0f : 0.0f; }
void opLt(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f < b->data.f) ? 1.0f : 0.0f; }
void opLe(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f <= b->data.f) ? 1.0f : 0.0f; }
void opGt(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f > b->data.f) ? 1.0f : 0.0f; }
void opGe(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = (a->data.f >= b->data.f) ? 1.0f : 0.0f; }

// Operands count as true by their integer part: 0.5 and -0.9 are false, 1.2 and -1 are true. NaN
// truncates to NaN, which differs from 0 and so is true.
void
opAnd(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    r->data.f = (truncNonZero(a->data.f) && truncNonZero(b->data.f)) ? 1.0f : 0.0f;
}

void
opOr(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    r->data.f = (truncNonZero(a->data.f) || truncNonZero(b->data.f)) ? 1.0f : 0.0f;
}

// Token codes of the tokenizer.
enum {
    // The values have to agree with the tokenizer. Code 0 must stay unused, because it marks the
    // end of an operator table.
    T_PLUS = 1, T_MINUS = 2, T_TIMES = 3, T_DIVIDE = 4, T_POWER = 5,
    T_MOD = 6, T_NOT = 7, T_EQ = 8, T_NE = 9, T_LT = 10, T_LE = 11,
    T_GT = 12, T_GE = 13, T_AND = 14, T_OR = 15, T_COMMA = 16
};

const uint32_t B = EXPR_FLAG_BUILTIN;
const int F = EXPR_TYPE_FLOAT;

// Each row gives the flags, the token, 1 for binary or 0 for unary, three type ids, the handler,
// the list link and then the level. Multiplication at 7 stands above addition at 6, and power
// shares level 7. Plus and minus appear twice, as unary at 8 and binary at 6. The table is not
// const because registration writes the links and markInline writes the codes. New rows go before
// the zero row.
EXPR_OperatorEntry theFloatOperators[] = {
    {{B, T_MINUS, 0, F, F, F, opNeg, nullptr}, 8},
    {{B, T_PLUS, 0, F, F, F, opPos, nullptr}, 8},
    {{B, T_POWER, 1, F, F, F, opPow, nullptr}, 7},
    {{B, T_MOD, 1, F, F, F, opMod, nullptr}, 7},
    {{B, T_TIMES, 1, F, F, F, opMul, nullptr}, 7},
    {{B, T_DIVIDE, 1, F, F, F, opDiv, nullptr}, 7},
    {{B, T_PLUS, 1, F, F, F, opAdd, nullptr}, 6},
    {{B, T_MINUS, 1, F, F, F, opSub, nullptr}, 6},
    {{B, T_NOT, 0, F, F, F, opNot, nullptr}, 5},
    {{B, T_EQ, 1, F, F, F, opEq, nullptr}, 4},
    {{B, T_NE, 1, F, F, F, opNe, nullptr}, 4},
    {{B, T_LT, 1, F, F, F, opLt, nullptr}, 4},
    {{B, T_LE, 1, F, F, F, opLe, nullptr}, 4},
    {{B, T_GT, 1, F, F, F, opGt, nullptr}, 4},
    {{B, T_GE, 1, F, F, F, opGe, nullptr}, 4},
    {{B, T_AND, 1, F, F, F, opAnd, nullptr}, 3},
    {{B, T_OR, 1, F, F, F, opOr, nullptr}, 3},
    {{B, T_COMMA, 1, F, F, F, nullptr, nullptr}, 1},
    {{0, 0, 0, 0, 0, 0, nullptr, nullptr}, 0}};

// ---------------------------------------------------------------------
// The math set.

#define ARG(i) (args[i]->data.f)
// Gives each handler the EXPR_FunctionFn signature. ARG checks neither the number nor the type of
// the arguments, so a handler relies on its row in theMathSet to declare as many as it reads.
#define FN(name) void name(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)

FN(fnDeg) { result->data.f = (float)(ARG(0) * DEG_PER_RAD); }
FN(fnRad) { result->data.f = (float)(ARG(0) * RAD_PER_DEG); }
// Angles are in degrees throughout the set: sin(30) gives 0.5, and the inverse functions below
// convert their results back to degrees.
FN(fnSin) { result->data.f = (float)sin(ARG(0) * RAD_PER_DEG); }
FN(fnCos) { result->data.f = (float)cos(ARG(0) * RAD_PER_DEG); }
FN(fnTan) { result->data.f = (float)tan(ARG(0) * RAD_PER_DEG); }

// Rounding can push a computed cosine just past 1, say to 1.0000001, where asin and acos would
// return NaN. Clamped, asin gives 90. A NaN fails both tests and passes through.
inline double
clampUnit(float x)
{
    return x < -1.0f ? -1.0 : (x > 1.0f ? 1.0 : (double)x);
}

FN(fnAsin) { result->data.f = (float)(asin(clampUnit(ARG(0))) * DEG_PER_RAD); }
FN(fnAcos) { result->data.f = (float)(acos(clampUnit(ARG(0))) * DEG_PER_RAD); }
FN(fnAtan) { result->data.f = (float)(atan((double)ARG(0)) * DEG_PER_RAD); }
// Takes y first and x second, as in C: atan2(1, 0) gives 90.
FN(fnAtan2) { result->data.f = (float)(atan2((double)ARG(0), (double)ARG(1)) * DEG_PER_RAD); }
FN(fnSinh) { result->data.f = (float)sinh((double)ARG(0)); }
FN(fnCosh) { result->data.f = (float)cosh((double)ARG(0)); }
FN(fnTanh) { result->data.f = (float)tanh((double)ARG(0)); }
// Zero and negative input give 0 instead of NaN, as they do in the two logarithms below, where
// log(0) would otherwise be minus infinity.
FN(fnSqrt) { float x = ARG(0); result->data.f = x <= 0.0f ? 0.0f : (float)sqrt((double)x); }
FN(fnExp) { result->data.f = (float)exp((double)ARG(0)); }
FN(fnPow) { result->data.f = (float)pow((double)ARG(0), (double)ARG(1)); }
FN(fnLog) { float x = ARG(0); result->data.f = x <= 0.0f ? 0.0f : (float)log((double)x); }
FN(fnLog10) { float x = ARG(0); result->data.f = x <= 0.0f ? 0.0f : (float)log10((double)x); }
FN(fnAbs) { result->data.f = std::fabs(ARG(0)); }
// Drops the fraction toward zero, so -1.7 gives -1 where floor gives -2. The value stays a float
// throughout, so large values cannot overflow an int.
FN(fnInt) { result->data.f = std::trunc(ARG(0)); }
FN(fnRound) { result->data.f = (float)UTround(ARG(0)); }
FN(fnFloor) { result->data.f = std::floor(ARG(0)); }
FN(fnCeil) { result->data.f = std::ceil(ARG(0)); }
// If either argument is NaN the comparison fails and the second argument is returned, here and in
// fnMax.
FN(fnMin) { float a = ARG(0), b = ARG(1); result->data.f = a < b ? a : b; }
FN(fnMax) { float a = ARG(0), b = ARG(1); result->data.f = a >= b ? a : b; }

// Zero gives 0, and so does NaN, since it fails both tests.
FN(fnSign)
{
    float x = ARG(0);
    result->data.f = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

FN(fnFit) { result->data.f = EXPRfloatFit(ARG(0), ARG(1), ARG(2), ARG(3), ARG(4)); }

FN(fnLength)
{
    float x = ARG(0), y = ARG(1), z = ARG(2);
    result->data.f = std::sqrt(x * x + y * y + z * z);
}

// The arguments are two points, x, y, z of the first and then of the second: distance(1, 2, 3, 4,
// 6, 3) has differences 3, 4 and 0 and gives 5.
FN(fnDistance)
{
    float x = ARG(3) - ARG(0), y = ARG(4) - ARG(1), z = ARG(5) - ARG(2);
    result->data.f = std::sqrt(x * x + y * y + z * z);
}

// The limits may come in either order: clamp(5, 3, 1) sorts them to 1 and 3 and gives 3.
FN(fnClamp)
{
    float v = ARG(0), a = ARG(1), b = ARG(2);
    float lo = a < b ? a : b, hi = a < b ? b : a;
    result->data.f = v < lo ? lo : (v > hi ? hi : v);
}

// Index 0, 1 or 2 of the axis named by the first letter, or -1.
int
axisIndex(const char *axis)
{
    if (!axis)
        return -1;
    switch (axis[0])
    {
    case 'x': case 'X': return 0;
    case 'y': case 'Y': return 1;
    case 'z': case 'Z': return 2;
    default: return -1;
    }
}

// Moves a point along its line from the origin until its distance lies between rmin and rmax, and
// returns one coordinate of the result, so a full point takes three calls. For (3, 4, 0) with
// limits 0 and 2 and axis "x", the distance is 5 and the result is 3 * 2 / 5 = 1.2. An unknown
// axis gives 0.
FN(fnClampToSphere)
{
    float p[3] = {ARG(0), ARG(1), ARG(2)};
    float rmin = ARG(3), rmax = ARG(4);
    int axis = axisIndex(args[5]->data.s);
    if (axis < 0)
    {
        result->data.f = 0.0f;
        return;
    }
    float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    float r = p[axis];
    // The origin has no direction to be scaled along, and dividing by its distance would be a
    // division by zero, so it stays where it is.
    if (d > 0.0f)
    {
        if (d < rmin)
            r = p[axis] * (rmin / d);
        else if (d > rmax)
            r = p[axis] * (rmax / d);
    }
    result->data.f = r;
}

// Both ends belong to the pulse, and the limits may be swapped: pulse(2, 5, 2) gives 1.
FN(fnPulse)
{
    float v = ARG(0), a = ARG(1), b = ARG(2);
    float lo = a < b ? a : b, hi = a < b ? b : a;
    result->data.f = (lo <= v && v <= hi) ? 1.0f : 0.0f;
}

// The generator is seeded afresh from x on each call, so the same x gives the same number,
// whatever was drawn before. Squaring x makes rand(-3) equal rand(3). The sine is taken in radians
// here, unlike in fnSin.
FN(fnRand)
{
    float x = ARG(0);
    float s = (float)sin((double)(x * x));
    uint32_t bits;
    // Copies the float's bit pattern and not its value, so that small differences in the sine
    // still change the seed.
    memcpy(&bits, &s, sizeof(bits));
    UTsrand48((long)(bits ^ 0x6955C5A6u));
    result->data.f = (float)UTdrand48();
}

// Eases from 0 at a to 1 at b along half a cosine wave: smooth(2.5, 0, 10) has t = 0.25 and gives
// about 0.146. With a greater than b the ramp runs the other way.
FN(fnSmooth)
{
    float v = ARG(0), a = ARG(1), b = ARG(2);
    // Equal ends would divide by zero below.
    if (a == b)
    {
        result->data.f = 0.0f;
        return;
    }
    float t = (v - a) / (b - a);
    if (t >= 1.0f)
        result->data.f = 1.0f;
    else if (t > 0.0f)
        result->data.f = (float)(0.5 - 0.5 * cos(M_PI * (double)t));
    else
        result->data.f = 0.0f;
}

// Brings v into the range that starts at the lower limit by whole steps of its width: wrap(370, 0,
// 360) gives 10, and wrap(360, 0, 360) gives 0. The limits may be swapped.
FN(fnWrap)
{
    float v = ARG(0), a = ARG(1), b = ARG(2);
    float lo = a < b ? a : b, hi = a < b ? b : a;
    // A range of zero width would make fmod return NaN.
    if (lo == hi)
    {
        result->data.f = lo;
        return;
    }
    float w = hi - lo;
    float d = v - lo;
    // fmod keeps the sign of d, so below the range the remainder is negative and one width is
    // added: wrap(-30, 0, 360) gives -30 + 360 = 330.
    if (d >= 0.0f)
        result->data.f = std::fmod(d, w) + lo;
    else
        result->data.f = std::fmod(d, w) + w + lo;
}

// Only a condition above 0 selects the second argument. A negative condition or NaN selects the
// third, although opAnd would count -1 as true.
FN(fnIf) { result->data.f = ARG(0) > 0.0f ? ARG(1) : ARG(2); }

// Converts an RGB colour and returns the one component named by the first letter of the fourth
// argument. The letter must be lower case, unlike the axis letters in axisIndex; no text or
// another letter gives 0.
FN(fnHsv)
{
    const char *c = args[3]->data.s;
    float h, s, v;
    UT_Color(UT_Color::RGB, ARG(0), ARG(1), ARG(2)).getHSV(&h, &s, &v);
    float r = 0.0f;
    if (c)
    {
        if (c[0] == 'h') r = h;
        else if (c[0] == 's') r = s;
        else if (c[0] == 'v') r = v;
    }
    result->data.f = r;
}

FN(fnRgb)
{
    const char *c = args[3]->data.s;
    // The colour conversion wraps the hue only once and leaves its outputs
    // unset for a hue it cannot place, so the hue is brought into 0..360
    // here and a hue that is not a number gives 0.
    float h = ARG(0);
    if (!std::isfinite(h))
    {
        result->data.f = 0.0f;
        return;
    }
    // Hues already in range skip the fmod. Outside it, 725 becomes 5, 360 becomes 0, and -30 stays
    // negative after fmod and is lifted to 330.
    if (h < 0.0f || h >= 360.0f)
    {
        h = std::fmod(h, 360.0f);
        if (h < 0.0f)
            h += 360.0f;
    }
    float r = 0.0f, g = 0.0f, b = 0.0f;
    UT_Color(UT_Color::HSV, h, ARG(1), ARG(2)).getRGB(&r, &g, &b);
    float out = 0.0f;
    if (c)
    {
        if (c[0] == 'r') out = r;
        else if (c[0] == 'g') out = g;
        else if (c[0] == 'b') out = b;
    }
    result->data.f = out;
}

#undef FN
#undef ARG

// Argument type lists shared by the rows below. A descriptor keeps the pointer and not a copy, so
// these must have static storage, and each must be as long as the argument count of the rows that
// use it.
const int F1[] = {F};
const int F2[] = {F, F};
const int F3[] = {F, F, F};
const int F5[] = {F, F, F, F, F};
const int F6[] = {F, F, F, F, F, F};
const int SPHERE[] = {F, F, F, F, F, EXPR_TYPE_STRING};
const int COLOUR[] = {F, F, F, EXPR_TYPE_STRING};

// Each row gives the flags, name, argument count, result type, argument types and handler. The row
// with a null name ends the table for both EXPRaddFunctions and markInline, so new functions go
// before it. The registry stores pointers to these very rows.
EXPR_Function theMathSet[] = {
    {B, "deg", 1, F, F1, fnDeg},
    {B, "rad", 1, F, F1, fnRad},
    {B, "sin", 1, F, F1, fnSin},
    {B, "cos", 1, F, F1, fnCos},
    {B, "tan", 1, F, F1, fnTan},
    {B, "asin", 1, F, F1, fnAsin},
    {B, "acos", 1, F, F1, fnAcos},
    {B, "atan", 1, F, F1, fnAtan},
    {B, "atan2", 2, F, F2, fnAtan2},
    {B, "sinh", 1, F, F1, fnSinh},
    {B, "cosh", 1, F, F1, fnCosh},
    {B, "tanh", 1, F, F1, fnTanh},
    {B, "sqrt", 1, F, F1, fnSqrt},
    {B, "exp", 1, F, F1, fnExp},
    {B, "pow", 2, F, F2, fnPow},
    {B, "log", 1, F, F1, fnLog},
    {B, "log10", 1, F, F1, fnLog10},
    {B, "abs", 1, F, F1, fnAbs},
    {B, "int", 1, F, F1, fnInt},
    {B, "round", 1, F, F1, fnRound},
    {B, "rint", 1, F, F1, fnRound},
    {B, "trunc", 1, F, F1, fnFloor},
    {B, "floor", 1, F, F1, fnFloor},
    {B, "ceil", 1, F, F1, fnCeil},
    {B, "min", 2, F, F2, fnMin},
    {B, "max", 2, F, F2, fnMax},
    {B, "sign", 1, F, F1, fnSign},
    {B, "fit", 5, F, F5, fnFit},
    {B, "length", 3, F, F3, fnLength},
    {B, "distance", 6, F, F6, fnDistance},
    {B, "clamp", 3, F, F3, fnClamp},
    {B, "clamptosphere", 6, F, SPHERE, fnClampToSphere},
    {B, "pulse", 3, F, F3, fnPulse},
    {B, "rand", 1, F, F1, fnRand},
    {B, "smooth", 3, F, F3, fnSmooth},
    {B, "wrap", 3, F, F3, fnWrap},
    {B, "if", 3, F, F3, fnIf},
    {B, "hsv", 4, F, COLOUR, fnHsv},
    {B, "rgb", 4, F, COLOUR, fnRgb},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// The handlers that the flat walk computes in place, with their codes.
struct InlineMark {
    EXPR_OperatorFn op;
    EXPR_FunctionFn fn;
    int code;
};

// Each mark sets either op or fn and leaves the other null. The flat walk computes these without
// calling the handler, so a change to what one of the handlers returns must be matched there, or
// the two routes would give different results.
const InlineMark theInlineMarks[] = {
    {opNeg, nullptr, EXPR_INLINE_NEG}, {opPos, nullptr, EXPR_INLINE_POS},
    {opNot, nullptr, EXPR_INLINE_NOT}, {opPow, nullptr, EXPR_INLINE_POW},
    {opMod, nullptr, EXPR_INLINE_MOD}, {opMul, nullptr, EXPR_INLINE_MUL},
    {opDiv, nullptr, EXPR_INLINE_DIV}, {opAdd, nullptr, EXPR_INLINE_ADD},
    {opSub, nullptr, EXPR_INLINE_SUB}, {opEq, nullptr, EXPR_INLINE_EQ},
    {opNe, nullptr, EXPR_INLINE_NE},   {opLt, nullptr, EXPR_INLINE_LT},
    {opLe, nullptr, EXPR_INLINE_LE},   {opGt, nullptr, EXPR_INLINE_GT},
    {opGe, nullptr, EXPR_INLINE_GE},   {opAnd, nullptr, EXPR_INLINE_AND},
    {opOr, nullptr, EXPR_INLINE_OR},
    {nullptr, fnSin, EXPR_INLINE_SIN}, {nullptr, fnCos, EXPR_INLINE_COS},
    {nullptr, fnAbs, EXPR_INLINE_ABS}, {nullptr, fnInt, EXPR_INLINE_INT},
    {nullptr, fnFloor, EXPR_INLINE_FLOOR},
    {nullptr, fnCeil, EXPR_INLINE_CEIL},
    {nullptr, fnSign, EXPR_INLINE_SIGN}, {nullptr, fnMin, EXPR_INLINE_MIN},
    {nullptr, fnMax, EXPR_INLINE_MAX},   {nullptr, fnIf, EXPR_INLINE_IF},
    {nullptr, fnClamp, EXPR_INLINE_CLAMP},
    {nullptr, fnFit, EXPR_INLINE_FIT}};

void
markInline()
{
    for (const InlineMark &m : theInlineMarks) {
        // The test of m.op matters: function marks have a null op, and the comma row has a null
        // handler, so a bare comparison would give the comma an inline code. Matching goes by
        // handler, so rows that share one are marked alike.
        for (EXPR_OperatorEntry *e = theFloatOperators; e->op.token; ++e)
            if (m.op && e->op.handler == m.op)
                e->op.inlineCode = m.code;
        for (EXPR_Function *f = theMathSet; f->name; ++f)
            if (m.fn && f->handler == m.fn)
                f->inlineCode = m.code;
    }
}

bool theFloatInstalled = false;

} // namespace

void
EXPRinitFloat()
{
    // A second run would register the built-in functions again and push out any replacement added
    // under the same name since then.
    if (theFloatInstalled)
        return;
    // Set before the work starts, so that a nested call would return at once.
    theFloatInstalled = true;
    // The codes go in first, so that no operator or function becomes findable without its mark.
    markInline();
    EXPRaddValueType(&theFloatType);
    EXPRaddOperators(theFloatOperators);
    EXPRaddFunctions(theMathSet);
    EXPRinitVector();
}
