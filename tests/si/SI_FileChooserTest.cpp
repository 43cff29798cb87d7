#include "si/SI_FileChooser.h"

#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_ChooserWindow.h"
#include "si/SI_DirModel.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_TextChoice.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "tests/support/KvTestSupport.h"
#include "render/RE_Cursor.h"
#include "render/RE_OGLRender.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Env.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

namespace {

class SI_FileChooserTest : public UI_GadgetFixture
{
protected:
    SI_FileChooserTest() : UI_GadgetFixture(100) {}
    void SetUp() override
    {
        UI_GadgetFixture::SetUp();
        char real[4096];
        ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof(real)), 0);
        root = real;
        const char *home = UTgetEnv("HOME");
        oldHome = home ? home : "";
        UTsetEnv("HOME", root.c_str());
        for (const char *d : {"/shots", "/data", "/data/shots", "/data/other"})
            ASSERT_EQ(mkdir((root + d).c_str(), 0755), 0);
        for (int i = 1; i <= 10; i++)
            ASSERT_TRUE(kvtest::writeFile(root + "/shots/img" + (i < 10 ? "000" : "00") +
                                              std::to_string(i) + ".tif",
                                          "x"));
        ASSERT_TRUE(kvtest::writeFile(root + "/shots/img.tif", "x"));
        ASSERT_TRUE(kvtest::writeFile(root + "/shots/notes.txt", "x"));
    }
    void TearDown() override
    {
        UTsetEnv("HOME", oldHome.c_str());
        UIresetWidgetFactory();
        SIresetLooks();
        UI_GadgetFixture::TearDown();
    }
    void deliver()
    {
        for (int i = 0; i < 8; i++)
            queue->deliverPass();
    }
    // A chooser laid out and opened outside any window.
    std::unique_ptr<SI_FileChooser> open(UI_Value *bound)
    {
        std::unique_ptr<SI_FileChooser> c(new SI_FileChooser(0.0f, 10, nullptr, nullptr));
        c->layout(nullptr);
        c->setValue(bound);
        c->setOpen(1);
        deliver();
        return c;
    }
    kvtest::ScratchDir scratch;
    std::string root;
    std::string oldHome;
};

TEST_F(SI_FileChooserTest, WrittenPathKeepsItsVariables)
{
    UI_Value bound("");
    auto c = open(&bound);
    c->directoryValue().setValue("$HOME/shots");
    c->directoryValue().changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), root + "/shots");
    EXPECT_STREQ(c->directoryValue().getString(), "$HOME/shots");
    EXPECT_EQ(c->getWrittenPath(), "$HOME/shots");
    EXPECT_NE(std::find(c->fileNames().begin(), c->fileNames().end(), "img.tif"),
              c->fileNames().end());
    c->fileValue().setValue("img.tif");
    c->fileValue().changed(nullptr, 1);
    deliver();
    c->answer(0);
    EXPECT_STREQ(bound.getString(), "$HOME/shots/img.tif");
    // The place left joined the Jump menu once, however it was written.
    c->directoryValue().setValue(root.c_str());
    c->directoryValue().changed(nullptr, 1);
    deliver();
    c->directoryValue().setValue("$HOME/shots");
    c->directoryValue().changed(nullptr, 1);
    deliver();
    int count = 0;
    for (int i = 0; i < c->jumpMenu()->getEntryCount(); i++)
    {
        const char *t = c->jumpMenu()->getEntryText(i);
        count += t && (std::string(t) == "$HOME/shots" || std::string(t) == root + "/shots");
    }
    EXPECT_EQ(count, 1);
}

// A written path whose last variable holds folders is split inside the
// variable's text: $HOME/$PICK with PICK = shots/img.tif lists
// $HOME/shots and picks img.tif there, so Accept names the same file.
TEST_F(SI_FileChooserTest, VariableHoldingFoldersSplitsInsideItsText)
{
    UTsetEnv("PICK", "shots/img.tif");
    UI_Value bound("$HOME/$PICK");
    auto c = open(&bound);
    EXPECT_EQ(c->getResolvedDir(), root + "/shots");
    EXPECT_STREQ(c->directoryValue().getString(), "$HOME/shots");
    EXPECT_STREQ(c->fileValue().getString(), "img.tif");
    c->answer(0);
    EXPECT_STREQ(bound.getString(), "$HOME/shots/img.tif");
    UTunsetEnv("PICK");
}

// The place left joins the Jump menu once, however the chooser wrote it:
// the folder it opened in is "." once left from there and its full path
// when a file's full path brought the chooser to it.
TEST_F(SI_FileChooserTest, JumpHoldsEachPlaceOnce)
{
    char buf[4096];
    ASSERT_EQ(SYSgetCwd(buf, sizeof(buf)), 0);
    const std::string cwd = buf;
    UI_Value bound((cwd + "/picked.kvs").c_str());
    auto c = open(&bound);
    ASSERT_EQ(c->getResolvedDir(), cwd);
    for (const std::string &to : {root + "/data", std::string("."), root + "/shots"})
    {
        c->directoryValue().setValue(to.c_str());
        c->directoryValue().changed(nullptr, 1);
        deliver();
    }
    ASSERT_EQ(c->getResolvedDir(), root + "/shots");
    std::vector<std::string> here;
    SI_TextChoice *jump = c->jumpMenu();
    // However it is written: "." or an entry whose variables name the
    // folder (the program's $KELVO may be it).
    for (int i = 0; i < jump->getEntryCount(); i++)
        if (const char *t = jump->getEntryText(i))
            if (std::string(t) == "." || SIexpandPath(t) == cwd)
                here.push_back(t);
    EXPECT_EQ(here.size(), 1u) << "the folder opened in is listed as " << ::testing::PrintToString(here);
}

TEST_F(SI_FileChooserTest, UpSelectsTheFolderLeftAndStopsAtTheRoot)
{
    UI_Value bound("");
    auto c = open(&bound);
    const std::string shots = root + "/data/shots";
    c->directoryValue().setValue(shots.c_str());
    c->directoryValue().changed(nullptr, 1);
    deliver();
    ASSERT_EQ(c->getResolvedDir(), shots);
    EXPECT_EQ(c->directoryNames().front(), "..");
    c->directoryValue().setValue("..");
    c->directoryValue().changed(c->upButton(), 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), root + "/data");
    const int sel = c->directoryList()->getSelected();
    ASSERT_GE(sel, 0);
    EXPECT_STREQ(c->directoryList()->rowText(sel), "shots");
    EXPECT_EQ(c->upButton()->isEnabled(), 1);

    c->directoryValue().setValue("/");
    c->directoryValue().changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), "/");
    EXPECT_EQ(std::count(c->directoryNames().begin(), c->directoryNames().end(), ".."), 0);
    EXPECT_EQ(c->upButton()->isEnabled(), 0);
}

TEST_F(SI_FileChooserTest, CancelEmptiesTheValueUnlessAuto)
{
    for (int autoMode : {0, 1})
    {
        SCOPED_TRACE(autoMode);
        UI_Value bound("kept");
        auto c = open(&bound);
        c->setAuto(autoMode);
        c->answer(1);
        EXPECT_STREQ(bound.getString(), autoMode ? "kept" : "");
        // Right after opening the place is "." and Accept writes ./name.
        c->fileValue().setValue("name");
        c->answer(0);
        EXPECT_STREQ(bound.getString(), "./name");
    }
}

// The text of the Path field's label.
std::string pathLabelOf(SI_FileChooser &c)
{
    SI_InputField *f = c.pathField();
    if (!f || !f->getLabelFeel())
        return "";
    auto *t = dynamic_cast<UI_Text *>(f->getLabelFeel()->getLook());
    const char *s = t ? t->getText() : nullptr;
    return s ? s : "";
}

// A model that cannot enter the folders named "other".
class RefusingModel : public SI_LocalDirModel
{
public:
    RefusingModel() : SI_LocalDirModel(nullptr) {}
    int changeDir(const char *dir) override
    {
        if (dir && strstr(dir, "other"))
            return 0;
        return SI_LocalDirModel::changeDir(dir);
    }
};

// A folder that cannot be entered leaves both lists empty under "No such
// file or directory", and the place shown is the folder listed before and
// the name; a later refresh shows the same.
TEST_F(SI_FileChooserTest, AFolderThatCannotBeEnteredShowsTheFailedPlace)
{
    UI_Value bound("");
    std::unique_ptr<SI_FileChooser> c(new SI_FileChooser(0.0f, 10, nullptr, new RefusingModel()));
    c->layout(nullptr);
    c->setValue(&bound);
    c->setOpen(1);
    deliver();
    const std::string data = root + "/data";
    c->directoryValue().setValue(data.c_str());
    c->directoryValue().changed(nullptr, 1);
    deliver();
    ASSERT_EQ(c->getResolvedDir(), data);
    ASSERT_FALSE(c->directoryNames().empty());
    c->directoryValue().setValue("other");
    c->directoryValue().changed(c->directoryChooserList(), 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), data + "/other");
    EXPECT_STREQ(c->directoryValue().getString(), (data + "/other").c_str());
    EXPECT_TRUE(c->directoryNames().empty());
    EXPECT_TRUE(c->fileNames().empty());
    EXPECT_EQ(c->directoryList()->getTitle(), "No such file or directory");
    // The Path label names the folder the chooser is in: the folder it
    // could not enter is shown in the field, not in the label.
    EXPECT_EQ(pathLabelOf(*c), "Path:  " + data);
    c->refresh();
    EXPECT_EQ(c->directoryList()->getTitle(), "No such file or directory");
    EXPECT_TRUE(c->directoryNames().empty());
    // An emptied Path field lists nothing; the label names the folder the
    // chooser opened in.
    c->directoryValue().setValue("");
    c->directoryValue().changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), "");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(pathLabelOf(*c), std::string("Path:  ") + cwd);
}

// A path typed in the File field is followed before Accept joins the
// folder and the name, as the user wrote them.
TEST_F(SI_FileChooserTest, AFileTypedWithItsFoldersIsFollowedBeforeAccept)
{
    UI_Value bound("");
    auto c = open(&bound);
    c->fileValue().setValue("$HOME/shots/img.tif");
    c->fileValue().changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), root + "/shots");
    EXPECT_STREQ(c->fileValue().getString(), "img.tif");
    c->answer(0);
    EXPECT_STREQ(bound.getString(), "$HOME/shots/img.tif");
}

// A file typed with a relative folder part, in a folder entered from the
// one the chooser opened in, names the file of the folder listed: Accept
// keeps the way there (root/shots/img.tif is another file of that name).
TEST_F(SI_FileChooserTest, ARelativeFolderTypedWithAFileIsTakenFromTheFolderListed)
{
    char before[4096];
    ASSERT_EQ(SYSgetCwd(before, sizeof(before)), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    ASSERT_TRUE(kvtest::writeFile(root + "/data/shots/img.tif", "x"));
    struct Case {
        const char *typed, *listed, *accepted;
    } cases[] = {
        {"shots/img.tif", "/data/shots", "./data/shots/img.tif"},
        {"../shots/img.tif", "/shots", "./data/../shots/img.tif"},
        {"$HOME/shots/img.tif", "/shots", "$HOME/shots/img.tif"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        UI_Value bound("");
        auto c = open(&bound);
        c->directoryValue().setValue("data");
        c->directoryValue().changed(nullptr, 1);
        deliver();
        ASSERT_EQ(c->getResolvedDir(), root + "/data");
        c->fileValue().setValue(k.typed);
        c->fileValue().changed(nullptr, 1);
        deliver();
        EXPECT_EQ(c->getResolvedDir(), root + k.listed);
        EXPECT_STREQ(c->fileValue().getString(), "img.tif");
        c->answer(0);
        EXPECT_STREQ(bound.getString(), k.accepted);
    }
    ASSERT_EQ(chdir(before), 0);
}

// The Accept/Cancel strip sits on the chooser's own background: it has no
// look of its own, only its buttons.
TEST_F(SI_FileChooserTest, AcceptCancelStripHasNoBackground)
{
    UI_Value bound("");
    auto c = open(&bound);
    std::vector<SI_ButtonStrip *> strips;
    std::vector<UI_Feel *> todo{c.get()};
    while (!todo.empty())
    {
        UI_Feel *f = todo.back();
        todo.pop_back();
        if (auto *s = dynamic_cast<SI_ButtonStrip *>(f))
            strips.push_back(s);
        for (int i = 0; i < f->getChildCount(); i++)
            if (f->getChild(i))
                todo.push_back(f->getChild(i));
    }
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0]->getChildCount(), 2);
    EXPECT_EQ(strips[0]->getLook(), nullptr);
    EXPECT_EQ(strips[0]->getMargin(), 0.0f);
}

TEST_F(SI_FileChooserTest, SequencesCollapseAndPatternsRebuildAtOnce)
{
    UI_Value bound("");
    auto c = open(&bound);
    c->setSequenceMode(1, 1);
    c->directoryValue().setValue((root + "/shots").c_str());
    c->directoryValue().changed(nullptr, 1);
    deliver();
    // In the natural order "img.tif" comes first: "." before "$".
    EXPECT_EQ(c->fileNames(),
              (std::vector<std::string>{"img.tif", "img$F4.tif (1-10)", "notes.txt"}));
    const int scans = c->getModel()->getScanCount();
    c->refresh();
    c->refresh();
    EXPECT_EQ(c->getModel()->getScanCount(), scans);
    // A pattern rebuilds the lists though the folder did not change.
    c->setPattern("*.txt");
    EXPECT_EQ(c->fileNames(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(c->getModel()->getScanCount(), scans + 1);
    // Picking the sequence with strip range on gives its pattern alone.
    c->setPattern("*");
    int row = -1;
    for (size_t i = 0; i < c->fileNames().size(); i++)
        if (c->fileNames()[i] == "img$F4.tif (1-10)")
            row = int(i);
    ASSERT_GE(row, 0);
    c->fileList()->hover(0, row);
    c->fileList()->choose(0, nullptr);
    EXPECT_STREQ(c->fileValue().getString(), "img$F4.tif");
}

TEST_F(SI_FileChooserTest, FileDialogsWithoutADisplayAnswerCancelled)
{
    SIinstallFileDialog();
    char name[64] = "start.kvt";
    EXPECT_EQ(SYSshowFileDialog("Load from:", name, sizeof(name), nullptr, 1, nullptr),
              SYS_DIALOG_CANCELLED);
    EXPECT_STREQ(name, "start.kvt");
    SYSsetFileDialogHook(nullptr);
}

// What the dialog does with an accepted name: an open dialog takes only a
// file that is there (also written with a variable) and shows itself again
// on any other name; a save dialog takes any name; a name too long for the
// buffer is rejected with what fits of it left in the buffer.
TEST_F(SI_FileChooserTest, AcceptedNamesAnswerByTheKindOfDialog)
{
    struct Case
    {
        std::string chosen;
        int open;
        size_t size;
        int answer;
        std::string buf;
    } cases[] = {
        {root + "/shots/notes.txt", 1, 256, SYS_DIALOG_OK, root + "/shots/notes.txt"},
        {"$HOME/shots/notes.txt", 1, 256, SYS_DIALOG_OK, "$HOME/shots/notes.txt"},
        {root + "/shots/none.txt", 1, 256, SI_DIALOG_SHOW_AGAIN, root + "/shots/none.txt"},
        {root + "/nofolder/x.txt", 1, 256, SI_DIALOG_SHOW_AGAIN, root + "/nofolder/x.txt"},
        {root + "/shots", 1, 256, SI_DIALOG_SHOW_AGAIN, root + "/shots"},
        {root + "/shots/none.txt", 0, 256, SYS_DIALOG_OK, root + "/shots/none.txt"},
        {"", 1, 256, SYS_DIALOG_CANCELLED, "start"},
        {"abcdefgh", 0, 5, SYS_DIALOG_INVALID_NAME, "abcd"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.chosen + (c.open ? " open" : " save"));
        char buf[256] = "start";
        EXPECT_EQ(SIfileDialogAnswer(c.chosen, c.open, buf, c.size), c.answer);
        EXPECT_EQ(std::string(buf), c.buf);
    }
}

// Look starts the viewer on the file in the folder the chooser lists, also
// when that folder was written relative to the one it opened in.
TEST_F(SI_FileChooserTest, LookViewsTheFileOfTheFolderShown)
{
    char before[4096];
    ASSERT_EQ(SYSgetCwd(before, sizeof(before)), 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    const std::string out = root + "/argv.txt";
    ASSERT_TRUE(kvtest::writeFile(
        root + "/shots/rec.py",
        "import sys\nopen('" + out + "', 'a').write(sys.argv[0] + '\\n')\n"));
    UTsetEnv("ZORB_FILE_VIEWER", "/usr/bin/python3 -B");
    UI_Value bound("");
    auto c = open(&bound);
    c->directoryValue().setValue("shots");
    c->directoryValue().changed(nullptr, 1);
    deliver();
    EXPECT_EQ(c->getResolvedDir(), root + "/shots");
    EXPECT_STREQ(c->directoryValue().getString(), "./shots");
    c->fileValue().setValue("rec.py");
    c->fileValue().changed(nullptr, 1);
    deliver();
    ASSERT_EQ(c->lookButton()->isEnabled(), 1);
    UI_Value *look = c->lookButton()->getValue();
    ASSERT_NE(look, nullptr);
    look->setValue(1);
    look->changed(nullptr, 1);
    deliver();
    std::string got;
    for (int i = 0; i < 100 && got.empty(); i++)
    {
        usleep(50000);
        kvtest::readFile(out, got);
    }
    EXPECT_EQ(got, root + "/shots/rec.py\n");
    UTsetEnv("ZORB_FILE_VIEWER", "");
    c.reset();
    ASSERT_EQ(chdir(before), 0);
}

// Holds the chooser and writes down the cursors it pushes and pops, as its
// window would show them.
class CursorHolder : public UI_Feel
{
public:
    CursorHolder() : UI_Feel(nullptr, 10, 10) {}
    void pushCursor(RE_Cursor *c) override
    {
        log += std::string("push ") + (c ? c->getName() : "none") + "; ";
    }
    void popCursor() override { log += "pop; "; }
    std::string log;
};

// Entering a folder shows the busy cursor meanwhile, and both lists from
// their top (or at the name to select); a refresh keeps where they were.
TEST_F(SI_FileChooserTest, EnteringAFolderShowsItFromTheTop)
{
    for (const char *d : {"/many1", "/many2"})
    {
        ASSERT_EQ(mkdir((root + d).c_str(), 0755), 0);
        for (int i = 0; i < 30; i++)
        {
            ASSERT_TRUE(kvtest::writeFile(root + d + "/f" + std::to_string(i), "x"));
            ASSERT_EQ(mkdir((root + d + "/d" + std::to_string(i)).c_str(), 0755), 0);
        }
    }
    UI_Value bound("");
    CursorHolder holder;
    std::unique_ptr<SI_FileChooser> c(new SI_FileChooser(0.0f, 10, nullptr, nullptr));
    holder.appendChild(c.get());
    c->layout(nullptr);
    c->setValue(&bound);
    c->setOpen(1);
    deliver();
    auto go = [&](const std::string &to) {
        c->directoryValue().setValue(to.c_str());
        c->directoryValue().changed(nullptr, 1);
        deliver();
    };
    go(root + "/many1");
    EXPECT_EQ(holder.log, "push busy; pop; ");
    c->fileChooserList()->scrollTo(20);
    c->directoryChooserList()->scrollTo(20);
    c->refresh();
    EXPECT_EQ(c->fileChooserList()->getTopRow(), 20);
    EXPECT_EQ(c->directoryChooserList()->getTopRow(), 20);
    go(root + "/many2");
    EXPECT_EQ(c->getResolvedDir(), root + "/many2");
    EXPECT_EQ(c->fileChooserList()->getTopRow(), 0);
    EXPECT_EQ(c->directoryChooserList()->getTopRow(), 0);
    holder.removeChild(c.get());
}

// A file look taller than the row look shows as many file rows as fit in
// the folder list's height below its title.
class SI_FileChooserScreenTest : public UI_DisplayFixture
{
};

class TallLook : public UI_Look
{
public:
    void getPreferredSize(RE_OGLRender *, float *w, float *h) override
    {
        *w = 1.0f;
        *h = height;
    }
    static float height;
};
float TallLook::height = 0.5f;

UI_Look *tallRows(int, const char *, float)
{
    static TallLook look;
    return &look;
}

TEST_F(SI_FileChooserScreenTest, FileRowsFollowTheirLooksHeight)
{
    std::unique_ptr<SI_FileChooser> c(new SI_FileChooser(0.0f, 10, nullptr, nullptr));
    c->layout(render.get());
    ASSERT_EQ(c->fileChooserList()->getVisibleRows(), 10);
    // Rows two and a half times as tall as the folder list's.
    const float ppu = float(UIpixelsPerUnit(render.get()));
    TallLook::height = 2.5f * float(c->directoryChooserList()->getRowHeight()) / ppu;
    c->setFileLookCallback(tallRows);
    float w = 0, title = 0;
    c->fileList()->getHeaderLook(0)->getPreferredSize(render.get(), &w, &title);
    const float height = c->directoryChooserList()->getUnitHeight();
    EXPECT_FLOAT_EQ(c->fileList()->getMeasuredRowHeight(), TallLook::height);
    const int rows = int(std::lround((height - title) / TallLook::height));
    // The ten folder rows (and the list's border) hold four of them.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(c->fileChooserList()->getVisibleRows(), rows);
    SIresetLooks();
}

// The Jump menu and the Up button write in the lists' title font, not in
// the button font.
TEST_F(SI_FileChooserScreenTest, JumpAndUpTakeTheListTitleFont)
{
    SIresetLooks();
    manager->parseResources("ListTitleSize: 17\nButtonFontSize: 9\n");
    RE_OGLFont *title = render->findFont("Helvetica", 17.0f);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title, render->findFont("Helvetica", 9.0f));
    std::unique_ptr<SI_FileChooser> c(new SI_FileChooser(0.0f, 10, nullptr, nullptr));
    c->layout(render.get());
    for (UI_Feel *f : {static_cast<UI_Feel *>(c->jumpMenu()),
                       static_cast<UI_Feel *>(c->upButton())})
    {
        SCOPED_TRACE(f->className());
        UI_Text *t = dynamic_cast<UI_Text *>(f->getLook());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getFont(), title);
    }
    c.reset();
    SIresetLooks();
}

} // namespace
