// A panel operator's saved sections in a fresh project: with bit 2 of the
// first byte clear, a "bgad"/"gad" section (version, clip, gadget
// descriptions) read by a Container; with it set, a "bfolder"/"folder"
// section read by a Folder. Then the node is cooked, its gadget
// description filled and its channels read.
#include <sstream>

#include "app/AP_Install.h"
#include "fuzz/FuzzProject.h"
#include "panels/CHOP_ContainerPanel.h"
#include "panels/CHOP_FolderPanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    const ChopFuzzEntry entry(data, size);
    const bool folder = (entry.flags & 4) != 0;
    CHOP_Panel *node =
        folder ? (CHOP_Panel *)project.makeChop<CHOP_FolderPanel>("folder", "f")
               : (CHOP_Panel *)project.makeChop<CHOP_ContainerPanel>(
                     "container", "c");
    if (!node)
        return 0;
    const char *name = folder ? (entry.binary() ? "bfolder" : "folder")
                              : (entry.binary() ? "bgad" : "gad");
    std::istringstream in(entry.body);
    node->loadEntry(in, entry.binary(), name,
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
