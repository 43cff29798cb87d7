// The file chooser's folder model on a folder of 10^4 files: a rebuild of
// the lists (rescan) against a plain readdir-and-stat loop and against
// `ls -f` run as a child; a full refresh (scan, natural sort, collapse)
// against `ls -v`; an unchanged folder (one stat) against a bare stat; and
// collapsing 10^4 numbered names.
#include "si/SI_DirModel.h"
#include "si/SI_FileList.h"
#include "sys/SYS_Process.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Times the folder model and the sequence collapse beside plain system calls and a child process.
// The benchmarks that touch the disk share one temporary folder, which folder() fills on its first
// call and then returns by reference. The full scans call resetStamp() before each rescan(), while
// the unchanged-folder row leaves it out on purpose. The collapse row builds its names in memory
// and needs no folder.
const int theFileCount = 10000;

// The folder, made once for the run.
const std::string &folder()
{
    static std::string path;
    if (path.empty())
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/kvbench_chooser.XXXXXX";
        path = mkdtemp(tmpl);
        for (int i = 0; i < theFileCount; i++)
        {
            char name[64];
            // The leading slash lets the name be appended straight to the path. Names run from
            // /shot00000.tif to /shot09999.tif.
            snprintf(name, sizeof(name), "/shot%05d.tif", i);
            int fd = open((path + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                close(fd);
        }
    }
    return path;
}

void BM_Rescan(benchmark::State &state)
{
    SI_LocalDirModel model(folder().c_str());
    for (auto _ : state)
    {
        // Without this, rounds after the first would find the folder unchanged and time little
        // more than a stat.
        model.resetStamp();
        benchmark::DoNotOptimize(model.rescan());
    }
    state.SetItemsProcessed(state.iterations() * theFileCount);
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

void BM_ReaddirLoop(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::vector<std::string> names;
        DIR *d = opendir(folder().c_str());
        while (struct dirent *e = readdir(d))
        {
            struct stat sb;
            // Looks the name up relative to the open directory, so no full path is built. The
            // entries "." and ".." pass too, so a full folder gives 10002 names.
            if (fstatat(dirfd(d), e->d_name, &sb, 0) == 0)
                names.emplace_back(e->d_name);
        }
        closedir(d);
        benchmark::DoNotOptimize(names.size());
    }
    state.SetItemsProcessed(state.iterations() * theFileCount);
}
BENCHMARK(BM_ReaddirLoop)->Unit(benchmark::kMillisecond);

void runChild(const char *flag)
{
    char prog[] = "/bin/ls";
    // A local copy keeps the path alive for argv until the child has been waited for.
    std::string dir = folder();
    char *argv[] = {prog, const_cast<char *>(flag), const_cast<char *>(dir.c_str()), nullptr};
    SYS_SpawnOptions options;
    // The listing is thrown away, so no terminal or pipe slows the child.
    options.stdoutFd = open("/dev/null", O_WRONLY);
    long pid = SYSspawn(argv, options);
    int code = 0;
    if (pid > 0)
        SYSwaitProcess(pid, &code);
    // The parent's own descriptor must be closed on each call, or every round would use up one
    // more.
    close(options.stdoutFd);
}

void BM_LsF(benchmark::State &state)
{
    for (auto _ : state)
        runChild("-f");
}
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond);

void BM_FullRefresh(benchmark::State &state)
{
    SI_LocalDirModel model(folder().c_str());
    for (auto _ : state)
    {
        model.resetStamp();
        model.rescan();
        // A separate list, since the next two calls edit it in place. The collapse goes first, so
        // the sort handles only what it leaves.
        std::vector<std::string> files = model.files();
        SIcollapseSequences(files);
        SIsortNatural(files);
        benchmark::DoNotOptimize(files.size());
    }
}
BENCHMARK(BM_FullRefresh)->Unit(benchmark::kMillisecond);

void BM_LsV(benchmark::State &state)
{
    for (auto _ : state)
        runChild("-v");
}
BENCHMARK(BM_LsV)->Unit(benchmark::kMillisecond);

void BM_UnchangedRescan(benchmark::State &state)
{
    SI_LocalDirModel model(folder().c_str());
    // An untimed first scan, so that the timed calls meet a folder already read.
    model.rescan();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.rescan());
}
BENCHMARK(BM_UnchangedRescan);

void BM_BareStat(benchmark::State &state)
{
    const std::string dir = folder();
    for (auto _ : state)
    {
        struct stat sb;
        benchmark::DoNotOptimize(stat(dir.c_str(), &sb));
    }
}
BENCHMARK(BM_BareStat);

void BM_Collapse10k(benchmark::State &state)
{
    std::vector<std::string> names;
    for (int i = 0; i < theFileCount; i++)
    {
        char name[64];
        snprintf(name, sizeof(name), "img%05d.tif", i);
        names.push_back(name);
    }
    for (auto _ : state)
    {
        // The collapse changes its argument, so each round needs the full list again. The copy is
        // part of the time measured.
        std::vector<std::string> copy = names;
        SIcollapseSequences(copy);
        benchmark::DoNotOptimize(copy.size());
    }
}
BENCHMARK(BM_Collapse10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
