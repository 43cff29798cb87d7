// The transform operator: a copy of its input (or of a group of it) moved,
// rotated and scaled by translate, rotate, scale and pivot values in a
// chosen order, optionally turned first toward an object. Expressions of
// its parameters read the input's bounding box through local variables.
#pragma once

#include <cstdint>
#include <vector>

#include "geo/GEO_KeptCopy.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"
#include "util/UT_Budget.h"

class PRM_Template;

// Local variables of the transform operator.
enum SOP_XformVariable {
    SOP_XFORM_CEX = 0, SOP_XFORM_CEY, SOP_XFORM_CEZ,
    SOP_XFORM_XMIN, SOP_XFORM_XMAX,
    SOP_XFORM_YMIN, SOP_XFORM_YMAX,
    SOP_XFORM_ZMIN, SOP_XFORM_ZMAX,
    SOP_XFORM_SIZEX, SOP_XFORM_SIZEY, SOP_XFORM_SIZEZ
};
static_assert(SOP_XFORM_XMIN == 3 && SOP_XFORM_ZMAX == 8 &&
                  SOP_XFORM_SIZEZ == 11,
              "transform variables keep their indices");

class SOP_Xform : public SOP_Node {
public:
    SOP_Xform(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;
    // The box of the input of the running cook (0 outside a cook).
    float evalVariableValue(int index) override;
    // Turns xform toward the look-at object so that the rotation comes
    // before the transform; no object leaves it unchanged.
    void applyLookAt(UT_Matrix4 &xform, OP_Context &ctx);

private:
    // Whether the output (the copy of the input, as the last cook left
    // it) can be put back from the input point by point.
    bool canRestore(const GU_Detail &in) const;
    // Whether the output's point values are laid out as the input's (the
    // drawing's internal normals after them allowed).
    bool holdsLayoutOf(const GU_Detail &in) const;
    // Whether the transform moves nothing but positions.
    bool positionsOnly() const;
    // The offset of the drawing's internal normals in the output, or -1.
    int internalNormals() const;
    // Whether m turns without scaling or mirroring.
    static bool isRotation(const UT_Matrix4 &m);
    // Whether the kept internal normals are those of in as it is now.
    bool haveInputNormals(const GU_Detail &in) const;
    // Computes and keeps the internal normals of in's points, through the
    // output (which holds in's structure; its positions are in's after).
    void takeInputNormals(const GU_Detail &in, int offset);
    // Whether the output's internal normals are the kept input normals
    // turned by m: the input is as they were taken and m is a rotation
    // (other transforms change the shape of the faces).
    bool turnsNormals(const UT_Matrix4 &m, SourceCopy how) const;
    // Every output position: the input's moved by m; with normals (an
    // offset, else -1) the output's internal normals there too, the kept
    // input normals turned by m. True when every moved point is finite.
    bool moveFromInput(const GU_Detail &in, const UT_Matrix4 &m, int normals);
    // The input's positions and point and primitive values back.
    void restoreFromInput(const GU_Detail &in);
    // Whether m is an affine map that flattens nothing: it keeps each
    // convex piece of a plane's polygon convex.
    static bool keepsConvexity(const UT_Matrix4 &m);
    // Tells the caches of the output that every point moved by change
    // from where the last cook left it: a polygon keeps the split of its
    // outline (convex pieces stay convex); curves and surfaces, whose
    // caches hold samples of the last positions, take it as points changed.
    void noteMovedBy(const UT_Matrix4 &change);

    // The structure of the last whole copy of the input.
    GEO_KeptCopy myKept;
    // The internal normals of the input's points and the input they were
    // taken from (its cook count and structure then).
    std::vector<float> myInputNormals;
    UT_HeldBytes myInputNormalsBytes;
    const GU_Detail *myNormalsOf = nullptr;
    int myNormalsCook = -1;
    uint64_t myNormalsTopology = 0;
    const GU_Detail *myInput = nullptr;
    UT_BoundingBox myBox;
    bool myBoxValid = false;
    // The transform of the last cook when it moved every point of the
    // output from the input: the output's positions are the input's
    // through it.
    UT_Matrix4 myLastMove;
    bool myLastMoveKnown = false;
    // Parameter indices, looked up by name once per node.
    int myParmCache[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

PRM_Template *SOPgetXformTemplates();
const OP_LocalVariable *SOPgetXformVariables();
// The look-at menu: "No Object", a separator, then the objects.
void SOPbuildLookAtMenu(void *owner, PRM_Name *items, int max, int, int);
