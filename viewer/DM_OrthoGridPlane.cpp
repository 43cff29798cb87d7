#include "viewer/DM_OrthoGridPlane.h"

#include "math/UT_BoundingBox.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "util/UT_Color.h"
#include "viewer/DM_Viewport.h"

#include <cmath>
#include <cstdlib>

namespace {

// The visible lines of one family: the coordinate range lo..hi, the
// spacing and the pane's pixel extent across the family.
void visibleLines(float lo, float hi, float s, int pixels, int &first,
                  int &last)
{
    first = 1;
    last = 0;
    if (s == 0.0f)
        return;
    if (lo > hi)
        std::swap(lo, hi);
    // The quotients in the grid's own precision: a range ending on a line
    // (-2 / 0.1) gives that line's number, where widening the float
    // spacing first would give the one before it.
    const float f = std::trunc(lo / s), l = std::trunc(hi / s);
    // Far beyond any pane: no lines (and no overflow of the indices).
    if (!(std::fabs(f) < 1e9f && std::fabs(l) < 1e9f))
        return;
    int a = int(f), b = int(l);
    if (a >= b || double(pixels) / double(b - a) < 2.0)
        return;
    if (lo > 0)
        a++;
    if (hi < 0)
        b--;
    first = a;
    last = b;
}

void orthoLine(RE_OGLRender &r, const UT_Vector3 &a, const UT_Vector3 &b)
{
    r.move3(a.x(), a.y(), a.z());
    r.draw3(b.x(), b.y(), b.z());
}

} // namespace

DM_OrthoGridPlane::DM_OrthoGridPlane(DM_Viewport *viewport,
                                     const UT_Vector3 &o,
                                     const UT_Vector3 &x, const UT_Vector3 &y,
                                     const UT_Vector3 &n, float sx, float sy,
                                     unsigned dx, unsigned dy)
    : DM_ConstructionPlane(o, x, y, n, 0, sx, sy, dx, dy),
      myViewport(viewport)
{
}

DM_OrthoGridPlane *DM_OrthoGridPlane::forViewType(DM_Viewport *viewport,
                                                  int type)
{
    const UT_Vector3 zero(0, 0, 0);
    if (type == DM_VIEW_TOP)
        return new DM_OrthoGridPlane(viewport, zero, UT_Vector3(1, 0, 0),
                                     UT_Vector3(0, 0, -1), UT_Vector3(0, 1, 0),
                                     0.1f, 0.1f, 10, 10);
    if (type == DM_VIEW_RIGHT)
        return new DM_OrthoGridPlane(viewport, zero, UT_Vector3(0, 0, -1),
                                     UT_Vector3(0, 1, 0), UT_Vector3(1, 0, 0),
                                     0.1f, 0.1f, 10, 10);
    return new DM_OrthoGridPlane(viewport, zero, UT_Vector3(1, 0, 0),
                                 UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1),
                                 0.1f, 0.1f, 10, 10);
}

int DM_OrthoGridPlane::getBounds(UT_BoundingBox &box) const
{
    box.initBounds(0, 0, 0);
    return 1;
}

UT_Vector3 DM_OrthoGridPlane::toWorld(float u, float v) const
{
    return origin + u * xAxis + v * yAxis;
}

DM_OrthoGridPlane::Visible DM_OrthoGridPlane::visible() const
{
    Visible out;
    if (!myViewport)
        return out;
    GR_ViewState &vs = myViewport->getViewState();
    vs.updateInverse();
    const UT_Matrix4 &inv = vs.inverseTransform();
    const UT_Vector3 camera(inv[3][0], inv[3][1], inv[3][2]);
    // Into plane coordinates through the inverse of the plane's
    // local-to-world transform.
    UT_Matrix4 frame;
    getTransform(frame);
    UT_Matrix4 toPlane;
    if (frame.invert(toPlane) != 0)
        return out;
    const UT_Vector3 local = camera * toPlane;
    out.cu = local.x();
    out.cv = local.y();
    const int pw = myViewport->getWidth(), ph = myViewport->getHeight();
    if (pw <= 0 || ph <= 0)
        return out;
    out.w = vs.block().orthoWidth * vs.block().winSize;
    out.h = out.w * float(ph) / float(pw);
    visibleLines(out.cu - out.w / 2, out.cu + out.w / 2, spacingX, pw,
                 out.colFirst, out.colLast);
    visibleLines(out.cv - out.h / 2, out.cv + out.h / 2, spacingY, ph,
                 out.rowFirst, out.rowLast);
    return out;
}

void DM_OrthoGridPlane::draw(RE_OGLRender &r, const UT_Vector3 &current)
{
    const Visible v = visible();
    const float u0 = v.cu - v.w / 2, u1 = v.cu + v.w / 2;
    const float v0 = v.cv - v.h / 2, v1 = v.cv + v.h / 2;
    r.pushLineStyle(0);
    r.pushColor();
    r.setColor(UT_GREY2);
    auto axisLine = [&](const UT_Vector3 &a, const UT_Vector3 &b) {
        r.pushColor();
        r.setColor(UT_GREY3);
        r.pushLineWidth(2);
        orthoLine(r, a, b);
        r.popLineWidth();
        r.popColor();
    };
    if (u0 <= 0 && 0 <= u1)
        axisLine(toWorld(0, v0), toWorld(0, v1));
    if (v0 <= 0 && 0 <= v1)
        axisLine(toWorld(u0, 0), toWorld(u1, 0));
    auto familyLine = [&](int k, unsigned ruler, const UT_Vector3 &a,
                          const UT_Vector3 &b) {
        const bool major = ruler != 0 && (std::abs(k) % int(ruler)) == 0;
        r.pushLineWidth(major ? 2.0f : 1.0f);
        orthoLine(r, a, b);
        r.popLineWidth();
    };
    if (v.hasRows())
        for (int j = v.rowFirst; j <= v.rowLast; j++)
            if (j != 0)
                familyLine(j, rulerY, toWorld(u0, j * spacingY),
                           toWorld(u1, j * spacingY));
    if (v.hasColumns())
        for (int i = v.colFirst; i <= v.colLast; i++)
            if (i != 0)
                familyLine(i, rulerX, toWorld(i * spacingX, v0),
                           toWorld(i * spacingX, v1));
    if (active && constrainedMode)
        drawConstraintGuide(r, current);
    r.popColor();
    r.popLineStyle();
}

void DM_OrthoGridPlane::drawForPick(RE_OGLRender &r, unsigned mask)
{
    const Visible v = visible();
    const float u0 = v.cu - v.w / 2, u1 = v.cu + v.w / 2;
    const float v0 = v.cv - v.h / 2, v1 = v.cv + v.h / 2;
    if (mask & DM_GRID_PICK_LINE) {
        r.setPickName(DM_GRID_PICK_LINE);
        unsigned k = 0;
        if (v.hasRows())
            for (int j = v.rowFirst; j <= v.rowLast; j++, k++) {
                r.pushPickName(~0u);
                r.pushPickName(k);
                orthoLine(r, toWorld(u0, j * spacingY),
                          toWorld(u1, j * spacingY));
                r.popPickName();
                r.popPickName();
            }
        k = 0;
        if (v.hasColumns())
            for (int i = v.colFirst; i <= v.colLast; i++, k++) {
                r.pushPickName(k);
                r.pushPickName(~0u);
                orthoLine(r, toWorld(i * spacingX, v0),
                          toWorld(i * spacingX, v1));
                r.popPickName();
                r.popPickName();
            }
    }
    if ((mask & DM_GRID_PICK_POINT) && v.hasColumns() && v.hasRows()) {
        r.setPickName(DM_GRID_PICK_POINT);
        for (int i = v.colFirst; i <= v.colLast; i++) {
            r.pushPickName(unsigned(i));
            for (int j = v.rowFirst; j <= v.rowLast; j++) {
                r.pushPickName(unsigned(j));
                const UT_Vector3 p = toWorld(i * spacingX, j * spacingY);
                r.beginPoints();
                REgetImmediateSink()->vertex3f(p.x(), p.y(), p.z());
                r.endPoints();
                r.popPickName();
            }
            r.popPickName();
        }
    }
}

int DM_OrthoGridPlane::pickedLine(const unsigned *names, UT_Vector3 &a,
                                  UT_Vector3 &b) const
{
    if (!names || names[0] != DM_GRID_PICK_LINE)
        return 0;
    return pickedLine(int(names[1]), int(names[2]), a, b);
}

int DM_OrthoGridPlane::pickedLine(int i, int j, UT_Vector3 &a,
                                  UT_Vector3 &b) const
{
    const Visible v = visible();
    if (i >= 0) {
        if (!v.hasColumns() || v.colFirst + i > v.colLast)
            return 0;
        const float u = float(v.colFirst + i) * spacingX;
        a = toWorld(u, v.cv + v.h / 2);
        b = toWorld(u, v.cv - v.h / 2);
        return 2;
    }
    if (j >= 0) {
        if (!v.hasRows() || v.rowFirst + j > v.rowLast)
            return 0;
        const float w = float(v.rowFirst + j) * spacingY;
        a = toWorld(v.cu - v.w / 2, w);
        b = toWorld(v.cu + v.w / 2, w);
        return 2;
    }
    return 0;
}

int DM_OrthoGridPlane::pickedPoint(int i, int j, UT_Vector3 &p) const
{
    const Visible v = visible();
    if (!v.hasColumns() || !v.hasRows())
        return 0;
    if (i < v.colFirst || i > v.colLast || j < v.rowFirst || j > v.rowLast)
        return 0;
    p = toWorld(i * spacingX, j * spacingY);
    return 1;
}
