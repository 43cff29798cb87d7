/*
 * Reads a position and orientation tracker on a serial port and gives its newest reading as
 * channels of one sample. deviceLoop runs on its own thread, opens the port, asks for records and
 * keeps the latest one, while cookMyChop leaves the port alone and trades requests and results
 * with the thread under myLock. A raised myGeneration asks the thread to reconnect; the counters
 * myRecords and myConnections tell the cook what is new. takeRecord then decodes the record,
 * applies the rotation reference, undoes jumps and corrects the position with a lattice built from
 * 27 measured points. Points and reference angles are loaded or saved, and the lattice and matrix
 * are rebuilt from them.
 */
#include "chop/CHOP_MiniBird.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Preferences.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "gu/GU_Detail.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_Time.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_SerialPort.h"

namespace {

// Distances of the own parameters from "active".
enum BirdParm {
    // CHOPgetMiniBirdTemplates has to list the parameters in this same order, since each value is
    // added to the index of "active" to find its parameter. MB_RATE to MB_DEFVAL are the shared
    // channel page that is appended last.
    MB_ACTIVE = 0, MB_POSNAME = 1, MB_ROTNAME = 2, MB_POSSCALE = 3, MB_ROTORDER = 4,
    MB_CALIBRATE = 5, MB_SETROTATE = 6, MB_WRITECAL = 7, MB_USECALIB = 8, MB_PORT = 9,
    MB_PORTNAME = 10, MB_BAUD = 11, MB_RATE = 12, MB_LEFT = 13, MB_RIGHT = 14, MB_DEFVAL = 15
};
static_assert(MB_DEFVAL == 15, "Mini Bird parameters keep their distances from Active");

constexpr int CHOP_ERR_RATE_ZERO = 2;
constexpr int CHOP_ERR_NO_DEVICE = 82;
constexpr int EXTEND_DEFAULT = 4;
// Indexed by the Baud Rate menu, so the order must match baudItems; index 2, which the cook falls
// back to, is 9600.
const int theBauds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int BAUD_COUNT = (int)(sizeof(theBauds) / sizeof(theBauds[0]));
// The single-precision value of 1/32767.
constexpr float POSITION_UNIT = 0.000030518509f;
constexpr double DEGREES = 57.29577951308232;
constexpr int GRID = CHOP_BIRD_GRID;
constexpr int LATTICE = GRID * GRID * GRID;

int setRotateCallback(void *data, int, float time)
{
    // The pointer goes back to OP_Node first, then the dynamic_cast yields null for a node of
    // another class and the press does nothing.
    if (auto *n = dynamic_cast<CHOP_MiniBird *>(static_cast<OP_Node *>(data)))
        n->setRotationReference(time);
    return 1;
}

int writeCallback(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_MiniBird *>(static_cast<OP_Node *>(data)))
        n->writePreferences();
    return 1;
}

// i runs fastest, then j, then k. buildLattice appends its points in the same order, so this index
// is also the point number there.
int gridIndex(int i, int j, int k) { return (k * GRID + j) * GRID + i; }

} // namespace

// Joins two bytes into a signed 16-bit value whose two lowest bits are 0. The low byte gives 7
// bits, its top bit being the record's start mark, and the high byte gives the next 7, so bit 6 of
// the high byte ends up as the sign. Bytes 0x7F, 0x3F give 8191 * 4 = 32764; bytes 0x01, 0x40 give
// 8193 * 4 = 32772, which wraps to -32764.
int CHOPminiBirdWord(const unsigned char *record, int k)
{
    const int low = record[2 * k] & 0x7F;
    const int high = (signed char)record[2 * k + 1];
    const unsigned v = (unsigned)((low | high * 128) * 4);
    return (int)(short)(unsigned short)(v & 0xFFFF);
}

// Skips bytes until one with its top bit set, which starts a record, and hands that byte over in
// first. The counter bounds the search: a byte without the mark costs 1 and a read without data
// costs 4 and a wait. From 47 that gives up on the 49th unmarked byte in a row or on the 13th
// empty read. A negative result from read ends the search at once.
int CHOPminiBirdSync(const std::function<int(unsigned char &)> &read,
                     const std::function<void()> &wait, unsigned char *first)
{
    for (int counter = 47;;) {
        unsigned char byte = 0;
        const int got = read(byte);
        if (got < 0)
            return 0;
        if (got == 1 && (byte & 0x80)) {
            *first = byte;
            return 1;
        }
        if (got != 1) {
            wait();
            counter -= 3;
        }
        if (counter < 0)
            return 0;
        counter--;
    }
}

// Spreads the 27 measured points, numbered a + 3b + 9c, over a finer and larger grid. They fill
// the inner indices 1 to 3, the even indices are extrapolated outwards from the centre point, and
// the gaps are averaged. The result reaches one step beyond the measured block, so positions a
// little outside it can still be corrected.
void CHOPminiBirdLattice(const float P[CHOP_BIRD_POINTS][3], float G[LATTICE][3])
{
    auto set = [&](int i, int j, int k, const float *v) {
        for (int c = 0; c < 3; c++)
            G[gridIndex(i, j, k)][c] = v[c];
    };
    for (int c = 0; c < 3; c++)
        for (int b = 0; b < 3; b++)
            for (int a = 0; a < 3; a++) {
                const float *p = P[9 * c + 3 * b + a];
                set(a + 1, b + 1, c + 1, p);
                // Doubles the distance from the centre, point 13 (a = b = c = 1). With the centre
                // at 0.1 and a point at 0.4 the entry becomes 0.8 - 0.1 = 0.7. For point 13 itself
                // the result is the point again, so the one entry written both ways, (2, 2, 2),
                // agrees.
                float corner[3];
                for (int x = 0; x < 3; x++)
                    corner[x] = 2.0f * p[x] - P[13][x];
                set(2 * a, 2 * b, 2 * c, corner);
            }
    // The average of the neighbours along the odd axes: first the entries
    // with one odd index (between two even ones), then those of the outer
    // shell with two (between four of the first kind).
    for (int odd = 1; odd <= 2; odd++)
        for (int k = 0; k < GRID; k++)
            for (int j = 0; j < GRID; j++)
                for (int i = 0; i < GRID; i++) {
                    // Averaging in place works because an entry reads neighbours with one odd
                    // index fewer, which are finished before its pass begins. Swapping the passes
                    // would average entries not yet filled.
                    const int idx[3] = {i, j, k};
                    int odds = 0, inner = 1;
                    for (int x = 0; x < 3; x++) {
                        odds += idx[x] & 1;
                        inner = inner && idx[x] >= 1 && idx[x] <= 3;
                    }
                    // Inner entries are measured values and must not be overwritten by averages.
                    // An entry with three odd indices is always an inner one, which is why two
                    // passes are enough.
                    if (odds != odd || inner)
                        continue;
                    // For (1, 0, 0) this averages (0, 0, 0) and (2, 0, 0); for (1, 1, 0) it
                    // averages (0, 1, 0), (2, 1, 0), (1, 0, 0) and (1, 2, 0), which the first pass
                    // has filled.
                    float sum[3] = {0, 0, 0};
                    int n = 0;
                    for (int x = 0; x < 3; x++) {
                        if (!(idx[x] & 1))
                            continue;
                        for (int d = -1; d <= 1; d += 2) {
                            int q[3] = {i, j, k};
                            q[x] += d;
                            for (int y = 0; y < 3; y++)
                                sum[y] += G[gridIndex(q[0], q[1], q[2])][y];
                            n++;
                        }
                    }
                    for (int y = 0; y < 3; y++)
                        G[gridIndex(i, j, k)][y] = sum[y] / (float)n;
                }
}

PRM_Template *CHOPgetMiniBirdTemplates()
{
    // Names, defaults and menus are static because the templates take their addresses and outlive
    // this call.
    static PRM_Name &active = CHOPactiveName();
    static PRM_Name posname("posname", "Position"),
        rotname("rotname", "Rotation"), posscale("posscale", "Position Scale"),
        rotorder("rotorder", "Rotation Order"), calibrate("calibrate", "Calibrate Bird"),
        setrotate("setrotate", "Set Rotation Reference"),
        writecal("writecal", "Write Calibration to Preferences"),
        usecalib("usecalib", "Use Calibrated Settings"), port("port", "Port"),
        portname("portname", "Port Name"), baud("baudrate", "Baud Rate");
    static PRM_Name baudItems[] = {PRM_Name("b2400", "2400"),     PRM_Name("b4800", "4800"),
                                   PRM_Name("b9600", "9600"),     PRM_Name("b19200", "19200"),
                                   PRM_Name("b38400", "38400"),   PRM_Name("b57600", "57600"),
                                   PRM_Name("b115200", "115200"), PRM_Name()};
    static PRM_ChoiceList baudMenu(PRM_CHOICELIST_SINGLE, baudItems);
    static PRM_Default pos(0, "geo1:t[xyz]"), rot(0, "geo1:r[xyz]"),
        ttyd5(0, "/dev/ttyd5");
    static PRM_Range &scaleRange = CHOPtenRange();
    std::vector<PRM_Template> own;
    own.emplace_back(PRM_WORD_TOGGLE, 1, &active, PRMoneDefaults);
    own.emplace_back(PRM_WORD_STRING, 1, &posname, &pos);
    own.emplace_back(PRM_WORD_STRING, 1, &rotname, &rot);
    own.emplace_back(PRM_WORD_FLOAT, 1, &posscale, PRMoneDefaults, nullptr, &scaleRange);
    own.emplace_back(PRM_WORD_MENU, 1, &rotorder, PRMzeroDefaults, &PRMrotateOrderMenu);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &calibrate, PRMzeroDefaults);
    own.emplace_back(PRM_WORD_BUTTON, 1, &setrotate, PRMzeroDefaults, nullptr, nullptr,
                     setRotateCallback);
    own.emplace_back(PRM_WORD_BUTTON, 1, &writecal, PRMzeroDefaults, nullptr, nullptr,
                     writeCallback);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &usecalib, PRMoneDefaults);
    own.emplace_back(PRM_WORD_MENU, 1, &port, PRMzeroDefaults, &CHOPserialPortMenu());
    own.emplace_back(PRM_WORD_STRING, 1, &portname, &ttyd5);
    own.emplace_back(PRM_WORD_MENU, 1, &baud, PRMtwoDefaults, &baudMenu);
    // Has to come last: its entries are the sample rate, the two extends and the default value, at
    // MB_RATE to MB_DEFVAL.
    for (const PRM_Template &t : CHOPchannelPageTemplates(false, true, 0))
        own.push_back(t);
    // The page sizes add up to the 16 parameters, 5 + 4 + 3 + 4. A parameter added to a page needs
    // its count raised here and its place in BirdParm.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Control", 5}, {"Calibrate", 4}, {"Port", 3}, {"Channel", 4}}, own);
    return t;
}

CHOP_MiniBird::CHOP_MiniBird(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Needed before rebuildReference below, which evaluates the rotation order relative to myBase.
    myBase = getParmList() ? getParmList()->getParmIndex("active") : -1;
    // Without a stored reference the matrix stays the identity, so multiplying by it in takeRecord
    // changes nothing.
    myReference.identity();
    readPreferences();
    if (myCalibrated)
        buildLattice();
    if (myReferenceSet)
        rebuildReference();
    myOrder.reserve(6);
    // Started last, so that the thread does not run on a half-built object.
    myThread.startOnThread(
        [](void *self) { static_cast<CHOP_MiniBird *>(self)->deviceLoop(); }, this);
}

CHOP_MiniBird::~CHOP_MiniBird()
{
    // Must be set before the wait, as deviceLoop runs until it sees the flag. Long steps look at
    // it too: readRecord's search for a record start and the pacer.
    myStop = 1;
    myThread.wait(1);
}

// Matches the clip's tracks to the names in the two name parameters, positions first, and takes up
// to three names from each. A track that already exists is reused and keeps its value, so a cook
// without a new record repeats the last reading; a new one starts at 0. A name whose track cannot
// be added is skipped and the next name takes its slot.
void CHOP_MiniBird::buildTracks(float t)
{
    const float defval = evalFloat(myBase + MB_DEFVAL, 0, t);
    const int left = evalInt(myBase + MB_LEFT, 0, t);
    const int right = evalInt(myBase + MB_RIGHT, 0, t);
    evalString(myPosText, myBase + MB_POSNAME, 0, t);
    myPositionNames.expand(myPosText.buffer() ? myPosText.buffer() : "", nullptr);
    evalString(myRotText, myBase + MB_ROTNAME, 0, t);
    myRotationNames.expand(myRotText.buffer() ? myRotText.buffer() : "", nullptr);
    myOrder.clear();
    auto take = [&](UT_PatternList &names, CL_Track **tracks, int &count) {
        count = 0;
        for (int i = 0; i < 3; i++)
            tracks[i] = nullptr;
        for (int i = 0; i < names.getCount() && count < 3; i++) {
            const char *name = names.getName(i);
            CL_Track *track = myClip->getTrack(name);
            if (!track) {
                track = myClip->addTrack(name);
                if (!track)
                    continue;
                (*track)(0) = 0.0f;
            }
            tracks[count++] = track;
            myOrder.push_back(track);
        }
    };
    take(myPositionNames, myPosTracks, myPosCount);
    take(myRotationNames, myRotTracks, myRotCount);
    // Runs from the last index down because a removal shifts the tracks after it; counting up
    // would skip the one that moves into the gap.
    for (int k = myClip->getNumTracks() - 1; k >= 0; k--) {
        CL_Track *track = myClip->getTrack(k);
        bool kept = false;
        for (CL_Track *o : myOrder)
            kept = kept || o == track;
        if (!kept)
            myClip->removeTrack(k);
    }
    for (CL_Track *track : myOrder) {
        track->setLeftExtend(left);
        track->setRightExtend(right);
        if (left == EXTEND_DEFAULT || right == EXTEND_DEFAULT)
            track->setDefault(defval);
    }
    myClip->setTrackOrder(myOrder);
}

// Rebuilds the one-sample clip, passes the wanted port, speed and rate to the device thread, and
// applies the newest record if there is one. It does not wait for the device: the outcome of a
// reconnect requested here shows in a later cook.
int CHOP_MiniBird::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // The Sample Rate is checked before the device name is taken as seen:
    // a name changed in a cook that fails on the rate still reconnects in
    // the next cook.
    const float rate = evalFloat(myBase + MB_RATE, 0, t);
    if (rate >= -0.00001f && rate <= 0.00001f) {
        UTaddError(theFamilyName, CHOP_ERR_RATE_ZERO);
        return severity();
    }
    // 1. The device.
    // A name that synth content gives is checked before the thread may
    // open it; the check runs again when the name or the trust changes.
    bool synth = false;
    const char *name = CHOPserialPortName(*this, evalInt(myBase + MB_PORT, 0, t),
                                          myBase + MB_PORTNAME, t, ctx, myText, &synth);
    int changed = myDevice.update(name, synth);
    // The clip.
    myClip->setRate(rate);
    myClip->setStart(0);
    myClip->setTrackLength(1, 0);
    buildTracks(t);
    // 4 .. 6. A new device name, a turn of Active to on or a new speed
    // reconnects; the thread closes the old port and opens the new one.
    const int active = evalInt(myBase + MB_ACTIVE, 0, t) != 0;
    // Turning Active off does not reconnect by itself, so the port stays open but idle. If the
    // name or the speed changes while it is off, the thread closes the port, and turning Active on
    // raises a new request that opens it.
    int reconnect = changed;
    if (active != myStoredActive) {
        myStoredActive = active;
        reconnect = active ? 1 : changed;
    }
    int baud = evalInt(myBase + MB_BAUD, 0, t);
    if (baud < 0 || baud >= BAUD_COUNT)
        baud = 2;
    if (baud != myStoredBaud) {
        myStoredBaud = baud;
        reconnect = 1;
    }
    unsigned char record[CHOP_BIRD_RECORD];
    unsigned long records, connections;
    int failed;
    {
        // One short hold covers both directions, so the request is seen as a whole and the
        // counters belong to the copied record. The thread may overwrite myRecord as soon as the
        // lock is released, hence the copy.
        std::lock_guard<std::mutex> lock(myLock);
        if (reconnect) {
            myWantedPort = myDevice.device;
            myWantedBaud = myStoredBaud;
            myGeneration++;
            // The failure belonged to the previous request; left set, it would be reported against
            // the new port before that one has been tried.
            myConnectFailed = 0;
        }
        myWantActive = myStoredActive;
        myWantedRate = rate;
        failed = myConnectFailed;
        records = myRecords;
        connections = myConnections;
        std::memcpy(record, myRecord, sizeof(record));
    }
    // 7. The newest record, when one came since the last cook (or the
    // reference is being set from the present orientation).
    if (myStoredActive) {
        if (!myDevice.refusal.empty())
            UTaddError(theFamilyName, CHOP_ERR_TEXT, myDevice.refusal.c_str());
        else if (failed)
            UTaddError(theFamilyName, CHOP_ERR_NO_DEVICE);
        // After a reconnect the last position and angles say nothing about the next record, so the
        // hemisphere and whole-turn tracking starts afresh.
        if (connections != myConnectionsSeen) {
            myConnectionsSeen = connections;
            myFirstSample = 1;
            mySign = 1;
            myHemisphere = 0;
        }
        // records stays 0 until a first record has arrived, so a reference cannot be taken from an
        // empty buffer. Setting the reference uses the present record again even if it was cooked
        // before.
        if (records != 0 && (records != myRecordsCooked || mySettingReference)) {
            myRecordsCooked = records;
            takeRecord(record, t);
        }
        myFlags.timeDependent = 1;
    }
    return severity();
}

// Turns one record into channel values: words 0 to 2 are the position and words 3 to 11 a 3 by 3
// matrix. It depends on the record before it through myPrevPos, myPrevAngles, mySign and
// myHemisphere, so a record should be passed in once; the cook repeats one just to set the
// reference.
void CHOP_MiniBird::takeRecord(const unsigned char record[CHOP_BIRD_RECORD], float t)
{
    // 1. The orders.
    const int rotOrder = evalInt(myBase + MB_ROTORDER, 0, t);
    const UT_TransformOrder order(UT_TransformOrder::TSR, rotOrder);
    myReferenceOrder = rotOrder;
    UT_TransformOrder reversed(order);
    reversed.reverse();
    // 4. The position: words 0, 2, 1.
    float raw[3];
    // The second and third axes are swapped against the record. A word of 16384 becomes about 0.5,
    // and the full range is about -1 to 1.
    raw[0] = (float)CHOPminiBirdWord(record, 0) * POSITION_UNIT;
    raw[1] = (float)CHOPminiBirdWord(record, 2) * POSITION_UNIT;
    raw[2] = (float)CHOPminiBirdWord(record, 1) * POSITION_UNIT;
    // 5. The matrix.
    static const int perm[3] = {2, 0, 1};
    static const float S[9] = {1, 1, -1, 1, 1, -1, -1, -1, 1};
    UT_Matrix3 M;
    for (int i = 0; i < 9; i++)
        M(perm[i % 3], perm[i / 3]) =
            (float)CHOPminiBirdWord(record, 3 + i) * S[i] / 32768.0f;
    // 6. The reference.
    const int useCalib = evalInt(myBase + MB_USECALIB, 0, t) != 0;
    // The reference is left out while a new one is being taken, so that it is measured from the
    // tracker's own orientation and not from one already corrected.
    if (useCalib && !mySettingReference)
        M *= myReference;
    // 7. The angles.
    UT_Vector3 a(0, 0, 0);
    // A matrix that holds no rotation (all words 0, as a record before the
    // tracker has a fix) gives no angles: the last orientation stands, so
    // that the channels and the whole-turn tracking do not jump to 0.
    if (M.extractAngles(a, order, 1) != 0)
        a = UT_Vector3(myPrevAngles[0] / DEGREES, myPrevAngles[1] / DEGREES,
                       myPrevAngles[2] / DEGREES);
    if (mySettingReference) {
        // Negated angles in the reversed order make the inverse of the present rotation.
        // Multiplied into later records, it turns this same orientation into zero angles. The
        // negated angles are kept because the matrix is rebuilt from them after loading.
        UT_Matrix3 id;
        id.identity();
        id.rotate(-a.x(), -a.y(), -a.z(), reversed, myReference);
        myReferenceSet = 1;
        myReferenceAngles[0] = -a.x();
        myReferenceAngles[1] = -a.y();
        myReferenceAngles[2] = -a.z();
    }
    float angles[3] = {(float)(a.x() * DEGREES), (float)(a.y() * DEGREES),
                       (float)(a.z() * DEGREES)};
    // 8, 9. The hemisphere and whole turns, against the record before.
    if (myFirstSample) {
        myFirstSample = 0;
    } else {
        int d[3];
        for (int k = 0; k < 3; k++)
            d[k] = (raw[k] >= 0.0f) != (myPrevPos[k] >= 0.0f);
        // The tracker can report a position mirrored through the origin, which shows as two signs
        // changing in one step while the third stays. From (0.01, 0.3, 0.2) to (0.01, -0.3, -0.2)
        // the sign turns to -1 and the output is (-0.01, 0.3, 0.2), a small step across x = 0.
        // After the first such jump myHemisphere lets just the same pair of axes flip the sign
        // again, until a new connection clears it.
        if (myHemisphere != 2 && myHemisphere != 3 && !d[0] && d[1] && d[2]) {
            mySign = -mySign;
            myHemisphere = 1;
        } else if (myHemisphere != 1 && myHemisphere != 3 && d[0] && !d[1] && d[2]) {
            mySign = -mySign;
            myHemisphere = 2;
        } else if (myHemisphere != 1 && myHemisphere != 2 && d[0] && d[1] && !d[2]) {
            mySign = -mySign;
            myHemisphere = 3;
        }
        for (int k = 0; k < 3; k++) {
            // A reading far off (beyond any real turn) is taken as it is.
            if (!std::isfinite(angles[k]) || std::fabs(angles[k] - myPrevAngles[k]) > 1e6f)
                continue;
            // Keeps each angle within half a turn of the last one, so that a channel runs on past
            // 180 instead of jumping. With 170 before and -170 now the difference is 340, and the
            // angle becomes 190. The limit above keeps these loops below about 2800 steps.
            while (angles[k] - myPrevAngles[k] > 180.0f)
                angles[k] -= 360.0f;
            while (myPrevAngles[k] - angles[k] > 180.0f)
                angles[k] += 360.0f;
        }
    }
    // 10, 11.
    float p[3];
    for (int k = 0; k < 3; k++) {
        // Stored as read, before the sign is applied: the hemisphere test compares the tracker's
        // own signs. The angles are stored with their whole turns, so that turns add up.
        myPrevPos[k] = raw[k];
        myPrevAngles[k] = angles[k];
        p[k] = (float)mySign * raw[k];
    }
    // Works on the unscaled position, so changing Position Scale does not invalidate a
    // calibration.
    calibrationStep(p, t);
    const float scale = evalFloat(myBase + MB_POSSCALE, 0, 0.0f);
    for (int k = 0; k < 3; k++) {
        if (k < myPosCount && myPosTracks[k])
            (*myPosTracks[k])(0) = p[k] * scale;
        if (k < myRotCount && myRotTracks[k])
            (*myRotTracks[k])(0) = angles[k];
    }
}

// Follows the Calibrate toggle and corrects the position once a calibration holds.
// myCalibrationState is 0 when idle, 1 when waiting for the input to rise above 0 and 2 when
// waiting for it to fall. It runs as part of taking a record, so a change of the toggle is noticed
// with the next record.
void CHOP_MiniBird::calibrationStep(float p[3], float t)
{
    if (evalInt(myBase + MB_CALIBRATE, 0, t)) {
        if (myCalibrationState == 0) {
            myCalibrationState = 1;
            myPointCount = 0;
            myCalibrated = 0;
            std::cerr << "Start calibration\n";
        }
        // While calibrating, the position goes out uncorrected; the points must be measured in the
        // tracker's raw space.
        capturePoint(p, t);
        return;
    }
    // The toggle has just been turned off. Exactly 27 points make a calibration; with fewer,
    // myCalibrated stays 0 from the start of the run and positions pass through unchanged.
    if (myCalibrationState != 0) {
        myCalibrationState = 0;
        if (myPointCount == CHOP_BIRD_POINTS) {
            std::cerr << "Calibration accepted.\n";
            myCalibrated = 1;
            buildLattice();
        } else {
            std::cerr << "NOT Calibrated: Calibration not Complete\n";
        }
    }
    if (myCalibrated && evalInt(myBase + MB_USECALIB, 0, t))
        correctPosition(p);
}

// Stores the position each time the input's first track rises above 0. The points have to be
// visited in grid order, the first index fastest: points 0, 1, 2 form a row, 0 to 8 a layer, and
// point 13 is the centre. No input or an input without tracks captures nothing.
void CHOP_MiniBird::capturePoint(const float p[3], float t)
{
    OP_Context ctx = cookRequestAt(t);
    CL_Clip *in = getInputClip(0, ctx);
    if (!in || in->getNumTracks() == 0)
        return;
    // Time becomes a sample index relative to the clip's start: at 60 samples a second, time 0.5
    // and start 10 give 30 - 10 = 20.
    const float v = in->getTrack(0)->evaluateSingle(t * in->getRate() - in->getStart());
    if (v > 0.0f && myCalibrationState == 1) {
        // The table holds 27 points: a later rise within the same
        // calibration is ignored rather than written past its end.
        if (myPointCount >= CHOP_BIRD_POINTS)
            return;
        for (int k = 0; k < 3; k++)
            myPoints[myPointCount][k] = p[k];
        myPointCount++;
        // A value held above 0 would otherwise store a point with each record; it must fall to 0
        // or below before the next point counts.
        myCalibrationState = 2;
        std::cerr << "Calibrated point " << myPointCount << "\n";
    } else if (v <= 0.0f && myCalibrationState == 2) {
        myCalibrationState = 1;
    }
}

// Makes the two grids that correctPosition deforms between: the measured one, where the tracker
// saw the points, and the ideal one, where they should lie. It must run again whenever myPoints
// changes together with a valid calibration.
void CHOP_MiniBird::buildLattice()
{
    if (!myMeasured)
        myMeasured = std::make_unique<GU_Detail>();
    if (!myIdeal)
        myIdeal = std::make_unique<GU_Detail>();
    if (!myWork)
        myWork = std::make_unique<GU_Detail>();
    myMeasured->clear();
    myIdeal->clear();
    myWork->clear();
    myWork->appendPoint();
    float grid[LATTICE][3];
    CHOPminiBirdLattice(myPoints, grid);
    for (int k = 0; k < GRID; k++)
        for (int j = 0; j < GRID; j++)
            for (int i = 0; i < GRID; i++) {
                // Both grids get their points in the same order, since points are paired by
                // number. Index 2 is the origin, so measured point 0 at (1, 1, 1) pairs with (-1,
                // -1, -1) and calibrated positions count in steps between neighbouring points.
                const float *g = grid[gridIndex(i, j, k)];
                myMeasured->appendPoint()->setPos(UT_Vector4(g[0], g[1], g[2], 1.0f));
                myIdeal->appendPoint()->setPos(
                    UT_Vector4((float)(i - 2), (float)(j - 2), (float)(k - 2), 1.0f));
            }
}

// Moves a single work point from the measured grid to the ideal one and reads it back into p.
// Before buildLattice has run there is nothing to deform with and p stays as it is.
void CHOP_MiniBird::correctPosition(float p[3])
{
    if (!myWork || !myMeasured || !myIdeal || myWork->numPoints() < 1)
        return;
    myWork->point(0)->setPos(UT_Vector4(p[0], p[1], p[2], 1.0f));
    // One point: nothing to poll.
    myWork->latticeDeform(myWork.get(), myMeasured.get(), myIdeal.get(), GRID - 1, GRID - 1,
                          GRID - 1, nullptr, nullptr);
    const UT_Vector4 &q = myWork->point(0)->getPos();
    p[0] = q.x();
    p[1] = q.y();
    p[2] = q.z();
}

// Makes the reference matrix from stored angles. They were negated when the reference was taken,
// so they go in as they are, again with the reversed order.
void CHOP_MiniBird::rebuildReference()
{
    myReferenceOrder = evalInt(myBase + MB_ROTORDER, 0, 0.0f);
    UT_TransformOrder reversed(UT_TransformOrder::TSR, myReferenceOrder);
    reversed.reverse();
    UT_Matrix3 id;
    id.identity();
    id.rotate(myReferenceAngles[0], myReferenceAngles[1], myReferenceAngles[2], reversed,
              myReference);
}

// Runs a cook with the flag set, so that takeRecord stores the present orientation as the
// reference. With Active off, or before a first record, the reference stays as it was.
void CHOP_MiniBird::setRotationReference(float time)
{
    mySettingReference = 1;
    OP_Context ctx(time);
    cookMyChop(ctx);
    mySettingReference = 0;
    // Cleared after the cook, which has just stored the old angles. With the reference applied the
    // same orientation reads 0, and the whole-turn tracking should count from there.
    for (float &a : myPrevAngles)
        a = 0.0f;
}

std::string CHOP_MiniBird::preferencesPath()
{
    return CHOPpreferencesPath("$HOME/kelvo/minibird.pref");
}

// Reads the text that writePreferences makes. It returns 0 if the file is absent, has a wrong
// heading or holds a bad point; a missing or bad reference still returns 1 and keeps the points.
// Parts the file lacks leave the members as they were. The caller has to rebuild the lattice and
// the reference matrix.
int CHOP_MiniBird::readPreferences()
{
    std::unique_ptr<std::istream> in = CHOPopenPreferences(preferencesPath());
    if (!in)
        return 0;
    std::string word;
    int version = 0, calibrated = 0;
    if (!(*in >> word) || word != "MINIB" || !(*in >> version >> calibrated))
        return 0;
    if (calibrated) {
        // Read into a local table first, so that a file cut off halfway leaves myPoints untouched.
        float points[CHOP_BIRD_POINTS][3];
        for (auto &p : points)
            for (float &v : p)
                if (!(*in >> v) || !std::isfinite(v))
                    return 0;
        std::memcpy(myPoints, points, sizeof(points));
        myCalibrated = calibrated;
    }
    int reference = 0, order = 0;
    float angles[3];
    if (!(*in >> reference) || !reference)
        return 1;
    // There are six rotation orders, 0 to 5; any other value discards the reference.
    if (!(*in >> order >> angles[0] >> angles[1] >> angles[2]) || order < 0 || order > 5)
        return 1;
    for (float a : angles)
        if (!std::isfinite(a))
            return 1;
    myReferenceSet = reference;
    myReferenceOrder = order;
    std::memcpy(myReferenceAngles, angles, sizeof(angles));
    return 1;
}

int CHOP_MiniBird::writePreferences()
{
    std::ostringstream text;
    // Nine significant digits bring a float back exactly when it is read again.
    text.precision(9);
    text << "MINIB\n1\n" << myCalibrated << "\n";
    if (myCalibrated)
        for (const auto &p : myPoints)
            text << p[0] << " " << p[1] << " " << p[2] << "\n";
    text << myReferenceSet << "\n";
    if (myReferenceSet)
        text << myReferenceOrder << " " << myReferenceAngles[0] << " " << myReferenceAngles[1]
             << " " << myReferenceAngles[2] << "\n";
    const std::string error = CHOPwritePreferences(preferencesPath(), text.str());
    if (!error.empty()) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, error.c_str());
        stealGlobalErrors();
        return 0;
    }
    return 1;
}

// Reads this node's own entry, "bminib" in binary and "minib" in text, and passes any other to the
// base class.
int CHOP_MiniBird::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                             const char *member)
{
    if (!entry || std::string(entry) != (binary ? "bminib" : "minib"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // The entry's body is taken out whole, so a damaged one cannot make the reads below run on
    // into the next entry.
    std::istringstream in(readEntryBody(is, size));
    int version = 0;
    if (!CHOPreadInt(in, binary, version))
        return severity();
    // Each version adds to the one before: a later one is read for the
    // parts this one knows, an earlier one (below 1) holds none of them.
    auto bad = [this] {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_MiniBird: Bad calibration");
        return severity();
    };
    // Work is done on copies, and the members are set after everything has been read. A bad value
    // returns early and leaves the old calibration complete.
    int calibrated = myCalibrated, reference = myReferenceSet;
    float points[CHOP_BIRD_POINTS][3];
    std::memcpy(points, myPoints, sizeof(points));
    float angles[3] = {myReferenceAngles[0], myReferenceAngles[1], myReferenceAngles[2]};
    if (version >= 1) {
        if (!CHOPreadInt(in, binary, calibrated))
            return bad();
        if (calibrated)
            for (auto &p : points)
                for (float &v : p)
                    if (!CHOPreadFloat(in, binary, v) || !std::isfinite(v))
                        return bad();
    }
    if (version >= 2) {
        // Here the three angles follow even if the flag is 0, unlike in the preference file, where
        // they are left out.
        if (!CHOPreadInt(in, binary, reference))
            return bad();
        for (float &a : angles)
            if (!CHOPreadFloat(in, binary, a) || !std::isfinite(a))
                return bad();
    }
    myCalibrated = calibrated;
    myReferenceSet = reference;
    std::memcpy(myPoints, points, sizeof(points));
    std::memcpy(myReferenceAngles, angles, sizeof(angles));
    // Comes after the entry's values, so a calibration or reference in the preferences replaces
    // the loaded one. The rebuilding has to follow, as it uses whichever values stand at the end.
    readPreferences();
    if (myCalibrated)
        buildLattice();
    if (myReferenceSet)
        rebuildReference();
    return severity();
}

// --- The device thread.

int CHOP_MiniBird::connect(const std::string &name, int baudIndex)
{
    // The old port is closed first, because the new request may name the same device at another
    // speed.
    myPort.reset();
    // Held locally until the tracker has identified itself and the first request is sent. Any
    // earlier return closes it and leaves myPort empty, which deviceLoop takes as not connected.
    // baudIndex must be a valid index; cookMyChop replaces others by 2.
    auto port = std::make_unique<UT_SerialPort>(theBauds[baudIndex], 8, 0, 1);
    if (!port->open(name.c_str()))
        return 0;
    // Pending input is drained, at most 4096 bytes: a tracker still
    // streaming records would otherwise keep the drain going for ever.
    char byte;
    for (int i = 0; i < 4096 && port->read(&byte, 1) == 1; i++) {
    }
    const unsigned char hello[] = {'Z', 'O', 0x0F};
    if (port->write(hello, 1) != 1 || port->write(hello + 1, 2) != 2)
        return 0;
    SYSsleepMs(10);
    char id[CHOP_BIRD_ID];
    int have = 0;
    // The answer may arrive in pieces, so up to three reads collect it, with a pause after each
    // one that leaves it incomplete.
    for (int reads = 0; reads < 3 && have < CHOP_BIRD_ID; reads++) {
        const int got = port->read(id + have, CHOP_BIRD_ID - have);
        if (got > 0)
            have += got;
        if (have < CHOP_BIRD_ID)
            SYSsleepMs(10);
    }
    if (have < CHOP_BIRD_ID ||
        (std::strncmp(id, "6DMIN", 5) != 0 && std::strncmp(id, "6DERC", 5) != 0))
        return 0;
    // Asks for the first record. deviceLoop sends the next request after an attempt to read, so
    // without this the first attempt would wait for nothing.
    if (port->write("B", 1) != 1)
        return 0;
    myPort = std::move(port);
    return 1;
}

// Reads one whole record, starting at a marked byte, and returns 0 on a timeout, a short record or
// a stop. The caller has to make sure that myPort is open.
int CHOP_MiniBird::readRecord(unsigned char *record)
{
    auto readByte = [this](unsigned char &byte) {
        // Ends the search at once on a stop, so that the destructor does not wait for it to run
        // out.
        if (myStop)
            return -1;
        return myPort->read((char *)&byte, 1) == 1 ? 1 : 0;
    };
    if (!CHOPminiBirdSync(readByte, [] { SYSsleepMs(10); }, &record[0]))
        return 0;
    // The marked byte is already in record[0], so the rest is read behind it.
    int have = 1;
    for (int reads = 0; reads < 3 && have < CHOP_BIRD_RECORD; reads++) {
        const int got = myPort->read((char *)record + have, CHOP_BIRD_RECORD - have);
        if (got > 0)
            have += got;
        if (have < CHOP_BIRD_RECORD)
            SYSsleepMs(10);
    }
    return have == CHOP_BIRD_RECORD;
}

// The thread's loop: it serves a new connection request first, otherwise reads a record, stores it
// and asks for the next. The lock is held just for copying; connecting, reading and sleeping
// happen outside it, so a slow device does not hold up a cook.
void CHOP_MiniBird::deviceLoop()
{
    std::string name;
    while (!myStop) {
        unsigned long generation;
        int active, baud;
        {
            std::lock_guard<std::mutex> lock(myLock);
            generation = myGeneration;
            active = myWantActive;
            baud = myWantedBaud;
            if (generation != myThreadGeneration)
                name = myWantedPort;
        }
        if (generation != myThreadGeneration) {
            // Noted before connecting, so each request is tried once. After a failure the loop
            // idles with no port until a cook raises myGeneration again.
            myThreadGeneration = generation;
            myPort.reset();
            myPacer.reset();
            if (!active)
                continue;
            const int ok = connect(name, baud);
            std::lock_guard<std::mutex> lock(myLock);
            // A cook may have asked for another port while this one was being opened. It has then
            // cleared the failure flag for its own request, and this older result must not
            // overwrite it.
            if (myGeneration == generation)
                myConnectFailed = !ok;
            if (ok)
                myConnections++;
            continue;
        }
        // Active off leaves the port open but unread.
        if (!active || !myPort) {
            SYSsleepMs(2);
            continue;
        }
        unsigned char record[CHOP_BIRD_RECORD];
        float rate;
        if (readRecord(record)) {
            std::lock_guard<std::mutex> lock(myLock);
            std::memcpy(myRecord, record, sizeof(record));
            myRecords++;
            rate = myWantedRate;
        } else {
            std::lock_guard<std::mutex> lock(myLock);
            rate = myWantedRate;
        }
        // The next record is asked for after every attempt, at the
        // operator's record rate: a tracker that answers at once would
        // otherwise be asked thousands of times a second.
        myPacer.waitTurn(rate, myStop);
        // The wait may have ended because of the stop, and then no further record should be asked
        // for.
        if (myStop)
            break;
        // A request or answer that gets lost costs just a delay: readRecord runs out and the loop
        // comes back here to ask again.
        myPort->write("B", 1);
    }
}
