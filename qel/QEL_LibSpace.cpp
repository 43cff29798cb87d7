// The space group: points, vectors and normals between world space, the
// running program's object space and a texture space (the transforms the
// instance holds), normalised device coordinates, and transforms built
// from and split into translate, rotate, scale and pivot values.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

using namespace qellib;

namespace qelspace {

// The instance's transforms: object to world, world to object, world to
// texture, texture to world.
enum Space { kOW, kWO, kWT, kTW };

const UT_Matrix4 &matrix(const QEL_Instance &inst, int s)
{
    switch (s) {
    case kOW: return inst.myTransform;
    case kWO: return inst.myInverse;
    case kWT: return inst.mySecond;
    default: return inst.mySecondInverse;
    }
}

// The normal matrices: the transpose of the upper-left 3x3 of the
// opposite transform.
const UT_Matrix3 &normalMatrix(const QEL_Instance &inst, int s)
{
    switch (s) {
    case kWO: return inst.myTransformT3;
    case kOW: return inst.myInverseT3;
    case kWT: return inst.mySecondInverseT3;
    default: return inst.mySecondT3;
    }
}

inline UT_Vector3 vec(const F3 &v) { return UT_Vector3(v.v[0], v.v[1], v.v[2]); }
inline F3 f3(const UT_Vector3 &v) { return F3{{v.x(), v.y(), v.z()}}; }

enum Form { kPoint, kP4, kNormal, kVector, kMatrix, kToNDC, kFromNDC };

template <int Form, int S, bool Masked> int spaceOp(QEL_Instance &inst, QEL_Mask &m)
{
    const UT_Matrix4 &mat = matrix(inst, S);
    switch (Form) {
    case kPoint:
        return qelLoop<kMap, Masked, F3, F3>(inst, m, [&](F3 p) { return f3(vec(p) * mat); });
    case kP4:
        return qelLoop<kMap, Masked, F4, F4>(inst, m, [&](F4 p) {
            UT_Vector4 v(p.v[0], p.v[1], p.v[2], p.v[3]);
            v *= mat;
            return F4{{v.x(), v.y(), v.z(), v.w()}};
        });
    case kNormal: {
        const UT_Matrix3 &n = normalMatrix(inst, S);
        return qelLoop<kMap, Masked, F3, F3>(inst, m, [&](F3 p) { return f3(vec(p) * n); });
    }
    case kVector:
        return qelLoop<kMap, Masked, F3, F3>(inst, m, [&](F3 p) {
            UT_Vector3 v = vec(p);
            v.multiply3(mat);
            return f3(v);
        });
    case kMatrix:
        return qelLoop<kMap, Masked, M4>(inst, m, [&]() { return fromUT(mat); });
    case kToNDC:
        return qelLoop<kMap, Masked, F3, F3>(inst, m, [&](F3 p) {
            UT_Vector3 v = vec(p);
            inst.toNDC(v);
            return f3(v);
        });
    default:
        return qelLoop<kMap, Masked, F3, F3>(inst, m, [&](F3 p) {
            UT_Vector3 v = vec(p);
            inst.fromNDC(v);
            return f3(v);
        });
    }
}

template <int Form, int S> void spaceReg(QEL_Context &ctx, const char *text, bool unmasked)
{
    new QEL_Op(ctx, Form == kMatrix ? 1 : 2, text, spaceOp<Form, S, true>, nullptr,
               unmasked ? spaceOp<Form, S, false> : nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
}

// The trs code q is order 5 - q of the transform order, the xyz code the
// rotation order, both clamped to 0 .. 5.
UT_TransformOrder orderOf(int32_t trs, int32_t xyz)
{
    auto clamp = [](int64_t v) { return (int)(v < 0 ? 0 : v > 5 ? 5 : v); };
    return UT_TransformOrder(clamp(5 - (int64_t)trs), clamp(xyz));
}

M4 makeTransform(int32_t trs, int32_t xyz, F3 t, F3 r, F3 s, F3 p)
{
    UT_Matrix4 m;
    m.identity();
    m.xform(orderOf(trs, xyz), t.v[0], t.v[1], t.v[2], r.v[0], r.v[1], r.v[2], s.v[0], s.v[1],
            s.v[2], p.v[0], p.v[1], p.v[2], 0);
    return fromUT(m);
}
M4 makeTransform0(int32_t trs, int32_t xyz, F3 t, F3 r, F3 s)
{
    return makeTransform(trs, xyz, t, r, s, F3{{0, 0, 0}});
}

F3 vtransform(F3 v, M4 m)
{
    UT_Vector3 x = vec(v);
    x.multiply3(toUT(m));
    return f3(x);
}

// Component c of the split matrix: 0 translation, 1 rotation in degrees,
// any other the scale. A matrix that cannot be split gives zeros.
F3 crackTransform(int32_t trs, int32_t xyz, int32_t c, F3 pivot, M4 m)
{
    UT_Vector3 r(0, 0, 0), s(0, 0, 0), t(0, 0, 0);
    if (toUT(m).explodeWithPivot(orderOf(trs, xyz), r, s, t, vec(pivot), nullptr))
        return F3{{0, 0, 0}};
    if (c == 0)
        return f3(t);
    if (c == 1)
        return F3{{(float)(r.x() * 57.29577951308232), (float)(r.y() * 57.29577951308232),
                   (float)(r.z() * 57.29577951308232)}};
    return f3(s);
}

} // namespace qelspace

void QELaddSpaceOps(QEL_Context &ctx)
{
    using namespace qelspace;
    using I = int32_t;
    spaceReg<kPoint, kWO>(ctx, "wo_space@VV", true);
    spaceReg<kP4, kWO>(ctx, "wo_space@PP", true);
    spaceReg<kMatrix, kWO>(ctx, "wo_space@4", false);
    spaceReg<kPoint, kWT>(ctx, "wt_space@VV", true);
    spaceReg<kP4, kWT>(ctx, "wt_space@PP", true);
    spaceReg<kMatrix, kWT>(ctx, "wt_space@4", false);
    spaceReg<kPoint, kOW>(ctx, "ow_space@VV", true);
    spaceReg<kP4, kOW>(ctx, "ow_space@PP", true);
    spaceReg<kMatrix, kOW>(ctx, "ow_space@4", false);
    spaceReg<kPoint, kTW>(ctx, "tw_space@VV", true);
    spaceReg<kP4, kTW>(ctx, "tw_space@PP", true);
    spaceReg<kMatrix, kTW>(ctx, "tw_space@4", false);
    spaceReg<kNormal, kWO>(ctx, "wo_nspace@VV", true);
    spaceReg<kNormal, kWT>(ctx, "wt_nspace@VV", true);
    spaceReg<kNormal, kOW>(ctx, "ow_nspace@VV", true);
    spaceReg<kNormal, kTW>(ctx, "tw_nspace@VV", true);
    spaceReg<kVector, kWO>(ctx, "wo_vspace@VV", true);
    spaceReg<kVector, kWT>(ctx, "wt_vspace@VV", true);
    spaceReg<kVector, kOW>(ctx, "ow_vspace@VV", true);
    spaceReg<kVector, kTW>(ctx, "tw_vspace@VV", true);
    spaceReg<kToNDC, kWO>(ctx, "toNDC@VV", false);
    spaceReg<kFromNDC, kWO>(ctx, "fromNDC@VV", false);
    addLoopOp<kMap, makeTransform, M4, I, I, F3, F3, F3, F3>(ctx, "maketransform@4IIVVVV", false);
    addLoopOp<kMap, makeTransform0, M4, I, I, F3, F3, F3>(ctx, "maketransform@4IIVVV", false);
    addLoopOp<kMap, vtransform, F3, F3, M4>(ctx, "vtransform@VV4", false);
    addLoopOp<kMap, crackTransform, F3, I, I, I, F3, M4>(ctx, "cracktransform@VIIIV4", false);
}
