// Reads arbitrary bytes as a standard MIDI file and delivers its events.
#include "util/UT_IntArray.h"
#include "input/UT_MidiFile.h"
#include "input/UT_MidiManager.h"

#include <cstddef>
#include <cstdint>

// Loads the input as a MIDI file, then collects its events with and without a channel list and
// describes them through a manager shared by all inputs.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static UT_MidiManager manager;
    static const int pattern[] = {0xF0, UT_SYSEX_ANY, UT_SYSEX_VALUE127, UT_SYSEX_END};
    manager.setSysexPattern(pattern);

    UT_MidiFile file(&manager);
    float start = 0.0f, end = 9.999e9f;
    // This byte is also part of the file: the usual "MThd" header starts with 0x4D, which is odd,
    // so it selects the narrow window.
    if (size > 0 && (data[0] & 1)) {
        // Some inputs also exercise the time window.
        start = 0.5f;
        end = 2.0f;
    }
    if (!file.loadFromMemory(data, size, start, end))
        return 0;
    UT_IntArray channels;
    channels.append(0);
    channels.append(9);
    file.hasEvents(~uint64_t(0), &channels);
    UT_MidiEventList events;
    file.getEvents(0, events, nullptr);
    file.getEvents(0, events, &channels);
    // The cap of 64 bounds the time spent on long event lists.
    for (unsigned i = 0; i < events.count() && i < 64; ++i)
        manager.describeEvent(events[i]);
    file.getEndTime();
    return 0;
}
