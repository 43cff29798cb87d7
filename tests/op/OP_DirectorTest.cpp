// The project director: managers, file names, backups and kvnread.
#include "tests/op/OpTestFamily.h"
#include "tests/op/OpProjectWriter.h"

#include <fstream>

#include "op/OP_Director.h"

using namespace optest;

namespace {
// The tiny test family, installed into the objects manager the way a real
// family installs itself.
void installTestFamily(OP_OperatorTable *table)
{
    table->addOperator(new OP_OperatorType("const", "Constant", makeTestNode,
                                           constTemplates(), 0, 0,
                                           testVariables()));
    table->addOperator(new OP_OperatorType("add", "Add", makeTestNode,
                                           constTemplates(), 1, 9999,
                                           testVariables()));
    table->setDefaultOperator("const");
}
} // namespace

class OP_DirectorTest : public ::testing::Test {
public:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        OPsetFamilyInstaller(OP_MANAGER_OBJECTS, installTestFamily);
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        OPsetRootNetwork(nullptr);
        director.reset();
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    std::unique_ptr<OP_Director> director;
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
    }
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
                 {"dir.v/project", "dir.v/project"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        director->setFileName(k.name);
        director->nextSaveName();
        EXPECT_STREQ(director->getFileName().buffer(), k.next);
    }
}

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
