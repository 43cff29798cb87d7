// The player's loading and start-up.
//
// BM_SynthMountAndLoad mounts the default synth (as a .kvs file) and loads
// its project into a fresh project, as the player does; BM_GzipCpioList
// runs "gzip -dc" of the same project member piped into "cpio -it" (both
// started directly, no shell), the yardstick of reading the same bytes.
// BM_PlayerIdleFrame is the main thread's cost of one played frame of the
// default synth. BM_StartupToWindow times the real program from its start to its mapped
// window on a private X server, BM_StartupToFirstFrame on to the first
// drawn frame of the default synth (timed reports, one run per iteration).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/AP_Install.h"
#include "app/AP_SynthPack.h"
#include "app/PLAY_Application.h"
#include "bench_xvfb.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "util/UT_Env.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Playback.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_ErrorManager.h"

extern "C" char **environ;

namespace {

std::string sourceDir()
{
    return KV_BENCH_SOURCE_DIR;
}

// The default synth as a .kvs file and its project member gzipped alone.
struct SynthFiles {
    std::string kvs, gz;
    bool ok = false;
    SynthFiles()
    {
        AP_Members members;
        std::string why, bytes;
        if (!APreadSynthFolder(sourceDir() + "/data/synths/default", members,
                               why))
            return;
        const std::string base = "/tmp/kv_bench_player_" +
                                 std::to_string(getpid());
        kvs = base + ".kvs";
        gz = base + ".cpio.gz";
        if (!APwriteArchive(members, VFS_TYPE_SETTING, kvs + ".tmp", bytes))
            return;
        std::ofstream(kvs, std::ios::binary) << bytes;
        gzFile g = gzopen(gz.c_str(), "wb");
        if (!g)
            return;
        gzwrite(g, members[0].second.data(), unsigned(members[0].second.size()));
        gzclose(g);
        ok = true;
    }
    ~SynthFiles()
    {
        std::remove(kvs.c_str());
        std::remove(gz.c_str());
    }
};

SynthFiles &files()
{
    static SynthFiles f;
    return f;
}

void BM_SynthMountAndLoad(benchmark::State &state)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    SynthFiles &f = files();
    if (!f.ok) {
        state.SkipWithError("no default synth");
        return;
    }
    VFS_Archive *archive = vfsGetArchive(0);
    for (auto _ : state) {
        auto project = std::make_unique<OP_Director>("player");
        OPsetRootNetwork(project.get());
        OPsetRootNode(project.get());
        OPsetRootManager(project->getCommandManager());
        if (archive->mountAux(f.kvs.c_str()) != VFS_LOAD_OK) {
            state.SkipWithError("mount failed");
            break;
        }
        benchmark::DoNotOptimize(PLAYloadSynthProject(*project));
        OPsetRootNetwork(nullptr);
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        project.reset();
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    archive->clearAux();
}

// gzip -dc file | cpio -it, each started from an argument vector.
bool runGzipCpio(const std::string &gz)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t a1, a2;
    posix_spawn_file_actions_init(&a1);
    posix_spawn_file_actions_adddup2(&a1, fds[1], 1);
    posix_spawn_file_actions_addclose(&a1, fds[0]);
    posix_spawn_file_actions_addclose(&a1, fds[1]);
    posix_spawn_file_actions_init(&a2);
    posix_spawn_file_actions_adddup2(&a2, fds[0], 0);
    posix_spawn_file_actions_addclose(&a2, fds[0]);
    posix_spawn_file_actions_addclose(&a2, fds[1]);
    posix_spawn_file_actions_addopen(&a2, 1, "/dev/null", O_WRONLY, 0);
    std::string path = gz;
    char g0[] = "gzip", g1[] = "-dc";
    char *gargv[] = {g0, g1, &path[0], nullptr};
    char c0[] = "cpio", c1[] = "--quiet", c2[] = "-it";
    char *cargv[] = {c0, c1, c2, nullptr};
    pid_t p1 = -1, p2 = -1;
    int r1 = posix_spawnp(&p1, "gzip", &a1, nullptr, gargv, environ);
    int r2 = posix_spawnp(&p2, "cpio", &a2, nullptr, cargv, environ);
    close(fds[0]);
    close(fds[1]);
    posix_spawn_file_actions_destroy(&a1);
    posix_spawn_file_actions_destroy(&a2);
    int s1 = 1, s2 = 1;
    if (r1 == 0)
        waitpid(p1, &s1, 0);
    if (r2 == 0)
        waitpid(p2, &s2, 0);
    return r1 == 0 && r2 == 0 && WIFEXITED(s1) && WEXITSTATUS(s1) == 0 &&
           WIFEXITED(s2) && WEXITSTATUS(s2) == 0;
}

void BM_GzipCpioList(benchmark::State &state)
{
    SynthFiles &f = files();
    if (!f.ok) {
        state.SkipWithError("no default synth");
        return;
    }
    for (auto _ : state)
        if (!runGzipCpio(f.gz)) {
            state.SkipWithError("gzip or cpio failed or is not installed");
            break;
        }
}

Window findMapped(Display *d, Window w, const char *title)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool same = !strcmp(name, title);
        XFree(name);
        XWindowAttributes a;
        if (same && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; i++)
            found = findMapped(d, children[i], title);
        if (children)
            XFree(children);
    }
    return found;
}

// 1 once a pixel of the row at half the window's height, in its left
// three quarters, is not black: the panel has been drawn (the window is
// black until then; the menu bar lies above that row).
bool panelDrawn(Display *d, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width < 4 || a.height < 4)
        return false;
    const int width = a.width * 3 / 4;
    XImage *img = XGetImage(d, w, 0, a.height / 2, unsigned(width), 1,
                            AllPlanes, ZPixmap);
    if (!img)
        return false;
    bool drawn = false;
    for (int x = 0; x < width && !drawn; x++)
        drawn = (XGetPixel(img, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(img);
    return drawn;
}

// Starts the program with no argument and times it to its mapped window
// and, with toFrame, on to the first drawn frame of the default synth.
void startupTimed(benchmark::State &state, bool toFrame)
{
    BenchXvfb x;
    if (!x.ok()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    // KELVO_BENCH_PLAYER names another player program to time (an older
    // build, for a side-by-side run).
    const char *other = std::getenv("KELVO_BENCH_PLAYER");
    const std::string program = other && *other
                                    ? std::string(other)
                                    : std::string(KV_BENCH_BINARY_DIR "/bin/kelvoplayer");
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        char arg0[] = "kelvoplayer";
        char *argv[] = {arg0, nullptr};
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawn(&pid, program.c_str(), &a, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&a);
        if (rc != 0) {
            state.SkipWithError("cannot start kelvoplayer");
            break;
        }
        Window w = 0;
        bool drawn = false;
        for (int i = 0; i < 4000 && !drawn; i++) {
            if (!w)
                w = findMapped(d, DefaultRootWindow(d), "KelvoPlayer 015");
            drawn = w && (!toFrame || panelDrawn(d, w));
            if (!drawn)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds = std::chrono::duration<double>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
        state.SetIterationTime(seconds);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (!drawn) {
            state.SkipWithError("no drawn window within the time allowed");
            break;
        }
    }
    XCloseDisplay(d);
}

void BM_StartupToFirstFrame(benchmark::State &state)
{
    startupTimed(state, true);
}

void BM_StartupToWindow(benchmark::State &state)
{
    startupTimed(state, false);
}

// The player's main-thread cost of one frame of the default synth while
// it plays: the transport moves on by a frame and every event that
// follows is delivered (the default synth's panel shows nothing that
// moves, so nothing is drawn). The player runs in process on a private
// X server, as in the program.
void BM_PlayerIdleFrame(benchmark::State &state)
{
    // The dialogs come from the source tree (the program reads them from
    // its own archive).
    UTsetEnv("KELVO_PATH", (sourceDir() + "/data").c_str());
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    SynthFiles &f = files();
    BenchXvfb x;
    if (!f.ok || !x.ok()) {
        state.SkipWithError("no default synth or no Xvfb");
        return;
    }
    {
        RE_OGLRender render(nullptr);
        render.makeAppRender();
        UI_Queue queue(0);
        UI_Manager manager(&queue, &render);
        UI_Object::setGlobals(&manager, &queue, &render);
        NT_EventGenerator gen;
        queue.addGenerator(&gen);
        const std::string home = "/tmp/kv_bench_home_" + std::to_string(getpid());
        mkdir(home.c_str(), 0700);
        UTsetEnv("HOME", home.c_str());
        {
            PLAY_Application player;
            std::string arg0 = "kelvoplayer", arg1 = f.kvs;
            char *argv[] = {&arg0[0], &arg1[0], nullptr};
            player.initApplication(&manager, 2, argv);
            player.bindValues(&manager);
            for (int i = 0; i < 20; i++)
                queue.deliverPass();
            // The transport plays in real time on a clock moved by hand:
            // each iteration is one frame's worth of it at 30 a second.
            SI_Playback *t = player.getTransport();
            t->stop();
            for (int i = 0; i < 5; i++)
                queue.deliverPass();
            struct Clock {
                int ms = 0;
                static int read(void *d) { return static_cast<Clock *>(d)->ms; }
            } clock;
            t->setClockSource(Clock::read, &clock);
            t->getValueSymbol("realTimeFlag")->setValue(1);
            t->getValueSymbol("realTimeFlag")->changed(nullptr);
            t->play(1);
            for (int i = 0; i < 5; i++)
                queue.deliverPass();
            const float first = t->getCurrentFrame();
            int64_t frames = 0;
            for (auto _ : state) {
                const float before = t->getCurrentFrame();
                clock.ms += 33;
                for (int i = 0; i < 3; i++)
                    queue.deliverPass();
                frames += t->getCurrentFrame() != before;
            }
            (void)first;
            state.counters["advanced"] =
                benchmark::Counter(double(frames) / double(state.iterations()));
        }
        queue.removeGenerator(&gen);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        rmdir(home.c_str());
    }
    vfsGetArchive(0)->clearAux();
}

BENCHMARK(BM_SynthMountAndLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerIdleFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GzipCpioList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupToWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_StartupToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5)
    ->ComputeStatistics("min", [](const std::vector<double> &v) {
        return *std::min_element(v.begin(), v.end());
    });

} // namespace

BENCHMARK_MAIN();
