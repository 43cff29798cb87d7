#include "prm/PRM_DialogScript.h"

#include "io/VFS_Archive.h"
#include "io/VFS_Open.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string str(const char *s)
{
    return s ? s : "<null>";
}

// Parses text as one page under the file name "test.ds"; the messages are
// kept in messages().
class PRM_DialogScriptTest : public ::testing::Test {
protected:
    int parse(const std::string &text)
    {
        myInput.str(text);
        myInput.clear();
        myMessages.str("");
        myStream.reset(new DS_TokenStream(myInput, "test.ds"));
        myStream->setMessageStream(&myMessages);
        myScript.reset(new DS_Script());
        return myScript->parse(*myStream);
    }
    std::string messages() const { return myMessages.str(); }
    DS_Entry *entry(int i) { return myScript->getEntry(i); }

    std::istringstream myInput;
    std::ostringstream myMessages;
    std::unique_ptr<DS_TokenStream> myStream;
    std::unique_ptr<DS_Script> myScript;
};

} // namespace

TEST_F(PRM_DialogScriptTest, PageWithParameters)
{
    ASSERT_EQ(parse("# a sphere\n"
                    "{\n"
                    "  name sphere label \"My Sphere\" default x rman qel\n"
                    "  help { any words # here\n }\n"
                    "  parm { name a type toggle defaults { 1 } required }\n"
                    "  parm {\n"
                    "    name rad label Radius type float size 3\n"
                    "    defaults { 1 $F }\n"
                    "    range { 0 10 }\n"
                    "    option radius\n"
                    "    menu { one One two \"Two words\" }\n"
                    "  }\n"
                    "  parm { name s type string size 2 default { hello } }\n"
                    "  parm { name d type direction required }\n"
                    "}\n"),
              1)
        << messages();
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(str(myScript->getName().buffer()), "sphere");
    EXPECT_EQ(str(myScript->getLabel().buffer()), "My Sphere");
    EXPECT_EQ(str(myScript->getDefault().buffer()), "x");
    EXPECT_EQ(myScript->getFlags(), DS_SCRIPT_RMAN | DS_SCRIPT_QEL);
    ASSERT_EQ(myScript->getEntryCount(), 4);

    DS_Entry *a = entry(0);
    EXPECT_EQ(a->getType(), 0x101u);
    EXPECT_EQ(str(a->getName().getLabel()), "a");  // the name stands in
    ASSERT_NE(a->getDefaults(), nullptr);
    EXPECT_EQ(a->getDefaults()[0].getFloat(), 1.0f);
    EXPECT_EQ(a->getDefaults()[0].getString(), nullptr);
    EXPECT_EQ(a->getOptionFlags() & DS_OPTION_REQUIRED, 0);  // toggles never

    DS_Entry *rad = entry(1);
    EXPECT_EQ(rad->getType(), 0x2u);
    EXPECT_EQ(rad->getVectorSize(), 3);
    EXPECT_EQ(str(rad->getName().getToken()), "rad");
    EXPECT_EQ(str(rad->getName().getLabel()), "Radius");
    PRM_Default *d = rad->getDefaults();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0].getFloat(), 1.0f);
    EXPECT_EQ(d[0].getString(), nullptr);
    EXPECT_EQ(d[1].getFloat(), 0.0f);  // an expression default
    EXPECT_EQ(str(d[1].getString()), "$F");
    EXPECT_EQ(d[2].getFloat(), 0.0f);  // no word: 0
    ASSERT_NE(rad->getRange(), nullptr);
    EXPECT_EQ(rad->getRange()->getMinFlags(), PRM_RANGE_UI);
    EXPECT_EQ(rad->getRange()->getMaxValue(), 10.0f);
    EXPECT_EQ(str(rad->getOptionName().buffer()), "radius");
    ASSERT_NE(rad->getChoiceList(), nullptr);
    EXPECT_EQ(rad->getChoiceList()->getType(), 0x1001);
    PRM_Name *items = rad->getMenuItems();
    EXPECT_EQ(str(items[1].getToken()), "two");
    EXPECT_EQ(str(items[1].getLabel()), "Two words");
    EXPECT_EQ(items[2].getToken(), nullptr);
    EXPECT_EQ(rad->getChoiceList()->getItems(), items);

    DS_Entry *s = entry(2);
    EXPECT_EQ(s->getType(), 0x3u);
    EXPECT_EQ(str(s->getDefaults()[0].getString()), "hello");
    EXPECT_EQ(str(s->getDefaults()[1].getString()), "");  // empty, not "0"

    DS_Entry *dir = entry(3);
    EXPECT_EQ(dir->getType(), 0x412u);
    EXPECT_EQ(dir->getVectorSize(), 3);
    EXPECT_EQ(dir->getOptionFlags(),
              DS_OPTION_DIRECTION | DS_OPTION_REQUIRED);
    EXPECT_EQ(myScript->countTemplates(), 4);
}

TEST_F(PRM_DialogScriptTest, TypeWords)
{
    struct Case { const char *word; unsigned type; int size, option; } cases[] = {
        {"integer", 0x102, 1, 0}, {"int", 0x102, 1, 0},
        {"float", 0x2, 1, 0}, {"angle", 0x1042, 1, 0},
        {"string", 0x3, 1, 0}, {"file", 0x203, 1, 0},
        {"image", 0x10203, 1, 0}, {"geometry", 0x20203, 1, 0},
        {"toggle", 0x101, 1, 0}, {"dir", 0x412, 3, DS_OPTION_DIRECTION},
        {"color", 0x32, 1, DS_OPTION_COLOR},
        {"color4", 0x2000032, 1, DS_OPTION_COLOR},
        {"object", 0x3, 1, DS_OPTION_OBJECT},
        {"render", 0x3, 1, DS_OPTION_RENDER},
        {"bogus", 0x2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(parse(std::string("{ name p parm { name x type ") + c.word +
                        " } }"),
                  1);
        EXPECT_EQ(entry(0)->getType(), c.type);
        EXPECT_EQ(entry(0)->getVectorSize(), c.size);
        EXPECT_EQ(entry(0)->getOptionFlags(), c.option);
        bool warned = messages().find("Unknown parameter type - assuming "
                                      "float") != std::string::npos;
        EXPECT_EQ(warned, std::string(c.word) == "bogus");
    }
}

// Two group pages in a row make one folder set: a switcher of size 2 whose
// defaults hold each page's entry count and label.
TEST_F(PRM_DialogScriptTest, FolderSet)
{
    ASSERT_EQ(parse("{ name top qel\n"
                    "  group { name p1 label \"Page One\"\n"
                    "          parm { name a } parm { name b } }\n"
                    "  group { name p2 parm { name c } }\n"
                    "  parm { name after }\n"
                    "  group { name lone }\n"
                    "}\n"),
              1)
        << messages();
    ASSERT_EQ(myScript->getEntryCount(), 3);
    DS_Entry *set = entry(0);
    EXPECT_EQ(set->getType(), 0x409u);
    EXPECT_EQ(set->getVectorSize(), 2);
    DS_FolderList *folders = set->getFolderList();
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->getPageCount(), 2);
    EXPECT_EQ(folders->getPage(1)->getFlags(), DS_SCRIPT_QEL);
    PRM_Default *d = folders->getDefaults();
    EXPECT_EQ(d[0].getFloat(), 2.0f);
    EXPECT_EQ(str(d[0].getString()), "Page One");
    EXPECT_EQ(d[1].getFloat(), 1.0f);
    EXPECT_EQ(str(d[1].getString()), "p2");
    EXPECT_EQ(d[2].getString(), nullptr);
    EXPECT_EQ(d[2].getFloat(), 0.0f);
    EXPECT_EQ(folders->getDefaults(), d);  // built once
    EXPECT_EQ(str(entry(1)->getName().getToken()), "after");
    EXPECT_EQ(entry(2)->getVectorSize(), 1);
    // switcher + 3 parameters, "after", switcher of the lone page.
    EXPECT_EQ(myScript->countTemplates(), 6);
}

TEST_F(PRM_DialogScriptTest, WarningsKeepTheParameter)
{
    struct Case {
        const char *parm;
        const char *warning;
        bool defaultsKept;
    } cases[] = {
        {"size 2 defaults { 1 2 3 4 }", "Too many defaults specified", true},
        {"defaults { 1 } size 3", "Warning defaults should be specified after size",
         false},
        {"defaults { 1 } type int", "Warning defaults must be specified after type",
         false},
        {"size 0", "Invalid vector size", false},
        // Departure: a size above any parameter kind's is refused like one
        // below 1, since every component costs memory in every node a
        // synth's script makes.
        {"size 100000000", "Invalid vector size", false},
        {"range { 5 5 }", "Invalid range specification", false},
        {"range { 0 1 2 3 }", "Too many range values specified", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        ASSERT_EQ(parse(std::string("{ name p\nparm { name x ") + c.parm +
                        " } }"),
                  1)
            << messages();
        EXPECT_NE(messages().find(std::string("test.dsWarning (2): ") +
                                  c.warning + "\n"),
                  std::string::npos)
            << messages();
        EXPECT_EQ(entry(0)->getDefaults() != nullptr, c.defaultsKept);
    }
    // One warning per extra default, one for all extra range values.
    parse("{ name p parm { name x defaults { 1 2 3 } range { 0 1 2 3 } } }");
    std::string m = messages();
    EXPECT_EQ(m, "test.dsWarning (1): Too many defaults specified\n"
                 "test.dsWarning (1): Too many defaults specified\n"
                 "test.dsWarning (1): Too many range values specified\n");
    EXPECT_EQ(entry(0)->getVectorSize(), 1);
    parse("{ name p parm { name x range { 5 5 } } }");
    EXPECT_EQ(entry(0)->getRange(), nullptr);
    parse("{ name p parm { name x size 100000000 } }");
    EXPECT_EQ(entry(0)->getVectorSize(), 1);
}

TEST_F(PRM_DialogScriptTest, ErrorsFailThePage)
{
    struct Case { const char *text, *message; } cases[] = {
        {"name p }", "Expecting open brace"},
        {"{ name p", "Expecting close brace for script"},
        {"{ name", "script missing name"},
        {"{ name p label", "script missing label"},
        {"{ name p default", "script missing default"},
        {"{ label only }", "script without a name"},
        {"{ name p help { words", "Expecting close brace for help"},
        {"{ name p bogus }", "script unkown identifier bogus"},
        {"{ name p parm { name x bogus } }", "DialogScript: unkown identifier bogus"},
        {"{ name p parm { label y } }", "parameter without a name"},
        {"{ name p parm { name x", "Expecting close brace for parm"},
        {"{ name p parm { name", "parm missing name"},
        {"{ name p parm { type", "parm missing type"},
        {"{ name p parm { size", "parm missing vector size"},
        {"{ name p parm { option", "parm missing option name"},
        {"{ name p parm { menu one", "Expecting open brace for menu"},
        {"{ name p parm { menu { a", "Expecting close brace for menu"},
        {"{ name p parm { menu { a A", "Expecing close brace for menu"},
        {"{ name p parm { menu { a } } }", "Unexpected close brace for menu"},
        {"{ name p parm { range {", "Expeced minimum value for range"},
        // Departure: a "}" where the maximum belongs ends the list; read as
        // the number 0 it would swallow the parm's own "}" and misparse the
        // rest of the page.
        {"{ name p parm { range { 0 } } }", "Expeced maximum value for range"},
        {"{ name p parm { range { 0 1", "Expecting close brace for range"},
        {"{ name p parm { defaults { 1", "Expecting close brace for defaults"},
        {"{ name p group { name q }", "missing closing brace on group"},
        {"{ name p group { name q parm { bogus } } }",
         "DialogScript: unkown identifier bogus"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), 0);
        EXPECT_NE(messages().find(std::string("test.dsError(1): ") +
                                  c.message + "\n"),
                  std::string::npos)
            << messages();
        EXPECT_NE(myStream->getErrorList().find(c.message),
                  std::string::npos);
    }
    // A missing "{" after "defaults" or "range" fails without a message.
    EXPECT_EQ(parse("{ name p parm { defaults 1 } }"), 0);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(parse("{ name p parm { range 1 } }"), 0);
    EXPECT_EQ(messages(), "");
}

TEST_F(PRM_DialogScriptTest, PushBackAndLines)
{
    myInput.str("a b\n\n  # comment\n\"c d\" e#f\n");
    DS_TokenStream ts(myInput, "t");
    UT_String tok;
    const char *expect[] = {"a", "b", "c d", "e"};
    ASSERT_TRUE(ts.getToken(tok));
    EXPECT_EQ(str(tok.buffer()), "a");
    ts.pushBack("again");
    ASSERT_TRUE(ts.getToken(tok));
    EXPECT_EQ(str(tok.buffer()), "again");
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(ts.getToken(tok));
        EXPECT_EQ(str(tok.buffer()), expect[i]);
    }
    EXPECT_EQ(ts.getLineCount(), 4);
    EXPECT_EQ(ts.getToken(tok), 0);
    EXPECT_EQ(str(tok.buffer()), "");
}

// Includes: read in place, found directly or below "config/Scripts"; the
// line counter runs on across files; a missing include is skipped; only a
// line of exactly two words is an include.
TEST_F(PRM_DialogScriptTest, Includes)
{
    kvtest::ScratchDir dir;
    std::string parms = dir.file("parms.ds");
    ASSERT_TRUE(kvtest::writeFile(parms, "parm { name inc }\n"
                                         "include $KV_DS_MISSING/none.ds\n"
                                         "parm { name bad x }\n"));
    UTsetEnv("KV_DS_DIR", dir.path().c_str());
    EXPECT_EQ(parse("{ name p\n"
                    "include $KV_DS_DIR/parms.ds\n"
                    "}\n"),
              0);
    // Line 1 and 2 of the outer file, then lines 3 to 5 of the include.
    EXPECT_EQ(messages(),
              "test.dsError(5): DialogScript: unkown identifier x\n");
    ASSERT_TRUE(kvtest::writeFile(parms, "parm { name inc }\n"));
    ASSERT_EQ(parse("{ name p\n"
                    "include $KV_DS_DIR/parms.ds\n"
                    "parm { name own }\n"
                    "}\n"),
              1);
    ASSERT_EQ(myScript->getEntryCount(), 2);
    EXPECT_EQ(str(entry(0)->getName().getToken()), "inc");

    // "include" alone or with two names is an ordinary line.
    EXPECT_EQ(parse("{ name p\ninclude a b\n}\n"), 0);
    EXPECT_NE(messages().find("script unkown identifier include"),
              std::string::npos);

    // Devices and pipes are never read (they could block or never end).
    EXPECT_EQ(parse("{ name p\ninclude /dev/zero\n}\n"), 1);
    EXPECT_EQ(messages(), "");

    // The fallback below config/Scripts on the search path.
    kvtest::ScratchDir root;
    std::filesystem::create_directories(root.file("config/Scripts"));
    ASSERT_TRUE(kvtest::writeFile(root.file("config/Scripts/sub.ds"),
                                  "parm { name sub }\n"));
    UTsetEnv("KELVO_PATH", root.path().c_str());
    ASSERT_EQ(parse("{ name p\ninclude sub.ds\n}\n"), 1) << messages();
    EXPECT_EQ(str(entry(0)->getName().getToken()), "sub");
    UTunsetEnv("KELVO_PATH");
}

// A synth's include names expand without the user's environment: its
// "${KV_DS_SECRET}inc.ds" names "inc.ds", whatever the variable holds,
// while the user's own script reads the variable.
TEST_F(PRM_DialogScriptTest, SynthIncludesSeeNoEnvironment)
{
    kvtest::ScratchDir dir, scratch;
    const std::string tag = "kv_ds_env_" + std::to_string(long(getpid()));
    VFS_Archive writer;
    const std::string plain = "parm { name plain }\n";
    const std::string leaked = "parm { name leaked }\n";
    writer.addEntry((tag + "inc.ds").c_str(), 8, plain.data(), int(plain.size()));
    writer.addEntry(("hunter2" + tag + "inc.ds").c_str(), 8, leaked.data(),
                    int(leaked.size()));
    const std::string archive = dir.file("synth.kvs");
    UT_String written;
    ASSERT_EQ(0, writer.write(archive.c_str(), &written));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(archive.c_str()));
    UTsetEnv("KV_DS_SECRET", "hunter2");
    struct Case
    {
        bool synth;
        const char *entry;
    };
    const Case cases[] = {{false, "leaked"}, {true, "plain"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.synth ? "synth" : "trusted");
        myInput.str("{ name p\ninclude ${KV_DS_SECRET}" + tag + "inc.ds\n}\n");
        myInput.clear();
        myMessages.str("");
        myStream.reset(new DS_TokenStream(myInput, "test.ds"));
        myStream->setMessageStream(&myMessages);
        if (c.synth)
            myStream->setAccess(VFS_Access::synth(scratch.path()));
        myScript.reset(new DS_Script());
        ASSERT_EQ(myScript->parse(*myStream), 1) << messages();
        ASSERT_EQ(myScript->getEntryCount(), 1);
        EXPECT_EQ(str(entry(0)->getName().getToken()), c.entry);
    }
    UTunsetEnv("KV_DS_SECRET");
    vfsGetArchive(1)->clearAux();
}

// A synth's script is what its archive holds under the name: the player
// looks at no disk path of that name first, so a folder of the same name
// where the player runs neither shows the synth that it is there nor hides
// the synth's own script.
TEST_F(PRM_DialogScriptTest, SynthScriptsAreNotLookedForOnDisk)
{
    kvtest::ScratchDir dir, scratch;
    const std::string name = "kv_ds_member_" + std::to_string(long(getpid())) + ".ds";
    VFS_Archive writer;
    const std::string body = "parm { name member }\n";
    writer.addEntry(name.c_str(), 8, body.data(), int(body.size()));
    const std::string archive = dir.file("synth.kvs");
    UT_String written;
    ASSERT_EQ(0, writer.write(archive.c_str(), &written));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(archive.c_str()));
    const std::filesystem::path folder = std::filesystem::current_path() / name;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    VFS_Entry *entry = nullptr;
    std::istream *is = DSopenScriptFile(name.c_str(), &entry, VFS_Access::synth(scratch.path()));
    std::string read;
    if (is)
        read.assign(std::istreambuf_iterator<char>(*is), std::istreambuf_iterator<char>());
    if (is)
        DScloseScriptFile(is, entry);
    std::filesystem::remove(folder);
    vfsGetArchive(1)->clearAux();
    ASSERT_NE(nullptr, is);
    EXPECT_EQ(body, read);
}

// A script that includes itself, directly or through another file, gives
// a clear error instead of reading for ever; long chains of distinct files
// stop at the depth limit.
TEST_F(PRM_DialogScriptTest, IncludeCyclesAndDepth)
{
    kvtest::ScratchDir dir;
    UTsetEnv("KV_DS_DIR", dir.path().c_str());
    std::string self = dir.file("self.ds");
    ASSERT_TRUE(kvtest::writeFile(self, "include $KV_DS_DIR/self.ds\n"
                                        "parm { name once }\n"));
    ASSERT_EQ(parse("{ name p\ninclude $KV_DS_DIR/self.ds\n}\n"), 1);
    EXPECT_EQ(myScript->getEntryCount(), 1);
    EXPECT_EQ(messages(), "test.dsError(3): Include file includes itself: '" +
                              self + "'\n");

    ASSERT_TRUE(kvtest::writeFile(dir.file("a.ds"), "include $KV_DS_DIR/b.ds\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("b.ds"), "include $KV_DS_DIR/a.ds\n"));
    ASSERT_EQ(parse("{ name p\ninclude $KV_DS_DIR/a.ds\n}\n"), 1);
    EXPECT_NE(messages().find("includes itself"), std::string::npos);

    // A chain of 40 distinct files: 32 are read, the 33rd is refused. Every
    // level holds its file open, so a chain without bound would run out of
    // file handles.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(kvtest::writeFile(
            dir.file("c" + std::to_string(i) + ".ds"),
            "parm { name p" + std::to_string(i) + " }\ninclude $KV_DS_DIR/c" +
                std::to_string(i + 1) + ".ds\n"));
    ASSERT_EQ(parse("{ name p\ninclude $KV_DS_DIR/c0.ds\n}\n"), 1);
    EXPECT_EQ(myScript->getEntryCount(), DS_MAX_INCLUDE_DEPTH);
    EXPECT_NE(messages().find("Include file nesting too deep for '" +
                              dir.file("c32.ds") + "'"),
              std::string::npos)
        << messages();
}

// Files that each include the next twice would open 2^n files; the total
// number of includes one script opens is bounded.
TEST_F(PRM_DialogScriptTest, IncludeFanOutIsBounded)
{
    kvtest::ScratchDir dir;
    UTsetEnv("KV_DS_DIR", dir.path().c_str());
    for (int i = 0; i < 20; ++i) {
        std::string next = "include $KV_DS_DIR/f" + std::to_string(i + 1) +
                           ".ds\n";
        ASSERT_TRUE(kvtest::writeFile(dir.file("f" + std::to_string(i) + ".ds"),
                                      next + next));
    }
    ASSERT_EQ(parse("{ name p\ninclude $KV_DS_DIR/f0.ds\n}\n"), 1);
    EXPECT_NE(messages().find("Too many include files at '"),
              std::string::npos);
}

// Each folder level is parsed by a nested call: folders nested without
// bound would overrun the stack, so past the depth the parse fails.
TEST_F(PRM_DialogScriptTest, FolderNestingIsBounded)
{
    std::string text = "{ name p\n";
    for (int i = 0; i < 200; ++i)
        text += "group { name g\n";
    EXPECT_EQ(parse(text), 0);
    EXPECT_NE(messages().find("Folders nested too deeply"), std::string::npos);
    text = "{ name p ";
    for (int i = 0; i < DS_MAX_FOLDER_DEPTH; ++i)
        text += "group { name g ";
    for (int i = 0; i < DS_MAX_FOLDER_DEPTH; ++i)
        text += "} ";
    EXPECT_EQ(parse(text + "}"), 1) << messages();
}
