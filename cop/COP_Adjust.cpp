/*
 * Implements five image operators that change a raster in place. Each one describes its parameters
 * in a static template list, which getTemplateChain links to the base node's list, and construct
 * creates the node. At cook time processImage evaluates the parameters by index, counting from the
 * one the constructor looked up by name, so the template order and those offsets must change
 * together. Mono, posterize and odd hand the pixels to raster filters, while noise runs its own
 * loop over a privately seeded random generator. Odd and noise also ask how many rows lie outside
 * the band being cooked, so that a band matches the same rows of the full image.
 */
#include "cop/COP_Adjust.h"

#include <cstring>
#include <vector>

#include "cop/COP_PixelOps.h"
#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

namespace {

PRM_Template *monoTemplates()
{
    // The templates keep pointers to the name and default objects, so these are static like the
    // array itself.
    static PRM_Name mono("mono", "Monochrome");
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Mono", 1),
        PRM_Template(PRM_WORD_FLOAT, 1, &mono, PRMoneDefaults, nullptr, &PRMrange23),
        PRM_Template()};
    return t;
}

PRM_Template *posterizeTemplates()
{
    static PRM_Name levels("posterize", "Quantization");
    static PRM_Name mask("channel_mask", "Channel mask");
    // 15 sets the four lowest bits, so every one of the four mask bits starts switched on.
    static PRM_Default all(15);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Posterize", 2),
        PRM_Template(PRM_WORD_INT, 1, &levels, PRMfourDefaults, nullptr, &PRMrange27),
        PRM_Template(PRM_TYPE_ORDINAL | PRM_TYPE_BITMASK, 1, &mask, &all),
        PRM_Template()};
    return t;
}

PRM_Template *oddTemplates()
{
    static PRM_Name average("average", "Average");
    static PRM_Default stored(0.7f);
    static PRM_Default folders[2];
    static PRM_Template t[] = {
        COPswitcher(folders, "Odd", 1),
        PRM_Template(PRM_WORD_TOGGLE, 1, &average, &stored),
        PRM_Template()};
    return t;
}

PRM_Template *noiseTemplates()
{
    static PRM_Name noise("noise", "Noise");
    static PRM_Name time("time", "Constant time");
    static PRM_Name huesat("huesat", "Constant hue/sat");
    static PRM_Name value("value", "Value relative");
    static PRM_Name alpha("alpha", "Alpha noise");
    static PRM_Default amount(0.25f);
    static PRM_Default folders[2];
    // The four toggles must directly follow the amount and keep this order, because flagsAt turns
    // their positions into COP_NoiseFlag bits. The switcher's count, here 5, equals the number of
    // parameters after it.
    static PRM_Template t[] = {
        COPswitcher(folders, "Noise", 5),
        PRM_Template(PRM_WORD_FLOAT, 1, &noise, &amount, nullptr, &PRMrange28),
        PRM_Template(PRM_WORD_TOGGLE, 1, &time, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &huesat, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &value, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &alpha, PRMzeroDefaults),
        PRM_Template()};
    return t;
}

PRM_Template *nullTemplates()
{
    static PRM_Default folders[2];
    static PRM_Template t[] = {COPswitcher(folders, "Null", 0),
                               PRM_Template()};
    return t;
}

// The grain of one pixel: n added to the colour (and alpha), limited to
// the channel range, or to the HSV value when hue and saturation stay.
template <typename C>
void addGrain(C *p, long long n, int flags)
{
    // C is an 8-bit or a 16-bit channel type, and its size alone selects the range.
    const long long full = sizeof(C) == 1 ? 255 : 65535;
    long long m = p[0] > p[1] ? p[0] : p[1];
    if (p[2] > m)
        m = p[2];
    // Scales the grain by the brightest colour channel, so dark pixels get less: in 8 bits, n = 20
    // on a pixel whose maximum is 51 becomes 51 * 20 / 255 = 4.
    if (flags & COP_NOISE_VALUE)
        n = (m * n) / full;
    auto clamp = [](long long v, long long hi) {
        return v < 0 ? 0 : v > hi ? hi : v;
    };
    // The same n goes to each channel, and the sum is limited before the cast so that it cannot
    // wrap: 230 + 40 is stored as 255 in 8 bits.
    if (!(flags & COP_NOISE_HUESAT)) {
        const int channels = (flags & COP_NOISE_ALPHA) ? 4 : 3;
        for (int c = 0; c < channels; c++)
            p[c] = C(clamp(p[c] + n, full));
        return;
    }
    // A black pixel has no hue or saturation to preserve, so it stays black; its alpha is left
    // alone as well, even with COP_NOISE_ALPHA.
    if (m <= 0)
        return;
    UT_HSVA16 hsv;
    UT_RGBA16 wide = COPwidePixel(p);
    hsv.setFromRGBA(wide);
    // The HSV form is 16 bits wide for both depths, so 8-bit grain is scaled up first: n = 3
    // becomes a step of 768.
    const long long step = sizeof(C) == 1 ? n * 256 : n;
    hsv.v = (unsigned short)clamp(hsv.v + step, 65535);
    if (flags & COP_NOISE_ALPHA)
        hsv.a = (unsigned short)clamp(hsv.a + step, 65535);
    hsv.getRGBA16(wide);
    COPstorePixel(p, wide);
}

template <typename C>
void addNoise(C *pixels, long long count, long long amp, int flags,
              UT_Interrupt *boss)
{
    // d is at least 1: amp is held below 2^31.
    const long long d = 2147483647LL / amp;
    boss->opStart("Add noise");
    for (long long i = 0; i < count; i++) {
        // Polls for an interrupt once per 4096 pixels, skipping the first. Stopping leaves the
        // remaining pixels without grain, but opEnd is still reached to match opStart.
        if ((i & 4095) == 0 && i > 0 && boss->opInterrupt())
            break;
        // Exactly one number is drawn per pixel, even when the grain comes out as 0. The row
        // skipping in COP_Noise::processImage counts on this.
        const long long n = (UTrandom() - 1073741823LL) / d;
        if (n != 0)
            addGrain(pixels + i * 4, n, flags);
    }
    boss->opEnd();
}

} // namespace

// mono -----------------------------------------------------------------------

COP_Mono::COP_Mono(OP_Network *parent, const char *name,
                   OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type), myFirst(COPparmIndex(this, "mono"))
{
}

OP_TemplateChain *COP_Mono::getTemplateChain()
{
    // Built on the first call and shared by all nodes of the type.
    static OP_TemplateChain link = {monoTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Mono::construct(OP_Network *n, const char *name,
                             OP_OperatorType *t)
{
    return new COP_Mono(n, name, t);
}

void COP_Mono::processImage(IMG_Raster *image, OP_Context &ctx)
{
    float s = evalFloat(myFirst, 0, ctx.time);
    s = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f; // NaN gives 0
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    image->applyFilter(IMG_FILTER_MONO, s, 0, 0, 0, 0, params);
}

// posterize ---------------------------------------------------------------------

COP_Posterize::COP_Posterize(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "posterize"))
{
}

OP_TemplateChain *COP_Posterize::getTemplateChain()
{
    static OP_TemplateChain link = {posterizeTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Posterize::construct(OP_Network *n, const char *name,
                                  OP_OperatorType *t)
{
    return new COP_Posterize(n, name, t);
}

void COP_Posterize::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const int levels = evalInt(myFirst, 0, ctx.time);
    // The mask is the template right after the level count, hence the offset of 1.
    const int mask = evalInt(myFirst + 1, 0, ctx.time);
    COPmaskedFilter(image, mask, IMG_FILTER_POSTERIZE, float(levels),
                    ctx.interrupt);
}

// odd ------------------------------------------------------------------------------

COP_Odd::COP_Odd(OP_Network *parent, const char *name, OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "average"))
{
}

OP_TemplateChain *COP_Odd::getTemplateChain()
{
    static OP_TemplateChain link = {oddTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Odd::construct(OP_Network *n, const char *name,
                            OP_OperatorType *t)
{
    return new COP_Odd(n, name, t);
}

void COP_Odd::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const float average = evalFloat(myFirst, 0, ctx.time);
    // The band's top row belongs to the replaced field when an even number
    // of rows lies above it.
    const int type = (COProwsAbove(ctx) & 1) ? IMG_FILTER_FIELD_SKIP_LAST
                                             : IMG_FILTER_FIELD_LAST;
    IMG_FilterParams params;
    params.interrupt = ctx.interrupt;
    image->applyFilter(type, average, 0, 0, 0, 0, params);
    // The topmost replaced row always copies the row below it, also for
    // the second field, whose topmost replaced row has a row above.
    const int h = image->getYres();
    // Must run after the filter, since it overwrites a row the filter wrote. Row 0 is the bottom
    // row, so with h = 4 row 2 receives a copy of row 1; fewer than three rows would leave no row
    // h - 3 to read.
    if (type == IMG_FILTER_FIELD_SKIP_LAST && COPtruncate(average, 1) != 0 &&
        h >= 3 && image->getPixels()) {
        const size_t row = size_t(image->getXres()) * image->getBytesPerPixel();
        char *base = static_cast<char *>(image->getPixels());
        std::memcpy(base + size_t(h - 2) * row, base + size_t(h - 3) * row,
                    row);
    }
}

// noise ----------------------------------------------------------------------------

COP_Noise::COP_Noise(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : COP_UnarySimple(parent, name, type),
      myFirst(COPparmIndex(this, "noise"))
{
}

OP_TemplateChain *COP_Noise::getTemplateChain()
{
    static OP_TemplateChain link = {noiseTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Noise::construct(OP_Network *n, const char *name,
                              OP_OperatorType *t)
{
    return new COP_Noise(n, name, t);
}

int COP_Noise::flagsAt(float time)
{
    int flags = 0;
    // Toggle i, found i + 1 places after the amount, sets bit i: with only the third one on, the
    // result is 4, COP_NOISE_VALUE.
    for (int i = 0; i < 4; i++)
        if (evalInt(myFirst + 1 + i, 0, time))
            flags |= 1 << i;
    return flags;
}

void COP_Noise::updateTimeDependence(OP_Context &ctx)
{
    COP_UnarySimple::updateTimeDependence(ctx);
    // Without constant time the grain is seeded from the frame, so the node has to be marked as
    // changing over time even if no parameter is animated.
    if (!(flagsAt(ctx.time) & COP_NOISE_CONSTANT_TIME))
        flags().timeDependent = 1;
}

void COP_Noise::processImage(IMG_Raster *image, OP_Context &ctx)
{
    const int flags = flagsAt(ctx.time);
    const double a = evalFloat(myFirst, 0, ctx.time);
    // A fixed seed repeats the same grain on every frame; otherwise the frame number replaces it,
    // so cooking a frame again gives the same grain.
    unsigned seed = 1;
    if (!(flags & COP_NOISE_CONSTANT_TIME)) {
        seed = unsigned(COPframe(ctx.time));
        // The local variable flags hides the method of that name, so the call needs this.
        this->flags().timeDependent = 1;
        ctx.flags |= OP_CONTEXT_TIMEDEP;
    }
    const bool deep = image->getDepth() == 1;
    // Held below 2^31, so that the divisor of the grain stays at least 1.
    const long long amp =
        COPtruncate(a * (deep ? 65535.0 : 255.0) + 0.5, 2147483647LL);
    // Leaves before the generator is touched, and keeps a zero amp from reaching the division in
    // addNoise.
    if (amp <= 0 || !image->getPixels())
        return;
    // The type's own 32-byte generator state, seeded for every cook; the
    // generator continues with its previous state afterwards.
    char state[32];
    char *previous = UTinitstate(seed, state, int(sizeof(state)));
    // The rows below the band take their numbers first, so that a band
    // gets the grain of the same rows of the full image.
    const long long skip =
        (long long)COProwsBelow(ctx) * (long long)image->getXres();
    for (long long i = 0; i < skip; i++)
        UTrandom();
    const long long count =
        (long long)image->getXres() * (long long)image->getYres();
    // Passes the address of the first pixel's r channel; addNoise then steps four channels per
    // pixel.
    if (deep)
        addNoise(&image->getRaster16()->r, count, amp, flags, ctx.interrupt);
    else
        addNoise(&image->getRaster()->r, count, amp, flags, ctx.interrupt);
    // The generator must not keep using state, which is a local array and ends with this call.
    if (previous)
        UTsetstate(previous);
}

// null -----------------------------------------------------------------------------

OP_TemplateChain *COP_Null::getTemplateChain()
{
    static OP_TemplateChain link = {nullTemplates(), COP_Node::getBaseTemplateChain()};
    return &link;
}

OP_Node *COP_Null::construct(OP_Network *n, const char *name,
                             OP_OperatorType *t)
{
    return new COP_Null(n, name, t);
}
