// The bone object: one link of a kinematic chain, and the handle object,
// which marks a point that the handle channel operator pulls a target with.
//
// A bone extends from its origin along its own -Z axis by its "length"; its
// rest angles "R" (degrees, order TSR with rotations ZYX) turn it, and its
// tip is the origin of the next bone. The chain operations below walk the
// rest angles, not the current rotation parameters.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "obj/OBJ_Geometry.h"

class OBJ_Bone : public OBJ_Geometry {
public:
    OBJ_Bone(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Bone() override;

    int getObjectType() const override { return OBJ_MASK_BONE | OBJ_MASK_GEOMETRY; }
    int *getParmIndexCache() const override;
    // The length axis is Z: "length" is multiplied by scale z; "s" stays.
    void setScale(float time, const UT_Vector3 &scale) override;
    // Writes the angles to the rest angles "R" and then to "r".
    void setRotation(float time, const UT_Vector3 &degrees) override;

    // The tip of this bone in the frame "world" (or null) or "parent"; 0
    // and pos unchanged for any other frame word.
    int getChainEndPosition(const char *frame, UT_Vector3 &pos, float time);
    // Sets "length" and the rest angles so that the tip lies at pos in that
    // frame. 0 and nothing changed for another frame word, or when the
    // ancestors' transform has no inverse (or the aim is not a number).
    int moveChainEnd(const char *frame, const UT_Vector3 &pos, float time);

    // translate(0, 0, -length) · rotation(R) at time.
    UT_Matrix4 getBoneTransform(float time);

private:
    // The product of the bone transforms (bones) and local transforms
    // (other objects) from node up through its parent objects.
    static UT_Matrix4 chainTransform(OP_Node *node, float time);
};

class OBJ_Handle : public OBJ_Geometry {
public:
    OBJ_Handle(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Handle() override;

    int getObjectType() const override { return OBJ_MASK_HANDLE | OBJ_MASK_GEOMETRY; }
    int *getParmIndexCache() const override;

    // The object of the "obj" network that "target" names, or null. A found
    // target becomes an extra data input, so the handle cooks again when
    // the target changes; the framework records it only while the handle
    // itself cooks, so a node that reads the target in its own cook records
    // its own dependencies.
    OP_Node *getTarget();
};
