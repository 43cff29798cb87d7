// The frequency filter: its layout, the transform sizes, its gain tables
// against a numpy transcription of the profile (zero frequency at row and
// column n / 2 - 1), whole images against numpy FFTs, the defaults passing
// the image within rounding, band pass 8 / 2 equal to 2 / 8, the channel
// mask, and a transform past the memory budget refused before anything is
// allocated.
#include "tests/cop/CopFilterFixture.h"

#include "cop/COP_Filter.h"
#include "util/UT_Budget.h"

namespace {

using namespace copfilter;

// Tests the frequency filter at three levels: the operator's parameter layout, the plain functions
// that give the transform size and the gain table, and whole nodes cooked through the fixture.
// Numeric results are compared with a Python reference. settingsJson and parmsOf write the same
// COP_FilterSettings in two forms, one for that reference and one for the node, so both sides of a
// comparison start from the same numbers.
class COP_FilterTest : public FilterFixture {};

// Returns JSON members without the enclosing braces, so that callers can join them to the mode,
// the size or the image. The shape goes out under the key "op".
std::string settingsJson(const COP_FilterSettings &s, int mask = 15)
{
    std::ostringstream j;
    // Nine significant digits instead of the stream's default six, which keeps single-precision
    // values exact through the text.
    j.precision(9);
    j << "\"op\":" << s.shape << ",\"lowpass\":" << s.lowpass
      << ",\"highpass\":" << s.highpass << ",\"lowlevel\":" << s.lowlevel
      << ",\"highlevel\":" << s.highlevel << ",\"effect\":" << s.effect
      << ",\"drop\":" << s.drop << ",\"preserve\":" << (s.preserve ? 1 : 0)
      << ",\"mask\":" << mask;
    return j.str();
}

// Writes name and value pairs for opparm. All nine parameters are written even at their defaults,
// so a node reused for several cases keeps nothing from the case before.
std::string parmsOf(const COP_FilterSettings &s, int mask = 15)
{
    std::ostringstream p;
    p << "filterop " << s.shape << " lowpass " << s.lowpass << " highpass "
      << s.highpass << " lowlevel " << s.lowlevel << " highlevel " << s.highlevel
      << " effect " << s.effect << " drop " << s.drop << " preserve "
      << (s.preserve ? 1 : 0) << " mask " << mask;
    return p.str();
}

// shape is the index in the filterop menu: 0 low, 1 high, 2 band, 3 stop. The two radii come
// before the two levels, all as doubles, so the compiler will not notice exchanged arguments.
COP_FilterSettings settings(int shape, double lp, double hp, double lo,
                            double hi, double effect, double drop,
                            bool preserve = false)
{
    COP_FilterSettings s;
    s.shape = shape;
    s.lowpass = lp;
    s.highpass = hp;
    s.lowlevel = lo;
    s.highlevel = hi;
    s.effect = effect;
    s.drop = drop;
    s.preserve = preserve;
    return s;
}

TEST(COP_FilterLayout, MatchesTheTable)
{
    const unsigned F = PRM_WORD_FLOAT;
    expectLayout("filter", {{"filterop", PRM_WORD_MENU, 1, "0", "low;high;band;stop"},
                  {"lowpass", F, 1, "10", nullptr},
                  {"highpass", F, 1, "0", nullptr},
                  {"lowlevel", F, 1, "1", nullptr},
                  {"highlevel", F, 1, "1", nullptr},
                  {"effect", F, 1, "1", nullptr},
                  {"drop", F, 1, "1", nullptr},
                  {"preserve", PRM_WORD_TOGGLE, 1, "0", nullptr},
                  {"mask", 0x801, 1, "15", nullptr}});
    // The indices used below run one ahead of the list above: 2 and 3 are the pass radii, 4 is
    // lowlevel, 6 and 7 are effect and drop.
    const PRM_Template *t = COPgetOperatorTable()->getOperatorType("filter")->getTemplates();
    // Pass radii and the effect and dropoff are held to their ranges; the
    // levels only slide.
    for (int i : {2, 3, 6, 7}) {
        SCOPED_TRACE(t[i].getToken());
        EXPECT_TRUE(t[i].getRangePtr()->isMinRestricted());
        EXPECT_TRUE(t[i].getRangePtr()->isMaxRestricted());
    }
    EXPECT_FALSE(t[4].getRangePtr()->isMaxRestricted());
}

TEST(COP_FilterSize, IsThePowerOfTwoHoldingTheLargerSide)
{
    struct Case {
        int w, h, n;
    };
    // The size never falls below 2, even for a single pixel: the centre row n / 2 - 1 would be
    // negative for n = 1. A side that is already a power of two is kept (4 gives 4), and others go
    // up to the next (5 gives 8, 640 gives 1024).
    const Case cases[] = {{1, 1, 2}, {2, 1, 2}, {3, 3, 4}, {5, 2, 8},
                          {4, 4, 4}, {640, 486, 1024}, {1920, 1080, 2048}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(COPspectrumSize(std::max(c.w, c.h)), c.n);
        // The raster works out the size from its own sides and must agree with the free function,
        // which is given only the larger side.
        IMG_Raster r((short)c.w, (short)c.h);
        EXPECT_EQ(r.getSpectrumSize(), c.n);
    }
}

TEST(COP_FilterGains, MatchTheNumpyProfile)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int n;
        COP_FilterSettings s;
    };
    // The edge cases are a band whose two radii are equal (5 and 5), and n = 2, where the zero
    // frequency sits at row and column 2 / 2 - 1 = 0.
    const Case cases[] = {
        {"defaults", 8, settings(0, 10, 0, 1, 1, 1, 1)},
        {"low pass 5, soft", 16, settings(0, 5, 0, 1, 0.5, 1, 0.5)},
        {"low pass 3, effect 0.6", 8, settings(0, 3, 0, 0.8, 1, 0.6, 0.2)},
        {"high pass 4", 16, settings(1, 10, 4, 1, 1.5, 1, 0.7)},
        {"band pass 2 to 8", 16, settings(2, 2, 8, 0.5, 1.5, 1, 0.3)},
        {"band stop 3 to 6", 8, settings(3, 3, 6, 1.2, 0.4, 0.9, 0.6)},
        {"band with no width", 8, settings(2, 5, 5, 0.2, 0.6, 1, 1)},
        {"preserved axes", 8, settings(0, 2, 0, 1, 1, 1, 0.5, true)},
        {"smallest", 2, settings(1, 10, 6, 1, 0.3, 1, 0.1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> gains;
        COPbuildSpectrumGains(c.s, c.n, gains);
        std::vector<double> want;
        ASSERT_TRUE(reference("\"mode\":\"gains\",\"n\":" + std::to_string(c.n) +
                                  "," + settingsJson(c.s),
                              want));
        // The sizes must agree before the loop, which indexes want by the positions of gains. The
        // tolerance there is absolute plus relative: a gain of 1 may differ by 1.1e-5, a gain of 0
        // by 1e-5.
        ASSERT_EQ(want.size(), gains.size());
        for (size_t i = 0; i < gains.size(); i++)
            EXPECT_NEAR(gains[i], want[i], 1e-5 + 1e-6 * std::abs(want[i])) << i;
    }
    // Band pass and band stop take the two radii in either order.
    for (int shape : {2, 3}) {
        // The two tables are compared without a tolerance, so exchanging the radii may not change
        // even the rounding.
        std::vector<float> a, b;
        COPbuildSpectrumGains(settings(shape, 8, 2, 0.5, 1, 1, 0.5), 16, a);
        COPbuildSpectrumGains(settings(shape, 2, 8, 0.5, 1, 1, 0.5), 16, b);
        EXPECT_EQ(a, b) << shape;
    }
}

TEST_F(COP_FilterTest, FilteredImagesMatchNumpyTransforms)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int w, h, deep, mask;
        COP_FilterSettings s;
    };
    // Masks are sums of channel bits: 15 is all four channels, 8 is alpha alone, 5 is red (1) and
    // blue (4). Sizes such as 7 x 5 and 5 x 2 do not fill their square transform, here 8 x 8 for
    // both.
    const Case cases[] = {
        {"defaults pass the image", 8, 8, 0, 15, settings(0, 10, 0, 1, 1, 1, 1)},
        {"defaults, 3 x 3 on a 4 x 4 transform", 3, 3, 0, 15, settings(0, 10, 0, 1, 1, 1, 1)},
        {"low pass, effect 0 passes too", 5, 2, 0, 15, settings(0, 3, 0, 1, 1, 0, 1)},
        {"low pass 3", 8, 6, 0, 15, settings(0, 3, 0, 1, 1, 1, 1)},
        {"high pass 5, soft", 7, 5, 0, 15, settings(1, 10, 5, 1, 1, 1, 0.5)},
        {"band pass 8 / 2", 6, 6, 0, 15, settings(2, 8, 2, 1, 1, 1, 0.6)},
        {"band stop, alpha alone", 6, 4, 0, 8, settings(3, 3, 7, 1, 1, 1, 0.4)},
        {"low pass 4 at 16 bits", 5, 5, 1, 15, settings(0, 4, 0, 1, 1, 1, 0.5)},
        {"preserved axes, red and blue", 8, 8, 0, 5, settings(0, 2, 0, 1, 1, 1, 1, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Frame in = randomFrame(c.w, c.h, unsigned(c.w * 7 + c.h), c.deep);
        source("src", {in});
        // The node is made for the first case and kept, so the later cases also show that a new
        // source and new parameters reach a node that has cooked before.
        if (!node("ft"))
            filter("filter", "ft", "src");
        run("opparm ft " + parmsOf(c.s, c.mask));
        const Frame out = cookFrame("ft", 1, c.w, c.h, c.deep);
        // A refused cook gives an empty frame, so this stops the case before the loop below reads
        // out.v by the input's indices.
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("ft");
        std::vector<double> want;
        ASSERT_TRUE(reference("\"mode\":\"filter\",\"max\":" +
                                  std::to_string(c.deep ? 65535 : 255) + "," +
                                  settingsJson(c.s, c.mask) + ",\"image\":" + json(in),
                              want));
        // Single-precision transforms: within one step of the rounding.
        EXPECT_LE(worst(out, want), 1.0);
        // Channels outside the mask are untouched.
        for (size_t i = 0; i < in.v.size(); i++) {
            // Values are interleaved four to a pixel, so i % 4 is the channel. With mask 8 only
            // indices 3, 7, 11 and so on are filtered; the rest must match exactly, without the
            // one step allowed above.
            if (!(c.mask & (1 << (i % 4)))) {
                ASSERT_EQ(out.v[i], in.v[i]) << i;
            }
        }
    }
}

TEST_F(COP_FilterTest, ATransformPastTheBudgetIsRefusedBeforeItIsAllocated)
{
    // A 100 x 100 image (40 kB at 8 bits) fits; its 128 x 128 transform
    // (its gains and four planes of floats: 320 kB) does not.
    source("src", {randomFrame(100, 100, 1)});
    filter("filter", "ft", "src", "lowpass 3");
    const int64_t saved = UT_MemoryBudget::getLimit();
    // The limit is set relative to what is already held, so earlier allocations do not matter. The
    // 204,800 bytes of room hold the image and a copy (80,000) but not the transform (327,680).
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 200 * 1024);
    // The peak is reset just before the cook, so that peak - held measures this cook and not an
    // earlier, larger one.
    UT_MemoryBudget::resetPeakHeld();
    const int64_t held = UT_MemoryBudget::getHeld();
    const Frame out = cookFrame("ft", 1, 100, 100);
    const int64_t peak = UT_MemoryBudget::getPeakHeld();
    // The limit goes back before the checks, so a failing one cannot leave it lowered, and the
    // second cook below needs the room. The peak is read first.
    UT_MemoryBudget::setLimit(saved);
    EXPECT_TRUE(out.v.empty());
    const std::string errors = errorsOf("ft");
    EXPECT_NE(errors.find("Insufficient memory: /comp/img1/ft"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("memory budget"), std::string::npos) << errors;
    // At most the input's image and its copy were held.
    EXPECT_LE(peak - held, 2 * 100 * 100 * 4);
    // With room, the same node cooks.
    run("opparm ft lowpass 3.5");
    // One full image is 100 x 100 x 4 = 40,000 values; an empty frame, as after the refusal, would
    // fail here.
    EXPECT_EQ(cookFrame("ft", 1, 100, 100).v.size(), size_t(100 * 100 * 4));
}

} // namespace
