// Reading a value file of the key store, whose contents may be damaged.
#include "sys/SYS_File.h"
#include "sys/SYS_Registry.h"
#include "util/UT_Env.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Each run overwrites the raw file behind one stored value, then reads it back through the store.
// The same key serves the set, path, read and list calls, so they all meet that file.
const char *const theKey = "Fuzz\\Key";

std::string
valueFile()
{
    static std::string file;
    if (file.empty())
    {
        char base[1024];
        if (SYSmakeScratchDir("kvfuzzreg-", base, sizeof(base)) != 0)
            abort();
        // Must precede the first store call, so that the key is created under the scratch folder.
        UTsetEnv("XDG_CONFIG_HOME", base);
        if (SYSregSetValue(theKey, "v", SYS_REG_SZ, "", 0) != 0)
            abort();
        char folder[1024];
        if (SYSregKeyPath(theKey, folder, sizeof(folder)) != 0)
            abort();
        file = std::string(folder) + "/v";
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string file = valueFile();
    FILE *fp = fopen(file.c_str(), "wb");
    if (!fp)
        return 0;
    fwrite(data, 1, size, fp);
    // Closing flushes the buffered bytes, so the read below sees them.
    fclose(fp);

    char buf[64];
    int type = 0;
    int n = SYSregGetValue(theKey, "v", &type, buf, sizeof(buf));
    // A successful read must leave a nul within the 64 bytes; after a failure buf may be unset, so
    // it is not examined.
    if (n >= 0 && strnlen(buf, sizeof(buf)) >= sizeof(buf))
        __builtin_trap();
    char *names[4];
    int count = SYSregListValues(theKey, names, 4);
    for (int i = 0; i < count; i++)
        free(names[i]);
    return 0;
}
