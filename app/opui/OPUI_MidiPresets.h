// The MIDI mapping of the MIDI Device Mapper as data: the 203 entries of the
// virtual control surface, the byte patterns a device sends for each, the
// text form of one mapping (a "preset") and the per-user presets file, a
// CPIO archive ("odc") with one member per named preset.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// The entries, in their fixed order: 96 sliders, 96 buttons, 8 banks, then
// the tap, listen and MIDI clock inputs.
enum OPUI_MidiEntryIndex {
    OPUI_MIDI_SLIDER_COUNT = 96,
    OPUI_MIDI_BUTTON_COUNT = 96,
    OPUI_MIDI_BANK_COUNT = 8,
    OPUI_MIDI_FIRST_BUTTON = 96,
    OPUI_MIDI_FIRST_BANK = 192,
    OPUI_MIDI_TAP_ENTRY = 200,
    OPUI_MIDI_LISTEN_ENTRY = 201,
    OPUI_MIDI_CLOCK_ENTRY = 202,
    OPUI_MIDI_ENTRY_COUNT = 203
};

enum OPUI_MidiEntryKind {
    OPUI_MIDI_SLIDER = 0,
    OPUI_MIDI_BUTTON = 1,
    OPUI_MIDI_BANK = 2,
    OPUI_MIDI_CLOCK = 3,
    OPUI_MIDI_LISTEN = 4,
    OPUI_MIDI_TAP = 5
};
static_assert(OPUI_MIDI_SLIDER == 0 && OPUI_MIDI_TAP == 5,
              "entry kinds keep their stored numbers");

// Kind, index within the kind and label ("Slider 3", "Tap", ...) of an
// entry of the list.
int OPUImidiEntryKind(int entry);
int OPUImidiEntryIndex(int entry);
std::string OPUImidiEntryLabel(int entry);
// Sliders and the clock have one pattern (On); the others On and Off.
bool OPUImidiEntryHasOff(int entry);

// One MIDI event of a pattern; a negative field matches any value.
struct OPUI_MidiPatternEvent {
    int status;
    int data1;
    int data2;
};

// Pairs of hexadecimal digits (either case) make bytes, "-" counts as a
// digit of value -1, everything else is skipped; bytes group in threes
// into events and a shorter rest is dropped.
void OPUIparseMidiPattern(const std::string &text,
                          std::vector<OPUI_MidiPatternEvent> &events);

// What a preset holds. Menu choices are kept as their item texts (empty:
// the menu has no text for its choice, and no line is written).
struct OPUI_MidiPreset {
    std::string source1 = "Off";
    std::string source2 = "Off";
    std::string destination = "Off";
    int sync = 0;
    std::array<std::string, OPUI_MIDI_ENTRY_COUNT> on;
    std::array<std::string, OPUI_MIDI_ENTRY_COUNT> off;
    std::string listen = "comma";
    std::string tap = "period";
    int ticksPerBeat = 24;
};

// Which settings a parsed preset gave (the patterns are always taken).
enum OPUI_MidiPresetField : unsigned {
    OPUI_PRESET_SOURCE1 = 0x1,
    OPUI_PRESET_SOURCE2 = 0x2,
    OPUI_PRESET_DESTINATION = 0x4,
    OPUI_PRESET_SYNC = 0x8,
    OPUI_PRESET_TICKS = 0x10,
    OPUI_PRESET_LISTEN = 0x20,
    OPUI_PRESET_TAP = 0x40
};

// The preset's text, every line ended by a line feed.
std::string OPUIwriteMidiPreset(const OPUI_MidiPreset &preset);

// Parses a preset body into preset, line by line (lines of at most 1024
// characters; a longer one goes on as the next line). "End" or the end of
// the body ends it successfully; a wrong version, an unknown label or an
// unrecognised key stop it with false, keeping what the lines before set.
// *given receives the fields the body set; log receives the messages.
bool OPUIparseMidiPreset(const std::string &body, OPUI_MidiPreset &preset,
                         unsigned *given,
                         const std::function<void(const std::string &)> &log);

// The two built-in presets (1 "Peavey", 2 "Motor-Mix"): every pattern
// set from the table (others empty) and the map mode they set. Answers
// false for another number.
bool OPUIbuiltinMidiPreset(int number, OPUI_MidiPreset &preset, int *mapMode);

// One member of the presets file.
struct OPUI_PresetMember {
    std::string name;
    std::string body;
};

// The largest presets file read, in bytes.
enum { OPUI_PRESET_FILE_MAX = 16 << 20 };

// Reads the members of a presets archive held in bytes, in order, up to
// the trailer. A damaged header (magic, octal digits, a name or body that
// runs past the bytes left) ends the reading with false and *error set;
// the members before it are kept.
bool OPUIreadPresetArchive(const std::string &bytes,
                           std::vector<OPUI_PresetMember> &members,
                           std::string *error);
// The archive of the members, with its trailer. *whole (when given) is
// false when a member could not be written: a name too long for the
// header, or the trailer's own name (left out).
std::string OPUIwritePresetArchive(const std::vector<OPUI_PresetMember> &members,
                                   bool *whole = nullptr);

// The presets file on disk.
class OPUI_PresetFile {
public:
    typedef std::function<void(const std::string &)> Logger;

    // path: the file's path ("$HOME/kelvo/mididevice.pref" expanded).
    explicit OPUI_PresetFile(std::string path) : myPath(std::move(path)) {}
    const std::string &path() const { return myPath; }

    // The whole file (at most OPUI_PRESET_FILE_MAX bytes); false when it
    // cannot be read.
    bool readBytes(std::string &bytes) const;
    // The member names, in file order (none when the file is missing or
    // damaged from its start).
    std::vector<std::string> names() const;
    // Saves body under name (remove: takes the members of that name out;
    // saving gives each of them the body). The members of
    // the old file with a non-empty body are kept in their order; the
    // file is written beside the old one under a temporary name and then
    // renamed over it, so the old file stays whole until the new one is
    // complete. Logs "Saved ..." or "Removed ..." (the latter whether or
    // not the file held the name), or "Cant open save file ...". Answers whether
    // the new file is in place. A file that is there but cannot be read
    // whole is left as it is ("Cant open save file ...").
    bool save(const std::string &name, const std::string &body, bool remove,
              const Logger &log) const;
    // The body of the first member named name. 1 found, 0 no such member,
    // -1 the file cannot be opened.
    int find(const std::string &name, std::string &body) const;

private:
    std::string myPath;
};

// "$HOME/kelvo/mididevice.pref" expanded (the scratch folder stands in for
// a missing HOME).
std::string OPUIdefaultPresetPath();
