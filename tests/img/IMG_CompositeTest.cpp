// Compositing: hand values of the pixel arithmetic, a premultiplied
// Porter-Duff reference computed with numpy, clipping, field merge,
// dissolve, emboss, and identical results with one and with all workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "img/IMG_Raster.h"
#include "tests/img/FixedPointRef.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ThreadSet.h"
#include "util/UT_Env.h"

namespace {

// Checks IMG_Raster's pixel operations by running them on small or random rasters and comparing
// the result with hand-worked values, with two Python references or with a second run. The tests
// share one path: fill a destination and a source, set the operation on the destination, call
// composite with a position and read the destination back. The helpers build and compare 8-bit
// pixels, while fixedPointPixels and settingsRun supply the larger inputs. The fixture clears the
// thread variable and then resets the shared composite state around each test, so a worker count
// chosen by one test does not reach the next. Variable first, reset second is the order to keep.
class IMG_CompositeTest : public ::testing::Test {
protected:
    // Runs before each test as well as after it, so a variable inherited from the calling shell
    // cannot limit the workers either.
    void SetUp() override
    {
        UTunsetEnv("ZORB_THREAD_NOIMG");
        IMG_Raster::resetCompositeStateForTest();
    }
    // gtest calls this even when an ASSERT has ended the test body early, so the variable does not
    // outlive a failed test.
    void TearDown() override
    {
        UTunsetEnv("ZORB_THREAD_NOIMG");
        IMG_Raster::resetCompositeStateForTest();
    }
};

// The casts keep the low 8 bits and do not clamp: 256 would become 0. Callers therefore pass
// channels in 0..255, already premultiplied where the operation expects that.
UT_RGBA px(int r, int g, int b, int a)
{
    return UT_RGBA{(unsigned char)r, (unsigned char)g, (unsigned char)b,
                   (unsigned char)a};
}

// The same for 16-bit channels, where the cast wraps at 65536 and full intensity is 65535.
UT_RGBA16 px16(int r, int g, int b, int a)
{
    return UT_RGBA16{(unsigned short)r, (unsigned short)g,
                     (unsigned short)b, (unsigned short)a};
}

// One 8-bit pixel composited onto one 8-bit pixel.
UT_RGBA one(int op, UT_RGBA d, UT_RGBA s)
{
    // Fresh rasters for each call, so no operation, region or pixel of an earlier case can leak
    // into this one.
    IMG_Raster dst(1, 1), src(1, 1);
    *dst.getPixel(0, 0) = d;
    *src.getPixel(0, 0) = s;
    // The operation belongs to the destination raster; the source is passed without one.
    dst.setOperation(op);
    dst.composite(&src, 0, 0);
    // Returned by value because the raster that holds the pixel is destroyed on return.
    return *dst.getPixel(0, 0);
}

// Uses EXPECT for each channel so that one mismatch still lets the other three be reported. A
// failure is located in this helper, which is why looping callers add a SCOPED_TRACE to say which
// case was running.
void expectPixel(const UT_RGBA &got, const UT_RGBA &want)
{
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
    EXPECT_EQ(got.a, want.a);
}

// Random premultiplied pixels, with the usual extremes mixed in.
std::vector<UT_RGBA> randomPixels(size_t n, unsigned seed)
{
    // A fixed seed repeats the same draws on each run. The three c() calls further down are
    // evaluated in an unspecified order, so which channel gets which draw may differ between
    // compilers; the tests take their expected values from the generated vector itself and do not
    // hard-code any.
    std::mt19937 gen(seed);
    std::vector<UT_RGBA> v(n);
    for (size_t i = 0; i < n; i++) {
        int a = int(gen() % 256);
        // Pixel 7 becomes opaque and pixel 11 transparent. Where both rules apply, as at 0 and 77,
        // the later one wins and alpha is 0.
        if (i % 7 == 0)
            a = 255;
        if (i % 11 == 0)
            a = 0;
        // Draws a colour in 0..a, which keeps the pixel premultiplied. With alpha 0 the colour has
        // to be 0 too, and nothing is drawn from the generator.
        auto c = [&]() { return a ? int(gen() % (a + 1)) : 0; };
        v[i] = px(c(), c(), c(), a);
    }
    return v;
}

} // namespace

TEST_F(IMG_CompositeTest, HandValues8Bit)
{
    // Members are in the order destination, source, expected destination, so each row reads as d
    // op s gives want. Swapping the first two changes the meaning of the asymmetric operations.
    struct Case {
        int op;
        UT_RGBA d, s, want;
    };
    // At a destination alpha of 128 inside and outside both give 100 for a source of 200, so those
    // rows cannot tell the two apart. The rows with destination alpha 0 for inside and 255 for
    // outside do that. Subtract is destination minus source and minus is source minus destination,
    // both stopping at 0: 10 - 20 gives 0, and 150 - 100 gives 50.
    const Case cases[] = {
        // over: opaque source copies, transparent black leaves
        {IMG_COMP_OVER, px(10, 20, 30, 40), px(1, 2, 3, 255), px(1, 2, 3, 255)},
        {IMG_COMP_OVER, px(10, 20, 30, 40), px(0, 0, 0, 0), px(10, 20, 30, 40)},
        // k = 65535 - 128*257 = 32639; (200*32639 + (64<<16) + 32768) >> 16
        {IMG_COMP_OVER, px(200, 200, 200, 255), px(64, 64, 64, 128),
         px(164, 164, 164, 255)},
        {IMG_COMP_UNDER, px(64, 64, 64, 128), px(200, 200, 200, 255),
         px(164, 164, 164, 255)},
        {IMG_COMP_UNDER, px(1, 2, 3, 255), px(200, 200, 200, 255),
         px(1, 2, 3, 255)},
        // atop: S = (100*128*257+32768)>>8 = 12978, D = (50*55*257+32768)>>8
        // = 2888; (12978+2888)>>8 = 61. alpha: (200*128*257+32768)>>8 =
        // 25828, (128*55*257+32768)>>8 = 7195 -> 128
        {IMG_COMP_ATOP, px(50, 50, 50, 128), px(100, 100, 100, 200),
         px(61, 61, 61, 128)},
        // dest in: (d * a_s + 255) >> 8
        {IMG_COMP_DEST_IN, px(200, 100, 0, 200), px(0, 0, 0, 128),
         px(100, 50, 0, 100)},
        {IMG_COMP_DEST_IN, px(200, 100, 0, 200), px(0, 0, 0, 0),
         px(0, 0, 0, 0)},
        // dest out: (200 * (65535 - 64*257) + 32768) >> 16 = 150
        {IMG_COMP_DEST_OUT, px(200, 200, 200, 200), px(9, 9, 9, 64),
         px(150, 150, 150, 150)},
        {IMG_COMP_DEST_OUT, px(200, 200, 200, 200), px(9, 9, 9, 255),
         px(0, 0, 0, 0)},
        {IMG_COMP_ADD, px(200, 10, 0, 100), px(100, 10, 0, 100),
         px(255, 20, 0, 200)},
        {IMG_COMP_SUBTRACT, px(200, 10, 0, 100), px(100, 20, 0, 100),
         px(100, 0, 0, 0)},
        // truncating dest out: (200 * 191) >> 8 = 149
        {IMG_COMP_DEST_OUT_TRUNC, px(200, 200, 200, 200), px(9, 9, 9, 64),
         px(149, 149, 149, 149)},
        {IMG_COMP_REPLACE, px(1, 2, 3, 4), px(5, 6, 7, 8), px(5, 6, 7, 8)},
        {IMG_COMP_DIFFERENCE, px(10, 200, 0, 255), px(20, 100, 0, 255),
         px(10, 100, 0, 0)},
        // multiply: (200*128 + 128) / 255 = 100
        {IMG_COMP_MULTIPLY, px(200, 255, 0, 255), px(128, 128, 9, 255),
         px(100, 128, 0, 255)},
        {IMG_COMP_KEEP_LOWER_ALPHA, px(1, 1, 1, 100), px(2, 2, 2, 50),
         px(2, 2, 2, 50)},
        {IMG_COMP_KEEP_LOWER_ALPHA, px(1, 1, 1, 100), px(2, 2, 2, 150),
         px(1, 1, 1, 100)},
        {IMG_COMP_KEEP_HIGHER_ALPHA, px(1, 1, 1, 100), px(2, 2, 2, 150),
         px(2, 2, 2, 150)},
        // inside: (200 * 128 * 257 + 32768) >> 16 = 100
        {IMG_COMP_IN, px(0, 0, 0, 128), px(200, 200, 200, 200),
         px(100, 100, 100, 100)},
        {IMG_COMP_IN, px(0, 0, 0, 0), px(200, 200, 200, 200), px(0, 0, 0, 0)},
        {IMG_COMP_OUT, px(0, 0, 0, 128), px(200, 200, 200, 200),
         px(100, 100, 100, 100)},
        {IMG_COMP_OUT, px(0, 0, 0, 255), px(200, 200, 200, 200),
         px(0, 0, 0, 0)},
        {IMG_COMP_MINUS, px(100, 100, 0, 100), px(150, 50, 0, 200),
         px(50, 0, 0, 100)},
        {IMG_COMP_MULTIPLY_CLIP, px(200, 255, 0, 255), px(128, 128, 9, 255),
         px(100, 128, 0, 255)},
    };
    for (const Case &c : cases) {
        // Names the operation only; where a code has several rows, the expected values in the
        // failure show which row it was.
        SCOPED_TRACE(testing::Message() << "op " << c.op);
        expectPixel(one(c.op, c.d, c.s), c.want);
    }
}

// Covers two things apart from each other: the stored code, which changes, and the pixel functions
// in force, which do not.
TEST_F(IMG_CompositeTest, CodesWithoutPixelFunctionsKeepThePreviousOnes)
{
    // The code is stored, but the pixel functions of the operation set
    // before stay in force: after replace the source still replaces, after
    // add it is still added, and a new raster still composites over.
    for (int code : {4, 6, 9, 10, 21, 99, 0x100, -1}) {
        SCOPED_TRACE(code);
        IMG_Raster dst(2, 2), src(2, 2);
        dst.clear(px(10, 20, 30, 40));
        src.clear(px(1, 2, 3, 255));
        // The known operation has to be set first, since it is the one expected to survive the
        // next call.
        dst.setOperation(IMG_COMP_REPLACE);
        dst.setOperation(code);
        // The getter reports the last code given, even though the pixels are still composited by
        // the replace set before it.
        EXPECT_EQ(dst.getCompositeOp(), code);
        EXPECT_TRUE(dst.hasOperation());
        dst.composite(&src, 0, 0);
        expectPixel(*dst.getPixel(1, 1), px(1, 2, 3, 255));

        // With an opaque source, over would give the same pixel as replace, so the round above
        // does not exclude a fall back to over. Add does: over would leave (1, 2, 3, 255), while
        // the sum is (11, 22, 33) and alpha 40 + 255 stops at 255.
        dst.clear(px(10, 20, 30, 40));
        dst.setOperation(IMG_COMP_ADD);
        dst.setOperation(code);
        dst.composite(&src, 0, 0);
        expectPixel(*dst.getPixel(0, 0), px(11, 22, 33, 255));

        // A raster that never had an operation set. The source is half transparent because an
        // opaque one could not tell over from replace.
        IMG_Raster fresh(1, 1), half(1, 1);
        *fresh.getPixel(0, 0) = px(200, 200, 200, 255);
        *half.getPixel(0, 0) = px(64, 64, 64, 128);
        fresh.setOperation(code);
        fresh.composite(&half, 0, 0);
        // over: (200 * (65535 - 128 * 257) + (64 << 16) + 32768) >> 16
        expectPixel(*fresh.getPixel(0, 0), px(164, 164, 164, 255));
    }
}

// Compares thirteen operations with a reference computed outside this program, so an error in the
// integer arithmetic is not repeated in the expected values. It allows one 8-bit step of
// difference; the exact comparison is made in EveryDepthPairMatchesTheFixedPointForms.
TEST_F(IMG_CompositeTest, AgreesWithPorterDuffReference)
{
    // A machine without the interpreter reports the test as skipped, not as failed.
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Must equal 64 x 64, the size of the rasters below, because the pixels are addressed by one
    // running index.
    const int n = 4096;
    std::vector<UT_RGBA> d = randomPixels(n, 1), s = randomPixels(n, 2);
    // Layout of the input file: a 4-byte count in the machine's byte order, then n destination
    // pixels, then n source pixels, 4 bytes each. The script has to read it in the same order.
    std::string input(4, '\0');
    std::memcpy(&input[0], &n, 4);
    input.append(reinterpret_cast<const char *>(d.data()), 4 * n);
    input.append(reinterpret_cast<const char *>(s.data()), 4 * n);
    kvtest::ScratchDir dir;
    std::string in = dir.file("in.bin"), out = dir.file("out.bin"), ref;
    ASSERT_TRUE(kvtest::writeFile(in, input));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/img/composite_ref.py' '" + in +
                                 "' '" + out + "'"),
              0);
    ASSERT_TRUE(kvtest::readFile(out, ref));
    // The order matters: result k of the reference is taken for ops[k], so this list and the order
    // in which the script writes its blocks have to change together.
    const int ops[] = {IMG_COMP_OVER,      IMG_COMP_UNDER,    IMG_COMP_ATOP,
                       IMG_COMP_DEST_IN,   IMG_COMP_DEST_OUT, IMG_COMP_ADD,
                       IMG_COMP_SUBTRACT,  IMG_COMP_DIFFERENCE,
                       IMG_COMP_MULTIPLY,  IMG_COMP_IN,       IMG_COMP_OUT,
                       IMG_COMP_MINUS,     IMG_COMP_REPLACE};
    // Thirteen blocks of 4096 pixels with 4 bytes each, 212992 bytes in all. The check is an
    // ASSERT because the loops below index into ref without testing its length.
    ASSERT_EQ(ref.size(), sizeof(ops) / sizeof(ops[0]) * 4 * size_t(n));
    // Every depth pair, the 16-bit sides holding the 8-bit values x 257.
    for (size_t k = 0; k < sizeof(ops) / sizeof(ops[0]); k++) {
        for (int pair = 0; pair < 4; pair++) {
            SCOPED_TRACE(testing::Message() << "op " << ops[k] << " pair "
                                            << pair);
            // Pair 0 is 8-bit on 8-bit, 1 is a 16-bit source on an 8-bit destination, 2 is 16 on
            // 16, and 3 is an 8-bit source on a 16-bit destination.
            const int ddepth = pair >= 2, sdepth = pair == 1 || pair == 2;
            IMG_Raster dst(64, 64, ddepth), src(64, 64, sdepth);
            for (int i = 0; i < n; i++) {
                if (ddepth)
                    dst.getRaster16()[i] = d[i];
                else
                    dst.getRaster()[i] = d[i];
                if (sdepth)
                    src.getRaster16()[i] = s[i];
                else
                    src.getRaster()[i] = s[i];
            }
            dst.setOperation(ops[k]);
            dst.composite(&src, 0, 0);
            int worst = 0, at = 0;
            for (int i = 0; i < n; i++) {
                // The bytes are read as unsigned, since a plain char may be signed and would turn
                // values above 127 negative.
                const unsigned char *want = reinterpret_cast<const unsigned char *>(
                    ref.data() + (k * n + i) * 4);
                for (int c = 0; c < 4; c++) {
                    int got;
                    if (ddepth) {
                        const unsigned short *p =
                            &dst.getRaster16()[i].r;
                        // Rounds back to 8 bits and undoes the widening exactly: 257 x v x 255 is
                        // 65535 x v, and the added 32767 is less than one step. The largest
                        // numerator, 65535 x 255 + 32767, still fits an int.
                        got = (p[c] * 255 + 32767) / 65535;
                    } else {
                        got = (&dst.getRaster()[i].r)[c];
                    }
                    int diff = std::abs(got - int(want[c]));
                    // Only the largest difference and its pixel are kept, so a broken operation
                    // gives one message and not thousands.
                    if (diff > worst) {
                        worst = diff;
                        at = i;
                    }
                }
            }
            // One step is allowed because several integer forms truncate or bias where the
            // reference may round the other way. The values hold for each depth pair, as the
            // 16-bit inputs stand for the same colours.
            EXPECT_LE(worst, 1) << "pixel " << at;
        }
    }
}

// Three composites on the same pixel, where the second depends on what the first one left behind.
TEST_F(IMG_CompositeTest, SixteenBitOverEdges)
{
    IMG_Raster dst(1, 1, 1), src(1, 1, 1);
    *dst.getPixel16(0, 0) = px16(1000, 2000, 3000, 4000);
    *src.getPixel16(0, 0) = px16(500, 600, 700, 65407);
    dst.setOperation(IMG_COMP_OVER);
    dst.composite(&src, 0, 0);
    // Alpha 65407 is 128 below full and still counts as opaque: the source is copied as it is. A
    // normal blend would add 1000 x 128 / 65535, about 2, to red and about 8 to alpha.
    EXPECT_EQ(dst.getPixel16(0, 0)->r, 500);
    EXPECT_EQ(dst.getPixel16(0, 0)->a, 65407);
    *src.getPixel16(0, 0) = px16(0, 0, 0, 0);
    // A transparent black source leaves the pixel alone, so green is the 600 of the first
    // composite and no longer the 2000 it started with.
    dst.composite(&src, 0, 0);
    EXPECT_EQ(dst.getPixel16(0, 0)->g, 600);
    // Half-transparent over opaque: t = (40000*32767 >> 2) + (10001 << 14).
    *dst.getPixel16(0, 0) = px16(40000, 40000, 40000, 65535);
    *src.getPixel16(0, 0) = px16(10000, 10000, 10000, 32768);
    dst.composite(&src, 0, 0);
    // The numbers are 327670000 + 163856384 = 491526384, and shifted down by 14 that is 30000. The
    // product gives up two bits before the sum, and the source counts one unit up, as 10001.
    unsigned t = ((40000u * 32767u) >> 2) + (10001u << 14);
    EXPECT_EQ(dst.getPixel16(0, 0)->r, t >> 14);
    EXPECT_EQ(dst.getPixel16(0, 0)->a, 65535);
}

namespace {

// Premultiplied pixels of either depth with random alphas and the alphas
// the forms treat apart (0, full, one below full, 65407).
imgtest::Pixels fixedPointPixels(size_t n, int depth, unsigned seed)
{
    // Seeded by the caller, so the destination and source of a case get different but repeatable
    // pixels.
    std::mt19937 gen(seed);
    const unsigned full = depth == 16 ? 65535u : 255u;
    // 65407 does not exist at 8 bits, so alpha 1 takes its place there.
    const unsigned special[] = {0u, full, full - 1u, depth == 16 ? 65407u : 1u};
    imgtest::Pixels v(n);
    for (size_t i = 0; i < n; i++) {
        // The modulus is full + 1 so that full itself can be drawn; at 16 bits that is 65536,
        // which an unsigned holds.
        unsigned a = gen() % (full + 1);
        // Destination and source (seeds one apart) meet the special alphas
        // at different pixels.
        if ((i + seed) % 5 == 0)
            a = special[(i / 5) % 4];
        // Every fourth pixel breaks the premultiplied rule: colours above
        // alpha reach the forms' saturation.
        const unsigned top = i % 4 == 3 ? full : a;
        // A limit of 0 gives 0 without a draw. On every fourth pixel the limit is full whatever
        // the alpha is, so even a pixel with alpha 0 can carry colour there.
        for (int c = 0; c < 3; c++)
            v[i][size_t(c)] = top ? gen() % (top + 1) : 0u;
        v[i][3] = a;
    }
    return v;
}

} // namespace

// Demands equality in each channel, with no tolerance. The expected values come from integer forms
// evaluated in Python, so a changed rounding constant or shift shows up here even when the
// one-step tolerance of the Porter-Duff test hides it.
TEST_F(IMG_CompositeTest, EveryDepthPairMatchesTheFixedPointForms)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Every depth pair, each pixel of one raster composited with the pixel
    // at the same place of the other. Under at a 16-bit
    // destination leaves the pixel alone for a transparent black source:
    // counting the destination one unit up there would lift every channel
    // of an untouched pixel by one (nothing under nothing must stay 0).
    const int n = 2048;
    // Bits per channel of the destination, then of the source; {8, 16} is a 16-bit source on an
    // 8-bit destination.
    struct Pair {
        int dd, sd;
    } pairs[] = {{8, 8}, {16, 16}, {8, 16}, {16, 8}};
    // Over, inside, outside and multiply take each value at its own
    // depth: the product is shifted to the destination's depth, not taken
    // after narrowing or widening the source.
    struct Op {
        // The code selects the operation in IMG_Raster and the name selects the form in the
        // reference; the two have to denote the same operation in each row.
        int code;
        const char *name;
    } ops[] = {{IMG_COMP_ATOP, "atop"}, {IMG_COMP_UNDER, "under"},
               {IMG_COMP_OVER, "over"}, {IMG_COMP_IN, "in"},
               {IMG_COMP_OUT, "out"},   {IMG_COMP_MULTIPLY, "multiply"},
               {IMG_COMP_DEST_IN, "dest_in"}, {IMG_COMP_DEST_OUT, "dest_out"},
               {IMG_COMP_DEST_OUT_TRUNC, "dest_out_trunc"}};
    // Cases are collected first and evaluated by a single run() call, which avoids starting the
    // reference once for each of the 36 combinations.
    imgtest::FixedPointRef ref;
    std::vector<std::pair<imgtest::Pixels, imgtest::Pixels>> inputs;
    unsigned seed = 10;
    for (const Op &op : ops)
        for (const Pair &p : pairs) {
            // Destination and source use neighbouring seeds and each case moves on by two, from 10
            // and 11 up to 80 and 81, so no two cases share pixels. The inputs are kept because
            // the second pair of loops composites the same pixels.
            inputs.emplace_back(fixedPointPixels(n, p.dd, seed), fixedPointPixels(n, p.sd, seed + 1));
            seed += 2;
            ref.composite(op.name, p.dd, p.sd, inputs.back().first, inputs.back().second);
        }
    const std::vector<imgtest::Pixels> want = ref.run();
    ASSERT_EQ(want.size(), inputs.size());
    size_t k = 0;
    // Must nest in the same order as the loops that queued the cases, since k is the only link
    // between an input and its expected result.
    for (const Op &op : ops)
        for (const Pair &p : pairs) {
            SCOPED_TRACE(testing::Message() << op.name << " " << p.dd << " on " << p.sd);
            const imgtest::Pixels &d = inputs[k].first, &s = inputs[k].second;
            ASSERT_EQ(want[k].size(), size_t(n));
            // 64 x 32 holds exactly n pixels, so the running index below fills the whole raster.
            IMG_Raster dst(64, 32, p.dd == 16), src(64, 32, p.sd == 16);
            for (int i = 0; i < n; i++) {
                // For each raster one of the two pointers is null, and the inner loop uses the
                // null test to pick the depth to write.
                unsigned short *dp = p.dd == 16 ? &dst.getRaster16()[i].r : nullptr;
                unsigned char *d8 = p.dd == 16 ? nullptr : &dst.getRaster()[i].r;
                unsigned short *sp = p.sd == 16 ? &src.getRaster16()[i].r : nullptr;
                unsigned char *s8 = p.sd == 16 ? nullptr : &src.getRaster()[i].r;
                for (int c = 0; c < 4; c++) {
                    if (dp)
                        dp[c] = (unsigned short)d[size_t(i)][size_t(c)];
                    else
                        d8[c] = (unsigned char)d[size_t(i)][size_t(c)];
                    if (sp)
                        sp[c] = (unsigned short)s[size_t(i)][size_t(c)];
                    else
                        s8[c] = (unsigned char)s[size_t(i)][size_t(c)];
                }
            }
            dst.setOperation(op.code);
            dst.composite(&src, 0, 0);
            int wrong = 0;
            for (int i = 0; i < n; i++) {
                for (int c = 0; c < 4; c++) {
                    const unsigned got = p.dd == 16 ? (&dst.getRaster16()[i].r)[c]
                                                    : (&dst.getRaster()[i].r)[c];
                    const unsigned exp = want[k][size_t(i)][size_t(c)];
                    // The count goes up for each mismatch, but only the first three are printed.
                    // The comparison stands first so that matching channels do not touch the
                    // counter.
                    if (got != exp && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << i << " channel " << c << ": d "
                                      << d[size_t(i)][size_t(c)] << " (alpha "
                                      << d[size_t(i)][3] << ") s " << s[size_t(i)][size_t(c)]
                                      << " (alpha " << s[size_t(i)][3] << ") gave " << got
                                      << ", want " << exp;
                }
            }
            EXPECT_EQ(wrong, 0);
            // Advances once for each depth pair; leaving out a case without this step would shift
            // all later comparisons.
            k++;
        }
}

// Red holds x * 10 + y of the source pixel, so each expected value names the pixel that should
// have landed there: 12 is column 1 of row 2.
TEST_F(IMG_CompositeTest, ClipsAgainstTheDestination)
{
    IMG_Raster dst(4, 4), src(3, 3);
    dst.clear(px(0, 0, 0, 0));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            *src.getPixel(x, y) = px(x * 10 + y, 0, 0, 255);
    dst.setOperation(IMG_COMP_REPLACE);
    // A position of (-1, -2) drops the first source column and the first two rows, so destination
    // (0, 0) receives source (1, 2).
    dst.composite(&src, -1, -2);
    short x, y, w, h;
    // The overlap is the source's columns 1..2 of row 2.
    EXPECT_EQ(dst.getPixel(0, 0)->r, 12);
    EXPECT_EQ(dst.getPixel(1, 0)->r, 22);
    EXPECT_EQ(dst.getPixel(2, 0)->a, 0);
    EXPECT_EQ(dst.getPixel(0, 1)->a, 0);
    // The work rectangle reports the clipped overlap, 2 x 1, and not the 3 x 3 of the source.
    dst.getWorkRegion(&x, &y, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);

    // Right and top edges.
    dst.clear(px(0, 0, 0, 0));
    // Only source columns 0 and 1 of row 0 fit. Source (0, 0) has red 0, so it is the 10 at (3, 3)
    // that proves the copy.
    dst.composite(&src, 2, 3);
    EXPECT_EQ(dst.getPixel(2, 3)->r, 0);
    EXPECT_EQ(dst.getPixel(3, 3)->r, 10);
    EXPECT_EQ(dst.getPixel(3, 2)->a, 0);

    // Entirely outside: nothing changes, the work rectangle is empty.
    dst.clear(px(7, 7, 7, 7));
    // The first call starts right of the 4 columns; the second covers rows -5 to -3 and ends below
    // row 0. Neither may write a pixel.
    dst.composite(&src, 10, 0);
    dst.composite(&src, 0, -5);
    for (int i = 0; i < 16; i++)
        expectPixel(dst.getRaster()[i], px(7, 7, 7, 7));

    // The source's active region and the destination's region origin.
    IMG_Raster big(4, 4);
    big.clear(px(0, 0, 0, 0));
    src.setRegionSize(1, 1);
    src.setRegionOrigin(2, 1);
    big.setRegionSize(2, 2);
    big.setRegionOrigin(1, 1);
    big.setOperation(IMG_COMP_REPLACE);
    // The source region is the single pixel (2, 1) with red 21. Position (1, 0) counts from the
    // destination's region origin (1, 1), so the pixel lands at (2, 1) of the whole raster. The
    // checks index the raw pixels with the full width of 4 to name that absolute place.
    big.composite(&src, 1, 0);
    EXPECT_EQ(big.getRaster()[1 * 4 + 2].r, 21);
    EXPECT_EQ(big.getRaster()[1 * 4 + 2].a, 255);
}

// These four operations treat the area beyond the source as transparent, so they change
// destination pixels the source never touches. The 1 x 1 rasters of HandValues8Bit have no such
// area.
TEST_F(IMG_CompositeTest, ClipFlagClearsOutsideTheFootprint)
{
    for (int op : {IMG_COMP_IN, IMG_COMP_OUT, IMG_COMP_MINUS,
                   IMG_COMP_MULTIPLY_CLIP}) {
        SCOPED_TRACE(op);
        IMG_Raster dst(5, 5), src(2, 2);
        dst.clear(px(50, 50, 50, 128));
        src.clear(px(100, 100, 100, 200));
        dst.setOperation(op);
        dst.composite(&src, 2, 1);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++) {
                // A 2 x 2 source at (2, 1) covers columns 2 and 3 of rows 1 and 2; the other 21
                // pixels must become zero.
                bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
                const UT_RGBA &p = *dst.getPixel(x, y);
                if (!inside) {
                    expectPixel(p, px(0, 0, 0, 0));
                }
            }
        // Guards against an operation that simply clears everything: minus, for example, leaves
        // alpha 200 - 128 = 72 here.
        EXPECT_NE(dst.getPixel(2, 1)->a, 0);
    }
}

// The row count starts at the top row, h - 1. With 4 rows that replaces rows 3 and 1, with 5 rows
// 4, 2 and 0. Both heights are needed, because for an odd height counting from row 0 picks the
// same rows.
TEST_F(IMG_CompositeTest, FieldMergeReplacesEverySecondRowFromTheTop)
{
    for (int h : {4, 5}) {
        SCOPED_TRACE(h);
        IMG_Raster dst(2, h), src(2, h);
        dst.clear(px(1, 1, 1, 1));
        src.clear(px(9, 9, 9, 9));
        dst.setOperation(IMG_COMP_FIELD_MERGE);
        dst.composite(&src, 0, 0);
        for (int y = 0; y < h; y++)
            EXPECT_EQ(dst.getPixel(1, y)->r, (h - 1 - y) % 2 == 0 ? 9 : 1)
                << "row " << y;
    }
    // Across depths: 8-bit into 16-bit widens.
    IMG_Raster d16(1, 1, 1), s8(1, 1);
    *s8.getPixel(0, 0) = px(255, 128, 1, 0);
    // A raster of one row has only its top row, so the pixel is replaced. The source alpha is 0
    // and green still arrives, as 128 x 257 = 32896, so the merge copies without blending.
    d16.setOperation(IMG_COMP_FIELD_MERGE);
    d16.composite(&s8, 0, 0);
    EXPECT_EQ(d16.getPixel16(0, 0)->g, 128 * 257);
}

// Fade 0 keeps the destination and fade 1 gives the source. Beyond the source's edges the
// destination fades against transparent black, so it still disappears at fade 1.
TEST_F(IMG_CompositeTest, DissolveEnds)
{
    IMG_Raster dst(3, 3), src(2, 2);
    dst.clear(px(40, 80, 120, 160));
    src.clear(px(10, 20, 30, 255));
    IMG_CompositeParams fade;
    fade.fade = 0.0f;
    dst.setOperation(IMG_COMP_DISSOLVE);
    dst.composite(&src, 0, 0, fade);
    for (int i = 0; i < 9; i++)
        expectPixel(dst.getRaster()[i], px(40, 80, 120, 160));
    fade.fade = 1.0f;
    // The previous composite changed nothing, so the same raster can be used again. At (1, 1) the
    // source covers the four pixels with x and y of 1 or more; the other five end at zero.
    dst.composite(&src, 1, 1, fade);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            expectPixel(*dst.getPixel(x, y), x >= 1 && y >= 1
                                                 ? px(10, 20, 30, 255)
                                                 : px(0, 0, 0, 0));
    // Half way: 200 * (1 - 0.5) + 100 * 0.5, in 24-bit fixed point.
    dst.clear(px(200, 200, 200, 200));
    src.clear(px(100, 100, 100, 100));
    fade.fade = 0.5f;
    dst.composite(&src, 0, 0, fade);
    EXPECT_EQ(dst.getPixel(0, 0)->r, 150);
    // Beyond 1 extrapolates and stays within the channel range.
    fade.fade = 2.0f;
    // Red becomes 100 x (1 - 2) + 200 x 2 = 300 and stops at 255; blue becomes -100 and stops at
    // 0. Without the clamp either would wrap to some middle value.
    dst.clear(px(100, 100, 100, 100));
    src.clear(px(200, 40, 0, 255));
    dst.composite(&src, 0, 0, fade);
    EXPECT_EQ(dst.getPixel(0, 0)->r, 255);
    EXPECT_EQ(dst.getPixel(0, 0)->b, 0);
}

// The dissolve factor is nearest(f x 16777215) (floor(x + 0.5)), worked by
// hand: f = 0.5 gives 8388608, so an opaque 255 over black becomes
// (255 x 8388608 + 8388608) >> 24 = 128 and black faded by 16777215 - 8388608
// stays 0 (a floor would give 8388607 and 127). f = 0.25 gives 4194304:
// B = 50 fades to (50 x 12582911 + 8388608) >> 24 = 37 and A = 255 adds
// (255 x 4194304 + 8388608) >> 24 = 64 (a floor: 4194303, B fades to 38).
TEST_F(IMG_CompositeTest, DissolveFactorRoundsToNearest)
{
    // b is the destination's value and a the source's, each used for all four channels, so colour
    // and alpha have the same expected result.
    struct Case {
        float f;
        int b, a, want;
    } cases[] = {{0.5f, 0, 255, 128}, {0.25f, 50, 255, 37 + 64},
                 {0.25f, 50, 0, 37}};
    // The row with a = 0 isolates the faded destination, 37, while the row before it adds the
    // source's 64. The two terms are rounded separately and then summed to 101.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " " << c.b << " " << c.a);
        IMG_Raster dst(1, 1), src(1, 1);
        dst.clear(px(c.b, c.b, c.b, c.b));
        src.clear(px(c.a, c.a, c.a, c.a));
        IMG_CompositeParams fade;
        fade.fade = c.f;
        dst.setOperation(IMG_COMP_DISSOLVE);
        dst.composite(&src, 0, 0, fade);
        EXPECT_EQ(dst.getPixel(0, 0)->r, c.want);
        EXPECT_EQ(dst.getPixel(0, 0)->a, c.want);
    }
}

// 16-bit channels use the same 24-bit fraction as 8-bit ones: a 16-bit
// fraction of 65535 would turn a full channel into
// (65535 x 65535 + 32768) >> 16 = 65534, so f = 0 would darken every
// pixel and f = 1 would not copy the source. With the 24-bit fraction both
// ends are exact at either destination depth.
TEST_F(IMG_CompositeTest, SixteenBitDissolveIsExactAtItsEnds)
{
    // Both source depths lead to a 16-bit destination, so the widening of an 8-bit source is
    // checked at the exact ends as well.
    for (int srcDeep : {0, 1}) {
        SCOPED_TRACE(srcDeep);
        // The destination is one pixel wider than the source; pixel 1 shows what happens outside
        // it, unchanged at fade 0 and zero at fade 1.
        IMG_Raster dst(2, 1, 1), src(1, 1, srcDeep);
        *dst.getPixel16(0, 0) = px16(65535, 65535, 1000, 65535);
        *dst.getPixel16(1, 0) = px16(65535, 65535, 1000, 65535);
        if (srcDeep)
            *src.getPixel16(0, 0) = px16(65535, 0, 300, 65535);
        else
            *src.getPixel(0, 0) = px(255, 0, 3, 255);
        IMG_CompositeParams fade;
        dst.setOperation(IMG_COMP_DISSOLVE);
        fade.fade = 0.0f;
        dst.composite(&src, 0, 0, fade);
        EXPECT_EQ(dst.getPixel16(0, 0)->r, 65535);
        EXPECT_EQ(dst.getPixel16(1, 0)->b, 1000);
        fade.fade = 1.0f;
        dst.composite(&src, 0, 0, fade);
        EXPECT_EQ(dst.getPixel16(0, 0)->r, 65535);
        EXPECT_EQ(dst.getPixel16(0, 0)->g, 0);
        // An 8-bit 3 widens to 3 x 257 = 771; the 16-bit 300 must come through untouched.
        EXPECT_EQ(dst.getPixel16(0, 0)->b, srcDeep ? 300 : 3 * 257);
        EXPECT_EQ(dst.getPixel16(1, 0)->r, 0);
    }
}

// Reads the source as slopes, not as colours: each pixel gives a surface normal, and the lighting
// computed from it scales the destination's colours.
TEST_F(IMG_CompositeTest, EmbossLightsFromGradientPairs)
{
    IMG_CompositeParams params;
    EXPECT_FLOAT_EQ(params.light[9], 15.0f);
    EXPECT_FLOAT_EQ(params.light[10], 5.0f);
    // Light straight down the normal of a flat pixel: dot = 1.
    const float mine[11] = {0, 0, 2, 1, 1, 1, 0.1f, 0.5f, 0.2f, 4.0f, 5.0f};
    // The first three entries are the light's direction, given with length 2; the expected dot
    // product of 1 shows that the length is divided out. Entries 6 to 10 are ambient, diffuse,
    // specular, shininess and the slope scale.
    for (int i = 0; i < 11; i++)
        params.light[i] = mine[i];
    IMG_Raster dst(2, 1), grad(2, 1);
    dst.clear(px(100, 200, 50, 77));
    grad.clear(px(0, 0, 0, 0));
    // Second pixel: gx = -32768 / 5 -> nx = 1; gy = 0.
    short gx = short(-6554);
    // An 8-bit gradient pixel holds two signed 16-bit slopes, x in the first two bytes and y in
    // the last two, which stay 0 from the clear. memcpy stores the short without alignment or
    // aliasing trouble.
    std::memcpy(&grad.getPixel(1, 0)->r, &gx, 2);
    dst.setOperation(IMG_COMP_EMBOSS);
    dst.composite(&grad, 0, 0, params);
    // Each term is truncated on its own: ambient 25.5 becomes 25 and diffuse 127.5 becomes 127, so
    // the factor is 152. With a highlight of 51, red is (100 x 152 >> 8) + 51 = 110. Truncating
    // the sum instead would give 153.
    const int ambient = int(0.1f * 255.0f);
    int factor = ambient + int(0.5f * 255.0f * 1.0f);
    int spec = int(1.0f * 0.2f * 255.0f);
    EXPECT_EQ(dst.getPixel(0, 0)->r, std::min(255, ((100 * factor) >> 8) + spec));
    EXPECT_EQ(dst.getPixel(0, 0)->g, std::min(255, ((200 * factor) >> 8) + spec));
    EXPECT_EQ(dst.getPixel(0, 0)->a, 77);
    // Tilted 45 degrees: dot = 1/sqrt(2) (nx = 6554*5/32768).
    float nx = 6554.0f * 5.0f / 32768.0f;
    float dot = 1.0f / std::sqrt(nx * nx + 1.0f);
    // The highlight uses the dot product rounded to a step of 1/255, the diffuse term the exact
    // one. Here 0.7071 gives step 180, the highlight is 12, the factor is 25 + 90 = 115, and red
    // is 44 + 12 = 56.
    int idx = int(dot * 255.0f + 0.5f);
    float p = std::pow(float(idx) / 255.0f, 4.0f);
    factor = ambient + int(0.5f * 255.0f * dot);
    spec = int(p * 0.2f * 255.0f);
    EXPECT_EQ(dst.getPixel(1, 0)->r, ((100 * factor) >> 8) + spec);
}

// A 16-bit gradient raster holds each slope as a signed 32-bit number in
// 1/65536 units, and a 16-bit destination adds the highlight widened by
// 257: ((c x factor + 128) >> 8) + trunc(spec) x 257. Expected channels
// worked in Python from the lighting's steps (light (0, 0, 1), ambient
// 0.1, diffuse 0.5, specular 0.2, shiny 4, scale 5; colour 25700, 51400,
// 12850; alpha kept).
TEST_F(IMG_CompositeTest, EmbossLightsSixteenBitChannelsFromWideGradients)
{
    // The first row follows from the numbers of the 8-bit test: (25700 x 152 + 128) >> 8 = 15259,
    // plus 51 x 257 = 13107, gives 28366.
    IMG_CompositeParams params;
    const float mine[11] = {0, 0, 2, 1, 1, 1, 0.1f, 0.5f, 0.2f, 4.0f, 5.0f};
    for (int i = 0; i < 11; i++)
        params.light[i] = mine[i];
    const struct {
        int gx, gy;
        int r, g, b;
    } cases[] = {
        {0, 0, 28366, 43626, 20737},
        {-6554, 0, 14629, 26174, 8856},
        {0, 13107, 8746, 16978, 4630},
        {3000, -3000, 19677, 32928, 13051},
    };
    const int n = int(sizeof(cases) / sizeof(cases[0]));
    IMG_Raster dst(n, 1, 1), grad(n, 1, 1);
    for (int i = 0; i < n; i++) {
        *dst.getPixel16(short(i), 0) = px16(25700, 51400, 12850, 4321);
        // The two 32-bit slopes fill the 8 bytes of one 16-bit pixel. Multiplying by 65536 states
        // them in the wide format's units; the largest, 13107 x 65536, stays within 32 bits. The
        // product is used because shifting a negative value left is not portable.
        const int32_t pair[2] = {cases[i].gx * 65536, cases[i].gy * 65536};
        std::memcpy(grad.getPixel16(short(i), 0), pair, sizeof(pair));
    }
    dst.setOperation(IMG_COMP_EMBOSS);
    dst.composite(&grad, 0, 0, params);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(testing::Message() << cases[i].gx << " " << cases[i].gy);
        const UT_RGBA16 &p = *dst.getPixel16(short(i), 0);
        EXPECT_EQ(p.r, cases[i].r);
        EXPECT_EQ(p.g, cases[i].g);
        EXPECT_EQ(p.b, cases[i].b);
        // Lighting changes the colours only; the odd alpha 4321 would show any scaling or
        // highlight added to it.
        EXPECT_EQ(p.a, 4321);
    }
}

// Runs each operation and depth pair once with a single worker and once with the default set, then
// compares bytes. A result that depends on how the image is split between workers fails here.
TEST_F(IMG_CompositeTest, OneWorkerAndAllWorkersAgree)
{
    // The source, 261 x 227 at (17, 9), leaves a border on all four sides, so operations that
    // clear outside the source have work to do there too.
    const int W = 301, H = 257;
    std::vector<UT_RGBA> d = randomPixels(size_t(W) * H, 5),
                         s = randomPixels(size_t(W) * H, 6);
    // Raw codes, 21 in all. With four depth pairs each mode stores 84 results, in the order the
    // final loop decodes with i / 4 and i % 4.
    const int ops[] = {0, 1, 2, 3, 5, 7, 8, 11, 12, 13, 14, 15, 16,
                       17, 18, 19, 20, 260, 262, 265, 266};
    std::vector<std::vector<unsigned char>> results[2];
    for (int mode = 0; mode < 2; mode++) {
        if (mode == 0)
            UTsetEnv("ZORB_THREAD_NOIMG", "1");
        else
            UTunsetEnv("ZORB_THREAD_NOIMG");
        // Has to come after the variable changes and before the first composite of the mode; the
        // thread count expected below depends on it.
        IMG_Raster::resetCompositeStateForTest();
        if (mode == 0) {
            EXPECT_EQ(IMG_Raster::getThreadSet()->getCount(), 1);
        }
        IMG_CompositeParams params;
        params.fade = 0.3f;
        for (int op : ops) {
            for (int pair = 0; pair < 4; pair++) {
                const int ddepth = pair >= 2, sdepth = pair == 1 || pair == 2;
                IMG_Raster dst(W, H, ddepth), src(W - 40, H - 30, sdepth);
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        size_t i = size_t(y) * W + x;
                        if (ddepth)
                            dst.getRaster16()[i] = d[i];
                        else
                            dst.getRaster()[i] = d[i];
                        if (x < W - 40 && y < H - 30) {
                            // The source has its own row length of W - 40, so the same x and y
                            // give a different index than in the destination.
                            size_t j = size_t(y) * (W - 40) + x;
                            if (sdepth)
                                src.getRaster16()[j] = s[i];
                            else
                                src.getRaster()[j] = s[i];
                        }
                    }
                dst.setOperation(op);
                dst.composite(&src, 17, 9, params);
                const unsigned char *a =
                    static_cast<const unsigned char *>(dst.getPixels());
                const unsigned char *b =
                    static_cast<const unsigned char *>(src.getPixels());
                // The source's bytes are stored behind the destination's, so an operation that
                // wrote to its source differently in the two modes would be noticed as well.
                std::vector<unsigned char> all(a, a + size_t(W) * H *
                                                          dst.getBytesPerPixel());
                all.insert(all.end(), b,
                           b + size_t(W - 40) * (H - 30) *
                                   src.getBytesPerPixel());
                results[mode].push_back(std::move(all));
            }
        }
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); i++) {
        SCOPED_TRACE(testing::Message() << "op " << ops[i / 4] << " pair "
                                        << i % 4);
        // Compares as a bool, which keeps a failure to one line; EXPECT_EQ would print elements of
        // both buffers.
        EXPECT_TRUE(results[0][i] == results[1][i]);
    }
}

namespace {

// One run of the operations that take settings: a dissolve, an emboss,
// edges, a gradient and a chroma key, each with settings of its own set
// (0 or 1), the pixels of every step appended to the result.
std::vector<unsigned char> settingsRun(int set)
{
    // The pixels are the same for both sets, so a difference between the results can come from the
    // settings alone.
    const int W = 97, H = 61;
    const std::vector<UT_RGBA> d = randomPixels(size_t(W) * H, 11),
                               s = randomPixels(size_t(W) * H, 12);
    std::vector<unsigned char> out;
    // Copies W x H pixels, which holds because each raster kept here is dst or a copy of src at
    // full size.
    auto keep = [&](const IMG_Raster &r) {
        const unsigned char *p = static_cast<const unsigned char *>(r.getPixels());
        out.insert(out.end(), p, p + size_t(W) * H * r.getBytesPerPixel());
    };
    IMG_Raster dst(W, H), src(W, H);
    std::copy(d.begin(), d.end(), dst.getRaster());
    std::copy(s.begin(), s.end(), src.getRaster());

    IMG_CompositeParams comp;
    comp.fade = set ? 0.8f : 0.25f;
    comp.light[0] = set ? -1.0f : 0.5f;
    comp.light[9] = set ? 3.0f : 20.0f;
    dst.setOperation(IMG_COMP_DISSOLVE);
    dst.composite(&src, 3, 2, comp);
    keep(dst);
    // Filters run on copies, since src is the starting point of three of them. The gradient is not
    // kept itself; it shows through the emboss that reads it.
    IMG_Raster grad(src);
    IMG_FilterParams filter;
    filter.edge.selector = set ? 1 : 7;
    filter.edge.style = set ? 6 : 1;
    grad.applyFilter(IMG_FILTER_GRADIENT, 0.5f, 0, 0, 0, 0, filter);
    dst.setOperation(IMG_COMP_EMBOSS);
    // Works on the dissolved pixels, so the second kept image depends on the fade as well as on
    // the light.
    dst.composite(&grad, 0, 0, comp);
    keep(dst);
    IMG_Raster edges(src);
    edges.applyFilter(IMG_FILTER_EDGES, 0.6f, 0, 0, 0, 0, filter);
    keep(edges);
    IMG_Raster key(src);
    // The key settings are filled in only now; the gradient and edge filters above ran with their
    // defaults.
    filter.key.low[0] = set ? 20000 : 1000;
    filter.key.high[0] = set ? 30000 : 9000;
    filter.key.softness[0] = set ? 0 : 3000;
    filter.key.generateAlpha = set;
    key.applyFilter(IMG_FILTER_CHROMAKEY, 0, 0, 0, 0, 0, filter);
    keep(key);
    return out;
}

} // namespace

TEST_F(IMG_CompositeTest, SettingsOfConcurrentCallsStayTheirOwn)
{
    // Two threads with different settings, each over and over: every run
    // gives what the same run gives alone, and the two sets differ.
    const std::vector<unsigned char> alone[2] = {settingsRun(0), settingsRun(1)};
    // If both sets gave the same pixels, settings mixed up between the threads would go unnoticed,
    // so the test stops here.
    ASSERT_NE(alone[0], alone[1]);
    int wrong[2] = {0, 0};
    // Each thread writes only its own element of wrong, so no lock is needed. Failures are
    // counted, not asserted, inside the thread.
    auto work = [&](int set) {
        for (int i = 0; i < 6; i++)
            if (settingsRun(set) != alone[set])
                wrong[set]++;
    };
    std::thread a(work, 0), b(work, 1);
    // Both joins come before the counters are read and before alone and wrong, which the lambda
    // captures by reference, go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}
