// Everything a 3D viewport needs to place its camera and draw: the display
// options followed by the view block (projection parameters, the window
// into the image plane, the view transform built from translation, pivot
// and rotation, the home framing and the viewport's pixel box). The
// viewers own one per viewport, copy them between views, feed them the
// user's navigation and read and write their stored forms; the drawing code
// loads the projection and model-view matrices from it before it draws.
//
// Matrices are row-vector UT_Matrix4s: a world point x becomes
// (x - pivot)·rotation + pivot - translation in view space.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iosfwd>

#include "gr/GR_DisplayOption.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

class GR_Render;
class RE_OGLRender;
class UT_BoundingBox;

// Bits of the view flag word.
enum GR_ViewFlag : uint32_t {
    GR_VIEW_ORTHO = 1u << 0,         // orthographic projection
    GR_VIEW_CARRIED_A = 1u << 1,     // carried for the viewers ('a')
    GR_VIEW_DIRTY = 1u << 2,         // view transform out of date
    GR_VIEW_INVERSE_DIRTY = 1u << 3, // inverse view transform out of date
    GR_VIEW_CARRIED_B = 1u << 4,     // carried for the viewers ('b')
    GR_VIEW_SPARE = 1u << 5,
    GR_VIEW_STORED = 1u << 6         // set from a stored form or by framing
};
static_assert(GR_VIEW_ORTHO == 0x1 && GR_VIEW_CARRIED_A == 0x2 &&
                  GR_VIEW_DIRTY == 0x4 &&
                  GR_VIEW_INVERSE_DIRTY == 0x8 && GR_VIEW_CARRIED_B == 0x10 &&
                  GR_VIEW_STORED == 0x40,
              "view flags keep their stored positions");

// Home framing directions.
enum GR_HomeDirection {
    GR_HOME_RIGHT_SIDE = 0, // looking along -x: across y, up z
    GR_HOME_TOP_SIDE = 1,   // across z, up x
    GR_HOME_FRONT = 2,      // no rotation
    GR_HOME_RIGHT = 4,      // across z, up y
    GR_HOME_TOP = 5         // across x, up z
};

// The window that the last projection set-up loaded.
struct GR_ProjectionWindow {
    int ortho = 0;
    float left = 0, right = 0, bottom = 0, top = 0, nearDist = 0,
          farDist = 0;
};

// The near and far planes a view takes: a near plane below GR_MIN_NEAR is
// raised to it, a far plane of 0 or less becomes GR_DEFAULT_FAR; a value
// that is not a finite number takes the same replacement (an infinite
// plane makes a projection of NaN, and nothing is drawn).
const float GR_MIN_NEAR = 0.001f;
const float GR_DEFAULT_FAR = 10000.0f;

// The view block: copied as a whole.
struct GR_ViewBlock {
    float orthoWidth = 1.0f;
    float focal = 50.0f;
    float aperture = 41.4214f;
    float winX = 0, winY = 0;
    float winSize = 1.0f;
    float clear = 1.0f;
    float carried[11] = {0, 0, 0, 0, 1.0f, 0, 1.0f, 0.1f, 0.1f, 0.1f, 1.0f};
    int carriedInt = 0;
    float winRoll = 0;
    float nearDist = 0.1f, farDist = 10000.0f;
    void setClipPlanes(float nearValue, float farValue)
    {
        nearDist = nearValue >= GR_MIN_NEAR && std::isfinite(nearValue) ? nearValue : GR_MIN_NEAR;
        farDist = farValue > 0.0f && std::isfinite(farValue) ? farValue : GR_DEFAULT_FAR;
    }
    float resX = 1.0f, resY = 1.0f;
    float aspectX = 4.0f, aspectY = 3.0f;
    float pixelAspect = 1.0f;
    float widthScale = 1.0f, heightScale = 1.0f;

    // The last projection (setupProjection).
    float lastNear = 0.1f, lastFar = 10000.0f;
    float lastCentreX = 0, lastCentreY = 0;
    float lastWidth = 41.4214f, lastHeight = 41.4214f;
    float lastBaseWidth = 41.4214f, lastBaseHeight = 41.4214f;

    uint32_t flags = GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
    UT_Vector3 t{0, 0, 0};
    UT_Vector3 p{0, 0, 0};
    float tumbleX = 0, tumbleY = 0;
    UT_Matrix4 rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UT_Matrix4 view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UT_Matrix4 inverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UT_Matrix4 projection{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    void (*callback)(void *) = nullptr;
    void *callbackData = nullptr;

    float homeDistance = 5.0f;
    float homePixelWidth = 1.0f;
    float homeOrthoWidth = 1.0f;
    float homeRadius = 1.0f;

    short x1 = 0, x2 = 100, y1 = 0, y2 = 100;
};

// Fog over a view's scene: mode 0 none, 1 linear, 2 exponential, 3
// exponential squared; density, start and end distances, colour.
struct GR_FogParams {
    int mode = 0;
    float density = 1.0f;
    float start = 0.0f, end = 1.0f;
    float rgb[3] = {0, 0, 0};
    float alpha = 1.0f;
};

class GR_ViewState : public GR_DisplayOption {
public:
    // The default view block; the display options are copied from the
    // process's default ("view.pref") when there is one.
    GR_ViewState();
    GR_ViewState(const GR_ViewState &other);
    GR_ViewState &operator=(const GR_ViewState &other);
    ~GR_ViewState() = default;

    const char *className() const { return "GR_ViewState"; }

    // The fog the viewport draws its scene in (none by default).
    GR_FogParams fog;

    // While the viewport runs its spotlight passes: the render light list
    // index of the light being drawn (-1 outside those passes), and the
    // flag of the first pass, which lays down the light that owes nothing
    // to the spotlights before adding its own. The pass number beside
    // them (transparentPass) is 1 for opaque drawing, 2 for the
    // transparent pass and 3 after the spotlight passes.
    int lightIndex = -1;
    int spotPass = 0;

    GR_ViewBlock &block() { return myView; }
    const GR_ViewBlock &block() const { return myView; }
    int isOrtho() const { return (myView.flags & GR_VIEW_ORTHO) != 0; }
    void setOrtho(int on);

    // Stores the box (inclusive bounds), applies it as the GL viewport and
    // scissors to its intersection with the scissor box in force before.
    void placeViewport(RE_OGLRender &r, int x, int y, int width, int height);
    void viewportBox(short &x1, short &x2, short &y1, short &y2) const;
    // The viewport width x2 - x1 + 1.
    int viewportWidth() const { return myView.x2 - myView.x1 + 1; }

    // Works out the projection for a viewport of w × h pixels and stores it
    // as the last projection (no GL).
    GR_ProjectionWindow computeProjection(short w, short h);
    // computeProjection, then loads it and the view transform on r (the
    // projection matrix is read back unless r is picking).
    void setupProjection(RE_OGLRender &r, short w, short h);

    void updateView();
    void updateInverse();
    const UT_Matrix4 &viewTransform() const { return myView.view; }
    const UT_Matrix4 &inverseTransform() const { return myView.inverse; }

    // Navigation.
    void rotate(int axisCode, float degrees);
    void rotate(const UT_Vector3 &axis, float degrees);
    void tumbleFromStart(float dx, float dy, int reset);
    void track(float dx, float dy);
    void dolly(float amount);
    void zoom(float amount);
    void boxZoom(short xa, short ya, short xb, short yb);
    void home(short w, short h, const UT_BoundingBox &box, int direction);

    // The guides (GR_Guides.cpp). World space, after the scene's camera:
    // grids (XY, XZ, YZ) of twice the home radius, then the origin axes.
    // Screen space, drawn last: the gnomon, the field chart, the safe area.
    void drawWorldGuides(GR_Render *r) const;
    void drawScreenGuides(GR_Render *r, short width, short height) const;
    // A grid of 20 by 20 cells of the size in the XY plane turned by the
    // angle about the axis ('x', 'y' or 'z'), centre lines doubled in width.
    void drawGridPlane(GR_Render *r, char axis, float degrees, float size) const;
    // The three axes from the origin, labelled (one list, rebuilt for a new
    // length; the first two drawings of the process rebuild it).
    void drawOriginAxes(GR_Render *r, float length) const;
    // The world axes as the camera sees them, at the lower-left corner (one
    // list, rebuilt for a new size or rotation); nothing in a viewport under
    // 60 pixels either way.
    void drawViewAxes(GR_Render *r, short width, short height) const;
    // The 4:3 frame's 24 by 24 chart, and its safe rectangles (frame,
    // action safe, title safe). Nothing for an empty scissor box.
    void drawFieldChart(GR_Render *r) const;
    void drawSafeArea(GR_Render *r) const;

    // Stored forms: 0, or -1 on a hard stream error (keyword form) or any
    // failed read (positional form). What was read before the end stays.
    int loadKeywords(std::istream &is);
    int loadPositional(std::istream &is, int version);

    // The process's default display options, or null (reads "view.pref"
    // on first use).
    static const GR_ViewState *getDefault();
    // Forgets the default and the search (tests only).
    static void resetDefault();

private:
    struct NoDefault {};
    explicit GR_ViewState(NoDefault);
    // The width the navigation divides by: a box of no width counts as one
    // pixel.
    int navWidth() const { return std::max(viewportWidth(), 1); }
    void dirty() { myView.flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY; }
    void buildView();

    GR_ViewBlock myView;
};
