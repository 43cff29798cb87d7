// Four-wide routines for the fully active runs of six arithmetic ops. They
// replace only the ops' unmasked dispatch, move 16 bytes per step on
// 16-byte aligned data, and hand unaligned data to the op's own unmasked
// function. Every routine performs exactly the plain op's arithmetic (the
// point-by-matrix product in double lanes), so results are bit for bit
// those of the plain ops whatever the processor or the alignment.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "math/UT_Vector4.h"
#include "math/UT_VectorMatrix.h"

#include <cstdint>
#include <cstring>

using namespace qellib;

namespace qelsse {

#if defined(__GNUC__) || defined(__clang__)
typedef float Lanes __attribute__((vector_size(16)));
#else
struct Lanes {
    float v[4];
};
#endif

inline bool aligned(const void *p) { return ((uintptr_t)p & 15u) == 0; }

inline Lanes load(const float *p)
{
    Lanes l;
    std::memcpy(&l, p, sizeof(l));
    return l;
}
inline void store(float *p, Lanes l) { std::memcpy(p, &l, sizeof(l)); }

// The common frame: a uniform result or a run of one element is computed
// once; Vary runs the varying path and answers false to fall back.
template <class Once, class Vary>
int frame(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op, Once once, Vary vary)
{
    if (!inst.isVarying(1) || m.n <= 1) {
        if (m.n > 0)
            once();
        return 3;
    }
    if (!vary())
        return op.getUnmasked()(inst, m);
    return 3;
}

int setFF(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    float *r = static_cast<float *>(inst.value(1));
    const float *s = static_cast<const float *>(inst.value(2));
    return frame(inst, m, op, [&] { r[0] = s[0]; },
                 [&] {
                     if (inst.isVarying(2))
                         std::memcpy(r, s, sizeof(float) * (size_t)m.n);
                     else
                         for (int i = 0; i < m.n; i++)
                             r[i] = s[0];
                     return true;
                 });
}

int subFF(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    float *r = static_cast<float *>(inst.value(1));
    const float *s = static_cast<const float *>(inst.value(2));
    const bool vs = inst.isVarying(2);
    return frame(inst, m, op, [&] { r[0] = r[0] - s[0]; },
                 [&] {
                     if (!aligned(r) || (vs && !aligned(s)))
                         return false;
                     const int whole = m.n & ~3;
                     const Lanes u = {s[0], s[0], s[0], s[0]};
                     for (int i = 0; i < whole; i += 4)
                         store(r + i, load(r + i) - (vs ? load(s + i) : u));
                     for (int i = whole; i < m.n; i++)
                         r[i] = r[i] - s[vs ? i : 0];
                     return true;
                 });
}

int setPP(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    F4 *r = static_cast<F4 *>(inst.value(1));
    const F4 *s = static_cast<const F4 *>(inst.value(2));
    return frame(inst, m, op, [&] { r[0] = s[0]; },
                 [&] {
                     if (inst.isVarying(2))
                         std::memcpy(r, s, sizeof(F4) * (size_t)m.n);
                     else
                         for (int i = 0; i < m.n; i++)
                             r[i] = s[0];
                     return true;
                 });
}

int addPP(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    float *r = static_cast<float *>(inst.value(1));
    const float *s = static_cast<const float *>(inst.value(2));
    const bool vs = inst.isVarying(2);
    return frame(inst, m, op, [&] { store(r, load(r) + load(s)); },
                 [&] {
                     if (vs && (!aligned(r) || !aligned(s)))
                         return false;
                     const Lanes u = load(s);
                     for (int i = 0; i < m.n; i++)
                         store(r + 4 * i, load(r + 4 * i) + (vs ? load(s + 4 * i) : u));
                     return true;
                 });
}

int mulPF(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    float *r = static_cast<float *>(inst.value(1));
    const float *s = static_cast<const float *>(inst.value(2));
    const bool vs = inst.isVarying(2);
    return frame(inst, m, op,
                 [&] {
                     const Lanes k = {s[0], s[0], s[0], s[0]};
                     store(r, load(r) * k);
                 },
                 [&] {
                     if (vs && (!aligned(r) || !aligned(s)))
                         return false;
                     for (int i = 0; i < m.n; i++) {
                         const float k = s[vs ? i : 0];
                         const Lanes kk = {k, k, k, k};
                         store(r + 4 * i, load(r + 4 * i) * kk);
                     }
                     return true;
                 });
}

// The product of the plain op: each component summed in double lanes in
// index order and rounded once.
int mulP4(QEL_Instance &inst, QEL_Mask &m, QEL_Op &op)
{
    float *r = static_cast<float *>(inst.value(1));
    const UT_Matrix4 *s = static_cast<const UT_Matrix4 *>(inst.value(2));
    const bool vs = inst.isVarying(2);
    return frame(inst, m, op,
                 [&] { UTrowTimesMatrix4<true>(r, UTmatrixElements(s[0]), r); },
                 [&] {
                     if (!vs && !aligned(r))
                         return false;
                     for (int i = 0; i < m.n; i++)
                         UTrowTimesMatrix4<true>(r + 4 * i, UTmatrixElements(s[vs ? i : 0]),
                                                 r + 4 * i);
                     return true;
                 });
}

} // namespace qelsse

void QELaddSSEOps(QEL_Context &ctx)
{
    using namespace qelsse;
    const struct {
        const char *text;
        QEL_DispatchFn fn;
    } routines[] = {{"set@FF", setFF}, {"sub@FF", subFF}, {"set@PP", setPP},
                    {"add@PP", addPP}, {"mul@PF", mulPF}, {"mul@P4", mulP4}};
    for (const auto &r : routines)
        if (QEL_Op *op = ctx.findOp(r.text))
            op->unmaskedDispatch = r.fn;
}
