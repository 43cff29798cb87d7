// Scripts: sources read with cmdread, their local variables, error
// prefixes, nesting, loops and reads inside them, and scripts kept in the
// mounted synth archive.
#include "tests/cmd/CmdTestFixture.h"

#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"

namespace {

class CMD_SourceTest : public CmdTestFixture {
public:
    // Writes a script into the scratch folder and returns its path.
    std::string script(const std::string &name, const std::string &text)
    {
        std::string path = myFiles.file(name);
        EXPECT_TRUE(kvtest::writeFile(path, text));
        return path;
    }
    kvtest::ScratchDir myFiles;
};

TEST_F(CMD_SourceTest, ScriptsRunWithPrefixedErrors)
{
    struct Case {
        const char *name;
        const char *text;
        const char *args;
        const char *out;
        const char *err;  // "@" stands for the script's path
    } cases[] = {
        {"plain", "echo a\necho b\n", "", "a\nb\n", ""},
        {"error prefix", "echo a\nelse\necho b\n", "", "a\nb\n",
         "@ (2): Syntax Error:  else without matching if\n"},
        {"unknown command ends the script", "echo a\nbogus_cmd_x\necho b\n",
         "", "a\n", "Unknown command: bogus_cmd_x\n\r"},
        {"arguments", "echo $argc $arg0 $arg1 $arg2\n", " a b", "3 @ a b\n",
         ""},
        {"shift", "shift\necho $argc $arg0 $arg1\n", " a b", "2 a b\n", ""},
        {"exit", "echo a\nexit\necho b\n", "", "a\n", ""},
        {"loop", "foreach i ( 1 2 )\necho $i\nend\necho done\n", "",
         "1\n2\ndone\n", ""},
        {"unfinished loop", "foreach i ( 1 2 )\necho $i\n", "", "",
         "Invalid loop nesting in @\n"},
        {"locals stay in the script", "set inner = 1\n", "", "", ""},
        {"last line without newline", "echo a\necho b", "", "a\nb\n", ""},
        {"long line ends the script",
         nullptr, "", "a\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text ? c.text
                                  : "echo a\necho " + std::string(8190, 'x') +
                                        "\necho b\n";
        std::string path = script("s.cmd", text);
        run("cmdread " + path + c.args);
        auto subst = [&](std::string s) {
            for (size_t p; (p = s.find('@')) != std::string::npos;)
                s.replace(p, 1, path);
            return s;
        };
        EXPECT_EQ(subst(c.out), out());
        EXPECT_EQ(subst(c.err), err());
        EXPECT_EQ(1, mgr().getSourceCount());
    }
    run("set inner");
    EXPECT_EQ("inner\tundefined \n", out());
}

TEST_F(CMD_SourceTest, NestedScriptsAndCantOpen)
{
    std::string b = script("b.cmd", "echo b $arg1\n");
    std::string a = script("a.cmd", "echo a1\ncmdread " + b + " x\necho a2\n");
    run("cmdread " + a);
    EXPECT_EQ("a1\nb x\na2\n", out());
    run("cmdread /no/such/file.cmd\ncmdread -q /no/such/file.cmd\ncmdread");
    EXPECT_EQ("Can't open /no/such/file.cmd\n", err());
}

TEST_F(CMD_SourceTest, AFileNameRunsAsAScript)
{
    std::string s = script("word.cmd", "echo ran $arg1\n");
    run(s + " z");
    EXPECT_EQ("ran z\n", out());
}

TEST_F(CMD_SourceTest, ReadInsideAScriptTakesTheNextTerminalLine)
{
    std::string s = script("r.cmd", "read v\necho got $v\n");
    EXPECT_STREQ("v", mgr().execute(("cmdread " + s).c_str()));
    EXPECT_EQ("", out());
    EXPECT_STREQ("", mgr().execute("hello there"));
    EXPECT_EQ("got hello there\n", out());
}

// A script that reads itself would open sources (files and streams) without
// end: past the nesting depth the open fails with an error, the rest runs.
TEST_F(CMD_SourceTest, SelfReadingDiskScriptIsBounded)
{
    std::string path = myFiles.file("self.cmd");
    script("self.cmd", "cmdread " + path + "\n");
    run("cmdread " + path + "\necho after");
    EXPECT_EQ("after\n", out());
    EXPECT_NE(std::string::npos, err().find("scripts nested too deeply"));
    EXPECT_EQ(1, mgr().getSourceCount());
}

TEST_F(CMD_SourceTest, RecursiveAliasThroughExecuteEnds)
{
    run("alias rec 'echo `execute(\"rec\")`'\nrec\necho after");
    std::string o = out();
    EXPECT_NE(std::string::npos, o.find("after\n"));
    err();
}

// Mounts a synth archive holding two scripts for the rest of the test.
struct MountedSynth {
    explicit MountedSynth(CMD_SourceTest &t)
    {
        VFS_Archive writer;
        writer.addEntry("hello.cmd", VFS_TYPE_DATA, "echo from archive $arg1\n", -1);
        writer.addEntry("again.cmd", VFS_TYPE_DATA,
                        "echo start\ncmdread again.cmd x y\necho $argc\n", -1);
        std::string file = t.myFiles.file("synth.kvs");
        EXPECT_EQ(0, writer.write(file.c_str(), nullptr));
        EXPECT_EQ(VFS_LOAD_OK, vfsGetArchive(0)->mountAux(file.c_str()));
    }
    ~MountedSynth() { vfsGetArchive(0)->clearAux(); }
};

TEST_F(CMD_SourceTest, ScriptReadingItsOwnMemberContinues)
{
    MountedSynth synth(*this);
    run("cmdread again.cmd");
    EXPECT_EQ("start\n3\n", out());
    EXPECT_EQ("", err());
}

TEST_F(CMD_SourceTest, SynthReadsOnlyItsArchive)
{
    MountedSynth synth(*this);
    std::string disk = script("disk.cmd", "echo disk\n");
    mgr().setTrustLevel(CMD_SYNTH);
    run("cmdread hello.cmd q\ncmdread " + disk);
    EXPECT_EQ("from archive q\n", out());
    EXPECT_EQ("Can't open " + disk + "\n", err());
    mgr().setTrustLevel(CMD_TRUSTED);
    run("cmdread " + disk);
    EXPECT_EQ("disk\n", out());
}

// A word that names no command but names a script the content may read
// runs that script: for a synth, a member of its archive; a file on disk
// stays an unknown command.
TEST_F(CMD_SourceTest, SynthRunsItsMemberByName)
{
    MountedSynth synth(*this);
    std::string disk = script("disk.cmd", "echo disk\n");
    mgr().setTrustLevel(CMD_SYNTH);
    run("hello.cmd q\necho after");
    EXPECT_EQ("from archive q\nafter\n", out());
    EXPECT_EQ("", err());
    run(disk);
    EXPECT_EQ("", out());
    EXPECT_EQ("Unknown command: " + disk + "\n\r", err());
}

} // namespace
