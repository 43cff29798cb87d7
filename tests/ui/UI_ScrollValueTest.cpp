/*
 * Exercises how a scroll value clamps, steps and announces changes. The fixture installs its own
 * queue as the UI objects' global one. Tests that expect announcements register a Recorder as a
 * dependent, change the value, then run processEvents before looking at what the Recorder
 * collected.
 */
#include "ui/UI_Queue.h"
#include "ui/UI_ScrollValue.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <vector>

namespace {

class Recorder : public UI_Object
{
public:
    // Keeps a copy, so a test can read the event after processEvents has returned.
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    std::vector<UI_Event> seen;
};

class UI_ScrollValueTest : public ::testing::Test
{
protected:
    void SetUp() override { UI_Object::setGlobals(nullptr, &queue, nullptr); }
    // Runs before the queue member is destroyed, so the global pointer does not outlive it.
    void TearDown() override { UI_Object::setGlobals(nullptr, nullptr, nullptr); }
    UI_Queue queue{64};
};

TEST_F(UI_ScrollValueTest, RangeIsSorted)
{
    UI_ScrollValue v(1, 5, 10, 0);
    float lo, hi;
    v.getRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(v.pageValue.getFloat(), 1.0f);
    EXPECT_EQ(v.getFloat(), 0.0f);
}

TEST_F(UI_ScrollValueTest, StepsClampAndAnswerChange)
{
    UI_ScrollValue v(1, 5, 0, 10);
    v.setValue(9.5f);
    // The cases share one value, so their order matters: 9.5 steps by 1 and stops at 10, a repeat
    // answers 0, then code 6 pages down by 5 to 5, code 2 gives 4 and code 5 gives 9.
    struct Case
    {
        int code;
        int answer;
        float after;
    } cases[] = {{1, 1, 10}, {1, 0, 10}, {3, 0, 10}, {4, 0, 10},
                 {6, 1, 5},  {2, 1, 4},  {5, 1, 9}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(v.step(c.code), c.answer);
        EXPECT_EQ(v.getFloat(), c.after);
    }
}

TEST_F(UI_ScrollValueTest, ClampsEveryType)
{
    UI_ScrollValue v(1, 1, -0.5f, 5.9f);
    // As an int the range end loses its fraction: 7 becomes 5, and -3 becomes 0.
    v.setValue(7);
    EXPECT_EQ(v.getInt(), 5);
    v.setValue(-3);
    EXPECT_EQ(v.getInt(), 0);
    float arr[3] = {-2, 3, 9};
    v.setValues(arr, 3);
    float got[3];
    v.getValues(got, 3);
    EXPECT_EQ(got[0], -0.5f);
    EXPECT_EQ(got[2], 5.9f);
    int ints[3] = {7, -3, 2};
    v.setValues(ints, 3);
    int gotInts[3];
    v.getValues(gotInts, 3);
    EXPECT_EQ(gotInts[0], 5);
    EXPECT_EQ(gotInts[1], 0);
    EXPECT_EQ(gotInts[2], 2);
    // Strings are not clamped: 99 stays although the range ends at 5.9.
    v.setValue("99");
    EXPECT_STREQ(v.getString(), "99");
}

// Range ends beyond the int range clamp an int to the nearest int, which
// still lies on the range's side.
TEST_F(UI_ScrollValueTest, IntClampSaturatesAtFarRangeEnds)
{
    struct Case
    {
        float lo, hi;
        int value, want;
    } cases[] = {{5e9f, 6e9f, 0, INT_MAX},
                 {-6e9f, -5e9f, 0, INT_MIN},
                 {-1e30f, 1e30f, 12, 12},
                 {3.5f, 1e30f, -4, 3}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.lo);
        UI_ScrollValue v(1, 1, c.lo, c.hi);
        v.setValue(c.value);
        EXPECT_EQ(v.getInt(), c.want);
    }
}

TEST_F(UI_ScrollValueTest, SetRangeAnnouncesWithData5)
{
    Recorder r;
    UI_ScrollValue v(1, 1, 0, 10);
    v.addDependent(&r);
    v.setValue(3.0f);
    // Clamps 3 to 1, yet a single event is expected.
    v.setRange(0, 1);
    EXPECT_EQ(v.getFloat(), 1.0f);
    queue.processEvents(0);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].data, 5);
    EXPECT_EQ(r.seen[0].source, &v);
    EXPECT_EQ(r.seen[0].value, &v);
}

TEST_F(UI_ScrollValueTest, PageFractionAnnouncesOnlyChanges)
{
    Recorder r;
    UI_ScrollValue v(1, 1, 0, 10);
    v.pageValue.addDependent(&r);
    // The page fraction already starts at 1, so this changes nothing.
    v.setPageFraction(1.0f, nullptr);
    queue.processEvents(0);
    EXPECT_TRUE(r.seen.empty());
    Recorder from;
    v.setPageFraction(0.25f, &from);
    queue.processEvents(0);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].data, 1);
    EXPECT_EQ(r.seen[0].source, &from);
    EXPECT_EQ(r.seen[0].value, &v.pageValue);
    EXPECT_EQ(v.pageValue.getFloat(), 0.25f);
}

} // namespace
