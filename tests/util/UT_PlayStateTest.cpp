#include "UT_InputEvents.h"
#include "UT_KeyCodes.h"
#include "UT_PlayState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Counter {
    int calls = 0;
};

void
count(void *data)
{
    static_cast<Counter *>(data)->calls++;
}

} // namespace

TEST(UT_PlayState, StartsStoppedAtFrameOne)
{
    UT_PlayState *s = UTgetPlayState();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(s, UTgetPlayState());
    UT_PlayState fresh;
    EXPECT_EQ(1, fresh.getState());
    EXPECT_EQ(1.0f, fresh.getLastFrame());
    EXPECT_EQ(0, fresh.getRewound());
    EXPECT_EQ(0, fresh.getStopCount());
}

TEST(UT_PlayState, CallbacksRegisterOncePerData)
{
    UT_PlayState s;
    Counter a, b;
    EXPECT_EQ(0, s.addCallback(&a, count));
    EXPECT_EQ(1, s.addCallback(&b, count));
    EXPECT_EQ(0, s.addCallback(&a, count));
    EXPECT_EQ(2, s.getCallbackCount());
    s.notify();
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(1, b.calls);
    s.removeCallback(&a);
    s.removeCallback(&a);
    s.notify();
    EXPECT_EQ(1, a.calls);
    EXPECT_EQ(2, b.calls);
}

TEST(UT_PlayState, StateChangesNotifyOnlyWhenDifferent)
{
    UT_PlayState s;
    Counter c;
    s.addCallback(&c, count);
    s.setState(UT_PlayState::STOPPED); // already stopped
    EXPECT_EQ(0, c.calls);
    EXPECT_EQ(1, s.getStopCount());
    s.setState(UT_PlayState::PLAY_FORWARD);
    EXPECT_EQ(1, c.calls);
    s.setState(UT_PlayState::STOPPED);
    EXPECT_EQ(2, c.calls);
    EXPECT_EQ(2, s.getStopCount());
    s.setState(UT_PlayState::REWOUND);
    EXPECT_EQ(1, s.getRewound());
    s.setState(UT_PlayState::REWOUND);
    EXPECT_EQ(3, c.calls);
}

TEST(UT_PlayState, FrameStepsWrapOverTheRange)
{
    struct Case {
        float last, frame;
        bool notifies;
    } cases[] = {
        {5.0f, 5.0f, false},
        {5.0f, 6.0f, true},
        {101.0f, 1.0f, false}, // (1-1) + (100-101) + 1 = 0
        {100.0f, 1.0f, true},
        {50.0f, 49.0f, true},
    };
    for (const Case &c : cases) {
        UT_PlayState s;
        s.setRange(1.0f, 100.0f);
        s.setFrame(c.last);
        Counter k;
        s.addCallback(&k, count);
        s.setFrame(c.frame);
        EXPECT_EQ(c.notifies ? 1 : 0, k.calls) << c.last << " -> " << c.frame;
        EXPECT_EQ(c.frame, s.getLastFrame());
    }
}

TEST(UT_PlayState, RewoundFlagClearsAwayFromFrameOne)
{
    UT_PlayState s;
    s.setState(UT_PlayState::REWOUND);
    s.setFrame(1.2f);
    EXPECT_EQ(1, s.getRewound());
    s.setFrame(0.6f);
    EXPECT_EQ(1, s.getRewound());
    s.setFrame(1.6f);
    EXPECT_EQ(0, s.getRewound());

    s.addToStepTotal(2.5f);
    s.addToStepTotal(1.0f);
    EXPECT_EQ(3.5f, s.getStepTotal());
    s.clearStepTotal();
    EXPECT_EQ(0.0f, s.getStepTotal());
}

TEST(UT_KeyCodes, Names)
{
    struct Case {
        int key;
        const char *longName;
        const char *shortName;
    } cases[] = {
        {0, "invalid", "invalid"},   {1, "0", "0"},
        {10, "9", "9"},              {11, "a", "a"},
        {36, "z", "z"},              {37, "comma", "comma"},
        {38, "period", "period"},    {39, "keypad 0", "p0"},
        {45, "keypad 6", "p6"},      {49, "keypad period", "pperiod"},
        {50, "", ""},                {-1, "", ""},
    };
    char buf[32];
    for (const Case &c : cases) {
        EXPECT_EQ(int(strlen(c.longName)), UTgetKeyName(buf, c.key, 1));
        EXPECT_STREQ(c.longName, buf);
        EXPECT_EQ(int(strlen(c.shortName)), UTgetKeyName(buf, c.key, 0));
        EXPECT_STREQ(c.shortName, buf);
    }
}

TEST(UT_KeyCodes, TablesHoldEveryKeyOnce)
{
    for (const int *table : {UTkeyboardRowOrder, UTkeyboardColumnOrder}) {
        std::vector<int> seen(UT_KEY_TABLE_SIZE, 0);
        for (int i = 0; i < UT_KEY_TABLE_SIZE; ++i) {
            ASSERT_GE(table[i], 0);
            ASSERT_LT(table[i], UT_KEY_TABLE_SIZE);
            seen[table[i]]++;
        }
        for (int k = 0; k < UT_KEY_TABLE_SIZE; ++k)
            EXPECT_EQ(1, seen[k]) << k;
    }
    // Spot checks of the orders: q follows 0 in rows, 1 q a z in columns.
    EXPECT_EQ(27, UTkeyboardRowOrder[11]);
    EXPECT_EQ((std::vector<int>{2, 27, 11, 36}),
              std::vector<int>(UTkeyboardColumnOrder + 1, UTkeyboardColumnOrder + 5));
}

TEST(UT_KeyCodes, MapKeyStepsThroughTheTable)
{
    EXPECT_EQ(3, UTmapKey(UTkeyboardRowOrder, 1, 2, nullptr));
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 1, 48, nullptr));
    EXPECT_EQ(2, UTmapKey(UTkeyboardRowOrder, 1, 99, nullptr)); // unknown key: from position 0
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, -5, 2, nullptr)); // never before the table

    // A run of keys from 'o' with one shared index: o p a s, then the end.
    int index = -1;
    std::vector<int> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(UTmapKey(UTkeyboardRowOrder, i, 25, &index));
    EXPECT_EQ((std::vector<int>{25, 26, 11, 29}), keys);
    EXPECT_EQ(19, index);
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 31, 25, &index));
    index = 1000;
    EXPECT_EQ(0, UTmapKey(UTkeyboardRowOrder, 0, 25, &index));
}

namespace {

struct Taker {
    explicit Taker(int r) : result(r) {}
    int result;
    std::vector<int> slots;
    int lastWidth = 0;
    int lastPlaying = -1;
};

int
take(int slot, void *data, const void *, int playing, int width, int)
{
    Taker *t = static_cast<Taker *>(data);
    t->slots.push_back(slot);
    t->lastWidth = width;
    t->lastPlaying = playing;
    return t->result;
}

} // namespace

TEST(UT_InputEvents, SlotsAreReusedAndDispatchCountsTakers)
{
    UT_InputEvents r;
    EXPECT_EQ(1, r.getScreenWidth());
    Taker yes(1), no(0), other(1);
    EXPECT_EQ(0, r.addCallback(take, &yes, 0));
    EXPECT_EQ(1, r.addCallback(take, &no, 0));
    EXPECT_EQ(2, r.addCallback(take, &other, 256));
    r.setScreenSize(640, 480);
    r.setPlaying(1);

    EXPECT_EQ(1, r.dispatch(nullptr, 0));
    EXPECT_EQ(std::vector<int>{0}, yes.slots);
    EXPECT_EQ(std::vector<int>{1}, no.slots);
    EXPECT_TRUE(other.slots.empty());
    EXPECT_EQ(640, yes.lastWidth);
    EXPECT_EQ(1, yes.lastPlaying);

    r.removeCallback(0);
    r.removeCallback(7);
    r.removeCallback(-1);
    EXPECT_EQ(0, r.dispatch(nullptr, 0));
    EXPECT_EQ(1u, yes.slots.size());

    Taker again(1);
    EXPECT_EQ(0, r.addCallback(take, &again, 256));
    EXPECT_EQ(3, r.getSlotCount());
    EXPECT_EQ(2, r.dispatch(nullptr, 256));
    EXPECT_EQ(0, r.dispatch(nullptr, 17));
    EXPECT_NE(nullptr, UTgetInputEvents());
}
