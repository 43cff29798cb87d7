// The window placement's settings loader: the input, split at newlines,
// gives the stored texts of the kept settings in their order (as another
// program or a damaged file could leave them in the key store). Loading
// them must give finite numbers, a main window inside the screen, and
// finite rectangles of the secondary display.
#include "si/SI_WinPlacement.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Registry.h"
#include "ui/UI_Manager.h"
#include "util/UT_Env.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char *const theNames[] = {
    "wplacement.ontop", "wplacement.mode",  "wplacement.posx",
    "wplacement.posy",  "wplacement.sizex", "wplacement.sizey",
    "wplacement.enable", "dual.left",       "dual.right",
    "dual.bottom",      "dual.top",         "dual.stretchx",
    "dual.stretchy",    "dual.paspect",     "dual.enable"};

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char base[1024];
    if (SYSmakeScratchDir("kvfuzzplace-", base, sizeof(base)) != 0)
        abort();
    UTsetEnv("XDG_CONFIG_HOME", base);
    // A UI manager without a display, kept for the process: the placement
    // reads its screen.
    static UI_Manager *manager = new UI_Manager(nullptr, nullptr);
    manager->setOffscreenScreen(1280, 1024);
    manager->setOffscreenPixelsPerUnit(10);
}

void finite(float v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1.0e8f)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    prepare();
    const char *text = reinterpret_cast<const char *>(data);
    SYSregDeleteKey(SI_WinPlacement::storeKey());
    size_t start = 0;
    for (const char *name : theNames) {
        if (start > size)
            break;
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        SYSregSetValue(SI_WinPlacement::storeKey(), name, SYS_REG_SZ,
                       text + start, end - start);
        start = end + 1;
    }
    SI_WinPlacement p;
    p.load();
    p.wantsMaximized();
    float r[4];
    for (int mode = -1; mode <= 4; ++mode) {
        p.computePlacement(&r[0], &r[1], &r[2], &r[3], 0, 1, mode, 1);
        for (float v : r)
            finite(v);
        // On the 1280 x 1024 screen, with room for a frame.
        if (r[0] < 0 || r[1] < 0 || r[2] < 1 || r[3] < 1 ||
            r[0] + r[2] > 1280 || r[1] + r[3] > 1024)
            abort();
        p.computePlacement(&r[0], &r[1], &r[2], &r[3], 1, 1, mode, 1);
        for (float v : r)
            finite(v);
    }
    float s[10];
    int aspect = 0;
    p.getSecondaryRect(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7],
                       &s[8], &s[9], &aspect, 1);
    for (float v : s)
        finite(v);
    return 0;
}
