#include "img/IMG_Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "tests/support/KvTestSupport.h"

namespace {

struct Rows {
    std::vector<uint8_t> pixels;
    int width, channels;
    int calls = 0;
    int lastRow = -1;
    bool ordered = true;
};

int rowSource(void *context, void *row, int y)
{
    Rows *r = static_cast<Rows *>(context);
    r->calls++;
    if (y <= r->lastRow)
        r->ordered = false;
    r->lastRow = y;
    const size_t bytes = size_t(r->width) * r->channels;
    std::memcpy(row, r->pixels.data() + size_t(y) * bytes, bytes);
    return 1;
}

int failingSource(void *, void *, int)
{
    return 0;
}

int channelOf(const IMG_Raster &r, int x, int y, int c)
{
    if (r.getDepth() == 1) {
        const UT_RGBA16 &p = r.getRaster16()[size_t(y) * r.getXres() + x];
        return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
    }
    const UT_RGBA &p = r.getRaster()[size_t(y) * r.getXres() + x];
    return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a;
}

// One record of tests/img/resample_ref.py: the case, then the source's
// channel values row by row.
std::string resampleRecord(int id, const IMG_Raster &src, int width,
                           int height, int hf, float hw, int vf, float vw)
{
    std::ostringstream j;
    j.precision(9);
    j << "case " << id << " " << src.getXres() << " " << src.getYres() << " "
      << (src.getDepth() == 1 ? 65535 : 255) << " " << width << " " << height
      << " " << hf << " " << hw << " " << vf << " " << vw;
    for (int y = 0; y < src.getYres(); y++)
        for (int x = 0; x < src.getXres(); x++)
            for (int c = 0; c < 4; c++)
                j << " " << channelOf(src, x, y, c);
    return j.str() + "\n";
}

} // namespace

// Every kernel, reduction and enlargement on each axis, given and default
// widths, both depths, and a filter at the raster's own size done in place:
// each value within rounding of the reference.
TEST(IMG_ResamplerTest, ResizeMatchesTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *what;
        int depth, w, h, dw, dh, hf;
        float hw;
        int vf;
        float vw;
    } cases[] = {
        {"bartlett down, default width", 0, 13, 9, 5, 4, 3, 0, 3, 0},
        {"catmull-rom up", 0, 7, 5, 19, 12, 5, 0, 5, 0},
        {"gaussian width 3, down then up", 0, 13, 9, 6, 14, 2, 3.0f, 2, 3.0f},
        {"box, uneven ratios", 0, 13, 9, 7, 5, 1, 0, 1, 0},
        {"point up", 0, 6, 5, 13, 11, 0, 0, 0, 0},
        {"sinc and hanning", 0, 11, 10, 8, 13, 4, 0, 6, 0},
        {"blackman, 16 bits", 1, 9, 8, 5, 12, 7, 0, 7, 2.5f},
        {"own size, in place", 0, 12, 11, 12, 11, 3, 0, 3, 0},
    };
    std::mt19937 gen(7);
    std::vector<std::unique_ptr<IMG_Raster>> sources;
    std::string records;
    for (const Case &c : cases) {
        sources.emplace_back(new IMG_Raster(short(c.w), short(c.h), c.depth));
        IMG_Raster &src = *sources.back();
        for (int i = 0; i < c.w * c.h; i++) {
            if (c.depth == 1)
                src.getRaster16()[i] = UT_RGBA16{uint16_t(gen()), uint16_t(gen()),
                                                 uint16_t(gen()), uint16_t(gen())};
            else
                src.getRaster()[i] = UT_RGBA{uint8_t(gen()), uint8_t(gen()),
                                             uint8_t(gen()), uint8_t(gen())};
        }
        records += resampleRecord(int(sources.size()), src, c.dw, c.dh, c.hf,
                                  c.hw, c.vf, c.vw);
    }
    const auto refs = kvtest::runReference("tests/img/resample_ref.py", records);
    for (size_t n = 0; n < sources.size(); n++) {
        const Case &c = cases[n];
        SCOPED_TRACE(c.what);
        const auto ref = refs.find("image " + std::to_string(n + 1));
        ASSERT_NE(ref, refs.end());
        const std::vector<double> &want = ref->second;
        ASSERT_EQ(want.size(), size_t(c.dw) * c.dh * 4);
        IMG_Raster &src = *sources[n];
        IMG_Raster out(1, 1, c.depth);
        IMG_Raster *dst = &out;
        if (c.w == c.dw && c.h == c.dh) {
            ASSERT_EQ(c.hf, c.vf);
            src.resize(short(c.dw), short(c.dh), c.hf);
            dst = &src;
        } else {
            out.resize(&src, short(c.dw), short(c.dh), c.hf, c.hw, c.vf, c.vw);
        }
        ASSERT_EQ(c.dw, dst->getXres());
        ASSERT_EQ(c.dh, dst->getYres());
        double worst = 0;
        for (int y = 0; y < c.dh; y++)
            for (int x = 0; x < c.dw; x++)
                for (int k = 0; k < 4; k++)
                    worst = std::max(
                        worst, std::fabs(channelOf(*dst, x, y, k) -
                                         want[(size_t(y) * c.dw + x) * 4 + k]));
        EXPECT_LE(worst, 0.502);
    }
}

TEST(IMG_ResamplerTest, FilterWidthWidensOnReduction)
{
    IMG_Resampler down(100, 100, 50, 50, rowSource, 2, 0, 2, 0, 1, 1, 1);
    IMG_Resampler up(50, 50, 100, 100, rowSource, 2, 0, 2, 0, 1, 1, 1);
    EXPECT_FLOAT_EQ(2 * up.getHorizontalWidth(), down.getHorizontalWidth());
    EXPECT_FLOAT_EQ(2 * up.getVerticalWidth(), down.getVerticalWidth());
    EXPECT_EQ(int(std::ceil(down.getVerticalWidth())) + 1,
              down.getCacheRows());
}

// The bytes a resampler holds are known before it is made: at least its
// ring of rows of the destination width (4 floats a pixel), for an
// enlargement, a mild reduction and a steep one; a raster resize that
// would hold more than the image budget is refused and leaves the raster
// as it was (a 1 x 2048 raster to 2048 x 1 rows: 134 MB of ring).
TEST(IMG_ResamplerTest, HeldBytesBoundTheRingAndTheBudgetRefusesAResize)
{
    const struct {
        int sw, sh, dw, dh, filter;
    } cases[] = {
        {50, 50, 100, 100, 2}, {100, 100, 50, 50, 2}, {1, 2048, 2048, 1, 1},
        {7, 300, 9, 2, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " +
                     std::to_string(c.dw) + "x" + std::to_string(c.dh));
        IMG_Resampler r(c.sw, c.sh, c.dw, c.dh, rowSource, c.filter, 0, c.filter, 0, 1, 1, 1);
        EXPECT_GE(IMG_Resampler::heldBytes(c.sw, c.sh, c.dw, c.dh, c.filter, 0, c.filter, 0,
                                           1, 1),
                  (unsigned long long)r.getCacheRows() * unsigned(c.dw) * 4 * sizeof(float));
    }
    const unsigned long long old = IMGsetReadBudget(1ull << 20);
    IMG_Raster tall(1, 2048);
    tall.clear(UT_RGBA{10, 20, 30, 255});
    IMG_Raster wide;
    wide.resize(&tall, 2048, 1, 1, 0.0f, 1, 0.0f);
    EXPECT_EQ(0, wide.getXres());
    tall.resize(1, 1024, 1);
    EXPECT_EQ(1024, tall.getYres());
    EXPECT_EQ(20, tall.getRaster()[1023].g);
    IMGsetReadBudget(old);
}

TEST(IMG_ResamplerTest, BoxReductionAveragesBlocksAndReadsEachRowOnce)
{
    const int w = 16, h = 12, f = 4;
    Rows src;
    src.width = w;
    src.channels = 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++)
                src.pixels.push_back(uint8_t((x * 37 + y * 11 + c * 50) % 256));
    IMG_Resampler r(w, h, w / f, h / f, rowSource, 1, 0, 1, 0, 1, 1, 1);
    std::vector<uint8_t> out(size_t(w / f) * 4);
    for (int y = 0; y < h / f; y++) {
        ASSERT_EQ(1, r.getRow(y, out.data(), &src));
        for (int x = 0; x < w / f; x++)
            for (int c = 0; c < 4; c++) {
                double sum = 0;
                for (int j = 0; j < f; j++)
                    for (int i = 0; i < f; i++)
                        sum += src.pixels[(size_t(y * f + j) * w + x * f + i) *
                                              4 + c];
                EXPECT_NEAR(sum / (f * f), out[size_t(x) * 4 + c], 0.51)
                    << x << "," << y << "," << c;
            }
    }
    EXPECT_EQ(h, src.calls);
    EXPECT_TRUE(src.ordered);
}

TEST(IMG_ResamplerTest, WhiteStaysWhiteForEveryFilter)
{
    for (int filter = 0; filter < 8; filter++) {
        SCOPED_TRACE(filter);
        IMG_Raster white(37, 23);
        white.clear(UT_RGBA{255, 255, 255, 255});
        IMG_Raster out;
        out.resize(&white, 80, 11, filter, 0, filter, 0);
        ASSERT_EQ(80, out.getXres());
        ASSERT_EQ(11, out.getYres());
        for (int i = 0; i < 80 * 11; i++) {
            ASSERT_EQ(255, out.getRaster()[i].r);
            ASSERT_EQ(255, out.getRaster()[i].a);
        }
    }
}

TEST(IMG_ResamplerTest, IntegerFullScaleAndFailingSource)
{
    Rows src;
    src.width = 2;
    src.channels = 1;
    src.pixels.assign(4, 255);
    IMG_Resampler r(2, 2, 3, 3, rowSource, 1, 0, 1, 0, 1, 4, 4);
    uint32_t out[3];
    ASSERT_EQ(1, r.getRow(1, out, &src));
    EXPECT_EQ(4294967295u, out[0]);
    EXPECT_EQ(4294967295u, out[2]);

    IMG_Resampler bad(2, 2, 3, 3, failingSource, 1, 0, 1, 0, 1, 1, 4);
    uint8_t b[3];
    EXPECT_EQ(0, bad.getRow(0, b, nullptr));
}

TEST(IMG_ResamplerTest, RasterResizeInPlaceAndDepth)
{
    IMG_Raster r(4, 4);
    for (int i = 0; i < 16; i++)
        r.getRaster()[i] = UT_RGBA{(unsigned char)(i * 16), 0, 0, 255};
    std::vector<UT_RGBA> before(r.getRaster(), r.getRaster() + 16);
    r.resize(4, 4, 1); // same size, filter below 2: nothing
    EXPECT_EQ(0, std::memcmp(before.data(), r.getRaster(), 64));
    r.resize(4, 4, 2); // filters in place
    EXPECT_NE(0, std::memcmp(before.data(), r.getRaster(), 64));

    IMG_Raster deep(6, 6, 1);
    deep.clear(UT_RGBA16{1000, 2000, 65535, 65535});
    deep.resize(3, 2, 1);
    ASSERT_EQ(1, deep.getDepth());
    EXPECT_EQ(1000, deep.getRaster16()[0].r);
    EXPECT_EQ(65535, deep.getRaster16()[5].b);
}

// The rows come through the source's active region; the rows of an offset
// region that lie past the pixels are not read: the resampling stops at the
// first of them and the rest of the new raster stays clear. Reading on, as
// the rows' plain count would, runs past the end of the pixel buffer.
TEST(IMG_ResamplerTest, OffsetRegionReadsNoRowPastThePixels)
{
    IMG_Raster src(4, 4);
    for (int i = 0; i < 16; i++)
        src.getRaster()[i] = UT_RGBA{(unsigned char)(10 + i / 4), 0, 0, 255};
    src.setRegionSize(4, 2);
    src.setRegionOrigin(0, 2);
    IMG_Raster out(2, 2);
    out.resize(&src, 4, 4, 0, 0, 0, 0);
    ASSERT_EQ(4, out.getXres());
    ASSERT_EQ(4, out.getYres());
    for (int x = 0; x < 4; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(12, out.getRaster()[x].r);
        EXPECT_EQ(13, out.getRaster()[4 + x].r);
        EXPECT_EQ(0, out.getRaster()[8 + x].a);
        EXPECT_EQ(0, out.getRaster()[12 + x].a);
    }
}

TEST(IMG_ResamplerTest, ZoomRepeatsPixels)
{
    IMG_Raster src(3, 3);
    for (int i = 0; i < 9; i++)
        src.getRaster()[i] = UT_RGBA{(unsigned char)i, 0, 0, 255};
    IMG_Raster z;
    z.zoom(&src, 1, 1, 2, 2, 4, 4);
    ASSERT_EQ(4, z.getXres());
    const int expect[4][4] = {{4, 4, 5, 5}, {4, 4, 5, 5}, {7, 7, 8, 8},
                              {7, 7, 8, 8}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(expect[y][x], z.getRaster()[y * 4 + x].r);
    // A rectangle reaching past the source is refused and the raster keeps
    // what it held: the zoom's running sums would read past the end of the
    // source's pixels (an unsafe read of outside data, not a smaller zoom).
    z.zoom(&src, 2, 2, 2, 2, 4, 4);
    EXPECT_EQ(4, z.getRaster()[0].r);
}

TEST(IMG_ResamplerTest, RowWindow)
{
    unsigned char rows[5][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    IMG_RowWindow w(1, 3, rows[0], rows[4], 2, 2);
    auto at = [&w](int i) {
        return static_cast<const unsigned char *>(w.getRow(i))[0];
    };
    EXPECT_EQ(0, at(0));
    EXPECT_EQ(0, at(1));
    EXPECT_EQ(1, at(2));
    EXPECT_EQ(rows[1], w.getRow(2)); // rows ahead point into the source
    w.advance();
    EXPECT_EQ(0, at(0));
    EXPECT_EQ(1, at(1));
    EXPECT_EQ(2, at(2));
    // The copies survive the source row being overwritten.
    rows[1][0] = 99;
    EXPECT_EQ(1, at(1));
    rows[1][0] = 1;
    w.advance();
    w.advance();
    w.advance();
    EXPECT_EQ(3, at(0));
    EXPECT_EQ(4, at(1));
    EXPECT_EQ(4, at(2));
    EXPECT_EQ(nullptr, w.getRow(3));
    EXPECT_EQ(nullptr, w.getRow(-1));
}

// Filtering in place works on the raster's own rows, whatever its active
// region: each row is read from and written back to the same place. A box
// filter one pixel wide at the raster's own size covers each pixel alone,
// so the raster comes back as it was (byte v: v / 255 * 255 + 0.5
// truncates to v). Read through an offset region, row y would come from
// the region's row y and land on the raster's row y, shifted.
TEST(IMG_ResamplerTest, InPlaceFilterIgnoresTheActiveRegion)
{
    const struct {
        short x, y, w, h;
    } regions[] = {{0, 0, 5, 4}, {0, 2, 5, 2}, {1, 1, 3, 3}};
    for (const auto &g : regions) {
        SCOPED_TRACE(std::to_string(g.x) + "," + std::to_string(g.y));
        IMG_Raster r(5, 4);
        for (int i = 0; i < 20; i++)
            r.getRaster()[i] = UT_RGBA{(unsigned char)(i * 12), (unsigned char)(255 - i),
                                       (unsigned char)(i % 3), 255};
        std::vector<UT_RGBA> before(r.getRaster(), r.getRaster() + 20);
        r.setRegionSize(g.w, g.h);
        r.setRegionOrigin(g.x, g.y);
        r.resampleInPlace(1, 1.0f, 1, 1.0f);
        for (int i = 0; i < 20; i++) {
            EXPECT_EQ(before[size_t(i)].r, r.getRaster()[i].r) << i;
            EXPECT_EQ(before[size_t(i)].g, r.getRaster()[i].g) << i;
            EXPECT_EQ(before[size_t(i)].b, r.getRaster()[i].b) << i;
        }
    }
}

namespace {

// One source row of raw bytes, whatever its type.
int rawRow(void *context, void *row, int)
{
    const std::vector<unsigned char> *bytes = static_cast<std::vector<unsigned char> *>(context);
    std::memcpy(row, bytes->data(), bytes->size());
    return 1;
}

} // namespace

// The conversions at either end, one pixel of one channel (model 4) through
// a box filter at the same size: source types to floats (byte / 255, short
// / 65535, unsigned integer / 2^32, float as it is) and the floats to the
// destination type (rounded and clamped; integer 1.0 is the largest value).
// Expected values worked by hand in single precision.
TEST(IMG_ResamplerTest, TypeConversionsAtBothEnds)
{
    struct Case {
        const char *what;
        int sourceType;
        double in;
        int destinationType;
        double out;
    } cases[] = {
        {"integer half to byte", 4, 2147483648.0, 1, 128},
        {"integer full scale to integer", 4, 4294967295.0, 4, 4294967295.0},
        {"short full scale to integer", 2, 65535, 4, 4294967295.0},
        {"short to byte", 2, 1000, 1, 4},
        {"float quarter to short", 8, 0.25, 2, 16384},
        {"negative float to byte", 8, -0.5, 1, 0},
        {"float past one to short", 8, 2.0, 2, 65535},
        {"float three quarters to integer", 8, 0.75, 4, 3221225472.0},
        {"float to float", 8, 0.3, 8, double(0.3f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One source pixel in its own width: the resampler's row buffer
        // holds exactly that many bytes.
        std::vector<unsigned char> row(c.sourceType == 2 ? 2 : 4, 0);
        if (c.sourceType == 2) {
            const uint16_t v = uint16_t(c.in);
            std::memcpy(row.data(), &v, 2);
        } else if (c.sourceType == 4) {
            const uint32_t v = uint32_t(c.in);
            std::memcpy(row.data(), &v, 4);
        } else {
            const float v = float(c.in);
            std::memcpy(row.data(), &v, 4);
        }
        IMG_Resampler r(1, 1, 1, 1, rawRow, 1, 1.0f, 1, 1.0f, c.sourceType,
                        c.destinationType, 4);
        unsigned char out[4] = {0, 0, 0, 0};
        ASSERT_EQ(1, r.getRow(0, out, &row));
        double got = 0;
        if (c.destinationType == 1) {
            got = out[0];
        } else if (c.destinationType == 2) {
            uint16_t v;
            std::memcpy(&v, out, 2);
            got = v;
        } else if (c.destinationType == 4) {
            uint32_t v;
            std::memcpy(&v, out, 4);
            got = v;
        } else {
            float v;
            std::memcpy(&v, out, 4);
            got = v;
        }
        EXPECT_EQ(c.out, got);
    }
}
