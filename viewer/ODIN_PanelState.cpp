#include "viewer/ODIN_PanelState.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "input/UT_InputEvents.h"
#include "input/UT_PlayState.h"
#include "math/UT_Vector3.h"
#include "obj/OBJ_Node.h"
#include "ui/UI_Queue.h"
#include "util/UT_CallbackList.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_ViewOwner.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// The ray limits of a pick.
const float theRayDistance = 1e17f;
const float theRayTolerance = 0.01f;

UT_Vector3 pointThrough(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    return p * m;
}

} // namespace

ODIN_PanelState::ODIN_PanelState(ODIN_ViewOwner *owner, DM_SceneManager *scene)
    : DM_State(scene, 0, "panel", "Panel", "iris"), myViewOwner(owner)
{
    myInputSlot = UTgetInputEvents()->addCallback(inputCallback, this,
                                                  UI_HUB_POINTER_EVENTS);
    UTgetPlayState()->addCallback(this, timeCallback);
}

ODIN_PanelState::~ODIN_PanelState()
{
    if (myInputSlot >= 0)
        UTgetInputEvents()->removeCallback(myInputSlot);
    UTgetPlayState()->removeCallback(this);
}

int ODIN_PanelState::inputCallback(int, void *data, const void *event, int,
                                   int, int screenHeight)
{
    const UI_HubRecord *rec = static_cast<const UI_HubRecord *>(event);
    if (!rec)
        return 0;
    if (screenHeight <= 0)
        screenHeight = UIscreenHeight(UI_Object::getRenderer());
    // Window rows count from the top; the events count from the bottom.
    static_cast<ODIN_PanelState *>(data)->sendPickEvent(
        rec->buttons, rec->x, screenHeight - rec->y - 1);
    return 1;
}

void ODIN_PanelState::timeCallback(void *data)
{
    static_cast<ODIN_PanelState *>(data)->repeatPickEvent();
}

void ODIN_PanelState::repeatPickEvent()
{
    sendPickEvent(myButtons, myX, myY);
}

DM_Viewport *ODIN_PanelState::getViewport() const
{
    DM_SceneManager *scene = getOwner();
    if (DM_Viewport *vp = scene->getCurrent())
        return vp;
    return scene->viewports().entries() > 0 ? scene->viewports()(0) : nullptr;
}

void ODIN_PanelState::sendPickEvent(int buttons, int x, int y)
{
    myButtons = buttons;
    myX = x;
    myY = y;

    DM_PickEvent ev;
    ev.viewerId = myViewerId;
    ev.sender = this;
    ev.leftButton = (buttons & 1) ? 1 : 0;
    ev.middleButton = (buttons & 2) ? 1 : 0;
    ev.rightButton = (buttons & 4) ? 1 : 0;
    ev.hitState = DM_PICK_UNRESOLVED;
    ev.hitPrimitive = -1;
    ev.resolver = resolver;
    ev.resolverData = this;

    if (DM_Viewport *vp = getViewport()) {
        int ox = 0, oy = 0;
        vp->localToGlobal(&ox, &oy, 1);
        ev.x = x - ox;
        ev.y = y - oy;
        const int w = vp->paneWidth(), h = vp->paneHeight();
        ev.inside = ev.x >= 0 && ev.x < w && ev.y >= 0 && ev.y < h;

        GR_ViewState &vs = vp->getViewState();
        short x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        vs.viewportBox(x1, x2, y1, y2);
        if (x2 != x1)
            ev.u = float(ev.x) / float(x2 - x1);
        if (y2 != y1)
            ev.v = float(ev.y) / float(y2 - y1);

        // The ray: the point on the near plane under the pixel's centre and
        // a second point one unit further along it.
        const GR_ProjectionWindow win =
            vs.computeProjection(short(w), short(h));
        const float fx = (float(ev.x) + 0.5f) / float(w > 0 ? w : 1);
        const float fy = (float(ev.y) + 0.5f) / float(h > 0 ? h : 1);
        const UT_Vector3 nearView(win.left + (win.right - win.left) * fx,
                                  win.bottom + (win.top - win.bottom) * fy,
                                  -win.nearDist);
        vs.updateInverse();
        const UT_Vector3 pick = pointThrough(nearView, vs.inverseTransform());
        // The direction through the same pixel centre, worked out in view
        // space (from the eye through the near-plane point, or straight
        // ahead in an orthographic view) and turned into world space: the
        // pick point lies as close to the eye as the near plane, so the
        // difference of the two in world space would keep few digits.
        UT_Vector3 d(0, 0, -1);
        const float len2 = nearView.dot(nearView);
        if (!vs.isOrtho() && len2 >= FLT_MIN)
            d = nearView * (1.0f / std::sqrt(len2));
        d.multiply3(vs.inverseTransform());
        const float dlen2 = d.dot(d);
        if (dlen2 >= FLT_MIN && dlen2 != 1.0f)
            d *= 1.0f / std::sqrt(dlen2);
        const UT_Vector3 second = pick + d;
        for (int i = 0; i < 3; i++) {
            ev.pickPoint[i] = pick(i);
            ev.rayPoint[i] = second(i);
        }
        vs.updateView();
        const UT_Vector3 inView = pointThrough(pick, vs.viewTransform());
        ev.planeX = inView.x();
        ev.planeY = inView.y();
        if (!vs.isOrtho() && inView.z() != 0.0f) {
            ev.planeX /= -inView.z();
            ev.planeY /= -inView.z();
        }
    }
    UTgetCallbackList()->callAll(static_cast<void *>(&ev));
}

void ODIN_PanelState::resolver(void *data, DM_PickEvent *event)
{
    if (data && event)
        static_cast<ODIN_PanelState *>(data)->resolve(*event);
}

void ODIN_PanelState::resolve(DM_PickEvent &ev)
{
    if (ev.hitState == DM_PICK_NO_HIT || ev.hitState == DM_PICK_HIT)
        return;
    ev.hitState = DM_PICK_NO_HIT;
    DM_Viewport *vp = getViewport();
    if (!vp || !myViewOwner)
        return;
    myRayCount++;
    const UT_Vector3 pick(ev.pickPoint[0], ev.pickPoint[1], ev.pickPoint[2]);
    const UT_Vector3 second(ev.rayPoint[0], ev.rayPoint[1], ev.rayPoint[2]);
    // The eye: a point one unit behind the pick point along the ray (the
    // second point lies on the ray from the camera's position in a
    // perspective view), so that the ray's direction keeps its digits
    // however close the near plane is.
    const UT_Vector3 eye = pick - (second - pick);

    std::vector<ODIN_Record> records;
    myViewOwner->getRecords(records);
    OBJ_Node *camera = myViewOwner->getLookThroughCamera();
    float best = 0;
    int found = 0;
    for (const ODIN_Record &r : records) {
        if (!r.object || !r.displayed || !r.detail || r.object == camera ||
            !r.object->isPickable())
            continue;
        UT_Matrix4 inv = r.matrix;
        if (inv.invert() != 0)
            continue;
        const UT_Vector3 o = pointThrough(pick, inv);
        UT_Vector3 dir = o - pointThrough(eye, inv);
        const float len2 = dir.dot(dir);
        if (len2 >= FLT_MIN && len2 != 1.0f)
            dir *= 1.0f / std::sqrt(len2);
        float dist = 0, u = 0, v = 0;
        UT_Vector3 pos, nml;
        GU_Detail *gdp = const_cast<GU_Detail *>(r.detail);
        GEO_Primitive *prim = gdp->intersectRay(o, dir, theRayDistance,
                                                theRayTolerance, &dist, &pos,
                                                &nml, 0, &u, &v);
        if (!prim)
            continue;
        // Hits of different objects compare in world space.
        const UT_Vector3 world = pointThrough(pos, r.matrix);
        const UT_Vector3 off = world - pick;
        const float d2 = off.dot(off);
        if (found && d2 >= best)
            continue;
        found = 1;
        best = d2;
        ev.hitObject = r.object;
        for (int i = 0; i < 3; i++)
            ev.hitPosition[i] = world(i);
        ev.hitU = u;
        ev.hitV = v;
        ev.hitPrimitive = prim->getNum();
    }
    if (found)
        ev.hitState = DM_PICK_HIT;
}
