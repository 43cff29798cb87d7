#include "chop/CHOP_WinAmp.h"

#include "clip/CL_Track.h"
#include "io/VFS_Open.h"
#include "op/OP_Context.h"
#include "sys/SYS_SharedMem.h"
#include "tests/chop/CHOP_OpFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The system's name of the block.
const std::string theBlock = std::string("/") + CHOP_WinAmp::BLOCK_NAME;

bool blockExists()
{
    const int fd = SYSshmOpen(theBlock.c_str(), 0, 0, 0, nullptr);
    if (fd < 0)
        return false;
    SYSshmClose(fd);
    return true;
}

class CHOP_WinAmpTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        SYSshmUnlink(theBlock.c_str());
        ChopOpFixture::SetUp();
        run("opadd winamp wa");
    }
    void TearDown() override
    {
        ChopOpFixture::TearDown();
        SYSshmUnlink(theBlock.c_str());
    }
    // Fills the block from a separate process, as the plug-in does.
    void write(int count)
    {
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/winamp_writer.py' " +
                                     std::to_string(count)),
                  0);
    }
};

TEST_F(CHOP_WinAmpTest, Layout)
{
    kvtest::expectChopLayout("winamp", {4, 4},
        {{"laudio", PRM_WORD_STRING, 1, "laudio", ""},
         {"raudio", PRM_WORD_STRING, 1, "raudio", ""},
         {"lspectrum", PRM_WORD_STRING, 1, "lspectrum", ""},
         {"rspectrum", PRM_WORD_STRING, 1, "rspectrum", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

// Without a writer every channel is zero; with one the waveform bytes
// read as unsigned XOR 0x80 over 255 and the spectrum bytes over 255, the
// right channels only for a stereo block.
TEST_F(CHOP_WinAmpTest, ChannelsFollowTheBlock)
{
    CL_Clip *clip = cook("wa");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"laudio", "raudio", "lspectrum",
                                                     "rspectrum"}));
    EXPECT_EQ(clip->getTrackLength(), 576);
    EXPECT_EQ(clip->getRate(), 60.0f);
    for (int k = 0; k < 4; k++)
        for (float v : samples(clip, k))
            ASSERT_EQ(v, 0.0f);
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        int count;
        bool right;
    } cases[] = {{1, false}, {2, true}, {7, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        write(c.count);
        clip = cook("wa", float(c.count));
        ASSERT_NE(clip, nullptr);
        const std::vector<float> wl = samples(clip, "laudio");
        const std::vector<float> sl = samples(clip, "lspectrum");
        EXPECT_EQ(wl[0], 0.0f);
        EXPECT_EQ(wl[1], 1.0f);
        EXPECT_FLOAT_EQ(wl[2], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(wl[3], float(0x90) / 255.0f);
        EXPECT_EQ(sl[0], 1.0f);
        EXPECT_EQ(sl[1], 0.0f);
        EXPECT_FLOAT_EQ(sl[2], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(samples(clip, "raudio")[5], c.right ? float(0xC0) / 255.0f : 0.0f);
        EXPECT_FLOAT_EQ(samples(clip, "rspectrum")[5], c.right ? 64.0f / 255.0f : 0.0f);
    }
    // An empty name leaves its channel out; a new rate keeps the length.
    run("opparm wa rspectrum '' rate 30");
    clip = cook("wa", 10);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"laudio", "raudio", "lspectrum"}));
    EXPECT_EQ(clip->getRate(), 30.0f);
    EXPECT_EQ(clip->getTrackLength(), 576);
}

// The extend menus (items hold, slope, cycle, mirror, default: 0 to 4)
// give every channel its rules; the default value is set only when one of
// the two rules is "default".
TEST_F(CHOP_WinAmpTest, ExtendRulesReachEveryChannel)
{
    struct Case {
        const char *parms;
        int left, right;
        float def;
    } cases[] = {{"left 1 right 2 defval 5", 1, 2, 0},
                 {"left 4 right 3 defval 3", 4, 3, 3},
                 {"left 0 right 4 defval -2", 0, 4, -2}};
    float t = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parms);
        run("opadd winamp e");
        run(std::string("opparm e ") + c.parms);
        CL_Clip *clip = cook("e", t++);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 4);
        for (int k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(clip->getTrack(k)->getLeftExtend(), c.left);
            EXPECT_EQ(clip->getTrack(k)->getRightExtend(), c.right);
            EXPECT_EQ(clip->getTrack(k)->getDefault(), c.def);
        }
        run("oprm e");
    }
}

// A zero rate ends the cook with the error; the channels of the last cook
// stay.
TEST_F(CHOP_WinAmpTest, ZeroRateEndsTheCook)
{
    ASSERT_NE(cook("wa"), nullptr);
    run("opparm wa rate 0");
    cook("wa", 1);
    EXPECT_NE(errors("wa").find("Sample rate is zero."), std::string::npos)
        << errors("wa");
}

// The node makes the block at its first cook when no writer has (not when
// it is built: only a cook knows the trust that decides whether it may
// make one); the block goes with the node that made it, since a named
// block here outlives the process unless it is removed, and a block the
// writer made stays for the writer.
TEST_F(CHOP_WinAmpTest, BlockLivesWithTheNodeThatMadeIt)
{
    ASSERT_NE(cook("wa"), nullptr);
    ASSERT_TRUE(blockExists());
    run("oprm wa");
    EXPECT_FALSE(blockExists());

    int created = 0;
    const int fd = SYSshmOpen(theBlock.c_str(), 1, 0, CHOP_WinAmp::BLOCK_SIZE, &created);
    ASSERT_GE(fd, 0);
    SYSshmClose(fd);
    run("opadd winamp wb");
    ASSERT_NE(cook("wb"), nullptr);
    run("oprm wb");
    EXPECT_TRUE(blockExists());
}

// Synth content makes nothing outside its scratch folder: cooked at synth
// trust the node makes no block, and reads the writer's once there is one.
TEST_F(CHOP_WinAmpTest, SynthContentOnlyOpensTheWritersBlock)
{
    VFS_Access synth;
    synth.trust = VFS_Trust::SYNTH;
    auto cookAsSynth = [&](float t) {
        director->getCommandManager()->setEvaluateTime(t);
        OP_Context ctx(t);
        ctx.access = &synth;
        return node("wa")->getCookedClip(&ctx);
    };
    CL_Clip *clip = cookAsSynth(0);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(blockExists());
    for (float v : samples(clip, "laudio"))
        ASSERT_EQ(v, 0.0f);
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    int created = 0;
    const int fd = SYSshmOpen(theBlock.c_str(), 1, 0, CHOP_WinAmp::BLOCK_SIZE, &created);
    ASSERT_GE(fd, 0);
    SYSshmClose(fd);
    write(2);
    clip = cookAsSynth(1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(samples(clip, "laudio")[1], 1.0f);
    run("oprm wa");
    EXPECT_TRUE(blockExists());
}

} // namespace
