// The skeleton solver of the Handle operator: joints of bone objects turned
// so that the handle objects attached to them move toward their targets.
// One pass visits the skeleton from its roots down; at each joint the pulls
// of every handle below it are averaged by weight as one rotation about the
// joint's pivot, the change of the bone's direction is limited, and the
// handles' angle limits apply. Angles are degrees; vectors are rows.
#pragma once

#include <memory>
#include <vector>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector3.h"

class OBJ_Node;
class OP_Context;
struct CHOP_HandleJoint;

struct CHOP_HandleTarget {
    UT_Vector3 handlePos{0, 0, 0};
    UT_Vector3 targetPos{0, 0, 0};
    float weight = 0;
    float falloff = 0;
    int twistOnly = 0;
    OBJ_Node *target = nullptr;
    OBJ_Node *handle = nullptr;
    CHOP_HandleJoint *joint = nullptr;

    // Reads the handle's values and its limits into the joint.
    void prepare(OP_Context &ctx, OBJ_Node *parentObject);
};

struct CHOP_HandleJoint {
    int fixed = 0;
    float rx = 0, ry = 0, rz = 0;
    OBJ_Node *bone = nullptr;
    // The bone's "t", read by prepare for the frame being solved.
    UT_Vector3 t{0, 0, 0};
    CHOP_HandleJoint *parent = nullptr;
    OBJ_Node *parentObject = nullptr;
    std::vector<CHOP_HandleJoint *> children;
    std::vector<std::unique_ptr<CHOP_HandleTarget>> targets;
    int limit[3] = {0, 0, 0};
    float lmin[3] = {0, 0, 0};
    float lmax[3] = {0, 0, 0};

    void addChild(CHOP_HandleJoint *c)
    {
        children.push_back(c);
        c->parent = this;
    }
    void setLimit(int axis, float a, float b)
    {
        lmin[axis] = a < b ? a : b;
        lmax[axis] = a < b ? b : a;
        limit[axis] = 1;
    }
    // Everything but the angles back to a new joint's state.
    void clearLinks();
    void setParentObject(OBJ_Node *obj);
    // Clears the limits and reads every bone's "t" and every handle of
    // this subtree.
    void prepare(OP_Context &ctx);
};

// The bone's transform for the joint's angles (order SRT, rotations ZYX,
// the bone's "t" as prepare read it) and its inverse.
UT_Matrix4 CHOPhandleLocal(const CHOP_HandleJoint &j);
UT_Matrix4 CHOPhandleLocalInverse(const CHOP_HandleJoint &j);

// One pass over J's subtree; P carries the parent object's frame into the
// frame J's local transform works in.
void CHOPsolveJoint(OP_Context &ctx, CHOP_HandleJoint &j, const UT_Matrix4 &p, float delta);
void CHOPgatherPull(CHOP_HandleJoint &j, UT_Quaternion &q, float &w, const UT_Matrix4 &p,
                    const UT_Matrix4 &a, float time, int &first, int depth,
                    const UT_Vector3 &pivot, float delta);
void CHOPapplyPull(CHOP_HandleJoint &j, float w, UT_Quaternion &q, UT_Matrix4 &l, float delta);
// The fixed joints back at their Rest Angles, turned by one common
// rotation: the mean of how far the passes turned them.
void CHOPcorrectFixed(const std::vector<CHOP_HandleJoint *> &joints, float time);
