// What the tests of the dividing and scrolling containers share: a window
// without a screen (its native part is a number) at 10 pixels a unit that
// keeps the cursors it is asked to show, pointer events sent through it in
// upward pixels, and a recorder of the error messages.
#pragma once

#include "render/RE_Cursor.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"

#include <string>
#include <vector>

class UI_TestWindow : public UI_Window
{
public:
    static const UI_NativeWindow theNative = 78;
    UI_TestWindow() { setNative(theNative); }
    // The names of the cursors on the stack, bottom first.
    std::vector<std::string> cursorNames() const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= getCursorDepth(); i++)
        {
            RE_Cursor *c = getCursorAt(i);
            out.push_back(c ? c->getName() : "(none)");
        }
        return out;
    }

protected:
    void placeNative() override {}
    void showCursor(RE_Cursor *) override {}
};

// Counts the error messages the toolkit reports.
class UI_MessageRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE && e->value)
            messages.push_back(e->value->getString());
    }
    std::vector<std::string> messages;
};

class UI_ContainerFixture : public UI_GadgetFixture
{
protected:
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        win.reset(new UI_TestWindow);
        win->setPosition(0, 0);
        win->setSize(20, 20); // 200 by 200 pixels
        manager->findValue("UI_ErrorMessage", 1)->addDependent(&errors);
    }
    void TearDown() override
    {
        if (UI_Value *v = manager->findValue("UI_ErrorMessage", 0))
            v->removeDependent(&errors);
        for (int i = win->getChildCount() - 1; i >= 0; i--)
            win->removeChild(win->getChild(i));
        win.reset();
        UI_GadgetFixture::TearDown();
        UIresetWindowState();
    }
    // A pointer record at (x, y) pixels of the window, y upwards.
    void send(int type, int x, int y, int buttons, int modifiers = 0)
    {
        UI_DeviceState s;
        s.window = UI_TestWindow::theNative;
        s.x = int16_t(x);
        s.y = int16_t(win->getHeight() - y);
        s.buttons = uint16_t(buttons);
        s.modifiers = uint16_t(modifiers);
        UI_Event e(type, win.get(), win.get(), &s);
        win->handleEvent(&e);
    }
    // A left-button drag from one point to another in the given steps.
    void drag(int x0, int y0, int x1, int y1, int steps = 4,
              int buttons = UI_BUTTON_LEFT, int modifiers = 0)
    {
        send(UI_BUTTON, x0, y0, buttons, modifiers);
        for (int i = 1; i <= steps; i++)
            send(UI_MOTION, x0 + (x1 - x0) * i / steps,
                 y0 + (y1 - y0) * i / steps, buttons, modifiers);
        send(UI_BUTTON, x1, y1, 0, modifiers);
    }
    // The messages reported so far (their changes wait in the queue).
    const std::vector<std::string> &messages()
    {
        queue->processEvents(0);
        return errors.messages;
    }
    // Lays the window out and opens it.
    void show()
    {
        win->setLayoutValid(0);
        win->layout(nullptr);
        win->doOpen();
    }

    std::unique_ptr<UI_TestWindow> win;
    UI_MessageRecorder errors;
};
