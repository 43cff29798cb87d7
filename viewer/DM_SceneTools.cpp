// The scene's side of the interactive tools: the state menu and the rules
// by which the scene starts, switches and ends states, the routing of keys
// and the snapping of picked elements and guide handles to positions.
#include "viewer/DM_SceneManager.h"

#include "geo/GEO_Detail.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gr/GR_ViewState.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_MemoryPages.h"
#include "ui/UI_Event.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"
#include "viewer/DM_Viewport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The records of each kind need this many words after the count.
bool recordHas(const DM_PickHit &hit, int words)
{
    const std::vector<int> &r = hit.record;
    // Both the count in r[0] and the length really stored must cover the words. The highest index
    // a caller may then read equals words: recordHas(hit, 3) needs at least four ints and allows
    // record[3].
    return r.size() >= 2 && r[0] >= words && int(r.size()) - 1 >= words;
}

// Pick records carry bare indices, so one that is out of range for this detail gives null here and
// the callers report nothing picked. toolPrim() does the same for primitives.
const GEO_Point *toolPoint(const GEO_Detail *d, int index)
{
    if (!d || index < 0 || unsigned(index) >= d->numPoints())
        return nullptr;
    return d->point(unsigned(index));
}

const GEO_Primitive *toolPrim(const GEO_Detail *d, int index)
{
    if (!d || index < 0 || unsigned(index) >= d->numPrimitives())
        return nullptr;
    return d->primitive(unsigned(index));
}

// The w component is dropped, not divided by: x, y and z are taken as the position as they stand.
UT_Vector3 toolPos(const UT_Vector4 &p) { return UT_Vector3(p.x(), p.y(), p.z()); }

// The position of vertex v of a primitive, or false.
bool toolVertex(const GEO_Primitive *prim, int v, UT_Vector3 &out)
{
    if (!prim || v < 0 || v >= prim->getVertexCount())
        return false;
    const GEO_Vertex &vx = prim->getVertex(unsigned(v));
    // A vertex without a point has no position to read, so this test has to come before getPos().
    if (!vx.getPt())
        return false;
    out = toolPos(vx.getPos());
    return true;
}

// Carries a point through a row-vector transform.
UT_Vector3 toolTransform(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    float o[3];
    // Row 3 of the matrix holds the translation: with m[3] = (5, 0, 0) and no rotation, (1, 2, 3)
    // becomes (6, 2, 3). No w is worked out, so a projective matrix would not be carried
    // correctly.
    for (int j = 0; j < 3; j++)
        o[j] = float(double(p.x()) * m[0][j] + double(p.y()) * m[1][j] +
                     double(p.z()) * m[2][j] + m[3][j]);
    return UT_Vector3(o[0], o[1], o[2]);
}

// The breakpoint (u, v) of a spline curve or surface, or of a mesh's
// grid; false when the primitive has none there.
bool toolBreakpoint(const GEO_Primitive *prim, int u, int v, UT_Vector3 &out)
{
    if (!prim || u < 0 || v < 0)
        return false;
    UT_Vector4 pos;
    if (const GEO_Hull *hull = dynamic_cast<const GEO_Hull *>(prim)) {
        // A plain mesh answers its grid vertices: keep to the grid.
        if (!dynamic_cast<const GEO_SplineSurface *>(prim) &&
            (unsigned(u) >= hull->getNumCols() ||
             unsigned(v) >= hull->getNumRows()))
            return false;
        // evaluateBreakpoint() and evaluateList() both answer nonzero for failure, the reverse of
        // this function's own result.
        if (hull->evaluateBreakpoint(u, v, pos) != 0)
            return false;
    } else if (const GEO_Curve *curve = dynamic_cast<const GEO_Curve *>(prim)) {
        const GB_Basis *basis = curve->getBasis();
        std::vector<float> breaks;
        // A curve has one parameter direction, so v must be 0 and u counts along the basis's list
        // of breakpoints. The curve is then evaluated at that single parameter value.
        if (!basis || v != 0 || basis->getBreakpoints(breaks) <= 0 ||
            size_t(u) >= breaks.size())
            return false;
        if (curve->evaluateList(&breaks[size_t(u)], 1, &pos, 0) != 0)
            return false;
    } else {
        return false;
    }
    out = toolPos(pos);
    return true;
}

} // namespace

// On failure x and y are left unwritten, so a caller must test the result before it uses them.
bool DM_SceneManager::pointerPosition(UI_Event *e, float &x, float &y)
{
    if (!e || !e->value || e->value->getCount() < 2)
        return false;
    float v[2] = {0, 0};
    e->value->getValues(v, 2);
    x = v[0];
    y = v[1];
    return true;
}

// State menu ----------------------------------------------------------------------------

void DM_SceneManager::setMenuValues(UI_Value *shown, UI_Value *menu)
{
    // A null argument falls back to the scene's own value, which lets the other methods use both
    // pointers without testing them.
    myShownEntry = shown ? shown : &myOwnShown;
    myMenuEntry = menu ? menu : &myOwnMenu;
}

// Records which state is current and tells the selection its list index, or -1 for none. It
// neither enters nor exits a state; the callers do that around it.
void DM_SceneManager::setCurrentState(DM_State *s)
{
    myCurrentState = s;
    if (mySelection)
        mySelection->setStateIndex(s ? s->getListIndex() : -1);
}

DM_State *DM_SceneManager::getDefaultState() const
{
    // Entry 0 of the list is the default state, which is why the code that returns the menu to the
    // default writes 0 to the menu values.
    return myStates->entries() > 0 ? (*myStates)(0) : nullptr;
}

void DM_SceneManager::stateMenuChosen(UI_Event *event)
{
    // The index sent with the event wins; the shown entry is read when the event brings no value.
    const int i = event && event->value ? event->value->getInt()
                                        : myShownEntry->getInt();
    if (i < 0 || i >= myStates->entries())
        return;
    DM_State *s = (*myStates)(i);
    if (!s->isEnterable())
        return;
    if (s != myCurrentState) {
        // While the menu is held on its default, choosing another entry, say 3, puts all three
        // menu values back to 0 and enters nothing.
        if (myMenuKeepsDefault && i != 0) {
            myShownEntry->setValue(0);
            myShownEntry->changed(this, 1);
            myMenuEntry->setValue(0);
            myMenuEntry->changed(this, 1);
            mySelectedEntry.setValue(0);
            mySelectedEntry.changed(this, 1);
            return;
        }
        myMenuEntry->setValue(i);
        myMenuEntry->changed(this, 1);
        s->enter(DM_STATE_SELECTED);
    } else {
        // Choosing the state that is already current does not enter it again. It makes it the
        // selected one, so a tool that was held temporarily stays.
        s->changeMode(DM_STATE_SELECTED);
    }
    setSelectedEntry(i);
}

// Returns -1 when there are no states and 0 otherwise, including when the default is already
// current and nothing has to be done.
int DM_SceneManager::enterDefault()
{
    DM_State *def = getDefaultState();
    if (!def)
        return -1;
    if (def == myCurrentState)
        return 0;
    myShownEntry->setValue(0);
    myShownEntry->changed(this, 1);
    myMenuEntry->setValue(0);
    myMenuEntry->changed(this, 1);
    mySelectedEntry.setValue(0);
    mySelectedEntry.changed(this, 1);
    // The current state ends as the default one comes in.
    if (DM_State *cur = myCurrentState) {
        // Exiting a temporary state re-enters the selected one. Changing the mode first makes this
        // exit final, so no other tool comes up between the old state and the default.
        if (cur->getMode() == DM_STATE_TEMPORARY)
            cur->changeMode(DM_STATE_SELECTED);
        cur->exit();
    }
    // The old state is forgotten before the new one enters, so enter() does not find an ended
    // state still marked as current.
    setCurrentState(nullptr);
    def->enter(DM_STATE_SELECTED);
    if (myMemoryList)
        myMemoryList->selectPage(def->getName());
    return 0;
}

// Returns the state's list index, or -1 when it is null or not listed. An index does not prove
// that the state was entered: a menu held on its default returns it too.
int DM_SceneManager::chooseState(DM_State *state, int mode)
{
    if (!state)
        return -1;
    const int i = state->getListIndex();
    // The index the state holds must lead back to the same state in the list. This refuses one
    // that was removed or belongs to another list.
    if (i < 0 || i >= myStates->entries() || (*myStates)(i) != state)
        return -1;
    // The mode is ignored here: a state that is already current keeps the mode it has.
    if (state == myCurrentState)
        return i;
    if (myMenuKeepsDefault && state != getDefaultState()) {
        for (UI_Value *v : {myShownEntry, myMenuEntry, &mySelectedEntry}) {
            v->setValue(0);
            v->changed(this, 1);
        }
        return i;
    }
    myShownEntry->setValue(i);
    myShownEntry->changed(this, 1);
    myMenuEntry->setValue(i);
    myMenuEntry->changed(this, 1);
    // A tool chosen for good (or an overlay) is the selected one: the
    // selected value is set and announced even when it already holds i.
    if (mode == DM_STATE_SELECTED || mode == DM_STATE_OVERLAY) {
        mySelectedEntry.setValue(i);
        mySelectedEntry.changed(this, 1);
    }
    state->enter(mode);
    if (myMemoryList)
        myMemoryList->selectPage(state->getName());
    return i;
}

void DM_SceneManager::restartSelected()
{
    if (myCurrentState && myCurrentState->getMode() == DM_STATE_TEMPORARY)
        myCurrentState->exit();
    // A temporary state's exit has re-entered the selected one, which is
    // ended now. A selected state that is not running is left alone: it
    // pushed no cursor, and ending it would pop the cursor of the state
    // that did.
    if (DM_State *s = getSelectedState())
        if (s->getMode() != DM_STATE_INACTIVE)
            s->exit();
}

// A non-null overlay locks the menu and silences the hotkeys of the other states; null undoes
// both. The two calls belong in pairs, or the menu stays disabled.
void DM_SceneManager::setOverlayRunning(DM_State *overlay)
{
    if (!overlay) {
        myShownEntry->sendEnable(1);
        myShownEntry->sendRedraw();
        myStates->activateHotkeys();
        // The menu shows again the state it presented before the overlay.
        if (myShownEntry->getInt() != myMenuEntry->getInt()) {
            myShownEntry->setValue(myMenuEntry->getInt());
            myShownEntry->changed(this, 1);
        }
        return;
    }
    myShownEntry->sendEnable(0);
    myShownEntry->sendRedraw();
    for (int i = myStates->entries(); i-- > 0;)
        if ((*myStates)(i) != overlay)
            (*myStates)(i)->deactivateHotkey();
    // An overlay outside the state list has a negative index and no menu entry, so the shown entry
    // stays as it was.
    if (overlay->getListIndex() >= 0) {
        myShownEntry->setValue(overlay->getListIndex());
        myShownEntry->changed(this, 1);
    }
}

// The counterpart of releaseStates(): it brings back the state remembered there and switches the
// hotkeys on again, whichever branch is taken.
void DM_SceneManager::restoreStateMenu()
{
    myMenuRestorePending = 0;
    // The remembered pointer is looked up in the list before it is used, since the state may have
    // been removed in the meantime. In that case the default takes its place.
    if (myPreviousState && myStates->indexOf(myPreviousState) >= 0) {
        const int i = myStates->indexOf(myPreviousState);
        myShownEntry->setValue(i);
        myShownEntry->changed(this, 1);
        myMenuEntry->setValue(i);
        myMenuEntry->changed(this, 1);
        myPreviousState->enter(DM_STATE_SELECTED);
    } else {
        enterDefault();
    }
    myStates->activateHotkeys();
}

void DM_SceneManager::exitAllStates()
{
    // Ends the current state, turning a temporary one into a selected one
    // first so that it does not fall back, until no state is current.
    for (int guard = myStates->entries() + 2; myCurrentState && guard > 0;
         guard--) {
        DM_State *cur = myCurrentState;
        if (cur->getMode() == DM_STATE_TEMPORARY)
            cur->changeMode(DM_STATE_SELECTED);
        cur->exit();
        // Cleared only if exit() left the same state in place. If it made another one current,
        // that one must stay recorded so the next round can end it.
        if (myCurrentState == cur)
            setCurrentState(nullptr);
    }
    setCurrentState(nullptr);
}

void DM_SceneManager::releaseStates()
{
    // Must be saved before exitAllStates(), which leaves no current state to remember.
    myPreviousState = myCurrentState;
    exitAllStates();
    myStates->deactivateHotkeys();
    // A pane held by a press or a hotkey when its states go would keep the
    // pointer and the keys with nothing to hand them to.
    for (int i = 0; i < myViewports.entries(); i++)
        myViewports(i)->releaseInput();
}

// Unlike releaseStates(), this forgets the previous state, so a later restoreStateMenu() goes to
// the default. The states themselves stay in the list.
void DM_SceneManager::clearStates()
{
    exitAllStates();
    myPreviousState = nullptr;
    myKeyHandler = nullptr;
}

// States already listed get their pages here, while those added later get theirs in addState().
// Either order of setting the list and adding states therefore ends with the same pages.
void DM_SceneManager::setMemoryList(SI_MemoryPages *list)
{
    myMemoryList = list;
    if (!list)
        return;
    for (int i = 0; i < myStates->entries(); i++)
        if (DM_State *s = (*myStates)(i))
            if (SI_MemoryButtons *b = s->getMemoryGadget())
                list->addPage(s->getName(), b);
}

void DM_SceneManager::addState(DM_State *state)
{
    if (!state)
        return;
    // Memory buttons are asked for only where a list can show them.
    if (myMemoryList)
        if (SI_MemoryButtons *b = state->getMemoryGadget())
            myMemoryList->addPage(state->getName(), b);
    myStates->add(state);
}

void DM_SceneManager::removeState(DM_State *state)
{
    // A state that was not in the list ends the call here, before its memory page or the scene's
    // pointers are touched.
    if (!state || myStates->remove(state) < 0)
        return;
    // The name is read after the list has let go of the state, so removal from the list must not
    // destroy it.
    if (myMemoryList)
        myMemoryList->removePage(state->getName());
    if (myStates->entries() == 0) {
        setCurrentState(nullptr);
        myPreviousState = nullptr;
    }
    if (myCurrentState == state)
        setCurrentState(nullptr);
    if (myPreviousState == state)
        myPreviousState = nullptr;
    if (myKeyHandler == state)
        myKeyHandler = nullptr;
}

void DM_SceneManager::removeAllStates()
{
    // The pages go first because their names come from the states, which can no longer be reached
    // through the list once it is emptied.
    if (myMemoryList)
        for (int i = 0; i < myStates->entries(); i++)
            if (DM_State *s = (*myStates)(i))
                myMemoryList->removePage(s->getName());
    // Each remove(nullptr) has to take one entry out, otherwise this loop would not end.
    while (myStates->entries() > 0)
        myStates->remove(nullptr);
    // The states are dropped without an exit() call. The pointers are cleared so that no key or
    // menu choice reaches a state that is no longer listed.
    setCurrentState(nullptr);
    myPreviousState = myKeyHandler = nullptr;
}

DM_State *DM_SceneManager::findState(int id, const char *label) const
{
    return myStates->find(id, label);
}

// Keys ------------------------------------------------------------------------------------

void DM_SceneManager::snapToggled(UI_Event *)
{
    // snapOn() reads this mirror and not the toggle, so the two must be kept equal wherever the
    // toggle changes.
    mySnapOn = mySnapToggle.getInt();
}

// Offers a key in turn to the snap toggle, the key handler, the current state and the memory list,
// stopping at the first that takes it. An Escape that nobody took then leads back to the default
// state. Nonzero means the key was used.
int DM_SceneManager::handleKey(UI_Event *event)
{
    if (!event)
        return 0;
    const int key = event->value ? event->value->getInt() : event->state.key;
    if (key == DM_KEY_TOGGLE_SNAP) {
        mySnapToggle.setValue(mySnapToggle.getInt() == 0 ? 1 : 0);
        // Announced as the scene's own change: its handler is not called,
        // so the mirror follows here.
        mySnapOn = mySnapToggle.getInt();
        mySnapToggle.changed(this, 1);
        return 1;
    }
    int handled = 0;
    if (myKeyHandler)
        handled = myKeyHandler->handleKeyEvent(event);
    if (!handled && myCurrentState) {
        handled = key == DM_KEY_ESCAPE ? myCurrentState->handleEscape(event)
                                       : myCurrentState->handleKeyEvent(event);
        // The memory list gets keys only while a state is current, and after that state has
        // declined them.
        if (!handled && myMemoryList)
            handled = myMemoryList->handleKey(event);
    }
    if (!handled && key == DM_KEY_ESCAPE && myCurrentState) {
        // An overlay is not left by Escape: the key counts as used and the overlay stays. In the
        // default state an unclaimed Escape falls through and is returned as not handled.
        if (myCurrentState->getMode() == DM_STATE_OVERLAY)
            return 1;
        DM_State *def = getDefaultState();
        if (def && def != myCurrentState) {
            enterDefault();
            return 1;
        }
    }
    return handled;
}

// The key handler comes before the current state, as in handleKey(), so a handler that takes the
// event hides it from the state.
int DM_SceneManager::handleViewerKey(UI_Event *event)
{
    if (myKeyHandler && myKeyHandler->handleViewerEvent(event))
        return 1;
    return myCurrentState ? myCurrentState->handleViewerEvent(event) : 0;
}

// Snapping ----------------------------------------------------------------------------------

void DM_SceneManager::setSnapper(DM_Snapper *snapper)
{
    mySnapper = snapper;
    if (!snapper)
        return;
    // The geometry targets come with the geometry dialog, the guides with
    // the handle dialog, which stays.
    snapper->addSceneTargets();
    snapper->setDialogPath("DirectManip015/DM_GeoSnapDialog.ui");
    snapper->setDialogPath("DirectManip015/DM_HandleSnapDialog.ui");
}

int DM_SceneManager::snapOn() const
{
    if (!mySnapOn || !mySnapper)
        return 0;
    return mySnapper->anyEnabled();
}

// Finds the element under the pointer and turns it into a position. pos and index are written only
// on success, so on 0 the caller keeps its earlier values.
int DM_SceneManager::snapPick(UI_Event *source, UT_Vector3 &pos, int &index,
                              int)
{
    float x, y;
    DM_Viewport *vp = getActive();
    if (!mySnapper || !vp || !pointerPosition(source, x, y))
        return 0;
    GR_ViewState &vs = vp->getViewState();
    const int through = myPickThrough.getInt() != 0;
    // The decoration is changed for this pick alone. There must be no return between here and the
    // line that restores it, or the viewport would keep the changed setting.
    const int savedScope = vs.getDecoration(2);
    if (through)
        vs.setDecoration(2, 3);
    DM_PickHit hit;
    int found = 0;
    // The snapper hands out one mask after another, and the first level with a hit ends the
    // search. A hit at an earlier level therefore beats whatever lies under the pointer at a later
    // one.
    for (unsigned mask = mySnapper->firstLevel(); mask && !found;
         mask = mySnapper->nextLevel())
        found = viewportPick(vp, x, y, mask, hit);
    if (through)
        vs.setDecoration(2, savedScope);
    if (!found)
        return 0;
    UT_Vector3 p;
    const int result = pickHandleOrGeometry(hit, x, y, p);
    if (!result)
        return 0;
    // The snapped position is in the space of the hit's own detail, so its transform is applied
    // afterwards. Hits without a detail of their own are left as they are.
    if (myCarryTransform && hit.detail)
        p = toolTransform(p, hit.transform);
    pos = p;
    index = hit.record.size() >= 3 ? hit.record[2] : -1;
    // An index into another detail would point at an unrelated element of the scene's detail, so
    // it is reported as -1 while the position still stands.
    if (hit.detail && hit.detail != mySceneDetail)
        index = -1;
    return result;
}

int DM_SceneManager::pickHandleOrGeometry(const DM_PickHit &hit, float x,
                                          float y, UT_Vector3 &out)
{
    // Guide kinds are unknown to snapToPick(), which answers nothing for them and lets
    // snapToHandle() try. The test relies on DM_PICKED_NOTHING being zero.
    const int r = snapToPick(hit, x, y, out);
    return r ? r : snapToHandle(hit, x, y, out);
}

int DM_SceneManager::edgeResult(const UT_Vector3 &a, const UT_Vector3 &b,
                                float x, float y, UT_Vector3 &out)
{
    UT_Vector3 p;
    const int r = viewportNearestOnEdge(getActive(), a, b, x, y, p);
    if (r < 0)
        return DM_PICKED_NOTHING;
    // For codes 1 and 2 the exact end a or b is returned, not the computed point, so snapping to
    // an end adds no rounding error.
    out = r == 1 ? a : r == 2 ? b : p;
    return DM_PICKED_POSITION;
}

int DM_SceneManager::snapToPick(const DM_PickHit &hit, float x, float y,
                                UT_Vector3 &out)
{
    const GEO_Detail *d = hit.detail ? hit.detail : mySceneDetail;
    UT_Vector3 a, b;
    switch (hit.kind()) {
    case DM_PICK_POINT:
    case DM_PICK_VERTEX:
    case DM_PICK_BREAKPOINT:
        // These kinds yield a single position in a; b is passed because the shared method needs it
        // and is not read.
        if (pickGeometryPosition(hit, d, a, b) != DM_PICKED_POSITION)
            return DM_PICKED_NOTHING;
        out = a;
        return DM_PICKED_POSITION;
    case DM_PICK_EDGE:
    case DM_PICK_PRIM_EDGE:
        if (pickGeometryPosition(hit, d, a, b) != DM_PICKED_EDGE)
            return DM_PICKED_NOTHING;
        return edgeResult(a, b, x, y, out);
    case DM_PICK_PRIM:
    case DM_PICK_PRIM_ANY: {
        // The primitive snaps at its centre.
        const GEO_Primitive *prim =
            recordHas(hit, 2) ? toolPrim(d, hit.record[2]) : nullptr;
        if (!prim)
            return DM_PICKED_NOTHING;
        out = prim->baryCenter();
        return DM_PICKED_POSITION;
    }
    default:
        return DM_PICKED_NOTHING;
    }
}

int DM_SceneManager::snapToHandle(const DM_PickHit &hit, float x, float y,
                                  UT_Vector3 &out)
{
    UT_Vector3 a, b;
    // A guide point is taken as it is, while a guide edge is reduced to the place on it nearest
    // the pointer, just as a geometry edge is.
    const int r = pickHandlePosition(hit, x, y, a, b);
    if (r == DM_PICKED_POSITION) {
        out = a;
        return DM_PICKED_POSITION;
    }
    if (r == DM_PICKED_EDGE)
        return edgeResult(a, b, x, y, out);
    return DM_PICKED_NOTHING;
}

// Reads a pick record without looking at the pointer. The result says what was filled: a alone for
// a position, both ends for an edge, a point in a and a vector in b for a direction. On
// DM_PICKED_NOTHING neither may be used, as a can already have been written.
int DM_SceneManager::pickGeometryPosition(const DM_PickHit &hit,
                                          const GEO_Detail *d, UT_Vector3 &a,
                                          UT_Vector3 &b)
{
    if (!d)
        return DM_PICKED_NOTHING;
    const std::vector<int> &r = hit.record;
    switch (hit.kind()) {
    case DM_PICK_POINT: {
        const GEO_Point *p = recordHas(hit, 2) ? toolPoint(d, r[2]) : nullptr;
        if (!p)
            return DM_PICKED_NOTHING;
        a = toolPos(p->getPos());
        return DM_PICKED_POSITION;
    }
    case DM_PICK_VERTEX:
        if (!recordHas(hit, 3) || !toolVertex(toolPrim(d, r[2]), r[3], a))
            return DM_PICKED_NOTHING;
        return DM_PICKED_POSITION;
    case DM_PICK_BREAKPOINT:
        if (!recordHas(hit, 4) ||
            !toolBreakpoint(toolPrim(d, r[2]), r[3], r[4], a))
            return DM_PICKED_NOTHING;
        return DM_PICKED_POSITION;
    case DM_PICK_EDGE: {
        if (!recordHas(hit, 4))
            return DM_PICKED_NOTHING;
        // The edge is named by its two points in words 3 and 4; word 2 is not needed here.
        const GEO_Point *pa = toolPoint(d, r[3]), *pb = toolPoint(d, r[4]);
        if (!pa || !pb)
            return DM_PICKED_NOTHING;
        a = toolPos(pa->getPos());
        b = toolPos(pb->getPos());
        return DM_PICKED_EDGE;
    }
    case DM_PICK_PRIM_EDGE: {
        if (!recordHas(hit, 3))
            return DM_PICKED_NOTHING;
        const GEO_Primitive *prim = toolPrim(d, r[2]);
        const int e = r[3];
        if (!prim || e < 0)
            return DM_PICKED_NOTHING;
        // The last edge of a closed face runs back to its first vertex;
        // an open face has none there.
        const int n = prim->getVertexCount();
        const int next = e + 1 < n ? e + 1 : 0;
        const auto *face = dynamic_cast<const GEO_Face *>(prim);
        const bool open = face && !face->isClosed();
        // With n = 4, edge 3 runs from vertex 3 to vertex 0 if the face is closed. With n = 2,
        // edge 1 would only be edge 0 backwards, so a closing edge needs at least three vertices.
        // Primitives that are not faces count as closed.
        if (e >= n || (next == 0 && (n < 3 || open)) ||
            !toolVertex(prim, e, a) || !toolVertex(prim, next, b))
            return DM_PICKED_NOTHING;
        return DM_PICKED_EDGE;
    }
    case DM_PICK_POINT_NORMAL: {
        const GEO_Point *p = recordHas(hit, 2) ? toolPoint(d, r[2]) : nullptr;
        if (!p)
            return DM_PICKED_NOTHING;
        a = toolPos(p->getPos());
        const int off =
            d->findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT);
        // Without a normal attribute or point data the pick still gives the point's position, and
        // b is left untouched. Callers must check for DM_PICKED_DIRECTION before reading b.
        if (off < 0 || !p->getData().data())
            return DM_PICKED_POSITION;
        const float *n = p->getData().floatAt(off);
        b.assign(n[0], n[1], n[2]);
        return DM_PICKED_DIRECTION;
    }
    case DM_PICK_PRIM_NORMAL:
    case DM_PICK_PRIM_NORMAL_B:
    case DM_PICK_PRIM_NORMAL_C: {
        const GEO_Primitive *prim =
            recordHas(hit, 2) ? toolPrim(d, r[2]) : nullptr;
        if (!prim)
            return DM_PICKED_NOTHING;
        a = prim->baryCenter();
        b = prim->computeNormal();
        return DM_PICKED_DIRECTION;
    }
    default:
        return DM_PICKED_NOTHING;
    }
}

// Word 2 of the record is the handle's index in the guide list and word 3 the point or edge within
// that handle. The handle itself decides whether that part exists.
int DM_SceneManager::pickHandlePosition(const DM_PickHit &hit, float, float,
                                        UT_Vector3 &a, UT_Vector3 &b)
{
    if (!recordHas(hit, 3))
        return DM_PICKED_NOTHING;
    DM_GuideHandle *h = getGuideHandle(hit.record[2]);
    if (!h)
        return DM_PICKED_NOTHING;
    if (hit.kind() == DM_PICK_GUIDE_POINT)
        return h->guidePoint(hit.record[3], a) ? DM_PICKED_POSITION
                                               : DM_PICKED_NOTHING;
    if (hit.kind() == DM_PICK_GUIDE_EDGE)
        return h->guideEdge(hit.record[3], a, b) ? DM_PICKED_EDGE
                                                 : DM_PICKED_NOTHING;
    return DM_PICKED_NOTHING;
}

// The unsnapped form of a pick: edges come back as two ends and normals as directions. With a null
// detail the geometry part finds nothing, but guides can still be resolved.
int DM_SceneManager::pickPosition(const DM_PickHit &hit,
                                  const GEO_Detail *detail, UT_Vector3 &a,
                                  UT_Vector3 &b)
{
    const int r = pickGeometryPosition(hit, detail, a, b);
    return r ? r : pickHandlePosition(hit, 0, 0, a, b);
}

int DM_SceneManager::getActivePickFlags() const
{
    DM_Viewport *vp = getActive();
    return vp ? vp->getPickSize() : 0;
}

void DM_SceneManager::setActivePickFlags(int flags)
{
    if (DM_Viewport *vp = getActive())
        vp->setPickSize(flags & 0xFFFF);
}

// Adding a handle twice returns its existing index and leaves the list as it is, so each handle is
// listed once through this method.
int DM_SceneManager::addGuideHandle(DM_GuideHandle *h)
{
    if (!h)
        return -1;
    for (int i = 0; i < myGuides.entries(); i++)
        if (myGuides.get(i) == h)
            return i;
    myGuides.append(h);
    return myGuides.entries() - 1;
}

void DM_SceneManager::removeGuideHandle(DM_GuideHandle *h)
{
    // A null argument stands for the last handle. It has to be looked up before the removal, since
    // afterwards the list could not tell which one went.
    DM_GuideHandle *gone = h ? h : myGuides.get(myGuides.entries() - 1);
    myGuides.remove(h);
    // A handle that is no longer listed is no longer the picked one.
    if (gone && gone == myPickedGuide)
        myPickedGuide = nullptr;
}

namespace {

// The guide pick's drawing: the active handles, each under its index.
void dmDrawActiveGuidesForPick(RE_OGLRender *r, int x, int y, void *data)
{
    // The data pointer must be the guide list itself; pickGuide() passes &myGuides for it.
    static_cast<DM_GuideHandleList *>(data)->drawActiveForPick(r, x, y);
}

// The first of hits records in buffer (names, two depths, the names; read
// only as far as the buffer holds them whole) that the list resolves.
DM_GuideHandle *dmResolveGuideHits(DM_GuideHandleList &list,
                                   const unsigned *buffer, int hits)
{
    if (!buffer)
        return nullptr;
    const size_t words = DM_PICK_BUFFER_WORDS;
    size_t at = 0;
    std::vector<unsigned> record;
    for (int h = 0; h < hits && at + 3 <= words; h++) {
        const unsigned names = buffer[at];
        // The loop condition ensures at + 3 <= words, so this subtraction cannot wrap. Written as
        // a sum, a huge name count could overflow and pass. With 10 words and at = 4, at most 3
        // names fit.
        if (names > words - at - 3)
            break;
        const unsigned *rec = buffer + at;
        at += 3 + names;
        // As the list reads a record: the count, then the names, the
        // handle's index first.
        record.assign(1, names);
        // The two depths are left out: a hit of 2, depth, depth, 5, 1 is handed to the list as 2,
        // 5, 1.
        record.insert(record.end(), rec + 3, rec + 3 + names);
        if (DM_GuideHandle *h = list.resolvePick(record.data()))
            return h;
    }
    return nullptr;
}

} // namespace

DM_GuideHandle *DM_SceneManager::pickGuide(UI_Event *source)
{
    float x, y;
    DM_Viewport *vp = getActive();
    if (!vp || !pointerPosition(source, x, y))
        return nullptr;
    // The pick size belongs to the viewport and is shared with other picks. It is put back after
    // the loop, which is why a find breaks out instead of returning.
    const int saved = getActivePickFlags();
    setActivePickFlags(18);
    DM_GuideHandle *found = nullptr;
    // Points are tried before edges, so where a guide point and an edge both lie under the pointer
    // the point's handle is returned.
    for (unsigned kind : {unsigned(DM_PICK_GUIDE_POINT),
                          unsigned(DM_PICK_GUIDE_EDGE)}) {
        unsigned *buffer = nullptr;
        const int hits = viewportPickDrawn(vp, x, y, kind, &buffer,
                                           dmDrawActiveGuidesForPick, &myGuides);
        if ((found = dmResolveGuideHits(myGuides, buffer, hits)) != nullptr)
            break;
    }
    setActivePickFlags(saved);
    return found;
}

std::unique_ptr<DM_DisplayOption>
DM_SceneManager::newDisplayOption(DM_Viewport *vp)
{
    return std::unique_ptr<DM_DisplayOption>(new DM_DisplayOption(vp, 0));
}

// What the scene asks of its viewports -----------------------------------------------------

int DM_SceneManager::viewportPick(DM_Viewport *vp, float x, float y,
                                  unsigned mask, DM_PickHit &hit)
{
    return vp ? vp->pickElement(x, y, mask, hit) : 0;
}

int DM_SceneManager::viewportPickDrawn(DM_Viewport *vp, float x, float y,
                                       unsigned kind, unsigned **hitBuffer,
                                       void (*draw)(RE_OGLRender *, int, int, void *),
                                       void *data)
{
    // Cleared first so that the caller sees a null buffer, not a stale pointer, when there is no
    // viewport.
    if (hitBuffer)
        *hitBuffer = nullptr;
    return vp ? vp->pickDrawn(x, y, kind, hitBuffer, draw, data) : 0;
}

int DM_SceneManager::viewportRay(DM_Viewport *vp, float x, float y,
                                 UT_Vector3 &o, UT_Vector3 &d)
{
    return vp ? vp->mapToWorld(x, y, o, d) : -1;
}

int DM_SceneManager::mapScreenToRay(DM_Viewport *vp, float x, float y,
                                    UT_Vector3 &nearPoint, UT_Vector3 &farther)
{
    UT_Vector3 d;
    if (!vp || vp->mapToNearPlane(x, y, nearPoint, d))
        return -1;
    // The second point lies one length of d beyond the near plane. It fixes the ray's direction
    // and is not its end.
    farther = nearPoint + d;
    return 0;
}

int DM_SceneManager::viewportProject(DM_Viewport *vp, const UT_Vector3 &p,
                                     float &x, float &y)
{
    return vp ? vp->projectToPane(p, &x, &y) : -1;
}

// Finds where the segment from a to b comes nearest the ray under the pointer. Returns 0 for a
// place within the segment, 1 for end a, 2 for end b and -1 when there is no ray or no answer; out
// is set unless the result is -1.
int DM_SceneManager::viewportNearestOnEdge(DM_Viewport *vp,
                                           const UT_Vector3 &a,
                                           const UT_Vector3 &b, float x,
                                           float y, UT_Vector3 &out)
{
    UT_Vector3 o, d;
    if (viewportRay(vp, x, y, o, d))
        return -1;
    UT_Vector3 p;
    const int r = p.segmentIntersect(a, b, o, d);
    if (r == -1)
        return -1;
    out = p;
    if (r == -3)
        return 2;
    if (r == -2) {
        // Behind a, or behind the eye: the nearer end stands in.
        return (p - a).length2() <= (p - b).length2() ? 1 : 2;
    }
    return 0;
}
