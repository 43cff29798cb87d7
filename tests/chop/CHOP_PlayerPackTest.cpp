// The player's own pack of nine channel operators: the rows it registers in
// order with their labels, input limits and flags, their template chains
// (own templates, then the control panels' page for the Viewer Panel, then
// the channel operators' common page), one registration per process, and a
// name the table already holds keeping its earlier type.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Table.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvWiredTree.h"

namespace {

struct PackRow {
    const char *name, *label;
    int minInputs, maxInputs;
    unsigned flags;
};

// The pack in registration order, as the operator table records it.
const std::vector<PackRow> &packRows()
{
    static const std::vector<PackRow> rows = {
        {"handle", "Handle", 0, 1, 2u},         {"image", "Image", 0, 1, 2u},
        {"inversekin", "Inverse Kin", 0, 0, 2u}, {"puppet", "Puppet", 0, 0, 2u},
        {"tablet", "Tablet", 0, 0, 2u},         {"voicesync", "Voice Sync", 1, 3, 0u},
        {"winamp", "WinAmp", 0, 0, 2u},         {"viewer", "Viewer Panel", 0, 9999, 2u},
        {"joystick", "Joystick", 0, 0, 2u},
    };
    return rows;
}

std::vector<std::string> tokens(const PRM_Template *t)
{
    std::vector<std::string> out;
    for (int i = 0; t && t[i].getType() != 0u; i++)
        out.push_back(t[i].getToken() ? t[i].getToken() : "");
    return out;
}

std::vector<std::string> variables(const OP_OperatorType *type)
{
    std::vector<std::string> out;
    for (int i = 0; i < type->getVariableCount(); i++)
        out.push_back(type->getVariable(i)->name ? type->getVariable(i)->name : "");
    return out;
}

// True when want appears in have as one run ending end places from its end.
bool runEndsAt(const std::vector<std::string> &have, const std::vector<std::string> &want,
               size_t end)
{
    if (have.size() < want.size() + end)
        return false;
    const size_t first = have.size() - end - want.size();
    for (size_t i = 0; i < want.size(); i++)
        if (have[first + i] != want[i])
            return false;
    return true;
}

class CHOP_PlayerPackTest : public kvtest::WiredTree {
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

TEST_F(CHOP_PlayerPackTest, StartUpRegistersTheNineTypesInOrderOnce)
{
    const std::vector<CHOP_TypeRow> rows = CHOPgetPlayerTypeRows();
    ASSERT_EQ(rows.size(), packRows().size());
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    const std::vector<std::string> common = {"scope",  "srselect", "units",
                                             "timeslice", "unload", "export",
                                             "gcolor", "gcolorstep", "recordmode"};
    const std::vector<std::string> panels = {
        "title",  "titlepos", "placementx",  "placementy", "gadperrow", "size",   "scale",
        "absoffset", "offset", "transparent", "margin",    "bgcolor",   "bgimage", "golive"};
    for (size_t i = 0; i < rows.size(); i++) {
        const PackRow &want = packRows()[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(rows[i].name, want.name);
        const OP_OperatorType *type = table->getOperatorType(want.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), want.label);
        EXPECT_EQ(type->getMinInputs(), want.minInputs);
        EXPECT_EQ(type->getMaxInputs(), want.maxInputs);
        EXPECT_EQ(type->getFlags(), want.flags);
        const std::vector<std::string> have = tokens(type->getTemplates());
        EXPECT_TRUE(runEndsAt(have, common, 0)) << "no common page at the end";
        // The channel operators' own variable list is empty, and none of
        // the eight has variables of its own; the Viewer Panel's chain is
        // the control panels' list, which the Slider Panel carries too.
        const std::vector<std::string> vars = variables(type);
        if (std::string(want.name) == "viewer") {
            EXPECT_TRUE(runEndsAt(have, panels, common.size())) << "no Panels page";
            const OP_OperatorType *slider = table->getOperatorType("slider");
            ASSERT_NE(slider, nullptr);
            EXPECT_FALSE(vars.empty());
            EXPECT_EQ(vars, variables(slider));
        } else {
            EXPECT_EQ(vars, std::vector<std::string>());
        }
        // A node of the type is made by the type's own constructor.
        OP_Node *node = net->createNode(want.name, (std::string(want.name) + "1").c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getOperator(), type);
    }

    // The pack again adds nothing and changes no type.
    const int count = table->getTypeCount();
    const OP_OperatorType *handle = table->getOperatorType("handle");
    const OP_OperatorType *viewer = table->getOperatorType("viewer");
    CHOPaddPlayerOperators();
    EXPECT_EQ(table->getTypeCount(), count);
    EXPECT_EQ(table->getOperatorType("handle"), handle);
    EXPECT_EQ(table->getOperatorType("viewer"), viewer);
}

OP_Node *makeNothing(OP_Network *, const char *, OP_OperatorType *) { return nullptr; }
PRM_Template *noTemplates() { return nullptr; }

// In a process of its own, with nothing wired: a "handle" already in the
// channel table keeps its type; the pack adds the others, without the
// Viewer Panel, whose row start-up did not hand over; and a call after
// the row is set adds nothing.
int registerOnceBesideAnEarlierType()
{
    OP_OperatorTable *table = OPgetOperatorTable("Chop", "chop");
    auto *earlier = new OP_OperatorType("handle", "Earlier", makeNothing, nullptr, 0, 0);
    if (!table->addOperator(earlier))
        return 10;
    CHOPaddPlayerOperators();
    if (table->getOperatorType("handle") != earlier)
        return 11;
    if (table->getTypeCount() != 8)
        return 12;
    for (const char *name :
         {"image", "inversekin", "puppet", "tablet", "voicesync", "winamp", "joystick"})
        if (!table->getOperatorType(name))
            return 13;
    if (table->getOperatorType("viewer"))
        return 14;
    CHOPsetPlayerViewerRow({"viewer", "Viewer Panel", 0, 9999, 2u, makeNothing, noTemplates, nullptr});
    if (CHOPgetPlayerTypeRows().size() != 9 ||
        std::string(CHOPgetPlayerTypeRows()[7].name) != "viewer")
        return 15;
    CHOPaddPlayerOperators();
    if (table->getTypeCount() != 8 || table->getOperatorType("viewer"))
        return 16;
    return 0;
}

TEST(CHOP_PlayerPackAloneTest, AnEarlierTypeKeepsItsNameAndTheSecondCallAddsNothing)
{
    // The child starts the program again, so the pack's once-per-process
    // flag is fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(registerOnceBesideAnEarlierType()), testing::ExitedWithCode(0), "");
}

} // namespace
