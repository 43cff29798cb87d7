// Movie bytes in, opened as synth content would be (its limits), then a
// few frames decoded forward, backward and at the end, at the stream's size
// and scaled, with and without alpha.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "img/IMG_MovieDecoder.h"
#include "io/UT_IMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<std::istream> is(
        new UT_IMemStream(reinterpret_cast<const char *>(data), size));
    IMG_MovieLimits limits = IMG_MovieLimits::forAccess(VFS_Access::synth());
    limits.maxWidth = 1024;
    limits.maxHeight = 1024;
    std::string error;
    std::unique_ptr<IMG_MovieDecoder> d =
        IMG_MovieDecoder::openStream(std::move(is), limits, &error);
    if (!d)
        return 0;
    const std::vector<int64_t> &times = d->getFrameTimes();
    int64_t n = int64_t(times.size());
    int w = d->getWidth(), h = d->getHeight();
    std::vector<unsigned char> pixels(IMGmovieFrameBytes(w, h, 4));
    std::vector<unsigned char> small(IMGmovieFrameBytes(7, 5, 3));
    int64_t order[] = {0, 1, 2, n - 1, 1, n / 2, n + 3, -1};
    for (int64_t k : order)
    {
        d->readFrame(k, w, h, 4, pixels.data(), &error);
        d->readFrame(k, 7, 5, 3, small.data(), &error);
    }
    return 0;
}
