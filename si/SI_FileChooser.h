// The composite gadget with which the user picks a file or a folder inside
// the player's own windows: a path field, a jump menu of favourite and
// visited places, an up button, a pattern field, a sequence toggle, lists
// of folders and files with scroll bars, Accept and Cancel, a file field
// and a button that shows the file in a viewer. It keeps the place both as
// the file system resolves it and as the user wrote it ($HOME/shots stays
// $HOME/shots), and hands back the written form on Accept. Folders are read
// through a directory model; the process's working folder never changes.
#pragma once

#include "si/SI_FileList.h"
#include "si/SI_ValueWatch.h"
#include "ui/UI_Feel.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Value.h"

#include <memory>
#include <string>
#include <vector>

class SI_Button;
class SI_ButtonStrip;
class SI_DirModel;
class SI_InputField;
class SI_TextChoice;
class UI_Chooser;
class UI_Look;

class SI_FileChooser : public UI_Feel
{
public:
    // model null: the chooser makes its own local model on the working
    // folder. The chooser owns the model either way.
    SI_FileChooser(int rows, SI_DirModel *model);
    // width 0 or less: 5 units; rows below 1: 10. jumpList: null-terminated
    // places for the Jump menu (copied); null: $KELVO, $KFS/demo, $HOME and
    // the scratch folder.
    SI_FileChooser(float width, int rows, const char **jumpList,
                   SI_DirModel *model);
    ~SI_FileChooser() override;

    const char *className() const override { return "SI_FileChooser"; }
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;
    void valueChanged(int reason) override;
    void doOpen() override;
    void doClose() override;
    void draw(RE_OGLRender *r, int x, int y) override;

    void setShowFiles(int show);
    void setFileLookCallback(SI_RowLookCallback callback);
    void setSequenceMode(int collapse, int stripRange);
    // Kinds of SI_FileKind; 8 and 16 turn collapsing on.
    void setFileKinds(int mask);
    void setPattern(const char *pattern);
    void selectFile(const char *name);
    // Accept and Cancel close the window that holds the chooser; Cancel
    // then leaves the bound value alone.
    void setAuto(int on) { myAuto = on != 0; }
    int isAuto() const { return myAuto; }

    // Moves to a path as the user wrote it (what the bound value, the
    // path field or the jump menu give).
    void gotoPath(const char *path, UI_Value *source, int selectFile);
    // Rebuilds the lists when the folder changed.
    void refresh();
    // Presses Accept (0) or Cancel (1).
    void answer(int index);

    // What tests and the dialogs look at.
    SI_DirModel *getModel() const { return myModel.get(); }
    UI_Value &directoryValue() { return myDirValue; }
    UI_Value &fileValue() { return myFileValue; }
    UI_Value &patternValue() { return myPatternValue; }
    UI_Value &answerValue() { return myAnswer; }
    UI_Value &filterToggleValue() { return myFilterToggle; }
    const std::string &getWrittenPath() const { return myWritten; }
    const std::string &getResolvedDir() const { return myResolved; }
    const std::vector<std::string> &directoryNames() const { return myDirNames; }
    const std::vector<std::string> &fileNames() const { return myFileNames; }
    SI_FileListModel *directoryList() const { return myDirList.get(); }
    SI_FileListModel *fileList() const { return myFileList.get(); }
    SI_TextChoice *jumpMenu() const { return myJump; }
    SI_InputField *pathField() const { return myPathField; }
    SI_Button *upButton() const { return myUp; }
    SI_Button *lookButton() const { return myLook; }
    UI_Chooser *fileChooserList() const { return myFileFeel; }
    UI_Chooser *directoryChooserList() const { return myDirFeel; }
    SI_ButtonStrip *answerStrip() const { return myStrip; }
    int isBuilt() const { return myBuilt; }
    int getRows() const { return myRows; }

private:
    void build();
    template <class T> T *own(T *feel);
    void changeDirectory(const char *dir, const char *written);
    // where: the folder the chooser is in while it enters one (the folder
    // entered, or the one it stayed in when that failed); null outside
    // that, where it is the folder it opened in.
    void setCurrentDirectory(const char *dir, const char *written,
                             const char *where = nullptr);
    // "Path:  " and the folder the chooser is in, its start left out when
    // it would take more than its share of the row.
    std::string pathLabel(const std::string &where) const;
    void updateButtons();
    void updateLook();
    void takeLists(bool ok);
    // Selects the names to keep; a list without one shows from its top
    // when fromTop, else keeps its top row.
    void showLists(const char *keepDir, const char *keepFile,
                   bool fromTop = false);
    void timerDue(UI_Event *event);
    // Draws the chooser again within a moment: a window's full drawings
    // are not always shown by the software renderer under a plain X
    // server, its feels' own drawings are.
    void repaintSoon();
    void setText(UI_Value &v, const std::string &text, UI_Object *source);
    void fileChanged(UI_Event *event);
    void directoryChanged(UI_Event *event);
    // The folder a written place names (variables expanded, "." and
    // relative places taken from the folder the chooser opened in).
    std::string placeOf(const std::string &written) const;
    // Whether a Jump entry names the folder.
    bool jumpHolds(const std::string &place) const;
    void answerChanged(UI_Event *event);
    void patternChanged(UI_Event *event);

    // Values.
    UI_Value myDriveValue;
    UI_Value myDirValue;
    UI_Value myFileValue;
    UI_Value myAnswer;
    UI_Value myLookValue;
    UI_Value myFilterToggle;
    UI_Value myPatternValue;
    UI_Value myExploreValue;
    UI_ScrollValue myDirScroll;
    UI_ScrollValue myFileScroll;
    std::vector<std::unique_ptr<SI_ValueWatch>> myWatches;

    // Parts, made at the first layout, deleted with the chooser.
    std::vector<UI_Feel *> myParts;
    SI_InputField *myPathField = nullptr;
    SI_InputField *myPatternField = nullptr;
    SI_InputField *myFileField = nullptr;
    SI_TextChoice *myJump = nullptr;
    SI_TextChoice *myDrive = nullptr;
    SI_Button *myUp = nullptr;
    SI_Button *myLook = nullptr;
    SI_Button *myExplore = nullptr;
    SI_Button *myFilterButton = nullptr;
    SI_ButtonStrip *myStrip = nullptr;
    UI_Chooser *myDirFeel = nullptr;
    UI_Chooser *myFileFeel = nullptr;
    UI_Feel *myFileBar = nullptr;
    std::unique_ptr<SI_FileListModel> myDirList;
    std::unique_ptr<SI_FileListModel> myFileList;

    // Measures the Path label's candidate texts in the label's font.
    std::unique_ptr<UI_Look> myLabelMeasure;
    std::unique_ptr<SI_DirModel> myModel;
    std::vector<std::string> myJumpList;
    std::vector<std::string> myDirNames;
    std::vector<std::string> myFileNames;
    std::string myWritten = ".";
    std::string mySaved;
    std::string myRemembered;
    std::string myResolved;
    std::string myTitle;
    SI_RowLookCallback myFileLook = nullptr;
    int myKinds = 0;
    int myRows;
    bool myCollapse = false;
    bool myStripRange = false;
    bool myAuto = false;
    bool myPending = false;
    bool myShowFiles = true;
    bool myBuilt = false;
    int myFreshRedraws = 0;
};
