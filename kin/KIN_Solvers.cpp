#include "kin/KIN_Solvers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/UT_DenseSolve.h"
#include "math/UT_Quaternion.h"
#include "util/UT_Budget.h"

namespace {

constexpr float KIN_EPS = 1e-5f;
constexpr float KIN_MAX_STEP = 0.17453292f; // ten degrees, radians
constexpr double KIN_RAD_TO_DEG = 57.29577951308232;

float clampCos(double c)
{
    if (c >= 0.99999)
        return 1.0f;
    if (c <= -0.99999)
        return -1.0f;
    return float(c);
}

UT_Vector3 boneDirection(const UT_Matrix4 &m)
{
    UT_Vector3 d(0, 0, -1);
    d.multiply3(m);
    return d;
}

// Bones whose three angles are all 0 get rx = 1, so that a bend has a plane.
void unstraighten(KIN_Chain &c)
{
    for (int i = 0; i < c.getBoneCount(); ++i) {
        KIN_Bone *b = c.getBone(i);
        if (b->rx == 0 && b->ry == 0 && b->rz == 0)
            c.setAngle(i, 0, 1.0f);
    }
}

float sumLengths(const KIN_Chain &c)
{
    float r = 0;
    for (int i = 0; i < c.getBoneCount(); ++i)
        r += c.getBone(i)->length;
    return r;
}

// Charges steps bone steps to the solve's budget; false once it is used
// up. Every loop of a solver charges each pass over the chain, so that a
// long chain answers to the frame's seconds within a pass or two.
bool charge(UT_FrameBudget *budget, int64_t steps)
{
    return !budget || budget->charge(steps);
}

float tipDistance(const KIN_Chain &c)
{
    UT_Vector3 e;
    c.getEndPosition(e);
    return float(e.length());
}

} // namespace

// --- registry ---------------------------------------------------------------

const std::vector<KIN_SolverEntry> &KINgetSolverRegistry()
{
    static const std::vector<KIN_SolverEntry> registry = {
        {"constraint", [](KIN_Chain &c) -> std::unique_ptr<KIN_Solver> {
             return std::make_unique<KIN_ConstraintSolver>(c);
         }},
        {"inverse", [](KIN_Chain &c) -> std::unique_ptr<KIN_Solver> {
             return std::make_unique<KIN_InverseSolver>(c);
         }},
        {"rest", [](KIN_Chain &c) -> std::unique_ptr<KIN_Solver> {
             return std::make_unique<KIN_RestSolver>(c);
         }},
        {"curve", [](KIN_Chain &c) -> std::unique_ptr<KIN_Solver> {
             return std::make_unique<KIN_CurveSolver>(c);
         }},
    };
    return registry;
}

std::unique_ptr<KIN_Solver> KINcreateSolver(const char *name, KIN_Chain &chain)
{
    if (!name)
        return nullptr;
    for (const KIN_SolverEntry &e : KINgetSolverRegistry())
        if (std::strcmp(e.name, name) == 0)
            return e.factory(chain);
    return nullptr;
}

// --- rest -------------------------------------------------------------------

int KIN_RestSolver::solve(const KIN_SolveRequest &, KIN_Chain &out)
{
    if (&out != &chain())
        out.assign(chain());
    return 1;
}

// --- curve ------------------------------------------------------------------

namespace {

// Point k of the curve: wrapped for a closed curve, continued as a straight
// ray past the end of an open one.
UT_Vector3 curvePoint(const KIN_CurveData &c, long k)
{
    const long n = long(c.points.size());
    if (k < n)
        return c.points[k];
    if (c.closed)
        return c.points[k % n];
    UT_Vector3 last = c.points[n - 1];
    UT_Vector3 dir = last - c.points[n - 2];
    UT_Vector3 ext(dir[0] * c.extend[0], dir[1] * c.extend[1],
                   dir[2] * c.extend[2]);
    return last + ext * float(1000.0 * double(k - n + 1));
}

} // namespace

int KIN_CurveSolver::solve(const KIN_SolveRequest &request, KIN_Chain &out)
{
    const KIN_CurveData &cd = request.curve;
    const KIN_Chain &src = chain();
    const int n = src.getBoneCount();
    const long npts = long(cd.points.size());
    if (n == 0 || npts < 2)
        return 1;
    out.setBoneCount(n);

    const long maxSegs = npts + (cd.closed ? 1 : 0);
    UT_Vector3 joint(0, 0, 0);
    UT_Matrix4 frame;
    frame.identity();
    long seg = 0;
    double param = 0;
    std::vector<UT_Vector3> cands;
    std::vector<long> candSeg;
    for (int i = 0; i < n; ++i) {
        const KIN_Bone &b = *src.getBone(i);
        const double L = b.length;
        UT_Vector3 tip;
        bool found = false;
        long foundSeg = seg;
        double foundParam = 0;
        cands.clear();
        candSeg.clear();
        if (!charge(request.budget, maxSegs))
            return 0;
        for (long s = seg, k = 0; k < maxSegs; ++k, ++s) {
            UT_Vector3 A = curvePoint(cd, s), B = curvePoint(cd, s + 1);
            UT_Vector3 AB = B - A;
            double ab2 = AB.length2();
            UT_Vector3 AJ = joint - A;
            double tc = ab2 > 0 ? AJ.dot(AB) / ab2 : 0.0;
            UT_Vector3 near = A + AB * float(tc);
            double dist2 = (joint - near).length2();
            double lo = (s == seg) ? param : 0.0;
            if (ab2 > 0 && L * L >= dist2 - KIN_EPS) {
                double h = std::sqrt(std::max(0.0, (L * L - dist2) / ab2));
                double r1 = tc + h, r2 = tc - h;
                if (r1 >= lo - KIN_EPS && r1 <= 1 + KIN_EPS) {
                    found = true;
                    foundParam = r1;
                } else if (2 * h <= KIN_EPS && r2 >= lo - KIN_EPS && r2 <= 1 + KIN_EPS) {
                    // A tangent: the two roots coincide within 1e-5.
                    found = true;
                    foundParam = r2;
                }
                if (found) {
                    tip = A + AB * float(foundParam);
                    foundSeg = s;
                    break;
                }
                cands.push_back((r1 < lo && r2 < lo) ? A : B);
            } else if (tc < 0) {
                cands.push_back(A);
            } else if (tc <= 1) {
                cands.push_back(near);
            } else {
                cands.push_back(B);
            }
            candSeg.push_back(s);
        }
        if (!found) {
            double best = -1;
            for (size_t c = 0; c < cands.size(); ++c) {
                UT_Vector3 d = cands[c] - joint;
                double len = d.length();
                UT_Vector3 p = len > 0 ? joint + d * float(L / len) : joint;
                double e = (p - cands[c]).length2();
                if (best < 0 || e < best) {
                    best = e;
                    tip = p;
                    foundSeg = candSeg[c];
                }
            }
            foundParam = 0;
        }
        // Turn the bone so that its axis points from the joint at the tip,
        // expressed in the frame the bone's rotation acts in.
        UT_Vector3 want = tip - joint;
        UT_Matrix4 inv = frame;
        inv(3, 0) = inv(3, 1) = inv(3, 2) = 0;
        UT_Matrix4 rinv;
        // The frame is a rotation: its inverse is its transpose.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                rinv(r, c) = inv(c, r);
        UT_Vector3 local = want;
        local.multiply3(rinv);
        UT_Vector3 angles(0, 0, 0);
        if (local.length2() > 0) {
            UT_Quaternion q;
            UT_Vector3 from(0, 0, -1), to = local;
            to.normalize();
            q.fromTwoVectors(from, to);
            UT_Matrix4 m;
            q.getTransformMatrix(m);
            if (!KINextractAngles(m, angles))
                angles.assign(0, 0, 0);
        }
        out.setBone(i, b.length, angles, b.value, b.flag);
        UT_Matrix4 step;
        step.identity();
        step.translate(0, 0, -b.length);
        step *= KINboneRotation(angles[0], angles[1], angles[2]);
        step *= frame;
        frame = step;
        joint = tip;
        seg = foundSeg;
        param = foundParam;
    }
    return 1;
}

// --- pose cache -------------------------------------------------------------

std::vector<float> KIN_PoseCache::pose(float distance, const KIN_Chain &chain)
{
    std::vector<float> p;
    p.reserve(1 + 3 * chain.getBoneCount());
    p.push_back(distance);
    for (int i = 0; i < chain.getBoneCount(); ++i) {
        const KIN_Bone *b = chain.getBone(i);
        p.push_back(b->rx);
        p.push_back(b->ry);
        p.push_back(b->rz);
    }
    return p;
}

void KIN_PoseCache::add(float distance, const KIN_Chain &chain)
{
    poses.insert(poses.begin(), pose(distance, chain));
    floats += poses.front().size();
}

void KIN_PoseCache::restore(float current, float target, KIN_Chain &chain) const
{
    const std::vector<float> *pick = nullptr;
    if (target < current) {
        for (const auto &p : poses)
            if (p[0] >= target) {
                pick = &p;
                break;
            }
    } else {
        for (auto it = poses.rbegin(); it != poses.rend(); ++it)
            if ((*it)[0] <= target) {
                pick = &*it;
                break;
            }
    }
    const int n = chain.getBoneCount();
    if (!pick || pick->size() != size_t(1 + 3 * n))
        return;
    for (int i = n - 1; i >= 0; --i)
        chain.setRotation(i, UT_Vector3((*pick)[1 + 3 * i], (*pick)[2 + 3 * i],
                                        (*pick)[3 + 3 * i]));
}

void KIN_PoseCache::store(float current, float distance, const KIN_Chain &chain)
{
    auto near = [&](const std::vector<float> &p) {
        return std::fabs(p[0] - distance) <= KIN_EPS;
    };
    size_t at = poses.size() + 1;
    if (distance < current) {
        for (size_t k = 0; k < poses.size(); ++k) {
            if (near(poses[k]))
                return;
            if (poses[k][0] > distance) {
                at = k;
                break;
            }
        }
    } else {
        for (size_t k = poses.size(); k-- > 0;) {
            if (near(poses[k]))
                return;
            if (poses[k][0] < distance) {
                at = k + 1;
                break;
            }
        }
    }
    if (at > poses.size())
        return;
    const size_t entry = 1 + 3 * size_t(chain.getBoneCount());
    if ((floats + entry) * sizeof(float) > MAX_BYTES)
        return;
    poses.insert(poses.begin() + long(at), pose(distance, chain));
    floats += entry;
}

// --- inverse ----------------------------------------------------------------

KIN_InverseSolver::KIN_InverseSolver(KIN_Chain &c) : KIN_Solver(c)
{
    c.getEndPosition(restTip);
    restDist = float(restTip.length());
    restDir = restTip;
    if (restDist > 0)
        restDir *= 1.0f / restDist;
    reach = sumLengths(c);
    float longest = 0;
    for (int i = 0; i < c.getBoneCount(); ++i)
        longest = std::max(longest, c.getBone(i)->length);
    minReach = std::max(0.0f, longest - (reach - longest));
    tolerance = 0.001f * reach;
    limitMargin = 1e-5f * reach;
    storeSpacing = 0.01f * reach;
    cache.add(restDist, c);
}

void KIN_InverseSolver::bend(KIN_Chain &out, float d)
{
    if (out.getBoneCount() == 2)
        twoBone(out, d);
    else if (out.getBoneCount() > 2)
        iterate(out, d);
}

void KIN_InverseSolver::twoBone(KIN_Chain &out, float d) const
{
    KIN_Bone *b0 = out.getBone(0);
    KIN_Bone *b1 = out.getBone(1);
    const double L1 = b0->length, L2 = b1->length;
    double shoulder, elbow;
    if (std::fabs(d) > KIN_EPS && L1 > 0 && L2 > 0) {
        double c2 = clampCos((L2 * L2 + L1 * L1 - double(d) * d) / (2 * L1 * L2));
        elbow = M_PI - std::acos(c2);
        double c1 = clampCos((double(d) * d + L1 * L1 - L2 * L2) / (2 * L1 * d));
        shoulder = std::acos(c1);
    } else {
        shoulder = M_PI / 2;
        elbow = M_PI;
    }
    if (std::fabs(b1->rx) < KIN_EPS && std::fabs(b1->ry) < KIN_EPS)
        out.setAngle(1, 0, 1.0f);

    UT_Matrix4 r0 = KINboneRotation(b0->rx, b0->ry, b0->rz);
    UT_Matrix4 r1 = KINboneRotation(b1->rx, b1->ry, b1->rz) * r0;
    UT_Vector3 d0 = boneDirection(r0), d1 = boneDirection(r1);
    UT_Vector3 axis = cross(d0, d1);
    if (axis.length2() > 0) {
        axis.normalize();
        UT_Vector3 n0 = d0;
        n0.normalize();
        double a = std::acos(clampCos(n0.dot(restDir)));
        UT_Matrix4 m = r0;
        m.rotate(axis, float(-(shoulder - a)), 0);
        UT_Vector3 ang;
        if (KINextractAngles(m, ang))
            out.setRotation(0, ang);
    }
    float e = float(elbow * KIN_RAD_TO_DEG);
    UT_Vector3 bendAngles;
    if (std::fabs(b1->ry) - std::fabs(b1->rx) < KIN_EPS)
        bendAngles.assign(b1->rx < 0 ? -e : e, 0, 0);
    else
        bendAngles.assign(0, b1->ry < 0 ? -e : e, 0);
    out.setRotation(1, bendAngles);
}

void KIN_InverseSolver::iterate(KIN_Chain &out, float d)
{
    const int n = out.getBoneCount();
    d = std::min(d, reach - limitMargin);
    d = std::max(d, minReach);
    cache.restore(restDist, d, out);
    unstraighten(out);

    if (jacCols != 2 * n) {
        jac.init(1, 3, 1, 2 * n);
        jacCols = 2 * n;
    }
    delta.resize(2 * n);

    UT_Vector3 E;
    out.getEndPosition(E);
    double dist = E.length();
    // A start pose already at the distance is the answer.
    if (std::fabs(dist - d) <= tolerance)
        return;
    double s = 0.01;
    auto radial = [&](const UT_Vector3 &e, double len, bool outward) {
        UT_Vector3 u = len > 0 ? e * float(1.0 / len) : UT_Vector3(0, 0, -1);
        return outward ? u : -u;
    };
    UT_Vector3 dir = radial(E, dist, d >= restDist);
    UT_Vector3 sub = E + dir * float(s);
    bool rebuild = true;
    bool finalApproach = false;
    double travelled = 0;
    for (int iter = 0; iter < 10000; ++iter) {
        if (std::fabs(s) <= KIN_EPS)
            break;
        if (!charge(budget, n)) {
            stopped = true;
            return;
        }
        if (rebuild) {
            out.getJoints(pos, ax, ay, az);
            for (int i = 0; i < n; ++i) {
                UT_Vector3 r = E - pos[i];
                UT_Vector3 cx = cross(ax[i], r), cy = cross(ay[i], r);
                for (int k = 0; k < 3; ++k) {
                    jac(k + 1, 2 * i + 1) = cx[k];
                    jac(k + 1, 2 * i + 2) = cy[k];
                }
            }
            rebuild = false;
        }
        UT_Vector3 dp = sub - E;
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) {
                double acc = 0;
                for (int k = 1; k <= 2 * n; ++k)
                    acc += double(jac(r, k)) * jac(c, k);
                jjt(r, c) = float(acc);
            }
            rhs(r) = dp[r - 1];
        }
        float parity;
        if (UTluDecompose(jjt, perm, &parity, 1e-20f) != 1)
            break;
        UTluBackSubstitute(jjt, perm, rhs);
        bool tooBig = false;
        for (int k = 1; k <= 2 * n; ++k) {
            double acc = 0;
            for (int r = 1; r <= 3; ++r)
                acc += double(jac(r, k)) * rhs(r);
            delta[k - 1] = float(acc);
            if (!(std::fabs(acc) <= KIN_MAX_STEP))
                tooBig = true;
        }
        UT_Matrix4 m;
        m.identity();
        for (int i = n - 1; i >= 0; --i) {
            const KIN_Bone *b = out.getBone(i);
            m.translate(0, 0, -b->length);
            m *= KINboneRotation(b->rx, b->ry, b->rz);
            m.rotate(delta[2 * i], delta[2 * i + 1], 0.0f, KINgetTransformOrder());
        }
        UT_Vector3 pred(m(3, 0), m(3, 1), m(3, 2));
        if (tooBig || !((pred - sub).length() <= tolerance)) {
            s *= 0.5;
            sub = E + dir * float(s);
            continue;
        }
        // The step is applied about the axes of the frame each bone's
        // rotation acts in, as the Jacobian and the prediction measured it.
        for (int i = 0; i < n; ++i) {
            const KIN_Bone *b = out.getBone(i);
            UT_Matrix4 r = KINboneRotation(b->rx, b->ry, b->rz);
            r.rotate(delta[2 * i], delta[2 * i + 1], 0.0f, KINgetTransformOrder());
            UT_Vector3 ang;
            if (KINextractAngles(r, ang))
                out.setRotation(i, ang);
        }
        rebuild = true;
        out.getEndPosition(E);
        dist = E.length();
        double err = std::fabs(dist - d);
        if (err <= tolerance)
            break;
        travelled += s;
        if (travelled >= storeSpacing && !finalApproach) {
            cache.store(restDist, float(dist), out);
            travelled = 0;
        }
        s *= 2;
        if (err < s) {
            s = err;
            finalApproach = true;
        }
        dir = radial(E, dist, dist <= d);
        sub = E + dir * float(s);
    }
    // The pose is kept under the distance asked for, so that a later solve
    // for that distance starts from it.
    cache.store(restDist, d, out);
    dist = tipDistance(out);
    if (std::fabs(dist - d) > tolerance)
        refine(out, d);
}

// Bisects the X and Y angles of bones 1 to n-1 between their current values
// and those values at whole turns (the straight chain), keeping the half
// whose ends straddle d.
void KIN_InverseSolver::refine(KIN_Chain &out, float d)
{
    const int n = out.getBoneCount();
    std::vector<float> hi(2 * n), lo(2 * n), mid(2 * n);
    for (int i = 1; i < n; ++i) {
        const KIN_Bone *b = out.getBone(i);
        hi[2 * i] = b->rx;
        hi[2 * i + 1] = b->ry;
        lo[2 * i] = float(std::floor(b->rx / 360.0) * 360.0);
        lo[2 * i + 1] = float(std::floor(b->ry / 360.0) * 360.0);
    }
    auto apply = [&](const std::vector<float> &a) {
        for (int i = 1; i < n; ++i) {
            out.setAngle(i, 0, a[2 * i]);
            out.setAngle(i, 1, a[2 * i + 1]);
        }
        return double(tipDistance(out));
    };
    std::vector<float> best = hi;
    double fHi = apply(hi);
    double bestErr = std::fabs(fHi - d);
    double fLo = apply(lo);
    if (std::fabs(fLo - d) < bestErr) {
        bestErr = std::fabs(fLo - d);
        best = lo;
    }
    if ((fHi - d) * (fLo - d) <= 0) {
        for (int it = 0; it < 200; ++it) {
            bool moved = false;
            for (int k = 2; k < 2 * n; ++k) {
                mid[k] = 0.5f * (lo[k] + hi[k]);
                if (std::fabs(mid[k] - hi[k]) >= KIN_EPS ||
                    std::fabs(mid[k] - lo[k]) >= KIN_EPS)
                    moved = true;
            }
            if (!moved)
                break;
            if (!charge(budget, n)) {
                stopped = true;
                break;
            }
            double f = apply(mid);
            if (std::fabs(f - d) < bestErr) {
                bestErr = std::fabs(f - d);
                best = mid;
            }
            if (std::fabs(f - d) <= tolerance)
                return;
            if ((f - d) * (fHi - d) <= 0) {
                lo = mid;
                fLo = f;
            } else {
                hi = mid;
                fHi = f;
            }
        }
    }
    apply(best);
}

float KIN_InverseSolver::affectorAngle(const KIN_Chain &out,
                                       const UT_Matrix4 &bone0,
                                       const UT_Vector3 &t,
                                       const UT_Vector3 &affector, float d)
{
    UT_Vector3 a = affector;
    a.normalize();
    a = a - t * float(a.dot(t));
    if (a.length2() <= 0)
        return 0;
    a.normalize();

    auto angleFrom = [&](UT_Matrix4 m, float &result) {
        if (out.getBoneCount() == 1) {
            UT_Matrix4 pre = UT_Matrix4::rotationMat(1, float(M_PI / 2));
            m = pre * m;
        }
        UT_Vector3 b = boneDirection(m);
        b.normalize();
        double tb = t.dot(b);
        if (!(std::fabs(tb) < 0.99))
            return false;
        b = b - t * float(tb);
        b.normalize();
        double c = a.dot(b);
        c = std::max(-1.0, std::min(1.0, c));
        double ang = std::acos(c) * KIN_RAD_TO_DEG;
        if (cross(b, a).dot(t) < 0)
            ang = -ang;
        result = float(ang);
        return true;
    };
    float result = 0;
    if (angleFrom(bone0, result))
        return result;

    // The first bone lies along the target axis: bend a copy further until
    // it leaves the axis.
    if (out.getBoneCount() < 2)
        return 0;
    KIN_Chain copy(out);
    d = std::max(minReach, std::min(reach, d));
    float step = (d <= 0.5f * (minReach + reach)) ? 0.01f * (d - reach)
                                                  : 0.01f * (minReach - d);
    if (step == 0)
        return 0;
    for (int pass = 0; pass < 1000 && !stopped; ++pass) {
        d += step;
        if (d < minReach)
            return 0;
        bend(copy, d);
        UT_Vector3 tip;
        copy.getEndPosition(tip);
        tip.normalize();
        UT_Quaternion q;
        q.fromTwoVectors(tip, t);
        UT_Matrix4 swing;
        q.getTransformMatrix(swing);
        const KIN_Bone *b0 = copy.getBone(0);
        UT_Matrix4 m = KINboneRotation(b0->rx, b0->ry, b0->rz) * swing;
        if (angleFrom(m, result))
            return result;
    }
    return 0;
}

int KIN_InverseSolver::solve(const KIN_SolveRequest &request, KIN_Chain &out)
{
    const KIN_InverseData &rq = request.inverse;
    budget = request.budget;
    stopped = false;
    if (&out != &chain())
        out.assign(chain());
    const int n = out.getBoneCount();
    if (n == 0)
        return 1;
    UT_Vector3 T = rq.target;
    float d = float(T.length());
    if (!std::isfinite(d))
        return 1;
    UT_Vector3 tdir = d > 0 ? T * (1.0f / d) : UT_Vector3(0, 0, -1);
    unstraighten(out);
    if (n > 1) {
        if (rq.dampen > KIN_EPS && reach > 0) {
            float D = std::min(rq.dampen, 1.0f) * reach;
            float v = d - (reach - D / 2);
            if (v >= 0 && v <= D)
                d = reach - (v - D) * (v - D) / (2 * D);
        }
        bend(out, d);
        if (stopped)
            return 0;
    }
    if (std::fabs(d) <= KIN_EPS)
        return 1;

    UT_Vector3 E;
    out.getEndPosition(E);
    UT_Vector3 edir = E;
    edir.normalize();
    UT_Quaternion q;
    q.fromTwoVectors(edir, tdir);
    UT_Matrix4 swing;
    q.getTransformMatrix(swing);
    const KIN_Bone *b0 = out.getBone(0);
    UT_Matrix4 m = KINboneRotation(b0->rx, b0->ry, b0->rz) * swing;

    float twist = rq.twist;
    if (rq.hasTwistAffector) {
        twist += affectorAngle(out, m, tdir, rq.twistAffector, d);
        if (stopped)
            return 0;
    }
    if (std::fabs(twist) > KIN_EPS && std::isfinite(twist)) {
        UT_Vector3 axis = tdir;
        m.rotate(axis, float(double(twist) * (1.0 / 180.0) * M_PI), 0);
    }
    UT_Vector3 ang;
    if (KINextractAngles(m, ang))
        out.setRotation(0, ang);
    return 1;
}

// --- constraint -------------------------------------------------------------

float KIN_ConstraintSolver::signedAngle(const UT_Vector3 &a, const UT_Vector3 &u,
                                        const UT_Vector3 &v) const
{
    const double au = a.dot(u), av = a.dot(v), uv = u.dot(v);
    const double c = uv - au * av;
    const double s = cross(u, v).dot(a);
    const double denom = uv * au * av;
    if (denom != 0 && std::fabs(s / denom) <= tolerance)
        return 0;
    // When the projection of u or of v onto the plane normal to a vanishes
    // (the tip or the target on the axis), no turn brings one toward the
    // other: the angle is 0, not the quarter turn the tests below would
    // pick. Opposite projections (c < 0, s = 0) still give a half turn.
    if (denom == 0 && std::fabs(s) <= tolerance * 1e-6 &&
        std::fabs(c) <= tolerance * 1e-6)
        return 0;
    double th = std::fabs(c) <= tolerance ? M_PI / 2 : std::atan(s / c);
    double th2 = th + M_PI;
    if (th2 > M_PI)
        th2 = th - M_PI;
    auto g = [&](double x) { return -(c * std::cos(x) + s * std::sin(x)); };
    const bool ok1 = g(th) < tolerance, ok2 = g(th2) < tolerance;
    if (ok2 && !ok1)
        return float(th2);
    if (ok1 && ok2) {
        auto turned = [&](double x) {
            // Rodrigues: u cos x + (a × u) sin x + a (a·u)(1 - cos x).
            UT_Vector3 r = u * float(std::cos(x)) + cross(a, u) * float(std::sin(x)) +
                           a * float(au * (1 - std::cos(x)));
            return r.dot(v);
        };
        return float(turned(th) >= turned(th2) ? th : th2);
    }
    if (ok1)
        return float(th);
    return 0;
}

void KIN_ConstraintSolver::sweep(const UT_Vector3 &target)
{
    const int n = work.getBoneCount();
    work.getJoints(pos, ax, ay, az);
    UT_Vector3 tip = pos[n];
    for (int i = n - 1; i >= 0; --i) {
        for (int axis = 0; axis < 2; ++axis) {
            const KIN_Bone *b = work.getBone(i);
            UT_Vector3 a = axis == 0 ? ax[i] : ay[i];
            UT_Vector3 u = tip - pos[i], v = target - pos[i];
            double rad = signedAngle(a, u, v) * double(b->value);
            float change = float(rad * 57.29578);
            float cur = b->angle(axis);
            float next;
            if (b->limits) {
                next = b->limits->constrain(axis, cur, change);
            } else {
                // A bone without limits turns freely.
                next = cur + change;
            }
            if (!std::isfinite(next))
                next = cur;
            float wrapped = next;
            if (std::fabs(wrapped) > 180)
                wrapped = std::remainder(wrapped, 360.0f);
            float applied = next - cur;
            work.setAngle(i, axis, wrapped);
            if (applied != 0) {
                UT_Vector3 rel = tip - pos[i];
                UT_Matrix4 rot = UT_Matrix4::rotationMat(
                    a, float(double(applied) * (M_PI / 180.0)), 1);
                rel.multiply3(rot);
                tip = pos[i] + rel;
            }
        }
    }
}

int KIN_ConstraintSolver::solve(const KIN_SolveRequest &request, KIN_Chain &out)
{
    const KIN_ConstraintData &rq = request.constraint;
    const KIN_Chain &src = chain();
    if (work.getBoneCount() == 0) {
        work.assign(src);
    } else {
        for (int i = 0; i < work.getBoneCount() && i < src.getBoneCount(); ++i) {
            const KIN_Bone *s = src.getBone(i);
            KIN_Bone *w = work.getBone(i);
            w->rz = s->rz;
            w->length = s->length;
            w->value = s->value;
            w->limits = s->limits ? s->limits->clone() : nullptr;
        }
    }
    out.assign(work);
    tolerance = rq.tolerance;
    const UT_Vector3 target = rq.target;
    if (work.getBoneCount() == 0)
        return 1;

    UT_Vector3 P = target, Q;
    work.getEndPosition(Q);
    bool settled = false;
    for (int k = 0; k < 1001; ++k) {
        if (std::fabs(Q[0] - P[0]) < tolerance && std::fabs(Q[1] - P[1]) < tolerance &&
            std::fabs(Q[2] - P[2]) < tolerance) {
            settled = true;
            break;
        }
        if (!charge(request.budget, work.getBoneCount())) {
            work.assign(out);
            return 0;
        }
        P = Q;
        sweep(target);
        work.getEndPosition(Q);
    }
    if (settled)
        out.assign(work);
    else
        work.assign(out);
    return 1;
}
