/*
 * Turns MIDI mapping presets into text and back, supplies the built-in ones, and keeps the named
 * ones as members of a single CPIO archive on disk. A row is addressed by its entry number, from
 * which kind, index and label are worked out, and the label ties a row to its lines in the preset
 * text. OPUI_PresetFile holds no archive contents between calls: names, find and save each read
 * the file again. Saving rebuilds the archive from the members it could read, writes that to a
 * temporary file and renames it over the old one. The parsers change the caller's objects as they
 * go, so a failed parse can leave part of its result behind.
 */
#include "app/opui/OPUI_MidiPresets.h"

#include "io/UT_CPIOPacket.h"
#include "io/VFS_Open.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "util/UT_DirUtil.h"
#include "util/UT_Env.h"
#include "util/UT_FileUtil.h"
#include "util/UT_String.h"
#include "util/UT_NumberString.h"

#include <cstdio>
#include <cstdlib>
#include <istream>
#include <sstream>

// The tests run in ascending order and each relies on the ones before it, so the first entry of
// each kind must keep the order slider, button, bank, tap, listen. There is no range check: a
// negative entry counts as a slider and one past the listen entry as the clock.
int OPUImidiEntryKind(int entry)
{
    if (entry < OPUI_MIDI_FIRST_BUTTON)
        return OPUI_MIDI_SLIDER;
    if (entry < OPUI_MIDI_FIRST_BANK)
        return OPUI_MIDI_BUTTON;
    if (entry < OPUI_MIDI_TAP_ENTRY)
        return OPUI_MIDI_BANK;
    if (entry == OPUI_MIDI_TAP_ENTRY)
        return OPUI_MIDI_TAP;
    if (entry == OPUI_MIDI_LISTEN_ENTRY)
        return OPUI_MIDI_LISTEN;
    return OPUI_MIDI_CLOCK;
}

// Counts from 0 within the entry's kind. With 96 sliders in front, entry 100 is a button with
// index 4. Tap, listen and clock exist once each and give 0.
int OPUImidiEntryIndex(int entry)
{
    switch (OPUImidiEntryKind(entry)) {
    case OPUI_MIDI_SLIDER:
        return entry;
    case OPUI_MIDI_BUTTON:
        return entry - OPUI_MIDI_FIRST_BUTTON;
    case OPUI_MIDI_BANK:
        return entry - OPUI_MIDI_FIRST_BANK;
    default:
        return 0;
    }
}

// The label is also the key of the row in a saved preset, so changing a text here makes existing
// presets fail to parse at that label. Numbers shown count from 1: entry 100 gives "Button 5".
std::string OPUImidiEntryLabel(int entry)
{
    const int n = OPUImidiEntryIndex(entry) + 1;
    switch (OPUImidiEntryKind(entry)) {
    case OPUI_MIDI_SLIDER:
        return "Slider " + std::to_string(n);
    case OPUI_MIDI_BUTTON:
        return "Button " + std::to_string(n);
    case OPUI_MIDI_BANK:
        return "Bank " + std::to_string(n);
    case OPUI_MIDI_TAP:
        return "Tap";
    case OPUI_MIDI_LISTEN:
        return "Listen";
    default:
        return "MIDI Clk";
    }
}

bool OPUImidiEntryHasOff(int entry)
{
    const int kind = OPUImidiEntryKind(entry);
    return kind != OPUI_MIDI_SLIDER && kind != OPUI_MIDI_CLOCK;
}

// Reads two digits to a byte and three bytes to an event, skipping every character that is neither
// a hex digit nor '-', so spacing does not matter. A dash counts as the digit -1, which makes "--"
// come out as 16 * -1 - 1 = -17, a negative value no real byte has. "b0 07 --" thus gives one
// event {176, 7, -17}. A lone last digit or an event short of three bytes is dropped, and an empty
// text leaves no events.
void OPUIparseMidiPattern(const std::string &text,
                          std::vector<OPUI_MidiPatternEvent> &events)
{
    events.clear();
    int bytes[3];
    int nbytes = 0;
    int first = 0;
    bool half = false;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == '-')
            digit = -1;
        else
            continue;
        if (!half) {
            first = digit;
            half = true;
            continue;
        }
        half = false;
        bytes[nbytes++] = 16 * first + digit;
        if (nbytes == 3) {
            events.push_back({bytes[0], bytes[1], bytes[2]});
            nbytes = 0;
        }
    }
}

// The lines follow what OPUIparseMidiPreset accepts: On and Off must come after their Label, since
// the parser gives them to the last label it met. A value must stay on one line, because the
// parser splits at newlines.
std::string OPUIwriteMidiPreset(const OPUI_MidiPreset &p)
{
    std::string out = "Version:1\n\n";
    auto field = [&out](const char *key, const std::string &value) {
        out += key;
        out += value;
        out += "\n\n";
    };
    // An empty device name is left out, so on reading its bit stays clear in the given mask and
    // the reader's own value is kept. The other settings are written even when empty or 0.
    if (!p.source1.empty())
        field("Source1:", p.source1);
    if (!p.source2.empty())
        field("Source2:", p.source2);
    if (!p.destination.empty())
        field("Destination:", p.destination);
    field("Sync:", std::to_string(p.sync));
    for (int i = 0; i < OPUI_MIDI_ENTRY_COUNT; i++) {
        out += "Label:" + OPUImidiEntryLabel(i) + "\n";
        out += "   On:" + p.on[size_t(i)] + "\n";
        if (OPUImidiEntryHasOff(i))
            out += "  Off:" + p.off[size_t(i)] + "\n";
        out += "\n";
    }
    field("Listen:", p.listen);
    field("Tap:", p.tap);
    field("TicksPerBeat:", std::to_string(p.ticksPerBeat));
    out += "End\n";
    return out;
}

namespace {

// The entry of a label, or -1.
int presetEntryOfLabel(const std::string &label)
{
    // Built once, on the first call, in entry order, so the position in the list is the entry
    // number.
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> v;
        for (int i = 0; i < OPUI_MIDI_ENTRY_COUNT; i++)
            v.push_back(OPUImidiEntryLabel(i));
        return v;
    }();
    for (size_t i = 0; i < labels.size(); i++)
        if (labels[i] == label)
            return int(i);
    return -1;
}

// The longest line piece read at once (as a 1024-byte line buffer holds).
const size_t thePresetLineMax = 1023;

} // namespace

// Overwrites only the fields the text names; the rest of p keeps what the caller put there. An
// unknown version, label or key is logged and stops the parse with false, but fields read up to
// then stay set and the mask is still handed out. The On and Off rows have no bit in the mask. A
// text with no Version line is accepted.
bool OPUIparseMidiPreset(const std::string &body, OPUI_MidiPreset &p,
                         unsigned *given,
                         const std::function<void(const std::string &)> &log)
{
    unsigned set = 0;
    int current = -1;
    bool ok = true;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find('\n', pos);
        size_t len = (end == std::string::npos ? body.size() : end) - pos;
        // The extra 1 steps over the newline. For a last line without one, this lands past the end
        // and finishes the loop.
        size_t next = pos + len + 1;
        // An overlong line is cut and its rest is read as a line of its own: 1500 characters
        // become pieces of 1023 and 477. There is no newline to skip at the cut, hence no extra 1.
        // A rest without a colon is then ignored.
        if (len > thePresetLineMax) {
            len = thePresetLineMax;
            next = pos + len;
        }
        const std::string line = body.substr(pos, len);
        pos = next;
        if (line == "End")
            break;
        // Blank lines and others without a colon are passed over without an error.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // The writer indents On and Off, so leading spaces are taken off the key. The value is
        // kept exactly as it stands after the first colon, so "Label: Tap" with a space matches no
        // label.
        size_t k = 0;
        while (k < colon && line[k] == ' ')
            k++;
        const std::string key = line.substr(k, colon - k);
        const std::string value = line.substr(colon + 1);
        if (key == "Version") {
            if (UTleadingInt(value.c_str()) != 1) {
                log("Unknown version: " + value);
                ok = false;
                break;
            }
        } else if (key == "Source" || key == "Source1") {
            p.source1 = value;
            set |= OPUI_PRESET_SOURCE1;
        } else if (key == "Source2") {
            p.source2 = value;
            set |= OPUI_PRESET_SOURCE2;
        } else if (key == "Destination") {
            p.destination = value;
            set |= OPUI_PRESET_DESTINATION;
        } else if (key == "Listen") {
            p.listen = value;
            set |= OPUI_PRESET_LISTEN;
        } else if (key == "Tap") {
            p.tap = value;
            set |= OPUI_PRESET_TAP;
        } else if (key == "Sync") {
            p.sync = UTleadingInt(value.c_str());
            set |= OPUI_PRESET_SYNC;
        } else if (key == "TicksPerBeat") {
            p.ticksPerBeat = UTleadingInt(value.c_str());
            set |= OPUI_PRESET_TICKS;
        } else if (key == "Label") {
            current = presetEntryOfLabel(value);
            if (current < 0) {
                log("Label out of range " + value);
                ok = false;
                break;
            }
        } else if (key == "On") {
            // Rows that come before the first Label have no entry to go to and are ignored.
            if (current >= 0)
                p.on[size_t(current)] = value;
        } else if (key == "Off") {
            // An Off text for a slider or the clock is dropped quietly rather than refused.
            if (current >= 0 && OPUImidiEntryHasOff(current))
                p.off[size_t(current)] = value;
        } else if (key == "BeatTiming" || key == "BeatsPerMinute" ||
                   key == "DoReset" || key == "BeatsTied" ||
                   key == "ResetFrame") {
            // These settings live in the key store.
        } else {
            log("Unrecognized line (" + key + ")");
            ok = false;
            break;
        }
    }
    if (given)
        *given = set;
    return ok;
}

namespace {

// The inverse of OPUIparseMidiPattern for whole events: {0xb0, 0x07, -1} becomes "b0 07 --". Any
// negative number is written as dashes. The mask holds the others to two digits, which with the
// closing null fit the buffer.
std::string presetHexEvents(std::initializer_list<int> bytes)
{
    std::string s;
    char buf[4];
    for (int b : bytes) {
        if (!s.empty())
            s += ' ';
        if (b < 0) {
            s += "--";
        } else {
            std::snprintf(buf, sizeof(buf), "%02x", b & 0xff);
            s += buf;
        }
    }
    return s;
}

void setPresetRow(OPUI_MidiPreset &p, int entry, const std::string &on,
            const std::string &off)
{
    p.on[size_t(entry)] = on;
    p.off[size_t(entry)] = off;
}

// A Motor-Mix button: two control changes, the second's value the lamp.
void motorMixRow(OPUI_MidiPreset &p, int entry, int select, int onByte,
                 int offByte)
{
    // Six bytes make two events when parsed. The tap row of the second preset, with select 0x09
    // and on byte 0x40, reads "b0 0f 09 b0 2f 40", and its Off text differs only in the last byte,
    // 00.
    setPresetRow(p, entry, presetHexEvents({0xb0, 0x0f, select, 0xb0, 0x2f, onByte}),
           presetHexEvents({0xb0, 0x0f, select, 0xb0, 0x2f, offByte}));
}

} // namespace

// Fills p with built-in preset 1 or 2; any other number returns false with p untouched. Only the
// On and Off rows are replaced, so devices, sync, listen, tap and ticks keep the caller's values.
// mapMode, which may be null, receives 0 for preset 1 and 1 for preset 2.
bool OPUIbuiltinMidiPreset(int number, OPUI_MidiPreset &p, int *mapMode)
{
    if (number != 1 && number != 2)
        return false;
    // Both presets fill only some of the rows, so the old texts must go first or they would remain
    // mixed in with the new ones.
    for (size_t i = 0; i < p.on.size(); i++) {
        p.on[i].clear();
        p.off[i].clear();
    }
    const std::string clock = presetHexEvents({0xf8, 0x00, 0x00});
    if (number == 1) {
        // The low four bits of a MIDI status byte are the channel, so each of the 16 sliders and
        // buttons gets a channel of its own. For i = 2, slider 3 has "b2 07 --" and button 3 has
        // "92 3c 7f" with Off "92 3c 00".
        for (int i = 0; i < 16; i++) {
            setPresetRow(p, i, presetHexEvents({0xb0 + i, 0x07, -1}), "");
            setPresetRow(p, OPUI_MIDI_FIRST_BUTTON + i,
                   presetHexEvents({0x90 + i, 0x3c, 0x7f}),
                   presetHexEvents({0x90 + i, 0x3c, 0x00}));
        }
        // Tap has the same texts as button 16 (status 0x9f), and listen below the same as button
        // 15 (0x9e).
        setPresetRow(p, OPUI_MIDI_TAP_ENTRY, presetHexEvents({0x9f, 0x3c, 0x7f}),
               presetHexEvents({0x9f, 0x3c, 0x00}));
        setPresetRow(p, OPUI_MIDI_LISTEN_ENTRY, presetHexEvents({0x9e, 0x3c, 0x7f}),
               presetHexEvents({0x9e, 0x3c, 0x00}));
        setPresetRow(p, OPUI_MIDI_CLOCK_ENTRY, clock, "");
        if (mapMode)
            *mapMode = 0;
        return true;
    }
    for (int i = 0; i < 8; i++)
        setPresetRow(p, i, presetHexEvents({0xb0, i, -1}), "");
    // Button groups of eight: first button, lamp value when on.
    const struct {
        int first;
        int lamp;
    } groups[] = {{0, 0x43}, {8, 0x42}, {32, 0x44}, {40, 0x45}, {48, 0x41}};
    // The inner index is both the position in the group and the select byte, and the off value is
    // the lamp value less 0x40. Group {32, 0x44} with i = 3 fills "Button 36" with select 3, on
    // 0x44 and off 0x04.
    for (const auto &g : groups)
        for (int i = 0; i < 8; i++)
            motorMixRow(p, OPUI_MIDI_FIRST_BUTTON + g.first + i, i, g.lamp,
                        g.lamp - 0x40);
    motorMixRow(p, OPUI_MIDI_FIRST_BUTTON + 57, 0x08, 0x40, 0x00);
    motorMixRow(p, OPUI_MIDI_FIRST_BUTTON + 59, 0x09, 0x44, 0x04);
    motorMixRow(p, OPUI_MIDI_FIRST_BUTTON + 60, 0x09, 0x43, 0x03);
    // "Bank 1" to "Bank 6": lamps 0x47 down to 0x42.
    for (int i = 0; i < 6; i++)
        motorMixRow(p, OPUI_MIDI_FIRST_BANK + i, 0x08, 0x47 - i, 0x07 - i);
    motorMixRow(p, OPUI_MIDI_TAP_ENTRY, 0x09, 0x40, 0x00);
    motorMixRow(p, OPUI_MIDI_LISTEN_ENTRY, 0x09, 0x41, 0x01);
    setPresetRow(p, OPUI_MIDI_CLOCK_ENTRY, clock, "");
    if (mapMode)
        *mapMode = 1;
    return true;
}

// Appends to members without clearing it, and returns true only once the trailer is met. On damage
// it returns false, but the members read before that point stay in the list, and names, find and
// save go on to use them.
bool OPUIreadPresetArchive(const std::string &bytes,
                           std::vector<OPUI_PresetMember> &members,
                           std::string *error)
{
    std::istringstream is(bytes);
    UT_CPIOPacket packet;
    for (;;) {
        UT_String name("mididevice.pref");
        const int r = packet.openRead(is, name);
        if (r == UT_CPIOPacket::CPIO_TRAILER)
            return true;
        if (r != UT_CPIOPacket::CPIO_OK) {
            if (error)
                *error = "damaged member header";
            return false;
        }
        // The stream now stands at the start of the body. The stated size is checked against the
        // bytes left before anything is copied: with 100 bytes in all and the body starting at 90,
        // a size of 20 is refused because 20 > 10.
        const long long at = (long long)is.tellg();
        if (at < 0 || packet.getBodySize() > (long long)bytes.size() - at) {
            if (error)
                *error = "member body runs past the end of the file";
            return false;
        }
        OPUI_PresetMember m;
        m.name = name.buffer() ? name.buffer() : "";
        m.body = bytes.substr(size_t(at), size_t(packet.getBodySize()));
        // The body was copied from the string, so the stream itself has not moved yet; it has to
        // be taken past the body for the next turn to find a header.
        if (packet.skipBody(is) != 0) {
            if (error)
                *error = "member body runs past the end of the file";
            return false;
        }
        members.push_back(std::move(m));
    }
}

// Puts the members into one archive, in order. A member that cannot be stored does not stop the
// others, so the returned bytes may lack some; a caller about to replace a file must look at
// whole.
std::string OPUIwritePresetArchive(const std::vector<OPUI_PresetMember> &members,
                                   bool *whole)
{
    std::ostringstream os;
    UT_CPIOPacket packet;
    bool ok = true;
    for (const OPUI_PresetMember &m : members) {
        // A member named as the trailer would end the reading there.
        if (m.name == "TRAILER!!!") {
            ok = false;
            continue;
        }
        std::ostream *body = packet.openWrite();
        if (body)
            body->write(m.body.data(), std::streamsize(m.body.size()));
        if (!body || packet.closeWrite(os, m.name.c_str()) != UT_CPIOPacket::CPIO_OK)
            ok = false;
    }
    if (packet.writeTrailer(os) != UT_CPIOPacket::CPIO_OK)
        ok = false;
    if (whole)
        *whole = ok;
    return os.str();
}

// Returns false when the file cannot be opened or holds more than OPUI_PRESET_FILE_MAX bytes. In
// the second case bytes already has part of the contents and must not be used.
bool OPUI_PresetFile::readBytes(std::string &bytes) const
{
    std::unique_ptr<std::istream> in = vfsOpenDiskRead(myPath.c_str());
    if (!in)
        return false;
    bytes.clear();
    char buf[65536];
    // The last, short read sets the stream's fail state, so the count is tested too or the tail
    // would be lost. A 70000-byte file comes in as 65536 and then 4464 bytes.
    while (in->read(buf, sizeof(buf)) || in->gcount() > 0) {
        bytes.append(buf, size_t(in->gcount()));
        if (bytes.size() > size_t(OPUI_PRESET_FILE_MAX))
            return false;
    }
    return true;
}

// Names come in file order with duplicates kept. A file that cannot be read gives an empty list,
// the same as one without presets.
std::vector<std::string> OPUI_PresetFile::names() const
{
    std::vector<std::string> out;
    std::string bytes;
    std::vector<OPUI_PresetMember> members;
    if (readBytes(bytes))
        OPUIreadPresetArchive(bytes, members, nullptr);
    for (const OPUI_PresetMember &m : members)
        out.push_back(m.name);
    return out;
}

// Returns 1 when found, 0 when the file has no such member and -1 when the file cannot be read.
// body is written only for 1, and the first of several members with the same name wins.
int OPUI_PresetFile::find(const std::string &name, std::string &body) const
{
    std::string bytes;
    if (!readBytes(bytes))
        return -1;
    std::vector<OPUI_PresetMember> members;
    OPUIreadPresetArchive(bytes, members, nullptr);
    for (const OPUI_PresetMember &m : members)
        if (m.name == name) {
            body = m.body;
            return 1;
        }
    return 0;
}

// Adds, replaces or removes one preset by rewriting the whole file. A file that does not exist yet
// counts as empty, so the first save creates it. Every outcome, good or bad, is told through log,
// which must therefore be callable.
bool OPUI_PresetFile::save(const std::string &name, const std::string &body,
                           bool remove, const Logger &log) const
{
    std::vector<OPUI_PresetMember> kept;
    std::string bytes;
    if (readBytes(bytes)) {
        std::vector<OPUI_PresetMember> members;
        OPUIreadPresetArchive(bytes, members, nullptr);
        // Members with an empty body are left out, so any save also drops them from the file.
        for (OPUI_PresetMember &m : members)
            if (!m.body.empty())
                kept.push_back(std::move(m));
    } else if (SYSexists(myPath.c_str())) {
        // The new file is made of the members read from the old one: a
        // file that is there but cannot be read whole (too large, or not
        // readable) would lose every preset it holds.
        log("Cant open save file " + myPath);
        return false;
    }
    bool found = false;
    std::vector<OPUI_PresetMember> out;
    for (OPUI_PresetMember &m : kept) {
        if (m.name == name) {
            // Every member of the name takes the new text in its place (or
            // goes, when removing).
            if (!remove)
                out.push_back({name, body});
            found = true;
            continue;
        }
        out.push_back(std::move(m));
    }
    // Only a new name goes to the end; a replaced one has kept its place, so the order of the menu
    // entries does not shift.
    if (!remove && !found)
        out.push_back({name, body});

    const std::string folder = UTdirname(myPath.c_str());
    // The result is not looked at here: if the folder cannot be made, creating the temporary file
    // in it fails next and the save is reported as failed.
    if (!folder.empty() && !SYSisDirectory(folder.c_str()))
        UTmakeDirectory(folder.c_str());
    char tmp[4096];
    // The temporary file lies in the folder of the target because a rename can only replace a file
    // within the same file system.
    const int fd = SYSmakeTempFile(folder.empty() ? "." : folder.c_str(),
                                   ".mididevice.", ".tmp", tmp, sizeof(tmp));
    bool written = false;
    if (fd >= 0) {
        // Only the name is needed from here on; the file is opened again by path as a stream.
        SYScloseFd(fd);
        std::unique_ptr<std::ostream> os =
            vfsOpenWrite(tmp, VFS_Purpose::USER_FILE, VFS_Access::trusted());
        if (os) {
            // A member the archive cannot hold would be reported as saved
            // and never be found again: nothing is written then.
            bool whole = false;
            const std::string archive = OPUIwritePresetArchive(out, &whole);
            if (whole) {
                os->write(archive.data(), std::streamsize(archive.size()));
                // Buffered data may fail to reach the disk only at the flush, so the stream's
                // state is taken after it.
                os->flush();
                written = bool(*os);
            }
            // Closes the stream before the file is renamed or removed below.
            os.reset();
        }
        // The old file is replaced only by a complete new one.
        if (!written || SYSrename(tmp, myPath.c_str()) != 0) {
            SYSremoveFile(tmp);
            written = false;
        }
    }
    // Reached with false from each failure above: no temporary file, no stream, a member the
    // archive refused, a failed write or a failed rename. The old presets file is still in place
    // in these cases.
    if (!written) {
        log("Cant open save file " + myPath);
        return false;
    }
    // A removal is told whether or not the file held the name.
    if (!remove)
        log("Saved " + name + " within " + myPath);
    else
        log("Removed " + name + " from " + myPath);
    return true;
}

// An unset and an empty HOME are treated alike: the temporary directory takes its place, and
// without that the current one, giving "./kelvo/mididevice.pref". The folder need not exist, since
// save makes it.
std::string OPUIdefaultPresetPath()
{
    const char *home = UTgetEnv("HOME");
    std::string base = home && *home ? home : "";
    if (base.empty()) {
        const char *tmp = UTgetTempDirectory();
        base = tmp ? tmp : ".";
    }
    return base + "/kelvo/mididevice.pref";
}
