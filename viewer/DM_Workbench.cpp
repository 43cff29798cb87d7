#include "viewer/DM_Workbench.h"

#include "math/UT_Plane.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "util/UT_Color.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_FloorViewport.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"

#include <cmath>

namespace {

DM_WorkbenchPickFlags theWorkbenchPickFlags;

const float theOnPlaneTolerance = 1e-5f;
// The character of the symbol font that marks the guide's ends.
const char theGuideMark = 10;

void benchWrite(UI_Event *event, const UT_Vector3 &p, int index)
{
    const float v[4] = {p.x(), p.y(), p.z(), float(index)};
    event->value->setValues(v, 4);
}

} // namespace

DM_WorkbenchPickFlags &DMworkbenchPickFlags() { return theWorkbenchPickFlags; }

void DMresetWorkbenchPickFlags() { theWorkbenchPickFlags = DM_WorkbenchPickFlags(); }

DM_Workbench::DM_Workbench(UI_Value *shownEntry, UI_Value *menuEntry,
                           DM_StatusLine *statusLine)
    : DM_SceneManager(statusLine),
      myPlane(DM_PLANE_XY, 0.1f, 0.1f, 10, 10, 1), myPlaneToggle(&myOwnToggle),
      myOwnToggle(0)
{
    setMenuValues(shownEntry, menuEntry);
    myPlane.active = 0;
    myPlane.outlineFollows = 1;
    myOwnToggle.addInterest(
        this, static_cast<UI_EventMethod>(&DM_Workbench::planeToggleChanged));
    myOwnToggle.setValue(1);
    myOwnToggle.changed(this, 1);
}

void DM_Workbench::setStateFlag(int on)
{
    on = on ? 1 : 0;
    if (myStateFlag.getInt() == on)
        return;
    myStateFlag.setValue(on);
    myStateFlag.changed(this, 1);
}

DM_Workbench::~DM_Workbench()
{
    // Nothing may reach this workbench, its plane or its values from now
    // on: the viewports' interests go and they forget the shared plane.
    DM_ViewportList &vps = viewports();
    for (int i = 0; i < vps.entries(); i++) {
        myPlaneToggle->removeInterest(vps(i));
        if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(vps(i)))
            f->workbenchGone();
    }
    myPlaneToggle->removeInterest(this);
    if (myPlaneToggle != &myOwnToggle)
        myPlaneToggle->removeDependent(this);
}

void DM_Workbench::objectDeleted(UI_Object *gone)
{
    // The handed-over toggle died before the workbench: back to its own.
    if (gone == myPlaneToggle && gone != &myOwnToggle) {
        myPlaneToggle = &myOwnToggle;
        DM_ViewportList &vps = viewports();
        for (int i = 0; i < vps.entries(); i++)
            if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(vps(i)))
                myOwnToggle.addInterest(
                    f, static_cast<UI_EventMethod>(
                           &DM_FloorViewport::planeToggleChanged));
        myOwnToggle.addInterest(
            this,
            static_cast<UI_EventMethod>(&DM_Workbench::planeToggleChanged));
    }
    DM_SceneManager::objectDeleted(gone);
}

void DM_Workbench::setSnapper(DM_Snapper *snapper)
{
    DM_SceneManager::setSnapper(snapper);
    if (!snapper)
        return;
    snapper->addGridTargets();
    snapper->setDialogPath("DirectManip015/DM_SceneSnapDialog.ui");
}

void DM_Workbench::restoreStateMenu()
{
    if (isMenuRestorePending())
        myPlane.useSavedNormal = 0;
    DM_SceneManager::restoreStateMenu();
}

void DM_Workbench::makeStandardViews(int showSingle, const RE_WindowInfo *window)
{
    DM_SceneManager::makeStandardViews(showSingle, window);
    DM_ViewportList &vps = viewports();
    for (int i = 0; i < vps.entries(); i++)
        if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(vps(i)))
            myPlaneToggle->addInterest(
                f, static_cast<UI_EventMethod>(
                       &DM_FloorViewport::planeToggleChanged));
}

DM_Viewport *DM_Workbench::newViewport(int type, const char *name,
                                       const RE_WindowInfo *window)
{
    return new DM_FloorViewport(this, name, type, window);
}

std::unique_ptr<DM_DisplayOption> DM_Workbench::newDisplayOption(DM_Viewport *vp)
{
    return std::unique_ptr<DM_DisplayOption>(new DM_DisplayOption(vp, 1));
}

// The plane toggle ---------------------------------------------------------------------

void DM_Workbench::movePlaneToggle(UI_Value *from, UI_Value *to)
{
    from->removeInterest(this);
    to->addInterest(
        this, static_cast<UI_EventMethod>(&DM_Workbench::planeToggleChanged));
    DM_ViewportList &vps = viewports();
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp)
            break;
        from->removeInterest(vp);
        if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(vp))
            to->addInterest(f, static_cast<UI_EventMethod>(
                                   &DM_FloorViewport::planeToggleChanged));
    }
}

void DM_Workbench::setPlaneToggle(UI_Value *value)
{
    UI_Value *to = value ? value : &myOwnToggle;
    if (to == myPlaneToggle)
        return;
    movePlaneToggle(myPlaneToggle, to);
    if (myPlaneToggle != &myOwnToggle)
        myPlaneToggle->removeDependent(this);
    myPlaneToggle = to;
    // Told when the value dies, so that nothing reaches it afterwards.
    if (to != &myOwnToggle)
        to->addDependent(this);
}

void DM_Workbench::setPlaneOn(int on)
{
    if (!myToggleEnabled || on == myPlaneToggle->getInt())
        return;
    myPlaneToggle->setValue(on);
    myPlaneToggle->changed(this, 1);
    redrawAll();
}

void DM_Workbench::enablePlaneToggle(int on)
{
    const int want = on ? 1 : 0;
    if (want == myToggleEnabled)
        return;
    myToggleEnabled = want;
    // The toggle's gadgets take the new state and show it at once.
    myPlaneToggle->sendEnable(want);
    myPlaneToggle->sendRedraw();
}

void DM_Workbench::setPlanePicking(int on)
{
    DM_ViewportList &vps = viewports();
    for (int i = 0; i < vps.entries(); i++)
        if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(vps(i)))
            if (DM_ConstructionPlane *p = f->getPlane())
                p->active = on ? 1 : 0;
    myPlanePicking = on ? 1 : 0;
}

void DM_Workbench::planeToggleChanged(UI_Event *event)
{
    if (event)
        redrawAll();
}

void DM_Workbench::redrawAll()
{
    redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

DM_ConstructionPlane *DM_Workbench::getCurrentPlane()
{
    if (DM_FloorViewport *f = dynamic_cast<DM_FloorViewport *>(getActive()))
        if (DM_ConstructionPlane *p = f->getPlane())
            return p;
    return &myPlane;
}

// Picks -------------------------------------------------------------------------------------

int DM_Workbench::pickPosition(const DM_PickHit &hit, const GEO_Detail *detail,
                               UT_Vector3 &a, UT_Vector3 &b)
{
    const int r = DM_SceneManager::pickPosition(hit, detail, a, b);
    if (r || hit.record.size() < 4 || hit.record[0] != 3)
        return r;
    const std::vector<int> &w = hit.record;
    if (w[1] == DM_PICK_GRID_POINT)
        return getCurrentPlane()->pickedPoint(w[2], w[3], a) ? 1 : 0;
    if (w[1] == DM_PICK_GRID_EDGE) {
        const unsigned names[3] = {unsigned(w[1]), unsigned(w[2]),
                                   unsigned(w[3])};
        return getCurrentPlane()->pickedLine(names, a, b) ? 2 : 0;
    }
    return 0;
}

int DM_Workbench::pickHandleOrGeometry(const DM_PickHit &hit, float x,
                                       float y, UT_Vector3 &out)
{
    const int r = DM_SceneManager::pickHandleOrGeometry(hit, x, y, out);
    if (r)
        return r;
    UT_Vector3 a, b;
    const int grid = pickPosition(hit, nullptr, a, b);
    if (hit.kind() == DM_PICK_GRID_POINT && grid == 1) {
        out = a;
        return 1;
    }
    if (hit.kind() == DM_PICK_GRID_EDGE && grid == 2)
        return edgeResult(a, b, x, y, out);
    return 0;
}

bool DM_Workbench::pointerRay(float x, float y, UT_Vector3 &o, UT_Vector3 &d)
{
    return viewportRay(getActive(), x, y, o, d) == 0;
}

bool DM_Workbench::snapped(UI_Event *event, UT_Vector3 &p, int &index)
{
    return snapOn() && snapPick(event, p, index, 1) != 0;
}

int DM_Workbench::depthSnap() const
{
    return getSnapper() ? getSnapper()->depthSnap().getInt() : 0;
}

void DM_Workbench::report(int ok, int &flag)
{
    if (ok != flag) {
        if (ok) {
            if (DM_StatusLine *s = getStatusLine())
                s->clear();
        } else {
            statusWarning(1); // Cannot map point beyond the horizon
        }
    }
    flag = ok;
}

UI_Event *DM_Workbench::adjustPick(UI_Event *event)
{
    if (!myPlanePicking)
        return event;
    float x, y;
    if (!pointerPosition(event, x, y))
        return nullptr;
    int ok = 1, modifierOk = 0;
    if (handleModifierPick(event, &modifierOk)) {
        ok = modifierOk;
    } else {
        DM_ConstructionPlane *plane = getCurrentPlane();
        UT_Vector3 p, o, d;
        int index = -1;
        if (snapped(event, p, index)) {
            if (!depthSnap() && !plane->onWorkingPlane(p)) {
                myGuideStart = p;
                plane->projectPoint(p);
                myGuideEnd = p;
                myGuideRequested = 1;
                index = -1;
            }
            plane->setElevation(p, 1);
            benchWrite(event, p, index);
        } else if (pointerRay(x, y, o, d) &&
                   plane->intersectRay(o, d, p, 1) == 0) {
            // The plane's own intersection: a ray along the plane drops
            // its origin onto it, a ray pointing away is tried reversed,
            // and the hit becomes the plane's anchor.
            benchWrite(event, p, -1);
        } else {
            ok = 0;
        }
    }
    report(ok, DMworkbenchPickFlags().adjust);
    return ok ? event : nullptr;
}

UI_Event *DM_Workbench::pickOnPlane(UI_Event *event, const UT_Plane &plane)
{
    float x, y;
    if (!pointerPosition(event, x, y))
        return nullptr;
    UT_Vector3 p, o, d;
    int index = -1;
    int ok = 1;
    if (snapped(event, p, index)) {
        if (!depthSnap() && !plane.isOnPlane(p)) {
            myGuideStart = p;
            p = plane.project(p);
            myGuideEnd = p;
            myGuideRequested = 1;
            index = -1;
        }
        benchWrite(event, p, index);
    } else if (pointerRay(x, y, o, d) && plane.intersectRay(o, d, p) == 0) {
        benchWrite(event, p, -1);
    } else {
        ok = 0;
    }
    report(ok, DMworkbenchPickFlags().plane);
    return ok ? event : nullptr;
}

UI_Event *DM_Workbench::pickOnLine(UI_Event *event, const UT_Vector3 &origin,
                                   const UT_Vector3 &direction)
{
    float x, y;
    if (!pointerPosition(event, x, y))
        return nullptr;
    UT_Vector3 p, o, d;
    int index = -1;
    if (snapped(event, p, index)) {
        UT_Vector3 off;
        off.cross(direction, p - origin);
        if (off.length() <= theOnPlaneTolerance) {
            benchWrite(event, p, index);
            report(1, DMworkbenchPickFlags().line);
            return event;
        }
        // Off the line: the line's point nearest the snapped point's
        // place on the screen.
        viewportProject(getActive(), p, x, y);
    }
    int ok = 0;
    if (pointerRay(x, y, o, d) && p.lineIntersect(origin, direction, o, d) != -1) {
        benchWrite(event, p, -1);
        ok = 1;
    }
    report(ok, DMworkbenchPickFlags().line);
    return ok ? event : nullptr;
}

// Raised and constrained picks -------------------------------------------------------------

int DM_Workbench::handleModifierPick(UI_Event *event, int *ok)
{
    int dummy = 0;
    if (!ok)
        ok = &dummy;
    DM_ConstructionPlane *plane = getCurrentPlane();
    const int mods = event ? event->state.modifiers : 0;
    const bool alt = (mods & DM_MOD_ALT) != 0, ctrl = (mods & DM_MOD_CTRL) != 0;
    if (alt) {
        if (plane->constrainedMode && ctrl) {
            pickConstrained(event, ok);
        } else {
            plane->constrainedMode = 0;
            pickElevation(event, ok);
        }
        return 1;
    }
    if (!ctrl) {
        if (plane->raisedMode) {
            plane->setElevation(mySavedPoint, 1);
            plane->raisedMode = 0;
            *ok = 1;
        } else if (plane->constrainedMode) {
            plane->constrainedMode = 0;
            *ok = 1;
        } else {
            *ok = 0;
        }
        return 0;
    }
    if (plane->raisedMode) {
        plane->setElevation(mySavedPoint, 1);
        plane->raisedMode = 0;
    }
    pickConstrained(event, ok);
    return 1;
}

void DM_Workbench::pickElevation(UI_Event *event, int *ok)
{
    pickInMode(event, ok, 1);
}

void DM_Workbench::pickConstrained(UI_Event *event, int *ok)
{
    pickInMode(event, ok, 0);
}

void DM_Workbench::pickInMode(UI_Event *event, int *ok, int raised)
{
    *ok = 1;
    float x, y;
    if (!pointerPosition(event, x, y)) {
        *ok = 0;
        return;
    }
    DM_ConstructionPlane *plane = getCurrentPlane();
    int &mode = raised ? plane->raisedMode : plane->constrainedMode;
    UT_Vector3 p, o, d;
    int index = -1;
    if (snapped(event, p, index)) {
        // A first snap on the working plane (or any, with depth snap)
        // anchors the mode there.
        if (!mode && (depthSnap() || plane->onWorkingPlane(p))) {
            plane->setAnchor(p);
            mode = 1;
            mySavedPoint = p;
            benchWrite(event, p, index);
            return;
        }
        viewportProject(getActive(), p, x, y);
    }
    if (!pointerRay(x, y, o, d)) {
        *ok = 0;
        return;
    }
    // The anchor stays where the last plain pick (or a snap above) put
    // it: the mode's first point lies under the pointer, and the raise or
    // the eight directions then start from that anchor.
    int miss;
    if (mode)
        miss = raised ? plane->raisedPoint(o, d, p)
                      : plane->constrainedPoint(o, d, p);
    else
        miss = plane->intersectRay(o, d, p, 0);
    if (miss) {
        *ok = 0;
        return;
    }
    mode = 1;
    mySavedPoint = p;
    benchWrite(event, p, -1);
}

void DM_Workbench::drawProjectionGuide(RE_OGLRender &r)
{
    r.pushColor();
    r.pushLineStyle(3);
    r.setColor(UT_Color(UT_Color::RGB, 0.3f, 0.3f, 0.3f));
    r.move3(myGuideStart.x(), myGuideStart.y(), myGuideStart.z());
    r.draw3(myGuideEnd.x(), myGuideEnd.y(), myGuideEnd.z());
    if (RE_OGLFont *font = r.findFont("Symbol", 8)) {
        r.setFont(font);
        for (const UT_Vector3 &at : {myGuideStart, myGuideEnd}) {
            r.setTextPosition3f(at.x(), at.y(), at.z());
            r.putChar(theGuideMark);
        }
    }
    r.popLineStyle();
    r.popColor();
}
