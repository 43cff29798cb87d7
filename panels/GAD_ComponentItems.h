// The component gadgets of the per-channel panel operators: banks of
// buttons, menus, sliders and knobs, one widget per channel laid out in the
// panel's grid, each bound to its channel through a child item.
#pragma once

#include "panels/GAD_Item.h"

class GAD_ImageLook;
class GAD_Panel;

// The movie chooser: one picture button per channel, showing the frame
// at the channel's icon time of its movie, darkened and outlined in green
// while on.
class GAD_MovieItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_MovieItem"; }
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);
};

class GAD_ButtonItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_ButtonItem"; }
    // Builds one button per channel into parent; the last widget built,
    // or the grid's cell parent when there are no channels.
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);

    // The Look menu's "Custom Images".
    static constexpr int CUSTOM_LOOK = 15;
    // The standard look of a Look menu index (beyond the menu and for
    // custom pictures: push).
    static int lookTypeFor(int look);
    // The widget's button type for a channel's button behaviour.
    static int buttonTypeFor(int channelType);

private:
    // A picture look of the button's shared settings, kept by the item.
    GAD_ImageLook *makePicture(const GAD_Description &d, const char *label);
};

// One menu button per channel whose pop-up is built from the menu items.
class GAD_MenuItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_MenuItem"; }
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);
};

// One labelled slider per channel, bound to a value kept in the channel's
// range; its bar and thumb are pictures or the default ruler and thumb.
class GAD_SliderItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_SliderItem"; }
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);
    // The captions' font follows the panel's new scale.
    void panelScaled(const GAD_PanelFeel *area) override;
};

// One labelled knob per channel, bound to a value kept in the channel's
// range.
class GAD_KnobItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_KnobItem"; }
    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);
    // The knob style of the Look menu (Knob, Wheel, Custom Images) for a
    // direction (0 horizontal).
    static int knobStyleFor(int look, int direction);
};

// The title of a component: its text, justified by the title position, in
// a container of its own beside the component. It binds no value.
class GAD_TitleItem : public GAD_Item
{
public:
    const char *className() const override { return "GAD_TitleItem"; }
};

// The widget layout of a slider or knob direction (0 horizontal): centred,
// in a row or a column.
int GADvalueGadgetLayout(int direction);
// The fractions of its row a horizontal slider gives its value field and
// its label, from the operator's value and label lengths (unchanged for an
// upright slider).
void GADsliderRowShares(int horizontal, float &value, float &label);
