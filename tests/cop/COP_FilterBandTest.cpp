// Every field and filter operator cooked for a band of rows alone gives
// the same rows as its full image: bands starting on odd and even rows,
// 8 and 16 bits, both frames of a field split and merge.
#include "tests/cop/CopFilterFixture.h"

namespace {

using namespace copfilter;

class COP_FilterBandTest : public FilterFixture {};

TEST_F(COP_FilterBandTest, ABandEqualsTheSameRowsOfTheFullImage)
{
    struct Case {
        const char *type, *parms;
        bool kernelInput;
    };
    // The field operators clear their rebuilt rows here: averaged rows on
    // a band's edge lack a neighbour (COP_FieldTest shows that case).
    const Case cases[] = {
        {"even", "average 0", false},
        {"fsplit", "fieldorder 1 average 0", false},
        {"fmerge", "fieldorder 0", false},
        {"flip", "flipx 1 flipy 1", false},
        {"filter", "filterop 2 lowpass 3 highpass 8 drop 0.5", false},
        {"convolve", "scale 1 0.001", true},
        {"blur", "blur 0.7", false},
        {"blur", "xfilter catrom yfilter gauss size 3 4", false},
        {"sharpen", "sharpen 0.8", false},
        {"sharpen", "usevariable 1 radius 2.5 sharpen 0.5", false},
    };
    struct Band {
        int below, height, above;
    };
    const Band bands[] = {{3, 5, 4}, {2, 5, 5}, {0, 6, 6}, {7, 5, 0}};
    const int W = 7, H = 12;
    for (int deep = 0; deep <= 1; deep++) {
        const std::vector<Frame> frames = {randomFrame(W, H, 31, deep),
                                           randomFrame(W, H, 32, deep)};
        source("src", frames);
        source("kern", {randomFrame(3, 3, 33, deep)});
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.type << " " << c.parms
                                              << (deep ? " 16 bits" : " 8 bits"));
            COP_Node *n = filter(c.type, "op", "src", c.parms);
            ASSERT_NE(n, nullptr);
            if (c.kernelInput)
                run("opwire kern -1 op");
            for (int frame = 1; frame <= 2; frame++)
                for (const Band &b : bands) {
                    SCOPED_TRACE(::testing::Message() << "frame " << frame << ", rows "
                                                      << b.below << ".."
                                                      << b.below + b.height - 1);
                    // The band first: once the full image is cached, bands
                    // are cut from it.
                    n->clearImageCaches(0);
                    const Frame band =
                        cookFrame("op", frame, W, b.height, deep, b.below, b.above);
                    n->clearImageCaches(0);
                    const Frame full = cookFrame("op", frame, W, H, deep);
                    ASSERT_EQ(full.h, H) << errorsOf("op");
                    ASSERT_EQ(band.h, b.height) << errorsOf("op");
                    EXPECT_EQ(band.v, rowsOf(full, b.below, b.height).v);
                }
            run("oprm op");
        }
    }
}

} // namespace
