// Reads arbitrary bytes as an archive of files: the directory, then every
// member through the lookup road, inflating compressed members.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <istream>
#include <string>

#include "sys/SYS_File.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"

namespace {

const std::string &
scratchFile()
{
    static std::string *path = 0;
    if (!path)
    {
        char buf[4096];
        if (SYSmakeScratchDir("kvfuzz-archive-", buf, sizeof(buf)) != 0)
            return *(path = new std::string());
        // Disk lookups see only this private folder.
        UTsetEnv("KELVO_PATH", buf);
        path = new std::string(std::string(buf) + "/input.kvs");
    }
    return *path;
}

// Reads at most limit bytes: a member name may name a device on disk.
void
drain(std::istream &is, size_t limit)
{
    char buf[4096];
    size_t total = 0;
    while (total < limit && is.read(buf, sizeof(buf)))
        total += sizeof(buf);
}

} // namespace

// The lookup reports every bad archive on the error stream, as the player
// does; a run reads millions of them, so the target sends those reports
// nowhere (the fuzzer's own lines go through stdio, not this stream).
extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &path = scratchFile();
    if (path.empty())
        return 0;
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    fclose(fp);

    VFS_Archive archive;
    archive.load(path.c_str(), 0);
    for (int i = 0; i < archive.getMainCount() && i < 64; ++i)
    {
        const char *name = archive.getMainName(i);
        VFS_Entry *entry = 0;
        std::istream *is = archive.openStream(name, &entry, ~0);
        if (is)
        {
            drain(*is, 1 << 20);
            archive.closeStream(is, entry);
        }
    }
    if (archive.getMainCount() > 0)
    {
        UT_String text;
        archive.readText(archive.getMainName(0), ~0, text);
    }

    // The same bytes read from a start inside the file.
    if (size > 4)
    {
        UT_PtrArray entries;
        vfsLoadDirectory(path.c_str(), entries, (int)(data[0] % size));
        for (unsigned i = 0; i < entries.count(); ++i)
            delete (VFS_Entry *)entries[i];
    }
    UTgetErrorManager()->clearErrors();
    return 0;
}
