// The Pipe Out operator: passes its input through and serves it over TCP.
// It listens on a port, takes up to Maximum Clients connections and sends
// them the channel pipe's messages: rate, start and names whenever they
// change, then one "slice" per cook (or per sample while time-sliced) or
// the whole clip as a "block"; its buttons send the whole clip or the
// Script text. Clients that fail a write are dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_PipeProtocol.h"
#include "chop/CHOP_TimeSlice.h"
#include "prm/PRM_Template.h"

class UT_NetSocket;

PRM_Template *CHOPgetPipeOutTemplates();

// Parameter positions counted from "port".
enum CHOP_PipeOutParm {
    POUT_PORT = 0, POUT_ACTIVE, POUT_MAXCLIENTS, POUT_SENDSINGLE, POUT_SAMPLE,
    POUT_UPLOAD, POUT_SCRIPT, POUT_SENDSCRIPT, POUT_COOKALWAYS, POUT_ECHO
};
static_assert(POUT_ECHO == 9, "Pipe Out parameters keep their table order");

// The Single Sample menu.
enum CHOP_PipeOutSample { POUT_SAMPLE_CURRENT = 0, POUT_SAMPLE_FIRST = 1 };
static_assert(POUT_SAMPLE_FIRST == 1, "single-sample items keep their menu positions");

// The warning "%s" and the error "No network connection." of the CHOP
// family.
constexpr int CHOP_ERR_NO_NETWORK = 126;

class CHOP_PipeOut : public CHOP_TimeSlice {
public:
    CHOP_PipeOut(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_PipeOut() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "pipeout"; }
    void opChanged(int event, intptr_t data = 0) override;

    // The buttons: the whole clip ("rate", "start", "names", "block"), and
    // the Script text.
    void sendAllData();
    void sendScript();

    int getClientCount() const { return (int)myClients.size(); }
    // The port the server listens on (-1 without one).
    int getListenPort() const;
    int isRegistered() const { return myRegistered; }
    // The most bytes one write to the clients has held.
    size_t getLargestSend() const { return myLargestSend; }

    static void playStateChanged(void *data);

private:
    // Opens, closes and accepts as the parameters ask, timed by the
    // performance monitor; 1 when Active.
    int serverUpdate(int maxClients);
    int updateServer(int maxClients);
    void acceptClients(int wanted);
    void closeAll();
    void updateRegistration(int on);
    // Appends the messages of one send to the writer.
    void buildSend(int single, int mode, int first, float t);
    void announce(const CL_Clip &clip);
    // Sends the writer's messages to every client.
    void flush();
    void reportClients(int maxClients);

    std::unique_ptr<UT_NetSocket> myServer;
    struct Client {
        std::unique_ptr<UT_NetSocket> socket;
        // Accepted since the last announcement: it has not been told the
        // rate, start and names yet.
        bool fresh = true;
    };
    std::vector<Client> myClients;
    int myPort = -1;
    int myEcho = 0;
    int myRegistered = 0;
    int myBase = -1;
    std::vector<std::string> mySentNames;
    float myLastRate = 0.0f;
    float myLastStart = 0.0f;
    int myNamesPending = 1;
    int myTooLong = 0;
    size_t myLargestSend = 0;
    CHOP_PipeWriter myWriter;
    // Rate, start and names for clients that joined after the last
    // announcement.
    CHOP_PipeWriter myIntro;
    std::string myFiltered;
    std::vector<float> myValues;
};
