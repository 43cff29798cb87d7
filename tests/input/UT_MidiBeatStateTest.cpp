#include "input/UT_MidiBeatState.h"

#include "input/UT_MidiBeatChange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UT_MidiBeatStateTest, StartsAt120BeatsPerMinute)
{
    UT_MidiBeatState *s = UTgetMidiBeatState();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s, UTgetMidiBeatState());
    UT_MidiBeatState fresh;
    EXPECT_EQ(120.0f, fresh.getBeatsPerMinute());
    EXPECT_DOUBLE_EQ(2.0, fresh.getBarLength());
    fresh.setBeatsPerMinute(90.0f);
    EXPECT_DOUBLE_EQ(240.0 / 90.0, fresh.getBarLength());
    ASSERT_NE(nullptr, fresh.getMapperDeviceName()->buffer());
    EXPECT_STREQ("", fresh.getMapperDeviceName()->buffer());
}

TEST(UT_MidiBeatStateTest, TablesKeepChangedFlags)
{
    typedef void (UT_MidiBeatState::*Setter)(int, float);
    typedef int (UT_MidiBeatState::*Getter)(int, float *) const;
    struct Table {
        const char *name;
        Setter set;
        Getter get;
        bool flags; // the getter returns a changed flag; else always 1
    } tables[] = {
        {"mapped", &UT_MidiBeatState::setMappedValue, &UT_MidiBeatState::getMappedValue, true},
        {"output", &UT_MidiBeatState::setOutputValue, &UT_MidiBeatState::getOutputValue, true},
        // Button values keep no changed flags: a value is always there.
        {"button", &UT_MidiBeatState::setButtonValue, &UT_MidiBeatState::getButtonValue, false},
    };
    for (const Table &t : tables) {
        SCOPED_TRACE(t.name);
        UT_MidiBeatState s;
        float v = -7.0f;
        EXPECT_EQ(t.flags ? 0 : 1, (s.*t.get)(5, &v));
        EXPECT_EQ(0.0f, v);
        (s.*t.set)(5, 0.25f);
        (s.*t.set)(5, 0.5f);
        for (int reads = 0; reads < 2; ++reads) {
            EXPECT_EQ(1, (s.*t.get)(5, &v));
            EXPECT_EQ(0.5f, v);
        }
        (s.*t.set)(95, 3.0f);
        EXPECT_EQ(1, (s.*t.get)(95, &v));
        EXPECT_EQ(3.0f, v);
        // Outside 0-95: ignored, and *v is left alone.
        (s.*t.set)(96, 9.0f);
        (s.*t.set)(-1, 9.0f);
        v = -7.0f;
        EXPECT_EQ(0, (s.*t.get)(96, &v));
        EXPECT_EQ(0, (s.*t.get)(-1, &v));
        EXPECT_EQ(-7.0f, v);
    }
}

TEST(UT_MidiBeatStateTest, LatestButtonIsTheTableStoredLast)
{
    // The button panels store into the mapped table, the mapper's button
    // rows and the segment list's LEDs into the button table; a reader of
    // both sees the last store at the index. Button values keep no changed
    // flags (a button read answers 1), so before any store the reader sees
    // the 0 every table starts with, not a "nothing yet".
    struct Store {
        char table; // 'm' mapped, 'b' button
        float v;
    };
    const struct {
        const char *what;
        std::vector<Store> stores;
        int answer;
        float v; // -7: left alone
    } cases[] = {
        {"nothing stored", {}, 1, 0.0f},
        {"output table only", {{'o', 0.5f}}, 1, 0.0f},
        {"mapped", {{'m', 0.25f}}, 1, 0.25f},
        {"button", {{'b', 0.75f}}, 1, 0.75f},
        {"a zero is a value", {{'b', 0.0f}}, 1, 0.0f},
        {"button after mapped", {{'m', 0.25f}, {'b', 0.75f}}, 1, 0.75f},
        {"mapped after button", {{'b', 0.75f}, {'m', 0.25f}}, 1, 0.25f},
        {"mapped, button, mapped", {{'m', 1.0f}, {'b', 0.0f}, {'m', 0.5f}}, 1, 0.5f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UT_MidiBeatState s;
        for (const Store &st : c.stores)
            for (int i : {7, 95})
                if (st.table == 'm')
                    s.setMappedValue(i, st.v);
                else if (st.table == 'b')
                    s.setButtonValue(i, st.v);
                else
                    s.setOutputValue(i, st.v);
        for (int i : {7, 95}) {
            float v = -7.0f;
            EXPECT_EQ(c.answer, s.getLatestButtonValue(i, &v)) << i;
            EXPECT_EQ(c.v, v) << i;
        }
        // The neighbours read the starting 0; the indices outside 0-95
        // answer 0 and leave *v alone.
        for (int i : {6, 8}) {
            float v = -7.0f;
            EXPECT_EQ(1, s.getLatestButtonValue(i, &v)) << i;
            EXPECT_EQ(0.0f, v) << i;
        }
        for (int i : {96, -1}) {
            float v = -7.0f;
            EXPECT_EQ(0, s.getLatestButtonValue(i, &v)) << i;
            EXPECT_EQ(-7.0f, v) << i;
        }
        // The button table's own reader still answers 1 whatever was
        // stored.
        float v = -7.0f;
        EXPECT_EQ(1, s.getButtonValue(6, &v));
    }
}

TEST(UT_MidiBeatStateTest, MapperDeviceNameIsCopied)
{
    UT_MidiBeatState s;
    char name[] = "Port A";
    s.setMapperDeviceName(UT_String(name));
    name[5] = 'B';
    EXPECT_STREQ("Port A", s.getMapperDeviceName()->buffer());
    s.setBeat(4.5f, 120.0f);
    EXPECT_EQ(4.5f, s.getBeatPosition());
    EXPECT_EQ(120.0f, s.getBeatFrame());
}

namespace {

std::vector<std::string> theCalls;

void
fnA(void *listener, const void *event)
{
    theCalls.push_back(std::string(static_cast<const char *>(listener)) + "A" +
                       static_cast<const char *>(event));
}

void
fnB(void *listener, const void *event)
{
    theCalls.push_back(std::string(static_cast<const char *>(listener)) + "B" +
                       static_cast<const char *>(event));
}

} // namespace

TEST(UT_MidiBeatStateTest, ListenersAreNotifiedExceptTheWriter)
{
    UT_MidiBeatState s;
    char one[] = "1", two[] = "2";
    s.addListener(one, fnA);
    s.addListener(two, fnA);
    s.addListener(one, fnB);
    s.addListener(one, fnA); // duplicates are kept

    theCalls.clear();
    s.notifyListeners("!", nullptr);
    EXPECT_EQ((std::vector<std::string>{"1A!", "2A!", "1B!", "1A!"}), theCalls);

    theCalls.clear();
    s.notifyListeners("?", one);
    EXPECT_EQ(std::vector<std::string>{"2A?"}, theCalls);

    s.removeListener(one, fnA);  // the first such pair only
    s.removeListener(two, fnB);  // no such pair
    theCalls.clear();
    s.notifyListeners(".", nullptr);
    EXPECT_EQ((std::vector<std::string>{"2A.", "1B.", "1A."}), theCalls);
    EXPECT_EQ(3, s.getListenerCount());
}

namespace {

// Records the listener's name and the record's bank word.
void
fnRecord(void *listener, const void *event)
{
    const auto *r = static_cast<const UT_MidiBeatChange *>(event);
    theCalls.push_back(std::string(static_cast<const char *>(listener)) +
                       std::to_string(r->bank));
}

UT_MidiBeatChange
record(int bank)
{
    return UT_MidiBeatChange{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE, bank, 0,
                             0, 0, 0, 1, 0};
}

} // namespace

// A listener of republish records hears a change record only when its
// bank word is set and the map mode is 1 or 2, in registration order among
// the others; a record of another form reaches every listener.
TEST(UT_MidiBeatStateTest, RepublishListenersHearOnlyRepublishRecords)
{
    UT_MidiBeatState s;
    char a[] = "a", r1[] = "r", b[] = "b", r2[] = "s";
    s.addListener(a, fnRecord);
    s.addListener(r1, fnRecord, UT_MidiBeatState::HEARS_REPUBLISH);
    s.addListener(b, fnRecord);
    s.addListener(r2, fnRecord, UT_MidiBeatState::HEARS_REPUBLISH);
    EXPECT_EQ(4, s.getListenerCount());
    struct Case {
        int mode, bank;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 1, {"a1", "b1"}},
        {1, 0, {"a0", "b0"}},
        {1, 1, {"a1", "r1", "b1", "s1"}},
        {2, 1, {"a1", "r1", "b1", "s1"}},
        {3, 1, {"a1", "b1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bank " << c.bank);
        s.setMapMode(c.mode);
        const UT_MidiBeatChange change = record(c.bank);
        theCalls.clear();
        s.notifyListeners(&change, nullptr);
        EXPECT_EQ(c.calls, theCalls);
    }
    // A record of another form, in any mode, and the writer left out.
    s.setMapMode(0);
    const UT_MidiBeatChange change = record(0);
    theCalls.clear();
    s.notifyListeners(static_cast<const void *>(&change), b);
    EXPECT_EQ((std::vector<std::string>{"a0", "r0", "s0"}), theCalls);
}

namespace {

UT_MidiBeatState *theState = nullptr;
char theRemoved[] = "b", theLate[] = "late";

// "a" removes "b" and adds "late" from its call.
void
fnChange(void *listener, const void *event)
{
    fnRecord(listener, event);
    if (std::string(static_cast<const char *>(listener)) == "a") {
        theState->removeListener(theRemoved, fnRecord);
        theState->addListener(theLate, fnRecord, UT_MidiBeatState::HEARS_REPUBLISH);
    }
}

// Removes its own listener from its call.
void
fnLeave(void *listener, const void *event)
{
    fnRecord(listener, event);
    theState->removeListener(listener, fnLeave);
}

} // namespace

// Listeners removed by a call are not called after it; those added are
// called in the same round, after the others; a listener that removes
// itself leaves the next one its call.
TEST(UT_MidiBeatStateTest, ListenersMayChangeTheListDuringARound)
{
    const UT_MidiBeatChange change = record(1);
    {
        UT_MidiBeatState s;
        theState = &s;
        char a[] = "a", c[] = "c";
        s.addListener(a, fnChange);
        s.addListener(theRemoved, fnRecord);
        s.addListener(c, fnRecord);
        s.setMapMode(1);
        theCalls.clear();
        s.notifyListeners(&change, nullptr);
        EXPECT_EQ((std::vector<std::string>{"a1", "c1", "late1"}), theCalls);
        EXPECT_EQ(3, s.getListenerCount());
    }
    {
        UT_MidiBeatState s;
        theState = &s;
        char a[] = "a", b[] = "b", c[] = "c";
        s.addListener(a, fnLeave);
        s.addListener(b, fnRecord);
        s.addListener(c, fnRecord);
        theCalls.clear();
        s.notifyListeners(&change, nullptr);
        EXPECT_EQ((std::vector<std::string>{"a1", "b1", "c1"}), theCalls);
        EXPECT_EQ(2, s.getListenerCount());
    }
    theState = nullptr;
}
