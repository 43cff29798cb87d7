// Reading a 10 MB CPIO archive member by member, against listing the same
// archive with the cpio tool ("cpio -it"), which reads it through as well.
// Pairs: BM_ReadMembers (bodies read into memory) and BM_ListMembers
// (headers only) against BM_CpioToolList on the same archive; the tool is
// started directly (no shell), so its time is its own start and its read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "io/UT_CPIOPacket.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

const size_t theArchiveBytes = 10 << 20;

// An archive file of about 10 MB whose members have bodies of up to
// maxBody bytes; removed when the program ends.
class Archive {
public:
    Archive(const char *tag, size_t maxBody)
    {
        const char *tmp = std::getenv("TMPDIR");
        std::random_device rd;
        myPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv_bench_" +
                 tag + "_" + std::to_string(rd()) + ".cpio";
        std::ofstream os(myPath, std::ios::binary);
        std::mt19937 gen(42);
        std::string body(maxBody, '\0');
        for (size_t i = 0; i < body.size(); i++)
            body[i] = char(gen());
        UT_CPIOPacket pkt;
        size_t total = 0;
        for (int n = 0; total < theArchiveBytes; n++)
        {
            size_t size = gen() % (maxBody + 1);
            std::string name = "net/node" + std::to_string(n) + ".data";
            std::ostream *w = pkt.openWrite();
            w->write(body.data(), std::streamsize(size));
            pkt.closeWrite(os, name.c_str());
            total += 76 + name.size() + 1 + size;
            myMembers++;
        }
        pkt.writeTrailer(os);
    }
    ~Archive() { std::remove(myPath.c_str()); }

    const std::string &path() const { return myPath; }
    long members() const { return myMembers; }

private:
    std::string myPath;
    long myMembers = 0;
};

Archive &archive(int which)
{
    static Archive mixed("mixed", 40000);
    static Archive small("small", 512);
    return which ? small : mixed;
}

// The readers' loop: every member's body is read into memory and looked at.
void BM_ReadMembers(benchmark::State &state)
{
    Archive &a = archive(int(state.range(0)));
    long long bytes = 0;
    for (auto _ : state)
    {
        std::ifstream is(a.path(), std::ios::binary);
        UT_CPIOPacket pkt;
        long members = 0;
        for (;;)
        {
            UT_String name("bench");
            if (pkt.openRead(is, name) != 0)
                break;
            std::istream *body = pkt.readBody(is);
            if (!body)
                break;
            benchmark::DoNotOptimize(body->peek());
            pkt.seekToEnd(is);
            members++;
        }
        if (members != a.members())
            state.SkipWithError("archive not read whole");
        bytes += (long long)theArchiveBytes;
    }
    state.SetBytesProcessed(bytes);
    state.counters["members"] = double(a.members());
}

// Listing only: headers and names, bodies skipped.
void BM_ListMembers(benchmark::State &state)
{
    Archive &a = archive(int(state.range(0)));
    for (auto _ : state)
    {
        std::ifstream is(a.path(), std::ios::binary);
        UT_CPIOPacket pkt;
        for (;;)
        {
            UT_String name("bench");
            if (pkt.openRead(is, name) != 0)
                break;
            pkt.skipBody(is);
        }
    }
    state.SetBytesProcessed((long long)state.iterations() *
                            (long long)theArchiveBytes);
}

extern "C" char **environ;

// Runs "cpio --quiet -it" with the archive as its input and its output
// thrown away, started directly without a shell. True when it exits 0.
bool runCpioList(const std::string &path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char arg0[] = "cpio", arg1[] = "--quiet", arg2[] = "-it";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "cpio", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cpio tool listing the same archive (its process start included).
void BM_CpioToolList(benchmark::State &state)
{
    Archive &a = archive(int(state.range(0)));
    for (auto _ : state)
    {
        if (!runCpioList(a.path()))
        {
            state.SkipWithError("cpio failed or is not installed");
            break;
        }
    }
    state.SetBytesProcessed((long long)state.iterations() *
                            (long long)theArchiveBytes);
}

// Argument 0: members of up to 40 KB; 1: members of up to 512 bytes.
BENCHMARK(BM_ReadMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpioToolList)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
