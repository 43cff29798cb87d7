/*
 * Ties a player view to a panel gadget by hanging the view's feel in the panel's tree. build makes
 * and dresses the view, after which node changes, hints and layout resets are passed on to it for
 * as long as it exists. The view keeps ownership of the feel and the tree merely refers to it, so
 * the feel must leave its parent before the view is destroyed.
 */
#include "panels/GAD_ViewerItem.h"

#include "panels/GAD_ColorStack.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PlayerView.h"
#include "ui/UI_Feel.h"
#include "util/UT_Color.h"

GAD_ViewerItem::GAD_ViewerItem() = default;

GAD_ViewerItem::~GAD_ViewerItem()
{
    // The view goes before the item's feels and looks.
    detachFeel();
    myView.reset();
}

void GAD_ViewerItem::detachFeel()
{
    UI_Feel *feel = myView ? myView->getFeel() : nullptr;
    if (!feel)
        return;
    if (UI_Feel *parent = feel->getParentFeel()) {
        feel->setOpen(0);
        parent->removeChild(feel);
    }
}

UI_Feel *GAD_ViewerItem::build(GAD_ColorStack *stack, const GAD_Description *d,
                               OP_Node *node, UI_Feel *parent, int viewerHint)
{
    myView.reset(new GAD_PlayerView(node, viewerHint));
    myView->setInOwnWindow(myInOwnWindow);
    myView->redraw();
    if (stack && d) {
        float rgb[3] = {0, 0, 0};
        stack->colorFor(*d, rgb);
        myView->setBackground(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
    }
    UI_Feel *feel = myView->getFeel();
    if (!feel)
        return nullptr;
    // Its natural size is measured again in the panel's layout.
    feel->flags().set(UI_FEEL_NATURAL_VALID, 0);
    feel->setLayoutValid(0);
    if (parent)
        parent->appendChild(feel);
    GAD_Item::build(d, feel, node, nullptr, -1, nullptr);
    return feel;
}

void GAD_ViewerItem::nodeChanged(OP_Node *node, UI_Queue *queue)
{
    GAD_Item::nodeChanged(node, queue);
    // The base class hears of each change, but a redraw follows only when the item's own operator
    // changed.
    if (myView && node && node == getNode())
        myView->redraw();
}

void GAD_ViewerItem::valueHint(float value)
{
    if (myView)
        myView->setLevelOfDetail(value);
    GAD_Item::valueHint(value);
}

void GAD_ViewerItem::rangeHint(float a, float b)
{
    if (myView)
        myView->setRange(a, b);
    GAD_Item::rangeHint(a, b);
}

void GAD_ViewerItem::resetLayout()
{
    if (!myView)
        return;
    // A reset drops the colour that build took from the stack and goes back to the panel's general
    // background.
    float rgb[3] = {0, 0, 0};
    GAD_Panel::getBackgroundColor(rgb);
    myView->setBackground(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
    if (UI_Feel *feel = myView->getFeel())
        GAD_resetLayout(feel, 1);
}
