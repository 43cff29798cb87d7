// The snapshot settings window and the "snapshot" commands it builds. The
// player's File menu takes a snapshot with the first settings (the viewer
// at its own size, or a chosen one), one with the second settings (always
// at the icon size) and opens the window. The settings travel in the
// command variable "_KELVO_DEFAULT_SNAPSHOT": written whenever the window
// closes, read whenever it opens.
//
// That variable is open to a synth's scripts, so settings this window did
// not write itself count as the synth's: their snapshots run at the
// synth's trust (its scratch folder only) until the user accepts them in
// the window.
#pragma once

#include "app/AP_Interface.h"
#include "ui/UI_Value.h"

#include <memory>
#include <string>

class DM_SavePicMenu;
class SI_ViewerMenuValue;

// Most words a settings text is split into.
enum { OPUI_SNAPSHOT_MAX_WORDS = 127 };

// The settings text split into words: blanks separate words, double quotes
// group blanks into a word and are removed, a backslash before a quote or a
// backslash keeps that character. At most OPUI_SNAPSHOT_MAX_WORDS words;
// the rest is ignored.
void OPUIsplitSettings(const char *text, std::vector<std::string> &words);
// The text in double quotes, with quotes and backslashes escaped, as the
// settings text is read back.
std::string OPUIquoteSetting(const std::string &text);

class OPUI_Snapshot : public AP_Interface
{
public:
    OPUI_Snapshot();
    ~OPUI_Snapshot() override;

    const char *className() const override { return "OPUI_Snapshot"; }
    // Makes the menus, names the values, reads the dialog and applies the
    // switches; once (the constructor runs it as well as start-up).
    void initApplication(UI_Manager *manager, int argc, char **argv) override;

    // The command of the first (second = 0) or second settings.
    std::string buildCommand(int second) const;
    // Runs it through the project's command interpreter; at the synth's
    // trust while the settings are the synth's.
    void takeSnapshot(int second);
    // Opens (loading the stored settings first) or closes the window.
    void open(int state);

    // The settings text of the values, and the two directions between the
    // values and "_KELVO_DEFAULT_SNAPSHOT".
    std::string settingsText() const;
    void storeSettings();
    void loadSettings();
    // Sets the values from a settings text; unknown keys are reported on
    // standard error and skipped.
    void applySettings(const char *text);
    // Whether the settings in the values came from someone else than this
    // window (the synth) and were not accepted since.
    int isSynthSettings() const { return mySynthSettings; }

    UI_Value *value(const char *name) { return getValueSymbol(name, 0); }

    // Handlers.
    void onAccept(UI_Event *e);
    void onCancel(UI_Event *e);
    void onFileType(UI_Event *e);
    void onIconFileType(UI_Event *e);
    void onViewerChosen(UI_Event *e);
    void onResolutionSwitch(UI_Event *e);
    void onViewerSwitch(UI_Event *e);
    void onNumberingSwitch(UI_Event *e);
    void onHelp(UI_Event *e);

private:
    int myInitialised = 0;
    int mySynthSettings = 0;
    // The text this window last stored.
    std::string myStoredText;
    std::unique_ptr<DM_SavePicMenu> myPicMenu;
    std::unique_ptr<DM_SavePicMenu> myIconPicMenu;
    std::unique_ptr<SI_ViewerMenuValue> myViewerMenu;
    UI_Value myOpen{0};
    UI_Value myPath{"$PROJECT.jpg"};
    UI_Value myIconPath{"$PROJECT.jpg"};
    UI_Value mySpecifyViewer{0};
    UI_Value myViewerName{"/ch/panel/viewer"};
    UI_Value myAutoIncrement{0};
    UI_Value mySpecifyRes{0};
    UI_Value myResX{0};
    UI_Value myResY{0};
    UI_Value myIconResX{0};
    UI_Value myIconResY{0};
    UI_Value myStartIndex{1};
    UI_Value myAccept{0};
    UI_Value myCancel{0};
    UI_Value myDoStartIndex{0};
    UI_Value myHelp{0};
};

// The process-wide window, made on first use.
OPUI_Snapshot *OPUIgetSnapshot();
// Deletes it (tests).
void OPUIreleaseSnapshot();

// Fills the player's snapshot hook: 0 the first settings, 1 the second,
// 2 opens the window.
void OPUIinstallSnapshot();
