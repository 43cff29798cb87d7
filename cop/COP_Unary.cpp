/*
 * Holds the cooking paths shared by operators with one input. Each path builds a request for the
 * input with COPinputRequest(), gets its image, lets the derived class work through processImage()
 * or transformImage(), and stores the result unless errors reach error severity. Per-pixel types
 * handle a band like a full image; filter and geometric types need the whole input, so they build
 * and cache a full result and cut the band from it. A raster taken or created here must end up
 * either stored or deleted.
 */
#include "cop/COP_Unary.h"

#include "img/IMG_Raster.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "util/UT_ErrorManager.h"

namespace {

// Errors are raised globally, so they have to be moved into the node's own manager before its
// severity means anything.
int severityOf(COP_Node *node)
{
    node->stealGlobalErrors();
    return node->getErrorManager().getSeverity();
}

void inputFailed(COP_Node *input)
{
    UTaddError("COP", COP_ERR_INPUT_COOK,
               input->getName().buffer() ? input->getName().buffer() : "");
}

// Only ever sets the flags, on the request as well as on the node, so it cannot hide a dependence
// found earlier.
void carryTimeDependence(COP_Node *node, COP_Node *input, OP_Context &ctx)
{
    if (input->flags().timeDependent) {
        ctx.flags |= OP_CONTEXT_TIMEDEP;
        node->flags().timeDependent = 1;
    }
}

// Makes the request match the node in both directions. It is called just before storing, when the
// processing step has had its chance to change the node's flag.
void followNode(COP_Node *node, OP_Context &ctx)
{
    if (node->flags().timeDependent)
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    else
        ctx.flags &= ~OP_CONTEXT_TIMEDEP;
}

} // namespace

// withData tells whether the input may cook straight into ctx's destination; the geometric base
// passes 0 because it cannot work in place.
OP_Context COPinputRequest(COP_Node *node, const OP_Context &ctx,
                           int withData)
{
    OP_Context in(ctx); // destination and version cleared
    if (withData)
        in.copyDataFrom(ctx);
    in.type = OP_DATA_IMAGE;
    // The frame is mapped as a whole number and the result turned back into a whole frame, so the
    // input is asked for frames, not moments between them.
    in.time = COPtime(COPframeOf(node->mapFrame(float(COPframe(ctx.time)))));
    // With a shared destination the request must have that raster's depth. Without one, a deep of
    // 1 becomes -1, which still counts as set in the deep != 0 tests below.
    if (withData && ctx.data)
        in.deep = static_cast<IMG_Raster *>(ctx.data)->getDepth() == 1 ? 1
                                                                        : 0;
    else if (in.deep == 1)
        in.deep = -1;
    return in;
}

PRM_ChoiceList &COPresolutionMenu()
{
    static PRM_Name items[] = {
        PRM_Name("eighth", "1/8"),  PRM_Name("quarter", "1/4"),
        PRM_Name("half", "1/2"),    PRM_Name("natural", "Natural"),
        PRM_Name("two", "2 X"),     PRM_Name("three", "3 X"),
        PRM_Name("four", "4 X"),    PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

PRM_Range &COPrange10()
{
    static PRM_Range r(PRM_RANGE_UI, 0.0f, PRM_RANGE_UI, 10.0f);
    return r;
}

PRM_Range &COPrange2()
{
    static PRM_Range r(PRM_RANGE_UI, 0.0f, PRM_RANGE_UI, 2.0f);
    return r;
}

// Per-pixel base ------------------------------------------------------------

namespace {

// The per-pixel cook of one full request: the input cooked (straight into
// ctx's destination when there is one), its image taken, converted to the
// requested depth and processed in place. process answers whether the
// image is kept even when the node's errors reach error severity (an
// image the type left as it came); otherwise such errors drop it.
template <typename Process>
void cookPixelsFull(COP_Node *node, COP_Node *input, OP_Context &ic,
                    OP_Context &ctx, Process process)
{
    if (!input->cook(ic)) {
        inputFailed(input);
        return;
    }
    carryTimeDependence(node, input, ctx);
    // The input has already written into the destination, so it is processed there and stored with
    // a null raster. The destination is not deleted on errors, as it is not owned here.
    if (ctx.data) {
        const bool keep = process(static_cast<IMG_Raster *>(ctx.data), ctx);
        if (keep || severityOf(node) < UT_SEVERITY_ERROR)
            node->storeCookedRaster(nullptr, ctx);
        return;
    }
    // Stealing takes the raster out of the input's cache, so it can be changed in place without a
    // copy, and this function now owns it.
    void *found = input->findCachedData(ic);
    IMG_Raster *image =
        found ? static_cast<IMG_Raster *>(input->stealCookedData(found))
              : nullptr;
    if (!image) {
        inputFailed(input);
        return;
    }
    image->setDepth(ctx.deep != 0 ? 1 : 0);
    const bool keep = process(image, ctx);
    // severityOf() must run after process, so that errors raised while processing count.
    if (keep || severityOf(node) < UT_SEVERITY_ERROR) {
        followNode(node, ctx);
        node->storeCookedRaster(image, ctx);
    } else {
        COP_Node::deleteRaster(image);
    }
}

} // namespace

// Answers false every time, so for this base an error always drops the image.
void COP_UnarySimple::cookFull(COP_Node *input, OP_Context &ic,
                               OP_Context &ctx)
{
    cookPixelsFull(this, input, ic, ctx,
                   [this](IMG_Raster *image, OP_Context &c) {
                       processImage(image, c);
                       return false;
                   });
}

// Without an input nothing is stored and only the severity is returned.
int COP_UnarySimple::cookMyRaster(OP_Context &ctx)
{
    if (COP_Node *input = copInput(0)) {
        OP_Context ic = COPinputRequest(this, ctx, 1);
        setInputRequest(ic);
        cookFull(input, ic, ctx);
    }
    return severityOf(this);
}

// Filter base -------------------------------------------------------------------

bool COP_FilterBase::runFilter(IMG_Raster *image, OP_Context &ctx)
{
    // Cleared before the call so that an old value cannot count, and read right after, since
    // processImage() is what may set it.
    myKeepUnfiltered = false;
    processImage(image, ctx);
    const bool keep = myKeepUnfiltered;
    myKeepUnfiltered = false;
    return keep;
}

// A full request is filtered in place by the shared per-pixel path. A band cannot be, because a
// filter may need rows outside it.
int COP_FilterBase::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input)
        return severityOf(this);
    OP_Context ic = COPinputRequest(this, ctx, 1);
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    if (below == 0 && above == 0) {
        cookPixelsFull(this, input, ic, ctx,
                       [this](IMG_Raster *image, OP_Context &c) {
                           return runFilter(image, c);
                       });
        return severityOf(this);
    }

    // A band: the input's full image, assembled in bands of the same
    // relative height, filtered whole and cached; the band is cut from it.
    const int F = COPfullHeight(ctx);
    // Copied from ic, so it carries the input's mapped frame; the destination is removed because
    // it is only as high as the band.
    OP_Context full(ic);
    full.data = nullptr;
    full.yres = (int16_t)F;
    COPsetBand(full, 0, 0);
    // The second argument is the band's share of the height: 100 rows of 400 give 0.25.
    input->assembleFullImage(full, float(ctx.yres) / float(F));
    carryTimeDependence(this, input, ctx);
    void *found = input->findCachedData(full);
    IMG_Raster *image =
        found ? static_cast<IMG_Raster *>(input->stealCookedData(found))
              : nullptr;
    if (!image) {
        inputFailed(input);
        return severityOf(this);
    }
    // This is the node's own full request, at its own time, and the key under which the filtered
    // image is cached; full belongs to the input.
    OP_Context fullReq(ctx);
    fullReq.data = nullptr;
    fullReq.yres = (int16_t)F;
    COPsetBand(fullReq, 0, 0);
    followNode(this, fullReq);
    image->setDepth(ctx.deep != 0 ? 1 : 0);
    const bool keep = runFilter(image, fullReq);
    if (!keep && severityOf(this) >= UT_SEVERITY_ERROR) {
        deleteRaster(image);
        return severityOf(this);
    }
    // From here the cache owns the image, so it is not deleted below even if no band can be cut.
    storeCookedRaster(image, fullReq);
    IMG_Raster *band = cutImage(fullReq, image,
                                static_cast<IMG_Raster *>(ctx.data), below,
                                above, 0);
    // With a destination the rows go there and no band is cached. Otherwise the cache is enlarged
    // before the band is stored, or it could push out the full image.
    if (band && !ctx.data) {
        // The full image stays cached for the next band: room for both.
        if (getCacheSize() < 2)
            setCacheSize(2);
        band->setBand(below, above);
        followNode(this, ctx);
        storeCookedRaster(band, ctx);
    }
    return severityOf(this);
}

// Geometric base ----------------------------------------------------------------

int COP_GeometricBase::cookMyRaster(OP_Context &ctx)
{
    COP_Node *input = copInput(0);
    if (!input)
        return severityOf(this);
    OP_Context ic = COPinputRequest(this, ctx, 0);
    const int F = COPfullHeight(ctx);
    // An output row may come from any input row, so the input is requested at full height even for
    // a band.
    ic.yres = (int16_t)F;
    COPsetBand(ic, 0, 0);
    setInputRequest(input, ic, ctx);
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);

    if (below == 0 && above == 0) {
        IMG_Raster *image = nullptr;
        // Found, not stolen: the input keeps its image, which is only read here and must not be
        // deleted.
        if (input->cook(ic))
            image = static_cast<IMG_Raster *>(input->findCachedData(ic));
        if (!image) {
            inputFailed(input);
            return severityOf(this);
        }
        carryTimeDependence(this, input, ctx);
        // Source and target are separate rasters, since moving pixels in place would overwrite
        // some before they are read. A new one is owned here until stored.
        IMG_Raster *out =
            dest ? dest : newBlankRaster(ctx.xres, (short)F, ctx.deep != 0);
        if (!out) {
            UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
            return severityOf(this);
        }
        transformImage(image, out, ic);
        if (severityOf(this) < UT_SEVERITY_ERROR) {
            if (!dest) {
                followNode(this, ctx);
                storeCookedRaster(out, ctx);
            } else {
                storeCookedRaster(nullptr, ctx);
            }
        } else if (!dest) {
            // Only a raster made here is freed; a destination belongs to the caller.
            deleteRaster(out);
        }
        return severityOf(this);
    }

    // Made first, so a lack of memory shows before the input is assembled. Each failure below has
    // to delete it.
    IMG_Raster *out = newBlankRaster(ctx.xres, (short)F, ctx.deep != 0);
    if (!out) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        return severityOf(this);
    }
    input->assembleFullImage(ic, float(ctx.yres) / float(F));
    carryTimeDependence(this, input, ctx);
    IMG_Raster *image = static_cast<IMG_Raster *>(input->findCachedData(ic));
    if (!image) {
        UTaddError("COP", COP_ERR_MEMORY, getFullPathText());
        deleteRaster(out);
        return severityOf(this);
    }
    OP_Context outReq(ic);
    outReq.deep = ctx.deep;
    outReq.type = OP_DATA_IMAGE;
    transformImage(image, out, ic);
    if (severityOf(this) >= UT_SEVERITY_ERROR) {
        deleteRaster(out);
        return severityOf(this);
    }
    // ic carries the mapped input frame, so the time is set back to this node's own frame, and the
    // size is taken from the result.
    outReq.time = COPtime(COPframe(ctx.time));
    outReq.xres = out->getXres();
    outReq.yres = out->getYres();
    // The full result and the band must fit together, so that the next band can be cut without
    // another transform.
    ensureCacheSize(2);
    followNode(this, outReq);
    storeCookedRaster(out, outReq);
    IMG_Raster *band = cutImage(outReq, out, dest, below, above, 0);
    if (band && !dest) {
        band->setBand(below, above);
        followNode(this, ctx);
        storeCookedRaster(band, ctx);
    }
    return severityOf(this);
}
