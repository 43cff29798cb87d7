// The change record handed to the listeners of the MIDI mapping and beat
// state: ten 32-bit integers in a fixed order.
#pragma once

#include <cstdint>

// Index words: the slot that changed, or one of these.
enum UT_MidiBeatSlot : int32_t
{
    UT_MIDIBEAT_SEVERAL = -1,
    UT_MIDIBEAT_NONE = -2
};

struct UT_MidiBeatChange
{
    int32_t slider;   // output slot that changed
    int32_t button;   // button slot that changed
    int32_t panel;    // panel slot that changed
    int32_t bank;     // 1: the bank changed; slider panels republish
    int32_t listen;   // the listen state changed
    int32_t tap;      // the tap state changed
    int32_t tempo;    // the tempo changed
    int32_t live;     // 1: a value was changed by live input
    int32_t fromPanel; // 1 when a panel operator sends the record; the
                       // MIDI map passes such records over
    int32_t deviceChanged; // 1: the mapper chose another MIDI device

    // The record a gadget sends when its value changes live: no slot, no
    // flag but live.
    static UT_MidiBeatChange goLive()
    {
        return UT_MidiBeatChange{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE,
                                 UT_MIDIBEAT_NONE, 0, 0, 0, 0, 1, 0, 0};
    }
};
static_assert(sizeof(UT_MidiBeatChange) == 40,
              "the change record is ten 32-bit words");
static_assert(UT_MIDIBEAT_NONE == -2 && UT_MIDIBEAT_SEVERAL == -1,
              "slot words keep their stored values");
