// The geometry drawing entry points: wireframe, shaded and plain shaded
// drawing of one detail, with the decorations around the primitive passes
// and the point markers.
#include "gr/GR_DetailRender.h"

#include <memory>

#include "geo/GEO_Point.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_MaterialSource.h"
#include "gr/GR_Labels.h"
#include "gr/GR_MeshArrays.h"
#include "gr/GR_Meta.h"
#include "gr/GR_Overlay.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_Detail.h"
#include "render/RE_OGLMaterial.h"

namespace {

// Depth function values of the render.
enum GR_DepthFunc { GR_DEPTH_LEQUAL = 3 };
// The marker glyph of the "Symbol" font.
const char theMarkerGlyph = 10;

// Created on first request and shared by the draws that are given no option of their own.
std::unique_ptr<GR_DisplayOption> theDefaultOption;

// For the length of an entry point's draw, the mesh arrays the renderer
// keeps are the render calls' (a draw inside another keeps the outer's).
class MeshArraysScope {
public:
    // Installs the arrays only when the renderer has none, so a nested draw goes on using those of
    // the outer one.
    MeshArraysScope(GR_Render *r, GR_MeshArrays *arrays) : myR(r), mySaved(r->meshArrays())
    {
        if (!mySaved)
            r->setMeshArrays(arrays);
    }
    // Puts back what was found: null for the outermost draw, the same outer arrays for a nested
    // one. The arrays are not owned here.
    ~MeshArraysScope() { myR->setMeshArrays(mySaved); }
    MeshArraysScope(const MeshArraysScope &) = delete;
    MeshArraysScope &operator=(const MeshArraysScope &) = delete;

private:
    GR_Render *myR;
    GR_MeshArrays *mySaved;
};

// Drops the creator's reference of a material copy; the render keeps the
// copy alive while it still lists it as applied.
struct GR_MaterialRelease {
    void operator()(RE_OGLMaterial *m) const { m->dereference(); }
};

// A decoration is a two-bit field of the option word: in the marker drawing its low bit covers
// highlighted elements and its high bit the others. The mask catches either, so a shift of 4 gives
// 0x30.
uint32_t decorationBits(int shift)
{
    return 3u << shift;
}

// A detail attribute takes precedence over the level of detail the caller passed; a negative
// offset means there is no such attribute. Both go through the same clamp.
float detailLod(const GU_Detail *gdp, const GU_DisplayAttribOffsets &off, float lod)
{
    if (off.detailLod >= 0)
        return GRclampLod(*gdp->attribs().getData().floatAt(off.detailLod));
    return GRclampLod(lod);
}

// The highlighted groups of a highlight, each kept only when it holds a
// member or an (element, sub-element) entry.
const GB_PointGroup *highlightPoints(const GR_Highlight &hl)
{
    // An empty group becomes null, so the later code can take a non-null pointer to mean that
    // something is highlighted.
    return hl.points && !hl.points->hasNoEntries() ? hl.points : nullptr;
}

const GB_PrimitiveGroup *highlightPrims(const GR_Highlight &hl)
{
    return hl.prims && !hl.prims->hasNoEntries() ? hl.prims : nullptr;
}

} // namespace

GR_DisplayOption *GRgetDefaultDisplayOption()
{
    if (!theDefaultOption)
        theDefaultOption.reset(new GR_DisplayOption);
    return theDefaultOption.get();
}

// Pointers handed out earlier by GRgetDefaultDisplayOption are invalid after this; the next
// request makes a new object.
void GRresetDefaultDisplayOption()
{
    theDefaultOption.reset();
}

// A null detail or one without a selection gives the default highlight. The result holds pointers
// into the selection, so it must be used while the selection and its groups exist.
GR_Highlight GRreadHighlight(const GU_Detail *gdp)
{
    GR_Highlight hl;
    const GU_Selection *sel = gdp ? gdp->selection() : nullptr;
    if (!sel)
        return hl;
    const int kind = sel->getType();
    // Negative kinds and those at or above GR_HIGHLIGHT_OTHER_KIND all fold into that one value.
    hl.kind = kind >= 0 && kind < GR_HIGHLIGHT_OTHER_KIND ? kind : GR_HIGHLIGHT_OTHER_KIND;
    hl.points = sel->findPointGroup();
    hl.prims = sel->findPrimGroup();
    hl.selection = sel;
    return hl;
}

namespace {

// The decorations drawn before the primitives: vertex labels, primitive
// and profile numbers (with lighting suspended around them when lit), and
// primitive normals.
void drawPrimDecorations(const GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                         const GU_DisplayAttribOffsets &off, const GB_PrimitiveGroup *hiPrims,
                         const GB_PrimitiveGroup *ex, int unlit)
{
    const uint32_t a = dopt->wordA;
    const bool vertexLabels =
        (a & (decorationBits(GR_A_VERTEX_NUMBERS) | decorationBits(GR_A_VERTEX_UVS))) != 0;
    const bool primNumbers = (a & decorationBits(GR_A_PRIM_NUMBERS)) != 0;
    const bool profileNumbers = (a & decorationBits(GR_A_PROFILE_NUMBERS)) != 0;
    // Labels and numbers share one suspension of lighting, so the switch happens once however many
    // of them are on.
    const bool group = vertexLabels || primNumbers || profileNumbers;
    if (unlit && group)
        r->allowLighting(0);
    if (vertexLabels)
        GRdrawVertexLabels(gdp, r, dopt, hiPrims, ex, off.vertexUv, off.vertexUvLayers);
    if (primNumbers) {
        r->setFont(r->findFont("Screen", 11.0f));
        GRdrawPrimNumbers(gdp, r, dopt, hiPrims, ex);
    }
    if (profileNumbers) {
        r->setFont(r->findFont("Screen", 11.0f));
        GRdrawProfileNumbers(gdp, r, dopt, hiPrims, ex);
    }
    if (unlit && group)
        r->allowLighting(1);
    // Normals come after lighting is allowed again, so they are not part of the suspended group.
    if (a & decorationBits(GR_A_PRIM_NORMALS))
        GRdrawPrimNormals(gdp, r, dopt, hiPrims, ex);
}

// The point decorations drawn after the primitives: text, normals (of a
// real "N" only) and markers.
void drawPointDecorations(GR_DetailRender &dr, const GU_Detail *gdp, GR_Render *r,
                          GR_DisplayOption *dopt, const GU_DisplayAttribOffsets &off,
                          const GR_Highlight &hl, const GB_PointGroup *hiPoints, int unlit)
{
    const uint32_t a = dopt->wordA;
    const uint32_t textBits = decorationBits(GR_A_POINT_NUMBERS) |
                              decorationBits(GR_A_POINT_UVS) |
                              decorationBits(GR_A_POINT_POSITIONS);
    if (a & textBits) {
        if (unlit)
            r->allowLighting(0);
        GRdrawPointLabels(gdp, r, dopt, hiPoints, off.pointUv, off.pointUvLayers);
        if (unlit)
            r->allowLighting(1);
    }
    // The offset in use must be the very one found for the real normal attribute; if another
    // attribute stands in for it, no point normals are drawn.
    const int realN = gdp->findNormalAttribute(GEO_POINT_DICT);
    if ((a & decorationBits(GR_A_POINT_NORMALS)) && realN >= 0 && off.pointN == realN) {
        if (unlit)
            r->allowLighting(0);
        GRdrawPointNormals(gdp, r, dopt, off.pointN, hiPoints);
        if (unlit)
            r->allowLighting(1);
    }
    // Highlighted points lead here even with markers off. Unless the forcing below applies,
    // drawPointMarkers then draws nothing, because both of its passes test the marker bits.
    if ((a & decorationBits(GR_A_POINT_MARKERS)) || hiPoints) {
        UT_Color colour = dopt->color(GR_POINT_CLOSURE);
        float size = 3.0f;
        // Without a highlight the plain point colour is used, for a point selection the selected
        // colour at size 8, and for any other kind the closure colour at size 3.
        if (!hl.present()) {
            colour = dopt->color(GR_POINT);
        } else if (hl.isPointKind()) {
            colour = dopt->color(GR_SELECTED_POINT);
            size = 8.0f;
        }
        // A point selection always shows its points, even with markers off.
        const bool forced = hl.isPointKind() && !(a & decorationBits(GR_A_POINT_MARKERS));
        // Forcing happens only when both marker bits are clear, so writing 0 afterwards restores
        // the field exactly. The option object is changed for the length of the call, which is why
        // it is not const here.
        if (forced)
            dopt->setDecoration(GR_A_POINT_MARKERS, 1);
        if (unlit)
            r->allowLighting(0);
        dr.drawPointMarkers(gdp, r, dopt, colour, "Symbol", size, hiPoints);
        if (unlit)
            r->allowLighting(1);
        if (forced)
            dopt->setDecoration(GR_A_POINT_MARKERS, 0);
    }
}

} // namespace

// Draws in two passes: highlighted entries in the given colour and font, then the remaining points
// in the standard colour and size. Each pass needs its bit both in the lowest pair of wordA and in
// the marker field, so either can be off alone.
void GR_DetailRender::drawPointMarkers(const GU_Detail *gdp, GR_Render *r,
                                       const GR_DisplayOption *dopt,
                                       const UT_Color &highlightColour, const char *fontName,
                                       float fontSize, const GB_PointGroup *hi)
{
    const uint32_t a = dopt->wordA;
    if (hi && (a & 1u) && (a & (1u << GR_A_POINT_MARKERS))) {
        r->setFont(r->findFont(fontName, fontSize));
        r->pushColor();
        r->setColor(highlightColour, 1.0f);
        GRforEachGroupEntry(gdp->pointList(), hi, [&](GB_Element *e, GB_Element *) {
            const UT_Vector4 &p = static_cast<const GEO_Point *>(e)->getPos();
            r->setTextPosition3f(p.x(), p.y(), p.z());
            r->putChar(theMarkerGlyph);
        });
        r->popColor();
    }
    if ((a & 2u) && (a & (2u << GR_A_POINT_MARKERS))) {
        r->setFont(r->findFont("Symbol", 3.0f));
        r->pushColor();
        r->setColor(dopt->color(GR_POINT), 1.0f);
        for (unsigned i = 0; i < gdp->numPoints(); i++) {
            const GEO_Point *pt = gdp->point(i);
            // Highlighted points are left out even when the first pass was off, so they never
            // appear in the plain colour.
            if (GRinGroup(hi, pt))
                continue;
            const UT_Vector4 &p = pt->getPos();
            r->setTextPosition3f(p.x(), p.y(), p.z());
            r->putChar(theMarkerGlyph);
        }
        r->popColor();
    }
}

// This form and the two below wrap the raw renderer in a GR_Render that lives only for the call,
// then forward; here and in drawShaded the highlight is read from the detail's own selection.
void GR_DetailRender::drawWire(GU_Detail *gdp, RE_OGLRender *r, float lod,
                               GR_DisplayOption *dopt, int hiddenLine, int allAttributes)
{
    GR_Render calls(r);
    drawWire(gdp, &calls, lod, dopt, hiddenLine, allAttributes, GRreadHighlight(gdp));
}

int GR_DetailRender::drawShaded(GU_Detail *gdp, RE_OGLRender *r, float lod,
                                RE_OGLMaterial *material, GR_DisplayOption *dopt, float time,
                                GR_MaterialSource *materialSource, int allAttributes)
{
    GR_Render calls(r);
    return drawShaded(gdp, &calls, lod, material, dopt, time, materialSource, allAttributes,
                      GRreadHighlight(gdp));
}

int GR_DetailRender::drawShadedPlain(GU_Detail *gdp, RE_OGLRender *r, float lod,
                                     GR_DisplayOption *dopt)
{
    GR_Render calls(r);
    return drawShadedPlain(gdp, &calls, lod, dopt);
}

// Sets render state, draws primitive decorations, primitives, point decorations and the selection
// overlay in that order, then undoes the state. An early return added in between would have to
// undo it too.
void GR_DetailRender::drawWire(GU_Detail *gdp, GR_Render *r, float lod, GR_DisplayOption *dopt,
                               int hiddenLine, int allAttributes, const GR_Highlight &hl)
{
    MeshArraysScope arrays(r, myMeshArrays.get());
    if (!dopt)
        dopt = GRgetDefaultDisplayOption();
    GU_DisplayAttribOffsets off;
    off.update(gdp, allAttributes);
    lod = detailLod(gdp, off, lod);
    // Held in a member for the length of the draw and cleared at the end, because the highlight
    // belongs to the caller.
    myExcluded = hl.excluded;
    // Lines and the hidden-line fill take the colours this draw sets: a
    // view that lit the detail has its lighting suspended for the draw (a
    // draw inside another, as the metaball surfaces', finds it suspended).
    const int lit = r->isLightingActive();
    // Remembered so that lighting comes back only if it was on; a nested draw finds it off and
    // leaves it off.
    if (lit)
        r->allowLighting(0);
    r->pushColor();
    r->setColor(dopt->color(GR_WIREFRAME), 1.0f);
    // Colours stored on points or vertices vary along a primitive and need shading on; otherwise
    // one colour serves.
    r->setShading(off.pointCd >= 0 || off.vertexCd >= 0 ? 1 : 0);
    const GB_PointGroup *hiPoints = highlightPoints(hl);
    const GB_PrimitiveGroup *hiPrims = highlightPrims(hl);

    // The last argument is 0 because lighting is already suspended for the whole draw; 1 would
    // switch it back on too early.
    drawPrimDecorations(gdp, r, dopt, off, hiPrims, hl.excluded, 0);

    const UT_Color primColour = !hl.present()    ? dopt->color(GR_WIREFRAME)
                                : hl.isPrimKind() ? dopt->color(GR_SELECTED_PRIM)
                                                  : dopt->color(GR_PRIM_CLOSURE);
    // Stays -1 unless the hidden-line branch changes the depth function, so the end knows whether
    // there is a value to restore.
    int savedDepth = -1;
    if (!hiddenLine) {
        const bool width = dopt->wireWidth != 1.0f;
        if (width)
            r->pushLineWidth(dopt->wireWidth);
        drawPrimitivesWire(gdp, r, dopt, &off, primColour, lod, hiPrims, hl.excluded);
        if (dopt->primMask & GR_META_TYPES)
            GRdrawMetaWire(gdp, r, dopt, &off, lod, 0);
        if (width)
            r->popLineWidth();
    } else {
        // The offset applies to the fill alone and is off again before the lines, which separates
        // the depths of the two where they would otherwise coincide.
        r->setPolygonOffset(dopt->hiddenLine[0], dopt->hiddenLine[1]);
        r->enablePolygonOffset(1);
        drawHiddenLineFill(gdp, r, dopt, lod);
        r->enablePolygonOffset(0);
        savedDepth = r->getDepthFunc();
        // Less-or-equal lets a line pass where its depth equals what the fill wrote.
        r->setDepthFunc(GR_DEPTH_LEQUAL);
        // Depth writing is switched off only for smoothed lines and only if it was on, so the
        // matching enable never turns on something the caller had off.
        const bool depthOff = r->isLineSmoothing() && r->isDepthWrite();
        if (depthOff)
            r->disableDepthWrite();
        drawPrimitivesWire(gdp, r, dopt, &off, primColour, lod, hiPrims, hl.excluded);
        // The outlines go over the filled surfaces of the fill above, so
        // they are drawn from the tessellation made for filling.
        if (dopt->primMask & GR_META_TYPES)
            GRdrawMetaWireShadedMode(gdp, r, dopt, &off, lod, 1);
        if (depthOff)
            r->enableDepthWrite();
    }

    drawPointDecorations(*this, gdp, r, dopt, off, hl, hiPoints, 0);
    if (hl.selection)
        GRdrawSelectionOverlay(hl.selection, r, dopt);

    r->popColor();
    r->setShading(0);
    if (savedDepth >= 0)
        r->setDepthFunc(savedDepth);
    if (lit)
        r->allowLighting(1);
    myExcluded = nullptr;
}

// Settles the material and whether the draw counts as transparent, then draws primitives and
// decorations. Returns 1 when the detail was held back or the primitive pass reported so, else 0.
int GR_DetailRender::drawShaded(GU_Detail *gdp, GR_Render *r, float lod, RE_OGLMaterial *material,
                                GR_DisplayOption *dopt, float time, GR_MaterialSource *materialSource,
                                int allAttributes, const GR_Highlight &hl)
{
    MeshArraysScope arrays(r, myMeshArrays.get());
    if (!dopt)
        dopt = GRgetDefaultDisplayOption();
    GU_DisplayAttribOffsets off;
    off.update(gdp, allAttributes);
    lod = detailLod(gdp, off, lod);
    const int showTransparency = (dopt->wordB & GR_B_TRANSPARENCY) != 0;
    const int showTextures = (dopt->wordB & GR_B_TEXTURES) != 0;

    bool transparent = false;
    std::unique_ptr<RE_OGLMaterial, GR_MaterialRelease> copy;
    if (material) {
        if (!showTextures) {
            // With textures off the draw uses a copy, leaving the caller's material untouched. If
            // no copy can be made, the original is used.
            copy.reset(material->cloneWithoutTextures());
            if (copy)
                material = copy.get();
        }
        r->pushMaterial(material);
        transparent = material->getAlpha() < 1.0f && showTransparency;
    } else if (materialSource) {
        RE_OGLMaterial *m =
            materialSource->getRenderMaterial(time, showTextures, 0, nullptr, -1);
        if (m) {
            r->pushMaterial(m);
            setMaterialSource(materialSource, time, 0);
            transparent = materialSource->isTransparent() && showTransparency;
        } else {
            // Every branch pushes something, if only null, so that the single popMaterial on each
            // way out is always matched.
            r->pushMaterial(nullptr);
        }
    } else {
        r->pushMaterial(nullptr);
    }
    // A point alpha attribute makes the draw transparent even with the transparency option off;
    // that option then only decides whether the test below may hold the detail back.
    if (!transparent && off.pointAlpha >= 0)
        transparent = true;
    // In pass 1 a transparent detail is not drawn at all: a material of alpha 0.5 with the
    // transparency option on returns 1 here. With a per-primitive material attribute one answer
    // cannot cover the whole detail, so the primitive pass gets the flag instead.
    if (transparent && showTransparency && dopt->transparentPass == 1 && off.primMat < 0) {
        r->popMaterial();
        setMaterialSource(nullptr, 0, 0);
        return 1;
    }
    myExcluded = hl.excluded;

    const int cull = (dopt->wordB & GR_B_BACKFACE) != 0;
    if (cull)
        r->setBackfaceCulling(1);
    const GB_PointGroup *hiPoints = highlightPoints(hl);
    const GB_PrimitiveGroup *hiPrims = highlightPrims(hl);
    // The selected colour needs a primitive highlight whose group is not empty; every other case
    // takes the closure colour.
    const UT_Color primColour = hl.isPrimKind() && hiPrims ? dopt->color(GR_SELECTED_PRIM)
                                                           : dopt->color(GR_PRIM_CLOSURE);
    if (transparent)
        r->setAlphaTest(1);
    const bool width = dopt->wireWidth != 1.0f;
    if (width)
        r->pushLineWidth(dopt->wireWidth);
    const int held = drawPrimitivesShaded(gdp, r, dopt, &off, primColour, lod, hiPrims,
                                          hl.excluded, time, transparent ? 1 : 0);
    if (width)
        r->popLineWidth();
    if (transparent)
        r->setAlphaTest(0);
    // The material is popped before the copy's own reference goes, so the copy outlives its use as
    // the pushed material.
    r->popMaterial();
    copy.reset();

    // Decorations are skipped when the primitive pass held something back. They get 1 as the last
    // argument because lighting was not suspended here, so they do it themselves.
    if (!held) {
        drawPrimDecorations(gdp, r, dopt, off, hiPrims, hl.excluded, 1);
        drawPointDecorations(*this, gdp, r, dopt, off, hl, hiPoints, 1);
        if (hl.selection)
            GRdrawSelectionOverlayShaded(hl.selection, r, dopt);
    }
    if (cull)
        r->setBackfaceCulling(0);
    // Cleared on both ways out, so the caller's source is not left set after the call.
    setMaterialSource(nullptr, 0, 0);
    myExcluded = nullptr;
    return held ? 1 : 0;
}

// Draws the primitives in plain white, with no material, highlight or decorations, and always
// returns 0.
int GR_DetailRender::drawShadedPlain(GU_Detail *gdp, GR_Render *r, float lod,
                                     GR_DisplayOption *dopt)
{
    MeshArraysScope arrays(r, myMeshArrays.get());
    if (!dopt)
        dopt = GRgetDefaultDisplayOption();
    GU_DisplayAttribOffsets off;
    off.update(gdp, 1);
    lod = detailLod(gdp, off, lod);
    const int cull = (dopt->wordB & GR_B_BACKFACE) != 0;
    if (cull)
        r->setBackfaceCulling(1);
    GU_DisplayAttribOffsets plain;
    // No level of detail attribute is looked up through these offsets; the detail's own value was
    // already taken from off above.
    plain.detailLod = plain.primLod = -1;
    // Capture tubes are regions, not surfaces: the tube drawing needs
    // their offset to leave them unfilled.
    plain.primTubeCapt = off.primTubeCapt;
    // Of the point offsets only these two are carried over; colour and alpha are not copied from
    // off.
    plain.pointN = off.pointN;
    plain.pointV = off.pointV;
    GRsetVertexFuncs(r->skipRepeatedColors(), plain);
    r->pushColor();
    r->setColor(UT_Color(UT_Color::RGB, 1, 1, 1), 1.0f);
    int counter = 0;
    // Runs from the last primitive to the first; testing before the decrement keeps the unsigned
    // index from wrapping when there are none.
    for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
        GEO_Primitive *prim = gdp->primitive(i);
        if (!GRtypeInMask(dopt, prim))
            continue;
        GRprimitiveLod(prim, &off, lod);
        drawPrimitiveShaded(prim, r, &plain, dopt, lod, counter);
    }
    drawLodMeshShaded(gdp, r, dopt, lod, &plain, 0.0f);
    if (dopt->primMask & GR_META_TYPES)
        GRdrawMetaShaded(gdp, r, dopt, &off, lod);
    r->popColor();
    if (cull)
        r->setBackfaceCulling(0);
    return 0;
}
