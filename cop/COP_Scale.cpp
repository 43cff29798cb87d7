#include "cop/COP_Scale.h"

#include <algorithm>
#include <cmath>

#include "cop/COP_Sizes.h"
#include "img/IMG_Raster.h"
#include "math/UT_FilterKernel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the scale operator's parameters from "scale".
enum ScaleParm {
    SCALE_FACTORS = 0,
    SCALE_PIXELS = 1,
    SCALE_RESPIXELS = 2,
    SCALE_FILTERED = 3,
    SCALE_INPLACE = 4
};

// The filter menu: no filter, box, then the image library's filters by
// their identifiers; an item's index is the filter stored in the request.
void scaleFilterMenu(void *, PRM_Name *items, int max, int, int)
{
    int n = 0;
    auto add = [&](const char *token, const char *label) {
        if (n < max) {
            items[n].setToken(token);
            items[n].setLabel(label);
            n++;
        }
    };
    add("off", "No filter");
    add("on", "Box");
    for (int type = UT_FILTER_GAUSS; type < UT_FILTER_COUNT; type++)
        add(UTgetFilterName(type), UTgetFilterLabel(type));
    items[n].setToken(nullptr);
    items[n].setLabel(nullptr);
}

PRM_Template *scaleTemplates()
{
    static PRM_Name pixels("pixels", "Pixels");
    static PRM_Name respixels("respixels", "Pixel Resolution");
    static PRM_Name filtered("filtered", "Filter");
    static PRM_Name inplace("inplace", "In Place");
    static PRM_Default folders[2] = {PRM_Default(5, "Scale"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default halves[2] = {PRM_Default(0.5f), PRM_Default(0.5f)};
    static PRM_Range scaleRange(PRM_RANGE_HARD, 0.0001f, PRM_RANGE_UI,
                                2.0f);
    static PRM_ChoiceList filterMenu(PRM_CHOICELIST_SINGLE, scaleFilterMenu);
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 2, &PRMscaleName, halves, nullptr,
                     &scaleRange),
        PRM_Template(PRM_WORD_INT, 1, &pixels, PRMzeroDefaults),
        PRM_Template(PRM_WORD_INT, 2, &respixels, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &filtered, PRMoneDefaults, &filterMenu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &inplace, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

int scaleSeverity(COP_Node *node)
{
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

void scaleInputFailed(COP_Node *input)
{
    UTaddError("COP", COP_ERR_INPUT_COOK,
               input->getName().buffer() ? input->getName().buffer() : "");
}

// trunc(side / factor) kept inside 1..limit; a factor that is not a
// positive number leaves the limit.
int unscaledSide(int side, double factor, int limit)
{
    const double v = double(side) / factor;
    int s = limit;
    if (factor > 0 && v < double(limit))
        s = int(v);
    return std::max(1, s);
}

} // namespace

OP_TemplateChain *COP_Scale::getTemplateChain()
{
    static OP_TemplateChain link = {scaleTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Scale::construct(OP_Network *net, const char *name,
                              OP_OperatorType *type)
{
    return new COP_Scale(net, name, type);
}

COP_Scale::COP_Scale(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myScaleIndex(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myScaleIndex = pl->getParmIndex("scale");
}

void COP_Scale::factors(float time, double &sx, double &sy)
{
    sx = sy = 1.0;
    if (myScaleIndex < 0)
        return;
    sx = evalFloat(myScaleIndex + SCALE_FACTORS, 0, time);
    sy = evalFloat(myScaleIndex + SCALE_FACTORS, 1, time);
}

void COP_Scale::computeResolution(OP_Context &ctx)
{
    ctx.deep = (int16_t)getRasterDepth();
    COP_Node *input = copInput(0);
    if (!input) {
        ctx.xres = ctx.yres = 0;
        return;
    }
    // The answer at a time holds until the next change; the inputs below
    // are asked from the far end first.
    if (resolutionFromMemo(ctx))
        return;
    resolveInputsBelow(ctx);
    // An input already answering a resolution query leaves the request's
    // own values.
    OP_Context c(ctx);
    if (!input->getResolutionGuard()) {
        input->setResolutionGuard(1);
        input->computeResolution(c);
        input->setResolutionGuard(0);
    }
    double sx, sy;
    factors(ctx.time, sx, sy);
    ctx.xres = (int16_t)COPscaledSide(sx, c.xres);
    ctx.yres = (int16_t)COPscaledSide(sy, c.yres);
    rememberResolution(ctx);
}

int COP_Scale::cookMyRaster(OP_Context &ctx)
{
    if (!copInput(0) || myScaleIndex < 0)
        return scaleSeverity(this);
    int filter = evalInt(myScaleIndex + SCALE_FILTERED, 0, ctx.time);
    filter = std::min(std::max(filter, 0), UT_FILTER_COUNT - 1);
    const bool changedFilter = ctx.filter != filter;
    ctx.filter = filter;
    // Asked with another filter, the image made with this node's filter
    // may be cached already.
    if (!ctx.data && changedFilter && findCachedData(ctx))
        return scaleSeverity(this);
    if (evalInt(myScaleIndex + SCALE_INPLACE, 0, ctx.time))
        return cookInPlace(ctx);
    return COP_UnarySimple::cookMyRaster(ctx);
}

int COP_Scale::cookInPlace(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input)
        return scaleSeverity(this);
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    const int W = ctx.xres, F = COPfullHeight(ctx);

    if (below || above) {
        // A band is cut from the full image, made (and cached) first.
        OP_Context full(ctx); // no destination
        full.yres = (int16_t)F;
        COPsetBand(full, 0, 0);
        ensureCacheSize(2);
        IMG_Raster *image = static_cast<IMG_Raster *>(findCachedData(full));
        if (!image) {
            cookInPlace(full);
            image = static_cast<IMG_Raster *>(findCachedData(full));
        }
        if (!image) {
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
            return scaleSeverity(this);
        }
        IMG_Raster *band = cutImage(full, image, dest, below, above, 0);
        if (band && !dest) {
            band->setBand(below, above);
            storeCookedRaster(band, ctx);
        }
        return scaleSeverity(this);
    }

    OP_Context ic = COPinputRequest(this, ctx, 0);
    COPsetBand(ic, 0, 0);
    OP_Context own(ic);
    input->getResolution(own);
    double sx, sy;
    factors(ctx.time, sx, sy);
    ic.xres = (int16_t)unscaledSide(W, sx, own.xres);
    ic.yres = (int16_t)unscaledSide(F, sy, own.yres);
    IMG_Raster *image = nullptr;
    if (input->cook(ic))
        image = static_cast<IMG_Raster *>(input->findCachedData(ic));
    if (!image) {
        scaleInputFailed(input);
        return scaleSeverity(this);
    }
    if (input->flags().timeDependent) {
        ctx.flags |= OP_CONTEXT_TIMEDEP;
        flags().timeDependent = 1;
    }
    const int depth = ctx.deep != 0 ? 1 : 0;
    // Every filter, the box included, resamples through the raster's own
    // resizing: its single-precision passes decide the rounding, so a
    // 16-bit image halved here matches one resized anywhere else.
    if (dest) {
        dest->setDepth(depth);
        // A refused resize leaves the destination's former pixels: the
        // cook fails rather than hand them on as the scaled image.
        if (!dest->resize(image, short(W), short(F), ctx.filter, 0.0f,
                          ctx.filter, 0.0f)) {
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
            return scaleSeverity(this);
        }
        storeCookedRaster(nullptr, ctx);
        return scaleSeverity(this);
    }
    IMG_Raster *copy = static_cast<IMG_Raster *>(input->stealCookedData(image));
    if (!copy) {
        scaleInputFailed(input);
        return scaleSeverity(this);
    }
    copy->setDepth(depth);
    copy->resize(short(W), short(F), ctx.filter);
    if (copy->getXres() != W || copy->getYres() != F) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        deleteRaster(copy);
        return scaleSeverity(this);
    }
    copy->setBand(0, 0);
    storeCookedRaster(copy, ctx);
    return scaleSeverity(this);
}
