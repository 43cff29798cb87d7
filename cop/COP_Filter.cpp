/*
 * Filters an image by frequency, through a square table of gains that depend on distance from the
 * zero frequency. processImage reads the settings, sizes the transform with COPspectrumSize,
 * checks the memory budget and the image's own transform size, lets COPbuildSpectrumGains fill
 * myGains and hands that table to filterSpectrum. The table, the transform object and the byte
 * count in myHeld stay with the node between cooks and have to change together. If a check fails,
 * processImage returns before the filtering step.
 */
#include "cop/COP_Filter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cop/COP_FilterSupport.h"
#include "img/IMG_Raster.h"
#include "math/UT_FFT2D.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Offsets of the parameters from "filterop".
enum FilterParm {
    // These offsets index the names array and, added to myParm, the parameters processImage
    // evaluates. The order must stay the same here, in names and in the template list after the
    // switcher.
    FILTER_OP = 0,
    FILTER_LOWPASS,
    FILTER_HIGHPASS,
    FILTER_LOWLEVEL,
    FILTER_HIGHLEVEL,
    FILTER_EFFECT,
    FILTER_DROP,
    FILTER_PRESERVE,
    FILTER_MASK
};

PRM_Template *filterTemplates()
{
    static PRM_Name names[] = {
        PRM_Name("filterop", "Filter"),
        PRM_Name("lowpass", "Low Pass"),
        PRM_Name("highpass", "High Pass"),
        PRM_Name("lowlevel", "Low Pass Level"),
        PRM_Name("highlevel", "High Pass Level"),
        PRM_Name("effect", "Effect"),
        PRM_Name("drop", "Dropoff"),
        PRM_Name("preserve", "Preserve Base Values"),
        PRM_Name("mask", "Channel Mask")};
    // processImage takes the chosen entry's position as the shape, so the order has to agree with
    // the COP_FILTER_ constants. The empty name ends the menu.
    static PRM_Name shapes[] = {
        PRM_Name("low", "Low Pass"), PRM_Name("high", "High Pass"),
        PRM_Name("band", "Band Pass"), PRM_Name("stop", "Band Stop"),
        PRM_Name()};
    static PRM_ChoiceList shapeMenu(PRM_CHOICELIST_SINGLE, shapes);
    static PRM_Range pass(PRM_RANGE_UI | PRM_RANGE_RESTRICTED, 0.0f,
                          PRM_RANGE_UI | PRM_RANGE_RESTRICTED, 10.0f);
    // Without the restricted flag these bounds only shape the slider: a level above 2 or below 0
    // can still be entered.
    static PRM_Range level(PRM_RANGE_UI, 0.0f, PRM_RANGE_UI, 2.0f);
    static PRM_Default fifteen(15);
    // The 9 must equal the number of parameters listed after the switcher below; adding one
    // without raising it pushes the last into the next folder.
    static PRM_Default folders[2] = {PRM_Default(9, "Filter"),
                                     PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &names[FILTER_OP], PRMzeroDefaults,
                     &shapeMenu),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_LOWPASS], PRMtenDefaults,
                     0, &pass),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_HIGHPASS],
                     PRMzeroDefaults, 0, &pass),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_LOWLEVEL],
                     PRMoneDefaults, 0, &level),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_HIGHLEVEL],
                     PRMoneDefaults, 0, &level),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_EFFECT], PRMoneDefaults,
                     0, &PRMrange23),
        PRM_Template(PRM_WORD_FLOAT, 1, &names[FILTER_DROP], PRMoneDefaults, 0,
                     &PRMrange23),
        PRM_Template(PRM_WORD_TOGGLE, 1, &names[FILTER_PRESERVE],
                     PRMzeroDefaults),
        PRM_Template(COP_WORD_CHANNEL_MASK, 1, &names[FILTER_MASK], &fifteen),
        PRM_Template()};
    return t;
}

} // namespace

// Smallest power of two that holds big, and at least 2: 3 gives 4, 512 stays 512, 1920 gives 2048.
int COPspectrumSize(int big)
{
    if (big <= 2)
        return 2;
    int n = 4;
    while (n < big)
        n *= 2;
    return n;
}

void COPbuildSpectrumGains(const COP_FilterSettings &s, int n,
                           std::vector<float> &gains)
{
    const int op = s.shape;
    const double lp = s.lowpass * 0.1, hp = s.highpass * 0.1;
    double L2 = lp * lp, H2 = hp * hp;
    // Band and stop accept their two edges in either order. Only the edges are swapped: lowlevel
    // stays with the inner edge and highlevel with the outer.
    if ((op == COP_FILTER_BAND || op == COP_FILTER_STOP) && L2 > H2)
        std::swap(L2, H2);
    const double e = std::min(100.0, std::max(-100.0, s.effect));
    const double lo = s.lowlevel, hi = s.highlevel;

    // The radial profile P[0 .. R + 1] of distances from the zero
    // frequency, in transform cells.
    const int R = int(std::ceil(double(n) * 1.414213));
    const double F = R + 4;
    // Edges grow with the square of the setting. With n = 512, R is 725 and F is 729, so a low
    // pass of 5 gives floor(729 * 0.25 - 1) = 181 cells. A setting of 0 gives -1, an edge before
    // the first cell.
    const double L = std::floor(F * L2 - 1), H = std::floor(F * H2 - 1);
    const double base = 1 - e, aL = lo * e, aH = hi * e;
    // The falloff is exp(-(d / w)^2) with w = (1 - drop) * n / 5: for drop 0.5 and n = 512, w is
    // 51.2 cells. A drop of 1 would divide by zero; the finite 1e20 keeps g(0) at 1 and makes g
    // vanish from one cell on, a hard edge.
    const double k = s.drop == 1.0
                         ? 1e20
                         : std::pow(5.0 / ((1.0 - s.drop) * double(n)), 2.0);
    auto g = [k](double d) { return std::exp(-d * d * k); };
    std::vector<double> P(size_t(R) + 2);
    for (int i = 0; i <= R + 1; i++) {
        const double r = i;
        double v;
        switch (op) {
        case COP_FILTER_LOW:
            // Effect acts only past the edge, where the gain sinks towards 1 - effect: to 0 for
            // effect 1, while effect 0 gives a flat 1 there. The kept side has the plain level.
            v = r < L ? lo : g(r - L) * aL + base;
            break;
        case COP_FILTER_HIGH:
            v = r < H ? g(r - H) * aH + base : hi;
            break;
        case COP_FILTER_BAND:
            // Inside the band the gain runs linearly from lo at L to hi at H: for edges 10 and 20
            // and levels 1 and 2, distance 15 gets 1.5. Coinciding edges take the mean, which
            // avoids a division by zero.
            if (r >= L && r <= H)
                v = H - L <= 0 ? (lo + hi) * 0.5
                               : ((r - L) * hi + (H - r) * lo) / (H - L);
            else
                v = r < L ? g(r - L) * aL + base : g(r - H) * aH + base;
            break;
        case COP_FILTER_STOP:
            // Both edges' falloffs reach into the stopped band and are added there.
            if (r >= L && r <= H)
                v = g(H - r) * aH + g(r - L) * aL + base;
            else
                v = r < L ? lo : hi;
            break;
        default:
            // An unknown shape gives every cell a gain of 1.
            v = 1;
            break;
        }
        P[size_t(i)] = v;
    }

    // The table: the profile at each cell's distance from (c, c),
    // interpolated between whole distances.
    gains.assign(size_t(n) * size_t(n), 0.0f);
    const int c = n / 2 - 1;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const double d = std::sqrt(double(i - c) * (i - c) +
                                       double(j - c) * (j - c));
            // A distance of 2.25 takes 0.75 of P[2] and 0.25 of P[3]. The entry at ti + 1 is read
            // even for whole distances; the farthest cell lies about 0.71 * n away, well within
            // the profile's R + 2 entries.
            const double t = std::floor(d);
            const size_t ti = size_t(t);
            gains[size_t(j) * n + i] =
                float((t + 1 - d) * P[ti] + (d - t) * P[ti + 1]);
        }
    // Runs after the fill so that the row and column through the zero frequency end at 1 whatever
    // the shape, levels or effect.
    if (s.preserve)
        for (int i = 0; i < n; i++) {
            gains[size_t(c) * n + i] = 1.0f;
            gains[size_t(i) * n + c] = 1.0f;
        }
}

OP_TemplateChain *COP_Filter::getTemplateChain()
{
    static OP_TemplateChain link = {filterTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Filter::construct(OP_Network *net, const char *name,
                               OP_OperatorType *type)
{
    return new COP_Filter(net, name, type);
}

COP_Filter::COP_Filter(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_FilterBase(parent, name, type), myParm(-1)
{
    if (PRM_ParmList *pl = getParmList())
        myParm = pl->getParmIndex("filterop");
}

COP_Filter::~COP_Filter() = default;

void COP_Filter::processImage(IMG_Raster *image, OP_Context &ctx)
{
    if (!image || !image->getPixels())
        return;
    const int b = myParm;
    COP_FilterSettings s;
    s.shape = evalInt(b + FILTER_OP, 0, ctx);
    s.lowpass = COPfinite(evalFloat(b + FILTER_LOWPASS, 0, ctx));
    s.highpass = COPfinite(evalFloat(b + FILTER_HIGHPASS, 0, ctx));
    s.lowlevel = COPfinite(evalFloat(b + FILTER_LOWLEVEL, 0, ctx));
    s.highlevel = COPfinite(evalFloat(b + FILTER_HIGHLEVEL, 0, ctx));
    s.effect = COPfinite(evalFloat(b + FILTER_EFFECT, 0, ctx));
    s.drop = COPfinite(evalFloat(b + FILTER_DROP, 0, ctx));
    s.preserve = evalInt(b + FILTER_PRESERVE, 0, 0.0f) != 0;
    COPapplyChannelMask(image, evalInt(b + FILTER_MASK, 0, ctx));

    // The image is the full request's: its larger side sizes the
    // transform. The gains, the transform's work planes and the profile
    // must fit the memory budget before anything is allocated (what this
    // node keeps from its last cook is given back first); the transform
    // stops at 4096 cells a side.
    const int n =
        COPspectrumSize(std::max<int>(image->getXres(), image->getYres()));
    const double cells = double(n) * double(n);
    // Computed in double so that the squared side cannot overflow an int. The n * 32 bytes cover
    // the profile, which takes about 11.3 * n.
    const double need = cells * sizeof(float) +
                        UT_FFT2D::workBytes(n) + n * 32.0;
    const double kept = double(myHeld.get());
    if (!UT_MemoryBudget::allows(need, kept) &&
        !COPcheckScratchBudget(this, need)) {
        mySpectrum.reset();
        // Swapping with an empty vector releases the storage, which clear() would keep. The image
        // stays unfiltered on this path.
        std::vector<float>().swap(myGains);
        myHeld.set(0);
        return;
    }
    // The table is indexed as n by n, so an image whose transform has another size is reported as
    // an error instead of being filtered with it.
    if (image->getSpectrumSize() != n) {
        const std::string text = std::string(getFullPathText()) +
                                 " (a transform of " + std::to_string(n) +
                                 " cells a side)";
        UTaddError("COP", COP_ERR_MEMORY, text.c_str());
        return;
    }
    COPbuildSpectrumGains(s, n, myGains);
    if (!mySpectrum)
        mySpectrum.reset(new UT_FFT2D());
    // Recorded once the table and transform object exist, so the next cook's budget test counts
    // what this node still holds.
    myHeld.set(int64_t(need));
    image->filterSpectrum(myGains.data(), ctx.interrupt, mySpectrum.get());
}
