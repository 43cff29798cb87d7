// Feeds arbitrary bytes to the TIFF glue through a scratch file: every
// line as stored, then translated to 16-bit RGBA.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <tiffio.h>

#include "fuzz/img_common.h"
#include "img/IMG_Format.h"

static void quiet(const char *, const char *, va_list) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IMGsetErrorReporting(0);
    TIFFSetErrorHandler(quiet);
    static const std::string path =
        "/tmp/kv_fuzz_" + std::to_string(getpid()) + ".tif";
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp)
        return 0;
    std::fwrite(data, 1, size, fp);
    std::fclose(fp);
    imgFuzzReadAll(IMGopenFile(path.c_str(), 1, 0, IMG_MODEL_UNKNOWN, 0, 0,
                               1, IMGinstallTiffFormat()));
    imgFuzzReadAll(IMGopenFile(path.c_str(), 0, IMG_SHORT, IMG_RGBA, 0, 0, 1,
                               IMGinstallTiffFormat()));
    return 0;
}
