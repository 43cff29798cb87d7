// Loading environment defaults from the key store, in a fresh copy of the
// program: the defaults are read only once per process.
#include "util/UT_Env.h"

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void
putText(const char *name, const char *value)
{
    ASSERT_EQ(SYSregSetValue(UT_REGISTRY_DEFAULTS_KEY, name, SYS_REG_SZ, value,
                             strlen(value)),
              0);
}

TEST(UT_EnvRegistryTest, DefaultsFillOnlyUnsetVariablesButAlwaysPath)
{
    kvtest::inFreshProgram([] {
        kvtest::ScratchDir dir;
        const char *oldXdg = getenv("XDG_CONFIG_HOME");
        std::string savedXdg = oldXdg ? oldXdg : "";
        std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
        UTsetEnv("XDG_CONFIG_HOME", dir.path().c_str());

        UTsetEnv("KV_REG_SET", "mine");
        UTunsetEnv("KV_REG_NEW");
        UTunsetEnv("KV_REG_BIN");
        UTunsetEnv("KV_REG_LONG");
        UTsetEnv("KV_REG_REF", "middle");
        putText("KV_REG_NEW", "a%KV_REG_REF%b%NO_SUCH_VAR%c%");
        putText("KV_REG_SET", "registry");
        // A value named PATH in any letter case replaces the search path
        // of programs, set or not.
        putText("Path", "/registry/bin");
        std::string longValue(3000, 'x');
        putText("KV_REG_LONG", longValue.c_str());
        ASSERT_EQ(SYSregSetValue(UT_REGISTRY_DEFAULTS_KEY, "KV_REG_BIN",
                                 SYS_REG_BINARY, "\x01\x02", 2),
                  0);

        UTloadRegistryDefaults();
        ASSERT_NE(UTgetEnv("KV_REG_NEW"), nullptr);
        EXPECT_STREQ(UTgetEnv("KV_REG_NEW"), "amiddleb%NO_SUCH_VAR%c%");
        EXPECT_STREQ(UTgetEnv("KV_REG_SET"), "mine");
        ASSERT_NE(UTgetEnv("PATH"), nullptr);
        EXPECT_STREQ(UTgetEnv("PATH"), "/registry/bin");
        EXPECT_STREQ(getenv("PATH"), "/registry/bin");
        EXPECT_EQ(UTgetEnv("KV_REG_BIN"), nullptr);
        EXPECT_EQ(UTgetEnv("KV_REG_LONG"), nullptr);

        // Later calls read nothing again.
        UTunsetEnv("KV_REG_NEW");
        UTloadRegistryDefaults();
        EXPECT_EQ(UTgetEnv("KV_REG_NEW"), nullptr);

        UTsetEnv("PATH", savedPath.c_str());
        UTunsetEnv("KV_REG_SET");
        UTunsetEnv("KV_REG_REF");
        if (oldXdg)
            UTsetEnv("XDG_CONFIG_HOME", savedXdg.c_str());
        else
            UTunsetEnv("XDG_CONFIG_HOME");
    });
}

} // namespace
