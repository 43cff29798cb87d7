// The copy operator: copies of its first input, placed by a transform that
// is the same for every copy or grows by one step per copy, optionally at
// every point of a template (its second input), oriented by the point's
// normal and transform attributes. It can stamp (set named values and cook
// its first input again before every copy), carry template point
// attributes onto the copies, group each copy and turn copies toward an
// object.
#pragma once

#include <memory>

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "sop/SOP_Node.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Point;
class PRM_Template;
struct CH_LocalVariable;

// The copy operator's local variables, by identifier.
enum SOP_CopyVariable {
    SOP_COPY_CY, SOP_COPY_NCY, SOP_COPY_PT, SOP_COPY_NPT, SOP_COPY_ID,
    SOP_COPY_AGE, SOP_COPY_LIFE, SOP_COPY_CEX, SOP_COPY_CEY, SOP_COPY_CEZ,
    SOP_COPY_XMIN, SOP_COPY_XMAX, SOP_COPY_YMIN, SOP_COPY_YMAX,
    SOP_COPY_ZMIN, SOP_COPY_ZMAX, SOP_COPY_SIZEX, SOP_COPY_SIZEY,
    SOP_COPY_SIZEZ, SOP_COPY_BBX, SOP_COPY_BBY, SOP_COPY_BBZ
};
static_assert(SOP_COPY_CY == 0 && SOP_COPY_CEX == 7 && SOP_COPY_BBZ == 21,
              "copy variable identifiers are stored");

class SOP_Copy : public SOP_Node {
public:
    SOP_Copy(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Copy() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

    // How often this node cooked its first input again to stamp a copy.
    int getStampCooks() const { return myStampCooks; }

private:
    static int transformCallback(UT_Matrix4 &xform, int copy,
                                 const GEO_Point *point, int pointNumber,
                                 void *data);
    static int groupCallback(UT_String &name, void *data);
    static int sourceCallback(const GU_Detail *&source,
                              const GB_PrimitiveGroup *&group, void *data);
    int placeCopy(UT_Matrix4 &xform, int copy, const GEO_Point *point,
                  int pointNumber);
    int stamp(const GU_Detail *&source, const GB_PrimitiveGroup *&group);
    // The severity after moving the global errors into the node.
    int gather();
    const UT_BoundingBox &referenceBox();

    // --- What one cook keeps (all of it set up again by every cook).
    OP_Context myContext{0.0f};
    int myCopy = 0;
    int myCopies = 0;
    int myPointNumber = 0;
    int myTemplatePoints = 1;
    const GEO_Point *myPoint = nullptr;
    const GEO_Point *myLastPoint = nullptr;
    bool myHaveLastPoint = false;
    // Template attribute offsets (-1: absent).
    int myDirOffset = -1, myUpOffset = -1, myRotOffset = -1,
        myScaleOffset = -1, myTransOffset = -1, myOrientOffset = -1,
        myLifeOffset = -1, myIdOffset = -1;
    UT_BoundingBox myBox;
    bool myBoxValid = false;
    UT_Vector3 myAccT, myAccR, myAccS;
    UT_Vector3 myT, myR, myS, myPivot;
    float myUniformScale = 1.0f;
    bool myReevalXform = true;
    bool myReevalPivot = true;
    bool myLocalVarUsed = false;
    bool myRotateToNormal = true;
    bool myCumulative = true;
    OP_Node *myLookAt = nullptr;
    UT_Matrix4 myLookAtXform;
    const GU_Detail *myTemplate = nullptr;
    const GU_Detail *mySource = nullptr;
    bool mySourceHasNormals = false;
    bool myConflictReported[10] = {};
    bool myInputLocked = false;
    UT_TransformOrder myOrder;
    // The running transform's matrix and the values it was built from
    // (translate, rotate, scale, pivot, in that order): a copy whose values
    // are these bit for bit takes it again instead of building it anew.
    UT_Matrix4 myXform;
    float myXformOf[12] = {};
    bool myXformKnown = false;
    // Template normals computed for the cook: a copy of the template of
    // this node's own (the template belongs to another node's cache).
    std::unique_ptr<GU_Detail> myNormalTemplate;
    int myStampCooks = 0;
};

PRM_Template *SOPgetCopyTemplates();
const CH_LocalVariable *SOPgetCopyVariables();
