#include "sys/SYS_Env.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Threads of libraries (the GL driver, the sound library, the time
// functions) read the environment with getenv while the program changes
// it: every read must find a whole table and the value set or the one
// before it, however many new variables are added and removed meanwhile.
TEST(SYS_EnvTest, ReadersInOtherThreadsSurviveChanges)
{
    ASSERT_EQ(SYSsetEnv("KV_ENV_PROBE", "0"), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const char *v = getenv("KV_ENV_PROBE");
            if (!v || (std::string(v) != "0" && std::string(v) != "1"))
                wrong++;
            // A name that comes and goes, and one never set: the whole
            // table is walked each time.
            getenv("KV_ENV_GROWN_17");
            getenv("KV_ENV_NEVER_SET");
            reads++;
        }
    });
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 5; round++) {
        for (int i = 0; i < 400; i++) {
            const std::string name = "KV_ENV_GROWN_" + std::to_string(i);
            EXPECT_EQ(SYSsetEnv(name.c_str(), "x"), 0);
            EXPECT_EQ(SYSsetEnv("KV_ENV_PROBE", i % 2 ? "1" : "0"), 0);
        }
        for (int i = 0; i < 400; i++) {
            const std::string name = "KV_ENV_GROWN_" + std::to_string(i);
            EXPECT_EQ(SYSunsetEnv(name.c_str()), 0);
        }
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);

    // What was set is what the C library and this layer read; what was
    // removed is gone from both.
    EXPECT_STREQ(getenv("KV_ENV_PROBE"), "1");
    EXPECT_STREQ(SYSgetEnv("KV_ENV_PROBE"), "1");
    EXPECT_EQ(getenv("KV_ENV_GROWN_3"), nullptr);
    EXPECT_EQ(SYSgetEnv("KV_ENV_GROWN_3"), nullptr);
    EXPECT_EQ(SYSunsetEnv("KV_ENV_PROBE"), 0);
    EXPECT_EQ(getenv("KV_ENV_PROBE"), nullptr);

    // The C library's own setenv still works on the table built here.
    ASSERT_EQ(setenv("KV_ENV_LIBC", "c", 1), 0);
    ASSERT_EQ(SYSsetEnv("KV_ENV_AFTER", "a"), 0);
    EXPECT_STREQ(getenv("KV_ENV_LIBC"), "c");
    EXPECT_STREQ(getenv("KV_ENV_AFTER"), "a");
    unsetenv("KV_ENV_LIBC");
    SYSunsetEnv("KV_ENV_AFTER");

    EXPECT_EQ(SYSsetEnv("A=B", "x"), -1);
    EXPECT_EQ(SYSsetEnv("", "x"), -1);
    EXPECT_EQ(SYSunsetEnv(nullptr), -1);
}

} // namespace
