#include "gu/cache/GU_SurfaceCache.h"

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_PrimSplineSurface.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

// Largest level of detail honoured; more samples per span than this are
// never useful on screen and would only risk huge grids.
const int theMaxLod = 63;
// Largest grid the cache makes.
const size_t theMaxSamples = size_t(1) << 26;

// Why a trim tessellation a poll stopped is not whole: the budget of the
// drawer's frame, or the user.
std::string guStopRefusal(const UT_StopTracker &stops)
{
    return stops.cause() == UT_STOP_BUDGET ? "Trimmed surface: " + stops.refusal()
                                           : "Trimmed surface: the tessellation was interrupted.";
}

void
normalizeSum(UT_Vector3 &n)
{
    float l2 = n.x() * n.x() + n.y() * n.y() + n.z() * n.z();
    if (l2 < FLT_MIN || l2 == 1.0f)
        return;
    float s = 1.0f / std::sqrt(l2);
    n = UT_Vector3(n.x() * s, n.y() * s, n.z() * s);
}

// The transposed inverse of the 3x3 part of m, negated when m mirrors.
void
normalMatrix(const UT_Matrix4 &m, float out[3][3])
{
    float a[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            a[r][c] = m(r, c);
    float cof[3][3];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    }
    float det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    float s = det != 0 ? 1.0f / det : 0.0f;
    if (det < 0)
        s = -s;
    // inverse = adj / det = cof^T / det; its transpose is cof / det.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[r][c] = cof[r][c] * s;
}

void
xformNormal(UT_Vector3 &n, const float m[3][3])
{
    float x = n.x(), y = n.y(), z = n.z();
    n = UT_Vector3(x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
                   x * m[0][2] + y * m[1][2] + z * m[2][2]);
}

} // namespace

int
GU_CacheSurface::getBreakpointIndex(int dir, int index) const
{
    int first, last;
    getValidInterval(dir, first, last);
    return index - first;
}

void
GU_CacheSurface::getBreakpointValues(int dir, std::vector<float> &out) const
{
    out.clear();
    int first, last;
    getValidInterval(dir, first, last);
    // The first index of each breakpoint gives its value.
    int seen = -1;
    for (int i = first; i <= last; i++) {
        int b = getBreakpointIndex(dir, i);
        if (b > seen) {
            out.push_back(getBreakpoint(dir, i));
            seen = b;
        }
    }
}

void
GU_CacheSurface::getSampleValues(int dir, int steps, std::vector<float> &out) const
{
    std::vector<float> breaks;
    getBreakpointValues(dir, breaks);
    out.clear();
    for (size_t i = 0; i + 1 < breaks.size(); i++) {
        float a = breaks[i], b = breaks[i + 1];
        for (int k = 0; k < steps; k++)
            out.push_back(a + (b - a) * float(k) / float(steps));
    }
    if (!isWrapped(dir) && !breaks.empty())
        out.push_back(breaks.back());
}

void
GU_CacheSurface::evaluateLattice(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                 const GB_AttribOffsetList &list) const
{
    std::vector<float> us, vs;
    getSampleValues(0, steps, us);
    getSampleValues(1, steps, vs);
    if (values)
        evaluateGridWithAttributes(us.data(), int(us.size()), vs.data(), int(vs.size()), out,
                                   values, list);
    else
        evaluateGrid(us.data(), int(us.size()), vs.data(), int(vs.size()), out);
}

void
GU_CacheSurface::evaluateIsoparms(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                  const GB_AttribOffsetList &list) const
{
    std::vector<float> breaksU, breaksV, us, vs;
    getBreakpointValues(0, breaksU);
    getBreakpointValues(1, breaksV);
    getSampleValues(0, steps, us);
    getSampleValues(1, steps, vs);
    // A wrapped direction's last breakpoint is its first again.
    if (isWrapped(0) && !breaksU.empty())
        breaksU.pop_back();
    if (isWrapped(1) && !breaksV.empty())
        breaksV.pop_back();
    size_t k = 0;
    auto put = [&](float u, float v) {
        if (values)
            evaluateWithAttributes(u, v, out[k], values[k], list);
        else
            evaluate(u, v, out[k]);
        k++;
    };
    for (float u : breaksU)
        for (float v : vs)
            put(u, v);
    for (float v : breaksV)
        for (float u : us)
            put(u, v);
}

void
GU_CacheSurface::evaluateGrid(const float *u, int nu, const float *v, int nv,
                              UT_Vector4 *out) const
{
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++)
            evaluate(u[i], v[j], out[size_t(i) * size_t(nv) + size_t(j)]);
}

void
GU_CacheSurface::evaluateGridWithAttributes(const float *u, int nu, const float *v, int nv,
                                            UT_Vector4 *out, GB_AttributeData *values,
                                            const GB_AttribOffsetList &list) const
{
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            size_t k = size_t(i) * size_t(nv) + size_t(j);
            evaluateWithAttributes(u[i], v[j], out[k], values[k], list);
        }
}

// ---------------------------------------------------------------------------

int
GU_SurfaceTrimTessellator::gridSample(int a, int b)
{
    // Direction A is U and B is V; a wrapped direction's last grid line is
    // its first.
    if (myCache->myWrapU && a >= myCache->myGridU)
        a = 0;
    if (myCache->myWrapV && b >= myCache->myGridV)
        b = 0;
    return myCache->gridIndex(a, b);
}

int
GU_SurfaceTrimTessellator::newSample(float u, float v)
{
    int s = myCache->addTrimSample();
    myCache->myTrim->uv.push_back(u);
    myCache->myTrim->uv.push_back(v);
    myCache->evaluateTrimSample(*mySurface, u, v, s);
    return s;
}

void
GU_SurfaceTrimTessellator::evaluateWindow(float u0, float u1, float v0, float v1,
                                          UT_Interrupt *interrupt)
{
    const float eps = 1e-5f;
    u0 -= eps;
    u1 += eps;
    v0 -= eps;
    v1 += eps;
    for (int i = 0, n = getNodeCount(); i < n; i++) {
        if ((i & 4095) == 4095 && interrupt && interrupt->opInterrupt())
            return;
        const Node &node = getNode(i);
        // Only the trim samples the build gave out (below 0) are the
        // cache's: a point outside the domain has none.
        if (node.kind == NODE_OUTSIDE || node.sample >= 0)
            continue;
        if (node.u >= u0 && node.u <= u1 && node.v >= v0 && node.v <= v1)
            myCache->evaluateTrimSample(*mySurface, node.u, node.v, node.sample);
    }
}

size_t
GU_SurfaceTrimTessellator::trimSampleBytes() const
{
    // A position, a normal, the domain location and the attribute block,
    // in arrays that double as they grow.
    const int block = myCache->getAttribSize();
    return 2 * (sizeof(UT_Vector4) + sizeof(UT_Vector3) + 2 * sizeof(float) +
                size_t(std::max(block, 0)));
}

// ---------------------------------------------------------------------------

GU_SurfaceCache::GU_SurfaceCache()
    : myLod(-1), myMode(-1), myWindow{-1, -1, -1, -1}, mySpansU(-1), mySpansV(-1),
      myDerivedU(-1), myDerivedV(-1), myCdOffset(-1), myUvOffset(-1), myAlphaOffset(-1),
      myAttribClass(-1), myWrapU(0), myWrapV(0), myEvaluations(0), myGridU(0),
      myGridV(0), myPointList(GB_DICT_POINT, 7), myVertexList(GB_DICT_VERTEX, 7),
      myAttribList(&myPointList)
{
}

GU_SurfaceCache::~GU_SurfaceCache() {}

int
GU_SurfaceCache::gridIndex(int i, int j) const
{
    return i * myGridV + j;
}

void
GU_SurfaceCache::applyPending()
{
    if (!(myFlags & GU_CACHE_APPLY))
        return;
    for (UT_Vector4 &p : myPositions)
        GUxformPoint(p.data(), myXform);
    if (myTrim)
        for (UT_Vector4 &p : myTrim->positions)
            GUxformPoint(p.data(), myXform);
    myFlags &= ~unsigned(GU_CACHE_APPLY);
}

void
GU_SurfaceCache::getGridSize(int wrapU, int wrapV, int *breakV, int *samplesU, int *breakU,
                             int *samplesV) const
{
    int steps = int(myLod) + 1;
    *breakV = mySpansV + !wrapV;
    *breakU = mySpansU + !wrapU;
    *samplesU = steps * mySpansU + !wrapU;
    *samplesV = steps * mySpansV + !wrapV;
}

void
GU_SurfaceCache::getSampleCounts(int wrapU, int wrapV, int *nU, int *nV) const
{
    int steps = int(myLod) + 1;
    *nU = myMode == 1 ? steps * mySpansU + !wrapU : 0;
    *nV = steps * mySpansV + !wrapV;
}

void
GU_SurfaceCache::markRegionChanged(int firstU, int lastU, int firstV, int lastV)
{
    myDerivedU = myDerivedV = -1;
    bool had = (myFlags & GU_CACHE_POINTS) != 0;
    markPointsChanged();
    if (!(myFlags & GU_CACHE_POINTS))
        return;
    if (!had) {
        myWindow[0] = firstU;
        myWindow[1] = lastU;
        myWindow[2] = firstV;
        myWindow[3] = lastV;
    } else {
        myWindow[0] = std::min(myWindow[0], firstU);
        myWindow[1] = std::max(myWindow[1], lastU);
        myWindow[2] = std::min(myWindow[2], firstV);
        myWindow[3] = std::max(myWindow[3], lastV);
    }
}

GU_TrimStrips *
GU_SurfaceCache::getTrimStrips(UT_Interrupt *interrupt)
{
    if (!myTrim || !myTrim->tessellator)
        return nullptr;
    if (!myTrim->strips) {
        UT_FrameBudget *budget = UTcookingBudget(interrupt);
        if (budget && !budget->checkClock())
            return nullptr;
        const UT_StopTracker stops(interrupt);
        myTrim->strips.reset(new GU_TrimStrips);
        // The tessellator runs A along U, so its strips and outlines turn
        // counter-clockwise in (u, v); the grid's own strips (the fill's
        // (i + 1, j) then (i, j)) and the normals, which agree with them,
        // turn the other way. Mirrored, the trimmed part winds as the
        // untrimmed fill does: lit two-sided, it shows the same side lit.
        myTrim->strips->setMirrored(1);
        myTrim->strips->setInterrupt(interrupt);
        myTrim->tessellator->attachStrips(myTrim->strips.get(), interrupt);
        myTrim->strips->setInterrupt(nullptr);
        // Outlines the memory budget refused are missing from the strips,
        // and said.
        myTrim->refusal = stops.stopped() ? guStopRefusal(stops) : myTrim->strips->refusal();
    }
    return myTrim->strips.get();
}

int
GU_SurfaceCache::addTrimSample()
{
    if (!myTrim)
        myTrim.reset(new GU_TrimCache);
    myTrim->positions.emplace_back(0.0f, 0.0f, 0.0f, 1.0f);
    myTrim->normals.emplace_back(0.0f, 0.0f, 0.0f);
    if (myTrim->attribs.blockSize() > 0 && !myTrim->attribs.append())
        myTrim->attribs.clear();
    return ~int(myTrim->positions.size() - 1);
}

void
GU_SurfaceCache::evaluateTrimSample(const GU_CacheSurface &surface, float u, float v, int sample)
{
    if (!myTrim)
        return;
    size_t i = size_t(~sample);
    if (sample >= 0 || i >= myTrim->positions.size())
        return;
    GB_AttributeData *values = myTrim->attribs.block(i);
    if (values && myAttribList->entries() > 0)
        surface.evaluateWithAttributes(u, v, myTrim->positions[i], *values, *myAttribList);
    else
        surface.evaluate(u, v, myTrim->positions[i]);
    surface.evaluateNormal(u, v, myTrim->normals[i]);
}

const GB_AttributeData *
GU_SurfaceCache::getSampleAttributes(int sample) const
{
    if (sample >= 0)
        return myAttribs.block(size_t(sample));
    return myTrim ? myTrim->attribs.block(size_t(~sample)) : nullptr;
}

int
GU_SurfaceCache::listAttributes(const GU_CacheSurface &surface)
{
    myAttribList = myAttribClass == 1 ? &myVertexList : &myPointList;
    myAttribList->clear();
    int size = myAttribClass >= 0 ? surface.getAttributeSize(myAttribClass) : 0;
    // An offset that does not fit the surface's value block (a stale
    // offsets block) is not cached.
    auto add = [&](int &offset, int floats, int &refused) {
        if (offset < 0)
            return;
        if (size <= 0 || offset > size - 4 * floats || offset % 4) {
            refused = offset;
            offset = -1;
            return;
        }
        refused = -1;
        for (int k = 0; k < floats; k++)
            myAttribList->append(offset + 4 * k);
    };
    add(myCdOffset, 3, myRefused[0]);
    if (myMode == 1) {
        add(myAlphaOffset, 1, myRefused[1]);
        add(myUvOffset, 3, myRefused[2]);
    }
    return myAttribList->entries() > 0 ? size : 0;
}

const UT_Vector4 *
GU_SurfaceCache::getSample(int sample) const
{
    if (sample >= 0)
        return size_t(sample) < myPositions.size() ? &myPositions[size_t(sample)] : nullptr;
    size_t i = size_t(~sample);
    return myTrim && i < myTrim->positions.size() ? &myTrim->positions[i] : nullptr;
}

GEO_Point *
GU_SurfaceCache::makePoint(GU_Detail *gdp, int sample) const
{
    const UT_Vector4 *p = getSample(sample);
    if (!gdp || !p)
        return nullptr;
    GEO_Point *pt = gdp->appendPoint();
    if (pt)
        pt->getPos() = *p;
    return pt;
}

void
GU_SurfaceCache::selectAttributes(const GU_DisplayCacheParms &parms, int wanted[3])
{
    const GU_DisplayAttribOffsets *o = parms.offsets;
    int cls, cd = -1, uv = -1, alpha = -1;
    if (!o) {
        cls = -1;
    } else if (o->vertexCd < 0 && o->vertexAlpha < 0 && o->vertexUv < 0) {
        cls = 0;
        cd = o->pointCd;
        uv = o->pointUv;
        alpha = o->pointAlpha;
    } else {
        cls = 1;
        cd = o->vertexCd;
        uv = o->vertexUv;
        alpha = o->vertexAlpha;
    }
    wanted[0] = cd;
    wanted[1] = alpha;
    wanted[2] = uv;
    if (cls != myAttribClass) {
        myAttribClass = cls;
        myCdOffset = myUvOffset = myAlphaOffset = -1;
        myRefused[0] = myRefused[1] = myRefused[2] = -1;
        markDirty();
    }
    // An offset newly present is taken up at once; one no longer present
    // is forgotten. One that moved is stored only when the samples are
    // evaluated anyway (storeChangedOffsets): the samples held keep the
    // values at the offset they were evaluated with.
    auto pick = [this](int &cached, int want, int &refused) {
        if (want >= 0 && cached < 0 && want != refused) {
            cached = want;
            markDirty();
        } else if (want < 0) {
            cached = refused = -1;
        }
    };
    pick(myCdOffset, cd, myRefused[0]);
    // Texture and alpha are looked at only when shading: a shaded cache
    // that serves a wire request keeps them with its samples (the update
    // forgets them when it evaluates wire samples).
    if (parms.mode == 1) {
        pick(myAlphaOffset, alpha, myRefused[1]);
        pick(myUvOffset, uv, myRefused[2]);
    }
}

void
GU_SurfaceCache::storeChangedOffsets(const int wanted[3], int shaded)
{
    auto store = [this](int &cached, int want, int refused) {
        if (cached != want && !(cached < 0 && want == refused)) {
            cached = want;
            markDirty();
        }
    };
    store(myCdOffset, wanted[0], myRefused[0]);
    if (shaded) {
        store(myAlphaOffset, wanted[1], myRefused[1]);
        store(myUvOffset, wanted[2], myRefused[2]);
    }
}

void
GU_SurfaceCache::foldChanges(int shaded)
{
    if ((myFlags & GU_CACHE_TRANSLATE) && !(myFlags & GU_CACHE_XFORM)) {
        const UT_Vector3 &d = myTranslate;
        for (UT_Vector4 &p : myPositions) {
            p[0] += d.x();
            p[1] += d.y();
            p[2] += d.z();
        }
        if (myTrim)
            for (UT_Vector4 &p : myTrim->positions) {
                p[0] += d.x();
                p[1] += d.y();
                p[2] += d.z();
            }
    }
    if (myFlags & GU_CACHE_XFORM) {
        // A transform still pending goes to the positions now (nothing else
        // applies it before the cache answers clean); either way the
        // normals follow the transform here.
        if (myFlags & GU_CACHE_APPLY)
            applyPending();
        else {
            for (UT_Vector4 &p : myPositions)
                GUxformPoint(p.data(), myXform);
            if (myTrim)
                for (UT_Vector4 &p : myTrim->positions)
                    GUxformPoint(p.data(), myXform);
        }
        if (shaded) {
            float nm[3][3];
            normalMatrix(myXform, nm);
            for (UT_Vector3 &n : myNormals)
                xformNormal(n, nm);
            if (myTrim)
                for (UT_Vector3 &n : myTrim->normals)
                    xformNormal(n, nm);
        }
    }
    // Changed points stay marked: their rectangle is evaluated again by the
    // update, rather than lost with the folded changes.
    myFlags &= ~unsigned(GU_CACHE_XFORM | GU_CACHE_TRANSLATE | GU_CACHE_APPLY);
}

int
GU_SurfaceCache::update(const GU_CacheSurface &surface, GU_DisplayCacheParms &parms)
{
    int firstU, lastU, firstV, lastV;
    surface.getValidInterval(0, firstU, lastU);
    surface.getValidInterval(1, firstV, lastV);
    int lod = parms.lod > 0 ? int(std::min(parms.lod, float(theMaxLod))) : 0;

    UT_PerfMonitor *perf = UTgetPerfMonitor();
    bool timed = perf && (perf->getFlags() & 0x401) == 0x401;
    if (timed)
        perf->startEvent("gu", "surf cache", "", 0);

    int wanted[3];
    selectAttributes(parms, wanted);

    if (!(myFlags & GU_CACHE_INVALID) && lod == int(myLod)) {
        if (parms.mode == myMode || myMode == 1)
            foldChanges(myMode == 1);
        else
            markDirty();
    } else if (lod != int(myLod)) {
        markDirty();
    }
    myLod = float(lod);

    if (isDirty()) {
        if (parms.mode != myMode && (myFlags & GU_CACHE_INVALID)) {
            myMode = parms.mode;
        } else if (parms.mode != myMode && myMode != 1) {
            myMode = parms.mode;
            markDirty();
        }
        storeChangedOffsets(wanted, myMode == 1);
        if (myMode != 1)
            myUvOffset = myAlphaOffset = -1;
        int full = (myFlags & GU_CACHE_INVALID) != 0;
        if (full) {
            myWindow[0] = firstU;
            myWindow[1] = lastU;
            myWindow[2] = firstV;
            myWindow[3] = lastV;
        }
        evaluate(surface, full, parms.interrupt);
        myFlags &= ~0x1fu;
    } else if (myTrimPending) {
        buildTrim(surface, parms.interrupt);
    }
    if (myMode < 0)
        myMode = parms.mode;
    if (timed)
        perf->stopEvent(1);
    return 0;
}

void
GU_SurfaceCache::evaluate(const GU_CacheSurface &surface, int full, UT_Interrupt *interrupt)
{
    int firstU, lastU, firstV, lastV;
    surface.getValidInterval(0, firstU, lastU);
    surface.getValidInterval(1, firstV, lastV);
    int steps = int(myLod) + 1;
    myWrapU = surface.isWrapped(0) ? 1 : 0;
    myWrapV = surface.isWrapped(1) ? 1 : 0;
    // The spans run between distinct breakpoints: a repeated knot makes no
    // span of its own.
    surface.getBreakpointValues(0, myBreaksU);
    surface.getBreakpointValues(1, myBreaksV);
    if (full || mySpansU < 0 || mySpansV < 0) {
        full = 1;
        mySpansU = std::max(0, int(myBreaksU.size()) - 1);
        mySpansV = std::max(0, int(myBreaksV.size()) - 1);
    }
    // The attribute values carried with the positions. Blocks of another
    // size cannot keep the values of samples outside a changed rectangle.
    int attribSize = listAttributes(surface);
    if (!full && attribSize != std::max(0, myAttribs.blockSize()))
        full = 1;
    size_t nu = size_t(steps) * size_t(mySpansU) + size_t(!myWrapU);
    size_t nv = size_t(steps) * size_t(mySpansV) + size_t(!myWrapV);
    // Isoparms: along V at every U breakpoint, then along U at every V
    // breakpoint.
    size_t isoU = size_t(mySpansU + !myWrapU);
    size_t isoV = size_t(mySpansV + !myWrapV);
    size_t count = myMode == 1 ? nu * nv : isoU * nv + isoV * nu;
    const double bytes =
        double(count) * (sizeof(UT_Vector4) + (myMode == 1 ? sizeof(UT_Vector3) : 0) +
                         double(std::max(0, attribSize)));
    // Nothing to draw, far too much, or more than the memory budget leaves:
    // an empty cache (nothing is drawn rather than the process running out
    // of memory), which stays so until the surface or the request changes.
    // The reason a grid was refused is kept for the drawer to say.
    myRefusal.clear();
    const bool empty = mySpansU == 0 || mySpansV == 0;
    if (!empty && nu * nv > theMaxSamples)
        myRefusal = "Spline surface: " + std::to_string(nu * nv) +
                    " samples are more than a surface may have (" +
                    std::to_string(theMaxSamples) + ").";
    else if (!empty && !holdSamples(bytes))
        myRefusal = "Spline surface: " + sampleRefusal(bytes);
    if (empty || !myRefusal.empty()) {
        myPositions = std::vector<UT_Vector4>();
        myNormals = std::vector<UT_Vector3>();
        myAttribs.clear();
        myTrim.reset();
        myTrimPending = false;
        myGridU = myGridV = 0;
        releaseSamples();
        return;
    }
    myGridU = int(nu);
    myGridV = int(nv);
    surface.getSampleValues(0, steps, myGridUValues);
    surface.getSampleValues(1, steps, myGridVValues);
    myEvaluations++;

    if (attribSize > 0 && (full || myAttribs.entries() != count) &&
        !myAttribs.resize(count, attribSize))
        attribSize = 0;
    if (attribSize <= 0) {
        myAttribs.clear();
        myAttribList->clear();
        myCdOffset = myUvOffset = myAlphaOffset = -1;
    }
    GB_AttributeData *values = attribSize > 0 ? myAttribs.blocks() : nullptr;

    if (full)
        buildTrim(surface, interrupt);

    if (myMode == 1) {
        int i0 = 0, i1 = myGridU - 1, j0 = 0, j1 = myGridV - 1;
        myPositions.resize(nu * nv);
        if (!full && myWindow[0] >= 0) {
            // Only the changed rectangle of spans is evaluated again: the
            // window's indices count by breakpoint in the grid.
            i0 = std::max(0, surface.getBreakpointIndex(0, myWindow[0]) * steps);
            i1 = std::min(myGridU - 1, surface.getBreakpointIndex(0, myWindow[1]) * steps);
            j0 = std::max(0, surface.getBreakpointIndex(1, myWindow[2]) * steps);
            j1 = std::min(myGridV - 1, surface.getBreakpointIndex(1, myWindow[3]) * steps);
        }
        if (i0 == 0 && j0 == 0 && i1 == myGridU - 1 && j1 == myGridV - 1) {
            surface.evaluateLattice(steps, myPositions.data(), values, *myAttribList);
        } else {
            for (int i = i0; i <= i1; i++)
                for (int j = j0; j <= j1; j++) {
                    size_t k = size_t(gridIndex(i, j));
                    float u = myGridUValues[size_t(i)], v = myGridVValues[size_t(j)];
                    if (values)
                        surface.evaluateWithAttributes(u, v, myPositions[k], values[k],
                                                       *myAttribList);
                    else
                        surface.evaluate(u, v, myPositions[k]);
                }
        }
        // The trim samples in the evaluated rectangle follow the grid.
        if (!full && myTrim && myTrim->tessellator)
            myTrim->tessellator->evaluateWindow(
                myGridUValues[size_t(i0)], myGridUValues[size_t(i1)],
                myGridVValues[size_t(j0)], myGridVValues[size_t(j1)], interrupt);
        computeNormals(myWrapU, myWrapV);
    } else {
        myNormals.clear();
        myPositions.resize(count);
        surface.evaluateIsoparms(steps, myPositions.data(), values, *myAttribList);
    }
    myWindow[0] = firstU;
    myWindow[1] = lastU;
    myWindow[2] = firstV;
    myWindow[3] = lastV;
}

void
GU_SurfaceCache::buildTrim(const GU_CacheSurface &surface, UT_Interrupt *interrupt)
{
    myTrim.reset();
    myTrimPending = false;
    const int steps = getSteps();
    const int attribSize = myAttribs.blockSize();
    // In a frame whose budget is already spent a build the budget stops
    // is tried again by a later frame, as the strips are; one the budget
    // stops on the way keeps its refusal until the surface changes.
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    const bool spentBefore = budget && !budget->checkClock();
    const UT_StopTracker stops(interrupt);
    auto stopped = [&]() {
        if (spentBefore && stops.cause() == UT_STOP_BUDGET) {
            myTrim->refusal.clear();
            myTrimPending = true;
        } else {
            myTrim->refusal = guStopRefusal(stops);
        }
    };
    const GD_TrimLoop *loops = surface.getTrimLoops(interrupt);
    if (stops.stopped()) {
        // A tree the interrupt stopped is not the surface's: nothing
        // trimmed is drawn, and the refusal says why.
        myTrim.reset(new GU_TrimCache);
        stopped();
        return;
    }
    if (!loops)
        return;
    float u0 = myBreaksU.front(), u1 = myBreaksU.back();
    float v0 = myBreaksV.front(), v1 = myBreaksV.back();
    myTrim.reset(new GU_TrimCache);
    myTrim->tessellator.reset(new GU_SurfaceTrimTessellator(this, &surface));
    if (!myTrim->tessellator->setTrimLoops(loops, u0, u1, v0, v1)) {
        const float cu = 0.5f * (u0 + u1), cv = 0.5f * (v0 + v1);
        myTrim->coverage = myTrim->tessellator->isInside(cu, cv) ? 1 : 0;
        myTrim->tessellator.reset();
        return;
    }
    myTrim->coverage = -1;
    if (attribSize > 0 && myAttribs.blocks())
        myTrim->attribs.resize(0, attribSize);
    if (!myTrim->tessellator->build(myBreaksU, myBreaksV, steps, steps, -1, interrupt)) {
        // Nothing trimmed is drawn; a refusal of the memory budget or a
        // stop is said by the drawer.
        myTrim->refusal = myTrim->tessellator->refusal();
        if (myTrim->refusal.empty() && stops.stopped())
            stopped();
        myTrim->tessellator.reset();
    }
}

void
GU_SurfaceCache::computeNormals(int wrapU, int wrapV)
{
    myNormals.assign(myPositions.size(), UT_Vector3(0, 0, 0));
    int qu = wrapU ? myGridU : myGridU - 1;
    int qv = wrapV ? myGridV : myGridV - 1;
    for (int i = 0; i < qu; i++) {
        int i1 = (i + 1) % myGridU;
        for (int j = 0; j < qv; j++) {
            int j1 = (j + 1) % myGridV;
            const size_t idx[4] = {size_t(gridIndex(i, j)), size_t(gridIndex(i1, j)),
                                   size_t(gridIndex(i1, j1)), size_t(gridIndex(i, j1))};
            // The surface's own sign (a quad counter-clockwise seen from +z
            // faces -z), which the strips of the fill agree with: lit from
            // the side it is seen from, a face is never dark on both.
            GUaddQuadNormal(myPositions[idx[0]].data(), myPositions[idx[1]].data(),
                            myPositions[idx[2]].data(), myPositions[idx[3]].data(),
                            myNormals[idx[0]].data(), myNormals[idx[1]].data(),
                            myNormals[idx[2]].data(), myNormals[idx[3]].data());
        }
    }
    for (UT_Vector3 &n : myNormals)
        normalizeSum(n);
}
