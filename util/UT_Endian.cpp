#include "util/UT_Endian.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// The scratch buffer shared by all conversions. It only grows, so once it has
// reached the largest size asked for no further allocation happens.
unsigned char *theScratch = nullptr;
size_t theScratchSize = 0;

// Makes the scratch buffer at least bytes long; false when it cannot be had.
bool
ensureScratch(size_t bytes)
{
    if (bytes <= theScratchSize)
        return true;
    std::free(theScratch);
    theScratch = static_cast<unsigned char *>(std::malloc(bytes));
    theScratchSize = theScratch ? bytes : 0;
    return theScratch != nullptr;
}

bool
validWidth(int width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Copies count elements of the given width from src to dst, reversing the
// bytes of each. The loads and stores go through memcpy so that neither side
// needs to be aligned; compilers turn each into a single byte-swap.
void
swapCopy(void *dst, const void *src, size_t count, int width)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    switch (width) {
    case 2:
        for (size_t i = 0; i < count; ++i, d += 2, s += 2) {
            uint16_t v;
            std::memcpy(&v, s, 2);
            v = uint16_t((v >> 8) | (v << 8));
            std::memcpy(d, &v, 2);
        }
        break;
    case 4:
        for (size_t i = 0; i < count; ++i, d += 4, s += 4) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            v = __builtin_bswap32(v);
            std::memcpy(d, &v, 4);
        }
        break;
    case 8:
        for (size_t i = 0; i < count; ++i, d += 8, s += 8) {
            uint64_t v;
            std::memcpy(&v, s, 8);
            v = __builtin_bswap64(v);
            std::memcpy(d, &v, 8);
        }
        break;
    default:
        std::memcpy(d, s, count * size_t(width));
        break;
    }
}

} // namespace

std::istream &
UTreadBigEndian(std::istream &is, void *data, int count, int width)
{
    if (count <= 0)
        return is;
    if (!validWidth(width) || !data) {
        is.setstate(std::ios::failbit);
        return is;
    }
    const size_t bytes = size_t(count) * size_t(width);
    if (width == 1) {
        is.read(static_cast<char *>(data), std::streamsize(bytes));
        return is;
    }
    if (!ensureScratch(bytes)) {
        // Handing over bytes in the wrong order would corrupt the values
        // silently; report the transfer as failed instead.
        is.setstate(std::ios::failbit);
        return is;
    }
    is.read(reinterpret_cast<char *>(theScratch), std::streamsize(bytes));
    // Only whole elements that actually arrived are converted.
    const size_t got = size_t(is.gcount()) / size_t(width);
    swapCopy(data, theScratch, got, width);
    return is;
}

std::ostream &
UTwriteBigEndian(std::ostream &os, const void *data, int count, int width)
{
    if (count <= 0)
        return os;
    if (!validWidth(width) || !data) {
        os.setstate(std::ios::failbit);
        return os;
    }
    const size_t bytes = size_t(count) * size_t(width);
    if (width == 1) {
        os.write(static_cast<const char *>(data), std::streamsize(bytes));
        return os;
    }
    if (!ensureScratch(bytes)) {
        os.setstate(std::ios::failbit);
        return os;
    }
    swapCopy(theScratch, data, size_t(count), width);
    os.write(reinterpret_cast<const char *>(theScratch),
             std::streamsize(bytes));
    return os;
}

int
UTfreadBigEndian(FILE *fp, void *data, int count, int width)
{
    if (count <= 0 || !fp || !data || !validWidth(width))
        return 0;
    if (width == 1)
        return int(std::fread(data, 1, size_t(count), fp));
    if (!ensureScratch(size_t(count) * size_t(width)))
        return 0;
    const size_t got = std::fread(theScratch, size_t(width), size_t(count), fp);
    swapCopy(data, theScratch, got, width);
    return int(got);
}

int
UTfwriteBigEndian(FILE *fp, const void *data, int count, int width)
{
    if (count <= 0 || !fp || !data || !validWidth(width))
        return 0;
    if (width == 1)
        return int(std::fwrite(data, 1, size_t(count), fp));
    if (!ensureScratch(size_t(count) * size_t(width)))
        return 0;
    swapCopy(theScratch, data, size_t(count), width);
    return int(std::fwrite(theScratch, size_t(width), size_t(count), fp));
}
