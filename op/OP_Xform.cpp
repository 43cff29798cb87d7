#include "op/OP_Xform.h"

#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"

void OPgetXformOrder(int xOrd, int rOrd, UT_TransformOrder &out)
{
    out.setOrder(5 - xOrd, rOrd);
}

void OPbuildXform(int xOrd, int rOrd, const double t[3], const double r[3],
                  const double s[3], const double p[3], UT_DMatrix4 &out)
{
    double sc[3];
    for (int i = 0; i < 3; i++)
        sc[i] = (s[i] >= -1e-5 && s[i] <= 1e-5) ? 1e-5 : s[i];
    UT_TransformOrder order;
    OPgetXformOrder(xOrd, rOrd, order);
    out.identity();
    out.xform(order, t[0], t[1], t[2], r[0], r[1], r[2], sc[0], sc[1], sc[2],
              p[0], p[1], p[2], 0);
}
