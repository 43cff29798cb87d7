// Compositing, filters, convolution and texture lookups driven by
// arbitrary bytes: sizes, depths, operation codes, parameter values
// (NaN and infinities included), kernels, coordinates and pixels, as a
// synth's operators may pass them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "img/IMG_AlphaSpans.h"
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"

namespace {

// Turns the input into two small rasters and up to six operations on them. The reader hands out
// bytes in order and gives zeros once they run out, so a step cut short still gets defined values.
// Each step's first byte picks the operation and the following ones its arguments. The steps work
// on the same destination raster, so a later one meets the pixels that earlier ones left.
struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte()
    {
        if (!n)
            return 0;
        n--;
        return *p++;
    }
    // Gives 0 to mod - 1, so mod must be above zero; a mod of 256 passes the whole byte through.
    int small(int mod) { return byte() % mod; }
    float value()
    {
        // The first byte lands highest: 3F 80 00 00 gives 1.0 and 7F C0 00 00 gives a NaN. Copying
        // the bits keeps every pattern reachable.
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++)
            bits = (bits << 8) | byte();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void fill(IMG_Raster &r)
    {
        const size_t bytes = size_t(r.getXres()) * r.getYres() * r.getBytesPerPixel();
        unsigned char *d = static_cast<unsigned char *>(r.getPixels());
        for (size_t i = 0; d && i < bytes; i++)
            d[i] = byte();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static initializer runs once per process, ahead of the first raster.
    static bool once = [] {
        setenv("ZORB_THREAD_NOIMG", "1", 1);
        return true;
    }();
    (void)once;
    Reader in{data, size};
    // Sides run from 1 to 24, so neither raster is empty.
    IMG_Raster dst(short(1 + in.small(24)), short(1 + in.small(24)), in.small(2));
    IMG_Raster src(short(1 + in.small(24)), short(1 + in.small(24)), in.small(2));
    in.fill(dst);
    in.fill(src);
    for (int step = 0; step < 6 && in.n; step++) {
        switch (in.small(8)) {
        case 0: {
            static const int codes[] = {0, 1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 14,
                                        15, 16, 17, 18, 19, 20, 260, 262, 265, 266};
            // The modulus must match the table's 22 entries.
            dst.setOperation(codes[in.small(22)]);
            IMG_CompositeParams params;
            params.fade = in.value();
            for (float &l : params.light)
                l = in.value();
            // Offsets from -32 to 31 exceed the largest side of 24, so the rasters may overlap
            // partly or not at all.
            dst.composite(&src, short(int(in.small(64)) - 32), short(int(in.small(64)) - 32),
                          params);
            break;
        }
        case 1:
        {
            IMG_FilterParams params;
            params.edge.selector = in.small(9);
            params.edge.style = in.small(9);
            dst.applyFilter(in.small(14), in.value(), short(int(in.small(16)) - 8),
                            short(int(in.small(16)) - 8), short(in.small(30)),
                            short(in.small(30)), params);
        }
            break;
        case 2: {
            const int kw = 1 + in.small(7), kh = 1 + in.small(7);
            std::vector<int> k(size_t(kw) * kh);
            // Entries reach from -128 * 64 = -8192 to 127 * 64 = 8128.
            for (int &v : k)
                v = int(int8_t(in.byte())) * (1 + in.small(64));
            dst.convolveKernel(k.data(), kw, kh, in.small(70) - 3, "Fuzz", in.small(2));
            break;
        }
        case 3:
            dst.convolve(&src, in.value(), in.value());
            break;
        case 4: {
            const int n = dst.getSpectrumSize();
            // One gain per cell of an n by n spectrum, each 0, 0.5, 1 or 1.5; a size of zero skips
            // the filter.
            std::vector<float> gains(size_t(n) * n);
            for (float &g : gains)
                g = float(in.small(4)) * 0.5f;
            if (n)
                dst.filterSpectrum(gains.data());
            break;
        }
        case 5: {
            const float lo[2] = {in.value(), in.value()};
            const float hi[2] = {in.value(), in.value()};
            dst.scaleRGBA(lo, hi, lo, hi, short(in.small(8)), short(in.small(8)),
                          short(in.small(30)), short(in.small(30)));
            break;
        }
        case 6: {
            // Multiplying by 257 spreads a byte over the 16-bit range: 255 * 257 = 65535.
            IMG_AlphaSpans spans(&dst, in.small(256), in.small(256) * 257);
            // The search runs both with and without this preparation.
            if (in.small(2))
                spans.prepareSearch(in.small(40) - 2);
            int x, y;
            float d;
            // Query positions run from -8 to 31, so they can lie off either end of the raster.
            spans.findNearest(in.small(40) - 8, in.small(40) - 8, in.value(), &x, &y, &d,
                              in.value());
            break;
        }
        default: {
            IMG_TextureMap map("fuzz-texture", &src);
            const float border[4] = {in.value(), 0, 0, 1};
            map.setWrap(in.small(4), in.small(4), border);
            map.setFiltering(in.small(2), in.small(2));
            map.setBumpFiltering(in.small(2), in.small(7));
            float rgba[4], s[4], t[4], ds, dt;
            for (int i = 0; i < 4; i++) {
                s[i] = in.value();
                t[i] = in.value();
            }
            map.lookup(&map, map.getEntry(), s[0], t[0], rgba);
            map.areaLookup(&map, map.getEntry(), s, t, in.small(80) - 4, rgba);
            map.bumpLookup(&map, map.getEntry(), s[1], t[1], &ds, &dt, map.getBumpChannel());
            map.lookupDepth(s[2], t[2], 1.0f);
            const float dir[3] = {s[3], t[3], s[0]};
            map.lookupEnvironment(dir, rgba, in.value(), in.value());
            break;
        }
        }
    }
    // Resets the shared texture cache so that one input's lookups don't affect the next.
    IMG_TextureCache::resetForTest();
    return 0;
}
