// Viewer panel operators whose parameters come from the input, as a synth's
// project may set them (camera names, resolutions, frame caches, levels of
// detail, any number), beside objects of every type whose resolutions and
// transforms come from the input too. Their layouts and view records are
// asked for over several frames, the camera menu is built, and a panel of
// them is built headless in a host. The project, UI manager and queue are
// made once per run.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"
#include "fuzz/FuzzViewSession.h"
#include "op/OP_ViewerSettings.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

namespace {

FuzzViewSession *theView = nullptr;
FuzzSession *theSession = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    theView = new FuzzViewSession(256);
    theSession = theView->session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    OP_Network *objects = theSession->director->getManager(OP_MANAGER_OBJECTS);
    std::vector<std::string> objectNames;
    const int objectCount = in.byte() % 10;
    for (int i = 0; i < objectCount; i++)
    {
        const char *type = theFuzzObjectTypes[in.byte() % 8];
        const std::string name = "cam" + std::to_string(in.byte());
        OP_Node *o = objects->createNode(type, name.c_str());
        if (!o)
            continue;
        objectNames.push_back(o->getName().buffer());
        o->setInt("res", in.integer(), 0, 0);
        o->setInt("res", in.integer(), 1, 0);
        o->setFloat("s", in.number(), 0, 0);
        o->setFloat("t", in.number(), 1, 0);
    }
    std::vector<CHOP_Viewer *> viewers;
    const int viewerCount = 1 + in.byte() % 4;
    for (int i = 0; i < viewerCount; i++)
    {
        auto *v = theSession->makeChop<CHOP_Viewer>(
            "viewer", ("viewer" + std::to_string(i)).c_str());
        if (!v)
            break;
        const uint8_t pick = in.byte();
        const std::string camera =
            (pick & 1) && !objectNames.empty()
                ? objectNames[pick % objectNames.size()]
                : in.text(12);
        v->setString(UT_String(camera.c_str()), "camera", 0, 0);
        for (const char *toggle : {"hidecursor", "smooth", "transparency",
                                   "backface", "camratio", "swapbuffers",
                                   "offscreenalpha"})
            v->setInt(toggle, in.byte() & 1, 0, 0);
        v->setInt("displaymode", int(int8_t(in.byte())), 0, 0);
        v->setInt("framecache", in.integer(), 0, 0);
        v->setInt("offscreenres", in.integer(), 0, 0);
        v->setInt("offscreenres", in.integer(), 1, 0);
        v->setFloat("lod", in.number(), 0, 0);
        v->setFloat("wirewidth", in.number(), 0, 0);
        v->setFloat("scalenormal", in.number(), 0, 0);
        v->setFloat("size", in.number(), 0, 0);
        v->setFloat("size", in.number(), 1, 0);
        v->setInt("offscreen", in.byte() & 1, 0, 0);
        if (!viewers.empty())
            viewers[in.byte() % viewers.size()]->setInput(in.byte() % 4, v);
        viewers.push_back(v);
    }
    for (int frame = 0; frame < 3; frame++)
    {
        const float t = float(frame) * 0.5f;
        OP_Context ctx(t);
        for (CHOP_Viewer *v : viewers)
        {
            GAD_Description d;
            v->getGadgetInfo(&d, t);
            OP_ViewerSettings s;
            v->fillViewerSettings(&s);
            v->getCookedClip(&ctx);
        }
    }
    PRM_Name items[40];
    CHOPbuildViewerCameraMenu(nullptr, items, 39, 0, 0);
    if (!viewers.empty())
    {
        UI_Feel host(nullptr, 100 + in.byte(), 80 + in.byte());
        auto panel = GAD_Panel::openInHost(viewers[0], &host);
        theView->queue->processEvents(0);
        panel->fitToHost();
        panel->setOpen(0, -1, -1);
        theView->queue->processEvents(0);
    }
    theSession->clearChannels();
    objects->destroyAllChildren();
    theSession->clearErrors();
    return 0;
}
