#include "util/UT_Endian.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// The scratch buffer shared by the conversions of one thread. Up to
// theKeptScratch bytes it stays between calls, so that the reads and writes
// of a loader's blocks allocate once; a larger buffer (a count a file
// claims) is freed once its transfer is done rather than held for the life
// of the thread. Each thread has its own, so that a loader on another thread
// (the audio thread's readers, a test's worker) never swaps into a buffer
// the main thread is reading through.
const size_t theKeptScratch = size_t(1) << 18;

struct Scratch {
    unsigned char *bytes = nullptr;
    size_t size = 0;
    ~Scratch() { std::free(bytes); }
};
thread_local Scratch theScratchBuffer;

// Makes this thread's scratch buffer at least bytes long and returns it;
// null when it cannot be had.
unsigned char *
ensureScratch(size_t bytes)
{
    Scratch &s = theScratchBuffer;
    if (bytes <= s.size)
        return s.bytes;
    std::free(s.bytes);
    s.bytes = static_cast<unsigned char *>(std::malloc(bytes));
    s.size = s.bytes ? bytes : 0;
    return s.bytes;
}

// Called once a transfer is done with the buffer.
void
releaseLargeScratch()
{
    Scratch &s = theScratchBuffer;
    if (s.size <= theKeptScratch)
        return;
    std::free(s.bytes);
    s.bytes = nullptr;
    s.size = 0;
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
    unsigned char *scratch = ensureScratch(bytes);
    if (!scratch) {
        // Handing over bytes in the wrong order would corrupt the values
        // silently; report the transfer as failed instead.
        is.setstate(std::ios::failbit);
        return is;
    }
    is.read(reinterpret_cast<char *>(scratch), std::streamsize(bytes));
    // Only whole elements that actually arrived are converted.
    const size_t got = size_t(is.gcount()) / size_t(width);
    swapCopy(data, scratch, got, width);
    releaseLargeScratch();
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
    unsigned char *scratch = ensureScratch(bytes);
    if (!scratch) {
        os.setstate(std::ios::failbit);
        return os;
    }
    swapCopy(scratch, data, size_t(count), width);
    os.write(reinterpret_cast<const char *>(scratch),
             std::streamsize(bytes));
    releaseLargeScratch();
    return os;
}

int
UTfreadBigEndian(FILE *fp, void *data, int count, int width)
{
    if (count <= 0 || !fp || !data || !validWidth(width))
        return 0;
    if (width == 1)
        return int(std::fread(data, 1, size_t(count), fp));
    unsigned char *scratch = ensureScratch(size_t(count) * size_t(width));
    if (!scratch)
        return 0;
    const size_t got = std::fread(scratch, size_t(width), size_t(count), fp);
    swapCopy(data, scratch, got, width);
    releaseLargeScratch();
    return int(got);
}

int
UTfwriteBigEndian(FILE *fp, const void *data, int count, int width)
{
    if (count <= 0 || !fp || !data || !validWidth(width))
        return 0;
    if (width == 1)
        return int(std::fwrite(data, 1, size_t(count), fp));
    unsigned char *scratch = ensureScratch(size_t(count) * size_t(width));
    if (!scratch)
        return 0;
    swapCopy(scratch, data, size_t(count), width);
    const int put = int(std::fwrite(scratch, size_t(width), size_t(count), fp));
    releaseLargeScratch();
    return put;
}
