// Feeds arbitrary bytes to the JPEG glue (the library reads them from a
// scratch file, as it reads files named by a synth).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/img_common.h"
#include "img/IMG_Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IMGsetErrorReporting(0);
    static const std::string path =
        "/tmp/kv_fuzz_" + std::to_string(getpid()) + ".jpg";
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    imgFuzzReadAll(IMGopenFile(path.c_str(), 1, IMG_BYTE, IMG_RGBA, 0, 0, 1,
                               IMGinstallJpegFormat()));
    return 0;
}
