// Sources that let the main loop watch outside processes without threads:
// generators that read raw bytes from a named pipe or a network connection
// and hand them to their owner's callback, and a string value that runs
// the command it is set to and announces the command's end.
#pragma once

#include "ui/UI_EventGenerator.h"
#include "ui/UI_Value.h"

#include <memory>
#include <string>
#include <vector>

class UT_NamedPipe;
class UT_NetSocket;

// Bytes, their count and the owner's data word.
typedef void (*UI_ByteCallback)(const char *bytes, int count, void *data);

class FIFO_EventGenerator : public UI_EventGenerator
{
public:
    // Bytes read from the pipe per poll.
    static const int theReadMax = 1000;

    FIFO_EventGenerator(UI_ByteCallback callback, void *data);
    ~FIFO_EventGenerator() override;

    const char *className() const override { return "FIFO_EventGenerator"; }
    UI_Clipboard *getClipboard() override { return nullptr; }
    int open() override;
    void close() override;
    int eventsWaiting() override;
    UI_DeviceState *getEvent() override;
    void generateEvent(UI_DeviceState *) override {}
    void upDownInterest(void *, int) override {}

    // Watches the pipe of that name (null: none); 0 when it is open.
    int setPipe(const char *name);
    int read(char *buffer, int max);

private:
    std::unique_ptr<UT_NamedPipe> myPipe;
    std::string myName;
    void *myData;
    UI_ByteCallback myCallback;
    bool myRegistered;
};

class INET_EventGenerator : public UI_EventGenerator
{
public:
    // The most bytes one callback receives.
    static const int theBufferSize = 65536;

    INET_EventGenerator(const char *host, int port, UI_ByteCallback callback,
                        void *data);
    ~INET_EventGenerator() override;

    const char *className() const override { return "INET_EventGenerator"; }
    UI_Clipboard *getClipboard() override { return nullptr; }
    void close() override;
    // The bytes the connection can deliver, 0 when it reports an error; a
    // connection whose peer closed closes the generator.
    int eventsWaiting() override;
    UI_DeviceState *getEvent() override;
    void generateEvent(UI_DeviceState *) override { getEvent(); }

    void start();
    void stop();
    int waitConnected();
    void send(const char *bytes, int count);
    int isConnected() const { return myConnection != nullptr; }

private:
    // A new socket to the same place, not yet asked to connect.
    void renew();
    void connect();

    void *myData;
    std::vector<char> myBuffer;
    UI_ByteCallback myCallback;
    std::unique_ptr<UT_NetSocket> myConnection;
    std::string myHost;
    int myPort;
    bool myRegistered;
};

class UI_UnixCommand : public UI_Value
{
public:
    // Milliseconds between looks at the running command.
    static const int thePollMs = 50;

    explicit UI_UnixCommand(UI_Value *owner = nullptr);
    ~UI_UnixCommand() override;

    const char *className() const override { return "UI_UnixCommand"; }
    // Every change starts the command text as a process (split into words,
    // no shell). A change while one runs starts the new one and stops
    // watching the first.
    void changed(UI_Object *source, int data = 0,
                 const UI_DeviceState *state = nullptr) override;
    void handleEvent(UI_Event *event) override;
    int interestingEvent(int, const UI_DeviceState *) override { return 0; }
    void poll();
    void setModal(int on) { myModal = on != 0; }
    int isRunning() const { return myProcess > 0; }

private:
    long myProcess;
    UI_Value *myOwner;
    int myStatus;
    bool myModal;
    // Whether the value holds a place on the grab stack (pushed once for
    // the commands it watches, popped when the watched one ends).
    bool myHoldsGrab;
};
