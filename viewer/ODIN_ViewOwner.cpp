#include "viewer/ODIN_ViewOwner.h"

#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "sop/SOP_Node.h"
#include "ui/UI_Event.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_CameraMenu.h"
#include "viewer/JEDI_View.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/ODIN_ViewButtonState.h"
#include "viewer/UI3D_Scene.h"

#include <memory>

void ODIN_NetworkOwner::getRecords(std::vector<ODIN_Record> &out)
{
    out.clear();
    if (!myObjects)
        return;
    OP_Context ctx(myTime);
    for (int i = 0; i < myObjects->nChildren(); i++) {
        OBJ_Node *obj = dynamic_cast<OBJ_Node *>(myObjects->getChild(i));
        if (!obj)
            continue;
        ODIN_Record r;
        r.object = obj;
        const UT_DMatrix4 &m = obj->getWorldTransform(ctx);
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                r.matrix(a, b) = float(m(a, b));
        r.detail = SOP_Node::cachedDetail(obj->getDisplayNode(myTime, 1), ctx);
        r.displayed = obj->getDisplay();
        r.picked = obj->getPicked();
        out.push_back(r);
    }
}

DM_SceneManager *ODIN_JediOwner::getSceneManager()
{
    return myView->getWorkbench();
}

void ODIN_JediOwner::getRecords(std::vector<ODIN_Record> &out)
{
    out.clear();
    for (int i = 0; i < myView->getActiveCount(); i++) {
        JEDI_ObjectHandler *h = myView->recordAt(i);
        OBJ_Node *obj = h ? dynamic_cast<OBJ_Node *>(h->node) : nullptr;
        if (!obj)
            continue;
        ODIN_Record r;
        r.object = obj;
        if (UI3D_Detail *d = h->detail()) {
            r.matrix = d->getTransform();
            r.detail = d->getDetail();
        }
        r.displayed = h->isDisplayed();
        r.picked = h->isPicked();
        out.push_back(r);
    }
}

OBJ_Node *ODIN_JediOwner::getLookThroughCamera()
{
    DM_SceneManager *scene = getSceneManager();
    if (!scene || scene->viewports().entries() == 0)
        return nullptr;
    return myView->cameraOfViewport(scene->viewports()(0));
}

void ODIN_JediOwner::refreshRecords()
{
    myView->updateHandlers();
}

void ODIN_JediOwner::saveViewToCamera()
{
    if (JEDI_CameraMenu *menu = myView->getCameraMenu())
        menu->saveView();
}

void ODINinstallStates(JEDI_View *view)
{
    DM_Workbench *scene = view ? view->getWorkbench() : nullptr;
    if (!scene)
        return;
    std::unique_ptr<ODIN_ViewOwner> owner(new ODIN_JediOwner(view));
    // The view state springs in on Space unless the view has a panel
    // state, which then springs in on P.
    std::unique_ptr<ODIN_ViewButtonState> tool(new ODIN_ViewButtonState(
        owner.get(), scene, view->hasPanel() ? 0 : UI_KEY_SPACE, "objectview", "View"));
    tool->adoptViewOwner(std::move(owner));
    view->setViewState(std::move(tool));
}

std::unique_ptr<DM_State> ODINnewPanelState(JEDI_View *view)
{
    DM_Workbench *scene = view ? view->getWorkbench() : nullptr;
    auto *tool = view ? dynamic_cast<ODIN_ViewButtonState *>(view->getViewState()) : nullptr;
    if (!scene || !tool || !view->hasPanel())
        return nullptr;
    std::unique_ptr<ODIN_PanelState> panel(new ODIN_PanelState(tool->getViewOwner(), scene));
    // A state made after the viewer was named keeps sending its name.
    panel->setViewerId(view->getViewerId());
    panel->setViewerNode(view->getViewerNode());
    return panel;
}
