// Hands arbitrary words to the viewtransform command of a viewer pane:
// the version, the transform words (any count, of letters, digits and
// number signs only, so that no other command runs) and the views they go
// to, then draws nothing but asks the view for its matrices, so that a
// transform read from bad words shows up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "cmd/CMD_Manager.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Queue.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_Viewport.h"
#include "viewer/OP3D_View.h"

namespace {

struct Viewer {
    UI_Queue queue{256};
    std::unique_ptr<OP_RootNetwork> root;
    std::unique_ptr<OP3D_View> view;
    Viewer()
    {
        UI_Object::setGlobals(nullptr, &queue, nullptr);
        DMinstall();
        root.reset(new OP_RootNetwork("root", 0));
        OPsetRootNetwork(root.get());
        view.reset(new OP3D_View(nullptr, "v", "Viewer", 0, nullptr, 0, 0, nullptr));
    }
};

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Viewer *theViewer = new Viewer();
    if (size < 1)
        return 0;
    std::string words;
    for (size_t i = 1; i < size; i++) {
        const char c = char(data[i]);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                          c == '.' || c == '-' || c == '+' || c == ' ';
        words += keep ? c : ' ';
    }
    std::string line = "viewtransform";
    switch (data[0] % 3) {
    case 0: line += " -v 2 " + words + " v.persp1"; break;
    case 1: line += " -v 1 " + words + " v.top1 v:mem"; break;
    default: line += " v.persp1 " + words; break;
    }
    std::ostringstream out;
    theViewer->root->getCommandManager()->execute(line.c_str(), 0, &out, &out, 1);
    if (DM_ViewData *vd = theViewer->view->getViewData())
        if (DM_Viewport *vp = vd->findViewport("persp1")) {
            vp->getViewState().updateInverse();
            vp->getViewState().computeProjection(64, 48);
        }
    for (int i = 0; i < 4; i++)
        theViewer->queue.deliverPass();
    return 0;
}
