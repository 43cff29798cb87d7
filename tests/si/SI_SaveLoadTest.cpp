#include "si/SI_SaveLoad.h"

#include "si/SI_Confirm.h"
#include "si/SI_ScrolledText.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "sys/SYS_Dialog.h"
#include "ui/NT_Window.h"
#include "si/SI_Button.h"
#include "ui/UI_Text.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvXvfb.h"
#include "tests/ui/UI_GadgetFixture.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A document whose reading and writing write down what they did.
class TestDocument : public SI_SaveFile
{
public:
    explicit TestDocument(const std::string &name) : SI_SaveFile(name.c_str(), 0) {}
    int save() override
    {
        log.push_back("save " + std::string(getFileName()));
        depthWhileBusy = watched ? watched->getCursorDepth() : -1;
        if (failSave)
            return 0;
        return kvtest::writeFile(getFileName(), "doc") ? 1 : 0;
    }
    int load() override
    {
        log.push_back("load " + std::string(getFileName()));
        depthWhileBusy = watched ? watched->getCursorDepth() : -1;
        return failLoad ? 0 : 1;
    }
    const char *getError() override { return "disk full"; }
    const char *getLoadProblems() override { return problems.c_str(); }
    void confirmQuit() override { log.push_back("quit"); }
    std::vector<std::string> log;
    bool failSave = false;
    bool failLoad = false;
    // What a load that answers 1 says did not load.
    std::string problems;
    // The chooser window whose cursor depth the reading and writing note.
    UI_Window *watched = nullptr;
    int depthWhileBusy = -1;
};

class SI_SaveLoadTest : public UI_GadgetFixture
{
protected:
    void deliver()
    {
        for (int i = 0; i < 12; i++)
            queue->deliverPass();
    }
    void answer(UI_Value &v, int index)
    {
        v.setValue(index);
        v.changed(nullptr, 1);
        deliver();
    }
    void choose(TestDocument &d, const std::string &name)
    {
        d.chosenFile().setValue(name.c_str());
        d.chosenFile().changed(nullptr, 1);
        deliver();
    }
    kvtest::ScratchDir dir;
};

TEST_F(SI_SaveLoadTest, OverwriteIsAskedEvenForTheDocumentsOwnFile)
{
    const std::string own = dir.file("take.kvt");
    ASSERT_TRUE(kvtest::writeFile(own, "old"));
    for (int confirm : {0, 1})
    {
        SCOPED_TRACE(confirm);
        TestDocument d(own);
        d.saveCurrent();
        deliver();
        ASSERT_NE(d.overwriteDialog(), nullptr);
        EXPECT_STREQ(d.overwriteDialog()->getMessage(), "Overwrite existing file \"take.kvt\"?");
        EXPECT_TRUE(d.log.empty()); // nothing written before the answer
        answer(d.overwriteAnswer(), confirm ? 0 : 1);
        EXPECT_EQ(d.log, confirm ? std::vector<std::string>{"save " + own}
                                 : std::vector<std::string>{});
        if (confirm)
        {
            EXPECT_STREQ(d.getMessage(), "take.kvt saved successfully.");
        }
    }
}

TEST_F(SI_SaveLoadTest, UnsavedChangesAreAskedAboutBeforeALoad)
{
    const std::string current = dir.file("a.kvt");
    const std::string other = dir.file("b.kvt");
    struct Case
    {
        int answer;
        bool failSave;
        std::vector<std::string> transcript;
    };
    const Case cases[] = {
        {0, false, {"save " + current, "load " + other}}, // Save & Load
        // A failed save keeps the document and its unsaved changes.
        {0, true, {"save " + current}},
        {1, false, {"load " + other}},                    // Discard & Load
        {2, false, {}},                                    // Cancel
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.answer) + (c.failSave ? " failing" : ""));
        std::remove(current.c_str()); // no overwrite question
        TestDocument d(current);
        d.failSave = c.failSave;
        d.setModified(1);
        d.askLoad(nullptr, 0); // no display: the dialog answers cancelled
        EXPECT_EQ(d.getMode(), 'r');
        choose(d, other);
        ASSERT_NE(d.saveChangesDialog(), nullptr);
        EXPECT_STREQ(d.saveChangesDialog()->getMessage(), "Save changes to \"a.kvt\" before load?");
        ASSERT_EQ(d.saveChangesDialog()->getButtonCount(), 3);
        const char *const labels[] = {"Save & Load", "Discard & Load", "Cancel"};
        for (int b = 0; b < 3; b++)
        {
            auto *label = dynamic_cast<UI_Text *>(
                d.saveChangesDialog()->getButton(b)->getLabelLook());
            ASSERT_NE(label, nullptr);
            EXPECT_STREQ(label->getText(), labels[b]);
        }
        EXPECT_TRUE(d.log.empty());
        answer(d.saveChangesAnswer(), c.answer);
        EXPECT_EQ(d.log, c.transcript);
        EXPECT_STREQ(d.getFileName(),
                     c.answer == 2 || c.failSave ? current.c_str() : other.c_str());
    }
    // Save & Load over the document's own existing file asks about
    // overwriting first, and loads only after the save.
    {
        ASSERT_TRUE(kvtest::writeFile(current, "old"));
        TestDocument d(current);
        d.setModified(1);
        d.askLoad(nullptr, 0);
        choose(d, other);
        answer(d.saveChangesAnswer(), 0);
        ASSERT_NE(d.overwriteDialog(), nullptr);
        EXPECT_STREQ(d.overwriteDialog()->getMessage(), "Overwrite existing file \"a.kvt\"?");
        EXPECT_TRUE(d.log.empty());
        answer(d.overwriteAnswer(), 0);
        EXPECT_EQ(d.log, (std::vector<std::string>{"save " + current, "load " + other}));
        std::remove(current.c_str());
    }
    // Without the question when asked so.
    TestDocument d(current);
    d.setModified(1);
    d.askLoad(nullptr, 1);
    choose(d, other);
    EXPECT_EQ(d.saveChangesDialog(), nullptr);
    EXPECT_EQ(d.log, std::vector<std::string>{"load " + other});
}

TEST_F(SI_SaveLoadTest, ReportsShowSavesByDefaultAndLoadsWhenAsked)
{
    TestDocument d(dir.file("a.kvt"));
    d.chosenFile().setValue(dir.file("x.kvt").c_str());
    d.loadChosen();
    deliver();
    EXPECT_EQ(d.wasReportShown(), 0);
    EXPECT_STREQ(d.getMessage(), "x.kvt loaded successfully.");
    d.setReportLoads(1);
    d.loadChosen();
    deliver();
    EXPECT_EQ(d.wasReportShown(), 1);

    TestDocument s(dir.file("new.kvt"));
    s.saveCurrent();
    deliver();
    EXPECT_EQ(s.wasReportShown(), 1);
    EXPECT_STREQ(s.getMessage(), "new.kvt saved successfully.");
    // Two failures in a row each show their own message.
    s.failSave = true;
    s.setFileName(dir.file("first.kvt").c_str());
    s.saveCurrent();
    EXPECT_STREQ(s.getMessage(), "first.kvt save errors: \n");
    EXPECT_EQ(s.getDetails(), "disk full");
    s.setFileName(dir.file("second.kvt").c_str());
    s.saveCurrent();
    EXPECT_STREQ(s.getMessage(), "second.kvt save errors: \n");
}

// A load that answers 1 but says part of the document did not load is
// reported as a warning with that text under "Details...", even when
// loads are not reported: it is not a success. The name stays the loaded
// file's (what loaded is kept).
TEST_F(SI_SaveLoadTest, ALoadWithProblemsIsReportedAsAWarning)
{
    TestDocument d(dir.file("a.kvt"));
    d.problems = "Error: node odd1 has an unknown type";
    d.chosenFile().setValue(dir.file("x.kvt").c_str());
    d.loadChosen();
    deliver();
    ASSERT_EQ(d.wasReportShown(), 1);
    EXPECT_STREQ(d.getMessage(), "x.kvt load errors: \n");
    EXPECT_EQ(d.getDetails(), d.problems);
    ASSERT_NE(d.reportDialog(), nullptr);
    EXPECT_EQ(d.reportDialog()->getSeverity(), SI_SEVERITY_WARNING);
    EXPECT_EQ(std::string(d.getFileName()), dir.file("x.kvt"));
}

// "Details..." of a failure report opens a window titled "Details" whose
// scrolled text shows the error text; the text is then forgotten, so that a
// second press opens an empty window.
TEST_F(SI_SaveLoadTest, DetailsShowTheErrorTextInAScrolledWindow)
{
    TestDocument d(dir.file("doc.kvt"));
    d.failSave = true;
    d.saveCurrent();
    deliver();
    ASSERT_EQ(d.getDetails(), "disk full");
    answer(d.reportAnswer(), 0);
    ASSERT_EQ(d.getDetailsWindowCount(), 1);
    NT_Window *w = d.getDetailsWindow(0);
    EXPECT_STREQ(w->getTitle(), "Details");
    EXPECT_TRUE(w->isOpen());
    EXPECT_FLOAT_EQ(w->getUnitWidth(), 5.0f);
    SI_ScrolledText *text = d.getDetailsText(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParentFeel(), w);
    ASSERT_NE(text->getDisplay(), nullptr);
    char line[64] = "";
    text->getDisplay()->getLastLine(line, sizeof line);
    EXPECT_STREQ(line, "disk full");
    EXPECT_EQ(d.getDetails(), "");
    // A second press opens another window, empty now that the text is
    // forgotten; "Okay" opens none.
    answer(d.reportAnswer(), -1);
    answer(d.reportAnswer(), 0);
    ASSERT_EQ(d.getDetailsWindowCount(), 2);
    EXPECT_TRUE(d.getDetailsWindow(1)->isOpen());
    line[0] = 'x';
    line[1] = '\0';
    d.getDetailsText(1)->getDisplay()->getLastLine(line, sizeof line);
    EXPECT_STREQ(line, "");
    answer(d.reportAnswer(), -1);
    answer(d.reportAnswer(), 1);
    EXPECT_EQ(d.getDetailsWindowCount(), 2);
}

TEST_F(SI_SaveLoadTest, AQuitGoesOnOnlyOnceTheDocumentIsSafe)
{
    TestDocument clean(dir.file("a.kvt"));
    clean.requestQuit(nullptr);
    EXPECT_EQ(clean.log, std::vector<std::string>{"quit"});

    struct Case
    {
        int answer;
        bool failSave;
        std::vector<std::string> transcript;
    };
    const std::string name = dir.file("q.kvt");
    const Case cases[] = {
        {0, false, {"save " + name, "quit"}},
        // A failed save keeps the program running: quitting would lose
        // the unsaved changes the user asked to keep.
        {0, true, {"save " + name}},
        {1, false, {"quit"}},
        {2, false, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.answer) + (c.failSave ? " failing" : ""));
        std::remove(name.c_str()); // a fresh name: no overwrite question
        TestDocument d(name);
        d.failSave = c.failSave;
        d.setModified(1);
        d.requestQuit(nullptr);
        deliver();
        ASSERT_NE(d.saveChangesDialog(), nullptr);
        EXPECT_STREQ(d.saveChangesDialog()->getMessage(), "Save changes to \"q.kvt\" before quit?");
        answer(d.saveChangesAnswer(), c.answer);
        EXPECT_EQ(d.log, c.transcript);
    }
}

// A name written with a variable, as the file dialog hands it back, is
// expanded before the document is written or read; a failure gives the
// name back as the user wrote it.
TEST_F(SI_SaveLoadTest, TheNameIsExpandedBeforeTheDocumentIsWrittenOrRead)
{
    UTsetEnv("KV_SAVELOAD_DIR", dir.path().c_str());
    TestDocument d("$KV_SAVELOAD_DIR/v.kvt");
    d.saveCurrent();
    deliver();
    d.chosenFile().setValue("$KV_SAVELOAD_DIR/w.kvt");
    d.loadChosen();
    deliver();
    EXPECT_EQ(d.log, (std::vector<std::string>{"save " + dir.file("v.kvt"),
                                               "load " + dir.file("w.kvt")}));
    EXPECT_EQ(d.getResult(), 1);
    d.failLoad = true;
    d.chosenFile().setValue("$KV_SAVELOAD_DIR/bad.kvt");
    d.loadChosen();
    deliver();
    EXPECT_EQ(d.log.back(), "load " + dir.file("bad.kvt"));
    EXPECT_STREQ(d.getFileName(), dir.file("w.kvt").c_str());
    UTunsetEnv("KV_SAVELOAD_DIR");
}

// Only a picked name (a change of reason 1) starts a load or a save; any
// other change of the chosen file (a name being typed, say) is only
// followed by the document's name.
TEST_F(SI_SaveLoadTest, OnlyAPickedNameStartsALoadOrASave)
{
    const std::string typed = dir.file("typed.kvt");
    for (bool loading : {true, false})
    {
        SCOPED_TRACE(loading ? "load" : "save");
        std::remove(typed.c_str());
        TestDocument d(dir.file("a.kvt"));
        if (loading)
            d.askLoad(nullptr, 1);
        else
            d.askSave(nullptr);
        d.chosenFile().setValue(typed.c_str());
        d.chosenFile().changed(nullptr, 0);
        deliver();
        EXPECT_TRUE(d.log.empty());
        EXPECT_STREQ(d.getFileName(), typed.c_str());
        d.chosenFile().changed(nullptr, 1);
        deliver();
        EXPECT_EQ(d.log, std::vector<std::string>{(loading ? "load " : "save ") + typed});
    }
}

// The base answers failure, not success: it writes no file, and a success
// would tell the user a document was saved that no file holds.
TEST_F(SI_SaveLoadTest, TheBaseReadsAndWritesNothingAndSaysSo)
{
    SI_SaveFile base(dir.file("b.kvt").c_str(), 0);
    EXPECT_EQ(base.save(), 0);
    EXPECT_EQ(base.load(), 0);
    EXPECT_STREQ(base.getError(), "not implemented");
    base.loadChosen();
    base.chosenFile().setValue(dir.file("c.kvt").c_str());
    base.loadChosen();
    EXPECT_EQ(base.getResult(), 0);
    EXPECT_STREQ(base.getMessage(), "c.kvt load errors: \n");
    // The name goes back to what it was.
    EXPECT_STREQ(base.getFileName(), dir.file("b.kvt").c_str());
}

} // namespace

// The chooser window shows the busy cursor while the document is written
// or read, and its own cursor again afterwards, whether the call worked.
TEST_F(SI_SaveLoadTest, TheChooserWindowShowsTheBusyCursorWhileTheDocumentIsReadOrWritten)
{
    UI_Window chooser;
    manager->setObjectSymbol("SI_ChooserWindow", &chooser);
    const int before = chooser.getCursorDepth();
    for (bool fail : {false, true})
    {
        SCOPED_TRACE(fail ? "failing" : "working");
        const std::string name = dir.file(fail ? "f.kvt" : "w.kvt");
        std::remove(name.c_str());
        TestDocument d(name);
        d.watched = &chooser;
        d.failSave = d.failLoad = fail;
        d.saveCurrent();
        deliver();
        EXPECT_EQ(d.depthWhileBusy, before + 1) << "save";
        EXPECT_EQ(chooser.getCursorDepth(), before);
        ASSERT_NE(chooser.getCursorAt(before + 1), nullptr);
        d.depthWhileBusy = -1;
        d.askLoad(nullptr, 1); // no display: the chooser answers at once
        choose(d, name);
        EXPECT_EQ(d.depthWhileBusy, before + 1) << "load";
        EXPECT_EQ(chooser.getCursorDepth(), before);
    }
    manager->setObjectSymbol("SI_ChooserWindow", nullptr);
}

namespace {
void *theDialogOwner = nullptr;
int theDialogCalls = 0;
int ownerOfDialog(const char *, char *, size_t, const char *, int, void *owner)
{
    theDialogOwner = owner;
    theDialogCalls++;
    return SYS_DIALOG_CANCELLED;
}
} // namespace

// The open and save dialogs belong to the player's main window.
TEST(SI_SaveLoadDialogTest, TheFileDialogsBelongToTheMainWindow)
{
    kvtest::XvfbServer x(640, 480);
    if (!x.ok())
        GTEST_SKIP() << x.why();
    RE_OGLRender render(nullptr);
    render.makeAppRender();
    RE_WindowInfo info;
    RE_Window main(render.getServer(), info);
    main.setGeometry(0, 0, 50, 50);
    ASSERT_NE(main.open(), 0u);
    ASSERT_NE(REgetMainWindowHandle(), 0u);
    const SYS_FileDialogHook old = SYSgetFileDialogHook();
    SYSsetFileDialogHook(ownerOfDialog);
    TestDocument d("a.kvt");
    d.askSave(nullptr);
    const void *saveOwner = theDialogOwner;
    theDialogOwner = nullptr;
    d.askLoad(nullptr, 1);
    SYSsetFileDialogHook(old);
    EXPECT_EQ(theDialogCalls, 2);
    const void *mainId = reinterpret_cast<void *>(uintptr_t(REgetMainWindowHandle()));
    EXPECT_EQ(saveOwner, mainId);
    EXPECT_EQ(theDialogOwner, mainId);
}

namespace {

// The overwrite question looks for the very file the document is about to
// write: the name once expanded, taken as it stands. A name holding a
// backslash names a file of its own on this system; turning the backslash
// into a slash would look for another file and write over this one without
// asking.
TEST_F(SI_SaveLoadTest, TheOverwriteQuestionLooksForTheFileThatIsWritten)
{
    const std::string own = dir.file("a\\b.kvt");
    ASSERT_TRUE(kvtest::writeFile(own, "old"));
    TestDocument d(own);
    d.saveCurrent();
    deliver();
    ASSERT_NE(d.overwriteDialog(), nullptr);
    EXPECT_STREQ(d.overwriteDialog()->getMessage(), "Overwrite existing file \"a\\b.kvt\"?");
    EXPECT_TRUE(d.log.empty()); // nothing written before the answer
    answer(d.overwriteAnswer(), 0);
    EXPECT_EQ(d.log, std::vector<std::string>{"save " + own});
}


// Each dialog carries its severity and its buttons: the save-changes
// question a warning defaulting to "Save & ...", the overwrite question a
// warning defaulting to "Overwrite", the report a message (a failure: the
// error severity) with "Details..." and "Okay" (which of these two is the
// default is left open).
TEST_F(SI_SaveLoadTest, DialogsCarryTheirSeverityAndDefaultButton)
{
    const std::string own = dir.file("sev.kvt");
    ASSERT_TRUE(kvtest::writeFile(own, "old"));
    TestDocument d(own);
    d.setModified(1);
    d.requestQuit(nullptr);
    deliver();
    d.saveCurrent();
    deliver();
    d.failSave = true;
    answer(d.overwriteAnswer(), 0);
    struct Case
    {
        const char *what;
        SI_Confirm *dialog;
        int severity;
        std::vector<std::string> labels;
        int defaultButton; // index into labels, -1 when not fixed
    } cases[] = {
        {"save changes", d.saveChangesDialog(), SI_SEVERITY_WARNING,
         {"Save & Quit", "Discard & Quit", "Cancel"}, 0},
        {"overwrite", d.overwriteDialog(), SI_SEVERITY_WARNING, {"Overwrite", "Cancel"}, 0},
        {"failure report", d.reportDialog(), SI_SEVERITY_ERROR, {"Details...", "Okay"}, -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.dialog, nullptr);
        EXPECT_EQ(c.dialog->getSeverity(), c.severity);
        ASSERT_EQ(c.dialog->getButtonCount(), int(c.labels.size()));
        for (int b = 0; b < c.dialog->getButtonCount(); b++)
        {
            auto *label = dynamic_cast<UI_Text *>(c.dialog->getButton(b)->getLabelLook());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getText(), c.labels[size_t(b)]);
        }
        if (c.defaultButton >= 0)
        {
            EXPECT_EQ(c.dialog->getDefaultButton(), c.dialog->getButton(c.defaultButton));
        }
    }
    // A success afterwards shows the report as a message.
    d.failSave = false;
    d.saveCurrent();
    answer(d.overwriteAnswer(), 0);
    ASSERT_EQ(d.wasReportShown(), 1);
    EXPECT_EQ(d.reportDialog()->getSeverity(), SI_SEVERITY_MESSAGE);
}

} // namespace
