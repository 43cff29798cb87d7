// A channel operator's family entry ("bchop" or "chop": notes, record
// flags, the export map) in, read by a Constant in a fresh project, then
// the node cooked once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "chop/CHOP_Node.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    auto director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    OPsetRootNode(director.get());
    OPsetRootManager(director->getCommandManager());
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    auto *net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
    auto *node = net ? dynamic_cast<CHOP_Node *>(net->createNode("constant", "c"))
                     : nullptr;
    if (node) {
        const int binary = size > 0 && (data[0] & 1);
        const std::string body((const char *)data + (size ? 1 : 0),
                               size ? size - 1 : 0);
        std::istringstream in(body);
        node->loadEntry(in, binary, binary ? "bchop" : "chop",
                        (data[0] & 2) ? -1 : (long long)body.size(), "");
        OP_Context ctx(0);
        node->getCookedClip(&ctx);
    }
    OPsetRootNetwork(nullptr);
    director.reset();
    OPsetRootNode(nullptr);
    OPsetRootManager(nullptr);
    CH_Manager::clearCurrent();
    UTgetErrorManager()->clearErrors();
    return 0;
}
