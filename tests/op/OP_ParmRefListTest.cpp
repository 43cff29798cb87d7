// Parameter reference lists: path patterns resolved to the animated
// parameter components of other nodes, cached until the pattern, the owner
// or the node tree changes; renames through the rename listener; the
// stored form.
#include "tests/op/OpCommandFixture.h"

#include "ch/CH_Expression.h"
#include "op/OP_ParmRefList.h"
#include "prm/PRM_ParmList.h"
#include "util/UT_ErrorManager.h"

#include <sstream>
#include <string>
#include <vector>

using namespace optest;

namespace {

// Parameter indices of the test family's nodes.
enum { VALUE_PARM = 0, T_PARM = 1 };

void animate(OP_Node *node, int parm, int component)
{
    node->getParmList()->getParmPtr(parm)->addChannel(component, nullptr);
}

// The entries of a reference as "node.parm.component:name" words.
std::string describe(const OP_ParmRef &ref)
{
    std::string out;
    for (int i = 0; i < ref.getEntryCount(); i++) {
        const OP_ParmChannel *e = ref.getEntry(i);
        if (!out.empty())
            out += " ";
        out += std::string(e->node->getName().buffer()) + "." +
               std::to_string(e->parm) + "." + std::to_string(e->component) +
               ":" + e->name;
        EXPECT_EQ(e->nodeId, e->node->getUniqueId());
        // The entries name components, with no channel.
        EXPECT_EQ(e->channel, nullptr);
    }
    return out;
}

// A stored reference in the binary form: two big-endian words and the
// pattern as a big-endian 16-bit length and its bytes.
std::string binaryRef(int version, int kind, const std::string &path)
{
    std::string s;
    for (int w : {version, kind})
        for (int shift = 24; shift >= 0; shift -= 8)
            s += char((unsigned(w) >> shift) & 0xff);
    s += char((path.size() >> 8) & 0xff);
    s += char(path.size() & 0xff);
    return s + path;
}

class RecordingHook : public CH_RenameHook {
public:
    int approve(int, int, CH_RenameReport &report) override
    {
        oldText = report.getOldText().buffer() ? report.getOldText().buffer()
                                               : "";
        newText = report.getNewText().buffer() ? report.getNewText().buffer()
                                               : "";
        calls++;
        return answer;
    }
    int answer = 1;
    int calls = 0;
    std::string oldText, newText;
};

} // namespace

class OP_ParmRefListTest : public OpCommandFixture {
public:
    void SetUp() override
    {
        OpCommandFixture::SetUp();
        savedHook = CHgetRenameHook();
        a = make("const", "a");
        b = make("const", "b");
        chop = make("const", "chop1");
        animate(a, T_PARM, 0);
        animate(a, T_PARM, 2);
        animate(a, VALUE_PARM, 0);
        animate(b, T_PARM, 1);
    }
    void TearDown() override
    {
        CHsetRenameHook(savedHook);
        OpCommandFixture::TearDown();
    }
    CH_RenameHook *savedHook = nullptr;
    TestNode *a = nullptr;
    TestNode *b = nullptr;
    TestNode *chop = nullptr;
};

TEST_F(OP_ParmRefListTest, PatternsResolveToAnimatedComponents)
{
    struct Case {
        const char *pattern;
        const char *expected;
    } cases[] = {
        // Relative to the owner's network; every component of an animated
        // parameter, whether or not it has a channel.
        {"../a/t*", "a.1.0:tx a.1.1:ty a.1.2:tz"},
        {"../a/ty", "a.1.1:ty"},
        {"../b/t?", "b.1.0:tx b.1.1:ty b.1.2:tz"},
        // Several names, each expanded in order.
        {"../b/ty ../a/value", "b.1.1:ty a.0.0:value"},
        // Bracket names expand into one name per member.
        {"../a/t[xz]", "a.1.0:tx a.1.2:tz"},
        // Wildcard nodes; absolute paths; "op:/" and "./" are skipped.
        {"../*/ty", "a.1.1:ty b.1.1:ty chop1.1.1:ty"},
        {"/obj/a/tz", "a.1.2:tz"},
        {"op:/../b/ty", "b.1.1:ty"},
        {"./../a/value", "a.0.0:value"},
        // Nothing there: no node, a string parameter, an empty pattern.
        {"../zz/tx", ""},
        {"../a/label", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        OP_ParmRef ref;
        ref.set(OP_PARMREF_PATH, c.pattern);
        int n = ref.update(chop);
        EXPECT_EQ(describe(ref), c.expected);
        EXPECT_EQ(n, ref.getEntryCount());
        EXPECT_EQ(ref.getEntry(n), nullptr);
        EXPECT_EQ(ref.getEntry(-1), nullptr);
    }
}

TEST_F(OP_ParmRefListTest, UpdateKeepsItsEntriesUntilSomethingChanges)
{
    OP_ParmRef ref;
    ref.set(OP_PARMREF_PATH, "../*/ty");
    ASSERT_EQ(ref.update(chop), 3);

    // A new channel changes nothing: the same node, pattern and tree give
    // the cached entries.
    animate(a, T_PARM, 1);
    EXPECT_EQ(ref.update(chop), 3);
    EXPECT_EQ(describe(ref), "a.1.1:ty b.1.1:ty chop1.1.1:ty");

    // Creating a node makes them again.
    TestNode *c = make("const", "c");
    EXPECT_EQ(ref.update(chop), 4);
    EXPECT_EQ(describe(ref), "a.1.1:ty b.1.1:ty chop1.1.1:ty c.1.1:ty");

    // So does another owner: paths are relative to it.
    ref.set(OP_PARMREF_PATH, "b/ty");
    EXPECT_EQ(ref.update(chop), 0);
    EXPECT_EQ(ref.update(obj), 1);

    // A rename, even one that leaves references alone.
    ASSERT_TRUE(obj->renameNode(b, "b2", 0));
    EXPECT_EQ(ref.update(obj), 0);
    ref.set(OP_PARMREF_PATH, "b2/ty");
    EXPECT_EQ(ref.update(obj), 1);

    // And a deletion: no entry keeps pointing at a deleted node.
    animate(c, T_PARM, 1);
    ref.set(OP_PARMREF_PATH, "c/ty");
    ASSERT_EQ(ref.update(obj), 1);
    ASSERT_TRUE(obj->destroyNode(c));
    EXPECT_EQ(ref.update(obj), 0);

    // No owner: nothing to resolve against.
    EXPECT_EQ(ref.update(nullptr), 0);
}

TEST_F(OP_ParmRefListTest, ListGrowsByIndexAndReportsKinds)
{
    OP_ParmRefList list;
    const char *path = "unset";
    EXPECT_EQ(list.getKind(0, &path), OP_PARMREF_NONE);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(list.update(0, chop), 0);
    EXPECT_EQ(list.getEntry(0, 0), nullptr);

    ASSERT_EQ(list.set(2, OP_PARMREF_PATH, "../a/tx"), 1);
    EXPECT_EQ(list.entries(), 3);
    // The references grown on the way are empty.
    path = "unset";
    EXPECT_EQ(list.getKind(1, &path), OP_PARMREF_NONE);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(list.getKind(2, &path), OP_PARMREF_PATH);
    EXPECT_STREQ(path, "../a/tx");

    // A reference of kind 0 keeps its pattern but reports no path.
    list.set(2, OP_PARMREF_NONE, "../a/tx");
    path = "unset";
    EXPECT_EQ(list.getKind(2, &path), OP_PARMREF_NONE);
    EXPECT_EQ(path, nullptr);

    // Indices from scripts are bounded before anything grows: the list grows
    // to the index it is given, so one hostile index would be a huge
    // allocation.
    EXPECT_EQ(list.set(-1, OP_PARMREF_PATH, "x"), 0);
    EXPECT_EQ(list.set(OP_ParmRefList::MAX_REFS, OP_PARMREF_PATH, "x"), 0);
    EXPECT_EQ(list.entries(), 3);
}

TEST_F(OP_ParmRefListTest, ExportTargetsFollowTheList)
{
    OP_ParmRefList list;
    list.set(0, OP_PARMREF_PATH, "../a/t*");
    list.set(2, OP_PARMREF_PATH, "../b/ty");
    OP_ExportList &targets = list;
    EXPECT_EQ(targets.getKind(0), 1);
    EXPECT_EQ(targets.getKind(1), 0);
    EXPECT_EQ(targets.getKind(7), 0);
    EXPECT_EQ(targets.getTargetCount(0), 0);  // not resolved yet

    targets.resolveTargets(0, chop);
    ASSERT_EQ(targets.getTargetCount(0), 3);
    OP_ExportTarget t = targets.getTarget(0, 2);
    EXPECT_EQ(t.node, a);
    EXPECT_EQ(t.parm, T_PARM);
    EXPECT_EQ(t.component, 2);
    t = targets.getTarget(0, 3);
    EXPECT_EQ(t.node, nullptr);

    // A target whose node went before the list was resolved again reads
    // as no node rather than a dangling one.
    targets.resolveTargets(2, chop);
    ASSERT_EQ(targets.getTargetCount(2), 1);
    ASSERT_TRUE(obj->destroyNode(b));
    t = targets.getTarget(2, 0);
    EXPECT_EQ(t.node, nullptr);
    EXPECT_EQ(t.parm, -1);
    targets.resolveTargets(2, chop);
    EXPECT_EQ(targets.getTargetCount(2), 0);
}

TEST_F(OP_ParmRefListTest, RenamePrefix)
{
    RecordingHook hook;
    CHsetRenameHook(&hook);
    struct Case {
        const char *pattern;
        const char *newName;
        const char *oldPrefix;
        int result;
        const char *after;
    } cases[] = {
        {"/obj/geo1/tx", "geo9", "/obj/geo1", 1, "/obj/geo9/tx"},
        {"../geo1/t*", "g", "../geo1", 1, "../g/t*"},
        // A bare prefix name is replaced whole.
        {"geo1/tx", "geo2", "geo1", 1, "geo2/tx"},
        // The prefix must end at a "/" of the pattern.
        {"/obj/geo10/tx", "geo9", "/obj/geo1", 0, "/obj/geo10/tx"},
        {"/obj/geo1", "geo9", "/obj/geo1", 0, "/obj/geo1"},
        {"/obj/a/tx", "geo9", "/obj/geo1", 0, "/obj/a/tx"},
        {"/obj/geo1/tx", "geo9", "", 0, "/obj/geo1/tx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        OP_ParmRef ref;
        ref.set(OP_PARMREF_PATH, c.pattern);
        CH_RenameReport report;
        EXPECT_EQ(ref.renamePrefix(c.newName, c.oldPrefix, report), c.result);
        const char *path = nullptr;
        ref.getKind(&path);
        EXPECT_STREQ(path, c.after);
        if (c.result) {
            EXPECT_EQ(hook.oldText, c.pattern);
            EXPECT_EQ(hook.newText, c.after);
        }
    }

    // The listener may refuse: the pattern stays.
    hook.answer = 0;
    OP_ParmRef ref;
    ref.set(OP_PARMREF_PATH, "/obj/geo1/tx");
    CH_RenameReport report;
    int calls = hook.calls;
    EXPECT_EQ(ref.renamePrefix("geo9", "/obj/geo1", report), 0);
    EXPECT_EQ(hook.calls, calls + 1);
    const char *path = nullptr;
    ref.getKind(&path);
    EXPECT_STREQ(path, "/obj/geo1/tx");
}

TEST_F(OP_ParmRefListTest, LoadStoredForms)
{
    struct Case {
        const char *label;
        std::string bytes;
        int binary;
        int result;
        int kind;
        const char *path;  // as getKind reports it
    } cases[] = {
        {"binary", binaryRef(1, 1, "../a/tx"), 1, 0, 1, "../a/tx"},
        {"text", "1 1 ../a/tx\n", 0, 0, 1, "../a/tx"},
        {"text quoted", "1 1 \"../a/t x\"", 0, 0, 1, "../a/t x"},
        {"kind none", binaryRef(1, 0, "x"), 1, 0, 0, nullptr},
        // A wrong version still reads the kind and pattern.
        {"binary version 2", binaryRef(2, 1, "p"), 1, -1, 1, "p"},
        {"text version 0", "0 1 p", 0, -1, 1, "p"},
        // Another kind is kept as stored; it reports no path.
        {"kind 7", binaryRef(1, 7, "p"), 1, 0, 7, nullptr},
        // Damage.
        {"truncated words", std::string("\0\0\0\1\0\0", 6), 1, -1, 0, nullptr},
        {"truncated path", binaryRef(1, 1, "abc").substr(0, 10), 1, -1, 0,
         nullptr},
        {"text not a number", "one 1 p", 0, -1, 0, nullptr},
        {"empty", "", 1, -1, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UTgetErrorManager()->clearErrors();
        std::istringstream is(c.bytes);
        OP_ParmRef ref;
        EXPECT_EQ(ref.load(is, c.binary), c.result);
        const char *path = nullptr;
        EXPECT_EQ(ref.getKind(&path), c.kind);
        EXPECT_STREQ(path, c.path);
        if (c.result < 0) {
            EXPECT_GE(UTgetErrorSeverity(), UT_SEVERITY_ERROR);
        }
    }
    UTgetErrorManager()->clearErrors();
}
