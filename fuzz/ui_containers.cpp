// Builds the dividing, scrolling and resizing containers (and whatever
// else the text asks for) from a fuzzed dialog body inside a window, then
// drives the window with a fuzzed script of presses, drags and releases,
// drawing after every step without a render. The input is the body, a
// zero byte, then five-byte steps: kind, x (2), y (2).
#include "fuzz/FuzzUIWorld.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Resizer.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_Window.h"
#include "util/UT_Diagnostic.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>

namespace {

const UI_NativeWindow theFuzzNative = 5;

// A window whose native part is a number.
class FuzzWindow : public UI_Window
{
public:
    FuzzWindow() { setNative(theFuzzNative); }
};

void send(UI_Window *w, int type, int x, int y, int buttons, int mods)
{
    UI_DeviceState s;
    s.window = theFuzzNative;
    s.x = int16_t(x);
    s.y = int16_t(y);
    s.buttons = uint16_t(buttons);
    s.modifiers = uint16_t(mods);
    UI_Event e(type, w, w, &s);
    w->handleEvent(&e);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzUIWorld *world = new FuzzUIWorld();
    const uint8_t *zero =
        static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t bodySize = zero ? size_t(zero - data) : size;
    if (bodySize > 1 << 16)
        return 0;
    std::string text = "fz = WINDOW \"f\" {\n";
    text.append(reinterpret_cast<const char *>(data), bodySize);
    text += "\n}\n";
    UIsetGadgetBuilder(UI_GADGET_WINDOW, [](const UI_GadgetRequest &) {
        UI_Window *w = new FuzzWindow();
        w->setLayoutType(UI_LAYOUT_VERTICAL);
        return static_cast<UI_Feel *>(w);
    });
    {
        UI_SymbolTables app("fuzz");
        UIparseBytesFor(text.data(), text.size(), "fuzz.ui", &app);
        UI_Window *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("fz"));
        if (w)
        {
            w->setLayoutValid(0);
            w->layout(nullptr);
            w->doOpen();
            const uint8_t *p = zero ? zero + 1 : data + size;
            const uint8_t *end = data + size;
            int held = 0;
            for (int steps = 0; p + 5 <= end && steps < 256; p += 5, steps++)
            {
                int x = int16_t(p[1] | p[2] << 8), y = int16_t(p[3] | p[4] << 8);
                int mods = (p[0] >> 4) & 7;
                switch (p[0] & 7)
                {
                case 0: // press: left, middle or right
                    held = 1 << ((p[0] >> 3) % 3);
                    send(w, UI_BUTTON, x, y, held, mods);
                    break;
                case 1:
                case 2:
                    send(w, UI_MOTION, x, y, held, mods);
                    break;
                case 3:
                    held = 0;
                    send(w, UI_BUTTON, x, y, 0, mods);
                    break;
                case 4:
                    w->setLayoutValid(0);
                    w->layout(nullptr);
                    break;
                case 5:
                    world->queue.processEvents(0);
                    break;
                default:
                    send(w, UI_MOTION, x, y, 0, mods);
                    break;
                }
                w->draw(nullptr, 0, 0);
            }
            if (held)
                send(w, UI_BUTTON, 0, 0, 0, 0);
            world->queue.processEvents(0);
            w->doClose();
        }
    }
    world->queue.processEvents(0);
    UIresetDialogReader();
    UIresetWidgetFactory();
    // The pure zone rule over the whole 16-bit range.
    if (size >= 8)
    {
        int dx = int16_t(data[0] | data[1] << 8), dy = int16_t(data[2] | data[3] << 8);
        int w = int16_t(data[4] | data[5] << 8), h = int16_t(data[6] | data[7] << 8);
        (void)UIresizerZone(dx, dy, w, h, UIresizerEdgeZone(data[0] & 15),
                            data[1] & 1, data[2] & 1);
    }
    return 0;
}
