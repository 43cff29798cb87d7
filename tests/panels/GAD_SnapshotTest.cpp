// A panel view's snapshot after the capture: the size it is saved at, the
// mark blended in (the file against numpy with the committed mask), and
// writes at a synth's trust kept to its scratch folder.
#include "panels/GAD_Snapshot.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_Raster.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

class GAD_SnapshotTest : public kvtest::WiredTree {
protected:
    // A capture whose channels vary with x and y (alpha too, so that every
    // channel meets values whose blend is not a whole number).
    static std::unique_ptr<IMG_Raster> pattern(int w, int h)
    {
        std::unique_ptr<IMG_Raster> r(new IMG_Raster(short(w), short(h)));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned char *p =
                    reinterpret_cast<unsigned char *>(r->getPixel(short(x), short(y)));
                p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
                p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
                p[2] = static_cast<unsigned char>((x * 7 + y * 13) & 0xFF);
                p[3] = 255;
            }
        return r;
    }
    static std::string rawOf(const IMG_Raster &r)
    {
        return std::string(reinterpret_cast<const char *>(r.getPixel(0, 0)),
                           size_t(r.getXres()) * size_t(r.getYres()) * 4);
    }
    // Size of the file and the channel values that differ from numpy's
    // blend of raw (w by h).
    void check(const std::string &file, const std::string &raw, int w, int h,
               int &fw, int &fh, int &bad)
    {
        ASSERT_TRUE(kvtest::writeFile(dir.file("capture.raw"), raw));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/panels/snap_ref.py' '" + file +
                                         "' '" + dir.file("capture.raw") + "' " +
                                         std::to_string(w) + " " +
                                         std::to_string(h) + " '" +
                                         kvtest::sourceDir() +
                                         "/data/Gad015/mark.bits'",
                                     &out),
                  0);
        std::istringstream in(out);
        ASSERT_TRUE(bool(in >> fw >> fh >> bad)) << out;
    }

    kvtest::ScratchDir dir;
};

// The committed mark is found and is a full 640 by 480 mask with lines.
TEST_F(GAD_SnapshotTest, MarkImageIsLoaded)
{
    const unsigned char *mark = GADgetMarkImage();
    ASSERT_NE(mark, nullptr);
    int set = 0;
    for (int i = 0; i < GAD_MARK_BYTES; i++)
        for (int b = 0; b < 8; b++)
            set += (mark[i] >> b) & 1;
    EXPECT_GT(set, 1000);
    EXPECT_LT(set, GAD_MARK_BYTES * 8 / 4);
}

// 0 by 0 and the capture's own size save the capture itself (no
// resampling), with the mark scaled to it; another size is resampled;
// the written file equals numpy's blend of the captured pixels.
TEST_F(GAD_SnapshotTest, SizesAndBlendAgainstNumpy)
{
    struct Case {
        int w, h;
        bool resampled;
        int fileW, fileH;
    };
    const Case cases[] = {{0, 0, false, 160, 120},
                          {160, 120, false, 160, 120},
                          {80, 50, true, 80, 50}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::unique_ptr<IMG_Raster> capture = pattern(160, 120);
        const std::string raw = rawOf(*capture);
        std::unique_ptr<IMG_Raster> scaled;
        const IMG_Raster *used = nullptr;
        const std::string file = dir.file("snap" + std::to_string(n++) + ".tif");
        EXPECT_NE(GADfinishSnapshot(*capture, scaled, c.w, c.h, file.c_str(),
                                    &used),
                  0);
        EXPECT_EQ(used == capture.get(), !c.resampled);
        EXPECT_EQ(scaled != nullptr, c.resampled);
        EXPECT_EQ(used->getXres(), c.fileW);
        EXPECT_EQ(used->getYres(), c.fileH);
        if (c.resampled)
            continue;
        int fw = 0, fh = 0, bad = -1;
        check(file, raw, 160, 120, fw, fh, bad);
        EXPECT_EQ(fw, c.fileW);
        EXPECT_EQ(fh, c.fileH);
        EXPECT_EQ(bad, 0);
    }
    // The resampled one: the blend over what the resampling gave.
    std::unique_ptr<IMG_Raster> capture = pattern(160, 120);
    std::unique_ptr<IMG_Raster> scaled;
    const IMG_Raster *used = nullptr;
    EXPECT_EQ(GADfinishSnapshot(*capture, scaled, 80, 50, nullptr, &used), 0);
    ASSERT_EQ(used, scaled.get());
    std::unique_ptr<IMG_Raster> plain(new IMG_Raster(80, 50));
    plain->resize(capture.get(), 80, 50, 1, 0.0f, 1, 0.0f);
    const std::string file = dir.file("scaled.tif");
    std::unique_ptr<IMG_Raster> again;
    std::unique_ptr<IMG_Raster> capture2 = pattern(160, 120);
    ASSERT_NE(GADfinishSnapshot(*capture2, again, 80, 50, file.c_str(), &used), 0);
    int fw = 0, fh = 0, bad = -1;
    check(file, rawOf(*plain), 80, 50, fw, fh, bad);
    EXPECT_EQ(fw, 80);
    EXPECT_EQ(fh, 50);
    EXPECT_EQ(bad, 0);
    // A size that cannot be made writes nothing.
    EXPECT_EQ(GADfinishSnapshot(*capture2, again, 80, 0,
                                dir.file("bad.tif").c_str(), &used),
              0);
    EXPECT_NE(kvtest::runCommand("test -e '" + dir.file("bad.tif") + "'"), 0);
}

// At a synth's trust the snapshot reaches only the scratch folder.
TEST_F(GAD_SnapshotTest, SynthTrustWritesOnlyItsScratchFolder)
{
    CMD_Manager *manager = CMDgetManager();
    ASSERT_NE(manager, nullptr);
    kvtest::ScratchDir scratch;
    manager->setSynthScratchDir(scratch.path().c_str());
    CMD_TrustScope synth(*manager, CMD_SYNTH);
    std::unique_ptr<IMG_Raster> capture = pattern(32, 24);
    std::unique_ptr<IMG_Raster> scaled;
    const IMG_Raster *used = nullptr;
    const std::string outside = dir.file("escape.tif");
    EXPECT_EQ(GADfinishSnapshot(*capture, scaled, 0, 0, outside.c_str(), &used), 0);
    EXPECT_NE(kvtest::runCommand("test -e '" + outside + "'"), 0);
    EXPECT_NE(GADfinishSnapshot(*capture, scaled, 0, 0, "inside.tif", &used), 0);
    EXPECT_EQ(kvtest::runCommand("test -s '" + scratch.file("inside.tif") + "'"), 0);
}

} // namespace
