// Sampling of spline surfaces: grids, breakpoint lattices, iso-curves, the
// control points of iso-curves and parameter lists for tessellation.
//
// Samples come from evaluateSpline, whose rational rates of change follow
// the quotient rule, or from forward differencing inside spans on
// homogeneous values gathered from the control points; no sampling
// operation switches the control points themselves to homogeneous form.
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_SplineSurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Row width of the fixed tables below, where derivative i of basis function c sits at i * SP_W +
// c. The stack arrays hold SP_W * SP_W entries or one such row, so the order of either basis must
// not exceed this bound.
const int SP_W = GB_Basis::theMaxOrder;

// The knot index after the run of knots equal to k(i) (the next knot whose
// value differs); the last index when there is none.
int spNextDistinct(const GB_Basis &b, int i)
{
    int n = b.getLength();
    float k = b.getKnot(i);
    // Knots are compared with the first of the run, not with their neighbour, so a chain of tiny
    // steps can't stretch a run beyond theTol. With knots 0 0 0 1 2, i = 0 advances to 2 and the
    // result is 3.
    while (i + 1 < n && b.getKnot(i + 1) - k <= GEO_SplineSurface::theTol)
        i++;
    // When i is already the last index the result is i itself. The span loops therefore test next
    // <= index and break; without that test they could stay on the same knot.
    return std::min(i + 1, n - 1);
}

// Knot indices s and e both inside the basis's knot vector. A range that
// ends before it starts is valid and holds no span.
int spIndicesOk(const GB_Basis *b, int s, int e)
{
    // The null test has to come first because the lengths are read through b. The order of s and e
    // is left open on purpose of the callers: their loops run while x < xe and so take no step for
    // a reversed range.
    return b && s >= 0 && e >= 0 && s < b->getLength() && e < b->getLength();
}



// Slack by which a grid range may overshoot the domain and still be walked span by span in
// evaluateGridBySpans.
const float SP_TOL = 1e-5f;

// The count of one block along a direction: the samples x + i h that lie
// strictly before e, at least one; last gets the block's last value.
int spBlockCount(float x, float e, float h, float &last)
{
    // In double, so that no quotient reaches past the int range.
    double q = (double(e) - double(x)) / double(h);
    // Truncation gives the whole steps that fit between x and e. The quotient needs a non-zero h,
    // and a positive one for a meaningful count. The cap may still exceed the samples wanted, so
    // the caller cuts the count to what it has left.
    int n = q >= 1 ? int(std::min(q, 1e9)) : 0;
    if (n < 1) {
        last = x;
        return 1;
    }
    // Tests the sample itself rather than trusting the quotient, since a sample on e belongs to
    // the next span. For x = 0, e = 1, h = 0.3, n is 3 and 0.9 < 1, so four samples with last 0.9.
    // For h = 0.25, n is 4 but 1 < 1 fails, so again four samples, with last 0.75.
    if (x + float(n) * h < e) {
        last = x + float(n) * h;
        return n + 1;
    }
    last = x + float(n) * h - h;
    return n;
}

int spWrap(int i, int n, int wrapped)
{
    // The second modulo brings negative indices into range: i = -1 with n = 5 gives 4. An
    // unwrapped index comes back unchanged, possibly out of range, so the caller still has to
    // check it.
    return wrapped && n > 0 ? ((i % n) + n) % n : i;
}

// Where the span that holds x stops (at most at to): the next knot, or to
// past the last one.
float spSpanEnd(const GB_Basis &b, int span, float to)
{
    // The cut at to matters in the last span of a partial range, where the next knot may lie
    // beyond the samples asked for.
    return span + 1 < b.getLength() ? std::min(b.getKnot(span + 1), to) : to;
}

} // namespace

// -- Grids --------------------------------------------------------------------------------

int
GEO_SplineSurface::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                                unsigned nv, UT_Vector4 *out, int du, int dv) const
{
    if (!nu || !nv)
        return 0;
    // A zero-length range gets step 1 instead of 0. The first advance then overshoots the end and
    // the clamp below pulls it back, so all samples stay on the same parameter.
    float hu = uTo - uFrom == 0 || nu < 2 ? 1.0f : (uTo - uFrom) / float(nu - 1);
    float hv = vTo - vFrom == 0 || nv < 2 ? 1.0f : (vTo - vFrom) / float(nv - 1);
    float u = uFrom;
    for (unsigned i = 0; i < nu; i++) {
        float v = vFrom;
        // Stops one short of nv because the closing column is evaluated at vTo itself, free of the
        // rounding gathered in v. With nv == 1 this loop doesn't run and the single sample of the
        // row is the one at vTo.
        for (unsigned j = 0; j + 1 < nv; j++) {
            int r = evaluateSpline(u, v, out[size_t(i) * nv + j], du, dv);
            if (r)
                return r;
            v += hv;
            // The sign of the step decides which side counts as overshoot, so reversed ranges work
            // too.
            if ((hv > 0 && v > vTo) || (hv < 0 && v < vTo))
                v = vTo;
        }
        int r = evaluateSpline(u, vTo, out[size_t(i) * nv + nv - 1], du, dv);
        if (r)
            return r;
        u += hu;
        // The test i + 2 == nu sets the last row to uTo exactly, even if the summed steps fell
        // just short. With five rows it fires after row index 3, just before the final one.
        if ((hu > 0 && u > uTo) || (hu < 0 && u < uTo) || i + 2 == nu)
            u = uTo;
    }
    return 0;
}

int
GEO_SplineSurface::evaluateMesh(const float *us, unsigned nu, const float *vs, unsigned nv,
                                UT_Vector4 *out, int du, int dv) const
{
    // The parameters are taken as given: no order, spacing or distinctness is assumed, and a
    // repeated value is simply evaluated again. Output is row-major with U as the row, and the
    // first non-zero result ends the walk. An empty list returns 0 with nothing written.
    for (unsigned i = 0; i < nu; i++)
        for (unsigned j = 0; j < nv; j++) {
            int r = evaluateSpline(us[i], vs[j], out[size_t(i) * nv + j], du, dv);
            if (r)
                return r;
        }
    return 0;
}

// Same walk and layout as the evenly spaced version without attributes, with values[k] filled
// beside out[k]. Both arrays must therefore hold nu * nv entries.
int
GEO_SplineSurface::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                                unsigned nv, UT_Vector4 *out, GB_AttributeData *values,
                                const GB_AttribOffsetList &list, int du, int dv) const
{
    if (!nu || !nv)
        return 0;
    float hu = uTo - uFrom == 0 || nu < 2 ? 1.0f : (uTo - uFrom) / float(nu - 1);
    float hv = vTo - vFrom == 0 || nv < 2 ? 1.0f : (vTo - vFrom) / float(nv - 1);
    float u = uFrom;
    for (unsigned i = 0; i < nu; i++) {
        float v = vFrom;
        for (unsigned j = 0; j < nv; j++) {
            size_t k = size_t(i) * nv + j;
            // The last column takes vTo itself instead of the accumulated v, which keeps the edge
            // exact inside a single loop.
            float vv = j + 1 == nv ? vTo : v;
            int r = evaluateSplineWithAttributes(u, vv, out[k], values[k], list, du, dv);
            if (r)
                return r;
            v += hv;
            if ((hv > 0 && v > vTo) || (hv < 0 && v < vTo))
                v = vTo;
        }
        u += hu;
        if ((hu > 0 && u > uTo) || (hu < 0 && u < uTo) || i + 2 == nu)
            u = uTo;
    }
    return 0;
}

// -- Blocks of samples inside one span ------------------------------------------------------

int
GEO_SplineSurface::evaluateBlockDirectly(const GEO_SampleBlock &b) const
{
    // Parameters are computed from the block's origin for each sample, so rounding does not build
    // up along the block. The stride may exceed nv, which is how a block is written into a larger
    // grid without touching the entries between its rows.
    for (unsigned r = 0; r < b.nu; r++)
        for (unsigned c = 0; c < b.nv; c++) {
            size_t idx = b.first + size_t(r) * b.stride + c;
            float u = b.u0 + float(r) * b.hu, v = b.v0 + float(c) * b.hv;
            // A null list selects plain positions and leaves b.values unread. The block's spans go
            // along with every call, so a sample on a knot is evaluated in the span the walker
            // chose, which matters at the right end of a span.
            int res = b.list ? evaluateSplineWithAttributes(u, v, b.out[idx], b.values[idx],
                                                            *b.list, b.du, b.dv, b.uSpan,
                                                            b.vSpan)
                             : evaluateSpline(u, v, b.out[idx], b.du, b.dv, b.uSpan, b.vSpan);
            // Only negative results count as failure here, and they are all reported as -1.
            if (res < 0)
                return -1;
        }
    return 0;
}

// The step through which evaluateGridBySpans and sampleBlock hand over a block. This body
// evaluates directly; differenceSampleBlock takes the same block and keeps the same return
// convention, so one can replace the other.
int
GEO_SplineSurface::evaluateSampleBlock(const GEO_SampleBlock &b) const
{
    return evaluateBlockDirectly(b);
}

// Evaluates a block by forward differencing. Inside one span the surface is a polynomial in u and
// v, so its value and rates at the first sample determine all the others. The method gathers these
// rates from the control points, lets GB_BasisMatrix step them across the block, and divides by
// the weight at the end for rational surfaces. The block must not cross a knot, because the rates
// hold for one polynomial piece.
int
GEO_SplineSurface::differenceSampleBlock(const GEO_SampleBlock &b) const
{
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    int k = getUOrder(), l = getVOrder();
    const GEO_Detail *detail = getDetail();
    // Cases that differencing can't serve or that gain nothing from it: a single sample, rates of
    // a rational surface, which need the quotient rule, and derivative orders that leave no
    // polynomial terms. The attribute tests protect the reads of the detail and of b.values
    // further down.
    if (!ub || !vb || size_t(b.nu) * b.nv < 2 || (myRational && (b.du || b.dv)) || b.du < 0 ||
        b.dv < 0 || b.du >= k || b.dv >= l || (b.list && (!detail || !b.values)))
        return evaluateBlockDirectly(b);
    // The rates (du + i, dv + j) at the first sample; a direction with a
    // single sample needs none of its own rates.
    int nU = b.nu > 1 ? k - b.du : 1, nV = b.nv > 1 ? l - b.dv : 1;
    // A polynomial of order k has degree k - 1, so its derivative of order du is fixed by the
    // rates du to k - 1. For k = 4 and du = 1 these are the orders 1, 2 and 3, hence nU = 3 and a
    // highest requested derivative of b.du + nU - 1 = 3.
    float tu[SP_W * SP_W], tv[SP_W * SP_W];
    int fr, fc;
    // fr is the first control row, which belongs to V, and fc the first column, which belongs to
    // U. The sums below rely on this pairing of tv with rows and tu with columns.
    if (computeBasisTables(b.u0, b.v0, tu, tv, fr, fc, b.du + nU - 1, b.dv + nV - 1, b.uSpan,
                           b.vSpan) < 0)
        return -1;
    UT_Vector4 rates[SP_W * SP_W];
    for (int i = 0; i < nU; i++)
        for (int j = 0; j < nV; j++)
            rates[i * SP_W + j].assign(0, 0, 0, 0);
    int size = 0;
    GB_AttributeData *ra = nullptr;
    if (b.list) {
        // The size follows the kind of list, so it must agree with the source chosen below: vertex
        // data for a vertex list, point data otherwise.
        size = b.list->isVertexList() ? detail->vertexAttribs().getDataSize()
                                      : detail->pointAttribs().getDataSize();
        // Scratch blocks for the attribute rates, allocated at the first call that needs them and
        // reused afterwards. Their contents mean something during one call only; a later block on
        // the same surface overwrites them.
        if (!myRateValues)
            myRateValues.reset(new GB_AttributeData[SP_W * SP_W]);
        ra = myRateValues.get();
        // Every block grows to the larger size at once; none shrinks.
        if (size > myRateValuesSize) {
            for (int i = 0; i < SP_W * SP_W; i++)
                ra[i].reallocate(size);
            // One size describes all SP_W * SP_W blocks, which is why the loop above grows even
            // those that this call won't use. A later call with higher nU or nV can then rely on
            // it.
            myRateValuesSize = size;
        }
        // The first output entry serves as a template: its data is copied into each rate block in
        // use, and then the floats named by the list are zeroed as accumulators.
        const GB_AttributeData &own = b.values[b.first];
        for (int i = 0; i < nU; i++)
            for (int j = 0; j < nV; j++) {
                GB_AttributeData &blk = ra[i * SP_W + j];
                if (size > 0) {
                    // Clearing first gives the block defined contents when the template has no
                    // data to copy.
                    std::memset(blk.data(), 0, size_t(size));
                    if (own.data())
                        blk.copy(own, size);
                    blk.setFloats(0, *b.list);
                }
            }
    }
    int rows = int(getNumRows()), cols = int(getNumCols());
    int vertexList = b.list && b.list->isVertexList();
    for (int r = 0; r < l; r++)
        for (int c = 0; c < k; c++) {
            // Basis tables number control points past the seam of a closed surface, so indices are
            // folded back in wrapped directions. In an unwrapped direction an index outside the
            // hull contributes nothing.
            int row = spWrap(fr + r, rows, isWrappedV()), col = spWrap(fc + c, cols, isWrappedU());
            if (row < 0 || row >= rows || col < 0 || col >= cols)
                continue;
            const GEO_Vertex &vx = (*this)(unsigned(row), unsigned(col));
            // A vertex without a point counts as the origin with weight 1. It then adds to the
            // weight sum but nothing to the position or the attributes.
            UT_Vector4 P = vx.getPt() ? vx.getPt()->getPos() : UT_Vector4(0, 0, 0, 1);
            float w = 1;
            // The change to homogeneous form is made on the local copy P. w stays 1 for a
            // non-rational surface, so the attribute sum below can use coef * w in both cases.
            if (myRational) {
                w = P.w();
                P.assign(P.x() * w, P.y() * w, P.z() * w, w);
            }
            const GB_AttributeData *src = nullptr;
            if (b.list && vx.getPt()) {
                src = vertexList ? &vx.getData() : &vx.getPt()->getData();
                if (!src->data())
                    src = nullptr;
            }
            for (int i = 0; i < nU; i++) {
                float a = tu[(b.du + i) * SP_W + c];
                if (a == 0)
                    continue;
                for (int j = 0; j < nV; j++) {
                    // Tensor product: the U derivative of order du + i times the V derivative of
                    // order dv + j, both at the first sample. Summed over all control points, this
                    // gives the mixed rate stored at i, j.
                    float coef = a * tv[(b.dv + j) * SP_W + r];
                    UT_Vector4 &R = rates[i * SP_W + j];
                    for (int q = 0; q < 4; q++)
                        R[q] += coef * P[q];
                    // Attributes are weighted with w just as the position is, since they are later
                    // divided by the same weight sum.
                    if (src)
                        ra[i * SP_W + j].addScaled(*src, *b.list, coef * w);
                }
            }
        }
    GB_BasisMatrix m;
    // The block's steps are in parameter units, as evaluateBlockDirectly uses them; rateScale
    // adjusts them for the direction and span before the difference matrices are built.
    m.compute(nU, b.hu * rateScale(1, b.uSpan), nV, b.hv * rateScale(0, b.vSpan));
    UT_Vector4 *out = b.out + b.first;
    int stride = int(b.stride);
    if (b.list)
        m.evalSurfaceAttribs(int(b.nu), int(b.nv), 0, 0, stride, rates, out, ra,
                             b.values + b.first, *b.list, size);
    else
        m.evalSurface(int(b.nu), int(b.nv), 0, 0, stride, rates, out);
    // The quotient itself is not polynomial, but numerator and weight are, so both are differenced
    // and the division is done per sample afterwards. Rates of rational surfaces never get here,
    // so dividing by the weight alone is enough.
    if (myRational)
        for (unsigned r = 0; r < b.nu; r++)
            for (unsigned c = 0; c < b.nv; c++) {
                // at counts from the block's first sample. out already includes b.first, while
                // b.values does not and needs it added.
                size_t at = size_t(r) * b.stride + c;
                if (b.list)
                    divideByWeightWithAttributes(out + at, b.values + b.first + at, *b.list, 1);
                else
                    divideByWeight(out + at, 1);
            }
    return 0;
}

// Evaluates an even grid by cutting it into blocks that each lie in one U span and one V span, and
// hands these to evaluateSampleBlock. Grids of at most work samples and those the walk can't
// handle go to evaluateMesh.
int
GEO_SplineSurface::evaluateGridBySpans(float uFrom, float uTo, unsigned nu, float vFrom,
                                       float vTo, unsigned nv, const GEO_SampleTarget &t,
                                       long long work) const
{
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    // Captures by reference, so a call made after the starts were raised uses the raised values,
    // while the calls before that use the range as passed. The qualified name fixes the call to
    // this class's evaluateMesh and bypasses virtual dispatch.
    auto direct = [&]() {
        return t.list ? GEO_SplineSurface::evaluateMesh(uFrom, uTo, nu, vFrom, vTo, nv, t.out,
                                                        t.values, *t.list, t.du, t.dv)
                      : GEO_SplineSurface::evaluateMesh(uFrom, uTo, nu, vFrom, vTo, nv, t.out,
                                                        t.du, t.dv);
    };
    if (!ub || !vb || !nu || !nv)
        return direct();
    int k = ub->getOrder(), l = vb->getOrder();
    if ((long long)nu * nv <= work)
        return direct();
    // Rational rates of change (quotient rule), reversed or degenerate
    // ranges and ends outside the domain are evaluated directly, after a
    // start before the domain was raised to it.
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    uFrom = std::max(uFrom, u0);
    vFrom = std::max(vFrom, v0);
    // Past this test both ranges are increasing and have at least two samples, so hu and hv are
    // positive. spBlockCount divides by them and depends on that.
    if ((myRational && (t.du || t.dv)) || nu < 2 || nv < 2 || t.du + 1 >= k ||
        t.dv + 1 >= l || !(uTo > uFrom) || !(vTo > vFrom) || uTo > u1 + SP_TOL ||
        vTo > v1 + SP_TOL || uFrom < u0 - SP_TOL || vFrom < v0 - SP_TOL)
        return direct();
    uFrom = std::max(uFrom, u0);
    vFrom = std::max(vFrom, v0);
    // Must follow the raising of the starts, so that nu samples spread over the part of the range
    // that is really walked.
    float hu = (uTo - uFrom) / float(nu - 1), hv = (vTo - vFrom) / float(nv - 1);
    GEO_SampleBlock blk;
    blk.out = t.out;
    blk.values = t.values;
    blk.list = t.list;
    blk.du = t.du;
    blk.dv = t.dv;
    blk.hu = hu;
    blk.hv = hv;
    blk.stride = nv;
    unsigned row = 0;
    float u = uFrom;
    int uHint = -1, uSpan = -1, vSpan = -1;
    // Each pass handles a band of rows in one U span, and the inner loop cuts the band at the V
    // knots. With knots at 0, 1, 2 and five rows over 0 to 2, hu is 0.5: the bands are {0, 0.5},
    // {1, 1.5} and {2}. spBlockCount returns at least 1, so both loops advance even when a sample
    // sits on the end of the range.
    while (row < nu) {
        // The previous span is a hint for the search, which moves forward through the knots; -1
        // stands for no hint at the start.
        uSpan = ub->findSpanHinted(u, uHint);
        if (uSpan < 0)
            return -1;
        float e = spSpanEnd(*ub, uSpan, uTo);
        float uLast;
        int rows = std::min(spBlockCount(u, e, hu, uLast), int(nu - row));
        unsigned col = 0;
        float v = vFrom;
        int vHint = -1;
        while (col < nv) {
            vSpan = vb->findSpanHinted(v, vHint);
            if (vSpan < 0)
                return -1;
            float ve = spSpanEnd(*vb, vSpan, vTo);
            float vLast;
            int cols = std::min(spBlockCount(v, ve, hv, vLast), int(nv - col));
            blk.u0 = u, blk.nu = unsigned(rows), blk.uSpan = uSpan;
            blk.v0 = v, blk.nv = unsigned(cols), blk.vSpan = vSpan;
            // Blocks write into the full grid, so the offset uses nv as row length, not the width
            // of the block.
            blk.first = size_t(row) * nv + col;
            if (evaluateSampleBlock(blk) < 0)
                return -1;
            col += unsigned(cols);
            // Continues from the block's own last value, which spBlockCount returned, so no sample
            // is skipped or taken twice between spans. If the count was cut to the remaining
            // samples the loop ends and this value goes unused.
            v = vLast + hv;
            vHint = vSpan;
        }
        row += unsigned(rows);
        u = uLast + hu;
        uHint = uSpan;
    }
    // The last sample exactly at the far corner.
    blk.u0 = uTo, blk.nu = 1, blk.uSpan = uSpan;
    // The walk reaches the last sample by adding steps and may miss the corner by rounding, so it
    // is overwritten here. uSpan and vSpan still hold the last spans of the walk, and with one
    // sample the steps left in blk have no effect.
    blk.v0 = vTo, blk.nv = 1, blk.vSpan = vSpan;
    blk.first = size_t(nu) * nv - 1;
    return evaluateBlockDirectly(blk) < 0 ? -1 : 0;
}

// Callers decide once whether a whole curve or lattice is differenced and pass the choice down,
// instead of leaving it to each block.
int
GEO_SplineSurface::sampleBlock(const GEO_SampleBlock &b, int differenced) const
{
    return differenced ? evaluateSampleBlock(b) : evaluateBlockDirectly(b);
}

// -- Iso-curves -------------------------------------------------------------------------------

int
GEO_SplineSurface::evaluateIsoparm(int alongU, float fixed, int fixedSpan, int start, int end,
                                   unsigned perSpan, const GEO_SampleTarget &t, unsigned pos,
                                   int withLast, int differenced) const
{
    const GB_Basis *b = alongU ? myUBasis.get() : myVBasis.get();
    // start and end are knot indices, not parameters. Zero samples per span is refused because the
    // step below divides by it.
    if (!spIndicesOk(b, start, end) || !perSpan)
        return -1;
    float x = b->getKnot(start), xe = b->getKnot(end);
    int spans = 0, index = start;
    GEO_SampleBlock blk;
    blk.out = t.out;
    blk.values = t.values;
    blk.list = t.list;
    blk.du = t.du;
    blk.dv = t.dv;
    while (x < xe) {
        // Repeated knots are skipped as one, so spans of zero length yield no samples and are not
        // counted in the result.
        int next = spNextDistinct(*b, index);
        if (next <= index)
            break;
        index = next;
        float h = (b->getKnot(index) - x) / float(perSpan);
        blk.first = pos;
        if (alongU) {
            // index - 1 is the last knot of the run at x and so names the non-empty span. With
            // knots 0 0 0 1 and index moving from 0 to 3, the span is 2.
            blk.u0 = x, blk.hu = h, blk.nu = perSpan, blk.uSpan = index - 1;
            blk.v0 = fixed, blk.hv = 0, blk.nv = 1, blk.vSpan = fixedSpan;
            // Along U the samples are rows of one column, and stride 1 places them one after
            // another. Along V they are the columns of a single row, so the stride never comes
            // into play.
            blk.stride = 1;
        } else {
            blk.u0 = fixed, blk.hu = 0, blk.nu = 1, blk.uSpan = fixedSpan;
            blk.v0 = x, blk.hv = h, blk.nv = perSpan, blk.vSpan = index - 1;
            blk.stride = 0;
        }
        if (sampleBlock(blk, differenced) < 0)
            return -1;
        pos += perSpan;
        spans++;
        x = b->getKnot(index);
    }
    // The loop leaves out the right end of each span because the next span starts there. After the
    // last one nobody does, so the closing sample is taken at x but in the span just walked, index
    // - 1.
    if (withLast) {
        blk.first = pos;
        blk.nu = blk.nv = 1;
        blk.stride = 0;
        if (alongU)
            blk.u0 = x, blk.uSpan = index - 1, blk.v0 = fixed, blk.vSpan = fixedSpan;
        else
            blk.u0 = fixed, blk.uSpan = fixedSpan, blk.v0 = x, blk.vSpan = index - 1;
        if (evaluateBlockDirectly(blk) < 0)
            return -1;
    }
    // The closing sample is not a span. The samples written are spans * perSpan, plus one with
    // withLast.
    return spans;
}

// Here perSpan is the number of samples per span. The plural versions take divisions instead,
// which is one less. The result is the number of spans walked, or -1.
int
GEO_SplineSurface::evaluateUIsoparm(float v, int vSpan, int uStart, int uEnd, unsigned perSpan,
                                    UT_Vector4 *out, unsigned pos, int withLast, int du,
                                    int dv) const
{
    return evaluateIsoparm(1, v, vSpan, uStart, uEnd, perSpan, {out, nullptr, nullptr, du, dv},
                           pos, withLast, differenceIsoparms(1, perSpan, 1));
}

// Counterpart along V: u and its span are held fixed and the knot indices refer to the V basis.
int
GEO_SplineSurface::evaluateVIsoparm(float u, int uSpan, int vStart, int vEnd, unsigned perSpan,
                                    UT_Vector4 *out, unsigned pos, int withLast, int du,
                                    int dv) const
{
    return evaluateIsoparm(0, u, uSpan, vStart, vEnd, perSpan, {out, nullptr, nullptr, du, dv},
                           pos, withLast, differenceIsoparms(0, perSpan, 1));
}

int
GEO_SplineSurface::evaluateUIsoparm(float v, int vSpan, int uStart, int uEnd, unsigned perSpan,
                                    UT_Vector4 *out, GB_AttributeData *values,
                                    const GB_AttribOffsetList &list, unsigned pos, int withLast,
                                    int du, int dv) const
{
    return evaluateIsoparm(1, v, vSpan, uStart, uEnd, perSpan, {out, values, &list, du, dv},
                           pos, withLast, differenceIsoparms(1, perSpan, 1));
}

int
GEO_SplineSurface::evaluateVIsoparm(float u, int uSpan, int vStart, int vEnd, unsigned perSpan,
                                    UT_Vector4 *out, GB_AttributeData *values,
                                    const GB_AttribOffsetList &list, unsigned pos, int withLast,
                                    int du, int dv) const
{
    return evaluateIsoparm(0, u, uSpan, vStart, vEnd, perSpan, {out, values, &list, du, dv},
                           pos, withLast, differenceIsoparms(0, perSpan, 1));
}

int
GEO_SplineSurface::evaluateIsoparms(int alongU, int uStart, int uEnd, int vStart, int vEnd,
                                    unsigned divisions, const GEO_SampleTarget &t,
                                    int &spansPerCurve, int pos, int differenced) const
{
    // Curves along one direction (the "along" basis, indices aStart..aEnd)
    // at every breakpoint of the other (the "across" basis).
    const GB_Basis *along = alongU ? myUBasis.get() : myVBasis.get();
    const GB_Basis *across = alongU ? myVBasis.get() : myUBasis.get();
    int aStart = alongU ? uStart : vStart, aEnd = alongU ? uEnd : vEnd;
    int cStart = alongU ? vStart : uStart, cEnd = alongU ? vEnd : uEnd;
    // Curves placed by span index take a range that ends before it starts
    // as one that holds no span: no curve of the across range is counted
    // and the closing curve lies at its end; along the curves, each row
    // keeps only its closing sample at the end index, at the place of the
    // start span.
    const int byIndex = placesSpansByIndex(0, differenced);
    int walkStart = aStart;
    if (differenced && byIndex) {
        if (!spIndicesOk(along, aStart, aEnd) || !spIndicesOk(across, cStart, cEnd))
            return -1;
        // evaluateIsoparm starts at the smaller index, so a reversed range finds no span and takes
        // its closing sample at the end index. pos is still derived from aStart below.
        walkStart = std::min(aStart, aEnd);
        cStart = std::min(cStart, cEnd);
    } else if (!spIndicesOk(along, aStart, aEnd) || !spIndicesOk(across, cStart, cEnd))
        return -1;
    unsigned perSpan = divisions + 1;
    int as, ae;
    along->getValidInterval(as, ae);
    int alongWrapped = alongU ? isWrappedU() : isWrappedV();
    int acrossWrapped = alongU ? isWrappedV() : isWrappedU();
    // On a closed direction walked up to the end of its valid interval, the closing sample would
    // repeat the first one.
    int withLast = alongWrapped && aEnd >= ae ? 0 : 1;
    if (byIndex) {
        pos = -1;
        // The row length is settled in advance from all breakpoints here, since a partial range
        // would otherwise report just the spans it covers.
        if (differenced && spansPerCurve == -1)
            spansPerCurve = along->getNumBreakpoints() - 1;
    }
    // pos tells how many spans into its row a curve begins. -1 asks for it to be derived from the
    // knot steps between the start of the valid interval and aStart, with a negative count taken
    // as 0. Other negative values are refused below.
    if (pos == -1) {
        int stop = aStart;
        pos = std::max(along->countKnotSteps(stop, as, aStart), 0);
    }
    if (pos < 0)
        return -1;
    size_t row = 0;
    int curves = 0;
    float x = across->getKnot(cStart), xe = across->getKnot(cEnd);
    int index = cStart;
    // Samples one curve and moves row to the start of the next. It captures row and spansPerCurve
    // by reference, so the calls must be made in output order.
    auto oneCurve = [&](float at, int span) {
        GEO_SampleTarget shifted = t;
        shifted.out = t.out + row;
        if (t.values)
            shifted.values = t.values + row;
        int spans = evaluateIsoparm(alongU, at, span, walkStart, aEnd, perSpan, shifted,
                                    perSpan * unsigned(pos), withLast, differenced);
        if (spans < 0)
            return -1;
        // With -1 still in place, the first curve sets the row length for all that follow, and the
        // caller gets it back.
        if (spansPerCurve == -1)
            spansPerCurve = spans;
        // For 3 spans and divisions = 1, perSpan is 2 and a row takes 7 entries, or 6 when the
        // direction is closed. The advance uses the row length, not the spans walked, so a partial
        // curve leaves its other entries untouched.
        row += size_t(spansPerCurve) * perSpan + (alongWrapped ? 0 : 1);
        return 0;
    };
    while (x < xe) {
        int next = spNextDistinct(*across, index);
        if (next <= index)
            break;
        index = next;
        if (oneCurve(x, index - 1) < 0)
            return -1;
        curves++;
        x = across->getKnot(index);
    }
    int cs, ce;
    across->getValidInterval(cs, ce);
    // The closing curve is left out where it would fall on the first one of a closed surface. The
    // span is held at cs or above because index - 1 can drop below the valid interval when no span
    // was walked. This curve is not part of the returned count.
    if (!(acrossWrapped && cEnd >= ce) && oneCurve(x, std::max(index - 1, cs)) < 0)
        return -1;
    return curves;
}

int
GEO_SplineSurface::evaluateUIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                     unsigned divisions, UT_Vector4 *out, int &spansPerCurve,
                                     int pos, int du, int dv) const
{
    // The wrappers differ in direction and attributes only. The zero passed to differenceIsoparms
    // marks a family of curves, where the single-curve versions pass one.
    return evaluateIsoparms(1, uStart, uEnd, vStart, vEnd, divisions,
                            {out, nullptr, nullptr, du, dv}, spansPerCurve, pos,
                            differenceIsoparms(1, divisions, 0));
}

int
GEO_SplineSurface::evaluateVIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                     unsigned divisions, UT_Vector4 *out, int &spansPerCurve,
                                     int pos, int du, int dv) const
{
    return evaluateIsoparms(0, uStart, uEnd, vStart, vEnd, divisions,
                            {out, nullptr, nullptr, du, dv}, spansPerCurve, pos,
                            differenceIsoparms(0, divisions, 0));
}

int
GEO_SplineSurface::evaluateUIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                     unsigned divisions, UT_Vector4 *out,
                                     GB_AttributeData *values, const GB_AttribOffsetList &list,
                                     int &spansPerCurve, int pos, int du, int dv) const
{
    return evaluateIsoparms(1, uStart, uEnd, vStart, vEnd, divisions,
                            {out, values, &list, du, dv}, spansPerCurve, pos,
                            differenceIsoparms(1, divisions, 0));
}

int
GEO_SplineSurface::evaluateVIsoparms(int uStart, int uEnd, int vStart, int vEnd,
                                     unsigned divisions, UT_Vector4 *out,
                                     GB_AttributeData *values, const GB_AttribOffsetList &list,
                                     int &spansPerCurve, int pos, int du, int dv) const
{
    return evaluateIsoparms(0, uStart, uEnd, vStart, vEnd, divisions,
                            {out, values, &list, du, dv}, spansPerCurve, pos,
                            differenceIsoparms(0, divisions, 0));
}

// -- Breakpoint lattices --------------------------------------------------------------------------

int
GEO_SplineSurface::lattice(int uStart, int uEnd, int vStart, int vEnd, unsigned uDivisions,
                           unsigned vDivisions, const GEO_SampleTarget &t, int &vSpans, int pos,
                           int differenced, int (*fn)(float, float, int, void *),
                           void *data) const
{
    // The lattice in the output layout: uPer rows for every U span and
    // vPer columns for every V span, plus the last row and column unless
    // the direction is wrapped over its whole range. Samples go to the
    // target in blocks of one U span by one V span or, with fn, are handed
    // to it one by one with their index.
    const GB_Basis *ub = myUBasis.get(), *vb = myVBasis.get();
    // start and end are knot indices of the two bases; a reversed range passes and walks no span
    // in that direction.
    if (!spIndicesOk(ub, uStart, uEnd) || !spIndicesOk(vb, vStart, vEnd))
        return -1;
    unsigned uPer = uDivisions + 1, vPer = vDivisions + 1;
    int us, ue, vs, ve;
    ub->getValidInterval(us, ue);
    vb->getValidInterval(vs, ve);
    int lastRow = isWrappedU() && uEnd >= ue ? 0 : 1;
    int lastCol = isWrappedV() && vEnd >= ve ? 0 : 1;
    // vSpans fixes the row length. With -1 it is set to the spans between all V breakpoints, even
    // for a partial range, so parts sampled separately share one layout.
    if (vSpans == -1)
        vSpans = vb->getNumBreakpoints() - 1;
    if (placesSpansByIndex(1, differenced))
        pos = -1;
    // Derives the column position of the first span from the knot steps between the start of the
    // valid V interval and vStart. U has no such offset: the first band is written at row 0
    // whatever uStart is.
    if (pos == -1) {
        int stop = vStart;
        pos = vb->countKnotSteps(stop, vs, vStart);
    }
    if (pos < 0 || vSpans < 0)
        return -1;
    size_t colOffset = size_t(vPer) * size_t(pos);
    // With vSpans = 3 and vDivisions = 1, vPer is 2 and a row has 7 entries, or 6 when V is
    // closed. A part starting at pos = 1 begins at column 2, and its second span at column 4.
    size_t rowLen = size_t(vSpans) * vPer + (isWrappedV() ? 0 : 1);
    GEO_SampleBlock blk;
    blk.out = t.out;
    blk.values = t.values;
    blk.list = t.list;
    blk.du = t.du;
    blk.dv = t.dv;
    blk.stride = rowLen;
    // One block of nu x nv samples from (u0, v0) with the given steps.
    auto block = [&](float u0, float hu, unsigned nu, int uh, float v0, float hv, unsigned nv,
                     int vh, size_t first, int direct) {
        // With a callback nothing is evaluated and the target isn't touched, so its pointers may
        // be null. A negative result stops the walk and is passed up unchanged through band and
        // lattice.
        if (fn) {
            for (unsigned r = 0; r < nu; r++)
                for (unsigned c = 0; c < nv; c++) {
                    int res = fn(u0 + float(r) * hu, v0 + float(c) * hv,
                                 int(first + r * rowLen + c), data);
                    if (res < 0)
                        return res;
                }
            return 0;
        }
        blk.u0 = u0, blk.hu = hu, blk.nu = nu, blk.uSpan = uh;
        blk.v0 = v0, blk.hv = hv, blk.nv = nv, blk.vSpan = vh;
        blk.first = first;
        // direct overrides differencing for the closing column, which has a single V sample in
        // each row.
        return sampleBlock(blk, differenced && !direct) < 0 ? -1 : 0;
    };
    // The V spans of one band of rows (nu rows from u0), then its last
    // column.
    auto band = [&](float u0, float hu, unsigned nu, int uh, size_t rowBase) {
        float v0 = vb->getKnot(vStart), vE = vb->getKnot(vEnd);
        int vi = vStart;
        size_t spanPos = 0;
        while (v0 < vE) {
            int vn = spNextDistinct(*vb, vi);
            if (vn <= vi)
                break;
            float hv = (vb->getKnot(vn) - v0) / float(vPer);
            int res = block(u0, hu, nu, uh, v0, hv, vPer, vn - 1,
                            rowBase * rowLen + colOffset + spanPos * vPer, 0);
            if (res < 0)
                return res;
            spanPos++;
            vi = vn;
            v0 = vb->getKnot(vn);
        }
        // The closing column lies at the end of the last span walked, hence span vi - 1 and step
        // 0. Its place follows directly after the spans' samples.
        if (lastCol)
            return block(u0, hu, nu, uh, v0, 0, 1, vi - 1,
                         rowBase * rowLen + colOffset + spanPos * vPer, 1);
        return 0;
    };
    size_t rowBase = 0;
    int rows = 0;
    float u0 = ub->getKnot(uStart), uE = ub->getKnot(uEnd);
    int ui = uStart;
    // One band for each non-empty U span, with uPer rows from its start. The right end is left to
    // the next band, or to the closing row after the loop.
    while (u0 < uE) {
        int un = spNextDistinct(*ub, ui);
        if (un <= ui)
            break;
        float hu = (ub->getKnot(un) - u0) / float(uPer);
        int res = band(u0, hu, uPer, un - 1, rowBase);
        if (res < 0)
            return res;
        rowBase += uPer;
        rows += int(uPer);
        ui = un;
        u0 = ub->getKnot(un);
    }
    if (lastRow) {
        // The closing row is a band of height 1 with step 0, evaluated in the last U span walked.
        // Going through band gives it the same columns as the rows above.
        int res = band(u0, 0, 1, ui - 1, rowBase);
        if (res < 0)
            return res;
        rows++;
    }
    // The number of rows, closing row included: 3 U spans with uDivisions = 1 give 7, or 6 when a
    // closed U range is walked to its end.
    return rows;
}

int
GEO_SplineSurface::evaluateBreakpointMesh(int uStart, int uEnd, int vStart, int vEnd,
                                          unsigned uDivisions, unsigned vDivisions,
                                          UT_Vector4 *out, int &vSpans, int pos, int du,
                                          int dv) const
{
    return lattice(uStart, uEnd, vStart, vEnd, uDivisions, vDivisions,
                   {out, nullptr, nullptr, du, dv}, vSpans, pos,
                   differenceLattice(uDivisions, vDivisions), nullptr, nullptr);
}

int
GEO_SplineSurface::evaluateBreakpointMesh(int uStart, int uEnd, int vStart, int vEnd,
                                          unsigned uDivisions, unsigned vDivisions,
                                          UT_Vector4 *out, GB_AttributeData *values,
                                          const GB_AttribOffsetList &list, int &vSpans, int pos,
                                          int du, int dv) const
{
    return lattice(uStart, uEnd, vStart, vEnd, uDivisions, vDivisions,
                   {out, values, &list, du, dv}, vSpans, pos,
                   differenceLattice(uDivisions, vDivisions), nullptr, nullptr);
}

// Runs the lattice walk with a callback in place of the target, so fn sees the parameters and the
// index row * rowLen + column in the layout of evaluateBreakpointMesh. vSpans must be known to
// interpret the index, and is filled in when passed as -1.
int
GEO_SplineSurface::forEachBreakpointSample(int uStart, int uEnd, int vStart, int vEnd,
                                           unsigned uDivisions, unsigned vDivisions,
                                           int &vSpans,
                                           int (*fn)(float u, float v, int index, void *data),
                                           void *data, int pos) const
{
    if (!fn)
        return -1;
    return lattice(uStart, uEnd, vStart, vEnd, uDivisions, vDivisions,
                   {nullptr, nullptr, nullptr, 0, 0}, vSpans, pos, 0, fn, data);
}

// -- Iso-curve control points ----------------------------------------------------------------------

int
GEO_SplineSurface::isoCurvePoints(int alongU, float x, UT_Vector4 *out, GB_AttributeData *values,
                                  const GB_AttribOffsetList *list, int hint) const
{
    // alongU: the curve along U at v = x, one point per column, from the V
    // basis; else the curve along V at u = x, one point per row.
    float N[SP_W];
    // The basis is evaluated once, as all points of the curve share the fixed parameter. first is
    // the first of the order control points that take part in each blend.
    int first;
    if ((alongU ? computeVBasis(x, N, first, 0, hint) : computeUBasis(x, N, first, 0, hint)) < 0)
        return -1;
    int order = alongU ? getVOrder() : getUOrder();
    int count = int(alongU ? getNumCols() : getNumRows());
    int rows = int(getNumRows()), cols = int(getNumCols());
    int vertexList = list && list->isVertexList();
    for (int k = 0; k < count; k++) {
        float acc[4] = {0, 0, 0, 0}, den = 0;
        // The caller's blocks serve as accumulators, so their listed floats have to start at zero.
        // Entries without data are passed over throughout.
        if (list && values[k].data())
            values[k].setFloats(0, *list);
        for (int j = 0; j < order; j++) {
            int r = alongU ? first + j : k, c = alongU ? k : first + j;
            const UT_Vector4 &P = ctl(r, c);
            // For a rational surface the blending factor is basis times weight, which makes den
            // the weight of the resulting point. ctl returns Euclidean positions here, so nothing
            // has to be divided out first.
            float b = myRational ? N[j] * P.w() : N[j];
            den += b;
            for (int q = 0; q < 4; q++)
                acc[q] += b * P[q];
            if (!list || !values[k].data())
                continue;
            // ctl is given the raw indices, but the attributes are read from the vertex itself, so
            // the indices are folded and checked again for that.
            r = isWrappedV() ? ((r % rows) + rows) % rows : r;
            c = isWrappedU() ? ((c % cols) + cols) % cols : c;
            if (r < 0 || r >= rows || c < 0 || c >= cols)
                continue;
            const GEO_Vertex &vx = (*this)(unsigned(r), unsigned(c));
            if (!vx.getPt())
                continue;
            const GB_AttributeData &src = vertexList ? vx.getData() : vx.getPt()->getData();
            if (src.data())
                values[k].addScaled(src, *list, b);
        }
        // The control point of a rational iso-curve is the blend of the
        // Euclidean points with the blended weight: its own weight is the
        // weight sum, so that the curve's rational evaluation gives the
        // surface.
        if (myRational && den != 0) {
            for (int q = 0; q < 3; q++)
                acc[q] /= den;
            // Replaces the sum in acc[3], which holds basis times squared weight and is not the
            // curve's weight. Example: two points at x = 0 and x = 4 with weights 1 and 3 and
            // basis values 0.5 each give factors 0.5 and 1.5, den = 2, x = 6 / 2 = 3 and weight 2.
            acc[3] = den;
            if (list && values[k].data())
                values[k].scaleFloats(1.0f / den, *list);
        }
        out[k].assign(acc[0], acc[1], acc[2], acc[3]);
    }
    return 0;
}

// The curve runs along V at fixed u, so there is one result per control row and both arrays need
// getNumRows() entries. The hint is a span of the U basis, the one that is evaluated.
int
GEO_SplineSurface::isoCurvePointsVWithAttributes(float u, UT_Vector4 *out,
                                                 GB_AttributeData *values,
                                                 const GB_AttribOffsetList &list,
                                                 int uHint) const
{
    return isoCurvePoints(0, u, out, values, &list, uHint);
}

// The curve runs along U at fixed v: one result per control column, with the hint referring to the
// V basis.
int
GEO_SplineSurface::isoCurvePointsUWithAttributes(float v, UT_Vector4 *out,
                                                 GB_AttributeData *values,
                                                 const GB_AttribOffsetList &list,
                                                 int vHint) const
{
    return isoCurvePoints(1, v, out, values, &list, vHint);
}

int
GEO_SplineSurface::isoCurvePointsV(float u, UT_Vector4 *out, int uHint) const
{
    return isoCurvePoints(0, u, out, nullptr, nullptr, uHint);
}

int
GEO_SplineSurface::isoCurvePointsU(float v, UT_Vector4 *out, int vHint) const
{
    return isoCurvePoints(1, v, out, nullptr, nullptr, vHint);
}

int
GEO_SplineSurface::chordKnots(int alongU, float x, GB_Basis &out, int hint) const
{
    const GB_Basis *basis = alongU ? myUBasis.get() : myVBasis.get();
    std::vector<UT_Vector4> pts(alongU ? getNumCols() : getNumRows());
    // Testing the basis first keeps the blend from running without one. pts holds the iso-curve's
    // control points, whose spacing determines the new knots.
    if (!basis || isoCurvePoints(alongU, x, pts.data(), nullptr, nullptr, hint) < 0)
        return -1;
    auto *nurb = dynamic_cast<GB_NURBBasis *>(&out);
    // The copy has to come before setChordKnots, as it would otherwise overwrite the chord-length
    // knots. A basis that is neither of the two types keeps the copied knots, and the result is
    // still 0.
    if (out.copy(*basis, 0) < 0)
        return -1;
    if (nurb)
        nurb->setChordKnots(pts);
    else if (auto *bez = dynamic_cast<GB_BezierBasis *>(&out))
        bez->setChordKnots(pts);
    return 0;
}

int
GEO_SplineSurface::chordKnotsU(float v, GB_Basis &out, int vHint) const
{
    return chordKnots(1, v, out, vHint);
}

int
GEO_SplineSurface::chordKnotsV(float u, GB_Basis &out, int uHint) const
{
    return chordKnots(0, u, out, uHint);
}

void
GEO_SplineSurface::divideByWeight(UT_Vector4 *samples, int n)
{
    for (int i = 0; i < n; i++) {
        float w = samples[i].w();
        // A sample with zero weight is left as it is. The weight stays in w after the division, so
        // it can still be read, but a second call would divide the position again.
        if (w != 0) {
            float inv = 1.0f / w;
            samples[i].assign(samples[i].x() * inv, samples[i].y() * inv,
                              samples[i].z() * inv, w);
        }
    }
}

void
GEO_SplineSurface::divideByWeightWithAttributes(UT_Vector4 *samples, GB_AttributeData *values,
                                                const GB_AttribOffsetList &list, int n)
{
    for (int i = 0; i < n; i++) {
        float w = samples[i].w();
        // Attributes use the weight of their own sample. The test of data() lets positions be
        // divided even where an entry carries no attributes.
        if (w != 0 && values[i].data())
            values[i].scaleFloats(1.0f / w, list);
    }
    divideByWeight(samples, n);
}

void
GEO_SplineSurface::getUGrevilles(std::vector<float> &out) const
{
    // One value per control column. Without a basis the list still has its full length and holds
    // zeros.
    out.assign(getNumCols(), 0.0f);
    if (myUBasis)
        for (size_t i = out.size(); i-- > 0;)
            out[i] = myUBasis->getGreville(int(i), 0);
}

void
GEO_SplineSurface::getVGrevilles(std::vector<float> &out) const
{
    out.assign(getNumRows(), 0.0f);
    if (myVBasis)
        for (size_t i = out.size(); i-- > 0;)
            out[i] = myVBasis->getGreville(int(i), 0);
}

// -- Tessellation parameters ------------------------------------------------------------------------

namespace {

// The parameters of one direction; 0, or -1 when the list would exceed the
// limit.
int spTessDirection(const GB_Basis &basis, float a0, float a1, float step,
                    std::vector<float> &params, std::vector<float> &breaks)
{
    const size_t limit = size_t(1) << 22;
    std::vector<float> b;
    basis.getBreakpoints(b);
    params.clear();
    breaks.clear();
    int n = int(b.size());
    if (n < 2)
        return -1;
    // An end of the range closer than half a step to a breakpoint is dropped from params, since
    // the breakpoint in breaks already stands for it.
    float tol = step * 0.5f;
    // i0 becomes the first breakpoint beyond a0 and i1 the last one before a1. For breakpoints 0 1
    // 2 3 and the range 0.5 to 2.5 they are 1 and 2. With no breakpoint inside the range i1 ends
    // up below i0, and the loops between them do nothing.
    int i0 = 1;
    while (i0 < n - 1 && !(b[size_t(i0)] > a0))
        i0++;
    int i1 = n - 1;
    while (i1 > 0 && !(b[size_t(i1)] < a1))
        i1--;
    // Count before allocating: every piece contributes floor(d/step) values.
    double total = 2;
    auto pieceCount = [step](float d) { return d > 0 ? std::floor(double(d) / step) + 1 : 1; };
    float prev = a0;
    for (int i = i0; i <= i1; i++) {
        total += pieceCount(b[size_t(i)] - prev);
        prev = b[size_t(i)];
    }
    total += pieceCount(a1 - prev);
    // Written as a negation so that a NaN total is refused as well. Passing this test also keeps
    // each piece count in divide well within int.
    if (!(total < double(limit)))
        return -1;
    params.reserve(size_t(total));
    if (!(std::fabs(a0 - b[size_t(i0)]) <= tol || std::fabs(a0 - b[size_t(i0 - 1)]) <= tol))
        params.push_back(a0);
    // breaks starts with the breakpoint before the range and ends with the one after it, so the
    // listed intervals enclose the range.
    breaks.push_back(b[size_t(i0 - 1)]);
    auto divide = [&](float from, float to) {
        float d = to - from;
        // One piece more than the whole steps that fit keeps pieces shorter than step: d = 1 with
        // step = 0.5 gives m = 3. Only the values between the pieces are pushed, since from and to
        // are breakpoints or range ends and are handled separately.
        int m = int(std::floor(d / step) + 1);
        for (int j = 1; j < m; j++)
            params.push_back(from + float(j) * d / float(m));
    };
    prev = a0;
    for (int i = i0; i <= i1; i++) {
        breaks.push_back(b[size_t(i)]);
        divide(prev, b[size_t(i)]);
        prev = b[size_t(i)];
    }
    divide(prev, a1);
    int after = std::min(i1 + 1, n - 1);
    breaks.push_back(b[size_t(after)]);
    if (!(std::fabs(a1 - b[size_t(i1)]) <= tol || std::fabs(a1 - b[size_t(after)]) <= tol))
        params.push_back(a1);
    float f = b[0], l = b[size_t(n - 1)];
    // Maps both lists from the knot range to 0..1, unless it is that already; an empty range is
    // skipped to avoid dividing by zero. This comes last because a0, a1, step and tol are in knot
    // units. With breakpoints 0 to 3, a parameter 0.75 becomes 0.25.
    if ((std::fabs(f) >= 1e-5f || std::fabs(l - 1) >= 1e-5f) && l - f != 0) {
        for (float &x : params)
            x = (x - f) / (l - f);
        for (float &x : breaks)
            x = (x - f) / (l - f);
    }
    return 0;
}

} // namespace

int
GEO_SplineSurface::buildTessellationParameters(const float rect[4], float step,
                                               std::vector<float> &uParams,
                                               std::vector<float> &vParams,
                                               std::vector<float> &uBreaks,
                                               std::vector<float> &vBreaks) const
{
    // The negated test also turns away a NaN step.
    if (!(step > 0) || !myUBasis || !myVBasis)
        return -1;
    // rect holds the U range in its first two entries and the V range in the last two. If V fails,
    // the U lists have already been filled, so the outputs count only when 0 is returned.
    if (spTessDirection(*myUBasis, rect[0], rect[1], step, uParams, uBreaks) < 0 ||
        spTessDirection(*myVBasis, rect[2], rect[3], step, vParams, vBreaks) < 0)
        return -1;
    return 0;
}
