#include "img/IMG_TextureCache.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "img/IMG_Format.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterIO.h"
#include "img/IMG_Tiff.h"
#include "io/VFS_Open.h"
#include "math/UT_Ramp.h"
#include "sys/SYS_File.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

namespace {

class IMG_TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IMG_TextureCache::resetForTest();
        UTsetEnv("KELVO_TEXTURE_PATH", dir.path().c_str());
    }
    void TearDown() override
    {
        IMG_TextureCache::resetForTest();
        UTunsetEnv("KELVO_TEXTURE_PATH");
    }

    std::string picture(const std::string &name, int w, int h,
                        uint8_t red = 10)
    {
        IMG_Raster r{short(w), short(h)};
        r.clear(UT_RGBA{red, 20, 30, 255});
        const std::string path = dir.file(name);
        EXPECT_EQ(1, r.save(path.c_str()));
        return path;
    }

    kvtest::ScratchDir dir;
};

} // namespace

TEST_F(IMG_TextureCacheTest, MapsShareOneEntry)
{
    const std::string path = picture("a.pic", 4, 3);
    IMG_TextureMap a(path.c_str());
    IMG_TextureMap b(path.c_str());
    EXPECT_EQ(a.getEntry(), b.getEntry());
    EXPECT_EQ(2, a.getEntry()->getReferences());
    IMG_Raster *image = a.getImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(image, b.getImage());
    EXPECT_EQ(4, image->getXres());
    EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
    EXPECT_EQ(10, image->getRaster()[0].r);
    EXPECT_EQ(path, a.getMapName());

    IMG_TextureEntry *entry = a.getEntry();
    a.setMap(path.c_str());
    EXPECT_EQ(entry, a.getEntry());
    EXPECT_EQ(2, entry->getReferences());
    EXPECT_EQ(1, IMG_TextureCache::getEntryCount());
}

TEST_F(IMG_TextureCacheTest, ReleaseAndFlush)
{
    const std::string path = picture("a.pic", 2, 2);
    {
        IMG_TextureMap m(path.c_str());
        m.getImage();
    }
    // Auto flush off: the entry stays with its image.
    EXPECT_EQ(1, IMG_TextureCache::getEntryCount());
    EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
    EXPECT_EQ(1, IMG_TextureCache::flush(0));
    EXPECT_EQ(0, IMG_TextureCache::getEntryCount());
    EXPECT_EQ(0, IMG_TextureCache::getLoadedCount());

    // Made while auto flush was off: kept after it is turned on.
    IMG_TextureMap *old = new IMG_TextureMap(path.c_str());
    IMG_TextureCache::setAutoFlush(1);
    delete old;
    EXPECT_EQ(1, IMG_TextureCache::getEntryCount());
    IMG_TextureCache::flush(0);
    // Made while it is on: deleted at the last release.
    IMG_TextureMap *fresh = new IMG_TextureMap(path.c_str());
    fresh->getImage();
    delete fresh;
    EXPECT_EQ(0, IMG_TextureCache::getEntryCount());
    EXPECT_EQ(0, IMG_TextureCache::getLoadedCount());
}

TEST_F(IMG_TextureCacheTest, LargeImagesAreLimited)
{
    struct Case {
        int w, h, expectW, expectH;
    } cases[] = {{4000, 1000, 2048, 1000},
                 {1000, 3000, 1000, 2048},
                 // Both sides over: each is limited by itself.
                 {4000, 3000, 2048, 2048},
                 {100, 50, 100, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        const std::string path = dir.file("big.tif");
        IMG_Raster r{short(c.w), short(c.h)};
        r.clear(UT_RGBA{200, 100, 50, 255});
        ASSERT_EQ(1, r.save(path.c_str()));
        IMG_TextureCache::flush(0);
        IMG_TextureMap m(path.c_str());
        IMG_Raster *image = m.getImage();
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.expectW, image->getXres());
        EXPECT_EQ(c.expectH, image->getYres());
        EXPECT_EQ(200, image->getRaster()[7].r);
    }
    IMG_TextureCache::setMaxResolution(2, 1000);
    EXPECT_EQ(8, IMG_TextureCache::getMaxWidth());
    EXPECT_EQ(1000, IMG_TextureCache::getMaxHeight());
}

TEST_F(IMG_TextureCacheTest, MissingFilesGiveTheDefault)
{
    std::ostringstream messages;
    IMG_TextureCache::setMessageStream(&messages);
    IMG_TextureMap m("nothing-here.pic");
    EXPECT_EQ("Unable to access file nothing-here.pic\n", messages.str());
    IMG_Raster *image = m.getImage();
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(2, image->getXres());
    ASSERT_EQ(2, image->getYres());
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(255, image->getRaster()[i].r);
        EXPECT_EQ(128, image->getRaster()[i].g);
        EXPECT_EQ(128, image->getRaster()[i].b);
        EXPECT_EQ(255, image->getRaster()[i].a);
    }
    EXPECT_EQ(0, IMG_TextureCache::getLoadedCount());
    EXPECT_EQ(0, m.getEntry()->getFlags() & IMG_TextureEntry::LOADED);
    EXPECT_NE(std::string::npos,
              messages.str().find("Unable to load texture nothing-here.pic"));

    // A depth image asked for before any image: the far default.
    IMG_TextureMap d("no-depth.pic");
    IMG_Raster *depth = d.getDepthImage();
    ASSERT_EQ(1, depth->getXres());
    float far;
    std::memcpy(&far, depth->getPixels(), 4);
    EXPECT_FLOAT_EQ(1e18f, far);
    IMG_TextureCache::setMessageStream(nullptr);
}

TEST_F(IMG_TextureCacheTest, KindsOfNames)
{
    struct Case {
        const char *name;
        int ramp, op;
    } cases[] = {{"a.ramp", 1, 0},     {"a.RAMP", 0, 0},   {"a.ramp.pic", 0, 0},
                 {"a.rampx", 0, 0},    {"op:/comp/x", 0, 1},
                 {"OP:/comp/x", 0, 0}, {"", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IMG_TextureMap m(c.name);
        const int flags = m.getEntry()->getFlags();
        EXPECT_EQ(c.ramp, (flags & IMG_TextureEntry::RAMP_FILE) ? 1 : 0);
        EXPECT_EQ(c.op, (flags & IMG_TextureEntry::OP_IMAGE) ? 1 : 0);
        EXPECT_EQ(c.op ? 0 : 1,
                  (flags & IMG_TextureEntry::OWNS_IMAGE) ? 1 : 0);
    }
    IMG_TextureMap unnamed(nullptr);
    IMG_TextureMap empty("");
    EXPECT_EQ(unnamed.getEntry(), empty.getEntry());
    EXPECT_EQ(1, unnamed.getTexelCount(0, 0));
    EXPECT_EQ(1, unnamed.getTexelCount(0.5f, 0.5f));
}

TEST_F(IMG_TextureCacheTest, RampEntries)
{
    // A missing ramp file gives the black-to-red ramp.
    IMG_TextureMap m(dir.file("missing.ramp").c_str());
    m.setFiltering(1, 0);
    EXPECT_EQ(IMGtexRampLookupNearest, m.lookup);
    IMG_Raster *image = m.getImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(512, image->getXres());
    EXPECT_EQ(2, image->getYres());
    EXPECT_LT(image->getRaster()[0].r, 5);
    EXPECT_GT(image->getRaster()[511].r, 250);
    EXPECT_EQ(0, image->getRaster()[511].g);
    EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());

    IMG_TextureStat rows[8];
    ASSERT_EQ(1, IMG_TextureCache::getStatistics(rows));
    EXPECT_EQ(2, rows[0].keyCount);
    EXPECT_EQ(512, rows[0].width);
}

// A gradient or depth image made from the image an entry holds (here an
// outside image, which by itself does not count as loaded) marks the
// entry loaded and counts it, as one loaded from the file does.
TEST_F(IMG_TextureCacheTest, DerivedImagesCountTheEntryAsLoaded)
{
    for (const bool bump : {true, false}) {
        SCOPED_TRACE(bump ? "gradient" : "depth");
        IMG_TextureCache::resetForTest();
        IMG_Raster own(3, 3);
        own.clear(UT_RGBA{10, 20, 30, 255});
        IMG_TextureMap m("outside", &own);
        EXPECT_EQ(&own, m.getImage());
        EXPECT_EQ(0, IMG_TextureCache::getLoadedCount());
        IMG_TextureEntry *e = m.getEntry();
        ASSERT_NE(nullptr, bump ? e->getBumpImage(&m) : e->getDepthImage(&m));
        EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
        EXPECT_NE(0, e->getFlags() & IMG_TextureEntry::LOADED);
        // Clearing takes the count back.
        m.clearImage();
        EXPECT_EQ(0, IMG_TextureCache::getLoadedCount());
    }
}

// Each map handed an image carries that image's pixel scale and its border
// in pixel units, also when another map loaded the image: 1/65535 for a
// 16-bit image.
TEST_F(IMG_TextureCacheTest, MapsTakeThePixelScaleOfTheirImage)
{
    IMG_Raster deep(2, 2, 1);
    ASSERT_NE(nullptr, deep.getPixels());
    deep.getPixel16(0, 0)->r = 40000;
    const std::string path = dir.file("deep.tif");
    ASSERT_EQ(1, deep.save(path.c_str()));
    IMG_TextureMap first(path.c_str());
    IMG_Raster *image = first.getImage();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(1, image->getDepth());
    EXPECT_EQ(40000, image->getPixel16(0, 0)->r);
    IMG_TextureMap second(path.c_str());
    EXPECT_FLOAT_EQ(0.003921568f, second.getPixelScale());
    const float border[4] = {1, 0.5f, 0, 1};
    second.setWrap(1, 1, border);
    EXPECT_EQ(image, second.getImage());
    EXPECT_FLOAT_EQ(1.525902e-5f, second.getPixelScale());
    EXPECT_NEAR(65535.0f, second.getPixelBorder()[0], 0.1f);
    EXPECT_NEAR(32767.5f, second.getPixelBorder()[1], 0.1f);
    IMG_TextureStat rows[4];
    ASSERT_EQ(1, IMG_TextureCache::getStatistics(rows));
    EXPECT_EQ(1, rows[0].is16Bit);
}

// The load failures are reported, each with the name and an end of line,
// only while a message stream is set; the update skips operator images.
TEST_F(IMG_TextureCacheTest, FailureMessagesAndUpdates)
{
    std::ostringstream messages;
    const std::string ramp = dir.file("gone.ramp");
    {
        IMG_TextureMap quiet(dir.file("quiet.ramp").c_str());
        quiet.getImage();
    }
    EXPECT_EQ("", messages.str());
    IMG_TextureCache::setMessageStream(&messages);
    IMG_TextureMap m(ramp.c_str());
    m.getImage();
    IMG_TextureCache::setMessageStream(nullptr);
    EXPECT_EQ("Unable to access file " + ramp + "\nUnable to load ramp file " + ramp + "\n",
              messages.str());

    IMG_Raster own(3, 3);
    IMG_TextureMap op("op:/comp/none", &own);
    EXPECT_EQ(&own, op.getImage());
    IMG_TextureCache::flush(1);
    EXPECT_EQ(&own, op.getImage());
}

TEST_F(IMG_TextureCacheTest, OutsideImagesAndStatistics)
{
    IMG_Raster own(3, 3);
    IMG_TextureMap a("zz-outside", &own);
    EXPECT_EQ(&own, a.getImage());
    IMG_TextureMap b(picture("b.pic", 5, 5).c_str());
    b.getImage();
    IMG_TextureMap c(picture("a.pic", 6, 6).c_str());
    c.getImage();
    IMG_TextureStat rows[8];
    ASSERT_EQ(3, IMG_TextureCache::getStatistics(rows));
    EXPECT_STREQ("zz-outside", rows[0].name); // not owned: first
    EXPECT_EQ(0, rows[0].ownsImage);
    EXPECT_EQ(6, rows[1].width);               // then by name
    EXPECT_EQ(5, rows[2].width);

    // The composite operators release an image before freeing it.
    IMG_TextureCache::releaseImage(&own);
    EXPECT_EQ(3, IMG_TextureCache::getEntryCount()); // still referenced
    EXPECT_EQ(2, IMG_TextureCache::getStatistics(rows));
}

// The update reads the time of the map's name itself: a picture named by its
// path is reloaded at its next use once it is newer; one found only through
// the texture search path (its bare name names no file here) has file time
// 0 and is never counted as changed.
TEST_F(IMG_TextureCacheTest, UpdateWatchesTheNameItself)
{
    const std::string full = picture("full.pic", 2, 2, 10);
    picture("u.pic", 2, 2, 10);
    IMG_TextureMap byPath(full.c_str());
    IMG_TextureMap bySearch("u.pic");
    EXPECT_EQ(10, byPath.getImage()->getRaster()[0].r);
    EXPECT_EQ(10, bySearch.getImage()->getRaster()[0].r);
    EXPECT_GT(byPath.getEntry()->getFileTime(), 0);
    EXPECT_EQ(0, bySearch.getEntry()->getFileTime());
    // Nothing changed: both kept.
    IMG_TextureCache::flush(1);
    EXPECT_EQ(2, IMG_TextureCache::getLoadedCount());
    // Both files newer: only the one named by its path is read again.
    for (const char *name : {"full.pic", "u.pic"}) {
        picture(name, 2, 2, 99);
        SYS_StatInfo info;
        ASSERT_EQ(0, SYSstat(dir.file(name).c_str(), &info));
        ASSERT_EQ(0, kvtest::runCommand("touch -d @" + std::to_string(info.mtime + 10) + " " +
                                        dir.file(name)));
    }
    IMG_TextureCache::flush(1);
    EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
    EXPECT_EQ(99, byPath.getImage()->getRaster()[0].r);
    EXPECT_EQ(10, bySearch.getImage()->getRaster()[0].r);
}

// A synth's map looks at no file of the machine: a picture outside its
// scratch folder, named by its path or found on the texture search path,
// is neither found readable nor has its time taken (its entry keeps time
// 0, and a newer file changes nothing), whatever it holds. A picture the
// synth made in its scratch folder is watched there: made newer, it is
// read again.
TEST_F(IMG_TextureCacheTest, SynthMapsWatchOnlyTheirScratchFolder)
{
    kvtest::ScratchDir scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    const std::string outside = picture("outside.pic", 2, 2, 10);
    IMG_Raster mine{2, 2};
    mine.clear(UT_RGBA{40, 20, 30, 255});
    ASSERT_EQ(1, mine.save(scratch.file("mine.pic").c_str()));
    auto newer = [](const std::string &path) {
        SYS_StatInfo info;
        ASSERT_EQ(0, SYSstat(path.c_str(), &info));
        ASSERT_EQ(0, kvtest::runCommand("touch -d @" + std::to_string(info.mtime + 10) + " " +
                                        path));
    };

    for (const std::string &name : {outside, std::string("outside.pic")}) {
        SCOPED_TRACE(name);
        std::ostringstream messages;
        IMG_TextureCache::setMessageStream(&messages);
        IMG_TextureMap m(synth, name.c_str(), nullptr);
        m.getImage();
        IMG_TextureCache::setMessageStream(nullptr);
        EXPECT_EQ(0, messages.str().find("Unable to access file " + name + "\n"))
            << messages.str();
        ASSERT_NE(nullptr, m.getEntry());
        EXPECT_EQ(0, m.getEntry()->getFileTime());
        newer(outside);
        EXPECT_EQ(0, m.getEntry()->clearIfChanged());
    }

    IMG_TextureMap own(synth, "mine.pic", nullptr);
    ASSERT_NE(nullptr, own.getImage());
    EXPECT_EQ(40, own.getImage()->getRaster()[0].r);
    EXPECT_GT(own.getEntry()->getFileTime(), 0);
    mine.clear(UT_RGBA{99, 20, 30, 255});
    ASSERT_EQ(1, mine.save(scratch.file("mine.pic").c_str()));
    newer(scratch.file("mine.pic"));
    IMG_TextureCache::flush(1);
    EXPECT_EQ(99, own.getImage()->getRaster()[0].r);
}

TEST_F(IMG_TextureCacheTest, FloatAndIntegerFiles)
{
    for (const char *depth : {"float", "int"}) {
        SCOPED_TRACE(depth);
        const std::string path = dir.file(std::string(depth) + ".tif");
        IMG_File *file = IMGinstallTiffFormat()->newFile();
        ASSERT_EQ(1, file->setOption("depth", depth));
        IMG_Stat stat(2, 1, IMG_BYTE, IMG_RGB);
        ASSERT_TRUE(file->openWrite(path.c_str(), &stat));
        const uint8_t line[6] = {255, 255, 255, 0, 0, 0};
        ASSERT_TRUE(file->writeLine(0, line));
        ASSERT_EQ(1, file->close());
        delete file;
        IMG_TextureMap m(path.c_str());
        IMG_Raster *image = m.getImage();
        ASSERT_NE(nullptr, image);
        if (std::string(depth) == "float") {
            // One float a pixel: the luminance.
            ASSERT_EQ(2, image->getXres());
            float v[2];
            std::memcpy(v, image->getPixels(), 8);
            EXPECT_NEAR(1.0f, v[0], 1e-3);
            EXPECT_FLOAT_EQ(0.0f, v[1]);
            EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
        } else {
            EXPECT_EQ(2, image->getXres()); // the 2 x 2 default
            EXPECT_EQ(2, image->getYres());
            EXPECT_EQ(128, image->getRaster()[0].g);
        }
        IMG_TextureCache::flush(0);
    }
}

namespace {
std::atomic<int> created{0}, released{0};
int createTexture()
{
    return 40 + created++;
}
void loadTexture(int, IMG_Raster *) {}
void releaseTexture(int)
{
    released++;
}
} // namespace

TEST_F(IMG_TextureCacheTest, TextureObjects)
{
    IMG_TextureMap m(picture("t.pic", 2, 2).c_str());
    EXPECT_EQ(-1, m.getTextureId());
    IMG_TextureCache::setTextureCallbacks(createTexture, loadTexture,
                                          releaseTexture);
    const int id = m.getTextureId();
    EXPECT_GE(id, 40);
    IMG_TextureMap other(m.getMapName());
    EXPECT_EQ(id, other.getTextureId());
    m.releaseTextureId();
    EXPECT_EQ(1, released.load());
    m.textureObjects = 0;
    EXPECT_EQ(-1, m.getTextureId());
}

TEST_F(IMG_TextureCacheTest, FilteringSelection)
{
    IMG_TextureMap m(picture("f.pic", 2, 2).c_str());
    EXPECT_EQ(IMGtexLookupNearest, m.lookup);
    m.setFiltering(0, 1);
    EXPECT_EQ(IMGtexLookupBilinearRGBA, m.lookup);
    EXPECT_EQ(IMGtexAreaBilinearRGBA, m.areaLookup);
    m.setFiltering(1, 0);
    EXPECT_EQ(IMGtexAreaNearest, m.areaLookup);
    m.setBumpFiltering(0, 2);
    EXPECT_EQ(IMGtexBumpChannelBilinear, m.bumpLookup);
    EXPECT_EQ(2, m.getBumpChannel());
    m.setFilter(5, 2.0f, 3.0f);
    EXPECT_EQ(5, m.getXFilterType());
    EXPECT_FLOAT_EQ(3.0f, m.getYWidth());
    const float border[4] = {1, 0.5f, 0, 1};
    m.setWrap(1, 2, border);
    m.getImage();
    EXPECT_FLOAT_EQ(255.0f, m.getPixelBorder()[0]);
}

TEST_F(IMG_TextureCacheTest, WorkerThreadsShareOneLoad)
{
    const std::string path = picture("shared.pic", 64, 64);
    IMG_TextureMap main(path.c_str());
    std::vector<std::thread> workers;
    std::atomic<int> mismatches{0};
    std::vector<IMG_Raster *> seen(8, nullptr);
    for (int t = 0; t < 8; t++)
        workers.emplace_back([&, t]() {
            for (int i = 0; i < 50; i++) {
                IMG_TextureMap local(path.c_str());
                IMG_Raster *a = local.getImage();
                IMG_Raster *b = main.getEntry()->getImage(nullptr);
                if (a != b || !a || a->getXres() != 64)
                    mismatches++;
                seen[size_t(t)] = a;
            }
        });
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(0, mismatches.load());
    for (IMG_Raster *r : seen)
        EXPECT_EQ(main.getImage(), r);
    EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
    EXPECT_EQ(1, main.getEntry()->getReferences());
}

TEST_F(IMG_TextureCacheTest, TopFirstFilesKeepTheirOrientation)
{
    // Row 0 is the bottom line, for a JPEG at its own size and resampled.
    IMG_Raster r(64, 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            r.getRaster()[y * 64 + x] = y >= 48 ? UT_RGBA{255, 0, 0, 255}
                                                : UT_RGBA{0, 0, 255, 255};
    const std::string path = dir.file("top.jpg");
    ASSERT_EQ(1, r.save(path.c_str()));
    for (int limit : {2048, 16}) {
        SCOPED_TRACE(limit);
        IMG_TextureCache::setMaxResolution(limit, limit);
        IMG_TextureCache::flush(0);
        IMG_TextureMap m(path.c_str());
        IMG_Raster *image = m.getImage();
        const int side = limit < 64 ? limit : 64;
        ASSERT_EQ(side, image->getYres());
        EXPECT_GT(image->getRaster()[(side - 1) * side].r, 200);
        EXPECT_LT(image->getRaster()[0].r, 40);
    }
}

namespace {

// An image source whose image, as it is made, looks its own name up again
// (a node whose cook samples the texture of itself): the second lookup
// comes to the entry the first one is loading, on the same thread.
struct SelfReadingSource : IMG_RasterSource {
    IMG_Raster image{4, 4};
    int inner = 0;           // what the lookup from inside asks: 0 image, 1 bump, 2 depth
    int asked = 0;           // how often the source was asked
    IMG_Raster *seen = nullptr;
    int findSource(const char *name) override
    {
        return name && std::strstr(name, "/comp/self") ? 1 : -1;
    }
    IMG_Raster *getRaster(int id, float) override { return getRaster(id); }
    IMG_Raster *getRaster(int id) override
    {
        if (id != 1)
            return nullptr;
        if (++asked > 1)
            return &image;
        IMG_TextureMap again("op:/comp/self");
        seen = inner == 0   ? again.getImage()
               : inner == 1 ? again.getEntry()->getBumpImage(&again)
                            : again.getDepthImage();
        return &image;
    }
};

} // namespace

// A load that comes back to the entry it is loading gets what the entry
// has so far (nothing) instead of waiting for itself on the entry's lock
// for ever; the outer load then finishes with the source's image. Run in a
// child with an alarm: a lookup that waits for itself never returns.
TEST_F(IMG_TextureCacheTest, ALoadThatLooksItselfUpDoesNotWaitForItself)
{
    const struct {
        const char *what;
        int outer;  // 0 image, 1 bump, 2 depth
        int inner;
    } cases[] = {
        {"image inside image", 0, 0},
        {"image inside bump", 1, 0},
        {"depth inside depth", 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                alarm(5);
                IMG_TextureCache::resetForTest();
                auto *source = new SelfReadingSource;
                source->image.clear(UT_RGBA{200, 20, 30, 255});
                source->inner = c.inner;
                IMGsetRasterSource(source);
                IMG_TextureMap map("op:/comp/self");
                IMG_Raster *got = c.outer == 0   ? map.getImage()
                                  : c.outer == 1 ? map.getEntry()->getBumpImage(&map)
                                                 : map.getDepthImage();
                const bool good = got && source->seen == nullptr &&
                                  (c.outer != 0 || got == &source->image);
                IMGsetRasterSource(nullptr);
                std::exit(good ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

namespace {

// An operator that serves one image it keeps.
struct OneImageSource : IMG_RasterSource {
    IMG_Raster image{2, 2};
    int findSource(const char *name) override
    {
        return name && std::strstr(name, "/comp/one") ? 1 : -1;
    }
    IMG_Raster *getRaster(int id, float) override { return getRaster(id); }
    IMG_Raster *getRaster(int id) override { return id == 1 ? &image : nullptr; }
};

} // namespace

// The gradient and depth images of an operator's map, asked before its
// image, hold the operator's pixels as they are, in a copy the entry owns:
// clearing the entry deletes the copy, never the operator's image.
TEST_F(IMG_TextureCacheTest, OperatorImagesAreCopiedForGradientAndDepth)
{
    for (const bool bump : {true, false}) {
        SCOPED_TRACE(bump ? "gradient" : "depth");
        IMG_TextureCache::resetForTest();
        auto *source = new OneImageSource;
        source->image.clear(UT_RGBA{1, 2, 3, 4});
        IMGsetRasterSource(source);
        IMG_TextureMap m("op:/comp/one");
        IMG_Raster *got = bump ? m.getEntry()->getBumpImage(&m) : m.getDepthImage();
        ASSERT_NE(nullptr, got);
        EXPECT_NE(&source->image, got);
        ASSERT_EQ(2, got->getXres());
        ASSERT_EQ(2, got->getYres());
        EXPECT_EQ(0, std::memcmp(got->getPixels(), source->image.getPixels(), 16));
        EXPECT_EQ(1, IMG_TextureCache::getLoadedCount());
        m.clearImage();
        EXPECT_EQ(1, source->image.getRaster()[3].r);
        IMGsetRasterSource(nullptr);
    }
}
