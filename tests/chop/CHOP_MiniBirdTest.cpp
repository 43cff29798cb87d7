// The Mini Bird operator: the tracker's protocol against a simulated
// tracker (tests/chop/minibird_sim.py on a pseudo terminal) as a transcript,
// the record words, the hemisphere and whole-turn corrections, the
// calibration (27 rises, the rejection, a 28th rise) and its correction of
// an affinely distorted space, the rotation reference, the preferences and
// saved entries, and the parameter layout.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chop/CHOP_MiniBird.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_TransformOrder.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Env.h"

namespace {

constexpr float UNIT = 0.000030518509f;

// A record of twelve 16-bit words, sent as the tracker sends them.
struct Record {
    unsigned char bytes[CHOP_BIRD_RECORD];
    explicit Record(const std::vector<int> &words)
    {
        for (int k = 0; k < 12; k++) {
            const int w = k < (int)words.size() ? words[(size_t)k] : 0;
            const int x = (w / 4) & 0x3FFF;
            bytes[2 * k] = (unsigned char)(x & 0x7F);
            bytes[2 * k + 1] = (unsigned char)((x >> 7) & 0x7F);
        }
        bytes[0] |= 0x80;
    }
};

// The words of a raw position (x, y, z) in units of 4 / 32767 and of the
// matrix that rotates by (rx, ry, rz) degrees in the order xyz; words go out
// as p0 = x, p1 = z, p2 = y and ei = M(perm[i mod 3], perm[i div 3]) x
// S[i] x 32768.
std::vector<int> words(int x, int y, int z, float rx = 0, float ry = 0, float rz = 0)
{
    UT_Matrix3 id, m;
    id.identity();
    const float r = 0.017453292519943295f;
    id.rotate(rx * r, ry * r, rz * r, UT_TransformOrder(UT_TransformOrder::TSR, 0), m);
    static const int perm[3] = {2, 0, 1};
    static const float S[9] = {1, 1, -1, 1, 1, -1, -1, -1, 1};
    std::vector<int> w = {4 * x, 4 * z, 4 * y};
    for (int i = 0; i < 9; i++) {
        int v = (int)std::lround(m(perm[i % 3], perm[i / 3]) * S[i] * 8192.0f) * 4;
        if (v > 32764)
            v = 32764;
        w.push_back(v);
    }
    return w;
}

class CHOP_MiniBirdTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        const char *home = UTgetEnv("HOME");
        myHome = home ? home : "";
        UTsetEnv("HOME", dir.path().c_str());
        kvtest::ChopOpFixture::SetUp();
        nameFile = dir.file("bird.name");
        log = dir.file("bird.log");
        recordFile = dir.file("bird.record");
        mkdir(dir.file("kelvo").c_str(), 0755);
    }
    void TearDown() override
    {
        runErrors("oprm mb");
        if (mySim > 0) {
            kill(mySim, SIGTERM);
            waitpid(mySim, nullptr, 0);
        }
        kvtest::ChopOpFixture::TearDown();
        UTsetEnv("HOME", myHome.c_str());
    }
    std::string startSim(const char *id = nullptr)
    {
        const std::string script = kvtest::sourceDir() + "/tests/chop/minibird_sim.py";
        mySim = fork();
        if (mySim == 0) {
            execl("/usr/bin/python3", "python3", script.c_str(), nameFile.c_str(), log.c_str(),
                  recordFile.c_str(), id ? id : "6DMIN-SIM1", (char *)nullptr);
            _exit(127);
        }
        std::string name;
        for (int i = 0; i < 500 && name.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kvtest::readFile(nameFile, name);
        }
        return name;
    }
    void setRecord(const std::vector<int> &w)
    {
        std::string text;
        for (int v : w)
            text += std::to_string(v) + " ";
        ASSERT_TRUE(kvtest::writeFile(recordFile + ".new", text));
        ASSERT_EQ(std::rename((recordFile + ".new").c_str(), recordFile.c_str()), 0);
    }
    // Cooks at later and later times until pred holds (up to 5 s). The
    // tracker has 40 ms to identify itself; a simulator held up longer by
    // a busy machine is asked again by turning Active off and on.
    const CL_Clip *cookUntil(const std::function<bool(const CL_Clip *)> &pred)
    {
        for (int i = 0; i < 500; i++) {
            myTime += 1.0f / 60.0f;
            const CL_Clip *clip = cook("mb", myTime);
            if (clip && pred(clip))
                return clip;
            if (errors("mb").find("Could not connect") != std::string::npos) {
                run("opparm mb active 0");
                cook("mb", myTime);
                run("opparm mb active 1");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
    static float value(const CL_Clip *c, const char *name)
    {
        const CL_Track *t = c ? c->getTrack(name) : nullptr;
        return t ? (*t)(0) : -1e9f;
    }
    // A node that reads no device: its tracks come from one cook, its
    // records are handed to it.
    CHOP_MiniBird *offline(const std::string &parms = "")
    {
        run("opadd minibird mb\nopparm mb active 0 " + parms);
        cook("mb", 0);
        return bird();
    }
    // Hands a record over and answers the channels.
    const CL_Clip *take(const std::vector<int> &w, float t = 0)
    {
        Record r(w);
        bird()->takeRecord(r.bytes, t);
        return node("mb")->getClip();
    }
    CHOP_MiniBird *bird() { return dynamic_cast<CHOP_MiniBird *>(node("mb")); }

    std::string nameFile, log, recordFile, myHome;
    pid_t mySim = -1;
    float myTime = 0;
};

TEST_F(CHOP_MiniBirdTest, TalksToTheTracker)
{
    setRecord(words(4096, -2048, 1024, 30, 0, 0));
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    run("opadd minibird mb\nopparm mb port other portname '" + tty + "'");
    const CL_Clip *c = cookUntil([](const CL_Clip *c) { return value(c, "geo1:tx") != 0.0f; });
    ASSERT_NE(c, nullptr) << errors("mb");
    EXPECT_EQ(names(c), (std::vector<std::string>{"geo1:tx", "geo1:ty", "geo1:tz", "geo1:rx",
                                                  "geo1:ry", "geo1:rz"}));
    EXPECT_FLOAT_EQ(value(c, "geo1:tx"), 4 * 4096 * UNIT);
    EXPECT_FLOAT_EQ(value(c, "geo1:ty"), 4 * -2048 * UNIT);
    EXPECT_FLOAT_EQ(value(c, "geo1:tz"), 4 * 1024 * UNIT);
    EXPECT_NEAR(value(c, "geo1:rx"), 30.0f, 0.05f);
    EXPECT_NEAR(value(c, "geo1:ry"), 0.0f, 0.05f);
    // "Z", "O" 15, then one "B" per record.
    std::string sent;
    kvtest::readFile(log, sent);
    // (Repeated when the simulator was too slow to identify itself.)
    const size_t last = sent.rfind("ZO<0f>B");
    ASSERT_NE(last, std::string::npos) << sent;
    EXPECT_EQ(sent.find_first_not_of("B", last + 6), std::string::npos) << sent;
    const size_t connects = sent.size();
    // A new reading arrives without a reconnection.
    setRecord(words(4096, 2048, 1024));
    c = cookUntil([](const CL_Clip *c) { return value(c, "geo1:ty") > 0.0f; });
    ASSERT_NE(c, nullptr);
    kvtest::readFile(log, sent);
    EXPECT_EQ(sent.find('Z', connects), std::string::npos);
}

// A tracker that answers at once is asked for records at the operator's
// Sample Rate, not as fast as it answers: at one record a second, a pause
// of a fraction of a second after the first records sees at most the one
// request due in it (an unpaced thread would ask hundreds of times). Only
// an upper bound is checked, so a slow machine cannot fail it.
TEST_F(CHOP_MiniBirdTest, AsksForRecordsAtTheRecordRate)
{
    setRecord(words(4096, 0, 0));
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    run("opadd minibird mb\nopparm mb port other portname '" + tty + "' rate 1");
    ASSERT_NE(cookUntil([](const CL_Clip *c) { return value(c, "geo1:tx") != 0.0f; }),
              nullptr)
        << errors("mb");
    auto count = [&] {
        std::string sent;
        kvtest::readFile(log, sent);
        return (long)std::count(sent.begin(), sent.end(), 'B');
    };
    const long before = count();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_LE(count() - before, 2);
}

TEST_F(CHOP_MiniBirdTest, ATrackerOfAnotherKindIsNotConnected)
{
    setRecord(words(1, 1, 1));
    const std::string tty = startSim("XXMIN-SIM1");
    ASSERT_FALSE(tty.empty());
    run("opadd minibird mb\nopparm mb port other portname '" + tty + "'");
    bool reported = false;
    for (int i = 0; i < 300 && !reported; i++) {
        myTime += 1.0f / 60.0f;
        cook("mb", myTime);
        reported = errors("mb").find("Could not connect with the Device.") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reported);
    // The simulator logs what it reads on its own schedule: wait for the
    // identification request. A pseudo terminal not yet in raw mode may echo
    // the simulator's answer into its log; what matters is that no record
    // was ever asked for.
    std::string sent;
    for (int i = 0; i < 300 && sent.find("ZO<0f>") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kvtest::readFile(log, sent);
    }
    EXPECT_EQ(sent.rfind("ZO<0f>", 0), 0u) << sent;
    EXPECT_EQ(sent.find('B'), std::string::npos) << sent;
}

// A port named while the Sample Rate is 0 is connected once the rate is
// back: the cook that fails on the rate does not take the new name as seen.
// Marking it seen there would leave the device on the old port for good,
// with nothing said.
TEST_F(CHOP_MiniBirdTest, APortNamedWhileTheRateIsZeroIsConnectedLater)
{
    setRecord(words(4096, 0, 0));
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    run("opadd minibird mb\nopparm mb port other portname '" + dir.file("no-such-tty") + "'");
    cook("mb", 0);
    run("opparm mb rate 0 portname '" + tty + "'");
    cook("mb", 0);
    EXPECT_NE(errors("mb").find("Sample rate is zero."), std::string::npos);
    run("opparm mb rate 60");
    std::string sent;
    for (int i = 0; i < 300 && sent.find("ZO<0f>") == std::string::npos; i++) {
        myTime += 1.0f / 60.0f;
        cook("mb", myTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kvtest::readFile(log, sent);
    }
    EXPECT_NE(sent.find("ZO<0f>"), std::string::npos) << sent;
}

// Finding a record's first byte: each byte without bit 7 costs the counter
// of 47 one after the test for below 0, each empty read three before it
// and one after, so 48 stray bytes or 12 empty reads are still passed over
// and 49 or 13 give the attempt up.
TEST(CHOP_MiniBirdSync, TheCounterOfFortySeven)
{
    struct Case {
        const char *what;
        std::vector<int> reads; // bytes, or -1 for a read that yields none
        int found, used, waits;
    };
    auto bytes = [](int junk, int empty, int last) {
        std::vector<int> r((size_t)junk, 0x01);
        r.insert(r.end(), (size_t)empty, -1);
        r.push_back(last);
        return r;
    };
    const Case cases[] = {
        {"at once", bytes(0, 0, 0x83), 1, 1, 0},
        {"48 stray bytes", bytes(48, 0, 0x80), 1, 49, 0},
        {"49 stray bytes", bytes(49, 0, 0x80), 0, 49, 0},
        {"12 empty reads", bytes(0, 12, 0x85), 1, 13, 12},
        {"13 empty reads", bytes(0, 13, 0x85), 0, 13, 13},
        // 37 stray bytes leave 10; the empty reads take it to 7 (then 6),
        // 3 (then 2) and -1. After 36 the third empty read leaves 0, and
        // the next byte is read.
        {"36 stray bytes and 3 empty reads", bytes(36, 3, 0x80), 1, 40, 3},
        {"37 stray bytes and 3 empty reads", bytes(37, 3, 0x80), 0, 40, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t at = 0;
        int waits = 0;
        unsigned char first = 0;
        const int found = CHOPminiBirdSync(
            [&](unsigned char &b) {
                if (at >= c.reads.size())
                    return -1;
                const int v = c.reads[at++];
                if (v < 0)
                    return 0;
                b = (unsigned char)v;
                return 1;
            },
            [&] { waits++; }, &first);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ((int)at, c.used);
        EXPECT_EQ(waits, c.waits);
        if (c.found) {
            EXPECT_EQ(first, (unsigned char)c.reads.back());
        }
    }
}

TEST_F(CHOP_MiniBirdTest, WordsAndChannelNames)
{
    const struct {
        unsigned char low, high;
        int want;
    } rows[] = {{0x7F, 0x7F, -4}, {0x01, 0x00, 4}, {0x80, 0x00, 0}, {0x00, 0x40, -32768},
                {0x7F, 0x3F, 32764}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.want);
        unsigned char rec[CHOP_BIRD_RECORD] = {r.low, r.high};
        EXPECT_EQ(CHOPminiBirdWord(rec, 0), r.want);
    }
    offline("posname 'a b c d e' rotname ''");
    EXPECT_EQ(names(node("mb")->getClip()), (std::vector<std::string>{"a", "b", "c"}));
    run("opparm mb posname 'geo1:t[xyz]' rotname 'r[ab]'");
    EXPECT_EQ(names(cook("mb", 0)),
              (std::vector<std::string>{"geo1:tx", "geo1:ty", "geo1:tz", "ra", "rb"}));
    run("opparm mb rate 0");
    cook("mb", 0);
    EXPECT_NE(errors("mb").find("Sample rate is zero."), std::string::npos);
}

TEST_F(CHOP_MiniBirdTest, HemisphereAndWholeTurns)
{
    offline();
    // The first record sets what the next ones are compared with.
    take(words(4096, 1638, 2458));
    EXPECT_EQ(bird()->getSign(), 1);
    // Components 1 and 2 change sides: the sign flips (state 1).
    const CL_Clip *c = take(words(4096, -1638, -2458));
    EXPECT_EQ(bird()->getSign(), -1);
    EXPECT_EQ(bird()->getHemisphereState(), 1);
    EXPECT_FLOAT_EQ(value(c, "geo1:tx"), -4 * 4096 * UNIT);
    EXPECT_FLOAT_EQ(value(c, "geo1:ty"), 4 * 1638 * UNIT);
    // Components 0 and 2 change sides: another pair, ignored.
    take(words(-4096, -1638, 2458));
    EXPECT_EQ(bird()->getSign(), -1);
    EXPECT_EQ(bird()->getHemisphereState(), 1);
    // The same pair flips it back.
    take(words(-4096, 1638, -2458));
    EXPECT_EQ(bird()->getSign(), 1);

    // 179 then -179 degrees about x reads 181, then -179 + 360 again.
    const struct {
        float rx, want;
    } turns[] = {{179, 179}, {-179, 181}, {-170, 190}, {170, 170}};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.rx);
        c = take(words(4096, 1638, -2458, t.rx, 0, 0));
        EXPECT_NEAR(value(c, "geo1:rx"), t.want, 0.05f);
    }
}

TEST_F(CHOP_MiniBirdTest, CalibrationCorrectsAnAffineSpace)
{
    // The trigger is the first channel of the one input.
    run("opadd constant trig\nopparm trig value0 0");
    offline();
    run("opwire trig -0 mb");
    // Grid point g (-1, 0, 1 on each axis) is measured at q (A g + c), q
    // the position unit of a word: every point is a whole word.
    const int A[3][3] = {{400, 40, 0}, {20, 360, 12}, {0, -8, 440}};
    const int C[3] = {1000, 800, 900};
    auto measured = [&](float gx, float gy, float gz) {
        int p[3];
        const float g[3] = {gx, gy, gz};
        for (int r = 0; r < 3; r++)
            p[r] = (int)std::lround(A[r][0] * g[0] + A[r][1] * g[1] + A[r][2] * g[2] + C[r]);
        return words(p[0], p[1], p[2]);
    };
    auto capture = [&](int rises) {
        run("opparm mb calibrate 1");
        for (int n = 0; n < rises; n++) {
            const int a = n % 3, b = n / 3 % 3, cc = n / 9 % 3;
            const std::vector<int> w = measured(a - 1.0f, b - 1.0f, cc - 1.0f);
            run("opparm trig value0 1");
            take(w);
            run("opparm trig value0 0");
            take(w);
        }
        std::ostringstream err;
        std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
        run("opparm mb calibrate 0");
        take(measured(0, 0, 0));
        std::cerr.rdbuf(old);
        return err.str();
    };
    EXPECT_EQ(capture(26), "NOT Calibrated: Calibration not Complete\n");
    EXPECT_FALSE(bird()->isCalibrated());
    // A 28th rise is ignored: the 27 points are those of the grid. Storing
    // it as the next point would write past the 27-entry table.
    EXPECT_EQ(capture(28), "Calibration accepted.\n");
    ASSERT_TRUE(bird()->isCalibrated());
    EXPECT_EQ(bird()->getPointCount(), 27);
    EXPECT_FLOAT_EQ(bird()->getPoint(26)[0], 4 * (400 + 40 + 1000) * UNIT);

    const float ideal[][3] = {{0, 0, 0},   {1, 1, 1},      {-1, 0, 1},    {0.5f, -0.25f, 0.75f},
                              {1, -1, -1}, {-0.5f, 0.5f, 0}, {0.25f, 1, -1}};
    for (const auto &g : ideal) {
        SCOPED_TRACE(std::to_string(g[0]) + " " + std::to_string(g[1]) + " " +
                     std::to_string(g[2]));
        const CL_Clip *c = take(measured(g[0], g[1], g[2]));
        EXPECT_NEAR(value(c, "geo1:tx"), g[0], 1e-4);
        EXPECT_NEAR(value(c, "geo1:ty"), g[1], 1e-4);
        EXPECT_NEAR(value(c, "geo1:tz"), g[2], 1e-4);
    }
    // Without the calibration in use the position is the measured one.
    run("opparm mb usecalib 0");
    const CL_Clip *c = take(measured(1, 1, 1));
    EXPECT_FLOAT_EQ(value(c, "geo1:tx"), 4 * (400 + 40 + 1000) * UNIT);

    // Written to the preferences and read by a new node.
    ASSERT_TRUE(bird()->writePreferences());
    std::string text;
    ASSERT_TRUE(kvtest::readFile(dir.file("kelvo/minibird.pref"), text));
    EXPECT_EQ(text.substr(0, 10), "MINIB\n1\n1\n");
    EXPECT_NE(access(dir.file("kelvo/minibird.pref.new").c_str(), F_OK), 0);
    run("opadd minibird mb2");
    auto *other = dynamic_cast<CHOP_MiniBird *>(node("mb2"));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->isCalibrated());
    for (int i = 0; i < 27; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(other->getPoint(i)[k], bird()->getPoint(i)[k]);
    float p[3];
    const std::vector<int> w = measured(0.5f, -0.25f, 0.75f);
    for (int k = 0; k < 3; k++)
        p[k] = (float)w[(size_t)(k == 0 ? 0 : (k == 1 ? 2 : 1))] * UNIT;
    other->correctPosition(p);
    EXPECT_NEAR(p[0], 0.5f, 1e-4);
    EXPECT_NEAR(p[1], -0.25f, 1e-4);
    EXPECT_NEAR(p[2], 0.75f, 1e-4);
    run("oprm mb2");
}

TEST_F(CHOP_MiniBirdTest, RotationReference)
{
    setRecord(words(4096, 1024, 1024, 20, 10, 0));
    const std::string tty = startSim();
    ASSERT_FALSE(tty.empty());
    run("opadd minibird mb\nopparm mb port other portname '" + tty + "'");
    ASSERT_NE(cookUntil([](const CL_Clip *c) { return value(c, "geo1:rx") > 19.0f; }), nullptr);
    bird()->setRotationReference(myTime);
    ASSERT_TRUE(bird()->hasReference());
    EXPECT_NEAR(bird()->getReferenceAngles()[0], -20 * 0.017453292f, 1e-3);
    EXPECT_NEAR(bird()->getReferenceAngles()[1], -10 * 0.017453292f, 1e-3);
    // The same orientation now reads as no rotation.
    setRecord(words(4096, 1024, 2048, 20, 10, 0));
    const CL_Clip *c =
        cookUntil([](const CL_Clip *c) { return value(c, "geo1:tz") > 4 * 1500 * UNIT; });
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(value(c, "geo1:rx"), 0.0f, 0.05f);
    EXPECT_NEAR(value(c, "geo1:ry"), 0.0f, 0.05f);
    // Not in use: reported as measured.
    run("opparm mb usecalib 0");
    setRecord(words(4096, 1024, 1024, 20, 10, 0));
    c = cookUntil([](const CL_Clip *c) { return value(c, "geo1:tz") < 4 * 1500 * UNIT; });
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(value(c, "geo1:rx"), 20.0f, 0.05f);
}

TEST_F(CHOP_MiniBirdTest, SavedEntriesAndPreferences)
{
    auto be = [](std::vector<float> v, std::vector<int> ints) {
        std::string s;
        auto put = [&](unsigned x) {
            for (int k = 3; k >= 0; k--)
                s += (char)(x >> (8 * k) & 0xFF);
        };
        for (int x : ints)
            put((unsigned)x);
        for (float f : v) {
            unsigned u;
            std::memcpy(&u, &f, 4);
            put(u);
        }
        return s;
    };
    std::string points;
    for (int i = 0; i < 81; i++)
        points += std::to_string(i) + " ";
    offline();
    const struct {
        const char *what;
        int binary;
        std::string body;
        int calibrated, reference;
        float p26x, ref0;
        bool error;
    } rows[] = {
        {"version 0", 0, "0", 0, 0, 0, 0, false},
        {"text calibration", 0, "1 1 " + points, 1, 0, 78, 0, false},
        {"binary reference", 1, be({0.5f, 0.25f, 0.125f}, {2, 0, 1}), 0, 1, 78, 0.5f, false},
        // A later version is read for the parts versions 1 and 2 hold.
        {"later version", 0, "3 0 1 0.75 0 0", 0, 1, 78, 0.75f, false},
        {"cut short", 0, "1 1 1 2 3", 0, 1, 78, 0.75f, true},
        {"not a number", 0, "2 0 1 nan 0 0", 0, 1, 78, 0.75f, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::istringstream in(r.body);
        std::ostringstream err;
        std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
        bird()->getErrorManager().clearErrors();
        bird()->loadEntry(in, r.binary, r.binary ? "bminib" : "minib", (long long)r.body.size(),
                          nullptr);
        std::cerr.rdbuf(old);
        EXPECT_EQ(bird()->isCalibrated(), r.calibrated);
        EXPECT_EQ(bird()->hasReference(), r.reference);
        EXPECT_EQ(bird()->getPoint(26)[0], r.p26x);
        EXPECT_EQ(bird()->getReferenceAngles()[0], r.ref0);
        EXPECT_EQ(errors("mb").empty(), !r.error) << errors("mb");
        if (std::string(r.what) == "later version") {
            EXPECT_EQ(err.str(), "");
        }
    }
    // Preference files: only the complete parts are taken.
    const struct {
        const char *what;
        std::string text;
        int calibrated, reference;
    } prefs[] = {
        {"points and reference", "MINIB 1 1 " + points + " 1 2 0.1 0.2 0.3", 1, 1},
        {"no reference", "MINIB 1 0 0", 0, 0},
        {"another word", "MINI 1 1 " + points, 0, 0},
        {"points cut short", "MINIB 1 1 1 2 3", 0, 0},
        {"a NaN point", "MINIB 1 1 nan " + points, 0, 0},
        {"bad rotation order", "MINIB 1 0 1 9 0 0 0", 0, 0},
    };
    for (const auto &p : prefs) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(kvtest::writeFile(dir.file("kelvo/minibird.pref"), p.text));
        run("opadd minibird fresh");
        auto *b = dynamic_cast<CHOP_MiniBird *>(node("fresh"));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isCalibrated(), p.calibrated);
        EXPECT_EQ(b->hasReference(), p.reference);
        run("oprm fresh");
    }
}

TEST_F(CHOP_MiniBirdTest, AnUnwritablePreferenceFileWarns)
{
    offline();
    // A folder where the file would go.
    ASSERT_EQ(mkdir(dir.file("kelvo/minibird.pref.new").c_str(), 0755), 0);
    EXPECT_FALSE(bird()->writePreferences());
    EXPECT_NE(errors("mb").find("minibird.pref"), std::string::npos);
}

// Write Calibration to Preferences pressed by a synth's command writes
// nothing: synth content writes only its scratch folder, and the file in
// the user's home would carry the synth's points into every later session.
// Pressed by the user, it writes the file.
TEST_F(CHOP_MiniBirdTest, ASynthCannotWriteThePreferenceFile)
{
    offline();
    const std::string pref = dir.file("kelvo/minibird.pref");
    CMD_Manager *cmd = director->getCommandManager();
    cmd->setTrustLevel(CMD_SYNTH);
    runErrors("opparm -c mb writecal");
    cmd->setTrustLevel(CMD_TRUSTED);
    std::string text;
    EXPECT_FALSE(kvtest::readFile(pref, text)) << text;
    run("opparm -c mb writecal");
    ASSERT_TRUE(kvtest::readFile(pref, text));
    EXPECT_EQ(text.compare(0, 5, "MINIB"), 0);
}

// A tracker is recorded under the common page's Record Mode "Auto" (its
// default), as every device operator is; Off records nothing.
TEST_F(CHOP_MiniBirdTest, AutoRecordModeRecordsTheTracker)
{
    offline();
    EXPECT_EQ(bird()->isRecording(), 1);
    run("opparm mb recordmode off");
    EXPECT_EQ(bird()->isRecording(), 0);
}

TEST_F(CHOP_MiniBirdTest, ParameterLayout)
{
    kvtest::expectChopLayout("minibird", {5, 4, 3, 4},
        {
            {"active", PRM_WORD_TOGGLE, 1, "1", ""},
            {"posname", PRM_WORD_STRING, 1, "geo1:t[xyz]", ""},
            {"rotname", PRM_WORD_STRING, 1, "geo1:r[xyz]", ""},
            {"posscale", PRM_WORD_FLOAT, 1, "1", ""},
            {"rotorder", PRM_WORD_MENU, 1, "0", "xyz;xzy;yxz;yzx;zxy;zyx"},
            {"calibrate", PRM_WORD_TOGGLE, 1, "0", ""},
            {"setrotate", PRM_WORD_BUTTON, 1, nullptr, ""},
            {"writecal", PRM_WORD_BUTTON, 1, nullptr, ""},
            {"usecalib", PRM_WORD_TOGGLE, 1, "1", ""},
            {"port", PRM_WORD_MENU, 1, "0", "serial1;serial2;serial3;serial4;other"},
            {"portname", PRM_WORD_STRING, 1, "/dev/ttyd5", ""},
            {"baudrate", PRM_WORD_MENU, 1, "2", "b2400;b4800;b9600;b19200;b38400;b57600;b115200"},
            {"rate", PRM_WORD_FLOAT, 1, "60", ""},
            {"left", PRM_WORD_MENU, 1, "0", nullptr},
            {"right", PRM_WORD_MENU, 1, "0", nullptr},
            {"defval", PRM_WORD_FLOAT, 1, "0", ""},
        });
}

} // namespace
