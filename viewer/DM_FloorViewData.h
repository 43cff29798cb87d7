// The viewer of the player's panes: a view data on a workbench scene that
// reads "DirectManip015/DM_FloorViewData.ui" (the viewport area, the view
// toolbar and the memories), hands that dialog's construction-plane
// toggle "cplane.val" to the workbench and puts the display-options
// button among the display options' tools when they have a tool bar.
#pragma once

#include "viewer/DM_ViewData.h"

class DM_FloorViewData : public DM_ViewData {
public:
    DM_FloorViewData(DM_SceneManager *sm, DM_State *viewTool, UI_Value *lock,
                     UI_Value *status);
    // Empty: the pane hands its workbench over with useSceneManager and
    // then calls setupLate.
    DM_FloorViewData(UI_Value *lock, UI_Value *status);
    const char *className() const override { return "DM_FloorViewData"; }

    void bindViewButtons(DM_State *viewTool) override;
    const char *getUIFileName() const override
    {
        return "DirectManip015/DM_FloorViewData.ui";
    }
    void finishInit() override { attachOptionsButton(); }
    void useSceneManager(DM_SceneManager *sm) { setSceneManager(sm); }
    void attachOptionsButton();
};
