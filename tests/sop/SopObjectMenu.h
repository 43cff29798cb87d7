// The look-at menus of the surface operators are the shared object menu:
// no object, a separator, then the objects of the scene.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace soppacktest {

// Builds the menu of t for owner and checks its first two items and that
// the objects "target" and "geo1" of the test scenes are among the rest.
inline void expectObjectMenu(const PRM_Template &t, void *owner)
{
    ASSERT_STREQ(t.getToken(), "lookAt");
    PRM_Name items[16];
    t.getChoiceListPtr()->getGenerator()(owner, items, 16, 0, 0);
    std::vector<std::string> tokens;
    for (int i = 0; i < 16 && items[i].getToken(); i++)
        tokens.push_back(items[i].getToken());
    ASSERT_GE(tokens.size(), 4u);
    EXPECT_EQ(tokens[0], "__no_object__");
    EXPECT_STREQ(items[0].getLabel(), "No Object");
    EXPECT_EQ(tokens[1], "_separator_");
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), "target"), tokens.end());
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), "geo1"), tokens.end());
}

} // namespace soppacktest
