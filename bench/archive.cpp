// Opening a compressed archive member (file read and gzip inflate into
// memory) against zlib inflating the same gzip bytes already in memory.

#include <benchmark/benchmark.h>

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

    explicit Fixture(size_t size)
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
        writer.addEntry("member.txt", 8, plain.data(), (int)plain.size());
        UT_String report; // keeps the writer's progress lines quiet
        if (writer.write(path.c_str(), &report) != 0)
            return;
        VFS_Archive reader;
        if (reader.load(path.c_str(), 0) != 0 || reader.getMainCount() != 1)
            return;
        VFS_Entry *e = reader.getMainEntry(0);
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

void
BM_ArchiveOpenMember(benchmark::State &state)
{
    Fixture &f = fixture((size_t)state.range(0));
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    VFS_Archive archive;
    archive.mountAux(f.path.c_str());
    for (auto _ : state)
    {
        VFS_Entry *entry = 0;
        std::istream *is = archive.openStream("member.txt", &entry, 8);
        if (!is)
        {
            state.SkipWithError("open");
            return;
        }
        benchmark::DoNotOptimize(entry->getData());
        archive.closeStream(is, entry); // frees the bytes: next open inflates
    }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)f.plain.size());
}

void
BM_ZlibInflateSameBytes(benchmark::State &state)
{
    Fixture &f = fixture((size_t)state.range(0));
    if (!f.ok)
    {
        state.SkipWithError("fixture");
        return;
    }
    for (auto _ : state)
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
        if (rc != Z_STREAM_END)
        {
            free(out);
            state.SkipWithError("inflate");
            return;
        }
        benchmark::DoNotOptimize(out);
        free(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)f.plain.size());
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
BENCHMARK(BM_ZlibCrc32SameBytes)->Arg(64 * 1024);

BENCHMARK_MAIN();
