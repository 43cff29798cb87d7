// What the player does on every frame it plays, done again warm, allocates
// nothing: a value telling its interests it changed (the frame value), a
// timer set again (the playback's tick), values found by names longer than
// a short string holds (the MIDI mapper's settings, the view's handles).
#include "tests/support/KvAllocCounter.h"
#include "tests/ui/UI_TestManager.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class Listener : public UI_Object
{
public:
    void told(UI_Event *) { calls++; }
    void handleEvent(UI_Event *) override {}
    int calls = 0;
};

class UI_WarmFrameAllocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue.reset(new UI_Queue(256));
        manager = UItestManager(queue.get(), nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
    }
    // Heap calls of ten rounds of step, after two untimed ones.
    static long warmAllocations(const std::function<void()> &step)
    {
        step();
        step();
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        for (int i = 0; i < 10; i++)
            step();
        kvtest::allocationCounting = false;
        return kvtest::allocationCount;
    }
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
};

TEST_F(UI_WarmFrameAllocTest, AValueTellsItsInterestsWithoutAllocating)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    // A few interests, as the frame value has, and more than a frame's
    // value usually has: every one is told on every change.
    for (int count : {1, 3, 8, 20}) {
        SCOPED_TRACE(count);
        UI_Value v(0);
        std::vector<std::unique_ptr<Listener>> listeners;
        for (int i = 0; i < count; i++) {
            listeners.emplace_back(new Listener());
            v.addInterest(listeners.back().get(),
                          static_cast<UI_EventMethod>(&Listener::told));
        }
        int frame = 0;
        const long allocations = warmAllocations([&] {
            v.setValue(++frame);
            v.changed(nullptr);
            queue->processEvents(0);
        });
        if (count <= 8) {
            EXPECT_EQ(allocations, 0);
        }
        for (const auto &l : listeners)
            EXPECT_EQ(l->calls, 12);
    }
#endif
}

TEST_F(UI_WarmFrameAllocTest, ATimerSetAgainAndFiredAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    Listener a, b;
    const UI_EventMethod m = static_cast<UI_EventMethod>(&Listener::told);
    manager->addTimer(&b, 60000, m);
    struct Case {
        const char *what;
        std::function<void()> step;
    } cases[] = {
        {"set again while set", [&] { manager->addTimer(&a, 1000, m); }},
        {"removed and set",
         [&] {
             manager->removeTimer(&a);
             manager->addTimer(&a, 1000, m);
         }},
        {"fired and set",
         [&] {
             manager->addTimer(&a, 0, m);
             UI_Event t(UI_TIMER, manager.get(), manager.get());
             manager->handleEvent(&t);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(warmAllocations(c.step), 0);
    }
    // The fired timer went to its target each time, the other stays set.
    EXPECT_EQ(a.calls, 12);
    EXPECT_EQ(b.calls, 0);
    EXPECT_EQ(manager->getTimerRemaining(&a), -1);
    EXPECT_GT(manager->getTimerRemaining(&b), 0);
    EXPECT_EQ(manager->getTimerCount(), 1);
#endif
}

TEST_F(UI_WarmFrameAllocTest, ValuesFoundByLongNamesAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    const char *name = "mididevice.beattiming.of.a.long.name";
    UI_Value *inManager = manager->findValue(name, 1);
    ASSERT_NE(inManager, nullptr);
    UI_SymbolTables tables("tables");
    UI_Value *inTables = tables.getValueSymbol(name, 1);
    ASSERT_NE(inTables, nullptr);
    UI_Value *found[2] = {nullptr, nullptr};
    EXPECT_EQ(warmAllocations([&] {
                  found[0] = manager->findValue(name, 1);
                  found[1] = tables.getValueSymbol(name, 0);
              }),
              0);
    EXPECT_EQ(found[0], inManager);
    EXPECT_EQ(found[1], inTables);
    // Names that differ only past the short-string length stay apart.
    EXPECT_EQ(manager->findValue("mididevice.beattiming.of.a.long.nam", 0), nullptr);
    EXPECT_EQ(tables.getValueSymbol("mididevice.beattiming.of.a.long.name2", 0), nullptr);
#endif
}

} // namespace
