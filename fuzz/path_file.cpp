// Feeds arbitrary bytes as two layered copies of a path file (split at the
// first byte's value) and reads them back through UT_FilePath with a
// buffer size taken from the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "io/UT_FilePath.h"

namespace {

std::string folder(const char *name)
{
    static std::string base;
    if (base.empty()) {
        char tmpl[] = "/tmp/kv_fuzz_pathfile_XXXXXX";
        base = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::string a = base + "/a", b = base + "/b";
        mkdir(a.c_str(), 0700);
        mkdir(b.c_str(), 0700);
    }
    return base + "/" + name;
}

void put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    fwrite(data, 1, size, f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t split = 1 + data[0] % (size - 1);
    int bufSize = 2 + data[1] % 200;
    std::string a = folder("a"), b = folder("b");
    put(a + "/view.pref", data + 1, split - 1);
    put(b + "/view.pref.append", data + split, size - split);
    UT_FilePath path;
    path.setPath((b + ";" + a).c_str());
    path.setPattern("view.pref");
    char buf[256];
    long lines = 0;
    while (path.readLine(buf, bufSize) && lines < 100000)
        lines++;
    return 0;
}
