// A synth in its saved form whose MIDI In operator reads a MIDI file packed
// with it, loaded by the player: the notes of the file reach the
// operator's channels (and the object whose scale follows them), and a
// member that cannot be read is an error on the node.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "tests/app/PLAY_PlayerFixture.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"

namespace {

class PLAY_MidiFileTest : public kvtest::PlayerFixture
{
protected:
    // A synth folder: the default synth with a channel network holding a
    // MIDI In operator that reads file, packed with data as its members.
    std::string synth(const std::string &name, const std::string &file,
                      const AP_Members &data)
    {
        const std::string folder = work.file(name + ".d");
        EXPECT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() +
                                     "/data/synths/default' '" + folder + "'"),
                  0);
        const std::string kvs = folder + "/kvs/";
        EXPECT_EQ(kvtest::runCommand("mkdir -p '" + kvs + "ch/midi'"), 0);
        EXPECT_TRUE(kvtest::writeFile(kvs + "ch/midi.init", "type = ch\n"));
        EXPECT_TRUE(kvtest::writeFile(kvs + "ch/midi/in.init", "type = midiin\n"));
        EXPECT_TRUE(kvtest::writeFile(kvs + "ch/midi/in.parm",
                                      "{\n    source\t( \"file\" )\n    file\t( \"" + file +
                                          "\" )\n    prefix\t( \"\" )\n    notemeth\t( 0 )\n"
                                          "    controlname\t( \"\" )\n}\n"));
        std::string order;
        EXPECT_TRUE(kvtest::readFile(kvs + "ORDER", order));
        order += "ch/midi.init\nch/midi/in.init\nch/midi/in.parm\n";
        EXPECT_TRUE(kvtest::writeFile(kvs + "ORDER", order));
        AP_Members members;
        std::string why, bytes;
        EXPECT_TRUE(APreadSynthFolder(folder, members, why)) << why;
        const std::string path = work.file(name + ".kvs");
        EXPECT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp", bytes, data));
        EXPECT_TRUE(kvtest::writeFile(path, bytes));
        return path;
    }
    static std::string errors(CHOP_Node &n)
    {
        UT_String text;
        n.getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    CHOP_Node *midiIn()
    {
        return dynamic_cast<CHOP_Node *>(player->getProject()->findNode("/ch/midi/in"));
    }
};

// The bytes of a MIDI file as mido writes it: note 60 on at the start,
// off after one beat; without a Set Tempo the beat lasts a second.
std::string songBytes(const std::string &path)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import mido; f = mido.MidiFile(ticks_per_beat=480); "
        "t = mido.MidiTrack(); f.tracks.append(t); "
        "t.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0)); "
        "t.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=480)); "
        "f.save('" +
        path + "')\"";
    std::string bytes;
    if (kvtest::runCommand(cmd) != 0 || !kvtest::readFile(path, bytes))
        return "";
    return bytes;
}

TEST_F(PLAY_MidiFileTest, APackedMidiFileDrivesChannelsOrTheNodeSaysWhy)
{
    const std::string song = songBytes(work.file("made.mid"));
    ASSERT_FALSE(song.empty());
    start({"kelvoplayer", synth("song", "song.mid", {{"song.mid", song}})});
    CHOP_Node *in = midiIn();
    ASSERT_NE(in, nullptr) << loadMessages;
    OP_Context ctx(0);
    const CL_Clip *clip = in->getCookedClip(&ctx);
    ASSERT_NE(clip, nullptr) << loadMessages;
    ASSERT_EQ(clip->getNumTracks(), 1);
    const CL_Track &n = *clip->getTrack(0);
    float most = 0.0f;
    for (int i = 0; i < clip->getTrackLength(); i++)
        most = std::max(most, n(i));
    EXPECT_FLOAT_EQ(most, 60.0f);
    EXPECT_LT(in->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errors(*in);

    // Members that cannot be read, or are no MIDI file: the node shows an
    // error that names the file, not a warning the user does not see.
    const struct {
        const char *what;
        const char *file;
        AP_Members data;
    } cases[] = {
        {"missing member", "gone.mid", {{"song.mid", song}}},
        {"not a MIDI file", "song.mid", {{"song.mid", "MThd but not really a MIDI file"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        load(synth(std::string("bad") + std::to_string(&c - cases), c.file, c.data));
        in = midiIn();
        ASSERT_NE(in, nullptr) << loadMessages;
        in->getCookedClip(&ctx);
        EXPECT_EQ(in->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_NE(errors(*in).find(c.file), std::string::npos) << errors(*in);
    }
}

} // namespace
