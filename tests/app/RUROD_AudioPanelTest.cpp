// The audio panel in a wired project: the "audiopanel" command's words
// and what they set (a transcript table), the rate clamp, a song with
// "Adjust Animation Length" (the commands it runs), the song history, the
// chosen CHOP's loading and deletion, a time-sliced CHOP heard through a
// card that keeps time, the player's Audio entry, and the laid-out dialog.
#include "app/RUROD_AudioPanel.h"
#include "io/VFS_Archive.h"
#include "util/UT_Env.h"

#include "app/AP_PanelInterface.h"
#include "app/PLAY_Application.h"
#include "ch/CH_Manager.h"
#include "clip/AU_FileSong.h"
#include "clip/AU_Output.h"
#include "clip/AU_Player.h"
#include "clip/CL_Clip.h"
#include "chop/CHOP_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "si/SI_Confirm.h"
#include "si/SI_Install.h"
#include "si/SI_Playback.h"
#include "sys/SYS_Dialog.h"
#include "tests/app/OPUI_WindowFixture.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SliderField.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The words that reached the spy commands, one line per command.
std::vector<std::string> &transcript()
{
    static std::vector<std::string> lines;
    return lines;
}

void spy(CMD_Args &args)
{
    std::string line;
    for (int i = 0; i < args.argc(); ++i)
        line += (i ? " " : "") + std::string(args.argv(i));
    transcript().push_back(line);
}

class RUROD_AudioPanelTest : public OPUI_WindowFixture
{
protected:
    void SetUp() override
    {
        OPUI_WindowFixture::SetUp();
        SIresetState();
        sound.reset(new kvtest::FileSound);
        time.reset(new UI_Value(0.0f));
        transport.reset(new SI_Playback(time.get()));
        transport->init(nullptr, nullptr);
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        ASSERT_NE(nullptr, ch);
        ASSERT_NE(nullptr, ch->createNode("ch", "ch1"));
        run("opcf /ch/ch1; opadd wave wave1; opadd wave audio1");
        panel = RURODgetAudioPanel();
        ASSERT_TRUE(panel->isInitialised());
        transcript().clear();
        deliver();
    }
    void TearDown() override
    {
        RURODreleaseAudioPanel();
        AUgetOutput().closeStream();
        AUgetOutput().releaseSlicePlayback();
        transport.reset();
        SIresetState();
        OPUI_WindowFixture::TearDown();
        sound.reset();
    }
    void run(const char *line)
    {
        cmd->execute(line);
        deliver();
    }
    void set(const char *name, float v)
    {
        UI_Value *value = panel->value(name);
        value->setValue(v);
        value->changed(nullptr, 1);
        deliver();
    }
    float val(const char *name) { return panel->value(name)->getFloat(); }
    // Writes the archive file of one member, named member, holding the
    // bytes of the file at source; the archive's path, or "" when it could
    // not be written.
    std::string archiveOf(const char *file, const char *member, const std::string &source)
    {
        std::string bytes;
        if (!kvtest::readFile(source, bytes))
            return std::string();
        VFS_Archive archive;
        archive.addEntry(member, 8, bytes.data(), int(bytes.size()));
        UT_String messages;
        const std::string path = sound->file(file);
        return archive.write(path.c_str(), &messages) == 0 ? path : std::string();
    }
    std::string text(const char *name)
    {
        const char *s = panel->value(name)->getString();
        return s ? s : "";
    }

    std::unique_ptr<kvtest::FileSound> sound;
    std::unique_ptr<UI_Value> time;
    std::unique_ptr<SI_Playback> transport;
    RUROD_AudioPanel *panel = nullptr;
};

// The command's options, each with the value it sets: numbers are bounded,
// words that are no number or too long change nothing and say so. (The
// words come from synth scripts: the bounds keep the mode one of the three
// the panel has and the queue and rates within what the audio server can
// set up, where the plain words would take any number.)
TEST_F(RUROD_AudioPanelTest, CommandTranscript)
{
    const std::string longWord(RUROD_TEXT_MAX + 1, 'x');
    const std::string longLine = "audiopanel -o p " + longWord;
    const struct {
        const char *line;
        const char *value;
        float want;
        bool complains;
    } cases[] = {
        {"audiopanel -n r off", "scrub.repeat", 0, false},
        {"audiopanel -n r on", "scrub.repeat", 1, false},
        {"audiopanel -n r maybe", "scrub.repeat", 1, false},
        {"audiopanel -n s 2.5", "scrub.sustain", 2.5f, false},
        {"audiopanel -n f 5", "scrub.frequency", 10, false},
        {"audiopanel -n f 1e9", "scrub.frequency", 100, false},
        {"audiopanel -n f nan", "scrub.frequency", 100, true},
        {"audiopanel -p l 0.25", "output.left", 0.25f, false},
        {"audiopanel -p -r 0.5", "output.right", 0.5f, false},
        {"audiopanel -p m on", "output.mono", 1, false},
        {"audiopanel -p u off", "output.meter", 0, false},
        {"audiopanel -p t off", "output.tied", 0, false},
        {"audiopanel -p d 2", "audio.mode", 2, false},
        {"audiopanel -p d 9", "audio.mode", 2, false},
        {"audiopanel -p d two", "audio.mode", 2, true},
        {"audiopanel -t d 0.5", "realtime.queue", 0.5f, false},
        {"audiopanel -t d -3", "realtime.queue", 0.01f, false},
        {"audiopanel -o t off", "song.timeline", 0, false},
        {longLine.c_str(), "song.path", 0, true},
        {"audiopanel -s x y", "audio.mode", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.line).substr(0, 40));
        std::ostringstream err;
        cmd->execute(c.line, 0, nullptr, &err, 0);
        deliver();
        if (!std::strcmp(c.value, "song.path"))
            EXPECT_EQ("", text("song.path"));
        else
            EXPECT_FLOAT_EQ(c.want, val(c.value));
        EXPECT_EQ(c.complains, err.str().find("bad value") != std::string::npos)
            << err.str();
    }
    // What the panel handed to the server along the way.
    AU_Server &server = AUgetOutput().getServer();
    EXPECT_EQ(100, server.frequency.load());
    EXPECT_EQ(1, server.repeat.load());
    EXPECT_FLOAT_EQ(2.5f, server.sustain.load());
    EXPECT_FLOAT_EQ(0.25f, server.gainLeft.load());
    EXPECT_FLOAT_EQ(0.5f, server.gainRight.load());
    EXPECT_EQ(1, server.mix.load());
}

// "-p d 2" takes the first node of the first network (no node can carry
// the default name "Audio CHOP"), the menus listing their operators by
// name, and opens the stream; "-n o" chooses another; the tied left slider
// drives both gains.
TEST_F(RUROD_AudioPanelTest, ChopModeLoadsTheChosenNode)
{
    run("audiopanel -p d 2");
    EXPECT_EQ(2, int(val("audio.mode")));
    auto chosen = [this] {
        return std::string(panel->getNodeMenu()->getEntryLabel(
            panel->getNodeMenu()->getInt()));
    };
    EXPECT_EQ("audio1", chosen());
    EXPECT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
    run("audiopanel -n o wave1");
    EXPECT_EQ("wave1", chosen());
    run("audiopanel -n o nosuchnode");
    EXPECT_EQ("wave1", chosen());
    EXPECT_TRUE(AUgetOutput().isStreamOpen());
    set("output.left", 0.3f);
    EXPECT_FLOAT_EQ(0.3f, AUgetOutput().getServer().gainRight.load());
    // Off closes the stream.
    run("audiopanel -p d 0");
    EXPECT_FALSE(AUgetOutput().isStreamOpen());
}

// While tied, the R slider shows and drives output.left (so both gains
// follow it) and output.right keeps its own value; untied, the R slider has
// output.right again and the right gain is set from it once more.
TEST_F(RUROD_AudioPanelTest, TiedSlidersBothDriveTheLeftValue)
{
    auto *slider = dynamic_cast<UI_SliderField *>(panel->getObjectSymbol("output.rslider"));
    ASSERT_NE(nullptr, slider);
    AU_Server &server = AUgetOutput().getServer();
    set("output.right", 0.6f);
    set("output.tied", 1);
    EXPECT_EQ(panel->value("output.left"), slider->getValue());
    EXPECT_EQ(panel->value("output.left"), slider->getSlider()->getValue());
    // What the R slider sets while tied goes to output.left.
    slider->getValue()->setValue(0.4f);
    slider->getValue()->changed(slider, 1);
    deliver();
    EXPECT_FLOAT_EQ(0.4f, val("output.left"));
    EXPECT_FLOAT_EQ(0.6f, val("output.right"));
    EXPECT_FLOAT_EQ(0.4f, server.gainLeft.load());
    EXPECT_FLOAT_EQ(0.4f, server.gainRight.load());
    set("output.tied", 0);
    EXPECT_EQ(panel->value("output.right"), slider->getValue());
    EXPECT_FLOAT_EQ(0.4f, server.gainLeft.load());
    EXPECT_FLOAT_EQ(0.6f, server.gainRight.load());
}

// A time-sliced CHOP (a Trim relative to the slice) that loses its clip for
// a while (its input cut) keeps its slice playback: given back the same
// rate and channel count, nothing is prepared again, so the status stays
// the one of the missing clip.
TEST_F(RUROD_AudioPanelTest, ASliceNodeWithoutAClipStaysPrepared)
{
    run("opcf /ch/ch1; opadd trim cut; opparm cut relative 3; opwire wave1 -0 cut");
    run("audiopanel -n o cut");
    run("audiopanel -p d 2");
    ASSERT_EQ("Time Slice: CHOP loaded successfully", text("audio.status"));
    run("opunwire cut 0");
    EXPECT_EQ("Time Slice: Invalid CHOP specified.", text("audio.status"));
    run("opwire wave1 -0 cut");
    EXPECT_EQ("Time Slice: Invalid CHOP specified.", text("audio.status"));
    EXPECT_TRUE(AUgetOutput().isSlicePrepared());
}

// The player makes its panel at its start, before a synth holds any
// channel network; the synth's load and its startscript then run before the
// events of the networks' making are delivered. The node the startscript
// names is found and plays, whether or not those events came first.
TEST_F(RUROD_AudioPanelTest, APanelMadeBeforeTheNetworksPlaysTheNodeTheCommandNames)
{
    for (const bool delivered : {false, true}) {
        SCOPED_TRACE(delivered ? "events delivered before the command"
                               : "events still queued at the command");
        RURODreleaseAudioPanel();
        run("opcf /; oprm -f /ch/*");
        panel = RURODgetAudioPanel();
        ASSERT_TRUE(panel->isInitialised());
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        ASSERT_NE(nullptr, ch->createNode("ch", "panel"));
        cmd->execute("opcf /ch/panel; opadd wave tone");
        if (delivered)
            deliver();
        cmd->execute("audiopanel -n o tone; audiopanel -p d 2");
        deliver();
        EXPECT_EQ("panel", std::string(panel->getNetMenu()->getEntryLabel(
                               panel->getNetMenu()->getInt())));
        EXPECT_EQ("tone", std::string(panel->getNodeMenu()->getEntryLabel(
                              panel->getNodeMenu()->getInt())));
        EXPECT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
        EXPECT_TRUE(AUgetOutput().isStreamOpen());
        run("audiopanel -p d 0");
    }
}

// The panel's menus are operator menus: networks and nodes by name with
// digit runs compared by value, kept up to date as networks come and go,
// the selection staying on its network when an earlier one is deleted.
TEST_F(RUROD_AudioPanelTest, TheMenusListTheirOperatorsByName)
{
    auto labels = [](RUROD_AudioMenu *m) {
        std::vector<std::string> out;
        for (int i = 0; i < m->getEntryCount(); i++)
            out.push_back(m->getEntryLabel(i));
        return out;
    };
    run("opcf /ch; opadd ch ch10; opadd ch ch2");
    deliver();
    RUROD_AudioMenu *nets = panel->getNetMenu();
    EXPECT_EQ(labels(nets), (std::vector<std::string>{"ch1", "ch2", "ch10"}));
    EXPECT_EQ(labels(panel->getNodeMenu()),
              (std::vector<std::string>{"audio1", "wave1"}));
    ASSERT_TRUE(nets->selectName("ch10"));
    run("oprm /ch/ch2");
    deliver();
    EXPECT_EQ(labels(nets), (std::vector<std::string>{"ch1", "ch10"}));
    EXPECT_EQ(std::string(nets->getEntryLabel(nets->getInt())), "ch10");
    EXPECT_EQ(nets->getChosen(), director->findNode("/ch/ch10"));
}

// Rate values outside 10..100 are written back clamped.
TEST_F(RUROD_AudioPanelTest, RateIsClamped)
{
    const struct {
        float set;
        int shows;
    } cases[] = {{5, 10}, {10, 10}, {45, 45}, {100, 100}, {200, 100}, {-3, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        set("scrub.frequency", c.set);
        EXPECT_EQ(c.shows, int(val("scrub.frequency")));
        EXPECT_EQ(c.shows, AUgetOutput().getServer().frequency.load());
    }
}

// Deleting the chosen CHOP switches the panel off.
TEST_F(RUROD_AudioPanelTest, DeletingTheChosenChopTurnsThePanelOff)
{
    run("audiopanel -p d 2");
    ASSERT_EQ(2, int(val("audio.mode")));
    run("oprm /ch/ch1/audio1");
    EXPECT_EQ(0, int(val("audio.mode")));
    EXPECT_EQ("CHOP deleted.", text("audio.status"));
    EXPECT_FALSE(AUgetOutput().isStreamOpen());
    // A change of the chosen node reloads it.
    run("audiopanel -n o wave1"); run("audiopanel -p d 2");
    EXPECT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
    panel->value("audio.status")->setValue("");
    run("opparm /ch/ch1/wave1 amp 0.5");
    EXPECT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
}

// The chosen node follows what feeds it: a change of a node upstream
// reaches it as "must cook again", which is a change of its data like one
// of its own parameters, so the stream is opened again from its new clip.
// A move of the time alone is no change of the node and reopens nothing.
TEST_F(RUROD_AudioPanelTest, AChangeUpstreamOfTheChosenChopReloadsIt)
{
    run("opcf /ch/ch1; opadd null out1; opwire wave1 -0 out1");
    run("audiopanel -n o out1");
    run("audiopanel -p d 2");
    ASSERT_EQ("out1", std::string(panel->getNodeMenu()->getEntryLabel(
                          panel->getNodeMenu()->getInt())));
    ASSERT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
    struct Case {
        const char *what;
        const char *line;
        bool reloads;
    } cases[] = {
        {"a parameter of the node upstream", "opparm /ch/ch1/wave1 amp 0.25", true},
        {"the time moves", "fcur 7", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel->value("audio.status")->setValue("");
        run(c.line);
        EXPECT_EQ(c.reloads ? "Time Line: CHOP loaded successfully." : "",
                  text("audio.status"));
        EXPECT_TRUE(AUgetOutput().isStreamOpen());
    }
}

// playChop chooses the node's network and the node by name, switches to
// CHOP mode and answers the time of the last sample of the node's clip,
// (clip start + track length - 1) / rate, taken here from the clip the
// wave cooks (its range is the generator's business, not the panel's).
// Without a node the panel goes off and answers 0.
TEST_F(RUROD_AudioPanelTest, PlayChopAnswersTheEndOfTheClip)
{
    run("opcf /ch/ch1; opparm wave1 start 1 end 3 rate 100");
    CHOP_Node *wave = dynamic_cast<CHOP_Node *>(
        director->getManager(OP_MANAGER_CHANNELS)->findNode("ch1/wave1"));
    ASSERT_NE(nullptr, wave);
    OP_Context ctx(0.0f);
    const CL_Clip *clip = static_cast<const CL_Clip *>(wave->getCookedData(ctx));
    ASSERT_NE(nullptr, clip);
    ASSERT_FLOAT_EQ(100.0f, clip->getRate());
    const float last = (clip->getStart() + float(clip->getTrackLength()) - 1.0f) / 100.0f;
    // The clip reaches from about 1 s to about 3 s.
    ASSERT_NEAR(3.0f, last, 0.02f);
    EXPECT_FLOAT_EQ(last, panel->playChop(wave));
    deliver();
    EXPECT_EQ(2, int(val("audio.mode")));
    EXPECT_EQ("wave1", std::string(panel->getNodeMenu()->getEntryLabel(
                           panel->getNodeMenu()->getInt())));
    EXPECT_EQ("ch1", std::string(panel->getNetMenu()->getEntryLabel(
                         panel->getNetMenu()->getInt())));
    EXPECT_EQ("Time Line: CHOP loaded successfully.", text("audio.status"));
    EXPECT_EQ(0.0f, panel->playChop(nullptr));
    deliver();
    EXPECT_EQ(0, int(val("audio.mode")));
    EXPECT_FALSE(AUgetOutput().isStreamOpen());
}

// An Audio In CHOP (it cooks in time slices) chosen in CHOP mode while the
// transport plays in real time for ten seconds: each slice it cooks is
// queued behind the ones before, so a card that keeps time hears the
// recorded 440 Hz tone at its level for the whole time, with no gap longer
// than one slice (one frame at 30 frames a second). Before, only the
// 0.1 s of silence that starts slice playback was ever played.
TEST_F(RUROD_AudioPanelTest, ATimeSlicedChopPlaysEachCookedSlice)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    sound.reset();
    sound.reset(new kvtest::FileSound(kvtest::FileSound::PACED));
    // The "microphone": 14 s of a 440 Hz stereo tone at half scale.
    {
        const int rate = 44100, frames = rate * 14;
        std::string raw(size_t(frames) * 4, '\0');
        for (int i = 0; i < frames; i++) {
            const int v = int(std::lround(
                0.5 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / rate)));
            for (int c = 0; c < 2; c++) {
                raw[size_t(i) * 4 + size_t(c) * 2] = char(v & 0xff);
                raw[size_t(i) * 4 + size_t(c) * 2 + 1] = char((v >> 8) & 0xff);
            }
        }
        ASSERT_TRUE(kvtest::writeFile(sound->inPath(), raw));
    }
    // The transport plays the manager's time, which the panel follows.
    transport.reset();
    transport.reset(new SI_Playback(manager->findValue("TIME", 1)));
    transport->init(manager.get());
    run("fps 30; frange 1 900; fplayback -r on");
    transport->syncFromChannelManager();
    run("opcf /ch/ch1; opadd audioin ai; opparm ai inputatten 1");
    run("audiopanel -n o ai");
    run("audiopanel -p d 2");
    EXPECT_EQ("Time Slice: CHOP loaded successfully", text("audio.status"));
    ASSERT_TRUE(AUgetOutput().isSlicePrepared());

    transport->play(1);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        queue->processEvents(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    transport->stop();
    const float played = transport->getCurrentFrame();
    run("audiopanel -p d 0");
    EXPECT_FALSE(AUgetOutput().isSlicePrepared());
    EXPECT_GT(played, 280.0f);

    std::string report;
    const int rc = kvtest::runCommand(
        "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/clip/tone_check.py' '" +
            sound->heardPath() + "' 2 44100 440 0.5 9.5 34",
        &report);
    std::printf("%s", report.c_str());
    EXPECT_EQ(rc, 0) << report;
}

// A 90 s song with "Adjust Animation Length" sets the animation's length
// through the two commands; the history keeps it once; a song that does
// not load is not kept.
TEST_F(RUROD_AudioPanelTest, SongSetsTheAnimationLength)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string song = sound->file("long song.ogg");
    ASSERT_EQ(0, kvtest::runCommand("sox -n -r 8000 -c 1 '" + song +
                                    "' synth 90 sine 440 vol 0.2"));
    kvtest::CommandOverride fset(*cmd, "fset", "", spy);
    kvtest::CommandOverride frange(*cmd, "frange", "", spy);
    const float fps = OPgetRootManager()->getFramesPerSecond();
    const float length = panel->playSong(song.c_str());
    EXPECT_NEAR(90.0f, length, 0.01f);
    EXPECT_EQ(1, int(val("audio.mode")));
    EXPECT_EQ("Loaded song " + song, text("audio.status"));
    const int frames = int(std::lround(fps * length));
    const std::vector<std::string> want = {
        "fset " + std::to_string(frames),
        "frange 1 " + std::to_string(frames)};
    EXPECT_EQ(want, transcript());
    panel->playSong(song.c_str());
    EXPECT_EQ(std::vector<std::string>{song}, panel->getHistory());

    const std::string missing = sound->file("missing.ogg");
    transcript().clear();
    EXPECT_EQ(-1.0f, panel->playSong(missing.c_str()));
    EXPECT_EQ("Song: Unable to load " + missing, text("audio.status"));
    EXPECT_EQ(1u, panel->getHistory().size());
    EXPECT_TRUE(transcript().empty());

    // Synth content naming a song on disk reads it with the synth's
    // access: outside its archive nothing loads.
    {
        CMD_ContentScope content(*cmd, true);
        cmd->execute(("audiopanel -o p " + PLAYquoteWord(song.c_str())).c_str());
    }
    deliver();
    run("audiopanel -p d 1");
    EXPECT_EQ("Song: Unable to load " + song, text("audio.status"));
    EXPECT_TRUE(transcript().empty());
}

// A song the user names that is on no disk is looked for among the
// members of the program's own archive and played from there; a synth's
// track-list song is taken as it stands, its variables unexpanded.
TEST_F(RUROD_AudioPanelTest, SongsFromTheProgramsArchive)
{
    if (!kvtest::haveProgram("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string made = sound->file("made.ogg");
    ASSERT_EQ(0, kvtest::runCommand("sox -n -r 8000 -c 1 '" + made +
                                    "' synth 3 sine 440 vol 0.2"));
    const std::string archive = archiveOf("program.arc", "sound/inside.ogg", made);
    ASSERT_FALSE(archive.empty());
    ASSERT_EQ(0, vfsGetArchive(1)->load(archive.c_str()));
    const float length = panel->playSong("sound/inside.ogg");
    EXPECT_NEAR(3.0f, length, 0.01f);
    EXPECT_EQ("Loaded song sound/inside.ogg", text("audio.status"));

    // Synth content may not read the environment: the variable stays as it
    // is, so the synth's own member that the expanded path would name is
    // not found.
    const std::string synth = archiveOf("synth.kvs", "x/made.ogg", made);
    ASSERT_FALSE(synth.empty());
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synth.c_str()));
    EXPECT_NEAR(3.0f, panel->playSong("x/made.ogg", 1), 0.01f);
    UTsetEnv("KV_SONG", "x/made.ogg");
    EXPECT_EQ(-1.0f, panel->playSong("$KV_SONG", 1));
    EXPECT_EQ("Song: Unable to load $KV_SONG", text("audio.status"));
    // The user's path keeps the expansion.
    EXPECT_NEAR(3.0f, panel->playSong("$KV_SONG"), 0.01f);
    UTsetEnv("KV_SONG", "");
    vfsGetArchive(1)->clearAux();
    vfsGetArchive(1)->load(nullptr);
}

// The input field of the dialog that edits value, depth first under f.
UI_InputField *fieldOf(UI_Feel *f, const UI_Value *value)
{
    if (auto *field = dynamic_cast<UI_InputField *>(f))
        if (field->getValue() == value)
            return field;
    for (int i = 0; i < f->getChildCount(); i++)
        if (UI_InputField *found = fieldOf(f->getChild(i), value))
            return found;
    return nullptr;
}

// A song the synth's start script loaded from its archive, then a sound
// file on disk typed into the Path field: the typed path is the user's and
// plays at the user's access (its tone is what the device hears); a disk
// path the synth's script names afterwards is read at the synth's access
// again, and does not load.
TEST_F(RUROD_AudioPanelTest, APathTypedAfterTheSynthsSongPlaysAtTheUsersAccess)
{
    if (!kvtest::haveProgram("sox") || !kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "sox or python3 is not installed";
    const std::string member = sound->file("member.wav");
    const std::string disk = sound->file("typed song.wav");
    ASSERT_EQ(0, kvtest::runCommand("sox -n -r 44100 -c 1 '" + member +
                                    "' synth 2 sine 440 vol 0.3"));
    ASSERT_EQ(0, kvtest::runCommand("sox -n -r 44100 -c 1 '" + disk +
                                    "' synth 2 sine 523.25 vol 0.3"));
    const std::string synth = archiveOf("song.kvs", "song.wav", member);
    ASSERT_FALSE(synth.empty());
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synth.c_str()));
    {
        CMD_ContentScope content(*cmd, true);
        cmd->execute("audiopanel -o p song.wav; audiopanel -p d 1");
    }
    deliver();
    ASSERT_EQ("Loaded song song.wav", text("audio.status"));

    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    ASSERT_NE(nullptr, window);
    UI_InputField *path = fieldOf(window, panel->value("song.path"));
    ASSERT_NE(nullptr, path);
    path->setText(disk.c_str());
    path->commit(1);
    deliver();
    EXPECT_EQ("Loaded song " + disk, text("audio.status"));

    // Played as the transport plays it from the start.
    AU_SongPlayer *player = transport->getSongPlayer();
    player->setState(AU_STATE_FORWARD);
    player->update(0.0f, AU_UPDATE_SET);
    ASSERT_EQ(1, transport->getSongDevice()->waitForEnd(10000));
    player->setState(AU_STATE_STOPPED);
    std::string report;
    const int rc = kvtest::runCommand(
        "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/clip/tone_check.py' '" +
            sound->outPath() + "' 1 44100 523.25 0.3 1.9 5",
        &report);
    std::printf("%s", report.c_str());
    EXPECT_EQ(rc, 0) << report;

    {
        CMD_ContentScope content(*cmd, true);
        cmd->execute(("audiopanel -o p " + PLAYquoteWord(member.c_str())).c_str());
    }
    deliver();
    EXPECT_EQ("Song: Unable to load " + member, text("audio.status"));
    vfsGetArchive(1)->clearAux();
}

// The meter runs only while the panel is open, something plays and
// output.meter is on: it then reads the levels again every 100 ms; turned
// off (or with nothing left playing, at its next tick) both bars drop to
// zero and the timer goes.
TEST_F(RUROD_AudioPanelTest, TheMeterPollsOnlyWhileOpenPlayingAndOn)
{
    UI_Manager &m = *manager;
    auto polling = [&] {
        const int left = m.getTimerRemaining(panel);
        return left > 0 && left <= 100 && panel->isMeterPolling();
    };
    run("audiopanel -p d 2");
    ASSERT_TRUE(AUgetOutput().isStreamOpen());
    // Closed, the panel does not poll even with the stream open.
    set("output.meter", 1);
    EXPECT_FALSE(polling());
    EXPECT_EQ(-1, m.getTimerRemaining(panel));
    panel->setOpen(1);
    deliver();
    set("output.meter", 1);
    EXPECT_TRUE(polling());
    set("output.meter", 0);
    EXPECT_FALSE(panel->isMeterPolling());
    EXPECT_EQ(-1, m.getTimerRemaining(panel));
    EXPECT_EQ(0.0f, panel->getMeter().getLeft());
    EXPECT_EQ(0.0f, panel->getMeter().getRight());
    // On again; then nothing plays any more: the next tick stops it.
    set("output.meter", 1);
    EXPECT_TRUE(polling());
    run("audiopanel -p d 0");
    ASSERT_FALSE(AUgetOutput().isStreamOpen());
    panel->onMeterTimer(nullptr);
    EXPECT_FALSE(panel->isMeterPolling());
    EXPECT_EQ(-1, m.getTimerRemaining(panel));
    EXPECT_EQ(0.0f, panel->getMeter().getLeft());
    EXPECT_EQ(0.0f, panel->getMeter().getRight());
}

// Made at the player's start, this panel replaces the plain panel
// application; the Audio entry, opening the current one, opens its window.
TEST_F(RUROD_AudioPanelTest, PlayerMenuOpensThePanel)
{
    RURODreleaseAudioPanel();
    ASSERT_TRUE(bool(PLAYgetLaterParts().createPanelApplication));
    PLAYgetLaterParts().createPanelApplication();
    panel = RURODgetAudioPanel();
    EXPECT_EQ(panel, APgetPanelInterface());
    APgetPanelInterface()->setOpen(1);
    deliver();
    EXPECT_EQ(1, int(val("audio.open")));
    // The window bound to the open value is open, not only the value.
    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->isOpen());
}

// The dialog: one window holding the list strip, the notifier and the
// track list, with a positive natural size; the mode enables the CHOP
// controls only in CHOP mode.
TEST_F(RUROD_AudioPanelTest, Layout)
{
    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    ASSERT_NE(nullptr, window);
    float w = 0, h = 0;
    window->getNaturalSize(nullptr, &w, &h);
    EXPECT_GT(w, 3.0f);
    EXPECT_GT(h, 2.0f);
    auto *list = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("music.list"));
    ASSERT_NE(nullptr, list);
    UI_Feel *up = list;
    while (up && up != window)
        up = up->getParentFeel();
    EXPECT_EQ(window, up);
    EXPECT_NE(nullptr, panel->getObjectSymbol("audio.options"));
}

} // namespace

// A network whose first node is a Constant CHOP feeding an Oscillator CHOP:
// naming the oscillator chooses it, before or after CHOP mode is switched
// on. Its clip spans the constant's one sample, 44100 / 60 = 735 frames at
// the constant's rate 60: not longer than one stream block at 45 blocks a
// second (980 frames), so the stream refuses it and the status says so; at
// rate 30 (1470 frames) it plays.
TEST_F(RUROD_AudioPanelTest, NamingTheChopChoosesItInCHOPMode)
{
    run("opcf /ch; opadd ch tone; opcf /ch/tone; opadd constant constant1; "
        "opadd oscillator oscillator1; opwire constant1 -0 oscillator1");
    auto chosen = [this] {
        return std::string(panel->getNodeMenu()->getEntryLabel(
            panel->getNodeMenu()->getInt()));
    };
    const struct {
        const char *what;
        std::vector<const char *> lines;
        int constantRate;
        const char *status;
    } cases[] = {
        {"named then on", {"audiopanel -n o oscillator1", "audiopanel -p d 2"}, 30,
         "Time Line: CHOP loaded successfully."},
        {"on then named", {"audiopanel -p d 2", "audiopanel -n o oscillator1"}, 30,
         "Time Line: CHOP loaded successfully."},
        {"one block or shorter", {"audiopanel -n o oscillator1", "audiopanel -p d 2"}, 60,
         "Time Line: CHOP not loaded."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run("audiopanel -p d 0");
        run(("opparm /ch/tone/constant1 rate " + std::to_string(c.constantRate)).c_str());
        run("audiopanel -n n tone");
        run("audiopanel -n o constant1");
        ASSERT_EQ("constant1", chosen());
        for (const char *line : c.lines)
            run(line);
        EXPECT_EQ("oscillator1", chosen());
        EXPECT_EQ(c.status, text("audio.status"));
        EXPECT_EQ(AUgetOutput().isStreamOpen(), c.constantRate == 30);
    }
}

namespace {

// The file dialog the song.select button opens: it records its title and
// the name it starts on, and answers with the name given here (empty:
// cancelled).
struct DialogSeen {
    std::string title, start, answer;
    int open = -1, calls = 0;
};
DialogSeen &dialogSeen()
{
    static DialogSeen seen;
    return seen;
}

int answerSongDialog(const char *title, char *buf, size_t size, const char *, int open, void *)
{
    DialogSeen &d = dialogSeen();
    d.calls++;
    d.title = title ? title : "";
    d.start = buf;
    d.open = open;
    if (d.answer.empty() || d.answer.size() + 1 > size)
        return SYS_DIALOG_CANCELLED;
    std::strcpy(buf, d.answer.c_str());
    return SYS_DIALOG_OK;
}

} // namespace

// song.select opens the open dialog titled "Select Song" on the current
// song.path; the chosen file goes into song.path and (in song mode) is
// loaded, a cancelled dialog changes nothing.
TEST_F(RUROD_AudioPanelTest, SelectSongAsksTheFileDialog)
{
    const SYS_FileDialogHook old = SYSgetFileDialogHook();
    SYSsetFileDialogHook(answerSongDialog);
    const std::string before = sound->file("before.ogg");
    panel->value("song.path")->setValue(before.c_str());
    set("audio.mode", 1);
    DialogSeen &d = dialogSeen();
    d = DialogSeen();
    set("song.select", 1);
    EXPECT_EQ(1, d.calls);
    EXPECT_EQ("Select Song", d.title);
    EXPECT_EQ(before, d.start);
    EXPECT_EQ(1, d.open);
    EXPECT_EQ(before, text("song.path"));

    d.answer = sound->file("chosen.ogg");
    set("song.select", 1);
    EXPECT_EQ(2, d.calls);
    EXPECT_EQ(d.answer, text("song.path"));
    EXPECT_EQ("Song: Unable to load " + d.answer, text("audio.status"));
    SYSsetFileDialogHook(old);
}

// music.show 0 takes the track list out of the window; 1 and 2 put it back
// (in its place, after the Edit and Refresh buttons), each time once.
TEST_F(RUROD_AudioPanelTest, ShowingTheListsPutsTheTrackListInTheWindow)
{
    auto *window = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("audio.gad"));
    auto *list = dynamic_cast<UI_Feel *>(panel->getObjectSymbol("music.list"));
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, list);
    UI_Feel *place = list->getParentFeel();
    ASSERT_NE(nullptr, place);
    auto inWindow = [&] {
        UI_Feel *up = list;
        while (up && up != window)
            up = up->getParentFeel();
        return up == window;
    };
    const struct {
        int show;
        bool shown;
    } cases[] = {{0, false}, {0, false}, {2, true}, {1, true}, {0, false}, {1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.show);
        set("music.show", float(c.show));
        EXPECT_EQ(c.shown, inWindow());
        if (c.shown) {
            EXPECT_EQ(place, list->getParentFeel());
            EXPECT_EQ(list, place->getChild(place->getChildCount() - 1));
            int copies = 0;
            for (int i = 0; i < place->getChildCount(); i++)
                copies += place->getChild(i) == list;
            EXPECT_EQ(1, copies);
        }
    }
}

// Edit opens the track list's preference file in the viewer ("viewfile"
// with its path as one word); without one, the user is told so in a
// notice on the screen (the message and one button) that OK closes and
// each press opens again, and nothing is run.
TEST_F(RUROD_AudioPanelTest, EditTellsTheUserWhenThereIsNoPreferenceFile)
{
    kvtest::CommandOverride viewfile(*cmd, "viewfile", "", spy);
    // The project's variables answer $HOME: point it at a scratch home.
    const std::string home = sound->file("prefhome");
    const std::string prefs = home + "/kelvo/Music/music.txt";
    run(("set -g HOME = " + home).c_str());
    const struct {
        const char *what;
        bool file;
    } cases[] = {{"no file", false}, {"no file, pressed again", false},
                 {"a file", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file) {
            std::filesystem::create_directories(home + "/kelvo/Music");
            ASSERT_TRUE(kvtest::writeFile(prefs, "name: One\nlocation: one.ogg\n"));
        }
        set("music.show", 2);
        transcript().clear();
        // The user answers a notice left open (its OK is button 0): it goes.
        if (auto *open = dynamic_cast<SI_Confirm *>(panel->getNoPreferenceNotice())) {
            open->getAnswerValue()->setValue(0);
            open->getAnswerValue()->changed(nullptr, 1);
            deliver();
            EXPECT_FALSE(open->isOpen());
        }
        set("music.edit", 1);
        auto *notice = dynamic_cast<SI_Confirm *>(panel->getNoPreferenceNotice());
        if (c.file) {
            EXPECT_EQ(std::vector<std::string>{"viewfile " + prefs}, transcript());
            ASSERT_NE(nullptr, notice);
            EXPECT_FALSE(notice->isOpen());
            continue;
        }
        EXPECT_TRUE(transcript().empty());
        ASSERT_NE(nullptr, notice);
        EXPECT_STREQ("Preference file does not exist", notice->getMessage());
        EXPECT_EQ(1, notice->getButtonCount());
        EXPECT_TRUE(notice->isOpen());
        EXPECT_EQ(-1, notice->getAnswerValue()->getInt());
    }
}

// "-r list entry": the list number chooses the synth's (0) or the user's
// (1) track list, shown as music.show = list + 1, and the entry of that
// number is pressed, which hands its song to the panel; an entry outside
// the list presses nothing.
TEST_F(RUROD_AudioPanelTest, TheCommandPressesAnEntryOfTheChosenTrackList)
{
    const std::string home = sound->file("listhome");
    const std::string folder = home + "/kelvo/Music";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(kvtest::writeFile(folder + "/music.txt",
                                  "name: One\nlocation: one.ogg\n"
                                  "name: Two\nlocation: two.ogg\n"));
    run(("set -g HOME = " + home).c_str());
    const struct {
        const char *line;
        int show;
        const char *song; // the song path the press set, "" for none
    } cases[] = {
        {"audiopanel -r 1 1", 2, "two.ogg"},
        {"audiopanel -r 1 7", 2, ""},
        {"audiopanel -r 1 0", 2, "one.ogg"},
        {"audiopanel -r 0 5", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        panel->value("song.path")->setValue("");
        run(c.line);
        EXPECT_EQ(c.show, int(val("music.show")));
        const std::string want = *c.song ? folder + "/" + c.song : "";
        EXPECT_EQ(want, text("song.path"));
    }
}

// A synth's network of thousands of channel networks, each added with its
// own event: the network menu keeps its choice on the network that plays
// (the new ones sort before it). The choice is noted once until the next
// rebuild rather than looked up (a sort) at every event, which for 10000
// networks took about 15 s against 0.5 s; the run's time is not asserted
// here, a timed assertion fails on a slow or instrumented build.
TEST_F(RUROD_AudioPanelTest, ManyNetworksKeepTheChoice)
{
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    RUROD_AudioMenu *nets = panel->getNetMenu();
    ASSERT_TRUE(nets->selectName("ch1"));
    // Names in no order: 7919 is prime, so i * 7919 % 10000 gives each of
    // 0..9999 once.
    for (int i = 0; i < 10000; i++)
        ASSERT_NE(nullptr,
                  ch->createNode("ch", ("a" + std::to_string(i * 7919 % 10000)).c_str()));
    deliver();
    EXPECT_EQ(10001, nets->getEntryCount());
    EXPECT_EQ(nets->getChosen(), director->findNode("/ch/ch1"));
    EXPECT_EQ(std::string(nets->getEntryLabel(nets->getInt())), "ch1");
}
