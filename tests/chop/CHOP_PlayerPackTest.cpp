// The player's channel-operator pack: its nine types in order, their input
// limits and flags, placeholders for the types other parts bring, and one
// installation per process.
#include <string>
#include <vector>

#include "chop/CHOP_PlayerPack.h"
#include "chop/CHOP_Placeholder.h"
#include "op/OP_OperatorType.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_PlayerPackTest : public kvtest::ChopOpFixture {};

TEST_F(CHOP_PlayerPackTest, NineTypesInOrder)
{
    std::vector<std::string> got;
    for (const char *const *n = CHOPgetPlayerTypes(); *n; n++)
        got.push_back(*n);
    EXPECT_EQ(got, (std::vector<std::string>{"handle", "image", "inversekin", "puppet", "tablet",
                                             "voicesync", "winamp", "viewer", "joystick"}));
    const struct {
        const char *name;
        const char *label;
        int minInputs, maxInputs;
    } rows[] = {{"handle", "Handle", 0, 1},      {"image", "Image", 0, 1},
                {"inversekin", "Inverse Kin", 0, 0}, {"puppet", "Puppet", 0, 0},
                {"tablet", "Tablet", 0, 0},      {"voicesync", "Voice Sync", 1, 3},
                {"winamp", "WinAmp", 0, 0},      {"viewer", "Viewer Panel", 0, 9999},
                {"joystick", "Joystick", 0, 0}};
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        OP_OperatorType *t = table->getOperatorType(r.name);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->getLabel().buffer(), r.label);
        EXPECT_EQ(t->getMinInputs(), r.minInputs);
        EXPECT_EQ(t->getMaxInputs(), r.maxInputs);
    }
    // Every type of the pack is built: none makes a placeholder.
    run("opadd image im\nopadd tablet tb\nopadd handle h\nopadd inversekin ik\n"
        "opadd puppet pp\nopadd voicesync vs\nopadd winamp wa\nopadd joystick js");
    for (const char *own : {"im", "tb", "h", "ik", "pp", "vs", "wa", "js"}) {
        SCOPED_TRACE(own);
        ASSERT_NE(node(own), nullptr);
        EXPECT_EQ(dynamic_cast<CHOP_Placeholder *>(node(own)), nullptr);
    }
}

TEST_F(CHOP_PlayerPackTest, ASecondCallAddsNothing)
{
    OP_OperatorTable table("Chop", "chop");
    CHOPresetPlayerPackForTest();
    CHOPinstallPlayerOperators(&table);
    const int n = table.getTypeCount();
    EXPECT_EQ(n, 9);
    OP_OperatorType *tablet = table.getOperatorType("tablet");
    CHOPinstallPlayerOperators(&table);
    EXPECT_EQ(table.getTypeCount(), n);
    EXPECT_EQ(table.getOperatorType("tablet"), tablet);
    // Once per process, even when the first call had no table.
    OP_OperatorTable other("Chop", "chop");
    CHOPresetPlayerPackForTest();
    CHOPinstallPlayerOperators(nullptr);
    CHOPinstallPlayerOperators(&other);
    EXPECT_EQ(other.getTypeCount(), 0);
    CHOPresetPlayerPackForTest();
    CHOPinstallPlayerOperators(nullptr);
}

} // namespace
