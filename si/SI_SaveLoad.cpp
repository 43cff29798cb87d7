/*
 * Drives saving and loading as a chain of value changes and dialog answers. A picked file lands in
 * myChosen, whose change comes to handleEvent; that may ask about unsaved changes first, then
 * passes the name on to changed, which starts doLoad or doSave by myMode. Each question returns at
 * once, and the conversation goes on in the on... handler of its answer value, so myMode,
 * myPrevious and myChosen must keep their contents in between. myMode is 'r' for a load, 'w' for a
 * save and 'q' for a quit that may save first. A failed or refused step gives back the name kept
 * in myPrevious.
 */
#include "si/SI_SaveLoad.h"

#include "render/RE_Window.h"
#include "si/SI_Confirm.h"
#include "si/SI_ScrolledText.h"
#include "sys/SYS_File.h"
#include "ui/NT_Window.h"
#include "ui/UI_Feel.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Split.h"
#include "util/UT_DirUtil.h"

#include <stdint.h>
#include <string.h>

namespace {

const char *const theDefaultWindowName = "SI_ChooserWindow";
const char *const theDefaultChooserName = "SI_FileChooser";
const char *const theNotImplemented = "not implemented";

// Turns a null string pointer into "", so callers can test the first character or build a
// std::string without a null check.
const char *textOf(const UI_Value &v)
{
    const char *s = v.getStringPointer();
    return s ? s : "";
}

} // namespace

SI_SaveFile::SI_SaveFile(const char *name, char flag)
    : UI_Value(name ? name : ""), myPrevious(name ? name : ""),
      mySaveChangesAnswer(-1), myChosen(""), myOverwriteAnswer(-1),
      myReportAnswer(-1), myFlag(flag)
{
    // myChosen reports through handleEvent as a dependent, while the three answers go straight to
    // their own handlers.
    myChosen.addDependent(this);
    mySaveChangesAnswer.addInterest(
        this, static_cast<UI_EventMethod>(&SI_SaveFile::onSaveChanges));
    myOverwriteAnswer.addInterest(
        this, static_cast<UI_EventMethod>(&SI_SaveFile::onOverwrite));
    myReportAnswer.addInterest(
        this, static_cast<UI_EventMethod>(&SI_SaveFile::onReport));
}

SI_SaveFile::~SI_SaveFile()
{
    // The dialogs were built on the answer values, so they go first, while those values still
    // exist and before the interests are dropped.
    mySaveChanges.reset();
    myReport.reset();
    myOverwrite.reset();
    myChosen.removeDependent(this);
    mySaveChangesAnswer.removeInterest(this);
    myOverwriteAnswer.removeInterest(this);
    myReportAnswer.removeInterest(this);
}

// What a document supplies ----------------------------------------------------

int SI_SaveFile::save()
{
    UIunimplemented(className(), "save");
    return 0;
}

int SI_SaveFile::load()
{
    UIunimplemented(className(), "load");
    return 0;
}

const char *SI_SaveFile::getError()
{
    return theNotImplemented;
}

UI_Object *SI_SaveFile::getChooser()
{
    UI_Manager *m = getManager();
    return m ? m->findObjectSymbol(myChooserName ? myChooserName
                                                 : theDefaultChooserName)
             : nullptr;
}

UI_Object *SI_SaveFile::getChooserWindow()
{
    UI_Manager *m = getManager();
    return m ? m->findObjectSymbol(myChooserWindowName ? myChooserWindowName
                                                       : theDefaultWindowName)
             : nullptr;
}

void SI_SaveFile::confirmQuit()
{
    if (UI_Manager *m = getManager())
        m->confirmQuit();
}

const char *SI_SaveFile::getFileName()
{
    return getStringPointer();
}

void SI_SaveFile::setFileName(const char *name)
{
    setValue(name ? name : "");
}

void SI_SaveFile::restoreName()
{
    // Undoes the picked name and any expansion done by expandName. The base changed is called
    // directly, so the announcement starts no load or save.
    setFileName(textOf(myPrevious));
    UI_Value::changed(this, 1);
}

// The busy cursor on the chooser window (when there is one) while the
// document is read or written.
class SI_SaveFile::BusyCursor
{
public:
    explicit BusyCursor(SI_SaveFile &file)
        : myWindow(dynamic_cast<UI_Feel *>(file.getChooserWindow()))
    {
        // The window is looked up once and kept, so the push and the pop reach the same one. With
        // no window both do nothing.
        if (myWindow)
            myWindow->pushCursor(UIfindCursor("busy"));
    }
    ~BusyCursor()
    {
        if (myWindow)
            myWindow->popCursor();
    }
    // A copy would pop the cursor a second time for a single push.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    UI_Feel *myWindow;
};

void SI_SaveFile::closeChooserWindow()
{
    if (auto *w = dynamic_cast<UI_Feel *>(getChooserWindow()))
        w->setOpen(0);
}

void SI_SaveFile::setReportLoads(int on)
{
    // Bit 1 stands for loads and bit 2 for saves. The flags start at 2, so successful saves are
    // reported and successful loads are not; setReportLoads(1) makes them 3 and both are. Failures
    // are shown whatever the flags.
    myReportFlags = on ? (myReportFlags | 1) : (myReportFlags & ~1);
}

void SI_SaveFile::setReportSaves(int on)
{
    myReportFlags = on ? (myReportFlags | 2) : (myReportFlags & ~2);
}

std::string SI_SaveFile::lastComponent() const
{
    const char *name = getStringPointer();
    if (!name)
        return std::string();
    // "/a/b/song.trk" gives "song.trk", a name without a slash comes back whole, and one ending in
    // a slash gives an empty string.
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// Asking for a file -----------------------------------------------------------

void SI_SaveFile::askFile(const char *title)
{
    // The dialog belongs to the player's main window.
    void *owner = reinterpret_cast<void *>(uintptr_t(REgetMainWindowHandle()));
    const std::string answer = UTshowFileDialog(
        title, getFileName(), getPattern(), myMode == 'r', owner, 1);
    // An empty answer changes neither the name nor myChosen, though myMode stays as the caller set
    // it.
    if (answer.empty())
        return;
    myChosen.setValue(answer.c_str());
    // Reason 1 marks a picked name. It is what lets handleEvent ask its question and changed start
    // the work.
    myChosen.changed(nullptr, 1);
}

void SI_SaveFile::askSave(const char *title)
{
    // The mode must be set before askFile, which reads it to choose the kind of dialog, and the
    // change it announces is acted on by mode as well.
    myMode = 'w';
    myNoSavePrompt = false;
    myOverwriteConfirmed = false;
    // Kept before the pick overwrites the name, so that restoreName can return to it.
    myPrevious.setValue(textOf(*this));
    askFile(title ? title : "Save to:");
}

void SI_SaveFile::askLoad(const char *title, int noSavePrompt)
{
    myMode = 'r';
    myNoSavePrompt = noSavePrompt != 0;
    myPrevious.setValue(textOf(*this));
    askFile(title ? title : "Load from:");
}

void SI_SaveFile::handleEvent(UI_Event *event)
{
    if (event->type != UI_VALUE_CHANGE || event->value != &myChosen)
    {
        UI_Value::handleEvent(event);
        return;
    }
    const char *chosen = textOf(myChosen);
    if (!*chosen)
    {
        closeChooserWindow();
        return;
    }
    // This comes before the base takes over the chosen name. The value still names the open
    // document, so "Save & Load" writes the old file, while the new name waits in myChosen.
    if (event->data == 1 && myMode == 'r' && isModified() && !myNoSavePrompt)
    {
        askChanges("Load", "Save changes to \"%s\" before load?");
        return;
    }
    // The name follows the chosen file with the change's own reason: only
    // a picked name (reason 1) goes on to the load or the save.
    UI_Value::handleEvent(event);
}

void SI_SaveFile::loadChosenNow()
{
    const std::string chosen = textOf(myChosen);
    setFileName(chosen.c_str());
    // Passing myChosen as the source with reason 1 is what makes changed go on to the load. Going
    // here directly also skips the unsaved changes question in handleEvent, so it isn't asked
    // twice.
    changed(&myChosen, 1);
}

void SI_SaveFile::changed(UI_Object *source, int data,
                          const UI_DeviceState *state)
{
    if (source == &myChosen && data == 1)
    {
        // Dependents hear of the new name before the file is read or written. Any mode but 'r'
        // leads to a save.
        UI_Value::changed(source, data, state);
        if (myMode == 'r')
            doLoad();
        else
            doSave();
        return;
    }
    UI_Value::changed(source, data, state);
}

void SI_SaveFile::loadChosen()
{
    myMode = 'r';
    myPrevious.setValue(textOf(*this));
    loadChosenNow();
}

// Saving and loading -----------------------------------------------------------

void SI_SaveFile::saveCurrent()
{
    myNoSavePrompt = false;
    myOverwriteConfirmed = false;
    myMode = 'w';
    myPrevious.setValue(textOf(*this));
    doSave();
}

void SI_SaveFile::expandName()
{
    // The document reads and writes the file the name stands for; a failure
    // gives the name back as it was written (restoreName).
    expandVariables();
    expandHome();
}

void SI_SaveFile::doSave()
{
    expandName();
    // The name as expanded is the file the document writes: the question
    // looks for that very file, without rewriting the name again.
    const char *path = getFileName();
    // A stat result of 0 means the file exists. The question then ends this call, and onOverwrite
    // calls doSave again with myOverwriteConfirmed set, which skips this test.
    SYS_StatInfo info;
    if (!myOverwriteConfirmed && path && *path && SYSstat(path, &info) == 0)
    {
        askOverwrite();
        // A pending question counts as no failure for getResult. myMode is left alone, so a
        // waiting quit or load is still known when the answer comes.
        myResult = 1;
        return;
    }
    // The mode is 'w' during the save so that the report speaks of saving, even when a quit or a
    // load started it.
    const char mode = myMode;
    myMode = 'w';
    {
        // The inner block ends the busy cursor before any report is shown.
        BusyCursor busy(*this);
        myResult = save();
    }
    if (myResult == 0)
    {
        reportFailure(getError(), SI_SEVERITY_ERROR);
        restoreName();
    }
    else
    {
        closeChooserWindow();
        reportSuccess();
    }
    // The mode has to be back before the steps below: loadChosenNow ends in changed, which reads
    // myMode. Left at 'w', it would save the document under the name of the file to be loaded.
    myMode = mode;
    // A quit or a load waits for the save: it goes on only once the
    // document is safe, so that a failed save loses no changes.
    if (mode == 'q' && myResult != 0)
        confirmQuit();
    else if (mode == 'r' && myResult != 0)
    {
        // The name just saved becomes the one to return to if the load that follows fails.
        myPrevious.setValue(textOf(*this));
        loadChosenNow();
    }
}

void SI_SaveFile::doLoad()
{
    const char mode = myMode;
    // Set for the messages and the report flags, and put back at the end, so doLoad can be called
    // in any mode.
    myMode = 'r';
    {
        BusyCursor busy(*this);
        expandName();
        myResult = load();
    }
    if (myResult == 0)
    {
        reportFailure(getError(), SI_SEVERITY_ERROR);
        restoreName();
    }
    else
    {
        closeChooserWindow();
        const char *problems = getLoadProblems();
        if (problems && *problems)
            reportFailure(problems, SI_SEVERITY_WARNING);
        else
            reportSuccess();
    }
    myMode = mode;
}

void SI_SaveFile::requestQuit(const char *question)
{
    if (!isModified())
    {
        confirmQuit();
        return;
    }
    myMode = 'q';
    myPrevious.setValue(textOf(*this));
    // With the confirmation cleared, "Save & Quit" onto an existing file still asks before
    // overwriting.
    myOverwriteConfirmed = false;
    askChanges("Quit", question ? question
                                : "Save changes to \"%s\" before quit?");
}

// Questions -----------------------------------------------------------------

void SI_SaveFile::showDialog(std::unique_ptr<SI_Confirm> &, UI_Value &answer)
{
    // -1 means no button yet. It is announced too, and the answer handlers ignore it, so an
    // earlier answer can't be taken for a new one.
    answer.setValue(-1);
    answer.changed(nullptr, 1);
}

void SI_SaveFile::askChanges(const char *action, const char *format)
{
    // Built afresh each time because the button texts depend on the action. "Load" gives "Save &
    // Load", "Discard & Load" and "Cancel", answered as 0, 1 and 2. The format takes one string,
    // the last part of the current name, and this holds for the question given to requestQuit too.
    mySaveChanges.reset();
    if (!*textOf(*this))
        return;
    mySaveChanges.reset(
        new SI_Confirm(&mySaveChangesAnswer, nullptr, SI_SEVERITY_WARNING));
    const std::string save = std::string("Save & ") + action;
    const std::string discard = std::string("Discard & ") + action;
    mySaveChanges->addButton(save.c_str(), 1);
    mySaveChanges->addButton(discard.c_str(), 0);
    mySaveChanges->addButton("Cancel", 0);
    mySaveChanges->setMessageFormatted(format, lastComponent().c_str());
    showDialog(mySaveChanges, mySaveChangesAnswer);
}

void SI_SaveFile::onSaveChanges(UI_Event *event)
{
    if (event && event->data == 4)
        return;
    switch (mySaveChangesAnswer.getInt())
    {
    case 0:
        // doSave itself goes on to the quit or the load, since myMode still holds 'q' or 'r'.
        doSave();
        break;
    case 1:
        if (myMode == 'q')
            confirmQuit();
        else if (myMode == 'r')
        {
            myPrevious.setValue(textOf(*this));
            loadChosenNow();
        }
        break;
    default:
        break;
    }
}

void SI_SaveFile::askOverwrite()
{
    if (!*textOf(*this))
        return;
    // One dialog serves every overwrite question, as only the file name in its message changes.
    if (!myOverwrite)
    {
        myOverwrite.reset(
            new SI_Confirm(&myOverwriteAnswer, nullptr, SI_SEVERITY_WARNING));
        myOverwrite->addButton("Overwrite", 1);
        myOverwrite->addButton("Cancel", 0);
    }
    myOverwrite->setMessageFormatted("Overwrite existing file \"%s\"?",
                                     lastComponent().c_str());
    showDialog(myOverwrite, myOverwriteAnswer);
}

void SI_SaveFile::onOverwrite(UI_Event *event)
{
    if (event && event->data == 4)
        return;
    const int answer = myOverwriteAnswer.getInt();
    if (answer < 0)
        return;
    if (answer == 0)
    {
        // The confirmation holds for this one save only; the next save onto an existing file asks
        // again.
        myOverwriteConfirmed = true;
        doSave();
        myOverwriteConfirmed = false;
    }
    else
        restoreName();
}

// Reports --------------------------------------------------------------------

void SI_SaveFile::ensureReport()
{
    if (myReport)
        return;
    myReport.reset(new SI_Confirm(&myReportAnswer, nullptr, SI_SEVERITY_MESSAGE));
    myReport->addButton("Details...", 0);
    myReport->addButton("Okay", 1);
}

void SI_SaveFile::reportSuccess()
{
    // The message is built even when the flags keep the dialog away, so getMessage can still tell
    // the outcome. With an empty prefix, saving "/tmp/a.trk" gives "a.trk saved successfully."
    myMessage = std::string(messagePrefix(myMode)) + lastComponent() + " " +
                (myMode == 'r' ? "loaded" : "saved") + " successfully.";
    myReportShown = false;
    if ((myMode == 'r' && (myReportFlags & 1)) ||
        (myMode != 'r' && (myReportFlags & 2)))
    {
        ensureReport();
        myReport->setSeverity(SI_SEVERITY_MESSAGE);
        myReport->setMessageFormatted("%s", myMessage.c_str());
        myReportShown = true;
        showDialog(myReport, myReportAnswer);
    }
    afterReport();
}

void SI_SaveFile::reportFailure(const char *details, int severity)
{
    myMessage = std::string(messagePrefix(myMode)) + lastComponent() + " " +
                (myMode == 'r' ? "load" : "save") + " errors: \n";
    // Kept as a copy until the report is answered, because onReport shows the text only later.
    myDetails = details ? details : "";
    ensureReport();
    myReport->setSeverity(severity);
    myReport->setMessageFormatted("%s", myMessage.c_str());
    myReportShown = true;
    showDialog(myReport, myReportAnswer);
    afterReport();
}

void SI_SaveFile::onReport(UI_Event *event)
{
    if (event && event->data == 4)
        return;
    const int answer = myReportAnswer.getInt();
    if (answer < 0)
        return;
    if (answer == 0)
    {
        // The error text in a window of its own that scrolls, however long
        // the text is (empty once an earlier press took it).
        std::unique_ptr<NT_Window> window(new NT_Window("Details"));
        window->setSize(5.0f, 5.0f);
        window->setStretch(1, 1);
        std::unique_ptr<SI_ScrolledText> text(new SI_ScrolledText(20));
        text->setStretch(1, 1);
        text->getDisplay()->setText(myDetails.c_str());
        window->appendChild(text.get());
        if (RE_OGLRender *r = getRenderer())
            window->layout(r);
        window->setOpen(1);
        // The window was given a plain pointer to the text, so both are stored here and live as
        // long as this object. Further presses add new pairs at the same index in the two lists.
        myDetailsTexts.push_back(std::move(text));
        myDetailsWindows.push_back(std::move(window));
    }
    // Either button uses up the details.
    myDetails.clear();
}
