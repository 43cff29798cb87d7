/*
 * Checks the registry calls, which keep each value as a file of its own below the folder that
 * XDG_CONFIG_HOME names. The fixture points that variable at a scratch folder before each test and
 * restores it afterwards, so a user's own store is not touched. Most checks write with
 * SYSregSetValue and read back with SYSregGetValue. The last two tests ask SYSregKeyPath for a
 * key's folder and rewrite the value file directly, which pins the format on disk as well as the
 * calls.
 */
#include "sys/SYS_Registry.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

namespace {

class SYS_RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *old = getenv("XDG_CONFIG_HOME");
        // Kept apart from the saved text, because a variable that was set but empty must come back
        // empty, not unset.
        myHadXdg = old != nullptr;
        // Copied before setenv runs, since the pointer from getenv may not outlive a change to the
        // variable.
        mySavedXdg = old ? old : "";
        setenv("XDG_CONFIG_HOME", myDir.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (myHadXdg)
            setenv("XDG_CONFIG_HOME", mySavedXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // Every file below the scratch folder lies inside the store.
    void expectAllInsideStore()
    {
        // The walk also visits the folders leading to the store, so a path passes if it begins
        // with the store's path or is itself the beginning of it, as <scratch>/kelvo is.
        std::string store = myDir.path() + "/kelvo/registry";
        for (auto &e : std::filesystem::recursive_directory_iterator(
                 myDir.path()))
        {
            std::string p = e.path().string();
            EXPECT_EQ(p.compare(0, store.size(), store) == 0 ||
                          store.compare(0, p.size(), p) == 0,
                      true)
                << p;
            // rfind with position 0 matches only at the start of the name. A value called
            // ".tmp.1.2" must therefore be stored under a file name that begins differently.
            EXPECT_EQ(e.path().filename().string().rfind(".tmp", 0),
                      std::string::npos)
                << "temporary file left: " << p;
        }
    }

    kvtest::ScratchDir myDir;
    bool myHadXdg = false;
    std::string mySavedXdg;
};

const char *const theKey = "HKEY_CURRENT_USER\\Software\\Test Co\\App";

TEST_F(SYS_RegistryTest, ValuesRoundTripAndReplace)
{
    ASSERT_EQ(SYSregSetValue(theKey, "Name", SYS_REG_SZ, "first", 5), 0);
    ASSERT_EQ(SYSregSetValue(theKey, "Name", SYS_REG_SZ, "second value", 12),
              0);
    // The NUL and the newline show that data is measured by its length, and that a newline inside
    // it is not taken for the end of the type line.
    const char bin[] = {'a', '\0', '\n', 'b'};
    ASSERT_EQ(SYSregSetValue(theKey, "", SYS_REG_BINARY, bin, sizeof(bin)), 0);

    char buf[64];
    int type = -1;
    EXPECT_EQ(SYSregGetValue(theKey, "Name", &type, buf, sizeof(buf)), 12);
    EXPECT_EQ(type, SYS_REG_SZ);
    EXPECT_STREQ(buf, "second value");
    // The same key written with "/" separators is the same key.
    EXPECT_EQ(SYSregGetValue("HKEY_CURRENT_USER/Software/Test Co/App", "Name",
                             &type, buf, sizeof(buf)),
              12);

    EXPECT_EQ(SYSregGetValue(theKey, "", &type, buf, sizeof(buf)), 4);
    EXPECT_EQ(type, SYS_REG_BINARY);
    EXPECT_EQ(memcmp(buf, bin, sizeof(bin)), 0);

    // A value longer than the buffer is cut and ended; the length tells.
    char small[5];
    // The result is the full length, 12, not the 4 characters that fit beside the terminating NUL,
    // so a caller detects a cut by comparing it with the buffer size.
    EXPECT_EQ(SYSregGetValue(theKey, "Name", &type, small, sizeof(small)), 12);
    EXPECT_STREQ(small, "seco");

    EXPECT_EQ(SYSregGetValue(theKey, "Missing", &type, buf, sizeof(buf)), -1);
    EXPECT_EQ(SYSregGetValue("No\\Such\\Key", "Name", &type, buf,
                             sizeof(buf)),
              -1);
    expectAllInsideStore();
}

TEST_F(SYS_RegistryTest, ListDeleteValueAndKey)
{
    ASSERT_EQ(SYSregSetValue(theKey, "b", SYS_REG_SZ, "2", 1), 0);
    ASSERT_EQ(SYSregSetValue(theKey, "a", SYS_REG_SZ, "1", 1), 0);
    ASSERT_EQ(SYSregSetValue(theKey, "C d", SYS_REG_SZ, "3", 1), 0);
    ASSERT_EQ(SYSregSetValue(std::string(theKey).append("\\Sub").c_str(), "x",
                             SYS_REG_SZ, "4", 1),
              0);
    char *names[8];
    // Only values count, not the sub-key. The order is by byte, so the capital C comes before a
    // and b. Each name is allocated for the caller, who frees it.
    ASSERT_EQ(SYSregListValues(theKey, names, 8), 3);
    EXPECT_STREQ(names[0], "C d");
    EXPECT_STREQ(names[1], "a");
    EXPECT_STREQ(names[2], "b");
    for (int i = 0; i < 3; i++)
        free(names[i]);
    // Here the result is the number of names filled in, not the 3 that exist, so just two are
    // freed.
    EXPECT_EQ(SYSregListValues(theKey, names, 2), 2);
    free(names[0]);
    free(names[1]);

    EXPECT_EQ(SYSregDeleteValue(theKey, "a"), 0);
    EXPECT_EQ(SYSregDeleteValue(theKey, "a"), -1);
    EXPECT_EQ(SYSregDeleteKey(theKey), 0);
    // A deleted key that still has a sub-key lists as empty, with 0, while a key that never
    // existed gives -1.
    EXPECT_EQ(SYSregListValues(theKey, names, 8), 0); // the sub-key stays
    char buf[8];
    int type;
    EXPECT_EQ(SYSregGetValue(std::string(theKey).append("\\Sub").c_str(), "x",
                             &type, buf, sizeof(buf)),
              1);
    EXPECT_EQ(SYSregListValues("No\\Such\\Key", names, 8), -1);
}

TEST_F(SYS_RegistryTest, HostileNamesStayInsideStore)
{
    const char *keys[] = {"..\\..\\..\\escape", "a/../../b", ".hidden\\.",
                          "x\\%2E%2E\\y"};
    const char *values[] = {"../../evil", "/etc/passwd", ".", "..", "a/b",
                            "%41", "@", ".tmp.1.2"};
    for (const char *k : keys)
        for (const char *v : values)
        {
            ASSERT_EQ(SYSregSetValue(k, v, SYS_REG_SZ, "z", 1), 0) << k << v;
            char buf[4];
            int type;
            EXPECT_EQ(SYSregGetValue(k, v, &type, buf, sizeof(buf)), 1)
                << k << " " << v;
        }
    // Each name comes back as written.
    char *names[16];
    int n = SYSregListValues(keys[0], names, 16);
    // Eight names show that no two values of the key share a file.
    ASSERT_EQ(n, 8);
    std::string all;
    for (int i = 0; i < n; i++)
    {
        all += names[i];
        all += '|';
        free(names[i]);
    }
    // Sorted by the names as written: % is 0x25, the dot 0x2E, the slash 0x2F, @ 0x40 and a 0x61.
    EXPECT_EQ(all, "%41|.|..|../../evil|.tmp.1.2|/etc/passwd|@|a/b|");
    expectAllInsideStore();

    // A key that is empty or made of separators alone names nothing and is refused.
    EXPECT_EQ(SYSregSetValue("", "x", SYS_REG_SZ, "z", 1), -1);
    EXPECT_EQ(SYSregSetValue("\\\\", "x", SYS_REG_SZ, "z", 1), -1);
    char path[16];
    EXPECT_EQ(SYSregKeyPath(theKey, path, sizeof(path)), -1); // too small
}

TEST_F(SYS_RegistryTest, DamagedValueFileIsRefused)
{
    ASSERT_EQ(SYSregSetValue(theKey, "v", SYS_REG_SZ, "ok", 2), 0);
    char folder[1024];
    ASSERT_EQ(SYSregKeyPath(theKey, folder, sizeof(folder)), 0);
    std::string file = std::string(folder) + "/v";
    // Refused in turn are a missing type line, type lines with no newline, a sign, an unknown
    // name, a longer word that starts with a known one, a leading space and a number too large for
    // an int.
    const char *bad[] = {"",         "1",      "99999999999999999999",
                         "-1\nx",    "text\nx", "sz",
                         "szx\ndata", " 1\nx",   "9999999999\nx"};
    for (const char *b : bad)
    {
        ASSERT_TRUE(kvtest::writeFile(file, b));
        char buf[8];
        int type;
        // The answer must be -1, because 0 is the length of a valid empty value.
        EXPECT_EQ(SYSregGetValue(theKey, "v", &type, buf, sizeof(buf)), -1)
            << b;
    }
}

// The type line: what the store writes (a decimal number, which stores
// already on disk hold) and the names a value file written by hand may
// carry instead.
TEST_F(SYS_RegistryTest, TypeLineNumbersAndNames)
{
    ASSERT_EQ(SYSregSetValue(theKey, "v", SYS_REG_SZ, "text", 4), 0);
    char folder[1024];
    ASSERT_EQ(SYSregKeyPath(theKey, folder, sizeof(folder)), 0);
    std::string file = std::string(folder) + "/v";
    std::string stored;
    ASSERT_TRUE(kvtest::readFile(file, stored));
    EXPECT_EQ(stored, "1\ntext");
    ASSERT_EQ(SYSregSetValue(theKey, "v", SYS_REG_BINARY, "\0\n", 2), 0);
    ASSERT_TRUE(kvtest::readFile(file, stored));
    // The explicit length 4 keeps the bytes after the NUL, which would otherwise end the literal.
    EXPECT_EQ(stored, std::string("3\n\0\n", 4));

    // Names match in either case, only the first newline ends the type line, and a number without
    // a name, such as 7, is passed through.
    struct Case
    {
        const char *bytes;
        int type;
        const char *data;
    } cases[] = {
        {"1\nhello", SYS_REG_SZ, "hello"},
        {"sz\nhello", SYS_REG_SZ, "hello"},
        {"SZ\nhello", SYS_REG_SZ, "hello"},
        {"sz\n", SYS_REG_SZ, ""},
        {"sz\ntwo\nlines", SYS_REG_SZ, "two\nlines"},
        {"binary\nab", SYS_REG_BINARY, "ab"},
        {"3\nab", SYS_REG_BINARY, "ab"},
        {"7\nab", 7, "ab"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(kvtest::writeFile(file, c.bytes));
        char buf[32];
        // Reset for each case, so a type left unwritten cannot pass on the previous case's value.
        int type = -1;
        EXPECT_EQ(SYSregGetValue(theKey, "v", &type, buf, sizeof(buf)),
                  int(strlen(c.data)));
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(buf, c.data);
    }
}

} // namespace
