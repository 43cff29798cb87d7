#include "img/IMG_Format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "tests/img/ImgTestUtil.h"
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
    // A name no internal format answers to is reported on the error stream,
    // the line ending in a carriage return and a line feed, and skipped.
    ASSERT_TRUE(kvtest::writeFile(dir.file("dso_fb/index"), "internal jpeg\ninternal tiff\n"));
    IMGresetFormatsForTest();
    testing::internal::CaptureStderr();
    const std::string got = names();
    EXPECT_EQ("Internal format jpeg not recognized\r\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("TIFF", got);
}

// A line longer than 511 characters is read in pieces of at most 511, each
// taken as a line of its own; a comment ends only the piece it is in.
TEST_F(IMG_FormatTest, LongIndexLinesAreReadInPieces)
{
    kvtest::ScratchDir dir;
    const std::string pad511(511, ' ');
    std::string glimraPadded = "internal glimra";
    glimraPadded.resize(511, ' ');
    std::string commentPadded = "# a comment";
    commentPadded.resize(511, ' ');
    struct Case {
        const char *what;
        std::string text;
        const char *expect;
    } cases[] = {
        {"words start the second piece", pad511 + "internal tiff\n", "TIFF"},
        {"two pieces, two lines", glimraPadded + "internal tiff\n", "GLIMRA TIFF"},
        {"a comment ends its piece", commentPadded + "internal tiff\n", "TIFF"},
        {"a word cut at 511", std::string(506, ' ') + "internal tiff\n",
         "GLIMRA TIFF JPEG Bitmap"},
    };
    ASSERT_EQ(0, SYSmkdir(dir.file("dso_fb").c_str()));
    UTsetEnv("KELVO_PATH", dir.path().c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kvtest::writeFile(dir.file("dso_fb/index"), c.text));
        IMGresetFormatsForTest();
        // The cut word of the last case names a library: nothing loads.
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.expect, names());
        testing::internal::GetCapturedStderr();
    }
}

// The stream is rewound to byte 0 before each format is asked, so a stream
// read to its end is still identified; too few bytes identify nothing.
TEST_F(IMG_FormatTest, StreamLookupRewindsBeforeEachFormat)
{
    struct Case {
        std::string bytes;
        const char *format; // null: none
    } cases[] = {
        {std::string("BM\x36\x00\x00\x00", 6), "Bitmap"},
        {std::string("II*\x00\x08\x00", 6), "TIFF"},
        {std::string("\x80\xe8\x00\x00", 4), "GLIMRA"},
        {std::string("BM", 2), 0},
        {std::string(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::istringstream in(c.bytes);
        in.seekg(0, std::ios::end);
        IMG_Format *f = IMGfindFormatByStream(in);
        if (!c.format) {
            EXPECT_EQ(nullptr, f);
        } else {
            ASSERT_NE(nullptr, f);
            EXPECT_STREQ(c.format, f->getFormatName());
        }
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
    // read (followed on, a chain of new names would recurse until the stack
    // overflowed).
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(kvtest::writeFile(
            dir.file("c" + std::to_string(i)),
            (i < 19 ? "include " + dir.file("c" + std::to_string(i + 1)) + "\n"
                    : std::string("internal tiff\n"))));
    IMGresetFormatsForTest();
    IMGreadFormatIndex(dir.file("c0").c_str());
    EXPECT_EQ("GLIMRA TIFF JPEG Bitmap", names());
}

namespace {

// One built-in format: its usual extension, its installer, and a command
// of the format's usual tool that prints "W H" of a file given after it
// (empty for GLIMRA, which only this program reads).
struct BuiltInFormat {
    const char *name;
    const char *ext;
    IMG_Format *(*install)();
    const char *tool;
};

const BuiltInFormat theBuiltIns[] = {
    {"GLIMRA", ".pic", IMGinstallGlimraFormat, ""},
    {"TIFF", ".tif", IMGinstallTiffFormat,
     "tiffinfo %s | sed -n 's/.*Image Width: \\([0-9]*\\) Image Length: \\([0-9]*\\).*/\\1 \\2/p'"},
    {"JPEG", ".jpg", IMGinstallJpegFormat,
     "djpeg -pnm %s | identify -format '%%w %%h' -"},
    {"Bitmap", ".bmp", IMGinstallBitmapFormat, "identify -format '%%w %%h' %s"},
};

// A picture of w x h whose pixels differ, so that a file of the wrong kind
// or size shows.
IMG_Raster picture(int w, int h)
{
    IMG_Raster r{short(w), short(h)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            r.getRaster()[y * w + x] = UT_RGBA{uint8_t(40 * x), uint8_t(50 * y), 90, 255};
    return r;
}

// "W H" of a file as the format's usual tool reads it.
std::string toolSize(const BuiltInFormat &f, const std::string &path)
{
    char command[512];
    std::snprintf(command, sizeof command, f.tool, imgtest::quote(path).c_str());
    std::string out;
    if (kvtest::runCommand(std::string(command) + " 2>/dev/null", &out) != 0)
        return "tool failed";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

// Whichever format a reader installed on its own first, the registry holds
// every built-in format, and a write takes the format its name gives: with
// the installers run in every order, each format is written right after a
// file of another format was read, and the format's usual tool reads it.
TEST_F(IMG_FormatTest, EveryFormatWrittenAfterReadingAnyOtherInAnyOrder)
{
    if (!kvtest::haveProgram("djpeg") || !kvtest::haveProgram("tiffinfo") ||
        !kvtest::haveProgram("identify"))
        GTEST_SKIP() << "djpeg, tiffinfo or identify missing";
    UTsetEnv("KELVO_PATH", "/nonexistent-kelvo-path");
    kvtest::ScratchDir dir;
    // One file of each format, written with the full registry.
    const IMG_Raster source = picture(7, 5);
    for (const BuiltInFormat &f : theBuiltIns)
        ASSERT_EQ(1, IMG_Raster(source).save(dir.file(std::string("src") + f.ext).c_str()))
            << f.name;
    std::vector<int> order = {0, 1, 2, 3};
    int writes = 0;
    do {
        IMGresetFormatsForTest();
        theBuiltIns[order[0]].install();
        for (size_t i = 0; i < order.size(); i++) {
            const BuiltInFormat &read = theBuiltIns[order[i]];
            const BuiltInFormat &write = theBuiltIns[order[(i + 1) % order.size()]];
            const std::string trace = std::string("read ") + read.name + ", write " +
                                      write.name + " after installing " +
                                      theBuiltIns[order[0]].name + " alone";
            SCOPED_TRACE(trace);
            IMG_Raster in(0, 0, 0);
            ASSERT_EQ(1, in.load(dir.file(std::string("src") + read.ext).c_str(), 2, 1, 0));
            ASSERT_EQ(7, in.getXres());
            ASSERT_EQ(5, in.getYres());
            const std::string out = dir.file("out" + std::to_string(writes++) + write.ext);
            ASSERT_EQ(1, in.save(out.c_str()));
            IMG_Format *written = nullptr;
            {
                std::ifstream file(out, std::ios::binary);
                written = IMGfindFormatByStream(file);
            }
            if (write.tool[0]) {
                EXPECT_EQ("7 5", toolSize(write, out));
            } else {
                ASSERT_NE(nullptr, written);
                EXPECT_STREQ("GLIMRA", written->getFormatName());
            }
        }
        EXPECT_EQ(4, IMGgetFormatCount());
    } while (std::next_permutation(order.begin(), order.end()));
}

// A file of one kind under another kind's name is read as what it is or
// refused with the image error; its bytes never drive the reader of the
// named kind past the file.
TEST_F(IMG_FormatTest, AFileUnderAnotherKindsNameIsReadAsItIsOrRefused)
{
    UTsetEnv("KELVO_PATH", "/nonexistent-kelvo-path");
    kvtest::ScratchDir dir;
    for (const BuiltInFormat &kind : theBuiltIns)
        for (const BuiltInFormat &named : theBuiltIns) {
            if (&kind == &named)
                continue;
            SCOPED_TRACE(std::string(kind.name) + " named " + named.ext);
            imgtest::clearErrors();
            const std::string path = dir.file(std::string("x") + kind.ext + named.ext);
            IMG_Stat stat(6, 4, IMG_BYTE, IMG_RGBA);
            IMG_File *file = IMGcreateFile(path.c_str(), &stat, 0, kind.install());
            ASSERT_NE(nullptr, file);
            std::vector<uint8_t> line(6 * 4, 77);
            for (int y = 0; y < 4; y++)
                ASSERT_GT(file->writeScanline(y, line.data()), 0);
            file->close();
            delete file;
            IMG_Raster back(0, 0, 0);
            if (back.load(path.c_str(), 2, 1, 0)) {
                EXPECT_EQ(6, back.getXres());
                EXPECT_EQ(4, back.getYres());
            }
        }
}
