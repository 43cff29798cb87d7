/*
 * A cook reaches processImage, which evaluates eight consecutive parameters, passes them to the
 * engine's setters and runs the engine on the image in place. The engine picks the 8-bit or 16-bit
 * variant from the raster's depth, and runPasses turns the float settings into integers of that
 * depth before it calls the passes. The key pass writes recoloured pixels and a raw alpha, the
 * optional blend pass smooths that alpha, and the premultiply pass scales the colour by the
 * result, so their order is fixed. The passes share the integer settings and an interrupt flag,
 * which stops the current pass and skips the later ones.
 */
#include "cop/COP_Videokey.h"

#include <algorithm>
#include <cmath>

#include "img/IMG_Raster.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets of the keying parameters from "bminusy".
enum VideokeyParm {
    // These values are added to the index of bminusy, so they must keep the order of the entries
    // from bminusy to blend in videokeyTemplates. An entry inserted between those shifts every
    // later one.
    VK_BMINUSY = 0,
    VK_RMINUSY = 1,
    VK_FGGAIN = 2,
    VK_FGCLIP = 3,
    VK_BGGAIN = 4,
    VK_BGCLIP = 5,
    VK_BGTRIM = 6,
    VK_BLEND = 7
};

// The monitor switch as projects store it: a menu kept from export.
enum : unsigned { VK_TYPE_MONITOR = 0x1009 };
const int VK_MONITOR_EXPORT_LEVEL = 10;

PRM_Template *videokeyTemplates()
{
    static PRM_Name monitor("monitor", "See image");
    static PRM_Name res("res", "at resolution");
    static PRM_Name bminusy("bminusy", "Blue minus y");
    static PRM_Name rminusy("rminusy", "Red minus y");
    static PRM_Name fggain("fggain", "Matte gain");
    static PRM_Name fgclip("fgclip", "Matte clip");
    static PRM_Name bggain("bggain", "Sup gain");
    static PRM_Name bgclip("bgclip", "Sup clip");
    static PRM_Name bgtrim("bgtrim", "Background trim");
    static PRM_Name blend("blend", "Blend");
    // The 10 counts the entries after the switcher in the table below, from monitor to blend;
    // adding or removing one means changing it.
    static PRM_Default folders[2] = {PRM_Default(10, "Videokey"),
                                     PRM_Default(3, "Frame")};
    static PRM_Default half(0.0f, "half");
    static PRM_Default fggainDefault(0.06f);
    static PRM_Default bggainDefault(0.022f);
    // The slider spans the same -0.5 to 0.5 to which setOffsets and setSuppression clamp.
    static PRM_Range halfRange(PRM_RANGE_UI, -0.5f, PRM_RANGE_UI, 0.5f);
    // Static because the template chain link keeps a pointer to the table. It is passed without a
    // length, so the empty last entry has to stay last.
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_SWITCHER, 2, &PRMstdswitcherName, folders),
        PRM_Template(VK_TYPE_MONITOR, VK_MONITOR_EXPORT_LEVEL, 1, &monitor,
                     PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &res, &half, &COPresolutionMenu()),
        PRM_Template(PRM_WORD_FLOAT, 1, &bminusy, PRMzeroDefaults, nullptr,
                     &halfRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &rminusy, PRMzeroDefaults, nullptr,
                     &halfRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &fggain, &fggainDefault),
        PRM_Template(PRM_WORD_FLOAT, 1, &fgclip, PRMpointOneDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &bggain, &bggainDefault),
        PRM_Template(PRM_WORD_FLOAT, 1, &bgclip, PRMzeroDefaults),
        PRM_Template(PRM_WORD_FLOAT, 1, &bgtrim, PRMzeroDefaults, nullptr, &halfRange),
        PRM_Template(PRM_WORD_FLOAT, 1, &blend, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

// v limited to lo..hi; a value that is no number becomes lo.
float clampTo(float v, float lo, float hi)
{
    // The negated test is also true for a NaN, which v < lo would let through to the integer
    // conversions in runPasses.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// trunc(v + 0.5) of a value already limited to a small range.
int roundHalfUp(double v) { return int(v + 0.5); }

inline int clampInt(long long v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : int(v));
}

// trunc(n x gain) limited to lo..hi (the product of an integer distance and
// a float gain, as the keyer has always computed it).
inline int gainOf(long long n, float gain, int lo, int hi)
{
    const float v = float(n) * gain;
    // A distance inside the clip makes n negative and ends here at lo, as does a NaN product.
    if (!(v > float(lo)))
        return lo;
    // The upper limit is tested before the conversion, because a float too large for int has no
    // defined result. With n = 2010 and gain 0.06 the product 120.6 becomes 120.
    if (v >= float(hi))
        return hi;
    return int(v);
}

} // namespace

// Engine ------------------------------------------------------------------------

void COP_VideokeyEngine::setOffsets(float blueMinusY, float redMinusY)
{
    // Offsets are fractions of the full channel range and place the key colour on the two
    // colour-difference axes.
    myBlueOffset = clampTo(blueMinusY, -0.5f, 0.5f);
    myRedOffset = clampTo(redMinusY, -0.5f, 0.5f);
}

void COP_VideokeyEngine::setMatte(float gain, float clip)
{
    myMatteGain = clampTo(gain, 0.0f, 1.0f);
    myMatteClip = clampTo(clip, 0.0f, 1.0f);
}

void COP_VideokeyEngine::setSuppression(float gain, float clip, float trim)
{
    mySupGain = clampTo(gain, 0.0f, 1.0f);
    // This clip may reach 2, twice the matte clip's limit, so suppression can begin farther from
    // the key colour than the matte does.
    mySupClip = clampTo(clip, 0.0f, 2.0f);
    myTrim = clampTo(trim, -0.5f, 0.5f);
}

void COP_VideokeyEngine::setBlend(float blend)
{
    myBlend = clampTo(blend, 0.0f, 1.0f);
}

bool COP_VideokeyEngine::poll(long index)
{
    // The interrupt object is asked only at every 64th index, beginning with 0. The key and blend
    // passes count rows, the premultiply passes count pixels.
    if ((index & 63) != 0 || !myInterrupt || !myInterrupt->opInterrupt())
        return false;
    // The flag stays set until the next runPasses, so wasInterrupted can be read after run. An
    // interrupted image is left partly processed.
    myInterrupted = 1;
    return true;
}

void COP_VideokeyEngine::run(IMG_Raster *raster)
{
    if (!raster)
        return;
    const int w = raster->getXres(), h = raster->getYres();
    if (raster->getDepth() == 1)
        run16(raster->getRaster16(), w, h);
    else
        run8(raster->getRaster(), w, h);
}

template <class Pixel>
void COP_VideokeyEngine::runPasses(Pixel *pixels, int width, int height, double full,
                                   double clipScale,
                                   void (COP_VideokeyEngine::*key)(Pixel *, int, int),
                                   void (COP_VideokeyEngine::*blend)(Pixel *, int, int),
                                   void (COP_VideokeyEngine::*premultiply)(Pixel *, long))
{
    // Adding 0.5 before truncating rounds positive values to the nearest step and moves negative
    // ones towards zero: at 8 bits 0.25 gives 64 and -0.25 gives -63.
    myBlueOffsetI = int(std::trunc(myBlueOffset * full + 0.5));
    myRedOffsetI = int(std::trunc(myRedOffset * full + 0.5));
    // Clips are compared with squared distances, so they have their own scale. A clip of 0.1
    // becomes 819 at 8 bits and 209715 at 16 bits.
    myMatteClipI = roundHalfUp(myMatteClip * clipScale);
    mySupClipI = roundHalfUp(mySupClip * clipScale);
    myTrimI = int(std::trunc(myTrim * full + 0.5));
    // Cleared before any pass, or an interrupt from an earlier run would skip the blend and
    // premultiply passes.
    myInterrupted = 0;
    UT_Interrupt *boss = myInterrupt;
    // Without an interrupt object the work counts as opened. When there is one, opEnd is called
    // even if opStart returned 0.
    const int opened = boss ? boss->opStart("Videokey") : 1;
    if (opened && pixels && width > 0 && height > 0) {
        (this->*key)(pixels, width, height);
        if (!myInterrupted) {
            // Full blend gives 257, the factor by which blend8 also widens the centre alpha.
            // Blends below about 0.002 round to 0 and skip the pass.
            myBlendWeight = int(myBlend * 257.0f + 0.5f);
            if (myBlendWeight > 0)
                (this->*blend)(pixels, width, height);
        }
        // Comes last because it must use the blended alpha; the key pass leaves the colour
        // unmultiplied.
        if (!myInterrupted)
            (this->*premultiply)(pixels, long(width) * height);
    }
    if (boss)
        boss->opEnd();
}

void COP_VideokeyEngine::run8(UT_RGBA *pixels, int width, int height)
{
    runPasses(pixels, width, height, 255.0, 8192.0, &COP_VideokeyEngine::key8,
              &COP_VideokeyEngine::blend8, &COP_VideokeyEngine::premultiply8);
}

void COP_VideokeyEngine::key8(UT_RGBA *pixels, int width, int height)
{
    const int B0 = myBlueOffsetI, R0 = myRedOffsetI, T = myTrimI;
    const int Cm = myMatteClipI, Cs = mySupClipI;
    const float mg = myMatteGain, sg = mySupGain;
    for (int row = 0; row < height; row++) {
        if (poll(row))
            return;
        UT_RGBA *p = pixels + size_t(row) * size_t(width);
        for (int x = 0; x < width; x++, p++) {
            const int r = p->r, g = p->g, b = p->b;
            // The weights add up to 2048, so a neutral pixel keeps its value: 200, 200, 200 gives
            // y = 200, and both colour differences are then 0 before the offsets.
            const int y = (613 * r + 1202 * g + 233 * b) >> 11;
            const int grey = std::max(y + T, 0);
            // Division truncates towards zero, while a shift would round down. For pure blue, y is
            // 29 and the red difference is -52084 / 2048 = -25, where a shift would give -26.
            const int u = (1008 * (b - y)) / 2048 - B0;
            const int v = (1796 * (r - y)) / 2048 - R0;
            // The distance stays squared, so no root is needed. Pure blue has differences 111 and
            // -25; with offsets of 0.435 and -0.1 these cancel, d is 0, and the pixel becomes grey
            // 29 with alpha 0 if trim is 0.
            const int d = u * u + v * v;
            const int alpha = gainOf(d - Cm, mg, 0, 255);
            // The limit is 256, not 255, so that a pixel far from the key colour passes the shift
            // by 8 unchanged.
            const int keep = gainOf(d - Cs, sg, 0, 256);
            const int mix = (256 - keep) * grey;
            // A positive trim can lift grey above 255. The cap at 65535 makes the shifted result
            // 255 instead of letting it wrap in the byte.
            p->r = (unsigned char)(std::min(r * keep + mix, 65535) >> 8);
            p->g = (unsigned char)(std::min(g * keep + mix, 65535) >> 8);
            p->b = (unsigned char)(std::min(b * keep + mix, 65535) >> 8);
            p->a = (unsigned char)alpha;
        }
    }
}

// The 3 x 3 sums of the original alphas: rows above and below come from
// the saved rows, so each row of the raster is read once before it is
// written. S excludes the centre.
namespace {

template <typename Pixel>
void loadAlphas(const Pixel *row, int width, int32_t *out)
{
    for (int x = 0; x < width; x++)
        out[x] = row[x].a;
}

// Needs width and height of at least 1, which runPasses has checked, and room for three rows in
// alphas. Only the alpha channel is written.
template <typename Pixel, typename Mix, typename Poll>
void blendRows(Pixel *pixels, int width, int height, int32_t *alphas,
               const Mix &mix, const Poll &poll)
{
    // Three rows of original alphas, rotated as the walk goes up; a row
    // outside the image repeats its neighbour.
    int32_t *prev = alphas, *cur = alphas + width, *next = alphas + 2 * width;
    loadAlphas(pixels, width, cur);
    // Row 0 has no row before it and so serves as its own neighbour.
    std::copy(cur, cur + width, prev);
    for (int row = 0; row < height; row++) {
        if (poll(row))
            return;
        if (row + 1 < height)
            loadAlphas(pixels + size_t(row + 1) * size_t(width), width, next);
        else
            std::copy(cur, cur + width, next);
        Pixel *p = pixels + size_t(row) * size_t(width);
        for (int x = 0; x < width; x++) {
            // Edge columns repeat in the same way; in an image one pixel wide both neighbours are
            // the pixel itself.
            const int l = x > 0 ? x - 1 : 0;
            const int r = x + 1 < width ? x + 1 : width - 1;
            const int32_t a = cur[x];
            // Eight 16-bit alphas add up to at most 524280, well within 32 bits.
            const int32_t S = prev[l] + prev[x] + prev[r] + cur[l] + cur[r] +
                              next[l] + next[x] + next[r];
            p[x].a = mix(S, a);
        }
        // Only the pointers rotate. The oldest row becomes the buffer that the next step
        // overwrites.
        int32_t *t = prev;
        prev = cur;
        cur = next;
        next = t;
    }
}

} // namespace

void COP_VideokeyEngine::blend8(UT_RGBA *pixels, int width, int height)
{
    // The reciprocal of the total weight, eight neighbours at myBlend plus the centre at 1, scaled
    // by 4095. Full blend gives 4095 / 9 = 455.
    myBlendNorm = int(4095.0f / (myBlend * 8.0f + 1.0f) + 0.5f);
    UT_Interrupt *boss = myInterrupt;
    const int opened = boss ? boss->opStart("Video key .") : 1;
    if (opened) {
        // Old contents don't matter, because blendRows fills each row before reading it.
        myAlphas.resize(size_t(width) * 3);
        const long long W = myBlendWeight, N = myBlendNorm;
        blendRows(pixels, width, height, myAlphas.data(),
                  [W, N](int32_t S, int32_t a) {
                      // (a << 8) | a is a * 257, the same scale as W. At full blend a lone alpha
                      // of 255 among zeros becomes 28, about a ninth.
                      const long long v =
                          ((S * W + ((a << 8) | a)) * N + 0x80000) >> 20;
                      // Needed because rounding can overshoot: nine alphas of 255 at full blend
                      // give 256.
                      return (unsigned char)(v > 255 ? 255 : v);
                  },
                  [this](long row) { return poll(row); });
    }
    if (boss)
        boss->opEnd();
}

void COP_VideokeyEngine::premultiply8(UT_RGBA *pixels, long count)
{
    UT_Interrupt *boss = myInterrupt;
    const int opened = boss ? boss->opStart("Video key ..") : 1;
    for (long i = 0; opened && i < count; i++) {
        if (poll(i))
            break;
        UT_RGBA &p = pixels[i];
        const unsigned a = p.a;
        if (a == 255)
            continue;
        if (a == 0) {
            p.r = p.g = p.b = 0;
            continue;
        }
        // a * 257 stretches the alpha to 0..65535, so the division by 255 becomes a shift by 16.
        const unsigned m = a * 257;
        // Adding 65535 rounds up: 200 at alpha 128 is 100.4 and becomes 101. The same formula
        // would leave colour unchanged at alpha 255 and clear it at 0, so the two branches above
        // only save work.
        p.r = (unsigned char)((p.r * m + 65535) >> 16);
        p.g = (unsigned char)((p.g * m + 65535) >> 16);
        p.b = (unsigned char)((p.b * m + 65535) >> 16);
    }
    if (boss)
        boss->opEnd();
}

void COP_VideokeyEngine::run16(UT_RGBA16 *pixels, int width, int height)
{
    runPasses(pixels, width, height, 65535.0, 2097152.0, &COP_VideokeyEngine::key16,
              &COP_VideokeyEngine::blend16, &COP_VideokeyEngine::premultiply16);
}

void COP_VideokeyEngine::key16(UT_RGBA16 *pixels, int width, int height)
{
    const long long B0 = myBlueOffsetI, R0 = myRedOffsetI, T = myTrimI;
    const long long Cm = myMatteClipI, Cs = mySupClipI;
    const float mg = myMatteGain, sg = mySupGain;
    const long long most = 2147483647LL;
    for (int row = 0; row < height; row++) {
        if (poll(row))
            return;
        UT_RGBA16 *p = pixels + size_t(row) * size_t(width);
        for (int x = 0; x < width; x++, p++) {
            const long long r = p->r, g = p->g, b = p->b;
            const long long y = (613 * r + 1202 * g + 233 * b) >> 11;
            const long long grey = std::max(y + T, 0LL);
            // Halving both differences here and shifting the sum by 6 makes d about 256 times its
            // 8-bit value. The same gain therefore yields an alpha on the 16-bit scale, and the
            // clip scale is 256 times larger to match.
            const long long u = ((1008 * (b - y)) / 2048 - B0) >> 1;
            const long long v = ((1796 * (r - y)) / 2048 - R0) >> 1;
            const long long d = (u * u + v * v) >> 6;
            const int alpha = gainOf(d - Cm, mg, 0, 65535);
            // The factor is halved to 0..32768, and the shift by 15 below goes with it. At 32768
            // the colour passes unchanged.
            const long long k = gainOf(d - Cs, sg, 0, 65536) >> 1;
            const long long mix = (32768 - k) * grey;
            // The cap shifts down to exactly 65535, so a grey raised by trim cannot wrap.
            p->r = (unsigned short)(std::min(r * k + mix, most) >> 15);
            p->g = (unsigned short)(std::min(g * k + mix, most) >> 15);
            p->b = (unsigned short)(std::min(b * k + mix, most) >> 15);
            p->a = (unsigned short)alpha;
        }
    }
}

void COP_VideokeyEngine::blend16(UT_RGBA16 *pixels, int width, int height)
{
    myBlendNorm = int(4095.0f / (myBlend * 8.0f + 1.0f) + 0.5f);
    UT_Interrupt *boss = myInterrupt;
    const int opened = boss ? boss->opStart("Video key .") : 1;
    if (opened) {
        myAlphas.resize(size_t(width) * 3);
        const long long W = myBlendWeight, N = myBlendNorm;
        blendRows(pixels, width, height, myAlphas.data(),
                  [W, N](int32_t S, int32_t a) {
                      // Dropping 8 bits of S and multiplying by W, at most 257, brings the
                      // neighbours to about the scale of a. Nine alphas of 65535 at full blend
                      // give 65719, hence the limit on the next line.
                      const long long v = (((S >> 8) * W + a) * N + 2048) >> 12;
                      return (unsigned short)(v > 65535 ? 65535 : v);
                  },
                  [this](long row) { return poll(row); });
    }
    if (boss)
        boss->opEnd();
}

void COP_VideokeyEngine::premultiply16(UT_RGBA16 *pixels, long count)
{
    UT_Interrupt *boss = myInterrupt;
    const int opened = boss ? boss->opStart("Video key ..") : 1;
    for (long i = 0; opened && i < count; i++) {
        if (poll(i))
            break;
        UT_RGBA16 &p = pixels[i];
        const unsigned long long a = p.a;
        if (a == 65535)
            continue;
        if (a == 0) {
            p.r = p.g = p.b = 0;
            continue;
        }
        // The alpha already has 16 bits and needs no stretching; otherwise this rounds as
        // premultiply8 does.
        p.r = (unsigned short)((p.r * a + 65535) >> 16);
        p.g = (unsigned short)((p.g * a + 65535) >> 16);
        p.b = (unsigned short)((p.b * a + 65535) >> 16);
    }
    if (boss)
        boss->opEnd();
}

// Operator ------------------------------------------------------------------------

OP_TemplateChain *COP_Videokey::getTemplateChain()
{
    static OP_TemplateChain link = {videokeyTemplates(),
                                    COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Videokey::construct(OP_Network *net, const char *name,
                                 OP_OperatorType *type)
{
    return new COP_Videokey(net, name, type);
}

// The index of bminusy is looked up once, and -1 records that there is no parameter list.
COP_Videokey::COP_Videokey(OP_Network *parent, const char *name,
                           OP_OperatorType *type)
    : COP_FilterBase(parent, name, type),
      myParmBase(getParmList() ? getParmList()->getParmIndex("bminusy") : -1)
{
}

void COP_Videokey::processImage(IMG_Raster *image, OP_Context &ctx)
{
    // Without the parameters the image is left as it came.
    if (myParmBase < 0 || !image)
        return;
    const float t = ctx.time;
    auto parm = [&](int offset) { return evalFloat(myParmBase + offset, 0, t); };
    // All eight settings are set on every cook, so the engine's own initial gains of 0.22 don't
    // apply here.
    myEngine.setOffsets(parm(VK_BMINUSY), parm(VK_RMINUSY));
    myEngine.setMatte(parm(VK_FGGAIN), parm(VK_FGCLIP));
    myEngine.setSuppression(parm(VK_BGGAIN), parm(VK_BGCLIP), parm(VK_BGTRIM));
    myEngine.setBlend(parm(VK_BLEND));
    // The engine outlives the cook, so the pointer is replaced each time before run uses it.
    myEngine.setInterrupt(ctx.interrupt);
    myEngine.run(image);
}
