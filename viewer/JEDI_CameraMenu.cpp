/*
 * Lets viewports look through scene cameras and writes a viewport's view back into a camera's
 * parameters. Each viewport has a record with its camera and lock, and lookThrough is where a
 * record's camera changes: it installs a draw hook that rebuilds the view from the camera, or
 * gives the viewport its own view back. When the user moves a viewport, viewChanged either saves
 * the move into a locked camera or makes the viewport let go of it. The choice menu and lock
 * button mirror the active viewport, so their interests are taken off while the code itself sets
 * them. Camera events, parameter changes and viewport switches all end in the same few methods,
 * which must run in a fixed order around the records.
 */
#include "viewer/JEDI_CameraMenu.h"

#include "gr/GR_ViewState.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_Xform.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_Value.h"
#include "ui/UI_Manager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The token of the first entry in the object menus. namedCamera treats it like an empty name, so
// choosing "no camera" disables saving.
const char *const NO_CAMERA = "__nocam";
const double PI = 3.14159265358979323846;

OBJ_Node *asObject(OP_Node *n) { return dynamic_cast<OBJ_Node *>(n); }

// The object type is a set of bits, so this tests the camera bit and not equality. A null node or
// one that is no object fails the cast and gives 0, which lets callers pass a lookup's result
// straight in.
int isCamera(OP_Node *n)
{
    OBJ_Node *o = asObject(n);
    return o && (o->getObjectType() & OBJ_MASK_CAMERA);
}

void menuItem(PRM_Name &item, const char *token, const char *label)
{
    item = PRM_Name(token, label);
    item.makeOwned();
}

// The objects of /obj (cameras only with the mask) into a menu, after the
// no-camera entry, up to one entry before the array's end.
void fillObjectMenu(PRM_Name *items, int max, int cameraMask)
{
    if (!items || max < 1)
        return;
    // With max 3 the menu holds "no camera", one object and the terminator; with max 1 only the
    // terminator fits. Both bounds use max - 1 so that items[n] below stays inside the array.
    int n = 0;
    if (n < max - 1)
        menuItem(items[n++], NO_CAMERA, "no camera");
    if (OP_Network *obj = JEDI_View::getObjectNetwork())
        for (int i = 0; i < obj->nChildren() && n < max - 1; i++) {
            OBJ_Node *o = asObject(obj->getChild(i));
            if (!o || (cameraMask && !(o->getObjectType() & OBJ_MASK_CAMERA)))
                continue;
            const char *name = o->getName().buffer();
            menuItem(items[n++], name, name);
        }
    // The empty name ends the list, and is written even when there is no object network.
    items[n] = PRM_Name();
}

void cameraMenu(void *, PRM_Name *items, int max, int, int)
{
    fillObjectMenu(items, max, 1);
}

void objectMenu(void *, PRM_Name *items, int max, int, int)
{
    fillObjectMenu(items, max, 0);
}

// data has to be the menu itself, which the constructor hands to the parameter list as its last
// argument.
int saveCallback(void *data, int, float)
{
    if (auto *menu = static_cast<JEDI_CameraMenu *>(data))
        menu->saveView();
    return 1;
}

// Sets a parameter component with a key mode (2: key at the time, also
// when the value stays the same, which setting alone would not key).
void setComponent(OP_Node *node, const char *name, int component, float value,
                  float t, int keyMode)
{
    PRM_ParmList *list = node->getParmList();
    PRM_Parm *p = list ? list->getParm(name) : nullptr;
    if (!p)
        return;
    // The value is set before the key, so the key made below is at a time where the parameter
    // already has it. A component without a channel gets no setKey call, whatever the mode.
    p->setFloat(t, value, 0, component, keyMode);
    if (keyMode && p->getValue()->getChannel(component))
        p->getValue()->setKey(t, keyMode > 1, component, nullptr, nullptr);
}

// A parameter the node does not have reads as 0, so a camera without fog parameters gives fog mode
// 0 instead of failing.
float evalComponent(OP_Node *node, const char *name, int component, float t)
{
    PRM_ParmList *list = node->getParmList();
    return list && list->getParm(name) ? node->evalFloat(name, component, t) : 0.0f;
}

UT_Matrix4 toFloat(const UT_DMatrix4 &m) { return UT_Matrix4(m); }

} // namespace

// The names, defaults and choice lists are static because the templates are given their addresses
// and are used long after this call returns.
PRM_Template *JEDI_CameraMenu::getTemplates()
{
    static PRM_Name camera("camera", "Target Camera");
    static PRM_Name save("save", "Save View to Camera");
    static PRM_Name keyframes("keyframes", "Add Keyframes");
    static PRM_Name channels("channels", "Add Channels");
    static PRM_Name psource("psource", "Source of Pivot");
    static PRM_Name pivot("p", "Pivot Point");
    static PRM_Name pobject("pobject", "Pivot Object");
    // The order matters: psource evaluates to the index of the entry, and that number is compared
    // with the JEDI_PIVOT constants in updateEnables and saveViewToCamera. Its default is the
    // first entry, the viewport's pivot.
    static PRM_Name sources[] = {PRM_Name("viewport", "Viewport's Pivot Point"),
                                 PRM_Name("camera", "Camera's Pivot Point"),
                                 PRM_Name("specified", "Specified Point"),
                                 PRM_Name("object", "Specified Object's Origin"),
                                 PRM_Name()};
    static PRM_Default cameraDefault(0, "cam1"), objectDefault(0, "geo1");
    static PRM_ChoiceList cameras(PRM_CHOICELIST_REPLACE, cameraMenu);
    static PRM_ChoiceList objects(PRM_CHOICELIST_REPLACE, objectMenu);
    static PRM_ChoiceList sourceMenu(PRM_CHOICELIST_SINGLE, sources);
    static PRM_Template templates[] = {
        PRM_Template(PRM_WORD_STRING, 1, &camera, &cameraDefault, &cameras),
        PRM_Template(PRM_WORD_BUTTON, 1, &save, nullptr, nullptr, nullptr,
                     saveCallback),
        PRM_Template(PRM_WORD_TOGGLE, 1, &keyframes, PRMzeroDefaults),
        PRM_Template(PRM_WORD_TOGGLE, 1, &channels, PRMzeroDefaults),
        PRM_Template(PRM_WORD_MENU, 1, &psource, PRMzeroDefaults, &sourceMenu),
        PRM_Template(PRM_WORD_XYZ, 3, &pivot),
        PRM_Template(PRM_WORD_STRING, 1, &pobject, &objectDefault, &objects),
        PRM_Template()};
    return templates;
}

// Construction ------------------------------------------------------------------------------

JEDI_CameraMenu::JEDI_CameraMenu(JEDI_View *owner)
    : UI_SymbolTables("JEDI_CameraMenu"), myOwner(owner)
{
    // Every camera is listed, whatever its list flag.
    myChoice.setMenuFlag(OPUI_MENU_ALL_CHILDREN, 1);
    // The values get their names before the UI file is read, so that they can be found by those
    // names while it loads.
    setValueSymbol("cameraAppMenu.val", &myChoice, 0);
    setValueSymbol("cameraLock.val", &myLock, 0);
    myParms.reset(new PRM_ParmList(getTemplates(), nullptr, this));
    // A file that can't be read is reported, and construction goes on: the values, interests and
    // records below don't depend on it.
    if (!readUIFile("ObjectEditor015/JEDI_CameraMenu.ui"))
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR, nullptr);
    myChoice.addInterest(this,
                         static_cast<UI_EventMethod>(&JEDI_CameraMenu::choiceChanged));
    myLock.addInterest(this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::lockChanged));
    myParmChange.addInterest(
        this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::handleParmEvent));
    if (DM_Workbench *wb = owner ? owner->getWorkbench() : nullptr) {
        myCurrentValue = &wb->currentViewportValue();
        myCurrentValue->addInterest(
            this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::currentViewportChanged));
    }
    // Needs the owner's viewports to exist already for them to get records here; a viewport made
    // later gets its record at the next syncViewports, which lookThrough also calls when it meets
    // an unknown one.
    syncViewports();
    updateEnables();
}

// Detaches from objects this menu does not own: cameras, viewports and the workbench's current
// viewport value. Those still in the records, and the workbench, must therefore be alive at this
// point.
JEDI_CameraMenu::~JEDI_CameraMenu()
{
    for (size_t i = myRecords.size(); i-- > 0;)
        removeRecord(i);
    if (myCurrentValue)
        myCurrentValue->removeInterest(this);
    myChoice.removeInterest(this);
    myLock.removeInterest(this);
    myParmChange.removeInterest(this);
    // The gadgets bound to the values go first.
    releaseAll();
}

void JEDI_CameraMenu::removeRecord(size_t index)
{
    // The record has to be in the list while watchCamera runs, since that counts the users of the
    // camera including this one. Erasing first would make the count one too low and end the
    // interest while another viewport still uses the camera.
    JEDI_ViewportCamera *r = myRecords[index].get();
    if (r->camera)
        watchCamera(r->camera, 0);
    if (r->viewport) {
        // The hook names the record: it goes with it.
        if (r->viewport->getViewState().block().callbackData == r)
            r->viewport->setCameraHook(nullptr, nullptr);
        r->viewport->viewChangeValue().removeInterest(this);
        r->viewport->viewResetValue().removeInterest(this);
    }
    myRecords.erase(myRecords.begin() + long(index));
}

// Brings the records in line with the owner's viewports. Records of viewports that remain are left
// as they are, so their camera and lock survive, and calling this twice adds no second interest.
void JEDI_CameraMenu::syncViewports()
{
    if (!myOwner)
        return;
    std::vector<DM_Viewport *> ports;
    for (int i = 0; i < myOwner->viewportCount(); i++)
        if (DM_Viewport *vp = myOwner->viewportAt(i))
            ports.push_back(vp);
    // Goes backwards because removeRecord erases the entry, which moves the later ones down by
    // one.
    for (size_t i = myRecords.size(); i-- > 0;)
        if (std::find(ports.begin(), ports.end(), myRecords[i]->viewport) == ports.end())
            removeRecord(i);
    for (DM_Viewport *vp : ports) {
        if (findRecord(vp))
            continue;
        vp->viewChangeValue().addInterest(
            this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::viewChanged));
        vp->viewResetValue().addInterest(
            this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::viewReset));
        std::unique_ptr<JEDI_ViewportCamera> r(new JEDI_ViewportCamera());
        r->viewport = vp;
        r->menu = this;
        myRecords.push_back(std::move(r));
    }
}

// The same network serves the choice menu's list and the lookup of camera and pivot object by
// name. With null, namedCamera finds nothing.
void JEDI_CameraMenu::setNetwork(OP_Network *objects)
{
    myNetwork = objects;
    myChoice.setParentOp(objects);
}

// Parameters --------------------------------------------------------------------------------

int JEDI_CameraMenu::isParmEnabled(const char *name) const
{
    // An unknown name has index -1 and counts as disabled, as does a parameter that updateEnables
    // has not reached yet.
    const int i = myParms ? myParms->getParmIndex(name) : -1;
    return i >= 0 && i < int(myEnabled.size()) && myEnabled[size_t(i)];
}

// Gives null for an empty name, for the "no camera" token, without a network, and for a child that
// is no object. The object found may be of another type than a camera, so saveView tests that
// itself.
OBJ_Node *JEDI_CameraMenu::namedCamera()
{
    UT_String name;
    myParms->getParm("camera")->evalString(0.0f, name, 0, 1);
    const char *text = name.buffer() ? name.buffer() : "";
    if (!myNetwork || !*text || std::strcmp(text, NO_CAMERA) == 0)
        return nullptr;
    return asObject(myNetwork->findChild(text));
}

// Works out which parameters can be used and returns how many changed. Without a named object only
// the camera field stays enabled; with one, and the source set to the specified point, "p" is
// enabled and "pobject" is not.
int JEDI_CameraMenu::updateEnables()
{
    if (!myParms)
        return 0;
    const int valid = namedCamera() != nullptr;
    int source = 0;
    myParms->getParm("psource")->evalInt(0.0f, source, 0);
    const int n = myParms->getEntries();
    // New entries start as enabled, so the first call counts just those that it turns off.
    myEnabled.resize(size_t(n), 1);
    int changed = 0;
    for (int i = 0; i < n; i++) {
        const char *token = myParms->getParmPtr(i)->getToken();
        int on = 1;
        if (!std::strcmp(token, "save") || !std::strcmp(token, "keyframes") ||
            !std::strcmp(token, "channels") || !std::strcmp(token, "psource"))
            on = valid;
        else if (!std::strcmp(token, "p"))
            on = valid && source == JEDI_PIVOT_SPECIFIED;
        else if (!std::strcmp(token, "pobject"))
            on = valid && source == JEDI_PIVOT_OBJECT;
        if (myEnabled[size_t(i)] != on) {
            myEnabled[size_t(i)] = on;
            changed++;
        }
    }
    return changed;
}

// Returns 1 when the panel's enabled states are to be taken as changed: for index -1 without
// looking further, else when updateEnables changed something. Only "camera" and "psource" decide
// those states, so other parameters give 0 at once.
int JEDI_CameraMenu::parmChanged(int index)
{
    if (index == -1)
        return 1;
    if (!myParms || index < 0 || index >= myParms->getEntries())
        return 0;
    const char *token = myParms->getParmPtr(index)->getToken();
    if (std::strcmp(token, "camera") && std::strcmp(token, "psource"))
        return 0;
    return updateEnables() > 0 ? 1 : 0;
}

void JEDI_CameraMenu::setCameraName(const char *name)
{
    myParms->getParm("camera")->setString(0.0f, UT_String(name ? name : ""), 0, 0, 0);
    parmChanged(myParms->getParmIndex("camera"));
}

void JEDI_CameraMenu::setParm(const char *name, int value)
{
    if (PRM_Parm *p = myParms->getParm(name)) {
        p->setInt(0.0f, value, 0, 0, 0);
        parmChanged(myParms->getParmIndex(name));
    }
}

// There is no parmChanged call here, unlike in the integer form, because no enabled state depends
// on a vector's value.
void JEDI_CameraMenu::setParm(const char *name, float x, float y, float z)
{
    if (PRM_Parm *p = myParms->getParm(name)) {
        const float v[3] = {x, y, z};
        p->setFloats(0.0f, v, 0, 0);
    }
}

// Records -----------------------------------------------------------------------------------

JEDI_ViewportCamera *JEDI_CameraMenu::findRecord(DM_Viewport *vp)
{
    for (auto &r : myRecords)
        if (r->viewport == vp)
            return r.get();
    return nullptr;
}

OBJ_Node *JEDI_CameraMenu::cameraOfViewport(DM_Viewport *vp)
{
    JEDI_ViewportCamera *r = vp ? findRecord(vp) : nullptr;
    return r ? r->camera : nullptr;
}

int JEDI_CameraMenu::findViewportOfCamera(OBJ_Node *camera, int *index)
{
    // The test for null matters: records of viewports that look through no camera hold null, and
    // would match a null argument.
    for (size_t i = 0; i < myRecords.size(); i++)
        if (camera && myRecords[i]->camera == camera) {
            if (index)
                *index = int(i);
            return 1;
        }
    return 0;
}

int JEDI_CameraMenu::viewportsUsing(OBJ_Node *camera, std::vector<DM_Viewport *> &out)
{
    int n = 0;
    for (auto &r : myRecords)
        if (camera && r->camera == camera) {
            out.push_back(r->viewport);
            n++;
        }
    return n;
}

int JEDI_CameraMenu::menuIndexOf(OBJ_Node *camera)
{
    // Not listed (or none): the "no camera" entry.
    return camera ? myChoice.getNodePosition(camera) : 0;
}

// Sets the menu's choice without reacting to it. With the interest left on, the change would come
// back through choiceChanged, which would call lookThrough again for the active viewport.
void JEDI_CameraMenu::announceChoice(int index)
{
    myChoice.removeInterest(this);
    myChoice.setValue(index);
    myChoice.changed(this, 1);
    myChoice.addInterest(this,
                         static_cast<UI_EventMethod>(&JEDI_CameraMenu::choiceChanged));
}

// Turning off must come before the record's camera is cleared, because the count includes the
// viewport that is letting go. With two viewports on one camera, the first to leave counts 2 and
// keeps the interest, the second counts 1 and removes it.
void JEDI_CameraMenu::watchCamera(OBJ_Node *camera, int on)
{
    if (!camera)
        return;
    // One interest per camera, however many viewports use it.
    int users = 0;
    for (auto &r : myRecords)
        users += r->camera == camera;
    if (on && !camera->getInterests().hasInterest(this, &JEDI_CameraMenu::cameraEvent))
        camera->getInterests().addInterest(this, &JEDI_CameraMenu::cameraEvent);
    else if (!on && users <= 1)
        camera->getInterests().removeInterest(this, &JEDI_CameraMenu::cameraEvent);
}

// Looking through ---------------------------------------------------------------------------

void JEDI_CameraMenu::lookThrough(OBJ_Node *camera, DM_Viewport *vp)
{
    JEDI_ViewportCamera *r = findRecord(vp);
    if (!r) {
        syncViewports();
        r = findRecord(vp);
    }
    if (!r || r->camera == camera)
        return;
    if (camera && vp->getType() != DM_VIEW_PERSPECTIVE) {
        vp->changeViewType(nullptr, DM_VIEW_PERSPECTIVE);
        vp->requestViewRedraw(1, 1);
    }
    if (!isCamera(camera))
        camera = nullptr;
    // The old camera is let go while the record still names it; the new one is watched after the
    // record has changed. watchCamera relies on the first half of that order for its count.
    if (r->camera)
        watchCamera(r->camera, 0);
    // The view follows the camera at every draw (the viewport keeps its own
    // view meanwhile).
    vp->setCameraHook(camera ? &JEDI_CameraMenu::cameraHook : nullptr, r);
    r->camera = camera;
    DM_Workbench *wb = myOwner ? myOwner->getWorkbench() : nullptr;
    if (wb && wb->getActive() == vp)
        myCurrentCamera = camera;
    if (camera) {
        watchCamera(camera, 1);
        updateViewsFromCamera(camera);
        if (JEDI_ObjectHandler *rec = myOwner->findRecord(camera)) {
            rec->dirty = 1;
            myOwner->requestUpdate();
        }
    } else {
        // Brings back the view the viewport kept for itself. A caller that wants to stay at the
        // present view must call adoptOwnView before this, as viewChanged and viewReset do.
        vp->restoreOwnView();
    }
    vp->requestViewRedraw(1, 1);
    // The choice shows the current viewport's camera: a viewport in the
    // background taking or dropping one leaves it alone, else the menu
    // would name a camera the current viewport does not look through.
    if (wb && wb->getActive() == vp)
        announceChoice(menuIndexOf(camera));
}

void JEDI_CameraMenu::dropCamera(OBJ_Node *camera)
{
    // The viewports are gathered first, because letting go of a camera changes the very records
    // that are being searched.
    std::vector<DM_Viewport *> ports;
    viewportsUsing(camera, ports);
    for (DM_Viewport *vp : ports)
        myOwner->lookThrough(nullptr, vp);
}

// Copies the full set of camera settings into each viewport that looks through it: place,
// projection, background, fog, lens, window and resolution. The draw hook repeats just the place
// and the framing, so a change to the other settings shows after a call of this.
void JEDI_CameraMenu::updateViewsFromCamera(OBJ_Node *node)
{
    OBJ_Camera *camera = dynamic_cast<OBJ_Camera *>(node);
    if (!camera || !myOwner)
        return;
    const float t = myOwner->getTime();
    OP_Context ctx(t);
    for (auto &r : myRecords) {
        if (r->camera != node || !r->viewport)
            continue;
        DM_Viewport *vp = r->viewport;
        GR_ViewState &vs = vp->getViewState();
        GR_ViewBlock &b = vs.block();
        setViewFromCamera(*r, camera, t);

        const int ortho = camera->getProjection(t) == 1;
        // The view's ortho button shows the projection of the current
        // viewport, so it follows a camera seen there.
        // It is set after the view, so that its handler finds nothing to
        // change (a change there would count as the user moving the view).
        vs.setOrtho(ortho);
        DM_ViewData *vd = myOwner->getViewData();
        if (vd && vd->getActive() == vp)
            vd->setOrthoButton(ortho);
        b.clear = evalComponent(camera, "clear", 0, t);
        float bg[3] = {0, 0, 0};
        camera->getClearColor(bg, t);
        vs.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, bg[0], bg[1], bg[2]);
        vs.fog.mode = int(evalComponent(camera, "fog", 0, t));
        vs.fog.density = evalComponent(camera, "fogdensity", 0, t);
        vs.fog.start = evalComponent(camera, "fognear", 0, t);
        vs.fog.end = evalComponent(camera, "fogfar", 0, t);
        for (int i = 0; i < 3; i++)
            vs.fog.rgb[i] = evalComponent(camera, "fogcolor", i, t);
        vs.fog.alpha = evalComponent(camera, "fogalpha", 0, t);

        b.focal = camera->getFocal(t);
        b.orthoWidth = camera->getOrthoWidth(t);
        b.aperture = camera->getAperture(t);
        b.setClipPlanes(camera->getNear(t), camera->getFar(t));

        float wx = 0, wy = 0, size = 1, roll = 0;
        camera->getWindowParms(&wx, &wy, &size, &roll, t);
        b.winX = wx;
        b.winY = wy;
        b.winSize = size;
        b.winRoll = roll;
        // Comes after the projection, lens and clip values, since the framing is worked out from
        // the projection, focal length, aperture and ortho width set above.
        frameOnPivot(vs);

        const int res[2] = {camera->getResX(t), camera->getResY(t)};
        int current[2] = {0, 0};
        // A value with fewer than two numbers is compared as 0 by 0, and so takes the camera's
        // resolution. An equal resolution is not announced again.
        if (vp->resolutionValue().getCount() >= 2)
            vp->resolutionValue().getValues(current, 2);
        if (current[0] != res[0] || current[1] != res[1]) {
            vp->resolutionValue().setValues(res, 2);
            vp->resolutionValue().changed(this, 1);
        }
        vp->requestViewRedraw(1, 1);
    }
}

void JEDI_CameraMenu::setViewFromCamera(JEDI_ViewportCamera &r, OBJ_Camera *camera,
                                        float t)
{
    OP_Context ctx(t);
    GR_ViewBlock &b = r.viewport->getViewState().block();
    UT_Matrix4 m = toFloat(camera->getWorldTransform(ctx));
    // In model mode the scene is drawn in the shown object's own space, so the camera's world
    // transform is taken into that space as well.
    if (myOwner->getViewMode() == JEDI_MODE_MODEL)
        m *= myOwner->getShownInverseTransform();
    UT_Vector3 pivot(evalComponent(camera, "p", 0, t), evalComponent(camera, "p", 1, t),
                     evalComponent(camera, "p", 2, t));
    pivot *= m;
    // The camera's rotation and place, without its scale: a view has none.
    UT_Matrix4 shifted = m;
    shifted.translate(-pivot.x(), -pivot.y(), -pivot.z());
    const UT_TransformOrder order(UT_TransformOrder::TSR, UT_TransformOrder::XYZ);
    UT_Vector3 angles, scale, trans;
    // Both failures return before the view block is written, so a camera whose transform can't be
    // split or inverted leaves the previous view standing.
    if (shifted.explode(order, angles, scale, trans, nullptr) != 0)
        return;
    UT_Matrix4 unit, turn, rot;
    unit.identity();
    unit.rotate(angles.x(), angles.y(), angles.z(), order, turn);
    if (turn.invert(rot) != 0)
        return;
    // The view maps the camera's place to the eye and turns by the inverse
    // rotation; the view state builds T(-p)·rotation·T(p - t).
    const UT_Vector3 place(m(3, 0), m(3, 1), m(3, 2));
    // With this t, a point v goes to (v - place)·rot, which puts the camera at the origin. For an
    // unturned camera at (0, 0, 5) with its pivot at the world's origin, t is (0, 0, 5), and v
    // becomes v - (0, 0, 5).
    const UT_Vector3 pr = pivot * rot, er = place * rot;
    b.rotation = rot;
    b.p = pivot;
    b.t.assign(pivot.x() - pr.x() + er.x(), pivot.y() - pr.y() + er.y(),
               pivot.z() - pr.z() + er.z());
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

// The home framing of a view through a camera: the framing a home of the
// camera's pivot would give, so that a pan moves what lies at the pivot
// with the pointer. A view that was never homed keeps the framing of one
// world unit per pixel, and a pan of a few pixels would throw the scene
// out of the picture.
void JEDI_CameraMenu::frameOnPivot(GR_ViewState &vs)
{
    GR_ViewBlock &b = vs.block();
    // The pivot minus t is the pivot as seen from the eye, so its length is the distance from
    // camera to pivot: 5 in the case of a camera at (0, 0, 5) and a pivot at the origin.
    const UT_Vector3 d(b.p.x() - b.t.x(), b.p.y() - b.t.y(), b.p.z() - b.t.z());
    const float dist = float(d.length());
    // A pane that has no width yet counts as one pixel wide, which keeps the divisions below from
    // dividing by zero.
    const int w = std::max(vs.viewportWidth(), 1);
    // A camera's lens values are a synth's numbers: a framing that is not
    // a finite positive size (a zero, infinite or not-a-number aperture or
    // ortho width) keeps the view's framing, which a pan would otherwise
    // turn into a view at no finite place.
    auto usable = [](float v) { return std::isfinite(v) && v > 0; };
    if (vs.isOrtho()) {
        // An ortho width of 8 with a width scale of 1 on a pane of 800 pixels gives 0.01 units per
        // pixel.
        const float pixel = b.orthoWidth * b.widthScale / float(w);
        if (!usable(b.orthoWidth) || !usable(pixel))
            return;
        b.homeOrthoWidth = b.orthoWidth;
        b.homePixelWidth = pixel;
    } else {
        // The width seen at the pivot's distance, per pixel: distance 10, aperture 40, focal 50
        // and width scale 1 on 800 pixels give 10 · 40 / 50 / 800 = 0.01. A focal length of zero
        // makes this infinite or not a number, and the test below rejects it.
        const float pixel = dist * b.aperture / b.focal * b.widthScale / float(w);
        if (!usable(dist) || !usable(b.focal) || !usable(pixel))
            return;
        b.homeDistance = dist;
        b.homePixelWidth = pixel;
    }
}

// data is the viewport's record, whose address must stay the same while the hook is set. Records
// are held by pointer, so growing the list does not move them, and removeRecord takes the hook off
// first.
void JEDI_CameraMenu::cameraHook(void *data)
{
    auto *r = static_cast<JEDI_ViewportCamera *>(data);
    auto *camera = r ? dynamic_cast<OBJ_Camera *>(r->camera) : nullptr;
    if (camera && r->viewport && r->menu && r->menu->myOwner) {
        r->menu->setViewFromCamera(*r, camera, r->menu->myOwner->getTime());
        // The pane's width may have changed since the camera was chosen.
        frameOnPivot(r->viewport->getViewState());
    }
}

// Saving the view ---------------------------------------------------------------------------

void JEDI_CameraMenu::saveView()
{
    OBJ_Node *camera = namedCamera();
    DM_Workbench *wb = myOwner ? myOwner->getWorkbench() : nullptr;
    if (camera && isCamera(camera) && wb)
        saveViewToCamera(wb->getActive(), camera);
}

// Solves for the camera parameters that reproduce the viewport's view. All the work that can fail
// is done before the first parameter is set, so an early return leaves the camera as it was.
void JEDI_CameraMenu::saveViewToCamera(DM_Viewport *vp, OBJ_Node *node)
{
    OBJ_Camera *camera = dynamic_cast<OBJ_Camera *>(node);
    if (!myOwner || !myOwner->getNetwork() || !vp || !isCamera(node) || !camera)
        return;
    const float t = myOwner->getTime();
    OP_Context ctx(t);
    int keyframes = 0, channels = 0, source = 0;
    myParms->getParm("keyframes")->evalInt(0.0f, keyframes, 0);
    myParms->getParm("channels")->evalInt(0.0f, channels, 0);
    myParms->getParm("psource")->evalInt(0.0f, source, 0);
    const int keyMode = keyframes ? 2 : 0;

    UT_TransformOrder order;
    OPgetXformOrder(camera->evalInt("xOrd", 0, t), camera->evalInt("rOrd", 0, t), order);

    GR_ViewState &vs = vp->getViewState();
    // Brings the matrix up to date before it is read, since changes to the view only mark it as
    // dirty.
    vs.updateView();
    UT_Matrix4 m = vs.viewTransform();
    OBJ_Node *parent = asObject(camera->getParentObject());
    UT_Matrix4 parentWorld;
    parentWorld.identity();
    // With a parent, m starts from the parent's space instead of the world's, so that its inverse
    // is the camera's transform relative to the parent, which is what the "t" and "r" parameters
    // hold.
    if (parent) {
        parentWorld = toFloat(parent->getWorldTransform(ctx));
        UT_Matrix4 pm = parentWorld;
        pm *= m;
        m = pm;
    }

    UT_Vector3 pivot(0, 0, 0);
    switch (source) {
    case JEDI_PIVOT_CAMERA:
        pivot.assign(evalComponent(camera, "p", 0, t), evalComponent(camera, "p", 1, t),
                     evalComponent(camera, "p", 2, t));
        break;
    case JEDI_PIVOT_SPECIFIED: {
        float p[3] = {0, 0, 0};
        myParms->getParm("p")->evalFloat(0.0f, p[0], 0);
        myParms->getParm("p")->evalFloat(0.0f, p[1], 1);
        myParms->getParm("p")->evalFloat(0.0f, p[2], 2);
        pivot.assign(p[0], p[1], p[2]);
        break;
    }
    case JEDI_PIVOT_OBJECT: {
        UT_String name;
        myParms->getParm("pobject")->evalString(0.0f, name, 0, 1);
        OBJ_Node *o = name.buffer() && *name.buffer()
                          ? asObject(myNetwork ? myNetwork->findChild(name.buffer())
                                               : nullptr)
                          : nullptr;
        // The pivot is still (0, 0, 0) here, so this gives the object's origin. A name that finds
        // nothing leaves it at zero.
        if (o)
            pivot *= toFloat(o->getWorldTransform(ctx));
        break;
    }
    default:
        pivot = vs.block().p;
        break;
    }
    if (source != JEDI_PIVOT_CAMERA && !parent)
        pivot *= m;

    UT_Matrix4 local;
    if (m.invert(local) != 0)
        return;
    const float winroll = camera->getWinRoll(t);
    // The camera keeps its roll in a parameter of its own, which this method does not write. The
    // angle is in degrees: 90 gives a cosine of about 0 and a sine of 1.
    if (std::fabs(winroll) > 1e-5f) {
        const double a = winroll / 180.0 * PI;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        UT_Matrix4 rz(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        rz *= local;
        local = rz;
    }
    if (myOwner->getViewMode() == JEDI_MODE_MODEL) {
        const UT_Matrix4 &w = myOwner->getShownWorldTransform();
        pivot *= w;
        local *= w;
    }
    UT_Vector3 rot, scale, trans;
    // Without a parent the pivot was already mapped by m; with one, it goes through the inverse of
    // the camera's world transform, local times the parent's. If either step fails the pivot stays
    // unmapped.
    if (parent && source != JEDI_PIVOT_CAMERA) {
        if (local.explode(order, rot, scale, trans, nullptr) == 0) {
            UT_Matrix4 world = local;
            world *= parentWorld;
            UT_Matrix4 inv;
            if (world.invert(inv) == 0)
                pivot *= inv;
        }
    }
    if (local.explodeWithPivot(order, rot, scale, trans, pivot, nullptr) != 0)
        return;

    // The new angles: the equivalent set closest to the current ones.
    const float toDeg = float(180.0 / PI), toRad = float(PI / 180.0);
    // Angles are in degrees in the parameters and in radians in the math. If a camera stands at
    // 350 degrees and the view asks for 10, 370 is the nearer equivalent, so that keys blend over
    // 20 degrees and not back over 340.
    const float cur[3] = {evalComponent(camera, "r", 0, t), evalComponent(camera, "r", 1, t),
                          evalComponent(camera, "r", 2, t)};
    UT_Matrix3 r3;
    r3.identity();
    r3.rotate(rot.x(), rot.y(), rot.z(), order);
    float rx = rot.x(), ry = rot.y(), rz = rot.z();
    r3.extractAnglesNear(order, &rx, &ry, &rz, cur[0] * toRad, cur[1] * toRad,
                         cur[2] * toRad);

    // Holds the camera's change events until the matching call near the end. There is no return
    // between the two, and one added there would leave the events held.
    camera->holdChangeEvents(1, 0);
    const GR_ViewBlock &b = vs.block();
    // The lens values get channels only where the camera's differ from the
    // view's, compared before anything is set.
    const bool apertureChannel = channels && camera->getAperture(t) != b.aperture;
    const bool focalChannel = channels && camera->getFocal(t) != b.focal;
    const bool orthoChannel = channels && camera->getOrthoWidth(t) != b.orthoWidth;
    auto setKeyedValues = [&]() {
        for (int i = 0; i < 3; i++) {
            setComponent(camera, "t", i, trans(i), t, keyMode);
            setComponent(camera, "p", i, pivot(i), t, keyMode);
        }
        setComponent(camera, "r", 0, rx * toDeg, t, keyMode);
        setComponent(camera, "r", 1, ry * toDeg, t, keyMode);
        setComponent(camera, "r", 2, rz * toDeg, t, keyMode);
        setComponent(camera, "win", 0, b.winX, t, keyMode);
        setComponent(camera, "win", 1, b.winY, t, keyMode);
        setComponent(camera, "winsize", 0, b.winSize, t, keyMode);
        setComponent(camera, "aperture", 0, b.aperture, t, keyMode);
        setComponent(camera, "focal", 0, b.focal, t, keyMode);
        setComponent(camera, "orthowidth", 0, b.orthoWidth, t, keyMode);
    };
    setKeyedValues();
    // The projection and the clip distances are passed key mode 0, so they are set without a key
    // even when keyframes are asked for.
    setComponent(camera, "projection", 0, vs.isOrtho() ? 1.0f : 0.0f, t, 0);
    // Channels are made after the values are set, so that they begin with
    // the saved view: a value set into a channel made before it would not
    // reach the channel's curve away from its keys, and without keys the
    // saved value would be lost. With keys asked for, the new channels are
    // keyed at the time as well (setting the same values again only keys
    // them).
    if (channels) {
        if (apertureChannel)
            camera->addChannels("aperture");
        if (focalChannel)
            camera->addChannels("focal");
        if (orthoChannel)
            camera->addChannels("orthowidth");
        for (const char *n : {"win", "winsize", "t", "r", "p"})
            camera->addChannels(n);
        if (keyMode)
            setKeyedValues();
    }
    setComponent(camera, "near", 0, b.nearDist, t, 0);
    setComponent(camera, "far", 0, b.farDist, t, 0);
    camera->setParmsChanged();
    camera->opChanged(OP_PARM_CHANGED);
    camera->holdChangeEvents(0, 1);
    // Reads the saved values back, so that other viewports on this camera move along and the saved
    // viewport shows what the camera now holds.
    updateViewsFromCamera(camera);
}

// Handlers ----------------------------------------------------------------------------------

void JEDI_CameraMenu::choiceChanged(UI_Event *)
{
    OP_Node *chosen = myChoice.getSelectedChild();
    OBJ_Node *camera = isCamera(chosen) ? asObject(chosen) : nullptr;
    DM_Workbench *wb = myOwner ? myOwner->getWorkbench() : nullptr;
    if (wb && wb->getActive())
        myOwner->lookThrough(camera, wb->getActive());
}

// The event's value carries the index of the parameter that changed.
void JEDI_CameraMenu::handleParmEvent(UI_Event *event)
{
    if (event && event->value)
        parmChanged(event->value->getInt());
}

// Flips the active viewport's lock instead of reading the button, so it must run once per press.
// Code that sets the button has to take this interest off first, as currentViewportChanged does.
void JEDI_CameraMenu::lockChanged(UI_Event *)
{
    DM_Workbench *wb = myOwner ? myOwner->getWorkbench() : nullptr;
    if (JEDI_ViewportCamera *r = wb ? findRecord(wb->getActive()) : nullptr)
        r->locked = !r->locked;
}

// Shows the camera and lock of the viewport that has become current. Nothing changes in the
// viewport itself, and without a record for it the menu and button stay as they were.
void JEDI_CameraMenu::currentViewportChanged(UI_Event *)
{
    DM_Workbench *wb = myOwner ? myOwner->getWorkbench() : nullptr;
    JEDI_ViewportCamera *r = wb ? findRecord(wb->getActive()) : nullptr;
    if (!r)
        return;
    myCurrentCamera = r->camera;
    myLock.removeInterest(this);
    myLock.setValue(r->locked);
    myLock.changed(this, 1);
    myLock.addInterest(this, static_cast<UI_EventMethod>(&JEDI_CameraMenu::lockChanged));
    announceChoice(menuIndexOf(r->camera));
}

// Finds the viewport an event came from by the address of its value; reset picks which of the two
// watched values is compared.
JEDI_ViewportCamera *JEDI_CameraMenu::recordOfValue(const UI_Value *value, int reset)
{
    for (auto &r : myRecords)
        if (r->viewport && (reset ? &r->viewport->viewResetValue()
                                  : &r->viewport->viewChangeValue()) == value)
            return r.get();
    return nullptr;
}

// The user moved a view. Events whose data is not 1 are ignored, and so are viewports without a
// camera. A locked camera takes the new view, and any other viewports on it follow; an unlocked
// one is let go.
void JEDI_CameraMenu::viewChanged(UI_Event *event)
{
    if (!event || event->data != 1)
        return;
    JEDI_ViewportCamera *r = recordOfValue(event->value, 0);
    if (!r || !r->camera)
        return;
    if (!r->locked) {
        DM_Workbench *wb = myOwner->getWorkbench();
        if (wb && wb->getActive() == r->viewport && myChoice.getInt() != 0)
            announceChoice(0);
        // The view the user moved it to is the viewport's own from now on.
        r->viewport->adoptOwnView();
        myOwner->lookThrough(nullptr, r->viewport);
    } else {
        saveViewToCamera(r->viewport, r->camera);
    }
}

// A reset lets go of the camera even when it is locked, and the reset view is not saved into it.
void JEDI_CameraMenu::viewReset(UI_Event *event)
{
    JEDI_ViewportCamera *r = event ? recordOfValue(event->value, 1) : nullptr;
    if (r && r->camera) {
        // The view was reset: the reset view is the viewport's own.
        r->viewport->adoptOwnView();
        myOwner->lookThrough(nullptr, r->viewport);
    }
}

void JEDI_CameraMenu::cameraEvent(OP_Node *node, void *data, int type, intptr_t)
{
    JEDI_CameraMenu *menu = static_cast<JEDI_CameraMenu *>(data);
    OBJ_Node *camera = asObject(node);
    // Also catches a node that is no object: the cast gives null, which matches no record, so
    // camera is not null below this point.
    if (!menu->findViewportOfCamera(camera, nullptr))
        return;
    if (type == 2) {
        // Asked before the drop, because lookThrough clears myCurrentCamera when it takes the
        // camera from the active viewport, and the comparison would then fail.
        const bool current = camera == menu->myCurrentCamera;
        menu->dropCamera(camera);
        camera->getInterests().removeInterest(menu, &JEDI_CameraMenu::cameraEvent);
        if (current) {
            menu->myCurrentCamera = nullptr;
            menu->announceChoice(0);
        }
    } else if (type == 10 && camera == menu->myCurrentCamera) {
        menu->announceChoice(menu->menuIndexOf(camera));
    }
}
