/*
 * Evaluates tensor-product spline surfaces: points, derivatives, normals, curvature, arc length
 * and interpolated attributes, for rational and non-rational control hulls. A public call first
 * turns index positions or 0..1 parameters into knot values, then takes the u and v basis values
 * of one span and sums control points fetched with wrapping. The myRational flag picks between a
 * plain weighted sum and the quotient rule, so checkRational has to run after control point
 * weights change. Loading goes in stages: both bases before the vertices, optional trim profiles
 * after them, and a validity check that also sets the flag.
 */
#include "geo/GEO_SplineSurface.h"

#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "util/UT_ErrorManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <istream>
#include <string>

namespace {

// The tables use this fixed stride whatever order the surface has, so derivative d of basis
// function j sits at d * SS_W + j. It also bounds the derivative orders that the evaluators
// accept.
const int SS_W = GB_Basis::theMaxOrder; // width of the basis tables

inline int ssWrap(int i, int n, int wrapped)
{
    // With n = 5, index 7 becomes 2 and -1 becomes 4. An unwrapped direction or an empty count
    // returns i unchanged, so callers still have to check the range.
    if (!wrapped || n <= 0)
        return i;
    i %= n;
    // The remainder keeps the sign of i, so a negative one needs n added to land in 0..n-1.
    return i < 0 ? i + n : i;
}

// n made unit length unless it is tiny or already unit.
inline void ssNormalize(UT_Vector3 &n)
{
    // A vector whose squared length is below FLT_MIN keeps its value, which avoids dividing by
    // zero; callers can therefore get a zero vector back where the surface has no normal.
    float l2 = n.x() * n.x() + n.y() * n.y() + n.z() * n.z();
    if (l2 >= FLT_MIN && l2 != 1.0f) {
        float l = std::sqrt(l2);
        n.assign(n.x() / l, n.y() / l, n.z() / l);
    }
}

// Cross product of the x, y and z parts; w is ignored, so the arguments have to be Cartesian
// vectors and not weighted ones.
inline UT_Vector3 ssCross(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return UT_Vector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                      a.x() * b.y() - a.y() * b.x());
}

} // namespace

// -- Cache matrix ---------------------------------------------------------------------

void
GEO_CachedPointMatrix::resize(unsigned rows, unsigned cols)
{
    myRows.resize(rows);
    for (auto &r : myRows)
        r.resize(cols);
}

// -- Construction -------------------------------------------------------------------------

GEO_SplineSurface::GEO_SplineSurface(GEO_Detail *owner) : GEO_Hull(owner), myRational(0) {}

GEO_SplineSurface::~GEO_SplineSurface() {}

const UT_Vector4 &
GEO_SplineSurface::ctl(int row, int col) const
{
    // Stands in for a control vertex that is out of range or has no point. Its weight of 1 means
    // that such a vertex still counts in the rational denominators built from ctl().
    static const UT_Vector4 theOrigin(0, 0, 0, 1);
    int rows = int(getNumRows()), cols = int(getNumCols());
    // Wrapping comes before the range test, so a span that runs past the seam of a closed
    // direction picks up the first rows or columns again, while an open direction falls through to
    // the origin.
    row = ssWrap(row, rows, isWrappedV());
    col = ssWrap(col, cols, isWrappedU());
    if (row < 0 || row >= rows || col < 0 || col >= cols)
        return theOrigin;
    const GEO_Vertex &v = (*this)(unsigned(row), unsigned(col));
    return v.getPt() ? v.getPt()->getPos() : theOrigin;
}

// -- Element queries ----------------------------------------------------------------------

GB_Element *
GEO_SplineSurface::subElement(int i) const
{
    if (!myProfiles || i < 0 || unsigned(i) >= myProfiles->numPrimitives())
        return nullptr;
    return myProfiles->basePrimitive(unsigned(i));
}

int
GEO_SplineSurface::numSubElements() const
{
    return myProfiles ? int(myProfiles->numProfileCurves()) : 0;
}

int
GEO_SplineSurface::isDegenerate() const
{
    // Each basis is checked against the vertex count of its own direction: u runs along the
    // columns and v along the rows. A missing basis counts as degenerate.
    if (!myUBasis || !myVBasis)
        return 1;
    if (!myUBasis->isValid(int(getNumCols()), isWrappedU()))
        return 1;
    if (!myVBasis->isValid(int(getNumRows()), isWrappedV()))
        return 1;
    return 0;
}

void
GEO_SplineSurface::replacePointRef(GB_Element *a, GB_Element *)
{
    // The references stay; a point's weight may have changed.
    for (unsigned r = 0; r < getNumRows(); r++)
        for (unsigned c = 0; c < getNumCols(); c++)
            if ((*this)(r, c).getPt() == a)
                checkRational(1);
}

void
GEO_SplineSurface::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    GEO_Hull::copyPrimitive(src, mapOffset);
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(&src);
    // The base class copies the hull; the spline data follows only when the source is a spline
    // surface too. Copying from itself is skipped.
    if (s && s != this)
        copySplineData(*s);
}

void
GEO_SplineSurface::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    GEO_Hull::copyPrimitiveOffset(src, pointOffset);
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(&src);
    if (s && s != this)
        copySplineData(*s);
}

bool
GEO_SplineSurface::emptyForReuse()
{
    // The profile test comes first, so a surface that holds trim profiles is refused before the
    // base class has emptied anything.
    if (hasProfiles() || !GEO_Hull::emptyForReuse())
        return false;
    myRational = 0;
    return true;
}

GEO_Primitive *
GEO_SplineSurface::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Hull::copy(preserveShared);
    // The cast yields null both for a failed base copy and for another type, so p is then returned
    // without spline data.
    if (auto *s = dynamic_cast<GEO_SplineSurface *>(p))
        s->copySplineData(*this);
    return p;
}

// -- Basis values ---------------------------------------------------------------------------

int
GEO_SplineSurface::computeBasis(float u, float v, float *uValues, float *vValues, int &firstRow,
                                int &firstCol, int du, int dv, int uHint, int vHint) const
{
    return computeBasisDefault(u, v, uValues, vValues, firstRow, firstCol, du, dv, uHint, vHint);
}

int
GEO_SplineSurface::computeBasisTables(float u, float v, float *uTable, float *vTable,
                                      int &firstRow, int &firstCol, int du, int dv, int uHint,
                                      int vHint) const
{
    // A derivative order of SS_W or more would write past tables of SS_W rows, so it is refused
    // before anything is stored.
    if (du < 0 || dv < 0 || du >= SS_W || dv >= SS_W)
        return -1;
    for (int d = 0; d <= du; d++) {
        // The row is cleared first so that entries which the basis does not fill read as zero.
        for (int j = 0; j < SS_W; j++)
            uTable[d * SS_W + j] = 0;
        // Every derivative order is evaluated at the same u with the same hint, so firstCol names
        // the same span on each pass and one value serves the whole table.
        if (computeUBasis(u, uTable + d * SS_W, firstCol, d, uHint) < 0)
            return -1;
    }
    for (int d = 0; d <= dv; d++) {
        for (int j = 0; j < SS_W; j++)
            vTable[d * SS_W + j] = 0;
        if (computeVBasis(v, vTable + d * SS_W, firstRow, d, vHint) < 0)
            return -1;
    }
    return 0;
}

// Fills one row of basis values per direction, for derivative du in u and dv in v. The u side sets
// firstCol and the v side firstRow; a failure in u returns before the v outputs are written.
int
GEO_SplineSurface::computeBasisDefault(float u, float v, float *uValues, float *vValues,
                                       int &firstRow, int &firstCol, int du, int dv, int uHint,
                                       int vHint) const
{
    if (computeUBasis(u, uValues, firstCol, du, uHint) < 0)
        return -1;
    if (computeVBasis(v, vValues, firstRow, dv, vHint) < 0)
        return -1;
    return 0;
}

// -- Evaluation -----------------------------------------------------------------------------

int
GEO_SplineSurface::evaluateSpline(float u, float v, UT_Vector4 &pos, int du, int dv, int uHint,
                                  int vHint) const
{
    // Derivatives of a rational surface need all the lower orders as well, so they go to the
    // quotient rule. A rational position and every non-rational request are handled here with a
    // single row of basis values per direction.
    if (myRational && (du || dv))
        return evaluateRational(u, v, pos, du, dv, uHint, vHint);
    // Cleared ahead of the checks, so a failed call leaves a zero vector, which
    // evaluateSmoothNormal then carries into its result.
    pos.assign(0, 0, 0, 0);
    if (du < 0 || dv < 0 || du >= SS_W || dv >= SS_W || !myUBasis || !myVBasis)
        return -1;
    float Nu[SS_W], Nv[SS_W];
    int fr, fc;
    if (computeBasis(u, v, Nu, Nv, fr, fc, du, dv, uHint, vHint) < 0)
        return -1;
    int pu = getUOrder(), pv = getVOrder();
    // Each control row is first summed in u, and the row sums are then blended in v. The points
    // enter unweighted because checkRational has made their weights equal, which would cancel in
    // the quotient.
    if (!myRational) {
        for (int i = 0; i < pv; i++) {
            float row[4] = {0, 0, 0, 0};
            for (int j = 0; j < pu; j++) {
                const UT_Vector4 &P = ctl(fr + i, fc + j);
                for (int q = 0; q < 4; q++)
                    row[q] += Nu[j] * P[q];
            }
            for (int q = 0; q < 4; q++)
                pos[q] += Nv[i] * row[q];
        }
        return 0;
    }
    // Control points hold Cartesian x, y and z with the weight beside them, so each is multiplied
    // by its weight here and the sum divided by the summed weights. With basis values 0.5 and 0.5,
    // weights 1 and 3 and x of 0 and 4, the sum is 6, den is 2 and x comes out as 3.
    float den = 0;
    for (int i = 0; i < pv; i++) {
        float row[4] = {0, 0, 0, 0}, rw = 0;
        for (int j = 0; j < pu; j++) {
            const UT_Vector4 &P = ctl(fr + i, fc + j);
            float nw = Nu[j] * P.w();
            rw += nw;
            // The loop includes q = 3, so the resulting w is the weighted mean of the weights and
            // not the denominator: weights 1 and 3 at equal basis values give (0.5 + 4.5) / 2 =
            // 2.5.
            for (int q = 0; q < 4; q++)
                row[q] += nw * P[q];
        }
        den += Nv[i] * rw;
        for (int q = 0; q < 4; q++)
            pos[q] += Nv[i] * row[q];
    }
    // A zero weight sum leaves the undivided sum in pos, and the call still reports success.
    if (den != 0)
        for (int q = 0; q < 4; q++)
            pos[q] /= den;
    return 0;
}

int
GEO_SplineSurface::evaluateRational(float u, float v, UT_Vector4 &pos, int du, int dv,
                                    int uHint, int vHint) const
{
    // With A(k, l) the rates of the weighted point sum and W(k, l) those of
    // the weight sum, S = A / W and the quotient rule gives S(k, l) from
    // the lower rates. The weighted sums' own rates are not the surface's:
    // wherever the weights vary they point off the surface.
    pos.assign(0, 0, 0, 0);
    // The bounds keep du and dv inside the SS_W by SS_W arrays below, of which only the corner up
    // to [du][dv] is initialised and used.
    if (du < 0 || dv < 0 || du >= SS_W || dv >= SS_W || !myUBasis || !myVBasis)
        return -1;
    float tu[SS_W * SS_W], tv[SS_W * SS_W];
    int fr, fc;
    if (computeBasisTables(u, v, tu, tv, fr, fc, du, dv, uHint, vHint) < 0)
        return -1;
    int pu = getUOrder(), pv = getVOrder();
    UT_Vector4 A[SS_W][SS_W], S[SS_W][SS_W];
    float W[SS_W][SS_W];
    for (int k = 0; k <= du; k++)
        for (int l = 0; l <= dv; l++) {
            A[k][l].assign(0, 0, 0, 0);
            W[k][l] = 0;
        }
    // The u sums of a control row are formed once per derivative order k and then spread over all
    // v orders l, so the control points are not fetched again for each pair of orders.
    for (int i = 0; i < pv; i++) {
        UT_Vector4 rowA[SS_W];
        float rowW[SS_W];
        for (int k = 0; k <= du; k++) {
            rowA[k].assign(0, 0, 0, 0);
            rowW[k] = 0;
            for (int j = 0; j < pu; j++) {
                const UT_Vector4 &P = ctl(fr + i, fc + j);
                float nw = tu[k * SS_W + j] * P.w();
                rowW[k] += nw;
                for (int q = 0; q < 4; q++)
                    rowA[k][q] += nw * P[q];
            }
        }
        for (int l = 0; l <= dv; l++) {
            float nv = tv[l * SS_W + i];
            if (nv == 0)
                continue;
            for (int k = 0; k <= du; k++) {
                W[k][l] += nv * rowW[k];
                for (int q = 0; q < 4; q++)
                    A[k][l][q] += nv * rowA[k][q];
            }
        }
    }
    // No division is possible, so the raw weighted sum is handed back as a success, as
    // evaluateSpline does for a position.
    if (W[0][0] == 0) {
        pos = A[du][dv];
        return 0;
    }
    // The order matters: S[k][l] subtracts terms built from S at lower k or l, which this nesting
    // has already filled. For du = dv = 1 the last step is S11 = (A11 - W01 S10 - W10 S01 - W11
    // S00) / W00.
    for (int k = 0; k <= du; k++)
        for (int l = 0; l <= dv; l++) {
            UT_Vector4 s = A[k][l];
            for (int j = 1; j <= l; j++) {
                float c = GBbinomial(l, j) * W[0][j];
                for (int q = 0; q < 4; q++)
                    s[q] -= c * S[k][l - j][q];
            }
            for (int i = 1; i <= k; i++) {
                float c = GBbinomial(k, i);
                for (int q = 0; q < 4; q++)
                    s[q] -= c * W[i][0] * S[k - i][l][q];
                for (int j = 1; j <= l; j++) {
                    float c2 = c * GBbinomial(l, j) * W[i][j];
                    for (int q = 0; q < 4; q++)
                        s[q] -= c2 * S[k - i][l - j][q];
                }
            }
            for (int q = 0; q < 4; q++)
                S[k][l][q] = s[q] / W[0][0];
        }
    pos = S[du][dv];
    return 0;
}

int
GEO_SplineSurface::evaluateSplineWithAttributes(float u, float v, UT_Vector4 &pos,
                                                GB_AttributeData &values,
                                                const GB_AttribOffsetList &list, int du, int dv,
                                                int uHint, int vHint) const
{
    int res = evaluateSpline(u, v, pos, du, dv, uHint, vHint);
    // The listed values are cleared even when the position failed, so an early return leaves zeros
    // and not values from an earlier call.
    if (values.data())
        values.setFloats(0, list);
    if (res < 0 || !values.data() || !list.entries())
        return res;
    // Chooses where the attributes are read from, the vertices or their points. The weight comes
    // from the point in both cases.
    int vertexList = list.isVertexList();
    int pu = getUOrder(), pv = getVOrder();
    const int rows = int(getNumRows()), cols = int(getNumCols());
    // The value block of the control vertex in row r0 + i and column
    // c0 + j of the span, or null when it has no point or no values.
    auto source = [&](int r0, int c0, int i, int j, float &w) -> const GB_AttributeData * {
        const int r = ssWrap(r0 + i, rows, isWrappedV());
        const int c = ssWrap(c0 + j, cols, isWrappedU());
        if (r < 0 || r >= rows || c < 0 || c >= cols)
            return nullptr;
        const GEO_Vertex &vx = (*this)(unsigned(r), unsigned(c));
        if (!vx.getPt())
            return nullptr;
        const GB_AttributeData &src = vertexList ? vx.getData() : vx.getPt()->getData();
        w = vx.getPt()->getPos().w();
        return src.data() ? &src : nullptr;
    };
    if (myRational && (du || dv)) {
        // The same quotient rule on every listed value: the weight sums'
        // rates once, then each value on its own, so the tables stay on
        // the stack.
        float tu[SS_W * SS_W], tv[SS_W * SS_W];
        // The tables are computed again because evaluateSpline does not hand its own back.
        int fr, fc;
        if (computeBasisTables(u, v, tu, tv, fr, fc, du, dv, uHint, vHint) < 0)
            return -1;
        float W[SS_W][SS_W];
        for (int k = 0; k <= du; k++)
            for (int l = 0; l <= dv; l++)
                W[k][l] = 0;
        for (int i = 0; i < pv; i++)
            for (int j = 0; j < pu; j++) {
                float w = 0;
                // A vertex without a point or values is left out of the weight sums here and out
                // of the value sums below, so numerator and denominator cover the same vertices.
                if (!source(fr, fc, i, j, w))
                    continue;
                for (int k = 0; k <= du; k++)
                    for (int l = 0; l <= dv; l++)
                        W[k][l] += tu[k * SS_W + j] * tv[l * SS_W + i] * w;
            }
        const float w00 = W[0][0];
        for (int e = 0; e < list.entries(); e++) {
            float A[SS_W][SS_W], S[SS_W][SS_W];
            for (int k = 0; k <= du; k++)
                for (int l = 0; l <= dv; l++)
                    A[k][l] = 0;
            for (int i = 0; i < pv; i++)
                for (int j = 0; j < pu; j++) {
                    float w = 0;
                    const GB_AttributeData *src = source(fr, fc, i, j, w);
                    if (!src)
                        continue;
                    const float x = *src->floatAt(list(e)) * w;
                    for (int k = 0; k <= du; k++)
                        for (int l = 0; l <= dv; l++)
                            A[k][l] += tu[k * SS_W + j] * tv[l * SS_W + i] * x;
                }
            for (int k = 0; k <= du; k++)
                for (int l = 0; l <= dv; l++) {
                    float s = A[k][l];
                    if (w00 != 0) {
                        // Subtracts every lower-order term of the product rule. The pair i = j = 0
                        // is skipped because it is the unknown S[k][l] itself, multiplied by w00,
                        // which the division then isolates. For k = 1, l = 0 this gives S10 = (A10
                        // - W10 S00) / W00.
                        for (int i = 0; i <= k; i++)
                            for (int j = 0; j <= l; j++)
                                if (i || j)
                                    s -= GBbinomial(k, i) * GBbinomial(l, j) * W[i][j] *
                                         S[k - i][l - j];
                        s /= w00;
                    }
                    S[k][l] = s;
                }
            *values.floatAt(list(e)) = S[du][dv];
        }
        return res;
    }
    float Nu[SS_W], Nv[SS_W];
    int fr, fc;
    if (computeBasis(u, v, Nu, Nv, fr, fc, du, dv, uHint, vHint) < 0)
        return -1;
    float den = 0;
    for (int i = 0; i < pv; i++)
        for (int j = 0; j < pu; j++) {
            // The indices are wrapped here and not through ctl(), since the vertex itself is
            // needed for its attribute data, and an index still out of range is skipped.
            int r = ssWrap(fr + i, int(getNumRows()), isWrappedV());
            int c = ssWrap(fc + j, int(getNumCols()), isWrappedU());
            if (r < 0 || r >= int(getNumRows()) || c < 0 || c >= int(getNumCols()))
                continue;
            const GEO_Vertex &vx = (*this)(unsigned(r), unsigned(c));
            if (!vx.getPt())
                continue;
            float b = Nu[j] * Nv[i];
            if (myRational)
                b *= vx.getPt()->getPos().w();
            den += b;
            const GB_AttributeData &src = vertexList ? vx.getData() : vx.getPt()->getData();
            if (src.data())
                values.addScaled(src, list, b);
        }
    // Only a rational sum is divided. In the non-rational case the basis values are the final
    // factors, also for derivatives, where their sum is no usable divisor.
    if (myRational && den != 0)
        values.scaleFloats(1.0f / den, list);
    return res;
}

float
GEO_SplineSurface::rationalBasisU(float u, int col, int row) const
{
    if (!myUBasis)
        return 0;
    float N = myUBasis->evaluateOne(col, u);
    // A zero N ends the work early: the column has no influence at u, whatever the weights are.
    if (!myRational || N == 0)
        return N;
    float values[SS_W];
    int first;
    float w = ctl(row, col).w();
    if (computeUBasis(u, values, first, 0, -1) < 0)
        return w * N;
    float sum = 0;
    for (int j = 0; j < getUOrder(); j++)
        sum += values[j] * ctl(row, first + j).w();
    return sum != 0 ? w * N / sum : w * N;
}

// The counterpart of rationalBasisU along one control column, so the denominator runs over the
// rows of the v span.
float
GEO_SplineSurface::rationalBasisV(float v, int row, int col) const
{
    if (!myVBasis)
        return 0;
    float N = myVBasis->evaluateOne(row, v);
    if (!myRational || N == 0)
        return N;
    float values[SS_W];
    int first;
    float w = ctl(row, col).w();
    if (computeVBasis(v, values, first, 0, -1) < 0)
        return w * N;
    float sum = 0;
    for (int i = 0; i < getVOrder(); i++)
        sum += values[i] * ctl(first + i, col).w();
    return sum != 0 ? w * N / sum : w * N;
}

// The denominator sums over the whole two-dimensional span. It is therefore not, in general, the
// product of rationalBasisU and rationalBasisV, whose sums each follow a single row or column.
float
GEO_SplineSurface::rationalBasis(float u, float v, int col, int row) const
{
    if (!myUBasis || !myVBasis)
        return 0;
    float N = myUBasis->evaluateOne(col, u) * myVBasis->evaluateOne(row, v);
    if (!myRational || N == 0)
        return N;
    float Nu[SS_W], Nv[SS_W];
    int fr, fc;
    float w = ctl(row, col).w();
    if (computeBasis(u, v, Nu, Nv, fr, fc, 0, 0, -1, -1) < 0)
        return w * N;
    float sum = 0;
    for (int i = 0; i < getVOrder(); i++)
        for (int j = 0; j < getUOrder(); j++)
            sum += Nv[i] * Nu[j] * ctl(fr + i, fc + j).w();
    return sum != 0 ? w * N / sum : w * N;
}

// Index 0 of A and W holds the position sums, 1 the u rate and 2 the v rate. The rational case
// applies S' = (A' - W' S) / W: with A = 6, W = 2, A' = 10 and W' = 1, S is 3 and S' is 3.5.
// Without weights, or with a zero weight sum, the sums are passed on as they are.
void
GEO_SplineSurface::finishFirstRates(const float A[3][4], const float W[3], UT_Vector4 &pos,
                                    UT_Vector4 &su, UT_Vector4 &sv) const
{
    if (!myRational || W[0] == 0) {
        pos.assign(A[0][0], A[0][1], A[0][2], A[0][3]);
        su.assign(A[1][0], A[1][1], A[1][2], A[1][3]);
        sv.assign(A[2][0], A[2][1], A[2][2], A[2][3]);
        return;
    }
    float S[4];
    for (int q = 0; q < 4; q++)
        S[q] = A[0][q] / W[0];
    pos.assign(S[0], S[1], S[2], S[3]);
    su.assign((A[1][0] - W[1] * S[0]) / W[0], (A[1][1] - W[1] * S[1]) / W[0],
              (A[1][2] - W[1] * S[2]) / W[0], (A[1][3] - W[1] * S[3]) / W[0]);
    sv.assign((A[2][0] - W[2] * S[0]) / W[0], (A[2][1] - W[2] * S[1]) / W[0],
              (A[2][2] - W[2] * S[2]) / W[0], (A[2][3] - W[2] * S[3]) / W[0]);
}

int
GEO_SplineSurface::evaluateFirstRates(float u, float v, UT_Vector4 &pos, UT_Vector4 &su,
                                      UT_Vector4 &sv, int uHint, int vHint) const
{
    // One pass over the span's control points for the point and both
    // first rates; rational surfaces by the quotient rule.
    pos.assign(0, 0, 0, 0);
    su.assign(0, 0, 0, 0);
    sv.assign(0, 0, 0, 0);
    if (!myUBasis || !myVBasis)
        return -1;
    float tu[SS_W * SS_W], tv[SS_W * SS_W];
    int fr, fc;
    if (computeBasisTables(u, v, tu, tv, fr, fc, 1, 1, uHint, vHint) < 0)
        return -1;
    int pu = getUOrder(), pv = getVOrder();
    float A[3][4] = {}, W[3] = {};
    for (int i = 0; i < pv; i++) {
        float r0[4] = {}, r1[4] = {}, w0 = 0, w1 = 0;
        for (int j = 0; j < pu; j++) {
            const UT_Vector4 &P = ctl(fr + i, fc + j);
            // Weight 1 turns the weighted sums into plain ones for a non-rational surface, where
            // finishFirstRates does not use W.
            float w = myRational ? P.w() : 1.0f;
            float b0 = tu[j] * w, b1 = tu[SS_W + j] * w;
            w0 += b0;
            w1 += b1;
            for (int q = 0; q < 4; q++) {
                r0[q] += b0 * P[q];
                r1[q] += b1 * P[q];
            }
        }
        // The u rate pairs the u derivative with the v values, and the v rate the reverse. The
        // mixed product n1 * r1 is not formed because only first rates are asked for.
        float n0 = tv[i], n1 = tv[SS_W + i];
        for (int q = 0; q < 4; q++) {
            A[0][q] += n0 * r0[q];
            A[1][q] += n0 * r1[q];
            A[2][q] += n1 * r0[q];
        }
        W[0] += n0 * w0;
        W[1] += n0 * w1;
        W[2] += n1 * w0;
    }
    finishFirstRates(A, W, pos, su, sv);
    return 0;
}

// Takes the v tangent cross the u tangent, in that order: with u along +x and v along +y the
// normal is (0, 0, -1). Swapping the arguments would flip every normal. Where the tangents vanish
// or are parallel the result is about zero and is left unscaled, with a return of 0.
int
GEO_SplineSurface::evaluateSmoothNormal(float u, float v, UT_Vector3 &n) const
{
    // The tangents are the surface's own first rates of change, so the
    // normal follows every form of evaluation (rational or not).
    UT_Vector4 su, sv;
    const int ru = evaluateSpline(u, v, su, 1, 0);
    const int rv = evaluateSpline(u, v, sv, 0, 1);
    n = ssCross(sv, su);
    ssNormalize(n);
    return ru < 0 || rv < 0 ? -1 : 0;
}

// Computes (L N - M M) / (E G - F F) from the first and second rates. On a sphere of radius 2,
// with orthogonal tangents of length 2, E = G = 4, F = M = 0 and L = N = 2 up to a common sign, so
// k = 4 / 16 = 0.25. The direction of the normal does not matter, since L, M and N change sign
// together. On failure k is not written.
int
GEO_SplineSurface::gaussianCurvature(float u, float v, float &k) const
{
    // The rational rates of change come from the quotient rule, so they are
    // Cartesian; the dot products take x, y and z only. Rates of the
    // homogeneous points (x w, y w, z w, w) would give the curvature of the
    // four-dimensional homogeneous surface instead: on an exact rational
    // sphere of radius 1 that is 0.95 to 1.9 across the patch, not 1.
    UT_Vector4 su, sv, suu, svv, suv;
    if (evaluateSpline(u, v, su, 1, 0) < 0 || evaluateSpline(u, v, sv, 0, 1) < 0 ||
        evaluateSpline(u, v, suu, 2, 0) < 0 || evaluateSpline(u, v, svv, 0, 2) < 0 ||
        evaluateSpline(u, v, suv, 1, 1) < 0)
        return -1;
    UT_Vector3 n = ssCross(sv, su);
    ssNormalize(n);
    auto dot = [](const UT_Vector4 &a, const UT_Vector4 &b) {
        return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
    };
    auto dotn = [&n](const UT_Vector4 &a) {
        return a.x() * n.x() + a.y() * n.y() + a.z() * n.z();
    };
    float E = dot(su, su), F = dot(su, sv), G = dot(sv, sv);
    float L = dotn(suu), M = dotn(suv), N = dotn(svv);
    float D = E * G - F * F;
    // FLT_MAX marks a point whose tangents do not span a plane; the return is still 0, so callers
    // have to look at k itself.
    k = D != 0 ? (L * N - M * M) / D : FLT_MAX;
    return 0;
}

// Length of the image of the straight parameter line between two (u, v) pairs, as a sum of chords.
// Coinciding ends give 0 before any other check; a missing basis, an end below its start in either
// direction, or an end outside the domain gives -1.
float
GEO_SplineSurface::arcLength(float uFrom, float vFrom, float uTo, float vTo,
                             int divisions) const
{
    if (std::fabs(uTo - uFrom) <= theTol && std::fabs(vTo - vFrom) <= theTol)
        return 0;
    if (!myUBasis || !myVBasis || uFrom > uTo || vFrom > vTo)
        return -1;
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    if (uFrom < u0 || uTo > u1 || vFrom < v0 || vTo > v1)
        return -1;
    if (divisions < 1)
        divisions = 1;
    int su0 = myUBasis->findSpanHinted(uFrom, -1);
    int su1 = myUBasis->findSpanHinted(uTo, su0);
    int sv0 = myVBasis->findSpanHinted(vFrom, -1);
    int sv1 = myVBasis->findSpanHinted(vTo, sv0);
    // Counts the knot spans that the line touches in each direction, at least one each, so that
    // the sampling grows with the number of polynomial pieces.
    int nU = std::max(su1 + 1 - su0, 1), nV = std::max(sv1 + 1 - sv0, 1);
    // Two u spans, one v span and 4 divisions give 3 * 4 + 1 = 13 samples, hence 12 chords. The
    // product is formed in 64 bits so that a large divisions value cannot overflow an int before
    // the cap.
    long long m = (long long)(nU + nV) * divisions + 1;
    if (m > (1 << 24))
        m = 1 << 24;
    float hu = (uTo - uFrom) / float(m - 1), hv = (vTo - vFrom) / float(m - 1);
    UT_Vector4 prev, cur;
    evaluateSpline(uFrom, vFrom, prev);
    float u = uFrom, v = vFrom, len = 0;
    for (long long i = 1; i < m; i++) {
        u += hu;
        v += hv;
        // Accumulated steps may overshoot the end by rounding.
        evaluateSpline(std::min(u, uTo), std::min(v, vTo), cur);
        float dx = cur.x() - prev.x(), dy = cur.y() - prev.y(), dz = cur.z() - prev.z();
        len += std::sqrt(dx * dx + dy * dy + dz * dz);
        prev = cur;
    }
    return len;
}

// -- Domains ----------------------------------------------------------------------------------

namespace {

// Knot values at the ends of the valid interval, with both indices clamped into the knot vector.
// The return value is the end index and not a status; a missing or empty basis gives the domain
// 0..0 and returns 0.
int ssDomain(const GB_Basis *b, float &k0, float &k1)
{
    if (!b || !b->getLength()) {
        k0 = k1 = 0;
        return 0;
    }
    int s, e;
    b->getValidInterval(s, e);
    s = std::max(0, std::min(s, b->getLength() - 1));
    e = std::max(0, std::min(e, b->getLength() - 1));
    k0 = b->getKnot(s);
    k1 = b->getKnot(e);
    return e;
}

// On a domain of 2 to 6, t = 0.25 gives 3, while t = 1.5 is clamped to 1 and gives 6.
float ssUnitToReal(const GB_Basis *b, float t)
{
    float k0, k1;
    ssDomain(b, k0, k1);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return k0 + t * (k1 - k0);
}

// Inverse of ssUnitToReal, with x clamped to the domain: on 2 to 6, x = 3 gives 0.25. A domain of
// zero width maps everything to 0 and so avoids the division.
float ssRealToUnit(const GB_Basis *b, float x)
{
    float k0, k1;
    ssDomain(b, k0, k1);
    if (k1 - k0 == 0)
        return 0;
    x = x < k0 ? k0 : (x > k1 ? k1 : x);
    return (x - k0) / (k1 - k0);
}

} // namespace

void
GEO_SplineSurface::unitToRealDomain(float u, float v, float &ru, float &rv) const
{
    ru = ssUnitToReal(myUBasis.get(), u);
    rv = ssUnitToReal(myVBasis.get(), v);
}

void
GEO_SplineSurface::realToUnitDomain(float u, float v, float &tu, float &tv) const
{
    tu = ssRealToUnit(myUBasis.get(), u);
    tv = ssRealToUnit(myVBasis.get(), v);
}

// Unlike unitToRealDomain this does not clamp, so inputs outside 0..1 extrapolate beyond the
// domain. Each entry is read before its output is written, so in and out may be the same array.
void
GEO_SplineSurface::unitToRealSequenceU(const float *in, float *out, int n) const
{
    float k0, k1;
    ssDomain(myUBasis.get(), k0, k1);
    for (int i = 0; i < n; i++)
        out[i] = k0 + in[i] * (k1 - k0);
}

void
GEO_SplineSurface::unitToRealSequenceV(const float *in, float *out, int n) const
{
    float k0, k1;
    ssDomain(myVBasis.get(), k0, k1);
    for (int i = 0; i < n; i++)
        out[i] = k0 + in[i] * (k1 - k0);
}

int
GEO_SplineSurface::getUDomain(float &u0, float &u1) const
{
    return ssDomain(myUBasis.get(), u0, u1);
}

int
GEO_SplineSurface::getVDomain(float &v0, float &v1) const
{
    return ssDomain(myVBasis.get(), v0, v1);
}

// These are indices into the knot vector, passed on as the basis reports them and without the
// clamping that getUDomain applies. The return value repeats e.
int
GEO_SplineSurface::getUIndexRange(int &s, int &e) const
{
    if (!myUBasis) {
        s = e = 0;
        return 0;
    }
    myUBasis->getValidInterval(s, e);
    return e;
}

int
GEO_SplineSurface::getVIndexRange(int &s, int &e) const
{
    if (!myVBasis) {
        s = e = 0;
        return 0;
    }
    myVBasis->getValidInterval(s, e);
    return e;
}

int
GEO_SplineSurface::getUMinIndex() const
{
    int s, e;
    getUIndexRange(s, e);
    return s;
}

int
GEO_SplineSurface::getUMaxIndex() const
{
    int s, e;
    getUIndexRange(s, e);
    return e;
}

int
GEO_SplineSurface::getVMinIndex() const
{
    int s, e;
    getVIndexRange(s, e);
    return s;
}

int
GEO_SplineSurface::getVMaxIndex() const
{
    int s, e;
    getVIndexRange(s, e);
    return e;
}

namespace {

// A position on a basis's valid index range as a knot value.
float ssIndexToKnot(const GB_Basis *b, float x, int wrapped)
{
    if (!b || !b->getLength())
        return 0;
    int s, e;
    b->getValidInterval(s, e);
    s = std::max(0, std::min(s, b->getLength() - 1));
    e = std::max(s, std::min(e, b->getLength() - 1));
    int a, c;
    // splitParameter yields two indices and the fraction between them, and the knots are blended
    // linearly. With a = 3, c = 4, t = 0.25 and knots 1 and 2 there, the result is 1.25.
    float t = GEO_Hull::splitParameter(x, s, e, wrapped, a, c);
    // Both indices are held inside the valid interval before they are used to read knots.
    a = std::max(s, std::min(a, e));
    c = std::max(s, std::min(c, e));
    return (1 - t) * b->getKnot(a) + t * b->getKnot(c);
}

} // namespace

// The argument order selects the parameter space: with u and v first they are positions on the
// valid index range, while the overload that starts with pos takes them in 0..1. Swapping one call
// for the other still evaluates, but at a different place.
int
GEO_SplineSurface::evaluate(float u, float v, UT_Vector4 &pos, int du, int dv) const
{
    return evaluateSpline(ssIndexToKnot(myUBasis.get(), u, isWrappedU()),
                          ssIndexToKnot(myVBasis.get(), v, isWrappedV()), pos, du, dv);
}

int
GEO_SplineSurface::evaluateWithAttributes(float u, float v, UT_Vector4 &pos,
                                          GB_AttributeData &values,
                                          const GB_AttribOffsetList &list, int du, int dv) const
{
    return evaluateSplineWithAttributes(ssIndexToKnot(myUBasis.get(), u, isWrappedU()),
                                        ssIndexToKnot(myVBasis.get(), v, isWrappedV()), pos,
                                        values, list, du, dv);
}

int
GEO_SplineSurface::interpolatePointNormal(float u, float v, UT_Vector3 &n) const
{
    return evaluateSmoothNormal(ssIndexToKnot(myUBasis.get(), u, isWrappedU()),
                                ssIndexToKnot(myVBasis.get(), v, isWrappedV()), n);
}

int
GEO_SplineSurface::evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const
{
    float ru, rv;
    unitToRealDomain(u, v, ru, rv);
    int res = evaluateSpline(ru, rv, pos, du, dv);
    auto tiny = [](float x) { return x > -theTol && x < theTol; };
    // A derivative counts as vanished when all four components lie within theTol of zero, and the
    // base class is then asked instead, as it is after a failure. A position near the origin is a
    // proper result, so the test applies only when du or dv is set.
    if (res < 0 || ((du || dv) && tiny(pos.x()) && tiny(pos.y()) && tiny(pos.z()) &&
                    tiny(pos.w())))
        return GEO_Hull::evaluate(ru, rv, pos, du, dv);
    return res;
}

int
GEO_SplineSurface::evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                          const GB_AttribOffsetList &list, float u, float v,
                                          int du, int dv) const
{
    float ru, rv;
    unitToRealDomain(u, v, ru, rv);
    return evaluateSplineWithAttributes(ru, rv, pos, values, list, du, dv);
}

// Finds the knot interval around (u, v). Returns 1 when both directions have one and 0 otherwise,
// in which case some of the bounds may already have been overwritten.
int
GEO_SplineSurface::getParameterCell(float u, float v, float &u0, float &u1, float &v0,
                                    float &v1) const
{
    auto cell = [](const GB_Basis *b, float x, float &lo, float &hi) {
        if (!b || !b->getLength())
            return 0;
        int s, e;
        b->getValidInterval(s, e);
        // An interval that does not fit the knot vector is refused here, not clamped as in
        // ssDomain.
        if (s < 0 || e >= b->getLength() || s > e)
            return 0;
        lo = b->getKnot(s);
        if (x < lo)
            return 0;
        for (int i = s + 1; i <= e; i++) {
            float k = b->getKnot(i);
            // The test includes the upper knot, so a parameter on an interior knot belongs to the
            // cell below it: with knots 0, 1 and 2, x = 1 gives the cell 0 to 1.
            if (x <= k) {
                hi = k;
                return 1;
            }
            lo = k;
        }
        return 0;
    };
    return cell(myUBasis.get(), u, u0, u1) && cell(myVBasis.get(), v, v0, v1) ? 1 : 0;
}

// -- Rational flag ------------------------------------------------------------------------------

void
GEO_SplineSurface::checkRational(int check)
{
    // The surface is rational when some weight differs from that of the first vertex, not when
    // weights differ from 1: a uniform weight of 2 cancels out. With check at 0, or no point at
    // the first vertex, the flag is cleared without comparing weights.
    if (check && getNumRows() && getNumCols() && (*this)(0, 0).getPt()) {
        float w0 = (*this)(0, 0).getPt()->getPos().w();
        for (unsigned r = 0; r < getNumRows(); r++)
            for (unsigned c = 0; c < getNumCols(); c++) {
                GEO_Point *p = (*this)(r, c).getPt();
                if (!p)
                    continue;
                // The tolerance is absolute, about 1.2e-6. Against a first weight of 1, a weight
                // of 1.0000005 counts as equal and 1.01 makes the surface rational.
                if (std::fabs(w0 - p->getPos().w()) > 10 * FLT_EPSILON) {
                    myRational = 1;
                    refreshCachedPoints(0, 0);
                    return;
                }
                // Near-equal weights are snapped to the first one, which removes rounding noise
                // but writes into the points themselves. Points visited before a differing weight
                // turns up have already been changed.
                p->getPos().w() = w0;
            }
    }
    // The cached points are refreshed only if the flag really drops from set to clear.
    if (myRational) {
        myRational = 0;
        refreshCachedPoints(0, 0);
    }
}

// -- File record ----------------------------------------------------------------------------------

int
GEO_SplineSurface::loadBeforeVertices(std::istream &is, int binary)
{
    // The u basis comes first in the stream and is checked against the columns, the v basis
    // against the rows, so the hull's size and wrapping have to be set before this call.
    std::unique_ptr<GB_Basis> u(newBasis());
    if (!u || u->load(is, int(getNumCols()), isWrappedU(), binary) != 0 ||
        !u->isValid(int(getNumCols()), isWrappedU()))
        return -1;
    std::unique_ptr<GB_Basis> v(newBasis());
    if (!v || v->load(is, int(getNumRows()), isWrappedV(), binary) != 0 ||
        !v->isValid(int(getNumRows()), isWrappedV()))
        return -1;
    // Both bases are held locally until each has loaded and proved valid, so a failure in either
    // one leaves the surface with its previous pair.
    myUBasis = std::move(u);
    myVBasis = std::move(v);
    return 0;
}

int
GEO_SplineSurface::isLoadValid() const
{
    if (isDegenerate())
        return 0;
    // The weights are known only once the points are loaded, so the flag is settled here; this
    // const query can therefore change the flag, the cached points and nearly equal weights.
    const_cast<GEO_SplineSurface *>(this)->checkRational(1);
    return 1;
}

int
GEO_SplineSurface::loadAfterVertices(std::istream &is, int binary)
{
    // Old profiles go first, so a failed load cannot leave trim curves that belong to the earlier
    // surface.
    myProfiles.reset();
    int follows = 0;
    if (binary) {
        int32_t flag;
        if (!GBreadI32(is, flag))
            return -1;
        follows = flag != 0;
    } else {
        std::string label, word;
        if (!GBreadWord(is, label, 8191))
            return -1;
        // The next character has to stay in the stream, because the word is read whole afterwards:
        // a leading n must turn out to be "none", and anything else starts a profile record.
        int c = GBskipSpace(is);
        if (c == EOF)
            return -1;
        if (c == 'n') {
            if (!GBreadWord(is, word, 63) || word != "none")
                return -1;
        } else {
            follows = 1;
        }
    }
    if (follows) {
        // A trim-domain record carries no length, so it cannot be skipped:
        // without a container to read it the record fails.
        GEO_Profiles *p = profiles(1);
        if (!p) {
            std::string why = "Trim profiles of spline surface primitive " +
                              std::to_string(getNum()) + " cannot be read";
            UTaddCommonError(UT_ERR_TEXT, why.c_str());
            return -1;
        }
        if (p->loadProfiles(is, binary) < 0) {
            myProfiles.reset();
            return -1;
        }
    }
    // Catches a stream that failed without a reader reporting it, and drops the profiles so that a
    // failed load never keeps a partial set.
    if (is.fail() || is.bad()) {
        myProfiles.reset();
        return -1;
    }
    return 0;
}
