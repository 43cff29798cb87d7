// Transform builders shared by operators: the transform and rotation
// orders of the two order menus, and matrices composed from translate,
// rotate, scale and pivot values.
#pragma once

#include "math/UT_MatrixFwd.h"

class UT_TransformOrder;

// Menu index i (0 to 5) of the transform-order menu selects transform
// order 5 - i; index i of the rotation-order menu selects rotation order i.
// Other indices leave that order unchanged.
void OPgetXformOrder(int trsMenu, int rotMenu, UT_TransformOrder &order);

// The identity transformed by translate, rotate (degrees), scale and pivot
// in the order of the two menus. A scale whose magnitude is at most 1e-5
// becomes 1e-5.
template <typename T>
void OPbuildXform(int trsMenu, int rotMenu, T tx, T ty, T tz, T rx, T ry,
                  T rz, T sx, T sy, T sz, T px, T py, T pz,
                  UT_Matrix4T<T> &out);
// The same in the plane: translate (tx, ty), one rotation, scale (sx, sy)
// and pivot (px, py).
template <typename T>
void OPbuildXform2D(int trsMenu, int rotMenu, T tx, T ty, T r, T sx, T sy,
                    T px, T py, UT_Matrix3T<T> &out);
// A quarter turn about the axis named 'x', 'y' or 'z' (any other letter: no
// turn), then the scale (sx, sy) and the translation (tx, ty) in the
// plane.
template <typename T>
void OPbuildPlaneXform(char axis, T sx, T sy, T tx, T ty,
                       UT_Matrix4T<T> &out);
// A quarter turn about the axis named 'x', 'y' or 'z' (any other letter: no
// turn), then the scale (sx, sy, sz) along the world axes and the
// translation (tx, ty, tz): the placement of the generators' unit shapes.
template <typename T>
void OPbuildOrientedXform(char axis, T sx, T sy, T sz, T tx, T ty, T tz,
                          UT_Matrix4T<T> &out);
