/*
 * Brings primitives together by evaluating a position and two rates of change at unit coordinates,
 * building an orthonormal frame from them and applying the resulting moves to point groups. Each
 * step reads geometry that the previous one has already moved: translation first, then the turn
 * about the attachment points, then the caller's transform in the local frame. alignPairs walks a
 * group backwards with a growing body on the right, while GU_Detail::align also handles a
 * reference and fills in a missing group. Working groups carry the sets to move and are destroyed
 * at the end.
 */
#include "gu/spline/GU_Align.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "math/UT_Matrix3.h"
#include "math/UT_TransformOrder.h"
#include "util/UT_Interrupt.h"

namespace {

// An absolute bound on single components, so it does not scale with the size of the geometry.
const float ALIGN_TOL = 1e-5f;
const float ALIGN_STEP = 0.001f;
// Unit positions are held within this range: farther out (or not finite)
// the evaluators would turn them into span indices that do not fit an int.
const float ALIGN_MAX_PARAM = 16.0f;

float alignParam(float x)
{
    // A NaN would pass through the min and max below unchanged, so it is caught here; infinities
    // become 0 as well, not the range limit.
    if (!std::isfinite(x))
        return 0;
    return std::min(std::max(x, -ALIGN_MAX_PARAM), ALIGN_MAX_PARAM);
}

// Evaluates at a held unit position.
int alignEvaluate(const GEO_Primitive *p, UT_Vector4 &q, float u, float v, int du, int dv)
{
    return p->evaluate(q, alignParam(u), alignParam(v), du, dv);
}

bool alignZero(const UT_Vector3 &v)
{
    return std::fabs(v.x()) <= ALIGN_TOL && std::fabs(v.y()) <= ALIGN_TOL &&
           std::fabs(v.z()) <= ALIGN_TOL;
}

UT_Vector3 alignPos(const GEO_Primitive *p, float u, float v)
{
    UT_Vector4 q;
    alignEvaluate(p, q, u, v, 0, 0);
    return UT_Vector3(q.x(), q.y(), q.z());
}

// The rate of change at (u, v), or at the first of four nearby positions
// where it is not zero; false when it is zero at all of them.
bool alignRate(const GEO_Primitive *p, float u, float v, int du, int dv, UT_Vector3 &out)
{
    // The position itself comes first, so the neighbours matter only where the rate vanishes. At u
    // = 0.5 the u values tried are 0.5, 0.501 and 0.499, and then v is varied with u back at 0.5.
    const float tries[5][2] = {{0, 0},
                               {ALIGN_STEP, 0},
                               {-ALIGN_STEP, 0},
                               {0, ALIGN_STEP},
                               {0, -ALIGN_STEP}};
    for (const auto &t : tries) {
        UT_Vector4 q;
        alignEvaluate(p, q, u + t[0], v + t[1], du, dv);
        out = UT_Vector3(q.x(), q.y(), q.z());
        if (!alignZero(out))
            return true;
    }
    return false;
}

// Factors apply from left to right: p goes to the origin, the turn happens there, and p is put
// back. The point p itself therefore stays where it is.
UT_Matrix4 alignAbout(const UT_Vector3 &p, const UT_Matrix3 &rot)
{
    UT_Matrix4 m;
    m.identity();
    m.translate(-p.x(), -p.y(), -p.z());
    UT_Matrix4 r(rot);
    m = m * r;
    m.translate(p.x(), p.y(), p.z());
    return m;
}

// Moves and turns the points (and the primitive data of prim or of the
// primitive group body) by m.
void alignApply(GU_Detail *gdp, const UT_Matrix4 &m, const GB_PointGroup *pts,
                GEO_Primitive *prim, const GB_PrimitiveGroup *body)
{
    gdp->transformPoints(m, pts);
    // The body takes precedence over prim, so a primitive that is passed as prim and is also in
    // body is transformed once.
    if (body) {
        for (GEO_Primitive *p = gdp->primitives().head(body); p;
             p = gdp->primitives().next(p, body))
            p->transform(m);
    } else if (prim) {
        prim->transform(m);
    }
}

// Copying the members into a vector gives access by index, which the backward walk in alignPairs
// and the spread along a reference need.
std::vector<GEO_Primitive *> alignMembers(GU_Detail *gdp, const GB_PrimitiveGroup *g)
{
    std::vector<GEO_Primitive *> out;
    for (GEO_Primitive *p = gdp->primitives().head(g); p; p = gdp->primitives().next(p, g))
        out.push_back(p);
    return out;
}

// Moves the points of pts only by the share that bias gives. With pl at x = 0, pr at x = 4 and
// bias 0.25, the target is x = 1; bias 1 lands on the reference position and bias 0 moves nothing.
void alignTranslate(GU_Detail *gdp, const GEO_Primitive *prim, const GEO_Primitive *ref,
                    float bias, float lu, float lv, float u, float v, const GB_PointGroup *pts)
{
    UT_Vector3 pl = alignPos(prim, lu, lv), pr = alignPos(ref, u, v);
    UT_Vector3 t = bias * pr + (1 - bias) * pl;
    gdp->translatePoints(t - pl, pts);
}

}  // namespace

// Squares up two skewed tangents without favouring either. For a = (1, 0, 0) and b = (0.6, 0.8,
// 0), n is (0, 0, 1), bn is (0.8, -0.6, 0) and na is (0, 1, 0). The averages point along (1.8,
// -0.6, 0) and (0.6, 1.8, 0), which are perpendicular. On a 0 return the outputs are untouched.
int GUalignFrame(const GEO_Primitive *prim, float u, float v, UT_Vector3 *first,
                 UT_Vector3 *second)
{
    UT_Vector3 a, b;
    if (!alignRate(prim, u, v, 1, 0, a) || !alignRate(prim, u, v, 0, 1, b))
        return 0;
    a.normalize();
    b.normalize();
    UT_Vector3 n;
    n.cross(a, b);
    // Parallel tangents span no plane, and normalizing their zero cross product would give no
    // usable normal.
    if (alignZero(n))
        return 0;
    n.normalize();
    UT_Vector3 bn, na;
    bn.cross(b, n);
    na.cross(n, a);
    UT_Vector3 a2 = 0.5f * (a + bn), b2 = 0.5f * (b + na);
    a2.normalize();
    b2.normalize();
    if (first)
        *first = a2;
    if (second)
        *second = b2;
    return 1;
}

// Q turns the left frame onto the right one, and bias scales its three angles to give the left
// turn. With bias 0 the left side gets no turn and the right side takes all of Q⁻¹. The positions
// are evaluated here, so any translation has to be applied before this call.
int GUalignRotation(const GEO_Primitive *left, const GEO_Primitive *right, float bias,
                    float leftU, float leftV, float rightU, float rightV,
                    UT_Matrix4 *leftMatrix, UT_Matrix4 *rightMatrix)
{
    UT_Vector3 la, lb, ra, rb;
    if (!GUalignFrame(left, leftU, leftV, &la, &lb) ||
        !GUalignFrame(right, rightU, rightV, &ra, &rb))
        return 0;
    const UT_Vector3 pl = alignPos(left, leftU, leftV), pr = alignPos(right, rightU, rightV);
    UT_Matrix3 q;
    q.identity();
    q.alignFrames(la, lb, ra, rb, 0);
    const UT_TransformOrder order(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    UT_Vector3 ang(0, 0, 0);
    if (q.extractAngles(ang, order) != 0)
        return 0;
    UT_Matrix3 lrot;
    lrot.identity();
    lrot.rotate(bias * ang.x(), bias * ang.y(), bias * ang.z(), order, lrot);
    if (leftMatrix)
        *leftMatrix = alignAbout(pl, lrot);
    if (rightMatrix) {
        // The right frame turned by Q⁻¹ and then by the left turn ends
        // where the turned left frame is: both frames coincide.
        UT_Matrix3 qi;
        // leftMatrix may already be written when this fails, so callers have to go by the return
        // value.
        if (q.invert(qi) != 0)
            return 0;
        *rightMatrix = alignAbout(pr, qi * lrot);
    }
    return 1;
}

void GUalignApplyTransform(GU_Detail *gdp, GEO_Primitive *prim, float u, float v,
                           const UT_Matrix4 *transform, const GB_PointGroup *points)
{
    if (!transform)
        return;
    UT_Vector3 a, b;
    if (!GUalignFrame(prim, u, v, &a, &b))
        return;
    // Rounding noise in components that should be zero is removed, so it does not tilt the axes
    // handed to alignFrames.
    for (int i = 0; i < 3; i++) {
        if (std::fabs(a[i]) <= ALIGN_TOL)
            a[i] = 0;
        if (std::fabs(b[i]) <= ALIGN_TOL)
            b[i] = 0;
    }
    const UT_Vector3 p = alignPos(prim, u, v);
    UT_Vector3 ex(1, 0, 0), ey(0, 1, 0);
    UT_Matrix4 toWorld, fromWorld;
    toWorld.identity();
    fromWorld.identity();
    // Each alignFrames call gets its own copies, so a change it makes to its arguments cannot
    // reach the other call.
    UT_Vector3 a1 = a, b1 = b;
    toWorld.alignFrames(a1, b1, ex, ey, 0);
    UT_Vector3 a2 = a, b2 = b, ex2 = ex, ey2 = ey;
    fromWorld.alignFrames(ex2, ey2, a2, b2, 0);
    UT_Matrix4 m;
    m.identity();
    m.translate(-p.x(), -p.y(), -p.z());
    // The frame is laid on the x and y axes, the transform is applied there, and the result is
    // turned back. A transform that shifts by 2 in x thus moves the points by 2 along the frame's
    // first axis, wherever that points.
    m = m * toWorld * *transform * fromWorld;
    m.translate(p.x(), p.y(), p.z());
    alignApply(gdp, m, points, prim, nullptr);
}

namespace {

// The pairwise alignment with the point groups it moves handed over.
void alignPairs(GU_Detail *gdp, GU_AlignParms *parms, GB_PointGroup *rpts, GB_PointGroup *lpts)
{
    auto *rprims = static_cast<GB_PrimitiveGroup *>(
        gdp->primitiveGroups().newWorkingGroup("__GU_ALIGN_ALL_RPRIMS__", 1));
    UT_Interrupt *intr = parms->interrupt;
    const bool started = !intr || intr->opStart("Aligning Primitives");
    std::vector<GEO_Primitive *> members = alignMembers(gdp, parms->group);
    int r = -1;
    if (!members.empty()) {
        // As one body, members 1 and up are gathered on the right beforehand and r = 1 pairs them
        // with member 0. A single member leaves r at -1, so nothing moves.
        if (!parms->individual) {
            for (size_t i = 1; i < members.size(); i++) {
                rprims->add(members[i]);
                members[i]->addPointRefToGroup(*rpts);
            }
            r = members.size() > 1 ? 1 : -1;
        } else {
            r = int(members.size()) - 1;
        }
    }
    bool firstPass = true;
    while (started && r >= 0) {
        if (intr && intr->opInterrupt())
            break;
        GEO_Primitive *right = members[size_t(r)];
        // The right groups are never cleared between passes. With members A, B and C moved
        // individually, C meets B first; then B and C together meet A, which keeps the joint
        // already made.
        right->addPointRefToGroup(*rpts);
        rprims->add(right);
        GEO_Primitive *left = r > 0 ? members[size_t(r - 1)] : nullptr;
        if (left) {
            gdp->pointGroups().clearGroup(*lpts);
            left->addPointRefToGroup(*lpts);
            if (parms->translate) {
                // Both positions are read before either side moves, since t depends on the two of
                // them.
                UT_Vector3 pl = alignPos(left, parms->leftU, parms->leftV);
                UT_Vector3 pr = alignPos(right, parms->rightU, parms->rightV);
                UT_Vector3 t = (1 - parms->bias) * pl + parms->bias * pr;
                gdp->translatePoints(t - pr, rpts);
                gdp->translatePoints(t - pl, lpts);
            }
            UT_Matrix4 lm, rm;
            if (parms->rotate &&
                GUalignRotation(left, right, parms->bias, parms->leftU, parms->leftV,
                                parms->rightU, parms->rightV, &lm, &rm)) {
                alignApply(gdp, lm, lpts, left, nullptr);
                alignApply(gdp, rm, rpts, nullptr, rprims);
            }
            GUalignApplyTransform(gdp, left, parms->leftU, parms->leftV, &parms->transform,
                                  lpts);
        }
        // In later passes the right primitive was the left one of the pass before and has had the
        // transform already; applying it again would double it.
        if (firstPass)
            GUalignApplyTransform(gdp, right, parms->rightU, parms->rightV, &parms->transform,
                                  rpts);
        firstPass = false;
        r = left ? r - 1 : -1;
    }
    if (intr)
        intr->opEnd();
    gdp->destroyPrimitiveGroup(rprims);
}

}  // namespace

void GUalignPairs(GU_Detail *gdp, GU_AlignParms *parms)
{
    // A caller of its own hands the point groups over by name; those it
    // did not make are made (and destroyed) here.
    GB_PointGroupList &points = gdp->pointGroups();
    // A group found by name is used with the members it already has: alignPairs adds to the right
    // group without emptying it, but clears the left one before each pair.
    GB_PointGroup *rpts = points.find("_align_rpts_");
    GB_PointGroup *lpts = points.find("_align_lpts_");
    GB_PointGroup *ownR = rpts ? nullptr : (rpts = points.newWorkingGroup("_align_rpts_", 1));
    GB_PointGroup *ownL = lpts ? nullptr : (lpts = points.newWorkingGroup("_align_lpts_", 1));
    alignPairs(gdp, parms, rpts, lpts);
    gdp->destroyPointGroup(ownR);
    gdp->destroyPointGroup(ownL);
}

void GU_Detail::align(GU_AlignParms *parms)
{
    // The caller's pointer is kept because parms->group is replaced for the duration of the call
    // and put back at the end.
    GB_PrimitiveGroup *const given = parms->group;
    GB_PrimitiveGroup *all = nullptr;
    if (!given) {
        all = static_cast<GB_PrimitiveGroup *>(
            primitiveGroups().newWorkingGroup("__GU_ALIGN_ALL__", 1));
        for (unsigned i = 0; i < numPrimitives(); i++)
            all->add(primitive(i));
        parms->group = all;
    }
    if (!parms->reference) {
        auto *rpts = static_cast<GB_PointGroup *>(pointGroups().newWorkingGroup("_align_rpts_", 1));
        auto *lpts = static_cast<GB_PointGroup *>(pointGroups().newWorkingGroup("_align_lpts_", 1));
        alignPairs(this, parms, rpts, lpts);
        destroyPointGroup(rpts);
        destroyPointGroup(lpts);
    } else {
        auto *lpts = static_cast<GB_PointGroup *>(pointGroups().newWorkingGroup("_align_lpts_", 1));
        std::vector<GEO_Primitive *> members = alignMembers(this, parms->group);
        // This is the index of the last member, not the count, and so also the number of gaps
        // between members; it is -1 for an empty group, and the loop below then does not run.
        const int n = int(members.size()) - 1;
        UT_Interrupt *intr = parms->interrupt;
        const bool started = !intr || intr->opStart("Aligning Primitives");
        GB_PrimitiveGroup *body = nullptr;
        bool stop = !started;
        if (started && !parms->individual) {
            body = static_cast<GB_PrimitiveGroup *>(
                primitiveGroups().newWorkingGroup("__GU_ALIGN_ALL_LPRIMS__", 1));
            for (GEO_Primitive *m : members) {
                if (intr && intr->opInterrupt()) {
                    // Stopping here also skips the alignment loop, so a body that is only partly
                    // gathered is not moved.
                    stop = true;
                    break;
                }
                body->add(m);
                m->addPointRefToGroup(*lpts);
            }
        }
        const GEO_Primitive *ref = parms->reference;
        const auto same = [](const UT_Vector3 &a, const UT_Vector3 &b) {
            return alignZero(a - b);
        };
        // A reference whose ends coincide gets one more gap, or the first and last members would
        // land on the same place. Four members spread from 0 to 1 sit at 0, 1/3, 2/3 and 1 on an
        // open reference, but at 0, 0.25, 0.5 and 0.75 on a closed one.
        const UT_Vector3 r00 = alignPos(ref, 0, 0);
        const int du0 = same(alignPos(ref, 1, 0), r00) ? 1 : 0;
        const int dv0 = same(alignPos(ref, 0, 1), r00) ? 1 : 0;
        for (int i = 0; !stop && i <= n; i++) {
            if (intr && intr->opInterrupt())
                break;
            GEO_Primitive *member = members[size_t(i)];
            float u = parms->rightU, v = parms->rightV;
            if (parms->individual) {
                pointGroups().clearGroup(*lpts);
                member->addPointRefToGroup(*lpts);
                // One member on an open reference gives a divisor of 0, so it keeps the start
                // position.
                if (n + du0 != 0)
                    u = parms->rightU +
                        (parms->rightEndU - parms->rightU) * float(i) / float(n + du0);
                if (n + dv0 != 0)
                    v = parms->rightV +
                        (parms->rightEndV - parms->rightV) * float(i) / float(n + dv0);
            }
            if (parms->translate)
                alignTranslate(this, member, ref, parms->bias, parms->leftU, parms->leftV, u,
                               v, lpts);
            UT_Matrix4 lm;
            // A null right matrix skips the reference's share of the turn, so with a bias below 1
            // the member turns only part of the way towards it.
            if (parms->rotate && GUalignRotation(member, ref, parms->bias, parms->leftU,
                                                 parms->leftV, u, v, &lm, nullptr))
                alignApply(this, lm, lpts, member, body);
            GUalignApplyTransform(this, member, parms->leftU, parms->leftV, &parms->transform,
                                  lpts);
            // One body is placed by its first member alone; another pass would move the whole body
            // again.
            if (!parms->individual)
                break;
        }
        if (body)
            destroyPrimitiveGroup(body);
        if (intr)
            intr->opEnd();
        destroyPointGroup(lpts);
    }
    if (all)
        destroyPrimitiveGroup(all);
    parms->group = given;
}
