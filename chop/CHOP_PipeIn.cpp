#include "chop/CHOP_PipeIn.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "ch/CH_Expression.h"
#include "chop/CHOP_DeviceAccess.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_PipeOut.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_ParmTrust.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "sys/SYS_Time.h"
#include "util/UT_Budget.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_NetSocket.h"
#include "util/UT_ShmSocket.h"
#include "util/UT_String.h"

namespace {

const char *pipeInName(const OP_Node &node)
{
    const char *s = node.getName().buffer();
    return s ? s : "";
}

// Connection tries a cook makes.
constexpr int PIPE_IN_CONNECT_TRIES = 5;

int pipeInResetCallback(void *data, int, float)
{
    if (auto *n = dynamic_cast<CHOP_PipeIn *>(static_cast<OP_Node *>(data)))
        n->resetChannels();
    return 1;
}

} // namespace

PRM_Template *CHOPgetPipeInTemplates()
{
    static PRM_Name addressName("address", "Server Address");
    static PRM_Name portName("port", "Server Port");
    static PRM_Name &activeName = CHOPactiveName();
    static PRM_Name resetName("reset", "Reset Channels");
    static PRM_Name allowscriptsName("allowscripts", "Allow Incoming Scripts");
    static PRM_Name echoName("echo", "Echo Messages to Textport");
    static PRM_Range portRange(PRM_RANGE_UI, 5000, PRM_RANGE_UI, 10000);
    static PRM_Default port(7000), empty(0, "");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"PipeIn", 6}},
        {PRM_Template(PRM_WORD_STRING, 1, &addressName, &empty),
         PRM_Template(PRM_WORD_INT, 1, &portName, &port, nullptr, &portRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &activeName, PRMoneDefaults),
         PRM_Template(PRM_WORD_BUTTON, 1, &resetName, PRMzeroDefaults, nullptr, nullptr,
                      pipeInResetCallback),
         PRM_Template(PRM_WORD_TOGGLE, 1, &allowscriptsName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &echoName, PRMzeroDefaults)});
    return t;
}

CHOP_PipeIn::CHOP_PipeIn(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("address") : -1;
    myReadBuffer.resize(CHOP_PIPE_MESSAGE_MAX);
    myWords.reserve(64);
}

CHOP_PipeIn::~CHOP_PipeIn()
{
    if (mySocket)
        disconnect();
}

int CHOP_PipeIn::isConnected() const
{
    return mySocket && mySocket->isConnected();
}

void CHOP_PipeIn::resetChannels()
{
    CHOPclearPipeClip(*myOwnClip);
    opChanged(OP_PARM_CHANGED, -1);
}

bool CHOPisLoopbackHost(const std::string &host)
{
    if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    // A dotted address 127.a.b.c, each part a number up to 255.
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = i;
        unsigned value = 0;
        while (j < host.size() && host[j] >= '0' && host[j] <= '9' && j - i < 3)
            value = value * 10 + unsigned(host[j++] - '0');
        if (j == i || value > 255 || (parts == 0 && value != 127))
            return false;
        parts++;
        if (j == host.size())
            return parts == 4;
        if (host[j] != '.' || parts == 4)
            return false;
        i = j + 1;
    }
    return false;
}

void CHOP_PipeIn::disconnect()
{
    UTprintError("!!PIPEIN DISCONNECTING \n");
    if (mySocket)
        mySocket->close();
    mySocket.reset();
    resetMessage();
    myPendingFrom = myPendingTo = 0;
}

int CHOP_PipeIn::handleMessage(const char *text, int)
{
    // What came over the wire reaches the terminal or log with its control
    // characters (escape sequences) as blanks.
    if (myEcho)
        UTprintError("%s input: [%s]\n", UTprintableText(pipeInName(*this), false).c_str(),
                     UTprintableText(text, false).c_str());
    CHOPsplitPipeWords(text, myWords, myWordList);
    if (myWords.empty())
        return 0;
    // Each word is work of the frame (a pattern may give many): past the
    // frame's budget the rest of the read waits for the next cook.
    UT_FrameBudget *budget = cookingBudget();
    const bool paused = budget && !budget->charge((int64_t)myWords.size());
    switch (CHOPapplyPipeMessage(*myOwnClip, myWords, CHOP_PIPE_SAMPLE_BUDGET)) {
    case CHOP_PIPE_SCRIPT: {
        if (!evalInt(myBase + PIN_ALLOWSCRIPTS, 0, 0.0f))
            return paused ? 2 : 0;
        CMD_Manager *mgr = CMDgetManager();
        const char *at = std::strstr(text, "script");
        if (!mgr || !at)
            return paused ? 2 : 0;
        const size_t rest = std::strlen(at);
        // What came over the wire is never trusted: it runs as synth
        // content, unable to delete nodes while this one cooks.
        CMD_ContentScope content(*mgr, true);
        CH_EvaluationScope evaluating(true);
        mgr->execute(rest > 7 ? at + 7 : "");
        return paused ? 2 : 0;
    }
    case CHOP_PIPE_DISCONNECT:
        return 1;
    case CHOP_PIPE_UNKNOWN:
        UTprintError("%s PipeIn: Unknown command, reconnecting.. (%s) \n",
                     UTprintableText(pipeInName(*this), false).c_str(),
                     UTprintableText(text, false).c_str());
        return 1;
    default:
        return paused ? 2 : 0;
    }
}

void CHOP_PipeIn::readMessages()
{
    // What a pause left of the last read goes first.
    if (myPendingFrom < myPendingTo) {
        int used = 0;
        const int fed = feed(myReadBuffer.data() + myPendingFrom, myPendingTo - myPendingFrom,
                             &used);
        myPendingFrom += used;
        if (fed == 3)
            return;
        myPendingFrom = myPendingTo = 0;
        if (fed == 1)
            UTprintError("PipeIn: message overflow!\n");
        if (fed == 2)
            disconnect();
        if (fed != 0)
            return;
    }
    myPendingFrom = myPendingTo = 0;
    // One read a cook, of what the buffer holds: a sender that writes more
    // is read on at the next cook, so a cook never waits on a busy sender.
    int got = 0;
    const int status = mySocket->read(myReadBuffer.data(), CHOP_PIPE_MESSAGE_MAX, &got);
    UTprintError("receiveBytes status %d len %d \n", status, got);
    if (status != UT_SOCKET_OK && status != UT_SOCKET_WOULD_BLOCK) {
        disconnect();
        return;
    }
    int used = 0;
    const int fed = feed(myReadBuffer.data(), got, &used);
    if (fed == 3) {
        // The frame's budget is spent: the rest waits for the next cook.
        myPendingFrom = used;
        myPendingTo = got;
        return;
    }
    if (fed == 1) {
        // The rest of the read went with the message.
        UTprintError("PipeIn: message overflow!\n");
        return;
    }
    if (fed == 2) {
        disconnect();
        return;
    }
    if (status == UT_SOCKET_OK && got < CHOP_PIPE_MESSAGE_MAX) {
        // The read stopped short without blocking: the server closed the
        // connection in an orderly way; the next cook connects again.
        disconnect();
    }
}

int CHOP_PipeIn::cookMyChop(OP_Context &ctx)
{
    // The clip is the node's own, changed only by messages.
    if (myClip != myOwnClip)
        shareInputClip(nullptr, nullptr);
    myEcho = evalInt(myBase + PIN_ECHO, 0, 0.0f);
    if (!evalInt(myBase + PIN_ACTIVE, 0, 0.0f)) {
        if (mySocket)
            disconnect();
        return severity();
    }
    UT_String address;
    evalString(address, myBase + PIN_ADDRESS, 0, ctx.time);
    const std::string addr = address.buffer() ? address.buffer() : "";
    const int port = evalInt(myBase + PIN_PORT, 0, 0.0f);
    if (addr != myAddress || port != myPort) {
        if (mySocket)
            disconnect();
        myAddress = addr;
        myPort = port;
    }
    // Synth content reads pipes of this computer only: a host it names
    // elsewhere is neither looked up nor connected to, so that a synth
    // from the web cannot reach into the user's network or stall a frame
    // on a slow name lookup.
    const bool synth =
        CHOPdeviceSynthTrust(OPisUntrustedText(*this, myBase + PIN_ADDRESS), ctx);
    if (synth && !CHOPisLoopbackHost(myAddress)) {
        if (mySocket)
            disconnect();
        const std::string text =
            "Synth content may connect only to this computer, not to " + myAddress + ".";
        UTaddWarning(theFamilyName, CHOP_ERR_TEXT, text.c_str());
        myFlags.timeDependent = 1;
        return severity();
    }
    if (!myAddress.empty()) {
        if (!mySocket && myPort > 0 && myPort <= 65535) {
            // A shared-memory client has nothing to hold before it
            // connects; a socket that cannot connect is made anew below.
            mySocket.reset(UTcreateClientSocket(myAddress.c_str(), myPort, 0, -1, 0));
        }
        // Up to five tries a cook, the processor yielded after each that
        // does not connect; a connection still in progress is looked at
        // again at the next cook, a refused socket is made anew.
        for (int tries = 0; tries < PIPE_IN_CONNECT_TRIES && mySocket &&
                            !mySocket->isConnected();
             tries++) {
            const int status = mySocket->connect();
            if (status == UT_SOCKET_OK) {
                CHOPclearPipeClip(*myOwnClip);
                resetMessage();
                myPendingFrom = myPendingTo = 0;
                break;
            }
            if (status != UT_SOCKET_WOULD_BLOCK)
                mySocket.reset();
            SYSsleepMs(0);
        }
    }
    UTprintError("PIPEIN. client 0x%08x connected %d \n",
                 mySocket ? (unsigned)(mySocket->getSocket() + 1) : 0u,
                 mySocket ? mySocket->isConnected() : -99);
    if (isConnected())
        readMessages();
    else
        UTaddWarning(theFamilyName, CHOP_ERR_NO_NETWORK);
    myFlags.timeDependent = 1;
    return severity();
}
