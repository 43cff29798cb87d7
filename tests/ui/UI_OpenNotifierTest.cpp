/*
 * Checks, with values built on the spot, that opening and closing a notifier writes 1 and 0 into
 * its value, and that an aspect preserver draws its ratio from a value and lays its children out
 * when told of a change. Tests that need events put a local queue in the globals, deliver by hand
 * through processEvents, and clear the globals before that queue is destroyed.
 */
#include "ui/UI_OpenNotifier.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

namespace {

// Counts the announcements of a value.
class AnnounceCounter : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_VALUE_CHANGE)
            count++;
    }
    int interestingEvent(int, const UI_DeviceState *) override { return 0; }
    int count = 0;
};

} // namespace

TEST(UI_OpenNotifier, AnnouncesEveryOpening)
{
    UI_Queue queue(64);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    UI_Value v(1);
    AnnounceCounter counter;
    v.addDependent(&counter);
    UI_OpenNotifier n;
    n.setValue(&v);
    for (int round = 0; round < 2; round++)
    {
        n.doOpen();
        EXPECT_EQ(v.getInt(), 1);
        n.doClose();
        EXPECT_EQ(v.getInt(), 0);
    }
    queue.processEvents(0);
    // Two rounds of one opening and one closing give 2 * 2 = 4; announcing only real changes would
    // give 3, since the value starts at 1.
    EXPECT_EQ(counter.count, 4); // already 1 at the first opening too
    n.setValue(nullptr);
    v.removeDependent(&counter);
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

TEST(UI_AspectPreserver, RatioFromTheValue)
{
    struct Case
    {
        int w, h;
        float ratio;
    };
    // A zero on either side yields -1 instead of a ratio, so 640 by 0 never divides.
    const Case cases[] = {{640, 480, 640.0f / 480}, {640, 0, -1}, {0, 5, -1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.w);
        const int pair[2] = {c.w, c.h};
        UI_Value v(pair, 2);
        UI_AspectPreserver a;
        a.setValue(&v);
        EXPECT_FLOAT_EQ(a.getAspectRatio(), c.ratio);
        a.setValue(nullptr);
    }
    UI_Value text("wide");
    UI_AspectPreserver a;
    a.setValue(&text);
    EXPECT_FLOAT_EQ(a.getAspectRatio(), -1);
    // Taking the ratio from a text value converts the value itself to an int array, a side effect
    // its other users see.
    EXPECT_EQ(text.getType(), UI_Value::INT_ARRAY);
    a.setValue(nullptr);
    UI_AspectPreserver none;
    EXPECT_FLOAT_EQ(none.getAspectRatio(), -1);
}

// Reasons 1 to 3 lay the children out again and ask for a redraw; any
// other reason leaves the laid-out feel as it is.
TEST(UI_AspectPreserver, ValueChangesLayTheChildrenOutAgain)
{
    UI_Queue queue(64);
    UI_Object::setGlobals(nullptr, &queue, nullptr);
    // 4 and 0 sit just outside the range at either end.
    for (int reason : {1, 2, 3, 4, 0})
    {
        SCOPED_TRACE(reason);
        UI_Feel child;
        child.setSize(40, 30);
        UI_AspectPreserver a;
        a.appendChild(&child);
        // Set by hand, so that an unchanged size shows that no layout ran.
        a.flags().set(UI_FEEL_LAYOUT_VALID, 1);
        a.valueChanged(reason);
        const bool again = reason >= 1 && reason <= 3;
        EXPECT_EQ(a.getUnitWidth() >= 40 && a.getUnitHeight() >= 30, again);
        EXPECT_EQ(a.getPendingRedraws() > 0, again);
        EXPECT_TRUE(a.flags().isSet(UI_FEEL_LAYOUT_VALID));
        queue.processEvents(0);
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}
