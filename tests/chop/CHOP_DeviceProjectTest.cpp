// The device operators in a project as a synth brings them: a .kvn whose
// script adds, sets and wires a Mouse, a Keyboard, a Joystick and a Tablet
// loads through the director, every node cooks, and the mouse drives
// /obj/geo1's translation through its exported channels; a .kvn of the
// serial devices (FifthGlove, Mini Bird, Puppet) on simulated devices
// loads and cooks at two frames.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_Joystick.h"
#include "input/UT_Tablet.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Env.h"
#include "tests/op/OpProjectWriter.h"

namespace {

class CHOP_DeviceProjectTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        if (myListedDevices)
            UTunsetEnv("KELVO_SERIAL_DEVICES");
        UTgetInputEvents()->setScreenSize(1, 1);
        for (pid_t p : mySims) {
            kill(p, SIGTERM);
            waitpid(p, nullptr, 0);
        }
        ChopOpFixture::TearDown();
    }
    // Starts tests/chop/<script> with its name file, log and data file;
    // the name of its terminal end.
    std::string startSim(const std::string &script, const std::string &data)
    {
        const std::string path = kvtest::sourceDir() + "/tests/chop/" + script;
        const std::string name = dir.file(script + ".name"), log = dir.file(script + ".log"),
                          file = dir.file(script + ".data");
        EXPECT_TRUE(kvtest::writeFile(file, data));
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/python3", "python3", path.c_str(), name.c_str(), log.c_str(),
                  file.c_str(), (char *)nullptr);
            _exit(127);
        }
        mySims.push_back(pid);
        std::string tty;
        for (int i = 0; i < 500 && tty.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kvtest::readFile(name, tty);
        }
        return tty;
    }
    // A project may open only the serial devices the user listed: the
    // simulators' terminals are listed for the test's length.
    void listDevices(const std::string &list)
    {
        ASSERT_EQ(UTgetEnv("KELVO_SERIAL_DEVICES"), nullptr);
        UTsetEnv("KELVO_SERIAL_DEVICES", list.c_str());
        myListedDevices = true;
    }
    std::vector<pid_t> mySims;
    bool myListedDevices = false;
};

TEST_F(CHOP_DeviceProjectTest, ProjectLoadsCooksAndExports)
{
    // No devices on the test machine: the null backends.
    UTsetJoystickBackend(UTmakeNullJoystickBackend());
    UTsetTabletBackend(UTmakeNullTabletBackend());
    const std::string path = dir.file("devices.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{"obj/geo1.init", "type = geo\n"},
             {".start", "opcf /ch/ch1\n"
                        "opadd mouse mouse1\n"
                        "opparm mouse1 posxname geo1:tx posyname geo1:ty lbuttonname lb\n"
                        "opadd keyboard keyboard1\n"
                        "opparm keyboard1 number 3 channeltype toggle\n"
                        "opadd joystick joystick1\n"
                        "opadd tablet tablet1\n"
                        "opparm tablet1 pressure pr\n"
                        "opadd merge merge1\n"
                        "opwire keyboard1 -0 merge1\n"
                        "opwire tablet1 -1 merge1\n"
                        "opset -o on mouse1\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    OP_Node *geo = director->findNode("/obj/geo1");
    ASSERT_NE(geo, nullptr) << err.str() << out.str();
    for (const char *name : {"mouse1", "keyboard1", "joystick1", "tablet1", "merge1"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(node(name), nullptr) << err.str();
        EXPECT_NE(cook(name), nullptr) << errors(name);
    }
    EXPECT_EQ(names(cook("merge1")),
              (std::vector<std::string>{"k1", "k2", "k3", "tx", "ty", "pr"}));
    EXPECT_NE(errors("joystick1").find("No joysticks were found"), std::string::npos);

    // The pointer moves: the exported channels drive the object.
    UTgetInputEvents()->setScreenSize(1600, 1200);
    UI_HubRecord r = {};
    r.x = 1200;
    r.y = 200;
    UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    UTgetInputEvents()->dispatch(&r, UT_INPUT_POINTER);
    cook("mouse1", 0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 0.5f);
    // A key toggles its channel.
    r = {};
    r.kind = 2;
    r.flags = UT_INPUT_KEY_DOWN;
    UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    EXPECT_EQ(samples(cook("merge1"), "k1"), std::vector<float>{1.0f});
}

TEST_F(CHOP_DeviceProjectTest, SerialDevicesLoadAndCookAtTwoFrames)
{
    const std::string glove = startSim("glove_sim.py", "0 255 0 0 0 255 128");
    const std::string bird =
        startSim("minibird_sim.py", "16384 8192 4096 32764 0 0 0 32764 0 0 0 32764");
    const std::string puppet = startSim("kinetra_sim.py", "22.5 0 0 0");
    ASSERT_FALSE(glove.empty() || bird.empty() || puppet.empty());
    listDevices(glove + ":" + bird + ":" + puppet);
    const std::string path = dir.file("serial.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << optest::writeArchive(
            {{".start", "opcf /ch/ch1\n"
                        "opadd fglove glove1\n"
                        "opparm glove1 port other portname '" + glove + "'\n"
                        "opadd minibird bird1\n"
                        "opparm bird1 port other portname '" + bird + "' posname 'p[xyz]' rotname ''\n"
                        "opadd puppet puppet1\n"
                        "opparm puppet1 port other portname '" + puppet + "' baudrate b38400\n"
                        "opadd merge merge1\n"
                        "opwire glove1 -0 merge1\n"
                        "opwire bird1 -1 merge1\n"}});
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    for (const char *name : {"glove1", "bird1", "puppet1", "merge1"})
        ASSERT_NE(node(name), nullptr) << name << err.str();
    // The devices answer from their threads; frame 1, then frame 2 once
    // every channel came (a tracker too slow for its 40 ms identification
    // on a busy machine is asked again).
    auto ready = [&](const CL_Clip *c) {
        const CL_Track *f1 = c ? c->getTrack("finger1") : nullptr;
        const CL_Track *px = c ? c->getTrack("px") : nullptr;
        return f1 && px && (*f1)(0) != 0.0f && (*px)(0) != 0.0f;
    };
    float t = 0;
    const CL_Clip *merged = cook("merge1", t);
    for (int i = 0; i < 500 && !ready(merged); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (errors("bird1").find("Could not connect") != std::string::npos) {
            run("opparm bird1 active 0");
            cook("bird1", t);
            run("opparm bird1 active 1");
        }
        t += 1.0f / 30.0f;
        merged = cook("merge1", t);
    }
    ASSERT_TRUE(ready(merged)) << errors("glove1") << errors("bird1");
    merged = cook("merge1", t + 1.0f / 30.0f);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(names(merged), (std::vector<std::string>{"pitch", "roll", "thumb", "finger1",
                                                      "finger2", "finger3", "finger4", "px",
                                                      "py", "pz"}));
    EXPECT_FLOAT_EQ(samples(merged, "finger1")[0], 90.00000762939453f);
    EXPECT_FLOAT_EQ(samples(merged, "px")[0], 16384 * 0.000030518509f);
    EXPECT_FLOAT_EQ(samples(merged, "py")[0], 4096 * 0.000030518509f);
    EXPECT_FLOAT_EQ(samples(merged, "pz")[0], 8192 * 0.000030518509f);
    // The puppet cooks at both frames (its connection climbs from 9600
    // bits/s and takes seconds; meanwhile it says so).
    for (float at : {t, t + 1.0f / 30.0f}) {
        EXPECT_NE(cook("puppet1", at), nullptr);
        const std::string e = errors("puppet1");
        EXPECT_TRUE(e.empty() || e.find("Could not connect") != std::string::npos ||
                    e.find("Kinetra Version") != std::string::npos)
            << e;
    }
}

} // namespace
