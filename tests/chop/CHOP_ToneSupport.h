// Tones and levels for the tests of the spectral channel operators.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace kvtest {

// count samples of a sine of freq at rate.
inline std::vector<float> chopTone(int count, float rate, float freq, float amp = 1)
{
    std::vector<float> v((size_t)count);
    for (int i = 0; i < count; i++)
        v[(size_t)i] = amp * std::sin(float(2 * M_PI * freq * i / rate));
    return v;
}

// The root mean square of v[a .. b - 1].
inline float chopRms(const std::vector<float> &v, size_t a, size_t b)
{
    double s = 0;
    for (size_t i = a; i < b; i++)
        s += double(v[i]) * v[i];
    return b > a ? float(std::sqrt(s / double(b - a))) : 0.0f;
}

} // namespace kvtest
