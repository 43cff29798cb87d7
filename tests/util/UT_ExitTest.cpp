#include "util/UT_Exit.h"

#include <gtest/gtest.h>

#include <stdio.h>

namespace {

void
sayFirst(void *data)
{
    fprintf(stderr, "first:%s;", static_cast<const char *>(data));
}

void
saySecond(void *data)
{
    fprintf(stderr, "second:%s;", static_cast<const char *>(data));
}

void
sayLate(void *)
{
    fprintf(stderr, "late;");
}

void
registerLate(void *)
{
    fprintf(stderr, "registering;");
    UTaddExitCallback(sayLate, nullptr);
}

} // namespace

TEST(UT_ExitDeathTest, CallbacksRunOnceInRegistrationOrder)
{
    EXPECT_EXIT(
        {
            EXPECT_EQ(1, UTaddExitCallback(sayFirst, (void *)"a"));
            // Same function, other data: the first registration stays.
            EXPECT_EQ(0, UTaddExitCallback(sayFirst, (void *)"b"));
            EXPECT_EQ(1, UTaddExitCallback(saySecond, (void *)"c"));
            EXPECT_EQ(0, UTaddExitCallback(nullptr, nullptr));
            UTexit(5);
        },
        testing::ExitedWithCode(5), "^first:a;second:c;$");
}

TEST(UT_ExitDeathTest, CallbacksAddedDuringExitRunToo)
{
    EXPECT_EXIT(
        {
            UTaddExitCallback(registerLate, nullptr);
            UTaddExitCallback(saySecond, (void *)"x");
            UTexit(0);
        },
        testing::ExitedWithCode(0), "^registering;second:x;late;$");
}

// Ending the process at once would drop what the C streams still hold
// (output lost): the streams are flushed before the process ends, though
// nothing else is cleaned up.
TEST(UT_ExitDeathTest, BufferedOutputIsNotLost)
{
    EXPECT_EXIT(
        {
            static char buf[4096];
            setvbuf(stderr, buf, _IOFBF, sizeof(buf));
            fputs("buffered text", stderr);
            UTexit(3);
        },
        testing::ExitedWithCode(3), "buffered text");
}

TEST(UT_ExitDeathTest, StaticDestructorsDoNotRun)
{
    struct Loud
    {
        ~Loud() { fputs("destructor ran", stderr); }
    };
    EXPECT_EXIT(
        {
            static Loud loud;
            (void)loud;
            UTexit(0);
        },
        testing::ExitedWithCode(0), "^$");
}
