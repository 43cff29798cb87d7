// The snapshot window's settings text, as a synth's script may set it: the
// input is applied to the window's values, and the text the window then
// writes must come back unchanged when applied again.
#include "app/AP_Install.h"
#include "app/opui/OPUI_Snapshot.h"
#include "fuzz/FuzzProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FuzzSession *theSession = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    OPUI_Snapshot *s = OPUIgetSnapshot();
    s->applySettings(text.c_str());
    const std::string first = s->settingsText();
    s->applySettings(first.c_str());
    if (s->settingsText() != first)
        abort();
    // The command of either settings is built whatever the values hold.
    if (s->buildCommand(0).compare(0, 8, "snapshot") != 0 ||
        s->buildCommand(1).compare(0, 8, "snapshot") != 0)
        abort();
    return 0;
}
