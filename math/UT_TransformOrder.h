// The order in which a transform applies its translate, scale and three axis
// rotations.
//
// Five slots hold component codes in the order of application: slot 0 is
// applied first, so with row vectors the built matrix is C0·C1·C2·C3·C4.
// Component codes: 0 translate, 1 scale, 2 rotate about X, 3 about Y, 4
// about Z. The order is also described by two menu codes:
//   TRS order      0 "trs", 1 "tsr", 2 "rts", 3 "rst", 4 "str", 5 "srt"
//   rotation order 0 "xyz", 1 "xzy", 2 "yxz", 3 "yzx", 4 "zxy", 5 "zyx"
// where the first letter is applied first.
//
// The builders that compose a matrix in such an order (xform, xformPart,
// rotatePart, the three-angle rotate and prerotate, xform2D) are declared
// and defined with the matrix templates; the float decomposition routines
// (UT_Matrix3::extractScales, extractAngles, extractAnglesNear,
// UT_Matrix4::explode, explodeWithPivot) are defined next to this class.
#pragma once

#include <iosfwd>

class UT_TransformOrder {
public:
    // Component codes.
    enum {
        TRANSLATE = 0,
        SCALE = 1,
        ROTATE_X = 2,
        ROTATE_Y = 3,
        ROTATE_Z = 4
    };
    // TRS order codes.
    enum { TRS = 0, TSR = 1, RTS = 2, RST = 3, STR = 4, SRT = 5 };
    // Rotation order codes.
    enum { XYZ = 0, XZY = 1, YXZ = 2, YZX = 3, ZXY = 4, ZYX = 5 };

    // "tsr" / "xyz".
    UT_TransformOrder() { setOrder(TSR, XYZ); }
    // Each name is matched on its first three characters, ignoring case; a
    // null or unmatched TRS name gives "rst", a null or unmatched rotation
    // name gives "xyz".
    UT_TransformOrder(const char *trsName, const char *rotName);
    // The same as setOrder (trsOrder, rotOrder) on a new order.
    UT_TransformOrder(int trsOrder, int rotOrder)
    {
        setOrder(trsOrder, rotOrder);
    }
    UT_TransformOrder(const UT_TransformOrder &o) = default;
    UT_TransformOrder &operator=(const UT_TransformOrder &o) = default;

    // Fills all five slots. A rotation order outside 0..5 counts as "xyz";
    // a TRS order outside 0..5 counts as "rst".
    void setOrder(int trsOrder, int rotOrder);
    // Moves translate, scale and the rotation block to the slots of the new
    // TRS order, keeping the sequence of the three rotations. Values
    // outside 0..5 change nothing.
    void setTRSOrder(int trsOrder);
    // Reorders the three rotation codes inside the slots they occupy,
    // keeping translate and scale in place. Values outside 0..5 change
    // nothing.
    void setRotOrder(int rotOrder);
    // A null name changes nothing; an unmatched name sets "rst",
    // respectively "xyz".
    void setTRSOrder(const char *name);
    void setRotOrder(const char *name);

    // The code of a name: 3 ("rst"), respectively 0 ("xyz"), when it is
    // null or unmatched.
    static int trsOrderFromName(const char *name);
    static int rotOrderFromName(const char *name);

    // The menu codes read back from the slot positions.
    int getTRSOrder() const;
    int getRotOrder() const;

    // Sets the five slot codes directly and recomputes the positions.
    void setComponents(int c0, int c1, int c2, int c3, int c4);
    // Swaps the slots of two component codes (0 to 4) and their positions.
    void swapCodes(int codeA, int codeB);

    // The component code in a slot; slots above 4 read slot 4 and slots
    // below 0 read slot 0.
    int operator()(int slot) const
    {
        return component[slot > 4 ? 4 : (slot < 0 ? 0 : slot)];
    }
    // The slot that holds a component code (0 to 4, not range-checked).
    int position(int code) const { return pos[code]; }

    // The slots in reverse order: "srt"/"xyz" becomes "trs"/"zyx".
    void reverse();

    // Reads the five slot codes. ASCII: one word of five digits, slot 0
    // first ("trs"/"xyz" is 02341). Binary: five raw bytes. Returns -1 when
    // the stream failed or a code is outside 0..4 (the object is then left
    // unchanged), else 0.
    int load(std::istream &is, int binary);

    // 1 when the two orders have the same five slot codes.
    int operator==(const UT_TransformOrder &o) const;
    int operator!=(const UT_TransformOrder &o) const { return !(*this == o); }

private:
    void updatePositions();

    signed char component[5];
    unsigned short pos[5];
};

// The angle whose sine is s and cosine is c (both clamped to ±1 with a
// margin of 1e-5); ties go to asin(s).
float UTangleFromSinCos(float s, float c);

// The axis code (1 = X, 2 = Y, 4 = Z) of a rotation component code, with
// its angle among rx, ry, rz stored into angle; 0 for translate and scale,
// and angle is then left alone.
template <typename T>
inline int UTrotationOf(int component, T rx, T ry, T rz, T &angle)
{
    switch (component) {
    case UT_TransformOrder::ROTATE_X: angle = rx; return 1;
    case UT_TransformOrder::ROTATE_Y: angle = ry; return 2;
    case UT_TransformOrder::ROTATE_Z: angle = rz; return 4;
    default: return 0;
    }
}

// Degrees to radians in each precision's own constant.
template <typename T>
inline constexpr T UTdegToRad = T(0.017453292519943295);
template <>
inline constexpr float UTdegToRad<float> = 0.017453292f;
