#include "util/UT_ErrorManager.h"
#include "util/UT_IntArray.h"
#include "input/UT_MidiFile.h"
#include "input/UT_MidiManager.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::string Bytes;

Bytes
be32(uint32_t v)
{
    Bytes b;
    for (int s = 24; s >= 0; s -= 8)
        b += char((v >> s) & 0xFF);
    return b;
}

Bytes
be16(unsigned v)
{
    return Bytes(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}

Bytes
vlq(uint32_t v)
{
    Bytes b(1, char(v & 0x7F));
    while (v >>= 7)
        b.insert(b.begin(), char(0x80 | (v & 0x7F)));
    return b;
}

Bytes
bytes(std::initializer_list<int> list)
{
    Bytes b;
    for (int c : list)
        b += char(c);
    return b;
}

Bytes
header(unsigned format, unsigned tracks, unsigned division,
       const char *id = "MThd")
{
    return Bytes(id) + be32(6) + be16(format) + be16(tracks) + be16(division);
}

Bytes
chunk(const Bytes &body, const char *id = "MTrk")
{
    return Bytes(id) + be32(uint32_t(body.size())) + body;
}

Bytes
tempo(uint32_t delta, uint32_t usPerQuarter)
{
    return vlq(delta) + bytes({0xFF, 0x51, 3}) + char(usPerQuarter >> 16) +
           char((usPerQuarter >> 8) & 0xFF) + char(usPerQuarter & 0xFF);
}

Bytes
noteOn(uint32_t delta, int channel, int note, int velocity = 100)
{
    return vlq(delta) + bytes({0x90 | channel, note, velocity});
}

const Bytes END_OF_TRACK = bytes({0, 0xFF, 0x2F, 0});

int
load(UT_MidiFile &f, const Bytes &b, float start = 0.0f, float end = 9.999e9f)
{
    return f.loadFromMemory(reinterpret_cast<const unsigned char *>(b.data()),
                            b.size(), start, end);
}

// Times of the non-meta events, in order.
std::vector<uint64_t>
eventTimes(const UT_MidiFile &f)
{
    std::vector<uint64_t> out;
    for (int i = 0; i < f.getEventCount(); ++i)
        if (!f.getEvent(i)->isMeta())
            out.push_back(f.getEvent(i)->getTime());
    return out;
}

// "<time> <bytes in hex>" lines of the non-meta events, as the mido
// script writes them.
std::vector<std::pair<uint64_t, std::string>>
dumpFile(const UT_MidiFile &f)
{
    std::vector<std::pair<uint64_t, std::string>> out;
    char hex[4];
    for (int i = 0; i < f.getEventCount(); ++i) {
        const UT_MidiFileEvent *ev = f.getEvent(i);
        if (ev->isMeta())
            continue;
        std::string text;
        if (ev->status == 0xF0) {
            for (int k = 0; k < ev->dataLength; ++k) {
                std::snprintf(hex, sizeof(hex), "%02x", ev->data[k]);
                text += hex;
            }
        } else {
            std::snprintf(hex, sizeof(hex), "%02x", ev->status);
            text += hex;
            int kind = ev->status & 0xF0;
            int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            std::snprintf(hex, sizeof(hex), "%02x", ev->data1);
            text += hex;
            if (count == 2) {
                std::snprintf(hex, sizeof(hex), "%02x", ev->data2);
                text += hex;
            }
        }
        out.emplace_back(ev->getTime(), text);
    }
    return out;
}

} // namespace

// Files written by mido: our reader must see the same events, in the same
// order, at the same times (within rounding of mido's float seconds).
TEST(UT_MidiFileTest, AgreesWithMidoOnGeneratedFiles)
{
    if (kvtest::runCommand("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-mido is not installed";
    kvtest::ScratchDir dir;
    std::string names;
    std::string script = kvtest::sourceDir() + "/tests/input/gen_midi_files.py";
    ASSERT_EQ(0, kvtest::runCommand("/usr/bin/python3 '" + script + "' '" + dir.path() + "'", &names));

    std::istringstream list(names);
    std::string name;
    int files = 0;
    while (list >> name) {
        SCOPED_TRACE(name);
        files++;
        UT_MidiFile f(nullptr);
        ASSERT_EQ(1, f.load(dir.file(name + ".mid").c_str(), 1, 0.0f, 9.999e9f)) << f.getError();

        std::vector<std::pair<uint64_t, std::string>> expected;
        std::ifstream in(dir.file(name + ".expected"));
        unsigned long long t;
        std::string text;
        while (in >> t >> text)
            expected.emplace_back(t, text);

        auto got = dumpFile(f);
        ASSERT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i].second, got[i].second);
            int64_t diff = int64_t(got[i].first - expected[i].first);
            EXPECT_LE(diff < 0 ? -diff : diff, 2000)
                << got[i].first << " vs " << expected[i].first;
        }
    }
    EXPECT_EQ(4, files);
}

TEST(UT_MidiFileTest, TimingFollowsDivisionAndTempo)
{
    struct Case {
        const char *what;
        Bytes file;
        std::vector<uint64_t> times;
    } cases[] = {
        // Before a Set Tempo, ticks per second equal the division.
        {"no tempo event plays division ticks a second",
         header(0, 1, 96) + chunk(noteOn(96, 0, 60) + noteOn(96, 0, 61) + END_OF_TRACK),
         {1000000000, 2000000000}},
        {"division 0 reads as 120",
         header(0, 1, 0) + chunk(noteOn(120, 0, 60) + END_OF_TRACK),
         {1000000000}},
        {"Set Tempo sets the rate from its own tick on",
         header(0, 1, 96) + chunk(tempo(0, 1000000) + noteOn(96, 0, 60) + tempo(0, 250000) + noteOn(96, 0, 61) + END_OF_TRACK),
         {1000000000, 1250000000}},
        {"a tempo change between two events splits the delta",
         header(0, 1, 100) + chunk(noteOn(50, 0, 60) + tempo(50, 500000) + noteOn(100, 0, 61) + END_OF_TRACK),
         {500000000, 1500000000}},
        {"frame-based division: 25 frames of 40 ticks",
         header(0, 1, 0xE728) + chunk(noteOn(1, 0, 60) + tempo(0, 100) + noteOn(1000, 0, 61) + END_OF_TRACK),
         {1000000, 1001000000}},
        // The tempo map is kept by tick, not as a rate carried from track to
        // track: a rate carried over would time this second track's first
        // note with the first track's last tempo (0.25 s instead of 1 s),
        // and a rate changed only after the event that crosses a tempo
        // change would put every such event late.
        {"format 1: the first track's tempo map times the other tracks",
         header(1, 2, 100) + chunk(tempo(0, 1000000) + tempo(200, 250000) + END_OF_TRACK) +
             chunk(noteOn(100, 0, 60) + noteOn(200, 0, 61) + END_OF_TRACK),
         {1000000000, 2250000000ull}},
        // Tracks of a format 1 file play together under the first track's
        // map; a tempo in another track applied on its own would time the
        // same notes differently by the order the tracks are stored in.
        {"format 1: tempo events outside the first track do not time the file",
         header(1, 3, 100) + chunk(END_OF_TRACK) +
             chunk(tempo(0, 2000000) + noteOn(100, 1, 60) + END_OF_TRACK) +
             chunk(noteOn(100, 2, 60) + END_OF_TRACK),
         {1000000000, 1000000000}},
        // Worked by hand: 2 s a quarter note at division 100 is 50 ticks a
        // second, so 100 ticks last 2 s in both tracks; the third track's
        // own tempo (0.5 s, 200 ticks a second) then times its 100 ticks.
        {"format 2: a track starts at the tempo the track before it left",
         header(2, 3, 100) + chunk(tempo(0, 2000000) + noteOn(100, 0, 60) + END_OF_TRACK) +
             chunk(noteOn(100, 1, 60) + END_OF_TRACK) +
             chunk(tempo(0, 500000) + noteOn(100, 2, 60) + END_OF_TRACK),
         {500000000, 2000000000, 2000000000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MidiFile f(nullptr);
        ASSERT_EQ(1, load(f, c.file)) << f.getError();
        EXPECT_EQ(c.times, eventTimes(f));
    }
}

TEST(UT_MidiFileTest, ChunkIdsRunningStatusAndForeignChunks)
{
    // Lower-case ids, a foreign chunk between the header and the track,
    // running status, and bytes after the end of the track in its chunk.
    // The foreign chunk is skipped by its length and does not count as a
    // track: counted as a track that ends at its id, it would use up the
    // header's one track and lose the real one, or have its length and
    // bytes read as the next chunk's id.
    Bytes body = noteOn(0, 2, 60) + vlq(10) + bytes({61, 70}) + vlq(10) +
                 bytes({0xC2, 5}) + vlq(1) + bytes({6}) + END_OF_TRACK + bytes({0x90, 1, 2});
    Bytes file = header(0, 1, 96, "mthd") + chunk("junk!", "XFIH") + chunk(body, "mtrk");
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, file)) << f.getError();
    auto d = dumpFile(f);
    ASSERT_EQ(4u, d.size());
    EXPECT_EQ("923c64", d[0].second);
    EXPECT_EQ("923d46", d[1].second);
    EXPECT_EQ("c205", d[2].second);
    EXPECT_EQ("c206", d[3].second);
}

TEST(UT_MidiFileTest, WindowKeepsTempoAndStopsFormat0Early)
{
    // One note a second: division 2 makes a tick half a second before any
    // Set Tempo (ticks per second equal the division), and the Set Tempo of
    // one quarter note a second keeps that rate.
    Bytes body = noteOn(0, 0, 0);
    for (int i = 1; i <= 5; ++i) {
        if (i == 3)
            body += tempo(2, 1000000);
        body += noteOn(i == 3 ? 0 : 2, 0, i);
    }
    body += END_OF_TRACK;
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, header(0, 1, 2) + chunk(body), 2.0f, 3.0f));
    std::vector<int> notes;
    bool sawTempo = false;
    for (int i = 0; i < f.getEventCount(); ++i) {
        if (f.getEvent(i)->isSetTempo())
            sawTempo = true;
        else if (!f.getEvent(i)->isMeta())
            notes.push_back(f.getEvent(i)->data1);
    }
    EXPECT_EQ((std::vector<int>{2, 3}), notes);
    EXPECT_TRUE(sawTempo);
    // The end of track lies past the window and is dropped with the rest.
    EXPECT_EQ(3000000000ull, f.getEndTime());
}

TEST(UT_MidiFileTest, MergeOrdersTracksAndTies)
{
    Bytes file = header(1, 3, 100) + chunk(noteOn(100, 0, 1) + noteOn(100, 0, 2) + END_OF_TRACK) +
                 chunk(noteOn(50, 1, 3) + noteOn(50, 1, 4) + noteOn(100, 1, 5) + END_OF_TRACK) +
                 chunk(noteOn(100, 2, 6) + END_OF_TRACK);
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, file));
    std::vector<int> notes;
    for (int i = 0; i < f.getEventCount(); ++i)
        if (!f.getEvent(i)->isMeta())
            notes.push_back(f.getEvent(i)->data1);
    EXPECT_EQ((std::vector<int>{3, 1, 4, 6, 2, 5}), notes);
}

// Files that cannot be read are refused with a message, not opened as an
// empty song: a tempo of 0 would divide the timing by zero, and after an
// over-long number or data without a status the reader has lost its place.
TEST(UT_MidiFileTest, DamagedFilesAreRefusedWithAMessage)
{
    Bytes good = noteOn(0, 0, 60);
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"empty", Bytes()},
        {"not a MIDI file", header(0, 1, 96, "RIFF") + chunk(good)},
        {"short header chunk", Bytes("MThd") + be32(4) + be16(0) + be16(1)},
        {"header past the end", Bytes("MThd") + be32(600) + be16(0) + be16(1) + be16(96)},
        {"tempo of 0", header(0, 1, 96) + chunk(good + tempo(0, 0) + END_OF_TRACK)},
        {"short tempo event", header(0, 1, 96) + chunk(bytes({0, 0xFF, 0x51, 2, 1, 2}))},
        {"track ends inside a note", header(0, 1, 96) + chunk(vlq(0) + bytes({0x90, 60}))},
        {"track length past the end, inside its first note",
         header(0, 1, 96) + Bytes("MTrk") + be32(1000) + vlq(0) + bytes({0x90})},
        {"file ends inside the first chunk header", header(0, 2, 96) + "MTr"},
        {"five-byte delta", header(0, 1, 96) + chunk(bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1}))},
        {"sysex length past the track", header(0, 1, 96) + chunk(vlq(0) + bytes({0xF0}) + vlq(50) + "abc")},
        {"meta length past the track", header(0, 1, 96) + chunk(vlq(0) + bytes({0xFF, 0x01}) + vlq(0x0FFFFFFF) + "abc")},
        {"data byte with no running status", header(0, 1, 96) + chunk(vlq(0) + bytes({60, 100}))},
        {"running status cancelled by sysex",
         header(0, 1, 96) + chunk(good + vlq(0) + bytes({0xF0, 1, 0xF7}) + vlq(0) + bytes({61, 100}))},
        {"bad frame rate", header(0, 1, 0xE428) + chunk(good)},
        {"zero ticks per frame", header(0, 1, 0xE700) + chunk(good)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MidiFile f(nullptr);
        EXPECT_EQ(0, load(f, c.file));
        EXPECT_STRNE("", f.getError());
        EXPECT_EQ(0, f.getEventCount());
        EXPECT_EQ(1, f.isDamaged());
    }
}

TEST(UT_MidiFile, VeryShortTempoSaturatesTicksPerSecond)
{
    // 33 bytes: division 0x7FFF and a tempo of 1 microsecond per quarter
    // note make 3.2767e10 ticks a second, more than an int holds.
    Bytes file = header(0, 1, 0x7FFF) + chunk(tempo(0, 1) + END_OF_TRACK);
    ASSERT_EQ(33u, file.size());
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, file)) << f.getError();
    EXPECT_EQ(INT32_MAX, f.getTicksPerSecond());
    EXPECT_EQ(0, f.isDamaged());
}

TEST(UT_MidiFile, FilesCutShortKeepTheEventsBeforeTheCut)
{
    Bytes good = noteOn(0, 0, 60) + noteOn(96, 0, 62);
    struct Case {
        const char *what;
        Bytes file;
        unsigned notes;
    } cases[] = {
        {"track length past the end", header(0, 1, 96) + Bytes("MTrk") + be32(1000) + good, 2},
        {"file ends inside a chunk header", header(1, 2, 96) + chunk(good) + "MTr", 2},
        {"track ends inside a delta", header(0, 1, 96) + chunk(good + bytes({0x81})), 2},
        {"track ends inside a note", header(0, 1, 96) + chunk(good + vlq(0) + bytes({0x90, 64})), 2},
        {"sysex past the track", header(0, 1, 96) + chunk(good + vlq(0) + bytes({0xF0}) + vlq(50) + "abc"), 2},
        {"chunk shorter than its last event",
         header(1, 2, 96) + chunk(good + vlq(0) + bytes({0x90})) + chunk(noteOn(0, 1, 70) + END_OF_TRACK), 3},
        {"foreign chunk past the end of the file",
         header(1, 2, 96) + chunk(good + END_OF_TRACK) + "XFIH" + be32(5000) + "xx", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MidiFile f(nullptr);
        ASSERT_EQ(1, load(f, c.file)) << f.getError();
        EXPECT_EQ(1, f.isDamaged());
        EXPECT_STRNE("", f.getError());
        EXPECT_EQ(c.notes, eventTimes(f).size());
    }

    // A clean load clears the mark.
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, header(0, 1, 96) + chunk(good + bytes({0x81}))));
    ASSERT_EQ(1, load(f, header(0, 1, 96) + chunk(good + END_OF_TRACK)));
    EXPECT_EQ(0, f.isDamaged());
    EXPECT_STREQ("", f.getError());
}

// What a cut file keeps plays, but with a warning: read quietly, its first
// part would pass for the whole song.
TEST(UT_MidiFile, CutFileIsReportedAsAWarning)
{
    UTgetErrorManager()->clearErrors();
    kvtest::ScratchDir dir;
    std::string path = dir.file("cut.mid");
    ASSERT_TRUE(kvtest::writeFile(path, header(0, 1, 96) + chunk(noteOn(0, 0, 60) + bytes({0x81}))));
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, f.load(path.c_str(), 1, 0.0f, 10.0f));
    // A warning, not an error.
    EXPECT_EQ(2, UTgetErrorSeverity());
    EXPECT_GE(UTfindError("Common", 14), 0);
    UTgetErrorManager()->clearErrors();
}

// Every prefix of a real file: the events read are those of the whole file
// up to the cut, the file is marked as damaged unless the cut falls
// between chunks, and only a cut before the first complete event refuses
// it.
TEST(UT_MidiFile, EveryTruncationOfARealFile)
{
    std::string path = kvtest::sourceDir() + "/fuzz/corpus/midi_file/format1_long_deltas_sysex.mid";
    std::string whole;
    ASSERT_TRUE(kvtest::readFile(path, whole)) << path;
    ASSERT_GT(whole.size(), 30u);

    UT_MidiFile full(nullptr);
    ASSERT_EQ(1, load(full, whole)) << full.getError();
    ASSERT_EQ(0, full.isDamaged());
    auto fullEvents = dumpFile(full);

    // Where the chunks end.
    std::vector<size_t> chunkEnds(1, 8 + 6);
    for (size_t pos = 8 + 6; pos + 8 <= whole.size();) {
        uint32_t length = (uint32_t(uint8_t(whole[pos + 4])) << 24) |
                          (uint32_t(uint8_t(whole[pos + 5])) << 16) |
                          (uint32_t(uint8_t(whole[pos + 6])) << 8) | uint8_t(whole[pos + 7]);
        pos += 8 + length;
        chunkEnds.push_back(pos);
    }

    size_t lastCount = 0;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        UT_MidiFile f(nullptr);
        int r = load(f, whole.substr(0, cut));
        if (!r) {
            // Refused only before anything could be read.
            ASSERT_EQ(0u, lastCount);
            continue;
        }
        bool betweenChunks = false;
        for (size_t end : chunkEnds)
            betweenChunks = betweenChunks || end == cut;
        EXPECT_EQ(betweenChunks ? 0 : 1, f.isDamaged());
        auto events = dumpFile(f);
        ASSERT_GE(events.size(), lastCount);
        lastCount = events.size();
        // Each event read is an event of the whole file.
        for (const auto &e : events) {
            bool found = false;
            for (size_t k = 0; k < fullEvents.size() && !found; ++k)
                found = fullEvents[k] == e;
            EXPECT_TRUE(found) << e.first << " " << e.second;
        }
    }
    EXPECT_GT(lastCount, 0u);
    // The cut just before the last byte keeps every note of the file.
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, whole.substr(0, whole.size() - 1)));
    EXPECT_EQ(fullEvents.size(), dumpFile(f).size());
}


TEST(UT_MidiFileTest, QuietOutcomes)
{
    // No tracks: nothing to play, but not damaged either.
    UT_MidiFile f(nullptr);
    EXPECT_EQ(0, load(f, header(0, 0, 96)));
    // The track count is a signed number: a negative one reads no tracks,
    // yet only a count of 0 refuses the file, so it opens with no events.
    EXPECT_EQ(1, load(f, header(0, 0xFFFF, 96) + chunk(noteOn(0, 0, 60) + END_OF_TRACK)));
    EXPECT_EQ(0, f.getEventCount());
    EXPECT_EQ(0, f.isDamaged());
    // Fewer tracks than the header promises: the tracks that are there.
    EXPECT_EQ(1, load(f, header(1, 3, 96) + chunk(noteOn(0, 0, 60) + END_OF_TRACK)));
    EXPECT_EQ(1u, eventTimes(f).size());
    // A track without an End of Track ends with its chunk.
    EXPECT_EQ(1, load(f, header(0, 1, 96) + chunk(noteOn(0, 0, 60) + noteOn(1, 0, 61))));
    EXPECT_EQ(2u, eventTimes(f).size());
    // mode 0 and a missing file.
    kvtest::ScratchDir dir;
    std::string path = dir.file("a.mid");
    ASSERT_TRUE(kvtest::writeFile(path, header(0, 1, 96) + chunk(noteOn(0, 0, 60))));
    EXPECT_EQ(0, f.load(path.c_str(), 0, 0.0f, 10.0f));
    EXPECT_EQ(1, f.load(path.c_str(), 1, 0.0f, 10.0f));
    EXPECT_EQ(0, f.load(dir.file("missing.mid").c_str(), 1, 0.0f, 10.0f));
}

TEST(UT_MidiFileTest, DeliveryFiltersCutsSysexAndFlagsClocks)
{
    Bytes sysex = vlq(0) + bytes({0xF0}) + vlq(200);
    for (int i = 0; i < 199; ++i)
        sysex += char(i & 0x7F);
    sysex += char(0xF7);
    Bytes body = noteOn(0, 1, 60) + noteOn(0, 2, 61) + sysex + vlq(5) + bytes({0xF8}) +
                 vlq(0) + bytes({0xFF, 0x01, 2, 'h', 'i'}) + END_OF_TRACK;
    UT_MidiManager manager;
    UT_MidiFile f(&manager);
    ASSERT_EQ(1, load(f, header(0, 1, 96) + chunk(body)));

    UT_MidiEventList all;
    f.getEvents(0, all, nullptr);
    ASSERT_EQ(4u, all.count());
    EXPECT_EQ(0xF0, all[2].status);
    EXPECT_EQ(128, all[2].length);
    EXPECT_EQ(0xF0, all[2].data[0]);
    EXPECT_EQ(126, all[2].data[127]);
    EXPECT_EQ(-1, all[2].index);
    EXPECT_EQ(0xF8, all[3].status);
    // No bar pattern: no clock carries the bar flag.
    EXPECT_EQ(0, all[3].sync);
    EXPECT_EQ(6, f.getNextIndex()); // meta events count too

    // With a pattern the sysex matches, the clock after it carries the
    // flag and the value byte; every delivery gives the same. (Flagging
    // every clock at its first delivery instead would make each clock of a
    // first pass a bar start for the MIDI input.)
    const int pattern[] = {0xF0, UT_SYSEX_ANY, UT_SYSEX_VALUE, UT_SYSEX_END};
    manager.setSysexPattern(pattern);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        UT_MidiEventList again;
        f.getEvents(0, again, nullptr);
        ASSERT_EQ(4u, again.count());
        EXPECT_EQ(0, again[2].sync);
        EXPECT_EQ(1, again[3].sync);
        EXPECT_EQ(1.0f, again[3].value);
    }
    manager.setSysexPattern(nullptr);

    UT_IntArray none;
    UT_IntArray two;
    two.append(2);
    UT_MidiEventList sys, ch2;
    f.getEvents(0, sys, &none);
    f.getEvents(0, ch2, &two);
    ASSERT_EQ(2u, sys.count());
    EXPECT_EQ(0xF0, sys[0].status);
    ASSERT_EQ(3u, ch2.count());
    EXPECT_EQ(0x92, ch2[0].status);

    f.reset();
    EXPECT_EQ(1, f.hasEvents(0, &two));
    EXPECT_EQ(1, f.hasEvents(0, &none));  // the sysex at time 0
    UT_IntArray five;
    five.append(5);
    EXPECT_EQ(1, f.hasEvents(0, &five)); // still the sysex
    EXPECT_EQ(1, f.hasEvents(0, nullptr));
}

TEST(UT_MidiFileTest, HasEventsStopsAtLaterEvents)
{
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, header(0, 1, 2) + chunk(noteOn(1, 3, 60) + END_OF_TRACK)));
    UT_IntArray three;
    three.append(3);
    // One tick of division 2 without a Set Tempo is half a second.
    EXPECT_EQ(0, f.hasEvents(499999999, &three));
    EXPECT_EQ(1, f.hasEvents(500000000, &three));
    UT_IntArray four;
    four.append(4);
    EXPECT_EQ(0, f.hasEvents(900000000, &four));
    UT_MidiEventList list;
    f.getEvents(0, list, nullptr);
    EXPECT_EQ(0, f.hasEvents(900000000, nullptr)); // everything delivered
}

// System messages inside a track take the data bytes the MIDI wire format
// gives them (song position 2, quarter frame and song select 1, tune request
// and real-time 0), not two for every status other than program change and
// channel pressure: two data bytes after a timing clock would swallow the
// next delta and status byte, and every later event of the track would be
// read from the wrong place. Times worked by hand: division 96 without a
// Set Tempo is 96 ticks a second, so 10 ticks are 104166666 ns (truncated).
TEST(UT_MidiFileTest, SystemMessagesTakeTheirOwnDataBytes)
{
    Bytes body = noteOn(0, 0, 60) + vlq(10) + bytes({0xF8}) + vlq(0) + bytes({0xF2, 0x10, 0x20}) +
                 vlq(0) + bytes({0xF3, 5}) + vlq(0) + bytes({0xF1, 0x31}) + vlq(0) +
                 bytes({0xF6}) + vlq(0) + bytes({0xFA}) + noteOn(96, 0, 61) + END_OF_TRACK;
    UT_MidiFile f(nullptr);
    ASSERT_EQ(1, load(f, header(0, 1, 96) + chunk(body))) << f.getError();
    EXPECT_EQ(0, f.isDamaged());
    const struct {
        int status, data1, data2;
        uint64_t time;
    } want[] = {
        {0x90, 60, 100, 0},         {0xF8, 0, 0, 104166666}, {0xF2, 0x10, 0x20, 104166666},
        {0xF3, 5, 0, 104166666},    {0xF1, 0x31, 0, 104166666}, {0xF6, 0, 0, 104166666},
        {0xFA, 0, 0, 104166666},    {0x90, 61, 100, 1104166666},
    };
    std::vector<const UT_MidiFileEvent *> got;
    for (int i = 0; i < f.getEventCount(); ++i)
        if (!f.getEvent(i)->isMeta())
            got.push_back(f.getEvent(i));
    ASSERT_EQ(sizeof(want) / sizeof(want[0]), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].status, got[i]->status);
        EXPECT_EQ(want[i].data1, got[i]->data1);
        EXPECT_EQ(want[i].data2, got[i]->data2);
        EXPECT_EQ(want[i].time, got[i]->getTime());
        EXPECT_EQ(want[i].status < 0xF0 ? (want[i].status & 15) : -1, got[i]->getChannel());
    }
}
