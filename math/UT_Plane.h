// A plane given by a point on it and a normal: intersection, projection and
// reflection for snapping and picking.
//
// The normal is unit length after every operation that normalises it, but
// that is not enforced (the plane-equation constructor keeps its length).
// Rotations and transforms move the origin as a point (row vector times
// matrix) and the normal by the transpose of the matrix's inverse, then
// normalise the normal.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"

class UT_Vector4;

class UT_Plane {
public:
    // Through the world origin: code 0 the XY plane (normal +Z), code 1 the
    // YZ plane (normal +X), any other code the ZX plane (normal +Y).
    explicit UT_Plane(int planeCode = 0);
    // With normalize set the normal is normalised.
    UT_Plane(const UT_Vector3 &origin, const UT_Vector3 &normal,
             int normalize);
    // The plane a·x + b·y + c·z + d = 0 of (a, b, c, d): normal (a, b, c)
    // unnormalised; origin on the z axis, else the y axis, else the x axis,
    // else at the world origin.
    explicit UT_Plane(const UT_Vector4 &equation);
    // Through p0 with the normal (p2 - p0) × (p1 - p0) normalised; points
    // on one line give a zero normal.
    UT_Plane(const UT_Vector3 &p0, const UT_Vector3 &p1, const UT_Vector3 &p2);
    UT_Plane(const UT_Plane &p) = default;
    UT_Plane &operator=(const UT_Plane &p) = default;
    virtual ~UT_Plane();

    // Reverses the normal.
    virtual void negate();
    // Rotation about the world X (1), Y (2) or Z (4) axis.
    virtual void rotate(int axis, float radians);
    // Rotation about an axis through the world origin; with normalizeAxis
    // the axis is normalised first (the caller's vector is not changed).
    virtual void rotate(const UT_Vector3 &axis, float radians,
                        int normalizeAxis);
    // Transforms the plane by m and leaves m holding the transpose of its
    // inverse (a singular m as the inversion leaves it).
    virtual void transform(UT_Matrix4 &m);
    // The same with m unchanged.
    virtual void transform(const UT_Matrix4 &m);
    // Reads the word "UT_Plane", the origin and the normal (text, or binary
    // big-endian). Returns 0, or -1 when the word differs or the stream
    // fails; the plane is then unchanged.
    virtual int load(std::istream &is, int binary);
    virtual const char *className() const;

    // The point where the line o + t·d meets the plane, any sign of t;
    // (FLT_MAX, FLT_MAX, FLT_MAX) when |normal·d| <= 1e-5 (parallel).
    UT_Vector3 intersectLine(const UT_Vector3 &o, const UT_Vector3 &d) const;
    // The same for the ray t >= 0: 0 with hit set, or -1 with hit =
    // (FLT_MAX, FLT_MAX, FLT_MAX) for a parallel ray or a plane behind o.
    int intersectRay(const UT_Vector3 &o, const UT_Vector3 &d,
                     UT_Vector3 &hit) const;
    // The same against the parallel plane through the point through.
    int intersectRay(const UT_Vector3 &through, const UT_Vector3 &o,
                     const UT_Vector3 &d, UT_Vector3 &hit) const;

    // Mirrors p in the plane. With a zero normal p is left unchanged.
    void reflect(UT_Vector3 &p) const;
    // The foot of p on the plane (p itself for a zero normal).
    UT_Vector3 project(const UT_Vector3 &p) const;
    // Stores the foot and returns normal·(origin - p): the signed distance
    // times the normal's length, positive when p lies behind the normal.
    double project(const UT_Vector3 &p, UT_Vector3 &foot) const;
    // 1 when |normal·(p - origin)| <= 1e-5.
    int isOnPlane(const UT_Vector3 &p) const;

    UT_Vector3 origin;
    UT_Vector3 normal;

protected:
    // Reads the class word of a stored form and compares its first
    // strlen(name) characters with name. Returns 0 on a match, else -1.
    static int loadClassWord(std::istream &is, int binary, const char *name);
    // Applies a 3x3 rotation about the world origin: the origin as a point,
    // the normal by the inverse transpose (normalised). Returns the inverse
    // transpose so that derived classes can carry further directions.
    void rotateBy(const UT_Matrix3 &r, UT_Matrix3 &invTranspose);
};
