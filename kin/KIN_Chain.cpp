/*
 * Keeps a chain of bones, works out where its joints lie and passes solve requests to a solver
 * that is kept between calls. Angles are held in degrees and turned to radians only to build a
 * matrix; one shared transform order serves both directions of that conversion. Setters compare
 * new values with the stored ones and report differences to the cached solver, which may then be
 * dropped. The next solve builds a solver again when none is left or the name has changed.
 */
#include "kin/KIN_Chain.h"

#include <cmath>
#include <cstring>

#include "kin/KIN_Solver.h"
#include "math/UT_Matrix3.h"
#include "math/UT_TransformOrder.h"

namespace {

// A smaller difference is still stored but not reported to the solver. The same tolerance serves
// angles, lengths and values.
constexpr float KIN_ANGLE_EPS = 1e-5f;

float degToRad(float d)
{
    return float(double(d) * (1.0 / 180.0) * M_PI);
}

bool differs(float a, float b) { return std::fabs(a - b) >= KIN_ANGLE_EPS; }

} // namespace

// Building and extracting rotations must both use this order, or angles taken from a matrix would
// not rebuild it.
const UT_TransformOrder &KINgetTransformOrder()
{
    static const UT_TransformOrder order(UT_TransformOrder::TSR,
                                         UT_TransformOrder::ZYX);
    return order;
}

UT_Matrix4 KINboneRotation(float rx, float ry, float rz)
{
    UT_Matrix4 m;
    m.identity();
    m.rotate(degToRad(rx), degToRad(ry), degToRad(rz), KINgetTransformOrder());
    return m;
}

// Uses only the upper 3x3 part, so a translation in m is ignored. On failure degrees is left
// untouched.
bool KINextractAngles(const UT_Matrix4 &m, UT_Vector3 &degrees)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = m(i, j);
    UT_Vector3 rad;
    if (r.extractAngles(rad, KINgetTransformOrder()) != 0)
        return false;
    for (int i = 0; i < 3; ++i)
        degrees[i] = float(double(rad[i]) * 57.29577951308232);
    return true;
}

KIN_BoneLimits::KIN_BoneLimits(const float xRange[2], const float yRange[2],
                               const float dampAngles[2],
                               const float rolloffs[2])
{
    const float *ranges[2] = {xRange, yRange};
    for (int a = 0; a < 2; ++a) {
        // The range may come in either order: {90, -90} with damping 30 gives min -90, max 90 and
        // damping starts at -60 and 60. If one end is NaN, fmin and fmax both yield the other end.
        min[a] = std::fmin(ranges[a][0], ranges[a][1]);
        max[a] = std::fmax(ranges[a][0], ranges[a][1]);
        float d = dampAngles[a] < 0 ? 0.0f : dampAngles[a];
        dampLow[a] = min[a] + d;
        dampHigh[a] = max[a] - d;
        // Overlapping zones leave no undamped middle: -90 to 90 with damping 100 gives starts 10
        // and -10, and both become -10. The negated test also catches NaN.
        if (!(dampLow[a] < dampHigh[a]))
            dampLow[a] = dampHigh[a];
        // At least 0.0001; a NaN is not, and counts as the least.
        rolloff[a] = rolloffs[a] >= 0.0001f ? rolloffs[a] : 0.0001f;
    }
}

// With limits -90 to 90, damping starts at -60 and 60 and rolloff 0.5, a move of 30 from 50 aims
// at 80: the 10 degrees up to 60 count in full, the other 20 by half, giving 70. Only moves deeper
// into a zone are scaled; moving back out is not. An axis other than 0 or 1 has no limits.
float KIN_BoneLimits::constrain(int axis, float angle, float delta) const
{
    if (axis < 0 || axis > 1)
        return angle + delta;
    float t = angle + delta;
    // Bounded so that a huge or non-finite input cannot loop for long.
    if (!std::isfinite(t))
        return std::fmin(std::fmax(angle, min[axis]), max[axis]);
    if (std::fabs(t) > 1e6f) {
        float w = std::remainder(t, 360.0f);
        // delta is shifted along with t, here and in the loops below, so that angle + delta still
        // equals t for the damping formulas.
        delta += w - t;
        t = w;
    }
    while (t > 180) {
        t -= 360;
        delta -= 360;
    }
    while (t < -180) {
        t += 360;
        delta += 360;
    }
    float r;
    const float lo = dampLow[axis], hi = dampHigh[axis], roll = rolloff[axis];
    // Starting outside the zone, only the part beyond its edge is scaled; starting inside, the
    // whole move is.
    if (t < lo && delta < 0)
        r = angle > lo ? lo + (angle - lo + delta) * roll : angle + delta * roll;
    else if (t > hi && delta > 0)
        r = angle < hi ? hi + (angle - hi + delta) * roll : angle + delta * roll;
    else
        r = t;
    if (r < min[axis])
        r = min[axis];
    if (r > max[axis])
        r = max[axis];
    return r;
}

std::unique_ptr<KIN_BoneLimits> KIN_BoneLimits::clone() const
{
    return std::make_unique<KIN_BoneLimits>(*this);
}

KIN_Chain::KIN_Chain() = default;

// The cached solver is not copied; the new chain builds its own on its first solve.
KIN_Chain::KIN_Chain(const KIN_Chain &src)
{
    setBoneCount(src.getBoneCount());
    assign(src);
}

KIN_Chain::~KIN_Chain() = default;

// With equal counts the bones are overwritten in place, so pointers from getBone stay valid;
// otherwise they are replaced. Limits are cloned, so the two chains never share them.
KIN_Chain &KIN_Chain::assign(const KIN_Chain &src)
{
    if (this == &src)
        return *this;
    if (getBoneCount() != src.getBoneCount()) {
        bones.clear();
        for (int i = 0; i < src.getBoneCount(); ++i)
            bones.push_back(std::make_unique<KIN_Bone>());
        notifySolver(KIN_Change::BONES);
    }
    for (size_t i = 0; i < bones.size(); ++i) {
        const KIN_Bone &s = *src.bones[i];
        KIN_Bone &d = *bones[i];
        d.rx = s.rx;
        d.ry = s.ry;
        d.rz = s.rz;
        d.length = s.length;
        d.value = s.value;
        d.flag = s.flag;
        d.limits = s.limits ? s.limits->clone() : nullptr;
    }
    return *this;
}

KIN_Bone *KIN_Chain::getBone(int index)
{
    if (index < 0 || index >= getBoneCount())
        return nullptr;
    return bones[index].get();
}

const KIN_Bone *KIN_Chain::getBone(int index) const
{
    if (index < 0 || index >= getBoneCount())
        return nullptr;
    return bones[index].get();
}

// A new count discards all bones, even when growing, and leaves default ones; an unchanged count
// keeps their values.
void KIN_Chain::setBoneCount(int n)
{
    if (n < 0)
        n = 0;
    if (n == getBoneCount())
        return;
    bones.clear();
    bones.reserve(n);
    for (int i = 0; i < n; ++i)
        bones.push_back(std::make_unique<KIN_Bone>());
    notifySolver(KIN_Change::BONES);
}

void KIN_Chain::clearBones()
{
    while (!bones.empty())
        bones.pop_back();
}

// The solver is told before the new values are stored, so it still sees the old ones in the chain
// if it looks. The bone's limits stay as they are.
void KIN_Chain::setBone(int index, float length, const UT_Vector3 &rotation,
                        float value, int flag)
{
    KIN_Bone *b = getBone(index);
    if (!b)
        return;
    if (differs(b->rx, rotation[0]) || differs(b->ry, rotation[1]) ||
        differs(b->rz, rotation[2]))
        notifySolver(KIN_Change::ROTATION);
    if (differs(b->length, length))
        notifySolver(KIN_Change::LENGTH);
    if (differs(b->value, value))
        notifySolver(KIN_Change::VALUE);
    if (b->flag != flag)
        notifySolver(KIN_Change::FLAG);
    b->length = length;
    b->rx = rotation[0];
    b->ry = rotation[1];
    b->rz = rotation[2];
    b->value = value;
    b->flag = flag;
}

void KIN_Chain::setAngle(int index, int axis, float degrees)
{
    KIN_Bone *b = getBone(index);
    // The bone's own setter would take any other axis as Z, so bad ones are stopped here.
    if (!b || axis < 0 || axis > 2)
        return;
    if (differs(b->angle(axis), degrees))
        notifySolver(KIN_Change::ROTATION);
    b->setAngle(axis, degrees);
}

void KIN_Chain::setRotation(int index, const UT_Vector3 &degrees)
{
    KIN_Bone *b = getBone(index);
    if (!b)
        return;
    if (differs(b->rx, degrees[0]) || differs(b->ry, degrees[1]) ||
        differs(b->rz, degrees[2]))
        notifySolver(KIN_Change::ROTATION);
    b->rx = degrees[0];
    b->ry = degrees[1];
    b->rz = degrees[2];
}

KIN_BoneLimits *KIN_Chain::getLimits(int index)
{
    KIN_Bone *b = getBone(index);
    return b ? b->limits.get() : nullptr;
}

const KIN_BoneLimits *KIN_Chain::getLimits(int index) const
{
    const KIN_Bone *b = getBone(index);
    return b ? b->limits.get() : nullptr;
}

// Takes ownership; null removes the limits. With an index out of range the limits passed in are
// destroyed.
void KIN_Chain::setLimits(int index, std::unique_ptr<KIN_BoneLimits> limits)
{
    if (KIN_Bone *b = getBone(index))
        b->limits = std::move(limits);
}

void KIN_Chain::getEndPosition(UT_Vector3 &out) const
{
    UT_Matrix4 m;
    m.identity();
    // Runs from tip to root, since a point at the tip goes through its own bone's transform first
    // and the root's last. Two unrotated bones of lengths 1 and 2 end at (0, 0, -3).
    for (int i = getBoneCount() - 1; i >= 0; --i) {
        const KIN_Bone &b = *bones[i];
        m.translate(0, 0, -b.length);
        m *= KINboneRotation(b.rx, b.ry, b.rz);
    }
    out.assign(m(3, 0), m(3, 1), m(3, 2));
}

// Each array needs room for one element more than there are bones: element 0 is the root with
// identity axes, the last is the tip.
void KIN_Chain::getJoints(UT_Vector3 *positions, UT_Vector3 *xAxes,
                          UT_Vector3 *yAxes, UT_Vector3 *zAxes) const
{
    UT_Matrix4 f;
    f.identity();
    for (int i = 0;; ++i) {
        positions[i].assign(f(3, 0), f(3, 1), f(3, 2));
        xAxes[i].assign(f(0, 0), f(0, 1), f(0, 2));
        yAxes[i].assign(f(1, 0), f(1, 1), f(1, 2));
        zAxes[i].assign(f(2, 0), f(2, 1), f(2, 2));
        if (i == getBoneCount())
            break;
        const KIN_Bone &b = *bones[i];
        UT_Matrix4 step;
        step.identity();
        step.translate(0, 0, -b.length);
        step *= KINboneRotation(b.rx, b.ry, b.rz);
        // The bone's own step goes before the frame gathered so far, which places it in the frame
        // of the bone before it.
        step *= f;
        f = step;
    }
}

void KIN_Chain::getJoints(std::vector<UT_Vector3> &positions,
                          std::vector<UT_Vector3> &xAxes,
                          std::vector<UT_Vector3> &yAxes,
                          std::vector<UT_Vector3> &zAxes) const
{
    size_t n = bones.size() + 1;
    positions.resize(n);
    xAxes.resize(n);
    yAxes.resize(n);
    zAxes.resize(n);
    getJoints(positions.data(), xAxes.data(), yAxes.data(), zAxes.data());
}

// The solver decides whether it can live with the change; a true answer discards it.
void KIN_Chain::notifySolver(KIN_Change change)
{
    if (solver && solver->changed(change))
        solver.reset();
}

int KIN_Chain::solve(const char *name, const KIN_SolveRequest &req,
                     KIN_Chain &out)
{
    if (!name)
        name = "";
    // A null solver also leads here, so a creation that failed is tried again on the next call.
    if (!solver || !hasName || solverName != name) {
        solverName = name;
        hasName = true;
        solver.reset();
        solver = KINcreateSolver(name, *this);
    }
    // The solver reads the request kept here, refreshed on every call, so
    // a moving target is followed by the cached solver.
    request = req;
    if (solver)
        return solver->solve(request, out);
    // Without a solver the result is the chain's present pose.
    if (&out != this)
        out.assign(*this);
    return 1;
}
