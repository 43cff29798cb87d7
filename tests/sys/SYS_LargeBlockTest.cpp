#include "sys/SYS_LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Blocks of every size class: small ones, the size where huge pages start
// (and one byte either side), and one that is not a whole number of huge
// pages. Each is aligned, writable to its last byte and given back.
TEST(SYS_LargeBlockTest, BlocksAreAlignedAndWholeAtEverySize)
{
    const size_t mib = size_t(1) << 20;
    const size_t sizes[] = {0, 1, 63, 64, 4096, 4 * mib - 1, 4 * mib, 4 * mib + 1, 9 * mib + 7};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto *p = static_cast<unsigned char *>(SYSallocLargeBlock(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        if (bytes) {
            std::memset(p, 0xA5, bytes);
            EXPECT_EQ(p[0], 0xA5);
            EXPECT_EQ(p[bytes - 1], 0xA5);
        }
        SYSfreeLargeBlock(p);
    }
    SYSfreeLargeBlock(nullptr);
}

// A size that cannot be had is refused, not wrapped around.
TEST(SYS_LargeBlockTest, ImpossibleSizesAreRefused)
{
    EXPECT_EQ(SYSallocLargeBlock(size_t(-1)), nullptr);
    EXPECT_EQ(SYSallocLargeBlock(size_t(-1) - 4096), nullptr);
    SYS_LargeBlockAllocator<double> alloc;
    EXPECT_THROW(alloc.allocate(size_t(-1) / 4), std::bad_array_new_length);
}

// Containers over over-aligned records keep the records' alignment while
// they grow through the huge-page sizes.
TEST(SYS_LargeBlockTest, ContainersKeepTheirRecordsAligned)
{
    struct alignas(64) Record {
        float v[16];
    };
    std::vector<Record, SYS_LargeBlockAllocator<Record>> records;
    for (int i = 0; i < 200000; i++) {
        Record r{};
        r.v[0] = float(i);
        records.push_back(r);
        if ((i & (i - 1)) == 0) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(records.data()) % 64, 0u) << i;
        }
    }
    for (int i = 0; i < 200000; i += 997)
        ASSERT_EQ(records[size_t(i)].v[0], float(i));
}

} // namespace
