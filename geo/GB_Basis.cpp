/*
 * Holds the knot vectors of B-spline and Bezier bases, evaluates their functions and rates, and
 * edits, joins, merges and reads them; free functions at the end carry knot insertion and removal
 * over to rows of control points. A parameter is first turned into a knot or segment index by a
 * span search, and that index is then given to the evaluation, which yields one value per function
 * that is non-zero there. The methods share the knot array and the order, and the B-spline class
 * adds a flag that tells a clamped end layout from a free one; many edits branch on that flag, so
 * knots and flag must change together. Methods that lengthen or shorten a knot vector leave the
 * control points to the caller.
 */
#include "geo/GB_Basis.h"
#include "geo/GB_Read.h"
#include "math/UT_MatrixF.h"
#include "math/UT_Vector4.h"
#include "math/UT_VectorF.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

namespace {

// Absolute distance under which two knots count as the same value. It is not scaled by the domain,
// so a knot vector whose whole range is shorter than this behaves as a single breakpoint.
const float theTol = 1e-5f;
// Stride of the rate and coefficient tables: entry j of row d is at d * W + j whatever the order,
// so a caller must index with the same width even for a low order.
const int W = GB_Basis::theMaxOrder;

// An order out of range falls back to cubic; it is not clamped to the nearest limit. Order 12
// gives 4, not 11.
int checkOrder(int order)
{
    return order < 2 || order > GB_Basis::theMaxOrder ? 4 : order;
}

// Pascal's triangle for n = 0 .. 10, which covers the degrees that the highest order of 11 needs.
// Row 4 comes out as 1 4 6 4 1.
struct Binomials {
    float c[11][11];
    Binomials()
    {
        std::memset(c, 0, sizeof(c));
        for (int n = 0; n < 11; n++) {
            c[n][0] = 1;
            // For k = n the second term is dropped and the entry copies the 1 at the end of the
            // row above.
            for (int k = 1; k <= n; k++)
                c[n][k] = c[n - 1][k - 1] + (k < n ? c[n - 1][k] : 0);
        }
    }
};

const Binomials &binomials()
{
    // Built on the first call, so code that runs during static initialisation elsewhere can use
    // the table as well.
    static const Binomials b;
    return b;
}

} // namespace

float
GBbinomial(int n, int k)
{
    // Arguments outside the triangle give 0 instead of an error, so a degree above 10 yields
    // zeros, and callers must limit the degree themselves.
    if (n < 0 || n > 10 || k < 0 || k > n)
        return 0;
    return binomials().c[n][k];
}

// -- GB_Basis ---------------------------------------------------------------------------

GB_Basis::GB_Basis(const float *knots, int length, int order) : myOrder(checkOrder(order))
{
    reassign(knots, length, order);
}

GB_Basis::GB_Basis(float start, float step, int length, int order) : myOrder(checkOrder(order))
{
    reassign(start, step, length, order);
}

// Copies the knots in. A null pointer or a length of zero or less leaves an empty basis that still
// has a checked order.
void
GB_Basis::reassign(const float *knots, int length, int order)
{
    myOrder = checkOrder(order);
    if (knots && length > 0)
        myKnots.assign(knots, knots + length);
    else
        myKnots.clear();
}

void
GB_Basis::reassign(float start, float step, int length, int order)
{
    myOrder = checkOrder(order);
    myKnots.clear();
    // The running sum is kept in a wider type and rounded to float only when a knot is stored, so
    // the rounding of many additions does not build up in the later knots.
    long double v = start;
    for (int i = 0; i < length; i++, v += step)
        myKnots.push_back(float(v));
}

// Compares order, length and each knot within the tolerance. The test is written as a negated <=
// so that a NaN knot makes the bases unequal.
int
GB_Basis::isEqual(const GB_Basis &other) const
{
    if (getOrder() != other.getOrder() || getLength() != other.getLength())
        return 0;
    for (int i = 0; i < getLength(); i++)
        if (!(std::fabs(getKnot(i) - other.getKnot(i)) <= theTol))
            return 0;
    return 1;
}

// Reads only what the basis types have in common, the order; the number of knots depends on the
// vertex count and on flags that the derived loaders read next. The old knots are dropped first,
// so a failed load leaves the basis empty.
int
GB_Basis::load(std::istream &is, int, int, int binary)
{
    myKnots.clear();
    if (binary) {
        uint32_t o;
        // The range is tested on the unsigned value, before the cast to int, so no large number
        // can turn into a small or negative order.
        if (!GBreadU32(is, o) || o < 2 || o > uint32_t(theMaxOrder))
            return -1;
        myOrder = int(o);
        return 0;
    }
    std::string word;
    int o;
    // The leading word must be present but is not compared with anything here.
    if (!GBreadWord(is, word, 8191) || !GBreadInt(is, o) || o < 2 || o > theMaxOrder)
        return -1;
    myOrder = o;
    return 0;
}

// With sameSize set, a basis of another order or length is refused before anything is changed;
// otherwise order and knots are both taken over.
int
GB_Basis::copy(const GB_Basis &other, int sameSize)
{
    if (sameSize) {
        if (other.myOrder != myOrder || other.getLength() != getLength())
            return -1;
        myKnots = other.myKnots;
        return 0;
    }
    myOrder = other.myOrder;
    myKnots = other.myKnots;
    return 0;
}

int
GB_Basis::setUniformKnots(float start, float step)
{
    // Each knot is computed from its index rather than from its neighbour, so errors do not
    // accumulate along the vector.
    for (size_t i = 0; i < myKnots.size(); i++)
        myKnots[i] = start + float(i) * step;
    return getLength();
}

// Keeps the first knot and rebuilds the others from it. An empty vector or one of a single knot
// stays as it is.
void
GB_Basis::respaceKnots(float step)
{
    for (size_t i = 1; i < myKnots.size(); i++)
        myKnots[i] = myKnots[i - 1] + step;
}

// Each interval is compared with the first one, not with its neighbour, so a slow drift in spacing
// is still detected. Fewer than three knots have at most one interval and count as uniform.
int
GB_Basis::isUniform() const
{
    int n = getLength();
    if (n < 3)
        return 1;
    float d = myKnots[1] - myKnots[0];
    for (int i = 2; i < n; i++)
        if (std::fabs((myKnots[size_t(i)] - myKnots[size_t(i - 1)]) - d) > theTol)
            return 0;
    return 1;
}

// Length between the two knots that bound the valid interval, not of the whole vector. A vector
// too short to have such an interval gives 0.
float
GB_Basis::getDomainLength() const
{
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= getLength() || s > e)
        return 0;
    return myKnots[size_t(e)] - myKnots[size_t(s)];
}

// Returns the index at which the widest interval in start .. end begins. The strict comparison
// lets the first of equal widths win: for knots 0 0 1 3 5 and the range 0 .. 4 the widths are 0,
// 1, 2, 2 and the result is 2. Starting from -1 lets an interval of zero length be chosen when
// there is nothing wider.
int
GB_Basis::findWidestSpan(int start, int end) const
{
    if (start == end)
        return -1;
    int best = start;
    float w = -1;
    for (int i = start; i < end && i + 1 < getLength(); i++) {
        float d = myKnots[size_t(i + 1)] - myKnots[size_t(i)];
        if (d > w) {
            w = d;
            best = i;
        }
    }
    return best;
}

// Maps 0 .. 1 linearly to the whole knot range, or to the valid interval when useValid is set.
// Values outside 0 .. 1 are clamped: with a range of 2 .. 6, t = 0.25 gives 3 and t = 2 gives 6.
float
GB_Basis::unitToDomain(float t, int useValid) const
{
    if (myKnots.empty())
        return 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    int s = 0, e = getLength() - 1;
    if (useValid)
        getValidInterval(s, e);
    if (s < 0 || e >= getLength())
        return 0;
    return myKnots[size_t(s)] + t * (myKnots[size_t(e)] - myKnots[size_t(s)]);
}

// Inverse of unitToDomain, with u clamped to the range first. A range of no length gives 0, which
// avoids a division by zero.
float
GB_Basis::domainToUnit(float u, int useValid) const
{
    if (myKnots.empty())
        return 0;
    int s = 0, e = getLength() - 1;
    if (useValid)
        getValidInterval(s, e);
    if (s < 0 || e >= getLength())
        return 0;
    float a = myKnots[size_t(s)], b = myKnots[size_t(e)];
    if (b - a == 0)
        return 0;
    u = u < a ? a : (u > b ? b : u);
    return (u - a) / (b - a);
}

// Finds the last knot in lo .. hi that is not greater than u, within the tolerance. Among repeated
// knots this is the last copy: for 0 0 1 2 and u = 0 the index is 1. At the upper end the result
// is hi itself, which starts no interval inside the range. A u outside the range returns 0 and
// leaves index alone.
int
GB_Basis::findSpanInRange(float u, int &index, int lo, int hi) const
{
    if (lo < 0 || hi >= getLength())
        return 0;
    if (u < myKnots[size_t(lo)] - theTol || u > myKnots[size_t(hi)] + theTol)
        return 0;
    if (hi < lo) {
        index = hi;
        return 1;
    }
    int a = lo, b = hi;
    while (a < b) {
        // The midpoint is rounded up because the branch that keeps m sets a = m: with b = a + 1 a
        // midpoint rounded down would equal a and the loop would not end.
        int m = (a + b + 1) / 2;
        if (myKnots[size_t(m)] <= u + theTol)
            a = m;
        else
            b = m - 1;
    }
    index = a;
    return 1;
}

// Linear search that returns the first match at or after start, or -1. A negative start is taken
// as 0.
int
GB_Basis::findKnot(float u, int start, float tol) const
{
    for (int i = std::max(start, 0); i < getLength(); i++)
        if (std::fabs(myKnots[size_t(i)] - u) <= tol)
            return i;
    return -1;
}

// Fills mult with the length of each run of equal knots and returns the number of runs.
int
GB_Basis::getMultiplicities(std::vector<int> &mult) const
{
    mult.clear();
    float first = 0;
    for (size_t i = 0; i < myKnots.size(); i++) {
        // Knots are compared with the first of the run, not with the one before, so closely spaced
        // values cannot chain into one long run: 0, 0.000008, 0.000016 gives the counts 2 and 1.
        // The test on i keeps back() from being called on an empty list.
        if (i && myKnots[i] <= first + theTol) {
            mult.back()++;
        } else {
            first = myKnots[i];
            mult.push_back(1);
        }
    }
    return int(mult.size());
}

// Weights that raise a Bezier segment of degree p by t degrees: new point i is the sum over j of
// coeff[i * W + j] times old point j. For p = 2 and t = 1, row 1 is 1/3, 2/3. Only entries with
// max(0, i - t) <= j <= min(p, i) are written; the rest of the table keeps what the caller had
// there.
int
GB_Basis::degreeElevationCoeffs(int t, float *coeff) const
{
    int p = myOrder - 1, ph = p + t;
    if (t < 0 || ph > 10)
        return -1;
    coeff[0] = 1;
    coeff[ph * W + p] = 1;
    for (int i = 1; i <= ph / 2; i++) {
        float inv = 1.0f / GBbinomial(ph, i);
        for (int j = std::max(0, i - t); j <= std::min(p, i); j++)
            coeff[i * W + j] = GBbinomial(p, j) * GBbinomial(t, i - j) * inv;
    }
    // The upper half is copied from the lower one, because reversing the segment's direction must
    // give the same weights in reverse. For p = 2 and t = 1, row 2 becomes 2/3, 1/3 at j = 1 and
    // 2.
    for (int i = ph / 2 + 1; i <= ph - 1; i++)
        for (int j = std::max(0, i - t); j <= std::min(p, i); j++)
            coeff[i * W + j] = coeff[(ph - i) * W + (p - j)];
    return 0;
}

namespace {

// The knots scaled down by scale (scale <= 0: by their range; a range of
// none writes nothing), shifted so that the first is *start when given.
void rescaleKnotVector(const std::vector<float> &knots, std::vector<float> &out, float scale,
                       const float *start)
{
    size_t n = knots.size();
    if (!n)
        return;
    if (scale <= 0)
        scale = knots[n - 1] - knots[0];
    // Returning with out untouched is the only sign of failure, so callers start with an empty out
    // and compare its size with the knot count.
    if (scale == 0)
        return;
    out.resize(n);
    for (size_t i = 0; i < n; i++)
        out[i] = knots[i] / scale;
    if (start) {
        float shift = *start - out[0];
        for (float &k : out)
            k += shift;
    }
}

// Fits knots onto the range of ref (unless they already start and span
// alike within the tolerance): mapped onto it, the end knots copied from it
// exactly and repeated multiplicity times at each end.
void fitKnotVector(std::vector<float> &knots, int multiplicity, const std::vector<float> &ref)
{
    size_t n = knots.size(), rn = ref.size();
    if (!n || !rn)
        return;
    float a = knots[0], la = knots[n - 1] - a;
    float b = ref[0], lb = ref[rn - 1] - b;
    if (std::fabs(a - b) <= theTol && std::fabs(la - lb) <= theTol)
        return;
    if (lb == 0 || la == 0)
        return;
    std::vector<float> out;
    // Dividing by la / lb turns the length la into lb. Knots from 0 to 4 fitted to a reference
    // from 1 to 3 are divided by 2, giving 0 .. 2, and then shifted by 1.
    rescaleKnotVector(knots, out, la / lb, &b);
    if (out.size() != n)
        return;
    knots = out;
    // The mapped end values carry rounding errors, so both ends are overwritten with the
    // reference's own knots.
    knots[0] = b;
    knots[n - 1] = ref[rn - 1];
    // The remaining copies of each end knot still hold computed values that can differ from the
    // pinned one in the last bits; setting them again makes each end run exactly equal.
    for (size_t i = 1; int(i) < multiplicity && i < n; i++) {
        knots[i] = knots[0];
        knots[n - 1 - i] = knots[n - 1];
    }
}

} // namespace

void
GB_Basis::rescaleKnots(std::vector<float> &out, float scale, const float *start) const
{
    rescaleKnotVector(myKnots, out, scale, start);
}

// Scales the whole knot range to the given length. If the length, the vector or its range is
// empty, nothing is written to out, and callers keep their old knots by comparing sizes.
void
GB_Basis::mapKnots(std::vector<float> &out, float length, const float *start) const
{
    int n = getLength();
    if (length == 0 || !n)
        return;
    float span = myKnots[size_t(n - 1)] - myKnots[0];
    if (span == 0)
        return;
    rescaleKnots(out, span / length, start);
}

// Matches the full range from first to last knot to that of ref, keeping this basis's own end
// multiplicity. ref is only read.
void
GB_Basis::fitDomainTo(const GB_Basis &ref)
{
    fitKnotVector(myKnots, getEndMultiplicity(), ref.myKnots);
}

// Adds the knots that other has and this one lacks. This changes other as well: its knots are
// first stretched to this basis's range, since values from two different ranges could not be
// compared. mergeMapped does the same without touching other.
int
GB_Basis::merge(GB_Basis &other)
{
    if (&other == this || other.myKnots.empty())
        return 0;
    if (other.myOrder != myOrder)
        return -1;
    if (myKnots.empty())
        return copy(other, 0);
    other.fitDomainTo(*this);
    GBmergeKnots(myKnots, other.myKnots, nullptr);
    return 0;
}

// Merges two ascending knot vectors. Equal knots are paired one to one, so the multiplicity of a
// value in the result is the larger of the two: 0 0 1 1 merged with 0 0 0.5 1 1 gives 0 0 0.5 1 1,
// and added receives 0.5. New entries are appended to added, which is not cleared first. src must
// be a different vector from dst, because dst grows during the loop.
void
GBmergeKnots(std::vector<float> &dst, const std::vector<float> &src, std::vector<float> *added)
{
    size_t i = 0, j = 0;
    // Used once dst has run out: what remains of src then lies at or beyond its last knot and goes
    // to the end in order.
    auto appendRest = [&]() {
        for (; j < src.size(); j++) {
            dst.push_back(src[j]);
            if (added)
                added->push_back(src[j]);
        }
    };
    if (src.empty())
        return;
    if (dst.empty()) {
        appendRest();
        return;
    }
    for (;;) {
        // A value that is not finite orders against nothing (every
        // comparison below is false): the merge stops there instead of
        // looping without end on a broken knot vector.
        if (!std::isfinite(dst[i]) || !std::isfinite(src[j]))
            return;
        // One difference decides the step, so that exactly one case holds
        // (comparing against src[j] - tol and src[j] + tol, which round,
        // left values just past the tolerance in no case at all).
        const float diff = dst[i] - src[j];
        // A matching pair uses up one knot on each side, and the value already in dst is kept.
        if (std::fabs(diff) <= theTol) {
            i++;
            j++;
            if (i >= dst.size()) {
                appendRest();
                return;
            }
            if (j >= src.size())
                return;
        } else if (diff < 0) {
            i++;
            if (i >= dst.size()) {
                appendRest();
                return;
            }
        } else {
            // The insertion can move the storage, so positions are held as indices. Stepping i
            // afterwards makes it point to the same dst knot as before.
            dst.insert(dst.begin() + long(i), src[j]);
            if (added)
                added->push_back(src[j]);
            i++;
            j++;
            if (j >= src.size())
                return;
        }
    }
}

// -- GB_NURBBasis -------------------------------------------------------------------------

// Every constructor takes an order outside 2 .. 11 as 4: evaluation works in
// scratch rows of 11 floats, which a larger order would overrun.
GB_NURBBasis::GB_NURBBasis(int length, int order)
    : GB_Basis(nullptr, 0, order), myEndInterp(1)
{
    // Twice the order is the shortest vector that has a span to evaluate: 8 knots and 4 vertices
    // for a cubic. The zeros give a domain of no length, so real knots must be set before
    // evaluation.
    myKnots.assign(size_t(std::max(length, 2 * myOrder)), 0.0f);
}

GB_NURBBasis::GB_NURBBasis(const float *knots, int length, int order, short endInterpolation)
    : GB_Basis(nullptr, 0, order), myEndInterp(1)
{
    reassign(knots, length, order, endInterpolation);
}

GB_NURBBasis::GB_NURBBasis(float start, float step, int length, int order, short endInterpolation)
    : GB_Basis(nullptr, 0, order), myEndInterp(1)
{
    reassign(start, step, length, order, endInterpolation);
}

// Takes over the given knots and pads a short vector to twice the order by repeating its last
// knot. Six knots given for order 4 become eight. The checked order is used for the padding, not
// the argument.
void
GB_NURBBasis::reassign(const float *knots, int length, int order, short endInterpolation)
{
    GB_Basis::reassign(knots, length, order);
    myEndInterp = endInterpolation ? 1 : 0;
    if (getLength() < 2 * myOrder)
        myKnots.resize(size_t(2 * myOrder), myKnots.empty() ? 0.0f : myKnots.back());
}

void
GB_NURBBasis::reassign(float start, float step, int length, int order, short endInterpolation)
{
    myOrder = checkOrder(order);
    myEndInterp = endInterpolation ? 1 : 0;
    myKnots.assign(size_t(std::max(length, 2 * myOrder)), 0.0f);
    // setKnots reads the order, the flag and the length, so these three must be in place before
    // the call.
    setKnots(start, step);
}

GB_NURBBasis::GB_NURBBasis(int count, int multiplicity, int order)
    : GB_Basis(nullptr, 0, order), myEndInterp(1)
{
    reassignSpans(count, multiplicity, order);
}

// Builds a clamped vector from count breakpoint values 0 .. count - 1, where each inner value is
// repeated m times and each end value once per order. For count = 4, multiplicity 1 and order 4
// the knots are 0 0 0 0 1 2 3 3 3 3.
void
GB_NURBBasis::reassignSpans(int count, int multiplicity, int order)
{
    myOrder = checkOrder(order);
    myEndInterp = 1;
    myKnots.clear();
    int p = myOrder;
    // One less than the order is the highest multiplicity at which the curve still holds together
    // at the knot, so zero, negative and larger values are replaced by it.
    int m = (multiplicity <= 0 || multiplicity >= p) ? p - 1 : multiplicity;
    if (count < 1)
        count = 1;
    // The same as (count - 2) * m + 2 * p. It is computed in 64 bits so that a huge count reaches
    // the limit test below without overflowing.
    int64_t n = int64_t(count) * m + 2 * (p - m);
    if (count <= 2)
        n = 2 * p;
    if (n < 2 * p || n > (1 << 24)) {
        // A size beyond the limit falls back to the smallest clamped vector: setKnots(0, 1) turns
        // it into p zeros followed by p ones.
        myKnots.assign(size_t(2 * p), 0.0f);
        setKnots(0, 1);
        return;
    }
    for (int i = 0; i < p; i++)
        myKnots.push_back(0);
    for (int v = 1; v <= count - 2; v++)
        for (int k = 0; k < m; k++)
            myKnots.push_back(float(v));
    // A count of 1 would put the end at 0, on top of the start; using 1 instead keeps the domain
    // from being empty.
    for (int i = 0; i < p; i++)
        myKnots.push_back(float(count <= 1 ? 1 : count - 1));
}

// Spaces the knots evenly in the layout that the flag asks for. Clamped, with 10 knots, order 4,
// start 0 and step 1, the result is 0 0 0 0 1 2 3 3 3 3.
void
GB_NURBBasis::setKnots(float start, float step)
{
    int n = getLength(), p = myOrder;
    if (!n)
        return;
    if (myEndInterp) {
        int i = 0;
        for (; i < p - 1 && i < n; i++)
            myKnots[size_t(i)] = start;
        float v = start;
        for (; i <= n - p - 1; i++, v += step)
            myKnots[size_t(i)] = v;
        for (; i < n; i++)
            myKnots[size_t(i)] = v;
    } else {
        // In the free layout the outermost knot at each end repeats its neighbour: 7 knots from 0
        // in steps of 1 become 0 0 1 2 3 4 4. Evaluation by span does not read these two knots,
        // and other methods here keep the same convention.
        myKnots[0] = start;
        for (int i = 1; i <= n - 2; i++)
            myKnots[size_t(i)] = start + float(i - 1) * step;
        if (n > 1)
            myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
    }
}

// The number of control points that the knot vector supports, and 0 for a vector shorter than the
// order.
int
GB_NURBBasis::getNumBasisFunctions() const
{
    return std::max(getLength() - myOrder, 0);
}

// Gives knot indices, not parameters: with 10 knots and order 4 the domain runs from knot 3 to
// knot 6. For a short vector the indices can fall outside the array or cross each other, so
// callers test them before use.
void
GB_NURBBasis::getValidInterval(int &start, int &end) const
{
    start = myOrder - 1;
    end = getLength() - myOrder;
}

namespace {

// The q functions of order q non-zero on span at u, knots t(j) =
// k(span - q + 1 + j), into out[0 .. q-1].
inline void orderValues(const float *k, int span, int q, float u, float *out)
{
    // The division below has no guard for zero. Each denominator reaches from a knot at or before
    // span to one at or after span + 1, so the caller must pass a span of positive length.
    const float *t = k + span - q + 1;
    // The order-1 function is 1 on its own span. It starts in the last slot because each rise in
    // order takes one more slot to the left, which lets the triangle be worked out in place.
    out[q - 1] = 1;
    for (int r = 2; r <= q; r++) {
        out[q - r] = 0;
        for (int m = 0; m <= r - 2; m++) {
            float lo = t[q - r + 1 + m];
            float a = (u - lo) / (t[q + m] - lo);
            // The left neighbour takes its share before the next line overwrites the same entry.
            // For order 2 and u in the middle of the span, the single 1 splits into 0.5 and 0.5.
            out[q - r + m] += (1 - a) * out[q - r + m + 1];
            out[q - r + m + 1] = a * out[q - r + m + 1];
        }
    }
}

} // namespace

// Writes one value per order to N; entry j belongs to vertex span - p + 1 + j. A rate is found by
// evaluating the functions of order p - rate, right-aligned in N, and then differentiating once
// for each order gained back.
void
GB_NURBBasis::evalBasis(float u, int span, int rate, float *N) const
{
    int p = myOrder, n = getLength();
    for (int j = 0; j < p; j++)
        N[j] = 0;
    // An unusable span or rate leaves zeros. The index n - p, which findSpan returns at the end of
    // the domain, is also rejected here, so callers pass it through getSpan first.
    if (span < p - 1 || span > n - p - 1 || rate < 0 || rate >= p)
        return;
    const float *k = myKnots.data();
    if (!rate) {
        orderValues(k, span, p, u, N);
        return;
    }
    int q = p - rate;
    orderValues(k, span, q, u, N + rate);
    // Each pass turns rates of order r - 1 into the next higher rate of order r, by differences
    // weighted with r - 1 over the width of the support. For order 2 and rate 1 on a span of
    // length 0.5 the result is -2 and 2.
    for (int r = q + 1; r <= p; r++) {
        float c = float(r - 1);
        for (int m = 0; m <= r - 2; m++) {
            float b = c / (k[span + 1 + m] - k[span - r + 2 + m]);
            N[p - r + m] -= b * N[p - r + m + 1];
            N[p - r + m + 1] = b * N[p - r + m + 1];
        }
    }
}

// Gives the same numbers as two calls of evalBasis, for rates 0 and 1, but computes the functions
// of order p - 1 only once.
void
GB_NURBBasis::evalBasisAndRate(float u, int span, float *N, float *D) const
{
    int p = myOrder, n = getLength();
    if (p < 2) {
        evalBasis(u, span, 0, N);
        evalBasis(u, span, 1, D);
        return;
    }
    for (int j = 0; j < p; j++)
        N[j] = D[j] = 0;
    if (span < p - 1 || span > n - p - 1)
        return;
    const float *k = myKnots.data();
    // The functions of order p - 1 feed both the last step of the values
    // and the step to the rates.
    orderValues(k, span, p - 1, u, N + 1);
    // The rates need the values of order p - 1 as they stand now, so they must be copied before
    // the last loop raises N to order p.
    for (int j = 1; j < p; j++)
        D[j] = N[j];
    const float c = float(p - 1);
    for (int m = 0; m <= p - 2; m++) {
        float b = c / (k[span + 1 + m] - k[span - p + 2 + m]);
        D[m] -= b * D[m + 1];
        D[m + 1] = b * D[m + 1];
    }
    for (int m = 0; m <= p - 2; m++) {
        float lo = k[span - p + 2 + m];
        float a = (u - lo) / (k[span + 1 + m] - lo);
        N[m] += (1 - a) * N[m + 1];
        N[m + 1] = a * N[m + 1];
    }
}

// Row d of the table holds the rate of degree d. Whole rows are cleared first because evalBasis
// writes only as many entries as the order, and rows beyond the table's height are not written.
void
GB_NURBBasis::evalBasisRates(float u, int span, int maxRate, float *table) const
{
    for (int d = 0; d <= maxRate && d < W; d++) {
        for (int j = 0; j < W; j++)
            table[d * W + j] = 0;
        evalBasis(u, span, d, table + d * W);
    }
}

// Returns the index of the knot that starts the span holding u, or -1 when u lies before the
// domain or the vector is too short. Any u at or past the domain's end returns n - p, which starts
// no span inside the domain. For 0 0 0 0 1 2 3 3 3 3 at order 4, u = 1 gives 4 and u = 3 gives 6.
int
GB_NURBBasis::findSpan(float u, int hint) const
{
    int p = myOrder, n = getLength();
    if (n < 2 * p)
        return -1;
    if (u < myKnots[size_t(p - 1)] - theTol)
        return -1;
    if (u >= myKnots[size_t(n - p)] - theTol)
        return n - p;
    int i = std::max(hint, p - 1);
    if (i > n - p)
        return i - 1;
    // A hint whose knot already lies past u would name a span that u is
    // not in (its values would be extrapolated): scan from the domain start.
    if (myKnots[size_t(i)] > u + theTol)
        i = p - 1;
    // Stepping on while the next knot is not past u carries the scan over repeated knots to the
    // last copy, so the span found has a length. With a good hint the scan takes only a few steps.
    while (i + 1 <= n - p && myKnots[size_t(i + 1)] <= u + theTol)
        i++;
    return i;
}

// Turns the result of findSpan into a span that evalBasis accepts; a negative span means that u is
// looked up first.
int
GB_NURBBasis::getSpan(float u, int span) const
{
    int p = myOrder, n = getLength();
    if (span < 0)
        span = findSpan(u, 0);
    if (span > n - p)
        return -1;
    // The end of the domain is evaluated from its left: the index goes back to the last span of
    // positive length. For 0 0 0 0 1 2 3 3 3 3 at order 4, index 6 becomes 5, the span from 2 to
    // 3.
    if (span == n - p) {
        float end = myKnots[size_t(n - p)] - theTol;
        int i = n - p - 1;
        while (i > p - 1 && myKnots[size_t(i)] >= end)
            i--;
        span = i;
    }
    return span;
}

// Searches from the hint, and once more from the start if that fails. The result has been through
// getSpan, so it can be used for evaluation directly.
int
GB_NURBBasis::findSpanHinted(float u, int hint) const
{
    int s = findSpan(u, hint);
    if (s < 0)
        s = findSpan(u, 0);
    if (s < 0)
        return s;
    return getSpan(u, s);
}

// Looks up the span when given -1 and writes as many values as the order. When no span is found,
// as for a u before the domain, values is left untouched, so a caller that needs zeros must set
// them beforehand.
void
GB_NURBBasis::evaluate(float u, float *values, int rate, int span) const
{
    if (span == -1)
        span = getSpan(u, -1);
    if (span < 1)
        return;
    float row[W];
    evalBasis(u, span, rate, row);
    for (int j = 0; j < myOrder; j++)
        values[j] = row[j];
}

// Value of the single function i at u, built up from its order-1 pieces without a span search. An
// index without a full set of knots gives 0.
float
GB_NURBBasis::evaluateOne(int i, float u) const
{
    int p = myOrder, n = getLength();
    if (i < 0 || i + p >= n)
        return 0;
    const float *k = myKnots.data();
    // The intervals below are half open, so the last knot would belong to none of them; the outer
    // functions are therefore set to 1 at the outer knots.
    if ((i == 0 && u == k[0]) || (i == n - p - 1 && u == k[n - 1]))
        return 1;
    if (u < k[i] - theTol || u > k[i + p] + theTol)
        return 0;
    float T[W] = {};
    // Both bounds are lowered by the same tolerance, so neighbouring intervals still meet without
    // gap or overlap, and a u just under a knot counts as being on it.
    for (int j = 0; j < p; j++)
        T[j] = (k[i + j] - theTol <= u && u < k[i + j + 1] - theTol) ? 1.0f : 0.0f;
    for (int r = 1; r <= p - 1; r++) {
        // s carries the left-hand term from one column to the next. A zero entry is skipped
        // instead of divided, since repeated knots would make its support length zero as well.
        float s = T[0] == 0 ? 0 : (u - k[i]) * T[0] / (k[i + r] - k[i]);
        for (int j = 0; j <= p - 1 - r; j++) {
            float L = k[i + j + 1], R = k[i + j + r + 1];
            if (T[j + 1] == 0) {
                T[j] = s;
                s = 0;
            } else {
                float w = T[j + 1] / (R - L);
                T[j] = s + (R - u) * w;
                s = (u - L) * w;
            }
        }
    }
    return T[0];
}

// Tells whether the two vectors differ only by shift and scale, by testing that matching intervals
// keep one ratio. 0 0 1 2 3 3 and 5 5 7 9 11 11 are proportional with ratio 0.5. The first and
// last intervals are not compared.
int
GB_NURBBasis::isProportional(const GB_Basis &other) const
{
    int n = getLength();
    if (other.getOrder() != myOrder || other.getLength() != n)
        return 0;
    if (n < 4)
        return 1;
    float ratio = 0;
    int have = 0;
    for (int i = 1; i <= n - 3; i++) {
        float a = myKnots[size_t(i + 1)] - myKnots[size_t(i)];
        float b = other.getKnot(i + 1) - other.getKnot(i);
        // No ratio exists for an interval of length zero in the other basis; it matches only when
        // the interval here is empty as well, and it does not set the ratio.
        if (b == 0) {
            if (std::fabs(a) > theTol)
                return 0;
            continue;
        }
        float r = a / b;
        if (!have) {
            ratio = r;
            have = 1;
        } else if (std::fabs(r - ratio) > theTol) {
            return 0;
        }
    }
    return 1;
}

// Counts distinct knot values in the domain, going back from its end. 0 0 0 0 1 2 3 3 3 3 at order
// 4 has 4, and a vector too short for a domain has 0.
int
GB_NURBBasis::getNumBreakpoints() const
{
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= getLength() || s > e)
        return 0;
    int count = 1;
    float last = myKnots[size_t(e)];
    for (int i = e - 1; i >= s; i--)
        if (myKnots[size_t(i)] < last - theTol) {
            last = myKnots[size_t(i)];
            count++;
        }
    return count;
}

// Lists the distinct knot values of the domain in ascending order, taking the first of each run.
// out is cleared first, so it ends up empty for a vector that is too short.
int
GB_NURBBasis::getBreakpoints(std::vector<float> &out, float tol) const
{
    out.clear();
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= getLength() || s > e)
        return 0;
    out.push_back(myKnots[size_t(s)]);
    for (int i = s + 1; i <= e; i++)
        if (myKnots[size_t(i)] > out.back() + tol)
            out.push_back(myKnots[size_t(i)]);
    return int(out.size());
}

// Returns how many knots equal u, 0 when u lies between knots, and -1 outside the domain. The
// first and last knots are left out of the count, so a clamped end of order 4 reports 3.
int
GB_NURBBasis::getKnotMultiplicity(float u, int &index) const
{
    int p = myOrder, n = getLength();
    index = -1;
    // Written so that a parameter that is not a number is outside too.
    if (n < 2 * p || !(u >= myKnots[size_t(p - 1)] - theTol) ||
        !(u <= myKnots[size_t(n - p)] + theTol))
        return -1;
    int i = n - 2;
    while (i > 0 && myKnots[size_t(i)] > u + theTol)
        i--;
    int count = 0;
    int j = i;
    while (j >= 1 && std::fabs(myKnots[size_t(j)] - u) <= theTol) {
        count++;
        j--;
    }
    // Normally index is the last knot not past u. At the domain's end it is the knot before the
    // equal run: for 0 0 0 0 1 2 3 3 3 3, u = 1 gives 4 but u = 3 gives 5.
    index = std::fabs(u - myKnots[size_t(n - p)]) <= theTol ? j : i;
    return count;
}

// Range of vertices that shape the curve between u0 and u1: span s depends on vertices s - p + 1
// .. s. For 0 0 0 0 1 2 3 3 3 3 at order 4, u from 0.5 to 1.5 covers spans 3 and 4, so vertices 0
// .. 4. A failed lookup gives 0 and 0, which looks the same as a range of just the first vertex.
void
GB_NURBBasis::getVertexRange(float u0, float u1, int &first, int &last) const
{
    int s0 = getSpan(u0, -1);
    int s1 = u1 == u0 ? s0 : findSpanHinted(u1, s0 < 0 ? 0 : s0);
    if (s0 < 0 || s1 < 0) {
        first = last = 0;
        return;
    }
    first = s0 - myOrder + 1;
    last = s1;
}

// The same idea for a range given by knot indices. Each index is first moved along its run of
// equal knots, since only the last copy starts a span with a length.
void
GB_NURBBasis::getSpanVertexRange(int s0, int s1, int &first, int &last) const
{
    int n = getLength(), p = myOrder;
    if (s0 < 0 || s0 >= n || s1 < 0 || s1 >= n) {
        first = last = 0;
        return;
    }
    int a = s0;
    while (a + 1 < n && std::fabs(myKnots[size_t(a + 1)] - myKnots[size_t(s0)]) <= theTol)
        a++;
    first = a - p + 1;
    if (s1 == a) {
        last = a;
        return;
    }
    int b = s1;
    if (s1 < n - p) {
        while (b + 1 < n && std::fabs(myKnots[size_t(b + 1)] - myKnots[size_t(s1)]) <= theTol)
            b++;
    } else {
        // At or after the domain's end no span follows, so the index moves back to the knot before
        // the run. For 0 0 0 0 1 2 3 3 3 3, indices 0 and 6 give vertices 0 .. 5.
        while (b > 0 && std::fabs(myKnots[size_t(b)] - myKnots[size_t(s1)]) <= theTol)
            b--;
    }
    last = b;
}

// Reads the order, the end flag and then only those knots that cannot be derived; the others are
// filled in afterwards. On a failure the order and flag may already have changed, so the basis
// should not be used after -1.
int
GB_NURBBasis::load(std::istream &is, int nvertices, int wrapped, int binary)
{
    if (GB_Basis::load(is, nvertices, wrapped, binary) < 0)
        return -1;
    int p = myOrder;
    if (binary) {
        uint16_t flag, ignored;
        if (!GBreadU16(is, flag) || !GBreadU16(is, ignored))
            return -1;
        myEndInterp = flag ? 1 : 0;
    } else {
        std::string w;
        if (!GBreadWord(is, w, 63))
            return -1;
        if (w == "end")
            myEndInterp = 1;
        else if (w == "noend")
            myEndInterp = 0;
        else
            return -1;
    }
    // The cap keeps the index sums below within int and bounds the allocation that a damaged count
    // could ask for.
    if (nvertices < 0 || nvertices > (1 << 24))
        return -1;
    int n, first, last;
    // Sizes and the stored index range depend on the layout. With 6 vertices and order 4, a
    // clamped open basis has 10 knots and stores 3 .. 6; a free wrapped one has 13 and stores 1 ..
    // 8, the tail being rebuilt.
    if (myEndInterp) {
        n = nvertices + p + (wrapped ? 1 : 0);
        first = p - 1;
        last = n - p;
    } else if (wrapped) {
        n = nvertices + 2 * p - 1;
        first = 1;
        last = nvertices + p - 2;
    } else {
        n = nvertices + p;
        first = 1;
        last = n - 2;
    }
    if (n < 2 * p || last < first)
        return -1;
    // Every stored knot takes one byte at least.
    if (!GBcanHold(is, last - first + 1, 1))
        return -1;
    myKnots.assign(size_t(n), 0.0f);
    int run = 0;
    for (int i = first; i <= last; i++) {
        float v;
        if (binary ? !GBreadF32(is, v) : !GBreadFloat(is, v))
            return -1;
        // A knot that is not a finite number cannot place a span.
        if (!std::isfinite(v))
            return -1;
        if (i == first) {
            // Counts copies of the current value. In the clamped layout the first stored knot also
            // fills the places before it, so it enters the count as p - 1 copies; the outermost
            // knot is not counted.
            run = myEndInterp ? p - 1 : 1;
        } else {
            float prev = myKnots[size_t(i - 1)];
            // A knot that falls back, or advances by less than the tolerance, becomes another copy
            // of the one before. The copy that would reach the order is moved up by 0.001 instead,
            // so no inner span collapses: for order 4 in the free layout, 0 0 0 0 is stored as 0 0
            // 0 0.001.
            if (v >= prev && std::fabs(v - prev) >= theTol) {
                run = 1;
            } else {
                v = prev;
                run++;
                if (run >= p) {
                    v = prev + 0.001f;
                    run = 1;
                }
            }
        }
        myKnots[size_t(i)] = v;
    }
    for (int i = 0; i < first; i++)
        myKnots[size_t(i)] = myKnots[size_t(first)];
    if (!myEndInterp && wrapped)
        rebuildPeriodicTail();
    else
        for (int i = last + 1; i < n; i++)
            myKnots[size_t(i)] = myKnots[size_t(last)];
    return 0;
}

int
GB_NURBBasis::copy(const GB_Basis &other, int sameSize)
{
    // The type is checked before the base copy runs, so a basis of another kind leaves this one
    // unchanged.
    const auto *o = dynamic_cast<const GB_NURBBasis *>(&other);
    if (!o)
        return -1;
    if (GB_Basis::copy(other, sameSize) < 0)
        return -1;
    myEndInterp = o->myEndInterp;
    return 0;
}

// Expected knot count for a vertex count, with the same sizes that load uses. For 6 vertices of
// order 4 that is 10 open, 11 wrapped and clamped, and 13 wrapped and free.
int
GB_NURBBasis::checkValid(int nvertices, int nknots, int wrapped) const
{
    int p = myOrder;
    if (p < 2 || p > theMaxOrder)
        return 0;
    if (!wrapped)
        return nknots == nvertices + p;
    return nknots == nvertices + p + (myEndInterp ? 1 : p - 1);
}

// Sets the flag from the knots: it stays 1 only if the knots outside the domain equal the domain's
// end knots within the tolerance. Knot 0 is not looked at. A vector that is too short is reported
// as clamped.
void
GB_NURBBasis::computeEndInterpolation()
{
    int p = myOrder, n = getLength();
    myEndInterp = 1;
    if (n < 2 * p)
        return;
    float s = myKnots[size_t(p - 1)], e = myKnots[size_t(n - p)];
    for (int i = 1; i <= p - 1; i++)
        if (std::fabs(myKnots[size_t(n - p + i)] - e) > theTol) {
            myEndInterp = 0;
            return;
        }
    for (int i = 1; i <= p - 2; i++)
        if (std::fabs(myKnots[size_t(p - 1 - i)] - s) > theTol) {
            myEndInterp = 0;
            return;
        }
}

// Tests the knots and, depending on mode, settles a disagreement with the flag: mode 1 adapts the
// flag to the knots, mode 2 adapts the knots to the flag, and any other mode only reports whether
// they agree. The outermost knots, and knots within the tolerance of their neighbour, may be
// rewritten even when the result is 0.
int
GB_NURBBasis::validateKnots(int mode)
{
    int p = myOrder, n = getLength();
    if (p < 2 || p > theMaxOrder || n < 2 * p)
        return 0;
    // Knots 0 and n - 1 are left out of the order test because the two assignments below overwrite
    // them from their neighbours.
    for (int i = 1; i <= n - 3; i++)
        if (myKnots[size_t(i)] > myKnots[size_t(i + 1)] + theTol)
            return 0;
    myKnots[0] = myKnots[1];
    myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
    int clamped = 1;
    for (int i = 1; i <= p - 2; i++)
        if (myKnots[size_t(i)] != myKnots[size_t(p - 1)])
            clamped = 0;
    for (int i = n - p + 1; i <= n - 2; i++)
        if (myKnots[size_t(i)] != myKnots[size_t(n - p)])
            clamped = 0;
    // A run of p equal knots among the valid ones, the domain's end
    // included, leaves a span (or the whole domain) of no length.
    int run = 1;
    for (int i = p; i <= n - p; i++) {
        // Nearly equal knots are made exactly equal, so that later exact comparisons see one
        // value. The run starts at 1 for the knot at the domain's start: at order 3, the domain
        // knots 0 1 1 1 2 fail at the third 1.
        if (std::fabs(myKnots[size_t(i)] - myKnots[size_t(i - 1)]) <= theTol) {
            myKnots[size_t(i)] = myKnots[size_t(i - 1)];
            if (++run >= p)
                return 0;
        } else {
            run = 1;
        }
    }
    if (mode == 1) {
        if (clamped != myEndInterp)
            computeEndInterpolation();
        return 1;
    }
    if (mode == 2) {
        // Only a flagged basis with unequal ends is changed, by pulling the outside knots onto the
        // domain's ends; a free basis is left alone.
        if (myEndInterp && !clamped) {
            for (int i = 0; i <= p - 2; i++)
                myKnots[size_t(i)] = myKnots[size_t(p - 1)];
            for (int i = n - p + 1; i < n; i++)
                myKnots[size_t(i)] = myKnots[size_t(n - p)];
        }
        return 1;
    }
    return clamped == myEndInterp;
}

// The mean of the p - 1 knots after knot v, which is the parameter that belongs to vertex v. For 0
// 0 0 0 1 2 3 3 3 3 at order 4, vertex 1 lies at (0 + 0 + 1) / 3.
float
GB_NURBBasis::getGreville(int v, int clampToDomain) const
{
    int p = myOrder, n = getLength();
    if (v < 0 || v + p - 1 >= n)
        return 0;
    float g;
    if (p == 4) {
        g = (myKnots[size_t(v + 1)] + myKnots[size_t(v + 2)] + myKnots[size_t(v + 3)]) *
            0.33333334f;
    } else {
        float s = 0;
        for (int i = 1; i <= p - 1; i++)
            s += myKnots[size_t(v + i)];
        g = s / float(p - 1);
    }
    // In the free layout the first and last means can lie outside the domain, so they are moved to
    // its ends on request.
    if (!myEndInterp && clampToDomain) {
        float a = myKnots[size_t(p - 1)], b = myKnots[size_t(n - p)];
        if (g < a - theTol)
            g = a;
        else if (g > b + theTol)
            g = b;
    }
    return g;
}

// The mean length of the domain's intervals, used when a knot has to be added without a value. The
// negated comparison also sends NaN to the fallback of 0.1.
float
GB_NURBBasis::defaultStep() const
{
    int p = myOrder, n = getLength();
    float step = 0.1f;
    int e = n - p;
    if (n > 1 && e > p - 1) {
        step = (myKnots[size_t(e)] - myKnots[size_t(p - 1)]) / float(e - p + 1);
        if (!(step > 0))
            step = 0.1f;
    }
    return step;
}

// Adds one knot, a mean step past the end, and returns its index. An empty basis gets a full
// minimal vector instead.
int
GB_NURBBasis::appendVertex(int fixEnds)
{
    int p = myOrder, n = getLength();
    if (!n) {
        myKnots.assign(size_t(2 * p), 0.0f);
        setKnots(0, 0.1f);
        return getLength() - 1;
    }
    float v = myKnots[size_t(n - 1)] + defaultStep();
    myKnots.push_back(v);
    if (myEndInterp) {
        // Only the last p - 1 old knots move to the new end, so one copy of the old end stays
        // behind as an inner knot: 0 0 0 0 1 2 3 3 3 3 becomes 0 0 0 0 1 2 3 4 4 4 4.
        for (int i = std::max(0, n - (p - 1)); i < n; i++)
            myKnots[size_t(i)] = v;
    } else if (fixEnds) {
        rebuildPeriodicTail();
    } else {
        myKnots[size_t(n - 1)] = v;
    }
    return n;
}

// Adds a knot for a vertex inserted at index and returns its position, or -1 if there is no such
// vertex. The new knot halves the interval it falls in, except at index 0, where the domain grows
// at the front.
int
GB_NURBBasis::insertVertex(int index, int fixEnds)
{
    int p = myOrder, n = getLength();
    if (index < 0 || index + 1 > n - p)
        return -1;
    float step = defaultStep();
    int pos = index + 1;
    // A knot placed inside the clamped start run would break it up, so the position moves to just
    // after the run; the free layout only protects its two leading knots.
    if (myEndInterp && pos <= p - 1)
        pos = p;
    if (!myEndInterp && pos < 2)
        pos = 2;
    if (pos > n)
        return -1;
    float v;
    if (index == 0) {
        // Doubles the knot at the start and pushes those before it down by a step. 0 0 0 0 1 2 3 3
        // 3 3 becomes -1 -1 -1 -1 0 1 2 3 3 3 3, so the existing spans keep their knots.
        v = myKnots[size_t(pos - 1)];
        myKnots.insert(myKnots.begin() + pos, v);
        for (int i = 0; i < pos; i++)
            myKnots[size_t(i)] = v - step;
    } else {
        float a = myKnots[size_t(pos - 1)];
        float b = pos < n ? myKnots[size_t(pos)] : a;
        myKnots.insert(myKnots.begin() + pos, 0.5f * (a + b));
    }
    if (!myEndInterp && fixEnds)
        rebuildPeriodicTail();
    return pos;
}

int
GB_NURBBasis::removeLastVertex(int fixEnds)
{
    int p = myOrder, n = getLength();
    if (n <= 2 * p)
        return n - 1;
    int e = n - p;
    float removed = myKnots.back();
    myKnots.pop_back();
    n--;
    // The inner knot before the end run is raised to the end value, which restores the full run
    // and keeps the domain's end. 0 0 0 0 1 2 3 3 3 3 becomes 0 0 0 0 1 3 3 3 3.
    if (myEndInterp)
        myKnots[size_t(e - 1)] = myKnots[size_t(e)];
    else
        myKnots[size_t(n - 1)] = removed;
    if (!myEndInterp && fixEnds)
        rebuildPeriodicTail();
    return n;
}

// Drops the knot that belongs to a vertex and returns the new length. A basis at the minimum of
// twice the order is left alone and gives -1.
int
GB_NURBBasis::removeVertex(int index, int fixEnds)
{
    int p = myOrder, n = getLength();
    if (index < 0 || index >= n - p || n <= 2 * p)
        return -1;
    int r = index + 1;
    // For a vertex governed by the clamped start, the run moves up to the next knot and then loses
    // one copy: 0 0 0 0 1 2 3 3 3 3 becomes 1 1 1 1 2 3 3 3 3. If that knot is itself repeated,
    // the start goes one unit below it, so that its copies do not join the run.
    if (myEndInterp && r <= p - 1) {
        float v = myKnots[size_t(p)];
        if (std::fabs(myKnots[size_t(p)] - myKnots[size_t(p + 1)]) < theTol)
            v -= 1.0f;
        for (int i = 0; i <= p; i++)
            myKnots[size_t(i)] = v;
    } else if (myEndInterp && r == n - p) {
        float v = myKnots[size_t(r - 1)];
        if (std::fabs(myKnots[size_t(r - 1)] - myKnots[size_t(r - 2)]) < theTol)
            v += 1.0f;
        for (int i = r - 1; i <= r + p - 2 && i < n; i++)
            myKnots[size_t(i)] = v;
    } else if (!myEndInterp && r == 1) {
        myKnots[0] = myKnots[2];
    }
    myKnots.erase(myKnots.begin() + r);
    if (!myEndInterp && fixEnds)
        rebuildPeriodicTail();
    return getLength();
}

// Inserts count copies of u after knot index and returns the position of the first; index -1 puts
// them in front. The order of the knots is not tested, so the caller must choose an index at which
// u fits.
int
GB_NURBBasis::insertKnot(float u, int index, int count, int fixEnds)
{
    if (index < -1 || index >= getLength() || count < 1 || count > theMaxOrder)
        return -1;
    myKnots.insert(myKnots.begin() + (index + 1), size_t(count), u);
    if (!myEndInterp && myOrder >= 3 && fixEnds)
        rebuildPeriodicTail();
    return index + 1;
}

// Spaces the knots strictly between a and b evenly and keeps both ends. Nothing changes unless
// knot a is below knot b, which also excludes NaN.
void
GB_NURBBasis::respaceBetween(int a, int b)
{
    if (a < 0 || b >= getLength() || b <= a || !(myKnots[size_t(a)] < myKnots[size_t(b)]))
        return;
    float ka = myKnots[size_t(a)], d = (myKnots[size_t(b)] - ka) / float(b - a);
    for (int j = 1; j < b - a; j++)
        myKnots[size_t(a + j)] = ka + float(j) * d;
}

// Fills the knots from the end of the domain on by repeating the intervals at its start, as a
// closed curve needs. For order 3 and nine knots that begin 0 0 1 3 4 6, the last three become 7 9
// 9. The knots before the tail must be final when this is called.
void
GB_NURBBasis::rebuildPeriodicTail()
{
    int p = myOrder, n = getLength();
    int e = n - p;
    if (n < 2 || e < 1)
        return;
    int d = p < 3 ? 2 : p - 1;
    // If the two ends are spaced by different units, the repeated intervals are scaled by the
    // ratio of the first matching pair in which neither is empty; with no such pair the ratio
    // stays 1.
    float scale = 1;
    if (p >= 4)
        for (int i = 1; i <= d - 1; i++) {
            if (e - d + i - 1 < 0 || e - d + i >= n)
                continue;
            float a = myKnots[size_t(e - d + i)] - myKnots[size_t(e - d + i - 1)];
            float b = myKnots[size_t(i)] - myKnots[size_t(i - 1)];
            if (std::fabs(a) > theTol && std::fabs(b) > theTol) {
                scale = a / b;
                break;
            }
        }
    if (e >= n - 1) {
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
        return;
    }
    // The loop starts at the domain's end knot itself, and each value builds on the one just
    // written, so it has to run upwards.
    for (int j = 0; j <= n - 2 - e; j++) {
        if (e + j - 1 < 0 || d + j >= n)
            break;
        myKnots[size_t(e + j)] =
            myKnots[size_t(e + j - 1)] + scale * (myKnots[size_t(d + j)] - myKnots[size_t(d + j - 1)]);
    }
    myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
}

// Switches between the clamped and the free layout without changing the domain or the number of
// knots; only the knots outside the domain move.
void
GB_NURBBasis::toggleEndInterpolation()
{
    int p = myOrder, n = getLength();
    if (n < 2 * p) {
        myEndInterp = myEndInterp ? 0 : 1;
        return;
    }
    if (myEndInterp) {
        // Both loops work outwards from the domain, since each knot is placed one unit from the
        // neighbour just set. 0 0 0 0 1 2 3 3 3 3 becomes -2 -2 -1 0 1 2 3 4 5 5.
        for (int j = p - 2; j >= 1; j--)
            myKnots[size_t(j)] = myKnots[size_t(j + 1)] - 1.0f;
        for (int j = n - p + 1; j <= n - 2; j++)
            myKnots[size_t(j)] = myKnots[size_t(j - 1)] + 1.0f;
        myKnots[0] = myKnots[1];
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
    } else {
        for (int j = 0; j <= p - 2; j++)
            myKnots[size_t(j)] = myKnots[size_t(p - 1)];
        for (int j = n - p + 1; j <= n - 1; j++)
            myKnots[size_t(j)] = myKnots[size_t(n - p)];
    }
    myEndInterp = myEndInterp ? 0 : 1;
}

// Vertices that have an influence exactly at breakpoint b. A b out of range gives 0 and 0. For 0 0
// 0 0 1 2 3 3 3 3 at order 4, breakpoint 1 has vertices 1 .. 3 and breakpoint 0 only vertex 0.
void
GB_NURBBasis::getBreakpointVertexRange(int b, int &first, int &last) const
{
    first = last = 0;
    std::vector<float> breaks;
    int nb = getBreakpoints(breaks);
    if (b < 0 || b >= nb)
        return;
    float u = breaks[size_t(b)];
    getVertexRange(u, u, first, last);
    int index;
    int mult = getKnotMultiplicity(u, index);
    if (mult <= 0)
        return;
    // A knot of multiplicity m leaves p - m functions non-zero on it: the
    // range loses m vertices on the side away from the span it starts.
    if (b == nb - 1)
        first = std::min(first + mult, last);
    else
        last = std::max(last - mult, first);
}

// Rotates the knots of a closed basis by amount places, matching a change of its first vertex.
// Returns 0 with nothing changed for order 2, a zero amount or a short vector. With keepDomain
// set, the result is mapped back to the knot range it had before.
int
GB_NURBBasis::cycle(int amount, int keepDomain)
{
    int p = myOrder;
    int n = getLength();
    if (p < 3 || amount == 0 || n < 2 * p)
        return 0;
    // The start and length are read before the layout changes below, because those can already
    // move the end of the vector.
    float oldStart = myKnots[0];
    float oldLength = myKnots[size_t(n - 1)] - oldStart;

    // A clamped basis of a wrapped primitive becomes free: p - 2 more knots
    // and a periodic tail.
    if (myEndInterp) {
        myKnots.resize(size_t(n + p - 2), myKnots.back());
        n = getLength();
        rebuildPeriodicTail();
        myEndInterp = 0;
    }
    // A wrapped free basis has n = v + 2p - 1 knots for v vertices; its
    // intervals repeat with period v.
    int v = n - 2 * p + 1;
    if (v < 1)
        return 0;

    // The ratio of matching intervals at the two ends of the vector.
    auto tailScale = [&]() {
        for (int j = 1; j + v + 1 < n; j++) {
            float head = myKnots[size_t(j + 1)] - myKnots[size_t(j)];
            float tail = myKnots[size_t(j + v + 1)] - myKnots[size_t(j + v)];
            if (std::fabs(head) > theTol && std::fabs(tail) > theTol)
                return tail / head;
        }
        return 1.0f;
    };

    // Whole turns only move the domain by its length; they are applied at
    // once so that a huge amount costs no more than one turn.
    long steps = std::labs(long(amount));
    long turns = steps / v;
    steps %= v;
    int dir = amount > 0 ? 1 : -1;
    if (turns && !keepDomain) {
        float period = myKnots[size_t(p - 1 + v)] - myKnots[size_t(p - 1)];
        // Moving the knots one place up lets a lower value in at the front, so a positive number
        // of turns shifts the values down.
        float shift = -float(dir) * float(turns) * period;
        for (float &k : myKnots)
            k += shift;
    }
    for (long s = 0; s < steps; s++) {
        float scale = tailScale();
        if (dir > 0) {
            // Every knot moves one place up; the interval that comes in at
            // the front is the one a period later, scaled back.
            float gap = (myKnots[size_t(v + 1)] - myKnots[size_t(v)]) / scale;
            for (int i = n - 1; i >= 1; i--)
                myKnots[size_t(i)] = myKnots[size_t(i - 1)];
            myKnots[1] = myKnots[2] - gap;
        } else {
            for (int i = 0; i + 1 < n; i++)
                myKnots[size_t(i)] = myKnots[size_t(i + 1)];
            // The interval that comes in at the end is the one a period
            // earlier, scaled on.
            float gap = scale * (myKnots[size_t(n - 2 - v)] - myKnots[size_t(n - 3 - v)]);
            myKnots[size_t(n - 2)] = myKnots[size_t(n - 3)] + gap;
        }
        // The shifted vector gets back the convention that each outermost knot repeats its
        // neighbour.
        myKnots[0] = myKnots[1];
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
    }

    // A rotation that brings a full-multiplicity knot to both ends gives the
    // clamped layout back.
    bool headEqual = true, tailEqual = true;
    for (int i = 1; i < p; i++)
        headEqual = headEqual && std::fabs(myKnots[size_t(i)] - myKnots[0]) <= theTol;
    for (int i = n - p + 1; i < n; i++)
        tailEqual = tailEqual && std::fabs(myKnots[size_t(i)] - myKnots[size_t(n - p)]) <= theTol;
    if (headEqual && tailEqual) {
        // Takes off the p - 2 knots by which the free wrapped layout is longer than the clamped
        // wrapped one.
        myKnots.resize(size_t(n - (p - 2)));
        n = getLength();
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
        myEndInterp = 1;
    }
    if (keepDomain) {
        std::vector<float> out;
        mapKnots(out, oldLength, &oldStart);
        if (out.size() == myKnots.size())
            myKnots = out;
    }
    return 1;
}

// Gives an open basis the free wrapped layout: p - 1 more knots and a periodic tail. A clamped
// basis is freed first, since the tail repeats intervals at the domain's start. An open cubic goes
// from 10 knots to 13.
void
GB_NURBBasis::close()
{
    if (myEndInterp)
        toggleEndInterpolation();
    int n = getLength();
    myKnots.resize(size_t(n + myOrder - 1), n ? myKnots.back() : 0.0f);
    rebuildPeriodicTail();
}

// Takes back the extra knots of a wrapped basis: p - 1 in the free layout, one in the clamped
// layout. At least twice the order remains, and a shorter free vector is not extended.
void
GB_NURBBasis::open()
{
    int p = myOrder, n = getLength();
    if (!myEndInterp) {
        int m = n < 3 * p - 1 ? 2 * p : n - p + 1;
        myKnots.resize(size_t(std::min(m, n)));
    } else if (n >= 2 * p + 1) {
        myKnots.erase(myKnots.begin() + (n - p - 1));
    }
}

// First and last index of the knots that spacing operations may place. Knot a - 1 is the fixed
// anchor, and the knots after b simply repeat knot b. A clamped cubic of 10 knots gives 4 .. 6.
void
GB_NURBBasis::editableRange(int &a, int &b) const
{
    int n = getLength();
    if (myEndInterp) {
        a = myOrder;
        b = n - myOrder;
    } else {
        a = 2;
        b = n - 2;
    }
}

// Reverses the sequence of intervals while the start stays in place: 0 0 0 0 1 3 6 6 6 6 at order
// 4 becomes 0 0 0 0 3 5 6 6 6 6. Even spacing reads the same in both directions and is skipped.
void
GB_NURBBasis::reverse(int)
{
    if (isUniform())
        return;
    int a, b;
    editableRange(a, b);
    int n = getLength();
    if (a < 1 || b >= n || b < a)
        return;
    // The loop overwrites knots whose old intervals it still has to read, hence the copy.
    std::vector<float> old = myKnots;
    for (int j = 0; j <= b - a; j++)
        myKnots[size_t(a + j)] = myKnots[size_t(a + j - 1)] + (old[size_t(b - j)] - old[size_t(b - j - 1)]);
    for (int i = b + 1; i < n; i++)
        myKnots[size_t(i)] = myKnots[size_t(b)];
}

int
GB_NURBBasis::setUniformKnots(float start, float step)
{
    int n = getLength();
    if (!n)
        return 0;
    // Sets the leading equal run, as long as the order when clamped and two knots when free;
    // respaceKnots then continues from its last knot.
    int upto = myEndInterp ? myOrder : 2;
    for (int i = 0; i < upto && i < n; i++)
        myKnots[size_t(i)] = start;
    respaceKnots(step);
    return n;
}

// Rebuilds the editable knots from the one before them and lets the rest repeat the last one, so
// the start run and the layout survive.
void
GB_NURBBasis::respaceKnots(float step)
{
    int a, b;
    editableRange(a, b);
    int n = getLength();
    if (a < 1 || b >= n)
        return;
    for (int i = a; i <= b; i++)
        myKnots[size_t(i)] = myKnots[size_t(i - 1)] + step;
    for (int i = b + 1; i < n; i++)
        myKnots[size_t(i)] = myKnots[size_t(b)];
}

// Looks only at intervals inside the editable range, so the empty intervals of a clamped end do
// not make a basis count as uneven.
int
GB_NURBBasis::isUniform() const
{
    int a, b;
    editableRange(a, b);
    int n = getLength();
    if (a < 1 || b >= n)
        return 1;
    float d = myKnots[size_t(a)] - myKnots[size_t(a - 1)];
    for (int i = a + 1; i <= b; i++)
        if (std::fabs((myKnots[size_t(i)] - myKnots[size_t(i - 1)]) - d) > theTol)
            return 0;
    return 1;
}

// Continues this basis with the intervals of another one of the same order; the values of the
// other are not used, only its spacing. Returns -1 for another type or order, or when either is
// empty.
int
GB_NURBBasis::attach(const GB_Basis &other, int joined, int blend)
{
    const auto *o = dynamic_cast<const GB_NURBBasis *>(&other);
    if (!o || o->myOrder != myOrder || o->myKnots.empty() || myKnots.empty())
        return -1;
    int p = myOrder, n = getLength();
    size_t from;
    if (!joined) {
        if (n >= 2)
            myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)] + 1.0f;
        from = 2;
    } else {
        // The ranges share the seam: this end loses one of its repeated
        // knots so that the seam vertex is counted once.
        myKnots.pop_back();
        // The shared end run already stands here, so the other's first p knots are passed over.
        // Two cubics 0 0 0 0 1 1 1 1 joined give 0 0 0 0 1 1 1 2 2 2 2, which has 7 vertices for 4
        // + 4 with one shared.
        from = size_t(p);
    }
    for (size_t i = from; i < o->myKnots.size(); i++)
        myKnots.push_back(myKnots.back() + (o->myKnots[i] - o->myKnots[i - 1]));
    int m = getLength();
    if (m >= 2)
        myKnots[size_t(m - 1)] = myKnots[size_t(m - 2)];
    // A clamped basis continued by a free one no longer ends in a full run of equal knots, so the
    // flag has to go.
    if (myEndInterp && !o->myEndInterp)
        myEndInterp = 0;
    if (blend && p > 2) {
        // The respaced run stops at the end of the editable range: on a
        // short joined pair it would otherwise reach into the end run, and
        // a clamped end would no longer interpolate its last vertex.
        int a, b;
        editableRange(a, b);
        int seam = n - 1;
        respaceBetween(std::max(0, seam - (p - 1)), std::min(b, seam + (p - 1)));
    }
    return 0;
}

// -- GB_BezierBasis -----------------------------------------------------------------------

void
GBbernstein(float t, int d, float *v)
{
    if (d < 0 || d > 10)
        return;
    if (d == 0) {
        v[0] = 1;
        return;
    }
    // Starts from the larger of t and 1 - t, so the division cannot be by zero and the ratio is at
    // most 1 for t in 0 .. 1. For d = 2 and t = 0.25 the products 0.5625, 0.1875, 0.0625 times 1,
    // 2, 1 give 0.5625, 0.375, 0.0625.
    if (t <= 0.5f) {
        float s = 1 - t;
        float x = d == 3 ? s * s * s : std::pow(s, float(d));
        float r = t / s;
        for (int i = 0; i <= d; i++) {
            v[i] = x;
            x *= r;
        }
    } else {
        float x = std::pow(t, float(d));
        float r = (1 - t) / t;
        for (int i = d; i >= 0; i--) {
            v[i] = x;
            x *= r;
        }
    }
    for (int i = 0; i <= d; i++)
        v[i] *= GBbinomial(d, i);
}

// The k-th rate of degree d is a k-th difference of the values of degree d - k, times d (d - 1) ..
// (d - k + 1). For d = 1 and k = 1 that gives -1 and 1. Rates above the degree are zero.
void
GBbernsteinRates(float t, int d, int k, float *v)
{
    if (d < 0 || d > 10 || k < 0)
        return;
    for (int i = 0; i <= d; i++)
        v[i] = 0;
    if (k > d)
        return;
    // The lower-degree values are stored k places in, so that i + j indexes them directly; the row
    // is long enough for the largest i + j.
    float row[2 * W + 1] = {};
    GBbernstein(t, d - k, row + k);
    float c = 1;
    for (int j = 0; j < k; j++)
        c *= float(d - j);
    for (int i = 0; i <= d; i++) {
        float s = 0;
        for (int j = 0; j <= k; j++) {
            // Term j of the k-th difference of the lower-degree values.
            float b = (i + j - k >= 0 && i + j - k <= d - k) ? row[i + j] : 0;
            s += ((j & 1) ? -1.0f : 1.0f) * GBbinomial(k, k - j) * b;
        }
        v[i] = c * s;
    }
}

// Returns -1 before the first breakpoint and the breakpoint count past the last one. Exactly at
// the last breakpoint the result is n - 1, an index that starts no segment and that the evaluation
// handles as a case of its own.
int
GB_BezierBasis::findSegment(float u) const
{
    int n = getLength();
    if (!n || u < myKnots[0] - theTol)
        return -1;
    if (u > myKnots[size_t(n - 1)] + theTol)
        return n;
    int s = 0;
    while (s + 1 < n && myKnots[size_t(s + 1)] <= u + theTol)
        s++;
    return s;
}

// Maps u to a local 0 .. 1 on segment s and writes one Bernstein value or rate per order. An s
// outside the breakpoints gives zeros.
void
GB_BezierBasis::evaluateOnSegment(float u, int s, int rate, float *values) const
{
    int n = getLength(), d = myOrder - 1;
    if (s < 0 || s > n - 1) {
        for (int i = 0; i < myOrder; i++)
            values[i] = 0;
        return;
    }
    // Kept for s = n - 1, the last breakpoint: with no segment after it, t = 1 makes the last
    // function 1. A segment of no length uses t = 0 instead of dividing by zero.
    float t = 1;
    if (s < n - 1) {
        float len = myKnots[size_t(s + 1)] - myKnots[size_t(s)];
        t = len != 0 ? (u - myKnots[size_t(s)]) / len : 0;
    }
    if (rate <= 0)
        GBbernstein(t, d, values);
    else
        GBbernsteinRates(t, d, rate, values);
}

void
GB_BezierBasis::evaluate(float u, float *values, int rate, int span) const
{
    // Here -1 asks for a lookup. If u lies before the first breakpoint the lookup gives -1 again,
    // and the evaluation then writes zeros.
    if (span == -1)
        span = findSegment(u);
    evaluateOnSegment(u, span, rate, values);
}

void
GB_BezierBasis::evaluateRates(float u, int s, int maxRate, float *table) const
{
    // The rows have the fixed width W and are cleared in full, because the evaluation writes only
    // as many entries as the order.
    for (int k = 0; k <= maxRate && k < W; k++) {
        for (int j = 0; j < W; j++)
            table[k * W + j] = 0;
        evaluateOnSegment(u, s, k, table + k * W);
    }
}

// Value at u of the function of one vertex, counted over the whole curve. In a cubic, segment 1
// uses vertices 3 .. 6, so any other index gives 0 there.
float
GB_BezierBasis::evaluateOne(int i, float u) const
{
    int n = getLength(), d = myOrder - 1;
    int s = findSegment(u);
    if (s >= n)
        s = -1;
    // Segment s uses the vertices d s .. d s + d: the function of any other
    // vertex vanishes there (the first vertex of the next segment is the
    // last of this one; the next one's later vertices are not this one's).
    if (s < 0 || i < 0 || i < d * s || i > d * s + d)
        return 0;
    if (s == n - 1)
        return i == d * s ? 1.0f : 0.0f;
    float t = (u - myKnots[size_t(s)]) / (myKnots[size_t(s + 1)] - myKnots[size_t(s)]);
    int local = i - d * s;
    // Runs de Casteljau's scheme on control values that are 1 at this vertex and 0 elsewhere,
    // stored in reverse. The inner loop goes down so that c[j - 1] still holds the value of the
    // previous round. For degree 1 and the first vertex the result is 1 - t.
    float c[W] = {};
    c[d - local] = 1;
    for (int r = 1; r <= d; r++)
        for (int j = d; j >= r; j--)
            c[j] = (1 - t) * c[j] + t * c[j - 1];
    return c[d];
}

int
GB_BezierBasis::getKnotMultiplicity(float u, int &index) const
{
    int n = getLength();
    index = -1;
    if (!n || u < myKnots[0] - theTol || u > myKnots[size_t(n - 1)] + theTol)
        return -1;
    int s = 0;
    while (s + 1 < n && myKnots[size_t(s + 1)] <= u + theTol)
        s++;
    index = s;
    // Counting starts at the last breakpoint not past u, so the result is 1 on a breakpoint and 0
    // between two.
    int c = 0;
    for (int i = s; i < n && std::fabs(myKnots[size_t(i)] - u) <= theTol; i++)
        c++;
    return c;
}

// Vertices from breakpoint s0 to breakpoint s1, both ends included; breakpoint s sits on vertex d
// * s. Breakpoints 1 and 2 of a cubic give 3 .. 6. Indices that are too large or negative are
// clamped.
void
GB_BezierBasis::getSpanVertexRange(int s0, int s1, int &first, int &last) const
{
    int n = getLength(), d = myOrder - 1;
    s0 = std::min(s0, n - 2);
    s1 = std::min(s1, n - 1);
    first = d * std::max(s0, 0);
    last = d * std::max(s1, 0);
}

void
GB_BezierBasis::getVertexRange(float u0, float u1, int &first, int &last) const
{
    int s0 = findSegment(u0);
    int s1 = std::fabs(u1 - u0) <= theTol ? s0 : findSegment(u1);
    getSpanVertexRange(s0, s1, first, last);
}

// Reads the breakpoints if the record has them, and otherwise numbers them 0, 1, 2 and so on. A
// binary record says which with a byte, a text record with the word use.
int
GB_BezierBasis::load(std::istream &is, int nvertices, int wrapped, int binary)
{
    if (GB_Basis::load(is, nvertices, wrapped, binary) < 0)
        return -1;
    int use = 0;
    if (binary) {
        uint8_t b;
        if (!GBreadU8(is, b))
            return -1;
        use = b != 0;
    } else if (GBskipSpace(is) == 'u') {
        std::string w;
        if (!GBreadWord(is, w, 8191) || w != "use")
            return -1;
        use = 1;
    }
    if (nvertices < 0 || nvertices > (1 << 24))
        return -1;
    // Degree 1 has a breakpoint at each vertex. Above that, an open curve has d vertices per
    // segment plus one, and a wrapped curve has d per segment: for a cubic, 7 open or 6 wrapped
    // vertices both give 3 breakpoints. Other counts are refused.
    int d = myOrder - 1, count;
    if (d == 1) {
        if (nvertices <= 1 && !wrapped)
            return -1;
        count = nvertices <= 1 ? 2 : nvertices + (wrapped ? 1 : 0);
    } else {
        if (nvertices % d != (wrapped ? 0 : 1))
            return -1;
        count = nvertices / d + 1;
    }
    // The closing breakpoint of a wrapped basis is not part of the record; it is computed after
    // the loop.
    int stored = count - (wrapped ? 1 : 0);
    if (!use) {
        myKnots.resize(size_t(count));
        for (int i = 0; i < count; i++)
            myKnots[size_t(i)] = float(i);
        return 0;
    }
    // Tested before the allocation, so that a short stream with a large count does not claim
    // memory for breakpoints it cannot contain.
    if (!GBcanHold(is, stored, 1))
        return -1;
    myKnots.assign(size_t(count), 0.0f);
    for (int i = 0; i < stored; i++) {
        float v;
        if (binary ? !GBreadF32(is, v) : !GBreadFloat(is, v))
            return -1;
        // Breakpoints are finite and strictly increasing: a file's span
        // of zero or negative length would divide by zero at every
        // evaluation, and a non-finite one would fill the curve with NaN.
        if (!std::isfinite(v) || (i > 0 && !(v > myKnots[size_t(i - 1)])))
            return -1;
        myKnots[size_t(i)] = v;
    }
    // The closing interval repeats the first one. A wrapped basis of one
    // segment has no first interval of its own to repeat (the record holds
    // its first breakpoint only): it closes over a unit interval, as the
    // breakpoints of a record without them do.
    if (wrapped && count == 2)
        myKnots[1] = myKnots[0] + 1.0f;
    else if (wrapped && count > 2)
        myKnots[size_t(count - 1)] = myKnots[size_t(count - 2)] + (myKnots[1] - myKnots[0]);
    // The closing breakpoint too is finite and passes the one before it: a
    // large breakpoint absorbs the interval added to it, or the sum
    // overflows.
    if (wrapped && count >= 2 &&
        (!std::isfinite(myKnots[size_t(count - 1)]) ||
         !(myKnots[size_t(count - 1)] > myKnots[size_t(count - 2)])))
        return -1;
    return 0;
}

// Tests the breakpoint count against the vertex count by the same rules that load applies.
int
GB_BezierBasis::checkValid(int nvertices, int nbreaks, int wrapped) const
{
    int p = myOrder, d = p - 1;
    // A direction spans at least one interval between two breakpoints.
    if (p < 2 || p > theMaxOrder || nbreaks < 2)
        return 0;
    if (d == 1)
        return nbreaks == nvertices + (wrapped ? 1 : 0);
    if (wrapped)
        return nvertices % d == 0 && nvertices / d == nbreaks - 1;
    return nvertices % d == 1 && nvertices / d == nbreaks - 1;
}

// The breakpoints must rise strictly, without a tolerance, since segment lengths are used as
// divisors. Nothing is repaired, and the negated comparison refuses NaN.
int
GB_BezierBasis::validateKnots(int)
{
    int n = getLength();
    if (n <= 1 || myOrder < 2 || myOrder > theMaxOrder)
        return 0;
    for (int i = 1; i < n; i++)
        if (!(myKnots[size_t(i)] > myKnots[size_t(i - 1)]))
            return 0;
    return 1;
}

// Spreads the vertices of a segment evenly over it. For a cubic with breakpoints 0 3 6, vertex 4
// lies one third into segment 1, at 4. Vertices from the last breakpoint on get its value.
float
GB_BezierBasis::getGreville(int vertex, int) const
{
    int n = getLength(), d = myOrder - 1;
    if (!n || vertex < 0)
        return 0;
    int s = vertex / d;
    if (s < n - 1)
        return myKnots[size_t(s)] +
               (myKnots[size_t(s + 1)] - myKnots[size_t(s)]) * float(vertex % d) / float(d);
    return myKnots[size_t(n - 1)];
}

// Appends a whole segment, which stands for d more vertices, as long as the mean of the existing
// ones or 0.1 when there is no length to go by. An empty basis first gets a breakpoint at 0.
// Returns the index of the new segment.
int
GB_BezierBasis::appendVertex(int)
{
    int n = getLength();
    if (!n) {
        myKnots.push_back(0);
        n = 1;
    }
    float step = 0.1f;
    if (n >= 2) {
        float s = (myKnots[size_t(n - 1)] - myKnots[0]) / float(n - 1);
        if (s > 0)
            step = s;
    }
    myKnots.push_back(myKnots[size_t(n - 1)] + step);
    return n - 1;
}

// Removes the last segment but keeps two breakpoints, the least that form a segment. Returns the
// resulting breakpoint count.
int
GB_BezierBasis::removeLastVertex(int)
{
    if (getLength() >= 3)
        myKnots.pop_back();
    return getLength();
}

// Appends the other's intervals to this basis. When the curves are not joined, a bridging segment
// of length 1 comes first: 0 1 and 5 7 give 0 1 3 joined and 0 1 2 4 otherwise.
int
GB_BezierBasis::attach(const GB_Basis &other, int joined, int)
{
    const auto *o = dynamic_cast<const GB_BezierBasis *>(&other);
    if (!o || o->myOrder != myOrder || myKnots.empty())
        return -1;
    if (!joined)
        myKnots.push_back(myKnots.back() + 1.0f);
    for (size_t i = 1; i < o->myKnots.size(); i++)
        myKnots.push_back(myKnots.back() + (o->myKnots[i] - o->myKnots[i - 1]));
    return 0;
}

// Adds a closing segment and gives it the length of the first one, the same rule that load uses
// for a wrapped record.
void
GB_BezierBasis::close()
{
    appendVertex(0);
    int n = getLength();
    if (n > 2)
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)] + (myKnots[1] - myKnots[0]);
}

// Reverses the intervals with the start in place. In a wrapped basis the closing segment stays
// last: 0 1 3 6 becomes 0 3 5 6 open, and 0 2 3 6 wrapped.
void
GB_BezierBasis::reverse(int wrapped)
{
    if (isUniform())
        return;
    int n = getLength();
    int m = n - 1 - (wrapped ? 1 : 0);
    if (m < 1)
        return;
    std::vector<float> old = myKnots;
    for (int j = 0; j <= m - 1; j++)
        myKnots[size_t(j + 1)] = myKnots[size_t(j)] + (old[size_t(m - j)] - old[size_t(m - j - 1)]);
    if (wrapped)
        myKnots[size_t(m + 1)] = myKnots[size_t(m)] + (old[size_t(n - 1)] - old[size_t(n - 2)]);
}

// -- Factory ----------------------------------------------------------------------------

GB_Basis *
GBnewBasis(int type)
{
    if (type == 2)
        return new GB_NURBBasis(8, 4);
    if (type == 1) {
        const float b[2] = {0, 0};
        return new GB_BezierBasis(b, 2, 4);
    }
    return nullptr;
}

GB_Basis *
GBnewBasis(const char *name)
{
    // A null or unknown name gives null; the comparison is exact, including upper and lower case.
    if (!name)
        return nullptr;
    if (!std::strcmp(name, "NURB"))
        return GBnewBasis(2);
    if (!std::strcmp(name, "Bezier"))
        return GBnewBasis(1);
    return nullptr;
}

// -- Parametrisation --------------------------------------------------------------------

int
GBparamUniform(const UT_MatrixF &pts, int closed, UT_VectorF &t, int)
{
    int m = pts.rows() - 1;
    if (m < 0)
        return 1;
    t.init(0, m);
    t(0) = 0;
    for (int i = 1; i <= m; i++)
        t(i) = float(i) / float(closed ? m + 1 : m);
    return 1;
}

namespace {

// Parameters proportional to the distances between neighbouring rows, or to their square roots
// when root is set. Points at 0, 3 and 4 on a line give 0, 0.75, 1. With fewer than two points, or
// with no total length, it falls back to even spacing and returns 0.
int paramChords(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol, int root)
{
    int m = pts.rows() - 1;
    if (m < 1)
        return GBparamUniform(pts, closed, t, lastCol), 0;
    int r0 = pts.getRowLow();
    std::vector<float> d(size_t(m) + 2, 0.0f);
    double total = 0;
    for (int i = 1; i <= m; i++) {
        float x = pts.rowDistance(r0 + i, r0 + i - 1, -1, lastCol);
        d[size_t(i)] = root ? std::sqrt(x) : x;
        total += d[size_t(i)];
    }
    float closing = 0;
    if (closed) {
        float x = pts.rowDistance(r0, r0 + m, -1, lastCol);
        closing = root ? std::sqrt(x) : x;
        total += closing;
    }
    if (total == 0) {
        GBparamUniform(pts, closed, t, lastCol);
        return 0;
    }
    float D = float(total);
    t.init(0, m);
    t(0) = 0;
    for (int i = 1; i <= m - 1; i++)
        t(i) = t(i - 1) + d[size_t(i)] / D;
    // The last parameter of an open row is set to exactly 1 so that rounding cannot leave it
    // short; in a closed row the rest up to 1 belongs to the closing segment.
    t(m) = closed ? t(m - 1) + d[size_t(m)] / D : 1.0f;
    // A doubled point at either end would give two equal parameters there; the inner one is moved
    // halfway to its other neighbour.
    if (m > 1) {
        if (std::fabs(t(m - 1) - t(m)) < theTol)
            t(m - 1) = (t(m - 2) + t(m)) * 0.5f;
        if (std::fabs(t(1) - t(0)) < theTol)
            t(1) = (t(2) + t(0)) * 0.5f;
    }
    return 1;
}

} // namespace

int
GBparamChordLength(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol)
{
    return paramChords(pts, closed, t, lastCol, 0);
}

int
GBparamCentripetal(const UT_MatrixF &pts, int closed, UT_VectorF &t, int lastCol)
{
    return paramChords(pts, closed, t, lastCol, 1);
}

// Finds the first index in lo .. hi whose parameter is not less than u; the parameters must
// ascend. For 0, 0.5, 1 and u = 0.6 the index is 2. Returns 0 and leaves index alone when u is
// past the last one.
int
GBfindParam(const UT_VectorF &t, float u, int &index, int lo, int hi)
{
    UT_VectorF &v = const_cast<UT_VectorF &>(t);
    if (v(lo) > u) {
        index = lo;
        return 1;
    }
    if (v(hi) < u)
        return 0;
    int a = lo, b = hi;
    while (a < b) {
        int m = (a + b) / 2;
        if (v(m) >= u)
            b = m;
        else
            a = m + 1;
    }
    index = a;
    return 1;
}

// Carries u over to the same relative place in the matching span of a basis with as many knots,
// and returns that span. If 0 .. 1 here corresponds to 0 .. 4 there, 0.25 becomes 1. On -1 the
// parameter is unchanged.
int
GB_Basis::mapParameter(const GB_Basis &other, float &u, int hint) const
{
    int n = getLength();
    if (other.getLength() != n)
        return -1;
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= n || s >= e)
        return -1;
    if (u < myKnots[size_t(s)] - theTol || u > myKnots[size_t(e)] + theTol)
        return -1;
    int i;
    // The end of the domain takes the interval before it, since the interpolation needs knot i + 1
    // as well.
    if (std::fabs(u - myKnots[size_t(e)]) <= theTol) {
        i = e - 1;
    } else {
        // The hint is the lower bound of the search, so it must not lie past the span of u; one
        // beyond the last span is replaced by the domain start.
        int a = std::max(hint, s), b = e - 1;
        if (a > b)
            a = s;
        while (a < b) {
            int m = (a + b + 1) / 2;
            if (myKnots[size_t(m)] <= u + theTol)
                a = m;
            else
                b = m - 1;
        }
        i = a;
    }
    float k0 = myKnots[size_t(i)], k1 = myKnots[size_t(i + 1)];
    float o0 = other.getKnot(i), o1 = other.getKnot(i + 1);
    float f = k1 - k0 != 0 ? (u - k0) / (k1 - k0) : 0;
    u = o0 + f * (o1 - o0);
    return i;
}

// Gives the last knot of breakpoint b's run, which is the one that starts a span. For 0 0 0 0 1 2
// 3 3 3 3 at order 4, b = 0 gives 3 and b = 3 gives 6, the run being cut off at the domain's end.
// A b that is too large gives the index after the domain.
int
GB_NURBBasis::getBreakpointKnotIndex(int b) const
{
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= getLength() || b < 0)
        return -1;
    int count = 0;
    for (int i = s; i <= e; i++) {
        bool last = i == e || std::fabs(myKnots[size_t(i + 1)] - myKnots[size_t(i)]) > theTol;
        if (!last)
            continue;
        if (count == b)
            return i;
        count++;
    }
    return e + 1;
}

// Gives the breakpoints between which the curve depends on a vertex. Without wrapping these come
// from knots vertex + 1 .. vertex + k - 1, limited to the domain: vertex 2 of 0 0 0 0 1 2 3 3 3 3
// at order 4 gets breakpoints 0 .. 2. For a range over the seam last can exceed the breakpoint
// count, so callers reduce it by the period.
int
GB_NURBBasis::vertexBreakpointRange(int vertex, int count, int wrapped, int &first,
                                    int &last) const
{
    if (vertex < 0 || vertex >= count)
        return -1;
    const int k = myOrder;
    int a, e;
    getValidInterval(a, e);
    if (a < 0 || e >= getLength() || a > e)
        return -1;
    int lo, hi, wraps = 0;
    if (wrapped && vertex < k - 2) {
        // Vertex v also stands for vertex v + count: its support runs from
        // v + count + 2 - k breakpoints (the knot a + r below, one
        // breakpoint on) over the seam to breakpoint v (the knot a + v + 1,
        // one breakpoint on), k - 1 breakpoints in all. The end knot
        // a + order + vertex - 3 equals a + v + 1 for cubics only; for
        // other orders it names one breakpoint too many or too few per
        // order away from 4.
        int r = vertex - k + 3;
        if (r < 0)
            r += count;
        lo = a + r;
        hi = a + vertex + 1;
        wraps = 1;
    } else {
        lo = vertex + 1;
        hi = vertex + k - 1;
    }
    lo = std::min(std::max(lo, a), e);
    hi = std::min(std::max(hi, a), e);
    first = getBreakpointIndex(myKnots[size_t(lo)]);
    last = getBreakpointIndex(myKnots[size_t(hi)]);
    if (first < 0 || last < 0)
        return -1;
    if (wraps) {
        // The period is one breakpoint less than the count, whose last is
        // the first again: a range over the seam goes on past the end by
        // that period (the whole count would name a breakpoint the vertex
        // does not move).
        const int period = getNumBreakpoints() - 1;
        first--;
        last--;
        if (first < 0)
            first += period;
        if (last < 0)
            last += period;
        if (first > last)
            last += period;
    }
    return 0;
}

// Number of the breakpoint at or before u: -1 before the domain, the count of breakpoints past its
// end. For 0 0 0 0 1 2 3 3 3 3 at order 4, u = 1.5 gives 1, u = 3 gives 3 and u = 4 gives 4.
int
GB_NURBBasis::getBreakpointIndex(float u) const
{
    int s, e;
    getValidInterval(s, e);
    if (s < 0 || e >= getLength() || u < myKnots[size_t(s)] - theTol)
        return -1;
    int nb = getNumBreakpoints();
    if (u >= myKnots[size_t(e)] - theTol)
        return std::fabs(u - myKnots[size_t(e)]) <= theTol ? nb - 1 : nb;
    int span = getSpan(u, -1);
    int count = 0;
    float last = myKnots[size_t(s)];
    for (int i = s + 1; i <= span; i++)
        if (myKnots[size_t(i)] > last + theTol) {
            last = myKnots[size_t(i)];
            count++;
        }
    return count;
}

// Sets evenly spaced knots over 0 .. 1 for interpolating the given number of parameters; their
// values are not used. Clamped, with 6 parameters, degree 3 and 10 knots, the inner knots are 1/3
// and 2/3.
void
GB_NURBBasis::setUniformInterpolationKnots(const UT_VectorF &tv, int flag)
{
    int n = getLength(), d = myOrder - 1;
    int m = tv.getHigh() - tv.getLow();
    if (n < 2)
        return;
    if (!myEndInterp) {
        // The divisor is chosen so that knot d is 0 and the knot at the domain's end is 1. With
        // flag set the vector is longer by d knots, so there are d more intervals to share the
        // unit length.
        int mm = flag ? m : m - d;
        for (int i = 1; i <= n - 2; i++)
            myKnots[size_t(i)] = float(i - d) / float(mm + 1);
        myKnots[0] = myKnots[1];
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
        return;
    }
    for (int i = 0; i <= d && i < n; i++)
        myKnots[size_t(i)] = 0;
    for (int i = std::max(0, n - d - 1); i < n; i++)
        myKnots[size_t(i)] = 1;
    for (int j = 1; j <= m - d && d + j < n; j++)
        myKnots[size_t(d + j)] = float(j) / float(m - d + 1);
}

// Derives the knots from the interpolation parameters, so that they lie densely where the
// parameters do. Each inner knot is the mean of d parameters in a row: 0, 0.2, 0.4, 0.6, 0.8, 1 at
// degree 3 gives the inner knots 0.4 and 0.6. A vector that is too short is left unchanged.
void
GB_NURBBasis::setKnotsByAveraging(const UT_VectorF &tv, int closed)
{
    UT_VectorF &t = const_cast<UT_VectorF &>(tv);
    int n = getLength(), d = myOrder - 1;
    int lo = t.getLow(), m = t.getHigh() - lo;
    if (n < 2 * myOrder || d < 1)
        return;
    auto T = [&](int j) { return t(lo + j); };
    auto interior = [&]() {
        for (int j = 1; j <= m - d && j + d < n; j++) {
            float s = 0;
            for (int k = j; k <= j + d - 1; k++)
                s += T(k);
            myKnots[size_t(j + d)] = s / float(d);
        }
    };
    if (myEndInterp) {
        for (int i = 0; i <= d; i++)
            myKnots[size_t(i)] = 0;
        for (int i = n - d - 1; i < n; i++)
            myKnots[size_t(i)] = 1;
        interior();
        return;
    }
    if (closed) {
        // One period [0, 1]: the parameters, then the closing interval from
        // the last parameter to 1. The knots before and after the period
        // repeat its intervals, so that the closing interval keeps its
        // length (the periodic tail, scaled from the first interval and
        // started at the last parameter, would move the period's end off 1).
        const int e = n - d - 1;
        myKnots[size_t(d)] = 0;
        myKnots[size_t(e)] = 1;
        for (int j = 1; j <= m && d + j < e; j++)
            myKnots[size_t(d + j)] = T(j);
        for (int i = 1; i <= d; i++) {
            myKnots[size_t(d - i)] = myKnots[size_t(e - i)] - 1;
            if (e + i < n)
                myKnots[size_t(e + i)] = myKnots[size_t(d + i)] + 1;
        }
        myKnots[0] = myKnots[1];
        myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
        return;
    }
    // The inner knots must come first, because the outer ones on both sides are spaced by the
    // first and the last interval of the domain.
    interior();
    myKnots[size_t(d)] = 0;
    myKnots[size_t(n - d - 1)] = 1;
    // Knot d is 0, so knot d + 1 equals the length of the first interval; its multiples continue
    // the spacing below 0.
    for (int i = 1; i <= d - 1; i++)
        myKnots[size_t(i)] = float(i - d) * myKnots[size_t(d + 1)];
    for (int i = n - d; i <= n - 2; i++)
        myKnots[size_t(i)] = 1 + float(i - (n - d - 1)) * (1 - myKnots[size_t(n - d - 2)]);
    myKnots[0] = myKnots[1];
    myKnots[size_t(n - 1)] = myKnots[size_t(n - 2)];
}

// Clamped knots on 0 .. 1 for fitting more parameters than there are vertices. The list of
// parameters is sampled at c - 1 evenly spread places, so each knot interval receives a similar
// share of them.
void
GB_NURBBasis::setApproximationKnots(const UT_VectorF &tv)
{
    UT_VectorF &t = const_cast<UT_VectorF &>(tv);
    int n = getLength(), p = myOrder, d = p - 1;
    int lo = t.getLow(), m = t.getHigh() - lo;
    int c = n - p - d;
    if (n < 2 * p || m < 1)
        return;
    for (int j = c - 1; j >= 1; j--) {
        // A fractional position in the parameter list, interpolated between its two neighbours.
        // With 11 parameters and c = 3, the first inner knot sits at 3.33, a third of the way from
        // parameter 3 to parameter 4.
        float x = float(j) * (float(m) / float(c));
        int i = int(std::floor(x));
        if (i + 1 > m)
            i = m - 1;
        float a = x - float(i);
        myKnots[size_t(d + j)] = a * t(lo + i + 1) + (1 - a) * t(lo + i);
    }
    for (int i = 0; i <= d; i++)
        myKnots[size_t(i)] = 0;
    for (int i = n - p; i < n; i++)
        myKnots[size_t(i)] = 1;
}

// Builds clamped knots from a list of breakpoints: the first and last are repeated as often as the
// order, the inner ones are used once. At order 4 the list 0 1 2 3 fills 10 knots as 0 0 0 0 1 2 3
// 3 3 3; inner values that do not fit before the end run are dropped.
void
GB_NURBBasis::setEndKnots(const UT_VectorF &bv)
{
    UT_VectorF &b = const_cast<UT_VectorF &>(bv);
    int n = getLength(), p = myOrder;
    int lo = b.getLow(), s = b.getHigh() - lo;
    if (n < 2 * p || s < 1)
        return;
    for (int i = 0; i < p; i++)
        myKnots[size_t(i)] = b(lo);
    for (int i = n - p; i < n; i++)
        myKnots[size_t(i)] = b(lo + s);
    for (int i = s - 1; i >= 1; i--)
        if (p - 1 + i < n - p)
            myKnots[size_t(p - 1 + i)] = b(lo + i);
}

namespace {

// Moves the knots between u0 and u1 (clamped to the domain, the knots
// first .. n - 1 - first) by (2 * bias - 1) times the gap next to them:
// the gap below when bias is under one half or the run reaches the last
// knot, else the gap above. endFactor(f, down, far) may pull a factor of
// +-1 back a little so that a run never lands on the knot at far.
template <class EndFactor>
void
biasKnotRun(std::vector<float> &knots, float u0, float u1, float bias,
            int first, EndFactor endFactor)
{
    int n = int(knots.size());
    if (std::fabs(bias - 0.5f) < theTol || n <= 1)
        return;
    float a = knots[size_t(first)], b = knots[size_t(n - 1 - first)];
    u0 = std::min(std::max(u0, a), b);
    u1 = std::min(std::max(u1, a), b);
    if (u0 > u1)
        std::swap(u0, u1);
    if (u1 - u0 <= theTol)
        return;
    int i0 = first;
    // Finds the first and last knots within the range, tolerance included. If there is none,
    // nothing moves.
    while (i0 < n && knots[size_t(i0)] < u0 - theTol)
        i0++;
    int i1 = n - 1;
    while (i1 > 0 && knots[size_t(i1)] > u1 + theTol)
        i1--;
    if (i0 > i1 || i0 >= n)
        return;
    bias = std::min(std::max(bias, 0.0f), 1.0f);
    // Maps the bias 0 .. 1 to a factor of -1 .. 1, with one half meaning no move. For knots 0 1 2
    // 3, a range of 1 .. 2 and a bias of 0.75, the factor is 0.5 and the result is 0 1.5 2.5 3.
    float f = 2 * bias - 1;
    bool down = bias < 0.5f - theTol || i1 >= n - 1;
    float g;
    int far;
    if (down) {
        if (i0 < first + 1)
            return;
        g = knots[size_t(i0)] - knots[size_t(i0 - 1)];
        far = i0 - 1;
    } else {
        g = knots[size_t(i1 + 1)] - knots[size_t(i1)];
        far = i1 + 1;
    }
    f = endFactor(f, down, far);
    // The knots of the run move by the same amount, so the spacing inside the run stays and only
    // the gaps on either side change.
    if (std::fabs(f * g) > theTol)
        for (int i = i0; i <= i1; i++)
            knots[size_t(i)] += f * g;
}

} // namespace

void
GB_NURBBasis::biasKnots(float u0, float u1, float bias)
{
    const int p = myOrder;
    const std::vector<float> &k = myKnots;
    // A full move onto an end knot of multiplicity p - 1 or more would
    // stack one knot too many there.
    auto endFactor = [p, &k](float f, bool down, int far) {
        bool atEnd =
            down ? std::fabs(f + 1) < theTol : std::fabs(f - 1) < theTol;
        if (atEnd) {
            int mult = 0;
            for (float knot : k)
                if (std::fabs(knot - k[size_t(far)]) <= theTol)
                    mult++;
            if (mult >= p - 1)
                f += down ? 3e-5f : -3e-5f;
        }
        return f;
    };
    biasKnotRun(myKnots, u0, u1, bias, 1, endFactor);
}

// As merge, but other keeps its knots. An order that differs gives -1, and an empty basis here
// takes a copy of other.
int
GB_Basis::mergeMapped(const GB_Basis &other)
{
    if (&other == this || other.myKnots.empty())
        return 0;
    if (other.myOrder != myOrder)
        return -1;
    if (myKnots.empty())
        return copy(other, 0);
    // The merge's fitting, made on a copy of the other's knots.
    std::vector<float> fitted = other.myKnots;
    fitKnotVector(fitted, other.getEndMultiplicity(), myKnots);
    GBmergeKnots(myKnots, fitted, nullptr);
    return 0;
}

// Makes this basis the union of a range of a's knots and a range of b's, with b's range mapped
// linearly onto a's. addedToThis receives what b contributed, in a's parameters, and addedToB what
// b lacks, in b's own. Ranges of no length return -1, by which time the knots here have already
// been replaced.
int
GB_Basis::mergeRanges(const GB_Basis &a, const GB_Basis &b, int a0, int a1, int b0, int b1,
                      std::vector<float> *addedToThis, std::vector<float> *addedToB)
{
    if (a.myOrder != b.myOrder)
        return -1;
    if (a0 < 0 || a1 >= a.getLength() || a0 > a1 || b0 < 0 || b1 >= b.getLength() || b0 > b1)
        return -1;
    myOrder = a.myOrder;
    // The range is copied out before the knots here are assigned, which matters when a is this
    // same basis.
    std::vector<float> own(a.myKnots.begin() + a0, a.myKnots.begin() + a1 + 1);
    float as = a.myKnots[size_t(a0)], ae = a.myKnots[size_t(a1)];
    float bs = b.myKnots[size_t(b0)], be = b.myKnots[size_t(b1)];
    myKnots = own;
    if (be - bs == 0 || ae - as == 0)
        return -1;
    std::vector<float> mapped(b.myKnots.begin() + b0, b.myKnots.begin() + b1 + 1);
    // With a's range 0 .. 2 and b's range 10 .. 14, b's knot 12 becomes 1.
    for (float &k : mapped)
        k = as + (k - bs) * (ae - as) / (be - bs);
    GBmergeKnots(myKnots, mapped, addedToThis);
    if (addedToB) {
        GBmergeKnots(mapped, own, addedToB);
        // Maps the collected knots back into b's range. The whole list is converted, so the caller
        // has to pass it in empty.
        for (size_t i = addedToB->size(); i-- > 0;)
            (*addedToB)[i] = bs + ((*addedToB)[i] - as) * (be - bs) / (ae - as);
    }
    return 0;
}

int
GB_NURBBasis::mergeRanges(const GB_Basis &a, const GB_Basis &b, int a0, int a1, int b0, int b1,
                          std::vector<float> *addedToThis, std::vector<float> *addedToB)
{
    int r = GB_Basis::mergeRanges(a, b, a0, a1, b0, b1, addedToThis, addedToB);
    if (r < 0)
        return r;
    // The merged range gets one more copy of its knot at each end, the outermost knots that
    // evaluation by span does not read.
    myKnots.insert(myKnots.begin(), myKnots.front());
    myKnots.push_back(myKnots.back());
    const size_t n = myKnots.size(), p = size_t(myOrder);
    // The flag follows from the result: clamped only if both ends now hold as many equal knots as
    // the order. The length test comes first so that the loop cannot index past a short vector.
    bool ends = n >= p;
    for (size_t i = 1; ends && i < p; i++)
        ends = std::fabs(myKnots[i] - myKnots[0]) <= theTol &&
               std::fabs(myKnots[n - 1 - i] - myKnots[n - 1]) <= theTol;
    myEndInterp = ends ? 1 : 0;
    return 0;
}

namespace {

// Chord parameters 0 .. 1 of count points (x, y, z), indexed modulo the
// array; false when the total length vanishes.
bool chordParams(const std::vector<UT_Vector4> &pts, int count, std::vector<float> &s)
{
    int m = int(pts.size());
    if (m < 1 || count < 2)
        return false;
    s.assign(size_t(count), 0.0f);
    double total = 0;
    std::vector<double> d(size_t(count), 0.0);
    for (int i = 1; i < count; i++) {
        // The indices wrap around, so a count larger than the array closes the loop: 3 points with
        // a count of 4 include the chord back to the first.
        const UT_Vector4 &a = pts[size_t((i - 1) % m)], &b = pts[size_t(i % m)];
        double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
        d[size_t(i)] = std::sqrt(dx * dx + dy * dy + dz * dz);
        total += d[size_t(i)];
    }
    if (total <= 1e-5)
        return false;
    double acc = 0;
    for (int i = 1; i < count; i++) {
        acc += d[size_t(i)];
        s[size_t(i)] = float(acc / total);
    }
    s[size_t(count - 1)] = 1;
    return true;
}

} // namespace

// Spaces the knots by the distances between control points: the chord parameters are averaged over
// d neighbours, as in setKnotsByAveraging, and the result always becomes clamped. If the points
// have no extent, nothing changes.
void
GB_NURBBasis::setChordKnots(const std::vector<UT_Vector4> &points)
{
    int n = getLength(), p = myOrder, d = p - 1;
    int s0, e0;
    getValidInterval(s0, e0);
    if (n < 2 * p || s0 < 0 || e0 >= n)
        return;
    // The old domain has to be read before the knots are overwritten with the range 0 .. 1.
    float lo = myKnots[size_t(s0)], hi = myKnots[size_t(e0)];
    std::vector<float> t;
    int count = n - p;
    if (!chordParams(points, count, t))
        return;
    for (int i = 0; i <= d; i++)
        myKnots[size_t(i)] = 0;
    for (int i = n - d - 1; i < n; i++)
        myKnots[size_t(i)] = 1;
    int m = count - 1;
    for (int j = 1; j <= m - d && j + d < n - d - 1; j++) {
        float sum = 0;
        for (int k = j; k <= j + d - 1; k++)
            sum += t[size_t(k)];
        myKnots[size_t(j + d)] = sum / float(d);
    }
    myEndInterp = 1;
    // Back onto the old valid interval; one of no length keeps 0 .. 1.
    std::vector<float> mapped;
    mapKnots(mapped, hi - lo, &lo);
    if (mapped.size() == myKnots.size())
        myKnots = mapped;
}

// Gives each segment a share of the range in proportion to the length of its control polygon, the
// d legs between its vertices.
void
GB_BezierBasis::setChordKnots(const std::vector<UT_Vector4> &points)
{
    int n = getLength(), d = myOrder - 1;
    int m = int(points.size());
    if (n < 2 || m < 1 || d < 1)
        return;
    // An open curve has one point more than a multiple of d. A plain multiple means a wrapped
    // curve, whose last leg leads back to the first point, so one more point is counted and
    // indexed modulo m.
    int count = m + (m % d == 0 ? 1 : 0);
    std::vector<double> len(size_t(n), 0.0);
    double total = 0;
    for (int s = 0; s + 1 < n; s++)
        for (int k = 0; k < d; k++) {
            int i = s * d + k;
            if (i + 1 >= count)
                break;
            const UT_Vector4 &a = points[size_t(i % m)], &b = points[size_t((i + 1) % m)];
            double dx = b.x() - a.x(), dy = b.y() - a.y(), dz = b.z() - a.z();
            double l = std::sqrt(dx * dx + dy * dy + dz * dz);
            len[size_t(s)] += l;
            total += l;
        }
    if (total <= 1e-5)
        return;
    float lo = myKnots[0], hi = myKnots[size_t(n - 1)];
    std::vector<float> b(size_t(n), 0.0f);
    for (int s = 1; s < n; s++)
        b[size_t(s)] = b[size_t(s - 1)] + float(len[size_t(s - 1)] / total);
    b[size_t(n - 1)] = 1;
    // Mapped back onto the old range; a range of no length has nothing to
    // map onto and keeps the chord spacing from 0 to 1.
    myKnots = b;
    std::vector<float> mapped;
    mapKnots(mapped, hi - lo, &lo);
    if (mapped.size() == myKnots.size())
        myKnots = mapped;
}

// Counts the breakpoints passed when walking from knot from up to the value of knot index, without
// going beyond to. On return index is the knot at which the walk stopped. For 0 0 0 0 1 2 3 3 3 3
// with index 5 and from 3, the count is 2. Bad indices give -1.
int
GB_NURBBasis::countKnotSteps(int &index, int from, int to) const
{
    int n = getLength();
    if (index < 0 || index >= n || from < 0)
        return -1;
    float k = myKnots[size_t(index)];
    int count = 0;
    // A step counts when the next knot is a greater value (beyond the knot
    // tolerance), below zero as above it: a run of equal knots is one
    // breakpoint wherever it lies.
    while (from < to && from + 1 < n && myKnots[size_t(from + 1)] <= k + theTol) {
        if (myKnots[size_t(from + 1)] - myKnots[size_t(from)] > theTol)
            count++;
        from++;
    }
    index = from;
    return count;
}

void
GB_BezierBasis::biasKnots(float u0, float u1, float bias)
{
    // A full move never reaches the neighbouring breakpoint.
    biasKnotRun(myKnots, u0, u1, bias, 0, [](float f, bool, int) {
        if (std::fabs(f + 1) < theTol)
            f += 3e-5f;
        else if (std::fabs(f - 1) < theTol)
            f -= 3e-5f;
        return f;
    });
}

// Spaces the knots evenly and keeps the range: they are first placed one unit apart in the present
// layout, then scaled back to the old start and length.
void
GB_NURBBasis::respaceUniformly()
{
    int c = getLength();
    if (c < 3)
        return;
    float start = myKnots[1], length = myKnots[size_t(c - 2)] - myKnots[1];
    respaceKnots(1.0f);
    std::vector<float> out;
    mapKnots(out, length, &start);
    if (out.size() == myKnots.size())
        myKnots = out;
}

// Derives the knots from a list of distances, where steps[i] leads to vertex i and steps[0] is not
// used. The distances are summed and scaled to 0 .. 1, averaged over d neighbours into inner
// knots, and the result is mapped back to the old range. A total near zero returns before any knot
// is touched.
void
GB_NURBBasis::respaceFromSteps(const std::vector<float> &steps)
{
    int c = getLength(), k = myOrder, d = k - 1;
    int m = c - k;
    if (c < 3 || m < 2 || int(steps.size()) < m)
        return;
    float start = myKnots[1], length = myKnots[size_t(c - 2)] - myKnots[1];
    float total = 0;
    for (int i = 1; i < m; i++)
        total += steps[size_t(i)];
    if (std::fabs(total) <= theTol)
        return;
    std::vector<float> t(size_t(m), 0.0f);
    for (int i = 1; i < m - 1; i++)
        t[size_t(i)] = t[size_t(i - 1)] + steps[size_t(i)] / total;
    t[size_t(m - 1)] = 1;
    // The new domain is laid out from the old start knot with length 1; the averages are offsets
    // from it.
    float a = myKnots[size_t(d)];
    for (int i = 1; i <= m - d - 1; i++) {
        float sum = 0;
        for (int j = i; j <= i + d - 1; j++)
            sum += t[size_t(j)];
        myKnots[size_t(d + i)] = a + sum / float(d);
    }
    myKnots[size_t(m)] = a + 1;
    // The knots after the domain follow its new end: repeated when clamped, periodic when free.
    // This must happen before the mapping, which scales the whole vector.
    if (myEndInterp)
        for (int i = m + 1; i <= m + d && i < c; i++)
            myKnots[size_t(i)] = myKnots[size_t(m)];
    else
        rebuildPeriodicTail();
    std::vector<float> out;
    mapKnots(out, length, &start);
    if (out.size() == myKnots.size())
        myKnots = out;
}

// Updates control points for inserting u into the knots times over. Row i of P holds control point
// base + i, and each round adds one row. The knots stay those from before the insertion, which is
// why the upper knot index drops by j in each round. With degree 1, knots 0 0 1 1, points 0 and 4
// and u = 0.25, the rows become 0, 1, 4.
void
GBinsertKnotValues(std::vector<float> &P, int width, const std::vector<float> &knots, float u,
                   int span, int mult, int p, int times, int base)
{
    for (int j = 0; j < times; j++) {
        int L = std::max(span - p + j + 1, base + 1);
        int cur = int(P.size()) / width;
        if (cur < 1)
            return;
        // The index is taken modulo the present row count, so a span past the last row of a closed
        // curve reads from the start again.
        size_t from = size_t((span - base) % cur) * size_t(width);
        // A copy of row from opens row span - base: made in place (the
        // list keeps its block from call to call), the source moving up
        // by a row when it lies at or after the opening.
        const size_t to = size_t(span - base) * size_t(width);
        P.insert(P.begin() + long(to), size_t(width), 0.0f);
        if (from >= to)
            from += size_t(width);
        std::copy(P.begin() + long(from), P.begin() + long(from) + width, P.begin() + long(to));
        auto at = [&](int i) { return P.begin() + long(size_t(i - base) * size_t(width)); };
        int r = 0;
        // Where u already is a knot, the topmost mult points do not blend; they move up one row
        // unchanged, and the blending starts below them.
        if (mult > 0 && u == knots[size_t(span)]) {
            for (int i = span; i > span - mult && i >= base + 1; i--)
                std::copy(at(i - 1), at(i), at(i));
            r = mult;
        }
        // Runs downwards because row i is blended with row i - 1, which must still hold its old
        // value.
        for (int i = span - r; i >= L; i--) {
            int hi = i + p - j;
            if (hi >= int(knots.size()))
                continue;
            float den = knots[size_t(hi)] - knots[size_t(i)];
            float alpha = den != 0 ? (u - knots[size_t(i)]) / den : 0.0f;
            float *Pi = &*at(i);
            const float *Pm = &*at(i - 1);
            for (int q = 0; q < width; q++)
                Pi[q] = alpha * Pi[q] + (1 - alpha) * Pm[q];
        }
    }
}

namespace {

// Pass t of the removal of knot r (multiplicity s): the new values of
// control points r - p - t .. r - s + t (kept in temp, offset by
// r - p - t - 1), swept in from both ends, and the distance err between
// the two reconstructions where the sweeps meet, over the first
// errorComponents floats of a control point. Pass 0 is the whole single
// removal; the later passes widen it by one on each side. 0, or -1 for a
// zero-length span in the formulas.
int
gbKnotRemovalPass(const std::vector<float> &U, int k, int r, int s, int t, const float *P,
                  int count, int base, int width, std::vector<float> &temp, float &err,
                  int errorComponents = 4)
{
    const int nd = std::max(0, std::min(errorComponents, std::min(width, 4)));
    const int p = k - 1, m = int(U.size()) - 1;
    const float u = U[size_t(r)];
    // The widening passes can reach beyond either end of the knot vector; such indices take the
    // end knot.
    auto knot = [&](int i) { return U[size_t(std::max(0, std::min(i, m)))]; };
    const int first = r - p - t, last = r - s + t, off = first - 1;
    const int nt = last + 2 - off;
    temp.assign(size_t(nt) * size_t(width), 0.0f);
    auto T = [&](int i) { return &temp[size_t(i) * size_t(width)]; };
    // Control points are indexed modulo their count, with a second addition because the remainder
    // of a negative number is negative in C++. This lets the window run over the seam of a closed
    // curve.
    auto Pc = [&](int i) {
        return P + size_t((((i - base) % count) + count) % count) * size_t(width);
    };
    std::copy(Pc(off), Pc(off) + width, T(0));
    std::copy(Pc(last + 1), Pc(last + 1) + width, T(last + 1 - off));
    int i = first, j = last, ii = 1, jj = last - off;
    // Each step undoes one blend of knot insertion: from P = a * T(i) + (1 - a) * T(i - 1) the
    // unknown T is solved, from the left with ai and from the right with aj.
    while (j - i > t) {
        const float di = knot(i + p + 1 + t) - knot(i), dj = knot(j + p + 1) - knot(j - t);
        if (di == 0 || dj == 0)
            return -1;
        const float ai = (u - knot(i)) / di, aj = (u - knot(j - t)) / dj;
        // These two values are the divisors ai and 1 - aj of the next lines being zero.
        if (ai == 0 || aj == 1)
            return -1;
        for (int q = 0; q < width; q++) {
            T(ii)[q] = (Pc(i)[q] - (1 - ai) * T(ii - 1)[q]) / ai;
            T(jj)[q] = (Pc(j)[q] - aj * T(jj + 1)[q]) / (1 - aj);
        }
        i++;
        ii++;
        j--;
        jj--;
    }
    float d2 = 0;
    // If the sweeps have crossed, both have computed the same point and their difference is the
    // error. At pass 0 this happens for degree 3 with s = 2; with s = 1 a single old point is left
    // in the middle, which is compared with the blend of its new neighbours.
    if (j - i < t) {
        for (int q = 0; q < nd; q++) {
            const float d = T(ii - 1)[q] - T(jj + 1)[q];
            d2 += d * d;
        }
    } else {
        const float di = knot(i + p + 1 + t) - knot(i);
        const float ai = di != 0 ? (u - knot(i)) / di : 0;
        for (int q = 0; q < nd; q++) {
            const float d = Pc(i)[q] - (ai * T(ii + t + 1)[q] + (1 - ai) * T(ii - 1)[q]);
            d2 += d * d;
        }
    }
    err = std::sqrt(d2);
    return 0;
}

// The single removal: pass 0.
int
gbSolveKnotRemoval(const std::vector<float> &U, int k, int r, int s, const float *P, int count,
                   int base, int width, std::vector<float> &temp, float &err,
                   int errorComponents = 4)
{
    return gbKnotRemovalPass(U, k, r, s, 0, P, count, base, width, temp, err, errorComponents);
}

} // namespace

// Reports how far the curve would move if the knot were removed, without changing anything, so a
// caller can compare candidates. The overload with a scratch object reuses its buffer across
// calls.
int
GBknotRemovalError(const std::vector<float> &U, int k, int r, int s, const float *P, int count,
                   int base, int width, float &err, int errorComponents)
{
    std::vector<float> temp;
    if (count < 1)
        return -1;
    return gbSolveKnotRemoval(U, k, r, s, P, count, base, width, temp, err, errorComponents);
}

int
GBknotRemovalError(const std::vector<float> &U, int k, int r, int s, const float *P, int count,
                   int base, int width, float &err, int errorComponents,
                   GB_KnotRemovalScratch &scratch)
{
    if (count < 1)
        return -1;
    return gbSolveKnotRemoval(U, k, r, s, P, count, base, width, scratch.temp, err,
                              errorComponents);
}

// Removes one copy of knot r from the control points. Returns 0 when done, 1 when the error
// exceeds the tolerance and -1 when the formulas cannot be solved; P is unchanged in the last two
// cases. U is not modified, so the caller erases the knot itself.
int
GBremoveKnotInPlace(const std::vector<float> &U, int k, int r, int s, std::vector<float> &P,
                    int base, int width, float tolerance, float &err)
{
    int count = int(P.size()) / width;
    std::vector<float> temp;
    if (count < 2 || gbSolveKnotRemoval(U, k, r, s, P.data(), count, base, width, temp, err) < 0)
        return -1;
    // A negative tolerance accepts any error. The negated comparison also refuses an error that is
    // NaN.
    if (tolerance >= 0 && !(err <= tolerance))
        return 1;
    int p = k - 1, first = r - p, last = r - s, off = first - 1;
    // The row that disappears is the middle one of the changed window: for degree 3, r = 5 and s =
    // 1, points 2 and 4 are rewritten and point 3 is dropped.
    int fout = (2 * r - s - p) / 2;
    for (int i = first, j = last; j - i > 0; i++, j--) {
        std::copy_n(&temp[size_t(i - off) * size_t(width)], width,
                    &P[size_t(i - base) * size_t(width)]);
        std::copy_n(&temp[size_t(j - off) * size_t(width)], width,
                    &P[size_t(j - base) * size_t(width)]);
    }
    P.erase(P.begin() + long(size_t(fout - base) * size_t(width)),
            P.begin() + long(size_t(fout - base + 1) * size_t(width)));
    return 0;
}

// Removes up to count copies of a knot and returns how many went, updating both U and P. r must be
// the index of the last copy. A pass that fails or exceeds the tolerance ends the work, and what
// earlier passes removed stays removed.
int
GBremoveKnotPasses(std::vector<float> &U, int k, int r, int s, int count, std::vector<float> &P,
                   int base, int width, float tolerance)
{
    const int p = k - 1, rows = int(P.size()) / width;
    const int m = int(U.size()) - 1;
    if (width < 4 || rows < 2 || r < 1 || r > m || s < 1)
        return 0;
    // No more passes than copies of the knot, and none reading before the
    // first control point or knot.
    count = std::min(count, std::min(s, r - p));
    if (count < 1)
        return 0;
    const int n = base + rows - 1;
    auto Pc = [&](int i) {
        return &P[size_t((((i - base) % rows) + rows) % rows) * size_t(width)];
    };
    std::vector<float> temp;
    int first = r - p, last = r - s, t = 0;
    for (; t < count; t++) {
        float err = 0;
        // The pass reads the points already written back by the passes before it, so the results
        // must be stored in P before the next round widens the window.
        if (gbKnotRemovalPass(U, k, r, s, t, P.data(), rows, base, width, temp, err) < 0)
            break;
        if (tolerance >= 0 && !(err <= tolerance))
            break;
        const int off = first - 1;
        for (int i = first, j = last; j - i > t; i++, j--) {
            std::copy_n(&temp[size_t(i - off) * size_t(width)], width, Pc(i));
            std::copy_n(&temp[size_t(j - off) * size_t(width)], width, Pc(j));
        }
        first--;
        last++;
    }
    if (t == 0)
        return 0;
    // Erases the t copies that end at r, only now, because the passes need the original knot
    // vector.
    U.erase(U.begin() + (r - t + 1), U.begin() + (r + 1));
    // The rows after the removed ones move down over them.
    const int out = (2 * r - s - p) / 2;
    // The dropped rows spread from the middle alternately upwards and downwards. For t = 2, rows
    // out and out + 1 go and row out + 2 moves to out.
    int i = out, j = out;
    for (int c = 1; c < t; c++) {
        if (c % 2)
            i++;
        else
            j--;
    }
    for (int c = i + 1; c <= n; c++, j++)
        std::copy_n(Pc(c), width, Pc(j));
    P.resize(size_t(rows - t) * size_t(width));
    return t;
}

// One line's removal of knot r (multiplicity s) on values of width floats
// per control point (positions first). out gets the count - 1 new control
// points; err the distance by which the line would move, over the first
// errorComponents of x, y, z and w. 0, or -1 for a zero-length span in the
// formulas.
int
GBremoveKnotValues(const std::vector<float> &U, int k, int r, int s, const float *P, int count,
                 int width, float *out, float &err, int errorComponents)
{
    GB_KnotRemovalScratch scratch;
    return GBremoveKnotValues(U, k, r, s, P, count, width, out, err, errorComponents, scratch);
}

// Works on a copy of the line and writes count - 1 points to out at the end, so P is only read. No
// tolerance is applied: the caller judges err and decides whether to use the result. On -1 out is
// not written.
int
GBremoveKnotValues(const std::vector<float> &U, int k, int r, int s, const float *P, int count,
                   int width, float *out, float &err, int errorComponents,
                   GB_KnotRemovalScratch &scratch)
{
    int p = k - 1;
    int first = r - p, last = r - s, off = first - 1;
    int fout = (2 * r - s - p) / 2;
    std::vector<float> &temp = scratch.temp;
    if (gbSolveKnotRemoval(U, k, r, s, P, count, 0, width, temp, err, errorComponents) < 0)
        return -1;
    auto T = [&](int i) { return &temp[size_t(i) * size_t(width)]; };
    int i, j;
    std::vector<float> &Q = scratch.line;
    Q.assign(P, P + size_t(count) * size_t(width));
    auto Qc = [&](int x) { return &Q[size_t(x) * size_t(width)]; };
    i = first;
    j = last;
    while (j - i > 0) {
        std::copy(T(i - off), T(i - off) + width, Qc(i));
        std::copy(T(j - off), T(j - off) + width, Qc(j));
        i++;
        j--;
    }
    // Closes the gap left by the dropped middle point; going upwards, each row is read before it
    // is overwritten.
    for (int c = fout + 1; c < count; c++)
        std::copy(Qc(c), Qc(c) + width, Qc(c - 1));
    std::copy(Q.begin(), Q.begin() + long(size_t(count - 1) * size_t(width)), out);
    return 0;
}

