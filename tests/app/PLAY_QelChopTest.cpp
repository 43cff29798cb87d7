// A synth that defines a channel type by a QEL function and runs programs
// in the qel operator, loaded by the player: its types are installed
// before its project loads, its start script makes nodes of them, and they
// cook with the synth's own programs. Loading a synth that defines nothing
// takes the type out of the table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "tests/app/PLAY_PlayerFixture.h"

namespace {

class PLAY_QelChopTest : public kvtest::PlayerFixture {
protected:
    // Plays a synth whose start script feeds the channel type mygen (the
    // sample index 0 to 9) into a qel node running the script, and expects
    // the node's one track to hold factor times the index.
    void playAndExpect(const std::string &file, const std::string &script,
                       const std::string &programName, const std::string &program,
                       float factor)
    {
        const std::string synth = work.file(file);
        kvtest::writePlayerSynth(
            synth,
            {{"startscript", "opcf /ch/panel\nopadd mygen g\nopadd qel q\n"
                             "opparm g units samples start 0 qel_end 9\n"
                             "opparm q script " + script + "\nopwire g -0 q\n"}},
            {{"qel/QELchop", "mygen mygen.ds -maxinputs 0\n"},
             {"mygen.ds", "{ name mygen script index }\n"},
             {"index.qel", "set@FI V I\n"},
             {programName, program}});
        start({"kelvoplayer", synth});
        auto *q = dynamic_cast<CHOP_Node *>(player->getProject()->findNode("/ch/panel/q"));
        ASSERT_NE(q, nullptr) << loadMessages;
        OP_Context ctx(0);
        const CL_Clip *clip = q->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr) << loadMessages;
        ASSERT_EQ(clip->getNumTracks(), 1);
        ASSERT_EQ(clip->getTrackLength(), 10);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ((*clip->getTrack(0))(i), factor * (float)i);
    }
};

TEST_F(PLAY_QelChopTest, ASynthsQelChannelTypesCookInThePlayer)
{
    playAndExpect("qel.kvs", "'scale gain 3'", "scale.qel",
                  "_decl gain float parm 1\nmul V gain\n", 3.0f);

    // The next synth defines nothing: the type leaves the table.
    const std::string plain = work.file("plain.kvs");
    kvtest::writePlayerSynth(plain, {});
    load(plain);
    EXPECT_EQ(CHOPNET_Node::getChildTable()->getOperatorType("mygen"), nullptr);
    pump(2);
}

// A program of more varying values of one type than the value pools keep
// (1,100 floats, over the pool's limit of 1,024) cooks with every one of
// them: v0 = V and vi = V + v(i-1), so V becomes 1,100 V.
TEST_F(PLAY_QelChopTest, AProgramOfManyVaryingValuesCooks)
{
    std::string big;
    for (int i = 0; i < 1100; i++)
        big += "_decl v" + std::to_string(i) + " float variable\n";
    for (int i = 0; i < 1100; i++) {
        big += "set v" + std::to_string(i) + " V\n";
        if (i)
            big += "add v" + std::to_string(i) + " v" + std::to_string(i - 1) + "\n";
    }
    big += "set V v1099\n";
    playAndExpect("big.kvs", "big", "big.qel", big, 1100.0f);
}

} // namespace
