#include "util/UT_ExtensionList.h"

#include <gtest/gtest.h>

TEST(UT_ExtensionListTest, ListsAndMatching)
{
    UT_ExtensionList *images = UTgetImageExtensions();
    ASSERT_EQ(images, UTgetImageExtensions());
    EXPECT_EQ(images->count(), 6);
    EXPECT_EQ(images->add(".TIF"), 6);
    EXPECT_EQ(images->count(), 6);
    EXPECT_EQ(images->contains(".JpEg"), 1);
    EXPECT_EQ(images->contains(nullptr), 0);

    struct Case {
        UT_ExtensionList *list;
        const char *path;
        int want;
    } cases[] = {
        {images, "dir.v2/picture.JPG", 1},
        {images, "dir.v2/picture", 0},
        {images, "dir.jpg/picture", 0},
        {images, "a.b.tiff", 1},
        {images, "tiff", 0},
        {images, nullptr, 0},
        {UTgetGeometryExtensions(), "model.bgeo", 1},
        {UTgetGeometryExtensions(), "model.bgeo.gz", 0},
        {UTgetRampExtensions(), "x/y.bramp", 1},
        {UTgetCaptureExtensions(), "arm.ocapt", 1},
        {UTgetClipExtensions(), "take.chan", 1},
        // The clip list holds hmv beside clip, bclip and chan: the file
        // chooser's clip kind reads this list and lets .hmv files in.
        {UTgetClipExtensions(), "take.HMV", 1},
        {UTgetClipExtensions(), "take.clip.bak", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        EXPECT_EQ(c.list->matchesFileName(c.path), c.want);
    }

    // Tails after every dot are tried: a.tar.gz offers tar.gz and gz.
    UT_ExtensionList archives;
    EXPECT_EQ(archives.add("tar.gz"), 1);
    EXPECT_EQ(archives.matchesFileName("a.tar.gz"), 1);
    EXPECT_EQ(archives.add("gz"), 2);
    EXPECT_EQ(archives.get(2), nullptr);
}

TEST(UT_ExtensionListTest, AudioTable)
{
    EXPECT_STREQ(UTgetAudioExtension(0), ".aiff");
    EXPECT_STREQ(UTgetAudioExtension(1), ".wav");
    EXPECT_EQ(UTgetAudioExtension(2), nullptr);
    EXPECT_EQ(UTgetAudioExtension(-1), nullptr);
    EXPECT_EQ(UTgetAudioExtension(50), nullptr);
    EXPECT_EQ(UTgetAudioFormat(0), 2);
    EXPECT_EQ(UTgetAudioFormat(1), 4);
}
