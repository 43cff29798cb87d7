// Four-component float vector: homogeneous points and positions with a
// weight. Row-vector convention as for UT_Vector3.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"

class UT_Vector4 {
public:
    // Leaves the components unset.
    UT_Vector4() {}
    UT_Vector4(float x, float y, float z, float w)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
        vec[3] = w;
    }
    // A 4-vector made from a 3-vector gets w = 1 unless told otherwise.
    UT_Vector4(const UT_Vector3 &v, float w = 1.0f)
    {
        vec[0] = v.x();
        vec[1] = v.y();
        vec[2] = v.z();
        vec[3] = w;
    }
    UT_Vector4(const UT_Vector4 &v) = default;
    UT_Vector4 &operator=(const UT_Vector4 &v) = default;

    void assign(float x, float y, float z, float w)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
        vec[3] = w;
    }

    float &x() { return vec[0]; }
    float &y() { return vec[1]; }
    float &z() { return vec[2]; }
    float &w() { return vec[3]; }
    float x() const { return vec[0]; }
    float y() const { return vec[1]; }
    float z() const { return vec[2]; }
    float w() const { return vec[3]; }
    // Component i (0 to 3); the index is not range-checked.
    float &operator[](int i) { return vec[i]; }
    float operator[](int i) const { return vec[i]; }
    float &operator()(int i) { return vec[i]; }
    float operator()(int i) const { return vec[i]; }
    float *data() { return vec; }
    const float *data() const { return vec; }
    // The first three components.
    UT_Vector3 xyz() const { return UT_Vector3(vec[0], vec[1], vec[2]); }

    UT_Vector4 &operator+=(const UT_Vector4 &v)
    {
        for (int i = 0; i < 4; i++)
            vec[i] += v.vec[i];
        return *this;
    }
    UT_Vector4 &operator-=(const UT_Vector4 &v)
    {
        for (int i = 0; i < 4; i++)
            vec[i] -= v.vec[i];
        return *this;
    }
    UT_Vector4 &operator*=(float s)
    {
        for (int i = 0; i < 4; i++)
            vec[i] *= s;
        return *this;
    }
    int operator==(const UT_Vector4 &v) const
    {
        return vec[0] == v.vec[0] && vec[1] == v.vec[1] &&
               vec[2] == v.vec[2] && vec[3] == v.vec[3];
    }
    int operator!=(const UT_Vector4 &v) const { return !(*this == v); }

    // Over all four components.
    double dot(const UT_Vector4 &v) const
    {
        return double(vec[0]) * v.vec[0] + double(vec[1]) * v.vec[1] +
               double(vec[2]) * v.vec[2] + double(vec[3]) * v.vec[3];
    }
    double length2() const { return dot(*this); }
    // Divides all four components by the four-component length when its
    // square is above the smallest normal float and not exactly 1. Returns
    // the length before, or the squared length when nothing changed.
    double normalize();

    // x, y and z times w.
    void homogenize()
    {
        vec[0] = vec[0] * vec[3];
        vec[1] = vec[1] * vec[3];
        vec[2] = vec[2] * vec[3];
    }
    // x, y and z times 1/w; w kept. A zero w gives non-finite components.
    void dehomogenize()
    {
        float inv = 1.0f / vec[3];
        vec[0] *= inv;
        vec[1] *= inv;
        vec[2] *= inv;
    }

    // v = v·M on all four components.
    UT_Vector4 &operator*=(const UT_Matrix4 &m);
    // Column form on four components: v'[i] = sum over j of M[i][j]·v[j].
    void colVecMult(const UT_Matrix4 &m);

    // ASCII: four whitespace-separated floats; binary: four big-endian
    // floats. Components that were not read keep their values.
    std::istream &load(std::istream &is, int binary);

private:
    float vec[4];
};

inline double dot(const UT_Vector4 &a, const UT_Vector4 &b) { return a.dot(b); }

inline UT_Vector4 operator+(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return UT_Vector4(a.x() + b.x(), a.y() + b.y(), a.z() + b.z(),
                      a.w() + b.w());
}
inline UT_Vector4 operator-(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return UT_Vector4(a.x() - b.x(), a.y() - b.y(), a.z() - b.z(),
                      a.w() - b.w());
}
inline UT_Vector4 operator-(const UT_Vector4 &a)
{
    return UT_Vector4(-a.x(), -a.y(), -a.z(), -a.w());
}
inline UT_Vector4 operator*(float s, const UT_Vector4 &a)
{
    return UT_Vector4(a.x() * s, a.y() * s, a.z() * s, a.w() * s);
}
inline UT_Vector4 operator*(const UT_Vector4 &a, float s)
{
    return UT_Vector4(a.x() * s, a.y() * s, a.z() * s, a.w() * s);
}

inline UT_Vector4 operator*(const UT_Vector4 &v, const UT_Matrix4 &m)
{
    UT_Vector4 out;
    UTrowTimesMatrix4<true>(v.data(), UTmatrixElements(m), out.data());
    return out;
}

inline UT_Vector4 &UT_Vector4::operator*=(const UT_Matrix4 &m)
{
    UTrowTimesMatrix4<true>(vec, UTmatrixElements(m), vec);
    return *this;
}

UT_Vector4 colVecMult(const UT_Matrix4 &m, const UT_Vector4 &v);
