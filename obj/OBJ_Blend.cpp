#include "obj/OBJ_Blend.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "op/OP_Error.h"
#include "sys/SYS_Time.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

const double kRadToDeg = 57.29577951308232;
const double kHalfTurn = 3.14159265358979323846;

// Weighted mean of one channel. The weights are relative; a sum near zero
// is moved by 1 so that nothing divides by it. A lone value is taken as it
// is, whatever its weight. Angles (radians in, degrees out) are brought
// into [-180, 180] once before they are mixed.
double channelAverage(const std::vector<double> &values,
                      const std::vector<double> &weights, bool angle)
{
    const size_t k = values.size();
    double sum = 0;
    for (double w : weights)
        sum += w;
    if (sum >= -1e-5 && sum <= 1e-5)
        sum += 1;
    if (k == 1)
        return angle ? values[0] * kRadToDeg : values[0];
    double out = 0;
    for (size_t j = 0; j < k; j++) {
        double v = values[j];
        if (angle) {
            v *= kRadToDeg;
            if (v < -180)
                v += 360;
            else if (v > 180)
                v -= 360;
        }
        out += weights[j] / sum * v;
    }
    return out;
}

void normalizeVector(UT_Vector3 &v)
{
    double d[3] = {v.x(), v.y(), v.z()};
    OBJnormalize(d);
    v = UT_Vector3((float)d[0], (float)d[1], (float)d[2]);
}

UT_Vector3 originOf(const UT_DMatrix4 &m)
{
    return UT_Vector3((float)m(3, 0), (float)m(3, 1), (float)m(3, 2));
}

UT_Vector3 triangleNormal(const UT_Vector3 p[3])
{
    UT_Vector3 n = cross(p[1] - p[0], p[2] - p[0]);
    normalizeVector(n);
    return n;
}

double replayClock()
{
    struct timeval tv;
    SYSgetMonotonicTime(&tv);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

} // namespace

OBJ_Blend::OBJ_Blend(OP_Network *parent, const char *name,
                     OP_OperatorType *type)
    : OBJ_Geometry(parent, name, type)
{
    myOffset.identity();
    myLastResult.identity();
    for (int i = 0; i < OBJ_BLEND_SLOTS; i++) {
        myPrevious[i].identity();
        myCurrent[i].identity();
    }
}

OBJ_Blend::~OBJ_Blend() = default;

int *OBJ_Blend::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

// --- Decomposition.

void OBJ_Blend::decompose(const UT_DMatrix4 &m, Parts &out)
{
    const UT_TransformOrder order(UT_TransformOrder::SRT,
                                  UT_TransformOrder::XYZ);
    UT_Vector3 r(0, 0, 0), s(1, 1, 1), t(0, 0, 0);
    m.explode(order, r, s, t, nullptr);
    // Of the two angle triples of one rotation, the one whose y angle lies
    // within a quarter turn, each angle within a half turn: parents turned
    // by 170 and -170 degrees about z then mix to 0, not to a half turn.
    if (std::cos(r.y()) < 0) {
        auto wrap = [](double a) {
            return a > kHalfTurn ? a - 2 * kHalfTurn : a <= -kHalfTurn ? a + 2 * kHalfTurn : a;
        };
        r = UT_Vector3((float)wrap(r.x() + kHalfTurn), (float)wrap(kHalfTurn - r.y()),
                       (float)wrap(r.z() + kHalfTurn));
    }
    for (int i = 0; i < 3; i++) {
        out.t[i] = t(i);
        out.r[i] = r(i);
        out.s[i] = s(i);
    }
}

void OBJ_Blend::compose(const double t[3], const double rDeg[3],
                        const double s[3], UT_DMatrix4 &out)
{
    const UT_TransformOrder order(UT_TransformOrder::SRT,
                                  UT_TransformOrder::XYZ);
    out.identity();
    out.xform(order, t[0], t[1], t[2], rDeg[0], rDeg[1], rDeg[2], s[0], s[1],
              s[2], 0, 0, 0, 0);
}

// --- Locking inputs on demand.

int OBJ_Blend::lockInputs(OP_Context &)
{
    // Locks left by a query outside a cook go first.
    releaseLocks();
    myInCook = true;
    return 0;
}

void OBJ_Blend::unlockInputs()
{
    releaseLocks();
    myInCook = false;
}

void OBJ_Blend::releaseLocks()
{
    for (int i : myLocked)
        unlockInput(i);
    myLocked.clear();
}

OBJ_Node *OBJ_Blend::lockedParent(int i, OP_Context &ctx)
{
    if (i < 0 || i >= nInputs() || !getInput(i))
        return nullptr;
    if (std::find(myLocked.begin(), myLocked.end(), i) == myLocked.end()) {
        if (!lockInput(i, ctx)) {
            // A parent that fails counts as missing: its error becomes a
            // warning of this object instead of failing its cook.
            UT_ErrorManager *errors = UTgetErrorManager();
            const int at = errors->findError("OP", OP_ERR_INVALID_SOURCE);
            if (at >= 0) {
                UT_ErrorManager dropped;
                dropped.stealErrors(*errors, at, at);
            }
            UTaddWarning("OP", OP_ERR_INVALID_SOURCE,
                         getInput(i)->getName().buffer());
            // Taken now: the next node that cooks would take it otherwise.
            stealGlobalErrors();
            return nullptr;
        }
        myLocked.push_back(i);
    }
    return dynamic_cast<OBJ_Node *>(getInput(i));
}

// --- The parent transform.

int OBJ_Blend::getParentTransform(UT_DMatrix4 &out, OP_Context &ctx)
{
    const int mode = evalInt("parenttype", slot(OBJ_I_PARENTTYPE), 0, 0.0f);
    int answer = 0;
    switch (mode) {
    case OBJ_BLEND_AVERAGE:
        myNeedsReset = 1;
        answer = blendParents(out, ctx);
        break;
    case OBJ_BLEND_SEQUENCE:
        myNeedsReset = 1;
        answer = sequenceParents(out, ctx);
        break;
    case OBJ_BLEND_CONSTRAIN:
        answer = constrainParents(out, ctx);
        break;
    default:
        break;
    }
    // A query outside a cook holds no parent locked afterwards.
    if (!myInCook)
        releaseLocks();
    return answer;
}

int OBJ_Blend::blendParents(UT_DMatrix4 &out, OP_Context &ctx)
{
    const float t = ctx.time;
    OBJ_Node *parents[OBJ_BLEND_SLOTS];
    int connected = 0, only = -1;
    for (int i = 0; i < OBJ_BLEND_SLOTS; i++) {
        parents[i] = lockedParent(i, ctx);
        if (parents[i])
            connected++, only = i;
    }
    auto mask = [&](int i) {
        return evalInt(("blendm" + std::to_string(i + 1)).c_str(),
                       slot(OBJ_I_BLENDM1 + i), 0, 0.0f);
    };
    // One whole parent: its world transform as it is, shear included.
    if (connected == 1 && mask(only) == OBJ_BLEND_ALL) {
        out = parents[only]->getWorldTransform(ctx);
        return 1;
    }

    const double noffset = evalFloat("noffset", slot(OBJ_I_NOFFSET), 0, t);
    std::vector<double> values[9], weights[9];
    UT_Vector3 positions[OBJ_BLEND_SLOTS];
    int n = 0;
    for (int i = 0; i < OBJ_BLEND_SLOTS; i++) {
        if (!parents[i])
            continue;
        const UT_DMatrix4 &w = parents[i]->getWorldTransform(ctx);
        Parts parts;
        decompose(w, parts);
        const double weight =
            evalFloat(("blendw" + std::to_string(i + 1)).c_str(),
                      slot(OBJ_I_BLENDW1 + i), 0, t);
        const int m = mask(i);
        const double channel[9] = {parts.t[0], parts.t[1], parts.t[2],
                                   parts.r[0], parts.r[1], parts.r[2],
                                   parts.s[0], parts.s[1], parts.s[2]};
        for (int c = 0; c < 9; c++)
            if (m & (1 << c)) {
                values[c].push_back(channel[c]);
                weights[c].push_back(weight);
            }
        positions[n++] = originOf(w);
    }
    const bool orient =
        evalInt("axesorient", slot(OBJ_I_AXESORIENT), 0, 0.0f) && n == 3;
    if (n == 0)
        return 0;

    double tr[3], rot[3], scl[3];
    for (int c = 0; c < 3; c++) {
        tr[c] = values[c].empty()
                    ? 0
                    : channelAverage(values[c], weights[c], false);
        rot[c] = values[c + 3].empty() || orient
                     ? 0
                     : channelAverage(values[c + 3], weights[c + 3], true);
        scl[c] = values[c + 6].empty()
                     ? 1
                     : channelAverage(values[c + 6], weights[c + 6], false);
    }
    compose(tr, rot, scl, out);

    if (orient) {
        const UT_Vector3 nrm = triangleNormal(positions);
        if (!(std::fabs(nrm.x()) <= 1e-5f && std::fabs(nrm.y()) <= 1e-5f &&
              std::fabs(nrm.z()) <= 1e-5f)) {
            // X from the first parent to the second, Z along the normal:
            // the object turns about its own position.
            UT_Vector3 x = positions[1] - positions[0];
            UT_Vector3 y = cross(nrm, x);
            normalizeVector(x);
            normalizeVector(y);
            UT_DMatrix4 r;
            r.identity();
            for (int c = 0; c < 3; c++) {
                r(0, c) = x(c);
                r(1, c) = y(c);
                r(2, c) = nrm(c);
            }
            const UT_Vector3 o = originOf(out);
            out.translate(-o.x(), -o.y(), -o.z());
            out = out * r;
            out.translate(o.x(), o.y(), o.z());
        }
    }
    if (n == 3 && (noffset < -1e-5 || noffset > 1e-5)) {
        const UT_Vector3 nrm = triangleNormal(positions);
        out.translate(noffset * nrm.x(), noffset * nrm.y(), noffset * nrm.z());
    }
    return 1;
}

int OBJ_Blend::sequenceParents(UT_DMatrix4 &out, OP_Context &ctx)
{
    const int count = nInputs();
    if (count == 0)
        return 0;
    double s = evalFloat("sequence", slot(OBJ_I_SEQUENCE), 0, ctx.time);
    if (!(s >= 0)) // negative, or not a number
        s = 0;
    if (s >= count)
        s = count - 1;
    const int i = (int)s;
    const double f = s - i;
    if (f >= -1e-5 && f <= 1e-5) {
        OBJ_Node *parent = lockedParent(i, ctx);
        if (!parent)
            return 0;
        out = parent->getWorldTransform(ctx);
        return 1;
    }

    Parts parts[2];
    const double w[2] = {1 - f, f};
    for (int j = 0; j < 2; j++)
        if (OBJ_Node *parent = lockedParent(i + j, ctx))
            decompose(parent->getWorldTransform(ctx), parts[j]);
    const std::vector<double> weights(w, w + 2);
    double tr[3], scl[3], rot[3];
    for (int c = 0; c < 3; c++) {
        tr[c] = channelAverage({parts[0].t[c], parts[1].t[c]}, weights, false);
        scl[c] =
            channelAverage({parts[0].s[c], parts[1].s[c]}, weights, false);
    }
    // Rotations blend through quaternions. The second takes the sign that
    // lies on the first's side: q and -q are one rotation, and summing
    // opposite signs would cancel them.
    const UT_TransformOrder order(UT_TransformOrder::SRT,
                                  UT_TransformOrder::XYZ);
    UT_Quaternion q[2];
    for (int j = 0; j < 2; j++) {
        UT_DMatrix3 m;
        m.identity();
        m.rotate(parts[j].r[0], parts[j].r[1], parts[j].r[2], order);
        q[j].updateFromRotationMatrix(m);
    }
    if (q[0].dot(q[1]) < 0)
        q[1] *= -1.0f;
    const double sum = w[0] + w[1];
    UT_Quaternion mix(0, 0, 0, 0);
    for (int j = 0; j < 2; j++) {
        UT_Quaternion part = q[j];
        part *= (float)(w[j] / sum);
        mix += part;
    }
    UT_DMatrix3 m;
    mix.getRotationMatrix(m);
    UT_Vector3 angles(0, 0, 0);
    m.extractAngles(angles, order);
    for (int c = 0; c < 3; c++)
        rot[c] = angles(c) * kRadToDeg;
    compose(tr, rot, scl, out);
    return 1;
}

int OBJ_Blend::constrainParents(UT_DMatrix4 &out, OP_Context &ctx)
{
    const CH_Manager *ch = CHgetManager();
    const double fps = ch && ch->getFramesPerSecond() > 0
                           ? ch->getFramesPerSecond()
                           : 24.0;
    const double reset = evalFloat("reset", slot(OBJ_I_RESET), 0, ctx.time);
    const double frame =
        std::floor(CHroundToDigits((float)(ctx.time * fps + 1), 5));
    if (!std::isfinite(reset) || !std::isfinite(frame) ||
        frame - reset < -1e-5) {
        // Before the reset frame the object follows its first parent.
        myNeedsReset = 1;
        OBJ_Node *parent = lockedParent(0, ctx);
        if (!parent)
            return 0;
        out = parent->getWorldTransform(ctx);
        return 1;
    }
    if (myLastFrame > frame || myNeedsReset) {
        myNeedsReset = 0;
        myLastFrame = (float)(reset - 1);
    }

    // Skipped frames are replayed in order at their own times, under the
    // interrupt server and the frame budget of the command manager. A
    // replay that stops keeps the frames it stepped: the object stays at
    // its last placement and the next cook goes on from there. Replayed
    // whole in one cook, a synth's jump to frame 1e9 would hold the player
    // for hours (and past 2^24 a float frame no longer steps by one).
    UT_Interrupt *interrupt = ctx.interrupt;
    const CMD_Manager *cmd = CMDgetManager();
    const double budget = cmd ? cmd->getFrameBudget() : 0.0;
    const double start = budget > 0 ? replayClock() : 0.0;
    int stepped = 0;
    for (double g = myLastFrame + 1.0; g < frame; g += 1.0) {
        // A frame too far out to count in steps of one stops as well.
        if ((interrupt && interrupt->opInterrupt()) ||
            (budget > 0 && replayClock() - start > budget) || g + 1.0 == g) {
            myLastFrame = (float)(g - 1);
            out = myLastResult;
            const std::string text =
                "Replay of skipped frames stopped at frame " + std::to_string((long long)g) +
                " (interrupted or over the frame budget); the next cook goes on from there.";
            UTaddWarning("Common", UT_ERR_TEXT, text.c_str());
            stealGlobalErrors();
            return 1;
        }
        OP_Context step = ctx.at((float)((g - 1) / fps));
        constrainStep(out, step, 1);
        stepped++;
    }
    myLastFrame = (float)frame;
    return constrainStep(out, ctx, stepped > 0);
}

int OBJ_Blend::constrainStep(UT_DMatrix4 &out, OP_Context &ctx, int stepping)
{
    const CH_Manager *ch = CHgetManager();
    const double fps = ch && ch->getFramesPerSecond() > 0
                           ? ch->getFramesPerSecond()
                           : 24.0;
    const float t = ctx.time;
    const double reset = evalFloat("reset", slot(OBJ_I_RESET), 0, t);
    const bool atReset = std::fabs(t - (reset - 1) / fps) < 1e-5;
    const double seq = evalFloat("sequence", slot(OBJ_I_SEQUENCE), 0, t);
    const double k = std::floor(seq + 0.5);
    // A stepping parent cooks at the step's own time: the locks of the
    // previous step are let go first.
    if (stepping)
        releaseLocks();
    int active = k >= 0 && k < OBJ_BLEND_SLOTS ? (int)k : -1;
    if (active < 0)
        out.identity();
    for (int i = 0; i < OBJ_BLEND_SLOTS; i++) {
        if (!atReset)
            myPrevious[i] = myCurrent[i];
        OBJ_Node *parent = lockedParent(i, ctx);
        if (parent)
            myCurrent[i] = parent->getWorldTransform(ctx);
        else
            myCurrent[i].identity();
        if (atReset)
            myPrevious[i] = myCurrent[i];
        if (i == active) {
            out = myCurrent[i];
            if (!parent)
                active = -1;
        }
    }
    if (atReset) {
        myOffset.identity();
        myLastResult = out;
        myLastActive = active;
    }
    if (active != myLastActive) {
        // Keep the last placement: from now on the object moves rigidly
        // with the new parent.
        UT_DMatrix4 a = myLastResult;
        if (active != -1) {
            UT_DMatrix4 inv;
            myPrevious[active].invert(inv);
            a = a * inv * myCurrent[active];
        }
        UT_DMatrix4 invOut;
        out.invert(invOut);
        myOffset = a * invOut;
        myLastActive = active;
    }
    out = myOffset * out;
    myLastResult = out;
    return 1;
}
