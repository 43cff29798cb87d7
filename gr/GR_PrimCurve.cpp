// NURB and Bezier curve drawing in the four passes: the curve from its
// display cache (the curve's own, or one shared cache for curves without
// one), breakpoint glyphs every L + 1 cached points, the control hull with
// a 'u' at the midpoint of its first leg, the filled interior of closed
// curves, and the pick names of curves, breakpoints, hull edges and
// normals.
#include "gr/GR_Prims.h"

#include <memory>

#include "geo/GEO_Face.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Polygon.h"
#include "gr/GR_Render.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Interrupt.h"

namespace {

// The breakpoint glyph and the hull's direction letter.
const char theBreakpointGlyph = 8;
const char theDirectionLetter = 'u';
// A filled curve needs three corners and the repeated closing point.
const int theMinFillPoints = 4;
// The breakpoint names' second value.
const unsigned theNoSecondIndex = ~0u;

// The cache of every curve that has none of its own (main thread only).
std::unique_ptr<GU_CurveCache> theSharedCurveCache;

GU_Detail *curveDetail(const GEO_Primitive *prim)
{
    return static_cast<GU_Detail *>(prim->getDetail());
}

// The curve's cache at this level of detail and mode (0 outline, 1 fill):
// its own when the detail keeps caches or it has a current one, else the
// shared cache built for it. Null when the curve has none.
const GU_CurveCache *cacheOf(GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets,
                             float lod, int mode)
{
    GU_CacheRequest request;
    request.lod = lod;
    request.mode = mode;
    request.offsets = offsets;
    request.maxSides = GR_POLYGON_VERTEX_LIMIT;
    request.convexScratch = &GRconvexScratch();
    // The split of a filled outline is the synth's work: it answers to the
    // process's interrupt and through it to the budget the draw is charged
    // to.
    request.interrupt = UTgetInterrupt();
    GU_Primitive *gu = GUprimitive(prim);
    GU_Detail *gdp = curveDetail(prim);
    GU_CurveCache *cache = nullptr;
    if (gu && gdp && gdp->primitiveCachesEnabled())
        gu->buildDisplayCache(request);
    if (gu)
        cache = dynamic_cast<GU_CurveCache *>(gu->getDisplayCache());
    if (!cache || cache->isDirty()) {
        if (!theSharedCurveCache)
            theSharedCurveCache.reset(new GU_CurveCache);
        theSharedCurveCache->markDirty();
        request.primitive = prim;
        request.detail = gdp;
        theSharedCurveCache->update(request);
        cache = theSharedCurveCache.get();
    }
    if (cache->getSampleCount() > 0)
        return cache;
    // Samples the memory budget refused draw nothing: the reason is said.
    GRsayDrawRefusal(cache->getSampleRefusal(), gdp);
    return nullptr;
}

const float *sampleColor(const GU_CurveCache *cache, int i)
{
    const GB_AttributeData *a = cache->getSampleAttributes(i);
    return a && cache->getCdOffset() >= 0 ? a->floatAt(cache->getCdOffset()) : nullptr;
}

const float *sampleUv(const GU_CurveCache *cache, int i)
{
    const GB_AttributeData *a = cache->getSampleAttributes(i);
    return a && cache->getUvOffset() >= 0 ? a->floatAt(cache->getUvOffset()) : nullptr;
}

void sendPoint(RE_VertexSink *sink, const UT_Vector4 &p)
{
    const float xyz[3] = {p.x(), p.y(), p.z()};
    sink->vertex3fv(xyz);
}

struct CurvePick {
    int prims = 0;       // the curve under (0x30, number)
    int breakpoints = 0; // the breakpoints under (0x200, number)
};

CurvePick pickFlags(const GR_DisplayOption *dopt, int picking)
{
    CurvePick p;
    p.prims = picking && (dopt->pickMask & GR_PICK_FACE_NAME);
    p.breakpoints = picking && (dopt->pickMask & GR_PICK_BREAKPOINTS);
    return p;
}

// The control hull in the auxiliary colour and its 'u' in the render's
// default font.
void drawHull(const GEO_Face *face, GR_Render *r, GR_DisplayOption *dopt, int named)
{
    const int n = face->getVertexCount();
    if (n < 1)
        return;
    auto draw = [&] {
        r->pushColor();
        r->setColor(dopt->auxColor(), 1.0f);
        RE_VertexSink *sink = r->ogl()->getVertexSink();
        face->isClosed() ? r->beginClosedLine() : r->beginLine();
        for (int i = 0; i < n; i++)
            sendPoint(sink, face->getVertex(unsigned(i)).getPos());
        face->isClosed() ? r->endClosedLine() : r->endLine();
        if (n > 1) {
            const UT_Vector4 &a = face->getVertex(0).getPos();
            const UT_Vector4 &b = face->getVertex(1).getPos();
            r->setFont(r->ogl()->getDefaultFont());
            r->setTextPosition3f(0.5f * (a.x() + b.x()), 0.5f * (a.y() + b.y()),
                                 0.5f * (a.z() + b.z()));
            r->putChar(theDirectionLetter);
        }
        r->popColor();
    };
    if (named)
        GRwithNames(r, GR_PICK_FACE_NAME, unsigned(face->getNum()), draw);
    else
        draw();
}

// Breakpoints drawn or picked for a curve's cache.
void curveBreakpoints(const GU_CurveCache *cache, GR_Render *r, GR_DisplayOption *dopt,
                      const GEO_Primitive *prim, const CurvePick &pick, int unlit)
{
    const int L = int(cache->getLod());
    const std::vector<UT_Vector4> &pts = cache->positions();
    const float *xyz = pts.empty() ? nullptr : pts[0].data();
    if (pick.breakpoints) {
        GRwithNames(r, GR_PICK_BREAKPOINTS, unsigned(prim->getNum()), [&] {
            GRpickCurveBreakpoints(xyz, cache->getSampleCount(), L, r);
        });
    } else if (dopt->getDecoration(GR_A_PRIM_BREAKPOINTS)) {
        if (unlit)
            r->allowLighting(0);
        GRdrawCurveBreakpoints(xyz, cache->getSampleCount(), L, r, dopt->auxColor());
        if (unlit)
            r->allowLighting(1);
    }
}

} // namespace

void GRdrawCurveBreakpoints(const float *points, int count, int L, GR_Render *r,
                            const UT_Color &colour)
{
    if (!points || count < 1)
        return;
    const int step = L < 0 ? 1 : L + 1;
    r->setFont(r->findFont("Symbol", 3.0f));
    r->pushColor();
    r->setColor(colour, 1.0f);
    for (int i = 0; i < count; i += step) {
        const float *p = points + 4 * i;
        r->setTextPosition3f(p[0], p[1], p[2]);
        r->putChar(theBreakpointGlyph);
    }
    r->popColor();
}

void GRpickCurveBreakpoints(const float *points, int count, int L, GR_Render *r)
{
    if (!points || count < 1)
        return;
    const int step = L < 0 ? 1 : L + 1;
    r->setFont(r->findFont("Symbol", 3.0f));
    for (int i = 0, k = 0; i < count; i += step, k++)
        GRwithNames(r, unsigned(k), theNoSecondIndex, [&] {
            const float *p = points + 4 * i;
            r->setTextPosition3f(p[0], p[1], p[2]);
            r->putChar(theBreakpointGlyph);
        });
}

void GRdrawCurveWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, float lod, int picking)
{
    const GEO_Face *face = static_cast<const GEO_Face *>(prim);
    const CurvePick pick = pickFlags(dopt, picking);
    const GU_CurveCache *cache =
        prim->isDegenerate() || GRhullsOnly(dopt) ? nullptr : cacheOf(prim, offsets, lod, 0);
    if (cache) {
        const int pushed = GRpushCacheTransform(r, cache);
        if (!picking || pick.prims) {
            auto line = [&] {
                RE_VertexSink *sink = r->ogl()->getVertexSink();
                face->isClosed() ? r->beginClosedLine() : r->beginLine();
                for (int i = 0; i < cache->getSampleCount(); i++) {
                    if (const float *c = sampleColor(cache, i))
                        sink->color3fv(c);
                    sendPoint(sink, cache->positions()[size_t(i)]);
                }
                face->isClosed() ? r->endClosedLine() : r->endLine();
            };
            if (pick.prims)
                GRwithNames(r, GR_PICK_FACE_NAME, unsigned(prim->getNum()), line);
            else
                line();
        }
        curveBreakpoints(cache, r, dopt, prim, pick, 0);
        if (pushed)
            r->popMatrix();
    }
    if (GRhullsShown(dopt))
        drawHull(face, r, dopt, pick.prims);
}

void GRdrawCurveFill(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, float lod, int picking)
{
    const GU_CurveCache *cache = cacheOf(prim, offsets, lod, 1);
    if (!cache || cache->getSampleCount() < theMinFillPoints)
        return;
    const int n = cache->getSampleCount();
    const CurvePick pick = pickFlags(dopt, picking);
    const int pushed = GRpushCacheTransform(r, cache);
    const int material = cache->getCdOffset() >= 0;
    if (material)
        r->enableColorMaterial();
    if (!picking || pick.prims) {
        RE_VertexSink *sink = r->ogl()->getVertexSink();
        const UT_Vector3 *normal = cache->getNormal();
        auto emit = [&](int i) {
            if (const float *t = sampleUv(cache, i))
                sink->texCoord3fv(t);
            if (const float *c = sampleColor(cache, i))
                sink->color3fv(c);
            if (normal)
                sink->normal3fv(normal->data());
            sendPoint(sink, cache->positions()[size_t(i)]);
        };
        const GU_PieceList *stopped = cache->getStoppedPieces();
        if (stopped)
            GRsayDrawRefusal(stopped->refusal(), curveDetail(prim));
        auto fill = [&] {
            const GU_PieceList *pieces = cache->getPieces();
            // A split to be made in a later frame fills nothing now; one
            // the budget stopped fills the pieces it made.
            if (cache->piecesPending())
                return;
            if (stopped)
                GRfillPieces(r, *stopped, n, emit);
            else if (!pieces || (pieces->wide() && !GRhasPieces(*pieces)))
                GRfillWhole(r, n, 0, emit);
            else if (pieces->words().empty() || pieces->words()[0] == GU_PIECE_TOO_BIG)
                GRfillWhole(r, n, 1, emit);
            else
                GRfillPieces(r, *pieces, n, emit);
        };
        if (pick.prims)
            GRwithNames(r, GR_PICK_FACE_NAME, unsigned(prim->getNum()), fill);
        else
            fill();
    }
    curveBreakpoints(cache, r, dopt, prim, pick, 1);
    if (material)
        r->disableColorMaterial();
    if (pushed)
        r->popMatrix();
}

void GRdrawCurveShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       GR_DisplayOption *dopt, float lod, int picking)
{
    const GEO_Face *face = static_cast<const GEO_Face *>(prim);
    if (!face->isClosed()) {
        // A line has no normal of its own: lit, it would take whatever
        // normal the last primitive drawn left behind, and vanish beside a
        // surface facing away. It takes its colour unlit instead.
        r->allowLighting(0);
        GRdrawCurveWire(prim, r, offsets, dopt, lod, picking);
        r->allowLighting(1);
        return;
    }
    if (!prim->isDegenerate() && !GRhullsOnly(dopt))
        GRdrawCurveFill(prim, r, offsets, dopt, lod, picking);
    if (GRhullsShown(dopt)) {
        r->allowLighting(0);
        drawHull(face, r, dopt, picking && (dopt->pickMask & GR_PICK_FACE_NAME));
        r->allowLighting(1);
    }
}

namespace {

void pickCurve(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
               GR_DisplayOption *dopt, float lod, int shaded)
{
    const uint32_t savedA = dopt->wordA;
    if ((dopt->pickMask & GR_PICK_EDGES) && GRhullsShown(dopt)) {
        GRpickFaceEdges(prim, r, GRedgePickExclusion(prim, dopt));
        dopt->wordA &= ~GR_HULL_FIELD_BITS;
    }
    if (dopt->pickMask & (GR_PICK_FACE_NAME | GR_PICK_BREAKPOINTS)) {
        if (shaded)
            GRdrawCurveShaded(prim, r, offsets, dopt, lod, 1);
        else
            GRdrawCurveWire(prim, r, offsets, dopt, lod, 1);
    }
    dopt->wordA = savedA;
    GRpickNormal(prim, r, dopt, GR_PICK_FACE_NORMAL_NAME);
}

} // namespace

void GRpickCurveWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, float lod, int &)
{
    pickCurve(prim, r, offsets, dopt, lod, 0);
}

void GRpickCurveShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                       GR_DisplayOption *dopt, float lod, int &)
{
    pickCurve(prim, r, offsets, dopt, lod, 1);
}

void GRdrawCurveWireRoutine(GEO_Primitive *prim, GR_Render *r,
                            const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                            float lod, int &)
{
    GRdrawCurveWire(prim, r, offsets, dopt, lod, 0);
}

void GRdrawCurveShadedRoutine(GEO_Primitive *prim, GR_Render *r,
                              const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                              float lod, int &)
{
    GRdrawCurveShaded(prim, r, offsets, dopt, lod, 0);
}

void GRresetCurveCache()
{
    theSharedCurveCache.reset();
}
