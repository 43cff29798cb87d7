/*
 * Builds a row of circles that leads from one circle to another. joint() reads centres, weights,
 * axes and normals from the two ends, then appends parms.divs circles between them, plus copies of
 * the ends on request. On a straight path it blends centre and transform linearly. On a smooth
 * path the centres follow a cubic Bezier along the end normals, and GUjointFrames() first carries
 * an x axis down that curve and finds the twist still needed to meet the second circle. That pass
 * and the circle loop must step through the same parameters, since they share the frame arrays by
 * index.
 */
#include "gu/spline/GU_Joint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimCircle.h"
#include "util/UT_Interrupt.h"

namespace {

const float JOINT_TOL = 1e-5f;
const float JOINT_PI = 3.14159265358979f;

// Drops the weight, which jointW() reads separately so that it can be blended on its own.
UT_Vector3 jointPos(const GEO_PrimCircle *c)
{
    const UT_Vector4 &p = c->getVertex(0).getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

float jointW(const GEO_PrimCircle *c) { return c->getVertex(0).getPos().w(); }

// Appends a point at centre with weight w and a circle with the frame.
void jointCircle(GU_Detail &gdp, const UT_Vector3 &centre, float w, const UT_Matrix4 &frame)
{
    GEO_Point *pt = gdp.appendPoint();
    if (!pt)
        return;
    // The place of the circle comes from this point; the frame gives only its orientation and
    // radii.
    pt->setPos(UT_Vector4(centre.x(), centre.y(), centre.z(), w));
    GU_CircleParms cp;
    cp.detail = &gdp;
    cp.centrePoint = pt;
    cp.transform = frame;
    GU_PrimCircle::build(cp, GEOPRIMCIRCLE);
}

UT_Matrix4 jointFrame4(const UT_Matrix3 &m)
{
    UT_Matrix4 out;
    // Blending a matrix with itself at t = 0 returns it unchanged, widened to 4 by 4 with no
    // translation.
    GUjointLerpFrame(out, m, m, 0.0f);
    return out;
}

}  // namespace

void GUjointBezierPoint(UT_Vector3 &out, const UT_Vector3 ctrl[4], float t, int mode)
{
    // With another mode out is left untouched.
    if (mode != 0 && mode != 1)
        return;
    for (int k = 0; k < 3; k++) {
        float c[4] = {ctrl[0][k], ctrl[1][k], ctrl[2][k], ctrl[3][k]};
        out[k] = GUjointBezier1D(c, t, mode);
    }
    if (mode == 1)
        out.normalize();
}

float GUjointBezier1D(const float c[4], float t, int mode)
{
    float s = 1 - t;
    if (mode == 0)
        return s * s * s * c[0] + 3 * s * s * t * c[1] + 3 * s * t * t * c[2] + t * t * t * c[3];
    // The derivative without its factor 3, enough for a direction that is normalized later. For c
    // = 0, 0, 1, 1 at t = 0.5 this gives 0.5 where the true slope is 1.5.
    if (mode == 1)
        return s * (s * (c[1] - c[0]) + 2 * t * (c[2] - c[1])) + t * t * (c[3] - c[2]);
    return t;
}

float GUjointFrames(UT_Vector3 x0, UT_Vector3 x1, const UT_Vector3 ctrl[4], int divs,
                    UT_Vector3 *xs, UT_Vector3 *tangents, int minTwist)
{
    UT_Vector3 x = x0, tan(0, 0, 0);
    // Takes one step more than it stores. With divs = 2 the parameters are 1/3, 2/3 and 1: the
    // first two fill xs and tangents, and the last leaves x and tan at the end of the path for the
    // angle below.
    for (int i = 0; i <= divs; i++) {
        float t = float(i + 1) / float(divs + 1);
        GUjointBezierPoint(tan, ctrl, t, 1);
        // Removing the part of x along the new tangent keeps it perpendicular to the path while
        // turning it as little as possible from the step before.
        x -= float(x.dot(tan)) * tan;
        x.normalize();
        if (i < divs) {
            xs[i] = x;
            tangents[i] = tan;
        }
    }
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    float d = std::min(std::max(float(x.dot(x1)), -1.0f), 1.0f);
    float a = std::acos(d);
    UT_Vector3 c;
    c.cross(x, x1);
    c.normalize();
    // acos gives no sign. If the cross product points along the end tangent the turn is positive;
    // otherwise 2 pi - a is folded back to -a, so a quarter turn becomes 3 pi / 2 and then -pi /
    // 2.
    bool same = std::fabs(c.x() - tan.x()) <= JOINT_TOL &&
                std::fabs(c.y() - tan.y()) <= JOINT_TOL &&
                std::fabs(c.z() - tan.z()) <= JOINT_TOL;
    float angle = same ? a : 2 * JOINT_PI - a;
    if (angle > JOINT_PI)
        angle -= 2 * JOINT_PI;
    // An ellipse looks the same after half a turn, so the angle may move by pi into the range from
    // -pi / 2 to pi / 2: 3 pi / 4 becomes -pi / 4.
    if (minTwist) {
        if (angle < -JOINT_PI / 2)
            angle += JOINT_PI;
        if (angle > JOINT_PI / 2)
            angle -= JOINT_PI;
    }
    return angle;
}

void GUjointLerpFrame(UT_Matrix4 &out, const UT_Matrix3 &a, const UT_Matrix3 &b, float t)
{
    out.identity();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out(r, c) = (1 - t) * a(r, c) + t * b(r, c);
}

void GU_Detail::joint(const GU_JointParms &parms)
{
    if (!parms.circle0 || !parms.circle1)
        return;
    const int divs = std::min(std::max(parms.divs, 0), GU_JOINT_MAX_DIVS);
    const UT_Vector3 c0 = jointPos(parms.circle0), c1 = jointPos(parms.circle1);
    const float w0 = jointW(parms.circle0), w1 = jointW(parms.circle1);
    const UT_Matrix3 m0 = parms.circle0->getTransform();
    UT_Matrix3 m1 = parms.circle1->getTransform();
    UT_Vector3 x0 = parms.circle0->getXAxis();
    float rx0 = float(x0.length());
    x0.normalize();
    float ry0 = float(parms.circle0->getYAxis().length());
    UT_Vector3 x1 = parms.circle1->getXAxis();
    UT_Vector3 y1 = parms.circle1->getYAxis();
    float rx1 = float(x1.length()), ry1 = float(y1.length());
    x1.normalize();
    // The long axis is x on one circle and y on the other. Exchanging them on the second lets long
    // run into long: radii 2, 1 and 1, 3 are then blended as 2, 1 and 3, 1. Only the smooth path
    // reads these values.
    if (parms.majorAxes && (rx0 <= ry0) != (rx1 <= ry1)) {
        x1 = y1;
        x1.normalize();
        std::swap(rx1, ry1);
    }
    UT_Vector3 n0 = parms.circle0->computeNormal(), n1 = parms.circle1->computeNormal();
    n0.normalize();
    n1.normalize();

    const UT_Vector3 d = c1 - c0;
    // A third of the distance spaces the control points evenly when the normals lie along the
    // line: for centres 6 apart, scale 1 and no offset they sit at 0, 2, 4 and 6.
    const float k = float(d.length()) / 3;
    float mt0 = k * parms.lrScale[0], mt1 = k * parms.lrScale[1];
    if (parms.orient) {
        if (parms.smoothPath) {
            // A normal facing away from the other circle would send the path off backwards, so its
            // handle is turned round. A handle already negative through lrScale is kept.
            if (d.dot(n0) < 0 && mt0 > 0)
                mt0 = -mt0;
            if (d.dot(n1) < 0 && mt1 > 0)
                mt1 = -mt1;
        } else if (n0.dot(n1) < 0) {
            // Opposed frames blended entry by entry could collapse to a flat one midway; negating
            // one row turns the second frame over first. The copy made for keepLast uses this
            // changed frame too.
            for (int c = 0; c < 3; c++)
                m1(0, c) = -m1(0, c);
        }
    }

    UT_Interrupt *intr = parms.interrupt;
    if (intr && !intr->opStart("Generating Joint", divs)) {
        intr->opEnd();
        return;
    }
    if (parms.keepFirst)
        jointCircle(*this, c0, w0, jointFrame4(m0));

    UT_Vector3 ctrl[4];
    // Doubled end values make the Bezier level off at both ends, so the radii change without a
    // kink there.
    float rx[4] = {rx0, rx0, rx1, rx1}, ry[4] = {ry0, ry0, ry1, ry1};
    float twistCurve[4] = {0, 0, 0, 0};
    float angle = 0;
    // Frames carried along the path, in the record's scratch.
    std::vector<UT_Vector3> &xs = parms.frameXs, &tangents = parms.frameTangents;
    if (parms.smoothPath) {
        ctrl[0] = c0;
        ctrl[1] = c0 + n0 * (mt0 + parms.lrOffset[0]);
        ctrl[2] = c1 - n1 * (mt1 + parms.lrOffset[1]);
        ctrl[3] = c1;
        // The arrays are only ever grown, and both together, so testing one size is enough.
        if (xs.size() < size_t(divs)) {
            xs.resize(size_t(divs));
            tangents.resize(size_t(divs));
        }
        angle = GUjointFrames(x0, x1, ctrl, divs, xs.data(), tangents.data(), parms.minTwist);
        twistCurve[2] = twistCurve[3] = angle;
    }
    for (int i = 1; i <= divs; i++) {
        // Both ends are left out: divs = 3 gives 0.25, 0.5 and 0.75. Entry i - 1 of the frame
        // arrays was computed for this same t.
        const float t = float(i) / float(divs + 1);
        UT_Vector3 centre;
        UT_Matrix4 frame;
        if (parms.smoothPath) {
            float sx = GUjointBezier1D(rx, t, 0), sy = GUjointBezier1D(ry, t, 0);
            // The smooth twist eases in and out: at t = 0.25 it has made 0.156 of the angle, the
            // linear one 0.25.
            float twist = parms.smoothTwist ? GUjointBezier1D(twistCurve, t, 0) : t * angle;
            UT_Vector3 x = xs[size_t(i - 1)], tan = tangents[size_t(i - 1)];
            UT_Vector3 y;
            y.cross(x, tan);
            UT_Matrix3 r;
            r.identity();
            r.rotate(tan, twist, 0);
            x *= r;
            y *= r;
            UT_Vector3 ex(1, 0, 0), ey(0, 1, 0);
            UT_Matrix4 s;
            s.identity();
            // The radii are set before the alignment so that they scale the circle's own axes, not
            // the directions it is turned to.
            s(0, 0) = sx;
            s(1, 1) = sy;
            s.alignFrames(ex, ey, x, y, 0);
            frame = s;
            GUjointBezierPoint(centre, ctrl, t, 0);
        } else {
            centre = (1 - t) * c0 + t * c1;
            GUjointLerpFrame(frame, m0, m1, t);
        }
        jointCircle(*this, centre, (1 - t) * w0 + t * w1, frame);
        if (intr && intr->opInterrupt())
            break;
    }
    if (parms.keepLast)
        jointCircle(*this, c1, w1, jointFrame4(m1));
    if (intr)
        intr->opEnd();
}
