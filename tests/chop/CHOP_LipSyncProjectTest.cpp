// The lip-sync operators in a project as a synth brings them: a .kvn holds
// a Phoneme node with its saved phoneme list, and its start script adds a
// voice read from a sound file, a Voice Split and a Voice Sync on it; the
// project loads through the director and every node cooks.
#include <fstream>
#include <sstream>
#include <string>

#include "chop/CHOP_Phoneme.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/op/OpProjectWriter.h"

namespace {

class CHOP_LipSyncProjectTest : public kvtest::ChopOpFixture {};

TEST_F(CHOP_LipSyncProjectTest, ProjectLoadsAndCooks)
{
    if (!kvtest::haveProgram("/usr/bin/sox"))
        GTEST_SKIP() << "sox makes the voice";
    // Two bursts of tone with a pause between them.
    const std::string wav = dir.file("voice.wav");
    ASSERT_EQ(kvtest::runCommand("/usr/bin/sox -n -r 8000 -c 1 -b 16 '" + dir.file("a.wav") +
                                 "' synth 0.3 sine 150 vol 0.5 && /usr/bin/sox -n -r 8000 -c 1 "
                                 "-b 16 '" + dir.file("p.wav") + "' trim 0 0.3 && /usr/bin/sox '" +
                                 dir.file("a.wav") + "' '" + dir.file("p.wav") + "' '" +
                                 dir.file("a.wav") + "' '" + wav + "'"),
              0);
    // The sound is one of the synth's own files, in its scratch folder.
    director->getCommandManager()->setSynthScratchDir(dir.path().c_str());
    const std::string path = dir.file("lipsync.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{"ch/ch1/talk.init", "type = phoneme\n"},
             {"ch/ch1/talk.phoneme", "1 3 0.25 0.5 0.75 31 4 0\n"},
             {".start", "opcf /ch/ch1\n"
                        "opparm talk units samples start 0 end 400\n"
                        "opadd file voice\n"
                        "opparm voice file voice.wav\n"
                        "opadd voicesplit words\n"
                        "opwire voice -0 words\n"
                        "opparm words names 'first second'\n"
                        "opadd voicesync lips\n"
                        "opwire voice -0 lips\n"
                        "opparm lips rate 30\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    for (const char *name : {"talk", "voice", "words", "lips"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(node(name), nullptr) << err.str();
        EXPECT_NE(cook(name), nullptr) << errors(name);
    }
    // The saved list, laid out over samples 0 to 400.
    const std::vector<float> talk = samples(cook("talk"), 0);
    ASSERT_EQ(talk.size(), 401u);
    EXPECT_EQ(talk[99], 0.0f);
    EXPECT_EQ(talk[100], 31.0f);
    EXPECT_EQ(talk[200], 4.0f);
    EXPECT_EQ(talk[300], 0.0f);
    // Two words, each 0.3 s of tone.
    const CL_Clip *words = cook("words");
    EXPECT_EQ(names(words), (std::vector<std::string>{"first", "second"}));
    EXPECT_NEAR(words->getTrackLength(), 2400, 2);
    // Only the silence channel: on in the pause, off in the tones.
    const std::vector<float> sil = samples(cook("lips"), "SIL");
    ASSERT_GE(sil.size(), 27u);
    EXPECT_EQ(sil[4], 0.0f);
    EXPECT_EQ(sil[13], 1.0f);
    EXPECT_EQ(sil[22], 0.0f);
    // Calculate Phonemes from the project's node replaces the saved list.
    dynamic_cast<CHOP_Phoneme *>(node("talk"))->calculate(0);
    EXPECT_EQ(dynamic_cast<CHOP_Phoneme *>(node("talk"))->getPhonemes(),
              (std::vector<int>{31, 4, 35, 8, 0}));
}

} // namespace
