// Metaball surfaces: the detail's meta primitives polygonised into a
// separate polygon detail (the detail's own tessellation cache, or one
// shared cache) and drawn through the detail drawing with a private set of
// display options that carries only the caller's colours.
#include "gr/GR_Meta.h"

#include <memory>

#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/cache/GU_DisplayCache.h"
#include "gu/cache/GU_TessCache.h"
#include "util/UT_Interrupt.h"

namespace {

std::unique_ptr<GU_TessCache> theSharedTess;
std::unique_ptr<GR_DisplayOption> thePrivateOption;
// Drawing a polygonised surface goes through the detail drawing, which
// does not come back here: its detail holds no meta primitives.
int theDrawing = 0;

GR_DisplayOption &privateOption(const GR_DisplayOption *dopt)
{
    if (!thePrivateOption)
        thePrivateOption.reset(new GR_DisplayOption);
    thePrivateOption->copyColors(*dopt);
    return *thePrivateOption;
}

int hasMeta(const GU_Detail *gdp)
{
    return gdp && gdp->primitives().head(GR_META_TYPES) != nullptr;
}

class DrawingScope {
public:
    DrawingScope() { theDrawing++; }
    ~DrawingScope() { theDrawing--; }
    DrawingScope(const DrawingScope &) = delete;
    DrawingScope &operator=(const DrawingScope &) = delete;
};

// The polygon detail to draw in a mode, or null when there is nothing.
GU_Detail *polygons(GU_Detail *gdp, const GU_DisplayAttribOffsets *settings, float lod, int mode)
{
    if (theDrawing || !hasMeta(gdp))
        return nullptr;
    GU_TessCache *tess = GRgetMetaTessellation(gdp, settings, lod, mode);
    if (!tess || tess->detail().numPrimitives() == 0)
        return nullptr;
    return &tess->detail();
}

void wire(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
          const GU_DisplayAttribOffsets *settings, float lod, int mode, int hiddenLine)
{
    if (GRhullsOnly(dopt))
        return;
    GU_Detail *poly = polygons(gdp, settings, lod, mode);
    if (!poly)
        return;
    GR_DisplayOption &own = privateOption(dopt);
    DrawingScope scope;
    GR_DetailRender dr;
    dr.drawWire(poly, r, lod, &own, hiddenLine, 1, GR_Highlight());
}

} // namespace

GU_TessCache *GRgetMetaTessellation(GU_Detail *gdp, const GU_DisplayAttribOffsets *settings,
                                    float lod, int mode)
{
    GU_DisplayCacheParms request;
    request.lod = lod;
    request.mode = mode;
    request.offsets = settings;
    // Drawing answers to the process's interrupt (and through it to the
    // frame's budget).
    request.interrupt = UTgetInterrupt();
    if (gdp->primitiveCachesEnabled()) {
        gdp->tesselate(request);
        return gdp->getMetaCache();
    }
    GU_TessCache *own = gdp->getMetaCache();
    if (own && own->isValid() && own->mode() == mode)
        return own;
    if (!theSharedTess)
        theSharedTess.reset(new GU_TessCache);
    theSharedTess->markDirty();
    request.detail = gdp;
    request.primitive = nullptr;
    theSharedTess->update(request);
    return theSharedTess.get();
}

void GRdrawMetaWire(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                    const GU_DisplayAttribOffsets *settings, float lod, int hiddenLine)
{
    wire(gdp, r, dopt, settings, lod, GU_TessCache::MODE_WIRE, hiddenLine);
}

void GRdrawMetaWireShadedMode(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                              const GU_DisplayAttribOffsets *settings, float lod,
                              int hiddenLine)
{
    wire(gdp, r, dopt, settings, lod, GU_TessCache::MODE_SHADED, hiddenLine);
}

void GRdrawMetaShaded(GU_Detail *gdp, GR_Render *r, const GR_DisplayOption *dopt,
                      const GU_DisplayAttribOffsets *settings, float lod)
{
    if (GRhullsOnly(dopt))
        return;
    GU_Detail *poly = polygons(gdp, settings, lod, GU_TessCache::MODE_SHADED);
    if (!poly)
        return;
    GR_DisplayOption &own = privateOption(dopt);
    DrawingScope scope;
    GR_DetailRender dr;
    if (dopt->fillOnly) {
        dr.drawHiddenLineFill(poly, r, &own, lod);
        return;
    }
    GU_DisplayAttribOffsets offsets;
    offsets.update(poly, 1);
    if (offsets.pointN < 0)
        offsets.pointN = poly->computeNormals(1, nullptr, UTgetInterrupt());
    dr.drawPrimitivesShaded(poly, r, &own, &offsets, UT_Color(UT_Color::RGB, 1, 1, 1), lod,
                            nullptr, nullptr, 0.0f, 0);
}

void GRresetMetaDrawing()
{
    theSharedTess.reset();
    thePrivateOption.reset();
}
