// The slice-state entries ("bts"/"ts" and the operator's name) of the
// time-sliced Lag, Limit, Hold, Count and Filter operators, and Lag's own
// "blag"/"lag" entry, read by a node of the type wired to constant inputs
// in the run's project; then the node cooked through three slices and
// removed. The first byte picks the form (bit 0 binary), the type (bits 1
// to 3) and whether the entry is the operator's own (bit 4, Lag only).
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_PlayState.h"

namespace {

FuzzSession *theSession = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    APinstallModules();
    theSession = new FuzzSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const types[] = {"lag", "limit", "hold", "count", "filter"};
    const ChopFuzzEntry entry(data, size);
    const char *type = types[((entry.flags >> 1) & 7) % 5];
    auto *in = theSession->makeChop<CHOP_Node>("constant", "in");
    auto *ctl = theSession->makeChop<CHOP_Node>("constant", "ctl");
    auto *node = theSession->makeChop<CHOP_Node>(type, "n");
    if (in && ctl && node) {
        node->setInput(0, in);
        if (node->getMaxInputs() > 1)
            node->setInput(1, ctl);
        node->setInt("timeslice", 1, 0, 0);
        std::string name = std::string(entry.binary() ? "bts" : "ts") + type;
        if ((entry.flags & 16) && std::string(type) == "lag")
            name = entry.binary() ? "blag" : "lag";
        std::istringstream body(entry.body);
        node->loadEntry(body, entry.binary(), name.c_str(), (long long)entry.body.size(), "");
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (float t : {0.0f, 1 / 30.0f, 0.5f}) {
            theSession->director->getCommandManager()->setEvaluateTime(t);
            OP_Context ctx(t);
            node->getCookedClip(&ctx);
        }
        UTgetPlayState()->setState(UT_PlayState::STOPPED);
    }
    theSession->clearChannels();
    return 0;
}
