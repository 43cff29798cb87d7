// Edge and breakpoint selections drawn over the geometry: thick lines with
// a glyph at each edge's first point, glyphs at the breakpoints, in the
// selected-primitive colour. The filled views draw them unlit and with a
// less-or-equal depth test so that they show on the surfaces they lie on.
#include "gr/GR_Overlay.h"

#include "geo/GEO_SplineSurface.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/select/GU_EdgeSelection.h"

namespace {

const char theEdgeGlyph = 1;
const char theBreakpointOverlayGlyph = 8;
const float theEdgeWidth = 1.5f;
const int theDepthLessEqual = 3;

// Gives the kind to draw, or -1 for no selection, for a clear low restrict bit and for all other
// kinds. Callers test the sign only, so both kinds handled here have to be non-negative.
int overlayKind(const GU_Selection *sel, const GR_DisplayOption *dopt)
{
    if (!sel || !(dopt->wordA & 1u))
        return -1;
    const int kind = sel->getType();
    return kind == GU_SELECT_EDGE || kind == GU_SELECT_BREAKPOINT ? kind : -1;
}

void drawKind(const GU_Selection *sel, int kind, GR_Render *r, const GR_DisplayOption *dopt)
{
    // Anything but an edge selection is taken for breakpoints, so kind must come from overlayKind
    // and not be -1.
    if (kind == GU_SELECT_EDGE)
        GRdrawSelectedEdges(sel, r, dopt);
    else
        GRdrawSelectedBreakpoints(sel, r, dopt);
}

} // namespace

void GRdrawSelectedEdges(const GU_Selection *sel, GR_Render *r, const GR_DisplayOption *dopt)
{
    // The cast gives null for a null selection and for one of another kind, so a direct call with
    // either draws nothing and leaves the render state alone.
    const GU_EdgeSelection *edges = dynamic_cast<const GU_EdgeSelection *>(sel);
    if (!edges)
        return;
    r->pushColor();
    r->setColor(dopt->color(GR_SELECTED_PRIM), 1.0f);
    // Line width and colour are popped in reverse order after the loop; an exit from within the
    // loop would have to pop both.
    r->pushLineWidth(theEdgeWidth);
    r->setFont(r->findFont("Symbol", 8.0f));
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    for (const GEO_Edge *e = edges->head(); e; e = static_cast<const GEO_Edge *>(e->next())) {
        // An edge that lacks an end point gets neither line nor glyph, and the walk goes on with
        // the next one.
        if (!e->p0() || !e->p1())
            continue;
        const UT_Vector4 &a = e->p0()->getPos(), &b = e->p1()->getPos();
        const float pa[3] = {a.x(), a.y(), a.z()}, pb[3] = {b.x(), b.y(), b.z()};
        r->beginLine();
        sink->vertex3fv(pa);
        sink->vertex3fv(pb);
        r->endLine();
        // The glyph is placed after endLine, since GL accepts no raster position between the begin
        // and end of a primitive.
        r->setTextPosition3f(pa[0], pa[1], pa[2]);
        r->putChar(theEdgeGlyph);
    }
    r->popLineWidth();
    r->popColor();
}

void GRdrawSelectedBreakpoints(const GU_Selection *sel, GR_Render *r,
                               const GR_DisplayOption *dopt)
{
    const GU_BreakpointSelection *bps = dynamic_cast<const GU_BreakpointSelection *>(sel);
    if (!bps)
        return;
    r->pushColor();
    r->setColor(dopt->color(GR_SELECTED_PRIM), 1.0f);
    r->setFont(r->findFont("Symbol", 3.0f));
    for (const GEO_Breakpoint *b = bps->head(); b;
         b = static_cast<const GEO_Breakpoint *>(b->next())) {
        UT_Vector4 p;
        // A negative result means that the breakpoint has no position to draw at, so p is not
        // used.
        if (b->evaluate(p) < 0)
            continue;
        r->setTextPosition3f(p.x(), p.y(), p.z());
        r->putChar(theBreakpointOverlayGlyph);
    }
    r->popColor();
}

void GRdrawSelectionOverlay(const GU_Selection *sel, GR_Render *r, const GR_DisplayOption *dopt)
{
    const int kind = overlayKind(sel, dopt);
    if (kind >= 0)
        drawKind(sel, kind, r, dopt);
}

void GRdrawSelectionOverlayShaded(const GU_Selection *sel, GR_Render *r,
                                  const GR_DisplayOption *dopt)
{
    const int kind = overlayKind(sel, dopt);
    // Leaves before any state is changed, so the settings below are always paired.
    if (kind < 0)
        return;
    r->allowLighting(0);
    // Only the depth function is read and put back; lighting is simply allowed again on leaving,
    // whatever it was before.
    const int depth = r->getDepthFunc();
    r->setDepthFunc(theDepthLessEqual);
    drawKind(sel, kind, r, dopt);
    r->setDepthFunc(depth);
    r->allowLighting(1);
}
