#include "tests/support/KvAllocCounter.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Queue.h"

#include <gtest/gtest.h>

namespace {

class QuietFeel : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    void redrawNow() override { draws++; }
    int draws = 0;
};

} // namespace

// Queued redraw requests and their coalesced delivery reuse the queue's
// ring: no heap call per request.
TEST(UI_FeelRedrawAlloc, CoalescedRequestsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#else
    UI_Queue queue(1024);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    QuietFeel f(nullptr, 1, 1);
    f.doOpen();
    f.requestRedraw(UI_REDRAW_QUEUE); // warm the path once
    queue.processEvents(0);
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    for (int round = 0; round < 10; round++)
    {
        for (int i = 0; i < 50; i++)
            f.requestRedraw(UI_REDRAW_QUEUE);
        queue.processEvents(0);
    }
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
    EXPECT_EQ(f.draws, 11);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
#endif
}
