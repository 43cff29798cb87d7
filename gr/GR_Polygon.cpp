#include "gr/GR_Polygon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_Primitive.h"
#include "math/UT_PolygonSource.h"
#include "render/RE_OGLRender.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The cache of every polygon that has none of its own (main thread only).
std::unique_ptr<GU_PolyCache> theSharedCache;
// The convex splitter's arrays of the fills, kept from one draw to the
// next (main thread only, like the shared cache).
UT_PolygonScratch theConvexScratch;
// A refusal as met: the detail it belongs to and its text.
using MetRefusal = std::pair<const void *, std::string>;
// The refusals a drawer met in its last closed round and in the round
// under way (GRsayDrawRefusal); the null drawer holds those met outside
// any round.
struct RefusalRounds {
    std::set<MetRefusal> last, met;
};
std::map<const void *, RefusalRounds> theRefusalRounds;
// The drawers of the open rounds, innermost last.
std::vector<const void *> theOpenRounds;

GU_PolyCache &sharedCache()
{
    if (!theSharedCache)
        theSharedCache.reset(new GU_PolyCache);
    return *theSharedCache;
}

GU_Detail *detailOf(const GEO_PrimPoly *poly)
{
    return static_cast<GU_Detail *>(poly->getDetail());
}

int hasLodCache(const GEO_PrimPoly *poly)
{
    const GU_Detail *gdp = detailOf(poly);
    return gdp && gdp->lodCache();
}

// The display cache of a closed polygon of four or more vertices: its own
// (rebuilt when stale, or always kept when the detail keeps caches), else
// the shared cache built for it. Null when the split is to be made in a
// later frame (this frame's budget was spent): nothing is filled now.
const GU_PolyCache *polyCacheOf(GEO_PrimPoly *poly)
{
    GU_CacheRequest request;
    request.mode = 1;
    request.maxSides = GR_POLYGON_VERTEX_LIMIT;
    request.convexScratch = &GRconvexScratch();
    // The split is the synth's work: it answers to the process's interrupt
    // and through it to the budget the draw is charged to.
    request.interrupt = UTgetInterrupt();
    GU_Primitive *gu = GUprimitive(poly);
    GU_Detail *gdp = detailOf(poly);
    GU_PolyCache *cache = nullptr;
    if (gu && gdp && gdp->primitiveCachesEnabled()) {
        gu->buildDisplayCache(request);
        cache = dynamic_cast<GU_PolyCache *>(gu->getDisplayCache());
    } else if (gu) {
        cache = dynamic_cast<GU_PolyCache *>(gu->getDisplayCache());
    }
    if (!cache || cache->isDirty()) {
        GU_PolyCache &shared = sharedCache();
        shared.markDirty();
        request.primitive = poly;
        request.detail = gdp;
        shared.update(request);
        cache = &shared;
    }
    return cache->isDirty() ? nullptr : cache;
}

// Sends the vertices from the last to the first as one polygon, split into
// polygons that share the first vertex sent when longer than the limit.
void fillWhole(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
               int concave, GR_VertexFunc emit)
{
    RE_OGLRender *ogl = r->ogl();
    GRfillWhole(r, poly->getVertexCount(), concave,
                [&](int i) { emit(ogl, &poly->getVertex(unsigned(i)), offsets); });
}

// Draws a piece list: runs of triangles, quadrilaterals and fans.
void fillPieces(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                const GU_PieceList &pieces, GR_VertexFunc emit)
{
    RE_OGLRender *ogl = r->ogl();
    GRfillPieces(r, pieces, poly->getVertexCount(),
                 [&](int i) { emit(ogl, &poly->getVertex(unsigned(i)), offsets); });
}

// The filled pass with the given emitter and colour-material choice.
void fillPolygon(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 GR_VertexFunc emit, bool colourMaterial)
{
    const int n = poly->getVertexCount();
    if (n < 3 || (n < 4 && hasLodCache(poly)))
        return;
    const GU_PolyCache *cache = n == 3 ? nullptr : polyCacheOf(poly);
    if (n > 3 && !cache)
        return;
    const GU_PieceList *pieces = cache ? cache->getPieces() : nullptr;
    const GU_PieceList *stopped = cache ? cache->getStoppedPieces() : nullptr;
    if (stopped)
        GRsayDrawRefusal(stopped->refusal(), poly->getDetail());
    if (colourMaterial)
        r->enableColorMaterial();
    // A long outline's wide list without pieces is convex: it is sent
    // whole as convex polygons of at most the vertex limit. Any other list
    // without pieces is one the split gave up on, which goes to the
    // tessellator.
    if (stopped)
        fillPieces(poly, r, offsets, *stopped, emit);
    else if (!pieces)
        fillWhole(poly, r, offsets, 0, emit);
    else if (!GRhasPieces(*pieces))
        fillWhole(poly, r, offsets, pieces->wide() ? 0 : 1, emit);
    else
        fillPieces(poly, r, offsets, *pieces, emit);
    if (colourMaterial)
        r->disableColorMaterial();
}

} // namespace

UT_PolygonScratch &GRconvexScratch() { return theConvexScratch; }

void GRdrawPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets)
{
    const int n = poly->getVertexCount();
    if (poly->isClosed() && n == 3 && hasLodCache(poly))
        return;
    const GR_VertexFunc emit = GRgetColorVertexFunc();
    RE_OGLRender *ogl = r->ogl();
    if (poly->isClosed())
        r->beginClosedLine();
    else
        r->beginLine();
    for (int i = n - 1; i >= 0; i--)
        emit(ogl, &poly->getVertex(unsigned(i)), offsets);
    if (poly->isClosed())
        r->endClosedLine();
    else
        r->endLine();
}

void GRdrawPolygonShaded(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets)
{
    if (!poly->isClosed()) {
        // An open polygon is a line: unlit, as open curves are.
        r->allowLighting(0);
        GRdrawPolygonWire(poly, r, offsets);
        r->allowLighting(1);
        return;
    }
    fillPolygon(poly, r, offsets, GRgetShadedVertexFunc(), GRwantsColorMaterial(offsets, 1) != 0);
}

namespace {

// The pick names of a polygon's normal, then runs draw under the names of
// the polygon itself.
template <typename F>
void pickPolygon(GEO_PrimPoly *poly, GR_Render *r, const GR_DisplayOption *dopt, F draw)
{
    if (dopt->pickMask & GR_PICK_EDGES)
        GRpickFaceEdges(poly, r, GRedgePickExclusion(poly, dopt));
    GRpickNormal(poly, r, dopt, GR_PICK_FACE_NORMAL_NAME);
    if (dopt->pickMask & GR_PICK_FACE_NAME)
        GRwithNames(r, GR_PICK_FACE_NAME, unsigned(poly->getNum()), draw);
}

void pickOutline(GEO_PrimPoly *poly, GR_Render *r)
{
    const int n = poly->getVertexCount();
    if (poly->isClosed())
        r->beginClosedLine();
    else
        r->beginLine();
    for (int i = 0; i < n; i++)
        GRsendPosition(r->ogl(), &poly->getVertex(unsigned(i)), nullptr);
    if (poly->isClosed())
        r->endClosedLine();
    else
        r->endLine();
}

} // namespace

void GRpickPolygonWire(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *,
                       const GR_DisplayOption *dopt)
{
    pickPolygon(poly, r, dopt, [&] { pickOutline(poly, r); });
}

void GRpickPolygonShaded(GEO_PrimPoly *poly, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                         const GR_DisplayOption *dopt)
{
    pickPolygon(poly, r, dopt, [&] {
        if (!poly->isClosed())
            pickOutline(poly, r);
        else
            fillPolygon(poly, r, offsets, GRsendPosition, false);
    });
}

void GRresetPolygonCache()
{
    theSharedCache.reset();
    GRforgetDrawRefusals();
}

void GRsayDrawRefusal(const std::string &refusal, const void *owner)
{
    if (refusal.empty())
        return;
    const void *drawer = theOpenRounds.empty() ? nullptr : theOpenRounds.back();
    RefusalRounds &rounds = theRefusalRounds[drawer];
    // Met in this round whether said or not: the next round compares with
    // every refusal met here.
    MetRefusal met(owner, refusal);
    const bool metBefore = rounds.last.count(met) != 0;
    if (!rounds.met.insert(std::move(met)).second || metBefore)
        return;
    UTaddError("Common", UT_ERR_TEXT, refusal.c_str());
}

void GRforgetDrawRefusals() { theRefusalRounds.clear(); }

GR_DrawRefusalRound::GR_DrawRefusalRound(const void *drawer) : myDrawer(drawer)
{
    theOpenRounds.push_back(drawer);
}

GR_DrawRefusalRound::~GR_DrawRefusalRound()
{
    theOpenRounds.pop_back();
    // A drawer's round closes with its outermost scope: what it met is
    // then what the next round compares with.
    if (std::find(theOpenRounds.begin(), theOpenRounds.end(), myDrawer) != theOpenRounds.end())
        return;
    auto it = theRefusalRounds.find(myDrawer);
    if (it == theRefusalRounds.end())
        return;
    it->second.last.swap(it->second.met);
    it->second.met.clear();
    if (it->second.last.empty())
        theRefusalRounds.erase(it);
}
