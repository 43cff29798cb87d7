/*
 * Checks the event record on its own: what its constructors fill in, the text for a type code,
 * whether a copy shares device state, and which method a delivery call reaches. Events are built
 * in place and handlers called straight through the record's member pointer, so no queue, manager
 * or display takes part.
 */
#include "ui/UI_Event.h"
#include "ui/UI_Object.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(UI_EventTest, NullSourceReportsTarget)
{
    UI_Object t;
    UI_Event e(UI_REDRAW, &t, nullptr);
    EXPECT_EQ(e.source, &t);
    // The cast selects the constructor that takes a value first, as a bare nullptr has no pointer
    // type to choose by. No type is passed here: the constructor sets it, and 7 ends up in data.
    UI_Event v(static_cast<UI_Value *>(nullptr), &t, nullptr, 7);
    EXPECT_EQ(v.source, &t);
    EXPECT_EQ(v.type, UI_VALUE_CHANGE);
    EXPECT_EQ(v.data, 7);
}

// Every named code of the event table, and codes between and beyond them
// that have no name (3 to 8, 27, 29, the input bit alone, 0x8001, 0x8002,
// 0x8009 and 0x800A), which answer the one unknown text.
TEST(UI_EventTest, TypeNames)
{
    struct Case
    {
        int type;
        const char *name;
    } cases[] = {{0, "NO_EVENT"},
                 {1, "FOCUS_OFF"},
                 {2, "FOCUS_ON"},
                 {9, "REDRAW"},
                 {10, "REDRAW_INPLACE"},
                 {11, "REDRAW_OVERLAY"},
                 {12, "REDRAW_ICONIC"},
                 {13, "OPEN"},
                 {14, "CLOSE"},
                 {15, "DELETE"},
                 {16, "QUIT"},
                 {17, "VALUE_CHANGE"},
                 {18, "TIMER"},
                 {19, "PAUSE"},
                 {20, "ENABLE"},
                 {21, "APP_SPECIFIC"},
                 {22, "IPC"},
                 {23, "PASTE"},
                 {24, "CUT"},
                 {25, "COPY"},
                 {26, "RESIZE"},
                 {28, "OVERRIDE"},
                 {0x8003, "BUTTON"},
                 {0x8004, "KEYBOARD"},
                 {0x8005, "KEYUPDOWN"},
                 {0x8006, "FUNCTION_KEY"},
                 {0x8007, "ARROW_KEY"},
                 {0x8008, "MOTION"},
                 {0x801B, "KEYOTHER"},
                 {3, "UNKNOWN EVENT TYPE"},
                 {4, "UNKNOWN EVENT TYPE"},
                 {5, "UNKNOWN EVENT TYPE"},
                 {6, "UNKNOWN EVENT TYPE"},
                 {7, "UNKNOWN EVENT TYPE"},
                 {8, "UNKNOWN EVENT TYPE"},
                 {27, "UNKNOWN EVENT TYPE"},
                 {29, "UNKNOWN EVENT TYPE"},
                 {-1, "UNKNOWN EVENT TYPE"},
                 {0x8000, "UNKNOWN EVENT TYPE"},
                 {0x8001, "UNKNOWN EVENT TYPE"},
                 {0x8002, "UNKNOWN EVENT TYPE"},
                 {0x8009, "UNKNOWN EVENT TYPE"},
                 {0x800A, "UNKNOWN EVENT TYPE"},
                 {0x801C, "UNKNOWN EVENT TYPE"}};
    for (const Case &c : cases)
    {
        // Prints the code in decimal on a failure, so 0x8003 shows as 32771.
        SCOPED_TRACE(c.type);
        UI_Event e(c.type, nullptr, nullptr);
        EXPECT_STREQ(e.typeName(), c.name);
        EXPECT_STREQ(UI_Event::typeName(c.type), c.name);
    }
}

TEST(UI_EventTest, CopiesCarryStateByValue)
{
    UI_DeviceState st(44);
    st.x = 5;
    UI_Event a(UI_BUTTON, nullptr, nullptr, &st);
    UI_Event b = a;
    // Were the state shared between the copies, this write would turn a.state.x from 5 into 9 as
    // well.
    b.state.x = 9;
    EXPECT_EQ(a.state.x, 5);
    EXPECT_EQ(b.state.x, 9);
    EXPECT_EQ(a.state.key, 44);
    // Default flags are not zero: bits 31, 10 and 0 are set.
    EXPECT_EQ(UI_Flags().bits(), 0x80000401u);
    UI_DeviceState z;
    EXPECT_EQ(z.key, 0);
    EXPECT_EQ(z.window, 0u);
}

namespace {

struct Counting : UI_Object
{
    void handleEvent(UI_Event *e) override { seen.push_back(e->type); }
    // Not an override, so a delivery gets here only through an explicit member pointer.
    void other(UI_Event *e) { others.push_back(e->type); }
    std::vector<int> seen, others;
};

} // namespace

// Delivery calls (target->*handler)(record). The default handler is the
// virtual handleEvent, so the target's own override runs. A null handler
// given explicitly is taken as the default: a null member pointer called
// at delivery would crash the player.
TEST(UI_EventTest, HandlersRunOnTheTarget)
{
    Counting t;
    // Converting to a base-class member pointer needs the cast, and calling the result is valid
    // only on an object that really is a Counting, as t is.
    const UI_EventMethod other = static_cast<UI_EventMethod>(&Counting::other);
    struct Case
    {
        const char *name;
        UI_Event event;
        bool toOther;
    } cases[] = {
        {"default", UI_Event(UI_TIMER, &t, nullptr), false},
        {"empty record", UI_Event(), false},
        {"explicit", UI_Event(UI_OPEN, &t, other, nullptr), true},
        {"explicit null", UI_Event(UI_CLOSE, &t, UI_EventMethod(nullptr), nullptr),
         false},
        {"value change, explicit",
         UI_Event(static_cast<UI_Value *>(nullptr), &t, other, nullptr, 3), true},
    };
    // The call names t itself, not the record's target, so the empty record can run too.
    for (Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share t; entries left from an earlier case would break the counts of 0 and 1.
        t.seen.clear();
        t.others.clear();
        (t.*c.event.handler)(&c.event);
        // Checking both lists also catches a handler that runs twice.
        EXPECT_EQ(t.seen.size(), c.toOther ? 0u : 1u);
        EXPECT_EQ(t.others.size(), c.toOther ? 1u : 0u);
        const std::vector<int> &got = c.toOther ? t.others : t.seen;
        // A failed EXPECT does not end the test, so the list may be empty here and got[0] out of
        // range.
        if (!got.empty())
        {
            EXPECT_EQ(got[0], c.event.type);
        }
    }
}
