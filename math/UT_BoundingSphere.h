// A sphere grown around points: either point by point (incremental mode)
// or by one fit over the points collected in deferred mode. A radius of -1
// marks an empty sphere.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"

class UT_BoundingSphere {
public:
    // Empty, incremental, no stored points.
    UT_BoundingSphere();
    // Copies the centre, both radii and the extremes; the copy is in
    // incremental mode without stored points.
    UT_BoundingSphere(const UT_BoundingSphere &s);
    ~UT_BoundingSphere();
    // Copies the centre, both radii and the six extremes, not the mode or
    // the stored points.
    UT_BoundingSphere &operator=(const UT_BoundingSphere &s);

    // Empties the sphere, selects deferred mode when deferred is nonzero
    // (incremental otherwise) and drops the stored points. Incremental mode
    // frees their block; deferred mode keeps it for the next ones.
    void reset(int deferred);
    // Grows the sphere by p (incremental) or stores p (deferred). Points
    // with a coordinate that is not finite are ignored.
    void addPoint(const UT_Vector3 &p);
    // Grows the sphere to take in s; an empty sphere copies s, an empty s
    // changes nothing.
    void addSphere(const UT_BoundingSphere &s);
    // Deferred mode: the sphere of the stored points (empty without any).
    // The stored points remain. Incremental mode: nothing.
    void fit();
    // 1 when p lies within the radius of the centre.
    int isInside(const UT_Vector3 &p) const;
    // Rebuilds the sphere, in incremental mode, around the centre and the
    // six extremes transformed as points by m. An empty sphere stays empty.
    void transform(const UT_Matrix4 &m);

    // The stored points (deferred mode) and the entries their block holds.
    int getNumPoints() const { return numPoints; }
    int getCapacity() const { return capacity; }

    UT_Vector3 center;
    float radius;
    float radius2;
    // The points met with the smallest, respectively largest, x, y and z.
    UT_Vector3 minExtreme[3];
    UT_Vector3 maxExtreme[3];

private:
    void makeEmpty();
    void releasePoints();
    void growTo(const UT_Vector3 &p);

    int incremental;
    int numPoints;
    int capacity;
    float *points;
};
