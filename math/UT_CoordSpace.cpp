/*
 * Maintains a plane together with two in-plane axes, so that xAxis, yAxis and the plane's normal
 * act as the x, y and z of a local frame. Moves and rotations go through UT_Plane first, and the
 * matrix it hands back is then applied to the two axes. Replacing a single axis turns the other
 * two along with it through alignOtherAxes. The frame can be read out as a matrix or as angles by
 * aligning the world axes with it.
 */
#include "math/UT_CoordSpace.h"

#include <istream>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"

namespace {

// Same test as the normalisation rule: a vector whose squared length is at
// most the smallest normal float (or not a number) has no direction.
inline int hasDirection(const UT_Vector3 &v)
{
    return v.length2() > UT_VECTOR_NORMALIZE_MIN;
}

// Made before main by the initialisers below, and on first use by any
// static initialiser that runs earlier.
const UT_Vector3 &worldX()
{
    static const UT_Vector3 x(1, 0, 0);
    return x;
}
const UT_Vector3 &worldY()
{
    static const UT_Vector3 y(0, 1, 0);
    return y;
}
const UT_Vector3 &theWorldXAtStartup = worldX();
const UT_Vector3 &theWorldYAtStartup = worldY();

} // namespace

const UT_Vector3 &UT_CoordSpace::worldXAxis() { return worldX(); }
const UT_Vector3 &UT_CoordSpace::worldYAxis() { return worldY(); }

// The axis pairs follow the cyclic order, so xAxis × yAxis points along +z for code 0, +x for code
// 1 and +y for any other code.
UT_CoordSpace::UT_CoordSpace(int planeCode) : UT_Plane(planeCode)
{
    if (planeCode == 0)
    {
        xAxis.assign(1, 0, 0);
        yAxis.assign(0, 1, 0);
    }
    else if (planeCode == 1)
    {
        xAxis.assign(0, 1, 0);
        yAxis.assign(0, 0, 1);
    }
    else
    {
        xAxis.assign(0, 0, 1);
        yAxis.assign(1, 0, 0);
    }
}

UT_CoordSpace::UT_CoordSpace(const UT_Vector3 &o, const UT_Vector3 &x,
                             const UT_Vector3 &y, const UT_Vector3 *z,
                             int normalize)
    : UT_Plane(o, x, 0), xAxis(x), yAxis(y)
{
    if (normalize)
    {
        xAxis.normalize();
        yAxis.normalize();
    }
    if (z)
    {
        normal = *z;
        if (normalize)
            normal.normalize();
    }
    else
    {
        // A derived normal is normalised even when normalize is 0, since its length would
        // otherwise depend on the lengths and angle of the axes.
        normal.cross(xAxis, yAxis);
        normal.normalize();
    }
}

UT_CoordSpace::UT_CoordSpace(const UT_Vector3 &p0, const UT_Vector3 &p1,
                             const UT_Vector3 &p2)
    : UT_Plane(p0, p1, p2), xAxis(p1 - p0)
{
    xAxis.normalize();
    // The normal crossed with xAxis lies in the plane and completes a right-handed frame: normal
    // (0,0,1) and x (1,0,0) give y (0,1,0).
    yAxis.cross(normal, xAxis);
    yAxis.normalize();
}

UT_CoordSpace::~UT_CoordSpace() {}

// Exchanging the axes reverses xAxis × yAxis, in step with the plane's own negate; leaving them
// would change the handedness of the frame.
void UT_CoordSpace::negate()
{
    UT_Vector3 tmp(xAxis);
    xAxis = yAxis;
    yAxis = tmp;
    UT_Plane::negate();
}

void UT_CoordSpace::rotate(int axis, float radians)
{
    UT_Matrix3 it;
    // rotateBy handles the plane's part and fills it with the matrix for the axes. Normalising
    // after each turn stops rounding from building up over many rotations.
    rotateBy(UT_Matrix3::rotationMat(axis, radians), it);
    xAxis *= it;
    xAxis.normalize();
    yAxis *= it;
    yAxis.normalize();
}

void UT_CoordSpace::rotate(const UT_Vector3 &axis, float radians,
                           int normalizeAxis)
{
    UT_Vector3 a(axis);
    UT_Matrix3 it;
    rotateBy(UT_Matrix3::rotationMat(a, radians, normalizeAxis), it);
    xAxis *= it;
    xAxis.normalize();
    yAxis *= it;
    yAxis.normalize();
}

void UT_CoordSpace::transform(UT_Matrix4 &m)
{
    // The plane's transform leaves m holding its inverse transpose, which
    // then carries the two axes.
    UT_Plane::transform(m);
    xAxis.multiply3(m);
    xAxis.normalize();
    yAxis.multiply3(m);
    yAxis.normalize();
}

void UT_CoordSpace::transform(const UT_Matrix4 &m)
{
    // The other overload overwrites its argument, so the caller's const matrix is copied. The
    // qualified call stays with this class even when a subclass overrides transform.
    UT_Matrix4 copy(m);
    UT_CoordSpace::transform(copy);
}

int UT_CoordSpace::load(std::istream &is, int binary)
{
    if (loadClassWord(is, binary, "UT_CoordSpace"))
        return -1;
    // Everything is read into a copy and assigned only at the end, so a failed load returns -1
    // with this frame unchanged, although the stream has advanced. The stream order is class word,
    // x axis, y axis, then the plane.
    UT_CoordSpace tmp(*this);
    tmp.xAxis.load(is, binary);
    tmp.yAxis.load(is, binary);
    if (is.fail())
        return -1;
    if (tmp.UT_Plane::load(is, binary))
        return -1;
    *this = tmp;
    return 0;
}

const char *UT_CoordSpace::className() const { return "UT_CoordSpace"; }

// Expects axes[which] to hold its new value already and before its old one. The rotation from old
// to new is applied to the other two axes, so their angles to the changed axis are kept. If either
// direction is degenerate, the others stay as they are.
void UT_CoordSpace::alignOtherAxes(int which, const UT_Vector3 &before)
{
    UT_Vector3 *axes[3] = {&xAxis, &yAxis, &normal};
    UT_Vector3 from(before), to(*axes[which]);
    if (!hasDirection(from) || !hasDirection(to))
        return;
    UT_Matrix3 r;
    if (UT_Matrix3::rotationBetween(from, to, r, 1))
    {
        // Opposite directions: no single rotation about from × to exists.
        // Turn half about an axis that stays (the normal for the in-plane
        // axes, the x axis for the normal), so the frame stays
        // right-handed.
        UT_Vector3 pivot(which == 2 ? xAxis : normal);
        // Example: x going from (1,0,0) to (-1,0,0) turns half about the normal (0,0,1), which
        // takes y to (0,-1,0) and leaves the normal in place.
        if (!hasDirection(pivot))
            return;
        pivot.halfTurnMatrix(r, 1);
    }
    for (int i = 0; i < 3; i++)
    {
        if (i == which)
            continue;
        *axes[i] *= r;
        // The followers are normalised whatever the setter's normalize flag says; the flag covers
        // only the axis being set.
        axes[i]->normalize();
    }
}

void UT_CoordSpace::setXAxis(const UT_Vector3 &v, int normalize)
{
    // The old axis has to be saved before the assignment, as alignOtherAxes measures the rotation
    // from it.
    UT_Vector3 before(xAxis);
    xAxis = v;
    if (normalize)
        xAxis.normalize();
    alignOtherAxes(0, before);
}

void UT_CoordSpace::setYAxis(const UT_Vector3 &v, int normalize)
{
    UT_Vector3 before(yAxis);
    yAxis = v;
    if (normalize)
        yAxis.normalize();
    alignOtherAxes(1, before);
}

void UT_CoordSpace::setZAxis(const UT_Vector3 &v, int normalize)
{
    UT_Vector3 before(normal);
    normal = v;
    if (normalize)
        normal.normalize();
    alignOtherAxes(2, before);
}

// Takes the three axes as given, without aligning them to each other; a caller that needs an
// orthogonal frame has to pass one.
void UT_CoordSpace::setAxes(const UT_Vector3 &x, const UT_Vector3 &y,
                            const UT_Vector3 &z, int normalize)
{
    xAxis = x;
    yAxis = y;
    normal = z;
    if (normalize)
    {
        xAxis.normalize();
        yAxis.normalize();
        normal.normalize();
    }
}

void UT_CoordSpace::transformAboutOrigin(const UT_Matrix3 &m)
{
    UT_Matrix4 toOrigin(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -origin.x(),
                        -origin.y(), -origin.z(), 1);
    UT_Matrix4 m4;
    m4 = m;
    UT_Matrix4 back(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, origin.x(),
                    origin.y(), origin.z(), 1);
    // Points are row vectors with the translation in the last row, so the product applies from
    // left to right. An origin of (5,0,0) goes to 0, stays there under m and returns to 5, so only
    // the axes turn.
    UT_Matrix4 full = toOrigin * m4 * back;
    transform(full);
}

void UT_CoordSpace::getTransform(UT_Matrix4 &out) const
{
    // The rotation carrying the world axes onto this frame, then the move
    // to the origin, so that the local origin lands on origin.
    UT_Vector3 wx(worldX()), wy(worldY()), x(xAxis), y(yAxis);
    out.identity();
    out.alignFrames(wx, wy, x, y, 0);
    out[3][0] = origin.x();
    out[3][1] = origin.y();
    out[3][2] = origin.z();
}

namespace {

// The outputs are written only on status 0; on failure the caller's values remain.
int anglesOf(UT_Matrix3 &r, float &rx, float &ry, float &rz,
             const UT_TransformOrder &order)
{
    UT_Vector3 angles;
    int status = r.extractAngles(angles, order, 1);
    if (status == 0)
    {
        rx = angles.x();
        ry = angles.y();
        rz = angles.z();
    }
    return status;
}

} // namespace

int UT_CoordSpace::getAngles(float &rx, float &ry, float &rz,
                             const UT_TransformOrder &order) const
{
    UT_Vector3 wx(worldX()), wy(worldY()), x(xAxis), y(yAxis);
    UT_Matrix3 r;
    r.identity();
    r.alignFrames(wx, wy, x, y, 0);
    return anglesOf(r, rx, ry, rz, order);
}

int UT_CoordSpace::getInverseAngles(float &rx, float &ry, float &rz,
                                    const UT_TransformOrder &order) const
{
    UT_Vector3 wx(worldX()), wy(worldY()), x(xAxis), y(yAxis);
    UT_Matrix3 r;
    r.identity();
    // The arguments are swapped compared with getAngles, which gives the rotation from this frame
    // back to the world axes.
    r.alignFrames(x, y, wx, wy, 0);
    return anglesOf(r, rx, ry, rz, order);
}
