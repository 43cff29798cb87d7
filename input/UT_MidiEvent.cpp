/*
 * Copies MIDI messages by one path: the copy constructor hands over to the assignment operator,
 * which bounds the length before copying data.
 */
#include "input/UT_MidiEvent.h"

#include <cstring>

UT_MidiEvent::UT_MidiEvent()
    : status(0), data1(0), data2(0), time(0), sync(0), value(0.0f), index(-1),
      length(0)
{
}

UT_MidiEvent::UT_MidiEvent(const UT_MidiEvent &src)
    : status(src.status), data1(src.data1), data2(src.data2), time(src.time),
      sync(src.sync), value(src.value), index(src.index), length(0)
{
    *this = src;
}

UT_MidiEvent &
UT_MidiEvent::operator=(const UT_MidiEvent &src)
{
    if (this == &src)
        return *this;
    status = src.status;
    data1 = src.data1;
    data2 = src.data2;
    time = src.time;
    sync = src.sync;
    value = src.value;
    index = src.index;
    int n = src.length;
    if (n < 0)
        n = 0;
    // Keeps memcpy inside both arrays: a length of 200 copies and stores 128.
    if (n > MAX_DATA)
        n = MAX_DATA;
    std::memcpy(data, src.data, size_t(n));
    // Bytes of data from n on keep their earlier contents.
    length = n;
    return *this;
}
