/*
 * Sharpens an image in place, either with the library's fixed filter or with a convolution kernel
 * built here from strength and radius. settings reads the parameters for a request and fits the
 * radius to a reduced preview size; processImage and kernelReach both rely on it, so they agree on
 * the kernel's size. cookMyRaster leaves full images to the base class. For a band it cooks extra
 * input rows, sharpens the widened band and cuts the requested rows out of it.
 */
#include "cop/COP_Sharpen.h"

#include <algorithm>
#include <cmath>

#include "cop/COP_FilterSupport.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets from myParm, and also the indices into names below, so this order, the names and the
// templates after the switcher must change together.
enum SharpenParm {
    SHARPEN_SHARPEN = 0,
    SHARPEN_VARIABLE,
    SHARPEN_RADIUS,
    SHARPEN_CONSTPOWER,
    SHARPEN_MASK
};

PRM_Template *sharpenTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("sharpen", "Sharpen"),
        PRM_Name("usevariable", "Use Variable Size Filter"),
        PRM_Name("radius", "Filter Radius"),
        PRM_Name("constpower", "Conserve Image Intensity"),
        PRM_Name("mask", "Channel mask")};
    static PRM_Default amount(0.3f);
    static PRM_Default fifteen(15);
    // The 5 counts the templates that follow the switcher in this table; a parameter added there
    // must raise it.
    static PRM_Default folders[2] = {PRM_Default(5, "Sharpen"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[SHARPEN_SHARPEN], &amount, 0,
                     &PRMrange28),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[SHARPEN_VARIABLE],
                     PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[SHARPEN_RADIUS], PRMthreeDefaults,
                     0, &PRMrange13),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[SHARPEN_CONSTPOWER],
                     PRMzeroDefaults),
        PRM_Template(COP_WORD_CHANNEL_MASK, 1, &names[SHARPEN_MASK], &fifteen),
        PRM_Template()};
    return t;
}

} // namespace

OP_TemplateChain *COP_Sharpen::getTemplateChain()
{
    static OP_TemplateChain link = {sharpenTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Sharpen::construct(OP_Network *net, const char *name,
                                OP_OperatorType *type)
{
    return new COP_Sharpen(net, name, type);
}

COP_Sharpen::COP_Sharpen(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myParm(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParm = pl->getParmIndex("sharpen");
}

// The result stays a double so that a huge radius can be weighed against the memory budget before
// it is converted to int. A radius of 2.5 gives 2 * 3 + 1 = 7.
double COP_Sharpen::kernelSide(double radius)
{
    if (!std::isfinite(radius) || radius <= 0)
        return 0;
    return 2 * std::ceil(radius) + 1;
}

void COP_Sharpen::buildKernel(double a, double r, std::vector<int> &kernel)
{
    // Strengths past 10000 saturate every pixel already; held there, the
    // scaled entries and the centre stay within integers.
    a = a < -10000.0 ? -10000.0 : a > 10000.0 ? 10000.0 : a;
    // The conversion and the allocation rely on the caller having checked the size, as
    // processImage does.
    const int n = int(kernelSide(r));
    kernel.assign(size_t(n) * size_t(n), 0);
    if (n < 1)
        return;
    // The quadrant rows and columns 0 .. m hold the centre row and column
    // at m; the rest mirrors them.
    const int m = n / 2;
    // As n = 2m + 1, dx and dy below come out as the whole distances m - i and m - j. Dividing the
    // distance by sqrt(r) makes the lobes fall off more slowly for a larger radius.
    const double h = n / 2.0, k = 1.0 / std::sqrt(r);
    auto at = [&](int j, int i) -> int & {
        return kernel[size_t(j) * n + size_t(i)];
    };
    for (int j = 0; j <= m; j++)
        for (int i = 0; i <= m; i++) {
            const double dx = h - i - 0.5, dy = h - j - 0.5;
            const double d2 = dx * dx + dy * dy;
            // For r = 1 the four direct neighbours get -4096 / 2 = -2048 and the four corners
            // floor(-4096 / 2.414) = -1697.
            const int v =
                std::fabs(d2) <= 0.00001
                    ? 4096
                    : int(std::floor(-4096.0 / (std::sqrt(d2) * k + 1.0)));
            at(j, i) = at(j, n - 1 - i) = at(n - 1 - j, i) =
                at(n - 1 - j, n - 1 - i) = v;
        }
    // The weight of the side lobes as a positive number, without the centre: 4 * 2048 + 4 * 1697 =
    // 14980 for r = 1.
    auto sideSum = [&]() {
        long long s = 0;
        for (size_t i = 0; i < kernel.size(); i++)
            if (i != size_t(m) * n + size_t(m))
                s -= kernel[i];
        return s;
    };
    long long S = sideSum();
    // The limit is 15 * 4096. With the strength held to 10000 the centre is at most 61440 * 10000
    // + 4096 = 614404096, which fits an int.
    if (S > 61440) {
        const double f = 61440.0 / double(S);
        for (int &v : kernel)
            v = int(std::trunc(double(v) * f + 0.5));
        // Rounding has changed the entries, so the sum is taken again; the centre must balance the
        // values really stored.
        S = sideSum();
    }
    for (size_t i = 0; i < kernel.size(); i++)
        if (i != size_t(m) * n + size_t(m))
            kernel[i] = int(std::trunc(double(kernel[i]) * a));
    // The centre gives back what the lobes take, so the kernel sums to about 4096 and flat areas
    // keep their level. For r = 1 and a = 0.5 the lobes are -1024 and -848, the centre is 7490 +
    // 4096 = 11586 and the sum is 4098. It is written last because the scaling above may have
    // changed it.
    at(m, m) = int(std::trunc(double(S) * a + 4096.0));
}

void COP_Sharpen::settings(const OP_Context &ctx, double &a, double &r,
                           int &mask, bool &preview, int &fullWidth)
{
    const int b = myParm;
    mask = evalInt(b + SHARPEN_MASK, 0, ctx);
    a = COPfinite(evalFloat(b + SHARPEN_SHARPEN, 0, ctx));
    // getResolution writes the full size into the request it is given, so it works on a copy and
    // ctx keeps the requested size.
    OP_Context full(ctx);
    getResolution(full);
    fullWidth = full.xres;
    preview = ctx.xres > 0 && ctx.xres < fullWidth;
    r = 0;
    // The switch is read at time 0 here, in kernelReach and in processImage; reading it at
    // different times could pair one filter with the other's reach.
    if (evalInt(b + SHARPEN_VARIABLE, 0, 0.0f)) {
        r = COPfinite(evalFloat(b + SHARPEN_RADIUS, 0, ctx));
        // The radius is in full-size pixels: 6 becomes 3 when 320 of 640 columns are asked for.
        if (preview)
            r *= double(ctx.xres) / double(fullWidth);
    }
}

int COP_Sharpen::kernelReach(const OP_Context &ctx)
{
    double a, r;
    int mask, fullWidth;
    bool preview;
    settings(ctx, a, r, mask, preview, fullWidth);
    if (!evalInt(myParm + SHARPEN_VARIABLE, 0, 0.0f))
        return 1;
    // A side of 7 reaches 3 rows each way. The limit is applied while the value is still a double,
    // before the conversion to int.
    const double n = kernelSide(r);
    // Past the image's own height every row is an edge row already.
    return n < 1 ? 0 : int(std::min(n / 2, 32767.0));
}

void COP_Sharpen::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (!image || !image->getPixels())
        return;
    double a, r;
    int mask, fullWidth;
    bool preview;
    settings(ctx, a, r, mask, preview, fullWidth);
    // Neither filter call below takes a mask, so it has to be set on the image first.
    COPapplyChannelMask(image, mask);

    if (evalInt(myParm + SHARPEN_VARIABLE, 0, 0.0f)) {
        if (std::fabs(a) <= 0.00001 || std::fabs(r) <= 0.00001 || mask == 0)
            return;
        // The kernel, its taps and the rows of the convolution's window
        // must fit the budget before the kernel is built.
        const double n = kernelSide(r);
        if (n < 1)
            return;
        // For a side of 7 and a width of 640 this is 784 + 7 * 647 * 16 = 73248 bytes.
        const double bytes = n * n * 16.0 + n * (image->getXres() + n) * 16.0;
        if (!COPcheckScratchBudget(this, bytes))
            return;
        std::vector<int> kernel;
        buildKernel(a, r, kernel);
        // The 12 is the number of fraction bits and must match the 4096 that stands for 1 in
        // buildKernel.
        image->convolveKernel(kernel.data(), int(n), int(n), 12,
                              "Sharpening Image",
                              evalInt(myParm + SHARPEN_CONSTPOWER, 0, ctx),
                              IMGgetSimdLevel(), ctx.interrupt);
        return;
    }
    // At a quarter of the width the exponent is sqrt(4) = 2, so a strength of 0.25 drops to
    // 0.0625, while one above 1 grows. The test for a > 0 keeps pow from a negative base with a
    // fractional exponent, which gives NaN.
    if (preview && a > 0)
        a = std::pow(a, std::sqrt(double(fullWidth) / double(ctx.xres)));
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    image->applyFilter(IMG_FILTER_SHARPEN, float(a), 0, 0, 0, 0, params);
}

int COP_Sharpen::cookMyRaster(OP_Context &ctx)
{
    const int below = COProwsBelow(ctx), above = COProwsAbove(ctx);
    COP_Node *input = copInput(0);
    if (!input || (below == 0 && above == 0))
        return COP_UnarySimple::cookMyRaster(ctx);
    auto done = [this]() {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    };
    auto inputFailed = [input]() {
        UTaddError("COP", COP_ERR_INPUT_COOK,
                   input->getName().buffer() ? input->getName().buffer()
                                             : "");
    };
    // The band with the rows the kernel reaches on either side, as far as
    // the image goes.
    const int reach = kernelReach(ctx);
    // With a full height of 100, 40 rows below, 20 above and a reach of 3, the input is asked for
    // 100 - 37 - 17 = 46 rows to make a band of 40. At the image's edge the count stops at 0.
    const int wideBelow = std::max(0, below - reach);
    const int wideAbove = std::max(0, above - reach);
    OP_Context wide = COPinputRequest(this, ctx, 0);
    wide.yres = (int16_t)(COPfullHeight(ctx) - wideBelow - wideAbove);
    COPsetBand(wide, wideBelow, wideAbove);
    setInputRequest(wide);
    if (!input->cook(wide)) {
        inputFailed();
        return done();
    }
    if (input->flags().timeDependent) {
        ctx.flags |= OP_CONTEXT_TIMEDEP;
        flags().timeDependent = 1;
    }
    // The image is taken out of the input's cache, not shared with it, because processImage
    // changes it in place; this method then has to delete it.
    void *found = input->findCachedData(wide);
    IMG_Raster *image =
        found ? static_cast<IMG_Raster *>(input->stealCookedData(found))
              : nullptr;
    if (!image) {
        inputFailed();
        return done();
    }
    image->setDepth(ctx.deep != 0 ? 1 : 0);
    OP_Context wideReq(ctx);
    wideReq.yres = wide.yres;
    COPsetBand(wideReq, wideBelow, wideAbove);
    processImage(image, wideReq);
    // done also collects errors raised by processImage, such as a refused budget, so a failed
    // image is neither cut nor stored but is still deleted below.
    if (done() < UT_SEVERITY_ERROR) {
        IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
        // The offsets are the extra rows really added, 3 and 3 in the example above, and 0 on a
        // side where the band touches the edge.
        IMG_Raster *band = cutImage(wideReq, image, dest, below - wideBelow,
                                    above - wideAbove, 0);
        if (band) {
            band->setBand(below, above);
            if (flags().timeDependent)
                ctx.flags |= OP_CONTEXT_TIMEDEP;
            else
                ctx.flags &= ~OP_CONTEXT_TIMEDEP;
            storeCookedRaster(dest ? nullptr : band, ctx);
        }
    }
    deleteRaster(image);
    return done();
}
