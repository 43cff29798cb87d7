// With KELVO_VERBOSE_ERROR set when the process first checks an output
// stream, every check made while errno is not 0 reports it, even when the
// stream is good. (The checks run in a fresh copy of the program: the
// variable is read once per process.)
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

TEST(UT_CheckOutStreamVerboseTest, ReportsErrnoOfEveryCheck)
{
    kvtest::inFreshProgram([] {
        UTsetEnv("KELVO_VERBOSE_ERROR", "1");
        std::ostringstream good;

        errno = EIO;
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, UTcheckOutStream(good, "Save Op", "/tmp/x"));
        EXPECT_EQ("Kelvo Save error detected:errno " + std::to_string(EIO) + " (" +
                      std::strerror(EIO) + ") path(/tmp/x) operation(Save Op)\n\r",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(0, UTgetErrorManager()->getNumErrors());

        errno = EIO;
        testing::internal::CaptureStderr();
        UTcheckOutStream(good, nullptr, nullptr);
        EXPECT_EQ("Kelvo Save error detected:errno " + std::to_string(EIO) + " (" +
                      std::strerror(EIO) + ") path() operation()\n\r",
                  testing::internal::GetCapturedStderr());

        // Nothing while errno is 0; the variable is not read again.
        UTunsetEnv("KELVO_VERBOSE_ERROR");
        errno = 0;
        testing::internal::CaptureStderr();
        UTcheckOutStream(good, "Save Op", 0);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        errno = EIO;
        testing::internal::CaptureStderr();
        UTcheckOutStream(good, "Again", 0);
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStderr().find("operation(Again)"));
    });
}
