/*
 * Keeps an object network's view in step with what it shows: the whole scene, or the geometry
 * inside one object in its own space or in the world's. Node events, time changes and value
 * handlers mostly just mark display records dirty and ask for an update; updateHandlers then
 * refreshes the camera mask, and updateHandler derives each record's drawable from its object.
 * showNode is the switch between scene and model: it saves one view memory, restores the other,
 * moves operator interests and ends in refreshModel, which hands the shown geometry to the
 * workbench. The shown object, network, operator and mode are shared by nearly all of this, so
 * they change before the refreshes that read them. Interests are registered with the view's
 * address and have to be taken back before a record or the view goes.
 */
#include "viewer/JEDI_View.h"
#include "viewer/DM_Install.h"
#include "viewer/ODIN_PanelState.h"
#include "viewer/ODIN_ViewOwner.h"

#include "cop/COP_Node.h"
#include "geo/GB_Attribute.h"
#include "gu/GU_Detail.h"
#include "math/UT_TransformOrder.h"
#include "mov/MV_MovieHandle.h"
#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Light.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"
#include "op/OP_Network.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_NodeTrust.h"
#include "op/OP_RootNetwork.h"
#include "prm/PRM_ParmList.h"
#include "render/RE_OGLRender.h"
#include "render/RE_PaneGL.h"
#include "render/RE_Window.h"
#include "sop/SOP_Node.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"
#include "viewer/DM_FloorViewData.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_ViewState.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_CameraMenu.h"
#include "viewer/UI3D_Scene.h"


#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::vector<JEDI_View *> &views()
{
    // Built on first use, so a view constructed during program start still finds a list to join.
    // The constructor appends the view and the destructor erases it; refreshOtherViews walks the
    // list.
    static std::vector<JEDI_View *> theViews;
    return theViews;
}

// The geometry that stands for nothing to show (kept for the program's
// life: scene managers hold it while they live).
GU_Detail &emptyDetail()
{
    // Its address doubles as a mark: showNode compares the workbench's scene detail with it to
    // learn that the scene already holds no model, so there has to be one single instance.
    static GU_Detail *theEmpty = new GU_Detail();
    return *theEmpty;
}

const UT_Matrix4 &identity()
{
    // A static, because getShownWorldTransform and getShownInverseTransform return it by reference
    // when no object is shown.
    static const UT_Matrix4 theIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                        0, 0, 0, 1);
    return theIdentity;
}

UT_Matrix4 toFloat(const UT_DMatrix4 &m) { return UT_Matrix4(m); }

OBJ_Node *asObject(OP_Node *node) { return dynamic_cast<OBJ_Node *>(node); }

// The object a node lies in (the node itself for an object).
OBJ_Node *containingObject(OP_Node *node)
{
    // The walk starts at the node itself and goes upward, so for nested objects the innermost one
    // answers. A null node skips the loop and gives null, which lets callers pass an unchecked
    // pointer.
    for (OP_Node *n = node; n; n = n->getParent())
        if (OBJ_Node *o = asObject(n))
            return o;
    return nullptr;
}

// A request for the whole scene: no node, or a network outside every
// object (the root, a manager).
bool isSceneRequest(OP_Node *node)
{
    // A node that is neither a network nor inside an object is no scene request; showNode then
    // finds no object for it and leaves the shown state alone.
    return !node || (dynamic_cast<OP_Network *>(node) && !containingObject(node));
}

OP_Node *displayChildOf(OP_Node *node)
{
    OP_Network *net = dynamic_cast<OP_Network *>(node);
    return net ? net->getDisplayChild() : nullptr;
}

OP_Node *currentChildOf(OP_Node *node)
{
    OP_Network *net = dynamic_cast<OP_Network *>(node);
    return net ? net->getCurrentChild() : nullptr;
}

// Whether sop is net or one of its children.
bool liesIn(OP_Node *sop, OP_Node *net)
{
    // Direct children count, deeper descendants do not: showNode uses this to decide whether an
    // operator belongs to the exact network it was asked to show.
    return sop && net && (sop == net || sop->getParent() == net);
}

// The geometry an object shows at time (after its display test with
// checkDisplay), typed by the surface family that cooked it.
GU_Detail *shownGeometry(OBJ_Node *object, float time, int checkDisplay)
{
    // updateHandler passes checkDisplay as 1, so a hidden object yields no geometry there;
    // cookedGeometry passes 0, since a model is shown whatever its object's display flag says.
    OP_Node *shown = object->getDisplayNode(time, checkDisplay);
    return SOP_Node::cachedDetail(shown, OP_Context(time));
}

GU_Detail *cookedGeometry(OP_Node *sop, float time)
{
    // Looked up before sop is tested; containingObject takes null, and the next line turns both
    // failures into a null result, which refreshModel replaces with the empty detail.
    OBJ_Node *object = containingObject(sop);
    if (!sop || !object)
        return nullptr;
    // The display operator's geometry through the object; another
    // operator's by cooking it.
    if (sop == displayChildOf(object) || sop == object)
        return shownGeometry(object, time, 0);
    // Operators other than the display one are cooked directly at the given time. A node that is
    // no SOP_Node, such as a subnetwork, gives null here.
    SOP_Node *s = dynamic_cast<SOP_Node *>(sop);
    OP_Context ctx(time);
    return s ? s->getCookedGeo(ctx) : nullptr;
}

int copyTransform(void *data, UT_Matrix4 &out, float time, int index)
{
    return static_cast<OBJ_Node *>(data)->getCopyTransform(out, time, index);
}

// Whether a material that the detail's primitives name (words of its
// "mat" strings, each a node below "comp", an index after ':' left off)
// changes with time.
bool namedMaterialsMove(const GU_Detail *gdp)
{
    // One moving material is enough, so the search stops at the first. Without the attribute or
    // without a "comp" node nothing can be named, and the answer is false.
    const GB_Attribute *mat =
        gdp->primitiveAttribs().find("mat", 4, GB_ATTRIB_INDEX);
    OP_RootNetwork *root = DMproject();
    OP_Node *comp = root ? root->findNode("comp") : nullptr;
    if (!mat || !comp)
        return false;
    for (int i = 0; i < mat->getIndexSize(); i++) {
        // At most 16 words of a string are looked at; the bound is repeated in the loop because
        // the expansion's count is not relied on to stay below the list's size.
        UT_PatternList words(16);
        const int n = words.expand(mat->getIndexString(i), nullptr);
        for (int k = 0; k < n && k < 16; k++) {
            std::string name = words.getName(k) ? words.getName(k) : "";
            // Cut at the last colon: "brick:2" is looked up as "brick", while "brick" has no colon
            // and stays whole.
            const size_t colon = name.rfind(':');
            if (colon != std::string::npos)
                name.resize(colon);
            OP_Node *node = comp->findNode(name.c_str());
            // A material fills itself from its parameters at the time it
            // is asked for (a phong material's COP frame): animated ones
            // move it as much as a time-dependent cook.
            if (node && (node->flags().timeDependent ||
                         (node->getParmList() &&
                          node->getParmList()->isTimeDependent())))
                return true;
        }
    }
    return false;
}

// A colour as the drawing shows it: eight bits a component.
int colourByte(float c)
{
    // Clamped first, so 1.7 becomes 255 and -0.2 becomes 0; halves round away from zero, so 0.5
    // gives 127.5 and then 128.
    return int(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

bool sameColourBytes(const UT_Color &a, const UT_Color &b)
{
    // Compared as bytes rather than floats: 0.5 and 0.501 both give 128, so a change too small to
    // show does not cost the drawing its textures.
    float ra, ga, ba, rb, gb, bb;
    a.getRGB(&ra, &ga, &ba);
    b.getRGB(&rb, &gb, &bb);
    return colourByte(ra) == colourByte(rb) && colourByte(ga) == colourByte(gb) &&
           colourByte(ba) == colourByte(bb);
}

// The detail's own colour: one that shows differently frees the textures
// the detail's drawing bound in the old colour first.
void setOwnColour(UI3D_Detail &d, const UT_Color &c)
{
    // The test has to come before setColor, which replaces the old colour it compares with.
    if (!sameColourBytes(c, d.getColor()))
        d.freeTextures();
    d.setColor(c);
    d.setDetailFlag(UI3D_DETAIL_OWN_COLOR, 1);
}

int parmExists(OP_Node *node, const char *name)
{
    // Objects of different kinds carry different parameters; updateHandler asks here before it
    // evaluates one that may be absent.
    return node && node->getParmList() && node->getParmList()->getParm(name);
}

// The view block of a viewport set from a world-to-view matrix and a
// pivot: the rotation part of the matrix, and the translation that makes
// (x - pivot)·rotation + pivot - translation equal x·view.
void setViewFromMatrix(GR_ViewState &vs, const UT_Matrix4 &view,
                       const UT_Vector3 &pivot)
{
    // Example: with no rotation, pivot (1, 2, 3) and a view matrix that moves by (5, 0, 0), pr
    // equals the pivot and the translation becomes (-5, 0, 0). A point x then maps to x - pivot +
    // pivot + 5 along the first axis, the same as x·view.
    GR_ViewBlock &b = vs.block();
    UT_Matrix4 rot = view;
    // The translation row is cleared before pr is computed; left in, it would be counted once in
    // pr and again through v. Whatever scale the matrix has stays in this part.
    rot(3, 0) = rot(3, 1) = rot(3, 2) = 0;
    rot(0, 3) = rot(1, 3) = rot(2, 3) = 0;
    rot(3, 3) = 1;
    const UT_Vector3 v(view(3, 0), view(3, 1), view(3, 2));
    UT_Vector3 pr = pivot * rot;
    b.rotation = rot;
    b.p = pivot;
    b.t.assign(pivot.x() - pr.x() - v.x(), pivot.y() - pr.y() - v.y(),
               pivot.z() - pr.z() - v.z());
    // Both marks are needed: the block was written directly, so matrices worked out from its
    // former values no longer match it.
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

} // namespace

namespace {

// A toolkit drag as operators read it: the data of a kind is the text the
// dragging gadget gives for it.
class JEDI_DragData : public OP_DragSource {
public:
    // Borrows the toolkit's source without owning it; the drop methods make one as a temporary for
    // the length of a single call on the object.
    explicit JEDI_DragData(UI_DragSource *source) : mySource(source) {}
    const char *getDragData(const char *type) const override
    {
        return static_cast<const char *>(mySource->getDragData(type, 0));
    }

private:
    UI_DragSource *mySource;
};

} // namespace

const std::vector<JEDI_View *> &JEDI_View::viewList() { return views(); }

namespace {

// The window description of views made without one (for the program's
// life).
RE_WindowInfo *defaultWindowInfo()
{
    // Shared by the views that bring no window of their own. The constructor picks it twice, once
    // for the base and once for myWindow, and gets the same object both times.
    static RE_WindowInfo *theWindow = new RE_WindowInfo();
    return theWindow;
}

} // namespace

// Construction ----------------------------------------------------------------------------

JEDI_View::JEDI_View(OP_Network *objects, const char *name, const char *title,
                     void *, int, int, int, int, int, int,
                     const char *extraDialog, UI_Value *boneDisable, int flagA,
                     int flagB, int showToolbox, int flagC, int panel,
                     RE_WindowInfo *window)
    : OP3D_View(nullptr, name, title, flagB, nullptr, flagA, flagC, nullptr,
                window ? window : defaultWindowInfo())
{
    // The same choice as in the base's argument above, so that base and view agree on one window
    // description.
    myWindow = window ? window : defaultWindowInfo();
    myNetwork = objects;
    myPanel = panel ? 1 : 0;
    myOptions = showToolbox ? 1 : 0;
    myShownWorld = identity();
    myShownInverse = identity();
    if (DM_Workbench *wb = getWorkbench()) {
        // The view starts in scene mode, where coordinates are the world's; showNode and
        // worldViewChanged switch this setting when a model is shown in its own space.
        wb->setWorldSpace(1);
        wb->setOwnerHooks(this);
    }

    // Made before setupView, which takes the menu's gadget from it and publishes it in the view's
    // own dialog, and before anything asks cameraOfViewport.
    myCameraMenu.reset(new JEDI_CameraMenu(this));
    myCameraMenu->setNetwork(objects);

    DM_ViewData *vd = getViewData();
    if (boneDisable && vd)
        vd->setValueSymbol("bonedisable.val", boneDisable, 1);

    init(nullptr);
    setupView();
    layoutToolbars(extraDialog);
    myCameraMenu->syncViewports();

    if (UI_Feel *seeAll = getSeeAllGadget())
        seeAll->enable(myModelMode.getInt());

    // Put in place before showNode below. A scene request with no shown object and this detail in
    // the workbench ends right after setting the template toggles, so construction does not run a
    // needless model refresh.
    if (DM_Workbench *wb = getWorkbench())
        wb->setSceneDetail(&emptyDetail(), 0);
    if (vd)
        vd->makeViewCollection();

    // Entered once the base, dialog and camera menu are set up, so another view's
    // refreshOtherViews does not reach a half-built one.
    views().push_back(this);
    // The records follow the objects of the network whatever is shown.
    setOp(objects);
    showNode(objects, nullptr);

    ODINinstallStates(this);
    if (myPanel)
        rebuildPanelState();
}

JEDI_View::~JEDI_View()
{
    DM_ViewData *vd = getViewData();
    // The panel state goes first, then the view state. Each is left if it is the current one and
    // taken out of the view data while the object still exists, as the owning pointers are reset
    // further down.
    for (DM_State *s : {static_cast<DM_State *>(myPanelState.get()),
                        static_cast<DM_State *>(myViewState.get())}) {
        if (!s)
            continue;
        if (getWorkbench() && getWorkbench()->getCurrentState() == s)
            s->exit();
        if (vd)
            vd->removeState(s);
    }
    myPanelState.reset();
    // From here on cameraOfViewport answers null, which the later steps and the base's teardown
    // accept.
    myCameraMenu.reset();
    // Templates have lent their drawables to the viewports as raw look pointers, so they are
    // withdrawn while the viewports can still be walked.
    clearTemplates();
    for (int i = getActiveCount() - 1; i >= 0; i--)
        if (JEDI_ObjectHandler *r = recordAt(i)) {
            // The operators and materials outlive the view and hold its address for sopEvent and
            // materialEvent; an interest left behind would call into a destroyed view.
            setSopInterest(r, nullptr);
            setMaterialInterest(r, nullptr);
        }
    auto &list = views();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    myModelMode.removeInterest(this);
    mySopMode.removeInterest(this);
    myWorldView.removeInterest(this);
    if (DM_Workbench *wb = getWorkbench()) {
        // Cleared only if they are still this view's, so hooks set by another owner survive.
        if (wb->getOwnerHooks() == this)
            wb->setOwnerHooks(nullptr);
        wb->highlightValue().removeInterest(this);
        if (DM_Selection *sel = wb->getSelection())
            sel->removeInterest(this);
        // The workbench lets go of the selection before myOwnSelection is destroyed below. A
        // selection that came from elsewhere was merely listened to and stays in place.
        if (wb->getSelection() == myOwnSelection.get())
            wb->setSelection(nullptr);
    }
    myOwnSelection.reset();
    myViewState.reset();
    mySceneMemory.reset();
    myModelMemory.reset();
    // The base drops the records (and with them the drawables) and the
    // scene.
    setOp(nullptr);
}

void JEDI_View::setupView()
{
    DM_ViewData *vd = getViewData();
    // The gadget is published before setup() runs, so it is already known under its name by then.
    if (vd && myCameraMenu)
        if (UI_Object *g = myCameraMenu->getObjectSymbol("JEDI_CameraMenu.gad"))
            vd->setObjectSymbol("JEDI_CameraMenu.gad", g, 0);
    setFlag(OH_SHOW_PROGRESS, 1);
    setup();
    if (vd) {
        vd->setValueSymbol("modelmode.val", &myModelMode, 0);
        vd->setValueSymbol("sopviewmode.val", &mySopMode, 0);
        vd->setValueSymbol("worldview.val", &myWorldView, 0);
    }
    // Registered after the values have been published. The destructor removes the three interests
    // again, and setModelModeValue lifts the first one for a moment.
    myModelMode.addInterest(
        this, static_cast<UI_EventMethod>(&JEDI_View::modelModeChanged));
    mySopMode.addInterest(
        this, static_cast<UI_EventMethod>(&JEDI_View::sopModeChanged));
    myWorldView.addInterest(
        this, static_cast<UI_EventMethod>(&JEDI_View::worldViewChanged));
    pushViewState();
    setSelectionPass(0);
    if (DM_Workbench *wb = getWorkbench()) {
        // A selection already in the workbench is used as it is; one is made here only when there
        // is none. The destructor tells the two cases apart by comparing with myOwnSelection.
        if (!wb->getSelection()) {
            myOwnSelection.reset(
                new DM_Selection(&mySelectionKind, &mySelectionState));
            wb->setSelection(myOwnSelection.get());
        }
        wb->getSelection()->addInterest(
            this, static_cast<UI_EventMethod>(&JEDI_View::selectionChanged));
        wb->highlightValue().addInterest(
            this, static_cast<UI_EventMethod>(&JEDI_View::highlightChanged));
    }
}

void JEDI_View::layoutToolbars(const char *extraDialog)
{
    DM_ViewData *vd = getViewData();
    if (!vd)
        return;
    // A null or empty name means no extra dialog. A dialog that fails to read is reported, and the
    // layout goes on with the gadgets there are.
    if (extraDialog && *extraDialog && !vd->readUIFile(extraDialog))
        UI_Manager::errorMessage(getManager(), UI_MESSAGE_ERROR, nullptr);
    // Gives null both for a name that is not in the dialog and for a symbol that is no gadget, so
    // each use below tests the result and simply leaves a missing piece out.
    auto gadget = [vd](const char *n) {
        return dynamic_cast<UI_Feel *>(vd->getObjectSymbol(n));
    };
    UI_Feel *all = getAllGadget();
    if (myPanel) {
        // The player's view shows no toolbars, and with them no layout
        // menu and no memory buttons: it shows the viewport its panel
        // chose, and its digit keys are the memory keys (a shifted digit
        // stores the view, a plain one recalls it).
        // The bars leave the window but stay the dialog's, which destroys
        // them with its other trees.
        if (UI_Feel *bars = gadget("viewtoolbars.gad"))
            if (all && bars->getParentFeel() == all) {
                all->removeChild(bars);
                vd->adoptRoot(bars);
            }
        vd->setLayoutKeys(0);
        return;
    }
    if (!(getOptionFlags() & 2))
        return;
    // The toolbox is put before and the flags after what the area already holds; the layout runs
    // once, when both are in.
    if (myOptions & 1)
        if (UI_Feel *area = gadget("viewarea.gad")) {
            if (UI_Feel *box = gadget("toolbox.gad")) {
                area->appendChild(box);
                area->moveChildToFirst(box);
            }
            if (UI_Feel *flags = gadget("flags.toolbox")) {
                area->appendChild(flags);
                area->moveChildToLast(flags);
            }
            area->layout(getRenderer());
        }
    if (UI_Feel *extra = getExtraGadget())
        if (all) {
            all->appendChild(extra);
            all->moveChildToFirst(extra);
            all->layout(getRenderer());
        }
    const char *stubs[2][2] = {{"camerastub.gad", "cameratools.gad"},
                               {"seeallobjectsstub.gad", "seeallobjects.gad"}};
    // The dialog has empty stubs at the places where these gadgets belong. A pair is handled only
    // when both names exist, so a dialog without one of them keeps its layout.
    for (auto &pair : stubs)
        if (UI_Feel *stub = gadget(pair[0]))
            if (UI_Feel *g = gadget(pair[1])) {
                stub->appendChild(g);
                stub->moveChildToFirst(g);
                stub->layout(getRenderer());
            }
}

// States ------------------------------------------------------------------------------------

DM_ViewState *JEDI_View::getViewState() const
{
    // The view's own state wins; before one is installed, the view data's tool answers if it is of
    // the right type. Callers such as saveMemoryInto have to expect null.
    if (myViewState)
        return myViewState.get();
    DM_ViewData *vd = getViewData();
    return vd ? dynamic_cast<DM_ViewState *>(vd->getViewTool()) : nullptr;
}

void JEDI_View::setViewState(std::unique_ptr<DM_ViewState> state)
{
    DM_ViewData *vd = getViewData();
    // The old state is left and unregistered while it still exists; the assignment below destroys
    // it.
    if (myViewState && vd) {
        if (getWorkbench()->getCurrentState() == myViewState.get())
            myViewState->exit();
        vd->removeState(myViewState.get());
    }
    myViewState = std::move(state);
    if (myViewState && vd) {
        // The state's toolbox gadget is the view's (the state has no
        // dialog of its own to show).
        if (UI_Feel *box = myViewState->getToolbox())
            vd->setObjectSymbol("view.toolbox", box, 0);
        // Registered before it becomes the default and before pushViewState, which compares it
        // with the workbench's current state and pushes it if it differs.
        vd->addState(myViewState.get());
        vd->setDefaultState(myViewState.get());
        pushViewState();
    }
}

void JEDI_View::setPanelState(std::unique_ptr<DM_State> state)
{
    DM_ViewData *vd = getViewData();
    if (myPanelState && vd) {
        if (getWorkbench()->getCurrentState() == myPanelState.get())
            myPanelState->exit();
        vd->removeState(myPanelState.get());
    }
    myPanelState = std::move(state);
    // A view that is not a panel keeps the state it was given but neither registers nor pushes it.
    if (myPanelState && vd && myPanel) {
        vd->addState(myPanelState.get());
        vd->pushState(myPanelState.get());
    }
}

void JEDI_View::pushViewState()
{
    if (DM_Workbench *wb = getWorkbench())
        wb->setStateFlag(1);
    // Without the comparison, a second call would stack the same state on itself, and one popState
    // would no longer uncover what lay beneath.
    if (DM_ViewData *vd = getViewData())
        if (myViewState && getWorkbench()->getCurrentState() != myViewState.get())
            vd->pushState(myViewState.get());
}

void JEDI_View::saveViewAndPopState()
{
    // Saved before the pop, while the view state is still the one in use. Both model modes share a
    // single memory, whether the model is seen in its own space or in the world.
    saveMemoryInto(myViewMode == JEDI_MODE_SCENE ? mySceneMemory : myModelMemory);
    if (DM_ViewData *vd = getViewData())
        vd->popState();
}

void JEDI_View::rebuildPanelState()
{
    DM_ViewData *vd = getViewData();
    // The state on top is popped in either case; a panel view then gets a fresh panel state, which
    // setPanelState pushes, while another view is left with whatever lies beneath.
    if (vd)
        vd->popState();
    if (myPanel)
        setPanelState(ODINnewPanelState(this));
    if (DM_Workbench *wb = getWorkbench())
        wb->setPlaneOn(1);
}

void JEDI_View::assignViewerId(int id)
{
    // Kept in the view and handed to the panel state, if that is the kind in use, and to the
    // viewports that exist at this moment.
    myViewerId = id;
    if (ODIN_PanelState *panel = dynamic_cast<ODIN_PanelState *>(myPanelState.get()))
        panel->setViewerId(id);
    for (int i = 0; i < viewportCount(); i++)
        if (DM_Viewport *vp = viewportAt(i))
            vp->setViewerId(id);
}

void JEDI_View::setViewerNode(OP_Node *node)
{
    myViewerNode = node;
    if (ODIN_PanelState *panel = dynamic_cast<ODIN_PanelState *>(myPanelState.get()))
        panel->setViewerNode(node);
}

void JEDI_View::refreshOtherViews(JEDI_View *except)
{
    // With a null argument no view is left out.
    for (JEDI_View *v : views())
        if (v != except)
            v->requestRefresh();
}

// Queries -------------------------------------------------------------------------------------

OBJ_Node *JEDI_View::getCurrentObject() const
{
    return myNetwork ? asObject(myNetwork->getCurrentChild()) : nullptr;
}

OP_Network *JEDI_View::getObjectNetwork()
{
    OP_RootNetwork *root = DMproject();
    return root ? dynamic_cast<OP_Network *>(root->findChild("obj")) : nullptr;
}

const UT_Matrix4 &JEDI_View::getShownWorldTransform()
{
    // The result refers to a member that the next call overwrites, worked out at the view's
    // current time. Callers that need it after a change of object or time copy it, as showNode
    // does with xform.
    if (!myShownObject)
        return identity();
    OP_Context ctx(getTime());
    myShownWorld = toFloat(myShownObject->getWorldTransform(ctx));
    return myShownWorld;
}

const UT_Matrix4 &JEDI_View::getShownInverseTransform()
{
    // Kept in a member of its own, so the world transform and its inverse can be held by reference
    // at the same time.
    if (!myShownObject)
        return identity();
    OP_Context ctx(getTime());
    myShownInverse = toFloat(myShownObject->getInverseWorldTransform(ctx));
    return myShownInverse;
}

UI_Feel *JEDI_View::getSeeAllGadget()
{
    DM_ViewData *vd = getViewData();
    return vd ? dynamic_cast<UI_Feel *>(vd->getObjectSymbol("seeallobjects.gad"))
              : nullptr;
}

void JEDI_View::setBackgroundLook(UI_Look *look, const UT_Color *colour)
{
    // The base goes first, because with a null look it creates the one that is read back from the
    // pane just below; the toolbars then match the pane.
    OP3D_View::setBackgroundLook(look, colour);
    // Without a look the base made its own, which the pane now wears.
    UI_Feel *pane = getPaneFeel();
    UI_Look *worn = look ? look : (pane ? pane->getLook() : nullptr);
    DM_ViewData *vd = getViewData();
    if (!vd || !worn)
        return;
    for (const char *name : {"switch.gad", "toolbox.gad", "viewTools.gad"})
        if (UI_Feel *g = dynamic_cast<UI_Feel *>(vd->getObjectSymbol(name)))
            g->setLook(worn);
}

UI_Feel *JEDI_View::getExtraGadget()
{
    // Looked up until found and then remembered, so a call made before the dialog has the gadget
    // does not settle the answer as null.
    if (!myExtraGadget)
        if (DM_ViewData *vd = getViewData())
            myExtraGadget = dynamic_cast<UI_Feel *>(vd->getObjectSymbol("extra.gad"));
    return myExtraGadget;
}

UI_Feel *JEDI_View::getStateMenu()
{
    DM_ViewData *vd = getViewData();
    if (!vd)
        return nullptr;
    // A menu made for the current mode is preferred; a dialog that has none falls back to the
    // base's menu.
    const char *name = myModelMode.getInt() ? "modelstate.menu" : "worldstate.menu";
    if (UI_Feel *menu = dynamic_cast<UI_Feel *>(vd->getObjectSymbol(name)))
        return menu;
    return OP3D_View::getStateMenu();
}

// The background movie of the camera a viewport looks through, drawn over
// the whole pane behind the scene.
void JEDI_View::drawCameraMovie(RE_OGLRender *r, DM_Viewport *vp, int w, int h,
                                void *data)
{
    // The data is the view that lookThrough registered with the callback. The camera is asked for
    // at drawing time, so a viewport that has dropped its camera draws no movie even though the
    // callback is still set.
    auto *view = static_cast<JEDI_View *>(data);
    auto *camera = dynamic_cast<OBJ_Camera *>(view->cameraOfViewport(vp));
    MV_MovieHandle *movie = camera ? camera->getBackgroundMovie() : nullptr;
    if (!movie || w <= 0 || h <= 0)
        return;
    REpushPixelSpace(w, h);
    // The depth test is switched off while the picture is drawn and put back afterwards, as the
    // scene drawn over it depends on the former setting.
    const int depth = r->getDepthTest();
    r->setDepthTest(0);
    movie->displayFrame(0, 0, w, h);
    r->setDepthTest(depth);
    REpopPixelSpace();
}

OBJ_Node *JEDI_View::cameraOfViewport(DM_Viewport *vp)
{
    return myCameraMenu ? myCameraMenu->cameraOfViewport(vp) : nullptr;
}

void JEDI_View::lookThrough(OBJ_Node *camera, DM_Viewport *vp)
{
    if (!myCameraMenu)
        return;
    myCameraMenu->lookThrough(camera, vp);
    if (vp)
        vp->setBackgroundCallback(drawCameraMovie, this);
    // Forgets what the mask cache was built for. With a new camera, updateMaskCache sees a camera
    // other than null and matches again; without one it finds nothing changed and returns, which
    // is why the records are dirtied here rather than left to it.
    myMaskGeneration = -2;
    myAllVisible = 1;
    myMaskCamera = nullptr;
    // Objects the old camera's mask hid are drawn again (the new camera's
    // mask, if any, is matched by the next pass).
    setAllHandlersDirty(1);
    requestUpdate();
}

int JEDI_View::viewportCount()
{
    // Without a workbench the count is 0, so the loops over viewports in this class need no test
    // of their own for it.
    DM_Workbench *wb = getWorkbench();
    return wb ? wb->viewports().entries() : 0;
}

DM_Viewport *JEDI_View::viewportAt(int index)
{
    DM_Workbench *wb = getWorkbench();
    // An index outside the range gives null; pickObject relies on that when it asks for viewport 0
    // of a view that may have none.
    if (!wb || index < 0 || index >= wb->viewports().entries())
        return nullptr;
    return wb->viewports()(index);
}

JEDI_ObjectHandler *JEDI_View::findRecord(const OP_Node *node)
{
    // Null for a node without a record as well as for a record of another type; markDirty takes
    // that null, so the two calls can be chained.
    return dynamic_cast<JEDI_ObjectHandler *>(findHandler(node, 0));
}

JEDI_ObjectHandler *JEDI_View::recordAt(int index)
{
    return dynamic_cast<JEDI_ObjectHandler *>(getHandler(index, 0));
}

// View memories -------------------------------------------------------------------------------

void JEDI_View::saveMemoryInto(std::unique_ptr<DM_MemoryRecord> &slot)
{
    // The slot owns the memory. When there is no view state, or it gives no memory, the earlier
    // one is kept instead of being cleared.
    if (DM_ViewState *vs = getViewState())
        if (DM_MemoryRecord *m = vs->saveMemory())
            slot.reset(m);
}

void JEDI_View::restoreMemoryOrReset(const std::unique_ptr<DM_MemoryRecord> &slot)
{
    DM_ViewState *vs = getViewState();
    // An empty slot, a missing state and a restore that fails all end in a reset view, so the
    // caller gets a defined view in each case.
    if (slot && vs && vs->restoreMemory(slot.get()))
        return;
    resetView();
}

void JEDI_View::resetView()
{
    DM_Workbench *wb = getWorkbench();
    DM_Viewport *vp = wb ? wb->getActive() : nullptr;
    if (!vp)
        return;
    GR_ViewBlock &b = vp->getViewState().block();
    const GR_ViewBlock fresh;
    // These four fields are carried across the reset; everything else in the block goes back to
    // its default. Assigning the fresh block alone would lose them.
    const short x1 = b.x1, x2 = b.x2, y1 = b.y1, y2 = b.y2;
    b = fresh;
    b.x1 = x1;
    b.x2 = x2;
    b.y1 = y1;
    b.y2 = y2;
    // The block was overwritten directly, so the viewport has to be told for those who follow its
    // view.
    vp->notifyViewChanged(nullptr, 0);
}

// Showing a node ------------------------------------------------------------------------------

void JEDI_View::setModelModeValue(int on)
{
    // showNode calls this at the end of a switch, often when the value already fits, for instance
    // when modelModeChanged started it. The early return keeps that from sounding a second change.
    if (myModelMode.getInt() == on)
        return;
    // The handler follows the path; here the mode changes under the view.
    myModelMode.removeInterest(this);
    // The interest is lifted around the change, since modelModeChanged would otherwise call
    // showNode again from within showNode, with the current object instead of the requested one.
    myModelMode.setValue(on);
    myModelMode.changed(this, 1);
    myModelMode.addInterest(
        this, static_cast<UI_EventMethod>(&JEDI_View::modelModeChanged));
}

void JEDI_View::refreshSeeAll()
{
    if (UI_Feel *g = getSeeAllGadget())
        g->enable(myModelMode.getInt());
    if (isVisible())
        if (UI_Feel *extra = getExtraGadget())
            extra->redrawInPlace();
}

void JEDI_View::enableTemplateToggles()
{
    DM_ViewData *vd = getViewData();
    if (!vd)
        return;
    for (const char *n : {"templatetoggle.gad", "templatedisptoggle.gad"})
        if (UI_Feel *g = dynamic_cast<UI_Feel *>(vd->getObjectSymbol(n))) {
            g->enable(myModelMode.getInt());
            if (isVisible())
                g->redrawInPlace();
        }
}

OP_Node *JEDI_View::chooseSop(OBJ_Node *object, int mode, OP_Node *kept)
{
    // A shown subnetwork is the place to choose from, otherwise the object. So opening a
    // subnetwork in display mode shows that network's display child, not the object's.
    OP_Node *from = myShownNetwork ? myShownNetwork : object;
    switch (mode) {
    case JEDI_SOP_DISPLAY:
        return displayChildOf(from);
    case JEDI_SOP_KEEP:
        // Keep mode without an operator to keep acts like current mode; showNode passes null for
        // kept in the other modes.
        if (kept)
            return kept;
        return currentChildOf(from);
    default:
        return currentChildOf(from);
    }
}

void JEDI_View::moveShownInterest(OBJ_Node *object, OP_Node *sop)
{
    // An object whose record is already gone has no interest to move, so nothing happens.
    if (JEDI_ObjectHandler *r = findRecord(object))
        setSopInterest(r, sop);
}

void JEDI_View::showNode(OP_Node *node, OP_Node *sop)
{
    OP_RootNetwork *root = DMproject();
    // The project root stands for the view's own network, so asking for either shows the scene.
    if (root && node == root)
        node = myNetwork;
    // Noted even when the request turns out to lead nowhere; visibilityChanged compares it with
    // what is shown and tries again.
    myRequested = node;
    // The old mode, object and network are taken down first, because the steps below overwrite the
    // members while still having to undo what belonged to the old ones.
    const int oldMode = myViewMode;
    OBJ_Node *oldObject = myShownObject;
    OP_Node *oldNetwork = myShownNetwork;
    const bool visible = isActive() != 0;
    int retransform = 0;
    UT_Matrix4 xform = identity();

    if (isSceneRequest(node)) {
        // Already in the scene. If the workbench holds the empty detail nothing is left to do but
        // the toggles; otherwise a stale model is replaced first.
        if (!myShownObject) {
            DM_Workbench *wb = getWorkbench();
            if (wb && wb->getSceneDetail() == &emptyDetail()) {
                enableTemplateToggles();
                return;
            }
            refreshModel(nullptr);
            refreshSeeAll();
            enableTemplateToggles();
            return;
        }
        // Back to the scene.
        myShownObject = nullptr;
        // Cleared before the view is restored and the model refreshed: refreshModel takes a null
        // shown object to mean that no model geometry is wanted.
        myShownSop = nullptr;
        myShownNetwork = nullptr;
        // The memory is chosen by the old mode and saved before the state is popped; after
        // pushViewState the same state object would be saving a different view.
        saveMemoryInto(oldMode == JEDI_MODE_SCENE ? mySceneMemory : myModelMemory);
        if (DM_ViewData *vd = getViewData())
            vd->popState();
        myViewMode = JEDI_MODE_SCENE;
        pushViewState();
        restoreMemoryOrReset(mySceneMemory);
        // While shown, the record may have listened to a chosen operator; back in the scene the
        // object is drawn from its display operator, so that is the one to follow.
        moveShownInterest(oldObject, displayChildOf(oldObject));
        if (oldMode == JEDI_MODE_MODEL) {
            // Only the plain model mode needs the rest of this branch, since it alone used the
            // object's space. Coming from the world view of a model, coordinates are the world's
            // already and redrawing the one object is enough.
            if (DM_Workbench *wb = getWorkbench())
                wb->setWorldSpace(1);
            if (oldObject) {
                OP_Context ctx(getTime());
                // The memory restored the scene's view: nothing moves.
                if (!mySceneMemory)
                    transformView(toFloat(oldObject->getWorldTransform(ctx)));
            }
            if (visible)
                relightAllRecords();
        } else if (JEDI_ObjectHandler *r = findRecord(oldObject)) {
            markDirty(r);
        }
        // Brings the toggle in line for requests that did not come from it.
        setModelModeValue(0);
        myPath.setValue("/obj");
        if (visible)
            refreshModel(nullptr);
        refreshSeeAll();
        enableTemplateToggles();
        return;
    }

    // A model request.
    OBJ_Node *object = asObject(node);
    // Three kinds of request meet here: the object itself leaves both null, a network inside it
    // becomes the network to choose from, and a plain operator becomes the one to keep.
    OP_Node *network = nullptr;
    OP_Node *kept = nullptr;
    if (!object) {
        object = containingObject(node);
        if (dynamic_cast<OP_Network *>(node))
            network = node;
        else
            kept = node; // an operator itself: keep showing it
    }
    if (!object)
        return;
    if (sop) {
        // An operator passed along is honoured only if it belongs to what is shown. For a network
        // it has to be that network or a direct child; for an object any depth will do, as long as
        // no nested object lies between.
        const bool inside =
            network ? liesIn(sop, network)
                    : (sop->getParent() == object ||
                       containingObject(sop) == object);
        if (inside)
            kept = sop;
    }
    myShownObject = object;
    myShownNetwork = network;
    // Naming an operator implies showing it, so the mode changes to keep. In display or current
    // mode the next pass would choose another operator in its place.
    if (kept && mySopMode.getInt() != JEDI_SOP_KEEP) {
        mySopMode.setValue(JEDI_SOP_KEEP);
        mySopMode.changed(this, 1);
    }
    myShownSop = chooseSop(object, mySopMode.getInt(),
                           mySopMode.getInt() == JEDI_SOP_KEEP ? kept : nullptr);

    if (oldMode == JEDI_MODE_SCENE) {
        // Saved while the scene's view is still in the viewports; pop, new mode, push and restore
        // have to follow in that order for the view state to start on the model's memory.
        saveMemoryInto(mySceneMemory);
        if (DM_ViewData *vd = getViewData())
            vd->popState();
        myViewMode = myWorldView.getInt() ? JEDI_MODE_MODEL_WORLD : JEDI_MODE_MODEL;
        pushViewState();
        restoreMemoryOrReset(myModelMemory);
        if (myViewMode == JEDI_MODE_MODEL) {
            if (DM_Workbench *wb = getWorkbench())
                wb->setWorldSpace(0);
            if (visible)
                dirtyAllRecords();
            // The memory restored the model's view: nothing moves.
            if (!myModelMemory) {
                // With no model memory the view is carried into the object's space instead. For an
                // object standing at x = 10, a pivot at x = 10 moves to 0 and the picture of the
                // object stays as it was.
                retransform = 1;
                xform = getShownInverseTransform();
            }
        } else if (JEDI_ObjectHandler *r = findRecord(object)) {
            // In the world view the other objects stay as they are; this object's record has to
            // stop drawing it, as the workbench now shows its geometry.
            markDirty(r);
        }
        setModelModeValue(1);
        refreshSeeAll();
    } else if (oldObject != object) {
        // The object left behind is drawn from its display operator again, so its record goes back
        // to listening to that one.
        if (oldObject)
            moveShownInterest(oldObject, displayChildOf(oldObject));
        if (myViewMode == JEDI_MODE_MODEL_WORLD) {
            if (JEDI_ObjectHandler *r = findRecord(oldObject))
                markDirty(r);
        } else if (oldObject) {
            // From the old object's space to the world, then into the new object's. With the old
            // one at x = 10 and the new one at x = 4, a pivot at 0 goes to 10 and then to 6, which
            // is the same place in the world.
            OP_Context ctx(getTime());
            xform = toFloat(oldObject->getWorldTransform(ctx));
            xform *= getShownInverseTransform();
            retransform = 1;
        }
        if (visible)
            if (DM_Workbench *wb = getWorkbench())
                wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
    }
    // Done when the object, the network or the scene was left. The view moves before the model is
    // refreshed, so the redraw finds geometry and view in the same space.
    if (oldObject != object || oldNetwork != network || oldMode == JEDI_MODE_SCENE) {
        if (retransform)
            transformView(xform);
        moveShownInterest(object, myShownSop);
        UT_String path;
        object->getFullPath(path);
        myPath.setValue(path.buffer() ? path.buffer() : "");
        if (visible)
            refreshModel(nullptr);
    } else {
        // Same object and network, so at most the operator differs: the view and the path stay,
        // while the interest and the geometry follow.
        moveShownInterest(object, myShownSop);
        refreshModel(nullptr);
    }
    enableTemplateToggles();
}

// Value handlers ---------------------------------------------------------------------------------

void JEDI_View::modelModeChanged(UI_Event *)
{
    // There is no model to show without a current object, so the toggle is put back to 0 and the
    // view stays where it is.
    if (myModelMode.getInt() && !getCurrentObject()) {
        myModelMode.setValue(0);
        myModelMode.changed(this, 1);
        return;
    }
    if (myModelMode.getInt()) {
        UT_String path;
        getCurrentObject()->getFullPath(path);
        myPath.setValue(path.buffer() ? path.buffer() : "");
        // The path is set and announced before showNode, which sets the same text again without
        // announcing it.
        myPath.changed(this, 1);
        showNode(getCurrentObject(), nullptr);
    } else {
        myPath.setValue("/obj");
        myPath.changed(this, 1);
        showNode(myNetwork, nullptr);
    }
}

void JEDI_View::sopModeChanged(UI_Event *)
{
    if (!myShownObject)
        return;
    const int mode = mySopMode.getInt();
    // Chosen with the same rules as chooseSop, with one difference: in keep mode the operator on
    // show stays, and only if there is none is the current child taken.
    OP_Node *from = myShownNetwork ? myShownNetwork : myShownObject;
    OP_Node *sop = myShownSop;
    if (mode == JEDI_SOP_DISPLAY)
        sop = displayChildOf(from);
    else if (mode == JEDI_SOP_CURRENT || !myShownSop)
        sop = currentChildOf(from);
    if (sop != myShownSop) {
        myShownSop = sop;
        moveShownInterest(myShownObject, sop);
        refreshModel(nullptr);
    }
}

void JEDI_View::worldViewChanged(UI_Event *)
{
    // With no model on show the toggle has nothing to act on now; its value is read when showNode
    // next enters a model.
    if (!myShownObject) {
        myViewMode = JEDI_MODE_SCENE;
        return;
    }
    const int on = myWorldView.getInt() ? 1 : 0;
    // Compares the wanted state with the mode in use, so a repeated announcement of the same value
    // does not transform the view twice.
    if (on == (myViewMode == JEDI_MODE_MODEL_WORLD))
        return;
    myViewMode = on ? JEDI_MODE_MODEL_WORLD : JEDI_MODE_MODEL;
    if (DM_Workbench *wb = getWorkbench())
        wb->setWorldSpace(on);
    if (on) {
        // The view goes from the object's space to the world's, so the model does not jump on
        // screen. The other branch uses the inverse, and there the surrounding objects lose their
        // geometry because the plain model mode does not draw them.
        transformView(getShownWorldTransform());
        relightAllRecords();
    } else {
        dirtyAllRecords();
        transformView(getShownInverseTransform());
    }
    requestUpdate();
    refreshModel(nullptr);
}

// The scene -------------------------------------------------------------------------------------

void JEDI_View::refreshModel(void *origin)
{
    DM_Workbench *wb = getWorkbench();
    if (!wb)
        return;
    GU_Detail *shown = nullptr;
    // The object alone is not enough: after its operator was deleted myShownSop is null, and the
    // empty detail is shown until a pass has chosen another.
    if (myShownObject && myShownSop)
        shown = cookedGeometry(myShownSop, getTime());
    // The last argument is 0 when the workbench itself was the origin of the change, as passed on
    // by sopEvent with type 18, and 1 otherwise.
    wb->setSceneDetail(shown ? shown : &emptyDetail(), origin != wb ? 1 : 0);
    // The selection works on the shown operator's geometry, none in scene
    // mode.
    if (DM_Selection *sel = wb->getSelection())
        sel->setDetail(shown);
    // In the object's own space the geometry needs no transform; in the world view it is placed
    // where the object stands.
    wb->setSceneTransform(shown && myWorldView.getInt() ? getShownWorldTransform()
                                                        : identity());
    if (myViewMode == JEDI_MODE_SCENE || shown) {
        // The empty mark makes the reset happen once, when a model first turns out to have no
        // geometry. Further refreshes leave alone whatever view the user has set since; geometry
        // or a return to the scene clears the mark.
        wb->setEmptyModel(0);
    } else if (!wb->isEmptyModel()) {
        resetView();
        wb->setEmptyModel(1);
    }
    wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

void JEDI_View::selectionChanged(UI_Event *event)
{
    SOP_Node *sop = dynamic_cast<SOP_Node *>(myShownSop);
    if (!sop)
        return;
    DM_Selection *sel = event ? dynamic_cast<DM_Selection *>(event->value) : nullptr;
    const int data = event ? event->data : DM_SELECTION_EVENT_NONE;
    // Without a selection event that carries something, this is null and the call below replaces
    // the operator's selection with nothing.
    const GU_Selection *given =
        sel && data != DM_SELECTION_EVENT_NONE ? sel->current() : nullptr;
    // Adding needs a selection to add, an event that asks for it and an operator that takes more
    // than one; otherwise the new selection replaces the old.
    const int add = given && data == DM_SELECTION_EVENT_ADD && !sop->isSingleSelection();
    if (!sop->selectPrimitives(add ? SOP_SELECT_ADD : SOP_SELECT_REPLACE,
                               getWorkbench(), add, given))
        return;
    // The shown geometry's drawing is rebuilt with the new highlight.
    if (DM_Workbench *wb = getWorkbench()) {
        wb->invalidateDetailLook();
        wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
    }
}

void JEDI_View::highlightChanged(UI_Event *)
{
    // Sent as type 26, which sopEvent answers with a redraw alone: no record is marked and nothing
    // is cooked.
    if (myShownSop)
        myShownSop->opChanged(26, 0);
}

void JEDI_View::transformView(const UT_Matrix4 &m)
{
    UT_Matrix4 inv;
    // A transform that cannot be inverted, such as an object scaled to 0 along an axis, leaves the
    // views as they were.
    if (m.invert(inv) != 0)
        return;
    for (int i = 0; i < viewportCount(); i++) {
        DM_Viewport *vp = viewportAt(i);
        if (!vp)
            continue;
        GR_ViewState &vs = vp->getViewState();
        // Brings the view transform up to date with the block before it is read; a pending change
        // would otherwise be lost when the block is rewritten from it.
        vs.updateView();
        // The inverse goes first: a point x now has the coordinates x·m, and x·m·inv·view equals
        // x·view, so it lands on the same spot. The pivot is a point too and is therefore carried
        // by m itself.
        UT_Matrix4 view = inv;
        view *= vs.viewTransform();
        const UT_Vector3 pivot = vs.block().p * m;
        setViewFromMatrix(vs, view, pivot);
        vp->requestViewRedraw(1, 1);
    }
}

// Records ---------------------------------------------------------------------------------------

OH_SubHandler *JEDI_View::newHandler() { return new JEDI_ObjectHandler(); }

void JEDI_View::markDirty(JEDI_ObjectHandler *record)
{
    // Accepts null so that the result of a lookup or a cast can be passed straight in.
    if (!record)
        return;
    record->dirty = 1;
    requestUpdate();
}

void JEDI_View::dirtyAllRecords()
{
    for (int i = 0; i < getActiveCount(); i++)
        if (JEDI_ObjectHandler *r = recordAt(i)) {
            // The geometry is taken away at once rather than in the next pass, so a redraw in
            // between does not show objects in a space the view has left.
            if (r->detail())
                r->detail()->setDetail(nullptr);
            r->dirty = 1;
        }
    requestUpdate();
}

void JEDI_View::relightAllRecords()
{
    for (int i = 0; i < getActiveCount(); i++)
        if (JEDI_ObjectHandler *r = recordAt(i)) {
            // This text differs from the object's light mask, so updateHandler's comparison fails
            // and the light list is built again there. The geometry stays in place, unlike in
            // dirtyAllRecords.
            r->lightMask = JEDI_UNSET_LIGHTMASK;
            r->dirty = 1;
        }
    requestUpdate();
}

void JEDI_View::setSopInterest(JEDI_ObjectHandler *record, OP_Node *sop)
{
    // Nothing to do for the same operator, which updateHandler passes in on most passes; it also
    // keeps the interest from being added twice. A null operator just releases the old one.
    if (!record || record->sop == sop)
        return;
    if (record->sop)
        record->sop->getInterests().removeInterest(this, &JEDI_View::sopEvent);
    record->sop = sop;
    if (sop)
        sop->getInterests().addInterest(this, &JEDI_View::sopEvent);
}

void JEDI_View::setMaterialInterest(JEDI_ObjectHandler *record, OP_Node *material)
{
    if (!record || record->material == material)
        return;
    // One interest per node serves the records that share a material, so it is removed only when
    // this record was the last to use it. Otherwise the others would miss the material's changes.
    if (record->material) {
        // Another record may still use the node.
        bool shared = false;
        for (int i = 0; i < getActiveCount() && !shared; i++) {
            JEDI_ObjectHandler *r = recordAt(i);
            shared = r && r != record && r->material == record->material;
        }
        if (!shared)
            record->material->getInterests().removeInterest(
                this, &JEDI_View::materialEvent);
    }
    // Recorded before the interest is added, and added only if the view does not listen already,
    // which is the case when another record uses the same material.
    record->material = material;
    if (material &&
        !material->getInterests().hasInterest(this, &JEDI_View::materialEvent))
        material->getInterests().addInterest(this, &JEDI_View::materialEvent);
}

OH_SubHandler *JEDI_View::addHandler(OP_Node *node)
{
    OH_SubHandler *base = OP3D_View::addHandler(node);
    JEDI_ObjectHandler *r = dynamic_cast<JEDI_ObjectHandler *>(base);
    OBJ_Node *object = asObject(node);
    // A record for something other than an object is returned as the base made it, without flags
    // or lights.
    if (!r || !object)
        return base;
    r->setFlag(JEDI_REC_PICKED, node->getPicked());
    r->setFlag(JEDI_REC_DISPLAYED, node->getDisplay());
    r->flags |= JEDI_REC_INITIAL;
    // An object's geometry is drawn without the selection its operator
    // keeps: only the shown operator's geometry shows it.
    if (UI3D_Detail *d = r->detail()) {
        d->setKeepSelection(0);
        d->setDetailFlag(UI3D_DETAIL_SHOW_AXES, object->getOriginDisplay());
    }
    // Differs from the generations the cache works with, so the camera's mask is matched against
    // this object's name in its first pass that needs it.
    r->maskGeneration = -1;
    r->lightMask = JEDI_UNSET_LIGHTMASK;
    if (object->usesLights()) {
        // The presence of the list marks a lit object: rebuildLights and lightAdded pass over
        // records without one.
        r->lightIds.reset(new std::vector<RE_Light *>());
        rebuildLights(r);
    }
    return base;
}

void JEDI_View::removeHandler(OH_SubHandler *record)
{
    JEDI_ObjectHandler *r = dynamic_cast<JEDI_ObjectHandler *>(record);
    if (r) {
        r->lightIds.reset();
        // The scene is shown while the record still exists, since showNode looks it up to move its
        // interest and may mark it dirty; the mark is cleared as the record is about to go.
        if (r->node && r->node == myShownObject) {
            showNode(myNetwork, nullptr);
            r->dirty = 0;
        }
        // After showing the scene, which moves the record's interest.
        setSopInterest(r, nullptr);
        setMaterialInterest(r, nullptr);
    }
    // Comes last, because the base drops the record.
    OP3D_View::removeHandler(record);
}

void JEDI_View::handlerTimeChanged(UI_Event *event, OH_SubHandler *record)
{
    JEDI_ObjectHandler *r = dynamic_cast<JEDI_ObjectHandler *>(record);
    OBJ_Node *object = r ? asObject(r->node) : nullptr;
    if (!r || !object)
        return;
    // In the scene a hidden object need not follow the time, with two exceptions: a light still
    // shines on others, and a camera that an open viewport looks through moves that view. While a
    // model is shown nothing is skipped here.
    if (!r->isDisplayed() && !myShownObject) {
        bool counts = (object->getObjectType() & OBJ_MASK_LIGHT) != 0;
        for (int i = viewportCount() - 1; i >= 0 && !counts; i--) {
            DM_Viewport *vp = viewportAt(i);
            counts = vp && vp->isOpen() && cameraOfViewport(vp) == object;
        }
        if (!counts)
            return;
    }
    if (r->sop && r->sop->flags().timeDependent) {
        r->dirty = 1;
        if (r->isPicked())
            mySelectionChange = JEDI_SEL_PICKED_CHANGED;
    }
    if (r->material && r->material->flags().timeDependent)
        r->dirty = 1;
    // Asked of the geometry drawn last: a material's time dependence is
    // known once it has been filled for a draw.
    UI3D_Detail *d = r->detail();
    // No geometry, as for an object that has not been drawn yet, counts as nothing moving.
    GU_Detail *gdp = d ? d->getDetail() : nullptr;
    r->namedMaterialsMove = gdp && namedMaterialsMove(gdp);
    if (r->namedMaterialsMove)
        r->dirty = 1;
    OP3D_View::handlerTimeChanged(event, record);
}

// Lights ------------------------------------------------------------------------------------

void JEDI_View::rebuildLights(JEDI_ObjectHandler *record)
{
    if (!record || !record->lightIds)
        return;
    // Counted past the test above, so calls for records without a light list do not add to it.
    myLightRebuilds++;
    std::vector<RE_Light *> &ids = *record->lightIds;
    ids.clear();
    OBJ_Node *object = asObject(record->node);
    // With the lighting override on, the list stays empty and is still handed to the drawable,
    // which drops the lights it had.
    if (!myLightingOverride && object)
        for (OBJ_Node *light : myLights)
            if (object->isLitBy(light, getTime()))
                if (auto *amb = dynamic_cast<OBJ_Ambient *>(light))
                    if (RE_Light *l = amb->getRenderLight())
                        ids.push_back(l);
    if (record->detail())
        record->detail()->setLights(ids);
}

void JEDI_View::lightAdded(OBJ_Node *light, int added)
{
    auto it = std::find(myLights.begin(), myLights.end(), light);
    // Acts only on a real change: adding a known light or removing an unknown one returns before
    // the costly part, the rebuild of every lit record.
    if (added && it == myLights.end())
        myLights.push_back(light);
    else if (!added && it != myLights.end())
        myLights.erase(it);
    else
        return;
    for (int i = 0; i < getActiveCount(); i++)
        if (JEDI_ObjectHandler *r = recordAt(i))
            if (r->lightIds)
                rebuildLights(r);
}

void JEDI_View::setLightingOverride(int on)
{
    // The lists are not touched here; relightAllRecords makes the next pass rebuild them, and
    // rebuildLights reads the new setting then.
    myLightingOverride = on ? 1 : 0;
    relightAllRecords();
}

// The update pass -------------------------------------------------------------------------------

void JEDI_View::updateMaskCache()
{
    DM_Workbench *wb = getWorkbench();
    // The mask of the active viewport's camera counts for the records as a whole, whatever the
    // other viewports look through.
    OBJ_Camera *camera = dynamic_cast<OBJ_Camera *>(
        cameraOfViewport(wb ? wb->getActive() : nullptr));
    if (!camera) {
        // The records are dirtied only when a mask was in force before; with no camera the test
        // fails on later passes, and nothing is redone.
        if (!myAllVisible || myMaskCamera) {
            myAllVisible = 1;
            myMaskCamera = nullptr;
            myMaskGeneration = -2;
            setAllHandlersDirty(1);
        }
        return;
    }
    // The serial stands for the mask's state, so an unchanged one saves evaluating and expanding
    // the text on each pass.
    if (camera == myMaskCamera && camera->getVisibleMaskSerial() == myMaskGeneration)
        return;
    myMaskCamera = camera;
    myMaskGeneration = camera->getVisibleMaskSerial();
    // A viewport may look through a light; its view has no mask, so everything is visible.
    if (camera->getObjectType() & OBJ_MASK_LIGHT) {
        myAllVisible = 1;
    } else {
        UT_String mask, expanded;
        camera->evalString(mask, "visiblemask", 0, getTime());
        const char *text = mask.buffer() ? mask.buffer() : "";
        camera->findObjects(text, expanded);
        myMaskPattern = expanded.buffer() ? expanded.buffer() : "";
        // Taken from the text as written, not from its expansion. "*" skips the matching
        // altogether, while a mask that expands to nothing leaves an empty pattern, which
        // JEDImatchMask matches with no name.
        myAllVisible = std::strcmp(text, "*") == 0;
    }
    for (int i = 0; i < getActiveCount(); i++)
        if (JEDI_ObjectHandler *r = recordAt(i))
            r->maskGeneration = -1;
    setAllHandlersDirty(1);
}

void JEDI_View::updateHandlers()
{
    // While updates are locked, the noted selection change and the mask are left for the pass that
    // really runs.
    if (!isUpdateLocked()) {
        mySelectionChange = JEDI_SEL_NONE;
        updateMaskCache();
    }
    OP3D_View::updateHandlers();
}

UT_Matrix4 JEDI_View::templateTransform()
{
    // Templates lie in the shown object's space, so they need its world transform exactly when the
    // model itself is placed in the world.
    return myWorldView.getInt() ? getShownWorldTransform() : identity();
}

int JEDI_View::updateHandler(OH_SubHandler *record)
{
    JEDI_ObjectHandler *r = dynamic_cast<JEDI_ObjectHandler *>(record);
    OBJ_Node *object = r ? asObject(r->node) : nullptr;
    if (!object)
        return 0;
    const float t = getTime();
    OP_Context ctx(t);
    UI3D_Detail *d = r->detail();

    // Done ahead of the drawable and display tests below, so a hidden camera still moves the
    // viewports that look through it.
    if (object->getObjectType() & OBJ_MASK_CAMERA) {
        int index = 0;
        if (myCameraMenu && myCameraMenu->findViewportOfCamera(object, &index))
            myCameraMenu->updateViewsFromCamera(object);
    }
    // An object that is not drawable is skipped: the record is cleaned and
    // keeps the flags and drawing it had.
    if (object->isNotDrawable()) {
        r->flags &= ~uint32_t(JEDI_REC_GEO_CHANGED | JEDI_REC_MATERIAL_CHANGED);
        r->dirty = 0;
        return 0;
    }
    r->setFlag(JEDI_REC_DISPLAYED, object->getDisplay());
    r->setFlag(JEDI_REC_PICKED, object->getPicked());

    // The operator whose geometry is drawn.
    OBJ_Node *geometryObject = object->getInstanceObject();
    // An instance draws the geometry of the object it names; one that names none draws its own.
    if (!geometryObject)
        geometryObject = object;
    OP_Node *sop;
    if (object == myShownObject) {
        const int mode = mySopMode.getInt();
        OP_Node *from = myShownNetwork ? myShownNetwork : object;
        // The shown object follows the operator mode instead of its display operator. Keep mode
        // also checks that the kept operator still lies in this object and falls back to the
        // current child if not.
        if (mode == JEDI_SOP_DISPLAY)
            sop = displayChildOf(from);
        else if (mode == JEDI_SOP_KEEP && myShownSop &&
                 containingObject(myShownSop) == object)
            sop = myShownSop;
        else
            sop = currentChildOf(from);
        // In the scene there is no shown operator, so the choice is recorded only for a model.
        if (myViewMode != JEDI_MODE_SCENE)
            myShownSop = sop;
    } else {
        sop = displayChildOf(geometryObject);
    }
    setSopInterest(r, sop);

    // The shown object is left out because refreshModel hands its geometry to the workbench, and
    // it would be drawn twice. In the plain model mode the condition fails for all records.
    bool drawn = (myViewMode == JEDI_MODE_SCENE ||
                  myViewMode == JEDI_MODE_MODEL_WORLD) &&
                 r->isDisplayed() && object != myShownObject;
    if (drawn && !myAllVisible) {
        // Matched once for each generation of the mask. A record at -1 meets a mask of serial 7,
        // is matched and set to 7; later passes read the flag until the serial moves on.
        if (r->maskGeneration != myMaskGeneration) {
            UT_String name(object->getName().buffer());
            r->setFlag(JEDI_REC_MASK_VISIBLE,
                       JEDImatchMask(name.buffer(), myMaskPattern.c_str()));
            r->maskGeneration = myMaskGeneration;
        }
        drawn = (r->flags & JEDI_REC_MASK_VISIBLE) != 0;
    }
    GU_Detail *gdp = nullptr;
    if (drawn) {
        gdp = shownGeometry(object, t, 1);
        drawn = gdp != nullptr;
    }
    // A transform that the drawable turns down, signalled by 0, sends the object to the branch
    // that hides it.
    if (drawn && d)
        drawn = d->setTransform(toFloat(object->getWorldTransform(ctx))) != 0;

    if (d && drawn) {
        // The object itself is the callback's data, which copyTransform casts back. Without copies
        // the callback is cleared, so an earlier setting does not linger.
        if (object->getNumCopies(t) > 0)
            d->setCopyCallback(object, copyTransform);
        else
            d->setCopyCallback(nullptr, nullptr);
        if (d->setDetail(gdp))
            r->flags |= JEDI_REC_GEO_CHANGED;
        d->setDetailFlag(UI3D_DETAIL_SHOW_AXES, object->getOriginDisplay());
        if (object->getOriginDisplay()) {
            UT_Vector3 pivot;
            object->getRotatePivot(pivot, ctx);
            d->setPivot(pivot);
        }
        if (parmExists(object, "drawpriority")) {
            // The viewports draw their details in the order of this key:
            // a change moves the program's scene stamp, and each viewport
            // sorts again at its next draw.
            const float priority = object->evalFloat("drawpriority", 0, t);
            // Compared first, since moving the stamp makes the viewports sort again.
            if (priority != d->getDepthKey()) {
                d->setDepthKey(priority);
                UI3D_SceneLook::bumpSceneStamp();
            }
        }
        // The object's own shading (0 the viewport's) overrides the
        // viewport's for its drawing alone.
        if (parmExists(object, "shading"))
            d->setShadingOverride(object->evalInt("shading", 0, t));

        // Material.
        OP_Node *material = object->getMaterial(t);
        // A different material and one that moved with time are both marked as changed, but only
        // the first needs its interest moved.
        if (material != r->material) {
            setMaterialInterest(r, material);
            r->flags |= JEDI_REC_MATERIAL_CHANGED;
        } else if (material && isFlagSet(OH_TIME_CHANGED) &&
                   material->flags().timeDependent) {
            r->flags |= JEDI_REC_MATERIAL_CHANGED;
        }
        // Null for no material as well as for a node of another kind; the drawing then has no
        // material source, and the colour further down falls back.
        COP_Node *cop = dynamic_cast<COP_Node *>(material);
        // The material node itself is the detail's material: the drawing
        // asks it for its material as it draws, and for the one of each
        // primitive's material index.
        d->setMaterial(nullptr);
        d->setMaterialSource(cop);
        // The materials the primitives name are asked for at the view's
        // time; drawn from a kept list they would stay at the time the
        // list was made, so one that changes with time drops the list.
        d->setMaterialTime(t);
        if (r->namedMaterialsMove && isFlagSet(OH_TIME_CHANGED))
            d->invalidate();
        if (object->getObjectType() & OBJ_MASK_GEOMETRY) {
            // A new material's textures are bound again on the next draw.
            if (cop && (r->flags & JEDI_REC_MATERIAL_CHANGED) && gdp)
                d->invalidate();
            if (parmExists(object, "lightmask")) {
                UT_String mask;
                object->evalString(mask, "lightmask", 0, t);
                const char *text = mask.buffer() ? mask.buffer() : "";
                // A new record or one passed through relightAllRecords holds the unset text, which
                // brings it here even if the object's mask is empty. With equal text the list is
                // kept.
                if (r->lightMask != text) {
                    rebuildLights(r);
                    r->lightMask = text;
                }
            }
        }

        // Lighting and colour.
        d->setDetailFlag(UI3D_DETAIL_LIT, object->usesLights());
        if (object->getObjectType() & OBJ_MASK_LIGHT) {
            float rgb[3] = {0, 0, 0};
            const float dimmer = object->evalFloat("dimmer", 0, t);
            // A dimmer not above the limit leaves the colour black. Otherwise it scales the
            // colour: (1, 0.5, 0) with a dimmer of 0.5 gives (0.5, 0.25, 0).
            if (dimmer > OBJ_DIMMER_OFF)
                for (int i = 0; i < 3; i++)
                    rgb[i] = object->evalFloat("c", i, t) * dimmer;
            setOwnColour(*d, UT_Color(UT_Color::RGB, rgb[0], rgb[1], rgb[2]));
        } else {
            float cr = 1, cg = 1, cb = 1;
            // The material's colour is used when it gives one; without it the own-colour flag is
            // cleared, so a colour left from an earlier material no longer applies.
            if (cop && cop->getMaterialColor(cr, cg, cb)) {
                setOwnColour(*d, UT_Color(UT_Color::RGB, cr, cg, cb));
            } else {
                d->setDetailFlag(UI3D_DETAIL_OWN_COLOR, 0);
            }
        }
        d->setDetailFlag(UI3D_DETAIL_VISIBLE, 1);
    } else if (d) {
        // An object that is not drawn gives up its geometry as well as its visible bit, so the
        // pick test, which asks for geometry, passes over it too.
        if (d->setDetail(nullptr))
            r->flags |= JEDI_REC_GEO_CHANGED;
        d->setDetailFlag(UI3D_DETAIL_VISIBLE, 0);
    }

    // Templates move with the shown object, so they are placed again when its record is updated,
    // and the model is refreshed with them.
    if (object == myShownObject && !myTemplates.empty()) {
        const UT_Matrix4 m = templateTransform();
        for (JEDI_TemplateEntry &e : myTemplates)
            e.detail->setTransform(m);
        refreshModel(nullptr);
    }
    if (auto *light = dynamic_cast<OBJ_Ambient *>(object)) {
        // The light reads its projection map at the light's own trust.
        OP_NodeTrustScope trust(*light);
        light->updateRenderLight(t);
    }
    r->flags &= ~uint32_t(JEDI_REC_GEO_CHANGED | JEDI_REC_MATERIAL_CHANGED);
    // Cleared at the end, after the steps above have used the change flags; a record returned
    // earlier as not drawable is cleaned in its own branch.
    r->dirty = 0;
    return 1;
}

// Node events -------------------------------------------------------------------------------------

void JEDI_View::opEvent(OP_Node *, int type, intptr_t data)
{
    // Only a cast at this point: the value is a node for the child events and is not used for
    // others.
    OP_Node *child = reinterpret_cast<OP_Node *>(data);
    switch (type) {
    case OH_EVENT_CHILD_DELETED:
        // Covers a model mode left without its object: the view returns to the scene.
        if (myViewMode != JEDI_MODE_SCENE && !myShownObject)
            showNode(myNetwork, nullptr);
        break;
    case 0:
    case OH_EVENT_CHILD_ADDED:
        // A child that already has a record is skipped, so hearing of the same object twice does
        // not make two.
        if (!child || findHandler(child, 0) || !asObject(child))
            break;
        markDirty(dynamic_cast<JEDI_ObjectHandler *>(addHandler(child)));
        // The light joins after its own record exists, so lightAdded's rebuild of the lit records
        // includes that one.
        if (asObject(child)->getObjectType() & OBJ_MASK_LIGHT)
            lightAdded(asObject(child), 1);
        requestUpdate();
        break;
    default:
        break;
    }
}

void JEDI_View::handlerOpEvent(OP_Node *node, int type, intptr_t)
{
    JEDI_ObjectHandler *r = findRecord(node);
    if (!r)
        return;
    switch (type) {
    case 0:
    case OH_EVENT_CHILD_ADDED:
        // A record without an operator gets a chance to find one in the next pass once the object
        // has a child; with an operator its own events are enough.
        if (!r->sop)
            markDirty(r);
        break;
    case OH_EVENT_NODE_DELETED:
    case OH_EVENT_NODE_REMOVED: {
        if (r->isPicked())
            mySelectionChange = JEDI_SEL_SET_CHANGED;
        // Both are read before removeHandler, which shows the scene and by that clears the shown
        // object and network.
        const bool wasShown = node == myShownObject;
        OP_Node *fallback = myShownNetwork ? myShownNetwork : node;
        setMaterialInterest(r, nullptr);
        setSopInterest(r, nullptr);
        // The light leaves the list, and the lit records are rebuilt without it, before its own
        // record goes.
        if (OBJ_Node *o = asObject(node))
            if (o->getObjectType() & OBJ_MASK_LIGHT)
                lightAdded(o, 0);
        removeHandler(r);
        // For a removed object that was shown through a subnetwork, the request is set back to
        // that network, so visibilityChanged can ask for it again.
        if (type == OH_EVENT_NODE_REMOVED && wasShown && fallback != node)
            myRequested = fallback;
        requestRefresh();
        break;
    }
    case 11:
        if (r->isPicked() && !mySelectionPass)
            mySelectionChange = JEDI_SEL_SET_CHANGED;
        markDirty(r);
        break;
    case 12:
    case 13:
    case 14:
    case 15:
        // Type 12 alone leaves the geometry mark unset; the other three of this group set it, and
        // all four end in a dirty record.
        if (type != 12)
            r->flags |= JEDI_REC_GEO_CHANGED;
        if (r->isPicked() && !mySelectionPass)
            mySelectionChange = JEDI_SEL_PICKED_CHANGED;
        markDirty(r);
        break;
    case 16:
        // The record's flags are copies of the node's. Comparing them lets through real changes of
        // picking or display and ignores other flag changes.
        if ((node->getPicked() != 0) != (r->isPicked() != 0) ||
            (node->getDisplay() != 0) != (r->isDisplayed() != 0)) {
            mySelectionChange = JEDI_SEL_SET_CHANGED;
            markDirty(r);
        }
        // The origin display is a drawing flag of the drawable: copied at
        // once, redrawn without a pass when the object shows.
        if (UI3D_Detail *d = r->detail())
            if (OBJ_Node *o = asObject(node)) {
                const int axes = o->getOriginDisplay() != 0;
                if (axes != ((d->getDetailFlags() & UI3D_DETAIL_SHOW_AXES) != 0)) {
                    d->setDetailFlag(UI3D_DETAIL_SHOW_AXES, axes);
                    if (o->getDisplay())
                        requestRefresh();
                }
            }
        break;
    default:
        break;
    }
}

void JEDI_View::sopEvent(OP_Node *node, void *data, int type, intptr_t eventData)
{
    JEDI_View *view = static_cast<JEDI_View *>(data);
    JEDI_ObjectHandler *r = nullptr;
    // The first record that listens to this operator is taken; r stays null when there is none,
    // and the types below that need one return.
    for (int i = 0; i < view->getActiveCount() && !r; i++) {
        JEDI_ObjectHandler *c = view->recordAt(i);
        if (c && c->sop == node)
            r = c;
    }
    switch (type) {
    case OH_EVENT_NODE_DELETED:
    case OH_EVENT_NODE_REMOVED:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        if (!r)
            return;
        // An operator that went, or one whose display flag was turned off, is released here; the
        // next pass chooses the operator to follow and adds the interest again.
        if (type == OH_EVENT_NODE_DELETED || type == OH_EVENT_NODE_REMOVED ||
            (type == 13 && !node->getDisplay())) {
            if (r->detail())
                r->detail()->setDetail(nullptr);
            view->setSopInterest(r, nullptr);
            // Cleared together with the interest, so the refresh below does not cook a node that
            // is going away and shows the empty detail instead.
            if (node == view->myShownSop)
                view->myShownSop = nullptr;
        }
        if (r->isPicked())
            view->mySelectionChange = JEDI_SEL_PICKED_CHANGED;
        // Reached for each type of this group, released or not, so the next pass finds a new
        // operator or new geometry.
        view->markDirty(r);
        // The shown geometry follows its operator.
        if (node == view->myShownSop || !view->myShownSop)
            view->refreshModel(nullptr);
        break;
    case 16:
        // Showing the current operator: a change of the current operator's
        // own flags leaves the shown geometry as it is.
        if (view->myShownObject && view->mySopMode.getInt() == JEDI_SOP_CURRENT &&
            !node->getCurrent())
            view->markDirty(view->findRecord(view->myShownObject));
        break;
    case 18:
        // The event's data is handed on as the origin, which refreshModel compares with the
        // workbench.
        view->refreshModel(reinterpret_cast<void *>(eventData));
        break;
    case 26:
        if (DM_Workbench *wb = view->getWorkbench())
            wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
        break;
    default:
        break;
    }
}

void JEDI_View::materialEvent(OP_Node *node, void *data, int type, intptr_t)
{
    JEDI_View *view = static_cast<JEDI_View *>(data);
    const bool gone = type == OH_EVENT_NODE_DELETED || type == OH_EVENT_NODE_REMOVED;
    // Other types do not concern the look of a material and would only cost a pass.
    if (!gone && type != 11 && type != 12 && type != 14 && type != 15)
        return;
    for (int i = 0; i < view->getActiveCount(); i++) {
        JEDI_ObjectHandler *r = view->recordAt(i);
        if (!r || r->material != node)
            continue;
        if (gone) {
            if (r->detail()) {
                r->detail()->setMaterial(nullptr);
                r->detail()->setMaterialSource(nullptr);
            }
            // Set directly instead of through setMaterialInterest, which would touch the node's
            // interests while the loop runs; the one shared interest is taken back after it.
            r->material = nullptr;
        } else {
            r->flags |= JEDI_REC_MATERIAL_CHANGED;
        }
        view->markDirty(r);
    }
    if (gone)
        node->getInterests().removeInterest(view, &JEDI_View::materialEvent);
}

void JEDI_View::visibilityChanged(UI_Event *event)
{
    if (isVisible()) {
        // Shown and requested are brought to the same form, null for the scene, so they can be
        // compared. A difference means that a request was not carried out as asked, and it is made
        // again when the view appears.
        OP_Node *shown = myShownNetwork ? myShownNetwork
                                        : static_cast<OP_Node *>(myShownObject);
        OP_Node *asked = isSceneRequest(myRequested) ? nullptr : myRequested;
        if (asked != shown)
            showNode(myRequested, nullptr);
    }
    OP3D_View::visibilityChanged(event);
}

// Templates -----------------------------------------------------------------------------------------

JEDI_TemplateEntry *JEDI_View::addTemplate(OP_Node *sop, int kindB)
{
    // Templates accompany a model, so none is made in the scene; callers have to test for null.
    if (!myShownObject || !sop)
        return nullptr;
    GU_Detail *gdp = cookedGeometry(sop, getTime());
    // Owned here until the entry takes it over below, so it is released if anything in between
    // fails.
    std::unique_ptr<UI3D_Detail> d(newDetailLook());
    d->setTransform(templateTransform());
    d->setDetailFlag(UI3D_DETAIL_KIND_B, kindB);
    d->setDetailFlag(UI3D_DETAIL_KIND_A, sop->getTemplate());
    d->setDetail(gdp);
    myTemplates.push_back(JEDI_TemplateEntry());
    JEDI_TemplateEntry &e = myTemplates.back();
    e.detail = std::move(d);
    e.sop = sop;
    // The viewports get a plain pointer to the drawable while the entry keeps owning it.
    // removeTemplate therefore has to take it out of the viewports before the entry goes.
    for (int i = viewportCount() - 1; i >= 0; i--)
        if (DM_Viewport *vp = viewportAt(i))
            vp->addLook(e.detail.get());
    return &e;
}

void JEDI_View::addTemplates()
{
    if (!myShownObject)
        return;
    // The children of the shown subnetwork, or of the object when none is open: the same level
    // from which the shown operator is chosen.
    OP_Node *from = myShownNetwork ? myShownNetwork : myShownObject;
    int added = 0;
    for (int i = 0; i < from->nChildren(); i++)
        if (OP_Node *c = from->getChild(i))
            if (c->getTemplate() && addTemplate(c, 0))
                added++;
    // One redraw after the loop serves all the added templates.
    if (added)
        if (DM_Workbench *wb = getWorkbench())
            wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

JEDI_TemplateEntry *JEDI_View::findTemplate(const OP_Node *sop)
{
    if (!sop)
        return nullptr;
    for (JEDI_TemplateEntry &e : myTemplates)
        if (e.sop == sop)
            return &e;
    return nullptr;
}

void JEDI_View::removeTemplate(JEDI_TemplateEntry *entry)
{
    if (!entry)
        return;
    for (int i = viewportCount() - 1; i >= 0; i--) {
        DM_Viewport *vp = viewportAt(i);
        if (!vp)
            continue;
        // Backwards, so that removing a child does not shift the ones still to be visited. The
        // child gadget is deleted, the look it wore is not: that belongs to the entry.
        for (int c = vp->getChildCount() - 1; c >= 0; c--) {
            UI_Feel *child = vp->getChild(c);
            if (child && child->getLook() == entry->detail.get()) {
                vp->removeChild(child);
                delete child;
            }
        }
    }
    // Matched by address, not by operator. The entry and its drawable are destroyed here, so the
    // caller's pointer is no longer valid.
    myTemplates.remove_if([entry](const JEDI_TemplateEntry &e) { return &e == entry; });
}

void JEDI_View::removeTemplate(const OP_Node *sop) { removeTemplate(findTemplate(sop)); }

void JEDI_View::updateTemplate(JEDI_TemplateEntry *entry)
{
    if (!entry)
        return;
    // The entry keeps its drawable and place in the viewports; only the transform and the geometry
    // are made again for the present time.
    entry->detail->setTransform(templateTransform());
    entry->detail->setDetail(cookedGeometry(entry->sop, getTime()));
}

void JEDI_View::clearTemplates()
{
    // Taken down before the loop empties the list, so an empty list causes no redraw.
    const bool any = !myTemplates.empty();
    while (!myTemplates.empty())
        removeTemplate(&myTemplates.front());
    if (any)
        if (DM_Workbench *wb = getWorkbench())
            wb->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 1);
}

// Picking ------------------------------------------------------------------------------------------

OBJ_Node *JEDI_View::pickObject(DM_Viewport *vp, float x, float y, UT_Vector3 *hit)
{
    if (!vp)
        return nullptr;
    UT_Vector3 origin, dir;
    if (vp->mapToWorld(x, y, origin, dir) != 0)
        return nullptr;
    // A ray tree the budget refused is said where the user points.
    const DM_ViewErrorScope pickErrors(getWorkbench());
    // The camera of the first viewport is not pickable, whichever viewport the pick comes from.
    OBJ_Node *firstCamera = cameraOfViewport(viewportAt(0));
    OBJ_Node *best = nullptr;
    float bestDistance = 0;
    UT_Vector3 bestHit;
    for (int i = 0; i < getActiveCount(); i++) {
        JEDI_ObjectHandler *r = recordAt(i);
        OBJ_Node *object = r ? asObject(r->node) : nullptr;
        UI3D_Detail *d = r ? r->detail() : nullptr;
        if (!object || !d || !d->getDetail() || !r->isDisplayed() ||
            object == firstCamera)
            continue;
        UT_Matrix4 inv;
        // A flattened object has no inverse to carry the ray into its space, so it cannot be hit.
        if (d->getTransform().invert(inv) != 0)
            continue;
        // The ray in the object's space: two points carried over.
        UT_Vector3 o = origin * inv;
        // Carrying two points and subtracting them removes the translation from the direction. For
        // an object scaled by 2, a direction of (1, 0, 0) becomes (0.5, 0, 0).
        UT_Vector3 e = (origin + dir) * inv;
        UT_Vector3 od = e - o;
        // Accurate hits: a quick hit of a curve or surface is where the ray
        // enters its box, which may lie in front of what the ray meets.
        float distance = 0;
        UT_Vector3 pos;
        if (!d->getDetail()->intersectRay(o, od, 1e17f, 0.01f, &distance, &pos,
                                          nullptr, 1, nullptr, nullptr, 0, UTgetInterrupt()))
            continue;
        // Distances are compared in the world, since the ones measured in each object's space
        // depend on its scale. At equal distances the earlier record wins.
        const UT_Vector3 world = pos * d->getTransform();
        const float along = (world - origin).length();
        if (!best || along < bestDistance) {
            best = object;
            bestDistance = along;
            bestHit = world;
        }
    }
    // The caller's point is written only on a hit and otherwise keeps its value.
    if (best && hit)
        *hit = bestHit;
    return best;
}

// Drops ----------------------------------------------------------------------------------------

OBJ_Node *JEDI_View::objectUnderDrag(DM_Viewport *vp, UI_DragSource *source)
{
    if (!vp || !source)
        return nullptr;
    // The drag point is in window pixels; the pick takes pane pixels.
    int x = source->x, y = source->y;
    // Converts both numbers in place; they are copies, so the source's own position stays in
    // window pixels.
    vp->windowToLocal(x, y);
    return pickObject(vp, float(x), float(y));
}

int JEDI_View::dropAccept(DM_Viewport *vp, UI_DragSource *source, const char *kind)
{
    OBJ_Node *object = objectUnderDrag(vp, source);
    // With nothing under the pointer the answer is 0, the same as for an object that refuses the
    // drop.
    return object ? object->acceptDrop(kind, JEDI_DragData(source)) : 0;
}

int JEDI_View::dropTest(DM_Viewport *vp, UI_DragSource *source)
{
    OBJ_Node *object = objectUnderDrag(vp, source);
    return object ? object->testDrop(JEDI_DragData(source)) : 0;
}

void JEDI_View::dropChoices(DM_Viewport *vp, UI_DragSource *source,
                            std::vector<UI_DropChoice> &choices)
{
    OBJ_Node *object = objectUnderDrag(vp, source);
    // The caller's list is added to, not cleared, so with no object it comes back as it was.
    if (!object)
        return;
    std::vector<std::string> types, labels, data;
    object->getDropChoices(JEDI_DragData(source), types, labels, data);
    for (size_t i = 0; i < types.size(); i++) {
        UI_DropChoice c;
        c.kind = types[i];
        // An object may give fewer labels than types: with types "a" and "b" and the single label
        // "First", the second choice is shown as "b".
        c.label = i < labels.size() ? labels[i] : types[i];
        choices.push_back(c);
    }
}
