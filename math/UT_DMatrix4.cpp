// Double-precision 4x4 transform: algebra, inversion, rotation builders and
// the building and decomposition of node transforms.
#include "math/UT_DMatrix4.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <istream>
#include <utility>

#include "math/UT_Matrix3.h"
#include "util/UT_Endian.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

namespace {

// Implements a row-vector 4x4 transform class whose products nearly all run through multiply4.
// Post-multiplying builders put the new factor on the right and the pre- forms on the left, and
// the variants with an out argument share the same helpers. Rotations, stretches and frame
// alignments are built as 3x3 matrices, then widened and multiplied in. xform, xformPart and
// rotatePart walk a transform order slot by slot or letter by letter to compose a node transform.
// explode and explodeWithPivot reverse that composition, the second using xformPart to cancel
// everything except the translation.
const double kDegToRad = 0.017453292519943295;

// out = a·b; out may be a or b.
void multiply4(const UT_DMatrix4 &a, const UT_DMatrix4 &b, UT_DMatrix4 &out)
{
    // The product is gathered in r first. Writing straight into out when it is also a would
    // replace a(0, 0) before r[0][1] has used it.
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) +
                      a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
    std::memcpy(out.data(), r, sizeof(r));
}

// Returns false at the first infinity or NaN among the n doubles starting at e. Both inversion
// methods use it to turn an overflowed result into the singular return code.
bool allFinite(const double *e, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(e[i]))
            return false;
    return true;
}

// Maps an order component to the axis code that rotationMat takes. The translate and scale
// components give 0, which callers use as the sign to skip that slot.
int axisCodeOf(int component)
{
    switch (component) {
    case UT_TransformOrder::ROTATE_X: return 1;
    case UT_TransformOrder::ROTATE_Y: return 2;
    case UT_TransformOrder::ROTATE_Z: return 4;
    default: return 0;
    }
}

// Expects a rotation component: anything other than ROTATE_X or ROTATE_Y returns rz. Callers
// therefore test axisCodeOf for 0 before they ask for an angle.
double angleOf(int component, double rx, double ry, double rz)
{
    return component == UT_TransformOrder::ROTATE_X   ? rx
           : component == UT_TransformOrder::ROTATE_Y ? ry
                                                      : rz;
}

// R = the rotations of the order in slot order, skipping angles whose
// magnitude is at most 1e-5.
UT_DMatrix4 orderRotation(double rx, double ry, double rz,
                          const UT_TransformOrder &order)
{
    UT_DMatrix4 r;
    r.identity();
    // An order has five slots, of which the translate and scale ones are passed over here. As
    // rotate multiplies on the right, slots holding X, Y, Z give Rx·Ry·Rz, so X acts first on a
    // row vector.
    for (int slot = 0; slot < 5; ++slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        if (std::fabs(a) > 1e-5)
            r.rotate(code, a);
    }
    return r;
}

// Multiplies the first three elements of every row by the scales: this =
// this·diag(sx, sy, sz, 1).
void scaleColumns(UT_DMatrix4 &a, double sx, double sy, double sz)
{
    // Row 3 is included, so a translation already in the matrix is scaled too. With a(3, 0) = 5
    // and sx = 2 the stored x translation becomes 10. Column 3 is left alone.
    for (int i = 0; i < 4; ++i) {
        a(i, 0) *= sx;
        a(i, 1) *= sy;
        a(i, 2) *= sz;
    }
}

// Reciprocal of a scale for the inverse transform; tiny scales become
// ±1e10 rather than overflowing.
double inverseScale(double s)
{
    // A scale of 4 gives 0.25. The limits themselves count as tiny, so 1e-10 and 1e-12 both give
    // 1e10, and 0 takes the negative result below because it is not greater than 0.
    if (s > 1e-10 || s < -1e-10)
        return 1.0 / s;
    return s > 0.0 ? 1e10 : -1e10;
}

// Reads and discards one whitespace-delimited word without storing it, so
// that no length limit is needed.
void skipWord(std::istream &is)
{
    is >> std::ws;
    // Peeking before get leaves the delimiter in the stream for the next extraction. At end of
    // input the loop stops without error of its own, and the number read that follows then fails.
    while (is) {
        const int c = is.peek();
        if (c == std::char_traits<char>::eof() || std::isspace(c))
            break;
        is.get();
    }
}

} // namespace

// --- construction and algebra --------------------------------------------

UT_DMatrix4::UT_DMatrix4(const UT_Matrix3 &src)
{
    // identity() supplies row 3 and column 3, which the loop below does not touch; the default
    // constructor would leave them unset.
    identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src(i, j);
}

UT_DMatrix4::UT_DMatrix4(const UT_DMatrix3 &src)
{
    identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src(i, j);
}

UT_DMatrix4::UT_DMatrix4(const UT_Matrix4 &src)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = src(i, j);
}

UT_DMatrix4 &UT_DMatrix4::operator*=(const UT_DMatrix4 &b)
{
    // Passing *this as both operand and destination relies on multiply4 buffering its result. That
    // also makes squaring with a *= a work.
    multiply4(*this, b, *this);
    return *this;
}

void UT_DMatrix4::leftMult(const UT_DMatrix4 &b) { multiply4(b, *this, *this); }

void UT_DMatrix4::transpose(UT_DMatrix4 &out) const
{
    // The copy lets out be this matrix. Without it, out.m[0][1] would be overwritten before
    // out.m[1][0] had read it.
    const UT_DMatrix4 a(*this);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = a.m[j][i];
}

double UT_DMatrix4::coFactor(int row, int col) const
{
    if (row < 0 || row > 3 || col < 0 || col > 3)
        return 0.0;
    // r and c list the rows and columns that remain, in ascending order; removing row 1 leaves r =
    // {0, 2, 3}. The order matters because swapping two entries would flip the sign of the
    // determinant.
    int r[3], c[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != row)
            r[n++] = i;
    for (int j = 0, n = 0; j < 4; ++j)
        if (j != col)
            c[n++] = j;
    // Expansion along the first remaining row. The middle term has its two products exchanged,
    // which takes the place of the minus sign it would otherwise carry.
    const double det =
        m[r[0]][c[0]] * (m[r[1]][c[1]] * m[r[2]][c[2]] -
                         m[r[1]][c[2]] * m[r[2]][c[1]]) +
        m[r[0]][c[1]] * (m[r[1]][c[2]] * m[r[2]][c[0]] -
                         m[r[1]][c[0]] * m[r[2]][c[2]]) +
        m[r[0]][c[2]] * (m[r[1]][c[0]] * m[r[2]][c[1]] -
                         m[r[1]][c[1]] * m[r[2]][c[0]]);
    return ((row + col) & 1) ? -det : det;
}

// Gauss-Jordan elimination that builds the inverse in the space of the matrix itself. Each of the
// four passes picks the largest remaining element, swaps it onto the diagonal, scales its row and
// clears its column. The column swaps at the end undo the row swaps.
int UT_DMatrix4::invert()
{
    // ipiv[k] becomes 1 once column k has served as pivot, and row k, where that pivot was placed,
    // is then left out of the search as well. indxr and indxc remember where each pivot was found
    // and its column.
    int ipiv[4] = {0, 0, 0, 0};
    int indxr[4], indxc[4];
    for (int pass = 0; pass < 4; ++pass) {
        // Starting below zero lets an element of 0 be selected, so an all-zero remainder is caught
        // by the exact test after the search. big stays at -1 when the remaining candidates are
        // all NaN, since those comparisons fail.
        double big = -1.0;
        int irow = 0, icol = 0;
        for (int j = 0; j < 4; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(m[j][k]) > big) {
                        big = std::fabs(m[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 1;
                }
            }
        }
        if (big < 0.0 || m[irow][icol] == 0.0)
            return 1;
        ++ipiv[icol];
        if (irow != icol)
            for (int l = 0; l < 4; ++l)
                std::swap(m[irow][l], m[icol][l]);
        indxr[pass] = irow;
        indxc[pass] = icol;
        const double pivinv = 1.0 / m[icol][icol];
        // The pivot is replaced by 1 before its row is scaled, so its place ends up holding the
        // reciprocal, which belongs to the inverse. For diag(2, 4, 1, 1) the first pivot is 4 and
        // m[1][1] becomes 0.25.
        m[icol][icol] = 1.0;
        for (int l = 0; l < 4; ++l)
            m[icol][l] *= pivinv;
        for (int ll = 0; ll < 4; ++ll) {
            if (ll == icol)
                continue;
            // d must be saved before the element is zeroed. The subtraction then leaves -pivinv·d
            // in that place, the inverse's entry, rather than the 0 that plain elimination would
            // give.
            const double d = m[ll][icol];
            m[ll][icol] = 0.0;
            for (int l = 0; l < 4; ++l)
                m[ll][l] -= m[icol][l] * d;
        }
    }
    // Swapping rows of a matrix swaps the matching columns of its inverse. The swaps must be
    // undone latest first, because each one was made on the result of those before it.
    for (int pass = 3; pass >= 0; --pass)
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 4; ++k)
                std::swap(m[k][indxr[pass]], m[k][indxc[pass]]);
    // A pivot that underflows its reciprocal leaves infinities behind:
    // the matrix is singular for every practical purpose.
    return allFinite(data(), 16) ? 0 : 1;
}

int UT_DMatrix4::invert(UT_DMatrix4 &out) const
{
    // When out is a different matrix, this one keeps its value whatever the result, and a failed
    // inversion leaves the partly eliminated elements in out.
    if (&out != this)
        out = *this;
    return out.invert();
}

int UT_DMatrix4::invertByCofactors(UT_DMatrix4 &out) const
{
    // The determinant is expanded along row 0, with coFactor already supplying the alternating
    // signs.
    double det = 0.0;
    for (int j = 0; j < 4; ++j)
        det += m[0][j] * coFactor(0, j);
    // Written as a negated >= so that a NaN determinant is also rejected. The limit is absolute: a
    // uniform scale of 0.001 has a determinant of 1e-9 and is refused here, although invert() can
    // handle it.
    if (!(std::fabs(det) >= FLT_EPSILON))
        return 1;
    // coFactor keeps reading m while the result is being filled, so r is needed when out is this
    // matrix. The swapped indices (j, i) give the transpose that the adjugate requires. out is
    // assigned after the finite check, which keeps it unchanged on failure.
    UT_DMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = coFactor(j, i) / det;
    if (!allFinite(r.data(), 16))
        return 1;
    out = r;
    return 0;
}

int UT_DMatrix4::invertByCofactors() { return invertByCofactors(*this); }

// --- rotations -----------------------------------------------------------

UT_DMatrix4 UT_DMatrix4::rotationMat(UT_Vector3 &axis, double angle,
                                     int normalizeAxis)
{
    // The axis is passed on by reference, so normalising it changes the caller's vector. Widening
    // the 3x3 result adds no translation.
    return UT_DMatrix4(UT_DMatrix3::rotationMat(axis, angle, normalizeAxis));
}

UT_DMatrix4 UT_DMatrix4::rotationMat(int axisCode, double angle)
{
    return UT_DMatrix4(UT_DMatrix3::rotationMat(axisCode, angle));
}

void UT_DMatrix4::rotate(UT_Vector3 &axis, double angle, int normalizeAxis)
{
    multiply4(*this, rotationMat(axis, angle, normalizeAxis), *this);
}

void UT_DMatrix4::rotate(int axisCode, double angle)
{
    multiply4(*this, rotationMat(axisCode, angle), *this);
}

void UT_DMatrix4::rotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                         UT_DMatrix4 &out) const
{
    multiply4(*this, rotationMat(axis, angle, normalizeAxis), out);
}

void UT_DMatrix4::rotate(int axisCode, double angle, UT_DMatrix4 &out) const
{
    multiply4(*this, rotationMat(axisCode, angle), out);
}

void UT_DMatrix4::prerotate(UT_Vector3 &axis, double angle, int normalizeAxis)
{
    multiply4(rotationMat(axis, angle, normalizeAxis), *this, *this);
}

void UT_DMatrix4::prerotate(int axisCode, double angle)
{
    multiply4(rotationMat(axisCode, angle), *this, *this);
}

void UT_DMatrix4::prerotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                            UT_DMatrix4 &out) const
{
    multiply4(rotationMat(axis, angle, normalizeAxis), *this, out);
}

void UT_DMatrix4::prerotate(int axisCode, double angle,
                            UT_DMatrix4 &out) const
{
    multiply4(rotationMat(axisCode, angle), *this, out);
}

void UT_DMatrix4::rotate(double rx, double ry, double rz,
                         const UT_TransformOrder &order)
{
    // Each step multiplies on the right, so slot order is also the order of application. A small
    // non-zero angle such as 1e-6 is applied here but dropped by the form that writes to out.
    for (int slot = 0; slot < 5; ++slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        if (a != 0.0)
            rotate(code, a);
    }
}

void UT_DMatrix4::rotate(double rx, double ry, double rz,
                         const UT_TransformOrder &order,
                         UT_DMatrix4 &out) const
{
    multiply4(*this, orderRotation(rx, ry, rz, order), out);
}

void UT_DMatrix4::prerotate(double rx, double ry, double rz,
                            const UT_TransformOrder &order)
{
    // The slots run backwards because each prerotate puts its factor on the far left. For X, Y, Z
    // the matrix M becomes Rz·M, then Ry·Rz·M, then Rx·Ry·Rz·M, the same product orderRotation
    // builds.
    for (int slot = 4; slot >= 0; --slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        if (std::fabs(a) > 1e-5)
            prerotate(code, a);
    }
}

void UT_DMatrix4::prerotate(double rx, double ry, double rz,
                            const UT_TransformOrder &order,
                            UT_DMatrix4 &out) const
{
    multiply4(orderRotation(rx, ry, rz, order), *this, out);
}

// --- scale, translate, frames ----------------------------------------------

void UT_DMatrix4::scale(double sx, double sy, double sz, double sw,
                        UT_DMatrix4 &out) const
{
    // Each element depends only on the element at the same position, so out may be this matrix.
    // The fourth factor, sw, scales column 3 here and row 3 in prescale.
    const double s[4] = {sx, sy, sz, sw};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = m[i][j] * s[j];
}

void UT_DMatrix4::prescale(double sx, double sy, double sz, double sw,
                           UT_DMatrix4 &out) const
{
    const double s[4] = {sx, sy, sz, sw};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = m[i][j] * s[i];
}

void UT_DMatrix4::translate(double tx, double ty, double tz)
{
    // Column 3 is read but not written, so the three updates do not disturb one another. In an
    // affine matrix it is (0, 0, 0, 1), and then only row 3 changes: an x translation of 5 moved
    // by tx = 2 becomes 7.
    for (int i = 0; i < 4; ++i) {
        m[i][0] += m[i][3] * tx;
        m[i][1] += m[i][3] * ty;
        m[i][2] += m[i][3] * tz;
    }
}

void UT_DMatrix4::translate(double tx, double ty, double tz,
                            UT_DMatrix4 &out) const
{
    out = *this;
    out.translate(tx, ty, tz);
}

void UT_DMatrix4::pretranslate(double tx, double ty, double tz,
                               UT_DMatrix4 &out) const
{
    const UT_DMatrix4 a(*this);
    out = a;
    // Only row 3 changes. The offset is carried through the existing axes: with row 0 = (2, 0, 0,
    // 0) and tx = 3, the x translation grows by 6.
    for (int j = 0; j < 4; ++j)
        out.m[3][j] = a.m[3][j] + tx * a.m[0][j] + ty * a.m[1][j] +
                      tz * a.m[2][j];
}

void UT_DMatrix4::stretch(UT_Vector3 &dir, double factor, int normalize)
{
    stretch(dir, factor, normalize, *this);
}

void UT_DMatrix4::stretch(UT_Vector3 &dir, double factor, int normalize,
                          UT_DMatrix4 &out) const
{
    // The stretch is made on an identity 3x3 and then multiplied in, so it also acts on the
    // translation in row 3. The in-place form passes *this as out, which multiply4 permits.
    UT_DMatrix3 s;
    s.identity();
    s.stretch(dir, factor, normalize);
    multiply4(*this, UT_DMatrix4(s), out);
}

void UT_DMatrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize)
{
    alignFrames(a1, b1, a2, b2, normalize, *this);
}

void UT_DMatrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize,
                              UT_DMatrix4 &out) const
{
    // Same pattern as stretch: the aligning rotation is built on its own and then applied after
    // the existing transform, which turns the translation row as well.
    UT_DMatrix3 f;
    f.identity();
    f.alignFrames(a1, b1, a2, b2, normalize);
    multiply4(*this, UT_DMatrix4(f), out);
}

// --- transform building ---------------------------------------------------

void UT_DMatrix4::xform(const UT_TransformOrder &order, double tx, double ty,
                        double tz, double rx, double ry, double rz, double sx,
                        double sy, double sz, double px, double py, double pz,
                        int inverse)
{
    // The degrees are kept only for the test that skips unused rotations; the radians are what
    // gets applied, and inverse negates just those.
    const double deg[3] = {rx, ry, rz};
    double rad[3] = {rx * kDegToRad, ry * kDegToRad, rz * kDegToRad};
    if (inverse) {
        tx = -tx;
        ty = -ty;
        tz = -tz;
        for (double &a : rad)
            a = -a;
        sx = inverseScale(sx);
        sy = inverseScale(sy);
        sz = inverseScale(sz);
    }
    const bool pivot = px != 0.0 || py != 0.0 || pz != 0.0;
    if (pivot)
        translate(-px, -py, -pz);
    // The inverse of T(-p)·C1·...·C5·T(p) is T(-p)·C5⁻¹·...·C1⁻¹·T(p). Hence the slots are read
    // from 4 down to 0 with inverted parameters, while the two pivot moves stay as they are.
    for (int n = 0; n < 5; ++n) {
        const int code = order(inverse ? 4 - n : n);
        switch (code) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != 0.0 || ty != 0.0 || tz != 0.0)
                translate(tx, ty, tz);
            break;
        case UT_TransformOrder::SCALE:
            if (sx != 0.0 || sy != 0.0 || sz != 0.0)
                scaleColumns(*this, sx, sy, sz);
            break;
        case UT_TransformOrder::ROTATE_X:
        case UT_TransformOrder::ROTATE_Y:
        case UT_TransformOrder::ROTATE_Z: {
            // Indexing by the difference depends on ROTATE_X, ROTATE_Y and ROTATE_Z having
            // consecutive values in that order. rotatePart relies on the same thing.
            const int i = code - UT_TransformOrder::ROTATE_X;
            if (deg[i] != 0.0)
                rotate(axisCodeOf(code), rad[i]);
            break;
        }
        default:
            break;
        }
    }
    if (pivot)
        translate(px, py, pz);
}

void UT_DMatrix4::xform(const UT_TransformOrder &order, double tx, double ty,
                        double tz, double rx, double ry, double rz, double sx,
                        double sy, double sz, double px, double py, double pz,
                        int inverse, UT_DMatrix4 &out) const
{
    out = *this;
    out.xform(order, tx, ty, tz, rx, ry, rz, sx, sy, sz, px, py, pz, inverse);
}

void UT_DMatrix4::xformPart(const UT_TransformOrder &order, int mask,
                            char which, double tx, double ty, double tz,
                            double rx, double ry, double rz, double sx,
                            double sy, double sz, double px, double py,
                            double pz)
{
    // Each letter is one factor, multiplied in from left to right: p and P move the pivot to the
    // origin and back. Entries must stay in the sequence of the values getTRSOrder returns,
    // because that value is the index.
    static const char *const programs[6] = {"pTRSP", "pTSRP", "pRTSP",
                                            "pRSTP", "pSTRP", "pSRTP"};
    const int k = order.getTRSOrder();
    const char *prog = (k >= 0 && k < 6) ? programs[k] : "TpRPS";
    bool seen = false;
    for (const char *c = prog; *c; ++c) {
        int bit;
        // Letters before which get bit 1, which itself bit 2 and later ones bit 4. For "pTRSP"
        // with 'R', p and T are 1, R is 2, S and P are 4, so mask 5 applies everything except the
        // rotation. A letter not in the program leaves every factor at bit 1.
        if (!seen && *c == which) {
            seen = true;
            bit = 2;
        } else {
            bit = seen ? 4 : 1;
        }
        if (!(mask & bit))
            continue;
        switch (*c) {
        case 'p': translate(-px, -py, -pz); break;
        case 'P': translate(px, py, pz); break;
        case 'T': translate(tx, ty, tz); break;
        // The three rotations count as one letter here, applied in the rotation sequence of order;
        // rotatePart is the one that splits them.
        case 'R': rotate(rx, ry, rz, order); break;
        case 'S': scaleColumns(*this, sx, sy, sz); break;
        default: break;
        }
    }
}

void UT_DMatrix4::rotatePart(const UT_TransformOrder &order, int mask,
                             char which, double rx, double ry, double rz)
{
    static const char *const programs[6] = {"XYZ", "XZY", "YXZ",
                                            "YZX", "ZXY", "ZYX"};
    const int k = order.getRotOrder();
    const char *prog = programs[(k >= 0 && k < 6) ? k : 0];
    bool seen = false;
    for (const char *c = prog; *c; ++c) {
        int bit;
        if (!seen && *c == which) {
            seen = true;
            bit = 2;
        } else {
            bit = seen ? 4 : 1;
        }
        if (!(mask & bit))
            continue;
        const int axis = *c - 'X'; // 0, 1, 2
        const double a = axis == 0 ? rx : (axis == 1 ? ry : rz);
        const int component = UT_TransformOrder::ROTATE_X + axis;
        // The axis is looked up in the slots, so a rotation that the order does not contain is not
        // applied, even though the program string names it.
        for (int slot = 0; slot < 5; ++slot)
            if (order(slot) == component && a != 0.0)
                rotate(axisCodeOf(component), a);
    }
}

// --- decomposition --------------------------------------------------------

int UT_DMatrix4::explode(const UT_TransformOrder &order, UT_Vector3 &r,
                         UT_Vector3 &s, UT_Vector3 &t,
                         UT_Vector3 *shears) const
{
    const UT_DMatrix3 a0(*this);
    UT_DMatrix3 a(a0);
    // Whether scale comes before rotation decides which side it multiplies. S·R scales the rows of
    // the 3x3, R·S its columns, and the transposes in the second case bring the columns into the
    // row form that extractScales is given.
    const int k = order.getTRSOrder();
    const bool scaleFirst = (k == UT_TransformOrder::TSR ||
                             k == UT_TransformOrder::STR ||
                             k == UT_TransformOrder::SRT);
    if (scaleFirst) {
        a.extractScales(s, shears);
    } else {
        // Rotation before scale: the scales are the column lengths.
        a.transpose(a);
        a.extractScales(s, shears);
        a.transpose(a);
    }
    // With the scales taken out, a holds the rotation. This copy is kept for the STR case below,
    // where the translation is followed by the rotation alone.
    const UT_DMatrix3 rot(a);
    if (a.extractAngles(r, order, 0))
        return 1;

    const double t3[3] = {m[3][0], m[3][1], m[3][2]};
    float out[3];
    UT_DMatrix3 xt;
    // What follows the translation in the order determines what has to be undone. After T come
    // both R and S for TRS and TSR, only R for STR and only S for RTS. In RST and SRT the
    // translation is last, so row 3 already is t.
    switch (k) {
    case UT_TransformOrder::TRS:
    case UT_TransformOrder::TSR:
        // t·A0 = row 3, solved as the column system A0ᵀ·t = row 3.
        a0.transpose(xt);
        if (!xt.solve(t3[0], t3[1], t3[2], out))
            t.assign(out[0], out[1], out[2]);
        break;
    case UT_TransformOrder::STR:
        rot.transpose(xt);
        if (!xt.solve(t3[0], t3[1], t3[2], out))
            t.assign(out[0], out[1], out[2]);
        break;
    case UT_TransformOrder::RTS:
        // Each component was multiplied by its scale after the move: a row 3 x value of 6 with
        // s[0] = 2 gives t.x = 3.
        t.assign(float(t3[0] / s[0]), float(t3[1] / s[1]),
                 float(t3[2] / s[2]));
        break;
    default:
        t.assign(float(t3[0]), float(t3[1]), float(t3[2]));
        break;
    }
    return 0;
}

int UT_DMatrix4::explodeWithPivot(const UT_TransformOrder &order,
                                  UT_Vector3 &r, UT_Vector3 &s, UT_Vector3 &t,
                                  const UT_Vector3 &pivot,
                                  UT_Vector3 *shears) const
{
    if (explode(order, r, s, t, shears))
        return 1;
    // Reversing the order, negating the angles and inverting the scales describes the inverse of
    // each factor. The pivot does not affect the 3x3 part, so r and s from explode stay valid and
    // only t has to be found again.
    UT_TransformOrder rev(order);
    rev.reverse();
    const double isx = 1.0 / s.x(), isy = 1.0 / s.y(), isz = 1.0 / s.z();
    // Write this as T(-p)·A·T·B·T(p), with A before and B after the translation. The first
    // xformPart gives A⁻¹·T(p), and multiplying by this leaves T·B·T(p). The second appends
    // T(-p)·B⁻¹, so only T remains and its row 3 is t.
    UT_DMatrix4 l;
    l.identity();
    l.xformPart(rev, 4, 'T', 0, 0, 0, -r.x(), -r.y(), -r.z(), isx, isy, isz,
                pivot.x(), pivot.y(), pivot.z());
    l *= *this;
    l.xformPart(rev, 1, 'T', 0, 0, 0, -r.x(), -r.y(), -r.z(), isx, isy, isz,
                pivot.x(), pivot.y(), pivot.z());
    t.assign(float(l.m[3][0]), float(l.m[3][1]), float(l.m[3][2]));
    return 0;
}

void UT_DMatrix4::extractRotation(UT_Matrix3 &out) const
{
    // Subtracting the image of the origin removes the translation and leaves the images of the
    // three unit axes.
    const UT_Vector3 origin = UT_Vector3(0, 0, 0) * *this;
    UT_Vector3 x = UT_Vector3(1, 0, 0) * *this - origin;
    UT_Vector3 y = UT_Vector3(0, 1, 0) * *this - origin;
    UT_Vector3 z = UT_Vector3(0, 0, 1) * *this - origin;
    x.normalize();
    y.normalize();
    z.normalize();
    out.identity();
    const UT_Vector3 zero(0, 0, 0);
    int missing = 0;
    if (x == zero) {
        // A single missing axis is rebuilt as the cross product of the other two, in cyclic order
        // so that the frame stays right-handed.
        x = cross(y, z);
        x.normalize();
        ++missing;
    }
    if (y == zero) {
        y = cross(z, x);
        y.normalize();
        ++missing;
    } else if (x.length2() > 0.0) {
        // Removes from y its part along x, so shear ends up in y while x keeps its direction. For
        // x = (1, 0, 0) and y = (0.6, 0.8, 0), k is 0.6 and y becomes (0, 1, 0) once normalised.
        const double k = y.dot(x) / x.dot(x);
        y = UT_Vector3(float(y.x() - x.x() * k), float(y.y() - x.y() * k),
                       float(y.z() - x.z() * k));
        y.normalize();
    }
    if (z == zero)
        ++missing;
    // Two missing axes, or axes that collapse onto one line, leave no
    // rotation to extract.
    if (missing > 1 || !(x.length2() > 0.0) || !(y.length2() > 0.0))
        return;
    // The source frame is the world x and y axes, so the result has x, y and their cross product
    // as rows. z itself is not passed on, which means a mirrored z axis does not show in the
    // result.
    UT_Vector3 wx(1, 0, 0), wy(0, 1, 0);
    out.alignFrames(wx, wy, x, y, 0);
}

void UT_DMatrix4::instanceTransform(UT_DMatrix4 &out, const UT_Vector3 &t,
                                    const UT_Vector3 &dir, double scale,
                                    const UT_Vector3 *up,
                                    const UT_Quaternion *rot2,
                                    const UT_Vector3 *offset,
                                    const UT_Quaternion *rot)
{
    UT_DMatrix3 o;
    const double n2 = rot ? rot->norm2() : 0.0;
    // A quaternion of nearly zero norm holds no usable orientation, so it is treated like a null
    // rot and the direction vectors decide instead.
    if (rot && (n2 < -1e-5 || n2 > 1e-5)) {
        rot->getRotationMatrix(o);
        if (rot2) {
            UT_DMatrix3 r2;
            rot2->getRotationMatrix(r2);
            o *= r2;
        }
        // Only this branch applies scale itself; the other one hands it to instanceRotation.
        // Scaling before the widening keeps it out of row 3 and column 3.
        for (int i = 0; i < 9; ++i)
            o.data()[i] *= scale;
    } else {
        UT_DMatrix3::instanceRotation(o, dir, scale, up, rot2);
    }
    static const UT_Vector3 zeroOffset(0, 0, 0);
    const UT_Vector3 &off = offset ? *offset : zeroOffset;
    out = UT_DMatrix4(o);
    // The offset is added in world axes, unaffected by orientation and scale. Converting to double
    // before the sum avoids rounding it to float.
    out.m[3][0] = double(t.x()) + off.x();
    out.m[3][1] = double(t.y()) + off.y();
    out.m[3][2] = double(t.z()) + off.z();
}

// --- stored form ----------------------------------------------------------

int UT_DMatrix4::load(std::istream &is, int binary)
{
    if (!binary) {
        is >> *this;
        return (is.rdstate() != std::ios::goodbit) ? -1 : 0;
    }
    static const char tag[] = "UT_DMatrix4";
    // The size leaves out the terminating zero, so exactly the 11 tag characters are read and
    // compared, with no string terminator needed.
    char word[sizeof(tag) - 1];
    is.read(word, sizeof(word));
    if (!is || std::memcmp(word, tag, sizeof(word)) != 0)
        return -1;
    // The elements go to a temporary first, so a short or failed binary read leaves the matrix as
    // it was.
    double v[16];
    if (!UTread(is, v, 16))
        return -1;
    std::memcpy(m, v, sizeof(v));
    return 0;
}

// --- free operators -------------------------------------------------------

UT_DMatrix4 operator*(const UT_DMatrix4 &a, const UT_DMatrix4 &b)
{
    UT_DMatrix4 r;
    multiply4(a, b, r);
    return r;
}

UT_DMatrix4 operator+(const UT_DMatrix4 &a, const UT_DMatrix4 &b)
{
    // r starts with unset elements; that is fine because the loop writes all sixteen.
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = a.data()[i] + b.data()[i];
    return r;
}

UT_DMatrix4 operator-(const UT_DMatrix4 &a, const UT_DMatrix4 &b)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = a.data()[i] - b.data()[i];
    return r;
}

UT_DMatrix4 operator+(const UT_DMatrix4 &a, const UT_Vector4 &v)
{
    UT_DMatrix4 r;
    // v[i] goes to a whole row: v = (1, 2, 3, 4) adds 1 to the four elements of row 0 and 4 to
    // those of row 3.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = a(i, j) + v[i];
    return r;
}

UT_DMatrix4 operator+(const UT_Vector4 &v, const UT_DMatrix4 &a)
{
    return a + v;
}

UT_DMatrix4 operator-(const UT_DMatrix4 &a, const UT_Vector4 &v)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = a(i, j) - v[i];
    return r;
}

UT_DMatrix4 operator-(const UT_Vector4 &v, const UT_DMatrix4 &a)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = v[i] - a(i, j);
    return r;
}

UT_DMatrix4 operator+(const UT_DMatrix4 &a, double k)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = a.data()[i] + k;
    return r;
}

UT_DMatrix4 operator-(double k, const UT_DMatrix4 &a)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = k - a.data()[i];
    return r;
}

UT_DMatrix4 operator*(const UT_DMatrix4 &a, double k)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = a.data()[i] * k;
    return r;
}

UT_DMatrix4 operator/(double k, const UT_DMatrix4 &a)
{
    UT_DMatrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = k / a.data()[i];
    return r;
}

std::istream &operator>>(std::istream &is, UT_DMatrix4 &m)
{
    skipWord(is);
    // Extraction stops at the first failure, and by then the elements read earlier have already
    // replaced those in m, unlike the binary path of load.
    for (int i = 0; i < 16 && is; ++i)
        is >> m.data()[i];
    return is;
}
