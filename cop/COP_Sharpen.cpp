#include "cop/COP_Sharpen.h"

#include <cmath>

#include "cop/COP_FilterSupport.h"
#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"

namespace {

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
    static PRM_Range unit(PRM_RANGE_UI | PRM_RANGE_RESTRICTED, 0.0f,
                          PRM_RANGE_UI, 1.0f);
    static PRM_Range radius(PRM_RANGE_UI | PRM_RANGE_RESTRICTED, 0.0f,
                            PRM_RANGE_UI, 10.0f);
    static PRM_Default folders[2] = {PRM_Default(5, "Sharpen"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[SHARPEN_SHARPEN], &amount, 0,
                     &unit),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[SHARPEN_VARIABLE],
                     PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[SHARPEN_RADIUS], PRMthreeDefaults,
                     0, &radius),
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
    const int n = int(kernelSide(r));
    kernel.assign(size_t(n) * size_t(n), 0);
    if (n < 1)
        return;
    // The quadrant rows and columns 0 .. m hold the centre row and column
    // at m; the rest mirrors them.
    const int m = n / 2;
    const double h = n / 2.0, k = 1.0 / std::sqrt(r);
    auto at = [&](int j, int i) -> int & {
        return kernel[size_t(j) * n + size_t(i)];
    };
    for (int j = 0; j <= m; j++)
        for (int i = 0; i <= m; i++) {
            const double dx = h - i - 0.5, dy = h - j - 0.5;
            const double d2 = dx * dx + dy * dy;
            const int v =
                std::fabs(d2) <= 0.00001
                    ? 4096
                    : int(std::floor(-4096.0 / (std::sqrt(d2) * k + 1.0)));
            at(j, i) = at(j, n - 1 - i) = at(n - 1 - j, i) =
                at(n - 1 - j, n - 1 - i) = v;
        }
    auto sideSum = [&]() {
        long long s = 0;
        for (size_t i = 0; i < kernel.size(); i++)
            if (i != size_t(m) * n + size_t(m))
                s -= kernel[i];
        return s;
    };
    long long S = sideSum();
    if (S > 61440) {
        const double f = 61440.0 / double(S);
        for (int &v : kernel)
            v = int(std::trunc(double(v) * f + 0.5));
        S = sideSum();
    }
    for (size_t i = 0; i < kernel.size(); i++)
        if (i != size_t(m) * n + size_t(m))
            kernel[i] = int(std::trunc(double(kernel[i]) * a));
    at(m, m) = int(std::trunc(double(S) * a + 4096.0));
}

void COP_Sharpen::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (!image || !image->getPixels())
        return;
    const int b = myParm;
    const int mask = evalInt(b + SHARPEN_MASK, 0, ctx);
    double a = COPfinite(evalFloat(b + SHARPEN_SHARPEN, 0, ctx));
    COPapplyChannelMask(image, mask);
    OP_Context full(ctx);
    getResolution(full);
    const int W = ctx.xres, FW = full.xres;
    const bool preview = W > 0 && W < FW;

    if (evalInt(b + SHARPEN_VARIABLE, 0, 0.0f)) {
        double r = COPfinite(evalFloat(b + SHARPEN_RADIUS, 0, ctx));
        if (preview)
            r *= double(W) / double(FW);
        if (std::fabs(a) <= 0.00001 || std::fabs(r) <= 0.00001 || mask == 0)
            return;
        // The kernel, its taps and the rows of the convolution's window
        // must fit the budget before the kernel is built.
        const double n = kernelSide(r);
        if (n < 1)
            return;
        const double bytes = n * n * 16.0 + n * (image->getXres() + n) * 16.0;
        if (!COPcheckScratchBudget(this, bytes))
            return;
        std::vector<int> kernel;
        buildKernel(a, r, kernel);
        image->convolveKernel(kernel.data(), int(n), int(n), 12,
                              "Sharpening Image",
                              evalInt(b + SHARPEN_CONSTPOWER, 0, ctx));
        return;
    }
    if (preview && a > 0)
        a = std::pow(a, std::sqrt(double(FW) / double(W)));
    image->applyFilter(IMG_FILTER_SHARPEN, float(a), 0, 0, 0, 0);
}
