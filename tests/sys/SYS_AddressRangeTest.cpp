#include "sys/SYS_AddressRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// A reserved range starts at the alignment asked for; a piece committed
// reads as zero and keeps what is written while it is committed, and a
// piece given back and committed again reads as zero again.
TEST(SYS_AddressRangeTest, PiecesCommitClearAndGoBack)
{
    const size_t piece = size_t(4) << 20;
    const size_t bytes = size_t(64) << 20;
    auto *base = static_cast<unsigned char *>(SYSreserveAddressRange(bytes, piece));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % piece, 0u);
    // The first piece and the last, whose ends are the range's.
    for (size_t at : {size_t(0), bytes - piece}) {
        SCOPED_TRACE(at);
        unsigned char *p = base + at;
        ASSERT_TRUE(SYScommitAddressRange(p, piece));
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[piece - 1], 0);
        std::memset(p, 0x5A, piece);
        EXPECT_EQ(p[piece / 2], 0x5A);
        SYSdecommitAddressRange(p, piece);
        ASSERT_TRUE(SYScommitAddressRange(p, piece));
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[piece - 1], 0);
        SYSdecommitAddressRange(p, piece);
    }
}

TEST(SYS_AddressRangeTest, BadRequestsAreRefused)
{
    const struct {
        const char *what;
        size_t bytes, align;
    } cases[] = {
        {"nothing", 0, 4096},
        {"no alignment", size_t(1) << 20, 0},
        {"an alignment below the page", size_t(1) << 20, 16},
        {"a size that is not whole pages", 4096 + 1, 4096},
        {"an alignment that is no power of two", size_t(1) << 20, 3 * 4096},
        {"a size that wraps with its alignment", SIZE_MAX - 100, 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SYSreserveAddressRange(c.bytes, c.align), nullptr);
    }
}

} // namespace
