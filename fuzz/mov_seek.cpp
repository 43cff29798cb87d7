// Seeks, steps and rewinds over random ranges, extend modes and movies of
// numbered frames (a fake decoder): the time always stays within the range
// (from one before its start, back and forth's start, to its end), and
// every frame asked for is the frame at the time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "img/IMG_MovieDecoder.h"
#include "mov/MV_MovieCache.h"
#include "mov/MV_MovieHandle.h"

namespace {

// Describes one movie from the first input bytes, gives copies of it to the cache through an
// opener, and drives a handle with operations decoded from the remaining bytes. The decoder fills
// each frame with its own index, so a frame from the handle can be matched against the index the
// entry reports for its time. Seeks, rewinds and forward steps are followed by a check of that
// time against the range last set.
class NumberedDecoder : public IMG_MovieDecoder
{
public:
    double scale = 1;
    int64_t duration = 1;
    std::vector<int64_t> times;
    double getTimeScale() const override { return scale; }
    int64_t getDuration() const override { return duration; }
    int getWidth() const override { return 2; }
    int getHeight() const override { return 2; }
    const std::vector<int64_t> &getFrameTimes() const override
    {
        return times;
    }
    bool readFrame(int64_t index, int width, int height, int bpp,
                   unsigned char *pixels, std::string *) override
    {
        if (index < 0 || index >= int64_t(times.size()))
            abort();
        // At most 40 frames are made, so the low byte alone tells any two frames apart.
        std::memset(pixels, int(index & 0xff),
                    size_t(IMGmovieRowBytes(width, bpp)) * height);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    MV_MovieCache &cache = MVgetMovieCache();
    cache.reset();
    auto movie = std::make_shared<NumberedDecoder>();
    uint8_t scaleKind = in.take<uint8_t>() % 4;
    movie->scale = scaleKind == 0 ? 1 : scaleKind == 1 ? 600 : scaleKind == 2 ? 30 : 90000;
    int frames = 1 + in.take<uint8_t>() % 40;
    // Gaps are at least 1, so times strictly increase and the duration lies past the last start.
    // With two frames, start 3 and gaps of 10, times are 3 and 13 and the duration is 23.
    int64_t t = in.take<uint8_t>() % 5;
    for (int i = 0; i < frames; i++)
    {
        movie->times.push_back(t);
        t += 1 + in.take<uint8_t>() % 50;
    }
    movie->duration = t;
    // Capturing the shared pointer by value keeps the description alive for as long as the opener
    // is kept.
    cache.setOpener([movie](const char *, const VFS_Access &, std::string *) {
        std::unique_ptr<NumberedDecoder> d(new NumberedDecoder(*movie));
        return std::unique_ptr<IMG_MovieDecoder>(std::move(d));
    });
    MV_MovieHandle h;
    if (h.load("m.mov", 0, 0, "", 0, 0) != 0)
        abort();
    MV_MovieEntry *e = h.getEntry();
    int rangeOn = 0;
    float rangeStart = 0, rangeEnd = 0;
    int steps = 0;
    while (in.size > 0 && steps++ < 64)
    {
        uint8_t op = in.take<uint8_t>() % 5;
        if (op == 0)
        {
            rangeOn = in.take<uint8_t>() & 1;
            rangeStart = float(in.take<int16_t>()) / 8.0f;
            // The length is unsigned, so a range can be empty but never reversed.
            rangeEnd = rangeStart + float(in.take<uint16_t>()) / 8.0f;
            h.setRange(rangeOn, rangeStart, rangeEnd);
            h.setExtendMode(in.take<uint8_t>() % 4);
            continue;
        }
        if (op == 1)
            h.seek(float(in.take<int32_t>()) / 64.0f);
        else if (op == 2)
        {
            int count = in.take<uint8_t>() % 1000 +
                        (in.take<uint8_t>() == 255 ? 1 << 30 : 0);
            h.step(count);
            // No step leaves the time where it was, inside or not.
            if (count < 1)
                continue;
        }
        else if (op == 3)
            h.rewind();
        else
        {
            int w = 0, ht = 0;
            const unsigned char *p = h.getFrame(w, ht);
            if (!p || p[0] != (e->frameIndexAt(e->getTimeValue()) & 0xff))
                abort();
            continue;
        }
        // The time stays within lo - 1 .. hi (rounded outwards).
        float scale = float(movie->scale);
        // Range times become movie units by the scale. At scale 30, a range of 0.125 to 1 gives
        // 3.75 to 30, so times from 2 to 30 pass.
        double lo = rangeOn ? double(scale * rangeStart) : 0.0;
        double hi = rangeOn ? double(scale * rangeEnd)
                            : double(movie->duration);
        int32_t now = e->getTimeValue();
        if (now < std::floor(lo) - 1 || now > std::ceil(hi))
            abort();
        float cur = h.currentTime(0);
        if (!std::isfinite(cur))
            abort();
    }
    cache.reset();
    return 0;
}
