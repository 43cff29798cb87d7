// A File channel operator in a fresh project reading a clip file made of
// the input (the first byte chooses text or binary clip, channel file or
// audio by the file's extension, and the rate and name options), cooked
// once, so that the file's counts and lengths meet the operator's resample
// and renaming under the sample budget.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/AP_Install.h"
#include "chop/CHOP_File.h"
#include "fuzz/FuzzProject.h"
#include "util/UT_Budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A small memory budget keeps every input cheap: files that expand
    // past it are refused before their samples are allocated.
    static const bool wired = [] {
        APinstallModules();
        UT_MemoryBudget::setLimit(64 << 20);
        return true;
    }();
    (void)wired;
    const ChopFuzzEntry entry(data, size);
    static const char *const extensions[] = {".clip", ".bclip", ".chan", ".wav"};
    const std::string path = "/tmp/kv_fuzz_chop_file_" + std::to_string(getpid()) +
                             extensions[entry.flags & 3];
    {
        std::ofstream out(path, std::ios::binary);
        out.write(entry.body.data(), (std::streamsize)entry.body.size());
    }
    FuzzProject project;
    if (auto *node = project.makeChop<CHOP_File>("file", "f")) {
        node->setString(UT_String(path.c_str()), "file", 0, 0);
        node->setInt("rateoption", (entry.flags >> 2) % 3, 0, 0);
        node->setFloat("rate", (entry.flags & 0x10) ? 7.5f : 44100.0f, 0, 0);
        node->setInt("nameoption", (entry.flags >> 5) % 3, 0, 0);
        node->setString(UT_String("a b[1-3]"), "name", 0, 0);
        OP_Context ctx(0);
        node->getCookedClip(&ctx);
    }
    std::remove(path.c_str());
    return 0;
}
