// The FifthGlove operator: a five-finger data glove on a serial line as
// seven one-sample channels (pitch, roll, thumb, finger1..finger4). A
// device thread of the node speaks the glove's byte protocol: the "A"/"U"
// handshake, the "G" information block beginning "BR", and nine-byte
// records (0x80, thumb, four fingers, pitch, roll, an exclusive-or
// checksum) each asked for with "C". The cook posts the port and Active,
// takes the newest checked record and never waits for the glove: a cook
// that read the line itself would wait out the read every frame while a
// glove is slow or silent, stalling playback, so records that arrive
// between two cooks are passed over for the newest. A record
// becomes channel values through the calibration extremes (recorded while
// Calibrate is on), the scales and the hand's orientation.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_String.h"
#include "util/UT_Thread.h"

class CL_Track;
class UT_SerialPort;

PRM_Template *CHOPgetFifthGloveTemplates();

// Calibration order of the seven values.
enum CHOP_GloveValue {
    CHOP_GLOVE_PITCH = 0, CHOP_GLOVE_ROLL = 1, CHOP_GLOVE_THUMB = 2, CHOP_GLOVE_FINGER1 = 3,
    CHOP_GLOVE_FINGER4 = 6, CHOP_GLOVE_VALUES = 7
};
static_assert(CHOP_GLOVE_VALUES == 7, "seven glove values");

// A glove record's raw values in calibration order; 0 when its checksum
// is off.
int CHOPgloveRecordValues(const unsigned char record[9], float raw[CHOP_GLOVE_VALUES]);

// The wait for the glove's "U" after the command "A": read gives the next
// byte (1), none (0) or asks the wait to stop (-1); pause runs after a read
// that gave none. Answers the number of bytes read or tried.
int CHOPgloveWaitForU(const std::function<int(char &)> &read,
                      const std::function<void()> &pause);

class CHOP_FifthGlove : public CHOP_Node {
public:
    CHOP_FifthGlove(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_FifthGlove() override;

    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // Records the extremes of the raw values (calibration order).
    void updateCalibration(const float raw[CHOP_GLOVE_VALUES]);
    // The channel values of raw values (calibration order) into out in
    // channel order (pitch, roll, thumb, finger1..finger4).
    void toChannels(const float raw[CHOP_GLOVE_VALUES], float time, float out[7]);
    float getMinimum(int i) const { return myMin[i]; }
    float getMaximum(int i) const { return myMax[i]; }
    int isCalibrating() const { return myCalibrating; }

private:
    void buildTracks(float time);
    void deviceLoop();
    int connect();
    int readRecord(unsigned char *buffer, int length, unsigned char marker);
    int sendCommand(char c);

    int myBase = -1;
    CL_Track *myTracks[7] = {};
    int myCalibrating = 0;
    float myMin[CHOP_GLOVE_VALUES];
    float myMax[CHOP_GLOVE_VALUES];

    // --- Shared with the device thread (under myLock).
    std::mutex myLock;
    std::string myWantedPort;
    float myWantedRate = 60;
    int myWantActive = 0;
    int myHasRequest = 0;
    int myConnectFailed = 0;
    unsigned long myHandshakeFailures = 0;
    unsigned long myRecords = 0;
    unsigned char myRecord[9] = {};
    std::atomic<int> myStop{0};
    UT_SystemThread myThread{UT_THREAD_ONCE};

    // --- Device thread only.
    std::unique_ptr<UT_SerialPort> myPort;
    std::string myPortName;
    int myConnected = 0;
    CHOP_RecordPacer myPacer;

    // --- Cook side.
    unsigned long myRecordsCooked = 0;
    unsigned long myHandshakeFailuresCooked = 0;
    // Kept between cooks so that a warm cook makes no text or list.
    UT_String myNames[7];
    UT_String myPortText;
    CHOP_DeviceChoice myDevice; // the device named, as checked
    std::vector<CL_Track *> myOrder;
    // The channel values of the last record, in channel order.
    float myValues[7] = {};
};
