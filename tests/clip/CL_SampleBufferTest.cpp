// The sample history buffer: its four modes on small appends (one table),
// resizing, the sliding window given more than it holds, evaluation outside
// the slots, and its saved form read back and refused when bad.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip/CL_SampleBuffer.h"

namespace {

std::vector<float> slotsOf(const CL_SampleBuffer &b)
{
    std::vector<float> v;
    for (int i = 0; i < b.getCapacity(); i++)
        v.push_back(b.getSlot(i));
    return v;
}

TEST(CL_SampleBufferTest, ModesOnAppends)
{
    struct Case {
        const char *what;
        int mode, capacity;
        std::vector<std::vector<float>> appends;
        std::vector<float> slots; // the first slots (all when as long)
        int head, count;
    } cases[] = {
        {"ring overwrites", 0, 4, {{1, 2, 3}, {4, 5}}, {5, 2, 3, 4}, 0, 4},
        {"ring adds", 2, 2, {{1, 1}, {1, 1}}, {2, 2}, 1, 2},
        {"array grows by its step", 1, 4, {{1, 2, 3, 4, 5, 6}}, {1, 2, 3, 4, 5, 6, 0, 0}, 5, 6},
        {"window keeps the newest", 3, 4, {{1, 2, 3}, {4, 5}}, {2, 3, 4, 5}, 3, 4},
        // Ten values into four slots: the last write lands on slot 1, the
        // head. Taking the capacity off head + n only once would leave
        // the head at 5, past the slots, where the next append would start
        // writing; the head wraps as often as the values did instead.
        {"ring counts at most its capacity", 0, 4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         {9, 10, 7, 8}, 1, 4},
        {"array counts every sample", 1, 4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}, 9, 10},
        // Made with no slots, the growth step is 0 and no number of steps
        // would ever pass head + n: it grows by one slot per step instead.
        {"array made empty grows slot by slot", 1, 0, {{1, 2, 3}}, {1, 2, 3}, 2, 3},
        // Longer than the window: the newest samples, not a write past it.
        {"window given more than it holds", 3, 3, {{1}, {2, 3, 4, 5, 6}}, {4, 5, 6}, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CL_SampleBuffer b(c.mode, c.capacity);
        for (const auto &a : c.appends)
            ASSERT_EQ(1, b.append((int)a.size(), a.data()));
        EXPECT_EQ(slotsOf(b), c.slots);
        EXPECT_EQ(b.getHeadIndex(), c.head);
        EXPECT_EQ(b.getCount(), c.count);
        EXPECT_EQ(b.getLastAppendCount(), (int)c.appends.back().size());
    }
}

// An empty append is an append like any other: a ring's start moves on to
// the slot after the head (0 past the last slot), a growing array's start
// to head + 1; the head stays (an empty ring keeps -1), the last count
// becomes 0 and the total is unchanged.
TEST(CL_SampleBufferTest, EmptyAppends)
{
    struct Case {
        const char *what;
        int mode, capacity;
        std::vector<float> before;
        int head, start;
    } cases[] = {
        {"ring", 0, 4, {1, 2}, 1, 2},
        {"empty ring of one slot", 0, 1, {}, -1, 0},
        {"adding ring, start wraps", 2, 2, {1, 1}, 1, 0},
        {"growing array", 1, 4, {1, 2, 3}, 2, 3},
        {"window", 3, 4, {1, 2}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CL_SampleBuffer b(c.mode, c.capacity);
        if (!c.before.empty()) {
            ASSERT_EQ(1, b.append((int)c.before.size(), c.before.data()));
        }
        const float none[1] = {0};
        ASSERT_EQ(1, b.append(0, none));
        EXPECT_EQ(b.getHeadIndex(), c.head);
        EXPECT_EQ(b.getStart(), c.start);
        EXPECT_EQ(b.getLastAppendCount(), 0);
        EXPECT_EQ(b.getTotal(), (int)c.before.size());
        EXPECT_EQ(b.getCapacity(), c.capacity);
    }
}

TEST(CL_SampleBufferTest, ResizeKeepsTheNewestAndEvaluateStaysInside)
{
    CL_SampleBuffer b(3, 2);
    const float v[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(b.setCapacity(5, 1));
    b.append(5, v);
    ASSERT_TRUE(b.setCapacity(3, 1));
    EXPECT_EQ(slotsOf(b), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(b.getHeadIndex(), 2);
    EXPECT_EQ(b.getStart(), 3);
    ASSERT_TRUE(b.setCapacity(5, 1));
    EXPECT_EQ(slotsOf(b), (std::vector<float>{3, 4, 5, 0, 0}));
    // A size out of reach changes nothing.
    EXPECT_EQ(0, b.setCapacity(-1, 1));
    EXPECT_EQ(b.getCapacity(), 5);

    EXPECT_FLOAT_EQ(b.evaluate(0.5f), 3.5f);
    // The slot after the last is slot 0.
    EXPECT_FLOAT_EQ(b.evaluate(4.0f), 0.0f);
    // Indices outside 0 .. capacity are held at the ends (the capacity
    // is slot 0 again); not a number reads 0.
    EXPECT_FLOAT_EQ(b.evaluate(-7.0f), 3.0f);
    EXPECT_FLOAT_EQ(b.evaluate(1e9f), 3.0f);
    EXPECT_FLOAT_EQ(b.evaluate(std::nanf("")), 3.0f);
    CL_SampleBuffer empty(0, 0);
    EXPECT_FLOAT_EQ(empty.evaluate(3.0f), 0.0f);
    // Between the last slot and the capacity the ring runs on into slot
    // 0: with slots 1, 2, 3, 4, index 3.5 is half of 4 and half of 1.
    CL_SampleBuffer ring(0, 4);
    const float r[] = {1, 2, 3, 4};
    ring.append(4, r);
    EXPECT_FLOAT_EQ(ring.evaluate(3.5f), 2.5f);
    EXPECT_FLOAT_EQ(ring.evaluate(3.75f), 1.75f);
    EXPECT_FLOAT_EQ(ring.evaluate(4.0f), 1.0f);
    EXPECT_FLOAT_EQ(b.getHead(), 1.0f);
}

// Switching to the growing mode brings the slots back to the growth step
// (the first capacity), keeping the newest samples; reset empties the
// history but leaves the slots as they were; getSamples copies at most
// the last append's count from slot 0 on.
TEST(CL_SampleBufferTest, ModeSwitchResetAndLastSamples)
{
    CL_SampleBuffer b(0, 3);
    ASSERT_TRUE(b.setCapacity(6, 1));
    const float v[] = {1, 2, 3, 4, 5};
    b.append(5, v);
    b.setMode(1);
    EXPECT_EQ(b.getMode(), 1);
    EXPECT_EQ(b.getCapacity(), 3);
    EXPECT_EQ(slotsOf(b), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(b.getHeadIndex(), 2);

    float out[8] = {};
    EXPECT_EQ(b.getSamples(8, out), 3); // the last append gave 5, 3 slots left
    EXPECT_EQ(b.getSamples(2, out), 2);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 4.0f);

    EXPECT_EQ(b.reset(), 0);
    EXPECT_EQ(b.getHeadIndex(), -1);
    EXPECT_EQ(b.getStart(), 0);
    EXPECT_EQ(b.getLastAppendCount(), 0);
    EXPECT_EQ(b.getCount(), 0);
    EXPECT_EQ(slotsOf(b), (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(b.getSamples(8, out), 0);
    // An empty append is the last append too: nothing is left to copy, and
    // the history and total stay as they were.
    b.append(2, v);
    b.append(0, v);
    EXPECT_EQ(b.getLastAppendCount(), 0);
    EXPECT_EQ(b.getSamples(8, out), 0);
    EXPECT_EQ(b.getTotal(), 2);
    EXPECT_EQ(b.getHeadIndex(), 1);
    b.reset();
    // Growing again from the empty history: the step is still 3.
    b.append(4, v);
    EXPECT_EQ(b.getCapacity(), 6);
    EXPECT_EQ(b.getHeadIndex(), 3);
}

TEST(CL_SampleBufferTest, SavedFormReadsBackAndBadFormsAreRefused)
{
    CL_SampleBuffer b(3, 4);
    const float v[] = {1.5f, -2, 3};
    b.append(3, v);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        std::stringstream s;
        b.save(s, binary);
        CL_SampleBuffer r(0, 1);
        ASSERT_EQ(1, r.load(s, binary));
        EXPECT_EQ(r.getMode(), 3);
        EXPECT_EQ(slotsOf(r), slotsOf(b));
        EXPECT_EQ(r.getHeadIndex(), 2);
        EXPECT_EQ(r.getStart(), 3);
        EXPECT_EQ(r.getTotal(), 3);
    }
    // The binary form is big-endian: seven int32 fields, then the slots
    // (bytes made with Python's struct.pack('>7i2f', 0, 2, 2, 1, 0, 2, 2,
    // 1.5, -2)).
    {
        const std::string bytes(
            "\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x01"
            "\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x02\x3f\xc0\x00\x00"
            "\xc0\x00\x00\x00",
            36);
        std::istringstream in(bytes);
        CL_SampleBuffer r(3, 1);
        ASSERT_EQ(1, r.load(in, 1));
        EXPECT_EQ(r.getMode(), 0);
        EXPECT_EQ(r.getGrowthStep(), 2);
        EXPECT_EQ(r.getHeadIndex(), 1);
        EXPECT_EQ(r.getLastAppendCount(), 2);
        EXPECT_EQ(slotsOf(r), (std::vector<float>{1.5f, -2.0f}));
    }
    const char *bad[] = {
        "3 4 4 2 3 3 3 1 2",                 // truncated slots
        "3 2000000000 4 2 3 3 3 1 2 3 4",    // capacity beyond what is left
        "7 1 1 0 0 0 0 1",                   // unknown mode
        "3 2 2 5 0 0 0 1 2",                 // head past the slots
        "3 2 2 0 9 0 0 1 2",                 // start past the slots
        "3 -1 1 0 0 0 0",                    // negative capacity
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        CL_SampleBuffer r(1, 2);
        EXPECT_EQ(0, r.load(in, 0));
        EXPECT_EQ(r.getMode(), 1);
        EXPECT_EQ(r.getCapacity(), 2);
    }
}

} // namespace
