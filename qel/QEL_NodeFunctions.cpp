/*
 * Lets programs read the node network: world transforms, a camera's projection, and channel or
 * parameter values as numbers or text. An op resolves its path through QELfindNode or
 * QELfindChannel, which also record on the evaluating node what it depends on. Numeric results are
 * then written by perElement, which honours the mask, while text is stored once for the run. The
 * channel ops without a time argument, and toNDC, mark the instance time dependent when a value
 * they read is.
 */
#include "qel/QEL_NodeFunctions.h"

#include "qel/QEL_Context.h"
#include "qel/QEL_LibLoop.h"
#include "qel/QEL_Op.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "op/OP_Context.h"
#include "op/OP_ExprFunctions.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_NodeFlags.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Value.h"
#include "util/UT_String.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace qellib;

namespace {

// The node whose cook runs the program; outside a cook, the owner of the
// channels being evaluated.
OP_Node *cookNode(const OP_Context *cook)
{
    // A given cook decides alone: its node is returned even when null, without falling back to the
    // expression node.
    if (cook)
        return cook->node;
    return OPgetExpressionNode();
}

// The time of the cook running the program; outside a cook, the time that
// node evaluates at.
float cookTime(const OP_Context *cook, const OP_Node *node)
{
    if (cook)
        return cook->time;
    return node ? node->evalTimeNow() : 0.0f;
}

// The world transform of a node in single precision, asked for with the
// data access, interrupt and budget of the cook running the program. A node that
// is cooking (a program asking for its own object's transform) answers
// what it holds instead of being cooked again.
UT_Matrix4 worldOf(OP_Node *node, float time, const OP_Context *cook)
{
    OP_Context ctx = cook ? cook->at(time) : OP_Context(time);
    if (node->flags().cooking) {
        // With no held transform yet, the cooking node answers identity, which ends the recursion.
        if (const UT_DMatrix4 *held = node->getHeldWorldTransform())
            return UT_Matrix4(*held);
        UT_Matrix4 id;
        id.identity();
        return id;
    }
    return UT_Matrix4(node->getWorldTransform(ctx));
}

// The first object among node and its parents (node itself when none).
OP_Node *enclosingObject(OP_Node *node)
{
    for (OP_Node *n = node; n; n = n->getParent())
        if (n->getDataKind() == OP_DATA_OBJECT)
            return n;
    return node;
}

} // namespace

// Resolves a path relative to the evaluating node. That node and the time are filled in even when
// null is returned, so callers can use the time without a node. With wantObject the result is the
// object enclosing the named node.
OP_Node *QELfindNode(const char *path, const OP_Context *cook, float &time,
                     OP_Node *&evaluating, int wantObject)
{
    evaluating = cookNode(cook);
    time = cookTime(cook, evaluating);
    if (!evaluating || !path)
        return nullptr;
    OP_Node *found = evaluating->findNode(path);
    if (!found && wantObject) {
        // An object named from the objects of the program's own project.
        OP_Node *objects = evaluating->findNode("/obj");
        found = objects ? objects->findNode(path) : nullptr;
    }
    if (!found)
        return nullptr;
    // Recorded before found may move up to its object, so the two dependencies can land on
    // different nodes: a path to a node inside an object gives a name dependency on that node and
    // a data dependency on the object.
    evaluating->addExtraInput(found, OP_DEP_NAME);
    if (wantObject) {
        found = enclosingObject(found);
        evaluating->addExtraInput(found, OP_DEP_DATA);
    }
    return found;
}

// Splits the path at its last slash into node and name, then looks for a parameter component
// before a plain channel. On a parameter hit channel is that component's channel, possibly null;
// when nothing is found both pointers stay null.
void QELfindChannel(const char *path, const OP_Context *cook, int &component, float &time,
                    PRM_Parm *&parm, CH_Channel *&channel)
{
    component = 0;
    parm = nullptr;
    channel = nullptr;
    if (!path)
        path = "";
    // "../a/tx" gives node "../a" and name "tx"; "/tx" gives node "/"; a bare "tx" keeps ".", the
    // evaluating node itself.
    const char *slash = std::strrchr(path, '/');
    std::string nodePath = ".";
    const char *name = path;
    if (slash) {
        nodePath.assign(path, (size_t)(slash - path));
        if (nodePath.empty())
            nodePath = "/";
        name = slash + 1;
    }
    OP_Node *evaluating = nullptr;
    OP_Node *node = QELfindNode(nodePath.c_str(), cook, time, evaluating, 0);
    if (!node || !evaluating)
        return;
    PRM_ParmList *list = node->getParmList();
    int comp = 0;
    const int index = list ? list->getParmIndexByComponent(name, &comp) : -1;
    if (index >= 0 && list->getParmPtr(index)) {
        parm = list->getParmPtr(index);
        component = comp;
        channel = parm->getValue() ? parm->getValue()->getChannel(comp) : nullptr;
        // The reference is recorded on the evaluating node, not on the node read, as it is the one
        // whose result depends on the value.
        evaluating->addParmReference(node, index, -1);
        return;
    }
    channel = node->getChannel(name);
    if (channel)
        evaluating->addChannelReference(node, channel, -1);
}

// A parameter's value wins over the channel, which counts only when there is no such value; with
// neither the result is 0 and not time dependent.
float QELevalChannel(PRM_Parm *parm, CH_Channel *channel, int component, float time,
                     bool &timeDependent)
{
    timeDependent = false;
    PRM_Value *value = parm ? parm->getValue() : nullptr;
    if (value) {
        float out = 0.0f;
        value->evalFloat(parm->getList(), time, out, component);
        timeDependent = value->isTimeDependent() != 0;
        return out;
    }
    if (channel) {
        CH_Collection *c = channel->getCollection();
        timeDependent = channel->isTimeDependent() != 0;
        return c ? c->evalChannel(channel, time) : 0.0f;
    }
    return 0.0f;
}

// Returns def when there is no camera or it lacks the parameter; no reference is recorded then.
float QELevalCameraParm(OP_Node *camera, OP_Node *evaluating, const char *name, float time,
                        bool &timeDependent, float def)
{
    timeDependent = false;
    PRM_ParmList *list = camera ? camera->getParmList() : nullptr;
    int component = 0;
    const int index = list ? list->getParmIndexByComponent(name, &component) : -1;
    if (index < 0 || !list->getParmPtr(index))
        return def;
    if (evaluating)
        evaluating->addParmReference(camera, index, -1);
    return QELevalChannel(list->getParmPtr(index), nullptr, component, time, timeDependent);
}

// Treats p as a row vector with w 1. Only x and y are divided by w and moved from -1 .. 1 to 0 ..
// 1; z stays undivided as a depth. With toNDC's perspective matrix the camera-space point (0, 0,
// -5) has w 5 and becomes (0.5, 0.5, 5).
void QELprojectToNDC(UT_Vector3 &p, const UT_Matrix4 &m)
{
    const float x = p.x(), y = p.y(), z = p.z();
    float h[4];
    for (int c = 0; c < 4; c++)
        h[c] = x * m(0, c) + y * m(1, c) + z * m(2, c) + m(3, c);
    // A point in the plane of a perspective camera has w 0 and no projection, so it becomes the
    // origin instead of infinities.
    if (std::fabs(h[3]) >= 1e-6f)
        p = UT_Vector3((h[0] / h[3] + 1.0f) * 0.5f, (h[1] / h[3] + 1.0f) * 0.5f, h[2]);
    else
        p = UT_Vector3(0, 0, 0);
}

namespace qelnode {

// Writes f(argument k) to the result (argument 1): per active element when
// the result and argument k are varying and the run has two or more
// elements; once and copied to the active elements when only the result
// is varying; once into element 0 otherwise (only when some element is
// active). k 0: the op has no such argument and f gets fallback.
template <class R, class A, class F>
void perElement(QEL_Instance &inst, QEL_Mask &m, int k, const A &fallback, F f)
{
    R *r = static_cast<R *>(inst.value(1));
    const A *a = k ? static_cast<const A *>(inst.value(k)) : &fallback;
    const bool varyingArg = k && inst.isVarying(k);
    if (inst.isVarying(1) && m.n > 1) {
        if (varyingArg) {
            // A nonzero mask byte marks an inactive element, whose old result must survive. f runs
            // once for each active element here.
            for (int i = 0; i < m.n; i++)
                if (!m.bytes[i])
                    r[i] = f(a[i]);
            return;
        }
        // Keeps f from being called for nothing, as it may evaluate a channel or cook a transform.
        if (m.inactive >= m.n)
            return;
        const R v = f(a[0]);
        for (int i = 0; i < m.n; i++)
            if (!m.bytes[i])
                r[i] = v;
    } else if (m.inactive < m.n) {
        r[0] = f(a[0]);
    }
}

// What a ch path names, resolved at the current evaluation time.
struct ChTarget {
    // The defaults are set before the constructor body runs, which hands these fields to
    // QELfindChannel to be filled by reference.
    int component = 0;
    float time = 0;
    PRM_Parm *parm = nullptr;
    CH_Channel *channel = nullptr;
    explicit ChTarget(QEL_Instance &inst)
    {
        // Argument 2 is read as a single string, so all elements of the run share one target.
        QELfindChannel(static_cast<const char *>(inst.value(2)), inst.getCookContext(),
                       component, time, parm, channel);
    }
};

// Looks the object up once, then asks for its world transform at each time needed. An unresolved
// path gives the identity matrix. Like the other ops here, it returns one more than its argument
// count, result included.
template <bool WithTime> int optransform(QEL_Instance &inst, QEL_Mask &m)
{
    float now = 0;
    OP_Node *evaluating = nullptr;
    OP_Node *obj = m.inactive < m.n
                       ? QELfindNode(static_cast<const char *>(inst.value(2)),
                                     inst.getCookContext(), now, evaluating, 1)
                       : nullptr;
    // The lookup above has to come first: it sets now, which is the time used when the op has no
    // time argument.
    perElement<M4, float>(inst, m, WithTime ? 3 : 0, now, [&](float t) {
        UT_Matrix4 w;
        w.identity();
        if (obj)
            w = worldOf(obj, t, inst.getCookContext());
        return fromUT(w);
    });
    return WithTime ? 4 : 3;
}

// Carries points from the space of the program's own object to the camera's normalized
// coordinates. One matrix is built for the run and applied to each active point.
int toNDC(QEL_Instance &inst, QEL_Mask &m)
{
    // Returning before the lookup means a run without active elements records no dependencies.
    if (m.inactive >= m.n)
        return 4;
    float time = 0;
    OP_Node *evaluating = nullptr;
    const OP_Context *cook = inst.getCookContext();
    OP_Node *camera =
        QELfindNode(static_cast<const char *>(inst.value(2)), cook, time, evaluating, 1);
    UT_Matrix4 mat;
    mat.identity();
    // Without a camera mat stays identity, and the projection still maps x and y: (0, 0, 2)
    // becomes (0.5, 0.5, 2).
    if (camera && evaluating) {
        OP_Node *self = enclosingObject(evaluating);
        // The result depends on where the own object stands, but a node that is itself that object
        // must not become its own input.
        if (self != evaluating)
            evaluating->addExtraInput(self, OP_DEP_DATA);
        UT_Matrix4 inverseCamera;
        worldOf(camera, time, cook).invert(inverseCamera);
        // Vectors multiply from the left, so the leftmost matrix acts first: object to world, then
        // world to camera.
        mat = worldOf(self, time, cook) * inverseCamera;

        bool anyTime = false;
        // Reads one camera parameter and remembers whether any read so far was time dependent.
        auto parm = [&](const char *name, float def) {
            bool dep = false;
            const float v = QELevalCameraParm(camera, evaluating, name, time, dep, def);
            anyTime = anyTime || dep;
            return v;
        };
        // 1 selects the orthographic view; any other value takes the perspective branch.
        const int projection = truncToInt(parm("projection", 0.0f));
        float aspect = parm("aspect", 1.0f);
        float resx = parm("resx", 640.0f);
        float resy = parm("resy", 486.0f);
        float width;
        if (projection == 1) {
            width = parm("orthowidth", 1.0f);
        } else {
            float focal = parm("focal", 50.0f);
            // A vanishing focal length keeps its sign; 0 (of either sign)
            // counts as positive.
            if (std::fabs(focal) < 0.0001f)
                focal = focal < 0 ? -0.0001f : 0.0001f;
            // The width seen at distance 1. The defaults give 41.421 / 50, about 0.828, and with
            // 640 by 486 and aspect 1 a height of about 0.629 below.
            width = parm("aperture", 41.421001f) / focal;
        }
        // Width and, below, aspect and both resolutions are divisors or factors of one, so values
        // near zero are replaced before the height is worked out.
        if (std::fabs(width) < 0.0001f)
            width = 0.0001f;
        if (std::fabs(aspect) < 0.0001f)
            aspect = 1.0f;
        if (std::fabs(resx) < 2.0f)
            resx = 1.0f;
        if (std::fabs(resy) < 2.0f)
            resy = 1.0f;
        const float height = width / (resx * aspect / resy);
        UT_Matrix4 pm(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        pm(0, 0) = 2.0f / width;
        pm(1, 1) = 2.0f / height;
        // The camera looks along -z, so negating z gives points in front of it a positive depth.
        pm(2, 2) = -1.0f;
        // Orthographic keeps w at 1, so distance does not change the size; perspective sets w to
        // -z, which makes the later division shrink far points.
        if (projection == 1)
            pm(3, 3) = 1.0f;
        else
            pm(2, 3) = -1.0f;
        mat = mat * pm;
        if (anyTime)
            inst.setTimeDependent();
    }
    perElement<F3, F3>(inst, m, 3, F3{}, [&](const F3 &in) {
        // QELprojectToNDC works in place, so it gets a copy and the argument's own value is left
        // alone.
        UT_Vector3 v(in.v[0], in.v[1], in.v[2]);
        QELprojectToNDC(v, mat);
        return F3{{v.x(), v.y(), v.z()}};
    });
    return 4;
}

// Resolves the path once and evaluates it at each element's time, or at the current time when the
// op has no time argument.
template <bool WithTime> int chFloat(QEL_Instance &inst, QEL_Mask &m)
{
    if (m.inactive >= m.n)
        return WithTime ? 4 : 3;
    const ChTarget target(inst);
    bool anyTime = false;
    perElement<float, float>(inst, m, WithTime ? 3 : 0, target.time, [&](float t) {
        bool dep = false;
        const float v =
            QELevalChannel(target.parm, target.channel, target.component, t, dep);
        anyTime = anyTime || dep;
        return v;
    });
    // With an explicit time the value follows that argument rather than the current time, so the
    // instance is not marked.
    if (anyTime && !WithTime)
        inst.setTimeDependent();
    return WithTime ? 4 : 3;
}

// The text form of ch: a parameter gives its string value, a bare channel its number as "%g"
// prints it (0.5 gives "0.5"), and an unresolved path the empty string.
template <bool WithTime> int chString(QEL_Instance &inst, QEL_Mask &m)
{
    if (m.inactive >= m.n)
        return WithTime ? 4 : 3;
    const ChTarget target(inst);
    PRM_Parm *parm = target.parm;
    CH_Channel *channel = target.channel;
    const int component = target.component;
    // Only the first element of a time argument is read, because a single string is stored for the
    // whole run.
    const float time = WithTime ? *static_cast<const float *>(inst.value(3)) : target.time;
    bool dep = false;
    std::string text;
    if (parm && parm->getValue()) {
        UT_String out;
        parm->getValue()->evalString(parm->getList(), time, out, component, 1);
        // A UT_String may hold a null buffer, which std::string must not be assigned from.
        text = out.buffer() ? out.buffer() : "";
        dep = parm->getValue()->isTimeDependent() != 0;
    } else if (channel) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%g",
                      (double)QELevalChannel(nullptr, channel, 0, time, dep));
        text = buf;
    }
    if (dep && !WithTime)
        inst.setTimeDependent();
    storeString(inst, 1, text.c_str());
    return WithTime ? 4 : 3;
}

} // namespace qelnode

// The letters after "@" give the result type first, then the arguments, and the number before the
// name counts them: "ch@FSF" has 3. Each routine reads its arguments at those positions, so
// signature, count and routine must change together.
void QELaddNodeOps(QEL_Context &ctx)
{
    using namespace qelnode;
    // Folding is ruled out for all of these ops: their results come from nodes that can change,
    // and running them is what records the dependencies.
    new QEL_Op(ctx, 2, "optransform@4S", optransform<false>, nullptr, nullptr, nullptr, nullptr,
               0, QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 3, "optransform@4SF", optransform<true>, nullptr, nullptr, nullptr, nullptr,
               0, QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 3, "toNDC@VSV", toNDC, nullptr, nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 2, "ch@FS", chFloat<false>, nullptr, nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 3, "ch@FSF", chFloat<true>, nullptr, nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
    // Shares the name ch with the float form and differs from it only in the result type.
    new QEL_Op(ctx, 2, "ch@SS", chString<false>, nullptr, nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
    new QEL_Op(ctx, 3, "ch@SSF", chString<true>, nullptr, nullptr, nullptr, nullptr, 0,
               QEL_OPT_NEVER_FOLD);
}
