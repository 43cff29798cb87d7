#include "panels/GAD_ComponentItems.h"

#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_Description.h"
#include "panels/GAD_PanelValues.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PanelLooks.h"
#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "si/SI_Knob.h"
#include "si/SI_Slider.h"
#include "si/SI_Look.h"
#include "si/SI_MenuButton.h"
#include "ui/UI_Button.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Slider.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Text.h"
#include "util/UT_PatternList.h"

#include <functional>
#include <memory>

namespace {

// The nominal length of a slider or knob along its direction, UI units.
const float theSliderLength = 3.0f;
// The point size of a slider's caption, before the panel's scale.
const float theSliderFontPoints = 10.0f;
// The largest share of a row the label or the value field may take.
const float theMostShare = 0.9f;
// The text margins of a panel button's label, pixels across and down.
const float theButtonMarginX = 3.0f;
const float theButtonMarginY = 0.2f;

// A slider's caption is in the panels' small screen font, scaled by the
// panel (a shared look keeps its own).
void setCaptionFont(SI_Slider *slider, const GAD_PanelFeel *area)
{
    UI_Look *caption = slider ? slider->getCaption() : nullptr;
    if (auto *text = dynamic_cast<UI_Text *>(caption))
        if (!SIisSharedLook(caption))
            if (RE_OGLFont *font = GADpanelScreenFont(area, theSliderFontPoints))
                text->setFont(font);
}

// What a per-channel gadget makes for channel i: its widget and the value
// the widget is bound to (owned by the child item), and the display record.
struct GAD_Widget
{
    UI_Feel *feel = nullptr;
    UI_Value *value = nullptr;
    std::unique_ptr<GAD_ValueDisplay> display;
    // The widget's layout flags once it is bound (-1: as the binding left
    // them).
    int layout = -1;
};

// The build loop the per-channel gadgets share: the panel's grid of the
// channels, a row container opened as each row fills, one widget per
// channel sized to its cell and bound to channel i.
UI_Feel *buildPerChannel(
    GAD_Item &item, GAD_Panel &panel, const GAD_Description &d,
    OP_Node *node, UI_Feel *parent,
    const std::function<GAD_Widget(int, const char *)> &make)
{
    const int n = d.channelCount;
    GAD_Description g;
    GAD_Grid grid;
    panel.splitGrid(n, node, parent, d, g, grid);
    UI_Feel *last = grid.cellParent;
    const int ppu = GADpixelsPerUnit();
    // The first step opens the first row: the grid starts on its last
    // column.
    int column = grid.lastColumn;
    for (int i = 0; i < n; i++)
    {
        GAD_ChannelDesc *desc = d.channels ? d.channels->getDesc(i) : nullptr;
        const std::string label = desc ? desc->getLabel(1) : std::string();
        panel.nextGridRow(column, node, grid, g);
        GAD_Widget w = make(i, label.c_str());
        if (!w.feel || !grid.cellParent)
            break;
        const int col = grid.columns > 0 ? i % grid.columns : 0;
        const int row = grid.columns > 0 ? i / grid.columns : 0;
        const int pw = col < (int)grid.widths.size() ? grid.widths[(size_t)col] : 0;
        const int ph = row < (int)grid.heights.size() ? grid.heights[(size_t)row]
                                                       : 0;
        grid.cellParent->appendChild(w.feel);
        GAD_Item *child =
            item.addChild(&d, w.feel, node, w.value, i, std::move(w.display));
        child->setOwnsValue(1);
        // The binding lays the widget out as the whole component: it takes
        // its cell of the grid instead, stretching within it. It measures
        // as its cell, not as its label: the cells fill the component
        // exactly, and a label wider than its cell cannot push the row
        // (and every gadget beside it) out of the panel.
        if (pw > 0 && ph > 0)
        {
            const float cw = GADpixelsToUnits(float(pw), ppu);
            const float ch = GADpixelsToUnits(float(ph), ppu);
            w.feel->setSize(cw, ch);
            w.feel->setLeastSize(cw, ch);
        }
        w.feel->setStretch(1, 1);
        if (w.layout >= 0)
            w.feel->setLayoutType(w.layout);
        last = w.feel;
    }
    return last;
}

} // namespace

int GAD_ButtonItem::lookTypeFor(int look)
{
    static const int theLookTypes[] = {20, 19, 21, 22, 30, 31, 32, 50,
                                       51, 52, 53, 54, 55, 56, 57};
    // The custom look draws pictures; its label look is the push look.
    if (look >= 0 && look < int(sizeof(theLookTypes) / sizeof(theLookTypes[0])))
        return theLookTypes[look];
    return SI_LOOK_BUTTON_LABEL;
}

int GAD_ButtonItem::buttonTypeFor(int channelType)
{
    switch (channelType)
    {
    case 1:
        return UI_BUTTON_TOGGLE;
    case 2:
        return UI_BUTTON_SET;
    default:
        return UI_BUTTON_MOMENTARY;
    }
}

GAD_ImageLook *GAD_ButtonItem::makePicture(const GAD_Description &d,
                                           const char *label)
{
    const GAD_ButtonInfo &b = d.button;
    auto *look = new GAD_ImageLook();
    adoptLook(std::unique_ptr<UI_Look>(look));
    look->setAspect(b.keepAspect);
    look->setLayout(b.labelPlacement);
    look->setSplit(b.labelProportion);
    look->setLabelColor(b.labelOpaque, b.labelColor);
    look->setDarkOn((b.focusType & 2) != 0);
    look->setOutline((b.focusType & 1) != 0, b.focusColor);
    // On a transparent panel the picture's alpha lets the panel through.
    look->setBlend(d.transparent);
    look->setLabelText(label);
    return look;
}

// The file of button i from a picture's pattern of names (one name per
// button, used cyclically).
static std::string pictureFile(UT_PatternList &names, int i)
{
    const int n = names.getCount();
    const char *name = n > 0 ? names.getName(i % n) : nullptr;
    return name ? name : "";
}

UI_Feel *GAD_ButtonItem::build(GAD_Panel &panel, const GAD_Description &d,
                               OP_Node *node, UI_Feel *parent)
{
    GAD_Item::build(&d, nullptr, node, nullptr, -1, nullptr);
    const bool custom = d.button.look == CUSTOM_LOOK;
    const int lookType = lookTypeFor(d.button.look);
    UT_PatternList onFiles(16), offFiles(16);
    if (d.button.onImage.source == 1)
        onFiles.expand(d.button.onImage.file.c_str(), nullptr);
    if (d.button.offImage.source == 1)
        offFiles.expand(d.button.offImage.file.c_str(), nullptr);
    return buildPerChannel(
        *this, panel, d, node, parent, [&](int i, const char *label) {
            GAD_ChannelDesc *desc = d.channels ? d.channels->getDesc(i) : nullptr;
            const int type = buttonTypeFor(desc ? desc->buttonType : 0);
            GAD_Widget w;
            SI_Button *b;
            if (custom) {
                const GAD_ImageInfo &on = d.button.onImage;
                const GAD_ImageInfo &off = d.button.offImage;
                GAD_ImageLook *onLook = makePicture(d, label);
                GAD_ImageLook *offLook = makePicture(d, label);
                if (on.source == 1)
                    onLook->setImage(pictureFile(onFiles, i).c_str(),
                                     on.untrusted);
                else if (on.source == 2)
                    onLook->setCop(on.network.c_str(), on.node.c_str(), i + 1,
                                   on.untrusted);
                if (off.source == 1)
                    offLook->setImage(pictureFile(offFiles, i).c_str(),
                                      off.untrusted);
                else if (off.source == 3)
                    offLook->copyFrom(onLook, d.button.dimmer);
                else if (off.source == 2)
                    offLook->setCop(off.network.c_str(), off.node.c_str(), i + 1,
                                    off.untrusted);
                b = new SI_Button(offLook, onLook, type, lookType, -1.0f, -1.0f);
                // A picture of a COP that changes draws its button again.
                onLook->setFeel(b);
                offLook->setFeel(b);
            } else {
                // The label's margins are a few pixels: as UI units
                // (3.0 across is some 200 pixels) they leave the text no
                // room in its cell and it breaks after every letter.
                const float ppu = float(GADpixelsPerUnit());
                b = new SI_Button(label, type, lookType,
                                  theButtonMarginX / ppu,
                                  theButtonMarginY / ppu);
            }
            // The feel's flag bit 4 is "armed", which draws a button
            // pressed: a new button leaves it clear.
            b->setStretch(1, 1);
            w.feel = b;
            w.value = new UI_Value(0.0f);
            b->setValue(w.value);
            return w;
        });
}

UI_Feel *GAD_MovieItem::build(GAD_Panel &panel, const GAD_Description &d,
                              OP_Node *node, UI_Feel *parent)
{
    GAD_Item::build(&d, nullptr, node, nullptr, -1, nullptr);
    static const float green[3] = {0.0f, 1.0f, 0.0f};
    // Movies a synth named are read as its content.
    CHOP_Panel *chop = CHOP_Panel::cast(node);
    const int untrusted =
        !chop || chop->getFirstPanelParm() < 0 ||
        CHOPisParmUntrusted(*chop, chop->getFirstPanelParm() + CHOP_PANEL_TITLE);
    return buildPerChannel(
        *this, panel, d, node, parent, [&](int i, const char *label) {
            GAD_ChannelDesc *desc = d.channels ? d.channels->getDesc(i) : nullptr;
            auto *look = new GAD_ImageLook();
            adoptLook(std::unique_ptr<UI_Look>(look));
            look->setLabelText(label);
            look->setDarkOn(1);
            look->setOutline(1, green);
            if (desc && !desc->moviePath.empty())
                look->setMovieFrame(desc->moviePath.c_str(), desc->movieIconTime,
                                    untrusted);
            GAD_Widget w;
            auto *b = new SI_Button(look, look, 3,
                                    GAD_ButtonItem::lookTypeFor(-1), -1.0f, -1.0f);
            // The feel's flag bit 4 is "armed", which draws a button
            // pressed: a new button leaves it clear.
            b->setStretch(1, 1);
            w.feel = b;
            w.value = new UI_Value(0.0f);
            b->setValue(w.value);
            look->setFeel(b);
            look->setHighlight(w.value);
            return w;
        });
}

UI_Feel *GAD_MenuItem::build(GAD_Panel &panel, const GAD_Description &d,
                             OP_Node *node, UI_Feel *parent)
{
    GAD_Item::build(&d, nullptr, node, nullptr, -1, nullptr);
    return buildPerChannel(
        *this, panel, d, node, parent, [&](int, const char *label) {
            GAD_Widget w;
            // The pop-up is built from the value: one entry per item, each
            // putting its index into the channel's value.
            auto *value = new GAD_PatternMenuValue(d.menu.items.c_str());
            // The label alone is shown as it is; the item text follows the
            // value (see GAD_Item::updateDisplay).
            UI_Look *look = nullptr;
            if (d.menu.format == 0)
                if (const int type = GADdisplayLookType(d.menu.look); type >= 0)
                {
                    look = SIgetLook(type, label);
                    if (look && !SIisSharedLook(look))
                        adoptLook(std::unique_ptr<UI_Look>(look));
                }
            auto *b = new SI_MenuButton(nullptr, value, 51);
            if (look)
                b->setLook(look);
            b->setStretch(1, 1);
            b->setValue(value);
            w.feel = b;
            w.value = value;
            // The button shows the label, the item, or both.
            w.display.reset(new GAD_ValueDisplay);
            w.display->format = d.menu.look;
            w.display->mode = d.menu.format;
            w.display->prefix = label;
            return w;
        });
}

int GADvalueGadgetLayout(int direction)
{
    return UI_LAYOUT_CENTER |
           (direction == 0 ? UI_LAYOUT_HORIZONTAL : UI_LAYOUT_VERTICAL);
}

namespace {

UT_Color rgbColor(const float c[3])
{
    return UT_Color(UT_Color::RGB, c[0], c[1], c[2]);
}

// The panel colour behind a value gadget: a plain box, none on a
// transparent panel. The caller owns it.
UI_Look *panelBackground(GAD_Panel &panel, const GAD_Description &d)
{
    if (d.transparent)
        return nullptr;
    float rgb[3] = {d.bgColor[0], d.bgColor[1], d.bgColor[2]};
    panel.getColorStack().colorFor(d, rgb);
    UI_Look *look = new UI_Rectangle(rgbColor(rgb));
    look->setBorderStyle(0);
    return look;
}

// A picture of a value gadget's bar or thumb: a disk file (1) or a
// composite operator's first image (2), drawn by its alpha over what lies
// beneath when blend is set; null otherwise.
GAD_ImageLook *valuePicture(GAD_Item &item, const GAD_ImageInfo &info,
                            int blend)
{
    if (info.source != 1 && info.source != 2)
        return nullptr;
    auto *look = new GAD_ImageLook();
    item.adoptLook(std::unique_ptr<UI_Look>(look));
    look->setBlend(blend);
    if (info.source == 1)
        look->setImage(info.file.c_str(), info.untrusted);
    else
        look->setCop(info.network.c_str(), info.node.c_str(), 1, info.untrusted);
    return look;
}

float detentValue(void *range, float v)
{
    return static_cast<GAD_SliderRange *>(range)->applyDetent(v);
}

float detentPosition(void *range, float v)
{
    return static_cast<GAD_SliderRange *>(range)->removeDetent(v);
}

// A channel of a value gadget: its description, its range (null without
// a description), the range's ends and a new value kept in the range. The
// range is the item's copy of the description's: the node's own goes with
// the node, and a change may still wait in the queue for the value and the
// widget then.
struct RangedChannel
{
    RangedChannel(GAD_Item &item, const GAD_Description &d, int i)
    {
        desc = d.channels ? d.channels->getDesc(i) : nullptr;
        range = desc ? item.adoptRange(std::make_unique<GAD_SliderRange>(desc->range))
                     : nullptr;
        min = range ? range->min : 0.0f;
        max = range ? range->max : 1.0f;
        value = new GAD_SliderValue(range);
    }
    // The value field takes numbers only and shows them in the channel's
    // width and decimals.
    void showIn(UI_InputField *field) const
    {
        if (field)
            field->setFieldType(1);
        if (!desc)
            return;
        value->setDecimals(desc->decimal);
        if (field)
        {
            field->digits = desc->width;
            field->decimals = desc->decimal;
        }
    }
    GAD_ChannelDesc *desc;
    GAD_SliderRange *range;
    float min, max;
    GAD_SliderValue *value;
};

} // namespace

void GADsliderRowShares(int horizontal, float &value, float &label)
{
    // Across a row the widget shares its width by fractions, and fractions
    // that reach 0.97 together leave no room for the bar. The operator's
    // label and value lengths are lengths along the slider's nominal
    // length: the defaults (1 and 0.9) give a third of the row to the
    // label, not all of it.
    if (!horizontal)
        return;
    auto share = [](float length) {
        const float f = length / theSliderLength;
        return f < 0 ? 0.0f : f > theMostShare ? theMostShare : f;
    };
    value = share(value);
    label = share(label);
}

UI_Feel *GAD_SliderItem::build(GAD_Panel &panel, const GAD_Description &d,
                               OP_Node *node, UI_Feel *parent)
{
    GAD_Item::build(&d, nullptr, node, nullptr, -1, nullptr);
    const GAD_SliderInfo &s = d.slider;
    const int horizontal = s.direction == 0;
    // The bar and the thumb are shared by every channel's slider.
    UI_Look *bar = valuePicture(*this, s.baseImage, 0);
    if (!bar)
    {
        auto *ruler = new GAD_SliderLook(horizontal);
        ruler->setRulerColor(s.rulerColor[0], s.rulerColor[1], s.rulerColor[2]);
        ruler->setBackground(rgbColor(s.backColor));
        bar = adoptLook(std::unique_ptr<UI_Look>(ruler));
    }
    UI_Look *thumb = valuePicture(*this, s.thumbImage, s.thumbAlpha);
    if (!thumb)
    {
        auto *striped = new GAD_SliderThumbLook(horizontal);
        striped->setStripeColor(s.stripeColor[0], s.stripeColor[1],
                                s.stripeColor[2]);
        striped->setBackground(rgbColor(s.rulerColor));
        thumb = adoptLook(std::unique_ptr<UI_Look>(striped));
    }
    const int layout = GADvalueGadgetLayout(s.direction);
    float valueShare = s.valueLength, labelShare = s.labelLength;
    GADsliderRowShares(horizontal, valueShare, labelShare);
    return buildPerChannel(
        *this, panel, d, node, parent, [&](int i, const char *label) {
            RangedChannel c(*this, d, i);
            GAD_Widget w;
            w.value = c.value;
            auto *slider = new SI_Slider(label, bar, nullptr, theSliderLength,
                                         c.min, c.max, layout, valueShare,
                                         labelShare);
            GAD_SliderRange *range = c.range;
            if (UI_Slider *part = slider->getSlider())
            {
                if (range)
                    part->setTransform(detentValue, detentPosition, range);
                part->thumbLook = thumb;
                part->setThumbBreadth(s.thumbRatio[0]);
                part->setThumbSize(s.thumbRatio[1]);
            }
            setCaptionFont(slider, panel.getArea());
            slider->setBackgroundLook(panelBackground(panel, d));
            slider->setValue(w.value);
            c.showIn(slider->getField());
            w.feel = slider;
            w.layout = layout;
            return w;
        });
}

void GAD_SliderItem::panelScaled(const GAD_PanelFeel *area)
{
    for (int i = 0; i < getChildCount(); i++)
        setCaptionFont(dynamic_cast<SI_Slider *>(getChild(i)->getFeel()), area);
}

int GAD_KnobItem::knobStyleFor(int look, int direction)
{
    switch (look)
    {
    case 1:
        return direction == 0 ? UI_KNOB_HWHEEL : UI_KNOB_VWHEEL;
    case 2:
        return UI_KNOB_LOOKS;
    default:
        return UI_KNOB_DIAL;
    }
}

UI_Feel *GAD_KnobItem::build(GAD_Panel &panel, const GAD_Description &d,
                             OP_Node *node, UI_Feel *parent)
{
    GAD_Item::build(&d, nullptr, node, nullptr, -1, nullptr);
    const GAD_KnobInfo &k = d.knob;
    const int style = knobStyleFor(k.look, k.direction);
    UI_Look *base = nullptr, *pointer = nullptr;
    if (style == UI_KNOB_LOOKS)
    {
        base = valuePicture(*this, k.baseImage, 0);
        pointer = valuePicture(*this, k.thumbImage, k.thumbAlpha);
    }
    const int layout = GADvalueGadgetLayout(k.direction);
    return buildPerChannel(
        *this, panel, d, node, parent, [&](int i, const char *label) {
            RangedChannel c(*this, d, i);
            GAD_Widget w;
            w.value = c.value;
            auto *knob = new SI_Knob(label, nullptr, theSliderLength, c.min, c.max, layout,
                                     k.valueLength, k.labelLength, style);
            UI_Knob *part = knob->getKnob();
            part->setBodyColor(k.innerColor[0], k.innerColor[1], k.innerColor[2]);
            part->setPointerColor(k.notchColor[0], k.notchColor[1],
                                  k.notchColor[2]);
            part->setTickColor(k.hashColor[0], k.hashColor[1], k.hashColor[2]);
            if (style == UI_KNOB_LOOKS)
                part->setKnobLooks(base, pointer);
            if (UI_Look *back = panelBackground(panel, d))
                knob->setLook(adoptLook(std::unique_ptr<UI_Look>(back)));
            knob->setValue(w.value);
            c.showIn(knob->getField());
            w.feel = knob;
            w.layout = layout;
            return w;
        });
}
