// Two-component float vector: the 2D point of trims, curve fitting and 2D
// geometry.
#pragma once

#include <iosfwd>

class UT_Vector2 {
public:
    // Leaves the components unset.
    UT_Vector2() {}
    UT_Vector2(float x, float y) { vec[0] = x; vec[1] = y; }
    UT_Vector2(const UT_Vector2 &v) = default;
    UT_Vector2 &operator=(const UT_Vector2 &v) = default;

    float &x() { return vec[0]; }
    float &y() { return vec[1]; }
    float x() const { return vec[0]; }
    float y() const { return vec[1]; }
    // Component i (0 or 1); the index is not range-checked.
    float &operator[](int i) { return vec[i]; }
    float operator[](int i) const { return vec[i]; }
    float &operator()(int i) { return vec[i]; }
    float operator()(int i) const { return vec[i]; }

    void assign(float x, float y) { vec[0] = x; vec[1] = y; }

    UT_Vector2 &operator+=(const UT_Vector2 &v)
    {
        vec[0] += v.vec[0];
        vec[1] += v.vec[1];
        return *this;
    }
    UT_Vector2 &operator-=(const UT_Vector2 &v)
    {
        vec[0] -= v.vec[0];
        vec[1] -= v.vec[1];
        return *this;
    }
    UT_Vector2 &operator*=(float s)
    {
        vec[0] *= s;
        vec[1] *= s;
        return *this;
    }

    // v = v·M for the 2x2 matrix M = [[m00, m01], [m10, m11]] (row vector).
    UT_Vector2 &multiply(float m00, float m01, float m10, float m11)
    {
        double x = double(vec[0]) * m00 + double(vec[1]) * m10;
        double y = double(vec[0]) * m01 + double(vec[1]) * m11;
        vec[0] = float(x);
        vec[1] = float(y);
        return *this;
    }

    double dot(const UT_Vector2 &v) const
    {
        return double(vec[0]) * v.vec[0] + double(vec[1]) * v.vec[1];
    }
    double length2() const { return dot(*this); }

    // out = this·((this·v)/(this·this)): the projection of v on this vector.
    // A zero vector divides by zero.
    void projection(UT_Vector2 &out, const UT_Vector2 &v) const;
    // The point of the line origin + t·dir nearest this point.
    void projectOnLine(UT_Vector2 &out, const UT_Vector2 &origin,
                       const UT_Vector2 &dir) const;

    // ASCII: two whitespace-separated floats; binary: two big-endian
    // floats. Components that were not read keep their values; the caller
    // tests the stream's state.
    std::istream &load(std::istream &is, int binary);

private:
    float vec[2];
};

inline double dot(const UT_Vector2 &a, const UT_Vector2 &b) { return a.dot(b); }

inline UT_Vector2 operator+(const UT_Vector2 &a, const UT_Vector2 &b)
{
    return UT_Vector2(a.x() + b.x(), a.y() + b.y());
}
inline UT_Vector2 operator-(const UT_Vector2 &a, const UT_Vector2 &b)
{
    return UT_Vector2(a.x() - b.x(), a.y() - b.y());
}
inline UT_Vector2 operator-(const UT_Vector2 &a)
{
    return UT_Vector2(-a.x(), -a.y());
}
inline UT_Vector2 operator*(const UT_Vector2 &a, float s)
{
    return UT_Vector2(a.x() * s, a.y() * s);
}
inline UT_Vector2 operator*(float s, const UT_Vector2 &a)
{
    return UT_Vector2(a.x() * s, a.y() * s);
}

// v·M for the 2x2 matrix [[m00, m01], [m10, m11]], as a new vector; the
// matrix may be given before or after the vector.
inline UT_Vector2 UTmultiply(const UT_Vector2 &v, float m00, float m01,
                             float m10, float m11)
{
    UT_Vector2 r(v);
    return r.multiply(m00, m01, m10, m11);
}
inline UT_Vector2 UTmultiply(float m00, float m01, float m10, float m11,
                             const UT_Vector2 &v)
{
    UT_Vector2 r(v);
    return r.multiply(m00, m01, m10, m11);
}
