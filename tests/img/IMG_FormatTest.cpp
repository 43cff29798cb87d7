#include "img/IMG_Format.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "tests/support/KvTestSupport.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

namespace {

class IMG_FormatTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Later tests see the default registry again.
        IMGresetFormatsForTest();
        UTunsetEnv("KELVO_PATH");
    }

    std::string names()
    {
        std::string s;
        for (int i = 0; i < IMGgetFormatCount(); i++)
            s += std::string(i ? " " : "") + IMGgetFormat(i)->getFormatName();
        return s;
    }
};

} // namespace

TEST_F(IMG_FormatTest, DefaultRegistry)
{
    IMGresetFormatsForTest();
    UTsetEnv("KELVO_PATH", "/nonexistent-kelvo-path");
    EXPECT_EQ("GLIMRA TIFF JPEG Bitmap", names());
    EXPECT_EQ(nullptr, IMGgetFormat(4));
    EXPECT_EQ(nullptr, IMGgetFormat(-1));
    EXPECT_STREQ("GLIMRA", IMGgetStreamFormat()->getFormatName());
    EXPECT_STREQ("Internal", IMGgetFormat(0)->getName());
}

TEST_F(IMG_FormatTest, FindByNameAndMagic)
{
    struct Case {
        const char *name;
        const char *format; // null: none
    } cases[] = {{"a.JPG", "JPEG"},   {"a.jpeg", "JPEG"}, {"photo.jpe", 0},
                 {"a.bmpx", 0},       {"x.bmp", "Bitmap"}, {"x.tif16", "TIFF"},
                 {"x.tif3", "TIFF"},  {"x.TIF", 0},       {"x.pic", "GLIMRA"},
                 {".tif", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IMG_Format *f = IMGfindFormat(c.name);
        if (!c.format) {
            EXPECT_EQ(nullptr, f);
        } else {
            ASSERT_NE(nullptr, f);
            EXPECT_STREQ(c.format, f->getFormatName());
        }
    }
    // Limits: the only extension match is answered even when the stat
    // exceeds it.
    IMG_Stat big(40000, 10, 1, 1);
    EXPECT_STREQ("Bitmap", IMGfindFormat("big.bmp", &big)->getFormatName());
    EXPECT_FALSE(IMGfindFormat("big.bmp")->isStatValid(&big));
    IMG_Stat edge(8192, 32767, 1, 1), over(8193, 10, 1, 1);
    IMG_Format *glimra = IMGfindFormat("x.pic");
    EXPECT_TRUE(glimra->isStatValid(&edge));
    EXPECT_FALSE(glimra->isStatValid(&over));

    EXPECT_STREQ("Bitmap", IMGfindFormatByMagic(0x12344D42)->getFormatName());
    EXPECT_STREQ("TIFF", IMGfindFormatByMagic(0x002A4949)->getFormatName());
    EXPECT_STREQ("GLIMRA", IMGfindFormatByMagic(0x0000E880)->getFormatName());
    EXPECT_EQ(nullptr, IMGfindFormatByMagic(0xE0FFD8FF)); // JPEG has none
}

TEST_F(IMG_FormatTest, Extensions)
{
    EXPECT_TRUE(IMGhasExtension(".bmp", ".bmp"));
    EXPECT_FALSE(IMGhasExtension("bmp", ".bmp"));
    EXPECT_FALSE(IMGhasExtension("a.BMP", ".bmp"));
    const char *const tif[] = {".tif", 0};
    EXPECT_FALSE(IMGhasAnyExtension(".tif", tif));
    EXPECT_TRUE(IMGhasAnyExtension("a.tif", tif));
}

TEST_F(IMG_FormatTest, IndexFile)
{
    kvtest::ScratchDir dir;
    struct Case {
        const char *text;
        const char *expect;
    } cases[] = {
        {"internal Glimra\ninternal TIFF\n", "GLIMRA TIFF"},
        {"# only TIFF\n  INTERNAL tiff # comment\n", "TIFF"},
        {"internal kelvo\n", "GLIMRA"},
        {"dso libfoo.so\nsomething else\n", "GLIMRA TIFF JPEG Bitmap"},
        {"internal jpeg\ninternal \"Bit map\"\n", "GLIMRA TIFF JPEG Bitmap"},
        {"", "GLIMRA TIFF JPEG Bitmap"},
    };
    ASSERT_EQ(0, SYSmkdir(dir.file("dso_fb").c_str()));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(kvtest::writeFile(dir.file("dso_fb/index"), c.text));
        IMGresetFormatsForTest();
        EXPECT_EQ(c.expect, names());
    }
}

TEST_F(IMG_FormatTest, IncludesStopAtCyclesAndDepth)
{
    kvtest::ScratchDir dir;
    // a includes b, b includes a: each is read once.
    ASSERT_TRUE(kvtest::writeFile(dir.file("a"), "include " + dir.file("b") +
                                                     "\ninternal tiff\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("b"), "include " + dir.file("a") +
                                                     "\ninternal glimra\n"));
    IMGresetFormatsForTest();
    IMGreadFormatIndex(dir.file("a").c_str());
    EXPECT_EQ("GLIMRA TIFF", names());

    // A file that includes itself forever is cut off.
    ASSERT_TRUE(kvtest::writeFile(dir.file("self"),
                                  "include " + dir.file("self") + "\n"));
    IMGresetFormatsForTest();
    IMGreadFormatIndex(dir.file("self").c_str());

    // A long chain stops at the nesting limit: the deepest files are not
    // read.
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(kvtest::writeFile(
            dir.file("c" + std::to_string(i)),
            (i < 19 ? "include " + dir.file("c" + std::to_string(i + 1)) + "\n"
                    : std::string("internal tiff\n"))));
    IMGresetFormatsForTest();
    IMGreadFormatIndex(dir.file("c0").c_str());
    EXPECT_EQ("GLIMRA TIFF JPEG Bitmap", names());
}
