// The named values and objects of an application: listing the values and
// taking an object's name out of the table.
#include "ui/UI_SymbolTables.h"

#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(UI_SymbolTablesTest, ListValuesAppendsEveryNameWithItsValue)
{
    UI_SymbolTables tables("app");
    std::vector<std::string> names{"kept"};
    std::vector<UI_Value *> values{nullptr};
    EXPECT_EQ(tables.listValues(names, values), 0);
    EXPECT_EQ(names.size(), 1u);

    UI_Value *b = tables.getValueSymbol("b", 1);
    UI_Value *a = tables.getValueSymbol("a", 1);
    UI_Value outside(3);
    tables.setValueSymbol("c", &outside, 0);
    tables.setValueSymbol("b", &outside, 0); // a name holds its last value
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tables.listValues(names, values), 3);
    ASSERT_EQ(names.size(), 4u);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(names[0], "kept"); // appended after what was there
    std::map<std::string, UI_Value *> listed;
    for (size_t i = 1; i < names.size(); i++)
        listed[names[i]] = values[i];
    EXPECT_EQ(listed, (std::map<std::string, UI_Value *>{
                          {"a", a}, {"b", &outside}, {"c", &outside}}));
}

TEST(UI_SymbolTablesTest, RemovingAnObjectNameKeepsTheObject)
{
    UI_SymbolTables tables("app");
    tables.removeObjectSymbol("none"); // no table entry yet
    tables.removeObjectSymbol(nullptr);
    UI_Feel a, b;
    tables.setObjectSymbol("a", &a, 0);
    tables.setObjectSymbol("b", &b, 0);
    tables.removeObjectSymbol("a");
    EXPECT_EQ(tables.getObjectSymbol("a"), nullptr);
    EXPECT_EQ(tables.getObjectSymbol("b"), &b);
    // The name can be given again.
    tables.setObjectSymbol("a", &b, 0);
    EXPECT_EQ(tables.getObjectSymbol("a"), &b);
}
