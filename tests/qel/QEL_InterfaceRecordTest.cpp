// The records of a data segment's symbols: the defaults of a new interface
// record, texts replaced by copies and cleared by null, choices kept in the
// order added, and the value table's base answer to a buffer release.
#include "qel/QEL_Symbol.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(QEL_InterfaceRecordTest, ANewRecordHoldsTheDefaults)
{
    QEL_InterfaceRecord r;
    EXPECT_EQ(r.getLabel(), nullptr);
    EXPECT_EQ(r.getGroup(), nullptr);
    EXPECT_EQ(r.hint, 0);
    EXPECT_EQ(r.rangeMin, 0.0f);
    EXPECT_EQ(r.rangeMax, 1.0f);
    EXPECT_TRUE(r.getChoices().empty());
    EXPECT_EQ(r.flags, 0u);
}

TEST(QEL_InterfaceRecordTest, TextsAreCopiesAndNullClearsThem)
{
    QEL_InterfaceRecord r;
    std::string label = "Gain", group = "Main";
    r.setLabel(label.c_str());
    r.setGroup(group.c_str());
    label = "changed";
    group = "changed";
    EXPECT_STREQ(r.getLabel(), "Gain");
    EXPECT_STREQ(r.getGroup(), "Main");
    // An empty text is a text, not a cleared one.
    r.setGroup("");
    ASSERT_NE(r.getGroup(), nullptr);
    EXPECT_STREQ(r.getGroup(), "");
    r.setLabel(nullptr);
    r.setGroup(nullptr);
    EXPECT_EQ(r.getLabel(), nullptr);
    EXPECT_EQ(r.getGroup(), nullptr);
}

TEST(QEL_InterfaceRecordTest, ChoicesComeBackInTheOrderAdded)
{
    QEL_InterfaceRecord r;
    const char *const tokens[] = {"zeta", "alpha", "mid", "alpha"};
    const char *const labels[] = {"Z", "A", "M", "A again"};
    for (int i = 0; i < 4; i++)
        r.addChoice(tokens[i], labels[i]);
    ASSERT_EQ(r.getChoices().size(), 4u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.getChoices()[size_t(i)].token, tokens[i]);
        EXPECT_EQ(r.getChoices()[size_t(i)].label, labels[i]);
    }
}

TEST(QEL_InterfaceRecordTest, TheBaseValueTableRefusesABufferRelease)
{
    QEL_ValueTable table;
    int buffer = 0;
    EXPECT_EQ(table.releaseBuffer(0, &buffer), 0);
    EXPECT_TRUE(table.myValues.empty());
    EXPECT_TRUE(table.mySaved.empty());
}

} // namespace
