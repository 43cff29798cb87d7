/*
 * Runs a data glove as an operator in two halves that meet only in a few fields guarded by myLock.
 * The cook posts the wanted port, rate and Active flag there and copies out the newest record with
 * its counters. The device thread opens the port, shakes hands, reads records and publishes those
 * that pass the checksum. Serial reads, writes and sleeps happen outside the lock, so a slow line
 * cannot hold up a cook. The calibration limits and channel values belong to the cook side and
 * need no lock.
 */
#include "chop/CHOP_FifthGlove.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_Time.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_SerialPort.h"
#include "util/UT_String.h"

namespace {

// Distances of the own parameters from "port".
enum GloveParm {
    // buildTracks reads the names as GL_PNAME + i, so the seven stay consecutive and in channel
    // order: i = 2 gives 10, the thumb's name.
    GL_PORT = 0, GL_PORTNAME = 1, GL_ORIENT = 2, GL_ROLLSCALE = 3, GL_PITCHSCALE = 4,
    GL_FINGSCALE = 5, GL_ACTIVE = 6, GL_CALIBRATE = 7, GL_PNAME = 8, GL_RATE = 15
};
static_assert(GL_RATE - GL_PNAME == 7, "the seven names precede the rate");

constexpr int CHOP_ERR_NO_DEVICE = 82;
// Position of "left" in the Orient menu; reordering the menu items would change which hand gets
// its fingers swapped.
constexpr int LEFT_HANDED = 0;
// The record byte of each value in calibration order.
const int theRecordByte[CHOP_GLOVE_VALUES] = {6, 7, 1, 2, 3, 4, 5};
// Pairs a saved entry may hold (7 are used, the rest read and dropped).
constexpr int MOST_SAVED_PAIRS = 1 << 16;

} // namespace

int CHOPgloveRecordValues(const unsigned char record[9], float raw[CHOP_GLOVE_VALUES])
{
    // The checksum covers bytes 1 to 7 and leaves out the marker in byte 0. For example, the bytes
    // 1, 2, 3, 4, 5, 6, 7 combine to 0, so byte 8 must be 0, and raw becomes 6, 7, 1, 2, 3, 4, 5.
    // On a mismatch raw is left untouched.
    unsigned char x = 0;
    for (int i = 1; i <= 7; i++)
        x ^= record[i];
    if (x != record[8])
        return 0;
    for (int i = 0; i < CHOP_GLOVE_VALUES; i++)
        raw[i] = record[theRecordByte[i]];
    return 1;
}

int CHOPgloveWaitForU(const std::function<int(char &)> &read,
                      const std::function<void()> &pause)
{
    // An empty read counts one more; the count is tested before each step
    // down, so that up to nine other bytes are read here and none is left
    // in front of the answer to "G".
    int reads = 0;
    // A silent line uses up two counts per read, so the counter goes 8, 6, 4, 2, 0 and the wait
    // ends after the fifth empty read. A line that sends other bytes uses one count per read and
    // gets nine.
    for (int counter = 8;;) {
        char byte = 0;
        const int got = read(byte);
        // A stop request leaves before the count, so the stopped read is not part of the answer.
        if (got < 0)
            break;
        reads++;
        if (got == 0) {
            pause();
            counter--;
        } else if (byte == 'U') {
            break;
        }
        if (counter <= 0)
            break;
        counter--;
    }
    return reads;
}

PRM_Template *CHOPgetFifthGloveTemplates()
{
    static PRM_Name &active = CHOPactiveName();
    static PRM_Name &rate = CHOPrateName();
    static PRM_Name port("port", "Port"), portname("portname", "Port Name"),
        rollscale("rollscale", "Roll Scale"),
        pitchscale("pitchscale", "Pitch Scale"), fingscale("fingscale", "Finger Scale"),
        calibrate("calibrate", "Calibrate"),
        pname("pname", "Pitch Name"), rname("rname", "Roll Name"), tname("tname", "Thumb Name"),
        f1("f1name", "Finger 1 Name"), f2("f2name", "Finger 2 Name"),
        f3("f3name", "Finger 3 Name"), f4("f4name", "Finger 4 Name");
    static PRM_Name orientItems[] = {PRM_Name("left", "Left Handed Glove"),
                                     PRM_Name("right", "Right Handed Glove"), PRM_Name()};
    static PRM_ChoiceList orientMenu(PRM_CHOICELIST_SINGLE, orientItems);
    static PRM_Default &sixty = CHOPsixtyDefault();
    static PRM_Default ttyd5(0, "/dev/ttyd5"),
        dp(0, "pitch"), dr(0, "roll"), dt(0, "thumb"), d1(0, "finger1"), d2(0, "finger2"),
        d3(0, "finger3"), d4(0, "finger4");
    static PRM_Range angle(PRM_RANGE_UI, 0, PRM_RANGE_UI, 180);
    static PRM_Range &rateRange = CHOPsampleRateRange();
    // The order here must match GloveParm, since every value is later read at myBase plus its
    // distance. The page list below splits the same sequence into eight and eight, so a new
    // parameter also changes one of those counts.
    std::vector<PRM_Template> own;
    own.emplace_back(PRM_WORD_MENU, 1, &port, PRMzeroDefaults, &CHOPserialPortMenu());
    own.emplace_back(PRM_WORD_STRING, 1, &portname, &ttyd5);
    own.emplace_back(PRM_WORD_MENU, 1, &PRMorientName, PRMoneDefaults, &orientMenu);
    own.emplace_back(PRM_WORD_FLOAT, 1, &rollscale, &sixty, nullptr, &angle);
    own.emplace_back(PRM_WORD_FLOAT, 1, &pitchscale, &sixty, nullptr, &angle);
    own.emplace_back(PRM_WORD_FLOAT, 1, &fingscale, PRMninetyDefaults, nullptr, &angle);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &active, PRMoneDefaults);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &calibrate, PRMzeroDefaults);
    own.emplace_back(PRM_WORD_STRING, 1, &pname, &dp);
    own.emplace_back(PRM_WORD_STRING, 1, &rname, &dr);
    own.emplace_back(PRM_WORD_STRING, 1, &tname, &dt);
    own.emplace_back(PRM_WORD_STRING, 1, &f1, &d1);
    own.emplace_back(PRM_WORD_STRING, 1, &f2, &d2);
    own.emplace_back(PRM_WORD_STRING, 1, &f3, &d3);
    own.emplace_back(PRM_WORD_STRING, 1, &f4, &d4);
    own.emplace_back(PRM_WORD_FLOAT, 1, &rate, &sixty, nullptr, &rateRange);
    static PRM_Template *t = CHOPbuildTemplates({{"5 Glove", 8}, {"Channel", 8}}, own);
    return t;
}

CHOP_FifthGlove::CHOP_FifthGlove(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // Every parameter is addressed from this index; it stays -1 when the node has no parameter
    // list.
    myBase = getParmList() ? getParmList()->getParmIndex("port") : -1;
    // With limits of 0 and 255 the scaling in toChannels gives each raw byte back unchanged, so an
    // uncalibrated glove still works.
    for (int i = 0; i < CHOP_GLOVE_VALUES; i++) {
        myMin[i] = 0.0f;
        myMax[i] = 255.0f;
    }
    // Started last, when all members are set up. The thread then idles until the first cook sets
    // myHasRequest.
    myThread.startOnThread(
        [](void *self) { static_cast<CHOP_FifthGlove *>(self)->deviceLoop(); }, this);
}

CHOP_FifthGlove::~CHOP_FifthGlove()
{
    // The thread uses the port, the pacer and the lock of this object, so it has to end before the
    // members are destroyed. Its loops and waits test myStop to leave early.
    myStop = 1;
    myThread.wait(1);
}

void CHOP_FifthGlove::buildTracks(float time)
{
    myClip->setRate(evalFloat(myBase + GL_RATE, 0, time));
    myClip->setTrackLength(1, 0);
    myClip->setStart(0);
    std::vector<CL_Track *> &order = myOrder;
    order.clear();
    for (int i = 0; i < 7; i++) {
        UT_String &name = myNames[i];
        evalString(name, myBase + GL_PNAME + i, 0, time);
        myTracks[i] = nullptr;
        // An empty name switches its channel off: the slot stays null and the cook skips it, while
        // the other channels keep their values.
        if (!name.buffer() || !name.buffer()[0])
            continue;
        CL_Track *t = myClip->getTrack(name.buffer());
        if (!t)
            t = myClip->addTrack(name.buffer());
        myTracks[i] = t;
        if (t)
            order.push_back(t);
    }
    // Drops the tracks of names no longer in use. Going from the last to the first keeps the
    // indices still to be visited valid after a removal.
    for (int k = myClip->getNumTracks() - 1; k >= 0; k--) {
        CL_Track *t = myClip->getTrack(k);
        bool kept = false;
        for (CL_Track *o : order)
            kept = kept || o == t;
        if (!kept)
            myClip->removeTrack(k);
    }
    myClip->setTrackOrder(order);
}

void CHOP_FifthGlove::updateCalibration(const float raw[CHOP_GLOVE_VALUES])
{
    // The first record of a calibration starts from reversed limits, so it sets both of them. A
    // first value of 100 gives minimum 100 and maximum 100; a following 140 moves only the
    // maximum.
    if (!myCalibrating) {
        for (int i = 0; i < CHOP_GLOVE_VALUES; i++) {
            myMin[i] = 255.0f;
            myMax[i] = 0.0f;
        }
        myCalibrating = 1;
    }
    for (int i = 0; i < CHOP_GLOVE_VALUES; i++) {
        if (raw[i] > myMax[i])
            myMax[i] = raw[i];
        if (raw[i] < myMin[i])
            myMin[i] = raw[i];
    }
}

void CHOP_FifthGlove::toChannels(const float raw[CHOP_GLOVE_VALUES], float time, float out[7])
{
    float v[CHOP_GLOVE_VALUES];
    for (int i = 0; i < CHOP_GLOVE_VALUES; i++) {
        v[i] = raw[i];
        // While calibrating, the limits are still moving, so the raw values go to the channels
        // unscaled.
        if (myCalibrating)
            continue;
        // Calibration limits come from saved entries too: conversions
        // saturate instead of overflowing on huge or non-finite values.
        const int range = UTtruncInt(myMax[i] - myMin[i]);
        // Equal limits would divide by zero, so such a value stays raw. Otherwise, with limits 50
        // and 200, a raw 125 gives 75 * 255 / 150 + 0.5 = 128, the centre. Values outside the
        // limits are clamped to 0 and 255.
        if (range != 0) {
            int s = UTtruncInt((raw[i] - myMin[i]) * 255.0f / range + 0.5f);
            v[i] = (float)(s < 0 ? 0 : (s > 255 ? 255 : s));
        }
    }
    const float rollScale = evalFloat(myBase + GL_ROLLSCALE, 0, time);
    const float pitchScale = evalFloat(myBase + GL_PITCHSCALE, 0, time);
    const float fingScale = evalFloat(myBase + GL_FINGSCALE, 0, time);
    // Kept as the glove's software has it: the pitch channel takes the Roll
    // Scale and the roll channel the Pitch Scale.
    out[0] = (v[CHOP_GLOVE_PITCH] - 128.0f) * rollScale * 0.0078125f;
    // The factor is 1/128, so pitch and roll are signed around 128: with a scale of 60, the value
    // 0 gives -60, 128 gives 0 and 255 gives about 59.5. The finger factor below is 1/255, so
    // fingers run from 0 up to the full scale.
    out[1] = (v[CHOP_GLOVE_ROLL] - 128.0f) * pitchScale * 0.0078125f;
    for (int i = 2; i < 7; i++)
        out[i] = v[i] * fingScale * 0.003921568859368563f;
    // A left hand reverses the five digits: the first trades places with the fifth and the second
    // with the fourth, while out[4] stays. Pitch and roll are not touched.
    if (evalInt(myBase + GL_ORIENT, 0, 0.0f) == LEFT_HANDED) {
        std::swap(out[2], out[6]);
        std::swap(out[3], out[5]);
    }
}

int CHOP_FifthGlove::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    // Comes before anything that writes values, because it refreshes the track pointers used at
    // the end of the cook.
    buildTracks(t);
    const int active = evalInt(myBase + GL_ACTIVE, 0, 0.0f) != 0;
    const char *port = "";
    bool synth = false;
    // A name that synth content gives is checked before the thread may
    // open it; the check runs again when the name or the trust changes.
    if (active)
        port = CHOPserialPortName(*this, evalInt(myBase + GL_PORT, 0, 0.0f),
                                  myBase + GL_PORTNAME, t, ctx, myPortText, &synth);
    myDevice.update(port, synth);
    const float rate = evalFloat(myBase + GL_RATE, 0, t);
    unsigned char record[9];
    unsigned long records;
    int failed;
    unsigned long handshakeFailures;
    {
        // One short hold both posts the request and takes the results, so the record copied always
        // belongs to the count copied with it.
        std::lock_guard<std::mutex> lock(myLock);
        if (myWantedPort != myDevice.device)
            myWantedPort = myDevice.device;
        myWantActive = active;
        myWantedRate = rate;
        myHasRequest = 1;
        failed = myConnectFailed;
        handshakeFailures = myHandshakeFailures;
        records = myRecords;
        std::copy(myRecord, myRecord + 9, record);
    }
    if (active) {
        if (!myDevice.refusal.empty())
            UTaddError(theFamilyName, CHOP_ERR_TEXT, myDevice.refusal.c_str());
        else if (failed || handshakeFailures != myHandshakeFailuresCooked)
            UTaddError(theFamilyName, CHOP_ERR_NO_DEVICE);
        // Remembering the count is what limits a failed handshake to one report. myConnectFailed
        // is a state instead, so it reports again in each cook while it is set.
        myHandshakeFailuresCooked = handshakeFailures;
        float raw[CHOP_GLOVE_VALUES];
        // The count, not the bytes, tells a new record, so a glove held still counts as fresh
        // data. Calibration therefore starts and ends only when a record arrives, not at the
        // moment the toggle changes.
        if (records != myRecordsCooked && CHOPgloveRecordValues(record, raw)) {
            myRecordsCooked = records;
            if (evalInt(myBase + GL_CALIBRATE, 0, 0.0f))
                updateCalibration(raw);
            else
                myCalibrating = 0;
            toChannels(raw, t, myValues);
        }
        // Without a new record the channels keep the values they had.
        for (int i = 0; i < 7; i++)
            if (myTracks[i])
                (*myTracks[i])(0) = myValues[i];
        myFlags.timeDependent = 1;
    }
    return severity();
}

int CHOP_FifthGlove::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                               const char *member)
{
    // Set from the toggle so that a node loaded with Calibrate on goes on widening the loaded
    // limits; otherwise the next record would reset them in updateCalibration.
    myCalibrating = evalInt(myBase + GL_CALIBRATE, 0, 0.0f) != 0;
    if (!entry || std::string(entry) != (binary ? "bglove" : "glove"))
        return CHOP_Node::loadEntry(is, binary, entry, size, member);
    // Parsing works on a separate copy of the body, so a malformed entry cannot make these reads
    // run on into the data that follows it.
    std::istringstream in(readEntryBody(is, size));
    int version = 0, count = 0;
    if (!CHOPreadInt(in, binary, version))
        return severity();
    if (version != 1) {
        std::cerr << "CHOP_FifthGlove: Unknown version " << version << "\n";
        return severity();
    }
    // Every pair takes at least 8 bytes (binary) or 4 characters (text):
    // a count beyond what the entry holds is refused before reading.
    if (!CHOPreadInt(in, binary, count) || count < 0 || count > MOST_SAVED_PAIRS ||
        (double)count * (binary ? 8 : 4) > (double)CHOPbytesLeft(in) + 1) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_FifthGlove: Bad calibration");
        return severity();
    }
    // The pairs are gathered in copies and stored only after all were read, so an entry that
    // breaks off leaves the present limits whole. With fewer than seven pairs, the remaining
    // values keep their limits.
    float mins[CHOP_GLOVE_VALUES], maxs[CHOP_GLOVE_VALUES];
    std::copy(myMin, myMin + CHOP_GLOVE_VALUES, mins);
    std::copy(myMax, myMax + CHOP_GLOVE_VALUES, maxs);
    for (int k = 0; k < count; k++) {
        int lo = 0, hi = 0;
        if (!CHOPreadInt(in, binary, lo) || !CHOPreadInt(in, binary, hi)) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_FifthGlove: Bad calibration");
            return severity();
        }
        if (k < CHOP_GLOVE_VALUES) {
            mins[k] = (float)lo;
            maxs[k] = (float)hi;
        }
    }
    std::copy(mins, mins + CHOP_GLOVE_VALUES, myMin);
    std::copy(maxs, maxs + CHOP_GLOVE_VALUES, myMax);
    return severity();
}

// --- The device thread.

int CHOP_FifthGlove::sendCommand(char c)
{
    if (myPort && myPort->write(&c, 1) == 1)
        return 1;
    std::fprintf(stderr, "Error writing command to port \n");
    return 0;
}

int CHOP_FifthGlove::readRecord(unsigned char *buffer, int length, unsigned char marker)
{
    if (!myPort)
        return 0;
    unsigned char byte = 0;
    // Skips bytes until the marker, which brings a reader that started mid-record back into step.
    // Up to ten other bytes may precede it; a silent line gives up after four empty reads.
    for (int counter = 9;;) {
        if (myStop)
            return 0;
        if (myPort->read((char *)&byte, 1) != 1) {
            SYSsleepMs(10);
            counter -= 2;
        } else if (byte == marker) {
            break;
        }
        if (counter < 0)
            return 0;
        counter--;
    }
    buffer[0] = marker;
    if (length < 2)
        return 1;
    int have = 1;
    // The rest gets two reads with a pause after a short one. A block still incomplete answers 0,
    // but the bytes that came stay in the buffer, and connect relies on that.
    for (int reads = 0; reads < 2 && have < length; reads++) {
        const int got = myPort->read((char *)buffer + have, length - have);
        if (got > 0)
            have += got;
        if (have < length)
            SYSsleepMs(10);
    }
    return have == length;
}

int CHOP_FifthGlove::connect()
{
    // Closes the old port first, as the new name may be the same device. Afterwards myConnected
    // tells whether the port opened, while the result tells whether the glove also answered;
    // deviceLoop treats the two failures differently.
    myPort.reset();
    auto port = std::make_unique<UT_SerialPort>(19200, 8, 0, 1);
    if (!port->open(myPortName.c_str())) {
        std::fprintf(stderr, "Couldn't open the port\n");
        myConnected = 0;
        return 0;
    }
    myPort = std::move(port);
    myConnected = 1;
    myPort->flush();
    if (sendCommand('A')) {
        SYSsleepMs(10);
        CHOPgloveWaitForU(
            [this](char &byte) { return myStop ? -1 : myPort->read(&byte, 1) == 1 ? 1 : 0; },
            [] { SYSsleepMs(10); });
    }
    if (!sendCommand('G'))
        return 0;
    SYSsleepMs(50);
    // Only the first two bytes of the block are looked at: one that
    // begins "BR" connects even when the rest of it did not arrive.
    unsigned char info[32] = {};
    readRecord(info, 32, 'B');
    if (info[0] == 'B' && info[1] == 'R') {
        // Asks for the first record, so that the read in deviceLoop has something to wait for.
        sendCommand('C');
        return 1;
    }
    return 0;
}

void CHOP_FifthGlove::deviceLoop()
{
    while (!myStop) {
        std::string wanted;
        int active = 0, have = 0;
        float rate = 60;
        {
            std::lock_guard<std::mutex> lock(myLock);
            wanted = myWantedPort;
            active = myWantActive;
            have = myHasRequest;
            rate = myWantedRate;
        }
        // Inactive releases the device. The missing myPort then makes the next active pass connect
        // again, even under the same name.
        if (!have || !active) {
            myPort.reset();
            SYSsleepMs(2);
            continue;
        }
        if (wanted != myPortName || !myConnected || !myPort) {
            myPortName = wanted;
            myPacer.reset();
            const int ok = connect();
            {
                std::lock_guard<std::mutex> lock(myLock);
                // A port that does not open is reported by every cook until
                // one opens. A port that opened but whose glove did not
                // answer the handshake is reported by one cook, and its
                // records are read from then on.
                myConnectFailed = !ok && !myConnected;
                if (!ok && myConnected)
                    myHandshakeFailures++;
            }
            if (!ok) {
                // Tried again after a pause, as every cook would.
                for (int i = 0; i < 25 && !myStop; i++)
                    SYSsleepMs(2);
                // If the port did open, the next pass finds the name, myConnected and myPort in
                // order and goes on to read records without another handshake. If not, it tries to
                // connect again.
                continue;
            }
        }
        // Records are asked for at the operator's record rate: a glove
        // that answers at once would otherwise be asked as fast as the line
        // allows.
        unsigned char record[9];
        // A failed read sends "C" again, which restarts the exchange when a request or its answer
        // was lost, or when the handshake failed and none was sent.
        if (!readRecord(record, 9, 0x80)) {
            myPacer.waitTurn(rate, myStop);
            if (!myStop)
                sendCommand('C');
            continue;
        }
        float raw[CHOP_GLOVE_VALUES];
        // A record whose checksum is off is dropped without asking for the
        // next one.
        if (!CHOPgloveRecordValues(record, raw))
            continue;
        {
            std::lock_guard<std::mutex> lock(myLock);
            // Stored and counted under one lock, so a cook cannot see the new count with the old
            // bytes. A record not yet cooked is simply replaced.
            std::copy(record, record + 9, myRecord);
            myRecords++;
            myConnectFailed = 0;
        }
        myPacer.waitTurn(rate, myStop);
        if (!myStop)
            sendCommand('C');
    }
}
