#include "img/IMG_Bitmap.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvTestSupport.h"

using imgtest::Pnm;

namespace {

unsigned get32(const std::string &s, size_t at)
{
    return unsigned((unsigned char)s[at]) |
           unsigned((unsigned char)s[at + 1]) << 8 |
           unsigned((unsigned char)s[at + 2]) << 16 |
           unsigned((unsigned char)s[at + 3]) << 24;
}

void put32(std::string &s, size_t at, unsigned v)
{
    for (int i = 0; i < 4; i++)
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The image of a file as RGB, top row first (the netpbm order), through
// our reader.
bool readOurs(const std::string &path, Pnm &out)
{
    IMG_File *file = IMGopenFile(path.c_str(), 0, IMG_BYTE, IMG_RGB);
    if (!file)
        return false;
    const IMG_Stat &st = file->getStat();
    out.width = st.width;
    out.height = st.height;
    out.channels = 3;
    out.maxval = 255;
    std::vector<uint8_t> px(size_t(st.width) * st.height * 3);
    const bool ok = file->readImage(px.data(), 1, 0); // bottom line last
    file->close();
    delete file;
    out.pixels.assign(px.begin(), px.end());
    return ok;
}

// What ImageMagick reads from a file.
bool readTheirs(const kvtest::ScratchDir &dir, const std::string &path,
                Pnm &out)
{
    const std::string ppm = dir.file("theirs.ppm");
    if (kvtest::runCommand(std::string(imgtest::convertTool()) + " " +
                           imgtest::quote(path) + " -depth 8 " +
                           imgtest::quote("ppm:" + ppm)) != 0)
        return false;
    return imgtest::readPnm(ppm, out);
}

class IMG_BitmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!imgtest::haveTool(imgtest::convertTool()))
            GTEST_SKIP() << "ImageMagick is not installed";
    }
    kvtest::ScratchDir dir;
};

} // namespace

TEST_F(IMG_BitmapTest, WrittenLayout)
{
    const std::string path = dir.file("a.bmp");
    IMG_Stat stat(3, 2, IMG_BYTE, IMG_RGB);
    IMG_File *file = IMGcreateFile(path.c_str(), &stat);
    ASSERT_NE(nullptr, file);
    const uint8_t bottom[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t top[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_TRUE(file->writeLine(0, bottom));
    EXPECT_TRUE(file->writeLine(1, top));
    EXPECT_EQ(1, file->close());
    delete file;
    std::string bytes;
    ASSERT_TRUE(kvtest::readFile(path, bytes));
    ASSERT_EQ(78u, bytes.size());
    EXPECT_EQ("BM", bytes.substr(0, 2));
    EXPECT_EQ(78u, get32(bytes, 2));
    EXPECT_EQ(54u, get32(bytes, 10));
    EXPECT_EQ(40u, get32(bytes, 14));
    EXPECT_EQ(24u, get32(bytes, 34));
    EXPECT_EQ(2400u, get32(bytes, 38));
    // First row: the bottom line, blue green red, three zero bytes.
    const unsigned char row0[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(row0, bytes.data() + 54, 12));

    Pnm theirs;
    ASSERT_TRUE(readTheirs(dir, path, theirs));
    EXPECT_EQ(3, theirs.width);
    EXPECT_EQ(10u, theirs.at(0, 0, 0)); // top row first
    EXPECT_EQ(9u, theirs.at(2, 1, 2));

    // 4 x 1: no padding.
    IMG_Stat four(4, 1, IMG_BYTE, IMG_RGBA);
    file = IMGcreateFile(dir.file("b.bmp").c_str(), &four);
    ASSERT_NE(nullptr, file);
    const uint8_t rgba[16] = {};
    EXPECT_TRUE(file->writeLine(0, rgba));
    EXPECT_EQ(1, file->close());
    delete file;
    ASSERT_TRUE(kvtest::readFile(dir.file("b.bmp"), bytes));
    EXPECT_EQ(54u + 12u, bytes.size());
}

TEST_F(IMG_BitmapTest, RoundTripThroughImageMagick)
{
    const Pnm p = imgtest::pattern(37, 21, 3, 255);
    const std::string ppm = dir.file("p.ppm");
    ASSERT_TRUE(imgtest::writePnm(ppm, p));
    // Ours written, theirs read.
    IMG_Stat stat(p.width, p.height, IMG_BYTE, IMG_RGB);
    IMG_File *file = IMGcreateFile(dir.file("ours.bmp").c_str(), &stat);
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> px(p.pixels.begin(), p.pixels.end());
    EXPECT_EQ(1, file->writeImage(px.data(), 1, 0));
    EXPECT_EQ(1, file->close());
    delete file;
    Pnm theirs;
    ASSERT_TRUE(readTheirs(dir, dir.file("ours.bmp"), theirs));
    EXPECT_EQ(p.pixels, theirs.pixels);

    // Theirs written (every header size they make), ours read. A longer
    // information header is skipped whole: read as the 40-byte one, its
    // extra fields would be taken for the palette and shift every row.
    struct Case {
        const char *args;
        unsigned headerSize;
        int bits;
    } cases[] = {{"-compress none BMP3:", 40, 24},
                 {"-compress none BMP:", 124, 24},
                 {"-colors 200 -type Palette -compress none BMP3:", 40, 8},
                 {"-colors 60 -type Palette -compress none BMP:", 124, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = dir.file("theirs.bmp");
        ASSERT_EQ(0, kvtest::runCommand(std::string(imgtest::convertTool()) +
                                        " " + imgtest::quote(ppm) + " " +
                                        c.args + imgtest::quote(out)));
        std::string bytes;
        ASSERT_TRUE(kvtest::readFile(out, bytes));
        ASSERT_EQ(c.headerSize, get32(bytes, 14));
        ASSERT_EQ(unsigned(c.bits), get32(bytes, 28) & 0xFFFF);
        Pnm expect, ours;
        ASSERT_TRUE(readTheirs(dir, out, expect));
        ASSERT_TRUE(readOurs(out, ours));
        EXPECT_EQ(expect.pixels, ours.pixels);

        if (c.headerSize == 124) {
            // The same file with the 108-byte header of the previous
            // version: the four colour-profile words dropped.
            std::string v4 = bytes.substr(0, 14 + 108) + bytes.substr(14 + 124);
            put32(v4, 14, 108);
            put32(v4, 10, get32(bytes, 10) - 16);
            put32(v4, 2, unsigned(v4.size()));
            const std::string path4 = dir.file("v4.bmp");
            ASSERT_TRUE(kvtest::writeFile(path4, v4));
            Pnm theirs4, ours4;
            ASSERT_TRUE(readTheirs(dir, path4, theirs4));
            ASSERT_TRUE(readOurs(path4, ours4));
            EXPECT_EQ(expect.pixels, theirs4.pixels);
            EXPECT_EQ(expect.pixels, ours4.pixels);
        }
    }
}

TEST_F(IMG_BitmapTest, PillowFiles)
{
    const Pnm p = imgtest::pattern(19, 7, 3, 255);
    const std::string ppm = dir.file("p.ppm");
    ASSERT_TRUE(imgtest::writePnm(ppm, p));
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "im.save(sys.argv[2])\n"
        "im.convert('P', palette=Image.Palette.ADAPTIVE, colors=16)"
        ".save(sys.argv[3])\n"
        "im.convert('P', palette=Image.Palette.ADAPTIVE, colors=16)"
        ".convert('RGB').save(sys.argv[4])\n";
    ASSERT_TRUE(kvtest::writeFile(dir.file("s.py"), script));
    ASSERT_EQ(0, kvtest::runCommand("/usr/bin/python3 " + dir.file("s.py") +
                                    " " + ppm + " " + dir.file("rgb.bmp") +
                                    " " + dir.file("pal.bmp") + " " +
                                    dir.file("pal.ppm")));
    Pnm ours;
    ASSERT_TRUE(readOurs(dir.file("rgb.bmp"), ours));
    EXPECT_EQ(p.pixels, ours.pixels);
    Pnm palExpect, palOurs;
    ASSERT_TRUE(imgtest::readPnm(dir.file("pal.ppm"), palExpect));
    ASSERT_TRUE(readOurs(dir.file("pal.bmp"), palOurs));
    EXPECT_EQ(palExpect.pixels, palOurs.pixels);
}

namespace {

// A hand-made 8-bit file: colours-used entries of palette, then gap bytes
// before the rows.
std::string paletteFile(int width, int height, unsigned entries,
                        unsigned used, int gap)
{
    const int row = (width + 3) & ~3;
    std::string h(54, '\0');
    h[0] = 'B';
    h[1] = 'M';
    put32(h, 10, unsigned(54 + entries * 4 + gap));
    put32(h, 14, 40);
    put32(h, 18, unsigned(width));
    put32(h, 22, unsigned(height));
    h[26] = 1;
    h[28] = 8;
    put32(h, 46, used);
    std::string pal;
    for (unsigned i = 0; i < entries; i++) {
        pal.push_back(char(i));           // blue
        pal.push_back(char(255 - i));     // green
        pal.push_back(char(i * 2));       // red
        pal.push_back(0);
    }
    std::string rows;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < row; x++)
            rows.push_back(char(x < width ? (x + y) % int(entries) : 0));
    std::string f = h + pal + std::string(size_t(gap), '\x77') + rows;
    put32(f, 2, unsigned(f.size()));
    return f;
}

} // namespace

TEST_F(IMG_BitmapTest, PaletteSizesAndDataOffset)
{
    for (int gap : {0, 10}) {
        for (unsigned used : {0u, 16u}) {
            SCOPED_TRACE(std::to_string(gap) + " " + std::to_string(used));
            const unsigned entries = used ? used : 256;
            const std::string path = dir.file("pal.bmp");
            ASSERT_TRUE(kvtest::writeFile(
                path, paletteFile(5, 3, entries, used, gap)));
            Pnm ours, theirs;
            ASSERT_TRUE(readOurs(path, ours));
            ASSERT_TRUE(readTheirs(dir, path, theirs));
            EXPECT_EQ(theirs.pixels, ours.pixels);
            // Bottom-left pixel: index 0.
            EXPECT_EQ(0u, ours.at(0, 2, 0));
            EXPECT_EQ(255u, ours.at(0, 2, 1));
        }
    }
    // A data offset inside the palette, or one of 0, does not move the
    // rows: they follow the palette, and the image is the one of the same
    // file with a true offset.
    const std::string good = paletteFile(5, 3, 16, 16, 0);
    ASSERT_TRUE(kvtest::writeFile(dir.file("good.bmp"), good));
    Pnm expected;
    ASSERT_TRUE(readOurs(dir.file("good.bmp"), expected));
    for (unsigned offset : {60u, 0u}) {
        SCOPED_TRACE(offset);
        std::string odd = good;
        put32(odd, 10, offset);
        ASSERT_TRUE(kvtest::writeFile(dir.file("odd.bmp"), odd));
        Pnm ours;
        ASSERT_TRUE(readOurs(dir.file("odd.bmp"), ours));
        EXPECT_EQ(expected.pixels, ours.pixels);
    }
}

TEST_F(IMG_BitmapTest, RefusedHeaders)
{
    std::string base = paletteFile(4, 2, 16, 16, 0);
    struct Case {
        const char *what;
        size_t at;
        unsigned value;
        bool opens;
        size_t grow = 0; // bytes of pixels added at the end
    } cases[] = {{"32 bits", 28, 32, false},   {"4 bits", 28, 4, false},
                 {"RLE", 30, 1, false},        {"planes", 26, 2, false},
                 {"top-down", 22, unsigned(-2), false},
                 {"wide", 18, 16385, false},   {"too many colours", 46, 257, false},
                 // The header size field is not read: a 40-byte header
                 // that says 12 or 0 is read as 40.
                 {"header size 12", 14, 12, true},
                 {"header size 0", 14, 0, true},
                 // Refused at open, before a picture is sized for rows the
                 // file does not hold: a forged header would otherwise make
                 // every reader of the image allocate up to 16384 squared
                 // pixels for a file of a few bytes.
                 {"16384 wide without its pixels", 18, 16384, false},
                 {"16384 wide", 18, 16384, true, 2 * 16384}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = base;
        f.resize(f.size() + c.grow, '\0');
        if (c.at == 28 || c.at == 26)
            f[c.at] = char(c.value), f[c.at + 1] = char(c.value >> 8);
        else
            put32(f, c.at, c.value);
        IMG_File *file = IMGopenStream(new std::istringstream(f), 0,
                                       IMGinstallBitmapFormat(), 1, 0, 0,
                                       IMG_MODEL_UNKNOWN, 0, 0, 1);
        EXPECT_EQ(c.opens, file != nullptr);
        delete file;
        // The registry recognises it by its magic in every case.
        EXPECT_NE(nullptr, IMGfindFormatByMagic(get32(f, 0)));
    }
}

TEST_F(IMG_BitmapTest, MagicConsumedByDetection)
{
    const std::string f = paletteFile(7, 3, 16, 16, 4);
    auto read = [](IMG_File *file) {
        std::vector<uint8_t> px(7 * 3 * 3);
        EXPECT_NE(nullptr, file);
        if (file) {
            EXPECT_EQ(1, file->readImage(px.data(), 0, 0));
            delete file;
        }
        return px;
    };
    const std::vector<uint8_t> direct =
        read(IMGopenStream(new std::istringstream(f), 0,
                           IMGinstallBitmapFormat(), 1, 0, 0,
                           IMG_MODEL_UNKNOWN, 0, 0, 1));
    const std::vector<uint8_t> detected =
        read(IMGopenStream(new std::istringstream(f), 0, 0, 1, 0, 0,
                           IMG_MODEL_UNKNOWN, 0, 0, 1));
    EXPECT_EQ(direct, detected);
}

// The reader checks the "BM" itself, although the registry has matched it
// already when it picks the format by magic: a file named by its ".bmp"
// extension but of another format is then refused at once, and the file
// layer hands the stream on to the format its magic names, instead of the
// other format's bytes being read as a bitmap header.
TEST_F(IMG_BitmapTest, OpenWithoutTheMagicIsRefused)
{
    std::string f = paletteFile(4, 2, 16, 16, 0);
    f[0] = 'X';
    IMG_File *file = IMGopenStream(new std::istringstream(f), 0, IMGinstallBitmapFormat(), 1,
                                   0, 0, IMG_MODEL_UNKNOWN, 0, 0, 1);
    EXPECT_EQ(nullptr, file);
    delete file;
}

namespace {

// An output that takes every byte and fails when it is flushed, as a full
// disk does with a buffered file.
class FailingFlush : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char *, std::streamsize n) override { return n; }
    int sync() override { return -1; }
};

} // namespace

// Closing answers the flush: the file layer's close reports an output whose
// last bytes never reached it as failed, where answering success always
// would tell the caller a truncated file was saved.
TEST_F(IMG_BitmapTest, CloseReportsAFailedFlush)
{
    FailingFlush buf;
    IMG_Stat stat(2, 1, IMG_BYTE, IMG_BGR);
    IMG_File *file =
        IMGcreateStream(new std::ostream(&buf), &stat, 0, IMGinstallBitmapFormat(), 1);
    ASSERT_NE(nullptr, file);
    const uint8_t line[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(1, file->writeLine(0, line));
    const int reporting = IMGsetErrorReporting(0);
    EXPECT_EQ(0, file->close());
    IMGsetErrorReporting(reporting);
    delete file;
}
