// The memory budget's count of held bytes and its limit, and the frame
// budget's evaluations, seconds and frames.
#include "util/UT_Budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sys/SYS_Time.h"

namespace {

TEST(UT_BudgetTest, HeldBytesCountEveryHolderOnce)
{
    const int64_t base = UT_MemoryBudget::getHeld();
    const int64_t saved = UT_MemoryBudget::getLimit();
    {
        std::vector<UT_HeldBytes> holders(3);
        holders[0].set(1000);
        holders[1].set(500);
        holders[1].set(200);
        EXPECT_EQ(UT_MemoryBudget::getHeld(), base + 1200);
        // A copy counts nothing until its holder says what it holds.
        UT_HeldBytes copy(holders[0]);
        EXPECT_EQ(copy.get(), 0);
        EXPECT_EQ(UT_MemoryBudget::getHeld(), base + 1200);

        UT_MemoryBudget::setLimit(base + 2000);
        EXPECT_TRUE(UT_MemoryBudget::allows(800));
        EXPECT_FALSE(UT_MemoryBudget::allows(801));
        // Bytes given back make room.
        EXPECT_TRUE(UT_MemoryBudget::allows(1800, 1000));
        EXPECT_FALSE(UT_MemoryBudget::allows(1801, 1000));
        EXPECT_FALSE(UT_MemoryBudget::allows(-1));
        EXPECT_FALSE(UT_MemoryBudget::allows(1.0 / 0.0));
        EXPECT_NE(UT_MemoryBudget::refusal(4 << 20).find("memory budget"),
                  std::string::npos);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), base);
    UT_MemoryBudget::setLimit(0);
    EXPECT_EQ(UT_MemoryBudget::getLimit(), UT_MemoryBudget::defaultLimit());
    EXPECT_GT(UT_MemoryBudget::defaultLimit(), 0);
    EXPECT_LE(UT_MemoryBudget::defaultLimit(), int64_t(1) << 30);
    UT_MemoryBudget::setLimit(saved);
}

TEST(UT_BudgetTest, FrameBudgetCountsEvaluationsAndCookSeconds)
{
    UT_FrameBudget b;
    b.setLimits(10000, 0.0);
    b.beginCook(1.0);
    EXPECT_TRUE(b.charge(9999));
    EXPECT_TRUE(b.charge(1));
    EXPECT_FALSE(b.charge(1));
    // Once spent, it stays spent for the frame.
    EXPECT_FALSE(b.charge(0));
    b.endCook();
    // Another cook of the same frame shares it; a cook at another time is
    // a new frame.
    b.beginCook(1.0);
    EXPECT_TRUE(b.isExceeded());
    b.endCook();
    b.beginCook(2.0);
    EXPECT_FALSE(b.isExceeded());
    EXPECT_TRUE(b.charge(5));
    b.endCook();

    // Seconds count only inside cooks.
    b.setLimits(0, 0.05);
    b.start(3.0);
    SYSsleepMs(80);
    EXPECT_TRUE(b.checkClock());
    b.beginCook(3.0);
    SYSsleepMs(80);
    EXPECT_FALSE(b.checkClock());
    EXPECT_NE(b.refusal().find("0.05 seconds"), std::string::npos);
    b.endCook();
}

// A draw counts as a cook of the frame, but its seconds count only when it
// charged the budget something: evaluations, or a poll the budget refused.
// Drawing alone leaves the frame's seconds as they were, whatever it took.
TEST(UT_BudgetTest, ACookThatChargesNothingSpendsNoSeconds)
{
    struct Case {
        const char *what;
        int64_t charge;
        double secondsLimit; // a poll passes it while the draw runs
        bool counted;
    } cases[] = {
        {"drawing only", 0, 0.0, false},
        {"evaluations charged", 3, 0.0, true},
        {"a poll refused", 0, 0.1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_FrameBudget b;
        b.setLimits(0, 0.0);
        b.beginCook(1.0);
        SYSsleepMs(20);
        b.endCook();
        const double before = b.spentSeconds();
        ASSERT_GT(before, 0.0);
        b.setLimits(0, c.secondsLimit > 0.0 ? before + c.secondsLimit : 0.0);
        b.beginCook(1.0);
        const int64_t evaluations = b.getEvaluations(), stops = b.getStops();
        SYSsleepMs(150);
        if (c.charge)
            b.charge(c.charge);
        for (int i = 0; i < 8; i++)
            b.poll();
        b.endCookIfCharged(evaluations, stops);
        if (c.counted)
            EXPECT_GE(b.spentSeconds() - before, 0.14);
        else
            EXPECT_EQ(b.spentSeconds(), before);
        EXPECT_EQ(b.getStops() > stops, c.secondsLimit > 0.0);
    }

    // Inside a cook that counts, the draw's seconds are the cook's.
    UT_FrameBudget b;
    b.setLimits(0, 0.0);
    b.beginCook(1.0);
    b.beginCook(1.0);
    const int64_t evaluations = b.getEvaluations(), stops = b.getStops();
    SYSsleepMs(20);
    b.endCookIfCharged(evaluations, stops);
    b.endCook();
    EXPECT_GE(b.spentSeconds(), 0.02);
}

// A loop's polls inside a cook look at the data held: once it passes the
// memory budget they answer false (a stop counted, the memory budget's
// text given) without using up the frame, and answer true again once the
// data is given back. Outside a cook nothing is looked at.
TEST(UT_BudgetTest, PollsStopALoopThatBuildsPastTheMemoryBudget)
{
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    UT_FrameBudget b;
    b.setLimits(0, 0.0);
    auto pollsUntilStop = [&b]() {
        for (int i = 1; i <= 64; ++i)
            if (!b.poll())
                return i;
        return 0;
    };
    b.beginCook(1.0);
    EXPECT_EQ(pollsUntilStop(), 0);
    UT_HeldBytes built;
    built.set(2 << 20);
    const int64_t stops = b.getStops();
    // Every few polls: the loop stops within a handful of its steps.
    const int stoppedAt = pollsUntilStop();
    EXPECT_GT(stoppedAt, 0);
    EXPECT_LE(stoppedAt, 4);
    EXPECT_GT(b.getStops(), stops);
    EXPECT_FALSE(b.isExceeded());
    EXPECT_NE(b.refusal().find("memory budget"), std::string::npos) << b.refusal();
    b.endCook();
    EXPECT_TRUE(b.poll());
    built.set(0);
    b.beginCook(1.0);
    EXPECT_EQ(pollsUntilStop(), 0);
    b.endCook();
    UT_MemoryBudget::setLimit(saved);
}

// The frame's seconds stop a polling loop: never before they are spent
// (the clock the polls read is never ahead of the cook's start), and once
// they are spent within the polls' stride of four, as the memory check.
// Limits shorter than the clock's tick stop as surely as long ones.
TEST(UT_BudgetTest, PollsStopALoopOnceTheFrameSecondsAreSpent)
{
    for (double limit : {0.05, 0.003, 1e-9}) {
        SCOPED_TRACE(limit);
        // A loaded machine can take the thread away for longer than a
        // short limit between the cook's start and its first polls; such a
        // try is run again, a few times at most, so that a budget that
        // stops too soon still fails every try.
        long polls = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            UT_FrameBudget b;
            b.setLimits(0, limit);
            const auto t0 = std::chrono::steady_clock::now();
            b.beginCook(1.0);
            // Some microseconds pass before the loop (the fine clock counts
            // whole ones): a limit below them is spent at the first look.
            while (std::chrono::steady_clock::now() - t0 <
                   std::chrono::microseconds(20)) {
            }
            polls = 0;
            while (b.poll())
                ++polls;
            const double stoppedAfter =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
                    .count();
            // The budget's clock counts whole microseconds: one either side.
            EXPECT_GE(stoppedAfter, limit - 2e-6);
            EXPECT_LT(stoppedAfter, limit + 1.0);
            EXPECT_TRUE(b.isExceeded());
            b.endCook();
            if (limit < 1e-6 || polls > 3)
                break;
        }
        // A nanosecond is spent by the first poll that reads the clock,
        // whatever the timer tick's clock says.
        if (limit < 1e-6)
            EXPECT_EQ(polls, 3);
        else
            EXPECT_GT(polls, 3);
    }

    // A loop whose steps are slow: the seconds run out between two polls,
    // and one of the next four stops it.
    for (int skipped = 0; skipped < 4; ++skipped) {
        SCOPED_TRACE(skipped);
        UT_FrameBudget slow;
        slow.setLimits(0, 0.05);
        slow.beginCook(1.0);
        for (int i = 0; i < skipped; ++i)
            EXPECT_TRUE(slow.poll());
        SYSsleepMs(80);
        int stoppedAt = 0;
        for (int i = 1; i <= 16 && !stoppedAt; ++i)
            if (!slow.poll())
                stoppedAt = i;
        EXPECT_GT(stoppedAt, 0);
        EXPECT_LE(stoppedAt, 4);
        slow.endCook();
    }
}

} // namespace
