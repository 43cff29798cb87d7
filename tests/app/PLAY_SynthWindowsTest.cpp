// What a synth's commands may do to the player's windows: a snapshot it
// names lands only in its scratch folder (a path outside, a parent folder
// or the player's own standard output are refused with a message and
// nothing is written there), and the player goes on drawing.
#include "tests/app/PLAY_PlayerFixture.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"

#include <sys/stat.h>

namespace {

class PLAY_SynthWindowsTest : public kvtest::PlayerFixture
{
protected:
    static bool exists(const std::string &path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
};

TEST_F(PLAY_SynthWindowsTest, ASynthsSnapshotLandsOnlyInItsScratchFolder)
{
    const std::string synth = work.file("snap.kvs");
    kvtest::writePlayerSynth(synth, {});
    start({"kelvoplayer", synth});
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    const std::string scratch = cmd->getSynthScratchDir();
    ASSERT_FALSE(scratch.empty());
    kvtest::ScratchDir outside;
    const struct {
        const char *what;
        std::string path;    // as the synth names it
        std::string landed;  // the file written, "" when none may be
        bool refused;        // refused before anything is drawn
    } cases[] = {
        {"a plain name", "shot.tif", scratch + "/shot.tif", false},
        {"its folder's path and a plain name", scratch + "/full.tif", scratch + "/full.tif",
         false},
        {"a numbered name", "num.tif -i -s 3", scratch + "/num3.tif", false},
        {"an absolute path outside", outside.file("victim.tif"), "", true},
        {"a parent folder", "../victim.tif", "", true},
        {"a variable naming the user's home", "$HOME/victim.tif", "", true},
        {"the player's standard output", "stdout", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        player->runSynthCommand(("snapshot -v /ch/panel/viewer1 -f " + c.path).c_str());
        pump(2);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Nothing reaches the player's own output, whatever the name.
        EXPECT_EQ(out.size(), 0u);
        if (!c.landed.empty()) {
            EXPECT_TRUE(exists(c.landed)) << err;
        }
        if (c.refused) {
            EXPECT_NE(err.find("refused"), std::string::npos) << err;
        }
    }
    EXPECT_FALSE(exists(outside.file("victim.tif")));
    EXPECT_FALSE(exists(work.file("victim.tif")));
    EXPECT_FALSE(exists(scratch + "/../victim.tif"));
    // The player is still there and its window open.
    UI_Value *open = player->getValueSymbol("play1Open", 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getInt(), 1);
}

// The synth's start script makes a File operator naming a disk file and
// wires it to the panel's export: the load's cooks refuse it, and so do the
// cooks the player's drawing and the export start afterwards at the user's
// trust. The same operator made from the console reads the file.
TEST_F(PLAY_SynthWindowsTest, ASynthsNodeStaysRefusedWhileThePlayerDraws)
{
    kvtest::ScratchDir outside;
    const std::string clip = outside.file("outside.clip");
    ASSERT_TRUE(kvtest::writeFile(clip, "{ rate = 30 start = 0 tracklength = 2 tracks = 1\n"
                                        "{ name = amp data = 7 7 }\n}\n"));
    const std::string synth = work.file("reader.kvs");
    kvtest::writePlayerSynth(synth, {{"startscript", "opcf /ch/panel\nopadd file f1\n"
                                                     "opparm f1 file '" + clip + "'\n"
                                                     "opwire f1 -0 export1\n"}});
    start({"kelvoplayer", synth});
    OP_Node *f1 = player->getProject()->findNode("/ch/panel/f1");
    ASSERT_NE(f1, nullptr) << loadMessages;
    for (int frame = 0; frame < 5; frame++) {
        pump(2);
        OP_Context ctx(0.04f * float(frame));
        f1->cook(ctx);
        EXPECT_GE(f1->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << frame;
    }
    player->runCommand(("opcf /ch/panel; opadd file mine; opparm mine file '" + clip + "'")
                           .c_str());
    OP_Node *mine = player->getProject()->findNode("/ch/panel/mine");
    ASSERT_NE(mine, nullptr);
    OP_Context ctx(0.0f);
    EXPECT_TRUE(mine->cook(ctx));
    EXPECT_LT(mine->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

} // namespace
