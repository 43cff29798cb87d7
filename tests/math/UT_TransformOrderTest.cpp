// Transform orders and the matrices composed in them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

std::vector<int>
slots(const UT_TransformOrder &o)
{
    return {o(0), o(1), o(2), o(3), o(4)};
}

void
expectConsistent(const UT_TransformOrder &o)
{
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(o.position(o(slot)), slot) << "slot " << slot;
}

UT_Vector3
mapPoint(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    return p * m;
}

void
expectNear(const UT_Vector3 &a, const UT_Vector3 &b, float tol)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

void
expectIdentity(const UT_Matrix4 &m, float tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, tol) << i << "," << j;
}

const UT_Matrix4
identity4()
{
    UT_Matrix4 m;
    m.identity();
    return m;
}

} // namespace

TEST(UT_TransformOrderTest, SetOrderFillsSlotsForAll36Orders)
{
    static const char *trsNames[6] = {"trs", "tsr", "rts", "rst", "str", "srt"};
    static const char *rotNames[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
    const int letterCode[26] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 3, 4};
    for (int t = 0; t < 6; ++t) {
        for (int r = 0; r < 6; ++r) {
            SCOPED_TRACE(std::string(trsNames[t]) + "/" + rotNames[r]);
            UT_TransformOrder o;
            o.setOrder(t, r);
            // The expected slots spelled out from the names.
            std::vector<int> want;
            for (const char *c = trsNames[t]; *c; ++c) {
                if (*c == 'r')
                    for (const char *a = rotNames[r]; *a; ++a)
                        want.push_back(letterCode[*a - 'a']);
                else
                    want.push_back(*c == 't' ? 0 : 1);
            }
            EXPECT_EQ(slots(o), want);
            expectConsistent(o);
            EXPECT_EQ(o.getTRSOrder(), t);
            EXPECT_EQ(o.getRotOrder(), r);

            // The same order reached by names and by the setters.
            UT_TransformOrder byName(trsNames[t], rotNames[r]);
            EXPECT_EQ(slots(byName), want);
            UT_TransformOrder bySetters;
            bySetters.setRotOrder(r);
            bySetters.setTRSOrder(t);
            EXPECT_EQ(slots(bySetters), want);
            expectConsistent(bySetters);
        }
    }
}

TEST(UT_TransformOrderTest, DocumentedSlotLayouts)
{
    UT_TransformOrder o;
    EXPECT_EQ(o.getTRSOrder(), 1); // default "tsr"/"xyz"
    EXPECT_EQ(o.getRotOrder(), 0);

    o.setOrder(5, 0);
    EXPECT_EQ(slots(o), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(o.position(0), 4);
    EXPECT_EQ(o.position(1), 0);
    EXPECT_EQ(o.position(4), 3);

    o.setOrder(0, 5);
    EXPECT_EQ(slots(o), (std::vector<int>{0, 4, 3, 2, 1}));

    o.setOrder(0, 0);
    o.setTRSOrder(5);
    EXPECT_EQ(slots(o), (std::vector<int>{1, 2, 3, 4, 0}));
    o.setRotOrder(5);
    EXPECT_EQ(slots(o), (std::vector<int>{1, 4, 3, 2, 0}));
    expectConsistent(o);

    // setTRSOrder keeps the rotation sequence.
    o.setOrder(3, 4);
    o.setTRSOrder(1);
    EXPECT_EQ(o.getTRSOrder(), 1);
    EXPECT_EQ(o.getRotOrder(), 4);
}

TEST(UT_TransformOrderTest, OutOfRangeCodesAreAbsorbed)
{
    UT_TransformOrder o(2, 3);
    const std::vector<int> before = slots(o);
    o.setTRSOrder(6);
    o.setTRSOrder(-1);
    o.setRotOrder(7);
    o.setTRSOrder((const char *)nullptr);
    o.setRotOrder((const char *)nullptr);
    EXPECT_EQ(slots(o), before);

    o.setOrder(1, 9); // rotation order counts as "xyz"
    EXPECT_EQ(o.getRotOrder(), 0);
    EXPECT_EQ(o.getTRSOrder(), 1);
    o.setOrder(42, 2); // an invalid TRS order gives a consistent "rst"
    EXPECT_EQ(o.getTRSOrder(), 3);
    EXPECT_EQ(o.getRotOrder(), 2);
    expectConsistent(o);

    // Slots above 4 read slot 4.
    o.setOrder(0, 0);
    EXPECT_EQ(o(7), o(4));
}

TEST(UT_TransformOrderTest, NameMatching)
{
    struct Case {
        const char *name;
        int trs;
    } trsCases[] = {{"trs", 0}, {"SRT", 5}, {"RST", 3}, {"rStUvW", 3},
                    {"Str", 4}, {"tr", 3},  {"", 3},    {"xyz", 3},
                    {"tsrx", 1}};
    for (const Case &c : trsCases)
        EXPECT_EQ(UT_TransformOrder::trsOrderFromName(c.name), c.trs) << c.name;
    EXPECT_EQ(UT_TransformOrder::trsOrderFromName(nullptr), 3);

    struct RCase {
        const char *name;
        int rot;
    } rotCases[] = {{"xyz", 0}, {"XZY", 1}, {"yXz", 2}, {"yzx", 3},
                    {"ZXY", 4}, {"zyxw", 5}, {"zy", 0}, {"abc", 0}};
    for (const RCase &c : rotCases)
        EXPECT_EQ(UT_TransformOrder::rotOrderFromName(c.name), c.rot) << c.name;
    EXPECT_EQ(UT_TransformOrder::rotOrderFromName(nullptr), 0);

    UT_TransformOrder o(nullptr, "zyx");
    EXPECT_EQ(o.getTRSOrder(), 3);
    EXPECT_EQ(o.getRotOrder(), 5);
    o.setTRSOrder("bogus");
    EXPECT_EQ(o.getTRSOrder(), 3);
    o.setRotOrder("bogus");
    EXPECT_EQ(o.getRotOrder(), 0);
}

TEST(UT_TransformOrderTest, ReverseAndSwap)
{
    UT_TransformOrder o("srt", "xyz");
    o.reverse();
    EXPECT_EQ(o.getTRSOrder(), 0);
    EXPECT_EQ(o.getRotOrder(), 5);
    expectConsistent(o);
    for (int t = 0; t < 6; ++t)
        for (int r = 0; r < 6; ++r) {
            UT_TransformOrder a(t, r), b(t, r);
            b.reverse();
            b.reverse();
            EXPECT_TRUE(a == b);
        }

    o.setOrder(0, 0);
    o.swapCodes(0, 1);
    EXPECT_EQ(slots(o), (std::vector<int>{1, 2, 3, 4, 0}));
    expectConsistent(o);
}

// A word that is not the five component codes, each once, is refused with
// -1 and a failed stream, and the order keeps its former slots: a code
// above 4, a repeated code or a missing one would leave a position that no
// slot holds, so the order read back (getTRSOrder, getRotOrder) would be
// wrong while the load reported success. A word longer than five digits
// cannot be held and is refused the same way.
TEST(UT_TransformOrderTest, LoadAscii)
{
    struct Case {
        const char *text;
        int result;
        int trs, rot;
    } cases[] = {
        {"02341", 0, 0, 0},  {"  12340 rest", 0, 5, 0}, {"43210", 0, 3, 5},
        {"0234", -1, 0, 0},  {"023411", -1, 0, 0},      {"02345", -1, 0, 0},
        {"02331", -1, 0, 0}, {"0a341", -1, 0, 0},       {"", -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        UT_TransformOrder o(2, 4);
        const std::vector<int> before = slots(o);
        EXPECT_EQ(o.load(is, 0), c.result);
        if (c.result == 0) {
            EXPECT_EQ(o.getTRSOrder(), c.trs);
            EXPECT_EQ(o.getRotOrder(), c.rot);
            expectConsistent(o);
        } else {
            EXPECT_EQ(slots(o), before);
            EXPECT_TRUE(is.fail());
        }
    }
}

// A stored order need not keep its rotations together: the codes read back
// from the positions follow the three-branch rule of the TRS order (translate
// before scale, scale before translate, or the first rotation before both)
// and the order of the smallest rotation slots. Values worked from those
// rules in Python over the loaded slots.
TEST(UT_TransformOrderTest, InterleavedOrdersReadBackTheirCodes)
{
    struct Case {
        const char *word;
        int trs, rot;
    } cases[] = {
        {"02134", 0, 0}, {"02143", 0, 1}, {"01243", 1, 1}, {"01324", 1, 2},
        {"10243", 4, 1}, {"10324", 4, 2}, {"12034", 5, 0}, {"12043", 5, 1},
        {"20134", 2, 0}, {"20143", 2, 1}, {"21034", 3, 0}, {"21043", 3, 1},
        {"34021", 2, 3}, {"40312", 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        std::istringstream is(c.word);
        UT_TransformOrder o;
        ASSERT_EQ(o.load(is, 0), 0);
        expectConsistent(o);
        EXPECT_EQ(o.getTRSOrder(), c.trs);
        EXPECT_EQ(o.getRotOrder(), c.rot);
    }
}

TEST(UT_TransformOrderTest, LoadBinary)
{
    const char good[] = {0, 2, 3, 4, 1};
    std::istringstream is(std::string(good, 5));
    UT_TransformOrder o;
    EXPECT_EQ(o.load(is, 1), 0);
    EXPECT_EQ(o.getTRSOrder(), 0);

    const char shortInput[] = {1, 2};
    std::istringstream is2(std::string(shortInput, 2));
    EXPECT_EQ(o.load(is2, 1), -1);

    // Refused for the reason given above LoadAscii; the order is kept.
    const char badCode[] = {0, 2, 3, 4, 9};
    std::istringstream is3(std::string(badCode, 5));
    EXPECT_EQ(o.load(is3, 1), -1);
    EXPECT_EQ(o.getTRSOrder(), 0);
    expectConsistent(o);
}

// Every order, forward and inverse, with and without a pivot, against the
// references built with scipy (tests/math/gen_transforms.py).
TEST(UT_Matrix4XformTest, AllOrdersMatchReference)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/transform_orders.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        int trs, rot, inv;
        float v[12];
        double want[16];
        ls >> trs >> rot >> inv;
        for (float &x : v)
            ls >> x;
        for (double &x : want)
            ls >> x;
        ASSERT_FALSE(ls.fail()) << line;
        SCOPED_TRACE(line.substr(0, 60));
        UT_TransformOrder order(trs, rot);
        UT_Matrix4 m = identity4();
        m.xform(order, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                v[9], v[10], v[11], inv);
        for (int i = 0; i < 16; ++i) {
            const double tol = 2e-5 * (1.0 + std::fabs(want[i]));
            EXPECT_NEAR(m.data()[i], want[i], tol) << "element " << i;
        }
        // The const form gives the same matrix and leaves its source alone.
        const UT_Matrix4 id = identity4();
        UT_Matrix4 c = id.xform(order, v[0], v[1], v[2], v[3], v[4], v[5],
                                v[6], v[7], v[8], v[9], v[10], v[11], inv);
        EXPECT_TRUE(c == m);
        EXPECT_TRUE(id == identity4());
        ++rows;
    }
    EXPECT_EQ(rows, 36 * 4 * 2);
}

TEST(UT_Matrix4XformTest, DocumentedPointMappings)
{
    UT_TransformOrder srt("srt", "xyz");
    UT_Matrix4 m = identity4();
    m.xform(srt, 1, 2, 3, 0, 0, 90, 2, 2, 2, 0, 0, 0, 0);
    expectNear(mapPoint(UT_Vector3(1, 0, 0), m), UT_Vector3(1, 4, 3), 1e-5f);
    // The inverse applied after the forward transform undoes it.
    m.xform(srt, 1, 2, 3, 0, 0, 90, 2, 2, 2, 0, 0, 0, 1);
    expectIdentity(m, 1e-5f);

    // A pivot: the rotation turns about (1, 0, 0).
    m = identity4();
    m.xform(srt, 0, 0, 0, 0, 0, 90, 1, 1, 1, 1, 0, 0, 0);
    expectNear(mapPoint(UT_Vector3(1, 0, 0), m), UT_Vector3(1, 0, 0), 1e-6f);
    expectNear(mapPoint(UT_Vector3(0, 0, 0), m), UT_Vector3(1, -1, 0), 1e-6f);
}

TEST(UT_Matrix4XformTest, ZeroScale)
{
    UT_TransformOrder o("srt", "xyz");
    // Forward: all-zero scale factors mean no scaling at all.
    UT_Matrix4 m = identity4();
    m.xform(o, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    expectIdentity(m, 0);
    // Inverse: each zero factor becomes -1e8, a finite stand-in.
    m.xform(o, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(m[0][0], -1e8f);
    EXPECT_FLOAT_EQ(m[1][1], -1e8f);
    EXPECT_FLOAT_EQ(m[2][2], -1e8f);
    // Tiny factors on either side of zero keep their sign.
    m = identity4();
    m.xform(o, 0, 0, 0, 0, 0, 0, 1e-9f, -1e-9f, 0.5f, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(m[0][0], 1e8f);
    EXPECT_FLOAT_EQ(m[1][1], -1e8f);
    EXPECT_FLOAT_EQ(m[2][2], 2.0f);
}

TEST(UT_Matrix4XformTest, XformPartSplitsAtALetter)
{
    UT_TransformOrder o("srt", "xyz"); // letters "pSRTP"
    const float t[3] = {1, 2, 3}, r[3] = {0.1f, 0.2f, 0.3f},
                s[3] = {2, 3, 4}, p[3] = {0.5f, -1, 2};
    auto part = [&](int mask) {
        UT_Matrix4 m = identity4();
        m.xformPart(o, mask, 'T', t[0], t[1], t[2], r[0], r[1], r[2], s[0],
                    s[1], s[2], p[0], p[1], p[2]);
        return m;
    };
    // Before 'T': p, S, R.
    UT_Matrix4 before = identity4();
    before.translate(-p[0], -p[1], -p[2]);
    before = before * identity4().scale(s[0], s[1], s[2]);
    before.rotate(1, r[0]);
    before.rotate(2, r[1]);
    before.rotate(4, r[2]);
    UT_Matrix4 got = part(1);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.data()[i], before.data()[i], 1e-6f);
    // At 'T': the translation only; after: P only.
    got = part(2);
    expectNear(UT_Vector3(got[3][0], got[3][1], got[3][2]),
               UT_Vector3(1, 2, 3), 0);
    got = part(4);
    expectNear(UT_Vector3(got[3][0], got[3][1], got[3][2]),
               UT_Vector3(p[0], p[1], p[2]), 0);
    // The three parts together make the full transform (radians here,
    // degrees for xform).
    UT_Matrix4 all = part(7);
    UT_Matrix4 full = identity4();
    const float k = 57.29577951308232f;
    full.xform(o, t[0], t[1], t[2], r[0] * k, r[1] * k, r[2] * k, s[0], s[1],
               s[2], p[0], p[1], p[2], 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(all.data()[i], full.data()[i], 2e-6f);
}

TEST(UT_Matrix4XformTest, RotatePartSplitsAtAnAxis)
{
    UT_TransformOrder o("trs", "zxy");
    const float rx = 0.3f, ry = -0.7f, rz = 1.1f;
    UT_Matrix4 before = identity4();
    before.rotatePart(o, 1, 'Y', rx, ry, rz); // Z, X
    UT_Matrix4 want = identity4();
    want.rotate(4, rz);
    want.rotate(1, rx);
    EXPECT_TRUE(before == want);
    UT_Matrix4 at = identity4();
    at.rotatePart(o, 2, 'Y', rx, ry, rz);
    EXPECT_TRUE(at == identity4().rotate(2, ry));
    UT_Matrix4 after = identity4();
    after.rotatePart(o, 4, 'Y', rx, ry, rz);
    EXPECT_TRUE(after == identity4());
    UT_Matrix4 all = identity4();
    all.rotatePart(o, 7, 'X', rx, ry, rz);
    const UT_Matrix4 ref = identity4().rotate(rx, ry, rz, o);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(all.data()[i], ref.data()[i], 1e-6f);
}

TEST(UT_Matrix4RotateTest, ThreeAngleFormsAndTheirZeroTests)
{
    UT_TransformOrder o("srt", "yzx");
    const float rx = 0.4f, ry = -1.2f, rz = 2.0f;
    UT_Matrix4 post = identity4();
    post.translate(1, 2, 3);
    const UT_Matrix4 start = post;
    post.rotate(rx, ry, rz, o);
    // prerotate puts the same rotation in front.
    UT_Matrix4 pre = start;
    pre.prerotate(rx, ry, rz, o);
    UT_Matrix4 r = identity4();
    r.rotate(rx, ry, rz, o);
    const UT_Matrix4 wantPost = start * r, wantPre = r * start;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(post.data()[i], wantPost.data()[i], 1e-6f);
        EXPECT_NEAR(pre.data()[i], wantPre.data()[i], 1e-6f);
    }
    const UT_Matrix4 viaConst = start.rotate(rx, ry, rz, o);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(viaConst.data()[i], wantPost.data()[i], 1e-6f);

    // Only an exact zero is skipped by the in-place form; the const form
    // and prerotate skip |angle| ≤ 1e-5.
    UT_Matrix4 tiny = identity4();
    tiny.rotate(0, 1e-6f, 0, o);
    EXPECT_FALSE(tiny == identity4());
    EXPECT_TRUE(identity4().rotate(0, 1e-6f, 0, o) == identity4());
    tiny = identity4();
    tiny.prerotate(0, 1e-6f, 0, o);
    EXPECT_TRUE(tiny == identity4());
}

TEST(UT_Matrix3XformTest, RotateMatchesTheFourByFour)
{
    for (int rot = 0; rot < 6; ++rot) {
        UT_TransformOrder o(0, rot);
        UT_Matrix3 m3;
        m3.identity();
        m3.rotate(0.5f, -0.25f, 1.5f, o);
        UT_Matrix4 m4 = identity4();
        m4.rotate(0.5f, -0.25f, 1.5f, o);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(m3[i][j], m4[i][j]);
        UT_Matrix3 id;
        id.identity();
        const UT_Matrix3 &cid = id;
        const UT_Matrix3 c = cid.rotate(0.5f, -0.25f, 1.5f, o);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.data()[i], m3.data()[i], 1e-6f);
        UT_Matrix3 pre;
        pre.identity();
        pre.prerotate(0.5f, -0.25f, 1.5f, o);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(pre.data()[i], m3.data()[i], 1e-6f);
    }
    // The const 3x3 rotate skips only exact zeros; the in-place prerotate
    // skips angles within 1e-5 of 0.
    UT_Matrix3 id;
    id.identity();
    const UT_Matrix3 &cid = id;
    EXPECT_FALSE(cid.rotate(0, 1e-6f, 0, UT_TransformOrder()) == id);
    UT_Matrix3 inPlace = id;
    inPlace.prerotate(0, 1e-6f, 0, UT_TransformOrder());
    EXPECT_TRUE(inPlace == id);
    inPlace.prerotate(0, 2e-5f, 0, UT_TransformOrder());
    EXPECT_FALSE(inPlace == id);
}

TEST(UT_Matrix3XformTest, TwoDimensionalTransform)
{
    UT_TransformOrder srt("srt", "xyz");
    UT_Matrix3 m;
    m.identity();
    m.xform2D(srt, 1, 2, 90, 2, 3, 0, 0, 0);
    // (1, 0) scaled to (2, 0), turned to (0, 2), moved to (1, 4).
    const UT_Vector3 p = UT_Vector3(1, 0, 1) * m;
    EXPECT_NEAR(p.x(), 1, 1e-6f);
    EXPECT_NEAR(p.y(), 4, 1e-6f);
    EXPECT_NEAR(p.z(), 1, 0);
    m.xform2D(srt, 1, 2, 90, 2, 3, 0, 0, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1 : 0, 1e-6f);

    // Pivot (1, 1) with a quarter turn keeps the pivot in place; every
    // order with a pivot is undone by its inverse.
    for (int t = 0; t < 6; ++t) {
        UT_TransformOrder o(t, 0);
        UT_Matrix3 a;
        a.identity();
        a.xform2D(o, 0.5f, -2, 30, 1.5f, -0.5f, 1, 1, 0);
        if (t == 5) {
            UT_Matrix3 pv;
            pv.identity();
            pv.xform2D(o, 0, 0, 90, 1, 1, 1, 1, 0);
            const UT_Vector3 q = UT_Vector3(1, 1, 1) * pv;
            EXPECT_NEAR(q.x(), 1, 1e-6f);
            EXPECT_NEAR(q.y(), 1, 1e-6f);
        }
        const UT_Matrix3 &ca = a;
        const UT_Matrix3 back =
            ca.xform2D(o, 0.5f, -2, 30, 1.5f, -0.5f, 1, 1, 1);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(back[i][j], i == j ? 1 : 0, 1e-5f) << t;
    }
}

// Every TRS order of the 2D form with a pivot, against T(-p)·C0·...·C4·T(p)
// built with numpy from the order's letters (t = (0.5, -2), r = 30 degrees,
// s = (1.5, -0.5), p = (1, 0.25)). A round trip through the inverse cannot
// tell one order from another; these matrices can.
TEST(UT_Matrix3XformTest, TwoDimensionalTransformInEveryOrder)
{
    struct Case {
        const char *trs;
        double m[9];
    } cases[] = {
        {"trs", {1.2990381, -0.25000001, 0, -0.75000002, -0.4330127, 0, 2.037981, 1.3492786, 1}},
        {"tsr", {1.2990381, 0.75000002, 0, 0.25000001, -0.4330127, 0, -0.21201906, 0.84927856, 1}},
        {"rts", {1.2990381, -0.25000001, 0, -0.75000002, -0.4330127, 0, 0.63846191, 1.6082532, 1}},
        {"rst", {1.2990381, -0.25000001, 0, -0.75000002, -0.4330127, 0, 0.38846191, -1.3917468, 1}},
        {"str", {1.2990381, 0.75000002, 0, 0.25000001, -0.4330127, 0, 1.0714746, -1.8737976, 1}},
        {"srt", {1.2990381, 0.75000002, 0, 0.25000001, -0.4330127, 0, 0.1384619, -2.3917468, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trs);
        // The rotation order does not matter in the plane.
        for (const char *rot : {"xyz", "zyx"}) {
            SCOPED_TRACE(rot);
            UT_Matrix3 m;
            m.identity();
            m.xform2D(UT_TransformOrder(c.trs, rot), 0.5f, -2, 30, 1.5f, -0.5f, 1, 0.25f, 0);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(m.data()[i], c.m[i], 2e-6) << "element " << i;
        }
    }
}
