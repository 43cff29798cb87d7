// Runs the spectral pitch detector on arbitrary samples with arbitrary
// settings (sizes, bin widths, bands, harmonic tolerance, hint, jumps, in
// single and band mode): it must stay inside its arrays and give results
// without crashing, whatever the numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clip/CL_PitchDetector.h"
#include "fuzz/FuzzBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    const int n = 1 << (in.byte() % 12);
    const float binWidth = in.number();
    CL_PitchDetector d(n, binWidth);
    const uint8_t mode = in.byte();
    d.setBandMode(mode & 1);
    const float low = in.number(), high = in.number();
    d.setBands(low, high, in.byte() % 40, (mode >> 1) & 1);
    d.setRange(in.number(), in.number());
    d.setMinLevel(in.number());
    d.setNeighbor((mode >> 2) & 1, in.number());
    d.setHarmonic((mode >> 3) & 1, (mode >> 4) & 1, in.number());
    d.setOctaveJumps((mode >> 5) & 1, in.number());
    d.setHint((mode >> 6) & 1, in.number(), in.number());
    std::vector<float> samples;
    while (in.size >= sizeof(float) && samples.size() < 20000)
        samples.push_back(in.number());
    if (samples.empty())
        samples.assign(3, 0.5f);
    // Feed twice so that the tracking of the first pass meets the second.
    for (int pass = 0; pass < 2; pass++) {
        d.process((int)samples.size(), samples.data(), nullptr);
        float pitch = 0, level = 0;
        d.getResult(&pitch, &level);
        const float *bands = d.getBandLevels();
        volatile float sink = pitch + level + (d.getBandCount() > 0 ? bands[0] : 0.0f);
        (void)sink;
        if (d.getFill() < 0 || d.getFill() > d.getSize())
            std::abort();
        d.clearFrom((int)(mode % 7) - 3);
    }
    return 0;
}
