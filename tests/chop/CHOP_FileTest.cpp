// The File operator: a missing file, keeping, overriding and resampling
// the rate (checked against numpy.interp), renaming from a pattern or the
// file name, extend settings, and reloading a file rewritten on disk.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_File.h"
#include "clip/CL_Clip.h"
#include "io/VFS_Open.h"
#include "op/OP_Director.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_FileTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        node = dynamic_cast<CHOP_File *>(net->createNode("file", "file1"));
        ASSERT_NE(node, nullptr);
    }
    CL_Clip *cook()
    {
        OP_Context ctx(0);
        return node->getCookedClip(&ctx);
    }
    // A text clip of rate 30 whose tracks hold the given samples.
    std::string writeClip(const std::string &name,
                          const std::vector<std::string> &tracks,
                          const std::vector<float> &data, int start = 0)
    {
        const std::string path = dir.file(name);
        std::ofstream out(path);
        out << "{ rate = 30 start = " << start << " tracklength = " << data.size()
            << " tracks = " << tracks.size() << "\n";
        for (const std::string &t : tracks) {
            out << "{ name = " << t << " data =";
            for (float v : data)
                out << " " << v;
            out << " }\n";
        }
        out << "}\n";
        return path;
    }
    std::vector<std::string> names(const CL_Clip *clip)
    {
        std::vector<std::string> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.push_back(clip->getTrack(i)->getName());
        return v;
    }
    kvtest::ScratchDir dir;
    OP_Network *net = nullptr;
    CHOP_File *node = nullptr;
};

using Names = std::vector<std::string>;

TEST(CHOP_FileLayout, MatchesTheTable)
{
    const char *extend = "asis;hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout(
        CHOPgetFileTemplates(),
        {8},
        {{"file", PRM_WORD_FILE, 1, "untitled.bclip", nullptr},
         {"nameoption", PRM_WORD_MENU, 1, "0", "infile;new;filename"},
         {"name", PRM_WORD_STRING, 1, "chan0", nullptr},
         {"rateoption", PRM_WORD_MENU, 1, "0", "nochange;override;resample"},
         {"rate", PRM_WORD_FLOAT, 1, "60", nullptr},
         {"left", PRM_WORD_MENU, 1, "0", extend},
         {"right", PRM_WORD_MENU, 1, "0", extend},
         {"defval", PRM_WORD_FLOAT, 1, "0", nullptr}});
    const PRM_Range *rate = CHOPgetFileTemplates()[5].getRangePtr();
    ASSERT_NE(rate, nullptr);
    EXPECT_TRUE(rate->isMinRestricted());
    EXPECT_FLOAT_EQ(rate->getMinValue(), 0);
}

TEST_F(CHOP_FileTest, MissingFileAndRates)
{
    EXPECT_EQ(cook(), nullptr);
    UT_String text;
    node->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("File not found."),
              std::string::npos);

    // Standard input is never read for a node.
    node->setString(UT_String("stdin.clip"), "file", 0, 0);
    EXPECT_EQ(cook(), nullptr);

    std::vector<float> squares;
    for (int i = 0; i < 30; i++)
        squares.push_back((float)(i * i));
    const std::string path = writeClip("sq.clip", {"tx"}, squares, 5);
    node->setString(UT_String(path.c_str()), "file", 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 30);
    EXPECT_FLOAT_EQ(clip->getRate(), 30);

    // Override keeps every sample and relabels the rate.
    node->setInt("rateoption", 1, 0, 0);
    node->setFloat("rate", 120, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 30);
    EXPECT_FLOAT_EQ(clip->getRate(), 120);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(7), 49);

    // Resample 30 -> 60: 60 samples over the same index span, start kept.
    node->setInt("rateoption", 2, 0, 0);
    node->setFloat("rate", 60, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 60);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_FLOAT_EQ(clip->getStart(), 5);
    if (kvtest::haveProgram("/usr/bin/python3")) {
        std::ofstream out(dir.file("got.txt"));
        out.precision(9);
        for (int i = 0; i < 60; i++)
            out << (*clip->getTrack(0))(i) << "\n";
        out.close();
        const std::string script =
            "import numpy as np, sys\n"
            "got = np.loadtxt(sys.argv[1])\n"
            "x = np.arange(30.0); y = x * x\n"
            "want = np.interp(np.linspace(0, 29, 60), x, y)\n"
            "sys.exit(0 if np.allclose(got, want, rtol=1e-5, atol=1e-4) else 1)\n";
        std::ofstream(dir.file("check.py")) << script;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + dir.file("check.py") +
                                     "' '" + dir.file("got.txt") + "'"),
                  0);
    }

    // A rate within 1e-5 of zero is refused before the file is read: the
    // node reports that alone, for Override as for Resample.
    for (const int option : {1, 2}) {
        for (const float zero : {0.0f, 9e-6f, -9e-6f}) {
            SCOPED_TRACE(testing::Message() << option << " " << zero);
            node->setInt("rateoption", option, 0, 0);
            node->setFloat("rate", zero, 0, 0);
            EXPECT_EQ(cook(), nullptr);
            UT_String why;
            node->getErrorManager().getErrorMessages(why);
            const std::string text = why.buffer() ? why.buffer() : "";
            EXPECT_NE(text.find("Sample rate is zero."), std::string::npos) << text;
            EXPECT_EQ(text.find("File not found."), std::string::npos) << text;
        }
    }
}

TEST_F(CHOP_FileTest, RenamingAndExtend)
{
    const std::string path = writeClip("walk.clip", {"x", "y", "z"}, {1, 2, 3});
    node->setString(UT_String(path.c_str()), "file", 0, 0);
    struct Case {
        int option;
        const char *name;
        Names want;
    } cases[] = {
        {0, "", {"x", "y", "z"}},
        {1, "a b", {"a", "b", "a1"}},
        {1, "y x z", {"y", "x", "z"}},
        {1, "c[1-3]", {"c1", "c2", "c3"}},
        // A taken name becomes its base with one more than the largest
        // suffix of that base.
        {1, "a2 a a", {"a2", "a", "a3"}},
        {2, "", {"walk", "walk1", "walk2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        node->setInt("nameoption", k.option, 0, 0);
        node->setString(UT_String(k.name), "name", 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), k.want);
    }

    // Use Filename takes the text after the last "/" up to its last ".";
    // a dot in a directory name does not end the name (it runs to the end),
    // and the dots kept in a name become "_" like any character a channel
    // name cannot hold. A name is tested for being taken as the track will
    // hold it: testing "run.take" against tracks already named "run_take"
    // would find none and give three channels one name, so that only the
    // first could be found by name.
    std::filesystem::create_directories(dir.file("v1.2"));
    struct FileCase {
        const char *file;
        Names want;
    } files[] = {
        {"v1.2/walk", {"walk", "walk1", "walk2"}},
        {"v1.2/run.take.clip", {"run_take", "run_take1", "run_take2"}},
    };
    node->setInt("nameoption", 2, 0, 0);
    for (const FileCase &k : files) {
        SCOPED_TRACE(k.file);
        const std::string p = writeClip(k.file, {"x", "y", "z"}, {1, 2, 3});
        node->setString(UT_String(p.c_str()), "file", 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), k.want);
    }
    node->setString(UT_String(path.c_str()), "file", 0, 0);

    // Left "No Change", right "Default Value" 3: only those change.
    node->setInt("nameoption", 0, 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    const int leftBefore = clip->getTrack(0)->getLeftExtend();
    node->setInt("right", 5, 0, 0);
    node->setFloat("defval", 3, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrack(0)->getLeftExtend(), leftBefore);
    EXPECT_EQ(clip->getTrack(0)->getRightExtend(), CL_EXTEND_DEFAULT);
    EXPECT_FLOAT_EQ(clip->getTrack(0)->getDefault(), 3);
}

TEST_F(CHOP_FileTest, RewrittenFileReloadsAtTheNextCook)
{
    const std::string path = writeClip("v.clip", {"v"}, {1, 2});
    node->setString(UT_String(path.c_str()), "file", 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 1);
    EXPECT_EQ(node->fileChanged(0), 0);
    OP_Context ctx(0);
    EXPECT_EQ(node->needToCook(ctx), 0);

    writeClip("v.clip", {"v"}, {7, 8, 9});
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(node->fileChanged(0), 1);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 3);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 7);
    EXPECT_EQ(node->fileChanged(0), 0);
}

TEST_F(CHOP_FileTest, SynthContentLooksOnlyAtItsScratchFiles)
{
    // A file of the machine outside the synth's scratch folder is neither
    // read nor looked at: its existence and time never reach the node.
    const std::string outside = writeClip("host.clip", {"h"}, {1, 2});
    kvtest::ScratchDir scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    node->setString(UT_String(outside.c_str()), "file", 0, 0);
    EXPECT_EQ(node->fileChanged(0), 0);
    OP_Context ctx(0);
    ctx.access = &synth;
    EXPECT_EQ(node->getCookedClip(&ctx), nullptr);
    EXPECT_EQ(node->fileChanged(0), 0);

    // A file of its scratch folder is read, and a newer one reloads.
    {
        std::ofstream out(scratch.file("s.clip"));
        out << "{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
               "{ name = s data = 4 5 }\n}\n";
    }
    node->setString(UT_String("s.clip"), "file", 0, 0);
    OP_Context in(0);
    in.access = &synth;
    CL_Clip *clip = node->getCookedClip(&in);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(1), 5);
    EXPECT_EQ(node->fileChanged(0), 0);
    namespace fs = std::filesystem;
    const std::string inside = scratch.file("s.clip");
    fs::last_write_time(inside, fs::last_write_time(inside) + std::chrono::seconds(5));
    EXPECT_EQ(node->fileChanged(0), 1);
    EXPECT_EQ(node->needToCook(in), 1);
}

} // namespace
