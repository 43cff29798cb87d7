#include "panels/GAD_BeatItem.h"

#include "panels/GAD_Description.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_PanelFeels.h"
#include "panels/GAD_PanelLooks.h"
#include "panels/GAD_PanelValues.h"
#include "si/SI_Look.h"
#include "ui/UI_Button.h"
#include "si/SI_Playback.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Text.h"

#include <algorithm>
#include <cmath>

namespace {

// The digits of the integer part of the display's number fields.
const int theFieldDigits = 4;

UI_Feel *box(UI_Feel *parent, int layout, float w, float h)
{
    auto *f = new GAD_PanelFeel(nullptr, nullptr);
    f->setLayoutType(layout);
    f->setSize(w, h);
    parent->appendChild(f);
    return f;
}

} // namespace

GAD_BeatItem::~GAD_BeatItem()
{
    // The children stop listening to the values before the values go.
    myChildren.clear();
    myValues.clear();
}

UI_Value *GAD_BeatItem::bindChannel(const GAD_Description &d, OP_Node *node,
                                    UI_Feel *feel, int channel, int withFeel)
{
    auto *value = new GAD_SliderValue(nullptr);
    if (feel)
        feel->setValue(value);
    // The child item keeps the value and the channel in step. A widget
    // with a text of its own ("tap", "listen", the tempo) is not given to
    // it, which would replace that text with the channel's label; one that
    // only draws the value (an LED bar) is, so that it redraws as the
    // value moves.
    myValues.emplace_back(value);
    addChild(&d, withFeel ? feel : nullptr, node, value, channel, nullptr)
        ->setOwnsValue(0);
    return value;
}

UI_Feel *GAD_BeatItem::numberField(UI_Value *value, float width,
                                   float height, int decimals)
{
    auto *field = new UI_InputField(SIgetLook(9, nullptr), width, height);
    field->setFieldType(1);
    field->digits = theFieldDigits;
    field->decimals = decimals;
    if (value)
        field->setValue(value);
    return field;
}

UI_Feel *GAD_BeatItem::ledBar(const GAD_Description &d, OP_Node *node,
                              int channel, float width, float height)
{
    auto *feel = new GAD_PanelFeel(nullptr, nullptr);
    auto *bar = new GAD_LedBar(4, nullptr, 1);
    feel->setLook(adoptLook(std::unique_ptr<UI_Look>(bar)));
    bar->setValue(bindChannel(d, node, feel, channel, 1));
    // The binding gives the bar the component's size: it keeps its own.
    feel->setSize(width, height);
    feel->setStretch(1, 1);
    return feel;
}

UI_Feel *GAD_BeatItem::swirl(const GAD_Description &d, OP_Node *node,
                             float width, float height, int phaseWithSwirl)
{
    // The swirl turns with the ramp and points at the phase; its own value
    // is the phase, which moves with the ramp, so its changes redraw it.
    auto *phase = new GAD_SliderValue(nullptr);
    auto *ramp = new GAD_SliderValue(nullptr);
    auto *look = new GAD_Swirl(ramp, phase);
    look->setBackground(UT_Color(UT_Color::RGB, d.beat.backColor[0],
                                 d.beat.backColor[1], d.beat.backColor[2]));
    look->setFlag(UI_LOOK_BACKGROUND, !d.transparent);
    adoptLook(std::unique_ptr<UI_Look>(look));
    auto *feel = new GAD_SwirlFeel(look, phase);
    feel->setValue(phase);
    myValues.emplace_back(phase);
    myValues.emplace_back(ramp);
    // The ramp is bound with the swirl, which so redraws as the beat turns
    // it; the phase with it too when asked.
    addChild(&d, phaseWithSwirl ? feel : nullptr, node, phase, PHASE, nullptr)
        ->setOwnsValue(0);
    addChild(&d, feel, node, ramp, RAMP, nullptr)->setOwnsValue(0);
    // The binding gives the swirl the component's size: it keeps its own.
    feel->setSize(width, height);
    return feel;
}

UI_Feel *GAD_BeatItem::build(GAD_Panel &panel, const GAD_Description &d,
                             OP_Node *node, UI_Feel *parent)
{
    UI_Look *look = nullptr;
    if (!d.transparent)
    {
        float rgb[3] = {d.bgColor[0], d.bgColor[1], d.bgColor[2]};
        panel.getColorStack().colorFor(d, rgb);
        look = new UI_Rectangle(UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
        look->setBorderStyle(0);
        adoptLook(std::unique_ptr<UI_Look>(look));
    }
    auto *container = new GAD_PanelFeel(node, look);
    parent->appendChild(container);
    // The container is the item's feel (the operator's path is its help);
    // it stretches both ways and stacks its rows over what the description
    // set.
    GAD_Item::build(&d, container, node, nullptr, -1, nullptr);
    container->setStretch(1, 1);
    container->setLayoutType(UI_LAYOUT_VERTICAL);
    const int ppu = GADpixelsPerUnit();
    const float w = GADpixelsToUnits(d.width, ppu);
    const float h = GADpixelsToUnits(d.height, ppu);
    if (d.beat.word == 0)
        buildHorizontal(d, node, container, w, h);
    else
        buildVertical(d, node, container, w, h);
    return container;
}

void GAD_BeatItem::buildHorizontal(const GAD_Description &d, OP_Node *node,
                                   UI_Feel *container, float w, float h)
{
    const int ppu = GADpixelsPerUnit();
    const UT_Color grey(UT_Color::RGB, 0.7f, 0.7f, 0.7f);
    auto caption = [&](const char *text) {
        auto *t = new UI_Label(grey, text, UI_JUSTIFY_LEFT);
        return adoptLook(std::unique_ptr<UI_Look>(t));
    };
    // Top row: tempo, frame, beat reset.
    const float top = h / 4, half = top / 2;
    UI_Feel *row = box(container, UI_LAYOUT_HORIZONTAL, w, top);
    const float widths[3] = {0.33f * w, 0.34f * w, 0.33f * w};
    UI_Feel *cells[3];
    for (int i = 0; i < 3; i++)
        cells[i] = box(row, UI_LAYOUT_VERTICAL, widths[i], top);

    cells[0]->appendChild(new UI_Feel(caption("BPM"), widths[0], half));
    auto *tempoField = numberField(nullptr, widths[0], half, 1);
    cells[0]->appendChild(tempoField);
    myTempo = bindChannel(d, node, tempoField, BPM);
    static_cast<GAD_SliderValue *>(myTempo)->setDecimals(1);

    cells[1]->appendChild(new UI_Feel(caption("Frame"), widths[1], half));
    UI_Value *frame = nullptr;
    if (SI_Playback *p = SI_Playback::getCurrent())
        frame = p->getValueSymbol("currentFrame");
    cells[1]->appendChild(numberField(frame, widths[1], half, 0));

    UI_Manager *m = UI_Object::getManager();
    auto *reset = makeButton("Reset", UI_BUTTON_TOGGLE);
    reset->setSize(widths[2], half);
    if (m)
        reset->setValue(m->findValue("mididevice.tiebeats", 1));
    cells[2]->appendChild(reset);
    cells[2]->appendChild(numberField(
        m ? m->findValue("mididevice.resetframe", 1) : nullptr, widths[2], half,
        0));

    // Middle row: the swirl, and the two LED rows.
    const float mid = h / 2;
    row = box(container, UI_LAYOUT_HORIZONTAL, w, mid);
    UI_Feel *s = swirl(d, node, 0.4f * w, mid, 0);
    s->setStretch(0, 1);
    row->appendChild(s);
    const float side = std::min(0.6f * w, mid);
    UI_Feel *leds = box(row, UI_LAYOUT_VERTICAL, side, mid);
    leds->setMargins(0.2f * side, 0.1f * side);
    const float ledH = (mid - 0.4f * side - 0.1f * side) / 2;
    leds->appendChild(ledBar(d, node, QUARTERBEATS, side - 0.4f * side, ledH));
    leds->appendChild(ledBar(d, node, BEATS, side - 0.4f * side, ledH));

    // Bottom row: the increment control, listen and tap.
    const float bottom = h / 4;
    row = box(container, UI_LAYOUT_HORIZONTAL, w, bottom);
    row->appendChild(new GAD_IncrementControl(nullptr, 1, myTempo,
                                              float(ppu) * w / 2,
                                              float(ppu) * bottom));
    auto *listen = makeButton("listen", UI_BUTTON_TOGGLE);
    listen->setSize(w / 4, bottom);
    row->appendChild(listen);
    bindChannel(d, node, listen, LISTEN);
    auto *tap = makeButton("tap", UI_BUTTON_MOMENTARY);
    tap->setSize(w / 4, bottom);
    row->appendChild(tap);
    bindChannel(d, node, tap, TAP);
}

void GAD_BeatItem::buildVertical(const GAD_Description &d, OP_Node *node,
                                 UI_Feel *container, float w, float h)
{
    const int ppu = GADpixelsPerUnit();
    // Heights in whole pixels of the panel's height, rounded down; worked
    // in doubles, so that 8% of 200 pixels is 16 and not 15.
    auto part = [&](double fraction) {
        return GADpixelsToUnits(float(std::floor(fraction * double(d.height))),
                                ppu);
    };
    container->appendChild(ledBar(d, node, QUARTERBEATS, w, part(0.08)));
    UI_Feel *s = swirl(d, node, w, part(0.5), 1);
    s->setStretch(1, 0);
    container->appendChild(s);
    container->appendChild(ledBar(d, node, BEATS, w, part(0.08)));
    UI_Feel *tempoField = numberField(nullptr, w, part(0.12), 1);
    tempoField->setLook(adoptLook(std::unique_ptr<UI_Look>(new UI_Rectangle())));
    container->appendChild(tempoField);
    myTempo = bindChannel(d, node, tempoField, BPM);
    static_cast<GAD_SliderValue *>(myTempo)->setDecimals(1);
    container->appendChild(new GAD_IncrementControl(
        nullptr, 1, myTempo, float(ppu) * w, float(ppu) * part(0.1)));
    const float used = 2 * part(0.08) + part(0.5) + part(0.12) + part(0.1);
    UI_Feel *buttons = box(container, UI_LAYOUT_HORIZONTAL, w,
                           std::max(h - used, 0.01f));
    auto *listen = makeButton("listen", UI_BUTTON_TOGGLE);
    listen->setSize(w / 2, std::max(h - used, 0.01f));
    buttons->appendChild(listen);
    bindChannel(d, node, listen, LISTEN);
    auto *tap = makeButton("tap", UI_BUTTON_MOMENTARY);
    tap->setSize(w / 2, std::max(h - used, 0.01f));
    buttons->appendChild(tap);
    bindChannel(d, node, tap, TAP);
}
