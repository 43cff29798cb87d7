// The file operator: layout, range suffixes, sequence detection over the
// names the data door opens, the resolution of the first file, the
// "Missing frames" rules (a filled frame is a warning that downstream
// nodes cook through; a frame neither read nor filled an error), frame
// clamping, rereading a rewritten file (a synth's too), bands read on from
// the file kept open and the rows a cached band holds, pixels against Pillow
// (tests/cop/file_ref.py) and the synth's trust.
#include "tests/cop/CopGenFixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cmd/CMD_Manager.h"
#include "cop/COP_File.h"
#include "util/UT_FileUtil.h"
#include "util/UT_Env.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using coptest::CopGenFixture;

class COP_FileTest : public CopGenFixture {
protected:
    void SetUp() override
    {
        CopGenFixture::SetUp();
        COP_File::lastSource().clear();
    }
    // Writes a Pillow image of pseudo-random premultiplied pixels.
    void write(const std::string &name, int w, int h, int seed,
               long mtime = 0)
    {
        python("file_ref.py", "write '" + dir.file(name) + "' " +
                                  std::to_string(w) + " " + std::to_string(h) +
                                  " " + std::to_string(seed) +
                                  (mtime ? " " + std::to_string(mtime) : ""));
    }
    // Pillow's RGBA pixels of a file, bottom row first.
    std::vector<int> pillow(const std::string &name)
    {
        std::vector<int> v;
        for (const std::string &line :
             python("file_ref.py", "dump '" + dir.file(name) + "'")) {
            std::istringstream in(line);
            int x;
            while (in >> x)
                v.push_back(x);
        }
        return v;
    }
    COP_File *file(const std::string &name)
    {
        return dynamic_cast<COP_File *>(node(name));
    }
    std::vector<int> diskframes(const std::string &name)
    {
        COP_Node *n = node(name);
        return {n->evalInt("diskframes", 0, 0.0f),
                n->evalInt("diskframes", 1, 0.0f),
                n->evalInt("diskframes", 2, 0.0f)};
    }
    std::string source(const std::string &name)
    {
        UT_String s;
        node(name)->evalString(s, "source", 0, 0.0f, 0);
        return s.buffer() ? s.buffer() : "";
    }
    void setSource(const std::string &name, const std::string &text)
    {
        run("opparm " + name + " source '" + text + "'");
    }

    kvtest::ScratchDir dir;
};

TEST_F(COP_FileTest, Layout)
{
    coptest::expectCopLayout("file", {4},
        {{"source", 0x110203, 1, "$KT/Map/default.tif", nullptr},
         {"diskframes", 0x302, 3, "1,100,100", nullptr},
         {"findtype", 0x1, 1, "0", "fillnone;fillnearest;fillprevious;fillnext"},
         {"size", 0x302, 2, "100,100", nullptr}});
}

TEST_F(COP_FileTest, RangeSuffixesAreParsedAndCut)
{
    struct Case {
        const char *text;
        int accepted, start, end, incr;
        const char *kept;
    };
    const Case cases[] = {
        {"shot$F.pic (10-20 by 2)", 1, 10, 20, 2, "shot$F.pic"},
        {"shot$F.pic(10-20)", 1, 10, 20, 1, "shot$F.pic"},
        {"shot$F.pic (20-10 by 2)", 0, 0, 0, 0, "shot$F.pic"},
        {"shot$F.pic (1-5 by 4)", 1, 1, 5, 4, "shot$F.pic"},
        {"shot$F.pic (1-5 by 5)", 0, 0, 0, 0, "shot$F.pic"},
        {"a (-3--1)", 1, -3, -1, 1, "a"},
        {"shot$F.pic (a-b)", 0, 0, 0, 0, "shot$F.pic"},
        {"(10-20 by 2)", 0, 0, 0, 0, "(10-20 by 2)"},   // "(" first
        {"x(1-2)", 0, 0, 0, 0, "x(1-2)"},               // under 9
        {"img.tif (1-99999999999 by 2)", 1, 1, 2147483647, 2, "img.tif"},
        {"img$F.tif", 0, 0, 0, 0, "img$F.tif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int s = 0, e = 0, i = 0;
        size_t cut = 0;
        EXPECT_EQ(COPparseFrameRange(c.text, s, e, i, cut), c.accepted);
        EXPECT_EQ(std::string(c.text).substr(0, cut), c.kept);
        if (c.accepted) {
            EXPECT_EQ(s, c.start);
            EXPECT_EQ(e, c.end);
            EXPECT_EQ(i, c.incr);
        }
    }
    // Typed into a node: the text is cut and the range set; a refused
    // suffix is cut too and the range found by detection.
    run("opadd file f");
    setSource("f", dir.path() + "/shot$F.pic (10-20 by 2)");
    EXPECT_EQ(source("f"), dir.path() + "/shot$F.pic");
    EXPECT_EQ(diskframes("f"), (std::vector<int>{10, 20, 2}));
    setSource("f", dir.path() + "/shot$F.pic (10-20)");
    EXPECT_EQ(diskframes("f"), (std::vector<int>{10, 20, 1}));
    setSource("f", dir.path() + "/shot$F.pic (20-10 by 2)");
    EXPECT_EQ(source("f"), dir.path() + "/shot$F.pic");
    EXPECT_EQ(diskframes("f"), (std::vector<int>{1, 1, 1}));
}

TEST_F(COP_FileTest, SequencesAreDetectedFromTheFolder)
{
    struct Case {
        std::vector<int> frames;
        const char *pattern;
        std::vector<int> range;
    };
    const Case cases[] = {
        {{3, 5, 7}, "img$F.tif", {3, 7, 2}},
        {{1}, "img$F.tif", {1, 1, 1}},
        {{2, 3, 4, 6}, "img$F.tif", {2, 4, 1}},  // a gap ends the run
        {{}, "img$F.tif", {1, 1, 1}},
        {{4, 5}, "img.tif", {1, 1, 1}},          // no $F: one file
        {{8, 9, 10}, "img${F}.tif", {8, 10, 1}},
    };
    char before[1024], after[1024];
    ASSERT_NE(UTgetCwd(before, sizeof(before)), nullptr);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern + std::to_string(n));
        kvtest::ScratchDir folder;
        for (int f : c.frames)
            python("file_ref.py", "write '" + folder.file("img" +
                                                          std::to_string(f) +
                                                          ".tif") +
                                      "' 2 2 " + std::to_string(f));
        // A folder with the name of a frame is no file of the sequence.
        kvtest::runCommand("mkdir '" + folder.file("img11.tif") + "'");
        const std::string name = "f" + std::to_string(n++);
        run("opadd file " + name);
        setSource(name, folder.path() + "/" + c.pattern);
        EXPECT_EQ(diskframes(name), c.range);
    }
    // The folders were listed by their paths: the working folder stayed.
    ASSERT_NE(UTgetCwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(COP_FileTest, SynthSequencesAreTheFilesItsDoorOpens)
{
    // Synth content detects its sequence among the files it may read (its
    // scratch folder here); the same names on disk elsewhere do not count.
    kvtest::ScratchDir scratch;
    for (int f : {2, 4, 6})
        python("file_ref.py", "write '" + scratch.file("s" + std::to_string(f) +
                                                       ".tif") +
                                  "' 2 2 " + std::to_string(f));
    for (int f : {1, 2, 3})
        write("s" + std::to_string(f) + ".tif", 2, 2, f);
    CMD_Manager *m = director->getCommandManager();
    m->setSynthScratchDir(scratch.path().c_str());
    run("opadd file f");
    {
        CMD_TrustScope synth(*m, CMD_SYNTH);
        setSource("f", "s$F.tif");
        EXPECT_EQ(diskframes("f"), (std::vector<int>{2, 6, 2}));
        setSource("f", dir.path() + "/s$F.tif");
        EXPECT_EQ(diskframes("f"), (std::vector<int>{1, 1, 1}));
    }
    setSource("f", dir.path() + "/s$F.tif");
    EXPECT_EQ(diskframes("f"), (std::vector<int>{1, 3, 1}));
}

TEST_F(COP_FileTest, NewNodesStartWithTheLastSource)
{
    write("a5.tif", 4, 3, 1);
    run("opadd file f1");
    setSource("f1", dir.path() + "/a$F.tif");
    run("opadd file f2");
    EXPECT_EQ(source("f2"), dir.path() + "/a$F.tif");
    EXPECT_EQ(diskframes("f2"), (std::vector<int>{5, 5, 1}));
    // The text typed is what a new node starts with, its range suffix
    // too: the new node takes the typed range (no frames of it are on
    // disk, so detection would give 1, 1, 1).
    setSource("f1", dir.path() + "/shot$F.pic (10-20 by 2)");
    EXPECT_EQ(source("f1"), dir.path() + "/shot$F.pic");
    EXPECT_EQ(COP_File::lastSource(), dir.path() + "/shot$F.pic (10-20 by 2)");
    run("opadd file f4");
    EXPECT_EQ(source("f4"), dir.path() + "/shot$F.pic");
    EXPECT_EQ(diskframes("f4"), (std::vector<int>{10, 20, 2}));
    UTsetEnvCopy("COP_DiskDefault", "other.tif");
    run("opadd file f3");
    UTunsetEnvCopy("COP_DiskDefault");
    EXPECT_EQ(source("f3"), "other.tif");
}

TEST_F(COP_FileTest, SizeComesFromTheFirstFile)
{
    write("s2.tif", 6, 5, 1);
    write("s3.tif", 9, 9, 2);
    run("opadd file f");
    setSource("f", dir.path() + "/s$F.tif");
    EXPECT_EQ(resolution("f"), std::make_pair(6, 5));
    EXPECT_EQ(node("f")->evalInt("size", 0, 0.0f), 6);
    // A size set by hand stays until the source changes.
    run("opparm f size 3 2");
    EXPECT_EQ(resolution("f"), std::make_pair(3, 2));
}

TEST_F(COP_FileTest, ANameReadingTheNodesOwnSizeEnds)
{
    // The file name is read while the size is found: $W in it reads 0
    // there, instead of asking for the size again without end.
    write("s0.tif", 6, 5, 1);
    run("opadd file f");
    setSource("f", dir.path() + "/s$W.tif");
    EXPECT_EQ(resolution("f"), std::make_pair(6, 5));
}

TEST_F(COP_FileTest, NaturalDepthFollowsTheFormat)
{
    run("opadd file f");
    struct Case {
        const char *name;
        int depth;
    };
    const Case cases[] = {{"a$F.tif16", 1}, {"a$F.tif", 0}, {"b.tif16", 1},
                          {"b.jpg", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setSource("f", dir.path() + "/" + c.name);
        EXPECT_EQ(node("f")->getRasterDepth(), c.depth);
        EXPECT_TRUE(node("f")->getNaturalDepth());
    }
}

TEST_F(COP_FileTest, PixelsEqualPillows)
{
    struct Case {
        const char *name;
        int tolerance;
    };
    const Case cases[] = {{"p.tif", 0}, {"p.jpg", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, 8, 6, 7);
        run(std::string("opadd file f; opparm f source '") +
            dir.file(c.name) + "'");
        IMG_Raster *img = cook("f", 1, 8, 6);
        ASSERT_NE(img, nullptr) << errors("f");
        const std::vector<int> got = pixels8(img), want = pillow(c.name);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_LE(std::abs(got[i] - want[i]), c.tolerance) << i;
        run("oprm f");
    }
}

TEST_F(COP_FileTest, BandsReadOnFromTheFileKeptOpen)
{
    // Two files of one modification time; the second takes the first's
    // name between two bands of a frame. The second band's rows that the
    // first holds come from it, the rest from the file still open: both
    // are the first file's. (The file reopened, the band would be the
    // second file's.)
    write("b.tif", 6, 20, 1, 1000000000);
    write("c.tif", 6, 20, 2, 1000000000);
    const std::vector<int> first = pillow("b.tif");
    const size_t row = 6 * 4;
    auto rowsOf = [&](int from, int n) {
        return std::vector<int>(first.begin() + long(row * from),
                                first.begin() + long(row * (from + n)));
    };
    run("opadd file f; opparm f source '" + dir.file("b.tif") + "'");
    OP_Context lower = request(1, 6, 10);
    COPsetBand(lower, 0, 10);
    IMG_Raster *a = cook("f", lower);
    ASSERT_NE(a, nullptr) << errors("f");
    EXPECT_EQ(pixels8(a), rowsOf(0, 10));
    EXPECT_EQ(a->getLinesBelow(), 0);
    ASSERT_EQ(std::rename(dir.file("c.tif").c_str(), dir.file("b.tif").c_str()), 0);
    OP_Context upper = request(1, 6, 14);
    COPsetBand(upper, 6, 0);
    IMG_Raster *b = cook("f", upper);
    ASSERT_NE(b, nullptr) << errors("f");
    EXPECT_EQ(pixels8(b), rowsOf(6, 14));
    EXPECT_EQ(b->getLinesBelow(), 6);
}

TEST_F(COP_FileTest, MissingFramesFollowTheRule)
{
    write("m3.tif", 4, 3, 3);
    write("m5.tif", 4, 3, 5);
    const std::vector<int> three = pillow("m3.tif"), five = pillow("m5.tif");
    const std::vector<int> black(4 * 3 * 4, 0);
    struct Case {
        const char *rule;
        const std::vector<int> *image;
    };
    const Case cases[] = {{"fillnone", &black},
                          {"fillnearest", &three},
                          {"fillprevious", &three},
                          {"fillnext", &five}};
    run("opadd file f; opadd testunary down; opwire f -0 down");
    setSource("f", dir.path() + "/m$F.tif");
    ASSERT_EQ(diskframes("f"), (std::vector<int>{3, 5, 2}));
    run("opparm f diskframes 3 5 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        run(std::string("opparm f findtype ") + c.rule);
        OP_Context ctx = request(4, 4, 3);
        ASSERT_TRUE(node("f")->cook(ctx)) << errors("f");
        // A warning naming frame 4's file (until the image is fetched):
        // downstream cooks with the fill. As an error it would stop every
        // node below at its input, and no fill would ever be seen.
        EXPECT_EQ(severity("f"), 2);
        EXPECT_NE(errors("f").find("m4.tif"), std::string::npos);
        auto *img = static_cast<IMG_Raster *>(node("f")->findCachedData(ctx));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(pixels8(img), *c.image);
        IMG_Raster *after = cook("down", 4, 4, 3);
        ASSERT_NE(after, nullptr) << errors("down");
        EXPECT_EQ(pixels8(after), *c.image);
    }
    // Frame 3 has no earlier frame to use: nothing is read or filled, the
    // missing file is an error here and downstream.
    write("m3.tif", 4, 3, 3);
    kvtest::runCommand("rm '" + dir.file("m3.tif") + "'");
    run("opparm f findtype fillprevious");
    OP_Context first = request(3, 4, 3);
    EXPECT_FALSE(node("f")->cook(first));
    EXPECT_EQ(severity("f"), 3);
    EXPECT_NE(errors("f").find("m3.tif"), std::string::npos);
    EXPECT_EQ(cook("down", 3, 4, 3), nullptr);
}

TEST_F(COP_FileTest, FramesAreClampedToTheDiskRange)
{
    for (int f = 1; f <= 10; f++)
        write("c" + std::to_string(f) + ".tif", 2, 2, f);
    run("opadd file f");
    setSource("f", dir.path() + "/c$F.tif");
    ASSERT_EQ(diskframes("f"), (std::vector<int>{1, 10, 1}));
    IMG_Raster *img = cook("f", 50, 2, 2);
    ASSERT_NE(img, nullptr) << errors("f");
    EXPECT_EQ(pixels8(img), pillow("c10.tif"));
    EXPECT_TRUE(node("f")->flags().timeDependent);
}

TEST_F(COP_FileTest, ARewrittenFileIsReadAgain)
{
    write("r.tif", 3, 3, 1, 1000000000);
    run("opadd file f");
    setSource("f", dir.file("r.tif"));
    IMG_Raster *img = cook("f", 1, 3, 3);
    ASSERT_NE(img, nullptr) << errors("f");
    EXPECT_EQ(pixels8(img), pillow("r.tif"));
    // A cached frame asked again is served without a read and without an
    // allocation.
#ifndef KV_NO_MALLOC_COUNT
    OP_Context again = request(1, 3, 3);
    node("f")->cook(again);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    const int ok = node("f")->cook(again);
    void *hit = node("f")->findCachedData(again);
    kvtest::allocationCounting = false;
    EXPECT_TRUE(ok);
    EXPECT_NE(hit, nullptr);
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
    write("r.tif", 3, 3, 2, 1000000100);
    img = cook("f", 1, 3, 3);
    ASSERT_NE(img, nullptr) << errors("f");
    EXPECT_EQ(pixels8(img), pillow("r.tif"));
}

// A file that was missing when the node first cooked is read once it
// appears: its modification time is later than that of any file read
// (none yet).
TEST_F(COP_FileTest, AFileThatAppearsLaterIsRead)
{
    run("opadd file f");
    setSource("f", dir.file("late.tif"));
    // Meanwhile "Use black" shows the frame black.
    IMG_Raster *black = cook("f", 1, 3, 3);
    ASSERT_NE(black, nullptr) << errors("f");
    EXPECT_EQ(pixels8(black), std::vector<int>(3 * 3 * 4, 0));
    // Asking again for the black frame while the file is still missing
    // looks for it without evaluating the name again: no allocation.
#ifndef KV_NO_MALLOC_COUNT
    OP_Context again = request(1, 3, 3);
    node("f")->cook(again);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    node("f")->cook(again);
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
    write("late.tif", 3, 3, 4, 1000000000);
    IMG_Raster *img = cook("f", 1, 3, 3);
    ASSERT_NE(img, nullptr) << errors("f");
    EXPECT_EQ(pixels8(img), pillow("late.tif"));
}

// A file that is there but cannot be read is not read again, nor are the
// node's frames thrown away, at every cook until the file changes: before
// it was read once, a file that exists counts as newer, but once tried it
// is as old as it was then.
TEST_F(COP_FileTest, AnUnreadableFileIsTriedAgainOnlyOnceItChanges)
{
    run("opadd file f");
    {
        FILE *f = std::fopen(dir.file("bad.tif").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("II*\0 not an image", f);
        std::fclose(f);
    }
    setSource("f", dir.file("bad.tif"));
    OP_Context ctx = request(1, 3, 3);
    node("f")->cook(ctx);
    EXPECT_NE(errors("f"), "");
    EXPECT_FALSE(node("f")->needToCook(ctx));
    // Replaced by an image (a later time), it is read.
    write("bad.tif", 3, 3, 4, 2000000000);
    EXPECT_TRUE(node("f")->needToCook(ctx));
    IMG_Raster *img = cook("f", 1, 3, 3);
    ASSERT_NE(img, nullptr) << errors("f");
    EXPECT_EQ(pixels8(img), pillow("bad.tif"));
}

TEST_F(COP_FileTest, SynthContentReadsOnlyThroughItsDoor)
{
    // A disk file outside the synth's scratch folder is not read for
    // synth content; a file in its scratch folder is.
    write("outside.tif", 2, 2, 1);
    kvtest::ScratchDir scratch;
    python("file_ref.py", "write '" + scratch.file("inside.tif") + "' 2 2 4");
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    run("opadd file f; opparm f size 2 2");
    setSource("f", dir.file("outside.tif"));
    // Not read: with "Use black" the frame is black and warned about, with
    // another rule it is an error.
    OP_Context ctx = request(1, 2, 2);
    ctx.access = &synth;
    EXPECT_TRUE(node("f")->cook(ctx));
    EXPECT_EQ(severity("f"), 2);
    EXPECT_NE(errors("f").find("outside.tif"), std::string::npos);
    EXPECT_EQ(pixels8(static_cast<IMG_Raster *>(node("f")->findCachedData(ctx))),
              std::vector<int>(16, 0));
    // The file outside is no path the synth may look at, now or later:
    // asking again for the frame neither looks at it nor evaluates the
    // name again.
#ifndef KV_NO_MALLOC_COUNT
    node("f")->cook(ctx);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    node("f")->cook(ctx);
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
    run("opparm f findtype fillnearest");
    OP_Context again = request(1, 2, 2);
    again.access = &synth;
    EXPECT_FALSE(node("f")->cook(again));
    EXPECT_NE(errors("f").find("outside.tif"), std::string::npos);
    setSource("f", "inside.tif");
    OP_Context in = request(1, 2, 2);
    in.access = &synth;
    ASSERT_TRUE(node("f")->cook(in)) << errors("f");
    auto *img = static_cast<IMG_Raster *>(node("f")->findCachedData(in));
    ASSERT_NE(img, nullptr);
    std::vector<int> want;
    for (const std::string &line :
         python("file_ref.py", "dump '" + scratch.file("inside.tif") + "'")) {
        std::istringstream s(line);
        int x;
        while (s >> x)
            want.push_back(x);
    }
    EXPECT_EQ(pixels8(img), want);
}

// A synth's file in its scratch folder, rewritten on disk, is read again
// for the synth's request: the test for a rewritten file finds the file
// with the request's data access.
TEST_F(COP_FileTest, ARewrittenScratchFileIsReadAgainForTheSynth)
{
    kvtest::ScratchDir scratch;
    const std::string inside = scratch.file("inside.tif");
    python("file_ref.py", "write '" + inside + "' 3 3 1 1000000000");
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    run("opadd file f; opparm f size 3 3");
    setSource("f", "inside.tif");
    auto readFor = [&]() -> std::vector<int> {
        OP_Context ctx = request(1, 3, 3);
        ctx.access = &synth;
        if (!node("f")->cook(ctx))
            return {};
        return pixels8(static_cast<IMG_Raster *>(node("f")->findCachedData(ctx)));
    };
    auto dump = [&]() {
        std::vector<int> v;
        for (const std::string &line : python("file_ref.py", "dump '" + inside + "'")) {
            std::istringstream in(line);
            int x;
            while (in >> x)
                v.push_back(x);
        }
        return v;
    };
    const std::vector<int> first = dump();
    EXPECT_EQ(readFor(), first) << errors("f");
    python("file_ref.py", "write '" + inside + "' 3 3 2 1000000100");
    const std::vector<int> second = dump();
    ASSERT_NE(second, first);
    EXPECT_EQ(readFor(), second) << errors("f");
}

} // namespace
