// The devices a synth may name for the serial device operators: only
// character devices the user listed in KELVO_SERIAL_DEVICES, never an
// unlisted terminal, a file, a FIFO or another device node; and a tracker
// node whose port name came from a synth refuses a terminal with a node
// error and writes nothing into it. The record pacing of the device
// threads.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "chop/CHOP_DeviceAccess.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Context.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

namespace {

// A pseudo terminal: the master end stays with the test.
struct Pty {
    int master = -1;
    std::string name;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const char *n = ptsname(master);
        name = n ? n : "";
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty()
    {
        if (master >= 0)
            close(master);
    }
    // Whatever reached the terminal so far.
    std::string heard()
    {
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = read(master, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        return out;
    }
};

class CHOP_DeviceAccessTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        const char *old = UTgetEnv("KELVO_SERIAL_DEVICES");
        myHad = old != nullptr;
        mySaved = old ? old : "";
        kvtest::ChopOpFixture::SetUp();
    }
    void TearDown() override
    {
        runErrors("oprm dev");
        kvtest::ChopOpFixture::TearDown();
        if (myHad)
            UTsetEnv("KELVO_SERIAL_DEVICES", mySaved.c_str());
        else
            UTunsetEnv("KELVO_SERIAL_DEVICES");
    }
    bool myHad = false;
    std::string mySaved;
};

std::string realOf(const std::string &p)
{
    char buf[4096];
    return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

} // namespace

TEST_F(CHOP_DeviceAccessTest, OnlyListedCharacterDevicesAtSynthTrust)
{
    Pty listed, other;
    ASSERT_FALSE(listed.name.empty());
    ASSERT_FALSE(other.name.empty());
    const std::string file = dir.file("data.bin");
    ASSERT_TRUE(kvtest::writeFile(file, "x"));
    const std::string unlistedFile = dir.file("other.bin");
    ASSERT_TRUE(kvtest::writeFile(unlistedFile, "x"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string toListed = dir.file("to-listed");
    const std::string toOther = dir.file("to-other");
    ASSERT_EQ(symlink(listed.name.c_str(), toListed.c_str()), 0);
    ASSERT_EQ(symlink(other.name.c_str(), toOther.c_str()), 0);
    const std::string namedLink = dir.file("named-link");
    ASSERT_EQ(symlink(listed.name.c_str(), namedLink.c_str()), 0);
    // The user's list: one terminal, a link to it under its own name, a
    // file and a FIFO by mistake, a folder and a pattern.
    UTsetEnv("KELVO_SERIAL_DEVICES", (listed.name + ":" + namedLink + ":" + file + ":" + fifo +
                                      ":" + dir.path() + "::/dev/nul*:relative")
                                         .c_str());
    struct Case {
        std::string name;
        bool synth;
        bool allowed;
        std::string path;   // what opens, when allowed
        std::string reason; // the end of the refusal
    } cases[] = {
        {listed.name, true, true, realOf(listed.name), ""},
        {namedLink, true, true, realOf(listed.name), ""},
        // A link the user did not list is refused by its name, even to a
        // listed device: nothing is resolved for a name not written down.
        {toListed, true, false, "", "not among the devices the user configured "
                                    "(KELVO_SERIAL_DEVICES)"},
        {"/dev/null", true, true, "/dev/null", ""},
        {other.name, true, false, "", "not among the devices the user configured "
                                      "(KELVO_SERIAL_DEVICES)"},
        {toOther, true, false, "", "not among the devices the user configured "
                                   "(KELVO_SERIAL_DEVICES)"},
        {"/dev/tty", true, false, "", "not among the devices the user configured "
                                      "(KELVO_SERIAL_DEVICES)"},
        {"/dev/zero", true, false, "", "not among the devices the user configured "
                                       "(KELVO_SERIAL_DEVICES)"},
        // Names the user listed (as given or by pattern) keep the precise
        // reason; any other name gets the one refusal, whether something
        // is there or not, so that synth content learns nothing of which
        // paths exist on the machine.
        {file, true, false, "", "not a character device"},
        {fifo, true, false, "", "not a character device"},
        {dir.path(), true, false, "", "not a character device"},
        {"/dev/nul-missing", true, false, "", "no such device"},
        {unlistedFile, true, false, "", "not among the devices the user configured "
                                        "(KELVO_SERIAL_DEVICES)"},
        {dir.file("missing"), true, false, "", "not among the devices the user "
                                               "configured (KELVO_SERIAL_DEVICES)"},
        {"/etc/passwd", true, false, "", "not among the devices the user "
                                         "configured (KELVO_SERIAL_DEVICES)"},
        {"relative", true, false, "", "not a device path"},

        {listed.name + "\n", true, false, "", "not a device path"},
        {"", true, false, "", "no device named"},
        // The user's own names open as given.
        {other.name, false, true, other.name, ""},
        {file, false, true, file, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + (c.synth ? " (synth)" : " (trusted)"));
        std::string path = "unchanged", reason;
        const int ok = CHOPcheckDevicePath(c.name.c_str(), c.synth, &path, &reason);
        EXPECT_EQ(ok, c.allowed ? 1 : 0) << reason;
        if (c.allowed) {
            EXPECT_EQ(path, c.path);
        } else {
            EXPECT_EQ(reason, "Device " + c.name + " refused: " + c.reason);
            EXPECT_EQ(path, "unchanged");
        }
    }
    // A pattern of the list does not reach past its folder: a name with a
    // "." or ".." part is no device path, whether it leads to a file of the
    // machine, to nothing, or back to a device.
    UTsetEnv("KELVO_SERIAL_DEVICES", "/dev/*");
    for (const char *name : {"/dev/../etc/passwd", "/dev/../kv-missing-file", "/dev/./null",
                             "/dev/null/."}) {
        SCOPED_TRACE(name);
        std::string reason;
        EXPECT_EQ(CHOPcheckDevicePath(name, true, nullptr, &reason), 0);
        EXPECT_EQ(reason, std::string("Device ") + name + " refused: not a device path");
    }
    // With no list every path a synth names is refused alike (nothing is
    // looked at), existing or not, device or not.
    const std::string unlisted = "not among the devices the user configured "
                                 "(KELVO_SERIAL_DEVICES)";
    for (const char *list : {(const char *)nullptr, "", "relative:dev"}) {
        SCOPED_TRACE(list ? list : "unset");
        if (list)
            UTsetEnv("KELVO_SERIAL_DEVICES", list);
        else
            UTunsetEnv("KELVO_SERIAL_DEVICES");
        for (const std::string &name :
             {listed.name, std::string("/dev/null"), file, dir.file("missing")}) {
            SCOPED_TRACE(name);
            std::string reason;
            EXPECT_EQ(CHOPcheckDevicePath(name.c_str(), true, nullptr, &reason), 0);
            EXPECT_EQ(reason, "Device " + name + " refused: " + unlisted);
        }
    }
}

// A synth's tracker, glove and puppet device name a terminal the user did
// not list: the node reports it and the terminal hears nothing; the same
// names typed by the user (trusted) are opened.
TEST_F(CHOP_DeviceAccessTest, ASynthsDeviceNodeNeverReachesATerminal)
{
    UTunsetEnv("KELVO_SERIAL_DEVICES");
    // A Port value below the menu also takes the Port Name text, so the
    // text's trust counts there as it does for Other Port.
    struct Case {
        const char *type, *port;
    } cases[] = {{"minibird", "other"}, {"fglove", "other"}, {"puppet", "other"},
                 {"minibird", "-1"},    {"fglove", "-1"},    {"puppet", "-1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " port " + c.port);
        Pty tty;
        ASSERT_FALSE(tty.name.empty());
        run(std::string("opadd ") + c.type + " dev");
        {
            CMD_Manager *m = director->getCommandManager();
            CMD_TrustScope trust(*m, CMD_SYNTH);
            run(std::string("opparm dev port ") + c.port + " portname '" + tty.name + "'");
        }
        EXPECT_EQ(node("dev")->evalInt("port", 0, 0.0f),
                  std::string(c.port) == "other" ? 4 : -1);
        float t = 0;
        std::string errs;
        if (std::string(c.type) == "puppet") {
            // The puppet device talks to its device in sliced cooks.
            cookSlicedTracks("dev", 30, 0.0f);
            errs = errors("dev");
        }
        for (int i = 0; i < 30 && errs.empty(); i++) {
            t += 1.0f / 60.0f;
            cook("dev", t);
            errs = errors("dev");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The device threads had time to open what they were given.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_NE(errs.find("Device " + tty.name +
                            " refused: not among the devices the user configured"),
                  std::string::npos)
            << errs;
        EXPECT_EQ(tty.heard(), "");
        runErrors("oprm dev");
    }
    // Listed, the same terminal is the tracker's: it is asked to identify
    // itself.
    Pty tty;
    UTsetEnv("KELVO_SERIAL_DEVICES", tty.name.c_str());
    run("opadd minibird dev");
    {
        CMD_TrustScope trust(*director->getCommandManager(), CMD_SYNTH);
        run("opparm dev port other portname '" + tty.name + "'");
    }
    std::string heard;
    float t = 0;
    for (int i = 0; i < 200 && heard.empty(); i++) {
        t += 1.0f / 60.0f;
        cook("dev", t);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        heard = tty.heard();
    }
    EXPECT_EQ(heard.substr(0, 1), "Z");
    EXPECT_EQ(errors("dev").find("refused"), std::string::npos) << errors("dev");
}

// The three serial device operators share one Port menu and one table of
// its devices. The four Serial Port entries open the machine's first four
// serial lines by their Linux names, /dev/ttyS0 .. /dev/ttyS3: the
// /dev/ttyd1 .. /dev/ttyd4 names of the operators' own table do not exist
// on Linux. Other Port takes the Port Name text, whose trust then counts.
TEST_F(CHOP_DeviceAccessTest, ThePortMenuNamesTheSameDevicesForEveryOperator)
{
    struct Entry {
        const char *token, *label, *device;
    };
    const Entry entries[] = {
        {"serial1", "Serial Port 1", "/dev/ttyS0"},
        {"serial2", "Serial Port 2", "/dev/ttyS1"},
        {"serial3", "Serial Port 3", "/dev/ttyS2"},
        {"serial4", "Serial Port 4", "/dev/ttyS3"},
        {"other", "Other Port", nullptr},
    };
    for (const char *type : {"fglove", "puppet", "minibird"}) {
        SCOPED_TRACE(type);
        run(std::string("opadd ") + type + " dev");
        {
            CMD_TrustScope trust(*director->getCommandManager(), CMD_SYNTH);
            run("opparm dev portname /tmp/typed");
        }
        CHOP_Node *n = node("dev");
        ASSERT_NE(n, nullptr);
        const int port = n->getParmList()->getParmIndex("port");
        const int portName = n->getParmList()->getParmIndex("portname");
        ASSERT_GE(port, 0);
        ASSERT_GE(portName, 0);
        const PRM_Name *items =
            n->getParmList()->getParmPtr(port)->getTemplate()->getChoiceListPtr()->getItems();
        const OP_Context ctx(0);
        for (int i = 0; i < 5; i++) {
            const Entry &e = entries[i];
            SCOPED_TRACE(e.token);
            ASSERT_NE(items[i].getToken(), nullptr);
            EXPECT_STREQ(items[i].getToken(), e.token);
            EXPECT_STREQ(items[i].getLabel(), e.label);
            UT_String text;
            bool synth = true;
            const char *got = CHOPserialPortName(*n, i, portName, 0, ctx, text, &synth);
            EXPECT_STREQ(got, e.device ? e.device : "/tmp/typed");
            // The synth's Port Name text only counts when it is the name.
            EXPECT_EQ(synth, e.device == nullptr);
        }
        EXPECT_EQ(items[5].getToken(), nullptr);
        // Beyond the menu, either side, the typed name is the device.
        for (int i : {-1, 5}) {
            UT_String text;
            bool synth = false;
            EXPECT_STREQ(CHOPserialPortName(*n, i, portName, 0, ctx, text, &synth),
                         "/tmp/typed");
            EXPECT_TRUE(synth);
        }
        run("oprm dev");
    }
}

// The device threads ask for records at the operator's record rate.
TEST(CHOP_RecordPacerTest, RequestsFollowTheRecordRate)
{
    struct Case {
        double rate;
        double interval;
    } cases[] = {{60, 1.0 / 60}, {120, 1.0 / 120}, {0, 1.0 / 60},
                 {-5, 1.0 / 60}, {1e9, 1.0 / 1000}, {0.01, 1.0},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0 / 60},
                 {std::numeric_limits<double>::infinity(), 1.0 / 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_DOUBLE_EQ(CHOP_RecordPacer::intervalFor(c.rate), c.interval);
    }
    // Against a device that answers at once, 30 requests at 200 a second
    // take at least 29 intervals.
    CHOP_RecordPacer pacer;
    std::atomic<int> stop{0};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; i++)
        pacer.waitTurn(200, stop);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(145));
    // A stop request ends the wait at once.
    stop = 1;
    const auto t1 = std::chrono::steady_clock::now();
    pacer.waitTurn(0.01, stop);
    pacer.waitTurn(0.01, stop);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(500));
}
