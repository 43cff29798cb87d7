#include "op/OP_DialogScript.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Segment.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "io/VFS_Open.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Value.h"
#include "tests/op/OpTestFamily.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <string>

using namespace optest;

namespace {

std::string str(const char *s)
{
    return s ? s : "<null>";
}

// The base templates a family puts before every scripted type's own.
PRM_Template *baseTemplates()
{
    static PRM_Name on("__ on enable", "Enable");
    static PRM_Name grp("group", "Group");
    static PRM_Default one(1.0f);
    static PRM_Template t[] = {PRM_Template(0x101, 1, &on, &one),
                               PRM_Template(PRM_TYPE_STRING, 1, &grp),
                               PRM_Template()};
    return t;
}

class OP_DialogScriptTest : public OpFixture {
protected:
    void SetUp() override
    {
        OpFixture::SetUp();
        UTsetEnv("KV_QEL_DIR", dir.path().c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(kvtest::writeFile(path, text));
        return path;
    }
    // A scripted type for the definition text, added to the test family
    // under a name of its own.
    OP_ScriptOperatorType *makeType(const std::string &name,
                                    const std::string &text, int minInputs = 1,
                                    int maxInputs = 1)
    {
        std::string path = write(name + ".ds", text);
        OP_ScriptOperatorType *type = OPnewScriptOperatorType(
            path.c_str(), name.c_str(), "", makeTestNode, minInputs,
            maxInputs, 0, baseTemplates());
        EXPECT_EQ(kvtest::addTestType(testTable(), type), type);
        return type;
    }

    kvtest::ScratchDir dir;
};

} // namespace

// Index lines: options with their values, limits within the family's.
TEST_F(OP_DialogScriptTest, IndexRecords)
{
    std::string index = write(
        "QELsop",
        "# scripted surface operators\n"
        "mysop mysop.ds -label \"My SOP\" -inputs 2\n"
        "iconic a.ds -icon star -maxinputs 3 -bogus -mininput x\n"
        "cleared b.ds -label \"\" -min_inputs 4 -label\n"
        "lonely\n"
        "\n"
        "generator g.ds -max_input 0 # comment -label no\n");
    OP_ScriptRecordList list;
    EXPECT_EQ(OPreadScriptTypeIndex(index.c_str(), list), 4);
    ASSERT_EQ(list.size(), 4u);

    const OP_ScriptTypeRecord &my = *list[0];
    EXPECT_EQ(str(my.name.buffer()), "mysop");
    EXPECT_EQ(str(my.file.buffer()), "mysop.ds");
    EXPECT_EQ(str(my.label.buffer()), "My SOP");
    EXPECT_EQ(my.icon.buffer(), nullptr);
    EXPECT_EQ(my.minInputs, 2);
    EXPECT_EQ(my.maxInputs, 2);

    // -icon takes its value and the walk goes on; an unknown option takes
    // none; a value that is not an integer is used up but ignored.
    const OP_ScriptTypeRecord &iconic = *list[1];
    EXPECT_EQ(str(iconic.icon.buffer()), "star");
    EXPECT_EQ(iconic.maxInputs, 3);
    EXPECT_EQ(iconic.minInputs, -1);
    EXPECT_EQ(iconic.label.buffer(), nullptr);

    // An empty label clears; an option as the last word does nothing.
    EXPECT_EQ(list[2]->label.buffer(), nullptr);
    EXPECT_EQ(list[2]->minInputs, 4);
    EXPECT_EQ(list[3]->maxInputs, 0);
    EXPECT_EQ(list[3]->label.buffer(), nullptr);

    struct Case { int index, familyMin, familyMax, min, max; unsigned gen; } cases[] = {
        {0, 1, 9999, 2, 2, 0},  // the record's limits
        {0, 3, 1, 3, 1, 0},     // a smaller minimum and a larger maximum
        {1, 0, 9999, 0, 3, 0},  // no minimum given
        {3, 0, 9999, 0, 0, OP_TYPE_GENERATOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        std::unique_ptr<OP_ScriptOperatorType> type(OPnewScriptOperatorType(
            *list[size_t(c.index)], makeTestNode, c.familyMin, c.familyMax, 0,
            nullptr));
        EXPECT_EQ(type->getMinInputs(), c.min);
        EXPECT_EQ(type->getMaxInputs(), c.max);
        EXPECT_EQ(type->getFlags() & OP_TYPE_GENERATOR, c.gen);
        EXPECT_EQ(str(type->getIconName()), str(list[size_t(c.index)]->name.buffer()));
    }
    std::unique_ptr<OP_ScriptOperatorType> my2(
        OPnewScriptOperatorType(my, makeTestNode, 1, 9999, 0, nullptr));
    EXPECT_EQ(str(my2->getLabel().buffer()), "My SOP");
    EXPECT_EQ(str(my2->getSource().buffer()), "mysop.ds");
    EXPECT_EQ(my2->isScripted(), 1);
    EXPECT_EQ(OPreadScriptTypeIndex(dir.file("none").c_str(), list), 0);
}

TEST_F(OP_DialogScriptTest, IndexIncludesAreBounded)
{
    OP_ScriptRecordList list;
    // Reads itself: the first file and 33 nested levels, then the message.
    std::string self =
        write("self", "t t.ds\ninclude $KV_QEL_DIR/self\ninclude a b\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(OPreadScriptTypeIndex(self.c_str(), list), 34);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Include file nesting too deep for '" + self + "'\n");

    // Each file including the next twice stays within the depth yet would
    // open 2^n files: the opened files are bounded.
    for (int i = 0; i < 20; ++i) {
        std::string next = "include $KV_QEL_DIR/f" + std::to_string(i + 1) + "\n";
        write("f" + std::to_string(i), "t t.ds\n" + next + next);
    }
    list.clear();
    testing::internal::CaptureStderr();
    int n = OPreadScriptTypeIndex(dir.file("f0").c_str(), list);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, OP_MAX_INDEX_FILES);
    EXPECT_NE(err.find("Too many include files for '"), std::string::npos);

    // Devices are never read as index files.
    list.clear();
    EXPECT_EQ(OPreadScriptTypeIndex(
                  write("dev", "include /dev/zero\nt t.ds\n").c_str(), list),
              1);

    // A line of more than 255 words counts as empty.
    std::string wide = "many m.ds";
    for (int i = 0; i < 260; ++i)
        wide += " -x";
    list.clear();
    EXPECT_EQ(OPreadScriptTypeIndex(write("wide", wide + "\n").c_str(), list), 0);
}

// A synth's index expands its include names without the user's
// environment: "${KV_OP_SECRET}sub" names its member "sub" whatever the
// variable holds; the user's own index reads the variable.
TEST_F(OP_DialogScriptTest, SynthIndexIncludesSeeNoEnvironment)
{
    VFS_Archive writer;
    const std::string index = "include ${KV_OP_SECRET}kv_op_env_sub\n";
    const std::string plain = "t1 a.ds\n";
    const std::string leaked = "t2 b.ds\nt3 c.ds\n";
    writer.addEntry("kv_op_env_index", 8, index.data(), int(index.size()));
    writer.addEntry("kv_op_env_sub", 8, plain.data(), int(plain.size()));
    writer.addEntry("hunter2kv_op_env_sub", 8, leaked.data(), int(leaked.size()));
    const std::string archive = dir.file("env.kvs");
    UT_String written;
    ASSERT_EQ(0, writer.write(archive.c_str(), &written));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(archive.c_str()));
    UTsetEnv("KV_OP_SECRET", "hunter2");
    kvtest::ScratchDir scratch;
    const struct {
        const char *name;
        VFS_Access access;
        int records;
    } cases[] = {{"trusted", VFS_Access::trusted(), 2},
                 {"synth", VFS_Access::synth(scratch.path()), 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OP_ScriptRecordList list;
        EXPECT_EQ(OPreadScriptTypeIndex("kv_op_env_index", list, nullptr,
                                        c.access),
                  c.records);
    }
    UTunsetEnv("KV_OP_SECRET");
    vfsGetArchive(1)->clearAux();
}

// Templates: the base copies, then the page's parameters depth first with
// one switcher per folder set, numbered across every script read.
TEST_F(OP_DialogScriptTest, TemplatesFromTheDialogScript)
{
    OP_ScriptOperatorType *type = makeType(
        "dsfolders", "{ name fold label Folders script prog\n"
                     "  parm { name f type float }\n"
                     "  group { name one parm { name a type toggle } }\n"
                     "  group { name two label Two parm { name b type int size 3 } }\n"
                     "  parm { name m type string menu { x X y Y } }\n"
                     "}\n");
    int counter = OP_ScriptOperatorType::getSwitcherCounter();
    PRM_Template *t = type->getTemplates();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(type->getTemplates(), t);  // read once
    EXPECT_EQ(type->getBaseCount(), 2);
    EXPECT_EQ(type->getTotalCount(), 7);
    EXPECT_EQ(PRMcountTemplates(t, 0), 7);
    EXPECT_EQ(str(type->getScriptName().buffer()), "prog");
    ASSERT_NE(type->getDialogPage(), nullptr);

    // Base copies: own names from the canonical token, the shared toggle
    // menu, the same defaults.
    EXPECT_EQ(str(t[0].getToken()), "on");
    EXPECT_EQ(str(t[0].getLabel()), "Enable");
    EXPECT_NE(t[0].getNamePtr(), baseTemplates()[0].getNamePtr());
    EXPECT_EQ(t[0].getChoiceListPtr(), &PRMtoggleMenu);
    EXPECT_EQ(t[0].getDefaults(), baseTemplates()[0].getDefaults());
    EXPECT_EQ(t[1].getChoiceListPtr(), nullptr);

    struct Case { const char *token; unsigned type; int size; } expect[] = {
        {"f", 0x202, 1},
        {nullptr, 0x409, 2},  // the switcher
        {"a", 0x101, 1},
        {"b", 0x302, 3},
        {"m", 0x3, 1},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const PRM_Template &tp = t[2 + i];
        EXPECT_EQ(tp.getType(), expect[i].type);
        EXPECT_EQ(tp.getVectorSize(), expect[i].size);
        if (expect[i].token) {
            EXPECT_EQ(str(tp.getToken()), expect[i].token);
        }
    }
    EXPECT_EQ(str(t[3].getToken()),
              "std_switcher_" + std::to_string(counter));
    const PRM_Default *d = t[3].getDefaults();
    EXPECT_EQ(d[0].getFloat(), 1.0f);
    EXPECT_EQ(str(d[0].getString()), "one");
    EXPECT_EQ(str(d[1].getString()), "Two");
    EXPECT_NE(t[6].getChoiceListPtr(), nullptr);
    EXPECT_EQ(t[7].getType(), 0u);

    // The next folder set read anywhere takes the next number.
    OP_ScriptOperatorType *other = makeType(
        "dsnext", "{ name n group { name p } group { name q } }\n");
    EXPECT_EQ(str(other->getTemplates()[2].getToken()),
              "std_switcher_" + std::to_string(counter + 1));
    EXPECT_EQ(str(other->getScriptName().buffer()), "n");  // page name
    EXPECT_EQ(str(other->getLabel().buffer()), "n");       // was empty

    // Nodes of the type get the parameters.
    TestNode *node = make("dsfolders");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParmList()->getEntries(), 7);
}

TEST_F(OP_DialogScriptTest, PageKeywordsAndGenerator)
{
    OP_ScriptOperatorType *gen = makeType(
        "dsgen", "{ name g label Gen generator mininput 3 max_input 5\n"
                 "  group { name p mininput 1 } }\n",
        0, 0);
    gen->getTemplates();
    OP_DialogPage *page = gen->getDialogPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->isGenerator(), 1);
    EXPECT_EQ(page->getMinInputs(), 3);
    EXPECT_EQ(page->getMaxInputs(), 5);
    EXPECT_EQ(gen->getMinInputs(), 0);  // the type keeps its own limits
    EXPECT_NE(gen->getFlags() & OP_TYPE_GENERATOR, 0u);
    OP_DialogPage *folderPage = static_cast<OP_DialogPage *>(
        page->getEntry(0)->getFolderList()->getPage(0));
    EXPECT_EQ(folderPage->getMinInputs(), 1);
    EXPECT_EQ(folderPage->getMaxInputs(), 1);

    // A generator mark on a type that takes inputs does not make it one.
    OP_ScriptOperatorType *notGen = makeType("dsnotgen", "{ name g generator }", 1, 1);
    notGen->getTemplates();
    EXPECT_EQ(notGen->getFlags() & OP_TYPE_GENERATOR, 0u);

    struct Case { const char *text, *message; } cases[] = {
        {"{ name g mininput", "Expeced minimum input value"},
        {"{ name g maxinput", "Expeced maximum input value"},
        {"{ name g script", "Expected script name"},
        {"{ name g what }", "script unkown identifier what"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        OP_ScriptOperatorType *bad =
            makeType("dsbad" + std::to_string(i++), c.text);
        testing::internal::CaptureStderr();
        PRM_Template *t = bad->getTemplates();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t[0].getType(), 0u);  // a lone terminator
        EXPECT_EQ(bad->getDialogPage(), nullptr);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("Dialog script errors: "), std::string::npos);
    }

    // A missing definition file: no parameters at all.
    std::unique_ptr<OP_ScriptOperatorType> missing(OPnewScriptOperatorType(
        dir.file("nothing.ds").c_str(), "dsmissing", nullptr, makeTestNode,
        0, 1, 0, baseTemplates()));
    EXPECT_EQ(missing->getTemplates()[0].getType(), 0u);
    EXPECT_EQ(missing->reloadTemplates(), 1);
}

TEST_F(OP_DialogScriptTest, ArgumentsAndReload)
{
    OP_ScriptOperatorType *type = makeType(
        "dsargs", "{ name args script myprog\n"
                  "  parm { name t type toggle defaults { 1 } }\n"
                  "  parm { name s type string defaults { \"hi there\" } }\n"
                  "  group { name p parm { name v type float size 3 defaults { 1 2.5 $F } } }\n"
                  "  parm { name n type int defaults { 7 } }\n"
                  "  parm { name pair type float size 2 }\n"
                  "}\n");
    EXPECT_EQ(type->reloadTemplates(), 0);  // never read
    TestNode *node = make("dsargs");
    ASSERT_NE(node, nullptr);
    UT_String args;
    // Base templates 0 and 1 are skipped; index 4 is the switcher.
    EXPECT_EQ(OPbuildScriptArguments(args, node, 0.0f, 2, 7), 1);
    EXPECT_EQ(str(args.buffer()),
              "myprog t 1 s \"hi there\" v 1 2.5 1 n 7");
    float t = manager->getTime(25.0f);  // frame 25
    EXPECT_EQ(OPbuildScriptArguments(args, node, t, 5, 6), 1);
    EXPECT_EQ(str(args.buffer()), "myprog v 1 2.5 25");
    // A vector of size 2 cannot be handed over.
    EXPECT_EQ(OPbuildScriptArguments(args, node, 0.0f, 2, 10000), 0);
    // The end of the templates ends the walk.
    EXPECT_EQ(OPbuildScriptArguments(args, node, 0.0f, 8, 10000), 1);
    EXPECT_EQ(str(args.buffer()), "myprog");

    // A reload gives existing nodes the new parameters.
    write("dsargs.ds", "{ name args parm { name only } }\n");
    EXPECT_EQ(type->reloadTemplates(), 1);
    EXPECT_EQ(node->getParmList()->getEntries(), 3);
    EXPECT_EQ(OPbuildScriptArguments(args, node, 0.0f, 2, 10000), 1);
    EXPECT_EQ(str(args.buffer()), "args only 0");
}

// A type a synth makes is synth content: its dialog script comes from the
// synth's own files, and the defaults of every node of the type run as
// untrusted content even when the user creates the node.
TEST_F(OP_DialogScriptTest, ASynthsTypeKeepsItsDefaultsUntrusted)
{
    const std::string script =
        "{ name dst\n"
        "  parm { name s type string defaults { \"`echo hi`\" } }\n"
        "  parm { name f type float defaults { \"$F * 2\" } }\n"
        "}\n";
    const std::string disk = write("disk.ds", script);
    kvtest::ScratchDir archiveDir;
    {
        VFS_Archive writer;
        writer.addEntry("member.ds", VFS_TYPE_DATA, script.data(),
                        (int)script.size());
        UT_String messages;
        ASSERT_EQ(0, writer.write(archiveDir.file("synth.kvs").c_str(),
                                  &messages));
    }
    ASSERT_EQ(VFS_LOAD_OK,
              vfsGetArchive(0)->mountAux(archiveDir.file("synth.kvs").c_str()));

    struct Case {
        const char *name;
        const char *type;
        std::string file;
        bool bySynth;
        int parms;      // 2 base + the script's; none when it is unread
        int untrusted;  // the marks on the script's values
    } cases[] = {
        {"the user's type from disk", "dsuser", disk, false, 4, 0},
        {"a synth's type from its member", "dssynth", "member.ds", true, 4, 1},
        {"a synth's type naming a disk file", "dsdisk", disk, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OP_ScriptOperatorType *type = nullptr;
        {
            CMD_ContentScope scope(*manager, c.bySynth);
            type = OPnewScriptOperatorType(c.file.c_str(), c.type, "",
                                           makeTestNode, 1, 1, 0,
                                           baseTemplates());
        }
        ASSERT_EQ(kvtest::addTestType(testTable(), type), type);
        EXPECT_EQ(type->isUntrustedContent(), c.bySynth ? 1 : 0);

        // The user creates the node, outside any synth content.
        TestNode *node = make(c.type);
        ASSERT_NE(node, nullptr);
        PRM_ParmList *parms = node->getParmList();
        ASSERT_EQ(parms->getEntries(), c.parms);
        if (c.parms == 0)
            continue;
        EXPECT_FALSE(parms->getParmPtr(0)->getValue()->getTemplate()
                         ->hasUntrustedDefaults());
        auto *text = dynamic_cast<PRM_String *>(parms->getParm("s")->getValue());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->isUntrusted(), c.untrusted);
        CH_Channel *channel = parms->getParm("f")->getValue()->getChannel(0);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->getSegment(0), nullptr);
        ASSERT_NE(channel->getSegment(0)->getExpression(), nullptr);
        EXPECT_EQ(channel->getSegment(0)->getExpression()->isUntrusted(),
                  c.untrusted);
    }
    vfsGetArchive(0)->clearAux();
}
