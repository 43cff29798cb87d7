/*
 * Gives a curve what picking, drawing and modelling need: a normal, ray hits, samples, kept
 * caches, polygons and tangents. The methods work on one borrowed curve pointer, which may be
 * null, so most entry points test it first. Intersection and picking ask for a ray tree, query it
 * and delete it if it was made for that call. The display and ray caches are made on first build
 * and handed out just while valid; the notify methods mark them changed after an edit. The tangent
 * routines at the end use no curve and work on plain matrices.
 */
#include "gu/GU_Curve.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_MatrixF.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

// The refinement as divisions per span: a stored count as it is, or lod * 12 cut down to a whole
// number. Lod 1 gives 12, lod 0.5 gives 6, and lod 0.05 gives 0 (0.6 cut down). A non-finite or
// too large lod answers -1, which sampleRoom() then turns into a failure.
int
GU_CurveLod::divisionsPerSpan() const
{
    if (useDivisions)
        return divisions;
    if (!std::isfinite(lod))
        return -1;
    // The product is formed and compared as a double, since converting an out-of-range value to
    // int is undefined.
    double d = double(lod) * 12.0;
    if (d >= double(GU_CURVE_MAX_SAMPLES))
        return -1;
    return d > 0 ? int(d) : 0;
}

GU_Curve::GU_Curve(GEO_Curve *curve) : myCurve(curve) {}

GU_Curve::~GU_Curve() = default;

// Null without a curve, and also when the curve's detail is not a GU_Detail, so callers test the
// result.
GU_Detail *
GU_Curve::guDetail() const
{
    return myCurve ? dynamic_cast<GU_Detail *>(myCurve->getDetail()) : nullptr;
}

void
GU_Curve::joinGroups(GEO_Primitive *made) const
{
    if (myCurve)
        joinSourceGroups(*myCurve, made);
}

// Picks the float attributes that refining or order raising carries along: those of the vertices
// if there are some, else those of the points, never both. The result points at one of the
// caller's two lists, so these must outlive its use; null means there is nothing to carry.
const GB_AttribOffsetList *
GU_Curve::carriedAttributes(const GEO_Detail &gdp, GB_AttribOffsetList &vertexList,
                           GB_AttribOffsetList &pointList)
{
    vertexList.clear();
    pointList.clear();
    gdp.vertexAttribs().getFloatOffsets(vertexList);
    if (vertexList.entries())
        return &vertexList;
    gdp.pointAttribs().getFloatOffsets(pointList);
    if (pointList.entries())
        return &pointList;
    return nullptr;
}

// Expects a curve: unlike most methods here it does not test the pointer.
void
GU_Curve::refineAt(float u, const GB_AttribOffsetList *list)
{
    if (list)
        myCurve->refine(u, *list);
    else
        myCurve->refine(u);
}

// -- Normals ------------------------------------------------------------------------

void
GU_Curve::computeNormal(UT_Vector3 &n) const
{
    n.assign(0, 0, 0);
    // Newell sums over the control vertices, not over the evaluated curve. The unit square (0,0),
    // (1,0), (1,1), (0,1) in the xy plane gets -2 from its third edge and 0 from the others, so a
    // counterclockwise loop gives -z.
    int count = myCurve ? myCurve->getVertexCount() : 0;
    for (int i = 0; i < count; i++) {
        const GEO_Point *pa = myCurve->getVertex(unsigned(i)).getPt();
        // The last vertex pairs with the first, so an open curve is treated as if a straight edge
        // closed it.
        const GEO_Point *pb = myCurve->getVertex(unsigned(i + 1 < count ? i + 1 : 0)).getPt();
        if (!pa || !pb)
            continue;
        const UT_Vector4 &a = pa->getPos(), &b = pb->getPos();
        n.x() += (b.y() - a.y()) * (b.z() + a.z());
        n.y() += (a.x() + b.x()) * (b.z() - a.z());
        n.z() += (a.y() + b.y()) * (b.x() - a.x());
    }
    normalizeUnlessTiny(n);
}

// Adds the unit normal to three floats at offset in the data of each vertex's point. A point used
// by two vertices gets it twice, and the sums are not brought back to unit length here.
void
GU_Curve::accumulateNormal(int offset)
{
    if (!myCurve || offset < 0)
        return;
    UT_Vector3 n;
    computeNormal(n);
    int count = myCurve->getVertexCount();
    for (int i = 0; i < count; i++) {
        GEO_Point *pt = myCurve->getVertex(unsigned(i)).getPt();
        if (!pt || !pt->getData().data())
            continue;
        float *f = pt->getData().floatAt(offset);
        f[0] += n.x();
        f[1] += n.y();
        f[2] += n.z();
    }
}

// -- Intersection ---------------------------------------------------------------------

int
GU_Curve::intersect(GU_Primitive &other, std::vector<UT_Vector4> &hitsThis,
                    std::vector<UT_Vector4> &hitsOther, float tolerance,
                    UT_Interrupt *interrupt)
{
    if (!myCurve)
        return -1;
    // Set when a tree was made for this call alone; such a tree is deleted below, while a cached
    // one must stay.
    int createdThis = 0, createdOther = 0;
    GU_RayIntersect *mine = getRayIntersector(&createdThis);
    GEO_Primitive *op = other.getPrimitive();
    GU_PrimPoly *otherPoly = op ? dynamic_cast<GU_PrimPoly *>(op) : nullptr;
    GU_RayIntersect *theirs = otherPoly ? otherPoly->getPolyRayIntersector(&createdOther)
                                        : other.getRayIntersector(&createdOther);
    // Stays -1 unless both trees are usable, so a failure can be told from 0 hits.
    int count = -1;
    // A tree whose build failed reports its error and fails the query:
    // its emptiness is no answer.
    GU_RayTree *a = GUbuiltRayTree(mine), *b = a ? GUbuiltRayTree(theirs) : nullptr;
    if (a && b) {
        // Every hit within the curve's real range, steps of 0.01 and at most
        // 100 iterations per unit.
        GU_RayInfo info;
        info.init(myCurve->unitToReal(1.0f), myCurve->unitToReal(0.0f), GU_FIND_ALL, tolerance);
        info.myInterrupt = interrupt;
        info.myHitTol = 0.01f;
        info.myStepTol = 0.01f;
        info.myStepsPerUnit = 100;
        count = a->intersect(*b, info);
        if (count >= 0 && info.hitList())
            for (const GU_RayHit &h : *info.hitList()) {
                // Both lists grow together, so equal indices describe the same hit: the parameter
                // on this curve in one, u and v on the other primitive in the second, and h.d in w
                // of both. Hits are added behind what the lists already hold.
                hitsThis.push_back(UT_Vector4(h.t, 0, 0, h.d));
                hitsOther.push_back(UT_Vector4(h.u, h.v, 0, h.d));
            }
    }
    if (createdThis)
        delete mine;
    if (createdOther)
        delete theirs;
    return count;
}

int
GU_Curve::pickRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
                  float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int accurate, float *u,
                  float *v)
{
    if (!myCurve)
        return 0;
    if (!accurate)
        return boxPick(*myCurve, org, dir, tmax, dist, pos, nml);
    GU_RayInfo info;
    info.init(tmax, 0, GU_FIND_NEAREST, tol, 1, 0);
    info.myHitTol = 0.01f;
    info.myStepTol = 0.01f;
    info.myStepsPerUnit = 100;
    // A tree made for this call alone is deleted again; no group is left
    // behind in the detail.
    int created = 0;
    GU_RayIntersect *tree = getRayIntersector(&created);
    int hits = 0;
    // A tree the budget refused is no miss: its error goes to the caller.
    if (GU_RayTree *t = GUbuiltRayTree(tree))
        hits = t->sendRay(org, dir, info);
    if (created)
        delete tree;
    // From here on there is a hit; on a miss the output arguments keep the caller's values.
    if (hits < 1 || !info.myHasHit)
        return 0;
    if (dist)
        *dist = info.myT;
    // myT counts in lengths of dir, so it is a true distance only when dir is a unit vector.
    if (pos)
        *pos = org + info.myT * dir;
    if (u)
        *u = info.myU;
    if (v)
        *v = info.myV;
    return 1;
}

// The curve's position at a breakpoint, taken from the display samples when they are valid and
// evaluated otherwise. Answers 0, or -1 for a missing basis or an index out of range.
int
GU_Curve::breakpointPosition(int index, UT_Vector4 &out)
{
    const GB_Basis *b = myCurve ? myCurve->getBasis() : nullptr;
    if (!b || index < 0 || index >= b->getNumBreakpoints())
        return -1;
    if (getDisplayCache() && myDisplayCache->getLod() >= 0) {
        long long steps = static_cast<long long>(myDisplayCache->getLod()) + 1;
        // A span with L divisions takes L + 1 steps, so with L = 3 breakpoint 2 is sample 8. The
        // product is 64 bits wide to rule out overflow.
        long long i = steps * index;
        const std::vector<UT_Vector4> &samples = myDisplayCache->positions();
        int count = std::min(myDisplayCache->getSampleCount(), int(samples.size()));
        if (count > 0) {
            // An index past the last sample wraps round to sample 0.
            out = samples[size_t(i < count ? i : 0)];
            return 0;
        }
    }
    std::vector<float> breaks;
    b->getBreakpoints(breaks);
    if (size_t(index) >= breaks.size())
        return -1;
    myCurve->evaluateAt(breaks[size_t(index)], out, 0, -1);
    return 0;
}

// -- Caches ---------------------------------------------------------------------------

GU_DisplayCache *
GU_Curve::getDisplayCache()
{
    // A cache that exists but is out of date counts as none, so callers do not read old samples.
    return myDisplayCache && myDisplayCache->isValid() ? myDisplayCache.get() : nullptr;
}

int
GU_Curve::buildDisplayCache(GU_CacheRequest &request)
{
    if (!myCurve)
        return 0;
    if (!myDisplayCache) {
        myDisplayCache.reset(new (std::nothrow) GU_CurveCache());
        if (!myDisplayCache)
            return 0;
    }
    // The caller's request is changed here: it names this curve from now on, whatever it held
    // before.
    request.primitive = myCurve;
    if (GU_Detail *gdp = guDetail())
        gdp->flagPrimitiveCaches();
    return myDisplayCache->update(request);
}

GU_RayIntersect *
GU_Curve::getRayCache()
{
    return myRayCache && myRayCache->isValid() ? myRayCache->tree() : nullptr;
}

int
GU_Curve::buildRayCache()
{
    if (!myCurve)
        return 0;
    if (!myRayCache) {
        myRayCache.reset(new (std::nothrow) GU_RayCache());
        if (!myRayCache)
            return 0;
    }
    if (GU_Detail *gdp = guDetail())
        gdp->flagPrimitiveCaches();
    // A tree that is still valid is kept; the work is done just for a new or invalidated cache.
    if (!myRayCache->isValid())
        myRayCache->build(myCurve, 0);
    return 0;
}

// When created comes back non-zero the caller owns the tree and must delete it, as intersect() and
// pickRay() do.
GU_RayIntersect *
GU_Curve::getRayIntersector(int *created)
{
    return cachedRayIntersector(guDetail(), created);
}

void
GU_Curve::freeCaches()
{
    myDisplayCache.reset();
    myRayCache.reset();
}

// The ray tree is simply marked dirty, but the display cache is told the movement itself, so that
// it can take account of it without being marked dirty.
void
GU_Curve::notifyTranslate(int mask, const UT_Vector3 &delta)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->recordTranslate(delta);
}

void
GU_Curve::notifyTransform(int mask, const UT_Matrix4 &xform, int flag)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->recordTransform(xform, flag);
}

// Uses the display cache without testing it, so callers must have made sure that it exists.
void
GU_Curve::markVertexSpans(int vertex)
{
    int first, last;
    if (getVertexSpanRange(vertex, first, last) == 0)
        myDisplayCache->markSpansChanged(first, last);
}

void
GU_Curve::notifyPointGroup(int mask, const GB_PointGroup *points)
{
    // Done before the tests below, because the ray tree must be marked even when there is no
    // display cache to update.
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if (!(mask & GU_CACHE_DISPLAY) || !myDisplayCache || !points || !myCurve)
        return;
    GEO_Detail *gdp = myCurve->getDetail();
    if (gdp->pointGroups().isEmpty(*points))
        return;
    for (int i = myCurve->getVertexCount() - 1; i >= 0; i--)
        if (points->contains(myCurve->getVertex(unsigned(i)).getPt()))
            markVertexSpans(i);
}

void
GU_Curve::notifyPoint(int mask, const GEO_Point *point)
{
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
    if (!(mask & GU_CACHE_DISPLAY) || !myDisplayCache || !point || !myCurve)
        return;
    // Only the highest vertex on the point: its samples are the ones the
    // cache folds in (the others are refreshed by the next full update).
    for (int i = myCurve->getVertexCount() - 1; i >= 0; i--)
        if (myCurve->getVertex(unsigned(i)).getPt() == point) {
            markVertexSpans(i);
            return;
        }
}

void
GU_Curve::notify(int mask)
{
    if ((mask & GU_CACHE_DISPLAY) && myDisplayCache)
        myDisplayCache->markDirty();
    if ((mask & GU_CACHE_RAY) && myRayCache)
        myRayCache->markDirty();
}

// -- Order, sampling, set-up ------------------------------------------------------------

int
GU_Curve::raiseOrder(int order)
{
    if (!myCurve)
        return -1;
    // carriedAttributes() may return the address of one of these lists, so they have to live until
    // the order has been raised.
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    return raiseCurveOrder(order, carriedAttributes(*myCurve->getDetail(), vl, pl));
}

// Finds the parameter range u0 .. u1 and the number of even samples for a lod, at least 3 before a
// closed curve drops one. Answers -1 on failure, when u0 and u1 may already have been written.
int
GU_Curve::sampleCount(float lod, float &u0, float &u1, int &count) const
{
    const GB_Basis *b = myCurve ? myCurve->getBasis() : nullptr;
    if (!b || !std::isfinite(lod))
        return -1;
    int first, last;
    b->getValidInterval(first, last);
    if (first < 0 || last >= b->getLength() || first > last)
        return -1;
    u0 = b->getKnot(first);
    u1 = b->getKnot(last);
    double n = b->getNumBasisFunctions();
    if (b->getType() != 1)
        n = std::max(0, b->getLength() - b->getOrder());
    // One sample for each of the n positions plus 12 * lod in each gap between them: n = 4 at lod
    // 1 gives 3 * 12 + 4 = 40.
    double c = (n - 1) * double(lod) * 12.0 + n;
    if (c >= double(GU_CURVE_MAX_SAMPLES))
        return -1;
    count = c > 3 ? int(c) : 3;
    if (myCurve->isClosed()) {
        // The end of a closed curve is its start again, so one sample goes and u1 moves back by
        // one step. With 40 samples over 0 .. 1, 39 remain, spaced 1/39 apart and ending at 38/39.
        count--;
        u1 -= (u1 - u0) / float(count);
    }
    return 0;
}

long long
GU_Curve::sampleRoom(const GEO_Curve &curve, int divisions, int &first, int &last)
{
    const GB_Basis *b = curve.getBasis();
    if (!b || divisions < 0)
        return -1;
    b->getValidInterval(first, last);
    if (first < 0 || last < first)
        return -1;
    // Room for divisions + 1 steps per knot interval and one closing sample, counted from knot 0
    // and not from first, which errs on the large side. 12 divisions with last = 6 give 13 * 7 + 1
    // = 92.
    long long room = (static_cast<long long>(divisions) + 1) * (last + 1) + 1;
    return room > GU_CURVE_MAX_SAMPLES ? -1 : room;
}

// Replaces the contents of out with the samples rather than adding to them. On failure the old
// size comes back, but the old values may have been overwritten.
int
GU_Curve::sampleForRayTree(const GU_CurveLod &lod, std::vector<UT_Vector4> &out) const
{
    if (!myCurve)
        return -1;
    int first, last, div = lod.divisionsPerSpan();
    long long room = sampleRoom(*myCurve, div, first, last);
    if (room < 0)
        return -1;
    // A failed evaluation hands the caller back its own count.
    const size_t count = out.size();
    if (out.size() < size_t(room))
        out.resize(size_t(room));
    int n = myCurve->evaluateSamples(first, last, div, out.data(), 0);
    if (n < 0) {
        out.resize(count);
        return -1;
    }
    // The buffer was sized by an upper estimate or by the caller, so it is cut to the samples
    // really made.
    out.resize(size_t(n));
    return 0;
}

int
GU_Curve::setupFace(GEO_Face *face, int nvertices, int closed, int appendPoints)
{
    if (!face || nvertices < 0)
        return -1;
    face->setSize(unsigned(nvertices));
    // The qualified calls run GEO_Face's own versions and bypass any override in a derived class.
    if (closed)
        face->GEO_Face::close();
    else
        face->GEO_Face::open();
    if (appendPoints && nvertices >= 1) {
        GEO_Detail *gdp = face->getDetail();
        for (int i = 0; i < nvertices; i++) {
            GEO_Point *pt = gdp->appendPoint();
            if (!pt)
                return -1;
            face->getVertex(unsigned(i)).setPt(pt);
        }
    }
    return 0;
}

// Makes a polygon with one vertex per control vertex, each lying on the curve at that vertex's
// Greville parameter. A clamped cubic with knots 0 0 0 0 1 1 1 1 is evaluated at 0, 1/3, 2/3 and
// 1.
GEO_PrimPoly *
GU_Curve::buildGrevillePolygon(GU_Detail *gdp) const
{
    const GB_Basis *b = myCurve ? myCurve->getBasis() : nullptr;
    if (!gdp || !b)
        return nullptr;
    int n = myCurve->getVertexCount();
    GEO_PrimPoly *poly = GU_PrimPoly::build(gdp, n, myCurve->isClosed() ? 0 : 1, 1);
    if (!poly)
        return nullptr;
    GB_AttribOffsetList pl(GB_DICT_POINT, 0);
    gdp->pointAttribs().getFloatOffsets(pl);
    // Point attributes exist in this curve's detail only when it is gdp.
    int carry = pl.entries() && gdp == myCurve->getDetail();
    for (int i = 0; i < n; i++) {
        GEO_Point *pt = poly->getVertex(unsigned(i)).getPt();
        if (!pt)
            continue;
        float u = b->getGreville(i, 1);
        UT_Vector4 p;
        if (carry) {
            myCurve->evaluateAtWithAttributes(u, p, pt->getData(), pl, 0);
        } else {
            myCurve->evaluateAt(u, p, 0, -1);
        }
        pt->setPos(p);
    }
    return poly;
}

// -- Tangents ---------------------------------------------------------------------------

double
GU_Curve::crossLength(const float *a, const float *b)
{
    double x = double(a[1]) * b[2] - double(a[2]) * b[1];
    double y = double(a[2]) * b[0] - double(a[0]) * b[2];
    double z = double(a[0]) * b[1] - double(a[1]) * b[0];
    return std::sqrt(x * x + y * y + z * z);
}

namespace {

// Divides the three floats by their length; a zero vector stays zero.
void
unitOrZero(float *t)
{
    double len = std::sqrt(double(t[0]) * t[0] + double(t[1]) * t[1] + double(t[2]) * t[2]);
    if (len > 0) {
        for (int c = 0; c < 3; c++)
            t[c] = float(t[c] / len);
    }
}

} // namespace

// Blends the tangent at the point between chords W1 and W2, leaning towards the straighter side.
// With a = 1 and b = 3 alpha is 0.25, giving 0.75 W1 + 0.25 W2; if W0 and W1 are collinear and the
// other pair is not, the tangent follows W1.
void
GU_Curve::akimaTangent(UT_MatrixF &tangents, const UT_MatrixF &window, int row, int twoSided)
{
    int w = window.getRowLow();
    int wc = window.getColLow();
    const float *W0 = window.row(w) + wc, *W1 = window.row(w + 1) + wc;
    const float *W2 = window.row(w + 2) + wc, *W3 = window.row(w + 3) + wc;
    double a = crossLength(W0, W1), b = crossLength(W2, W3), s = a + b;
    int corner = 0;
    double alpha;
    if (s >= -1e-5 && s <= 1e-5) {
        // Both neighbouring chord pairs collinear.
        if (twoSided) {
            // A corner between two straight runs: the first three columns get the direction of W2,
            // the next three that of W1. With one tangent per row the two chords are averaged
            // instead.
            alpha = 1.0;
            corner = 1;
        } else {
            alpha = 0.5;
        }
    } else {
        alpha = a / s;
    }
    int c0 = tangents.getColLow();
    float *t = tangents.row(row) + c0;
    for (int c = 0; c < 3; c++)
        t[c] = float((1.0 - alpha) * W1[c] + alpha * W2[c]);
    unitOrZero(t);
    if (twoSided) {
        float *in = t + 3;
        for (int c = 0; c < 3; c++)
            in[c] = corner ? W1[c] : t[c];
        if (corner)
            unitOrZero(in);
    }
}

void
GU_Curve::computeAkimaTangents(const UT_MatrixF &points, UT_MatrixF &T)
{
    // n is the number of chords, one less than the points. With fewer than three points, or a T
    // that is too small, T is left untouched.
    int r0 = points.getRowLow(), n = points.getRowHigh() - r0;
    if (n < 2 || T.rows() < n + 1 || T.columns() < 3)
        return;
    // Two tangents per row only when the columns run up to index 5; any
    // other width gets one tangent in its first three columns.
    int twoSided = T.getColHigh() == 5 && T.columns() >= 6 ? 1 : 0;
    int pc = points.getColLow(), tc = T.getColLow(), tr = T.getRowLow();
    auto P = [&](int i) { return points.row(r0 + i) + pc; };
    auto Trow = [&](int i) { return T.row(tr + i) + tc; };
    // Rows 1..n hold the chords q0..q(n-1) until they are overwritten.
    for (int i = 1; i <= n; i++)
        for (int c = 0; c < 3; c++)
            Trow(i)[c] = P(i)[c] - P(i - 1)[c];
    float wbuf[12];
    UT_MatrixF window;
    window.wrap(0, 3, 0, 2, wbuf);
    auto W = [&](int r) { return window.row(r); };
    auto shiftIn = [&](const float *q) {
        for (int c = 0; c < 3; c++) {
            W(0)[c] = W(1)[c];
            W(1)[c] = W(2)[c];
            W(2)[c] = W(3)[c];
            W(3)[c] = q[c];
        }
    };
    // Two extrapolated chords before q0.
    for (int c = 0; c < 3; c++) {
        float q0 = Trow(1)[c], q1 = Trow(2)[c];
        // Continues the chords linearly: components q0 = 1 and q1 = 3 give -1 and then -3.
        float qm1 = 2 * q0 - q1;
        W(0)[c] = 2 * qm1 - q0;
        W(1)[c] = qm1;
        W(2)[c] = q0;
        W(3)[c] = q1;
    }
    // Row tr + k is written after chord q(k-1), which it held, was read.
    UT_MatrixF view;
    // A zero-based view on T's own floats, so the tangents replace the chords in place; this
    // relies on T's rows lying one after another in memory.
    view.wrap(0, n, 0, T.columns() - 1, T.row(tr) + tc);
    for (int k = 0; k <= n - 3; k++) {
        akimaTangent(view, window, k, twoSided);
        shiftIn(Trow(k + 3));
    }
    // The loop has done rows 0 .. n - 3. This row still uses real chords alone; the last two need
    // chords extrapolated past the end, and row n - 1 must be read for them before it is
    // overwritten.
    akimaTangent(view, window, n - 2, twoSided);
    float qn[3], qn1[3];
    // Rows n and n - 1 still hold q(n-1) and q(n-2).
    for (int c = 0; c < 3; c++)
        qn[c] = 2 * Trow(n)[c] - Trow(n - 1)[c];
    float qnm1[3];
    for (int c = 0; c < 3; c++)
        qnm1[c] = Trow(n)[c];
    shiftIn(qn);
    akimaTangent(view, window, n - 1, twoSided);
    for (int c = 0; c < 3; c++)
        qn1[c] = 2 * qn[c] - qnm1[c];
    shiftIn(qn1);
    akimaTangent(view, window, n, twoSided);
}

// Finds the tangent length r that gives the cubic over segment i the same speed at its middle as
// at its ends. This means |6d - r t| = 4r, with d the chord and t the sum of the end tangents,
// which are expected to be unit vectors.
float
GU_Curve::localCubicSpeed(const UT_MatrixF &P, const UT_MatrixF &T, int i)
{
    const float *p0 = P.row(i) + P.getColLow(), *p1 = P.row(i + 1) + P.getColLow();
    const float *t0 = T.row(i) + T.getColLow(), *t1 = T.row(i + 1) + T.getColLow();
    double d[3], t[3];
    for (int c = 0; c < 3; c++) {
        d[c] = double(p1[c]) - p0[c];
        t[c] = double(t0[c]) + t1[c];
    }
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // A segment of zero length needs no tangent handles (and the roots
    // below would be 0 / 0).
    if (dd == 0)
        return 0;
    // Squaring that condition gives A r^2 + B r + C = 0. For d = (3,0,0) and both tangents
    // (1,0,0), A = 12, B = 72 and C = -324; the roots are 3 and -9, and the result 3 is the
    // chord's length.
    double A = 16.0 - (t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    double B = 12.0 * (d[0] * t[0] + d[1] * t[1] + d[2] * t[2]);
    double C = -36.0 * dd;
    double disc = B * B - 4.0 * A * C;
    if (disc < 0)
        disc = 0;
    // B and the root are added with equal signs, so they cannot cancel and lose digits; the second
    // root then follows from C / q.
    double q = -0.5 * (B + (B > 0 ? 1.0 : -1.0) * std::sqrt(disc));
    double r2 = q != 0 ? C / q : 0;
    // The equation is linear here, and dividing by A would fail.
    if (A == 0)
        return float(r2);
    double r1 = q / A;
    double r = r1 <= r2 ? r2 : r1;
    return std::isfinite(r) ? float(r) : 0.0f;
}
