/*
 * Gives input sources their default behaviour and keeps the clipboard's bytes. dispatchPending
 * drives a source by passing records from getEvent to generateEvent for as long as eventsWaiting
 * answers nonzero. The base versions of those three only call UIunimplemented, so a source that
 * relies on this loop has to override them.
 */
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"

#include <stdlib.h>
#include <string.h>

UI_EventGenerator::UI_EventGenerator() : myDescriptor(-1), myQueue(nullptr)
{
}

UI_EventGenerator::~UI_EventGenerator() {}

int UI_EventGenerator::getDeviceState(UI_DeviceState &out, int)
{
    out = UI_DeviceState();
    return 0;
}

void UI_EventGenerator::setDeviceState(const UI_DeviceState &, int) {}

// There is one saved state, so pairs of push and pop do not nest: a second push overwrites what
// the first one saved.
void UI_EventGenerator::pushDeviceState(const UI_DeviceState &state)
{
    getDeviceState(mySaved, 0);
    setDeviceState(state, 0);
}

void UI_EventGenerator::popDeviceState() { setDeviceState(mySaved, 0); }

void UI_EventGenerator::setIndicator(void *, void *) {}

void UI_EventGenerator::dispatchPending()
{
    // The first record is fetched before eventsWaiting is asked, so getEvent can be called with
    // nothing waiting.
    do
        generateEvent(getEvent());
    while (eventsWaiting());
    afterDispatch();
}

int UI_EventGenerator::eventsWaiting()
{
    UIunimplemented(className(), "eventsWaiting");
    return 0;
}

void UI_EventGenerator::generateEvent(UI_DeviceState *)
{
    UIunimplemented(className(), "generateEvent");
}

void UI_EventGenerator::upDownInterest(void *, int)
{
    UIunimplemented(className(), "upDownInterest");
}

UI_DeviceState *UI_EventGenerator::getEvent()
{
    UIunimplemented(className(), "getEvent");
    return nullptr;
}

void UI_EventGenerator::clientToScreen(UI_NativeWindow, int &, int &) {}

UI_Clipboard::UI_Clipboard()
    : myData(nullptr), myLength(0), myOwner(0), myType(2)
{
}

UI_Clipboard::~UI_Clipboard() { free(myData); }

const char *UI_Clipboard::get(int *length, int *type)
{
    if (length)
        *length = myLength;
    if (type)
        *type = myType;
    // This is the clipboard's own buffer, which a later set or clear may move or free.
    return myData;
}

void UI_Clipboard::set(const char *data, int length, int type, long owner)
{
    if (length < 0)
        length = 0;
    // An equal length reuses the buffer. The null test covers a first set of length 0, which
    // matches myLength but still needs a byte for the closing zero. If realloc fails, the old
    // contents, type and owner stay.
    if (!myData || length != myLength)
    {
        char *p = static_cast<char *>(realloc(myData, size_t(length) + 1));
        if (!p)
            return;
        myData = p;
    }
    if (data && length)
        memcpy(myData, data, size_t(length));
    myData[length] = 0;
    myLength = length;
    myType = type;
    myOwner = owner;
}

void UI_Clipboard::clear()
{
    free(myData);
    myData = nullptr;
    myLength = 0;
    myOwner = 0;
    myType = 2;
}

const char *UI_Clipboard::getText()
{
    int type = 0;
    const char *d = get(nullptr, &type);
    return type == 0 ? d : nullptr;
}

// Null text is stored as an empty string of type 0, so getText then gives an empty string, where
// after clear it gives null.
void UI_Clipboard::setText(const char *text, long owner)
{
    set(text, text ? int(strlen(text)) : 0, 0, owner);
}
