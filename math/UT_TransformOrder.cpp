#include "math/UT_TransformOrder.h"

#include <cmath>
#include <istream>

#include "util/UT_Endian.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

namespace {

const char *const theTRSNames[6] = {"trs", "tsr", "rts", "rst", "str", "srt"};
const char *const theRotNames[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

// Letter strings of the partial builders: p = minus the pivot, T, R (the
// three rotations), S, P = plus the pivot.
const char *const theTRSLetters[6] = {"pTRSP", "pTSRP", "pRTSP",
                                      "pRSTP", "pSTRP", "pSRTP"};
const char *const theBadTRSLetters = "TpRPS";
const char *const theRotLetters[6] = {"XYZ", "XZY", "YXZ",
                                      "YZX", "ZXY", "ZYX"};

// The sequence of the three rotation codes for each rotation order.
const signed char theRotSequence[6][3] = {{2, 3, 4}, {2, 4, 3}, {3, 2, 4},
                                          {3, 4, 2}, {4, 2, 3}, {4, 3, 2}};

// Degrees to radians, as a float factor.
const float theDegToRad = 0.017453292f;

inline char
lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Index of the table entry whose three letters match the first three
// characters of name, ignoring case; -1 when none does.
int
matchName(const char *name, const char *const table[6])
{
    if (!name)
        return -1;
    for (int i = 0; i < 6; ++i) {
        int k = 0;
        while (k < 3 && name[k] && lowerAscii(name[k]) == table[i][k])
            ++k;
        if (k == 3)
            return i;
    }
    return -1;
}

// The rotation axis code (1, 2, 4) and angle of a component code, or 0.
inline int
rotationOf(int code, float rx, float ry, float rz, float &angle)
{
    switch (code) {
    case UT_TransformOrder::ROTATE_X: angle = rx; return 1;
    case UT_TransformOrder::ROTATE_Y: angle = ry; return 2;
    case UT_TransformOrder::ROTATE_Z: angle = rz; return 4;
    default: return 0;
    }
}

// The reciprocal of a scale factor for an inverse transform: factors within
// 1e-8 of zero become ±1e8 (a zero factor gives -1e8).
inline float
inverseScale(float f)
{
    if (f > 1e-8f || f < -1e-8f)
        return 1.0f / f;
    return (f > 0.0f) ? 1e8f : -1e8f;
}

// this = this·diag(sx, sy, sz, 1).
inline void
scaleColumns(UT_Matrix4 &m, float sx, float sy, float sz)
{
    for (int i = 0; i < 4; ++i) {
        m[i][0] *= sx;
        m[i][1] *= sy;
        m[i][2] *= sz;
    }
}

// this = this·T(tx, ty) in the 2D homogeneous form (row 2 the translation).
inline void
translate2D(UT_Matrix3 &m, float tx, float ty)
{
    for (int i = 0; i < 3; ++i) {
        m[i][0] = float(double(m[i][0]) + double(tx) * m[i][2]);
        m[i][1] = float(double(m[i][1]) + double(ty) * m[i][2]);
    }
}

} // namespace

// --- UT_TransformOrder -----------------------------------------------------

UT_TransformOrder::UT_TransformOrder(const char *trsName, const char *rotName)
{
    setOrder(trsOrderFromName(trsName), rotOrderFromName(rotName));
}

int
UT_TransformOrder::trsOrderFromName(const char *name)
{
    const int i = matchName(name, theTRSNames);
    return i < 0 ? RST : i;
}

int
UT_TransformOrder::rotOrderFromName(const char *name)
{
    const int i = matchName(name, theRotNames);
    return i < 0 ? XYZ : i;
}

void
UT_TransformOrder::setOrder(int trsOrder, int rotOrder)
{
    // Slot of the first rotation, of the scale and of the translate.
    static const unsigned char theSlots[6][3] = {
        {1, 4, 0}, {2, 1, 0}, {0, 4, 3}, {0, 3, 4}, {2, 0, 1}, {1, 0, 4}};
    // Offsets of the X, Y and Z rotations inside the rotation block.
    static const unsigned char theOffsets[6][3] = {
        {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};

    if (trsOrder < 0 || trsOrder > 5)
        trsOrder = RST;
    if (rotOrder < 0 || rotOrder > 5)
        rotOrder = XYZ;
    const unsigned char *s = theSlots[trsOrder];
    const unsigned char *o = theOffsets[rotOrder];
    pos[TRANSLATE] = s[2];
    pos[SCALE] = s[1];
    pos[ROTATE_X] = (unsigned short)(s[0] + o[0]);
    pos[ROTATE_Y] = (unsigned short)(s[0] + o[1]);
    pos[ROTATE_Z] = (unsigned short)(s[0] + o[2]);
    for (int c = 0; c < 5; ++c)
        component[pos[c]] = (signed char)c;
}

void
UT_TransformOrder::setTRSOrder(int t)
{
    if (t < 0 || t > 5)
        return;
    signed char q[3] = {ROTATE_X, ROTATE_Y, ROTATE_Z};
    int n = 0;
    for (int slot = 0; slot < 5; ++slot) {
        const int c = component[slot];
        if (c >= ROTATE_X && c <= ROTATE_Z && n < 3)
            q[n++] = (signed char)c;
    }
    if (n != 3) {
        q[0] = ROTATE_X;
        q[1] = ROTATE_Y;
        q[2] = ROTATE_Z;
    }
    switch (t) {
    case TRS: setComponents(0, q[0], q[1], q[2], 1); break;
    case TSR: setComponents(0, 1, q[0], q[1], q[2]); break;
    case RTS: setComponents(q[0], q[1], q[2], 0, 1); break;
    case RST: setComponents(q[0], q[1], q[2], 1, 0); break;
    case STR: setComponents(1, 0, q[0], q[1], q[2]); break;
    default: setComponents(1, q[0], q[1], q[2], 0); break;
    }
}

void
UT_TransformOrder::setRotOrder(int r)
{
    if (r < 0 || r > 5)
        return;
    int slots[3];
    int n = 0;
    for (int slot = 0; slot < 5; ++slot) {
        const int c = component[slot];
        if (c >= ROTATE_X && c <= ROTATE_Z) {
            if (n == 3)
                return;
            slots[n++] = slot;
        }
    }
    if (n != 3)
        return;
    for (int k = 0; k < 3; ++k) {
        const int want = theRotSequence[r][k];
        if (component[slots[k]] != want)
            swapCodes(component[slots[k]], want);
    }
}

void
UT_TransformOrder::setTRSOrder(const char *name)
{
    if (name)
        setTRSOrder(trsOrderFromName(name));
}

void
UT_TransformOrder::setRotOrder(const char *name)
{
    if (name)
        setRotOrder(rotOrderFromName(name));
}

int
UT_TransformOrder::getTRSOrder() const
{
    const int t = pos[TRANSLATE];
    const int s = pos[SCALE];
    int r = pos[ROTATE_X];
    if (pos[ROTATE_Y] < r)
        r = pos[ROTATE_Y];
    if (pos[ROTATE_Z] < r)
        r = pos[ROTATE_Z];

    if (s > t && t < r)
        return (r < s) ? TRS : TSR;
    if (s < t && s < r)
        return (r < t) ? SRT : STR;
    if (r >= s || r >= t)
        return RST;
    return (s < t) ? RST : RTS;
}

int
UT_TransformOrder::getRotOrder() const
{
    const int x = pos[ROTATE_X];
    const int y = pos[ROTATE_Y];
    const int z = pos[ROTATE_Z];
    if (x < y && x < z)
        return (y < z) ? XYZ : XZY;
    if (y < x && y < z)
        return (x < z) ? YXZ : YZX;
    if (z < x && z < y)
        return (x < y) ? ZXY : ZYX;
    return XYZ;
}

void
UT_TransformOrder::updatePositions()
{
    // Codes outside 0..4 have no position; they are skipped by the
    // builders.
    for (int slot = 0; slot < 5; ++slot) {
        const int c = component[slot];
        if (c >= 0 && c <= 4)
            pos[c] = (unsigned short)slot;
    }
}

void
UT_TransformOrder::setComponents(int c0, int c1, int c2, int c3, int c4)
{
    component[0] = (signed char)c0;
    component[1] = (signed char)c1;
    component[2] = (signed char)c2;
    component[3] = (signed char)c3;
    component[4] = (signed char)c4;
    updatePositions();
}

void
UT_TransformOrder::swapCodes(int a, int b)
{
    if (a < 0 || a > 4 || b < 0 || b > 4 || a == b)
        return;
    const unsigned short pa = pos[a];
    const unsigned short pb = pos[b];
    component[pa] = (signed char)b;
    component[pb] = (signed char)a;
    pos[a] = pb;
    pos[b] = pa;
}

void
UT_TransformOrder::reverse()
{
    signed char c[5];
    for (int i = 0; i < 5; ++i)
        c[i] = component[4 - i];
    for (int i = 0; i < 5; ++i)
        component[i] = c[i];
    for (int code = 0; code < 5; ++code)
        pos[code] = (unsigned short)(4 - pos[code]);
}

int
UT_TransformOrder::operator==(const UT_TransformOrder &o) const
{
    for (int i = 0; i < 5; ++i)
        if (component[i] != o.component[i])
            return 0;
    return 1;
}

int
UT_TransformOrder::load(std::istream &is, int binary)
{
    unsigned char codes[5];
    if (binary) {
        UTread(is, codes, 5);
        if (is.fail())
            return -1;
    } else {
        // One word of exactly five digits. Reading stops after the sixth
        // character of a longer word, so no input can make it run long.
        std::istream::sentry ok(is);
        if (!ok)
            return -1;
        int n = 0;
        for (;;) {
            const int ch = is.peek();
            if (ch == std::char_traits<char>::eof() || ch == ' ' ||
                ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
                ch == '\f')
                break;
            is.get();
            if (n == 5) {
                n = 6;
                break;
            }
            codes[n++] = (unsigned char)(ch - '0');
        }
        if (is.bad())
            return -1;
        if (n != 5) {
            is.setstate(std::ios::failbit);
            return -1;
        }
    }
    // The five codes must be the five components, each once; anything else
    // would leave positions undefined.
    int seen = 0;
    for (int i = 0; i < 5; ++i) {
        if (codes[i] > 4 || (seen & (1 << codes[i]))) {
            is.setstate(std::ios::failbit);
            return -1;
        }
        seen |= 1 << codes[i];
    }
    setComponents(codes[0], codes[1], codes[2], codes[3], codes[4]);
    return 0;
}

// --- Composition on UT_Matrix4 ---------------------------------------------

template <>
void
UT_Matrix4::rotate(float rx, float ry, float rz, const UT_TransformOrder &order)
{
    for (int slot = 0; slot < 5; ++slot) {
        float a = 0;
        const int axis = rotationOf(order(slot), rx, ry, rz, a);
        if (axis && a != 0.0f)
            rotate(axis, a);
    }
}

template <>
void
UT_Matrix4::rotate(float rx, float ry, float rz,
                   const UT_TransformOrder &order, UT_Matrix4 &out) const
{
    UT_Matrix4 r;
    r.identity();
    for (int slot = 0; slot < 5; ++slot) {
        float a = 0;
        const int axis = rotationOf(order(slot), rx, ry, rz, a);
        if (axis && (a > 1e-5f || a < -1e-5f))
            r.rotate(axis, a);
    }
    out = *this * r;
}

template <>
void
UT_Matrix4::prerotate(float rx, float ry, float rz,
                      const UT_TransformOrder &order)
{
    for (int slot = 4; slot >= 0; --slot) {
        float a = 0;
        const int axis = rotationOf(order(slot), rx, ry, rz, a);
        if (axis && (a > 1e-5f || a < -1e-5f))
            prerotate(axis, a);
    }
}

template <>
void
UT_Matrix4::xform(const UT_TransformOrder &order, float tx, float ty,
                  float tz, float rx, float ry, float rz, float sx, float sy,
                  float sz, float px, float py, float pz, int inverse)
{
    float k = theDegToRad;
    if (inverse) {
        tx = -tx;
        ty = -ty;
        tz = -tz;
        k = -theDegToRad;
        sx = inverseScale(sx);
        sy = inverseScale(sy);
        sz = inverseScale(sz);
    }
    const float ax = rx * k, ay = ry * k, az = rz * k;
    const bool pivot = px != 0.0f || py != 0.0f || pz != 0.0f;
    if (pivot)
        translate(-px, -py, -pz);
    for (int step = 0; step < 5; ++step) {
        const int slot = inverse ? 4 - step : step;
        switch (order(slot)) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != 0.0f || ty != 0.0f || tz != 0.0f)
                translate(tx, ty, tz);
            break;
        case UT_TransformOrder::SCALE:
            // All three exactly zero means "no scale given".
            if (sx != 0.0f || sy != 0.0f || sz != 0.0f)
                scaleColumns(*this, sx, sy, sz);
            break;
        case UT_TransformOrder::ROTATE_X:
            if (rx != 0.0f)
                rotate(1, ax);
            break;
        case UT_TransformOrder::ROTATE_Y:
            if (ry != 0.0f)
                rotate(2, ay);
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (rz != 0.0f)
                rotate(4, az);
            break;
        default:
            break;
        }
    }
    if (pivot)
        translate(px, py, pz);
}

template <>
void
UT_Matrix4::xformPart(const UT_TransformOrder &order, int mask, char letter,
                      float tx, float ty, float tz, float rx, float ry,
                      float rz, float sx, float sy, float sz, float px,
                      float py, float pz)
{
    const int trs = order.getTRSOrder();
    const char *letters =
        (trs >= 0 && trs <= 5) ? theTRSLetters[trs] : theBadTRSLetters;
    bool seen = false;
    for (int i = 0; i < 5; ++i) {
        const char ch = letters[i];
        int bit;
        if (ch == letter) {
            seen = true;
            bit = 2;
        } else {
            bit = seen ? 4 : 1;
        }
        if (!(mask & bit))
            continue;
        switch (ch) {
        case 'p': translate(-px, -py, -pz); break;
        case 'P': translate(px, py, pz); break;
        case 'T': translate(tx, ty, tz); break;
        case 'S': scaleColumns(*this, sx, sy, sz); break;
        case 'R':
            for (int slot = 0; slot < 5; ++slot) {
                float a = 0;
                const int axis = rotationOf(order(slot), rx, ry, rz, a);
                if (axis && a != 0.0f)
                    rotate(axis, a);
            }
            break;
        default: break;
        }
    }
}

template <>
void
UT_Matrix4::rotatePart(const UT_TransformOrder &order, int mask,
                       char axisLetter, float rx, float ry, float rz)
{
    const int ro = order.getRotOrder();
    const char *letters =
        (ro >= 0 && ro <= 5) ? theRotLetters[ro] : theRotLetters[0];
    bool seen = false;
    for (int i = 0; i < 3; ++i) {
        const char ch = letters[i];
        int bit;
        if (ch == axisLetter) {
            seen = true;
            bit = 2;
        } else {
            bit = seen ? 4 : 1;
        }
        if (!(mask & bit))
            continue;
        const int code = UT_TransformOrder::ROTATE_X + (ch - 'X');
        for (int slot = 0; slot < 5; ++slot) {
            if (order(slot) != code)
                continue;
            float a = 0;
            const int axis = rotationOf(code, rx, ry, rz, a);
            if (a != 0.0f)
                rotate(axis, a);
        }
    }
}

// --- Composition on UT_Matrix3 ---------------------------------------------

template <>
void
UT_Matrix3::rotate(float rx, float ry, float rz, const UT_TransformOrder &order)
{
    for (int slot = 0; slot < 5; ++slot) {
        float a = 0;
        const int axis = rotationOf(order(slot), rx, ry, rz, a);
        if (axis && a != 0.0f)
            rotate(axis, a);
    }
}

template <>
void
UT_Matrix3::prerotate(float rx, float ry, float rz,
                      const UT_TransformOrder &order)
{
    for (int slot = 4; slot >= 0; --slot) {
        float a = 0;
        const int axis = rotationOf(order(slot), rx, ry, rz, a);
        if (axis && (a > 1e-5f || a < -1e-5f))
            prerotate(axis, a);
    }
}

template <>
void
UT_Matrix3::xform2D(const UT_TransformOrder &order, float tx, float ty,
                    float r, float sx, float sy, float px, float py,
                    int inverse)
{
    float k = theDegToRad;
    if (inverse) {
        tx = -tx;
        ty = -ty;
        k = -theDegToRad;
        sx = inverseScale(sx);
        sy = inverseScale(sy);
    }
    const float a = r * k;
    const bool pivot = px != 0.0f || py != 0.0f;
    if (pivot)
        translate2D(*this, -px, -py);
    for (int step = 0; step < 5; ++step) {
        const int slot = inverse ? 4 - step : step;
        switch (order(slot)) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != 0.0f || ty != 0.0f)
                translate2D(*this, tx, ty);
            break;
        case UT_TransformOrder::SCALE:
            if (sx != 0.0f || sy != 0.0f) {
                for (int i = 0; i < 3; ++i) {
                    m[i][0] *= sx;
                    m[i][1] *= sy;
                }
            }
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (r != 0.0f)
                rotate(4, a);
            break;
        default:
            // Rotations about X and Y have no meaning in the plane.
            break;
        }
    }
    if (pivot)
        translate2D(*this, px, py);
}
