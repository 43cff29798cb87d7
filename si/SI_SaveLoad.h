// The reusable base of every document the player saves and loads through
// dialogs (track files derive from it). Its own value is the current file
// name; it runs the conversations around saving and loading: asking for a
// name, "Save changes ... before load/quit?", "Overwrite existing file?",
// and the report of the outcome with the error text under "Details...".
// The reading, writing, error text and pattern come from the derived class.
#pragma once

#include "ui/UI_Value.h"

#include <memory>
#include <string>
#include <vector>

class NT_Window;
class SI_Confirm;
class SI_ScrolledText;

class SI_SaveFile : public UI_Value
{
public:
    SI_SaveFile(const char *name, char flag);
    ~SI_SaveFile() override;

    const char *className() const override { return "SI_SaveFile"; }
    void handleEvent(UI_Event *event) override;
    void changed(UI_Object *source, int data = 0,
                 const UI_DeviceState *state = nullptr) override;

    // What a derived document supplies: 0 on failure. The base answers 0
    // with "not implemented" as its error text: it reads and writes
    // nothing, and a report of success would tell the user a document was
    // saved that no file holds.
    virtual int save();
    virtual int load();
    virtual const char *getError();
    // After a load that answered 1: the errors of what did not load,
    // empty when all of it did. A load with problems is reported as such
    // (a warning with the texts under "Details..."), never as a success.
    virtual const char *getLoadProblems() { return ""; }
    virtual UI_Object *getChooser();
    virtual UI_Object *getChooserWindow();
    virtual void requestQuit(const char *question);
    virtual void confirmQuit();
    virtual void askLoad(const char *title, int noSavePrompt);
    virtual void askSave(const char *title);
    virtual void saveCurrent();
    virtual void doSave();
    virtual void doLoad();
    virtual int isModified() { return myModified; }
    virtual void setModified(int on) { myModified = on != 0; }
    virtual void restoreName();
    virtual void closeChooserWindow();
    virtual void afterReport() {}
    virtual const char *messagePrefix(char) { return ""; }
    virtual const char *getPattern() { return nullptr; }
    virtual const char *getFileName();
    virtual void setFileName(const char *name);

    void setReportLoads(int on);
    void setReportSaves(int on);
    const char *getMessage() const { return myMessage.c_str(); }
    const std::string &getDetails() const { return myDetails; }
    // The "Details" windows opened so far, the last one last.
    int getDetailsWindowCount() const { return int(myDetailsWindows.size()); }
    NT_Window *getDetailsWindow(int i) const
    {
        return i >= 0 && i < getDetailsWindowCount()
                   ? myDetailsWindows[size_t(i)].get()
                   : nullptr;
    }
    SI_ScrolledText *getDetailsText(int i) const
    {
        return i >= 0 && i < int(myDetailsTexts.size())
                   ? myDetailsTexts[size_t(i)].get()
                   : nullptr;
    }
    // Loads the chosen file without any question.
    void loadChosen();
    void askFile(const char *title);
    int getResult() const { return myResult; }
    char getMode() const { return myMode; }
    char getFlag() const { return myFlag; }

    // The values the dialogs answer through, and the dialogs (null until
    // first needed): tests answer them as a user would.
    UI_Value &chosenFile() { return myChosen; }
    UI_Value &saveChangesAnswer() { return mySaveChangesAnswer; }
    UI_Value &overwriteAnswer() { return myOverwriteAnswer; }
    UI_Value &reportAnswer() { return myReportAnswer; }
    SI_Confirm *saveChangesDialog() const { return mySaveChanges.get(); }
    SI_Confirm *overwriteDialog() const { return myOverwrite.get(); }
    SI_Confirm *reportDialog() const { return myReport.get(); }
    // 1 when the last report was shown (a dialog opened for it).
    int wasReportShown() const { return myReportShown; }

private:
    class BusyCursor;
    void askChanges(const char *action, const char *format);
    void askOverwrite();
    void reportSuccess();
    void reportFailure(const char *details, int severity);
    void ensureReport();
    void loadChosenNow();
    void onSaveChanges(UI_Event *event);
    void onOverwrite(UI_Event *event);
    void onReport(UI_Event *event);
    void showDialog(std::unique_ptr<SI_Confirm> &dialog, UI_Value &answer);
    std::string lastComponent() const;
    void expandName();

    const char *myChooserWindowName = nullptr;
    const char *myChooserName = nullptr;
    UI_Value myPrevious;
    UI_Value mySaveChangesAnswer;
    UI_Value myChosen;
    UI_Value myOverwriteAnswer;
    UI_Value myReportAnswer;
    std::unique_ptr<SI_Confirm> mySaveChanges;
    std::unique_ptr<SI_Confirm> myReport;
    std::unique_ptr<SI_Confirm> myOverwrite;
    std::string myMessage;
    std::string myDetails;
    int myResult = 0;
    char myMode = 0;
    bool myNoSavePrompt = false;
    int myReportFlags = 2;
    char myFlag;
    bool myOverwriteConfirmed = false;
    bool myModified = false;
    bool myReportShown = false;
    // The "Details" windows opened from reports, each with its scrolled
    // text; the texts go after the windows that hold them.
    std::vector<std::unique_ptr<SI_ScrolledText>> myDetailsTexts;
    std::vector<std::unique_ptr<NT_Window>> myDetailsWindows;
};
