// What the gadget tests share: a queue and a UI manager at 10 pixels a
// unit, pointer events, and a recorder of a value's changes.
#pragma once

#include "ui/UI_Event.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "tests/ui/UI_PointerEvent.h"
#include "tests/ui/UI_TestManager.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Writes down the data (the phase) of every change of a value it depends
// on.
class UI_ChangeRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
            phases.push_back(e->data);
    }
    std::vector<int> phases;
};

// A parent that holds the pointer focus as a window would, so that a
// gadget under it sees its own grab.
class UI_FocusHolder : public UI_Feel
{
public:
    UI_FocusHolder() : UI_Feel(nullptr, 100, 100) {}
    void setFocus(UI_Feel *f, int on) override
    {
        if (on)
            focus = f;
        else if (focus == f)
            focus = nullptr;
    }
    UI_Feel *getFocus() override { return focus; }
    UI_Feel *focus = nullptr;
};

// An input source without input that offers a system clipboard, as the
// input thread does; added to a queue first, it is the primary generator.
class UI_ClipboardGenerator : public UI_EventGenerator
{
public:
    // Writes down the owner of the last text put on it.
    class Clipboard : public UI_Clipboard
    {
    public:
        void set(const char *data, int length, int type, long owner) override
        {
            lastOwner = owner;
            UI_Clipboard::set(data, length, type, owner);
        }
        long lastOwner = -1;
    };
    UI_Clipboard *getClipboard() override { return &clipboard; }
    Clipboard clipboard;
};

// An input source that writes down where the pointer is sent (screen
// coordinates when screen is 1).
class UI_WarpRecorder : public UI_ClipboardGenerator
{
public:
    void setDeviceState(const UI_DeviceState &s, int screen) override
    {
        warps.push_back({s.x, s.y, screen});
    }
    struct Warp
    {
        int x, y, screen;
    };
    std::vector<Warp> warps;
};

// A top-level feel with a native window of its own number, the owner of
// what its gadgets put on the clipboard.
class UI_NativeTop : public UI_Feel
{
public:
    explicit UI_NativeTop(UI_NativeWindow w)
        : UI_Feel(nullptr, 100, 100), window(w)
    {
    }
    UI_NativeWindow getNativeWindow() const override { return window; }
    UI_NativeWindow window;
};

class UI_GadgetFixture : public ::testing::Test
{
protected:
    explicit UI_GadgetFixture(int pixelsPerUnit = 10)
        : myPixelsPerUnit(pixelsPerUnit)
    {
    }
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
        manager->setOffscreenPixelsPerUnit(myPixelsPerUnit);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UIresetFeelState();
    }
    // A pointer event at window pixels (x, y) of a feel without parent.
    static UI_Event pointer(int type, int x, int y, int buttons = 0)
    {
        return UItestPointer(type, x, y, buttons);
    }

    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;

private:
    int myPixelsPerUnit;
};
