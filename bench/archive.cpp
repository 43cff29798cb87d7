// Opening a compressed archive member (file read and gzip inflate into
// memory) against zlib inflating the same gzip bytes already in memory.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include <zlib.h>

#include "sys/SYS_File.h"
#include "util/UT_String.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"

namespace {

struct Fixture
{
    std::string dir;
    std::string path;
    std::string plain;
    std::string gz; // the member's stored bytes
    bool ok = false;

    // With neighbours, the member sits in the middle of an archive of
    // 2 * neighbours + 1 members of the same size.
    explicit Fixture(size_t size, int neighbours = 0)
    {
        char buf[4096];
        if (SYSmakeScratchDir("kvbench-", buf, sizeof(buf)) != 0)
            return;
        dir = buf;
        path = dir + "/bench.kvs";

        // Text-like data that compresses about 3 to 4 times.
        static const char *const words[] = {"operator ", "network ", "cook ",
                                            "0.25 ",     "-17 ",     "\n",
                                            "surface ",  "channel ", "x"};
        unsigned x = 12345;
        while (plain.size() < size)
        {
            x = x * 1103515245u + 12345u;
            plain += words[(x >> 16) % 9];
            if ((x >> 8) % 5 == 0)
                plain += (char)('a' + (x >> 20) % 26);
        }
        plain.resize(size);

        VFS_Archive writer;
        for (int i = 0; i < neighbours; ++i)
            writer.addEntry(("before" + std::to_string(i)).c_str(), 8,
                            plain.data(), (int)plain.size());
        writer.addEntry("member.txt", 8, plain.data(), (int)plain.size());
        for (int i = 0; i < neighbours; ++i)
            writer.addEntry(("after" + std::to_string(i)).c_str(), 8,
                            plain.data(), (int)plain.size());
        UT_String report; // keeps the writer's progress lines quiet
        if (writer.write(path.c_str(), &report) != 0)
            return;
        VFS_Archive reader;
        if (reader.load(path.c_str(), 0) != 0 ||
            reader.getMainCount() != 2 * neighbours + 1)
            return;
        VFS_Entry *e = reader.getMainEntry(neighbours);
        FILE *fp = fopen(path.c_str(), "rb");
        if (!fp)
            return;
        fseek(fp, 0, SEEK_END);
        long total = ftell(fp);
        std::string all((size_t)total, '\0');
        fseek(fp, 0, SEEK_SET);
        size_t got = fread(&all[0], 1, all.size(), fp);
        fclose(fp);
        if (got != all.size() || !e->getCompress())
            return;
        gz = all.substr((size_t)e->getOffset());
        ok = true;
    }

    ~Fixture()
    {
        if (!dir.empty())
        {
            SYSremoveFile(path.c_str());
            SYSremoveDir(dir.c_str());
        }
    }
};

Fixture &
fixture(size_t size)
{
    static Fixture *small = new Fixture(64 * 1024);
    static Fixture *medium = new Fixture(1024 * 1024);
    static Fixture *large = new Fixture(8 * 1024 * 1024);
    return size <= 64 * 1024 ? *small : size <= 1024 * 1024 ? *medium : *large;
}

// A 64 KiB member with four others before and after it.
Fixture &
middleFixture()
{
    static Fixture *middle = new Fixture(64 * 1024, 4);
    return *middle;
}

// One member open (with its close) and one zlib inflate of the same bytes.
bool
openOnce(VFS_Archive &archive)
{
    VFS_Entry *entry = 0;
    std::istream *is = archive.openStream("member.txt", &entry, 8);
    if (!is)
        return false;
    benchmark::DoNotOptimize(entry->getData());
    archive.closeStream(is, entry);
    return true;
}

bool
inflateOnce(const Fixture &f)
{
    char *out = (char *)malloc(f.plain.size() + 1);
    z_stream zs;
    memset(&zs, 0, sizeof(zs));
    inflateInit2(&zs, 16 + MAX_WBITS);
    zs.next_in = (Bytef *)f.gz.data();
    zs.avail_in = (uInt)f.gz.size();
    zs.next_out = (Bytef *)out;
    zs.avail_out = (uInt)f.plain.size();
    int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out);
    free(out);
    return rc == Z_STREAM_END;
}

void
openMemberLoop(benchmark::State &state, Fixture &f)
{
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    VFS_Archive archive;
    archive.mountAux(f.path.c_str());
    for (auto _ : state)
        if (!openOnce(archive)) // the close frees the bytes: each open inflates
        {
            state.SkipWithError("open");
            return;
        }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)f.plain.size());
}

void
zlibInflateLoop(benchmark::State &state, Fixture &f)
{
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
        if (!inflateOnce(f))
        {
            state.SkipWithError("inflate");
            return;
        }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)f.plain.size());
}

// The member open and the zlib anchor alternating within one loop, each
// timed on its own: on a shared machine whose speed drifts from second to
// second, the ratio of the two sums stays steady where separate runs do
// not. Arg 0: the lone member; 1: the member in the middle of others.
void
BM_ArchiveOpenPairedWithZlib(benchmark::State &state)
{
    Fixture &f = state.range(0) ? middleFixture() : fixture(64 * 1024);
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    VFS_Archive archive;
    archive.mountAux(f.path.c_str());
    double ours = 0, anchor = 0;
    bool swap = false;
    for (auto _ : state)
    {
        for (int k = 0; k < 2; ++k)
        {
            const bool doOurs = (k == 0) != swap;
            auto t0 = std::chrono::steady_clock::now();
            bool ok = doOurs ? openOnce(archive) : inflateOnce(f);
            auto t1 = std::chrono::steady_clock::now();
            if (!ok)
            {
                state.SkipWithError(doOurs ? "open" : "inflate");
                return;
            }
            (doOurs ? ours : anchor) +=
                std::chrono::duration<double, std::micro>(t1 - t0).count();
        }
        swap = !swap;
    }
    const double n = (double)state.iterations();
    state.counters["ours_us"] = ours / n;
    state.counters["zlib_us"] = anchor / n;
    state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
}

void
BM_ArchiveOpenMember(benchmark::State &state)
{
    openMemberLoop(state, fixture((size_t)state.range(0)));
}

void
BM_ZlibInflateSameBytes(benchmark::State &state)
{
    zlibInflateLoop(state, fixture((size_t)state.range(0)));
}

// The same 64 KiB member in the middle of a larger archive: what is read
// from the file beyond the member's own bytes shows here.
void
BM_ArchiveOpenMiddleMember(benchmark::State &state)
{
    openMemberLoop(state, middleFixture());
}

void
BM_ZlibInflateMiddleMember(benchmark::State &state)
{
    zlibInflateLoop(state, middleFixture());
}

// The check sum over the inflated bytes that both the member open and the
// zlib anchor compute (gzip's CRC-32), to show its share of either.
void
BM_ZlibCrc32SameBytes(benchmark::State &state)
{
    Fixture &f = fixture((size_t)state.range(0));
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
    {
        uLong crc = crc32_z(0L, (const Bytef *)f.plain.data(), f.plain.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)f.plain.size());
}

// The fixed part of every open: the disk and search-path lookups that come
// before the members are searched, for a name that is nowhere.
void
BM_ArchiveLookupMiss(benchmark::State &state)
{
    Fixture &f = fixture(64 * 1024);
    VFS_Archive archive;
    archive.mountAux(f.path.c_str());
    for (auto _ : state)
    {
        VFS_Entry *entry = 0;
        std::istream *is = archive.openStream("absent.txt", &entry, 8);
        benchmark::DoNotOptimize(is);
    }
}

} // namespace

BENCHMARK(BM_ArchiveLookupMiss);
BENCHMARK(BM_ArchiveOpenMember)
    ->Arg(64 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(8 * 1024 * 1024);
BENCHMARK(BM_ZlibInflateSameBytes)
    ->Arg(64 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(8 * 1024 * 1024);
BENCHMARK(BM_ArchiveOpenMiddleMember);
BENCHMARK(BM_ArchiveOpenPairedWithZlib)->Arg(0)->Arg(1);
BENCHMARK(BM_ZlibInflateMiddleMember);
BENCHMARK(BM_ZlibCrc32SameBytes)->Arg(64 * 1024);

BENCHMARK_MAIN();
