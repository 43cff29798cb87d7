// Reads bytes as a dialog description with the interface widgets' looks
// installed, then draws every look the dialog made (histograms, overlap
// bars, symbols and the standard looks a LOOK clause names) in a window of
// a private X server, at sizes from none to wider than the window and in
// the enabled, pressed, pointer-inside and disabled states. Nothing may
// crash, hang, allocate without bound or read past a value's data.
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "si/SI_Install.h"
#include "si/SI_Look.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <ostream>
#include <stddef.h>
#include <stdint.h>

namespace {


struct FuzzLookWorld
{
    FuzzLookWorld() : x(96, 96), queue(4096), manager(&queue, nullptr)
    {
        std::cerr.rdbuf(nullptr); // the library's notes go nowhere
        if (!x.ok())
            std::abort();
        render = new RE_OGLRender(nullptr);
        render->makeAppRender();
        RE_WindowInfo info;
        info.setTitle("look fuzz");
        window = new RE_Window(render->getServer(), info);
        window->setGeometry(0, 0, 96, 96);
        window->open();
        render->setContext(window, 1);
        render->applyViewport(0, 95, 0, 95);
        render->ortho2D(0, 96, 0, 96);
        SIinstall();
    }
    kvtest::XvfbServer x;
    UI_Queue queue;
    UI_Manager manager;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzLookWorld *world = new FuzzLookWorld();
    const int before = UIkeptLookCount();
    {
        UI_SymbolTables app("fuzz");
        UIparseBytesFor(reinterpret_cast<const char *>(data), size,
                        "fuzz.ui", &app);
        // The looks draw while the dialog's values live.
        static const int sizes[][2] = {{0, 0},  {1, 1},     {5, 100},
                                       {100, 5}, {40, 30},  {3000, 20},
                                       {20, 3000}, {-4, 10}};
        static const uint32_t states[] = {0x1, 0x5, 0x105, 0x0, 0x1000005};
        auto draw = [&](UI_Look *look) {
            int k = 0;
            for (const auto &s : sizes)
            {
                look->state.setBits(states[k++ % 5]);
                float w, h;
                look->getPreferredSize(world->render, &w, &h);
                look->render(world->render, 2, 2, s[0], s[1], nullptr);
            }
        };
        for (int i = before; i < UIkeptLookCount(); i++)
            draw(UIkeptLook(i));
        // The standard text and symbol looks with the first line of the
        // input as their text or symbol name.
        std::string text(reinterpret_cast<const char *>(data),
                         size < 64 ? size : 64);
        text = text.substr(0, text.find('\n'));
        for (int type : {40, 41, 49, 50, 51, 52, 53, 76})
        {
            UI_Look *look = SIgetLook(type, text.c_str());
            std::unique_ptr<UI_Look> owned(SIisSharedLook(look) ? nullptr
                                                                : look);
            if (look)
                draw(look);
        }
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
    return 0;
}
