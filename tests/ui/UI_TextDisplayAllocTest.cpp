#include "tests/support/KvAllocCounter.h"
#include "ui/UI_TextDisplay.h"

#include <gtest/gtest.h>
#include <string>

// A display kept full appends each line into the slot of the line it
// drops: no heap call per line, and a slot that held a longer line keeps
// nothing of it. Lines alternate long and short; tabs expand to the next
// multiple of eight columns (the expected texts are Python's
// str.expandtabs(8) of the appended ones).
TEST(UI_TextDisplayAlloc, FullDisplayAppendsWithoutHeapCalls)
{
    UI_TextDisplay text(nullptr, 4.0f, 10, nullptr);
    text.setMaxLines(50);
    const char *const lines[][2] = {
        {"frame 1024: value 0.250000 state running",
         "frame 1024: value 0.250000 state running"},
        {"a\tb", "a       b"},
        {"tab\tbetween\twords, then a long tail of text",
         "tab     between words, then a long tail of text"},
        {"", ""},
    };
    // Some laps first: every slot has held a line of its kind.
    for (int i = 0; i < 200; i++)
        text.addLine(lines[i % 4][0], 0);
#ifndef KV_NO_MALLOC_COUNT
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
#endif
    for (int i = 200; i < 1062; i++)
        text.addLine(lines[i % 4][0], 0);
#ifndef KV_NO_MALLOC_COUNT
    kvtest::allocationCounting = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
    ASSERT_EQ(text.getLineCount(), 50);
    for (int k = 0; k < 50; k++)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(text.getLine(k), lines[(1012 + k) % 4][1]);
    }
}
