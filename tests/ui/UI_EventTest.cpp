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
    UI_Event v(static_cast<UI_Value *>(nullptr), &t, nullptr, 7);
    EXPECT_EQ(v.source, &t);
    EXPECT_EQ(v.type, UI_VALUE_CHANGE);
    EXPECT_EQ(v.data, 7);
}

TEST(UI_EventTest, TypeNames)
{
    struct Case
    {
        int type;
        const char *name;
    } cases[] = {{0, "NO_EVENT"},        {15, "DELETE"},
                 {16, "QUIT"},           {28, "OVERRIDE"},
                 {27, "UNKNOWN EVENT TYPE"}, {3, "UNKNOWN EVENT TYPE"},
                 {0x8009, "UNKNOWN EVENT TYPE"}, {0x8003, "BUTTON"},
                 {0x801B, "KEYOTHER"},   {26, "RESIZE"}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.type);
        UI_Event e(c.type, nullptr, nullptr);
        EXPECT_STREQ(e.typeName(), c.name);
    }
}

TEST(UI_EventTest, CopiesCarryStateByValue)
{
    UI_DeviceState st(44);
    st.x = 5;
    UI_Event a(UI_BUTTON, nullptr, nullptr, &st);
    UI_Event b = a;
    b.state.x = 9;
    EXPECT_EQ(a.state.x, 5);
    EXPECT_EQ(b.state.x, 9);
    EXPECT_EQ(a.state.key, 44);
    EXPECT_EQ(UI_Flags().bits(), 0x80000401u);
    UI_DeviceState z;
    EXPECT_EQ(z.key, 0);
    EXPECT_EQ(z.window, 0u);
}

namespace {

struct Counting : UI_Object
{
    void handleEvent(UI_Event *e) override { seen.push_back(e->type); }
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
    for (Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        t.seen.clear();
        t.others.clear();
        (t.*c.event.handler)(&c.event);
        EXPECT_EQ(t.seen.size(), c.toOther ? 0u : 1u);
        EXPECT_EQ(t.others.size(), c.toOther ? 1u : 0u);
        const std::vector<int> &got = c.toOther ? t.others : t.seen;
        if (!got.empty())
        {
            EXPECT_EQ(got[0], c.event.type);
        }
    }
}
