// A synth in its saved form whose MIDI In operator reads a MIDI file packed
// with it, loaded by the player: the notes of the file reach the
// operator's channels (and the object whose scale follows them), and a
// member that cannot be read warns on the node. A slider bank fed by
// the operator's controller channels follows them while the player plays,
// from the file and from a live input device.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiManager.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "tests/app/PLAY_PlayerFixture.h"
#include "tests/support/KvSlowBuild.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_IntArray.h"
#include "util/UT_String.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Slider.h"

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
        return pack(folder, name, data);
    }
    // The midislider synth (tests/app/synths): MIDI In channels c7 and c10
    // ("-1 to 1", unwrapped) on the second input of a slider bank whose
    // Volume and Pan take them as they are. Its source is replaced by
    // source.
    std::string sliderSynth(const std::string &name, const std::string &source,
                            const AP_Members &data)
    {
        const std::string folder = work.file(name + ".d");
        EXPECT_EQ(kvtest::runCommand("cp -r '" + kvtest::sourceDir() +
                                     "/tests/app/synths/midislider' '" + folder + "'"),
                  0);
        const std::string parm = folder + "/kvs/ch/panel/in.parm";
        std::string text;
        EXPECT_TRUE(kvtest::readFile(parm, text));
        const std::string file = "    source\t( \"file\" )\n";
        const size_t at = text.find(file);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, file.size(), source);
        EXPECT_TRUE(kvtest::writeFile(parm, text));
        return pack(folder, name, data);
    }
    // The synth folder packed with data as its members; the file's path.
    std::string pack(const std::string &folder, const std::string &name, const AP_Members &data)
    {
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

    // Members that cannot be read, or are no MIDI file: nothing is opened,
    // the node warns that the interface could not be opened and names the
    // file, and its channels are laid out without messages.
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
        const CL_Clip *failed = in->getCookedClip(&ctx);
        EXPECT_EQ(in->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
        EXPECT_NE(errors(*in).find("Could not open the MIDI interface."), std::string::npos)
            << errors(*in);
        EXPECT_NE(errors(*in).find(c.file), std::string::npos) << errors(*in);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->getNumTracks(), 1);
    }
}

// The controller messages of the slider tests, in seconds from the start:
// controller 7 climbs from 0 to 127 a step every 10 ms; controller 10 goes
// to 6, then to 72.
struct ControlStep
{
    double seconds;
    int controller, value;
};

std::vector<ControlStep> controlSteps()
{
    std::vector<ControlStep> steps;
    for (int i = 0; i <= 127; i++)
        steps.push_back({0.01 * i, 7, i});
    steps.push_back({0.2, 10, 6});
    steps.push_back({0.6, 10, 72});
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ControlStep &a, const ControlStep &b) { return a.seconds < b.seconds; });
    return steps;
}

// The steps as a MIDI file written by mido: 960 ticks a second.
std::string controlFileBytes(const std::string &path)
{
    std::string script = "import mido\nf = mido.MidiFile(ticks_per_beat=480)\n"
                         "t = mido.MidiTrack()\nf.tracks.append(t)\nlast = 0\n";
    for (const ControlStep &s : controlSteps())
        script += "at = round(" + std::to_string(s.seconds) + " * 960)\n"
                  "t.append(mido.Message('control_change', channel=0, control=" +
                  std::to_string(s.controller) + ", value=" + std::to_string(s.value) +
                  ", time=at - last))\nlast = at\n";
    script += "f.save('" + path + "')\n";
    const std::string file = path + ".py";
    std::string bytes;
    if (!kvtest::writeFile(file, script) ||
        kvtest::runCommand("/usr/bin/python3 '" + file + "'") != 0 ||
        !kvtest::readFile(path, bytes))
        return "";
    return bytes;
}

// A live input device: its messages are the steps, each waiting from its
// time on (counted from start()); the manager's timer is the test's loop.
class SteppedInput : public UT_MidiManager
{
public:
    int getDeviceCount(int kind) override { return kind == 1 ? 1 : 0; }
    const char *getDeviceName(int index, int kind) override
    {
        return kind == 1 && index == 0 ? "Stepped In" : nullptr;
    }
    int openDevice(int index, int kind) override { return kind == 1 && index == 0 ? 128 : 0; }
    uint64_t getDeviceTime(int) override { return now(); }
    int hasDeviceEvents(int, uint64_t time, const UT_IntArray *) override
    {
        return myNext < mySteps.size() && stamp(mySteps[myNext]) <= time;
    }
    void getDeviceEvents(int, uint64_t time, UT_MidiEventList &events, const UT_IntArray *) override
    {
        for (; myNext < mySteps.size() && stamp(mySteps[myNext]) <= time; myNext++) {
            UT_MidiEvent e;
            e.status = 0xB0;
            e.data1 = (unsigned char)mySteps[myNext].controller;
            e.data2 = (unsigned char)mySteps[myNext].value;
            e.time = stamp(mySteps[myNext]);
            events.append(e);
        }
    }
    void addTimer(void *data, int ms, TimerFn fn) override
    {
        myTimerData = data;
        myTimer = fn;
        myPeriod = std::chrono::milliseconds(ms);
    }
    void removeTimer(void *, TimerFn) override { myTimerData = nullptr; }

    void start()
    {
        mySteps = controlSteps();
        myNext = 0;
        myStart = now();
    }
    // Calls the timer when its period has passed.
    void poll()
    {
        const auto at = std::chrono::steady_clock::now();
        if (myTimerData && at - myLastTimer >= myPeriod) {
            myLastTimer = at;
            myTimer(myTimerData);
        }
    }

private:
    uint64_t now() const
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
    uint64_t stamp(const ControlStep &s) const { return myStart + uint64_t(s.seconds * 1e9); }

    std::vector<ControlStep> mySteps;
    size_t myNext = 0;
    uint64_t myStart = 0;
    void *myTimerData = nullptr;
    TimerFn myTimer = nullptr;
    std::chrono::milliseconds myPeriod{5};
    std::chrono::steady_clock::time_point myLastTimer;
};

// The player plays the slider synth for a while, from a packed MIDI file or
// from a live device, in every record method: at the end Volume and Pan
// hold the controllers' last values, in the operator and on the screen's
// sliders. Controller 7 ends at (127 - 63) / 64 = 1. Controller 10's 6
// is -57 / 64 = -0.890625 and its 72 is 9 / 64 = 0.140625, a step of
// 1.03125: more than half the range of 2, so unwrapped it goes the other
// way, to 0.140625 - 2 = -1.859375. A file's values are the same however
// often its node cooked: the file case has its node cook again while it
// plays (as an edit of it does), which once turned Pan from 0.140625 to
// -1.859375 there while Volume stayed.
TEST_F(PLAY_MidiFileTest, ASliderBankFollowsItsMidiControllersWhileThePlayerPlays)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string song = controlFileBytes(work.file("steps.mid"));
    ASSERT_FALSE(song.empty());
    const float volume = 1.0f, pan = -1.859375f;
    start({"kelvoplayer"});
    const struct {
        const char *what;
        const char *source;
        bool live;
    } cases[] = {
        {"file", "    source\t( \"file\" )\n", false},
        {"single frame", "    source\t( \"Stepped In\" )\n    recordtype\t( 0 )\n", true},
        {"current frame", "    source\t( \"Stepped In\" )\n    recordtype\t( 1 )\n", true},
        {"time slice", "    source\t( \"Stepped In\" )\n    recordtype\t( 2 )\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto *device = new SteppedInput;
        UTsetMidiManager(device);
        load(sliderSynth(std::string("slider") + std::to_string(&c - cases), c.source,
                         {{"ctl.mid", song}}));
        auto *bank = dynamic_cast<CHOP_Node *>(player->getProject()->findNode("/ch/panel/s1"));
        ASSERT_NE(bank, nullptr) << loadMessages;
        device->start();
        const auto begin = std::chrono::steady_clock::now();
        auto played = [&] { return std::chrono::steady_clock::now() - begin; };
        std::vector<float> shown;
        std::function<void(UI_Feel *)> walk = [&](UI_Feel *f) {
            if (auto *slider = dynamic_cast<UI_Slider *>(f))
                if (slider->getValue())
                    shown.push_back(slider->getValue()->getFloat());
            for (int i = 0; i < f->getChildCount(); i++)
                walk(f->getChild(i));
        };
        bool recooked = c.live;
        // The last values, in the operator and on the sliders, after the
        // file's node cooked again.
        auto ended = [&] {
            if (!recooked)
                return false;
            shown.clear();
            if (player->getPanel())
                walk(player->getPanel()->getGadget());
            return bank->getChannelValue(0) == volume && bank->getChannelValue(1) == pan &&
                   shown.size() == 2u && shown[0] == volume && shown[1] == pan;
        };
        // The player plays for two and a half seconds at least, and on a
        // loaded machine, whose frames come late, until the last values
        // have come (for a while).
        while (played() < std::chrono::milliseconds(kvtest::scaledMs(2500)) ||
               (played() < std::chrono::milliseconds(kvtest::scaledMs(20000)) && !ended())) {
            queue->processEvents(1);
            device->poll();
            // The file's node cooks again once Pan has its last value.
            if (!recooked && played() > std::chrono::milliseconds(kvtest::scaledMs(1500)) &&
                (bank->getChannelValue(1) == pan ||
                 played() > std::chrono::milliseconds(kvtest::scaledMs(15000)))) {
                recooked = true;
                EXPECT_FLOAT_EQ(bank->getChannelValue(1), pan) << "before the cook";
                CMDgetManager()->execute("opparm /ch/panel/in defval 0.5");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FLOAT_EQ(bank->getChannelValue(0), volume);
        EXPECT_FLOAT_EQ(bank->getChannelValue(1), pan);
        shown.clear();
        ASSERT_NE(player->getPanel(), nullptr);
        walk(player->getPanel()->getGadget());
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_FLOAT_EQ(shown[0], volume);
        EXPECT_FLOAT_EQ(shown[1], pan);
    }
    UTsetMidiManager(new UT_MidiManager);
}

} // namespace
