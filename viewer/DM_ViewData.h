// The viewer application over one scene: it reads its dialog, binds the
// dialog's values and gadgets by name, owns (or borrows) the scene
// manager, its view tool and the display options of the current
// viewport, connects the view buttons (home, ortho, shaded), the layout
// menu and keys, the collapsible bars and the geometry information look,
// and publishes the process-wide update lock and status to its dialog.
#pragma once

#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"

#include <memory>
#include <vector>

class DM_DisplayOption;
class DM_GuideHandle;
class DM_InfoLook;
class DM_SceneManager;
class DM_Selection;
class DM_Snapper;
class DM_State;
class DM_ViewCollection;
class DM_Viewport;
class GEO_Detail;
class GR_ViewState;
class GU_Detail;
class UI_Feel;
class UI_Look;
class UI_Manager;
class SI_MemoryPages;
class UT_Color;

// Bits of the bar mode: all bars are kept collapsed, and which bars were
// collapsed before.
enum DM_BarMode {
    DM_BARS_HIDDEN = 1,
    DM_BAR_VIEW = 2,
    DM_BAR_TOOL = 4,
    DM_BAR_MEMORY = 8
};

class DM_ViewData : public UI_SymbolTables {
public:
    // The display-options window of the dialog ("displayoption.win"), or
    // null.
    UI_Feel *getOptionWindow() const { return myOptionWindow; }
    // Makes what is not given (a scene manager with its standard views and
    // selection, a view button tool), then initialises.
    DM_ViewData(DM_SceneManager *sm, DM_State *viewTool, UI_Value *lock,
                UI_Value *status);
    // Everything empty: a derived class calls setupLate.
    DM_ViewData(UI_Value *lock, UI_Value *status);
    ~DM_ViewData() override;
    const char *className() const override { return "DM_ViewData"; }

    // The second initialisation: whatever is still missing, then init.
    void setupLate();
    // Drops what the view data owned and uses sm without owning it.
    void setSceneManager(DM_SceneManager *sm);
    void assignViewTool(DM_State *state);

    virtual int init(UI_Manager *manager);
    virtual void redrawAll();
    // Layout keys '1' to '9'; any other key goes to the scene. 1 when
    // handled.
    virtual int handleKey(UI_Event *event);
    virtual void bindViewButtons(DM_State *viewTool);
    virtual const char *getUIFileName() const
    {
        return "DirectManip015/DM_ViewData.ui";
    }
    virtual void finishInit() {}

    DM_SceneManager *getSceneManager() const { return myScene; }
    DM_State *getViewTool() const { return myViewTool; }
    DM_DisplayOption *getDisplayOption() const { return myDisplay.get(); }
    DM_Selection *getSelection() const { return mySelection.get(); }
    UI_Look *getInfoLook() const;

    // Handlers.
    void viewChanged(UI_Event *event);
    void viewEvent(UI_Event *event);
    void viewKind(UI_Event *event);
    void currentChanged(UI_Event *event);
    void updateViewButtons(DM_Viewport *vp);
    // Makes the view tool and the active viewport take the given view; no
    // viewport keeps a pending home afterwards.
    void applyViewState(const GR_ViewState &vs);
    // Runs after applyViewState; the default tells the active viewport its
    // view changed (redrawn and announced).
    virtual void updateAfterChange();
    void linkChanged(UI_Event *event);
    void layoutChosen(UI_Event *event);
    void openChanged(UI_Event *event);
    // The snapshot button: the program's snapshot dialog saves the active
    // viewport's image.
    void savePicture(UI_Event *event);
    // Shows the layout of a layout key ('1' to '9'); 0 for other keys.
    int applyLayoutKey(int key);
    // Whether the digit keys choose layouts (on at start). Off, they reach
    // the scene, whose memory keys recall (plain) and store (shifted) the
    // numbered view memories.
    void setLayoutKeys(int on) { myLayoutKeys = on ? 1 : 0; }
    int getLayoutKeys() const { return myLayoutKeys; }

    // Bars.
    void collapseToolbar(int on);
    void collapseViewbar(int on);
    void collapseMemories(int on);
    void setAllBarsHidden(int on);
    UI_Value &toolbarValue() { return myToolBar; }
    UI_Value &viewbarValue() { return myViewBar; }
    UI_Value &memoriesValue() { return myMemoryBar; }
    UI_Value &viewChangeMirror() { return myViewChangeMirror; }
    UI_Value &viewEventMirror() { return myViewEventMirror; }

    // Gadgets.
    UI_Feel *getViewArea();
    UI_Feel *getViewParameter();
    UI_Feel *getAllGadget();
    UI_Value *getOpenValue();
    // Puts the look on the view's gadgets: the switcher and the memory
    // switcher with their children (but for the memory menu buttons), the
    // view buttons, the view parameter and view area gadgets, and every
    // viewport's pane.
    void setLookAll(UI_Look *look, const UT_Color *colour);

    // Forwarders to the scene manager and the view tool.
    void addState(DM_State *state);
    void removeState(DM_State *state);
    void releaseStates();
    // Makes the state the current one for a while; the menu's state comes
    // back when it is popped.
    void pushState(DM_State *state);
    void popState();
    // The state the view falls back to: the first of the list.
    void setDefaultState(DM_State *state);
    int addGuideHandle(DM_GuideHandle *handle);
    void removeGuideHandle(DM_GuideHandle *handle);
    void clearGuideHandles();
    int setSceneDetail(GU_Detail *detail);
    const GEO_Detail *getSceneDetail() const;
    GR_ViewState *activeViewState() const;
    DM_Viewport *getActive() const;
    void setOrthoButton(int on);
    // A look in every viewport of the scene.
    void addLookAll(UI_Look *look);
    void setOrtho(int on);
    // The viewports' pending-home marks (set when a viewport is made):
    // opening the viewer hands every marked viewport to the view tool's
    // home and clears its mark.
    void markAllViewports(int on);
    int anyViewportFlagged() const;
    void markViewport(DM_Viewport *vp, int on);
    int isViewportMarked(const DM_Viewport *vp) const;
    DM_Viewport *findViewport(const char *name) const;
    // The viewports whose names match the pattern ("," or " " separate
    // alternatives), last to first; how many were appended.
    int findViewports(std::vector<DM_Viewport *> &out, const char *pattern) const;
    // The viewports whose type shares a bit with the mask, last to first.
    int findViewportsByType(std::vector<DM_Viewport *> &out, int mask) const;
    int enumViewports(std::vector<DM_Viewport *> &out, int mask) const
    {
        return findViewportsByType(out, mask);
    }
    UI_Value *getCurrentValue() const;
    UI_Value *activeViewportValue() const { return getCurrentValue(); }
    // The program's store of view memories.
    DM_ViewCollection &makeViewCollection();

protected:
    // Makes what is not given, then initialises (derived classes call it
    // from their constructor, once their own operations are in place).
    void setup(DM_SceneManager *sm, DM_State *viewTool);

private:
    void makeMissing(DM_SceneManager *sm, DM_State *viewTool);
    void dropOwnedScene();
    void watchViewports();
    void setBar(UI_Value &bar, int bit, int on);
    // The memory list: a page of memory buttons per state, published as
    // "memory.gad" and handed to the scene manager.
    void setupMemoryGadget();
    // The snapper of this viewer, its settings gadget "snap.gad", the
    // snapping menu "snap.switcher" (last in "snapstub.gad", else in
    // "viewbuttons.gad"); then the snapshot button.
    void setupSnapMenu(UI_Manager *manager);
    // Makes the program's snapshot dialog on first need, binds its open
    // value to "openSaveSettings" and puts the snapshot button last in
    // the view buttons.
    void setupSavePicture(UI_Manager *manager);

    DM_SceneManager *myScene = nullptr;
    DM_State *myViewTool = nullptr;
    std::unique_ptr<DM_DisplayOption> myDisplay;
    std::unique_ptr<DM_InfoLook> myInfoLook;
    UI_Value *myInfoValue = nullptr;
    UI_Feel *myOptionWindow = nullptr;
    std::unique_ptr<UI_Value> myOwnedValues[4];
    std::unique_ptr<DM_Selection> mySelection;
    std::unique_ptr<SI_MemoryPages> myMemoryList;
    std::unique_ptr<DM_Snapper> mySnapper;
    UI_Value *myLock;
    UI_Value *myStatus;
    UI_Value *myShaded = nullptr;
    int myBarMode = 0;
    UI_Value myToolBar{0}, myViewBar{0}, myMemoryBar{0};
    UI_Value myViewChangeMirror, myViewEventMirror;
    UI_Value myLink{0};
    UI_Value myLayoutKey{0};
    UI_Value mySavePicture{0};
    UI_Value mySnapWindow{0};
    int myOwnsScene = 0;
    int myOwnsTool = 0;
    int myOptionWasOpen = 0;
    int myAllOpen = 0;
    int myLayoutKeys = 1;
    int myInitDone = 0;
    std::vector<DM_Viewport *> myWatched;
};
