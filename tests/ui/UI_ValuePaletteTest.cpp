#include "io/VFS_Open.h"
#include "tests/support/KvTestSupport.h"
#include "sys/SYS_File.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Value.h"
#include "ui/UI_ValuePalette.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <utime.h>

// Expected texts are printed by tests/ui/data/palette_reference.py.

namespace {

class UI_ValuePaletteTest : public UI_GadgetFixture
{
};

std::string recordOf(const UI_Value &v)
{
    std::ostringstream out;
    EXPECT_EQ(v.save(out), 1);
    return out.str();
}

} // namespace

TEST_F(UI_ValuePaletteTest, FloatRecordsArePythonsG)
{
    const struct
    {
        float v;
        const char *record;
    } cases[] = {{0.5f, "f0.5\n"},          {0.1f, "f0.1\n"},
                 {1e8f, "f1e+08\n"},        {123456789.0f, "f1.23457e+08\n"},
                 {1.5e-7f, "f1.5e-07\n"},   {-3.25f, "f-3.25\n"},
                 {100000.0f, "f100000\n"},  {1e6f, "f1e+06\n"},
                 {0.0001f, "f0.0001\n"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.record);
        UI_Value v(c.v);
        EXPECT_EQ(recordOf(v), c.record);
        std::istringstream in(c.record);
        UI_Value back;
        EXPECT_EQ(back.load(in), 1);
        EXPECT_EQ(back.getType(), UI_Value::FLOAT);
        EXPECT_FLOAT_EQ(back.getFloat(), std::stof(c.record + 1));
    }
}

// The stored form of each record type, written from the record table:
// the letter, no blank after it, the count first for arrays.
TEST_F(UI_ValuePaletteTest, RecordsAreWrittenInTheirStoredForm)
{
    const int ints[] = {1, -2, 3};
    const float floats[] = {0.5f, 2, -1.25f};
    const char *texts[] = {"a b", "", "say \"hi\""};
    UI_Value emptyInts(ints, 0);
    const struct
    {
        UI_Value value;
        const char *record;
    } cases[] = {
        {UI_Value(7), "i7\n"},
        {UI_Value(-12), "i-12\n"},
        {UI_Value("red"), "\"red\n"},
        {UI_Value(ints, 3), "I3 1 -2 3\n"},
        {UI_Value(floats, 3), "F3 0.5 2 -1.25\n"},
        {UI_Value(texts, 3), "S3\n\"a b\n\"\n\"say \"hi\"\n"},
        {UI_Value(static_cast<void *>(&emptyInts)), "P\n"},
        {UI_Value(ints, 0), "I0\n"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(recordOf(c.value), c.record);
    }
}

TEST_F(UI_ValuePaletteTest, RecordsOfEveryTypeReadBack)
{
    const int ints[] = {1, -2, 3};
    const float floats[] = {0.5f, 2};
    const char *texts[] = {" lead", "say \"hi\"", ""};
    UI_Value values[] = {UI_Value(7), UI_Value(" a \"quoted\" text "),
                         UI_Value(ints, 3), UI_Value(floats, 2),
                         UI_Value(texts, 3)};
    for (UI_Value &v : values)
    {
        const std::string rec = recordOf(v);
        SCOPED_TRACE(rec);
        std::istringstream in("  \n" + rec);
        UI_Value back;
        EXPECT_EQ(back.load(in), 1);
        EXPECT_TRUE(back.equals(v));
        EXPECT_EQ(recordOf(back), rec);
    }
    // No type letter, or an array record without a count: the value's old
    // payload is gone, as in a new value.
    for (const char *bad : {"x1\n", "I-1\n", "Fq\n", "S\n"})
    {
        UI_Value held[] = {UI_Value(3.5f), UI_Value("old"), UI_Value(ints, 3)};
        for (UI_Value &h : held)
        {
            SCOPED_TRACE(std::string(bad) + " over " + recordOf(h));
            std::istringstream in(bad);
            EXPECT_EQ(h.load(in), 0);
            EXPECT_EQ(h.getType(), UI_Value::STRING) << recordOf(h);
            EXPECT_EQ(h.getStringPointer(), nullptr);
        }
    }
    // Only blanks and line ends come before the type letter; any other
    // character ends the read there, having taken that one character, so
    // a palette reads the next record from the character after it.
    const struct
    {
        const char *text;
        int loaded;
        const char *rest;
    } leads[] = {{" \n\r\n i5\n", 1, "\n"}, {"\ti5\n", 0, "i5\n"},
                 {"#i5\n", 0, "i5\n"}, {"5\n", 0, "\n"}};
    for (const auto &l : leads)
    {
        SCOPED_TRACE(l.text);
        std::istringstream in(l.text);
        UI_Value h(2.5f);
        EXPECT_EQ(h.load(in), l.loaded);
        EXPECT_EQ(h.getType(), l.loaded ? UI_Value::INT : UI_Value::STRING);
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, l.rest);
    }
    UI_Value v;
    // An array cut short keeps what came.
    std::istringstream cut("I1000000000 4 5");
    EXPECT_EQ(v.load(cut), 0);
    EXPECT_EQ(v.getCount(), 2);
}

TEST_F(UI_ValuePaletteTest, PaletteFileWritesHighestFirstAndReadsBack)
{
    UI_ValuePalette p;
    p.getEntry(0)->setValue(0.5f);
    p.getEntry(1)->setValue("red");
    const int ints[] = {1, 2, 3};
    p.getEntry(2)->setValues(ints, 3);
    std::ostringstream out;
    EXPECT_EQ(p.save(out), 1);
    EXPECT_EQ(out.str(), "3\nI3 1 2 3\n\"red\nf0.5\n");
    EXPECT_FALSE(p.isModified());

    UI_ValuePalette q;
    std::istringstream in(out.str());
    EXPECT_EQ(q.load(in), 3);
    ASSERT_EQ(q.getEntryCount(), 3);
    EXPECT_FLOAT_EQ(q.entry(0)->getFloat(), 0.5f);
    EXPECT_STREQ(q.entry(1)->getStringPointer(), "red");
    EXPECT_TRUE(q.entry(2)->equals(ints));

    // A count far beyond the records: the records there are, no more room.
    // Making a slot for every counted record before reading them would let
    // a palette file from a synth claim two billion slots; the records are
    // read first, so only what the file holds takes room.
    std::istringstream lying("2000000000\nf1\ni2\n");
    UI_ValuePalette r;
    EXPECT_EQ(r.load(lying), 2);
    EXPECT_EQ(r.getEntryCount(), 2);
    EXPECT_EQ(r.entry(0)->getInt(), 2);
    // A count of none or below reads nothing and is answered as it stands;
    // the entries held are kept.
    for (const char *none : {"0\n", "-2\n"})
    {
        SCOPED_TRACE(none);
        std::istringstream empty(none);
        EXPECT_EQ(r.load(empty), std::atoi(none));
        EXPECT_EQ(r.getEntryCount(), 2);
    }

    // A stream that fails is reported (0): answering 1 there would tell the
    // caller a palette was saved that no file holds.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(p.save(broken), 0);
    EXPECT_EQ(UI_Value(1.0f).save(broken), 0);
}

namespace {

// The value changes an object is told of: the announcing source and data.
class UI_SourceRecorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
            seen.emplace_back(e->source, e->data);
    }
    std::vector<std::pair<UI_Object *, int>> seen;
};

} // namespace

// Setting a source copies it into the palette's own value; storing
// announces the entry's change with the value stored from as its source,
// recalling announces the palette's change with the entry as its source,
// both with data 1. Without a source the palette's own value is stored.
TEST_F(UI_ValuePaletteTest, StoreAndRecallAnnounceTheirSources)
{
    UI_Value source(0.75f);
    UI_ValuePalette p;
    p.setSource(&source);
    EXPECT_FLOAT_EQ(p.getFloat(), 0.75f);
    UI_SourceRecorder onEntry, onPalette;
    UI_Value *e = p.getEntry(2);
    e->addDependent(&onEntry);
    EXPECT_EQ(p.store(2), 1);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(e->getFloat(), 0.75f);
    ASSERT_EQ(onEntry.seen.size(), 1u);
    EXPECT_EQ(onEntry.seen[0].first, &source);
    EXPECT_EQ(onEntry.seen[0].second, 1);

    p.setSource(nullptr);
    p.setValue(0.25f);
    p.addDependent(&onPalette);
    EXPECT_EQ(p.recall(2), 1);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(p.getFloat(), 0.75f);
    ASSERT_EQ(onPalette.seen.size(), 1u);
    EXPECT_EQ(onPalette.seen[0].first, e);
    EXPECT_EQ(onPalette.seen[0].second, 1);

    p.setValue(0.5f);
    onEntry.seen.clear();
    EXPECT_EQ(p.store(2), 1);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(e->getFloat(), 0.5f);
    ASSERT_EQ(onEntry.seen.size(), 1u);
    EXPECT_EQ(onEntry.seen[0].first, &p);
    p.removeDependent(&onPalette);
    e->removeDependent(&onEntry);
}

// Removing takes the entry out and moves the later ones down; clearing
// empties the palette and forgets the file's time, so the same unchanged
// file is read again.
TEST_F(UI_ValuePaletteTest, RemoveAndClear)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("palette");
    ASSERT_TRUE(kvtest::writeFile(path, "3\ni3\ni2\ni1\n"));
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    UI_ValuePalette p;
    ASSERT_EQ(p.reloadIfChanged(path.c_str(), nullptr), 3);
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.remove(-1), 0);
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.remove(1), 1);
    EXPECT_TRUE(p.isModified());
    ASSERT_EQ(p.getEntryCount(), 2);
    EXPECT_EQ(p.entry(0)->getInt(), 1);
    EXPECT_EQ(p.entry(1)->getInt(), 3);
    EXPECT_EQ(p.reloadIfChanged(path.c_str(), nullptr), 0);
    p.clear();
    EXPECT_FALSE(p.isModified());
    EXPECT_EQ(p.getEntryCount(), 0);
    EXPECT_EQ(p.reloadIfChanged(path.c_str(), nullptr), 3);
    EXPECT_EQ(p.entry(2)->getInt(), 3);
}

TEST_F(UI_ValuePaletteTest, StoreRecallAndReloadIfChanged)
{
    UI_Value source(0.25f);
    UI_ValuePalette p;
    p.setSource(&source);
    EXPECT_EQ(p.store(3), 1);
    EXPECT_TRUE(p.isModified());
    EXPECT_EQ(p.getEntryCount(), 4);
    EXPECT_EQ(p.entry(1), nullptr); // the slots between stay empty
    EXPECT_EQ(p.store(-1), 0);
    EXPECT_EQ(p.recall(3), 1);
    EXPECT_FLOAT_EQ(p.getFloat(), 0.25f);
    EXPECT_EQ(p.recall(9), 0);
    p.setSource(nullptr);

    kvtest::ScratchDir dir;
    const std::string path = dir.file("palette");
    ASSERT_TRUE(kvtest::writeFile(path, "2\ni5\nf0.5\n"));
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    UI_ValuePalette q;
    EXPECT_EQ(q.reloadIfChanged(path.c_str(), nullptr), 2);
    EXPECT_EQ(q.reloadIfChanged(path.c_str(), nullptr), 0); // read once
    // A missing file is written from what was loaded.
    const std::string fresh = dir.file("fresh");
    EXPECT_EQ(q.reloadIfChanged(fresh.c_str(), nullptr), 0);
    std::string written;
    ASSERT_TRUE(kvtest::readFile(fresh, written));
    EXPECT_EQ(written, "2\ni5\nf0.5\n");
    // The file written for a missing one was not read: the next call reads.
    UI_ValuePalette fromFresh;
    EXPECT_EQ(fromFresh.reloadIfChanged(fresh.c_str(), nullptr), 2);
    EXPECT_EQ(q.reloadIfChanged(fresh.c_str(), nullptr), 2);
    EXPECT_EQ(q.reloadIfChanged(fresh.c_str(), nullptr), 0);
}

// A synth's palette gadget names its file plainly: the file is the one of
// its scratch folder, and that is the file whose time is watched. Looking
// at the name in the working folder instead finds nothing there, so every
// call would load the file again and write it back.
TEST_F(UI_ValuePaletteTest, SynthPaletteWatchesItsScratchFile)
{
    kvtest::ScratchDir scratch;
    const VFS_Access synth = VFS_Access::synth(scratch.path());
    const std::string path = scratch.file("pal.def");
    ASSERT_TRUE(kvtest::writeFile(path, "2\ni5\nf0.5\n"));
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    UI_ValuePalette p;
    EXPECT_EQ(p.reloadIfChanged("pal.def", nullptr, &synth), 2);
    EXPECT_EQ(p.reloadIfChanged("pal.def", nullptr, &synth), 0);
    SYS_StatInfo st;
    ASSERT_EQ(SYSstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.mtime, 1000000000); // not written back
    EXPECT_EQ(p.entry(1)->getInt(), 5);
}

// A record with no type letter leaves its entry without payload and the
// next records are read from where the stream stands, through the file
// door's stream as through a string's.
TEST_F(UI_ValuePaletteTest, UnknownRecordLeavesItsEntryEmpty)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("odd.def");
    ASSERT_TRUE(kvtest::writeFile(path, "3\nx\ni5\nf0.5\n"));
    UI_ValuePalette p;
    EXPECT_EQ(p.loadFile(path.c_str(), nullptr), 3);
    ASSERT_EQ(p.getEntryCount(), 3);
    EXPECT_EQ(p.entry(2)->getType(), UI_Value::STRING);
    EXPECT_EQ(p.entry(2)->getStringPointer(), nullptr);
    EXPECT_EQ(p.entry(1)->getInt(), 5);
    EXPECT_FLOAT_EQ(p.entry(0)->getFloat(), 0.5f);
}

// A missing palette file is read from the fallback the UI path finds (an
// explicit name is found as it stands) and then written where it was
// missing, so that the next call finds it.
TEST_F(UI_ValuePaletteTest, MissingFileTakesTheFallbackAndWritesIt)
{
    kvtest::ScratchDir dir;
    const std::string fallback = dir.file("shipped.def");
    ASSERT_TRUE(kvtest::writeFile(fallback, "2\n\"blue\ni7\n"));
    const std::string path = dir.file("mine.def");
    UI_ValuePalette p;
    EXPECT_EQ(p.reloadIfChanged(path.c_str(), fallback.c_str()), 2);
    EXPECT_STREQ(p.entry(1)->getStringPointer(), "blue");
    std::string written;
    ASSERT_TRUE(kvtest::readFile(path, written));
    EXPECT_EQ(written, "2\n\"blue\ni7\n");
    // Nothing to read and no fallback: 0, the palette as it was.
    const std::string none = dir.file("none.def");
    UI_ValuePalette q;
    EXPECT_EQ(q.loadFile(none.c_str(), nullptr), 0);
    EXPECT_EQ(q.getEntryCount(), 0);
}

// A text record sets its text and announces the change; the number records
// set their payload without a word. A palette entry that someone watches is
// told when a text record is read into it.
TEST_F(UI_ValuePaletteTest, TextRecordsAnnounceTheirChange)
{
    const struct
    {
        const char *record;
        size_t announced;
    } cases[] = {
        {"\"red\n", 1}, {"f0.5\n", 0}, {"i7\n", 0}, {"I2 1 2\n", 0},
        {"F1 0.5\n", 0}, {"S1\n\"a\n", 0}, {"P\n", 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.record);
        UI_ChangeRecorder watcher;
        UI_Value v;
        v.addDependent(&watcher);
        std::istringstream in(c.record);
        EXPECT_EQ(v.load(in), 1);
        queue->processEvents(0);
        EXPECT_EQ(watcher.phases.size(), c.announced);
        v.removeDependent(&watcher);
    }

    UI_ValuePalette p;
    UI_ChangeRecorder onText, onNumber;
    p.getEntry(0)->addDependent(&onText);
    p.getEntry(1)->addDependent(&onNumber);
    std::istringstream file("2\ni4\n\"blue\n");
    EXPECT_EQ(p.load(file), 2);
    queue->processEvents(0);
    EXPECT_STREQ(p.entry(0)->getStringPointer(), "blue");
    EXPECT_EQ(onText.phases.size(), 1u);
    EXPECT_TRUE(onNumber.phases.empty());
    p.entry(0)->removeDependent(&onText);
    p.entry(1)->removeDependent(&onNumber);
}

// A record of a few bytes makes a whole value: a palette file of a million
// short records would make a million values (and a million waiting copies
// while they are read). The values one file makes are bounded in bytes;
// the records read before the bound are kept and answered.
TEST_F(UI_ValuePaletteTest, ValuesOneFileMakesAreBoundedInBytes)
{
    const int records = 1000000;
    std::string text = std::to_string(records) + "\n";
    for (int i = 0; i < records; i++)
        text += "i1\n";
    std::istringstream in(text);
    UI_ValuePalette p;
    const int read = p.load(in);
    EXPECT_GT(read, 1000);
    EXPECT_LT(read, records);
    EXPECT_EQ(p.getEntryCount(), read);
    EXPECT_LE(size_t(read) * sizeof(UI_Value), size_t(16) << 20);
    for (int i : {0, read / 2, read - 1})
    {
        SCOPED_TRACE(i);
        ASSERT_NE(p.entry(i), nullptr);
        EXPECT_EQ(p.entry(i)->getInt(), 1);
    }

    // Lists of texts count their texts: records of 500 texts of 400 bytes
    // each (200 kB a record) stop long before a hundred records.
    const std::string line = "\"" + std::string(400, 'x') + "\n";
    std::string lists = "100\n";
    for (int r = 0; r < 100; r++)
    {
        lists += "S500\n";
        for (int k = 0; k < 500; k++)
            lists += line;
    }
    std::istringstream many(lists);
    UI_ValuePalette q;
    const int kept = q.load(many);
    EXPECT_GT(kept, 10);
    EXPECT_LT(kept, 100);
    ASSERT_NE(q.entry(0), nullptr);
    EXPECT_EQ(q.entry(0)->getCount(), 500);

    // An empty text takes two bytes of the file but a pointer and a heap
    // block (some 40 bytes) of memory: lists of 100000 empty texts (200 kB
    // a record, 4 MB a value) pass the bound after a few records, where
    // counting the file's bytes (or four a text) would read dozens.
    const int entries = 100000;
    std::string empties = "60\n";
    for (int r = 0; r < 60; r++)
    {
        empties += "S" + std::to_string(entries) + "\n";
        for (int k = 0; k < entries; k++)
            empties += "\"\n";
    }
    std::istringstream shortTexts(empties);
    UI_ValuePalette e;
    const int listsRead = e.load(shortTexts);
    EXPECT_GE(listsRead, 1);
    EXPECT_LE(size_t(listsRead - 1) * entries * (sizeof(char *) + 16), size_t(16) << 20)
        << listsRead << " lists read";
    ASSERT_NE(e.entry(0), nullptr);
    EXPECT_EQ(e.entry(0)->getCount(), entries);
}
