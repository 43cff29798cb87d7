/*
 * Blurs the cooked image in place, taking one of two routes by the name of the horizontal filter.
 * The token "fast" leads to the library's blur with one amount and a channel mask. Any other name
 * leads to resampleInPlace with a filter and width per direction, after a check of the memory it
 * needs. Both routes first adapt their strength to a request narrower than the natural image.
 * Parameters are found by their offset from "xfilter".
 */
#include "cop/COP_Blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cop/COP_FilterSupport.h"
#include "img/IMG_Raster.h"
#include "math/UT_FilterKernel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_String.h"

namespace {

// Serves both as offsets from myParm and as indices into the names array, so its order must match
// the templates after the switcher.
enum BlurParm { BLUR_XFILTER = 0, BLUR_YFILTER, BLUR_BLUR, BLUR_MASK, BLUR_SIZE };

// Shared by the menus, the parameter defaults and the test in isFast, which therefore agree on the
// spelling.
const char *const theFast = "fast";

// The filter menus: the fast blur, a separator, then the named filters of
// the filter table (the point filter is not offered).
void filterMenu(PRM_Name *items, int max, const char *fastLabel)
{
    int n = 0;
    // Entries past max are dropped, and the closing empty name is written only if there is room
    // for it.
    auto add = [&](const char *token, const char *label) {
        if (n < max) {
            items[n].setToken(token);
            items[n].setLabel(label);
            n++;
        }
    };
    add(theFast, fastLabel);
    add("_separator_", "");
    for (int type = UT_FILTER_BOX; type <= UT_FILTER_BLACKMAN; type++)
        add(UTgetFilterName(type), UTgetFilterLabel(type));
    if (n < max)
        items[n] = PRM_Name();
}

void horizontalMenu(void *, PRM_Name *items, int max, int, int)
{
    filterMenu(items, max, "Fast Blur");
}

void verticalMenu(void *, PRM_Name *items, int max, int, int)
{
    // Offers the same token as the horizontal menu under another label, because processImage reads
    // "fast" here as a repeat of the horizontal filter.
    filterMenu(items, max, "Same as horizontal");
}

PRM_Template *blurTemplates()
{
    static PRM_Name names[] = {PRM_Name("xfilter", "Horizontal Filter"),
                               PRM_Name("yfilter", "Vertical Filter"),
                               PRM_Name("blur", "Blur"),
                               PRM_Name("mask", "Channel mask"),
                               PRM_Name("size", "Filter Size (X/Y)")};
    static PRM_ChoiceList xMenu(PRM_CHOICELIST_SINGLE, horizontalMenu);
    static PRM_ChoiceList yMenu(PRM_CHOICELIST_SINGLE, verticalMenu);
    static PRM_Default fast(0, theFast);
    static PRM_Default fifteen(15);
    // The 5 counts the blur's own parameters below and must change along with them.
    static PRM_Default folders[2] = {PRM_Default(5, "Blur"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_STRING, 1, &names[BLUR_XFILTER], &fast, &xMenu),
        PRM_Template(PRM_WORD_STRING, 1, &names[BLUR_YFILTER], &fast, &yMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[BLUR_BLUR], PRMhalfDefaults),
        PRM_Template(COP_WORD_CHANNEL_MASK, 1, &names[BLUR_MASK], &fifteen),
        PRM_Template(PRM_WORD_XYZ, 2, &names[BLUR_SIZE], PRMtwoZerosDefaults),
        PRM_Template()};
    return t;
}

bool isFast(const UT_String &s)
{
    return s.buffer() && std::strcmp(s.buffer(), theFast) == 0;
}

// Bytes the resampler keeps for a separable pass of widths sx, sy over a
// w x h image: its weights (at most the row's width for each pixel) and
// its ring of filtered rows (at most the image's height).
double separableBytes(int w, int h, double sx, double sy)
{
    // Sums are done in doubles, so large sizes cannot overflow an integer. For a 1000 x 500 image
    // with widths 10 and 4, taps is 12 and rows is 6, giving 144000 + 96000 + 48000 = 288000
    // bytes. Widths may be negative, hence the absolute values.
    const double taps = std::min(double(w), std::ceil(std::fabs(sx)) + 2.0);
    const double rows = std::min(double(h) + 1.0, std::ceil(std::fabs(sy)) + 2.0);
    return double(w) * taps * 12.0 + rows * double(w) * 16.0 + double(w) * 48.0;
}

} // namespace

OP_TemplateChain *COP_Blur::getTemplateChain()
{
    static OP_TemplateChain link = {blurTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Blur::construct(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new COP_Blur(net, name, type);
}

COP_Blur::COP_Blur(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_FilterBase(parent, name, type), myParm(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParm = pl->getParmIndex("xfilter");
}

// Amounts between 0 and 1 shrink for a preview: 0.25 at a quarter of the natural width becomes
// 0.25 to the power of 2, or 0.0625. Zero and negative amounts pass unchanged, since a negative
// base with a fractional exponent has no real result.
float COP_Blur::previewAmount(float amount, int w, int natural)
{
    if (w > 0 && w < natural && amount > 0.0f)
        return float(std::pow(double(amount),
                              std::sqrt(double(natural) / double(w))));
    return amount;
}

void COP_Blur::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (!image || !image->getPixels())
        return;
    const int b = myParm;
    UT_String xname, yname;
    evalString(xname, b + BLUR_XFILTER, 0, 0.0f);
    evalString(yname, b + BLUR_YFILTER, 0, 0.0f);
    // Asked on a copy, so that ctx keeps the requested size for comparison.
    OP_Context natural(ctx);
    getResolution(natural);
    const int W = ctx.xres, NW = natural.xres;

    if (isFast(xname)) {
        const int mask = evalInt(b + BLUR_MASK, 0, ctx);
        const float amount = previewAmount(
            float(COPfinite(evalFloat(b + BLUR_BLUR, 0, ctx))), W, NW);
        // The mask has to be in place before the filter runs. It is read on this route only; the
        // separable filters do not consult it.
        COPapplyChannelMask(image, mask);
        IMG_FilterParams params;
        params.interrupt = ctx.interrupt;
        image->applyFilter(IMG_FILTER_BLUR, amount, 0, 0, 0, 0, params);
        return;
    }

    const int xtype = UTgetFilterType(xname.buffer() ? xname.buffer() : "");
    const int ytype =
        isFast(yname) ? xtype
                      : UTgetFilterType(yname.buffer() ? yname.buffer() : "");
    double sx = COPfinite(evalFloat(b + BLUR_SIZE, 0, ctx));
    double sy = COPfinite(evalFloat(b + BLUR_SIZE, 1, ctx));
    // Widths are in pixels of the natural image: 20 at 800 wide becomes 10 for a request of 400.
    // The ratio of the widths serves both directions.
    if (W > 0 && W < NW) {
        sx *= double(W) / double(NW);
        sy *= double(W) / double(NW);
    }
    // Widths past twice the largest image cover every pixel alike; held
    // there, they stay finite as floats.
    sx = std::max(-65536.0, std::min(65536.0, sx));
    sy = std::max(-65536.0, std::min(65536.0, sy));
    // A refused budget leaves the image as it came in, unblurred.
    if (!COPcheckScratchBudget(
            this, separableBytes(image->getXres(), image->getYres(), sx, sy)))
        return;
    image->resampleInPlace(xtype, float(sx), ytype, float(sy));
}
