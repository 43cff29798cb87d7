// Messages arriving from a MIDI device: decoding of raw short messages,
// their descriptions, and the matching of system-exclusive messages
// against a pattern (which comes from a synth's settings too).
#include "input/UT_MidiEvent.h"
#include "input/UT_MidiManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static UT_MidiManager manager;
    if (size < 2)
        return 0;
    // First byte: the length of the pattern part, one byte per element.
    size_t patternLength = data[0] % 32;
    if (patternLength > size - 1)
        patternLength = size - 1;
    // The manager keeps the pattern while it is installed.
    static std::vector<int> pattern;
    pattern.clear();
    for (size_t i = 0; i < patternLength; ++i)
    {
        int v = data[1 + i];
        // The top four byte values stand for the pattern's own codes.
        pattern.push_back(v >= 0xFC ? -(v - 0xFB) : v);
    }
    const unsigned char *message = data + 1 + patternLength;
    size_t messageLength = size - 1 - patternLength;

    manager.setSysexPattern(pattern.data(), int(pattern.size()));
    float value = 0.0f;
    manager.matchSysex(message, int(messageLength), &value);

    unsigned char shortMessage[4] = {0, 0, 0, 0};
    std::memcpy(shortMessage, message, messageLength < 4 ? messageLength : 4);
    int fields[5];
    UTdecodeMidiMessage(shortMessage, fields);

    UT_MidiEvent event;
    event.status = shortMessage[0];
    event.data1 = shortMessage[1];
    event.data2 = shortMessage[2];
    size_t n = messageLength < size_t(UT_MidiEvent::MAX_DATA)
                   ? messageLength
                   : size_t(UT_MidiEvent::MAX_DATA);
    std::memcpy(event.data, message, n);
    event.length = int(n);
    manager.describeEvent(event);
    return 0;
}
