/*
 * Two image operators that rebuild a pixel's four channels from a choice of sources, one choice
 * per output channel. The first packs its choices into one number and leaves the pixel work to the
 * raster's own filter; the second runs its own loop, swapRows, built for each pairing of 8 and
 * 16-bit images. There, image A supplies the Input1 sources, while B supplies the Input2 ones and
 * also receives the result in place. Menu order, source enum and source array layout must agree,
 * since a menu position serves directly as an index.
 */
#include "cop/COP_Swap.h"

#include <algorithm>

#include "cop/COP_PixelOps.h"
#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Interrupt.h"

namespace {

// Both operators' templates use these names. Their parameters must stay adjacent and in this
// order, because the cook code looks up "chanr" alone and reaches the others as myFirst + 1 to
// myFirst + 3.
PRM_Name theSwapNames[4] = {PRM_Name("chanr", "Output Red"),
                            PRM_Name("chang", "Output Green"),
                            PRM_Name("chanb", "Output Blue"),
                            PRM_Name("chana", "Output Alpha")};

PRM_Template *swapTemplates()
{
    // Positions matter: processImage packs them as 0 to 6 and falls back to 4, Off. An entry
    // inserted in the middle would shift the numbers behind it.
    static PRM_Name items[] = {
        PRM_Name("red", "Red"),     PRM_Name("green", "Green"),
        PRM_Name("blue", "Blue"),   PRM_Name("alpha", "Alpha"),
        PRM_Name("off", "Off"),     PRM_Name("on", "On"),
        PRM_Name("luminance", "Luminance"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    static PRM_Default defaults[4] = {
        PRM_Default(0, "red"), PRM_Default(0, "green"),
        PRM_Default(0, "blue"), PRM_Default(0, "alpha")};
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Swap", 4),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[0], &defaults[0], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[1], &defaults[1], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[2], &defaults[2], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[3], &defaults[3], &menu),
        PRM_Template()};
    return t;
}

PRM_Template *swap2Templates()
{
    // The order is that of COP_Swap2Source: input 1 at 0 to 7, input 2 at 8 to 15, then Off at 16
    // and On at 17.
    static PRM_Name items[] = {
        PRM_Name("red", "Input1 Red"),
        PRM_Name("green", "Input1 Green"),
        PRM_Name("blue", "Input1 Blue"),
        PRM_Name("alpha", "Input1 Alpha"),
        PRM_Name("hue", "Input1 Hue"),
        PRM_Name("sat", "Input1 Saturation"),
        PRM_Name("val", "Input1 Value"),
        PRM_Name("lum", "Input1 Luminance"),
        PRM_Name("red2", "Input2 Red"),
        PRM_Name("green2", "Input2 Green"),
        PRM_Name("blue2", "Input2 Blue"),
        PRM_Name("alpha2", "Input2 Alpha"),
        PRM_Name("hue2", "Input2 Hue"),
        PRM_Name("sat2", "Input2 Saturation"),
        PRM_Name("val2", "Input2 Value"),
        PRM_Name("lum2", "Input2 Luminance"),
        PRM_Name("off", "Off"),
        PRM_Name("on", "On"),
        PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    // These tokens name Input1 channels, so by default A's pixels replace B's wherever the two
    // overlap.
    static PRM_Default defaults[4] = {
        PRM_Default(0, "red"), PRM_Default(0, "green"),
        PRM_Default(0, "blue"), PRM_Default(0, "alpha")};
    // Each number is how many parameters a folder holds. The first 4 are the menus below; the
    // other folders take theirs from the COP_Binary chain that getTemplateChain links behind this
    // list.
    static PRM_Default folders[4] = {
        PRM_Default(4, "Swap"), PRM_Default(3, "Time shift"),
        PRM_Default(5, "Spatial shift"), PRM_Default(3, "Frame")};
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 4, &PRMstdswitcherName, folders),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[0], &defaults[0], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[1], &defaults[1], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[2], &defaults[2], &menu),
        PRM_Template(PRM_WORD_MENU, 1, &theSwapNames[3], &defaults[3], &menu),
        PRM_Template()};
    return t;
}

// The sources of swap2 taken from one pixel at the destination's depth:
// the pixel's channels, value and luminance. Hue and saturation are left
// to hueAndSaturation, which only a selection naming them runs.
template <typename D>
void sourcesOf(const UT_RGBA16 &p, long long out[8])
{
    // Pixels arrive in 16-bit form; an 8-bit destination works on the high byte of each channel.
    const int shift = sizeof(D) == 1 ? 8 : 0;
    const long long c[4] = {p.r >> shift, p.g >> shift, p.b >> shift,
                            p.a >> shift};
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    out[3] = c[3];
    out[4] = 0;
    out[5] = 0;
    long long m = c[0] > c[1] ? c[0] : c[1];
    out[6] = c[2] > m ? c[2] : m;
    // The weights add up to 256, so the shift by 8 keeps the channel's range: white at 255 stays
    // 255, and red 200, green 100, blue 50 gives 31750 >> 8 = 124.
    out[7] = (c[1] * 151 + c[2] * 29 + c[0] * 76) >> 8;
}

// Hue and saturation of a pixel from its 16-bit HSV form (15-bit, shifted
// to 8 bits for an 8-bit destination). A grey takes the hue of the last
// conversion made, so a pixel is converted only when a selection asks for
// its hue or saturation: converting the other input's pixel as well would
// hand its hue to the next grey pixel of this one.
template <typename D>
void hueAndSaturation(const UT_RGBA16 &p, long long out[8])
{
    UT_HSVA16 hsv;
    hsv.setFromRGBA(p);
    // Shifting by 7 brings the largest 15-bit value, 32767, to 255.
    out[4] = sizeof(D) == 1 ? hsv.h >> 7 : hsv.h;
    out[5] = sizeof(D) == 1 ? hsv.s >> 7 : hsv.s;
}

// D is the channel type of B, the destination, and S that of A. Pixels of B outside the overlap
// with A's region keep their values.
template <typename D, typename S>
void swapRows(IMG_Raster *b, IMG_Raster *a, int x, int y, const int sel[4],
              UT_Interrupt *boss)
{
    // A's active region, its first pixel at (x, y) of B.
    const int bw = b->getXres(), bh = b->getYres();
    const int aw = a->getRegionW(), ah = a->getRegionH();
    const int ax = a->getRegionX(), ay = a->getRegionY();
    // Clips the overlap to B. With x = -10, A 100 wide and B 50 wide, columns 0 to 49 are written
    // and column 0 reads A's region from its eleventh pixel.
    const int y0 = std::max(y, 0), y1 = std::min(bh, ah + y);
    const int x0 = std::max(x, 0), x1 = std::min(bw, aw + x);
    const long long full = sizeof(D) == 1 ? 255 : 65535;
    D *bp = reinterpret_cast<D *>(b->getPixels());
    const S *ap = reinterpret_cast<const S *>(a->getPixels());
    boss->opStart("Channel swap 2");
    for (int r = y0; r < y1; r++) {
        // Polls once every 16 rows, not before the first. A break leaves the remaining rows of B
        // as they were and still reaches opEnd.
        if (((r - y0) & 15) == 0 && r > y0 && boss->opInterrupt())
            break;
        for (int c = x0; c < x1; c++) {
            D *pb = bp + (size_t(r) * bw + c) * 4;
            const S *pa = ap + (size_t(ay + r - y) * a->getXres() +
                                size_t(ax + c - x)) * 4;
            // The source at the destination's depth first.
            UT_RGBA16 wa = COPwidePixel(pa);
            // Cutting to bytes before widening again makes hue and saturation, too, come from the
            // values an 8-bit image can hold, not from the finer 16-bit ones.
            if (sizeof(D) == 1 && sizeof(S) == 2) {
                const unsigned char narrow[4] = {
                    (unsigned char)(wa.r >> 8), (unsigned char)(wa.g >> 8),
                    (unsigned char)(wa.b >> 8), (unsigned char)(wa.a >> 8)};
                wa = COPwidePixel(narrow);
            }
            // B's pixel is copied before it is overwritten, so an output can read a channel that
            // an earlier output has already replaced.
            const UT_RGBA16 wb = COPwidePixel(pb);
            long long src[18];
            sourcesOf<D>(wa, src);
            sourcesOf<D>(wb, src + 8);
            src[COP_SWAP2_OFF] = 0;
            src[COP_SWAP2_ON] = full;
            // The selections in order, each converting its pixel once.
            bool converted[2] = {false, false};
            for (int k = 0; k < 4; k++) {
                // Selection 12 gives input 1 and source 4, the hue of B's pixel. Off and On give
                // 2, so the input > 1 test must come before converted, which has two entries, is
                // indexed.
                const int input = sel[k] / COP_SWAP2_SECOND;
                const int what = sel[k] % COP_SWAP2_SECOND;
                if (input > 1 || converted[input] ||
                    (what != COP_SWAP2_HUE && what != COP_SWAP2_SAT))
                    continue;
                hueAndSaturation<D>(input ? wb : wa, src + 8 * input);
                converted[input] = true;
            }
            for (int k = 0; k < 4; k++)
                pb[k] = D(src[sel[k]]);
        }
    }
    boss->opEnd();
}

} // namespace

// swap -------------------------------------------------------------------------------

COP_Swap::COP_Swap(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "chanr"))
{
}

OP_TemplateChain *COP_Swap::getTemplateChain()
{
    static OP_TemplateChain link = {swapTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Swap::construct(OP_Network *n, const char *name,
                             OP_OperatorType *t)
{
    return new COP_Swap(n, name, t);
}

void COP_Swap::processImage(IMG_Raster *image, OP_Context &ctx)
{
    // Four base-8 digits, with the red output in the lowest because the loop runs from alpha down.
    // Choices 0, 1, 2, 3 pack to 3 * 512 + 2 * 64 + 1 * 8 + 0 = 1672.
    int code = 0;
    for (int c = 3; c >= 0; c--) {
        int s = evalInt(myFirst + c, 0, ctx.time);
        // A value beyond the menu (from a saved file) selects zero.
        if (s < 0 || s > 6)
            s = 4;
        code = code * 8 + s;
    }
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    // The largest code, four times choice 6, is 3510, which a float holds exactly.
    image->applyFilter(IMG_FILTER_SWAP, float(code), 0, 0, 0, 0, params);
}

// swap2 ------------------------------------------------------------------------------

COP_Swap2::COP_Swap2(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_Binary(parent, name, type), myFirst(COPparmIndex(this, "chanr"))
{
}

OP_TemplateChain *COP_Swap2::getTemplateChain()
{
    // The plain COP_Binary chain is linked here because swap2Templates brings its own folder
    // switcher.
    static OP_TemplateChain link = {swap2Templates(),
                                    COP_Binary::getTemplateChain()};
    return &link;
}

OP_Node *COP_Swap2::construct(OP_Network *n, const char *name,
                              OP_OperatorType *t)
{
    return new COP_Swap2(n, name, t);
}

void COP_Swap2::compositeInputs(IMG_Raster *b, IMG_Raster *a, short x,
                                short y, OP_Context &ctx)
{
    for (int c = 0; c < 4; c++) {
        int s = evalInt(myFirst + c, 0, ctx.time);
        // A value beyond the menu (from a saved file) selects zero.
        mySelect[c] = s < 0 || s > COP_SWAP2_ON ? COP_SWAP2_OFF : s;
    }
    // The four channels of input 2 in their own order are what B holds already, so there is
    // nothing to write.
    if (mySelect[0] == COP_SWAP2_SECOND + COP_SWAP2_RED &&
        mySelect[1] == COP_SWAP2_SECOND + COP_SWAP2_GREEN &&
        mySelect[2] == COP_SWAP2_SECOND + COP_SWAP2_BLUE &&
        mySelect[3] == COP_SWAP2_SECOND + COP_SWAP2_ALPHA)
        return;
    if (!b || !a || !b->getPixels() || !a->getPixels())
        return;
    // Depth 1 means 16-bit channels, any other value 8-bit. The calls below name the destination's
    // type first.
    const bool bDeep = b->getDepth() == 1, aDeep = a->getDepth() == 1;
    if (bDeep && aDeep)
        swapRows<unsigned short, unsigned short>(b, a, x, y, mySelect, ctx.interrupt);
    else if (bDeep)
        swapRows<unsigned short, unsigned char>(b, a, x, y, mySelect, ctx.interrupt);
    else if (aDeep)
        swapRows<unsigned char, unsigned short>(b, a, x, y, mySelect, ctx.interrupt);
    else
        swapRows<unsigned char, unsigned char>(b, a, x, y, mySelect, ctx.interrupt);
}
