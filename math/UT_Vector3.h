// Three-component float vector: positions, normals, directions, colours and
// Euler angle triples.
//
// Vectors are rows: a vector multiplies a matrix from the left, v' = v·M,
// so v'[j] = sum over i of v[i]·M[i][j], and A·B applies A first. The
// translation of a 4x4 matrix is its last row. Products and sums are
// accumulated in double precision and rounded to float once per stored
// component. Angles are radians unless an operation says degrees.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"
#include "math/UT_VectorMatrix.h"

class UT_TransformOrder;

// Smallest normal float: a squared length must exceed it before a vector is
// normalised.
#define UT_VECTOR_NORMALIZE_MIN 1.1754944e-38
// Near-zero bound for squared cross-product lengths.
#define UT_VECTOR_PARALLEL_TOL 1e-5

class UT_Vector3 {
public:
    // Leaves the components unset.
    UT_Vector3() {}
    UT_Vector3(float x, float y, float z)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
    }
    UT_Vector3(const UT_Vector3 &v) = default;
    UT_Vector3 &operator=(const UT_Vector3 &v) = default;

    void assign(float x, float y, float z)
    {
        vec[0] = x;
        vec[1] = y;
        vec[2] = z;
    }

    float &x() { return vec[0]; }
    float &y() { return vec[1]; }
    float &z() { return vec[2]; }
    float x() const { return vec[0]; }
    float y() const { return vec[1]; }
    float z() const { return vec[2]; }
    // Component i (0, 1 or 2); the index is not range-checked.
    float &operator[](int i) { return vec[i]; }
    float operator[](int i) const { return vec[i]; }
    float &operator()(int i) { return vec[i]; }
    float operator()(int i) const { return vec[i]; }
    float *data() { return vec; }
    const float *data() const { return vec; }

    UT_Vector3 &operator+=(const UT_Vector3 &v)
    {
        vec[0] += v.vec[0];
        vec[1] += v.vec[1];
        vec[2] += v.vec[2];
        return *this;
    }
    UT_Vector3 &operator-=(const UT_Vector3 &v)
    {
        vec[0] -= v.vec[0];
        vec[1] -= v.vec[1];
        vec[2] -= v.vec[2];
        return *this;
    }
    UT_Vector3 &operator*=(float s)
    {
        vec[0] *= s;
        vec[1] *= s;
        vec[2] *= s;
        return *this;
    }

    // 1 when all three components are exactly equal.
    int operator==(const UT_Vector3 &v) const
    {
        return vec[0] == v.vec[0] && vec[1] == v.vec[1] && vec[2] == v.vec[2];
    }
    int operator!=(const UT_Vector3 &v) const { return !(*this == v); }

    double dot(const UT_Vector3 &v) const
    {
        return double(vec[0]) * v.vec[0] + double(vec[1]) * v.vec[1] +
               double(vec[2]) * v.vec[2];
    }
    double length2() const { return dot(*this); }
    double length() const;

    // this = a × b (either argument may be this vector).
    void cross(const UT_Vector3 &a, const UT_Vector3 &b)
    {
        const double ax = a.vec[0], ay = a.vec[1], az = a.vec[2];
        const double bx = b.vec[0], by = b.vec[1], bz = b.vec[2];
        vec[0] = float(ay * bz - az * by);
        vec[1] = float(az * bx - ax * bz);
        vec[2] = float(ax * by - ay * bx);
    }

    // Divides by the length when the squared length s is above the smallest
    // normal float and not exactly 1. Returns the length before, or s when
    // the vector was left unchanged (a zero vector returns 0).
    double normalize();

    // 1 when every component lies strictly between -tol and tol.
    int isZero(float tol) const
    {
        return vec[0] > -tol && vec[0] < tol && vec[1] > -tol &&
               vec[1] < tol && vec[2] > -tol && vec[2] < tol;
    }

    // Products with matrices. The 4x4 forms are point transforms: (x, y, z,
    // 1)·M, first three components, no division by w. Double matrices are
    // used as they are; results are rounded to float.
    UT_Vector3 &operator*=(const UT_Matrix3 &m);
    UT_Vector3 &operator*=(const UT_DMatrix3 &m);
    UT_Vector3 &operator*=(const UT_Matrix4 &m);
    UT_Vector3 &operator*=(const UT_DMatrix4 &m);
    void multiply(UT_Vector3 &out, const UT_Matrix3 &m) const;
    void multiply(UT_Vector3 &out, const UT_DMatrix3 &m) const;
    void multiply(UT_Vector3 &out, const UT_Matrix4 &m) const;
    void multiply(UT_Vector3 &out, const UT_DMatrix4 &m) const;
    // Direction transform: v times the upper-left 3x3 of M; the translation
    // is ignored.
    void multiply3(const UT_Matrix4 &m);
    void multiply3(const UT_DMatrix4 &m);
    void multiply3(UT_Vector3 &out, const UT_Matrix4 &m) const;
    void multiply3(UT_Vector3 &out, const UT_DMatrix4 &m) const;
    // Column form v = M·v. For 4x4 matrices the upper three rows are used
    // and column 3 is the translation.
    void colVecMult(const UT_Matrix3 &m);
    void colVecMult(const UT_DMatrix3 &m);
    void colVecMult(const UT_Matrix4 &m);
    void colVecMult(const UT_DMatrix4 &m);
    void colVecMult(const UT_Matrix3 &m, UT_Vector3 &out) const;
    void colVecMult(const UT_DMatrix3 &m, UT_Vector3 &out) const;

    // Adds the Newell term of the edge from a to b. Summed over the edges of
    // a polygon, starting from zero, it points along the polygon's normal.
    void accumulateNormal(const UT_Vector3 &a, const UT_Vector3 &b)
    {
        vec[0] = float(vec[0] + (double(b.vec[1]) - a.vec[1]) *
                                    (double(b.vec[2]) + a.vec[2]));
        vec[1] = float(vec[1] + (double(a.vec[0]) + b.vec[0]) *
                                    (double(b.vec[2]) - a.vec[2]));
        vec[2] = float(vec[2] + (double(a.vec[1]) + b.vec[1]) *
                                    (double(b.vec[0]) - a.vec[0]));
    }
    void addNewellTerm(const UT_Vector3 &a, const UT_Vector3 &b)
    {
        accumulateNormal(a, b);
    }

    // This becomes a unit vector perpendicular to v (zero for v = 0).
    void perpendicularTo(const UT_Vector3 &v);
    // out = the projection of v on this vector. No guard for a zero vector.
    void projection(UT_Vector3 &out, const UT_Vector3 &v) const;
    // out = the point of the line origin + t·dir nearest this point.
    void projectOnLine(UT_Vector3 &out, const UT_Vector3 &origin,
                       const UT_Vector3 &dir) const;
    // Distance from this point to the line origin + t·dir.
    double distanceToLine(const UT_Vector3 &origin,
                          const UT_Vector3 &dir) const;
    // Signed distance between the lines p1 + t·d1 and p2 + s·d2. No guard
    // for parallel directions.
    static double lineDistance(const UT_Vector3 &p1, const UT_Vector3 &d1,
                               const UT_Vector3 &p2, const UT_Vector3 &d2);

    // out[i][j] = v[i]·v[j]; with normalizeFirst this vector is normalised
    // in place first.
    void outerProduct(UT_Matrix3 &out, int normalizeFirst);
    // out = 2·v·vT - I: the half turn about a unit v.
    void halfTurnMatrix(UT_Matrix3 &out, int normalizeFirst);
    // out = [[0, -z, y], [z, 0, -x], [-y, x, 0]], so that u·out = u × v.
    void crossMatrix(UT_Matrix3 &out) const;
    void crossMatrix(UT_DMatrix3 &out) const;

    // This becomes the point of line p1 + t·d1 nearest line p2 + s·d2.
    // Returns 0; -2 when the nearest point of line 2 lies behind p2; -1 for
    // parallel lines (this unchanged).
    int lineIntersect(const UT_Vector3 &p1, const UT_Vector3 &d1,
                      const UT_Vector3 &p2, const UT_Vector3 &d2);
    // The segment from a to b against the ray from q along d; this becomes
    // the point of the segment's line nearest the ray. Returns 0 when it
    // lies on the segment, -1 for parallel directions (this unchanged), -2
    // when it lies behind a or behind q, -3 when it lies beyond b.
    int segmentIntersect(const UT_Vector3 &a, const UT_Vector3 &b,
                         const UT_Vector3 &q, const UT_Vector3 &d);

    void degToRad();
    void radToDeg();
    // Each component moved by whole turns to the value nearest the matching
    // component of reference.
    void unwrapAngles(const UT_Vector3 &reference);
    // This holds Euler angles for the rotation order of order; picks, of the
    // two triples giving the same rotation, the one nearest reference after
    // unwrapping both.
    void nearestEuler(const UT_Vector3 &reference,
                      const UT_TransformOrder &order);
    // The same with a rotation order code 0 to 5 (xyz, xzy, yxz, yzx, zxy,
    // zyx).
    void nearestEuler(const UT_Vector3 &reference, int rotationOrder);

    // ASCII: three whitespace-separated floats; binary: three big-endian
    // floats. Components that were not read keep their values; the caller
    // tests the stream's state.
    std::istream &load(std::istream &is, int binary);

private:
    float vec[3];
};

inline double dot(const UT_Vector3 &a, const UT_Vector3 &b) { return a.dot(b); }

inline UT_Vector3 cross(const UT_Vector3 &a, const UT_Vector3 &b)
{
    UT_Vector3 r;
    r.cross(a, b);
    return r;
}

inline UT_Vector3 operator+(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}
inline UT_Vector3 operator-(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return UT_Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}
inline UT_Vector3 operator-(const UT_Vector3 &a)
{
    return UT_Vector3(-a.x(), -a.y(), -a.z());
}
inline UT_Vector3 operator*(float s, const UT_Vector3 &a)
{
    return UT_Vector3(a.x() * s, a.y() * s, a.z() * s);
}
inline UT_Vector3 operator*(const UT_Vector3 &a, float s)
{
    return UT_Vector3(a.x() * s, a.y() * s, a.z() * s);
}

// Projection of a on b: b·((a·b)/(b·b)). No guard for a zero b.
UT_Vector3 project(const UT_Vector3 &a, const UT_Vector3 &b);

// New vectors v·M (point transform for 4x4 matrices).
inline UT_Vector3 operator*(const UT_Vector3 &v, const UT_Matrix3 &m);
UT_Vector3 operator*(const UT_Vector3 &v, const UT_DMatrix3 &m);
inline UT_Vector3 operator*(const UT_Vector3 &v, const UT_Matrix4 &m);
UT_Vector3 operator*(const UT_Vector3 &v, const UT_DMatrix4 &m);
// New vectors M·v (column form).
UT_Vector3 colVecMult(const UT_Matrix3 &m, const UT_Vector3 &v);
UT_Vector3 colVecMult(const UT_DMatrix3 &m, const UT_Vector3 &v);
UT_Vector3 colVecMult(const UT_Matrix4 &m, const UT_Vector3 &v);
UT_Vector3 colVecMult(const UT_DMatrix4 &m, const UT_Vector3 &v);

// The float-matrix products run in the inner loops of every geometry
// operation, so they are inline (kernels in UT_VectorMatrix.h).

inline UT_Vector3 &UT_Vector3::operator*=(const UT_Matrix3 &m)
{
    UTrowTimesMatrix3<3, false>(vec, UTmatrixElements(m), vec);
    return *this;
}

inline void UT_Vector3::multiply(UT_Vector3 &out, const UT_Matrix3 &m) const
{
    UTrowTimesMatrix3<3, false>(vec, UTmatrixElements(m), out.vec);
}

inline UT_Vector3 &UT_Vector3::operator*=(const UT_Matrix4 &m)
{
    UTrowTimesMatrix3<4, true>(vec, UTmatrixElements(m), vec);
    return *this;
}

inline void UT_Vector3::multiply(UT_Vector3 &out, const UT_Matrix4 &m) const
{
    UTrowTimesMatrix3<4, true>(vec, UTmatrixElements(m), out.vec);
}

inline void UT_Vector3::multiply3(const UT_Matrix4 &m)
{
    UTrowTimesMatrix3<4, false>(vec, UTmatrixElements(m), vec);
}

inline void UT_Vector3::multiply3(UT_Vector3 &out, const UT_Matrix4 &m) const
{
    UTrowTimesMatrix3<4, false>(vec, UTmatrixElements(m), out.vec);
}

inline UT_Vector3 operator*(const UT_Vector3 &v, const UT_Matrix3 &m)
{
    UT_Vector3 out;
    v.multiply(out, m);
    return out;
}

inline UT_Vector3 operator*(const UT_Vector3 &v, const UT_Matrix4 &m)
{
    UT_Vector3 out;
    v.multiply(out, m);
    return out;
}
