// Warm cooks of the serial device operators (FifthGlove, Mini Bird,
// Puppet) make no heap calls on the cooking thread while a simulated
// device answers. The device threads keep running meanwhile; only the
// cooking thread is counted.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ch/CH_Manager.h"
#include "input/UT_InputEvents.h"
#include "util/UT_ErrorManager.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/support/KvAllocCounter.h"

namespace {

class CHOP_DeviceAllocTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        runErrors("oprm dev");
        if (mySim > 0) {
            kill(mySim, SIGTERM);
            waitpid(mySim, nullptr, 0);
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        kvtest::ChopOpFixture::TearDown();
    }
    // Starts a simulator script of tests/chop with its name file, log and
    // data file; the name of its terminal end.
    std::string startSim(const std::string &script, const std::string &data)
    {
        const std::string path = kvtest::sourceDir() + "/tests/chop/" + script;
        const std::string name = dir.file(script + ".name"), log = dir.file(script + ".log"),
                          file = dir.file(script + ".data");
        EXPECT_TRUE(kvtest::writeFile(file, data));
        mySim = fork();
        if (mySim == 0) {
            execl("/usr/bin/python3", "python3", path.c_str(), name.c_str(), log.c_str(),
                  file.c_str(), (char *)nullptr);
            _exit(127);
        }
        std::string tty;
        for (int i = 0; i < 500 && tty.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kvtest::readFile(name, tty);
        }
        return tty;
    }
    // Cooks frame after frame (up to 10 s) until the first channel's last
    // sample differs from 0 (or settle frames when settle is set); then
    // counts the heap calls of one more cook.
    long warmCookCalls(int settle, bool retry = false)
    {
        CHOP_Node *n = node("dev");
        if (!n)
            return -1;
        CH_Manager *m = OPgetRootManager();
        int frame = 1;
        auto cookFrame = [&] {
            const float t = (frame - 1) / 30.0f;
            m->setEvaluateTime(t);
            director->getCommandManager()->setEvaluateTime(t);
            UTgetPlayState()->setFrame((float)frame);
            frame++;
            OP_Context ctx(t);
            return n->getCookedClip(&ctx);
        };
        for (int i = 0; i < 1000; i++) {
            const CL_Clip *c = cookFrame();
            const CL_Track *tr = c && c->getNumTracks() ? c->getTrack(0) : nullptr;
            const bool live = tr && tr->getLength() > 0 && (*tr)(tr->getLength() - 1) != 0.0f;
            if ((settle == 0 && live) || (settle > 0 && i >= settle))
                break;
            // A simulator held up past the tracker's 40 ms identification
            // by a busy machine is asked again.
            UT_String text;
            n->getErrorManager().getErrorMessages(text);
            if (settle == 0 && retry && text.buffer() &&
                strstr(text.buffer(), "Could not connect")) {
                n->setInt("active", 0, 0, 0);
                cookFrame();
                n->setInt("active", 1, 0, 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A few more, so that every kept text and list has its size.
        for (int i = 0; i < 5; i++) {
            cookFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return kvtest::threadHeapCalls(cookFrame);
    }

    // The heap calls of adding one message with a text and moving it to a
    // node's (emptied) error list.
    pid_t mySim = -1;
};

TEST_F(CHOP_DeviceAllocTest, WarmCooksWithADeviceAllocateNothing)
{
    OPgetRootManager()->setRange(0, 1000);
    OPgetRootManager()->setFramesPerSecond(30);
    const struct {
        const char *type, *script, *data, *parms;
    } rows[] = {
        {"fglove", "glove_sim.py", "0 200 0 0 0 128 128", ""},
        {"minibird", "minibird_sim.py", "16384 4096 8192 32764 0 0 0 32764 0 0 0 32764", ""},
        {"puppet", "kinetra_sim.py", "22.5 -45 0 0", "baudrate b38400 rate r120 timeslice 1"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.type);
        const std::string tty = startSim(r.script, r.data);
        ASSERT_FALSE(tty.empty());
        run(std::string("opadd ") + r.type + " dev\nopparm dev port other portname '" + tty +
            "' " + r.parms);
        const bool puppet = std::string(r.type) == "puppet";
        if (puppet)
            UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        // The Puppet shows the device's version as a message every cook:
        // the error manager reuses the record of the cook before.
        EXPECT_EQ(warmCookCalls(0, std::string(r.type) == "minibird"), 0);
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
        run("oprm dev");
        kill(mySim, SIGTERM);
        waitpid(mySim, nullptr, 0);
        mySim = -1;
    }
}

} // namespace
