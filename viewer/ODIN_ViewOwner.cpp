#include "viewer/ODIN_ViewOwner.h"

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Vector3.h"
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

#include <algorithm>
#include <memory>

int ODINgetPickedBounds(ODIN_ViewOwner &owner, UT_BoundingBox &box)
{
    std::vector<ODIN_Record> records;
    owner.getRecords(records);
    int used = 0;
    for (const ODIN_Record &r : records) {
        if (!r.object || !r.detail || !r.picked)
            continue;
        UT_BoundingBox local;
        if (!r.detail->getBBox(&local))
            continue;
        UT_BoundingBox world;
        local.transform(r.matrix, world);
        if (used++ == 0)
            box = world;
        else
            box.enlargeBounds(world);
    }
    if (!used)
        box = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
    return used;
}

float ODINgetPickedRadius(ODIN_ViewOwner &owner, const UT_Vector3 &centre)
{
    std::vector<ODIN_Record> records;
    owner.getRecords(records);
    float radius = 0;
    for (const ODIN_Record &r : records) {
        UT_BoundingBox local;
        if (!r.object || !r.detail || !r.picked || !r.detail->getBBox(&local))
            continue;
        // The corners themselves are carried, not the box around them: a
        // turned box reaches no farther than its own corners.
        for (int corner = 0; corner < 8; corner++) {
            const UT_Vector3 p((corner & 1) ? local.xmax : local.xmin,
                               (corner & 2) ? local.ymax : local.ymin,
                               (corner & 4) ? local.zmax : local.zmin);
            radius = std::max(radius, float((p * r.matrix - centre).length()));
        }
    }
    return radius;
}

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
