#include "img/IMG_RasterIO.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "img/IMG_Install.h"
#include "img/IMG_Raster.h"
#include "tests/img/ImgTestUtil.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

using imgtest::Pnm;

namespace {

// A picture whose top quarter is red and the rest blue.
Pnm redTop(int width, int height)
{
    Pnm p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.maxval = 255;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const bool red = y < height / 4;
            p.pixels.insert(p.pixels.end(), {red ? 255u : 0u, 0u,
                                             red ? 0u : 255u});
        }
    return p;
}

// A GLIMRA file whose line y (bottom first) holds y in its red channel.
std::string numberedLines(const kvtest::ScratchDir &dir, int width,
                          int height)
{
    const std::string path = dir.file("lines.pic");
    IMG_Raster r{short(width), short(height)};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            r.getRaster()[y * width + x] =
                UT_RGBA{uint8_t(y), uint8_t(x), 7, 255};
    EXPECT_EQ(1, r.save(path.c_str()));
    return path;
}

class IMG_RasterIOTest : public ::testing::Test {
protected:
    void SetUp() override { imgtest::clearErrors(); }
    kvtest::ScratchDir dir;
};

struct FakeSource : IMG_RasterSource {
    std::string asked;
    IMG_Raster image{2, 2};
    float frame = -1;
    int findSource(const char *name) override
    {
        asked = name;
        return asked == "op:/comp/out" ? 7 : -1;
    }
    IMG_Raster *getRaster(int id, float f) override
    {
        frame = f;
        return id == 7 ? &image : nullptr;
    }
    IMG_Raster *getRaster(int id) override
    {
        return id == 7 ? &image : nullptr;
    }
};

} // namespace

TEST_F(IMG_RasterIOTest, LoadFitsIntoTheMaximumAndPutsTheTopLast)
{
    if (!kvtest::haveProgram("cjpeg"))
        GTEST_SKIP() << "cjpeg is not installed";
    struct Case {
        int width, height, expectW, expectH;
    } cases[] = {{640, 480, 100, 75}, {480, 640, 75, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(imgtest::writePnm(dir.file("in.ppm"),
                                      redTop(c.width, c.height)));
        const std::string jpg = dir.file("in.jpg");
        ASSERT_EQ(0, kvtest::runCommand("cjpeg -outfile " + jpg + " " +
                                        dir.file("in.ppm")));
        IMG_Raster r;
        ASSERT_EQ(1, r.load(jpg.c_str(), 1, 1, 100));
        ASSERT_EQ(c.expectW, r.getXres());
        ASSERT_EQ(c.expectH, r.getYres());
        const UT_RGBA top = r.getRaster()[(c.expectH - 1) * c.expectW];
        const UT_RGBA bottom = r.getRaster()[0];
        EXPECT_GT(top.r, 200);
        EXPECT_LT(top.b, 50);
        EXPECT_GT(bottom.b, 200);
        EXPECT_LT(bottom.r, 50);
        EXPECT_EQ(0, r.getLinesBelow());

        // Into a sized raster: resampled to its size.
        IMG_Raster sized(85, 66);
        ASSERT_EQ(1, sized.load(jpg.c_str(), 1, 1, 0));
        EXPECT_EQ(85, sized.getXres());
        EXPECT_EQ(66, sized.getYres());
        // Mode 0 keeps the file's size.
        IMG_Raster plain(85, 66);
        ASSERT_EQ(1, plain.load(jpg.c_str(), 0, 1, 0));
        EXPECT_EQ(c.width, plain.getXres());
        short w = 0, h = 0;
        EXPECT_EQ(1, IMG_Raster::getFileResolution(jpg.c_str(), &w, &h));
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
    }
    IMG_Raster r;
    EXPECT_EQ(0, r.load(dir.file("none.jpg").c_str(), 1, 1, 100));
    short w, h;
    EXPECT_EQ(0, IMG_Raster::getFileResolution(dir.file("none.jpg").c_str(),
                                               &w, &h));
}

// A file that stores its top line first gives, resampled, the picture
// that the same image stored bottom first gives: its lines are reversed
// before they are resampled. The bottom-first copy is the JPEG's own
// decoded picture saved as a GLIMRA file, so both loads see the same
// pixels.
TEST_F(IMG_RasterIOTest, ResampledTopFirstFileMatchesTheBottomFirstCopy)
{
    if (!kvtest::haveProgram("cjpeg"))
        GTEST_SKIP() << "cjpeg is not installed";
    Pnm p;
    p.width = 64;
    p.height = 48;
    p.channels = 3;
    p.maxval = 255;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            p.pixels.insert(p.pixels.end(),
                            {unsigned(x * 37 + y * y * 11) & 255u,
                             unsigned(y * 5) & 255u, unsigned(x * 3) & 255u});
    ASSERT_TRUE(imgtest::writePnm(dir.file("in.ppm"), p));
    const std::string jpg = dir.file("in.jpg"), pic = dir.file("in.pic");
    ASSERT_EQ(0, kvtest::runCommand("cjpeg -quality 100 -outfile " + jpg +
                                    " " + dir.file("in.ppm")));
    IMG_Raster decoded;
    ASSERT_EQ(1, decoded.load(jpg.c_str(), 0, 1, 0));
    ASSERT_EQ(1, decoded.save(pic.c_str()));
    const struct {
        int filter, width, height;
    } cases[] = {{0, 64, 29}, {0, 37, 71}, {1, 100, 29}, {2, 37, 48},
                 {5, 100, 71}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + std::to_string(c.width) +
                     "x" + std::to_string(c.height));
        IMG_Raster fromTop{short(c.width), short(c.height)};
        IMG_Raster fromBottom{short(c.width), short(c.height)};
        ASSERT_EQ(1, fromTop.load(jpg.c_str(), 1, c.filter, 0));
        ASSERT_EQ(1, fromBottom.load(pic.c_str(), 1, c.filter, 0));
        int differ = 0;
        for (int i = 0; i < c.width * c.height; i++) {
            const UT_RGBA a = fromTop.getRaster()[i], b = fromBottom.getRaster()[i];
            differ += a.r != b.r || a.g != b.g || a.b != b.b;
        }
        EXPECT_EQ(0, differ);
    }
}

TEST_F(IMG_RasterIOTest, CroppedRead)
{
    const std::string path = numberedLines(dir, 20, 100);
    IMG_Raster r;
    IMG_RasterIO io(path.c_str(), &r);
    int w = 0, h = 0;
    ASSERT_EQ(0, io.openRead(&w, &h, 8, 0));
    EXPECT_EQ(100, h);
    ASSERT_EQ(1, io.read(3, 2, 10, 0, 0));
    ASSERT_EQ(15, r.getXres());
    ASSERT_EQ(90, r.getYres());
    EXPECT_EQ(10, r.getRaster()[0].r);  // the first ten lines skipped
    EXPECT_EQ(3, r.getRaster()[0].g);   // three columns cut on the left
    EXPECT_EQ(99, r.getRaster()[89 * 15].r);
    io.close();

    // A negative side crop would widen the rows past the line read: it is
    // refused, whichever side it is on.
    for (short left : {short(-3), short(2)}) {
        SCOPED_TRACE(left);
        IMG_Raster bad;
        IMG_RasterIO again(path.c_str(), &bad);
        ASSERT_EQ(0, again.openRead(&w, &h, 8, 0));
        EXPECT_EQ(0, again.read(left, short(left > 0 ? -4 : 0), 0, 0, 0));
        again.close();
    }
}

TEST_F(IMG_RasterIOTest, SaveAndLoadBothDepths)
{
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(7, 5, depth);
        for (int i = 0; i < 35; i++) {
            if (depth)
                r.getRaster16()[i] = UT_RGBA16{uint16_t(i * 1000), 2, 65535,
                                               65535};
            else
                r.getRaster()[i] = UT_RGBA{uint8_t(i), 2, 255, 255};
        }
        const std::string path = dir.file(depth ? "d.tif" : "d.pic");
        ASSERT_EQ(1, r.save(path.c_str()));
        IMG_Raster back(0, 0, depth);
        ASSERT_EQ(1, back.load(path.c_str(), 2, 1, 0));
        ASSERT_EQ(7, back.getXres());
        EXPECT_EQ(0, std::memcmp(r.getPixels(), back.getPixels(),
                                 size_t(35) * r.getBytesPerPixel()));
    }
}

TEST_F(IMG_RasterIOTest, IncrementalSave)
{
    const std::string path = dir.file("inc.pic");
    IMG_Raster band(4, 10);
    IMG_RasterIO *io = band.beginSave(path.c_str(), 25);
    ASSERT_NE(nullptr, io);
    int calls = 0;
    for (int line = 0; io; calls++) {
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 4; x++)
                band.getRaster()[y * 4 + x] =
                    UT_RGBA{uint8_t(line + y), 0, 0, 255};
        line += 10;
        io = band.saveRows(io);
    }
    EXPECT_EQ(3, calls);
    IMG_Raster back;
    ASSERT_EQ(1, back.load(path.c_str(), 0, 1, 0));
    ASSERT_EQ(25, back.getYres());
    for (int y = 0; y < 25; y++)
        EXPECT_EQ(y, back.getRaster()[y * 4].r);

    IMG_RasterIO *aborted = band.beginSave(dir.file("ab.pic").c_str(), 25);
    ASSERT_NE(nullptr, aborted);
    IMGabortSave(aborted);
}

namespace {

int renderBand(IMG_Raster *band, void *data, int first, int total)
{
    int *calls = static_cast<int *>(data);
    (*calls)++;
    EXPECT_EQ(total, band->getLinesBelow() + band->getYres() +
                         band->getLinesAbove());
    EXPECT_EQ(first, band->getLinesBelow());
    for (int y = 0; y < band->getYres(); y++)
        for (int x = 0; x < band->getXres(); x++)
            band->getRaster()[y * band->getXres() + x] =
                UT_RGBA{uint8_t(first + y), 1, 2, 255};
    return band->getYres();
}

} // namespace

TEST_F(IMG_RasterIOTest, BandedSave)
{
    IMG_Raster r(3, 10);
    int calls = 0;
    const std::string path = dir.file("bands.pic");
    ASSERT_EQ(1, r.saveBands(path.c_str(), 25, &calls, renderBand, 2));
    EXPECT_GE(calls, 3);
    IMG_Raster back;
    ASSERT_EQ(1, back.load(path.c_str(), 0, 1, 0));
    ASSERT_EQ(25, back.getYres());
    for (int y = 0; y < 25; y++)
        EXPECT_EQ(y, back.getRaster()[y * 3].r);
    EXPECT_EQ(0, r.saveBands(path.c_str(), 25, &calls, renderBand, 5));

    // A raster as tall as the image is its one band: it is rendered once,
    // whole, before its rows are written.
    IMG_Raster tall(3, 25);
    calls = 0;
    ASSERT_EQ(1, tall.saveBands(path.c_str(), 25, &calls, renderBand, 2));
    EXPECT_EQ(1, calls);
    ASSERT_EQ(1, back.load(path.c_str(), 0, 1, 0));
    ASSERT_EQ(25, back.getYres());
    for (int y = 0; y < 25; y++)
        EXPECT_EQ(y, back.getRaster()[y * 3].r) << y;
}

// With img_ioState set when the first reader is made, opening and closing
// print their debug lines on the standard error stream, the objects as hex
// numbers. Run in a fresh process so the switch is read from this
// environment.
TEST_F(IMG_RasterIOTest, DebugLinesOnStandardError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("img_ioState", "1", 1);
            const std::string path = numberedLines(dir, 8, 30);
            IMG_Raster r;
            IMG_RasterIO io(path.c_str(), &r);
            int w = 0;
            int h = 0;
            io.openRead(&w, &h, 8, 0);
            io.close();
            std::exit(w == 8 && h == 30 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0),
        "Open [^\n]*lines[.]pic 8x30 type=0\n.*Close [^\n]*lines[.]pic "
        "io=[0-9a-f]+ r=[0-9a-f]+\n");
    GTEST_FLAG_SET(death_test_style, "fast");
}

TEST_F(IMG_RasterIOTest, BandsLoadedIncrementally)
{
    const std::string path = numberedLines(dir, 8, 30);
    IMG_Raster r;
    // Three bands of 10 lines, read with one open file.
    for (int b = 0; b < 3; b++) {
        SCOPED_TRACE(b);
        ASSERT_EQ(1, r.loadBand(path.c_str(), 8, 10, 0, 1, short(b * 10),
                                short(20 - b * 10), 0, 0, 0));
        EXPECT_EQ(10, r.getYres());
        EXPECT_EQ(b * 10, r.getLinesBelow());
        EXPECT_EQ(b * 10, r.getRaster()[0].r);
        EXPECT_EQ(b * 10 + 9, r.getRaster()[9 * 8].r);
    }
    // All rows present: nothing to read.
    EXPECT_EQ(1, r.loadBand(path.c_str(), 8, 10, 0, 1, 0, 20, 0, 0, 10));
    // The file open for one band width does not serve another: the band
    // has the width asked for.
    ASSERT_EQ(1, r.loadBand(path.c_str(), 8, 10, 0, 1, 0, 20, 0, 0, 0));
    ASSERT_EQ(1, r.loadBand(path.c_str(), 4, 10, 0, 1, 10, 10, 0, 0, 0));
    EXPECT_EQ(4, r.getXres());
    EXPECT_EQ(10, r.getYres());
    EXPECT_EQ(10, r.getRaster()[0].r);
    EXPECT_EQ(19, r.getRaster()[9 * 4 + 3].r);
    EXPECT_EQ(0, r.loadBand(dir.file("gone.pic").c_str(), 8, 10, 0, 1, 0, 20,
                            0, 0, 0));
}

TEST_F(IMG_RasterIOTest, RasterSourceNames)
{
    char plain[] = "op:/comp/out";
    int id = 0;
    float frame = 0;
    // As the image library's start-up leaves it: the inert source, which
    // answers no name.
    IMGinstall();
    char framed[] = "op:/comp/out[3]";
    for (char *name : {plain, framed}) {
        SCOPED_TRACE(name);
        id = 0;
        EXPECT_EQ(0, IMGlookupSource(name, &id, &frame));
        EXPECT_EQ(-1, id);
        EXPECT_EQ(nullptr, IMGfindSourceRaster(name));
    }

    FakeSource *source = new FakeSource;
    IMGsetRasterSource(source);
    char named[] = "op:/comp/out[12.5]";
    EXPECT_EQ(1, IMGparseSourceName(named, &id, &frame));
    EXPECT_EQ("op:/comp/out", source->asked);
    EXPECT_STREQ("op:/comp/out[12.5]", named); // restored
    EXPECT_EQ(7, id);
    EXPECT_FLOAT_EQ(12.5f, frame);
    EXPECT_EQ(&source->image, IMGfindSourceRaster(named));
    EXPECT_FLOAT_EQ(12.5f, source->frame);
    EXPECT_EQ(&source->image, IMGfindSourceRaster(plain));

    char odd[] = "a[b";
    EXPECT_EQ(0, IMGparseSourceName(odd, &id, &frame));
    EXPECT_EQ("a[b", source->asked);

    UT_String base;
    EXPECT_EQ(1, IMGsplitFrameSuffix(named, base, &frame));
    EXPECT_STREQ("op:/comp/out", base.buffer());
    EXPECT_EQ(0, IMGsplitFrameSuffix(plain, base, &frame));
    EXPECT_STREQ("op:/comp/out", base.buffer());
    kvtest::wireModules();
}

TEST_F(IMG_RasterIOTest, CroppedReadOfATopFirstFile)
{
    // Flat 16-line bands survive JPEG exactly; the band value tells the
    // line.
    IMG_Raster bands(32, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 32; x++)
            bands.getRaster()[y * 32 + x] =
                UT_RGBA{uint8_t(16 * (y / 16) + 8), 0, 0, 255};
    const std::string path = dir.file("bands.jpg");
    ASSERT_EQ(1, bands.save(path.c_str()));
    IMG_Raster whole;
    ASSERT_EQ(1, whole.load(path.c_str(), 0, 1, 0));
    for (int y = 0; y < 128; y += 5)
        EXPECT_NEAR(16 * (y / 16) + 8, whole.getRaster()[y * 32 + 3].r, 6) << y;

    IMG_Raster r;
    IMG_RasterIO io(path.c_str(), &r);
    int w = 0, h = 0;
    ASSERT_EQ(0, io.openRead(&w, &h, 8, 0));
    ASSERT_EQ(1, io.read(8, 0, 16, 32, 0));
    ASSERT_EQ(24, r.getXres());
    ASSERT_EQ(80, r.getYres());
    for (int y = 0; y < 80; y += 3)
        EXPECT_NEAR(16 * ((y + 16) / 16) + 8, r.getRaster()[y * 24].r, 6) << y;
}

namespace {

// Raises the interrupt at the second poll: the first is the one a nested
// operation's start makes, the second the first of its line loop.
int thePolls = 0;
void stopAtSecondPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++thePolls == 2)
        me->interrupt(0);
}

// The text the common error 14 carries (its message is the text itself).
std::string errorText()
{
    const int i = UTfindError("Common", UT_ERR_TEXT);
    const UT_Error *e = i >= 0 ? UTgetErrorManager()->getError(i) : nullptr;
    return e && e->getArgument() ? e->getArgument() : "";
}

} // namespace

// A load or save stopped by the user reports the common error 14 with the
// text of the operation and fails; a load whose operation cannot start (the
// process was interrupted before) answers success with the raster sized and
// untouched, a save whose operation cannot start writes nothing and fails.
TEST_F(IMG_RasterIOTest, InterruptedLoadAndSave)
{
    const std::string path = numberedLines(dir, 4, 6);
    struct Case {
        const char *what;
        bool save, alreadyInterrupted;
        int answer;
        const char *text;
    } cases[] = {
        {"load stopped at a poll", false, false, 0, "Image load interrupted"},
        {"load refused at the start", false, true, 1, "Image load interrupted"},
        {"save stopped at a poll", true, false, 0, "Image save interrupted"},
        {"save refused at the start", true, true, 0, "Image save interrupted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        imgtest::clearErrors();
        UT_Interrupt boss;
        boss.setEnabled(1, 0);
        ASSERT_EQ(1, boss.opStart("outer"));
        thePolls = 0;
        if (c.alreadyInterrupted) {
            boss.interrupt(0);
        } else {
            boss.setCallback(stopAtSecondPoll);
        }
        IMG_Raster r{4, 6};
        if (c.save) {
            const std::string out = dir.file(std::string("stopped") + (c.alreadyInterrupted ? "1" : "2") + ".pic");
            EXPECT_EQ(c.answer, r.save(out.c_str(), &boss));
        } else {
            EXPECT_EQ(c.answer, r.load(path.c_str(), 0, 1, 0, &boss));
            EXPECT_EQ(4, r.getXres());
            EXPECT_EQ(6, r.getYres());
            if (c.answer) {
                for (int i = 0; i < 24; i++)
                    ASSERT_EQ(0, r.getRaster()[i].r + r.getRaster()[i].g) << "pixel " << i;
            }
        }
        EXPECT_EQ(errorText(), c.text);
        EXPECT_EQ(1, boss.getDepth());
        boss.setCallback(nullptr);
        boss.opEnd();
    }
}
