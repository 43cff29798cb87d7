// The application behind a viewport's display-options dialog: the display
// options of the viewport's view state (markers and their scopes,
// wireframe and hidden-line style, textures, culling, level of detail,
// clipping planes, aspect ratio, and the construction grid of a workbench
// viewport) as named values bound to the dialog. Edits go into the
// followed viewport's view state, or every viewport of its scene when
// propagation is on; outside changes of the view state are read back into
// the values by a queued refresh.
#pragma once

#include "ui/UI_SymbolTables.h"

#include <cstdint>
#include <memory>
#include <vector>

class DM_Viewport;
class GR_ViewState;
class UI_Feel;
class UI_Look;
class UI_Manager;
class UI_Value;
class SI_Button;
class SI_Confirm;

// The kinds of option value (how each is written to and read from a view
// state).
enum DM_DisplayOptionKind {
    DM_OPT_SCOPE,
    DM_OPT_FLAG_A,
    DM_OPT_FLAG_B,
    DM_OPT_DISPLAY_MENU,
    DM_OPT_PRIM_MASK,
    DM_OPT_CULL_DRAW,
    DM_OPT_CULL_OF,
    DM_OPT_WIRE_WIDTH,
    DM_OPT_HL_STYLE,
    DM_OPT_HL_SENSITIVE,
    DM_OPT_WIRE_OVER_SHADED,
    DM_OPT_DISPLAY_MODE,
    DM_OPT_LOD,
    DM_OPT_NORMAL,
    DM_OPT_NEAR_FAR,
    DM_OPT_APPLY_ASPECT,
    DM_OPT_ASPECT,
    DM_OPT_GUIDES,
    DM_OPT_PORT_TYPE,
    DM_OPT_GRID_SPACE,
    DM_OPT_GRID_RULER,
    DM_OPT_GRID_OFFSET,
    DM_OPT_WIRE_HIDDEN
};

// The number of option values the dialog binds.
const int DM_DISPLAY_OPTION_COUNT = 41;

// Marker scopes from a dialog value and back: -1 none, 1 selected only,
// anything else all geometry; a scope of none or non-selected shows -1.
int DMscopeFromDialog(int value);
int DMdialogFromScope(int scope);

// Texts of the geometry and primitive-type menus: the scope or mask of a
// text (-1 with ok 0 for a text outside the table), and back.
int DMdisplayScopeFromText(const char *text, int *ok);
const char *DMtextFromDisplayScope(int scope);
int DMprimMaskFromText(const char *text, int *ok);
const char *DMtextFromPrimMask(int mask);

class DM_DisplayOption : public UI_SymbolTables {
public:
    // An entry of the option table: the value's name, its kind and the
    // scope's shift or the flag's bit.
    struct Option {
        const char *name;
        DM_DisplayOptionKind kind;
        uint32_t arg;
    };

    static const char *dialogPath() { return "DirectManip015/DM_DisplayOption_Player.ui"; }

    DM_DisplayOption(DM_Viewport *viewport, int gridCapable);
    ~DM_DisplayOption() override;
    const char *className() const override { return "DM_DisplayOption"; }
    // Notices of the followed viewport's values (as their dependent).
    void handleEvent(UI_Event *) override {}
    void objectDeleted(UI_Object *gone) override;

    // Binds the values, reads the dialog, follows the viewport and queues
    // the first sync. 0 when the dialog could not be read (the values stay
    // bound).
    int init(UI_Manager *manager);

    void followViewport(DM_Viewport *viewport);
    DM_Viewport *getViewport() const { return myViewport; }
    int isGridActive() const { return myGridActive; }

    UI_Feel *getDialogGadget();
    UI_Feel *getToolbox();
    // A toggle of a guide drawn elsewhere: flag follows bit 14 + i of
    // guides.val (i the toggle's index).
    void addGuideToggle(const char *iconName, int *flag);
    int getGuideToggleCount() const { return int(myGuideToggles.size()); }

    void queueRefresh();
    void queueSync();
    void refreshFromView();
    void syncFromView();
    void refreshAspectAndClip();
    void refreshAspect();
    void refreshClip();
    void refreshGrid();
    void updateEffectiveAspect();
    void updateViewTypeControls();

    // The GL version that wire over shaded is checked against: the
    // application render's (of the first window opened) unless one is set
    // here (tests; a negative major goes back to the render's).
    void setGLVersion(int major, int minor)
    {
        myGLMajor = major;
        myGLMinor = minor;
    }

    // The value of an option name ("point.val", ...), or null.
    UI_Value *option(const char *name) const;

    // Handlers.
    void optionChanged(UI_Event *event);
    void saveRequested(UI_Event *event);
    void viewOptionsChanged(UI_Event *event);
    void viewChanged(UI_Event *event);
    void viewTypeChanged(UI_Event *event);
    void gridChanged(UI_Event *event);

private:
    struct GuideToggle {
        SI_Button *button;
        int *flag;
    };
    void refreshEvent(UI_Event *);
    void syncEvent(UI_Event *);
    void watchViewport();
    void unwatchViewport();
    int computeGridActive() const;
    int findOption(const UI_Value *v) const;
    // The view states an edit goes to: the followed viewport's, or with
    // propagation every viewport of its scene, last to first.
    std::vector<DM_Viewport *> targets() const;
    int applyOption(int index, UI_Event *event);
    void applyToState(int index, GR_ViewState &vs);
    void showFromState(int index, const GR_ViewState &vs);
    void notifyDisplay();
    void notifyOption(UI_Value *v);
    int readGuides(const GR_ViewState &vs) const;
    void writeGuides(GR_ViewState &vs, int bits);

    DM_Viewport *myViewport;
    int myGridCapable;
    int myGridActive = 0;
    std::vector<std::unique_ptr<UI_Value>> myValues;
    std::unique_ptr<UI_Value> myPropagate;
    std::unique_ptr<UI_Value> mySave;
    UI_Feel *myOptionsGadget = nullptr;
    UI_Feel *mySampleToggle = nullptr;
    std::vector<GuideToggle> myGuideToggles;
    // The icons the toggles show (those the look factory does not keep);
    // they outlive the toggles.
    std::vector<std::unique_ptr<UI_Look>> myToggleIcons;
    std::vector<std::unique_ptr<SI_Button>> myOwnedToggles;
    // The followed viewport's values this object listens to.
    std::vector<UI_Value *> myWatched;
    // The one of them that belongs to the viewport's plane (null when the
    // grid is not active).
    UI_Value *myWatchedPlane = nullptr;
    // The notice a save request shows.
    std::unique_ptr<SI_Confirm> myNotice;
    int myGLMajor = -1, myGLMinor = 0;
    int myRefreshQueued = 0;
    int mySyncQueued = 0;
};
