/*
 * Measures, grows, moves and intersects axis-aligned 3D boxes held as six floats. Most overloads
 * for points and vectors forward to a version that takes plain coordinates, while the loops over
 * axes read the same floats through bound(). Transforming goes through the eight corners:
 * getBBoxPoints produces them, moved by the matrix unless it is the identity, and a new box is
 * then wrapped around them. The tests assume that each minimum is at most its maximum, so
 * initBounds has to come before enlargeBounds when a box is built from points.
 */
#include "math/UT_BoundingBox.h"

#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

namespace {

// The identity that stands for "no transform" in getBBoxPoints. Made on
// first use so that boxes used by static initialisers of other files see
// it set.
const UT_Matrix4 &sharedIdentity()
{
    // One object serves the whole process because getBBoxPoints recognises it by address; a second
    // copy would still match there, but only by the slower comparison of values.
    static const UT_Matrix4 identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,
                                     0, 0, 1);
    return identity;
}

// Makes sure the shared identity exists before main, like any other
// process-wide constant.
const UT_Matrix4 &theSharedIdentityAtStartup = sharedIdentity();

// A NaN in a fails the comparison and gives b, so distance2, which passes 0 as b, counts a NaN gap
// as no gap.
inline float maxf(float a, float b) { return a > b ? a : b; }

} // namespace

const char *UT_BoundingBox::className() const { return "UT_BoundingBox"; }

UT_BoundingBox *UT_BoundingBox::newBox() const
{
    return new UT_BoundingBox(0, 0, 0, 0, 0, 0);
}

// Here b is the container and this box the content, the reverse of the point overloads, where this
// box is the container.
int UT_BoundingBox::isInside(const UT_BoundingBox &b) const
{
    return b.xmin <= xmin && xmax <= b.xmax && b.ymin <= ymin &&
           ymax <= b.ymax && b.zmin <= zmin && zmax <= b.zmax;
}

int UT_BoundingBox::isInside(const UT_Vector4 &p) const
{
    return isInside(p.x(), p.y(), p.z());
}

void UT_BoundingBox::initBounds(const UT_BoundingBox &b)
{
    xmin = b.xmin;
    xmax = b.xmax;
    ymin = b.ymin;
    ymax = b.ymax;
    zmin = b.zmin;
    zmax = b.zmax;
}

void UT_BoundingBox::initBounds(float x, float y, float z)
{
    xmin = xmax = x;
    ymin = ymax = y;
    zmin = zmax = z;
}

void UT_BoundingBox::initBounds(const UT_Vector4 &p)
{
    initBounds(p.x(), p.y(), p.z());
}

void UT_BoundingBox::initBounds(const UT_Vector3 &p)
{
    initBounds(p.x(), p.y(), p.z());
}

// The three amounts are worked out before a bound changes. With x from 0 to 10, relative 0.1 and
// absolute 1, dx is 2 and the side becomes -2 to 12, so the width grows by twice the amount. A
// negative amount shrinks the box, and one larger than half a side turns that side inside out.
void UT_BoundingBox::expandBounds(float relative, float absolute)
{
    float dx = float(double(xmax - xmin) * relative + absolute);
    float dy = float(double(ymax - ymin) * relative + absolute);
    float dz = float(double(zmax - zmin) * relative + absolute);
    expandBounds(dx, dy, dz);
}

// Both sides of an axis are tested independently, since b can stick out at both: 0 to 1 enlarged
// by -1 to 3 becomes -1 to 3. The point overload can use else-if because a point lies beyond at
// most one side of a valid box.
void UT_BoundingBox::enlargeBounds(const UT_BoundingBox &b)
{
    if (b.xmin < xmin)
        xmin = b.xmin;
    if (b.xmax > xmax)
        xmax = b.xmax;
    if (b.ymin < ymin)
        ymin = b.ymin;
    if (b.ymax > ymax)
        ymax = b.ymax;
    if (b.zmin < zmin)
        zmin = b.zmin;
    if (b.zmax > zmax)
        zmax = b.zmax;
}

void UT_BoundingBox::enlargeBounds(const UT_Vector4 &p)
{
    enlargeBounds(p.x(), p.y(), p.z());
}

void UT_BoundingBox::expandBounds(float dx, float dy, float dz)
{
    xmin -= dx;
    xmax += dx;
    ymin -= dy;
    ymax += dy;
    zmin -= dz;
    zmax += dz;
}

void UT_BoundingBox::transform(const UT_Matrix4 &m,
                               UT_BoundingBox &result) const
{
    // A local corner array keeps the operation safe on any thread.
    UT_Vector3 corners[8];
    // The return value can be ignored: for an identity matrix the untouched corners are already
    // the right ones. They are all computed before result is written, so result may be this very
    // box.
    getBBoxPoints(corners, &m);
    result.initBounds(corners[0]);
    for (int i = 1; i < 8; i++)
        result.enlargeBounds(corners[i]);
}

void UT_BoundingBox::transform(const UT_Matrix4 &m)
{
    UT_BoundingBox tmp;
    transform(m, tmp);
    xmin = tmp.xmin;
    xmax = tmp.xmax;
    ymin = tmp.ymin;
    ymax = tmp.ymax;
    zmin = tmp.zmin;
    zmax = tmp.zmax;
}

float UT_BoundingBox::getMaxSize(int &axis) const
{
    float size = xmax - xmin;
    axis = 0;
    float sy = ymax - ymin;
    // The strict comparison keeps the earlier axis on a tie: sides 2, 3, 3 give axis 1.
    if (sy > size)
    {
        size = sy;
        axis = 1;
    }
    float sz = zmax - zmin;
    if (sz > size)
    {
        size = sz;
        axis = 2;
    }
    return size;
}

float UT_BoundingBox::getMaxSize() const
{
    int axis;
    return getMaxSize(axis);
}

float UT_BoundingBox::distance2(const UT_BoundingBox &b) const
{
    double sum = 0;
    for (int a = 0; a < 3; a++)
    {
        // For valid boxes at most one of the two terms is positive, depending on which box lies
        // lower on the axis. Sides 0 to 1 and 3 to 4 give 0 + 2, which adds 4 to the sum.
        double g = maxf(bound(2 * a) - b.bound(2 * a + 1), 0.0f) +
                   maxf(b.bound(2 * a) - bound(2 * a + 1), 0.0f);
        sum += g * g;
    }
    return float(sum);
}

int UT_BoundingBox::intersectRay(const UT_Vector3 &origin,
                                 const UT_Vector3 &dir, float tmax, float *t,
                                 UT_Vector3 *normal) const
{
    // A zero direction component gives an infinite reciprocal; the faces
    // of that axis then fail the distance tests below.
    const float inv[3] = {1.0f / dir[0], 1.0f / dir[1], 1.0f / dir[2]};
    float best = tmax;
    int hitAxis = -1;

    for (int face = 0; face < 6; face++)
    {
        int a = face >> 1;
        // The other two axes, which span the face: a = 1 gives b = 2 and c = 0.
        int b = (a + 1) % 3;
        int c = (a + 2) % 3;
        float tf = (bound(face) - origin[a]) * inv[a];
        // Negated as a whole so that a NaN distance is rejected too. Since best shrinks with each
        // hit, a later face must be strictly nearer; on an edge shared by an x and a y face the x
        // face wins. From an origin inside the box the hit is the face where the ray leaves.
        if (!(tf >= 0 && tf < best))
            continue;
        float pb = origin[b] + tf * dir[b];
        float pc = origin[c] + tf * dir[c];
        if (pb >= bound(2 * b) && pb <= bound(2 * b + 1) &&
            pc >= bound(2 * c) && pc <= bound(2 * c + 1))
        {
            best = tf;
            hitAxis = a;
        }
    }
    if (hitAxis < 0)
        return 0;
    if (t)
        *t = best;
    if (normal)
        normal->assign(hitAxis == 0, hitAxis == 1, hitAxis == 2);
    return 1;
}

const UT_Matrix4 &UT_BoundingBox::getTransform() const
{
    return sharedIdentity();
}

const UT_Matrix4 &UT_BoundingBox::getInverseTransform() const
{
    return sharedIdentity();
}

int UT_BoundingBox::getBBoxPoints(UT_Vector3 corners[8],
                                  const UT_Matrix4 *xform) const
{
    getBBoxPoints(corners);
    const UT_Matrix4 &ident = sharedIdentity();
    // The order matters: null is ruled out before the dereference, and the address test spares
    // callers that pass getTransform() the comparison of values.
    if (!xform || xform == &ident || *xform == ident)
        return 0;
    for (int i = 0; i < 8; i++)
        corners[i] *= *xform;
    return 1;
}

UT_Vector3 *UT_BoundingBox::getBBoxPoints(UT_Vector3 corners[8]) const
{
    // The bits of i pick the sides: i = 5 is binary 101 and gives xmax, ymin, zmax.
    for (int i = 0; i < 8; i++)
        corners[i].assign((i & 4) ? xmax : xmin, (i & 2) ? ymax : ymin,
                          (i & 1) ? zmax : zmin);
    return corners;
}

int UT_BoundingBox::intersect(const UT_BoundingBox &b)
{
    // Testing first keeps the box untouched on a miss and guarantees that the clipped sides of two
    // valid boxes stay valid. Boxes that merely touch leave an overlap of zero thickness.
    if (!intersects(b))
        return 0;
    for (int a = 0; a < 3; a++)
    {
        if (b.bound(2 * a) > bound(2 * a))
            bound(2 * a) = b.bound(2 * a);
        if (b.bound(2 * a + 1) < bound(2 * a + 1))
            bound(2 * a + 1) = b.bound(2 * a + 1);
    }
    return 1;
}

// A point on a face sets no bit for it. Beyond the z maximum the bit is 2 << 4 = 32. Two points
// that share a bit lie beyond the same side, so the segment between them misses the box.
int UT_BoundingBox::outCode(const UT_Vector3 &p) const
{
    int code = 0;
    for (int a = 0; a < 3; a++)
    {
        if (p[a] < bound(2 * a))
            code |= 1 << (2 * a);
        if (p[a] > bound(2 * a + 1))
            code |= 2 << (2 * a);
    }
    return code;
}

int UT_BoundingBox::intersectLine(const UT_Vector3 &origin,
                                  const UT_Vector3 &dir, float &tnear,
                                  float &tfar) const
{
    const float inv[3] = {1.0f / dir[0], 1.0f / dir[1], 1.0f / dir[2]};
    int hit = 0;
    // The range starts inverted so that the first accepted face sets both ends.
    tnear = 1e17f;
    tfar = -1e17f;
    for (int face = 0; face < 6; face++)
    {
        int a = face >> 1;
        int b = (a + 1) % 3;
        int c = (a + 2) % 3;
        // For a zero component tf is infinite or NaN, which makes pb and pc infinite or NaN as
        // well, and the range test below drops the face.
        float tf = (bound(face) - origin[a]) * inv[a];
        float pb = origin[b] + tf * dir[b];
        float pc = origin[c] + tf * dir[c];
        if (pb >= bound(2 * b) && pb <= bound(2 * b + 1) &&
            pc >= bound(2 * c) && pc <= bound(2 * c + 1))
        {
            hit = 1;
            if (tf < tnear)
                tnear = tf;
            if (tf > tfar)
                tfar = tf;
        }
    }
    return hit;
}

int UT_BoundingBox::intersectsSegment(const UT_Vector3 &p0,
                                      const UT_Vector3 &p1) const
{
    // The part of the segment still inside the slabs handled so far. Going from -1 to 3 through a
    // slab 0 to 2 narrows it to 0.25 to 0.75. A segment of zero length takes the parallel branch
    // on all three axes and becomes a point test.
    double t0 = 0, t1 = 1;
    for (int a = 0; a < 3; a++)
    {
        double lo = bound(2 * a), hi = bound(2 * a + 1);
        double o = p0[a];
        double d = double(p1[a]) - o;
        if (d == 0)
        {
            // Parallel to the slab: inside it everywhere or nowhere.
            if (!(o >= lo && o <= hi))
                return 0;
            continue;
        }
        double ta = (lo - o) / d;
        double tb = (hi - o) / d;
        // A segment running towards smaller coordinates meets the maximum first, so the pair is
        // put in order.
        if (ta > tb)
        {
            double tmp = ta;
            ta = tb;
            tb = tmp;
        }
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        // Written so that a NaN bound also ends the test with 0.
        if (!(t0 <= t1))
            return 0;
    }
    return 1;
}
