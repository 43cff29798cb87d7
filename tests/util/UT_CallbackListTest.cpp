#include <gtest/gtest.h>

#include <string>

#include "util/UT_CallbackList.h"

namespace {

void record(void *data, int arg)
{
    *static_cast<std::string *>(data) += std::to_string(arg) + ";";
}

void recordTwice(void *data, int arg)
{
    *static_cast<std::string *>(data) += std::to_string(arg * 2) + ";";
}

} // namespace

TEST(UT_CallbackListTest, HandlesAddUpdateRemoveAndReuse)
{
    UT_CallbackList list;
    std::string a, b, c;
    int ha = -1, hb = -1, hc = -1;
    ASSERT_TRUE(list.add(&ha, &a, record));
    ASSERT_TRUE(list.add(&hb, &b, record));
    ASSERT_TRUE(list.add(&hc, &c, record));
    EXPECT_EQ(ha, 0);
    EXPECT_EQ(hb, 1);
    EXPECT_EQ(hc, 2);

    list.callAll(5);
    EXPECT_EQ(a, "5;");
    EXPECT_EQ(c, "5;");

    // An in-range handle updates its entry.
    list.add(&hb, &b, recordTwice);
    EXPECT_EQ(hb, 1);
    list.callAll(3);
    EXPECT_EQ(b, "5;6;");

    // Removed slots are skipped and the lowest one is reused first.
    list.remove(2);
    list.remove(0);
    list.remove(99);
    list.remove(-1);
    list.callAll(1);
    EXPECT_EQ(a, "5;3;");
    EXPECT_EQ(b, "5;6;2;");
    std::string d;
    int hd = -1;
    list.add(&hd, &d, record);
    EXPECT_EQ(hd, 0);
    EXPECT_EQ(list.entries(), 3);

    // A handle at or past the count appends.
    std::string e;
    int he = 17;
    list.add(&he, &e, record);
    EXPECT_EQ(he, 3);

    // A removed entry can be updated again through its own handle.
    list.add(&hc, &c, record);
    list.callAll(9);
    EXPECT_EQ(c, "5;3;9;");

    list.clear();
    EXPECT_EQ(list.entries(), 0);
    list.callAll(0);
    EXPECT_EQ(e, "9;");
}

TEST(UT_CallbackListTest, ProcessWideList)
{
    UT_CallbackList *l = UTgetCallbackList();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l, UTgetCallbackList());
    std::string s;
    int h = -1;
    l->add(&h, &s, record);
    l->callAll(4);
    EXPECT_EQ(s, "4;");
    l->remove(h);
}

// Event callbacks hear records passed by address and only those; int
// callbacks only ints. A removed event entry is a free slot again.
TEST(UT_CallbackListTest, EventCallbacksBesideIntCallbacks)
{
    UT_CallbackList list;
    std::string ints, events;
    int hi = -1, he = -1;
    auto heard = [](void *data, void *event) {
        *static_cast<std::string *>(data) +=
            std::string(static_cast<const char *>(event)) + ";";
    };
    ASSERT_TRUE(list.add(&hi, &ints, record));
    ASSERT_TRUE(list.add(&he, &events,
                         static_cast<UT_CallbackList::EventCallback>(heard)));
    EXPECT_EQ(he, 1);
    char pick[] = "pick";
    list.callAll(static_cast<void *>(pick));
    list.callAll(3);
    EXPECT_EQ(ints, "3;");
    EXPECT_EQ(events, "pick;");
    list.remove(he);
    list.callAll(static_cast<void *>(pick));
    EXPECT_EQ(events, "pick;");
    int again = -1;
    ASSERT_TRUE(list.add(&again, &ints, recordTwice));
    EXPECT_EQ(again, 1) << "the removed event entry is reused";
}
