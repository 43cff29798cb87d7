// Feeds arbitrary text to the format index reader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "img/IMG_Format.h"

// Puts the input in a scratch file, since the index reader takes a path, then loads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path =
        "/tmp/kv_fuzz_" + std::to_string(getpid()) + ".index";
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    // Resetting first keeps formats from earlier inputs out of this read.
    IMGresetFormatsForTest();
    IMGreadFormatIndex(path.c_str());
    IMGgetFormatCount();
    return 0;
}
