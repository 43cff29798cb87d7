// The object editor's view over a project whose objects come from the
// input, as a synth's project may hold them: objects of every type with
// transforms, display flags, visible and light masks, dimmers, colours,
// instance names, resolutions and clipping planes from the input. A view is
// made over "/obj" as the player makes it, looks through one of the
// cameras, shows objects and operators, turns world view on and off, saves
// its view into a camera and follows the project over several frames while
// objects are deleted under it; its records are updated headless.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/AP_Install.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzProject.h"
#include "fuzz/FuzzViewSession.h"
#include "obj/OBJ_Node.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_String.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_CameraMenu.h"
#include "viewer/JEDI_View.h"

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
    std::vector<OBJ_Node *> made;
    const int count = in.byte() % 8;
    for (int i = 0; i < count; i++) {
        auto *o = dynamic_cast<OBJ_Node *>(theView->makeObject(in));
        if (!o)
            continue;
        made.push_back(o);
        if (in.byte() & 1)
            if (OP_Node *sop = o->createNode("box", "box1"))
                sop->setFlag('d', 1);
        o->setFlag('d', in.byte() & 1);
        for (int c = 0; c < 3; c++) {
            o->setFloat("t", in.number(), c, 0);
            o->setFloat("r", in.number(), c, 0);
            o->setFloat("s", in.number(), c, 0);
        }
        o->setString(UT_String(in.text(24).c_str()), "visiblemask", 0, 0);
        o->setString(UT_String(in.text(24).c_str()), "lightmask", 0, 0);
        o->setString(UT_String(in.text(24).c_str()), "instance", 0, 0);
        o->setFloat("dimmer", in.number(), 0, 0);
        o->setFloat("c", in.number(), 0, 0);
        o->setInt("res", in.integer(), 0, 0);
        o->setInt("res", in.integer(), 1, 0);
        o->setFloat("near", in.number(), 0, 0);
        o->setFloat("far", in.number(), 0, 0);
        o->setFloat("winroll", in.number(), 0, 0);
        o->setFloat("drawpriority", in.number(), 0, 0);
    }
    {
        UI_Value time(0.0f);
        JEDI_View view(objects, "gadview", "Gadget Viewer", nullptr, 0, 0, 0, 0,
                       0, 0, nullptr, nullptr, 1, 1, 0, 0, 1, nullptr);
        view.useTimeValue(&time);
        view.setAlwaysUpdate(1);
        theView->pump();
        DM_Viewport *vp = view.getWorkbench()->getActive();
        for (int step = 0; step < 6 && in.size; step++) {
            OBJ_Node *o = made.empty() ? nullptr : made[in.byte() % made.size()];
            switch (in.byte() % 8) {
            case 0:
                view.lookThrough(o, vp);
                break;
            case 1:
                view.showNode(o, o && o->nChildren() ? o->getChild(0) : nullptr);
                break;
            case 2:
                view.showNode(objects, nullptr);
                break;
            case 3:
                view.worldViewValue().setValue(in.byte() & 1);
                view.worldViewValue().changed(nullptr, 1);
                break;
            case 4:
                view.sopModeValue().setValue(int(in.byte() % 4));
                view.sopModeValue().changed(nullptr, 1);
                break;
            case 5: {
                JEDI_CameraMenu *menu = view.getCameraMenu();
                menu->setParm("keyframes", in.byte() & 1);
                menu->setParm("channels", in.byte() & 1);
                menu->setParm("psource", int(in.byte() % 5));
                menu->saveViewToCamera(vp, o);
                break;
            }
            case 6:
                if (o) {
                    objects->destroyNode(o);
                    made.erase(std::find(made.begin(), made.end(), o));
                }
                break;
            default:
                view.modelModeValue().setValue(in.byte() & 1);
                view.modelModeValue().changed(nullptr, 1);
                break;
            }
            time.setValue(float(step) * 0.25f);
            time.changed(nullptr, 1);
            theView->pump();
        }
        view.useTimeValue(nullptr);
    }
    theView->pump();
    objects->destroyAllChildren();
    theSession->clearErrors();
    return 0;
}
