// The project director: managers, file names, backups and kvnread.
#include "tests/op/OpTestFamily.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/support/KvWiredTree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_CommandsB.h"
#include "op/OP_Director.h"
#include "op/ROP_Node.h"
#include "cop/COP_Network.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"

using namespace optest;

namespace {
// The tiny test family, added to the objects manager's table (which start-up
// filled) and made its default type.
void installTestFamily(OP_OperatorTable *table)
{
    table->setDefaultOperator("const");
    if (table->getOperatorType("const"))
        return;
    kvtest::addTestType(table, new OP_OperatorType("const", "Constant", makeTestNode,
                                                   constTemplates(), 0, 0,
                                                   testVariables()));
    kvtest::addTestType(table, new OP_OperatorType("add", "Add", makeTestNode,
                                                   constTemplates(), 1, 9999,
                                                   testVariables()));
}
} // namespace

class OP_DirectorTest : public kvtest::WiredTree {
public:
    void addTestFamilies() override
    {
        installTestFamily(OP_NetworkManager::installFamily(OP_MANAGER_OBJECTS));
    }
};

TEST_F(OP_DirectorTest, ManagersAndAlternativeNames)
{
    struct Case {
        const char *name;
        OP_ManagerKind kind;
    } cases[] = {{"obj", OP_MANAGER_OBJECTS}, {"objects", OP_MANAGER_OBJECTS},
                 {"o", OP_MANAGER_OBJECTS},   {"qix", OP_MANAGER_COMP},
                 {"render", OP_MANAGER_OUTPUT}, {"dr", OP_MANAGER_OUTPUT},
                 {"driver", OP_MANAGER_OUTPUT}, {"chnet", OP_MANAGER_CHANNELS}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(director->findChild(k.name), director->getManager(k.kind));
        // The id form answers the manager's unique id.
        int id = -1;
        EXPECT_EQ(director->findChildHinted(k.name, &id),
                  director->getManager(k.kind));
        EXPECT_EQ(id, director->getManager(k.kind)->getUniqueId());
    }
    int none = 7;
    EXPECT_EQ(director->findChildHinted("nosuchmanager", &none), nullptr);
    EXPECT_EQ(none, -1);
    EXPECT_STREQ(director->getManager(OP_MANAGER_OBJECTS)->getChildLabel(),
                 "OBJ");
    EXPECT_FLOAT_EQ(director->getManager(OP_MANAGER_OBJECTS)->getX(), 5.0f);
    EXPECT_NE(director->getManager(OP_MANAGER_OBJECTS)->createNode("const"),
              nullptr);
    EXPECT_STREQ(director->getFileName().buffer(), "untitled.kvn");
}

TEST_F(OP_DirectorTest, NextSaveNames)
{
    struct Case {
        const char *name, *next;
    } cases[] = {{"project.4.kvn", "project.5.kvn"},
                 {"project.kvn", "project.1.kvn"},
                 {"project", "project.1"},
                 {"project.009.kvn", "project.10.kvn"},
                 {"scene4.kvn", "scene.5.kvn"},
                 {"project.99999999999999999999.kvn",
                  "project.100000000000000000000.kvn"},
                 {"dir.v/project", "dir.v/project"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        director->setFileName(k.name);
        director->nextSaveName();
        EXPECT_STREQ(director->getFileName().buffer(), k.next);
    }
}

// The backup of a numbered project goes to a name of its own: written over
// the unnumbered name, it would destroy a file the user keeps there.
TEST_F(OP_DirectorTest, BackupNeverOverwritesAUsersFile)
{
    kvtest::ScratchDir dir;
    std::string numbered = dir.file("scene4.kvn");
    std::string plain = dir.file("scene.kvn");
    std::ofstream(numbered) << "numbered";
    std::ofstream(plain) << "user's own";
    director->setFileName(numbered.c_str());
    UT_String backup;
    EXPECT_EQ(director->backupBeforeSave(&backup), 1);
    std::ifstream p(plain);
    std::string kept((std::istreambuf_iterator<char>(p)), {});
    EXPECT_EQ(kept, "user's own");
    std::ifstream b(backup.buffer());
    std::string copied((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(copied, "numbered");
    director->setFileName(plain.c_str());
    EXPECT_EQ(director->backupBeforeSave(), 1);  // no number: nothing to do
}

TEST_F(OP_DirectorTest, KvnreadLoadsAndMerges)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("p.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << writeArchive({{".variables", "set -g KVP = 1\n"},
                           {"obj/geo1.init", "type = const\n"},
                           {"obj/geo1.def", "flags = display on\nend\n"}});
    }
    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute(("kvnread " + path).c_str(), 0, &out, &err, 1);
    EXPECT_NE(director->findNode("/obj/geo1"), nullptr);
    EXPECT_EQ(director->getFileName().buffer(), path);
    cmd->execute(("kvnread -c " + path).c_str(), 0, &out, &err, 1);
    EXPECT_NE(out.str().find("The following objects would collide:\n  /obj/geo1\n"),
              std::string::npos);
    director->setFileName("keep.kvn");
    cmd->execute(("kvnread -M " + path).c_str(), 0, &out, &err, 1);
    EXPECT_NE(director->findNode("/obj/geo2"), nullptr);
    EXPECT_STREQ(director->getFileName().buffer(), "keep.kvn");
    std::ostringstream e2;
    cmd->execute("kvnread", 0, &out, &e2, 1);
    EXPECT_NE(e2.str().find("Invalid usage"), std::string::npos);
}

// The objects of /obj each keep their own display flags. A project's
// objects keep the display flags they were saved with, whatever their
// order: an object saved hidden before any displayed one was once shown
// by the network choosing a display child at its load.
TEST_F(OP_DirectorTest, LoadedObjectsKeepTheirSavedDisplayFlags)
{
    struct Case {
        const char *flags[3];
        int display[3];
    } cases[] = {
        {{"display off", "display on", "display on"}, {0, 1, 1}},
        {{"display on render on", "display on", "display off"}, {1, 1, 0}},
        {{"display off", "display off", "render on"}, {0, 0, 0}},
    };
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    const char *names[3] = {"a", "b", "c"};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.flags[0]) + ", " + k.flags[1] + ", " + k.flags[2]);
        objects->destroyAllChildren();
        std::vector<std::pair<std::string, std::string>> members;
        for (int i = 0; i < 3; i++) {
            members.push_back({std::string("obj/") + names[i] + ".init", "type = const\n"});
            members.push_back({std::string("obj/") + names[i] + ".def",
                               std::string("flags = ") + k.flags[i] + "\nend\n"});
        }
        std::istringstream in(writeArchive(members));
        EXPECT_LT(director->loadNetwork(in, 0, 0, nullptr, 0), UT_SEVERITY_ERROR);
        for (int i = 0; i < 3; i++) {
            OP_Node *o = objects->findChild(names[i]);
            ASSERT_NE(o, nullptr) << names[i];
            EXPECT_EQ(o->getDisplay(), k.display[i]) << names[i];
        }
    }
}

// Made through the network or the console, a new object is displayed when
// no object is; raising one object's display flag lowers no other's;
// removing an object raises no other's.
TEST_F(OP_DirectorTest, ObjectDisplayFlagsOnTheCreateAndRemovePaths)
{
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    OP_Node *a = objects->createNode("const", "a");
    OP_Node *b = objects->createNode("const", "b");
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->getDisplay());
    EXPECT_FALSE(b->getDisplay());
    b->setDisplay(1);
    EXPECT_TRUE(a->getDisplay());
    a->setDisplay(0);
    b->setDisplay(0);
    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute("opcf /obj", 0, &out, &err, 1);
    cmd->execute("opadd -n const c", 0, &out, &err, 1);
    OP_Node *c = objects->findChild("c");
    ASSERT_NE(c, nullptr) << err.str();
    EXPECT_TRUE(c->getDisplay());
    EXPECT_FALSE(a->getDisplay() || b->getDisplay());
    EXPECT_EQ(objects->getDisplayChild(), c);
    objects->destroyNode(c);
    EXPECT_FALSE(a->getDisplay() || b->getDisplay());
    EXPECT_EQ(objects->getDisplayChild(), nullptr);
}

// kvnread -m merges only the members its pattern names and, merging, keeps
// the project's name; the project's own nodes stay.
TEST_F(OP_DirectorTest, KvnreadWithAPatternMergesOnlyTheNamedNodes)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("parts.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << writeArchive({{"obj/geo1.init", "type = const\n"},
                           {"obj/geo1.def", "flags = display on\nend\n"},
                           {"obj/box1.init", "type = const\n"},
                           {"obj/box1.def", "flags = display on\nend\n"}});
    }
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    ASSERT_NE(objects->createNode("const", "mine"), nullptr);
    director->setFileName("keep.kvn");
    CMD_Manager *cmd = director->getCommandManager();
    std::ostringstream out, err;
    cmd->execute(("kvnread -m obj/box1* " + path).c_str(), 0, &out, &err, 1);
    EXPECT_NE(director->findNode("/obj/box1"), nullptr) << err.str();
    EXPECT_EQ(director->findNode("/obj/geo1"), nullptr);
    EXPECT_NE(director->findNode("/obj/mine"), nullptr);
    EXPECT_STREQ(director->getFileName().buffer(), "keep.kvn");
}

// A load that ends in an error leaves the file it read as the project's
// name (the old project is gone); a merge that fails does the same.
TEST_F(OP_DirectorTest, KvnreadThatFailsNamesTheFileItRead)
{
    kvtest::ScratchDir dir;
    std::string bad = dir.file("bad.kvn");
    ASSERT_TRUE(kvtest::writeFile(bad, "this is not an archive of a project"));
    CMD_Manager *cmd = director->getCommandManager();
    for (const char *options : {"", "-M "}) {
        SCOPED_TRACE(options);
        director->setFileName("keep.kvn");
        std::ostringstream out, err;
        cmd->execute(("kvnread " + std::string(options) + bad).c_str(), 0, &out,
                     &err, 1);
        ASSERT_GE(director->getErrorManager().getSeverity(), UT_SEVERITY_ERROR)
            << err.str();
        EXPECT_EQ(director->getFileName().buffer(), bad);
    }
}

// At synth trust kvnread reads only the synth's own members: a project on
// disk is refused before anything changes (no nodes, the file name and the
// process environment as they were), while a member project loads.
TEST_F(OP_DirectorTest, KvnreadAtSynthTrustReadsOnlySynthMembers)
{
    kvtest::ScratchDir dir;
    const std::string project =
        writeArchive({{"obj/geo1.init", "type = const\n"},
                      {"obj/geo1.def", "flags = display on\nend\n"}});
    std::string disk = dir.file("disk.kvn");
    ASSERT_TRUE(kvtest::writeFile(disk, project));
    {
        VFS_Archive writer;
        writer.addEntry("member.kvn", VFS_TYPE_DATA, project.data(),
                        int(project.size()));
        UT_String messages;
        ASSERT_EQ(0, writer.write(dir.file("synth.kvs").c_str(), &messages));
    }
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(dir.file("synth.kvs").c_str()));

    CMD_Manager *cmd = director->getCommandManager();
    director->setFileName("keep.kvn");
    const char *kelvo = std::getenv("KELVO");
    const std::string kelvoBefore = kelvo ? kelvo : "(unset)";
    cmd->setTrustLevel(CMD_SYNTH);
    for (const std::string &name : {disk, std::string("/etc/hostname")}) {
        SCOPED_TRACE(name);
        std::ostringstream out, err;
        cmd->execute(("kvnread " + name).c_str(), 0, &out, &err, 1);
        EXPECT_NE(err.str().find("a synth reads only its own files"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(director->findNode("/obj/geo1"), nullptr);
        EXPECT_STREQ(director->getFileName().buffer(), "keep.kvn");
        kelvo = std::getenv("KELVO");
        EXPECT_EQ(kelvoBefore, kelvo ? kelvo : "(unset)");
    }
    std::ostringstream out, err;
    cmd->execute("kvnread member.kvn", 0, &out, &err, 1);
    EXPECT_NE(director->findNode("/obj/geo1"), nullptr) << err.str();
    cmd->setTrustLevel(CMD_TRUSTED);
    vfsGetArchive(1)->clearAux();
}

namespace {
// A channel operator that carries the flag "a" and reports it to its
// network like the channel family does.
class FlagNode : public TestNode {
public:
    using TestNode::TestNode;
    int setFlag(char letter, int value) override
    {
        if (letter != 'a')
            return TestNode::setFlag(letter, value);
        int old = a;
        a = value != 0;
        if (old != a)
            opChanged(OP_FLAG_CHANGED, 0);
        return old;
    }
    int getFlag(char letter) const override
    {
        return letter == 'a' ? a : TestNode::getFlag(letter);
    }
    int a = 0;
};
OP_Node *makeFlagNode(OP_Network *net, const char *name, OP_OperatorType *t)
{
    return new FlagNode(net, name, t);
}
} // namespace

namespace {
int theDriverInstalls = 0;
void installTestDrivers(OP_OperatorTable *table)
{
    ++theDriverInstalls;
    kvtest::addTestType(table, new OP_OperatorType("testdriver", "Test driver",
                                                   makeTestNode, constTemplates(), 0, 0));
}
} // namespace

TEST_F(OP_DirectorTest, EachFamilyFillsItsTableOnceAtStartUp)
{
    // Start-up left the output drivers' table empty (their installer is
    // inert), and open for a family installed later.
    OP_OperatorTable *drivers = OPfindOperatorTable("Driver");
    ASSERT_NE(drivers, nullptr);
    EXPECT_FALSE(drivers->isFamilyInstalled());
    EXPECT_EQ(drivers->getTypeCount(), 0);
    OPsetFamilyInstaller(OP_MANAGER_OUTPUT, installTestDrivers);
    OPinstallFamilyTables();
    OPinstallFamilyTables();
    EXPECT_EQ(theDriverInstalls, 1);
    EXPECT_TRUE(drivers->isFamilyInstalled());
    EXPECT_EQ(drivers->getTypeCount(), 1);
    // A project made afterwards uses the filled table and fills nothing.
    OP_Director second("second");
    EXPECT_EQ(theDriverInstalls, 1);
    EXPECT_EQ(second.getManager(OP_MANAGER_OUTPUT)->getChildOperatorTable(), drivers);
    EXPECT_NE(second.getManager(OP_MANAGER_OUTPUT)->createNode("testdriver"), nullptr);
}

TEST_F(OP_DirectorTest, ContainerNetworks)
{
    OP_NetworkManager *comp = director->getManager(OP_MANAGER_COMP);
    OP_NetworkManager *ch = director->getManager(OP_MANAGER_CHANNELS);
    auto *q = dynamic_cast<COP_Network *>(comp->createNode("comp", "comp1"));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->getChildLabel(), "COP");
    EXPECT_EQ(q->getChildOperatorTable(), OPgetOperatorTable("Cop"));
    EXPECT_STREQ(q->viewSetting(), "Off");
    EXPECT_FLOAT_EQ(q->viewResolution(), -1.0f);
    EXPECT_EQ(q->getDefaultCacheSize(), 1);
    q->setDefaultCacheSize(5);
    q->setDefaultCacheSize(-2);  // ignored
    EXPECT_EQ(q->getDefaultCacheSize(), 5);
    EventLog log;
    q->getInterests().addInterest(&log, EventLog::callback);
    q->setModified(0);
    q->changeViewSetting("Off");  // unchanged: nothing
    q->changeViewSetting("On");
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_UI_CHANGED});
    EXPECT_TRUE(q->isModified());
    // Stored view settings, text and binary.
    std::istringstream text("viewsetting On2 viewres 0.5 end\n");
    EXPECT_LT(q->loadEntry(text, 0, "def", -1, "comp/comp1.def"), 3);
    EXPECT_STREQ(q->viewSetting(), "On2");
    EXPECT_FLOAT_EQ(q->viewResolution(), 0.5f);
    // The binary form: packets of the network's class (id 14), 1 the
    // setting as a length-prefixed string, 2 the resolution as a
    // big-endian float (0.25 is 3e 80 00 00).
    const unsigned char packets[] = {
        0, 0, 0, 13, 0, 14, 0, 1, 0, 3, 'O', 'n', '3',
        0, 0, 0, 12, 0, 14, 0, 2, 0x3e, 0x80, 0, 0};
    std::istringstream binary(
        std::string(reinterpret_cast<const char *>(packets), sizeof packets));
    EXPECT_LT(q->loadEntry(binary, 1, "bdef", sizeof packets, "comp/comp1.bdef"), 2);
    EXPECT_STREQ(q->viewSetting(), "On3");
    EXPECT_FLOAT_EQ(q->viewResolution(), 0.25f);
    // Cooking a container keeps no data and reports its errors.
    OP_Context ctx(0.0f);
    EXPECT_EQ(q->cook(ctx), 1);

    auto *c = dynamic_cast<CHOPNET_Node *>(ch->createNode("ch", "ch1"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getChildLabel(), "CHOP");
    static OP_OperatorType flagType("flagop", "Flag", makeFlagNode,
                                    constTemplates(), 0, 0);
    auto *f1 = static_cast<FlagNode *>(makeFlagNode(c, "f1", &flagType));
    c->addNode(f1);
    auto *f2 = static_cast<FlagNode *>(makeFlagNode(c, "f2", &flagType));
    c->addNode(f2);
    EXPECT_EQ(c->getDisplayChild(), nullptr);
    EXPECT_FALSE(f1->getDisplay() || f2->getDisplay());
    f1->setFlag('a', 1);
    EXPECT_EQ(c->getHeldChild(), f1);
    f2->setFlag('a', 1);  // the second holder clears the first
    EXPECT_EQ(c->getHeldChild(), f2);
    EXPECT_EQ(f1->a, 0);
    f2->setFlag('a', 0);
    EXPECT_EQ(c->getHeldChild(), nullptr);
    f1->setFlag('a', 1);
    c->destroyNode(f1);
    EXPECT_EQ(c->getHeldChild(), nullptr);
}

namespace {
// An output driver with nothing of its own.
class TestDriver : public ROP_Node {
public:
    using ROP_Node::ROP_Node;
};
} // namespace

// Each container's stored data entry (named by its save extension, text
// and binary) is the container's own: a project holding one loads it
// without the unknown-extension warning, while a foreign extension still
// warns.
TEST_F(OP_DirectorTest, ContainerDataEntriesAreTheirOwn)
{
    OP_NetworkManager *comp = director->getManager(OP_MANAGER_COMP);
    OP_NetworkManager *ch = director->getManager(OP_MANAGER_CHANNELS);
    OP_NetworkManager *out = director->getManager(OP_MANAGER_OUTPUT);
    OP_Node *q = comp->createNode("comp", "comp1");
    OP_Node *c = ch->createNode("ch", "ch1");
    static OP_OperatorType driverType("testrop", "Test driver", makeTestNode,
                                      constTemplates(), 0, 0);
    auto *rop = new TestDriver(out, "rop1", &driverType);
    out->addNode(rop);
    ASSERT_TRUE(q && c);
    struct Case {
        OP_Node *node;
        const char *entry;
        bool known;
    } cases[] = {{q, "qix", true},       {q, "bqix", true},
                 {c, "chnet", true},     {c, "bchnet", true},
                 {rop, "rop", true},     {rop, "brop", true},
                 {comp, "man", true},    {comp, "bman", true},
                 {director.get(), "kvn", true}, {director.get(), "bkvn", true},
                 {q, "chnet", false},    {c, "qix", false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.node->getName().buffer()) + "." + k.entry);
        k.node->getErrorManager().clearErrors();
        std::istringstream body("");
        const int sev = k.node->loadEntry(body, k.entry[0] == 'b', k.entry, 0, k.entry);
        if (k.known)
            EXPECT_EQ(sev, UT_SEVERITY_NONE);
        else
            EXPECT_EQ(sev, UT_SEVERITY_WARNING);
    }

    // Through kvnread: the archive's members of the containers load clean.
    kvtest::ScratchDir dir;
    std::string path = dir.file("nets.kvn");
    {
        std::ofstream f(path, std::ios::binary);
        f << writeArchive({{"comp/comp2.init", "type = comp\n"},
                           {"comp/comp2.qix", ""},
                           {"ch/ch2.init", "type = ch\n"},
                           {"ch/ch2.chnet", ""},
                           {"obj.man", ""}});
    }
    std::ostringstream o, err;
    director->getCommandManager()->execute(("kvnread " + path).c_str(), 0, &o, &err, 1);
    EXPECT_NE(director->findNode("/comp/comp2"), nullptr) << err.str();
    EXPECT_NE(director->findNode("/ch/ch2"), nullptr) << err.str();
    EXPECT_EQ(err.str().find("unrecognised extension"), std::string::npos) << err.str();
}

TEST_F(OP_DirectorTest, ProjectInfoCommands)
{
    CMD_Manager *cmd = director->getCommandManager();
    // A type that came from a library names it as its source.
    struct LibraryType : OP_OperatorType {
        LibraryType()
            : OP_OperatorType("alpha", "Alpha", makeTestNode, constTemplates(), 0, 0)
        {
            setSourceName("libzeta.so");
        }
    };
    static OP_OperatorType *dso = new LibraryType;
    OP_OperatorTable *object = OPgetOperatorTable("Object");
    object->addOperator(dso);
    std::ostringstream out, err;
    cmd->execute("dsoinfo -o", 0, &out, &err, 1);
    // Only types from a library are listed; the internal ones are not.
    EXPECT_EQ(out.str(), ">> Objects\n         alpha libzeta.so\n");
    std::ostringstream all;
    cmd->execute("dsoinfo", 0, &all, &err, 1);
    for (const char *title : {"\n>> Commands\n", "\n>> Image Formats\n",
                              "\n>> QEL PlugIn Instructions\n"})
        EXPECT_NE(all.str().find(title), std::string::npos) << title;

    // QEL instructions and image formats come from the modules that own
    // them.
    OP_ProjectInfoHooks hooks;
    hooks.qelInstructions = [](std::vector<OP_QelInstructionInfo> &v) {
        // blend@F&FV: writes its second argument; tick@: no arguments.
        OP_QelInstructionInfo i;
        i.name = "blend@FFV";
        i.argTypes = {1, 1, 2};
        i.argWritten = {false, true, false};
        i.source = "libblend.so";
        i.contextFlags = 0x800 | 0x100;
        v.push_back(i);
        OP_QelInstructionInfo t;
        t.name = "tick@";
        t.source = "libtick.so";
        t.contextFlags = 0x200 | 0x400;
        v.push_back(t);
    };
    hooks.imageFormats = [](std::vector<std::pair<std::string, std::string>>
                                &v) {
        v.push_back({"pic", "Internal"});
        v.push_back({"exr", "libexr.so"});
    };
    hooks.qelContextInfo = [](char family, std::ostream &os) {
        os << "[" << family << "]";
    };
    OPsetProjectInfoHooks(hooks);
    std::ostringstream v, i, q;
    cmd->execute("dsoinfo -v", 0, &v, &err, 1);
    EXPECT_EQ(v.str(), "\n>> QEL PlugIn Instructions\n"
                       "  blend(float, float &, vector)\n"
                       "     libblend.so\n"
                       "     Contexts: sop, chop\n"
                       "  tick(void)\n"
                       "     libtick.so\n"
                       "     Contexts: pop, cop\n");
    cmd->execute("dsoinfo -i", 0, &i, &err, 1);
    EXPECT_EQ(i.str(), "\n>> Image Formats\n           exr libexr.so\n");
    cmd->execute("qelinfo", 0, &q, &err, 1);
    EXPECT_EQ(q.str(), "[s][p][c][h]");
    std::ostringstream q2;
    cmd->execute("qelinfo -h -s", 0, &q2, &err, 1);
    EXPECT_EQ(q2.str(), "[s][h]");
    OPsetProjectInfoHooks(OP_ProjectInfoHooks());
    std::ostringstream r;
    cmd->execute("dsreload -v", 0, &r, &err, 1);
    EXPECT_EQ(r.str(), "");  // no type here is defined by a file

    // compfree frees the caches of every composite network.
    OP_NetworkManager *comp = director->getManager(OP_MANAGER_COMP);
    ASSERT_NE(comp->createNode("comp", "comp1"), nullptr);
    EventLog log;
    comp->getInterests().addInterest(&log, EventLog::callback);
    cmd->execute("compfree", 0, &out, &err, 1);
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_UI_CHANGED});
}

TEST_F(OP_DirectorTest, SaveTimeIsAGlobalVariable)
{
    CMD_Manager *cmd = director->getCommandManager();
    director->setSaveTime();
    CMD_Variable *v = cmd->getGlobals().find("_KVN_SAVETIME");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->value.empty());
}

// ---------------------------------------------------------------------
// What synth content reaches through the commands.

namespace {

// The process environment, sorted.
std::vector<std::string> processEnvironment()
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    std::sort(env.begin(), env.end());
    return env;
}

// The names in a folder ("." and ".." left out), sorted.
std::vector<std::string> folderNames(const std::string &path)
{
    std::vector<std::string> names;
    if (SYS_DirHandle *dir = SYSopenDir(path.c_str())) {
        while (const char *n = SYSreadDir(dir))
            if (strcmp(n, ".") && strcmp(n, ".."))
                names.push_back(n);
        SYScloseDir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Mounts a synth archive for the rest of a test.
struct MountedSynthArchive {
    MountedSynthArchive(const kvtest::ScratchDir &dir,
                        const std::vector<std::pair<std::string, std::string>>
                            &members)
    {
        VFS_Archive writer;
        for (const auto &m : members)
            writer.addEntry(m.first.c_str(), VFS_TYPE_DATA, m.second.data(),
                            (int)m.second.size());
        std::string file = dir.file("synth.kvs");
        EXPECT_EQ(0, writer.write(file.c_str(), nullptr));
        EXPECT_EQ(VFS_LOAD_OK, vfsGetArchive(0)->mountAux(file.c_str()));
    }
    ~MountedSynthArchive() { vfsGetArchive(0)->clearAux(); }
};

int theViews = 0;
void countView(const char *) { theViews++; }
int theQuits = 0;
void countQuit(void *) { theQuits++; }

} // namespace

TEST_F(OP_DirectorTest, KvnreadAtSynthTrustReadsOnlyTheSynthsMembers)
{
    kvtest::ScratchDir dir;
    const std::string project = writeArchive(
        {{"obj/geo1.init", "type = const\n"},
         {"obj/geo1.def", "flags = display on\nend\n"}});
    const std::string disk = dir.file("disk.kvn");
    ASSERT_TRUE(kvtest::writeFile(disk, project));
    MountedSynthArchive synth(dir, {{"member.kvn", project},
                                    {"broken.kvn", "not a project"}});
    CMD_Manager *cmd = director->getCommandManager();
    director->setFileName("keep.kvn");
    const std::string kelvo = getenv("KELVO") ? getenv("KELVO") : "";
    const std::vector<std::string> env = processEnvironment();

    struct Case {
        const char *name;
        std::string file;
        const char *err;  // how the error starts; "@" stands for the file
        bool loads;
        bool named;  // the project takes the file's name
    } cases[] = {
        {"a system file", "/etc/hostname", "Cannot open @: ", false, false},
        {"a project on disk", disk, "Cannot open @: ", false, false},
        {"a missing name", dir.file("none.kvn"), "Cannot open @: ", false, false},
        // Read and failed: the project holds what came of that file.
        {"a member that is no project", "broken.kvn", "", false, true},
        {"a member", "member.kvn", "", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (OP_Node *n = director->findNode("/obj/geo1"))
            static_cast<OP_Network *>(n->getParent())->destroyNode(n);
        std::ostringstream out, err;
        {
            CMD_TrustScope trust(*cmd, CMD_SYNTH);
            cmd->execute(("kvnread " + c.file).c_str(), 0, &out, &err, 1);
        }
        std::string expected = c.err;
        if (size_t at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, c.file);
        if (c.loads) {
            EXPECT_EQ("", err.str());
        } else if (*c.err) {
            EXPECT_EQ(expected, err.str().substr(0, expected.size()));
        }
        EXPECT_EQ(c.loads, director->findNode("/obj/geo1") != nullptr);
        EXPECT_STREQ(c.named ? c.file.c_str() : "keep.kvn",
                     director->getFileName().buffer());
        // Whatever was read, the process environment is as it was.
        EXPECT_EQ(env, processEnvironment());
        director->setFileName("keep.kvn");
    }
    EXPECT_EQ(kelvo, getenv("KELVO") ? getenv("KELVO") : "");

    // The user's own kvnread reads the disk; one that cannot open its file
    // leaves the project and its name as they were.
    std::ostringstream out, err;
    cmd->execute(("kvnread " + dir.file("none.kvn")).c_str(), 0, &out, &err,
                 1);
    EXPECT_STREQ("keep.kvn", director->getFileName().buffer());
    EXPECT_EQ(env, processEnvironment());
    cmd->execute(("kvnread " + disk).c_str(), 0, &out, &err, 1);
    EXPECT_STREQ(disk.c_str(), director->getFileName().buffer());
    EXPECT_NE(nullptr, director->findNode("/obj/geo1"));
}

// Every installed command, the language's own and the node, channel, frame
// and project commands, is run at synth trust with names of files outside
// its archive: the refused ones never run, the others run, and none of them
// changes the process environment, the current folder or the disk outside
// the scratch folder, or shows what an outside file holds.
TEST_F(OP_DirectorTest, EveryCommandKeepsToItsDeclarationAtSynthTrust)
{
    CMD_Manager *cmd = director->getCommandManager();
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    kvtest::ScratchDir outside, scratch, work;
    const std::string secret = outside.file("secret.kvn");
    ASSERT_TRUE(kvtest::writeFile(secret, "SECRET-CONTENT\n"));
    cmd->setSynthScratchDir(scratch.path().c_str());
    cmd->setBudget(CMD_SYNTH, {1000, 0.5});
    cmd->setQuitCallback(countQuit, nullptr);
    OPsetViewFileHandler(countView);
    theViews = theQuits = 0;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, SYSchangeDir(work.path().c_str()));
    const std::vector<std::string> env = processEnvironment();

    std::vector<std::string> names;
    for (int i = 0; i < cmd->getCommandCount(); i++)
        names.push_back(cmd->getCommand(i)->getName());
    // The walk covers every family of commands.
    for (const char *name :
         {"cmdread", "setenv", "ucd", "quit", "opadd", "opread", "opload",
          "chadd", "fcur", "type", "viewfile", "tmgadd", "opparm", "opcook",
          "kvnread", "dsreload", "texcache"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name))
            << name;

    const char *const argumentSets[] = {
        "", "@", "@ @", "-v @", "-q @", "/obj/n1 @", "KV_TRUST_PROBE = @",
        "-m * @"};
    for (const std::string &name : names) {
        CMD_Command *command = cmd->getCommand(cmd->findCommand(name.c_str(), 1));
        ASSERT_NE(nullptr, command);
        const bool refused = command->getSynthAccess() == CMD_SYNTH_REFUSED;
        for (const char *set : argumentSets) {
            std::string line = name + " " + set;
            for (size_t at; (at = line.find('@')) != std::string::npos;)
                line.replace(at, 1, secret);
            SCOPED_TRACE(line);
            if (!director->findNode("/obj/n1"))
                objects->createNode("const", "n1");
            std::ostringstream out, err;
            // A refusal is told once a frame: each try is a frame.
            cmd->startFrame();
            {
                CMD_TrustScope trust(*cmd, CMD_SYNTH);
                cmd->execute(line.c_str(), 0, &out, &err, 1);
                // Close what the line opened: a loop, a block, a read.
                CMD_Source *top = cmd->getTopSource();
                if (top->getLoop() && !top->isLoopReady())
                    cmd->execute("end", 0, &out, &err, 1);
                while (cmd->getTopSource()->getIfDepth() > 0)
                    cmd->execute("endif", 0, &out, &err, 1);
                if (!cmd->getPendingRead().empty())
                    cmd->execute("", 0, &out, &err, 1);
            }
            const std::string refusal = name + ":  ";
            const std::string e = err.str();
            EXPECT_EQ(refused,
                      e.find(refusal) != std::string::npos &&
                          e.find(" is not allowed for a synth\n") !=
                              std::string::npos)
                << e;
            EXPECT_EQ(std::string::npos, out.str().find("SECRET"));
            EXPECT_EQ(std::string::npos, e.find("SECRET"));
            EXPECT_EQ(env, processEnvironment());
        }
    }
    char now[4096];
    ASSERT_EQ(0, SYSgetCwd(now, sizeof(now)));
    EXPECT_STREQ(work.path().c_str(), now);
    ASSERT_EQ(0, SYSchangeDir(cwd));
    EXPECT_EQ(std::vector<std::string>{"secret.kvn"},
              folderNames(outside.path()));
    std::string text;
    ASSERT_TRUE(kvtest::readFile(secret, text));
    EXPECT_EQ("SECRET-CONTENT\n", text);
    EXPECT_EQ(std::vector<std::string>(), folderNames(work.path()));
    EXPECT_EQ(0, theViews);
    EXPECT_EQ(0, theQuits);
    OPsetViewFileHandler(nullptr);
}

TEST_F(OP_DirectorTest, QuitInAProjectScriptEndsOnlyThatScript)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("q.kvn");
    ASSERT_TRUE(kvtest::writeFile(
        path, writeArchive({{".start", "set -g KVQ1 = 1\nquit\nset -g KVQ2 = 1\n"},
                            {".variables", "exit; set -g KVQ3 = 1\nset -g KVQ4 = 1\n"},
                            {".application", "set -g KVQ5 = 1\n"},
                            {"obj/geo1.init", "type = const\n"}})));
    CMD_Manager *cmd = director->getCommandManager();
    theQuits = 0;
    cmd->setQuitCallback(countQuit, nullptr);
    std::ostringstream out, err;
    cmd->execute(("kvnread " + path).c_str(), 0, &out, &err, 1);
    EXPECT_EQ(0, theQuits);
    EXPECT_NE(nullptr, director->findNode("/obj/geo1"));
    // The project's scripts set the synth's variables.
    for (const char *name : {"KVQ1", "KVQ5"})
        EXPECT_NE(nullptr, cmd->getGlobals(CMD_SYNTH).find(name)) << name;
    for (const char *name : {"KVQ2", "KVQ3", "KVQ4"})
        EXPECT_EQ(nullptr, cmd->getGlobals(CMD_SYNTH).find(name)) << name;
    // The user's own quit still ends the program.
    cmd->execute("quit", 0, &out, &err, 1);
    EXPECT_EQ(1, theQuits);
}
