/*
 * Grows an approximate bounding sphere just far enough to reach each point that lies outside it.
 * In incremental mode addPoint passes the point to growTo at once; in deferred mode it only stores
 * the point, and fit later seeds a sphere from the axis extremes and runs growTo over the whole
 * stored set. A deferred round is therefore reset(1), the addPoint calls, then fit. A radius of -1
 * marks the empty state, which has to be handled before growTo is reached.
 */
#include "math/UT_BoundingSphere.h"

#include <cmath>
#include <cstdlib>

#include "math/UT_Matrix4.h"

namespace {

const int FIRST_CAPACITY = 256;
// Enough for any real point set; keeps the byte count of the array far
// from overflowing an int.
const int MAX_CAPACITY = 1 << 28;

// The coordinates widen to double before the subtraction: squaring a difference of 1e20 would
// overflow a float but fits a double.
inline double dist2(const UT_Vector3 &a, const UT_Vector3 &b)
{
    double dx = double(a[0]) - b[0];
    double dy = double(a[1]) - b[1];
    double dz = double(a[2]) - b[2];
    return dx * dx + dy * dy + dz * dz;
}

inline int isFinite(const UT_Vector3 &p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

UT_BoundingSphere::UT_BoundingSphere()
    : incremental(1), numPoints(0), capacity(0), points(nullptr)
{
    makeEmpty();
}

// The null block and zero counts have to be set first, because the assignment leaves mode and
// storage alone and the destructor frees whatever points holds.
UT_BoundingSphere::UT_BoundingSphere(const UT_BoundingSphere &s)
    : incremental(1), numPoints(0), capacity(0), points(nullptr)
{
    makeEmpty();
    *this = s;
}

UT_BoundingSphere::~UT_BoundingSphere() { releasePoints(); }

// The points pointer stays out of the copy, so two spheres never free the same block. The target
// keeps its own mode and stored points.
UT_BoundingSphere &UT_BoundingSphere::operator=(const UT_BoundingSphere &s)
{
    center = s.center;
    radius = s.radius;
    radius2 = s.radius2;
    for (int i = 0; i < 3; i++)
    {
        minExtreme[i] = s.minExtreme[i];
        maxExtreme[i] = s.maxExtreme[i];
    }
    return *this;
}

// radius2 is negative as well, so that isInside answers 0 for every point of an empty sphere. Mode
// and stored points are left to the caller.
void UT_BoundingSphere::makeEmpty()
{
    center.assign(0, 0, 0);
    radius = -1;
    radius2 = -1;
    for (int i = 0; i < 3; i++)
    {
        minExtreme[i].assign(0, 0, 0);
        maxExtreme[i].assign(0, 0, 0);
    }
}

void UT_BoundingSphere::releasePoints()
{
    free(points);
    points = nullptr;
    numPoints = 0;
    capacity = 0;
}

void UT_BoundingSphere::reset(int deferred)
{
    makeEmpty();
    incremental = deferred ? 0 : 1;
    if (!deferred)
    {
        // Incremental growth never stores points: their block goes.
        releasePoints();
        return;
    }
    // A new deferred round keeps the block for its points: a sphere
    // refitted every frame stores them without a heap call, so a warm cook
    // that fits its input's bounds (the sphere operator's accurate bounds)
    // allocates nothing.
    numPoints = 0;
}

// Needs a sphere that is not empty: with radius2 at least 0, any point that gets past the first
// test has d > 0, so the divisions by d are defined. Example: centre 0, radius 1 and p at 3 on the
// x axis give d = 3, r = 2, k = 1 and a centre at 1, so the new sphere spans -1 to 3.
void UT_BoundingSphere::growTo(const UT_Vector3 &p)
{
    double d2 = dist2(p, center);
    if (d2 <= radius2)
        return;
    double d = std::sqrt(d2);
    double r = (d + radius) * 0.5;
    radius = float(r);
    radius2 = float(r * r);
    // The centre moves towards p so that p lies on the new sphere and the
    // old sphere inside it.
    double k = d - r;
    center.assign(float((r * center[0] + k * p[0]) / d),
                  float((r * center[1] + k * p[1]) / d),
                  float((r * center[2] + k * p[2]) / d));
}

void UT_BoundingSphere::addPoint(const UT_Vector3 &p)
{
    // A point that is not finite has no sphere around it; taking it in
    // would turn the centre into NaN for good.
    if (!isFinite(p))
        return;

    if (!incremental)
    {
        // Capacity runs 256, 512, 1024 and so on up to MAX_CAPACITY; points beyond that are
        // dropped.
        if (numPoints == capacity)
        {
            if (capacity >= MAX_CAPACITY)
                return;
            int ncap = capacity ? capacity * 2 : FIRST_CAPACITY;
            void *grown = realloc(points, size_t(ncap) * 3 * sizeof(float));
            // A failed realloc leaves the old block valid, so the points stored so far survive and
            // only p is lost.
            if (!grown)
                return;
            points = static_cast<float *>(grown);
            capacity = ncap;
        }
        float *dst = points + 3 * size_t(numPoints);
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
        numPoints++;
        return;
    }

    // The exact comparison works because -1 is assigned as such and growth only yields radii of 0
    // or more.
    if (radius == -1)
    {
        center = p;
        radius = 0;
        radius2 = 0;
        for (int i = 0; i < 3; i++)
        {
            minExtreme[i] = p;
            maxExtreme[i] = p;
        }
        return;
    }
    // The extremes are updated even when p is already inside the sphere, since transform rebuilds
    // from them. Entry i holds a whole point but competes on coordinate i alone.
    for (int i = 0; i < 3; i++)
    {
        if (p[i] < minExtreme[i][i])
            minExtreme[i] = p;
        if (p[i] > maxExtreme[i][i])
            maxExtreme[i] = p;
    }
    growTo(p);
}

void UT_BoundingSphere::addSphere(const UT_BoundingSphere &s)
{
    if (s.radius < 0)
        return;
    if (radius == -1)
    {
        *this = s;
        return;
    }
    UT_Vector3 dir = s.center - center;
    if (dir.length2() <= UT_VECTOR_NORMALIZE_MIN)
    {
        // Same centre: no direction to grow along; the larger radius wins.
        if (s.radius > radius)
        {
            radius = s.radius;
            radius2 = s.radius2;
        }
        // The extremes still have to be merged, because the sphere with the smaller radius may
        // hold the more extreme point on some axis.
        for (int i = 0; i < 3; i++)
        {
            if (s.minExtreme[i][i] < minExtreme[i][i])
                minExtreme[i] = s.minExtreme[i];
            if (s.maxExtreme[i][i] > maxExtreme[i][i])
                maxExtreme[i] = s.maxExtreme[i];
        }
        return;
    }
    dir.normalize();
    double r = s.radius;
    addPoint(UT_Vector3(float(s.center[0] + r * dir[0]),
                        float(s.center[1] + r * dir[1]),
                        float(s.center[2] + r * dir[2])));
}

// Works in two passes: the first finds the extreme points of each axis, the second grows a sphere
// seeded from the widest pair until it has met every stored point.
void UT_BoundingSphere::fit()
{
    if (incremental)
        return;
    if (numPoints == 0)
    {
        center.assign(0, 0, 0);
        radius = -1;
        radius2 = -1;
        return;
    }

    UT_Vector3 first(points[0], points[1], points[2]);
    for (int i = 0; i < 3; i++)
    {
        minExtreme[i] = first;
        maxExtreme[i] = first;
    }
    for (int k = numPoints - 1; k >= 1; k--)
    {
        UT_Vector3 p(points[3 * k], points[3 * k + 1], points[3 * k + 2]);
        for (int i = 0; i < 3; i++)
        {
            // Both extremes start at the same point, so the minimum is never above the maximum and
            // one point cannot pass both tests; hence the else.
            if (p[i] < minExtreme[i][i])
                minExtreme[i] = p;
            else if (p[i] > maxExtreme[i][i])
                maxExtreme[i] = p;
        }
    }

    // The widest of the three pairs becomes the diameter of the seed. Example: (0,0,0), (4,0,0),
    // (0,1,0), (2,3,0) have squared spans 16 in x and 13 in y, so the seed is centre (2,0,0),
    // radius 2; growing to (2,3,0) then gives centre (2,0.5,0), radius 2.5.
    int pair = 0;
    double span2 = dist2(minExtreme[0], maxExtreme[0]);
    for (int i = 1; i < 3; i++)
    {
        double s2 = dist2(minExtreme[i], maxExtreme[i]);
        if (s2 > span2)
        {
            span2 = s2;
            pair = i;
        }
    }
    const UT_Vector3 &a = minExtreme[pair];
    const UT_Vector3 &b = maxExtreme[pair];
    center.assign(float((double(a[0]) + b[0]) * 0.5),
                  float((double(a[1]) + b[1]) * 0.5),
                  float((double(a[2]) + b[2]) * 0.5));
    radius = float(std::sqrt(span2) * 0.5);
    radius2 = float(span2 * 0.25);

    for (int k = numPoints - 1; k >= 0; k--)
        growTo(UT_Vector3(points[3 * k], points[3 * k + 1],
                          points[3 * k + 2]));
}

int UT_BoundingSphere::isInside(const UT_Vector3 &p) const
{
    return dist2(p, center) <= radius2;
}

void UT_BoundingSphere::transform(const UT_Matrix4 &m)
{
    // Everything needed from the old sphere is read before reset, which clears the centre, radius
    // and extremes.
    int wasEmpty = radius < 0;
    UT_Vector3 c = center * m;
    UT_Vector3 lo[3], hi[3];
    for (int i = 0; i < 3; i++)
    {
        lo[i] = minExtreme[i] * m;
        hi[i] = maxExtreme[i] * m;
    }
    reset(0);
    // Without this return the image of the zero centre would turn an empty sphere into one of
    // radius 0.
    if (wasEmpty)
        return;
    addPoint(c);
    for (int i = 0; i < 3; i++)
    {
        addPoint(lo[i]);
        addPoint(hi[i]);
    }
}
