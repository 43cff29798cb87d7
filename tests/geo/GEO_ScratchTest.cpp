// Value blocks a detail lends: the records and their blocks only grow, so
// values of different sizes taking turns keep the largest block and the
// bytes a caller wrote stay where they were.
#include "geo/GEO_Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Step {
    size_t count;
    int size;
    size_t wantCount;  // records the list holds afterwards
    size_t wantBytes;  // least bytes each of the first count blocks holds
    bool sameBlocks;   // the blocks of the step before are kept
};

TEST(GEO_ScratchTest, ValueBlocksOnlyGrow)
{
    GEO_ScratchLender<GB_AttributeData> lender;
    // 12 then 8 keeps 12; 16 grows every block; more records at 8 are
    // fresh records (the first blocks are kept only when the list need not
    // grow), each given the common size the list had reached, 16.
    const Step steps[] = {
        {3, 12, 3, 12, false},
        {3, 8, 3, 12, true},
        {2, 4, 3, 12, true},
        {3, 16, 3, 16, false},
        {3, 0, 3, 16, true},
        {5, 8, 5, 16, false},
    };
    std::vector<const char *> before;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.count << " x " << s.size);
        GEO_ScratchList<GB_AttributeData> held(&lender);
        std::vector<GB_AttributeData> *blocks = GEOscratchBlocks(held, s.count, s.size);
        ASSERT_NE(blocks, nullptr);
        ASSERT_EQ(blocks->size(), s.wantCount);
        for (size_t i = 0; i < s.count; i++) {
            const char *d = (*blocks)[i].data();
            ASSERT_NE(d, nullptr);
            EXPECT_GE(GBpoolCapacity(d), s.wantBytes);
            if (s.sameBlocks && i < before.size()) {
                EXPECT_EQ(d, before[i]);
            }
        }
        before.clear();
        for (size_t i = 0; i < s.count; i++)
            before.push_back((*blocks)[i].data());
    }
}

// A list lent without a lender (a primitive outside a detail) holds its
// own blocks, as large as asked.
TEST(GEO_ScratchTest, OwnListGetsItsBlocks)
{
    GEO_ScratchList<GB_AttributeData> held(nullptr);
    std::vector<GB_AttributeData> *blocks = GEOscratchBlocks(held, 4, 20);
    ASSERT_NE(blocks, nullptr);
    ASSERT_EQ(blocks->size(), 4u);
    for (GB_AttributeData &b : *blocks) {
        ASSERT_NE(b.data(), nullptr);
        EXPECT_GE(GBpoolCapacity(b.data()), 20u);
        std::memset(b.data(), 0x5a, 20);
    }
}

} // namespace
