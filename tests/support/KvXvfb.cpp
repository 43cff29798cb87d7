#include "KvXvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kvtest {

XvfbServer::XvfbServer(int width, int height, int depth) : myPid(-1)
{
    const char *candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    const char *exe = nullptr;
    for (const char *c : candidates)
        if (access(c, X_OK) == 0)
            exe = c;
    if (!exe)
    {
        myWhy = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0)
    {
        myWhy = "pipe failed";
        return;
    }
    char screen[64], fdText[16];
    snprintf(screen, sizeof(screen), "%dx%dx%d", width, height, depth);
    snprintf(fdText, sizeof(fdText), "%d", fds[1]);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0)
        {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(exe, exe, "-displayfd", fdText, "-screen", "0", screen,
              "-nolisten", "tcp", "+extension", "GLX", "+extension", "RANDR",
              "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        myWhy = "fork failed";
        return;
    }
    myPid = pid;
    // The server writes its display number when it is ready.
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    time_t start = time(nullptr);
    while (time(nullptr) - start < 20)
    {
        if (poll(&p, 1, 200) > 0)
        {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            number.append(buf, size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty())
    {
        myWhy = "Xvfb did not start";
        kill(myPid, SIGTERM);
        waitpid(myPid, nullptr, 0);
        myPid = -1;
        return;
    }
    myDisplay = ":" + number;
    setenv("DISPLAY", myDisplay.c_str(), 1);
}

XvfbServer::~XvfbServer()
{
    if (myPid > 0)
    {
        kill(myPid, SIGTERM);
        int status;
        for (int i = 0; i < 50; i++)
        {
            if (waitpid(myPid, &status, WNOHANG) == myPid)
            {
                myPid = -1;
                break;
            }
            usleep(20000);
        }
        if (myPid > 0)
        {
            kill(myPid, SIGKILL);
            waitpid(myPid, &status, 0);
        }
    }
}

static void put32(std::string &s, unsigned v)
{
    s.push_back(char(v >> 24));
    s.push_back(char(v >> 16));
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}

static void chunk(std::string &out, const char *type, const std::string &data)
{
    put32(out, unsigned(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    put32(out, unsigned(crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                              uInt(body.size()))));
}

bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgb)
{
    if (width <= 0 || height <= 0 ||
        rgb.size() < size_t(width) * size_t(height) * 3)
        return false;
    std::string raw;
    for (int y = 0; y < height; y++)
    {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char *>(&rgb[size_t(y) * size_t(width) * 3]),
                   size_t(width) * 3);
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::string z(zlen, '\0');
    if (compress(reinterpret_cast<Bytef *>(&z[0]), &zlen,
                 reinterpret_cast<const Bytef *>(raw.data()),
                 uLong(raw.size())) != Z_OK)
        return false;
    z.resize(zlen);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32(ihdr, unsigned(width));
    put32(ihdr, unsigned(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    return fclose(f) == 0 && ok;
}

bool publishWorkArea(int x, int y, int width, int height)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Atom area = XInternAtom(dpy, "_NET_WORKAREA", False);
    long v[4] = {x, y, width, height};
    XChangeProperty(dpy, DefaultRootWindow(dpy), area, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(v), 4);
    XCloseDisplay(dpy);
    return true;
}

} // namespace kvtest
