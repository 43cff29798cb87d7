// A project with the sound operators, loaded and cooked through the
// director as the player does.
#include "chop/CHOP_Node.h"
#include "chop/CHOP_WinAmp.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "sys/SYS_SharedMem.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

#include <gtest/gtest.h>

#include <string>

#include <fstream>
#include <sstream>

namespace {

// The test writes a small project archive to a scratch file, has the director's command manager
// read it with kvnread, then finds two nodes by path and cooks both at the same time value. The
// clips' track counts, rates and length show that the nodes loaded and cooked.
class CHOP_SoundProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(CHOP_SoundProjectTest, SoundOperatorsLoadAndCook)
{
    // Removes a block left by an earlier run, including one where a failed ASSERT returned before
    // the unlink at the end.
    SYSshmUnlink((std::string("/") + CHOP_WinAmp::BLOCK_NAME).c_str());
    kvtest::FileSound sound;
    const std::string project = dir.file("sound.kvn");
    {
        // The inner scope closes the stream, so the whole archive is on disk before kvnread opens
        // it.
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"ch/ch1.init", "type = ch\n"},
            {"ch/ch1/wa.init", "type = winamp\n"},
            {"ch/ch1/wa.parm", "{\n    rate\t( 30 )\n    rspectrum\t( \"\" )\n}\n"},
            {"ch/ch1/ai.init", "type = audioin\n"},
            {"ch/ch1/ai.parm", "{\n    inputatten\t( 1 )\n    format\t( 0 )\n}\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *wa = dynamic_cast<CHOP_Node *>(director->findNode("/ch/ch1/wa"));
    auto *ai = dynamic_cast<CHOP_Node *>(director->findNode("/ch/ch1/ai"));
    // The command's error text is printed here because a failed read first shows up as a missing
    // node.
    ASSERT_NE(wa, nullptr) << err.str();
    ASSERT_NE(ai, nullptr) << err.str();
    OP_Context c(0.5f);
    CL_Clip *clip = wa->getCookedClip(&c);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 3);
    // Matches the rate of 30 given in wa.parm.
    EXPECT_EQ(clip->getRate(), 30.0f);
    EXPECT_EQ(clip->getTrackLength(), 576);
    clip = ai->getCookedClip(&c);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 1);
    EXPECT_EQ(clip->getRate(), 44100.0f);
    SYSshmUnlink((std::string("/") + CHOP_WinAmp::BLOCK_NAME).c_str());
}

} // namespace
