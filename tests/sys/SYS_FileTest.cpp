#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

TEST(SYS_FileTest, ReadWriteSeekAndModes)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("f.bin");

    SYS_FileHandle *out = SYSopenFile(path.c_str(), SYS_FILE_WRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(10u, SYSwriteFile(out, "0123456789", 10));
    EXPECT_EQ(10, SYStellFile(out));
    EXPECT_EQ(10, SYSfileSize(out));
    ASSERT_EQ(0, SYSseekFile(out, 2));
    EXPECT_EQ(2u, SYSwriteFile(out, "ab", 2));
    EXPECT_EQ(-1, SYSseekFile(out, -1));
    EXPECT_EQ(0, SYScloseFile(out));

    SYS_FileHandle *in = SYSopenFile(path.c_str(), SYS_FILE_READ);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(10, SYSfileSize(in));
    EXPECT_EQ(0, SYStellFile(in));
    char buf[16] = {0};
    EXPECT_EQ(10u, SYSreadFile(in, buf, sizeof(buf)));
    EXPECT_STREQ("01ab456789", buf);
    ASSERT_EQ(0, SYSseekFile(in, 8));
    EXPECT_EQ(2u, SYSreadFile(in, buf, 4));
    EXPECT_EQ(0u, SYSreadFile(in, buf, 4));
    EXPECT_EQ(0, SYScloseFile(in));

    // A new file only where the name is free.
    errno = 0;
    EXPECT_EQ(nullptr, SYSopenFile(path.c_str(), SYS_FILE_WRITE_NEW));
    EXPECT_EQ(EEXIST, errno);
    SYS_FileHandle *fresh = SYSopenFile(dir.file("new.bin").c_str(), SYS_FILE_WRITE_NEW);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(0, SYScloseFile(fresh));

    EXPECT_EQ(nullptr, SYSopenFile(dir.file("missing").c_str(), SYS_FILE_READ));
    EXPECT_EQ(nullptr, SYSopenFile("", SYS_FILE_READ));
    EXPECT_EQ(nullptr, SYSopenFile(nullptr, SYS_FILE_READ));
    EXPECT_EQ(-1, SYScloseFile(nullptr));
}

TEST(SYS_FileTest, EnvironmentLookupWithoutAllocating)
{
    setenv("KV_SYS_TEST_VAR", "value=with=equals", 1);
    setenv("KV_SYS_TEST_VARIABLE", "longer", 1);
    setenv("KV_SYS_EMPTY", "", 1);
    EXPECT_STREQ("value=with=equals", SYSgetEnv("KV_SYS_TEST_VAR"));
    EXPECT_STREQ("longer", SYSgetEnv("KV_SYS_TEST_VARIABLE"));
    EXPECT_STREQ("", SYSgetEnv("KV_SYS_EMPTY"));
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST"));
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST_VAR=value"));
    EXPECT_EQ(nullptr, SYSgetEnv(""));
    EXPECT_EQ(nullptr, SYSgetEnv(nullptr));
    unsetenv("KV_SYS_TEST_VAR");
    EXPECT_EQ(nullptr, SYSgetEnv("KV_SYS_TEST_VAR"));
}

// Positioned reads: any order, short at the end, none past it; the handle
// keeps reading the file it opened after the name is given to another.
TEST(SYS_FileTest, PositionedReadsOfAKeptFile)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("p.bin");
    ASSERT_TRUE(kvtest::writeFile(path, "0123456789"));
    SYS_PosFile *file = SYSopenPosFile(path.c_str());
    ASSERT_NE(nullptr, file);
    SYS_StatInfo info;
    ASSERT_EQ(0, SYSstatPosFile(file, &info));
    EXPECT_EQ(10, info.size);

    struct Case
    {
        int64_t pos;
        size_t size;
        const char *expect;
    } cases[] = {{6, 3, "678"}, {0, 4, "0123"}, {8, 5, "89"}, {10, 4, ""},
                 {50, 4, ""},   {3, 0, ""}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.pos);
        char buf[16] = {0};
        EXPECT_EQ((int64_t)strlen(c.expect),
                  SYSreadPosFile(file, buf, c.size, c.pos));
        EXPECT_STREQ(c.expect, buf);
    }
    char buf[4];
    EXPECT_EQ(-1, SYSreadPosFile(file, buf, 4, -1));

    ASSERT_TRUE(kvtest::writeFile(dir.file("q.bin"), "abcdefghij"));
    ASSERT_EQ(0, SYSrename(dir.file("q.bin").c_str(), path.c_str()));
    EXPECT_EQ(4, SYSreadPosFile(file, buf, 4, 0));
    EXPECT_EQ(0, memcmp(buf, "0123", 4));
    SYSclosePosFile(file);
    SYSclosePosFile(nullptr);

    EXPECT_EQ(nullptr, SYSopenPosFile(dir.path().c_str())); // a folder
    EXPECT_EQ(nullptr, SYSopenPosFile(dir.file("missing").c_str()));
    EXPECT_EQ(nullptr, SYSopenPosFile(""));
    EXPECT_EQ(nullptr, SYSopenPosFile(nullptr));
}
