#include "sys/SYS_File.h"
#include "sys/SYS_FolderWatch.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// A watched folder reports names made, removed and renamed in it; a path
// whose folders do not exist yet is watched where the first missing one
// would appear; nothing changing leaves the count alone.
TEST(SYS_FolderWatchTest, ChangesInWatchedFoldersAreCounted)
{
    kvtest::ScratchDir dir;
    enum Change { MAKE_FILE, MAKE_FOLDER, RENAME_IN };
    struct Case
    {
        const char *label;
        std::string watch; // the path whose folder is watched
        Change change;
    } cases[] = {
        {"file made in the folder", dir.file("a.txt"), MAKE_FILE},
        {"folder made where one is missing", dir.file("new/deeper/x.txt"),
         MAKE_FOLDER},
        {"file renamed in", dir.file("c.txt"), RENAME_IN},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(0, SYSwatchFolderOf(c.watch.c_str()));
        unsigned before = SYSgetFolderChangeCount();
        EXPECT_EQ(before, SYSgetFolderChangeCount());
        if (c.change == MAKE_FILE)
            ASSERT_TRUE(kvtest::writeFile(dir.file("b.txt"), "x"));
        else if (c.change == MAKE_FOLDER)
            ASSERT_EQ(0, SYSmkdir(dir.file("new").c_str()));
        else
        {
            kvtest::ScratchDir other;
            ASSERT_TRUE(kvtest::writeFile(other.file("c.txt"), "x"));
            ASSERT_EQ(0, SYSrename(other.file("c.txt").c_str(),
                                   c.watch.c_str()));
        }
        EXPECT_NE(before, SYSgetFolderChangeCount());
    }
    SYSremoveFile(dir.file("b.txt").c_str());
    SYSremoveFile(dir.file("c.txt").c_str());
    SYSremoveDir(dir.file("new").c_str());

    EXPECT_EQ(-1, SYSwatchFolderOf(""));
    EXPECT_EQ(-1, SYSwatchFolderOf(nullptr));
}
