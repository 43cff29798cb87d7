#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include "util/UT_Endian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

// Fills m with 10·r + c so every element tells where it came from.
void fillCoded(UT_MatrixF &m)
{
    for (int r = m.getRowLow(); r <= m.getRowHigh(); ++r)
        for (int c = m.getColLow(); c <= m.getColHigh(); ++c)
            m(r, c) = float(10 * r + c);
}

void setRows(UT_MatrixF &m, const std::vector<std::vector<float>> &rows)
{
    int r = m.getRowLow();
    for (const auto &row : rows) {
        int c = m.getColLow();
        for (float v : row)
            m(r, c++) = v;
        ++r;
    }
}

} // namespace

TEST(UT_MatrixFTest, RangesRebaseAndContiguousRows)
{
    UT_MatrixF m(1, 3, 1, 3);
    EXPECT_EQ(m.rows(), 3);
    EXPECT_EQ(m.stride(), 3);
    EXPECT_TRUE(m.isOwned());
    fillCoded(m);
    // Rows are contiguous: (1, 3) is followed directly by (2, 1).
    EXPECT_EQ(&m(1, 3) + 1, &m(2, 1));
    const float *first = &m(1, 1);
    m.rebase(0, 0);
    EXPECT_EQ(m.getRowHigh(), 2);
    EXPECT_EQ(m.getColHigh(), 2);
    EXPECT_EQ(&m(0, 0), first);
    EXPECT_EQ(m(0, 0), 11.0f);
    EXPECT_EQ(m(2, 2), 33.0f);

    UT_MatrixF e;
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.getRowHigh(), -1);
    EXPECT_EQ(e.getColHigh(), -1);
    EXPECT_EQ(e.normFrobenius(), 0.0f);
    EXPECT_EQ(e.norm1(), 0.0f);
    EXPECT_EQ(e.normInf(), 0.0f);

    // Renumbering a matrix without storage, or viewing one, moves only the
    // numbering: it stays without storage (a biased null pointer would make
    // it claim storage it does not have).
    UT_MatrixF renumbered, view;
    renumbered.rebase(1, 1);
    view.alias(1, 1, e);
    for (const UT_MatrixF *m : {&renumbered, &view}) {
        SCOPED_TRACE(m == &view ? "alias" : "rebase");
        EXPECT_TRUE(m->isEmpty());
        EXPECT_EQ(m->rows(), 0);
        EXPECT_EQ(m->getRowLow(), 1);
    }
}

TEST(UT_MatrixFTest, ResizeKeepsOverlapAndLowerBounds)
{
    struct Case {
        int rows, cols;
    } cases[] = {{2, 2}, {4, 5}, {3, 1}, {1, 4}};
    for (const Case &k : cases) {
        UT_MatrixF m(2, 4, -1, 1);
        fillCoded(m);
        EXPECT_EQ(m.resize(k.rows, k.cols), 2 + k.rows - 1);
        EXPECT_EQ(m.getRowLow(), 2);
        EXPECT_EQ(m.getColLow(), -1);
        EXPECT_EQ(m.getColHigh(), -1 + k.cols - 1);
        for (int r = 2; r < 2 + std::min(k.rows, 3); ++r)
            for (int c = -1; c < -1 + std::min(k.cols, 3); ++c)
                EXPECT_EQ(m(r, c), float(10 * r + c)) << k.rows << "x" << k.cols;
    }
    UT_MatrixF m(1, 3, 1, 3);
    EXPECT_EQ(m.resize(0, 5), -1);
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.getRowHigh(), -1);
    // Without storage the block is made at the current lower bounds.
    EXPECT_EQ(m.resize(2, 3), 1);
    EXPECT_EQ(m.columns(), 3);
}

TEST(UT_MatrixFTest, ViewsShareStorage)
{
    UT_MatrixF m(1, 3, 1, 3);
    fillCoded(m);

    UT_MatrixF sub;
    sub.subMatrix(m, 2, 3, 2, 3);
    EXPECT_FALSE(sub.isOwned());
    EXPECT_EQ(sub.getRowLow(), 1);
    EXPECT_EQ(sub.getRowHigh(), 2);
    EXPECT_EQ(sub(1, 1), 22.0f);
    EXPECT_EQ(sub(2, 2), 33.0f);
    sub(1, 2) = -5.0f;
    EXPECT_EQ(m(2, 3), -5.0f);

    UT_MatrixF al;
    al.alias(0, 4, m);
    EXPECT_EQ(al.getRowHigh(), 2);
    EXPECT_EQ(al.getColHigh(), 6);
    EXPECT_EQ(&al(0, 4), &m(1, 1));
    EXPECT_EQ(&al(2, 6), &m(3, 3));

    float data[12];
    for (int i = 0; i < 12; ++i)
        data[i] = float(i);
    UT_MatrixF w;
    // Two rows of three columns inside rows of four floats.
    EXPECT_EQ(w.wrapData(data, 5, 6, 0, 2, 4), 2);
    EXPECT_EQ(w(1, 1), 0.0f);
    EXPECT_EQ(w(2, 3), 6.0f);
    EXPECT_EQ(w.wrapData(data, 0, 3, 0, 2), 4);
    EXPECT_EQ(w(4, 3), 11.0f);

    // wrap takes a pointer already biased for base[r·cols + c].
    UT_MatrixF w2;
    w2.wrap(0, 2, 0, 3, data);
    EXPECT_EQ(w2(0, 0), 0.0f);
    EXPECT_EQ(w2(1, 0), 4.0f);
    EXPECT_EQ(w2(2, 3), 11.0f);
    EXPECT_FALSE(w2.isOwned());
}

TEST(UT_MatrixFTest, AssignmentKeepsLowerBounds)
{
    UT_MatrixF src(1, 2, 1, 3);
    fillCoded(src);
    UT_MatrixF dst(0, 0, 5, 5);
    dst = src;
    EXPECT_EQ(dst.getRowLow(), 0);
    EXPECT_EQ(dst.getRowHigh(), 1);
    EXPECT_EQ(dst.getColLow(), 5);
    EXPECT_EQ(dst.getColHigh(), 7);
    EXPECT_EQ(dst(0, 5), 11.0f);
    EXPECT_EQ(dst(1, 7), 23.0f);

    // Same extents: values copied into the existing view storage.
    float data[6] = {};
    UT_MatrixF view;
    view.wrapData(data, 1, 2, 1, 3);
    view = src;
    EXPECT_FALSE(view.isOwned());
    EXPECT_EQ(data[5], 23.0f);
}

TEST(UT_MatrixFTest, AppendColumnAndRow)
{
    UT_MatrixF m(1, 2, 1, 2);
    fillCoded(m);
    m.appendColumn(nullptr);
    EXPECT_EQ(m.getColHigh(), 3);
    EXPECT_EQ(m(1, 1), 11.0f);
    EXPECT_EQ(m(2, 2), 22.0f);
    EXPECT_EQ(m(1, 3), 0.0f);
    EXPECT_EQ(m(2, 3), 0.0f);
    // Indexed by column number: entry 0 is never read.
    const float values[] = {99.0f, 7.0f, 8.0f, 9.0f};
    m.appendRow(values);
    EXPECT_EQ(m.getRowHigh(), 3);
    EXPECT_EQ(m(3, 1), 7.0f);
    EXPECT_EQ(m(3, 2), 8.0f);
    EXPECT_EQ(m(3, 3), 9.0f);
    EXPECT_EQ(m(2, 1), 21.0f);
    const float col[] = {99.0f, 1.0f, 2.0f, 3.0f};
    m.appendColumn(col);
    EXPECT_EQ(m(1, 4), 1.0f);
    EXPECT_EQ(m(3, 4), 3.0f);
    EXPECT_EQ(m(3, 3), 9.0f);
}

TEST(UT_MatrixFTest, LoadTextAndBinary)
{
    {
        UT_MatrixF m(1, 2, 1, 2);
        std::istringstream is("1 2 1 2\n 1.5 -2 3e2 4 ");
        EXPECT_EQ(m.load(is, 0), 0);
        EXPECT_EQ(m(1, 1), 1.5f);
        EXPECT_EQ(m(1, 2), -2.0f);
        EXPECT_EQ(m(2, 1), 300.0f);
        EXPECT_EQ(m(2, 2), 4.0f);
    }
    {
        // End of file met while reading the last number counts as failure.
        UT_MatrixF m(1, 2, 1, 2);
        std::istringstream is("1 2 1 2 1 2 3 4");
        EXPECT_EQ(m.load(is, 0), -1);
        EXPECT_EQ(m(2, 2), 4.0f);
    }
    std::ostringstream os;
    const int bounds[4] = {1, 2, 1, 2};
    const float vals[4] = {1.0f, -2.5f, 3.0f, 1e-3f};
    UTwrite(os, bounds, 4);
    UTwrite(os, vals, 4);
    const std::string bin = os.str();
    ASSERT_EQ(bin.size(), 32u);
    EXPECT_EQ(bin.substr(0, 4), std::string("\0\0\0\1", 4));
    // The elements are big-endian IEEE floats after the 16 bytes of bounds:
    // -2.5 is C0 20 00 00.
    EXPECT_EQ(bin.substr(20, 4), std::string("\xc0\x20\0\0", 4));
    {
        // Written by hand: bounds 1 1 1 2, then 1.0 (3F 80 00 00) and -2.5.
        const std::string hand("\0\0\0\1\0\0\0\1\0\0\0\1\0\0\0\2"
                               "\x3f\x80\0\0\xc0\x20\0\0",
                               24);
        UT_MatrixF m(1, 1, 1, 2);
        std::istringstream is(hand);
        EXPECT_EQ(m.load(is, 1), 0);
        EXPECT_EQ(m(1, 1), 1.0f);
        EXPECT_EQ(m(1, 2), -2.5f);
    }
    {
        UT_MatrixF m(1, 2, 1, 2);
        std::istringstream is(bin);
        EXPECT_EQ(m.load(is, 1), 0);
        EXPECT_EQ(m(1, 2), -2.5f);
        EXPECT_EQ(m(2, 2), 1e-3f);
    }

    // Failures: truncated data, bounds other than the storage was made for
    // (which would address outside it), garbage text.
    struct Bad {
        const char *what;
        std::string data;
        int binary;
    } bad[] = {
        {"truncated binary", bin.substr(0, 27), 1},
        {"truncated bounds", bin.substr(0, 10), 1},
        {"text bounds too big", "1 200000 1 2 1 2 3 4 ", 0},
        {"text lower bounds moved", "0 1 0 1 1 2 3 4 ", 0},
        {"text garbage", "1 2 1 2 1 x 3 4 ", 0},
        {"empty", "", 0},
    };
    for (const Bad &b : bad) {
        UT_MatrixF m(1, 2, 1, 2);
        std::istringstream is(b.data);
        EXPECT_EQ(m.load(is, b.binary), -1) << b.what;
        EXPECT_EQ(m.getRowHigh(), 2) << b.what;
    }
    std::string bigBounds = bin;
    bigBounds[7] = 100; // rowHigh = 100
    UT_MatrixF m(1, 2, 1, 2);
    std::istringstream is(bigBounds);
    EXPECT_EQ(m.load(is, 1), -1);
}

TEST(UT_MatrixFTest, ElementwiseOperations)
{
    UT_MatrixF a(1, 2, 1, 3), b(1, 2, 1, 3);
    fillCoded(a);
    fillCoded(b);
    a.addScaled(b, -2.0f);
    EXPECT_EQ(a(2, 3), -23.0f);
    a.setScaled(b, 0.5f);
    EXPECT_EQ(a(1, 2), 6.0f);
    a.negate();
    EXPECT_EQ(a(1, 2), -6.0f);

    UT_MatrixF id(0, 2, 0, 2);
    fillCoded(id);
    id.identity();
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c)
            EXPECT_EQ(id(r, c), r == c ? 1.0f : 0.0f);

    // A tall view: the diagonal ends at the last column, so the element
    // (3, 3) past the view's columns, which belongs to the parent, is left.
    UT_MatrixF parent(1, 3, 1, 3), tall;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            parent(r, c) = 5.0f;
    tall.subMatrix(parent, 1, 3, 1, 2);
    tall.identity();
    const float wantParent[3][3] = {{1, 0, 5}, {0, 1, 5}, {0, 0, 5}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(parent(r, c), wantParent[r - 1][c - 1]) << r << "," << c;

    UT_VectorF u(1, 2), v(1, 3), wrong(0, 2);
    u(1) = 1.0f;
    u(2) = 2.0f;
    v(1) = 1.0f;
    v(2) = 0.0f;
    v(3) = -1.0f;
    a.zero();
    a.addOuterProduct(3.0f, u, v);
    EXPECT_EQ(a(2, 1), 6.0f);
    EXPECT_EQ(a(2, 3), -6.0f);
    a.addOuterProduct(3.0f, u, wrong);
    EXPECT_EQ(a(2, 1), 6.0f);

    UT_MatrixF two(1, 2, 1, 2);
    setRows(two, {{1, 2}, {3, 4}});
    float c = std::cos(0.3f), s = std::sin(0.3f);
    two.rotateRows(c, s);
    EXPECT_FLOAT_EQ(two(1, 1), 1 * c - 3 * s);
    EXPECT_FLOAT_EQ(two(2, 2), 4 * c + 2 * s);
    setRows(two, {{1, 2}, {3, 4}});
    two.rotateCols(c, s);
    EXPECT_FLOAT_EQ(two(1, 1), 1 * c - 2 * s);
    EXPECT_FLOAT_EQ(two(2, 2), 4 * c + 3 * s);
}

TEST(UT_MatrixFTest, ProductsAndTranspose)
{
    UT_MatrixF a(1, 2, 1, 3), b(1, 3, 1, 2), r(1, 2, 1, 2);
    setRows(a, {{1, 2, 3}, {4, 5, 6}});
    setRows(b, {{7, 8}, {9, 10}, {11, 12}});
    r.zero();
    a.multiply(b, r);
    EXPECT_EQ(r(1, 1), 58.0f);
    EXPECT_EQ(r(1, 2), 64.0f);
    EXPECT_EQ(r(2, 1), 139.0f);
    EXPECT_EQ(r(2, 2), 154.0f);

    UT_MatrixF l(1, 3, 1, 3);
    b.multiplyLeft(a, r); // r = a·b again
    EXPECT_EQ(r(2, 2), 154.0f);
    a.multiplyLeft(b, l); // l = b·a
    EXPECT_EQ(l(1, 1), 39.0f);
    EXPECT_EQ(l(3, 3), 105.0f);

    // Mismatched numbering or extents: nothing happens.
    UT_MatrixF r0(0, 1, 0, 1);
    r0.zero();
    a.multiply(b, r0);
    EXPECT_EQ(r0(0, 0), 0.0f);
    UT_MatrixF bad(1, 3, 1, 3);
    bad.zero();
    a.multiply(b, bad);
    EXPECT_EQ(bad(1, 1), 0.0f);

    UT_MatrixF t(1, 3, 1, 2);
    a.transpose(t);
    EXPECT_EQ(t(3, 1), 3.0f);
    EXPECT_EQ(t(1, 2), 4.0f);
    UT_MatrixF tbad(1, 2, 1, 3);
    tbad.zero();
    a.transpose(tbad);
    EXPECT_EQ(tbad(1, 1), 0.0f);
    UT_MatrixF sq(1, 2, 1, 2);
    setRows(sq, {{1, 2}, {3, 4}});
    sq.transpose(sq);
    EXPECT_EQ(sq(1, 2), 3.0f);
    EXPECT_EQ(sq(2, 1), 2.0f);

    UT_VectorF x(1, 3), y(1, 2), xr(1, 2), yr(1, 3);
    x(1) = 1;
    x(2) = -1;
    x(3) = 2;
    a.colVecMultStrict(x, y);
    EXPECT_EQ(y(1), 5.0f);
    EXPECT_EQ(y(2), 11.0f);
    UT_VectorF y0(0, 1);
    y0.zero();
    a.colVecMultStrict(x, y0);
    EXPECT_EQ(y0(0), 0.0f);
    // colVecMult stores from y's own lower index.
    a.colVecMult(x, y0);
    EXPECT_EQ(y0(0), 5.0f);
    EXPECT_EQ(y0(1), 11.0f);
    xr(1) = 1;
    xr(2) = 2;
    a.rowVecMult(xr, yr);
    EXPECT_EQ(yr(1), 9.0f);
    EXPECT_EQ(yr(3), 15.0f);
}

TEST(UT_MatrixFTest, NormsAndRowDistance)
{
    UT_MatrixF v(1, 1, 1, 2);
    setRows(v, {{3, 4}});
    EXPECT_EQ(v.normFrobenius(), 5.0f);
    UT_MatrixF m(1, 2, 1, 2);
    setRows(m, {{1, -2}, {3, 4}});
    EXPECT_EQ(m.norm1(), 6.0f);
    EXPECT_EQ(m.normInf(), 7.0f);

    UT_MatrixF d(1, 2, 1, 3);
    setRows(d, {{0, 0, 10}, {3, 4, 10}});
    EXPECT_EQ(d.rowDistance(1, 2), 5.0f);
    EXPECT_EQ(d.rowDistance(1, 2, 2, 3), 4.0f);
    EXPECT_EQ(d.rowDistance(1, 2, 3, 2), 0.0f);
}

// Products, vector products, norms and transpose of matrices numbered from
// neither 0 nor 1: every index is absolute. Expected values from numpy on
// the same 2x3 and 3x2 arrays (a @ b, a @ x, x @ a, the norms, a.T).
TEST(UT_MatrixFTest, ProductsOverShiftedRanges)
{
    UT_MatrixF a(2, 3, -1, 1), b(2, 4, -1, 0), r(2, 3, -1, 0);
    setRows(a, {{1.5f, -2, 3}, {0.25f, 4, -1}});
    setRows(b, {{2, -1}, {0.5f, 3}, {-4, 1}});
    r.zero();
    a.multiply(b, r);
    const float ab[2][2] = {{-10, -4.5f}, {6.5f, 10.75f}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(testing::Message() << "ab " << i << "," << j);
            EXPECT_FLOAT_EQ(r(2 + i, -1 + j), ab[i][j]);
        }
    UT_MatrixF ba(2, 4, -1, 1);
    ba.zero();
    a.multiplyLeft(b, ba); // ba = b·a, 3x3
    EXPECT_FLOAT_EQ(ba(2, -1), 2.75f);
    EXPECT_FLOAT_EQ(ba(3, 0), 11.0f);
    EXPECT_FLOAT_EQ(ba(4, 1), -13.0f);
    EXPECT_FLOAT_EQ(ba(4, -1), -5.75f);

    // colVecMult: x over its own range 5..7, y stored from its low index 0.
    UT_VectorF x(5, 7), y(0, 1);
    x(5) = 1;
    x(6) = -2;
    x(7) = 0.5f;
    a.colVecMult(x, y);
    EXPECT_FLOAT_EQ(y(0), 7.0f);
    EXPECT_FLOAT_EQ(y(1), -8.25f);

    UT_VectorF xr(2, 3), yr(-1, 1);
    xr(2) = 3;
    xr(3) = -1;
    a.rowVecMult(xr, yr);
    const float xa[3] = {4.25f, -10, 10};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(testing::Message() << "xa " << j);
        EXPECT_FLOAT_EQ(yr(-1 + j), xa[j]);
    }

    EXPECT_NEAR(a.normFrobenius(), 5.6844085f, 1e-6);
    EXPECT_FLOAT_EQ(a.norm1(), 6.0f);
    EXPECT_FLOAT_EQ(a.normInf(), 6.5f);

    UT_MatrixF t(-1, 1, 2, 3);
    a.transpose(t);
    EXPECT_EQ(t(1, 2), 3.0f);
    EXPECT_EQ(t(-1, 3), 0.25f);
}
