// Reading a capture-weight file keeps its records until it applies them:
// a file of many records for the same point must not keep them all, its
// memory growing with the file's length rather than with the table.
#include "geo/GEO_CaptureData.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

[[maybe_unused]] UT_Matrix4 identity()
{
    UT_Matrix4 m;
    m.identity();
    return m;
}

// 1.5 million records of point 0 (15 MB of text): kept whole they take one
// block of 2^21 records of 12 bytes (25 MB); applied a million at a time the
// largest block is 12 MB. The last record, past the first million, wins.
TEST(GEO_CaptureDataAllocTest, RecordsOfOnePointKeepBoundedMemory)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the heap counter is left out of sanitizer builds";
#else
    const int count = 1500000;
    std::string file = "1\n";
    file.reserve(size_t(count) * 10 + 16);
    for (int i = 0; i < count; i++)
        file += "0 b 3 0.5\n";
    file += "0 b 3 0.25\n";
    GEO_CaptureData c;
    c.setSize(1, 0, 0);
    c.addRegion(0, "b", 3, identity(), 0, 0, 0, 0);
    std::istringstream is(file);
    int answer = 0;
    kvtest::allocationLargest = 0;
    kvtest::threadHeapCalls([&] { answer = c.loadWeightFile(is, 0); });
    EXPECT_EQ(answer, count + 2);
    EXPECT_LE(kvtest::allocationLargest, 13ul << 20);
    int region;
    float w;
    ASSERT_EQ(c.getWeight(0, 0, region, w), 1);
    EXPECT_EQ(region, 0);
    EXPECT_FLOAT_EQ(w, 0.25f);
#endif
}

} // namespace
