/*
 * Checks UT_MemoryPool by comparing returned addresses and the block and free counts as blocks are
 * allocated, freed and requested again. A freed block can stay in the pool for a later request
 * that fits it, while requests below a minimum size go directly to the C library and are not
 * counted. Settings come from environment variables, so the fixture clears them and a test that
 * needs others sets them before constructing its pool.
 */
#include "util/UT_MemoryPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

// A fresh pool with the default settings in each test.
class UT_MemoryPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : {"UT_MAXFREE", "UT_MINSIZE", "UT_PCTEXCESS",
                              "UT_LOGFILE", "UT_MEMORY_DEBUG"})
            UTunsetEnv(v);
    }
};

TEST_F(UT_MemoryPoolTest, ReusesFittingBlocks)
{
    UT_MemoryPool pool;
    void *a = pool.allocate(100000);
    ASSERT_NE(a, nullptr);
    pool.free(a);
    EXPECT_EQ(pool.getFreeCount(), 1);
    EXPECT_EQ(pool.allocate(60000), a);
    EXPECT_EQ(pool.getFreeCount(), 0);
    pool.free(a);
    // Too small for the pool: straight from the C library.
    void *small = pool.allocate(5000);
    EXPECT_NE(small, a);
    EXPECT_EQ(pool.getBlockCount(), 1);
    EXPECT_EQ(pool.getFreeCount(), 1);
    pool.free(small);
    // A block more than ten times the request is not handed out.
    void *a2 = pool.allocate(1000000);
    pool.free(a2);
    // 90000 / 1000000 is 0.09, below the default fraction of 0.1, so the free block is refused;
    // 60000 / 100000 above was 0.6 and passed.
    void *other = pool.allocate(90000);
    EXPECT_EQ(pool.getFreeCount(), 0); // the 1000000-byte block was released
    EXPECT_EQ(pool.getBlockCount(), 1);
    pool.free(other);
}

TEST_F(UT_MemoryPoolTest, ChoosesExactFitElseLargest)
{
    // Room for four free blocks lets all three stay available for the choice below.
    UTsetEnv("UT_MAXFREE", "4");
    UT_MemoryPool pool;
    void *a = pool.allocate(100000);
    void *b = pool.allocate(200000);
    void *c = pool.allocate(60000);
    pool.free(a);
    pool.free(b);
    pool.free(c);
    void *got = pool.allocate(60000);
    EXPECT_EQ(got, c); // exact fit
    // Both remaining blocks pass the 0.1 limit, at 0.6 and 0.3, and the 200000-byte one wins.
    void *next = pool.allocate(60000);
    EXPECT_EQ(next, b); // the largest acceptable block
    pool.free(got);
    pool.free(next);
    UTunsetEnv("UT_MAXFREE");
}

TEST_F(UT_MemoryPoolTest, ReleasesOldestWhenFull)
{
    UT_MemoryPool pool;
    void *a = pool.allocate(50000);
    pool.free(a);
    // The default limit is one free block, so the 50000-byte one is released to make way.
    void *b = pool.allocate(900000); // fits no free block
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.getBlockCount(), 1); // the record was reused
    EXPECT_EQ(pool.getFreeCount(), 0);
    std::memset(b, 1, 900000);
    pool.free(b);
}

TEST_F(UT_MemoryPoolTest, ReallocKeepsContents)
{
    UT_MemoryPool pool;
    unsigned char *p = static_cast<unsigned char *>(pool.allocate(50000));
    for (int i = 0; i < 50000; i++)
        p[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(pool.reallocate(p, 30000), p); // shrinking keeps the block
    unsigned char *q = static_cast<unsigned char *>(pool.reallocate(p, 80000));
    ASSERT_NE(q, nullptr);
    // All 50000 bytes are compared although the last size asked for was 30000: growing must copy
    // the whole old block.
    for (int i = 0; i < 50000; i++)
        ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7));
    EXPECT_EQ(pool.getFreeCount(), 1); // the old block was given back
    // A freed block is not handed out twice through realloc or free.
    EXPECT_EQ(pool.reallocate(p, 90000), nullptr);
    pool.free(p);
    EXPECT_EQ(pool.getFreeCount(), 1);

    void *direct = pool.reallocate(nullptr, 100);
    ASSERT_NE(direct, nullptr);
    direct = pool.reallocate(direct, 200);
    pool.free(direct);
    pool.free(q);
    pool.free(nullptr);
}

TEST_F(UT_MemoryPoolTest, LogFile)
{
    kvtest::ScratchDir dir;
    const std::string log = dir.file("pool.log");
    UTsetEnv("UT_LOGFILE", log.c_str());
    UTsetEnv("UT_MINSIZE", "1000");
    {
        UT_MemoryPool pool;
        void *p = pool.allocate(2000);
        pool.free(p);
        // Ten bytes is under the minimum of 1000, so the pool has no record of the pointer and
        // logs its free as unknown.
        pool.free(pool.allocate(10));
        pool.dumpLog();
    }
    UTunsetEnv("UT_LOGFILE");
    UTunsetEnv("UT_MINSIZE");
    std::string text;
    ASSERT_TRUE(kvtest::readFile(log, text));
    // Searching back from position 0 can match only at the start, so this line must open the log.
    EXPECT_EQ(text.rfind("maxFree=1, minSize=1000, pctExcess=0.100000\n", 0), 0u);
    EXPECT_NE(text.find("Allocate fresh block: size 2000\n"), std::string::npos);
    EXPECT_NE(text.find("Direct allocation for 10 bytes"), std::string::npos);
    EXPECT_NE(text.find("Free unknown ptr:"), std::string::npos);
    EXPECT_NE(text.find("--------------------\n"), std::string::npos);
}

TEST_F(UT_MemoryPoolTest, ProcessWidePool)
{
    void *p = UTpoolMalloc(123456);
    ASSERT_NE(p, nullptr);
    p = UTpoolRealloc(p, 200000);
    ASSERT_NE(p, nullptr);
    UTpoolFree(p);
    // A pool knows only the blocks it allocated, so both calls must return the same one.
    EXPECT_EQ(UTgetMemoryPool(), UTgetMemoryPool());
}
