// Axis-aligned rectangle in a parameter plane: the 2D counterpart of
// UT_BoundingBox, used for the extents of trim regions and for clipping and
// snapping (u, v) parameters. A plain value: no virtual operations, no
// owned memory. Valid when each minimum is not above its maximum; nothing
// enforces it.
#pragma once

#include "math/UT_Vector2.h"

#include <iosfwd>

class UT_BoundingRect {
public:
    UT_BoundingRect() : xmin(0), xmax(0), ymin(0), ymax(0) {}
    UT_BoundingRect(const UT_Vector2 &min, const UT_Vector2 &max)
        : xmin(min.x()), xmax(max.x()), ymin(min.y()), ymax(max.y())
    {
    }

    // Minimum = maximum = p.
    void initBounds(const UT_Vector2 &p);
    // Per axis, a coordinate below the minimum becomes the minimum,
    // otherwise one above the maximum becomes the maximum.
    void enlargeBounds(const UT_Vector2 &p);

    // 1 when minimum <= coordinate <= maximum on both axes.
    int isInside(const UT_Vector2 &p) const;
    // 1 when p lies in the rectangle grown by tol on every side.
    int isInside(const UT_Vector2 &p, float tol) const;
    // 1 when the rectangles overlap or share an edge or corner.
    int intersects(const UT_BoundingRect &r) const;
    // The same with r grown by tol on every side.
    int intersects(const UT_BoundingRect &r, float tol) const;
    // 1 when the segment p0..p1 (t in [0, 1]) meets the rectangle.
    int intersectsSegment(const UT_Vector2 &p0, const UT_Vector2 &p1) const;
    // Nearest edge hit along origin + t·dir with 0 <= t < tmax: 1 with t and
    // hit set (each when given), 0 with the outputs untouched.
    int intersectRay(const UT_Vector2 &origin, const UT_Vector2 &dir,
                     float tmax, float *t, UT_Vector2 *hit) const;
    // Moves (x, y) onto the boundary: a point outside clamps to it, a point
    // inside moves to its nearest edge along one axis. A flag is only ever
    // set to 1 (for the coordinate that moved), never cleared.
    void snapToEdge(float &x, float &y, int *xMoved, int *yMoved) const;

    // Reads the four values: as text x minimum, y minimum, x maximum,
    // y maximum; binary as four big-endian floats in memory order. Returns
    // the stream, whose state tells whether all four were read.
    std::istream &load(std::istream &is, int binary);

    float xmin;
    float xmax;
    float ymin;
    float ymax;
};
