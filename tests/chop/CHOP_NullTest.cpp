// The Null operator shares its input's clip object, keeps the last clip
// when the input goes, cooks at each play-state step with Cook Every Frame;
// the notes of a saved node: placement by time (a time within 0.01 of a
// note names it), blank texts removing notes, both forms, an unknown
// version, and entries of many notes.
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Notes.h"
#include "chop/CHOP_Null.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "util/UT_Endian.h"

namespace {

class CHOP_NullTest : public kvtest::ChopOpFixture {
protected:
    // Moves the channel time to the frame, then steps the play state to it.
    void step(int frame)
    {
        director->getCommandManager()->setEvaluateTime(float(frame - 1) /
                                                       CHOPgetFrameRate());
        UTgetPlayState()->setFrame(frame);
    }
};

TEST_F(CHOP_NullTest, Layout)
{
    kvtest::expectChopLayout("null", {1},
                             {{"cookalways", PRM_WORD_TOGGLE, 1, "0", ""}});
}

TEST_F(CHOP_NullTest, SharesTheInputClipAndKeepsTheLastOne)
{
    source("in", {"tx"}, {{1, 2, 3}});
    run("opadd null null1; opwire in -0 null1");
    CL_Clip *in = cook("in");
    CL_Clip *out = cook("null1");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(out, in);
    EXPECT_STREQ(node("null1")->getClipSource().buffer(), "/ch/ch1/in");
    // A change of the input's data is seen through the Null.
    source("in", {"tx"}, {{4, 5}});
    out = cook("null1");
    EXPECT_EQ(out, cook("in"));
    EXPECT_EQ(samples(out, "tx"), (std::vector<float>{4, 5}));
    // An input that fails fails the Null too (the engine checks inputs
    // before the cook).
    run("opparm in file '" + dir.file("missing.clip") + "'");
    EXPECT_EQ(cook("null1"), nullptr);
}

TEST_F(CHOP_NullTest, CookEveryFrameFollowsThePlayState)
{
    // The input follows the frame: a constant wave of amplitude $F.
    run("opadd wave in; opparm in wavetype const end 0");
    expression("in", "amp", "$F");
    run("opadd null null1; opwire in -0 null1");
    CHOP_Node *null1 = node("null1");
    cook("null1");
    const int before = UTgetPlayState()->getCallbackCount();
    // Off: the first cook dropped the registration of the new node.
    const int cooks = null1->getCookCount();
    UTgetPlayState()->setFrame(5);
    EXPECT_EQ(null1->getCookCount(), cooks) << before;
    run("opparm null1 cookalways 1");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before + 1);
    // On: each frame step brings the Null up to date without anyone
    // asking for its clip.
    for (int frame : {6, 7}) {
        SCOPED_TRACE(frame);
        step(frame);
        for (float v : samples(static_cast<CL_Clip *>(null1->getPresentData()), 0))
            EXPECT_EQ(v, float(frame));
    }
    EXPECT_EQ(null1->getCookCount(), cooks + 2);
    run("opparm null1 cookalways 0");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
    UTgetPlayState()->setFrame(8);
    EXPECT_EQ(null1->getCookCount(), cooks + 2);
    // Deleting a registered node drops its registration.
    run("opparm null1 cookalways 1; oprm null1");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
    UTgetPlayState()->setFrame(9);
}

TEST_F(CHOP_NullTest, CookEveryFrameCooksThroughTheNodeEngine)
{
    // The play state asks the node engine for a cook: a Null whose input
    // does not change with time is up to date already and is not cooked
    // again at each frame, nor are the nodes that read it.
    source("in", {"tx"}, {{1, 2, 3}});
    run("opadd null null1; opwire in -0 null1; opparm null1 cookalways 1");
    run("opadd null after; opwire null1 -0 after");
    CHOP_Node *null1 = node("null1");
    cook("after");
    UTgetPlayState()->setFrame(5);
    const int cooks = null1->getCookCount();
    for (int frame : {6, 7, 8})
        step(frame);
    EXPECT_EQ(null1->getCookCount(), cooks);
    const int afterCooks = node("after")->getCookCount();
    cook("after");
    EXPECT_EQ(node("after")->getCookCount(), afterCooks);
    EXPECT_EQ(samples(cook("null1"), "tx"), (std::vector<float>{1, 2, 3}));
}

TEST_F(CHOP_NullTest, NotesLoadFromTheNodeEntry)
{
    run("opadd null null1");
    CHOP_Node *n = node("null1");
    auto word = [](std::string &s, int32_t v) {
        std::ostringstream os;
        UTwrite(os, &v, 1);
        s += os.str();
    };
    auto text = [](std::string &s, const std::string &t) {
        s += char(t.size() >> 8);
        s += char(t.size() & 255);
        s += t;
    };
    auto number = [](std::string &s, float v) {
        std::ostringstream os;
        UTwrite(os, &v, 1);
        s += os.str();
    };
    // Version 1 node entry: notes at 2.0, 1.0 and 1.005 (naming the one at
    // 1.0), then a blank text removing a fourth at 3.0.
    std::string entry;
    word(entry, 1);
    word(entry, 1);
    word(entry, 5);
    text(entry, "late");
    number(entry, 2.0f);
    text(entry, "early");
    number(entry, 1.0f);
    text(entry, "nearly");
    number(entry, 1.005f);
    text(entry, "gone");
    number(entry, 3.0f);
    text(entry, " \t");
    number(entry, 3.001f);
    std::istringstream is(entry);
    EXPECT_LT(n->loadEntry(is, 1, "bchop", (long long)entry.size(), ""), UT_SEVERITY_ERROR);
    ASSERT_EQ(n->getNoteCount(), 2);
    EXPECT_EQ(n->getNoteText(0), "nearly");
    EXPECT_FLOAT_EQ(n->getNoteTime(0), 1.005f);
    EXPECT_EQ(n->getNoteText(1), "late");
    EXPECT_FLOAT_EQ(n->getNoteTime(1), 2.0f);

    // An unknown notes version says so on the error stream, leaves no
    // notes and the node entry goes on.
    std::string v2;
    word(v2, 1);
    word(v2, 2);
    testing::internal::CaptureStderr();
    std::istringstream is2(v2);
    n->loadEntry(is2, 1, "bchop", (long long)v2.size(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Notes: Unknown version 2"),
              std::string::npos);
    EXPECT_EQ(n->getNoteCount(), 0);
}

struct Note {
    std::string text;
    float time;
};

// The binary form: big-endian words and floats, texts as a 16-bit length
// and their bytes.
std::string binaryNotes(int version, const std::vector<Note> &notes)
{
    std::ostringstream os;
    int32_t v = version, n = (int32_t)notes.size();
    UTwrite(os, &v, 1);
    if (version == 1) {
        UTwrite(os, &n, 1);
        for (const Note &note : notes) {
            os.put(char(note.text.size() >> 8));
            os.put(char(note.text.size() & 255));
            os << note.text;
            UTwrite(os, &note.time, 1);
        }
    }
    return os.str();
}

std::vector<Note> loaded(const CHOP_Notes &notes)
{
    std::vector<Note> got;
    for (int i = 0; i < notes.entries(); i++)
        got.push_back({notes.getText(i), notes.getTime(i)});
    return got;
}

TEST(CHOP_Notes, PlacesAndRemovesByTime)
{
    struct Case {
        const char *what;
        std::vector<Note> records;
        std::vector<Note> want;
    } cases[] = {
        {"a time within 0.01 names the note and moves it",
         {{"late", 2.0f}, {"early", 1.0f}, {"nearly", 1.005f}},
         {{"nearly", 1.005f}, {"late", 2.0f}}},
        {"a blank text removes the note at its time",
         {{"a", 1.0f}, {"b", 3.0f}, {" \t\r\n", 3.001f}},
         {{"a", 1.0f}}},
        {"a blank text with no note at its time does nothing",
         {{"a", 1.0f}, {"", 1.5f}},
         {{"a", 1.0f}}},
        {"0.01 apart are two notes, in ascending time",
         {{"c", 3.0f}, {"a", 1.0f}, {"b", 1.02f}, {"z", 0.5f}},
         {{"z", 0.5f}, {"a", 1.0f}, {"b", 1.02f}, {"c", 3.0f}}},
        {"a vertical tab is not blank", {{"\v", 1.0f}}, {{"\v", 1.0f}}},
        // A note exactly 0.01 above a time is not that time's note: 0 and
        // 0.01 are two notes, and a later record at 0 names the note at 0,
        // never a second one beside it. The note at 0 goes before the one
        // at 0.01: a walk that stepped over a note exactly 0.01 above would
        // append it after, out of the ascending order the notes keep.
        {"a record names its note past one exactly 0.01 above",
         {{"b", 0.01f}, {"a", 0.0f}, {"c", 0.0f}},
         {{"c", 0.0f}, {"b", 0.01f}}},
        {"a blank record removes its note past one exactly 0.01 above",
         {{"b", 0.01f}, {"a", 0.0f}, {"", 0.0f}},
         {{"b", 0.01f}}},
        // A note moved by a record within 0.01 of it can pass its
        // neighbour: here "d" at 0.018 takes the slot of "c" at 0.009,
        // ahead of "b" at 0.015. A walk over the slots in place would keep
        // "d" first and let "e" name it; the notes stay in ascending time
        // instead (the order every search relies on, which keeps a load of
        // many notes from taking n squared steps), so "e" names "b", the
        // first note within 0.01 in that order.
        {"a moved note keeps the notes in ascending time",
         {{"a", 0.0f}, {"b", 0.015f}, {"c", 0.009f}, {"d", 0.018f}, {"e", 0.016f}},
         {{"e", 0.016f}, {"d", 0.018f}}},
        // A time that is no number has no place among the others: it lies
        // within 0.01 of no note and above or below none, so its note
        // stays after the numbered ones, which keep their ascending order
        // (a walk would append "b" after it).
        {"a note at no number of time stays last",
         {{"a", 1.0f}, {"n", std::nanf("")}, {"b", 2.0f}},
         {{"a", 1.0f}, {"b", 2.0f}, {"n", std::nanf("")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_Notes notes;
        std::istringstream is(binaryNotes(1, c.records));
        EXPECT_EQ(notes.load(is, 1), 0);
        const std::vector<Note> got = loaded(notes);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].text, c.want[i].text) << i;
            if (std::isnan(c.want[i].time))
                EXPECT_TRUE(std::isnan(got[i].time)) << i;
            else
                EXPECT_FLOAT_EQ(got[i].time, c.want[i].time) << i;
        }
    }
}

// Ascending time, a time that is no number after every other; equal
// times keep their order.
bool earlier(const Note &a, const Note &b)
{
    return !std::isnan(a.time) && (std::isnan(b.time) || a.time < b.time);
}

// The notes a plain walk in order gives: each record looks at the notes
// from the first; the first note more than 0.01 above its time gets a new
// note before it, the first within 0.01 is its note (taking the record's
// text and time), past the end a note is appended; a blank record removes
// the first note within 0.01. The notes are kept in ascending time after
// every record: a walk that steps over a note exactly 0.01 above a record
// appends the record after it, and a note that takes a record's time can
// pass the note after it (see the table above), so the walk alone would
// leave them out of order.
std::vector<Note> walkInOrder(const std::vector<Note> &records)
{
    std::vector<Note> notes;
    for (const Note &r : records) {
        const bool blank = r.text.find_first_not_of("\t\n\r ") == std::string::npos;
        size_t i = 0;
        for (; i < notes.size(); i++) {
            const float d = r.time - notes[i].time;
            if (!blank && d < -0.01f) {
                notes.insert(notes.begin() + long(i), r);
                break;
            }
            if (std::fabs(d) < 0.01f) {
                if (blank)
                    notes.erase(notes.begin() + long(i));
                else
                    notes[i] = r;
                break;
            }
        }
        if (i == notes.size() && !blank)
            notes.push_back(r);
        std::stable_sort(notes.begin(), notes.end(), earlier);
    }
    return notes;
}

// Random records on a 0.005 grid, off it, and now and then at an infinite
// time or at no number, against the walk.
TEST(CHOP_Notes, PlacementMatchesAWalkInOrder)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> count(0, 12), grid(0, 40), pick(0, 3), rare(0, 29);
    std::uniform_real_distribution<float> anywhere(0.0f, 0.2f);
    const char *texts[] = {"", " ", "t", "u"};
    const float odd[] = {INFINITY, -INFINITY, NAN};
    for (int k = 0; k < 3000; k++) {
        std::vector<Note> records;
        const int n = count(rng);
        for (int i = 0; i < n; i++) {
            const int r = rare(rng);
            float t = pick(rng) < 2 ? float(grid(rng)) * 0.005f : anywhere(rng);
            if (r < 3)
                t = odd[r];
            const int which = pick(rng);
            records.push_back({std::string(texts[which]) +
                                   (which >= 2 ? std::to_string(i) : std::string()),
                               t});
        }
        const std::vector<Note> want = walkInOrder(records);
        CHOP_Notes notes;
        std::istringstream is(binaryNotes(1, records));
        ASSERT_EQ(notes.load(is, 1), 0);
        const std::vector<Note> got = loaded(notes);
        ASSERT_EQ(got.size(), want.size()) << "records set " << k;
        for (size_t i = 0; i < got.size(); i++) {
            ASSERT_EQ(got[i].text, want[i].text) << "records set " << k << ", note " << i;
            if (std::isnan(want[i].time))
                ASSERT_TRUE(std::isnan(got[i].time)) << "records set " << k << ", note " << i;
            else
                ASSERT_EQ(got[i].time, want[i].time) << "records set " << k << ", note " << i;
        }
    }
}

TEST(CHOP_Notes, TextFormAndVersions)
{
    CHOP_Notes notes;
    // Quoted texts hold blanks; "" is an empty, blank text.
    std::istringstream text("1 4 \"two words\" 2 first 1 \"\" 2.004 \"a \\\"q\\\"\" 0.5 rest");
    EXPECT_EQ(notes.load(text, 0), 0);
    ASSERT_EQ(notes.entries(), 2);
    EXPECT_EQ(notes.getText(0), "a \"q\"");
    EXPECT_FLOAT_EQ(notes.getTime(0), 0.5f);
    EXPECT_EQ(notes.getText(1), "first");
    std::string left;
    text >> left;
    EXPECT_EQ(left, "rest");

    // Another version says so, empties the notes and reads only itself.
    std::istringstream v2("2 7 next");
    testing::internal::CaptureStderr();
    EXPECT_EQ(notes.load(v2, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CHOP_Notes: Unknown version 2\n");
    EXPECT_EQ(notes.entries(), 0);
    int next = 0;
    v2 >> next;
    EXPECT_EQ(next, 7);
}

// A saved node of a hundred and fifty thousand notes, in ascending and in
// descending time, loads whole and in ascending time (placing each note by
// a walk from the first took minutes, past the test's time limit).
TEST_F(CHOP_NullTest, ManyNotesLoad)
{
    run("opadd null null1");
    CHOP_Node *n = node("null1");
    ASSERT_NE(n, nullptr);
    const int count = 150000;
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "descending" : "ascending");
        std::vector<Note> records;
        for (int i = 0; i < count; i++)
            records.push_back({"a", float(descending ? count - i : i) * 0.02f});
        std::string entry;
        {
            std::ostringstream os;
            int32_t one = 1;
            UTwrite(os, &one, 1);
            entry = os.str() + binaryNotes(1, records);
        }
        std::istringstream is(entry);
        n->loadEntry(is, 1, "bchop", (long long)entry.size(), "");
        ASSERT_EQ(n->getNoteCount(), count);
        EXPECT_FLOAT_EQ(n->getNoteTime(0), descending ? 0.02f : 0.0f);
        for (int i = 1; i < count; i++)
            ASSERT_LT(n->getNoteTime(i - 1), n->getNoteTime(i)) << i;
    }
}

} // namespace

// The operator type asks for exactly one input, so the node engine refuses
// to cook a Null whose input was cut ("Not enough sources specified.")
// before the cook could fall back to a copy of the last clip: a consumer
// sees the error rather than stale data presented as current.
TEST_F(CHOP_NullTest, CutInputIsRefusedByTheEngine)
{
    source("in", {"tx"}, {{1, 2, 3}});
    run("opadd null null1; opwire in -0 null1");
    CL_Clip *in = cook("in");
    ASSERT_EQ(cook("null1"), in);
    run("opunwire null1 0");
    EXPECT_EQ(cook("null1"), nullptr);
    EXPECT_GE(node("null1")->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
    // Wired again, it shares the input's clip once more.
    run("opwire in -0 null1");
    EXPECT_EQ(cook("null1"), cook("in"));
}
