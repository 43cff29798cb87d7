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

#include <cstdint>
#include <memory>

class GR_DetailRender;
class GR_PickCache;
class GU_Detail;
class UT_BoundingBox;
class UT_Plane;

// Flags of a detail look.
enum UI3D_DetailFlag : uint32_t {
    UI3D_DETAIL_REBUILD = 0x1,     // the drawing must be rebuilt
    UI3D_DETAIL_TEMPORARY = 0x20,  // a temporary detail (a tool's preview)
    UI3D_DETAIL_PICKABLE = 0x1000  // picked in construction-plane space
};
static_assert(UI3D_DETAIL_TEMPORARY == 32 && UI3D_DETAIL_PICKABLE == 0x1000,
              "detail flags keep their stored values");

// A look that draws one geometry detail under a 4×4 transform, through
// the geometry drawing layer with the display options of the pane that
// draws it: wireframe or shaded by the pane's display mode, and for picks
// every pickable item of the pane's pick mask under its pick names. One
// look may be shown by several panes; each pane names itself (its view
// state) before it draws or picks its details.
class UI3D_Detail : public UI_Look {
public:
    UI3D_Detail();
    ~UI3D_Detail() override;
    const char *className() const override { return "UI3D_Detail"; }

    void render(RE_OGLRender *r, int x, int y, int w, int h, void *extra) override;
    void drawPick(RE_OGLRender *r, int x, int y, int w, int h, void *extra) override;
    // The view state of the pane about to draw or pick (null: the drawing
    // layer's default display options and a shaded view).
    void setDrawView(GR_ViewState *vs) { myDrawView = vs; }
    GR_ViewState *getDrawView() const { return myDrawView; }
    // Marks the drawing for rebuilding (the detail's points moved): the
    // pick data kept for the detail is made again on the next pick.
    void invalidate();
    // The pick data kept for the detail (tests).
    const GR_PickCache &pickCache() const { return *myPickCache; }

    // 1 when the detail changed.
    virtual int setDetail(GU_Detail *gdp);
    GU_Detail *getDetail() const { return myDetail; }
    void setTransform(const UT_Matrix4 &m) { myTransform = m; }
    const UT_Matrix4 &getTransform() const { return myTransform; }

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
    // Gets ready for the spotlight passes of a draw.
    virtual void prepareSpotDraw() {}

private:
    GU_Detail *myDetail = nullptr;
    GR_ViewState *myDrawView = nullptr;
    std::unique_ptr<GR_DetailRender> myRender;
    std::unique_ptr<GR_PickCache> myPickCache;
    UT_Matrix4 myTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float myDepthKey = 0;
    uint32_t myDetailFlags = 0;
};

// The look of the pane itself: background, camera and selection. The view
// state it loads is the pane's.
class UI3D_SceneLook : public UI_Look {
public:
    explicit UI3D_SceneLook(GR_ViewState *viewState);
    const char *className() const override { return "UI3D_SceneLook"; }

    GR_ViewState *getViewState() const { return myViewState; }

    // Places the GL viewport on the pane (x, y its lower-left corner in
    // window pixels, w × h), clears colour and depth to the background
    // colour and loads the camera.
    virtual void renderBackground(RE_OGLRender *r, int x, int y, int w, int h,
                                  int flags);
    virtual void renderForeground(RE_OGLRender *, int, int, int, int, int) {}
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

    // Counts changes of scene content: children are sorted again when it
    // moved since the last sort.
    int getSceneStamp() const { return mySceneStamp; }
    void bumpSceneStamp() { mySceneStamp++; }

protected:
    int myPaneW = 1, myPaneH = 1;

private:
    GR_ViewState *myViewState;
    int mySceneStamp = 1;
    int myPicking = 0;
};

// A pane that shows a scene through its view state: it owns the view
// state and its scene look, and maps between pane positions and the
// world through the camera that the last draw (or setPaneSize) used.
class UI3D_SceneFeel : public UI_Feel {
public:
    UI3D_SceneFeel();
    ~UI3D_SceneFeel() override;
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
    // The pane position of a world point; -1 when it lies on or behind the
    // eye of a perspective camera.
    int projectToPane(const UT_Vector3 &p, float *x, float *y);
    // The hit of the ray through (x, y) with a plane: 0 and the point, or
    // the plane's non-zero answer.
    int intersectPlane(float x, float y, const UT_Plane &plane, UT_Vector3 &hit);
    // The point of the line (origin, dir) nearest to the ray through
    // (x, y): 0 and the point, or -1 when the two are parallel.
    int nearestOnLine(float x, float y, const UT_Vector3 &origin,
                      const UT_Vector3 &dir, UT_Vector3 &out);
    // Frames the box with the camera, oriented by the plane code.
    virtual void frameBox(const UT_BoundingBox &box, int planeCode);

private:
    GR_ViewState myViewState;
    std::unique_ptr<UI3D_SceneLook> mySceneLook;
    int myPaneW = 0, myPaneH = 0;
};
