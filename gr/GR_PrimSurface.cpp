// NURB and Bezier surface drawing: the isoparametric curves at the
// breakpoints of both directions from the surface display cache (only their
// visible parts on a trimmed surface, followed by the trim boundary), the
// breakpoint glyphs, the control hull with its 'u' and 'v', the trim curves
// dotted on the surface, and the pick passes.
#include "gr/GR_Prims.h"

#include <cmath>
#include <memory>
#include <vector>

#include "geo/GD_Primitive.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Polygon.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "math/UT_BoundingRect.h"
#include "util/UT_Interrupt.h"

namespace {

const char theSurfaceBreakpointGlyph = 8;
// The dotted line style of trim curves.
const int theDottedStyle = 3;
// The most levels of detail the trim samples are made for, and the most
// samples one trim curve gets: a level or a span count from a file sizes
// the sample array only within these.
const float theMaxTrimLod = 63.0f;
const size_t theMaxTrimSamples = size_t(1) << 20;
// Control-vertex frames: the parameter step that finds the directions at
// a vertex's surface point, and how far the strokes reach either side.
const float theFrameStep = 0.008f;
const float theFrameReach = 0.03f;

// The cache of every surface without a usable one of its own, and the
// surface it was built for (kept while the cache's trim tessellation may
// refer to it). Main thread only.
struct SharedSurfaceCache {
    std::unique_ptr<GU_SurfaceCache> cache;
    std::unique_ptr<GU_SplineCacheSurface> surface;
};
SharedSurfaceCache theShared;

GU_Detail *surfaceDetail(const GEO_Primitive *prim)
{
    return static_cast<GU_Detail *>(prim->getDetail());
}

const GEO_SplineSurface *splineOf(const GEO_Primitive *prim)
{
    return static_cast<const GEO_SplineSurface *>(prim);
}

// Trim profiles that make at least one trim region: the surface is drawn
// from its full grid, cut by the region.
int isTrimmed(const GEO_Primitive *prim)
{
    const GEO_Profiles *p = splineOf(prim)->getProfiles();
    return p && p->getNumTrimRegions() > 0;
}

// Colour then position of a cache sample (grid >= 0, trim < 0).
void sendSample(RE_VertexSink *sink, GU_SurfaceCache *cache, int sample)
{
    const UT_Vector4 *p = cache->getSample(sample);
    if (!p)
        return;
    if (cache->getCdOffset() >= 0)
        if (const GB_AttributeData *a = cache->getSampleAttributes(sample))
            sink->color3fv(a->floatAt(cache->getCdOffset()));
    const float xyz[3] = {p->x(), p->y(), p->z()};
    sink->vertex3fv(xyz);
}

struct GridSize {
    int breakU = 0, breakV = 0; // isoparms of each direction
    int nU = 0, nV = 0;         // samples along each direction
    int steps = 1;
    int wrapU = 0, wrapV = 0;
};

GridSize gridOf(const GU_SurfaceCache *cache, int wrapU, int wrapV)
{
    GridSize g;
    g.wrapU = wrapU ? 1 : 0;
    g.wrapV = wrapV ? 1 : 0;
    cache->getGridSize(g.wrapU, g.wrapV, &g.breakV, &g.nU, &g.breakU, &g.nV);
    g.steps = cache->getSteps();
    return g;
}

GridSize gridOf(const GU_SurfaceCache *cache, const GEO_Hull *hull)
{
    return gridOf(cache, hull->isWrappedU(), hull->isWrappedV());
}

// The number of positions a cache of this grid holds; anything else is a
// cache that does not match the surface as it is now.
size_t expectedSamples(const GU_SurfaceCache *cache, const GridSize &g)
{
    if (cache->getMode() == 1)
        return size_t(g.nU) * size_t(g.nV);
    return size_t(g.breakU) * size_t(g.nV) + size_t(g.breakV) * size_t(g.nU);
}

// One isoparm of a full grid as its visible segments.
void drawSegments(GR_Render *r, GU_SurfaceCache *cache, GU_TrimTessellator *tess, int alongU,
                  int index)
{
    if (!(alongU ? tess->beginLineB(index) : tess->beginLineA(index)))
        return;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    int inside = 0;
    const int first = tess->firstLineSample(&inside);
    if (inside) {
        r->beginLine();
        sendSample(sink, cache, first);
    }
    int sample = 0;
    for (int code; (code = tess->nextLineSample(&sample)) != 0;) {
        if (inside)
            sendSample(sink, cache, sample);
        if (code == 2) {
            if (inside) {
                r->endLine();
            } else {
                r->beginLine();
                sendSample(sink, cache, sample);
            }
            inside = !inside;
        }
    }
    if (inside)
        r->endLine();
}

void drawGridLines(GR_Render *r, GU_SurfaceCache *cache, const GridSize &g, int type)
{
    GU_TrimCache *trim = cache->getTrimCache();
    const int coverage = trim ? trim->coverage : 1;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    auto index = [&](int i, int j) { return i * g.nV + j; };
    if (coverage == 1) {
        if (type != GEO_HULL_COLS)
            for (int j = 0; j < g.nV; j += g.steps) {
                g.wrapU ? r->beginClosedLine() : r->beginLine();
                for (int i = 0; i < g.nU; i++)
                    sendSample(sink, cache, index(i, j));
                g.wrapU ? r->endClosedLine() : r->endLine();
            }
        if (type != GEO_HULL_ROWS)
            for (int i = 0; i < g.nU; i += g.steps) {
                g.wrapV ? r->beginClosedLine() : r->beginLine();
                for (int j = 0; j < g.nV; j++)
                    sendSample(sink, cache, index(i, j));
                g.wrapV ? r->endClosedLine() : r->endLine();
            }
        return;
    }
    GU_TrimTessellator *tess = trim->tessellator.get();
    if (coverage != -1 || !tess)
        return;
    if (type != GEO_HULL_COLS)
        for (int j = 0; j < g.nV; j += g.steps)
            drawSegments(r, cache, tess, 1, j);
    if (type != GEO_HULL_ROWS)
        for (int i = 0; i < g.nU; i += g.steps)
            drawSegments(r, cache, tess, 0, i);
    tess->beginLoops();
    while (tess->nextLoop()) {
        r->beginLine();
        int sample = 0;
        while (tess->nextLoopSample(&sample))
            sendSample(sink, cache, sample);
        r->endLine();
    }
}

// The isoparm lines of a wire cache: the lines along V at each U
// breakpoint, then those along U at each V breakpoint.
void drawIsoLines(GR_Render *r, GU_SurfaceCache *cache, const GridSize &g, int type)
{
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    const int alongU = g.breakU * g.nV;
    if (type != GEO_HULL_COLS)
        for (int j = 0; j < g.breakV; j++) {
            g.wrapU ? r->beginClosedLine() : r->beginLine();
            for (int i = 0; i < g.nU; i++)
                sendSample(sink, cache, alongU + j * g.nU + i);
            g.wrapU ? r->endClosedLine() : r->endLine();
        }
    if (type != GEO_HULL_ROWS)
        for (int i = 0; i < g.breakU; i++) {
            g.wrapV ? r->beginClosedLine() : r->beginLine();
            for (int j = 0; j < g.nV; j++)
                sendSample(sink, cache, i * g.nV + j);
            g.wrapV ? r->endClosedLine() : r->endLine();
        }
}

// Glyphs at the breakpoint crossings: along each row isoparm j at every
// (L + 1)th sample, from the isoparm lines (fullGrid 0) or the grid (1);
// picking names each (its index k along the line, j).
void drawBreakpointGlyphs(GR_Render *r, GU_SurfaceCache *cache, const GridSize &g,
                          const UT_Color &colour, int picking, int fullGrid)
{
    r->setFont(r->findFont("Symbol", 3.0f));
    if (!picking) {
        r->pushColor();
        r->setColor(colour, 1.0f);
    }
    const int alongU = g.breakU * g.nV;
    for (int j = 0; j < g.breakV; j++)
        for (int k = 0; k * g.steps < g.nU; k++) {
            const int i = k * g.steps;
            const int s = fullGrid ? i * g.nV + j * g.steps : alongU + j * g.nU + i;
            const UT_Vector4 *p = cache->getSample(s);
            if (!p)
                continue;
            auto glyph = [&] {
                r->setTextPosition3f(p->x(), p->y(), p->z());
                r->putChar(theSurfaceBreakpointGlyph);
            };
            if (picking)
                GRwithNames(r, unsigned(k), unsigned(j), glyph);
            else
                glyph();
        }
    if (!picking)
        r->popColor();
}

// The glyphs of a cache of either form.
void drawSurfaceBreakpoints(GR_Render *r, GU_SurfaceCache *cache, const GridSize &g,
                            const UT_Color &colour, int picking)
{
    if (cache->getMode() == 1)
        GRdrawGridBreakpoints(r, cache, g.wrapU, g.wrapV, colour, picking);
    else
        GRdrawSurfaceBreakpoints(r, cache, g.wrapU, g.wrapV, colour, picking);
}

} // namespace

void GRdrawSurfaceBreakpoints(GR_Render *r, GU_SurfaceCache *cache, int wrapU, int wrapV,
                              const UT_Color &colour, int picking)
{
    if (!cache || cache->getMode() == 1)
        return;
    drawBreakpointGlyphs(r, cache, gridOf(cache, wrapU, wrapV), colour, picking, 0);
}

void GRdrawGridBreakpoints(GR_Render *r, GU_SurfaceCache *cache, int wrapU, int wrapV,
                           const UT_Color &colour, int picking)
{
    if (!cache || cache->getMode() != 1)
        return;
    // A trimmed grid shows no glyphs: a crossing may lie in a cut-away part.
    const GU_TrimCache *trim = cache->getTrimCache();
    if (trim && trim->coverage != 1)
        return;
    drawBreakpointGlyphs(r, cache, gridOf(cache, wrapU, wrapV), colour, picking, 1);
}

GU_SurfaceCache *GRgetSurfaceCache(GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets,
                                   float lod, int fullGrid)
{
    GU_CacheRequest request;
    request.lod = lod;
    request.mode = fullGrid ? 1 : 0;
    request.offsets = offsets;
    // The trim loops' tree and cells of a synth's surface are built polling
    // the process's interrupt, as the fill's convex splits are.
    request.interrupt = UTgetInterrupt();
    GU_Primitive *gu = GUprimitive(prim);
    GU_Detail *gdp = surfaceDetail(prim);
    GU_SurfaceCache *cache = nullptr;
    if (gu && gdp && gdp->primitiveCachesEnabled()) {
        gu->buildDisplayCache(request);
        cache = dynamic_cast<GU_SurfaceCache *>(gu->getDisplayCache());
    } else if (gu) {
        GU_SurfaceCache *own = dynamic_cast<GU_SurfaceCache *>(gu->getDisplayCache());
        if (own && !own->isDirty() && own->getMode() == 1)
            cache = own;
    }
    if (!cache) {
        std::unique_ptr<GU_SplineCacheSurface> surface(
            new GU_SplineCacheSurface(static_cast<const GEO_Hull *>(prim)));
        if (!theShared.cache)
            theShared.cache.reset(new GU_SurfaceCache);
        theShared.cache->markDirty();
        request.primitive = prim;
        request.detail = gdp;
        theShared.cache->update(*surface, request);
        theShared.surface = std::move(surface);
        cache = theShared.cache.get();
    }
    const GridSize g = gridOf(cache, static_cast<const GEO_Hull *>(prim));
    if (cache->positions().empty() || cache->positions().size() != expectedSamples(cache, g)) {
        // A grid the memory budget refused draws nothing: the reason is
        // said.
        GRsayDrawRefusal(cache->refusal(), gdp);
        return nullptr;
    }
    return cache;
}

void GRresetSurfaceCache()
{
    theShared.cache.reset();
    theShared.surface.reset();
}

void GRdrawSurfaceIsoparms(GEO_Primitive *prim, GR_Render *r,
                           const GU_DisplayAttribOffsets *offsets, float lod, int profileMode,
                           unsigned pickMask, int picking, int breakpointMode,
                           const UT_Color &colour)
{
    GU_SurfaceCache *cache = GRgetSurfaceCache(prim, offsets, lod, isTrimmed(prim));
    if (!cache)
        return;
    const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
    if (profileMode)
        GRdrawSurfaceTrimCurves(r, prim, lod);
    const int pushed = GRpushCacheTransform(r, cache);
    const int pickPrims = picking && (pickMask & GR_PICK_PRIMS);
    const int pickBreaks = picking && (pickMask & GR_PICK_BREAKPOINTS);
    const GridSize g = gridOf(cache, hull);
    if (!picking || pickPrims) {
        auto lines = [&] {
            if (cache->getMode() == 1)
                drawGridLines(r, cache, g, hull->getConnectivity());
            else
                drawIsoLines(r, cache, g, hull->getConnectivity());
        };
        if (pickPrims)
            GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), lines);
        else
            lines();
    }
    if (pickBreaks)
        GRwithNames(r, GR_PICK_BREAKPOINTS, unsigned(prim->getNum()),
                    [&] { drawSurfaceBreakpoints(r, cache, g, colour, 1); });
    else if (breakpointMode && !picking)
        drawSurfaceBreakpoints(r, cache, g, colour, 0);
    if (pushed)
        r->popMatrix();
}

void GRdrawSurfaceHull(const GEO_Primitive *prim, GR_Render *r, const UT_Color &colour)
{
    const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
    if (!GRhullDrawable(hull))
        return;
    const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    auto send = [&](const UT_Vector4 &p) {
        const float xyz[3] = {p.x(), p.y(), p.z()};
        sink->vertex3fv(xyz);
    };
    r->pushColor();
    r->setColor(colour, 1.0f);
    for (unsigned row = 0; row < rows; row++) {
        hull->isWrappedU() ? r->beginClosedLine() : r->beginLine();
        for (unsigned col = 0; col < cols; col++)
            send((*hull)(row, col).getPos());
        hull->isWrappedU() ? r->endClosedLine() : r->endLine();
    }
    for (unsigned col = 0; col < cols; col++) {
        hull->isWrappedV() ? r->beginClosedLine() : r->beginLine();
        for (unsigned row = 0; row < rows; row++)
            send((*hull)(row, col).getPos());
        hull->isWrappedV() ? r->endClosedLine() : r->endLine();
    }
    r->setFont(r->findFont("Helvetica", 11.0f));
    auto label = [&](const UT_Vector4 &a, const UT_Vector4 &b, char c) {
        r->setTextPosition3f(0.5f * (a.x() + b.x()), 0.5f * (a.y() + b.y()),
                             0.5f * (a.z() + b.z()));
        r->putChar(c);
    };
    if (cols > 1)
        label((*hull)(0, 0).getPos(), (*hull)(0, 1).getPos(), 'u');
    if (rows > 1)
        label((*hull)(0, 0).getPos(), (*hull)(1, 0).getPos(), 'v');
    r->popColor();
}

void GRdrawSurfaceCVFrames(GEO_Primitive *prim, GR_Render *r)
{
    GEO_SplineSurface *surface = static_cast<GEO_SplineSurface *>(prim);
    if (!GRhullDrawable(surface))
        return;
    const unsigned rows = surface->getNumRows(), cols = surface->getNumCols();
    // The surface keeps one point per control vertex; a cache of another
    // shape than the hull is stale.
    const GEO_CachedPointMatrix &points = surface->cachedPoints();
    if ((points.getRows() != rows || points.getCols() != cols) &&
        surface->rebuildCachedPoints(1) < 0)
        return;
    if (points.getRows() != rows || points.getCols() != cols)
        return;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    auto send = [&](const UT_Vector3 &p) {
        const float xyz[3] = {p.x(), p.y(), p.z()};
        sink->vertex3fv(xyz);
    };
    const UT_Color blue(UT_Color::RGB, 0, 0, 1), red(UT_Color::RGB, 1, 0, 0);
    r->pushLineWidth(2.0f);
    r->pushColor();
    for (unsigned row = 0; row < rows; row++)
        for (unsigned col = 0; col < cols; col++) {
            const UT_Vector4 &sp = points(row, col).pos;
            const UT_Vector4 &cv = (*surface)(row, col).getPos();
            const UT_Vector3 p(sp.x(), sp.y(), sp.z());
            r->setColor(blue, 1.0f);
            r->beginLine();
            send(p);
            send(UT_Vector3(cv.x(), cv.y(), cv.z()));
            r->endLine();
            UT_Vector3 du, dv;
            const int haveU =
                surface->cachedPointDirectionU(int(row), int(col), du, 1, theFrameStep) == 0;
            const int haveV =
                surface->cachedPointDirectionV(int(row), int(col), dv, 1, theFrameStep) == 0;
            if (!haveU && !haveV)
                continue;
            r->setColor(red, 1.0f);
            r->beginLines();
            for (const UT_Vector3 *d : {haveU ? &du : nullptr, haveV ? &dv : nullptr}) {
                if (!d)
                    continue;
                send(p - *d * theFrameReach);
                send(p + *d * theFrameReach);
            }
            r->endLines();
        }
    r->popColor();
    r->popLineWidth();
}

void GRdrawTrimCurve(GR_Render *r, const GEO_Primitive *prim, const GB_Primitive *trim,
                     const float bounds[4], float lod)
{
    const GD_Face *face = dynamic_cast<const GD_Face *>(trim);
    if (!face)
        return;
    // The samples run over the primitive's span range: a NURB curve's
    // valid knots start after its first order - 1 knots, and a span before
    // them evaluates to no point of the curve (drawn, a stroke from the
    // domain's origin across the surface); an open polygon's range ends at
    // its last vertex. The span count, never less than the range, sizes
    // the samples.
    int firstSpan = 0, lastSpan = 0;
    face->getParameterRange(firstSpan, lastSpan);
    const int spans = face->getSpanCount();
    if (spans < 1 || firstSpan < 0 || lastSpan <= firstSpan || lastSpan - firstSpan > spans)
        return;
    // The level of detail comes with the geometry: not a number counts as
    // 0, and both it and the span count keep the samples within budget.
    const float level = lod > 0.0f ? std::min(lod, theMaxTrimLod) : 0.0f;
    long d = long(level * 13.0f);
    if (double(spans) * double(d) > double(level) * 200.0)
        d = long(level * 200.0f / float(spans));
    const size_t perSpan = theMaxTrimSamples / size_t(spans);
    if (perSpan < 2)
        return;
    if (size_t(d) + 1 > perSpan - 1)
        d = long(perSpan) - 2;
    const size_t want = (size_t(d) + 1) * size_t(spans) + 1;
    std::vector<UT_Vector3> &samples = r->trimSamples();
    if (samples.size() < want)
        samples.resize(want);
    const int n = const_cast<GD_Face *>(face)->evaluatePoints(firstSpan, lastSpan, int(d),
                                                             samples.data(), 0);
    if (n < 1 || size_t(n) > want)
        return;
    const GEO_SplineSurface *surface = splineOf(prim);
    const UT_BoundingRect rect(UT_Vector2(bounds[0], bounds[2]), UT_Vector2(bounds[1], bounds[3]));
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    auto sendAt = [&](float u, float v) {
        UT_Vector4 p;
        if (surface->evaluateSpline(u, v, p) < 0)
            return UT_Vector4(0, 0, 0, 1);
        const float xyz[3] = {p.x(), p.y(), p.z()};
        sink->vertex3fv(xyz);
        return p;
    };
    auto crossing = [&](const UT_Vector3 &from, const UT_Vector3 &to) {
        UT_Vector2 dir(to.x() - from.x(), to.y() - from.y());
        const float len = std::sqrt(dir.x() * dir.x() + dir.y() * dir.y());
        if (!(len > 0.0f))
            return;
        dir = UT_Vector2(dir.x() / len, dir.y() / len);
        UT_Vector2 hit;
        if (rect.intersectRay(UT_Vector2(from.x(), from.y()), dir, 1e17f, nullptr, &hit))
            sendAt(hit.x(), hit.y());
    };
    const int closed = face->isClosed();
    bool inLine = false, firstInside = false;
    UT_Vector4 firstPos(0, 0, 0, 1);
    for (int i = 0; i < n; i++) {
        const UT_Vector3 &s = samples[size_t(i)];
        const bool inside = rect.isInside(UT_Vector2(s.x(), s.y())) != 0;
        if (inside) {
            if (!inLine) {
                r->beginLine();
                inLine = true;
                if (i > 0)
                    crossing(samples[size_t(i - 1)], s);
            }
            const UT_Vector4 p = sendAt(s.x(), s.y());
            if (i == 0 && closed) {
                firstInside = true;
                firstPos = p;
            }
        } else if (inLine) {
            crossing(samples[size_t(i - 1)], s);
            r->endLine();
            inLine = false;
        }
    }
    if (inLine) {
        if (closed && firstInside) {
            const float xyz[3] = {firstPos.x(), firstPos.y(), firstPos.z()};
            sink->vertex3fv(xyz);
        }
        r->endLine();
    }
}

void GRdrawSurfaceTrimCurves(GR_Render *r, const GEO_Primitive *prim, float lod)
{
    const GEO_Profiles *profiles = splineOf(prim)->getProfiles();
    if (!profiles || !profiles->numProfileCurves())
        return;
    float bounds[4];
    profiles->getDomainBox(bounds);
    r->pushLineStyle(theDottedStyle);
    GRforEachProfile(splineOf(prim), nullptr, nullptr,
                     [&](const GB_Primitive *trim) { GRdrawTrimCurve(r, prim, trim, bounds, lod); });
    r->popLineStyle();
}

void GRdrawSurfaceProfiles(GEO_Primitive *prim, const GB_Primitive *trim, GR_Render *r,
                           const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                           float lod, int &counter, int picking)
{
    if (trim) {
        // One trim curve, dotted, when profiles are shown.
        const GEO_Profiles *profiles = splineOf(prim)->getProfiles();
        if (!profiles || !dopt->getDecoration(GR_A_PROFILES))
            return;
        float bounds[4];
        profiles->getDomainBox(bounds);
        auto curve = [&] {
            r->pushLineStyle(theDottedStyle);
            GRdrawTrimCurve(r, prim, trim, bounds, lod);
            r->popLineStyle();
        };
        if (picking && (dopt->pickMask & (GR_PICK_PRIMS | GR_PICK_BREAKPOINTS)))
            GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), curve);
        else if (!picking)
            curve();
        return;
    }
    if (!GRthinningTest(dopt, counter))
        return;
    const int profileMode = 0;
    if (!prim->isDegenerate() && !GRhullsOnly(dopt))
        GRdrawSurfaceIsoparms(prim, r, offsets, lod, profileMode, dopt->pickMask, picking,
                              dopt->getDecoration(GR_A_PRIM_BREAKPOINTS), dopt->auxColor());
    if (GRhullsShown(dopt)) {
        if (picking && (dopt->pickMask & GR_PICK_PRIMS))
            GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()),
                        [&] { GRdrawSurfaceHull(prim, r, dopt->auxColor()); });
        else if (!picking)
            GRdrawSurfaceHull(prim, r, dopt->auxColor());
    }
}

void GRdrawSurfaceWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       GR_DisplayOption *dopt, float lod, int &counter)
{
    if (!GRthinningTest(dopt, counter))
        return;
    if (!prim->isDegenerate() && !GRhullsOnly(dopt))
        GRdrawSurfaceIsoparms(prim, r, offsets, lod, dopt->getDecoration(GR_A_PROFILES), 0, 0,
                              dopt->getDecoration(GR_A_PRIM_BREAKPOINTS), dopt->auxColor());
    if (GRhullsShown(dopt))
        GRdrawSurfaceHull(prim, r, dopt->auxColor());
}

namespace {

// The vertex sequence of one cache sample in the fill: colour (with the
// alpha clamped before the material's alpha multiplies it), texture
// coordinate, normal, position.
struct FillEmitter {
    GU_SurfaceCache *cache;
    RE_VertexSink *sink;
    int cd, uv, alpha;
    float materialAlpha;
    const float *diffuse;

    void operator()(int sample) const
    {
        const UT_Vector4 *p = cache->getSample(sample);
        if (!p)
            return;
        const GB_AttributeData *a =
            cd >= 0 || uv >= 0 || alpha >= 0 ? cache->getSampleAttributes(sample) : nullptr;
        if (a) {
            if (alpha >= 0) {
                const float *c = cd >= 0 ? a->floatAt(cd) : diffuse;
                const float rgba[4] = {c[0], c[1], c[2],
                                       GRclamp01(*a->floatAt(alpha)) * materialAlpha};
                sink->color4fv(rgba);
            } else if (cd >= 0) {
                sink->color3fv(a->floatAt(cd));
            }
            if (uv >= 0)
                sink->texCoord3fv(a->floatAt(uv));
        }
        sink->normal3fv(normalOf(sample));
        const float xyz[3] = {p->x(), p->y(), p->z()};
        sink->vertex3fv(xyz);
    }
    const float *normalOf(int sample) const
    {
        static const float up[3] = {0, 0, 1};
        if (sample >= 0)
            return size_t(sample) < cache->normals().size() ? cache->normals()[size_t(sample)].data()
                                                            : up;
        const GU_TrimCache *t = cache->getTrimCache();
        const size_t k = size_t(~sample);
        return t && k < t->normals.size() ? t->normals[k].data() : up;
    }
};

void fillGrid(GR_Render *r, const GridSize &g, const FillEmitter &emit)
{
    const int rows = g.wrapU ? g.nU : g.nU - 1;
    const int cols = g.wrapV ? g.nV : g.nV - 1;
    const int closing = g.wrapV ? 0 : g.nV - 1;
    for (int i = 0; i < rows; i++) {
        const int next = (i + 1) % g.nU;
        r->beginTriangleStrip();
        for (int j = 0; j < cols; j++) {
            emit(next * g.nV + j);
            emit(i * g.nV + j);
        }
        emit(next * g.nV + closing);
        emit(i * g.nV + closing);
        r->endTriangleStrip();
    }
}

void fillTrimmed(GR_Render *r, GU_SurfaceCache *cache, const FillEmitter &emit,
                 const void *owner)
{
    // Drawing answers to the process's interrupt (and through it to the
    // frame's budget): the convex splits of a synth's long trim loops stop
    // there, and the refusal goes to the viewer's messages.
    GU_TrimStrips *strips = cache->getTrimStrips(UTgetInterrupt());
    if (!strips) {
        // A grid the memory budget refused has no strips, only its reason.
        const GU_TrimCache *trim = cache->getTrimCache();
        if (trim && !trim->tessellator && !trim->refusal.empty())
            GRsayDrawRefusal(trim->refusal, owner);
        return;
    }
    GRsayDrawRefusal(cache->getTrimCache()->refusal, owner);
    strips->reset();
    while (strips->nextStrip()) {
        r->beginTriangleStrip();
        int a = 0, b = 0;
        while (strips->nextStripPair(&a, &b)) {
            emit(a);
            emit(b);
        }
        r->endTriangleStrip();
    }
    int a = 0, b = 0, c = 0;
    while (strips->nextTriangle(&a, &b, &c)) {
        r->beginPolygon(0);
        emit(a);
        emit(b);
        emit(c);
        r->endPolygon();
    }
}

} // namespace

void GRdrawSurfaceFill(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       float lod, int profileMode, unsigned pickMask, int picking,
                       int breakpointMode, const UT_Color &colour)
{
    const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
    if (hull->getConnectivity() <= GEO_HULL_ROWCOL) {
        GRdrawSurfaceIsoparms(prim, r, offsets, lod, profileMode, pickMask, picking,
                              breakpointMode, colour);
        return;
    }
    GU_SurfaceCache *cache = GRgetSurfaceCache(prim, offsets, lod, 1);
    if (!cache || cache->getMode() != 1)
        return;
    const int pushed = GRpushCacheTransform(r, cache);
    const int pickPrims = picking && (pickMask & GR_PICK_PRIMS);
    const int pickBreaks = picking && (pickMask & GR_PICK_BREAKPOINTS);
    const GridSize g = gridOf(cache, hull);
    const FillEmitter emit = {cache,
                              r->ogl()->getVertexSink(),
                              cache->getCdOffset(),
                              cache->getUvOffset(),
                              cache->getAlphaOffset(),
                              r->getMaterialAlpha(),
                              r->getMaterialDiffuse()};
    const int material = emit.cd >= 0;
    if (!picking || pickPrims) {
        auto fill = [&] {
            const GU_TrimCache *trim = cache->getTrimCache();
            const int coverage = trim ? trim->coverage : 1;
            if (coverage == 1)
                fillGrid(r, g, emit);
            else if (coverage == -1)
                fillTrimmed(r, cache, emit, surfaceDetail(prim));
        };
        if (material)
            r->enableColorMaterial();
        if (pickPrims)
            GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), fill);
        else
            fill();
        if (material)
            r->disableColorMaterial();
    }
    // A pick pass that does not pick breakpoints draws no glyphs even when
    // they are shown: each glyph pushes its own (k, j) names in a pick
    // pass, which outside the breakpoint names would read as a record of
    // another kind.
    if (pickBreaks || (breakpointMode && !picking)) {
        r->allowLighting(0);
        if (pickBreaks)
            GRwithNames(r, GR_PICK_BREAKPOINTS, unsigned(prim->getNum()),
                        [&] { drawSurfaceBreakpoints(r, cache, g, colour, 1); });
        else
            drawSurfaceBreakpoints(r, cache, g, colour, 0);
        r->allowLighting(1);
    }
    if (pushed)
        r->popMatrix();
    if (profileMode)
        GRdrawSurfaceTrimCurves(r, prim, lod);
}

namespace {

void surfaceShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                   GR_DisplayOption *dopt, float lod, int &counter, int picking)
{
    if (!GRthinningTest(dopt, counter))
        return;
    if (!prim->isDegenerate() && !GRhullsOnly(dopt))
        GRdrawSurfaceFill(prim, r, offsets, lod, dopt->getDecoration(GR_A_PROFILES),
                          dopt->pickMask, picking, dopt->getDecoration(GR_A_PRIM_BREAKPOINTS),
                          dopt->auxColor());
    if (GRhullsShown(dopt)) {
        auto hull = [&] {
            r->allowLighting(0);
            GRdrawSurfaceHull(prim, r, dopt->auxColor());
            r->allowLighting(1);
        };
        if (picking && (dopt->pickMask & GR_PICK_PRIMS))
            GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), hull);
        else if (!picking)
            hull();
    }
}

} // namespace

void GRdrawSurfaceShaded(GEO_Primitive *prim, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                         float lod, int &counter)
{
    surfaceShaded(prim, r, offsets, dopt, lod, counter, 0);
}

namespace {

// The pick forms: hull edges (then the hull bits cleared), the pass with
// picking on, the normal.
template <typename Pass>
void pickSurface(GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt, unsigned passBits,
                 int edgesAndNormal, Pass pass)
{
    const uint32_t savedA = dopt->wordA;
    if (GRhullsShown(dopt)) {
        if (edgesAndNormal && (dopt->pickMask & GR_PICK_EDGES))
            GRpickHullEdges(prim, r, GRedgePickExclusion(prim, dopt));
        dopt->wordA &= ~GR_HULL_FIELD_BITS;
    }
    if (dopt->pickMask & passBits)
        pass();
    dopt->wordA = savedA;
    if (edgesAndNormal)
        GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
}

} // namespace

void GRpickSurfaceWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       GR_DisplayOption *dopt, float lod, int &counter)
{
    pickSurface(prim, r, dopt, GR_PICK_PRIMS, 1, [&] {
        GRdrawSurfaceProfiles(prim, nullptr, r, offsets, dopt, lod, counter, 1);
    });
}

void GRpickSurfaceProfiles(GEO_Primitive *prim, const GB_Primitive *trim, GR_Render *r,
                           const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                           float lod, int &counter)
{
    pickSurface(prim, r, dopt, GR_PICK_PRIMS | GR_PICK_BREAKPOINTS, trim == nullptr, [&] {
        GRdrawSurfaceProfiles(prim, trim, r, offsets, dopt, lod, counter, 1);
    });
}

void GRpickSurfaceShaded(GEO_Primitive *prim, GR_Render *r,
                         const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                         float lod, int &counter)
{
    pickSurface(prim, r, dopt, GR_PICK_PRIMS | GR_PICK_BREAKPOINTS,
                1, [&] { surfaceShaded(prim, r, offsets, dopt, lod, counter, 1); });
}
