// The dispatch by primitive type, the thinning test and the wireframe
// primitive pass.
#include "gr/GR_DetailRender.h"
#include "gr/GR_MeshArrays.h"

#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_SplineSurface.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Polygon.h"
#include "gr/GR_Prims.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_Detail.h"

namespace {

// Adapts the polygon routine to the dispatch signature. The cast holds because the table pairs
// this function with GEOPRIMPOLY alone. The counter goes unused here: polygons are marked as
// thinned in the table, so drawPrimitiveWire has already asked the test for them.
void polygonWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 GR_DisplayOption *, float, int &)
{
    GRdrawPolygonWire(static_cast<GEO_PrimPoly *>(prim), r, offsets);
}

void polygonShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                   GR_DisplayOption *, float, int &)
{
    GRdrawPolygonShaded(static_cast<GEO_PrimPoly *>(prim), r, offsets);
}

// The pick forms hand the display options on, which the drawing forms above drop.
void polygonPickWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                     GR_DisplayOption *dopt, float, int &)
{
    GRpickPolygonWire(static_cast<GEO_PrimPoly *>(prim), r, offsets, dopt);
}

void polygonPickShaded(GEO_Primitive *prim, GR_Render *r,
                       const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt, float,
                       int &)
{
    GRpickPolygonShaded(static_cast<GEO_PrimPoly *>(prim), r, offsets, dopt);
}

// Every primitive type the layer draws; a null routine draws nothing
// (types whose drawing is not built yet).
const GR_PrimDrawer theDrawers[] = {
    {GEOPRIMPOLY, 1, polygonWire, polygonShaded, polygonPickWire, polygonPickShaded},
    {GEOPRIMNURBCURVE, 1, GRdrawCurveWireRoutine, GRdrawCurveShadedRoutine, GRpickCurveWire,
     GRpickCurveShaded},
    {GEOPRIMBEZCURVE, 1, GRdrawCurveWireRoutine, GRdrawCurveShadedRoutine, GRpickCurveWire,
     GRpickCurveShaded},
    {GEOPRIMMESH, 0, GRdrawMeshWire, GRdrawMeshShaded, GRpickMeshWire, GRpickMeshShaded},
    {GEOPRIMNURBSURF, 0, GRdrawSurfaceWire, GRdrawSurfaceShaded, GRpickSurfaceWire,
     GRpickSurfaceShaded},
    {GEOPRIMBEZSURF, 0, GRdrawSurfaceWire, GRdrawSurfaceShaded, GRpickSurfaceWire,
     GRpickSurfaceShaded},
    {GEOPRIMCIRCLE, 1, GRdrawCircleWire, GRdrawCircleShaded, GRpickCircleWire,
     GRpickCircleShaded},
    {GEOPRIMSPHERE, 1, GRdrawSphereWire, GRdrawSphereShaded, GRpickSphereWire,
     GRpickSphereShaded},
    {GEOPRIMTUBE, 1, GRdrawTubeWire, GRdrawTubeShaded, GRpickTubeWire, GRpickTubeShaded},
    {GEOPRIMPART, 0, GRdrawParticlesWire, GRdrawParticlesUnlit, GRpickParticles,
     GRpickParticles},
    {GEOPRIMMETABALL, 1, GRdrawMetaBallHull, GRdrawMetaBallHullUnlit, GRpickMetaBallWire,
     GRpickMetaBallShaded},
    {GEOPRIMMETASQUAD, 1, GRdrawMetaSQuadHull, GRdrawMetaSQuadHullUnlit, GRpickMetaSQuadWire,
     GRpickMetaSQuadShaded},
    {GEOPRIMTRIFAN, 0, GRdrawTriFanWire, GRdrawTriFanShaded, GRpickTriFanWire,
     GRpickTriFanShaded},
    {GEOPRIMTRISTRIP, 0, GRdrawTriStripWire, GRdrawTriStripShaded, GRpickTriStripWire,
     GRpickTriStripShaded},
};
const int theDrawerCount = int(sizeof(theDrawers) / sizeof(theDrawers[0]));
// Adding or removing a table row stops the build until this number is changed with it.
static_assert(sizeof(theDrawers) / sizeof(theDrawers[0]) == 14, "fourteen drawn types");

// 2u << s equals 1u << (s + 1), so this is the bit of wordA just above the one numbered
// GR_A_PROFILES.
const uint32_t theProfileOther = 2u << GR_A_PROFILES;

// Tests type bits by mask rather than by equality. The casts to GEO_SplineSurface below rely on
// this answer.
int isSplineSurface(const GEO_Primitive *prim)
{
    return (prim->getTypeId() & GEOPRIMSPLINESURFS) != 0;
}

} // namespace

// Matches the whole type id and returns a pointer into the static table, which the caller must not
// free. Null means the type has no row.
const GR_PrimDrawer *GRfindPrimDrawer(unsigned typeId)
{
    for (const GR_PrimDrawer &d : theDrawers)
        if (d.typeId == typeId)
            return &d;
    return nullptr;
}

int GRprimDrawerCount()
{
    return theDrawerCount;
}

// Each comparison adds 0 or 1, so rows with a null routine for that view are left out of the
// count.
int GRprimDrawerWiredCount(int shaded)
{
    int n = 0;
    for (const GR_PrimDrawer &d : theDrawers)
        n += (shaded ? d.shaded : d.wire) != nullptr;
    return n;
}

// Overrides the two drawing routines of one type for this renderer alone. A type without a row in
// the shared table is ignored, so this can replace a drawer but not add one. Passing a null wire
// routine makes drawPrimitiveWire draw nothing for the type.
void GR_DetailRender::setPrimDrawer(unsigned typeId, GR_PrimDrawFn wire,
                                    GR_PrimDrawFn shaded)
{
    const GR_PrimDrawer *d = GRfindPrimDrawer(typeId);
    if (!d)
        return;
    for (GR_PrimDrawer &own : myDrawers)
        if (own.typeId == typeId) {
            own.wire = wire;
            own.shaded = shaded;
            return;
        }
    // Starting from a copy of the shared row keeps its thinning flag and pick routines. Later
    // calls for the type change this entry in place, so there is at most one per type.
    GR_PrimDrawer own = *d;
    own.wire = wire;
    own.shaded = shaded;
    myDrawers.push_back(own);
}

// The renderer's own entries are searched first, so an override hides the shared row.
const GR_PrimDrawer *GR_DetailRender::findDrawer(unsigned typeId) const
{
    for (const GR_PrimDrawer &own : myDrawers)
        if (own.typeId == typeId)
            return &own;
    return GRfindPrimDrawer(typeId);
}

// Answers whether the next item is drawn and moves the counter on, also when the answer is no. It
// must therefore be asked once per item. With cullCount 2, cullStride 5 and a counter starting at
// 0, the answers run 1, 1, 0, 0, 0 and then repeat.
int GRthinningTest(const GR_DisplayOption *dopt, int &counter)
{
    const int answer = counter < int(dopt->cullCount);
    // A stride of 0 has no remainder; it draws as a stride of 1.
    const int stride = int(dopt->cullStride) < 1 ? 1 : int(dopt->cullStride);
    // With a stride of 1 the counter stays at 0, so everything is drawn unless cullCount is below
    // 1.
    counter = (counter + 1) % stride;
    return answer;
}

GR_DetailRender::GR_DetailRender()
    : myMaterialSource(nullptr), myMaterialTime(0), myMaterialIndex(0),
      myMeshArrays(new GR_MeshArrays)
{
}

GR_DetailRender::~GR_DetailRender() = default;

void GR_DetailRender::drawPrimitiveWire(GEO_Primitive *prim, GR_Render *r,
                                        const GU_DisplayAttribOffsets *offsets,
                                        GR_DisplayOption *dopt, float lod, int &counter)
{
    const GR_PrimDrawer *d = findDrawer(prim->getTypeId());
    if (!d)
        return;
    // Types not marked as thinned skip the test and leave the counter alone, because routines such
    // as the fan outline ask it for each triangle. Testing here as well would count twice.
    if (d->thinned && !GRthinningTest(dopt, counter))
        return;
    if (d->wire)
        d->wire(prim, r, offsets, dopt, lod, counter);
}

// Returns 1 when a colour was pushed, and the caller must then pop it. Membership of the display
// option's group wins over the primitive's own colour; 0 leaves the current colour standing.
int GR_DetailRender::setPrimitiveColor(const GEO_Primitive *prim, GR_Render *r,
                                       const GU_DisplayAttribOffsets *offsets,
                                       const GR_DisplayOption *dopt)
{
    if (GRinGroup(dopt->group, prim)) {
        r->pushColor();
        r->setColor(dopt->color(GR_TEMPLATE), 1.0f);
        return 1;
    }
    // A negative offset means there is no primitive colour to read.
    if (offsets->primCd >= 0) {
        r->pushColor();
        r->setColor(GRrgb(prim->getData().floatAt(offsets->primCd)), 1.0f);
        return 1;
    }
    return 0;
}

// The surface's colour is pushed once around all its profiles and popped only if it was pushed.
void GR_DetailRender::drawProfilesWire(GEO_SplineSurface *surface, GR_Render *r,
                                       GR_DisplayOption *dopt,
                                       const GU_DisplayAttribOffsets *offsets, float lod,
                                       const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex,
                                       int &counter)
{
    GRprimitiveLod(surface, offsets, lod);
    const int pushed = setPrimitiveColor(surface, r, offsets, dopt);
    GRforEachProfile(surface, hi, ex, [&](const GB_Primitive *profile) {
        GRdrawSurfaceProfiles(surface, profile, r, offsets, dopt, lod, counter, 0);
    });
    if (pushed)
        r->popColor();
}

// Draws the plain primitives, then the level-of-detail meshes, then the highlighted entries. One
// thinning counter runs through both primitive passes without restarting.
void GR_DetailRender::drawPrimitivesWire(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                         GU_DisplayAttribOffsets *offsets,
                                         const UT_Color &highlightColour, float lod,
                                         const GB_PrimitiveGroup *hi,
                                         const GB_PrimitiveGroup *ex)
{
    // This comes before any drawing because routines such as the fan outline fetch their vertex
    // function through GRgetColorVertexFunc.
    GRsetColorVertexFunc(r->skipRepeatedColors(), *offsets);
    int counter = 0;
    const uint32_t allTypes = 0xFFFFFFFFu;
    if (dopt->wordA & 2u) {
        GR_HullFieldScope hulls(dopt, 2);
        const int profiles = (dopt->wordA & theProfileOther) != 0;
        // When the highlight group holds sub-entries, a surface's profiles are drawn after the
        // surface instead of before it.
        const int profilesAfter = hi && hi->hasSubEntries();
        auto visit = [&](GEO_Primitive *prim) {
            const int withProfiles = profiles && isSplineSurface(prim) &&
                                     static_cast<GEO_SplineSurface *>(prim)->hasProfiles();
            if (withProfiles && !profilesAfter)
                drawProfilesWire(static_cast<GEO_SplineSurface *>(prim), r, dopt, offsets, lod,
                                 hi, ex, counter);
            // Members of the highlight group are skipped here, but their profiles are still
            // visited, since those calls lie outside this test.
            if (!GRinGroup(hi, prim)) {
                GRprimitiveLod(prim, offsets, lod);
                const int pushed = setPrimitiveColor(prim, r, offsets, dopt);
                // An excluded primitive never reaches the thinning test, so it does not use up a
                // count.
                if (!GRinGroup(ex, prim))
                    drawPrimitiveWire(prim, r, offsets, dopt, lod, counter);
                if (pushed)
                    r->popColor();
            }
            if (withProfiles && profilesAfter)
                drawProfilesWire(static_cast<GEO_SplineSurface *>(prim), r, dopt, offsets, lod,
                                 hi, ex, counter);
        };
        // With every type shown, the list is walked backwards without a type test; an empty list
        // ends at once. Direction matters under thinning: with cullCount 1, cullStride 2 and four
        // plain polygons, this loop draws 3 and 1, the forward one 0 and 2.
        if (dopt->primMask == allTypes) {
            for (unsigned i = gdp->numPrimitives(); i-- > 0;)
                visit(gdp->primitive(i));
        } else {
            for (unsigned i = 0; i < gdp->numPrimitives(); i++)
                if (GRtypeInMask(dopt, gdp->primitive(i)))
                    visit(gdp->primitive(i));
        }
    }

    // Runs whatever the two pass bits of wordA say.
    drawLodMeshWire(gdp, r, lod, offsets);

    if (hi && (dopt->wordA & 1u)) {
        // Declared before the colour push, so the scope ends only after the pop below.
        GR_HighlightPassScope scope(dopt, offsets);
        r->pushColor();
        r->setColor(highlightColour, 1.0f);
        // setPrimitiveColor is not called in this pass, so neither the template colour nor a
        // primitive's own colour is set over the highlight.
        GRforEachGroupEntry(gdp->primitiveList(), hi, [&](GB_Element *e, GB_Element *sub) {
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            if (dopt->primMask != allTypes && !GRtypeInMask(dopt, prim))
                return;
            // The exclusion is tested as finely as the entry: the pair for a sub-entry, the whole
            // element otherwise. The return skips this entry alone.
            if (ex && (sub ? ex->containsEntry(e, sub) : ex->contains(e)))
                return;
            GRprimitiveLod(prim, offsets, lod);
            // A highlighted profile alone: that trim curve of the surface.
            if (isSplineSurface(prim) && sub)
                GRdrawSurfaceProfiles(prim, static_cast<const GB_Primitive *>(sub), r, offsets,
                                      dopt, lod, counter, 0);
            else
                drawPrimitiveWire(prim, r, offsets, dopt, lod, counter);
        });
        r->popColor();
    }
}
