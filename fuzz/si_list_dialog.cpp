// Reads bytes as a dialog description with the interface widgets' lists,
// ranges, text displays, monitor and crossbar as its gadgets, lays out the
// gadgets named "a" to "f" and destroys everything: a synth's dialog gives
// these gadgets their rows, decimals, divisions and children.
#include "si/SI_Install.h"
#include "fuzz/FuzzUIWorld.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Diagnostic.h"

#include <stddef.h>
#include <stdint.h>

#include <ostream>

namespace {

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzUIWorld *world = new FuzzUIWorld();
    (void)world;
    SIinstallListGadgets();
    {
        UI_SymbolTables app("fuzz");
        UIparseBytesFor(reinterpret_cast<const char *>(data), size, "fuzz.ui", &app);
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
            if (auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(name)))
                f->layout(nullptr);
        for (int i = 0; i < 4; i++)
            world->queue.deliverPass();
    }
    UIresetDialogReader();
    UIresetWidgetFactory(); // the builders and the looks the dialog made
    return 0;
}
