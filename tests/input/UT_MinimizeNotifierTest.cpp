#include "input/UT_MinimizeNotifier.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string theLog;

void
note(void *data, int state)
{
    theLog += static_cast<const char *>(data);
    theLog += std::to_string(state) + ";";
}

void
other(void *data, int state)
{
    theLog += "other-";
    note(data, state);
}

} // namespace

TEST(UT_MinimizeNotifierTest, SlotsAreReusedReplacedAndAppended)
{
    UT_MinimizeNotifier n;
    int a = -1, b = -1, c = -1;
    n.add(&a, (void *)"a", note);
    n.add(&b, (void *)"b", note);
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);

    // A freed slot is taken by the next request without a slot.
    n.remove(a);
    n.add(&c, (void *)"c", note);
    EXPECT_EQ(0, c);
    EXPECT_EQ(2, n.getSlotCount());

    // A slot inside the table is replaced; one beyond it appends.
    int replace = 1;
    n.add(&replace, (void *)"B", other);
    EXPECT_EQ(1, replace);
    int beyond = 7;
    n.add(&beyond, (void *)"d", note);
    EXPECT_EQ(2, beyond);
    EXPECT_EQ(3, n.getSlotCount());

    // Removing invalid slots changes nothing.
    n.remove(-1);
    n.remove(3);

    theLog.clear();
    n.setState(1);
    EXPECT_EQ("d1;other-B1;c1;", theLog); // last slot first
    EXPECT_EQ(1, n.getState());

    theLog.clear();
    n.setState(1); // unchanged: nobody is told
    EXPECT_EQ("", theLog);

    n.remove(2);
    n.setState(0);
    EXPECT_EQ("other-B0;c0;", theLog);
    EXPECT_EQ(0, n.getState());

    EXPECT_EQ(UTgetMinimizeNotifier(), UTgetMinimizeNotifier());
    EXPECT_EQ(0, UTgetMinimizeNotifier()->getState());
}
