// Reads bytes as a dialog description, in its text or '~' binary form, and
// builds what it describes into a throwaway application's tables, then
// reads them again as a synth's description into other tables; both are
// then destroyed with everything they own.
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
    {
        UI_SymbolTables app("fuzz");
        UIparseBytesFor(reinterpret_cast<const char *>(data), size,
                        "fuzz.ui", &app);
        // The same bytes again as a synth's description, into tables of
        // their own that go first: it finds what the first reading
        // exported in the UI manager's tables, and must leave it there.
        UI_SymbolTables synth("synth");
        UIparseBytesFor(reinterpret_cast<const char *>(data), size,
                        "fuzz.ui", &synth, VFS_Trust::SYNTH);
    }
    UIresetDialogReader();
    UIresetWidgetFactory(); // the looks the dialog made
    return 0;
}
