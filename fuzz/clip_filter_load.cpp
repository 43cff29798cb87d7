// Reads arbitrary bytes as a block filter's saved form (the first byte
// picks binary or text, the rest is the form), as a plain filter, a
// frequency filter, a convolver and a spike remover; a good read must give
// a consistent filter that then runs a few blocks and shifts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_Convolver.h"
#include "clip/CL_Despike.h"
#include "clip/CL_FFTFilter.h"
#include "clip/CL_Filter.h"

namespace {

void check(const CL_Filter &f)
{
    if (f.getSize() < 0 || f.getSize() > CL_Filter::MAX_LOADED_SIZE ||
        f.getFill() < 0 || f.getFill() > f.getSize() || f.getHistory() < 0 ||
        f.getHistory() > f.getSize())
        std::abort();
}

void run(CL_Filter &f)
{
    std::vector<float> in(37), out(37);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = float(i % 5) - 2.0f;
    f.process((int)in.size(), in.data(), out.data());
    float x = 3, o = 0;
    f.shift(1, &x, 1, &o, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int binary = data[0] & 1;
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    {
        std::istringstream is(body);
        CL_Convolver c(is, binary);
        if (c.isLoaded()) {
            check(c);
            const float kernel[] = {0.25f, 0.5f, 0.25f};
            c.setKernel(3, kernel, 0.5f);
            c.setHistory(3);
            run(c);
        }
    }
    {
        CL_FFTFilter f(64, 8);
        std::istringstream is(body);
        if (f.load(is, binary)) {
            check(f);
            std::vector<float> gains((size_t)f.getTransformSize(), 0.5f);
            f.setGains(gains.data(), nullptr);
            run(f);
        }
    }
    {
        std::istringstream is(body);
        CL_Despike d(is, binary);
        if (d.isLoaded()) {
            check(d);
            d.setup(3, 0.1f, 1.0f);
            run(d);
        }
    }
    return 0;
}
