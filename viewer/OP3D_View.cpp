/*
 * Drives one 3D viewer pane by joining the operator handler to a workbench of viewports and the
 * view data that holds their gadgets. The pane either makes its own view data and workbench,
 * marked by bit 1 of myFlags, or borrows view data, and teardown depends on that bit. A node's
 * record owns a look and the feels through which the workbench shows it in the viewports. Update
 * passes go through updateHandlers, which the process-wide lock can hold back; refreshView then
 * starts a redraw and redrawDone ends it. init comes after construction, since it hooks up the
 * state menu and the viewport watching.
 */
#include "viewer/OP3D_View.h"

#include "op/OP_Node.h"
#include "op/OP_RootNetwork.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Window.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_FloorViewData.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_SceneLists.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/UI3D_Scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The pane event value's integer that toggles the state menu.
const int OP3D_STATE_MENU_KEY = 9;

// Raw pointers that own nothing: the constructor adds a pane and the destructor takes it out.
// Being a local static, the list exists from the first call on, whatever the order of static
// initialization.
std::vector<OP3D_View *> &viewers()
{
    static std::vector<OP3D_View *> theViewers;
    return theViewers;
}

// The process-wide value of a name: the UI manager's, or one of our own
// while there is no manager.
UI_Value *processValue(const char *name, std::unique_ptr<UI_Value> &fallback)
{
    if (UI_Manager *m = UI_Object::getManager())
        if (UI_Value *v = m->findValue(name, 1))
            return v;
    // Made on first need and then kept, so interests added and removed later meet the same value
    // object.
    if (!fallback)
        fallback.reset(new UI_Value(0));
    return fallback.get();
}

// Hands out the holder by reference so that processValue can fill it in place.
std::unique_ptr<UI_Value> &lockFallback()
{
    static std::unique_ptr<UI_Value> theLock;
    return theLock;
}

std::unique_ptr<UI_Value> &statusFallback()
{
    static std::unique_ptr<UI_Value> theStatus;
    return theStatus;
}

// The default maker, used when the constructor is given none.
DM_Workbench *makeWorkbench(UI_Value *shown, UI_Value *menu,
                            DM_StatusLine *status)
{
    return new DM_Workbench(shown, menu, status);
}

} // namespace

// The feels are held as raw pointers but belong to the record. They leave their parent before the
// delete, or the parent would keep a dangling child.
OP3D_SubHandler::~OP3D_SubHandler()
{
    for (UI_Feel *f : feels) {
        if (UI_Feel *p = f->getParentFeel())
            p->removeChild(f);
        delete f;
    }
}

// Construction ------------------------------------------------------------------------

OP3D_View::OP3D_View(OP_Node *node, const char *name, const char *label,
                     int optionB, DM_ViewData *viewData, int optionA,
                     int optionC, UI_Value *statusText,
                     const RE_WindowInfo *windowInfo, WorkbenchMaker maker)
    : myName(name ? name : ""), myLabel(label ? label : "")
{
    // Bit 1 is left clear here and set below only when the pane makes its own viewer. With optionA
    // and optionC on and optionB off this gives 2 + 8 = 10, and 11 once the viewer is the pane's
    // own.
    myFlags = (optionA ? 2 : 0) | (optionB ? 4 : 0) | (optionC ? 8 : 0);
    if (!viewData) {
        if (statusText)
            myStatusLine.reset(new DM_StatusLine(statusText));
        // The workbench gets the addresses of members of this pane, so it has to go before them;
        // deleteOwnedWorkbench sees to that in the destructor body.
        myOwnedWorkbench.reset((maker ? maker : makeWorkbench)(
            &myStateValue, &myStateMenuValue, myStatusLine.get()));
        myWorkbench = myOwnedWorkbench.get();
        DM_FloorViewData *floor =
            new DM_FloorViewData(getUpdateLockValue(), getUpdateStatusValue());
        myOwnedViewData.reset(floor);
        myViewData = floor;
        myFlags |= 1;
        myWorkbench->makeStandardViews(1, windowInfo);
        floor->useSceneManager(myWorkbench);
        myEventValue.addInterest(
            this, static_cast<UI_EventMethod>(&OP3D_View::paneEvent));
        getUpdateLockValue()->addInterest(
            this, static_cast<UI_EventMethod>(&OP3D_View::lockChanged));
    } else {
        // Bit 1 is clear and no own look exists yet, so nothing old is let go on this path.
        takeViewData(viewData);
    }
    viewers().push_back(this);
    // Comes last so that a record added from here on finds myWorkbench set and can put its look
    // into the viewports.
    setOp(node);
}

OP3D_View::~OP3D_View()
{
    // The value the handler follows for visibility may be the open value
    // of the view data this destructor frees below; the handler's own
    // destructor runs after that and must not reach it.
    setVisibleValue(nullptr);
    // Leaves the list before anything is torn down, so findViewers cannot hand out a
    // half-destroyed pane.
    auto &list = viewers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The node and the records are let go here, not in the base destructor: by then a virtual call
    // would no longer reach this class's removeHandler, which takes the feels out of the
    // viewports.
    setOp(nullptr);
    // The records' looks are shown by the workbench's viewports.
    while (getActiveCount() > 0)
        removeHandler(getHandler(getActiveCount() - 1, 0));
    myEventValue.removeInterest(this);
    myStateValue.removeInterest(this);
    getUpdateLockValue()->removeInterest(this);
    for (UI_Feel *vp : myWatchedViewports)
        if (DM_Viewport *v = dynamic_cast<DM_Viewport *>(vp))
            v->displayChangeValue().removeInterest(this);
    // The workbench may be listening to myStateValue since init, and this value is a member that
    // goes with the pane.
    if (myWorkbench)
        myStateValue.removeInterest(myWorkbench);
    if (UI_Window *w = myWindow) {
        // The window goes with the pane; the all gadget is the view data's.
        myWindow = nullptr;
        if (myAllGadget && myAllGadget->getParentFeel() == w)
            w->removeChild(myAllGadget);
        delete w;
    }
    // A view data the pane was given outlives it: its gadgets must not
    // keep wearing the look that goes with the pane.
    if (!(myFlags & 1))
        takeOffOwnLook();
    // The view data goes before the workbench it was given as scene manager, the same order as in
    // dropOwnViewer.
    myOwnedViewData.reset();
    deleteOwnedWorkbench();
}

// Forgets gadgets that someone else deletes. Afterwards getAllGadget fetches the gadget anew, and
// the window methods see that there is no window.
void OP3D_View::objectDeleted(UI_Object *gone)
{
    if (gone == myAllGadget)
        myAllGadget = nullptr;
    if (gone == myWindow)
        myWindow = nullptr;
    UI_Object::objectDeleted(gone);
}

void OP3D_View::takeViewData(DM_ViewData *vd)
{
    if (!vd)
        return;
    // Has to run while myViewData is still the old one, since taking off the look reaches the old
    // gadgets through it.
    if (myFlags & 1)
        dropOwnViewer();
    else
        takeOffOwnLook();
    myViewData = vd;
    // Null when the scene manager is not a DM_Workbench. The pane then goes on without a
    // workbench: it prints the message, watches no viewports, and refreshView ends at once.
    myWorkbench = dynamic_cast<DM_Workbench *>(vd->getSceneManager());
    if (!myWorkbench)
        std::fprintf(stderr, "No workbench associated with the viewdata\n");
    titleOptionWindow(myLabel);
    // The records' looks show in the viewports of the workbench taken.
    if (myWorkbench)
        for (int i = 0; i < getActiveCount(); i++)
            if (auto *r = dynamic_cast<OP3D_SubHandler *>(getHandler(i, 0)))
                if (r->look && r->feels.empty())
                    myWorkbench->addLookAll(r->look.get(), &r->feels);
}

// The view data and workbench this pane made go, with the handlers it
// registered for them; the records keep their looks, which leave the
// viewports that go.
void OP3D_View::dropOwnViewer()
{
    myEventValue.removeInterest(this);
    getUpdateLockValue()->removeInterest(this);
    myStateValue.removeInterest(this);
    // myStateValue outlives the workbench here, so the interest must go first or a later state
    // change would call a deleted object.
    if (myWorkbench)
        myStateValue.removeInterest(myWorkbench);
    for (UI_Feel *vp : myWatchedViewports)
        if (DM_Viewport *v = dynamic_cast<DM_Viewport *>(vp))
            v->displayChangeValue().removeInterest(this);
    myWatchedViewports.clear();
    for (int i = 0; i < getActiveCount(); i++)
        if (auto *r = dynamic_cast<OP3D_SubHandler *>(getHandler(i, 0))) {
            for (UI_Feel *f : r->feels) {
                if (UI_Feel *p = f->getParentFeel())
                    p->removeChild(f);
                delete f;
            }
            // The emptied list is also a signal: takeViewData puts a look into the new workbench
            // only when its record has no feels.
            r->feels.clear();
        }
    if (myWindow && myAllGadget && myAllGadget->getParentFeel() == myWindow)
        myWindow->removeChild(myAllGadget);
    myAllGadget = nullptr;
    myOwnedViewData.reset();
    deleteOwnedWorkbench();
    myViewData = nullptr;
    myWorkbench = nullptr;
    // From now on the pane counts as a borrower, so a further takeViewData takes off the look
    // instead of dropping a viewer.
    myFlags &= ~1;
}

void OP3D_View::deleteOwnedWorkbench()
{
    if (!myOwnedWorkbench)
        return;
    // The pointers are copied first because the workbench's list goes with it; the viewports
    // themselves are deleted afterwards.
    std::vector<DM_Viewport *> all;
    for (int i = 0; i < myOwnedWorkbench->viewports().entries(); i++)
        all.push_back(myOwnedWorkbench->viewports()(i));
    myOwnedWorkbench.reset();
    for (DM_Viewport *vp : all)
        delete vp;
}

void OP3D_View::titleOptionWindow(const std::string &title)
{
    if (!myViewData)
        return;
    if (auto *w = dynamic_cast<UI_Window *>(myViewData->getOptionWindow()))
        w->setTitle(title.c_str());
}

int OP3D_View::init(UI_Manager *)
{
    if (!myViewData)
        return 0;
    // Lets the view data find under this name the value that stowStateTools writes.
    myViewData->setValueSymbol("minimizeStateTools", &myStateTools, 1);
    if ((myFlags & 1) && myWorkbench) {
        // Both the workbench and the pane hear the state value: the workbench handles the choice,
        // and stateChosen passes a null popup to it.
        myStateValue.addInterest(
            myWorkbench,
            static_cast<UI_EventMethod>(&DM_SceneManager::stateMenuChosen));
        myStateValue.addInterest(
            this, static_cast<UI_EventMethod>(&OP3D_View::stateChosen));
        myViewData->setValueSymbol("state.val", &myStateValue, 1);
        myViewData->setupLate();
    }
    watchViewports();
    titleOptionWindow("Display Options:  " + myLabel);
    return 1;
}

void OP3D_View::watchViewports()
{
    if (!myWorkbench)
        return;
    DM_ViewportList &vps = myWorkbench->viewports();
    // Runs from the last entry to the first: with 3 entries i takes 2, 1, 0. Viewports already in
    // the list are skipped, so a repeated call does not register one twice and double its events.
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp || std::find(myWatchedViewports.begin(), myWatchedViewports.end(),
                             vp) != myWatchedViewports.end())
            continue;
        vp->displayChangeValue().addInterest(
            this, static_cast<UI_EventMethod>(&OP3D_View::paneViewEvent));
        myWatchedViewports.push_back(vp);
    }
}

UI_Feel *OP3D_View::getAllGadget()
{
    // Kept after the first fetch until objectDeleted or dropOwnViewer clears it. The answer is
    // null while there is neither a kept gadget nor view data, so callers test it.
    if (!myAllGadget && myViewData)
        myAllGadget = myViewData->getAllGadget();
    return myAllGadget;
}

UI_Feel *OP3D_View::getPaneFeel() { return getAllGadget(); }

void OP3D_View::setup()
{
    if (UI_Feel *all = getAllGadget()) {
        all->setLayoutValid(0);
        all->layout(getRenderer());
    }
}

void OP3D_View::setBackgroundLook(UI_Look *look, const UT_Color *colour)
{
    // A look passed in stays the caller's. For null the pane makes and owns one, in the given
    // colour or else in colour 5 of UI_Looks.
    if (!look) {
        // The new look replaces the old one on the same gadgets before the
        // old one goes.
        std::unique_ptr<UI_Look> old = std::move(myOwnLook);
        myOwnLook.reset(new UI_Look(colour ? *colour : UI_Looks::getColor(5)));
        look = myOwnLook.get();
        wearBackgroundLook(look, colour);
        return;
    }
    wearBackgroundLook(look, colour);
}

void OP3D_View::wearBackgroundLook(UI_Look *look, const UT_Color *colour)
{
    if (UI_Feel *pane = getPaneFeel())
        pane->setLook(look);
    if (myViewData)
        myViewData->setLookAll(look, colour);
}

void OP3D_View::takeOffOwnLook()
{
    if (!myOwnLook)
        return;
    UI_Feel *pane = getPaneFeel();
    // Clears the gadgets only if the pane still wears the own look; a look set by someone else
    // since then stays on.
    if (pane && pane->getLook() == myOwnLook.get()) {
        pane->setLook(nullptr);
        if (myViewData)
            myViewData->setLookAll(nullptr, nullptr);
    }
    // Freed only after the gadgets have let go of it.
    myOwnLook.reset();
}

// The pane's window ------------------------------------------------------------------

void OP3D_View::attachEvents()
{
    myWindowFlags |= 1;
    // Keys go to the window when the pane has one, otherwise to the all gadget. In a pane with its
    // own viewer, myEventValue leads them to paneEvent.
    if (UI_Feel *feel = myWindow ? myWindow : getAllGadget())
        feel->setKeyValue(&myEventValue);
}

void OP3D_View::openWindow(UI_Value *openValue, int large)
{
    UI_Manager *manager = getManager();
    // One window per pane: a second call changes nothing, and neither does a call without a
    // manager.
    if (myWindow || !manager)
        return;
    myWindow = manager->createWindow(myLabel.c_str(), large ? 3 : 1, 1, this);
    if (!myWindow)
        return;
    // The gadget may already sit under another parent, so it is taken out there before the window
    // adopts it.
    if (UI_Feel *all = getAllGadget()) {
        if (UI_Feel *p = all->getParentFeel())
            p->removeChild(all);
        myWindow->appendChild(all);
    }
    myWindow->layout(getRenderer());
    myWindow->setTitle(myLabel.c_str());
    // The window is tied to the value, and a value that is already non-zero opens it at once
    // instead of waiting for the next change.
    if (openValue) {
        myWindow->setValue(openValue);
        if (openValue->getInt())
            myWindow->setOpen(1);
    }
    attachEvents();
}

void OP3D_View::setWindowTitle(const char *text)
{
    if (myWindow)
        myWindow->setTitle(text ? text : "");
}

void OP3D_View::setWindowType(int large)
{
    if (!myWindow)
        return;
    myWindow->setType(large ? 3 : 1);
    if (myWindow->isOpen())
        myWindow->redrawInPlace();
}

UI_Feel *OP3D_View::getStateMenu()
{
    return myViewData ? dynamic_cast<UI_Feel *>(
                            myViewData->getObjectSymbol("state.menu"))
                      : nullptr;
}

UI3D_Detail *OP3D_View::newDetailLook() { return new UI3D_Detail(); }

// Events ---------------------------------------------------------------------------------

int OP3D_View::handlePaneEvent(UI_Event *event)
{
    if (!myViewData || !event)
        return 0;
    // A popup that is up is replaced by null, and otherwise the state menu is shown, if the view
    // data has one. Either way the event still goes on to the view data, whose answer is returned.
    if (event->value && event->value->getInt() == OP3D_STATE_MENU_KEY &&
        myWorkbench && myWorkbench->getActive()) {
        if (myWorkbench->getPopupFeel())
            myWorkbench->showPopupFeel(event, nullptr);
        else if (UI_Feel *menu = getStateMenu())
            myWorkbench->showPopupFeel(event, menu);
    }
    return myViewData->handleKey(event);
}

void OP3D_View::stateChosen(UI_Event *event)
{
    if (myWorkbench)
        myWorkbench->showPopupFeel(event, nullptr);
}

void OP3D_View::paneViewEvent(UI_Event *event)
{
    if (!event)
        return;
    // With data 1 the shading of the viewport that changed is carried over to the view tool. The
    // viewport is found by address: its display value is the very object the event came from.
    if (event->data == 1)
        if (DM_ViewState *tool = dynamic_cast<DM_ViewState *>(
                myViewData ? myViewData->getViewTool() : nullptr))
            for (UI_Feel *f : myWatchedViewports) {
                // The static cast holds because watchViewports puts nothing but DM_Viewport
                // pointers into this list.
                DM_Viewport *vp = static_cast<DM_Viewport *>(f);
                if (&vp->displayChangeValue() == event->value)
                    tool->setShading(DM_ViewState::currentShading(vp), 1, vp);
            }
    requestRefresh();
}

// The operator handler's side -------------------------------------------------------------

int OP3D_View::isVisible()
{
    UI_Feel *all = getAllGadget();
    return all && all->isOpen();
}

// Callback of the redraw started in refreshView. Until finishRefresh runs, the handler counts as
// refreshing and holds back new update events.
void OP3D_View::redrawDone(void *data)
{
    static_cast<OP3D_View *>(data)->finishRefresh();
}

void OP3D_View::refreshView()
{
    // No redraw means no redrawDone, so the refresh is ended here; otherwise the handler would
    // stay in the refreshing state and keep its events held.
    if (!myWorkbench) {
        finishRefresh();
        return;
    }
    myWorkbench->redrawViewports(1, DM_VIEW_ALL, this, &OP3D_View::redrawDone, 1);
    if (myDisplayRefresh) {
        // Cleared before the call, so a display refresh requested while it runs stays remembered.
        myDisplayRefresh = 0;
        if (myViewData && myViewData->getDisplayOption())
            myViewData->getDisplayOption()->refreshFromView();
    }
}

void OP3D_View::requestDisplayRefresh()
{
    myDisplayRefresh = 1;
    requestRefresh();
}

void OP3D_View::updateHandlers()
{
    // Under the lock the base pass is skipped and the records stay dirty.
    if (!isUpdateLocked())
        OH_OpHandler::updateHandlers();
    const int pending =
        isFlagSet(OH_UPDATE_REQUESTED) && hasDirtyHandlers() ? 1 : 0;
    UI_Value *status = getUpdateStatusValue();
    // Listeners are told only of a real change. With the lock on, a request standing and one
    // record dirty, pending is 1 and a status of 0 turns to 1; a later pass that leaves nothing
    // dirty turns it back to 0.
    if (status->getInt() != pending) {
        status->setValue(pending);
        status->changed(this, 1);
    }
}

void OP3D_View::lockChanged(UI_Event *)
{
    // Picks up the work held back under the lock; a pane without a standing request does nothing.
    if (!isUpdateLocked() && isFlagSet(OH_UPDATE_REQUESTED))
        requestUpdate();
}

UI_Value *OP3D_View::getUpdateLockValue()
{
    return processValue("OPUI_UpdateLock", lockFallback());
}

UI_Value *OP3D_View::getUpdateStatusValue()
{
    return processValue("OPUI_UpdateStatus", statusFallback());
}

int OP3D_View::isUpdateLocked() { return getUpdateLockValue()->getInt() != 0; }

void OP3D_View::setUpdateLocked(int on)
{
    UI_Value *lock = getUpdateLockValue();
    // Compares the plain integers, so going from 1 to 2 counts as a change although both mean
    // locked.
    if (lock->getInt() != on) {
        lock->setValue(on);
        lock->changed(this, 1);
    }
    // Asks directly as well, because a pane with borrowed view data has no interest on the lock
    // and would not hear the change through lockChanged.
    if (!on && isFlagSet(OH_UPDATE_REQUESTED))
        requestUpdate();
}

OH_SubHandler *OP3D_View::newHandler() { return new OP3D_SubHandler(); }

OH_SubHandler *OP3D_View::addHandler(OP_Node *node)
{
    OH_SubHandler *record = OH_OpHandler::addHandler(node);
    OP3D_SubHandler *r = dynamic_cast<OP3D_SubHandler *>(record);
    if (!r || !myWorkbench)
        return record;
    // A reused record still has its look, emptied by removeHandler, so only a record without one
    // gets a new look.
    if (!r->look)
        r->look.reset(newDetailLook());
    // A record kept for reuse lost its feels when it was removed (a view
    // that went out of sight lets go of its records): its look goes into
    // the viewports again, or the node it now stands for is never drawn.
    if (r->feels.empty())
        myWorkbench->addLookAll(r->look.get(), &r->feels);
    return record;
}

void OP3D_View::removeHandler(OH_SubHandler *record)
{
    if (OP3D_SubHandler *r = dynamic_cast<OP3D_SubHandler *>(record)) {
        for (UI_Feel *f : r->feels) {
            if (UI_Feel *p = f->getParentFeel())
                p->removeChild(f);
            delete f;
        }
        r->feels.clear();
        // The look stays with the record for reuse but drops its detail, callback and materials,
        // so it does not carry the old node's data to the next one.
        if (r->look) {
            r->look->setDetail(nullptr);
            r->look->setCopyCallback(nullptr, nullptr);
            r->look->setMaterial(nullptr);
            r->look->setMaterialSource(nullptr);
        }
    }
    // Comes last, while the feels and the look have already been cleared through a record that is
    // still active.
    OH_OpHandler::removeHandler(record);
}

void OP3D_View::setAlwaysFollow(int on)
{
    setAlwaysUpdate(on);
    if (myWorkbench)
        myWorkbench->setFollowFlag(on);
}

void OP3D_View::followPath(const char *path)
{
    OP_RootNetwork *root = DMproject();
    // A null or empty path, or no project, makes the pane follow no node.
    setOp(root && path && *path ? root->findNode(path) : nullptr);
}

// Bars ------------------------------------------------------------------------------------

void OP3D_View::stowStateTools(int on)
{
    myStateTools.setValue(on);
    // Setting the value alone tells nobody; changed passes it on to those with an interest.
    myStateTools.changed(this, 1);
}

void OP3D_View::stowToolbar(int on)
{
    if (myViewData)
        myViewData->collapseToolbar(on);
}

void OP3D_View::stowViewbar(int on)
{
    if (myViewData)
        myViewData->collapseViewbar(on);
}

void OP3D_View::stowMemories(int on)
{
    if (myViewData)
        myViewData->collapseMemories(on);
}

int OP3D_View::isToolbarStowed() const
{
    // Without view data the bar counts as not stowed; the two methods below answer the same way.
    return myViewData ? myViewData->toolbarValue().getInt() : 0;
}

int OP3D_View::isViewbarStowed() const
{
    return myViewData ? myViewData->viewbarValue().getInt() : 0;
}

int OP3D_View::isMemoriesStowed() const
{
    return myViewData ? myViewData->memoriesValue().getInt() : 0;
}

// Memories ---------------------------------------------------------------------------------

DM_ViewMemory *OP3D_View::findMemory(const char *name, int create)
{
    if (!name)
        return nullptr;
    DM_ViewCollection &views = DM_ViewState::viewCollection();
    DM_MemoryRecord *r = static_cast<DM_MemoryRecord *>(views.findMemory(name));
    // A memory is made only on request and only when there is a view tool to store from; otherwise
    // an unknown name gives null.
    if (!r && create && myViewData && myViewData->getViewTool()) {
        // Each memory counts against the memory budget: a command loop
        // cannot make them without end.
        const double bytes = double(DM_ViewMemory::theBytes) + double(std::strlen(name));
        // The cost is the fixed size plus the length of the name, so a name of 4 characters counts
        // theBytes + 4. A refusal adds an error and returns null before anything is stored.
        if (!UT_MemoryBudget::allows(bytes)) {
            UTaddError("Common", UT_ERR_TEXT,
                       ("View memory " + std::string(name) + ": " +
                        UT_MemoryBudget::refusal(bytes))
                           .c_str());
            return nullptr;
        }
        views.storeMemory(name, myViewData->getViewTool());
        // r was null up to here, so the record just stored is looked up by its name.
        r = static_cast<DM_MemoryRecord *>(views.findMemory(name));
        // The memory strips list the new name.
        views.refreshGadgets();
    }
    // Gives null also for a record that is not a DM_ViewMemory, even though the name exists.
    return dynamic_cast<DM_ViewMemory *>(r);
}

int OP3D_View::getMemories(std::vector<OP3D_ViewMemoryRef> &out)
{
    out.clear();
    DM_ViewCollection &views = DM_ViewState::viewCollection();
    views.traverse(
        [](UT_SymbolEntry *e, const char *key, void *data) {
            auto *list = static_cast<std::vector<OP3D_ViewMemoryRef> *>(data);
            // Records of another kind are left out, so the count returned can be lower than the
            // number of entries in the collection.
            if (auto *m = dynamic_cast<DM_ViewMemory *>(
                    static_cast<DM_MemoryRecord *>(e->value)))
                list->push_back({m, key});
            return 1;
        },
        &out);
    return int(out.size());
}

// The viewer list --------------------------------------------------------------------------

const std::vector<OP3D_View *> &OP3D_View::viewerList() { return viewers(); }

int OP3D_View::findViewers(const char *pattern, std::vector<OP3D_View *> &out)
{
    if (!pattern)
        return 0;
    int n = 0;
    const auto &list = viewers();
    // Goes backwards, so the panes made last come first in the result.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (UTmultiMatch((*it)->getName(), pattern, 1, ", ", nullptr) &&
            std::find(out.begin(), out.end(), *it) == out.end()) {
            // out is not cleared, which lets a caller gather several patterns without duplicates.
            // If it already holds pane A and the pattern matches A and B, only B is appended and
            // the answer is 1.
            out.push_back(*it);
            n++;
        }
    return n;
}
