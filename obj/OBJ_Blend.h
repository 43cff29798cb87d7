// The blend object: an object whose parent transform is made from several
// parents. Blend mode averages the first four parents' translations,
// rotations and scales channel by channel (optionally turned to the
// triangle of three parents and offset along its normal); sequence mode
// interpolates between two neighbouring parents chosen by a fractional
// index; constrain mode follows one parent chosen by index and switches
// between parents without a jump, so that its placement depends on the path
// of time since a reset frame.
#pragma once

#include <vector>

#include "obj/OBJ_Geometry.h"

// Parent-combining modes ("parenttype").
enum OBJ_BlendMode {
    OBJ_BLEND_AVERAGE = 0,
    OBJ_BLEND_SEQUENCE = 1,
    OBJ_BLEND_CONSTRAIN = 2
};

// Channel mask bits of "blendm1" to "blendm4".
enum OBJ_BlendChannel {
    OBJ_BLEND_TX = 0x1,
    OBJ_BLEND_TY = 0x2,
    OBJ_BLEND_TZ = 0x4,
    OBJ_BLEND_RX = 0x8,
    OBJ_BLEND_RY = 0x10,
    OBJ_BLEND_RZ = 0x20,
    OBJ_BLEND_SX = 0x40,
    OBJ_BLEND_SY = 0x80,
    OBJ_BLEND_SZ = 0x100,
    OBJ_BLEND_ALL = 0x1ff
};
static_assert(OBJ_BLEND_ALL == 511, "the default mask takes every channel");

// The number of parent slots that blend and constrain modes read.
constexpr int OBJ_BLEND_SLOTS = 4;

class OBJ_Blend : public OBJ_Geometry {
public:
    OBJ_Blend(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Blend() override;

    int getObjectType() const override
    {
        return OBJ_MASK_BLEND | OBJ_MASK_GEOMETRY;
    }
    int *getParmIndexCache() const override;
    int getParentTransform(UT_DMatrix4 &out, OP_Context &ctx) override;
    // Inputs are locked one by one as the modes first use them.
    int lockInputs(OP_Context &ctx) override;
    void unlockInputs() override;

    // The whole frames the constrain mode has stepped through so far.
    float getLastSimulatedFrame() const { return myLastFrame; }

private:
    // A parent's world transform taken apart in the order SRT/XYZ.
    struct Parts {
        double t[3] = {0, 0, 0};
        double r[3] = {0, 0, 0}; // radians
        double s[3] = {1, 1, 1};
    };
    static void decompose(const UT_DMatrix4 &m, Parts &out);
    static void compose(const double t[3], const double rDeg[3],
                        const double s[3], UT_DMatrix4 &out);

    // The parent of input i, locked (and so cooked) on its first use in
    // a cook; null when it is missing or fails.
    OBJ_Node *lockedParent(int i, OP_Context &ctx);
    int blendParents(UT_DMatrix4 &out, OP_Context &ctx);
    int sequenceParents(UT_DMatrix4 &out, OP_Context &ctx);
    int constrainParents(UT_DMatrix4 &out, OP_Context &ctx);
    int constrainStep(UT_DMatrix4 &out, OP_Context &ctx, int stepping);
    void releaseLocks();

    // Constrain state, kept between cooks.
    UT_DMatrix4 myOffset;
    UT_DMatrix4 myLastResult;
    UT_DMatrix4 myPrevious[OBJ_BLEND_SLOTS];
    UT_DMatrix4 myCurrent[OBJ_BLEND_SLOTS];
    int myLastActive = -2;
    float myLastFrame = 0;
    int myNeedsReset = 1;

    // The inputs this object holds locked in the running cook.
    std::vector<int> myLocked;
    bool myInCook = false;
};
