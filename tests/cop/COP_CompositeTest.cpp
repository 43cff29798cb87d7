// The nine compositing operators: the engine's integer rules at every depth
// pairing against a Python transcription (tests/cop/composite_ref.py), the
// operators cooked through commands, their coverage of B, ImageMagick's
// -compose on opaque and transparent-black fixtures, and bands.
#include "tests/cop/CopPixelFixture.h"

#include <cstdlib>
#include <random>

#include "cop/COP_Composite.h"

namespace {

using coppix::Pixels;

struct Rule {
    const char *type;
    int code;
};
const Rule theRules[] = {
    {"over", 0},     {"under", 1},   {"atop", 2},
    {"plus", 7},     {"diff", 16},   {"inside", 260},
    {"outside", 262}, {"minus", 265}, {"multiply", 266},
};

// Pixels of one depth biased to the corners of the rules: alpha at 0, 1,
// half and full scale and beside them, colour 0, equal to alpha, below it
// or anything (not premultiplied).
Pixels randomPixels(std::mt19937 &rng, size_t n, int full)
{
    const std::vector<int> corners =
        full == 255 ? std::vector<int>{0, 1, 127, 128, 254, 255}
                    : std::vector<int>{0,     1,     32767, 32768, 65406,
                                       65407, 65408, 65534, 65535};
    std::uniform_int_distribution<int> any(0, full);
    std::uniform_int_distribution<int> pick(0, 9);
    Pixels v(n * 4);
    for (size_t i = 0; i < n; i++) {
        const int a = pick(rng) < 5
                          ? corners[size_t(any(rng)) % corners.size()]
                          : any(rng);
        v[i * 4 + 3] = uint16_t(a);
        for (int c = 0; c < 3; c++) {
            const int k = pick(rng);
            v[i * 4 + c] = uint16_t(k < 2 ? 0
                                    : k < 4 ? a
                                    : k < 8 ? (a ? any(rng) % (a + 1) : 0)
                                            : any(rng));
        }
    }
    return v;
}

IMG_Raster *rasterOf(const Pixels &v, int w, int h, int depth)
{
    auto *r = new IMG_Raster((short)w, (short)h, depth);
    for (size_t i = 0; i < v.size(); i++) {
        if (depth)
            (&r->getRaster16()->r)[i] = v[i];
        else
            (&r->getRaster()->r)[i] = (uint8_t)v[i];
    }
    return r;
}

class COP_CompositeTest : public coppix::PixelFixture {
protected:
    // A node of type t called "op" with a on input 0 and b on input 1.
    void wire(const std::string &t)
    {
        run("opadd " + t + " op\nopwire a -0 op\nopwire b -1 op");
    }
};

TEST_F(COP_CompositeTest, EngineMatchesTheIntegerRulesAtEveryDepth)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // 10^5 random pairs after every pairing of corner pixels.
    std::mt19937 rng(20261216);
    const int W = 400, H = 250;
    const size_t n = size_t(W) * H;
    Pixels img[2][2]; // [A, B][8-bit, 16-bit]
    for (int d = 0; d < 2; d++) {
        const int full = d ? 65535 : 255;
        const std::vector<int> corner =
            d ? std::vector<int>{0, 1, 257, 32768, 65406, 65407, 65535}
              : std::vector<int>{0, 1, 128, 254, 255};
        for (int s = 0; s < 2; s++)
            img[s][d] = randomPixels(rng, n, full);
        // Every combination of corner colour and alpha of A and B.
        size_t i = 0;
        for (int ac : corner)
            for (int aa : corner)
                for (int bc : corner)
                    for (int ba : corner) {
                        for (int c = 0; c < 3; c++) {
                            img[0][d][i * 4 + c] = uint16_t(ac);
                            img[1][d][i * 4 + c] = uint16_t(bc);
                        }
                        img[0][d][i * 4 + 3] = uint16_t(aa);
                        img[1][d][i * 4 + 3] = uint16_t(ba);
                        i++;
                    }
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("a8.bin"), coppix::bytesOf(img[0][0])));
    ASSERT_TRUE(kvtest::writeFile(dir.file("b8.bin"), coppix::bytesOf(img[1][0])));
    ASSERT_TRUE(kvtest::writeFile(dir.file("a16.bin"), coppix::bytesOf(img[0][1])));
    ASSERT_TRUE(kvtest::writeFile(dir.file("b16.bin"), coppix::bytesOf(img[1][1])));
    std::string jobs;
    std::vector<Pixels> got;
    std::vector<std::string> names;
    for (const Rule &r : theRules)
        for (int da = 0; da < 2; da++)
            for (int db = 0; db < 2; db++) {
                jobs += std::to_string(r.code) + " " + (da ? "16" : "8") +
                        " " + (db ? "16" : "8") + "\n";
                names.push_back(std::string(r.type) + " A" +
                                (da ? "16" : "8") + " on B" + (db ? "16" : "8"));
                std::unique_ptr<IMG_Raster> a(rasterOf(img[0][da], W, H, da));
                std::unique_ptr<IMG_Raster> b(rasterOf(img[1][db], W, H, db));
                b->setOperation(r.code);
                b->composite(a.get(), 0, 0);
                got.push_back(coppix::valuesOf(b.get()));
            }
    ASSERT_TRUE(kvtest::writeFile(dir.file("jobs.txt"), jobs));
    ASSERT_TRUE(coppix::runReference("composite_ref.py", dir.path()));
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.bin"), out));
    const Pixels want = coppix::pixelsOf(out);
    ASSERT_EQ(want.size(), got.size() * n * 4);
    for (size_t j = 0; j < got.size(); j++) {
        SCOPED_TRACE(names[j]);
        size_t bad = 0, first = 0;
        for (size_t i = 0; i < n * 4; i++)
            if (got[j][i] != want[j * n * 4 + i] && bad++ == 0)
                first = i;
        EXPECT_EQ(bad, 0u) << "first at pixel " << first / 4 << " channel "
                           << first % 4 << ": got " << got[j][first]
                           << " want " << want[j * n * 4 + first];
    }
}

TEST_F(COP_CompositeTest, CornerCasesOfTheRules)
{
    struct Case {
        const char *type;
        std::vector<uint16_t> a, b, want;
    };
    const Case cases[] = {
        // Opaque A replaces B; an all-zero A leaves B bit for bit.
        {"over", {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}},
        {"over", {0, 0, 0, 0}, {201, 99, 7, 13}, {201, 99, 7, 13}},
        // A colour without alpha adds to B (a glow), clamped.
        {"over", {100, 0, 0, 0}, {200, 5, 0, 255}, {255, 5, 0, 255}},
        {"under", {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {"inside", {90, 60, 30, 255}, {9, 9, 9, 0}, {0, 0, 0, 0}},
        {"outside", {90, 60, 30, 255}, {9, 9, 9, 0}, {90, 60, 30, 255}},
        {"multiply", {128, 255, 0, 255}, {128, 255, 77, 255}, {64, 255, 0, 255}},
        {"minus", {100, 10, 50, 255}, {30, 40, 50, 255}, {70, 0, 0, 0}},
        {"diff", {100, 10, 50, 255}, {30, 40, 50, 255}, {70, 30, 0, 0}},
        {"diff", {30, 40, 50, 255}, {100, 10, 50, 255}, {70, 30, 0, 0}},
        {"plus", {200, 10, 0, 128}, {100, 20, 0, 128}, {255, 30, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.a[0]);
        source("a", 1, 1, 0, c.a);
        source("b", 1, 1, 0, c.b);
        if (node("op"))
            run("oprm op");
        wire(c.type);
        EXPECT_EQ(cook("op"), c.want) << errors("op");
    }
}

TEST_F(COP_CompositeTest, SixteenBitOverCopiesAFromAlpha65407)
{
    // The 16-bit over rule copies A from alpha 65407 (0xFF7F) on, below
    // full scale, and its blend ((A + 1) 16384 + (B (65535 - A.alpha) >> 2))
    // >> 14 adds one unit of A where B is zero (values worked by hand).
    struct Case {
        Pixels a, b, want;
    };
    const Case cases[] = {
        {{1000, 2000, 3000, 65535}, {9, 9, 9, 9}, {1000, 2000, 3000, 65535}},
        {{1000, 2000, 3000, 65407}, {9, 9, 9, 9}, {1000, 2000, 3000, 65407}},
        // ((A + 1) 16384 + (10000 x 129 >> 2)) >> 14
        {{1000, 2000, 3000, 65406},
         {10000, 10000, 10000, 10000},
         {1020, 2020, 3020, 65426}},
        {{5, 0, 0, 100}, {0, 0, 0, 0}, {6, 1, 1, 101}},
    };
    wire("over");
    run("opparm op rasterdepth 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a[3]);
        source("a", 1, 1, 1, c.a);
        source("b", 1, 1, 1, c.b);
        int depth = -1;
        EXPECT_EQ(cook("op", 1, &depth), c.want);
        EXPECT_EQ(depth, 1);
    }
}

TEST_F(COP_CompositeTest, CoverageOfBOutsideA)
{
    // A 2 x 2 opaque grey placed at (2, 2) of a 4 x 4 B: multiply, inside,
    // outside and minus clear B outside A; plus, over and diff keep it.
    source("a", 2, 2, 0, Pixels(16, 128));
    Pixels b(64);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = uint16_t(i % 4 == 3 ? 255 : 200);
    source("b", 4, 4, 0, b);
    struct Case {
        const char *type;
        bool keeps;
        Pixels inside; // pixel (3, 3)
    };
    const Case cases[] = {
        {"multiply", false, {100, 100, 100, 128}},
        {"inside", false, {128, 128, 128, 128}},
        {"outside", false, {0, 0, 0, 0}},
        {"minus", false, {0, 0, 0, 0}},
        {"plus", true, {255, 255, 255, 255}},
        {"over", true, {128 + 100, 228, 228, 255}},
        {"diff", true, {72, 72, 72, 127}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        if (node("op"))
            run("oprm op");
        wire(c.type);
        run("opparm op off 0.5 0.5");
        const Pixels got = cook("op");
        ASSERT_EQ(got.size(), 64u) << errors("op");
        const Pixels corner(got.begin(), got.begin() + 4);
        EXPECT_EQ(corner, c.keeps ? Pixels({200, 200, 200, 255})
                                  : Pixels({0, 0, 0, 0}));
        const size_t at = (3 * 4 + 3) * 4;
        EXPECT_EQ(Pixels(got.begin() + at, got.begin() + at + 4), c.inside);
    }
}

TEST_F(COP_CompositeTest, OutputKeepsTheSizeOfB)
{
    // An opaque A of 3 x 2 over a 2 x 2 B: A's column past B's edge is cut
    // off, and each pixel of B takes A's pixel at the same place.
    Pixels a;
    for (int i = 0; i < 6; i++)
        a.insert(a.end(), {uint16_t(10 * i), uint16_t(10 * i + 1), uint16_t(10 * i + 2), 255});
    source("a", 3, 2, 0, a);
    source("b", 2, 2, 0, Pixels(16, 77));
    wire("over");
    Pixels want;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            want.insert(want.end(), a.begin() + (y * 3 + x) * 4, a.begin() + (y * 3 + x) * 4 + 4);
    EXPECT_EQ(cook("op"), want) << errors("op");
}

TEST_F(COP_CompositeTest, WithinOneOfImageMagick)
{
    if (!kvtest::haveProgram("/usr/bin/python3") ||
        std::system("test -x /usr/bin/convert") != 0)
        GTEST_SKIP() << "no python3 or ImageMagick";
    // Two fixtures of 8 x 8: opaque colours on both sides, and an A that is
    // transparent black in its left half.
    const int W = 8, H = 8;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(0, 255);
    for (int fixture = 0; fixture < 2; fixture++) {
        Pixels a(W * H * 4), b(W * H * 4);
        for (int i = 0; i < W * H; i++) {
            for (int c = 0; c < 3; c++) {
                a[i * 4 + c] = uint16_t(any(rng));
                b[i * 4 + c] = uint16_t(any(rng));
            }
            a[i * 4 + 3] = b[i * 4 + 3] = 255;
            if (fixture == 1 && i % W < W / 2)
                for (int c = 0; c < 4; c++)
                    a[i * 4 + c] = 0;
        }
        source("a", W, H, 0, a);
        source("b", W, H, 0, b);
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("a.bin"), coppix::bytesOf(a)));
        ASSERT_TRUE(kvtest::writeFile(dir.file("b.bin"), coppix::bytesOf(b)));
        std::string jobs;
        for (const Rule &r : theRules)
            jobs += std::string(r.type) + "\n";
        ASSERT_TRUE(kvtest::writeFile(dir.file("jobs.txt"),
                                      std::to_string(W) + " " +
                                          std::to_string(H) + "\n" + jobs));
        ASSERT_TRUE(coppix::runReference("magick_ref.py", dir.path()));
        std::string out;
        ASSERT_TRUE(kvtest::readFile(dir.file("out.bin"), out));
        const Pixels want = coppix::pixelsOf(out);
        ASSERT_EQ(want.size(), size_t(W * H * 4) * 9);
        size_t j = 0;
        for (const Rule &r : theRules) {
            SCOPED_TRACE(testing::Message() << r.type << " fixture " << fixture);
            // The arithmetic rules work on alpha like on colour, where
            // ImageMagick blends the result by straight alpha: minus and
            // diff give alpha 0 on opaque pixels, and minus and multiply
            // clear B where A is transparent black, which ImageMagick
            // keeps. Those channels are compared with our own rules
            // elsewhere; the rest must agree.
            const std::string t = r.type;
            const bool skipAlpha = t == "minus" || t == "diff";
            const bool skipClear = t == "minus" || t == "multiply";
            if (node("op"))
                run("oprm op");
            wire(r.type);
            const Pixels got = cook("op");
            ASSERT_EQ(got.size(), size_t(W * H * 4));
            int worst = 0, compared = 0;
            for (size_t i = 0; i < got.size(); i++) {
                const bool clear = a[i - i % 4 + 3] == 0;
                if ((skipAlpha && i % 4 == 3) || (skipClear && clear))
                    continue;
                compared++;
                worst = std::max(worst, std::abs(int(got[i]) -
                                                 int(want[j * got.size() + i])));
            }
            EXPECT_GT(compared, 0);
            EXPECT_LE(worst, 1);
            j++;
        }
    }
}

TEST_F(COP_CompositeTest, BandsEqualTheRowsOfTheFullImage)
{
    std::mt19937 rng(3);
    const int W = 5, H = 8;
    source("a", W, H, 0, randomPixels(rng, W * H, 255));
    source("b", W, H, 0, randomPixels(rng, W * H, 255));
    std::vector<std::string> types;
    for (const Rule &r : theRules)
        types.push_back(r.type);
    types.push_back("swap2"); // the other two-input type of these
    for (const std::string &t : types) {
        SCOPED_TRACE(t);
        if (node("op"))
            run("oprm op");
        wire(t);
        run("opparm op off 0.2 0.25");
        if (t == "swap2")
            run("opparm op chanr lum2 chang hue chanb sat2 chana val");
        const Pixels full = cook("op");
        ASSERT_EQ(full.size(), size_t(W * H * 4));
        const Pixels band = cookBand("op", 2, 3);
        EXPECT_EQ(band, Pixels(full.begin() + 2 * W * 4, full.begin() + 5 * W * 4));
    }
}

} // namespace
