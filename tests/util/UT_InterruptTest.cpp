#include "util/UT_Interrupt.h"

#include "tests/support/KvTestSupport.h"
#include "sys/SYS_Env.h"
#include "sys/SYS_Signal.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_Process.h"
#include "util/UT_Signal.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

void
sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The dialog program's place: the "bin" folder of the install root, which
// for a test program is the build folder. The player does not look the
// program up on the search path: a search path may hold "." or a folder
// that came with downloaded content, and a program found there would be
// run unchecked. The name carries no ".exe", as no program does here.
std::string
dialogPath()
{
    return kvtest::buildDir() + "/bin/" UT_INTERRUPT_DIALOG;
}

void
removeDialog()
{
    unlink(dialogPath().c_str());
}

// A stand-in dialog that records its arguments and ends once the file
// $KV_IDIALOG_DONE appears.
void
installDialog()
{
    std::string script = "#!/bin/sh\n"
                         "echo \"$@\" > \"$KV_IDIALOG_ARGS.tmp\"\n"
                         "mv \"$KV_IDIALOG_ARGS.tmp\" \"$KV_IDIALOG_ARGS\"\n"
                         "n=0\n"
                         "while [ ! -e \"$KV_IDIALOG_DONE\" ] && [ $n -lt 600 ]; do\n"
                         "  sleep 0.05; n=$((n+1))\n"
                         "done\n";
    ASSERT_TRUE(kvtest::writeFile(dialogPath(), script));
    ASSERT_EQ(chmod(dialogPath().c_str(), 0755), 0);
}

struct Event
{
    int code;
    std::string label;
};
std::vector<Event> theEvents;

void
recordEvent(UT_Interrupt *, int code, const char *label)
{
    theEvents.push_back(Event{code, label ? label : "(null)"});
}

// The threshold is read once per process, at the first outermost
// operation: the test runs in a fresh copy of the program. Without the
// dialog program no server runs, and every poll past the threshold looks
// for the program again.
TEST(UT_InterruptTest, ServerStartsOnTheFirstPollPastTheThreshold)
{
    kvtest::inFreshProgram([] {
        kvtest::ScratchDir dir;
        UTsetEnv("KV_IDIALOG_ARGS", dir.file("args").c_str());
        UTsetEnv("KV_IDIALOG_DONE", dir.file("done").c_str());
        removeDialog();
        UTsetEnv("UT_INTERRUPT_THRESH", "1");
        UT_Interrupt irq;
        irq.setEnabled(1, 0);
        EXPECT_EQ(irq.opStart("long"), 1);
        // 2.2 seconds: past the threshold in whole seconds, whatever the
        // fraction of the second the operation started in.
        auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 <
               std::chrono::milliseconds(2200))
        {
            EXPECT_EQ(irq.opInterrupt(), 0);
            sleepMs(50);
        }
        EXPECT_EQ(irq.isServerRunning(), 0);
        EXPECT_EQ(irq.isAttached(), 0);
        EXPECT_EQ(UTisSignalDispatched(2), 0);
        // The program appears: the next poll finds it and starts it.
        installDialog();
        irq.opInterrupt();
        EXPECT_EQ(irq.isServerRunning(), 1);
        EXPECT_GT(irq.getServerProcess(), 0);
        irq.opEnd();
        EXPECT_EQ(irq.isServerRunning(), 0);

        // A fresh outermost operation counts from its own start.
        EXPECT_EQ(irq.opStart("again"), 1);
        EXPECT_EQ(irq.opInterrupt(), 0);
        EXPECT_EQ(irq.isServerRunning(), 0);
        t0 = std::chrono::steady_clock::now();
        while (!irq.isServerRunning() &&
               std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4))
        {
            irq.opInterrupt();
            sleepMs(50);
        }
        double waited = std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        EXPECT_EQ(irq.isServerRunning(), 1);
        EXPECT_GT(waited, 0.9); // never before a whole second has passed
        irq.opEnd();
        EXPECT_EQ(irq.isServerRunning(), 0);
        removeDialog();
        UTunsetEnv("UT_INTERRUPT_THRESH");
    });
}

TEST(UT_InterruptTest, ThresholdIsWholePositiveSecondsElseFifteen)
{
    const struct
    {
        const char *value;
        int seconds;
    } cases[] = {{nullptr, 15}, {"0", 15},  {"-4", 15}, {"abc", 15},
                 {"3x", 3},     {"", 15},   {"3", 3},   {"120", 120},
                 {" 7", 7},     {"x3", 15}, {"99999999999999999999", 15}};
    for (const auto &c : cases)
    {
        if (c.value)
            UTsetEnv("UT_INTERRUPT_THRESH", c.value);
        else
            UTunsetEnv("UT_INTERRUPT_THRESH");
        EXPECT_EQ(UT_Interrupt::readThreshold(), c.seconds)
            << (c.value ? c.value : "(unset)");
    }
    UTunsetEnv("UT_INTERRUPT_THRESH");
}

TEST(UT_InterruptTest, BlockHoldsThePlainOrTheTitledForm)
{
    char block[UT_INTERRUPT_BLOCK_SIZE];
    memset(block, 'z', sizeof(block));
    UT_Interrupt::fillBlock(block, "Cooking", nullptr);
    EXPECT_STREQ(block, "Cooking");
    for (size_t i = 7; i < sizeof(block); i++)
        ASSERT_EQ(block[i], 0) << i;

    std::string longLabel(200, 'L');
    UT_Interrupt::fillBlock(block, longLabel.c_str(), "");
    EXPECT_EQ(std::string(block), std::string(127, 'L'));

    memset(block, 'z', sizeof(block));
    UT_Interrupt::fillBlock(block, "Cook", "Synth");
    EXPECT_EQ(block[0], 0x02);
    EXPECT_STREQ(block + 1, "Cook");
    EXPECT_STREQ(block + 6, "Synth");

    // 126 characters: the first 125 and no title.
    std::string label126(126, 'a');
    memset(block, 'z', sizeof(block));
    UT_Interrupt::fillBlock(block, label126.c_str(), "Title");
    EXPECT_EQ(std::string(block + 1), std::string(125, 'a'));
    EXPECT_EQ(block[127], 0);

    // 123 characters leave room for two title characters.
    std::string label123(123, 'b');
    UT_Interrupt::fillBlock(block, label123.c_str(), "Title");
    EXPECT_EQ(std::string(block + 1), label123);
    EXPECT_STREQ(block + 125, "Ti");
    // 124 characters leave room for one only: no title is written.
    std::string label124(124, 'c');
    UT_Interrupt::fillBlock(block, label124.c_str(), "Title");
    EXPECT_EQ(block[126], 0);
    EXPECT_EQ(block[127], 0);
}

TEST(UT_InterruptTest, DisabledObjectAnswersGoOnAndKeepsNoState)
{
    UT_Interrupt irq;
    theEvents.clear();
    irq.setCallback(recordEvent);
    int depth = -1;
    EXPECT_EQ(irq.opStart("x", 0, 1, &depth), 1);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(irq.opInterrupt(), 0);
    EXPECT_EQ(irq.getDepth(), 0);
    EXPECT_EQ(irq.getActiveLabel(), nullptr);
    irq.opEnd();
    EXPECT_TRUE(theEvents.empty());
    EXPECT_EQ(irq.isServerRunning(), 0);
}

TEST(UT_InterruptTest, NestingReportsCodesLabelsAndDepths)
{
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    theEvents.clear();
    irq.setCallback(recordEvent);
    int d0 = -1, d1 = -1, d2 = -1;
    EXPECT_EQ(irq.opStart("outer", 0, 0, &d0), 1);
    EXPECT_EQ(irq.opStart("middle", 0, 0, &d1), 1);
    EXPECT_EQ(irq.opStart("inner", 0, 0, &d2), 1);
    EXPECT_EQ(d0, 0);
    EXPECT_EQ(d1, 1);
    EXPECT_EQ(d2, 2);
    EXPECT_STREQ(irq.getActiveLabel(), "inner");
    irq.opEnd();
    EXPECT_STREQ(irq.getActiveLabel(), "middle");
    irq.opStart("again");
    // Back to the depth before "middle": everything above goes.
    irq.opEnd(d1);
    EXPECT_EQ(irq.getDepth(), 1);
    EXPECT_STREQ(irq.getActiveLabel(), "outer");
    irq.opEnd(0);
    EXPECT_EQ(irq.getDepth(), 0);
    irq.opEnd(); // at depth 0: nothing
    std::vector<std::pair<int, std::string>> got;
    for (const Event &e : theEvents)
        got.emplace_back(e.code, e.label);
    // Polls of nested starts report code 4 because a callback is set.
    std::vector<std::pair<int, std::string>> expect = {
        {1, "outer"},  {2, "middle"}, {4, "(null)"}, {2, "inner"},
        {4, "(null)"}, {3, "middle"}, {2, "again"},  {4, "(null)"},
        {3, "outer"},  {0, "(null)"}};
    EXPECT_EQ(got, expect);

    // Going back to 0 from depth 3 closes everything at once.
    theEvents.clear();
    irq.setCallback(nullptr);
    irq.opStart("a");
    irq.opStart("b");
    irq.opStart("c");
    irq.opEnd(0);
    EXPECT_EQ(irq.getDepth(), 0);
    EXPECT_EQ(irq.getActiveLabel(), nullptr);

    // Going back to the depth before the call keeps every operation open;
    // a depth above it closes the innermost one only.
    theEvents.clear();
    irq.setCallback(recordEvent);
    irq.opStart("a");
    irq.opStart("b");
    irq.opEnd(2);
    EXPECT_EQ(irq.getDepth(), 2);
    EXPECT_STREQ(irq.getActiveLabel(), "b");
    irq.opEnd(7);
    EXPECT_EQ(irq.getDepth(), 1);
    EXPECT_STREQ(irq.getActiveLabel(), "a");
    irq.opEnd();
    got.clear();
    for (const Event &e : theEvents)
        got.emplace_back(e.code, e.label);
    expect = {{1, "a"}, {2, "b"}, {4, "(null)"},
              {3, "b"}, {3, "a"}, {0, "(null)"}};
    EXPECT_EQ(got, expect);
}

TEST(UT_InterruptTest, InterruptMarksOnlyARunningOperationUntilItEnds)
{
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    irq.interrupt(1); // idle: nothing to mark
    EXPECT_EQ(irq.isInterrupted(), 0);
    EXPECT_EQ(irq.opStart("work"), 1);
    std::thread input([&] { irq.interrupt(1); });
    input.join();
    EXPECT_NE(irq.opInterrupt(), 0);
    // Every nested start now answers "stop".
    EXPECT_EQ(irq.opStart("nested"), 0);
    irq.opEnd();
    EXPECT_NE(irq.opInterrupt(), 0);
    irq.opEnd();
    EXPECT_EQ(irq.isInterrupted(), 0);
    EXPECT_EQ(irq.opStart("fresh"), 1);
    EXPECT_EQ(irq.opInterrupt(), 0);
    irq.opEnd();
}

// Without the dialog program no server runs, not even one asked for at
// once: nothing is attached and the interrupt signal is left alone.
TEST(UT_InterruptTest, WithoutTheDialogNoServerRuns)
{
    removeDialog();
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    EXPECT_EQ(irq.opStart("render", 0, 1), 1);
    EXPECT_EQ(irq.isServerRunning(), 0);
    EXPECT_EQ(irq.getServerProcess(), 0);
    EXPECT_EQ(irq.isAttached(), 0);
    EXPECT_EQ(UTisSignalDispatched(2), 0);
    EXPECT_EQ(UTinterruptTakesSignal(), 0);
    EXPECT_EQ(irq.opStart("nested", 0, 1), 1);
    EXPECT_EQ(irq.isServerRunning(), 0);
    EXPECT_EQ(irq.opInterrupt(), 0);
    irq.opEnd(0);
    EXPECT_EQ(irq.getDepth(), 0);
}

TEST(UT_InterruptTest, DialogGetsItsArgumentsAndBlockAndItsEndInterrupts)
{
    kvtest::ScratchDir dir;
    std::string argsFile = dir.file("args");
    std::string doneFile = dir.file("done");
    UTsetEnv("KV_IDIALOG_ARGS", argsFile.c_str());
    UTsetEnv("KV_IDIALOG_DONE", doneFile.c_str());
    installDialog();

    UT_Interrupt irq("kelvoplayer");
    irq.setEnabled(1, 0);
    irq.setTitle("My Synth");
    EXPECT_EQ(irq.opStart(nullptr, 0, 1), 1);
    ASSERT_EQ(irq.isServerRunning(), 1);
    ASSERT_GT(irq.getServerProcess(), 0);

    // The dialog's view of the block, keyed by the player's process id.
    UT_SharedMem view(static_cast<int>(SYSgetProcessId()), 0);
    char *block = static_cast<char *>(view.getAddress(1));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "Long Operation");
    irq.opStart("Cooking");
    EXPECT_EQ(block[0], 0x02);
    EXPECT_STREQ(block + 1, "Cooking");
    EXPECT_STREQ(block + 9, "My Synth");

    std::string args;
    for (int i = 0; i < 200 && !kvtest::readFile(argsFile, args); i++)
        sleepMs(20);
    EXPECT_EQ(args, "-foreground -t kelvoplayer " +
                        std::to_string(SYSgetProcessId()) + "\n");

    // The user presses the dialog's button: it ends, and a poll stops.
    EXPECT_EQ(irq.opInterrupt(), 0);
    ASSERT_TRUE(kvtest::writeFile(doneFile, "x"));
    int stopped = 0;
    for (int i = 0; i < 200 && !stopped; i++)
    {
        stopped = irq.opInterrupt();
        sleepMs(20);
    }
    EXPECT_NE(stopped, 0);
    view.detach();
    irq.opEnd(0);
    EXPECT_EQ(irq.isServerRunning(), 0);
    EXPECT_EQ(irq.getServerProcess(), 0);
    EXPECT_EQ(irq.isInterrupted(), 0);
    EXPECT_EQ(irq.getTitle(), nullptr);
    EXPECT_EQ(irq.isAttached(), 0);
    removeDialog();
}

TEST(UT_InterruptTest, DialogWithoutAppNameGetsNoNameNorProcessId)
{
    kvtest::ScratchDir dir;
    std::string argsFile = dir.file("args");
    std::string doneFile = dir.file("done");
    UTsetEnv("KV_IDIALOG_ARGS", argsFile.c_str());
    UTsetEnv("KV_IDIALOG_DONE", doneFile.c_str());
    installDialog();
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    irq.opStart("x", 0, 1);
    std::string args;
    for (int i = 0; i < 200 && !kvtest::readFile(argsFile, args); i++)
        sleepMs(20);
    EXPECT_EQ(args, "-foreground\n");
    // Ending the operation ends the dialog.
    long pid = irq.getServerProcess();
    ASSERT_GT(pid, 0);
    irq.opEnd();
    EXPECT_EQ(UTisProcessAlive(pid), 0);
    removeDialog();
}

TEST(UT_InterruptTest, ProcessWideObjectIsCreatedOnceAndReplaced)
{
    UT_Interrupt *first = UTgetInterrupt();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(UTgetInterrupt(), first);
    UT_Interrupt *mine = new UT_Interrupt("app");
    UTsetInterrupt(mine);
    EXPECT_EQ(UTgetInterrupt(), mine);
    UTsetInterrupt(mine); // the same object stays
    EXPECT_EQ(UTgetInterrupt(), mine);
}

// A stop tracker names what stopped the polls since it was made: the
// user's interrupt, or a poll the running cook's budget refused (for its
// seconds and evaluations or for the memory held); a refusal before it was
// made, or a budget that is not cooking, counts for nothing.
TEST(UT_InterruptTest, StopTrackerNamesWhatStoppedThePolls)
{
    EXPECT_EQ(UT_StopTracker(nullptr).cause(), UT_STOP_NONE);
    {
        UT_Interrupt irq;
        irq.setEnabled(1, 0);
        ASSERT_EQ(irq.opStart("work"), 1);
        const UT_StopTracker stops(&irq);
        EXPECT_EQ(irq.opInterrupt(), 0);
        EXPECT_EQ(stops.cause(), UT_STOP_NONE);
        irq.interrupt(0);
        EXPECT_NE(irq.opInterrupt(), 0);
        EXPECT_EQ(stops.cause(), UT_STOP_USER);
        EXPECT_TRUE(stops.refusal().empty());
        irq.opEnd();
    }
    UT_FrameBudget budget;
    budget.setLimits(1, 0);
    UT_Interrupt irq;
    irq.setBudget(&budget);
    // Outside a cook the budget stops nothing.
    budget.charge(2);
    EXPECT_EQ(irq.opInterrupt(), 0);
    EXPECT_EQ(UT_StopTracker(&irq).cause(), UT_STOP_NONE);
    budget.start(0);
    budget.beginCook(0);
    EXPECT_TRUE(budget.charge());
    const UT_StopTracker before(&irq);
    budget.charge(2);
    EXPECT_NE(irq.opInterrupt(), 0);
    const UT_StopTracker after(&irq);
    EXPECT_EQ(before.cause(), UT_STOP_BUDGET);
    EXPECT_EQ(after.cause(), UT_STOP_NONE);
    EXPECT_NE(before.refusal().find("used up their budget"), std::string::npos)
        << before.refusal();
    budget.endCook();

    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (1 << 20));
    budget.setLimits(0, 0.0);
    budget.start(1);
    budget.beginCook(1);
    const UT_StopTracker memory(&irq);
    UT_HeldBytes built;
    built.set(2 << 20);
    bool stopped = false;
    for (int i = 0; i < 8 && !stopped; i++)
        stopped = irq.opInterrupt() != 0;
    EXPECT_TRUE(stopped);
    EXPECT_EQ(memory.cause(), UT_STOP_BUDGET);
    EXPECT_NE(memory.refusal().find("memory budget"), std::string::npos) << memory.refusal();
    built.set(0);
    budget.endCook();
    UT_MemoryBudget::setLimit(saved);
}

// Inside a cook the polls read the clock only every few calls, but the
// user's interrupt, set from another thread, stops the very next poll.
TEST(UT_InterruptTest, InterruptFromAnotherThreadStopsTheNextPollOfACook)
{
    UT_FrameBudget budget;
    budget.setLimits(0, 60.0);
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    irq.setBudget(&budget);
    budget.start(0);
    budget.beginCook(0);
    ASSERT_EQ(irq.opStart("cook"), 1);
    for (int skipped = 0; skipped < 8; ++skipped) {
        SCOPED_TRACE(skipped);
        for (int i = 0; i < skipped; ++i)
            ASSERT_EQ(irq.opInterrupt(), 0);
        std::thread input([&] { irq.interrupt(1); });
        input.join();
        EXPECT_NE(irq.opInterrupt(), 0);
        // The next outermost operation starts clear.
        irq.opEnd();
        ASSERT_EQ(irq.opStart("cook"), 1);
    }
    irq.opEnd();
    budget.endCook();
}

} // namespace
