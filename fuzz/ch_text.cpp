// Texts of channel files and projects read by the channel manager: time
// codes, strings with variables and back-quoted expressions, channel groups
// and time groups in their text and binary forms.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "ch/CH_Collection.h"
#include "ch/CH_Group.h"
#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "ch/CH_TimeGroup.h"
#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

// The first byte picks one of four readers and the rest is the text handed to it. No result is
// compared with an expected one. The manager and collection are made on the first call and kept
// for later inputs, so the error list and EXPRerrorNumber are reset on both sides of the switch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CH_Manager *manager = nullptr;
    static CH_Collection *collection = nullptr;
    if (!manager)
    {
        CHinstall();
        manager = new CH_Manager(1);
        manager->makeCurrent();
        collection = new CH_Collection(manager);
        collection->setName("fuzz");
    }
    if (size == 0)
        return 0;
    // Bits 0 and 1 pick the case; bit 2 picks the form, which only the two group cases use. A
    // first byte of 6 gives case 2 in binary.
    const int what = data[0] % 4;
    const int binary = (data[0] >> 2) & 1;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    UTgetErrorManager()->clearErrors();
    EXPRerrorNumber = 0;
    switch (what)
    {
    case 0:
    {
        // The parse's result is ignored, so t starts at zero to give formatTimecode a defined
        // value even if nothing was stored.
        float t = 0.0f;
        manager->parseTimecode(text.c_str(), &t);
        char out[64];
        manager->formatTimecode(out, t);
        break;
    }
    case 1:
    {
        UT_String out;
        manager->expandString(text.c_str(), out, 1.0f, collection);
        break;
    }
    case 2:
    {
        std::istringstream is(text);
        CH_Group group("g");
        group.load(is, binary);
        UT_PtrArray found;
        group.collectChannels(collection, found, 1);
        break;
    }
    default:
    {
        std::istringstream is(text);
        CH_TimeGroup group("t", 0.0f);
        group.load(is, binary);
        std::ostringstream os;
        group.list(os, 0);
        break;
    }
    }
    UTgetErrorManager()->clearErrors();
    EXPRerrorNumber = 0;
    return 0;
}
