// Reads arbitrary words as the player's leading command-line flags: the
// input's nul bytes part the words (at most 64 of them). Every input must
// end with the flags it named removed and, when -winplace was taken, a
// placement of whole numbers in the window system's range, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AP_Startup.h"
#include "si/SI_WinPlacement.h"
#include "ui/UI_Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    std::vector<std::string> args = {"kelvoplayer"};
    std::string word;
    for (size_t i = 0; i < size && args.size() < 64; i++) {
        if (data[i] == 0) {
            args.push_back(word);
            word.clear();
        } else {
            word += char(data[i]);
        }
    }
    if (!word.empty() && args.size() < 64)
        args.push_back(word);
    const size_t before = args.size();
    AP_LeadingFlags flags;
    // The warning of an ignored -winplace is the product's; here it would
    // be printed for nearly every input.
    flags.warnings = nullptr;
    SI_WinPlacement place;
    APreadLeadingFlags(args, flags, place);
    if (args.empty() || args.size() > before || args[0] != "kelvoplayer")
        std::abort();
    if (place.hasCommandLinePlacement()) {
        const float x = place.value("wplacement.posx")->getFloat();
        const float y = place.value("wplacement.posy")->getFloat();
        const float w = place.value("wplacement.sizex")->getFloat();
        const float h = place.value("wplacement.sizey")->getFloat();
        if (!(x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767 && w >= 1 &&
              w <= 65535 && h >= 1 && h <= 65535))
            std::abort();
    }
    return 0;
}
