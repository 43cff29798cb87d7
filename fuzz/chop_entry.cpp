// A channel operator's family entry ("bchop" or "chop": notes, record
// flags, the export map) in, read by a Constant in a fresh project, then
// the node cooked once.
#include <sstream>

#include "app/AP_Install.h"
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    if (auto *node = project.makeChop<CHOP_Node>("constant", "c")) {
        const ChopFuzzEntry entry(data, size);
        std::istringstream in(entry.body);
        node->loadEntry(in, entry.binary(), entry.binary() ? "bchop" : "chop",
                        (entry.flags & 2) ? -1 : (long long)entry.body.size(), "");
        OP_Context ctx(0);
        node->getCookedClip(&ctx);
    }
    return 0;
}
