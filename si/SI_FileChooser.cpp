/*
 * Lets the user walk through folders and name a file: text fields, lists and buttons share a few
 * values, and watches on those values turn a change into movement. New path or file text goes
 * through gotoPath, which sorts out whether it names a folder, a file or both; changeDirectory
 * then moves the model and refills the lists, while refresh rescans the folder already shown, from
 * a timer and before drawing. The current folder is held in two forms that must move together:
 * myResolved, the expanded place, and myWritten, the text the user sees, variables included. The
 * parts are built late, at the first layout or opening, so methods callable earlier test for null
 * parts. Accept joins the path and file texts and announces the result on the value bound to the
 * chooser.
 */
#include "si/SI_FileChooser.h"

#include "si/SI_Button.h"
#include "si/SI_ButtonStrip.h"
#include "si/SI_DirModel.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_ScrollBar.h"
#include "si/SI_TextChoice.h"
#include "sys/SYS_Dialog.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Process.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Split.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_FileUtil.h"

#include <cmath>
#include <memory>
#include <string.h>

namespace {

const float theDefaultWidth = 5.0f;
const float theMargin = 0.1f;
const float theSpacing = 0.07f;
// The refresh timer's two intervals: the short one runs while myFreshRedraws is above zero, the
// long one afterwards.
const int theRefreshMs = 3000;
const int theFirstRefreshMs = 300;
// The look of the Path field's label, and the most of its row it takes.
const int theLabelLook = 72;
// The look of the lists' titles.
const int theTitleLook = 23;
const float theLabelShare = 0.5f;
const char *const theDirectoriesLabel = "Directories";
const char *const theFilesLabel = "Files";
const char *const theFailedTitle = "No such file or directory";

// A null string reads as "", so callers may dereference the result or build a std::string from it
// without a test.
const char *textOf(const UI_Value &v)
{
    const char *s = v.getStringPointer();
    return s ? s : "";
}

bool startsWithSlash(const std::string &s)
{
    // "C:/..." counts as absolute too.
    size_t i = s.size() > 1 && isalpha((unsigned char)s[0]) && s[1] == ':' ? 2 : 0;
    // The size test covers the empty string and a bare "C:", where i is 2 and equals the length;
    // both count as relative.
    return i < s.size() && s[i] == '/';
}

// setFileKinds passes the address of myKinds as data, so the mask is read afresh for each name;
// without data it is 0.
int kindFilter(const char *name, void *data)
{
    return SIfilterByKind(name, data ? *static_cast<int *>(data) : 0);
}

} // namespace

// Passing a width of 0 makes the other constructor start from the default width; setSize then
// replaces both dimensions with -1.
SI_FileChooser::SI_FileChooser(int rows, SI_DirModel *model)
    : SI_FileChooser(0.0f, rows, nullptr, model)
{
    setSize(-1, -1);
}

// A width of zero or less falls back to the default, and fewer than 1 row to 10. jumpList has to
// end with a null pointer; a null list gives the three standard places and the temporary
// directory, if there is one.
SI_FileChooser::SI_FileChooser(float width, int rows, const char **jumpList,
                               SI_DirModel *model)
    : UI_Feel(nullptr, width > 0 ? width : theDefaultWidth, -1),
      myDriveValue(""), myDirValue("."), myFileValue(""), myAnswer(-1),
      myLookValue(0), myFilterToggle(1), myPatternValue("*"),
      myExploreValue(0), myDirScroll(0.01f, 0.1f, 0.0f, 1.0f),
      myFileScroll(0.01f, 0.1f, 0.0f, 1.0f),
      myModel(model ? model : new SI_LocalDirModel(nullptr)),
      myRows(rows < 1 ? 10 : rows)
{
    if (jumpList)
        for (const char **p = jumpList; *p; p++)
            myJumpList.emplace_back(*p);
    else
    {
        myJumpList = {"$KELVO", "$KFS/demo", "$HOME"};
        if (const char *tmp = UTgetTempDirectory())
            myJumpList.emplace_back(tmp);
    }
    // The source test keeps the chooser from answering itself: gotoPath and setCurrentDirectory
    // write these same values through setText with this as source, and without the test each such
    // write would start another move.
    auto watch = [this](UI_Value &v, void (SI_FileChooser::*fn)(UI_Event *)) {
        myWatches.emplace_back(new SI_ValueWatch([this, fn](UI_Event *e) {
            // The chooser's own announcements are not news to it.
            if (e->source != this)
                (this->*fn)(e);
        }));
        myWatches.back()->watch(&v);
    };
    watch(myFileValue, &SI_FileChooser::fileChanged);
    watch(myDirValue, &SI_FileChooser::directoryChanged);
    watch(myAnswer, &SI_FileChooser::answerChanged);
    watch(myPatternValue, &SI_FileChooser::patternChanged);
    // The toggle changes how names are shown and not the folder, while refresh refills the lists
    // only when rescan answers non-zero; the stamp is therefore reset first.
    myWatches.emplace_back(new SI_ValueWatch([this](UI_Event *) {
        if (isOpen() && !myResolved.empty())
        {
            myModel->resetStamp();
            refresh();
        }
    }));
    myWatches.back()->watch(&myFilterToggle);
    myWatches.emplace_back(new SI_ValueWatch([this](UI_Event *) {
        if (!*textOf(myFileValue))
            return;
        // The folder as written ("." and relative places are taken from
        // the folder the chooser opened in), then the file.
        std::string path = placeOf(textOf(myDirValue));
        // placeOf strips trailing slashes except from "/", so the root gets no second one. Opened
        // in /shots, "." with the file a.tif gives /shots/a.tif.
        if (path.empty() || path.back() != '/')
            path += '/';
        path += SIexpandPath(textOf(myFileValue));
        myModel->viewFile(path.c_str());
    }));
    myWatches.back()->watch(&myLookValue);
    myWatches.emplace_back(new SI_ValueWatch([this](UI_Event *) {
        // A model that may show no file in an outside program (a synth's
        // chooser) opens no file manager either.
        if (!myResolved.empty() && myModel->canView())
            SYSopenUrl(myResolved.c_str());
    }));
    myWatches.back()->watch(&myExploreValue);
    // The model starts with the same pattern as myPatternValue; patternChanged and setPattern keep
    // the two in step later.
    myModel->setPattern("*");
}

SI_FileChooser::~SI_FileChooser()
{
    // The timer calls back into this object, so it goes before anything is taken apart.
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    // With the watches gone, a value that changes while the parts close or lose their values no
    // longer reaches the handlers, which use those parts.
    myWatches.clear();
    setOpen(0);
    // Parts last made go first; each leaves its parent before it goes.
    for (auto it = myParts.rbegin(); it != myParts.rend(); ++it)
    {
        UI_Feel *f = *it;
        // The parts are bound to values that are members of the chooser, so each is unbound before
        // it is deleted.
        f->setValue(nullptr);
        if (UI_Feel *p = f->getParentFeel())
            p->removeChild(f);
        delete f;
    }
    myParts.clear();
}

// Records a part for deletion by the chooser's destructor, which runs through myParts backwards. A
// parent therefore has to be recorded before its children, so that the children go first.
template <class T> T *SI_FileChooser::own(T *feel)
{
    myParts.push_back(feel);
    return feel;
}

// Text equal to the present one is neither stored nor announced. Passing this as source also keeps
// the chooser's own watches quiet, while fields bound to the value still hear of the change.
void SI_FileChooser::setText(UI_Value &v, const std::string &text,
                             UI_Object *source)
{
    if (text == textOf(v))
        return;
    v.setValue(text.c_str());
    v.changed(source, 1);
}

// Building -------------------------------------------------------------------

void SI_FileChooser::build()
{
    // Runs once, from layout or doOpen, whichever comes first. Settings made before that wait in
    // members such as myShowFiles, myFileLook and myStripRange and are handed to the new parts
    // below.
    myBuilt = true;
    // Margins the owner has set stay; the defaults apply only when both margin and spacing are 0.
    if (getMargin() == 0 && getSpacing() == 0)
        setMargins(theMargin, theSpacing);
    const float s = getSpacing();
    setLayoutType(UI_LAYOUT_VERTICAL);
    if (!getLook())
        setLook(SIgetLook(10, nullptr));
    const int row = UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM;

    // 1. A strut that holds the width.
    appendChild(own(new UI_Feel(nullptr, theDefaultWidth, 0.001f)));

    // 2. Path row.
    UI_Feel *pathRow = own(new UI_Feel(nullptr, -1, -1, row, 0, s));
    pathRow->setStretch(1, 0);
    appendChild(pathRow);
    myPathField = own(new SI_InputField("Path:  ", 0, 0, 0));
    // pathLabel measures with this look: it writes trial texts into it, and not into the field's
    // own label, until one fits.
    myLabelMeasure.reset(SIlookToOwn(SIgetLook(theLabelLook, "")));
    myPathField->setStretch(1, 0);
    pathRow->appendChild(myPathField);
    myPathField->setValue(&myDirValue);
    myExplore = own(new SI_Button("Explore...", UI_BUTTON_PUSH, 54, 0.0f, 0.0f));
    pathRow->appendChild(myExplore);
    myExplore->setValue(&myExploreValue);

    // 3. Top row: jump, up, drive; pattern; sequence toggle.
    UI_Feel *top = own(new UI_Feel(nullptr, -1, -1, row, 0, s));
    top->setStretch(1, 0);
    appendChild(top);
    UI_Feel *group = own(new UI_Feel(nullptr, -1, -1, row, 0, s));
    top->appendChild(group);
    // Jump and Up write in the font of the lists' titles.
    RE_OGLFont *titleFont = nullptr;
    {
        // Only the font pointer leaves this block, so the font has to outlive the look it was read
        // from, which may be freed at the closing brace.
        UI_Look *title = SIgetLook(theTitleLook, nullptr);
        std::unique_ptr<UI_Look> owned(SIlookToOwn(title));
        if (UI_Text *t = dynamic_cast<UI_Text *>(title))
            titleFont = t->getFont();
    }
    // A shared look is left alone: setting its font would change the text of every other part that
    // draws with it.
    auto takeTitleFont = [titleFont](UI_Look *look) {
        UI_Text *t = dynamic_cast<UI_Text *>(look);
        if (t && titleFont && !SIisSharedLook(t))
            t->setFont(titleFont);
    };
    myJump = own(new SI_TextChoice("Jump", nullptr));
    takeTitleFont(myJump->getLook());
    myJump->setSticky(1);
    // directoryChanged adds the entries itself, since it compares places and not just texts;
    // otherwise "." and its full path could both be listed.
    myJump->setAddOnChange(0);
    group->appendChild(myJump);
    myJump->setValue(&myDirValue);
    for (const std::string &place : myJumpList)
        myJump->addEntry(place.c_str());
    myUp = own(new SI_Button("Up", UI_BUTTON_PUSH, 50, 0.0f, 0.0f));
    takeTitleFont(myUp->getLook());
    // Up writes ".." as if it had been typed into the path. gotoPath turns it into the parent
    // folder, and setCurrentDirectory puts that folder's text into the value once the move is
    // made.
    myUp->setAssignedValue(new UI_Value(".."));
    group->appendChild(myUp);
    myUp->setValue(&myDirValue);
    // No drive letters here: the menu stays empty.
    myDrive = own(new SI_TextChoice("Drive", nullptr));
    myDrive->setAddOnChange(0);
    group->appendChild(myDrive);
    myDrive->setValue(&myDriveValue);
    top->appendChild(own(new UI_Feel(nullptr, 0.2f, 0.001f)));
    myPatternField = own(new SI_InputField("Pattern:", 0, 0, 0));
    myPatternField->setStretch(1, 0);
    top->appendChild(myPatternField);
    myPatternField->setValue(&myPatternValue);
    top->appendChild(own(new UI_Feel(nullptr, 0.2f, 0.001f)));
    myFilterButton = own(new SI_Button(UIgetImageLook("ListFilter", 3, 0),
                                       nullptr, UI_BUTTON_TOGGLE, 54, 0.3f,
                                       0.3f));
    top->appendChild(myFilterButton);
    myFilterButton->setValue(&myFilterToggle);

    // 4. The two lists with their bars.
    UI_Feel *lists = own(new UI_Feel(nullptr, -1, -1, row, 0, s));
    lists->setStretch(1, 1);
    appendChild(lists);
    // Each list model is tied to the value its picks change: the folder list to the path, the file
    // list to the file name. The handlers recognise a pick by the event's source, the list feel
    // itself.
    myDirList.reset(new SI_FileListModel(&myDirValue, SIgetLook(24, nullptr),
                                         SIgetLook(theTitleLook, nullptr),
                                         theDirectoriesLabel, nullptr, 0));
    myFileList.reset(new SI_FileListModel(&myFileValue,
                                          SIgetLook(24, nullptr),
                                          SIgetLook(theTitleLook, nullptr),
                                          theFilesLabel, myFileLook, 0));
    myFileList->setEnabled(myShowFiles);
    myFileList->setStripRange(myStripRange);
    struct Box
    {
        SI_FileListModel *model;
        UI_ScrollValue *scroll;
        UI_Chooser **feel;
        UI_Feel **bar;
    };
    UI_Feel *dirBar = nullptr;
    // Each list and its bar share one scroll value, which is how they follow each other. The last
    // two pointers say where to store the new parts; the folder list's bar goes to a local, since
    // only the file list's bar is enabled and disabled later.
    const Box boxes[2] = {{myDirList.get(), &myDirScroll, &myDirFeel, &dirBar},
                          {myFileList.get(), &myFileScroll, &myFileFeel, &myFileBar}};
    for (const Box &b : boxes)
    {
        UI_Feel *box = own(new UI_Feel(nullptr, -1, -1, row, 0, 0));
        box->setStretch(1, 1);
        lists->appendChild(box);
        UI_Chooser *c = own(new UI_Chooser(SIgetLook(32, nullptr), myRows, b.model));
        c->setStretch(1, 1);
        box->appendChild(c);
        c->setValue(b.scroll);
        b.model->setListFeel(c);
        SI_ScrollBar *bar = own(new SI_ScrollBar(0.18f, 0, 0));
        bar->setStretch(0, 1);
        box->appendChild(bar);
        bar->setValue(b.scroll);
        *b.feel = c;
        *b.bar = bar;
    }

    // 5. Bottom row: Accept/Cancel, file field, viewer button.
    UI_Feel *bottom = own(new UI_Feel(nullptr, -1, -1, row, 0, s));
    bottom->setStretch(getStretchX(), 0);
    appendChild(bottom);
    myStrip = own(new SI_ButtonStrip(0, UI_LAYOUT_HORIZONTAL));
    // The buttons sit on the chooser's own background.
    myStrip->setLook(nullptr);
    myStrip->setMargins(0, s);
    bottom->appendChild(myStrip);
    // Each button hands its index to the answer value.
    int index = 0;
    // The order is a contract with answerChanged: Accept hands over 0 and Cancel 1. A new button
    // has to go after these two.
    for (const char *label : {"Accept", "Cancel"})
    {
        SI_Button *b = myStrip->addButton(label, -1, 0.3f, UI_BUTTON_PUSH,
                                          &myAnswer, 54);
        b->setAssignedValue(new UI_Value(index++));
        // The strip creates these buttons, so they don't pass through own; recorded after the
        // strip, they are deleted before it.
        myParts.push_back(b);
    }
    myFileField = own(new SI_InputField("File:", 0, 0, 0));
    myFileField->setStretch(1, 0);
    myFileField->getField()->setNoBlankMap();
    bottom->appendChild(myFileField);
    myFileField->setValue(&myFileValue);
    myLook = own(new SI_Button(UIgetImageLook("Look", 3, 0), nullptr,
                               UI_BUTTON_PUSH, 54, 0.3f, 0.3f));
    // Stays off until updateLook finds a file that can be shown.
    myLook->enable(0);
    bottom->appendChild(myLook);
    myLook->setValue(&myLookValue);

    // Calls made before the parts existed only stored the setting; this applies it to them.
    setShowFiles(myShowFiles);
}

void SI_FileChooser::layout(RE_OGLRender *r)
{
    // The parts have to exist before the base class lays out the children.
    if (!myBuilt)
        build();
    UI_Feel::layout(r);
}

// Settings -------------------------------------------------------------------

void SI_FileChooser::setShowFiles(int show)
{
    myShowFiles = show != 0;
    if (myFileList)
        myFileList->setEnabled(myShowFiles);
    // These are null until build has run, which calls this method again at its end. The casts give
    // the braced list a single element type.
    for (UI_Feel *f : {static_cast<UI_Feel *>(myFileFeel), myFileBar,
                       static_cast<UI_Feel *>(myPatternField),
                       static_cast<UI_Feel *>(myFileField)})
        if (f)
            f->enable(myShowFiles);
    myFileScroll.sendEnable(myShowFiles);
}

void SI_FileChooser::setFileLookCallback(SI_RowLookCallback callback)
{
    myFileLook = callback;
    if (myFileList)
    {
        myFileList->setRowLookCallback(callback);
        // The file list shows as many of its rows as fit in the height of
        // the folder list below its title.
        const float row = myFileList->getMeasuredRowHeight();
        // Without a renderer the title can't be measured and counts as 0, so the whole height is
        // shared out among the rows.
        float w = 0, title = 0;
        RE_OGLRender *r = getRenderer();
        if (UI_Look *titleLook = myFileList->getHeaderLook(0))
            if (r)
                titleLook->getPreferredSize(r, &w, &title);
        const float height = myDirFeel ? myDirFeel->getUnitHeight() : 0.0f;
        // Rounds to the nearest whole row and keeps at least one: a height of 3.0 with a title of
        // 0.3 and rows of 0.25 gives 10.8, so 11 rows. The row > 0 test also prevents a division
        // by zero.
        if (myFileFeel && row > 0 && height > title)
            myFileFeel->setRows(std::max(1, int(std::lround((height - title) / row))));
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_FileChooser::setSequenceMode(int collapse, int stripRange)
{
    // Collapsing is only stored here. It takes effect the next time takeLists runs, and doOpen
    // enables the filter button by it.
    myCollapse = collapse != 0;
    myStripRange = stripRange != 0;
    if (myFileList)
        myFileList->setStripRange(myStripRange);
}

void SI_FileChooser::setFileKinds(int mask)
{
    // The filter receives the address of this member and not a copy, so the mask has to live as
    // long as the model may call the filter.
    myKinds = mask;
    myModel->setFileFilter(kindFilter, &myKinds);
    if (mask & SI_KIND_COLLAPSE)
        setSequenceMode(1, 0);
    // Tested last, so strip mode wins when both bits are set; with neither bit the sequence mode
    // stays as it was.
    if (mask & SI_KIND_COLLAPSE_STRIP)
        setSequenceMode(1, 1);
}

void SI_FileChooser::setPattern(const char *pattern)
{
    myPatternValue.setValue(pattern ? pattern : "");
    // With this as source patternChanged does not run, so its steps are carried out directly
    // below.
    myPatternValue.changed(this, 1);
    myModel->setPattern(pattern);
    myModel->resetStamp();
    refresh();
}

void SI_FileChooser::selectFile(const char *name)
{
    if (!myFileList)
        return;
    // Relies on myFileNames being in the order takeLists sorted it. A name that isn't found gives
    // a negative row, which clears the selection and shows the list from the top.
    const int row = SIfindSorted(myFileNames, name);
    myFileList->setSelected(row);
    if (myFileFeel)
        myFileFeel->showRow(row < 0 ? 0 : row);
}

// Moving ---------------------------------------------------------------------

void SI_FileChooser::gotoPath(const char *path, UI_Value *source,
                              int selectAFile)
{
    // The path itself is not kept. doOpen sees the flag and calls valueChanged, which reads the
    // bound value again.
    if (!isOpen() || !path)
    {
        myPending = true;
        return;
    }
    myRemembered.clear();
    // path arrives expanded, while the source still holds the text as typed, such as "$HOME/shots"
    // for /home/u/shots. It is copied now because the steps below may overwrite that same value.
    const std::string sourceText = source ? textOf(*source) : path;
    std::string target;
    const bool up = strcmp(path, "..") == 0;
    if (up)
    {
        std::string dir, last;
        // The written text is split first, so that variables survive: "$HOME/a/b" goes up to
        // "$HOME/a". Only if that can't be split is the resolved place used.
        if (!SIsplitPath(myWritten.c_str(), dir, last, SIexpandPath) &&
            !SIsplitPath(myResolved.c_str(), dir, last, SIexpandPath))
            return;
        if (myWritten == dir)
            return;
        // The name of the folder being left; changeDirectory passes it to showLists, so the
        // parent's list opens with that folder selected.
        myRemembered = last;
        myWritten = dir;
        target = SIexpandPath(dir.c_str());
    }
    else
        target = path;
    // "." and "./x" start from the folder the chooser opened in, other relative names from the
    // folder listed. Opened in /shots and listing /shots/a, "./b" means /shots/b but "b" means
    // /shots/a/b.
    if (target == ".")
        target = mySaved;
    else if (target.compare(0, 2, "./") == 0)
        target = mySaved + target.substr(1);

    // Puts the model in the listed folder first, because a relative target is looked up and
    // entered from where the model stands.
    myModel->changeDir(myResolved.c_str());
    bool selecting = false;
    int isDir = 0;
    // Three cases: an existing folder is entered, a text without a slash is taken as a file name
    // even if no such file exists, and anything else is split into folder and file.
    if (myModel->exists(target.c_str(), &isDir) && isDir)
    {
        const bool newDir = myResolved.empty() || myResolved != target;
        if (!up)
        {
            // A relative name extends the written path, so "$HOME" and "shots" become
            // "$HOME/shots"; an absolute one replaces it as typed. Going up has already set
            // myWritten.
            if (!startsWithSlash(target))
            {
                if (!myWritten.empty() && myWritten.back() != '/')
                    myWritten += '/';
                myWritten += sourceText;
            }
            else
                myWritten = sourceText;
        }
        // The text named only a folder, so no file name is left over from the last one.
        if (selectAFile)
            setText(myFileValue, "", this);
        if (newDir)
            changeDirectory(target.c_str(), myWritten.c_str());
        else
            refresh();
    }
    else if (target.find('/') == std::string::npos)
    {
        if (selectAFile)
            setText(myFileValue, target, this);
        refresh();
        selecting = selectAFile != 0;
    }
    else
    {
        // A folder and a file in it: the file part keeps its variables.
        const size_t slash = target.rfind('/');
        // For "/img.tif" the part before the slash is empty, so the root is named outright.
        std::string targetDir = slash == 0 ? "/" : target.substr(0, slash);
        std::string filePart = target.substr(slash + 1);
        std::string writtenDir = targetDir;
        // The source's last component is expanded to find its folder: a
        // variable that holds folders ($PICK = shots/img.tif) moves the
        // split into its text. A component that holds no folder stays as
        // written ($F stays $F).
        std::string dir, last;
        if (SIsplitPath(sourceText.c_str(), dir, last, SIexpandPath))
        {
            writtenDir = dir;
            const std::string own = sourceText.substr(sourceText.rfind('/') + 1);
            if (SIexpandPath(own.c_str()).find('/') == std::string::npos)
                filePart = own;
        }
        // A relative folder part is taken from the folder listed, as a
        // folder name is: joined to the written path, or Accept would name
        // the file of that part in the folder the chooser opened in.
        if (!startsWithSlash(targetDir) && !myWritten.empty())
            writtenDir = myWritten + (myWritten.back() == '/' ? "" : "/") + writtenDir;
        myWritten = writtenDir;
        setText(myDirValue, writtenDir, this);
        // Set before the folder is entered, because changeDirectory reads myFileValue to choose
        // the row to select.
        setText(myFileValue, filePart, this);
        int d = 0;
        if (myModel->exists(targetDir.c_str(), &d) && d &&
            (myResolved.empty() || targetDir != myResolved))
            changeDirectory(targetDir.c_str(), myWritten.c_str());
        else
            refresh();
        selecting = true;
    }
    if (selecting || (selectAFile && isDir))
    {
        // Comes after the lists are refilled, since the row is looked up among the new names.
        selectFile(textOf(myFileValue));
        updateLook();
    }
    myPending = false;
}

void SI_FileChooser::changeDirectory(const char *dir, const char *written)
{
    // Remembered, so that the cursor is popped exactly when it was pushed, whatever happens to the
    // open state in between.
    const bool busy = isOpen();
    if (busy)
        pushCursor(UIfindCursor("busy"));
    std::string place;
    bool ok = myModel->changeDir(dir) != 0;
    // The folder the model is in now: the one entered, or on failure the
    // one it stayed in.
    char here[1024];
    const char *where = myModel->getDir(here, sizeof(here));
    const std::string inside = where ? where : "";
    if (!ok)
    {
        myTitle = theFailedTitle;
        // A failed folder still becomes the current place, so that refresh keeps trying it and
        // recovers if it appears. "b" tried from /shots gives /shots/b; from the root the prefix
        // is empty, giving "/b" and not "//b".
        if (dir[0] == '/' || myResolved.empty())
            place = dir;
        else
            place = (myModel->isRoot(myResolved.c_str()) ? std::string()
                                                         : myResolved) +
                    "/" + dir;
    }
    else
    {
        char buf[1024];
        const char *d = myModel->getDir(buf, sizeof(buf));
        place = d ? d : "";
        myTitle = theDirectoriesLabel;
        // Reads the new folder before takeLists asks the model for its names.
        myModel->rescan();
    }
    setCurrentDirectory(place.c_str(), written, inside.c_str());
    if (myBuilt)
    {
        takeLists(ok);
        // A folder entered shows from its top, or from the name to select.
        showLists(myRemembered.empty() ? nullptr : myRemembered.c_str(),
                  textOf(myFileValue), ok);
    }
    myRemembered.clear();
    updateButtons();
    if (busy)
        popCursor();
}

void SI_FileChooser::setCurrentDirectory(const char *dir, const char *written,
                                         const char *where)
{
    // The same place again changes nothing here, neither the field's text nor its label.
    if (myResolved == dir)
        return;
    myResolved = dir;
    std::string shown = written ? written : "";
    // The opening folder is shown as "." when it was written as an absolute path or as "."; a text
    // that begins with a variable stays. Opened in /shots, "/shots" becomes "." but "$SHOTS" is
    // kept.
    if (myResolved == mySaved && (shown.empty() ? false : shown[0] == '/' || shown == "."))
        shown = ".";
    if (myModel->isRoot(dir) && !myModel->isRoot(written))
        shown = dir;
    // written may point into myWritten's own buffer, as gotoPath passes myWritten.c_str(), so this
    // assignment has to follow its last use.
    myWritten = shown;
    setText(myDirValue, shown, this);
    if (myPathField)
    {
        myPathField->setLabel(pathLabel(where ? where : mySaved).c_str());
        // The new label may have another width, so the field has to be laid out again.
        myPathField->setLayoutValid(0);
    }
    updateButtons();
}

std::string SI_FileChooser::pathLabel(const std::string &where) const
{
    const std::string head = "Path:  ";
    std::string label = head + where;
    auto *measure = dynamic_cast<UI_Text *>(myLabelMeasure.get());
    RE_OGLRender *r = getRenderer();
    // Without a renderer or a text look nothing can be measured, and the whole label is used.
    if (!measure || !r)
        return label;
    // The label takes at most half the row, so that the field keeps room
    // to type in: a longer folder shows its end, whole names from the
    // right after "...".
    const float row = myPathField && myPathField->getUnitWidth() > 0
                          ? myPathField->getUnitWidth()
                          : theDefaultWidth - 1.0f;
    auto fits = [&](const std::string &text) {
        float w = 0, h = 0;
        measure->setText(text.c_str());
        measure->getPreferredSize(r, &w, &h);
        return w <= row * theLabelShare;
    };
    if (fits(label))
        return label;
    // The search starts at 1 to pass over the leading slash. For /jobs/show/shots it tries
    // ".../show/shots", then ".../shots"; the last one is used even if it is still too wide, and a
    // folder with no inner slash is shown whole.
    size_t slash = where.find('/', 1);
    std::string shortest = label;
    while (slash != std::string::npos)
    {
        shortest = head + "..." + where.substr(slash);
        if (fits(shortest))
            return shortest;
        slash = where.find('/', slash + 1);
    }
    return shortest;
}

void SI_FileChooser::takeLists(bool ok)
{
    if (!ok)
    {
        myDirNames.clear();
        myFileNames.clear();
        return;
    }
    myDirNames = myModel->directories();
    myFileNames = myModel->files();
    // Collapsing changes the names, so it comes before the sorting: SIfindSorted later looks names
    // up in the sorted lists. It needs both the owner's setting and the user's toggle.
    if (myCollapse && myFilterToggle.getInt() == 1)
        SIcollapseSequences(myFileNames);
    SIsortNatural(myDirNames);
    SIsortNatural(myFileNames);
}

void SI_FileChooser::showLists(const char *keepDir, const char *keepFile,
                               bool fromTop)
{
    if (!myDirList)
        return;
    myDirList->setNames(&myDirNames);
    myFileList->setNames(&myFileNames);
    myDirList->setTitle(myTitle.c_str());
    struct Pick
    {
        SI_FileListModel *model;
        UI_Chooser *feel;
        const std::vector<std::string> *names;
        const char *keep;
    };
    for (const Pick &p : {Pick{myDirList.get(), myDirFeel, &myDirNames, keepDir},
                          Pick{myFileList.get(), myFileFeel, &myFileNames, keepFile}})
    {
        // Rows are found again by name, because a rescan can shift them; no name to keep means no
        // selection.
        const int row = p.keep ? SIfindSorted(*p.names, p.keep) : -1;
        p.model->setSelected(row);
        if (p.feel)
        {
            // A row found is brought into view, and a newly entered folder starts at its top.
            // Otherwise the list keeps its place, held within the names: top row 40 with 12 names
            // left becomes 11, and an empty list gives 0.
            if (row >= 0)
                p.feel->showRow(row);
            else if (fromTop)
                p.feel->scrollTo(0);
            else
                p.feel->scrollTo(std::min(p.feel->getTopRow(),
                                          std::max(0, int(p.names->size()) - 1)));
            if (p.feel->isOpen())
                p.feel->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        }
    }
}

void SI_FileChooser::updateButtons()
{
    if (!myBuilt)
        return;
    myUp->enable(!myModel->isRoot(nullptr));
    // Explore needs a resolved folder, a model that allows viewing, a writable folder and xdg-open
    // on the system.
    const int canExplore = !myResolved.empty() && myModel->canView() &&
                           myModel->isWritable(myResolved.c_str()) &&
                           !SYSfindProgram("xdg-open").empty();
    myExplore->enable(canExplore);
    updateLook();
    if (isOpen())
    {
        // The path label may have changed its width, so a redraw alone would not do.
        relayout();
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void SI_FileChooser::updateLook()
{
    if (!myLook)
        return;
    const char *f = textOf(myFileValue);
    // The model looks the name up from the folder it stands in, so it has to be in the listed
    // folder by now.
    myLook->enable(*f && myModel->canView() && myModel->exists(f, nullptr));
    if (myLook->isOpen())
        myLook->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_FileChooser::refresh()
{
    if (!myBuilt)
        return;
    // Copies of the selected names, taken before takeLists replaces the vectors the rows come
    // from.
    std::string keepDir, keepFile;
    if (const char *d = myDirList->rowText(myDirList->getSelected()))
        keepDir = d;
    if (const char *f = myFileList->rowText(myFileList->getSelected()))
        keepFile = f;
    if (!myResolved.empty() && myModel->changeDir(myResolved.c_str()))
    {
        // When rescan answers zero, the lists, the selection and the scroll position are left
        // untouched.
        if (myModel->rescan())
        {
            myTitle = theDirectoriesLabel;
            takeLists(true);
            showLists(keepDir.empty() ? nullptr : keepDir.c_str(),
                      keepFile.empty() ? nullptr : keepFile.c_str());
        }
    }
    else
    {
        // The folder can't be entered, for example because it was removed: both lists are emptied,
        // and the next timer call tries again.
        myTitle = theFailedTitle;
        takeLists(false);
        showLists(nullptr, nullptr);
    }
    // Each refresh sets the timer for the next one, and this is what keeps the polling going while
    // the chooser is open.
    if (UI_Manager *m = getManager())
        m->addTimer(this, myFreshRedraws > 0 ? theFirstRefreshMs : theRefreshMs,
                    static_cast<UI_EventMethod>(&SI_FileChooser::timerDue));
}

void SI_FileChooser::timerDue(UI_Event *)
{
    // A window's first full drawings can be lost while its native window
    // is being mapped: the first refreshes after opening draw it again.
    if (isOpen() && myFreshRedraws > 0)
    {
        // Counted down before refresh picks the interval: from 3, three calls redraw, and the one
        // that reaches 0 sets the long interval.
        myFreshRedraws--;
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    if (isOpen() && !myResolved.empty())
        refresh();
}

// Events ---------------------------------------------------------------------

void SI_FileChooser::answer(int index)
{
    // Does what a press of the button with this index does: the handler is called directly,
    // without announcing a change of myAnswer.
    myAnswer.setValue(index);
    answerChanged(nullptr);
}

void SI_FileChooser::fileChanged(UI_Event *event)
{
    if (!myFileList)
        return;
    // A name typed in the File field reaches here also when a press on
    // Accept took the field's focus: it is followed even then, so that a
    // typed path with folders ("/shots/img.tif", "$HOME/img.tif") moves
    // the folder before Accept joins folder and name; joined unfollowed,
    // it would give "./" + "/shots/img.tif".
    if (!event || event->source != myFileFeel)
    {
        // A pick from the file list is already a name in the folder shown and skips this step.
        // Typed text may hold variables and folders, so it is expanded and followed.
        const std::string text = SIexpandPath(textOf(myFileValue));
        gotoPath(text.c_str(), &myFileValue, 1);
    }
    updateLook();
    repaintSoon();
}

void SI_FileChooser::repaintSoon()
{
    if (!isOpen())
        return;
    // Asks timerDue for two more redraws at the short interval.
    myFreshRedraws = 2;
    if (UI_Manager *m = getManager())
        m->addTimer(this, theFirstRefreshMs,
                    static_cast<UI_EventMethod>(&SI_FileChooser::timerDue));
}

// Gives a written place in absolute form for comparing. Opened in /shots, "." gives /shots, "./a/"
// gives /shots/a and "b" gives /shots/b, while "" stays empty. Unlike in gotoPath, a plain
// relative name is taken from the opening folder, not the listed one.
std::string SI_FileChooser::placeOf(const std::string &written) const
{
    std::string place = SIexpandPath(written.c_str());
    if (place == ".")
        place = mySaved;
    else if (place.compare(0, 2, "./") == 0)
        place = mySaved + place.substr(1);
    else if (!place.empty() && !startsWithSlash(place))
        place = mySaved + "/" + place;
    while (place.size() > 1 && place.back() == '/')
        place.pop_back();
    return place;
}

// Entries are resolved at each call and not stored resolved, because "." means another place once
// the chooser opens in another folder. The Jump menu has to exist.
bool SI_FileChooser::jumpHolds(const std::string &place) const
{
    for (int i = 0; i < myJump->getEntryCount(); i++)
        if (const char *t = myJump->getEntryText(i))
            if (placeOf(t) == place)
                return true;
    return false;
}

void SI_FileChooser::directoryChanged(UI_Event *event)
{
    // The Jump entry is made before the move, while myWritten still names the place being left.
    // Going up adds none.
    const std::string text = textOf(myDirValue);
    // The place left joins the Jump menu unless an entry already names it,
    // however written: "." and the full path of the folder the chooser
    // opened in are one place.
    if (text != ".." && myJump && !myWritten.empty() &&
        !jumpHolds(myResolved.empty() ? placeOf(myWritten) : myResolved))
        myJump->addEntry(myWritten.c_str());
    const bool fromList = event && event->source == myDirFeel;
    // A row of the folder list is a literal name, so a folder whose name contains "$" must not be
    // expanded; typed text and menu entries are.
    const std::string work = fromList ? text : SIexpandPath(text.c_str());
    // The last argument is 0, so a change of folder leaves the name in the File field alone.
    if (!work.empty())
        gotoPath(work.c_str(), &myDirValue, 0);
    else
        setCurrentDirectory("", "");
    repaintSoon();
}

void SI_FileChooser::answerChanged(UI_Event *)
{
    const int index = myAnswer.getInt();

    // Ignores values that belong to no button, such as the initial -1.
    if (index != 0 && index != 1)
        return;
    // Both answers close the surrounding window, and this happens before the bound value is
    // announced.
    if (myAuto)
        if (UI_Feel *top = getTop())
            if (top != this)
                top->setOpen(0);
    UI_Value *bound = getValue();
    if (!bound)
        return;
    if (index == 0)
    {
        // Joins the texts as written, so variables stay in the result: "." and "img.tif" give
        // "./img.tif", and "/" gets no second slash.
        std::string path = textOf(myDirValue);
        if (path.empty() || path.back() != '/')
            path += '/';
        path += textOf(myFileValue);
        bound->setValue(path.c_str());
        bound->changed(this, 1);
    }
    else if (!myAuto)
    {
        // Cancel clears the bound value only when myAuto is off; with it on, the value keeps what
        // it had.
        bound->setValue("");
        bound->changed(this, 1);
    }
}

void SI_FileChooser::patternChanged(UI_Event *)
{
    myModel->setPattern(textOf(myPatternValue));
    // A new pattern does not alter the folder, so the stamp is reset to have the names read again.
    myModel->resetStamp();
    refresh();
    repaintSoon();
}

void SI_FileChooser::valueChanged(int)
{
    UI_Value *bound = getValue();
    if (!myBuilt || !bound)
        return;
    const char *t = bound->getStringPointer();
    // An empty value stands for the opening folder. The string is read again below, because t may
    // no longer be valid once the value is set.
    if (!t || !*t)
        bound->setValue(".");
    const std::string text = SIexpandPath(textOf(*bound));
    gotoPath(text.c_str(), bound, 1);
}

// Opening and drawing ---------------------------------------------------------

void SI_FileChooser::doOpen()
{
    char buf[4096];
    // Taken anew at each opening, so "." follows the process's current directory; if that can't be
    // read, the root is used.
    mySaved = SYSgetCwd(buf, sizeof(buf)) == 0 ? buf : "/";
    if (!myBuilt)
        build();
    // A first opening or a waiting move starts from the opening folder; otherwise the chooser
    // returns to the folder it last showed.
    if (myResolved.empty() || myPending)
        setCurrentDirectory(mySaved.c_str(), ".");
    else
        myModel->changeDir(myResolved.c_str());
    // The toggle has an effect only when the owner allows collapsing.
    myFilterButton->enable(myCollapse);
    UI_Feel::doOpen();
    // The label names the folder opened in: laid out again now that the
    // chooser shows, or it keeps the width of the label before.
    updateButtons();
    myModel->resetStamp();
    if (myPending)
    {
        // Has to come after UI_Feel::doOpen, because gotoPath on a closed chooser would only set
        // the flag again.
        myPending = false;
        valueChanged(1);
    }
    else
        refresh();
    repaintSoon();
    // repaintSoon sets this count to 2, so the higher count has to be set after it.
    myFreshRedraws = 3;
}

void SI_FileChooser::doClose()
{
    // Stops the polling while closed; the folder and the names stay for the next opening.
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    UI_Feel::doClose();
}

void SI_FileChooser::draw(RE_OGLRender *r, int x, int y)
{
    // Looks at the folder before drawing, so the lists are painted with its present names.
    if (!myResolved.empty())
        refresh();
    UI_Feel::draw(r, x, y);
}
