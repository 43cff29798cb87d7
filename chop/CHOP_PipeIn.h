// The Pipe In operator: a generator whose clip is built by a remote
// sender. It connects to a server (usually a Pipe Out) and applies the
// channel pipe's messages as they arrive, polling at every cook without
// ever waiting. Incoming "script" messages run only with Allow Incoming
// Scripts on, and then as synth content (never trusted).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_PipeProtocol.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

class UT_NetSocket;

PRM_Template *CHOPgetPipeInTemplates();

// Whether host names this computer, read without asking the resolver: an
// empty name (the socket's own default), "localhost" in any case, or an
// address 127.a.b.c.
bool CHOPisLoopbackHost(const std::string &host);

// Parameter positions counted from "address".
enum CHOP_PipeInParm {
    PIN_ADDRESS = 0, PIN_PORT, PIN_ACTIVE, PIN_RESET, PIN_ALLOWSCRIPTS, PIN_ECHO
};
static_assert(PIN_ECHO == 5, "Pipe In parameters keep their table order");

// The most samples a Pipe In's clip grows to (tracks x length).
constexpr long long CHOP_PIPE_SAMPLE_BUDGET = 1LL << 22;

class CHOP_PipeIn : public CHOP_Node, private CHOP_PipeReceiver {
public:
    CHOP_PipeIn(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_PipeIn() override;

    int cookMyChop(OP_Context &ctx) override;
    int isAutoRecording() const override { return 1; }

    // Reset Channels: an empty clip, and a cook.
    void resetChannels();
    int isConnected() const;

private:
    int handleMessage(const char *text, int length) override;
    void disconnect();
    void readMessages();

    std::unique_ptr<UT_NetSocket> mySocket;
    std::string myAddress;
    int myPort = 0;
    int myBase = -1;
    int myEcho = 0;
    std::vector<std::string_view> myWords;
    UT_PatternList myWordList{10};
    std::vector<char> myReadBuffer;
    // Bytes of the last read not yet fed (a pause left them): [from, to).
    int myPendingFrom = 0;
    int myPendingTo = 0;
};
