// The player's event links: a link on a named pipe and a link on a TCP
// connection, each around the UI's byte generator of that transport. The
// utility layer makes them through its link factories once the player has
// installed these.
#include "app/PLAY_Application.h"

#include "ui/UI_StreamGenerator.h"
#include "util/UT_EventLink.h"

#include <new>

namespace {

// The bytes a link's generator reads have no reader in the player.
void playDropBytes(const char *, int, void *) {}

class PLAY_PipeLink : public UT_EventLink
{
public:
    PLAY_PipeLink() : myGenerator(playDropBytes, this) {}
    // A link on a pipe only reports whether its generator has bytes.
    int send(int) override { return myGenerator.eventsWaiting(); }

private:
    FIFO_EventGenerator myGenerator;
};

class PLAY_SocketLink : public UT_EventLink
{
public:
    PLAY_SocketLink(const char *host, int port)
        : myGenerator(host, port, playDropBytes, this)
    {
    }
    int open() override { return myGenerator.waitConnected(); }
    void start() override { myGenerator.start(); }
    void stop() override { myGenerator.stop(); }
    int poll() override { return myGenerator.eventsWaiting(); }

private:
    INET_EventGenerator myGenerator;
};

UT_EventLink *playNewPipeLink(int, int)
{
    return new (std::nothrow) PLAY_PipeLink;
}

UT_EventLink *playNewSocketLink(UT_String host, int port, int, int)
{
    return new (std::nothrow) PLAY_SocketLink(host.buffer() ? host.buffer() : "",
                                              port);
}

} // namespace

void PLAYinstallEventLinks()
{
    UTsetPipeLinkFactory(playNewPipeLink);
    UTsetSocketLinkFactory(playNewSocketLink);
}
