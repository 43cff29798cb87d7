// Flip in networks built by commands: its layout, mirroring in x, y and
// both against numpy.flip at 8 and 16 bits and odd and even sizes, and a
// half turn applied twice giving the input back.
#include "tests/cop/CopFilterFixture.h"

namespace {

using namespace copfilter;

class COP_FlipTest : public FilterFixture {};

TEST(COP_FlipLayout, MatchesTheTable)
{
    const unsigned T = PRM_WORD_TOGGLE;
    expectLayout("flip", {{"flipx", T, 1, "0", nullptr},
                  {"flipy", T, 1, "0", nullptr}});
}

TEST_F(COP_FlipTest, MirrorsAsNumpyFlip)
{
    NEED_PYTHON();
    struct Case {
        int w, h, deep, x, y;
    };
    // An odd side has a middle column or row that stays in place, so both parities are covered.
    // The last case sets neither flag and must give the input back.
    const Case cases[] = {
        {5, 3, 0, 1, 0}, {4, 4, 0, 0, 1}, {5, 3, 0, 1, 1},
        {2, 7, 1, 1, 0}, {3, 6, 1, 0, 1}, {3, 5, 1, 1, 1},
        {1, 1, 0, 1, 1}, {4, 3, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " deep "
                                          << c.deep << " x " << c.x << " y " << c.y);
        const Frame in = randomFrame(c.w, c.h, unsigned(c.w * 10 + c.h), c.deep);
        source("src", {in});
        // The node is made in the first pass and then kept, so its parameters last from case to
        // case; the command below therefore sets both flags, zeros included.
        if (!node("fl"))
            filter("flip", "fl", "src");
        run("opparm fl flipx " + std::to_string(c.x) + " flipy " + std::to_string(c.y));
        const Frame out = cookFrame("fl", 1, c.w, c.h, c.deep);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("fl");
        std::vector<double> want;
        ASSERT_TRUE(reference("\"mode\":\"flip\",\"x\":" + std::to_string(c.x) +
                                  ",\"y\":" + std::to_string(c.y) +
                                  ",\"image\":" + json(in),
                              want));
        // A flip moves pixels without mixing or rounding them, so no tolerance is allowed at
        // either depth.
        EXPECT_EQ(worst(out, want), 0.0);
    }
}

TEST_F(COP_FlipTest, AHalfTurnTwiceGivesTheInputBack)
{
    const Frame in = randomFrame(7, 4, 3);
    source("src", {in});
    filter("flip", "f1", "src", "flipx 1 flipy 1");
    filter("flip", "f2", "f1", "flipx 1 flipy 1");
    const Frame once = cookFrame("f1", 1, 7, 4);
    // On 7 x 4 the half turn takes (0, 0) from (7 - 1, 4 - 1) = (6, 3). Without this check, two
    // flips that do nothing would pass as well.
    EXPECT_EQ(once.at(0, 0, 0), in.at(6, 3, 0));
    EXPECT_EQ(cookFrame("f2", 1, 7, 4).v, in.v);
}

} // namespace
