// A device operator's own entry ("b<type>"/"<type>": a version, the clip
// and, for the keyboard, its built values and key numbers), read by a node
// in the run's project; then the node cooked at two times, a key pressed
// and the node removed. Bit 0 of the first byte picks the binary form.
#pragma once

#include <string>

#include "chop/CHOP_Node.h"
#include "fuzz/FuzzProject.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "input/UT_Joystick.h"

inline int fuzzDeviceEntry(const char *type, const uint8_t *data, size_t size)
{
    static const bool once = [] {
        fuzzWiredSession();
        // No devices: the joystick lists nothing, wherever the run is.
        UTsetJoystickBackend(UTmakeNullJoystickBackend());
        return true;
    }();
    (void)once;
    const ChopFuzzEntry entry(data, size);
    auto *node = fuzzWiredSession().makeChop<CHOP_Node>(type, "n");
    if (node) {
        const std::string binary = std::string("b") + type;
        fuzzLoadEntry(node, entry, binary.c_str(), type);
        fuzzCookAt(*fuzzWiredSession().director, node, {0.0f, 0.5f});
        UI_HubRecord r = {};
        r.kind = 1 + (entry.flags >> 1) % 49;
        r.flags = UT_INPUT_KEY_DOWN;
        UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
        fuzzCookAt(*fuzzWiredSession().director, node, {1.0f});
    }
    fuzzWiredSession().clearChannels();
    return 0;
}
