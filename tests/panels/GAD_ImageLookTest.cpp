// The image look: the shared cache of file pictures (one entry per name,
// freed with its last look), where the picture goes for each layout and
// aspect mode, the wrap of a COP frame, and a picture drawn and read back.
// Pictures are written by Pillow.
#include "img/IMG_Raster.h"
#include "mov/MV_MovieHandle.h"
#include "panels/GAD_ImageLook.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Feel.h"
#include "util/UT_ErrorManager.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Writes a w x h picture of one colour as a TIFF; its path.
std::string picture(const kvtest::ScratchDir &dir, const char *name, int w,
                    int h, const char *colour)
{
    const std::string path = dir.file(name);
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "Image.new('RGBA', (" +
                                 std::to_string(w) + ", " + std::to_string(h) +
                                 "), " + colour + ").save('" + path + "')\""),
              0);
    return path;
}

class GAD_ImageLookTest : public kvtest::RenderContextTest
{
protected:
    void TearDown() override
    {
        GADresetImageCache();
        kvtest::RenderContextTest::TearDown();
    }
};

} // namespace

TEST(GAD_ImageCache, LooksShareOneEntryPerPicture)
{
    kvtest::ScratchDir dir;
    const std::string a = picture(dir, "a.tif", 4, 2, "(255, 0, 0, 255)");
    const std::string b = picture(dir, "b.tif", 2, 2, "(0, 255, 0, 255)");
    auto first = std::make_unique<GAD_ImageLook>();
    auto second = std::make_unique<GAD_ImageLook>();
    EXPECT_EQ(first->setImage(a.c_str(), 0), 1);
    EXPECT_EQ(second->setImage(a.c_str(), 0), 1);
    EXPECT_EQ(GADimageCacheSize(), 1);
    // A new picture leaves the old entry, kept while another look uses it.
    EXPECT_EQ(second->setImage(b.c_str(), 0), 1);
    EXPECT_EQ(GADimageCacheSize(), 2);
    first.reset();
    EXPECT_EQ(GADimageCacheSize(), 1);
    second.reset();
    EXPECT_EQ(GADimageCacheSize(), 0);
    // The old entry is left also when the new picture's entry comes before
    // it in the cache: a search that stopped at the entry found would keep
    // the look among the users of b, and b alive as long as the look,
    // though the look no longer shows it.
    first = std::make_unique<GAD_ImageLook>();
    second = std::make_unique<GAD_ImageLook>();
    EXPECT_EQ(first->setImage(a.c_str(), 0), 1);
    EXPECT_EQ(second->setImage(b.c_str(), 0), 1);
    EXPECT_EQ(second->setImage(a.c_str(), 0), 1);
    EXPECT_EQ(GADimageCacheSize(), 1);
    first.reset();
    second.reset();
    EXPECT_EQ(GADimageCacheSize(), 0);

    // A file that cannot be read leaves the look without a picture. The
    // entry, not loaded, is read again by the next acquisition: a picture
    // written after a first look asked for it is shown by the next look
    // that asks, while the first still holds the entry, and by the first
    // when it asks again.
    UTgetErrorManager()->clearErrors();
    GAD_ImageLook missing, again;
    const std::string late = dir.file("late.tif");
    EXPECT_EQ(missing.setImage(late.c_str(), 0), 0);
    EXPECT_GE(UTgetErrorManager()->getNumErrors(), 1);
    EXPECT_EQ(GADimageCacheSize(), 1);
    picture(dir, "late.tif", 3, 3, "(0, 0, 255, 255)");
    EXPECT_EQ(again.setImage(late.c_str(), 0), 1);
    EXPECT_EQ(GADimageCacheSize(), 1);
    EXPECT_EQ(missing.setImage(late.c_str(), 0), 1);
    EXPECT_EQ(GADimageCacheSize(), 1);
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(missing.setImage("", 0), 0);
    GADresetImageCache();
}

TEST(GAD_ImageLookRules, PicturePlacesAndFrames)
{
    const struct {
        const char *name;
        int layout, aspect;
        float split;
        int w, h, labelW, labelH, loaded, picW, picH;
        GAD_Rect want;
    } cases[] = {
        {"stretch", 0, 0, 0.5f, 100, 100, 0, 0, 1, 200, 100, {0, 0, 100, 100}},
        {"aspect 200x100 in 100x100", 0, 1, 0.5f, 100, 100, 0, 0, 1, 200, 100,
         {0, 25, 100, 50}},
        {"aspect tall", 0, 2, 0.5f, 100, 100, 0, 0, 1, 50, 100, {25, 0, 50, 100}},
        // The side that sets the scale fills the part to the pixel: 97 x 50
        // is drawn 100 x trunc(50 x 100 / 97) = 51, 10 x 11 in 100 x 60 is
        // drawn trunc(10 x 60 / 11) = 54 x 60.
        {"aspect, width sets the scale", 0, 1, 0.5f, 100, 100, 0, 0, 1, 97, 50,
         {0, 24, 100, 51}},
        {"aspect, height sets the scale", 0, 1, 0.5f, 100, 60, 0, 0, 1, 10, 11,
         {23, 0, 54, 60}},
        {"aspect without picture", 0, 1, 0.5f, 100, 100, 0, 0, 0, 200, 100,
         {0, 0, 100, 100}},
        {"label left, split", 2, 0, 0.3f, 100, 40, 20, 10, 1, 10, 10,
         {70, 0, 30, 40}},
        {"label right, split", 3, 0, 0.3f, 100, 40, 20, 10, 1, 10, 10,
         {0, 0, 30, 40}},
        {"split 1 or more", 3, 0, 1.5f, 100, 40, 20, 10, 1, 10, 10,
         {0, 0, 100, 40}},
        {"split below 0", 2, 0, -1, 100, 40, 20, 10, 1, 10, 10, {100, 0, 0, 40}},
        {"label above", 4, 0, 0.5f, 100, 100, 30, 20, 1, 10, 10, {0, 0, 100, 80}},
        {"label below", 5, 0, 0.5f, 100, 100, 30, 20, 1, 10, 10,
         {0, 20, 100, 80}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GAD_Rect r = GAD_ImageLook::placePicture(
            c.layout, c.aspect, c.split, c.w, c.h, c.labelW, c.labelH,
            c.loaded, c.picW, c.picH);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
    const struct {
        int frame, count, want;
    } frames[] = {{11, 10, 1}, {10, 10, 10}, {1, 10, 1}, {0, 10, 10},
                  {-1, 10, 9}, {5, 0, 1}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.frame);
        EXPECT_EQ(GAD_ImageLook::wrapFrame(f.frame, f.count), f.want);
    }
}

TEST_F(GAD_ImageLookTest, PictureIsDrawnWhereItsAspectPutsIt)
{
    kvtest::ScratchDir dir;
    const std::string a = picture(dir, "red.tif", 20, 10, "(255, 0, 0, 255)");
    GAD_ImageLook look;
    ASSERT_EQ(look.setImage(a.c_str(), 0), 1);
    look.setAspect(1);
    look.state.setBits(0x1);
    glDisable(GL_SCISSOR_TEST);
    look.render(theRender, 10, 10, 40, 40, nullptr);
    // 20 x 10 fitted into 40 x 40: 40 x 20 at (10, 20).
    EXPECT_EQ(look.getFittedWidth(), 40);
    EXPECT_EQ(look.getFittedHeight(), 20);
    const struct {
        int x, y;
        bool red;
    } samples[] = {{10, 20, true}, {49, 39, true}, {30, 30, true},
                   {30, 19, false}, {30, 40, false}};
    for (const auto &s : samples) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        auto p = pixel(s.x, s.y);
        EXPECT_EQ(p[0] == 255 && p[1] == 0, s.red);
    }
}

// The darkened picture of the on state is the picture mapped onto the
// levels 0.2 .. 1.0 by the image library's RGBA scale: an 8-bit channel c
// becomes (c x trunc(0.8 x 256) + trunc(0.2 x 65535) + 128) >> 8, so white
// turns 254, black 51 and 100 turns 131; off, the picture is as it was.
TEST_F(GAD_ImageLookTest, DarkOnPictureTakesTheLibraryLevels)
{
    kvtest::ScratchDir dir;
    const struct {
        int value, dark;
    } cases[] = {{255, 254}, {0, 51}, {100, 131}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = std::to_string(c.value);
        const std::string a = picture(dir, ("grey" + v + ".tif").c_str(), 8, 8,
                                      ("(" + v + ", " + v + ", " + v + ", 255)").c_str());
        GAD_ImageLook look;
        ASSERT_EQ(look.setImage(a.c_str(), 0), 1);
        look.setDarkOn(1);
        glDisable(GL_SCISSOR_TEST);
        look.state.setBits(0x1);
        look.render(theRender, 10, 10, 20, 20, nullptr);
        EXPECT_EQ(pixel(20, 20)[0], c.value);
        look.state.setBits(0x5); // enabled and on
        look.render(theRender, 10, 10, 20, 20, nullptr);
        EXPECT_EQ(pixel(20, 20)[0], c.dark);
        EXPECT_EQ(pixel(20, 20)[2], c.dark);
    }
}

// A look that blends draws its picture over what lies beneath by the
// picture's alpha (a transparent panel's button, a thumb with alpha); one
// that does not covers it.
TEST_F(GAD_ImageLookTest, BlendingLetsWhatLiesBeneathThroughByAlpha)
{
    kvtest::ScratchDir dir;
    const int alpha = 96;
    const std::string a = picture(dir, "half.tif", 8, 8,
                                  ("(255, 0, 0, " + std::to_string(alpha) + ")").c_str());
    for (int blend : {0, 1}) {
        SCOPED_TRACE(blend);
        GAD_ImageLook look;
        ASSERT_EQ(look.setImage(a.c_str(), 0), 1);
        look.setBlend(blend);
        look.state.setBits(0x1);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        // Over blue: c = src x a + dst x (1 - a).
        const double f = alpha / 255.0;
        const int wantR = blend ? int(std::lround(255 * f)) : 255;
        const int wantB = blend ? int(std::lround(255 * (1 - f))) : 0;
        auto p = pixel(30, 30);
        EXPECT_NEAR(p[0], wantR, 2);
        EXPECT_NEAR(p[2], wantB, 2);
        // Outside the picture the blue is untouched, and the blending is
        // left as it was.
        EXPECT_EQ(pixel(5, 5)[2], 255);
        EXPECT_EQ(theRender->getBlending(), 0);
    }
    glClearColor(0, 0, 0, 1);
}

// Drawn as a textured quad, the picture covers the same pixels with the
// same colours as drawn as pixels: a picture red over green (Pillow's top
// row is the upper edge), stretched over 40 x 40 at (10, 10), shows red in
// its upper half and green in its lower one, nothing outside; on with the
// darkened twin, grey 100 shows 131 (the levels 0.2 .. 1.0 worked by hand
// as above). Afterwards texturing is off and the blend function is the
// caller's again.
TEST_F(GAD_ImageLookTest, TexturedQuadShowsThePictureAsPixelsDo)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("halves.tif");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"from PIL import Image; "
                                 "im = Image.new('RGBA', (4, 4), (0, 255, 0, 255)); "
                                 "im.paste((255, 0, 0, 255), (0, 0, 4, 2)); "
                                 "im.save('" + path + "')\""),
              0);
    const std::string grey = picture(dir, "grey.tif", 8, 8, "(100, 100, 100, 255)");
    const struct {
        int x, y;
        int r, g, b;
    } samples[] = {{30, 45, 255, 0, 0}, {12, 48, 255, 0, 0}, {30, 15, 0, 255, 0},
                   {47, 12, 0, 255, 0}, {5, 30, 0, 0, 0},    {55, 30, 0, 0, 0},
                   {30, 5, 0, 0, 0},    {30, 55, 0, 0, 0}};
    for (int textured : {0, 1}) {
        SCOPED_TRACE(textured ? "textured" : "pixels");
        GAD_ImageLook look;
        ASSERT_EQ(look.setImage(path.c_str(), 0), 1);
        look.setAsTexture(textured);
        look.state.setBits(0x1);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        theRender->setBlendFunc(RE_BLEND_SRC_ONE, RE_BLEND_DST_ZERO);
        look.render(theRender, 10, 10, 40, 40, nullptr);
        for (const auto &s : samples) {
            SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
            auto p = pixel(s.x, s.y);
            EXPECT_EQ(p[0], s.r);
            EXPECT_EQ(p[1], s.g);
            EXPECT_EQ(p[2], s.b);
        }
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        int src = -1, dst = -1;
        theRender->getBlendFunc(&src, &dst);
        EXPECT_EQ(src, RE_BLEND_SRC_ONE);
        EXPECT_EQ(dst, RE_BLEND_DST_ZERO);

        GAD_ImageLook dark;
        ASSERT_EQ(dark.setImage(grey.c_str(), 0), 1);
        dark.setAsTexture(textured);
        dark.setDarkOn(1);
        dark.state.setBits(0x5); // enabled and on
        dark.render(theRender, 10, 10, 20, 20, nullptr);
        EXPECT_EQ(pixel(20, 20)[0], 131);
        dark.state.setBits(0x1);
        dark.render(theRender, 10, 10, 20, 20, nullptr);
        EXPECT_EQ(pixel(20, 20)[0], 100);
    }
}

// A movie button's picture is the movie's frame at the icon time, read at
// 64 by 64 pixels: ffmpeg's own decode of that frame scaled to that size
// with the same filter (rows bottom-up in the raster).
TEST(GAD_ImageLookMovieTest, MovieFrameEqualsFFmpegDecode)
{
    if (kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    kvtest::ScratchDir dir;
    const std::string mov = dir.file("icon.mov"), raw = dir.file("f5.rgb");
    ASSERT_EQ(0, kvtest::runCommand(
                     "ffmpeg -v error -y -f lavfi -i testsrc=size=40x30:rate=10 "
                     "-frames:v 10 -c:v qtrle -pix_fmt rgb24 "
                     "-video_track_timescale 600 '" + mov + "'"));
    // 0.55 s shows the frame starting at 0.5 s: the sixth.
    ASSERT_EQ(0, kvtest::runCommand("ffmpeg -v error -y -i '" + mov +
                                    "' -vf \"select=eq(n\\,5),scale=64:64:flags=bicubic\" -frames:v 1 "
                                    "-f rawvideo -pix_fmt rgb24 '" + raw + "'"));
    std::string ref;
    kvtest::readFile(raw, ref);
    ASSERT_EQ(ref.size(), size_t(64 * 64 * 3));
    MVinitMovieLibrary();
    GAD_ImageLook look;
    IMG_Raster *r = look.setMovieFrame(mov.c_str(), 0.55f, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(look.isLoaded());
    ASSERT_EQ(r->getXres(), 64);
    ASSERT_EQ(r->getYres(), 64);
    int differ = 0, worst = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const UT_RGBA &px = r->getRaster()[(63 - y) * 64 + x];
            const unsigned char *p = (const unsigned char *)ref.data() + (y * 64 + x) * 3;
            const int d = std::max({std::abs(px.r - p[0]), std::abs(px.g - p[1]),
                                    std::abs(px.b - p[2])});
            differ += d != 0;
            worst = std::max(worst, d);
        }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(worst, 0);
    GAD_ImageLook missing;
    missing.setMovieFrame(dir.file("none.mov").c_str(), 0.0f, 0);
    EXPECT_FALSE(missing.isLoaded());
    // A synth's name outside its archive and scratch folder is not read.
    GAD_ImageLook synth;
    synth.setMovieFrame(mov.c_str(), 0.55f, 1);
    EXPECT_FALSE(synth.isLoaded());
    EXPECT_FALSE(missing.isLoaded());
}

// The label keeps a gap of 0.03 UI units to its edges each way: its
// preferred size is the bare label's plus twice that.
TEST_F(GAD_ImageLookTest, LabelKeepsItsTextMargins)
{
    GAD_ImageLook look;
    look.setLayout(GAD_IMAGE_LABEL_OVER);
    look.setLabelText("Label");
    UI_Label bare("Label");
    float w = 0, h = 0, bw = 0, bh = 0;
    look.getPreferredSize(theRender, &w, &h);
    bare.getPreferredSize(theRender, &bw, &bh);
    const int ppu = UIpixelsPerUnit(theRender);
    const float margin = float(UIroundPixels(0.03f * float(ppu))) / float(ppu);
    EXPECT_GT(margin, 0.0f);
    EXPECT_NEAR(w - bw, 2 * margin, 1e-5);
    EXPECT_NEAR(h - bh, 2 * margin, 1e-5);
}

// The darkened and dimmed pictures go through the image library's level
// adjustment, 8-bit: slope = trunc((hi - lo) x 256), offset = trunc(lo x
// 65535), c becomes clamp(c x slope + offset + 128, 0, 65535) >> 8. The dark
// twin of the on state maps with (0.2, 1.0); a copied picture is dimmed with
// (0, dimmer); alpha is kept.
TEST_F(GAD_ImageLookTest, DarkAndDimmedPicturesTakeTheLibrarysLevels)
{
    auto level = [](int c, double lo, double hi) {
        const long long slope = (long long)(float(hi - lo) * 256.0f);
        const long long offset = (long long)(float(lo) * 65535.0f);
        return int(std::clamp<long long>(c * slope + offset + 128, 0, 65535) >> 8);
    };
    kvtest::ScratchDir dir;
    const std::string a = picture(dir, "red.tif", 8, 8, "(255, 0, 100, 255)");
    const struct {
        const char *what;
        float dimmer; // 0: the look itself, dark while on
        int r, g, b;
    } cases[] = {
        {"dark twin while on", 0, level(255, 0.2, 1), level(0, 0.2, 1), level(100, 0.2, 1)},
        {"a copy dimmed by 0.3", 0.3f, level(255, 0, 0.3), 0, level(100, 0, 0.3)},
    };
    // The library's rounding, not a float one: 254 and 76 where rounding
    // 0.2 + 0.8 and 0.3 x 255 would give 255 and 77.
    ASSERT_EQ(cases[0].r, 254);
    ASSERT_EQ(cases[1].r, 76);
    glDisable(GL_SCISSOR_TEST);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GAD_ImageLook source, look;
        ASSERT_EQ(source.setImage(a.c_str(), 0), 1);
        GAD_ImageLook &drawn = c.dimmer > 0 ? look : source;
        if (c.dimmer > 0) {
            look.copyFrom(&source, c.dimmer);
            look.state.setBits(0x1);
        } else {
            source.setDarkOn(1);
            source.state.setBits(0x1 | 0x4);
        }
        glClear(GL_COLOR_BUFFER_BIT);
        drawn.render(theRender, 10, 10, 40, 40, nullptr);
        auto p = pixel(30, 30);
        EXPECT_EQ(int(p[0]), c.r);
        EXPECT_EQ(int(p[1]), c.g);
        EXPECT_EQ(int(p[2]), c.b);
    }
}

// With its proportions kept, a picture beside its label is fitted into the
// part the label leaves and centred there; the label keeps to its own part
// and never reaches over the picture. A 10 x 10 picture in a 100 x 20 area
// is drawn 20 x 20 (by hand), so every row of it shows 20 red pixels while
// an opaque green label is drawn beside it.
TEST_F(GAD_ImageLookTest, LabelBesideAFittedPictureLeavesItWhole)
{
    kvtest::ScratchDir dir;
    const std::string a = picture(dir, "square.tif", 10, 10, "(255, 0, 0, 255)");
    const float green[3] = {0, 1, 0};
    for (int layout : {GAD_IMAGE_LABEL_LEFT, GAD_IMAGE_LABEL_RIGHT}) {
        SCOPED_TRACE(layout);
        glClear(GL_COLOR_BUFFER_BIT);
        GAD_ImageLook look;
        ASSERT_EQ(look.setImage(a.c_str(), 0), 1);
        look.setAspect(1);
        look.setLayout(layout);
        look.setLabelText("A");
        look.setLabelColor(1, green);
        look.state.setBits(0x1);
        glDisable(GL_SCISSOR_TEST);
        look.render(theRender, 0, 10, 100, 20, nullptr);
        EXPECT_EQ(look.getFittedWidth(), 20);
        EXPECT_EQ(look.getFittedHeight(), 20);
        for (int y : {12, 20, 28}) {
            SCOPED_TRACE(y);
            int red = 0, labelled = 0;
            for (int x = 0; x < 100; x++) {
                const auto p = pixel(x, y);
                red += p[0] == 255 && p[1] == 0 && p[2] == 0;
                labelled += p[1] > 0;
            }
            EXPECT_EQ(red, 20);
            EXPECT_GT(labelled, 0);
        }
    }
}
