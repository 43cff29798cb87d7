// Pick drawing into the selection buffer: every pickable item of a detail
// drawn under names that say what it is (its kind, its element number and,
// for sub-items, further numbers), with positions only. While the render
// picks, items wholly outside the narrowed view volume are left out before
// they reach GL: they could not hit, and a pick box of a few pixels over a
// large detail leaves almost everything out.
#include "gr/GR_DetailRender.h"

#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_PickCache.h"
#include "gr/GR_Prims.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"

#include <memory>
#include <vector>

namespace {

// The union of a point-label field's two halves over the markers, numbers,
// texture coordinates and positions: bit 0 highlighted, bit 1 the others.
int pointLabelHalves(const GR_DisplayOption *dopt)
{
    // Markers on the highlighted points (1) and numbers on the others (2) give 3, so both halves
    // are picked.
    return dopt->getDecoration(GR_A_POINT_MARKERS) | dopt->getDecoration(GR_A_POINT_NUMBERS) |
           dopt->getDecoration(GR_A_POINT_UVS) | dopt->getDecoration(GR_A_POINT_POSITIONS);
}

void pickSendPosition(RE_OGLRender *r, const UT_Vector4 &p)
{
    const float xyz[3] = {p.x(), p.y(), p.z()};
    r->getVertexSink()->vertex3fv(xyz);
}

void pickOnePoint(const GEO_Point *pt, GR_Render *r)
{
    // Names are pushed before beginPoints and popped after endPoints because GL does not let the
    // name stack change inside a primitive. A hit then reads as the kind followed by the point
    // number.
    r->pushName(GR_PICK_POINTS);
    r->pushName(unsigned(pt->getNum()));
    r->beginPoints();
    pickSendPosition(r->ogl(), pt->getPos());
    r->endPoints();
    r->popName();
    r->popName();
}

void pickOneNormal(const GEO_Point *pt, GR_Render *r, int offset, float scale)
{
    const float *n = pt->getData().floatAt(offset);
    const UT_Vector4 &p = pt->getPos();
    // The far end of the drawn normal: a point at (1, 0, 0) with normal (0, 1, 0) and scale 0.5
    // gives (1, 0.5, 0). The normal is used at its stored length. The offset must be a found
    // attribute, not negative.
    const UT_Vector4 tip(p.x() + scale * n[0], p.y() + scale * n[1], p.z() + scale * n[2], 1);
    r->pushName(GR_PICK_POINT_NORMALS);
    r->pushName(unsigned(pt->getNum()));
    r->beginLine();
    pickSendPosition(r->ogl(), p);
    pickSendPosition(r->ogl(), tip);
    r->endLine();
    r->popName();
    r->popName();
}

// One edge under the names of its two points; skipped when either point
// is missing or in the exclude group.
void pickEdge(const GEO_Point *pa, const GEO_Point *pb, GR_Render *r,
              const GB_PointGroup *exclude)
{
    // The null tests stand first because the lines below read both points. One excluded end is
    // enough to drop the edge.
    if (!pa || !pb || GRinGroup(exclude, pa) || GRinGroup(exclude, pb))
        return;
    // These two names go on top of those the caller has pushed, so an edge hit carries four: the
    // edge kind, the primitive number and the two point numbers in the order given.
    r->pushName(unsigned(pa->getNum()));
    r->pushName(unsigned(pb->getNum()));
    r->beginLine();
    pickSendPosition(r->ogl(), pa->getPos());
    pickSendPosition(r->ogl(), pb->getPos());
    r->endLine();
    r->popName();
    r->popName();
}

// Keeps a two-bit field of word A only when its bit for one half of a
// pass is set (bit 0 highlighted, 1 the others); restored on leaving.
class GR_PickFieldScope {
public:
    GR_PickFieldScope(GR_DisplayOption *dopt, int half) : myDopt(dopt), mySaved(dopt->wordA)
    {
        // The pick drawing only asks whether a field is non-zero, so a field that lacks this
        // half's bit has to become 0. For half 0 a field of 2 (the others only) is cleared, while
        // 1 and 3 stay as they are.
        for (int shift : {int(GR_A_PRIM_NORMALS), int(GR_A_PRIM_HULLS)})
            if (!(dopt->wordA & (1u << (shift + half))))
                dopt->wordA &= ~(3u << shift);
    }
    // Puts back the whole word, not just the two fields, so any other change made to word A during
    // the scope is lost too.
    ~GR_PickFieldScope() { myDopt->wordA = mySaved; }
    // A copy would write the saved word back a second time, at a moment when it may be out of
    // date.
    GR_PickFieldScope(const GR_PickFieldScope &) = delete;
    GR_PickFieldScope &operator=(const GR_PickFieldScope &) = delete;

private:
    GR_DisplayOption *myDopt;
    uint32_t mySaved;
};

} // namespace

// Picks points in two passes, the highlighted group's and then the rest. A point is pickable when
// any of the label fields shows it, whichever of them that is.
void GRpickPoints(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                  const GB_PointGroup *hi, const GR_PickVolume *volume)
{
    const int labels = pointLabelHalves(dopt);
    const uint32_t restrict = dopt->wordA & GR_A_RESTRICT;
    // A non-zero outcode puts the point beyond at least one plane of the volume. Without a volume
    // nothing is left out.
    auto outside = [&](const GEO_Point *pt) {
        if (!volume)
            return false;
        const UT_Vector4 &p = pt->getPos();
        return volume->outcode(p.x(), p.y(), p.z()) != 0;
    };
    // Without the further flag the highlighted points are picked by neither pass, since the second
    // one skips the members of hi.
    if (hi && (dopt->furtherFlags & GR_FURTHER_PICK_HIGHLIGHTED) && (restrict & 1u) &&
        (labels & 1)) {
        GRforEachGroupEntry(gdp->pointList(), hi, [&](GB_Element *e, GB_Element *) {
            const GEO_Point *pt = static_cast<const GEO_Point *>(e);
            if (!outside(pt))
                pickOnePoint(pt, r);
        });
    }
    if ((restrict & 2u) && (labels & 2)) {
        for (unsigned i = 0; i < gdp->numPoints(); i++) {
            const GEO_Point *pt = gdp->point(i);
            if (GRinGroup(hi, pt) || outside(pt))
                continue;
            pickOnePoint(pt, r);
        }
    }
}

// Takes no pick volume, unlike GRpickPoints: a normal line can reach into the volume although its
// point lies outside it.
void GRpickPointNormals(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                        const GB_PointGroup *hi)
{
    // Looked up before anything is pushed; a detail without point normals has no lines to pick.
    const int offset = gdp->findNormalAttribute(GEO_POINT_DICT);
    if (offset < 0)
        return;
    const float scale = dopt->normalScale;
    const uint32_t restrict = dopt->wordA & GR_A_RESTRICT;
    const int field = dopt->getDecoration(GR_A_POINT_NORMALS);
    if (hi && (dopt->furtherFlags & GR_FURTHER_PICK_HIGHLIGHTED) && (restrict & 1u) &&
        (field & 1)) {
        GRforEachGroupEntry(gdp->pointList(), hi, [&](GB_Element *e, GB_Element *) {
            pickOneNormal(static_cast<const GEO_Point *>(e), r, offset, scale);
        });
    }
    if ((restrict & 2u) && (field & 2)) {
        for (unsigned i = 0; i < gdp->numPoints(); i++) {
            const GEO_Point *pt = gdp->point(i);
            // Members of hi belong to the pass above and would otherwise be named and drawn twice.
            if (!GRinGroup(hi, pt))
                pickOneNormal(pt, r, offset, scale);
        }
    }
}

void GRpickFaceEdges(const GEO_Primitive *face, GR_Render *r, const GB_PointGroup *exclude)
{
    const int n = face->getVertexCount();
    r->pushName(GR_PICK_EDGES);
    r->pushName(unsigned(face->getNum()));
    const GEO_Face *f = dynamic_cast<const GEO_Face *>(face);
    // A primitive that is not a face is treated as an open run of vertices.
    const bool closed = f && f->isClosed();
    auto edge = [&](int a, int b) {
        pickEdge(face->getVertex(unsigned(a)).getPt(), face->getVertex(unsigned(b)).getPt(), r,
                 exclude);
    };
    // Four vertices give 0-1, 1-2 and 2-3, and a closed face adds 3-0. With no vertices neither
    // this loop nor the closing edge runs, and the names are pushed and popped around nothing.
    for (int i = 1; i < n; i++)
        edge(i - 1, i);
    if (closed && n > 0)
        edge(n - 1, 0);
    r->popName();
    r->popName();
}

const GB_PointGroup *GRedgePickExclusion(const GEO_Primitive *prim,
                                         const GR_DisplayOption *dopt)
{
    // With highlighted items kept pickable no point is excluded. pickPrimitives sets this flag for
    // its pass over the other primitives, so the exclusion can only apply to highlighted ones.
    if (dopt->furtherFlags & GR_FURTHER_PICK_HIGHLIGHTED)
        return nullptr;
    // The cast is unchecked: the primitive has to belong to a GU_Detail or to no detail at all.
    const GU_Detail *gdp = static_cast<const GU_Detail *>(prim->getDetail());
    const GU_Selection *sel = gdp ? gdp->selection() : nullptr;
    return sel ? sel->findPointGroup() : nullptr;
}

void GRpickNormal(GEO_Primitive *prim, GR_Render *r, const GR_DisplayOption *dopt,
                  unsigned maskBits)
{
    // maskBits serves twice, as the bits tested in the pick mask and as the kind name under which
    // the normal is drawn.
    if ((dopt->pickMask & maskBits) && dopt->getDecoration(GR_A_PRIM_NORMALS))
        GRwithNames(r, maskBits, unsigned(prim->getNum()), [&] { GRdrawNormal(dopt, prim, r); });
}

void GRpickHullEdges(const GEO_Primitive *prim, GR_Render *r, const GB_PointGroup *exclude)
{
    const GEO_Hull *hull = dynamic_cast<const GEO_Hull *>(prim);
    if (!hull)
        return;
    r->pushName(GR_PICK_EDGES);
    r->pushName(unsigned(hull->getNum()));
    // The grid has to pass this test first: rows - 1 and cols - 1 below are unsigned and would
    // wrap to huge counts for an empty grid.
    if (GRhullDrawable(hull)) {
        const unsigned rows = hull->getNumRows(), cols = hull->getNumCols();
        const int type = hull->getConnectivity();
        const int wrapCols = hull->isWrappedU(), wrapRows = hull->isWrappedV();
        // Edges wholly outside one plane of the pick volume cannot hit.
        const std::vector<unsigned char> codes = GRhullPickOutcodes(hull, r);
        auto edge = [&](unsigned r0, unsigned c0, unsigned r1, unsigned c1) {
            // Indexes run at most one past the grid (the closing edges).
            r0 = r0 < rows ? r0 : r0 - rows, r1 = r1 < rows ? r1 : r1 - rows;
            // Brings the closing edges back to the start: with 4 columns, column 4 becomes 0. One
            // subtraction is enough as no index goes further than one past the end.
            c0 = c0 < cols ? c0 : c0 - cols, c1 = c1 < cols ? c1 : c1 - cols;
            // A shared bit means that both ends lie beyond the same plane. Codes 1 and 3 share bit
            // 0 and the edge is skipped; codes 1 and 2 share none, so the edge is sent, as it may
            // cross the volume.
            if (!codes.empty() && (codes[size_t(r0) * cols + c0] & codes[size_t(r1) * cols + c1]))
                return;
            pickEdge((*hull)(r0, c0).getPt(), (*hull)(r1, c1).getPt(), r, exclude);
        };
        if (type == GEO_HULL_TRI || type == GEO_HULL_ALTTRI) {
            // A wrapped direction has as many cells as vertices, an open one has one fewer: 4 rows
            // make 4 cells or 3.
            const unsigned cellRows = wrapRows ? rows : rows - 1;
            const unsigned cellCols = wrapCols ? cols : cols - 1;
            for (unsigned row = 0; row < cellRows; row++)
                for (unsigned col = 0; col < cellCols; col++) {
                    // Alternating triangles turn the diagonal in every other cell: cell (0, 0)
                    // runs from (0, 0) to (1, 1), and cell (0, 1) from (1, 1) to (0, 2).
                    if (type == GEO_HULL_ALTTRI && ((row + col) & 1u))
                        edge(row + 1, col, row, col + 1);
                    else
                        edge(row, col, row + 1, col + 1);
                }
        }
        // Lines along the rows are left out only for the columns connectivity and, below, lines
        // along the columns only for the rows one; the other types get both.
        if (type != GEO_HULL_COLS)
            for (unsigned row = 0; row < rows; row++) {
                for (unsigned col = 1; col < cols; col++)
                    edge(row, col - 1, row, col);
                if (wrapCols)
                    edge(row, cols - 1, row, 0);
            }
        if (type != GEO_HULL_ROWS)
            for (unsigned col = 0; col < cols; col++) {
                for (unsigned row = 1; row < rows; row++)
                    edge(row - 1, col, row, col);
                if (wrapRows)
                    edge(rows - 1, col, 0, col);
            }
    }
    r->popName();
    r->popName();
}

void GR_DetailRender::pick(GU_Detail *gdp, RE_OGLRender *r, float lod, GR_DisplayOption *dopt,
                           int shadedView, GR_PickCache *cache)
{
    GR_Render calls(r);
    pick(gdp, &calls, lod, dopt, shadedView, GRreadHighlight(gdp), cache);
}

void GR_DetailRender::pickShaded(GU_Detail *gdp, RE_OGLRender *r, float lod,
                                 GR_DisplayOption *dopt, GR_PickCache *cache)
{
    // Tested here because word B is read before the inner pick makes its own check.
    if (!dopt)
        return;
    // Culling spans the points too here.
    GR_Render calls(r);
    const int cull = (dopt->wordB & GR_B_BACKFACE) != 0;
    const uint32_t savedB = dopt->wordB;
    if (cull)
        calls.setBackfaceCulling(1);
    // With the bit cleared the inner pick does not switch culling itself, so the setting made
    // above holds for points and normals as well as primitives.
    dopt->wordB &= ~uint32_t(GR_B_BACKFACE);
    pick(gdp, &calls, lod, dopt, 1, GRreadHighlight(gdp), cache);
    // Puts the caller's word B back once the inner pick has returned, whether or not the bit was
    // set.
    dopt->wordB = savedB;
    if (cull)
        calls.setBackfaceCulling(0);
}

void GR_DetailRender::pick(GU_Detail *gdp, GR_Render *r, float lod, GR_DisplayOption *dopt,
                           int shadedView, const GR_Highlight &hl, GR_PickCache *cache)
{
    // An empty pick mask means nothing can be named, so all the set-up is skipped as well.
    if (!gdp || !dopt || !dopt->pickMask)
        return;
    GU_DisplayAttribOffsets off;
    off.update(gdp, 1);
    // A detail's own lod attribute replaces the caller's value, and either one is clamped before
    // use.
    lod = GRclampLod(off.detailLod >= 0 ? *gdp->attribs().getData().floatAt(off.detailLod)
                                         : lod);
    // A group without entries is turned into null, so that the plain null tests further on also
    // skip the highlighted passes for it.
    const GB_PointGroup *hiPoints = hl.points && !hl.points->hasNoEntries() ? hl.points : nullptr;
    const GB_PrimitiveGroup *hiPrims = hl.prims && !hl.prims->hasNoEntries() ? hl.prims : nullptr;
    const int culls = GRpickCulls(r->ogl());
    std::unique_ptr<GR_PickVolume> volume;
    if (culls)
        volume.reset(new GR_PickVolume(r->ogl()));
    // The member borrows the volume from the local owner above and is valid for this call only. It
    // stays null when the render does not cull, which the pick methods take as leaving nothing
    // out.
    myPickVolume = volume.get();
    // The cache only helps to leave things out, so without culling it is neither brought up to
    // date nor handed on.
    myPickCache = culls ? cache : nullptr;
    // The primitives' own pick drawing finds the cache through the render
    // calls (large meshes keep the bounds of their parts in it).
    if (myPickCache)
        myPickCache->update(gdp);
    // The render's earlier cache is put back at the end, so an enclosing user of the same render
    // keeps its own.
    GR_PickCache *const savedCache = r->pickCache();
    r->setPickCache(myPickCache);
    myExcluded = hl.excluded;
    myPickSelection = hl.selection;
    const uint32_t mask = dopt->pickMask;
    if (mask & GR_PICK_POINTS)
        GRpickPoints(gdp, r, dopt, hiPoints, myPickVolume);
    // The decoration is non-zero when either half asks for normals; GRpickPointNormals then sorts
    // out which half.
    if (dopt->getDecoration(GR_A_POINT_NORMALS) && (mask & GR_PICK_POINT_NORMALS))
        GRpickPointNormals(gdp, r, dopt, hiPoints);
    if (mask & GR_PICK_PRIM_KINDS) {
        if (!shadedView) {
            pickPrimitivesWire(gdp, r, dopt, &off, lod, hiPrims);
        } else {
            // Culling covers the primitives alone here. Points and point normals have been drawn
            // above without it, unlike in pickShaded.
            const int cull = (dopt->wordB & GR_B_BACKFACE) != 0;
            if (cull)
                r->setBackfaceCulling(1);
            pickPrimitivesShaded(gdp, r, dopt, &off, lod, hiPrims);
            if (cull)
                r->setBackfaceCulling(0);
        }
    }
    r->setPickCache(savedCache);
    // The members point at the local volume and at the caller's objects, so none may remain set
    // after the call.
    myPickVolume = nullptr;
    myPickCache = nullptr;
    myExcluded = nullptr;
    myPickSelection = nullptr;
}

void GR_DetailRender::pickPrimitiveWire(GEO_Primitive *prim, GR_Render *r,
                                        const GU_DisplayAttribOffsets *offsets,
                                        GR_DisplayOption *dopt, float lod, int &counter)
{
    const GR_PrimDrawer *d = findDrawer(prim->getTypeId());
    // A type without a drawer returns before the thinning test and so does not touch the counter.
    // Only thinned types are tested.
    if (!d || (d->thinned && !GRthinningTest(dopt, counter)))
        return;
    // A drawer may have no wire pick. The thinning test has been made by then, so such a primitive
    // can still count.
    if (d->pickWire)
        d->pickWire(prim, r, offsets, dopt, lod, counter);
}

void GR_DetailRender::pickPrimitiveShaded(GEO_Primitive *prim, GR_Render *r,
                                          const GU_DisplayAttribOffsets *offsets,
                                          GR_DisplayOption *dopt, float lod, int &counter)
{
    // Same order as in the wire form, so that both views thin the same primitives.
    const GR_PrimDrawer *d = findDrawer(prim->getTypeId());
    if (!d || (d->thinned && !GRthinningTest(dopt, counter)))
        return;
    if (d->pickShaded)
        d->pickShaded(prim, r, offsets, dopt, lod, counter);
}

void GR_DetailRender::pickPrimitivesWire(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                         const GU_DisplayAttribOffsets *offsets, float lod,
                                         const GB_PrimitiveGroup *hi)
{
    pickPrimitives(gdp, r, dopt, offsets, lod, hi, 0);
}

void GR_DetailRender::pickPrimitivesShaded(GU_Detail *gdp, GR_Render *r,
                                           GR_DisplayOption *dopt,
                                           const GU_DisplayAttribOffsets *offsets, float lod,
                                           const GB_PrimitiveGroup *hi)
{
    pickPrimitives(gdp, r, dopt, offsets, lod, hi, 1);
}

void GR_DetailRender::pickPrimitives(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                     const GU_DisplayAttribOffsets *offsets, float lod,
                                     const GB_PrimitiveGroup *hi, int shaded)
{
    const uint32_t allTypes = 0xFFFFFFFFu;
    // One counter runs through both passes, so the thinning of the others carries on from where
    // the highlighted ones left it.
    int counter = 0;
    auto dispatch = [&](GEO_Primitive *prim) {
        GRprimitiveLod(prim, offsets, lod);
        if (shaded)
            pickPrimitiveShaded(prim, r, offsets, dopt, lod, counter);
        else
            pickPrimitiveWire(prim, r, offsets, dopt, lod, counter);
    };

    // The selection's own kinds: with highlighted items not kept pickable,
    // the kinds it handles itself are not picked on its members (all of
    // them when it handles every kind).
    int highlightedPass = hi && (dopt->wordA & 1u);
    const uint32_t savedMask = dopt->pickMask;
    // For example, a pick mask of 6 with a selection that handles kind 2 leaves 4 for the members
    // of hi. Only this pass is affected, as the saved mask comes back before the next.
    if (highlightedPass && !(dopt->furtherFlags & GR_FURTHER_PICK_HIGHLIGHTED) &&
        myPickSelection) {
        const uint32_t own = uint32_t(myPickSelection->getDecorationMask());
        if (own == uint32_t(GU_DECOR_PRIM_HIGHLIGHT))
            highlightedPass = 0;
        else
            dopt->pickMask &= ~own;
    }
    if (highlightedPass) {
        // This scope ends with the block, before the one for the others is made. That one
        // therefore starts from the original word A and not from fields already cleared for this
        // half.
        GR_PickFieldScope fields(dopt, 0);
        GRforEachGroupEntry(gdp->primitiveList(), hi, [&](GB_Element *e, GB_Element *sub) {
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            // A full type mask lets everything through without asking for the type.
            if (dopt->primMask != allTypes && !GRtypeInMask(dopt, prim))
                return;
            if (GRinGroup(myExcluded, prim))
                return;
            // A surface's profile entry picks that trim curve (wireframe
            // form); the shaded form picks the whole surface.
            if (sub && !shaded) {
                // This branch goes round dispatch, so the primitive's lod has to be applied here.
                GRprimitiveLod(prim, offsets, lod);
                GRpickSurfaceProfiles(prim, static_cast<const GB_Primitive *>(sub), r, offsets,
                                      dopt, lod, counter);
                return;
            }
            dispatch(prim);
        });
    }
    // Must precede the early return below, or the caller's pick mask would stay reduced.
    dopt->pickMask = savedMask;

    if (!(dopt->wordA & 2u))
        return;
    GR_PickFieldScope fields(dopt, 1);
    const uint32_t savedFurther = dopt->furtherFlags;
    // GRedgePickExclusion reads this flag: on the other primitives even edges with selected points
    // are to be picked. It is put back after the walk.
    dopt->furtherFlags |= GR_FURTHER_PICK_HIGHLIGHTED;
    const int profiles = (dopt->wordA & (3u << GR_A_PROFILES)) != 0;
    auto visit = [&](GEO_Primitive *prim) {
        // Members of hi had their turn above, or were held back there on purpose. The display
        // option's own group is left out of this pass only.
        if (GRinGroup(hi, prim) || GRinGroup(dopt->group, prim) || GRinGroup(myExcluded, prim))
            return;
        dispatch(prim);
        // The type mask test is what makes the unchecked cast below valid.
        if (!shaded && profiles && (prim->getTypeId() & GEOPRIMSPLINESURFS)) {
            GEO_SplineSurface *surface = static_cast<GEO_SplineSurface *>(prim);
            if (surface->hasProfiles())
                pickProfiles(surface, r, offsets, dopt, lod, hi, counter);
        }
    };
    // Leaving primitives out is safe only when nothing they draw reaches
    // beyond their vertices (normal lines do) and when every primitive is
    // drawn (thinning counts the ones it skips).
    const int thinning = int(dopt->cullCount) < (int(dopt->cullStride) < 1 ? 1 : int(dopt->cullStride));
    // The volume test looks at a primitive's extent, but a normal line starts there and may end
    // inside the volume. The test is therefore dropped only when such lines can really be picked.
    const int normals = (dopt->pickMask & GR_PICK_FACE_NORMAL_NAME) &&
                        dopt->getDecoration(GR_A_PRIM_NORMALS);
    // A null volume sends the walk through every primitive. A cull count of 1 with a stride of 4
    // thins and so disables the volume, while a count of 4 with a stride of 4 does not. A stride
    // below 1 counts as 1.
    const GR_PickVolume *volume = thinning || normals ? nullptr : myPickVolume;
    // With a restricted type mask the primitives go out in rising order, otherwise in falling
    // order: three of them as 2, 1, 0.
    const bool forward = dopt->primMask != allTypes;
    if (volume && myPickCache) {
        std::vector<unsigned> near;
        // Fills near with the indices of primitives that may touch the volume. The loop below
        // reads it backwards or forwards, so it follows the same order as the full walk provided
        // the indices rise.
        myPickCache->candidates(gdp, *volume, near);
        const size_t n = near.size();
        for (size_t k = 0; k < n; k++) {
            GEO_Primitive *prim = gdp->primitive(near[forward ? k : n - 1 - k]);
            // The candidates are not chosen by type, so a restricted mask still has to be applied
            // here.
            if (!forward || GRtypeInMask(dopt, prim))
                visit(prim);
        }
    } else {
        const unsigned n = gdp->numPrimitives();
        for (unsigned k = 0; k < n; k++) {
            GEO_Primitive *prim = gdp->primitive(forward ? k : n - 1 - k);
            if (forward && !GRtypeInMask(dopt, prim))
                continue;
            // Without a cache each primitive is tested against the volume on its own, after the
            // cheaper type test.
            if (volume && volume->primitiveOutside(prim))
                continue;
            visit(prim);
        }
    }
    // The only way out once the flag has been set, so a new return inside the walk would have to
    // restore it as well.
    dopt->furtherFlags = savedFurther;
}

void GR_DetailRender::pickProfiles(GEO_SplineSurface *surface, GR_Render *r,
                                   const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt,
                                   float lod, const GB_PrimitiveGroup *hi, int &counter)
{
    // Applied before the profiles are visited, so that all of them are picked at the surface's own
    // lod.
    GRprimitiveLod(surface, offsets, lod);
    // The highlighted group is handed on so that the profiles it lists can be told from the
    // others. The counter is the one of the enclosing walk, passed on by reference.
    GRforEachProfile(surface, hi, nullptr, [&](const GB_Primitive *profile) {
        GRpickSurfaceProfiles(surface, profile, r, offsets, dopt, lod, counter);
    });
}
