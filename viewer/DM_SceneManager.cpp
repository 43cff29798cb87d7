#include "viewer/DM_SceneManager.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_Detail.h"
#include "gu/GU_Detail.h"
#include "ui/UI_Manager.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_ErrorSeverity.h"
#include "util/UT_String.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_State.h"
#include "viewer/DM_ViewLayout.h"
#include "viewer/DM_Viewport.h"
#include "viewer/UI3D_Scene.h"

#include <ostream>
#include <string>

namespace {

// Hold kinds 1, 2 and 4 keep their counters at 0, 1 and 2.
int holdSlot(int kind)
{
    return kind == DM_HOLD_1 ? 0 : kind == DM_HOLD_2 ? 1
                                 : kind == DM_HOLD_4 ? 2 : -1;
}

const int theHoldKinds[3] = {DM_HOLD_1, DM_HOLD_2, DM_HOLD_4};

// The view error handler's stand-in: the errors are let go.
void dropViewError(const char *) {}

DM_ViewErrorFn &viewErrorHandler()
{
    static DM_ViewErrorFn theHandler = dropViewError;
    return theHandler;
}

// The messages as one line: each run of line ends and the blanks around
// it becomes "; ", and the ends are trimmed.
std::string oneLine(const char *text)
{
    std::string out;
    bool pendingBreak = false;
    for (const char *c = text ? text : ""; *c; ++c) {
        if (*c == '\n' || *c == '\r') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                out.pop_back();
            pendingBreak = !out.empty();
            continue;
        }
        if (pendingBreak) {
            if (*c == ' ' || *c == '\t')
                continue;
            out += "; ";
            pendingBreak = false;
        }
        if (out.empty() && (*c == ' ' || *c == '\t'))
            continue;
        out += *c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

// n·(the transpose of m's upper-left 3×3).
void timesTranspose3(UT_Vector3 &n, const UT_Matrix4 &m)
{
    float out[3];
    for (int i = 0; i < 3; i++)
        out[i] = float(double(n.x()) * m[i][0] + double(n.y()) * m[i][1] +
                       double(n.z()) * m[i][2]);
    n.assign(out[0], out[1], out[2]);
}

void timesPoint(UT_Vector3 &p, const UT_Matrix4 &m)
{
    float out[3];
    for (int j = 0; j < 3; j++)
        out[j] = float(double(p.x()) * m[0][j] + double(p.y()) * m[1][j] +
                       double(p.z()) * m[2][j] + m[3][j]);
    p.assign(out[0], out[1], out[2]);
}

} // namespace

DM_SceneManager::DM_SceneManager(DM_StatusLine *statusLine)
    : mySelectedEntry(0), myStates(new DM_StateList()), myOptionWindow(0),
      myStatusLine(statusLine), myLayout(new DM_ViewLayout())
{
    myDetailLook.reset(new UI3D_Detail());
    myLayout->layoutValue().addInterest(
        this, static_cast<UI_EventMethod>(&DM_SceneManager::followLayout));
    mySnapToggle.setValue(0);
    myPickThrough.setValue(1);
    mySnapToggle.addInterest(
        this, static_cast<UI_EventMethod>(&DM_SceneManager::snapToggled));
}

void DM_SceneManager::invalidateDetailLook() { myDetailLook->invalidate(); }

int DM_SceneManager::setSceneDetail(GU_Detail *gdp, int force)
{
    const int changed = myDetailLook->setDetail(gdp);
    mySceneDetail = gdp;
    if (!changed && !force)
        return 0;
    // Forced: the same detail changed in place.
    if (!changed)
        myDetailLook->invalidate();
    mySceneChange.changed(nullptr, 1);
    if (mySelection)
        mySelection->setDetail(gdp);
    return 1;
}

void DM_SceneManager::updateDetailNormals()
{
    GU_Detail *gdp = myDetailLook->getDetail();
    if (!gdp)
        return;
    if (gdp->findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT) < 0)
        removeInternalNormals();
    else
        gdp->computeNormals(0, nullptr, nullptr);
}

void DM_SceneManager::removeInternalNormals()
{
    if (GU_Detail *gdp = myDetailLook->getDetail())
        gdp->destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL,
                              GEO_POINT_DICT);
}

void DM_SceneManager::announceSceneEvent(int a, int b, UI_Object *source,
                                         int data,
                                         const UI_DeviceState *state)
{
    const int pair[2] = {a, b};
    mySceneEvent.setValues(pair, 2);
    mySceneEvent.notifyInterests(source, data, state);
}

void DM_SceneManager::forwardViewChange(UI_Event *event)
{
    DM_Viewport *vp = getActive();
    if (!event || !vp || event->value != &vp->viewChangeValue())
        return;
    myActiveViewChange.changed(this, event->data, &event->state);
}

DM_SceneManager::~DM_SceneManager()
{
    if (myOwnsStates)
        myStates->deleteAll();
    myLayout->layoutValue().removeInterest(this);
    mySnapToggle.removeInterest(this);
    setSelection(nullptr);
    // Viewports are feels of the interface and outlive the scene: they
    // must not call back into it, nor use the view values it made.
    for (int i = 0; i < myViewports.entries(); i++) {
        myViewports(i)->viewChangeValue().removeInterest(this);
        myViewports(i)->detachScene();
        myViewports(i)->setDefaultViewValue(nullptr);
    }
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
}

void DM_SceneManager::setSelection(DM_Selection *sel)
{
    if (sel == mySelection)
        return;
    if (mySelection) {
        mySelection->removeInterest(this);
        mySelection->removeDependent(this);
    }
    mySelection = sel;
    if (sel) {
        sel->addInterest(this, static_cast<UI_EventMethod>(
                                   &DM_SceneManager::selectionChanged));
        // Told when the selection goes, so that no stale interest stays.
        sel->addDependent(this);
        // It works on the geometry the scene shows.
        sel->setDetail(myDetailLook->getDetail());
        sel->setStateIndex(myCurrentState ? myCurrentState->getListIndex()
                                          : -1);
    }
}

void DM_SceneManager::selectionChanged(UI_Event *)
{
    redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

void DM_SceneManager::objectDeleted(UI_Object *gone)
{
    UI_Object::objectDeleted(gone);
    if (gone == mySelection)
        mySelection = nullptr;
}

const char *DM_SceneManager::defaultViewName(int type)
{
    switch (type) {
    case DM_VIEW_TOP: return "top1";
    case DM_VIEW_FRONT: return "front1";
    case DM_VIEW_RIGHT: return "right1";
    case DM_VIEW_PERSPECTIVE: return "persp1";
    default: return "";
    }
}

// Viewports ------------------------------------------------------------------------

DM_Viewport *DM_SceneManager::newViewport(int type, const char *name,
                                          const RE_WindowInfo *window)
{
    return new DM_Viewport(this, name, type, window);
}

DM_Viewport *DM_SceneManager::addViewport(int type, const RE_WindowInfo *window)
{
    std::string name = defaultViewName(type);
    myViewports.makeUnique(name);
    const bool first = myViewports.entries() == 0;
    DM_Viewport *vp = newViewport(type, name.c_str(), window);
    if (!vp)
        return nullptr;
    addToViewportList(vp);
    if (first)
        myCurrent = vp;
    return vp;
}

void DM_SceneManager::makeStandardViews(int showSingle,
                                        const RE_WindowInfo *window)
{
    if (myLayout->isFilled())
        return;
    const int types[4] = {DM_VIEW_PERSPECTIVE, DM_VIEW_TOP, DM_VIEW_FRONT,
                          DM_VIEW_RIGHT};
    DM_Viewport *made[4];
    for (int i = 0; i < 4; i++) {
        made[i] = addViewport(types[i], window);
        if (!made[i])
            return;
    }
    myDefaultViewValues.reset(new UI_Value[4]);
    for (int i = 0; i < 4; i++)
        made[i]->setDefaultViewValue(&myDefaultViewValues[size_t(i)]);
    // Upper left top, upper right perspective, lower left front, lower
    // right right.
    myLayout->setQuadrants(made[1], made[0], made[2], made[3]);
    if (showSingle)
        myLayout->showSingle(1);
}

void DM_SceneManager::renameViewport(DM_Viewport *vp, int type)
{
    renameViewport(vp, defaultViewName(type));
}

void DM_SceneManager::renameViewport(DM_Viewport *vp, const char *name)
{
    if (!vp)
        return;
    std::string unique = name ? name : "";
    myViewports.makeUnique(unique);
    myViewports.rename(vp, unique.c_str());
    vp->setName(unique.c_str());
}

void DM_SceneManager::addToViewportList(DM_Viewport *vp)
{
    if (!vp)
        return;
    myViewports.add(vp);
    // Every viewport's view changes pass through forwardViewChange, which
    // re-announces those of the active one.
    vp->viewChangeValue().addInterest(
        this, static_cast<UI_EventMethod>(&DM_SceneManager::forwardViewChange));
}

void DM_SceneManager::viewportDeleted(DM_Viewport *vp)
{
    if (myCurrent == vp)
        myCurrent = nullptr;
    if (myOverride == vp)
        myOverride = nullptr;
    if (myPopupViewport == vp)
        myPopupViewport = nullptr;
    if (vp)
        vp->viewChangeValue().removeInterest(this);
    myViewports.remove(vp);
    myLayout->paneDeleted(vp);
}

DM_Viewport *DM_SceneManager::findViewport(const char *name) const
{
    return myViewports.findByName(name);
}

// Current and active viewport ----------------------------------------------------------

void DM_SceneManager::setCurrent(DM_Viewport *vp)
{
    if (vp == myCurrent)
        return;
    if (myCurrent)
        myCurrent->requestViewRedraw(1, 1);
    myCurrent = vp;
    if (vp)
        vp->requestViewRedraw(1, 1);
    myCurrentValue.changed(this, 1);
}

void DM_SceneManager::showPopupFeel(UI_Event *event, UI_Feel *feel)
{
    DM_Viewport *active = getActive();
    if (myPopupViewport && myPopupViewport == active) {
        active->showPopupFeel(event, feel);
    } else {
        if (myPopupViewport)
            myPopupViewport->showPopupFeel(event, nullptr);
        myPopupViewport = nullptr;
        if (feel && active) {
            active->showPopupFeel(event, feel);
            myPopupViewport = active;
        }
    }
    if (!feel)
        myPopupViewport = nullptr;
}

UI_Feel *DM_SceneManager::getPopupFeel() const
{
    return myPopupViewport ? myPopupViewport->getPopupFeel() : nullptr;
}

GR_ViewState *DM_SceneManager::activeViewState() const
{
    DM_Viewport *vp = getActive();
    return vp ? &vp->getViewState() : nullptr;
}

float DM_SceneManager::getActiveWidth() const
{
    DM_Viewport *vp = getActive();
    return vp ? vp->getUnitWidth() : 0.0f;
}

float DM_SceneManager::getActiveHeight() const
{
    DM_Viewport *vp = getActive();
    return vp ? vp->getUnitHeight() : 0.0f;
}

void DM_SceneManager::addLookAll(UI_Look *look, std::vector<UI_Feel *> *made)
{
    for (int i = 0; i < myViewports.entries(); i++) {
        DM_Viewport *vp = myViewports(i);
        if (!vp)
            continue;
        UI_Feel *child = vp->addLook(look);
        if (made)
            made->push_back(child);
        if (vp->isOpen())
            vp->requestViewRedraw(1, 1);
    }
}

int DM_SceneManager::getActiveViewFlag() const
{
    const GR_ViewState *vs = activeViewState();
    return vs && (vs->block().flags & GR_VIEW_CARRIED_B) ? 1 : 0;
}

void DM_SceneManager::setAllViewFlags(int on)
{
    for (int i = 0; i < myViewports.entries(); i++) {
        uint32_t &flags = myViewports(i)->getViewState().block().flags;
        flags = on ? (flags | GR_VIEW_CARRIED_B)
                   : (flags & ~uint32_t(GR_VIEW_CARRIED_B));
    }
}

void DM_SceneManager::followLayout(UI_Event *)
{
    int v[3] = {0, -1, -1};
    if (myLayout->layoutValue().getCount() >= 1)
        myLayout->layoutValue().getValues(v, 1);
    if (v[0] >= DM_LAYOUT_SINGLE && v[0] <= DM_LAYOUT_STACKED)
        keepCurrentShown();
}

void DM_SceneManager::keepCurrentShown()
{
    if (!myCurrent)
        return;
    int shown[2] = {-1, -1};
    if (myLayout->getMode() == DM_LAYOUT_SINGLE)
        shown[0] = myLayout->singleIndex();
    else if (myLayout->getMode() != DM_LAYOUT_QUAD)
        myLayout->pairIndices(&shown[0], &shown[1]);
    else
        return;
    auto isShown = [&](DM_Viewport *vp) {
        const int q = myLayout->indexOf(vp);
        return q >= 0 && (q == shown[0] || q == shown[1]);
    };
    if (isShown(myCurrent))
        return;
    for (int i = myViewports.entries(); i-- > 0;) {
        DM_Viewport *vp = myViewports(i);
        if (isShown(vp)) {
            setCurrent(vp);
            return;
        }
    }
}

// Redraws -------------------------------------------------------------------------------

void DM_SceneManager::redrawViewports(int how, int typeMask, void *data,
                                      void (*callback)(void *), int arg)
{
    DM_Viewport *last = nullptr;
    for (int i = myViewports.entries(); i-- > 0;) {
        DM_Viewport *vp = myViewports(i);
        if (!(vp->getType() & typeMask) || !vp->isOpen())
            continue;
        vp->requestViewRedraw(how, arg);
        last = vp;
    }
    if (!callback)
        return;
    if (last)
        last->setAfterRedraw(callback, data);
    else
        callback(data);
}

// Holds ----------------------------------------------------------------------------------

int DM_SceneManager::getHoldCount(int kind) const
{
    const int s = holdSlot(kind);
    return s < 0 ? 0 : myHoldCount[s];
}

int DM_SceneManager::anyHold() const
{
    return myHoldCount[0] > 0 || myHoldCount[1] > 0 || myHoldCount[2] > 0;
}

void DM_SceneManager::setHolds(int mask)
{
    for (int s = 0; s < 3; s++)
        myHoldCount[s] = (mask & theHoldKinds[s]) ? 1 : 0;
    if (mask == 0) {
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
        myRefreshDue = 1;
    }
}

void DM_SceneManager::pushHolds(int mask)
{
    // The counters do not wrap at 16: a wrapped counter would read 0 under
    // a hold still on, so no pop could end it and the refresh it holds
    // back would never come.
    for (int s = 0; s < 3; s++)
        if (mask & theHoldKinds[s])
            myHoldCount[s]++;
}

void DM_SceneManager::popHolds(int mask)
{
    for (int s = 0; s < 3; s++)
        if ((mask & theHoldKinds[s]) && myHoldCount[s] > 0)
            myHoldCount[s]--;
    if (!anyHold()) {
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
        myRefreshDue = 1;
    }
}

// Scene transform --------------------------------------------------------------------------

void DM_SceneManager::setSceneTransform(const UT_Matrix4 &m)
{
    // The detail look draws the scene's geometry under it, so what the
    // viewports show and what picks and snaps map through stay one.
    myDetailLook->setTransform(m);
    myInverseStale = 1;
}

const UT_Matrix4 &DM_SceneManager::getSceneTransform() const
{
    return myDetailLook->getTransform();
}

const UT_Matrix4 &DM_SceneManager::getInverseTransform()
{
    if (myInverseStale) {
        UT_Matrix4 inv;
        // A singular transform has no inverse: the identity stands in.
        if (getSceneTransform().invert(inv) == 0)
            myInverse = inv;
        else
            myInverse.identity();
        myInverseStale = 0;
    }
    return myInverse;
}

void DM_SceneManager::toWorld(UT_Vector3 &p) const
{
    timesPoint(p, getSceneTransform());
}

void DM_SceneManager::fromWorld(UT_Vector3 &p)
{
    timesPoint(p, getInverseTransform());
}

void DM_SceneManager::normalToWorld(UT_Vector3 &n)
{
    timesTranspose3(n, getInverseTransform());
}

void DM_SceneManager::normalFromWorld(UT_Vector3 &n)
{
    timesTranspose3(n, getSceneTransform());
}

void DM_SceneManager::concatToWorld(UT_Matrix4 &m) const
{
    m *= getSceneTransform();
}

void DM_SceneManager::concatFromWorld(UT_Matrix4 &m)
{
    m *= getInverseTransform();
}

// Messages ------------------------------------------------------------------------------------

void DM_SceneManager::addMessage(int code, const char *arg)
{
    UTaddMessage("DM", code, arg);
}
void DM_SceneManager::addWarning(int code, const char *arg)
{
    UTaddWarning("DM", code, arg);
}
void DM_SceneManager::addError(int code, const char *arg)
{
    UTaddError("DM", code, arg);
}
void DM_SceneManager::addFatal(int code, const char *arg)
{
    UTaddFatal("DM", code, arg);
}

void DM_SceneManager::statusReport()
{
    if (myStatusLine)
        myStatusLine->report(0);
}

void DM_SceneManager::statusMessage(int code, const char *arg)
{
    // The record is kept even for a view without a status line (a panel's
    // embedded view): only the refresh needs one.
    addMessage(code, arg);
    statusReport();
}
void DM_SceneManager::statusWarning(int code, const char *arg)
{
    addWarning(code, arg);
    statusReport();
}
void DM_SceneManager::statusError(int code, const char *arg)
{
    addError(code, arg);
    statusReport();
}
void DM_SceneManager::reportViewErrors(int since)
{
    UT_ErrorManager *global = UTgetErrorManager();
    if (global->getNumErrors() <= since) {
        // A draw or pick that met no error ends the run of the text shown
        // last: the same text met again later is shown again.
        myShownViewError.clear();
        return;
    }
    UT_ErrorManager taken;
    taken.stealErrors(*global, since < 0 ? 0 : since);
    if (myStatusLine) {
        myStatusLine->takeErrors(taken);
        myStatusLine->report(0);
        return;
    }
    UT_String messages;
    taken.getErrorMessages(messages, 0, 1);
    const std::string text = oneLine(messages.buffer());
    if (text.empty() || text == myShownViewError)
        return;
    myShownViewError = text;
    viewErrorHandler()(text.c_str());
}

void DMsetViewErrorHandler(DM_ViewErrorFn fn)
{
    viewErrorHandler() = fn ? fn : dropViewError;
}

DM_ViewErrorFn DMgetViewErrorHandler() { return viewErrorHandler(); }

bool DMviewErrorHandlerIsInert() { return viewErrorHandler() == dropViewError; }

DM_ViewErrorScope::DM_ViewErrorScope(DM_SceneManager *scene, const void *drawer)
    : myScene(scene), mySince(UTgetErrorManager()->getNumErrors()),
      myRound(drawer ? drawer : scene)
{
}

DM_ViewErrorScope::~DM_ViewErrorScope()
{
    if (myScene)
        myScene->reportViewErrors(mySince);
}

void DM_SceneManager::statusFatal(int code, const char *arg)
{
    addFatal(code, arg);
    statusReport();
}

void DM_SceneManager::printMessage(std::ostream &os, int code, const char *arg)
{
    printRecord(os, "DM", UT_SEVERITY_MESSAGE, code, arg);
}
void DM_SceneManager::printWarning(std::ostream &os, int code, const char *arg)
{
    printRecord(os, "DM", UT_SEVERITY_WARNING, code, arg);
}
void DM_SceneManager::printError(std::ostream &os, int code, const char *arg)
{
    printRecord(os, "DM", UT_SEVERITY_ERROR, code, arg);
}
void DM_SceneManager::printFatal(std::ostream &os, int code, const char *arg)
{
    printRecord(os, "DM", UT_SEVERITY_FATAL, code, arg);
}

void DM_SceneManager::printRecord(std::ostream &os, const char *family,
                                  int severity, int code, const char *arg)
{
    UT_Error record(family, code, arg, severity);
    UT_String text;
    record.getMessage(text, 0, 1);
    os << (text.buffer() ? text.buffer() : "") << "\n";
}

void DM_SceneManager::setOptionWindow(int on)
{
    const int want = on ? 1 : 0;
    if (myOptionWindow.getInt() != want)
        myOptionWindow.setValue(want);
    myOptionWindow.changed(this, 1);
}

// States ----------------------------------------------------------------------------------

void DM_SceneManager::setSelectedEntry(int index)
{
    if (mySelectedEntry.getInt() == index)
        return;
    mySelectedEntry.setValue(index);
    mySelectedEntry.changed(this, 1);
}

DM_State *DM_SceneManager::getSelectedState() const
{
    const int i = mySelectedEntry.getInt();
    return i >= 0 && i < myStates->entries() ? (*myStates)(i) : nullptr;
}

void DM_SceneManager::reenterSelectedState()
{
    if (myCurrentState)
        return;
    if (DM_State *s = getSelectedState())
        s->enter(DM_STATE_SELECTED);
}
