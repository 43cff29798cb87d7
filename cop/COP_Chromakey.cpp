/*
 * Implements three one-input filters that alter the image they are handed in place. Each
 * operator's parameter table is built once and linked ahead of the base node's parameters. A
 * constructor looks up the index of one named parameter and keeps it in myFirst. At cook time
 * processImage() reads the settings at myFirst plus fixed offsets, at the context's time, and
 * passes them to a single filter pass. The order of a table and the offsets in its processImage()
 * must therefore change together.
 */
#include "cop/COP_Chromakey.h"

#include "cop/COP_PixelOps.h"
#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Color.h"

namespace {

// The names, defaults and table are static because the templates keep pointers to them, which must
// outlive this call. "huesat" is the entry that myFirst finds, so "lum", "soft" and "gen" have to
// follow it directly in that order; "monitor" and "res" stand before it and are not read by
// processImage().
PRM_Template *chromakeyTemplates()
{
    static PRM_Name monitor("monitor", "See image");
    static PRM_Name res("res", "at resolution");
    static PRM_Name huesat("huesat", "Hue and saturation");
    static PRM_Name lum("lum", "Luminance");
    static PRM_Name soft("soft", "Softness");
    static PRM_Name gen("gen", "Generate alpha");
    static PRM_Default half(0, "half"), softness(0.25f);
    // Order within the four values: low hue, high hue, low saturation, high saturation. The
    // defaults select hues 220 to 240 with saturations 0.5 to 1.
    static PRM_Default keys[4] = {PRM_Default(220), PRM_Default(240),
                                  PRM_Default(0.5f), PRM_Default(1)};
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Chromakey", 6),
        PRM_Template(0x1009, 9, 1, &monitor, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &res, &half, &COPresolutionMenu()),
        PRM_Template(0x10202, 4, &huesat, keys),
        PRM_Template(0x20262, 2, &lum, PRMyAxisDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &soft, &softness),
        PRM_Template(PRM_WORD_TOGGLE, 1, &gen, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// The 3 given to the switcher counts the parameters in its folder, here scale, channel and smooth.
// A parameter added to the folder needs a higher count as well as a matching offset in
// processImage().
PRM_Template *bumpTemplates()
{
    static PRM_Name scale("bumpscale", "Bump scale");
    static PRM_Name channel("bumpchannel", "Bump based on");
    static PRM_Name smooth("smooth", "Smooth");
    // The position in this list is the value processImage() hands to the filter as its selector,
    // so reordering the items changes which channel a saved setting picks. The empty name ends the
    // list.
    static PRM_Name items[] = {
        PRM_Name("Red", "Red"),
        PRM_Name("Green", "Green"),
        PRM_Name("Blue", "Blue"),
        PRM_Name("Alpha", "Alpha"),
        PRM_Name("Hue", "Hue"),
        PRM_Name("Saturation", "Saturation"),
        PRM_Name("Value", "Value"),
        PRM_Name("Luminance", "Luminance"),
        PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    // Menu position counted from 0: Red is 0, Alpha 3, Hue 4 and Luminance 7.
    static PRM_Default luminance(7);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Bump", 3),
        PRM_Template(PRM_WORD_FLOAT, 1, &scale, PRMoneDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &channel, &luminance, &menu),
        PRM_Template(PRM_WORD_TOGGLE, 1, &smooth, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

PRM_Template *brightTemplates()
{
    static PRM_Name bright("bright", "Brightness");
    static PRM_Name mask("mask", "Channel mask");
    // A bit mask, not a menu position: 7 is 1 + 2 + 4, so the three lowest channel bits start
    // switched on and the fourth off.
    static PRM_Default colours(7);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Bright", 2),
        PRM_Template(PRM_WORD_FLOAT, 1, &bright, PRMoneDefaults, nullptr, &COPrange2()),
        PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_BITMASK, 1, &mask, &colours),
        PRM_Template()};
    return t;
}

// A key colour of the HSV space at the image library's 16-bit scale.
UT_HSVA16 keyColour(float hue, float sat, float value)
{
    // Both ends of the key range go through this one conversion, so they reach the filter in the
    // same integer units as each other.
    UT_HSVA16 p;
    p.setFromColor(UT_Color(UT_Color::HSV, hue, sat, value));
    return p;
}

} // namespace

// chromakey ---------------------------------------------------------------------------

COP_Chromakey::COP_Chromakey(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "huesat"))
{
}

// The link is static, so the operators of this type share one chain: their own table first, then
// the base node's parameters.
OP_TemplateChain *COP_Chromakey::getTemplateChain()
{
    static OP_TemplateChain link = {chromakeyTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Chromakey::construct(OP_Network *n, const char *name,
                                  OP_OperatorType *t)
{
    return new COP_Chromakey(n, name, t);
}

// Gathers the two corners of a box in hue, saturation and value, plus a softness for each axis,
// and lets one filter pass do the keying.
void COP_Chromakey::processImage(IMG_Raster *image, OP_Context &ctx)
{
    float huesat[4], lum[2];
    evalFloats(myFirst, huesat, ctx.time);
    evalFloats(myFirst + 1, lum, ctx.time);
    // One softness setting serves three axes of different scale. At the default 0.25 the products
    // below are 4095.75 for hue and saturation and 8191.75 for value, before they become integers.
    const double s = evalFloat(myFirst + 2, 0, ctx.time);
    const int generate = int(COPtruncate(evalFloat(myFirst + 3, 0, ctx.time),
                                         1 << 30));
    // Half the hue and saturation scales and half the value scale.
    const int softness[3] = {int(COPtruncate(s * 16383.0, 1 << 30)),
                             int(COPtruncate(s * 16383.0, 1 << 30)),
                             int(COPtruncate(s * 32767.0, 1 << 30))};
    // The parameter groups its numbers by component while a key colour needs one of each, hence
    // indices 0 and 2 for the low corner and 1 and 3 for the high one. With the defaults, a gets
    // hue 220 and saturation 0.5, b gets hue 240 and saturation 1.
    const UT_HSVA16 a = keyColour(huesat[0], huesat[2], lum[0]);
    const UT_HSVA16 b = keyColour(huesat[1], huesat[3], lum[1]);
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    const int low[3] = {a.h, a.s, a.v};
    const int high[3] = {b.h, b.s, b.v};
    for (int i = 0; i < 3; i++) {
        params.key.low[i] = low[i];
        params.key.high[i] = high[i];
        params.key.softness[i] = softness[i];
    }
    params.key.generateAlpha = generate;
    // The key travels entirely in params.key, so the plain numeric arguments of the filter stay
    // zero.
    image->applyFilter(IMG_FILTER_CHROMAKEY, 0, 0, 0, 0, 0, params);
}

// bump -------------------------------------------------------------------------------

COP_Bump::COP_Bump(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "bumpscale"))
{
}

OP_TemplateChain *COP_Bump::getTemplateChain()
{
    static OP_TemplateChain link = {bumpTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Bump::construct(OP_Network *n, const char *name,
                             OP_OperatorType *t)
{
    return new COP_Bump(n, name, t);
}

// The scale goes in as the filter's first numeric argument, while the channel and smoothing travel
// in params.edge.
void COP_Bump::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float scale = evalFloat(myFirst, 0, ctx.time);
    const int channel = evalInt(myFirst + 1, 0, ctx.time);
    // Reduced to 0 or 1 because the value is stored as the filter's style number, not tested as a
    // flag.
    const int smooth = evalInt(myFirst + 2, 0, ctx.time) ? 1 : 0;
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    params.edge.selector = channel;
    params.edge.style = smooth;
    image->applyFilter(IMG_FILTER_GRADIENT, scale, 0, 0, 0, 0, params);
}

// bright ------------------------------------------------------------------------------

COP_Bright::COP_Bright(OP_Network *parent, const char *name,
                       OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "bright"))
{
}

OP_TemplateChain *COP_Bright::getTemplateChain()
{
    static OP_TemplateChain link = {brightTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Bright::construct(OP_Network *n, const char *name,
                               OP_OperatorType *t)
{
    return new COP_Bright(n, name, t);
}

// Unlike the other two operators this one does not call applyFilter() itself: COPmaskedFilter()
// receives the channel mask together with the filter code and amount.
void COP_Bright::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float amount = evalFloat(myFirst, 0, ctx.time);
    const int mask = evalInt(myFirst + 1, 0, ctx.time);
    COPmaskedFilter(image, mask, IMG_FILTER_BRIGHT, amount, ctx.interrupt);
}
