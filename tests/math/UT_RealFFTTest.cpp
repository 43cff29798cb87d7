// The real-signal transform against the defining sums, evaluated directly
// in double precision, forward and inverse, for sizes from 2 up; the power
// form against forward's bins squared.
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "math/UT_RealFFT.h"

namespace {

TEST(UT_RealFFTTest, MatchesTheDefiningSums)
{
    std::mt19937 rng(126);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n : {2, 4, 8, 16, 64, 512, 2048}) {
        SCOPED_TRACE(n);
        UT_RealFFT fft(n);
        ASSERT_EQ(fft.getSize(), n);
        std::vector<float> x((size_t)n), re((size_t)n / 2 + 1), im((size_t)n / 2 + 1);
        for (float &v : x)
            v = u(rng);
        // A window given to the transform multiplies the samples first.
        std::vector<float> w((size_t)n);
        for (float &v : w)
            v = u(rng);
        fft.forward(x.data(), re.data(), im.data(), w.data());
        // The power form squares the very same bins.
        std::vector<float> power((size_t)n / 2 + 1);
        fft.forwardPower(x.data(), power.data(), w.data());
        for (int k = 0; k <= n / 2; k++)
            ASSERT_EQ(power[(size_t)k], re[(size_t)k] * re[(size_t)k] + im[(size_t)k] * im[(size_t)k])
                << k;
        for (int k = 0; k <= n / 2; k++) {
            std::complex<double> sum = 0;
            for (int t = 0; t < n; t++)
                sum += (double)x[(size_t)t] * w[(size_t)t] *
                       std::polar(1.0, 2 * M_PI * t * k / n);
            sum /= n;
            ASSERT_NEAR(re[(size_t)k], sum.real(), 2e-6) << k;
            ASSERT_NEAR(im[(size_t)k], sum.imag(), 2e-6) << k;
        }
        // The inverse of a mirrored spectrum (its bins 0 and n/2 made real).
        for (int k = 0; k <= n / 2; k++) {
            re[(size_t)k] = u(rng);
            im[(size_t)k] = (k == 0 || k == n / 2) ? 0.0f : u(rng);
        }
        std::vector<float> y((size_t)n);
        fft.inverse(re.data(), im.data(), y.data());
        for (int t = 0; t < n; t++) {
            double sum = 0;
            for (int k = 0; k < n; k++) {
                const int h = k <= n / 2 ? k : n - k;
                const std::complex<double> X(re[(size_t)h], k <= n / 2 ? im[(size_t)h] : -im[(size_t)h]);
                sum += (X * std::polar(1.0, -2 * M_PI * t * k / n)).real();
            }
            ASSERT_NEAR(y[(size_t)t], sum, 2e-4 * n / 64 + 1e-5) << t;
        }
        // Imaginary parts at bins 0 and n/2 are left out.
        im[0] = 5;
        im[(size_t)n / 2] = -3;
        std::vector<float> z((size_t)n);
        fft.inverse(re.data(), im.data(), z.data());
        EXPECT_EQ(z, y);
    }
    EXPECT_EQ(UT_RealFFT(3).getSize(), 4);
    EXPECT_EQ(UT_RealFFT(0).getSize(), 2);
}

} // namespace
