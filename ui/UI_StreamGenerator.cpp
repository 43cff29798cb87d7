#include "ui/UI_StreamGenerator.h"

#include "ui/UI_Manager.h"
#include "util/UT_NamedPipe.h"
#include "util/UT_NetSocket.h"
#include "util/UT_ShmSocket.h"
#include "util/UT_Process.h"
#include "sys/SYS_Time.h"

#include <algorithm>

namespace {

// Tries and pause of waiting for a connection.
const int theConnectTries = 11;
const int theConnectPauseMs = 10;

} // namespace

// --- named pipes

FIFO_EventGenerator::FIFO_EventGenerator(UI_ByteCallback callback, void *data)
    : myPipe(new UT_NamedPipe(&myDescriptor)), myData(data),
      myCallback(callback), myRegistered(false)
{
    myDescriptor = -1;
}

FIFO_EventGenerator::~FIFO_EventGenerator()
{
    if (myRegistered)
        UI_Manager::removeGenerator(this);
    myPipe->close();
}

int FIFO_EventGenerator::open()
{
    if (!myPipe->isOpen() && !myName.empty())
        myPipe->openClient(myName.c_str());
    return myPipe->isOpen();
}

void FIFO_EventGenerator::close() { myPipe->close(); }

int FIFO_EventGenerator::setPipe(const char *name)
{
    myPipe->close();
    if (myRegistered)
    {
        UI_Manager::removeGenerator(this);
        myRegistered = false;
    }
    if (name)
    {
        myName = name;
        UI_Manager::addGenerator(this);
        myRegistered = true;
        open();
    }
    return myPipe->isOpen() ? 0 : -1;
}

int FIFO_EventGenerator::read(char *buffer, int max)
{
    int n = myPipe->read(buffer, max);
    return n > 0 ? n : 0;
}

int FIFO_EventGenerator::eventsWaiting()
{
    if (!myPipe->isOpen())
        open();
    return myPipe->isOpen() && myPipe->dataAvailable();
}

UI_DeviceState *FIFO_EventGenerator::getEvent()
{
    char buf[theReadMax];
    int n = read(buf, sizeof(buf));
    if (n > 0 && myCallback)
        myCallback(buf, n, myData);
    return nullptr;
}

// --- network connections

INET_EventGenerator::INET_EventGenerator(const char *host, int port,
                                         UI_ByteCallback callback, void *data)
    : myData(data), myBuffer(theBufferSize), myCallback(callback),
      myHost(host ? host : ""), myPort(port), myRegistered(false)
{
    myDescriptor = 0;
    connect();
}

INET_EventGenerator::~INET_EventGenerator() { stop(); }

void INET_EventGenerator::renew()
{
    myConnection.reset(UTcreateClientSocket(myHost.c_str(), myPort, 0, -1, 0));
    myDescriptor = 0;
}

void INET_EventGenerator::connect()
{
    // Nothing waits: the main loop polls between passes, and the
    // connection completes while it does (waitConnected).
    // A shared-memory client holds nothing before it connects, so the
    // socket is kept until a try fails (waitConnected makes a new one).
    renew();
    if (myConnection->connect() == UT_SOCKET_OK)
        myDescriptor = myConnection->getSocket();
}

void INET_EventGenerator::start()
{
    if (!myRegistered)
    {
        UI_Manager::addGenerator(this);
        myRegistered = true;
    }
}

void INET_EventGenerator::stop()
{
    if (myRegistered)
    {
        UI_Manager::removeGenerator(this);
        myRegistered = false;
    }
}

void INET_EventGenerator::close()
{
    myConnection.reset();
    myDescriptor = 0;
}

// Asks the connection up to theConnectTries times, theConnectPauseMs
// apart, while it is still being made. Made: its socket becomes the
// descriptor and the answer is 1. Refused, failed, or still not made after
// the last try: the socket is made anew for the next wait, descriptor 0,
// answer 0. A generator whose connection is gone (the peer closed it)
// waits for nothing.
int INET_EventGenerator::waitConnected()
{
    if (!myConnection)
        return 0;
    int status = UT_SOCKET_WOULD_BLOCK;
    for (int i = 0; i < theConnectTries; i++)
    {
        if (i > 0)
            SYSsleepMs(theConnectPauseMs);
        status = myConnection->connect();
        if (status == UT_SOCKET_OK)
        {
            myDescriptor = myConnection->getSocket();
            return 1;
        }
        if (status != UT_SOCKET_WOULD_BLOCK)
            break;
    }
    renew();
    return status == UT_SOCKET_OK;
}

void INET_EventGenerator::send(const char *bytes, int count)
{
    if (!myConnection || !bytes || count <= 0)
        return;
    int written = 0;
    myConnection->setBlocking(1);
    myConnection->write(bytes, count, &written);
    myConnection->setBlocking(0);
}

int INET_EventGenerator::eventsWaiting()
{
    if (!myConnection)
        return 0;
    // A connection still being made has nothing to read yet. One that was
    // made is asked for its bytes even when it no longer reports itself
    // connected: what its peer sent before closing is still delivered.
    if (myDescriptor == 0 && !myConnection->isConnected()) {
        if (myConnection->connect() != UT_SOCKET_OK)
            return 0;
        // Made while polling: the socket becomes the descriptor, as when
        // a wait sees the connection made.
        myDescriptor = myConnection->getSocket();
    }
    const int n = myConnection->available();
    // Once the peer closed and every byte was read, the count stays 0 and
    // no read would run again to see the close: it is seen here.
    if (n == UT_SOCKET_NOT_CONNECTED)
        close();
    return n > 0 ? n : 0;
}

UI_DeviceState *INET_EventGenerator::getEvent()
{
    if (!myConnection)
        return nullptr;
    // Reads what has arrived, at most one buffer; a read that ends without
    // a status and short of the request means the peer closed.
    int got = 0;
    int status = myConnection->read(myBuffer.data(), theBufferSize, &got);
    const bool closed = status == UT_SOCKET_OK && got < theBufferSize;
    const bool failed = status != UT_SOCKET_OK &&
                        status != UT_SOCKET_WOULD_BLOCK;
    if (got > 0 && myCallback)
        myCallback(myBuffer.data(), got, myData);
    if (closed || failed)
        close();
    return nullptr;
}

// --- command values

UI_UnixCommand::UI_UnixCommand(UI_Value *owner)
    : UI_Value(""), myProcess(0), myOwner(owner), myStatus(0), myModal(false),
      myHoldsGrab(false)
{
}

UI_UnixCommand::~UI_UnixCommand()
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    if (myHoldsGrab)
        UI_Manager::pushGrab(this, 0);
    UTforgetProcess(myProcess);
}

void UI_UnixCommand::changed(UI_Object *source, int data,
                             const UI_DeviceState *state)
{
    UI_Value::changed(source, data, state);
    myStatus = 0;
    const char *text = getString();
    if (!text || !*text)
        return;
    long p = UTspawnCommand(text, 1, 0);
    if (p <= 0)
    {
        UI_Manager::systemError(getManager(), UI_MESSAGE_ERROR,
                                "%s::popen(%s)", className(), text);
        return;
    }
    // A command started while one runs replaces it: the first runs on
    // unwatched (reaped in the background when it ends) and the value
    // keeps the one grab it holds, so that the end of the new command
    // releases the input.
    UTforgetProcess(myProcess);
    myProcess = p;
    if (UI_Manager *m = getManager())
        m->addTimer(this, thePollMs, &UI_Object::handleEvent);
    if (myModal && !myHoldsGrab)
    {
        UI_Manager::pushGrab(this, 1);
        myHoldsGrab = true;
    }
    if (myOwner)
        myOwner->setValue("");
}

void UI_UnixCommand::handleEvent(UI_Event *event)
{
    if (event->type == UI_TIMER)
        poll();
}

void UI_UnixCommand::poll()
{
    if (myProcess <= 0)
        return;
    if (UTisProcessRunning(myProcess))
    {
        if (UI_Manager *m = getManager())
            m->addTimer(this, thePollMs, &UI_Object::handleEvent);
        return;
    }
    myStatus = UTwaitProcess(myProcess);
    myProcess = 0;
    if (myHoldsGrab)
    {
        UI_Manager::pushGrab(this, 0);
        myHoldsGrab = false;
    }
    if (myOwner)
        myOwner->changed(this, 1, nullptr);
}
