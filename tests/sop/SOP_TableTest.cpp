// The SOP operator table: the built-in rows (order, labels, inputs, flags),
// the default type, the single run of the installer, and no type left
// waiting for its operator.

#include "sop/SOP_Table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <algorithm>
#include <string>

#include "op/OP_OperatorType.h"
#include "tests/sop/SopTestFixture.h"

using soptest::SopFixture;
// Start-up fills the table; the tests read it as start-up left it.
using SOP_TableTest = SopFixture;

namespace {

// Internal names in registration order.
const char *const theOrder[] = {
    "add", "align", "arm", "force", "attribute", "basis", "blend", "boolean",
    "box", "bridge", "cache", "cap", "capture", "cregion", "carve", "channel",
    "circle", "clay", "clip", "convert", "copy", "creep", "curveclay", "skin",
    "curvesect", "deform", "delete", "divide", "extrude", "facet", "file",
    "fillet", "fit", "font", "fractal", "grid", "group", "hole", "iso",
    "instance", "join", "joint", "lattice", "line", "lod", "lsystem",
    "magnet", "material", "merge", "metaball", "model", "null",
    "object_merge", "particle", "point", "polyloft", "polypatch",
    "polyspline", "polystitch", "polyreduce", "primitive", "profile",
    "project", "rails", "ray", "refine", "revolve", "resample", "sblend",
    "sort", "sphere", "spring", "stitch", "subnet", "subdivide", "superquad",
    "surfsect", "sweep", "switch", "torus", "trace", "trail", "trim",
    "tristrip", "tube", "twist", "xform", "vertex", "qel", "wire", "limit"};

// One sampled row as the table should report it. The flags are the whole word, not a single bit to
// look for.
struct RowCase {
    const char *name;
    const char *label;
    int minInputs, maxInputs;
    unsigned flags;
};

} // namespace

TEST_F(SOP_TableTest, EveryBuiltInNameAndTheDefault)
{
    OP_OperatorTable *table = SOPgetOperatorTable();
    // Checks the list above before it is used as the reference: a name dropped from it would
    // otherwise just go untested.
    ASSERT_EQ(sizeof(theOrder) / sizeof(theOrder[0]), 91u);
    // Every built-in name is there.
    std::set<std::string> seen;
    for (const char *name : theOrder) {
        SCOPED_TRACE(name);
        EXPECT_NE(table->getOperatorType(name), nullptr);
        seen.insert(name);
    }
    // The length check cannot see a name written twice. With one repeat the array would still have
    // 91 entries, but the set would hold only 90.
    EXPECT_EQ(seen.size(), 91u);
    EXPECT_STREQ(table->getDefaultOperator(), "merge");
}

TEST_F(SOP_TableTest, LabelsInputsAndFlags)
{
    OP_OperatorTable *table = SOPgetOperatorTable();
    // Short names keep the rows below readable; 0 stands for a type with neither flag.
    const unsigned G = OP_TYPE_SORT_FIRST, P = OP_TYPE_PACKED_INPUTS;
    const RowCase cases[] = {
        {"add", "Add", 0, 1, G},          {"cregion", "Capture Region", 0, 0, G},
        {"iso", "Iso surface", 0, 0, G},  {"lod", "LOD", 1, 2, 0},
        {"lsystem", "LSystem", 0, 4, G},  {"merge", "Merge", 0, 9999, P},
        {"null", "Null", 0, 1, 0},        {"file", "File", 0, 0, G},
        {"object_merge", "Object merge", 0, 0, G},
        {"sblend", "Sequence blend", 2, 9999, 0},
        {"subnet", "Sub-Network", 0, 4, G}, {"xform", "Transform", 1, 1, 0},
        {"qel", "Qel", 1, 4, 0},          {"wire", "Wireframe", 1, 1, 0},
        {"blend", "Blend", 2, 16, 0},     {"lattice", "Lattice", 3, 3, 0},
        {"sweep", "Sweep", 2, 3, 0},      {"switch", "Switch", 1, 9999, 0},
        {"curveclay", "Curveclay", 1, 3, 0}, {"limit", "Limit", 0, 0, G},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        OP_OperatorType *t = table->getOperatorType(c.name);
        // Stops here on a missing type, because the checks below read through the pointer.
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->getLabel().buffer(), c.label);
        EXPECT_EQ(t->getMinInputs(), c.minInputs);
        EXPECT_EQ(t->getMaxInputs(), c.maxInputs);
        // Compared for equality, so a flag too many fails just as a missing one does.
        EXPECT_EQ(t->getFlags(), c.flags);
    }
    // The rows above are a sample, so a flag set by mistake on some other type would slip past
    // them. Counting over the full name list catches that.
    int generators = 0;
    for (const char *name : theOrder)
        if (table->getOperatorType(name)->getFlags() & G)
            generators++;
    EXPECT_EQ(generators, 22);
}

// Every row against the documented groups: inputs by range, the
// generators, merge alone with packed inputs, and the thirteen types that
// carry local variables (a wrong range or a lost variable table on any
// type fails here, not only on the sampled rows above).
TEST_F(SOP_TableTest, EveryRowMatchesTheInputGroups)
{
    OP_OperatorTable *table = SOPgetOperatorTable();
    struct Group {
        int minInputs, maxInputs;
        const char *names;
    } groups[] = {
        {0, 0, "arm cregion circle file font grid iso instance line metaball model object_merge "
               "superquad torus trace tube limit"},
        {0, 1, "add box null sphere"},
        {0, 4, "lsystem subnet"},
        {0, 9999, "merge"},
        {1, 1, "force attribute basis bridge cache cap carve channel clip convert deform delete "
               "divide facet fit fractal hole join joint material polypatch polyspline polystitch "
               "profile refine revolve resample sort trail trim tristrip twist xform wire"},
        {1, 2, "align capture clay copy skin extrude fillet group lod point polyloft polyreduce "
               "primitive stitch subdivide vertex"},
        {1, 3, "curveclay particle spring"},
        {1, 4, "qel"},
        {1, 9999, "switch"},
        {2, 2, "boolean creep curvesect magnet project rails ray surfsect"},
        {2, 3, "sweep"},
        {2, 16, "blend"},
        {2, 9999, "sblend"},
        {3, 3, "lattice"},
    };
    // Splits at white space and drops order and repeats. Names in a string literal continued on
    // the next line need the space before the closing quote: without it "object_merge" and
    // "superquad" would join into one unknown name.
    auto words = [](const char *text) {
        std::set<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;)
            out.insert(w);
        return out;
    };
    // These are the types that can stand without inputs, apart from "null" and "merge", which also
    // accept zero inputs but do not carry the flag.
    const std::set<std::string> generators =
        words("add arm box cregion circle file font grid iso instance line lsystem metaball "
              "model object_merge sphere subnet superquad torus trace tube limit");
    const std::set<std::string> withVariables =
        words("add force copy delete group iso point primitive sweep trim twist xform vertex");
    // A name lost, repeated or run together with its neighbour in the lists above changes these
    // sizes, so the slip shows here and not as a puzzling mismatch on some type below.
    ASSERT_EQ(generators.size(), 22u);
    ASSERT_EQ(withVariables.size(), 13u);
    // Collects every name the groups mention for the comparison after the loops. A set hides a
    // name listed in two groups, but no two groups have the same range, so such a type fails the
    // input checks in one of them.
    std::set<std::string> covered;
    for (const Group &g : groups) {
        // The set returned by the call lives until the loop ends, so the references into it stay
        // valid.
        for (const std::string &name : words(g.names)) {
            SCOPED_TRACE(name);
            covered.insert(name);
            OP_OperatorType *t = table->getOperatorType(name.c_str());
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getMinInputs(), g.minInputs);
            EXPECT_EQ(t->getMaxInputs(), g.maxInputs);
            // Membership of the generator set decides first, then the name "merge"; the rest
            // expect no flags. For example "sphere" expects the sort flag, while "null", in the
            // same input group, expects 0.
            const unsigned flags = generators.count(name) ? unsigned(OP_TYPE_SORT_FIRST)
                                   : name == "merge"      ? unsigned(OP_TYPE_PACKED_INPUTS)
                                                          : 0u;
            EXPECT_EQ(t->getFlags(), flags);
            // Only whether a type has variables is compared, not how many. It works both ways: a
            // listed type without variables fails, and so does an unlisted type that has some.
            EXPECT_EQ(t->getVariableCount() > 0, withVariables.count(name) > 0);
        }
    }
    // The groups name each of the 91 types once.
    EXPECT_EQ(covered, std::set<std::string>(std::begin(theOrder), std::end(theOrder)));
}

TEST_F(SOP_TableTest, SecondInstallAddsNothing)
{
    OP_OperatorTable *table = SOPgetOperatorTable();
    // Taken before the extra install, when the table already holds the rows from start-up.
    int count = table->getTypeCount();
    OP_OperatorType *box = table->getOperatorType("box");
    SOPinstallOperators(table);
    EXPECT_EQ(table->getTypeCount(), count);
    // An equal count would also result if rows were replaced one for one. The same pointer shows
    // that the existing "box" entry was kept, so pointers to it held elsewhere remain good.
    EXPECT_EQ(table->getOperatorType("box"), box);
}

using SOP_PlaceholderTest = SopFixture;

TEST_F(SOP_PlaceholderTest, EveryTypeIsBuilt)
{
    // No row of the table waits for its operator any more: the list of
    // placeholder types is empty, and every registered type cooks as its
    // own class.
    const char *const *names = SOPgetPlaceholderTypes();
    // The list itself must exist even when it has no entries; its end is marked by a null pointer,
    // so an empty list is one whose first entry is null.
    ASSERT_NE(names, nullptr);
    // The name is streamed only when the check fails, which means the pointer is not null at that
    // moment.
    EXPECT_EQ(names[0], nullptr) << names[0];
}
