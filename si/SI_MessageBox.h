// The player's message box: the window SYSshowMessage shows once
// SIinstallMessageBox ran. It is a notifier with the message, the title
// and one OK button, and the call returns when the user pressed OK (or
// the window went), as a desktop message box does.
#pragma once

#include <functional>

class UI_Window;

// Runs the event queue for a window that was asked to open: first until
// the open request is delivered, then until the window closes, answered
// says the user answered, or the queue is shut down. With grab set the
// window holds the queue's grab while it waits (a window that takes it
// itself, as the notifier does, needs none). Answers 1 when the window
// opened, 0 when it never did or the display cannot draw it (the caller
// then closes it: nobody could answer it).
int SIrunModal(UI_Window *window, const std::function<bool()> &answered,
               int grab);

// Shows text in a modal notifier titled title with one "OK" button, and
// returns when it is closed: 1. Answers 0 without showing anything when no
// display, manager or running queue exists, when the window cannot open
// or the display cannot draw it, while another message box is up (a
// message raised while the user reads one goes to the error stream, so
// boxes never pile up), or while a window draws (the box's wait would run
// events in the middle of that draw).
int SIshowMessageBox(void *owner, const char *title, const char *text);
// 1 while a message box waits for its answer.
int SImessageBoxIsUp();

// Installs SIshowMessageBox as the platform's message box.
void SIinstallMessageBox();
