// Where the player's main window goes and which viewer panels show on the
// primary and on a secondary display. The settings are named values kept
// in the program's machine key of the key store (beside its other
// settings) between runs; the Window Placement dialog edits them. One process-wide object (getInstance): start-up hands it the
// -winplace and -alwaysontop flags, the player asks it whether to maximise
// the main window and where to put it, the splash is centred in its
// rectangle and the control panels ask it for the secondary display.
#pragma once

#include "ui/UI_SymbolTables.h"

#include <string>

class SI_ViewerMenuValue;
class UI_Event;
class UI_Feel;
class UI_Manager;
class UI_Value;

// Placement modes (wplacement.mode).
enum SI_PlacementMode {
    SI_PLACE_AUTOMATIC = 0,
    SI_PLACE_FULL_SCREEN = 1,
    SI_PLACE_LEFT_HALF = 2,
    SI_PLACE_RIGHT_HALF = 3,
    SI_PLACE_CUSTOM = 4
};

// The buffer a stored setting's text is read into (longer texts are cut
// to one byte less).
enum { SI_PLACEMENT_TEXT_MAX = 32 };
// The largest magnitude a stored position, size or factor may have; a
// larger or non-finite stored number gives the setting's default.
const double SI_PLACEMENT_VALUE_MAX = 1.0e6;

// The command word for a viewer path: single-quoted, so that blanks,
// "$", ";" and back quotes in it stay one literal word.
void SIquoteCommandWord(const char *text, std::string &out);

class SI_WinPlacement : public UI_SymbolTables
{
public:
    SI_WinPlacement();
    ~SI_WinPlacement() override;
    const char *className() const override { return "SI_WinPlacement"; }

    // The process-wide object, made on first use.
    static SI_WinPlacement &getInstance();
    // Ends the process-wide object (tests, teardown).
    static void resetInstance();

    // Reads the dialog description and disables the secondary display's
    // Enable gadgets. Called once by start-up.
    void init(UI_Manager *manager, int argc, char **argv);

    // Opens (1) or closes (0) the dialog; a non-null window becomes the
    // placed window.
    void open(int show, UI_Feel *window);
    // The placed window (not owned): the settings are loaded and it takes
    // the always-on-top setting.
    void setWindow(UI_Feel *window);
    UI_Feel *getWindow() const { return myWindow; }
    // Start-up's -alwaysontop: the window is on top (on 1) or not, and
    // the setting is then neither read from nor written to the store in
    // this run, so that loading the settings again keeps it and the run's
    // flag does not become the stored choice.
    void setAlwaysOnTop(int on);
    // Mode Custom with that rectangle (pixels); mode, position and size are
    // then neither read from nor written to the store in this run.
    void setCommandLinePlacement(float x, float y, float width, float height);
    int hasCommandLinePlacement() const { return myCommandLine; }
    // 1 unless the mode is Left Half, Right Half or Custom.
    int wantsMaximized();
    // The main window's rectangle (mode -1: the stored mode); in UI units
    // with toUnits, else pixels. inset leaves room for the frame.
    void computePlacement(float *x, float *y, float *width, float *height,
                          int toUnits, int useScreen, int mode, int inset);
    // The secondary display and the picture's rectangle on it; answers
    // whether the secondary display is switched on.
    int getSecondaryRect(float *x, float *y, float *width, float *height,
                         float *pictureX, float *pictureY,
                         float *pictureWidth, float *pictureHeight,
                         float *stretchX, float *stretchY,
                         int *preserveAspect, int toUnits);

    // Store transfer of the kept settings. load answers 1 when the store
    // has a stored mode.
    int load();
    // Answers 0 when every value was written, else -1 (the key store's
    // message shows once in a row of failing saves).
    int save();

    // The named value of this object (never null for its own names).
    UI_Value *value(const char *name);
    // The viewer commands lines are built and run through this runner;
    // null runs them through the project's command manager.
    typedef void (*CommandRunner)(const char *line);
    void setCommandRunner(CommandRunner runner) { myRunner = runner; }

    // The store's key of the settings.
    static const char *storeKey();

private:
    void handleEnable(UI_Event *);
    void handleOnTop(UI_Event *);
    void handleMode(UI_Event *);
    void handleViewerMenu(UI_Event *);
    void handleDualSetting(UI_Event *event);
    void handleDualViewer(UI_Event *);
    void handleDualMenu(UI_Event *);
    void handleInit(UI_Event *);
    void handleApply(UI_Event *);
    void handleCancel(UI_Event *);

    void makeValue(const char *name, UI_Value *v);
    void enableCustomGadgets();
    // The custom rectangle (pixels) fitted into a W x H screen.
    void customOnScreen(float W, float H, float *x, float *y, float *width,
                        float *height);
    void readWindowSettings();
    void applyOnTop();
    void runViewerCommand(const char *command, int on, const char *viewer);
    void runDualCommand();
    void runCommand(const std::string &line);

    UI_Feel *myWindow = nullptr;
    UI_Manager *myManager = nullptr;
    SI_ViewerMenuValue *myViewerMenu = nullptr;
    SI_ViewerMenuValue *myDualMenu = nullptr;
    UI_Value *myApply = nullptr;
    UI_Value *myCancel = nullptr;
    int myCommandLine = 0;
    int myOnTopGiven = 0;
    int myViewersApplied = 0;
    int myWriteFailureShown = 0;
    CommandRunner myRunner = nullptr;
};
