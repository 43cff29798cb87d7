// A plane with two in-plane axes: a right-handed frame with the origin, the
// x axis, the y axis and the plane's normal as z axis. Construction planes
// and handles are placed with it.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "math/UT_Plane.h"

class UT_TransformOrder;

class UT_CoordSpace : public UT_Plane {
public:
    // The plane of the code with: code 0 x (1, 0, 0), y (0, 1, 0); code 1
    // x (0, 1, 0), y (0, 0, 1); any other code x (0, 0, 1), y (1, 0, 0).
    explicit UT_CoordSpace(int planeCode = 0);
    // With normalize set x and y are normalised. A given z axis becomes the
    // normal (normalised only with normalize set); without one the normal
    // is x × y, always normalised.
    UT_CoordSpace(const UT_Vector3 &origin, const UT_Vector3 &x,
                  const UT_Vector3 &y, const UT_Vector3 *z, int normalize);
    // The plane through the three points, x = p1 - p0 normalised and
    // y = normal × x normalised.
    UT_CoordSpace(const UT_Vector3 &p0, const UT_Vector3 &p1,
                  const UT_Vector3 &p2);
    UT_CoordSpace(const UT_CoordSpace &c) = default;
    UT_CoordSpace &operator=(const UT_CoordSpace &c) = default;
    ~UT_CoordSpace() override;

    // Swaps the x and y axes and reverses the normal, so the frame stays
    // right-handed.
    void negate() override;
    // As for the plane; the x and y axes are carried by the inverse
    // transpose too and normalised.
    void rotate(int axis, float radians) override;
    void rotate(const UT_Vector3 &axis, float radians,
                int normalizeAxis) override;
    void transform(UT_Matrix4 &m) override;
    void transform(const UT_Matrix4 &m) override;
    // Reads the word "UT_CoordSpace", the x and y axes, then the stored
    // plane. Returns 0, or -1 on a bad word or a failed stream (the space
    // is then unchanged).
    int load(std::istream &is, int binary) override;
    const char *className() const override;

    // Stores one axis (setZAxis: the normal), normalised when asked, and
    // turns the other two axes by the rotation carrying the old axis onto
    // the new one. The origin does not move. When the new axis is opposite
    // the old one, the other axes turn half about the normal (setXAxis,
    // setYAxis) or about the x axis (setZAxis). A zero axis is stored as
    // given and the other axes are left alone.
    void setXAxis(const UT_Vector3 &v, int normalize);
    void setYAxis(const UT_Vector3 &v, int normalize);
    void setZAxis(const UT_Vector3 &v, int normalize);
    // Stores all three axes, normalising each when asked.
    void setAxes(const UT_Vector3 &x, const UT_Vector3 &y,
                 const UT_Vector3 &z, int normalize);

    // Applies m about the space's own origin.
    void transformAboutOrigin(const UT_Matrix3 &m);

    // The transform from this space to the world: rows x, y, x × y
    // (normalised) and the origin as translation row.
    void getTransform(UT_Matrix4 &out) const;

    // Euler angles (radians) for the rotation order of order of the
    // rotation carrying the world frame onto this frame, respectively this
    // frame onto the world frame. Returns the status of the extraction (0
    // on success); the outputs are written only on success.
    int getAngles(float &rx, float &ry, float &rz,
                  const UT_TransformOrder &order) const;
    int getInverseAngles(float &rx, float &ry, float &rz,
                         const UT_TransformOrder &order) const;

    UT_Vector3 xAxis;
    UT_Vector3 yAxis;

    // The world x axis (1, 0, 0) and y axis (0, 1, 0).
    static const UT_Vector3 &worldXAxis();
    static const UT_Vector3 &worldYAxis();

private:
    // Turns the two axes other than which (0 x, 1 y, 2 z) after that axis
    // changed from before to its stored value.
    void alignOtherAxes(int which, const UT_Vector3 &before);
};
