// The builders and operators shared by both matrix sizes and precisions:
// the in-place, out and value forms of one builder give the same bits, and
// the shared operators follow the rules of their declarations.
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Element count of one matrix, 9 for size 3 and 16 for size 4, used as the length of every flat
// walk over data().
template <typename M>
constexpr int kCount = UT_MatrixTraits<M>::size * UT_MatrixTraits<M>::size;

// Each element is a multiple of 0.25, so it is exact in float and double alike. With every third
// entry lowered by 1.5 the values start -1.25, 0.5, 0.75, -0.5, which mixes signs and leaves no
// element at zero.
template <typename M>
M sample()
{
    using T = typename M::value_type;
    M m;
    for (int i = 0; i < kCount<M>; ++i)
        m.data()[i] = T(0.25 * (i + 1) - (i % 3 == 0 ? 1.5 : 0.0));
    return m;
}

// Compares bytes rather than values, so 0 and -0 count as different and no rounding tolerance is
// allowed. Using sizeof(a) as the length relies on the matrix object holding its elements and
// nothing else.
template <typename M>
bool sameBits(const M &a, const M &b)
{
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

template <typename M>
class UT_MatrixBuildersTest : public ::testing::Test {};

using MatrixTypes =
    ::testing::Types<UT_Matrix3, UT_DMatrix3, UT_Matrix4, UT_DMatrix4>;
TYPED_TEST_SUITE(UT_MatrixBuildersTest, MatrixTypes);

TYPED_TEST(UT_MatrixBuildersTest, InPlaceOutAndValueFormsAgree)
{
    using M = TypeParam;
    const M a = sample<M>();
    // The lambdas capture nothing, so they convert to plain function pointers. Constness picks the
    // overload: the same argument list modifies a non-const M in place but returns a new matrix
    // from a const one.
    struct Case {
        const char *name;
        void (*inPlace)(M &);
        void (*out)(const M &, M &);
        M (*value)(const M &);
    };
    const Case cases[] = {
        {"rotate code", [](M &m) { m.rotate(2, 0.7); },
         [](const M &m, M &o) { m.rotate(2, 0.7, o); },
         [](const M &m) { return m.rotate(2, 0.7); }},
        {"rotate axis",
         [](M &m) { UT_Vector3 v(1, 2, 3); m.rotate(v, -1.1, 1); },
         [](const M &m, M &o) { UT_Vector3 v(1, 2, 3); m.rotate(v, -1.1, 1, o); },
         [](const M &m) { UT_Vector3 v(1, 2, 3); return m.rotate(v, -1.1, 1); }},
        {"prerotate code", [](M &m) { m.prerotate(4, 2.5); },
         [](const M &m, M &o) { m.prerotate(4, 2.5, o); },
         [](const M &m) { return m.prerotate(4, 2.5); }},
        {"prerotate axis",
         [](M &m) { UT_Vector3 v(0, 3, 4); m.prerotate(v, 0.3, 1); },
         [](const M &m, M &o) { UT_Vector3 v(0, 3, 4); m.prerotate(v, 0.3, 1, o); },
         [](const M &m) { UT_Vector3 v(0, 3, 4); return m.prerotate(v, 0.3, 1); }},
        {"stretch",
         [](M &m) { UT_Vector3 v(1, 1, 0); m.stretch(v, 3, 1); },
         [](const M &m, M &o) { UT_Vector3 v(1, 1, 0); m.stretch(v, 3, 1, o); },
         [](const M &m) { UT_Vector3 v(1, 1, 0); return m.stretch(v, 3, 1); }},
        {"alignFrames",
         [](M &m) {
             // Both pairs are perpendicular, but only the first is of unit length: a2 has length 2
             // and b2 has length sqrt(2).
             UT_Vector3 a1(1, 0, 0), b1(0, 1, 0), a2(0, 2, 0), b2(-1, 0, 1);
             m.alignFrames(a1, b1, a2, b2, 1);
         },
         [](const M &m, M &o) {
             UT_Vector3 a1(1, 0, 0), b1(0, 1, 0), a2(0, 2, 0), b2(-1, 0, 1);
             m.alignFrames(a1, b1, a2, b2, 1, o);
         },
         [](const M &m) {
             UT_Vector3 a1(1, 0, 0), b1(0, 1, 0), a2(0, 2, 0), b2(-1, 0, 1);
             return m.alignFrames(a1, b1, a2, b2, 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M inPlace = a;
        c.inPlace(inPlace);
        M out;
        c.out(a, out);
        EXPECT_TRUE(sameBits(inPlace, out));
        EXPECT_TRUE(sameBits(inPlace, c.value(a)));
        // The out form may write over its own matrix.
        M self = a;
        // Source and destination are the same object here, so a builder that stored a result
        // element before it had read all the inputs depending on it would differ from inPlace.
        c.out(self, self);
        EXPECT_TRUE(sameBits(inPlace, self));
        // Without this check the comparisons above would also pass if every form left the matrix
        // unchanged.
        EXPECT_FALSE(sameBits(inPlace, a));
    }
}

// The single-axis rotations of the order's rotation components, in slot
// order (or from the last slot to the first), skipping the angles skip
// says.
template <typename M, typename T, typename Skip>
M rotateBySlots(const M &start, const UT_TransformOrder &order, T rx, T ry,
                T rz, bool pre, Skip skip)
{
    M m = start;
    for (int n = 0; n < 5; ++n) {
        // With pre set the slots run 4, 3, 2, 1, 0, because a factor put in front of the product
        // must go in last to end up first.
        const int slot = pre ? 4 - n : n;
        int code = 0;
        T angle = 0;
        // The default branch continues the for loop, not just the switch, so a slot that holds no
        // rotation leaves m untouched.
        switch (order(slot)) {
        case UT_TransformOrder::ROTATE_X: code = 1; angle = rx; break;
        case UT_TransformOrder::ROTATE_Y: code = 2; angle = ry; break;
        case UT_TransformOrder::ROTATE_Z: code = 4; angle = rz; break;
        default: continue;
        }
        if (skip(angle))
            continue;
        if (pre)
            m.prerotate(code, angle);
        else
            m.rotate(code, angle);
    }
    return m;
}

TYPED_TEST(UT_MatrixBuildersTest, ThreeAngleRotationsFollowTheOrder)
{
    using M = TypeParam;
    using T = typename M::value_type;
    const M a = sample<M>();
    auto exactZero = [](T x) { return x == T(0); };
    // The limits are inclusive, and prerotate is expected to drop angles this small while rotate
    // drops only an exact zero.
    auto tiny = [](T x) { return x >= T(-1e-5) && x <= T(1e-5); };
    struct Case {
        int trs, rot;
        T rx, ry, rz;
    };
    // The zero ry of the second case is skipped by both forms. The 1e-6 rx of the third tells the
    // two rules apart: rotate must apply it and prerotate must skip it.
    const Case cases[] = {
        {UT_TransformOrder::RST, UT_TransformOrder::ZXY, 0.4, 0.2, -0.9},
        {UT_TransformOrder::TRS, UT_TransformOrder::XYZ, 0.4, 0, -0.9},
        {UT_TransformOrder::SRT, UT_TransformOrder::YZX, 1e-6, 2.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.trs << " " << c.rot);
        const UT_TransformOrder order(c.trs, c.rot);
        M r = a;
        r.rotate(c.rx, c.ry, c.rz, order);
        EXPECT_TRUE(sameBits(
            r, rotateBySlots(a, order, c.rx, c.ry, c.rz, false, exactZero)));
        M p = a;
        p.prerotate(c.rx, c.ry, c.rz, order);
        EXPECT_TRUE(sameBits(
            p, rotateBySlots(a, order, c.rx, c.ry, c.rz, true, tiny)));
    }
}

TYPED_TEST(UT_MatrixBuildersTest, ElementOperators)
{
    using M = TypeParam;
    using T = typename M::value_type;
    using Row = typename UT_MatrixTraits<M>::Row;
    constexpr int n = UT_MatrixTraits<M>::size;
    const M a = sample<M>();
    EXPECT_TRUE(sameBits(T(2) + a, a + T(2)));
    EXPECT_TRUE(sameBits(T(2) * a, a * T(2)));
    EXPECT_TRUE(sameBits(a + a, a * T(2)));
    const M zero = a - a;
    for (int i = 0; i < kCount<M>; ++i)
        EXPECT_EQ(T(0), zero.data()[i]);

    Row v;
    for (int i = 0; i < n; ++i)
        v[i] = float(i + 1);
    // The vector component is chosen by row, not by column. With v[0] = 1 and a[0][0] = -1.25,
    // plus[0][0] is -0.25 and minus[0][0] is 2.25.
    const M plus = a + v, minus = v - a;
    EXPECT_TRUE(sameBits(plus, v + a));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(T(double(a[i][j]) + (i + 1)), plus[i][j]);
            EXPECT_EQ(T((i + 1) - double(a[i][j])), minus[i][j]);
        }

    M product = a * a;
    M squared = a;
    // squared starts as a copy, so the right operand a keeps its values while the left one is
    // overwritten.
    squared *= a;
    EXPECT_TRUE(sameBits(product, squared));
}

TYPED_TEST(UT_MatrixBuildersTest, TextInput)
{
    using M = TypeParam;
    using T = typename M::value_type;
    std::ostringstream text;
    // The stream must accept a leading word before the numbers. These are multiples of 0.5 from
    // -1.5 upwards, which print in full at the default precision, so the values read back can be
    // compared exactly.
    text << "matrix";
    for (int i = 0; i < kCount<M>; ++i)
        text << ' ' << (i - 3) * 0.5;
    std::istringstream in(text.str());
    M m;
    in >> m;
    ASSERT_FALSE(in.fail());
    for (int i = 0; i < kCount<M>; ++i)
        EXPECT_EQ(T((i - 3) * 0.5), m.data()[i]);

    // A number missing at the end fails the stream.
    std::istringstream shortText("matrix 1 2");
    // Two numbers are too few even for the smaller size, which needs nine. Only the stream state
    // is checked afterwards, not what m holds.
    shortText >> m;
    EXPECT_TRUE(shortText.fail());
}

} // namespace
