/*
 * Checks the filter kernels and the per-sample weights built from them. A kernel is fetched by
 * type with UTgetFilterKernel, asked for its weight between two positions or up to one position,
 * passed to UT_FilterWeights::build, and given back with UTreleaseFilterKernel. Kernels of one
 * type are shared and counted, so a test that skips a release changes the count that a later test
 * sees in the same process. The Gaussian exponent is process-wide too, which is why the tests that
 * change it run in a fresh program. Expected numbers for the table kernels come from a separate
 * reference script.
 */
#include "math/UT_FilterKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

TEST(UT_FilterKernelTest, NamesAndTypes)
{
    // Short forms are accepted, but only from a certain length: "ha" still falls back to 1 (the
    // box) while "han" reaches 6. Matching is case sensitive, so "Gauss" also ends at 1, as do the
    // empty and the null text.
    struct Case {
        const char *text;
        int type;
    } cases[] = {
        {"g", 2},     {"gaussian", 2}, {"ba", 3}, {"bl", 7},   {"han", 6},
        {"ha", 1},    {"b", 1},        {"bo", 1}, {"box", 1},  {"boxes", 1},
        {"sinc", 4},  {"", 1},         {"p", 0},  {"catrom", 5},
        {"Gauss", 1}, {nullptr, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UTgetFilterType(c.text), c.type) << (c.text ? c.text : "null");

    for (int t = 0; t < UT_FILTER_COUNT; t++) {
        // The null check is needed beside the round trip: a null name parses to 1, so for t = 1
        // the comparison below would pass without any name.
        ASSERT_NE(UTgetFilterName(t), nullptr);
        EXPECT_EQ(UTgetFilterType(UTgetFilterName(t)), t);
    }
    EXPECT_STREQ(UTgetFilterLabel(5), "Catmull-Rom");
    // The name and label lookups answer null just past either end of the types, unlike
    // UTgetFilterKernel, which turns a bad number into the box.
    EXPECT_EQ(UTgetFilterName(8), nullptr);
    EXPECT_EQ(UTgetFilterLabel(-1), nullptr);
}

// The exponent is fixed by the process's first kernel: the test runs in a
// fresh copy of the program.
TEST(UT_FilterKernelTest, GaussExponentIsReadOnce)
{
    kvtest::inFreshProgram([] {
        // Zero is what the getter reports while no kernel has been made yet.
        EXPECT_EQ(UTgetGaussExponent(), 0.0f);
        UTsetEnv("KELVO_GAUSS_EXP", "-4");
        // A box does not use the exponent, yet making one is enough to read the variable and fix
        // the value.
        UT_FilterKernel *k = UTgetFilterKernel(UT_FILTER_BOX);
        EXPECT_EQ(UTgetGaussExponent(), -4.0f);
        UTsetEnv("KELVO_GAUSS_EXP", "-20");
        // The Gaussian is the kernel that uses the exponent, and it still gets -4, not the -20 set
        // since.
        UT_FilterKernel *g = UTgetFilterKernel(UT_FILTER_GAUSS);
        EXPECT_EQ(UTgetGaussExponent(), -4.0f);
        UTunsetEnv("KELVO_GAUSS_EXP");
        UTreleaseFilterKernel(g);
        UTreleaseFilterKernel(k);
    });
}

// Only -4 and below are kept: any exponent above it, no variable, or a
// text that is no number gives -9. The Gaussian table is built from the
// exponent kept, so its cumulative weight at 0.25 follows it (values from
// the kernel formula with that exponent, as in filter_kernel_ref.py).
TEST(UT_FilterKernelTest, GaussExponentAboveMinusFourBecomesMinusNine)
{
    const struct {
        const char *text;
        float exponent;
        double at;
    } cases[] = {
        {"-3.9", -9.0f, 0.8555889}, {"0", -9.0f, 0.8555889},
        {"wide", -9.0f, 0.8555889}, {"7", -9.0f, 0.8555889},
        {nullptr, -9.0f, 0.8555889}, {"-4", -4.0f, 0.7615163},
        {"-4.5", -4.5f, 0.7741527},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no variable");
        // Each row needs its own process, since the first kernel made fixes the exponent for the
        // rest of that process.
        kvtest::inFreshProgram([&c] {
            if (c.text)
                UTsetEnv("KELVO_GAUSS_EXP", c.text);
            else
                UTunsetEnv("KELVO_GAUSS_EXP");
            UT_FilterKernel *g = UTgetFilterKernel(UT_FILTER_GAUSS);
            // A failed ASSERT here leaves only the lambda, so the loop goes on to the next row.
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(UTgetGaussExponent(), c.exponent);
            EXPECT_NEAR(g->cumulative(0.25f), c.at, 2e-6);
            UTreleaseFilterKernel(g);
            UTunsetEnv("KELVO_GAUSS_EXP");
        });
    }
}

TEST(UT_FilterKernelTest, SharedAndReferenceCounted)
{
    UT_FilterKernel *a = UTgetFilterKernel(UT_FILTER_CATROM);
    UT_FilterKernel *b = UTgetFilterKernel(UT_FILTER_CATROM);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getReferences(), 2);
    EXPECT_EQ(a->getSize(), 1024);
    EXPECT_EQ(a->getScale(), 1024.0f);
    EXPECT_EQ(a->getSupport(), 2.0f);
    UTreleaseFilterKernel(b);
    // One release leaves the kernel alive for the other holder, so a may still be read here.
    EXPECT_EQ(a->getReferences(), 1);
    // This gives up the last reference; a must not be used after it.
    UTreleaseFilterKernel(a);
    UTreleaseFilterKernel(nullptr);
    UT_FilterKernel *c = UTgetFilterKernel(UT_FILTER_CATROM);
    // The count starts again at 1 after the last release instead of carrying on from the earlier
    // users.
    EXPECT_EQ(c->getReferences(), 1);
    UTreleaseFilterKernel(c);

    // Out-of-range numbers from files or parameters give the default filter
    // (a box): used as an index, such a number would read past the kernel
    // table.
    for (int bad : {-1, 8, 1000}) {
        UT_FilterKernel *k = UTgetFilterKernel(bad);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->getType(), UT_FILTER_BOX);
        EXPECT_EQ(k->getSupport(), 1.0f);
        UTreleaseFilterKernel(k);
    }
    // A kernel constructed directly does not pass through UTgetFilterKernel, so the constructor
    // has to turn the bad type into a box itself. It is a local object and is not released.
    UT_FilterKernel direct(42, 16);
    EXPECT_EQ(direct.getType(), UT_FILTER_BOX);
    EXPECT_DOUBLE_EQ(direct.weight(-1, 1), 1.0);
}

TEST(UT_FilterKernelTest, Weights)
{
    UT_FilterKernel *point = UTgetFilterKernel(UT_FILTER_POINT);
    UT_FilterKernel *box = UTgetFilterKernel(UT_FILTER_BOX);
    // The point filter counts a window that ends at 0 but not one that starts there, so two
    // windows meeting at 0 share the weight 1 without doubling it. The box spans -0.5 to 0.5: from
    // 0.2 to 0.9 only 0.2 to 0.5 counts, giving 0.3, and swapping the ends gives the same.
    struct Case {
        UT_FilterKernel *k;
        float a, b;
        double w;
    } cases[] = {
        {point, -0.5f, 0.0f, 1}, {point, 0.0f, 0.5f, 0}, {point, -0.2f, 0.3f, 1},
        {point, 0.1f, 0.3f, 0},  {box, -1, 1, 1},        {box, 0.2f, 0.9f, 0.3},
        {box, 0.6f, 0.9f, 0},    {box, 0.9f, 0.2f, 0.3},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(c.k->weight(c.a, c.b), c.w, 1e-6) << c.a << " " << c.b;
    EXPECT_EQ(point->getSupport(), 0.0f);
    UTreleaseFilterKernel(point);
    UTreleaseFilterKernel(box);

    // Point and box were covered above; the types from the Gaussian on are the ones checked
    // through their tables.
    for (int t = UT_FILTER_GAUSS; t < UT_FILTER_COUNT; t++) {
        UT_FilterKernel *k = UTgetFilterKernel(t);
        SCOPED_TRACE(UTgetFilterName(t));
        EXPECT_NEAR(k->cumulative(0.0f), 0.5, 1e-7);
        EXPECT_FLOAT_EQ(k->getTable()[0], 0.5f);
        EXPECT_EQ(k->getTable()[1024], k->getTable()[1023]);
        // Each end loses the last table entry.
        const double end = k->getTable()[1024];
        // With e as the last entry, the cumulative weight is e at -1 and 1 - e at 1, so the full
        // width gives 1 - 2e and the right half, starting from 0.5, gives 0.5 - e.
        EXPECT_NEAR(k->weight(-1, 1), 1.0 - 2 * end, 1e-6);
        EXPECT_NEAR(k->weight(0, 1), 0.5 - end, 1e-6);
        EXPECT_NEAR(k->weight(-0.3f, 0.3f), 2 * (k->cumulative(0.3f) - 0.5),
                    1e-6);
        // Monotonic where the kernel is not negative.
        if (t != UT_FILTER_SINC && t != UT_FILTER_CATROM) {
            EXPECT_GE(k->weight(0.1f, 0.2f), 0.0);
        }
        // NaN compares false with every bound, so a plain range check can let it through to a
        // table index; the result must still be finite.
        EXPECT_TRUE(std::isfinite(k->cumulative(std::nanf(""))));
        UTreleaseFilterKernel(k);
    }
    UT_FilterKernel *bart = UTgetFilterKernel(UT_FILTER_BARTLETT);
    // A full weight of 1 means that the Bartlett table, unlike the general case above, ends at
    // practically zero.
    EXPECT_NEAR(bart->weight(-1, 1), 1.0, 1e-7);
    EXPECT_NEAR(bart->weight(0, 1), 0.5, 1e-7);
    UTreleaseFilterKernel(bart);
}

// Each table kernel's shape, against a transcription of its formula
// (tests/math/filter_kernel_ref.py): the share between two positions on
// either side, and the cumulative weight inside the centre.
TEST(UT_FilterKernelTest, TableKernelShapes)
{
    // Sinc and Catmull-Rom dip below zero away from the centre, hence their negative outer shares;
    // for the same reason the sinc's cumulative weight can exceed 1 before it comes back down.
    struct Case {
        int type;
        double inner, outer, at;
    } cases[] = {
        {UT_FILTER_GAUSS, 0.2909345, 0.0014167, 0.8555889},
        {UT_FILTER_BARTLETT, 0.2250733, 0.0399413, 0.7188416},
        {UT_FILTER_SINC, 0.1326023, -0.0344174, 1.1200608},
        {UT_FILTER_CATROM, 0.3330294, -0.0186146, 0.9191540},
        {UT_FILTER_HANNING, 0.2522546, 0.0203719, 0.7375875},
        {UT_FILTER_BLACKMAN, 0.2717236, 0.0086641, 0.7684948},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(UTgetFilterName(c.type));
        UT_FilterKernel *k = UTgetFilterKernel(c.type);
        ASSERT_NE(k, nullptr);
        EXPECT_NEAR(k->weight(0.1f, 0.4f), c.inner, 2e-6);
        // The window lies left of the centre, so this also covers negative positions.
        EXPECT_NEAR(k->weight(-0.9f, -0.7f), c.outer, 2e-6);
        EXPECT_NEAR(k->cumulative(0.25f), c.at, 2e-6);
        UTreleaseFilterKernel(k);
    }
}

TEST(UT_FilterWeightsTest, SumToOneWithinLimits)
{
    UT_FilterWeights fresh;
    EXPECT_EQ(fresh.getFirst(), 1);
    EXPECT_EQ(fresh.getLast(), 0);
    // Before any build the count is -1, whereas last - first + 1 would give 0; callers should
    // therefore test for a count of zero or less.
    EXPECT_EQ(fresh.getCount(), -1);

    for (int t = 0; t < UT_FILTER_COUNT; t++) {
        UT_FilterKernel *k = UTgetFilterKernel(t);
        // One object is rebuilt for every combination, so leftovers from an earlier window would
        // show up in the next.
        UT_FilterWeights w;
        for (int trim = 0; trim < 2; trim++) {
            for (float radius : {0.0f, 0.3f, 0.5f, 1.0f, 2.5f, 7.0f}) {
                for (float center : {-3.0f, 0.0f, 0.5f, 3.7f, 9.5f, 12.0f}) {
                    SCOPED_TRACE(::testing::Message()
                                 << UTgetFilterName(t) << " trim " << trim
                                 << " r " << radius << " c " << center);
                    w.build(k, center, radius, 0, 10, trim);
                    // Some windows miss the source completely, such as centre 12 with radius 0.3
                    // against samples 0 to 9, and have no weights to add up.
                    if (w.getCount() <= 0)
                        continue;
                    EXPECT_GE(w.getFirst(), 0);
                    EXPECT_LE(w.getLast(), 9);
                    EXPECT_EQ(w.getCount(), w.getLast() - w.getFirst() + 1);
                    double sum = 0;
                    for (int i = 0; i < w.getCount(); i++) {
                        ASSERT_TRUE(std::isfinite(w.getWeights()[i]));
                        sum += w.getWeights()[i];
                    }
                    // The sum stays 1 even where the limits cut part of the window off, so edge
                    // samples do not darken or brighten a filtered result.
                    EXPECT_NEAR(sum, 1.0, 1e-5);
                }
            }
        }
        // Windows wholly outside the limits, and silly inputs.
        w.build(k, 100.0f, 1.0f, 0, 10, 0);
        EXPECT_LE(w.getCount(), 0);
        // Values this large do not fit an int, so the window has to be limited before it becomes
        // sample numbers; the count may not exceed the ten samples.
        w.build(k, 1e30f, 1e30f, 0, 10, 1);
        EXPECT_LE(w.getCount(), 10);
        w.build(k, std::nanf(""), 1.0f, 0, 10, 0);
        EXPECT_LE(w.getCount(), 10);
        UTreleaseFilterKernel(k);
    }
}

TEST(UT_FilterWeightsTest, BoxWeightsOfAHalvingResize)
{
    UT_FilterKernel *k = UTgetFilterKernel(UT_FILTER_BOX);
    UT_FilterWeights w;
    // Output sample 1 of a 2x reduction covers source samples 2 and 3.
    w.build(k, 3.0f, 1.0f, 0, 8, 1);
    EXPECT_EQ(w.getFirst(), 2);
    EXPECT_EQ(w.getLast(), 3);
    // Weights are indexed from getFirst(), so entry 0 belongs to sample 2 and entry 1 to sample 3.
    EXPECT_NEAR(w.getWeights()[0], 0.5, 1e-6);
    EXPECT_NEAR(w.getWeights()[1], 0.5, 1e-6);
    // Without trim the zero weight at the right end stays.
    w.build(k, 3.0f, 1.0f, 0, 8, 0);
    // The window runs from 2 to 4 and sample 4 only touches its right end, which is why its weight
    // is exactly zero and trim can drop it.
    EXPECT_EQ(w.getLast(), 4);
    EXPECT_EQ(w.getCount(), 3);
    EXPECT_EQ(w.getWeights()[2], 0.0f);
    UTreleaseFilterKernel(k);
}

// The weight records of table kernels, against the record walk transcribed
// in tests/math/filter_kernel_ref.py: windows clamped at either end of a
// ten-sample source, with and without trim.
TEST(UT_FilterWeightsTest, TableKernelRecordsMatchTheWalk)
{
    // In the Gaussian row the window reaches from 3.9 to 11.9; it starts at sample 3 and is cut at
    // sample 9, leaving seven weights. The Blackman row reaches from -3.5 to 4.5 and is cut at
    // sample 0, leaving five.
    struct Case {
        int type;
        float center, radius;
        int trim, first;
        std::vector<double> weights;
    } cases[] = {
        {UT_FILTER_CATROM, 3.3f, 2.5f, 1, 0,
         {0.0017784, 0.1011186, 0.2876543, 0.3530702, 0.2161937, 0.0401849}},
        {UT_FILTER_GAUSS, 7.9f, 4.0f, 0, 3,
         {0.0027726, 0.0502358, 0.1115052, 0.1879210, 0.2404917, 0.2340102,
          0.1730634}},
        {UT_FILTER_BARTLETT, 0.5f, 1.0f, 1, 0, {0.7916938, 0.2083062}},
        {UT_FILTER_SINC, 2.0f, 2.5f, 0, 0,
         {-0.1273066, 0.6273066, 0.6273066, -0.0827382, -0.0445684}},
        {UT_FILTER_BLACKMAN, 0.5f, 4.0f, 1, 0,
         {0.5817169, 0.1546507, 0.1306006, 0.0974670, 0.0355649}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(UTgetFilterName(c.type));
        UT_FilterKernel *k = UTgetFilterKernel(c.type);
        ASSERT_NE(k, nullptr);
        UT_FilterWeights w;
        w.build(k, c.center, c.radius, 0, 10, c.trim);
        EXPECT_EQ(w.getFirst(), c.first);
        // The count must match before the loop, which uses it to index the expected weights.
        ASSERT_EQ(w.getCount(), int(c.weights.size()));
        EXPECT_EQ(w.getLast(), c.first + w.getCount() - 1);
        for (int i = 0; i < w.getCount(); i++)
            EXPECT_NEAR(w.getWeights()[i], c.weights[size_t(i)], 2e-6) << i;
        UTreleaseFilterKernel(k);
    }
}
