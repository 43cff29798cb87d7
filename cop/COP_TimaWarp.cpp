#include "cop/COP_TimaWarp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cop/COP_Node.h"
#include "cop/COP_TemporalFilter.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace {

// One frame of the range that some levels of the map name, with the
// weight each level gives it (the earlier and the later share of a level
// add up when the loop check sends both to this frame).
struct TimaFrame {
    int64_t frame = 0;
    std::array<uint16_t, 256> weight{};
};

// The level of every pixel of the map: red, or red's high byte.
void readLevels(const IMG_Raster &map, size_t count, uint8_t *levels)
{
    if (map.getDepth() == 1) {
        const uint16_t *p = static_cast<const uint16_t *>(map.getPixels());
        for (size_t i = 0; i < count; i++)
            levels[i] = uint8_t(p[4 * i] >> 8);
    } else {
        const uint8_t *p = static_cast<const uint8_t *>(map.getPixels());
        for (size_t i = 0; i < count; i++)
            levels[i] = p[4 * i];
    }
}

// Adds the frame's channels, at the output depth, times the weight of
// each pixel's level into rows y0 .. y1 - 1 of the sums.
template <typename In>
void addFrame(const In *pixels, int shift, int widen, const uint8_t *levels,
              const std::array<uint16_t, 256> &weight, uint32_t *sums,
              size_t width, int y0, int y1)
{
    for (size_t i = size_t(y0) * width, n = size_t(y1) * width; i < n; i++) {
        const uint32_t w = weight[levels[i]];
        if (!w)
            continue;
        const In *p = pixels + 4 * i;
        uint32_t *s = sums + 4 * i;
        for (int c = 0; c < 4; c++)
            s[c] += (uint32_t(p[c]) >> shift) * uint32_t(widen) * w;
    }
}

} // namespace

COP_TimaWarp::COP_TimaWarp(COP_TimaWarpFetch fetch, void *user, int startFrame,
                 int endFrame, int startMode, int endMode)
    : myFetch(fetch), myUser(user), myStartFrame(startFrame),
      myEndFrame(endFrame), myStartMode(startMode), myEndMode(endMode)
{
}

int64_t COP_TimaWarp::loopCheck(int64_t f) const
{
    return COPtimeLoopCheck(f, myStartFrame, myEndFrame, myStartMode,
                           myEndMode, "Tima");
}

void COP_TimaWarp::buildTable(int a, int b)
{
    // The frame of level v lies v / 255 of the way from a to b: whole
    // frames and 255ths of a frame are counted exactly in integers.
    const int64_t d = int64_t(b) - a;
    const int64_t span = d < 0 ? -d : d;
    const int64_t base = std::min(a, b);
    for (int v = 0; v < 256; v++) {
        const int64_t steps = span * (d >= 0 ? v : 255 - v);
        COP_TimaWarpLevel &l = myLevels[size_t(v)];
        l.earlier = steps / 255;
        l.later = l.earlier + 1;
        const int w = int(steps % 255);
        l.laterWeight = uint8_t(w);
        l.earlierWeight = uint8_t(255 - w);
        l.fetchEarlier = loopCheck(l.earlier + base);
        l.fetchLater = loopCheck(l.later + base);
    }
}

int COP_TimaWarp::countFrames() const
{
    std::vector<int64_t> frames;
    frames.reserve(512);
    for (const COP_TimaWarpLevel &l : myLevels) {
        frames.push_back(l.fetchEarlier);
        if (l.laterWeight)
            frames.push_back(l.fetchLater);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    int n = 0;
    for (int64_t f : frames)
        n += f >= myStartFrame && f <= myEndFrame;
    return n;
}

IMG_Raster *COP_TimaWarp::getFrameImage(int64_t frame, const OP_Context &ctx)
{
    if (frame < myStartFrame || frame > myEndFrame || !myFetch)
        return nullptr;
    OP_Context c(ctx); // no destination
    c.time = COPtime(int(frame));
    myFetchCount++;
    return myFetch(myUser, COP_TIMAWARP_FRAME, c);
}

IMG_Raster *COP_TimaWarp::warp(OP_Context &ctx, int black, int white)
{
    myFetchCount = 0;
    IMG_Raster *dest = static_cast<IMG_Raster *>(ctx.data);
    const int W = ctx.xres, H = ctx.yres;
    const int depth = ctx.deep != 0 ? 1 : 0;
    if (!myFetch || W <= 0 || H <= 0)
        return nullptr;
    const size_t count = size_t(W) * size_t(H);

    // The levels are read out of the map at once: the frames cooked after
    // it may push it out of its node's cache.
    std::vector<uint8_t> levels;
    {
        OP_Context mc(ctx); // no destination
        IMG_Raster *map = myFetch(myUser, COP_TIMAWARP_MAP, mc);
        if (!map || map->getXres() != W || map->getYres() != H ||
            !map->getPixels())
            return nullptr;
        if (!UT_MemoryBudget::allows(double(count) *
                                     (1.0 + 4.0 * sizeof(uint32_t))))
            return nullptr;
        levels.resize(count);
        readLevels(*map, count, levels.data());
    }
    std::array<bool, 256> used{};
    for (uint8_t v : levels)
        used[v] = true;

    buildTable(black, white);
    // Only the frames that the map's levels name are fetched, each once.
    std::vector<TimaFrame> frames;
    auto addWeight = [&frames, this](int64_t frame, int v, int w) {
        if (w == 0 || frame < myStartFrame || frame > myEndFrame)
            return; // outside the range: transparent black
        auto it = std::find_if(frames.begin(), frames.end(),
                               [frame](const TimaFrame &f) {
                                   return f.frame == frame;
                               });
        if (it == frames.end()) {
            frames.emplace_back();
            frames.back().frame = frame;
            it = frames.end() - 1;
        }
        it->weight[size_t(v)] = uint16_t(it->weight[size_t(v)] + w);
    };
    for (int v = 0; v < 256; v++) {
        if (!used[size_t(v)])
            continue;
        const COP_TimaWarpLevel &l = myLevels[size_t(v)];
        addWeight(l.fetchEarlier, v, l.earlierWeight);
        addWeight(l.fetchLater, v, l.laterWeight);
    }

    IMG_Raster *out = dest;
    if (out) {
        out->setDepth(depth);
        if (out->getXres() != W || out->getYres() != H)
            out->setSize(short(W), short(H));
    } else {
        if (!UT_MemoryBudget::allows(IMG_Raster::pixelBytes(W, H, depth)))
            return nullptr;
        out = new IMG_Raster(short(W), short(H), depth);
    }
    if (!out->getPixels()) {
        if (!dest)
            delete out;
        return nullptr;
    }
    out->setBand(COProwsBelow(ctx), COProwsAbove(ctx));

    // A warp stopped before its last frame is added has every row only
    // partly summed: it gives no image, and a destination gets none of
    // the sums, so that no dimmed image is ever taken for the warp's.
    auto noImage = [out, dest]() -> IMG_Raster * {
        if (out != dest)
            delete out;
        return nullptr;
    };
    UT_Interrupt *interrupt = ctx.interrupt;
    if (interrupt && !interrupt->opStart("Tima")) {
        interrupt->opEnd();
        return noImage();
    }
    struct ScopeEnd {
        UT_Interrupt *boss;
        ~ScopeEnd()
        {
            if (boss)
                boss->opEnd();
        }
    } scopeEnd{interrupt};

    // Each frame is fetched once and added, at the output depth, with the
    // weight of every pixel's level; the image is the sum / 255 rounded.
    std::vector<uint32_t> sums(count * 4, 0);
    const bool prefetch = (ctx.flags & COP_TIMAWARP_PREFETCH) != 0;
    bool interrupted = false;
    for (const TimaFrame &f : frames) {
        IMG_Raster *image = getFrameImage(f.frame, ctx);
        // A frame whose cook was stopped comes back as none: it is not a
        // frame to show as transparent black, and an image of a row band
        // or less is never polled below.
        if (interrupt && interrupt->opInterrupt())
            return noImage();
        if (!image || image->getXres() != W || image->getYres() != H ||
            !image->getPixels()) {
            // A frame that cannot be cooked shows as transparent black,
            // unless every frame was asked for first.
            if (prefetch)
                return noImage();
            continue;
        }
        const bool deep = image->getDepth() == 1;
        const int shift = deep && depth == 0 ? 8 : 0;
        const int widen = !deep && depth == 1 ? 257 : 1;
        for (int y = 0; y < H && !interrupted; y += 32) {
            if (y > 0 && interrupt && interrupt->opInterrupt()) {
                interrupted = true;
                break;
            }
            const int y1 = std::min(H, y + 32);
            if (deep)
                addFrame(static_cast<const uint16_t *>(image->getPixels()),
                         shift, widen, levels.data(), f.weight, sums.data(),
                         size_t(W), y, y1);
            else
                addFrame(static_cast<const uint8_t *>(image->getPixels()),
                         shift, widen, levels.data(), f.weight, sums.data(),
                         size_t(W), y, y1);
        }
        // Every row holds only some of its frames yet: a dimmed image
        // shown as the warp would be a wrong picture, so none is given.
        if (interrupted)
            return noImage();
    }
    if (depth == 1) {
        uint16_t *o = static_cast<uint16_t *>(out->getPixels());
        for (size_t i = 0; i < count * 4; i++)
            o[i] = uint16_t((sums[i] + 127) / 255);
    } else {
        uint8_t *o = static_cast<uint8_t *>(out->getPixels());
        for (size_t i = 0; i < count * 4; i++)
            o[i] = uint8_t((sums[i] + 127) / 255);
    }
    return out;
}
