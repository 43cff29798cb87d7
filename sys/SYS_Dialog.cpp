/*
 * Keeps two process-wide hooks through which a higher layer supplies the file dialog and the
 * message box, and starts the desktop's address opener as a detached process. The hooks are looked
 * up at each call, so installing or removing one takes effect from the next dialog or message.
 */
#include "sys/SYS_Dialog.h"

#include "sys/SYS_Process.h"

#include <stdio.h>

namespace {
SYS_FileDialogHook theFileDialogHook = nullptr;
SYS_MessageHook theMessageHook = nullptr;
}

void SYSsetFileDialogHook(SYS_FileDialogHook hook)
{
    theFileDialogHook = hook;
}

SYS_FileDialogHook SYSgetFileDialogHook()
{
    return theFileDialogHook;
}

int SYSshowFileDialog(const char *title, char *buf, size_t size,
                      const char *filter, int open, void *owner)
{
    if (!buf || size == 0)
        return SYS_DIALOG_FAILED;
    // Without an installed dialog nobody can answer.
    if (!theFileDialogHook)
        return SYS_DIALOG_CANCELLED;
    return theFileDialogHook(title, buf, size, filter, open, owner);
}

void SYSsetMessageHook(SYS_MessageHook hook)
{
    theMessageHook = hook;
}

SYS_MessageHook SYSgetMessageHook()
{
    return theMessageHook;
}

void SYSshowMessage(void *owner, const char *title, const char *text)
{
    // A hook that answers 0 falls through to the error stream, so the text still appears
    // somewhere.
    if (theMessageHook && theMessageHook(owner, title ? title : "",
                                         text ? text : ""))
        return;
    fputs(title ? title : "", stderr);
    fputs(": ", stderr);
    fputs(text ? text : "", stderr);
    fputc('\n', stderr);
}

int SYSopenUrl(const char *url)
{
    // An address that looks like an option would be taken as one.
    if (!url || !*url || url[0] == '-')
        return -1;
    // An argv entry is a pointer to non-const char, so the program name sits in a writable array
    // of its own.
    char prog[] = "xdg-open";
    char *argv[3];
    argv[0] = prog;
    argv[1] = const_cast<char *>(url);
    argv[2] = nullptr;
    SYS_SpawnOptions options;
    options.detached = true;
    long pid = SYSspawn(argv, options);
    if (pid < 0)
        return -1;
    // Nobody waits for the opener: reap it when it ends.
    SYSreapInBackground(pid);
    return 0;
}
