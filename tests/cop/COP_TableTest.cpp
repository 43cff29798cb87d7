// The COP table: every type registered with its chains, the default type,
// the player's four types, and the placeholders of unbuilt types.
#include "tests/cop/CopTestFixture.h"

#include "cop/COP_Table.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvParmSweep.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using coptest::CopFixture;

// The class adds nothing of its own: the network comp and the request and cookImage helpers come
// from the fixture. Several tests read the one table COPgetOperatorTable returns, so a test that
// removes or deletes types has to work on a table it made itself.
class COP_TableTest : public CopFixture {};

TEST_F(COP_TableTest, EveryRowIsRegisteredOnce)
{
    OP_OperatorTable *t = COPgetOperatorTable();
    // The two row counts are checked apart because the types come from two installs; together they
    // give the 63 used for the totals below.
    EXPECT_EQ(COPgetTypeRowCount(), 59);
    EXPECT_EQ(COPgetPlayerTypeRowCount(), 4);
    // The player has started: 63 types (and the tests' own); every type
    // not built yet is a placeholder, the phong material and these are not.
    const std::set<std::string> built = {
        "atop", "blur", "bright", "bump", "channel", "chromakey", "color",
        "contrast", "convolve", "crop", "cross", "diff", "edges", "emboss",
        "even", "fetch", "file", "filter", "flip", "fmerge", "fsplit",
        "gamma", "glowedge", "hsv", "inside", "insideover", "map", "minus",
        "mono", "mosaic", "movie", "moviemat", "multiply", "noise", "null",
        "odd", "outside", "over", "pin", "plus", "posterize", "qel", "radial",
        "ramp", "scale", "sequence", "sharpen", "shift", "softEdge", "stamp",
        "stretch", "subnet", "swap", "swap2", "tima", "timefilter",
        "treatment", "trim", "under", "videokey", "viewport", "xform",
    };
    // Counted by hand, since the placeholder list has no length and ends at a null pointer.
    int count = 0;
    for (const char *const *n = COPgetPlaceholderTypes(); *n; n++) {
        SCOPED_TRACE(*n);
        // A placeholder still has to be registered under its name, and the next check keeps a name
        // from being both built and a placeholder. A type that gets its real operator therefore
        // moves from one list to the other.
        EXPECT_NE(t->getOperatorType(*n), nullptr);
        EXPECT_EQ(built.count(*n), 0u);
        count++;
    }
    // 62 is the 63 table types less "phong", which stands in neither list. The set above holds 62
    // names, so the expected count is 62 - 62 = 0 and the placeholder list has to be empty.
    // Dropping a name from the set without adding a placeholder makes this fail.
    EXPECT_EQ(count, 62 - (int)built.size());
    EXPECT_NE(t->getOperatorType("phong"), nullptr);
    // The 8 are the types the tests register themselves. Adding another test type changes this
    // total and the one after the second install.
    EXPECT_EQ(t->getTypeCount(), 63 + 8);
    EXPECT_STREQ(t->getDefaultOperator(), "sequence");
    // Installing again adds nothing.
    COPinstallOperators(t);
    EXPECT_EQ(t->getTypeCount(), 63 + 8);

    struct Case {
        const char *name, *label;
        int minIn, maxIn;
        unsigned flags;
    };
    const Case cases[] = {
        {"atop", "Atop", 2, 2, 0},          {"channel", "Channel", 0, 0, 2},
        {"crop", "Crop and Tile", 1, 1, 0}, {"glowedge", "Glow edges", 3, 3, 0},
        {"sequence", "Sequence", 1, 999, 0}, {"subnet", "Sub-Network", 0, 4, 2},
        {"qel", "QEL", 0, 4, 2},            {"swap2", "Channel swap 2", 1, 2, 0},
        {"xform", "Transform", 1, 1, 0},    {"phong", "Phong Material", 0, 1, 2},
        {"viewport", "Viewport Material", 0, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OP_OperatorType *type = t->getOperatorType(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), c.label);
        EXPECT_EQ(type->getMinInputs(), c.minIn);
        EXPECT_EQ(type->getMaxInputs(), c.maxIn);
        EXPECT_EQ(type->getFlags(), c.flags);
    }
}

// The family's own install fills a table with its 59 types; the player's
// four come from the player's own install, once.
TEST_F(COP_TableTest, ThePlayersTypesComeFromThePlayersInstall)
{
    // The types are already in the shared table by now, and installing twice adds nothing, yet the
    // next call has to fill a second table. The reset therefore comes before the first install
    // into fresh.
    COPresetInstalledForTest();
    OP_OperatorTable fresh("CopFresh", "copfresh");
    COPinstallOperators(&fresh);
    EXPECT_EQ(fresh.getTypeCount(), 59);
    // Checked between the two installs: once the player's install has run, "phong" is present and
    // this could no longer tell which install brought it.
    EXPECT_EQ(fresh.getOperatorType("phong"), nullptr);
    EXPECT_STREQ(fresh.getDefaultOperator(), "sequence");
    COPinstallPlayerOperators(&fresh);
    EXPECT_EQ(fresh.getTypeCount(), 63);
    for (const char *name : {"movie", "moviemat", "phong", "viewport"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(fresh.getOperatorType(name), nullptr);
        EXPECT_EQ(fresh.getOperatorType(name)->getFlags(), 2u);
    }
    // Both installs run again without a reset in between, so the count has to stay at 59 + 4 = 63.
    COPinstallOperators(&fresh);
    COPinstallPlayerOperators(&fresh);
    EXPECT_EQ(fresh.getTypeCount(), 63);
    // The table leaves its types to whoever made them.
    UT_PtrArray types;
    // The pointers are gathered in a separate array first, so the loop can take types out of the
    // table without disturbing what it walks over.
    fresh.getTypes(types);
    for (unsigned i = 0; i < types.count(); i++) {
        auto *type = static_cast<OP_OperatorType *>(types[i]);
        // Removal comes before the delete, so fresh never holds a pointer to a freed type, not
        // even when it is destroyed at the end of the test.
        fresh.removeOperator(type);
        delete type;
    }
}

// Every row of the table as the operator list gives it: name, label,
// input limits and flags (2 for the types that need no input), and the
// chains: two-input types carry the two-input base's variables, every type
// but "qel" the COP variables, and every type ends with the COP base
// parameters.
TEST_F(COP_TableTest, EveryTypeMatchesItsRow)
{
    OP_OperatorTable *t = COPgetOperatorTable();
    struct Row {
        const char *name, *label;
        int minIn, maxIn;
        unsigned flags;
        // True for types built on the two-input base, which is not the same as taking two inputs.
        // "convolve" and "tima" need two and are false, "insideover" needs three and is true, and
        // "swap2" and "treatment" are true although their second input is optional.
        bool twoInput;
    };
    // Flag 2 goes with a minimum of 0 inputs, whatever the maximum: "subnet" and "qel" accept up
    // to four and "phong" one, and all three still carry it.
    const Row rows[] = {
        {"atop", "Atop", 2, 2, 0, true},
        {"blur", "Blur", 1, 1, 0, false},
        {"bright", "Bright", 1, 1, 0, false},
        {"bump", "Bump", 1, 1, 0, false},
        {"channel", "Channel", 0, 0, 2, false},
        {"chromakey", "Chroma key", 1, 1, 0, false},
        {"color", "Color", 0, 0, 2, false},
        {"contrast", "Contrast", 1, 1, 0, false},
        {"convolve", "Convolve", 2, 2, 0, false},
        {"crop", "Crop and Tile", 1, 1, 0, false},
        {"cross", "Cross", 2, 2, 0, true},
        {"diff", "Diff", 2, 2, 0, true},
        {"edges", "Edges", 1, 1, 0, false},
        {"emboss", "Emboss", 2, 2, 0, true},
        {"even", "Even", 1, 1, 0, false},
        {"fetch", "Fetch composite", 0, 0, 2, false},
        {"file", "File", 0, 0, 2, false},
        {"filter", "Filter", 1, 1, 0, false},
        {"flip", "Flip", 1, 1, 0, false},
        {"fmerge", "Field merge", 1, 1, 0, false},
        {"fsplit", "Field split", 1, 1, 0, false},
        {"glowedge", "Glow edges", 3, 3, 0, false},
        {"gamma", "Gamma", 1, 1, 0, false},
        {"hsv", "HSV correct", 1, 1, 0, false},
        {"inside", "Inside", 2, 2, 0, true},
        {"insideover", "Inside over", 3, 3, 0, true},
        {"subnet", "Sub-Network", 0, 4, 2, false},
        {"map", "Texture map", 1, 1, 0, false},
        {"mosaic", "Mosaic", 1, 1, 0, false},
        {"minus", "Minus", 2, 2, 0, true},
        {"mono", "Mono", 1, 1, 0, false},
        {"multiply", "Multiply", 2, 2, 0, true},
        {"noise", "Noise", 1, 1, 0, false},
        {"null", "Null", 1, 1, 0, false},
        {"odd", "Odd", 1, 1, 0, false},
        {"outside", "Outside", 2, 2, 0, true},
        {"over", "Over", 2, 2, 0, true},
        {"pin", "Corner pin", 1, 1, 0, false},
        {"plus", "Plus", 2, 2, 0, true},
        {"posterize", "Posterize", 1, 1, 0, false},
        {"ramp", "Color ramp", 0, 0, 2, false},
        {"radial", "Radial ramp", 0, 0, 2, false},
        {"scale", "Scale", 1, 1, 0, false},
        {"sequence", "Sequence", 1, 999, 0, false},
        {"sharpen", "Sharpen", 1, 1, 0, false},
        {"shift", "Shift", 1, 1, 0, false},
        {"softEdge", "Soften edge", 1, 1, 0, false},
        {"stamp", "Stamp", 3, 3, 0, false},
        {"stretch", "Stretch", 1, 1, 0, false},
        {"swap", "Channel swap", 1, 1, 0, false},
        {"swap2", "Channel swap 2", 1, 2, 0, true},
        {"tima", "Time warp", 2, 2, 0, false},
        {"timefilter", "Time filter", 1, 1, 0, false},
        {"trim", "Trim", 1, 1, 0, false},
        {"treatment", "Treatment", 1, 2, 0, true},
        {"under", "Under", 2, 2, 0, true},
        {"qel", "QEL", 0, 4, 2, false},
        {"videokey", "Video key", 1, 1, 0, false},
        {"xform", "Transform", 1, 1, 0, false},
        {"movie", "Movie", 0, 0, 2, false},
        {"moviemat", "Movie Material", 0, 0, 2, false},
        {"phong", "Phong Material", 0, 1, 2, false},
        {"viewport", "Viewport Material", 0, 0, 2, false},
    };
    // 59 family rows plus 4 player rows. The loop below only visits rows listed here, so without
    // this check a row left out would go untested unnoticed.
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), 63u);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        OP_OperatorType *type = t->getOperatorType(r.name);
        // A fatal check, because the lines after it use the pointer; it ends the whole test, so
        // later rows are not looked at.
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), r.label);
        EXPECT_EQ(type->getMinInputs(), r.minIn);
        EXPECT_EQ(type->getMaxInputs(), r.maxIn);
        EXPECT_EQ(type->getFlags(), r.flags);
        // Comparing with the row's flag works both ways: the variable has to be there for a
        // two-input type and has to be missing for the others.
        EXPECT_EQ(type->getVariable("PW") != nullptr, r.twoInput);
        EXPECT_EQ(type->getVariable("PH") != nullptr, r.twoInput);
        // strcmp gives 0 for equal strings, so the negation is true for "qel" alone.
        const bool qel = !std::strcmp(r.name, "qel");
        EXPECT_EQ(type->getVariable("CFRAMES") != nullptr, !qel);
        EXPECT_EQ(type->getVariable("H") != nullptr, !qel);
        std::vector<std::string> tokens;
        // The template array ends at an entry without a type; testing p first also covers a type
        // that has no array at all.
        for (PRM_Template *p = type->getTemplates(); p && p->getType(); p++)
            tokens.push_back(p->getToken());
        // Has to be fatal: with fewer than three tokens, end() - 3 below would point before the
        // start of the vector.
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(tokens.end() - 3, tokens.end()),
                  (std::vector<std::string>{"rasterdepth", "naturaldepth",
                                            "cachesize"}));
        // Two-input types carry the two-input base's eight shift parameters
        // between their own and the base's.
        if (r.twoInput) {
            // 8 shift parameters plus the 3 base ones make 11. For "over", with 12 tokens, the
            // range compared next is indices 1 to 8, which leaves "stdswitcher" at 0 in front and
            // the base's at 9 to 11.
            ASSERT_GE(tokens.size(), 11u);
            EXPECT_EQ(std::vector<std::string>(tokens.end() - 11, tokens.end() - 3),
                      (std::vector<std::string>{"shiftl", "overlap", "shiftr", "noscale",
                                                "off", "offressrc", "offoffpixel",
                                                "offratio"}));
        }
    }
}

TEST_F(COP_TableTest, ChainsEndWithTheBaseParametersAndVariables)
{
    OP_OperatorTable *t = COPgetOperatorTable();
    // Collects a type's parameter names in template order, so that the checks below can compare
    // positions and not just presence.
    auto tokens = [](OP_OperatorType *type) {
        std::vector<std::string> v;
        for (PRM_Template *p = type->getTemplates(); p && p->getType(); p++)
            v.push_back(p->getToken());
        return v;
    };
    // A one-input type's own parameters come first, the base's last.
    std::vector<std::string> unary = tokens(t->getOperatorType("videokey"));
    // More than three, not at least three: one parameter of the type's own has to stand before the
    // base's, or front() would already be a base parameter.
    ASSERT_GT(unary.size(), 3u);
    EXPECT_EQ(unary.front(), "stdswitcher");
    EXPECT_EQ(std::vector<std::string>(unary.end() - 3, unary.end()),
              (std::vector<std::string>{"rasterdepth", "naturaldepth",
                                        "cachesize"}));
    std::vector<std::string> binary = tokens(t->getOperatorType("over"));
    // The whole list is compared, so an extra, missing or reordered parameter fails: 1 + 8 + 3 =
    // 12 names.
    EXPECT_EQ(binary, (std::vector<std::string>{
                          "stdswitcher", "shiftl", "overlap", "shiftr",
                          "noscale", "off", "offressrc", "offoffpixel",
                          "offratio", "rasterdepth", "naturaldepth",
                          "cachesize"}));
    EXPECT_NE(t->getOperatorType("over")->getVariable("PW"), nullptr);
    EXPECT_NE(t->getOperatorType("over")->getVariable("CFRAMES"), nullptr);
    EXPECT_EQ(t->getOperatorType("videokey")->getVariable("PW"), nullptr);
    EXPECT_NE(t->getOperatorType("videokey")->getVariable("H"), nullptr);
    // Stronger than looking for single names: "qel" has no variables at all.
    EXPECT_EQ(t->getOperatorType("qel")->getVariableCount(), 0);
}

TEST_F(COP_TableTest, UnbuiltTypesFailTheirCookNamingTheType)
{
    for (const char *type : {"testunavailable"}) {
        SCOPED_TRACE(type);
        COP_Node *node = COPcast(comp->createNode(type));
        ASSERT_NE(node, nullptr);
        // The required inputs are wired up, so a missing input cannot be what makes the cook fail.
        for (int i = 0; i < node->getOperator()->getMinInputs(); i++)
            node->setInput(i, comp->createNode("testgen"));
        EXPECT_GE(node->getParmBase(), 0);
        OP_Context ctx = request(1, 16, 16);
        EXPECT_FALSE(node->cook(ctx));
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        const std::string msg = text.buffer() ? text.buffer() : "";
        // The quotes are part of the search, so the message has to give the type name as a quoted
        // word of its own.
        EXPECT_NE(msg.find(std::string("\"") + type + "\""),
                  std::string::npos)
            << msg;
        // Asked with the same context as the cook: a failed cook must not leave an image behind
        // that a later request could be given.
        EXPECT_EQ(node->findCachedData(ctx), nullptr);
    }
    // A COP made without a type name is a sequence.
    OP_Node *n = comp->createNode(nullptr);
    // The name matches the default operator that the first test reads from the table.
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->getOperator()->getName().buffer(), "sequence");
}

// A synth stores any item number for a menu or toggle: every type of the
// table, each of its menus at numbers past its items in turn, wired to two
// test images, cooks an image or fails with an error (under the sanitizer
// build: with no read past a table and no overflow).
TEST_F(COP_TableTest, MenuItemsPastTheMenuCookOrFail)
{
    kvtest::SweepBudgets budgets;
    // Made once and shared by all the cases; only the node under test is destroyed after each.
    OP_Node *inputs[2] = {comp->createNode("testgen", "in0"), comp->createNode("testgen", "in1")};
    ASSERT_TRUE(inputs[0] && inputs[1]);
    UT_PtrArray types;
    COPgetOperatorTable()->getTypes(types);
    std::vector<std::string> bad;
    int cases = 0;
    for (unsigned ti = 0; ti < types.count(); ti++) {
        const auto *type = static_cast<const OP_OperatorType *>(types[ti]);
        // A std::string must not be built from a null pointer, so a type without a name becomes an
        // empty string and is skipped next.
        const std::string name = type->getName().buffer() ? type->getName().buffer() : "";
        // The prefix test leaves out the tests' own types, such as "testgen", but not
        // "timefilter", which shares only its first letter.
        if (name.empty() || name.compare(0, 4, "test") == 0 || name == "subnet")
            continue;
        // This node serves only to list the menu and toggle slots. It is destroyed before the
        // cases begin, so the loops work from the slots vector and not from the node.
        OP_Node *probe = comp->createNode(name.c_str(), "probe");
        if (!probe)
            continue;
        const std::vector<kvtest::ParmSlot> slots = kvtest::ordinalSlots(probe->getParmList());
        comp->destroyNode(probe);
        for (const kvtest::ParmSlot &s : slots)
            for (int v : kvtest::hostileOrdinalValues()) {
                cases++;
                // Each value gets a new node, so no parameter, error or cached image carries over
                // from the case before. Destroying it at the end of the pass also frees the name
                // "n".
                COP_Node *node = COPcast(comp->createNode(name.c_str(), "n"));
                ASSERT_NE(node, nullptr) << name;
                // Wires at most the two test images: "sequence", which accepts 999, gets two, and
                // "color", which takes none, gets none.
                const int most = std::min(node->getMaxInputs(), 2);
                for (int i = 0; i < most; i++)
                    node->setInput(i, inputs[i]);
                node->setInt(s.token.c_str(), v, s.component, 0.0f);
                budgets.frame.start(0.0);
                OP_Context ctx = request(1, 16, 16);
                const bool cooked = cookImage(node, ctx) != nullptr;
                UT_String text;
                node->getErrorManager().getErrorMessages(text);
                // The one bad outcome is no image together with no message, where a null and an
                // empty buffer both count as no message. Cases are gathered instead of failing at
                // once, so a single run names every bad combination of type, parameter and value.
                if (!cooked && !(text.buffer() && *text.buffer()))
                    bad.push_back(name + " " + s.token + "[" + std::to_string(s.component) +
                                  "] = " + std::to_string(v) + ": no image and no error");
                comp->destroyNode(node);
            }
    }
    kvtest::expectNoBadCases(cases, bad);
}

} // namespace
