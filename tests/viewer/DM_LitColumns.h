// Reading drawn grids back: where runs of lit pixels start along a row of
// the test window.
#pragma once

#include <vector>

namespace kvtest {

// The first column of each run of lit (not black) pixels along row y of
// the 100-pixel test window; pixel(x, y) reads one RGBA pixel.
template <typename Pixel>
std::vector<int> litColumnRuns(Pixel pixel, int y)
{
    std::vector<int> lit;
    bool before = false;
    for (int x = 0; x < 100; x++) {
        std::vector<unsigned char> px = pixel(x, y);
        const bool on = px[0] + px[1] + px[2] > 0;
        if (on && !before)
            lit.push_back(x);
        before = on;
    }
    return lit;
}

} // namespace kvtest
