#include "viewer/DM_Viewport.h"

#include "gr/GR_Guides.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "op/OP_RootNetwork.h"
#include "render/RE_Light.h"
#include "render/RE_OGLRender.h"
#include "render/RE_PaneGL.h"
#include "render/RE_ViewportTextures.h"
#include "render/RE_Window.h"
#include "si/SI_Look.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "viewer/DM_Install.h"
#include "viewer/DM_PassTimer.h"
#include "viewer/DM_SceneLists.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Snapper.h"
#include "viewer/DM_State.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"


#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

// Pick buffers ----------------------------------------------------------------

namespace {

struct DM_PickBuffers {
    std::unique_ptr<unsigned[]> buffers[2];
};

DM_PickBuffers &dmPickBuffers()
{
    static DM_PickBuffers theBuffers;
    return theBuffers;
}

// What a detail pick draws with: the viewport and the look tried (null for
// every detail).
struct DM_DetailPick {
    DM_Viewport *viewport;
    UI_Look *look;
};

void dmDrawDetailForPick(RE_OGLRender *r, int x, int y, void *data)
{
    DM_DetailPick *pick = static_cast<DM_DetailPick *>(data);
    pick->viewport->drawForPick(r, x, y, 0, pick->look);
}

// Holds blending on with the factors (src, dst).
void dmLockBlend(RE_OGLRender *r, int src, int dst)
{
    r->lockBlend(0);
    r->setBlendFunc(src, dst);
    r->lockBlend(1);
}

UI3D_Detail *dmDetailOf(UI_Feel *child)
{
    return child ? dynamic_cast<UI3D_Detail *>(child->getLook()) : nullptr;
}

} // namespace

unsigned *DMgetPickBuffer(int which)
{
    std::unique_ptr<unsigned[]> &b = dmPickBuffers().buffers[which & 1];
    if (!b)
        b.reset(new unsigned[DM_PICK_BUFFER_WORDS]());
    return b.get();
}

void DMfreePickBuffers()
{
    dmPickBuffers().buffers[0].reset();
    dmPickBuffers().buffers[1].reset();
}

// Construction --------------------------------------------------------------------

DM_Viewport::DM_Viewport(DM_SceneManager *scene, const char *name, int type,
                         const RE_WindowInfo *window)
    : UI3D_SceneFeel(window), myScene(scene), myName(name ? name : ""), myType(type)
{
    const float freeAspect[2] = {-1.0f, -1.0f};
    myAspect.setValues(freeAspect, 2);
    const float origin[2] = {0.0f, 0.0f};
    myPressValue.setValues(origin, 2);
    myPendingPress = UI_Event(&myPressValue, this, this, DM_ACTION_PRESS);
    setPickSize(DM_DEFAULT_PICK_SIZE);
    // The pane fills the room its layout row or frame gives it, both ways.
    setStretch(1, 1);
    // Orthographic-only views start with an orthographic camera.
    getViewState().setOrtho(isOrthoOnly());
    const UI_EventMethod redraw =
        static_cast<UI_EventMethod>(&DM_Viewport::redrawOnChange);
    myDisplayChange.addInterest(this, redraw);
    myViewChange.addInterest(this, redraw);
    // The first child shows the scene's detail look.
    if (myScene) {
        mySceneChild.reset(new UI_Feel(&myScene->detailLook()));
        mySceneChild->flags().set(UI_FEEL_OPEN, 1);
        appendChild(mySceneChild.get());
    }
}

void DM_Viewport::detachScene()
{
    myScene = nullptr;
    // The scene's look goes with the scene.
    if (mySceneChild) {
        removeChild(mySceneChild.get());
        mySceneChild.reset();
    }
}

DM_Viewport::~DM_Viewport()
{
    if (myScene)
        myScene->viewportDeleted(this);
    if (mySceneChild) {
        removeChild(mySceneChild.get());
        mySceneChild.reset();
    }
    removeClickTimer();
    myDisplayChange.removeInterest(this);
    myViewChange.removeInterest(this);
    if (myOverlay)
        removeChild(myOverlay);
    if (myPopup)
        removeChild(myPopup);
    myOverlay = myPopup = nullptr;
}

void DM_Viewport::objectDeleted(UI_Object *gone)
{
    if (gone == myFrameInner || gone == myFrame)
        myFrame = myFrameInner = nullptr;
    if (gone == myOverlay)
        myOverlay = nullptr;
    if (gone == myPopup)
        myPopup = nullptr;
    if (mySceneChild && gone == mySceneChild.get())
        (void)mySceneChild.release(); // its owner deleted it
    myChildrenStamp = 0;
    UI3D_SceneFeel::objectDeleted(gone);
}

int DM_Viewport::planeCode() const
{
    return myType == DM_VIEW_TOP ? 5 : myType == DM_VIEW_RIGHT ? 4 : 3;
}

UI_Value *DM_Viewport::getViewValue() const
{
    return getValue() ? getValue() : myDefaultViewValue;
}

// Redraws and notifications ------------------------------------------------------

void DM_Viewport::requestViewRedraw(int how, int)
{
    myRedrawRequests++;
    requestRedraw(how == 1 ? UI_REDRAW_QUEUE_INPLACE : UI_REDRAW_QUEUE);
}

void DM_Viewport::redrawOnChange(UI_Event *) { requestViewRedraw(1, 1); }

void DM_Viewport::setAfterRedraw(RedrawCallback cb, void *data)
{
    myAfterRedraw = cb;
    myAfterRedrawData = data;
}

void DM_Viewport::setCameraHook(void (*hook)(void *), void *data)
{
    GR_ViewState &vs = getViewState();
    if (hook && !vs.block().callback && !myOwnView)
        myOwnView.reset(new OwnView{vs.block(), vs.fog, vs.color(GR_BACKGROUND)});
    vs.block().callback = hook;
    vs.block().callbackData = hook ? data : nullptr;
}

void DM_Viewport::restoreOwnView()
{
    GR_ViewState &vs = getViewState();
    setCameraHook(nullptr, nullptr);
    if (!myOwnView)
        return;
    GR_ViewBlock &b = vs.block();
    // The pane's pixel box is the pane's, whatever view it shows.
    const short x1 = b.x1, x2 = b.x2, y1 = b.y1, y2 = b.y2;
    b = myOwnView->block;
    b.x1 = x1;
    b.x2 = x2;
    b.y1 = y1;
    b.y2 = y2;
    b.callback = nullptr;
    b.callbackData = nullptr;
    b.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    vs.fog = myOwnView->fog;
    vs.color(GR_BACKGROUND) = myOwnView->background;
    myOwnView.reset();
}

void DM_Viewport::notifyViewChanged(UI_Object *source, int reason)
{
    // A project being loaded moves cameras that nobody follows yet.
    if (OP_RootNetwork *root = DMproject())
        if (root->isLoading())
            return;
    myViewChange.changed(source, reason);
}

void DM_Viewport::notifyDisplayChanged(UI_Object *source, int reason)
{
    myDisplayChange.changed(source, reason);
}

void DM_Viewport::changeViewType(UI_Object *source, int type)
{
    if (type == myType)
        return;
    myType = type;
    getViewState().setOrtho(isOrthoOnly());
    myTypeChange.setValue(type);
    myTypeChange.changed(source, 1);
    myViewTypeValue.setValue(type);
    myViewTypeValue.changed(source, 1);
}

void DM_Viewport::syncAspectValue()
{
    const GR_ViewBlock &b = getViewState().block();
    float want[2] = {-1.0f, -1.0f};
    if (b.flags & GR_VIEW_CARRIED_A) {
        want[0] = b.aspectX;
        want[1] = b.aspectY;
        float have[2] = {0, 0};
        myAspect.getValues(have, 2);
        if (std::fabs(have[0] - want[0]) < 0.00001f &&
            std::fabs(have[1] - want[1]) < 0.00001f)
            return;
    }
    myAspect.setValues(want, 2);
    myAspect.changed(this, 1);
}

// Drawing -----------------------------------------------------------------------

// A pane whose window description asks for off screen (the view of a
// viewer operator drawn Off Screen, in the panel that lays it out) draws
// into a hidden window of its own, whose pictures go to the shared pixel
// buffer: never into the window that holds its feel, at its place there,
// whichever way the draw came (that window's pass, or the pane drawn alone
// while a menu of that window is open).
//
// The window's pixels live in the display server's memory, out of sight of
// the allocator: its side is at most theMaxOffScreenSide (no display draws
// a wider pane) and its pixels, at theOffScreenPixelBytes each, count
// against the synth's memory budget while the window is held. A pane the
// budget refuses lets its window go and draws nothing, said on the scene's
// status line.
void DM_Viewport::drawOffScreen(RE_OGLRender *r)
{
    const int w = std::clamp(getWidth(), 1, theMaxOffScreenSide);
    const int h = std::clamp(getHeight(), 1, theMaxOffScreenSide);
    const int64_t bytes = int64_t(w) * h * theOffScreenPixelBytes;
    if (bytes != myOffScreenBytes.get() &&
        !UT_MemoryBudget::allows(double(bytes), double(myOffScreenBytes.get()))) {
        myOffScreenWindow.reset();
        myOffScreenBytes.set(0);
        const DM_ViewErrorScope drawErrors(myScene, this);
        UTaddError("Common", UT_ERR_TEXT,
                   ("Off-screen view " + std::to_string(w) + "x" + std::to_string(h) + ": " +
                    UT_MemoryBudget::refusal(double(bytes)))
                       .c_str());
        return;
    }
    if (!myOffScreenWindow) {
        RE_WindowInfo info(*getWindowInfo());
        info.setTitle(myName.empty() ? "viewport" : myName.c_str());
        std::unique_ptr<RE_Window> own(new RE_Window(r->getServer(), info));
        own->open();
        if (!own->getNativeWindow())
            return;
        myOffScreenWindow = std::move(own);
    }
    if (myOffScreenWindow->getWidth() != w || myOffScreenWindow->getHeight() != h)
        myOffScreenWindow->setSize(w, h);
    myOffScreenBytes.set(bytes);
    // The clip of a damage pass is in the other window's pixels.
    int clip[4];
    const int clipped = UI_Feel::getDrawClip(clip);
    UI_Feel::setDrawClip(nullptr);
    myDrawingOffScreen = 1;
    r->pushContext(myOffScreenWindow.get());
    if (r->getCurrentWindow() == myOffScreenWindow.get()) {
        r->pushViewport();
        r->pushMatrix(1);
        r->applyViewport(0, short(w - 1), 0, short(h - 1));
        r->ortho2D(0, float(w), 0, float(h));
        draw(r, 0, 0);
        r->flush(0);
        r->popMatrix(1);
        r->popViewport();
    }
    r->popContext();
    myDrawingOffScreen = 0;
    UI_Feel::setDrawClip(clipped ? clip : nullptr);
}

void DM_Viewport::draw(RE_OGLRender *r, int x, int y)
{
    if (r && !myDrawingOffScreen && getWindowInfo() &&
        getWindowInfo()->offScreen) {
        if (isOpen() && isEnabled())
            drawOffScreen(r);
        return;
    }
    if (isOpen() && isEnabled()) {
        // What the draw refused (a trimmed surface the synth's budget
        // stopped) is said on the scene's status line, once while each
        // draw of this pane meets it.
        const DM_ViewErrorScope drawErrors(myScene, this);
        // The pane draws with its own viewport, camera and depth test; the
        // gadgets drawn after it in the same window (a control panel's
        // view) get the window's back.
        int savedDepth = 0;
        if (r) {
            savedDepth = r->getDepthTest();
            REpushWindowState();
        }
        myDrawCount++;
        DM_PassTimer whole(getName(), " other", myDrawCount);
        DM_Viewport *savedOverride = nullptr;
        if (myScene) {
            savedOverride = myScene->getActive();
            myScene->setOverride(this);
        }
        if (r)
            r->enableMultisample();
        updatePixelRect();
        const int w = std::max(getWidth(), 1), h = std::max(getHeight(), 1);
        setPaneSize(w, h);

        if (!myOverlay || myDrawSceneUnderOverlay) {
            GR_ViewState &vs = getViewState();
            UI3D_SceneLook *look = getSceneLook();
            // The scene passes draw in the pane's own planes, as its
            // overlay, full-overlay and save-state flags ask.
            if (r)
                r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                               myFlags.isSet(UI_FEEL_OVERLAY),
                               myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
            // A camera looked through gives the view of this draw, unless
            // the user is moving the view: the move shows as it goes, and
            // its end keeps it or gives it to the camera.
            if (vs.block().callback &&
                !(myScene && myScene->pointerState().viewMoving))
                vs.block().callback(vs.block().callbackData);
            vs.transparentPass = 1;
            const uint32_t savedWordB = vs.wordB;
            if (myScene && myScene->pointerState().viewMoving &&
                (vs.wordB & GR_B_MOVE_WIRE)) {
                vs.wordB = (vs.wordB & ~(3u << GR_B_MODE_SHIFT)) |
                           (1u << GR_B_MODE_SHIFT);
                vs.viewMoving = 1;
            }
            look->state = myFlags;
            look->state.set(UI_FEEL_OVERLAY, 0);
            {
                DM_PassTimer t(getName(), "background", myDrawCount);
                look->renderBackground(r, x, y, w, h, 0);
                if (r && myBackground) {
                    myBackground(r, this, w, h, myBackgroundData);
                    look->reloadView(r);
                }
            }
            const int mode = vs.getDisplayMode();
            if (r && mode != 1)
                r->setDepthFunc(RE_DEPTH_LESS);
            if (r) {
                // The grids and the origin axes lie in the scene, under the
                // camera the background pass loaded.
                DM_PassTimer t(getName(), "guides", myDrawCount);
                GR_Render guides(r);
                vs.drawWorldGuides(&guides);
            }
            const int shaded = mode == 2 || mode == 3;
            const int transparent = shaded && (vs.wordB & GR_B_TRANSPARENCY);
            int spotDrew = 0;
            if (r && shaded) {
                const int spots = (vs.wordB & GR_B_PROJECTED_TEXTURES) != 0;
                r->setSpotTexturesSuppressed(!spots);
                if (spots)
                    spotDrew = drawSpotPasses(r, x, y);
            }
            if (transparent) {
                // Opaque geometry first, then the transparent pass with
                // blending and no depth writes.
                DM_PassTimer t(getName(), "transp", myDrawCount);
                drawChildren(r, x, y);
                vs.transparentPass = 2;
                look->reloadView(r);
                if (r)
                    r->setTransparency(1, 1);
            }
            {
                DM_PassTimer t(getName(), "inter-object", myDrawCount);
                const GR_FogParams &fog = vs.fog;
                if (r && fog.mode)
                    r->setFogParams(fog.mode, fog.density, fog.start,
                                    std::max(fog.end, fog.start), fog.rgb, fog.alpha);
                drawScene(r, x, y);
                if (r && fog.mode)
                    r->fogOff();
            }
            if (spotDrew) {
                r->lockBlend(0);
                r->setSpotLights(0);
                r->setDepthFunc(RE_DEPTH_LESS);
            }
            if (transparent && r)
                r->setTransparency(0, 1);
            if (myScene) {
                DM_PassTimer t(getName(), "handles", myDrawCount);
                myScene->guideHandles().drawAll(r, x, y);
            }
            {
                DM_PassTimer t(getName(), "foreground", myDrawCount);
                look->renderForeground(r, x, y, w, h, 0);
            }
            if (r) {
                // The gnomon, field chart and safe area over everything the
                // scene drew, after the fading picture was kept so that it
                // holds none of them.
                DM_PassTimer t(getName(), "screen guides", myDrawCount);
                GR_Render guides(r);
                vs.drawScreenGuides(&guides, short(w), short(h));
            }
            vs.wordB = savedWordB;
            if (r)
                r->popOverlay();
        }
        if (r)
            r->disableMultisample();
        if (r) {
            REpopWindowState();
            // The pop put GL back as it was before the pane, behind the
            // render's back: the materials and lights of this scene are let
            // go (so the next scene sets its light model again, two-sided
            // lighting included) and the render's cache of switches is read
            // again, so that a switch the scene turned off and the pop
            // turned back on is not taken for off by the next pass.
            r->releaseAppliedMaterials();
            r->removeAllLights();
            r->readState();
            r->setDepthTest(savedDepth);
        }
        // Gadgets over the scene come last, so that they lie on top where
        // there are no overlay planes to keep them apart. They draw as the
        // window's other gadgets do, in its coordinates (those the draw
        // clip holds) and GL state: inside the pane's own viewport and
        // lights a pane away from the window's corner put them past its
        // edge.
        if (UI_Feel *over = myOverlay ? myOverlay : myPopup) {
            DM_PassTimer t(getName(), "vhandle", myDrawCount);
            UI_Feel::drawChild(r, x, y, over);
        }
        if (myScene)
            myScene->setOverride(savedOverride == myScene->getCurrent()
                                     ? nullptr
                                     : savedOverride);
        getViewState().viewMoving = 0;
        if (r && myScreenTexture) {
            RE_ViewportTextures *textures = RE_ViewportTextures::getInstance();
            if (textures->isSnapshotAsked(myScreenTexture)) {
                DM_PassTimer t(getName(), "screen-texture", myDrawCount);
                textures->storeSnapshot(myScreenTexture, x, y, w, h);
            }
        }
    }
    // The callback runs after every draw, also one that drew nothing.
    if (RedrawCallback cb = myAfterRedraw) {
        myAfterRedraw = nullptr;
        cb(myAfterRedrawData);
    }
}

void DM_Viewport::drawChildren(RE_OGLRender *r, int x, int y)
{
    UI3D_SceneLook *look = getSceneLook();
    look->updateViewCache();
    const int n = getChildCount();
    // The details in the order they draw: children of detail looks sorted
    // by depth key (stable) in the places that details take in the child
    // list, when the scene content changed since the last sort.
    if (look->getSceneStamp() != myChildrenStamp) {
        std::vector<UI_Feel *> details;
        std::vector<int> places;
        for (int i = 0; i < n; i++) {
            UI_Feel *c = getChild(i);
            UI3D_Detail *d = dmDetailOf(c);
            if (c != mySceneChild.get() && d && d->isDrawable() &&
                !c->getNativeWindow() && d->getDetail()) {
                details.push_back(c);
                places.push_back(i);
            }
        }
        std::stable_sort(details.begin(), details.end(),
                         [](UI_Feel *a, UI_Feel *b) {
                             return dmDetailOf(a)->getDepthKey() <
                                    dmDetailOf(b)->getDepthKey();
                         });
        // Moving each sorted child to the end in place order rebuilds the
        // list with the undetailed children in front; the toolkit's child
        // order is what decides drawing, so only details move.
        if (!details.empty()) {
            std::vector<UI_Feel *> order;
            for (int i = 0; i < n; i++)
                order.push_back(getChild(i));
            for (size_t k = 0; k < places.size(); k++)
                order[size_t(places[k])] = details[k];
            for (UI_Feel *c : order)
                moveChildToLast(c);
        }
        myChildrenStamp = look->getSceneStamp();
    }
    for (int i = 0; i < getChildCount(); i++) {
        UI_Feel *c = getChild(i);
        if (c == myOverlay || c == myPopup || c->getNativeWindow())
            continue;
        UI3D_Detail *d = dmDetailOf(c);
        if (!c->getLook() || (d && !d->isDrawable()))
            continue;
        // The look draws with this pane's options for this draw only.
        if (d)
            d->setDrawView(&getViewState());
        c->draw(r, x, y);
        if (d)
            d->setDrawView(nullptr);
    }
}

int DM_Viewport::drawSpotPasses(RE_OGLRender *r, int x, int y)
{
    GR_ViewState &vs = getViewState();
    UI3D_SceneLook *look = getSceneLook();
    for (int i = 0; i < getChildCount(); i++)
        if (UI3D_Detail *d = dmDetailOf(getChild(i)))
            d->prepareSpotDraw(r);
    // One pass for each projected map and each cone of the render's
    // lights: the first draws as any pass does, the later ones add their
    // light where the first drew.
    int passes = 0;
    const int count = r->getNumLights();
    for (int i = 0; i < count; i++) {
        RE_Light *light = r->getLight(i);
        if (!light)
            continue;
        for (const int passArg : {1, 0}) {
            const int kind = passArg ? RE_Light::SHADOW_MAP : RE_Light::SPOT;
            if (!(light->getKind() & kind))
                continue;
            if (passes == 0) {
                vs.spotPass = 1;
            } else if (passes == 1) {
                dmLockBlend(r, RE_BLEND_SRC_ONE, RE_BLEND_DST_ONE);
                r->setDepthFunc(RE_DEPTH_EQUAL);
            }
            vs.lightIndex = i;
            look->reloadView(r);
            look->updateViewCache();
            r->setSpotLight(1, light, passArg);
            drawChildren(r, x, y);
            r->setSpotLight(0, light, passArg);
            passes++;
        }
    }
    if (passes) {
        // What follows multiplies into the light the passes laid down.
        dmLockBlend(r, RE_BLEND_SRC_DST_COLOR, RE_BLEND_DST_ZERO);
        r->setDepthFunc(RE_DEPTH_EQUAL);
        r->setSpotLights(1);
    }
    vs.spotPass = 0;
    vs.lightIndex = -1;
    vs.transparentPass = 3;
    look->reloadView(r);
    return passes > 0;
}

void DM_Viewport::drawScene(RE_OGLRender *r, int x, int y)
{
    drawChildren(r, x, y);
    if (myScene)
        if (DM_State *state = myScene->getCurrentState())
            state->draw(r, x, y);
}

void DM_Viewport::drawForPick(RE_OGLRender *r, int x, int y, int withHandles,
                              UI_Look *look)
{
    drawDetailsForPick(r, x, y, look);
    // The guide handles after the geometry; without handles wanted the
    // handles marked to be skipped stay out.
    if (myScene)
        myScene->guideHandles().drawForPick(r, x, y, withHandles == 0);
}

void DM_Viewport::drawDetailsForPick(RE_OGLRender *r, int x, int y, UI_Look *look)
{
    if (look) {
        UI3D_Detail *d = dynamic_cast<UI3D_Detail *>(look);
        if (d)
            d->setDrawView(&getViewState());
        look->drawPick(r, x, y, 0, 0, nullptr);
        if (d)
            d->setDrawView(nullptr);
        return;
    }
    for (int i = 0; i < getChildCount(); i++) {
        UI_Feel *c = getChild(i);
        UI3D_Detail *d = dmDetailOf(c);
        if (d && d->isDrawable() && c->isOpen()) {
            // A pick without a render (a view not yet drawn) names nothing.
            const bool tag = myTagDetails && r;
            if (tag)
                r->pushPickName(DM_PICK_DETAIL_TAG | unsigned(i));
            d->setDrawView(&getViewState());
            d->drawPick(r, x, y, 0, 0, nullptr);
            d->setDrawView(nullptr);
            if (tag)
                r->popPickName();
        }
    }
}

UI_Feel *DM_Viewport::getFrame()
{
    if (myFrame)
        return myFrame;
    UI_Look *look = SIgetLook(10, nullptr);
    if (look && !SIisSharedLook(look))
        myFrameLook.reset(look);
    UI_HelpFeel *outer = new UI_HelpFeel(look, -1, -1, UI_LAYOUT_VERTICAL);
    UI_HelpFeel *inner = new UI_HelpFeel(look, -1, -1, UI_LAYOUT_VERTICAL);
    for (UI_HelpFeel *f : {outer, inner})
        f->setStretch(1, 1);
    outer->setValue(&myFrameValue);
    inner->setValue(&myAspect);
    outer->appendChild(inner);
    inner->appendChild(this);
    // As its child the viewport hears when the inner gadget goes (the
    // outer one takes it along).
    myFrame = outer;
    myFrameInner = inner;
    outer->layout(getRenderer());
    inner->layout(getRenderer());
    return outer;
}

UI_Feel *DM_Viewport::addLook(UI_Look *look)
{
    UI_Feel *child = new UI_Feel(look);
    appendChild(child);
    // A detail added while the scene stamp stays (a template shown, an
    // object whose key is the default) is sorted in at the next draw
    // instead of drawing last whatever its depth key.
    myChildrenStamp = 0;
    return child;
}

// Picking -------------------------------------------------------------------------

int DM_Viewport::pickTry(RE_OGLRender *r, unsigned *buffer, int x, int y,
                         int size, PickCallback callback, void *data)
{
    // The pane's lower-left corner in its window's pixels.
    int ox = 0, oy = 0;
    for (UI_Feel *f = this; f && !f->getNativeWindow(); f = f->getParentFeel()) {
        ox += f->getX();
        oy += f->getY();
    }
    const int w = std::max(getWidth(), 1), h = std::max(getHeight(), 1);
    UI3D_SceneLook *look = getSceneLook();
    const int half = size / 2;
    if (!look->beginPick(r, buffer, DM_PICK_BUFFER_WORDS, ox, oy, w, h,
                         x - half, y - half, size, size))
        return 0;
    // Every pick loads the narrowed camera before the callback draws.
    look->reloadView(r);
    if (callback)
        callback(r, 0, 0, data);
    return look->endPick(r, buffer);
}

int DM_Viewport::pickAdaptive(UI_Event *event, int pickId, unsigned **hitBuffer,
                              PickCallback callback, void *data, int pickMode,
                              int pickMask)
{
    int px = 0, py = 0;
    paneXY(event, px, py);
    return pickAdaptiveAt(px, py, pickId, hitBuffer, callback, data, pickMode,
                          pickMask);
}

int DM_Viewport::pickAdaptiveAt(int px, int py, int pickId, unsigned **hitBuffer,
                                PickCallback callback, void *data, int pickMode,
                                int pickMask)
{
    myPickSizes.clear();
    if (hitBuffer)
        *hitBuffer = DMgetPickBuffer(0);
    RE_OGLRender *r = getRenderer();
    int wx = 0, wy = 0;
    if (!isOpen() || !beginDrawing(r, &wx, &wy))
        return 0;
    if (myScene)
        myScene->setPickId(pickId);
    GR_ViewState &vs = getViewState();
    const uint32_t savedMask = vs.pickMask, savedWordA = vs.wordA;
    if (pickId) {
        vs.pickMask &= uint32_t(pickMask);
        const uint32_t scope = vs.wordA & GR_A_RESTRICT & uint32_t(pickMode);
        if (scope)
            vs.wordA = (vs.wordA & ~uint32_t(GR_A_RESTRICT)) | scope;
    }

    int lo = 1, hi = std::max(getPickSize(), 1);
    int which = 0;
    int prevHits = 0;
    unsigned *prevBuffer = nullptr;
    int hits = 0;
    unsigned *buffer = DMgetPickBuffer(0);
    for (;;) {
        const int size = (lo + hi) / 2;
        unsigned *tryBuffer = DMgetPickBuffer(which);
        which ^= 1;
        const int got = pickTry(r, tryBuffer, px, py, std::max(size, 1),
                                callback, data);
        myPickSizes.push_back(size);
        if (got == 0 && prevHits != 0) {
            // The smaller box lost everything: the last box with hits wins.
            hits = prevHits;
            buffer = prevBuffer;
            break;
        }
        hits = got;
        buffer = tryBuffer;
        if (got == 0 || got == 1)
            lo = size;
        else
            hi = size; // two or more, or an overflow
        if (got == 1 || hi - lo <= 1)
            break;
        prevHits = got;
        prevBuffer = tryBuffer;
    }
    vs.pickMask = savedMask;
    vs.wordA = savedWordA;
    endDrawing(r);
    if (hitBuffer)
        *hitBuffer = buffer;
    return hits;
}

int DM_Viewport::pickDetail(UI_Event *event, int pickId, unsigned **hitBuffer,
                            UI_Look **found)
{
    if (found)
        *found = nullptr;
    const int savedSize = getPickSize();
    setPickSize(snapPickSize());
    const int hits = pickDetailTries(event, pickId, hitBuffer, found);
    setPickSize(savedSize);
    return hits;
}

int DM_Viewport::snapPickSize() const
{
    // The pick box of a geometry pick is as large as the snapper's gravity
    // (truncated); without a snapper the pane's own pick size stays.
    if (!myScene || !myScene->getSnapper())
        return getPickSize();
    const float gravity = myScene->getSnapper()->gravity().getFloat();
    return gravity >= 1.0f && gravity < 32767.0f ? int(gravity) : 1;
}

int DM_Viewport::pickDetailTries(UI_Event *event, int pickId, unsigned **hitBuffer,
                                 UI_Look **found)
{
    DM_DetailPick pick{this, nullptr};
    const int planeSpace = myScene && myScene->getCarryTransform();
    if (!planeSpace && pickId != 0x10000)
        return pickAdaptive(event, pickId, hitBuffer, dmDrawDetailForPick,
                            &pick, 3, -1);
    if (planeSpace && pickId == 0x10000)
        return 0;
    // Outside construction-plane space the temporary details are tried,
    // inside it the pickable details with geometry; the first in child
    // order with hits is the one.
    for (int i = 0; i < getChildCount(); i++) {
        UI3D_Detail *d = dmDetailOf(getChild(i));
        if (!d)
            continue;
        if (!planeSpace && !d->isTemporary())
            continue;
        if (planeSpace) {
            const GU_Detail *gdp = d->getDetail();
            if (d->isTemporary() || !d->isPickable() || !gdp ||
                (!gdp->numPoints() && !gdp->numPrimitives()))
                continue;
        }
        pick.look = d;
        const int hits = pickAdaptive(event, planeSpace ? pickId : 0x20, hitBuffer,
                                      dmDrawDetailForPick, &pick, 3, -1);
        if (hits) {
            if (found)
                *found = d;
            return hits;
        }
    }
    return 0;
}

int DM_Viewport::pickElement(float x, float y, unsigned kinds, DM_PickHit &hit)
{
    hit = DM_PickHit();
    GR_ViewState &vs = getViewState();
    const uint32_t savedMask = vs.pickMask;
    vs.pickMask = kinds;
    myTagDetails = 1;
    // A geometry pick, with the snapper's gravity as its largest box.
    const int savedSize = getPickSize();
    setPickSize(snapPickSize());
    DM_DetailPick pick{this, nullptr};
    unsigned *buffer = nullptr;
    const int hits = pickAdaptiveAt(int(std::floor(x)), int(std::floor(y)),
                                    int(kinds), &buffer, dmDrawDetailForPick,
                                    &pick, 3, -1);
    setPickSize(savedSize);
    myTagDetails = 0;
    vs.pickMask = savedMask;
    if (hits <= 0 || !buffer)
        return 0;
    // The nearest record of a wanted kind; records are walked only as far
    // as the buffer holds them whole.
    const unsigned *best = nullptr;
    unsigned bestDepth = 0;
    size_t at = 0;
    const size_t words = DM_PICK_BUFFER_WORDS;
    for (int h = 0; h < hits && at + 3 <= words; h++) {
        const unsigned names = buffer[at];
        if (names > words - at - 3)
            break;
        const unsigned *rec = buffer + at;
        at += 3 + names;
        unsigned first = 0;
        if (names && (rec[3] & DM_PICK_DETAIL_TAG))
            first = 1;
        if (names <= first || !(rec[3 + first] & kinds))
            continue;
        if (!best || rec[1] < bestDepth) {
            best = rec;
            bestDepth = rec[1];
        }
    }
    if (!best)
        return 0;
    const unsigned names = best[0];
    unsigned first = 0;
    if (best[3] & DM_PICK_DETAIL_TAG) {
        first = 1;
        const int child = int(best[3] & ~DM_PICK_DETAIL_TAG);
        if (UI3D_Detail *d = child < getChildCount() ? dmDetailOf(getChild(child)) : nullptr) {
            hit.detail = d->getDetail();
            hit.transform = d->getTransform();
        }
    }
    hit.record.push_back(int(names - first));
    for (unsigned k = first; k < names; k++)
        hit.record.push_back(int(best[3 + k]));
    return 1;
}

int DM_Viewport::pickDrawn(float x, float y, unsigned kind, unsigned **hitBuffer,
                           PickCallback callback, void *data)
{
    GR_ViewState &vs = getViewState();
    const uint32_t savedMask = vs.pickMask;
    vs.pickMask = kind;
    const int hits = pickAdaptiveAt(int(std::floor(x)), int(std::floor(y)),
                                    int(kind), hitBuffer, callback, data, 3, -1);
    vs.pickMask = savedMask;
    return hits;
}

// Mouse input ----------------------------------------------------------------------

void DM_Viewport::setPosition(float x, float y)
{
    const int oldX = getX(), oldY = getY();
    UI3D_SceneFeel::setPosition(x, y);
    const int dx = getX() - oldX, dy = getY() - oldY;
    myPressX -= dx;
    myPressY -= dy;
    myLastX -= dx;
    myLastY -= dy;
}

void DM_Viewport::paneXY(const UI_Event *event, int &x, int &y)
{
    x = event->state.x;
    y = event->state.y;
    windowToLocal(x, y);
}

void DM_Viewport::setViewValueXY(float x, float y)
{
    if (UI_Value *v = getViewValue()) {
        const float xy[2] = {x, y};
        v->setValues(xy, 2);
    }
}

void DM_Viewport::armClickTimer()
{
    if (UI_Manager *m = getManager())
        m->addTimer(this, myClickInterval, nullptr);
}

void DM_Viewport::removeClickTimer()
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
}

UI_Event *DM_Viewport::detectClick(UI_Event *event, int code)
{
    int x = 0, y = 0;
    paneXY(event, x, y);
    const int mods = event->state.modifiers;
    if (x == myLastX && y == myLastY && code == myLastCode &&
        mods == myLastModifiers && code != DM_ACTION_PRESS)
        return nullptr; // a repeat
    DM_PointerState *ps = myScene ? &myScene->pointerState() : nullptr;
    const int pending = ps && ps->clickButtons && !ps->clickDecided;
    const int relative = ps && ps->relative;
    int produce = 1;
    float move[2];
    if (code == DM_ACTION_PRESS ||
        (code == DM_ACTION_MOTION && myLastCode != DM_ACTION_MOTION)) {
        myPressX = x;
        myPressY = y;
        myPaneAtPressX = getX();
        myPaneAtPressY = getY();
        move[0] = relative ? 0.0f : float(x);
        move[1] = relative ? 0.0f : float(y);
        if (pending) {
            myPressValue.setValues(move, 2);
            myPendingPress.value = &myPressValue;
            myPendingPress.type = UI_VALUE_CHANGE;
            myPendingPress.target = this;
            myPendingPress.source = this;
            myPendingPress.state = event->state;
            myPendingPress.data = code;
            produce = 0;
        }
    } else {
        if (pending)
            produce = 0;
        move[0] = relative ? float(x - myLastX) : float(x);
        move[1] = relative ? float(y - myLastY) : float(y);
    }
    UI_Event *out = nullptr;
    UI_Value *v = getViewValue();
    if (produce && v) {
        v->setValues(move, 2);
        event->value = v;
        event->type = UI_VALUE_CHANGE;
        event->data = code;
        out = event;
    }
    myLastX = x;
    myLastY = y;
    myLastCode = code;
    myLastModifiers = mods;
    return out;
}

UI_Event *DM_Viewport::detectHover(UI_Event *event)
{
    if (myScene)
        myScene->pointerState().clickDecided = 1;
    return detectClick(event, DM_ACTION_MOTION);
}

void DM_Viewport::beginPress(UI_Event *event)
{
    UI_Feel *focus = getFocus();
    const int insideHolder = focus && (focus == this || isDescendantOf(focus));
    if (!insideHolder && myGrabCount == 0)
        setFocus(this, 1);
    myGrabCount++;
    if (myPopup) {
        UI_Feel *p = myPopup;
        myPopup = nullptr;
        removeChildFeel(p);
    }
    // Ctrl and the right button show the current state's menu (its
    // orthographic one in an orthographic-only viewport) at the pointer.
    if (myScene && (event->state.buttons & UI_BUTTON_RIGHT) &&
        (event->state.modifiers & UI_MOD_CTRL)) {
        if (DM_State *state = myScene->getCurrentState()) {
            UI_Feel *menu = isOrthoOnly() ? state->getOrthoMenu() : state->getMenu();
            setOverlayFeel(menu, 0);
            if (menu) {
                placeFeelAtEvent(event, menu);
                requestViewRedraw(0, 1);
            }
        }
    }
    myButtonDown = 1;
    myFlags.set(UI_FEEL_ARMED, 1);
    if (myOverlay) {
        myOverlay->beginPress(event);
        return;
    }
    DM_Viewport *savedOverride = nullptr;
    DM_State *state = nullptr;
    if (myScene) {
        savedOverride = myScene->getActive();
        myScene->setOverride(this);
        state = myScene->getCurrentState();
    }
    if (state) {
        int x = 0, y = 0;
        paneXY(event, x, y);
        setViewValueXY(float(x), float(y));
        event->value = getViewValue();
        state->acceptsEvent(event);
    }
    if (myScene) {
        // With any guide handle active, the one under the pointer is the
        // scene's picked handle until the release; a guide handle takes
        // no tool events, so the press goes on to the state as ever.
        DM_GuideHandle *picked = nullptr;
        if (myScene->guideHandles().anyActive()) {
            int x = 0, y = 0;
            paneXY(event, x, y);
            const float xy[2] = {float(x), float(y)};
            UI_Value at(xy, 2);
            UI_Event source(&at, this, this, DM_ACTION_PRESS);
            picked = myScene->pickGuide(&source);
        }
        myScene->setPickedGuide(picked);
    }
    if (myScene) {
        DM_PointerState &ps = myScene->pointerState();
        if ((ps.clickButtons & event->state.buttons) && myClickInterval) {
            armClickTimer();
            ps.clickTimer = 1;
            ps.clickDecided = 0;
        } else {
            removeClickTimer();
            ps.clickTimer = 0;
            ps.clickDecided = 1;
        }
    }
    if (UI_Event *e = detectClick(event, DM_ACTION_PRESS))
        deliverEvent(e);
    if (myScene)
        myScene->setOverride(savedOverride == myScene->getCurrent()
                                 ? nullptr
                                 : savedOverride);
}

void DM_Viewport::dragMoved(UI_Event *event)
{
    if (myOverlay) {
        myOverlay->dragMoved(event);
        return;
    }
    DM_PointerState *ps = myScene ? &myScene->pointerState() : nullptr;
    const int pending = ps && ps->clickButtons && !ps->clickDecided;
    UI_Event *e = detectClick(event, DM_ACTION_DRAG);
    if (!e && pending) {
        int x = 0, y = 0;
        paneXY(event, x, y);
        if (x != myPressX || y != myPressY) {
            // Moved away before the release: the press was a drag.
            myPendingPress.data = DM_ACTION_PRESS;
            ps->clickDecided = 1;
            ps->clickTimer = 0;
            removeClickTimer();
            deliverEvent(&myPendingPress);
        }
    }
    if (e)
        deliverEvent(e);
}

void DM_Viewport::loseFocus(UI_Event *event)
{
    if (!myOverlay) {
        DM_PointerState *ps = myScene ? &myScene->pointerState() : nullptr;
        const int pending = ps && ps->clickButtons && !ps->clickDecided;
        UI_Event *e = detectClick(event, DM_ACTION_RELEASE);
        if (!e && pending) {
            // Released before it moved: the press was a click.
            myPendingPress.data = DM_ACTION_CLICK;
            ps->clickDecided = 1;
            e = &myPendingPress;
        }
        if (ps && ps->clickTimer) {
            ps->clickTimer = 0;
            removeClickTimer();
        }
        if (e && myButtonDown)
            deliverEvent(e);
    } else {
        UI_Feel *over = myOverlay;
        over->loseFocus(event);
        if (myOverlay == over) {
            myOverlay = nullptr;
            removeChildFeel(over);
        }
    }
    if (myOverlayEndPending && myScene) {
        // The hotkey went up during the press: the overlay ends with it.
        DM_State *state = myScene->getCurrentState();
        if (state && state->getMode() == DM_STATE_OVERLAY) {
            queueCaptureRelease();
            state->exit();
            if (!containsWindowPoint(event))
                if (DM_State *now = myScene->getCurrentState())
                    now->interrupt(nullptr);
        }
    }
    if (myScene)
        myScene->setPickedGuide(nullptr);
    myOverlayEndPending = 0;
    myButtonDown = 0;
    myFlags.set(UI_FEEL_ARMED, 0);
    dropGrab();
}

void DM_Viewport::dropGrab()
{
    if (myGrabCount > 0 && --myGrabCount == 0) {
        myHeldByHotkey = 0;
        if (getFocus() == this)
            setFocus(this, 0);
    }
}

void DM_Viewport::releaseInput()
{
    myButtonDown = 0;
    myOverlayEndPending = 0;
    myHeldByHotkey = 0;
    myGrabCount = 0;
    myFlags.set(UI_FEEL_ARMED, 0);
    setKeyCapture(0);
    if (getFocus() == this)
        setFocus(this, 0);
}

int DM_Viewport::forwardKey(UI_Event *event)
{
    return myScene ? myScene->handleKey(event) : 0;
}

int DM_Viewport::forwardViewerKey(UI_Event *event)
{
    return myScene ? myScene->handleViewerKey(event) : 0;
}

void DM_Viewport::keyPressed(UI_Event *event)
{
    if (event->type == UI_KEYUPDOWN) {
        keyUpDown(event);
        return;
    }
    UI3D_SceneFeel::keyPressed(event);
}

void DM_Viewport::queueCaptureRelease()
{
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&DM_Viewport::releaseKeyCapture), this);
    sendEvent(&e, 0);
}

void DM_Viewport::releaseKeyCapture(UI_Event *) { setKeyCapture(0); }

void DM_Viewport::keyUpDown(UI_Event *event)
{
    if (!myScene)
        return;
    DM_State *current = myScene->getCurrentState();
    const int key = event->state.key;
    if (!event->state.value) {
        // A key went up: a state held by it lets go.
        if (!current || !current->isHotkey(key))
            return;
        if (current->getMode() != DM_STATE_OVERLAY) {
            queueCaptureRelease();
            return;
        }
        if (!event->state.buttons) {
            queueCaptureRelease();
            current->exit();
        } else {
            myOverlayEndPending = 1;
        }
        if (getFocus() == this || myHeldByHotkey)
            dropGrab();
        return;
    }
    if (event->state.modifiers & UI_MOD_ALT)
        return;
    if (DM_State *s = myScene->states().findHotkeyState(event)) {
        setKeyCapture(1);
        UI_Feel *focus = getFocus();
        const int inside = focus && (focus == this || isDescendantOf(focus));
        if (!inside && myGrabCount == 0) {
            setFocus(this, 1);
            myHeldByHotkey = 1;
        }
        myGrabCount++;
        s->enter(DM_STATE_OVERLAY);
    } else if (current && current->getMode() != DM_STATE_OVERLAY &&
               current->isHotkey(key)) {
        setKeyCapture(1);
    }
}

void DM_Viewport::handleEvent(UI_Event *event)
{
    if (event->type != UI_TIMER || !myScene ||
        !myScene->pointerState().clickTimer) {
        UI3D_SceneFeel::handleEvent(event);
        return;
    }
    DM_PointerState &ps = myScene->pointerState();
    int x = 0, y = 0;
    paneXY(event, x, y);
    if (x == myPressX && y == myPressY) {
        armClickTimer();
        return;
    }
    removeClickTimer();
    ps.clickTimer = 0;
    if (!ps.clickDecided) {
        ps.clickDecided = 1;
        myPendingPress.data = DM_ACTION_PRESS;
        deliverEvent(&myPendingPress);
    }
}

int DM_Viewport::deliverEvent(UI_Event *event)
{
    if (!myScene)
        return 0;
    DM_State *state = myScene->getCurrentState();
    if (!state) {
        myScene->reenterSelectedState();
        return 1;
    }
    return state->handleMouseEvent(event);
}

void DM_Viewport::locate(UI_Event *event)
{
    // Motion without a button reaches only a state that asks for it.
    DM_State *state = myScene ? myScene->getCurrentState() : nullptr;
    if (!state || !state->clicksDetected())
        return;
    if (UI_Event *e = detectHover(event))
        state->handleMouseEvent(e);
}

void DM_Viewport::beginLocate(UI_Event *event)
{
    // A view that hides the cursor shows the invisible one while the
    // pointer is inside; the flag in force before comes back on leaving.
    const int hide = (getViewState().wordB & GR_B_HIDE_CURSOR) != 0;
    mySavedCursorHidden = RE_OGLRender::setCursorsHidden(hide);
    if (hide)
        if (RE_OGLRender *r = getRenderer())
            if (RE_Cursor *c = r->getCursor("invisible"))
                UI3D_SceneFeel::pushCursor(c);
    if (myScene) {
        if (DM_State *state = myScene->getCurrentState())
            state->resume(nullptr);
        myScene->setOverride(this);
    }
    UI3D_SceneFeel::beginLocate(event);
    if (RE_Cursor *c = myDeferredCursor) {
        myDeferredCursor = nullptr;
        UI3D_SceneFeel::pushCursor(c);
    }
}

void DM_Viewport::endLocate(UI_Event *event)
{
    if (myScene) {
        if (DM_State *state = myScene->getCurrentState()) {
            if (state->getMode() == DM_STATE_OVERLAY)
                state->exit();
        }
        if (DM_State *state = myScene->getCurrentState())
            state->interrupt(nullptr);
        if (myScene->getActive() == this)
            myScene->setOverride(nullptr);
    }
    UI3D_SceneFeel::endLocate(event);
    if (mySavedCursorHidden >= 0) {
        RE_OGLRender::setCursorsHidden(mySavedCursorHidden);
        mySavedCursorHidden = -1;
    }
    if ((getViewState().wordB & GR_B_HIDE_CURSOR) && getRenderer())
        UI3D_SceneFeel::popCursor();
}

int DM_Viewport::dropAccept(UI_DragSource *source, const char *kind)
{
    if (int taken = UI3D_SceneFeel::dropAccept(source, kind))
        return taken;
    return myScene ? myScene->ownerHook1(this, source, kind) : 0;
}

int DM_Viewport::dropTest(UI_DragSource *source)
{
    if (int answer = UI3D_SceneFeel::dropTest(source))
        return answer;
    return myScene ? myScene->ownerHook2(this, source) : 0;
}

void DM_Viewport::dropChoices(UI_DragSource *source, std::vector<UI_DropChoice> &choices)
{
    UI3D_SceneFeel::dropChoices(source, choices);
    if (myScene)
        myScene->ownerHook3(this, source, choices);
}

void DM_Viewport::dragLeft(UI_Event *event)
{
    if (getFocus() == this)
        return;
    if (UI_Feel *over = myOverlay) {
        over->dragLeft(event);
        myOverlay = nullptr;
        removeChildFeel(over);
    }
    myButtonDown = 0;
}

void DM_Viewport::dragEntered(UI_Event *event)
{
    if (getFocus() == this)
        return;
    beginPress(event);
    myButtonDown = 1;
}

// Gadgets over the pane -----------------------------------------------------------

void DM_Viewport::removeChildFeel(UI_Feel *feel)
{
    if (!feel)
        return;
    removeChild(feel);
    if (!feel->flags().isSet(UI_FEEL_OVERLAY))
        requestViewRedraw(1, 1);
}

void DM_Viewport::doClose()
{
    for (UI_Feel **slot : {&myOverlay, &myPopup})
        if (UI_Feel *f = *slot) {
            *slot = nullptr;
            removeChildFeel(f);
        }
    UI3D_SceneFeel::doClose();
}

void DM_Viewport::setOverlayFeel(UI_Feel *feel, int drawSceneToo)
{
    if (UI_Feel *p = myPopup) {
        myPopup = nullptr;
        removeChildFeel(p);
    }
    if (UI_Feel *o = myOverlay) {
        myOverlay = nullptr;
        removeChildFeel(o);
    }
    myOverlay = feel;
    if (feel) {
        appendChild(feel);
        myDrawSceneUnderOverlay = drawSceneToo & 1;
    }
    if (myScene)
        if (DM_State *state = myScene->getCurrentState())
            state->setFixedViewport(this);
}

void DM_Viewport::showPopupFeel(UI_Event *event, UI_Feel *feel)
{
    if (UI_Feel *p = myPopup) {
        myPopup = nullptr;
        removeChildFeel(p);
    }
    if (!feel)
        return;
    if (UI_Feel *o = myOverlay) {
        myOverlay = nullptr;
        removeChildFeel(o);
    }
    myPopup = feel;
    appendChild(feel);
    placeFeelAtEvent(event, feel);
    requestViewRedraw(0, 1);
}

void DM_Viewport::placeFeelAtEvent(UI_Event *event, UI_Feel *feel)
{
    // The pointer lies a third of the feel below its top, and the feel
    // stays inside the pane: it is drawn in the pane's own GL viewport
    // after the scene (there are no overlay planes over the whole window),
    // so a part of it beyond the pane would not be seen.
    feel->layout(getRenderer());
    const float ppu = float(UIpixelsPerUnit(getRenderer()));
    int px = 0, py = 0;
    if (event)
        paneXY(event, px, py);
    float fx = float(px) / ppu;
    float fy = float(py) / ppu - feel->getUnitHeight() * 0.6666667f;
    const float paneW = getUnitWidth(), paneH = getUnitHeight();
    const float gap = 2.0f / ppu;
    if (fx + feel->getUnitWidth() > paneW)
        fx = fx - feel->getUnitWidth() - gap;
    if (fx < 0) {
        // No room on either side: the feel goes under the pointer instead,
        // so that it does not cover it.
        fx = gap;
        fy -= feel->getUnitHeight() * 0.6666667f + gap;
    }
    if (fy + feel->getUnitHeight() > paneH)
        fy = paneH - feel->getUnitHeight() - gap;
    if (fy < 0)
        fy = gap;
    feel->setPosition(fx, fy);
}

// Cursors ---------------------------------------------------------------------------

void DM_Viewport::pushCursor(RE_Cursor *c)
{
    if (!myFlags.isSet(UI_FEEL_INSIDE)) {
        myDeferredCursor = c;
        return;
    }
    myDeferredCursor = nullptr;
    UI3D_SceneFeel::pushCursor(c);
}

void DM_Viewport::setCursor(RE_Cursor *c)
{
    if (!myFlags.isSet(UI_FEEL_INSIDE)) {
        myDeferredCursor = c;
        return;
    }
    myDeferredCursor = nullptr;
    UI3D_SceneFeel::setCursor(c);
}

void DM_Viewport::popCursor()
{
    if (myDeferredCursor) {
        myDeferredCursor = nullptr;
        return;
    }
    UI3D_SceneFeel::popCursor();
}
