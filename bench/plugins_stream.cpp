// The Netscape-interface plug-in receiving a 200 MB synth stream in 64 KB
// chunks (NPP_Write into its private temporary file), beside `cat` copying
// the same file into the same folder. Both read the source file from disk
// in 64 KB pieces; the written file is removed after each run.
#include <benchmark/benchmark.h>

#include "plugins/PLUG_Launch.h"
#include "plugins/netscape/NP_Types.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Both benchmarks share one setup object, which makes a scratch folder, fills the source file and
// starts the plug-in with a small table of browser callbacks. The first benchmark then plays the
// browser: each pass creates an instance, opens a stream, feeds it the file at growing offsets and
// tears both down. The second spawns a process whose stdout is the output file and waits for it to
// end. The folder is removed when the setup object is destroyed at exit.
extern "C" NPError NP_GetEntryPoints(NPPluginFuncs *);
extern "C" NPError NP_Initialize(NPNetscapeFuncs *, NPPluginFuncs *);

namespace {

// A whole number of chunks (200 MB / 64 KB = 3200), so the fill loop stops at exactly this size,
// which the reported byte rates count on.
const size_t kStreamBytes = size_t(200) << 20;
const size_t kChunk = size_t(64) << 10;

void *benchAlloc(uint32_t n) { return malloc(n); }
void benchFree(void *p) { free(p); }
void benchStatus(NPP, const char *) {}

struct BenchSetup {
    std::string folder, source;
    NPPluginFuncs funcs{};
    NPNetscapeFuncs browser{};
    BenchSetup()
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array, not a pointer
        // to a literal.
        char dir[] = "/tmp/kv-bench-npapi-XXXXXX";
        if (!mkdtemp(dir))
            abort();
        folder = dir;
        // Set before NP_Initialize, so that everything the plug-in does runs with it in the
        // environment.
        setenv("KELVO_TEMP_DIR", dir, 1);
        source = folder + "/source.kvs";
        int fd = SYSopenForWrite(source.c_str());
        std::vector<char> block(kChunk);
        for (size_t i = 0; i < block.size(); i++)
            block[i] = char(i * 31);
        for (size_t done = 0; done < kStreamBytes; done += kChunk)
            if (SYSwriteDataFile(fd, block.data(), kChunk) != 0)
                abort();
        SYScloseDataFile(fd);
        browser.size = sizeof(browser);
        browser.version = 9;
        browser.memalloc = benchAlloc;
        browser.memfree = benchFree;
        browser.status = benchStatus;
        funcs.size = sizeof(funcs);
        if (NP_Initialize(&browser, &funcs))
            abort();
    }
    ~BenchSetup() { SYSremoveTree(folder.c_str()); }
};

// The first benchmark to call this builds the object ahead of its timed loop, which keeps the
// filling of the source file out of the figures.
BenchSetup &setup()
{
    static BenchSetup s;
    return s;
}

void BM_NppWrite200MB(benchmark::State &state)
{
    BenchSetup &s = setup();
    std::vector<char> buf(kChunk);
    char mime[] = "application/x-vostr.kelvoplayer";
    for (auto _ : state) {
        NPP_t npp{};
        s.funcs.newp(mime, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr);
        NPStream st{};
        uint16_t type;
        s.funcs.newstream(&npp, mime, &st, 0, &type);
        int fd = SYSopenDataFile(s.source.c_str(), 0);
        // 32 signed bits are enough: the offset ends at 209,715,200, well below 2^31.
        int32_t offset = 0;
        for (;;) {
            long long n = SYSreadDataFile(fd, buf.data(), buf.size());
            if (n <= 0)
                break;
            // A short count fails just as a negative one does, since nothing here sends the rest
            // again.
            if (s.funcs.write(&npp, &st, offset, int32_t(n), buf.data()) != n)
                state.SkipWithError("write failed");
            offset += int32_t(n);
        }
        SYScloseDataFile(fd);
        // Ended as a cut stream, so no player starts; destroying the
        // instance removes the file.
        s.funcs.destroystream(&npp, &st, NPRES_USER_BREAK);
        s.funcs.destroy(&npp, nullptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

void BM_Cat200MB(benchmark::State &state)
{
    BenchSetup &s = setup();
    std::string out = s.folder + "/cat-copy.kvs";
    for (auto _ : state) {
        int fd = SYSopenForWrite(out.c_str());
        SYS_SpawnOptions o;
        o.stdoutFd = fd;
        char cat[] = "cat";
        char *argv[] = {cat, &s.source[0], nullptr};
        long pid = SYSspawn(argv, o);
        SYScloseDataFile(fd);
        int code = 0;
        if (pid < 0 || SYSwaitProcess(pid, &code) != 0 || code != 0)
            state.SkipWithError("cat failed");
        // Deleted inside the timed loop because the plug-in's pass also pays for removing its
        // file.
        SYSremoveFile(out.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

} // namespace

BENCHMARK(BM_NppWrite200MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Cat200MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
