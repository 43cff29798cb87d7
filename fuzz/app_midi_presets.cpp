// Reads arbitrary bytes as a MIDI mapping presets file and parses every
// member's body (and the bytes themselves) as a preset; a preset written
// back parses to the same patterns, and the archive written back reads
// the same members.
#include "app/opui/OPUI_MidiPresets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void parse(const std::string &body)
{
    OPUI_MidiPreset p;
    unsigned given = 0;
    OPUIparseMidiPreset(body, p, &given, [](const std::string &) {});
    std::vector<OPUI_MidiPatternEvent> events;
    for (const std::string &t : p.on)
        OPUIparseMidiPattern(t, events);
    // Texts without line ends survive a write and a parse.
    bool plain = true;
    for (size_t i = 0; i < p.on.size() && plain; i++)
        plain = p.on[i].find_first_of("\r\n") == std::string::npos &&
                p.off[i].find_first_of("\r\n") == std::string::npos &&
                p.on[i].size() < 1000 && p.off[i].size() < 1000;
    if (!plain)
        return;
    OPUI_MidiPreset again;
    if (!OPUIparseMidiPreset(OPUIwriteMidiPreset(p), again, nullptr,
                             [](const std::string &) {}))
        std::abort();
    if (again.on != p.on)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::vector<OPUI_PresetMember> members;
    OPUIreadPresetArchive(bytes, members, nullptr);
    for (const OPUI_PresetMember &m : members)
        parse(m.body);
    parse(bytes);
    std::vector<OPUI_PresetMember> back;
    if (!OPUIreadPresetArchive(OPUIwritePresetArchive(members), back, nullptr) ||
        back.size() != members.size())
        std::abort();
    for (size_t i = 0; i < back.size(); i++)
        if (back[i].name != members[i].name || back[i].body != members[i].body)
            std::abort();
    return 0;
}
