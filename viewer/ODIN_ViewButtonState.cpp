#include "viewer/ODIN_ViewButtonState.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/ODIN_ViewOwner.h"

ODIN_ViewButtonState::ODIN_ViewButtonState(ODIN_ViewOwner *owner,
                                           DM_SceneManager *scene,
                                           int priority, const char *name,
                                           const char *label)
    : DM_ViewFloorState(scene, priority, "ObjectEditor015/", name, label),
      myViewOwner(owner), myDrawer(owner ? owner->getView() : nullptr)
{
}

ODIN_ViewButtonState::~ODIN_ViewButtonState() = default;

void ODIN_ViewButtonState::adoptViewOwner(std::unique_ptr<ODIN_ViewOwner> owner)
{
    myOwnedOwner = std::move(owner);
}

void ODIN_ViewButtonState::redrawAll(int redraw)
{
    if (redraw)
        getOwner()->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

int ODIN_ViewButtonState::enter(int mode)
{
    if (DM_ViewFloorState::enter(mode) < 0)
        return -1;
    redrawAll(1);
    return 0;
}

void ODIN_ViewButtonState::interrupt(DM_State *overlay)
{
    if (!isInterrupted())
        DM_ViewFloorState::interrupt(overlay);
}

void ODIN_ViewButtonState::resume(DM_State *ended)
{
    if (!isInterrupted())
        return;
    // The base without its redraw (it redraws when a state ended); then one
    // redraw of every viewport, when the resume asks for it.
    DM_ViewFloorState::resume(nullptr);
    redrawAll(ended != nullptr);
}

void ODIN_ViewButtonState::draw(RE_OGLRender *r, int x, int y)
{
    DM_ViewFloorState::draw(r, x, y);
    myDrawer.render(r, 0);
}

void ODIN_ViewButtonState::activate()
{
    if (myViewOwner)
        myViewOwner->refreshRecords();
    DM_ViewFloorState::activate();
}

int ODIN_ViewButtonState::handleKey(UI_Event *event, DM_Viewport *vp)
{
    const int key =
        event ? (event->value ? event->value->getInt() : event->state.key) : 0;
    if (vp && myViewOwner) {
        switch (key) {
        case 'H':
        case 'g':
        case 'F':
        case 'G': {
            stopMomentum(vp);
            UT_BoundingBox box;
            myDrawer.getPickedBounds(box);
            if (key == 'H' || key == 'g')
                homeBox(box, 1, vp);
            else
                frameBox(box, 1, vp);
            return 1;
        }
        case 'v': myViewOwner->saveViewToCamera(); return 1;
        default: break;
        }
    }
    return DM_ViewFloorState::handleKey(event, vp) > 0 ? 1 : 0;
}

// Transform steps ---------------------------------------------------------------

const char *ODINtransformSteps(int transformOrder)
{
    static const char *const theSteps[6] = {"TpRPS", "TSpRP", "pRPTS",
                                            "pRPST", "STpRP", "SpRPT"};
    return transformOrder >= 0 && transformOrder <= 5
               ? theSteps[transformOrder]
               : theSteps[0];
}

void ODINapplyTransformSteps(UT_Matrix4 &m, char letter, int mask,
                             const float t[3], const float r[3],
                             const float s[3], const float p[3],
                             int rotationOrder, int transformOrder)
{
    const UT_TransformOrder order(UT_TransformOrder::TRS, rotationOrder);
    int part = 1; // before the letter, then the letter (2), then after (4)
    for (const char *c = ODINtransformSteps(transformOrder); *c; c++) {
        if (*c == letter)
            part = 2;
        if (mask & part) {
            switch (*c) {
            case 'T': m.translate(t[0], t[1], t[2]); break;
            case 'S': {
                UT_Matrix4 out;
                m.scale(s[0], s[1], s[2], 1.0f, out);
                m = out;
                break;
            }
            case 'R': {
                UT_Matrix4 out;
                m.rotate(r[0], r[1], r[2], order, out);
                m = out;
                break;
            }
            case 'p': m.translate(-p[0], -p[1], -p[2]); break;
            case 'P': m.translate(p[0], p[1], p[2]); break;
            default: break;
            }
        }
        if (part == 2)
            part = 4;
    }
}
