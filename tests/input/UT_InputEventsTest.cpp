/*
 * Checks the callback registry UT_InputEvents: which slot a registration gets and which callbacks
 * a dispatch reaches. A callback is registered under a number and runs when dispatch is given the
 * same number; dispatch returns how many of them took the event. Taker and take record what
 * arrives.
 */
#include "input/UT_InputEvents.h"
#include "input/UT_KeyCodes.h"
#include "input/UT_PlayState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Taker {
    explicit Taker(int r) : result(r) {}
    int result;
    std::vector<int> slots;
    int lastWidth = 0;
    int lastPlaying = -1;
};

// Reaches its Taker through the data pointer given at registration and answers with the result
// chosen there, 1 to take the event or 0 to pass.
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

TEST(UT_InputEventsTest, SlotsAreReusedAndDispatchCountsTakers)
{
    UT_InputEvents r;
    EXPECT_EQ(1, r.getScreenWidth());
    Taker yes(1), no(0), other(1);
    EXPECT_EQ(0, r.addCallback(take, &yes, 0));
    EXPECT_EQ(1, r.addCallback(take, &no, 0));
    EXPECT_EQ(2, r.addCallback(take, &other, 256));
    r.setScreenSize(640, 480);
    r.setPlaying(1);

    // Both callbacks under 0 run, but only yes takes the event, so the count is 1. The size and
    // play state set after registration still arrive.
    EXPECT_EQ(1, r.dispatch(nullptr, 0));
    EXPECT_EQ(std::vector<int>{0}, yes.slots);
    EXPECT_EQ(std::vector<int>{1}, no.slots);
    EXPECT_TRUE(other.slots.empty());
    EXPECT_EQ(640, yes.lastWidth);
    EXPECT_EQ(1, yes.lastPlaying);

    r.removeCallback(0);
    // Slots 7 and -1 do not exist; removing them has no effect.
    r.removeCallback(7);
    r.removeCallback(-1);
    EXPECT_EQ(0, r.dispatch(nullptr, 0));
    EXPECT_EQ(1u, yes.slots.size());

    Taker again(1);
    EXPECT_EQ(0, r.addCallback(take, &again, 256));
    EXPECT_EQ(3, r.getSlotCount());
    // Slot 0 now answers to 256 along with slot 2, and its reuse kept the slot count at 3.
    EXPECT_EQ(2, r.dispatch(nullptr, 256));
    EXPECT_EQ(0, r.dispatch(nullptr, 17));
    EXPECT_NE(nullptr, UTgetInputEvents());
}

// Each registration takes the lowest free slot, however the slots were
// freed, and appends only when none is free.
TEST(UT_InputEventsTest, RegistrationTakesTheLowestFreeSlot)
{
    UT_InputEvents r;
    Taker t(0);
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(i, r.addCallback(take, &t, 0));
    for (int slot : {4, 1, 3})
        r.removeCallback(slot);
    std::vector<int> got;
    for (int i = 0; i < 4; i++)
        got.push_back(r.addCallback(take, &t, 0));
    // Freed in the order 4, 1, 3 but handed out as 1, 3, 4; the fourth request finds none free and
    // appends 6.
    EXPECT_EQ((std::vector<int>{1, 3, 4, 6}), got);
    r.removeCallback(5);
    r.removeCallback(0);
    EXPECT_EQ(0, r.addCallback(take, &t, 0));
    EXPECT_EQ(5, r.addCallback(take, &t, 0));
    EXPECT_EQ(7, r.addCallback(take, &t, 0));

    // A slot registered with a null function is a free slot: it is never
    // dispatched and the next registration takes it, whether it was
    // appended or reused.
    UT_InputEvents n;
    Taker one(1);
    ASSERT_EQ(0, n.addCallback(take, &one, 0));
    ASSERT_EQ(1, n.addCallback(nullptr, &one, 0));
    EXPECT_EQ(1, n.dispatch(nullptr, 0));
    EXPECT_EQ(1, n.addCallback(take, &one, 0));
    n.removeCallback(0);
    ASSERT_EQ(0, n.addCallback(nullptr, &one, 0));
    EXPECT_EQ(0, n.addCallback(take, &one, 0));
    EXPECT_EQ(2, n.addCallback(take, &one, 0));
}
