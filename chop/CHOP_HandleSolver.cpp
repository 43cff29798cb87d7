/*
 * Turns a tree of joints in place so that the handles on them move toward their targets.
 * CHOP_HandleJoint::prepare must run first for a frame, as the passes read the translations,
 * positions and limits it stored. CHOPsolveJoint then walks down from a joint: CHOPgatherPull sums
 * the pulls of the subtree and CHOPapplyPull stores the new angles. Those angles are the state
 * shared between passes, so a further pass goes on from the pose the last one left.
 * CHOPcorrectFixed works on that pose afterwards.
 */
#include "chop/CHOP_HandleSolver.h"

#include <cmath>

#include "math/UT_Floor.h"
#include "math/UT_TransformOrder.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Context.h"

namespace {

constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double DEG_TO_RAD = M_PI / 180.0;

// A vector of zero or almost zero length is left as it is, so the result is not sure to have unit
// length.
void normalizeSmall(UT_Vector3 &v)
{
    double l2 = v.length2();
    if (l2 > 1.17549435e-38 && l2 != 1.0)
        v *= float(1.0 / std::sqrt(l2));
}

UT_Matrix3 rot3(float a, float b, float c)
{
    static const UT_TransformOrder zyx(UT_TransformOrder::SRT, UT_TransformOrder::ZYX);
    UT_Matrix3 m;
    m.identity();
    m.rotate(float(a * DEG_TO_RAD), float(b * DEG_TO_RAD), float(c * DEG_TO_RAD), zyx);
    return m;
}

float wrap180(double a)
{
    a = std::fmod(a, 360.0);
    if (a >= 180)
        a -= 360;
    return float(a);
}

UT_Matrix4 widen(const UT_Matrix3 &r)
{
    UT_Matrix4 m;
    m.identity();
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m(i, k) = r(i, k);
    return m;
}

UT_Vector3 boneAxis(const UT_Matrix3 &m)
{
    UT_Vector3 v(0, 0, -1);
    return v * m;
}

} // namespace

void CHOP_HandleJoint::clearLinks()
{
    fixed = 0;
    bone = nullptr;
    parent = nullptr;
    parentObject = nullptr;
    children.clear();
    targets.clear();
    for (int a = 0; a < 3; ++a) {
        limit[a] = 0;
        lmin[a] = lmax[a] = 0;
    }
}

// One parent object serves the whole subtree, because CHOPgatherPull carries the target positions
// of a subtree through the same matrix p. Children linked later are not reached.
void CHOP_HandleJoint::setParentObject(OBJ_Node *obj)
{
    parentObject = obj;
    for (CHOP_HandleJoint *c : children)
        c->setParentObject(obj);
}

void CHOP_HandleJoint::prepare(OP_Context &ctx)
{
    // The limits are cleared before the handles are read, since setLimit can switch a limit on but
    // not off. When two handles limit the same axis, the later one in targets wins.
    limit[0] = limit[1] = limit[2] = 0;
    t.assign(bone->evalFloat("t", 0, ctx.time), bone->evalFloat("t", 1, ctx.time),
             bone->evalFloat("t", 2, ctx.time));
    for (auto &h : targets)
        h->prepare(ctx, parentObject);
    for (CHOP_HandleJoint *c : children)
        c->prepare(ctx);
}

void CHOP_HandleTarget::prepare(OP_Context &ctx, OBJ_Node *parentObject)
{
    if (!handle)
        return;
    const float t = ctx.time;
    if (target) {
        UT_Matrix4 m;
        if (parentObject) {
            if (!target->getRelativeTransform(*parentObject, m, ctx))
                m.identity();
        } else {
            m = UT_Matrix4(target->getWorldTransform(ctx));
        }
        targetPos.assign(m(3, 0), m(3, 1), m(3, 2));
        handlePos.assign(handle->evalFloat("t", 0, t), handle->evalFloat("t", 1, t),
                         handle->evalFloat("t", 2, t));
        weight = handle->evalFloat("weight", 0, t);
        falloff = handle->evalFloat("falloff", 0, t);
        twistOnly = UTtruncInt(handle->evalFloat("twistonly", 0, 0.0f));
    }
    // A handle without a target pulls nothing but still limits its joint.
    static const char *const toggles[3] = {"dorxlimit", "dorylimit", "dorzlimit"};
    static const char *const limits[3] = {"lrx", "lry", "lrz"};
    for (int a = 0; a < 3; ++a)
        if (handle->evalInt(toggles[a], 0, 0.0f))
            joint->setLimit(a, handle->evalFloat(limits[a], 0, t),
                            handle->evalFloat(limits[a], 1, t));
}

UT_Matrix4 CHOPhandleLocal(const CHOP_HandleJoint &j)
{
    static const UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::ZYX);
    UT_Matrix4 l;
    l.identity();
    l.xform(order, j.t[0], j.t[1], j.t[2], j.rx, j.ry, j.rz, 1, 1, 1, 0, 0, 0, 0);
    return l;
}

// Undoes CHOPhandleLocal by negating its values and reversing its order: the translation first,
// then the rotations X, Y, Z.
UT_Matrix4 CHOPhandleLocalInverse(const CHOP_HandleJoint &j)
{
    static const UT_TransformOrder order(UT_TransformOrder::TRS, UT_TransformOrder::XYZ);
    UT_Matrix4 l;
    l.identity();
    l.xform(order, -j.t[0], -j.t[1], -j.t[2], -j.rx, -j.ry, -j.rz, 1, 1, 1, 0, 0, 0, 0);
    return l;
}

// Turns j by q divided by w, limits the result and stores it as angles. Both q and l are changed
// in place, so a caller must not count on their old values. With w near zero no pull is applied,
// but the limits still are.
void CHOPapplyPull(CHOP_HandleJoint &j, float w, UT_Quaternion &q, UT_Matrix4 &l, float delta)
{
    if (std::fabs(w) > 0.00001f) {
        q /= w;
        UT_Matrix3 r;
        q.getRotationMatrix(r);
        l *= widen(r);
    }
    UT_Matrix3 n;
    l.extractRotation(n);
    // Swing limit: the bone's axis turns by delta degrees at most.
    UT_Vector3 u0 = boneAxis(rot3(j.rx, j.ry, j.rz));
    UT_Vector3 u1 = boneAxis(n);
    double s = std::acos(std::max(-1.0, std::min(1.0, u0.dot(u1)))) * RAD_TO_DEG;
    // With delta 5 and a swing of 12 degrees, the matrix is turned back by 7 about the axis of the
    // swing. Roll about the bone is not held back, as it leaves the bone's direction alone.
    if (s > delta) {
        UT_Vector3 axis = cross(u0, u1);
        normalizeSmall(axis);
        n *= UT_Matrix3::rotationMat(axis, float((delta - s) * DEG_TO_RAD), 0);
    }
    // The angle about X is that of the bone's direction, with the unrotated (0, 0, -1) reading 0.
    // With limits -30 to 45 and a measured 60, the matrix is turned by -15.
    if (j.limit[0]) {
        UT_Vector3 v = boneAxis(n);
        double a = std::atan2(double(v[2]), double(v[1])) + M_PI / 2;
        if (a > M_PI)
            a -= 2 * M_PI;
        float ad = wrap180(a * RAD_TO_DEG);
        float c = std::min(std::max(ad, j.lmin[0]), j.lmax[0]);
        n *= UT_Matrix3::rotationMat(1, float((c - ad) * DEG_TO_RAD));
    }
    if (j.limit[1]) {
        UT_Vector3 v = boneAxis(n);
        double a = std::atan2(double(v[0]), double(v[2])) + M_PI;
        if (a > M_PI)
            a -= 2 * M_PI;
        float ad = wrap180(a * RAD_TO_DEG);
        float c = std::min(std::max(ad, j.lmin[1]), j.lmax[1]);
        n *= UT_Matrix3::rotationMat(2, float((c - ad) * DEG_TO_RAD));
    }
    static const UT_TransformOrder zyx(UT_TransformOrder::SRT, UT_TransformOrder::ZYX);
    UT_Vector3 ang;
    if (n.extractAngles(ang, zyx, 1) != 0)
        return;
    float rx = float(ang[0] * RAD_TO_DEG), ry = float(ang[1] * RAD_TO_DEG),
          rz = float(ang[2] * RAD_TO_DEG);
    if (j.limit[2])
        rz = std::min(std::max(wrap180(rz), j.lmin[2]), j.lmax[2]);
    // Angles that are not finite are dropped and the joint keeps its old ones, because the next
    // pass starts from what is stored.
    if (std::isfinite(rx) && std::isfinite(ry) && std::isfinite(rz)) {
        j.rx = rx;
        j.ry = ry;
        j.rz = rz;
    }
}

// Adds the pulls of j and its subtree to Q and W. Matrix a brings j's parent frame, and p the
// targets, into the frame of the pivot. The angles of j are put back at the end, so the walk
// leaves the pose unchanged.
void CHOPgatherPull(CHOP_HandleJoint &j, UT_Quaternion &Q, float &W, const UT_Matrix4 &p,
                    const UT_Matrix4 &a, float time, int &first, int depth,
                    const UT_Vector3 &pivot, float delta)
{
    UT_Matrix4 l = CHOPhandleLocal(j);
    const UT_Matrix4 m = l * a;
    UT_Quaternion q(0, 0, 0, 0);
    float w = 0;
    bool any = false;
    for (auto &h : j.targets) {
        if (!h->target)
            continue;
        // The depth starts at 1. With a falloff of 0.5, a handle on the solved joint asks for half
        // of its angle and one on a child for a quarter.
        const double f = std::pow(double(h->falloff), depth);
        UT_Vector3 va = h->targetPos * p - pivot;
        UT_Vector3 vb = h->handlePos * m - pivot;
        if (h->twistOnly) {
            UT_Vector3 z = UT_Vector3(0, 0, -1) * m;
            double zz = z.length2();
            if (zz > 0) {
                va = va - z * float(va.dot(z) / zz);
                vb = vb - z * float(vb.dot(z) / zz);
            }
        }
        normalizeSmall(va);
        normalizeSmall(vb);
        UT_Vector3 axis = cross(va, vb);
        normalizeSmall(axis);
        double angle = std::acos(std::max(-1.0, std::min(1.0, va.dot(vb)))) * f * RAD_TO_DEG;
        // The axis is the cross product from target to handle, so the negative angle turns the
        // handle toward the target.
        UT_Quaternion qh(float(-angle), axis, 1);
        qh *= h->weight;
        w += h->weight;
        if (!any)
            q = qh;
        else
            q += qh;
        any = true;
    }
    W += w;
    // Q has to take q before CHOPapplyPull below, which divides q in place.
    if (any) {
        if (first) {
            Q = q;
            first = 0;
        } else {
            Q += q;
        }
    }
    // Look ahead: the children are measured with this joint already turned
    // by its own handles.
    const float kept[3] = {j.rx, j.ry, j.rz};
    CHOPapplyPull(j, W, q, l, delta);
    l = CHOPhandleLocal(j);
    const UT_Matrix4 a2 = l * a;
    for (CHOP_HandleJoint *c : j.children)
        CHOPgatherPull(*c, Q, W, p, a2, time, first, depth + 1, pivot, delta);
    j.rx = kept[0];
    j.ry = kept[1];
    j.rz = kept[2];
}

// The children get p2 from the angles just stored, so they work on what this joint's turn left
// over; solving them first would aim them from an outdated pose. Each joint gathers its whole
// subtree anew: a chain of 10 bones takes 10 + 9 + ... + 1 = 55 visits per pass.
void CHOPsolveJoint(OP_Context &ctx, CHOP_HandleJoint &j, const UT_Matrix4 &p, float delta)
{
    const float t = ctx.time;
    UT_Matrix4 l = CHOPhandleLocal(j);
    const UT_Vector3 pivot(l(3, 0), l(3, 1), l(3, 2));
    UT_Quaternion q(0, 0, 0, 0);
    float w = 0;
    int first = 1;
    UT_Matrix4 ident;
    ident.identity();
    CHOPgatherPull(j, q, w, p, ident, t, first, 1, pivot, delta);
    CHOPapplyPull(j, w, q, l, delta);
    const UT_Matrix4 p2 = p * CHOPhandleLocalInverse(j);
    for (CHOP_HandleJoint *c : j.children)
        CHOPsolveJoint(ctx, *c, p2, delta);
}

void CHOPcorrectFixed(const std::vector<CHOP_HandleJoint *> &joints, float time)
{
    UT_Quaternion s(0, 0, 0, 0), firstQ(0, 0, 0, 0);
    int count = 0;
    for (CHOP_HandleJoint *j : joints) {
        if (!j->fixed)
            continue;
        UT_Matrix3 a = rot3(j->rx, j->ry, j->rz);
        UT_Matrix3 b = rot3(j->bone->evalFloat("R", 0, time), j->bone->evalFloat("R", 1, time),
                            j->bone->evalFloat("R", 2, time));
        UT_Vector3 bx = UT_Vector3(1, 0, 0) * b, by = UT_Vector3(0, 1, 0) * b;
        UT_Vector3 ax = UT_Vector3(1, 0, 0) * a, ay = UT_Vector3(0, 1, 0) * a;
        UT_Matrix3 c;
        c.identity();
        c.alignFrames(bx, by, ax, ay, 0);
        UT_Quaternion q;
        q.updateFromRotationMatrix(c);
        // q and -q are the same rotation: each is brought to the sign of the
        // first before the mean, so that opposite signs cannot cancel.
        if (count == 0) {
            firstQ = q;
            s = q;
        } else {
            double d = double(q.x()) * firstQ.x() + double(q.y()) * firstQ.y() +
                       double(q.z()) * firstQ.z() + double(q.w()) * firstQ.w();
            if (d < 0)
                q *= -1.0f;
            s += q;
        }
        ++count;
    }
    if (!count)
        return;
    s /= float(count);
    UT_Matrix3 m;
    s.getRotationMatrix(m);
    static const UT_TransformOrder zyx(UT_TransformOrder::SRT, UT_TransformOrder::ZYX);
    // With two fixed joints turned by 10 and 20 degrees about the same axis, both end about 15
    // from their Rest Angles. A joint whose angles cannot be extracted keeps the solved ones.
    for (CHOP_HandleJoint *j : joints) {
        if (!j->fixed)
            continue;
        UT_Matrix3 r = rot3(j->bone->evalFloat("R", 0, time), j->bone->evalFloat("R", 1, time),
                            j->bone->evalFloat("R", 2, time)) *
                       m;
        UT_Vector3 ang;
        if (r.extractAngles(ang, zyx, 1) == 0) {
            j->rx = float(ang[0] * RAD_TO_DEG);
            j->ry = float(ang[1] * RAD_TO_DEG);
            j->rz = float(ang[2] * RAD_TO_DEG);
        }
    }
}
