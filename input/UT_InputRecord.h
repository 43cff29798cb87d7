// The records the input-event hub hands to its callbacks (see
// UT_InputEvents): pointer and key records under type 0 (and pointer
// records again under UT_INPUT_POINTER), wheel notches under
// UT_INPUT_WHEEL and tablet packets under UT_INPUT_TABLET_PACKET. Every
// record is dispatched from the main loop.
#pragma once

#include <stdint.h>

#include "sys/SYS_Tablet.h"

// Event types of the hub besides 0 (pointer and key records).
enum UT_InputEventType {
    UT_INPUT_RECORDS = 0,
    // Pointer records once more, for listeners that want no keys.
    UT_INPUT_POINTER = 0x200,
    // A wheel notch: a UI_HubRecord whose delta is +120 (away from the
    // user) or -120 per notch.
    UT_INPUT_WHEEL = 522,
    // A pen tablet packet: a UT_TabletPacket.
    UT_INPUT_TABLET_PACKET = 0x7FF0
};
static_assert(UT_INPUT_WHEEL == 522 && UT_INPUT_TABLET_PACKET == 0x7FF0,
              "hub event types keep their numbers");

// Modifier bits of a record.
enum UT_InputFlags {
    UT_INPUT_ALT = 1,
    UT_INPUT_CTRL = 2,
    UT_INPUT_KEY_DOWN = 4
};
static_assert(UT_INPUT_KEY_DOWN == 4, "input flags keep their bits");

// Mouse button bits of a record.
enum UT_InputButtons {
    UT_INPUT_LEFT = 1,
    UT_INPUT_MIDDLE = 2,
    UT_INPUT_RIGHT = 4
};

// A pointer, key or wheel record: {hub key number (0 for the pointer),
// screen x, screen y (growing downwards), buttons, flags, wheel delta}.
struct UI_HubRecord
{
    int kind;
    int16_t x;
    int16_t y;
    int buttons;
    int flags;
    int delta;
};

// The change a tablet packet reports for a button (high 16 bits of the
// packet's buttons word).
enum UT_TabletButtonChange {
    UT_TABLET_BUTTON_NONE = 0,
    UT_TABLET_BUTTON_UP = 1,
    UT_TABLET_BUTTON_DOWN = 2
};

// One pen packet: cursor number, buttons (low 16 bits the button number,
// high 16 bits its change), position X, Y and Z, normal and tangential
// pressure, azimuth, altitude and twist in tenths of a degree (altitude
// 900 is upright).
typedef SYS_TabletPacket UT_TabletPacket;
