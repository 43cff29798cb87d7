/*
 * Blends several frames of a sequence into one image, weighted by a kernel centred on the current
 * time. setup stores the fetch callback, frame range and weights and must come before filter,
 * which finds the frames the kernel reaches, shares the weights out between them, maps the frame
 * numbers into the range and fetches those that carry weight. The weights then become whole
 * numbers, and filter picks a sum type wide enough for them before sumFrames adds the rows and
 * converts them to the output depth.
 */
#include "cop/UT_TimeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ch/CH_Manager.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// One source frame the kernel reaches.
struct TimeFilterRecord {
    IMG_Raster *raster = nullptr;
    const uint8_t *pixels8 = nullptr;
    const uint16_t *pixels16 = nullptr;
    float weight = 0.0f;
    int frame = 0;
    int64_t intWeight = 0; // 255ths
    bool deep = false;
};

float timeFilterFps()
{
    CH_Manager *m = OPgetRootManager();
    const float fps = m ? m->getFramesPerSecond() : 24.0f;
    return fps > 0 ? fps : 24.0f;
}

// a mod b in 0 .. b - 1 for b > 0.
int64_t floorMod(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The integer weight of a record: weight x 255 + 0.5 truncated, kept where
// a sum of 16-bit products cannot overflow.
int64_t integerWeight(float weight)
{
    const double w = double(weight) * 255.0 + 0.5;
    const double limit = double(int64_t(1) << 30);
    if (!(w == w))
        return 0;
    return int64_t(std::max(-limit, std::min(limit, w)));
}

// Adds row p times w into s; 8-bit values with a weight of 16 bits are
// multiplied as 16-bit numbers widened to the sum.
template <typename Acc>
void addRow(Acc *__restrict s, const uint8_t *__restrict p, int64_t w,
            size_t n)
{
    if (sizeof(Acc) == 2) {
        // Every product and sum stays below 65536 (the caller checked).
        const uint16_t w16 = uint16_t(w);
        for (size_t i = 0; i < n; i++)
            s[i] = Acc(s[i] + uint16_t(p[i] * w16));
    } else if (sizeof(Acc) == 4 && w >= -32768 && w <= 32767) {
        const int16_t w16 = int16_t(w);
        for (size_t i = 0; i < n; i++)
            s[i] += Acc(int16_t(p[i]) * w16);
    } else {
        for (size_t i = 0; i < n; i++)
            s[i] += Acc(p[i]) * Acc(w);
    }
}

template <typename Acc>
void addRow(Acc *__restrict s, const uint16_t *__restrict p, int64_t w,
            size_t n)
{
    for (size_t i = 0; i < n; i++)
        s[i] += Acc(p[i]) * Acc(w);
}

// The weighted sum of the records' rows into out, row by row, with the
// conversion the depths of the output and of the (last) frames choose.
template <typename Acc>
void sumFrames(const std::vector<TimeFilterRecord> &recs, int W, int h,
               int depth, int lastDeep, IMG_Raster *out,
               UT_Interrupt *interrupt)
{
    const size_t n = size_t(W) * 4;
    std::vector<Acc> sum(n);
    uint8_t *out8 = reinterpret_cast<uint8_t *>(out->getRaster());
    uint16_t *out16 = reinterpret_cast<uint16_t *>(out->getRaster16());
    const Acc full24 = Acc((int64_t(1) << 24) - 1);
    Acc *s = sum.data();
    for (int y = 0; y < h; y++) {
        // The poll comes every 32 rows; on an interrupt the rows from y on keep what the output
        // held.
        if ((y & 31) == 0 && y > 0 && interrupt && interrupt->opInterrupt())
            break;
        std::fill(sum.begin(), sum.end(), Acc(0));
        const size_t base = size_t(y) * n;
        for (const TimeFilterRecord &r : recs) {
            if (r.intWeight == 0 || !r.raster)
                continue;
            if (r.deep)
                addRow(s, r.pixels16 + base, r.intWeight, n);
            else
                addRow(s, r.pixels8 + base, r.intWeight, n);
        }
        if (depth == 0 && lastDeep == 1) {
            uint8_t *o = out8 + base;
            for (size_t i = 0; i < n; i++)
                o[i] = uint8_t(s[i] <= 0        ? 0
                               : s[i] >= full24 ? 255
                                                : (s[i] + 32768) >> 16);
        } else if (depth == 0) {
            // sum / 255 rounded; below 65025 the product fits 32 bits.
            uint8_t *o = out8 + base;
            // 65793 is 2^24 / 255 rounded, so a multiplication and a shift replace the division,
            // with 8388608 as the half for rounding: the value 128 at full weight sums to 32640
            // and comes back as 128. At 65024, the largest sum to get here, the total is
            // 4286512640, just under 2^32.
            for (size_t i = 0; i < n; i++)
                o[i] = uint8_t(
                    s[i] <= 0       ? 0
                    : s[i] >= 65025 ? 255
                                    : (uint32_t(s[i]) * 65793u + 8388608u) >> 24);
        } else if (lastDeep == 1) {
            uint16_t *o = out16 + base;
            for (size_t i = 0; i < n; i++)
                o[i] = uint16_t(s[i] <= 0        ? 0
                                : s[i] >= full24 ? 65535
                                                 : (s[i] + 128) >> 8);
        } else {
            uint16_t *o = out16 + base;
            for (size_t i = 0; i < n; i++)
                o[i] = uint16_t(s[i] <= 0 ? 0 : s[i] >= 65535 ? 65535 : s[i]);
        }
    }
}

} // namespace

void UT_TimeFilter::setup(UT_TimeFilterFetch fetch, void *user,
                          int startFrame, int endFrame, int startMode,
                          int endMode, const float *weights, int count)
{
    myFetch = fetch;
    myUser = user;
    myStartFrame = startFrame;
    myEndFrame = endFrame;
    myStartMode = startMode;
    myEndMode = endMode;
    // The weights are kept by address, so the array has to stay alive until the last call of
    // filter.
    myWeights = weights;
    myCount = count;
}

int64_t UTtimeLoopCheck(int64_t f, int startFrame, int endFrame,
                        int startMode, int endMode, const char *who)
{
    const int64_t S = startFrame, E = endFrame;
    // Every pass moves the frame into the range or across it; far frames
    // are wrapped in one step rather than a period at a time.
    for (;;) {
        if (f >= S && f <= E)
            return f;
        const int64_t P = E - S + 1;
        if (f > E) {
            switch (endMode) {
            case UT_TIMEFILTER_CLAMP:
                return E;
            case UT_TIMEFILTER_LOOP:
                if (S >= E)
                    return S;
                // In a range of 1 .. 5, frame 6 gives 1 + (5 mod 5) = 1. The start side uses the
                // same formula, where frame 0 gives 1 + (-1 mod 5) = 5; floorMod keeps that
                // remainder from being negative.
                f = S + floorMod(f - S, P);
                break;
            case UT_TIMEFILTER_BOUNCE:
                if (S >= E)
                    return S;
                if (startMode == UT_TIMEFILTER_BOUNCE) {
                    // With both ends bouncing the path repeats every 2 x span frames, which
                    // settles any distance at once: in 1 .. 5 the span is 4, so frame 7 has g = 6
                    // and gives 1 + (8 - 6) = 3. The end frames are not repeated at the turn.
                    const int64_t span = E - S, g = floorMod(f - S, 2 * span);
                    return S + (g <= span ? g : 2 * span - g);
                }
                // Only this end bounces. The mirrored frame is below E, and if it also falls below
                // S the next pass applies the start mode: in 1 .. 5 with a clamped start, frame 12
                // becomes -2 and then 1.
                f = 2 * E - f;
                break;
            case UT_TIMEFILTER_PASS:
                return f;
            default:
                std::fprintf(stderr, "%s error in loopcheck: endmode=%d\n",
                             who, endMode);
                return E;
            }
        } else {
            switch (startMode) {
            case UT_TIMEFILTER_CLAMP:
                return S;
            case UT_TIMEFILTER_LOOP:
                if (S >= E)
                    return S;
                f = S + floorMod(f - S, P);
                break;
            case UT_TIMEFILTER_BOUNCE:
                if (S >= E)
                    return S;
                if (endMode == UT_TIMEFILTER_BOUNCE) {
                    const int64_t span = E - S, g = floorMod(f - S, 2 * span);
                    return S + (g <= span ? g : 2 * span - g);
                }
                f = 2 * S - f;
                break;
            case UT_TIMEFILTER_PASS:
                return f;
            default:
                std::fprintf(stderr, "%s error in loopcheck: startmode=%d\n",
                             who, startMode);
                return S;
            }
        }
    }
}

int UT_TimeFilter::loopCheck(int frame) const
{
    // Only the pass mode leaves the range, and it returns the frame given.
    return int(UTtimeLoopCheck(frame, myStartFrame, myEndFrame, myStartMode,
                               myEndMode, "TimeFilter"));
}

IMG_Raster *UT_TimeFilter::filter(OP_Context &ctx)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    myFetchCount = 0;
    myFailed = 0;
    // A failure clears the destination, so that an earlier picture is not taken for the result,
    // and returns null when there is no destination. An interrupt returns without setting
    // myFailed.
    auto failed = [this, dest]() -> IMG_Raster * {
        myFailed = 1;
        if (dest && dest->getPixels())
            std::memset(dest->getPixels(), 0,
                        size_t(dest->getXres()) * size_t(dest->getYres()) *
                            size_t(dest->getBytesPerPixel()));
        return dest;
    };
    const float fps = timeFilterFps();
    // Frames count from 1, so time 0 is frame 1. The rounding takes out small errors of the
    // product, which could otherwise push a kernel off a whole frame and draw in one more.
    const float F = CHroundToDigits(ctx.time * fps + 1.0f, 5);
    if (!myFetch || !myWeights || myCount < 1 || !std::isfinite(F))
        return failed();
    // The weights sit one frame apart around F. Three at frame 10 reach exactly 9 to 11; four
    // reach 8.5 to 11.5 and so touch the five frames 8 to 12.
    const float half = float(myCount - 1) / 2.0f;
    const float lo = F - half, hi = F + half;
    const double first = std::floor(double(lo));
    const double last = std::ceil(double(hi));
    if (!(first > -2147483000.0 && last < 2147483000.0))
        return failed();
    const int64_t n = int64_t(last - first) + 1;
    if (!UT_MemoryBudget::allows(double(n) * sizeof(TimeFilterRecord)))
        return failed();
    std::vector<TimeFilterRecord> recs;
    recs.resize(size_t(n));
    // t is how far the kernel lies past whole frames: each weight gives 1 - t to the frame before
    // it and t to the one after. With four weights at frame 10, t is 0.5 and each is halved.
    // Shares under 1/256 are dropped, which can leave a record at zero and save its fetch.
    const float t = lo - float(first);
    const float minShare = 1.0f / 256.0f;
    for (int64_t i = 0; i < n; i++) {
        recs[size_t(i)].frame = loopCheck(int(first) + int(i));
        if (i >= myCount)
            continue;
        const float w = std::isfinite(myWeights[i]) ? myWeights[i] : 0.0f;
        if (1.0f - t >= minShare)
            recs[size_t(i)].weight += (1.0f - t) * w;
        if (t >= minShare && i < n - 1)
            recs[size_t(i + 1)].weight += t * w;
    }

    UT_Interrupt *interrupt = ctx.interrupt ? ctx.interrupt : UTgetInterrupt();
    if (interrupt && !interrupt->opStart("Timefilter")) {
        interrupt->opEnd();
        return dest;
    }
    // Ends the operation on every return below, the failing ones included.
    struct ScopeEnd {
        UT_Interrupt *boss;
        ~ScopeEnd()
        {
            if (boss)
                boss->opEnd();
        }
    } scopeEnd{interrupt};

    const int W = ctx.xres, h = ctx.yres;
    const int depth = ctx.deep != 0 ? 1 : 0;
    int lastDeep = -1;
    int firstDeep = -1;
    for (size_t i = 0; i < recs.size(); i++) {
        TimeFilterRecord &r = recs[i];
        if (r.weight == 0.0f)
            continue;
        // A frame that several records share is fetched once.
        for (size_t j = 0; j < i && !r.raster; j++)
            if (recs[j].raster && recs[j].frame == r.frame)
                r.raster = recs[j].raster;
        if (!r.raster) {
            if (interrupt && interrupt->opInterrupt())
                return dest;
            OP_Context fc(ctx); // no destination
            fc.time = float(r.frame - 1) / fps;
            // The rasters are read only when the sum is made and none is released here, so each
            // one has to stay valid while the later frames are fetched.
            r.raster = myFetch(myUser, 0, fc);
            myFetchCount++;
            if (!r.raster || r.raster->getXres() != W ||
                r.raster->getYres() != h || !r.raster->getPixels())
                return failed();
        }
        r.deep = r.raster->getDepth() == 1;
        // One conversion serves the whole sum: frames of mixed depths
        // cannot be summed into one image.
        if (firstDeep < 0)
            firstDeep = r.deep ? 1 : 0;
        else if (firstDeep != (r.deep ? 1 : 0))
            return failed();
        r.pixels8 = reinterpret_cast<const uint8_t *>(r.raster->getRaster());
        r.pixels16 =
            reinterpret_cast<const uint16_t *>(r.raster->getRaster16());
        r.intWeight = integerWeight(r.weight);
        // lastDeep follows only frames that add something. It stays -1 when all weights round to
        // 0, and the result is then all zeros.
        if (r.intWeight != 0)
            lastDeep = r.deep ? 1 : 0;
    }

    IMG_Raster *out = dest;
    if (out) {
        out->setDepth(depth);
        if (out->getXres() != W || out->getYres() != h)
            out->setSize(short(W), short(h));
    } else {
        if (W <= 0 || h <= 0 ||
            !UT_MemoryBudget::allows(IMG_Raster::pixelBytes(W, h, depth))) {
            myFailed = 1;
            return nullptr;
        }
        // Without a destination the new raster passes to the caller, which then owns it; here it
        // is deleted only if it has no pixels.
        out = new IMG_Raster(short(W), short(h), depth);
    }
    if (!out->getPixels()) {
        myFailed = 1;
        if (!dest)
            delete out;
        return nullptr;
    }
    out->setBand(ctx.filterY, ctx.filterX);

    // 32-bit sums serve when no sum can pass them (the usual weights);
    // the conversions are the same either way.
    int64_t reach = 0;
    bool oneDepth = true;
    for (const TimeFilterRecord &r : recs)
        if (r.intWeight != 0 && r.raster) {
            // reach is the largest size the sum can take, with full-scale pixels and all weights
            // pulling the same way. Weights 0.25, 0.5, 0.25 become 64, 128, 64, so on 8-bit frames
            // reach is 256 x 255 = 65280, which still fits 16 bits.
            reach += (r.intWeight < 0 ? -r.intWeight : r.intWeight) *
                     (r.deep ? 65535 : 255);
            oneDepth = oneDepth && (r.deep ? 1 : 0) == lastDeep;
        }
    // The 16-bit sum is unsigned and meant for 8-bit pixels, so one negative weight or a 16-bit
    // source rules it out.
    bool positive = lastDeep == 0;
    for (const TimeFilterRecord &r : recs)
        if (r.intWeight < 0)
            positive = false;
    if (oneDepth && positive && reach <= 65535)
        sumFrames<uint16_t>(recs, W, h, depth, lastDeep, out, interrupt);
    else if (oneDepth && reach < (int64_t(1) << 31))
        sumFrames<int32_t>(recs, W, h, depth, lastDeep, out, interrupt);
    else
        sumFrames<int64_t>(recs, W, h, depth, lastDeep, out, interrupt);
    return out;
}
