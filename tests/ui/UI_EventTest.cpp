#include "ui/UI_Event.h"
#include "ui/UI_Object.h"

#include <gtest/gtest.h>
#include <string>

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
