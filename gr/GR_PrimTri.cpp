// Triangle fan and strip drawing in the four passes. An outline draws each
// triangle that passes the thinning test as one closed line strip, leaving
// out the edge it shares with the triangle before it when that one was
// drawn; the filled forms send the whole primitive as one GL fan or strip.
#include "gr/GR_Prims.h"

#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"

namespace {

// The fewest vertices a drawable fan or strip has.
const int theMinVertices = 3;

void triOutline(const GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                const GR_DisplayOption *dopt, int &counter, GR_VertexFunc emit, int fan)
{
    const int n = prim->getVertexCount();
    if (n < theMinVertices)
        return;
    RE_OGLRender *ogl = r->ogl();
    auto send = [&](int i) { emit(ogl, &prim->getVertex(unsigned(i)), offsets); };
    bool before = false;
    if (GRthinningTest(dopt, counter)) {
        r->beginLine();
        send(0);
        send(1);
        send(2);
        send(0);
        r->endLine();
        before = true;
    }
    for (int i = 3; i < n; i++) {
        if (!GRthinningTest(dopt, counter)) {
            before = false;
            continue;
        }
        // Fan (V0, V(i-1), V(i)) as V0, V(i), V(i-1); strip (V(i-2),
        // V(i-1), V(i)) as V(i-1), V(i), V(i-2); closed by the last vertex
        // first when the triangle before, which holds that edge, was not
        // drawn.
        const int first = fan ? 0 : i - 1;
        const int last = fan ? i - 1 : i - 2;
        r->beginLine();
        if (!before)
            send(last);
        send(first);
        send(i);
        send(last);
        r->endLine();
        before = true;
    }
}

void triFill(const GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
             GR_VertexFunc emit, int fan)
{
    const int n = prim->getVertexCount();
    RE_OGLRender *ogl = r->ogl();
    auto send = [&](int i) { emit(ogl, &prim->getVertex(unsigned(i)), offsets); };
    if (fan) {
        r->beginTriangleFan();
        send(0);
        for (int i = n - 1; i >= 1; i--)
            send(i);
        r->endTriangleFan();
    } else {
        r->beginTriangleStrip();
        for (int i = 0; i < n; i++)
            send(i);
        r->endTriangleStrip();
    }
}

// The filled drawing; for picking (pick set) positions alone, without
// colours.
void drawShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                GR_DisplayOption *dopt, int &counter, int fan, bool pick = false)
{
    if (prim->getVertexCount() < theMinVertices)
        return;
    if (offsets->pointN < 0 && !dopt->fillOnly) {
        triOutline(prim, r, offsets, dopt, counter,
                   pick ? GRsendPosition : GRgetColorVertexFunc(), fan);
        return;
    }
    if (!GRthinningTest(dopt, counter))
        return;
    const int material = !pick && GRwantsColorMaterial(offsets, 0);
    if (material)
        r->enableColorMaterial();
    triFill(prim, r, offsets, pick ? GRsendPosition : GRgetShadedVertexFunc(), fan);
    if (material)
        r->disableColorMaterial();
}

void pickWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
              GR_DisplayOption *dopt, int &counter, int fan)
{
    if (prim->getVertexCount() < theMinVertices)
        return;
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            triOutline(prim, r, offsets, dopt, counter, GRsendPosition, fan);
        });
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
}

void pickShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                GR_DisplayOption *dopt, int &counter, int fan)
{
    // Shaded views pick no edges of fans and strips.
    if (prim->getVertexCount() < theMinVertices || (dopt->pickMask & GR_PICK_EDGES))
        return;
    GRpickNormal(prim, r, dopt, GR_PICK_PRIM_NORMALS);
    if (!(dopt->pickMask & GR_PICK_PRIMS))
        return;
    GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()),
                [&] { drawShaded(prim, r, offsets, dopt, counter, fan, true); });
}

} // namespace

void GRdrawTriFanWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float, int &counter)
{
    triOutline(prim, r, offsets, dopt, counter, GRgetColorVertexFunc(), 1);
}

void GRdrawTriStripWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                        GR_DisplayOption *dopt, float, int &counter)
{
    triOutline(prim, r, offsets, dopt, counter, GRgetColorVertexFunc(), 0);
}

void GRdrawTriFanShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                        GR_DisplayOption *dopt, float, int &counter)
{
    drawShaded(prim, r, offsets, dopt, counter, 1);
}

void GRdrawTriStripShaded(GEO_Primitive *prim, GR_Render *r,
                          const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt, float,
                          int &counter)
{
    drawShaded(prim, r, offsets, dopt, counter, 0);
}

void GRpickTriFanWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float, int &counter)
{
    pickWire(prim, r, offsets, dopt, counter, 1);
}

void GRpickTriStripWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                        GR_DisplayOption *dopt, float, int &counter)
{
    pickWire(prim, r, offsets, dopt, counter, 0);
}

void GRpickTriFanShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                        GR_DisplayOption *dopt, float, int &counter)
{
    pickShaded(prim, r, offsets, dopt, counter, 1);
}

void GRpickTriStripShaded(GEO_Primitive *prim, GR_Render *r,
                          const GU_DisplayAttribOffsets *offsets, GR_DisplayOption *dopt, float,
                          int &counter)
{
    pickShaded(prim, r, offsets, dopt, counter, 0);
}
