// A private X server for the display benchmarks (Xvfb on a display number
// it picks itself, or the first free one of KV_XVFB_DISPLAYS, 1024x768 at
// 24 bits unless a screen is given); DISPLAY points at it while the object
// lives. The program's allocator is set up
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
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

class BenchXvfb
{
public:
    explicit BenchXvfb(const char *screen = "1024x768x24")
    {
        SYSsetupAllocator();
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        // KV_XVFB_DISPLAYS ("first-last" or one number) names the display
        // numbers the server may take, tried in turn; otherwise it picks a
        // free one itself.
        std::vector<std::string> wanted;
        const char *range = getenv("KV_XVFB_DISPLAYS");
        int first = -1, last = -1;
        if (range && sscanf(range, "%d-%d", &first, &last) == 2 && first >= 0 &&
            last >= first && last - first < 1000)
            for (int d = first; d <= last; d++)
                wanted.push_back(std::to_string(d));
        else if (range && sscanf(range, "%d", &first) == 1 && first >= 0)
            wanted.push_back(std::to_string(first));
        if (wanted.empty())
            wanted.push_back(std::string());
        std::string n;
        for (size_t i = 0; i < wanted.size() && n.empty(); i++)
            n = start(screen, wanted[i]);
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
    // Starts the server on display wanted (its own choice when empty);
    // the number it reports, or empty with the server ended.
    std::string start(const char *screen, const std::string &wanted)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string();
        char fd[16];
        snprintf(fd, sizeof(fd), "%d", fds[1]);
        const std::string display = ":" + wanted;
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
            if (wanted.empty())
                execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", screen,
                      "-nolisten", "tcp", (char *)nullptr);
            else
                execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", fd, "-screen",
                      "0", screen, "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string n;
        struct pollfd p = {fds[0], POLLIN, 0};
        for (int i = 0; i < 100 && myPid > 0 && n.find('\n') == std::string::npos; i++)
            if (poll(&p, 1, 200) > 0)
            {
                char b[16];
                ssize_t r = read(fds[0], b, sizeof(b));
                if (r <= 0)
                    break;
                n.append(b, size_t(r));
            }
        close(fds[0]);
        if (n.empty() && myPid > 0)
        {
            kill(myPid, SIGTERM);
            waitpid(myPid, nullptr, 0);
            myPid = -1;
        }
        return n;
    }

    pid_t myPid = -1;
    bool myOk = false;
};
