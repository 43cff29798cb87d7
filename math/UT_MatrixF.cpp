/*
 * Stores and computes with a dense float matrix through a biased base pointer, so looking up an
 * element needs no subtraction of the lower bounds. Methods that replace the storage or the view
 * first release what the matrix held, then set bounds, stride, offset and base together, because
 * element access relies on these agreeing. Base plus offset is the address of the first element,
 * and for an owned matrix also the address to free. Loops over the inclusive bounds run zero times
 * for an empty matrix. Products, distances and norms accumulate in double and round to float once
 * at the end.
 */
#include "math/UT_MatrixF.h"

#include "util/UT_Endian.h"
#include "math/UT_VectorF.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>

UT_MatrixF::UT_MatrixF()
{
    setEmpty();
}

UT_MatrixF::UT_MatrixF(int rowLow, int rowHigh, int colLow, int colHigh)
{
    // init begins by releasing the current storage, so the owned flag and base must hold defined
    // values first; otherwise free could receive an indeterminate pointer.
    setEmpty();
    init(rowLow, rowHigh, colLow, colHigh);
}

UT_MatrixF::~UT_MatrixF()
{
    freeStorage();
}

// Only resets the fields and releases nothing, so an owned block has to be freed before this runs.
// The high bounds of -1 make rows() and columns() come out as 0.
void
UT_MatrixF::setEmpty()
{
    myRowLow = 0;
    myRowHigh = -1;
    myColLow = 0;
    myColHigh = -1;
    myBase = nullptr;
    myNCols = 0;
    myOffset = 0;
    myOwned = 0;
}

void
UT_MatrixF::freeStorage()
{
    // Undoes the bias to recover the address malloc returned. A view has myOwned 0, so its storage
    // is left to its owner. The reset that follows makes a repeated call harmless.
    if (myOwned && myBase)
        std::free(myBase + myOffset);
    setEmpty();
}

void
UT_MatrixF::clear()
{
    freeStorage();
}

void
UT_MatrixF::init(int rowLow, int rowHigh, int colLow, int colHigh)
{
    freeStorage();
    int nr = rowHigh - rowLow + 1;
    int nc = colHigh - colLow + 1;
    // An empty range or a failed allocation leaves the matrix empty with bounds 0..-1, not with
    // the requested ones; callers can tell by the null base.
    if (nr <= 0 || nc <= 0)
        return;
    float *block = static_cast<float *>(
        std::malloc(sizeof(float) * size_t(nr) * size_t(nc)));
    if (!block)
        return;
    myRowLow = rowLow;
    myRowHigh = rowHigh;
    myColLow = colLow;
    myColHigh = colHigh;
    myNCols = nc;
    // Bias that puts (rowLow, colLow) on the first float of the block. For rows 1..3 and columns
    // 1..4 the offset is 4·1 + 1 = 5, so (1, 1) is base[5] = block[0] and (3, 4) is base[16] =
    // block[11], the last of 12.
    myOffset = nc * rowLow + colLow;
    myBase = block - myOffset;
    myOwned = 1;
}

int
UT_MatrixF::resize(int nrows, int ncols)
{
    if (nrows <= 0 || ncols <= 0) {
        freeStorage();
        return -1;
    }
    // Saved because freeStorage resets the bounds to 0..-1 before the new ones are set.
    int rl = myRowLow;
    int cl = myColLow;
    if (!myBase) {
        init(rl, rl + nrows - 1, cl, cl + ncols - 1);
        return myRowHigh;
    }
    // The new block is obtained while the old one still exists, both to copy from it and so that a
    // failed allocation leaves the matrix unchanged and returns the old rowHigh.
    float *block = static_cast<float *>(
        std::malloc(sizeof(float) * size_t(nrows) * size_t(ncols)));
    if (!block)
        return myRowHigh;
    int keepRows = nrows < rows() ? nrows : rows();
    int keepCols = ncols < columns() ? ncols : columns();
    // Copied row by row because the old and new strides can differ.
    for (int r = 0; r < keepRows; ++r)
        std::memcpy(block + size_t(r) * ncols, row(rl + r) + cl,
                    sizeof(float) * size_t(keepCols));
    // For a view this drops only the reference: the matrix ends up owning a separate copy, and the
    // storage it looked into keeps its contents.
    freeStorage();
    myRowLow = rl;
    myRowHigh = rl + nrows - 1;
    myColLow = cl;
    myColHigh = cl + ncols - 1;
    myNCols = ncols;
    myOffset = ncols * rl + cl;
    myBase = block - myOffset;
    myOwned = 1;
    return myRowHigh;
}

void
UT_MatrixF::wrap(int rowLow, int rowHigh, int colLow, int colHigh,
                 float *base)
{
    // Also clears myOwned, which stays 0 here, so the caller's storage is never freed by this
    // matrix.
    freeStorage();
    myRowLow = rowLow;
    myRowHigh = rowHigh;
    myColLow = colLow;
    myColHigh = colHigh;
    myNCols = colHigh - colLow + 1;
    myOffset = myNCols * rowLow + colLow;
    myBase = base;
}

int
UT_MatrixF::wrapData(float *data, int rowLow, int rowHigh, int colLow,
                     int colHigh, int stride)
{
    freeStorage();
    // The range arguments only supply counts: rows 0..2 become 1..3, and data[0] is (1, 1)
    // whatever rowLow and colLow were.
    myRowLow = 1;
    myRowHigh = rowHigh - rowLow + 1;
    myColLow = 1;
    myColHigh = colHigh - colLow + 1;
    myNCols = stride == -1 ? myColHigh : stride;
    // With both lower bounds 1, stride·rowLow + colLow reduces to stride + 1.
    myOffset = myNCols + 1;
    myBase = data - myOffset;
    return myRowHigh;
}

void
UT_MatrixF::alias(int rowLow, int colLow, const UT_MatrixF &m)
{
    // Aliasing itself must not go through freeStorage, which would release the very block to be
    // viewed; renumbering gives the same result and keeps ownership.
    if (&m == this) {
        rebase(rowLow, colLow);
        return;
    }
    // A view of a matrix without storage has none either.
    float *start = m.myBase ? m.myBase + m.myOffset : nullptr;
    int rh = rowLow + m.rows() - 1;
    int ch = colLow + m.columns() - 1;
    // The source's stride is kept rather than its column count, so a view of a submatrix still
    // steps over the parent's full rows.
    int stride = m.myNCols;
    freeStorage();
    myRowLow = rowLow;
    myRowHigh = rh;
    myColLow = colLow;
    myColHigh = ch;
    myNCols = stride;
    myOffset = stride * rowLow + colLow;
    myBase = start ? start - myOffset : nullptr;
}

void
UT_MatrixF::subMatrix(const UT_MatrixF &m, int r0, int r1, int c0, int c1)
{
    // An owned matrix cannot become a view of its own block.
    if (&m == this && myOwned)
        return;
    // r0 and c0 are in m's own numbering. With m over 1..4 by 1..4, r0 = 2 and c0 = 3 give base +
    // 11, which is the seventh float of the block. Start and stride are read before freeStorage
    // because m may be this matrix when it is a view, and the release would reset them.
    float *start = m.myBase + (r0 * m.myNCols + c0);
    int stride = m.myNCols;
    freeStorage();
    myRowLow = 1;
    myRowHigh = r1 - r0 + 1;
    myColLow = 1;
    myColHigh = c1 - c0 + 1;
    myNCols = stride;
    myOffset = stride + 1;
    myBase = start - myOffset;
}

void
UT_MatrixF::rebase(int rowLow, int colLow)
{
    // Without storage only the numbering moves: a biased null pointer would
    // make the matrix look as if it had storage.
    float *start = myBase ? myBase + myOffset : nullptr;
    // The high bounds move by the same shift as the low ones, so they must be updated while the
    // old low bounds are still there: 1..3 rebased to 0 gives 3 + (0 - 1) = 2.
    myRowHigh += rowLow - myRowLow;
    myColHigh += colLow - myColLow;
    myRowLow = rowLow;
    myColLow = colLow;
    // Recomputed together with the base so that base plus offset still gives the original start,
    // which an owned matrix needs when it is freed.
    myOffset = myNCols * rowLow + colLow;
    myBase = start ? start - myOffset : nullptr;
}

UT_MatrixF &
UT_MatrixF::operator=(const UT_MatrixF &m)
{
    if (&m == this)
        return *this;
    // With equal extents the existing storage is reused, so assigning to a view writes through to
    // the storage it looks into. With different extents the view is detached and the matrix gets
    // its own block.
    if (rows() != m.rows() || columns() != m.columns() || !myBase) {
        int rl = myRowLow;
        int cl = myColLow;
        freeStorage();
        myRowLow = rl;
        myColLow = cl;
        if (m.rows() <= 0 || m.columns() <= 0) {
            setEmpty();
            return *this;
        }
        init(rl, rl + m.rows() - 1, cl, cl + m.columns() - 1);
        if (!myBase)
            return *this;
    }
    int nr = rows();
    int nc = columns();
    // Strides can differ, so rows are copied one at a time; memmove allows for a source row and a
    // target row that overlap in shared storage.
    for (int r = 0; r < nr; ++r)
        std::memmove(row(myRowLow + r) + myColLow,
                     m.row(m.myRowLow + r) + m.myColLow,
                     sizeof(float) * size_t(nc));
    return *this;
}

void
UT_MatrixF::appendColumn(const float *values)
{
    // An empty matrix has 0 rows, so resize returns -1 and the matrix stays empty. Otherwise, with
    // rows 1..3, values[1] to values[3] are read and values[0] is not.
    if (resize(rows(), columns() + 1) < myRowLow)
        return;
    for (int r = myRowLow; r <= myRowHigh; ++r)
        (*this)(r, myColHigh) = values ? values[r] : 0.0f;
}

void
UT_MatrixF::appendRow(const float *values)
{
    // Likewise a matrix with no columns stays empty, since resize rejects a zero count.
    if (resize(rows() + 1, columns()) < myRowLow)
        return;
    for (int c = myColLow; c <= myColHigh; ++c)
        (*this)(myRowHigh, c) = values ? values[c] : 0.0f;
}

void
UT_MatrixF::readElements(std::istream &is)
{
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            is >> (*this)(r, c);
}

int
UT_MatrixF::load(std::istream &is, int binary)
{
    int bounds[4];
    if (binary) {
        if (!UTread(is, bounds, 4))
            return -1;
    } else {
        for (int &b : bounds)
            is >> b;
        if (!is)
            return -1;
    }
    // The storage is kept, so only the bounds it was made for can be read
    // into it; anything else would address outside the block.
    if (bounds[0] != myRowLow || bounds[1] != myRowHigh ||
        bounds[2] != myColLow || bounds[3] != myColHigh)
        return -1;
    if (binary) {
        // Read per row because in a view the stride can exceed the column count, and the floats in
        // between belong to the parent. A failure partway leaves the earlier rows already
        // overwritten.
        for (int r = myRowLow; r <= myRowHigh; ++r) {
            if (columns() > 0 && !UTread(is, row(r) + myColLow, columns()))
                return -1;
        }
        return 0;
    }
    readElements(is);
    // Requires every state bit clear, end-of-file included, so the text form needs some character,
    // such as a newline, after its last number.
    return is.rdstate() == std::ios::goodbit ? 0 : -1;
}

void
UT_MatrixF::zero()
{
    // Goes element by element because the rows of a view need not be contiguous; a single fill
    // would also clear the parent's columns between them.
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            (*this)(r, c) = 0.0f;
}

void
UT_MatrixF::identity()
{
    zero();
    // The diagonal stops at the last row or column, whichever comes first:
    // past it (i, i) is outside the matrix, in a parent's or foreign
    // storage.
    for (int i = myRowLow; i <= myRowHigh; ++i)
        if (i >= myColLow && i <= myColHigh)
            (*this)(i, i) = 1.0f;
}

void
UT_MatrixF::negate()
{
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            (*this)(r, c) = -(*this)(r, c);
}

void
UT_MatrixF::addScaled(const UT_MatrixF &b, float s)
{
    // b must cover this matrix's index ranges, as nothing checks it. b may be this matrix itself,
    // since each element is read before it is written.
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            (*this)(r, c) = float(double((*this)(r, c)) + double(s) * b(r, c));
}

void
UT_MatrixF::setScaled(const UT_MatrixF &b, float s)
{
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            (*this)(r, c) = float(double(s) * b(r, c));
}

void
UT_MatrixF::addOuterProduct(float s, const UT_VectorF &u, const UT_VectorF &v)
{
    if (u.getLow() != myRowLow || u.getHigh() != myRowHigh ||
        v.getLow() != myColLow || v.getHigh() != myColHigh)
        return;
    for (int r = myRowLow; r <= myRowHigh; ++r) {
        double su = double(s) * u(r);
        for (int c = myColLow; c <= myColHigh; ++c)
            (*this)(r, c) = float((*this)(r, c) + su * v(c));
    }
}

void
UT_MatrixF::rotateRows(float c, float s)
{
    if (!myBase)
        return;
    for (int j = myColLow; j <= myColHigh; ++j) {
        // Both old values are taken before either is written, because the second result still
        // needs the original a. With c = 0 and s = 1 the first row becomes -b and the last becomes
        // a.
        double a = (*this)(myRowLow, j);
        double b = (*this)(myRowHigh, j);
        (*this)(myRowLow, j) = float(a * c - b * s);
        (*this)(myRowHigh, j) = float(b * c + a * s);
    }
}

void
UT_MatrixF::rotateCols(float c, float s)
{
    if (!myBase)
        return;
    for (int i = myRowLow; i <= myRowHigh; ++i) {
        double a = (*this)(i, myColLow);
        double b = (*this)(i, myColHigh);
        (*this)(i, myColLow) = float(a * c - b * s);
        (*this)(i, myColHigh) = float(b * c + a * s);
    }
}

// result = l·r where all three share their lower bounds. The result is
// accumulated in double per element, so it must not be one of the operands.
static void
multiplyInto(const UT_MatrixF &l, const UT_MatrixF &r, UT_MatrixF &result)
{
    // Only the same object is detected here; the caller must also keep result from being a view
    // that shares elements with an operand.
    if (&result == &l || &result == &r)
        return;
    if (l.getRowLow() != r.getRowLow() || l.getColLow() != r.getColLow() ||
        l.getRowLow() != result.getRowLow() ||
        l.getColLow() != result.getColLow())
        return;
    if (l.columns() != r.rows() || result.rows() != l.rows() ||
        result.columns() != r.columns())
        return;
    int rl = l.getRowLow();
    int cl = l.getColLow();
    // The inner index counts from 0 because l's columns and r's rows may be numbered differently:
    // with rows from 0 and columns from 1, column 1 of l pairs with row 0 of r.
    int inner = l.columns();
    for (int i = result.getRowLow(); i <= result.getRowHigh(); ++i) {
        const float *li = l.row(i);
        for (int j = result.getColLow(); j <= result.getColHigh(); ++j) {
            double sum = 0.0;
            for (int k = 0; k < inner; ++k)
                sum += double(li[cl + k]) * r(rl + k, j);
            result(i, j) = float(sum);
        }
    }
}

void
UT_MatrixF::multiply(const UT_MatrixF &b, UT_MatrixF &result) const
{
    multiplyInto(*this, b, result);
}

void
UT_MatrixF::multiplyLeft(const UT_MatrixF &b, UT_MatrixF &result) const
{
    multiplyInto(b, *this, result);
}

void
UT_MatrixF::rowVecMult(const UT_VectorF &x, UT_VectorF &y) const
{
    // x is indexed by row number and y by column number. They must be distinct vectors, since y is
    // written while x is still being read for later columns.
    for (int j = myColLow; j <= myColHigh; ++j) {
        double sum = 0.0;
        for (int i = myRowLow; i <= myRowHigh; ++i)
            sum += double(x(i)) * (*this)(i, j);
        y(j) = float(sum);
    }
}

void
UT_MatrixF::colVecMult(const UT_VectorF &x, UT_VectorF &y) const
{
    // The length of x, not the column count, decides how many columns take part, starting at
    // colLow. An x over 0..2 therefore pairs x(0) with column 1 of a matrix numbered from 1.
    int n = x.length();
    int xl = x.getLow();
    int yi = y.getLow();
    for (int i = myRowLow; i <= myRowHigh; ++i, ++yi) {
        const float *ri = row(i) + myColLow;
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += double(ri[k]) * x(xl + k);
        y(yi) = float(sum);
    }
}

void
UT_MatrixF::colVecMultStrict(const UT_VectorF &x, UT_VectorF &y) const
{
    // The same vector for x and y is refused because y(i) is stored while later rows still need
    // the old x.
    if (x.getLow() != myColLow || x.getHigh() != myColHigh ||
        y.getLow() != myRowLow || y.getHigh() != myRowHigh || &x == &y)
        return;
    for (int i = myRowLow; i <= myRowHigh; ++i) {
        double sum = 0.0;
        for (int j = myColLow; j <= myColHigh; ++j)
            sum += double((*this)(i, j)) * x(j);
        y(i) = float(sum);
    }
}

void
UT_MatrixF::transpose(UT_MatrixF &result) const
{
    if (result.myRowLow != myColLow || result.myRowHigh != myColHigh ||
        result.myColLow != myRowLow || result.myColHigh != myRowHigh)
        return;
    if (&result == this) {
        // Square with equal ranges: swap across the diagonal.
        UT_MatrixF &m = result;
        // Starting at r + 1 visits each off-diagonal pair once; covering the full row would swap
        // every pair twice and restore the original.
        for (int r = myRowLow; r <= myRowHigh; ++r)
            for (int c = r + 1; c <= myColHigh; ++c) {
                float t = m(r, c);
                m(r, c) = m(c, r);
                m(c, r) = t;
            }
        return;
    }
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c)
            result(c, r) = (*this)(r, c);
}

float
UT_MatrixF::rowDistance(int r1, int r2, int c0, int c1) const
{
    // -1 is a marker for the default, so it cannot name an actual column numbered -1.
    if (c0 == -1)
        c0 = myColLow;
    if (c1 == -1)
        c1 = myColHigh;
    double sum = 0.0;
    for (int c = c0; c <= c1; ++c) {
        double d = double((*this)(r1, c)) - (*this)(r2, c);
        sum += d * d;
    }
    return float(std::sqrt(sum));
}

float
UT_MatrixF::normFrobenius() const
{
    // Squares are summed in double so they do not overflow float: 1e30 squared is 1e60, beyond
    // float's range, while the root fits again.
    double sum = 0.0;
    for (int r = myRowLow; r <= myRowHigh; ++r)
        for (int c = myColLow; c <= myColHigh; ++c) {
            double v = (*this)(r, c);
            sum += v * v;
        }
    return float(std::sqrt(sum));
}

float
UT_MatrixF::norm1() const
{
    // Starting at 0 makes an empty matrix yield 0. For rows (1, -2) and (3, 4) the column sums are
    // 4 and 6, so the result is 6.
    double best = 0.0;
    for (int c = myColLow; c <= myColHigh; ++c) {
        double sum = 0.0;
        for (int r = myRowLow; r <= myRowHigh; ++r)
            sum += std::fabs(double((*this)(r, c)));
        if (sum > best)
            best = sum;
    }
    return float(best);
}

float
UT_MatrixF::normInf() const
{
    // The same scheme by rows: for (1, -2) and (3, 4) the sums are 3 and 7, giving 7.
    double best = 0.0;
    for (int r = myRowLow; r <= myRowHigh; ++r) {
        double sum = 0.0;
        for (int c = myColLow; c <= myColHigh; ++c)
            sum += std::fabs(double((*this)(r, c)));
        if (sum > best)
            best = sum;
    }
    return float(best);
}
