// The whole-factor box reduction against numpy means of the covered
// pixels (tests/img/box_reduce_ref.py), at both depths, and the sizes it
// refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "img/IMG_BoxReduce.h"
#include "img/IMG_Raster.h"
#include "tests/support/KvTestSupport.h"

namespace {

// Writes the raster as a text line, "width height bytes-per-channel", followed by its raw pixels,
// and returns the path for the reference script. An 8 x 6 raster of depth 1 starts with "8 6 2"
// and carries 8 * 6 * 8 = 384 bytes of pixels.
std::string dump(kvtest::ScratchDir &dir, const IMG_Raster &r,
                 const std::string &name)
{
    std::ostringstream head;
    head << r.getXres() << " " << r.getYres() << " "
         << (r.getDepth() == 1 ? 2 : 1) << "\n";
    std::string bytes = head.str();
    bytes.append(static_cast<const char *>(r.getPixels()),
                 size_t(r.getXres()) * r.getYres() * r.getBytesPerPixel());
    const std::string path = dir.file(name);
    EXPECT_TRUE(kvtest::writeFile(path, bytes));
    return path;
}

// Fills every channel from a linear congruential sequence, so a given seed and size repeat the
// same picture on each run. The values come from the high bits of the seed, since the low bits of
// such a sequence repeat after short periods.
void fill(IMG_Raster &r, uint32_t seed)
{
    // Counts channel values, four to a pixel, not bytes: the typed pointers below scale the index.
    const size_t n = size_t(r.getXres()) * r.getYres() * 4;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        if (r.getDepth() == 1)
            static_cast<uint16_t *>(r.getPixels())[i] = uint16_t(seed >> 16);
        else
            static_cast<uint8_t *>(r.getPixels())[i] = uint8_t(seed >> 24);
    }
}

TEST(IMG_BoxReduceTest, MeansOfTheCoveredPixels)
{
    struct Case {
        const char *what;
        int sw, sh, w, h, depth;
    };
    const Case cases[] = {
        {"halved", 8, 6, 4, 3, 0},
        {"halved, odd output sides", 10, 14, 5, 7, 0},
        {"three by two", 9, 8, 3, 4, 0},
        {"one by four", 5, 8, 5, 2, 0},
        {"unchanged", 4, 4, 4, 4, 0},
        {"to one pixel", 6, 6, 1, 1, 0},
        {"16-bit halved", 8, 6, 4, 3, 1},
        {"16-bit five by three", 10, 9, 2, 3, 1},
    };
    kvtest::ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IMG_Raster src(short(c.sw), short(c.sh), c.depth);
        fill(src, uint32_t(c.sw * 31 + c.sh));
        // Starts without a size, so the checks below show that the reduction itself sets the sides
        // and the depth.
        IMG_Raster out;
        ASSERT_TRUE(IMGboxReduce(src, out, c.w, c.h));
        EXPECT_EQ(out.getXres(), c.w);
        EXPECT_EQ(out.getYres(), c.h);
        EXPECT_EQ(out.getDepth(), c.depth);
        std::string report;
        // The script's exit status is the verdict; its error output is merged into the report so
        // that a failure prints it.
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" +
                                         kvtest::sourceDir() +
                                         "/tests/img/box_reduce_ref.py' '" +
                                         dump(dir, src, "src") + "' '" +
                                         dump(dir, out, "out") + "' 2>&1",
                                     &report),
                  0)
            << report;
    }
    // Halves round up: (1 + 1 + 2 + 2) / 4 = 1.5 gives 2.
    IMG_Raster two(2, 2, 0);
    const uint8_t v[4] = {1, 1, 2, 2};
    // All four channels get the same value, so checking green alone is enough.
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++)
            static_cast<uint8_t *>(two.getPixels())[i * 4 + c] = v[i];
    IMG_Raster one;
    ASSERT_TRUE(IMGboxReduce(two, one, 1, 1));
    EXPECT_EQ(one.getPixel(0, 0)->g, 2);
}

TEST(IMG_BoxReduceTest, SidesThatAreNotWholeMultiplesAreRefused)
{
    IMG_Raster src(8, 6, 0), out(3, 3, 0), empty;
    fill(src, 1);
    struct Case {
        int w, h;
    };
    // In the last pair only the width is at fault: 8 / 5 leaves 3, while 6 / 6 is whole.
    const Case cases[] = {{3, 3}, {16, 6}, {0, 3}, {4, -1}, {5, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_FALSE(IMGboxReduce(src, out, c.w, c.h));
        EXPECT_EQ(out.getXres(), 3); // left alone
    }
    EXPECT_FALSE(IMGboxReduce(empty, out, 1, 1));
    // Halving 8 x 6 to 4 x 3 is a whole factor, so what is refused here is the source serving as
    // its own output.
    EXPECT_FALSE(IMGboxReduce(src, src, 4, 3));
}

} // namespace
