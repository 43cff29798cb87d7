// The player program started by the benchmarks that time it the way a user
// meets it: the program of the build tree (or another named by
// KELVO_BENCH_PLAYER, an older build for a side-by-side run) on the X
// server of the benchmark, with Mesa's software renderer on one thread
// (LIBGL_ALWAYS_SOFTWARE=1, LP_NUM_THREADS=0), pinned to one core, with
// the frame counter on (KELVO_FRAME_COUNTER=1) and its standard error on a
// pipe; the synths it plays written into a folder and packed with the
// project's packer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_xvfb.h"

namespace bench_player {

typedef std::chrono::steady_clock Clock;

inline double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A connection held to the benchmark's X server while it runs: a server
// that loses its last client resets itself (it compiles its keymap and
// loads its fonts and GLX again), and a program started just after the
// previous one ended would time that reset rather than its own start. A
// user's server always has other clients.
struct HeldConnection {
    Display *d = XOpenDisplay(nullptr);
    HeldConnection() = default;
    HeldConnection(const HeldConnection &) = delete;
    HeldConnection &operator=(const HeldConnection &) = delete;
    ~HeldConnection()
    {
        if (d)
            XCloseDisplay(d);
    }
};

// What a benchmark that starts programs on its own X server holds while it
// runs: the server, a connection to it and, with a tag, a home folder of
// its own for the programs it starts (removed with everything in it at
// the end).
class PlayerSession {
public:
    PlayerSession(benchmark::State &state, const char *screen, const char *tag = nullptr)
        : myX(screen)
    {
        if (!myX.ok()) {
            state.SkipWithError("Xvfb is not installed");
            return;
        }
        myHeld = std::make_unique<HeldConnection>();
        if (tag) {
            myHome = std::string("/tmp/kv_bench_") + tag + "_" + std::to_string(getpid());
            mkdir(myHome.c_str(), 0700);
        }
    }
    PlayerSession(const PlayerSession &) = delete;
    PlayerSession &operator=(const PlayerSession &) = delete;
    ~PlayerSession()
    {
        if (!myHome.empty())
            std::system(("rm -rf '" + myHome + "'").c_str());
    }
    bool ok() const { return myHeld != nullptr; }
    const std::string &home() const { return myHome; }

private:
    BenchXvfb myX;
    std::unique_ptr<HeldConnection> myHeld;
    std::string myHome;
};

// Pins a process to one core: the first of the cores this program may run
// on, so that a run pinned with taskset (bench/rows.py --core) puts the
// programs it starts on the same core; CPU 0 when the mask cannot be read.
inline void pinToOwnCore(pid_t pid)
{
    cpu_set_t own;
    int core = 0;
    if (sched_getaffinity(0, sizeof(own), &own) == 0)
        for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &own)) {
                core = c;
                break;
            }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(pid, sizeof(set), &set);
}

// User plus system CPU time of a process in milliseconds (-1 when gone).
inline double processCpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at the state (field 3); utime is 14.
    for (int i = 3; i <= 15 && (fields >> f); i++) {
        if (i == 14)
            utime = std::strtoull(f.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(f.c_str(), nullptr, 10);
    }
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline std::string playerProgram()
{
    const char *other = std::getenv("KELVO_BENCH_PLAYER");
    return other && *other ? std::string(other)
                           : std::string(KV_BENCH_BINARY_DIR "/bin/kelvoplayer");
}

// One report line of the frame counter.
struct Report {
    double drawn = 0, stepped = 0, cookMs = 0, drawMs = 0, seconds = 0;
    double cookTotal = 0, drawTotal = 0;
};

inline bool parseReport(const std::string &line, Report &r)
{
    return std::sscanf(line.c_str(),
                       "frame counter: %lf drawn/s, %lf stepped/s; per frame "
                       "cook %lf ms, draw %lf ms (cook %lf ms, draw %lf ms in "
                       "%lf s)",
                       &r.drawn, &r.stepped, &r.cookMs, &r.drawMs, &r.cookTotal,
                       &r.drawTotal, &r.seconds) == 7;
}

// The frame counter's line for the first frame drawn.
inline bool isFirstFrameLine(const std::string &line)
{
    return line == "frame counter: first frame drawn";
}

// The player started with its standard error on a pipe.
struct Player {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;

    Player() = default;
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // Starts the program (the player unless another is named) with the
    // arguments given.
    bool start(const std::string &home, const std::vector<std::string> &args = {},
               const std::string &program = playerProgram())
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::vector<char *> argv;
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string &a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            pinToOwnCore(0);
            setenv("HOME", home.c_str(), 1);
            setenv("KELVO_NO_CONSOLE", "1", 1);
            setenv("KELVO_FRAME_COUNTER", "1", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            setenv("LP_NUM_THREADS", "0", 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(fds[1], 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        fd = fds[0];
        return pid > 0;
    }
    // The next line within ms milliseconds; false at the end or on time.
    bool readLine(std::string &line, int ms)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return true;
            }
            const int left = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now())
                    .count());
            struct pollfd p = {fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n <= 0)
                return false;
            pending.append(buf, size_t(n));
        }
    }
    ~Player()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0)
            close(fd);
    }
};

// A synth written member by member into a folder ("kvs" below it) and
// packed into one file with the project's packer.
class SynthFolder {
public:
    explicit SynthFolder(std::string folder) : myFolder(std::move(folder))
    {
        makeFolder(myFolder + "/kvs");
        member(".variables", "fps 30\nframe 1\nfrange 1 300\n");
    }
    // A project member, loaded in the order the members are written.
    void member(const std::string &path, const std::string &text)
    {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && path.compare(0, slash, myLastFolder) != 0) {
            myLastFolder = path.substr(0, slash);
            makeFolder(myFolder + "/kvs/" + myLastFolder);
        }
        myOk = myOk && put(myFolder + "/kvs/" + path, text);
        myOrder += path + "\n";
    }
    // Writes the order, the panel to show and the start script, and packs
    // the synth into kvs.
    bool pack(const std::string &panel, const std::string &status, const std::string &kvs)
    {
        if (!myOk || !put(myFolder + "/kvs/ORDER", myOrder) ||
            !put(myFolder + "/panel", panel + "\n") ||
            !put(myFolder + "/startscript", "status " + status + "\n"))
            return false;
        const std::string packer = KV_BENCH_BINARY_DIR "/bin/kvpack";
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl(packer.c_str(), "kvpack", "-s", myFolder.c_str(), kvs.c_str(), (char *)nullptr);
            _exit(127);
        }
        int status_ = 1;
        if (pid < 0 || waitpid(pid, &status_, 0) != pid)
            return false;
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

    // The parameters of a panel gadget of that size ("w h"), laid out by
    // its container, perRow gadgets to a row.
    static std::string gadgetParms(const char *size, int perRow, const std::string &extra = "")
    {
        return std::string("{\n    title\t( \"\" )\n    size\t( ") + size +
               " )\n    absoffset\t( \"off\" )\n    gadperrow\t( " + std::to_string(perRow) +
               " )\n" + extra + "}\n";
    }

private:
    // Makes the folder and those above it that are missing.
    void makeFolder(const std::string &path)
    {
        for (size_t at = 1; at != std::string::npos && myOk;) {
            at = path.find('/', at + 1);
            const std::string part = path.substr(0, at);
            struct stat st;
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0700) != 0)
                myOk = false;
        }
    }
    static bool put(const std::string &path, const std::string &text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return bool(out);
    }

    std::string myFolder;
    std::string myLastFolder; // the folder of the last member written
    std::string myOrder = "# The project's members, in the order they are packed (and loaded).\n";
    bool myOk = true;
};

// The channel network /ch/panel that holds the panel's operators.
inline void panelNetwork(SynthFolder &s)
{
    s.member("ch/panel.init", "type = ch\n");
}

// The objects of a view: geo1 holding what sop (the members of geo1's
// network, written by the caller) makes, turning about y with the frame
// when spin is set, and the camera cam1 looking at it.
inline void viewObjects(SynthFolder &s, bool spin)
{
    s.member("obj/geo1.init", "type = geo\n");
    s.member("obj/geo1.def", "flags = display on\nend\n");
    if (spin)
        s.member("obj/geo1.chn", "{\n    channel ry\n    {\n        lefttype = extend  "
                                 "righttype = extend  default = 0\n        segment { length "
                                 "= 10 value = 0 0 expr = \"$F * 6\" }\n    }\n}\n");
}

inline void viewCamera(SynthFolder &s)
{
    s.member("obj/cam1.init", "type = cam\n");
    s.member("obj/cam1.def", "flags = display off\nend\n");
    s.member("obj/cam1.parm", "{\n    t\t( 4.5 2.2 9.5 )\n    r\t( -12.05 22.83 0 )\n    "
                              "res\t( 640 480 )\n}\n");
}

// The panel's view gadget "view" of cam1, w x h pixels.
inline void viewGadget(SynthFolder &s, const char *size)
{
    s.member("ch/panel/view.init", "type = viewer\n");
    s.member("ch/panel/view.parm", "{\n    title\t( \"\" )\n    size\t( " + std::string(size) +
                                       " )\n    absoffset\t( \"off\" )\n    camera\t( \"cam1\" "
                                       ")\n}\n");
}

// The slider operators s0 .. s(n-1), each with one slider, laid out ten to
// a row in rows stacked in one column (the form of the gallery's "rows"
// synth) in the container of that name of w x h pixels ("w h").
inline void sliderColumn(SynthFolder &s, int n, const std::string &container, const char *size)
{
    std::string rows;
    for (int i = 0; i < n; i++) {
        const std::string base = "ch/panel/s" + std::to_string(i);
        char gad[160];
        std::snprintf(gad, sizeof gad,
                      "3 { rate = 30 tracklength = 1 tracks = 1 { name = s1 data = %.2f } } "
                      "1 1 6 name s1 label \"s%d\" end\n",
                      double(i % 100) / 100.0, i);
        s.member(base + ".init", "type = slider\n");
        s.member(base + ".parm",
                 SynthFolder::gadgetParms("120 30", 1, "    dir\t( \"horizontal\" )\n"));
        s.member(base + ".gad", gad);
    }
    for (int r = 0; r * 10 < n; r++) {
        const std::string name = "r" + std::to_string(r);
        std::string inputs;
        for (int j = 0; j < 10 && r * 10 + j < n; j++)
            inputs += std::to_string(j) + "\ts" + std::to_string(r * 10 + j) + "\n";
        s.member("ch/panel/" + name + ".init", "type = container\n");
        s.member("ch/panel/" + name + ".def", "inputs\n{\n" + inputs + "}\nend\n");
        s.member("ch/panel/" + name + ".parm", SynthFolder::gadgetParms("1200 30", 10));
        rows += std::to_string(r) + "\t" + name + "\n";
    }
    s.member("ch/panel/" + container + ".init", "type = container\n");
    s.member("ch/panel/" + container + ".def", "inputs\n{\n" + rows + "}\nend\n");
    s.member("ch/panel/" + container + ".parm", SynthFolder::gadgetParms(size, 1));
}

// The container "root" of w x h pixels holding the gadgets named, perRow
// to a row.
inline void rootContainer(SynthFolder &s, const std::vector<std::string> &inputs,
                          const char *size, int perRow)
{
    std::string def = "inputs\n{\n";
    for (size_t i = 0; i < inputs.size(); i++)
        def += std::to_string(i) + "\t" + inputs[i] + "\n";
    s.member("ch/panel/root.init", "type = container\n");
    s.member("ch/panel/root.def", def + "}\nend\n");
    s.member("ch/panel/root.parm", SynthFolder::gadgetParms(size, perRow));
}

// Starts the program once and times it from the start of its process to
// its "first frame drawn" line; cpuMs is the CPU time the process spent to
// that frame (on a loaded machine the wall time also holds the waits for
// the shared core). The player is left running in p.
inline bool timeFirstFrame(Player &p, const std::string &home,
                           const std::vector<std::string> &args, const std::string &program,
                           double &ms, double &cpuMs, int waitMs = 30000)
{
    const Clock::time_point start = Clock::now();
    if (!p.start(home, args, program))
        return false;
    std::string line;
    while (p.readLine(line, waitMs))
        if (isFirstFrameLine(line)) {
            ms = secondsSince(start) * 1000.0;
            cpuMs = processCpuMs(p.pid);
            return true;
        }
    return false;
}

} // namespace bench_player
