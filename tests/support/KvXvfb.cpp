#include "KvXvfb.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sstream>
#include <utility>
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

namespace {

// One entry of an X authority file: family, address, display number,
// protocol name and cookie, each but the family with a 16-bit length.
std::string authEntry(const std::string &number, const std::string &cookie)
{
    std::string e;
    auto put16 = [&e](size_t v) {
        e.push_back(char((v >> 8) & 0xFF));
        e.push_back(char(v & 0xFF));
    };
    auto field = [&](const std::string &f) {
        put16(f.size());
        e += f;
    };
    put16(0xFFFF); // any address
    field("");
    field(number);
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    return e;
}

// Writes data at the end of the file, or in its place with truncate.
bool appendFile(const std::string &path, const std::string &data, bool truncate)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND),
                  0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, data.data(), data.size()) == ssize_t(data.size());
    return close(fd) == 0 && ok;
}

// The cookies of this process's servers, one entry for each display
// number (a number the server of an ended test had is given to the next),
// in the file XAUTHORITY names; it goes when the process ends.
std::mutex theAuthLock;
std::string theClientAuth;
std::vector<std::pair<std::string, std::string>> theCookies;

void removeClientAuth()
{
    if (!theClientAuth.empty())
        unlink(theClientAuth.c_str());
}

bool addClientAuth(const std::string &number, const std::string &cookie)
{
    std::lock_guard<std::mutex> hold(theAuthLock);
    if (theClientAuth.empty()) {
        char path[] = "/tmp/kvxauth-client-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0)
            return false;
        close(fd);
        theClientAuth = path;
        atexit(removeClientAuth);
    }
    bool replaced = false;
    for (auto &c : theCookies)
        if (c.first == number) {
            c.second = cookie;
            replaced = true;
        }
    if (!replaced)
        theCookies.emplace_back(number, cookie);
    std::string entries;
    for (const auto &c : theCookies)
        entries += authEntry(c.first, c.second);
    if (!appendFile(theClientAuth, entries, true))
        return false;
    setenv("XAUTHORITY", theClientAuth.c_str(), 1);
    return true;
}

// An X error that no handler of the test's own took: Xlib's default
// handler would end the process from inside the library, and a test whose
// peer went away (a player that died) then hung in its exit until the
// runner's timeout. It reports the error instead.
int failOnXError(Display *d, XErrorEvent *e)
{
    char text[256] = {0};
    XGetErrorText(d, e->error_code, text, int(sizeof(text)));
    std::ostringstream what;
    what << "X error: " << text << " (request " << int(e->request_code) << "."
         << int(e->minor_code) << ", resource 0x" << std::hex << e->resourceid << ")";
    reportUnhandledXError(what.str());
    return 0;
}

// Puts failOnXError in the place of Xlib's default handler; a handler a
// test or the program installed stays.
void replaceDefaultXErrorHandler()
{
    int (*current)(Display *, XErrorEvent *) = XSetErrorHandler(nullptr);
    int (*fallback)(Display *, XErrorEvent *) = XSetErrorHandler(nullptr);
    XSetErrorHandler(current == fallback ? failOnXError : current);
}

// Keeps the software GL driver that Mesa loads for the test servers loaded
// until the process ends. Mesa unloads it with the last display, and the
// leak checker then sees what the driver keeps for the process (set up
// once, never freed) in a library it can no longer name, which no
// suppression can match; loaded for good, its frames carry its name.
void keepGraphicsDriverLoaded()
{
    static const bool done = [] {
        const char *const dirs[] = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri",
                                    "/usr/lib/dri"};
        for (const char *dir : dirs) {
            const std::string path = std::string(dir) + "/swrast_dri.so";
            if (access(path.c_str(), R_OK) == 0 &&
                dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
                break;
        }
        return true;
    }();
    (void)done;
}

// The display numbers a server may take: KV_XVFB_DISPLAYS as "first-last"
// (or one number) when set, tried in turn; otherwise one empty entry, the
// server picking a free number itself.
std::vector<std::string> displayCandidates()
{
    std::vector<std::string> out;
    const char *range = getenv("KV_XVFB_DISPLAYS");
    int first = -1, last = -1;
    if (range && sscanf(range, "%d-%d", &first, &last) == 2 && first >= 0 && last >= first &&
        last - first < 1000)
        for (int n = first; n <= last; n++)
            out.push_back(std::to_string(n));
    else if (range && sscanf(range, "%d", &first) == 1 && first >= 0)
        out.push_back(std::to_string(first));
    if (out.empty())
        out.push_back(std::string());
    return out;
}

// Starts Xvfb on display wanted (a free one of its choosing when empty) and
// waits for it to report its number, which it returns; empty, with the
// server ended and why set, when it did not start (a number taken already).
std::string startServer(const char *exe, const std::string &wanted, const char *authPath,
                        const char *screen, int &pidOut, std::string &why)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        why = "pipe failed";
        return std::string();
    }
    char fdText[16];
    snprintf(fdText, sizeof(fdText), "%d", fds[1]);
    const std::string display = ":" + wanted;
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
        if (wanted.empty())
            execl(exe, exe, "-displayfd", fdText, "-auth", authPath, "-screen", "0", screen,
                  "-nolisten", "tcp", "+extension", "GLX", "+extension", "RANDR",
                  "-noreset", (char *)nullptr);
        else
            execl(exe, exe, display.c_str(), "-displayfd", fdText, "-auth", authPath,
                  "-screen", "0", screen, "-nolisten", "tcp", "+extension", "GLX",
                  "+extension", "RANDR", "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0)
    {
        close(fds[0]);
        why = "fork failed";
        return std::string();
    }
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
        why = "Xvfb did not start";
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return std::string();
    }
    pidOut = pid;
    return number;
}

} // namespace

XvfbServer::XvfbServer(int width, int height, int depth) : myPid(-1)
{
    replaceDefaultXErrorHandler();
    keepGraphicsDriverLoaded();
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
    // The server admits only clients that know its cookie: this process
    // and the programs it starts. A program started elsewhere on the
    // machine with a display number of its own choosing (whose own server
    // failed to start because the number was taken) cannot open windows
    // among the test's.
    std::random_device device;
    std::string cookie;
    for (int i = 0; i < 16; i++)
        cookie.push_back(char(device() & 0xFF));
    char authPath[] = "/tmp/kvxauth-server-XXXXXX";
    int authFd = mkstemp(authPath);
    if (authFd < 0)
    {
        myWhy = "no authority file";
        return;
    }
    close(authFd);
    myAuthFile = authPath;
    if (!appendFile(myAuthFile, authEntry("", cookie), true))
    {
        myWhy = "cannot write the authority file";
        return;
    }
    char screen[64];
    snprintf(screen, sizeof(screen), "%dx%dx%d", width, height, depth);
    std::string number;
    for (const std::string &wanted : displayCandidates())
    {
        number = startServer(exe, wanted, authPath, screen, myPid, myWhy);
        if (!number.empty() || myWhy == "pipe failed" || myWhy == "fork failed")
            break;
    }
    if (number.empty())
    {
        if (myWhy.empty())
            myWhy = "Xvfb did not start";
        return;
    }
    myWhy.clear();
    if (!addClientAuth(number, cookie))
    {
        myWhy = "cannot write the client authority file";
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
    if (!myAuthFile.empty())
        unlink(myAuthFile.c_str());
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
