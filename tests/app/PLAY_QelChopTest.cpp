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

class PLAY_QelChopTest : public kvtest::PlayerFixture {};

TEST_F(PLAY_QelChopTest, ASynthsQelChannelTypesCookInThePlayer)
{
    const std::string synth = work.file("qel.kvs");
    kvtest::writePlayerSynth(
        synth,
        {{"startscript", "opcf /ch/panel\nopadd mygen g\nopadd qel q\n"
                         "opparm g units samples start 0 qel_end 9\n"
                         "opparm q script 'scale gain 3'\nopwire g -0 q\n"}},
        {{"qel/QELchop", "mygen mygen.ds -maxinputs 0\n"},
         {"mygen.ds", "{ name mygen script index }\n"},
         {"index.qel", "set@FI V I\n"},
         {"scale.qel", "_decl gain float parm 1\nmul V gain\n"}});
    start({"kelvoplayer", synth});
    auto *q = dynamic_cast<CHOP_Node *>(player->getProject()->findNode("/ch/panel/q"));
    ASSERT_NE(q, nullptr) << loadMessages;
    OP_Context ctx(0);
    const CL_Clip *clip = q->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr) << loadMessages;
    ASSERT_EQ(clip->getNumTracks(), 1);
    ASSERT_EQ(clip->getTrackLength(), 10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ((*clip->getTrack(0))(i), 3.0f * (float)i);

    // The next synth defines nothing: the type leaves the table.
    const std::string plain = work.file("plain.kvs");
    kvtest::writePlayerSynth(plain, {});
    load(plain);
    EXPECT_EQ(CHOPNET_Node::getChildTable()->getOperatorType("mygen"), nullptr);
    pump(2);
}

} // namespace
