// Allocating and freeing large image buffers: the memory pool, which keeps
// freed blocks for reuse, against plain malloc/free. Each iteration takes a
// buffer the size of an image (argument: pixels per side, 4 bytes a pixel),
// touches one byte per page as an image operation would, and gives it back.
// The "Mixed" cases cycle through three sizes, as composite operators cooking
// images of a few resolutions do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "util/UT_MemoryPool.h"

namespace {

void touch(void *p, size_t bytes)
{
    unsigned char *c = static_cast<unsigned char *>(p);
    for (size_t i = 0; i < bytes; i += 4096)
        c[i] = 1;
    benchmark::DoNotOptimize(c);
}

size_t imageBytes(int side) { return size_t(side) * size_t(side) * 4; }

void BM_PoolSame(benchmark::State &state)
{
    const size_t bytes = imageBytes(int(state.range(0)));
    for (auto _ : state) {
        void *p = UTpoolMalloc(bytes);
        touch(p, bytes);
        UTpoolFree(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MallocSame(benchmark::State &state)
{
    const size_t bytes = imageBytes(int(state.range(0)));
    for (auto _ : state) {
        void *p = std::malloc(bytes);
        touch(p, bytes);
        std::free(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

const int theSides[] = {512, 640, 720};

void BM_PoolMixed(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const size_t bytes = imageBytes(theSides[i++ % 3]);
        void *p = UTpoolMalloc(bytes);
        touch(p, bytes);
        UTpoolFree(p);
    }
}

void BM_MallocMixed(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state) {
        const size_t bytes = imageBytes(theSides[i++ % 3]);
        void *p = std::malloc(bytes);
        touch(p, bytes);
        std::free(p);
    }
}

} // namespace

BENCHMARK(BM_PoolSame)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_MallocSame)->Arg(256)->Arg(1024)->Arg(2048);
BENCHMARK(BM_PoolMixed);
BENCHMARK(BM_MallocMixed);

BENCHMARK_MAIN();
