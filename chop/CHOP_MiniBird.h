// The Mini Bird operator: a six-degree-of-freedom magnetic tracker on a
// serial line as up to three position and three rotation channels of one
// sample. A device thread of the node speaks the tracker's protocol ("Z",
// "O" 0x0F and its ten identification bytes, then one 24-byte record per
// "B") and keeps the newest record; the cook posts the port, the speed and
// Active, takes that record and never waits for the tracker. The cook
// corrects the position's sign between hemispheres and the angles' jumps
// by whole turns, captures a 27-point calibration on rises of its input's
// first channel, and corrects positions through a lattice built from that
// calibration; it can also take the current orientation as the rotation
// reference.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Node.h"
#include "math/UT_Matrix3.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"
#include "util/UT_Thread.h"

class CL_Track;
class GU_Detail;
class UT_SerialPort;

PRM_Template *CHOPgetMiniBirdTemplates();

enum {
    CHOP_BIRD_RECORD = 24,    // bytes of a record
    CHOP_BIRD_ID = 10,        // bytes of the identification
    CHOP_BIRD_POINTS = 27,    // calibration points
    CHOP_BIRD_GRID = 5        // lattice points along each axis
};
static_assert(CHOP_BIRD_POINTS == 3 * 3 * 3, "a 3 x 3 x 3 calibration grid");

// Word k (0..11) of a record: ((low & 0x7F) | high (signed) x 128) x 4 as
// a signed 16-bit value.
int CHOPminiBirdWord(const unsigned char *record, int k);
// Finds the first byte of a record (bit 7 set), reading one byte at a time
// through read (1 when a byte came, 0 when none, -1 to stop). A counter
// starts at 47: a read that yields nothing calls wait and takes 3; then the
// attempt is given up when the counter is below 0, and otherwise takes 1.
// 1 and the byte in *first when found, else 0.
int CHOPminiBirdSync(const std::function<int(unsigned char &)> &read,
                     const std::function<void()> &wait, unsigned char *first);

// The 5 x 5 x 5 lattice (i fastest, then j, then k) that a calibration's
// 27 points (captured in the order 9c + 3b + a) stand for.
void CHOPminiBirdLattice(const float points[CHOP_BIRD_POINTS][3],
                         float grid[CHOP_BIRD_GRID * CHOP_BIRD_GRID * CHOP_BIRD_GRID][3]);

class CHOP_MiniBird : public CHOP_Node {
public:
    CHOP_MiniBird(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_MiniBird() override;

    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;
    // Under Record Mode "Auto" the tracker is recorded.
    int isAutoRecording() const override { return 1; }

    // Turns one record into the channels of the tracks the last cook made:
    // the hemisphere and turn corrections, the calibration step, the
    // correction and the rotation reference.
    void takeRecord(const unsigned char record[CHOP_BIRD_RECORD], float time);
    // Set Rotation Reference: one cook at time takes the newest orientation
    // as the reference.
    void setRotationReference(float time);
    // Writes the calibration and the reference to the preferences file; 0
    // (with a warning) when it cannot be written.
    int writePreferences();
    int readPreferences();
    static std::string preferencesPath();

    int isCalibrated() const { return myCalibrated; }
    int getPointCount() const { return myPointCount; }
    int getSign() const { return mySign; }
    int getHemisphereState() const { return myHemisphere; }
    int hasReference() const { return myReferenceSet; }
    const float *getReferenceAngles() const { return myReferenceAngles; }
    const float *getPoint(int i) const { return myPoints[i]; }
    // The corrected position (ideal grid units) of a measured one.
    void correctPosition(float p[3]);

private:
    void buildTracks(float time);
    void calibrationStep(float p[3], float time);
    void capturePoint(const float p[3], float time);
    void buildLattice();
    void rebuildReference();

    // Device thread.
    void deviceLoop();
    int connect(const std::string &name, int baudIndex);
    int readRecord(unsigned char *record);

    int myBase = -1;
    int myStoredActive = 0;
    int myStoredBaud = 0;
    CHOP_DeviceChoice myDevice; // the device named, as checked
    float myPrevPos[3] = {0, 0, 0};
    float myPrevAngles[3] = {0, 0, 0};
    int myFirstSample = 0;
    int mySign = 1;
    int myHemisphere = 0;
    int myCalibrationState = 0;
    int myPointCount = 0;
    int myCalibrated = 0;
    float myPoints[CHOP_BIRD_POINTS][3] = {};
    std::unique_ptr<GU_Detail> myMeasured, myIdeal, myWork;
    int myReferenceOrder = 0;
    int myReferenceSet = 0;
    float myReferenceAngles[3] = {0, 0, 0};
    UT_Matrix3 myReference;
    int mySettingReference = 0;
    UT_PatternList myPositionNames{10};
    UT_PatternList myRotationNames{10};
    CL_Track *myPosTracks[3] = {};
    CL_Track *myRotTracks[3] = {};
    int myPosCount = 0, myRotCount = 0;
    // Kept between cooks so that a warm cook makes no text or list.
    UT_String myText, myPosText, myRotText;
    std::vector<CL_Track *> myOrder;

    // --- Shared with the device thread (under myLock).
    std::mutex myLock;
    std::string myWantedPort;
    int myWantedBaud = 0;
    float myWantedRate = 60;
    int myWantActive = 0;
    unsigned long myGeneration = 0;     // grows by one per reconnect asked
    unsigned long myConnections = 0;    // grows by one per connection made
    int myConnectFailed = 0;
    unsigned long myRecords = 0;
    unsigned char myRecord[CHOP_BIRD_RECORD] = {};
    std::atomic<int> myStop{0};
    UT_SystemThread myThread{UT_THREAD_ONCE};

    // --- Device thread only.
    std::unique_ptr<UT_SerialPort> myPort;
    unsigned long myThreadGeneration = 0;
    CHOP_RecordPacer myPacer;

    // --- Cook side.
    unsigned long myRecordsCooked = 0;
    unsigned long myConnectionsSeen = 0;
};
