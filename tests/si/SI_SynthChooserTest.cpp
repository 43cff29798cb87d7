#include "si/SI_ChooserWindow.h"
#include "si/SI_DirModel.h"
#include "si/SI_FileChooser.h"
#include "si/SI_Install.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "sys/SYS_File.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_SymbolTables.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

class SI_SynthChooserTest : public kvtest::WiredTree
{
protected:
    SI_LocalDirModel *build(UI_SymbolTables &owner)
    {
        SIinstallChoiceGadgets();
        const char *text = "c = FILECHOOSER 8 [ \"/\" \"$HOME\" ];\n";
        testing::internal::CaptureStderr();
        const int ok = UIparseBytesFor(text, strlen(text), "c.ui", &owner);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, 1);
        auto *c = dynamic_cast<SI_FileChooser *>(owner.getObjectSymbol("c"));
        return c ? dynamic_cast<SI_LocalDirModel *>(c->getModel()) : nullptr;
    }
};

} // namespace

// A dialog a synth reads gets a chooser that stays in the synth's scratch
// folder; the program's own dialogs are not confined.
TEST_F(SI_SynthChooserTest, SynthDialogsChooseOnlyInTheScratchFolder)
{
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("take.kvs"), "x"));
    char real[4096];
    ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof real), 0);
    CMD_Manager *mgr = director->getCommandManager();
    ASSERT_NE(mgr, nullptr);
    mgr->setSynthScratchDir(scratch.path().c_str());

    UI_SymbolTables program("program");
    SI_LocalDirModel *open = build(program);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->getConfinement().empty());
    EXPECT_EQ(open->changeDir("/"), 1);
    EXPECT_EQ(open->canView(), 1);

    UI_SymbolTables synth("synth");
    SI_LocalDirModel *confined = nullptr;
    {
        CMD_TrustScope scope(*mgr, CMD_SYNTH);
        confined = build(synth);
    }
    ASSERT_NE(confined, nullptr);
    EXPECT_EQ(confined->getConfinement(), std::string(real));
    // Synth content starts no outside program: no viewer, no file manager.
    EXPECT_EQ(confined->canView(), 0);
    char dir[4096];
    EXPECT_EQ(std::string(confined->getDir(dir, sizeof dir)), real);
    // Neither the root nor the jump places outside can be entered.
    EXPECT_EQ(confined->changeDir("/"), 0);
    EXPECT_EQ(confined->changeDir(".."), 0);
    int isDir = 0;
    EXPECT_EQ(confined->exists("/etc/passwd", &isDir), 0);
    EXPECT_EQ(confined->exists((std::string(real) + "/take.kvs").c_str(),
                               &isDir),
              1);
}

// The file dialog windows follow the same rule as a dialog's chooser: one
// made while synth content runs (the modal dialog that SYSshowFileDialog
// opens makes its window per answer, at that moment) sees only the synth's
// scratch folder. A window the user alone opens, made with followTrust off
// (the player's "Open Synth File:"), keeps the whole disk even when made
// under synth trust: it is there to pick the next synth.
TEST_F(SI_SynthChooserTest, FileDialogWindowsFollowTheTrustTheyAreMadeUnder)
{
    kvtest::ScratchDir scratch;
    char real[4096];
    ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof real), 0);
    CMD_Manager *mgr = director->getCommandManager();
    ASSERT_NE(mgr, nullptr);
    mgr->setSynthScratchDir(scratch.path().c_str());

    const struct
    {
        const char *what;
        bool followTrust, synth;
        const char *confinement;
    } cases[] = {
        {"dialog made for synth content", true, true, real},
        {"dialog made for the user", true, false, ""},
        {"user's own window made under synth trust", false, true, ""},
    };
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        SI_ChooserWindowSpec spec;
        spec.title = "Choose File";
        spec.followTrust = k.followTrust;
        std::unique_ptr<SI_ChooserWindow> window;
        {
            std::unique_ptr<CMD_TrustScope> scope;
            if (k.synth)
                scope = std::make_unique<CMD_TrustScope>(*mgr, CMD_SYNTH);
            window = std::make_unique<SI_ChooserWindow>(spec);
        }
        auto *model = dynamic_cast<SI_LocalDirModel *>(window->getChooser()->getModel());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getConfinement(), std::string(k.confinement));
        // Confined, the root cannot be entered; otherwise it can.
        EXPECT_EQ(model->changeDir("/"), *k.confinement ? 0 : 1);
    }
}
