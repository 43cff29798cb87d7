// Textures from texture maps, frame-buffer copies and caller pixels, and
// the registry of viewport snapshots, checked on a real GL context.
#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLTexture.h"
#include "render/RE_ViewportTextures.h"
#include "tests/render/RE_TestContext.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace {

class RE_OGLTextureTest : public kvtest::RenderContextTest
{
protected:
    void TearDown() override
    {
        RE_ViewportTextures::resetForTest();
        kvtest::RenderContextTest::TearDown();
    }
};

// The texel colour of level 0 of the bound texture at (x, y), RGBA bytes.
std::vector<unsigned char> texel(int w, int h, int x, int y)
{
    std::vector<unsigned char> all(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
    return {all[at], all[at + 1], all[at + 2], all[at + 3]};
}

TEST_F(RE_OGLTextureTest, MapsUploadAtPowersOfTwoWithoutMipmaps)
{
    ASSERT_TRUE(RE_OGLRender::usesTextureObjects());
    struct Case
    {
        int w, h, mipmap, glW, glH;
    };
    const Case cases[] = {
        {100, 60, 0, 128, 64}, // rescaled into the scratch buffer
        {64, 32, 0, 64, 32},   // already powers of two: as it is
        {100, 60, 1, 128, 64}, // the mipmap builder scales to the nearest
    };
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " mipmap "
                                          << c.mipmap);
        IMG_Raster *raster = new IMG_Raster(short(c.w), short(c.h));
        UT_RGBA red = {255, 0, 0, 255};
        raster->clear(red);
        std::string name = "texture-test-" + std::to_string(n++);
        IMG_TextureMap map(name.c_str(), raster);
        RE_OGLTexture tex(&map);
        tex.setMipmap(c.mipmap);
        const int id = tex.load();
        ASSERT_GT(id, 0);
        EXPECT_EQ(tex.load(), id); // the cache keeps the number
        theRender->bindTexture(id);
        int w = 0, h = 0;
        boundSize(w, h);
        EXPECT_EQ(w, c.glW);
        EXPECT_EQ(h, c.glH);
        std::vector<unsigned char> t = texel(w, h, w / 2, h / 2);
        EXPECT_EQ(t[0], 255);
        EXPECT_EQ(t[1], 0);
        EXPECT_EQ(t[3], 255);
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, c.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        theRender->bindTexture(0);
        map.releaseTextureId();
        delete raster;
    }
}

// The GL texture of a map belongs to the map's cache entry, which every
// texture and material over the same map shares: deleting one texture
// object leaves that GL texture alive (freeing it would leave the others
// drawing with a dead number), while a texture wrapping a GL number of its
// own frees it.
TEST_F(RE_OGLTextureTest, OnlyTexturesOfTheirOwnFreeTheirGLTexture)
{
    IMG_Raster *raster = new IMG_Raster(8, 8);
    UT_RGBA red = {255, 0, 0, 255};
    raster->clear(red);
    IMG_TextureMap map("texture-test-shared", raster);
    int shared = 0;
    {
        RE_OGLTexture first(&map);
        shared = first.load();
        ASSERT_GT(shared, 0);
    }
    EXPECT_EQ(glIsTexture(GLuint(shared)), GL_TRUE);
    RE_OGLTexture second(&map);
    EXPECT_EQ(second.load(), shared);
    map.releaseTextureId();

    const int own = RE_OGLRender::genTextureId(1);
    ASSERT_GT(own, 0);
    {
        RE_OGLTexture wrapped(own);
        RE_OGLRender::bindTextureId(own, 1);
        EXPECT_EQ(glIsTexture(GLuint(own)), GL_TRUE);
    }
    EXPECT_EQ(glIsTexture(GLuint(own)), GL_FALSE);
    delete raster;
}

TEST_F(RE_OGLTextureTest, EmptyImageGivesOneClearTexel)
{
    IMG_TextureCache::setTextureCallbacks(REtextureGenerate, REtextureLoad,
                                          REtextureRelease);
    const int id = RE_OGLRender::genTextureId(1);
    ASSERT_GT(id, 0);
    REtextureLoad(id, nullptr);
    theRender->bindTexture(id);
    int w = 0, h = 0;
    boundSize(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    std::vector<unsigned char> t = texel(1, 1, 0, 0);
    EXPECT_EQ(t, (std::vector<unsigned char>{0, 0, 0, 0}));
    theRender->bindTexture(0);
    RE_OGLRender::deleteTextureIds(id, 1);
}

// A texture holds memory on the GL's side: an upload is weighed against the
// synth's memory budget before the scaled copy or the texture is made. One
// that passes it loads as one clear texel with an error; one that fits is
// held until it is released.
TEST_F(RE_OGLTextureTest, UploadsAreWeighedAndHeldAgainstTheMemoryBudget)
{
    IMG_TextureCache::setTextureCallbacks(REtextureGenerate, REtextureLoad,
                                          REtextureRelease);
    const int64_t saved = UT_MemoryBudget::getLimit();
    const int64_t before = UT_MemoryBudget::getHeld();
    UT_MemoryBudget::setLimit(before + (4 << 20));
    struct Case
    {
        int side;
        bool fits; // 4 MB above what is held
    };
    // 300 x 300: a 512 x 512 level (1 MB) and its copy fit; 1000 x 1000:
    // 4 MB and its copy do not.
    const Case cases[] = {{300, true}, {1000, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.side);
        UTgetErrorManager()->clearErrors();
        IMG_Raster raster(short(c.side), short(c.side));
        UT_RGBA red = {255, 0, 0, 255};
        raster.clear(red);
        UT_MemoryBudget::resetPeakHeld();
        const int64_t held = UT_MemoryBudget::getHeld();
        const int id = RE_OGLRender::genTextureId(1);
        ASSERT_GT(id, 0);
        REtextureLoad(id, &raster);
        theRender->bindTexture(id);
        int w = 0, h = 0;
        boundSize(w, h);
        theRender->bindTexture(0);
        // Loaded at a power of two near its size, or as the one texel.
        EXPECT_EQ(w > 1, c.fits) << w;
        EXPECT_EQ(UT_MemoryBudget::getHeld() > held, c.fits);
        EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());
        EXPECT_EQ(UTgetErrorManager()->findError("Common", UT_ERR_TEXT) >= 0, !c.fits);
        REtextureRelease(id);
        EXPECT_EQ(UT_MemoryBudget::getHeld(), held);
    }
    UT_MemoryBudget::setLimit(saved);
    UTgetErrorManager()->clearErrors();
}

TEST_F(RE_OGLTextureTest, FilterIndexesOutsideTheTableAreRefused)
{
    RE_OGLTexture tex(nullptr, nullptr);
    EXPECT_EQ(tex.setMinFilter(6), 0);
    EXPECT_EQ(tex.setMinFilter(-1), 0);
    EXPECT_EQ(tex.getMinFilter(), 5);
    EXPECT_EQ(tex.setMinFilter(2), 1);
    EXPECT_EQ(tex.getMinFilter(), 2);
    EXPECT_EQ(tex.setMagFilter(2), 0);
    EXPECT_EQ(tex.getMagFilter(), 1);
    EXPECT_EQ(tex.setMagFilter(0), 1);
    EXPECT_EQ(tex.getMagFilter(), 0);
    // Loading without a map is a caller's mistake: nothing is made, and
    // the error stream gets the fixed message and a line end.
    std::ostringstream said;
    std::streambuf *was = std::cerr.rdbuf(said.rdbuf());
    const int id = tex.load();
    std::cerr.rdbuf(was);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(said.str(), "programmer error in RE_OGLTexture::setMap \n");
}

TEST_F(RE_OGLTextureTest, FramebufferCopiesCoverPowerOfTwoAreasAndReuse)
{
    // A red square at the lower left corner of the window.
    glColor3f(1, 0, 0);
    glRectf(0, 0, 10, 10);
    std::unique_ptr<RE_OGLTexture> t(
        RE_OGLTexture::createFromFramebuffer(0, 0, 300, 200));
    const int id = t->getTextureId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(t->getWidth(), 512);
    EXPECT_EQ(t->getHeight(), 256);
    EXPECT_EQ(t->getThird(), 1);
    theRender->bindTexture(id);
    int w = 0, h = 0;
    boundSize(w, h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(texel(w, h, 5, 5)[0], 255);
    // Only 300 by 200 of the 512 by 256 area is the picture.
    EXPECT_FLOAT_EQ(t->getUsedS(), 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(t->getUsedT(), 200.0f / 256.0f);
    // Same power-of-two area: the texture is refilled in place.
    t->copyFromFramebuffer(0, 0, 290, 210);
    EXPECT_EQ(t->getTextureId(), id);
    EXPECT_FLOAT_EQ(t->getUsedS(), 290.0f / 512.0f);
    // A smaller area makes a new one.
    t->copyFromFramebuffer(0, 0, 50, 50);
    EXPECT_EQ(t->getWidth(), 64);
    theRender->bindTexture(t->getTextureId());
    boundSize(w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    theRender->bindTexture(0);
}

// A copied picture drawn larger than itself shows only its own pixels up
// to its edges: the pixels beside it that the power-of-two copy took along
// (and, wrapping, the far side of the area) stay out of the filtering. A
// viewport picture on a card once had a grey line along its top edge.
TEST_F(RE_OGLTextureTest, ACopiedPictureShowsNothingFromBesideIt)
{
    // A black 40 by 40 picture in a white 64 by 64 area.
    glColor3f(1, 1, 1);
    glRectf(0, 0, 64, 64);
    glColor3f(0, 0, 0);
    glRectf(0, 0, 40, 40);
    std::unique_ptr<RE_OGLTexture> t(
        RE_OGLTexture::createFromFramebuffer(0, 0, 40, 40));
    ASSERT_EQ(t->getWidth(), 64);
    glClear(GL_COLOR_BUFFER_BIT);
    RE_OGLMaterial m("card");
    m.setLit(0);
    m.setTexture(t.get());
    theRender->applyMaterial(&m);
    // The picture magnified 2.5 times over the whole window.
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(100, 0);
    glTexCoord2f(1, 1);
    glVertex2f(100, 100);
    glTexCoord2f(0, 1);
    glVertex2f(0, 100);
    glEnd();
    glFinish();
    std::vector<unsigned char> px(100 * 100 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int brightest = 0, bx = 0, by = 0;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (px[(size_t(y) * 100 + size_t(x)) * 4] > brightest) {
                brightest = px[(size_t(y) * 100 + size_t(x)) * 4];
                bx = x;
                by = y;
            }
    EXPECT_LE(brightest, 4) << "at " << bx << ", " << by;
    // The whole picture is mapped: its first and last texels' centres
    // meet the ends of the texture coordinates.
    GLfloat tm[16];
    glGetFloatv(GL_TEXTURE_MATRIX, tm);
    EXPECT_NEAR(tm[12], 0.5f / 64, 1e-6);
    EXPECT_NEAR(tm[0] + tm[12], 39.5f / 64, 1e-6);
    m.setTexture(nullptr);
    theRender->applyMaterial(nullptr);
    theRender->bindTexture(0);
}

TEST_F(RE_OGLTextureTest, PixelLoadsTakeBothByteOrders)
{
    // Two pixels, red and blue, in each order.
    const unsigned char rgb[] = {255, 0, 0, 0, 0, 255};
    const unsigned char bgr[] = {0, 0, 255, 255, 0, 0};
    const unsigned char rgba[] = {255, 0, 0, 128, 0, 0, 255, 64};
    RE_OGLTexture tex(nullptr, nullptr);
    tex.loadPixels(rgb, 2, 1, 0, RE_OGLTexture::LAYOUT_RGB);
    const int id = tex.getTextureId();
    ASSERT_GT(id, 0);
    theRender->bindTexture(id);
    EXPECT_EQ(texel(2, 1, 0, 0), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(texel(2, 1, 1, 0), (std::vector<unsigned char>{0, 0, 255, 255}));
    // Same size and alpha: the same texture takes the new pixels.
    tex.loadPixels(bgr, 2, 1, 0, RE_OGLTexture::LAYOUT_BGR);
    EXPECT_EQ(tex.getTextureId(), id);
    EXPECT_EQ(texel(2, 1, 0, 0), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(texel(2, 1, 1, 0), (std::vector<unsigned char>{0, 0, 255, 255}));
    // An unknown layout uploads nothing and keeps the texture.
    tex.loadPixels(rgba, 2, 1, 1, 3);
    EXPECT_EQ(tex.getTextureId(), id);
    EXPECT_EQ(tex.getThird(), 0);
    // With alpha the texture is made anew.
    tex.loadPixels(rgba, 2, 1, 1, RE_OGLTexture::LAYOUT_RGB);
    EXPECT_EQ(tex.getThird(), 1);
    theRender->bindTexture(tex.getTextureId());
    EXPECT_EQ(texel(2, 1, 1, 0), (std::vector<unsigned char>{0, 0, 255, 64}));
    theRender->bindTexture(0);
}

TEST_F(RE_OGLTextureTest, SnapshotsAreKeptNewestFirst)
{
    RE_ViewportTextures *reg = RE_ViewportTextures::getInstance();
    int viewer = 0, other = 0;
    // No entry for a count of 0, and nothing stored without an entry.
    reg->setWanted(&other, 0);
    reg->storeSnapshot(&other, 0, 0, 16, 16);
    EXPECT_EQ(reg->getTexture(&other, 0), nullptr);
    EXPECT_EQ(reg->getTextureCount(&other), 0);

    reg->setWanted(&viewer, 2);
    EXPECT_EQ(reg->getTexture(&viewer, 0), nullptr);
    reg->storeSnapshot(&viewer, 0, 0, 16, 16);
    RE_OGLTexture *first = reg->getTexture(&viewer, 0);
    ASSERT_NE(first, nullptr);
    // A snapshot made while the entry fills up goes first, not last: the
    // entry is kept newest first and its last texture is the one refilled,
    // so a new texture added at the end would sit behind an older one and
    // the next refill would overwrite the newest picture instead of the
    // oldest.
    reg->storeSnapshot(&viewer, 0, 0, 16, 16);
    RE_OGLTexture *second = reg->getTexture(&viewer, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(reg->getTexture(&viewer, 1), first);
    // The third recycles the oldest and puts it first.
    reg->storeSnapshot(&viewer, 0, 0, 16, 16);
    EXPECT_EQ(reg->getTextureCount(&viewer), 2);
    EXPECT_EQ(reg->getTexture(&viewer, 0), first);
    EXPECT_EQ(reg->getTexture(&viewer, 1), second);
    // Indexes are clamped to those kept.
    EXPECT_EQ(reg->getTexture(&viewer, 5), second);
    EXPECT_EQ(reg->getTexture(&viewer, -3), first);
    // A negative wanted count means none: nothing more is stored.
    reg->setWanted(&viewer, -4);
    EXPECT_EQ(reg->getWanted(&viewer), 0);
    reg->storeSnapshot(&viewer, 0, 0, 16, 16);
    EXPECT_EQ(reg->getTexture(&viewer, 0), first);
}

TEST_F(RE_OGLTextureTest, RequestCountsAddUp)
{
    RE_ViewportTextures *reg = RE_ViewportTextures::getInstance();
    int a = 0, b = 0;
    EXPECT_EQ(reg->getRequestCount(&a), 0);
    reg->addRequest(&a, 1);
    reg->addRequest(&a, 1);
    reg->addRequest(&b, -1);
    reg->addRequest(&a, -1);
    EXPECT_EQ(reg->getRequestCount(&a), 1);
    EXPECT_EQ(reg->getRequestCount(&b), -1);
}

} // namespace
