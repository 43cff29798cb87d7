#include "viewer/DM_FloorViewData.h"

#include "ui/UI_Feel.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_Workbench.h"

DM_FloorViewData::DM_FloorViewData(DM_SceneManager *sm, DM_State *viewTool,
                                   UI_Value *lock, UI_Value *status)
    : DM_ViewData(lock, status)
{
    setup(sm, viewTool);
}

DM_FloorViewData::DM_FloorViewData(UI_Value *lock, UI_Value *status)
    : DM_ViewData(lock, status)
{
}

void DM_FloorViewData::bindViewButtons(DM_State *viewTool)
{
    DM_ViewData::bindViewButtons(viewTool);
    if (DM_Workbench *wb = dynamic_cast<DM_Workbench *>(getSceneManager()))
        wb->setPlaneToggle(getValueSymbol("cplane.val", 1));
}

void DM_FloorViewData::attachOptionsButton()
{
    UI_Feel *button = dynamic_cast<UI_Feel *>(getObjectSymbol("dispopts.but"));
    DM_DisplayOption *display = getDisplayOption();
    UI_Feel *tools = display ? dynamic_cast<UI_Feel *>(
                                   display->getObjectSymbol("flags.tools"))
                             : nullptr;
    if (!button || !tools)
        return;
    if (UI_Feel *p = button->getParentFeel())
        p->removeChild(button);
    tools->appendChild(button);
    tools->moveChildToLast(button);
}
