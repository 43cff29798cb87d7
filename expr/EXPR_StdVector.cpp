// The vector value type of the expression language, its operators and the
// vector function set.
//
// A vector's data block holds its component count in element 0 and the
// components in elements 1..n; sizes that expressions ask for are capped
// at EXPR_MAX_COMPONENTS by EXPR_Vector itself.
#include "expr/EXPR.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Shared number helpers (defined with the float type).
int EXPRstdFormat(char *buf, int size, const char *format, double value);
float EXPRstdTextToFloat(const char *text);
int EXPRstdToInt(float value);

namespace {

const double DEG_PER_RAD = 57.29577951308232;

// ---------------------------------------------------------------------
// The vector type.

void
vectorInit(EXPR_Value *cell)
{
    // The constructor gives one component of 0 and aborts when it gets no memory, so an
    // initialised cell has a vector. The operators and functions below rely on that and use data.v
    // without a null check.
    cell->data.v = new EXPR_Vector();
}

void
vectorDestroy(EXPR_Value *cell)
{
    delete cell->data.v;
    // EXPRfreeValue puts the cell on the free list, so the pointer must not outlive the vector.
    cell->data.v = nullptr;
}

// Returns 0 once dest has been filled and -1 when src holds no vector or dest's type is not
// handled here.
int
vectorConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    const EXPR_Vector *v = src->data.v;
    if (!v)
        return -1;
    int n = v->size();
    switch (EXPRtypeId(dest))
    {
    case EXPR_TYPE_FLOAT:
        // A vector has at least one component, so this read is valid at any size; [3,4,5] converts
        // to 3.
        dest->data.f = v->get(0);
        return 0;
    case EXPR_TYPE_STRING:
    {
        std::string text;
        text.reserve((size_t)n * 8 + 2);
        char buf[64];
        for (int i = 0; i < n; ++i)
        {
            // Only the first component brings the opening bracket and the others bring a comma, so
            // 1 and 2.5 give [1,2.5], a form EXPR_Vector::parse reads back.
            EXPRstdFormat(buf, sizeof(buf), i ? ",%g" : "[%g",
                          v->data[i + 1]);
            text += buf;
        }
        text += ']';
        EXPRsetString(dest, text.c_str());
        return 0;
    }
    case EXPR_TYPE_VECTOR:
        *dest->data.v = *v;
        return 0;
    case EXPR_TYPE_MATRIX:
    {
        EXPR_Matrix *m = dest->data.m;
        if (!m)
            return -1;
        m->reset();
        m->setSize(1, n);
        // Bounded by cols rather than n, because setSize caps the columns at EXPR_MAX_DIMENSION
        // and a longer vector loses its tail.
        for (int c = 0; c < m->cols; ++c)
            m->row[0][c] = v->data[c + 1];
        return 0;
    }
    default:
        return -1;
    }
}

void
vectorCopy(EXPR_Value *dest, EXPR_Value *src)
{
    *dest->data.v = *src->data.v;
}

// Filled by position, so the order must follow EXPR_Type. EXPRnewValue runs init on a zeroed cell,
// EXPRcopyValue runs copy and EXPRfreeValue runs destroy.
EXPR_Type theVectorType = {EXPR_TYPE_VECTOR, "vector", vectorInit,
                           vectorDestroy, nullptr, vectorConvertTo,
                           nullptr, vectorCopy, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------
// Vector operators.

// Component i (0-based) of v, or 0 when v has no such component.
inline float
compOr0(const EXPR_Vector *v, int i)
{
    return i < v->size() ? v->data[i + 1] : 0.0f;
}

void
crossProduct(EXPR_Vector *out, const EXPR_Vector *a, const EXPR_Vector *b)
{
    // All six inputs are read before out is resized or written, so out may be the same vector as a
    // or b. Short operands are padded with 0: [1,0] and [0,1] give [0,0,1].
    float ax = compOr0(a, 0), ay = compOr0(a, 1), az = compOr0(a, 2);
    float bx = compOr0(b, 0), by = compOr0(b, 1), bz = compOr0(b, 2);
    out->setSize(3);
    if (out->size() < 3)
        return;  // no memory to grow into
    out->data[1] = ay * bz - az * by;
    out->data[2] = az * bx - ax * bz;
    out->data[3] = ax * by - ay * bx;
}

void
opIndex(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    // get clamps the index instead of failing: on [5,6,7], index -1 gives 5 and index 9 gives 7.
    r->data.f = a->data.v->get(EXPRstdToInt(b->data.f));
}

// A unary operator receives its operand in b; the left cell is ignored.
void
opNeg(EXPR_Value *r, EXPR_Value *, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *b->data.v;
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] = -v->data[i];
}

void
opPos(EXPR_Value *r, EXPR_Value *, EXPR_Value *b)
{
    *r->data.v = *b->data.v;
}

void
opCross(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    crossProduct(r->data.v, a->data.v, b->data.v);
}

// Copies first and then scales in place, so the source stays unchanged unless out is that same
// vector.
void
scaleInto(EXPR_Vector *out, const EXPR_Vector *v, float s)
{
    *out = *v;
    for (int i = 1, n = out->size(); i <= n; ++i)
        out->data[i] *= s;
}

void opMulVF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { scaleInto(r->data.v, a->data.v, b->data.f); }
void opMulFV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { scaleInto(r->data.v, b->data.v, a->data.f); }

void
opDivVF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *a->data.v;
    float s = b->data.f;
    // Division by zero yields the copy of a unchanged, not infinities: [2,4] / 0 is [2,4].
    if (s == 0.0f)
        return;
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] /= s;
}

// out = a, grown to b's length, then b added (sign 1) or subtracted (-1)
// component by component.
void
addVectors(EXPR_Vector *out, const EXPR_Vector *a, const EXPR_Vector *b,
           int sign)
{
    *out = *a;
    // Growing fills with 0, so [1,2] + [10,20,30] is [11,22,30]. When a is longer its tail is
    // kept: [1,2,3] - [1] is [0,2,3]. out must not be b's own vector, since the copy of a would
    // overwrite b before it is read.
    int nb = b->size();
    if (nb > out->size())
        out->setSize(nb);
    // setSize leaves the old size when memory runs out, so the loop must stop at the size out
    // really has.
    nb = nb < out->size() ? nb : out->size();
    for (int i = 1; i <= nb; ++i)
    {
        if (sign > 0)
            out->data[i] += b->data[i];
        else
            out->data[i] -= b->data[i];
    }
}

void opAddVV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { addVectors(r->data.v, a->data.v, b->data.v, 1); }
void opSubVV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { addVectors(r->data.v, a->data.v, b->data.v, -1); }

void
opAddVF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *a->data.v;
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] += b->data.f;
}

void
opSubVF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *a->data.v;
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] -= b->data.f;
}

void
opAddFV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *b->data.v;
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] = a->data.f + v->data[i];
}

void
opSubFV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPR_Vector *v = r->data.v;
    *v = *b->data.v;
    // The operand order matters here: 10 - [1,2] is [9,8], while opSubVF turns [1,2] - 10 into
    // [-9,-8].
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] = a->data.f - v->data[i];
}

bool
sameVectors(const EXPR_Vector *a, const EXPR_Vector *b)
{
    int n = a->size();
    // Unlike addition, comparison does not pad: [1] and [1,0] differ. Components are compared
    // exactly, so a vector holding a NaN is not even equal to itself.
    if (n != b->size())
        return false;
    for (int i = 1; i <= n; ++i)
        if (a->data[i] != b->data[i])
            return false;
    return true;
}

void opEqVV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = sameVectors(a->data.v, b->data.v) ? 1.0f : 0.0f; }
void opNeVV(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = sameVectors(a->data.v, b->data.v) ? 0.0f : 1.0f; }

// Token codes of the tokenizer.
enum {
    T_PLUS = 1, T_MINUS = 2, T_TIMES = 3, T_DIVIDE = 4, T_EQ = 8,
    T_NE = 9, T_COMMA = 16, T_INDEX = 30
};

const uint32_t B = EXPR_FLAG_BUILTIN;
const int F = EXPR_TYPE_FLOAT;
const int S = EXPR_TYPE_STRING;
const int V = EXPR_TYPE_VECTOR;

// Each row gives the flag, token, 1 for binary or 0 for unary, left, right and result types, and
// the function. The functions read data.f or data.v without checking, so the types must match what
// they read. The zero row ends the table, as no count is passed on.
EXPR_OperatorEntry theVectorOperators[] = {
    {{B, T_INDEX, 1, V, F, F, opIndex, nullptr}, 9},
    {{B, T_MINUS, 0, V, V, V, opNeg, nullptr}, 8},
    {{B, T_PLUS, 0, V, V, V, opPos, nullptr}, 8},
    {{B, T_TIMES, 1, V, V, V, opCross, nullptr}, 7},
    {{B, T_TIMES, 1, V, F, V, opMulVF, nullptr}, 7},
    {{B, T_TIMES, 1, F, V, V, opMulFV, nullptr}, 7},
    {{B, T_DIVIDE, 1, V, F, V, opDivVF, nullptr}, 7},
    {{B, T_PLUS, 1, V, V, V, opAddVV, nullptr}, 6},
    {{B, T_MINUS, 1, V, V, V, opSubVV, nullptr}, 6},
    {{B, T_PLUS, 1, V, F, V, opAddVF, nullptr}, 6},
    {{B, T_MINUS, 1, V, F, V, opSubVF, nullptr}, 6},
    {{B, T_PLUS, 1, F, V, V, opAddFV, nullptr}, 6},
    {{B, T_MINUS, 1, F, V, V, opSubFV, nullptr}, 6},
    {{B, T_EQ, 1, V, V, F, opEqVV, nullptr}, 4},
    {{B, T_NE, 1, V, V, F, opNeVV, nullptr}, 4},
    {{B, T_COMMA, 1, V, F, F, nullptr, nullptr}, 1},
    {{0, 0, 0, 0, 0, 0, nullptr, nullptr}, 0}};

// ---------------------------------------------------------------------
// The vector set.

#define FN(name) void name(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)

FN(fnVector)
{
    EXPR_Vector *v = result->data.v;
    const char *text = args[0]->data.s;
    // A failed parse may have stored components already: "[1,2" leaves two before the missing
    // bracket is noticed. The result is therefore put back to a single 0.
    if (!v->parse(text ? text : ""))
    {
        v->setSize(1);
        v->data[1] = 0.0f;
    }
}

FN(fnVector3)
{
    EXPR_Vector *v = result->data.v;
    v->setSize(3);
    // The second test covers a setSize that could not grow the block.
    for (int i = 0; i < 3 && i < v->size(); ++i)
        v->data[i + 1] = args[i]->data.f;
}

FN(fnVector4)
{
    EXPR_Vector *v = result->data.v;
    v->setSize(4);
    for (int i = 0; i < 4 && i < v->size(); ++i)
        v->data[i + 1] = args[i]->data.f;
}

FN(fnVset)
{
    int n = EXPRstdToInt(args[0]->data.f);
    if (n < 1)
        n = 1;
    // The fill value goes through an int as well, so the components are whole numbers.
    float value = (float)EXPRstdToInt(args[1]->data.f);
    EXPR_Vector *v = result->data.v;
    v->setSize(n);  // capped by the vector
    for (int i = 1, m = v->size(); i <= m; ++i)
        v->data[i] = value;
}

FN(fnDot)
{
    const EXPR_Vector *a = args[0]->data.v, *b = args[1]->data.v;
    // Components beyond the shorter vector add nothing: [1,2,3] and [4,5] give 4 + 10 = 14.
    int n = a->size() < b->size() ? a->size() : b->size();
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i)
        sum += a->data[i] * b->data[i];
    result->data.f = sum;
}

FN(fnCross)
{
    crossProduct(result->data.v, args[0]->data.v, args[1]->data.v);
}

float
squaredLength(const EXPR_Vector *v)
{
    float sum = 0.0f;
    for (int i = 1, n = v->size(); i <= n; ++i)
        sum += v->data[i] * v->data[i];
    return sum;
}

FN(fnNormalize)
{
    EXPR_Vector *v = result->data.v;
    *v = *args[0]->data.v;
    float len2 = squaredLength(v);
    // Written as a negated test so that a NaN length also returns the plain copy, as a zero vector
    // does. Otherwise [3,4] has squared length 25 and becomes [0.6,0.8].
    if (!(len2 > 0.0f) || len2 == 1.0f)
        return;
    float len = std::sqrt(len2);
    for (int i = 1, n = v->size(); i <= n; ++i)
        v->data[i] /= len;
}

// The first three components of v (missing ones 0), normalised unless the
// squared length is tiny or exactly 1.
void
unitDirection(const EXPR_Vector *v, float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = compOr0(v, i);
    float len2 = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if (len2 < 1.1754944e-38f || len2 == 1.0f)
        return;
    float len = std::sqrt(len2);
    for (int i = 0; i < 3; ++i)
        out[i] /= len;
}

FN(fnVangle)
{
    // Only the first three components count. [1,0,0] and [0,2,0] become unit directions with dot
    // product 0, giving 90 degrees. A zero vector stays zero in unitDirection, so it also gives 90
    // against a finite direction.
    float a[3], b[3];
    unitDirection(args[0]->data.v, a);
    unitDirection(args[1]->data.v, b);
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    // Rounding can push the dot product of unit vectors past +-1.
    if (d > 1.0f)
        d = 1.0f;
    else if (d < -1.0f)
        d = -1.0f;
    result->data.f = (float)(acos((double)d) * DEG_PER_RAD);
}

FN(fnVlength2) { result->data.f = squaredLength(args[0]->data.v); }
FN(fnVlength) { result->data.f = std::sqrt(squaredLength(args[0]->data.v)); }

FN(fnVscale)
{
    scaleInto(result->data.v, args[0]->data.v, args[1]->data.f);
}

FN(fnVsize) { result->data.f = (float)args[0]->data.v->size(); }

#undef FN

// Argument type lists for the table below; each needs at least as many entries as the argument
// count of the rows using it.
const int S1[] = {S};
const int F3[] = {F, F, F};
const int F4[] = {F, F, F, F};
const int F2[] = {F, F};
const int V1[] = {V};
const int V2[] = {V, V};
const int VF[] = {V, F};

// Each row gives the flag, name, argument count, result type, argument types and function. The
// functions index args and pick the data member by this signature alone, so change both together.
// The row with a null name ends the table.
EXPR_Function theVectorSet[] = {
    {B, "vector", 1, V, S1, fnVector},
    {B, "vector3", 3, V, F3, fnVector3},
    {B, "vector4", 4, V, F4, fnVector4},
    {B, "vset", 2, V, F2, fnVset},
    {B, "dot", 2, F, V2, fnDot},
    {B, "cross", 2, V, V2, fnCross},
    {B, "normalize", 1, V, V1, fnNormalize},
    {B, "vangle", 2, F, V2, fnVangle},
    {B, "vlength2", 1, F, V1, fnVlength2},
    {B, "vlength", 1, F, V1, fnVlength},
    {B, "vscale", 2, V, VF, fnVscale},
    {B, "vsize", 1, F, V1, fnVsize},
    {0, nullptr, 0, 0, nullptr, nullptr}};

bool theVectorInstalled = false;

} // namespace

void
EXPRinitVector()
{
    if (theVectorInstalled)
        return;
    // Set before the registrations, so a nested call returns at once instead of registering
    // everything twice.
    theVectorInstalled = true;
    // Until this record is in the type table, EXPRnewValue(EXPR_TYPE_VECTOR) records an error and
    // makes a float cell.
    EXPRaddValueType(&theVectorType);
    EXPRaddOperators(theVectorOperators);
    EXPRaddFunctions(theVectorSet);
    // EXPRinitStandard does not call this itself; matrix setup follows from vector setup here.
    EXPRinitMatrix();
}
