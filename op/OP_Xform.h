// Node transforms built from the menu indices of the transform-order and
// rotate-order parameters that object and surface operators share.
#pragma once

#include "math/UT_MatrixFwd.h"

class UT_TransformOrder;

// The transform order of the "xOrd" menu entry xOrd ("srt" = 0 .. "trs" =
// 5, which is transform order 5 - xOrd) and the rotation order of the
// "rOrd" menu entry rOrd.
void OPgetXformOrder(int xOrd, int rOrd, UT_TransformOrder &out);

// out = T(-p)·C1·...·C5·T(p) with the components in the menus' order;
// rotations in degrees. A scale within 1e-5 of 0 becomes 1e-5 so that the
// matrix stays invertible.
void OPbuildXform(int xOrd, int rOrd, const double t[3], const double r[3],
                  const double s[3], const double p[3], UT_DMatrix4 &out);
