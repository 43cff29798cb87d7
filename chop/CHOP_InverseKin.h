// The Inverse Kinematics operator: poses a chain of bone objects of "/obj"
// from a Root Bone down to an End Bone with a bone-chain solver and writes
// each bone's solved rotation as channels B:rx, B:ry and B:rz, for the
// current frame or for a range of samples.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "chop/CHOP_Node.h"
#include "kin/KIN_Chain.h"
#include "prm/PRM_Template.h"

class OBJ_Node;

PRM_Template *CHOPgetInverseKinTemplates();

// The errors and warning of the operator, beside their lines of the message
// file.
enum CHOP_InverseKinCode {
    CHOP_ERR_IK_NO_ROOT = 90,      // No root bone has been specified ...
    CHOP_ERR_IK_NO_END = 91,       // No end bone has been specified ...
    CHOP_ERR_IK_NOT_DESCENDENT = 92,
    CHOP_ERR_IK_CURVE_OBJ = 93,    // The curve object "%s" experienced an error ...
    CHOP_ERR_IK_CURVE_SOP = 94,    // The curve sop "%s" experienced an error ...
    CHOP_ERR_IK_NO_CURVE = 95,     // The curve object could not be found.
    CHOP_ERR_IK_NO_CURVE_SOP = 96, // The curve object display sop could not be found.
    CHOP_ERR_IK_NO_POLYGON = 97,   // The specified curve could not be converted ...
    CHOP_WARN_IK_NOT_BONE = 98     // Object "%s" in this bone chain is not a bone object.
};
static_assert(CHOP_ERR_IK_NO_ROOT == 90 && CHOP_WARN_IK_NOT_BONE == 98,
              "IK messages keep the lines of their message file");

// The most curve points a Follow Curve solve takes from a curve object. The
// solve copies the points and walks them for every bone at every sample: a
// curve of millions of points from a synth would take memory no budget
// counts and hold the frame, so it is refused like a curve that is no
// polygon.
constexpr int CHOP_IK_MAX_CURVE_POINTS = 1 << 20;

// The slots of the bone parameters the chain reads by name, in the
// operator's shared index cache.
enum CHOP_InverseKinBoneSlot {
    CHOP_IK_SLOT_LENGTH = 0,
    CHOP_IK_SLOT_IKDAMP,
    CHOP_IK_SLOT_XRANGE,
    CHOP_IK_SLOT_XDAMP,
    CHOP_IK_SLOT_XROLLOFF,
    CHOP_IK_SLOT_YRANGE,
    CHOP_IK_SLOT_YDAMP,
    CHOP_IK_SLOT_YROLLOFF,
    CHOP_IK_SLOT_R,
    CHOP_IK_BONE_SLOTS
};

class CHOP_InverseKin : public CHOP_Node {
public:
    CHOP_InverseKin(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_InverseKin() override;

    int cookMyChop(OP_Context &ctx) override;

    // The index cache every Inverse Kinematics node shares: one slot per
    // bone parameter read by name (CHOP_InverseKinBoneSlot), each -1 until
    // its name is first looked up on a bone. All bone objects have one
    // parameter layout, so an index found on one bone serves every bone.
    static constexpr int theBoneIndexCacheSize = 54;
    static int *boneIndexCache();

    const KIN_Chain &getInputChain() const { return myInput; }
    const KIN_Chain &getOutputChain() const { return myOutput; }

private:
    // Fills the input chain from the bones between root and end; false when
    // no output of a node on the way leads on to end (error 92).
    bool setupChain(OBJ_Node *root, OBJ_Node *end, float time, int addDeps);
    // Fills the request of the solver named solverType.
    void prepareSolverData(OBJ_Node *root, const char *solverType, OP_Context &ctx,
                           int addDeps);
    void prepareCurve(OBJ_Node *root, OP_Context &ctx, int addDeps);
    // An object's origin in the chain's base frame.
    UT_Vector3 basePosition(OBJ_Node *obj, OBJ_Node *root, OP_Context &ctx);
    UT_Matrix4 toBase(OBJ_Node *obj, OBJ_Node *root, OP_Context &ctx);
    // The bones of the chain in order (non-bones skipped).
    bool walkChain(OBJ_Node *root, OBJ_Node *end, std::vector<OBJ_Node *> &nodes);

    int myBase = -1;
    KIN_Chain myInput;
    KIN_Chain myOutput;
    KIN_SolveRequest myRequest;
    std::vector<OBJ_Node *> myNodes;
    // The walk's working sets: the nodes that lead on to the end bone and
    // the queue that finds them.
    std::unordered_set<const OP_Node *> myLeadsToEnd;
    std::vector<const OP_Node *> myAncestorQueue;
    std::vector<OBJ_Node *> myNamedNodes;
    std::vector<std::string> myTrackNames;
};
