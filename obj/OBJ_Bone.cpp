#include "obj/OBJ_Bone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kin/KIN_Chain.h"
#include "op/OP_Context.h"
#include "op/OP_Node.h"
#include "util/UT_String.h"

namespace {

// Selects the frame of the chain operations: 1 world, 2 parent, 0 refused.
int frameOf(const char *frame)
{
    if (!frame || std::strcmp(frame, "world") == 0)
        return 1;
    if (std::strcmp(frame, "parent") == 0)
        return 2;
    return 0;
}

} // namespace

OBJ_Bone::OBJ_Bone(OP_Network *parent, const char *name, OP_OperatorType *type)
    : OBJ_Geometry(parent, name, type)
{
}

OBJ_Bone::~OBJ_Bone() = default;

int *OBJ_Bone::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

void OBJ_Bone::setScale(float time, const UT_Vector3 &scale)
{
    float length = evalFloat("length", 0, time);
    setFloat("length", length * scale[2], 0, time);
}

void OBJ_Bone::setRotation(float time, const UT_Vector3 &degrees)
{
    for (int i = 0; i < 3; ++i)
        setFloat("R", degrees[i], i, time);
    OBJ_Node::setRotation(time, degrees);
}

UT_Matrix4 OBJ_Bone::getBoneTransform(float time)
{
    UT_Matrix4 m;
    m.identity();
    m.translate(0, 0, -evalFloat("length", 0, time));
    m *= KINboneRotation(evalFloat("R", 0, time), evalFloat("R", 1, time),
                         evalFloat("R", 2, time));
    return m;
}

UT_Matrix4 OBJ_Bone::chainTransform(OP_Node *node, float time)
{
    UT_Matrix4 m;
    m.identity();
    OP_Context ctx(time);
    // A parent loop cannot make this walk endless: the depth is bounded.
    for (int depth = 0; node && depth < 4096; ++depth) {
        OBJ_Node *obj = dynamic_cast<OBJ_Node *>(node);
        if (!obj)
            break;
        if (obj->getObjectType() & OBJ_MASK_BONE) {
            m *= static_cast<OBJ_Bone *>(obj)->getBoneTransform(time);
        } else {
            const UT_DMatrix4 &local = obj->getLocalTransform(ctx);
            UT_Matrix4 f;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    f(r, c) = float(local(r, c));
            m *= f;
        }
        node = obj->getParentObject();
    }
    return m;
}

int OBJ_Bone::getChainEndPosition(const char *frame, UT_Vector3 &pos, float time)
{
    const int f = frameOf(frame);
    if (!f)
        return 0;
    UT_Matrix4 m = f == 2 ? getBoneTransform(time) : chainTransform(this, time);
    pos.assign(m(3, 0), m(3, 1), m(3, 2));
    return 1;
}

int OBJ_Bone::moveChainEnd(const char *frame, const UT_Vector3 &pos, float time)
{
    const int f = frameOf(frame);
    if (!f)
        return 0;
    UT_Vector3 p = pos;
    if (f == 1) {
        UT_Matrix4 m = chainTransform(getParentObject(), time);
        // Ancestors with no inverse leave non-numbers behind; writing
        // them would corrupt the bone, so nothing is changed. A small but
        // invertible frame (a zero scale is kept as 1e-5) is aimed through.
        if (m.invert() != 0)
            return 0;
        p = pos * m;
    }
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return 0;
    float len = float(p.length());
    p.normalize();
    float keep = evalFloat("R", 2, time);
    setFloat("length", len, 0, time);
    setFloat("R", keep, 2, time);
    double s = std::max(-1.0, std::min(1.0, double(-p[0])));
    setFloat("R", float(std::asin(s) * 57.29577951308232), 1, time);
    setFloat("R", float(std::atan2(double(p[1]), -double(p[2])) * 57.29577951308232), 0,
             time);
    return 1;
}

OBJ_Handle::OBJ_Handle(OP_Network *parent, const char *name, OP_OperatorType *type)
    : OBJ_Geometry(parent, name, type)
{
}

OBJ_Handle::~OBJ_Handle() = default;

int *OBJ_Handle::getParmIndexCache() const
{
    static int *cache = OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
    return cache;
}

OP_Node *OBJ_Handle::getTarget()
{
    UT_String name;
    evalString(name, "target", 0, 0.0f, 1);
    if (!name.buffer() || !*name.buffer())
        return nullptr;
    // Looked up on every call: the root's networks are rebuilt when a
    // project is loaded, so a kept pointer could outlive its network.
    OP_Node *root = getTreeRoot();
    OP_Node *objnet = root ? root->findChild("obj") : nullptr;
    if (!objnet)
        return nullptr;
    OP_Node *node = objnet->findChild(name.buffer());
    if (node)
        addExtraInput(node, OP_DEP_DATA);
    return node;
}
