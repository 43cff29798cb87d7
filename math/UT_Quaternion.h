// Rotation quaternion: orientation attributes of copies and instances,
// kinematics and rotation channels blended over time.
//
// Four floats x, y, z, w in this order; w is the scalar part and the
// identity rotation is (0, 0, 0, 1). A rotation by the angle a about the
// unit axis n is (n·sin(a/2), cos(a/2)). Matrices produced or read here are
// row-vector matrices: v·M rotates v, so they are the transposes of the
// usual column-vector rotation matrices. Products are Hamilton products:
// for p = (v, w) and q = (V, W), p·q = (w·V + W·v + v × V, w·W − v·V).
// Sums and products accumulate in double precision and round each stored
// component to float.
#pragma once

#include "math/UT_MatrixFwd.h"

class UT_Vector3;

class UT_Quaternion {
public:
    // Leaves the components unset; callers assign before reading.
    UT_Quaternion() {}
    UT_Quaternion(float x, float y, float z, float w)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
        vec[3] = w;
    }
    // The rotation by angleDegrees about axis. With normalizeAxis the
    // caller's axis is normalised in place first.
    UT_Quaternion(float angleDegrees, UT_Vector3 &axis, int normalizeAxis)
    {
        updateFromAngleAxis(angleDegrees, axis, normalizeAxis);
    }
    UT_Quaternion(const UT_Quaternion &q) = default;
    UT_Quaternion &operator=(const UT_Quaternion &q) = default;

    void assign(float x, float y, float z, float w)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
        vec[3] = w;
    }
    void identity() { assign(0, 0, 0, 1); }

    float &x() { return vec[0]; }
    float &y() { return vec[1]; }
    float &z() { return vec[2]; }
    float &w() { return vec[3]; }
    float x() const { return vec[0]; }
    float y() const { return vec[1]; }
    float z() const { return vec[2]; }
    float w() const { return vec[3]; }
    // Component i (0 to 3: x, y, z, w); not range-checked.
    float &operator()(int i) { return vec[i]; }
    float operator()(int i) const { return vec[i]; }
    float &operator[](int i) { return vec[i]; }
    float operator[](int i) const { return vec[i]; }
    float *data() { return vec; }
    const float *data() const { return vec; }

    // 1 when all four components are exactly equal.
    int operator==(const UT_Quaternion &q) const
    {
        return vec[0] == q.vec[0] && vec[1] == q.vec[1] &&
               vec[2] == q.vec[2] && vec[3] == q.vec[3];
    }
    int operator!=(const UT_Quaternion &q) const { return !(*this == q); }

    // Four-component dot product and squared norm.
    double dot(const UT_Quaternion &q) const
    {
        return double(vec[0]) * q.vec[0] + double(vec[1]) * q.vec[1] +
               double(vec[2]) * q.vec[2] + double(vec[3]) * q.vec[3];
    }
    double norm2() const { return dot(*this); }

    // The rotation by angleDegrees about axis. The angle is first brought
    // into [0, 360] by whole turns; with normalizeAxis the caller's axis is
    // normalised in place.
    void updateFromAngleAxis(float angleDegrees, UT_Vector3 &axis,
                             int normalizeAxis);

    // The quaternion of a rotation matrix. A matrix that is not a rotation
    // gives an undefined quaternion.
    void updateFromRotationMatrix(const UT_Matrix3 &m);
    void updateFromRotationMatrix(const UT_DMatrix3 &m);
    // The 3x3 rotation of this (not necessarily unit) quaternion; the
    // identity when the squared norm lies within [-1e-5, 1e-5].
    void getRotationMatrix(UT_Matrix3 &out) const;
    void getRotationMatrix(UT_DMatrix3 &out) const;
    // The same rotation in the upper-left 3x3 of a 4x4 whose row 3 and
    // column 3 are (0, 0, 0, 1); the identity only for a squared norm ≤ 0.
    void getTransformMatrix(UT_Matrix4 &out) const;

    // The rotation turning the unit direction a onto the unit direction b.
    // Equal directions (and a zero a) give the identity; opposite
    // directions give a half turn about an axis perpendicular to a.
    void fromTwoVectors(const UT_Vector3 &a, const UT_Vector3 &b);

    // Component-wise sum.
    UT_Quaternion &operator+=(const UT_Quaternion &q)
    {
        vec[0] += q.vec[0];
        vec[1] += q.vec[1];
        vec[2] += q.vec[2];
        vec[3] += q.vec[3];
        return *this;
    }
    // this = this·q.
    UT_Quaternion &operator*=(const UT_Quaternion &q);
    // this = this·q⁻¹, q⁻¹ = (−x, −y, −z, w)/‖q‖². A zero q gives
    // infinities or NaNs.
    UT_Quaternion &operator/=(const UT_Quaternion &q);
    // Each component times k, respectively divided by k.
    UT_Quaternion &operator*=(float k)
    {
        vec[0] *= k;
        vec[1] *= k;
        vec[2] *= k;
        vec[3] *= k;
        return *this;
    }
    UT_Quaternion &operator/=(float k)
    {
        const float r = 1.0f / k;
        return *this *= r;
    }

    // this = this^t for a unit quaternion: the rotation angle times t about
    // the same axis.
    void power(float t);

    // Spherical interpolation from this (t = 0) to q1 (t = 1) into out. The
    // weight of this is sin(u·ω)/sin ω with u = 1 − (1 − keep)·t; keep = 0
    // gives the usual slerp. No sign flip is made for a negative dot
    // product and the result is not renormalised.
    void interpolate(UT_Quaternion &out, const UT_Quaternion &q1, float t,
                     float keep = 0.0f) const;

    // x, y, z = the cross product of the vector parts (x, y, z) of a and b;
    // w = the dot product of the same vector parts.
    void assignCrossDot(const UT_Quaternion &a, const UT_Quaternion &b);

private:
    float vec[4];
};

// New a·b.
UT_Quaternion operator*(const UT_Quaternion &a, const UT_Quaternion &b);
// New b⁻¹·a: the inverse of the divisor multiplies from the left.
UT_Quaternion operator/(const UT_Quaternion &a, const UT_Quaternion &b);
