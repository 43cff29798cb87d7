// Axis-aligned bounding box: the extent of geometry, the cells of the ray
// trees and of the point search tree, and the frame of the viewers.
//
// Six floats behind the virtual table, minimum and maximum interleaved per
// axis: xmin, xmax, ymin, ymax, zmin, zmax, so that bound(2a) is the minimum
// and bound(2a + 1) the maximum of axis a. A box is valid when every minimum
// is at most its maximum; nothing checks or repairs that. A box is made
// valid by initBounds and grown by enlargeBounds. Six zeros are a point at
// the origin, not an empty box.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"

class UT_Vector4;

class UT_BoundingBox {
public:
    // A point at the origin (all six values 0).
    UT_BoundingBox()
        : xmin(0), xmax(0), ymin(0), ymax(0), zmin(0), zmax(0)
    {
    }
    UT_BoundingBox(float minx, float miny, float minz, float maxx, float maxy,
                   float maxz)
        : xmin(minx), xmax(maxx), ymin(miny), ymax(maxy), zmin(minz),
          zmax(maxz)
    {
    }
    UT_BoundingBox(const UT_Vector3 &pmin, const UT_Vector3 &pmax)
        : xmin(pmin.x()), xmax(pmax.x()), ymin(pmin.y()), ymax(pmax.y()),
          zmin(pmin.z()), zmax(pmax.z())
    {
    }
    UT_BoundingBox(const UT_BoundingBox &b) = default;
    UT_BoundingBox &operator=(const UT_BoundingBox &b) = default;
    // Virtual so that boxes made by newBox of a derived class can be
    // deleted through a base pointer.
    virtual ~UT_BoundingBox() = default;

    virtual const char *className() const;
    // A new heap box with all six values 0; the caller deletes it.
    virtual UT_BoundingBox *newBox() const;

    // 1 when this box lies within b (faces may touch).
    virtual int isInside(const UT_BoundingBox &b) const;
    // 1 when minimum <= coordinate <= maximum on every axis.
    virtual int isInside(float x, float y, float z) const
    {
        return xmin <= x && x <= xmax && ymin <= y && y <= ymax &&
               zmin <= z && z <= zmax;
    }
    // x, y and z of p; w is ignored.
    virtual int isInside(const UT_Vector4 &p) const;
    virtual int isInside(const UT_Vector3 &p) const
    {
        return UT_BoundingBox::isInside(p.x(), p.y(), p.z());
    }

    virtual void initBounds(const UT_BoundingBox &b);
    // Minimum = maximum = the point.
    virtual void initBounds(float x, float y, float z);
    virtual void initBounds(const UT_Vector4 &p);
    virtual void initBounds(const UT_Vector3 &p);

    // Per axis d = (max - min)·relative + absolute, from the values before
    // the call; the minimum decreases and the maximum increases by d.
    virtual void expandBounds(float relative, float absolute);

    // Grows the box to take in b or the point.
    virtual void enlargeBounds(const UT_BoundingBox &b);
    virtual void enlargeBounds(float x, float y, float z)
    {
        if (x < xmin)
            xmin = x;
        else if (x > xmax)
            xmax = x;
        if (y < ymin)
            ymin = y;
        else if (y > ymax)
            ymax = y;
        if (z < zmin)
            zmin = z;
        else if (z > zmax)
            zmax = z;
    }
    virtual void enlargeBounds(const UT_Vector4 &p);
    virtual void enlargeBounds(const UT_Vector3 &p)
    {
        UT_BoundingBox::enlargeBounds(p.x(), p.y(), p.z());
    }

    // The minimum of each axis decreases and the maximum increases by the
    // axis's amount.
    virtual void expandBounds(float dx, float dy, float dz);

    // result = the axis-aligned box of the eight corners transformed as
    // points by m (never tighter than that).
    virtual void transform(const UT_Matrix4 &m, UT_BoundingBox &result) const;
    virtual void transform(const UT_Matrix4 &m);

    // The largest side length and its axis 0, 1 or 2 (the earlier axis on
    // a tie).
    virtual float getMaxSize(int &axis) const;
    virtual float getMaxSize() const;

    // Squared gap to b, 0 when the boxes meet or overlap.
    virtual float distance2(const UT_BoundingBox &b) const;
    // Squared distance from p, 0 inside.
    virtual float distance2(const UT_Vector3 &p) const
    {
        double sum = 0;
        for (int a = 0; a < 3; a++)
        {
            float lo = bound(2 * a) - p[a], hi = p[a] - bound(2 * a + 1);
            double g = double(lo > 0 ? lo : 0.0f) + (hi > 0 ? hi : 0.0f);
            sum += g * g;
        }
        return float(sum);
    }

    // The nearest face hit by the ray origin + t·dir with 0 <= t < tmax.
    // Returns 1 and stores t and the positive unit normal of the hit axis
    // (through the pointers that are given), or 0 and leaves them.
    virtual int intersectRay(const UT_Vector3 &origin, const UT_Vector3 &dir,
                             float tmax, float *t, UT_Vector3 *normal) const;

    // The shared identity matrix, for every box.
    virtual const UT_Matrix4 &getTransform() const;
    virtual const UT_Matrix4 &getInverseTransform() const;

    // Fills the eight corners (corner i takes the x maximum when bit 2 of i
    // is set, the y maximum for bit 1, the z maximum for bit 0). With a
    // transform that is neither the shared identity (by address) nor equal
    // to the identity, the corners are transformed as points and the
    // result is 1; otherwise they are left untransformed and the result is
    // 0. A null transform counts as none.
    virtual int getBBoxPoints(UT_Vector3 corners[8],
                              const UT_Matrix4 *xform) const;
    // Fills the eight corners untransformed and returns the array.
    virtual UT_Vector3 *getBBoxPoints(UT_Vector3 corners[8]) const;

    // (minimum + maximum)·0.5 of axis 0, 1 or 2.
    float center(int axis) const
    {
        return (bound(2 * axis) + bound(2 * axis + 1)) * 0.5f;
    }

    // 1 when the boxes overlap or touch on every axis.
    int intersects(const UT_BoundingBox &b) const
    {
        return xmin <= b.xmax && xmax >= b.xmin && ymin <= b.ymax &&
               ymax >= b.ymin && zmin <= b.zmax && zmax >= b.zmin;
    }
    // When the boxes intersect, this box becomes their overlap and the
    // result is 1; otherwise 0 and the box is unchanged.
    int intersect(const UT_BoundingBox &b);

    // Bits of the sides p lies beyond: 1/2 below/above x, 4/8 y, 16/32 z.
    int outCode(const UT_Vector3 &p) const;

    // Entry and exit parameters of the whole line origin + t·dir through
    // the box, any sign of t. Returns 1 when the line meets a face; else 0
    // with tnear = 1e17 and tfar = -1e17.
    int intersectLine(const UT_Vector3 &origin, const UT_Vector3 &dir,
                      float &tnear, float &tfar) const;
    // 1 when the segment from p0 to p1 meets the box (ends included).
    int intersectsSegment(const UT_Vector3 &p0, const UT_Vector3 &p1) const;

    // Value i of the run xmin, xmax, ymin, ymax, zmin, zmax (0 to 5, not
    // range-checked).
    float &bound(int i) { return (&xmin)[i]; }
    float bound(int i) const { return (&xmin)[i]; }

    float xmin, xmax, ymin, ymax, zmin, zmax;
};
