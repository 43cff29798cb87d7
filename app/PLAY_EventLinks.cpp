// The player's event links: a link on a named pipe or on a TCP connection,
// around the UI's byte generator of that transport. The generators belong
// to the UI queue, so the bytes they read reach the link owner's callback
// inside the main loop, between other events. The utility layer makes the
// links through its factories once the player has installed these.
#include "app/PLAY_Application.h"

#include "ui/UI_StreamGenerator.h"
#include "util/UT_EventLink.h"

#include <memory>
#include <new>

namespace {

class RUROD_EventLink : public UT_EventLink
{
public:
    // A link on a named pipe (in the user's private pipe folder).
    RUROD_EventLink(UT_EventLinkCallback callback, void *data)
        : myFifo(new FIFO_EventGenerator(callback, data))
    {
    }
    // A link on a connection to host:port.
    RUROD_EventLink(const char *host, int port, UT_EventLinkCallback callback, void *data)
        : myNet(new INET_EventGenerator(host, port, callback, data))
    {
    }
    ~RUROD_EventLink() override
    {
        if (myFifo)
            myFifo->setPipe(nullptr);
    }

    int connect() override { return myNet ? myNet->waitConnected() : 0; }
    int open(const char *path) override
    {
        if (!myFifo)
            return 0;
        myFifo->setPipe(path);
        return 1;
    }
    void start() override
    {
        if (myNet)
            myNet->start();
    }
    void stop() override
    {
        if (myNet)
            myNet->stop();
    }
    // A network link is ready while its generator holds a connected
    // socket (a positive descriptor), whether or not bytes are waiting.
    int ready() override
    {
        if (myNet)
            return myNet->getDescriptor() > 0;
        return 1;
    }

private:
    std::unique_ptr<FIFO_EventGenerator> myFifo;
    std::unique_ptr<INET_EventGenerator> myNet;
};

UT_EventLink *playNewPipeLink(UT_EventLinkCallback callback, void *data)
{
    return new (std::nothrow) RUROD_EventLink(callback, data);
}

UT_EventLink *playNewSocketLink(UT_String host, int port, UT_EventLinkCallback callback,
                                void *data)
{
    return new (std::nothrow)
        RUROD_EventLink(host.buffer() ? host.buffer() : "", port, callback, data);
}

} // namespace

void PLAYinstallEventLinks()
{
    UTsetPipeLinkFactory(playNewPipeLink);
    UTsetSocketLinkFactory(playNewSocketLink);
}
