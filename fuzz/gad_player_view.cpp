// The gadget viewer of a viewer panel operator driven by everything a synth
// can hand it: the operator's display parameters from the input (display
// mode, levels of detail, normal scale, wire width, toggles, off screen and
// its alpha, frame cache, camera name), objects of every type for it to
// look at, the panel's value and range hints, the process-wide level of
// detail, the enabling of the view's gadgets by a path from the input and
// snapshot sizes from the input. The view is made over "/obj" as the
// player makes it and redrawn over several frames, headless.
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"
#include "fuzz/FuzzViewSession.h"
#include "op/OP_ViewerSettings.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_PlayerView.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "util/UT_String.h"

namespace {

FuzzViewSession *theView = nullptr;
FuzzSession *theSession = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    theView = new FuzzViewSession(4096);
    theSession = theView->session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    OP_Network *objects = theSession->director->getManager(OP_MANAGER_OBJECTS);
    std::vector<std::string> names;
    const int count = in.byte() % 6;
    for (int i = 0; i < count; i++) {
        OP_Node *o = theView->makeObject(in);
        if (!o)
            continue;
        names.push_back(o->getName().buffer());
        o->setFlag('d', in.byte() & 1);
        o->setFloat("t", in.number(), in.byte() % 3, 0);
        o->setFloat("s", in.number(), in.byte() % 3, 0);
        o->setInt("res", in.integer(), in.byte() & 1, 0);
    }

    auto *chop = theSession->makeChop<CHOP_Viewer>("viewer", "viewer1");
    if (chop) {
        const uint8_t pick = in.byte();
        const std::string camera = (pick & 1) && !names.empty()
                                       ? names[pick % names.size()]
                                       : in.text(12);
        chop->setString(UT_String(camera.c_str()), "camera", 0, 0);
        for (const char *toggle : {"smooth", "transparency", "backface", "camratio",
                                   "swapbuffers", "offscreen", "offscreenalpha"})
            chop->setInt(toggle, in.byte() & 1, 0, 0);
        chop->setInt("displaymode", int(int8_t(in.byte())), 0, 0);
        chop->setInt("framecache", in.integer(), 0, 0);
        chop->setInt("offscreenres", in.integer(), 0, 0);
        chop->setInt("offscreenres", in.integer(), 1, 0);
        chop->setFloat("lod", in.number(), 0, 0);
        chop->setFloat("wirewidth", in.number(), 0, 0);
        chop->setFloat("scalenormal", in.number(), 0, 0);

        GAD_PlayerView view(chop, in.byte() % 3);
        view.setLevelOfDetail(in.number());
        view.setRange(in.number(), in.number());
        for (int frame = 0; frame < 3; frame++) {
            if (CH_Manager *ch = CHgetManager())
                ch->setEvaluateTime(float(frame) * 0.5f);
            // The off-screen switch may change between redraws: the view
            // is made again.
            if (in.byte() & 1)
                chop->setInt("offscreen", in.byte() & 1, 0, 0);
            view.redraw();
            theView->pump();
        }
        OP_ViewerSettings settings;
        chop->fillViewerSettings(&settings);
        view.applyViewSettings(settings);
        const std::string path = in.text(16);
        view.setGadgetsEnabled(in.byte() & 1, (in.byte() & 1) ? path.c_str() : nullptr);
        // No render context: nothing is drawn, read or written.
        view.snap(nullptr, in.integer(), in.integer());
        view.setLevelOfDetail(1.0f);
    }
    theSession->clearChannels();
    objects->destroyAllChildren();
    theSession->clearErrors();
    return 0;
}
