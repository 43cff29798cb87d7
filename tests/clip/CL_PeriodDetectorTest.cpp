// Period detection: the worked cases, then sines, mixtures and noisy
// signals against the Python transcription (tests/clip/detector_ref.py).
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_PeriodDetector.h"
#include "tests/support/KvTestSupport.h"

namespace {

// Both sines run on the same angle, 2 pi i / period + phase, which the second one doubles, so
// phase slides the whole wave along without changing its shape. The sum is formed in double and
// rounded to float once per sample. The period is in samples, need not be whole, and must not be
// 0.
std::vector<float> periodicSignal(int n, double period, double phase, double second)
{
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = (float)(std::sin(2 * M_PI * i / period + phase) +
                               second * std::sin(4 * M_PI * i / period + 2 * phase));
    return v;
}

TEST(CL_PeriodDetectorTest, WorkedCases)
{
    const std::vector<float> sine = periodicSignal(1000, 50, 0.3, 0);
    struct Case {
        // A span of -1 marks a row whose ends are not checked; otherwise it is last - first after
        // the call, which is the period in samples.
        const char *what;
        int longest, shortest, comparisons;
        std::vector<float> data;
        int found, span;
    } table[] = {
        {"constant", 100, 20, 2, std::vector<float>(300, 0.25f), 0, 0},
        {"sine of 50", 100, 20, 2, sine, 1, 50},
        {"bounds swapped", 20, 100, 2, sine, 1, 50},
        {"longest 1", 1, 0, 2, sine, 0, -1},
        {"too short for the comparisons", 100, 20, 30, sine, 0, -1},
    };
    for (const Case &c : table) {
        SCOPED_TRACE(c.what);
        CL_PeriodDetector d(c.longest, c.shortest, c.comparisons);
        // Both ends are inclusive indices that findPeriod takes by reference and narrows, so each
        // case starts again from the whole signal.
        int first = 0, last = (int)c.data.size() - 1;
        EXPECT_EQ(d.findPeriod(c.data.data(), first, last, 0), c.found);
        if (c.span >= 0) {
            EXPECT_EQ(last - first, c.span);
        }
    }
}

TEST(CL_PeriodDetectorTest, SignalsMatchTheTranscription)
{
    // The fixed seed repeats the same draws on each run. The order in which the three arguments of
    // periodicSignal are drawn is up to the compiler, which does no harm: the samples themselves
    // go into the file, so the script judges the very signal the detector saw.
    std::mt19937 rng(15109);
    std::uniform_real_distribution<double> period(12, 90), phase(0, 6.28), mix(0, 0.9),
        noise(-0.2, 0.2);
    std::ostringstream cases;
    // Nine significant digits bring a float back exactly, so the script works on the same samples.
    cases.precision(9);
    for (int k = 0; k < 40; k++) {
        const int n = 300 + 37 * k;
        std::vector<float> v = periodicSignal(n, period(rng), phase(rng), mix(rng));
        if (k % 3 == 1)
            for (float &x : v)
                x += (float)noise(rng);
        // Flattened after the noise, or the ends would not be constant. The shortest signal here
        // has 374 samples (k = 2), so the two runs of 40 never meet.
        if (k % 5 == 2) // flat ends
            for (int i = 0; i < 40; i++)
                v[(size_t)i] = v[(size_t)(n - 1 - i)] = 0.5f;
        // The longest period is at least 30 and the shortest at most 24, so the bounds are never
        // swapped here. Trimming is off for every fourth k; k = 7 and k = 27 have flat ends that
        // must then stay.
        const int longest = 30 + (k * 7) % 100, shortest = 5 + k % 20;
        const int comparisons = 1 + k % 4, noTrim = k % 4 == 3;
        CL_PeriodDetector d(longest, shortest, comparisons);
        int first = 0, last = n - 1;
        const int found = d.findPeriod(v.data(), first, last, noTrim);
        cases << "{\"kind\":\"period\",\"what\":\"" << k << "\",\"longest\":" << longest
              << ",\"shortest\":" << shortest << ",\"comparisons\":" << comparisons
              << ",\"notrim\":" << noTrim << ",\"data\":[";
        for (size_t i = 0; i < v.size(); i++)
            cases << (i ? "," : "") << v[i];
        // Written after the call, so first and last are the narrowed ends.
        cases << "],\"got\":[" << found << "," << first << "," << last << "]}\n";
    }
    // Without Python the detector has still run on all 40 signals, but its results are compared
    // with nothing.
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    const std::string path = dir.file("period.in");
    ASSERT_TRUE(kvtest::writeFile(path, cases.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/clip/detector_ref.py' '" + path + "'",
                                 &report),
              0)
        << report;
}

// The steps on their own, with values worked by hand.
TEST(CL_PeriodDetectorTest, TrimmingAndHalvingAlone)
{
    const CL_PeriodDetector d(100, 5, 2);
    struct Trim {
        const char *what;
        std::vector<float> data;
        int first, last;
    } trims[] = {
        // Runs of 1 at the start (0 .. 2) and of 3 at the end (4 .. 5).
        {"flat ends", {1, 1, 1, 2, 3, 3}, 2, 4},
        {"nothing flat", {1, 2, 3}, 0, 2},
        // The ends cross and are left crossed: no reset here.
        {"constant", {0.25f, 0.25f, 0.25f, 0.25f}, 3, 0},
    };
    // One sample of each flat run stays: in the first row first moves from 0 to 2 and last from 5
    // to 4.
    for (const Trim &t : trims) {
        SCOPED_TRACE(t.what);
        int first = 0, last = (int)t.data.size() - 1;
        d.trimFlatEnds(t.data.data(), first, last);
        EXPECT_EQ(first, t.first);
        EXPECT_EQ(last, t.last);
    }
    // findPeriod resets crossed ends to 0.
    std::vector<float> flat(4, 0.25f);
    int first = 0, last = 3;
    EXPECT_EQ(d.findPeriod(flat.data(), first, last, 0), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);

    // Two cycles of a 20-sample sine as one 40-sample period. The halves
    // differ by exactly 1 at one sample (s = 1), or not at all.
    std::vector<float> two(40);
    for (int i = 0; i < 40; i++)
        two[(size_t)i] = (float)std::sin(2 * M_PI * (i % 20) / 20.0 + 0.1);
    std::vector<float> bent = two;
    // Sample 25 is compared with sample 5, its partner 20 earlier.
    bent[25] += 1.0f;
    struct Halve {
        const char *what;
        const std::vector<float> *data;
        double score;
        int last;
    } halves[] = {
        {"identical halves are taken", &two, 5.0, 19},
        // |(1 - 1.05) / 1| < 0.1: taken, then a half of 20 (a sine against
        // its negative) differs far more and the search stops.
        {"a sum near the score is taken", &bent, 1.05, 19},
        {"a sum far from the score is not", &bent, 2.0, 39},
    };
    // The end is inclusive, so halving 0 .. 39 gives 0 .. 19. With a score of 2.0 the test is |(1
    // - 2) / 1| = 1, well above 0.1, and the end stays at 39.
    for (const Halve &h : halves) {
        SCOPED_TRACE(h.what);
        int end = 39;
        d.halvePeriod(h.data->data(), 0, end, h.score);
        EXPECT_EQ(end, h.last);
    }
}

} // namespace
