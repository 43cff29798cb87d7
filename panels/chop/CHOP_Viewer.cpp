/*
 * Lets a node describe a 3D view and, on request, keep an off-screen panel rendering it. Parameter
 * changes and the play-state callback both lead to applyOffScreen, which weighs the window against
 * the memory budget, then opens, keeps or closes the panel. The bytes booked there are used again
 * by isOffScreen, so the gadget size and the viewer settings follow the same decision. A refusal
 * is kept as text and reported again by later cooks. Helpers at the end find the first viewer in
 * the project and read its cursor setting.
 */
#include "panels/chop/CHOP_Viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chop/CHOP_Objects.h"
#include "chop/CHOP_Parms.h"
#include "input/UT_PlayState.h"
#include "obj/OBJ_Camera.h"
#include "op/OP_RootNetwork.h"
#include "op/OP_ViewerSettings.h"
#include "panels/GAD_Panel.h"
#include "panels/GAD_Project.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "render/RE_Window.h"
#include "ui/UI_Window.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Pattern.h"
#include "util/UT_String.h"

namespace {

PRM_Name theDisplayModeItems[] = {PRM_Name("wire", "Wireframe"),
                                  PRM_Name("hiddenline", "Hidden Line"),
                                  PRM_Name("gouraud", "Shaded"), PRM_Name()};

// Marked as owned at once, because camera entries are built from name buffers that belong to other
// nodes.
void menuItem(PRM_Name &item, const char *token, const char *label)
{
    item = PRM_Name(token, label);
    item.makeOwned();
}

// The most networks the search for a viewer descends through.
constexpr int VIEWER_SEARCH_DEPTH = 64;

// Searches depth first in child order and returns a match before looking inside it. The start node
// is depth 0, so nodes down to depth 64 are examined; the limit bounds the recursion.
OP_Node *findViewer(OP_Node *node, int depth)
{
    if (!node || depth > VIEWER_SEARCH_DEPTH)
        return nullptr;
    if (dynamic_cast<CHOP_Viewer *>(node))
        return node;
    auto *net = dynamic_cast<OP_Network *>(node);
    if (!net)
        return nullptr;
    for (int i = 0; i < net->nChildren(); i++)
        if (OP_Node *found = findViewer(net->getChild(i), depth + 1))
            return found;
    return nullptr;
}

} // namespace

void CHOPbuildViewerCameraMenu(void *owner, PRM_Name *items, int max, int, int)
{
    if (!items || max < 1)
        return;
    // Cameras from the last child to the first while fewer than max - 1
    // are collected; after sorting, the menu keeps what fits.
    std::vector<const char *> cameras;
    if (OP_Network *obj = CHOPgetObjectNetwork(static_cast<OP_Node *>(owner)))
        for (int i = obj->nChildren() - 1;
             i >= 0 && int(cameras.size()) < max - 1; i--) {
            // Children that are not objects give null here and are skipped, as are objects whose
            // type lacks the camera bit.
            auto *o = dynamic_cast<OBJ_Node *>(obj->getChild(i));
            if (o && (o->getObjectType() & OBJ_MASK_CAMERA))
                cameras.push_back(o->getName().buffer());
        }
    // Sorted after collection, so the order of the menu does not depend on the order of the
    // children.
    std::sort(cameras.begin(), cameras.end(),
              [](const char *a, const char *b) { return UTnumericCompare(a, b) < 0; });
    int n = 0;
    if (cameras.empty()) {
        menuItem(items[n++], "", "No cameras exist");
    } else {
        menuItem(items[n++], "", "No Camera");
        if (n < max)
            menuItem(items[n++], "_separator_", "");
        for (const char *name : cameras)
            if (n < max)
                menuItem(items[n++], name, name);
    }
    items[n] = PRM_Name();
}

PRM_Template *CHOPgetViewerTemplates()
{
    static PRM_Name camera("camera", "Camera");
    static PRM_Name switcher("viewerswitcher", "Viewer Switcher");
    static PRM_Name hideCursor("hidecursor", "Hide Cursor over Viewport");
    static PRM_Name displayMode("displaymode", "Display Mode");
    static PRM_Name smooth("smooth", "Smooth Lines");
    static PRM_Name wireWidth("wirewidth", "Line Width");
    static PRM_Name transparency("transparency", "Transparency");
    static PRM_Name backface("backface", "Remove Backfaces");
    static PRM_Name lod("lod", "Level of Detail");
    static PRM_Name scaleNormal("scalenormal", "Scale Normals");
    static PRM_Name camRatio("camratio", "Maintain Camera Ratio");
    static PRM_Name swapBuffers("swapbuffers", "Swap Buffers");
    static PRM_Name frameCache("framecache", "Frame Cache");
    static PRM_Name offScreen("offscreen", "Off Screen");
    static PRM_Name offScreenRes("offscreenres", "Resolution");
    static PRM_Name offScreenAlpha("offscreenalpha", "Alpha");
    // Browsing for a camera starts among the objects.
    static char objRoot[] = "/obj";
    static PRM_ChoiceList cameraMenu(PRM_CHOICELIST_REPLACE, CHOPbuildViewerCameraMenu);
    static PRM_ChoiceList displayMenu(PRM_CHOICELIST_SINGLE, theDisplayModeItems);
    static PRM_Default cameraDefault(0, "camout"),
        normals(0.2f);
    // The 14 rows are those from "hidecursor" to "offscreenalpha"; the second folder has none. The
    // 2 of the Viewer page below counts the camera and the switcher, which makes 16 templates in
    // all.
    static PRM_Default folders[] = {PRM_Default(14, "Display Options"),
                                    PRM_Default(0, "View Controls")};
    static PRM_Default resolution[] = {PRM_Default(256), PRM_Default(256)};
    // The hard lower end keeps the level of detail above 0, while 2 is only where the slider
    // stops.
    static PRM_Range lodRange(PRM_RANGE_HARD, 0.0001f, PRM_RANGE_UI, 2);
    static PRM_Range &normalRange = CHOPtenRange();
    // Only the lower end is hard, so a larger number can still arrive. That is why the code clamps
    // the frame cache again wherever it reads it.
    static PRM_Range cacheRange(PRM_RANGE_HARD, 1, PRM_RANGE_UI,
                                CHOP_VIEWER_MAX_FRAMECACHE);
    static PRM_Template *t = CHOPbuildPanelTemplates(
        {{"Viewer", 2}},
        {PRM_Template(PRM_WORD_STRING, 1, &camera, &cameraDefault, &cameraMenu, nullptr,
                      nullptr, objRoot),
         PRM_Template(PRM_WORD_SWITCHER, 2, &switcher, folders),
         PRM_Template(PRM_WORD_TOGGLE, 1, &hideCursor, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &displayMode, PRMtwoDefaults, &displayMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &smooth, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &wireWidth, PRMoneDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_TOGGLE, 1, &transparency, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &backface, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &lod, PRMoneDefaults, nullptr, &lodRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &scaleNormal, &normals, nullptr,
                      &normalRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &camRatio, PRMoneDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &swapBuffers, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 1, &frameCache, PRMoneDefaults, nullptr, &cacheRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &offScreen, PRMzeroDefaults),
         PRM_Template(PRM_WORD_INT, 2, &offScreenRes, resolution),
         PRM_Template(PRM_WORD_TOGGLE, 1, &offScreenAlpha, PRMoneDefaults)});
    return t;
}

const CH_LocalVariable *CHOPgetViewerVariables() { return CHOPpanelVariables(); }

OP_Node *CHOP_Viewer::myConstructor(OP_Network *parent, const char *name,
                                    OP_OperatorType *type)
{
    return new CHOP_Viewer(parent, name, type);
}

CHOP_Viewer::CHOP_Viewer(OP_Network *parent, const char *name,
                         OP_OperatorType *type)
    : CHOP_Panel(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("camera") : -1;
    // The main window may not exist yet while nodes are being built, so the off-screen state is
    // applied later, from the callback. myWaiting is nonzero while that callback is registered.
    myWaiting = UTgetPlayState()->addCallback(this, playStateChanged) >= 0;
}

CHOP_Viewer::~CHOP_Viewer()
{
    // Removed first, so a play-state change cannot reach a node that is being destroyed. The panel
    // goes next, while the node it was given through setPanelOp still exists.
    UTgetPlayState()->removeCallback(this);
    myWaiting = 0;
    if (myOffScreenPanel) {
        myOffScreenPanel->setOpen(0, -1, -1);
        myOffScreenPanel.reset();
    }
}

void CHOP_Viewer::playStateChanged(void *data)
{
    static_cast<CHOP_Viewer *>(data)->applyOffScreen();
}

void CHOP_Viewer::opChanged(int event, intptr_t data)
{
    CHOP_Panel::opChanged(event, data);
    // Any parameter change leads here, not just the off-screen ones; applyOffScreen can be
    // repeated because it reuses an open panel and rebooks the same bytes.
    if (event == OP_PARM_CHANGED || event == OP_PARM_CHANNELS)
        applyOffScreen();
}

void CHOP_Viewer::applyOffScreen()
{
    // Returning before the callback is removed leaves it registered, so the next play-state change
    // tries again.
    if (myBase < 0 || !REgetMainWindowHandle())
        return;
    // From here on the main window exists and parameter changes are enough to bring the node up to
    // date, so the callback is no longer needed.
    UTgetPlayState()->removeCallback(this);
    myWaiting = 0;
    if (evalInt(myBase + CHOP_VIEWER_OFFSCREEN, 0, 0.0f)) {
        // The window and the snapshots it keeps are weighed against the
        // memory budget before they are made, and again when a change of
        // size or of the snapshots kept asks for more: a synth's 4096 x 4096
        // window keeping 60 snapshots would take gigabytes.
        int w = 1, h = 1, frames = 1;
        const double bytes = offScreenBytes(w, h, frames);
        // The second argument is what this node has already booked, so a resize is weighed with
        // its present window taken into account.
        if (!UT_MemoryBudget::allows(bytes, double(myOffScreenBytes.get()))) {
            char text[160];
            std::snprintf(text, sizeof(text),
                          "Off-screen viewer of %d x %d keeping %d frames refused: ", w, h,
                          frames);
            myOffScreenRefusal = text + UT_MemoryBudget::refusal(bytes);
            std::fprintf(stderr, "%s\n", myOffScreenRefusal.c_str());
            // A refusal also closes a window that was open at an earlier, smaller size, which is
            // why the booking drops to 0 below.
            if (myOffScreenPanel) {
                myOffScreenPanel->setOpen(0, -1, -1);
                myOffScreenPanel.reset();
            }
            myOffScreenBytes.set(0);
            // Raised as a global error and then taken over by the node, because this runs outside
            // a cook.
            UTaddError("Common", UT_ERR_TEXT, myOffScreenRefusal.c_str());
            stealGlobalErrors();
            return;
        }
        myOffScreenRefusal.clear();
        // Booked before the panel is made, so an isOffScreen call made while it opens already sees
        // the new amount.
        myOffScreenBytes.set(int64_t(bytes));
        // An open panel is kept across changes of size or frame count; a new one is made only when
        // there is none.
        if (!myOffScreenPanel) {
            myOffScreenPanel.reset(new GAD_Panel(GAD_PANEL_VIEWER));
            // A panel that does not accept this node is dropped at once, and the next call starts
            // over with a new one.
            if (!myOffScreenPanel->setPanelOp(this))
                myOffScreenPanel.reset();
        }
        if (myOffScreenPanel) {
            myOffScreenPanel->setOpen(1, -1, -1);
            // The panel's open value does not open its window by itself.
            if (UI_Window *w = myOffScreenPanel->getWindow())
                w->setOpen(1);
        }
    } else {
        // Turning the toggle off undoes everything: window, booking and refusal text, so later
        // cooks stop reporting the error.
        if (myOffScreenPanel) {
            myOffScreenPanel->setOpen(0, -1, -1);
            myOffScreenPanel.reset();
        }
        myOffScreenBytes.set(0);
        myOffScreenRefusal.clear();
    }
}

// Fills w, h and frames with the clamped values and returns the cost. The caller must have checked
// that myBase is not negative. The 2 added each way match the size getGadgetInfo gives the gadget,
// so the estimate covers the window really asked for.
double CHOP_Viewer::offScreenBytes(int &w, int &h, int &frames)
{
    getOffScreenResolution(0.0f, w, h);
    frames = std::clamp(evalInt(myBase + CHOP_VIEWER_FRAMECACHE, 0, 0.0f), 1,
                        int(CHOP_VIEWER_MAX_FRAMECACHE));
    return CHOPoffScreenViewerBytes(w + 2, h + 2, frames);
}

// The toggle alone is not enough: the size has to pass the same budget test as in applyOffScreen.
// A refused viewer therefore reports itself as an ordinary one.
int CHOP_Viewer::isOffScreen()
{
    if (myBase < 0 || !evalInt(myBase + CHOP_VIEWER_OFFSCREEN, 0, 0.0f))
        return 0;
    int w = 1, h = 1, frames = 1;
    return UT_MemoryBudget::allows(offScreenBytes(w, h, frames),
                                   double(myOffScreenBytes.get()))
               ? 1
               : 0;
}

// At the default 256 x 256 with one snapshot, the caller passes 258 x 258 and gets 66564 * 16 =
// 1065024 bytes. At 4096 x 4096 with 60 snapshots it is 16793604 * 252, about 4.2 billion, which
// overflows a 32-bit int; hence the doubles. Negative sizes or counts are taken as 0.
double CHOPoffScreenViewerBytes(int w, int h, int frames)
{
    // Front and back colour of 4 bytes, depth and stencil of 4, and each
    // kept snapshot a texture of 4.
    return double(std::max(w, 0)) * double(std::max(h, 0)) *
           (12.0 + 4.0 * std::max(frames, 0));
}

// Returns 0 without parameters, 1 for an ordinary viewer and 2 for an off-screen one. A null out
// is allowed and asks for that answer alone. The values are read at time 0.
int CHOP_Viewer::fillViewerSettings(OP_ViewerSettings *out)
{
    if (myBase < 0)
        return 0;
    // Evaluated once, so the field written to out and the return value cannot disagree.
    const int offScreen = isOffScreen();
    if (out) {
        UT_String camera;
        evalString(camera, myBase + CHOP_VIEWER_CAMERA, 0, 0.0f, 1);
        out->cameraName = camera.buffer() ? camera.buffer() : "";
        out->hideCursor = evalInt(myBase + CHOP_VIEWER_HIDECURSOR, 0, 0.0f);
        out->displayMode = evalInt(myBase + CHOP_VIEWER_DISPLAYMODE, 0, 0.0f);
        out->smoothLines = evalInt(myBase + CHOP_VIEWER_SMOOTH, 0, 0.0f);
        out->lineWidth = evalFloat(myBase + CHOP_VIEWER_WIREWIDTH, 0, 0.0f);
        out->useTransparency = evalInt(myBase + CHOP_VIEWER_TRANSPARENCY, 0, 0.0f);
        out->removeBackfaces = evalInt(myBase + CHOP_VIEWER_BACKFACE, 0, 0.0f);
        out->levelOfDetail = evalFloat(myBase + CHOP_VIEWER_LOD, 0, 0.0f);
        out->scaleNormals = evalFloat(myBase + CHOP_VIEWER_SCALENORMAL, 0, 0.0f);
        out->swapBuffers = evalInt(myBase + CHOP_VIEWER_SWAPBUFFERS, 0, 0.0f);
        // A synth's value is held to the snapshots a view may keep.
        out->frameCache = std::clamp(evalInt(myBase + CHOP_VIEWER_FRAMECACHE, 0, 0.0f),
                                     1, int(CHOP_VIEWER_MAX_FRAMECACHE));
        out->offScreen = offScreen;
        out->alpha = evalInt(myBase + CHOP_VIEWER_OFFSCREENALPHA, 0, 0.0f);
    }
    return offScreen ? 2 : 1;
}

int CHOP_Viewer::cookMyChop(OP_Context &)
{
    setOutputChannels({}, {}, false, CHOPgetFrameRate(*this));
    // applyOffScreen runs outside the cook, so its refusal is added again here and stays on the
    // node until the size fits or the toggle is turned off.
    if (!myOffScreenRefusal.empty())
        UTaddError("Common", UT_ERR_TEXT, myOffScreenRefusal.c_str());
    stealGlobalErrors();
    return severity();
}

// Looks up a direct child of the object network by name. Null means no network, no name or no such
// child; the node found need not be a camera, so the caller casts it. myBase must be valid.
OP_Node *CHOP_Viewer::findCamera()
{
    UT_String name;
    evalString(name, myBase + CHOP_VIEWER_CAMERA, 0, 0.0f, 1);
    OP_Network *obj = CHOPgetObjectNetwork(this);
    if (!obj || !name.buffer() || !*name.buffer())
        return nullptr;
    return obj->findChild(name.buffer());
}

// Both sizes end up between 1 and CHOP_VIEWER_MAX_RESOLUTION, and are 1 x 1 without parameters, so
// callers never see a zero or negative size.
void CHOP_Viewer::getOffScreenResolution(float time, int &w, int &h)
{
    w = h = 1;
    if (myBase < 0)
        return;
    w = std::clamp(evalInt(myBase + CHOP_VIEWER_OFFSCREENRES, 0, time), 1,
                   int(CHOP_VIEWER_MAX_RESOLUTION));
    h = std::clamp(evalInt(myBase + CHOP_VIEWER_OFFSCREENRES, 1, time), 1,
                   int(CHOP_VIEWER_MAX_RESOLUTION));
}

int CHOP_Viewer::getGadgetInfo(CHOP_GadgetInfo *info, float time)
{
    if (!CHOP_Panel::getGadgetInfo(info, time) || myBase < 0)
        return 0;
    auto *d = static_cast<GAD_Description *>(info);
    d->type = GAD_TYPE_VIEWER;
    d->gadgetsPerRow = 1;
    d->layoutMode = GAD_LAYOUT_STACKED;
    if (evalInt(myBase + CHOP_VIEWER_CAMRATIO, 0, 0.0f)) {
        // Only camera objects answer a resolution; a width of 0 or less
        // never divides.
        if (auto *cam = dynamic_cast<OBJ_Camera *>(findCamera())) {
            // A camera of 1280 x 720 gives a gadget 400 wide a height of 400 * 720 / 1280 = 225.
            // The width is kept and the height follows.
            const int rx = cam->getResX(time), ry = cam->getResY(time);
            if (rx > 0 && ry >= 0)
                d->height = d->width * float(ry) / float(rx);
        }
    }
    // Comes after the camera ratio so that it overrides it: an off-screen viewer of 256 x 256 is
    // 258 x 258 whatever the camera says.
    if (isOffScreen()) {
        int w = 1, h = 1;
        getOffScreenResolution(time, w, h);
        d->width = float(w + 2);
        d->height = float(h + 2);
    }
    return 1;
}

int CHOP_Viewer::getParmClass(int parmIndex)
{
    const int row = parmIndex - myBase;
    // The switcher only changes which folder is shown, so it rebuilds nothing; the other rows of
    // the table do.
    if (myBase >= 0 && row >= 0 && row < CHOP_VIEWER_PARM_COUNT)
        return row == CHOP_VIEWER_SWITCHER ? CHOP_PANEL_NOTHING : CHOP_PANEL_REBUILD;
    return CHOP_Panel::getParmClass(parmIndex);
}

int CHOP_Viewer::formatChannelValue(UT_String &out, float, int)
{
    out = "viewer";
    return 1;
}

// Starts at the root's child named "ch". A missing child arrives in findViewer as null and comes
// back as null.
OP_Node *GADfirstViewerChop()
{
    OP_RootNetwork *root = GADproject();
    return root ? findViewer(root->findChild("ch"), 0) : nullptr;
}

// Gives -1 when there is no node or it fills in no settings, which keeps that case apart from a
// real 0 for a visible cursor.
int GADviewerHideCursor(OP_Node *node)
{
    OP_ViewerSettings settings;
    if (!node || !node->fillViewerSettings(&settings))
        return -1;
    return settings.hideCursor;
}
