// The chooser of menus too large for the screen: the entries of one menu
// value in a list window opened where the menu would have been. Choosing
// an entry sets the menu value and closes the window; a text field narrows
// the list to the entries that hold the typed text. The window and its
// list come from the dialog description "SI015/SI_AppChooserDialog.ui".
// One dialog serves the whole process (see SIgetAppChooserDialog).
#pragma once

#include "si/SI_Chooser.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <memory>

class UI_Event;
class UI_Manager;
class UI_MenuValue;
class UI_Window;

class SI_AppChooserDialog : public UI_SymbolTables
{
public:
    static const char *const theDialogFile;

    SI_AppChooserDialog();
    ~SI_AppChooserDialog() override;

    const char *className() const override { return "SI_AppChooserDialog"; }

    // Makes the list value and reads the dialog description; a dialog whose
    // description cannot be read reports it once and shows no window.
    void init(UI_Manager *manager);
    // Listens to its open state and key input.
    void bindValues();

    // Shows menu at screen pixel (x, y), or closes with a null menu.
    void open(UI_MenuValue *menu, short x, short y);
    // Stops showing menu and closes when it is the one shown.
    void forgetMenu(UI_MenuValue *menu);
    void setMenu(UI_MenuValue *menu);
    void clearMenu();

    UI_MenuValue *getMenu() const;
    UI_Window *getWindow() const { return myWindow; }
    SI_ChooserListValue *getChooserValue() const { return myAppChooser.get(); }
    UI_Value &getOpenState() { return myOpenState; }
    UI_Value &getKeyInput() { return myKeyInput; }
    short getRequestedX() const { return myX; }
    short getRequestedY() const { return myY; }

    // The queued fitting of the window to the menu's widest label.
    void fitWindow(UI_Event *event);
    // The shown menu value changed: an entry was chosen.
    void menuChosen(UI_Event *event);
    void openStateChanged(UI_Event *event);
    void keyInput(UI_Event *event);

private:
    UI_Value myOpenState;
    UI_Value myKeyInput;
    std::unique_ptr<SI_ChooserListValue> myAppChooser;
    UI_Window *myWindow = nullptr;
    // The UI manager's "AP_QuitRequested", followed from binding on, and
    // the manager it belongs to.
    UI_Value *myQuitRequested = nullptr;
    UI_Manager *myQuitManager = nullptr;
    short myX = -1;
    short myY = -1;
};

// The process's dialog: made, initialised with the UI manager and bound on
// first use.
SI_AppChooserDialog *SIgetAppChooserDialog();
// The dialog when it exists, else null.
SI_AppChooserDialog *SIfindAppChooserDialog();
// Ends the process's dialog (tests, teardown).
void SIresetAppChooserDialog();
// Makes menu buttons hand menus too large for the screen to the dialog.
void SIinstallAppChooserDialog();
