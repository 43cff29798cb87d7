// A panel operator's saved section ("bgad" or "gad": version, clip,
// gadget descriptions) in, read by a Container in a fresh project; then
// the node cooked, its gadget description filled and its channels read.
#include <sstream>

#include "app/AP_Install.h"
#include "fuzz/FuzzProject.h"
#include "panels/CHOP_ContainerPanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    auto *node = project.makeChop<CHOP_ContainerPanel>("container", "c");
    if (!node)
        return 0;
    const ChopFuzzEntry entry(data, size);
    std::istringstream in(entry.body);
    node->loadEntry(in, entry.binary(), entry.binary() ? "bgad" : "gad",
                    (entry.flags & 2) ? -1 : (long long)entry.body.size(), "");
    OP_Context ctx(0);
    node->getCookedClip(&ctx);
    GAD_Description d;
    node->getGadgetInfo(&d, 0.0f);
    for (int i = 0; i < d.channelCount && i < 64; i++) {
        node->getChannelValue(i);
        node->getChannelName(i);
    }
    GAD_ChannelDescList *list = node->getGadgetList();
    for (int i = 0; i < list->entries() && i < 64; i++)
        list->getDesc(i)->getLabel(1);
    return 0;
}
