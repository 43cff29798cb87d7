/*
 * Tests points, rectangles, segments and rays against a 2D rectangle with inclusive edges, moves
 * points onto its border and reads it from a stream. The methods work directly on four floats, a
 * minimum and a maximum per axis, and expect them in order without checking. initBounds makes a
 * valid rectangle from one point, which enlargeBounds can then grow.
 */
#include "math/UT_BoundingRect.h"

#include "util/UT_Endian.h"

#include <istream>

void UT_BoundingRect::initBounds(const UT_Vector2 &p)
{
    xmin = xmax = p.x();
    ymin = ymax = p.y();
}

// The else-if relies on xmin <= xmax and ymin <= ymax, where a point can be beyond just one side
// of an axis.
void UT_BoundingRect::enlargeBounds(const UT_Vector2 &p)
{
    if (p.x() < xmin)
        xmin = p.x();
    else if (p.x() > xmax)
        xmax = p.x();
    if (p.y() < ymin)
        ymin = p.y();
    else if (p.y() > ymax)
        ymax = p.y();
}

int UT_BoundingRect::isInside(const UT_Vector2 &p) const
{
    return p.x() >= xmin && p.x() <= xmax && p.y() >= ymin && p.y() <= ymax;
}

// A positive tol widens the rectangle by that much on all four sides; a negative one narrows it.
int UT_BoundingRect::isInside(const UT_Vector2 &p, float tol) const
{
    return p.x() + tol >= xmin && p.x() - tol <= xmax && p.y() + tol >= ymin &&
           p.y() - tol <= ymax;
}

int UT_BoundingRect::intersects(const UT_BoundingRect &r) const
{
    return r.xmin <= xmax && r.xmax >= xmin && r.ymin <= ymax &&
           r.ymax >= ymin;
}

int UT_BoundingRect::intersects(const UT_BoundingRect &r, float tol) const
{
    return r.xmin - tol <= xmax && r.xmax + tol >= xmin &&
           r.ymin - tol <= ymax && r.ymax + tol >= ymin;
}

int UT_BoundingRect::intersectsSegment(const UT_Vector2 &p0,
                                       const UT_Vector2 &p1) const
{
    // Slab test over t in [0, 1]. A zero direction component leaves the
    // interval alone when the coordinate lies within the slab and empties
    // it otherwise, so no division by zero happens.
    float t0 = 0.0f, t1 = 1.0f;
    const float lo[2] = {xmin, ymin};
    const float hi[2] = {xmax, ymax};
    for (int axis = 0; axis < 2; axis++) {
        float o = p0[axis];
        float d = p1[axis] - p0[axis];
        if (d == 0.0f) {
            if (o < lo[axis] || o > hi[axis])
                return 0;
            continue;
        }
        float inv = 1.0f / d;
        float ta = (lo[axis] - o) * inv;
        float tb = (hi[axis] - o) * inv;
        // Going from 3 to -1 through a slab 0 to 2 gives ta = 0.75 and tb = 0.25, which are
        // swapped to entry before exit.
        if (ta > tb) {
            float s = ta;
            ta = tb;
            tb = s;
        }
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        // Equality passes, so a segment that just touches a corner counts as meeting the
        // rectangle.
        if (t0 > t1)
            return 0;
    }
    return 1;
}

int UT_BoundingRect::intersectRay(const UT_Vector2 &origin,
                                  const UT_Vector2 &dir, float tmax, float *t,
                                  UT_Vector2 *hit) const
{
    // Division by a zero component gives an infinite reciprocal; the
    // resulting infinite or NaN distances never pass the tests below.
    float rx = 1.0f / dir.x();
    float ry = 1.0f / dir.y();
    float best = tmax;
    int found = 0;
    const float xs[2] = {xmin, xmax};
    for (float e : xs) {
        float tt = (e - origin.x()) * rx;
        // Both loops share best, so an edge is accepted only if it is nearer than the hits before
        // it and than tmax. For a rectangle 0 to 2 on both axes, a ray from (-1, 1) along (1, 0)
        // takes xmin at 1 and then refuses xmax at 3.
        if (tt >= 0.0f && tt < best) {
            float y = origin.y() + tt * dir.y();
            if (y >= ymin && y <= ymax) {
                best = tt;
                found = 1;
            }
        }
    }
    const float ys[2] = {ymin, ymax};
    for (float e : ys) {
        float tt = (e - origin.y()) * ry;
        if (tt >= 0.0f && tt < best) {
            float x = origin.x() + tt * dir.x();
            if (x >= xmin && x <= xmax) {
                best = tt;
                found = 1;
            }
        }
    }
    if (!found)
        return 0;
    if (t)
        *t = best;
    if (hit)
        hit->assign(origin.x() + best * dir.x(), origin.y() + best * dir.y());
    return 1;
}

// A point outside is clamped to the border, on both axes when it is beyond a corner; a point
// inside moves along one axis to the nearest edge. In a rectangle 0 to 10, (9, 4) becomes (10, 4).
// The flags are set to 1 for a moved axis and otherwise left alone, so the caller has to clear
// them first.
void UT_BoundingRect::snapToEdge(float &x, float &y, int *xMoved,
                                 int *yMoved) const
{
    int xOut = x < xmin || x > xmax;
    int yOut = y < ymin || y > ymax;
    float xTarget, yTarget, xDist = 0, yDist = 0;

    if (x < xmin)
        xTarget = xmin;
    else if (x > xmax)
        xTarget = xmax;
    else if (xmax - x <= x - xmin) {
        xTarget = xmax;
        xDist = xmax - x;
    } else {
        xTarget = xmin;
        xDist = x - xmin;
    }
    if (y < ymin)
        yTarget = ymin;
    else if (y > ymax)
        yTarget = ymax;
    else if (ymax - y <= y - ymin) {
        yTarget = ymax;
        yDist = ymax - y;
    } else {
        yTarget = ymin;
        yDist = y - ymin;
    }

    if (xOut) {
        x = xTarget;
        if (xMoved)
            *xMoved = 1;
        // Beyond a corner there is no return here, and y is moved below as well.
        if (!yOut)
            return;
    } else if (!yOut && xDist < yDist) {
        x = xTarget;
        if (xMoved)
            *xMoved = 1;
        return;
    }
    // Reached with y outside, or inside when the y edge is at least as near, so a tie moves y.
    y = yTarget;
    if (yMoved)
        *yMoved = 1;
}

// The two formats order the values differently: binary holds xmin, xmax, ymin, ymax, text holds
// xmin, ymin, xmax, ymax. Values go through locals, so a failed read leaves the rectangle as it
// was.
std::istream &UT_BoundingRect::load(std::istream &is, int binary)
{
    if (binary) {
        float v[4];
        if (UTread(is, v, 4)) {
            xmin = v[0];
            xmax = v[1];
            ymin = v[2];
            ymax = v[3];
        }
    } else {
        float a, b, c, d;
        if (is >> a >> b >> c >> d) {
            xmin = a;
            ymin = b;
            xmax = c;
            ymax = d;
        }
    }
    return is;
}
