// A scene colour scheme in ("config/3DSceneColors"), read into an empty
// table, then a display option made from it.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "gr/GR_DisplayOption.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    GRresetSceneColors();
    std::istringstream in(std::string((const char *)data, size));
    GRreadSceneColors(in);
    GR_DisplayOption d;
    (void)d;
    GRresetSceneColors();
    return 0;
}
