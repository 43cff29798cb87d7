// The 3D scene gadget that a viewport is built on: a pane (UI3D_SceneFeel)
// with a view state of its own, a scene look (UI3D_SceneLook) that clears
// the pane, loads the camera and runs the selection passes, and detail
// looks (UI3D_Detail) that each draw one geometry detail as a child of
// the pane.
//
// Pane coordinates are pixels of the pane as the toolkit places and draws
// feels: x to the right from its left edge, y upward from its bottom edge
// (the GL window convention). A whole position (x, y) names the pixel
// whose centre is (x + 0.5, y + 0.5).
#pragma once

#include "gr/GR_ViewState.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "util/UT_Color.h"

#include <cstdint>
#include <memory>
#include <vector>

class GR_DetailRender;
class GR_MaterialSource;
class GR_PickCache;
class RE_FrameStore;
class RE_Light;
class RE_WindowInfo;
class RE_OGLMaterial;
class UI_Event;
class GU_Detail;
class UT_BoundingBox;
class UT_Plane;

// Flags of a detail look.
enum UI3D_DetailFlag : uint32_t {
    UI3D_DETAIL_SHOW_AXES = 0x1,      // draw the local axes and mark the origin
    UI3D_DETAIL_CARRIED = 0x2,        // carried for the owner, read by nothing here
    UI3D_DETAIL_SECOND_DRAW = 0x4,    // the second drawing entry draws the detail
    UI3D_DETAIL_AUX_PRIMS = 0x8,      // the "_geo_auxprims_" group as auxiliary geometry
    UI3D_DETAIL_VISIBLE = 0x10,       // drawn at all
    UI3D_DETAIL_KIND_A = 0x20,        // a temporary detail (a tool's preview)
    UI3D_DETAIL_ALTERNATE = 0x40,     // drawn in the alternate (wire) style
    UI3D_DETAIL_KIND_B = 0x80,        // drawn only while kind B is shown
    UI3D_DETAIL_OWN_COLOR = 0x100,    // the detail's colour replaces the options'
    UI3D_DETAIL_LIT = 0x200,          // lit by its light list (or the head light)
    UI3D_DETAIL_NO_DISPLAY_ATTRIBS = 0x400,
    UI3D_DETAIL_SHADED_ONCE = 0x800,  // set after a shaded draw
    UI3D_DETAIL_PICKABLE = 0x1000,    // picked in construction-plane space
    UI3D_DETAIL_TEMPORARY = UI3D_DETAIL_KIND_A,
    UI3D_DETAIL_KINDS = UI3D_DETAIL_KIND_A | UI3D_DETAIL_KIND_B,
    // A new look's flags: a look is pickable in construction-plane space
    // until its owner clears the bit.
    UI3D_DETAIL_INITIAL = UI3D_DETAIL_CARRIED | UI3D_DETAIL_SECOND_DRAW |
                          UI3D_DETAIL_VISIBLE | UI3D_DETAIL_LIT |
                          UI3D_DETAIL_NO_DISPLAY_ATTRIBS | UI3D_DETAIL_PICKABLE
};
static_assert(UI3D_DETAIL_SHOW_AXES == 0x1 && UI3D_DETAIL_TEMPORARY == 32 &&
                  UI3D_DETAIL_VISIBLE == 0x10 && UI3D_DETAIL_LIT == 0x200 &&
                  UI3D_DETAIL_SHADED_ONCE == 0x800 &&
                  UI3D_DETAIL_PICKABLE == 0x1000 && UI3D_DETAIL_INITIAL == 0x1616,
              "detail flags keep their stored values");

// Display lists a detail look keeps: one per level of detail (ten) and
// drawing variant (six: wire, shaded and the third mode, each in the
// opaque and the transparent pass).
enum {
    UI3D_LIST_LEVELS = 10,
    UI3D_LIST_VARIANTS = 6,
    UI3D_LIST_COUNT = UI3D_LIST_LEVELS * UI3D_LIST_VARIANTS
};
static_assert(UI3D_LIST_COUNT == 60, "sixty display lists per detail");
// The list slot of a level and variant, both clamped to their ranges.
int UI3DlistIndex(int level, int variant);

// Bit of the display options' word B that lets alternate-style details
// count in the bounds (one of the bits the options carry for the viewer).
const uint32_t UI3D_OPTIONS_ALTERNATE_SHOWN = 0x10;
// A segment query's code as the viewers read it: beyond the end (-3) is
// 2, behind (-2) is 1, a positive code -1, anything else 0.
int UI3DsegmentCode(int code);

// The process-wide state shared by every detail look: the display options
// of the frame being drawn, the head light, the zero-scale threshold
// (ZANTHOR_CHECK_XFORM) and whether display lists are off
// (KELVO_DISPLAYLIST_OFF), both read once.
// Copies the options of the view being drawn and counts a new frame.
void UI3DbeginFrame(const GR_DisplayOption &options);
// The same, then points the head light (made on first use) along dir.
void UI3DbeginFrame(const GR_DisplayOption &options, const UT_Vector3 &dir);
// The head light, or null before a frame asked for one.
RE_Light *UI3DgetHeadLight();
// The head light's world direction for a view of that rotation (row
// vectors, world to view): the view-space direction (30, 30, 100), above,
// right of and behind the eye, so that the faces turned to the eye are lit.
UT_Vector3 UI3DheadLightDirection(const UT_Matrix4 &rotation);
// Loads the non-ambient lights (at most eight) into GL's fixed-function
// lights under the current model-view and switches them on; the render's
// lighting switch turns them off again. Answers the number loaded. With
// openCones a spot light shines unbounded (a spotlight pass, whose
// projected cone bounds it).
int UI3DloadGLLights(const std::vector<RE_Light *> &lights, int openCones = 0);
// Whether the viewports draw a light in spotlight passes: a light that is
// not ambient and has a cone or a projected map.
int UI3DisSpotPassLight(const RE_Light *light);
// The kinds of detail shown (UI3D_DETAIL_KIND_A, _KIND_B; both at start):
// those the options of the frame being drawn enable; setting them lasts
// until the next frame begins.
void UI3DsetKindsShown(uint32_t kinds);
uint32_t UI3DgetKindsShown();
// The zero-scale threshold (0: no check); read on first use.
float UI3DzeroScaleThreshold();
// Forgets the process-wide state (the head light, the time of the last
// fading render), so that the environment is read again (tests).
void UI3DresetDetailState();

// A copy of the detail look's drawing: called with (data, matrix out,
// time, index) for index 0, 1, 2, ... while it answers non-zero.
typedef int (*UI3D_CopyCallback)(void *data, UT_Matrix4 &out, float time,
                                 int index);

// A look that draws one geometry detail under a 4×4 transform, through
// the geometry drawing layer with the display options of the pane that
// draws it: wireframe or shaded by the pane's display mode, and for picks
// every pickable item of the pane's pick mask under its pick names. One
// look may be shown by several panes; each pane names itself (its view
// state) before it draws or picks its details.
class UI3D_Detail : public UI_Look {
public:
    UI3D_Detail();
    // A look of a detail drawn in a mode, with a word kept for the owner;
    // the second form also gives the look's two colours.
    UI3D_Detail(GU_Detail *gdp, int mode, int userWord);
    UI3D_Detail(GU_Detail *gdp, int mode, int userWord, const UT_Color &background,
                const UT_Color &foreground);
    ~UI3D_Detail() override;
    int getUserWord() const { return myUserWord; }
    const char *className() const override { return "UI3D_Detail"; }
    void getPreferredSize(RE_OGLRender *, float *width, float *height) override
    {
        *width = *height = 0;
    }
    int query() override { return 1; }

    // Skips a detail that is missing, hidden by the zero-scale check, not
    // visible, or of a kind not shown; draws through the detail's display
    // list once the detail has stayed the same for two renders.
    void render(RE_OGLRender *r, int x, int y, int w, int h, void *extra) override;
    void drawPick(RE_OGLRender *r, int x, int y, int w, int h, void *extra) override;
    // The detail's box under the transform, in world space; 0 when there
    // is nothing to bound.
    // Nothing to bound: no detail, an alternate-style detail while the
    // current options leave such details out, or any other detail that is
    // not visible.
    int getBounds(UT_BoundingBox &box) override;
    // The same from every n/100-th point of a detail of n >= 100 points.
    virtual int getSampledBounds(UT_BoundingBox &box);
    // The view state of the pane about to draw or pick (null: the drawing
    // layer's default display options and a shaded view).
    void setDrawView(GR_ViewState *vs) { myDrawView = vs; }
    GR_ViewState *getDrawView() const { return myDrawView; }
    // Marks the drawing for rebuilding (the detail's points moved): the
    // display lists go and the pick data kept for the detail is made again
    // on the next pick.
    void invalidate();
    // Whether the drawing waits to be rebuilt (cleared by a render).
    int needsRebuild() const { return myNeedsRebuild; }
    void setNeedsRebuild(int on) { myNeedsRebuild = on; }
    // The pick data kept for the detail (tests).
    const GR_PickCache &pickCache() const { return *myPickCache; }

    // 1 when the detail changed.
    virtual int setDetail(GU_Detail *gdp);
    GU_Detail *getDetail() const { return myDetail; }
    // Sets the transform; with a zero-scale threshold t (UI3DzeroScaleThreshold)
    // a transform whose upper-left 3×3 lies wholly within -t..t hides the
    // detail. 1 when the detail is shown.
    int setTransform(const UT_Matrix4 &m);
    const UT_Matrix4 &getTransform() const { return myTransform; }
    int isHidden() const { return myHidden; }
    // Drawing mode handed to the drawing layer; a change drops the lists.
    void setMode(int mode);
    int getMode() const { return myMode; }
    // The shading this detail alone draws with, whatever the pane's: 0 the
    // pane's, 1 wireframe, 2 hidden-line wireframe, 3 smooth shaded. A
    // change drops the lists.
    void setShadingOverride(int shading);
    int getShadingOverride() const { return myShadingOverride; }
    // The material of shaded draws (not owned); a change drops the lists.
    void setMaterial(RE_OGLMaterial *material);
    RE_OGLMaterial *getMaterial() const { return myMaterial; }
    // The node that makes the detail's materials (not owned), asked at
    // the material time when the detail has no material of its own: its
    // materials follow the index each primitive carries. A change drops
    // the lists.
    void setMaterialSource(GR_MaterialSource *source);
    GR_MaterialSource *getMaterialSource() const { return myMaterialSource; }
    // The time at which the materials the detail's primitives name are
    // asked for when it is drawn: the view's time.
    void setMaterialTime(float t) { myMaterialTime = t; }
    float getMaterialTime() const { return myMaterialTime; }
    void setColor(const UT_Color &c) { myColor = c; }
    const UT_Color &getColor() const { return myColor; }
    // The textures the drawing bound are kept in its display lists: they
    // go, and the next render binds them afresh (a new colour of the
    // detail's own).
    void freeTextures();
    // The world position of the pivot of the object the detail draws,
    // kept while the object shows its pivot (the origin at first).
    void setPivot(const UT_Vector3 &p) { myPivot = p; }
    const UT_Vector3 &getPivot() const { return myPivot; }
    // Lights of a lit detail (not owned); none: the head light.
    void setLights(const std::vector<RE_Light *> &lights) { myLights = lights; }
    const std::vector<RE_Light *> &getLights() const { return myLights; }
    void setLodScale(float s) { myLodScale = s; }
    // The level of detail the detail draws with: the options' times the
    // detail's own scale.
    float getLodSize(const GR_DisplayOption &options) const;
    void setCopyCallback(void *data, UI3D_CopyCallback callback)
    {
        myCopyData = data;
        myCopyCallback = callback;
    }
    // Deletes every display list (needs the context that made them).
    void dropDisplayLists();
    // How many display lists the look holds, and how many it has made.
    int getListCount() const;
    int getListsMade() const { return myListsMade; }
    // The slot the last render drew with (-1: drawn without a list).
    int getLastListSlot() const { return myLastSlot; }

    // Whether the look draws at all.
    virtual int isDrawable() const { return 1; }
    // Sorting key of transparent children (ascending).
    float getDepthKey() const { return myDepthKey; }
    void setDepthKey(float k) { myDepthKey = k; }
    uint32_t getDetailFlags() const { return myDetailFlags; }
    void setDetailFlag(uint32_t mask, int on)
    {
        myDetailFlags = on ? (myDetailFlags | mask) : (myDetailFlags & ~mask);
    }
    int isTemporary() const { return (myDetailFlags & UI3D_DETAIL_TEMPORARY) != 0; }
    int isPickable() const { return (myDetailFlags & UI3D_DETAIL_PICKABLE) != 0; }
    // Whether the detail's selection is drawn highlighted (on at start);
    // off, the selection is hidden while the detail is drawn.
    void setKeepSelection(int on) { myKeepSelection = on ? 1 : 0; }
    int keepsSelection() const { return myKeepSelection; }
    // Gets ready for the spotlight passes of a draw: enters the lights of
    // the detail that those passes draw into the render's light list,
    // each light once however many details it lights.
    virtual void prepareSpotDraw(RE_OGLRender *r);

private:
    // The drawing of the detail itself (wire or shaded by the options).
    void drawDetail(RE_OGLRender *r, GR_DisplayOption *dopt, float lod);
    // One drawing under lights (null: the detail's colour, or its own
    // style for a detail that is not plain), as a normal draw, the base of
    // the first spotlight pass, or lit by a spotlight pass's light alone.
    enum LightUse { UI3D_LIGHT_NORMAL, UI3D_LIGHT_BASE, UI3D_LIGHT_SPOT };
    void drawLit(RE_OGLRender *r, int plain, const std::vector<RE_Light *> *lights,
                 int how);
    // The options of the pane drawing the detail, or the default ones.
    GR_DisplayOption *currentOptions() const;
    int hasBounds() const;
    void drawAxes(RE_OGLRender *r);
    // Drops the lists when the detail, its cache serial or its cook count
    // moved, else counts the renders it stayed the same (up to 2).
    void trackStability();

    GU_Detail *myDetail = nullptr;
    GR_ViewState *myDrawView = nullptr;
    std::unique_ptr<GR_DetailRender> myRender;
    std::unique_ptr<GR_PickCache> myPickCache;
    UT_Matrix4 myTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UT_Color myColor{UT_Color::RGB, 1, 1, 1};
    UT_Vector3 myPivot{0, 0, 0};
    RE_OGLMaterial *myMaterial = nullptr;
    GR_MaterialSource *myMaterialSource = nullptr;
    float myMaterialTime = 0.0f;
    std::vector<RE_Light *> myLights;
    // Kept between renders so that a warm frame allocates nothing: the
    // lights a draw is lit by and the render's slots they took. A draw
    // moves them out while it runs (a nested draw makes its own).
    std::vector<RE_Light *> myDrawLights;
    std::vector<int> myLightSlots;
    float myDepthKey = 0;
    float myLodScale = 1;
    uint32_t myDetailFlags = UI3D_DETAIL_INITIAL;
    int myUserWord = 0;
    int myMode = 0;
    int myShadingOverride = 0;
    int myNeedsRebuild = 0;
    int myHidden = 0;
    int myKeepSelection = 1;
    // Display-list cache.
    int myStability = 0;
    const GU_Detail *myCachedDetail = nullptr;
    int myCachedSerial = -1;
    int myCachedCook = -1;
    // The level of detail the lists were recorded at (below 0: none yet).
    float myListLod = -1;
    // The options the lists were recorded with (null: none recorded yet).
    std::unique_ptr<GR_DisplayOption> myListOptions;
    int myLists[UI3D_LIST_COUNT];
    // Whether each list was recorded with lighting on: what the drawing
    // layer records depends on it (a wire draw suspends the lighting it
    // finds on), and the lighting is set outside the list.
    bool myListLit[UI3D_LIST_COUNT] = {};
    int myListsMade = 0;
    int myLastSlot = -1;
    void *myCopyData = nullptr;
    UI3D_CopyCallback myCopyCallback = nullptr;
};

// The look of the pane itself: background, camera and selection. The view
// state it loads is the pane's.
// The fade of a pane that keeps its old picture: with a = alpha⁴, the sum
// a + a² + ... + a^k over the k frames that passed (a alone for the first
// fading render, k < 0), a sum strictly between 0 and 1 mapped onto
// 5/255..1 so that a fade never stalls short of the colour.
float UI3DfadeAmount(float alpha, int frames);
// Whole frames (rounded up) in ms milliseconds at fps frames per second.
int UI3DelapsedFrames(double ms, float fps);

class UI3D_SceneLook : public UI_Look {
public:
    explicit UI3D_SceneLook(GR_ViewState *viewState);
    ~UI3D_SceneLook() override;
    const char *className() const override { return "UI3D_SceneLook"; }
    void getPreferredSize(RE_OGLRender *, float *width, float *height) override
    {
        *width = *height = 0.1f;
    }
    int query() override { return 1; }

    GR_ViewState *getViewState() const { return myViewState; }

    // Places the GL viewport on the pane (x, y its lower-left corner in
    // window pixels, w × h), clears depth, fills the background and loads
    // the camera. The background is the view's background colour at the
    // view's opacity (its "clear" value): opaque clears it; below 1 the
    // last picture of the pane is put back and the colour laid over it at
    // the fade of the frames passed since (UI3DfadeAmount).
    virtual void renderBackground(RE_OGLRender *r, int x, int y, int w, int h,
                                  int flags);
    // Keeps the finished picture of a fading pane for its next frame.
    virtual void renderForeground(RE_OGLRender *r, int x, int y, int w, int h,
                                  int flags);
    // Loads the projection and view transform again (a pick narrows the
    // projection to its box).
    virtual void reloadView(RE_OGLRender *r);
    // Brings derived camera data up to date before children draw.
    virtual void updateViewCache() {}

    // A selection pass into buffer (capacity words, OpenGL's hit record
    // layout: name count, minimum and maximum depth, the names): the pane
    // at (originX, originY) in window pixels (lower-left corner) of w × h,
    // the box at (boxX, boxY) of boxW × boxH in pane coordinates (its
    // lower-left corner). 1 when the pass began.
    using UI_Look::beginPick;
    virtual int beginPick(RE_OGLRender *r, unsigned *buffer, int capacity,
                          int originX, int originY, int w, int h, int boxX,
                          int boxY, int boxW, int boxH);
    // The hit count of the pass; negative when the buffer overflowed.
    int endPick(RE_OGLRender *r, unsigned *buffer) override;

    // The program's scene stamp: a counter that moves whenever the scene
    // content changes in a way that changes the order the viewports draw
    // their details in (a detail's draw priority). Each viewport sorts its
    // children again when it moved since its last sort.
    static int getSceneStamp();
    static void bumpSceneStamp();

    // The clock of the fade in milliseconds (tests give their own).
    void setClock(double (*clock)()) { myClock = clock; }
    // The fade of the last background (1 when it was cleared opaquely).
    float getLastFade() const { return myLastFade; }
    // Renders left that clear the background fully (after a minimise).
    int getFullClears() const { return myFullClears; }

protected:
    int myPaneW = 1, myPaneH = 1;

private:
    static void minimizeChanged(void *data, int state);
    // The fading fill of a pane with the background option: the kept
    // picture, then the colour (cr, cg, cb) over it inside the border.
    void fadeBackground(RE_OGLRender *r, int x, int y, float cr, float cg,
                        float cb, float alpha);

    GR_ViewState *myViewState;
    int myPicking = 0;
    int myMinimizeSlot = -1;
    int myFullClears = 1;
    // The fade: the pane's last picture, the clock the fade reads, the
    // last fade and whether the current frame fades. When the previous
    // fading render ran is the program's, shared by every pane.
    std::unique_ptr<RE_FrameStore> myStore;
    double (*myClock)() = nullptr;
    float myLastFade = 1;
    int myFading = 0;
};

// A pane that shows a scene through its view state: it owns the view
// state and its scene look, and maps between pane positions and the
// world through the camera that the last draw (or setPaneSize) used.
class UI3D_SceneFeel : public UI_Feel {
public:
    // window: the pane's window description (null for a pane in a
    // dialog), kept with the title "UI3D_SceneFeel".
    explicit UI3D_SceneFeel(const RE_WindowInfo *window = nullptr);
    ~UI3D_SceneFeel() override;
    const RE_WindowInfo *getWindowInfo() const { return myWindowInfo.get(); }
    const char *className() const override { return "UI3D_SceneFeel"; }

    GR_ViewState &getViewState() { return myViewState; }
    const GR_ViewState &getViewState() const { return myViewState; }
    UI3D_SceneLook *getSceneLook() const { return mySceneLook.get(); }
    // Replaces the scene look (the pane owns it); null puts back a plain
    // one.
    void setSceneLook(std::unique_ptr<UI3D_SceneLook> look);

    // The pane size the camera maps with, in pixels. Drawing sets it; a
    // pane that has not drawn uses its layout size.
    void setPaneSize(int w, int h);
    int paneWidth();
    int paneHeight();

    // The world ray through a pane position: from the eye (perspective) or
    // the near plane (orthographic) along the unit viewing direction. 0,
    // or -1 when the camera cannot be inverted.
    int mapToWorld(float x, float y, UT_Vector3 &origin, UT_Vector3 &dir);
    // The same ray from the point on the near plane under the pixel's
    // centre; ortho (when given) says whether the view is orthographic.
    int mapToNearPlane(float x, float y, UT_Vector3 &nearPoint,
                       UT_Vector3 &dir, int *ortho = nullptr);
    // The pane position of a world point; -1 and (0, 0) when it lies on or
    // behind the eye of a perspective camera.
    int projectToPane(const UT_Vector3 &p, float *x, float *y);
    // The intersections take the window point (x, y) as viewRay does and
    // start from its ray.
    // The hit of the ray through (x, y) with a plane: 0 and the point, or
    // the plane's non-zero answer.
    int intersectPlane(float x, float y, const UT_Plane &plane, UT_Vector3 &hit);
    // The point of the line (origin, dir) nearest to the ray through
    // (x, y): 0 and the point, or -1 when the two are parallel.
    // The segment from a to b against the ray through (x, y): out becomes
    // the point of the segment's line nearest the ray. 0 when it lies on
    // the segment, 1 when it lies behind a or behind the ray's start, 2
    // when it lies beyond b; -1 when the two run parallel (out unchanged).
    int intersectSegment(float x, float y, const UT_Vector3 &a,
                         const UT_Vector3 &b, UT_Vector3 &out);
    int nearestOnLine(float x, float y, const UT_Vector3 &origin,
                      const UT_Vector3 &dir, UT_Vector3 &out);
    // The world ray through a window point by unprojecting it at the near
    // and far planes through the view's model-view and projection matrices
    // and the pane's viewport: start (the near point) and the unit
    // direction. When the matrices cannot be inverted the model-view is
    // disturbed slightly and tried again, up to 300 times; then, or without
    // a renderer, the direction is (0, 0, 1). 1 when a ray was found.
    int viewRay(float x, float y, UT_Vector3 &start, UT_Vector3 &dir);
    int viewDirection(float x, float y, UT_Vector3 &dir);
    // Attempts the last viewRay made.
    int getLastRayAttempts() const { return myRayAttempts; }
    // The matrices viewRay unprojects through (column-major, as OpenGL
    // keeps them) and the viewport.
    void getUnprojectMatrices(double modelView[16], double projection[16],
                              int viewport[4]);
    // Value-driven intersections: the event's value holds the window point
    // in its first two floats; on a hit the point's coordinates are stored
    // into that value and the event answered, on a miss null.
    virtual UI_Event *intersectLineEvent(UI_Event *e, const UT_Vector3 &origin,
                                         const UT_Vector3 &dir);
    virtual UI_Event *intersectPlaneEvent(UI_Event *e, const UT_Plane &plane);
    // Frames the box with the camera, oriented by the plane code.
    virtual void frameBox(const UT_BoundingBox &box, int planeCode);

private:
    GR_ViewState myViewState;
    std::unique_ptr<UI3D_SceneLook> mySceneLook;
    std::unique_ptr<RE_WindowInfo> myWindowInfo;
    int myPaneW = 0, myPaneH = 0;
    int myRayAttempts = 0;
};
