#include "img/IMG_Glimra.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvTestSupport.h"
#include "img/IMG_File.h"

namespace {

// Writes an image of byte pixels in the given model to a string.
std::string encode(int width, int height, int model,
                   const std::vector<uint8_t> &pixels)
{
    std::ostringstream *out = new std::ostringstream;
    IMG_Stat stat(width, height, IMG_BYTE, model);
    IMG_File *file = IMGcreateStream(out, &stat, 0, IMGinstallGlimraFormat(), 0);
    EXPECT_NE(nullptr, file);
    if (!file) {
        delete out;
        return "";
    }
    const int bpp = IMGbytesPerPixel(IMG_BYTE, model);
    for (int y = 0; y < height; y++)
        EXPECT_TRUE(file->writeLine(y, pixels.data() + size_t(y) * width * bpp));
    EXPECT_EQ(1, file->close());
    delete file;
    std::string s = out->str();
    delete out;
    return s;
}

IMG_File *openBytes(const std::string &bytes, int model = IMG_MODEL_UNKNOWN)
{
    return IMGopenStream(new std::istringstream(bytes), 0, 0, 1, 0, 0, model,
                         0, 0, 1);
}

std::vector<uint8_t> decode(const std::string &bytes, int model, int *w,
                            int *h)
{
    IMG_File *file = openBytes(bytes, model);
    EXPECT_NE(nullptr, file);
    if (!file)
        return {};
    *w = file->getStat().width;
    *h = file->getStat().height;
    std::vector<uint8_t> pixels(size_t(*w) * *h * 4);
    EXPECT_EQ(1, file->readImage(pixels.data(), 0, 0));
    file->close();
    delete file;
    return pixels;
}

std::string header(int width, int height, unsigned magic, int encoding)
{
    std::string h(2048, '\0');
    auto put16 = [&h](int at, unsigned v) {
        h[size_t(at)] = char(v & 0xFF);
        h[size_t(at) + 1] = char(v >> 8);
    };
    put16(0, magic & 0xFFFF);
    put16(2, magic >> 16);
    put16(4, 1);
    std::memcpy(&h[134], "R8G8B8A8", 8);
    put16(460, unsigned(height));
    put16(462, unsigned(width));
    put16(464, unsigned(height));
    put16(466, unsigned(width));
    put16(468, 15);
    put16(470, unsigned(encoding));
    put16(472, 1024);
    put16(512, 2048);
    return h;
}

} // namespace

// A one-pixel line is one run packet, as these golden bytes have it. The
// size rule alone (groups give up once they outgrow the raw pixels) would
// write it as a literal, 5 bytes of group against 4 of pixel: the first
// group is always kept, and longer lines still follow the size rule.
TEST(IMG_GlimraTest, OnePixelGoldenBytes)
{
    const std::string bytes = encode(1, 1, IMG_ABGR, {10, 20, 30, 40});
    ASSERT_EQ(2048u + 1024u, bytes.size());
    EXPECT_EQ(header(1, 1, 0xE8EB, 0), bytes.substr(0, 2048));
    std::string block(1024, '\0');
    const unsigned char packet[] = {0x00, 0x20, 0, 10, 20, 30, 40, 0, 0};
    std::memcpy(&block[0], packet, sizeof packet);
    EXPECT_EQ(block, bytes.substr(2048));
}

TEST(IMG_GlimraTest, RunsOf256And44)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < 300; i++)
        px.insert(px.end(), {1, 2, 3, 4});
    const std::string bytes = encode(300, 1, IMG_ABGR, px);
    ASSERT_EQ(3072u, bytes.size());
    const unsigned char expect[] = {0x01, 0x20, 0xFF, 1, 2, 3, 4,
                                    0x2B, 1,    2,    3, 4, 0, 0};
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(expect),
                          sizeof expect),
              bytes.substr(2048, sizeof expect));
}

TEST(IMG_GlimraTest, LiteralLinesAndBlockSplit)
{
    // Four different pixels: groups would take 20 bytes, literals 16.
    const std::string small =
        encode(4, 1, IMG_ABGR, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(char(0x03), small[2048]);
    EXPECT_EQ(char(0x10), small[2049]);
    EXPECT_EQ(char(1), small[2050]);
    EXPECT_EQ(char(4), small[2062]);

    // 300 different pixels: 255 fit the first block (1020 bytes and the
    // end word), the other 45 start the next one.
    std::vector<uint8_t> px;
    for (int i = 0; i < 600; i++)
        px.insert(px.end(), {uint8_t(i), uint8_t(i >> 8), 7, 9});
    const std::string bytes = encode(300, 2, IMG_ABGR, px);
    EXPECT_EQ(char(0xFE), bytes[2048]);
    EXPECT_EQ(char(0x10), bytes[2049]);
    EXPECT_EQ(char(0), bytes[2048 + 1022]);
    EXPECT_EQ(char(0), bytes[2048 + 1023]);
    EXPECT_EQ(char(0x2C), bytes[3072]);
    EXPECT_EQ(char(0x10), bytes[3073]);
    int w = 0, h = 0;
    EXPECT_EQ(px, decode(bytes, IMG_ABGR, &w, &h));
    EXPECT_EQ(300, w);
    EXPECT_EQ(2, h);
}

// Lines of every kind (one colour, short runs, noise, runs that give up
// half way) written byte for byte as the transcription of the layout in
// tests/img/glimra_ref.py writes them: packets split across blocks, lines
// continuing in the next block, the last block ended after the top line.
// One-pixel lines are one run each.
TEST(IMG_GlimraTest, FileMatchesTheLayoutTranscription)
{
    const struct {
        int w, h;
    } sizes[] = {{700, 9}, {1, 1}, {1, 5}, {2, 4}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        const int w = size.w, h = size.h;
        std::vector<uint8_t> px;
        unsigned noise = 12345;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                noise = noise * 1103515245u + 12345u;
                const uint8_t r = uint8_t(noise >> 16);
                switch (y % 4) {
                case 0: px.insert(px.end(), {9, 8, 7, 6}); break;
                case 1: px.insert(px.end(), {uint8_t(x / 3), 1, 2, uint8_t(y)}); break;
                case 2: px.insert(px.end(), {r, uint8_t(r ^ 0x5a), 3, 4}); break;
                default: px.insert(px.end(), {uint8_t(x < 350 ? 0 : r), 5, 5, 5}); break;
                }
            }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("in.raw"),
                                      std::string(px.begin(), px.end())));
        ASSERT_EQ(0, kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                        "/tests/img/glimra_ref.py' " + std::to_string(w) +
                                        " " + std::to_string(h) + " '" + dir.file("in.raw") +
                                        "' '" + dir.file("ref.pic") + "'"));
        std::string expect;
        ASSERT_TRUE(kvtest::readFile(dir.file("ref.pic"), expect));
        const std::string ours = encode(w, h, IMG_ABGR, px);
        ASSERT_EQ(expect.size(), ours.size());
        for (size_t i = 0; i < ours.size(); i++)
            if (ours[i] != expect[i]) {
                ADD_FAILURE() << "first difference at byte " << i;
                break;
            }
    }
}

TEST(IMG_GlimraTest, RoundTripIsBitIdentical)
{
    for (int model : {IMG_ABGR, IMG_RGBA}) {
        SCOPED_TRACE(model);
        const imgtest::Pnm p = imgtest::pattern(517, 33, 4, 255);
        std::vector<uint8_t> px(p.pixels.begin(), p.pixels.end());
        // Some runs among the noise.
        for (int i = 0; i < 517 * 4 * 5; i++)
            px[size_t(i) + 517 * 4 * 10] = uint8_t(i % 4 * 60);
        const std::string bytes = encode(517, 33, model, px);
        int w = 0, h = 0;
        EXPECT_EQ(px, decode(bytes, model, &w, &h));
        // A second write of the decoded image gives the same file.
        EXPECT_EQ(bytes, encode(517, 33, model, decode(bytes, model, &w, &h)));
    }
    // rgba written, abgr read: each pixel's bytes reversed.
    const std::string bytes = encode(1, 1, IMG_RGBA, {1, 2, 3, 4});
    int w, h;
    EXPECT_EQ((std::vector<uint8_t>{4, 3, 2, 1}),
              decode(bytes, IMG_ABGR, &w, &h));
}

TEST(IMG_GlimraTest, RawLinesAndMagics)
{
    std::string raw = header(2, 2, 0xE880, 2);
    raw += std::string("\x01\x02\x03\x04\x05\x06\x07\x08"
                       "\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10",
                       16);
    int w, h;
    std::vector<uint8_t> px = decode(raw, IMG_ABGR, &w, &h);
    ASSERT_EQ(16u, px.size());
    EXPECT_EQ(1, px[0]);
    EXPECT_EQ(16, px[15]);

    // Recognised by the first two bytes, refused by all four.
    std::string bad = header(2, 2, 0x0001E8EB, 2) + std::string(16, '\0');
    EXPECT_NE(nullptr, IMGfindFormatByMagic(0x0001E8EB));
    EXPECT_EQ(nullptr, openBytes(bad));

    // The data offset must lie after the header. Sides must also be
    // positive: a negative side read from the signed words would size the
    // caller's picture with a negative count, and a line of no pixels can
    // never be read (every packet carries at least one).
    std::string negative = header(-3, 2, 0xE8EB, 2) + std::string(64, '\0');
    EXPECT_EQ(nullptr, openBytes(negative));
    // A header that promises more lines than the file can hold is refused
    // at open: otherwise a few bytes from outside would have the caller
    // allocate a picture of the promised size (here 8192 x 32767 x 4
    // bytes) before the first line read fails. The fewest bytes a line
    // takes: four a pixel raw, one packet word and a group per 256 pixels
    // packed.
    for (int encoding : {2, 0})
    {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(nullptr,
                  openBytes(header(8192, 32767, 0xE8EB, encoding) + std::string(4096, '\0')));
    }
    std::string offset = header(1, 1, 0xE8EB, 2);
    offset[512] = 4;
    offset[513] = 0;
    EXPECT_EQ(nullptr, openBytes(offset));
}

TEST(IMG_GlimraTest, LinesInOrderAndOverruns)
{
    const std::string bytes = encode(3, 2, IMG_ABGR, std::vector<uint8_t>(24, 5));
    IMG_File *file = openBytes(bytes);
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> line(12);
    imgtest::clearErrors();
    EXPECT_EQ(0, file->readLine(1, line.data()));
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_READ_LINE));
    EXPECT_EQ(1, file->readLine(0, line.data()));
    delete file;

    // A run group that carries the line past its width is reported on the
    // error stream with the pixel count including that group and the width,
    // and nothing lands past the width. The line then fails outright rather
    // than answering the pixels stored before the group: the file layer
    // takes any non-zero answer for a whole line, so a short count would
    // hand the caller a line whose tail was never read as a good one.
    std::string over = header(3, 1, 0xE8EB, 0);
    const unsigned char packet[] = {0x01, 0x20, 0x01, 1, 2, 3, 4, 0x03, 5, 6, 7, 8};
    over += std::string(reinterpret_cast<const char *>(packet), sizeof packet);
    file = openBytes(over);
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> guarded(16, 0xEE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, file->readLine(0, guarded.data()));
    // The file layer's own report of the failed line follows it.
    EXPECT_EQ(0u, testing::internal::GetCapturedStderr().rfind("overrun: 6 3\r\n", 0));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}),
              std::vector<uint8_t>(guarded.begin(), guarded.begin() + 8));
    EXPECT_EQ(std::vector<uint8_t>(8, 0xEE),
              std::vector<uint8_t>(guarded.begin() + 8, guarded.end()));
    delete file;

    // So does a literal packet, and an unknown packet type.
    for (unsigned char first : {0x04, 0x00}) {
        std::string lit = header(3, 1, 0xE8EB, 0);
        const unsigned char p2[] = {first, (unsigned char)(first ? 0x10 : 0x30)};
        lit += std::string(reinterpret_cast<const char *>(p2), 2) +
               std::string(40, '\x11');
        file = openBytes(lit);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(0, file->readLine(0, line.data()));
        delete file;
    }
}

// An image closed before its top line is written leaves a file with no
// pixels for its last block (that block is never written). Closing it
// answers a failure rather than success, so that the caller does not take
// the truncated file for a good one.
TEST(IMG_GlimraTest, IncompleteImageFailsToClose)
{
    std::ostringstream out;
    IMG_Stat stat(2, 3, IMG_BYTE, IMG_ABGR);
    IMG_File *file = IMGcreateStream(&out, &stat, 0, IMGinstallGlimraFormat(), 0);
    ASSERT_NE(nullptr, file);
    const uint8_t px[8] = {};
    EXPECT_TRUE(file->writeLine(0, px));
    EXPECT_FALSE(file->writeLine(2, px)); // out of order
    imgtest::clearErrors();
    EXPECT_EQ(0, file->close());
    EXPECT_TRUE(imgtest::hasError(IMG_ERR_CLOSE));
    delete file;
}
