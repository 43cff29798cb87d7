// Big-endian reads of 10 million floats: from an input stream over an
// in-memory buffer and from a stdio file, against a plain memcpy followed by
// a byte-swap loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <streambuf>
#include <vector>

#include "util/UT_Endian.h"

namespace {

const int theCount = 10 * 1000 * 1000;

// The big-endian bytes of theCount floats.
const std::vector<char> &
sourceBytes()
{
    // Built on the first call and then shared by all the benchmarks, so they read identical bytes.
    static std::vector<char> bytes = [] {
        std::vector<char> b(size_t(theCount) * 4);
        for (int i = 0; i < theCount; ++i) {
            // Every value is exact, since i stays below 2^24. For i = 4 the float is 1.0, bits
            // 0x3F800000, which on a little-endian host the swap stores as the bytes 3F 80 00 00.
            float f = float(i) * 0.25f;
            uint32_t v;
            std::memcpy(&v, &f, 4);
            v = __builtin_bswap32(v);
            std::memcpy(&b[size_t(i) * 4], &v, 4);
        }
        return b;
    }();
    return bytes;
}

// A read-only stream buffer over a fixed block of memory.
class MemoryBuf : public std::streambuf {
public:
    void reset(const std::vector<char> &bytes)
    {
        // setg wants a non-const pointer, though the buffer is only read. The bytes are not
        // copied, so the vector must outlive the reads.
        char *b = const_cast<char *>(bytes.data());
        setg(b, b, b + bytes.size());
    }
};

void
BM_UTreadStream(benchmark::State &state)
{
    const std::vector<char> &bytes = sourceBytes();
    std::vector<float> out(theCount);
    MemoryBuf buf;
    std::istream is(&buf);
    for (auto _ : state) {
        buf.reset(bytes);
        // A failed or end-of-file state left by one run would make the next read fail at once,
        // even with the buffer rewound.
        is.clear();
        UTread(is, out.data(), theCount);
        if (!is)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void
BM_UTfread(benchmark::State &state)
{
    const std::vector<char> &bytes = sourceBytes();
    std::vector<float> out(theCount);
    FILE *fp = std::tmpfile();
    // The null test comes first, so fwrite never sees a missing file.
    if (!fp || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    std::fflush(fp);
    for (auto _ : state) {
        // Besides going back to the start, this is the repositioning that stdio requires between
        // writing a stream and reading it.
        std::rewind(fp);
        // The result is compared as a count of floats, not of bytes.
        if (UTfread(fp, out.data(), theCount) != theCount)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    std::fclose(fp);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The baseline: copy the bytes, then reverse each 4-byte element.
void
BM_MemcpySwap(benchmark::State &state)
{
    const std::vector<char> &bytes = sourceBytes();
    std::vector<char> scratch(bytes.size());
    std::vector<float> out(theCount);
    for (auto _ : state) {
        std::memcpy(scratch.data(), bytes.data(), bytes.size());
        const char *s = scratch.data();
        char *d = reinterpret_cast<char *>(out.data());
        for (int i = 0; i < theCount; ++i) {
            uint32_t v;
            // Going through memcpy avoids reading chars as an integer through a cast pointer,
            // which aliasing and alignment rules forbid.
            std::memcpy(&v, s + size_t(i) * 4, 4);
            v = __builtin_bswap32(v);
            std::memcpy(d + size_t(i) * 4, &v, 4);
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the output as read, so that the stores of a run are not
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_MemcpySwap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTreadStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTfread)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
