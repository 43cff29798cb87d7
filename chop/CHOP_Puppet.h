// The Puppet operator: the joint angles of a Kinetra armature on a serial
// line as channels, two per joint ("1a", "1b", "2a", ...), in degrees, at
// the report rate the user picks. A device thread of the node speaks the
// protocol (CHOP_KinetraLink) with all its waits: it connects from 9600
// bits/s upward, initialises the device, follows the port, speed, turn
// counting, report rate, Active and the player's transport as the cooks
// post them, and keeps the newest angles (polled while stopped, every
// streamed packet while playing). The cook posts its settings, takes what
// the thread has and never waits for the device.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Interactive.h"
#include "chop/CHOP_Kinetra.h"
#include "prm/PRM_Template.h"
#include "util/UT_String.h"
#include "util/UT_Thread.h"

PRM_Template *CHOPgetPuppetTemplates();

class CHOP_PuppetState : public CHOP_State {
public:
    explicit CHOP_PuppetState(const char *name) : CHOP_State(name, -1) {}
    int load(std::istream &is, int binary, int version) override;
    float lastValue = 0;
};

// What the cook asks of the device thread.
struct CHOP_PuppetRequest {
    std::string portName;
    int baudIndex = 2;
    int cycles = 0;
    int rateIndex = 6;
    int active = 1;
    int playing = 0;
    int resets = 0; // grows by one per Reset Puppet
};

// What the device thread found.
struct CHOP_PuppetReport {
    int status = 0;
    std::string versionText;
    int jointCount = 0;
    // The newest angles and how many polled samples came so far.
    std::vector<float> newest;
    unsigned long samples = 0;
    // Streamed frames not yet cooked, oldest first (at most MOST_FRAMES).
    std::deque<std::vector<float>> streamed;
};

class CHOP_Puppet : public CHOP_Interactive {
public:
    CHOP_Puppet(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Puppet() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    // The saved slice states are the sections "ts.pup" and "bts.pup".
    const char *getStateEntryName() const override { return ".pup"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int getSliceMode() override;
    float getSliceRate() override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;

    void grabZero();
    // Writes the zero table to the preferences file; 0 (with a warning)
    // when it cannot be written.
    int writePreferences();
    int readPreferences();
    void resetPuppet();
    // The port, its name or its speed changed: the port is checked again.
    void portChanged();

    // The preferences file.
    static std::string preferencesPath();
    int isConfigured() const { return myConfigured; }
    const std::vector<float> &getZeroTable() const { return myZero; }
    // The thread's report (a copy).
    CHOP_PuppetReport getReport();

    static constexpr int MOST_FRAMES = 1024;
    // Joints a preferences file may give.
    static constexpr int MOST_JOINTS = 255;

private:
    void postRequest(const OP_Context &ctx);
    void deviceLoop();

    // --- Device thread only.
    void checkPort(const CHOP_PuppetRequest &r);
    void connect(const CHOP_PuppetRequest &r);
    int initDevice(const CHOP_PuppetRequest &r);
    void tearDown();
    void openDevice(int playing);
    void closeDevice();
    void publish();

    int myBase = -1;
    CHOP_KinetraLink myLink;
    std::string myPortName;
    int myPortNamed = 0;
    int myStreaming = 0;
    int myRateSent = 0;
    int myPrevActive = 0;
    int myPrevPlaying = 0;
    int myResetsDone = 0;
    std::vector<float> myValues;

    // --- Shared with the device thread (under myLock).
    std::mutex myLock;
    CHOP_PuppetRequest myRequest;
    int myHasRequest = 0;
    CHOP_PuppetReport myReport;
    std::atomic<int> myStop{0};
    UT_SystemThread myThread{UT_THREAD_ONCE};

    // --- Cook side.
    unsigned long mySamplesCooked = 0;
    int myConfigured = 0;
    int myZeroActive = 0;
    std::vector<float> myZero;
    int myResets = 0;
    int myJointCount = 0;
    std::vector<float> myFrame;
    // Kept between cooks so that a warm cook makes no text or list.
    UT_String myPortText;
    CHOP_DeviceChoice myDevice; // the device named, as checked
    std::string myVersion;
    std::deque<std::vector<float>> myFramesTaken;
};
