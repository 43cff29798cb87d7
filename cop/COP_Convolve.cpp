/*
 * Filters one image with another: processImage cooks the node's second input as a kernel and runs
 * it over the raster it is handed. cookMyRaster first makes sure that both inputs are connected,
 * then leaves the cook to the filter base class. The kernel is asked for at a size scaled with the
 * request, so that a reduced picture gets a proportionally reduced kernel.
 */
#include "cop/COP_Convolve.h"

#include "cop/COP_FilterSupport.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

PRM_Template *convolveTemplates()
{
    static PRM_Name mask("mask", "Channel mask");
    static PRM_Name scale("scale", "Scale and offset");
    static PRM_Default fifteen(15);
    static PRM_Default folders[2] = {PRM_Default(2, "Convolve"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(COP_WORD_CHANNEL_MASK, 1, &mask, &fifteen),
        PRM_Template(PRM_WORD_FLOAT, 2, &scale, PRMoneZeroDefaults),
        PRM_Template()};
    return t;
}

} // namespace

OP_TemplateChain *COP_Convolve::getTemplateChain()
{
    static OP_TemplateChain link = {convolveTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Convolve::construct(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new COP_Convolve(net, name, type);
}

COP_Convolve::COP_Convolve(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_FilterBase(parent, name, type), myParm(-1)
{
    // The index stays -1 when the node has no parameter list.
    if (PRM_ParmList *pl = getParmList())
        myParm = pl->getParmIndex("mask");
}

int COP_Convolve::cookMyRaster(OP_Context &ctx)
{
    const char *missing = !copInput(0)   ? "Missing input 1"
                          : !copInput(1) ? "Missing input 2"
                                         : nullptr;
    if (missing) {
        // The error is added first and then taken over by the node, so that the severity returned
        // already counts it.
        UTaddError("COP", COP_ERR_INPUT_COOK, missing);
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    return COP_FilterBase::cookMyRaster(ctx);
}

int COP_Convolve::kernelSize(int w, int full, int k)
{
    if (w <= 0 || full <= 0 || k <= 0)
        return 0;
    // Multiplied as 64-bit, so that w * k cannot overflow. With k = 9 and full = 640, w = 320
    // gives 4, made 5 below; w = 100 gives 1, raised to 3.
    int n = int((long long)w * k / full);
    if (n != k) {
        if (n < 3)
            n = 3;
        // A kernel smaller than 3 is not enlarged: k = 2 at half size goes 1, 3, then back to 2.
        // An odd k keeps the result odd, and since n is at most k here, setting the low bit cannot
        // pass k.
        if (n > k)
            n = k;
        else if (k & 1)
            n |= 1;
    }
    return n;
}

void COP_Convolve::processImage(IMG_Raster *image, OP_Context &ctx)
{
    COP_Node *kernelNode = copInput(1);
    if (!kernelNode || !image || !image->getPixels())
        return;
    // Copies, because computeResolution writes its answer into the context, and ctx must keep the
    // requested size for the ratios below.
    OP_Context own(ctx), kernelRes(ctx);
    computeResolution(own);
    kernelNode->computeResolution(kernelRes);
    // A side of no pixels (the node's or the kernel's) leaves the image as
    // it is.
    const int kx = kernelSize(ctx.xres, own.xres, kernelRes.xres);
    const int ky = kernelSize(ctx.yres, own.yres, kernelRes.yres);
    if (kx <= 0 || ky <= 0)
        return;

    // The convolution widens the kernel to 64-bit weights (8 values a
    // pixel, odd sides) and keeps a window of its height of image rows as
    // doubles.
    const double kernelBytes = double(kx + 1) * double(ky + 1) * 4 * 8 * 3;
    const double windowBytes = double(ky + 1) * image->getXres() * 4 * 8 * 2;
    if (!COPcheckScratchBudget(this, kernelBytes + windowBytes))
        return;

    OP_Context kc(ctx);
    kc.xres = (int16_t)kx;
    kc.yres = (int16_t)ky;
    // The kernel is needed whole, even when the image being filtered is only a band of rows.
    COPsetBand(kc, 0, 0);
    kc.type = OP_DATA_IMAGE;
    IMG_Raster *kernel = nullptr;
    if (kernelNode->cook(kc))
        kernel = static_cast<IMG_Raster *>(kernelNode->findCachedData(kc));
    if (!kernel) {
        // An error naming the kernel input; the image is left as it came
        // and stored unfiltered all the same, so that the node still has
        // its input's picture while its kernel is broken.
        UTaddError("COP", COP_ERR_INPUT_COOK,
                     kernelNode->getName().buffer()
                         ? kernelNode->getName().buffer()
                         : "");
        keepUnfilteredAtError();
        return;
    }
    if (kernelNode->flags().timeDependent) {
        ctx.flags |= OP_CONTEXT_TIMEDEP;
        flags().timeDependent = 1;
    }
    // "scale" sits directly after "mask" in the template table: its component 0 is the factor,
    // component 1 the offset.
    COPapplyChannelMask(image, evalInt(myParm, 0, ctx));
    const float s = float(COPfinite(evalFloat(myParm + 1, 0, ctx)));
    const float o = float(COPfinite(evalFloat(myParm + 1, 1, ctx)));
    image->convolve(kernel, s, o, ctx.interrupt);
}
