// The FifthGlove operator against a simulated glove (tests/chop/
// glove_sim.py on a pseudo terminal): the handshake as a transcript, raw
// values through a fresh node, calibration, the left hand, a record with a
// bad checksum, the saved calibration entries, the channel names and the
// parameter layout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chop/CHOP_FifthGlove.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

// The factor of a finger value: the single-precision value of 1/255.
constexpr float FINGER = 0.003921568859368563f;

class CHOP_FifthGloveTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        kvtest::ChopOpFixture::SetUp();
        nameFile = dir.file("glove.name");
        log = dir.file("glove.log");
        recordFile = dir.file("glove.record");
    }
    void TearDown() override
    {
        runErrors("oprm gl");
        if (mySim > 0) {
            kill(mySim, SIGTERM);
            waitpid(mySim, nullptr, 0);
        }
        kvtest::ChopOpFixture::TearDown();
    }
    // info: the first two bytes of the glove's answer to "G"; infoLength:
    // how many bytes of its 32 it sends.
    std::string startSim(const std::string &info = "BR", int infoLength = 32)
    {
        const std::string length = std::to_string(infoLength);
        const std::string script = kvtest::sourceDir() + "/tests/chop/glove_sim.py";
        mySim = fork();
        if (mySim == 0) {
            execl("/usr/bin/python3", "python3", script.c_str(), nameFile.c_str(), log.c_str(),
                  recordFile.c_str(), info.c_str(), length.c_str(), (char *)nullptr);
            _exit(127);
        }
        std::string name;
        for (int i = 0; i < 500 && name.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kvtest::readFile(nameFile, name);
        }
        return name;
    }
    // Thumb, finger1..finger4, pitch, roll as the glove sends them.
    // Written whole and renamed, so that the simulator never reads half.
    void setRecord(const std::string &text)
    {
        ASSERT_TRUE(kvtest::writeFile(recordFile + ".new", text));
        ASSERT_EQ(std::rename((recordFile + ".new").c_str(), recordFile.c_str()), 0);
    }
    // Cooks at later and later times until pred holds (up to 10 s).
    const CL_Clip *cookUntil(const std::function<bool(const CL_Clip *)> &pred)
    {
        const CL_Clip *clip = nullptr;
        for (int i = 0; i < 1000; i++) {
            myTime += 1.0f / 60.0f;
            clip = cook("gl", myTime);
            if (clip && pred(clip))
                return clip;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
    static float value(const CL_Clip *c, const char *name)
    {
        const CL_Track *t = c ? c->getTrack(name) : nullptr;
        return t ? (*t)(0) : -1e9f;
    }
    // Waits until the channel shows want.
    const CL_Clip *waitValue(const char *name, float want)
    {
        return cookUntil([&](const CL_Clip *c) { return value(c, name) == want; });
    }
    void open(const std::string &info = "BR", int infoLength = 32)
    {
        const std::string tty = startSim(info, infoLength);
        ASSERT_FALSE(tty.empty());
        run("opadd fglove gl\nopparm gl port other portname '" + tty + "'");
    }
    CHOP_FifthGlove *glove() { return dynamic_cast<CHOP_FifthGlove *>(node("gl")); }

    std::string nameFile, log, recordFile;
    pid_t mySim = -1;
    float myTime = 0;
};

TEST_F(CHOP_FifthGloveTest, RawValuesOfAFreshNode)
{
    setRecord("0 255 0 0 0 255 128");
    open();
    const CL_Clip *c = waitValue("finger1", 90.00000762939453f);
    ASSERT_NE(c, nullptr) << errors("gl");
    EXPECT_EQ(names(c), (std::vector<std::string>{"pitch", "roll", "thumb", "finger1", "finger2",
                                                  "finger3", "finger4"}));
    EXPECT_FLOAT_EQ(value(c, "pitch"), 59.53125f);
    EXPECT_FLOAT_EQ(value(c, "roll"), 0.0f);
    EXPECT_FLOAT_EQ(value(c, "thumb"), 0.0f);
    // The handshake: "A", "G", then one "C" per record.
    std::string sent;
    kvtest::readFile(log, sent);
    EXPECT_EQ(sent.substr(0, 3), "AGC");
    EXPECT_EQ(sent.find_first_not_of("C", 2), std::string::npos);
    // Kept: the pitch channel follows the Roll Scale, the roll channel the
    // Pitch Scale.
    setRecord("0 255 0 0 0 255 255");
    run("opparm gl rollscale 30 pitchscale 120");
    c = waitValue("roll", (255 - 128) * 120 * 0.0078125f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(value(c, "pitch"), (255 - 128) * 30 * 0.0078125f);
}

TEST_F(CHOP_FifthGloveTest, CalibrationAndTheLeftHand)
{
    setRecord("7 40 0 0 0 128 128");
    open();
    run("opparm gl calibrate 1");
    ASSERT_NE(waitValue("finger1", 40 * 90 * FINGER), nullptr);
    setRecord("7 200 0 0 0 128 128");
    ASSERT_NE(waitValue("finger1", 200 * 90 * FINGER), nullptr);
    EXPECT_EQ(glove()->getMinimum(CHOP_GLOVE_FINGER1), 40.0f);
    EXPECT_EQ(glove()->getMaximum(CHOP_GLOVE_FINGER1), 200.0f);
    run("opparm gl calibrate 0");
    // (120 - 40) x 255 / 160 + 0.5 cut to 128; 20 falls below 0 and is
    // held at 0; the thumb's extremes were equal, so it stays raw.
    const struct {
        int raw;
        float want;
    } rows[] = {{120, 128 * 90 * FINGER}, {20, 0.0f}, {200, 255 * 90 * FINGER}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.raw);
        setRecord("9 " + std::to_string(r.raw) + " 0 0 0 128 128");
        const CL_Clip *c = waitValue("finger1", r.want);
        ASSERT_NE(c, nullptr) << value(cook("gl", myTime), "finger1");
        EXPECT_FLOAT_EQ(value(c, "thumb"), 9 * 90 * FINGER);
    }
    // Left handed: the thumb and finger4 swap, and finger1 and finger3.
    run("opparm gl orient left");
    setRecord("9 0 0 0 250 128 128");
    const CL_Clip *c = waitValue("thumb", 250 * 90 * FINGER);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(value(c, "finger4"), 9 * 90 * FINGER);
}

// A glove that answers at once is asked for records at the operator's
// Sample Rate, not as fast as the line allows.
TEST_F(CHOP_FifthGloveTest, AsksForRecordsAtTheRecordRate)
{
    setRecord("10 20 30 40 50 128 128");
    open();
    run("opparm gl rate 20");
    ASSERT_NE(cookUntil([](const CL_Clip *c) { return value(c, "thumb") > 0.0f; }),
              nullptr)
        << errors("gl");
    auto count = [&] {
        std::string sent;
        kvtest::readFile(log, sent);
        return (long)std::count(sent.begin(), sent.end(), 'C');
    };
    // Cooks go on meanwhile, as a playing synth's do.
    const long before = count();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(1500)) {
        myTime += 1.0f / 60.0f;
        cook("gl", myTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const long asked = count() - before;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LE(asked, (long)(20 * seconds) + 3);
    EXPECT_GE(asked, 5);
}

// The wait for "U" after "A" on scripted lines: a counter of 8, one less
// for an empty read, tested before each step down. The counts come from a
// transcription of the handshake's rule (a glove with nine other bytes
// ready has all nine read, none left in front of the answer to "G").
TEST(CHOP_FifthGloveHandshake, TheWaitForUCountsItsReads)
{
    const struct {
        const char *line; // '.': a read that gives nothing; past the end the same
        int reads, pauses;
    } rows[] = {
        {"", 5, 5},           {"xxxxxxxxxxxxxxxxxxxx", 9, 0}, {"U", 1, 0},
        {"xxU", 3, 0},        {"xxxxxxxU", 8, 0},             {"xxxxxxxxU", 9, 0},
        {"...U", 4, 3},       {".x.xU", 5, 2},                {"x.x.x.x", 6, 3},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.line);
        const std::string line = r.line;
        size_t at = 0;
        int pauses = 0;
        const int reads = CHOPgloveWaitForU(
            [&](char &c) {
                const char next = at < line.size() ? line[at] : '.';
                at++;
                if (next == '.')
                    return 0;
                c = next;
                return 1;
            },
            [&] { pauses++; });
        EXPECT_EQ(reads, r.reads);
        EXPECT_EQ(pauses, r.pauses);
    }
    // A stop ends the wait at once.
    EXPECT_EQ(CHOPgloveWaitForU([](char &) { return -1; }, [] {}), 0);
}

// The handshake looks only at the first two bytes of the answer to "G". A
// glove whose answer does not begin "BR" fails it with the port open: one
// cook reports the device missing, and the records the glove sends later
// show without another handshake. A block that begins "BR" but stops short
// of 32 bytes connects: no cook reports anything.
TEST_F(CHOP_FifthGloveTest, TheHandshakeLooksAtTheFirstTwoBytesOfTheBlock)
{
    const struct {
        const char *what;
        const char *info;
        int infoLength;
        int reports;
    } rows[] = {
        {"not BR", "NO", 32, 1},
        {"short BR", "BR", 10, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        setRecord("0 70 0 0 0 128 128");
        open(r.info, r.infoLength);
        int reported = 0;
        bool shown = false;
        // Every cook's errors count, those of cooks that fail too.
        for (int i = 0; i < 1000 && !shown; i++) {
            myTime += 1.0f / 60.0f;
            const CL_Clip *c = cook("gl", myTime);
            if (errors("gl").find("Could not connect with the Device.") != std::string::npos)
                reported++;
            shown = value(c, "finger1") == 70 * 90 * FINGER;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(shown) << errors("gl");
        EXPECT_EQ(reported, r.reports);
        std::string sent;
        kvtest::readFile(log, sent);
        EXPECT_EQ(sent.substr(0, 3), "AGC");
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 'G'), 1);
        // A fresh glove and a fresh node for the next row.
        runErrors("oprm gl");
        kill(mySim, SIGTERM);
        waitpid(mySim, nullptr, 0);
        mySim = -1;
        std::remove(log.c_str());
        std::remove(nameFile.c_str());
    }
}

TEST_F(CHOP_FifthGloveTest, ABadChecksumChangesNothing)
{
    setRecord("0 100 0 0 0 128 128");
    open();
    ASSERT_NE(waitValue("finger1", 100 * 90 * FINGER), nullptr);
    setRecord("0 200 0 0 0 128 128 bad");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 10; i++) {
        myTime += 1.0f / 60.0f;
        EXPECT_FLOAT_EQ(value(cook("gl", myTime), "finger1"), 100 * 90 * FINGER);
    }
    // No "C" followed the bad record at once: the next request came only
    // after the read of a record timed out.
    setRecord("0 50 0 0 0 128 128");
    ASSERT_NE(waitValue("finger1", 50 * 90 * FINGER), nullptr);
}

TEST_F(CHOP_FifthGloveTest, NoDeviceAndEmptyNames)
{
    run("opadd fglove gl\nopparm gl port other portname '" + dir.file("nothere") +
        "' pname '' rname '' tname '' f1name '' f2name '' f3name '' f4name ''");
    bool reported = false;
    for (int i = 0; i < 200 && !reported; i++) {
        myTime += 1.0f / 60.0f;
        cook("gl", myTime);
        reported = errors("gl").find("Could not connect with the Device.") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reported);
    EXPECT_EQ(node("gl")->getClip()->getNumTracks(), 0);
}

TEST_F(CHOP_FifthGloveTest, SavedCalibration)
{
    run("opadd fglove gl\nopparm gl active 0");
    auto be = [](std::vector<int> v) {
        std::string s;
        for (int x : v)
            for (int k = 3; k >= 0; k--)
                s += (char)((unsigned)x >> (8 * k) & 0xFF);
        return s;
    };
    const struct {
        const char *what;
        int binary;
        std::string body;
        float min0, max0, min6, max6;
        bool error;
    } rows[] = {
        {"text", 0, "1 7 10 20 1 2 3 4 5 6 7 8 9 10 11 12", 10, 20, 11, 12, false},
        {"binary", 1, be({1, 2, 5, 250, 1, 2}), 5, 250, 11, 12, false},
        {"more pairs than values", 0, "1 9 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", 1, 2,
         13, 14, false},
        {"unknown version", 0, "2 1 99 99", 1, 2, 13, 14, false},
        {"count past the bytes", 1, be({1, 100000, 1, 2}), 1, 2, 13, 14, true},
        {"negative count", 0, "1 -4", 1, 2, 13, 14, true},
        {"cut short", 0, "1 3 7 8 9", 1, 2, 13, 14, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::istringstream in(r.body);
        std::ostringstream err;
        std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
        glove()->getErrorManager().clearErrors();
        glove()->loadEntry(in, r.binary, r.binary ? "bglove" : "glove", (long long)r.body.size(),
                           nullptr);
        std::cerr.rdbuf(old);
        EXPECT_EQ(glove()->getMinimum(0), r.min0);
        EXPECT_EQ(glove()->getMaximum(0), r.max0);
        EXPECT_EQ(glove()->getMinimum(6), r.min6);
        EXPECT_EQ(glove()->getMaximum(6), r.max6);
        EXPECT_EQ(errors("gl").empty(), !r.error) << errors("gl");
        if (std::string(r.what) == "unknown version") {
            EXPECT_EQ(err.str(), "CHOP_FifthGlove: Unknown version 2\n");
        }
    }
}

TEST_F(CHOP_FifthGloveTest, ParameterLayout)
{
    kvtest::expectChopLayout("fglove", {8, 8},
        {
            {"port", PRM_WORD_MENU, 1, "0", "serial1;serial2;serial3;serial4;other"},
            {"portname", PRM_WORD_STRING, 1, "/dev/ttyd5", ""},
            {"orient", PRM_WORD_MENU, 1, "1", "left;right"},
            {"rollscale", PRM_WORD_FLOAT, 1, "60", ""},
            {"pitchscale", PRM_WORD_FLOAT, 1, "60", ""},
            {"fingscale", PRM_WORD_FLOAT, 1, "90", ""},
            {"active", PRM_WORD_TOGGLE, 1, "1", ""},
            {"calibrate", PRM_WORD_TOGGLE, 1, "0", ""},
            {"pname", PRM_WORD_STRING, 1, "pitch", ""},
            {"rname", PRM_WORD_STRING, 1, "roll", ""},
            {"tname", PRM_WORD_STRING, 1, "thumb", ""},
            {"f1name", PRM_WORD_STRING, 1, "finger1", ""},
            {"f2name", PRM_WORD_STRING, 1, "finger2", ""},
            {"f3name", PRM_WORD_STRING, 1, "finger3", ""},
            {"f4name", PRM_WORD_STRING, 1, "finger4", ""},
            {"rate", PRM_WORD_FLOAT, 1, "60", ""},
        });
}

} // namespace
