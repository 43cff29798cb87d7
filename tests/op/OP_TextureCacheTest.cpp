#include "op/OP_CommandsC.h"
#include "op/OP_TextureCache.h"

#include "tests/op/OpTestFamily.h"

#include <string>

using namespace optest;

namespace {

// A cache with fixed entries that records what the command asks of it.
class FakeCache : public OP_TextureCache {
public:
    void flush(int mode) override { flushes.push_back(mode); }
    int getAutoFlush() const override { return autoFlush; }
    void setAutoFlush(int on) override { autoFlush = on; }
    int getCacheSize() const override { return size; }
    void setCacheSize(int n) override { size = n < 2 ? 2 : n; }
    int getMaxXRes() const override { return x; }
    int getMaxYRes() const override { return y; }
    void setMaxRes(int nx, int ny) override
    {
        x = nx < 8 ? 8 : nx;
        y = ny < 8 ? 8 : ny;
    }
    int getEntryCount() const override
    {
        return count < 0 ? int(entries.size()) : count;
    }
    void getEntries(std::vector<OP_TextureCacheEntry> &out) const override
    {
        out = entries;
    }
    std::vector<int> flushes;
    std::vector<OP_TextureCacheEntry> entries;
    int count = -1;  // entries in the cache; -1: as many as the records
    int autoFlush = 0, size = 500, x = 2048, y = 2048;
};

class OP_TextureCacheTest : public OpFixture {
protected:
    void SetUp() override
    {
        OpFixture::SetUp();
        OPinstallTextureCommands(*manager);
        OPinstallViewerCommands(*manager);
    }
    void TearDown() override
    {
        OPsetTextureCache(nullptr);
        OpFixture::TearDown();
    }
    std::string run(const char *line)
    {
        out.str("");
        err.str("");
        manager->execute(line);
        return out.str();
    }
};

OP_TextureCacheEntry entry(const char *name, int x, int y, int copies,
                           int depth, int fromFile, int keys = 0)
{
    OP_TextureCacheEntry e;
    e.name = name;
    e.xres = x;
    e.yres = y;
    e.copies = copies;
    e.depth = depth;
    e.fromFile = fromFile;
    e.rampKeys = keys;
    return e;
}

} // namespace

TEST_F(OP_TextureCacheTest, StandInSettings)
{
    EXPECT_EQ(run("texcache -c"), "");
    EXPECT_EQ(run("texcache"), "");
    EXPECT_EQ(run("texcache -s"), "Texture Cache:\n"
                                  "   Maximum Resolution: 2048 by 2048\n"
                                  "   Cache Size: 500\n"
                                  "   Auto Flushing: off\n");
    // -r 1 1: the command raises to 2, the cache to 8.
    EXPECT_EQ(run("texcache -v -r 1 1 -m 0 -a on"),
              "Auto Flushing set to on\n"
              "Maximum Resolution set to 8 by 8\n"
              "Cache Size set to 2\n");
    EXPECT_EQ(run("texcache -s -a off"), "Texture Cache:\n"
                                         "   Maximum Resolution: 8 by 8\n"
                                         "   Cache Size: 2\n"
                                         "   Auto Flushing: on\n"
                                         "\n");
    EXPECT_EQ(OPgetTextureCache()->getAutoFlush(), 0);
    OPgetTextureCache()->setMaxRes(2048, 2048);
    OPgetTextureCache()->setCacheSize(500);
    EXPECT_EQ(err.str(), "");
}

TEST_F(OP_TextureCacheTest, ListingAndFlushing)
{
    FakeCache cache;
    cache.entries = {
        entry("map.tif", 16, 8, 3, 0, 1),      // 512 bytes, held three times
        entry("op:/comp/img", 64, 64, 1, 1, 0),  // 32 Kb, no file
        entry("warm.ramp", 0, 0, 0, 0, 1, 5),
        entry("big.jpg", 1024, 512, 1, 0, 1),  // 2 Mb
    };
    OPsetTextureCache(&cache);
    EXPECT_EQ(run("texcache -l"),
              "Cache contains 4 images\n"
              " map.tif  (3 copies) 512 bytes\n"
              " op:/comp/img 32 Kb (COP Map)\n"
              " warm.ramp  (Ramp File 5 keys)\n"
              " big.jpg 2 Mb\n"
              // 3 x 512 + 2 Mb; the unbacked map counts only its extra copies.
              "2 Mb used in texture cache\n");
    EXPECT_EQ(run("texcache -s -l -c"),
              "Texture Cache:\n"
              "   Maximum Resolution: 2048 by 2048\n"
              "   Cache Size: 500\n"
              "   Auto Flushing: off\n"
              "\n"
              "Cache contains 4 images\n"
              " map.tif  (3 copies) 512 bytes\n"
              " op:/comp/img 32 Kb (COP Map)\n"
              " warm.ramp  (Ramp File 5 keys)\n"
              " big.jpg 2 Mb\n"
              "2 Mb used in texture cache\n"
              "\n");
    run("texcache -c -n");
    run("texcache -n");
    EXPECT_EQ(cache.flushes, (std::vector<int>{0, 1, 1}));
    cache.entries = {entry("a", 8, 8, 2, 0, 1)};  // 256 bytes, twice
    EXPECT_EQ(run("texcache -l"), "Cache contains 1 images\n"
                                  " a  (2 copies) 256 bytes\n"
                                  "512 bytes used in texture cache\n");
    // "Cache contains n images" counts the cache's entries, not the lines
    // below it: an entry that holds no image or ramp has no record.
    cache.count = 3;
    EXPECT_EQ(run("texcache -l"), "Cache contains 3 images\n"
                                  " a  (2 copies) 256 bytes\n"
                                  "512 bytes used in texture cache\n");
}

TEST_F(OP_TextureCacheTest, ViewerCommands)
{
    struct Case { const char *line, *err; } cases[] = {
        {"viewcamera -x a b", ""},
        {"editor", ""},
        {"chopscope", ""},
        {"chscope", "Warning: chscope not supported by this application\n"},
        {"viewls", "Warning: viewls not supported by this application\n"},
        {"play -s", "Warning: play not supported by this application\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), "");
        EXPECT_EQ(err.str(), c.err);
    }
}

// Until the player's own performance and audio panel commands are there,
// those names are ignored like the other viewer commands and take no
// options: a letter that would want a value is ignored as well, not turned
// away as an invalid option.
TEST_F(OP_TextureCacheTest, PanelNamesWithoutThePanelsTakeNoOptions)
{
    const CMD_Handler performance = OPgetPerformanceCommand();
    const CMD_Handler audio = OPgetAudioPanelCommand();
    OPsetPerformanceCommand(nullptr);
    OPsetAudioPanelCommand(nullptr);
    OPinstallViewerCommands(*manager);
    for (const char *line : {"performance -b", "audiopanel -o 1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), "");
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_STREQ(manager->getCommandOptions("performance"), "");
    OPsetPerformanceCommand(performance);
    OPsetAudioPanelCommand(audio);
}
