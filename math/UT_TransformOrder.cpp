/*
 * Keeps the order of the five transform components in two tables that invert each other while the
 * codes are distinct: component gives the code in a slot, pos the slot of a code. A method that
 * changes one table must bring the other along, so the setters fill one and derive the other,
 * while swapCodes and reverse patch both. The menu orders are not stored but worked out from pos
 * on request. load checks its input completely before it touches the object.
 */
#include "math/UT_TransformOrder.h"

#include <cmath>
#include <istream>

#include "util/UT_Endian.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"

namespace {

// The index of a name is its order code, so matchName's result serves as a code directly; the
// tables must keep this sequence.
const char *const theTRSNames[6] = {"trs", "tsr", "rts", "rst", "str", "srt"};
const char *const theRotNames[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};

// The sequence of the three rotation codes for each rotation order.
const signed char theRotSequence[6][3] = {{2, 3, 4}, {2, 4, 3}, {3, 2, 4},
                                          {3, 4, 2}, {4, 2, 3}, {4, 3, 2}};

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
        // A name shorter than three characters stops at its terminator and matches nothing;
        // letters after the third are ignored, so "RSTx" gives 3.
        while (k < 3 && name[k] && lowerAscii(name[k]) == table[i][k])
            ++k;
        if (k == 3)
            return i;
    }
    return -1;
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

    // Bad codes are replaced instead of refused, because the constructors call this on unset
    // arrays and an early return would leave them unset.
    if (trsOrder < 0 || trsOrder > 5)
        trsOrder = RST;
    if (rotOrder < 0 || rotOrder > 5)
        rotOrder = XYZ;
    const unsigned char *s = theSlots[trsOrder];
    const unsigned char *o = theOffsets[rotOrder];
    pos[TRANSLATE] = s[2];
    pos[SCALE] = s[1];
    // For "srt" with "yzx" the block starts at slot 1 and the offsets are 2, 0, 1: X goes to slot
    // 3, Y to 1, Z to 2, and the loop below yields the codes 1, 3, 4, 2, 0.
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
    // Scanning in slot order keeps the current rotation sequence, even when swapCodes has put
    // scale or translate between the rotations.
    for (int slot = 0; slot < 5; ++slot) {
        const int c = component[slot];
        if (c >= ROTATE_X && c <= ROTATE_Z && n < 3)
            q[n++] = (signed char)c;
    }
    // Codes given to setComponents may include fewer than three rotations; the sequence then
    // restarts as X, Y, Z.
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
    // Settles the rotation slots from first to last. With three distinct codes the wanted one sits
    // here or later, so a swap leaves settled slots alone: from X, Y, Z towards "yzx" the steps
    // are Y, X, Z and then Y, Z, X.
    for (int k = 0; k < 3; ++k) {
        const int want = theRotSequence[r][k];
        if (component[slots[k]] != want)
            swapCodes(component[slots[k]], want);
    }
}

void
UT_TransformOrder::setTRSOrder(const char *name)
{
    // The null test matters because trsOrderFromName turns null into "rst", which would overwrite
    // the current order.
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
    // r becomes the slot of the first rotation, and later rotations do not affect the result:
    // codes 2, 1, 3, 0, 4 give r = 0, s = 1, t = 3 and so RST.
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
        // When a code repeats, the last slot holding it wins; a code that is absent keeps its
        // earlier position.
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
    // Reversing needs the copy, since writing in place would overwrite slots not yet read.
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
            // The delimiter is only peeked at and stays in the stream. Input may end right after
            // the fifth digit: peek then sets eofbit, which bad() does not report.
            if (ch == std::char_traits<char>::eof() || ch == ' ' ||
                ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
                ch == '\f')
                break;
            is.get();
            if (n == 5) {
                n = 6;
                break;
            }
            // Other characters need no test here: the cast turns them into values above 4, such as
            // 255 for '/', which the check below refuses.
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
    // Five codes in range without a repeat must be all five; 02341 sets the bits 1, 4, 8, 16 and
    // 2.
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
