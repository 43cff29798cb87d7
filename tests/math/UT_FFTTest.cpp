// The Fourier transform against hand-worked values and against numpy
// (tests/math/fft_ref.py), its sizes and limits, the long forms, the 2D
// transforms with their quadrant shift, the kept 2D transform with its
// rows taken as zero and rows left unfinished, and the promise of no
// allocation per transform.
#include "math/UT_FFT.h"
#include "math/UT_FFT2D.h"
#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Real and imaginary parts in separate arrays of equal length, the form in which the transforms
// take and return them.
struct Complex {
    std::vector<float> re, im;
};

TEST(UT_FFTTest, SizeIsTheSmallestPowerOfTwoHoldingThePoints)
{
    // Counts below 1 still give a transform of one point. 1025 is just past 1024 and so doubles to
    // 2048, and 4194304 = 2^22 is the largest count accepted.
    const struct { int points, size, log2; } cases[] = {
        {-3, 1, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 1}, {3, 4, 2}, {4, 4, 2},
        {5, 8, 3}, {1025, 2048, 11}, {4194304, 4194304, 22},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.points);
        UT_FFT fft(c.points);
        EXPECT_TRUE(fft.isValid());
        EXPECT_EQ(fft.getSize(), c.size);
        EXPECT_EQ(fft.getLog2Size(), c.log2);
    }
}

TEST(UT_FFTTest, TooManyPointsIsRefusedWithItsMessage)
{
    // Capturing has to start before the object is made, because the message is printed during
    // construction.
    testing::internal::CaptureStderr();
    UT_FFT fft(4194305);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Too many points to fft (4194305)\n");
    EXPECT_FALSE(fft.isValid());
    // Its transforms write nothing and report no size.
    float in[4] = {1, 2, 3, 4}, outRe[4] = {7, 7, 7, 7}, outIm[4] = {7, 7, 7, 7};
    // The outputs were preset to 7, so a write by any of the three calls would show in the loop
    // below.
    EXPECT_EQ(fft.transformBlock(in, nullptr, outRe, outIm, 4), 0);
    fft.transformReal(in, outRe, outIm, 4);
    fft.inverse(in, in, outRe, outIm, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(outRe[i], 7.0f);
        EXPECT_EQ(outIm[i], 7.0f);
    }
}

TEST(UT_FFTTest, BitReversal)
{
    // In three bits 001 turns into 100, which is 4; the width decides where the lowest bit ends
    // up.
    EXPECT_EQ(UTbitReverse(1, 3), 4);
    EXPECT_EQ(UTbitReverse(6, 3), 3);
    EXPECT_EQ(UTbitReverse(1, 22), 1 << 21);
    // The reversed value has its top bit set, so it is compared as the negative int with the same
    // bits.
    EXPECT_EQ(UTbitReverse(0x12345, 32), int(0xA2C48000u));
    EXPECT_EQ(UTbitReverse(5, 0), 0);
    EXPECT_EQ(UTbitReverse8(1, 8), 128);
    // 0011 in four bits becomes 1100, which is 12.
    EXPECT_EQ(UTbitReverse8(3, 4), 12);
}

TEST(UT_FFTTest, HandWorkedTransforms)
{
    // The forward transform divides by the size, and a unit cosine splits evenly between k = 1 and
    // k = 7, giving one half each.
    const float c8 = 0.5f;
    struct Case {
        const char *what;
        int points;
        std::vector<float> in;
        std::vector<float> re, im;
    };
    // One full period over the eight points, so that all the energy falls on k = 1 and its mirror
    // k = 7.
    std::vector<float> cosine(8), sine(8);
    for (int t = 0; t < 8; ++t) {
        cosine[t] = float(std::cos(2 * M_PI * t / 8));
        sine[t] = float(std::sin(2 * M_PI * t / 8));
    }
    const Case cases[] = {
        {"constant", 4, {1, 1, 1, 1}, {1, 0, 0, 0}, {0, 0, 0, 0}},
        {"impulse", 4, {1, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 0, 0}},
        {"cosine", 8, cosine, {0, c8, 0, 0, 0, 0, 0, c8}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // The positive exponent puts +1/2 at k = 1.
        {"sine", 8, sine, {0, 0, 0, 0, 0, 0, 0, 0}, {0, c8, 0, 0, 0, 0, 0, -c8}},
        // Three samples padded with their mean 2.
        {"padded", 3, {1, 2, 3}, {2, -0.5f, 0, -0.5f}, {0, 0, 0, 0}},
        {"four", 4, {1, 2, 3, 5}, {2.75f, -0.5f, -0.75f, -0.5f}, {0, -0.75f, 0, 0.75f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_FFT fft(c.points);
        std::vector<float> re(fft.getSize()), im(fft.getSize());
        // For (1, 2, 3, 5) the entry k = 0 is 11/4 = 2.75, k = 2 is (1 - 2 + 3 - 5)/4 = -0.75, and
        // k = 1 is ((1 - 3) + i(2 - 5))/4 = -0.5 - 0.75i.
        fft.transformReal(c.in.data(), re.data(), im.data(), int(c.in.size()));
        for (size_t k = 0; k < c.re.size(); ++k) {
            EXPECT_NEAR(re[k], c.re[k], 1e-6) << k;
            EXPECT_NEAR(im[k], c.im[k], 1e-6) << k;
        }
        // The inverse gives back the padded input.
        std::vector<float> back(fft.getSize());
        // The inverse applies no division by the size, since the forward pass has done it already.
        fft.inverseReal(re.data(), im.data(), back.data(), fft.getSize());
        for (size_t t = 0; t < back.size(); ++t) {
            // Only the three-sample case gets past its own input; its fourth point is the padding,
            // (1 + 2 + 3)/3 = 2.
            float expect = t < c.in.size() ? c.in[t] : 2.0f;
            EXPECT_NEAR(back[t], expect, 1e-5) << t;
        }
    }
}

// Runs the cases through numpy and gives back the reference outputs.
class Reference {
public:
    // Kind 6 (a 2D filter) takes the gains after the planes.
    void add(int kind, int n, int size, const Complex &in,
             const std::vector<float> *gains = nullptr)
    {
        // Each request starts with three 4-byte integers, followed by the raw floats of the real
        // plane and then of the imaginary one. Requests are simply appended, so one script run
        // serves them all.
        for (int v : {kind, n, size})
            myInput.append(reinterpret_cast<const char *>(&v), 4);
        myInput.append(reinterpret_cast<const char *>(in.re.data()), 4 * in.re.size());
        myInput.append(reinterpret_cast<const char *>(in.im.data()), 4 * in.im.size());
        if (gains)
            myInput.append(reinterpret_cast<const char *>(gains->data()),
                           4 * gains->size());
        // Remembers how many complex values the answer will have, as the output carries no counts
        // that are read here: the padded size for a line (kinds 0 and 1), n*n for a plane.
        mySizes.push_back(kind >= 2 ? size_t(n) * n : size_t(size));
    }
    // Writes the gathered requests, runs the script and cuts its output into one pair of planes
    // per request, in the order they were added. False means that writing, running or reading
    // failed, or that the output was too short.
    bool run()
    {
        kvtest::ScratchDir dir;
        std::string in = dir.file("in.bin"), out = dir.file("out.bin");
        if (!kvtest::writeFile(in, myInput))
            return false;
        // The paths are quoted so that spaces in them survive the shell.
        std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                          "/tests/math/fft_ref.py' '" + in + "' '" + out + "'";
        std::string bytes;
        if (kvtest::runCommand(cmd) != 0 || !kvtest::readFile(out, bytes))
            return false;
        size_t pos = 0;
        for (size_t count : mySizes) {
            // A complex value takes 16 bytes, as two doubles, so an answer of 4 values needs 64.
            // Checking first keeps the copies below inside the bytes read.
            if (pos + 16 * count > bytes.size())
                return false;
            std::vector<double> re(count), im(count);
            // The reals of an answer come first as one run, then the imaginaries, not value by
            // value.
            std::memcpy(re.data(), bytes.data() + pos, 8 * count);
            std::memcpy(im.data(), bytes.data() + pos + 8 * count, 8 * count);
            pos += 16 * count;
            myOutputs.push_back({re, im});
        }
        return true;
    }
    // Entry i belongs to the i-th add. It is filled by run, and a run that found its output too
    // short may have left only the first entries.
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> &outputs() const
    {
        return myOutputs;
    }

private:
    // Bytes of all requests so far, exactly as they go into the script's input file.
    std::string myInput;
    // Complex values expected back for each request, in the order of the adds.
    std::vector<size_t> mySizes;
    // Real plane first, imaginary plane second; kept in double so that the reference adds no float
    // rounding.
    std::vector<std::pair<std::vector<double>, std::vector<double>>> myOutputs;
};

// The seed fixes the signal, so failures repeat. A real signal keeps its imaginary part at 0 and
// draws one number per sample instead of two, so with the same seed it differs from the complex
// one after the first sample.
Complex
randomSignal(size_t count, unsigned seed, bool real)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Complex c{std::vector<float>(count), std::vector<float>(count, 0.0f)};
    for (size_t i = 0; i < count; ++i) {
        c.re[i] = d(gen);
        if (!real)
            c.im[i] = d(gen);
    }
    return c;
}

// Largest difference from the reference, relative to the reference's
// largest magnitude.
double
relativeError(const std::vector<float> &re, const std::vector<float> &im,
              const std::vector<double> &refRe, const std::vector<double> &refIm)
{
    // The tiny starting peak keeps the division defined when the reference is all zero.
    double peak = 1e-30, err = 0;
    // The reference sets the length, so re and im must hold at least as many values.
    for (size_t i = 0; i < refRe.size(); ++i) {
        peak = std::max(peak, std::hypot(refRe[i], refIm[i]));
        err = std::max(err, std::hypot(re[i] - refRe[i], im[i] - refIm[i]));
    }
    return err / peak;
}

TEST(UT_FFTTest, AgreesWithNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Kind 0 is the forward line transform, 1 its inverse, 2 and 3 the same pair in two
    // dimensions. real picks the entry point without an imaginary input.
    struct Case { int kind; int n; bool real; };
    std::vector<Case> cases;
    // Powers of two are mixed with counts that need padding, among them 4097 just past a power and
    // 65535 just short of one.
    for (int n : {1, 2, 3, 5, 8, 16, 32, 100, 256, 512, 1000, 1024, 2048, 4097,
                  65535, 65536, 131072}) {
        cases.push_back({0, n, true});
        cases.push_back({0, n, false});
        cases.push_back({1, n, false});
    }
    for (int n : {1, 2, 4, 8, 64, 256}) {
        cases.push_back({2, n, false});
        cases.push_back({3, n, false});
    }
    // All requests are collected before the script runs, so Python starts once; the second loop
    // then relies on cases, inputs and outputs sharing one index.
    Reference ref;
    std::vector<Complex> inputs;
    unsigned seed = 1;
    for (const Case &c : cases) {
        size_t count = c.kind >= 2 ? size_t(c.n) * c.n : size_t(c.n);
        inputs.push_back(randomSignal(count, seed++, c.real));
        // The reference is told the padded size as well, for example 128 for 100 points, since
        // that is how many values come back.
        ref.add(c.kind, c.n, UT_FFT(c.n).getSize(), inputs.back());
    }
    ASSERT_TRUE(ref.run()) << "numpy reference failed";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " n " + std::to_string(c.n) +
                     (c.real ? " real" : ""));
        const Complex &in = inputs[i];
        Complex out;
        if (c.kind < 2) {
            UT_FFT fft(c.n);
            // The line transforms write a full padded block, so the outputs follow the transform
            // size and not n.
            out.re.assign(fft.getSize(), 0);
            out.im.assign(fft.getSize(), 0);
            if (c.kind == 0 && c.real)
                fft.transformReal(in.re.data(), out.re.data(), out.im.data(), c.n);
            else if (c.kind == 0)
                fft.transform(in.re.data(), in.im.data(), out.re.data(), out.im.data(), c.n);
            else
                fft.inverse(in.re.data(), in.im.data(), out.re.data(), out.im.data(), c.n);
        } else {
            out.re.assign(in.re.size(), 0);
            out.im.assign(in.re.size(), 0);
            int ok = c.kind == 2
                         ? UTfft2D(in.re.data(), in.im.data(), out.re.data(), out.im.data(), c.n)
                         : UTifft2D(in.re.data(), in.im.data(), out.re.data(), out.im.data(), c.n);
            ASSERT_EQ(ok, 1);
        }
        // Float rounding grows with the number of stages.
        int stages = 1 + int(std::log2(std::max(1, c.n))) * (c.kind >= 2 ? 2 : 1);
        // A 1024-point line counts 1 + 10 = 11 stages and may be off by 4.4e-6 of the peak; a 256
        // by 256 plane counts 1 + 16 = 17, as both directions add rounding.
        EXPECT_LT(relativeError(out.re, out.im, ref.outputs()[i].first,
                                ref.outputs()[i].second),
                  4e-7 * stages);
    }
}

TEST(UT_FFTTest, StagesAgreeOnEveryInstructionSetAndWithTheRadix2Passes)
{
    // The radix-4 stages give the same bits with AVX2, SSE2 or plain
    // floats, and stay within 1e-6 (of the peak) of the radix-2 passes
    // they replace, which remain available as building blocks.
    std::vector<int> sizes;
    // Consecutive powers give both even and odd stage counts, which matters to radix-4 stages
    // because each does the work of two radix-2 ones.
    for (int b = 0; b <= 13; ++b)
        sizes.push_back(1 << b);
    for (int b : {16, 17, 20})
        sizes.push_back(1 << b);
    unsigned seed = 40;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        UT_FFT fft(n);
        const Complex x = randomSignal(size_t(n), seed++, false);
        std::vector<Complex> out;
        for (int level : {2, 1, 0}) {
            // One object goes through the levels from 2 down to 0 with the same input, so out[0]
            // is the result the others are held against.
            fft.limitSimdLevel(level);
            Complex o{std::vector<float>(n), std::vector<float>(n)};
            fft.transformBlock(x.re.data(), x.im.data(), o.re.data(),
                               o.im.data(), n);
            out.push_back(o);
        }
        for (size_t i = 1; i < out.size(); ++i) {
            // Comparing bytes is stricter than comparing floats: it would also notice 0 against
            // -0.
            EXPECT_EQ(0, std::memcmp(out[0].re.data(), out[i].re.data(), 4 * size_t(n)));
            EXPECT_EQ(0, std::memcmp(out[0].im.data(), out[i].im.data(), 4 * size_t(n)));
        }
        // Now the same transform from its parts: load, all radix-2 passes, store. No padding is
        // needed, as n samples fill the block.
        fft.loadBlock(x.re.data(), x.im.data(), fft.getBuffer(), n, 1);
        fft.runPasses(fft.getLog2Size());
        std::vector<float> oldRe(n), oldIm(n);
        // The division by n happens in the store, as the passes themselves do not scale.
        fft.storeBlock(fft.getBuffer(), oldRe.data(), oldIm.data(),
                       fft.getLog2Size(), 1.0f / float(n), 1.0f / float(n));
        const std::vector<double> refRe(oldRe.begin(), oldRe.end());
        const std::vector<double> refIm(oldIm.begin(), oldIm.end());
        // Checking out[0] is enough here, the other levels having just been shown equal to it bit
        // for bit.
        EXPECT_LT(relativeError(out[0].re, out[0].im, refRe, refIm), 1e-6);
    }
}

// The building blocks alone make one block: load (no imaginary part, or a
// conjugated one for the inverse), pad with the mean, the passes, and the
// store in natural order with the block's scales. Worked by hand: (1, 2, 3)
// padded with 2 transforms to (2, -0.5, 0, -0.5); (1, 2, 3, 5) to
// (2.75, -0.5 - 0.75i, -0.75, -0.5 + 0.75i), and back.
TEST(UT_FFTTest, BuildingBlocksMakeOneBlock)
{
    struct Case {
        const char *what;
        // Mode 1 loads the samples as they are, mode 0 conjugates them for the inverse.
        int points, count, mode;
        std::vector<float> re, im;
        // The inverse runs the forward passes on conjugated input, so its result has to be
        // conjugated back: hence an imaginary scale of -1, and 1 instead of 1/4 for the real part.
        float scaleRe, scaleIm;
        std::vector<float> wantRe, wantIm;
    };
    const Case cases[] = {
        {"padded forward", 3, 3, 1, {1, 2, 3}, {}, 0.25f, 0.25f,
         {2, -0.5f, 0, -0.5f}, {0, 0, 0, 0}},
        {"forward", 4, 4, 1, {1, 2, 3, 5}, {}, 0.25f, 0.25f,
         {2.75f, -0.5f, -0.75f, -0.5f}, {0, -0.75f, 0, 0.75f}},
        {"inverse", 4, 4, 0, {2.75f, -0.5f, -0.75f, -0.5f}, {0, -0.75f, 0, 0.75f},
         1.0f, -1.0f, {1, 2, 3, 5}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_FFT fft(c.points);
        // An empty imaginary list stands for a real signal and is passed on as null.
        fft.loadBlock(c.re.data(), c.im.empty() ? nullptr : c.im.data(),
                      fft.getBuffer(), c.count, c.mode);
        // Called even when the block is full; with 4 of 4 samples the expected values show that it
        // must change nothing.
        fft.padWithMean(c.count);
        fft.runPasses(fft.getLog2Size());
        // The -9 fill appears in no expected result, so an output the store skipped would be
        // noticed.
        std::vector<float> re(fft.getSize(), -9), im(fft.getSize(), -9);
        fft.storeBlock(fft.getBuffer(), re.data(), im.data(), fft.getLog2Size(),
                       c.scaleRe, c.scaleIm);
        for (size_t k = 0; k < c.wantRe.size(); ++k) {
            EXPECT_NEAR(re[k], c.wantRe[k], 1e-6) << k;
            EXPECT_NEAR(im[k], c.wantIm[k], 1e-6) << k;
        }
    }
}

TEST(UT_FFTTest, LongFormsWorkInBlocksOfTheTransformSize)
{
    // An object of 4 points given 10 samples: blocks of 4, 4 and 2 (the
    // last padded with its mean), each written to its own 4 outputs. Blocks
    // of 2^22 samples, as for the object of the largest size, would load 10
    // samples into a work buffer of 4 and overrun it; a block of the
    // object's own size gives the same blocks wherever that is safe.
    UT_FFT fft(4);
    std::vector<float> in = {1, 2, 3, 5, 1, 1, 1, 1, 4, 6};
    // Ten samples make three blocks, and each writes 4 values, so the output is 12 long and not
    // 10.
    std::vector<float> re(12, -9), im(12, -9);
    fft.transformReal(in.data(), re.data(), im.data(), int(in.size()));
    // The last block is (4, 6) padded with its mean 5: k = 0 is 20/4 = 5, k = 1 is ((4 - 5) + i(6
    // - 5))/4 = -0.25 + 0.25i, and k = 2 is (4 - 6 + 5 - 5)/4 = -0.5.
    const float expectRe[12] = {2.75f, -0.5f, -0.75f, -0.5f, 1, 0, 0, 0,
                                5, -0.25f, -0.5f, -0.25f};
    const float expectIm[12] = {0, -0.75f, 0, 0.75f, 0, 0, 0, 0,
                                0, 0.25f, 0, -0.25f};
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(re[k], expectRe[k], 1e-6) << k;
        EXPECT_NEAR(im[k], expectIm[k], 1e-6) << k;
    }
    // A block longer than the transform reads only what fits, rather than
    // overrunning the work buffer.
    float out[4];
    // Ten samples are offered, 4 are used and 4 is returned. The first value, 11/4 = 2.75,
    // confirms that only the first four samples entered. A null imaginary output is simply not
    // written.
    EXPECT_EQ(fft.transformBlock(in.data(), nullptr, out, nullptr, 10), 4);
    EXPECT_NEAR(out[0], 2.75f, 1e-6);
}

TEST(UT_FFTTest, TwoDimensionalTransformsShiftTheZeroFrequency)
{
    const int n = 8;
    // A constant plane contains nothing but the zero frequency, so exactly one output may differ
    // from 0, and it keeps the value 3 because the forward pass is normalised.
    std::vector<float> re(n * n, 3.0f), im(n * n, 0.0f), outRe(n * n), outIm(n * n);
    ASSERT_EQ(UTfft2D(re.data(), im.data(), outRe.data(), outIm.data(), n), 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // The shift puts the zero frequency at row and column n/2 - 1, which is 3 for n = 8,
            // and not at n/2.
            float expect = (r == 3 && c == 3) ? 3.0f : 0.0f;
            EXPECT_NEAR(outRe[r * n + c], expect, 1e-6) << r << "," << c;
            EXPECT_NEAR(outIm[r * n + c], 0.0f, 1e-6);
        }

    // Rows interleaved in one array go there and back.
    Complex x = randomSignal(size_t(n) * n, 7, false);
    // Each real row is followed by its imaginary row: with n = 8, row 1 has its reals from index
    // 16 and its imaginaries from 24. A null imaginary pointer selects this layout.
    std::vector<float> interleaved(2 * n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            interleaved[2 * r * n + c] = x.re[r * n + c];
            interleaved[(2 * r + 1) * n + c] = x.im[r * n + c];
        }
    ASSERT_EQ(UTfft2D(interleaved.data(), nullptr, outRe.data(), outIm.data(), n), 1);
    std::vector<float> back(2 * n * n);
    // The output side takes the same form, so the separate planes return interleaved and can be
    // compared directly.
    ASSERT_EQ(UTifft2D(outRe.data(), outIm.data(), back.data(), nullptr, n), 1);
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_NEAR(back[i], interleaved[i], 1e-5) << i;

    // Sizes that are not powers of two, or too large, are refused: the
    // line transforms of other sizes would overrun their rows, and at 8192
    // the two work planes alone would take half a gigabyte.
    for (int bad : {0, -4, 3, 12, 8192}) {
        SCOPED_TRACE(bad);
        // One float is enough for both outputs, as a refused size has to return before writing
        // anything.
        float sentinel = 42.0f;
        EXPECT_EQ(UTfft2D(re.data(), im.data(), &sentinel, &sentinel, bad), 0);
        EXPECT_EQ(UTifft2D(re.data(), im.data(), &sentinel, &sentinel, bad), 0);
        EXPECT_EQ(sentinel, 42.0f);
    }
}

TEST(UT_FFTTest, AKeptTwoDimensionalTransformAgreesWithNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // One object serves every case, growing and shrinking between them.
    // Rows from filled on hold values the forward pass must not read;
    // only the rows below needed are compared after an inverse.
    struct Case { int n, filled, needed; };
    // After 256 the list drops back to 8, so stale contents of a larger plane would show. filled 0
    // means that no input row counts at all.
    const Case cases[] = {{1, 1, 1}, {2, 1, 2},    {8, 8, 8},      {8, 5, 3},
                          {16, 16, 16}, {32, 20, 7}, {64, 0, 64},  {256, 100, 256},
                          {8, 2, 8}};
    // These select the script's kinds 4, 5 and 6 below; only the filter also sends gains.
    enum { FORWARD, INVERSE, FILTER };
    Reference ref;
    std::vector<Complex> inputs;
    std::vector<std::vector<float>> gains;
    unsigned seed = 90;
    for (const Case &c : cases) {
        const size_t nn = size_t(c.n) * c.n;
        for (int what : {FORWARD, INVERSE, FILTER}) {
            Complex x = randomSignal(nn, seed++, false);
            std::mt19937 gen(seed++);
            // Gains run from 0 to 1.998 in steps of 0.002, so some frequencies are damped and
            // others raised.
            std::vector<float> g(nn);
            for (float &v : g)
                v = float(gen() % 1000) / 500.0f;
            gains.push_back(g);
            // The reference gets zeros in the rows from filled on, while inputs keeps the
            // unmodified signal. An inverse takes every row, so nothing is cleared for it.
            Complex zeroed = x;
            if (what != INVERSE)
                for (size_t i = size_t(c.filled) * c.n; i < nn; ++i)
                    zeroed.re[i] = zeroed.im[i] = 0.0f;
            // The pointer into gains is used only during this call, which copies the values, so
            // later growth of the vector does no harm.
            ref.add(what == FORWARD ? 4 : what == INVERSE ? 5 : 6, c.n, c.n,
                    zeroed, what == FILTER ? &gains.back() : nullptr);
            inputs.push_back(x);
        }
    }
    ASSERT_TRUE(ref.run()) << "numpy reference failed";
    UT_FFT2D t;
    // Advances through cases and passes in the same nesting as the loop above, which is what ties
    // inputs, gains and reference outputs together.
    size_t k = 0;
    for (const Case &c : cases) {
        // The size has to be set before the planes are fetched and filled, because their extent
        // follows n.
        ASSERT_TRUE(t.setSize(c.n));
        EXPECT_EQ(t.getSize(), c.n);
        const size_t nn = size_t(c.n) * c.n;
        for (int what : {FORWARD, INVERSE, FILTER}) {
            SCOPED_TRACE("n " + std::to_string(c.n) + " filled " + std::to_string(c.filled) +
                         " needed " + std::to_string(c.needed) + " pass " +
                         std::to_string(what));
            Complex x = inputs[k];
            // The rows to be ignored are filled with 1e6, far above the signal's range of 1, so
            // reading even one of them would break the tolerance.
            if (what != INVERSE)
                for (size_t i = size_t(c.filled) * c.n; i < nn; ++i)
                    x.re[i] = x.im[i] = 1e6f;
            // The transform works in its own planes: input is copied in, and the result is later
            // read from the same place.
            std::copy(x.re.begin(), x.re.end(), t.getReal());
            std::copy(x.im.begin(), x.im.end(), t.getImag());
            bool done = what == FORWARD ? t.forward(c.filled)
                        : what == INVERSE ? t.inverse(c.needed)
                                          : t.filter(gains[k].data(), c.filled, c.needed);
            ASSERT_TRUE(done);
            // A forward pass must deliver all n rows, the other two only the first needed ones:
            // for n = 32 and needed 7 that is 224 values.
            const size_t rows = what == FORWARD ? size_t(c.n) : size_t(c.needed);
            const size_t count = rows * c.n;
            std::vector<float> re(t.getReal(), t.getReal() + count);
            std::vector<float> im(t.getImag(), t.getImag() + count);
            std::vector<double> refRe(ref.outputs()[k].first.begin(),
                                      ref.outputs()[k].first.begin() + count);
            std::vector<double> refIm(ref.outputs()[k].second.begin(),
                                      ref.outputs()[k].second.begin() + count);
            // A filter goes forward and back, so it is allowed twice the stages: for n = 256 that
            // is 1 + 2*8*2 = 33, or about 1.3e-5 of the peak.
            const int stages = 1 + 2 * int(std::log2(c.n)) * (what == FILTER ? 2 : 1);
            EXPECT_LT(relativeError(re, im, refRe, refIm), 4e-7 * stages);
            ++k;
        }
    }
}

TEST(UT_FFTTest, AKeptTwoDimensionalTransformAllocatesOnlyWhenItsSizeChanges)
{
    for (int bad : {0, -8, 3, 12, 8192}) {
        SCOPED_TRACE(bad);
        UT_FFT2D t;
        EXPECT_FALSE(t.setSize(bad));
        // A refused size leaves a fresh object at size 0, and the forward call after it still
        // succeeds.
        EXPECT_EQ(t.getSize(), 0);
        // Nothing planned: nothing to do.
        EXPECT_TRUE(t.forward(4));
    }
#ifdef KV_NO_MALLOC_COUNT
    // The skip returns from the test, so the size checks above still run in such a build and only
    // the counting is left out.
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#endif
    const int n = 256;
    UT_FFT2D t;
    // Planning the size may allocate, so it is done before counting starts, as are the signal and
    // the gains.
    ASSERT_TRUE(t.setSize(n));
    Complex x = randomSignal(size_t(n) * n, 12, false);
    std::vector<float> gains(size_t(n) * n, 0.5f);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    for (int round = 0; round < 3; ++round) {
        // Asking for the size already set must cost nothing, so it belongs inside the counted
        // loop.
        EXPECT_TRUE(t.setSize(n));
        std::copy(x.re.begin(), x.re.end(), t.getReal());
        std::copy(x.im.begin(), x.im.end(), t.getImag());
        t.forward(n);
        t.inverse(n / 2);
        // Partial rows are counted as well: 85 of 256 filled here, and 128 needed in the inverse
        // above.
        t.filter(gains.data(), n / 3, n);
    }
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
}

TEST(UT_FFTTest, TransformsAllocateNothing)
{
    UT_FFT fft(4096);
    Complex x = randomSignal(4096, 3, false);
    std::vector<float> re(4096), im(4096);
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "allocations are not counted under the sanitizers";
#endif
    // The counter sees allocations at all.
    kvtest::allocationCount = 0;
    // Counting is switched on only around the code under test, because a vector made meanwhile
    // would be counted too.
    kvtest::allocationCounting = true;
    // Proves that the counter moves; without it the 0 expected below would also come from a
    // counter that never counted. The probe is freed once counting is off.
    std::vector<float> *probe = new std::vector<float>(10);
    kvtest::allocationCounting = false;
    delete probe;
    ASSERT_GT(kvtest::allocationCount, 0);

    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    for (int round = 0; round < 10; ++round) {
        fft.transform(x.re.data(), x.im.data(), re.data(), im.data(), 4096);
        // Input and output are the same arrays, so the inverse is exercised in place as well.
        fft.inverse(re.data(), im.data(), re.data(), im.data(), 4096);
        // 1000 samples in a transform of 4096 take the padding path, which must not allocate
        // either.
        fft.transformReal(x.re.data(), re.data(), im.data(), 1000);
    }
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
}

} // namespace
