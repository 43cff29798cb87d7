// The MIDI mapper's presets file and beat step.
// BM_PresetSaveReload saves the full 203-entry mapping under "Default" into
// a presets file that already holds it and one other preset, then reads it
// back and parses it (what Save and Restore do); BM_CpioToolExtract has GNU
// cpio ("cpio -i -H odc", started directly, no shell) extract the same file
// into a folder of its own: aim at most 1x of it.
// BM_BeatFrameStep is the per-frame beat step in both beat inputs: aim
// under 5 microseconds.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/opui/OPUI_BeatTiming.h"
#include "app/opui/OPUI_MidiPresets.h"
#include "input/UT_MidiBeatState.h"

extern char **environ;

namespace {

// A scratch folder with the presets file; removed at the end.
class PresetFolder {
public:
    PresetFolder()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::random_device rd;
        myDir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv_bench_presets_" +
                std::to_string(rd());
        mkdir(myDir.c_str(), 0700);
        mkdir((myDir + "/out").c_str(), 0700);
        OPUI_MidiPreset p;
        OPUIbuiltinMidiPreset(2, p, nullptr);
        myBody = OPUIwriteMidiPreset(p);
        OPUI_PresetFile file(path());
        file.save("Stage", myBody, false, [](const std::string &) {});
        file.save("Default", myBody, false, [](const std::string &) {});
    }
    ~PresetFolder()
    {
        const std::string cmd = "rm -rf '" + myDir + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", myDir.c_str());
    }
    std::string path() const { return myDir + "/mididevice.pref"; }
    const std::string &dir() const { return myDir; }
    const std::string &body() const { return myBody; }

private:
    std::string myDir;
    std::string myBody;
};

PresetFolder &folder()
{
    static PresetFolder f;
    return f;
}

void BM_PresetSaveReload(benchmark::State &state)
{
    PresetFolder &f = folder();
    OPUI_PresetFile file(f.path());
    const auto quiet = [](const std::string &) {};
    for (auto _ : state) {
        if (!file.save("Default", f.body(), false, quiet)) {
            state.SkipWithError("the presets file could not be saved");
            break;
        }
        std::string body;
        OPUI_MidiPreset p;
        if (file.find("Default", body) != 1 ||
            !OPUIparseMidiPreset(body, p, nullptr, quiet)) {
            state.SkipWithError("the preset did not read back");
            break;
        }
        benchmark::DoNotOptimize(p.on[0].size());
    }
}
BENCHMARK(BM_PresetSaveReload)->Unit(benchmark::kMicrosecond);

void BM_CpioToolExtract(benchmark::State &state)
{
    PresetFolder &f = folder();
    const std::string out = f.dir() + "/out";
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, f.path().c_str(),
                                         O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char arg0[] = "cpio", arg1[] = "-i", arg2[] = "-u", arg3[] = "-H",
             arg4[] = "odc", arg5[] = "-D";
        std::string dirArg = out;
        char *argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, &dirArg[0], nullptr};
        pid_t pid;
        const int rc = posix_spawnp(&pid, "cpio", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("cpio failed or is not installed");
            break;
        }
    }
}
BENCHMARK(BM_CpioToolExtract)->Unit(benchmark::kMicrosecond);

// Argument 0: listen/tap, tied; 1: MIDI clock.
void BM_BeatFrameStep(benchmark::State &state)
{
    UT_MidiBeatState beat;
    OPUI_BeatTiming timing;
    const int mode = int(state.range(0));
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 30.0f;
        timing.setTickCount(t * 48.0f);
        timing.frameStep(mode, 1, 1, 24, t, 30.0f, t * 30.0f, beat);
        benchmark::DoNotOptimize(beat.getBeatPosition());
    }
}
BENCHMARK(BM_BeatFrameStep)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
