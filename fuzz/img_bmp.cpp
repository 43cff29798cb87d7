// Feeds arbitrary bytes to the BMP reader, directly and through detection.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/img_common.h"
#include "img/IMG_Format.h"

// Opens the same bytes twice, once as a named bitmap asking for byte RGBA and once with format,
// type and model left open, and reads each result through.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IMGsetErrorReporting(0);
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    imgFuzzReadAll(IMGopenStream(new std::istringstream(bytes), 0,
                                 IMGinstallBitmapFormat(), 1, 0, IMG_BYTE,
                                 IMG_RGBA, 0, 0, 1));
    // A second stream starts again at the first byte, whatever the first open consumed.
    imgFuzzReadAll(IMGopenStream(new std::istringstream(bytes), 0, 0, 1, 0,
                                 0, IMG_MODEL_UNKNOWN, 0, 0, 1));
    return 0;
}
