// The matrix value type of the expression language, its operators and the
// matrix function set.
//
// Products, inversions and transforms go through the 3x3 and 4x4 matrices
// of the math library (row vectors, translation in the last row). Sizes
// that expressions ask for are capped at EXPR_MAX_DIMENSION by EXPR_Matrix
// itself.
#include "expr/EXPR.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cmath>
#include <cstdlib>
#include <string>

// Shared number helpers (defined with the float type).
int EXPRstdFormat(char *buf, int size, const char *format, double value);
int EXPRstdToInt(float value);

namespace {

// ---------------------------------------------------------------------
// The matrix type.

void
matrixInit(EXPR_Value *cell)
{
    // The cell owns this matrix from here on. matrixDestroy is the counterpart that frees it, and
    // the operators below write into it without checking for null.
    cell->data.m = new EXPR_Matrix();
}

// Clearing the pointer after the delete means a second destroy only deletes null, which does
// nothing.
void
matrixDestroy(EXPR_Value *cell)
{
    delete cell->data.m;
    cell->data.m = nullptr;
}

// Converts by the type of dest and returns 0 on success. The result is -1 when the source cell has
// no matrix, when a vector destination has no vector to fill, or when the type has no case here.
int
matrixConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    const EXPR_Matrix *m = src->data.m;
    if (!m)
        return -1;
    switch (EXPRtypeId(dest))
    {
    case EXPR_TYPE_FLOAT:
        dest->data.f = m->get(0, 0);
        return 0;
    case EXPR_TYPE_STRING:
    {
        // Rows follow each other without a comma between them: a 2x2 identity becomes
        // "[[1,0][0,1]]". The first element of a row brings the opening bracket, each later one
        // its leading comma.
        std::string text = "[";
        char buf[64];
        for (int r = 0; r < m->rows; ++r)
        {
            for (int c = 0; c < m->cols; ++c)
            {
                EXPRstdFormat(buf, sizeof(buf), c ? ",%g" : "[%g",
                              m->row[r][c]);
                text += buf;
            }
            text += ']';
        }
        text += ']';
        EXPRsetString(dest, text.c_str());
        return 0;
    }
    case EXPR_TYPE_VECTOR:
    {
        EXPR_Vector *v = dest->data.v;
        if (!v)
            return -1;
        // Only the first row is kept, so a 4x4 matrix gives a vector of 4. Vector components start
        // at data[1], hence c + 1, and the loop also checks v->size() in case fewer components
        // were granted than asked for.
        v->setSize(m->cols);
        for (int c = 0; c < m->cols && c < v->size(); ++c)
            v->data[c + 1] = m->row[0][c];
        return 0;
    }
    case EXPR_TYPE_MATRIX:
        *dest->data.m = *m;
        return 0;
    default:
        return -1;
    }
}

// Assigns through both pointers, so each cell keeps its own EXPR_Matrix. Copying the pointer
// instead would make both cells delete the same object.
void
matrixCopy(EXPR_Value *dest, EXPR_Value *src)
{
    *dest->data.m = *src->data.m;
}

// The slots are positional. The null after matrixDestroy is where the string type puts its creator
// from literal text; a matrix has none, and text becomes a matrix through the "matrix" function or
// the string type's own conversion.
EXPR_Type theMatrixType = {EXPR_TYPE_MATRIX, "matrix", matrixInit,
                           matrixDestroy, nullptr, matrixConvertTo,
                           nullptr, matrixCopy, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------
// Conversions to and from the math library's matrices.

inline bool
atLeast4x4(const EXPR_Matrix *m)
{
    // Both dimensions must reach 4: a 4x3 matrix counts as small and takes the 3x3 path.
    return m->rows >= 4 && m->cols >= 4;
}

// The identity with the first min(rows, 3) x min(cols, 3) elements of m.
UT_Matrix3
embed3(const EXPR_Matrix *m)
{
    UT_Matrix3 out;
    // Starting from the identity makes missing rows and columns neutral in a product: a 2x2 matrix
    // leaves the third axis alone. Elements beyond the third row or column are dropped.
    out.identity();
    for (int r = 0; r < m->rows && r < 3; ++r)
        for (int c = 0; c < m->cols && c < 3; ++c)
            out[r][c] = m->row[r][c];
    return out;
}

// Same rule as embed3 at size 4, so a 3x3 rotation becomes a 4x4 one without translation and can
// be multiplied with a full transform.
UT_Matrix4
embed4(const EXPR_Matrix *m)
{
    UT_Matrix4 out;
    out.identity();
    for (int r = 0; r < m->rows && r < 4; ++r)
        for (int c = 0; c < m->cols && c < 4; ++c)
            out[r][c] = m->row[r][c];
    return out;
}

// The 3x3 part read with clamped indices: a smaller matrix is extended by
// repeating its last row and column.
UT_Matrix3
extend3(const EXPR_Matrix *m)
{
    // For example, 1 2 / 3 4 becomes 1 2 2 / 3 4 4 / 3 4 4. This differs from embed3, which would
    // fill up from the identity, so the two are not interchangeable.
    UT_Matrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = m->get(r, c);
    return out;
}

// The callers test atLeast4x4 first, so no index is clamped here; rows and columns past the fourth
// are ignored.
UT_Matrix4
part4(const EXPR_Matrix *m)
{
    UT_Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m->get(r, c);
    return out;
}

// Callers compute in a local matrix and store it last, so resizing out cannot disturb operands
// that are still being read.
void
store3(EXPR_Matrix *out, const UT_Matrix3 &m)
{
    out->setSize(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->row[r][c] = m[r][c];
}

void
store4(EXPR_Matrix *out, const UT_Matrix4 &m)
{
    out->setSize(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->row[r][c] = m[r][c];
}

// ---------------------------------------------------------------------
// Matrix operators.

void
scaleMatrix(EXPR_Matrix *out, const EXPR_Matrix *m, float s)
{
    *out = *m;
    // Every element is scaled, the last row and column included: a 4x4 identity times 2 also has 2
    // in its bottom right corner.
    for (int r = 0; r < out->rows; ++r)
        for (int c = 0; c < out->cols; ++c)
            out->row[r][c] *= s;
}

// Unary operators receive their operand in b; the middle parameter is unused.
void
opNeg(EXPR_Value *r, EXPR_Value *, EXPR_Value *b)
{
    scaleMatrix(r->data.m, b->data.m, -1.0f);
}

void
opPos(EXPR_Value *r, EXPR_Value *, EXPR_Value *b)
{
    *r->data.m = *b->data.m;
}

// The result is 3x3 or 4x4 whatever the operand sizes: 2x2 times 2x2 gives 3x3, and a single
// operand of at least 4x4 is enough to make the product 4x4. As vectors are rows, the left matrix
// is the transform applied first.
void
opMulMM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    const EXPR_Matrix *ma = a->data.m, *mb = b->data.m;
    if (!atLeast4x4(ma) && !atLeast4x4(mb))
    {
        UT_Matrix3 p = embed3(ma);
        p *= embed3(mb);
        store3(r->data.m, p);
    }
    else
    {
        UT_Matrix4 p = embed4(ma);
        p *= embed4(mb);
        store4(r->data.m, p);
    }
}

// Component i of v, or 0 beyond its end.
inline float
compOr0(const EXPR_Vector *v, int i)
{
    return i < v->size() ? v->data[i + 1] : 0.0f;
}

// The result has 4 components only if the vector has more than 3 and the matrix is at least 4x4;
// otherwise it has 3. With a translation by (1, 2, 3), the vector (0, 0, 0) becomes (1, 2, 3),
// while (0, 0, 0, 0) stays zero because its fourth component weights the translation row.
void
opMulVM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    const EXPR_Vector *v = a->data.v;
    const EXPR_Matrix *m = b->data.m;
    EXPR_Vector *out = r->data.v;
    if (v->size() > 3 && atLeast4x4(m))
    {
        UT_Vector4 p(compOr0(v, 0), compOr0(v, 1), compOr0(v, 2),
                     compOr0(v, 3));
        p *= part4(m);
        out->setSize(4);
        for (int i = 0; i < 4 && i < out->size(); ++i)
            out->data[i + 1] = p[i];
        return;
    }
    // A fourth component is dropped here when the matrix is small, and a vector shorter than 3 is
    // filled up with zeros.
    UT_Vector3 p(compOr0(v, 0), compOr0(v, 1), compOr0(v, 2));
    if (atLeast4x4(m))
        p *= part4(m);  // a point: the translation row applies
    else
        p *= extend3(m);
    out->setSize(3);
    for (int i = 0; i < 3 && i < out->size(); ++i)
        out->data[i + 1] = p[i];
}

void opMulFM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { scaleMatrix(r->data.m, b->data.m, a->data.f); }
void opMulMF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { scaleMatrix(r->data.m, a->data.m, b->data.f); }

void
opDivMF(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    float s = b->data.f;
    // Division by zero returns the matrix unchanged instead of filling it with infinities or NaN.
    if (s == 0.0f)
        *r->data.m = *a->data.m;
    else
        scaleMatrix(r->data.m, a->data.m, 1.0f / s);
}

// The result takes the larger row count and the larger column count, so 3x3 plus 4x4 gives 4x4.
// This depends on setSize keeping the elements already copied from a and clearing the new ones.
// out must not be the matrix of b, as it is overwritten before b is read.
void
addMatrices(EXPR_Matrix *out, const EXPR_Matrix *a, const EXPR_Matrix *b,
            int sign)
{
    *out = *a;
    int rows = a->rows > b->rows ? a->rows : b->rows;
    int cols = a->cols > b->cols ? a->cols : b->cols;
    out->setSize(rows, cols);
    for (int r = 0; r < b->rows && r < out->rows; ++r)
        for (int c = 0; c < b->cols && c < out->cols; ++c)
        {
            if (sign > 0)
                out->row[r][c] += b->row[r][c];
            else
                out->row[r][c] -= b->row[r][c];
        }
}

void opAddMM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { addMatrices(r->data.m, a->data.m, b->data.m, 1); }
void opSubMM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { addMatrices(r->data.m, a->data.m, b->data.m, -1); }

// Comparison is exact, without a tolerance. A 3x3 identity differs from a 4x4 one, and a matrix
// holding a NaN is not even equal to itself.
bool
sameMatrices(const EXPR_Matrix *a, const EXPR_Matrix *b)
{
    if (a->rows != b->rows || a->cols != b->cols)
        return false;
    for (int r = 0; r < a->rows; ++r)
        for (int c = 0; c < a->cols; ++c)
            if (a->row[r][c] != b->row[r][c])
                return false;
    return true;
}

void opEqMM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = sameMatrices(a->data.m, b->data.m) ? 1.0f : 0.0f; }
void opNeMM(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b) { r->data.f = sameMatrices(a->data.m, b->data.m) ? 0.0f : 1.0f; }

// Token codes of the tokenizer.
enum {
    // These values must stay equal to the tokenizer's own codes, since the table below is matched
    // by number.
    T_PLUS = 1, T_MINUS = 2, T_TIMES = 3, T_DIVIDE = 4, T_EQ = 8,
    T_NE = 9, T_COMMA = 16
};

const uint32_t B = EXPR_FLAG_BUILTIN;
const int F = EXPR_TYPE_FLOAT;
const int S = EXPR_TYPE_STRING;
const int V = EXPR_TYPE_VECTOR;
const int M = EXPR_TYPE_MATRIX;

// Each row gives flags, token, 0 for unary or 1 for binary, left type, right type, result type and
// function. The closing number ranks the operators: 8 for signs, 7 for products, 6 for sums, 4 for
// comparisons, 1 for the comma. A vector multiplies a matrix from the left only. The all-zero row
// ends the table.
EXPR_OperatorEntry theMatrixOperators[] = {
    {{B, T_MINUS, 0, M, M, M, opNeg, nullptr}, 8},
    {{B, T_PLUS, 0, M, M, M, opPos, nullptr}, 8},
    {{B, T_TIMES, 1, M, M, M, opMulMM, nullptr}, 7},
    {{B, T_TIMES, 1, V, M, V, opMulVM, nullptr}, 7},
    {{B, T_TIMES, 1, F, M, M, opMulFM, nullptr}, 7},
    {{B, T_TIMES, 1, M, F, M, opMulMF, nullptr}, 7},
    {{B, T_DIVIDE, 1, M, F, M, opDivMF, nullptr}, 7},
    {{B, T_PLUS, 1, M, M, M, opAddMM, nullptr}, 6},
    {{B, T_MINUS, 1, M, M, M, opSubMM, nullptr}, 6},
    {{B, T_EQ, 1, M, M, F, opEqMM, nullptr}, 4},
    {{B, T_NE, 1, M, M, F, opNeMM, nullptr}, 4},
    {{B, T_COMMA, 1, V, F, F, nullptr, nullptr}, 1},
    {{0, 0, 0, 0, 0, 0, nullptr, nullptr}, 0}};

// ---------------------------------------------------------------------
// The matrix set.

#define FN(name) void name(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)

FN(fnMatrix)
{
    EXPR_Matrix *m = result->data.m;
    const char *text = args[0]->data.s;
    // A text that does not parse gives a reset matrix, so nothing from a half-read text reaches
    // the result.
    if (!m->parse(text ? text : ""))
        m->reset();
}

FN(fnIdentity)
{
    EXPR_Matrix *m = result->data.m;
    int n = EXPRstdToInt(args[0]->data.f);
    // Resetting first clears what the result cell held before, so only the diagonal set below is
    // nonzero. A size below 1 returns this reset matrix.
    m->reset();
    if (n < 1)
        return;
    m->setSize(n, n);  // capped by the matrix
    // The loop follows the size actually granted, not n, which may be larger than the cap.
    for (int i = 0; i < m->rows && i < m->cols; ++i)
        m->row[i][i] = 1.0f;
}

// Takes only the size from its argument. The argument is read after the reset, so it must not
// share its matrix with the result.
FN(fnMzero)
{
    const EXPR_Matrix *a = args[0]->data.m;
    EXPR_Matrix *m = result->data.m;
    m->reset();
    m->setSize(a->rows, a->cols);
}

// The inverse is 4x4 or 3x3, not the argument's size: a 5x5 matrix is inverted by its upper left
// 4x4 part, and anything smaller than 4x4 goes through extend3.
FN(fnInvert)
{
    const EXPR_Matrix *a = args[0]->data.m;
    if (atLeast4x4(a))
    {
        UT_Matrix4 m = part4(a);
        m.invert(0.0f);  // a singular matrix keeps what the elimination left
        store4(result->data.m, m);
    }
    else
    {
        UT_Matrix3 m = extend3(a);
        m.invert();
        store3(result->data.m, m);
    }
}

FN(fnDeterminant)
{
    const EXPR_Matrix *a = args[0]->data.m;
    if (atLeast4x4(a))
    {
        UT_Matrix4 m = part4(a);
        // Expands along the first row. The terms are added without alternating signs, so coFactor
        // has to deliver signed values; summing in double limits the rounding when large terms
        // cancel.
        double det = 0.0;
        for (int c = 0; c < 4; ++c)
            det += (double)m[0][c] * m.coFactor(0, c);
        result->data.f = (float)det;
    }
    else
        result->data.f = (float)extend3(a).determinant();
}

FN(fnTranspose)
{
    const EXPR_Matrix *a = args[0]->data.m;
    EXPR_Matrix *m = result->data.m;
    // The result is cleared before the argument is read, so the two must be different matrices. A
    // 2x3 argument gives a 3x2 result.
    m->reset();
    m->setSize(a->cols, a->rows);
    for (int r = 0; r < m->rows; ++r)
        for (int c = 0; c < m->cols; ++c)
            m->row[r][c] = a->row[c][r];
}

UT_Vector3
first3(const EXPR_Vector *v)
{
    return UT_Vector3(compOr0(v, 0), compOr0(v, 1), compOr0(v, 2));
}

FN(fnDihedral)
{
    UT_Vector3 a = first3(args[0]->data.v), b = first3(args[1]->data.v);
    UT_Matrix3 m;
    // The identity gives m defined contents even if the call below leaves it untouched.
    m.identity();
    UT_Matrix3::rotationBetween(a, b, m, 1);
    store3(result->data.m, m);
}

FN(fnMlookat)
{
    UT_Vector3 from = first3(args[0]->data.v), to = first3(args[1]->data.v);
    UT_Matrix3 m;
    m.identity();
    UT_Matrix3::lookAt(from, to, m, 0.0f);
    // Only a 3x3 matrix is stored, so the position of the first point is not carried along as a
    // translation.
    store3(result->data.m, m);
}

FN(fnTranslate)
{
    UT_Matrix4 m;
    m.identity();
    // Row 3 holds the offset because vectors multiply from the left.
    m[3][0] = args[0]->data.f;
    m[3][1] = args[1]->data.f;
    m[3][2] = args[2]->data.f;
    store4(result->data.m, m);
}

FN(fnScale)
{
    UT_Matrix4 m;
    m.identity();
    m[0][0] = args[0]->data.f;
    m[1][1] = args[1]->data.f;
    m[2][2] = args[2]->data.f;
    store4(result->data.m, m);
}

// Degrees to radians as the rotation functions do it, in float.
inline float
toRadians(float degrees)
{
    // The constant is 1/180 in float, so 90 degrees gives 0.5 * pi, about 1.5708. Computing in
    // double could change the last digits of results.
    return degrees * 0.0055555557f * (float)M_PI;
}

FN(fnRotate)
{
    UT_Matrix4 m;
    m.identity();
    const char *axis = args[1]->data.s;
    int code = 0;
    if (axis)
    {
        // Only the first letter counts, in either case: "xyz" rotates about x.
        switch (axis[0])
        {
        case 'x': case 'X': code = 1; break;
        case 'y': case 'Y': code = 2; break;
        case 'z': case 'Z': code = 4; break;
        default: break;
        }
    }
    // A null, empty or unknown axis text leaves code at 0, and the result is the identity.
    if (code)
        m.rotate(code, toRadians(args[0]->data.f));
    store4(result->data.m, m);
}

FN(fnRotaxis)
{
    UT_Vector3 axis = first3(args[1]->data.v);
    UT_Matrix4 m;
    // An axis without direction names no rotation: the identity, rather
    // than the scaling by cos(angle) that the rotation formula would give.
    if (axis.x() == 0.0f && axis.y() == 0.0f && axis.z() == 0.0f)
        m.identity();
    else
        m = UT_Matrix4::rotationMat(axis, toRadians(args[0]->data.f), 1);
    store4(result->data.m, m);
}

// Reports the stored size, not the 3x3 or 4x4 size that products and inverses work with.
FN(fnMrows) { result->data.f = (float)args[0]->data.m->rows; }
FN(fnMcols) { result->data.f = (float)args[0]->data.m->cols; }

#undef FN

// Argument type lists for the table below; each must hold as many entries as the argument count
// beside it.
const int S1[] = {S};
const int F1[] = {F};
const int F3[] = {F, F, F};
const int M1[] = {M};
const int V2[] = {V, V};
const int FS[] = {F, S};
const int FV[] = {F, V};

// The functions read their arguments and write their result without checking types, so these
// declared types must match the data members each body uses. The entry with a null name ends the
// list.
EXPR_Function theMatrixSet[] = {
    {B, "matrix", 1, M, S1, fnMatrix},
    {B, "identity", 1, M, F1, fnIdentity},
    {B, "mzero", 1, M, M1, fnMzero},
    {B, "invert", 1, M, M1, fnInvert},
    {B, "determinant", 1, F, M1, fnDeterminant},
    {B, "transpose", 1, M, M1, fnTranspose},
    {B, "dihedral", 2, M, V2, fnDihedral},
    {B, "mlookat", 2, M, V2, fnMlookat},
    {B, "translate", 3, M, F3, fnTranslate},
    {B, "scale", 3, M, F3, fnScale},
    {B, "rotate", 2, M, FS, fnRotate},
    {B, "rotaxis", 2, M, FV, fnRotaxis},
    {B, "mrows", 1, F, M1, fnMrows},
    {B, "mcols", 1, F, M1, fnMcols},
    {0, nullptr, 0, 0, nullptr, nullptr}};

bool theMatrixInstalled = false;

} // namespace

// Repeated calls return at once. The flag is set before registering, so a nested call would not
// add the tables twice.
void
EXPRinitMatrix()
{
    if (theMatrixInstalled)
        return;
    theMatrixInstalled = true;
    // The type goes in before the operators and functions that refer to it.
    EXPRaddValueType(&theMatrixType);
    EXPRaddOperators(theMatrixOperators);
    EXPRaddFunctions(theMatrixSet);
}
