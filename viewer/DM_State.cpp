/*
 * Runs the life of a scene's interactive tools: set-up, entry, interruption, resumption and exit,
 * with their cursors, menus, hotkeys and toolbox parameters. The scene manager holds the current
 * state, and enter() and exit() hand that place from one state to another. An overlay interrupts
 * the current state and resumes it on exit, while other entries make the current state exit first.
 * Cursor pushes and pops, cache flags and scene change interests are paired across these calls, so
 * a new path through them has to keep the pairs balanced. The list at the end keeps each state's
 * stored index equal to its position.
 */
#include "viewer/DM_State.h"

#include "gu/GU_Detail.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "render/RE_OGLRender.h"
#include "si/SI_MemoryButtons.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "util/UT_String.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/UI3D_Scene.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Toolbox floats this close to zero are stored as zero, so that a value
// dragged back to the origin reads as 0 and not as a rounding remainder.
float toolboxFloat(float v)
{
    // Both bounds are inclusive: 5e-6 becomes 0 and 2e-5 is kept. A NaN fails both comparisons and
    // passes through unchanged.
    return (v >= -1e-5f && v <= 1e-5f) ? 0.0f : v;
}

const char *const theDefaultDialogDir = "DirectManip015/";

// The settings the set-up of every state takes from the one before: the
// folder of the states' menu descriptions and the toolbox templates.
struct DM_StateSetupDefaults {
    std::string dialogDir = theDefaultDialogDir;
    PRM_Template *toolbox = nullptr;
};

DM_StateSetupDefaults &setupDefaults()
{
    // Built at the first call and shared by all states, so what one set-up stores is what the next
    // init() reads.
    static DM_StateSetupDefaults defaults;
    return defaults;
}

} // namespace

// Simple state ----------------------------------------------------------------------

DM_SimpleState::DM_SimpleState(DM_SceneManager *owner, const char *cursorName,
                               const char *name)
    : UI_SymbolTables(name), myOwner(owner),
      myCursor(cursorName ? cursorName : ""), myName(name ? name : "")
{
}

DM_SimpleState::~DM_SimpleState()
{
    if (myKeyboardHit)
        myKeyboardHit->removeInterest(this);
    // A viewport still showing one of the menus lets go of it before the
    // menus go with these tables.
    if ((myMenu || myOrthoMenu) && myOwner) {
        // The owner's viewports are read here, so the scene manager has to outlive its states.
        DM_ViewportList &vps = myOwner->viewports();
        for (int i = 0; i < vps.entries(); i++) {
            DM_Viewport *vp = vps(i);
            if (vp && vp->getOverlayFeel() &&
                (vp->getOverlayFeel() == myMenu ||
                 vp->getOverlayFeel() == myOrthoMenu))
                vp->setOverlayFeel(nullptr, 1);
        }
    }
    for (UI_Feel *menu : {myMenu, myOrthoMenu})
        if (menu)
            if (UI_Feel *p = menu->getParentFeel())
                p->removeChild(menu);
}

const char *DM_SimpleState::dialogDirectory()
{
    return setupDefaults().dialogDir.c_str();
}

void DM_SimpleState::setup(const char *dialogDir)
{
    // Stored before init(), which builds the menu path from it.
    setupDefaults().dialogDir = dialogDir ? dialogDir : theDefaultDialogDir;
    // init() is virtual, so a derived state makes its own parts here too. That is why set-up is a
    // separate call after construction: from the base constructor the derived init() would not be
    // reached.
    init(getManager());
    // A repeated set-up keeps the first registration instead of adding a second one.
    if (!myKeyboardHit) {
        myKeyboardHit = getValueSymbol("state.keyboard.hit", 1);
        if (myKeyboardHit)
            myKeyboardHit->addInterest(
                this,
                static_cast<UI_EventMethod>(&DM_SimpleState::keyboardHitEvent));
    }
}

void DM_SimpleState::init(UI_Manager *)
{
    // Cleared first, so that each early return below leaves the state without menus rather than
    // with those of an earlier read.
    myMenu = myOrthoMenu = nullptr;
    if (myName.empty())
        return;
    // With the default folder, a state named "view" reads "DirectManip015/view.menu.ui" and looks
    // up "view.menu" and "view.ortho.menu".
    const std::string path = std::string(dialogDirectory()) + myName + ".menu.ui";
    if (!readUIFile(path.c_str()))
        return;
    myMenu = dynamic_cast<UI_Feel *>(getObjectSymbol((myName + ".menu").c_str()));
    UI_Feel *ortho =
        dynamic_cast<UI_Feel *>(getObjectSymbol((myName + ".ortho.menu").c_str()));
    myOrthoMenu = ortho ? ortho : myMenu;
}

void DM_SimpleState::keyboardHitEvent(UI_Event *event) { handleKeyboardHit(event); }

int DM_SimpleState::handleKeyEvent(UI_Event *event)
{
    return handleKey(event, myOwner->getCurrent());
}

int DM_SimpleState::handleKeyboardHit(UI_Event *event)
{
    // A key sent by a menu goes to the fixed viewport when one is set, and otherwise to the
    // current one; handleKeyEvent() uses the current one in either case.
    return handleKey(event, myFixed ? myFixed : myOwner->getCurrent());
}

void DM_SimpleState::showCursor(const char *name)
{
    RE_OGLRender *r = getRenderer();
    if (!name || !getManager() || !r)
        return;
    RE_Cursor *c = r->getCursor(name);
    DM_ViewportList &vps = myOwner->viewports();
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->setCursor(c);
}

void DM_SimpleState::pushStateCursor()
{
    RE_OGLRender *r = getRenderer();
    if (myCursor.empty() || !getManager() || !r)
        return;
    RE_Cursor *c = r->getCursor(myCursor.c_str());
    DM_ViewportList &vps = myOwner->viewports();
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->pushCursor(c);
}

// Tests the same conditions as pushStateCursor(), so that each push gets one pop. The cursor name
// may change while the state is entered, but not between empty and set, or the viewports' cursor
// stacks lose their balance.
void DM_SimpleState::popStateCursor()
{
    if (myCursor.empty() || !getManager() || !getRenderer())
        return;
    DM_ViewportList &vps = myOwner->viewports();
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->popCursor();
}

void DM_SimpleState::showStateCursor()
{
    if (!myCursor.empty())
        showCursor(myCursor.c_str());
}

// State -----------------------------------------------------------------------------

DM_State::DM_State(DM_SceneManager *owner, int hotkey, const char *name,
                   const char *label, const char *cursorName)
    : DM_SimpleState(owner, cursorName, name), myHotkey(hotkey),
      myLabel(label ? label : (name ? name : ""))
{
    // Asks just the viewports that exist now; activateHotkey() repeats the request over the whole
    // list, including viewports added since.
    if (myHotkey)
        requestHotkeyReports(1);
}

void DM_State::requestHotkeyReports(int on)
{
    DM_ViewportList &vps = getOwner()->viewports();
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->setUpDownInterest(this, on, 0);
}

void DM_State::activateHotkey()
{
    if (myHotkey)
        requestHotkeyReports(1);
}

void DM_State::deactivateHotkey()
{
    if (myHotkey)
        requestHotkeyReports(0);
}

void DM_State::latchKeyboardWindow(int on)
{
    // The windows follow the pointer exactly while the latch is off.
    DM_ViewportList &vps = getOwner()->viewports();
    for (int i = 0; i < vps.entries(); i++)
        vps(i)->setFollowPointer(on ? 0 : 1, 0);
}

DM_State::~DM_State()
{
    DM_SceneManager *scene = getOwner();
    // These interests are taken back while this object is still whole, so that a later change of
    // the scene does not call into a destroyed state.
    scene->sceneChangeValue().removeInterest(this);
    // The scene only forgets the state here. Popping the cursor and resuming an interrupted state
    // are steps of exit(), which this destructor does not run.
    if (scene->getCurrentState() == this)
        scene->setCurrentState(nullptr);
    if (myToolboxValue)
        myToolboxValue->removeInterest(this);
    if (!myOwnsToolbox) {
        myToolbox.release();
        myToolboxValue.release();
    }
}

void DM_State::setup(const char *dialogDir, PRM_Template *toolboxTemplates)
{
    // Has to come before the base set-up, which calls init() and so reads the templates at once.
    setupDefaults().toolbox = toolboxTemplates;
    DM_SimpleState::setup(dialogDir);
}

void DM_State::init(UI_Manager *manager)
{
    if (PRM_Template *templates = setupDefaults().toolbox) {
        // The reset below frees the old value, so the interest in it has to go first. Without
        // templates this block is skipped and an existing toolbox stays as it is.
        if (myToolboxValue)
            myToolboxValue->removeInterest(this);
        myToolboxValue.reset(new UI_Value());
        myToolbox.reset(new PRM_ParmList(templates, nullptr));
        myToolboxValue->addInterest(
            this, static_cast<UI_EventMethod>(&DM_State::toolboxEvent));
    }
    DM_SimpleState::init(manager);
}

UI_Feel *DM_State::getToolbox()
{
    return dynamic_cast<UI_Feel *>(getObjectSymbol("toolbox"));
}

// Answers 0 when the state was entered and -1 when it was not. Callers must not assume that -1
// left the scene untouched, since the current state may have exited by then.
int DM_State::enter(int mode)
{
    DM_SceneManager *scene = getOwner();
    DM_State *current = scene->getCurrentState();
    if (current == this || !myEnterable)
        return -1;
    if (mode == DM_STATE_OVERLAY) {
        if (current) {
            // Overlays do not nest: myInterrupted holds a single state to go back to, and the
            // scene is told of one running overlay.
            if (current->getMode() == DM_STATE_OVERLAY)
                return -1;
            // The current state is interrupted, not ended: it keeps its mode and gives up its
            // cursor before this state pushes its own.
            current->interrupt(this);
        }
        myInterrupted = current;
        scene->setOverlayRunning(this);
        if (myHotkey)
            latchKeyboardWindow(1);
    } else if (current) {
        // A temporary state that a new choice replaces becomes selected
        // first, so that its exit does not fall back to the menu's state.
        if (current->getMode() == DM_STATE_TEMPORARY)
            current->changeMode(DM_STATE_SELECTED);
        current->exit();
        // An overlay that exits gives the scene back to the state it interrupted. If that is this
        // state, it is already current and resumed, and going on would push its cursor and add its
        // interest a second time.
        if (scene->getCurrentState() == this)
            return -1;
    }
    myMode = mode;
    scene->setCurrentState(this);
    // Only a selected entry becomes the menu's selected state: a temporary
    // state's exit re-enters the selected state and the Escape key ends
    // every state but it, so a temporary or overlay entry taking that place
    // would never give the scene back to the state it came from.
    if (mode == DM_STATE_SELECTED && mySelectable && myListIndex >= 0)
        scene->setSelectedEntry(myListIndex);
    if (DM_StatusLine *s = scene->getStatusLine())
        s->clear();
    pushStateCursor();
    detailStarted();
    scene->sceneChangeValue().addInterest(
        this, static_cast<UI_EventMethod>(&DM_State::sceneChangedEvent));
    return 0;
}

void DM_State::sceneChangedEvent(UI_Event *) { sceneChanged(); }

GU_Detail *DM_State::editedDetail() const
{
    // Null has two causes, a state that edits nothing and a scene without a detail, so callers
    // test the pointer and not the flag.
    return editsDetail() ? getOwner()->detailLook().getDetail() : nullptr;
}

void DM_State::detailStarted()
{
    // While the state edits the scene detail its primitives keep no
    // caches for the viewer: they would go stale at every change.
    if (GU_Detail *gdp = editedDetail())
        gdp->setCacheFlags(gdp->cacheFlags() & ~unsigned(GU_FLAG_CACHES_ON));
}

void DM_State::detailFinished()
{
    // Caches are kept again, and the new serial tells every drawing of the
    // detail that what it kept is out of date.
    if (GU_Detail *gdp = editedDetail()) {
        gdp->markCachesDirty(0);
        gdp->setCacheFlags(gdp->cacheFlags() | unsigned(GU_FLAG_CACHES_ON));
    }
}

void DM_State::exit()
{
    DM_SceneManager *scene = getOwner();
    scene->sceneChangeValue().removeInterest(this);
    detailFinished();
    // interrupt() has already popped the cursor of an interrupted state; a second pop would take
    // one that belongs to another state.
    if (!myInterruptedFlag)
        popStateCursor();
    // The branches below still need the old mode, while the calls they make must already find this
    // state inactive.
    const int mode = myMode;
    myMode = DM_STATE_INACTIVE;
    myInterruptedFlag = 0;
    myOptionBit = 0;
    if (scene->getCurrentState() == this)
        scene->setCurrentState(nullptr);
    if (mode == DM_STATE_OVERLAY) {
        scene->setOverlayRunning(nullptr);
        // Copied and cleared before resume() runs, so no stale pointer to the interrupted state is
        // left behind.
        DM_State *back = myInterrupted;
        myInterrupted = nullptr;
        if (back) {
            // The state is made current before it resumes, so that code run by resume() finds it
            // in its place. With A interrupted by B, the order is: B pops its cursor, A becomes
            // current, A pushes its cursor again.
            scene->setCurrentState(back);
            back->resume(this);
        }
        if (myHotkey)
            latchKeyboardWindow(0);
    } else if (mode == DM_STATE_TEMPORARY) {
        // Only a temporary state falls back to the selected one. A selected state that exits
        // leaves the scene without a current state for its successor to fill.
        scene->reenterSelectedState();
    }
}

void DM_State::interrupt(DM_State *)
{
    // The flag makes a second interruption harmless, as the cursor would otherwise be popped
    // twice. The interest in scene changes is kept, so sceneChanged() can still be called while
    // the state is interrupted.
    if (myInterruptedFlag)
        return;
    detailFinished();
    popStateCursor();
    myInterruptedFlag = 1;
    if (DM_StatusLine *s = getOwner()->getStatusLine())
        s->clear();
}

void DM_State::resume(DM_State *ended)
{
    if (!myInterruptedFlag)
        return;
    myInterruptedFlag = 0;
    if (DM_StatusLine *s = getOwner()->getStatusLine())
        s->clear();
    pushStateCursor();
    detailStarted();
    // An overlay that edits the detail may have changed what this state worked out from it. The
    // call comes last, when the cursor and cache flags are back as they are for a running state.
    if (ended && ended->editsDetail())
        sceneChanged();
}

UI_Value *DM_State::getMemoryValue()
{
    SI_MemoryButtons *buttons = getMemoryGadget();
    return buttons ? buttons->getValue() : nullptr;
}

int DM_State::handleEscape(UI_Event *event)
{
    // Answers 1 while the event reports a button held, and 0 otherwise or for a null event.
    return event && event->state.buttons != 0 ? 1 : 0;
}

// Swaps selected and temporary, which decides what exit() does later. Any other request, including
// the mode already held, changes nothing and answers 0; the scene's selected entry is not touched
// either way.
int DM_State::changeMode(int mode)
{
    if (myMode == DM_STATE_TEMPORARY && mode == DM_STATE_SELECTED) {
        myMode = DM_STATE_SELECTED;
        return 1;
    }
    if (myMode == DM_STATE_SELECTED && mode == DM_STATE_TEMPORARY) {
        myMode = DM_STATE_TEMPORARY;
        return 1;
    }
    return 0;
}

int DM_State::canSpringIn(const UI_Event *event) const
{
    const UI_Event *e = event;
    // Accepts a key event with no button held, so a hotkey cannot spring a state in during a drag.
    if (!e || e->type != UI_KEYUPDOWN || e->state.buttons != 0 ||
        !myEnterable)
        return 0;
    DM_State *current = getOwner()->getCurrentState();
    if (current == this)
        return 0;
    // Together with the tests above this matches the refusals of enter() for an overlay, so a
    // state accepted here is not turned down there for the same reasons.
    return !(current && current->getMode() == DM_STATE_OVERLAY);
}

int DM_State::isHotkeyEvent(const UI_Event *event) const
{
    // The order matters: canSpringIn() rejects a null event before its key is read.
    return canSpringIn(event) && isHotkey(event->state.key);
}

// Toolbox ------------------------------------------------------------------------------

PRM_Parm *DM_State::getToolParm(DM_ToolParmKey parm) const
{
    if (!myToolbox)
        return nullptr;
    if (parm.byIndex)
        return myToolbox->getParmPtr(parm.index);
    if (!parm.name)
        return nullptr;
    for (int i = myToolbox->getEntries(); i-- > 0;) {
        PRM_Parm *p = myToolbox->getParmPtr(i);
        // A parameter may have no token, so that is tested before the comparison. Going from the
        // end makes the last of several equal names win.
        if (p && p->getToken() && std::strcmp(p->getToken(), parm.name) == 0)
            return p;
    }
    return nullptr;
}

void DM_State::setToolString(DM_ToolParmKey parm, const char *v, float time)
{
    if (PRM_Parm *p = getToolParm(parm)) {
        UT_String s(v ? v : "", 1);
        p->setString(time, s, 0, 0, 0);
    }
}

void DM_State::setToolInt(DM_ToolParmKey parm, int v, float time)
{
    if (PRM_Parm *p = getToolParm(parm))
        p->setInt(time, v, 0, 0, 0);
}

void DM_State::setToolFloats(DM_ToolParmKey parm, const float *v, int n,
                             float time)
{
    // Element i goes to component i, so v must hold at least n floats: {2e-6, 1.5} stores 0 in
    // component 0 and 1.5 in component 1.
    if (PRM_Parm *p = getToolParm(parm))
        for (int i = 0; i < n; i++)
            p->setFloat(time, toolboxFloat(v[i]), 0, i, 0);
}

void DM_State::setToolFloat(DM_ToolParmKey parm, float v, float time)
{
    setToolFloats(parm, &v, 1, time);
}

void DM_State::setToolFloat2(DM_ToolParmKey parm, float v0, float v1,
                             float time)
{
    const float v[2] = {v0, v1};
    setToolFloats(parm, v, 2, time);
}

void DM_State::setToolFloat3(DM_ToolParmKey parm, float v0, float v1,
                             float v2, float time)
{
    const float v[3] = {v0, v1, v2};
    setToolFloats(parm, v, 3, time);
}

void DM_State::evalToolString(DM_ToolParmKey parm, UT_String &out,
                              float time) const
{
    // Without the parameter the caller's string stays as it was, unlike the numeric forms, which
    // answer 0.
    if (PRM_Parm *p = getToolParm(parm))
        p->evalString(time, out, 0, 0);
}

int DM_State::evalToolInt(DM_ToolParmKey parm, float time) const
{
    int v = 0;
    if (PRM_Parm *p = getToolParm(parm))
        p->evalInt(time, v, 0);
    return v;
}

void DM_State::evalToolInt2(DM_ToolParmKey parm, int out[2], float time) const
{
    out[0] = out[1] = 0;
    if (PRM_Parm *p = getToolParm(parm))
        for (int i = 0; i < 2; i++)
            p->evalInt(time, out[i], i);
}

void DM_State::evalToolFloats(DM_ToolParmKey parm, float *out, int n,
                              float time) const
{
    // Zeroed before the lookup, so a missing toolbox or parameter gives zeros and not whatever the
    // caller's array held.
    for (int i = 0; i < n; i++)
        out[i] = 0;
    if (PRM_Parm *p = getToolParm(parm))
        for (int i = 0; i < n; i++)
            p->evalFloat(time, out[i], i);
}

float DM_State::evalToolFloat(DM_ToolParmKey parm, float time) const
{
    float v = 0;
    evalToolFloats(parm, &v, 1, time);
    return v;
}

void DM_State::evalToolFloat2(DM_ToolParmKey parm, float out[2],
                              float time) const
{
    evalToolFloats(parm, out, 2, time);
}

void DM_State::evalToolFloat3(DM_ToolParmKey parm, float out[3],
                              float time) const
{
    evalToolFloats(parm, out, 3, time);
}

int DM_State::setToolEnable(DM_ToolParmKey parm, int enable)
{
    PRM_Parm *p = getToolParm(parm);
    // A 0 can also mean that the parameter or its value does not exist, not just that the flag was
    // already so.
    return p && p->getValue() ? p->getValue()->setEnable(enable) : 0;
}

// State list ------------------------------------------------------------------------

int DM_StateList::add(DM_State *s)
{
    // A state is listed once: a second entry would outlive the state when
    // one remove takes the first.
    const int at = indexOf(s);
    if (at >= 0)
        return at;
    myStates.push_back(s);
    const int i = int(myStates.size()) - 1;
    s->setListIndex(i);
    return i;
}

int DM_StateList::remove(DM_State *s)
{
    if (!s) {
        if (myStates.empty())
            return -1;
        myStates.back()->setListIndex(-1);
        myStates.pop_back();
        return int(myStates.size());
    }
    const int i = indexOf(s);
    if (i < 0)
        return -1;
    myStates.erase(myStates.begin() + i);
    s->setListIndex(-1);
    // The states behind the gap move down by one: removing B from A, B, C changes C's index from 2
    // to 1. enter() passes this index to the scene as the selected entry, so a stale one would
    // select the wrong state.
    for (size_t k = size_t(i); k < myStates.size(); k++)
        myStates[k]->setListIndex(int(k));
    return i;
}

DM_State *DM_StateList::find(int id, const char *label) const
{
    for (size_t i = myStates.size(); i-- > 0;) {
        DM_State *s = myStates[i];
        // A null label matches any state with the id. The search runs from the end, so a later
        // state hides an earlier one with the same id and label.
        if (s->stateId() == id &&
            (!label || std::strcmp(s->getLabel(), label) == 0))
            return s;
    }
    return nullptr;
}

int DM_StateList::indexOf(const DM_State *s) const
{
    for (size_t i = 0; i < myStates.size(); i++)
        if (myStates[i] == s)
            return int(i);
    return -1;
}

DM_State *DM_StateList::findHotkeyState(const UI_Event *event) const
{
    // When several states share a hotkey, the one added last gets it.
    for (size_t i = myStates.size(); i-- > 0;)
        if (myStates[i]->isHotkeyEvent(event))
            return myStates[i];
    return nullptr;
}

void DM_StateList::activateHotkeys()
{
    for (size_t i = myStates.size(); i-- > 0;)
        myStates[i]->activateHotkey();
}

void DM_StateList::deactivateHotkeys()
{
    for (size_t i = myStates.size(); i-- > 0;)
        myStates[i]->deactivateHotkey();
}

void DM_StateList::deleteAll()
{
    std::vector<DM_State *> all;
    // The list is emptied before the first delete, so a destructor that reaches it finds no
    // pointer to a state already freed. The states are then deleted in reverse order of their
    // entries.
    all.swap(myStates);
    for (size_t i = all.size(); i-- > 0;)
        delete all[i];
}
