/*
 * Adds reproducible monochrome noise to a raster and turns parameter values into frame numbers,
 * lengths and raster sides. The noise path goes from level to amplitude, then to a seeded random
 * state, then to one draw per pixel at the raster's depth. The remaining functions settle NaN,
 * infinite and oversized values before narrowing them to integers.
 */
#include "cop/COP_Generator.h"

#include <cmath>
#include <cstdint>

#include "ch/CH_Manager.h"
#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

namespace {

// Adds n to channel c, limited to 0..full.
template <typename T>
inline T addClamped(T c, long n, long full)
{
    // The sum is made in long so that it can leave the channel's range before the limit: 250 + 10
    // gives 260, then 255, where an 8-bit sum would wrap to 4.
    long v = long(c) + n;
    if (v < 0)
        v = 0;
    else if (v > full)
        v = full;
    return T(v);
}

template <typename P, typename T>
void addToPixels(P *pixels, long count, long amplitude, long full,
                 const COP_GrainSettings &s)
{
    // Needs amplitude of at least 1, which COPaddGrain ensures. Level 0.1 at 8 bits gives
    // amplitude 26 and divisor 82595524, so the centred draws become steps from -13 to 13.
    const long divisor = 2147483647L / amplitude;
    bool polling = false;
    if (s.interrupt) {
        if (!s.interrupt->opStart("Adding Noise", int(count / 4095)))
            return;
        polling = true;
    }
    for (long i = 0; i < count; i++) {
        // Leaves by break, not return, so that opEnd still runs; pixels not reached stay without
        // grain.
        if (polling && (i & 4095) == 0 && s.interrupt->opInterrupt())
            break;
        // The draw comes before the zero test, so a pixel uses one draw even when it is not
        // changed, as skipDraws relies on.
        const long n = (UTrandom() - 1073741823L) / divisor;
        if (n == 0)
            continue;
        P &p = pixels[i];
        p.r = addClamped<T>(p.r, n, full);
        p.g = addClamped<T>(p.g, n, full);
        p.b = addClamped<T>(p.b, n, full);
        if (s.onAlpha)
            p.a = addClamped<T>(p.a, n, full);
    }
    if (polling)
        s.interrupt->opEnd();
}

} // namespace

int COPgrainAmplitude(float level, int deep)
{
    if (!std::isfinite(level) || level <= 0.0f)
        return 0;
    const double a = double(level) * (deep ? 65535.0 : 255.0) + 0.5;
    // A level beyond full scale still draws within the 31-bit range.
    if (a >= 2147483647.0)
        return 2147483647;
    return int(a);
}

void COPaddGrain(IMG_Raster *image, const COP_GrainSettings &s)
{
    if (!image || !image->getPixels())
        return;
    const int deep = image->getDepth() == 1;
    const long amplitude = COPgrainAmplitude(s.level, deep);
    if (amplitude < 1)
        return;
    char state[32];
    char *previous = UTinitstate(s.seed, state, int(sizeof(state)));
    // For a band 100 pixels wide with 20 rows below it, 2000 draws are thrown away here.
    for (long i = 0; i < s.skipDraws; i++)
        (void)UTrandom();
    const long count = long(image->getXres()) * long(image->getYres());
    if (deep)
        addToPixels<UT_RGBA16, unsigned short>(image->getRaster16(), count,
                                               amplitude, 65535, s);
    else
        addToPixels<UT_RGBA, unsigned char>(image->getRaster(), count,
                                            amplitude, 255, s);
    // The state lives on this stack: the generator goes back to the buffer
    // it used before.
    UTsetstate(previous);
}

int COPglobalRangeLength(const OP_Node &node)
{
    CH_Manager *ch = COPchannelManager(node);
    if (!ch)
        return 0;
    const float fps = ch->getFramesPerSecond();
    // Time 0 is frame 1. At 24 frames per second a range of 0 to 239/24 seconds gives frames 1 and
    // 240, hence a length of 240.
    const float first = CHroundToDigits(ch->getGlobalStart() * fps + 1.0f, 5);
    const float last = CHroundToDigits(ch->getGlobalEnd() * fps + 1.0f, 5);
    if (!std::isfinite(first) || !std::isfinite(last))
        return 0;
    const double n = std::trunc(double(last) + 0.5) -
                     std::trunc(double(first) + 0.5) + 1.0;
    if (n < 0 || n > 2147483647.0)
        return 0;
    return int(n);
}

short COPsizeFromParm(float value)
{
    // Tested before the upper limit, so positive infinity gives 0, not 32767.
    if (!std::isfinite(value) || value <= 0.0f)
        return 0;
    if (value >= 32767.0f)
        return 32767;
    return short(value);
}

void COPresolutionFromSize(COP_Node *node, OP_Context &ctx, int sizeIndex)
{
    ctx.deep = (int16_t)node->getRasterDepth();
    if (sizeIndex < 0) {
        ctx.xres = ctx.yres = 0;
        return;
    }
    // Sides are the parameter's integer values: 100.7 is 101, not 100.
    ctx.xres = COPsizeFromParm(float(node->evalInt(sizeIndex, 0, ctx.time)));
    ctx.yres = COPsizeFromParm(float(node->evalInt(sizeIndex, 1, ctx.time)));
}

int COPframeFromParm(float value)
{
    // NaN would pass both limit tests below and reach the conversion to int, which is undefined
    // for it.
    if (std::isnan(value))
        return 1;
    const double v = std::trunc(double(value));
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483647.0)
        return -2147483647;
    return int(v);
}

int COPendFrame(int start, float length)
{
    if (!std::isfinite(length))
        length = 1.0f;
    // Start 10 with length 5 ends at 14, as the start frame itself counts.
    return COPframeFromParm(float(double(start) + double(length) - 1.0));
}
