// A private X server for the display benchmarks (Xvfb on a display number
// it picks itself, 1024x768 at 24 bits unless a screen is given); DISPLAY
// points at it while the object lives. The program's allocator is set up
// as the player sets up its own, so that drawing is measured as it runs
// there.
#pragma once

#include "sys/SYS_Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class BenchXvfb
{
public:
    explicit BenchXvfb(const char *screen = "1024x768x24")
    {
        SYSsetupAllocator();
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0)
            return;
        char fd[16];
        snprintf(fd, sizeof(fd), "%d", fds[1]);
        myPid = fork();
        if (myPid == 0)
        {
            close(fds[0]);
            // Nothing of the server may hold the caller's output open.
            int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0",
                  screen, "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string n;
        struct pollfd p = {fds[0], POLLIN, 0};
        for (int i = 0; i < 100 && n.find('\n') == std::string::npos; i++)
            if (poll(&p, 1, 200) > 0)
            {
                char b[16];
                ssize_t r = read(fds[0], b, sizeof(b));
                if (r <= 0)
                    break;
                n.append(b, size_t(r));
            }
        close(fds[0]);
        if (n.empty())
            return;
        n.erase(n.find_last_not_of("\n ") + 1);
        setenv("DISPLAY", (":" + n).c_str(), 1);
        myOk = true;
    }
    ~BenchXvfb()
    {
        if (myPid > 0)
        {
            kill(myPid, SIGTERM);
            waitpid(myPid, nullptr, 0);
        }
    }
    bool ok() const { return myOk; }

private:
    pid_t myPid = -1;
    bool myOk = false;
};
