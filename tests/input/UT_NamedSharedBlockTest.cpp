#include "input/UT_NamedSharedBlock.h"

#include "sys/SYS_SharedMem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <sys/wait.h>

namespace {

// A name private to this run; the segment is removed afterwards.
struct BlockName {
    BlockName(const char *tag)
    {
        name = std::string("kvtest_") + tag + "_" + std::to_string(getpid());
        char shm[256];
        SYSshmValidName(name.c_str(), shm, sizeof(shm));
        shmName = shm;
        SYSshmUnlink(shmName.c_str());
    }
    ~BlockName() { SYSshmUnlink(shmName.c_str()); }
    std::string name, shmName;
};

TEST(UT_NamedSharedBlockTest, CreateShareAndClose)
{
    BlockName n("share");
    UT_NamedSharedBlock a(776, n.name.c_str());
    ASSERT_NE(nullptr, a.myData);
    EXPECT_EQ(776, a.mySize);
    const unsigned char *bytes = static_cast<unsigned char *>(a.myData);
    for (int i = 0; i < 776; ++i)
        ASSERT_EQ(0, bytes[i]) << i;

    UT_NamedSharedBlock b;
    EXPECT_EQ(1, b.open(776, n.name.c_str()));
    ASSERT_NE(a.myData, b.myData);
    static_cast<KelvoPluginBlock *>(a.myData)->hostWindow = 0x1234567u;
    EXPECT_EQ(0x1234567u, static_cast<KelvoPluginBlock *>(b.myData)->hostWindow);

    // Another process sees and answers through the same block.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        UT_NamedSharedBlock c(776, n.name.c_str());
        KelvoPluginBlock *blk = static_cast<KelvoPluginBlock *>(c.myData);
        int ok = blk && blk->hostWindow == 0x1234567u;
        if (blk)
            blk->playerWindow = 0xabcdefu;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(0xabcdefu, static_cast<KelvoPluginBlock *>(a.myData)->playerWindow);

    EXPECT_EQ(1, b.close());
    EXPECT_EQ(0, b.mySize);
    EXPECT_EQ(nullptr, b.myData);
    EXPECT_EQ(1, b.close());

    // Closing an opener keeps the name; closing the creator removes it, so
    // the next open makes a fresh zero-filled block.
    EXPECT_EQ(1, b.open(776, n.name.c_str()));
    EXPECT_EQ(0xabcdefu, static_cast<KelvoPluginBlock *>(b.myData)->playerWindow);
    b.close();
    a.close();
    EXPECT_EQ(1, b.open(776, n.name.c_str()));
    EXPECT_EQ(0u, static_cast<KelvoPluginBlock *>(b.myData)->playerWindow);
    b.close();
}

TEST(UT_NamedSharedBlockTest, OpenReleasesTheOldBlockAndFailuresLeaveItEmpty)
{
    BlockName n1("one"), n2("two");
    UT_NamedSharedBlock creator(100, n1.name.c_str());
    UT_NamedSharedBlock a(100, n1.name.c_str());
    ASSERT_NE(nullptr, a.myData);
    ASSERT_NE(creator.myData, a.myData);
    EXPECT_EQ(1, a.open(200, n2.name.c_str()));
    EXPECT_EQ(200, a.mySize);

    // A block that exists with fewer bytes than asked for is refused: a
    // view mapped past its end would fault when the users reach there.
    EXPECT_EQ(0, a.open(4096, n1.name.c_str()));
    EXPECT_EQ(0, a.mySize);
    EXPECT_EQ(nullptr, a.myData);
    // Asking for no more than it holds opens it.
    EXPECT_EQ(1, a.open(50, n1.name.c_str()));
    a.close();
    creator.close();

    for (int size : {0, -5}) {
        UT_NamedSharedBlock b(size, n1.name.c_str());
        EXPECT_EQ(nullptr, b.myData);
        EXPECT_EQ(0, b.mySize);
    }
    UT_NamedSharedBlock c(10, nullptr);
    EXPECT_EQ(nullptr, c.myData);
    UT_NamedSharedBlock d(10, "");
    EXPECT_EQ(nullptr, d.myData);
}

TEST(KelvoPluginBlockTest, LayoutAndTexts)
{
    EXPECT_EQ(0u, offsetof(KelvoPluginBlock, hostWindow));
    EXPECT_EQ(4u, offsetof(KelvoPluginBlock, playerWindow));
    EXPECT_EQ(8u, offsetof(KelvoPluginBlock, background));
    EXPECT_EQ(264u, offsetof(KelvoPluginBlock, track));

    // A field that its writer left without a NUL still reads as a
    // terminated text of at most the field's length.
    KelvoPluginBlock blk;
    std::memset(&blk, 'x', sizeof(blk));
    char out[600];
    EXPECT_EQ(512, KelvoPluginBlock::readText(blk.track, sizeof(blk.track),
                                              out, sizeof(out)));
    EXPECT_EQ(512u, std::strlen(out));
    char small[8];
    EXPECT_EQ(7, KelvoPluginBlock::readText(blk.track, sizeof(blk.track),
                                            small, sizeof(small)));
    EXPECT_STREQ("xxxxxxx", small);
}


} // namespace
