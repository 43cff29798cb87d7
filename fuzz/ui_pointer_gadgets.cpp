// Builds one pointer gadget (pad, jacks, arc, cropper, paster, step and
// drag buttons) from a dialog line with fuzzed numbers, drives it with a
// fuzzed script of presses, drags and releases, and runs the pure
// functions (arc angles, pointer angle, cropper zones, polar conversions)
// on fuzzed numbers.
#include "fuzz/FuzzBytes.h"
#include "fuzz/FuzzUIWorld.h"
#include "ui/UI_AngleJack.h"
#include "ui/UI_ArcRange.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_DragArea.h"
#include "ui/UI_Event.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_PolarJack.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Diagnostic.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>

namespace {

// Holds the pointer grab as a window would.
class FuzzGrabHolder : public UI_Feel
{
public:
    FuzzGrabHolder() : UI_Feel(nullptr, 50, 50) {}
    // A release counts only when it comes from the feel that holds the focus, so a late release by
    // an earlier holder cannot take the grab from the one that has it now.
    void setFocus(UI_Feel *f, int on) override
    {
        if (on)
            focus = f;
        else if (focus == f)
            focus = nullptr;
    }
    UI_Feel *getFocus() override { return focus; }
    UI_Feel *focus = nullptr;
};

// Each form takes exactly four %s, because the one snprintf() below passes four numbers whichever
// form is picked. A new form must keep to that, since the compiler cannot check a format chosen at
// run time.
const char *const theForms[] = {
    "SLIDER2D %s %s %s %s VALUE(v:2)",
    "CROPPER unconstrained minmax tiles %s %s %s %s VALUE(v:4)",
    ("CROPPER %s %s %s %s PASTER_OFF_PIXEL(o) PASTER_RES_SRC(r) "
     "PASTER_RES_PIXEL(p) PASTER_RATIO(s) VALUE(v:2)"),
    "PASTER %s %s %s %s VALUE(v:4)",
    "ANGLEJACK VALUE(v) MOVE(%s, %s) SIZE(%s, %s)",
    "ARCRANGE VALUE(v:4) MOVE(%s, %s) SIZE(%s, %s)",
    "POLAR VALUE(v:3) MOVE(%s, %s) SIZE(%s, %s)",
    "BUTTON stepup VALUE(v) MOVE(%s, %s) SIZE(%s, %s)",
    "BUTTON drag VALUE(v:3) MOVE(%s, %s) SIZE(%s, %s)",
    "SLIDER2D SCROLLVALUE(h, w) MOVE(%s, %s) SIZE(%s, %s)",
};
const int theFormCount = int(sizeof(theForms) / sizeof(theForms[0]));

// A number as the dialog language writes it (no exponent): small values
// directly, huge ones as a product.
std::string dialogNumber(float f)
{
    // The longest result has 44 characters: a sign, 21 digits and the 22 of the two factors. For
    // example, 5e18 becomes "5*1000000000*1000000000".
    char buf[64];
    if (!(f == f))
        return "0/0";
    if (f > 1e9f || f < -1e9f)
        snprintf(buf, sizeof(buf), "%.0f*1000000000*1000000000",
                 double(f) / 1e18);
    else
        snprintf(buf, sizeof(buf), "%.4f", double(f));
    return buf;
}

// A step takes five bytes, one for the kind and two for each coordinate. The kind's low two bits
// pick the call, the next three are the modifiers and the top bit asks for a draw. So 0x86 calls
// loseFocus() with modifiers 1 and no button, then draws.
void drive(UI_Feel *g, FuzzBytes &in)
{
    for (int step = 0; step < 64 && in.size >= 5; step++)
    {
        const uint8_t kind = in.take<uint8_t>();
        UI_Event e;
        e.type = (kind & 3) == 1 ? UI_MOTION : UI_BUTTON;
        e.state.x = in.take<int16_t>();
        e.state.y = in.take<int16_t>();
        e.state.modifiers = uint16_t((kind >> 2) & 7);
        e.state.buttons = (kind & 3) == 2 ? 0 : 1;
        switch (kind & 3)
        {
        case 0:
            g->beginPress(&e);
            break;
        case 1:
            g->dragMoved(&e);
            break;
        case 2:
            g->loseFocus(&e);
            break;
        default:
            g->dragLeft(&e);
            g->dragEntered(&e);
            break;
        }
        if (kind & 0x80)
            g->draw(nullptr, 0, 0);
    }
}

void pureFunctions(const FuzzKnobs &k)
{
    // The angles s and e are set by normaliseAngles() and then used by pickPart(), so that call
    // has to come first.
    float s, e;
    UI_ArcRange::normaliseAngles(k.f(0), k.f(1), &s, &e);
    UI_ArcRange::pickPart(k.f(2), k.f(3), s, e, k.f(0), k.f(1), k.i(0) & 1);
    UI_AngleJack::pointerAngle(k.f(0), k.f(1), k.f(2), k.i(1) & 1, k.f(3),
                               k.f(0));
    UI_AngleJack::turnTowards(k.f(2), k.f(3));
    UI_Cropper::zoneAt(k.i(2), k.i(3), k.i(4), k.i(5), k.i(6), k.i(7));
    UI_Cropper::roundPixels(double(k.f(1)) * k.f(2));
    float v[3] = {k.f(0), k.f(1), k.f(2)};
    UI_PolarJack::cartesianToPolar(v, 3);
    UI_PolarJack::polarToCartesian(v, 3);
    std::vector<int> lines;
    UI_Tile::gridLines(k.f(0), k.f(1), k.i(8) * 100, lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzUIWorld *world = new FuzzUIWorld();
    (void)world;
    FuzzKnobs knobs;
    // The knobs take the head of the input. Of what remains, the first byte picks the form and the
    // rest is the script for drive().
    const size_t head = knobs.fill(data, size);
    pureFunctions(knobs);
    FuzzBytes in{data + head, size - head};
    const int form = int(in.take<uint8_t>() % theFormCount);
    std::string n[4];
    for (std::string &s : n)
        s = dialogNumber(knobs.f(int(&s - n)));
    char line[512];
    snprintf(line, sizeof(line), theForms[form], n[0].c_str(),
             n[1].c_str(), n[2].c_str(), n[3].c_str());
    std::string text = std::string("g = ") + line + ";";
    {
        FuzzGrabHolder holder;
        UI_SymbolTables app("fuzz");
        UIparseBytesFor(text.data(), text.size(), "fuzz.ui", &app);
        // The cast gives null when the line made no "g" or made something that is not a feel; the
        // input then tests the reading alone.
        if (UI_Feel *g = dynamic_cast<UI_Feel *>(app.getObjectSymbol("g")))
        {
            holder.appendChild(g);
            g->layout(nullptr);
            g->doOpen();
            drive(g, in);
            // Events queued by the script are handled while the gadget is still open and attached.
            // The second call, after the block, handles what closing and destruction may have
            // queued.
            world->queue.processEvents(0);
            g->doClose();
            // The gadget is detached while both it and the holder still exist; the tables,
            // declared later, are destroyed before the holder.
            holder.removeChild(g);
        }
    }
    world->queue.processEvents(0);
    UIresetDialogReader();
    UIresetWidgetFactory();
    return 0;
}
