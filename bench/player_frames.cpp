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
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_player.h"
#include "bench_xvfb.h"

namespace {

using namespace bench_player;

const int theWidth = 1280, theHeight = 720;
const char *const theScreen = "1280x720x24";

void BM_PlayerFrames(benchmark::State &state)
{
    PlayerSession session(state, theScreen, "frames");
    if (!session.ok())
        return;
    const std::string &home = session.home();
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
            if (!first && isFirstFrameLine(line)) {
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
    SynthFolder s(folder);
    panelNetwork(s);
    sliderColumn(s, n, "root", "1200 640");
    return s.pack("/ch/panel/root", "gallery sliders", kvs);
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
        return timeFirstFrame(p, home, args, program, ms, cpuMs);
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
    PlayerSession session(state, theScreen, "first");
    if (!session.ok())
        return;
    const std::string &home = session.home();
    std::vector<std::string> args;
    if (state.range(0) > 0) {
        args.push_back(home + "/sliders" + std::to_string(state.range(0)) + ".kvs");
        if (!writeSliderSynth(home + "/synth", int(state.range(0)), args[0])) {
            state.SkipWithError("cannot make or pack the generated synth");
            return;
        }
    }
    timeFirstFrames(state, home, args, playerProgram());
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
    PlayerSession session(state, theScreen);
    if (!session.ok())
        return;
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
