// Platform layer: file dialogs and handing a web address to the desktop's
// default browser.
#pragma once

#include <stddef.h>

// Result of SYSshowFileDialog.
enum
{
    SYS_DIALOG_OK = 0,
    SYS_DIALOG_CANCELLED = 1,
    SYS_DIALOG_INVALID_NAME = 2,
    SYS_DIALOG_FAILED = 3
};

// Shows an open (open != 0) or save dialog. buf holds the initial file
// name on entry and the chosen name on return (at most size bytes).
// filter is a list of NUL-separated pairs of label and pattern, ended by
// an extra NUL, or null. The dialog is the one a higher layer installed
// with SYSsetFileDialogHook; without one (no user interface, or headless)
// the answer is SYS_DIALOG_CANCELLED.
int SYSshowFileDialog(const char *title, char *buf, size_t size,
                      const char *filter, int open, void *owner);

// The dialog SYSshowFileDialog shows: same arguments and answers. Null
// removes it.
typedef int (*SYS_FileDialogHook)(const char *title, char *buf, size_t size,
                                  const char *filter, int open, void *owner);
void SYSsetFileDialogHook(SYS_FileDialogHook hook);
SYS_FileDialogHook SYSgetFileDialogHook();

// Shows a message with a title and one OK button, and returns once the
// user closed it. The box is the one a higher layer installed with
// SYSsetMessageHook; without one, or when it cannot show the message (no
// user interface runs, or a box is already up), "title: text" goes to the
// error stream instead. owner is the window the message belongs to, or
// null.
void SYSshowMessage(void *owner, const char *title, const char *text);

// The box SYSshowMessage shows: answers 1 when it showed the message, 0
// when it could not (the error stream then takes it). Null removes it.
typedef int (*SYS_MessageHook)(void *owner, const char *title,
                               const char *text);
void SYSsetMessageHook(SYS_MessageHook hook);
SYS_MessageHook SYSgetMessageHook();

// Opens a web address in the default browser by starting "xdg-open" with
// the address as its only argument (no shell). Returns 0 when the opener
// started, -1 otherwise. The opener is not waited for; it is reaped so
// that no zombie remains.
int SYSopenUrl(const char *url);
