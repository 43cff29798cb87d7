// What a rename pattern costs: a To word is a synth's text, and each "*" in
// it stands for the whole word the From pattern captured. A word of
// thousands of "*" for a long channel name must not build a name of
// megabytes only to cut it to the longest name a channel keeps.
#include <string>

#include "chop/CHOP_Rename.h"
#include "tests/support/KvAllocCounter.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

namespace {

TEST(CHOP_RenameAllocTest, ManyWildcardsOfALongCaptureStayWithinTheNameBound)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    const std::string channel(4096, 'a');
    struct Case {
        const char *why;
        std::string to;
        int result;
    };
    const Case cases[] = {
        // 4096 copies of a 4096-byte capture: 16 MB before the cut.
        {"every star the whole capture", std::string(4096, '*'), 1},
        // Past the bound the word is still read to its end: its missing
        // bracket fails the substitution as it does for a short word.
        {"missing bracket after the bound", std::string(4096, '*') + "*(0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string name = c.to;
        name.reserve(c.to.size());
        kvtest::allocationLargest = 0;
        kvtest::allocationCounting = true;
        const int got = CHOPsubstituteName(name, channel.c_str(), "*");
        kvtest::allocationCounting = false;
        EXPECT_EQ(got, c.result);
        // The To word's own copy and the capture come to well under 1 MB.
        EXPECT_LT(kvtest::allocationLargest, 1ul << 20);
        if (c.result) {
            // The longest name a channel keeps: 8191 bytes of the captures.
            EXPECT_EQ(name, std::string(8191, 'a'));
        }
    }
    UTgetErrorManager()->clearErrors();
#endif
}

} // namespace
