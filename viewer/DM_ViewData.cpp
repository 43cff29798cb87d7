/*
 * Runs a viewer dialog over a scene that is either handed in or built here. Setup first fills in
 * what is absent, then publishes values and gadgets under symbol names, reads the dialog file, and
 * registers handlers on the viewports it finds. From then on, viewport events drive the ortho and
 * shading buttons and the mirror values, while dialog values drive the link, layout, snapshot and
 * open handling. The scene pointer may be null, so the methods test it before use. Teardown
 * matters as much as setup: listeners are withdrawn first, then gadgets go, then the scene, then
 * what the scene borrowed.
 */
#include "viewer/DM_ViewData.h"
#include "viewer/DM_SavePic.h"

#include "gr/GR_ViewState.h"
#include "si/SI_MemoryPages.h"
#include "si/SI_Parts.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "util/UT_Pattern.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_InfoLook.h"
#include "viewer/DM_SceneLists.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_ViewButtonState.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"

#include <algorithm>
#include <cstring>

namespace {

// Narrows a DM_ViewData member pointer to the type that addInterest takes. This holds as long as
// the object registered with it really is a DM_ViewData; the calls here pass this.
UI_EventMethod handler(void (DM_ViewData::*m)(UI_Event *))
{
    return static_cast<UI_EventMethod>(m);
}

// The viewer's shading as its button shows it: 2 shaded, else the
// hidden-line switch. Only mode 2 is shaded: mode 3, the wireframe variant
// that setDisplayMode stores for wireframe under the mode-3 switch, shows
// the wireframe or hidden-line button, never the shaded one.
int shadingOf(const GR_ViewState &vs)
{
    if (vs.getDisplayMode() == 2)
        return 2;
    // The bit is reduced to 0 or 1 so that results can be compared with each other and with the
    // button's value. Mode 3 with the bit set gives 1, and with it clear gives 0.
    return (vs.wordB & GR_B_HIDDEN_WIRE) ? 1 : 0;
}

} // namespace

// Construction ------------------------------------------------------------------------

DM_ViewData::DM_ViewData(DM_SceneManager *sm, DM_State *viewTool,
                         UI_Value *lock, UI_Value *status)
    : UI_SymbolTables("DM_ViewData"), myLock(lock), myStatus(status)
{
    // Virtual calls made from here reach this class's own init, getUIFileName and finishInit,
    // since a derived part does not exist yet. A derived class that overrides them uses the other
    // constructor.
    setup(sm, viewTool);
}

// The scene, tool and display options stay null until setupLate or setup runs.
DM_ViewData::DM_ViewData(UI_Value *lock, UI_Value *status)
    : UI_SymbolTables("DM_ViewData"), myLock(lock), myStatus(status)
{
}

// Fills null members and leaves the others alone, so it can run again after setSceneManager or
// assignViewTool. The order is fixed: the memory list, the tool and the display options each need
// the scene.
void DM_ViewData::makeMissing(DM_SceneManager *sm, DM_State *viewTool)
{
    if (!myScene) {
        if (sm) {
            myScene = sm;
        } else {
            // Values 0 and 1 serve the scene's menu; 2 and 3, both starting at 3, serve the
            // selection. Scene and selection hold bare pointers to them, so dropOwnedScene frees
            // the values last.
            myOwnedValues[0].reset(new UI_Value());
            myOwnedValues[1].reset(new UI_Value());
            myOwnedValues[2].reset(new UI_Value(3));
            myOwnedValues[3].reset(new UI_Value(3));
            mySelection.reset(new DM_Selection(myOwnedValues[2].get(),
                                               myOwnedValues[3].get()));
            myScene = new DM_SceneManager(nullptr);
            myScene->setMenuValues(myOwnedValues[0].get(),
                                   myOwnedValues[1].get());
            myScene->setSelection(mySelection.get());
            myScene->makeStandardViews(0, 0);
            myOwnsScene = 1;
        }
    }
    setupMemoryGadget();
    // A tool already put in place by assignViewTool is kept as it is and is not added to the scene
    // here.
    if (!myViewTool) {
        if (viewTool) {
            myViewTool = viewTool;
        } else {
            myViewTool = new DM_ViewButtonState(myScene, 50, nullptr, "view",
                                                "View", nullptr, 1);
            myOwnsTool = 1;
        }
        // Given or made, the tool becomes one of the scene's states. An owned one must therefore
        // be removed from the scene before it is deleted.
        myScene->addState(myViewTool);
    }
    // Display options need a viewport to describe. Without a current one myDisplay stays null,
    // which is why its users test it.
    if (!myDisplay && myScene->getCurrent()) {
        myDisplay = myScene->newDisplayOption(myScene->getCurrent());
        if (myDisplay)
            myDisplay->init(getManager());
    }
}

void DM_ViewData::setup(DM_SceneManager *sm, DM_State *viewTool)
{
    makeMissing(sm, viewTool);
    init(getManager());
}

void DM_ViewData::setupLate()
{
    // Noted before makeMissing, because afterwards the tool is set in either case.
    const int hadTool = myViewTool != nullptr;
    makeMissing(nullptr, nullptr);
    init(getManager());
    // init binds the buttons of an owned tool itself. A borrowed tool that was in place beforehand
    // gets its buttons here.
    if (hadTool && !myOwnsTool)
        bindViewButtons(myViewTool);
}

// Does nothing for a borrowed scene. For an owned one it takes down, in order, the tool, the
// display options, the scene, its viewports, the selection and the values beneath them.
void DM_ViewData::dropOwnedScene()
{
    if (!myOwnsScene)
        return;
    // The viewport list is reached through the scene, so the pointers are copied out while it
    // exists. The viewports themselves are deleted after it.
    std::vector<DM_Viewport *> all;
    for (int i = 0; i < myScene->viewports().entries(); i++)
        all.push_back(myScene->viewports()(i));
    if (myOwnsTool && myViewTool) {
        myScene->removeState(myViewTool);
        delete myViewTool;
        myViewTool = nullptr;
        myOwnsTool = 0;
    }
    myDisplay.reset();
    delete myScene;
    for (DM_Viewport *vp : all)
        delete vp;
    // The selection was built on two of the owned values, so it goes before them.
    mySelection.reset();
    for (auto &v : myOwnedValues)
        v.reset();
    myScene = nullptr;
    myOwnsScene = 0;
}

void DM_ViewData::setupMemoryGadget()
{
    if (!myMemoryList) {
        myMemoryList.reset(new SI_MemoryPages());
        setObjectSymbol("memory.gad", myMemoryList.get(), 1);
    }
    // Runs even when the list already exists, so that a scene set later receives the same list.
    if (myScene && myScene->getMemoryList() != myMemoryList.get())
        myScene->setMemoryList(myMemoryList.get());
}

// Detaches this object from the old scene and stores the new one. Nothing is connected to the new
// scene yet: a following setupLate hands over the memory list and watches the viewports. The
// watched viewports are bare pointers and must still be alive when this is called.
void DM_ViewData::setSceneManager(DM_SceneManager *sm)
{
    for (DM_Viewport *vp : myWatched) {
        vp->viewChangeValue().removeInterest(this);
        vp->displayChangeValue().removeInterest(this);
        vp->typeChangeValue().removeInterest(this);
    }
    myWatched.clear();
    if (myScene) {
        myScene->currentViewportValue().removeInterest(this);
        // The list and the snapper are taken back only if they are this object's own; ones set by
        // somebody else stay.
        if (myScene->getMemoryList() == myMemoryList.get())
            myScene->setMemoryList(nullptr);
        if (mySnapper && myScene->getSnapper() == mySnapper.get())
            myScene->setSnapper(nullptr);
    }
    // Comes after the listeners are withdrawn, since it may delete the very viewports they were
    // registered on.
    dropOwnedScene();
    myScene = sm;
    myOwnsScene = 0;
}

// Deletes an owned tool after taking it out of the scene. The new tool is borrowed: the caller
// keeps it alive, and adding it to the scene is left to the caller too.
void DM_ViewData::assignViewTool(DM_State *state)
{
    if (myOwnsTool && myViewTool) {
        if (myScene)
            myScene->removeState(myViewTool);
        delete myViewTool;
    }
    myViewTool = state;
    myOwnsTool = 0;
}

DM_ViewData::~DM_ViewData()
{
    myLink.removeInterest(this);
    myLayoutKey.removeInterest(this);
    mySavePicture.removeInterest(this);
    if (UI_Value *open = getValueSymbol("open.val", 0))
        open->removeInterest(this);
    // The view tool listens to this dialog's button values: it lets go of
    // them (or goes, when it is this view data's) before they go.
    if (myOwnsTool && myViewTool) {
        if (myScene)
            myScene->removeState(myViewTool);
        delete myViewTool;
        myViewTool = nullptr;
        myOwnsTool = 0;
    } else if (auto *tool = dynamic_cast<DM_ViewButtonState *>(myViewTool)) {
        for (int i = 0; i < DM_VBUTTON_COUNT; i++)
            if (tool->getButtonValue(i))
                tool->bindButton(nullptr, nullptr, i);
    }
    // The gadgets of the layout and the display options belong to their
    // own dialogs: they leave this dialog's tree before it goes, and this
    // dialog's gadgets go before the values they show.
    UI_Feel *borrowed[] = {myScene ? myScene->layout().getGadget() : nullptr,
                           myDisplay ? myDisplay->getDialogGadget() : nullptr,
                           myMemoryList.get(),
                           mySnapper ? mySnapper->getGadget() : nullptr};
    for (UI_Feel *g : borrowed)
        if (g && g->getParentFeel())
            g->getParentFeel()->removeChild(g);
    releaseAll();
    // Reset explicitly because dropOwnedScene returns early for a borrowed scene and would leave
    // the display options alive.
    myDisplay.reset();
    // Compares the scene's memory list and snapper with this object's own to hand them back, so
    // those two must still exist here and are freed afterwards.
    setSceneManager(nullptr);
    myMemoryList.reset();
    mySnapper.reset();
}

// Initialisation ----------------------------------------------------------------------

int DM_ViewData::init(UI_Manager *manager)
{
    // Symbols are published ahead of readUIFile so that the dialog file can refer to them by name.
    if (myLock)
        setValueSymbol("update.lock", myLock, 1);
    if (myStatus)
        setValueSymbol("update.status", myStatus, 1);
    if (myScene)
        setValueSymbol("optionwindowon.val", &myScene->optionWindowValue(), 1);
    setValueSymbol("minimizeToolbar", &myToolBar, 1);
    setValueSymbol("minimizeViewbar", &myViewBar, 1);
    setValueSymbol("minimizeMemories", &myMemoryBar, 1);
    if (myScene) {
        DM_ViewLayout &layout = myScene->layout();
        // A layout that already has its gadget, as on a second init, is not initialised again.
        if (!layout.getGadget())
            layout.init(manager);
        if (UI_Feel *g = layout.getGadget())
            setObjectSymbol("viewlayout.gad", g, 1);
    }
    if (myDisplay)
        if (UI_Feel *g = myDisplay->getDialogGadget())
            setObjectSymbol("viewstate.gad", g, 1);
    myLink.setValue(0);
    setValueSymbol("linkorthos.val", &myLink, 1);
    myLink.addInterest(this, handler(&DM_ViewData::linkChanged));
    setValueSymbol("vportlayout.val", &myLayoutKey, 1);
    myLayoutKey.addInterest(this,
                            handler(&DM_ViewData::layoutChosen));
    setValueSymbol("savepic.val", &mySavePicture, 1);
    setValueSymbol("snap.window", &mySnapWindow, 1);

    // A dialog file that cannot be read is reported and turns the result into 0, but the remaining
    // steps still run, so the lookups below have to cope with absent gadgets.
    int ok = 1;
    if (!readUIFile(getUIFileName())) {
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, "Cannot read %s",
                                 getUIFileName());
        ok = 0;
    }
    // The hook for derived classes: the dialog's gadgets can be looked up by now, while the snap
    // menu and the view buttons are not connected yet.
    finishInit();
    setupSnapMenu(manager);
    if (myOwnsTool && myViewTool)
        bindViewButtons(myViewTool);

    myInfoValue = getValueSymbol("info.val", 1);
    if (UI_Feel *info = dynamic_cast<UI_Feel *>(getObjectSymbol("info.text"))) {
        // The new look is held locally until the gadget has it. On a repeated init the move then
        // frees the previous look only after the gadget has been given its replacement.
        std::unique_ptr<DM_InfoLook> look(new DM_InfoLook(this, 1));
        info->setLook(look.get());
        myInfoLook = std::move(look);
    }
    myOptionWindow = dynamic_cast<UI_Feel *>(getObjectSymbol("displayoption.win"));
    // The control is enabled only when the constructor was given a lock to publish.
    if (UI_Value *lock = getValueSymbol("update.lock", 0))
        lock->sendEnable(myLock != nullptr);

    watchViewports();
    if (UI_Value *open = getValueSymbol("open.val", 0))
        open->addInterest(this, handler(&DM_ViewData::openChanged));
    else
        UI_Manager::errorMessage(manager, UI_MESSAGE_WARNING,
                                 "open.val not defined in DM_ViewData.ui");
    // Announces a display change on the active viewport so that viewEvent brings the buttons into
    // line at the start. It has to follow both the binding of the buttons and watchViewports, or
    // nobody would be listening.
    if (myScene)
        if (DM_Viewport *vp = myScene->getActive())
            vp->displayChangeValue().changed(nullptr, 1);
    myInitDone = 1;
    return ok;
}

// Registers the three viewport handlers once per viewport, with myWatched as the record of who has
// them. Only init calls this, so a viewport created later is not heard until init runs again.
void DM_ViewData::watchViewports()
{
    if (!myScene)
        return;
    DM_ViewportList &vps = myScene->viewports();
    // Counts down from the last entry: with 4 viewports i takes 3, 2, 1, 0, and an empty list
    // skips the loop.
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp || std::find(myWatched.begin(), myWatched.end(), vp) !=
                       myWatched.end())
            continue;
        vp->viewChangeValue().addInterest(
            this, handler(&DM_ViewData::viewChanged));
        vp->displayChangeValue().addInterest(
            this, handler(&DM_ViewData::viewEvent));
        vp->typeChangeValue().addInterest(
            this, handler(&DM_ViewData::viewKind));
        myWatched.push_back(vp);
    }
    // Removing first keeps a repeated call from registering this object twice on the same value.
    myScene->currentViewportValue().removeInterest(this);
    myScene->currentViewportValue().addInterest(
        this, handler(&DM_ViewData::currentChanged));
}

// Builds the snapper and its menu the first time a scene is present; later calls go straight to
// the snapshot button. The snap toggle lives in the scene, which is why none of this happens
// without one.
void DM_ViewData::setupSnapMenu(UI_Manager *manager)
{
    if (myScene && !mySnapper) {
        mySnapper.reset(new DM_Snapper());
        myScene->setSnapper(mySnapper.get());
        mySnapper->init(manager);
        if (UI_Feel *g = mySnapper->getGadget())
            setObjectSymbol("snap.gad", g, 1);
        setValueSymbol("snap.toggle", &myScene->snapToggleValue(), 1);
        if (!readUIFile("DirectManip015/snap.menu.ui")) {
            UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, "%s",
                                     "Cannot read DirectManip015/snap.menu.ui");
        } else if (UI_Feel *menu = dynamic_cast<UI_Feel *>(
                       getObjectSymbol("snap.switcher"))) {
            UI_Feel *stub = dynamic_cast<UI_Feel *>(getObjectSymbol("snapstub.gad"));
            if (!stub)
                stub = dynamic_cast<UI_Feel *>(getObjectSymbol("viewbuttons.gad"));
            // A menu that already has a parent, for instance one placed by the dialog file, stays
            // where it is.
            if (stub && !menu->getParentFeel())
                stub->appendChild(menu);
        }
    }
    // Reached whether or not the snapper was made or its menu file could be read.
    setupSavePicture(manager);
}

void DM_ViewData::setupSavePicture(UI_Manager *manager)
{
    DM_SavePic *dialog = DM_SavePic::instance(manager);
    setValueSymbol("openSaveSettings", &dialog->openValue(), 1);
    // Drops the interest left by an earlier init, so that one press takes one picture.
    mySavePicture.removeInterest(this);
    mySavePicture.addInterest(this, handler(&DM_ViewData::savePicture));
    if (!readUIFile("DirectManip015/savepic.menu.ui")) {
        UI_Manager::errorMessage(manager, UI_MESSAGE_ERROR, "%s",
                                 "Cannot read DirectManip015/savepic.menu.ui");
        return;
    }
    UI_Feel *saver = dynamic_cast<UI_Feel *>(getObjectSymbol("imageSaver"));
    UI_Feel *buttons = dynamic_cast<UI_Feel *>(getObjectSymbol("viewbuttons.gad"));
    if (saver && buttons && !saver->getParentFeel())
        buttons->appendChild(saver);
}

void DM_ViewData::savePicture(UI_Event *)
{
    // Asks for the dialog that setupSavePicture made instead of making one here; with no dialog or
    // no active viewport the press does nothing.
    DM_SavePic *dialog = DM_SavePic::existing();
    DM_Viewport *vp = myScene ? myScene->getActive() : nullptr;
    if (dialog && vp)
        dialog->takeSnapshot(vp);
}

UI_Look *DM_ViewData::getInfoLook() const { return myInfoLook.get(); }

// Handlers ----------------------------------------------------------------------------

void DM_ViewData::viewChanged(UI_Event *event)
{
    // Every watched viewport reports here, so the sender is recognised by the address of its
    // value. With the second of four viewports current, a change in the first is dropped.
    DM_Viewport *vp = myScene ? myScene->getCurrent() : nullptr;
    if (!event || !vp || event->value != &vp->viewChangeValue())
        return;
    // Passes the change on to those who listen to this object, so they need not follow which
    // viewport is current.
    myViewChangeMirror.changed(this, event->data);
    redrawAll();
}

// Filters like viewChanged, and also refreshes the buttons, because a display change can alter the
// shading they show.
void DM_ViewData::viewEvent(UI_Event *event)
{
    DM_Viewport *vp = myScene ? myScene->getCurrent() : nullptr;
    if (!event || !vp || event->value != &vp->displayChangeValue())
        return;
    myViewEventMirror.changed(this, event->data);
    updateViewButtons(vp);
    redrawAll();
}

// A change of viewport type can make it ortho-only or free it again, so just the buttons are
// brought up to date; nothing is redrawn or mirrored.
void DM_ViewData::viewKind(UI_Event *event)
{
    DM_Viewport *vp = myScene ? myScene->getCurrent() : nullptr;
    if (event && vp && event->value == &vp->typeChangeValue())
        updateViewButtons(vp);
}

void DM_ViewData::currentChanged(UI_Event *)
{
    DM_Viewport *vp = myScene ? myScene->getCurrent() : nullptr;
    if (!vp)
        return;
    // The display options are moved to the new viewport before the buttons are refreshed from it.
    if (myDisplay)
        myDisplay->followViewport(vp);
    updateViewButtons(vp);
}

// Copies the viewport's state into the buttons. It needs a DM_ViewButtonState; with another kind
// of tool the buttons are left alone.
void DM_ViewData::updateViewButtons(DM_Viewport *vp)
{
    DM_ViewButtonState *tool = dynamic_cast<DM_ViewButtonState *>(myViewTool);
    if (!vp || !tool)
        return;
    if (UI_Value *ortho = tool->getButtonValue(DM_VBUTTON_ORTHO)) {
        // A viewport that cannot leave ortho shows the button pressed and disabled. Otherwise the
        // button is enabled again and takes the projection from the view state.
        if (vp->isOrthoOnly()) {
            ortho->setValue(1);
            ortho->sendEnable(0);
        } else {
            ortho->sendEnable(1);
            ortho->setValue(vp->getViewState().isOrtho());
        }
        ortho->changed(this, 1);
        ortho->sendRedraw();
    }
    if (UI_Value *shaded = tool->getButtonValue(DM_VBUTTON_SHADING)) {
        const int want = shadingOf(vp->getViewState());
        // Announced only when the value differs. Should a listener react by changing the display,
        // viewEvent leads back here, and this test ends the round.
        if (shaded->getInt() != want) {
            shaded->setValue(want);
            shaded->changed(this, 1);
        }
    }
}

// Without an active viewport or a DM_ViewState tool nothing is applied at all, not even the plain
// copy of the state.
void DM_ViewData::applyViewState(const GR_ViewState &vs)
{
    DM_Viewport *vp = myScene ? myScene->getActive() : nullptr;
    DM_ViewState *tool = dynamic_cast<DM_ViewState *>(myViewTool);
    if (!vp || !tool)
        return;
    // The old and the new state are compared while the viewport still holds the old one; after the
    // assignment below no difference could be found. For example, a viewport in mode 2 given a
    // mode 0 state with the hidden-line bit goes from shading 2 to 1, so the tool is told 1.
    if (vs.isOrtho() != vp->getViewState().isOrtho())
        tool->setOrtho(vs.isOrtho(), 0, vp);
    const int shading = shadingOf(vs);
    if (shading != shadingOf(vp->getViewState()))
        tool->setShading(shading, 1, vp);
    // Assigned after the tool calls, so that the viewport ends up with exactly the given state
    // whatever those calls did to it.
    vp->getViewState() = vs;
    // Clears the pending homes, or the next opening of the viewer would home the views and lose
    // the state just applied.
    markAllViewports(0);
    updateAfterChange();
}

void DM_ViewData::updateAfterChange()
{
    if (DM_Viewport *vp = getActive())
        vp->notifyViewChanged(nullptr, 1);
}

void DM_ViewData::linkChanged(UI_Event *event)
{
    if (!myScene || !event || !event->value)
        return;
    // Only the lowest bit counts: 1 and 3 switch linking on, 0 and 2 switch it off.
    const int on = event->value->getInt() & 1;
    myScene->setLinkOrthos(on);
    // Homing gives the ortho views a common start when linking begins. Switching it off leaves
    // them as they are.
    if (on)
        if (DM_ViewState *tool = dynamic_cast<DM_ViewState *>(myViewTool))
            tool->homeOrthoViews(1);
}

int DM_ViewData::applyLayoutKey(int key)
{
    if (!myScene)
        return 0;
    DM_ViewLayout &l = myScene->layout();
    switch (key) {
    case '1':
    case '2':
    case '3':
    // Views are numbered from 0, so key '3' shows view 2. The pairs below use the same numbers.
    case '4': l.showSingle(key - '1'); return 1;
    case '5': l.showQuad(); return 1;
    case '6': l.showPairSideBySide(0, 1); return 1;
    case '7': l.showPairSideBySide(2, 3); return 1;
    case '8': l.showPairStacked(0, 2); return 1;
    case '9': l.showPairStacked(1, 3); return 1;
    default: return 0;
    }
}

void DM_ViewData::layoutChosen(UI_Event *event)
{
    // The menu value carries a character code: 49, which is '1', picks the first single view,
    // while a plain 1 is no layout key and goes on to the scene. The menu works even when
    // setLayoutKeys has turned the digit keys off.
    if (event && event->value && !applyLayoutKey(event->value->getInt()) &&
        myScene)
        myScene->handleKey(event);
}

int DM_ViewData::handleKey(UI_Event *event)
{
    if (!event)
        return 0;
    // An event that carries a value takes its key from there, otherwise from the event's state.
    const int key = event->value ? event->value->getInt() : event->state.key;
    if (myLayoutKeys && applyLayoutKey(key))
        return 1;
    return myScene ? myScene->handleKey(event) : 0;
}

// Acts when the viewer really opens or closes; repeated events with the same state end at the
// comparison with myAllOpen. A missing "all.gad" counts as closed.
void DM_ViewData::openChanged(UI_Event *)
{
    UI_Feel *all = getAllGadget();
    const int open = all && all->isOpen();
    if (open == myAllOpen || !myScene)
        return;
    myAllOpen = open;
    // The snap window is put away on opening as well as on closing.
    mySnapWindow.setValue(0);
    mySnapWindow.changed(this, 1);
    if (open) {
        if (myDisplay)
            myDisplay->refreshFromView();
        myScene->restoreStateMenu();
        // Viewports still waiting for their first view are homed now; one
        // that looks through a camera already has its view, the camera's.
        // Homing it would announce a move of the view, which lets the
        // viewport drop its camera (and its background movie) as if the
        // user had moved the view.
        DM_ViewState *tool = dynamic_cast<DM_ViewState *>(myViewTool);
        DM_ViewportList &vps = myScene->viewports();
        for (int i = 0; i < vps.entries(); i++) {
            DM_Viewport *vp = vps(i);
            if (!vp || !vp->getLinkedOptions())
                continue;
            if (tool && !vp->hasCameraHook())
                tool->home(1, vp);
            // The mark is cleared for a camera viewport too, although it was not homed, so no
            // later opening takes it up again.
            vp->setLinkedOptions(0);
        }
        myScene->setOptionWindow(myOptionWasOpen);
    } else {
        // Remembered before the window is closed, so that the next opening can bring it back as
        // the user left it.
        myOptionWasOpen = myScene->optionWindowValue().getInt();
        myScene->setOptionWindow(0);
        myScene->releaseStates();
    }
}

void DM_ViewData::redrawAll()
{
    if (myScene)
        myScene->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

// Bars --------------------------------------------------------------------------------

void DM_ViewData::setBar(UI_Value &bar, int bit, int on)
{
    // While all bars are hidden, a request only updates the remembered bit, and the bar changes
    // when they are shown again. With the toolbar remembered, myBarMode is 1 + 4 = 5;
    // collapseToolbar(0) makes it 1, and the toolbar later comes back open.
    if (myBarMode & DM_BARS_HIDDEN) {
        myBarMode = on ? myBarMode | bit : myBarMode & ~bit;
        return;
    }
    // Callers should pass 0 or 1, because setAllBarsHidden compares with exactly 1 when it records
    // which bars were collapsed.
    bar.setValue(on);
    bar.changed(this, 1);
}

void DM_ViewData::collapseToolbar(int on) { setBar(myToolBar, DM_BAR_TOOL, on); }
void DM_ViewData::collapseViewbar(int on) { setBar(myViewBar, DM_BAR_VIEW, on); }
void DM_ViewData::collapseMemories(int on)
{
    setBar(myMemoryBar, DM_BAR_MEMORY, on);
}

// Hiding gives each bar the value 2 and packs the former state into myBarMode. With toolbar and
// memories collapsed that is 1 + 4 + 8 = 13, and showing again yields 1, 0 and 1 for toolbar,
// viewbar and memories.
void DM_ViewData::setAllBarsHidden(int on)
{
    struct Bar {
        UI_Value *value;
        int bit;
    };
    const Bar bars[3] = {{&myToolBar, DM_BAR_TOOL},
                         {&myViewBar, DM_BAR_VIEW},
                         {&myMemoryBar, DM_BAR_MEMORY}};
    if (on) {
        // Hiding twice would read back the value 2 for each bar and so forget which ones were
        // collapsed.
        if (myBarMode & DM_BARS_HIDDEN)
            return;
        myBarMode = DM_BARS_HIDDEN;
        for (const Bar &b : bars) {
            if (b.value->getInt() == 1)
                myBarMode |= b.bit;
            b.value->setValue(2);
            b.value->changed(this, 1);
        }
    } else if (myBarMode) {
        for (const Bar &b : bars) {
            b.value->setValue((myBarMode & b.bit) ? 1 : 0);
            b.value->changed(this, 1);
        }
        // Zero means not hidden, so setBar writes to the bars directly again. It is set last
        // because the loop still reads the bits.
        myBarMode = 0;
    }
}

// Gadgets -----------------------------------------------------------------------------

void DM_ViewData::bindViewButtons(DM_State *viewTool)
{
    // Another kind of state has no such buttons to bind and is ignored.
    DM_ViewButtonState *tool = dynamic_cast<DM_ViewButtonState *>(viewTool);
    if (!tool)
        return;
    struct Button {
        const char *gadget, *value;
        int index;
    };
    const Button buttons[3] = {{"home.gad", "home.val", DM_VBUTTON_HOME},
                               {"ortho.gad", "ortho.val", DM_VBUTTON_ORTHO},
                               {"shaded.gad", "shaded.val", DM_VBUTTON_SHADING}};
    for (const Button &b : buttons)
        tool->bindButton(dynamic_cast<UI_Feel *>(getObjectSymbol(b.gadget)),
                         getValueSymbol(b.value, 1), b.index);
    myShaded = getValueSymbol("shaded.val", 1);
}

UI_Feel *DM_ViewData::getViewArea()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("viewarea.gad"));
}

UI_Feel *DM_ViewData::getViewParameter()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("viewparameter.gad"));
}

void DM_ViewData::setLookAll(UI_Look *look, const UT_Color *)
{
    auto gadget = [this](const char *name) {
        return dynamic_cast<UI_Feel *>(getObjectSymbol(name));
    };
    const UI_Feel *menuButtons[2] = {gadget("mbutton"), gadget("mem_mbutton")};
    for (const char *name : {"switcher.gad", "viewbuttons.gad", "memoryswitcher.gad",
                             "viewparameter.gad", "viewarea.gad"}) {
        UI_Feel *g = gadget(name);
        if (!g)
            continue;
        g->setLook(look);
        // strcmp gives nonzero for different names, so this skips the gadgets that are neither of
        // the two switchers; only those two pass the look on to their children.
        if (std::strcmp(name, "switcher.gad") && std::strcmp(name, "memoryswitcher.gad"))
            continue;
        for (int i = 0; i < g->getChildCount(); i++) {
            UI_Feel *c = g->getChild(i);
            if (c && c != menuButtons[0] && c != menuButtons[1])
                c->setLook(look);
        }
    }
    if (myScene)
        for (int i = 0; i < myScene->viewports().entries(); i++)
            if (DM_Viewport *vp = myScene->viewports()(i))
                vp->setLook(look);
}

UI_Feel *DM_ViewData::getAllGadget()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("all.gad"));
}

UI_Value *DM_ViewData::getOpenValue() { return getValueSymbol("open.val", 0); }

// Forwarders --------------------------------------------------------------------------

void DM_ViewData::addState(DM_State *state)
{
    if (myScene)
        myScene->addState(state);
}

void DM_ViewData::removeState(DM_State *state)
{
    if (myScene)
        myScene->removeState(state);
}

void DM_ViewData::releaseStates()
{
    if (myScene)
        myScene->releaseStates();
}

// The temporary mode is what popState looks for, so the two belong together.
void DM_ViewData::pushState(DM_State *state)
{
    if (myScene && state)
        myScene->chooseState(state, DM_STATE_TEMPORARY);
}

void DM_ViewData::popState()
{
    DM_State *s = myScene ? myScene->getCurrentState() : nullptr;
    // Leaves a state that was not pushed alone, so a pop without a matching push has no effect.
    if (s && s->getMode() == DM_STATE_TEMPORARY)
        s->exit();
}

// Rebuilds the scene's list with the state in front and the others in their old order: A, B, C
// with C as default becomes C, A, B. A state that was not in the list is added.
void DM_ViewData::setDefaultState(DM_State *state)
{
    if (!myScene || !state || myScene->getDefaultState() == state)
        return;
    // The list's first state is the default: the others follow it.
    std::vector<DM_State *> rest;
    DM_StateList &list = myScene->states();
    for (int i = 0; i < list.entries(); i++)
        if (list(i) != state)
            rest.push_back(list(i));
    // The loop relies on remove(nullptr) taking an entry out at each call. The other states were
    // copied out above, since the list is empty after this.
    while (list.entries() > 0)
        list.remove(nullptr);
    list.add(state);
    for (DM_State *s : rest)
        list.add(s);
}

int DM_ViewData::addGuideHandle(DM_GuideHandle *handle)
{
    // Without a scene the result is -1.
    return myScene ? myScene->addGuideHandle(handle) : -1;
}

void DM_ViewData::removeGuideHandle(DM_GuideHandle *handle)
{
    if (myScene)
        myScene->removeGuideHandle(handle);
}

void DM_ViewData::clearGuideHandles()
{
    if (myScene)
        myScene->clearGuideHandles();
}

int DM_ViewData::setSceneDetail(GU_Detail *detail)
{
    return myScene ? myScene->setSceneDetail(detail, 1) : 0;
}

const GEO_Detail *DM_ViewData::getSceneDetail() const
{
    return myScene ? myScene->getSceneDetail() : nullptr;
}

GR_ViewState *DM_ViewData::activeViewState() const
{
    return myScene ? myScene->activeViewState() : nullptr;
}

DM_Viewport *DM_ViewData::getActive() const
{
    return myScene ? myScene->getActive() : nullptr;
}

void DM_ViewData::addLookAll(UI_Look *look)
{
    if (myScene)
        myScene->addLookAll(look);
}

// Moves and announces the button, and only if its value differs; setOrtho instead goes to the tool
// for the active viewport.
void DM_ViewData::setOrthoButton(int on)
{
    DM_ViewButtonState *tool = dynamic_cast<DM_ViewButtonState *>(myViewTool);
    UI_Value *v = tool ? tool->getButtonValue(DM_VBUTTON_ORTHO) : nullptr;
    if (v && v->getInt() != on) {
        v->setValue(on);
        v->changed(this, 1);
    }
}

void DM_ViewData::setOrtho(int on)
{
    DM_ViewState *tool = dynamic_cast<DM_ViewState *>(myViewTool);
    if (tool && getActive())
        tool->setOrtho(on, 1, getActive());
}

void DM_ViewData::markAllViewports(int on)
{
    if (!myScene)
        return;
    DM_ViewportList &vps = myScene->viewports();
    for (int i = 0; i < vps.entries(); i++)
        markViewport(vps(i), on);
}

int DM_ViewData::anyViewportFlagged() const
{
    if (!myScene)
        return 0;
    DM_ViewportList &vps = myScene->viewports();
    for (int i = 0; i < vps.entries(); i++)
        if (isViewportMarked(vps(i)))
            return 1;
    return 0;
}

void DM_ViewData::markViewport(DM_Viewport *vp, int on)
{
    if (vp)
        vp->setLinkedOptions(on);
}

int DM_ViewData::isViewportMarked(const DM_Viewport *vp) const
{
    return vp && vp->getLinkedOptions();
}

DM_Viewport *DM_ViewData::findViewport(const char *name) const
{
    return myScene ? myScene->findViewport(name) : nullptr;
}

// Appends to out without clearing it and returns how many it added. No scene or a null pattern
// adds nothing.
int DM_ViewData::findViewports(std::vector<DM_Viewport *> &out,
                               const char *pattern) const
{
    if (!myScene || !pattern)
        return 0;
    int n = 0;
    DM_ViewportList &vps = myScene->viewports();
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp)
            break;
        if (UTmultiMatch(vp->getName(), pattern, 1, ", ", nullptr)) {
            out.push_back(vp);
            n++;
        }
    }
    return n;
}

int DM_ViewData::findViewportsByType(std::vector<DM_Viewport *> &out,
                                     int mask) const
{
    if (!myScene)
        return 0;
    int n = 0;
    DM_ViewportList &vps = myScene->viewports();
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        // One common bit is enough: type 2 matches mask 6, while mask 0 matches nothing.
        if (vp && (vp->getType() & mask)) {
            out.push_back(vp);
            n++;
        }
    }
    return n;
}

// The value lives in the scene, so the pointer must not be kept across setSceneManager, which may
// delete an owned scene.
UI_Value *DM_ViewData::getCurrentValue() const
{
    return myScene ? &myScene->currentViewportValue() : nullptr;
}

// The store is reached through the class rather than a tool object, so this works without a scene
// or a view tool.
DM_ViewCollection &DM_ViewData::makeViewCollection()
{
    return DM_ViewState::viewCollection();
}
