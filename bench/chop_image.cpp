// The Image operator's "Full Image" crop of a 640 x 486 8-bit image (2 x 486
// x 4 channels of 640 samples, 0 to 255 units) against numpy doing the same
// work in a python3 child: the RGBA array split into its four planes,
// converted to float32 and scaled, into arrays allocated outside the timed
// loop. The numpy time per image is the counter "numpy_us"; "allocs" is
// the heap calls per warm cook of the operator.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "op/OP_Director.h"

namespace {

// The numpy time of one image in microseconds (0 when python3 or numpy is
// missing).
double numpyFullImageUs()
{
    const char *script =
        "import numpy as np, timeit\n"
        "img = np.random.default_rng(1).integers(0, 256, (486, 640, 4), dtype=np.uint8)\n"
        "out = np.empty((4, 486, 640), dtype=np.float32)\n"
        "s = np.float32(1.0)\n"
        "def run():\n"
        "    for k in range(4):\n"
        "        np.multiply(img[:, :, k], s, out=out[k], casting='unsafe')\n"
        "n = 200\n"
        "print(min(timeit.repeat(run, number=n, repeat=5)) / n * 1e6)\n";
    FILE *p = popen(("/usr/bin/python3 -c \"" + std::string(script) + "\"").c_str(), "r");
    if (!p)
        return 0;
    double us = 0;
    if (std::fscanf(p, "%lf", &us) != 1)
        us = 0;
    pclose(p);
    return us;
}

void BM_ImageFullImage(benchmark::State &state)
{
    BenchChopProject p;
    OP_Network *mgr = p.director->getManager(OP_MANAGER_COMP);
    auto *comp = static_cast<OP_Network *>(mgr->createNode("comp", "img1"));
    comp->createNode("color", "c1");
    p.run("opcf /comp/img1\nopparm c1 size 640 486 color 0.2 0.4 0.6 1\n"
          "opcf /ch/ch1\nopadd image im\nopparm im net img1 cop c1 crop full");
    CHOP_Node *node = static_cast<CHOP_Node *>(p.net->findChild("im"));
    OP_Context ctx(0.0f);
    for (int i = 0; i < 3; i++) {
        node->forceCook();
        node->getCookedClip(&ctx);
    }
    const CL_Clip *clip = node->getCookedClip(&ctx);
    if (!clip || clip->getNumTracks() != 4 * 486 || clip->getTrackLength() != 640) {
        state.SkipWithError("the Image operator did not make 1944 channels of 640 samples");
        return;
    }
    const long long before = kvbench::allocations().load();
    long long cooks = 0;
    for (auto _ : state) {
        node->forceCook();
        benchmark::DoNotOptimize(node->getCookedClip(&ctx));
        cooks++;
    }
    state.counters["allocs"] =
        cooks ? double(kvbench::allocations().load() - before) / double(cooks) : 0.0;
    state.counters["numpy_us"] = numpyFullImageUs();
}
BENCHMARK(BM_ImageFullImage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
