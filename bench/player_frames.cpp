// The player's frame rate, measured the way a user meets it.
//
// BM_PlayerFrames starts the real program on the default synth on its own
// X server (1280x720 at 24 bits) with Mesa's software renderer
// (LIBGL_ALWAYS_SOFTWARE=1, LP_NUM_THREADS=0), pinned to one core (the
// first this program may run on, the one taskset gave it), with
// the frame counter on (KELVO_FRAME_COUNTER=1). It reads the counter's
// lines for a few seconds after start-up settles and reports frames drawn
// and stepped per second, the counter's cook and draw milliseconds per
// frame, the program's CPU milliseconds per stepped frame, and the time
// from the start of the process to its first drawn frame.
//
// BM_FirstDrawnFrame times the real program, started the same way, from
// the start of its process to the frame counter's "first frame drawn"
// line: for the default synth (0) and for a generated synth of 200 slider
// operators laid out in one panel (200). BM_GlxFirstFrame is its
// yardstick: this program started again as a plain GLX window of the same
// size, timed from the start of its process to its first cleared, drawn
// and swapped frame. KELVO_BENCH_PLAYER names another player program to
// time (an older build, for a side-by-side run).
//
// Every benchmark keeps a connection of its own to its X server while it
// runs: a server that loses its last client resets itself (it compiles its
// keymap and loads its fonts and GLX again), and a program started just
// after the previous one ended would time that reset rather than its own
// start. A user's server always has other clients.
//
// BM_GlxWindowLoop is the yardstick: a plain GLX window of the same size on
// the same kind of server and core, cleared and drawn with one quad and
// swapped in a loop; it reports its frames per second and CPU milliseconds
// per frame.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_xvfb.h"

extern "C" char **environ;

namespace {

const int theWidth = 1280, theHeight = 720;
const char *const theScreen = "1280x720x24";

typedef std::chrono::steady_clock Clock;

double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A connection held to the benchmark's X server, so that the server does
// not reset between the programs it times.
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

// Pins a process to one core: the first of the cores this program may run
// on, so that a run pinned with taskset (bench/rows.py --core) puts the
// programs it starts on the same core; CPU 0 when the mask cannot be read.
void pinToOwnCore(pid_t pid)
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
double processCpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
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

std::string playerProgram()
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

bool parseReport(const std::string &line, Report &r)
{
    return std::sscanf(line.c_str(),
                       "frame counter: %lf drawn/s, %lf stepped/s; per frame "
                       "cook %lf ms, draw %lf ms (cook %lf ms, draw %lf ms in "
                       "%lf s)",
                       &r.drawn, &r.stepped, &r.cookMs, &r.drawMs, &r.cookTotal,
                       &r.drawTotal, &r.seconds) == 7;
}

// The player started with its standard error on a pipe.
struct Player {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;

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
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     until - Clock::now())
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

void BM_PlayerFrames(benchmark::State &state)
{
    BenchXvfb x(theScreen);
    if (!x.ok()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    HeldConnection held;
    const std::string home = "/tmp/kv_bench_frames_" + std::to_string(getpid());
    mkdir(home.c_str(), 0700);
    const int settle = 2, measured = int(state.range(0));
    Report sum;
    double firstFrameMs = 0, cpuMs = 0;
    for (auto _ : state) {
        Player p;
        const Clock::time_point start = Clock::now();
        if (!p.start(home)) {
            state.SkipWithError("cannot start kelvoplayer");
            break;
        }
        std::string line;
        int reports = 0;
        double cpuStart = 0;
        bool first = false;
        sum = Report();
        while (reports < settle + measured && p.readLine(line, 20000)) {
            if (!first && line == "frame counter: first frame drawn") {
                first = true;
                firstFrameMs = secondsSince(start) * 1000.0;
                continue;
            }
            Report r;
            if (!parseReport(line, r))
                continue;
            if (++reports == settle) {
                cpuStart = processCpuMs(p.pid);
                continue;
            }
            if (reports <= settle)
                continue;
            sum.drawn += r.drawn * r.seconds;
            sum.stepped += r.stepped * r.seconds;
            sum.cookTotal += r.cookTotal;
            sum.drawTotal += r.drawTotal;
            sum.seconds += r.seconds;
        }
        cpuMs = processCpuMs(p.pid) - cpuStart;
        if (reports < settle + measured || !first) {
            state.SkipWithError("the player wrote no frame counter lines");
            break;
        }
        state.SetIterationTime(sum.seconds);
    }
    rmdir(home.c_str());
    if (sum.seconds <= 0)
        return;
    // Per frame as the counter gives it: per drawn frame, or per stepped
    // frame while nothing is drawn.
    const double stepped = sum.stepped > 0.5 ? sum.stepped : 1.0;
    const double frames = sum.drawn > 0.5 ? sum.drawn : stepped;
    state.counters["drawn_fps"] = sum.drawn / sum.seconds;
    state.counters["stepped_fps"] = sum.stepped / sum.seconds;
    state.counters["cook_ms"] = sum.cookTotal / frames;
    state.counters["draw_ms"] = sum.drawTotal / frames;
    state.counters["cpu_ms_per_frame"] = cpuMs / stepped;
    state.counters["cpu_share"] = cpuMs / (sum.seconds * 1000.0);
    state.counters["first_frame_ms"] = firstFrameMs;
}

// Writes a synth folder of n slider operators, each with one slider, laid
// out ten to a row in rows stacked in one column (the form of the gallery's
// "rows" synth), and packs it with the project's packer into the file given.
bool writeSliderSynth(const std::string &folder, int n, const std::string &kvs)
{
    const std::string ch = folder + "/kvs/ch";
    if (std::system(("mkdir -p '" + ch + "/panel'").c_str()) != 0)
        return false;
    auto put = [](const std::string &path, const std::string &text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return bool(out);
    };
    auto parm = [](const char *size, int perRow, const char *extra) {
        return std::string("{\n    title\t( \"\" )\n    size\t( ") + size +
               " )\n    absoffset\t( \"off\" )\n    gadperrow\t( " + std::to_string(perRow) +
               " )\n" + extra + "}\n";
    };
    std::string order = ".variables\nch/panel.init\n", rows;
    bool ok = put(folder + "/kvs/.variables", "fps 30\nframe 1\nfrange 1 300\n") &&
              put(ch + "/panel.init", "type = ch\n");
    for (int i = 0; i < n && ok; i++) {
        const std::string name = "s" + std::to_string(i);
        const std::string base = ch + "/panel/" + name;
        char gad[160];
        std::snprintf(gad, sizeof gad,
                      "3 { rate = 30 tracklength = 1 tracks = 1 { name = s1 data = %.2f } } "
                      "1 1 6 name s1 label \"%s\" end\n",
                      double(i % 100) / 100.0, name.c_str());
        ok = put(base + ".init", "type = slider\n") &&
             put(base + ".parm", parm("120 30", 1, "    dir\t( \"horizontal\" )\n")) &&
             put(base + ".gad", gad);
        order += "ch/panel/" + name + ".init\nch/panel/" + name + ".parm\nch/panel/" + name +
                 ".gad\n";
    }
    for (int r = 0; r * 10 < n && ok; r++) {
        const std::string name = "r" + std::to_string(r);
        std::string inputs;
        for (int j = 0; j < 10 && r * 10 + j < n; j++)
            inputs += std::to_string(j) + "\ts" + std::to_string(r * 10 + j) + "\n";
        ok = put(ch + "/panel/" + name + ".init", "type = container\n") &&
             put(ch + "/panel/" + name + ".def", "inputs\n{\n" + inputs + "}\nend\n") &&
             put(ch + "/panel/" + name + ".parm", parm("1200 30", 10, ""));
        order += "ch/panel/" + name + ".init\nch/panel/" + name + ".def\nch/panel/" + name +
                 ".parm\n";
        rows += std::to_string(r) + "\t" + name + "\n";
    }
    order += "ch/panel/root.init\nch/panel/root.def\nch/panel/root.parm\n";
    ok = ok && put(ch + "/panel/root.init", "type = container\n") &&
         put(ch + "/panel/root.def", "inputs\n{\n" + rows + "}\nend\n") &&
         put(ch + "/panel/root.parm", parm("1200 640", 1, "")) &&
         put(folder + "/kvs/ORDER", order) && put(folder + "/panel", "/ch/panel/root\n") &&
         put(folder + "/startscript", "status gallery sliders\n");
    if (!ok)
        return false;
    const std::string packer = KV_BENCH_BINARY_DIR "/bin/kvpack";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(packer.c_str(), "kvpack", "-s", folder.c_str(), kvs.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program as in BM_PlayerFrames once per iteration and times
// it to its "first frame drawn" line, after one untimed start that fills
// the caches a user's second start finds full; also reports the CPU time
// the process spent to that frame (on a loaded machine the wall time also
// holds the waits for the shared core).
void timeFirstFrames(benchmark::State &state, const std::string &home,
                     const std::vector<std::string> &args, const std::string &program)
{
    auto once = [&](double &ms, double &cpuMs) {
        Player p;
        const Clock::time_point start = Clock::now();
        if (!p.start(home, args, program))
            return false;
        std::string line;
        while (p.readLine(line, 30000))
            if (line == "frame counter: first frame drawn") {
                ms = secondsSince(start) * 1000.0;
                cpuMs = processCpuMs(p.pid);
                return true;
            }
        return false;
    };
    double ms = 0, cpuMs = 0;
    if (!once(ms, cpuMs)) {
        state.SkipWithError("the program drew no first frame");
        return;
    }
    for (auto _ : state) {
        if (!once(ms, cpuMs)) {
            state.SkipWithError("the program drew no first frame");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["cpu_ms"] = cpuMs;
}

void BM_FirstDrawnFrame(benchmark::State &state)
{
    BenchXvfb x(theScreen);
    if (!x.ok()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    HeldConnection held;
    const std::string home = "/tmp/kv_bench_first_" + std::to_string(getpid());
    mkdir(home.c_str(), 0700);
    std::vector<std::string> args;
    if (state.range(0) > 0) {
        args.push_back(home + "/sliders" + std::to_string(state.range(0)) + ".kvs");
        if (!writeSliderSynth(home + "/synth", int(state.range(0)), args[0])) {
            state.SkipWithError("cannot make or pack the generated synth");
            return;
        }
    }
    timeFirstFrames(state, home, args, playerProgram());
    std::system(("rm -rf '" + home + "'").c_str());
}

// A plain GLX window of the player's size, mapped and current.
struct GlxWindow {
    Display *d = nullptr;
    XVisualInfo *vi = nullptr;
    Window w = 0;
    GLXContext ctx = nullptr;
    bool open()
    {
        d = XOpenDisplay(nullptr);
        int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                       GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
        vi = d ? glXChooseVisual(d, DefaultScreen(d), attrs) : nullptr;
        if (!vi)
            return false;
        XSetWindowAttributes wa = {};
        wa.colormap = XCreateColormap(d, RootWindow(d, vi->screen), vi->visual, AllocNone);
        w = XCreateWindow(d, RootWindow(d, vi->screen), 0, 0, theWidth, theHeight, 0,
                          vi->depth, InputOutput, vi->visual, CWColormap, &wa);
        XMapWindow(d, w);
        XSync(d, False);
        ctx = glXCreateContext(d, vi, nullptr, True);
        glXMakeCurrent(d, w, ctx);
        glViewport(0, 0, theWidth, theHeight);
        return true;
    }
    // Clears, draws one quad moved right by t and swaps.
    void frame(float t)
    {
        glClearColor(0.2f, 0.2f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor3f(0.8f, 0.5f, 0.2f);
        glBegin(GL_QUADS);
        glVertex2f(-0.5f + t, -0.3f);
        glVertex2f(-0.2f + t, -0.3f);
        glVertex2f(-0.2f + t, 0.3f);
        glVertex2f(-0.5f + t, 0.3f);
        glEnd();
        glXSwapBuffers(d, w);
        glFinish();
    }
    ~GlxWindow()
    {
        if (ctx) {
            glXMakeCurrent(d, None, nullptr);
            glXDestroyContext(d, ctx);
        }
        if (w)
            XDestroyWindow(d, w);
        if (vi)
            XFree(vi);
        if (d)
            XCloseDisplay(d);
    }
};

// The yardstick's child: the plain GLX window drawn once; "first frame
// drawn" on standard error once the frame is finished.
int glxFirstFrameChild()
{
    GlxWindow g;
    if (!g.open())
        return 1;
    g.frame(0.0f);
    std::fprintf(stderr, "frame counter: first frame drawn\n");
    std::fflush(stderr);
    // Held open until the parent has read the line and ends it.
    pause();
    return 0;
}

std::string theSelf;

void BM_GlxFirstFrame(benchmark::State &state)
{
    BenchXvfb x(theScreen);
    if (!x.ok()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    HeldConnection held;
    timeFirstFrames(state, "/tmp", {"--glx-first-frame"}, theSelf);
}

// A plain GLX window of the player's size: clear, one quad, swap.
void BM_GlxWindowLoop(benchmark::State &state)
{
    BenchXvfb x(theScreen);
    if (!x.ok()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    cpu_set_t saved;
    sched_getaffinity(0, sizeof(saved), &saved);
    pinToOwnCore(0);
    GlxWindow g;
    if (!g.open()) {
        sched_setaffinity(0, sizeof(saved), &saved);
        state.SkipWithError("no double-buffered GLX visual");
        return;
    }
    int64_t frames = 0;
    struct timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    for (auto _ : state) {
        g.frame(float(frames % 60) / 60.0f);
        frames++;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double cpuMs = double(c1.tv_sec - c0.tv_sec) * 1000.0 +
                         double(c1.tv_nsec - c0.tv_nsec) / 1e6;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = frames ? cpuMs / double(frames) : 0.0;
    sched_setaffinity(0, sizeof(saved), &saved);
}

BENCHMARK(BM_PlayerFrames)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_GlxWindowLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FirstDrawnFrame)
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GlxFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !std::strcmp(argv[1], "--glx-first-frame"))
        return glxFirstFrameChild();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    theSelf = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
