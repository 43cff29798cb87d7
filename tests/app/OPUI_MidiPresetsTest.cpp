// The MIDI mapping presets: byte patterns, the built-in tables, the preset
// text, and the presets file as a CPIO archive that GNU cpio and bsdtar
// read and write too.
#include "tests/app/OPUI_MidiMapperFixture.h"

#include <sys/stat.h>

using midimapper_test::MapperFixture;

namespace {

// Closing the quotes, adding an escaped quote and opening them again is how a single quote gets
// through the shell, since nothing can be escaped between single quotes. The text it's becomes
// 'it'\''s', and spaces or dollar signs pass unchanged.
std::string shellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Counts the non-empty texts of one whole On or Off column. Comparing this total with the number
// of expected rows catches an entry that is set by mistake and that no row looks at.
int countSet(const std::array<std::string, OPUI_MIDI_ENTRY_COUNT> &texts)
{
    int n = 0;
    for (const std::string &t : texts)
        n += !t.empty();
    return n;
}

} // namespace

// An event takes exactly three pairs, so "b0 07" gives none and the fourth pair of "f8 00 00 11"
// is dropped. Characters that are neither hex digits nor dashes are skipped even inside a pair:
// "9x0:3c,7f" reads as 90 3c 7f. The "--" pair comes out as -17, which no hex pair can give, as
// those run from 0 to 255.
TEST(OPUI_MidiPresetsTest, PatternsGroupHexPairsIntoEvents)
{
    const struct {
        const char *text;
        std::vector<std::vector<int>> events;
    } cases[] = {
        {"b0 07 --", {{0xb0, 0x07, -17}}},
        {"b0 07", {}},
        {"B0 0F 00 b0 2f 43", {{0xb0, 0x0f, 0x00}, {0xb0, 0x2f, 0x43}}},
        {"f8 00 00 11", {{0xf8, 0, 0}}},
        {"9x0:3c,7f", {{0x90, 0x3c, 0x7f}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<OPUI_MidiPatternEvent> events;
        OPUIparseMidiPattern(c.text, events);
        // The sizes must agree before the loop, because it indexes the expected list with the
        // count of the parsed one.
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); i++) {
            EXPECT_EQ(events[i].status, c.events[i][0]);
            EXPECT_EQ(events[i].data1, c.events[i][1]);
            EXPECT_EQ(events[i].data2, c.events[i][2]);
        }
    }
}

// In preset 2 a text holds two events, and Off differs from On only in its last byte, which is
// lower by 0x40: 43 turns into 03 and 47 into 07. In both presets the sliders and the clock have
// an On text only.
TEST(OPUI_MidiPresetsTest, BuiltInTables)
{
    const struct {
        int preset;
        int entry;
        const char *on;
        const char *off;
    } rows[] = {
        {1, 0, "b0 07 --", ""},
        {1, 15, "bf 07 --", ""},
        {1, 16, "", ""},
        {1, OPUI_MIDI_FIRST_BUTTON, "90 3c 7f", "90 3c 00"},
        {1, OPUI_MIDI_FIRST_BUTTON + 15, "9f 3c 7f", "9f 3c 00"},
        {1, OPUI_MIDI_TAP_ENTRY, "9f 3c 7f", "9f 3c 00"},
        {1, OPUI_MIDI_LISTEN_ENTRY, "9e 3c 7f", "9e 3c 00"},
        {1, OPUI_MIDI_CLOCK_ENTRY, "f8 00 00", ""},
        {2, 7, "b0 07 --", ""},
        {2, 8, "", ""},
        {2, OPUI_MIDI_FIRST_BUTTON, "b0 0f 00 b0 2f 43", "b0 0f 00 b0 2f 03"},
        {2, OPUI_MIDI_FIRST_BUTTON + 9, "b0 0f 01 b0 2f 42", "b0 0f 01 b0 2f 02"},
        {2, OPUI_MIDI_FIRST_BUTTON + 16, "", ""},
        {2, OPUI_MIDI_FIRST_BUTTON + 39, "b0 0f 07 b0 2f 44", "b0 0f 07 b0 2f 04"},
        {2, OPUI_MIDI_FIRST_BUTTON + 40, "b0 0f 00 b0 2f 45", "b0 0f 00 b0 2f 05"},
        {2, OPUI_MIDI_FIRST_BUTTON + 55, "b0 0f 07 b0 2f 41", "b0 0f 07 b0 2f 01"},
        {2, OPUI_MIDI_FIRST_BUTTON + 57, "b0 0f 08 b0 2f 40", "b0 0f 08 b0 2f 00"},
        {2, OPUI_MIDI_FIRST_BUTTON + 59, "b0 0f 09 b0 2f 44", "b0 0f 09 b0 2f 04"},
        {2, OPUI_MIDI_FIRST_BUTTON + 60, "b0 0f 09 b0 2f 43", "b0 0f 09 b0 2f 03"},
        {2, OPUI_MIDI_FIRST_BANK, "b0 0f 08 b0 2f 47", "b0 0f 08 b0 2f 07"},
        {2, OPUI_MIDI_FIRST_BANK + 5, "b0 0f 08 b0 2f 42", "b0 0f 08 b0 2f 02"},
        {2, OPUI_MIDI_FIRST_BANK + 6, "", ""},
        {2, OPUI_MIDI_TAP_ENTRY, "b0 0f 09 b0 2f 40", "b0 0f 09 b0 2f 00"},
        {2, OPUI_MIDI_LISTEN_ENTRY, "b0 0f 09 b0 2f 41", "b0 0f 09 b0 2f 01"},
        {2, OPUI_MIDI_CLOCK_ENTRY, "f8 00 00", ""},
    };
    // Indexed by the preset number itself, so slot 0 belongs to no preset and serves only as the
    // target of the call that must fail.
    OPUI_MidiPreset tables[3];
    // Starting from -1 proves that the 0 expected for preset 1 was written by the call and was not
    // there before.
    int modes[3] = {-1, -1, -1};
    for (int p = 1; p <= 2; p++)
        ASSERT_TRUE(OPUIbuiltinMidiPreset(p, tables[p], &modes[p]));
    // Preset numbers end at 2. The mode pointer may be null for a caller that needs only the
    // texts.
    EXPECT_FALSE(OPUIbuiltinMidiPreset(3, tables[0], nullptr));
    EXPECT_EQ(modes[1], 0);
    EXPECT_EQ(modes[2], 1);
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.preset) + ": " + OPUImidiEntryLabel(r.entry));
        EXPECT_EQ(tables[r.preset].on[size_t(r.entry)], r.on);
        EXPECT_EQ(tables[r.preset].off[size_t(r.entry)], r.off);
    }
    // Nothing but the rows of the tables is set.
    EXPECT_EQ(countSet(tables[1].on), 16 + 16 + 3);
    // That is 60 texts in all: 8 sliders, 43 buttons, 6 banks, and the tap, listen and clock
    // entries. The gaps between them, such as button offset 16 and bank offset 6, have rows above
    // that expect empty texts.
    EXPECT_EQ(countSet(tables[2].on), 8 + 40 + 3 + 6 + 3);
}

// The stored text of a preset: every single-line field followed by an empty
// line, a source without an item text left out, one block per entry (the
// On line after three spaces, the Off line after two, for entries that have
// one) closed by an empty line, and "End" last with nothing after it.
TEST(OPUI_MidiPresetsTest, PresetTextHasItsStoredLayout)
{
    // Destination, listen and tap are left at their defaults, which the expected text shows as
    // Off, comma and period.
    OPUI_MidiPreset p;
    p.source1 = "In A";
    // An empty source writes no line at all, so in the expected head Destination follows Source1
    // directly.
    p.source2 = "";
    p.sync = 3;
    p.on[0] = "b0 07 --";
    p.on[OPUI_MIDI_FIRST_BUTTON] = "90 3c 7f";
    p.off[OPUI_MIDI_FIRST_BUTTON] = "90 3c 00";
    p.ticksPerBeat = 96;
    const std::string text = OPUIwriteMidiPreset(p);
    const std::string head = "Version:1\n\nSource1:In A\n\nDestination:Off\n\nSync:3\n\n"
                             "Label:Slider 1\n   On:b0 07 --\n\nLabel:Slider 2\n   On:\n\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, head.size());
    // The seam between two kinds of entry: the sliders end at 96 without an Off line, and from
    // Button 1 on each block has one, even when its text is empty.
    EXPECT_NE(text.find("\n\nLabel:Slider 96\n   On:\n\nLabel:Button 1\n   On:90 3c 7f\n"
                        "  Off:90 3c 00\n\nLabel:Button 2\n   On:\n  Off:\n\n"),
              std::string::npos);
    const std::string tail = "\n\nLabel:Listen\n   On:\n  Off:\n\nLabel:MIDI Clk\n   On:\n\n"
                             "Listen:comma\n\nTap:period\n\nTicksPerBeat:96\n\nEnd\n";
    // Without this check a text shorter than the tail would make the unsigned subtraction below
    // wrap around, and substr would throw instead of reporting a failure.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // 203 blocks; sliders and the clock have no Off line.
    auto count = [&text](const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            n++;
        return n;
    };
    // 96 sliders, 96 buttons, 8 banks, tap, listen and the clock make 203. Taking away the 96
    // sliders and the clock leaves the 106 entries that have an Off line.
    EXPECT_EQ(count("\nLabel:"), 203);
    EXPECT_EQ(count("\n   On:"), 203);
    EXPECT_EQ(count("\n  Off:"), 96 + 8 + 2);
    // Read back, it gives the same preset.
    OPUI_MidiPreset back;
    back.source2 = "kept";
    // The mask tells which fields the text really held. Source2 has no line here, so its bit must
    // stay clear, and a caller can tell a field that was left out from one that was given.
    unsigned given = 0;
    EXPECT_TRUE(OPUIparseMidiPreset(text, back, &given, [](const std::string &) {}));
    EXPECT_EQ(given & OPUI_PRESET_SOURCE2, 0u);
    EXPECT_EQ(back.source1, "In A");
    EXPECT_EQ(back.sync, 3);
    EXPECT_EQ(back.on, p.on);
    EXPECT_EQ(back.off, p.off);
    EXPECT_EQ(back.ticksPerBeat, 96);
}

// A bad line ends the reading with false, but what was read before it stays in the preset, so a
// caller must look at the result before using the texts. An On line ahead of any label, a line
// without a colon and an Off line for a slider are passed over without failing. Spaces before the
// key are dropped, those after the colon belong to the value, and the last line needs no newline.
TEST(OPUI_MidiPresetsTest, BodiesStopAtTheirFirstBadLine)
{
    const struct {
        const char *body;
        bool ok;
        const char *message;
        const char *slider1;
        const char *slider2;
    } cases[] = {
        {"Version:1\nLabel:Slider 1\n   On:b0 07 --\nEnd\nLabel:Slider 2\n"
         "   On:b1 07 --\n",
         true, "", "b0 07 --", ""},
        {"Version:2\nLabel:Slider 1\n   On:x\n", false, "Unknown version: 2", "",
         ""},
        {"Label:Slider 1\n   On:a\nLabel:Slider 97\n   On:b\n", false,
         "Label out of range Slider 97", "a", ""},
        {"Label:Slider 1\n   On:a\nBogus:1\nLabel:Slider 2\n   On:b\n", false,
         "Unrecognized line (Bogus)", "a", ""},
        {"On:early\nno colon here\nLabel:Slider 2\n  Off:ignored\n   On: spaced \n",
         true, "", "", " spaced "},
        {"BeatsPerMinute:99\nDoReset:1\nLabel:Slider 1\n On:z", true, "", "z",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        OPUI_MidiPreset p;
        std::vector<std::string> log;
        EXPECT_EQ(OPUIparseMidiPreset(c.body, p, nullptr,
                                      [&](const std::string &l) {
                                          log.push_back(l);
                                      }),
                  c.ok);
        // The good cases expect an empty message, and an empty log is turned into one so that both
        // kinds of case share this comparison.
        EXPECT_EQ(log.empty() ? std::string() : log[0], c.message);
        EXPECT_EQ(p.on[0], c.slider1);
        EXPECT_EQ(p.on[1], c.slider2);
        // Slider 2 gets an Off line in one of the bodies. Sliders have no Off text, so it must not
        // be stored.
        EXPECT_EQ(p.off[1], "");
    }
}

TEST(OPUI_MidiPresetsTest, ArchivesReadAndWriteAsGnuCpioAndBsdtarDo)
{
    // Both tools are optional on a build machine, so their absence skips the check and does not
    // count as a failure.
    if (!kvtest::haveProgram("cpio") || !kvtest::haveProgram("bsdtar"))
        GTEST_SKIP() << "cpio or bsdtar missing";
    kvtest::ScratchDir dir;
    // One name contains a space, and one body is much longer than the other, so a wrong length in
    // the first header would misplace the second member.
    const std::vector<OPUI_PresetMember> members = {
        {"Default", "Version:1\nEnd\n"}, {"My Preset", std::string(5000, 'x')}};
    ASSERT_TRUE(kvtest::writeFile(dir.file("ours.pref"),
                                  OPUIwritePresetArchive(members)));
    // cpio takes the archive on its standard input and bsdtar as the argument of -f, so the same
    // quoted path can follow either string.
    for (const char *lister : {"cpio -it -H odc <", "bsdtar -tf"}) {
        SCOPED_TRACE(lister);
        std::string out;
        ASSERT_EQ(kvtest::runCommand(std::string(lister) + " " +
                                         shellQuote(dir.file("ours.pref")) +
                                         " 2>/dev/null",
                                     &out),
                  0);
        // The listing must not show the closing trailer entry, which both tools take as the end
        // mark and not as a file.
        EXPECT_EQ(out, "Default\nMy Preset\n");
    }
    // GNU cpio's own archive of two files reads member by member.
    ASSERT_EQ(mkdir(dir.file("in").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(dir.file("in/Stage"), "Version:1\nSync:1\nEnd\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("in/Home"), "Version:1\nEnd\n"));
    // cpio -o archives the names in the order it reads them, so Stage comes before Home whatever
    // order the folder lists them in. The archive goes one folder up, outside the folder being
    // packed.
    ASSERT_EQ(kvtest::runCommand("cd " + shellQuote(dir.file("in")) +
                                 " && printf 'Stage\\nHome\\n' | cpio -o -H odc"
                                 " > ../theirs.pref 2>/dev/null"),
              0);
    std::string bytes, why;
    ASSERT_TRUE(kvtest::readFile(dir.file("theirs.pref"), bytes));
    std::vector<OPUI_PresetMember> read;
    ASSERT_TRUE(OPUIreadPresetArchive(bytes, read, &why)) << why;
    // Exactly two: neither the trailer nor the padding that cpio writes after it may turn up as a
    // member.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "Stage");
    EXPECT_EQ(read[0].body, "Version:1\nSync:1\nEnd\n");
    EXPECT_EQ(read[1].name, "Home");
}

TEST(OPUI_MidiPresetsTest, DamagedHeadersEndTheReadingKeepingWhatCameBefore)
{
    const std::string good =
        OPUIwritePresetArchive({{"A", "Version:1\nEnd\n"}, {"B", "body"}});
    // 76 + 2 + 14 = 92, the offset of the second member's header. The odc format does not align
    // its members, so each header follows the previous body directly.
    const size_t second = 76 + 2 + 14; // header, "A\0", the body
    // Pins the offset on the magic number. If the layout moved, the damage below would land in a
    // body and the cases would prove nothing.
    ASSERT_EQ(good.compare(second, 6, "070707"), 0);
    // Offsets within the 76-byte header: 0 is the magic, 10 lies in a number field where 9 is no
    // octal digit, 59 starts the six-digit name size and 65 the eleven-digit body size. Octal
    // 777777 is 262143 bytes and 77777777777 is one byte less than 8 GiB, both far past the end of
    // this archive.
    const struct {
        const char *name;
        size_t at;
        const char *bytes;
    } cases[] = {{"magic", second, "070708"},
                 {"octal digit", second + 10, "9"},
                 {"body past the end", second + 65, "77777777777"},
                 {"name past the end", second + 59, "777777"},
                 {"cut short", std::string::npos, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // A case without replacement bytes cuts the archive 40 bytes into the second header, which
        // needs 76.
        if (c.bytes)
            bytes.replace(c.at, std::strlen(c.bytes), c.bytes);
        else
            bytes.resize(second + 40);
        std::vector<OPUI_PresetMember> read;
        std::string why;
        EXPECT_FALSE(OPUIreadPresetArchive(bytes, read, &why));
        EXPECT_FALSE(why.empty());
        // The first member is delivered although the call returns false, so a filled list alone
        // does not mean that the archive was read whole.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, "A");
    }
}

TEST(OPUI_MidiPresetsTest, SavingKeepsOneMemberInPlaceAndDropsEmptyBodies)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("kelvo/mididevice.pref");
    ASSERT_EQ(mkdir(dir.file("kelvo").c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(
        path, OPUIwritePresetArchive(
                  {{"First", "1"}, {"Empty", ""}, {"Stage", "2"}})));
    OPUI_PresetFile file(path);
    std::vector<std::string> log;
    auto logger = [&](const std::string &l) { log.push_back(l); };

    // Saving twice shows that the second save replaces the member written by the first and does
    // not add another of the same name.
    ASSERT_TRUE(file.save("First", "one", false, logger));
    ASSERT_TRUE(file.save("First", "uno", false, logger));
    EXPECT_EQ(file.names(), (std::vector<std::string>{"First", "Stage"}));
    std::string body;
    // find has three results: 1 when the name is there, 0 when the file can be read but lacks it,
    // and -1 when there is no file to read.
    EXPECT_EQ(file.find("First", body), 1);
    EXPECT_EQ(body, "uno");
    // A name that the file does not hold yet goes to the end, while known names keep their places.
    // The restore menu lists the members in this same order.
    ASSERT_TRUE(file.save("Default", "d", false, logger));
    EXPECT_EQ(file.names(),
              (std::vector<std::string>{"First", "Stage", "Default"}));
    EXPECT_EQ(log.back(), "Saved Default within " + path);

    // Removing a name the file lacks leaves its members and still says
    // so; removing one that is there takes it out.
    log.clear();
    ASSERT_TRUE(file.save("Nowhere", "", true, logger));
    EXPECT_EQ(log, (std::vector<std::string>{"Removed Nowhere from " + path}));
    EXPECT_EQ(file.names(),
              (std::vector<std::string>{"First", "Stage", "Default"}));
    log.clear();
    ASSERT_TRUE(file.save("Stage", "", true, logger));
    EXPECT_EQ(log, (std::vector<std::string>{"Removed Stage from " + path}));
    EXPECT_EQ(file.names(), (std::vector<std::string>{"First", "Default"}));
    EXPECT_EQ(file.find("Stage", body), 0);
    EXPECT_EQ(OPUI_PresetFile(dir.file("none")).find("First", body), -1);

    // A folder that cannot take the new file leaves the old one whole.
    std::string before;
    ASSERT_TRUE(kvtest::readFile(path, before));
    // Without write permission on the folder no new file can be created in it, although the preset
    // file itself could still be written.
    ASSERT_EQ(chmod(dir.file("kelvo").c_str(), 0555), 0);
    log.clear();
    const bool saved = file.save("First", "lost", false, logger);
    // The permission comes back before any check, since a failing ASSERT returns at once and would
    // leave a folder whose contents cannot be deleted.
    chmod(dir.file("kelvo").c_str(), 0755);
    // Root is not held back by the folder's mode, so for root the save may well succeed and the
    // checks do not apply.
    if (geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(log, (std::vector<std::string>{"Cant open save file " + path}));
        std::string after;
        ASSERT_TRUE(kvtest::readFile(path, after));
        EXPECT_EQ(after, before);
    }
    // A rename that fails (the name is taken by a folder) leaves no new
    // file and says so.
    ASSERT_EQ(mkdir(dir.file("kelvo/taken").c_str(), 0755), 0);
    log.clear();
    EXPECT_FALSE(OPUI_PresetFile(dir.file("kelvo/taken")).save("A", "a", false,
                                                               logger));
    EXPECT_EQ(log, (std::vector<std::string>{"Cant open save file " +
                                             dir.file("kelvo/taken")}));
    // Has to go before the listing below, which expects the preset file alone.
    rmdir(dir.file("kelvo/taken").c_str());
    // No temporary file is left behind.
    std::string listing;
    // The -A option also lists names that begin with a dot, so a hidden temporary file would show
    // up too.
    kvtest::runCommand("ls -A " + shellQuote(dir.file("kelvo")), &listing);
    EXPECT_EQ(listing, "mididevice.pref\n");
}

// A file may hold one name twice (written by hand or by another tool):
// saving that name gives every member of it the new text in its place,
// removing it takes every one out; the other members stay as they were.
TEST(OPUI_MidiPresetsTest, EveryMemberOfTheSavedNameIsReplaced)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("mididevice.pref");
    const std::vector<OPUI_PresetMember> start = {{"A", "1"}, {"B", "2"}, {"A", "3"}};
    auto noLog = [](const std::string &) {};
    const struct {
        bool remove;
        std::vector<std::pair<std::string, std::string>> want;
    } cases[] = {
        {false, {{"A", "new"}, {"B", "2"}, {"A", "new"}}},
        {true, {{"B", "2"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.remove ? "remove" : "save");
        // Written afresh for each case, so that the removal starts from both A members with their
        // own texts and not from the result of the save.
        ASSERT_TRUE(kvtest::writeFile(path, OPUIwritePresetArchive(start)));
        ASSERT_TRUE(OPUI_PresetFile(path).save("A", "new", c.remove, noLog));
        std::string bytes, why;
        ASSERT_TRUE(kvtest::readFile(path, bytes));
        std::vector<OPUI_PresetMember> read;
        ASSERT_TRUE(OPUIreadPresetArchive(bytes, read, &why)) << why;
        // Pairs let one comparison cover the names, the bodies and the order of the members.
        std::vector<std::pair<std::string, std::string>> got;
        for (const OPUI_PresetMember &m : read)
            got.push_back({m.name, m.body});
        EXPECT_EQ(got, c.want);
    }
}

// A name the archive cannot hold (the trailer's own name, which ends the
// reading, or one longer than the header's name field) would be reported
// as saved and then never be found: the save fails, the file stays.
TEST(OPUI_MidiPresetsTest, ANameTheArchiveCannotHoldIsNotSaved)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("mididevice.pref");
    const std::string start = OPUIwritePresetArchive({{"Keep", "k"}});
    // Octal 0777777 is 262143 characters. The name is stored with a closing zero byte, which makes
    // 262144 or octal 1000000: seven digits for a field of six.
    const std::string names[] = {"TRAILER!!!", std::string(0777777, 'n')};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.substr(0, 12));
        ASSERT_TRUE(kvtest::writeFile(path, start));
        std::vector<std::string> log;
        EXPECT_FALSE(OPUI_PresetFile(path).save(
            name, "Version:1\nEnd\n", false, [&](const std::string &l) { log.push_back(l); }));
        EXPECT_EQ(log, (std::vector<std::string>{"Cant open save file " + path}));
        std::string after;
        ASSERT_TRUE(kvtest::readFile(path, after));
        EXPECT_TRUE(after == start);
    }
}

TEST(OPUI_MidiPresetsTest, AFileTooLargeToReadIsNeverReplaced)
{
    // Saving rewrites the file from the members it read: one it could not
    // read whole must stay as it is, not give way to the new member alone.
    kvtest::ScratchDir dir;
    const std::string path = dir.file("mididevice.pref");
    // The body of Big alone already has the maximum size, so the headers, the names and the
    // trailer push the file over it.
    const std::string big = OPUIwritePresetArchive(
        {{"Keep", "k"},
         {"Big", std::string(size_t(OPUI_PRESET_FILE_MAX), 'x')}});
    ASSERT_TRUE(kvtest::writeFile(path, big));
    std::vector<std::string> log;
    auto logger = [&](const std::string &l) { log.push_back(l); };
    // Removing rewrites the file just as saving does, so both must refuse. Keep is even the first
    // member and would be found by a partial reading.
    const struct {
        const char *name;
        bool remove;
    } cases[] = {{"New", false}, {"Keep", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_FALSE(OPUI_PresetFile(path).save(c.name, "n", c.remove, logger));
        EXPECT_EQ(log, (std::vector<std::string>{"Cant open save file " + path}));
        std::string after;
        ASSERT_TRUE(kvtest::readFile(path, after));
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of the maximum file
        // size.
        EXPECT_TRUE(after == big);
    }
}

TEST_F(MapperFixture, ASavedPresetRoundTripsEveryTextAndSetting)
{
    makeMapper();
    // Neighbouring entries get different texts, so one restored into the wrong place shows up.
    // Entry 17 gets "81 11 --" and entry 130 gets "82 02 --", since 130 leaves 2 both by 16 and by
    // 128.
    for (int i = 0; i < mapper->getEntryCount(); i++) {
        char on[32], off[32];
        std::snprintf(on, sizeof(on), "%02x %02x --", 0x80 + i % 16, i % 128);
        std::snprintf(off, sizeof(off), "%02x %02x 00", 0x80 + i % 16, i % 128);
        mapper->entry(i).on->setValue(on);
        // Sliders and the clock have no Off field, and their pointer is null.
        if (mapper->entry(i).off)
            mapper->entry(i).off->setValue(off);
    }
    // The settings and the name must be in place before the save is announced, as it stores what
    // the window holds at that moment. The copy taken right after it is what the restored preset
    // is measured against.
    const OPUI_MidiPreset saved = [&] {
        announce("mididevice.sync", 2);
        announce("mididevice.listen", 12);
        announce("mididevice.tap", 49);
        mapper->value("mididevice.ticksperbeat")->setValue(48);
        mapper->value("mididevice.name")->setValue("Round Trip");
        announce("mididevice.save", 1);
        return mapper->currentPreset();
    }();
    // Listen item 12 is kept in the preset as the key's text and not as the item's number.
    EXPECT_EQ(saved.listen, "b");

    // Everything changed, then the preset restored by its menu item.
    OPUI_MidiPreset other;
    // Replaces the texts with those of preset 2, and the settings are moved off their saved values
    // as well, so a restore that did nothing could not pass.
    OPUIbuiltinMidiPreset(2, other, nullptr);
    mapper->applyPreset(other, 0, 1);
    announce("mididevice.sync", 0);
    announce("mididevice.listen", 0);
    announce("mididevice.tap", 0);
    mapper->value("mididevice.ticksperbeat")->setValue(24);
    auto *restore = dynamic_cast<UI_MenuValue *>(mapper->value("mididevice.restore"));
    ASSERT_NE(restore, nullptr);
    const std::vector<std::string> items = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < restore->getEntryCount(); i++)
            v.push_back(restore->getEntryLabel(i));
        return v;
    }();
    // The two built-in presets come first, then a separator that cannot be chosen, then the file's
    // members in file order. The separator counts as an item, which makes Round Trip number 4.
    EXPECT_EQ(items, (std::vector<std::string>{"Peavey", "Motor-Mix", "-",
                                               "Default", "Round Trip"}));
    EXPECT_FALSE(restore->isEntryEnabled(2));
    announce("mididevice.restore", 4);

    const OPUI_MidiPreset loaded = mapper->currentPreset();
    EXPECT_EQ(loaded.on, saved.on);
    EXPECT_EQ(loaded.off, saved.off);
    EXPECT_EQ(loaded.sync, 2);
    // The restored settings must also reach the shared beat state, not only the window's fields.
    EXPECT_EQ(UTgetMidiBeatState()->getMapMode(), 2);
    EXPECT_EQ(loaded.listen, saved.listen);
    EXPECT_EQ(loaded.tap, saved.tap);
    EXPECT_EQ(UTgetMidiBeatState()->getListenKey(), 12);
    EXPECT_EQ(loaded.ticksPerBeat, 48);
    EXPECT_EQ(loaded.source1, "Off");
    EXPECT_EQ(loaded.destination, "Off");
    EXPECT_EQ(logLines().back(), "Loaded Round Trip");
}

// The name field is taken as typed: an empty name is a member too, listed
// by the restore menu after the saved ones and restored by it.
TEST_F(MapperFixture, APresetNameIsTakenAsTyped)
{
    makeMapper();
    mapper->entry(0).on->setValue("b3 07 --");
    mapper->value("mididevice.name")->setValue("");
    announce("mididevice.save", 1);
    EXPECT_EQ(OPUI_PresetFile(presetPath).names(),
              (std::vector<std::string>{"Default", ""}));
    // The two spaces in a row are right: the empty name stands between them.
    EXPECT_EQ(logLines().back(), "Saved  within " + presetPath);

    // Cleared so that the text expected at the end can only come from the restored member.
    mapper->entry(0).on->setValue("");
    auto *restore = dynamic_cast<UI_MenuValue *>(mapper->value("mididevice.restore"));
    ASSERT_NE(restore, nullptr);
    ASSERT_EQ(restore->getEntryCount(), 5);
    EXPECT_STREQ(restore->getEntryLabel(4), "");
    announce("mididevice.restore", 4);
    EXPECT_STREQ(mapper->entry(0).on->getString(), "b3 07 --");
}

TEST_F(MapperFixture, ABadDefaultFallsBackToPeaveyAndIsRewritten)
{
    ASSERT_EQ(mkdir(home.file("kelvo").c_str(), 0755), 0);
    // Default is sound up to its last line. The parser will have stored the slider text by the
    // time it meets What, so this shows whether such a half-read preset gets used.
    ASSERT_TRUE(kvtest::writeFile(
        presetPath,
        OPUIwritePresetArchive({{"Default", "Version:1\nLabel:Slider 1\n"
                                            "   On:b5 01 --\nWhat:1\n"},
                                {"Keep", "Version:1\nEnd\n"}})));
    makeMapper();
    OPUI_MidiPreset peavey;
    OPUIbuiltinMidiPreset(1, peavey, nullptr);
    // The "b5 01 --" that was read before the bad line must not survive: the whole mapping is the
    // built-in one.
    EXPECT_EQ(mapper->currentPreset().on, peavey.on);
    EXPECT_EQ(mapper->currentPreset().off, peavey.off);
    const std::vector<std::string> lines = logLines();
    // Guards the indexing below. The parser's complaint comes first, then the failed lookup, and
    // the fallback is reported last.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Unrecognized line (What)");
    EXPECT_EQ(lines[1], "Could not find: Default");
    EXPECT_EQ(lines.back(), "Loading defaults instead.");

    // The file's Default now holds the built-in mapping, in its place.
    const OPUI_PresetFile file(presetPath);
    // Read through a separate object, so this is what is on disk. Keep is still there, so
    // replacing a bad Default costs the other presets nothing.
    EXPECT_EQ(file.names(), (std::vector<std::string>{"Default", "Keep"}));
    std::string body;
    ASSERT_EQ(file.find("Default", body), 1);
    OPUI_MidiPreset reread;
    EXPECT_TRUE(OPUIparseMidiPreset(body, reread, nullptr,
                                    [](const std::string &) {}));
    EXPECT_EQ(reread.on, peavey.on);
}

TEST_F(MapperFixture, AnOldStyleFileIsConvertedIntoAnArchive)
{
    ASSERT_EQ(mkdir(home.file("kelvo").c_str(), 0755), 0);
    // Plain preset text with no archive header around it.
    ASSERT_TRUE(kvtest::writeFile(presetPath, "Version:1\nSync:1\n\n"
                                              "Label:Button 3\n   On:92 3c 7f\n"
                                              "  Off:92 3c 00\n\nEnd\n"));
    makeMapper();
    // Labels count from 1 and entries from 0, so Button 3 is the first button plus 2.
    EXPECT_STREQ(mapper->entry(OPUI_MIDI_FIRST_BUTTON + 2).on->getString(),
                 "92 3c 7f");
    EXPECT_EQ(UTgetMidiBeatState()->getMapMode(), 1);
    // The old text becomes the single member Default, and its mapping and sync setting are already
    // in use at this point without a restore.
    EXPECT_EQ(OPUI_PresetFile(presetPath).names(),
              (std::vector<std::string>{"Default"}));
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Converted old-style file " + presetPath);
}
