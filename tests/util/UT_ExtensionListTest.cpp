/*
 * Checks the case-blind extension lists, both the process-wide ones returned by the getters and
 * lists built locally, plus the small audio table. A list stores extensions without their leading
 * '.', and file names are matched by trying the text after each dot of the last path part. The
 * process-wide lists are shared state: what one test adds stays there for the next.
 */
#include "util/UT_ExtensionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UT_ExtensionListTest, ListsAndMatching)
{
    UT_ExtensionList *images = UTgetImageExtensions();
    ASSERT_EQ(images, UTgetImageExtensions());
    EXPECT_EQ(images->count(), 6);
    // Dropping the dot and ignoring case makes this the stored "tif", so nothing is added. add()
    // answers the resulting count, here still 6; a real addition would also upset the exact
    // contents expected further down.
    EXPECT_EQ(images->add(".TIF"), 6);
    EXPECT_EQ(images->count(), 6);
    EXPECT_EQ(images->contains(".JpEg"), 1);
    EXPECT_EQ(images->contains(nullptr), 0);
    // Only one leading '.' is dropped.
    EXPECT_EQ(images->contains("..tif"), 0);

    // Directory dots do not count, so "dir.jpg/picture" fails, and a bare "tiff" has no dot to
    // start a tail. "model.bgeo.gz" offers "bgeo.gz" and "gz", neither of which is listed.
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

// Each process-wide list holds exactly its kind's extensions, in order and
// without a leading '.'.
TEST(UT_ExtensionListTest, ListsHoldTheirKindsExtensions)
{
    struct Case {
        const char *kind;
        UT_ExtensionList *list;
        std::vector<std::string> want;
    } cases[] = {
        {"images", UTgetImageExtensions(), {"pic", "tif", "tiff", "bmp", "jpeg", "jpg"}},
        {"ramps", UTgetRampExtensions(), {"ramp", "bramp"}},
        {"geometry", UTgetGeometryExtensions(), {"kvg", "geo", "bgeo"}},
        {"captures", UTgetCaptureExtensions(), {"ocapt"}},
        {"clips", UTgetClipExtensions(), {"clip", "bclip", "chan"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::string> got;
        // The loop must stop at count(): get() answers null there, and a std::string cannot be
        // built from null.
        for (int i = 0; i < c.list->count(); i++)
            got.push_back(c.list->get(i));
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(c.list->get(c.list->count()), nullptr);
    }
    EXPECT_EQ(UTgetClipExtensions()->matchesFileName("take.hmv"), 0);

    // A second '.' is kept as part of the extension.
    UT_ExtensionList list;
    EXPECT_EQ(list.add("..x"), 1);
    EXPECT_STREQ(list.get(0), ".x");
    // The tails of "a..x" are ".x" and "x", and the first equals the stored entry. "a.x" offers
    // only "x".
    EXPECT_EQ(list.matchesFileName("a..x"), 1);
    EXPECT_EQ(list.matchesFileName("a.x"), 0);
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
