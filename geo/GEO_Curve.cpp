/*
 * Evaluates and edits spline curves whose control vertices come from the face base class and whose
 * knots live in myBasis. A unit parameter is mapped to the knot domain, the basis gives the
 * function values there, and ctl supplies the control points they blend, weighted while myRational
 * is set. Edits have to keep three things in step: the vertex count with the basis, myRational
 * with the point weights, and the cached nodes with the curve. updateRational and the node methods
 * serve the last two; joining and loading handle the basis themselves.
 */
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Sizes the stack arrays for basis values and is the row stride of the rate tables, so a rate of
// order W or higher has no room.
const int W = GB_Basis::theMaxOrder;
// Serves both as the size below which a rate of change counts as zero in evaluate and as the
// shortest parameter range arcLength measures.
const float theTol = 1e-5f;

} // namespace

// A curve without a basis counts as degenerate, as does one whose basis does not fit its vertex
// count and closedness.
int
GEO_Curve::isDegenerate() const
{
    if (!myBasis)
        return 1;
    return myBasis->isValid(getVertexCount(), isClosed()) ? 0 : 1;
}

void
GEO_Curve::reverse()
{
    // Vertices and knots have to turn round together; reversing just one of them would change the
    // curve's shape.
    GEO_Face::reverse();
    if (myBasis)
        myBasis->reverse(isClosed());
}

void
GEO_Curve::replacePointRef(GB_Element *a, GB_Element *b)
{
    // Asked before the base class swaps the reference, because afterwards the curve may no longer
    // use a. The new point can bring another weight, hence the fresh look at myRational.
    int changed = usesPoint(a);
    GEO_Face::replacePointRef(a, b);
    if (changed)
        updateRational(1);
}

// Expects the vertices to be copied already, since rebuildNodes makes one node per vertex of this
// curve. A source without a basis leaves the present basis in place.
void
GEO_Curve::copySplineData(const GEO_Curve &src)
{
    if (src.myBasis) {
        // An existing basis of the same type is reused; a new one is made just when there is none
        // or the type differs.
        if (!myBasis || myBasis->getType() != src.myBasis->getType())
            myBasis.reset(GBnewBasis(src.myBasis->getType()));
        if (myBasis)
            myBasis->copy(*src.myBasis, 0);
    }
    // Set before the nodes are rebuilt, because their positions are evaluated with or without
    // weights according to this flag.
    myRational = src.myRational;
    if (src.getNodeCapacity())
        rebuildNodes(1);
}

void
GEO_Curve::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    if (&src == this)
        return;
    GEO_Face::copyPrimitive(src, mapOffset);
    if (const auto *c = dynamic_cast<const GEO_Curve *>(&src))
        copySplineData(*c);
}

// Drops the records and the node count but leaves myBasis and the node array allocated, so that
// the next use of the curve can take them over.
bool
GEO_Curve::emptyForReuse()
{
    emptyRecords();
    myNodeCount = 0;
    myRational = 0;
    return true;
}

void
GEO_Curve::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    if (&src == this)
        return;
    GEO_Face::copyPrimitiveOffset(src, pointOffset);
    if (const auto *c = dynamic_cast<const GEO_Curve *>(&src))
        copySplineData(*c);
}

GEO_Primitive *
GEO_Curve::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Face::copy(preserveShared);
    // The base class copy brings no spline data along, so it is added here; the test against this
    // keeps a curve from being copied onto itself.
    if (auto *c = dynamic_cast<GEO_Curve *>(p))
        if (c != this)
            c->copySplineData(*this);
    return p;
}

// -- Domains ----------------------------------------------------------------------------

int
GEO_Curve::getDomain(int &start, int &end) const
{
    if (!myBasis) {
        start = end = 0;
        return 0;
    }
    // The interval is given as knot indices, not parameters; the result is their difference, 0
    // without a basis.
    myBasis->getValidInterval(start, end);
    return end - start;
}

int
GEO_Curve::getDomain(float &start, float &end) const
{
    int s, e;
    getDomain(s, e);
    // The indices are checked against the knot vector before they are used, so a basis with too
    // few knots gives the empty domain 0 to 0 and the answer 0.
    if (!myBasis || s < 0 || e >= myBasis->getLength() || s > e) {
        start = end = 0;
        return 0;
    }
    start = myBasis->getKnot(s);
    end = myBasis->getKnot(e);
    return 1;
}

float
GEO_Curve::unitToReal(float u) const
{
    float a, b;
    getDomain(a, b);
    // Values outside 0 to 1 are held at the ends of the domain. With a domain of 2 to 6, 0.25
    // gives 3 and 1.5 gives 6.
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    return a + u * (b - a);
}

float
GEO_Curve::realToUnit(float r) const
{
    float a, b;
    getDomain(a, b);
    // An empty domain would divide by zero below, so every parameter maps to 0 there.
    if (b - a == 0)
        return 0;
    r = r < a ? a : (r > b ? b : r);
    return (r - a) / (b - a);
}

// Unlike unitToReal this does not clamp: over a domain of 2 to 6, a unit value of 1.5 gives 8.
void
GEO_Curve::unitToRealSequence(const float *unit, float *real, int n) const
{
    float a, b;
    getDomain(a, b);
    for (int i = 0; i < n; i++)
        real[i] = a + (b - a) * unit[i];
}

int
GEO_Curve::getParameterCell(float u, float v, float &uLo, float &uHi, float &vLo,
                            float &vHi) const
{
    // The curve has no extent in v, so the cell is the single value v, set even when the answer is
    // 0. uLo and uHi are written only when a cell is found.
    vLo = vHi = v;
    int s, e;
    getDomain(s, e);
    if (!myBasis || s < 0 || e >= myBasis->getLength())
        return 0;
    // Both ends of a cell count as inside, so a parameter on an inner knot belongs to the first
    // cell that touches it, the one ending there.
    for (int i = s + 1; i <= e; i++)
        if (myBasis->getKnot(i - 1) <= u && u <= myBasis->getKnot(i)) {
            uLo = myBasis->getKnot(i - 1);
            uHi = myBasis->getKnot(i);
            return 1;
        }
    return 0;
}

// -- Evaluation -------------------------------------------------------------------------

const UT_Vector4 &
GEO_Curve::ctl(int first, int j) const
{
    int n = getVertexCount();
    int i = first + j;
    // Closed curves wrap round. With 6 vertices, first 4 and j 3 give 7 and so vertex 1; the
    // second modulo brings a negative index such as -1 to 5.
    if (isClosed() && n)
        i = ((i % n) + n) % n;
    // A missing control point reads as all zeros, weight included, so it adds nothing to a point
    // sum or a weight sum. The vector is static because a reference to it is returned.
    if (i < 0 || i >= n || !rec(unsigned(i)).getPt()) {
        static const UT_Vector4 zero(0, 0, 0, 0);
        return zero;
    }
    return rec(unsigned(i)).getPos();
}

// Blends the control points of the span around r. A basis failure shows only in out, which stays
// at zero, since the answer is 0 in that case as well.
int
GEO_Curve::evaluateAt(float r, UT_Vector4 &out, int du, int hint) const
{
    // Dividing by the weight sum is right for positions but not for rates, so rational rates take
    // the quotient rule instead.
    if (myRational && du)
        return evaluateRationalRates(r, out, du, hint);
    out.assign(0, 0, 0, 0);
    float N[W];
    int first;
    if (computeBasis(r, N, first, du, hint) != 0)
        return 0;
    int p = getOrder();
    if (!myRational) {
        for (int j = 0; j < p; j++) {
            const UT_Vector4 &P = ctl(first, j);
            for (int c = 0; c < 4; c++)
                out[c] += N[j] * P[c];
        }
        return 0;
    }
    // Rational position: each point counts with its basis value times its weight, and the total is
    // divided by the weight sum S. Basis values 0.5 and 0.5 with weights 1 and 3 give shares of
    // 0.25 and 0.75.
    float S = 0;
    for (int j = 0; j < p; j++) {
        const UT_Vector4 &P = ctl(first, j);
        float nw = N[j] * P.w();
        S += nw;
        for (int c = 0; c < 4; c++)
            out[c] += nw * P[c];
    }
    // With a weight sum of zero the undivided sums are left in out.
    if (S != 0)
        for (int c = 0; c < 4; c++)
            out[c] /= S;
    return 0;
}

int
GEO_Curve::evaluateRationalRates(float r, UT_Vector4 &out, int du, int hint) const
{
    // Rates of change of the rational curve by the quotient rule: with
    // A the weighted point sum and W the weight sum, C = A / W and
    // C(k) = (A(k) - sum_i C(k, i) W(i) C(k - i)) / W(0).
    out.assign(0, 0, 0, 0);
    // A, C and Wt hold orders 0 to W - 1, so a higher order leaves out at zero.
    if (du >= W)
        return 0;
    float table[W * W];
    int first;
    if (computeBasisRates(r, table, first, du, hint) != 0)
        return 0;
    int p = getOrder();
    UT_Vector4 A[W], C[W];
    float Wt[W] = {};
    for (int k = 0; k <= du; k++) {
        A[k].assign(0, 0, 0, 0);
        Wt[k] = 0;
        for (int j = 0; j < p; j++) {
            const UT_Vector4 &P = ctl(first, j);
            // Row k of the table holds the k-th rates of the basis functions, with W floats to a
            // row whatever the curve's order.
            float nw = table[k * W + j] * P.w();
            Wt[k] += nw;
            for (int c = 0; c < 4; c++)
                A[k][c] += nw * P[c];
        }
    }
    if (Wt[0] == 0)
        return 0;
    // Orders are worked upwards because C[k] needs all lower ones. For one coordinate with A = 4,
    // 5 and W = 2, 1, C[0] is 4 / 2 = 2 and C[1] is (5 - 1 * 2) / 2 = 1.5.
    for (int k = 0; k <= du; k++) {
        UT_Vector4 v = A[k];
        for (int i = 1; i <= k; i++)
            for (int c = 0; c < 4; c++)
                v[c] -= GBbinomial(k, i) * Wt[i] * C[k - i][c];
        for (int c = 0; c < 4; c++)
            C[k][c] = v[c] / Wt[0];
    }
    out = C[du];
    return 0;
}

int
GEO_Curve::evaluateRationalValueRates(float r, GB_AttributeData &values,
                                      const GB_AttribOffsetList &list, int du) const
{
    // The carried floats of a rational curve are blended like the positions,
    // so their rates of change follow the same quotient rule, one float at
    // a time: C(k) = (A(k) - sum_i C(k, i) W(i) C(k - i)) / W(0).
    if (!values.data() || du >= W)
        return -1;
    float table[W * W];
    int first;
    if (computeBasisRates(r, table, first, du, -1) != 0)
        return -1;
    // Cleared only once the basis is known to work: the earlier failures leave values untouched,
    // while a zero weight sum further down leaves the listed floats at zero.
    values.setFloats(0, list);
    int n = getVertexCount(), p = getOrder();
    // Sources and weights are gathered once per control vertex, so the loops over the attribute
    // floats need no wrapping or point tests. A null src marks a vertex that takes no part in
    // either sum.
    const GB_AttributeData *src[W] = {};
    float wgt[W] = {};
    for (int j = 0; j < p; j++) {
        int i = first + j;
        if (isClosed() && n)
            i = ((i % n) + n) % n;
        if (i < 0 || i >= n || !rec(unsigned(i)).getPt())
            continue;
        const GEO_Vertex &v = rec(unsigned(i));
        const GB_AttributeData &d = list.isVertexList() ? v.getData() : v.getPt()->getData();
        src[j] = d.data() ? &d : nullptr;
        wgt[j] = v.getPos().w();
    }
    float Wt[W] = {};
    for (int k = 0; k <= du; k++)
        for (int j = 0; j < p; j++)
            if (src[j])
                Wt[k] += table[k * W + j] * wgt[j];
    if (Wt[0] == 0)
        return -1;
    for (int e = 0; e < list.entries(); e++) {
        int off = list(e);
        float C[W];
        for (int k = 0; k <= du; k++) {
            float a = 0;
            for (int j = 0; j < p; j++)
                if (src[j])
                    a += table[k * W + j] * wgt[j] * *src[j]->floatAt(off);
            for (int i = 1; i <= k; i++)
                a -= GBbinomial(k, i) * Wt[i] * C[k - i];
            C[k] = a / Wt[0];
        }
        *values.floatAt(off) = C[du];
    }
    return 0;
}

// Evaluates the position and the listed floats at the same parameter. The answer is that of the
// position alone; a failure in the values does not change it.
int
GEO_Curve::evaluateAtWithAttributes(float r, UT_Vector4 &out, GB_AttributeData &values,
                                    const GB_AttribOffsetList &list, int du) const
{
    int res = evaluateAt(r, out, du, -1);
    // Rates of a rational curve's values need the quotient rule, just as its positions do, so the
    // plain blend below is skipped.
    if (myRational && du) {
        evaluateRationalValueRates(r, values, list, du);
        return res;
    }
    float N[W];
    int first;
    if (!values.data() || computeBasis(r, N, first, du, -1) != 0)
        return res;
    values.setFloats(0, list);
    int n = getVertexCount(), p = getOrder();
    float S = 0;
    for (int j = 0; j < p; j++) {
        int i = first + j;
        if (isClosed() && n)
            i = ((i % n) + n) % n;
        if (i < 0 || i >= n)
            continue;
        const GEO_Vertex &v = rec(unsigned(i));
        float wgt = N[j] * (myRational ? v.getPos().w() : 1.0f);
        S += wgt;
        const GB_AttributeData &src = list.isVertexList() ? v.getData() : v.getPt()->getData();
        if (src.data())
            values.addScaled(src, list, wgt);
    }
    // The sum was formed with basis value times weight, so one division by the weight total at the
    // end turns it into the weighted mean. Rates of a non-rational curve are plain sums and stay
    // as they are.
    if (myRational && !du && S != 0)
        values.scaleFloats(1.0f / S, list);
    return res;
}

int
GEO_Curve::evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const
{
    // A curve has no second direction, so any request for a rate in v is answered with the normal,
    // its fourth component set to 1.
    if (dv) {
        UT_Vector3 n = computeNormal();
        out.assign(n.x(), n.y(), n.z(), 1);
        return 0;
    }
    float r = unitToReal(u);
    int res = evaluateAt(r, out, du, -1);
    // A rate that vanishes in all four components gives no direction, for instance where control
    // points coincide; the face's own evaluation is then used in its place. This also catches a
    // basis failure, which leaves out at zero.
    if (du && (res < 0 || (std::fabs(out.x()) < theTol && std::fabs(out.y()) < theTol &&
                           std::fabs(out.z()) < theTol && std::fabs(out.w()) < theTol)))
        return GEO_Face::evaluate(out, r, v, du, 0);
    return res;
}

int
GEO_Curve::evaluateWithAttributes(UT_Vector4 &out, GB_AttributeData &values,
                                  const GB_AttribOffsetList &list, float u, float, int du,
                                  int) const
{
    return evaluateAtWithAttributes(unitToReal(u), out, values, list, du);
}

// Rational rates of change come from evaluateAt's quotient rule, not from
// the homogenised control points: dividing the homogeneous curve's rate by
// its own w gives A'/W', which is not the curve's rate of change.
int
GEO_Curve::evaluateUniform(float u0, float u1, int count, UT_Vector4 *out, int du) const
{
    if (count < 1)
        return 0;
    // A count of 1 would divide by zero here; it takes no step and yields just the sample at u1. A
    // range of 0 to 1 with a count of 5 steps by 0.25.
    float step = count > 1 ? (u1 - u0) / float(count - 1) : 0;
    float u = u0;
    for (int i = 0; i < count - 1; i++, u += step)
        if (evaluateAt(u, out[i], du, -1) < 0)
            return -1;
    // The last sample is taken at u1 itself, not at the running sum, so rounding in the steps
    // cannot move the end of the range.
    return evaluateAt(u1, out[count - 1], du, -1) < 0 ? -1 : 0;
}

int
GEO_Curve::evaluateList(const float *params, int count, UT_Vector4 *out, int du) const
{
    // Stops at the first parameter that gives a nonzero answer and passes that answer on; samples
    // after it are not written.
    for (int i = 0; i < count; i++)
        if (int r = evaluateAt(params[i], out[i], du, -1))
            return r;
    return 0;
}

int
GEO_Curve::evaluateBinormal(float u, UT_Vector3 &b) const
{
    UT_Vector4 d1, d2;
    if (int r = evaluateAt(u, d1, 1, -1))
        return r;
    if (int r = evaluateAt(u, d2, 2, -1))
        return r;
    // The cross product of first and second rates is at right angles to both. Where they are
    // parallel, as on a straight stretch, it vanishes and b is left unnormalised.
    b.cross(d1.xyz(), d2.xyz());
    float l2 = b.x() * b.x() + b.y() * b.y() + b.z() * b.z();
    if (l2 > FLT_MIN && l2 != 1.0f)
        b *= 1.0f / std::sqrt(l2);
    return 0;
}

// Gives the curvature as a vector: the part of the second rate at right angles to the first,
// divided by the squared speed. Its length does not depend on how fast the parameter runs along
// the curve.
int
GEO_Curve::evaluateCurvature(float u, UT_Vector3 &k) const
{
    UT_Vector4 d1, d2;
    if (evaluateAt(u, d1, 1, -1) || evaluateAt(u, d2, 2, -1))
        return -1;
    float d11 = 0, d12 = 0;
    for (int c = 0; c < 4; c++) {
        d11 += d1[c] * d1[c];
        d12 += d1[c] * d2[c];
    }
    // Without speed there is no tangent to measure against, and the division below would fail.
    if (d11 == 0)
        return -1;
    // With d1 = (2, 0, 0) and d2 = (3, 4, 0), d11 is 4 and d12 is 6, so the part along d1 cancels
    // and k is (0, 1, 0), a radius of 1.
    for (int c = 0; c < 3; c++)
        k[c] = (d2[c] - d1[c] * d12 / d11) / d11;
    return 0;
}

// Adds up straight chords between evenly spaced samples, so the result approaches the length from
// below as divisions grows. A range shorter than theTol has length 0, and -1 marks a range outside
// the domain or a failure.
float
GEO_Curve::arcLength(float u0, float u1, int divisions) const
{
    if (u1 - u0 > -theTol && u1 - u0 < theTol)
        return 0.0f;
    float a, b;
    getDomain(a, b);
    if (u0 > u1 || u0 < a || u1 > b || !myBasis)
        return -1.0f;
    if (divisions < 1)
        divisions = 1;
    int s, e;
    getDomain(s, e);
    int s0 = myBasis->findSpanHinted(u0, s);
    int s1 = myBasis->findSpanHinted(u1, s0) + 1;
    // Every knot span touched adds divisions steps, and one sample closes the row: from span 3
    // into span 4 with 4 divisions makes 2 * 4 + 1 = 9 samples. The product is formed in 64 bits
    // so that large divisions cannot overflow before the limit is tested.
    int64_t n = int64_t(s1 - s0) * divisions + 1;
    if (n < 2 || n > 10000000)
        return -1.0f;
    std::vector<UT_Vector4> samples(static_cast<size_t>(n));
    if (evaluateUniform(u0, u1, int(n), samples.data(), 0) < 0)
        return -1.0f;
    // The sum is kept in double, since many short chords added to a long float total would lose
    // digits.
    double len = 0;
    for (size_t i = 1; i < samples.size(); i++) {
        float dx = samples[i].x() - samples[i - 1].x();
        float dy = samples[i].y() - samples[i - 1].y();
        float dz = samples[i].z() - samples[i - 1].z();
        len += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return float(len);
}

// -- Weights ----------------------------------------------------------------------------

void
GEO_Curve::updateRational(int check)
{
    // The nodes hold curve positions, which follow the weights: they are
    // evaluated again whenever the curve is or was rational.
    int n = getVertexCount();
    // Each weight is compared with that of vertex 0. The first clear difference makes the curve
    // rational; vertices without a point are passed over.
    if (check && n && rec(0).getPt()) {
        float w0 = rec(0).getPos().w();
        for (int i = 1; i < n; i++) {
            GEO_Point *p = rec(unsigned(i)).getPt();
            if (!p)
                continue;
            float w = p->getPos().w();
            if (std::fabs(w - w0) > 1.1920929e-06f) {
                myRational = 1;
                refreshNodes(0, 0);
                return;
            }
            // Weights that differ by no more than the tolerance are set equal to the first, so
            // tiny differences do not linger in a curve treated as non-rational.
            p->getPos().w() = w0;
        }
    }
    // Has to come before the flag is cleared, because the flag is what tells that the nodes were
    // evaluated with weights.
    if (myRational)
        refreshNodes(0, 0);
    myRational = 0;
}

// The answer -1 marks an index out of range or a vertex without a point; setWeight itself stores
// positive weights only.
float
GEO_Curve::getWeight(unsigned i) const
{
    if (i >= unsigned(getVertexCount()) || !rec(i).getPt())
        return -1.0f;
    return rec(i).getPos().w();
}

int
GEO_Curve::setWeight(unsigned i, float w)
{
    int n = getVertexCount();
    // Only inner vertices take a weight: in a curve of 5 vertices these are 1 to 3, and the end
    // ones are refused.
    if (!(i > 0 && int(i) < n - 1) || !rec(i).getPt())
        return -1;
    if (w == 1 && !myRational)
        return 0;
    // Zero and negative weights become a tiny positive one, so the weight sum the curve divides by
    // is not cancelled through this call.
    if (w <= 0)
        w = 1.1920929e-07f;
    rec(i).getPt()->getPos().w() = w;
    // This may replace the new weight by that of vertex 0 when the two are nearly equal, so it
    // runs before the change is announced.
    updateRational(1);
    pointChanged(int(i));
    return 0;
}

int
GEO_Curve::setVertexPosition(unsigned i, const UT_Vector4 &p)
{
    if (int(i) >= getVertexCount() - 1 || !rec(i).getPt())
        return -1;
    rec(i).getPt()->setPos(p);
    pointChanged(int(i));
    return 0;
}

// The share of basis function i in the curve at u: its value times its own weight over the weight
// sum of the span. A value of 0.5 with weight 2 and a sum of 1.5 gives about 0.67. If the sum
// cannot be formed, the plain value is returned.
float
GEO_Curve::rationalBasisValue(float u, int i) const
{
    if (!myBasis)
        return 0;
    float v = myBasis->evaluateOne(i, u);
    if (!myRational || v == 0)
        return v;
    float N[W];
    int first;
    if (computeBasis(u, N, first, 0, -1) != 0)
        return v;
    float S = 0;
    for (int j = 0; j < getOrder(); j++)
        S += N[j] * ctl(first, j).w();
    int n = getVertexCount();
    // Function i of a closed curve weights control vertex i modulo n.
    int iv = n > 0 && i >= 0 ? i % n : -1;
    float wi = (iv >= 0 && rec(unsigned(iv)).getPt()) ? rec(unsigned(iv)).getPos().w() : 1;
    return S != 0 ? v * wi / S : v;
}

// Divides x, y and z by w and keeps w itself, so (4, 2, 0, 2) becomes (2, 1, 0, 2). Running it
// twice on the same samples would divide twice. Samples with a w of zero stay as they are.
void
GEO_Curve::dehomogenizeSamples(UT_Vector4 *s, int n)
{
    for (int i = 0; i < n; i++)
        if (s[i].w() != 0) {
            float inv = 1.0f / s[i].w();
            s[i].x() *= inv;
            s[i].y() *= inv;
            s[i].z() *= inv;
        }
}

// -- Record -----------------------------------------------------------------------------

int
GEO_Curve::loadExtra(std::istream &is, int binary)
{
    // The basis is read into a fresh object and replaces myBasis only once it fits, so a failed
    // read leaves the curve's old basis in place. The vertices must be loaded first, because their
    // count is part of the test.
    std::unique_ptr<GB_Basis> b(newBasis());
    if (!b || b->load(is, getVertexCount(), isClosed(), binary) < 0 ||
        !b->isValid(getVertexCount(), isClosed()))
        return -1;
    myBasis = std::move(b);
    return 0;
}

int
GEO_Curve::validateLoad() const
{
    if (isDegenerate())
        return 0;
    // The weights belong to the points, so whether the curve is rational is worked out from them
    // once the basis has been found to fit.
    const_cast<GEO_Curve *>(this)->updateRational(1);
    return 1;
}

// -- Samples per knot span --------------------------------------------------------------

int
GEO_Curve::evaluateSamples(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                           int du) const
{
    // Start and end are knot indices. The caller's out needs room for divisions + 1 samples per
    // nonempty span and one more for the end.
    if (!myBasis || startKnot < 0 || endKnot >= myBasis->getLength() || startKnot > endKnot ||
        divisions < 0)
        return -1;
    const std::vector<float> &k = myBasis->knots();
    float a = k[size_t(startKnot)], b = k[size_t(endKnot)];
    int written = 0, i = startKnot, last = startKnot;
    while (a < b) {
        int next = i + 1;
        // Repeated knots make spans of no length, which are stepped over; next - 1 is then the
        // last knot equal to a, where the nonempty span begins.
        while (next <= endKnot && k[size_t(next)] == a)
            next++;
        if (next > endKnot)
            break;
        float step = (k[size_t(next)] - a) / float(divisions + 1);
        // The span's end is left out because it is the next span's start. Three spans with 3
        // divisions give 3 * 4 = 12 samples, and the end point makes 13.
        for (int j = 0; j <= divisions; j++)
            if (evaluateAt(a + float(j) * step, out[written++], du, next - 1) < 0)
                return -1;
        a = k[size_t(next)];
        i = last = next;
    }
    int s, e;
    myBasis->getValidInterval(s, e);
    // On a closed curve sampled up to the end of its domain the last point would repeat the first,
    // so it is not written.
    if (!(isClosed() && endKnot >= e))
        if (evaluateAt(k[size_t(last)], out[written++], du, last - 1) < 0)
            return -1;
    return written;
}

float
GEO_Curve::sampleParameter(int segment, int, int divisions, int k) const
{
    if (!myBasis)
        return 0;
    std::vector<float> bp;
    myBasis->getBreakpoints(bp);
    int s, e;
    myBasis->getValidInterval(s, e);
    // Sample k counts on across spans. With 3 divisions d is 4, so k = 5 lies one breakpoint
    // interval further on, a quarter of the way through it.
    int d = divisions + 1;
    int i = segment - s + k / d;
    if (i < 0 || size_t(i) >= bp.size())
        return bp.empty() ? 0 : bp.back();
    // The last breakpoint has no interval after it to interpolate in, so its own value is the
    // answer.
    if (size_t(i + 1) >= bp.size())
        return bp[size_t(i)];
    return bp[size_t(i)] + (float(k % d) / float(d)) * (bp[size_t(i + 1)] - bp[size_t(i)]);
}

// -- Nodes ------------------------------------------------------------------------------

int
GEO_Curve::updateNode(unsigned i)
{
    if (!myBasis || i >= myNodes.size())
        return -1;
    // The count grows to take in node i, but the array does not; an index beyond the array was
    // refused above.
    if (int(i) >= myNodeCount)
        myNodeCount = int(i) + 1;
    // A node sits at the Greville parameter of its vertex, an average of neighbouring knots, and
    // holds the curve's position there.
    myNodes[i].u = myBasis->getGreville(int(i), 1);
    return evaluateAt(myNodes[i].u, myNodes[i].pos, 0, -1) < 0 ? -1 : 0;
}

int
GEO_Curve::rebuildNodes(int resize)
{
    int n = getVertexCount();
    if (resize) {
        // Exactly one node per vertex; no vertices frees the array.
        std::vector<GEO_CurveNode> fresh(size_t(n), zeroNode());
        myNodes.swap(fresh);
    }
    // Without a resize the array may be shorter or longer than the vertex list, so only nodes that
    // have both a slot and a vertex are counted.
    myNodeCount = std::min(int(myNodes.size()), n);
    int r = 0;
    // One failing node does not stop the others from being updated; it only turns the result to
    // -1.
    for (int i = 0; i < myNodeCount; i++)
        if (updateNode(unsigned(i)) < 0)
            r = -1;
    return r;
}

// Keeps the node's parameter and evaluates just its position, which is enough when points or
// weights moved but knots did not. Nodes beyond the count are passed over with the answer 0.
int
GEO_Curve::updateNodePosition(unsigned i)
{
    if (int(i) >= myNodeCount)
        return 0;
    return evaluateAt(myNodes[i].u, myNodes[i].pos, 0, -1) < 0 ? -1 : 0;
}

int
GEO_Curve::refreshNodePositions()
{
    int n = std::min(myNodeCount, getVertexCount());
    for (int i = 0; i < n; i++)
        if (updateNodePosition(unsigned(i)) < 0)
            return -1;
    return 0;
}

int
GEO_Curve::refreshNodes(int resize, int keep)
{
    // Curves that never built nodes pay nothing here, and a refresh does not create them.
    if (myNodes.empty())
        return 0;
    // With both arguments zero only positions are renewed; either one set takes the parameters
    // from the basis again as well.
    if (!resize && !keep) {
        refreshNodePositions();
        return 0;
    }
    return rebuildNodes(resize);
}

// -- Texture parameters and weights -----------------------------------------------------

int
GEO_Curve::writeTexture(int offset, int onPoints, int greville, const GB_Basis *from,
                        const GB_Basis *to)
{
    int n = getVertexCount();
    // Two vertices are the least that can be spread over the domain, as the even spacing divides
    // by n - 1.
    if (!myBasis || n < 2 || offset < 0)
        return -1;
    float a, b;
    getDomain(a, b);
    int hint = 0;
    for (int i = 0; i < n; i++) {
        GEO_Vertex &v = rec(unsigned(i));
        GB_AttributeData &d = onPoints ? v.getPt()->getData() : v.getData();
        if (!d.data())
            continue;
        // Even spacing runs from one end of the domain to the other: 4 vertices over 0 to 3 get 0,
        // 1, 2 and 3.
        float u = greville ? myBasis->getGreville(i, 1)
                           : a + float(i) * (b - a) / float(n - 1);
        if (from && to) {
            float mapped = u;
            // The parameter is carried from one basis to the other, and a negative span keeps it
            // unmapped. The span found becomes the hint for the next vertex.
            int span = from->mapParameter(*to, mapped, hint);
            if (span >= 0) {
                u = mapped;
                hint = span;
            }
        }
        // Three floats are written from offset on, so the attribute there must hold at least
        // three.
        float *f = d.floatAt(offset);
        f[0] = u;
        f[1] = 0;
        f[2] = 0;
    }
    return offset;
}

int
GEO_Curve::setChordTexture(int offset, int onPoints)
{
    int n = getVertexCount();
    if (!myBasis || n < 2 || offset < 0)
        return -1;
    int type = myBasis->getType();
    std::unique_ptr<GB_Basis> uniform(GBnewBasis(type)), chord(GBnewBasis(type));
    if (!uniform || !chord)
        return -1;
    // Uniform knots of the same order and count, laid over the domain.
    uniform->copy(*myBasis, 0);
    uniform->respaceKnots(1.0f);
    float lo, hi;
    getDomain(lo, hi);
    int s, e;
    uniform->getValidInterval(s, e);
    if (s < 0 || e >= uniform->getLength())
        return -1;
    // The respaced knots have their own range, which the loop below fits to the curve's domain. A
    // knot 3 in a range of 2 to 6 laid over 0 to 1 becomes 0.25. An empty range would divide by
    // zero.
    float us = uniform->getKnot(s), ue = uniform->getKnot(e);
    if (ue == us)
        return -1;
    for (float &k : uniform->knots())
        k = lo + (k - us) * (hi - lo) / (ue - us);
    // Knots spaced by the chord lengths of the control points.
    chord->copy(*myBasis, 0);
    std::vector<UT_Vector4> pts;
    pts.reserve(size_t(n));
    for (int i = 0; i < n; i++)
        pts.push_back(rec(unsigned(i)).getPos());
    // The casts rely on GBnewBasis giving the class that matches the type. Only the two local
    // bases are changed; the curve's own knots stay as they are.
    if (type == 2)
        static_cast<GB_NURBBasis *>(chord.get())->setChordKnots(pts);
    else if (type == 1)
        static_cast<GB_BezierBasis *>(chord.get())->setChordKnots(pts);
    return writeTexture(offset, onPoints, 0, uniform.get(), chord.get());
}

int
GEO_Curve::setUniformTexture(int offset, int onPoints)
{
    return writeTexture(offset, onPoints, 0);
}

int
GEO_Curve::setGrevilleTexture(int offset, int onPoints)
{
    return writeTexture(offset, onPoints, 1);
}

// Vertex values win: point values are looked up only when the detail has no float vertex
// attributes. The result points to one of the caller's two lists, or is null when both are empty.
const GB_AttribOffsetList *
GEO_Curve::floatAttributes(GB_AttribOffsetList &vertexList, GB_AttribOffsetList &pointList) const
{
    const GEO_Detail *d = getDetail();
    vertexList.clear();
    pointList.clear();
    if (!d)
        return nullptr;
    d->vertexAttribs().getFloatOffsets(vertexList);
    if (vertexList.entries())
        return &vertexList;
    d->pointAttribs().getFloatOffsets(pointList);
    return pointList.entries() ? &pointList : nullptr;
}

void
GEO_Curve::normalizeWeights()
{
    int n = getVertexCount();
    if (n < 1)
        return;
    const float eps = 1.1920929e-07f;
    auto wref = [&](int i) -> float & { return rec(unsigned(i)).getPt()->getPos().w(); };
    // All points are checked before a weight is touched, so a curve with a missing point is left
    // wholly unchanged.
    for (int i = 0; i < n; i++)
        if (!rec(unsigned(i)).getPt())
            return;
    // A closed curve compares vertex 0 with itself, so it can only reach the plain scaling below.
    float wf = wref(0), wl = isClosed() ? wref(0) : wref(n - 1);
    if (std::fabs(wf - wl) > eps) {
        if (wf <= 0)
            wf = eps;
        if (wl <= 0)
            wl = eps;
        double c = std::pow(double(wf) / double(wl), 1.0 / double(n));
        for (int i = 1; i < n - 1; i++) {
            float w = float(double(wref(i)) * std::pow(c, i) / double(wf));
            wref(i) = w > 0 ? w : eps;
        }
        wref(0) = 1;
        wref(n - 1) = 1;
    } else if (wf != 1) {
        // End weights that agree need a common factor only, which leaves the shape alone: 2, 4, 2
        // becomes 1, 2, 1.
        float f = wf;
        for (int i = 0; i < n; i++) {
            float w = wref(i) / f;
            wref(i) = w > 0 ? w : eps;
        }
    }
}

// -- Joining ----------------------------------------------------------------------------

int
GEO_Curve::attachCurve(GEO_Face *other, int blend, float bias, float tangent, int adjustBasis,
                       GB_PointGroup *removedPoints)
{
    auto *o = dynamic_cast<GEO_Curve *>(other);
    // Both curves must be open splines of the same order with at least one vertex each. All of
    // this is tested before anything changes, so a refusal leaves both as they were.
    if (!other || other->getTypeId() == GEOPRIMPOLY || !o || !myBasis || !o->myBasis ||
        o->getOrder() != getOrder() || isClosed() || o->isClosed() || !getVertexCount() ||
        !o->getVertexCount())
        return -1;
    bias = bias < 0 ? 0 : (bias > 1 ? 1 : bias);
    tangent = tangent < 0 ? 0 : (tangent > 1 ? 1 : tangent);
    GEO_Detail *d = getDetail();
    GB_AttribOffsetList pl(GB_DICT_POINT, 0), vl(GB_DICT_VERTEX, 0);
    d->pointAttribs().getFloatOffsets(pl);
    d->vertexAttribs().getFloatOffsets(vl);
    const GB_AttribOffsetList *plp = pl.entries() ? &pl : nullptr;
    const GB_AttribOffsetList *vlp = vl.entries() ? &vl : nullptr;
    int p = getOrder();
    unsigned last = unsigned(getVertexCount() - 1);
    // Gives each appended vertex a point of its own. It goes through the face's insertion because
    // attach has already joined the knots of both curves.
    auto appendCopy = [&](const GEO_Vertex &src) {
        GEO_Point *np = d->appendPoint();
        unsigned i = unsigned(getVertexCount());
        GEO_Face::insertVertex(np, i);
        d->copyVertex(&rec(i), &src, 0);
    };
    if (blend && o == this) {
        d->lerpVertex(&rec(0), &rec(last), 1 - bias, plp, vlp);
        if (removedPoints && rec(last).getPt())
            removedPoints->add(rec(last).getPt());
        // With the basis adjusted, the curve's own deletion drops the
        // vertex's knot as well, so that the closed basis fits the vertices.
        // A basis that already fits the vertices closed keeps its
        // breakpoints: a Bezier curve's last segment turns into the closing
        // one as it is, ending at the blended vertex 0.
        if (adjustBasis) {
            deleteVertex(last);
            if (!myBasis->isValid(getVertexCount(), 1))
                myBasis->close();
        } else {
            GEO_Face::deleteVertex(last);
        }
        GEO_Face::close();
    } else if (blend) {
        d->lerpVertex(&rec(last), &o->rec(0), bias, plp, vlp);
        myBasis->attach(*o->myBasis, 1, adjustBasis);
        // Starts at 1 because the other curve's vertex 0 has been blended into this curve's last
        // one.
        for (int i = 1; i < o->getVertexCount(); i++)
            appendCopy(o->rec(unsigned(i)));
    } else if (o == this) {
        myBasis->close();
        GEO_Face::close();
    } else {
        myBasis->attach(*o->myBasis, 0, 0);
        // Joining without blending puts order - 2 new vertices between the two curves: two for
        // order 4, none for order 2.
        insertVertices(last + 1, unsigned(std::max(p - 2, 0)), 1);
        int gap = std::max(p - 2, 0);
        for (int i = 0; i < o->getVertexCount(); i++)
            appendCopy(o->rec(unsigned(i)));
        // Looked up after the appends, when the other curve's first vertex has its place. With
        // last 5 and a gap of 2 the new vertices are 6 and 7, and B is 8.
        const GEO_Vertex &A = rec(last);
        const GEO_Vertex &B = rec(last + unsigned(gap) + 1);
        UT_Vector4 a = A.getPos(), b = B.getPos();
        // Without a tangent the gap is filled in even steps from A to B: for order 4 the factors
        // are 2/3 and 1/3.
        if (gap > 0 && !tangent) {
            for (int k = 1; k <= gap; k++) {
                GEO_Vertex &g = rec(last + unsigned(k));
                d->copyVertex(&g, &A, 0);
                d->lerpVertex(&g, &B, 1 - float(k) / float(p - 1), plp, vlp);
            }
        } else if (gap > 0) {
            auto unit = [](const UT_Vector4 &from, const UT_Vector4 &to) {
                UT_Vector3 v(to.x() - from.x(), to.y() - from.y(), to.z() - from.z());
                // Coinciding points have no direction and give a zero vector, which leaves the
                // offset below at nothing.
                float l = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
                if (l > 0)
                    v *= 1.0f / l;
                return v;
            };
            UT_Vector3 ab(b.x() - a.x(), b.y() - a.y(), b.z() - a.z());
            // Half the distance between the two ends scales the tangent: ends 4 apart with a
            // tangent of 0.5 move S and E by 1 each.
            float h = 0.5f * std::sqrt(ab.x() * ab.x() + ab.y() * ab.y() + ab.z() * ab.z());
            // A curve with a single vertex has no neighbour to take a direction from; using the
            // end itself gives a zero direction, so S falls on a, and likewise E on b.
            UT_Vector4 before = last ? rec(last - 1).getPos() : a;
            UT_Vector4 second =
                o->getVertexCount() > 1 ? rec(last + unsigned(gap) + 2).getPos() : b;
            UT_Vector3 sa = unit(before, a), eb = unit(second, b);
            UT_Vector4 S(a.x() + tangent * h * sa.x(), a.y() + tangent * h * sa.y(),
                         a.z() + tangent * h * sa.z(), 1);
            UT_Vector4 E(b.x() + tangent * h * eb.x(), b.y() + tangent * h * eb.y(),
                         b.z() + tangent * h * eb.z(), 1);
            // A single vertex has to be handled apart, because the spacing below divides by gap -
            // 1.
            if (gap == 1) {
                GEO_Vertex &g = rec(last + 1);
                d->copyVertex(&g, &A, 0);
                d->lerpVertex(&g, &B, 0.5f, plp, vlp);
                g.getPt()->setPos(S);
            } else {
                for (int k = 1; k <= gap; k++) {
                    GEO_Vertex &g = rec(last + unsigned(k));
                    // Runs from 0 at the first new vertex to 1 at the last, so those two land on S
                    // and E and the others between them: 0, 0.5, 1 for a gap of 3.
                    float f = float(k - 1) / float(gap - 1);
                    d->copyVertex(&g, k == gap ? &B : &A, 0);
                    if (k > 1 && k < gap)
                        d->lerpVertex(&g, &B, 1 - f, plp, vlp);
                    UT_Vector4 q(S.x() + f * (E.x() - S.x()), S.y() + f * (E.y() - S.y()),
                                 S.z() + f * (E.z() - S.z()), 1);
                    g.getPt()->setPos(q);
                }
            }
        }
    }
    // The flag is only ever raised here: weights brought in by the other curve would otherwise be
    // left out of the evaluation.
    if (!myRational && o->myRational)
        myRational = 1;
    return 0;
}

int
GEO_Curve::evaluateUniformWithAttributes(float u0, float u1, int count, UT_Vector4 *out,
                                         GB_AttributeData *values,
                                         const GB_AttribOffsetList &list, int du) const
{
    if (count < 1)
        return 0;
    float step = count > 1 ? (u1 - u0) / float(count - 1) : 0;
    float u = u0;
    // The last sample uses u1 itself, as in evaluateUniform. Both out and values need count
    // entries.
    for (int i = 0; i < count; i++, u += step)
        if (evaluateAtWithAttributes(i == count - 1 ? u1 : u, out[i], values[i], list, du) < 0)
            return -1;
    return 0;
}

void
GEO_Curve::dehomogenizeSamples(UT_Vector4 *s, GB_AttributeData *values,
                               const GB_AttribOffsetList &list, int n)
{
    for (int i = 0; i < n; i++)
        if (s[i].w() != 0) {
            // The carried floats were multiplied by the same w as the position, so the same factor
            // brings them back; samples without value data have only their position divided.
            float inv = 1.0f / s[i].w();
            s[i].x() *= inv;
            s[i].y() *= inv;
            s[i].z() *= inv;
            if (values[i].data())
                values[i].scaleFloats(inv, list);
        }
}
