// Sources of input that the event queue polls between passes.
#pragma once

#include "ui/UI_Event.h"

class UI_Queue;
class UI_Clipboard;

class UI_EventGenerator
{
public:
    UI_EventGenerator();
    virtual ~UI_EventGenerator();
    UI_EventGenerator(const UI_EventGenerator &) = delete;
    UI_EventGenerator &operator=(const UI_EventGenerator &) = delete;

    virtual int getDescriptor() const { return myDescriptor; }
    virtual int getDeviceState(UI_DeviceState &out, int withPointer);
    virtual void setDeviceState(const UI_DeviceState &state,
                                int screenCoordinates);
    virtual void pushDeviceState(const UI_DeviceState &state);
    virtual void popDeviceState();
    virtual void setIndicator(void *feel, void *word);
    virtual const char *className() const { return "UI_EventGenerator"; }
    virtual UI_Clipboard *getClipboard() = 0;
    virtual void *getThread() { return nullptr; }
    virtual void wake() {}
    // 1 when the source wakes the queue itself whenever it has something:
    // the loop then needs no tick to poll it.
    virtual int wakesQueue() const { return 0; }
    virtual int open() { return 0; }
    virtual void close() {}
    virtual void dispatchPending();
    virtual int eventsWaiting();
    virtual void generateEvent(UI_DeviceState *record);
    virtual void afterDispatch() {}
    virtual void upDownInterest(void *word, int on);
    virtual UI_DeviceState *getEvent();

    // Turns a point in a window's client area into screen coordinates
    // (the base leaves it unchanged).
    virtual void clientToScreen(UI_NativeWindow w, int &x, int &y);

    void setQueue(UI_Queue *q) { myQueue = q; }
    UI_Queue *getQueue() const { return myQueue; }

protected:
    int myDescriptor;
    UI_DeviceState mySaved;
    UI_Queue *myQueue;
};

// Text (type 0) or other data kept for copy and paste.
class UI_Clipboard
{
public:
    UI_Clipboard();
    virtual ~UI_Clipboard();
    UI_Clipboard(const UI_Clipboard &) = delete;
    UI_Clipboard &operator=(const UI_Clipboard &) = delete;

    virtual const char *get(int *length, int *type);
    virtual void set(const char *data, int length, int type, long owner);
    virtual void setOwner(long owner) { myOwner = owner; }
    void clear();
    const char *getText();
    void setText(const char *text, long owner);

protected:
    char *myData;
    int myLength;
    long myOwner;
    int myType;
};
