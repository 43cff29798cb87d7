// The Puppet operator against a simulated armature (tests/chop/
// kinetra_sim.py on a pseudo terminal, logging every packet it hears with
// the line speed): the connection from 9600 bits/s upward as a golden
// transcript, the version message, the polled ramp of a slice, a speed
// change without reconnecting, Reset, the zero table and the preferences
// file, a cook that never waits for the device, and the parameter layout.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chop/CHOP_Puppet.h"
#include "input/UT_InputEvents.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Env.h"

namespace {

class CHOP_PuppetTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        const char *home = UTgetEnv("HOME");
        myHome = home ? home : "";
        UTsetEnv("HOME", dir.path().c_str());
        kvtest::ChopOpFixture::SetUp();
        UTgetInputEvents()->setPlaying(0);
        nameFile = dir.file("sim.name");
        log = dir.file("sim.log");
        angles = dir.file("sim.angles");
    }
    void TearDown() override
    {
        runErrors("oprm pp");
        if (mySim > 0) {
            kill(mySim, SIGTERM);
            waitpid(mySim, nullptr, 0);
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        kvtest::ChopOpFixture::TearDown();
        UTsetEnv("HOME", myHome.c_str());
    }
    // Starts the simulator; the name of its terminal end.
    std::string startSim()
    {
        const std::string script = kvtest::sourceDir() + "/tests/chop/kinetra_sim.py";
        mySim = fork();
        if (mySim == 0) {
            execl("/usr/bin/python3", "python3", script.c_str(), nameFile.c_str(), log.c_str(),
                  angles.c_str(), (char *)nullptr);
            _exit(127);
        }
        std::string name;
        for (int i = 0; i < 500 && name.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kvtest::readFile(nameFile, name);
        }
        return name;
    }
    // Written whole and renamed, so that the simulator never reads half.
    void setAngles(const std::string &text)
    {
        ASSERT_TRUE(kvtest::writeFile(angles + ".new", text));
        ASSERT_EQ(std::rename((angles + ".new").c_str(), angles.c_str()), 0);
    }
    std::vector<std::string> logLines()
    {
        std::string text;
        kvtest::readFile(log, text);
        // The device's peer writes a line in pieces: a last line without
        // its end is still being written and is not read yet.
        const size_t end = text.rfind('\n');
        text.resize(end == std::string::npos ? 0 : end + 1);
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    CHOP_Puppet *puppet() { return dynamic_cast<CHOP_Puppet *>(node("pp")); }
    // Waits (up to 30 s) until the device thread reports what pred wants.
    template <typename P>
    bool waitFor(P pred)
    {
        for (int i = 0; i < 3000; i++) {
            if (pred(puppet()->getReport()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits until the log holds a line past from that says text.
    bool waitForLog(size_t from, const std::string &text)
    {
        for (int i = 0; i < 3000; i++) {
            std::vector<std::string> l = logLines();
            for (size_t k = from; k < l.size(); k++)
                if (l[k] == text)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The log from line from on, without the sample requests and rates.
    std::vector<std::string> commandsFrom(size_t from)
    {
        std::vector<std::string> got;
        std::vector<std::string> l = logLines();
        for (size_t k = from; k < l.size(); k++)
            if (l[k].find("C2 78 00 3A C0") == std::string::npos &&
                l[k].find("C2 54 ") == std::string::npos)
                got.push_back(l[k]);
        return got;
    }
    const CL_Clip *cookFrame(int f)
    {
        const float t = (f - 1) / 30.0f;
        OPgetRootManager()->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        return cook("pp", t);
    }
    void startSlicing()
    {
        CH_Manager *m = OPgetRootManager();
        m->setRange(0, 100);
        m->setFramesPerSecond(30);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    }

    // A node on the simulator at 38400 bits/s and 120 samples a second,
    // polled (the transport stopped), once the device's first reading of
    // angles (whose first angle is 22.5) has arrived.
    ::testing::AssertionResult connectPolled(const std::string &angles)
    {
        setAngles(angles);
        const std::string tty = startSim();
        if (tty.empty())
            return ::testing::AssertionFailure() << "the simulator did not start";
        startSlicing();
        run("opadd puppet pp\nopparm pp port other portname '" + tty +
            "' baudrate b38400 rate r120 timeslice 1");
        cookFrame(1);
        if (!waitFor([](const CHOP_PuppetReport &r) {
                return r.status == 1 && r.newest.size() == 4 && r.newest[0] == 22.5f;
            }))
            return ::testing::AssertionFailure() << "no first reading";
        return ::testing::AssertionSuccess();
    }

    std::string myHome;
    pid_t mySim = -1;
    std::string nameFile, log, angles;
};

TEST_F(CHOP_PuppetTest, ConnectsRampsChangesSpeedAndResets)
{
    setAngles("22.5 0 0 0");
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    startSlicing();
    // 120 samples a second at 30 frames a second: 4 samples a slice.
    run("opadd puppet pp\nopparm pp port other portname '" + tty +
        "' rate r120 mode timeslice timeslice 1");
    const auto start = std::chrono::steady_clock::now();
    cookFrame(1);
    // The cook does not wait for the device: the connection takes seconds
    // (no answer at 9600 and 19200) while the cook returns at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_NE(errors("pp").find("Could not connect with the Device."), std::string::npos);
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) {
        return r.status == 1 && r.newest.size() == 4 && r.newest[0] == 22.5f;
    }));
    const std::vector<std::string> connect = {
        "9600 C2 6D 00 2F C0",  "9600 C1 56 17 C0",     "19200 C2 6D 00 2F C0",
        "19200 C1 56 17 C0",    "38400 C2 6D 00 2F C0", "38400 C1 56 17 C0",
        "38400 C2 6D 00 2F C0", "38400 C1 53 00 14 C0", "38400 C3 68 00 2B C0",
        "38400 C3 57 1A C0",    "38400 C2 6D 00 2F C0", "38400 C2 78 00 3A C0",
        "38400 C2 54 02 18 C0"};
    std::vector<std::string> head = logLines();
    head.resize(std::min(head.size(), connect.size()));
    EXPECT_EQ(head, connect);

    const CL_Clip *clip = cookFrame(2);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (std::vector<std::string>{"1a", "1b", "2a", "2b"}));
    EXPECT_NE(errors("pp").find("Kinetra Version  1.05"), std::string::npos) << errors("pp");
    EXPECT_EQ(errors("pp").find("Could not connect"), std::string::npos);
    EXPECT_FLOAT_EQ(clip->getRate(), 120.0f);
    // A new reading ramps the slice from the last value and ends on it.
    setAngles("45 -90 0 0");
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) {
        return r.newest.size() == 4 && r.newest[0] == 45.0f;
    }));
    clip = cookFrame(3);
    ASSERT_NE(clip, nullptr);
    std::vector<float> a = samples(clip, "1a"), b = samples(clip, "1b");
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(std::vector<float>(a.end() - 4, a.end()),
              (std::vector<float>{28.125f, 33.75f, 39.375f, 45.0f}));
    EXPECT_EQ(std::vector<float>(b.end() - 4, b.end()),
              (std::vector<float>{-22.5f, -45.0f, -67.5f, -90.0f}));

    // A speed change: "m" 0, then "B", then the data flow again at the new
    // speed, without reconnecting.
    size_t mark = logLines().size();
    run("opparm pp baudrate b19200");
    cookFrame(4);
    ASSERT_TRUE(waitForLog(mark, "19200 C2 78 00 3A C0"));
    EXPECT_EQ(commandsFrom(mark), (std::vector<std::string>{"38400 C2 6D 00 2F C0",
                                                            "38400 C1 42 01 04 C0",
                                                            "19200 C2 6D 00 2F C0"}));

    // Reset: "R", then the tear-down and a new connection from 9600 up.
    mark = logLines().size();
    puppet()->resetPuppet();
    cookFrame(5);
    ASSERT_TRUE(waitForLog(mark, "19200 C3 57 1A C0"));
    ASSERT_TRUE(waitForLog(mark, "19200 C2 78 00 3A C0"));
    const std::vector<std::string> reset = {
        "19200 C3 52 15 C0",   "19200 C2 6D 00 2F C0", "19200 C1 42 00 03 C0",
        "9600 C2 6D 00 2F C0", "9600 C1 56 17 C0",     "9600 C2 6D 00 2F C0",
        "9600 C1 53 00 14 C0", "9600 C3 68 00 2B C0",  "9600 C1 42 01 04 C0",
        "19200 C3 57 1A C0"};
    std::vector<std::string> got = commandsFrom(mark);
    got.resize(std::min(got.size(), reset.size()));
    EXPECT_EQ(got, reset) << ::testing::PrintToString(commandsFrom(mark));
}

// While the transport plays, the device streams its packets ("m" 2) and
// every slice takes the streamed frames themselves, with no ramp between
// readings; stopping ends the stream ("m" 0).
TEST_F(CHOP_PuppetTest, StreamsWhilePlaying)
{
    setAngles("22.5 -45 0 0");
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    startSlicing();
    UTgetInputEvents()->setPlaying(1);
    run("opadd puppet pp\nopparm pp port other portname '" + tty +
        "' baudrate b38400 rate r240 mode timeslice timeslice 1");
    int frame = 1;
    cookFrame(frame++);
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) { return r.status == 1; }));
    ASSERT_TRUE(waitForLog(0, "38400 C2 6D 02 31 C0"))
        << ::testing::PrintToString(logLines());
    // The angles change while streaming: the slices hold only readings,
    // first the old, then the new ones.
    setAngles("45 -90 0 0");
    std::vector<float> seen;
    for (int i = 0; i < 300; i++) {
        const CL_Clip *clip = cookFrame(frame++);
        ASSERT_NE(clip, nullptr);
        // 240 samples a second at 30 frames a second: 8 a slice.
        EXPECT_FLOAT_EQ(clip->getRate(), 240.0f);
        const std::vector<float> a = samples(clip, "1a");
        const size_t from = a.size() >= 8 ? a.size() - 8 : 0;
        seen.insert(seen.end(), a.begin() + (long)from, a.end());
        if (!a.empty() && a.back() == 45.0f)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 45.0f);
    // Values start zeroed: on a loaded machine the first slices may come
    // before the first streamed reading. From that reading on, the slices
    // hold readings only.
    size_t first = 0;
    while (first < seen.size() && seen[first] == 0.0f)
        first++;
    for (size_t k = first; k < seen.size(); k++)
        EXPECT_TRUE(seen[k] == 22.5f || seen[k] == 45.0f) << seen[k];
    EXPECT_NE(errors("pp").find("Kinetra Version  1.05"), std::string::npos) << errors("pp");

    const size_t mark = logLines().size();
    UTgetInputEvents()->setPlaying(0);
    cookFrame(frame++);
    EXPECT_TRUE(waitForLog(mark, "38400 C2 6D 00 2F C0"));
}

// Active off stops a stream, but with the transport stopped the device is
// still polled at every slice: turning Active off does not freeze the
// polled channels.
TEST_F(CHOP_PuppetTest, PolledReadingsGoOnWithActiveOff)
{
    ASSERT_TRUE(connectPolled("22.5 -45 0 0"));
    run("opparm pp active 0");
    cookFrame(2);
    setAngles("45 -90 0 0");
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) {
        return r.newest.size() == 4 && r.newest[0] == 45.0f;
    }));
    const CL_Clip *clip = cookFrame(3);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(samples(clip, "1a").back(), 45.0f);
    EXPECT_FLOAT_EQ(samples(clip, "1b").back(), -90.0f);
}

TEST_F(CHOP_PuppetTest, ZeroTableAndPreferences)
{
    ASSERT_TRUE(connectPolled("22.5 -45 11.25 0"));
    cookFrame(2);
    puppet()->grabZero();
    EXPECT_EQ(puppet()->getZeroTable(), (std::vector<float>{22.5f, -45, 11.25f, 0}));
    // Zero correction on: the same reading now counts 0.
    setAngles("22.5 -45 11.25 2.25");
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) {
        return r.newest.size() == 4 && r.newest[3] == 2.25f;
    }));
    const CL_Clip *clip = cookFrame(3);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(samples(clip, "1a").back(), 0.0f);
    EXPECT_FLOAT_EQ(samples(clip, "2b").back(), 2.25f);

    // Without the folder the file cannot be written: a warning. The write
    // is meant to skip such a file silently, but then a press of Write Zero
    // Position would look done while the calibration was lost, so the node
    // says why it was not kept.
    EXPECT_EQ(puppet()->writePreferences(), 0);
    EXPECT_NE(errors("pp").find("kinetra.pref"), std::string::npos);
    ASSERT_EQ(mkdir(dir.file("kelvo").c_str(), 0700), 0);
    EXPECT_EQ(puppet()->writePreferences(), 1);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(dir.file("kelvo/kinetra.pref"), text));
    EXPECT_EQ(text, "Puppet\nVersion \t1\nConfigured\t1\nJoints    \t2\n22.5\t-45\n11.25\t0\n");
    EXPECT_NE(access(dir.file("kelvo/kinetra.pref.new").c_str(), F_OK), 0);
    // A new node starts configured from the file.
    run("opadd puppet pp2");
    auto *other = dynamic_cast<CHOP_Puppet *>(node("pp2"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->isConfigured(), 1);
    EXPECT_EQ(other->getZeroTable(), puppet()->getZeroTable());
    run("oprm pp2");
}

TEST_F(CHOP_PuppetTest, PreferenceFilesFromOutside)
{
    ASSERT_EQ(mkdir(dir.file("kelvo").c_str(), 0700), 0);
    const struct {
        const char *what;
        const char *text;
        int configured;
        size_t zeros;
    } rows[] = {
        {"good", "Puppet\nVersion \t1\nConfigured\t1\nJoints    \t1\n1.5\t-2\n", 1, 2},
        {"not configured", "Puppet\nVersion \t1\nConfigured\t0\n", 0, 0},
        {"foreign", "Glove\nVersion \t1\nConfigured\t1\nJoints    \t1\n1\t2\n", 0, 0},
        {"too many joints", "Puppet\nVersion 1\nConfigured 1\nJoints 2000000000\n1 2\n", 0, 0},
        {"negative joints", "Puppet\nVersion 1\nConfigured 1\nJoints -3\n", 0, 0},
        {"not a number", "Puppet\nVersion 1\nConfigured 1\nJoints 1\nnan 2\n", 0, 0},
        {"short table", "Puppet\nVersion 1\nConfigured 1\nJoints 2\n1 2 3\n", 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(kvtest::writeFile(dir.file("kelvo/kinetra.pref"), r.text));
        run("opadd puppet pp");
        EXPECT_EQ(puppet()->isConfigured(), r.configured);
        EXPECT_EQ(puppet()->getZeroTable().size(), r.zeros);
        run("oprm pp");
    }
    // A regular file named as the port is refused: no connection.
    ASSERT_TRUE(kvtest::writeFile(dir.file("notatty"), "x"));
    run("opadd puppet pp\nopparm pp port other portname '" + dir.file("notatty") + "'");
    cookFrame(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(puppet()->getReport().status, 0);
    EXPECT_EQ(access(dir.file("notatty").c_str(), F_OK), 0);
}

// Port, Port Name and Baud Rate have callbacks that check the port: run
// on a node that was never cooked, the Port one connects to the device and
// the Baud Rate one changes the speed ("B" 1), both without a cook.
TEST_F(CHOP_PuppetTest, PortCallbacksCheckThePortWithoutACook)
{
    setAngles("22.5 0 0 0");
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    run("opadd puppet pp\nopparm pp port other portname '" + tty + "'");
    run("opparm -c pp port other");
    ASSERT_TRUE(waitFor([](const CHOP_PuppetReport &r) { return r.status == 1; }));
    const size_t mark = logLines().size();
    run("opparm pp baudrate b19200\nopparm -c pp baudrate b19200");
    EXPECT_TRUE(waitForLog(mark, "38400 C1 42 01 04 C0"));
}

TEST_F(CHOP_PuppetTest, ParameterLayout)
{
    kvtest::expectChopLayout("puppet", {4, 3, 4, 3},
        {
            {"active", PRM_WORD_TOGGLE, 1, "1", ""},
            {"mode", PRM_WORD_MENU, 1, "0", "current;timeslice"},
            {"rate", PRM_WORD_MENU, 1, "6",
             "r240;r180;r120;r100;r60;r50;r30;r25;r24;r20;r15;r10;r5;r3;r2;r1"},
            {"usecycle", PRM_WORD_TOGGLE, 1, "0", ""},
            {"grabzero", PRM_WORD_BUTTON, 1, nullptr, ""},
            {"usezero", PRM_WORD_TOGGLE, 1, "1", ""},
            {"writezero", PRM_WORD_BUTTON, 1, nullptr, ""},
            {"port", PRM_WORD_MENU, 1, "0", "serial1;serial2;serial3;serial4;other"},
            {"portname", PRM_WORD_STRING, 1, "/dev/ttyd5", ""},
            {"baudrate", PRM_WORD_MENU, 1, "2", "b9600;b19200;b38400"},
            {"reset", PRM_WORD_BUTTON, 1, nullptr, ""},
            {"left", PRM_WORD_MENU, 1, "0", nullptr},
            {"right", PRM_WORD_MENU, 1, "0", nullptr},
            {"defval", PRM_WORD_FLOAT, 1, "0", ""},
        });
}

// The saved slice states of a Puppet node are the sections "ts.pup" (text)
// and "bts.pup" (binary): an empty one is read as a slice state and found
// truncated; the names without the dot are no slice state of this node.
TEST_F(CHOP_PuppetTest, SliceStateSectionNames)
{
    run("opadd puppet pp");
    const struct {
        const char *entry;
        int binary;
        bool read;
    } cases[] = {
        {"ts.pup", 0, true},
        {"bts.pup", 1, true},
        {"tspup", 0, false},
        {"btspup", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        puppet()->getErrorManager().clearErrors();
        std::istringstream empty("");
        puppet()->loadEntry(empty, c.binary, c.entry, 0, "");
        EXPECT_EQ(errors("pp").find("Truncated slice state") != std::string::npos, c.read)
            << errors("pp");
    }
}

TEST_F(CHOP_PuppetTest, SliceModeAndRate)
{
    run("opadd puppet pp");
    EXPECT_EQ(puppet()->getSliceMode(), CHOP_SLICE_LAST);
    EXPECT_FLOAT_EQ(puppet()->getSliceRate(), 30.0f);
    run("opparm pp mode timeslice rate r240");
    EXPECT_EQ(puppet()->getSliceMode(), CHOP_SLICE_RANGE);
    EXPECT_FLOAT_EQ(puppet()->getSliceRate(), 240.0f);
}

} // namespace
