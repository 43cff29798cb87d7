// The base of the 3D viewer panes that show an operator node's scene: an
// operator handler that follows the node and keeps one record (with the
// look that draws the node) for each node drawn, joined to a viewer
// application (a floor view data on a workbench scene) that it makes or
// is given. It runs the state menu and its popup, the bars, refreshes
// through the handler's queued updates, and the two process-wide values
// "OPUI_UpdateLock" (non-zero: no pane updates its records) and
// "OPUI_UpdateStatus" (whether any pane has work pending).
//
// Every pane is in the viewer list from its construction to its
// destruction, so that the view commands find it by name.
#pragma once

#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "util/UT_TripleInterface.h"
#include "viewer/OH_OpHandler.h"

#include <memory>
#include <string>
#include <vector>

class DM_StatusLine;
class DM_Viewport;
class DM_ViewData;
class DM_ViewMemory;
class DM_Workbench;
class OBJ_Node;
class RE_WindowInfo;
class UI_Window;
class UI3D_Detail;
class UI_Feel;
class UI_Look;
class UT_Color;

// A pane's record of one node drawn: the look that draws it and the child
// feels that show the look in each viewport.
class OP3D_SubHandler : public OH_SubHandler {
public:
    ~OP3D_SubHandler() override;
    std::unique_ptr<UI3D_Detail> look;
    std::vector<UI_Feel *> feels;
};

// A named view memory of the pane's view tool.
struct OP3D_ViewMemoryRef {
    DM_ViewMemory *memory = nullptr;
    std::string name;
};

class OP3D_View : public UI_Object, public OH_OpHandler, public UT_TripleInterface {
public:
    typedef DM_Workbench *(*WorkbenchMaker)(UI_Value *shown, UI_Value *menu,
                                            DM_StatusLine *status);

    // windowInfo: the description of the viewports' panes that the pane
    // makes (null: panes of a dialog).
    OP3D_View(OP_Node *node, const char *name, const char *label, int optionB,
              DM_ViewData *viewData, int optionA, int optionC,
              UI_Value *statusText, const RE_WindowInfo *windowInfo = nullptr,
              WorkbenchMaker maker = nullptr);
    ~OP3D_View() override;
    const char *className() const override { return "OP3D_View"; }
    void objectDeleted(UI_Object *gone) override;

    // The listener interface a pane carries but does not use: the two
    // queries answer 0 and the notice does nothing.
    int tripleOp1(void *, void *) override { return 0; }
    int tripleOp2(void *) override { return 0; }
    void tripleOp3(void *, void *, void *, void *) override {}

    virtual int init(UI_Manager *manager);
    // The feel that shows the pane (the view data's all gadget here).
    virtual UI_Feel *getPaneFeel();
    // Lays out the view data's gadgets; derived panes call it from their
    // own setup.
    virtual void setup();
    // A plain colour look when none is given (the colour, else the
    // standard button colour) on the pane and all its gadgets.
    virtual void setBackgroundLook(UI_Look *look, const UT_Color *colour);
    virtual UI_Feel *getStateMenu();
    virtual UI3D_Detail *newDetailLook();
    virtual int handlePaneEvent(UI_Event *event);
    // Cameras and the option value, for the view commands: a pane that
    // offers cameras lets each viewport look through a camera object; a
    // pane that offers an option has one value the commands set. This
    // base offers neither.
    virtual int hasCameras() { return 0; }
    virtual OBJ_Node *getCamera(DM_Viewport *) { return nullptr; }
    virtual void setCamera(OBJ_Node *, DM_Viewport *) {}
    virtual int hasOption() { return 0; }
    virtual UI_Value *getOptionValue() { return nullptr; }
    // The viewports the pane shows (none in this base).
    virtual int viewportCount() { return 0; }
    virtual DM_Viewport *viewportAt(int) { return nullptr; }

    // The pane's own window: made once by openWindow (a large window or a
    // small one, holding the all gadget, titled with the label; given the
    // open value, it opens while that value is non-zero); null until then.
    void openWindow(UI_Value *openValue, int large);
    UI_Window *getWindow() const { return myWindow; }
    void setWindowTitle(const char *text);
    void setWindowType(int large);
    // The pane's feel (the window, else the all gadget) hands its keys to
    // the event value.
    void attachEvents();
    int eventsAttached() const { return myWindowFlags & 1; }

    // The operator handler's side.
    int isVisible() override;
    void refreshView() override;
    void updateHandlers() override;
    OH_SubHandler *addHandler(OP_Node *node) override;
    OH_SubHandler *newHandler() override;
    void removeHandler(OH_SubHandler *record) override;
    void setAlwaysFollow(int on);
    // Follows the node of a path (null or unknown: none).
    void followPath(const char *path);

    void takeViewData(DM_ViewData *vd);
    DM_ViewData *getViewData() const { return myViewData; }
    DM_Workbench *getWorkbench() const { return myWorkbench; }
    UI_Feel *getAllGadget();
    const char *getName() const { return myName.c_str(); }
    const char *getLabel() const { return myLabel.c_str(); }
    UI_Value &eventValue() { return myEventValue; }
    UI_Value &stateValue() { return myStateValue; }
    void stateChosen(UI_Event *event);
    // The event value's handler: handlePaneEvent.
    void paneEvent(UI_Event *event) { handlePaneEvent(event); }
    void paneViewEvent(UI_Event *event);
    void requestDisplayRefresh();
    int getOptionFlags() const { return myFlags; }

    // The process-wide update lock and status.
    static UI_Value *getUpdateLockValue();
    static UI_Value *getUpdateStatusValue();
    static int isUpdateLocked();
    void setUpdateLocked(int on);
    void lockChanged(UI_Event *event);

    // Bars.
    void stowStateTools(int on);
    void stowToolbar(int on);
    void stowViewbar(int on);
    void stowMemories(int on);
    int isStateToolsStowed() const { return myStateTools.getInt(); }
    // The view data's three bars (0 without view data).
    int isToolbarStowed() const;
    int isViewbarStowed() const;
    int isMemoriesStowed() const;

    // The named view memories of the view tool's collection; with create
    // a missing name stores the current view under it.
    DM_ViewMemory *findMemory(const char *name, int create);
    int getMemories(std::vector<OP3D_ViewMemoryRef> &out);

    // The viewer list.
    static const std::vector<OP3D_View *> &viewerList();
    // Appends every viewer whose name matches the pattern, last to first,
    // each once; how many were appended.
    static int findViewers(const char *pattern, std::vector<OP3D_View *> &out);

private:
    static void redrawDone(void *data);
    void watchViewports();
    void dropOwnViewer();
    // Deletes the workbench this pane made, with its viewports.
    void deleteOwnedWorkbench();
    // The title of the view data's display-options window, when it has one.
    void titleOptionWindow(const std::string &title);
    // Puts the look on the pane feel and every gadget of the view data.
    void wearBackgroundLook(UI_Look *look, const UT_Color *colour);
    // The plain look the pane made leaves the pane feel and the view
    // data's gadgets that wear it, and goes.
    void takeOffOwnLook();

    UI_Value myStateValue;
    UI_Value myStateMenuValue;
    std::string myName;
    std::string myLabel;
    UI_Value myEventValue;
    UI_Value myStateTools{0};
    UI_Window *myWindow = nullptr;
    int myWindowFlags = 0;
    int myDisplayRefresh = 0;
    std::unique_ptr<DM_StatusLine> myStatusLine;
    DM_Workbench *myWorkbench = nullptr;
    std::unique_ptr<DM_Workbench> myOwnedWorkbench;
    DM_ViewData *myViewData = nullptr;
    std::unique_ptr<DM_ViewData> myOwnedViewData;
    int myFlags = 0;
    UI_Feel *myAllGadget = nullptr;
    std::unique_ptr<UI_Look> myOwnLook;
    std::vector<UI_Feel *> myWatchedViewports;
};

