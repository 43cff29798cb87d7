// The gadget of a viewer panel operator: the feel of a live 3D view
// (GAD_PlayerView) in the panel. Changes of its operator redraw the view;
// the panel's value and range hints become the view's level-of-detail
// factor and range.
#pragma once

#include "panels/GAD_Item.h"

#include <memory>

class GAD_ColorStack;
class GAD_PlayerView;
struct GAD_Description;

class GAD_ViewerItem : public GAD_Item
{
public:
    GAD_ViewerItem();
    ~GAD_ViewerItem() override;
    const char *className() const override { return "GAD_ViewerItem"; }

    // Makes the view for node with the panel's viewer hint, redraws it,
    // gives it the description's colour, appends its feel to parent and
    // answers that feel (null when no view could be made).
    UI_Feel *build(GAD_ColorStack *stack, const GAD_Description *d,
                   OP_Node *node, UI_Feel *parent, int viewerHint);

    // 1 when the item is built in its viewer operator's own window (see
    // GAD_PlayerView::setInOwnWindow); set before build.
    void setInOwnWindow(int on) { myInOwnWindow = on; }

    void nodeChanged(OP_Node *node, UI_Queue *queue) override;
    void valueHint(float value) override;
    void rangeHint(float a, float b) override;
    void resetLayout() override;

    GAD_PlayerView *getPlayerView() const { return myView.get(); }
    // Takes the view's feel out of the panel's tree (the view owns it).
    void detachFeel();

private:
    std::unique_ptr<GAD_PlayerView> myView;
    int myInOwnWindow = 0;
};
