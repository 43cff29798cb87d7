#include "geo/GEO_MetaPrim.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The metaball settings alone, without a primitive around them.
class BareMetaPrim : public GEO_MetaPrim {
public:
    int configureDensity() override { return 1; }
    GEO_MetaLeaf *getDensity() const override { return nullptr; }
};

} // namespace

TEST(GEO_MetaPrimTest, LoadReadsKernelAndWeight)
{
    struct Case {
        const char *name;
        std::string bytes;
        int binary;
        int result;
        const char *kernel;
        float weight;
    } cases[] = {
        {"text", "links 1.5", 0, 0, "links", 1.5f},
        {"text, any space", "\n  eased\t\t-2 ", 0, 0, "eased", -2},
        {"upper case matches nothing", "Blinn 1", 0, 0, "wyvill", 1},
        // Names are short keywords read into a 64-byte buffer: up to 63
        // letters are taken, a longer word is refused rather than stored
        // past the buffer (or read on without end).
        {"63-letter name", "b" + std::string(62, 'x') + " 3", 0, 0, "blinn", 3},
        {"64-letter name", "b" + std::string(63, 'x') + " 3", 0, -1, "eased", 7},
        {"a long word ends the read", std::string(100000, 'l') + " 3", 0, -1, "eased", 7},
        {"no number", "links", 0, -1, "eased", 7},
        {"empty", "", 0, -1, "eased", 7},
        {"binary", std::string("b\x3f\xc0\x00\x00", 5), 1, 0, "blinn", 1.5f},
        {"binary, short", std::string("b\x3f\xc0", 3), 1, -1, "eased", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareMetaPrim m;
        EXPECT_STREQ(m.getKernelName(), "wyvill");
        EXPECT_EQ(m.getWeight(), 2.0f);
        m.setKernel("eased");
        m.setWeight(7);
        std::istringstream is(c.bytes);
        EXPECT_EQ(m.load(is, c.binary), c.result);
        EXPECT_STREQ(m.getKernelName(), c.kernel);
        if (c.result == 0) {
            EXPECT_EQ(m.getWeight(), c.weight);
        }
    }
}
