/*
 * Checks that one menu object, never told to refresh, answers its count and label calls from the
 * viewer nodes present in the project at that moment, as viewers are created and destroyed around
 * it.
 */
#include "si/SI_ViewerMenu.h"
#include "tests/support/KvWiredTree.h"

#include "op/OP_Director.h"
#include "op/OP_Network.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class SI_ViewerMenuTest : public kvtest::WiredTree
{
protected:
    // Null when no node was made or it is not a network, so callers assert on the result before
    // creating viewers in it.
    OP_Network *channelNet(const char *name)
    {
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        return dynamic_cast<OP_Network *>(ch->createNode("ch", name));
    }
    static std::vector<std::string> labels(const SI_ViewerMenuValue &menu)
    {
        std::vector<std::string> out;
        // The count is taken once, which holds because the tree does not change during the loop.
        const int n = menu.getEntryCount();
        for (int i = 0; i < n; ++i)
            out.push_back(menu.getEntryLabel(i));
        return out;
    }
};

} // namespace

TEST_F(SI_ViewerMenuTest, ListsViewerPanelsInTreeOrderPerQuery)
{
    SI_ViewerMenuValue menu;
    // With no viewers, index 0 is already past the end and gives null, as a negative index does.
    EXPECT_EQ(menu.getEntryCount(), 0);
    EXPECT_EQ(menu.getEntryLabel(0), nullptr);
    EXPECT_EQ(menu.getEntryLabel(-1), nullptr);

    OP_Network *panel = channelNet("panel");
    ASSERT_NE(panel, nullptr);
    OP_Node *v1 = panel->createNode("viewer", "viewer");
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(menu.getEntryLabel(0), nullptr);
    EXPECT_STREQ(menu.getEntryLabel(0), "/ch/panel/viewer");
    EXPECT_EQ(menu.getEntryLabel(1), nullptr);

    // Added later but earlier in the tree: listed at its place, not last.
    OP_Network *other = channelNet("other");
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->createNode("viewer", "v3"), nullptr);
    ASSERT_NE(panel->createNode("viewer", "v2"), nullptr);
    // Creation order would give viewer, v3, v2.
    EXPECT_EQ(labels(menu), std::vector<std::string>({"/ch/panel/viewer",
                                                      "/ch/panel/v2",
                                                      "/ch/other/v3"}));

    // Deleted between two questions: gone from the next answer.
    panel->destroyNode(v1);
    EXPECT_EQ(labels(menu),
              std::vector<std::string>({"/ch/panel/v2", "/ch/other/v3"}));
    // Index 2 held v3 before the deletion; with two entries left it is out of range.
    EXPECT_EQ(menu.getEntryLabel(2), nullptr);
}
