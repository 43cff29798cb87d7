// The shaded primitive pass: per-primitive colours and transparency,
// materials named by a primitive attribute (layered when the name is a
// pattern), the material index carried in the third texture coordinate,
// and the hidden-line fill of the wireframe entry.
#include "gr/GR_DetailRender.h"

#include <cstdlib>
#include <string>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_MaterialSource.h"
#include "gr/GR_Meta.h"
#include "gr/GR_Render.h"
#include "gr/GR_VertexEmit.h"
#include "gu/GU_Detail.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_OGLMaterial.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PatternList.h"

namespace {

// The most materials one material name may expand into.
const int theMaxLayers = 256;
// The depth function that lets coinciding layers show on each other.
const int theDepthLessEqual = 3;

int showTransparency(const GR_DisplayOption *dopt)
{
    return (dopt->wordB & GR_B_TRANSPARENCY) != 0;
}

int showTextures(const GR_DisplayOption *dopt)
{
    return (dopt->wordB & GR_B_TEXTURES) != 0 ? 1 : 0;
}

// The primitive's material name: the string its material value selects,
// null when the value is outside the table or the string is empty.
const char *materialName(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets)
{
    if (offsets->primMat < 0 || !offsets->matAttrib)
        return nullptr;
    // The value is an integer index stored in the attribute data, so the float address is
    // reinterpreted rather than its number converted.
    const int index = *reinterpret_cast<const int *>(prim->getData().floatAt(offsets->primMat));
    const char *name = offsets->matAttrib->getIndexString(index);
    return name && *name ? name : nullptr;
}

// The caller must have checked that primMat is not negative. A negative value means that the
// primitive names no material.
int materialValue(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets)
{
    return *reinterpret_cast<const int *>(prim->getData().floatAt(offsets->primMat));
}

// Pops the colour and colour-material set by GRsetPrimitiveShadedColor.
void endShadedColor(GR_Render *r, const GU_DisplayAttribOffsets *offsets, float alpha)
{
    // Must stay the same test as in GRsetPrimitiveShadedColor, and must get the same offsets and
    // the alpha returned there. Otherwise the colour stack loses its balance.
    if (offsets->primCd >= 0 || alpha < 1.0f) {
        r->disableColorMaterial();
        r->popColor();
    }
}

// The texture-coordinate offset of the next layer, wrapping to the first.
int nextLayer(int offset, int base, int layers)
{
    // A negative offset means there are no such coordinates and stays negative. The layer test
    // also keeps the modulo from dividing by zero.
    if (offset < 0 || base < 0 || layers < 1)
        return offset;
    const int k = (offset - base) / 12 + 1;
    // With base 8 and three layers the offsets go 8, 20, 32 and then back to 8.
    return base + 12 * (k % layers);
}

// The number of material nodes looked up by name since the last reset.
int theMaterialLookups = 0;

} // namespace

int GRgetMaterialLookupCount()
{
    return theMaterialLookups;
}

void GRresetMaterialLookupCount()
{
    theMaterialLookups = 0;
}

float GRsetPrimitiveShadedColor(const GEO_Primitive *prim, const GR_DisplayOption *dopt,
                                const GU_DisplayAttribOffsets *offsets, GR_Render *r)
{
    // Stays fully opaque unless transparency is shown. Then it is the material's alpha times the
    // primitive's own, so 0.5 and 0.5 give 0.25, clamped to the range 0 to 1.
    float alpha = 1.0f;
    if (showTransparency(dopt)) {
        alpha = r->getMaterialAlpha();
        if (offsets->primAlpha >= 0)
            alpha *= *prim->getData().floatAt(offsets->primAlpha);
        alpha = GRclamp01(alpha);
    }
    if (offsets->primCd >= 0 || alpha < 1.0f) {
        r->enableColorMaterial();
        r->pushColor();
        // Alpha travels with the colour, so a see-through primitive without a colour of its own
        // still needs one pushed; the material's diffuse colour keeps its look.
        const float *c = offsets->primCd >= 0 ? prim->getData().floatAt(offsets->primCd)
                                              : r->getMaterialDiffuse();
        r->setColor(GRrgb(c), alpha);
    }
    // Callers keep this value for endShadedColor, which decides by it whether there is anything to
    // pop.
    return alpha;
}

int GRmaterialIndex(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets)
{
    if (prim->getVertexCount() < 1)
        return 0;
    const GEO_Vertex &v = prim->getVertex(0);
    const float *w = nullptr;
    // Vertex coordinates win over point coordinates, and only the first vertex is read: one index
    // holds for the whole primitive. The + 2 steps to the third coordinate.
    if (offsets->vertexUv >= 0)
        w = v.getData().floatAt(offsets->vertexUv) + 2;
    else if (offsets->pointUv >= 0 && v.getPt())
        w = v.getPt()->getData().floatAt(offsets->pointUv) + 2;
    if (!w)
        return 0;
    // The coordinate comes with the geometry: a value no index can have
    // (or not a number) selects index 0 rather than overflow the integer.
    const float x = *w + 0.5f;
    // Adding a half before truncating rounds to the nearest index: 1.9 becomes 2.4 and selects 2.
    return x > -1e9f && x < 1e9f ? int(x) : 0;
}

namespace {

// The material node of a name below the root's "comp" network.
GR_MaterialSource *findMaterialNode(const char *name)
{
    // Counted before the search, so a name that leads to no node counts too. Names answered from a
    // GR_MaterialNodeCache do not.
    theMaterialLookups++;
    OP_RootNetwork *root = OPgetRootNetwork();
    OP_Node *comp = root ? root->findNode("comp") : nullptr;
    OP_Node *node = comp ? comp->findNode(name) : nullptr;
    // Gives null both for a missing node and for a node of another kind, so callers need only one
    // test.
    return dynamic_cast<GR_MaterialSource *>(node);
}

// Splits "node:index" (the index after the last ':') off a material name.
std::string splitMaterialName(const char *name, int &index, int &useIndex)
{
    std::string node = name;
    // The last colon counts: "a:b:3" gives node "a:b" and index 3. Without a colon, index and
    // useIndex keep the values that the caller put in.
    const size_t colon = node.rfind(':');
    if (colon != std::string::npos) {
        const long v = std::strtol(node.c_str() + colon + 1, nullptr, 10);
        // Limited before the narrowing, since a long can be wider than an int. Text without digits
        // after the colon reads as 0.
        index = v > 1000000000L ? 1000000000 : v < -1000000000L ? -1000000000 : int(v);
        // Set even for index 0, so "name:0" asks for index 0 explicitly while a plain name may ask
        // for none.
        useIndex = 1;
        node.resize(colon);
    }
    return node;
}

// Asks a node for its material and pushes it.
GR_MaterialSource *applyNodeMaterial(GR_Render *r, GR_MaterialSource *node, const GR_DisplayOption *dopt,
                            float time, RE_OGLMaterial **out, int useIndex, int index)
{
    if (!node)
        return nullptr;
    RE_OGLMaterial *m = node->getRenderMaterial(time, showTextures(dopt), useIndex, &index, -1);
    // Null means that nothing was pushed and that out was not written. A node returned means
    // exactly one material was pushed, which the caller has to pop.
    if (!m)
        return nullptr;
    if (out)
        *out = m;
    r->pushMaterial(m);
    return node;
}

} // namespace

GR_MaterialSource *GRlookupMaterial(GR_Render *r, const char *name, const GR_DisplayOption *dopt,
                           float time, RE_OGLMaterial **out, int index,
                           GR_MaterialNodeCache *nodes)
{
    if (!name)
        return nullptr;
    // An index of 0 from the caller counts as no index. A suffix in the name overrides both values
    // in the next step.
    int useIndex = index != 0;
    const std::string nodeName = splitMaterialName(name, index, useIndex);
    GR_MaterialSource *node;
    if (nodes) {
        auto found = nodes->find(nodeName);
        // A search that finds nothing is stored as null as well, so a missing name is not searched
        // for again through the same cache.
        node = found != nodes->end() ? found->second
                                     : ((*nodes)[nodeName] = findMaterialNode(nodeName.c_str()));
    } else {
        node = findMaterialNode(nodeName.c_str());
    }
    return applyNodeMaterial(r, node, dopt, time, out, useIndex, index);
}

void GR_DetailRender::drawPrimitiveShaded(GEO_Primitive *prim, GR_Render *r,
                                          const GU_DisplayAttribOffsets *offsets,
                                          GR_DisplayOption *dopt, float lod, int &counter)
{
    if (myMaterialSource && prim->getVertexCount() > 0) {
        int index = GRmaterialIndex(prim, offsets);
        // Neighbouring primitives often share an index, so the material changes only when the
        // index does. The new index is kept even if the node gives no material, and is then not
        // asked for again until it changes.
        if (index != myMaterialIndex) {
            myMaterialIndex = index;
            RE_OGLMaterial *m = myMaterialSource->getRenderMaterial(
                myMaterialTime, showTextures(dopt), 1, &index, -1);
            if (m) {
                // Replaces the material on top of the stack, so one must already have been pushed
                // when myMaterialSource is set. The depth of the stack does not change.
                r->popMaterial();
                r->pushMaterial(m);
            }
        }
    }
    const GR_PrimDrawer *d = findDrawer(prim->getTypeId());
    if (!d)
        return;
    // The counter is passed by reference through a whole pass, so thinning runs across primitives
    // and does not start afresh with each one.
    if (d->thinned && !GRthinningTest(dopt, counter))
        return;
    if (d->shaded)
        d->shaded(prim, r, offsets, dopt, lod, counter);
}

namespace {

// The skips the list and material passes share: outside the display
// options' highlight group, in the highlighted or excluded group, or of a
// type outside the mask.
bool skipShaded(const GEO_Primitive *prim, const GR_DisplayOption *dopt,
                const GB_PrimitiveGroup *hi, const GB_PrimitiveGroup *ex)
{
    // Without a group in the options nothing is left out on its account. Highlighted primitives
    // are skipped because drawPrimitivesShaded draws them in a pass of their own.
    return (dopt->group && !dopt->group->contains(prim)) || GRinGroup(hi, prim) ||
           GRinGroup(ex, prim) || !GRtypeInMask(dopt, prim);
}

} // namespace

int GR_DetailRender::drawPrimitiveListShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                             const GU_DisplayAttribOffsets *offsets, float lod,
                                             const GB_PrimitiveGroup *hi,
                                             const GB_PrimitiveGroup *ex, int skipNamedMaterials,
                                             int transparent, int &counter)
{
    GRsetVertexFuncs(r->skipRepeatedColors(), *offsets);
    int held = 0;
    const int transp = showTransparency(dopt);
    // Goes from the last primitive to the first. Testing before decrementing lets the unsigned
    // index end properly at 0 and handles an empty detail.
    for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
        GEO_Primitive *prim = gdp->primitive(i);
        if (skipShaded(prim, dopt, hi, ex))
            continue;
        // The first transparency pass leaves these for the second and reports it through the
        // return value.
        if (transp && dopt->transparentPass == 1 && (offsets->primAlpha >= 0 || transparent)) {
            held = 1;
            continue;
        }
        // The second pass skips a primitive when nothing can make it transparent: no primitive
        // alpha, no point alpha and no transparent material in force.
        if (transp && dopt->transparentPass == 2 && offsets->primAlpha < 0 &&
            offsets->pointAlpha < 0 && !transparent)
            continue;
        // Primitives with a material value of 0 or more are left to drawMaterialLayers, which
        // drawPrimitivesShaded runs right after this.
        if (skipNamedMaterials && offsets->primMat >= 0 && materialValue(prim, offsets) >= 0)
            continue;
        GRprimitiveLod(prim, offsets, lod);
        const float alpha = GRsetPrimitiveShadedColor(prim, dopt, offsets, r);
        drawPrimitiveShaded(prim, r, offsets, dopt, lod, counter);
        endShadedColor(r, offsets, alpha);
    }
    return held;
}

int GR_DetailRender::drawMaterialLayers(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                        const GU_DisplayAttribOffsets *offsets, float lod,
                                        const GB_PrimitiveGroup *hi,
                                        const GB_PrimitiveGroup *ex, float time, int &counter)
{
    UT_PatternList patterns(theMaxLayers);
    // A private copy, because the texture offsets move on with each layer while the caller's must
    // stay at the first.
    GU_DisplayAttribOffsets layer = *offsets;
    GRsetVertexFuncs(r->skipRepeatedColors(), layer);
    // Nodes found by name in this call: each name is looked up once.
    GR_MaterialNodeCache nodes;
    int held = 0;
    // Tells whether a material of this pass is on the stack. It outlives the primitive: the last
    // material stays until the next layer or the end of the loop.
    int pushed = 0;
    int transparentLayer = 0;
    for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
        GEO_Primitive *prim = gdp->primitive(i);
        if (skipShaded(prim, dopt, hi, ex))
            continue;
        GRprimitiveLod(prim, offsets, lod);
        const char *name = materialName(prim, offsets);
        if (!name)
            continue;
        int n = patterns.expand(name, nullptr);
        // Keeps k within the names that the list can hold when a pattern matches more than
        // theMaxLayers nodes.
        if (n > theMaxLayers)
            n = theMaxLayers;
        if (n < 1)
            continue;
        // Layer k of every primitive reads texture-coordinate layer k
        // modulo the layer count: each primitive starts at the first.
        layer.pointUv = offsets->pointUv;
        layer.vertexUv = offsets->vertexUv;
        const int savedDepth = r->getDepthFunc();
        // Later layers lie at exactly the depth of the first, and a strict less-than test would
        // reject them. A single layer keeps the current function.
        if (n > 1)
            r->setDepthFunc(theDepthLessEqual);
        for (int k = 0; k < n; k++) {
            // From the second layer on, the same primitive is drawn again with another texture
            // layer, so its caches are marked dirty first.
            if (k > 0 && gdp->primitiveCachesEnabled())
                gdp->markCachesDirty(1);
            // Only a material this pass pushed is popped.
            if (pushed) {
                r->popMaterial();
                pushed = 0;
            }
            // Read through the layer's own offsets, so each texture layer can carry a different
            // material index in its third coordinate.
            const int index = GRmaterialIndex(prim, &layer);
            if (GR_MaterialSource *node =
                    GRlookupMaterial(r, patterns.getName(k), dopt, time, nullptr, index, &nodes)) {
                pushed = 1;
                transparentLayer = showTransparency(dopt) && node->isTransparent();
            }
            // A transparent layer waits for the second pass and an opaque one is drawn in the
            // first. The test is made layer by layer, so one primitive can have layers in both
            // passes.
            if (transparentLayer && dopt->transparentPass == 1) {
                held = 1;
            } else if (!transparentLayer && dopt->transparentPass == 2) {
            } else {
                if (transparentLayer)
                    r->setAlphaTest(1);
                const float alpha = GRsetPrimitiveShadedColor(prim, dopt, &layer, r);
                drawPrimitiveShaded(prim, r, &layer, dopt, lod, counter);
                endShadedColor(r, &layer, alpha);
                if (transparentLayer)
                    r->setAlphaTest(0);
            }
            // Moves on even when the layer was held back or skipped, which keeps materials and
            // coordinates in step. Three materials over two coordinate layers read layers 0, 1 and
            // 0.
            layer.pointUv = nextLayer(layer.pointUv, offsets->pointUv, offsets->pointUvLayers);
            layer.vertexUv = nextLayer(layer.vertexUv, offsets->vertexUv, offsets->vertexUvLayers);
        }
        if (n > 1)
            r->setDepthFunc(savedDepth);
    }
    // Pops the material left by the last layer drawn, so the stack leaves as deep as it came.
    if (pushed)
        r->popMaterial();
    return held;
}

int GR_DetailRender::drawPrimitivesShaded(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                          GU_DisplayAttribOffsets *offsets,
                                          const UT_Color &highlightColour, float lod,
                                          const GB_PrimitiveGroup *hi,
                                          const GB_PrimitiveGroup *ex, float time,
                                          int transparent)
{
    // Written into the caller's offsets, so everything drawn below uses the computed normals, and
    // so does the caller afterwards.
    if (offsets->pointN < 0)
        offsets->pointN = gdp->computeNormals(1, nullptr, UTgetInterrupt());
    const int fillOnly = dopt->fillOnly != 0;
    const int savedPositionOnly = GRgetPositionOnly();
    if (fillOnly) {
        // The fill needs no per-vertex attributes beyond position. The previous setting is put
        // back at the end, as the switch is shared with other drawing.
        GRsetPositionOnly(1);
        GRresetShadedVertexFunc();
    }
    const uint32_t allTypes = 0xFFFFFFFFu;
    int held = 0;
    int counter = 0;
    if (dopt->wordA & 2u) {
        GR_HullFieldScope hulls(dopt, 2);
        if (dopt->group) {
            // In a fill the colour was set by the caller and must stay in force, so no template
            // colour is pushed over it.
            if (!fillOnly) {
                r->pushColor();
                r->setColor(dopt->color(GR_TEMPLATE), 1.0f);
                GRsetVertexFuncs(r->skipRepeatedColors(), *offsets);
            }
            for (unsigned i = gdp->numPrimitives(); i-- > 0;) {
                GEO_Primitive *prim = gdp->primitive(i);
                if (!dopt->group->contains(prim) || GRinGroup(hi, prim) || GRinGroup(ex, prim) ||
                    !GRtypeInMask(dopt, prim))
                    continue;
                float plod = lod;
                GRprimitiveLod(prim, offsets, plod);
                drawPrimitiveShaded(prim, r, offsets, dopt, plod, counter);
            }
            if (!fillOnly)
                r->popColor();
        }
        // Without a material attribute, or in a fill, one pass covers all. Otherwise the sign of
        // the material value splits the primitives between the two calls below, and both may
        // report held ones.
        if (offsets->primMat < 0 || fillOnly) {
            held |= drawPrimitiveListShaded(gdp, r, dopt, offsets, lod, hi, ex, 0, transparent,
                                            counter);
        } else {
            held |= drawPrimitiveListShaded(gdp, r, dopt, offsets, lod, hi, ex, 1, transparent,
                                            counter);
            held |= drawMaterialLayers(gdp, r, dopt, offsets, lod, hi, ex, time, counter);
        }
    }

    drawLodMeshShaded(gdp, r, dopt, lod, offsets, time);
    // Metaball surfaces; in the hidden-line fill they fill too, so that
    // they hide the lines behind them.
    if (dopt->primMask & GR_META_TYPES)
        GRdrawMetaShaded(gdp, r, dopt, offsets, lod);

    // Highlighted primitives were skipped above and are drawn here in one colour. Nothing in this
    // pass is held back for transparency.
    if (hi && (dopt->wordA & 1u)) {
        GR_HighlightPassScope scope(dopt, offsets);
        if (!fillOnly) {
            r->enableColorMaterial();
            r->pushColor();
            r->setColor(highlightColour, 1.0f);
            GRsetVertexFuncs(r->skipRepeatedColors(), *offsets);
        }
        const GB_ElementList &list = gdp->primitiveList();
        // Walks only the members of the group, not the whole detail, so the cost follows the size
        // of the highlight.
        for (GB_Element *e = list.head(hi); e; e = list.next(e, hi)) {
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            if (dopt->primMask != allTypes && !GRtypeInMask(dopt, prim))
                continue;
            if (GRinGroup(ex, prim))
                continue;
            GRprimitiveLod(prim, offsets, lod);
            drawPrimitiveShaded(prim, r, offsets, dopt, lod, counter);
        }
        if (!fillOnly) {
            r->popColor();
            r->disableColorMaterial();
        }
    }
    if (fillOnly)
        GRsetPositionOnly(savedPositionOnly);
    // Nonzero when a primitive or layer was held back, so the caller can tell that a pass with
    // transparentPass 2 has something to draw.
    return held;
}

void GR_DetailRender::drawHiddenLineFill(GU_Detail *gdp, GR_Render *r, GR_DisplayOption *dopt,
                                         float lod)
{
    GU_DisplayAttribOffsets offsets;
    offsets.update(gdp, 1);
    UT_Color fill(UT_Color::RGB, 0.3f, 0.3f, 0.3f);
    // Stays true only while the ghost fill has found no material colour. The primitives' own
    // colours are then allowed in further down.
    bool grey = false;
    if (dopt->wordB & GR_B_GHOST_FILL) {
        grey = true;
        if (offsets.matAttrib && offsets.matAttrib->getIndexSize() > 0) {
            UT_PatternList names(3);
            // The first name as a whole names the node (no material index
            // is split off), and its material is asked for without one.
            if (names.expand(offsets.matAttrib->getIndexString(0), nullptr) > 0) {
                int index = 0;
                if (GR_MaterialSource *source = findMaterialNode(names.getName(0))) {
                    // Asks at time 0, without textures and without an index, since only the plain
                    // diffuse colour is wanted.
                    if (RE_OGLMaterial *m = source->getRenderMaterial(0.0f, 0, 0, &index, -1)) {
                        const float *d = m->getDiffuse();
                        fill = UT_Color(UT_Color::RGB, d[0], d[1], d[2]);
                        grey = false;
                    }
                }
            }
        }
    } else {
        // Surfaces filled in the background colour cannot be seen themselves but still write
        // depth, which is what hides the lines behind them.
        fill = dopt->color(GR_BACKGROUND);
    }
    r->pushColor();
    r->setColor(fill, 1.0f);
    GU_DisplayAttribOffsets fillOffsets;
    // An offset of -1 means that the attribute is absent, so level-of-detail attributes do not
    // alter the fill.
    fillOffsets.detailLod = fillOffsets.primLod = fillOffsets.pointV = -1;
    // Capture tubes are regions, not surfaces: they hide nothing.
    fillOffsets.primTubeCapt = offsets.primTubeCapt;
    // Passed on if the detail has normals; if it is negative, drawPrimitivesShaded computes them.
    fillOffsets.pointN = offsets.pointN;
    if (grey)
        fillOffsets.primCd = offsets.primCd;
    const int savedFill = dopt->fillOnly;
    // The display options are shared with the caller, so the flag is set just for this call and
    // put back right after it.
    dopt->fillOnly = 1;
    const UT_Color black(UT_Color::RGB, 0, 0, 0);
    // No highlight group is given, so the black highlight colour is not used and only the excluded
    // group is left out. The held result can be ignored, since this pass is drawn once.
    drawPrimitivesShaded(gdp, r, dopt, &fillOffsets, black, lod, nullptr, myExcluded, 0.0f, 0);
    dopt->fillOnly = savedFill;
    r->popColor();
}
