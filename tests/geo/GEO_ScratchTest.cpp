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

// The list's records and the block size come from different files (a
// surface of many rows with small values, then one of few rows with large
// values): the blocks beyond those asked for are not all grown to the
// large size, nor fresh records all given it, once that would hold more
// than the list's bound; the blocks asked for still hold what was asked.
TEST(GEO_ScratchTest, GrowthAcrossFilesIsBounded)
{
    const size_t many = 4096;
    const int large = 64 << 10;  // many x large = 256 MB
    for (int order = 0; order < 2; order++) {
        SCOPED_TRACE(order ? "few large, then many small" : "many small, then few large");
        GEO_ScratchLender<GB_AttributeData> lender;
        const size_t firstCount = order ? 2 : many, secondCount = order ? many : 2;
        const int firstSize = order ? large : 8, secondSize = order ? 8 : large;
        {
            GEO_ScratchList<GB_AttributeData> held(&lender);
            ASSERT_NE(GEOscratchBlocks(held, firstCount, firstSize), nullptr);
        }
        GEO_ScratchList<GB_AttributeData> held(&lender);
        std::vector<GB_AttributeData> *blocks = GEOscratchBlocks(held, secondCount, secondSize);
        ASSERT_NE(blocks, nullptr);
        size_t total = 0;
        for (size_t i = 0; i < blocks->size(); i++) {
            const char *d = (*blocks)[i].data();
            if (i < secondCount) {
                ASSERT_NE(d, nullptr);
                EXPECT_GE(GBpoolCapacity(d), size_t(secondSize));
            }
            total += d ? GBpoolCapacity(d) : 0;
        }
        EXPECT_LE(total, GEOscratchListBytes + 2 * size_t(large));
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
