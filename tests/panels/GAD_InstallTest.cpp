// The channel family's one table as the start-up installs it: the channel
// operators' rows, the control panels' rows and the player's pack, each
// type once, each with its own constructor, filled once.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "chop/CHOP_Node.h"
#include "chop/CHOP_Placeholder.h"
#include "chop/CHOP_Table.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/GAD_Install.h"
#include "tests/support/KvWiredTree.h"

namespace {

class GAD_InstallTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    OP_Network *net = nullptr;
};

TEST_F(GAD_InstallTest, PanelRowsJoinTheChannelTableOnce)
{
    int panels = 0;
    const CHOP_TypeRow *rows = GADgetPanelTypeRows(&panels);
    ASSERT_EQ(panels, 11);
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();

    // No name twice across the family, none without a constructor.
    std::set<std::string> names;
    for (const CHOP_TypeRow *r = CHOPgetTypeRows(); r->name; r++)
        EXPECT_TRUE(names.insert(r->name).second) << r->name;
    for (const CHOP_TypeRow &r : CHOPgetPlayerTypeRows())
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
    for (int i = 0; i < panels; i++) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_TRUE(names.insert(rows[i].name).second);
        ASSERT_NE(rows[i].ctor, nullptr);
        ASSERT_NE(rows[i].templates, nullptr);
    }
    EXPECT_GE(table->getTypeCount(), (int)names.size());

    // The stored form of the panel types: token, inputs and flags; a node
    // of each is the panel operator itself.
    const struct {
        const char *name;
        int minInputs, maxInputs;
    } cases[] = {
        {"container", 0, 9999}, {"folder", 0, 9999}, {"button", 0, 1},
        {"menu", 0, 1},         {"knob", 0, 2},      {"beat", 0, 0},
        {"movie", 0, 1},        {"segment", 0, 1},   {"slider", 0, 2},
        {"timeline", 0, 0},     {"transport", 0, 2}, {"viewer", 0, 9999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const OP_OperatorType *type = table->getOperatorType(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), c.minInputs);
        EXPECT_EQ(type->getMaxInputs(), c.maxInputs);
        OP_Node *node = net->createNode(c.name, (std::string(c.name) + "1").c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<CHOP_Placeholder *>(node), nullptr);
        EXPECT_NE(dynamic_cast<CHOP_Panel *>(node), nullptr);
    }
}

TEST_F(GAD_InstallTest, TheFamilyIsInstalledOnce)
{
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    const int count = table->getTypeCount();
    OP_OperatorType *viewer = table->getOperatorType("viewer");
    OP_OperatorType *handle = table->getOperatorType("handle");
    int panels = 0;
    const CHOP_TypeRow *rows = GADgetPanelTypeRows(&panels);
    // The family's installer again, with the panel rows and without: the
    // table keeps its types.
    OPgetFamilyInstaller(OP_MANAGER_CHANNELS)(table);
    CHOPinstallOperators(table, rows, panels);
    CHOPinstallOperators(table, nullptr, 0);
    EXPECT_EQ(table->getTypeCount(), count);
    EXPECT_EQ(table->getOperatorType("viewer"), viewer);
    EXPECT_EQ(table->getOperatorType("handle"), handle);
}

} // namespace
