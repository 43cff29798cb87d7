#include "chop/CHOP_PipeOut.h"

#include <algorithm>
#include <cstring>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "input/UT_PlayState.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_Socket.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_NetSocket.h"
#include "util/UT_ShmSocket.h"
#include "util/UT_PerfMonitor.h"
#include "util/UT_String.h"

namespace {

// The bytes of messages a slice cook gathers before it writes them: a
// slice of thousands of samples, a message each, goes out in pieces of
// this size instead of as one text of them all.
constexpr size_t PIPE_OUT_SEND_CHUNK = 1 << 20;

const char *pipeOutName(const OP_Node &node)
{
    const char *s = node.getName().buffer();
    return s ? s : "";
}

CHOP_PipeOut *pipeOutOf(void *data)
{
    return dynamic_cast<CHOP_PipeOut *>(static_cast<OP_Node *>(data));
}

int pipeOutUploadCallback(void *data, int, float)
{
    if (CHOP_PipeOut *n = pipeOutOf(data))
        n->sendAllData();
    return 1;
}

int pipeOutScriptCallback(void *data, int, float)
{
    if (CHOP_PipeOut *n = pipeOutOf(data))
        n->sendScript();
    return 1;
}

} // namespace

PRM_Template *CHOPgetPipeOutTemplates()
{
    static PRM_Name portName("port", "Network Port");
    static PRM_Name &activeName = CHOPactiveName();
    static PRM_Name maxclientsName("maxclients", "Maximum Clients");
    static PRM_Name sendsingleName("sendsingle", "Send Current Sample Only");
    static PRM_Name sampleName("sample", "Single Sample");
    static PRM_Name uploadName("upload", "Send All Data");
    static PRM_Name scriptName("script", "Script");
    static PRM_Name sendscriptName("sendscript", "Send Script");
    static PRM_Name &cookalwaysName = CHOPcookAlwaysName();
    static PRM_Name echoName("echo", "Echo Messages to Textport");
    static PRM_Name sampleItems[] = {PRM_Name("scur", "Current Frame"),
                                     PRM_Name("sstart", "Frame 1"), PRM_Name()};
    static PRM_ChoiceList sampleMenu(PRM_CHOICELIST_SINGLE, sampleItems);
    static PRM_Range portRange(PRM_RANGE_UI, 5000, PRM_RANGE_UI, 10000);
    static PRM_Default port(7000), empty(0, "");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"PipeOut", 10}},
        {PRM_Template(PRM_WORD_INT, 1, &portName, &port, nullptr, &portRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &activeName, PRMoneDefaults),
         PRM_Template(PRM_WORD_INT, 1, &maxclientsName, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &sendsingleName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &sampleName, PRMzeroDefaults, &sampleMenu),
         PRM_Template(PRM_WORD_BUTTON, 1, &uploadName, PRMzeroDefaults, nullptr, nullptr,
                      pipeOutUploadCallback),
         PRM_Template(PRM_WORD_STRING, 1, &scriptName, &empty),
         PRM_Template(PRM_WORD_BUTTON, 1, &sendscriptName, PRMzeroDefaults, nullptr, nullptr,
                      pipeOutScriptCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &cookalwaysName, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &echoName, PRMzeroDefaults)});
    return t;
}

CHOP_PipeOut::CHOP_PipeOut(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("port") : -1;
    updateRegistration(1);
}

CHOP_PipeOut::~CHOP_PipeOut()
{
    updateRegistration(0);
    closeAll();
}

int CHOP_PipeOut::getListenPort() const
{
    return myServer ? myServer->getPort() : -1;
}

void CHOP_PipeOut::updateRegistration(int on)
{
    if (on && !myRegistered)
        UTgetPlayState()->addCallback(this, playStateChanged);
    else if (!on && myRegistered)
        UTgetPlayState()->removeCallback(this);
    myRegistered = on ? 1 : 0;
}

void CHOP_PipeOut::playStateChanged(void *data)
{
    auto *node = static_cast<CHOP_PipeOut *>(data);
    if (node->getLock())
        return;
    // Cooked whether or not its input changed: the clients get a send
    // every frame.
    CHOPforceCookCallback(static_cast<OP_Node *>(node), 0, 0.0f);
}

void CHOP_PipeOut::opChanged(int event, intptr_t data)
{
    CHOP_TimeSlice::opChanged(event, data);
    if ((event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS) && myBase >= 0)
        updateRegistration(evalInt(myBase + POUT_COOKALWAYS, 0, 0.0f));
}

void CHOP_PipeOut::closeAll()
{
    while (!myClients.empty()) {
        myClients.back().socket->close();
        myClients.pop_back();
    }
    if (myServer)
        myServer->close();
    myServer.reset();
}

void CHOP_PipeOut::acceptClients(int wanted)
{
    if (!myServer) {
        if (myPort < 0 || myPort > 65535)
            return;
        myServer.reset(UTcreateServerSocket(myPort, 0, 1));
        if (!myServer->isValid()) {
            myServer.reset();
            return;
        }
    }
    // The connections that are waiting, one non-blocking try each, never
    // more than are missing: the first try that finds none ends the tries
    // until the next cook, which takes the rest. A cook never waits for a
    // client, whatever number is wanted.
    while ((int)myClients.size() < wanted) {
        int status = 0;
        UT_NetSocket *s = myServer->accept(0, &status);
        if (!s)
            break;
        // A slice a frame: each message leaves as soon as it is written.
        s->setNoDelay(1);
        myClients.emplace_back();
        myClients.back().socket.reset(s);
    }
    while ((int)myClients.size() > std::max(wanted, 0)) {
        myClients.back().socket->close();
        myClients.pop_back();
    }
}

int CHOP_PipeOut::serverUpdate(int maxClients)
{
    // The update is one event of the performance monitor, recorded when
    // the monitor records cooks.
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int mode = perf->getFlags();
    const bool recorded = (mode & 0x11) == 0x11;
    const bool timed = (mode & 0x6) || recorded;
    if (timed)
        perf->startEvent("pipeout", "server update", pipeOutName(*this), maxClients);
    const int active = updateServer(maxClients);
    if (timed)
        perf->stopEvent(recorded ? 1 : 0);
    return active;
}

int CHOP_PipeOut::updateServer(int maxClients)
{
    myEcho = evalInt(myBase + POUT_ECHO, 0, 0.0f);
    updateRegistration(evalInt(myBase + POUT_COOKALWAYS, 0, 0.0f));
    if (!evalInt(myBase + POUT_ACTIVE, 0, 0.0f)) {
        closeAll();
        return 0;
    }
    const int port = evalInt(myBase + POUT_PORT, 0, 0.0f);
    if (port != myPort) {
        closeAll();
        myPort = port;
    }
    if (!myServer || (int)myClients.size() != maxClients)
        acceptClients(maxClients);
    return 1;
}

void CHOP_PipeOut::announce(const CL_Clip &clip)
{
    bool same = (int)mySentNames.size() == clip.getNumTracks();
    for (int i = 0; same && i < clip.getNumTracks(); i++)
        same = mySentNames[(size_t)i] == clip.getTrack(i)->getName();
    if (!same) {
        // "names" adds tracks on the receiver and keeps those it has, and
        // slices fill tracks by their order: after a rename the receiver
        // would go on filling the old track and leave the new one at 0.
        // Names that replace names already sent start from a cleared clip.
        if (!mySentNames.empty() && !myNamesPending)
            myWriter.clearClip();
        mySentNames.resize((size_t)clip.getNumTracks());
        for (int i = 0; i < clip.getNumTracks(); i++)
            mySentNames[(size_t)i] = clip.getTrack(i)->getName();
        myNamesPending = 1;
    }
    if (myNamesPending || clip.getRate() != myLastRate) {
        myWriter.rate(clip.getRate());
        myLastRate = clip.getRate();
    }
    if (myNamesPending || clip.getStart() != myLastStart) {
        myWriter.start(clip.getStart());
        myLastStart = clip.getStart();
    }
    if (myNamesPending) {
        myWriter.names(clip);
        for (Client &c : myClients)
            c.fresh = false;
    } else {
        myIntro.clear();
        for (Client &c : myClients)
            if (c.fresh) {
                myIntro.rate(clip.getRate());
                myIntro.start(clip.getStart());
                myIntro.names(clip);
                break;
            }
    }
    myNamesPending = 0;
}

void CHOP_PipeOut::buildSend(int single, int mode, int first, float t)
{
    const CL_Clip &clip = *myClip;
    if (first) {
        if (myClients.empty())
            return;
        announce(clip);
    }
    if (myClients.empty())
        return;
    if (!single) {
        myWriter.block(clip);
        return;
    }
    const int n = clip.getNumTracks();
    myValues.resize((size_t)n);
    for (int k = 0; k < n; k++) {
        const CL_Track *tr = clip.getTrack(k);
        myValues[(size_t)k] = mode == POUT_SAMPLE_FIRST
                                  ? (tr->getLength() > 0 ? (*tr)(0) : 0.0f)
                                  : tr->evaluateSingle(t * clip.getRate() - clip.getStart());
    }
    myWriter.slice(myValues.data(), n);
}

void CHOP_PipeOut::flush()
{
    const std::string *bytes = &myWriter.bytes();
    if (bytes->empty())
        return;
    // Messages the receiver's buffer cannot hold are not sent: the client
    // would drop them anyway, with every message up to the next one.
    if (myWriter.longest() >= (size_t)CHOP_PIPE_MESSAGE_MAX) {
        myFiltered.clear();
        size_t b = 0;
        while (b < bytes->size()) {
            size_t e = bytes->find('\0', b);
            if (e == std::string::npos)
                e = bytes->size() - 1;
            if (e + 1 - b < (size_t)CHOP_PIPE_MESSAGE_MAX)
                myFiltered.append(*bytes, b, e + 1 - b);
            else
                myTooLong = 1;
            b = e + 1;
        }
        bytes = &myFiltered;
    }
    myLargestSend = std::max(myLargestSend, bytes->size());
    if (myEcho) {
        size_t b = 0;
        while (b < bytes->size()) {
            const size_t e = bytes->find('\0', b);
            UTprintError("%s output: [%s]\n", pipeOutName(*this), bytes->c_str() + b);
            b = e == std::string::npos ? bytes->size() : e + 1;
        }
    }
    for (size_t i = myClients.size(); i-- > 0;) {
        Client &c = myClients[i];
        int sent = 0, status = UT_SOCKET_OK;
        if (c.fresh && !myIntro.bytes().empty()) {
            status = c.socket->write(myIntro.bytes().data(), (int)myIntro.bytes().size(), &sent);
            if (sent != (int)myIntro.bytes().size())
                status = status == UT_SOCKET_OK ? UT_SOCKET_WOULD_BLOCK : status;
            c.fresh = false;
        }
        if (status == UT_SOCKET_OK) {
            status = c.socket->write(bytes->data(), (int)bytes->size(), &sent);
            if (sent != (int)bytes->size() && status == UT_SOCKET_OK)
                status = UT_SOCKET_WOULD_BLOCK;
        }
        if (status != UT_SOCKET_OK) {
            // A client that went away or stopped reading: a partly written
            // message would corrupt its stream, so it goes.
            // The status is no socket error code: a client that stopped
            // reading is told with the would-block text, a write the system
            // refused with the error it left on this thread, and a socket
            // that is no longer connected (no system call made, so the
            // thread's last error is someone else's) with the not-connected
            // text.
            if (myEcho)
                UTprintError("%s PipeOut: dropped a client (%s)\n", pipeOutName(*this),
                             status == UT_SOCKET_WOULD_BLOCK
                                 ? UTsocketErrorText(SYS_SOCK_EWOULDBLOCK)
                             : status == UT_SOCKET_ERROR ? UTsocketErrorText()
                                                         : UTsocketErrorText(SYS_SOCK_ENOTCONN));
            c.socket->close();
            myClients.erase(myClients.begin() + (long)i);
        }
    }
    myWriter.clear();
    myWriter.resetLongest();
    myIntro.clear();
}

void CHOP_PipeOut::reportClients(int maxClients)
{
    if (myTooLong) {
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT,
                     "A message was longer than 8191 bytes and was not sent.");
        myTooLong = 0;
    }
    if (!myServer) {
        UTaddError(theFamilyName, CHOP_ERR_NO_NETWORK);
        myFlags.timeDependent = 1;
    } else if ((int)myClients.size() < maxClients) {
        char text[64];
        std::snprintf(text, sizeof(text), "Found %d/%d clients", (int)myClients.size(),
                      maxClients);
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, text);
        myFlags.timeDependent = 1;
    }
}

int CHOP_PipeOut::cookMyChop(OP_Context &ctx)
{
    shareInputClip(getInput(0), &ctx);
    if (!myClip)
        return severity();
    const int maxClients = evalInt(myBase + POUT_MAXCLIENTS, 0, 0.0f);
    if (serverUpdate(maxClients)) {
        myWriter.clear();
        buildSend(evalInt(myBase + POUT_SENDSINGLE, 0, 0.0f),
                  evalInt(myBase + POUT_SAMPLE, 0, 0.0f), 1, ctx.time);
        flush();
        reportClients(maxClients);
    }
    return severity();
}

int CHOP_PipeOut::cookMySlice(OP_Context &ctx, int first, int last)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in || in->getNumTracks() != myClip->getNumTracks() || in->getRate() <= 0.0f)
        return severity();
    const double inRate = in->getRate();
    const double rate = myClip->getRate() > 0.0f ? myClip->getRate() : inRate;
    for (int k = 0; k < myClip->getNumTracks(); k++) {
        CL_Track *out = myClip->getTrack(k);
        const CL_Track *src = in->getTrack(k);
        for (int s = first; s <= last; s++) {
            const double time = s / inRate + myClip->getStart() / rate;
            if (s >= 0 && s < out->getLength())
                (*out)(s) = src->evaluateSingle((float)(time * inRate - in->getStart()));
        }
    }
    const int maxClients = evalInt(myBase + POUT_MAXCLIENTS, 0, 0.0f);
    if (serverUpdate(maxClients)) {
        myWriter.clear();
        for (int s = first; s <= last; s++) {
            // Each message writes a number per channel: the frame's budget
            // bounds how many a slice sends.
            if (!myClients.empty() && !chargeFrameBudget(1 + (int64_t)myClip->getNumTracks()))
                break;
            buildSend(1, POUT_SAMPLE_CURRENT, s == first, (float)(s / rate));
            if (myWriter.bytes().size() >= PIPE_OUT_SEND_CHUNK)
                flush();
        }
        flush();
        reportClients(maxClients);
    }
    return severity();
}

void CHOP_PipeOut::sendAllData()
{
    if (!myClip || myClients.empty())
        return;
    myWriter.clear();
    const CL_Clip &clip = *myClip;
    // "names" adds tracks on the receiver: starting from a cleared clip
    // keeps a second upload from doubling them.
    myWriter.clearClip();
    myWriter.rate(clip.getRate());
    myWriter.start(clip.getStart());
    myWriter.names(clip);
    myWriter.block(clip);
    myLastRate = clip.getRate();
    myLastStart = clip.getStart();
    mySentNames.resize((size_t)clip.getNumTracks());
    for (int i = 0; i < clip.getNumTracks(); i++)
        mySentNames[(size_t)i] = clip.getTrack(i)->getName();
    myNamesPending = 0;
    for (Client &c : myClients)
        c.fresh = false;
    flush();
}

void CHOP_PipeOut::sendScript()
{
    if (myClients.empty())
        return;
    UT_String text;
    evalString(text, myBase + POUT_SCRIPT, 0, evalTimeNow());
    myWriter.clear();
    myWriter.script(text.buffer() ? text.buffer() : "");
    flush();
}
