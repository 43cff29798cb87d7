#include "cop/COP_TemporalFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cop/COP_Node.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// One source frame the kernel reaches.
struct TimeFilterRecord {
    float weight = 0.0f;
    int frame = 0;
    int64_t intWeight = 0; // 255ths
};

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

// Writes row s of sums as output row o8 or o16, with the conversion the
// depths of the output and of the frames choose.
template <typename Acc>
void convertRow(const Acc *__restrict s, size_t n, int depth, int deep,
                uint8_t *__restrict o8, uint16_t *__restrict o16)
{
    // Full scale of 16-bit frames is 2^24 - 1, but the sums just short of
    // it round up past the channel's largest value ((2^24 - 2 + 32768) >> 16
    // is 256, (2^24 - 2 + 128) >> 8 is 65536): every sum whose rounding
    // reaches past it is held at full scale, not wrapped round to black.
    const Acc round8 = Acc((int64_t(255) << 16) + 32768);
    const Acc round16 = Acc((int64_t(65535) << 8) + 128);
    if (depth == 0 && deep == 1) {
        for (size_t i = 0; i < n; i++)
            o8[i] = uint8_t(s[i] <= 0        ? 0
                            : s[i] >= round8 ? 255
                                             : (s[i] + 32768) >> 16);
    } else if (depth == 0) {
        // sum / 255 rounded; below 65025 the product fits 32 bits.
        for (size_t i = 0; i < n; i++)
            o8[i] = uint8_t(s[i] <= 0       ? 0
                            : s[i] >= 65025 ? 255
                                            : (uint32_t(s[i]) * 65793u +
                                               8388608u) >> 24);
    } else if (deep == 1) {
        for (size_t i = 0; i < n; i++)
            o16[i] = uint16_t(s[i] <= 0         ? 0
                              : s[i] >= round16 ? 65535
                                                : (s[i] + 128) >> 8);
    } else {
        for (size_t i = 0; i < n; i++)
            o16[i] = uint16_t(s[i] <= 0 ? 0 : s[i] >= 65535 ? 65535 : s[i]);
    }
}

// The weighted sum of whole frames, added one frame at a time: a frame is
// read only until the next is fetched, whose cook may push it out of its
// node's cache.
class FrameSums {
public:
    // The sums of w x h pixels for frames of a depth and integer weights;
    // 0 when they would pass the memory budget.
    int init(int w, int h, int deep, const std::vector<int64_t> &weights)
    {
        myCount = size_t(w) * size_t(h) * 4;
        myRow = size_t(w) * 4;
        myH = h;
        myDeep = deep;
        // 16 or 32-bit sums serve when no sum can pass them (the usual
        // weights); the conversions are the same either way.
        int64_t reach = 0;
        bool positive = !deep;
        for (int64_t wt : weights) {
            reach += (wt < 0 ? -wt : wt) * (deep ? 65535 : 255);
            positive = positive && wt >= 0;
        }
        myKind = positive && reach <= 65535       ? 2
                 : reach < (int64_t(1) << 31) ? 4
                                              : 8;
        if (!UT_MemoryBudget::allows(double(myCount) * myKind))
            return 0;
        // Left unset: the first frame added sets them.
        if (myKind == 2)
            my16.reset(new uint16_t[myCount]);
        else if (myKind == 4)
            my32.reset(new int32_t[myCount]);
        else
            my64.reset(new int64_t[myCount]);
        myEmpty = true;
        return 1;
    }
    // Adds image times w; 0 when interrupted (the rows done stay).
    int add(const IMG_Raster &image, int64_t w, UT_Interrupt *interrupt)
    {
        const bool set = myEmpty;
        myEmpty = false;
        if (myKind == 2)
            return addAll(my16.get(), image, w, set, interrupt);
        if (myKind == 4)
            return addAll(my32.get(), image, w, set, interrupt);
        return addAll(my64.get(), image, w, set, interrupt);
    }
    void finish(IMG_Raster &out, int depth)
    {
        if (myEmpty) {
            // No frame weighs anything.
            if (myKind == 2)
                std::fill(my16.get(), my16.get() + myCount, uint16_t(0));
            else if (myKind == 4)
                std::fill(my32.get(), my32.get() + myCount, 0);
            else
                std::fill(my64.get(), my64.get() + myCount, 0);
            myEmpty = false;
        }
        uint8_t *o8 = reinterpret_cast<uint8_t *>(out.getRaster());
        uint16_t *o16 = reinterpret_cast<uint16_t *>(out.getRaster16());
        for (int y = 0; y < myH; y++) {
            const size_t base = size_t(y) * myRow;
            uint8_t *r8 = o8 ? o8 + base : nullptr;
            uint16_t *r16 = o16 ? o16 + base : nullptr;
            if (myKind == 2)
                convertRow(my16.get() + base, myRow, depth, myDeep, r8, r16);
            else if (myKind == 4)
                convertRow(my32.get() + base, myRow, depth, myDeep, r8, r16);
            else
                convertRow(my64.get() + base, myRow, depth, myDeep, r8, r16);
        }
    }

private:
    template <typename Acc>
    int addAll(Acc *sums, const IMG_Raster &image, int64_t w, bool set,
               UT_Interrupt *interrupt)
    {
        const uint8_t *p8 = reinterpret_cast<const uint8_t *>(image.getRaster());
        const uint16_t *p16 =
            reinterpret_cast<const uint16_t *>(image.getRaster16());
        for (int y = 0; y < myH; y += 32) {
            const size_t base = size_t(y) * myRow;
            if (y > 0 && interrupt && interrupt->opInterrupt()) {
                // The rows not reached hold nothing yet.
                if (set)
                    std::fill(sums + base, sums + myCount, Acc(0));
                return 0;
            }
            const size_t n = size_t(std::min(32, myH - y)) * myRow;
            if (set)
                std::fill(sums + base, sums + base + n, Acc(0));
            if (myDeep)
                addRow(sums + base, p16 + base, w, n);
            else
                addRow(sums + base, p8 + base, w, n);
        }
        return 1;
    }

    size_t myCount = 0, myRow = 0;
    int myH = 0, myDeep = 0, myKind = 2;
    bool myEmpty = true;
    std::unique_ptr<uint16_t[]> my16;
    std::unique_ptr<int32_t[]> my32;
    std::unique_ptr<int64_t[]> my64;
};

} // namespace

void COP_TemporalFilter::setup(COP_TemporalFilterFetch fetch, void *user,
                               int startFrame, int endFrame, int startMode,
                               int endMode, const float *weights, int count)
{
    myFetch = fetch;
    myUser = user;
    myStartFrame = startFrame;
    myEndFrame = endFrame;
    myStartMode = startMode;
    myEndMode = endMode;
    myWeights = weights;
    myCount = count;
}

namespace {

// One step of the loop check for frame f beyond the range's end edge (E
// past the range, S before it) under that end's mode, other being the
// other end's mode: true with f final, false with f moved for another
// step.
bool stepFromEnd(int64_t &f, int mode, int other, int64_t edge, int64_t S,
                 int64_t E, const char *who, const char *modeName)
{
    switch (mode) {
    case COP_TEMPORAL_CLAMP:
        f = edge;
        return true;
    case COP_TEMPORAL_LOOP:
        if (S >= E) {
            f = S;
            return true;
        }
        f = S + floorMod(f - S, E - S + 1);
        return false;
    case COP_TEMPORAL_BOUNCE:
        if (S >= E) {
            f = S;
            return true;
        }
        if (other == COP_TEMPORAL_BOUNCE) {
            const int64_t span = E - S, g = floorMod(f - S, 2 * span);
            f = S + (g <= span ? g : 2 * span - g);
            return true;
        }
        f = 2 * edge - f;
        return false;
    case COP_TEMPORAL_PASS:
        return true;
    default:
        std::fprintf(stderr, "%s error in loopcheck: %s=%d\n", who, modeName,
                     mode);
        f = edge;
        return true;
    }
}

} // namespace

int64_t COPtimeLoopCheck(int64_t f, int startFrame, int endFrame,
                         int startMode, int endMode, const char *who)
{
    const int64_t S = startFrame, E = endFrame;
    // Every step moves the frame into the range or across it; far frames
    // are wrapped in one step rather than a period at a time.
    for (;;) {
        if (f >= S && f <= E)
            return f;
        const bool done =
            f > E ? stepFromEnd(f, endMode, startMode, E, S, E, who, "endmode")
                  : stepFromEnd(f, startMode, endMode, S, S, E, who,
                                "startmode");
        if (done)
            return f;
    }
}

int COP_TemporalFilter::loopCheck(int frame) const
{
    // Only the pass mode leaves the range, and it returns the frame given.
    return int(COPtimeLoopCheck(frame, myStartFrame, myEndFrame, myStartMode,
                                myEndMode, "TimeFilter"));
}

IMG_Raster *COP_TemporalFilter::filter(OP_Context &ctx)
{
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    myFetchCount = 0;
    myFailed = 0;
    auto failed = [this, dest]() -> IMG_Raster * {
        myFailed = 1;
        if (dest && dest->getPixels())
            std::memset(dest->getPixels(), 0,
                        size_t(dest->getXres()) * size_t(dest->getYres()) *
                            size_t(dest->getBytesPerPixel()));
        return dest;
    };
    const float fps = COPframeRate(ctx);
    const float F = CHroundToDigits(ctx.time * fps + 1.0f, 5);
    if (!myFetch || !myWeights || myCount < 1 || !std::isfinite(F))
        return failed();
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

    UT_Interrupt *interrupt = ctx.interrupt;
    if (interrupt && !interrupt->opStart("Timefilter")) {
        interrupt->opEnd();
        return dest;
    }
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
    if (W <= 0 || h <= 0) {
        myFailed = 1;
        return nullptr;
    }
    // Each frame the records reach is fetched once, in the order of its
    // first record, and weighs the integer weights of its records together.
    std::vector<int> frames;
    std::vector<int64_t> weights;
    std::unordered_map<int, size_t> slots;
    for (TimeFilterRecord &r : recs) {
        if (r.weight == 0.0f)
            continue;
        r.intWeight = integerWeight(r.weight);
        const auto found = slots.emplace(r.frame, frames.size());
        if (found.second) {
            frames.push_back(r.frame);
            weights.push_back(r.intWeight);
        } else {
            weights[found.first->second] += r.intWeight;
        }
    }

    FrameSums sums;
    int deep = -1;
    for (size_t i = 0; i < frames.size(); i++) {
        if (interrupt && interrupt->opInterrupt())
            return dest;
        OP_Context fc(ctx); // no destination
        fc.time = float(frames[i] - 1) / fps;
        IMG_Raster *image = myFetch(myUser, 0, fc);
        myFetchCount++;
        if (!image || image->getXres() != W || image->getYres() != h ||
            !image->getPixels())
            return failed();
        // One conversion serves the whole sum: frames of mixed depths
        // cannot be summed into one image.
        const int imageDeep = image->getDepth() == 1 ? 1 : 0;
        if (deep < 0) {
            deep = imageDeep;
            if (!sums.init(W, h, deep, weights))
                return failed();
        } else if (deep != imageDeep) {
            return failed();
        }
        if (weights[i] != 0 && !sums.add(*image, weights[i], interrupt))
            break;
    }
    if (deep < 0) {
        // Nothing weighs: the sums are all zero.
        deep = depth;
        if (!sums.init(W, h, deep, weights))
            return failed();
    }

    IMG_Raster *out = dest;
    if (out) {
        out->setDepth(depth);
        if (out->getXres() != W || out->getYres() != h)
            out->setSize(short(W), short(h));
    } else {
        if (!UT_MemoryBudget::allows(IMG_Raster::pixelBytes(W, h, depth))) {
            myFailed = 1;
            return nullptr;
        }
        out = new IMG_Raster(short(W), short(h), depth);
    }
    if (!out->getPixels()) {
        myFailed = 1;
        if (!dest)
            delete out;
        return nullptr;
    }
    out->setBand(ctx.filterY, ctx.filterX);
    sums.finish(*out, depth);
    return out;
}
