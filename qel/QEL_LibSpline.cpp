// The spline group: linear and cardinal interpolation over evenly spaced
// keys or keys at explicit positions. Every instruction owns a key table,
// made when the instruction is placed into a program and deleted when it
// is dropped; constant keys are loaded once, other uniform keys at every
// run and varying keys for every element.
#include "qel/QEL_Library.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_SlotTable.h"
#include "qel/QEL_Spline.h"

#include "math/UT_Floor.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace qellib;

// --- key tables ---------------------------------------------------------------

QEL_SplineKeys::QEL_SplineKeys(int valueType, int n)
    : myType(valueType == QEL_TYPE_VECTOR4 || valueType == QEL_TYPE_VECTOR ? valueType
                                                                             : QEL_TYPE_FLOAT),
      myCount(std::max(n, 1)), myScale((float)(myCount - 1))
{
    myComps = myType == QEL_TYPE_VECTOR4 ? 4 : myType == QEL_TYPE_VECTOR ? 3 : 1;
    // One spare key past the end repeats the last one, so a reader may always ask for key i + 1.
    // With 5 keys, t = 1 gives x = 4 in the linear form, which then blends keys 4 and 5. Keys take
    // four floats each whatever the value type, and start at zero.
    myKeys.assign((size_t)(myCount + 1) * 4, 0.0f);
    myMarks.assign((size_t)myCount + 1, 0);
}

// Converts one element of a source array to a four-float key, so keys of any source type can feed
// a spline of any value type. An index outside 0 .. myCount is ignored; myCount itself is the
// spare key.
void QEL_SplineKeys::setKey(int k, int sourceType, const void *values, int element)
{
    if (k < 0 || k > myCount)
        return;
    // Keeps the spare key equal to the last one. The inner call has k == myCount, fails this test
    // and so recurses no further.
    if (k == myCount - 1)
        setKey(myCount, sourceType, values, element);
    float key[4] = {0, 0, 0, 0};
    const float *f = static_cast<const float *>(values);
    switch (sourceType) {
    case QEL_TYPE_VECTOR4:
    case QEL_TYPE_VECTOR:
    case QEL_TYPE_MATRIX3:
    case QEL_TYPE_MATRIX: {
        const int comps = QELtypeComponents(sourceType);
        // Elements are packed without padding: element 2 of a three-component source starts at
        // float 6.
        const float *src = f + (size_t)element * comps;
        // A matrix source gives only its first four floats.
        for (int c = 0; c < 4 && c < comps; c++)
            key[c] = src[c];
        if (sourceType == QEL_TYPE_VECTOR)
            key[3] = 1.0f;
        break;
    }
    case QEL_TYPE_FLOAT:
        // A scalar fills all four components, so a float key in a vector spline acts as the vector
        // with that value throughout.
        key[0] = key[1] = key[2] = key[3] = f[element];
        break;
    case QEL_TYPE_INT:
        key[0] = key[1] = key[2] = key[3] = (float)static_cast<const int32_t *>(values)[element];
        break;
    default: break;
    }
    std::copy(key, key + 4, &myKeys[(size_t)k * 4]);
}

// Sums count keys component by component with the given weights, which are not normalised here.
// Only the first myComps floats of out are written.
void QEL_SplineKeys::blend(float *out, const float *const *keys, const float *w, int count) const
{
    for (int c = 0; c < myComps; c++) {
        float s = 0.0f;
        for (int k = 0; k < count; k++)
            s += w[k] * keys[k][c];
        out[c] = s;
    }
}

void QEL_SplineKeys::copyKey(float *out, int k) const
{
    const float *key = keyAt(k);
    std::copy(key, key + myComps, out);
}

namespace qelspline {

// The Hermite weights at u.
void hermite(float u, float w[4])
{
    // w[0] and w[1] weigh the start and end values, w[2] and w[3] the start and end tangents. At u
    // = 0 the weights are 1, 0, 0, 0 and at u = 1 they are 0, 1, 0, 0, so a segment meets its end
    // values exactly; at u = 0.5 they are 0.5, 0.5, 0.125, -0.125.
    w[0] = (2 * u - 3) * u * u + 1;
    w[1] = (3 - 2 * u) * u * u;
    w[2] = ((u - 2) * u + 1) * u;
    w[3] = (u - 1) * u * u;
}

// Spreads the keys evenly over t = 0 .. 1 and holds the end keys outside that range. With 5 keys,
// t = 0.375 gives x = 1.5: segment 1 at fraction 0.5, the mean of keys 1 and 2.
class QEL_LinearSpline : public QEL_SplineKeys {
public:
    using QEL_SplineKeys::QEL_SplineKeys;
    void evaluate(float t, float *out) const override
    {
        float x = t * myScale;
        int i;
        UTfloorFrac(x, i);
        if (i < 0)
            return copyKey(out, 0);
        // Index myCount - 1 passes this test on purpose: its two keys are the last key and the
        // spare copy, so any fraction yields the last key.
        if (i >= myCount)
            return copyKey(out, myCount - 1);
        const float *keys[2] = {keyAt(i), keyAt(i + 1)};
        const float w[2] = {1 - x, x};
        blend(out, keys, w, 2);
    }
};

// The curve runs from key 1 to key myCount - 2; the outermost keys only shape the tangents. With 6
// keys the scale is 3, so t = 0.5 gives f = 1.5, halfway between keys 2 and 3 with tangents drawn
// from keys 1 to 4.
class QEL_CubicSpline : public QEL_SplineKeys {
public:
    QEL_CubicSpline(int type, int n) : QEL_SplineKeys(type, n), myParamScale((float)(myCount - 3)) {}
    void evaluate(float t, float *out) const override
    {
        float f = t * myParamScale;
        int i;
        UTfloorFrac(f, i);
        if (i < 0)
            return copyKey(out, 1);
        // With 6 keys, t = 1 gives segment 3, which would need key 6 as its fourth point; the
        // curve has already reached key 4, so that key is returned.
        if (i >= myCount - 3)
            return copyKey(out, myCount - 2);
        float h[4];
        hermite(f, h);
        const float *p[4] = {keyAt(i), keyAt(i + 1), keyAt(i + 2), keyAt(i + 3)};
        // The tangent at a key is myTension times the difference between its two neighbours.
        for (int c = 0; c < myComps; c++)
            out[c] = h[0] * p[1][c] + h[1] * p[2][c] + h[2] * myTension * (p[2][c] - p[0][c]) +
                     h[3] * myTension * (p[3][c] - p[1][c]);
    }

private:
    float myTension = 0.5f;
    float myParamScale;
};

// Keys in pairs: element 2j the value, the first float of 2j + 1 its
// position (expected ascending).
class QEL_KeyedSpline : public QEL_SplineKeys {
public:
    // A trailing key without a partner forms no pair: 5 keys make 2 pairs. A lone key still makes
    // one pair, whose position is read from the spare copy of that key.
    QEL_KeyedSpline(int type, int n) : QEL_SplineKeys(type, n), myPairs(std::max(myCount / 2, 1)) {}
    void evaluate(float t, float *out) const override
    {
        int seg;
        if (t < keyPosition(0)) {
            seg = 0;
        } else if (t > keyPosition(myPairs - 1)) {
            seg = myPairs - 1;
        } else {
            int lo = 0, hi = myPairs - 1;
            // Narrows to neighbouring pairs, relying on ascending positions. A t equal to a middle
            // position goes right: with positions 0, 1, 2, 4 and t = 2, lo moves to 1, then to 2,
            // and segment 2 starts exactly at t.
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                if (t < keyPosition(mid))
                    hi = mid;
                else
                    lo = mid;
            }
            seg = lo;
        }
        evaluateSegment(seg, t, out);
    }

protected:
    virtual void evaluateSegment(int seg, float t, float *out) const = 0;
    // Clamps to an existing pair, so segment code may ask for neighbours beyond either end and
    // gets the end pair again.
    int pair(int j) const { return std::min(std::max(j, 0), myPairs - 1); }
    float keyPosition(int j) const { return keyAt(2 * pair(j) + 1)[0]; }
    const float *value(int j) const { return keyAt(2 * pair(j)); }
    float inverseSpacing(int a, int b) const
    {
        const float d = keyPosition(b) - keyPosition(a);
        // Nearly equal positions return the tiny difference itself instead of a huge or infinite
        // reciprocal; a pair clamped onto itself gives 0 and cancels the term it scales.
        return std::fabs(d) > 0.000001f ? 1.0f / d : d;
    }
    void copyValue(float *out, int j) const
    {
        const float *v = value(j);
        std::copy(v, v + myComps, out);
    }
    int myPairs;
};

class QEL_LinearKeyedSpline : public QEL_KeyedSpline {
public:
    using QEL_KeyedSpline::QEL_KeyedSpline;

protected:
    void evaluateSegment(int seg, float t, float *out) const override
    {
        const int i = pair(seg);
        const float p0 = keyPosition(i), d = keyPosition(i + 1) - p0;
        // Also covers t past the last position: there i + 1 clamps back to i, d is 0 and the last
        // value is held. The negated test sends a NaN spacing the same way.
        if (!(std::fabs(d) > 0.0001f))
            return copyValue(out, i);
        const float u = (t - p0) / d;
        const float *keys[2] = {value(i + 1), value(i)};
        const float w[2] = {u, 1 - u};
        blend(out, keys, w, 2);
    }
};

class QEL_CubicKeyedSpline : public QEL_KeyedSpline {
public:
    using QEL_KeyedSpline::QEL_KeyedSpline;

protected:
    void evaluateSegment(int i, float t, float *out) const override
    {
        // Segment 0 has no earlier pair for a tangent, so it holds the second value, or the only
        // one when there is a single pair. Segment 1 starts at that same value, so the curve does
        // not jump there.
        if (i < 1)
            return copyValue(out, myPairs < 2 ? myPairs - 1 : 1);
        if (i > myPairs - 2)
            return copyValue(out, myPairs - 2);
        const float s1 = inverseSpacing(i - 1, i), s2 = inverseSpacing(i + 1, i + 2);
        const float u = (t - keyPosition(i)) * inverseSpacing(i, i + 1);
        float h[4];
        hermite(u, h);
        const float *v0 = value(i), *v1 = value(i + 1), *v2 = value(i + 2);
        for (int c = 0; c < myComps; c++) {
            const float t1 = (v1[c] - v0[c]) * s1, t2 = (v2[c] - v0[c]) * s2;
            out[c] = h[0] * v0[c] + h[1] * v1[c] + h[2] * myTension * t1 + h[3] * myTension * t2;
        }
    }

private:
    float myTension = 0.5f;
};

// QELmakeSplineKeys takes these values as plain integers, so their order matters to its callers.
enum Kind { kLinear, kCubic, kLinearKeyed, kCubicKeyed };

std::unique_ptr<QEL_SplineKeys> makeSpline(int kind, int type, int n)
{
    switch (kind) {
    case kLinear: return std::make_unique<QEL_LinearSpline>(type, n);
    case kCubic: return std::make_unique<QEL_CubicSpline>(type, n);
    case kLinearKeyed: return std::make_unique<QEL_LinearKeyedSpline>(type, n);
    default: return std::make_unique<QEL_CubicKeyedSpline>(type, n);
    }
}

// The process-wide table of the placed instructions' splines.
QEL_SlotTable<QEL_SplineKeys> &table()
{
    static QEL_SlotTable<QEL_SplineKeys> t;
    return t;
}

// The cell that holds an instruction's slot: its first key.
constexpr int kSlotCell = 3;

// Places or drops the spline of the current instruction. Cell 0 holds the argument count, cell 1
// the result, cell 2 the parameter and the cells from 3 on the keys. QEL_CELL_STATE on the first
// key's cell tells whether a slot is held, which makes a repeated placement or release do nothing.
template <int Kind> void splineHook(QEL_Instance &inst, int release)
{
    QEL_Cell *ins = inst.current;
    if (!ins || ins->count < kSlotCell)
        return;
    QEL_Cell &cell = ins[kSlotCell];
    if (release) {
        if (!(cell.flags & QEL_CELL_STATE))
            return;
        table().release(cell.count);
        cell.flags &= (uint16_t)~QEL_CELL_STATE;
        return;
    }
    if (cell.flags & QEL_CELL_STATE)
        return;
    const QEL_DataSegment *seg = inst.getData();
    const int argc = ins->count;
    // The result's type sets the component count. With argc = 6 there are 4 keys, in cells 3 to 6.
    std::unique_ptr<QEL_SplineKeys> s =
        makeSpline(Kind, seg->getType(ins[1].value), argc - 2);
    for (int k = 0; k < argc - 2; k++) {
        const QEL_Cell &a = ins[3 + k];
        if (!(a.flags & QEL_CELL_VARYING) && seg->getValue(a.value))
            s->setKey(k, seg->getType(a.value), seg->getValue(a.value), 0);
    }
    const int slot = table().place(std::move(s));
    if (slot < 0)
        return; // no slot can be recorded: the instruction evaluates to its keys' zero
    // The key cell's count field carries the slot number, and the flag marks it as valid. The flag
    // is set only after a slot was obtained, so a release never frees a slot this instruction does
    // not own.
    cell.count = (uint16_t)slot;
    cell.flags |= QEL_CELL_STATE;
}

template <class R> int splineEval(QEL_Instance &inst, QEL_Mask &m)
{
    const int argc = inst.current->count;
    const QEL_Cell &cell = inst.current[kSlotCell];
    QEL_SplineKeys *s = (cell.flags & QEL_CELL_STATE) ? table().get(cell.count) : nullptr;
    if (!s)
        return argc + 1;
    const QEL_DataSegment *seg = inst.getData();
    bool anyVarying = false;
    for (int k = argc - 3; k >= 0; k--) {
        const int arg = 3 + k;
        const bool varying = inst.isVarying(arg);
        s->setMark(k, varying);
        anyVarying |= varying;
        // Constant keys are still in the table from placement; other uniform values may have
        // changed since the last run and are read again.
        if (!varying && seg->getStorage(inst.arg(arg).value) != QEL_STORE_CONST)
            s->setKey(k, argType(inst, arg), inst.value(arg), 0);
    }
    R *r = static_cast<R *>(inst.value(1));
    const float *tv = static_cast<const float *>(inst.value(2));
    // A stride of 0 makes every element read the one uniform parameter.
    const int ts = inst.isVarying(2) ? 1 : 0;
    float out[4];
    if (inst.isVarying(1) && m.n > 1) {
        for (int i = m.n - 1; i >= 0; i--) {
            // A nonzero mask byte marks an inactive element, whose result stays untouched.
            if (m.bytes[i])
                continue;
            // Only the marked keys are replaced per element; the uniform ones loaded above stay in
            // place.
            if (anyVarying)
                for (int k = argc - 3; k >= 0; k--)
                    if (s->getMark(k))
                        s->setKey(k, argType(inst, 3 + k), inst.value(3 + k), i);
            s->evaluate(tv[i * ts], out);
            std::memcpy(&r[i], out, sizeof(R));
        }
    } else if (m.inactive < m.n) {
        s->evaluate(tv[0], out);
        std::memcpy(&r[0], out, sizeof(R));
    }
    return argc + 1;
}

template <int Kind, class R> void splineOp(QEL_Context &ctx, const char *text, int count)
{
    // A count of -4 sets the minimum to 3 arguments: result, parameter and one key. A count of -5
    // sets it to 4, adding the key's position.
    QEL_Op *op = new QEL_Op(ctx, count, text, splineEval<R>, nullptr, nullptr, nullptr,
                            splineHook<Kind>);
    // At least one key (and its position for the keyed forms).
    op->setMinArgs(-count - 1);
}

} // namespace qelspline

int QELsplineCount() { return qelspline::table().live(); }

// Builds a spline outside the slot table; the caller owns it, and it holds zero keys until setKey
// is called.
std::unique_ptr<QEL_SplineKeys> QELmakeSplineKeys(int kind, int valueType, int n)
{
    return qelspline::makeSpline(kind, valueType, n);
}

void QELaddSplineOps(QEL_Context &ctx)
{
    using namespace qelspline;
    // R must match the result letter of the signature: the hook sizes the spline from the result's
    // type, while splineEval copies sizeof(R) bytes, so a larger R would copy floats that were
    // never computed.
    splineOp<kLinear, float>(ctx, "lspline@FFF", -4);
    splineOp<kLinear, F3>(ctx, "lspline@VFV", -4);
    splineOp<kLinear, F4>(ctx, "lspline@PFP", -4);
    splineOp<kCubic, float>(ctx, "cspline@FFF", -4);
    splineOp<kCubic, F3>(ctx, "cspline@VFV", -4);
    splineOp<kCubic, F4>(ctx, "cspline@PFP", -4);
    splineOp<kLinearKeyed, float>(ctx, "lkspline@FFFF", -5);
    splineOp<kLinearKeyed, F3>(ctx, "lkspline@VFVF", -5);
    splineOp<kLinearKeyed, F4>(ctx, "lkspline@PFPF", -5);
    splineOp<kCubicKeyed, float>(ctx, "ckspline@FFFF", -5);
    splineOp<kCubicKeyed, F3>(ctx, "ckspline@VFVF", -5);
    splineOp<kCubicKeyed, F4>(ctx, "ckspline@PFPF", -5);
}
