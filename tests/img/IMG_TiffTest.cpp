#include "img/IMG_Tiff.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Open.h"
#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvSavedEnv.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"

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

// Pillow's picture of a file converted to mode ("L" or "RGB"), as netpbm.
bool readPillow(const kvtest::ScratchDir &dir, const std::string &path,
                const char *mode, Pnm &out)
{
    const std::string pnm = dir.file("pillow.pnm");
    const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; "
                            "Image.open('" + path + "').convert('" + mode +
                            "').save('" + pnm + "', 'PPM')\"";
    return kvtest::runCommand(cmd) == 0 && imgtest::readPnm(pnm, out);
}

// The largest difference of two pictures of the same size, or -1.
int worstDifference(const Pnm &a, const Pnm &b)
{
    if (a.width != b.width || a.height != b.height ||
        a.pixels.size() != b.pixels.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        worst = d > worst ? d : worst;
    }
    return worst;
}

// A little-endian TIFF of one directory whose entries are all single
// SHORT or LONG values, followed by data bytes (at offset 8 + 2 + 12 *
// entries + 4).
struct TiffEntry {
    uint16_t tag, type;
    uint32_t value;
};

std::string tiffBytes(const std::vector<TiffEntry> &entries,
                      const std::string &data)
{
    std::string b = "II*";
    auto put = [&b](uint64_t v, int n) {
        for (int i = 0; i < n; i++)
            b.push_back(char((v >> (8 * i)) & 0xFF));
    };
    b.push_back(0);
    put(8, 4);
    put(entries.size(), 2);
    for (const TiffEntry &e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(1, 4);
        put(e.value, 4);
    }
    put(0, 4);
    return b + data;
}

uint32_t tiffDataOffset(size_t entries)
{
    return uint32_t(8 + 2 + 12 * entries + 4);
}

// Every sample of a one-channel file of the given type, top line first.
template <class T>
bool readSamples(const std::string &path, int type, std::vector<T> &out)
{
    std::unique_ptr<IMG_File> file(IMGopenFile(path.c_str()));
    if (!file || file->getStat().type != type ||
        file->getStat().model != IMG_SINGLE_CHAN)
        return false;
    out.assign(size_t(file->getStat().width) * file->getStat().height, T());
    return file->readImage(out.data(), 1, 0) == 1;
}

// Runs a command line in which {d} stands for the scratch folder.
int runIn(const kvtest::ScratchDir &dir, std::string cmd)
{
    for (size_t at; (at = cmd.find("{d}")) != std::string::npos;)
        cmd.replace(at, 3, dir.path());
    return kvtest::runCommand(cmd);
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
        {"tiles wider than the image", "tiffcp -t -w 48 -l 16 {d}/a.tif {d}/c2.tif",
         "c2.tif", 8, false, "Tile Width: 48"},
        {"tiles as wide as the image",
         im + " {d}/rgb.ppm -crop 32x29+0+0 +repage -compress none "
              "{d}/narrow.tif && tiffcp -t -w 32 -l 16 {d}/narrow.tif "
              "{d}/c3.tif",
         "c3.tif", 8, false, "Tile Width: 32"},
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
        ASSERT_EQ(0, runIn(dir, c.make));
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

// Grey without a SamplesPerPixel tag, min-is-white, bilevel, CMYK, YCbCr,
// CIE L*a*b* and short palette indices, from Pillow, ImageMagick and the
// libtiff tools, read as Pillow reads them (L*a*b*, which Pillow does not
// turn into RGB, as libtiff's own tiff2rgba does).
TEST_F(IMG_TiffTest, PhotometricKindsReadAsPillowReadsThem)
{
    const Pnm rgb = imgtest::pattern(45, 29, 3, 255);
    const Pnm gray = imgtest::pattern(45, 29, 1, 255);
    ASSERT_TRUE(imgtest::writePnm(dir.file("rgb.ppm"), rgb));
    ASSERT_TRUE(imgtest::writePnm(dir.file("gray.pgm"), gray));
    const std::string im = imgtest::convertTool();
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; ";
    struct Case {
        const char *what;
        std::string make; // {d} is the scratch folder
        const char *file;
        const char *reference; // the file Pillow reads
        bool gray;
        int tolerance;
        const char *expectInfo;
    } cases[] = {
        {"grey without SamplesPerPixel",
         pil + "Image.open('{d}/gray.pgm').save('{d}/a.tif')\"", "a.tif",
         "a.tif", true, 0, "min-is-black"},
        {"min-is-white", "tiffcp {d}/a.tif {d}/b.tif && tiffset -s 262 0 {d}/b.tif",
         "b.tif", "b.tif", true, 0, "min-is-white"},
        {"bilevel", pil + "Image.open('{d}/gray.pgm').convert('1').save('{d}/c.tif')\"",
         "c.tif", "c.tif", true, 0, "min-is-black"},
        {"CMYK with black", im + " {d}/rgb.ppm -colorspace CMYK {d}/d.tif", "d.tif",
         "d.tif", false, 1, "separated"},
        // Pillow does not read the YCbCr files it writes: against the
        // picture they were made from.
        {"YCbCr", pil + "Image.open('{d}/rgb.ppm').convert('YCbCr').save('{d}/e.tif')\"",
         "e.tif", "rgb.ppm", false, 3, "YCbCr"},
        {"YCbCr in JPEG",
         pil + "Image.open('{d}/rgb.ppm').save('{d}/plain.tif')\" && "
               "tiffcp -c jpeg -r 16 {d}/plain.tif {d}/f.tif",
         "f.tif", "f.tif", false, 3, "YCbCr"},
        {"CIE L*a*b*",
         pil + "Image.open('{d}/rgb.ppm').convert('LAB').save('{d}/g.tif')\" && "
               "tiff2rgba -n {d}/g.tif {d}/g-rgb.tif",
         "g.tif", "g-rgb.tif", false, 0, "CIE L*a*b*"},
        {"4-bit palette", im + " {d}/rgb.ppm -colors 12 -type Palette -depth 4 {d}/h.tif",
         "h.tif", "h.tif", false, 1, "Bits/Sample: 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, runIn(dir, c.make));
        const std::string path = dir.file(c.file);
        const std::string info = tiffinfo(path);
        EXPECT_NE(std::string::npos, info.find(c.expectInfo)) << info;
        Pnm theirs, ours;
        ASSERT_TRUE(readPillow(dir, dir.file(c.reference), c.gray ? "L" : "RGB",
                               theirs));
        ASSERT_TRUE(readOurs(path, IMG_BYTE, c.gray ? IMG_SINGLE_CHAN : IMG_RGB,
                             ours));
        const int worst = worstDifference(theirs, ours);
        EXPECT_GE(worst, 0);
        EXPECT_LE(worst, c.tolerance);
    }
    // Pillow leaves the sample count out for one sample, and the sample
    // size for one bit.
    EXPECT_EQ(std::string::npos, tiffinfo(dir.file("a.tif")).find("Samples/Pixel"));
    EXPECT_EQ(std::string::npos, tiffinfo(dir.file("c.tif")).find("Bits/Sample"));
    // Grey kinds keep one channel; min-is-white reads as the inverse of
    // the same samples stored min-is-black.
    Pnm black, white;
    ASSERT_TRUE(readOurs(dir.file("a.tif"), 0, IMG_MODEL_UNKNOWN, black));
    ASSERT_TRUE(readOurs(dir.file("b.tif"), 0, IMG_MODEL_UNKNOWN, white));
    EXPECT_EQ(1, black.channels);
    EXPECT_EQ(1, white.channels);
    ASSERT_EQ(black.pixels.size(), white.pixels.size());
    for (size_t i = 0; i < black.pixels.size(); i++)
        ASSERT_EQ(255 - black.pixels[i], white.pixels[i]) << i;
}

// The samples Pillow reads from a one-channel file, top line first.
bool pillowSamples(const kvtest::ScratchDir &dir, const std::string &path,
                   std::vector<int> &out)
{
    const std::string list = dir.file("samples.txt");
    std::string text;
    if (kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                           "open('" + list + "', 'w').write(' '.join(map(str, "
                           "Image.open('" + path + "').getdata())))\"") != 0 ||
        !kvtest::readFile(list, text))
        return false;
    out.clear();
    std::istringstream in(text);
    for (int v; in >> v;)
        out.push_back(v);
    return true;
}

// Without a SamplesPerPixel tag a file has one sample per pixel: grey
// files of every stored layout read as one channel, sample for sample as
// Pillow reads them. The file format gives absent tags their values;
// refusing such a file, or taking an absent BitsPerSample as 8, would turn
// away or misread files every other reader opens.
TEST_F(IMG_TiffTest, GreyWithoutSamplesPerPixel)
{
    enum : uint16_t { SHORT = 3, LONG = 4 };
    const uint32_t w = 7, h = 5;
    std::string bytes8, bytes16;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            bytes8.push_back(char((x * 37 + y * 11) % 256));
            const uint32_t v = (x * 9000 + y * 3001) % 65536;
            bytes16.push_back(char(v & 0xFF));
            bytes16.push_back(char(v >> 8));
        }
    // Width, length, bits, compression none, photometric, the strip (at
    // the data), rows per strip, its bytes, and a planar configuration.
    auto entries = [&](uint16_t bits, uint16_t photometric, uint32_t rows,
                       uint16_t planar) {
        std::vector<TiffEntry> e = {{256, LONG, w}, {257, LONG, h},
                                    {258, SHORT, bits}, {259, SHORT, 1},
                                    {262, SHORT, photometric}};
        const size_t count = e.size() + (planar ? 4 : 3);
        e.push_back({273, LONG, tiffDataOffset(count)});
        e.push_back({278, LONG, rows});
        e.push_back({279, LONG, w * h * bits / 8});
        if (planar)
            e.push_back({284, SHORT, planar});
        return e;
    };
    struct Case {
        const char *what;
        std::string file;
        int type;
    } cases[] = {
        {"8-bit", tiffBytes(entries(8, 1, h, 0), bytes8), IMG_BYTE},
        {"8-bit, min-is-white", tiffBytes(entries(8, 0, h, 0), bytes8), IMG_BYTE},
        {"16-bit", tiffBytes(entries(16, 1, h, 0), bytes16), IMG_SHORT},
        {"8-bit, planes separate", tiffBytes(entries(8, 1, h, 2), bytes8), IMG_BYTE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("nospp.tif");
        ASSERT_TRUE(kvtest::writeFile(path, c.file));
        ASSERT_EQ(std::string::npos, tiffinfo(path).find("Samples/Pixel"));
        std::vector<int> theirs;
        ASSERT_TRUE(pillowSamples(dir, path, theirs));
        ASSERT_EQ(size_t(w * h), theirs.size());
        std::vector<int> ours;
        if (c.type == IMG_SHORT) {
            std::vector<uint16_t> px;
            ASSERT_TRUE(readSamples(path, IMG_SHORT, px));
            ours.assign(px.begin(), px.end());
        } else {
            std::vector<uint8_t> px;
            ASSERT_TRUE(readSamples(path, IMG_BYTE, px));
            ours.assign(px.begin(), px.end());
        }
        EXPECT_EQ(theirs, ours);
    }
}

// A sample format other than unsigned, signed, void and float (here the
// complex formats 5 and 6) leaves the samples' type to their size: 8-bit
// byte, 16-bit short, 32-bit integer, each sample the stored value as it
// stands. ImageMagick reads the 16-bit file the same way; the 8-bit and
// 32-bit files are checked against the stored little-endian values.
TEST_F(IMG_TiffTest, OtherSampleFormatsTakeTheTypeFromTheBits)
{
    enum : uint16_t { SHORT = 3, LONG = 4 };
    const uint32_t w = 4, h = 2;
    struct Case {
        uint16_t format, bits;
        int type;
    } cases[] = {{5, 16, IMG_SHORT}, {5, 8, IMG_BYTE}, {6, 32, IMG_INT}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << ", " << c.bits << " bits");
        const uint32_t bytes = w * h * c.bits / 8;
        std::string data;
        for (uint32_t i = 0; i < bytes; i++)
            data.push_back(char((i * 7 + 3) % 256));
        std::vector<TiffEntry> e = {{256, LONG, w}, {257, LONG, h}, {258, SHORT, c.bits},
                                    {259, SHORT, 1}, {262, SHORT, 1}};
        e.push_back({273, LONG, tiffDataOffset(e.size() + 5)});
        e.push_back({277, SHORT, 1});
        e.push_back({278, LONG, h});
        e.push_back({279, LONG, bytes});
        e.push_back({339, SHORT, c.format});
        const std::string path = dir.file("other.tif");
        ASSERT_TRUE(kvtest::writeFile(path, tiffBytes(e, data)));
        // The stored values, top line first (the file is top-left).
        std::vector<uint32_t> stored;
        const uint32_t size = c.bits / 8;
        for (uint32_t i = 0; i < w * h; i++) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < size; k++)
                v |= uint32_t(uint8_t(data[i * size + k])) << (8 * k);
            stored.push_back(v);
        }
        std::vector<uint32_t> ours;
        if (c.type == IMG_SHORT) {
            std::vector<uint16_t> px;
            ASSERT_TRUE(readSamples(path, IMG_SHORT, px));
            ours.assign(px.begin(), px.end());
            Pnm theirs;
            ASSERT_TRUE(readTheirs(dir, path, 16, true, theirs));
            ASSERT_EQ(theirs.pixels.size(), stored.size());
            for (size_t i = 0; i < stored.size(); i++)
                EXPECT_EQ(uint32_t(theirs.pixels[i]), stored[i]) << i;
        } else if (c.type == IMG_BYTE) {
            std::vector<uint8_t> px;
            ASSERT_TRUE(readSamples(path, IMG_BYTE, px));
            ours.assign(px.begin(), px.end());
        } else {
            std::vector<uint32_t> px;
            ASSERT_TRUE(readSamples(path, IMG_INT, px));
            ours = px;
        }
        EXPECT_EQ(ours, stored);
    }
}

// 16-bit and float min-is-white are inverted over their own range.
TEST_F(IMG_TiffTest, DeepMinIsWhite)
{
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; ";
    ASSERT_EQ(0, kvtest::runCommand(
                     pil + "im = Image.new('I;16', (3, 2)); "
                           "im.putdata([0, 1, 300, 65535, 40000, 7]); "
                           "im.save('" + dir.file("s.tif") + "'); "
                           "f = Image.new('F', (3, 2)); "
                           "f.putdata([0.0, 0.25, 1.0, 0.5, 0.125, 0.75]); "
                           "f.save('" + dir.file("f.tif") + "')\" && "
                           "tiffset -s 262 0 " + dir.file("s.tif") +
                     " && tiffset -s 262 0 " + dir.file("f.tif")));
    std::vector<uint16_t> s;
    ASSERT_TRUE(readSamples(dir.file("s.tif"), IMG_SHORT, s));
    EXPECT_EQ((std::vector<uint16_t>{65535, 65534, 65235, 0, 25535, 65528}), s);
    std::vector<float> f;
    ASSERT_TRUE(readSamples(dir.file("f.tif"), IMG_FLOAT, f));
    EXPECT_EQ((std::vector<float>{1.0f, 0.75f, 0.0f, 0.5f, 0.875f, 0.25f}), f);
}

// A palette image whose colour map is missing, or too short for its
// indices, is refused with IMG error 1 naming the reason, where libtiff
// alone would read it as grey.
TEST_F(IMG_TiffTest, PalettesWithoutTheirFullMapAreRefused)
{
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; ";
    ASSERT_EQ(0, kvtest::runCommand(
                     pil + "im = Image.new('P', (4, 3), 3); "
                           "im.putpalette(list(range(256)) * 3); "
                           "im.save('" + dir.file("p.tif") + "')\""));
    ASSERT_NE(nullptr, std::unique_ptr<IMG_File>(
                           IMGopenFile(dir.file("p.tif").c_str()))
                           .get());
    // The map's entry keeps its tag with a third of its count, or is gone.
    const std::string shorten =
        "/usr/bin/python3 -c \"import struct, sys\n"
        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
        "d = struct.unpack_from('<I', b, 4)[0]\n"
        "for i in range(struct.unpack_from('<H', b, d)[0]):\n"
        "    e = d + 2 + 12 * i\n"
        "    if struct.unpack_from('<H', b, e)[0] == 320:\n"
        "        struct.pack_into('<I', b, e + 4, 256)\n"
        "open(sys.argv[2], 'wb').write(b)\" ";
    ASSERT_EQ(0, kvtest::runCommand(shorten + dir.file("p.tif") + " " +
                                    dir.file("short.tif")));
    ASSERT_EQ(0, kvtest::runCommand("tiffcp " + dir.file("p.tif") + " " +
                                    dir.file("none.tif") + " && tiffset -u 320 " +
                                    dir.file("none.tif")));
    for (const char *name : {"short.tif", "none.tif"}) {
        SCOPED_TRACE(name);
        imgtest::clearErrors();
        EXPECT_EQ(nullptr, IMGopenFile(dir.file(name).c_str()));
        const int at = UTfindError("IMG", IMG_ERR_UNRECOGNIZED);
        ASSERT_GE(at, 0);
        EXPECT_NE(std::string::npos,
                  std::string(UTgetErrorManager()->getError(at)->getArgument())
                      .find("colour map"));
    }
}

// The colour map belongs to palette images: a min-is-black file that also
// carries a ColorMap entry is read as the grey it says it is, as Pillow
// reads it. Expanding its values through the map would show colours that
// no other reader of the file shows (here every pixel red where they show
// the grey value 3).
TEST_F(IMG_TiffTest, AGreyFileWithAStrayColourMapReadsAsGrey)
{
    const std::string pil = "/usr/bin/python3 -c \"from PIL import Image; ";
    ASSERT_EQ(0, kvtest::runCommand(
                     pil + "im = Image.new('P', (4, 3), 3); "
                           "im.putpalette([255, 0, 0] * 256); "
                           "im.save('" + dir.file("p.tif") + "')\""));
    // Photometric 3 (palette) becomes 1 (min-is-black); the map stays.
    const std::string grey =
        "/usr/bin/python3 -c \"import struct, sys\n"
        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
        "d = struct.unpack_from('<I', b, 4)[0]\n"
        "for i in range(struct.unpack_from('<H', b, d)[0]):\n"
        "    e = d + 2 + 12 * i\n"
        "    if struct.unpack_from('<H', b, e)[0] == 262:\n"
        "        struct.pack_into('<H', b, e + 8, 1)\n"
        "open(sys.argv[2], 'wb').write(b)\" ";
    ASSERT_EQ(0, kvtest::runCommand(grey + dir.file("p.tif") + " " + dir.file("g.tif")));
    EXPECT_NE(std::string::npos, tiffinfo(dir.file("g.tif")).find("Color Map"));
    ASSERT_EQ(0, kvtest::runCommand(
                     pil + "im = Image.open('" + dir.file("g.tif") +
                     "'); assert im.mode == 'L' and im.getpixel((1, 1)) == 3\""));
    std::vector<unsigned char> samples;
    ASSERT_TRUE(readSamples(dir.file("g.tif"), IMG_BYTE, samples));
    ASSERT_EQ(samples.size(), 12u);
    for (size_t i = 0; i < samples.size(); i++)
        EXPECT_EQ(samples[i], 3) << i;
}

// Hostile headers: huge pictures whose strips or tiles the file cannot
// hold are refused at open, before any picture or band is sized for them.
TEST_F(IMG_TiffTest, DataTheFileCannotHoldIsRefusedBeforeAllocating)
{
    enum : uint16_t { SHORT = 3, LONG = 4 };
    // One 8192 x 8192 tile of float RGBA (1 GiB) in a 186-byte file.
    const std::vector<TiffEntry> tiled = {
        {256, LONG, 8192}, {257, LONG, 8192}, {258, SHORT, 32},
        {259, SHORT, 1},   {262, SHORT, 2},   {277, SHORT, 4},
        {284, SHORT, 1},   {322, LONG, 8192}, {323, LONG, 8192},
        {324, LONG, tiffDataOffset(13)},      {325, LONG, 1u << 30},
        {338, SHORT, 2},   {339, SHORT, 3}};
    // 8192 x 8192 of 16-bit grey in one strip (128 MiB) in 162 bytes.
    auto grey = [](uint32_t compression, uint32_t bytes) {
        return std::vector<TiffEntry>{
            {256, LONG, 8192}, {257, LONG, 8192}, {258, SHORT, 16},
            {259, SHORT, compression}, {262, SHORT, 1},
            {273, LONG, tiffDataOffset(8)}, {278, LONG, 8192},
            {279, LONG, bytes}};
    };
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a tile past the end", tiffBytes(tiled, std::string(16, '\0'))},
        {"a strip past the end", tiffBytes(grey(1, 8192u * 8192 * 2),
                                           std::string(52, '\0'))},
        {"an uncompressed strip too short",
         tiffBytes(grey(1, 52), std::string(52, '\0'))},
        {"a deflate strip too short for its rows",
         tiffBytes(grey(8, 52), std::string(52, '\0'))},
        {"a strip of no bytes", tiffBytes(grey(5, 0), std::string(52, '\0'))},
    };
    EXPECT_EQ(186u, cases[0].bytes.size());
    EXPECT_EQ(162u, cases[1].bytes.size());
    const long before = kvtest::peakResidentKiB();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("hostile.tif");
        ASSERT_TRUE(kvtest::writeFile(path, c.bytes));
        imgtest::clearErrors();
        EXPECT_EQ(nullptr, IMGopenFile(path.c_str()));
        EXPECT_TRUE(imgtest::hasError(IMG_ERR_UNRECOGNIZED));
        // A raster load fails without sizing the raster.
        IMG_Raster r;
        EXPECT_EQ(0, r.load(path.c_str(), 0, 1, 0));
        EXPECT_EQ(nullptr, r.getPixels());
    }
    EXPECT_LT(kvtest::peakResidentKiB() - before, 64 * 1024);
}

// The read budget counts the picture and the reader's buffers: a file
// whose read needs more is refused, one that fits is read.
TEST_F(IMG_TiffTest, ReadBudgetInBytes)
{
    const Pnm rgb = imgtest::pattern(64, 40, 3, 255);
    ASSERT_TRUE(imgtest::writePnm(dir.file("rgb.ppm"), rgb));
    ASSERT_EQ(0, kvtest::runCommand(std::string(imgtest::convertTool()) + " " +
                                    dir.file("rgb.ppm") + " -compress none " +
                                    dir.file("a.tif") + " && tiffcp -t -w 16 -l 16 " +
                                    dir.file("a.tif") + " " + dir.file("t.tif")));
    EXPECT_EQ(IMG_DEFAULT_READ_BUDGET, IMGgetReadBudget());
    const size_t picture = 64 * 40 * 3;
    struct Case {
        const char *file;
        unsigned long long budget;
        bool reads;
    } cases[] = {
        // The strip of a.tif holds the whole picture, and libtiff reads its
        // stored bytes whole too; the tiles of t.tif take a row of tiles
        // and one tile.
        {"t.tif", picture - 1, false},
        {"t.tif", 2 * picture, true},
        {"a.tif", 2 * picture, false},
        {"a.tif", 3 * picture, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.budget));
        const unsigned long long old = IMGsetReadBudget(c.budget);
        imgtest::clearErrors();
        Pnm ours;
        EXPECT_EQ(c.reads, readOurs(dir.file(c.file), IMG_BYTE, IMG_RGB, ours));
        IMGsetReadBudget(old);
        if (c.reads)
            EXPECT_TRUE(ours.pixels == rgb.pixels);
        else
            EXPECT_TRUE(imgtest::hasError(IMG_ERR_UNRECOGNIZED));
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

    // Sample counts other than 1, 3 and 4 are refused with the count:
    // grey with alpha from Pillow and CMYK with alpha from ImageMagick, as
    // tiffinfo counts their samples.
    struct Refused {
        const char *make;
        const char *file;
        const char *count;
    } refused[] = {
        {"/usr/bin/python3 -c \"from PIL import Image; "
         "Image.new('LA', (4, 4), (200, 128)).save('{d}/la.tif')\"",
         "la.tif", "2"},
        {"{im} {d}/rgb.ppm -colorspace CMYK -alpha set {d}/cmyka.tif", "cmyka.tif", "5"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.file);
        std::string make = r.make;
        const size_t im = make.find("{im}");
        if (im != std::string::npos)
            make.replace(im, 4, imgtest::convertTool());
        ASSERT_EQ(0, runIn(dir, make));
        const std::string path = dir.file(r.file);
        EXPECT_NE(std::string::npos,
                  tiffinfo(path).find(std::string("Samples/Pixel: ") + r.count));
        imgtest::clearErrors();
        file = IMGopenFile(path.c_str());
        EXPECT_EQ(nullptr, file);
        delete file;
        const int at = UTfindError("IMG", IMG_ERR_UNRECOGNIZED);
        ASSERT_GE(at, 0);
        EXPECT_NE(std::string::npos,
                  std::string(UTgetErrorManager()->getError(at)->getArgument())
                      .find(std::string(r.count) + " samples per pixel, not 1, 3 or 4"));
    }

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
          "Bits/Sample: 8", "Resolution: 1, 1 (unitless)", "Position: 0, 0",
          "Rows/Strip: 178"},
         8},
        // Rows per strip: 16384 over the bytes of one line (23 pixels).
        {"b.tif16", 0, 0, {"Bits/Sample: 16", "Samples/Pixel: 4", "Rows/Strip: 89"}, 16},
        {"c.tif3", 0, 0, {"Samples/Pixel: 3", "Rows/Strip: 237"}, 8},
        {"d.tif", "compression", "none", {"Compression Scheme: None"}, 8},
        {"e.tif", "depth", "float",
         {"Bits/Sample: 32", "Sample Format: IEEE floating point", "Rows/Strip: 44"}, 0},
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
        // The date is the local time as "YYYY:MM:DD HH:MM:SS", and the
        // host is the machine's name, as Python's socket module gives it.
        const size_t at = info.find("DateTime: ");
        ASSERT_NE(std::string::npos, at) << info;
        const std::string stamp = info.substr(at + 10, 19);
        EXPECT_EQ(0, kvtest::runCommand("/usr/bin/python3 -c \"import sys, time; "
                                        "t = time.mktime(time.strptime(sys.argv[1], "
                                        "'%Y:%m:%d %H:%M:%S')); "
                                        "sys.exit(abs(time.time() - t) > 120)\" '" +
                                        stamp + "'"))
            << stamp;
        std::string host;
        kvtest::runCommand("/usr/bin/python3 -c \"import socket; "
                           "print(socket.gethostname(), end='')\"",
                           &host);
        EXPECT_NE(std::string::npos, info.find("HostComputer: " + host + "\n")) << info;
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

// A one-channel image is written as min-is-black grey, not as RGB: an RGB
// file of one sample per pixel is refused by libtiff's own tools ("can not
// handle RGB image with Color channels=1") and by the other readers, so
// the written picture could not be read back anywhere.
TEST_F(IMG_TiffTest, OneChannelFilesAreWrittenAsGrey)
{
    const Pnm p = imgtest::pattern(9, 5, 1, 255);
    std::vector<uint8_t> grey;
    for (int y = p.height - 1; y >= 0; y--) // bottom line first
        for (int x = 0; x < p.width; x++)
            grey.push_back(uint8_t(p.at(x, y, 0)));
    const std::string path = dir.file("g.tif");
    IMG_Stat stat(p.width, p.height, IMG_BYTE, IMG_SINGLE_CHAN);
    IMG_File *file = IMGcreateFile(path.c_str(), &stat);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1, file->writeImage(grey.data(), 0, 0));
    EXPECT_EQ(1, file->close());
    delete file;
    const std::string info = tiffinfo(path);
    EXPECT_NE(std::string::npos, info.find("Photometric Interpretation: min-is-black")) << info;
    EXPECT_NE(std::string::npos, info.find("Samples/Pixel: 1")) << info;
    EXPECT_EQ(0, runIn(dir, "tiff2rgba {d}/g.tif {d}/g2.tif"));
    Pnm ours;
    ASSERT_TRUE(readOurs(path, IMG_BYTE, IMG_SINGLE_CHAN, ours));
    EXPECT_TRUE(p.pixels == ours.pixels);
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

// The login name and the host name go into the files the user writes; a
// file synth content writes (into its scratch folder, where it may read it
// back) carries neither, and the other tags as before.
TEST_F(IMG_TiffTest, ASynthsFileCarriesNoLoginOrHostName)
{
    kvtest::SavedEnv saved({"USER", "LOGNAME"});
    UTsetEnv("USER", "kvloginname");
    UTsetEnv("LOGNAME", "kvlogname");
    kvtest::ScratchDir scratch;
    const std::vector<uint8_t> rgba(4 * 3 * 2, 200);
    const IMG_Stat stat(3, 2, IMG_BYTE, IMG_RGBA);
    const struct {
        const char *who;
        VFS_Access access;
        const char *name;
        std::string path;
        bool named;
    } cases[] = {
        {"user", VFS_Access::trusted(), nullptr, dir.file("user.tif"), true},
        {"synth", VFS_Access::synth(scratch.path()), "mine.tif", scratch.file("mine.tif"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        std::unique_ptr<IMG_File> file(
            IMGcreateFile(c.access, c.name ? c.name : c.path.c_str(), &stat));
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(1, file->writeImage(rgba.data(), 0, 0));
        EXPECT_EQ(1, file->close());
        const std::string info = tiffinfo(c.path);
        EXPECT_NE(std::string::npos, info.find("Software: Kelvo V015")) << info;
        EXPECT_EQ(c.named, info.find("Artist: kvloginname") != std::string::npos) << info;
        EXPECT_EQ(c.named, info.find("HostComputer:") != std::string::npos) << info;
    }
}
