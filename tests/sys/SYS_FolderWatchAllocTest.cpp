// Reading the change count is what every lookup of a remembered miss does:
// with nothing pending, and once warm with changes pending in a watched
// folder, it allocates nothing.
#include "sys/SYS_File.h"
#include "sys/SYS_FolderWatch.h"

#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(SYS_FolderWatchAllocTest, ReadingTheCountAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // A counter that never counted would leave both totals at 0 and let the final checks pass
    // without proving anything.
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    kvtest::ScratchDir dir;
    ASSERT_EQ(0, SYSmkdir(dir.file("a").c_str()));
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("a/missing/x.txt").c_str()));
    // Folder b is never made, so this path is watched from the scratch folder, where b would
    // appear, while the one above is watched in a.
    ASSERT_EQ(0, SYSwatchFolderOf(dir.file("b/x.txt").c_str()));
    const std::string file = dir.file("a/made.txt");
    long quiet = 0, changed = 0;
    unsigned last = SYSgetFolderChangeCount();
    for (int round = 0; round < 6; round++)
    {
        SCOPED_TRACE(round);
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        unsigned now = SYSgetFolderChangeCount();
        kvtest::allocationCounting = false;
        // Round 0 is the warm-up and stays out of both totals; rounds 1 to 5 must add up to 0.
        if (round >= 1)
            quiet += kvtest::allocationCount;
        EXPECT_EQ(last, now);

        // Making and removing the file happens with counting off, so only the read that picks up
        // these changes is measured.
        ASSERT_TRUE(kvtest::writeFile(file, "x"));
        ASSERT_EQ(0, SYSremoveFile(file.c_str()));
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        last = SYSgetFolderChangeCount();
        kvtest::allocationCounting = false;
        if (round >= 1)
            changed += kvtest::allocationCount;
        EXPECT_NE(now, last);
    }
    EXPECT_EQ(0, quiet);
    EXPECT_EQ(0, changed);
}
