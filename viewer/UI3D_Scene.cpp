#include "viewer/UI3D_Scene.h"

#include "gr/GR_DetailRender.h"
#include "gr/GR_PickCache.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Plane.h"
#include "render/RE_OGLRender.h"

#include <GL/gl.h>
#include <cmath>

// UI3D_Detail ---------------------------------------------------------------

UI3D_Detail::UI3D_Detail() : myRender(new GR_DetailRender), myPickCache(new GR_PickCache) {}

UI3D_Detail::~UI3D_Detail() = default;

int UI3D_Detail::setDetail(GU_Detail *gdp)
{
    if (gdp == myDetail)
        return 0;
    myDetail = gdp;
    invalidate();
    return 1;
}

void UI3D_Detail::invalidate()
{
    setDetailFlag(UI3D_DETAIL_REBUILD, 1);
    myPickCache->invalidate();
}

void UI3D_Detail::render(RE_OGLRender *r, int, int, int, int, void *)
{
    if (!r || !myDetail || !isDrawable())
        return;
    GR_DisplayOption *dopt = myDrawView ? static_cast<GR_DisplayOption *>(myDrawView)
                                        : GRgetDefaultDisplayOption();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(myTransform.data());
    if (dopt->getDisplayMode() == 1)
        myRender->drawWire(myDetail, r, dopt->lod, dopt, 0, 1);
    else
        myRender->drawShaded(myDetail, r, dopt->lod, nullptr, dopt, 0.0f, nullptr, 1);
    glPopMatrix();
    setDetailFlag(UI3D_DETAIL_REBUILD, 0);
}

void UI3D_Detail::drawPick(RE_OGLRender *r, int, int, int, int, void *)
{
    if (!r || !myDetail || !isDrawable())
        return;
    GR_DisplayOption *dopt = myDrawView ? static_cast<GR_DisplayOption *>(myDrawView)
                                        : GRgetDefaultDisplayOption();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(myTransform.data());
    myRender->pick(myDetail, r, dopt->lod, dopt, dopt->getDisplayMode() != 1, myPickCache.get());
    glPopMatrix();
}

// UI3D_SceneLook ------------------------------------------------------------

UI3D_SceneLook::UI3D_SceneLook(GR_ViewState *viewState)
    : myViewState(viewState)
{
}

void UI3D_SceneLook::renderBackground(RE_OGLRender *r, int x, int y, int w,
                                      int h, int)
{
    myPaneW = w > 0 ? w : 1;
    myPaneH = h > 0 ? h : 1;
    if (!r)
        return;
    if (myViewState)
        myViewState->placeViewport(*r, x, y, myPaneW, myPaneH);
    else
        r->applyViewport(short(x), short(x + myPaneW - 1), short(y),
                         short(y + myPaneH - 1));
    float cr = 0, cg = 0, cb = 0;
    if (myViewState)
        myViewState->color(GR_BACKGROUND).getRGB(&cr, &cg, &cb);
    glClearColor(cr, cg, cb, 1.0f);
    r->setDepthTest(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    reloadView(r);
}

void UI3D_SceneLook::reloadView(RE_OGLRender *r)
{
    if (r && myViewState)
        myViewState->setupProjection(*r, short(myPaneW), short(myPaneH));
}

int UI3D_SceneLook::beginPick(RE_OGLRender *r, unsigned *, int capacity,
                              int originX, int originY, int w, int h,
                              int boxX, int boxY, int boxW, int boxH)
{
    if (!r || capacity < 1)
        return 0;
    myPaneW = w > 0 ? w : 1;
    myPaneH = h > 0 ? h : 1;
    r->applyViewport(short(originX), short(originX + myPaneW - 1),
                     short(originY), short(originY + myPaneH - 1));
    // The renderer narrows every projection loaded while it picks to the
    // box, as a pick matrix would.
    r->beginPick(this, capacity, short(originX + boxX), short(originY + boxY),
                 short(boxW), short(boxH));
    myPicking = 1;
    return 1;
}

int UI3D_SceneLook::endPick(RE_OGLRender *r, unsigned *buffer)
{
    if (!r || !myPicking)
        return 0;
    myPicking = 0;
    // The buffer holds the capacity handed to beginPick; the renderer's own
    // buffer is no larger.
    return r->endPickRecords(buffer, 0x7fffffff);
}

// UI3D_SceneFeel ------------------------------------------------------------

UI3D_SceneFeel::UI3D_SceneFeel() : mySceneLook(new UI3D_SceneLook(&myViewState))
{
}

UI3D_SceneFeel::~UI3D_SceneFeel() = default;

void UI3D_SceneFeel::setSceneLook(std::unique_ptr<UI3D_SceneLook> look)
{
    mySceneLook = look ? std::move(look)
                       : std::unique_ptr<UI3D_SceneLook>(
                             new UI3D_SceneLook(&myViewState));
}

void UI3D_SceneFeel::setPaneSize(int w, int h)
{
    myPaneW = w;
    myPaneH = h;
}

int UI3D_SceneFeel::paneWidth()
{
    int w = myPaneW > 0 ? myPaneW : getWidth();
    return w > 0 ? w : 1;
}

int UI3D_SceneFeel::paneHeight()
{
    int h = myPaneH > 0 ? myPaneH : getHeight();
    return h > 0 ? h : 1;
}

namespace {

// p·m for a row vector with w = 1, without the perspective divide.
UT_Vector3 ui3dPoint(const UT_Vector3 &p, const UT_Matrix4 &m)
{
    UT_Vector3 out;
    p.multiply(out, m);
    return out;
}

UT_Vector3 ui3dDirection(const UT_Vector3 &d, const UT_Matrix4 &m)
{
    UT_Vector3 out;
    d.multiply3(out, m);
    return out;
}

} // namespace

int UI3D_SceneFeel::mapToWorld(float x, float y, UT_Vector3 &origin,
                               UT_Vector3 &dir)
{
    const int w = paneWidth(), h = paneHeight();
    const GR_ProjectionWindow win =
        myViewState.computeProjection(short(w), short(h));
    // The pixel centre on the near plane, in view space.
    const float fx = (x + 0.5f) / float(w), fy = (y + 0.5f) / float(h);
    const float vx = win.left + (win.right - win.left) * fx;
    const float vy = win.bottom + (win.top - win.bottom) * fy;
    UT_Vector3 o, d;
    if (win.ortho) {
        o.assign(vx, vy, -win.nearDist);
        d.assign(0, 0, -1);
    } else {
        o.assign(0, 0, 0);
        d.assign(vx, vy, -win.nearDist);
    }
    myViewState.updateInverse();
    const UT_Matrix4 &inv = myViewState.inverseTransform();
    origin = ui3dPoint(o, inv);
    dir = ui3dDirection(d, inv);
    if (dir.normalize() == 0.0)
        return -1;
    return 0;
}

int UI3D_SceneFeel::projectToPane(const UT_Vector3 &p, float *x, float *y)
{
    const int w = paneWidth(), h = paneHeight();
    const GR_ProjectionWindow win =
        myViewState.computeProjection(short(w), short(h));
    myViewState.updateView();
    const UT_Vector3 v = ui3dPoint(p, myViewState.viewTransform());
    float px = v.x(), py = v.y();
    if (!win.ortho) {
        // In front of the eye the view-space z is negative.
        if (v.z() >= 0.0f)
            return -1;
        const float s = win.nearDist / -v.z();
        px *= s;
        py *= s;
    }
    const float fx = (px - win.left) / (win.right - win.left);
    const float fy = (py - win.bottom) / (win.top - win.bottom);
    if (x)
        *x = fx * float(w) - 0.5f;
    if (y)
        *y = fy * float(h) - 0.5f;
    return 0;
}

int UI3D_SceneFeel::intersectPlane(float x, float y, const UT_Plane &plane,
                                   UT_Vector3 &hit)
{
    UT_Vector3 o, d;
    if (mapToWorld(x, y, o, d))
        return -1;
    return plane.intersectRay(o, d, hit);
}

int UI3D_SceneFeel::nearestOnLine(float x, float y, const UT_Vector3 &origin,
                                  const UT_Vector3 &dir, UT_Vector3 &out)
{
    UT_Vector3 o, d;
    if (mapToWorld(x, y, o, d))
        return -1;
    // Closest points of the lines origin + s·dir and o + t·d.
    const UT_Vector3 &a = dir;
    const double aa = a.dot(a), ad = a.dot(d), dd = d.dot(d);
    const double denom = aa * dd - ad * ad;
    if (std::fabs(denom) <= 1e-10 * aa * dd || aa == 0.0)
        return -1;
    UT_Vector3 r = origin;
    r -= o;
    const double ar = a.dot(r), dr = d.dot(r);
    const double s = (ad * dr - dd * ar) / denom;
    out.assign(float(origin.x() + s * a.x()), float(origin.y() + s * a.y()),
               float(origin.z() + s * a.z()));
    return 0;
}

void UI3D_SceneFeel::frameBox(const UT_BoundingBox &box, int planeCode)
{
    const int dir = planeCode == 5   ? GR_HOME_TOP
                    : planeCode == 4 ? GR_HOME_RIGHT
                                     : GR_HOME_FRONT;
    myViewState.home(short(paneWidth()), short(paneHeight()), box, dir);
}
