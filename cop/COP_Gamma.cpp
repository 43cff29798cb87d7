/*
 * Implements four colour operators: gamma, contrast, HSV correction and edge detection. Each
 * constructor looks up the index of its first parameter, and processImage reads the others at
 * fixed offsets from it, so the template tables and those offsets must change together. Gamma,
 * contrast and edges pass their values on to shared raster filters. The HSV correction does its
 * own work: it turns the parameters into integer steps and runs correctPixels over the pixels,
 * with the premultiplied mode of the HSV conversion set for the duration.
 */
#include "cop/COP_Gamma.h"

#include <cmath>

#include "cop/COP_PixelOps.h"
#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"

namespace {

PRM_Template *gammaTemplates()
{
    static PRM_Name gamma("gamma", "Gamma");
    static PRM_Name mask("mask", "Channel mask");
    // The 15 sets all four mask bits, so gamma applies to red, green, blue and alpha by default.
    static PRM_Default g(1.7f), all(15);
    static PRM_Range range(PRM_RANGE_HARD, 0, PRM_RANGE_UI, 3);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Gamma", 2),
        PRM_Template(PRM_WORD_FLOAT, 1, &gamma, &g, nullptr, &range),
        PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_BITMASK, 1, &mask, &all),
        PRM_Template()};
    return t;
}

PRM_Template *contrastTemplates()
{
    static PRM_Name red("red", "Red");
    static PRM_Name green("green", "Green");
    static PRM_Name blue("blue", "Blue");
    static PRM_Name alpha("alpha", "Alpha");
    static PRM_Name rgba("rgba", "RGBA");
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Contrast", 5),
        PRM_Template(0x200252, 2, &red, PRMxAxisDefaults),
        PRM_Template(0x400252, 2, &green, PRMxAxisDefaults),
        PRM_Template(0x600252, 2, &blue, PRMxAxisDefaults),
        PRM_Template(0x800252, 2, &alpha, PRMxAxisDefaults),
        PRM_Template(0xa00052, 2, &rgba, PRMxAxisDefaults),
        PRM_Template()};
    return t;
}

PRM_Template *hsvTemplates()
{
    static PRM_Name hue("hue", "Hue shift");
    static PRM_Name sat("sat", "Saturation");
    static PRM_Name val("val", "Value");
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "HSV Correct", 3),
        PRM_Template(PRM_WORD_ANGLE, 1, &hue, PRMzeroDefaults, nullptr, &PRMrange1),
        PRM_Template(0x800252, 2, &sat, PRMxAxisDefaults),
        PRM_Template(0x800252, 2, &val, PRMxAxisDefaults),
        PRM_Template()};
    return t;
}

PRM_Template *edgesTemplates()
{
    static PRM_Name edge("edge", "Edge value");
    static PRM_Name channel("edgechannel", "Edges based on");
    static PRM_Name soft("soft", "Soft");
    static PRM_Name color("color", "Color");
    static PRM_Name lowside("lowside", "Low side");
    // The position in this list is the value handed to the filter as its selector, so 0 is red and
    // the default 7 is luminance; reordering the items would select other channels.
    static PRM_Name items[] = {
        PRM_Name("red", "Red"),
        PRM_Name("green", "Green"),
        PRM_Name("blue", "Blue"),
        PRM_Name("alpha", "Alpha"),
        PRM_Name("hue", "Hue"),
        PRM_Name("saturation", "Saturation"),
        PRM_Name("value", "Value"),
        PRM_Name("luminance", "Luminance"),
        PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    static PRM_Default e(0.7f), luminance(7);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Edges", 5),
        PRM_Template(PRM_WORD_FLOAT, 1, &edge, &e),
        PRM_Template(PRM_WORD_MENU, 1, &channel, &luminance, &menu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &soft, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &color, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &lowside, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// The saturation or value gain: (x sMul + sAdd + 8192) >> 14, or with a
// gain above one the form that keeps the product in range.
inline long long gain(long long x, long long mul, long long add,
                      long long hi)
{
    // Both forms divide by 2 to the 14th, the first in steps of 8 and 6 bits. A gain of 0.5 (mul
    // 8191) takes 20000 to 9999; a gain of 2 (mul 32766) is cut to 127 by the first shift and
    // takes 10000 to 19844.
    long long v = mul > 16383 ? ((mul >> 8) * x + (add >> 8) + 32) >> 6
                              : (x * mul + add + 8192) >> 14;
    return v < 0 ? 0 : v > hi ? hi : v;
}

struct HSVSteps {
    // Counted in 1/32767 of a turn; processImage keeps it within 0 to 32766.
    long long hueStep = 0;
    long long sMul = 16383, sAdd = 0, vMul = 16383, vAdd = 0;
    // False leaves the component untouched. Running it through gain with the default 16383 would
    // not: a saturation of 32767 would come out as 32765.
    bool sat = false, val = false;
};

// Works on a flat run of four channels per pixel, widening each pixel to 16 bits so that both
// depths share the same HSV arithmetic. An interrupt leaves the pixels already done corrected and
// the rest as they were.
template <typename C>
void correctPixels(C *p, long long count, const HSVSteps &k,
                   UT_Interrupt *boss)
{
    for (long long i = 0; i < count; i++, p += 4) {
        if ((i & 4095) == 0 && i > 0 && boss->opInterrupt())
            break;
        UT_RGBA16 wide = COPwidePixel(p);
        UT_HSVA16 hsv;
        hsv.setFromRGBA(wide);
        long long h = hsv.h + k.hueStep;
        // Brings a hue past the full turn back into 1 to 32767: 40000 becomes 7233, while 65534
        // becomes 32767 rather than 0 because of the h - 1.
        if (h > 32767)
            h -= 32767 * ((h - 1) / 32767);
        hsv.h = (unsigned short)h;
        if (k.sat)
            hsv.s = (unsigned short)gain(hsv.s, k.sMul, k.sAdd, 32767);
        if (k.val)
            hsv.v = (unsigned short)gain(hsv.v, k.vMul, k.vAdd, 65535);
        hsv.getRGBA16(wide);
        COPstorePixel(p, wide);
    }
}

} // namespace

// gamma -------------------------------------------------------------------------

COP_Gamma::COP_Gamma(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "gamma"))
{
}

OP_TemplateChain *COP_Gamma::getTemplateChain()
{
    static OP_TemplateChain link = {gammaTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Gamma::construct(OP_Network *n, const char *name,
                              OP_OperatorType *t)
{
    return new COP_Gamma(n, name, t);
}

void COP_Gamma::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float g = evalFloat(myFirst, 0, ctx.time);
    const int mask = evalInt(myFirst + 1, 0, ctx.time);
    COPmaskedFilter(image, mask, IMG_FILTER_GAMMA, g, ctx.interrupt);
}

// contrast ------------------------------------------------------------------------

COP_Contrast::COP_Contrast(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "red"))
{
}

OP_TemplateChain *COP_Contrast::getTemplateChain()
{
    static OP_TemplateChain link = {contrastTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Contrast::construct(OP_Network *n, const char *name,
                                 OP_OperatorType *t)
{
    return new COP_Contrast(n, name, t);
}

void COP_Contrast::processImage(IMG_Raster *image, OP_Context &ctx)
{
    // (low, high): the output level of a zero input, then of a full one.
    float levels[4][2];
    // Each parameter holds the high level first and the low level second, so the components are
    // swapped here. The pair (1, 0) gives levels 0 to 1, which keeps the channel's range.
    for (int c = 0; c < 4; c++) {
        levels[c][0] = evalFloat(myFirst + c, 1, ctx.time);
        levels[c][1] = evalFloat(myFirst + c, 0, ctx.time);
    }
    image->scaleRGBA(levels[0], levels[1], levels[2], levels[3], 0, 0, 0, 0,
                     ctx.interrupt);
}

// hsv ------------------------------------------------------------------------------

COP_HSVCorrect::COP_HSVCorrect(OP_Network *parent, const char *name,
                               OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "hue"))
{
}

OP_TemplateChain *COP_HSVCorrect::getTemplateChain()
{
    static OP_TemplateChain link = {hsvTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_HSVCorrect::construct(OP_Network *n, const char *name,
                                   OP_OperatorType *t)
{
    return new COP_HSVCorrect(n, name, t);
}

void COP_HSVCorrect::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float h = evalFloat(myFirst, 0, ctx.time);
    const float sHigh = evalFloat(myFirst + 1, 0, ctx.time);
    const float sLow = evalFloat(myFirst + 1, 1, ctx.time);
    const float vHigh = evalFloat(myFirst + 2, 0, ctx.time);
    const float vLow = evalFloat(myFirst + 2, 1, ctx.time);

    HSVSteps k;
    float f = h / 360.0f;
    // Negative turns are lifted first: -90 degrees is -0.25 and becomes 0.75, a step of 24575. A
    // tiny negative value can round up to exactly 1.0, and the next test then brings it to 0.
    if (f < 0.0f)
        f = f + std::ceil(-f);
    if (f >= 1.0f)
        f = f - std::floor(f);
    // A NaN or infinite shift gives no step. Gains are held where the
    // products with 16-bit channels stay well inside 64 bits.
    const long long lim = 1LL << 40;
    k.hueStep = COPtruncate(double(f) * 32767.0, 32766);
    if (k.hueStep < 0)
        k.hueStep = 0;
    // The gain is the span from low to high, the offset the low level. With high 1 and low 0.5,
    // sMul is 8191 and sAdd is 268410880, so a saturation of 0 becomes 16383, about half of 32767.
    k.sMul = COPtruncate((double(sHigh) - double(sLow)) * 16383.0, lim);
    k.sAdd = COPtruncate(double(sLow) * 536821760.0, lim);
    k.vMul = COPtruncate((double(vHigh) - double(vLow)) * 16383.0, lim);
    k.vAdd = COPtruncate(double(vLow) * 1073659904.0, lim);
    k.sat = k.sAdd != 0 || k.sMul != 16383;
    k.val = k.vAdd != 0 || k.vMul != 16383;
    // Leaving here spares unchanged pixels the round trip through HSV. Both early returns come
    // before the mode is switched, so nothing needs restoring.
    if (k.hueStep == 0 && !k.sat && !k.val)
        return;
    if (!image->getPixels())
        return;

    // Colour counts as premultiplied only in the compatible mode.
    const int previous =
        UTsetHSVPremultiplied(UTgetEnv("KELVO_HSVCOP_COMPAT") ? 1 : 0);
    const long long count =
        (long long)image->getXres() * (long long)image->getYres();
    UT_Interrupt *boss = ctx.interrupt;
    boss->opStart("HSV Correct", int(count / 4095));
    // The address of the first red channel is passed so that correctPixels can step through plain
    // channel values, 16-bit ones at depth 1.
    if (image->getDepth() == 1)
        correctPixels(&image->getRaster16()->r, count, k, boss);
    else
        correctPixels(&image->getRaster()->r, count, k, boss);
    boss->opEnd();
    // Puts back the mode found on entry; an exit added between the switch and this line would
    // leave it changed for later HSV conversions.
    UTsetHSVPremultiplied(previous);
}

// edges -----------------------------------------------------------------------------

COP_Edges::COP_Edges(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "edge"))
{
}

OP_TemplateChain *COP_Edges::getTemplateChain()
{
    static OP_TemplateChain link = {edgesTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Edges::construct(OP_Network *n, const char *name,
                              OP_OperatorType *t)
{
    return new COP_Edges(n, name, t);
}

const char *COP_Edges::inputLabel(int index)
{
    return index == 0 ? "Edge Detect Source" : nullptr;
}

void COP_Edges::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float e = evalFloat(myFirst, 0, ctx.time);
    const int channel = evalInt(myFirst + 1, 0, ctx.time);
    // Each toggle is reduced to 0 or 1 so that it fills exactly one bit of the style below.
    const int soft = evalInt(myFirst + 2, 0, ctx.time) ? 1 : 0;
    const int color = evalInt(myFirst + 3, 0, ctx.time) ? 1 : 0;
    const int lowside = evalInt(myFirst + 4, 0, ctx.time) ? 1 : 0;
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    params.edge.selector = channel;
    // Soft is bit 0, color bit 1 and lowside bit 2, so soft together with lowside gives 5.
    params.edge.style = lowside * 4 + color * 2 + soft;
    image->applyFilter(IMG_FILTER_EDGES, e, 0, 0, 0, 0, params);
}
