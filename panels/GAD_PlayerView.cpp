#include "panels/GAD_PlayerView.h"

#include "ch/CH_Manager.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_ViewState.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_ViewerSettings.h"
#include "panels/GAD_Snapshot.h"
#include "render/RE_OGLRender.h"
#include "render/RE_ViewportTextures.h"
#include "render/RE_Window.h"
#include "si/SI_Look.h"
#include "ui/UI_Feel.h"
#include "util/UT_CallbackList.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"
#include "chop/JEDI_PickEvent.h"
#include "viewer/DM_DisplayOption.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_ViewData.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"
#include "viewer/JEDI_View.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct PlayerViews {
    std::vector<GAD_PlayerView *> views;
    float levelOfDetail = 1.0f;
};

PlayerViews &playerViews()
{
    // Never destroyed: views made by panels kept to the end of the
    // program still leave the list on their way out.
    static PlayerViews *theViews = new PlayerViews;
    return *theViews;
}

// The smallest level of detail and normal scale a view draws with.
const float theLeastDetail = 0.001f;
// The widest wire a view draws, in pixels.
const float theWidestWire = 1000.0f;

// With KELVO_PICK_LOG set, every pick event of the views whose buttons
// differ from the last event's and hold one pressed is resolved and
// written to standard error, so that a user or a test sees what a click
// hits: "pick: frame F at X Y inside I hit H OBJECT position X Y Z ray
// X Y Z X Y Z" (OBJECT "-" when nothing was hit; the ray from the pick
// point on the near plane through the second point).
struct PickLog {
    int handle = -1;
    int buttons = 0;
};

void logPick(void *data, void *event)
{
    PickLog *log = static_cast<PickLog *>(data);
    JEDI_PickEvent *ev = static_cast<JEDI_PickEvent *>(event);
    if (!log || !ev)
        return;
    const int buttons = ev->leftButton | ev->middleButton << 1 | ev->rightButton << 2;
    const int pressed = buttons != log->buttons && buttons != 0;
    log->buttons = buttons;
    if (!pressed)
        return;
    ev->resolve();
    UT_String path;
    if (ev->hitObject)
        ev->hitObject->getFullPath(path);
    const CH_Manager *ch = CHgetManager();
    const double frame =
        ch ? double(ch->getEvaluateTime()) * double(ch->getFramesPerSecond()) + 1.0 : 0.0;
    std::fprintf(stderr,
                 "pick: frame %.3f at %d %d inside %d hit %d %s position %.6f %.6f %.6f "
                 "ray %.6f %.6f %.6f %.6f %.6f %.6f\n",
                 frame, ev->x, ev->y, ev->inside, ev->hitState,
                 ev->hitObject && path.buffer() ? path.buffer() : "-",
                 double(ev->hitPosition[0]), double(ev->hitPosition[1]),
                 double(ev->hitPosition[2]), double(ev->pickPoint[0]),
                 double(ev->pickPoint[1]), double(ev->pickPoint[2]),
                 double(ev->rayPoint[0]), double(ev->rayPoint[1]), double(ev->rayPoint[2]));
    std::fflush(stderr);
}

void startPickLog()
{
    static PickLog *theLog = nullptr;
    const char *on = UTgetEnv("KELVO_PICK_LOG");
    if (theLog || !on || !*on)
        return;
    // Kept to the end of the program, as the listener list is.
    theLog = new PickLog;
    UTgetCallbackList()->add(&theLog->handle, theLog, logPick);
}

} // namespace

const std::vector<GAD_PlayerView *> &GADplayerViews()
{
    return playerViews().views;
}

float GAD_PlayerView::getLevelOfDetailFactor()
{
    return playerViews().levelOfDetail;
}

GAD_PlayerView::GAD_PlayerView(OP_Node *chop, int viewerHint)
    : myChop(chop), myChopId(chop ? chop->getUniqueId() : -1), myViewerHint(viewerHint)
{
    const float black[3] = {0, 0, 0};
    myBgColor.setValues(black, 3);
    playerViews().views.push_back(this);
    startPickLog();
}

GAD_PlayerView::~GAD_PlayerView()
{
    // The view's pictures go with it.
    if (myChop)
        RE_ViewportTextures::getInstance()->forgetViewer(myChop);
    myView.reset();
    myCapture.reset();
    myScaled.reset();
    std::vector<GAD_PlayerView *> &views = playerViews().views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
}

OP_Node *GAD_PlayerView::getChop() const
{
    // Only the address is compared: a deleted operator may be freed.
    if (!myChop || OP_Node::lookupNode(myChopId) != myChop)
        return nullptr;
    return myChop;
}

void GAD_PlayerView::makeView(int mode, int alpha)
{
    if (myView && (mode != myViewMode || alpha != myViewAlpha)) {
        myGadgets.clear();
        myView.reset();
    }
    myViewMode = mode;
    myViewAlpha = alpha;
    if (myView)
        return;
    OP_Network *objects = JEDI_View::getObjectNetwork();
    myWindowInfo.reset(new RE_WindowInfo());
    myWindowInfo->framed = 0;
    myWindowInfo->sizable = 0;
    myWindowInfo->offScreen = mode && !myInOwnWindow;
    myWindowInfo->alpha = alpha;
    // The gadgets the view makes take the background colour value.
    SIbeginBGHack(&myBgColor, mode);
    myView.reset(new JEDI_View(objects, "gadview", "Gadget Viewer", nullptr, 0,
                               0, 0, 0, 0, 0, "Gad015/GAD_PlayerViewExtra.ui",
                               nullptr, 1, 1, 0, 0, 1, myWindowInfo.get()));
    SIendBGHack();
    // The looks made under the hack belong to the view's gadgets, which
    // delete them: the factory's list of them is let go.
    SIclearBGHackLooks();
    // The view's records follow the objects while its gadgets are open:
    // the view's open value (set as the panel opens and closes it) makes
    // its handler test again whether it is shown; a closed panel's view
    // keeps the work for when it is shown again.
    if (DM_ViewData *data = myView->getViewData())
        myView->setVisibleValue(data->getOpenValue());
    // Its pick events name the viewer operator (by its identifier and as
    // a node), so that channel operators listening to one viewer hear this
    // view's clicks.
    OP_Node *chop = getChop();
    myView->assignViewerId(chop ? chop->getUniqueId() : 0);
    myView->setViewerNode(chop);
    myView->setFollowTime(1);
    // Keys typed over the view reach its key handling (its tools, memory
    // keys and state menu key).
    if (UI_Feel *feel = myView->getPaneFeel())
        feel->setKeyValue(&myView->eventValue());
    myViewsMade++;
    if (UI_Feel *extra = myView->getExtraGadget())
        myGadgets.push_back(extra);
}

UI_Feel *GAD_PlayerView::getFeel()
{
    makeView(myViewMode, myViewAlpha);
    return myView ? myView->getPaneFeel() : nullptr;
}

void GAD_PlayerView::setBackground(const UT_Color &colour)
{
    if (!myView)
        return;
    float rgb[3] = {0, 0, 0};
    colour.getRGB(&rgb[0], &rgb[1], &rgb[2]);
    myBgColor.setValues(rgb, 3);
    myBgColor.changed(this);
}

void GAD_PlayerView::setLevelOfDetail(float factor)
{
    playerViews().levelOfDetail = factor;
    redraw();
}

void GAD_PlayerView::setRange(float a, float b)
{
    myRangeA = a;
    myRangeB = b;
    redraw();
}

DM_Viewport *GAD_PlayerView::getViewport() const
{
    DM_SceneManager *scene = myView ? myView->getWorkbench() : nullptr;
    if (!scene)
        return nullptr;
    if (DM_Viewport *vp = scene->getCurrent())
        return vp;
    return scene->viewports().entries() > 0 ? scene->viewports()(0) : nullptr;
}

void GAD_PlayerView::redraw()
{
    OP_Node *chop = getChop();
    if (!chop)
        return;
    OP_ViewerSettings settings;
    if (chop->fillViewerSettings(&settings) == 0)
        return;
    makeView(settings.offScreen, settings.alpha);
    if (!myView)
        return;
    if (OP_Network *objects = JEDI_View::getObjectNetwork()) {
        OBJ_Node *camera = dynamic_cast<OBJ_Node *>(
            objects->findChild(settings.cameraName.c_str()));
        if (camera)
            for (int i = myView->viewportCount(); i-- > 0;)
                myView->lookThrough(camera, myView->viewportAt(i));
    }
    applyViewSettings(settings);
    // The view's viewports keep their last framecache pictures as textures
    // under the operator, for the viewport materials that show this
    // viewer (or any viewer).
    RE_ViewportTextures::getInstance()->setWanted(chop, settings.frameCache);
    for (int i = myView->viewportCount(); i-- > 0;)
        if (DM_Viewport *vp = myView->viewportAt(i))
            vp->setScreenTexture(chop);
    myView->refreshView();
}

void GAD_PlayerView::applyViewSettings(const OP_ViewerSettings &s)
{
    DM_SceneManager *scene = myView ? myView->getWorkbench() : nullptr;
    GR_ViewState *vs = scene ? scene->activeViewState() : nullptr;
    if (!vs)
        return;
    // The two range words.
    vs->hiddenLine[0] = myRangeA;
    vs->hiddenLine[1] = myRangeB;
    auto setBit = [](uint32_t &word, uint32_t bit, int on) {
        word = on ? (word | bit) : (word & ~bit);
    };
    setBit(vs->wordB, GR_B_HIDE_CURSOR, s.hideCursor);
    switch (s.displayMode) {
    case 0:
        vs->setDisplayMode(1);
        setBit(vs->wordB, GR_B_HIDDEN_WIRE, 0);
        break;
    case 1:
        vs->setDisplayMode(1);
        setBit(vs->wordB, GR_B_HIDDEN_WIRE, 1);
        break;
    case 2:
        vs->setDisplayMode(2);
        setBit(vs->wordB, GR_B_HIDDEN_WIRE, 0);
        break;
    default:
        std::fprintf(stderr, "Invalid draw mode in %s\n", "GAD_PlayerView.C");
        break;
    }
    // Whole pixels, from 1 to a width no display draws wider; a synth's
    // huge, negative or undefined width would not convert to a whole
    // number.
    vs->wireWidth = std::isfinite(s.lineWidth)
                        ? std::trunc(std::clamp(s.lineWidth, 1.0f, theWidestWire))
                        : 1.0f;
    setBit(vs->wordB, GR_B_SMOOTH_LINES, s.smoothLines);
    setBit(vs->wordB, GR_B_TRANSPARENCY, s.useTransparency);
    setBit(vs->wordB, GR_B_BACKFACE, s.removeBackfaces);
    vs->lod = playerViews().levelOfDetail * s.levelOfDetail;
    vs->normalScale = s.scaleNormals;
    // Neither may reach 0: both divide the drawing's sizes. Each keeps its
    // own value when it is above 0.
    if (!(vs->lod > 0.0f))
        vs->lod = theLeastDetail;
    if (!(vs->normalScale > 0.0f))
        vs->normalScale = theLeastDetail;
    // The origin and view-axes guides (bits 29 and 30 of word A) are off.
    vs->wordA &= ~uint32_t(GR_A_GUIDE_ORIGIN | GR_A_GUIDE_VIEW_AXES);
    // A view drawn in a window of its own swaps its buffers when it
    // redraws in place, or copies its picture to the front when not.
    if (UI_Feel *feel = myView->getPaneFeel())
        feel->setSwapOnRedraw(s.swapBuffers != 0);
    // The view's display-options dialog shows the settings after its
    // queued refresh (one for any number of changes in a pass).
    if (DM_ViewData *data = myView->getViewData())
        if (DM_DisplayOption *options = data->getDisplayOption())
            options->queueRefresh();
}

int GAD_PlayerView::snap(const char *path, int width, int height)
{
    std::string expanded;
    if (path) {
        // The name is the asking content's (a synth's snapshot command):
        // it expands with that content's trust.
        UI_Value name(path);
        const CH_Manager *asking = CH_Manager::getCurrent();
        name.setSynthContent(asking && asking->isUntrustedContent());
        name.expandVariables();
        name.expandHome();
        const char *text = name.getString();
        expanded = text ? text : "";
    }
    makeView(myViewMode, myViewAlpha);
    DM_Viewport *viewport = getViewport();
    if (!viewport)
        return -1;
    if (!GADcaptureViewport(viewport, myCapture))
        return 0;
    const IMG_Raster *used = nullptr;
    const int result = GADfinishSnapshot(
        *myCapture, myScaled, width, height,
        path ? expanded.c_str() : nullptr, &used);
    mySavedRaster = used;
    return result;
}

void GAD_PlayerView::setGadgetsEnabled(int enable, const char *chopPath)
{
    int state = 1;
    if (myViewerHint == 0) {
        UT_String mine;
        OP_Node *chop = getChop();
        if (chop)
            chop->getFullPath(mine);
        const char *own = chop ? mine.buffer() : nullptr;
        const bool same = (!own && !chopPath) ||
                          (own && chopPath && std::strcmp(own, chopPath) == 0);
        if (same)
            state = enable;
    }
    UI_Feel *feel = myView ? myView->getPaneFeel() : nullptr;
    if (!feel || !feel->isOpen())
        return;
    for (UI_Feel *g : myGadgets)
        if (g)
            g->enable(state);
    // The other object-editor views draw again with what changed.
    JEDI_View::refreshOtherViews(myView.get());
}

void GADenableViewerGadgets(int enable, const char *chopPath)
{
    for (GAD_PlayerView *v : playerViews().views)
        v->setGadgetsEnabled(enable, chopPath);
}

GAD_PlayerView *GADfindPlayerView(OP_Node *chop)
{
    for (GAD_PlayerView *v : playerViews().views)
        if (v->getChop() == chop)
            return v;
    return nullptr;
}

OP_Node *GADviewerChop()
{
    for (GAD_PlayerView *v : playerViews().views)
        if (v->getChop())
            return v->getChop();
    return nullptr;
}
