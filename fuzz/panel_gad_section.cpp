// A panel operator's saved sections in a fresh project. Bits 2 and 3 of the
// first byte pick the reader: 0 a "bgad"/"gad" section (version, clip,
// gadget descriptions) read by a Container, 1 a "bfolder"/"folder" section
// read by a Folder, 2 a "bgadslideb"/"gadslideb" section (the knob's input
// capture) read by a Knob, 3 a "gad" section read by a Button bank. Then
// the node is cooked, its gadget description filled and its channels read
// and formatted.
#include <sstream>

#include "app/AP_Install.h"
#include "fuzz/FuzzProject.h"
#include "panels/chop/CHOP_ButtonPanel.h"
#include "panels/chop/CHOP_ContainerPanel.h"
#include "panels/chop/CHOP_FolderPanel.h"
#include "panels/chop/CHOP_KnobPanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool wired = (APinstallModules(), true);
    (void)wired;
    FuzzProject project;
    const ChopFuzzEntry entry(data, size);
    const int kind = (entry.flags >> 2) & 3;
    const bool binary = entry.binary() != 0;
    CHOP_Panel *node = nullptr;
    const char *name = nullptr;
    switch (kind) {
    case 0:
        node = project.makeChop<CHOP_ContainerPanel>("container", "c");
        name = binary ? "bgad" : "gad";
        break;
    case 1:
        node = project.makeChop<CHOP_FolderPanel>("folder", "f");
        name = binary ? "bfolder" : "folder";
        break;
    case 2:
        node = project.makeChop<CHOP_KnobPanel>("knob", "k");
        name = binary ? "bgadslideb" : "gadslideb";
        break;
    default:
        node = project.makeChop<CHOP_ButtonPanel>("button", "b");
        name = binary ? "bgad" : "gad";
        break;
    }
    if (!node)
        return 0;
    std::istringstream in(entry.body);
    node->loadEntry(in, entry.binary(), name,
                    (entry.flags & 2) ? -1 : (long long)entry.body.size(), "");
    OP_Context ctx(0);
    node->getCookedClip(&ctx);
    GAD_Description d;
    node->getGadgetInfo(&d, 0.0f);
    for (int i = 0; i < d.channelCount && i < 64; i++) {
        UT_String text;
        node->formatChannelValue(text, node->getChannelValue(i), i);
        node->getChannelName(i);
        node->getItemLabel(i, text);
    }
    GAD_ChannelDescList *list = node->getGadgetList();
    for (int i = 0; i < list->entries() && i < 64; i++)
        list->getDesc(i)->getLabel(1);
    return 0;
}
