// One MIDI message as the MIDI manager hands it out, copied by value.
#pragma once

#include "util/UT_ValArray.h"

#include <cstdint>

class UT_MidiEvent {
public:
    enum { MAX_DATA = 128 };

    // Index -1, everything else 0.
    UT_MidiEvent();
    // Copies the fields and only the first length bytes of data.
    UT_MidiEvent(const UT_MidiEvent &src);
    UT_MidiEvent &operator=(const UT_MidiEvent &src);

    unsigned char status; // 0x80-0xEF channel, 0xF0 sysex, 0xF8 clock...
    unsigned char data1;
    unsigned char data2;
    uint64_t time;        // nanoseconds from the start of the source
    unsigned char sync;   // 1 when value carries a sync value
    float value;
    int index;            // -1 unless the owner of a list sets it
    unsigned char data[MAX_DATA]; // system exclusive bytes, from 0xF0
    int length;           // bytes used in data (0 for other messages)
};

typedef UT_ValArray<UT_MidiEvent> UT_MidiEventList;
