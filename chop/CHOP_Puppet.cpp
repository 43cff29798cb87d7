/*
 * Reads joint angles from a device on a serial port and turns them into two channels per joint.
 * The cooking side evaluates the parameters and posts them as a request; a thread running
 * deviceLoop copies the request, keeps the connection in step with it and leaves status, joint
 * count and values in a report. myLock guards the request and the report and nothing else: the
 * link belongs to the thread from the end of the constructor until the destructor has waited for
 * it. The zero table stays on the cooking side, which applies it as cookMySlice writes the
 * samples. Cooks therefore do not wait for the device.
 */
#include "chop/CHOP_Puppet.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Kinetra.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Preferences.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_InputEvents.h"
#include "io/VFS_Open.h"
#include "op/OP_Node.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Time.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_SerialPort.h"
#include "util/UT_String.h"

namespace {

// Distances of the own parameters from "active".
enum PuppetParm {
    PP_ACTIVE = 0, PP_MODE = 1, PP_RATE = 2, PP_CYCLES = 3, PP_GRAB = 4, PP_USEZERO = 5,
    PP_WRITE = 6, PP_PORT = 7, PP_PORTNAME = 8, PP_BAUD = 9, PP_RESET = 10, PP_LEFT = 11,
    PP_RIGHT = 12, PP_DEFVAL = 13
};
// Checks the last distance only; a parameter put in the middle has to be added both here and at
// the same place in CHOPgetPuppetTemplates.
static_assert(PP_DEFVAL == 13, "Puppet parameters keep their distances from Active");

enum PuppetMode { PM_CURRENT = 0, PM_TIMESLICE = 1 };

// "Could not connect with the Device." and "Kinetra Version %s".
constexpr int CHOP_ERR_NO_DEVICE = 82;
constexpr int CHOP_MSG_KINETRA_VERSION = 131;


int grabCallback(void *data, int, float)
{
    // The void pointer has to be cast back to OP_Node before the dynamic cast, which cannot start
    // from void. A node of another type is ignored.
    if (auto *n = dynamic_cast<CHOP_Puppet *>(static_cast<OP_Node *>(data)))
        n->grabZero();
    return 1;
}

int writeCallback(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_Puppet *>(static_cast<OP_Node *>(data)))
        n->writePreferences();
    return 1;
}

// Port, Port Name and Baud Rate: the device thread checks the port at once,
// not only at the next cook.
int portCallback(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_Puppet *>(static_cast<OP_Node *>(data)))
        n->portChanged();
    return 1;
}

int resetCallback(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_Puppet *>(static_cast<OP_Node *>(data)))
        n->resetPuppet();
    return 1;
}

} // namespace

PRM_Template *CHOPgetPuppetTemplates()
{
    static PRM_Name &active = CHOPactiveName();
    static PRM_Name &left = CHOPleftName();
    static PRM_Name &right = CHOPrightName();
    static PRM_Name &defval = CHOPdefValName();
    static PRM_Name mode("mode", "Record Mode"),
        rate("rate", "Report Rate"), cycles("usecycle", "Use Cycles"),
        grab("grabzero", "Grab Zero Position"), usezero("usezero", "Use Zero Position"),
        write("writezero", "Write Zero Position To Preferences"), port("port", "Port"),
        portname("portname", "Port Name"), baud("baudrate", "Baud Rate"),
        reset("reset", "Reset Puppet");
    static PRM_Name modeItems[] = {PRM_Name("current", "Current Frame"),
                                   PRM_Name("timeslice", "Current Time Slice"), PRM_Name()};
    // The thread hands an item's position to setReportRate and the cook hands it to
    // CHOPkinetraRate, so the order of the items is part of their meaning. Position 6, the
    // default, is 30 Hz.
    static PRM_Name rateItems[] = {
        PRM_Name("r240", "240 Hz"), PRM_Name("r180", "180 Hz"), PRM_Name("r120", "120 Hz"),
        PRM_Name("r100", "100 Hz"), PRM_Name("r60", "60 Hz"),   PRM_Name("r50", "50 Hz"),
        PRM_Name("r30", "30 Hz"),   PRM_Name("r25", "25 Hz"),   PRM_Name("r24", "24 Hz"),
        PRM_Name("r20", "20 Hz"),   PRM_Name("r15", "15 Hz"),   PRM_Name("r10", "10 Hz"),
        PRM_Name("r5", "5 Hz"),     PRM_Name("r3", "3 Hz"),     PRM_Name("r2", "2 Hz"),
        PRM_Name("r1", "1 Hz"),     PRM_Name()};
    // The positions 0, 1 and 2 are the baud indices that the link keeps and that connect tries in
    // turn.
    static PRM_Name baudItems[] = {PRM_Name("b9600", "9.6K"), PRM_Name("b19200", "19.2K"),
                                   PRM_Name("b38400", "38.4K"), PRM_Name()};
    static PRM_ChoiceList modeMenu(PRM_CHOICELIST_SINGLE, modeItems);
    static PRM_ChoiceList rateMenu(PRM_CHOICELIST_SINGLE, rateItems);
    static PRM_ChoiceList baudMenu(PRM_CHOICELIST_SINGLE, baudItems);
    static PRM_Default six(6), ttyd5(0, "/dev/ttyd5");
    std::vector<PRM_Template> own;
    own.emplace_back(PRM_WORD_TOGGLE, 1, &active, PRMoneDefaults);
    own.emplace_back(PRM_WORD_MENU, 1, &mode, PRMzeroDefaults, &modeMenu);
    own.emplace_back(PRM_WORD_MENU, 1, &rate, &six, &rateMenu);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &cycles, PRMzeroDefaults);
    own.emplace_back(PRM_WORD_BUTTON, 1, &grab, PRMzeroDefaults, nullptr, nullptr, grabCallback);
    own.emplace_back(PRM_WORD_TOGGLE, 1, &usezero, PRMoneDefaults);
    own.emplace_back(PRM_WORD_BUTTON, 1, &write, PRMzeroDefaults, nullptr, nullptr, writeCallback);
    own.emplace_back(PRM_WORD_MENU, 1, &port, PRMzeroDefaults, &CHOPserialPortMenu(), nullptr,
                     portCallback);
    own.emplace_back(PRM_WORD_STRING, 1, &portname, &ttyd5, nullptr, nullptr, portCallback);
    own.emplace_back(PRM_WORD_MENU, 1, &baud, PRMtwoDefaults, &baudMenu, nullptr,
                     portCallback);
    own.emplace_back(PRM_WORD_BUTTON, 1, &reset, PRMzeroDefaults, nullptr, nullptr, resetCallback);
    own.emplace_back(PRM_WORD_MENU, 1, &left, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_MENU, 1, &right, PRMzeroDefaults, &CHOPextendMenu());
    own.emplace_back(PRM_WORD_FLOAT, 1, &defval, PRMzeroDefaults, nullptr, &PRMrange20);
    // The pages take the list in order, 4 + 3 + 4 + 3 = 14 parameters, which has to equal
    // PP_DEFVAL + 1.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Puppet", 4}, {"Calibrate", 3}, {"Port", 4}, {"Channel", 3}}, own);
    return t;
}

int CHOP_PuppetState::load(std::istream &is, int binary, int version)
{
    return CHOP_State::load(is, binary, version);
}

CHOP_Puppet::CHOP_Puppet(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Interactive(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("active") : -1;
    // Lets the link see the stop request by itself, so that an exchange with a silent device does
    // not hold up the end of the thread.
    myLink.setStopFlag(&myStop);
    readPreferences();
    // Nothing is opened here: the first cook posts the port and the thread
    // connects.
    myThread.startOnThread(
        [](void *self) { static_cast<CHOP_Puppet *>(self)->deviceLoop(); }, this);
}

CHOP_Puppet::~CHOP_Puppet()
{
    // The flag has to be set before the wait, or the loop would not end. The link has no lock, so
    // it may be used here only once the thread is done with it.
    myStop = 1;
    myThread.wait(1);
    // The device is told to stop and to go back to 9600 bits/s; with the
    // stop flag still set the link sends without waiting for answers, so
    // that removing a node never waits for a device that does not answer.
    myLink.flushInput();
    if (myLink.getPort()) {
        myLink.stopStreaming();
        myLink.setBaudIndex(0);
        myLink.setPort(nullptr);
    }
}

std::string CHOP_Puppet::preferencesPath()
{
    return CHOPpreferencesPath("$HOME/kelvo/kinetra.pref");
}

// Parses the layout that writePreferences produces, whose labels and version are read past without
// being compared. Returns 1 when the file was understood; on a missing or malformed file it
// returns 0 and leaves the zero table and its flag as they were.
int CHOP_Puppet::readPreferences()
{
    std::unique_ptr<std::istream> in = CHOPopenPreferences(preferencesPath());
    if (!in)
        return 0;
    std::string word;
    int version = 0, configured = 0, joints = 0;
    if (!(*in >> word) || word != "Puppet")
        return 0;
    if (!(*in >> word >> version >> word >> configured))
        return 0;
    // A file without a calibration ends here; only the flag is cleared, which is enough to keep
    // the cook from using the table.
    if (!configured) {
        myConfigured = 0;
        return 1;
    }
    // The count is checked before it sizes the table, so that a damaged file cannot ask for a huge
    // or negative allocation.
    if (!(*in >> word >> joints) || joints < 0 || joints > MOST_JOINTS)
        return 0;
    // Two zeros per joint, in channel order: 3 joints need 6 numbers. They are collected in a
    // local table and moved into myZero only when all have been read, so that a file cut short
    // does not leave a mixture of old and new zeros.
    std::vector<float> table((size_t)joints * 2, 0.0f);
    for (float &z : table)
        if (!(*in >> z) || !std::isfinite(z))
            return 0;
    myZero = std::move(table);
    myConfigured = 1;
    return 1;
}

// Writes what readPreferences expects, field for field, so the two have to change together. The
// joint rows are written only for a configured node, and a failure shows as a warning and a return
// of 0.
int CHOP_Puppet::writePreferences()
{
    std::ostringstream text;
    text << "Puppet\n"
         << "Version \t" << 1 << "\n"
         << "Configured\t" << myConfigured << "\n";
    if (myConfigured) {
        const int joints = (int)myZero.size() / 2;
        text << "Joints    \t" << joints << "\n";
        for (int j = 0; j < joints; j++)
            text << myZero[(size_t)2 * j] << "\t" << myZero[(size_t)2 * j + 1] << "\n";
    }
    const std::string error = CHOPwritePreferences(preferencesPath(), text.str());
    // A press that wrote nothing would look done: the node says why the
    // calibration was not kept (a missing folder, or a synth that may not
    // write there).
    if (!error.empty()) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, error.c_str());
        stealGlobalErrors();
        return 0;
    }
    return 1;
}

void CHOP_Puppet::grabZero()
{
    // The report is used for its status alone. The joint count is the one the last channel list
    // was built from, so that it agrees with the tracks visited below.
    const CHOP_PuppetReport r = getReport();
    const int n = myJointCount;
    if (r.status != CHOP_KinetraLink::CONNECTED || n <= 0)
        return;
    // A table made for another number of joints does not fit these channels, so it is replaced by
    // zeros and its old calibration is dropped.
    if ((int)myZero.size() != 2 * n)
        myZero.assign((size_t)2 * n, 0.0f);
    for (int i = 0; i < myClip->getNumTracks() && i < 2 * n; i++) {
        auto *st = dynamic_cast<CHOP_PuppetState *>(getState(i));
        if (!st)
            continue;
        myZero[(size_t)i] += st->lastValue;
        // A slice without a new sample repeats this value, and the next ramp starts from it, so
        // the channel sits at 0 from the grab on.
        st->lastValue = 0;
    }
    myConfigured = 1;
}

void CHOP_Puppet::resetPuppet()
{
    // A count rather than a flag: the thread copies the same request on every pass and resets only
    // when the number differs from the one it handled last. Several presses between two passes
    // make one reset.
    myResets++;
    // A reset comes from a command or a panel: the trust of the commands
    // running it.
    postRequest(OP_Context());
}

void CHOP_Puppet::portChanged()
{
    // Posted as a reset is: the thread's next pass runs the port check.
    postRequest(OP_Context());
}

CHOP_PuppetReport CHOP_Puppet::getReport()
{
    std::lock_guard<std::mutex> lock(myLock);
    return myReport;
}

void CHOP_Puppet::postRequest(const OP_Context &ctx)
{
    // Filled in place: the kept texts keep their storage from cook to cook.
    // A name that synth content gives is checked before the thread may
    // open it; the check runs again when the name or the trust changes.
    bool synth = false;
    // All parameters are evaluated before the lock is taken, as an evaluation may run expressions;
    // the thread is kept waiting only for the copying below.
    const char *portName =
        CHOPserialPortName(*this, evalInt(myBase + PP_PORT, 0, 0.0f),
                           myBase + PP_PORTNAME, 0.0f, ctx, myPortText, &synth);
    myDevice.update(portName, synth);
    const int baud = evalInt(myBase + PP_BAUD, 0, 0.0f);
    const int cycles = evalInt(myBase + PP_CYCLES, 0, 0.0f) != 0;
    const int rate = evalInt(myBase + PP_RATE, 0, 0.0f);
    const int active = evalInt(myBase + PP_ACTIVE, 0, 0.0f) != 0;
    const int playing = UTgetInputEvents()->getPlaying() != 0;
    std::lock_guard<std::mutex> lock(myLock);
    CHOP_PuppetRequest &r = myRequest;
    if (r.portName != myDevice.device)
        r.portName = myDevice.device;
    r.baudIndex = baud;
    r.cycles = cycles;
    r.rateIndex = rate;
    r.active = active;
    r.playing = playing;
    r.resets = myResets;
    // Is not cleared after the thread has read it: the request is a standing description of what
    // is wanted, and the thread follows the newest one on every pass.
    myHasRequest = 1;
}

int CHOP_Puppet::getSliceMode()
{
    return evalInt(myBase + PP_MODE, 0, 0.0f) == PM_CURRENT ? CHOP_SLICE_LAST
                                                            : CHOP_SLICE_RANGE;
}

float CHOP_Puppet::getSliceRate()
{
    // The same menu position goes to the device as its report rate, which keeps one streamed frame
    // equal to one sample of the slice.
    return CHOPkinetraRate(evalInt(myBase + PP_RATE, 0, 0.0f));
}

void CHOP_Puppet::getLiveChannels(std::vector<std::string> &names, OP_Context &)
{
    {
        std::lock_guard<std::mutex> lock(myLock);
        myJointCount = myReport.jointCount;
    }
    // Two joints give 1a, 1b, 2a and 2b. Track i, value i of a frame and entry i of the zero table
    // therefore belong together.
    for (int k = 1; k <= myJointCount; k++) {
        names.push_back(std::to_string(k) + "a");
        names.push_back(std::to_string(k) + "b");
    }
}

std::unique_ptr<CHOP_State> CHOP_Puppet::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_PuppetState>(name);
}

// Does nothing of its own, since the samples are written slice by slice in cookMySlice.
int CHOP_Puppet::cookMyChop(OP_Context &) { return severity(); }

int CHOP_Puppet::cookMySlice(OP_Context &ctx, int start, int end)
{
    // Goes first, so that the thread learns of changed parameters even when this slice ends in an
    // error.
    postRequest(ctx);
    myZeroActive = myConfigured && evalInt(myBase + PP_USEZERO, 0, 0.0f);
    const int turns = evalInt(myBase + PP_CYCLES, 0, 0.0f) != 0;
    int status;
    unsigned long samples;
    // The kept copies reuse their storage; the streamed frames change
    // hands with the thread's queue.
    std::deque<std::vector<float>> &frames = myFramesTaken;
    // Has to precede the swap, which hands this container to the thread as its new queue; frames
    // left in it would be cooked a second time. The swap also keeps the time under the lock short,
    // however many frames are waiting.
    frames.clear();
    {
        std::lock_guard<std::mutex> lock(myLock);
        status = myReport.status;
        if (myVersion != myReport.versionText)
            myVersion = myReport.versionText;
        samples = myReport.samples;
        // Only polled samples raise the counter, so the frame is copied just when a poll has
        // brought something new since the last written slice.
        if (samples != mySamplesCooked)
            myFrame = myReport.newest;
        frames.swap(myReport.streamed);
    }
    const std::string &version = myVersion;
    if (start < 0)
        start = 0;
    // The slice is cut to the samples the clip has. Nothing may be left of it, in which case
    // length is 0 or less and the writing below is passed over.
    end = std::min(end, myClip->getTrackLength() - 1);
    const int length = end - start + 1;
    const int tracks = myClip->getNumTracks();
    auto corrected = [&](const std::vector<float> &frame, int i) {
        const float v = i < (int)frame.size() ? frame[(size_t)i] : 0.0f;
        // Channels past the zero table count a zero of 0.
        const float z = i < (int)myZero.size() ? myZero[(size_t)i] : 0.0f;
        // The device thread decodes without the zero, which only the cook
        // holds; the correction is the decoder's own.
        return myZeroActive ? CHOPkinetraZeroed(v, z, turns) : v;
    };
    if (status == CHOP_KinetraLink::CONNECTED && length > 0) {
        if (!frames.empty()) {
            // Streamed: the newest frames of the slice, oldest first.
            while ((int)frames.size() > length)
                frames.pop_front();
            for (int i = 0; i < tracks; i++) {
                auto *st = dynamic_cast<CHOP_PuppetState *>(getState(i));
                CL_Track *tr = myClip->getTrack(i);
                if (!st || !tr)
                    continue;
                int s = 0;
                for (const std::vector<float> &f : frames)
                    st->lastValue = (*tr)(start + s++) = corrected(f, i);
                for (; s < length; s++)
                    (*tr)(start + s) = st->lastValue;
            }
        } else {
            const int fresh = samples != mySamplesCooked;
            for (int i = 0; i < tracks; i++) {
                auto *st = dynamic_cast<CHOP_PuppetState *>(getState(i));
                CL_Track *tr = myClip->getTrack(i);
                if (!st || !tr)
                    continue;
                // No answer has come since the last slice, so the channel holds its value instead
                // of ramping to the same sample again.
                if (!fresh) {
                    for (int s = 0; s < length; s++)
                        (*tr)(start + s) = st->lastValue;
                    continue;
                }
                // The slice ramps from the last value to the new one and
                // ends on it.
                const float last = st->lastValue, now = corrected(myFrame, i);
                // The fraction runs from 1 / length to 1: from 0 to 8 over 4 samples gives 2, 4,
                // 6, 8. The old value itself is not repeated, as it already ended the slice
                // before.
                for (int s = 1; s <= length; s++) {
                    const float f = (float)s / (float)length;
                    (*tr)(start + s - 1) = length == 1 ? now : (1 - f) * last + f * now;
                }
                st->lastValue = now;
            }
        }
        // Set only when samples were written, so a poll that arrives during an empty slice still
        // counts as new at the next one.
        mySamplesCooked = samples;
    } else if (!myDevice.refusal.empty()) {
        // Comes before the general message because it names the reason. The status is tested again
        // below since a connected device with an empty slice gets this far too.
        UTaddError(theFamilyName, CHOP_ERR_TEXT, myDevice.refusal.c_str());
    } else if (status != CHOP_KinetraLink::CONNECTED) {
        UTaddError(theFamilyName, CHOP_ERR_NO_DEVICE);
    }
    UTaddMessage(theFamilyName, CHOP_MSG_KINETRA_VERSION, version.c_str());
    const int left = evalInt(myBase + PP_LEFT, 0, 0.0f);
    const int right = evalInt(myBase + PP_RIGHT, 0, 0.0f);
    const float defval = evalFloat(myBase + PP_DEFVAL, 0, ctx.time);
    for (int k = 0; k < tracks; k++)
        CHOPsetTrackExtend(*myClip->getTrack(k), left, right, defval);
    // The device's values change without any parameter changing, so the node has to cook again as
    // time moves on.
    myFlags.timeDependent = 1;
    return severity();
}

// --- The device thread.

void CHOP_Puppet::publish()
{
    // Copies the link's state for the cooking side, which must not read the link itself. The
    // values in the report are left alone; deviceLoop fills them as they arrive.
    std::lock_guard<std::mutex> lock(myLock);
    myReport.status = myLink.status;
    myReport.versionText = myLink.versionText;
    myReport.jointCount = myLink.jointCount;
}

void CHOP_Puppet::tearDown()
{
    // The stop and the return to baud index 0 need the open port, so the port is dropped last.
    // Leaving the device at that index lets the next connect find it on its first try. With the
    // joint count at 0, the next channel list is empty.
    myLink.flushInput();
    if (myLink.getPort()) {
        myLink.stopStreaming();
        myLink.setBaudIndex(0);
        myLink.setPort(nullptr);
    }
    myLink.jointCount = 0;
    myLink.status = CHOP_KinetraLink::NOT_CONNECTED;
}

int CHOP_Puppet::initDevice(const CHOP_PuppetRequest &r)
{
    myLink.flushInput();
    myLink.stopStreaming();
    myLink.sendSCommand();
    myLink.setCycles(r.cycles);
    myLink.setBaudIndex(r.baudIndex);
    // The joint count doubles as the test whether the device answers at the requested baud rate,
    // which is why it is asked after the switch. Without an answer the port stays open and the
    // status says that initialisation is still due.
    if (myLink.queryJoints()) {
        myLink.status = CHOP_KinetraLink::CONNECTED;
        // Angles start at 0 until the device reports them.
        myValues.assign((size_t)2 * myLink.jointCount, 0.0f);
    } else {
        myLink.status = CHOP_KinetraLink::NEEDS_INIT;
    }
    return myLink.status == CHOP_KinetraLink::CONNECTED;
}

// Opens the port at 9600 and looks for the device at baud indices 0, 1 and 2 until it answers a
// version query. The link is then moved to the requested rate by initDevice. When no index leads
// to a finished initialisation, everything is torn down again and the status is not connected.
void CHOP_Puppet::connect(const CHOP_PuppetRequest &r)
{
    tearDown();
    auto port = std::make_unique<UT_SerialPort>(9600, 8, 0, 1);
    if (!port->open(myPortName.c_str()))
        return;
    myLink.setPort(std::move(port));
    // The values -1 match no real setting, so nothing sent over an earlier port counts as known to
    // this device.
    myLink.baudIndex = -1;
    myLink.cyclesSent = -1;
    for (int i = 0; i < 3 && !myStop; i++) {
        myLink.flushInput();
        myLink.stopStreaming();
        myLink.baudIndex = i;
        if (myLink.queryVersion()) {
            myLink.status = CHOP_KinetraLink::CONNECTED;
            if (initDevice(r)) {
                // Neither 0 nor 1, so deviceLoop finds the mode wrong whether or not playback
                // runs, and opens the device anew.
                myStreaming = -1;
                return;
            }
        }
        // Changes the port's own speed only; the device is not told, as it is not yet known to be
        // listening.
        if (i < 2)
            myLink.getPort()->setBaudRate(CHOPkinetraBaud(i + 1));
    }
    if (myLink.status != CHOP_KinetraLink::CONNECTED)
        tearDown();
}

void CHOP_Puppet::checkPort(const CHOP_PuppetRequest &r)
{
    // Connects again on the first request, after a reset, which clears myPortNamed, after a change
    // of name, and on every pass without a connection. A new baud rate alone keeps the port: the
    // flow is stopped, the rate switched and the flow opened again.
    if (!myPortNamed || r.portName != myPortName ||
        myLink.status != CHOP_KinetraLink::CONNECTED) {
        myPortName = r.portName;
        myPortNamed = 1;
        connect(r);
        return;
    }
    if (r.baudIndex != myLink.baudIndex) {
        myLink.stopStreaming();
        myLink.flushInput();
        myLink.setBaudIndex(r.baudIndex);
        openDevice(r.playing);
    }
}

void CHOP_Puppet::openDevice(int playing)
{
    // Playing selects streaming, otherwise the device is polled. The flush keeps packets of the
    // former mode from being read as answers in the new one. Polling asks for one sample here
    // because deviceLoop reads an answer before it sends the next request.
    myStreaming = playing;
    myLink.flushInput();
    if (myStreaming) {
        myLink.startStreaming();
    } else {
        myLink.stopStreaming();
        SYSsleepMs(10);
        myLink.requestSample();
    }
}

void CHOP_Puppet::closeDevice()
{
    // myStreaming is left at 1 on purpose of the caller's checks: were it set to 0, deviceLoop
    // would find playback without a stream and start again the one that was just stopped for an
    // inactive node.
    if (myStreaming == 1)
        myLink.stopStreaming();
    myLink.flushInput();
}

void CHOP_Puppet::deviceLoop()
{
    CHOP_PuppetRequest r;
    int have = 0;
    while (!myStop) {
        {
            std::lock_guard<std::mutex> lock(myLock);
            // Copied under the lock, so that the whole pass works from one consistent set of
            // settings, however often a cook posts meanwhile.
            if (myHasRequest) {
                r = myRequest;
                have = 1;
            }
        }
        if (!have) {
            SYSsleepMs(2);
            continue;
        }
        if (r.resets != myResetsDone) {
            myResetsDone = r.resets;
            if (myLink.getPort())
                myLink.resetDevice();
            // Forces checkPort to connect again, even when the link still counts as connected
            // after the reset.
            myPortNamed = 0;
        }
        // Has to be read before checkPort, which may connect; the difference is what marks a new
        // connection below.
        const int wasConnected = myLink.status == CHOP_KinetraLink::CONNECTED;
        checkPort(r);
        if (myLink.status == CHOP_KinetraLink::NEEDS_INIT && myLink.getPort()) {
            initDevice(r);
            openDevice(r.playing);
        }
        if (myLink.status == CHOP_KinetraLink::CONNECTED) {
            if (!wasConnected) {
                // A new connection starts from a device whose data flow
                // the initialisation stopped ("m" 0) and whose report rate
                // may be its own again (it was reset or powered up): the
                // flow is started again and the rate sent again, or a
                // device streaming before the reconnect would stay silent
                // while playing, and the slices would assume a rate the
                // device no longer reports at.
                myPrevActive = 0;
                myRateSent = -1;
                myPrevPlaying = -1;
            }
            if (r.cycles != myLink.cyclesSent) {
                // The setting is sent with the flow stopped, so an active device has to be opened
                // again afterwards in the mode that playback calls for.
                myLink.stopStreaming();
                myLink.flushInput();
                myLink.setCycles(r.cycles);
                if (r.active)
                    openDevice(r.playing);
            }
            if (!r.active && myPrevActive)
                closeDevice();
            else if (r.active && !myPrevActive)
                openDevice(r.playing);
            myPrevActive = r.active;
            // Follows playback from streaming to polling and back. closeDevice goes first on the
            // way to polling because it still needs the old myStreaming to know that a stream has
            // to be stopped.
            if (r.playing && myStreaming != 1)
                openDevice(1);
            else if (!r.playing && myStreaming != 0) {
                closeDevice();
                openDevice(0);
            }
            if (r.rateIndex != myRateSent) {
                myRateSent = r.rateIndex;
                myLink.setReportRate(r.rateIndex);
            }
        }
        // Comes before the reading, so that a cook learns the status and joint count of a new
        // connection without waiting for its first values.
        publish();
        if (myLink.status != CHOP_KinetraLink::CONNECTED) {
            // Tried again after a pause, as every cook would.
            for (int i = 0; i < 50 && !myStop; i++)
                SYSsleepMs(2);
            continue;
        }
        const int total = 2 * myLink.jointCount;
        if ((int)myValues.size() != total)
            myValues.assign((size_t)total, 0.0f);
        if (myStreaming == 1) {
            // Every streamed data packet, oldest first.
            int got = 0;
            while (!myStop && myLink.readPacket(0, 0)) {
                if (!myLink.decodePacket(total, myValues.data(), nullptr, 0, 0))
                    continue;
                got = 1;
                // Taken per packet and only around the copies, so a cook can get in between two
                // packets. The cap drops the oldest frames when no cook collects them, which keeps
                // the queue from growing without end.
                std::lock_guard<std::mutex> lock(myLock);
                myReport.newest = myValues;
                myReport.streamed.push_back(myValues);
                while ((int)myReport.streamed.size() > MOST_FRAMES)
                    myReport.streamed.pop_front();
            }
            if (!got)
                SYSsleepMs(1);
        } else {
            // Polled: the answer to the last request, then the next
            // request. Active off only stops a stream; a polled device is
            // still asked for every sample.
            if (myLink.decodeSamples(total, myValues.data(), 1, 1)) {
                std::lock_guard<std::mutex> lock(myLock);
                myReport.newest = myValues;
                // The count, not the values, tells the cook that an answer came, so a device at
                // rest that reports the same angles twice still counts as fresh.
                myReport.samples++;
            }
            myLink.requestSample();
        }
    }
}
