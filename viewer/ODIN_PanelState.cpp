#include "viewer/ODIN_PanelState.h"

#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "input/UT_InputEvents.h"
#include "input/UT_PlayState.h"
#include "math/UT_Vector3.h"
#include "obj/OBJ_Node.h"
#include "ui/UI_Event.h"
#include "ui/UI_Queue.h"
#include "util/UT_CallbackList.h"
#include "util/UT_Interrupt.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_ViewOwner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The ray limits of a pick.
const float theRayDistance = 1e17f;
const float theRayTolerance = 0.01f;
// Details with fewer primitives are tested primitive by primitive: a ray
// tree pays only past a few dozen.
const unsigned theTreeMinimum = 64;

UT_Vector3 pointThrough(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    return p * m;
}

// Whether the ray from o along the unit direction d meets the box, and
// where it enters it (negative when o lies inside).
bool crossesBox(const UT_Vector3 &o, const UT_Vector3 &d, const float lo[3],
                const float hi[3], float &enter)
{
    float t0 = -FLT_MAX, t1 = FLT_MAX;
    for (int a = 0; a < 3; a++) {
        if (d(a) == 0.0f) {
            if (o(a) < lo[a] || o(a) > hi[a])
                return false;
            continue;
        }
        const float inv = 1.0f / d(a);
        float n = (lo[a] - o(a)) * inv, f = (hi[a] - o(a)) * inv;
        if (n > f)
            std::swap(n, f);
        t0 = n > t0 ? n : t0;
        t1 = f < t1 ? f : t1;
        if (t0 > t1)
            return false;
    }
    enter = t0;
    return t1 >= 0;
}

} // namespace

ODIN_PanelState::ODIN_PanelState(ODIN_ViewOwner *owner, DM_SceneManager *scene)
    : DM_State(scene, UI_KEY_A + ('P' - 'A'), "panel", "Panel", "iris"), myViewOwner(owner),
      myDrawer(owner ? owner->getView() : nullptr)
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

    JEDI_PickEvent ev;
    ev.viewerId = myViewerId;
    ev.sender = this;
    ev.viewerNode = myViewerNode;
    ev.leftButton = (buttons & 1) ? 1 : 0;
    ev.middleButton = (buttons & 2) ? 1 : 0;
    ev.rightButton = (buttons & 4) ? 1 : 0;
    ev.hitState = CHOP_PICK_UNRESOLVED;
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

        // The ray as the viewport maps its pixels: the point on the near
        // plane under the pixel's centre and one a unit further along it.
        UT_Vector3 pick(0, 0, 0), second(0, 0, 0);
        getOwner()->mapScreenToRay(vp, float(ev.x), float(ev.y), pick, second);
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

void ODIN_PanelState::resolver(void *data, JEDI_PickEvent *event)
{
    if (data && event)
        static_cast<ODIN_PanelState *>(data)->resolve(*event);
}

void ODIN_PanelState::resolve(JEDI_PickEvent &ev)
{
    if (ev.hitState == CHOP_PICK_NO_HIT || ev.hitState == CHOP_PICK_HIT)
        return;
    ev.hitState = CHOP_PICK_NO_HIT;
    DM_Viewport *vp = getViewport();
    if (!vp || !myViewOwner)
        return;
    myRayCount++;
    // A ray tree the budget refused is said where the user picks.
    const DM_ViewErrorScope pickErrors(getOwner());
    const UT_Vector3 pick(ev.pickPoint[0], ev.pickPoint[1], ev.pickPoint[2]);
    const UT_Vector3 second(ev.rayPoint[0], ev.rayPoint[1], ev.rayPoint[2]);
    // The eye: a point one unit behind the pick point along the ray (the
    // second point lies on the ray from the camera's position in a
    // perspective view), so that the ray's direction keeps its digits
    // however close the near plane is. In an orthographic view this is the
    // view's own direction: an eye moved along world +z would give a ray
    // lying in the picture plane of a top or side view.
    const UT_Vector3 eye = pick - (second - pick);

    std::vector<ODIN_Record> records;
    myViewOwner->getRecords(records);
    std::vector<const GU_Detail *> drawn;
    for (const ODIN_Record &r : records)
        if (r.detail)
            drawn.push_back(r.detail);
    pruneTrees(drawn);
    OBJ_Node *camera = myViewOwner->getLookThroughCamera();
    UT_Vector3 worldDir = second - pick;
    const float wlen2 = worldDir.dot(worldDir);
    if (wlen2 >= FLT_MIN && wlen2 != 1.0f)
        worldDir *= 1.0f / std::sqrt(wlen2);
    float best = 0;
    int found = 0;
    for (const ODIN_Record &r : records) {
        if (!r.object || !r.displayed || !r.detail || r.object == camera ||
            !r.object->isPickable())
            continue;
        Tree *tree = treeFor(r.detail);
        UT_Matrix4 inv = r.matrix;
        if (tree) {
            // Objects whose box the ray misses, or meets only beyond the
            // nearest hit so far, are passed by.
            tree->place(r.matrix);
            float enter = 0;
            if (!tree->invertible ||
                !crossesBox(pick, worldDir, tree->lo, tree->hi, enter) ||
                (found && enter > 0 && enter * enter > best))
                continue;
            inv = tree->inverse;
        } else if (inv.invert() != 0) {
            continue;
        }
        const UT_Vector3 o = pointThrough(pick, inv);
        UT_Vector3 dir = o - pointThrough(eye, inv);
        const float len2 = dir.dot(dir);
        if (len2 >= FLT_MIN && len2 != 1.0f)
            dir *= 1.0f / std::sqrt(len2);
        float u = 0, v = 0;
        UT_Vector3 pos;
        GEO_Primitive *prim = intersect(r.detail, tree, o, dir, pos, u, v);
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
        ev.hitState = CHOP_PICK_HIT;
}

void ODIN_PanelState::pruneTrees(const std::vector<const GU_Detail *> &drawn)
{
    myTrees.erase(std::remove_if(myTrees.begin(), myTrees.end(),
                                 [&](const Tree &t) {
                                     return std::find(drawn.begin(), drawn.end(),
                                                      t.detail) == drawn.end();
                                 }),
                  myTrees.end());
}

ODIN_PanelState::Tree *ODIN_PanelState::treeFor(const GU_Detail *gdp)
{
    if (gdp->numPrimitives() < theTreeMinimum)
        return nullptr;
    auto it = std::find_if(myTrees.begin(), myTrees.end(),
                           [&](const Tree &t) { return t.detail == gdp; });
    if (it == myTrees.end()) {
        myTrees.emplace_back();
        it = myTrees.end() - 1;
        it->detail = gdp;
    } else if (it->serial != gdp->cacheSerial() || it->cook != gdp->cookCount() ||
               it->points != gdp->numPoints() || it->prims != gdp->numPrimitives()) {
        it->tree.reset();
    } else {
        return it->tree ? &*it : nullptr;
    }
    it->serial = gdp->cacheSerial();
    it->cook = gdp->cookCount();
    it->points = gdp->numPoints();
    it->prims = gdp->numPrimitives();
    it->placed = 0;
    it->tree = std::make_unique<GU_RayTree>();
    if (!it->tree->rebuild(gdp)) {
        // Said once per build (the entry keeps the failure until the detail
        // changes); the pick goes on primitive by primitive.
        it->tree->reportFailure();
        it->tree.reset();
    }
    return it->tree ? &*it : nullptr;
}

void ODIN_PanelState::Tree::place(const UT_Matrix4 &m)
{
    if (placed && std::memcmp(matrix.data(), m.data(), 16 * sizeof(float)) == 0)
        return;
    placed = 1;
    matrix = m;
    inverse = m;
    invertible = inverse.invert() == 0;
    // The tree's box, widened by the hit tolerance, in world space.
    const GU_RayBox &b = tree->rootBox();
    for (int c = 0; c < 8; c++) {
        const UT_Vector3 corner((c & 1) ? b.hi[0] + theRayTolerance : b.lo[0] - theRayTolerance,
                                (c & 2) ? b.hi[1] + theRayTolerance : b.lo[1] - theRayTolerance,
                                (c & 4) ? b.hi[2] + theRayTolerance : b.lo[2] - theRayTolerance);
        const UT_Vector3 w = pointThrough(corner, m);
        for (int a = 0; a < 3; a++) {
            lo[a] = c == 0 || w(a) < lo[a] ? w(a) : lo[a];
            hi[a] = c == 0 || w(a) > hi[a] ? w(a) : hi[a];
        }
    }
}

GEO_Primitive *ODIN_PanelState::intersect(const GU_Detail *gdp, Tree *tree,
                                          const UT_Vector3 &o, const UT_Vector3 &dir,
                                          UT_Vector3 &pos, float &u, float &v)
{
    if (tree) {
        GU_RayInfo info;
        info.init(theRayDistance, 0, GU_FIND_NEAREST, theRayTolerance);
        if (tree->tree->sendRay(o, dir, info) <= 0 || !info.myPrim)
            return nullptr;
        pos = o + dir * info.myT;
        u = info.myU;
        v = info.myV;
        return const_cast<GEO_Primitive *>(info.myPrim);
    }
    // Accurate hits, as the tree gives: a quick hit of a curve or surface
    // is where the ray enters its box, with no parameters.
    float dist = 0;
    UT_Vector3 nml;
    return const_cast<GU_Detail *>(gdp)->intersectRay(o, dir, theRayDistance, theRayTolerance,
                                                      &dist, &pos, &nml, 1, &u, &v, 0,
                                                      UTgetInterrupt());
}
