#include "si/SI_MessageBox.h"

#include "si/SI_Confirm.h"
#include "render/RE_Window.h"
#include "sys/SYS_Dialog.h"
#include "ui/NT_Window.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"

#include <memory>

namespace {

// The message box waiting for its answer, if any: one at a time.
int theBoxUp = 0;

} // namespace

int SIrunModal(UI_Window *window, const std::function<bool()> &answered,
               int grab)
{
    UI_Queue *q = UI_Object::getQueue();
    if (!window || !q)
        return 0;
    // A window opens when its open request is delivered: deliver it before
    // waiting on the window, or the wait would end before it began.
    for (int i = 0; i < 10 && !window->isOpen() && q->hasRing(); i++)
        q->processEvents(0);
    if (!window->isOpen())
        return 0;
    // A window the display cannot draw (no native window, or one that only
    // holds the note saying so) shows nothing the user could answer.
    if (auto *native = dynamic_cast<NT_Window *>(window)) {
        const RE_Window *drawn = native->getRenderWindow();
        if (!drawn || drawn->getNote())
            return 0;
    }
    if (grab)
        UI_Manager::pushGrab(window, 1);
    // Until the user answers or the window goes; a queue that was shut
    // down meanwhile delivers nothing more.
    while (window->isOpen() && !answered() && q->hasRing())
        q->processEvents(1);
    // Those who hear of the answer hear of it in the same pass.
    q->processEvents(0);
    if (grab)
        UI_Manager::pushGrab(window, 0);
    return 1;
}

int SIshowMessageBox(void *, const char *title, const char *text)
{
    UI_Queue *q = UI_Object::getQueue();
    // In the middle of a draw (the render layer reports a failure while a
    // window draws) the box's wait would run the event queue inside that
    // draw, and an event handled there could delete the window being
    // drawn: the message goes to the error stream instead.
    if (theBoxUp || NT_Window::isDrawInProgress() ||
        !UI_Object::getRenderer() || !UI_Object::getManager() || !q ||
        !q->hasRing())
        return 0;
    theBoxUp = 1;
    // A plain message: OK closes it and nothing else follows. The notifier
    // keeps its message narrower than the screen, splitting a word too
    // long for it.
    std::unique_ptr<SI_Confirm> box(
        new SI_Confirm(nullptr, text ? text : "", SI_SEVERITY_MESSAGE));
    box->addButton("OK", 1);
    box->setTitle(title ? title : "");
    box->setOpen(1);
    const int shown = SIrunModal(box.get(), [] { return false; }, 0);
    box.reset();
    theBoxUp = 0;
    return shown;
}

int SImessageBoxIsUp() { return theBoxUp; }

void SIinstallMessageBox() { SYSsetMessageHook(SIshowMessageBox); }
