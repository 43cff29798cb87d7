#include "img/IMG_BoxReduce.h"

#include <cstdint>
#include <vector>

#include "img/IMG_Raster.h"

namespace {

// One output row from ky source rows of values (4 per pixel): column sums
// first, then kx of them a pixel.
template <typename T>
void reduceRow(const T *const *rows, int ky, int kx, int width, T *out,
               uint32_t *sums)
{
    const int n = width * kx * 4;
    for (int i = 0; i < n; i++)
        sums[i] = rows[0][i];
    for (int r = 1; r < ky; r++) {
        const T *row = rows[r];
        for (int i = 0; i < n; i++)
            sums[i] += row[i];
    }
    const uint64_t area = uint64_t(kx) * uint64_t(ky);
    for (int x = 0; x < width; x++) {
        const uint32_t *s = sums + size_t(x) * kx * 4;
        for (int c = 0; c < 4; c++) {
            uint64_t total = 0;
            for (int i = 0; i < kx; i++)
                total += s[i * 4 + c];
            out[x * 4 + c] = T((total + area / 2) / area);
        }
    }
}

// The common case of halving: two rows, pairs of pixels. The channels of
// a pixel are summed two at a time in 16-bit lanes of a 32-bit word (red
// and blue, green and alpha), which keeps four sums of at most 1020 apart.
// Pixels read and written as whole words of the byte buffer.
typedef uint32_t __attribute__((may_alias)) PixelWord;

void halveRow(const uint8_t *a, const uint8_t *b, int width, uint8_t *out)
{
    const PixelWord *p = reinterpret_cast<const PixelWord *>(a);
    const PixelWord *q = reinterpret_cast<const PixelWord *>(b);
    PixelWord *o = reinterpret_cast<PixelWord *>(out);
    const uint32_t mask = 0x00ff00ffu, half = 0x00020002u;
    for (int x = 0; x < width; x++) {
        const uint32_t p0 = p[2 * x], p1 = p[2 * x + 1];
        const uint32_t q0 = q[2 * x], q1 = q[2 * x + 1];
        const uint32_t even =
            (p0 & mask) + (p1 & mask) + (q0 & mask) + (q1 & mask) + half;
        const uint32_t odd = ((p0 >> 8) & mask) + ((p1 >> 8) & mask) +
                             ((q0 >> 8) & mask) + ((q1 >> 8) & mask) + half;
        o[x] = ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
    }
}

template <typename T>
void reduce(const T *src, int srcWidth, int kx, int ky, T *dst, int width,
            int height)
{
    std::vector<uint32_t> sums(size_t(srcWidth) * 4u);
    std::vector<const T *> rows;
    rows.resize(size_t(ky));
    for (int y = 0; y < height; y++) {
        for (int r = 0; r < ky; r++)
            rows[size_t(r)] = src + (size_t(y) * ky + r) * size_t(srcWidth) * 4;
        T *out = dst + size_t(y) * width * 4;
        if (sizeof(T) == 1 && kx == 2 && ky == 2)
            halveRow(reinterpret_cast<const uint8_t *>(rows[0]),
                     reinterpret_cast<const uint8_t *>(rows[1]), width,
                     reinterpret_cast<uint8_t *>(out));
        else
            reduceRow(rows.data(), ky, kx, width, out, sums.data());
    }
}

} // namespace

int IMGboxReduce(const IMG_Raster &src, IMG_Raster &dst, int width,
                 int height)
{
    const int sw = src.getXres(), sh = src.getYres();
    if (width < 1 || height < 1 || sw < width || sh < height ||
        sw % width || sh % height || !src.getPixels() || &src == &dst)
        return 0;
    const int kx = sw / width, ky = sh / height;
    // Column sums of 16-bit values stay inside 32 bits.
    if (uint64_t(ky) * 65535u > 0xffffffffu)
        return 0;
    dst.setDepth(src.getDepth());
    if (dst.getXres() != width || dst.getYres() != height)
        dst.setSize(short(width), short(height));
    if (!dst.getPixels())
        return 0;
    if (src.getDepth() == 1)
        reduce(reinterpret_cast<const uint16_t *>(src.getRaster16()), sw, kx,
               ky, reinterpret_cast<uint16_t *>(dst.getRaster16()), width,
               height);
    else
        reduce(reinterpret_cast<const uint8_t *>(src.getRaster()), sw, kx, ky,
               reinterpret_cast<uint8_t *>(dst.getRaster()), width, height);
    return 1;
}
