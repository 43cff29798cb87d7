// The program file's archive trailer and its list of archive starts, and
// the steps from a member's name to a file written on extraction. The
// input is read as a whole program file by the trailer reader; its first
// bytes also give a member name (up to the first newline) and a requested
// name (up to the second) for an archive made around them.
#include "io/VFS_Archive.h"
#include "sys/SYS_File.h"
#include "util/UT_String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const std::string &
scratch()
{
    static std::string dir;
    if (dir.empty())
    {
        char base[1024];
        if (SYSmakeScratchDir("kvfuzzvfs-", base, sizeof(base)) != 0)
            abort();
        dir = base;
    }
    return dir;
}

std::string
word(uint32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = scratch();
    std::string bytes(reinterpret_cast<const char *>(data), size);

    std::string program = dir + "/program";
    {
        std::ofstream out(program, std::ios::binary);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
    for (int i = 0; i < 3; ++i)
    {
        int start = vfsFileOffsetIn(program.c_str(), i);
        if (start >= 0 && (size_t)start >= size)
            __builtin_trap();
    }

    size_t nl = bytes.find('\n');
    std::string member = bytes.substr(0, nl);
    std::string request;
    if (nl != std::string::npos)
        request = bytes.substr(nl + 1, bytes.find('\n', nl + 1) - nl - 1);
    if (member.empty() || member.size() > 256 || request.size() > 256)
        return 0;
    member = member.c_str();
    request = request.c_str();

    // One stored data member holding "xyz".
    std::string archive = "kvn" + word(1) + word(1) + word((uint32_t)member.size()) +
                          member + word(8);
    uint32_t offset = (uint32_t)(archive.size() + 12);
    archive += word(offset) + word(3) + word(0) + "xyz";
    std::string path = dir + "/a.kvs";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(archive.data(), (std::streamsize)archive.size());
    }
    VFS_Archive vfs;
    if (vfs.mountAux(path.c_str()) != VFS_LOAD_OK)
        return 0;
    const char *names[2] = {member.c_str(), request.c_str()};
    for (const char *name : names)
    {
        if (!*name)
            continue;
        UT_String out;
        if (vfs.extractToFile(name, out) && out.buffer())
        {
            // A temporary file (not a disk file found under that name) is
            // removed again, so that runs do not fill the scratch folder.
            std::string written = out.buffer();
            if (written != name)
                SYSremoveFile(written.c_str());
        }
        std::string target = dir + "/copy";
        if (vfs.copyToFile(name, target.c_str()) == 1)
            SYSremoveFile(target.c_str());
    }
    return 0;
}
