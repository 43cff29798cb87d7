// Products of the float vectors with the float and double matrices, and the
// matrices built from a vector. Every element is accumulated in double
// precision and rounded to float once.
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <type_traits>

// The inline products in UT_VectorMatrix.h read a matrix through its
// address as row-major floats.
static_assert(std::is_standard_layout<UT_Matrix3>::value &&
                  sizeof(UT_Matrix3) == 9 * sizeof(float),
              "UT_Matrix3 must hold exactly its nine floats");
static_assert(std::is_standard_layout<UT_Matrix4>::value &&
                  sizeof(UT_Matrix4) == 16 * sizeof(float),
              "UT_Matrix4 must hold exactly its sixteen floats");


namespace {

// The products are written out element by element, with three independent
// sums, so that the compiler can keep them in registers and interleave
// them.

// out = v·M for a 3x3 matrix (also the upper-left 3x3 of a 4x4).
template <typename M>
inline void rowMult3(const UT_Vector3 &v, const M &m, UT_Vector3 &out)
{
    const double x = v.x(), y = v.y(), z = v.z();
    const double r0 = x * m(0, 0) + y * m(1, 0) + z * m(2, 0);
    const double r1 = x * m(0, 1) + y * m(1, 1) + z * m(2, 1);
    const double r2 = x * m(0, 2) + y * m(1, 2) + z * m(2, 2);
    out.assign(float(r0), float(r1), float(r2));
}

// out = (v, 1)·M for a 4x4 matrix, first three components.
template <typename M>
inline void pointMult4(const UT_Vector3 &v, const M &m, UT_Vector3 &out)
{
    const double x = v.x(), y = v.y(), z = v.z();
    const double r0 = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + double(m(3, 0));
    const double r1 = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + double(m(3, 1));
    const double r2 = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + double(m(3, 2));
    out.assign(float(r0), float(r1), float(r2));
}

// out = M·v for a 3x3 matrix (v as a column).
template <typename M>
inline void colMult3(const UT_Vector3 &v, const M &m, UT_Vector3 &out)
{
    const double x = v.x(), y = v.y(), z = v.z();
    const double r0 = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z;
    const double r1 = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z;
    const double r2 = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z;
    out.assign(float(r0), float(r1), float(r2));
}

// out = M·(v, 1) over the upper three rows of a 4x4 matrix; column 3 is the
// translation.
template <typename M>
inline void colMult4(const UT_Vector3 &v, const M &m, UT_Vector3 &out)
{
    const double x = v.x(), y = v.y(), z = v.z();
    const double r0 = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + double(m(0, 3));
    const double r1 = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + double(m(1, 3));
    const double r2 = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + double(m(2, 3));
    out.assign(float(r0), float(r1), float(r2));
}

template <typename M>
inline void crossMatrixInto(const UT_Vector3 &v, M &out)
{
    out(0, 0) = 0;
    out(0, 1) = -v.z();
    out(0, 2) = v.y();
    out(1, 0) = v.z();
    out(1, 1) = 0;
    out(1, 2) = -v.x();
    out(2, 0) = -v.y();
    out(2, 1) = v.x();
    out(2, 2) = 0;
}

} // namespace

// --- UT_Matrix3 -----------------------------------------------------------

void UT_Vector3::colVecMult(const UT_Matrix3 &m) { colMult3(*this, m, *this); }

void UT_Vector3::colVecMult(const UT_Matrix3 &m, UT_Vector3 &out) const
{
    colMult3(*this, m, out);
}

UT_Vector3 colVecMult(const UT_Matrix3 &m, const UT_Vector3 &v)
{
    UT_Vector3 out;
    colMult3(v, m, out);
    return out;
}

void UT_Vector3::outerProduct(UT_Matrix3 &out, int normalizeFirst)
{
    if (normalizeFirst)
        normalize();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out(i, j) = float(double(vec[i]) * vec[j]);
}

void UT_Vector3::halfTurnMatrix(UT_Matrix3 &out, int normalizeFirst)
{
    if (normalizeFirst)
        normalize();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
        {
            double t = 2.0 * vec[i] * vec[j];
            out(i, j) = float(i == j ? t - 1.0 : t);
        }
}

void UT_Vector3::crossMatrix(UT_Matrix3 &out) const
{
    crossMatrixInto(*this, out);
}

// --- UT_Matrix4 -----------------------------------------------------------

void UT_Vector3::colVecMult(const UT_Matrix4 &m) { colMult4(*this, m, *this); }

UT_Vector3 colVecMult(const UT_Matrix4 &m, const UT_Vector3 &v)
{
    UT_Vector3 out;
    colMult4(v, m, out);
    return out;
}

void UT_Vector4::colVecMult(const UT_Matrix4 &m)
{
    *this = ::colVecMult(m, *this);
}

UT_Vector4 colVecMult(const UT_Matrix4 &m, const UT_Vector4 &v)
{
    double r[4];
    for (int i = 0; i < 4; i++)
    {
        double s = 0.0;
        for (int j = 0; j < 4; j++)
            s += double(m(i, j)) * v[j];
        r[i] = s;
    }
    return UT_Vector4(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
}

// --- UT_DMatrix3 ----------------------------------------------------------

UT_Vector3 &UT_Vector3::operator*=(const UT_DMatrix3 &m)
{
    rowMult3(*this, m, *this);
    return *this;
}

void UT_Vector3::multiply(UT_Vector3 &out, const UT_DMatrix3 &m) const
{
    rowMult3(*this, m, out);
}

void UT_Vector3::colVecMult(const UT_DMatrix3 &m) { colMult3(*this, m, *this); }

void UT_Vector3::colVecMult(const UT_DMatrix3 &m, UT_Vector3 &out) const
{
    colMult3(*this, m, out);
}

UT_Vector3 operator*(const UT_Vector3 &v, const UT_DMatrix3 &m)
{
    UT_Vector3 out;
    rowMult3(v, m, out);
    return out;
}

UT_Vector3 colVecMult(const UT_DMatrix3 &m, const UT_Vector3 &v)
{
    UT_Vector3 out;
    colMult3(v, m, out);
    return out;
}

void UT_Vector3::crossMatrix(UT_DMatrix3 &out) const
{
    crossMatrixInto(*this, out);
}

// --- UT_DMatrix4 ----------------------------------------------------------

UT_Vector3 &UT_Vector3::operator*=(const UT_DMatrix4 &m)
{
    pointMult4(*this, m, *this);
    return *this;
}

void UT_Vector3::multiply(UT_Vector3 &out, const UT_DMatrix4 &m) const
{
    pointMult4(*this, m, out);
}

void UT_Vector3::multiply3(const UT_DMatrix4 &m) { rowMult3(*this, m, *this); }

void UT_Vector3::multiply3(UT_Vector3 &out, const UT_DMatrix4 &m) const
{
    rowMult3(*this, m, out);
}

void UT_Vector3::colVecMult(const UT_DMatrix4 &m) { colMult4(*this, m, *this); }

UT_Vector3 operator*(const UT_Vector3 &v, const UT_DMatrix4 &m)
{
    UT_Vector3 out;
    pointMult4(v, m, out);
    return out;
}

UT_Vector3 colVecMult(const UT_DMatrix4 &m, const UT_Vector3 &v)
{
    UT_Vector3 out;
    colMult4(v, m, out);
    return out;
}
