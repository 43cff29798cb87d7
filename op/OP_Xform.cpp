/*
 * Turns order-menu choices and translate, rotate, scale and pivot values into 3D and 2D matrices,
 * for float and double. The two menu-driven builders resolve their order through OPgetXformOrder
 * and guard their scales; the plane builder is the oriented one with a depth scale of 1 and no
 * depth offset. Each matrix starts from identity, so nothing held in out before carries over.
 */
#include "op/OP_Xform.h"

#include <cmath>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"

namespace {

// Keeps a zero scale from flattening the matrix into one without an inverse. The sign of a tiny
// value is lost: -1e-6 becomes +1e-5, while -2 passes unchanged.
template <typename T> T noZeroScale(T s)
{
    return std::fabs(s) <= T(1e-5) ? T(1e-5) : s;
}

} // namespace

void OPgetXformOrder(int trsMenu, int rotMenu, UT_TransformOrder &order)
{
    if (trsMenu >= 0 && trsMenu <= 5)
        order.setTRSOrder(5 - trsMenu);
    if (rotMenu >= 0 && rotMenu <= 5)
        order.setRotOrder(rotMenu);
}

template <typename T>
void OPbuildXform(int trsMenu, int rotMenu, T tx, T ty, T tz, T rx, T ry,
                  T rz, T sx, T sy, T sz, T px, T py, T pz,
                  UT_Matrix4T<T> &out)
{
    UT_TransformOrder order;
    // For a menu index outside 0 to 5, order keeps what its constructor gave it.
    OPgetXformOrder(trsMenu, rotMenu, order);
    out.identity();
    out.xform(order, tx, ty, tz, rx, ry, rz, noZeroScale(sx), noZeroScale(sy),
              noZeroScale(sz), px, py, pz, 0);
}

template <typename T>
void OPbuildXform2D(int trsMenu, int rotMenu, T tx, T ty, T r, T sx, T sy,
                    T px, T py, UT_Matrix3T<T> &out)
{
    UT_TransformOrder order;
    OPgetXformOrder(trsMenu, rotMenu, order);
    out.identity();
    out.xform2D(order, tx, ty, r, noZeroScale(sx), noZeroScale(sy), px, py,
                0);
}

template <typename T>
void OPbuildPlaneXform(char axis, T sx, T sy, T tx, T ty, UT_Matrix4T<T> &out)
{
    OPbuildOrientedXform(axis, sx, sy, T(1), tx, ty, T(0), out);
}

template <typename T>
void OPbuildOrientedXform(char axis, T sx, T sy, T sz, T tx, T ty, T tz,
                          UT_Matrix4T<T> &out)
{
    out.identity();
    int code = axis == 'x' ? 1 : axis == 'y' ? 2 : axis == 'z' ? 4 : 0;
    // The angle is in radians here. The turn precedes the scale, so with 'z' a shape's x extent
    // ends up along y and is scaled by sy.
    if (code)
        out.rotate(code, T(M_PI / 2));
    // Scales go in as given, without noZeroScale, so a zero flattens the shape.
    out = out.scale(sx, sy, sz);
    out.translate(tx, ty, tz);
}

// The template bodies live in this source file, so another element type needs its own
// instantiation here before other sources can link to it.
template void OPbuildXform<float>(int, int, float, float, float, float, float,
                                  float, float, float, float, float, float,
                                  float, UT_Matrix4 &);
template void OPbuildXform<double>(int, int, double, double, double, double,
                                   double, double, double, double, double,
                                   double, double, double, UT_DMatrix4 &);
template void OPbuildXform2D<float>(int, int, float, float, float, float,
                                    float, float, float, UT_Matrix3 &);
template void OPbuildXform2D<double>(int, int, double, double, double, double,
                                     double, double, double, UT_DMatrix3 &);
template void OPbuildPlaneXform<float>(char, float, float, float, float,
                                       UT_Matrix4 &);
template void OPbuildPlaneXform<double>(char, double, double, double, double,
                                        UT_DMatrix4 &);
template void OPbuildOrientedXform<float>(char, float, float, float, float,
                                          float, float, UT_Matrix4 &);
template void OPbuildOrientedXform<double>(char, double, double, double,
                                           double, double, double,
                                           UT_DMatrix4 &);
