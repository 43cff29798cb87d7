// Helpers of the tests that run the player as its own process on a
// private X server: waiting for it to end, and keys as a user types them
// (through the XTest extension).
#pragma once

#include "tests/support/KvSlowBuild.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/types.h>
#include <sys/wait.h>

namespace kvtest {

// Waits at most ms (of a plain build) for the process to end; its exit
// status, 128 + the signal for a process a signal ended, or -1 when it did
// not end.
inline int waitStatus(pid_t pid, int ms)
{
    int status = -1;
    waitUntil(
        [&]() {
            int raw = 0;
            if (waitpid(pid, &raw, WNOHANG) != pid)
                return false;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        },
        ms);
    return status;
}

// One key, with Alt held when alt is set.
inline void typeKey(Display *d, KeySym key, bool alt)
{
    const KeyCode altCode = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode code = XKeysymToKeycode(d, key);
    if (alt)
        XTestFakeKeyEvent(d, altCode, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (alt)
        XTestFakeKeyEvent(d, altCode, False, CurrentTime);
    XFlush(d);
}

} // namespace kvtest
