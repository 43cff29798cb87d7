/*
 * Turns pointer rays into points on a plane and draws that plane with its grid, outline and marks.
 * The constructors let DM_RefPlane set the origin and axes, then init() puts the elevation point
 * and the anchor at the origin and loads the colours that the planes share. intersectRay works on
 * the base plane, or on the parallel one through myElevation while myElevated is set.
 * constrainedPoint and raisedPoint measure from myAnchor, so their results depend on the last
 * anchor stored. drawForPick labels the grid with pick names, and pickedLine turns the names of a
 * line back into its ends.
 */
#include "viewer/DM_ConstructionPlane.h"

#include "gr/GR_DisplayOption.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "util/UT_Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The plane colours, taken from the scene colour table at the first
// construction (white when the table lacks one).
struct PlaneColors {
    // False until a plane is constructed, and again after DMresetPlaneColors.
    bool read = false;
    UT_Color cplane, selected, grid, axes, height;
};
// Drawing uses this copy and does not read the table. After DMresetPlaneColors it holds default
// colours until the next plane is constructed.
PlaneColors thePlaneColors;

void readPlaneColors()
{
    PlaneColors &c = thePlaneColors;
    if (c.read)
        return;
    c.read = true;
    c.cplane = GRgetSceneColor("CplaneColor", 1, 1, 1);
    c.selected = GRgetSceneColor("SelectedCplaneColor", 1, 1, 1);
    c.grid = GRgetSceneColor("GridColor", 1, 1, 1);
    c.axes = GRgetSceneColor("AxesColor", 1, 1, 1);
    c.height = GRgetSceneColor("HeightVectorColor", 1, 1, 1);
}

void planeLine(RE_OGLRender &r, const UT_Vector3 &a, const UT_Vector3 &b)
{
    r.move3(a.x(), a.y(), a.z());
    r.draw3(b.x(), b.y(), b.z());
}

// Draws under the three pick names (kind, i, j).
template <typename Draw>
void pickNamed(RE_OGLRender &r, unsigned kind, unsigned i, unsigned j,
               Draw draw)
{
    // The order of the pushes is the order in which pickedLine reads: names[0] the kind, names[1]
    // i, names[2] j. The draw callback has to leave the name stack as it found it, or the three
    // pops take off the wrong names.
    r.pushPickName(kind);
    r.pushPickName(i);
    r.pushPickName(j);
    draw();
    r.popPickName();
    r.popPickName();
    r.popPickName();
}

} // namespace

void DMresetPlaneColors() { thePlaneColors = PlaneColors(); }

DM_ConstructionPlane::DM_ConstructionPlane(int axisCode, float sx, float sy,
                                           unsigned dx, unsigned dy,
                                           int centre)
    : DM_RefPlane(axisCode, sx, sy, dx, dy, centre)
{
    init();
}

DM_ConstructionPlane::DM_ConstructionPlane(const UT_Vector3 &o,
                                           const UT_Vector3 &n,
                                           const UT_Vector3 *xDirection,
                                           int normalise, float sx, float sy,
                                           unsigned dx, unsigned dy)
    : DM_RefPlane(o, n, xDirection, normalise, sx, sy, dx, dy)
{
    init();
}

DM_ConstructionPlane::DM_ConstructionPlane(const UT_Vector3 &p0,
                                           const UT_Vector3 &p1,
                                           const UT_Vector3 &p2,
                                           const UT_Vector3 *xDirection,
                                           int normalise, float sx, float sy,
                                           unsigned dx, unsigned dy)
    : DM_RefPlane(p0, p1, p2, xDirection, normalise, sx, sy, dx, dy)
{
    init();
}

DM_ConstructionPlane::DM_ConstructionPlane(const UT_Vector3 &o,
                                           const UT_Vector3 &x,
                                           const UT_Vector3 &y,
                                           const UT_Vector3 &n, int flag,
                                           float sx, float sy, unsigned dx,
                                           unsigned dy)
    : DM_RefPlane(o, x, y, n, flag, sx, sy, dx, dy)
{
    init();
}

void DM_ConstructionPlane::init()
{
    // The base constructor has already set origin when a constructor body calls init(), so both
    // points start on the plane.
    myElevation = origin;
    myAnchor = origin;
    readPlaneColors();
}

void DM_ConstructionPlane::copyPlaneFrom(const DM_RefPlane &plane)
{
    // The base assignment leaves this class's own fields, such as the rulers and the selection, as
    // they were. What depended on the old plane is reset by hand below.
    DM_RefPlane::operator=(plane);
    myAnchor = origin;
    myElevated = 0;
    raisedMode = 0;
}

UT_Vector3 DM_ConstructionPlane::heightDirection() const
{
    return useSavedNormal ? savedNormal : normal;
}

void DM_ConstructionPlane::setElevation(const UT_Vector3 &point, int on)
{
    // A point in the plane gives no elevation: with normal (0, 0, 1), the origin at z 0 and the
    // point at z 0.000001, the difference is under 1e-5 and myElevated becomes 0 even when on is
    // 1. The anchor moves to the point either way.
    myElevated = on && std::fabs(normal.dot(origin - point)) > 1e-5;
    myElevation = point;
    myAnchor = point;
}

void DM_ConstructionPlane::resetElevation()
{
    // Without an elevation the anchor stays where it is, so a caller that needs it at the origin
    // sets it too, as alignToView does.
    if (!myElevated)
        return;
    myElevation = origin;
    myAnchor = origin;
    myElevated = 0;
}

void DM_ConstructionPlane::mirrorElevation()
{
    if (!myElevated)
        return;
    reflect(myElevation);
    myAnchor = myElevation;
}

void DM_ConstructionPlane::alignToView(const UT_Matrix4 &m)
{
    UT_Vector3 x(m[0][0], m[0][1], m[0][2]), y(m[1][0], m[1][1], m[1][2]),
        n(m[2][0], m[2][1], m[2][2]);
    const UT_Vector3 eye(m[3][0], m[3][1], m[3][2]);
    // A zero axis has no direction to normalise; such a transform leaves the plane unchanged.
    if (x.length2() == 0 || y.length2() == 0 || n.length2() == 0)
        return;
    x.normalize();
    y.normalize();
    n.normalize();
    // The view looks along -n; the centre lies as far ahead as the origin.
    const UT_Vector3 centre = eye - float(eye.length()) * n;
    const float w = spacingX * float(divisionsX), h = spacingY * float(divisionsY);
    setAxes(x, y, n, 0);
    // The origin is a corner of the grid, so half of each span is taken off the centre. Ten
    // divisions of 0.5 span 5, which puts the origin 2.5 back along x.
    origin = centre - (0.5f * w) * x - (0.5f * h) * y;
    // This copies origin and so has to come after the new origin is stored.
    resetElevation();
    myAnchor = origin;
}

int DM_ConstructionPlane::intersectRay(const UT_Vector3 &o,
                                       const UT_Vector3 &d,
                                       UT_Vector3 &result, int storeAnchor)
{
    auto hit = [&](const UT_Vector3 &dir, UT_Vector3 &out) {
        return myElevated ? UT_Plane::intersectRay(myElevation, o, dir, out)
                          : UT_Plane::intersectRay(o, dir, out);
    };
    UT_Vector3 p;
    int miss = hit(d, p);
    if (miss) {
        // A miss is sorted by the angle to the normal. A direction nearly in the plane gets the
        // foot of the ray's origin; for any other the reversed direction is tried, which finds a
        // plane behind the ray.
        if (std::fabs(normal.dot(d)) <= 1e-5) {
            // Parallel: the ray's origin dropped onto the working plane.
            p = o;
            projectPoint(p);
            miss = 0;
        } else {
            miss = hit(-d, p);
        }
    }
    if (miss)
        return miss;
    // Written on success alone, so the caller's point survives a miss.
    result = p;
    if (storeAnchor)
        myAnchor = p;
    return 0;
}

int DM_ConstructionPlane::constrainedPoint(const UT_Vector3 &o,
                                           const UT_Vector3 &d,
                                           UT_Vector3 &result)
{
    UT_Vector3 h;
    if (intersectRay(o, d, h, 0))
        return -1;
    const UT_Vector3 diff = h - myAnchor;
    // Dividing by the squared axis lengths gives u and v in units of the axes, so these need not
    // have length 1. An axis of length 0 contributes 0.
    const double xx = xAxis.dot(xAxis), yy = yAxis.dot(yAxis);
    double u = xx > 0 ? diff.dot(xAxis) / xx : 0;
    double v = yy > 0 ? diff.dot(yAxis) / yy : 0;
    // Eight directions: the axes and the diagonals, split at tan 22.5° and
    // tan 67.5°.
    if (std::fabs(u) > std::fabs(v)) {
        // The larger part keeps its size. With u 3 and v 1, 3 is above 2.414 and the result is (3,
        // 0). With u 2 and v -1.5 it is the diagonal (2, -2), where copysign keeps the quadrant.
        if (std::fabs(u) > 2.414 * std::fabs(v))
            v = 0;
        else
            v = std::copysign(std::fabs(u), v);
    } else {
        // The same choice with the roles swapped: u 1 and v 4 give (0, 4), since 1 is below 1.656.
        // When both are 0 the result is the anchor.
        if (std::fabs(u) < 0.414 * std::fabs(v))
            u = 0;
        else
            u = std::copysign(std::fabs(v), u);
    }
    result = myAnchor + float(u) * xAxis + float(v) * yAxis;
    return 0;
}

int DM_ConstructionPlane::raisedPoint(const UT_Vector3 &o, const UT_Vector3 &d,
                                      UT_Vector3 &result)
{
    const UT_Vector3 up = heightDirection();
    UT_Vector3 p(myAnchor);
    if (p.lineIntersect(myAnchor, up, o, d) != -1) {
        result = p;
        return 0;
    }
    UT_Vector3 h;
    if (intersectRay(o, d, h, 0))
        return -1;
    // When the height line and the ray give no point, the distance from the anchor to the ray's
    // plane point serves as the height. A length is never negative, so this fallback goes along up
    // and not against it.
    result = myAnchor + float((h - myAnchor).length()) * up;
    return 0;
}

void DM_ConstructionPlane::projectPoint(UT_Vector3 &p) const
{
    if (!myElevated) {
        p = project(p);
        return;
    }
    const double n2 = normal.dot(normal);
    if (n2 <= 0)
        return;
    // Dividing by the squared length makes any non-zero normal work. With normal (0, 0, 2),
    // elevation z 5 and p at z 1, t is 8 / 4 = 2 and p moves by 2 * 2 to z 5.
    const double t = normal.dot(myElevation - p) / n2;
    p += float(t) * normal;
}

int DM_ConstructionPlane::onWorkingPlane(const UT_Vector3 &p) const
{
    if (!myElevated)
        return isOnPlane(p);
    // The product is not divided by the normal's length, so 1e-5 is a true distance for a unit
    // normal.
    return std::fabs(normal.dot(myElevation - p)) <= 1e-5;
}

int DM_ConstructionPlane::pickedPoint(int i, int j, UT_Vector3 &point) const
{
    // The upper bounds are inclusive because n divisions have n + 1 grid lines.
    if (i < 0 || j < 0 || unsigned(i) > divisionsX ||
        unsigned(j) > divisionsY)
        return 0;
    point = origin + (float(i) * spacingX) * xAxis +
            (float(j) * spacingY) * yAxis;
    return 1;
}

int DM_ConstructionPlane::pickedLine(const unsigned *names, UT_Vector3 &a,
                                     UT_Vector3 &b) const
{
    if (!names || names[0] != DM_GRID_PICK_LINE)
        return 0;
    const unsigned i = names[1], j = names[2];
    // The ~0u stands for the axis along which the line runs. Names (DM_GRID_PICK_LINE, 2, ~0u)
    // with spacingX 0.5 give the line that starts one xAxis from the origin and covers the whole y
    // span.
    if (j == ~0u && i <= divisionsX) {
        a = origin + (float(i) * spacingX) * xAxis;
        b = a + (float(divisionsY) * spacingY) * yAxis;
        return 2;
    }
    if (i == ~0u && j <= divisionsY) {
        a = origin + (float(j) * spacingY) * yAxis;
        b = a + (float(divisionsX) * spacingX) * xAxis;
        return 2;
    }
    return 0;
}

int DM_ConstructionPlane::isMajorLine(unsigned index, unsigned count,
                                      unsigned ruler) const
{
    return ruler != 0 && index > 0 && index < count && index % ruler == 0;
}

void DM_ConstructionPlane::draw(RE_OGLRender &r, const UT_Vector3 &current)
{
    const PlaneColors &c = thePlaneColors;
    const UT_Vector3 ax = spacingX * xAxis, ay = spacingY * yAxis;
    if (gridVisible) {
        r.setColor(!active ? c.grid : selected ? c.selected : c.cplane);
        const UT_Vector3 spanY = float(divisionsY) * ay;
        const UT_Vector3 spanX = float(divisionsX) * ax;
        for (unsigned i = 0; i <= divisionsX; i++) {
            const bool major = isMajorLine(i, divisionsX, rulerX);
            if (major)
                r.pushLineWidth(2);
            const UT_Vector3 a = origin + float(i) * ax;
            planeLine(r, a, a + spanY);
            if (major)
                r.popLineWidth();
        }
        for (unsigned j = 0; j <= divisionsY; j++) {
            const bool major = isMajorLine(j, divisionsY, rulerY);
            if (major)
                r.pushLineWidth(2);
            const UT_Vector3 a = origin + float(j) * ay;
            planeLine(r, a, a + spanX);
            if (major)
                r.popLineWidth();
        }
    }
    // While a mode moves the point, the cross below marks the current position, otherwise the
    // anchor. It appears when that place lies off the base plane.
    const UT_Vector3 ref =
        (raisedMode || constrainedMode) ? current : myAnchor;
    if (active && myElevated && !isOnPlane(ref)) {
        r.setColor(c.grid);
        planeLine(r, ref - 0.5f * ax, ref + 0.5f * ax);
        r.pushLineWidth(2);
        r.setColor(c.axes);
        planeLine(r, ref - 0.5f * ay, ref + 0.5f * ay);
        r.popLineWidth();
    }
    // Raised mode is tested first, so with both modes on the height line is drawn and the
    // constraint guide is not.
    if (active && raisedMode) {
        r.setColor(c.height);
        planeLine(r, myAnchor, current);
        const double len = (current - myAnchor).length();
        if (len > 1e-5) {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", len);
            // The label is written in the render's default font; the font
            // an earlier drawing left set is set again afterwards.
            RE_OGLFont *font = r.getFont();
            r.setFont(r.getDefaultFont());
            r.setTextPosition3f(current.x(), current.y(), current.z());
            r.putString(text);
            r.setFont(font);
        }
    } else if (active && constrainedMode) {
        drawConstraintGuide(r, current);
    }
    UT_Vector3 corners[4];
    // The corners have to be filled before encloseInOutline, which leaves them as they are when it
    // cannot place the point.
    getCorners(corners);
    if (active && outlineFollows)
        encloseInOutline(corners, current);
    r.setColor(c.grid);
    for (int k = 0; k < 4; k++)
        planeLine(r, corners[k], corners[(k + 1) % 4]);
    r.pushLineWidth(2);
    r.setColor(c.axes);
    // The heavy marks start at corners[0], so they move with an outline that has grown past the
    // origin.
    planeLine(r, corners[0], 0.5f * (corners[0] + corners[1]));
    planeLine(r, corners[0],
              corners[0] + std::max(spacingX, spacingY) * normal);
    if (useSavedNormal) {
        r.setColor(c.height);
        planeLine(r, origin, origin + std::max(spacingX, spacingY) *
                                          savedNormal);
    }
    r.popLineWidth();
}

void DM_ConstructionPlane::encloseInOutline(UT_Vector3 corners[4],
                                            const UT_Vector3 &p) const
{
    // The point's place along each axis, in the axis's own units; the
    // rectangle covers 0 .. span on each and grows to take the point in.
    const double xx = xAxis.dot(xAxis), yy = yAxis.dot(yAxis);
    // Written as a negated test so that a NaN length ends here as well as a zero one.
    if (!(xx > 0) || !(yy > 0))
        return;
    const UT_Vector3 d = p - origin;
    const double u = d.dot(xAxis) / xx, v = d.dot(yAxis) / yy;
    if (!std::isfinite(u) || !std::isfinite(v))
        return;
    const double spanX = double(spacingX) * divisionsX,
                 spanY = double(spacingY) * divisionsY;
    // The grid's own range is always kept: with a span of 10, u 12 gives 0 to 12 and u -3 gives -3
    // to 10.
    const float u0 = float(std::min(0.0, u)), u1 = float(std::max(spanX, u));
    const float v0 = float(std::min(0.0, v)), v1 = float(std::max(spanY, v));
    corners[0] = origin + u0 * xAxis + v0 * yAxis;
    corners[1] = origin + u1 * xAxis + v0 * yAxis;
    corners[2] = origin + u1 * xAxis + v1 * yAxis;
    corners[3] = origin + u0 * xAxis + v1 * yAxis;
}

void DM_ConstructionPlane::drawConstraintGuide(RE_OGLRender &r,
                                               const UT_Vector3 &current)
{
    r.setColor(thePlaneColors.height);
    r.pushLineStyle(3);
    // project() drops both points onto the base plane, not the raised one, so the guide lies in
    // the drawn grid even while the plane is elevated.
    planeLine(r, project(myAnchor), project(current));
    r.popLineStyle();
}

void DM_ConstructionPlane::drawForPick(RE_OGLRender &r, unsigned mask)
{
    // A hidden grid draws nothing for picking and so cannot be snapped to.
    if (!gridVisible)
        return;
    const UT_Vector3 ax = spacingX * xAxis, ay = spacingY * yAxis;
    if (mask & DM_GRID_PICK_LINE) {
        for (unsigned i = 0; i <= divisionsX; i++) {
            const UT_Vector3 a = origin + float(i) * ax;
            pickNamed(r, DM_GRID_PICK_LINE, i, ~0u, [&] {
                planeLine(r, a, a + float(divisionsY) * ay);
            });
        }
        for (unsigned j = 0; j <= divisionsY; j++) {
            const UT_Vector3 a = origin + float(j) * ay;
            pickNamed(r, DM_GRID_PICK_LINE, ~0u, j, [&] {
                planeLine(r, a, a + float(divisionsX) * ax);
            });
        }
    }
    if (mask & DM_GRID_PICK_POINT) {
        for (unsigned i = 0; i <= divisionsX; i++)
            for (unsigned j = 0; j <= divisionsY; j++) {
                const UT_Vector3 p = origin + float(i) * ax + float(j) * ay;
                // Each point has its own begin and end inside its own names, so that a hit
                // identifies one (i, j).
                pickNamed(r, DM_GRID_PICK_POINT, i, j, [&] {
                    r.beginPoints();
                    REgetImmediateSink()->vertex3f(p.x(), p.y(), p.z());
                    r.endPoints();
                });
            }
    }
}
