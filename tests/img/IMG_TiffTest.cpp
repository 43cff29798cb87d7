#include "img/IMG_Tiff.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvTestSupport.h"

using imgtest::Pnm;

namespace {

// Our image of a file in the given type and model, top line first.
bool readOurs(const std::string &path, int type, int model, Pnm &out)
{
    IMG_File *file = IMGopenFile(path.c_str(), 0, type, model);
    if (!file)
        return false;
    const IMG_Stat &st = file->getStat();
    out.width = st.width;
    out.height = st.height;
    out.channels = IMGchannelCount(st.model);
    out.maxval = st.type == IMG_SHORT ? 65535 : 255;
    const size_t n = size_t(st.width) * st.height * out.channels;
    bool ok;
    if (st.type == IMG_SHORT) {
        std::vector<uint16_t> px(n);
        ok = file->readImage(px.data(), 1, 0);
        out.pixels.assign(px.begin(), px.end());
    } else {
        std::vector<uint8_t> px(n);
        ok = file->readImage(px.data(), 1, 0);
        out.pixels.assign(px.begin(), px.end());
    }
    file->close();
    delete file;
    return ok;
}

// ImageMagick's picture of a file, upright, as 8-bit or 16-bit netpbm.
bool readTheirs(const kvtest::ScratchDir &dir, const std::string &path,
                int depth, bool gray, Pnm &out)
{
    const std::string pnm = dir.file("theirs.pnm");
    const std::string cmd = std::string(imgtest::convertTool()) + " " +
                            imgtest::quote(path) +
                            " -auto-orient -alpha off -depth " +
                            std::to_string(depth) + " " +
                            imgtest::quote((gray ? "pgm:" : "ppm:") + pnm);
    return kvtest::runCommand(cmd) == 0 && imgtest::readPnm(pnm, out);
}

std::string tiffinfo(const std::string &path)
{
    std::string out;
    kvtest::runCommand("tiffinfo " + imgtest::quote(path) + " 2>&1", &out);
    return out;
}

class IMG_TiffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!imgtest::haveTool(imgtest::convertTool()) ||
            !kvtest::haveProgram("tiffcp") || !kvtest::haveProgram("tiffinfo"))
            GTEST_SKIP() << "ImageMagick or the libtiff tools are missing";
    }
    kvtest::ScratchDir dir;
};

} // namespace

TEST_F(IMG_TiffTest, FilesOfOtherToolsReadAsImageMagickReadsThem)
{
    const Pnm rgb = imgtest::pattern(45, 29, 3, 255);
    const Pnm gray = imgtest::pattern(45, 29, 1, 255);
    const Pnm deep = imgtest::pattern(45, 29, 3, 65535);
    ASSERT_TRUE(imgtest::writePnm(dir.file("rgb.ppm"), rgb));
    ASSERT_TRUE(imgtest::writePnm(dir.file("gray.pgm"), gray));
    ASSERT_TRUE(imgtest::writePnm(dir.file("deep.ppm"), deep));
    const std::string im = imgtest::convertTool();
    struct Case {
        const char *what;
        std::string make; // {d} is the scratch folder
        const char *file;
        int depth;
        bool gray;
        const char *expectInfo; // a line tiffinfo shows for the file
    } cases[] = {
        {"strips", im + " {d}/rgb.ppm -compress none {d}/a.tif", "a.tif", 8,
         false, "Compression Scheme: None"},
        {"lzw strips of 3 rows", "tiffcp -c lzw -r 3 {d}/a.tif {d}/b.tif",
         "b.tif", 8, false, "Compression Scheme: LZW"},
        {"tiles", "tiffcp -t -w 16 -l 16 {d}/a.tif {d}/c.tif", "c.tif", 8,
         false, "Tile Width: 16"},
        {"separate planes", "tiffcp -p separate -r 5 {d}/a.tif {d}/d.tif",
         "d.tif", 8, false, "separate image planes"},
        {"gray", im + " {d}/gray.pgm -compress none {d}/e.tif", "e.tif", 8,
         true, "min-is-black"},
        {"palette", im + " {d}/rgb.ppm -colors 100 -type Palette {d}/f.tif",
         "f.tif", 8, false, "palette color"},
        {"16-bit", im + " {d}/deep.ppm -depth 16 {d}/g.tif", "g.tif", 16,
         false, "Bits/Sample: 16"},
        {"16-bit separate lzw",
         im + " {d}/g.tif -interlace plane -compress lzw {d}/h.tif", "h.tif",
         16, false, "separate image planes"},
        {"bottom-left orientation",
         im + " {d}/rgb.ppm -orient bottom-left {d}/i.tif", "i.tif", 8, false,
         "row 0 bottom"},
        {"pillow", "/usr/bin/python3 -c \"from PIL import Image; "
                   "Image.open('{d}/rgb.ppm').save('{d}/j.tif')\"",
         "j.tif", 8, false, "RGB color"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string cmd = c.make;
        for (size_t at; (at = cmd.find("{d}")) != std::string::npos;)
            cmd.replace(at, 3, dir.path());
        ASSERT_EQ(0, kvtest::runCommand(cmd));
        const std::string path = dir.file(c.file);
        EXPECT_NE(std::string::npos, tiffinfo(path).find(c.expectInfo));
        Pnm theirs, ours;
        if (std::string(c.what) == "palette") {
            // ImageMagick rounds 16-bit map entries its own way; Pillow
            // takes their high bytes, as this reader does.
            ASSERT_EQ(0, kvtest::runCommand(
                             "/usr/bin/python3 -c \"from PIL import Image; "
                             "Image.open('" + path + "').convert('RGB')"
                             ".save('" + dir.file("pal.ppm") + "')\""));
            ASSERT_TRUE(imgtest::readPnm(dir.file("pal.ppm"), theirs));
        } else {
            ASSERT_TRUE(readTheirs(dir, path, c.depth, c.gray, theirs));
        }
        const int type = c.depth == 16 ? IMG_SHORT : IMG_BYTE;
        ASSERT_TRUE(readOurs(path, type, c.gray ? IMG_SINGLE_CHAN : IMG_RGB,
                             ours));
        EXPECT_EQ(theirs.width, ours.width);
        EXPECT_EQ(theirs.height, ours.height);
        EXPECT_TRUE(theirs.pixels == ours.pixels);
    }
}

TEST_F(IMG_TiffTest, StoredLayouts)
{
    const Pnm rgb = imgtest::pattern(8, 4, 3, 255);
    ASSERT_TRUE(imgtest::writePnm(dir.file("rgb.ppm"), rgb));
    ASSERT_EQ(0, kvtest::runCommand(
                     std::string(imgtest::convertTool()) + " " +
                     dir.file("rgb.ppm") + " -alpha set -channel A -evaluate "
                                           "set 50% " + dir.file("a.tif")));
    IMG_File *file = IMGopenFile(dir.file("a.tif").c_str());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(IMG_RGBA, file->getStat().model);
    delete file;

    ASSERT_EQ(0, kvtest::runCommand(
                     "/usr/bin/python3 -c \"from PIL import Image; "
                     "Image.new('LA', (4, 4)).save('" +
                     dir.file("la.tif") + "')\""));
    imgtest::clearErrors();
    EXPECT_EQ(nullptr, IMGopenFile(dir.file("la.tif").c_str()));

    // A palette of 8-bit indices reads as byte rgb from the high bytes.
    ASSERT_EQ(0, kvtest::runCommand(std::string(imgtest::convertTool()) + " " +
                                    dir.file("rgb.ppm") +
                                    " -type Palette " + dir.file("p.tif")));
    file = IMGopenFile(dir.file("p.tif").c_str());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(IMG_BYTE, file->getStat().type);
    EXPECT_EQ(IMG_RGB, file->getStat().model);
    delete file;
}

TEST_F(IMG_TiffTest, WrittenFiles)
{
    const Pnm p = imgtest::pattern(23, 11, 3, 255);
    std::vector<uint8_t> rgba;
    for (int y = p.height - 1; y >= 0; y--) // bottom line first
        for (int x = 0; x < p.width; x++) {
            for (int c = 0; c < 3; c++)
                rgba.push_back(uint8_t(p.at(x, y, c)));
            rgba.push_back(255);
        }
    struct Case {
        const char *name;
        const char *option;
        const char *value;
        std::vector<std::string> info;
        int theirDepth;
    } cases[] = {
        {"a.tif", 0, 0,
         {"Orientation: row 0 bottom, col 0 lhs", "Software: Kelvo V015",
          "Photometric Interpretation: RGB color", "Compression Scheme: LZW",
          "Extra Samples: 1<assoc-alpha>", "Samples/Pixel: 4",
          "Bits/Sample: 8", "Resolution: 1, 1 (unitless)"},
         8},
        {"b.tif16", 0, 0, {"Bits/Sample: 16", "Samples/Pixel: 4"}, 16},
        {"c.tif3", 0, 0, {"Samples/Pixel: 3"}, 8},
        {"d.tif", "compression", "none", {"Compression Scheme: None"}, 8},
        {"e.tif", "depth", "float",
         {"Bits/Sample: 32", "Sample Format: IEEE floating point"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        IMG_Stat stat(p.width, p.height, IMG_BYTE, IMG_RGBA);
        IMG_File *file = 0;
        if (c.option) {
            // Options are set on the file object before it is opened.
            file = IMGinstallTiffFormat()->newFile();
            EXPECT_EQ(1, file->setOption(c.option, c.value));
            ASSERT_TRUE(file->openWrite(path.c_str(), &stat));
        } else {
            file = IMGcreateFile(path.c_str(), &stat);
        }
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(1, file->writeImage(rgba.data(), 0, 0));
        EXPECT_EQ(1, file->close());
        delete file;
        const std::string info = tiffinfo(path);
        for (const std::string &line : c.info) {
            EXPECT_NE(std::string::npos, info.find(line)) << line << "\n"
                                                          << info;
        }
        if (std::string(c.name) == "c.tif3") {
            EXPECT_EQ(std::string::npos, info.find("Extra Samples"));
        }
        if (c.theirDepth) {
            Pnm theirs;
            ASSERT_TRUE(readTheirs(dir, path, 8, false, theirs));
            EXPECT_TRUE(p.pixels == theirs.pixels);
        }
        // Read back: line 0 is the bottom line both ways.
        Pnm ours;
        ASSERT_TRUE(readOurs(path, IMG_BYTE, IMG_RGB, ours));
        EXPECT_TRUE(p.pixels == ours.pixels);
    }
}

TEST_F(IMG_TiffTest, Options)
{
    IMG_TiffFile f;
    EXPECT_EQ(1, f.setOption(0, "LZW"));
    EXPECT_EQ(5, f.getCompression());
    EXPECT_EQ(0, f.setOption(0, "lzw"));
    EXPECT_EQ(1, f.setOption(0, "none"));
    EXPECT_EQ(1, f.getCompression());
    EXPECT_EQ(1, f.setOption(1, "16"));
    EXPECT_EQ(IMG_SHORT, f.getDepth());
    EXPECT_EQ(0, f.setOption(1, "double"));
    EXPECT_EQ(IMG_SHORT, f.getDepth());
    EXPECT_EQ(0, f.setOption(2, "x"));
}
