// The player in process on a private X server: its synth list and loading,
// its commands and keys, the hand-off of project files, and the default
// synth playing on an injected clock.
#include "app/PLAY_Application.h"
#include "util/UT_Interrupt.h"

#include "app/AP_Startup.h"
#include "si/SI_WinPlacement.h"
#include "input/UT_MidiManager.h"
#include "app/AP_SynthPack.h"
#include "app/AP_TrackFile.h"
#include "app/RUROD_AudioPanel.h"
#include "app/AP_PanelInterface.h"
#include "app/gad/GAD_CreateMovie.h"
#include "app/opui/OPUI_LogGadget.h"
#include "app/opui/OPUI_MidiDeviceMapper.h"
#include "app/opui/OPUI_Performance.h"
#include "si/SI_Button.h"
#include "app/PLAY_ControlPanel.h"
#include "chop/CHOP_Node.h"
#include "clip/AU_AudioInput.h"
#include "clip/AU_Output.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "ch/CH_Manager.h"
#include "cop/COP_ViewportMaterial.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_Director.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "sop/SOP_Node.h"
#include "panels/GAD_Commands.h"
#include "panels/chop/CHOP_MoviePanel.h"
#include "panels/chop/CHOP_SliderPanel.h"
#include "panels/GAD_PlayerView.h"
#include "panels/GAD_Snapshot.h"
#include "img/IMG_Raster.h"
#include "render/RE_OGLMaterial.h"
#include "render/RE_OGLRender.h"
#include "render/RE_OGLTexture.h"
#include "render/RE_ViewportTextures.h"
#include "si/SI_Playback.h"
#include <sys/stat.h>
#include "sys/SYS_Session.h"
#include "sys/SYS_Time.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvFileSound.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_HelpBrowser.h"
#include "tests/support/KvWiredTree.h"
#include "tests/support/KvXvfb.h"
#include "util/UT_FileUtil.h"
#include "render/RE_Window.h"
#include "render/RE_OGLFont.h"
#include "render/RE_Server.h"
#include "sys/SYS_Display.h"
#include "ui/NT_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_CheckLooks.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Text.h"
#include "util/UT_Console.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_EventLink.h"
#include "util/UT_Exit.h"
#include "util/UT_PerfMonitor.h"
#include "viewer/DM_Viewport.h"
#include "viewer/JEDI_View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#endif
#include <regex>
#include <sstream>
#include <typeinfo>
#include <unistd.h>

namespace {

// The command lines a stand-in "opparm" was given.
std::vector<std::string> theOpparmLines;
void recordOpparm(CMD_Args &args)
{
    std::string line;
    for (int i = 1; i < args.argc(); ++i)
        line += std::string(i > 1 ? " " : "") + args.argv(i);
    theOpparmLines.push_back(line);
}

// An audio player that remembers the states it was given.
class PlaySpyPlayer : public AU_Player
{
public:
    void update(float, int) override {}
    void setState(int state) override { states.push_back(state); }
    std::vector<int> states;
};

struct PlayClock {
    int ms = 0;
    static int read(void *data) { return static_cast<PlayClock *>(data)->ms; }
};

// Writes the default synth of the source tree as a .kvs file, with the
// start script replaced when one is given and further members added.
void writeDefaultSynth(const std::string &path, const char *startScript,
                       const AP_Members &extra = {},
                       const AP_Members &data = {})
{
    AP_Members members;
    std::string why, bytes;
    ASSERT_TRUE(APreadSynthFolder(
        kvtest::sourceDir() + "/data/synths/default", members, why))
        << why;
    if (startScript)
        for (auto &m : members)
            if (m.first == "startscript")
                m.second = startScript;
    members.insert(members.end(), extra.begin(), extra.end());
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp",
                               bytes, data));
    ASSERT_TRUE(kvtest::writeFile(path, bytes));
}

class PLAY_ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        x = std::make_unique<kvtest::XvfbServer>(1280, 720);
        if (!x->ok())
            GTEST_SKIP() << x->why();
        kvtest::wireModules();
        PLAYresetState();
        render = std::make_unique<RE_OGLRender>(nullptr);
        render->makeAppRender();
        queue = std::make_unique<UI_Queue>(0);
        testing::internal::CaptureStderr();
        manager = std::make_unique<UI_Manager>(queue.get(), render.get());
        testing::internal::GetCapturedStderr();
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        gen = std::make_unique<NT_EventGenerator>();
        queue->addGenerator(gen.get());
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        cwd = buf;
        ASSERT_EQ(SYSchangeDir(work.path().c_str()), 0);
        home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
        UTsetEnv("HOME", work.path().c_str());
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        player.reset();
        // The process-wide windows the player made go while the renderer
        // and the UI manager they were made on are still there.
        OPUIreleasePerformance();
        EXPECT_EQ(SI_WinPlacement::getInstance().getWindow(), nullptr);
        SI_WinPlacement::resetInstance();
        vfsGetArchive(0)->clearAux();
        queue->removeGenerator(gen.get());
        gen.reset();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
        UTsetEnv("HOME", home.c_str());
        EXPECT_EQ(SYSchangeDir(cwd.c_str()), 0);
        kvtest::resetModules();
        x.reset();
    }
    // Makes the player and runs its initialisation with these arguments;
    // the program's folder is progDir.
    void start(const std::vector<std::string> &words)
    {
        player = std::make_unique<PLAY_Application>();
        player->setProgramFolder(progDir.path());
        kvtest::Argv argv(words);
        testing::internal::CaptureStderr();
        player->initApplication(manager.get(), argv.argc(), argv.argv());
        player->bindValues(manager.get());
        loadMessages = testing::internal::GetCapturedStderr();
        pump(4);
    }
    void pump(int passes)
    {
        for (int i = 0; i < passes; i++)
            queue->deliverPass();
    }
    // Opens a file as the open-synth dialog does (its text written into
    // myFilename and announced) and answers what the load wrote to stderr.
    std::string openFile(const std::string &path)
    {
        testing::internal::CaptureStderr();
        player->getValueSymbol("myFilename", 0)->setValue(path.c_str());
        player->getValueSymbol("myFilename", 0)->changed(nullptr);
        pump(6);
        return testing::internal::GetCapturedStderr();
    }
    int indexOf(const std::string &entry) const
    {
        const auto &list = player->getSynths();
        auto it = std::find(list.begin(), list.end(), entry);
        return it == list.end() ? -1 : int(it - list.begin());
    }
    // Writes the default synth of the source tree to path, without the
    // member named by without (none when null); answers its bytes.
    std::string writeSynthWithout(const std::string &path,
                                  const char *without = nullptr)
    {
        AP_Members members;
        std::string why, bytes;
        EXPECT_TRUE(APreadSynthFolder(
            kvtest::sourceDir() + "/data/synths/default", members, why))
            << why;
        if (without)
            members.erase(std::remove_if(members.begin(), members.end(),
                                         [&](const auto &m) { return m.first == without; }),
                          members.end());
        EXPECT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp", bytes));
        EXPECT_TRUE(kvtest::writeFile(path, bytes));
        return bytes;
    }
    // Packs the test synth folder tests/app/synths/<name>, with the data
    // members given, into <name>.kvs of the work folder; its path, empty
    // (and a failure) when it could not be packed.
    std::string packTestSynth(const std::string &name, const AP_Members &data = {})
    {
        AP_Members members;
        std::string why, bytes;
        const std::string synth = work.file(name + ".kvs");
        if (!APreadSynthFolder(kvtest::sourceDir() + "/tests/app/synths/" + name, members,
                               why) ||
            !APwriteArchive(members, VFS_TYPE_SETTING, synth + ".tmp", bytes, data) ||
            !kvtest::writeFile(synth, bytes)) {
            ADD_FAILURE() << "cannot pack " << name << ": " << why;
            return "";
        }
        return synth;
    }
    int loopMode()
    {
        return player->getTransport()->getValueSymbol("playbackType")->getInt();
    }

    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<PLAY_Application> player;
    kvtest::ScratchDir work, progDir;
    std::string cwd, home, loadMessages;
};

} // namespace

TEST_F(PLAY_ApplicationTest, SynthListSearchesTwoLevelsAndLoadsTheNamedSynth)
{
    namespace fs = std::filesystem;
    const std::string prog = progDir.path();
    fs::create_directories(prog + "/sub/deep");
    // The start script turns looping off: the load turns it on again.
    writeDefaultSynth(prog + "/a.kvs", "play -1\n");
    for (const char *name : {"sub/b.kvs", "sub/deep/c.kvs", "D.KVS",
                             "e.kvs.bak"})
        ASSERT_TRUE(kvtest::writeFile(prog + "/" + name, "x"));
    ASSERT_TRUE(kvtest::writeFile(work.file("here.kvs"), "x"));
    fs::create_directories(work.path() + "/w1/w2");
    ASSERT_TRUE(kvtest::writeFile(work.file("w1/in.kvs"), "x"));
    ASSERT_TRUE(kvtest::writeFile(work.file("w1/w2/out.kvs"), "x"));

    start({"kelvoplayer", "-x", prog + "/a.kvs"});
    const auto &list = player->getSynths();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "setup.kvs");
    const int a = indexOf(prog + "/a.kvs");
    EXPECT_GE(a, 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), prog + "/a.kvs"), 1);
    EXPECT_GE(indexOf(prog + "/sub/b.kvs"), 1);
    EXPECT_GE(indexOf(work.file("here.kvs")), 1);
    EXPECT_GE(indexOf(work.file("w1/in.kvs")), 1);
    for (const std::string &absent :
         {prog + "/sub/deep/c.kvs", prog + "/D.KVS", prog + "/e.kvs.bak",
          work.file("w1/w2/out.kvs"), std::string("-x")}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(indexOf(absent), -1);
    }
    EXPECT_EQ(player->choiceValue().getInt(), a);
    // The named synth is the one loaded, and it loops.
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr)
        << loadMessages;
    EXPECT_EQ(player->loopModeValue().getInt(), 1);
    EXPECT_EQ(loopMode(), SI_LOOP);
    // The project takes the synth's name, as the file it came from.
    EXPECT_STREQ(player->getProject()->getFileName().buffer(), (prog + "/a.kvs").c_str());

    // loadkvs picks the program's own synth back: entry 0, not a file of
    // that name in the current folder.
    const size_t entries = list.size();
    testing::internal::CaptureStderr();
    player->getCommands()->execute("loadkvs setup.kvs");
    pump(6);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player->choiceValue().getInt(), 0);
    EXPECT_EQ(player->getSynths().size(), entries);
    EXPECT_NE(messages.find("Cannot open file default"), std::string::npos)
        << messages;
}

// Started in its own folder, the player lists that folder's synths and
// those one level down once each, as from anywhere else.
TEST_F(PLAY_ApplicationTest, StartedInItsOwnFolderItListsItOnce)
{
    namespace fs = std::filesystem;
    const std::string prog = progDir.path();
    fs::create_directories(prog + "/sub");
    for (const char *name : {"a.kvs", "sub/b.kvs"})
        ASSERT_TRUE(kvtest::writeFile(prog + "/" + name, "x"));
    ASSERT_EQ(SYSchangeDir((prog + "/").c_str()), 0);
    start({"kelvoplayer"});
    const auto &list = player->getSynths();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "setup.kvs");
    for (const std::string &entry : {prog + "/a.kvs", prog + "/sub/b.kvs"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(std::count(list.begin(), list.end(), entry), 1);
    }
}

// A folder's synths join the list in the order of the folder listing's
// name table: by bucket (the sum of the name's bytes as signed values,
// modulo the listing's 256 buckets), then by byte order within a bucket.
// The files first, then the synths of its subfolders.
TEST_F(PLAY_ApplicationTest, AFoldersSynthsComeInTheListingsTableOrder)
{
    namespace fs = std::filesystem;
    const std::string prog = progDir.path();
    fs::create_directories(prog + "/sub");
    // Buckets: a 227, b 228, zz 118, m 239, ab 69, ba 69, q 243, k2 31.
    for (const char *name : {"a.kvs", "b.kvs", "zz.kvs", "m.kvs", "ab.kvs",
                             "ba.kvs", "q.kvs", "k2.kvs", "sub/y.kvs",
                             "sub/x.kvs"})
        ASSERT_TRUE(kvtest::writeFile(prog + "/" + name, "x"));
    start({"kelvoplayer"});
    std::vector<std::string> want = {"setup.kvs"};
    for (const char *name : {"k2.kvs", "ab.kvs", "ba.kvs", "zz.kvs", "a.kvs",
                             "b.kvs", "m.kvs", "q.kvs", "sub/x.kvs",
                             "sub/y.kvs"})
        want.push_back(prog + "/" + name);
    EXPECT_EQ(player->getSynths(), want);
}

TEST_F(PLAY_ApplicationTest, WithoutArgumentsTheProgramsOwnSynthIsChosen)
{
    start({"kelvoplayer"});
    ASSERT_FALSE(player->getSynths().empty());
    EXPECT_EQ(player->choiceValue().getInt(), 0);
    // This test program carries no synth: the mount fails and says so, in
    // the warning's own words and line end.
    EXPECT_NE(loadMessages.find("Warning. Cannot open file default \n\r"),
              std::string::npos)
        << loadMessages;
}

// The wrapped time commands run the built-in ones and bring the transport
// up to date at once; fcur and tcur with a frame or time also move the
// global time value. Values worked by hand: at 24 frames a second, tset 0 5
// spans frames 1 to 120, and frame 25 is at one second.
TEST_F(PLAY_ApplicationTest, TheWrappedTimeCommandsKeepTheTransportInStep)
{
    start({"kelvoplayer"});
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    SI_Playback *t = player->getTransport();
    auto pair = [t](const char *name) {
        float v[2] = {-1, -1};
        t->getValueSymbol(name)->getValues(v, 2);
        return std::vector<float>{v[0], v[1]};
    };
    const struct {
        const char *line;
        const char *value;
        std::vector<float> want;
    } cases[] = {
        {"fps 24", "frameRate", {24}},
        {"fset 48", "frameLimits", {1, 48}},
        {"tset 0 5", "frameLimits", {1, 120}},
        {"frange 10 40", "subRange", {10, 40}},
        {"fplayback -r off", "realTimeFlag", {0}},
        {"fplayback -r on", "realTimeFlag", {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        cmd->execute(c.line);
        if (c.want.size() == 2) {
            EXPECT_EQ(pair(c.value), c.want);
        } else {
            EXPECT_FLOAT_EQ(t->getValueSymbol(c.value)->getFloat(), c.want[0]);
        }
    }

    UI_Value *time = manager->findValue("TIME", 0);
    ASSERT_NE(time, nullptr);
    cmd->execute("fcur 25");
    EXPECT_NEAR(time->getFloat(), 1.0f, 1e-5);
    cmd->execute("tcur 2.5");
    EXPECT_NEAR(time->getFloat(), 2.5f, 1e-5);
    time->setValue(7.0f);
    cmd->execute("fcur");
    cmd->execute("tcur");
    EXPECT_FLOAT_EQ(time->getFloat(), 7.0f);
}

// The wrappers do not look at what the replaced command did: a time
// command that refuses its words still brings the transport up to date
// with the project (here a rate changed behind its back). Options follow
// the interpreter's rules: an option missing its value stops the line with
// the interpreter's message and the handler does not run; a letter the
// command does not declare ends the option scan and is a plain word, so
// the handler runs with the letters before it.
TEST_F(PLAY_ApplicationTest, CommandsThatFailOrHaveUndeclaredOptions)
{
    start({"kelvoplayer"});
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    SI_Playback *t = player->getTransport();
    ASSERT_NE(t, nullptr);

    // fps with three words sets nothing; the transport takes 50 anyway.
    cmd->setFramesPerSecond(50);
    std::ostringstream ignored;
    std::ostream *oldOut = cmd->setOutputStream(&ignored);
    cmd->execute("fps 1 2 3");
    cmd->setOutputStream(oldOut);
    EXPECT_FLOAT_EQ(t->getValueSymbol("frameRate")->getFloat(), 50);

    cmd->execute("play -z -s");
    pump(3);
    ASSERT_EQ(loopMode(), SI_BOUNCE);
    const struct {
        const char *line;
        const char *err;
        int loop, control;
    } cases[] = {
        {"fplayback -r", "Invalid option for command\n", SI_BOUNCE, SI_STOP},
        {"play -q -s", "", SI_BOUNCE, SI_PLAY_FORWARD},
        {"play -s -l -q -1", "", SI_LOOP, SI_STOP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::ostringstream err;
        std::ostream *old = cmd->setErrorStream(&err);
        cmd->execute(c.line);
        cmd->setErrorStream(old);
        pump(3);
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(loopMode(), c.loop);
        EXPECT_EQ(t->getValueSymbol("playbackControl")->getInt(), c.control);
    }
}

TEST_F(PLAY_ApplicationTest, CommandsDrivePlaybackAndTheStatusLine)
{
    start({"kelvoplayer"});
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    SI_Playback *t = player->getTransport();

    cmd->execute("play -l -1");
    pump(3);
    EXPECT_EQ(loopMode(), SI_PLAY_ONCE);
    EXPECT_EQ(t->getValueSymbol("playbackControl")->getInt(),
              SI_PLAY_FORWARD);
    cmd->execute("play -z");
    EXPECT_EQ(loopMode(), SI_BOUNCE);
    cmd->execute("play -s -r");
    pump(3);
    EXPECT_EQ(t->getValueSymbol("playbackControl")->getInt(), SI_STOP);

    cmd->execute("status -x hello");
    const std::regex shown(R"(^\d{1,2}:\d\d:\d\d:  -x hello$)");
    EXPECT_TRUE(std::regex_match(std::string(player->getStatusText()), shown))
        << player->getStatusText();
    // Each message flips the scheme of "titletext": the light one is a
    // background of 0.9 grey with text of 0.3, the dark one black with text
    // of 0.5; the first message after start shows the light one.
    auto titleColours = [&] {
        std::vector<float> rgb(6, -1.0f);
        auto *feel = dynamic_cast<UI_Feel *>(player->getObjectSymbol("titletext"));
        if (feel && feel->getLook()) {
            feel->getLook()->getBackground().getRGB(&rgb[0], &rgb[1], &rgb[2]);
            feel->getLook()->getForeground().getRGB(&rgb[3], &rgb[4], &rgb[5]);
        }
        return rgb;
    };
    const std::vector<float> light = {0.9f, 0.9f, 0.9f, 0.3f, 0.3f, 0.3f};
    const std::vector<float> dark = {0, 0, 0, 0.5f, 0.5f, 0.5f};
    const int first = player->getStatusScheme();
    EXPECT_EQ(titleColours(), first ? light : dark);
    cmd->execute("status again");
    EXPECT_NE(player->getStatusScheme(), first);
    EXPECT_EQ(titleColours(), first ? dark : light);
    cmd->execute("status third");
    EXPECT_EQ(titleColours(), first ? light : dark);

    cmd->execute("doublebuffer on");
    EXPECT_EQ(player->doubleBufferValue().getInt(), 1);
    EXPECT_EQ(player->getWindow()->getType(), 3);
    // Any one word sets the window's display mode from the value again;
    // no word or more than one changes nothing.
    player->getWindow()->setType(1);
    cmd->execute("doublebuffer sideways");
    EXPECT_EQ(player->doubleBufferValue().getInt(), 1);
    EXPECT_EQ(player->getWindow()->getType(), 3);
    player->getWindow()->setType(1);
    cmd->execute("doublebuffer off extra");
    cmd->execute("doublebuffer");
    EXPECT_EQ(player->doubleBufferValue().getInt(), 1);
    EXPECT_EQ(player->getWindow()->getType(), 1);
    cmd->execute("doublebuffer off");
    EXPECT_EQ(player->doubleBufferValue().getInt(), 0);
    EXPECT_EQ(player->getWindow()->getType(), 1);

    // loadkvs picks an entry of the list; an unknown path changes nothing.
    const int before = player->choiceValue().getInt();
    cmd->execute("loadkvs /no/such.kvs");
    EXPECT_EQ(player->choiceValue().getInt(), before);
}

// Initialisation lays out the window: the content after the menus on a
// black look, the about window's location line, the display mode from
// doubleBuffer, the pointer in the middle of the left half, the window
// handed to the placement (which makes it stay on top on request).
// A manager whose end the test can see.
class PlayCountedMidi : public UT_MidiManager
{
public:
    explicit PlayCountedMidi(int *gone) : myGone(gone) {}
    ~PlayCountedMidi() override { ++*myGone; }

private:
    int *myGone;
};

TEST_F(PLAY_ApplicationTest, InitialisationShapesTheWindowAndThePointer)
{
    // The player starts on a fresh MIDI manager of its own.
    int midiGone = 0;
    auto *earlier = new PlayCountedMidi(&midiGone);
    UTsetMidiManager(earlier);
    start({"kelvoplayer"});
    EXPECT_EQ(midiGone, 1);
    ASSERT_NE(UTgetMidiManager(), nullptr);
    EXPECT_EQ(dynamic_cast<PlayCountedMidi *>(UTgetMidiManager()), nullptr);
    auto *window = dynamic_cast<NT_Window *>(
        player->getObjectSymbol("PLAY.Window"));
    ASSERT_NE(window, nullptr);
    auto *bigScreen =
        dynamic_cast<UI_Feel *>(player->getObjectSymbol("big_screen"));
    ASSERT_GT(window->getChildCount(), 0);
    EXPECT_EQ(window->getChild(window->getChildCount() - 1), bigScreen);
    ASSERT_NE(window->getLook(), nullptr);
    float h, s, v;
    window->getLook()->getBackground().getHSV(&h, &s, &v);
    EXPECT_EQ(v, 0.0f);

    auto *list = dynamic_cast<UI_Feel *>(player->getObjectSymbol("about.list"));
    ASSERT_NE(list, nullptr);
    auto *line = dynamic_cast<UI_Text *>(
        list->getChild(list->getChildCount() - 1)->getLook());
    ASSERT_NE(line, nullptr);
    const std::string text = line->getFixedText();
    EXPECT_EQ(text.rfind("Location: /", 0), 0u) << text;
    EXPECT_NE(text.find("app_tests"), std::string::npos) << text;
    EXPECT_LE(text.size(), std::string("Location: ").size() + 127);

    // Single-buffered until doublebuffer on; the native window follows.
    EXPECT_EQ(window->getType(), 1);
    player->getCommands()->execute("doublebuffer on");
    pump(3);
    EXPECT_EQ(window->getType(), 3);
    ASSERT_NE(window->getRenderWindow(), nullptr);
    player->getCommands()->execute("doublebuffer off");
    pump(3);
    EXPECT_EQ(window->getType(), 1);

    // Left half of 1280 x 720 with its insets: (4, 22, 632, 698).
    UI_DeviceState state;
    ASSERT_TRUE(UI_Manager::getDeviceState(state, 1));
    EXPECT_EQ(state.x, 4 + 632 / 2);
    EXPECT_EQ(state.y, 22 + 698 / 2);

    // Event links are the player's own now; with nothing at the other end
    // they have nothing to read.
    std::unique_ptr<UT_EventLink> pipe(UTnewPipeLink(nullptr, nullptr));
    std::unique_ptr<UT_EventLink> socket(UTnewSocketLink("127.0.0.1", 1, nullptr, nullptr));
    ASSERT_TRUE(pipe && socket);
    const UT_EventLink &pipeLink = *pipe, &socketLink = *socket;
    EXPECT_NE(std::string(typeid(pipeLink).name()).find("RUROD_EventLink"),
              std::string::npos);
    EXPECT_NE(std::string(typeid(socketLink).name()).find("RUROD_EventLink"),
              std::string::npos);
    EXPECT_EQ(pipe->connect(), 0);
    EXPECT_EQ(socket->ready(), 0);

    EXPECT_EQ(SI_WinPlacement::getInstance().getWindow(), window);
    EXPECT_EQ(window->getRenderWindow()->getInfo().alwaysOnTop, 0);
    SI_WinPlacement::getInstance().setAlwaysOnTop(1);
    EXPECT_EQ(window->getRenderWindow()->getInfo().alwaysOnTop, 1);
}

// A placement stored without Apply (the dialog's mode changed, the
// settings saved) takes effect when the next synth loads: the window goes
// to the left half as at start.
TEST_F(PLAY_ApplicationTest, ASynthLoadAppliesTheStoredPlacement)
{
    start({"kelvoplayer"});
    auto *window = dynamic_cast<NT_Window *>(player->getObjectSymbol("PLAY.Window"));
    ASSERT_NE(window, nullptr);
    SI_WinPlacement &place = SI_WinPlacement::getInstance();
    // Full Screen applied first, Left Half stored afterwards.
    UI_Value *apply = manager->findValue("wplacement.apply", 0);
    ASSERT_NE(apply, nullptr);
    place.value("wplacement.mode")->setValue(SI_PLACE_FULL_SCREEN);
    apply->changed(nullptr);
    pump(3);
    const int fullW = window->getWidth();
    ASSERT_GT(fullW, 640);
    place.value("wplacement.mode")->setValue(SI_PLACE_LEFT_HALF);
    ASSERT_EQ(place.save(), 0);
    pump(3);
    EXPECT_EQ(window->getWidth(), fullW) << "the stored mode moved the window before any load";
    const std::string synth = work.file("placed.kvs");
    writeDefaultSynth(synth, "");
    testing::internal::CaptureStderr();
    player->filenameValue().setValue(synth.c_str());
    player->filenameValue().changed(nullptr);
    pump(6);
    testing::internal::GetCapturedStderr();
    // The left half of 1280 x 720 inside the frame's insets is 632 x 698
    // at 4, 22, however long the status line (here the one of the missing
    // program synth): the line shows what fits.
    EXPECT_EQ(window->getHeight(), 698);
    EXPECT_EQ(window->getWidth(), 632);
}

// The status line alternates a light and a dark scheme, light first.
TEST_F(PLAY_ApplicationTest, StatusMessagesAlternateTheirColours)
{
    // A synth that loads and whose start script is left out: nothing has
    // been said on the status line before the first message (a failed
    // load would have said so).
    const std::string path = work.file("plain.kvs");
    writeSynthWithout(path, "startscript");
    start({"kelvoplayer", path});
    auto *title = dynamic_cast<UI_Feel *>(player->getObjectSymbol("titletext"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->getLook(), nullptr);
    struct Scheme {
        float background, text;
    } schemes[] = {{0.9f, 0.3f}, {0.0f, 0.5f}, {0.9f, 0.3f}};
    for (const Scheme &c : schemes) {
        SCOPED_TRACE(c.background);
        player->getCommands()->execute("status note");
        float h, s, v;
        title->getLook()->getBackground().getHSV(&h, &s, &v);
        EXPECT_NEAR(v, c.background, 1e-6);
        EXPECT_NEAR(s, 0.0f, 1e-6);
        title->getLook()->getForeground().getHSV(&h, &s, &v);
        EXPECT_NEAR(v, c.text, 1e-6);
    }
}

// The interface's errors reach the window on the status line; notes and
// warnings leave it as it was.
TEST_F(PLAY_ApplicationTest, InterfaceErrorsShowOnTheStatusLine)
{
    const std::string path = work.file("plain.kvs");
    writeSynthWithout(path, "startscript");
    start({"kelvoplayer", path});
    struct Case {
        int severity;
        const char *text;
        const char *shown; // the status line's text after the clock, or
                           // null when it stays as it was
    } cases[] = {
        {UI_MESSAGE_NOTE, "saved", nullptr},
        {UI_MESSAGE_WARNING, "no image", nullptr},
        {UI_MESSAGE_ERROR, "Cannot read a.ui", "ERROR: Cannot read a.ui"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        player->getCommands()->execute("status before");
        const std::string before = player->getStatusText();
        testing::internal::CaptureStderr();
        UI_Manager::errorMessage(manager.get(), c.severity, "%s", c.text);
        pump(3);
        testing::internal::GetCapturedStderr();
        const std::string now = player->getStatusText();
        if (!c.shown) {
            EXPECT_EQ(now, before);
            continue;
        }
        const std::string tail = std::string(": ") + c.shown;
        ASSERT_GE(now.size(), tail.size());
        EXPECT_EQ(now.substr(now.size() - tail.size()), tail) << now;
    }
}

// A synth's data members are what its File operators read; a few bytes
// declaring a vast clip are refused before anything is allocated, and the
// player goes on.
TEST_F(PLAY_ApplicationTest, SynthDataMembersFeedItsNodesWithinBounds)
{
    const std::string synth = work.file("data.kvs");
    writeDefaultSynth(
        synth,
        "opcf /ch/panel\nopadd file small huge\n"
        "opparm small file small.clip\nopparm huge file huge.clip\n",
        {},
        {{"small.clip",
          "{ tracklength = 3 tracks = 1 { name = k data = 1 2 3 } }\n"},
         {"huge.clip", "{ tracklength = 134217727 tracks = 1 "
                       "{ data_rle = @134217727 0.5 } }\n"}});
    // The peak counts from here: an earlier test of the program held more.
    UT_MemoryBudget::resetPeakHeld();
    const int64_t heldBefore = UT_MemoryBudget::getHeld();
    start({"kelvoplayer", synth});
    auto *small = dynamic_cast<CHOP_Node *>(
        player->getProject()->findNode("/ch/panel/small"));
    auto *huge = dynamic_cast<CHOP_Node *>(
        player->getProject()->findNode("/ch/panel/huge"));
    ASSERT_TRUE(small && huge) << loadMessages;
    OP_Context context(0);
    const CL_Clip *clip = small->getCookedClip(&context);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getTrackLength(), 3);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(2), 3.0f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(huge->getCookedClip(&context), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_LT(UT_MemoryBudget::getPeakHeld() - heldBefore, 1 << 20);
    pump(3);
}

// The full-screen panel operator is the node "fspanel" names, else the
// first viewer's; hide-cursor changes set its parameter, and a load takes
// the viewer's setting over without running the command again.
TEST_F(PLAY_ApplicationTest, HideCursorFollowsTheFullScreenPanel)
{
    const std::string synth = work.file("fs.kvs");
    writeDefaultSynth(synth, nullptr, {{"fspanel", "/obj/geo1\n"}});
    OP_Node *viewerChop = nullptr;
    int viewerHide = 1;
    PLAYgetLaterParts().firstViewerChop = [&] { return viewerChop; };
    PLAYgetLaterParts().viewerHideCursor = [&](OP_Node *) {
        return viewerHide;
    };
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1"), nullptr)
        << loadMessages;
    EXPECT_EQ(player->getFullScreenPanelOp(),
              player->getProject()->findNode("/obj/geo1"));
    // The load took the setting over quietly.
    EXPECT_EQ(player->hideCursorValue().getInt(), 1);

    theOpparmLines.clear();
    kvtest::CommandOverride opparm(*player->getCommands(), "opparm", "", recordOpparm);
    player->hideCursorValue().setValue(0);
    player->hideCursorValue().changed(nullptr);
    pump(3);
    ASSERT_EQ(theOpparmLines.size(), 1u);
    EXPECT_EQ(theOpparmLines[0], "/obj/geo1 hidecursor ( off )");

    // A synth that names none: the viewer's operator, and without one
    // nothing runs.
    const std::string plain = work.file("plain.kvs");
    writeDefaultSynth(plain, nullptr);
    testing::internal::CaptureStderr();
    player->filenameValue().setValue(plain.c_str());
    player->filenameValue().changed(nullptr);
    pump(6);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(player->getSynths()[size_t(player->choiceValue().getInt())],
              plain);
    EXPECT_EQ(player->getFullScreenPanelOp(), nullptr);
    theOpparmLines.clear();
    player->hideCursorValue().setValue(1);
    player->hideCursorValue().changed(nullptr);
    pump(3);
    EXPECT_TRUE(theOpparmLines.empty());
    viewerChop = player->getProject()->findNode("/obj");
    ASSERT_NE(viewerChop, nullptr);
    player->hideCursorValue().changed(nullptr);
    pump(3);
    ASSERT_EQ(theOpparmLines.size(), 1u);
    EXPECT_EQ(theOpparmLines[0], "/obj hidecursor ( on )");
}

// The window closed in full screen leaves the player running; Alt+q
// through the shared keyboard value quits it.
TEST_F(PLAY_ApplicationTest, ClosingAndAltQQuitOutsideFullScreen)
{
    start({"kelvoplayer"});
    auto quitting = [&] {
        return queue->getTimeoutState() == UI_TIMEOUT_SHUT_DOWN;
    };
    UI_Value *fullScreen = player->getValueSymbol("fullScreen", 0);
    UI_Value *open = player->getValueSymbol("play1Open", 0);
    ASSERT_TRUE(fullScreen && open);
    fullScreen->setValue(1);
    open->setValue(0);
    open->changed(nullptr);
    pump(3);
    EXPECT_FALSE(quitting());
    UI_Value *key = manager->findValue("AP_KeyboardHit", 0);
    ASSERT_NE(key, nullptr);
    // A key the player has no command for changes nothing.
    key->setValue(AP_KEY_ALT + 'z');
    key->changed(nullptr);
    pump(3);
    EXPECT_FALSE(quitting());
    key->setValue(0x871);
    key->changed(nullptr);
    pump(3);
    EXPECT_TRUE(quitting());
}

// After initialisation: the track and images entries are enabled and the
// four whose parts are missing are not; the player's own interrupt has
// replaced the start-up one and is switched off (no interrupt dialog);
// the logo's 5000 ms timer is pending on the player. Esc toggles full
// screen each time it is pressed, and the full-screen handler hears it.
TEST_F(PLAY_ApplicationTest, InitialisationSetsEntriesInterruptAndLogoTimer)
{
    UT_Interrupt *before = UTgetInterrupt();
    start({"kelvoplayer"});
    const struct {
        const char *name;
        bool enabled;
    } entries[] = {{"show_images.button", true},   {"load_track.button", true},
                   {"edit_images.button", false},  {"save_track.button", false},
                   {"save_track_as.button", false}, {"videooption.button", false}};
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name);
        auto *feel = dynamic_cast<UI_Feel *>(player->getObjectSymbol(e.name));
        ASSERT_NE(feel, nullptr);
        EXPECT_EQ(feel->isEnabled() != 0, e.enabled);
    }
    ASSERT_NE(UTgetInterrupt(), nullptr);
    EXPECT_NE(UTgetInterrupt(), before);
    EXPECT_EQ(UTgetInterrupt()->isEnabled(), 0);

    const int left = manager->getTimerRemaining(player.get());
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 5000);

    std::vector<int> heard;
    PLAYgetLaterParts().setFullScreen = [&heard](int on) { heard.push_back(on); };
    player->keyCommand(27, 0);
    pump(3);
    EXPECT_EQ(player->fullScreenValue().getInt(), 1);
    player->keyCommand(27, 0);
    pump(3);
    EXPECT_EQ(player->fullScreenValue().getInt(), 0);
    EXPECT_EQ(heard, (std::vector<int>{1, 0}));
    PLAYgetLaterParts().setFullScreen = nullptr;
}

// The performance monitor window is made with the player, not when it
// first opens: what the monitor reports before Alt+y is in its log, and
// the window follows the frames from the start.
TEST_F(PLAY_ApplicationTest, ThePerformanceMonitorListensFromTheStart)
{
    // The window's part of the player's wiring, as start-up installs it.
    OPUIinstallPerformance();
    start({"kelvoplayer"});
    UT_PerfMonitor *monitor = UTgetPerfMonitor();
    const int flags = monitor->getFlags();
    monitor->setEnabled(1);
    monitor->logText("reported before the window opened", nullptr, 1);
    UI_Value *key = manager->findValue("AP_KeyboardHit", 0);
    ASSERT_NE(key, nullptr);
    key->setValue(0x879);
    key->changed(nullptr);
    pump(3);
    OPUI_LogGadget *log = OPUIgetPerformance()->getLog();
    ASSERT_NE(log, nullptr);
    std::vector<std::string> lines;
    for (int i = 0; i < log->getLineCount(); i++)
        lines.push_back(log->getLine(i));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("reported before the window opened")),
              lines.end());
    EXPECT_EQ(OPUIgetPerformance()->value("performance.open")->getInt(), 1);
    monitor->setFlags(flags);
}

// The audio panel replaces the plain panel application during
// initialisation: the synth loads reach it before anyone has opened its
// window.
TEST_F(PLAY_ApplicationTest, InitialisationInstallsTheAudioPanel)
{
    // The panel's part of the player's wiring, as start-up installs it.
    RURODinstallAudioPanel();
    // A device installed before the player starts gives way to a new
    // audio input device of the default settings.
    UTsetAudioDevice(new UT_AudioDevice);
    start({"kelvoplayer"});
    AP_PanelInterface *current = APgetPanelInterface();
    EXPECT_NE(dynamic_cast<RUROD_AudioPanel *>(current), nullptr);
    EXPECT_EQ(current, RURODgetAudioPanel());
    EXPECT_NE(dynamic_cast<AU_AudioInput *>(UTgetAudioDevice()), nullptr);
}

// With refresh on, the events waiting are delivered after each command:
// the loop toggle's handler runs without a pass of the event loop.
TEST_F(PLAY_ApplicationTest, RefreshOnDeliversEventsBetweenCommands)
{
    start({"kelvoplayer"});
    CMD_Manager *cmd = player->getCommands();
    ASSERT_EQ(loopMode(), SI_LOOP);
    player->loopModeValue().setValue(0);
    player->loopModeValue().changed(nullptr);
    cmd->execute("set a = 1");
    EXPECT_EQ(loopMode(), SI_LOOP);
    cmd->execute("refresh on");
    cmd->execute("set a = 2");
    EXPECT_EQ(loopMode(), SI_PLAY_ONCE);
    cmd->execute("refresh off");
}

// Hosted in a page the panel is the one "browserpanel" names, when it
// names one; otherwise the "panel" member's.
TEST_F(PLAY_ApplicationTest, BrowserPanelStandsInWhenHosted)
{
    struct Case {
        const char *browserPanel;
        int hosted;
        const char *want;
    } cases[] = {
        {"/obj/geo1\n", 0, "/ch/panel/root"},
        {"/obj/geo1\n", 1, "/obj/geo1"},
        {"/no/such\n", 1, "/ch/panel/root"},
        {nullptr, 1, "/ch/panel/root"},
    };
    start({"kelvoplayer"});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.browserPanel ? c.browserPanel : "none");
        const std::string synth = work.file("b" + std::to_string(n++) + ".kvs");
        AP_Members extra;
        if (c.browserPanel)
            extra.push_back({"browserpanel", c.browserPanel});
        writeDefaultSynth(synth, nullptr, extra);
        ASSERT_EQ(vfsGetArchive(0)->mountAux(synth.c_str()), VFS_LOAD_OK);
        testing::internal::CaptureStderr();
        player->loadProject(synth.c_str());
        testing::internal::GetCapturedStderr();
        OP_Node *root = player->getProject();
        EXPECT_EQ(PLAYchoosePanelNode(root, c.hosted), root->findNode(c.want));
        EXPECT_NE(root->findNode(c.want), nullptr);
    }
}

// The transport's audio players stop before a synth loads and when the
// player quits.
TEST_F(PLAY_ApplicationTest, AudioStopsOnLoadAndQuit)
{
    start({"kelvoplayer"});
    // The transport plays on a timer, and each of its steps off the clock
    // tells the players the music is stopped, as many times as the
    // machine's pace lets steps run. It is stopped first, so that the
    // load's own stop is the one that reaches them while it stands still;
    // the load starts it playing again.
    SI_Playback *t = player->getTransport();
    t->stop();
    pump(3);
    struct Seen : PlaySpyPlayer {
        SI_Playback *transport = nullptr;
        std::vector<int> directions;
        void setState(int state) override
        {
            PlaySpyPlayer::setState(state);
            directions.push_back(transport->getDirection());
        }
    } spy;
    spy.transport = t;
    t->getPlayers().add(&spy);
    // A stream of the synth that goes (played on a file device): the load
    // closes it, so its sound does not go on under the next synth.
    kvtest::FileSound sound;
    CL_Clip tone(8000);
    tone.setRate(8000.0f);
    CL_Track *wave = tone.addTrack("chan1");
    for (int i = 0; i < tone.getTrackLength(); i++)
        (*wave)(i) = 0.5f * std::sin(0.2f * float(i));
    ASSERT_EQ(AUgetOutput().openStream(&tone), 1);
    ASSERT_TRUE(AUgetOutput().isStreamOpen());
    testing::internal::CaptureStderr();
    player->choiceValue().setValue(0);
    player->filenameValue().setValue("");
    player->choiceValue().changed(nullptr);
    pump(6);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(AUgetOutput().isStreamOpen()) << "the stream outlived the synth";
    AUgetOutput().closeStream();
    ASSERT_FALSE(spy.states.empty()) << "no stop on the load";
    EXPECT_EQ(spy.directions.front(), 0) << "the first stop came from a step of the transport";
    EXPECT_EQ(spy.states, std::vector<int>(spy.states.size(), AU_STATE_STOPPED));
    spy.states.clear();
    player->keyCommand(AP_KEY_ALT + 'q', 0);
    ASSERT_FALSE(spy.states.empty());
    EXPECT_EQ(spy.states.back(), AU_STATE_STOPPED);
    player->getTransport()->getPlayers().remove(&spy);
}

TEST_F(PLAY_ApplicationTest, FunctionKeysRunTheirCommands)
{
    start({"kelvoplayer"});
    CMD_Manager *cmd = player->getCommands();
    cmd->execute("alias SF2 'set -g KV_HIT = S'");
    cmd->execute("alias F3 'set -g KV_HIT = plain'");
    struct Case {
        int code;
        int modifiers;
        const char *want;
    } cases[] = {
        {AP_KEY_FUNCTION + 1 + AP_KEY_SHIFT, UI_MOD_SHIFT, "S"},
        {AP_KEY_FUNCTION + 1 + AP_KEY_SHIFT + AP_KEY_CTRL,
         UI_MOD_SHIFT | UI_MOD_CTRL, "S"},
        {AP_KEY_FUNCTION + 2, 0, "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        cmd->setVariable("KV_HIT", "none", 0);
        player->keyCommand(c.code, c.modifiers);
        ASSERT_NE(cmd->getVariableValue("KV_HIT"), nullptr);
        EXPECT_STREQ(cmd->getVariableValue("KV_HIT"), c.want);
    }
}

// The default synth plays in real time: two seconds of clock at 30 frames
// a second move the frame by 60, and the Wave exported to /obj/geo1's tx
// gives numpy's sine of that frame's time: (sin(2 pi t / period) + offset)
// x amplitude, with the synth's period 1.7 s, offset 0.5 and amplitude 2,
// sampled at 60 a second.
TEST_F(PLAY_ApplicationTest, DefaultSynthPlaysOnTheClock)
{
    const std::string synth = work.file("default.kvs");
    writeDefaultSynth(synth, nullptr);
    start({"kelvoplayer", synth});
    OP_Node *geo = player->getProject()->findNode("/obj/geo1");
    ASSERT_NE(geo, nullptr) << loadMessages;
    SI_Playback *t = player->getTransport();
    // The load started playing on the system clock: the injected clock
    // takes over from a stop.
    t->stop();
    pump(3);
    PlayClock clock;
    t->setClockSource(PlayClock::read, &clock);
    t->getValueSymbol("realTimeFlag")->setValue(1);
    t->getValueSymbol("realTimeFlag")->changed(nullptr);
    t->setFrame(1, 2);
    t->play(1);
    pump(3);
    const float startFrame = t->getCurrentFrame();
    for (int i = 0; i < 20; i++) {
        clock.ms += 100;
        pump(3);
    }
    pump(6);
    const float frame = t->getCurrentFrame();
    EXPECT_FLOAT_EQ(frame - startFrame, 60.0f);

    char code[512];
    snprintf(code, sizeof(code),
             "import numpy as np; fps=30.0; rate=60.0; frame=%.6f; "
             "t=(frame-1)/fps; amp=2.0; offset=0.5; period=1.7; "
             "print('%%.9f' %% ((np.sin(2*np.pi*(t*rate)/(period*rate)) + "
             "offset)*amp))",
             double(frame));
    std::string out;
    ASSERT_EQ(kvtest::runCommand(std::string("/usr/bin/python3 -c \"") + code +
                                     "\"",
                                 &out),
              0)
        << out;
    const double want = std::atof(out.c_str());
    const float time = (frame - 1) / 30.0f;
    EXPECT_NEAR(geo->evalFloat("t", 0, time), want, 1e-5);
}

// Project files go to the designer edition: one process with every name,
// in order, and the player ends with status 0 once it has ended; a
// designer that cannot start ends the player with a failure (status 1:
// ending with 0 would report to the caller's shell that the hand-off
// succeeded).
TEST(PLAY_HandOffTest, ProjectFilesStartOneDesignerProcess)
{
    kvtest::ScratchDir bin;
    const std::string log = bin.file("args.txt");
    ASSERT_TRUE(kvtest::writeFile(bin.file("kelvodesigner"),
                                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + log +
                                      "\n"));
    ASSERT_EQ(chmod(bin.file("kelvodesigner").c_str(), 0755), 0);
    const std::string path = bin.path() + ":" + UTgetEnv("PATH");
    EXPECT_EXIT(
        {
            setenv("PATH", path.c_str(), 1);
            // The console would keep the ended player waiting for its
            // window to be closed: status 4 tells.
            UTsetConsoleWaitAtExit(1);
            UTaddExitCallback(
                [](void *) {
                    if (UTgetConsoleWaitAtExit())
                        _exit(4);
                },
                nullptr);
            PLAY_Application player;
            kvtest::Argv argv({"kelvoplayer", "one.kvn", "x.kvs", ".kvn",
                               "two words.kvn"});
            player.initApplication(nullptr, argv.argc(), argv.argv());
        },
        testing::ExitedWithCode(0), "");
    std::string args;
    ASSERT_TRUE(kvtest::readFile(log, args));
    EXPECT_EQ(args, "one.kvn\ntwo words.kvn\n");

    // The player's option -v takes two values, attached or not, and the
    // options end at the first word that is not one: a "-v" after a file
    // is a word like the others, and the project file behind it is still
    // handed on rather than eaten as a value.
    struct Case {
        std::vector<std::string> words;
        const char *handed;
    } cases[] = {
        {{"kelvoplayer", "-v", "1", "2", "a.kvn", "-v", "3", "b.kvn"},
         "a.kvn\nb.kvn\n"},
        {{"kelvoplayer", "-v1", "b.kvn", "c.kvn"}, "c.kvn\n"},
        {{"kelvoplayer", "--", "-v.kvn"}, "-v.kvn\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[1]);
        std::remove(log.c_str());
        EXPECT_EXIT(
            {
                setenv("PATH", path.c_str(), 1);
                PLAY_Application player;
                kvtest::Argv argv(c.words);
                player.initApplication(nullptr, argv.argc(), argv.argv());
            },
            testing::ExitedWithCode(0), "");
        ASSERT_TRUE(kvtest::readFile(log, args));
        EXPECT_EQ(args, c.handed);
    }

    EXPECT_EXIT(
        {
            setenv("PATH", "/nonexistent", 1);
            PLAY_Application player;
            kvtest::Argv argv({"kelvoplayer", "one.kvn"});
            player.initApplication(nullptr, argv.argc(), argv.argv());
        },
        testing::ExitedWithCode(1), "designer");
}

namespace {

// Bytes the allocator hands out now (the sanitizer's count under it).
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The text a gadget's look shows, "" without a text look.
std::string lookText(UI_Feel *feel)
{
    auto *text = feel ? dynamic_cast<UI_Text *>(feel->getLook()) : nullptr;
    const char *s = text ? text->getFixedText() : nullptr;
    return s ? s : "";
}

} // namespace

// Start scripts that load other synths: a chain of such loads stops at a
// synth already in it, or after a few, with a message; the choice stays on
// the synth that is loaded, and nothing loads again afterwards. Unbounded,
// two synths that load each other would keep the player loading for ever.
TEST_F(PLAY_ApplicationTest, LoadsStartedBySynthsAreBounded)
{
    const std::string prog = progDir.path();
    const std::string a = prog + "/a.kvs", b = prog + "/b.kvs";
    writeDefaultSynth(a, ("status in-a\nloadkvs " + b + "\n").c_str());
    writeDefaultSynth(b, ("status in-b\nloadkvs " + a + "\n").c_str());
    // Two more that load each other, named with control bytes.
    const std::string e1 = prog + "/e\x1b[2J.kvs", e2 = prog + "/f\x1b]0\x07.kvs";
    writeDefaultSynth(e1, ("loadkvs " + e2 + "\n").c_str());
    writeDefaultSynth(e2, ("loadkvs " + e1 + "\n").c_str());
    // s1 loads s2, ... s7 loads s1.
    for (int i = 1; i <= 7; i++)
        writeDefaultSynth(prog + "/s" + std::to_string(i) + ".kvs",
                          ("status in-s" + std::to_string(i) +
                           "\nloadkvs " + prog + "/s" +
                           std::to_string(i % 7 + 1) + ".kvs\n")
                              .c_str());
    struct Case {
        std::string first, loaded, why;
    } cases[] = {
        {a, b, "already in this chain"},
        {prog + "/s1.kvs", prog + "/s5.kvs", "too many synths"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.first);
        if (player) {
            player.reset();
            SI_WinPlacement::resetInstance();
            vfsGetArchive(0)->clearAux();
            PLAYresetState();
        }
        start({"kelvoplayer", k.first});
        testing::internal::CaptureStderr();
        pump(40);
        testing::internal::GetCapturedStderr();
        // The refusal is shown on the status line (and on stderr).
        const std::string status = player->getStatusText();
        EXPECT_NE(status.find(k.why), std::string::npos) << status;
        // The last synth loaded is the one chosen, and it stays.
        EXPECT_EQ(player->choiceValue().getInt(), indexOf(k.loaded));
        pump(20);
        EXPECT_EQ(player->getStatusText(), status);
    }

    // A user's load starts a new chain.
    player->getCommands()->execute(("loadkvs " + a).c_str());
    pump(40);
    EXPECT_EQ(player->choiceValue().getInt(), indexOf(b));

    // The refusal names the synths as the synths wrote them: on the error
    // stream their control bytes are blanks, so a name cannot drive the
    // terminal the player runs in.
    ASSERT_GE(indexOf(e1), 0);
    testing::internal::CaptureStderr();
    player->getCommands()->execute(("loadkvs '" + e1 + "'").c_str());
    pump(40);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/f ]0 .kvs asked to load " + prog + "/e [2J.kvs, refused"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
}

// Loading a synth again and again keeps nothing of the loads before.
TEST_F(PLAY_ApplicationTest, ReloadsKeepNothingOfThePreviousSynth)
{
    const std::string prog = progDir.path();
    writeDefaultSynth(prog + "/a.kvs", "status loaded\n");
    writeDefaultSynth(prog + "/b.kvs", "status loaded\n");
    start({"kelvoplayer", prog + "/a.kvs"});
    auto reload = [&](int times) {
        for (int i = 0; i < times; i++) {
            player->getCommands()->execute(
                ("loadkvs " + prog + (i % 2 ? "/a.kvs" : "/b.kvs")).c_str());
            pump(4);
        }
    };
    testing::internal::CaptureStderr();
    reload(6);
    const size_t settled = heapInUse();
    reload(20);
    const size_t after = heapInUse();
    testing::internal::GetCapturedStderr();
    const long growth = long(after) - long(settled);
    EXPECT_LT(growth, 256L * 1024);
}

// The File menu's synth list holds one radio item per synth, labelled with
// its entry, the selected one on; choosing an item through the menu's
// value loads that synth.
TEST_F(PLAY_ApplicationTest, SynthMenuListsEverySynthAndChoosingOneLoadsIt)
{
    const std::string a = progDir.path() + "/a.kvs";
    writeDefaultSynth(a, "");
    ASSERT_TRUE(kvtest::writeFile(work.file("here.kvs"), "x"));
    start({"kelvoplayer"});
    auto *menu = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.list"));
    ASSERT_NE(menu, nullptr);
    const auto &list = player->getSynths();
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(menu->getChildCount(), int(list.size()));
    for (int i = 0; i < menu->getChildCount(); i++) {
        SCOPED_TRACE(list[size_t(i)]);
        EXPECT_EQ(lookText(menu->getChild(i)), list[size_t(i)]);
        EXPECT_NE(dynamic_cast<UI_RadioText *>(menu->getChild(i)->getLook()),
                  nullptr);
        EXPECT_EQ(menu->getChild(i)->flags().isSet(UI_FEEL_ARMED), i == 0);
    }
    // The program's own synth is missing in this test program: nothing of
    // the default synth is loaded until the item of a.kvs is chosen.
    EXPECT_EQ(player->getProject()->findNode("/obj/geo1/box1"), nullptr);
    const int index = indexOf(a);
    ASSERT_GE(index, 1);
    testing::internal::CaptureStderr();
    menu->getValue()->setValue(index);
    menu->getValue()->changed(menu);
    pump(6);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player->choiceValue().getInt(), index);
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr)
        << messages;
    EXPECT_TRUE(menu->getChild(index)->flags().isSet(UI_FEEL_ARMED));
    EXPECT_FALSE(menu->getChild(0)->flags().isSet(UI_FEEL_ARMED));

    // A file opened later joins the menu.
    const std::string b = work.file("b.kvs");
    writeDefaultSynth(b, "");
    openFile(b);
    ASSERT_EQ(menu->getChildCount(), 4);
    EXPECT_EQ(lookText(menu->getChild(3)), b);
    EXPECT_TRUE(menu->getChild(3)->flags().isSet(UI_FEEL_ARMED));

    // A path written with a variable, as the file chooser hands back a
    // place reached through its Jump menu, joins as the file it names and
    // loads.
    const std::string c = work.file("c.kvs");
    writeDefaultSynth(c, "");
    const std::string opened = openFile("$HOME/c.kvs");
    ASSERT_EQ(menu->getChildCount(), 5);
    EXPECT_EQ(lookText(menu->getChild(4)), c);
    EXPECT_EQ(opened.find("Cannot open"), std::string::npos) << opened;
}

// Choosing the entry that is already selected loads it again only when
// myFilename names something else: a choice announced for the synth that
// is loaded leaves its project as it stands (a node removed stays
// removed); with myFilename changed behind the menu's back it loads anew.
TEST_F(PLAY_ApplicationTest, ChoosingTheSelectedEntryReloadsOnlyWhenTheFileDiffers)
{
    const std::string a = work.file("a.kvs");
    writeDefaultSynth(a, "");
    start({"kelvoplayer", a});
    const int index = indexOf(a);
    ASSERT_GE(index, 1);
    ASSERT_EQ(player->choiceValue().getInt(), index);
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr) << loadMessages;
    auto *menu = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.list"));
    ASSERT_NE(menu, nullptr);
    auto choose = [&] {
        menu->getValue()->setValue(index);
        menu->getValue()->changed(menu);
        pump(6);
    };
    player->getCommands()->execute("oprm /obj/geo1");
    ASSERT_EQ(player->getProject()->findNode("/obj/geo1"), nullptr);
    choose();
    EXPECT_EQ(player->getProject()->findNode("/obj/geo1"), nullptr);
    player->getValueSymbol("myFilename", 0)->setValue("");
    testing::internal::CaptureStderr();
    choose();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr) << messages;
    EXPECT_STREQ(player->getValueSymbol("myFilename", 0)->getString(), a.c_str());
}

// A file that cannot be opened leaves the synth that plays as it was: its
// project stays loaded, so the variables its content set and the files it
// keeps in its scratch folder stay too. They go when another synth loads.
TEST_F(PLAY_ApplicationTest, AFileThatCannotBeOpenedLeavesThePlayingSynthsContent)
{
    start({"kelvoplayer"});
    const std::string a = work.file("a.kvs");
    writeDefaultSynth(a, "set -g kept = 7");
    std::string messages = openFile(a);
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr)
        << messages;
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd->getSynthVariable("kept"), nullptr) << messages;
    const std::string scratch = cmd->getSynthScratchDir();
    ASSERT_FALSE(scratch.empty());
    const std::string note = scratch + "/note.txt";
    ASSERT_TRUE(kvtest::writeFile(note, "mine"));

    messages = openFile(work.file("missing.kvs"));
    EXPECT_NE(messages.find("Cannot open file"), std::string::npos) << messages;
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr);
    ASSERT_NE(cmd->getSynthVariable("kept"), nullptr);
    EXPECT_STREQ(cmd->getSynthVariable("kept"), "7");
    EXPECT_EQ(cmd->getSynthScratchDir(), scratch);
    std::string bytes;
    EXPECT_TRUE(kvtest::readFile(note, bytes));
    EXPECT_EQ(bytes, "mine");

    const std::string b = work.file("b.kvs");
    writeDefaultSynth(b, "");
    messages = openFile(b);
    EXPECT_EQ(messages.find("Cannot open"), std::string::npos) << messages;
    EXPECT_EQ(cmd->getSynthVariable("kept"), nullptr);
    EXPECT_FALSE(kvtest::readFile(note, bytes));
}

// A track file opened as a synth opens the synth it names, then loads its
// own network into that synth's channels. The track is read again from
// the whole path it was opened by: its name alone would be looked for in
// the working directory, and a track kept anywhere else would not load.
TEST_F(PLAY_ApplicationTest, ATrackFileLoadsFromTheFolderItLiesIn)
{
    namespace fs = std::filesystem;
    start({"kelvoplayer"});
    const std::string synth = work.file("a.kvs");
    writeDefaultSynth(synth, "");
    fs::create_directories(work.path() + "/tracks");
    const std::string track = work.file("tracks/t.kvt");
    ASSERT_NE(fs::current_path(), fs::path(work.path() + "/tracks"));
    AP_Members settings = {{"sname", synth}};
    AP_Members data = {{"network", optest::writeArchive({{"mixer.init", "type = ch\n"},
                                                         {"mixer/new1.init", "type = constant\n"}})}};
    std::string bytes;
    ASSERT_TRUE(APwriteArchive(settings, VFS_TYPE_SETTING, track + ".tmp", bytes, data));
    ASSERT_TRUE(kvtest::writeFile(track, bytes));
    const std::string messages = openFile(track);
    EXPECT_EQ(messages.find("Cannot open"), std::string::npos) << messages;
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr) << messages;
    EXPECT_NE(player->getProject()->findNode("/ch/mixer/new1"), nullptr) << messages;
}

// A track whose synth opens but whose own network cannot be read leaves
// the synth playing and says on the status line, not only on the error
// stream, that the track did not load.
TEST_F(PLAY_ApplicationTest, ATrackThatCannotLoadSaysSoOnTheStatusLine)
{
    start({"kelvoplayer"});
    const std::string synth = work.file("a.kvs");
    writeDefaultSynth(synth, "status started");
    const std::string track = work.file("nonet.kvt");
    AP_Members settings = {{"sname", synth}};
    std::string bytes;
    ASSERT_TRUE(APwriteArchive(settings, VFS_TYPE_SETTING, track + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(track, bytes));
    const std::string messages = openFile(track);
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr) << messages;
    const std::string shown = player->getStatusText();
    EXPECT_NE(shown.find("Cannot load track " + track + ": Cannot load file. Corrupt File?"),
              std::string::npos)
        << shown;
}

// A track whose network loads only in part (cut short, or with a node of
// a type the player does not know) keeps what loaded, and the status line
// says the track loaded with errors instead of the start script's word
// that all is well.
TEST_F(PLAY_ApplicationTest, ATrackThatLoadsInPartSaysSoAndKeepsWhatLoaded)
{
    start({"kelvoplayer"});
    const std::string synth = work.file("a.kvs");
    writeDefaultSynth(synth, "status started");
    const std::string whole = optest::writeArchive({{"mixer.init", "type = ch\n"},
                                                    {"mixer/new1.init", "type = constant\n"},
                                                    {"mixer/new2.init", "type = constant\n"}});
    const struct {
        const char *file;
        std::string network;
        const char *said;
    } cases[] = {
        {"cut.kvt", whole.substr(0, whole.find("mixer/new2.init") + 20),
         "Unexpected End Of Stream"},
        {"odd.kvt",
         optest::writeArchive({{"mixer.init", "type = ch\n"},
                               {"mixer/new1.init", "type = constant\n"},
                               {"mixer/odd1.init", "type = nosuchtype\n"}}),
         "Bad node type found: nosuchtype"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string track = work.file(c.file);
        AP_Members settings = {{"sname", synth}};
        AP_Members data = {{"network", c.network}};
        std::string bytes;
        ASSERT_TRUE(APwriteArchive(settings, VFS_TYPE_SETTING, track + ".tmp", bytes, data));
        ASSERT_TRUE(kvtest::writeFile(track, bytes));
        const std::string messages = openFile(track);
        EXPECT_NE(player->getProject()->findNode("/ch/mixer/new1"), nullptr) << messages;
        const std::string shown = player->getStatusText();
        EXPECT_NE(shown.find("Loaded track " + track + ", with errors: " + c.said),
                  std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("started"), std::string::npos) << shown;
    }
    // The details name the node that did not load, and what stands in.
    const std::string problems = APgetTrackFile()->getLoadProblems();
    EXPECT_NE(problems.find("Error: mixer/odd1 did not load (a merge in its place)"),
              std::string::npos)
        << problems;
}

// The synth a track file names is the file's own text: when it cannot be
// opened, the warning on the error stream (a terminal or a log) and the
// status line name it with its control characters as blanks.
TEST_F(PLAY_ApplicationTest, ATrackNamingASynthWithEscapesSaysSoInPlainText)
{
    start({"kelvoplayer"});
    const std::string track = work.file("escapes.kvt");
    const std::string name = work.path() + "/gone\x1b]0;owned\x07" "\x1b[2J.kvs";
    AP_Members settings = {{"sname", name}};
    std::string bytes;
    ASSERT_TRUE(APwriteArchive(settings, VFS_TYPE_SETTING, track + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(track, bytes));
    const std::string messages = openFile(track);
    const std::string plain = work.path() + "/gone ]0;owned  [2J.kvs";
    EXPECT_NE(messages.find("Cannot open file " + plain), std::string::npos) << messages;
    EXPECT_EQ(messages.find('\x1b'), std::string::npos) << messages;
    const std::string shown = player->getStatusText();
    EXPECT_NE(shown.find("Cannot open " + plain), std::string::npos) << shown;
}

// Alt+o, File: Open... and "kvnprompt" never do nothing: without a file
// chooser the status line says that it is not available.
TEST_F(PLAY_ApplicationTest, OpenWithoutAFileChooserSaysSoOnTheStatusLine)
{
    start({"kelvoplayer"});
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    struct Case {
        const char *name;
        std::function<void()> open;
    } cases[] = {
        {"Alt+o", [&] { player->keyCommand(AP_KEY_ALT + 'o', UI_MOD_ALT); }},
        {"kvnprompt", [&] { player->getCommands()->execute("kvnprompt"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        title->setValue("");
        c.open();
        pump(2);
        const char *text = title->getString();
        EXPECT_NE(std::string(text ? text : "").find("not available"),
                  std::string::npos)
            << (text ? text : "");
    }
}

// The about window ends with the program's location, in a text line that
// shows (a plain label like the others) and inside the window.
TEST_F(PLAY_ApplicationTest, AboutWindowShowsTheLocationLine)
{
    start({"kelvoplayer"});
    auto *list = dynamic_cast<UI_Feel *>(player->getObjectSymbol("about.list"));
    auto *about =
        dynamic_cast<UI_Feel *>(player->getObjectSymbol("about.window"));
    ASSERT_TRUE(list && about);
    ASSERT_EQ(list->getChildCount(), 4);
    UI_Feel *line = list->getChild(3);
    EXPECT_EQ(lookText(line).rfind("Location: /", 0), 0u) << lookText(line);
    EXPECT_NE(dynamic_cast<UI_Label *>(line->getLook()), nullptr);
    about->layout(render.get());
    float height = 0;
    for (int i = 0; i < list->getChildCount(); i++)
        height += list->getChild(i)->getUnitHeight();
    EXPECT_GE(about->getUnitHeight() + 1e-4f, height);
    EXPECT_GT(line->getUnitHeight(), 0.0f);
}

// The Options toggles draw a tick box whose tick follows their values:
// Loop is on after loading, Hide Cursor off.
TEST_F(PLAY_ApplicationTest, OptionTogglesShowTheirState)
{
    start({"kelvoplayer"});
    auto *menu =
        dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.optionmenu"));
    ASSERT_NE(menu, nullptr);
    UI_Feel *loop = nullptr, *hide = nullptr;
    for (int i = 0; i < menu->getChildCount(); i++) {
        if (lookText(menu->getChild(i)) == "Loop")
            loop = menu->getChild(i);
        if (lookText(menu->getChild(i)) == "Hide Cursor")
            hide = menu->getChild(i);
    }
    ASSERT_TRUE(loop && hide);
    EXPECT_NE(dynamic_cast<UI_CheckText *>(loop->getLook()), nullptr);
    EXPECT_EQ(player->loopModeValue().getInt(), 1);
    EXPECT_TRUE(loop->flags().isSet(UI_FEEL_ARMED));
    EXPECT_FALSE(hide->flags().isSet(UI_FEEL_ARMED));
    player->loopModeValue().setValue(0);
    player->loopModeValue().changed(nullptr);
    pump(3);
    EXPECT_FALSE(loop->flags().isSet(UI_FEEL_ARMED));
}

TEST_F(PLAY_ApplicationTest, AMissingProjectMemberIsAnErrorThatIsNotWritten)
{
    // The default synth without its project: loading it is an error (the
    // load answers failure) but only fatal errors are written out.
    const std::string path = progDir.path() + "/nokvs.kvs";
    writeSynthWithout(path, "kvs");
    start({"kelvoplayer", path});
    EXPECT_EQ(player->choiceValue().getInt(), indexOf(path));
    EXPECT_EQ(loadMessages.find("ERROR"), std::string::npos) << loadMessages;
    EXPECT_EQ(loadMessages.find("Cannot open file"), std::string::npos)
        << loadMessages;
}

namespace {

// The default synth's viewer drawn now and read back from the buffer being
// drawn: RGBA rows from the bottom; false without a viewport.
bool readViewer(GAD_PlayerView *view, std::string &rgba, int &w, int &h)
{
    DM_Viewport *vp = view ? view->getViewport() : nullptr;
    RE_OGLRender *r = REgetAppRender();
    int x = 0, y = 0;
    if (!vp || !r || !vp->beginDrawing(r, &x, &y))
        return false;
    vp->updatePixelRect();
    w = vp->getWidth();
    h = vp->getHeight();
    rgba.assign(size_t(w) * size_t(h) * 4, '\0');
    vp->draw(r, x, y);
    r->flush(1);
    const int read = r->readDrawnPixels(short(x), short(y), short(w), short(h), &rgba[0]);
    vp->endDrawing(r);
    return read != 0;
}

// The lit box's pixels (grey, brighter than the black background): left,
// top, right, bottom with rows from the top; false when none.
bool viewerBoxRect(const std::string &rgba, int w, int h, int box[4])
{
    box[0] = box[1] = 1 << 30;
    box[2] = box[3] = -1;
    for (int row = 0; row < h; row++)
        for (int x = 0; x < w; x++) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(
                &rgba[(size_t(row) * size_t(w) + size_t(x)) * 4]);
            if (std::abs(int(p[0]) - int(p[1])) >= 6 || std::abs(int(p[1]) - int(p[2])) >= 6 ||
                p[0] <= 30)
                continue;
            const int y = h - 1 - row;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    return box[2] >= 0;
}

} // namespace

// With the transport on an injected clock, the viewer shows the box of
// frames 1, 16 and 31 where a numpy model of the synth's wave and camera
// projects its corners (within a pixel), and a snapshot of the viewer is
// the pixels it drew blended with the mark as numpy blends them.
TEST_F(PLAY_ApplicationTest, DefaultSynthsViewerShowsTheModelsFrames)
{
    const std::string synth = work.file("default.kvs");
    writeDefaultSynth(synth, nullptr);
    // The control panel fills the 3D area, as in the program.
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1"), nullptr) << loadMessages;
    SI_Playback *t = player->getTransport();
    t->stop();
    pump(3);
    PlayClock clock;
    t->setClockSource(PlayClock::read, &clock);
    ASSERT_FALSE(GADplayerViews().empty());
    GAD_PlayerView *view = GADplayerViews().front();
    for (int frame : {1, 16, 31}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        t->setFrame(float(frame), 2);
        pump(4);
        ASSERT_FLOAT_EQ(t->getCurrentFrame(), float(frame));
        std::string rgba;
        int w = 0, h = 0, box[4];
        ASSERT_TRUE(readViewer(view, rgba, w, h));
        ASSERT_TRUE(viewerBoxRect(rgba, w, h, box));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/app/player_view_model.py' rects 0 0 " +
                                         std::to_string(w) + " " + std::to_string(h) + " " +
                                         std::to_string(frame) + " " + std::to_string(frame),
                                     &out),
                  0);
        std::istringstream in(out);
        int f = 0, want[4];
        ASSERT_TRUE(bool(in >> f >> want[0] >> want[1] >> want[2] >> want[3])) << out;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(box[i], want[i], 1) << "side " << i;

        if (frame != 1)
            continue;
        // The snapshot at the viewport's own size, against numpy's blend of
        // the pixels just read and the committed mark.
        const std::string file = work.file("snap.tif");
        ASSERT_NE(view->snap(file.c_str(), 0, 0), 0);
        EXPECT_FALSE(view->didResample());
        ASSERT_TRUE(kvtest::writeFile(work.file("read.raw"), rgba));
        std::string check;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/panels/snap_ref.py' '" + file + "' '" +
                                         work.file("read.raw") + "' " + std::to_string(w) +
                                         " " + std::to_string(h) + " '" + kvtest::sourceDir() +
                                         "/data/Gad015/mark.bits'",
                                     &check),
                  0);
        std::istringstream sizes(check);
        int fw = 0, fh = 0, bad = -1;
        ASSERT_TRUE(bool(sizes >> fw >> fh >> bad)) << check;
        EXPECT_EQ(fw, w);
        EXPECT_EQ(fh, h);
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(PLAY_ApplicationTest, ASynthsSliderPanelTakesTheValuesItIsGiven)
{
    // A packed synth whose panel is one slider (channel s1 at 0.25, range
    // 0 .. 1 clamped). Its start script sets the slider through the panel
    // commands; later command lines set it again. Each time the channel
    // holds the new value and the slider's script saw it.
    const std::string synth = packTestSynth("slider");
    ASSERT_FALSE(synth.empty());
    start({"kelvoplayer", synth});
    auto *slider = dynamic_cast<CHOP_SliderPanel *>(
        player->getProject()->findNode("/ch/panel/s1"));
    ASSERT_NE(slider, nullptr) << loadMessages;
    OP_Context context(0);
    const CL_Clip *clip = slider->getCookedClip(&context);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 0.75f) << loadMessages;

    CMD_Manager *cmd = player->getCommands();
    std::ostringstream out;
    std::ostream *old = cmd->setOutputStream(&out);
    cmd->execute("controlpanel -s /ch/panel/s1 s1 0.5");
    cmd->execute("controlpanel -s /ch/panel/s1 s1 7"); // clamped to 1
    cmd->setOutputStream(old);
    pump(3);
    clip = slider->getCookedClip(&context);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 1.0f);
    EXPECT_EQ(out.str(), "slider 0.5\nslider 1\n");
}

// A synth whose box takes a viewport material that follows the synth's
// viewer: drawing the box registers the material's interest in that
// viewer, the viewer keeps its picture as a texture under its operator,
// and the box's material is textured with that picture.
TEST_F(PLAY_ApplicationTest, AViewportMaterialTexturesGeometryWithItsViewersPicture)
{
    const std::string synth = packTestSynth("viewportmat");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    OP_Node *viewer = player->getProject()->findNode("/ch/panel/viewer1");
    auto *material = dynamic_cast<COP_ViewportMaterial *>(
        player->getProject()->findNode("/comp/img1/vp"));
    ASSERT_TRUE(viewer && material) << loadMessages;
    RE_ViewportTextures *registry = RE_ViewportTextures::getInstance();
    for (int i = 0; i < 100 && !(material->isRegistered() &&
                                 registry->getTextureCount(viewer) > 0);
         i++)
        pump(1);
    EXPECT_TRUE(material->isRegistered());
    EXPECT_EQ(material->getViewer(), viewer);
    EXPECT_EQ(registry->getRequestCount(viewer), 1);
    ASSERT_GT(registry->getTextureCount(viewer), 0);
    RE_OGLTexture *picture = registry->getTexture(viewer, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->getWidth(), 1);
    // The box's next material is the viewer's newest picture.
    RE_OGLMaterial *m = material->getRenderMaterial(
        OPgetRootManager()->getEvaluateTime(), 1, 0, nullptr, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getTexture(), picture);
    EXPECT_EQ(loadMessages.find("rror"), std::string::npos) << loadMessages;
    player.reset();
    // The view took its pictures with it; the material's interest goes
    // with the project.
    EXPECT_EQ(registry->getTextureCount(viewer), 0);
    RE_ViewportTextures::resetForTest();
}

// The gallery's viewportmat synth with its viewer turned Off Screen after
// the load (as a synth's command or a panel button may do): the panel is
// built anew around new views, and the old views take the viewer's
// pictures, which the box's material showed, with them. The player then
// loads another synth, which clears the panel, or is destroyed at once,
// each without touching a freed picture.
TEST_F(PLAY_ApplicationTest, AViewMadeAgainOffScreenGoesWithItsPanel)
{
    AP_Members members;
    std::string why, bytes;
    const std::string synth = work.file("viewportmat.kvs");
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/gallery/viewportmat",
                                  members, why))
        << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, synth + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(synth, bytes));
    const std::string other = packTestSynth("slider");
    ASSERT_FALSE(other.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    for (const char *then : {"load", "destroy"}) {
        SCOPED_TRACE(then);
        start({"kelvoplayer", synth});
        OP_Node *viewer = player->getProject()->findNode("/ch/panel/source");
        ASSERT_NE(viewer, nullptr) << loadMessages;
        GAD_PlayerView *view = GADfindPlayerView(viewer);
        ASSERT_NE(view, nullptr);
        auto *material = dynamic_cast<COP_ViewportMaterial *>(
            player->getProject()->findNode("/comp/img1/vp"));
        ASSERT_NE(material, nullptr);
        RE_ViewportTextures *registry = RE_ViewportTextures::getInstance();
        for (int i = 0; i < 100 && registry->getTextureCount(viewer) == 0; i++)
            pump(1);
        const float now = OPgetRootManager()->getEvaluateTime();
        RE_OGLMaterial *m = material->getRenderMaterial(now, 1, 0, nullptr, -1);
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->getTexture(), nullptr);
        viewer->setInt("offscreen", 1, 0, 0);
        pump(4);
        // The panel is built anew around views made Off Screen.
        int offScreen = 0;
        for (GAD_PlayerView *v : GADplayerViews())
            if (v->getChop() == viewer)
                offScreen += v->getViewMode() == 1;
        EXPECT_GT(offScreen, 0);
        // The box's material, asked again at the same time, shows one of
        // the pictures the viewer keeps now, or none: never one that went
        // with the old views.
        m = material->getRenderMaterial(now, 1, 0, nullptr, -1);
        ASSERT_NE(m, nullptr);
        int kept = !m->getTexture();
        for (int i = 0; i < registry->getTextureCount(viewer); i++)
            kept |= m->getTexture() == registry->getTexture(viewer, i);
        EXPECT_TRUE(kept);
        pump(4);
        if (std::string(then) == "load") {
            testing::internal::CaptureStderr();
            player->getCommands()->execute(("loadkvs " + other).c_str());
            pump(4);
            testing::internal::GetCapturedStderr();
            EXPECT_NE(player->getProject()->findNode("/ch/panel/s1"), nullptr);
        }
        player.reset();
        RE_ViewportTextures::resetForTest();
    }
}

// The gallery's offscreen synth: the view its panel lays out draws into a
// hidden window of its own (the shared pixel buffer), not into the
// player's window, and a capture of it reads its picture there: the lit
// box on the view's black background. Read from the player's window, the
// capture once held the panel's own pixels.
TEST_F(PLAY_ApplicationTest, AnOffScreenViewDrawsAndIsCapturedInItsOwnBuffer)
{
    AP_Members members;
    std::string why, bytes;
    const std::string synth = work.file("offscreen.kvs");
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/gallery/offscreen",
                                  members, why))
        << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, synth + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(synth, bytes));
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    OP_Node *viewer = player->getProject()->findNode("/ch/panel/view");
    ASSERT_NE(viewer, nullptr) << loadMessages;
    // The view in the synth's panel (the viewer's own window holds the
    // other, drawn there).
    DM_Viewport *vp = nullptr;
    for (int i = 0; i < 200 && !(vp && vp->getOffScreenWindow()); i++) {
        pump(1);
        vp = nullptr;
        for (GAD_PlayerView *v : GADplayerViews())
            if (v->getChop() == viewer && v->getViewport() &&
                v->getViewport()->getWindowInfo() &&
                v->getViewport()->getWindowInfo()->offScreen)
                vp = v->getViewport();
    }
    ASSERT_NE(vp, nullptr) << "no view of the viewer is drawn off screen";
    ASSERT_NE(vp->getOffScreenWindow(), nullptr) << "the view drew into no window of its own";
    EXPECT_NE(RE_Window::getOffScreenBuffer(), nullptr);
    std::unique_ptr<IMG_Raster> capture;
    ASSERT_TRUE(GADcaptureViewport(vp, capture));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->getXres(), vp->getWidth());
    EXPECT_EQ(capture->getYres(), vp->getHeight());
    const auto *px = static_cast<const unsigned char *>(capture->getPixels());
    int lit = 0, black = 0;
    for (size_t k = 0; k + 3 < size_t(capture->getXres()) * capture->getYres() * 4; k += 4) {
        lit += px[k] > 40 && px[k] == px[k + 1] && px[k] == px[k + 2];
        black += px[k] == 0 && px[k + 1] == 0 && px[k + 2] == 0;
    }
    EXPECT_GT(lit, 100) << "the capture shows no box";
    EXPECT_GT(black, capture->getXres() * capture->getYres() / 2)
        << "the capture shows no view background";
    player.reset();
    EXPECT_EQ(RE_Window::getOffScreenBuffer(), nullptr);
    RE_ViewportTextures::resetForTest();
}

TEST_F(PLAY_ApplicationTest, ASynthsStartScriptDrivesTheMapperViewerAndMaterials)
{
    // A packed synth whose panel is a viewer and whose start script (at the
    // synth's trust) sets the MIDI mapper's values, turns the viewer's
    // gadgets off, pre-cooks a material with a status line, and runs the
    // commands that are accepted and do nothing.
    const std::string synth = packTestSynth("panelcmds");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    UI_Value *tie = manager->findValue("mididevice.tiebeats", 0);
    UI_Value *reset = manager->findValue("mididevice.resetframe", 0);
    ASSERT_TRUE(tie && reset) << loadMessages;
    EXPECT_EQ(tie->getInt(), 1);
    EXPECT_EQ(reset->getInt(), 20);
    const std::string status = player->getStatusText();
    EXPECT_NE(status.find(
                  ":  Cook material /comp/img1/mat: (frame 1/1) (source 0/1)"),
              std::string::npos)
        << status;
    OP_Node *viewer = player->getProject()->findNode("/ch/panel/viewer");
    ASSERT_NE(viewer, nullptr) << loadMessages;
    GAD_PlayerView *view = GADfindPlayerView(viewer);
    ASSERT_TRUE(view && view->getView() && view->getView()->getExtraGadget());
    UI_Feel *gadgets = view->getView()->getExtraGadget();
    // The window placement applies its stored viewer setting (shown, by
    // default) with the first placement once the main window exists, which
    // is after the synth loaded: the gadgets the start script turned off
    // are on again. The script's line itself turns them off.
    EXPECT_TRUE(gadgets->isEnabled());
    player->getCommands()->execute("enableviewer -off /ch/panel/viewer");
    EXPECT_FALSE(gadgets->isEnabled());
    player->getCommands()->execute("enableviewer -on");
    EXPECT_TRUE(gadgets->isEnabled());
    EXPECT_EQ(loadMessages.find("rror"), std::string::npos) << loadMessages;
}

// A synth whose panel is a movie chooser of three movies in its own
// archive: the panel shows, movie 1 is current, each movie's length is
// read from the archive (one second each) and the panel's buttons show the
// movies' frames.
TEST_F(PLAY_ApplicationTest, ASynthsMoviePanelShowsItsArchivedMovies)
{
    if (kvtest::runCommand("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    AP_Members clips;
    for (int i = 0; i < 3; i++) {
        const std::string name = "clips/m" + std::to_string(i) + ".mov";
        const std::string file = work.file("m" + std::to_string(i) + ".mov");
        ASSERT_EQ(0, kvtest::runCommand(
                         "ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 "
                         "-frames:v 10 -c:v qtrle -pix_fmt rgb24 '" + file + "'"));
        std::string clip;
        ASSERT_TRUE(kvtest::readFile(file, clip));
        clips.emplace_back(name, clip);
    }
    const std::string synth = packTestSynth("movie", clips);
    ASSERT_FALSE(synth.empty());
    start({"kelvoplayer", synth});
    auto *panel = dynamic_cast<CHOP_MoviePanel *>(
        player->getProject()->findNode("/ch/panel/m1"));
    ASSERT_NE(panel, nullptr) << loadMessages;
    panel->setInt("outputeachlength", 1, 0, 0.0f);
    panel->setInt("outputformat", 2, 0, 0.0f); // seconds
    OP_Context context(0);
    const CL_Clip *clip = panel->getCookedClip(&context);
    ASSERT_NE(clip, nullptr);
    const struct {
        const char *name;
        float value;
    } cases[] = {{"movie", 1}, {"movie0", 0}, {"movie1", 1}, {"movie2", 0},
                 {"length0", 1}, {"length1", 1}, {"length2", 1}};
    ASSERT_EQ(clip->getNumTracks(), 7);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(clip->getTrack(i)->getName(), std::string(cases[i].name));
        EXPECT_NEAR((*clip->getTrack(i))(0), cases[i].value, 1e-4);
    }
    EXPECT_EQ(loadMessages.find("rror"), std::string::npos) << loadMessages;
}

// A synth that cannot be loaded says why on the status line (the window
// is not left empty and silent), each console line is written once and
// starts with its own prefix, and the player goes on: the program's own
// synth loads after it.
TEST_F(PLAY_ApplicationTest, ASynthThatCannotLoadSaysWhyOnTheStatusLine)
{
    const std::string good = writeSynthWithout(work.file("good.kvs"));
    const std::string noProject = writeSynthWithout(work.file("nokvs.kvs"), "kvs");
    const struct {
        const char *name;
        std::string bytes;
        bool write;
        const char *says;
    } cases[] = {
        {"text.kvs", "this is not a synth\n", true, "is not a synth file"},
        {"empty.kvs", "", true, "is not a synth file"},
        {"cut.kvs", good.substr(0, 40), true, "damaged or cut short"},
        {"missing.kvs", "", false, "missing or cannot be read"},
        {"noproject.kvs", noProject, true, "Cannot load"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = work.file(std::string("bad/") + c.name);
        if (c.write) {
            std::filesystem::create_directories(work.file("bad"));
            ASSERT_TRUE(kvtest::writeFile(path, c.bytes));
        }
        start({"kelvoplayer", path});
        UI_Value *title = player->getValueSymbol("title", 0);
        ASSERT_NE(title, nullptr);
        const std::string shown = title->getString() ? title->getString() : "";
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
        EXPECT_NE(shown.find(path), std::string::npos) << shown;
        // Every console line about the synth whole and once: none runs on
        // after another, and none comes back as a later command's error.
        std::istringstream lines(loadMessages);
        std::string line;
        std::vector<std::string> seen;
        while (std::getline(lines, line)) {
            if (line.find(path) == std::string::npos)
                continue;
            // Some messages end "\n\r": the carriage return opens the next.
            if (!line.empty() && line[0] == '\r')
                line.erase(0, 1);
            EXPECT_TRUE(line.rfind("VFS ERROR: ", 0) == 0 ||
                        line.rfind("Warning. ", 0) == 0 ||
                        line.rfind("  Error: ", 0) == 0 ||
                        line.rfind("ERROR loading ", 0) == 0)
                << line;
            const std::string words = line.substr(line.find(path));
            EXPECT_EQ(std::count(seen.begin(), seen.end(), words), 0) << line;
            seen.push_back(words);
        }
        // A file that cannot be read is named on the console.
        if (std::string(c.says) != "Cannot load") {
            EXPECT_FALSE(seen.empty()) << loadMessages;
        }
        // The player stays usable: a good synth opens after it.
        const std::string goodPath = work.file("good.kvs");
        player->filenameValue().setValue(goodPath.c_str());
        testing::internal::CaptureStderr();
        player->filenameValue().changed(nullptr);
        testing::internal::GetCapturedStderr();
        pump(2);
        const std::string after = title->getString() ? title->getString() : "";
        EXPECT_EQ(after.find("Cannot"), std::string::npos) << after;
        player.reset();
        EXPECT_EQ(SI_WinPlacement::getInstance().getWindow(), nullptr);
        SI_WinPlacement::resetInstance();
        vfsGetArchive(0)->clearAux();
        PLAYresetState();
    }
}

// Hosted in a page the player has no menu bar and no title row: a synth
// that could not be read, or whose nodes fail to cook, left the page an
// empty window and said why only on the console. The title row (without
// the menu bar) shows while the status line says what went wrong, and
// goes again when a synth loads well. It calls the file "the synth": the
// browser's download has a name of the plug-in's making, and its long
// path left no room for the reason on a page's narrow line.
TEST_F(PLAY_ApplicationTest, HostedInAPageTheStatusRowShowsWhatWentWrong)
{
    SYS_Display *display = SYSopenDisplay();
    ASSERT_NE(display, nullptr);
    SYS_WindowRequest request = {};
    request.width = 400;
    request.height = 200;
    request.title = "page";
    request.visible = 1;
    const SYS_WindowId page = SYScreateWindow(display, request);
    SYSflushDisplay(display);
    ASSERT_NE(page, 0u);
    unsigned char block[776] = {};
    const uint32_t host = uint32_t(page);
    memcpy(block, &host, 4);
    REsetPluginBlock(block);
    struct Unhost {
        SYS_Display *d;
        SYS_WindowId w;
        ~Unhost()
        {
            REsetPluginBlock(nullptr);
            SYSdestroyWindow(d, w);
            SYScloseDisplay(d);
        }
    } unhost{display, page};

    const std::string good = writeSynthWithout(work.file("good.kvs"));
    const std::string cut = work.file("cut.kvs");
    ASSERT_TRUE(kvtest::writeFile(cut, good.substr(0, good.size() / 2)));
    const std::string failing = packTestSynth("cookerror");
    ASSERT_FALSE(failing.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", cut});
    ASSERT_TRUE(player->isHosted());
    auto *top = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.top"));
    auto *bar = dynamic_cast<UI_Feel *>(player->getObjectSymbol("PLAY.menubar"));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bar, nullptr);
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    auto shown = [&] { return std::string(title->getString() ? title->getString() : ""); };
    const struct {
        const std::string *synth;
        bool row;
        const char *says;
    } steps[] = {
        {&cut, true, "Cannot open the synth: the file is damaged or cut short"},
        {&good, false, nullptr},
        {&failing, true, "is larger than"},
        {&cut, true, "Cannot open the synth: the file is damaged or cut short"},
    };
    bool first = true;
    for (const auto &step : steps) {
        const std::string path = step.synth == &good ? work.file("good.kvs") : *step.synth;
        SCOPED_TRACE(path);
        if (!first)
            openFile(path);
        first = false;
        EXPECT_EQ(top->getParentFeel() == player->getWindow(), step.row) << shown();
        // The row is the status line alone: the page stays the menu.
        EXPECT_NE(bar->getParentFeel(), top);
        if (step.says) {
            EXPECT_NE(shown().find(step.says), std::string::npos) << shown();
        }
    }
}

// A synth whose panel member names a node its project does not hold
// loads, but its window would stay empty and silent: the status line says
// which panel is missing. A panel that is there is not reported.
TEST_F(PLAY_ApplicationTest, ASynthWhosePanelIsMissingSaysSo)
{
    AP_Members base;
    std::string why;
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/data/synths/default", base, why))
        << why;
    const struct {
        const char *name;
        const char *panel;
        const char *says;
    } cases[] = {
        {"gone.kvs", "/ch/panel/nothere\n", ", but its panel /ch/panel/nothere is not in it"},
        {"here.kvs", "  /ch/panel/root \r\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AP_Members members = base;
        for (auto &m : members)
            if (m.first == "panel")
                m.second = c.panel;
        const std::string path = work.file(c.name);
        std::string bytes;
        ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, path + ".tmp", bytes));
        ASSERT_TRUE(kvtest::writeFile(path, bytes));
        start({"kelvoplayer", path});
        UI_Value *title = player->getValueSymbol("title", 0);
        ASSERT_NE(title, nullptr);
        const std::string shown = title->getString() ? title->getString() : "";
        if (c.says)
            EXPECT_NE(shown.find("Loaded " + path + c.says), std::string::npos) << shown;
        else
            EXPECT_EQ(shown.find("is not in it"), std::string::npos) << shown;
        player.reset();
        SI_WinPlacement::resetInstance();
        vfsGetArchive(0)->clearAux();
        PLAYresetState();
    }
}

// A synth whose project loads with a warning (a parameter of an object
// with a damaged prefix) plays, and the status line says it loaded and
// what the warning is, not that it could not be loaded.
TEST_F(PLAY_ApplicationTest, ASynthThatLoadsWithAWarningSaysSo)
{
    const std::string synth = packTestSynth("warning");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/ch/panel/keys"), nullptr)
        << loadMessages;
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string shown = title->getString() ? title->getString() : "";
    EXPECT_NE(shown.find("Loaded " + synth + ", with a warning: "),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Cannot"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Warning: "), std::string::npos) << shown;
}

// The gallery's offscreen synth opens the window of its off-screen view
// while its project loads, and the view's prompt ("Left mouse to tumble,
// ...") is a message of the program's then. Loaded over another synth,
// that prompt is no warning of the load: the status line shows what the
// synth's start script says, as it does when the synth is the first.
TEST_F(PLAY_ApplicationTest, AViewsPromptDuringALoadIsNoWarningOfIt)
{
    const std::string first = packTestSynth("slider");
    ASSERT_FALSE(first.empty());
    AP_Members members;
    std::string why, bytes;
    const std::string offscreen = work.file("offscreen.kvs");
    ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/gallery/offscreen",
                                  members, why))
        << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, offscreen + ".tmp", bytes));
    ASSERT_TRUE(kvtest::writeFile(offscreen, bytes));
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", first});
    const std::string said = openFile(offscreen);
    ASSERT_NE(player->getProject()->findNode("/ch/panel/view"), nullptr) << said;
    const std::string shown = player->getStatusText();
    EXPECT_EQ(shown.find("with a warning"), std::string::npos) << shown;
    EXPECT_NE(shown.find("gallery offscreen"), std::string::npos) << shown;
}

// A synth whose displayed grid asks for more points than a grid may have
// (tests/app/synths/cookerror) fails to cook in every frame that cooks it.
// The status line says which node failed and why as the load ends, over
// the start script's "status cook error synth", and only once while the
// same error repeats (the line and its colour scheme stay as they are).
// The covered line comes back when the grid cooks well, the error is said
// again when it comes back, and a status the synth sets meanwhile is
// neither covered again by the repeating error nor replaced when it goes.
TEST_F(PLAY_ApplicationTest, ANodeThatFailsToCookIsSaidOnTheStatusLineOnce)
{
    const std::string synth = packTestSynth("cookerror");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/grid1"), nullptr) << loadMessages;
    ASSERT_FALSE(GADplayerViews().empty());
    GAD_PlayerView *view = GADplayerViews().front();
    // Each frame cooks the grid again (the view alone keeps a failed
    // node's empty drawing) and draws.
    auto playFrames = [&](int frames) {
        for (int i = 0; i < frames; i++) {
            player->runSynthCommand("opcook /obj/geo1/grid1");
            std::string rgba;
            int w = 0, h = 0;
            ASSERT_TRUE(readViewer(view, rgba, w, h));
            pump(2);
        }
    };
    auto status = [&]() { return std::string(player->getStatusText()); };
    const std::regex failed("[0-9]+:[0-9][0-9]:[0-9][0-9]: /obj/geo1/grid1: The grid of 31623 x "
                            "31623 points is larger than 4194304 points\\.");
    const std::regex own("[0-9]+:[0-9][0-9]:[0-9][0-9]:  cook error synth");

    EXPECT_TRUE(std::regex_match(status(), failed)) << status();
    const std::string shown = status();
    const int scheme = player->getStatusScheme();
    playFrames(4);
    EXPECT_EQ(status(), shown);
    EXPECT_EQ(player->getStatusScheme(), scheme);

    struct Step {
        const char *what;
        const char *command;  // run as synth content
        const std::regex *says;
        const char *endsWith;
    } steps[] = {
        {"the grid cooks well", "opparm /obj/geo1/grid1 rows 10 cols 10", &own, nullptr},
        {"the grid fails again", "opparm /obj/geo1/grid1 rows 31623 cols 31623", &failed,
         nullptr},
        {"the synth says something", "status the synth speaks", nullptr, " the synth speaks"},
        {"the grid cooks well again", "opparm /obj/geo1/grid1 rows 10 cols 10", nullptr,
         " the synth speaks"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        player->runSynthCommand(step.command);
        playFrames(4);
        const std::string now = status();
        if (step.says)
            EXPECT_TRUE(std::regex_match(now, *step.says)) << now;
        else
            EXPECT_TRUE(now.size() >= strlen(step.endsWith) &&
                        now.compare(now.size() - strlen(step.endsWith), std::string::npos,
                                    step.endsWith) == 0)
                << now;
    }
}

// A node whose cook warns as the synth loads and starts leaves a window
// that does nothing without saying why: the midislider synth's MIDI In
// without its file ctl.mid gives sliders that never move. The status line
// names the node and its warning, in the form of a load's own warning and
// over the start script's "status midi slider synth"; with the file there
// the start script's status stays. A node that fails to cook is said in
// place of one that warns after it (the cookerror synth, whose start
// script cooks a MIDI In without its file once the grid has failed).
TEST_F(PLAY_ApplicationTest, ANodeThatWarnsAsTheSynthLoadsIsNamedUnlessWorseWasSaid)
{
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    // A MIDI file of one track that holds its end alone (format 0, 480
    // ticks a beat).
    const std::string emptySong("MThd\0\0\0\6\0\0\0\1\1\xe0"
                                "MTrk\0\0\0\4\0\xff\x2f\0",
                                26);
    const std::string failing = work.file("failing.d");
    ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() +
                                 "/tests/app/synths/cookerror' '" + failing + "' && cp '" +
                                 kvtest::sourceDir() +
                                 "/tests/app/synths/midislider/kvs/ch/panel/in.parm' '" +
                                 failing + "/kvs/ch/panel/midi.parm'"),
              0);
    ASSERT_TRUE(kvtest::writeFile(failing + "/kvs/ch/panel/midi.init", "type = midiin\n"));
    std::string order;
    ASSERT_TRUE(kvtest::readFile(failing + "/kvs/ORDER", order));
    ASSERT_TRUE(kvtest::writeFile(failing + "/kvs/ORDER",
                                  order + "ch/panel/midi.init\nch/panel/midi.parm\n"));
    ASSERT_TRUE(kvtest::writeFile(failing + "/startscript",
                                  "opcook /ch/panel/midi\nstatus cook error synth\n"));
    AP_Members members;
    std::string why, bytes;
    const std::string failingSynth = work.file("failing.kvs");
    ASSERT_TRUE(APreadSynthFolder(failing, members, why)) << why;
    ASSERT_TRUE(APwriteArchive(members, VFS_TYPE_SETTING, failingSynth + ".tmp", bytes, {}));
    ASSERT_TRUE(kvtest::writeFile(failingSynth, bytes));

    const std::string withoutFile = packTestSynth("midislider");
    const std::string withFile = work.file("withfile.kvs");
    {
        AP_Members folder;
        ASSERT_TRUE(APreadSynthFolder(kvtest::sourceDir() + "/tests/app/synths/midislider",
                                      folder, why))
            << why;
        ASSERT_TRUE(APwriteArchive(folder, VFS_TYPE_SETTING, withFile + ".tmp", bytes,
                                   {{"ctl.mid", emptySong}}));
        ASSERT_TRUE(kvtest::writeFile(withFile, bytes));
    }
    ASSERT_FALSE(withoutFile.empty());

    const std::regex clocked("[0-9]+:[0-9][0-9]:[0-9][0-9]: (.*)");
    const struct {
        const char *what;
        std::string synth;
        std::string starts;   // the line after its clock starts so
        const char *has;      // and holds this
        const char *warning;  // the MIDI In, which warns (null: it does not)
    } cases[] = {
        {"a MIDI In without its file", withoutFile,
         "Loaded " + withoutFile + ", with a warning: /ch/panel/in: ",
         "Could not open the MIDI interface.", "/ch/panel/in"},
        {"a MIDI In with its file", withFile, " midi slider synth", "", nullptr},
        {"a failing grid, then a warning", failingSynth,
         "/obj/geo1/grid1: The grid of 31623 x 31623 points is larger than 4194304 points.",
         "", "/ch/panel/midi"},
        // Loaded over another synth, as a user opens one.
        {"the file missing again", withoutFile,
         "Loaded " + withoutFile + ", with a warning: /ch/panel/in: ",
         "Could not open the MIDI interface.", "/ch/panel/in"},
    };
    bool started = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!started) {
            start({"kelvoplayer", c.synth});
            started = true;
        } else {
            loadMessages = openFile(c.synth);
        }
        ASSERT_NE(player->getProject()->findNode("/ch/panel"), nullptr) << loadMessages;
        pump(4);
        OP_Node *in = player->getProject()->findNode(c.warning ? c.warning : "/ch/panel/in");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->getErrorManager().getSeverity() == UT_SEVERITY_WARNING, c.warning != nullptr);
        const std::string shown = player->getStatusText();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(shown, m, clocked)) << shown;
        const std::string line = m[1];
        EXPECT_EQ(line.compare(0, c.starts.size(), c.starts), 0) << line;
        EXPECT_NE(line.find(c.has), std::string::npos) << line;
        EXPECT_EQ(line.find("Warning: "), std::string::npos) << line;
    }
}

// A node's errors carry the synth's own text (its names, an expression, a
// file name): on the status line they stay one line of printable text of
// bounded length, whatever bytes and however much they bring; so does a
// status the synth sets.
TEST_F(PLAY_ApplicationTest, TheStatusLineKeepsOneShortLineOfPrintableText)
{
    const std::string synth = packTestSynth("cookerror");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    OP_Node *grid = player->getProject()->findNode("/obj/geo1/grid1");
    ASSERT_NE(grid, nullptr) << loadMessages;
    auto printable = [](const std::string &text) {
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return false;
        return true;
    };
    const std::string escapes = "red\x1b[31m\tbell\a\x7f\x1b]0;title\x07" "end";
    std::string euros;
    for (int i = 0; i < 1000; i++)
        euros += "\xe2\x82\xac";
    const std::string lead = "/obj/geo1/grid1: ";
    const struct {
        const char *what;
        std::vector<std::string> errors;
        bool wide; // the text is of three-byte characters: the cut keeps them whole
    } cases[] = {
        {"escapes and tabs", {escapes}, false},
        {"one long error", {std::string(200000, 'x')}, false},
        {"many errors", std::vector<std::string>(40, std::string(5000, 'y')), false},
        {"wide characters", {euros}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UT_ErrorManager &errors = grid->getErrorManager();
        errors.clearErrors();
        testing::internal::CaptureStderr();
        for (const std::string &text : c.errors)
            errors.addError("SOP", SOP_ERR_TEXT, text.c_str());
        testing::internal::GetCapturedStderr();
        const std::string text = PLAYcookErrorText(grid);
        EXPECT_EQ(text.rfind(lead, 0), 0u) << text.substr(0, 80);
        EXPECT_TRUE(printable(text)) << text.substr(0, 80);
        EXPECT_LE(text.size(), 1100u);
        if (c.wide) {
            ASSERT_GT(text.size(), lead.size() + 3);
            EXPECT_EQ((text.size() - lead.size() - 3) % 3, 0u) << text.size();
        }
        // The same texts as a node's warnings, which a load names, are
        // kept to the same line.
        errors.clearErrors();
        for (const std::string &text : c.errors)
            errors.addWarning("SOP", SOP_ERR_TEXT, text.c_str());
        EXPECT_EQ(PLAYcookErrorText(grid, UT_SEVERITY_WARNING), text);
        errors.clearErrors();
        testing::internal::CaptureStderr();
        for (const std::string &text : c.errors)
            errors.addError("SOP", SOP_ERR_TEXT, text.c_str());
        testing::internal::GetCapturedStderr();
        player->showCookError(grid, true);
        const std::string shown = player->getStatusText();
        EXPECT_TRUE(printable(shown)) << shown.substr(0, 80);
        EXPECT_LE(shown.size(), 1200u);
        errors.clearErrors();
        player->showCookError(grid, true);
    }
    player->setStatus(escapes.c_str());
    const std::string shown = player->getStatusText();
    EXPECT_TRUE(printable(shown)) << shown;
    EXPECT_NE(shown.find("red [31m bell   ]0;title end"), std::string::npos) << shown;
}

// The same synth with a node of a type the player does not have loads in
// part: the load's own message (which node did not load) stays on the
// status line as the grid goes on failing frame after frame.
TEST_F(PLAY_ApplicationTest, ALoadsOwnMessageStaysOverANodeThatFailsToCook)
{
    const std::string folder = work.file("cookerror");
    ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() + "/tests/app/synths/cookerror' '" +
                                 folder + "'"),
              0);
    ASSERT_TRUE(kvtest::writeFile(folder + "/kvs/obj/geo1/thing1.init", "type = nosuchsop\n"));
    std::string order;
    ASSERT_TRUE(kvtest::readFile(folder + "/kvs/ORDER", order));
    ASSERT_TRUE(kvtest::writeFile(folder + "/kvs/ORDER", order + "obj/geo1/thing1.init\n"));
    const std::string synth = work.file("partial.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" + folder + "' '" +
                                 synth + "'"),
              0);
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/grid1"), nullptr) << loadMessages;
    ASSERT_FALSE(GADplayerViews().empty());
    const std::string said = player->getStatusText();
    EXPECT_NE(said.find("Loaded " + synth + " without obj/geo1/thing1"), std::string::npos)
        << said;
    for (int i = 0; i < 4; i++) {
        player->runSynthCommand("opcook /obj/geo1/grid1");
        std::string rgba;
        int w = 0, h = 0;
        ASSERT_TRUE(readViewer(GADplayerViews().front(), rgba, w, h));
        pump(2);
    }
    EXPECT_EQ(player->getStatusText(), said);
}

// The grid of the cook error synth animated to cook well from frame 90 on:
// while it fails, the view asks it again as each frame plays (once a
// frame, not more), and draws it at the first frame it cooks well, without
// the user touching the view.
TEST_F(PLAY_ApplicationTest, TheViewFollowsTimeOverANodeThatFailsToCook)
{
    const std::string folder = work.file("cooklater");
    ASSERT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() + "/tests/app/synths/cookerror' '" +
                                 folder + "'"),
              0);
    std::string chn = "{\n";
    for (const char *name : {"rows", "cols"})
        chn += std::string("    channel ") + name +
               "\n    {\n        lefttype = extend  righttype = extend  default = 10\n"
               "        segment { length = 10 value = 0 0 expr = \"($F < 90) * 31613 + 10\" }\n"
               "    }\n";
    ASSERT_TRUE(kvtest::writeFile(folder + "/kvs/obj/geo1/grid1.chn", chn + "}\n"));
    std::string order;
    ASSERT_TRUE(kvtest::readFile(folder + "/kvs/ORDER", order));
    const std::string parm = "obj/geo1/grid1.parm\n";
    ASSERT_NE(order.find(parm), std::string::npos);
    order.insert(order.find(parm) + parm.size(), "obj/geo1/grid1.chn\n");
    ASSERT_TRUE(kvtest::writeFile(folder + "/kvs/ORDER", order));
    const std::string synth = work.file("cooklater.kvs");
    ASSERT_EQ(kvtest::runCommand("'" + kvtest::buildDir() + "/bin/kvpack' -s '" + folder + "' '" +
                                 synth + "'"),
              0);
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    OP_Node *grid = player->getProject()->findNode("/obj/geo1/grid1");
    ASSERT_NE(grid, nullptr) << loadMessages;
    ASSERT_FALSE(GADplayerViews().empty());
    GAD_PlayerView *view = GADplayerViews().front();
    SI_Playback *t = player->getTransport();
    t->stop();
    pump(3);
    PlayClock clock;
    t->setClockSource(PlayClock::read, &clock);
    const std::regex own("[0-9]+:[0-9][0-9]:[0-9][0-9]:  cook error synth");
    const struct {
        int frame;
        bool drawn;
    } frames[] = {{1, false}, {2, false}, {3, false}, {89, false}, {90, true}, {91, true}};
    for (const auto &f : frames) {
        SCOPED_TRACE("frame " + std::to_string(f.frame));
        const int cooks = grid->getCookCount();
        t->setFrame(float(f.frame), 2);
        pump(4);
        ASSERT_FLOAT_EQ(t->getCurrentFrame(), float(f.frame));
        if (f.frame <= 90) {
            EXPECT_EQ(grid->getCookCount() - cooks, 1);
        }
        std::string rgba;
        int w = 0, h = 0, box[4];
        ASSERT_TRUE(readViewer(view, rgba, w, h));
        EXPECT_EQ(viewerBoxRect(rgba, w, h, box), f.drawn);
        if (f.drawn) {
            EXPECT_TRUE(std::regex_match(std::string(player->getStatusText()), own))
                << player->getStatusText();
        }
    }
}

// A synth one of whose nodes is of a type the player does not have loads
// the rest, which plays: the status line says it loaded, without which
// node and why (the loader's own message), not that it could not load, and
// the console names the node with the type made in its place.
TEST_F(PLAY_ApplicationTest, ASynthThatLoadsInPartSaysWhatDidNotLoad)
{
    const std::string synth = packTestSynth("partial");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    EXPECT_NE(player->getProject()->findNode("/obj/geo1/box1"), nullptr) << loadMessages;
    EXPECT_NE(player->getProject()->findNode("/ch/panel/keys"), nullptr) << loadMessages;
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string shown = title->getString() ? title->getString() : "";
    EXPECT_NE(shown.find("Loaded " + synth +
                         " without obj/geo1/thing1: Bad node type found: nosuchsop"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Cannot"), std::string::npos) << shown;
    EXPECT_NE(loadMessages.find("Warning. Loaded " + synth +
                                " without obj/geo1/thing1 (a merge in its place)"),
              std::string::npos)
        << loadMessages;
}

// A network wired into itself (two transforms that are each other's
// input, two math channel operators the same) loads whole but shows
// nothing of the loop: the status line names a node of it and its
// "Infinite recursion in evaluation" warning, in the form of a load's
// own warning, over the start script's status.
TEST_F(PLAY_ApplicationTest, ANetworkWiredIntoItselfIsNamedOnTheStatusLine)
{
    const std::string synth = packTestSynth("cycle");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/obj/geo1/xf2"), nullptr) << loadMessages;
    pump(4);
    const std::string shown = player->getStatusText() ? player->getStatusText() : "";
    EXPECT_NE(shown.find("Loaded " + synth + ", with a warning: "), std::string::npos)
        << shown;
    EXPECT_NE(shown.find(": Infinite recursion in evaluation"), std::string::npos) << shown;
}

// What the status line says after a load with messages, by how it went.
TEST(PLAY_LoadStatus, TheLineSaysWhatLoaded)
{
    const std::vector<OP_LoadSkip> none, one = {{"obj/geo1/a", "merge"}},
                                         two = {{"obj/a", ""}, {"ch/b", ""}};
    const struct {
        const char *name;
        int severity, readAll;
        const std::vector<OP_LoadSkip> &skips;
        int count;
        const char *says;
    } cases[] = {
        {"a warning", 2, 1, none, 0, "Loaded s.kvs, with a warning: w1"},
        // A message is the worst record: nothing went wrong.
        {"messages alone", 1, 1, none, 0, ""},
        {"one node skipped", 3, 1, one, 1, "Loaded s.kvs without obj/geo1/a: e1"},
        {"two nodes skipped", 3, 1, two, 2, "Loaded s.kvs without obj/a and 1 other node: e1"},
        {"more than were kept", 3, 1, two, 9, "Loaded s.kvs without obj/a and 8 other nodes: e1"},
        {"an error in a node's data", 3, 1, none, 0, "Loaded s.kvs, with an error: e1"},
        {"cut short", 3, 0, one, 1, "Cannot load s.kvs: Warning: w1"},
        {"fatal", 4, 1, one, 1, "Cannot load s.kvs: Warning: w1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLAYloadStatusText("s.kvs", c.severity, c.readAll, c.skips, c.count,
                                     "Warning: w1\nError: e1\n", "Error: e1\n"),
                  c.says);
    }
    // Records of different severities are written one after the other on
    // one line, each with its prefix: the line names the first alone.
    const struct {
        const char *name;
        int severity, readAll;
        const char *messages, *errors, *says;
    } joined[] = {
        {"two errors", 3, 1, "Warning: w1  Error: e1  Error: e2", "  Error: e1  Error: e2",
         "Loaded s.kvs without obj/geo1/a: e1"},
        {"a warning before an error", 4, 1, "Warning: w1  Error: e1", "  Error: e1",
         "Cannot load s.kvs: Warning: w1"},
        {"a message before a fatal error", 4, 1, "Message: m1 Fatal error: f1", "",
         "Cannot load s.kvs: Message: m1"},
        // The warning is named, not the message that came before it.
        {"a message before a warning", 2, 1, "Message: m1  Warning: w1", "",
         "Loaded s.kvs, with a warning: w1"},
        {"a message line before a warning", 2, 1, "Message: m1\nWarning: w1\n", "",
         "Loaded s.kvs, with a warning: w1"},
    };
    for (const auto &c : joined) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLAYloadStatusText("s.kvs", c.severity, c.readAll, one, 1, c.messages,
                                     c.errors),
                  c.says);
    }
}

namespace {

std::vector<std::string> theViewed;
void recordViewed(const char *path) { theViewed.push_back(path ? path : ""); }

} // namespace

// Quick Help and User Guide show pages that exist as files the desktop's
// viewer can read; without a program to open documents the status line
// says so instead of nothing happening.
TEST_F(PLAY_ApplicationTest, HelpEntriesShowTheirPagesOrSayWhyNot)
{
    start({"kelvoplayer"});
    UI_Value *help = player->getValueSymbol("help.general", 0);
    ASSERT_NE(help, nullptr);
    OP_ViewFileFn before = OPgetViewFileHandler();
    OPsetViewFileHandler(recordViewed);
    theViewed.clear();
    const char *pages[2] = {"quick_help.html", "user_guide.html"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(pages[i]);
        help->setValue(i);
        help->changed(nullptr);
        pump(2);
        ASSERT_EQ(theViewed.size(), size_t(i + 1));
        const std::string &path = theViewed.back();
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_NE(path.find(pages[i]), std::string::npos) << path;
        std::string text;
        EXPECT_TRUE(kvtest::readFile(path, text));
        EXPECT_NE(text.find("<h1>"), std::string::npos);
    }
    OPsetViewFileHandler(before);

    // No opener on PATH: the status line says what is missing.
    const std::string path = UTgetEnv("PATH") ? UTgetEnv("PATH") : "";
    UTsetEnv("PATH", work.file("empty").c_str());
    testing::internal::CaptureStderr();
    PLAYviewDocument("https://kelvo.example/gallery");
    const std::string said = testing::internal::GetCapturedStderr();
    UTsetEnv("PATH", path.c_str());
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string shown = title->getString() ? title->getString() : "";
    EXPECT_NE(shown.find("Cannot show https://kelvo.example/gallery"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find("xdg-open"), std::string::npos) << shown;
    EXPECT_NE(said.find("xdg-open"), std::string::npos) << said;

    // Dialogs: Explore... goes through the same opener, so the window says
    // why the current folder cannot be shown.
    UI_Value *command = player->getValueSymbol("vdCommand", 0);
    ASSERT_NE(command, nullptr);
    UTsetEnv("PATH", work.file("empty").c_str());
    testing::internal::CaptureStderr();
    command->setValue(518);
    command->changed(nullptr);
    pump(2);
    testing::internal::GetCapturedStderr();
    UTsetEnv("PATH", path.c_str());
    char cwd[512];
    ASSERT_TRUE(UTgetCwd(cwd, sizeof(cwd)));
    const std::string explored = title->getString() ? title->getString() : "";
    EXPECT_NE(explored.find(std::string("Cannot show ") + cwd), std::string::npos) << explored;
}

// The desktop's opener started, the status line says the document shows;
// when the opener then fails (xdg-open ends with 3 when the desktop has no
// viewer for the document, as it does for a folder on a desktop without a
// file manager, and with 2 when the document is not there), the line says
// so instead of claiming it shows. An opener that ends well leaves the line
// as it was. Stand-in openers on PATH end with the code of each case.
TEST_F(PLAY_ApplicationTest, AnOpenerThatFailsTurnsShowingIntoWhyNot)
{
    start({"kelvoplayer"});
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string path = UTgetEnv("PATH") ? UTgetEnv("PATH") : "";
    const struct {
        const char *name;
        int code;
        const char *says;
    } cases[] = {
        {"no viewer", 3, "Cannot show /some/folder: the desktop has no viewer for it "
                         "(xdg-open ended with 3)"},
        {"no such file", 2, "Cannot show /some/folder: there is no such file "
                            "(xdg-open ended with 2)"},
        {"shown", 0, "Showing /some/folder with the desktop's viewer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = work.file(std::string("opener") + std::to_string(c.code));
        mkdir(bin.c_str(), 0755);
        const std::string stub = bin + "/xdg-open";
        ASSERT_TRUE(kvtest::writeFile(stub, "#!/bin/sh\nexit " + std::to_string(c.code) + "\n"));
        chmod(stub.c_str(), 0755);
        UTsetEnv("PATH", (bin + ":" + path).c_str());
        PLAYviewDocument("/some/folder");
        UTsetEnv("PATH", path.c_str());
        std::string shown = title->getString() ? title->getString() : "";
        EXPECT_NE(shown.find("Showing /some/folder"), std::string::npos) << shown;
        // The opener's end is seen within its watch (10 s); a second more
        // for a loaded machine, then the line is what it will stay.
        kvtest::waitUntil(
            [&]() {
                // A pass of the loop, its timers included.
                queue->processEvents(1);
                shown = title->getString() ? title->getString() : "";
                return shown.find("Cannot show") != std::string::npos;
            },
            c.code ? 5000 : 1500, 50);
        EXPECT_NE(shown.find(c.says), std::string::npos) << shown;
    }
}

// A dialog's Help button opens its manual page through the same opener as
// the documents: on a desktop without a browser (xdg-open ends with 3) the
// status line says the page cannot be shown instead of nothing happening.
TEST_F(PLAY_ApplicationTest, AHelpPageThatCannotShowSaysWhyOnTheStatusLine)
{
    start({"kelvoplayer"});
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string path = UTgetEnv("PATH") ? UTgetEnv("PATH") : "";
    const std::string bin = work.file("nobrowser");
    mkdir(bin.c_str(), 0755);
    const std::string stub = bin + "/xdg-open";
    ASSERT_TRUE(kvtest::writeFile(stub, "#!/bin/sh\nexit 3\n"));
    chmod(stub.c_str(), 0755);
    UTsetEnv("PATH", (bin + ":" + path).c_str());
    UTgetHelpBrowser()->showDialogHelp("save_snapshot");
    UTsetEnv("PATH", path.c_str());
    const std::string page = UT_HelpBrowser::makeUrl(
        "Tools/Kelvo000/Manual/Interface/Dialogs/save_snapshot.html");
    std::string shown;
    kvtest::waitUntil(
        [&]() {
            queue->processEvents(1);
            shown = title->getString() ? title->getString() : "";
            return shown.find("Cannot show") != std::string::npos;
        },
        5000, 50);
    EXPECT_NE(shown.find("Cannot show " + page +
                         ": the desktop has no viewer for it"),
              std::string::npos)
        << shown;
}

// File: Show Images... on a synth without images says so on the status
// line of the window, and still on the console.
TEST_F(PLAY_ApplicationTest, ShowImagesWithoutImagesSaysSoInTheWindow)
{
    start({"kelvoplayer"});
    UI_Value *command = player->getValueSymbol("vdCommand", 0);
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(player->getProject()->findNode("/ch/mixer/images"), nullptr);
    testing::internal::CaptureStderr();
    command->setValue(516);
    command->changed(nullptr);
    pump(2);
    const std::string said = testing::internal::GetCapturedStderr();
    UI_Value *title = player->getValueSymbol("title", 0);
    ASSERT_NE(title, nullptr);
    const std::string shown = title->getString() ? title->getString() : "";
    EXPECT_NE(shown.find("No CHOPs found"), std::string::npos) << shown;
    EXPECT_NE(shown.find("images"), std::string::npos) << shown;
    EXPECT_NE(said.find("No CHOPs found"), std::string::npos) << said;
}

// What Show Images... puts on the status line is its command's alone: the
// viewer's prompt, collected by the program before the entry was chosen,
// goes to the console and is not part of it.
TEST_F(PLAY_ApplicationTest, ShowImagesSaysOnlyWhatItsCommandSaid)
{
    const std::string path = work.file("plain.kvs");
    writeSynthWithout(path, "startscript");
    start({"kelvoplayer", path});
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending);
        std::ostringstream console;
        std::ostream *was = player->getCommands()->setErrorStream(&console);
        if (pending)
            UTaddMessage("DM", 2);
        player->showImages();
        player->getCommands()->setErrorStream(was);
        const std::string now = player->getStatusText();
        const std::string tail = ":  Show Images (/ch/mixer/images): No CHOPs found.";
        ASSERT_GE(now.size(), tail.size()) << now;
        EXPECT_EQ(now.substr(now.size() - tail.size()), tail) << now;
        EXPECT_NE(console.str().find("No CHOPs found."), std::string::npos);
        EXPECT_EQ(pending, console.str().find("Left mouse to tumble") != std::string::npos)
            << console.str();
    }
}

// The small windows have a Close button of their own (a desktop without a
// window manager gives them no frame to close them by): pressing it
// closes the window.
TEST_F(PLAY_ApplicationTest, SmallWindowsCloseWithTheirCloseButton)
{
    start({"kelvoplayer"});
    const struct {
        const char *window, *open, *close;
        AP_Interface *owner;
    } cases[] = {
        {"about.window", "about.open", "about.close", player.get()},
        {"lod.window", "lod.open", "lod.close", player.get()},
        {"legal.window", "legal.open", "legal.close", player.get()},
        {"audio.gad", "audio.open", "audio.close", RURODgetAudioPanel()},
        {"gad_createmovie.gad", "mv.open", "mv.close", GAD_CreateMovie::getInstance()},
        {"mididevice.win", "mididevice.open", "mididevice.close", OPUIgetMidiDeviceMapper()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_NE(c.owner, nullptr);
        auto *window = dynamic_cast<UI_Feel *>(c.owner->getObjectSymbol(c.window));
        UI_Value *open = c.owner->getValueSymbol(c.open, 0);
        auto *close = dynamic_cast<SI_Button *>(c.owner->getObjectSymbol(c.close));
        ASSERT_NE(window, nullptr);
        ASSERT_NE(open, nullptr);
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isDescendantOf(window));
        open->setValue(1);
        open->changed(nullptr, 1);
        pump(4);
        ASSERT_TRUE(window->isOpen());
        UI_Event e;
        close->fire(*open, e, 1);
        pump(4);
        EXPECT_EQ(open->getInt(), 0);
        EXPECT_FALSE(window->isOpen());
    }
}

// A synth whose panel is a transport bar: the bar's Play and Stop start and
// stop the player's transport (the frame moves, then holds), and the bar
// shows Play or Stop when a command starts or stops the transport. Both
// ways go through the player's one "playbackControl" value.
TEST_F(PLAY_ApplicationTest, ATransportBarOnThePanelPlaysAndStopsTheSynth)
{
    const std::string synth = packTestSynth("transport");
    ASSERT_FALSE(synth.empty());
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    ASSERT_NE(player->getProject()->findNode("/ch/panel/tr1"), nullptr)
        << loadMessages;
    SI_Playback *t = player->getTransport();
    UI_Value &bar = GADtransportButtonValue();
    CMD_Manager *cmd = player->getCommands();
    ASSERT_NE(cmd, nullptr);
    auto press = [&](int button) {
        bar.setValue(button);
        bar.changed(nullptr);
        pump(3);
    };
    auto frame = [&] { return t->getCurrentFrame(); };

    cmd->execute("play -s");
    pump(3);
    EXPECT_EQ(bar.getInt(), GAD_TRANSPORT_STOP);

    press(GAD_TRANSPORT_PLAY);
    EXPECT_EQ(t->getValueSymbol("playbackControl")->getInt(), SI_PLAY_FORWARD);
    EXPECT_EQ(t->getDirection(), 1);
    const float before = frame();
    SYSsleepMs(150);
    pump(6);
    EXPECT_GT(frame(), before);

    press(GAD_TRANSPORT_STOP);
    EXPECT_EQ(t->getValueSymbol("playbackControl")->getInt(), SI_STOP);
    EXPECT_EQ(t->getDirection(), 0);
    const float stopped = frame();
    SYSsleepMs(150);
    pump(6);
    EXPECT_EQ(frame(), stopped);

    // Started and stopped by commands, the bar follows.
    cmd->execute("play");
    pump(3);
    EXPECT_EQ(bar.getInt(), GAD_TRANSPORT_PLAY);
    cmd->execute("play -s");
    pump(3);
    EXPECT_EQ(bar.getInt(), GAD_TRANSPORT_STOP);
}

// A synth whose folder and file names hold letters beyond ASCII (handed
// over by the system as UTF-8): the status line names it with one glyph a
// letter, as wide as the same text in Latin-1 bytes measures glyph by
// glyph, not with two glyphs for each such letter.
TEST_F(PLAY_ApplicationTest, ANameWithLettersBeyondAsciiShowsOneGlyphALetter)
{
    ASSERT_EQ(mkdir(work.file("dir \xc3\xbc").c_str(), 0755), 0);
    const std::string synth = work.file("dir \xc3\xbc/bad \xc3\xa9.kvs");
    // A synth that loads with a warning, so the status line names it.
    const std::string packed = packTestSynth("cycle");
    ASSERT_FALSE(packed.empty());
    ASSERT_EQ(rename(packed.c_str(), synth.c_str()), 0);
    PLAYsetPanelHostFactory(PLAYmakeControlPanel);
    start({"kelvoplayer", synth});
    auto *window = dynamic_cast<NT_Window *>(player->getObjectSymbol("PLAY.Window"));
    auto *title = dynamic_cast<UI_Feel *>(player->getObjectSymbol("titletext"));
    ASSERT_NE(window, nullptr);
    ASSERT_NE(title, nullptr);
    auto *look = dynamic_cast<UI_Text *>(title->getLook());
    ASSERT_NE(look, nullptr);
    RE_OGLFont *font = look->getFont();
    ASSERT_NE(font, nullptr);
    pump(6);
    const std::string shown = player->getStatusText() ? player->getStatusText() : "";
    ASSERT_NE(shown.find("dir \xc3\xbc/bad \xc3\xa9"), std::string::npos) << shown;
    // The width the line's letters take, measured one Latin-1 glyph at a
    // time.
    std::string latin1;
    for (size_t i = 0; i < shown.size(); i++) {
        if (shown[i] == '\xc3' && i + 1 < shown.size()) {
            latin1 += char(0xc0 | (shown[i + 1] & 0x3f));
            i++;
        } else {
            latin1 += shown[i];
        }
    }
    ASSERT_EQ(latin1.size() + 2, shown.size());
    int expected = 0;
    for (char c : latin1)
        expected += font->getCharWidth(c);

    // The status line's pixels: every column holding a pixel other than
    // the line's background (its corner pixel) is ink.
    const int W = window->getWidth(), H = window->getHeight();
    render->flush(1);
    SYS_Display *d = render->getServer()->getDisplay();
    SYSsyncDisplay(d);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, window->getNativeWindow(), W, H, rgb));
    int lx = 0, ly = 0;
    title->windowToLocal(lx, ly);
    const int x0 = -lx, y0 = -ly, tw = title->getWidth(), th = title->getHeight();
    ASSERT_GT(tw, expected + 20) << "the line must show the whole text";
    auto at = [&](int x, int y) { return &rgb[(size_t(H - 1 - y) * size_t(W) + size_t(x)) * 3]; };
    const unsigned char *bg = at(x0 + 1, y0 + 1);
    int inkLeft = -1, inkRight = -1;
    for (int x = x0 + 1; x < x0 + tw - 1; x++)
        for (int y = y0 + 1; y < y0 + th - 1; y++)
            if (memcmp(at(x, y), bg, 3) != 0) {
                if (inkLeft < 0)
                    inkLeft = x;
                inkRight = x;
                break;
            }
    ASSERT_GE(inkLeft, 0);
    const int ink = inkRight - inkLeft + 1;
    // The ink lies within the advances (a glyph's first and last columns
    // may be blank); two glyphs for each of the two letters reach further.
    EXPECT_LE(ink, expected + 1) << shown;
    EXPECT_GE(ink, expected - 6) << shown;
}
